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
// column DFTs.
#include "internal.hpp"

#include <climits>
#include <type_traits>

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::cyclic_next;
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

// The buffers of one run of the core.  S is the signal sample, T the sample
// of the time-domain columns and of the short-transform input: complex for
// the full scheme (the short DFTs run in place, spectrum == work), double
// for the half scheme (real-to-complex from work into spectrum, which holds
// d/2 + 1 values, and complex-to-real back).
template <class S, class T>
struct Walnut {
    Lattice lat;
    int W;
    const S *f;            // W signals of L samples
    const complex *gfac;   // window factorization (full, or half for T real)
    T *cols;               // M*N*W time-domain column values
    T *work;               // d samples
    complex *spectrum;     // d (or d/2 + 1) frequencies of work
    complex *ffac;         // signal factorization of one r
    complex *cfac;         // products of one r
    fftw_plan fwd;         // work -> spectrum
    fftw_plan bwd;         // spectrum -> work
};

// Stage 2 for residue r: block s of cfac (q x qW) is the conjugate transpose
// of window block (r, s) (p x q) times signal block s (p x qW), for the
// first `blocks` values of s.  The sums run over k in ascending order.
void products(const Lattice &lat, int W, int r, int blocks,
              const complex *gfac, const complex *ffac, complex *cfac) {
    const int p = lat.p, q = lat.q;
    const i64 columns = static_cast<i64>(q) * W;
    for (int s = 0; s < blocks; ++s) {
        const complex *G = lat.window_block(gfac, r, s);
        const complex *F = ffac + s * lat.signal_block_size(W);
        complex *C = cfac + s * lat.coefficient_block_size(W);
        if (p == 1) {
            // Rows of one value: each entry is a single product.
            for (i64 t = 0; t < columns; ++t) {
                const double fr = F[t].real(), fi = F[t].imag();
                complex *Ct = C + q * t;
                for (int m = 0; m < q; ++m) {
                    const double gr = G[m].real(), gi = G[m].imag();
                    Ct[m] = complex(gr * fr + gi * fi, gr * fi - gi * fr);
                }
            }
            continue;
        }
        for (i64 t = 0; t < columns; ++t) {
            const complex *Ft = F + p * t;
            complex *Ct = C + q * t;
            for (int m = 0; m < q; ++m) {
                const complex *Gm = G + static_cast<i64>(p) * m;
                double re = 0.0, im = 0.0;
                for (int k = 0; k < p; ++k) {
                    const double gr = Gm[k].real(), gi = Gm[k].imag();
                    const double fr = Ft[k].real(), fi = Ft[k].imag();
                    re += gr * fr + gi * fi;
                    im += gr * fi - gi * fr;
                }
                Ct[m] = complex(re, im);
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
    const int blocks = half ? d / 2 + 1 : d;
    // Cancels the sqrt(M) of the window factorization and the factor d of
    // the unnormalized forward and backward short DFTs.
    const double scale = 1.0 / (static_cast<double>(d) * std::sqrt(static_cast<double>(M)));
    const int step = p * M;  // <= L
    const i64 f_stride = lat.signal_block_size(W);
    const i64 c_stride = lat.coefficient_block_size(W);
    const i64 channel = static_cast<i64>(M) * N;
    T *const work = job.work;
    complex *const spectrum = job.spectrum;

    for (int r = 0; r < c; ++r) {
        // Stage 1: signal factorization of residue r.
        for (int w = 0; w < W; ++w) {
            // Gathered indices are multiples of c below L: + r stays inside.
            const S *fw = job.f + static_cast<i64>(w) * L + r;
            for (int l = 0; l < q; ++l)
                for (int k = 0; k < p; ++k) {
                    // With p = 1, a divides M and -bezout_a * a = a, or q = 1.
                    const i64 start = p == 1 ? static_cast<i64>(l) * a
                                             : static_cast<i64>(k) * M -
                                                   static_cast<i64>(l) * b * a;
                    int index = wide_positiverem(start, L);
                    for (int t = 0; t < d; ++t) {
                        work[t] = T(fw[index]);
                        index = cyclic_next(index, step, L);
                    }
                    fftw_execute(job.fwd);
                    complex *out = job.ffac + k + static_cast<i64>(p) * l +
                                   static_cast<i64>(p) * q * w;
                    for (int s = 0; s < blocks; ++s)
                        out[s * f_stride] = scale * spectrum[s];
                }
        }

        // Stage 2.
        products(lat, W, r, blocks, job.gfac, job.ffac, job.cfac);

        // Stage 3: back along s, scattered to rows r + u c of the columns
        // (j - u bezout_a + s q) mod N.
        for (int w = 0; w < W; ++w) {
            T *cw = job.cols + w * channel + r;
            for (int u = 0; u < q; ++u) {
                T *row = cw + static_cast<i64>(u) * c;
                for (int j = 0; j < q; ++j) {
                    const complex *in = job.cfac + j + static_cast<i64>(q) * u +
                                        static_cast<i64>(q) * q * w;
                    for (int s = 0; s < blocks; ++s)
                        spectrum[s] = in[s * c_stride];
                    fftw_execute(job.bwd);
                    int n = wide_positiverem(j - static_cast<i64>(u) * b, N);
                    for (int s = 0; s < d; ++s) {
                        row[static_cast<i64>(M) * n] = work[s];
                        n = cyclic_next(n, q, N);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Complex signals: the plan family
// ---------------------------------------------------------------------------

dgt_long_plan_d long_init(const complex *f, const complex *g, int L, int W,
                          int a, int M, complex *cout, const dgt_phasetype &pt,
                          unsigned flags) {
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
    const int p = lat.p, q = lat.q, d = lat.d;

    Block<complex> work(d);
    Block<complex> gfac(L);
    Block<complex> ffac(static_cast<i64>(p) * d * q * W);
    Block<complex> cfac(static_cast<i64>(q) * d * q * W);
    wfac_cd(g, L, 1, a, M, gfac.get());

    // Planned on buffers that hold nothing yet, so any flags are safe.
    const int n = M;
    Plan cols(fftw_plan_many_dft(1, &n, lat.N * W, as_fftw(cout), nullptr, 1,
                                 M, as_fftw(cout), nullptr, 1, M, FFTW_FORWARD,
                                 flags));
    Plan fwd(fftw_plan_dft_1d(d, as_fftw(work.get()), as_fftw(work.get()),
                              FFTW_FORWARD, flags));
    Plan bwd(fftw_plan_dft_1d(d, as_fftw(work.get()), as_fftw(work.get()),
                              FFTW_BACKWARD, flags));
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

void walnut_plan(const dgt_long_plan_d &plan) {
    if (plan.fft_fwd == nullptr) {
        zero_output(plan.cout, plan.M, plan.L, plan.a, plan.W);
        return;
    }
    walnut(Walnut<complex, complex>{Lattice::of(plan.L, plan.a, plan.M),
                                    plan.W, plan.f, plan.gfac, plan.cout,
                                    plan.work, plan.work, plan.ffac, plan.cfac,
                                    plan.fft_fwd, plan.fft_bwd});
}

void long_execute(const dgt_long_plan_d &plan) {
    if (plan.fft_cols == nullptr) {
        zero_output(plan.cout, plan.M, plan.L, plan.a, plan.W);
        return;
    }
    walnut_plan(plan);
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

// ---------------------------------------------------------------------------
// Real signals, all M rows, from a full window factorization
// ---------------------------------------------------------------------------

void walnut_real(const double *f, const complex *gfac, int L, int W, int a,
                 int M, complex *cout) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 0) {
        zero_output(cout, M, L, a, W);
        return;
    }
    if (W == 0) return;
    const int p = lat.p, q = lat.q, d = lat.d;

    // Declared so that the plans are destroyed first (forward, backward),
    // then work, ffac and cfac are released, while the buffers are
    // allocated ffac, cfac, work.
    Block<complex> cfac;
    Block<complex> ffac(static_cast<i64>(p) * d * q * W);
    cfac = Block<complex>(static_cast<i64>(q) * d * q * W);
    Block<complex> work(d);
    Plan bwd;
    Plan fwd(fftw_plan_dft_1d(d, as_fftw(work.get()), as_fftw(work.get()),
                              FFTW_FORWARD, FFTW_ESTIMATE));
    bwd.reset(fftw_plan_dft_1d(d, as_fftw(work.get()), as_fftw(work.get()),
                               FFTW_BACKWARD, FFTW_ESTIMATE));
    if (!fwd || !bwd) {
        zero_output(cout, M, L, a, W);
        return;
    }
    walnut(Walnut<double, complex>{lat, W, f, gfac, cout, work.get(),
                                   work.get(), ffac.get(), cfac.get(),
                                   fwd.get(), bwd.get()});
}

void fac_real(const double *f, const complex *gfac, int L, int W, int a,
              int M, bool timeinv, complex *cout) {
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
    walnut_real(f, gfac, L, W, a, M, cout);
    if (timeinv) dgtphaselockhelper_cd(cout, L, W, a, M, cout);
    fftw_execute(cols.get());
}

void long_real(const double *f, const double *g, int L, int W, int a, int M,
               bool timeinv, complex *cout) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || W < 0) {
        zero_output(cout, M, L, a, W);
        return;
    }
    if (W == 0) return;
    Block<complex> gfac(L);
    wfac_d(g, L, 1, a, M, gfac.get());
    fac_real(f, gfac.get(), L, W, a, M, timeinv, cout);
}

// ---------------------------------------------------------------------------
// Real signals, M/2 + 1 rows: the plan family
// ---------------------------------------------------------------------------

dgtreal_long_plan_d real_init(const double *f, const double *g, int L, int W,
                              int a, int M, complex *cout, const dgt_phasetype &pt,
                              unsigned flags) {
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
    const int p = lat.p, q = lat.q, d = lat.d, d2 = d / 2 + 1;
    const int M2 = M / 2 + 1;

    Block<double> work(d);
    Block<complex> work_half(d2);
    Block<complex> ffac(static_cast<i64>(p) * d2 * q * W);
    Block<complex> cfac(static_cast<i64>(q) * d2 * q * W);
    Block<complex> gfac(wfacreal_size(L, a, M));
    Block<double> cols(static_cast<i64>(M) * lat.N * W);
    wfacreal_d(g, L, 1, a, M, gfac.get());

    // Planned on buffers that hold nothing yet, so any flags are safe.
    const int n = M;
    Plan cols_plan(fftw_plan_many_dft_r2c(1, &n, lat.N * W, cols.get(), nullptr,
                                          1, M, as_fftw(cout), nullptr, 1, M2,
                                          flags));
    Plan fwd(fftw_plan_dft_r2c_1d(d, work.get(), as_fftw(work_half.get()), flags));
    Plan bwd(fftw_plan_dft_c2r_1d(d, as_fftw(work_half.get()), work.get(), flags));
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

void real_walnut_plan(const dgtreal_long_plan_d &plan) {
    // A plan that owns nothing has no columns to fill.
    if (plan.fft_fwd == nullptr) return;
    walnut(Walnut<double, double>{Lattice::of(plan.L, plan.a, plan.M), plan.W,
                                  plan.f, plan.gfac, plan.cols, plan.work,
                                  plan.work_half, plan.ffac, plan.cfac,
                                  plan.fft_fwd, plan.fft_bwd});
}

void real_execute(const dgtreal_long_plan_d &plan) {
    if (plan.fft_cols == nullptr) {
        zero_output(plan.cout, half_rows(plan.M), plan.L, plan.a, plan.W);
        return;
    }
    real_walnut_plan(plan);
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

}  // namespace

extern "C" {

dgt_long_plan_d dgt_long_init_d(const complex *f, const complex *g, int L,
                                int W, int a, int M, complex *cout,
                                dgt_phasetype pt, unsigned flags) {
    return long_init(f, g, L, W, a, M, cout, pt, flags);
}

void dgt_long_execute_d(dgt_long_plan_d plan) { long_execute(plan); }

void dgt_long_done_d(dgt_long_plan_d plan) { long_done(plan); }

void dgt_walnut_plan_d(dgt_long_plan_d plan) { walnut_plan(plan); }

void dgt_long_cd(const complex *f, const complex *g, int L, int W, int a,
                 int M, dgt_phasetype pt, complex *cout) {
    const dgt_long_plan_d plan = long_init(f, g, L, W, a, M, cout, pt, FFTW_ESTIMATE);
    long_execute(plan);
    long_done(plan);
}

void dgt_long_d(const double *f, const double *g, int L, int W, int a, int M,
                dgt_phasetype pt, complex *cout) {
    long_real(f, g, L, W, a, M, time_invariant(pt), cout);
}

void dgt_fac_r_d(const double *f, const complex *gfac, int L, int W, int a,
                 int M, dgt_phasetype pt, complex *cout) {
    fac_real(f, gfac, L, W, a, M, time_invariant(pt), cout);
}

void dgt_walnut_r_d(const double *f, const complex *gfac, int L, int W, int a,
                    int M, complex *cout) {
    walnut_real(f, gfac, L, W, a, M, cout);
}

dgtreal_long_plan_d dgtreal_long_init_d(const double *f, const double *g,
                                        int L, int W, int a, int M,
                                        complex *cout, dgt_phasetype pt,
                                        unsigned flags) {
    return real_init(f, g, L, W, a, M, cout, pt, flags);
}

void dgtreal_long_execute_d(dgtreal_long_plan_d plan) { real_execute(plan); }

void dgtreal_long_done_d(dgtreal_long_plan_d plan) { real_done(plan); }

void dgtreal_walnut_plan_d(dgtreal_long_plan_d plan) { real_walnut_plan(plan); }

void dgtreal_long_d(const double *f, const double *g, int L, int W, int a,
                    int M, dgt_phasetype pt, complex *cout) {
    const dgtreal_long_plan_d plan =
        real_init(f, g, L, W, a, M, cout, pt, FFTW_ESTIMATE);
    real_execute(plan);
    real_done(plan);
}

}  // extern "C"
