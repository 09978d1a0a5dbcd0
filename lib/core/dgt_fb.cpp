// FIR-window forward DGT as a filter bank: for every lattice position n*a and
// every channel, the gl signal samples under the window are multiplied by the
// window, folded onto M points and transformed by one M-point FFT, which gives
// the coefficients of that column.
//
// The three members (complex signals; real signals keeping M/2 + 1 rows; real
// signals keeping all M rows) run one engine; they differ only in the element
// types of signal, window and products and in the flavour of the column FFT.
// The all-rows real member computes the column of the real-signal family and
// completes it to M rows by Hermitian symmetry.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Plan;

enum class Flavour {
    complex_signal,  // complex signal and window; complex FFT in place
    real_half,       // real signal and window; r2c FFT, M/2 + 1 rows
    real_full,       // the real_half column, completed to all M rows
};

// The coefficients of a real signal are Hermitian, row M - m the conjugate of
// row m, so both real members take a real-to-complex FFT of the real fold
// sums: a complex FFT of the same data would do twice the work.
template <Flavour F>
constexpr bool real_signal = F != Flavour::complex_signal;

// The engine's plan: the public records' fields, typed per flavour.  In the
// real members `work` is the real fold buffer and `work_half` the half
// spectrum the FFT writes.
template <Flavour F>
struct FirPlan {
    using Sample = std::conditional_t<real_signal<F>, double, complex>;

    int a = 0;
    int M = 0;
    int gl = 0;
    dgt_phasetype pt = FREQINV;
    fftw_plan fft_m = nullptr;
    Sample *work = nullptr;
    complex *work_half = nullptr;  // real members only
    Sample *fprod = nullptr;
    Sample *gwin = nullptr;
};

template <Flavour F>
i64 row_count(int M) {
    if (M < 1) return 0;
    return F == Flavour::real_half ? M / 2 + 1 : M;
}

// The sizes for which the column ranges and the fold stay inside the arrays.
bool sizes_valid(int a, int M, int gl, int L, int W) {
    return a >= 1 && M >= 1 && gl >= 1 && L >= 1 && gl <= L && W >= 0;
}

// ---------------------------------------------------------------------------
// Inner loops
// ---------------------------------------------------------------------------

// out[k] = x[k]*win[k].  The complex product is spelled out: the plain
// formula, without the infinity recovery of operator*, and a loop the
// compiler vectorises (the buffers never overlap).
template <class S>
void multiply(S *__restrict out, const S *__restrict x, const S *__restrict win,
              int count) {
    if constexpr (std::is_same_v<S, complex>) {
        auto *__restrict o = reinterpret_cast<double *>(out);
        const auto *__restrict u = reinterpret_cast<const double *>(x);
        const auto *__restrict v = reinterpret_cast<const double *>(win);
        for (int k = 0; k < count; ++k) {
            const double ur = u[2 * k], ui = u[2 * k + 1];
            const double vr = v[2 * k], vi = v[2 * k + 1];
            o[2 * k] = ur * vr - ui * vi;
            o[2 * k + 1] = ui * vr + ur * vi;
        }
    } else {
        for (int k = 0; k < count; ++k) out[k] = x[k] * win[k];
    }
}

// dst[l] = sum over j < blocks of src[l + j*M], for l < count, the sum
// started from zero and taken in ascending j (the first block is added to
// the zero in the pass that stores it).
template <class S>
void accumulate(S *__restrict dst, const S *__restrict src, int count, int M,
                int blocks) {
    if (blocks < 1) {
        for (int l = 0; l < count; ++l) dst[l] = S{};
        return;
    }
    for (int l = 0; l < count; ++l) dst[l] = S{} + src[l];
    for (int j = 1; j < blocks; ++j) {
        const S *block = src + static_cast<i64>(j) * M;
        for (int l = 0; l < count; ++l) dst[l] += block[l];
    }
}

// work[(shift + l) mod M] = sum over j of fprod[l + j*M], for l < M, with
// shift in [0, M): the rotation splits into two contiguous runs.
template <class S>
void fold(S *work, const S *fprod, int shift, int M, int blocks) {
    accumulate(work + shift, fprod, M - shift, M, blocks);
    accumulate(work, fprod + (M - shift), shift, M, blocks);
}

// Rows M/2 + 1 ... M - 1 of a Hermitian column from its rows 0 ... M/2:
// out[m] = conj(half[M - m]).  The rows read, 1 ... M - M/2 - 1, all lie in
// the half spectrum.
void complete_hermitian(complex *__restrict out, const complex *__restrict half,
                        int M) {
    auto *__restrict o = reinterpret_cast<double *>(out);
    const auto *__restrict h = reinterpret_cast<const double *>(half);
    for (int m = M / 2 + 1; m < M; ++m) {
        o[2 * m] = h[2 * (M - m)];
        o[2 * m + 1] = -h[2 * (M - m) + 1];
    }
}

// ---------------------------------------------------------------------------
// Plan, execute, release
// ---------------------------------------------------------------------------

template <Flavour F>
FirPlan<F> fir_init(const typename FirPlan<F>::Sample *g, int gl, int a, int M,
                    dgt_phasetype pt, unsigned flags) {
    using Sample = typename FirPlan<F>::Sample;
    FirPlan<F> plan;
    plan.a = a;
    plan.M = M;
    plan.gl = gl;
    plan.pt = pt;
    // Without a lattice or a window there is nothing to own; such a plan
    // executes as zero output.
    if (a < 1 || M < 1 || gl < 1) return plan;

    Block<Sample> gwin(gl);
    Block<Sample> fprod(gl);
    Block<Sample> work(M);
    Block<complex> work_half(real_signal<F> ? M / 2 + 1 : 0);

    // Planned before anything is written to its buffers: a measuring planner
    // overwrites them.
    Plan fft;
    if constexpr (real_signal<F>)
        fft.reset(fftw_plan_dft_r2c_1d(M, work.get(), as_fftw(work_half.get()),
                                       flags));
    else
        fft.reset(fftw_plan_dft_1d(M, as_fftw(work.get()), as_fftw(work.get()),
                                   FFTW_FORWARD, flags));
    if (!fft) return plan;

    // The window in natural time order, times -glh ... gl - glh - 1; the
    // complex engine multiplies by its conjugate.
    const int glh = gl / 2;
    const auto take = [](Sample v) {
        if constexpr (F == Flavour::complex_signal)
            return std::conj(v);
        else
            return v;
    };
    for (int i = 0; i < glh; ++i) gwin[i] = take(g[gl - glh + i]);
    for (int j = 0; j < gl - glh; ++j) gwin[glh + j] = take(g[j]);

    plan.fft_m = fft.release();
    plan.work = work.release();
    plan.work_half = work_half.release();
    plan.fprod = fprod.release();
    plan.gwin = gwin.release();
    return plan;
}

template <Flavour F>
void fir_execute(const FirPlan<F> &plan, const typename FirPlan<F>::Sample *f,
                 int L, int W, complex *cout) {
    using Sample = typename FirPlan<F>::Sample;
    const int a = plan.a, M = plan.M, gl = plan.gl;
    const i64 rows = row_count<F>(M);
    if (plan.fft_m == nullptr || !sizes_valid(a, M, gl, L, W)) {
        tesmal::zero_output(cout, rows, L, a, W);
        return;
    }
    if (W < 1) return;

    const int glh = gl / 2;
    const int N = L / a;
    // Columns before nfirst start before sample 0, columns after nlast end
    // past sample L - 1.  Both are clamped to the existing columns, which
    // matters only when a does not divide L or exceeds it.
    const int nfirst =
        std::min(static_cast<int>(std::ceil(static_cast<double>(glh) / a)), N);
    const int nlast = std::min((L - (gl - glh)) / a, N - 1);
    const int blocks = gl / M;
    const bool timeinv = plan.pt != FREQINV;

    Sample *const fprod = plan.fprod;
    const Sample *const gwin = plan.gwin;

    // Column n of every channel: products formed by `products(x)` from the
    // channel starting at x, then fold, FFT and copy to the output (the
    // all-rows real member adds the conjugate rows).
    const auto column = [&](int n, const auto &products) {
        const i64 shift = timeinv ? -glh : static_cast<i64>(n) * a - glh;
        const int r0 = tesmal::wide_positiverem(shift, M);
        for (int w = 0; w < W; ++w) {
            products(f + static_cast<i64>(w) * L);
            fold(plan.work, fprod, r0, M, blocks);
            fftw_execute(plan.fft_m);
            complex *out = cout + (static_cast<i64>(w) * N + n) * rows;
            if constexpr (real_signal<F>) {
                std::memcpy(
                    out, plan.work_half,
                    sizeof(complex) * static_cast<std::size_t>(M / 2 + 1));
                if constexpr (F == Flavour::real_full)
                    complete_hermitian(out, plan.work_half, M);
            } else {
                std::memcpy(out, plan.work,
                            sizeof(complex) * static_cast<std::size_t>(M));
            }
        }
    };

    // Leading columns: the part of the segment before the signal comes from
    // its end.
    for (int n = 0; n < nfirst; ++n) {
        const int D = glh - n * a;
        column(n, [&](const Sample *x) {
            multiply(fprod, x + (L - D), gwin, D);
            multiply(fprod + D, x, gwin + D, gl - D);
        });
    }
    // Inner columns: the segment lies inside the signal.
    for (int n = nfirst; n <= nlast; ++n) {
        const int start = n * a - glh;
        column(n,
               [&](const Sample *x) { multiply(fprod, x + start, gwin, gl); });
    }
    // Trailing columns: the part past the end comes from the start.
    for (int n = nlast + 1; n < N; ++n) {
        const int start = n * a - glh;
        const int E = L - start;
        column(n, [&](const Sample *x) {
            multiply(fprod, x + start, gwin, E);
            multiply(fprod + E, x, gwin + E, gl - E);
        });
    }
}

template <Flavour F>
void fir_done(const FirPlan<F> &plan) {
    tesmal_safefree(plan.work);
    if constexpr (real_signal<F>) tesmal_safefree(plan.work_half);
    tesmal_safefree(plan.gwin);
    tesmal_safefree(plan.fprod);
    tesmal::destroy_plan(plan.fft_m);
}

template <Flavour F>
void fir_oneshot(const typename FirPlan<F>::Sample *f,
                 const typename FirPlan<F>::Sample *g, int L, int gl, int W,
                 int a, int M, dgt_phasetype pt, complex *cout,
                 unsigned flags) {
    // Invalid sizes read nothing, not even the window.
    if (!sizes_valid(a, M, gl, L, W)) {
        tesmal::zero_output(cout, row_count<F>(M), L, a, W);
        return;
    }
    const FirPlan<F> plan = fir_init<F>(g, gl, a, M, pt, flags);
    fir_execute(plan, f, L, W, cout);
    fir_done(plan);
}

// ---------------------------------------------------------------------------
// The public records
// ---------------------------------------------------------------------------

using ComplexPlan = FirPlan<Flavour::complex_signal>;
using RealPlan = FirPlan<Flavour::real_half>;

dgt_fb_plan_d to_record(const ComplexPlan &p) {
    return {p.a, p.M, p.gl, p.pt, p.fft_m, p.work, p.fprod, p.gwin};
}
ComplexPlan from_record(const dgt_fb_plan_d &r) {
    ComplexPlan p;
    p.a = r.a;
    p.M = r.M;
    p.gl = r.gl;
    p.pt = r.pt;
    p.fft_m = r.fft_m;
    p.work = r.work;
    p.fprod = r.fprod;
    p.gwin = r.gwin;
    return p;
}

dgtreal_fb_plan_d to_record(const RealPlan &p) {
    return {p.a,    p.M,         p.gl,    p.pt,  p.fft_m,
            p.work, p.work_half, p.fprod, p.gwin};
}
RealPlan from_record(const dgtreal_fb_plan_d &r) {
    RealPlan p;
    p.a = r.a;
    p.M = r.M;
    p.gl = r.gl;
    p.pt = r.pt;
    p.fft_m = r.fft_m;
    p.work = r.work;
    p.work_half = r.work_half;
    p.fprod = r.fprod;
    p.gwin = r.gwin;
    return p;
}

}  // namespace

extern "C" {

dgt_fb_plan_d dgt_fb_init_d(const complex *g, int gl, int a, int M,
                            dgt_phasetype pt, unsigned flags) {
    return to_record(fir_init<Flavour::complex_signal>(g, gl, a, M, pt, flags));
}
void dgt_fb_execute_d(dgt_fb_plan_d plan, const complex *f, int L, int W,
                      complex *cout) {
    fir_execute(from_record(plan), f, L, W, cout);
}
void dgt_fb_done_d(dgt_fb_plan_d plan) { fir_done(from_record(plan)); }
void dgt_fb_cd(const complex *f, const complex *g, int L, int gl, int W, int a,
               int M, dgt_phasetype pt, complex *cout) {
    fir_oneshot<Flavour::complex_signal>(f, g, L, gl, W, a, M, pt, cout,
                                         FFTW_ESTIMATE);
}

dgtreal_fb_plan_d dgtreal_fb_init_d(const double *g, int gl, int a, int M,
                                    dgt_phasetype pt, unsigned flags) {
    return to_record(fir_init<Flavour::real_half>(g, gl, a, M, pt, flags));
}
void dgtreal_fb_execute_d(dgtreal_fb_plan_d plan, const double *f, int L, int W,
                          complex *cout) {
    fir_execute(from_record(plan), f, L, W, cout);
}
void dgtreal_fb_done_d(dgtreal_fb_plan_d plan) { fir_done(from_record(plan)); }
void dgtreal_fb_d(const double *f, const double *g, int L, int gl, int W, int a,
                  int M, dgt_phasetype pt, complex *cout) {
    fir_oneshot<Flavour::real_half>(f, g, L, gl, W, a, M, pt, cout,
                                    FFTW_ESTIMATE);
}

void dgt_fb_d(const double *f, const double *g, int L, int gl, int W, int a,
              int M, dgt_phasetype pt, complex *cout) {
    fir_oneshot<Flavour::real_full>(f, g, L, gl, W, a, M, pt, cout,
                                    FFTW_MEASURE);
}

}  // extern "C"
