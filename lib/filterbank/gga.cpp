// Generalized Goertzel algorithm: the Fourier sums
// sum_n f[n] exp(-2 pi i fidx[m] n / L) of each channel at M frequency
// indices, one second-order real recursion per frequency over the samples
// and one complex correction at the end.
//
// The plan holds three tables per frequency (2 cos w, exp(-i L w) and
// exp(-i (L - 1) w) for w = 2 pi fidx / L) and serves real and complex
// signals alike.  A complex signal runs the real recursion on its real and
// imaginary parts side by side, which is what the complex recursion with a
// real coefficient is; the twins differ only in how many parts a sample has
// and in the final products.
#include <algorithm>
#include <memory>
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// Frequencies advanced together over a channel: eight recursions fit the
// registers, and each sample is loaded once for all of them.
constexpr int kGroup = 8;

// Doubles per sample, each running its own copy of the recursion.
template <class S>
constexpr int parts = std::is_same_v<S, complex> ? 2 : 1;

// ---------------------------------------------------------------------------
// Plan
// ---------------------------------------------------------------------------

gga_plan_d *gga_init(const double *fidx, int M, int L) {
    if (M < 1 || L < 1) return nullptr;
    Block<double> two_cos(M);
    Block<complex> phase_L(M);
    Block<complex> phase_Lm1(M);

    // The step is rounded once; every frequency multiplies that value.
    const double step = 6.283185307179586 / static_cast<double>(L);
    const double minus_L = static_cast<double>(-L);
    const double minus_Lm1 = static_cast<double>(-(L - 1));
    for (int m = 0; m < M; ++m) {
        const double omega = step * fidx[m];
        const double c = std::cos(omega);
        two_cos[m] = c + c;
        phase_L[m] = std::exp(complex(0.0, minus_L * omega));
        phase_Lm1[m] = std::exp(complex(0.0, minus_Lm1 * omega));
    }

    auto *plan = static_cast<gga_plan_d *>(tesmal_malloc(sizeof(gga_plan_d)));
    plan->two_cos = two_cos.release();
    plan->phase_L = phase_L.release();
    plan->phase_Lm1 = phase_Lm1.release();
    plan->M = M;
    plan->L = L;
    return plan;
}

void gga_done(gga_plan_d *plan) {
    if (plan == nullptr) return;
    tesmal_safefree(plan->two_cos);
    tesmal_safefree(plan->phase_L);
    tesmal_safefree(plan->phase_Lm1);
    tesmal_free(plan);
}

struct PlanDone {
    void operator()(gga_plan_d *plan) const { gga_done(plan); }
};
using PlanOwner = std::unique_ptr<gga_plan_d, PlanDone>;

// ---------------------------------------------------------------------------
// Execute
// ---------------------------------------------------------------------------

// s0 phase_Lm1 - s1 phase_L for one frequency, from its states' P parts: a
// real state times a complex value is the plain product; complex states
// multiply with recovery of infinite results, redone only when the plain
// products came out NaN.
template <int P>
complex correct(const double (&s0)[P], const double (&s1)[P], complex phase_Lm1,
                complex phase_L) {
    if constexpr (P == 1) {
        return {s0[0] * phase_Lm1.real() - s1[0] * phase_L.real(),
                s0[0] * phase_Lm1.imag() - s1[0] * phase_L.imag()};
    } else {
        const complex a(s0[0], s0[1]), b(s1[0], s1[1]);
        bool unusual = false;
        complex u = tesmal::mul_plain(a, phase_Lm1, unusual);
        complex v = tesmal::mul_plain(b, phase_L, unusual);
        if (unusual) {
            u = tesmal::mul_recover(a, phase_Lm1);
            v = tesmal::mul_recover(b, phase_L);
        }
        return u - v;
    }
}

// The K recursions of frequencies m0 ... m0 + K - 1 over the channel x of L
// samples, advanced together, and their corrections into out[m0 ...].  Every
// frequency's state is its own: it computes what it computes alone.
template <class S, int K>
void advance(const gga_plan_d &plan, int m0, const S *x, complex *out) {
    constexpr int P = parts<S>;
    const int L = plan.L;
    const double *samples = reinterpret_cast<const double *>(x);

    double c[K];
    double s1[K][P] = {};
    double s2[K][P] = {};
    for (int k = 0; k < K; ++k) c[k] = plan.two_cos[m0 + k];

    // Unrolled, so that the states stay in registers instead of arrays in
    // memory.
    for (int n = 0; n < L - 1; ++n) {
        const double *xn = samples + static_cast<i64>(n) * P;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k)
#pragma GCC unroll 2
            for (int p = 0; p < P; ++p) {
                const double s0 = (c[k] * s1[k][p] + xn[p]) - s2[k][p];
                s2[k][p] = s1[k][p];
                s1[k][p] = s0;
            }
    }

    // The last sample gives s0 without shifting the states: the correction
    // needs both s0 and the s1 before it.
    const double *last = samples + static_cast<i64>(L - 1) * P;
    for (int k = 0; k < K; ++k) {
        double s0[P];
        for (int p = 0; p < P; ++p) s0[p] = (c[k] * s1[k][p] + last[p]) - s2[k][p];
        out[m0 + k] = correct<P>(s0, s1[k], plan.phase_Lm1[m0 + k], plan.phase_L[m0 + k]);
    }
}

// The frequencies after the last full group, in one pass.
template <class S>
void advance_tail(const gga_plan_d &plan, int m0, int count, const S *x, complex *out) {
    switch (count) {
        case 1: advance<S, 1>(plan, m0, x, out); break;
        case 2: advance<S, 2>(plan, m0, x, out); break;
        case 3: advance<S, 3>(plan, m0, x, out); break;
        case 4: advance<S, 4>(plan, m0, x, out); break;
        case 5: advance<S, 5>(plan, m0, x, out); break;
        case 6: advance<S, 6>(plan, m0, x, out); break;
        case 7: advance<S, 7>(plan, m0, x, out); break;
        default: break;
    }
}

template <class S>
void gga_execute(const gga_plan_d *plan, const S *f, int W, complex *cout) {
    if (plan == nullptr || W <= 0) return;
    const int M = plan->M, L = plan->L;
    const int tail = M % kGroup;
    const int full = M - tail;
    for (int w = 0; w < W; ++w) {
        const S *x = f + static_cast<i64>(w) * L;
        complex *out = cout + static_cast<i64>(w) * M;
        for (int m = 0; m < full; m += kGroup) advance<S, kGroup>(*plan, m, x, out);
        advance_tail(*plan, full, tail, x, out);
    }
}

template <class S>
void gga_oneshot(const S *f, const double *fidx, int L, int W, int M, complex *cout) {
    // No samples: every sum is empty.
    if (L < 1) {
        if (M >= 1)
            for (int w = 0; w < W; ++w)
                std::fill_n(cout + static_cast<i64>(w) * M, M, complex{});
        return;
    }
    const PlanOwner plan(gga_init(fidx, M, L));
    gga_execute(plan.get(), f, W, cout);
}

}  // namespace

extern "C" {

gga_plan_d *gga_init_d(const double *fidx, int M, int L) { return gga_init(fidx, M, L); }
gga_plan_d *gga_init_cd(const double *fidx, int M, int L) { return gga_init(fidx, M, L); }

void gga_execute_d(gga_plan_d *plan, const double *f, int W, complex *cout) {
    gga_execute(plan, f, W, cout);
}
void gga_execute_cd(gga_plan_d *plan, const complex *f, int W, complex *cout) {
    gga_execute(plan, f, W, cout);
}

void gga_done_d(gga_plan_d *plan) { gga_done(plan); }
void gga_done_cd(gga_plan_d *plan) { gga_done(plan); }

void gga_d(const double *f, const double *fidx, int L, int W, int M, complex *cout) {
    gga_oneshot(f, fidx, L, W, M, cout);
}
void gga_cd(const complex *f, const double *fidx, int L, int W, int M, complex *cout) {
    gga_oneshot(f, fidx, L, W, M, cout);
}

}  // extern "C"
