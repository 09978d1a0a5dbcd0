// The inverse of the Walnut factorization: R windows of L samples restored
// from their factorization on the lattice (a, M), block by block with short
// inverse DFTs along s,
//
//   g_w((r + k M - l a + t p M) mod L) = (1/sqrt(M))/d sum_s G(r, s; k, l, w)
//                                                    exp(2 pi i s t / d),
//
// G read at k + p l + p q w + p q R r + p q R c s.  The half variant reads
// the blocks s = 0 ... d/2 of a real window's factorization and takes the
// others as their conjugates.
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

// Restores R windows of element type T.  Half (real windows only) reads the
// d/2 + 1 non-negative frequencies of each short sequence and transforms
// them complex-to-real; otherwise all d go through a complex inverse DFT,
// of which a real T keeps the real part.
template <class T, bool Half>
void unfactorize(const complex *gfac, int L, int R, int a, int M, T *g) {
    static_assert(!Half || std::is_same_v<T, double>);
    const Lattice lat = Lattice::of(L, a, M);
    if (!lat.valid || R < 1) return;
    const int c = lat.c, p = lat.p, q = lat.q, d = lat.d;
    const int blocks = Half ? d / 2 + 1 : d;
    // First 1/sqrt(M), then the division by d: the factor sqrt(M) of the
    // factorization and the gain d of an unnormalized DFT pair cancel.
    const double scaling = (1.0 / std::sqrt(static_cast<double>(M))) / static_cast<double>(d);

    // The short transforms run in place on `work` (Half: from `spectrum`
    // into the real `work`).  Declared so that the buffers are released
    // before the plan is destroyed, `spectrum` first.
    using Sample = std::conditional_t<Half, double, complex>;
    Plan plan;
    Block<Sample> work(d);
    Block<complex> spectrum_block;
    complex *spectrum = nullptr;
    // Planned before the buffers are filled: the measuring planner
    // overwrites them.
    if constexpr (Half) {
        spectrum_block = Block<complex>(blocks);
        spectrum = spectrum_block.get();
        plan.reset(fftw_plan_dft_c2r_1d(d, as_fftw(spectrum), work.get(), FFTW_MEASURE));
    } else {
        spectrum = work.get();
        plan.reset(fftw_plan_dft_1d(d, as_fftw(spectrum), as_fftw(spectrum), FFTW_BACKWARD,
                                    FFTW_MEASURE));
    }
    if (!plan) return;

    const int step = p * M;  // <= L, the distance of consecutive t
    const i64 block_stride = static_cast<i64>(c) * p * q * R;
    lat.for_each_sequence(R, [&](i64 window, int index, i64 factor) {
        for (int s = 0; s < blocks; ++s) spectrum[s] = gfac[factor + s * block_stride] * scaling;
        fftw_execute(plan.get());
        T *gw = g + window;
        for (int t = 0; t < d; ++t) {
            if constexpr (std::is_same_v<T, Sample>)
                gw[index] = work[t];
            else
                gw[index] = work[t].real();
            index = cyclic_next(index, step, L);
        }
    });
}

}  // namespace

extern "C" {

void iwfac_cd(const complex *gfac, int L, int R, int a, int M, complex *g) {
    unfactorize<complex, false>(gfac, L, R, a, M, g);
}

void iwfac_d(const complex *gfac, int L, int R, int a, int M, double *g) {
    unfactorize<double, false>(gfac, L, R, a, M, g);
}

void iwfacreal_d(const complex *gfac, int L, int R, int a, int M, double *g) {
    unfactorize<double, true>(gfac, L, R, a, M, g);
}

}  // extern "C"
