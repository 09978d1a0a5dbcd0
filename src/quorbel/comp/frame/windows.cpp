// Steps shared by the window modules.
#include "windows.hpp"

#include <numeric>

namespace quorbel::frame {

// Reads the windows of a window module as R columns of L samples, flattened into one array, and
// holds the checks around the library call. The sizes are tested against the lattice a, M and the
// buffer lengths before that call, and its status is turned into a Python exception after it.
// Dtype questions are answered by NumPy's own issubdtype.
WindowColumns window_columns(PyObject *g) {
    Ref shape = getattr(g, "shape");
    Ref rows = getitem(shape.get(), 0);
    const i64 L = widen(to_size(rows.get()));
    Ref ndim = getattr(g, "ndim");
    if (!compare(ndim.get(), 1, Py_GT)) {
        if (!fits_int(L)) raise_size_overflow();
        return {Ref::borrow(g), L, 1};
    }
    if (compare(ndim.get(), 2, Py_GT)) raise(PyExc_TypeError, "g dimensions should be 1 or 2.");
    Ref columns = getitem(shape.get(), 1);
    const i64 R = widen(to_size(columns.get()));
    // Refused before anything of their size is made; this also keeps the
    // product of the extents of an object that only looks like an array
    // from leaving 64 bits.
    const i64 samples = int_count(L, R);
    // int_count signals a product that is too large by a negative result.
    if (!fits_int(L) || !fits_int(R) || samples < 0) raise_size_overflow();
    Ref length = py_int(samples);
    return {reshape_f(g, length.get()), L, R};
}

bool is_subdtype(const Args &args, PyObject *dtype, const char *type) {
    Ref issubdtype = np_attr(args, "issubdtype");
    Ref expected = np_attr(args, type);
    Ref answer = call(issubdtype.get(), {dtype, expected.get()});
    const int truth = PyObject_IsTrue(answer.get());
    // A negative truth value means that Python has already set an exception, which is passed on.
    if (truth < 0) throw_pending();
    return truth != 0;
}

void refuse_window_sizes(i64 L, i64 R, i64 a, i64 M, Py_ssize_t window, Py_ssize_t result) {
    if (!fits_int(a) || !fits_int(M)) raise_size_overflow();
    if (a < 1) raise(PyExc_TypeError, "a should be a positive integer");
    if (M < 1) raise(PyExc_TypeError, "M should be a positive integer");
    if (L < 1) raise(PyExc_TypeError, "window length should be positive");
    if (R < 1) raise(PyExc_TypeError, "number of windows should be positive");
    // a and M must be known to be positive here, or the gcd could be 0 and the division fail. For
    // a = 6 and M = 4 the lcm is 12.
    if (L % (a / std::gcd(a, M) * M) != 0)
        raise(PyExc_TypeError, "window length should be a multiple of lcm(a, M)");
    // The lattice yields R * M * L / a functions, and fewer than L of them cannot span the space:
    // a = 8, M = 3, R = 2 is refused as 8 > 6.
    if (a > M * R) raise(PyExc_TypeError, "a should not exceed M times the number of windows");
    if (window != L * R || result != L * R)
        raise(PyExc_TypeError, "array lengths do not match the sizes");
}

void check_window_status(int status) {
    switch (status) {
        case TESMAL_WINDOWS_OK:
            return;
        case TESMAL_NONFINITE:
            raise(PyExc_ValueError, "window samples should be finite");
        default:
            // The refusals leave only windows that generate no frame.
            raise(PyExc_ValueError, "the windows do not generate a Gabor frame for this lattice");
    }
}

}  // namespace quorbel::frame
