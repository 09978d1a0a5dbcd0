// Full-length forward DGT by the Walnut algorithm, for complex signals (all
// M rows) and real signals (all M rows, or the M/2 + 1 non-negative
// frequencies with real-to-complex transforms throughout).
//
// Every route runs the same three stages per residue r < c = gcd(a, M):
//  1. factorize the signals like the window (gather along t, short DFT);
//  2. multiply block s of the window factorization, conjugate-transposed,
//     with block s of the signal factorization;
//  3. transform each product back along s and scatter it into the
//     time-domain columns (the M-periodized product of signal and shifted
//     window),
// followed by the optional time-invariant phase lock and the length-M
// column DFTs.  The stages run for R consecutive residues at once (see
// residues_per_pass), one signal at a time; stages 2 and 3 run one product
// column at a time, so that each product goes straight from the
// multiplication to its backward transform while it is in the cache.
#include "internal.hpp"

#include <algorithm>
#include <climits>
#include <type_traits>

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Lattice;
using tesmal::time_invariant;
using tesmal::Plan;
using tesmal::wide_positiverem;
using tesmal::zero_output;

// Rows of the half transform; none when M does not define a transform.
inline int half_rows(int M) { return M >= 1 ? M / 2 + 1 : 0; }

// ---------------------------------------------------------------------------
// The Walnut core
// ---------------------------------------------------------------------------

// The buffers of one run of the core, for passes of R residues (pass
// layout: see residues_per_pass).  S is the signal sample, T the sample of
// the time-domain columns: complex for the full scheme, double for the half
// scheme (d/2 + 1 frequencies per residue).  The short transforms run out of
// place, which FFTW does without buffering.  Full scheme: forward from work
// into spectrum (cfac, which is free then), backward from cfac into work.
// Half scheme: the real lanes in pairs (see pass_pairs), forward and
// backward from work, as complex pair lanes, into spectrum.
template <class S, class T>
struct Walnut {
    Lattice lat;
    int W;
    int residues;          // R
    const S *f;            // W signals of L samples
    const complex *gfac;   // window factorization (full, or half for T real)
    T *cols;               // M*N*W time-domain column values
    T *work;               // R lanes of d samples (half: pair lanes)
    complex *spectrum;     // R lanes of d frequencies (half: pair lanes)
    complex *ffac;         // p*q slots of signal factors, then p*q of window factors
    complex *cfac;         // R lanes of products of one (row, column) pair
    fftw_plan fwd;         // work -> spectrum
    fftw_plan bwd;         // cfac -> work (half: work -> spectrum)
};

// The scratch of a core: R lanes of d samples (work), R lanes of
// frequencies (spectrum, cfac), and the p*q slots of signal factors followed
// by the p*q slots of window factors of a pass (ffac).  The half scheme
// keeps d/2 + 1 frequencies per lane, and work and spectrum hold its pair
// lanes of d complex values (work counted in doubles).  work, spectrum and
// cfac hold whole batches of the backward transforms (see pass_batch).
struct PassSizes : tesmal::PassLayout {
    int batch_lanes;  // real or complex lanes of one backward batch
    i64 work, spectrum, ffac, cfac;
    PassSizes(const Lattice &lat, int R, bool half)
        : PassLayout(lat.d, half ? lat.d / 2 + 1 : lat.d, R),
          batch_lanes(half ? 2 * tesmal::pass_batch : tesmal::pass_batch),
          work(half ? 2 * static_cast<i64>(time_dist) * tesmal::round_up_to_batch(tesmal::pass_pairs(R))
                    : static_cast<i64>(time_dist) * tesmal::round_up_to_batch(R)),
          spectrum(half ? static_cast<i64>(time_dist) * tesmal::round_up_to_batch(tesmal::pass_pairs(R))
                        : static_cast<i64>(freq_dist) * tesmal::round_up_to_batch(R)),
          ffac(2 * static_cast<i64>(lat.p) * lat.q * slot),
          cfac(half ? 2 * static_cast<i64>(freq_dist) * tesmal::round_up_to_batch(tesmal::pass_pairs(R))
                    : static_cast<i64>(freq_dist) * tesmal::round_up_to_batch(R)) {}
};

// Stage 2 for one pass, signal column u and window column j, lanes first
// ... first + count - 1: in each lane and for each s, the conjugate of
// column j of the window block times column u of the signal block, the sum
// running over k in ascending order.  Written on the real and imaginary
// parts, so that the compiler vectorises along s.
void products(const Lattice &lat, const tesmal::PassLayout &sizes, int first, int count,
              int blocks, int u, int j, const complex *ffac, const complex *gslots,
              complex *out) {
    const int p = lat.p;
    const complex *F = ffac + static_cast<i64>(p) * u * sizes.slot;
    const complex *G = gslots + static_cast<i64>(p) * j * sizes.slot;
    for (int i = first; i < first + count; ++i) {
        const i64 lane = static_cast<i64>(i) * sizes.freq_dist;
        double *__restrict C = reinterpret_cast<double *>(out + lane);
        if (p == 1) {
            // Rows of one value: each entry is a single product.
            const double *__restrict g = reinterpret_cast<const double *>(G + lane);
            const double *__restrict f = reinterpret_cast<const double *>(F + lane);
            for (int s = 0; s < blocks; ++s) {
                const double gr = g[2 * s], gi = g[2 * s + 1];
                const double fr = f[2 * s], fi = f[2 * s + 1];
                C[2 * s] = gr * fr + gi * fi;
                C[2 * s + 1] = gr * fi - gi * fr;
            }
            continue;
        }
        for (int s = 0; s < 2 * blocks; ++s) C[s] = 0.0;
        for (int k = 0; k < p; ++k) {
            const double *__restrict g = reinterpret_cast<const double *>(G + k * sizes.slot + lane);
            const double *__restrict f = reinterpret_cast<const double *>(F + k * sizes.slot + lane);
            for (int s = 0; s < blocks; ++s) {
                const double gr = g[2 * s], gi = g[2 * s + 1];
                const double fr = f[2 * s], fi = f[2 * s + 1];
                C[2 * s] += gr * fr + gi * fi;
                C[2 * s + 1] += gr * fi - gi * fr;
            }
        }
    }
}

// Stages 1 to 3 for every r; writes every element of job.cols once.
template <class S, class T>
void walnut(const Walnut<S, T> &job) {
    constexpr bool half = std::is_same_v<T, double>;
    static_assert(!half || std::is_same_v<S, double>);
    const Lattice &lat = job.lat;
    const int L = lat.L, M = lat.M, a = lat.a, c = lat.c, p = lat.p,
              q = lat.q, N = lat.N, d = lat.d, b = lat.bezout_a, W = job.W;
    const int R = job.residues;
    const int blocks = half ? d / 2 + 1 : d;
    const int pairs = tesmal::pass_pairs(R);
    const PassSizes sizes(lat, R, half);
    complex *const pair_lanes = reinterpret_cast<complex *>(job.work);
    // Cancels the sqrt(M) of the window factorization and the factor d of
    // the unnormalized forward and backward short DFTs.
    const double scale = 1.0 / (static_cast<double>(d) * std::sqrt(static_cast<double>(M)));
    const int step = p * M;  // <= L
    const i64 channel = static_cast<i64>(M) * N;
    complex *const gslots = job.ffac + static_cast<i64>(p) * q * sizes.slot;

    for (int r0 = 0; r0 < c; r0 += R) {
        const int lanes = std::min(R, c - r0);
        if (!half && lanes < tesmal::round_up_to_batch(R)) {
            // The unused lanes stay zero through every transform of the pass.
            std::fill_n(job.work, sizes.work, T(0));
            std::fill_n(job.cfac, sizes.cfac, complex(0.0));
        }
        tesmal::window_slots(lat, sizes, r0, lanes, job.gfac, gslots);
        for (int w = 0; w < W; ++w) {
            // Stage 1: factors of residues r0 ... r0 + lanes - 1 of signal w.
            // Gathered indices are multiples of c below L: + r0 + i stays
            // inside.
            const S *fw = job.f + static_cast<i64>(w) * L + r0;
            for (int l = 0; l < q; ++l)
                for (int k = 0; k < p; ++k) {
                    // With p = 1, a divides M and -bezout_a * a = a, or q = 1.
                    const i64 start = p == 1 ? static_cast<i64>(l) * a
                                             : static_cast<i64>(k) * M -
                                                   static_cast<i64>(l) * b * a;
                    const tesmal::PassWalk<const S> walk{fw, 1, wide_positiverem(start, L), step, L};
                    complex *out = job.ffac + (k + static_cast<i64>(p) * l) * sizes.slot;
                    if constexpr (half) {
                        tesmal::pass_gather_pairs(walk, d, lanes, pairs, pair_lanes,
                                                  sizes.time_dist);
                        fftw_execute(job.fwd);
                        tesmal::unpack_pairs(job.spectrum, sizes.time_dist, d, blocks, lanes,
                                             scale, out, sizes.freq_dist);
                    } else {
                        tesmal::pass_gather(walk, d, lanes, job.work, sizes.time_dist);
                        fftw_execute(job.fwd);
                        for (int i = 0; i < lanes; ++i) {
                            const i64 lane = static_cast<i64>(i) * sizes.freq_dist;
                            for (int s = 0; s < blocks; ++s)
                                out[lane + s] = scale * job.spectrum[lane + s];
                        }
                    }
                }

            // Stages 2 and 3: for each signal column u and window column j,
            // the products, back along s, scattered to rows r0 + i + u c of
            // the columns (j - u bezout_a + s q) mod N.
            T *cw = job.cols + w * channel + r0;
            for (int u = 0; u < q; ++u)
                for (int j = 0; j < q; ++j) {
                    for (int i0 = 0; i0 < lanes; i0 += sizes.batch_lanes) {
                        const int count = std::min(sizes.batch_lanes, lanes - i0);
                        products(lat, sizes, i0, count, blocks, u, j, job.ffac, gslots, job.cfac);
                        complex *products_of_batch = job.cfac + static_cast<i64>(i0) * sizes.freq_dist;
                        if constexpr (half) {
                            complex *batch = pair_lanes + static_cast<i64>(i0 / 2) * sizes.time_dist;
                            tesmal::pack_pairs(products_of_batch, sizes.freq_dist, d, blocks, count,
                                               tesmal::pass_batch, batch, sizes.time_dist);
                            fftw_execute_dft(job.bwd, as_fftw(batch),
                                             as_fftw(job.spectrum + static_cast<i64>(i0 / 2) *
                                                                        sizes.time_dist));
                        } else {
                            fftw_execute_dft(job.bwd, as_fftw(products_of_batch),
                                             as_fftw(job.work + static_cast<i64>(i0) * sizes.time_dist));
                        }
                    }
                    const tesmal::PassWalk<T> walk{cw + static_cast<i64>(u) * c, M,
                                                   wide_positiverem(j - static_cast<i64>(u) * b, N),
                                                   q, N};
                    if constexpr (half)
                        tesmal::pass_scatter_pairs(job.spectrum, sizes.time_dist, d, lanes, walk);
                    else
                        tesmal::pass_scatter(job.work, sizes.time_dist, d, lanes, walk);
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Complex signals: the plan family
// ---------------------------------------------------------------------------

dgt_long_plan_d long_init(const complex *f, const complex *g, int L, int W,
                          int a, int M, complex *cout, const dgt_phasetype &pt,
                          unsigned flags, int R) {
    dgt_long_plan_d plan{};
    plan.a = a;
    plan.M = M;
    plan.L = L;
    plan.W = W;
    plan.pt = pt;
    plan.f = f;
    plan.cout = cout;
    const Lattice lat = Lattice::of(L, a, M);
    plan.c = lat.c;
    plan.bezout_a = lat.bezout_a;
    // Invalid sizes, and W = 0, leave a plan that owns nothing.
    if (!lat.valid || W < 1 || !lat.columns_fit(W)) return plan;
    const int d = lat.d;
    const PassSizes sizes(lat, R, false);

    Block<complex> work(sizes.work);
    Block<complex> gfac(L);
    Block<complex> ffac(sizes.ffac);
    Block<complex> cfac(sizes.cfac);
    wfac_cd(g, L, 1, a, M, gfac.get());

    // Planned on buffers that hold nothing yet, so any flags are safe.
    const int n = M;
    Plan cols(fftw_plan_many_dft(1, &n, lat.N * W, as_fftw(cout), nullptr, 1,
                                 M, as_fftw(cout), nullptr, 1, M, FFTW_FORWARD,
                                 flags));
    Plan fwd(tesmal::plan_pass_dft(d, R, work.get(), cfac.get(), FFTW_FORWARD, flags));
    Plan bwd(tesmal::plan_pass_dft(d, tesmal::pass_batch, cfac.get(), work.get(), FFTW_BACKWARD,
                                   flags));
    if (!cols || !fwd || !bwd) return plan;

    plan.fft_fwd = fwd.release();
    plan.fft_bwd = bwd.release();
    plan.fft_cols = cols.release();
    plan.work = work.release();
    plan.gfac = gfac.release();
    plan.ffac = ffac.release();
    plan.cfac = cfac.release();
    return plan;
}

void walnut_plan(const dgt_long_plan_d &plan, int R) {
    if (plan.fft_fwd == nullptr) {
        zero_output(plan.cout, plan.M, plan.L, plan.a, plan.W);
        return;
    }
    walnut(Walnut<complex, complex>{Lattice::of(plan.L, plan.a, plan.M),
                                    plan.W, R, plan.f, plan.gfac, plan.cout,
                                    plan.work, plan.cfac, plan.ffac, plan.cfac,
                                    plan.fft_fwd, plan.fft_bwd});
}

// Residues per pass of the complex-sample and real-sample cores.
int full_pass(int c) { return tesmal::residues_per_pass(c, sizeof(complex)); }
int half_pass(int c) { return tesmal::residues_per_pass(c, sizeof(double)); }

void long_execute(const dgt_long_plan_d &plan, int R) {
    if (plan.fft_cols == nullptr) {
        zero_output(plan.cout, plan.M, plan.L, plan.a, plan.W);
        return;
    }
    walnut_plan(plan, R);
    if (time_invariant(plan.pt))
        dgtphaselockhelper_cd(plan.cout, plan.L, plan.W, plan.a, plan.M,
                              plan.cout);
    fftw_execute(plan.fft_cols);
}

void long_done(const dgt_long_plan_d &plan) {
    tesmal::destroy_plan(plan.fft_cols);
    tesmal::destroy_plan(plan.fft_fwd);
    tesmal::destroy_plan(plan.fft_bwd);
    tesmal_safefree(plan.work);
    tesmal_safefree(plan.gfac);
    tesmal_safefree(plan.ffac);
    tesmal_safefree(plan.cfac);
}

void long_complex(const complex *f, const complex *g, int L, int W, int a, int M,
                  dgt_phasetype pt, complex *cout, int R) {
    const dgt_long_plan_d plan = long_init(f, g, L, W, a, M, cout, pt, FFTW_ESTIMATE, R);
    long_execute(plan, R);
    long_done(plan);
}

// ---------------------------------------------------------------------------
// Real signals, all M rows, from a full window factorization
// ---------------------------------------------------------------------------

void walnut_real(const double *f, const complex *gfac, int L, int W, int a,
                 int M, complex *cout, int R) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 0) {
        zero_output(cout, M, L, a, W);
        return;
    }
    if (W == 0) return;
    const int d = lat.d;
    const PassSizes sizes(lat, R, false);

    // Declared so that the plans are destroyed first (forward, backward),
    // then work, ffac and cfac are released, while the buffers are
    // allocated ffac, cfac, work.
    Block<complex> cfac;
    Block<complex> ffac(sizes.ffac);
    cfac = Block<complex>(sizes.cfac);
    Block<complex> work(sizes.work);
    Plan bwd;
    Plan fwd(tesmal::plan_pass_dft(d, R, work.get(), cfac.get(), FFTW_FORWARD, FFTW_ESTIMATE));
    bwd.reset(tesmal::plan_pass_dft(d, tesmal::pass_batch, cfac.get(), work.get(), FFTW_BACKWARD,
                                    FFTW_ESTIMATE));
    if (!fwd || !bwd) {
        zero_output(cout, M, L, a, W);
        return;
    }
    walnut(Walnut<double, complex>{lat, W, R, f, gfac, cout, work.get(),
                                   cfac.get(), ffac.get(), cfac.get(),
                                   fwd.get(), bwd.get()});
}

void fac_real(const double *f, const complex *gfac, int L, int W, int a,
              int M, bool timeinv, complex *cout, int R) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 0 || !lat.columns_fit(W)) {
        zero_output(cout, M, L, a, W);
        return;
    }
    if (W == 0) return;
    // The column plan comes first, before anything is written to cout.
    const int n = M;
    Plan cols(fftw_plan_many_dft(1, &n, lat.N * W, as_fftw(cout), nullptr, 1,
                                 M, as_fftw(cout), nullptr, 1, M, FFTW_FORWARD,
                                 FFTW_ESTIMATE));
    if (!cols) {
        zero_output(cout, M, L, a, W);
        return;
    }
    walnut_real(f, gfac, L, W, a, M, cout, R);
    if (timeinv) dgtphaselockhelper_cd(cout, L, W, a, M, cout);
    fftw_execute(cols.get());
}

void long_real(const double *f, const double *g, int L, int W, int a, int M,
               bool timeinv, complex *cout, int R) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 0) {
        zero_output(cout, M, L, a, W);
        return;
    }
    if (W == 0) return;
    Block<complex> gfac(L);
    wfac_d(g, L, 1, a, M, gfac.get());
    fac_real(f, gfac.get(), L, W, a, M, timeinv, cout, R);
}

// ---------------------------------------------------------------------------
// Real signals, M/2 + 1 rows: the plan family
// ---------------------------------------------------------------------------

dgtreal_long_plan_d real_init(const double *f, const double *g, int L, int W,
                              int a, int M, complex *cout, const dgt_phasetype &pt,
                              unsigned flags, int R) {
    dgtreal_long_plan_d plan{};
    plan.a = a;
    plan.M = M;
    plan.L = L;
    plan.W = W;
    plan.pt = pt;
    plan.f = f;
    plan.cout = cout;
    const Lattice lat = Lattice::of(L, a, M);
    plan.c = lat.c;
    plan.bezout_a = lat.bezout_a;
    // Invalid sizes, and W = 0, leave a plan that owns nothing.
    if (!lat.valid || W < 1 || !lat.columns_fit(W)) return plan;
    const int d = lat.d;
    const int M2 = M / 2 + 1;
    const PassSizes sizes(lat, R, true);

    Block<double> work(sizes.work);
    Block<complex> work_half(sizes.spectrum);
    Block<complex> ffac(sizes.ffac);
    Block<complex> cfac(sizes.cfac);
    Block<complex> gfac(wfacreal_size(L, a, M));
    Block<double> cols(static_cast<i64>(M) * lat.N * W);
    wfacreal_d(g, L, 1, a, M, gfac.get());

    // Planned on buffers that hold nothing yet, so any flags are safe.
    const int n = M;
    Plan cols_plan(fftw_plan_many_dft_r2c(1, &n, lat.N * W, cols.get(), nullptr,
                                          1, M, as_fftw(cout), nullptr, 1, M2,
                                          flags));
    // The real lanes run in pairs, as complex transforms from work into
    // work_half (see pass_pairs).
    const int pairs = tesmal::pass_pairs(R);
    complex *pair_lanes = reinterpret_cast<complex *>(work.get());
    Plan fwd(tesmal::plan_pass_dft(d, pairs, pair_lanes, work_half.get(), FFTW_FORWARD, flags));
    Plan bwd(tesmal::plan_pass_dft(d, tesmal::pass_batch, pair_lanes, work_half.get(),
                                   FFTW_BACKWARD, flags));
    if (!cols_plan || !fwd || !bwd) return plan;

    plan.fft_fwd = fwd.release();
    plan.fft_bwd = bwd.release();
    plan.fft_cols = cols_plan.release();
    plan.work = work.release();
    plan.work_half = work_half.release();
    plan.gfac = gfac.release();
    plan.cols = cols.release();
    plan.ffac = ffac.release();
    plan.cfac = cfac.release();
    return plan;
}

void real_walnut_plan(const dgtreal_long_plan_d &plan, int R) {
    // A plan that owns nothing has no columns to fill.
    if (plan.fft_fwd == nullptr) return;
    walnut(Walnut<double, double>{Lattice::of(plan.L, plan.a, plan.M), plan.W, R,
                                  plan.f, plan.gfac, plan.cols, plan.work,
                                  plan.work_half, plan.ffac, plan.cfac,
                                  plan.fft_fwd, plan.fft_bwd});
}

void real_execute(const dgtreal_long_plan_d &plan, int R) {
    if (plan.fft_cols == nullptr) {
        zero_output(plan.cout, half_rows(plan.M), plan.L, plan.a, plan.W);
        return;
    }
    real_walnut_plan(plan, R);
    if (time_invariant(plan.pt))
        dgtphaselockhelper_d(plan.cols, plan.L, plan.W, plan.a, plan.M,
                             plan.cols);
    fftw_execute(plan.fft_cols);
}

void real_done(const dgtreal_long_plan_d &plan) {
    tesmal::destroy_plan(plan.fft_cols);
    tesmal::destroy_plan(plan.fft_fwd);
    tesmal::destroy_plan(plan.fft_bwd);
    tesmal_safefree(plan.work);
    tesmal_safefree(plan.work_half);
    tesmal_safefree(plan.cols);
    tesmal_safefree(plan.gfac);
    tesmal_safefree(plan.ffac);
    tesmal_safefree(plan.cfac);
}

void long_half(const double *f, const double *g, int L, int W, int a, int M,
               dgt_phasetype pt, complex *cout, int R) {
    const dgtreal_long_plan_d plan = real_init(f, g, L, W, a, M, cout, pt, FFTW_ESTIMATE, R);
    real_execute(plan, R);
    real_done(plan);
}

}  // namespace

// The one-shot engines with a given number of residues per pass, for the
// tests that check that the result does not depend on it.
namespace tesmal {

void dgt_long_passes(const complex *f, const complex *g, int L, int W, int a, int M,
                     dgt_phasetype pt, complex *cout, int residues) {
    long_complex(f, g, L, W, a, M, pt, cout, residues);
}

void dgt_long_real_passes(const double *f, const double *g, int L, int W, int a, int M,
                          dgt_phasetype pt, complex *cout, int residues) {
    long_real(f, g, L, W, a, M, time_invariant(pt), cout, residues);
}

void dgtreal_long_passes(const double *f, const double *g, int L, int W, int a, int M,
                         dgt_phasetype pt, complex *cout, int residues) {
    long_half(f, g, L, W, a, M, pt, cout, residues);
}

}  // namespace tesmal

extern "C" {

dgt_long_plan_d dgt_long_init_d(const complex *f, const complex *g, int L,
                                int W, int a, int M, complex *cout,
                                dgt_phasetype pt, unsigned flags) {
    return long_init(f, g, L, W, a, M, cout, pt, flags, full_pass(Lattice::of(L, a, M).c));
}

void dgt_long_execute_d(dgt_long_plan_d plan) { long_execute(plan, full_pass(plan.c)); }

void dgt_long_done_d(dgt_long_plan_d plan) { long_done(plan); }

void dgt_walnut_plan_d(dgt_long_plan_d plan) { walnut_plan(plan, full_pass(plan.c)); }

void dgt_long_cd(const complex *f, const complex *g, int L, int W, int a,
                 int M, dgt_phasetype pt, complex *cout) {
    long_complex(f, g, L, W, a, M, pt, cout, full_pass(Lattice::of(L, a, M).c));
}

void dgt_long_d(const double *f, const double *g, int L, int W, int a, int M,
                dgt_phasetype pt, complex *cout) {
    long_real(f, g, L, W, a, M, time_invariant(pt), cout, full_pass(Lattice::of(L, a, M).c));
}

void dgt_fac_r_d(const double *f, const complex *gfac, int L, int W, int a,
                 int M, dgt_phasetype pt, complex *cout) {
    fac_real(f, gfac, L, W, a, M, time_invariant(pt), cout,
             full_pass(Lattice::of(L, a, M).c));
}

void dgt_walnut_r_d(const double *f, const complex *gfac, int L, int W, int a,
                    int M, complex *cout) {
    walnut_real(f, gfac, L, W, a, M, cout, full_pass(Lattice::of(L, a, M).c));
}

dgtreal_long_plan_d dgtreal_long_init_d(const double *f, const double *g,
                                        int L, int W, int a, int M,
                                        complex *cout, dgt_phasetype pt,
                                        unsigned flags) {
    return real_init(f, g, L, W, a, M, cout, pt, flags, half_pass(Lattice::of(L, a, M).c));
}

void dgtreal_long_execute_d(dgtreal_long_plan_d plan) { real_execute(plan, half_pass(plan.c)); }

void dgtreal_long_done_d(dgtreal_long_plan_d plan) { real_done(plan); }

void dgtreal_walnut_plan_d(dgtreal_long_plan_d plan) {
    real_walnut_plan(plan, half_pass(plan.c));
}

void dgtreal_long_d(const double *f, const double *g, int L, int W, int a,
                    int M, dgt_phasetype pt, complex *cout) {
    long_half(f, g, L, W, a, M, pt, cout, half_pass(Lattice::of(L, a, M).c));
}

}  // extern "C"
