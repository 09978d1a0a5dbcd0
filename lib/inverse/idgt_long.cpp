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
#include "internal.hpp"

#include <type_traits>

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::cyclic_next;
using tesmal::i64;
using tesmal::Lattice;
using tesmal::Plan;
using tesmal::time_invariant;
using tesmal::wide_positiverem;
using tesmal::zero_signals;

// Stage 2 for residue r: block s of ffac (p x qW) is scale times window
// block (r, s) (p x q) times coefficient block s of cfac (q x qW), for the
// first `blocks` values of s.  Every sum starts from zero and adds the
// products in ascending m before it is scaled.
void products(const Lattice &lat, int W, int r, int blocks, double scale,
              const complex *gfac, const complex *cfac, complex *ffac) {
    const int p = lat.p, q = lat.q;
    const i64 columns = static_cast<i64>(q) * W;
    for (int s = 0; s < blocks; ++s) {
        const complex *G = lat.window_block(gfac, r, s);
        const complex *H = cfac + s * lat.coefficient_block_size(W);
        complex *F = ffac + s * lat.signal_block_size(W);
        // The sum for each (k, t) runs over m in ascending order whichever
        // loop is outermost; with m outside k the inner loop is contiguous.
        const auto block = [&](auto &&product) {
            for (i64 t = 0; t < columns; ++t) {
                complex *Ft = F + p * t;
                const complex *Ht = H + q * t;
                for (int k = 0; k < p; ++k) Ft[k] = 0.0;
                for (int m = 0; m < q; ++m) {
                    const complex h = Ht[m];
                    const complex *Gm = G + static_cast<i64>(p) * m;
                    for (int k = 0; k < p; ++k) Ft[k] += product(Gm[k], h);
                }
                for (int k = 0; k < p; ++k) Ft[k] = scale * Ft[k];
            }
        };
        bool unusual = false;
        block([&](complex x, complex y) { return tesmal::mul_plain(x, y, unusual); });
        if (unusual) block(tesmal::mul_recover);
    }
}

// The worker of both schemes.  T is the sample of the signals, of the
// columns after the inverse column DFTs and of the short-transform input:
// complex for the full scheme (the short DFTs run in place on `work`),
// double for the half scheme (real-to-complex from `work` into `work_half`,
// d/2 + 1 values, and complex-to-real back).
template <class T>
void synthesize(const complex *coef, const complex *gfac, int L, int W, int a,
                int M, bool timeinv, T *fout) {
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

    // Declared so that cols, ffac, cfac, work_half and work are released in
    // this order after the plans are destroyed (columns, forward, backward),
    // while they are allocated ffac, cfac, cols, work_half, work.
    Block<T> work;
    Block<complex> work_half;
    Block<complex> cfac;
    Block<complex> ffac(static_cast<i64>(p) * blocks * q * W);
    cfac = Block<complex>(static_cast<i64>(q) * blocks * q * W);
    Block<T> cols(static_cast<i64>(M) * N * W);
    if constexpr (half) work_half = Block<complex>(blocks);
    work = Block<T>(d);
    complex *spectrum = nullptr;
    if constexpr (half)
        spectrum = work_half.get();
    else
        spectrum = work.get();

    // Estimated plans leave their arrays untouched, so the column plan is
    // made on the caller's coefficients and run at once.
    Plan bwd, fwd, cols_plan;
    const int n = M;
    if constexpr (half) {
        bwd.reset(fftw_plan_dft_c2r_1d(d, as_fftw(spectrum), work.get(), FFTW_ESTIMATE));
        fwd.reset(fftw_plan_dft_r2c_1d(d, work.get(), as_fftw(spectrum), FFTW_ESTIMATE));
        // Preserve-input: the complex-to-real transforms must not overwrite
        // the caller's coefficients.
        cols_plan.reset(fftw_plan_many_dft_c2r(1, &n, N * W, as_fftw(coef), nullptr, 1, rows,
                                               cols.get(), nullptr, 1, M,
                                               FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
    } else {
        fwd.reset(fftw_plan_dft_1d(d, as_fftw(spectrum), as_fftw(spectrum), FFTW_FORWARD,
                                   FFTW_ESTIMATE));
        bwd.reset(fftw_plan_dft_1d(d, as_fftw(spectrum), as_fftw(spectrum), FFTW_BACKWARD,
                                   FFTW_ESTIMATE));
        cols_plan.reset(fftw_plan_many_dft(1, &n, N * W, as_fftw(coef), nullptr, 1, rows,
                                           as_fftw(cols.get()), nullptr, 1, M, FFTW_BACKWARD,
                                           FFTW_ESTIMATE));
    }
    if (!fwd || !bwd || !cols_plan) {
        zero_signals(fout, L, W);
        return;
    }
    fftw_execute(cols_plan.get());
    if (timeinv) {
        if constexpr (half)
            dgtphaseunlockhelper_d(cols.get(), L, W, a, M, cols.get());
        else
            dgtphaseunlockhelper_cd(cols.get(), L, W, a, M, cols.get());
    }

    const int step = p * M;  // <= L, the distance of consecutive s
    const i64 c_stride = lat.coefficient_block_size(W);
    const i64 f_stride = lat.signal_block_size(W);
    const i64 channel = static_cast<i64>(M) * N;
    T *const w_buf = work.get();

    for (int r = 0; r < c; ++r) {
        // Stage 1: coefficient factors of residue r, gathered from rows
        // r + l c of the columns (u + s q - l bezout_a) mod N.
        for (int w = 0; w < W; ++w) {
            const T *cw = cols.get() + w * channel + r;
            for (int l = 0; l < q; ++l) {
                const T *row = cw + static_cast<i64>(l) * c;
                for (int u = 0; u < q; ++u) {
                    int column = wide_positiverem(u - static_cast<i64>(l) * b, N);
                    for (int s = 0; s < d; ++s) {
                        w_buf[s] = row[static_cast<i64>(M) * column];
                        column = cyclic_next(column, q, N);
                    }
                    fftw_execute(fwd.get());
                    complex *out = cfac.get() + u + static_cast<i64>(q) * l +
                                   static_cast<i64>(q) * q * w;
                    for (int s = 0; s < blocks; ++s) out[s * c_stride] = spectrum[s];
                }
            }
        }

        // Stage 2.
        products(lat, W, r, blocks, scale, gfac, cfac.get(), ffac.get());

        // Stage 3: back along s, stored at r + (k M + s p M - l bezout_a a)
        // mod L of each signal.
        for (int w = 0; w < W; ++w) {
            T *fw = fout + static_cast<i64>(w) * L + r;
            for (int l = 0; l < q; ++l)
                for (int k = 0; k < p; ++k) {
                    const complex *in = ffac.get() + k + static_cast<i64>(p) * l +
                                        static_cast<i64>(p) * q * w;
                    for (int s = 0; s < blocks; ++s) spectrum[s] = in[s * f_stride];
                    fftw_execute(bwd.get());
                    // The positions are multiples of c below L: + r stays
                    // inside the signal.
                    int index = wide_positiverem(
                        static_cast<i64>(k) * M - static_cast<i64>(l) * b * a, L);
                    for (int s = 0; s < d; ++s) {
                        fw[index] = w_buf[s];
                        index = cyclic_next(index, step, L);
                    }
                }
        }
    }
}

// The one-shot routines: factorize the window, synthesize, release.
template <class T, class G>
void synthesize_long(const complex *coef, const G *g, int L, int W, int a, int M, bool timeinv,
                     T *fout) {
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
    synthesize(coef, gfac.get(), L, W, a, M, timeinv, fout);
}

}  // namespace

extern "C" {

void idgt_long_d(const complex *coef, const complex *g, int L, int W, int a, int M,
                 dgt_phasetype pt, complex *fout) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout);
}

void idgtreal_long_d(const complex *coef, const double *g, int L, int W, int a, int M,
                     dgt_phasetype pt, double *fout) {
    synthesize_long(coef, g, L, W, a, M, time_invariant(pt), fout);
}

void idgt_fac_d(const complex *coef, const complex *gfac, int L, int W, int a, int M,
                dgt_phasetype pt, complex *fout) {
    synthesize(coef, gfac, L, W, a, M, time_invariant(pt), fout);
}

void idgtreal_fac_d(const complex *coef, const complex *gfac, int L, int W, int a, int M,
                    dgt_phasetype pt, double *fout) {
    synthesize(coef, gfac, L, W, a, M, time_invariant(pt), fout);
}

}  // extern "C"
