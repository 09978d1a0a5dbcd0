// quorbel.comp.biorthwin: the canonical dual windows of the Gabor frame of
// one or several full-length windows.
#include "frame/windows.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of gabor dual windows calculations.\n\n";

constexpr char function_doc[] =
    "Computes the canonical dual window of Gabor frame\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.gabdual.gabdual` instead.\n"
    "    \n"
    "    .. seealso:: :func:`~quorbel.gabor.gabdual.gabdual`\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("g"), qf::required("a"),
                                        qf::required("M")};

// The input is refused unless its scalar type is exactly one of the two, so float32 or integer
// data raises TypeError instead of being converted. The library routine is then picked by dtype,
// and the result comes back as one flat array.
qf::Ref biorthwin(const qf::Args &args) {
    PyObject *g = args[0], *a = args[1], *M = args[2];
    qf::Ref dtype = qf::getattr(g, "dtype");
    qf::Ref type = qf::getattr(dtype.get(), "type");
    qf::Ref float64 = qf::np_attr(args, "float64");
    qf::Ref complex128 = qf::np_attr(args, "complex128");
    // Both comparisons have to report a difference before the error is raised, which is why they
    // are joined by "and" rather than "or".
    if (qf::compare(type.get(), float64.get(), Py_NE) &&
        qf::compare(type.get(), complex128.get(), Py_NE))
        qf::raise(PyExc_TypeError, "g data should be numpy.float64 or numpy.complex128");
    const qf::WindowColumns windows = qf::window_columns(g);
    qf::Ref gd =
        qf::is_subdtype(args, dtype.get(), "float64")
            ? qf::compute_windows<double>(args, windows, a, M, gabdual_long_d, "float64")
            : qf::compute_windows<qf::complex>(args, windows, a, M, gabdual_long_cd, "complex128");
    // A single window keeps the flat shape of the computed result.
    if (windows.R == 1) return gd;
    // One dual window per row.
    qf::Ref R = qf::py_int(windows.R), L = qf::py_int(windows.L);
    // The default row order splits the flat result into consecutive runs of L samples, so 2
    // windows of 6 samples turn 12 values into shape (2, 6).
    return qf::call_method(gd.get(), "reshape", {R.get(), L.get()});
}

}  // namespace

QUORBEL_MODULE(biorthwin, module_doc, function_doc, parameters, biorthwin)
