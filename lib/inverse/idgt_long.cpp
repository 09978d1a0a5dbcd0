// Full-length inverse DGT by the Walnut algorithm, for complex coefficients
// (all M rows) and for the M/2 + 1 rows of real signals (real-to-complex and
// complex-to-real short transforms throughout).
//
// The forward engines' stages mirrored, in reverse order.  After the inverse
// length-M column DFTs and the optional time-invariant phase unlock, each
// residue r < c = gcd(a, M) runs
//  1. the coefficient factors: gather along the columns, short DFT;
//  2. the block products: block s of the window factorization (not
//     conjugated) times block s of the coefficient factors, scaled;
//  3. the synthesis: back along s and scattered into the signals.
// Over all r the scatter writes each of the L samples of a channel once.
// The stages run for R consecutive residues at once (see residues_per_pass),
// one signal at a time; stages 2 and 3 run one signal row and column at a
// time, so that each product goes straight to its backward transform.
#include "internal.hpp"

#include <algorithm>
#include <type_traits>

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Lattice;
using tesmal::Plan;
using tesmal::time_invariant;
using tesmal::wide_positiverem;
using tesmal::zero_signals;

// Stage 2 for one pass, signal row k and column l: in each lane and for
// each s, scale times row k of the window block times column l of the
// coefficient block.  Every sum starts from zero and adds the products in
// ascending m before it is scaled.  The plain products run first, on the
// real and imaginary parts, which the compiler vectorises along s; when one
// of them came out (NaN, NaN) the lane is recomputed with recovery of
// infinite products.
void products(const Lattice &lat, const tesmal::PassLayout &layout, int lanes, double scale,
              int k, int l, const complex *gslots, const complex *cslots, complex *out) {
    const int p = lat.p, q = lat.q, blocks = layout.blocks;
    const complex *G = gslots + k * layout.slot;                      // slots k + p m
    const complex *H = cslots + static_cast<i64>(q) * l * layout.slot;  // slots m + q l
    const i64 g_step = static_cast<i64>(p) * layout.slot;  // from slot k + p m to k + p (m + 1)
    for (int i = 0; i < lanes; ++i) {
        const i64 lane = static_cast<i64>(i) * layout.freq_dist;
        double *__restrict sum = reinterpret_cast<double *>(out + lane);
        for (int s = 0; s < 2 * blocks; ++s) sum[s] = 0.0;
        bool unusual = false;
        for (int m = 0; m < q; ++m) {
            const double *__restrict g = reinterpret_cast<const double *>(G + m * g_step + lane);
            const double *__restrict h = reinterpret_cast<const double *>(H + m * layout.slot + lane);
            for (int s = 0; s < blocks; ++s) {
                const double gr = g[2 * s], gi = g[2 * s + 1];
                const double hr = h[2 * s], hi = h[2 * s + 1];
                const double re = gr * hr - gi * hi;
                const double im = gr * hi + gi * hr;
                unusual |= (re != re) & (im != im);
                sum[2 * s] += re;
                sum[2 * s + 1] += im;
            }
        }
        if (unusual) {
            complex *F = out + lane;
            for (int s = 0; s < blocks; ++s) {
                complex total = 0.0;
                for (int m = 0; m < q; ++m)
                    total += tesmal::mul_recover(G[m * g_step + lane + s], H[m * layout.slot + lane + s]);
                F[s] = total;
            }
        }
        for (int s = 0; s < 2 * blocks; ++s) sum[s] = scale * sum[s];
    }
}

// The worker of both schemes.  T is the sample of the signals, of the
// columns after the inverse column DFTs and of the short-transform input:
// complex for the full scheme, double for the half scheme (d/2 + 1
// frequencies per residue).  R residues run per pass (see
// residues_per_pass), one signal at a time; the short transforms run out of
// place.  Full scheme: forward from work into spectrum, backward from the
// products into work.  Half scheme: the real lanes in pairs (see
// pass_pairs), forward and backward from work, as complex pair lanes, into
// spectrum.
template <class T>
void synthesize(const complex *coef, const complex *gfac, int L, int W, int a,
                int M, bool timeinv, T *fout, int R) {
    constexpr bool half = std::is_same_v<T, double>;
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 1 || !lat.columns_fit(W)) {
        zero_signals(fout, L, W);
        return;
    }
    const int c = lat.c, p = lat.p, q = lat.q, N = lat.N, d = lat.d, b = lat.bezout_a;
    const int blocks = half ? d / 2 + 1 : d;
    const int rows = half ? M / 2 + 1 : M;
    // Cancels the sqrt(M) of the window factorization and the factor d of
    // the unnormalized forward and backward short DFTs.
    const double scale = 1.0 / (static_cast<double>(d) * std::sqrt(static_cast<double>(M)));
    const tesmal::PassLayout layout(d, blocks, R);

    // Pass scratch: ffac holds the products of one signal row and column
    // (R lanes) followed by the p*q window slots; cfac the q*q coefficient
    // slots of one signal.  cols holds the columns of one signal at a time:
    // each signal is synthesized right after its column transforms, while
    // they are still in the cache.  Declared so that cols, ffac, cfac, work_half and
    // work are released in this order after the plans are destroyed
    // (columns, forward, backward), while they are allocated ffac, cfac,
    // cols, work_half, work.
    Block<T> work;
    Block<complex> work_half;
    Block<complex> cfac;
    const int pairs = tesmal::pass_pairs(R);
    const i64 pair_values = static_cast<i64>(layout.time_dist) * pairs;
    Block<complex> ffac((1 + static_cast<i64>(p) * q) * layout.slot);
    cfac = Block<complex>(static_cast<i64>(q) * q * layout.slot);
    Block<T> cols(static_cast<i64>(M) * N);
    work_half = Block<complex>(half ? pair_values : layout.slot);
    work = Block<T>(half ? 2 * pair_values : static_cast<i64>(layout.time_dist) * R);
    complex *const spectrum = work_half.get();
    complex *const pair_lanes = reinterpret_cast<complex *>(work.get());
    complex *const prod = ffac.get();
    complex *const gslots = ffac.get() + layout.slot;

    // Estimated plans leave their arrays untouched, so the column plan is
    // made on the caller's coefficients and run at once.
    Plan bwd, fwd, cols_plan;
    const int n = M;
    if constexpr (half) {
        bwd.reset(tesmal::plan_pass_dft(d, pairs, pair_lanes, spectrum, FFTW_BACKWARD,
                                        FFTW_ESTIMATE));
        fwd.reset(tesmal::plan_pass_dft(d, pairs, pair_lanes, spectrum, FFTW_FORWARD,
                                        FFTW_ESTIMATE));
        // Preserve-input: the complex-to-real transforms must not overwrite
        // the caller's coefficients.
        cols_plan.reset(fftw_plan_many_dft_c2r(1, &n, N, as_fftw(coef), nullptr, 1, rows,
                                               cols.get(), nullptr, 1, M,
                                               FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
    } else {
        fwd.reset(tesmal::plan_pass_dft(d, R, work.get(), spectrum, FFTW_FORWARD, FFTW_ESTIMATE));
        bwd.reset(tesmal::plan_pass_dft(d, R, prod, work.get(), FFTW_BACKWARD, FFTW_ESTIMATE));
        cols_plan.reset(fftw_plan_many_dft(1, &n, N, as_fftw(coef), nullptr, 1, rows,
                                           as_fftw(cols.get()), nullptr, 1, M, FFTW_BACKWARD,
                                           FFTW_ESTIMATE));
    }
    if (!fwd || !bwd || !cols_plan) {
        zero_signals(fout, L, W);
        return;
    }
    // The column transforms of signal w, by the plan made on the first
    // signal's coefficients.  FFTW runs a plan on other arrays only when
    // they are aligned as those were; a signal whose coefficients are not
    // gets a plan of its own alignment (made once, estimated, so that the
    // coefficients are not touched).
    const int plan_alignment = fftw_alignment_of(reinterpret_cast<double *>(const_cast<complex *>(coef)));
    Plan other_alignment;
    int other_alignment_of = -1;
    const auto column_transforms = [&](int w) -> bool {
        complex *from = const_cast<complex *>(coef) + static_cast<i64>(w) * rows * N;
        const int alignment = fftw_alignment_of(reinterpret_cast<double *>(from));
        fftw_plan plan = cols_plan.get();
        if (alignment != plan_alignment) {
            if (alignment != other_alignment_of) {
                if constexpr (half)
                    other_alignment.reset(fftw_plan_many_dft_c2r(
                        1, &n, N, as_fftw(from), nullptr, 1, rows, cols.get(), nullptr, 1, M,
                        FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
                else
                    other_alignment.reset(fftw_plan_many_dft(
                        1, &n, N, as_fftw(from), nullptr, 1, rows, as_fftw(cols.get()), nullptr,
                        1, M, FFTW_BACKWARD, FFTW_ESTIMATE));
                if (!other_alignment) return false;
                other_alignment_of = alignment;
            }
            plan = other_alignment.get();
        }
        if constexpr (half)
            fftw_execute_dft_c2r(plan, as_fftw(from), cols.get());
        else
            fftw_execute_dft(plan, as_fftw(from), as_fftw(cols.get()));
        if (timeinv) {
            if constexpr (half)
                dgtphaseunlockhelper_d(cols.get(), L, 1, a, M, cols.get());
            else
                dgtphaseunlockhelper_cd(cols.get(), L, 1, a, M, cols.get());
        }
        return true;
    };

    const int step = p * M;  // <= L, the distance of consecutive s

    for (int w = 0; w < W; ++w) {
        if (!column_transforms(w)) {
            zero_signals(fout, L, W);
            return;
        }
        for (int r0 = 0; r0 < c; r0 += R) {
            const int lanes = std::min(R, c - r0);
            if (!half && lanes < R) {
                // The unused lanes stay zero through every transform of the
                // pass.
                std::fill_n(work.get(), static_cast<i64>(layout.time_dist) * R, T(0));
                std::fill_n(prod, layout.slot, complex(0.0));
            }
            tesmal::window_slots(lat, layout, r0, lanes, gfac, gslots);
            // Stage 1: coefficient factors of residues r0 ... r0 + lanes - 1,
            // gathered from rows r0 + i + l c of the columns
            // (u + s q - l bezout_a) mod N.
            const T *cw = cols.get() + r0;
            for (int l = 0; l < q; ++l)
                for (int u = 0; u < q; ++u) {
                    const tesmal::PassWalk<const T> walk{
                        cw + static_cast<i64>(l) * c, M,
                        wide_positiverem(u - static_cast<i64>(l) * b, N), q, N};
                    complex *slot = cfac.get() + (u + static_cast<i64>(q) * l) * layout.slot;
                    if constexpr (half) {
                        tesmal::pass_gather_pairs(walk, d, lanes, pairs, pair_lanes,
                                                  layout.time_dist);
                        fftw_execute(fwd.get());
                        tesmal::unpack_pairs(spectrum, layout.time_dist, d, blocks, lanes, 1.0,
                                             slot, layout.freq_dist);
                    } else {
                        tesmal::pass_gather(walk, d, lanes, work.get(), layout.time_dist);
                        fftw_execute(fwd.get());
                        for (int i = 0; i < lanes; ++i) {
                            const i64 lane = static_cast<i64>(i) * layout.freq_dist;
                            std::copy_n(spectrum + lane, blocks, slot + lane);
                        }
                    }
                }

            // Stages 2 and 3: for each signal row k and column l, the
            // products, back along s, stored at r0 + i + (k M + s p M -
            // l bezout_a a) mod L of the signal.  The positions are
            // multiples of c below L: + r0 + i stays inside.
            T *fw = fout + static_cast<i64>(w) * L + r0;
            for (int l = 0; l < q; ++l)
                for (int k = 0; k < p; ++k) {
                    products(lat, layout, lanes, scale, k, l, gslots, cfac.get(), prod);
                    const tesmal::PassWalk<T> walk{
                        fw, 1,
                        wide_positiverem(static_cast<i64>(k) * M - static_cast<i64>(l) * b * a, L),
                        step, L};
                    if constexpr (half) {
                        tesmal::pack_pairs(prod, layout.freq_dist, d, blocks, lanes, pairs,
                                           pair_lanes, layout.time_dist);
                        fftw_execute(bwd.get());
                        tesmal::pass_scatter_pairs(spectrum, layout.time_dist, d, lanes, walk);
                    } else {
                        fftw_execute(bwd.get());
                        tesmal::pass_scatter(static_cast<const T *>(work.get()), layout.time_dist,
                                             d, lanes, walk);
                    }
                }
        }
    }
}

// The one-shot routines: factorize the window, synthesize, release.
template <class T, class G>
void synthesize_long(const complex *coef, const G *g, int L, int W, int a, int M, bool timeinv,
                     T *fout, int R) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 1 || !lat.columns_fit(W)) {
        zero_signals(fout, L, W);
        return;
    }
    Block<complex> gfac(L);
    if constexpr (std::is_same_v<G, complex>)
        wfac_cd(g, L, 1, a, M, gfac.get());
    else
        wfac_d(g, L, 1, a, M, gfac.get());
    synthesize(coef, gfac.get(), L, W, a, M, timeinv, fout, R);
}

// Residues per pass of the complex-sample and real-sample schemes.
int full_pass(int L, int a, int M) {
    return tesmal::residues_per_pass(Lattice::of(L, a, M).c, sizeof(complex));
}
int half_pass(int L, int a, int M) {
    return tesmal::residues_per_pass(Lattice::of(L, a, M).c, sizeof(double));
}

}  // namespace

// The one-shot engines with a given number of residues per pass, for the
// tests that check that the result does not depend on it.
namespace tesmal {

void idgt_long_passes(const complex *coef, const complex *g, int L, int W, int a, int M,
                      dgt_phasetype pt, complex *fout, int residues) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout, residues);
}

void idgtreal_long_passes(const complex *coef, const double *g, int L, int W, int a, int M,
                          dgt_phasetype pt, double *fout, int residues) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout, residues);
}

}  // namespace tesmal

extern "C" {

void idgt_long_d(const complex *coef, const complex *g, int L, int W, int a, int M,
                 dgt_phasetype pt, complex *fout) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout, full_pass(L, a, M));
}

void idgtreal_long_d(const complex *coef, const double *g, int L, int W, int a, int M,
                     dgt_phasetype pt, double *fout) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout, half_pass(L, a, M));
}

void idgt_fac_d(const complex *coef, const complex *gfac, int L, int W, int a, int M,
                dgt_phasetype pt, complex *fout) {
    synthesize(coef, gfac, L, W, a, M, time_invariant(pt), fout, full_pass(L, a, M));
}

void idgtreal_fac_d(const complex *coef, const complex *gfac, int L, int W, int a, int M,
                    dgt_phasetype pt, double *fout) {
    synthesize(coef, gfac, L, W, a, M, time_invariant(pt), fout, half_pass(L, a, M));
}

}  // extern "C"
