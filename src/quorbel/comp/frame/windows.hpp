// Steps shared by the window modules (canonical dual and tight windows):
// the reading of the window array, the refusal of sizes no frame can be
// computed for, and the library call with its status.
//
//     qf::WindowColumns g = qf::window_columns(args[0]);
//     ... the module's element-type test ...
//     qf::Ref gd = qf::compute_windows<double>(args, g, a, M, gabdual_long_d, "float64");
//     return g.R == 1 ? std::move(gd) : ...;  // the module's result shape
#pragma once

#include "arrays.hpp"

namespace quorbel::frame {

// L = g.shape[0]; for more than one dimension TypeError "g dimensions should
// be 1 or 2." beyond two, else R = g.shape[1] and the column-major
// flattening of the R windows; R = 1 and the array itself for one
// dimension.  Both extents by the size conversion; L, R or L*R beyond
// 2**31 - 1 are refused at once with OverflowError "sizes should fit in a
// 32-bit signed integer", before any output is made.
struct WindowColumns {
    Ref flat;
    i64 L;
    i64 R;
};
WindowColumns window_columns(PyObject *g);

// np.issubdtype(dtype, np.<type>) as a truth value.
bool is_subdtype(const Args &args, PyObject *dtype, const char *type);

// The library's routine for one element type.
template <class T>
using WindowRoutine = int (*)(const T *g, int L, int R, int a, int M, T *gd);

// Refuses, in this order, what no frame can be computed for:
//  - OverflowError "sizes should fit in a 32-bit signed integer" for a or M
//    beyond 2**31 - 1;
//  - TypeError "a should be a positive integer", "M should be a positive
//    integer", "window length should be positive" (L = 0), "number of
//    windows should be positive" (R = 0), "window length should be a
//    multiple of lcm(a, M)", "a should not exceed M times the number of
//    windows" (fewer atoms than needed for a frame);
//  - TypeError "array lengths do not match the sizes" when the buffers do
//    not hold L*R samples (an argument whose arithmetic and integer
//    conversion disagree).
void refuse_window_sizes(i64 L, i64 R, i64 a, i64 M, Py_ssize_t window, Py_ssize_t result);

// ValueError for a status other than success: "window samples should be
// finite" or "the windows do not generate a Gabor frame for this lattice".
void check_window_status(int status);

// The output of L*R samples of `dtype`, the views and the conversions of a
// and M (in this order), the refusals, the library call and its status; the
// one-dimensional result.
template <class T>
Ref compute_windows(const Args &args, const WindowColumns &g, PyObject *a, PyObject *M,
                    WindowRoutine<T> routine, const char *dtype) {
    i64 samples = 0;
    if (__builtin_mul_overflow(g.L, g.R, &samples)) raise_size_overflow();
    Ref length = py_int(samples);
    Ref gd = np_empty(args, length.get(), dtype);
    {
        InputView<T> window(g.flat.get());
        const i64 a_value = widen(to_size(a));
        const i64 M_value = widen(to_size(M));
        OutputView<T> result(gd.get());
        refuse_window_sizes(g.L, g.R, a_value, M_value, window.size(), result.size());
        check_window_status(routine(window.data(), static_cast<int>(g.L), static_cast<int>(g.R),
                                    static_cast<int>(a_value), static_cast<int>(M_value),
                                    result.data()));
    }
    return gd;
}

}  // namespace quorbel::frame
