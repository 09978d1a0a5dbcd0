// quorbel.comp.gaborinv: the inverse discrete Gabor transform to complex
// signals, by filter bank for windows shorter than the signal and by the
// Walnut factorization otherwise.
#include "frame/gabor.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of separable inverse dgt calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes separable inverse dgt\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.idgt.idgt` instead.\n"
    "    \n"
    "    .. seealso:: :func:`~quorbel.gabor.idgt.idgt`\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("coef"), qf::required("g"),
                                        qf::required("a"), qf::required("pt")};

constexpr qf::SynthesisEngines<qf::complex, qf::complex> engines{idgt_fb_d, idgt_long_d};

// The array itself when its element type is complex128, else
// array.astype(np.complex128).
qf::Ref as_complex128(PyObject *array, PyObject *complex128) {
    qf::Ref dtype = qf::getattr(array, "dtype");
    qf::Ref type = qf::getattr(dtype.get(), "type");
    if (qf::compare(type.get(), complex128, Py_NE))
        return qf::call_method(array, "astype", {complex128});
    return qf::Ref::borrow(array);
}

qf::Ref gaborinv(const qf::Args &args) {
    PyObject *a = args[2], *pt = args[3];
    qf::Ref complex128 = qf::np_attr(args, "complex128");
    qf::Ref coef = as_complex128(args[0], complex128.get());
    qf::Ref g = as_complex128(args[1], complex128.get());
    qf::check_phase(pt);

    const qf::CoefficientLattice lattice = qf::coefficient_lattice(coef.get(), a);
    qf::Synthesis job = qf::coefficient_columns(args, coef.get(), lattice);
    job.window = qf::window_samples(g.get(), "g");
    // Converted before the output is made, so that sizes no engine can take
    // are refused before anything of their size is allocated.
    job.a = qf::integral(a, "a should be a positive integer");
    job.M = job.rows;
    return qf::synthesize(args, job, pt, engines, "complex128");
}

}  // namespace

QUORBEL_MODULE(gaborinv, module_doc, function_doc, parameters, gaborinv)
