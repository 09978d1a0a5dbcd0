// Steps shared by the Gabor transform modules.
#include "gabor.hpp"

#include <numeric>

namespace quorbel::frame {

// Turns the Python arguments of a Gabor transform into sizes and flat arrays that an engine can
// take, and refuses the rest with Python exceptions. A forward call flattens its window, picks a
// route from the sizes, then compares the buffer lengths with them. An inverse call first derives
// L and the row count from the coefficient array, then W from its total size, before it joins the
// same route and length steps. No state is kept between calls, so the order of these steps is up
// to the caller.
void check_phase(PyObject *pt) {
    if (compare(pt, FREQINV, Py_NE) && compare(pt, TIMEINV, Py_NE))
        raise(PyExc_TypeError, "pt should be 0 (FREQINV) or 1 (TIMEINV)");
}

Samples window_samples(PyObject *g, const char *name) {
    Ref shape = getattr(g, "shape");
    Ref rows = getitem(shape.get(), 0);
    i64 gl = widen(to_size(rows.get()));
    Ref ndim = getattr(g, "ndim");
    // A window of at most one dimension is passed on as it is, without a reshape.
    if (!compare(ndim.get(), 1, Py_GT)) return {Ref::borrow(g), gl};
    require_at_most_two_dimensions(g, name);
    Ref first = py_int(gl);
    Ref columns = getitem(shape.get(), 1);
    Ref product = multiply(first.get(), columns.get());
    gl = widen(to_size(product.get()));
    Ref length = py_int(gl);
    return {reshape_f(g, length.get()), gl};
}

Dispatch choose_route(const Sizes &s) {
    // The element counts are tested only once a >= 1, because they divide by a; a = 0 therefore
    // skips them and gets its own TypeError below.
    if (!fits_int(s.L) || !fits_int(s.W) || !fits_int(s.gl) || !fits_int(s.a) ||
        !fits_int(s.M) || !fits_int(s.rows) ||
        (s.a >= 1 && s.rows >= 0 &&
         (int_count(s.L, s.W) < 0 || int_count(s.rows, s.L / s.a, s.W) < 0)))
        raise_size_overflow();
    if (s.a < 1) raise(PyExc_TypeError, "a should be a positive integer");
    if (s.M < 1) raise(PyExc_TypeError, "M should be a positive integer");
    if (s.L < 1) raise(PyExc_TypeError, "signal length should be positive");
    if (s.W < 1) raise(PyExc_TypeError, "number of signals should be positive");
    if (s.gl < 1) raise(PyExc_TypeError, "window length should be positive");
    const i64 N = s.L / s.a;
    if (N < 1) raise(PyExc_TypeError, "a should not exceed the signal length");
    if (s.L % s.a != 0) raise(PyExc_TypeError, "signal length should be a multiple of a");

    if (s.gl >= s.L) {
        // Dividing by the gcd first gives the lcm: a = 4 and M = 6 make 4 / 2 * 6 = 12, so L = 24
        // passes and L = 20 is refused.
        if (s.L % (s.a / std::gcd(s.a, s.M) * s.M) != 0)
            raise(PyExc_TypeError, "signal length should be a multiple of lcm(a, M)");
        return {false, static_cast<int>(s.L), false};
    }
    if (s.gl % s.M == 0) return {true, static_cast<int>(s.gl), false};
    // The zero extension changes nothing in the transform; it only lets the
    // engine fold (or synthesize) whole blocks of M.  When M divides L it
    // always fits, so a window that cannot be extended is not helped by the
    // full-length route either.
    const i64 padded = (s.gl / s.M + 1) * s.M;
    // With gl = 10 and M = 4 the extension is to 12 samples, which needs L >= 12. Past this test
    // the cast to int loses nothing, since L already fits.
    if (padded > s.L) raise(PyExc_TypeError, "window length should be a multiple of M");
    return {true, static_cast<int>(padded), true};
}

void check_lengths(const Sizes &s, const Lengths &lengths) {
    // Call this after choose_route, which has ruled out a = 0 for the division and bounded the
    // products.
    if (lengths.signal != s.L * s.W || lengths.window != s.gl ||
        lengths.coefficients != s.rows * (s.L / s.a) * s.W)
        raise(PyExc_TypeError, "array lengths do not match the sizes");
}

// ---------------------------------------------------------------------------
// The inverse transforms
// ---------------------------------------------------------------------------

CoefficientLattice coefficient_lattice(PyObject *coef, PyObject *a) {
    Ref ndim = getattr(coef, "ndim");
    // Tested before the shape is indexed, since a one-dimensional array has no shape[1].
    if (compare(ndim.get(), 1, Py_LE) || compare(ndim.get(), 3, Py_GT))
        raise(PyExc_TypeError, "Dimensions of dgt coefficients array must be 2 or 3.");
    Ref shape = getattr(coef, "shape");
    Ref columns = getitem(shape.get(), 1);
    const std::size_t N = to_size(columns.get());
    Ref N_int = py_size(N);
    Ref L = multiply(N_int.get(), a);
    const i64 L_value = widen(to_size(L.get()));
    Ref rows = getitem(shape.get(), 0);
    return {N, L_value, to_size(rows.get())};
}

Synthesis coefficient_columns(const Args &args, PyObject *coef, const CoefficientLattice &lattice) {
    // The extents of a real array multiply to its size; an object that only
    // looks like one may claim extents whose product has no machine value.
    std::size_t per_signal = 0;
    if (__builtin_mul_overflow(lattice.N, lattice.rows, &per_signal)) raise_size_overflow();
    Ref size = getattr(coef, "size");
    Ref divisor = py_size(per_signal);
    // A (4, 5, 3) array has 60 values, and 60 // 20 gives W = 3. An empty third axis gives W = 0,
    // which passes here and is refused later by choose_route.
    Ref W_object = floor_divide(size.get(), divisor.get());
    const i64 W = widen(to_size(W_object.get()));
    Ref ndim = getattr(coef, "ndim");
    if (W > 1 && compare(ndim.get(), 2, Py_EQ))
        raise(PyExc_TypeError, "Dimensions of dgt coefficients array do not fit.");
    Ref array = Ref::borrow(coef);
    if (W == 1 && compare(ndim.get(), 3, Py_EQ)) {
        Ref squeeze = np_attr(args, "squeeze");
        Ref two = py_int(2);
        array = call(squeeze.get(), {coef}, {{"axis", two.get()}});
    }
    Ref length = getattr(array.get(), "size");
    // The window, a and M stay at their defaults and must be set by the caller before synthesize.
    Synthesis job;
    job.coefficients = reshape_f(array.get(), length.get());
    job.L = lattice.L;
    job.W = W;
    job.rows = widen(lattice.rows);
    return job;
}

i64 integral(PyObject *value, const char *message) {
    const long converted = to_signed(value);
    Ref exact = py_int(converted);
    // A value of 3.0 equals its conversion 3 and passes, while 2.5 becomes 2 and is refused. The
    // sign and range are left to choose_route.
    if (compare(value, exact.get(), Py_NE)) raise(PyExc_TypeError, message);
    return converted;
}

Ref signals_result(const Args &args, Ref fout, i64 L, i64 W) {
    if (W <= 1) return fout;
    Ref L_int = py_int(L), W_int = py_int(W);
    Ref shape = tuple({L_int.get(), W_int.get()});
    return np_reshape_f(args, fout.get(), shape.get());
}

}  // namespace quorbel::frame
