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

#include <type_traits>

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::cyclic_next;
using tesmal::i64;
using tesmal::Lattice;
using tesmal::Plan;

// Factorizes R windows of element type T.  Half (real windows only) keeps the
// d/2 + 1 non-negative frequencies of each short transform, computed with a
// real-to-complex DFT; otherwise all d, with a complex DFT.
template <class T, bool Half>
void factorize(const T *g, int L, int R, int a, int M, complex *gfac) {
    static_assert(!Half || std::is_same_v<T, double>);
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || R < 1) return;
    const int c = lat.c, p = lat.p, q = lat.q, d = lat.d;
    const int blocks = Half ? d / 2 + 1 : d;
    const double scale = std::sqrt(static_cast<double>(M));

    // Each short transform runs in place on `work` (Half: from `work` into
    // `spectrum`).  Declared so that the buffers are released before the
    // plan is destroyed, `work` first.
    using Sample = std::conditional_t<Half, double, complex>;
    Plan plan;
    Block<complex> spectrum_block;
    Block<Sample> work(d);
    complex *spectrum = nullptr;
    // Planned before `work` is filled: the measuring planner overwrites it.
    if constexpr (Half) {
        spectrum_block = Block<complex>(blocks);
        spectrum = spectrum_block.get();
        plan.reset(fftw_plan_dft_r2c_1d(d, work.get(), as_fftw(spectrum),
                                        FFTW_MEASURE));
    } else {
        spectrum = work.get();
        plan.reset(fftw_plan_dft_1d(d, as_fftw(work.get()), as_fftw(spectrum),
                                    FFTW_FORWARD, FFTW_MEASURE));
    }
    if (!plan) return;

    const int step = p * M;  // <= L, the distance of consecutive t
    const i64 block_stride = static_cast<i64>(c) * p * q * R;
    lat.for_each_sequence(R, [&](i64 window, int index, i64 factor) {
        const T *gw = g + window;
        for (int t = 0; t < d; ++t) {
            if constexpr (std::is_same_v<T, complex>)
                work[t] = scale * gw[index];
            else
                work[t] = Sample(scale * gw[index]);
            index = cyclic_next(index, step, L);
        }
        fftw_execute(plan.get());
        for (int s = 0; s < blocks; ++s) gfac[factor + s * block_stride] = spectrum[s];
    });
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
