// quorbel.comp.wrapnormal: the sampled, periodized Gaussian of unit 2-norm,
// real when the frequency shift is zero and modulated otherwise.
//
// The array is made by NumPy from the caller's L before any conversion, so
// NumPy reports an unusable length first.  Widths without a meaningful count
// of periods (w <= 0, NaN, infinite or huge) are passed on: the library
// bounds the count and writes zeros for a width that is not positive (see
// pgauss_d in tesmal.h).  A length beyond 2**31 - 1 that NumPy managed to
// allocate is refused before the library is entered.
#include "frame/frame.hpp"

#include <climits>

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of periodized Gaussian calculation.\n\n";

constexpr char function_doc[] =
    "Return the computed sampled, periodized Gaussian.\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.fourier.pgauss.pgauss` instead.\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("L"), qf::optional("w", 1.0),
                                        qf::optional("c_t", 0), qf::optional("c_f", 0)};

// c_f == 0: exact ints and floats by value, anything else by Python's ==.
bool is_zero(PyObject *c_f) {
    if (PyFloat_CheckExact(c_f)) return PyFloat_AS_DOUBLE(c_f) == 0.0;
    if (PyLong_CheckExact(c_f)) return PyObject_Not(c_f) == 1;  // cannot fail for an int
    return qf::compare(c_f, 0L, Py_EQ);
}

// The converted length as the library's int, once the view is taken.
int library_length(std::size_t L, Py_ssize_t view_size) {
    if (L > INT_MAX) qf::raise_size_overflow();
    // NumPy sized the array by L's __index__, the conversion used __int__;
    // the library must not write past the array when the two disagree.
    if (static_cast<std::size_t>(view_size) != L)
        qf::raise(PyExc_TypeError, "array lengths do not match the sizes");
    return static_cast<int>(L);
}

qf::Ref wrapnormal(const qf::Args &args) {
    PyObject *L_object = args[0], *w_object = args[1], *c_t_object = args[2],
             *c_f_object = args[3];
    if (is_zero(c_f_object)) {
        qf::Ref g = qf::np_empty(args, L_object, "float64");
        const std::size_t L = qf::to_size(L_object);
        const double w = qf::to_double(w_object);
        const double c_t = qf::to_double(c_t_object);
        qf::OutputView<double> gv(g.get());
        pgauss_d(library_length(L, gv.size()), w, c_t, gv.data());
        return g;
    }
    qf::Ref g = qf::np_empty(args, L_object, "complex128");
    const std::size_t L = qf::to_size(L_object);
    const double w = qf::to_double(w_object);
    const double c_t = qf::to_double(c_t_object);
    const double c_f = qf::to_double(c_f_object);
    qf::OutputView<qf::complex> gv(g.get());
    pgauss_cmplx_d(library_length(L, gv.size()), w, c_t, c_f, gv.data());
    return g;
}

}  // namespace

QUORBEL_MODULE(wrapnormal, module_doc, function_doc, parameters, wrapnormal)
