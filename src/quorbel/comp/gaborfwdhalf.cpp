// quorbel.comp.gaborfwdhalf: the forward discrete Gabor transform of real
// signals, keeping the M // 2 + 1 non-negative frequency channels.
#include "frame/gabor.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of separable dgt calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes separable dgt real\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.dgtreal.dgtreal` instead.\n"
    "    ";

constexpr qf::Parameter parameters[] = {
    qf::required("f"), qf::required("g"), qf::required("a"), qf::required("M"),
    qf::required("pt")};

constexpr const char *numpy_names[] = {"int64", nullptr};

// array.dtype.type != np.float64
bool not_float64(PyObject *array, PyObject *float64) {
    // Exact comparison of scalar types: float32, integer and complex arrays all count as not
    // float64.
    qf::Ref dtype = qf::getattr(array, "dtype");
    qf::Ref type = qf::getattr(dtype.get(), "type");
    return qf::compare(type.get(), float64, Py_NE);
}

// Unlike gaborfwd, nothing is converted to a common type: both arrays must be float64 already, so
// one pair of engines is enough. The coefficients are still complex.
qf::Ref gaborfwdhalf(const qf::Args &args) {
    PyObject *f = args[0], *g = args[1], *a = args[2], *M = args[3], *pt = args[4];
    qf::Ref float64 = qf::np_attr(args, "float64");
    if (not_float64(f, float64.get())) qf::raise(PyExc_TypeError, "f data should be numpy.float64");
    if (not_float64(g, float64.get())) qf::raise(PyExc_TypeError, "g data should be numpy.float64");
    // Checked before the arrays are flattened and the output is allocated, so a refused phase
    // costs neither.
    qf::check_phase(pt);

    const qf::Columns fcols = qf::signal_columns(f, "f", qf::Conversion::signed_size);
    const qf::Samples gsamples = qf::window_samples(g, "g");
    qf::Ref L = qf::py_int(fcols.L);
    qf::Ref N_object = qf::floor_divide(L.get(), a);
    const qf::i64 N = qf::to_signed(N_object.get());
    // The spectrum of a real signal is conjugate symmetric, so M // 2 + 1 channels determine the
    // rest: M = 8 keeps 5 and M = 7 keeps 4.
    qf::Ref two = qf::py_int(2), one = qf::py_int(1);
    qf::Ref half = qf::floor_divide(M, two.get());
    qf::Ref M2_object = qf::add(half.get(), one.get());
    const qf::i64 M2 = qf::to_signed(M2_object.get());
    // M2*W in Python arithmetic: the same value as the machine product,
    // without its overflow.
    qf::Ref M2_int = qf::py_int(M2), W = qf::py_int(fcols.W);
    qf::Ref M2W = qf::multiply(M2_int.get(), W.get());
    qf::Ref columns = qf::floor_divide(L.get(), a);
    // With L = 12, W = 2, a = 3 and M = 8: M2 = 5, M2W = 10, 12 // 3 = 4 columns, so 40
    // coefficients, later shaped (5, 4, 2).
    qf::Ref length = qf::multiply(M2W.get(), columns.get());
    qf::Ref cout = qf::np_empty(args, length.get(), "complex128");

    {
        // The inner block ends the views before cout is reshaped below.
        qf::InputView<double> fv(fcols.flat.get());
        qf::InputView<double> gv(gsamples.flat.get());
        // The conversions run in the order a, M, pt, which decides the error reported when several
        // are unusable.
        const qf::i64 a_value = qf::to_signed(a);
        const qf::i64 M_value = qf::to_signed(M);
        const auto phase = static_cast<dgt_phasetype>(qf::to_enum(pt));
        qf::OutputView<qf::complex> cv(cout.get());
        // The engine writes the rows of the converted M; `cout` was sized by
        // the caller's arithmetic, M2.
        const qf::Sizes sizes{.L = fcols.L, .W = fcols.W, .gl = gsamples.gl, .a = a_value,
                              .M = M_value, .rows = qf::half_rows(M_value)};
        const qf::Dispatch route = qf::choose_route(sizes);
        // Here the two row counts meet: cv has the size derived from M2, while sizes.rows comes
        // from the converted M. The engine writes through a bare pointer, so a disagreement has to
        // surface before the call.
        qf::check_lengths(sizes, {fv.size(), gv.size(), cv.size()});
        qf::EngineWindow<double> window(gv, route);
        const int Li = static_cast<int>(fcols.L), Wi = static_cast<int>(fcols.W);
        // The engines are given the full channel count M, not M2: 8 rather than 5 in the example
        // above. Only the filter-bank one also takes a window length.
        if (route.fir)
            dgtreal_fb_d(fv.data(), window.data(), Li, route.gl, Wi, int(a_value), int(M_value),
                         phase, cv.data());
        else
            dgtreal_long_d(fv.data(), window.data(), Li, Wi, int(a_value), int(M_value), phase,
                           cv.data());
    }

    qf::Ref N_int = qf::py_int(N);
    // The first axis is M2, the number of channels kept, not M. As in gaborfwd, the signal axis is
    // left out for a single signal.
    qf::Ref shape = fcols.W > 1 ? qf::tuple({M2_int.get(), N_int.get(), W.get()})
                                : qf::tuple({M2_int.get(), N_int.get()});
    return qf::np_reshape_f(args, cout.get(), shape.get());
}

}  // namespace

QUORBEL_MODULE(gaborfwdhalf, module_doc, function_doc, parameters, gaborfwdhalf, numpy_names)
