// The Walnut factorization of windows: the L samples of a window, for the
// lattice (a, M), regrouped into c*d blocks of p x q values and transformed
// along the d-axis with short DFTs,
//
//   G(r, s; k, l, w) = sqrt(M) sum_t g_w((r + k M - l a + t p M) mod L)
//                                     exp(-2 pi i s t / d),
//
// stored at k + p l + p q w + p q R r + p q R c s.  The half factorization of
// real windows keeps the blocks s = 0 ... d/2 at the same indices; the others
// are their complex conjugates.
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

// Factorizes R windows of element type T.  Half (real windows only) keeps the
// d/2 + 1 non-negative frequencies of each short transform, computed with a
// real-to-complex DFT; otherwise all d, with a complex DFT.  The sequences
// of consecutive residues are gathered and transformed together, in passes
// of residues_per_pass lanes (the sequences of one residue lie p*M apart,
// those of neighbouring residues next to each other).
template <class T, bool Half>
void factorize(const T *g, int L, int R, int a, int M, complex *gfac) {
    static_assert(!Half || std::is_same_v<T, double>);
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || R < 1) return;
    const int c = lat.c, p = lat.p, q = lat.q, d = lat.d;
    const int blocks = Half ? d / 2 + 1 : d;
    const double scale = std::sqrt(static_cast<double>(M));
    using Sample = std::conditional_t<Half, double, complex>;
    const int lanes_max = tesmal::residues_per_pass(c, sizeof(Sample));
    const tesmal::PassLayout layout(d, blocks, lanes_max);

    // The short transforms run from `work` into `spectrum`.  Declared so
    // that the buffers are released before the plan is destroyed, `work`
    // first.
    Plan plan;
    Block<complex> spectrum(layout.slot);
    // The factors of one window and pass, p*q slots of R lanes, stored to
    // gfac block by block once all are known: block (r, s) holds the p*q
    // values of a residue next to each other, so the pass writes each block
    // of its residues whole instead of one value every c*p*q.
    Block<complex> slots(static_cast<i64>(p) * q * layout.slot);
    Block<Sample> work(static_cast<i64>(layout.time_dist) * lanes_max);
    // Planned before `work` is filled: the measuring planner overwrites it.
    if constexpr (Half)
        plan.reset(tesmal::plan_pass_r2c(d, lanes_max, work.get(), spectrum.get(), FFTW_MEASURE));
    else
        plan.reset(tesmal::plan_pass_dft(d, lanes_max, work.get(), spectrum.get(), FFTW_FORWARD,
                                         FFTW_MEASURE));
    if (!plan) return;
    // Lanes of a last, partial pass are zero, and so are their transforms.
    std::fill_n(work.get(), static_cast<i64>(layout.time_dist) * lanes_max, Sample(0));

    const int step = p * M;  // <= L, the distance of consecutive t
    const i64 residue_stride = static_cast<i64>(p) * q * R;
    const i64 block_stride = residue_stride * c;
    for (int r0 = 0; r0 < c; r0 += lanes_max) {
        const int lanes = std::min(lanes_max, c - r0);
        for (int w = 0; w < R; ++w) {
            for (int l = 0; l < q; ++l)
                for (int k = 0; k < p; ++k) {
                    // All positions are multiples of c below L, so adding
                    // r0 + i stays inside the window.
                    const int first = tesmal::wide_positiverem(
                        static_cast<i64>(k) * M - static_cast<i64>(l) * a, L);
                    tesmal::pass_gather(
                        tesmal::PassWalk<const T>{g + static_cast<i64>(w) * L + r0, 1, first, step, L},
                        d, lanes, work.get(), layout.time_dist);
                    for (int i = 0; i < lanes; ++i) {
                        Sample *lane = work.get() + static_cast<i64>(i) * layout.time_dist;
                        for (int t = 0; t < d; ++t) lane[t] = scale * lane[t];
                    }
                    fftw_execute(plan.get());
                    complex *slot = slots.get() + (k + static_cast<i64>(p) * l) * layout.slot;
                    for (int i = 0; i < lanes; ++i) {
                        const i64 lane = static_cast<i64>(i) * layout.freq_dist;
                        std::copy_n(spectrum.get() + lane, blocks, slot + lane);
                    }
                }
            for (int s = 0; s < blocks; ++s) {
                complex *block = gfac + s * block_stride + residue_stride * r0 +
                                 static_cast<i64>(p) * q * w;
                for (int i = 0; i < lanes; ++i) {
                    const complex *from = slots.get() + static_cast<i64>(i) * layout.freq_dist + s;
                    complex *to = block + residue_stride * i;
                    for (int v = 0; v < p * q; ++v) to[v] = from[v * layout.slot];
                }
            }
        }
    }
}

}  // namespace

extern "C" {

void wfac_cd(const complex *g, int L, int R, int a, int M, complex *gfac) {
    factorize<complex, false>(g, L, R, a, M, gfac);
}

void wfac_d(const double *g, int L, int R, int a, int M, complex *gfac) {
    factorize<double, false>(g, L, R, a, M, gfac);
}

void wfacreal_d(const double *g, int L, int R, int a, int M, complex *gfac) {
    factorize<double, true>(g, L, R, a, M, gfac);
}

int wfacreal_size(int L, int a, int M) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid) return 0;
    // (d/2 + 1) p M <= d p M = L, so the product fits an int.
    return static_cast<int>((static_cast<i64>(lat.d / 2) + 1) * lat.p * M);
}

}  // extern "C"
