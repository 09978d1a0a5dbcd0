// quorbel.comp.gaborinvhalf: the inverse discrete Gabor transform to real
// signals from the M // 2 + 1 non-negative frequency channels.
#include "frame/gabor.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of separable inverse real dgt calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes separable inverse real dgt\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.idgtreal.idgtreal` instead.\n"
    "\n"
    "    .. seealso:: :func:`~quorbel.gabor.idgt.idgt`\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("coef"), qf::required("g"),
                                        qf::required("a"), qf::required("M"),
                                        qf::required("pt")};

constexpr qf::SynthesisEngines<double, double> engines{idgtreal_fb_d, idgtreal_long_d};

// array.dtype.type != expected
bool element_type_is_not(PyObject *array, PyObject *expected) {
    qf::Ref dtype = qf::getattr(array, "dtype");
    qf::Ref type = qf::getattr(dtype.get(), "type");
    return qf::compare(type.get(), expected, Py_NE);
}

qf::Ref gaborinvhalf(const qf::Args &args) {
    PyObject *coef = args[0], *g = args[1], *a = args[2], *M = args[3], *pt = args[4];
    qf::Ref complex128 = qf::np_attr(args, "complex128");
    if (element_type_is_not(coef, complex128.get()))
        qf::raise(PyExc_TypeError, "coef data should be numpy.complex128");
    qf::Ref float64 = qf::np_attr(args, "float64");
    if (element_type_is_not(g, float64.get()))
        qf::raise(PyExc_TypeError, "g data should be numpy.float64");
    qf::check_phase(pt);

    const qf::CoefficientLattice lattice = qf::coefficient_lattice(coef, a);
    // M // 2 + 1 in Python arithmetic on the caller's M.
    qf::Ref two = qf::py_int(2), one = qf::py_int(1);
    qf::Ref half = qf::floor_divide(M, two.get());
    qf::Ref expected_rows = qf::add(half.get(), one.get());
    qf::Ref rows = qf::py_size(lattice.rows);
    if (qf::compare(rows.get(), expected_rows.get(), Py_NE))
        qf::raise(PyExc_TypeError,
                  "Mismatch between the specified number of channels "
                  "and the size of the input coefficients.");
    qf::Synthesis job = qf::coefficient_columns(args, coef, lattice);
    job.window = qf::window_samples(g, "g");
    // Converted before the output is made, so that sizes no engine can take
    // are refused before anything of their size is allocated.
    job.a = qf::integral(a, "a should be a positive integer");
    job.M = qf::integral(M, "M should be a positive integer");
    // The engine reads the rows of the converted M.
    job.rows = qf::half_rows(job.M);
    return qf::synthesize(args, job, pt, engines, "float64");
}

}  // namespace

QUORBEL_MODULE(gaborinvhalf, module_doc, function_doc, parameters, gaborinvhalf)
