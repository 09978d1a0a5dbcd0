// The sampled periodized Gaussian of unit 2-norm, real or with every period
// modulated by a frequency shift.
//
// Sample l sums the Gaussian exp(-pi (l + c_t - k L)^2 / (L w)) over the
// periods k = -nk ... nk, written in units of sqrt(L): with x = (l + c_t) /
// sqrt(L) the term is exp(-pi (x - k sqrt(L))^2 / w).
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::complex;

// Stored, not computed.
constexpr double minus_pi = -3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// Upper bound of the count of periods on each side.  The count grows with
// the fourth root of w, so only an enormous (or infinite) width reaches the
// bound, and such a Gaussian is flat over the 2001 periods summed: the
// normalised window is then 1/sqrt(L) to within about 1e-10.  Without the
// bound the count would leave the int range and the sum would never end.
constexpr int max_periods = 1000;

// The count of periods summed on each side of the central one, or -1 when
// w is no width (zero, negative or NaN), for L >= 1.
int period_count(int L, double w) {
    if (!(w > 0.0)) return -1;
    const double nk =
        std::ceil(4.0 / std::sqrt(static_cast<double>(L) / std::sqrt(w)));
    // Also catches an infinite w, for which nk is infinite.
    if (!(nk <= max_periods)) return max_periods;
    return static_cast<int>(nk);
}

template <class T>
void pgauss(int L, double w, double c_t, double c_f, T *g) {
    constexpr bool modulated = std::is_same_v<T, complex>;
    if (L <= 0) return;
    const int nk = period_count(L, w);
    if (nk < 0) {
        // No Gaussian of this width: a defined output instead of NaNs or
        // infinities.
        std::memset(static_cast<void *>(g), 0,
                    sizeof(T) * static_cast<std::size_t>(L));
        return;
    }
    const double sqrtL = std::sqrt(static_cast<double>(L));

    double sum_of_squares = 0.0;
    for (int l = 0; l < L; ++l) {
        T value = 0.0;
        const double x = (static_cast<double>(l) + c_t) / sqrtL;
        // The modulation follows the unshifted sample index.
        const double y = static_cast<double>(l) / static_cast<double>(L);
        for (int k = -nk; k <= nk; ++k) {
            const double t = x - static_cast<double>(k) * sqrtL;
            const double e = std::exp(((t * minus_pi) * t) / w);
            if constexpr (modulated) {
                const double v = y - static_cast<double>(k);
                // i 2 pi c_f v formed as a complex number, as written.
                const complex z =
                    std::exp(complex((c_f * 0.0) * v, (c_f * two_pi) * v));
                value = complex(z.real() * e + value.real(),
                                z.imag() * e + value.imag());
            } else {
                value = e + value;
            }
        }
        g[l] = value;
        if constexpr (modulated)
            sum_of_squares +=
                value.real() * value.real() + value.imag() * value.imag();
        else
            sum_of_squares += value * value;
    }

    // Divided, not multiplied by the reciprocal.
    const double norm = std::sqrt(sum_of_squares);
    for (int l = 0; l < L; ++l) {
        if constexpr (modulated)
            g[l] = complex(g[l].real() / norm, g[l].imag() / norm);
        else
            g[l] = g[l] / norm;
    }
}

}  // namespace

extern "C" {

void pgauss_d(int L, double w, double c_t, double *g) {
    pgauss(L, w, c_t, 0.0, g);
}

void pgauss_cmplx_d(int L, double w, double c_t, double c_f, complex *g) {
    pgauss(L, w, c_t, c_f, g);
}

}  // extern "C"
