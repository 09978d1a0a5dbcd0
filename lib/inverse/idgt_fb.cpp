// FIR-window inverse DGT as a filter bank: every coefficient column is
// transformed back by one M-point FFT, its periodic continuation multiplied
// by the window and the gl products added into the signal around the
// column's lattice point, wrapping at both ends of the signal.
//
// The three members (complex window; real window, always frequency-
// invariant; real signals from M/2 + 1 rows) run one engine; they differ in
// the element types of window, products and signal and in the flavour of
// the column FFT.
#include <algorithm>
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Plan;
using tesmal::wide_positiverem;
using tesmal::zero_signals;

enum class Flavour {
    complex_window,  // complex window and signal; complex FFT in place
    real_window,     // real window, complex signal; complex FFT in place
    real_signal,     // real window and signal from M/2 + 1 rows; c2r FFT
};

template <Flavour F>
struct Types {
    // The signal, the column after its FFT and the products.
    using Sample = std::conditional_t<F == Flavour::real_signal, double, complex>;
    using Window = std::conditional_t<F == Flavour::complex_window, complex, double>;
};

// The sizes for which every column's products land inside its signal once.
bool sizes_valid(int a, int M, int gl, int L, int W) {
    return a >= 1 && M >= 1 && gl >= 1 && L >= 1 && gl <= L && W >= 0;
}

// out[k] = x[k]*win[k]: complex products with recovery of infinite results
// for a complex window; a complex value times a real sample (or two reals)
// is the plain product.
template <class S, class G>
void multiply(S *__restrict out, const S *__restrict x, const G *__restrict win, int count) {
    if constexpr (std::is_same_v<S, complex> && std::is_same_v<G, complex>) {
        tesmal::multiply_recover(out, x, win, count);
    } else if constexpr (std::is_same_v<S, complex>) {
        auto *__restrict o = reinterpret_cast<double *>(out);
        const auto *__restrict u = reinterpret_cast<const double *>(x);
        for (int k = 0; k < count; ++k) {
            o[2 * k] = u[2 * k] * win[k];
            o[2 * k + 1] = u[2 * k + 1] * win[k];
        }
    } else {
        for (int k = 0; k < count; ++k) out[k] = x[k] * win[k];
    }
}

// dst[k] += src[k] for k < count.
template <class S>
void add_into(S *__restrict dst, const S *__restrict src, int count) {
    for (int k = 0; k < count; ++k) dst[k] += src[k];
}

template <Flavour F>
void synthesize(const complex *coef, const typename Types<F>::Window *g, int L, int gl, int W,
                int a, int M, bool timeinv, typename Types<F>::Sample *fout) {
    using Sample = typename Types<F>::Sample;
    using Window = typename Types<F>::Window;
    constexpr bool real = F == Flavour::real_signal;
    if (!sizes_valid(a, M, gl, L, W)) {
        zero_signals(fout, L, W);
        return;
    }
    if (W == 0) return;
    const int rows = real ? M / 2 + 1 : M;
    const int glh = gl / 2;
    const int N = L / a;
    // Only whole blocks of M window positions carry products; the rest of
    // fprod stays zero, as the forward engines fold only those positions.
    const int carried = gl / M * M;

    // Declared so that work_half, work, fprod and gwin are released in this
    // order before the plan is destroyed, while they are allocated
    // work_half, work, (plan), gwin, fprod.
    Plan plan;
    Block<Window> gwin;
    Block<Sample> fprod;
    Block<Sample> work;
    Block<complex> work_half;
    if constexpr (real) work_half = Block<complex>(rows);
    work = Block<Sample>(M);
    // Planned before `work` is filled: the measuring planner overwrites it.
    if constexpr (real)
        plan.reset(fftw_plan_dft_c2r_1d(M, as_fftw(work_half.get()), work.get(), FFTW_MEASURE));
    else
        plan.reset(fftw_plan_dft_1d(M, as_fftw(work.get()), as_fftw(work.get()), FFTW_BACKWARD,
                                    FFTW_MEASURE));
    if (!plan) {
        zero_signals(fout, L, W);
        return;
    }
    // The window in natural time order, times -glh ... gl - glh - 1.
    gwin = Block<Window>(gl);
    for (int i = 0; i < glh; ++i) gwin[i] = g[gl - glh + i];
    for (int j = 0; j < gl - glh; ++j) gwin[glh + j] = g[j];
    fprod = Block<Sample>(gl);
    std::fill(fprod.get() + carried, fprod.get() + gl, Sample{});

    // The column FFT reads work (complex) or work_half (real).
    complex *column_in = nullptr;
    if constexpr (real)
        column_in = work_half.get();
    else
        column_in = work.get();
    const int shift_timeinv = wide_positiverem(glh, M);

    for (int w = 0; w < W; ++w) {
        Sample *const fb = fout + static_cast<i64>(w) * L;
        std::fill(fb, fb + L, Sample{});
        for (int n = 0; n < N; ++n) {
            const complex *column = coef + (static_cast<i64>(w) * N + n) * rows;
            std::copy(column, column + rows, column_in);
            fftw_execute(plan.get());

            // fprod[j] = work[(j - rem) mod M] * gwin[j], j < carried: each
            // block of M products splits into two contiguous runs.
            const int rem = timeinv ? shift_timeinv
                                    : wide_positiverem(glh - static_cast<i64>(n) * a, M);
            for (int base = 0; base < carried; base += M) {
                multiply(fprod.get() + base, work.get() + (M - rem), gwin.get() + base, rem);
                multiply(fprod.get() + base + rem, work.get(), gwin.get() + base + rem, M - rem);
            }

            // fprod[j] goes to sample (n a - glh + j) mod L: one contiguous
            // run up to the end of the signal, the rest from its start.
            const int start = wide_positiverem(static_cast<i64>(n) * a - glh, L);
            const int first = std::min(gl, L - start);
            add_into(fb + start, fprod.get(), first);
            add_into(fb, fprod.get() + first, gl - first);
        }
    }
}

}  // namespace

extern "C" {

void idgt_fb_d(const complex *coef, const complex *g, int L, int gl, int W, int a, int M,
               dgt_phasetype pt, complex *fout) {
    synthesize<Flavour::complex_window>(coef, g, L, gl, W, a, M, tesmal::time_invariant(pt),
                                        fout);
}

void idgt_fb_r_d(const complex *coef, const double *g, int L, int gl, int W, int a, int M,
                 complex *fout) {
    synthesize<Flavour::real_window>(coef, g, L, gl, W, a, M, false, fout);
}

void idgtreal_fb_d(const complex *coef, const double *g, int L, int gl, int W, int a, int M,
                   dgt_phasetype pt, double *fout) {
    synthesize<Flavour::real_signal>(coef, g, L, gl, W, a, M, tesmal::time_invariant(pt), fout);
}

}  // extern "C"
