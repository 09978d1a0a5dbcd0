// quorbel.comp.parsevalwin: the canonical tight windows of the Gabor frame
// of one or several full-length windows.
#include "frame/windows.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of tight gabor windows calculation.\n\n";

constexpr char function_doc[] =
    "Compute tight window\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.gabtight.gabtight` instead.\n"
    "\n"
    "    .. seealso:: :func:`~quorbel.gabor.gabtight.gabtight`\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("g"), qf::required("a"),
                                        qf::required("M")};

// Reads the window array first, so wrong dimensions are reported before a wrong element type. The
// element type then picks the library routine, and the flat result is shaped to match g.
qf::Ref parsevalwin(const qf::Args &args) {
    PyObject *g = args[0], *a = args[1], *M = args[2];
    const qf::WindowColumns windows = qf::window_columns(g);
    qf::Ref dtype = qf::getattr(g, "dtype");
    qf::Ref gd;
    // Nothing is converted: float32 is not a subtype of float64, so such an array falls through to
    // the TypeError.
    if (qf::is_subdtype(args, dtype.get(), "float64"))
        gd = qf::compute_windows<double>(args, windows, a, M, gabtight_long_d, "float64");
    else if (qf::is_subdtype(args, dtype.get(), "complex128"))
        gd = qf::compute_windows<qf::complex>(args, windows, a, M, gabtight_long_cd,
                                              "complex128");
    else
        qf::raise(PyExc_TypeError, "g data should be numpy.float64 or numpy.complex128");
    // The result is one-dimensional here even when g came in with shape (L, 1).
    if (windows.R == 1) return gd;
    // One tight window per column, as the windows came in.
    qf::Ref R = qf::py_int(windows.R), L = qf::py_int(windows.L);
    // The windows lie one after another in gd, so a row-major reshape puts one in each row and the
    // transpose turns rows into columns. With L = 6 and R = 2, sample 2 of the second window is
    // gd[8], then rows[1, 2], and finally [2, 1] in the result.
    qf::Ref rows = qf::call_method(gd.get(), "reshape", {R.get(), L.get()});
    return qf::call_method(rows.get(), "transpose", {});
}

}  // namespace

QUORBEL_MODULE(parsevalwin, module_doc, function_doc, parameters, parsevalwin)
