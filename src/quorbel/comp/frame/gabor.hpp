// Steps shared by the Gabor transform modules: the phase-convention check,
// the flattening of windows, the refusal of sizes the engines cannot take
// and the window that the engine is given.  Signals are read and flattened
// by signal_columns (frame/arrays.hpp), which every signal module shares.
//
//     qf::check_phase(pt);
//     qf::Columns f = qf::signal_columns(args[0], "f", qf::Conversion::size);
//     qf::Samples g = qf::window_samples(args[1], "g");
//     ... convert, allocate, take the views ...
//     const qf::Dispatch route = qf::dispatch({.L = ..., .signal = fv.size(), ...});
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

// The sizes of one transform after conversion and the lengths of the
// buffers the engine will be given.
struct Sizes {
    i64 L;     // samples per signal
    i64 W;     // signals
    i64 gl;    // window samples
    i64 a;     // time shift
    i64 M;     // channels
    i64 rows;  // coefficient rows stored: M, or M/2 + 1 for real signals
    Py_ssize_t signal;        // length of the signal buffer
    Py_ssize_t window;        // length of the window buffer
    Py_ssize_t coefficients;  // length of the coefficient buffer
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
//    should be a multiple of a", "array lengths do not match the sizes";
//  - the full-length route (gl >= L) needs L to be a multiple of lcm(a, M):
//    "signal length should be a multiple of lcm(a, M)";
//  - on the FIR route a window whose length is not a multiple of M is
//    zero-extended in its centred layout to the next multiple of M when that
//    is at most L (the same transform, with whole blocks to fold), otherwise
//    TypeError "window length should be a multiple of M".
Dispatch dispatch(const Sizes &sizes);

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

}  // namespace quorbel::frame
