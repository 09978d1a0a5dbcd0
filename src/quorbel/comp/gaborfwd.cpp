// quorbel.comp.gaborfwd: the forward discrete Gabor transform of float64 or
// complex128 signals, by filter bank for windows shorter than the signal
// and by the Walnut factorization otherwise.
#include "frame/gabor.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of separable dgt calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes separable dgt\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.gabor.dgt.dgt` instead.\n"
    "    ";

constexpr qf::Parameter parameters[] = {
    qf::required("f"), qf::required("g"), qf::required("a"), qf::required("M"),
    qf::required("pt")};

// f.dtype.type
qf::Ref element_type(PyObject *array) {
    // The dtype gets its own Ref because the type is read through its raw pointer on the next
    // line; the Ref keeps it alive until then.
    qf::Ref dtype = qf::getattr(array, "dtype");
    return qf::getattr(dtype.get(), "type");
}

// The transform on one element type: the views, the conversions in the
// engines' parameter order, the refusals and the engine call.
template <class T>
void transform(const qf::Columns &f, const qf::Samples &g, PyObject *a_object,
               PyObject *M_object, PyObject *pt_object, PyObject *cout) {
    // T must be the element type both arrays already have; gaborfwd brings a mixed pair to one
    // type before it picks the instantiation. The views last only as long as this call, so they
    // are gone before the caller reshapes cout.
    qf::InputView<T> fv(f.flat.get());
    qf::InputView<T> gv(g.flat.get());
    // a is converted before M and M before pt, so when several are unusable the error is about the
    // earliest.
    const qf::i64 a = qf::widen(qf::to_size(a_object));
    const qf::i64 M = qf::widen(qf::to_size(M_object));
    const auto pt = static_cast<dgt_phasetype>(qf::to_enum(pt_object));
    qf::OutputView<qf::complex> cv(cout);
    // rows equals M because the full transform stores every channel; gaborfwdhalf passes its
    // smaller row count here instead.
    const qf::Sizes sizes{.L = f.L, .W = f.W, .gl = g.gl, .a = a, .M = M, .rows = M};
    const qf::Dispatch route = qf::choose_route(sizes);
    // This must come before the engine call: the engines get bare pointers plus L, W, a and M, and
    // cannot see how many samples each buffer holds.
    qf::check_lengths(sizes, {fv.size(), gv.size(), cv.size()});
    // The engines read window.data(), not gv. Only the filter-bank calls are told a window length,
    // route.gl; the long ones have no such parameter.
    qf::EngineWindow<T> window(gv, route);
    const int L = static_cast<int>(f.L), W = static_cast<int>(f.W);
    // if constexpr, not a plain if: the _d engines take double samples and the _cd ones complex
    // samples, so the calls for the other type would not compile. The coefficients are complex
    // either way.
    if constexpr (std::is_same_v<T, double>) {
        if (route.fir)
            dgt_fb_d(fv.data(), window.data(), L, route.gl, W, int(a), int(M), pt, cv.data());
        else
            dgt_long_d(fv.data(), window.data(), L, W, int(a), int(M), pt, cv.data());
    } else {
        if (route.fir)
            dgt_fb_cd(fv.data(), window.data(), L, route.gl, W, int(a), int(M), pt, cv.data());
        else
            dgt_long_cd(fv.data(), window.data(), L, W, int(a), int(M), pt, cv.data());
    }
}

// Checks the types, brings f and g to one element type, sizes and allocates the output from the
// caller's own objects, has transform fill it, then gives the flat result its shape.
qf::Ref gaborfwd(const qf::Args &args) {
    PyObject *f = args[0], *g = args[1], *a = args[2], *M = args[3], *pt = args[4];
    qf::Ref float64 = qf::np_attr(args, "float64");
    qf::Ref complex128 = qf::np_attr(args, "complex128");

    // f is tested before g, so when both have a wrong type the error names f.
    qf::Ref ftype = element_type(f);
    if (qf::compare(ftype.get(), float64.get(), Py_NE) &&
        qf::compare(ftype.get(), complex128.get(), Py_NE))
        qf::raise(PyExc_TypeError, "f data should be numpy.float64 or complex128");
    qf::Ref gtype = element_type(g);
    if (qf::compare(gtype.get(), float64.get(), Py_NE) &&
        qf::compare(gtype.get(), complex128.get(), Py_NE))
        qf::raise(PyExc_TypeError, "g data should be numpy.float64 or complex128");

    // A mixed pair runs on complex data: the float64 one is converted.
    qf::Ref fc = qf::Ref::borrow(f), gc = qf::Ref::borrow(g);
    // Past the two checks each type is float64 or complex128, so when they differ exactly one is
    // float64 and exactly one of the conversions below runs. ftype and gtype still describe the
    // arrays as passed in.
    if (qf::compare(ftype.get(), gtype.get(), Py_NE)) {
        if (qf::compare(ftype.get(), float64.get(), Py_EQ))
            fc = qf::call_method(f, "astype", {complex128.get()});
        if (qf::compare(gtype.get(), float64.get(), Py_EQ))
            gc = qf::call_method(g, "astype", {complex128.get()});
    }
    qf::check_phase(pt);

    const qf::Columns fcols = qf::signal_columns(fc.get(), "f", qf::Conversion::size);
    const qf::Samples gsamples = qf::window_samples(gc.get(), "g");
    // Worked sizes: L = 12, W = 2, a = 3 and M = 4 give N = 12 // 3 = 4, MW = 8, a length of 8 * 4
    // = 32 and the final shape (4, 4, 2).
    qf::Ref L = qf::py_int(fcols.L);
    qf::Ref N_object = qf::floor_divide(L.get(), a);
    const qf::i64 N = qf::widen(qf::to_size(N_object.get()));
    qf::Ref W = qf::py_int(fcols.W);
    qf::Ref MW = qf::multiply(M, W.get());
    // The length takes a quotient from the caller's a, while the shape below uses the converted N;
    // the reshape needs the two to agree.
    qf::Ref columns = qf::floor_divide(L.get(), a);
    qf::Ref length = qf::multiply(MW.get(), columns.get());
    // The array starts uninitialized, so it may be handed out only after transform has filled it.
    qf::Ref cout = qf::np_empty(args, length.get(), "complex128");

    // Read from fc rather than reusing ftype, since fc may be the converted copy. Testing fc alone
    // is enough: gc has the same type by now.
    qf::Ref data_type = element_type(fc.get());
    if (qf::compare(data_type.get(), float64.get(), Py_EQ))
        transform<double>(fcols, gsamples, a, M, pt, cout.get());
    else
        transform<qf::complex>(fcols, gsamples, a, M, pt, cout.get());

    qf::Ref N_int = qf::py_int(N);
    // The signal axis exists only for more than one signal; a single one gives a plain M by N
    // matrix.
    qf::Ref shape = fcols.W > 1 ? qf::tuple({M, N_int.get(), W.get()})
                                : qf::tuple({M, N_int.get()});
    // Column-major order matches the engines' layout, where coefficient (m, n) of the first signal
    // sits at m + n * M.
    return qf::np_reshape_f(args, cout.get(), shape.get());
}

}  // namespace

QUORBEL_MODULE(gaborfwd, module_doc, function_doc, parameters, gaborfwd)
