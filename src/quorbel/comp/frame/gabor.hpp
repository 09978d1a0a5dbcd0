// Steps shared by the Gabor transform modules: the phase-convention check,
// the flattening of windows, the refusal of sizes the engines cannot take
// and the window that the engine is given; for the inverse transforms also
// the reading of the coefficient array and the synthesis call.  Signals are
// read and flattened by signal_columns (frame/arrays.hpp), which every
// signal module shares.
//
//     qf::check_phase(pt);
//     qf::Columns f = qf::signal_columns(args[0], "f", qf::Conversion::size);
//     qf::Samples g = qf::window_samples(args[1], "g");
//     ... convert, allocate, take the views ...
//     const qf::Sizes sizes{.L = f.L, .W = f.W, .gl = g.gl, ...};
//     const qf::Dispatch route = qf::choose_route(sizes);
//     qf::check_lengths(sizes, {fv.size(), gv.size(), cv.size()});
//     qf::EngineWindow<double> window(gv, route);
//     if (route.fir) engine_fb(fv.data(), window.data(), L, route.gl, ...);
//     else engine_long(fv.data(), window.data(), L, ...);
#pragma once

#include "arrays.hpp"

namespace quorbel::frame {

// TypeError "pt should be 0 (FREQINV) or 1 (TIMEINV)" unless pt == 0 or
// pt == 1 (Python comparisons).
void check_phase(PyObject *pt);

// A window argument: gl = shape[0] (times shape[1], a Python product, for
// two dimensions) by the size conversion, and the column-major flattening.
struct Samples {
    Ref flat;
    i64 gl;
};
Samples window_samples(PyObject *g, const char *name);

// The sizes of one transform after conversion.
struct Sizes {
    i64 L;     // samples per signal
    i64 W;     // signals
    i64 gl;    // window samples
    i64 a;     // time shift
    i64 M;     // channels
    i64 rows;  // coefficient rows stored: M, or half_rows(M) for real signals
};

// The rows a real-signal engine stores for M channels, M // 2 + 1 (floor
// division, as in Python), from the converted M.  The buffers must be
// checked against what the engine writes and reads: a caller's M whose
// arithmetic (which sized the buffer) and conversion disagree would
// otherwise leave rows unwritten or read past the coefficients.
inline i64 half_rows(i64 M) { return M / 2 - (M < 0 && M % 2 != 0) + 1; }

// The lengths of the buffers the engine will be given.
struct Lengths {
    Py_ssize_t signal;
    Py_ssize_t window;
    Py_ssize_t coefficients;
};

// The route the engine takes and the window length it is given.
struct Dispatch {
    bool fir;     // FIR route (gl < L), else the full-length route
    int gl;       // window samples handed to the engine (L on the full route)
    bool padded;  // the window is zero-extended, centred, to gl samples
};

// Refuses, in this order, what no engine can take, and chooses the route:
//  - OverflowError "sizes should fit in a 32-bit signed integer" for L, W,
//    gl, a, M or the element counts L*W and rows*(L/a)*W beyond 2**31 - 1;
//  - TypeError, one message per rule: "a should be a positive integer",
//    "M should be a positive integer", "signal length should be positive",
//    "number of signals should be positive", "window length should be
//    positive", "a should not exceed the signal length", "signal length
//    should be a multiple of a";
//  - the full-length route (gl >= L) needs L to be a multiple of lcm(a, M):
//    "signal length should be a multiple of lcm(a, M)";
//  - on the FIR route a window whose length is not a multiple of M is
//    zero-extended in its centred layout to the next multiple of M when that
//    is at most L (the same transform, with whole blocks to fold or to
//    synthesize), otherwise TypeError "window length should be a multiple
//    of M".
Dispatch choose_route(const Sizes &sizes);

// TypeError "array lengths do not match the sizes" unless the buffers hold
// L*W signal samples, gl window samples and rows*(L/a)*W coefficients.
// They do unless an argument's arithmetic and its integer conversion
// disagree; the engine must not read or write past them either way.
void check_lengths(const Sizes &sizes, const Lengths &lengths);

// ---------------------------------------------------------------------------
// The inverse transforms
// ---------------------------------------------------------------------------
//
//     qf::check_phase(pt);
//     const qf::CoefficientLattice lattice = qf::coefficient_lattice(coef, a);
//     ... the module's own check of lattice.rows ...
//     qf::Synthesis job = qf::coefficient_columns(args, coef, lattice);
//     job.window = qf::window_samples(g, "g");
//     job.a = qf::integral(a, "a should be a positive integer");
//     job.M = ...;
//     return qf::synthesize(args, job, pt, engines, "complex128");

// A coefficient array of two or three dimensions, else TypeError
// "Dimensions of dgt coefficients array must be 2 or 3."; N = shape[1],
// L = N*a (a Python product with the caller's a) and rows = shape[0], each
// by the size conversion.
struct CoefficientLattice {
    std::size_t N;
    i64 L;
    std::size_t rows;
};
CoefficientLattice coefficient_lattice(PyObject *coef, PyObject *a);

// What a synthesis is computed from.
struct Synthesis {
    Ref coefficients;  // flattened column-major: rows*N*W values
    Samples window;
    i64 L = 0;
    i64 W = 0;
    i64 a = 0;
    i64 M = 0;
    i64 rows = 0;
};

// W = coef.size // (N*rows) (ZeroDivisionError for an empty first or second
// axis) by the size conversion; TypeError "Dimensions of dgt coefficients
// array do not fit." for W > 1 with two dimensions; the third axis dropped
// when W = 1; the coefficients flattened column-major.  Fills L, W, rows and
// the coefficients of the result.
Synthesis coefficient_columns(const Args &args, PyObject *coef, const CoefficientLattice &lattice);

// `value` by the signed conversion; TypeError `message` unless the caller's
// object equals its conversion (a float with a fractional part, which the
// conversion would truncate).
i64 integral(PyObject *value, const char *message);

// The signals array of a synthesis: the one-dimensional output itself for
// one signal, its column-major (L, W) view for several.
Ref signals_result(const Args &args, Ref fout, i64 L, i64 W);

// The window as the engine receives it: the view's own samples, or the
// centred zero extension that `route` asks for.
template <class T>
class EngineWindow {
  public:
    EngineWindow(InputView<T> &view, const Dispatch &route) {
        if (!route.padded) {
            data_ = view.data();
            return;
        }
        extended_ = tesmal::Block<T>(route.gl);
        const int length = static_cast<int>(view.size());
        if constexpr (std::is_same_v<T, double>)
            fir2long_r_d(view.data(), length, route.gl, extended_.get());
        else
            fir2long_c_d(view.data(), length, route.gl, extended_.get());
        data_ = extended_.get();
    }
    const T *data() const { return data_; }

  private:
    tesmal::Block<T> extended_;
    const T *data_ = nullptr;
};

// The engines of one inverse module: the FIR route and the full-length
// route, on the module's window and signal element types.
template <class Window, class Signal>
struct SynthesisEngines {
    void (*fir)(const complex *coef, const Window *g, int L, int gl, int W, int a, int M,
                dgt_phasetype pt, Signal *fout);
    void (*full)(const complex *coef, const Window *g, int L, int W, int a, int M,
                 dgt_phasetype pt, Signal *fout);
};

// The rest of an inverse module's call once its own checks have passed: the
// refusals and the route, the output of L*W samples of `dtype`, the views
// and the phase conversion, the engine call and the shaped result.
template <class Window, class Signal>
Ref synthesize(const Args &args, const Synthesis &job, PyObject *pt,
               const SynthesisEngines<Window, Signal> &engines, const char *dtype) {
    const Sizes sizes{job.L, job.W, job.window.gl, job.a, job.M, job.rows};
    const Dispatch route = choose_route(sizes);
    Ref length = py_int(job.L * job.W);
    Ref fout = np_empty(args, length.get(), dtype);
    {
        InputView<complex> coefficients(job.coefficients.get());
        InputView<Window> window_view(job.window.flat.get());
        const auto phase = static_cast<dgt_phasetype>(to_enum(pt));
        OutputView<Signal> signals(fout.get());
        check_lengths(sizes, {signals.size(), window_view.size(), coefficients.size()});
        EngineWindow<Window> window(window_view, route);
        const int L = static_cast<int>(job.L), W = static_cast<int>(job.W);
        const int a = static_cast<int>(job.a), M = static_cast<int>(job.M);
        if (route.fir)
            engines.fir(coefficients.data(), window.data(), L, route.gl, W, a, M, phase,
                        signals.data());
        else
            engines.full(coefficients.data(), window.data(), L, W, a, M, phase, signals.data());
    }
    return signals_result(args, std::move(fout), job.L, job.W);
}

}  // namespace quorbel::frame
