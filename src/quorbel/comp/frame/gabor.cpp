// Steps shared by the Gabor transform modules.
#include "gabor.hpp"

#include <numeric>

namespace quorbel::frame {

void check_phase(PyObject *pt) {
    if (compare(pt, FREQINV, Py_NE) && compare(pt, TIMEINV, Py_NE))
        raise(PyExc_TypeError, "pt should be 0 (FREQINV) or 1 (TIMEINV)");
}

Samples window_samples(PyObject *g, const char *name) {
    Ref shape = getattr(g, "shape");
    Ref rows = getitem(shape.get(), 0);
    i64 gl = widen(to_size(rows.get()));
    Ref ndim = getattr(g, "ndim");
    if (!compare(ndim.get(), 1, Py_GT)) return {Ref::borrow(g), gl};
    require_at_most_two_dimensions(g, name);
    Ref first = py_int(gl);
    Ref columns = getitem(shape.get(), 1);
    Ref product = multiply(first.get(), columns.get());
    gl = widen(to_size(product.get()));
    Ref length = py_int(gl);
    return {reshape_f(g, length.get()), gl};
}

namespace {

constexpr i64 int_max = 2147483647;

bool fits(i64 value) { return value >= -int_max - 1 && value <= int_max; }

// a*b*c when it fits a 32-bit int, else -1 (all three non-negative).
i64 count(i64 a, i64 b, i64 c) {
    i64 ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
        abc > int_max)
        return -1;
    return abc;
}

}  // namespace

Dispatch dispatch(const Sizes &s) {
    if (!fits(s.L) || !fits(s.W) || !fits(s.gl) || !fits(s.a) || !fits(s.M) || !fits(s.rows) ||
        (s.a >= 1 && s.rows >= 0 &&
         (count(s.L, s.W, 1) < 0 || count(s.rows, s.L / s.a, s.W) < 0)))
        raise_size_overflow();
    if (s.a < 1) raise(PyExc_TypeError, "a should be a positive integer");
    if (s.M < 1) raise(PyExc_TypeError, "M should be a positive integer");
    if (s.L < 1) raise(PyExc_TypeError, "signal length should be positive");
    if (s.W < 1) raise(PyExc_TypeError, "number of signals should be positive");
    if (s.gl < 1) raise(PyExc_TypeError, "window length should be positive");
    const i64 N = s.L / s.a;
    if (N < 1) raise(PyExc_TypeError, "a should not exceed the signal length");
    if (s.L % s.a != 0) raise(PyExc_TypeError, "signal length should be a multiple of a");
    // The buffers must hold what the engine reads and writes; they do unless
    // an argument's arithmetic and its integer conversion disagree.
    if (s.signal != s.L * s.W || s.window != s.gl || s.coefficients != s.rows * N * s.W)
        raise(PyExc_TypeError, "array lengths do not match the sizes");

    if (s.gl >= s.L) {
        if (s.L % (s.a / std::gcd(s.a, s.M) * s.M) != 0)
            raise(PyExc_TypeError, "signal length should be a multiple of lcm(a, M)");
        return {false, static_cast<int>(s.L), false};
    }
    if (s.gl % s.M == 0) return {true, static_cast<int>(s.gl), false};
    // The zero extension changes nothing in the transform; it only lets the
    // fold add whole blocks of M.  When M divides L it always fits, so a
    // window that cannot be extended is not helped by the full-length route
    // either.
    const i64 padded = (s.gl / s.M + 1) * s.M;
    if (padded > s.L) raise(PyExc_TypeError, "window length should be a multiple of M");
    return {true, static_cast<int>(padded), true};
}

}  // namespace quorbel::frame
