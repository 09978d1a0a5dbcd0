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
//
// Each step of a recursion waits for the multiply, add and subtract of the
// step before, so one recursion alone leaves the arithmetic units idle most
// of the time.  The execute therefore advances a batch of independent
// recursions together: a group of frequencies over several channels at
// once, in pairs of doubles that the packed instructions compute side by
// side.  Every recursion still evaluates its own arithmetic, in its order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "internal.hpp"

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// Frequencies advanced together over a channel, each sample loaded once for
// all of them.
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

// Two doubles that every arithmetic operation treats one by one, as two
// scalars; the compiler maps it onto the machine's packed instructions.
using pair = double __attribute__((vector_size(16)));

// Pairs of recursions advanced together: as many as fit, with their two
// states, a sample and a temporary, in the sixteen vector registers of the
// baseline instruction set.  More pairs would keep states in memory, on the
// path from one step to the next.
constexpr int kPairs = 6;

// The pairs that hold K frequencies of one channel: a real signal puts two
// frequencies in a pair (the last one twice when K is odd), a complex
// signal the two parts of one frequency.
template <class S, int K>
constexpr int pairs_per_channel = parts<S> == 1 ? (K + 1) / 2 : K;

// Channels advanced together with a group of K frequencies.  A group that
// needs more pairs than that by itself (a complex one of seven or eight
// frequencies) runs over one channel at a time: with two of its states in
// memory it still takes less time than two smaller batches.
template <class S, int K>
constexpr int channels_for = std::max(1, kPairs / pairs_per_channel<S, K>);

// The coefficients of pair q of K frequencies from two_cos.
template <class S, int K>
pair coefficient_pair(const double *two_cos, int q) {
    if constexpr (parts<S> == 1)
        return pair{two_cos[2 * q], two_cos[std::min(2 * q + 1, K - 1)]};
    else
        return pair{two_cos[q], two_cos[q]};
}

// Sample n of channel x as a pair: a real sample twice, a complex sample's
// two parts.
template <class S>
pair sample_pair(const double *x, i64 n) {
    if constexpr (parts<S> == 1) {
        return pair{x[n], x[n]};
    } else {
        pair v;
        std::memcpy(&v, x + 2 * n, sizeof v);
        return v;
    }
}

// The recursions of the K frequencies m0 ... m0 + K - 1 over the C channels
// x[0 ...], advanced together, and their corrections into out[ch][m0 ...].
// A channel whose out is null repeats another one to fill the batch and
// writes nothing.  Every frequency's state on every channel is its own: it
// computes what it computes alone.
template <class S, int K, int C>
void advance(const gga_plan_d &plan, int m0, const S *const (&x)[C],
             complex *const (&out)[C]) {
    constexpr int P = parts<S>;
    constexpr int Q = pairs_per_channel<S, K>;
    const int L = plan.L;
    const double *samples[C];
    for (int ch = 0; ch < C; ++ch) samples[ch] = reinterpret_cast<const double *>(x[ch]);

    pair c[Q];
    for (int q = 0; q < Q; ++q) c[q] = coefficient_pair<S, K>(plan.two_cos + m0, q);
    pair s1[C][Q] = {};
    pair s2[C][Q] = {};

    // One step over sample n: b = (c a + x[n]) - b, where a holds s1 and b
    // s2, so that b becomes the new s1 and a the new s2.  Two steps a turn
    // let the states trade places instead of being copied.
    auto step = [&](pair(&a)[C][Q], pair(&b)[C][Q], int n) {
#pragma GCC unroll 8
        for (int ch = 0; ch < C; ++ch) {
            const pair xn = sample_pair<S>(samples[ch], n);
#pragma GCC unroll 8
            for (int q = 0; q < Q; ++q) b[ch][q] = (c[q] * a[ch][q] + xn) - b[ch][q];
        }
    };
    int n = 0;
    for (; n + 1 < L - 1; n += 2) {
        step(s1, s2, n);
        step(s2, s1, n + 1);
    }
    if (n < L - 1) {
        step(s1, s2, n);
        std::swap(s1, s2);
    }

    // The last sample gives s0 without shifting the states: the correction
    // needs both s0 and the s1 before it.
    for (int ch = 0; ch < C; ++ch) {
        if (out[ch] == nullptr) continue;
        const pair xn = sample_pair<S>(samples[ch], L - 1);
        for (int q = 0; q < Q; ++q) {
            const pair s0 = (c[q] * s1[ch][q] + xn) - s2[ch][q];
            if constexpr (P == 1) {
                for (int lane = 0; lane < 2 && 2 * q + lane < K; ++lane) {
                    const int m = m0 + 2 * q + lane;
                    const double a[1] = {s0[lane]}, b[1] = {s1[ch][q][lane]};
                    out[ch][m] = correct<1>(a, b, plan.phase_Lm1[m], plan.phase_L[m]);
                }
            } else {
                const int m = m0 + q;
                const double a[2] = {s0[0], s0[1]}, b[2] = {s1[ch][q][0], s1[ch][q][1]};
                out[ch][m] = correct<2>(a, b, plan.phase_Lm1[m], plan.phase_L[m]);
            }
        }
    }
}

// The K frequencies from m0 over every channel, C channels at a time.  A
// batch takes as long as the latency of its steps, however many of its
// chains are used, so the last batch is filled up by repeating its last
// channel rather than run in a smaller shape.
template <class S, int K>
void advance_channels(const gga_plan_d &plan, int m0, const S *f, int W, complex *cout) {
    constexpr int C = channels_for<S, K>;
    const int M = plan.M, L = plan.L;
    for (i64 w0 = 0; w0 < W; w0 += C) {
        const S *x[C];
        complex *out[C];
        for (int ch = 0; ch < C; ++ch) {
            const bool used = w0 + ch < W;
            const i64 w = used ? w0 + ch : W - 1;
            x[ch] = f + w * L;
            out[ch] = used ? cout + w * M : nullptr;
        }
        advance<S, K, C>(plan, m0, x, out);
    }
}

// The frequencies after the last full group, in one pass per batch of
// channels.
template <class S>
void advance_tail(const gga_plan_d &plan, int m0, int count, const S *f, int W, complex *cout) {
    switch (count) {
        case 1: advance_channels<S, 1>(plan, m0, f, W, cout); break;
        case 2: advance_channels<S, 2>(plan, m0, f, W, cout); break;
        case 3: advance_channels<S, 3>(plan, m0, f, W, cout); break;
        case 4: advance_channels<S, 4>(plan, m0, f, W, cout); break;
        case 5: advance_channels<S, 5>(plan, m0, f, W, cout); break;
        case 6: advance_channels<S, 6>(plan, m0, f, W, cout); break;
        case 7: advance_channels<S, 7>(plan, m0, f, W, cout); break;
        default: break;
    }
}

template <class S>
void gga_execute(const gga_plan_d *plan, const S *f, int W, complex *cout) {
    if (plan == nullptr || W <= 0) return;
    const int M = plan->M;
    const int tail = M % kGroup;
    const int full = M - tail;
    for (int m = 0; m < full; m += kGroup) advance_channels<S, kGroup>(*plan, m, f, W, cout);
    advance_tail(*plan, full, tail, f, W, cout);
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
