// Plain-loop evaluations of the defining sums of the transforms, the oracles
// of the C++ tests, with random test data and a tolerance derived from the
// machine epsilon and the number of summed terms.  Kept deliberately naive:
// no FFTs, no factorizations, exponentials with exactly reduced phases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <type_traits>
#include <vector>

namespace ref {

using cd = std::complex<double>;

// exp(sign * 2*pi*i * k / M) with k reduced modulo M first, so that large
// products m*l lose no accuracy.
inline cd unit_root(std::int64_t k, int M, int sign) {
    std::int64_t r = k % M;
    if (r < 0) r += M;
    const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(r) / M;
    return {std::cos(angle), std::sin(angle)};
}

inline int mod(std::int64_t x, std::int64_t y) {
    std::int64_t r = x % y;
    return static_cast<int>(r < 0 ? r + y : r);
}

// Forward DGT of W signals of L samples with a window of L samples:
// c(m, n, w) = sum_l f(l, w) conj(g((l - n a) mod L)) exp(-2 pi i m l / M)
// (FREQINV), with m (l - n a) in the exponent for TIMEINV.  Returns the
// first `rows` rows (all M when rows < 0) in the coefficient layout.
template <class T>
std::vector<cd> dgt(const std::vector<T> &f, const std::vector<T> &g, int L,
                    int W, int a, int M, bool timeinv, int rows = -1) {
    if (rows < 0) rows = M;
    const int N = L / a;
    std::vector<cd> c(static_cast<std::size_t>(rows) * N * W);
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n)
            for (int m = 0; m < rows; ++m) {
                cd sum = 0;
                for (int l = 0; l < L; ++l) {
                    const std::int64_t phase = timeinv ? l - std::int64_t{n} * a : l;
                    sum += cd(f[l + std::size_t(w) * L]) *
                           std::conj(cd(g[mod(l - std::int64_t{n} * a, L)])) *
                           unit_root(std::int64_t{m} * phase, M, -1);
                }
                c[m + std::size_t(n) * rows + std::size_t(w) * rows * N] = sum;
            }
    return c;
}

// The FIR-window forward DGT of a window of gl samples in centred layout
// (window at time t is g[t mod gl], t = -gl/2 ... gl - gl/2 - 1):
// c(m, n, w) = sum_t f((n a + t) mod L, w) conj(g(t)) exp(-2 pi i m (n a + t) / M)
// for FREQINV (the exponent not reduced modulo L), exp(-2 pi i m t / M) for
// TIMEINV.
template <class T>
std::vector<cd> dgt_fir(const std::vector<T> &f, const std::vector<T> &g,
                        int L, int gl, int W, int a, int M, bool timeinv,
                        int rows = -1) {
    if (rows < 0) rows = M;
    const int N = L / a, glh = gl / 2;
    std::vector<cd> c(static_cast<std::size_t>(rows) * N * W);
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n)
            for (int m = 0; m < rows; ++m) {
                cd sum = 0;
                for (int t = -glh; t < gl - glh; ++t) {
                    const std::int64_t position = std::int64_t{n} * a + t;
                    const std::int64_t phase = timeinv ? t : position;
                    sum += cd(f[mod(position, L) + std::size_t(w) * L]) *
                           std::conj(cd(g[mod(t, gl)])) *
                           unit_root(std::int64_t{m} * phase, M, -1);
                }
                c[m + std::size_t(n) * rows + std::size_t(w) * rows * N] = sum;
            }
    return c;
}

// Inverse DGT: f(l, w) = sum_{n, m} c(m, n, w) g((l - n a) mod L)
// exp(2 pi i m l / M) (FREQINV; m (l - n a) for TIMEINV), no 1/M factor.
inline std::vector<cd> idgt(const std::vector<cd> &c, const std::vector<cd> &g,
                            int L, int W, int a, int M, bool timeinv) {
    const int N = L / a;
    std::vector<cd> f(static_cast<std::size_t>(L) * W);
    for (int w = 0; w < W; ++w)
        for (int l = 0; l < L; ++l) {
            cd sum = 0;
            for (int n = 0; n < N; ++n)
                for (int m = 0; m < M; ++m) {
                    const std::int64_t phase = timeinv ? l - std::int64_t{n} * a : l;
                    sum += c[m + std::size_t(n) * M + std::size_t(w) * M * N] *
                           g[mod(l - std::int64_t{n} * a, L)] *
                           unit_root(std::int64_t{m} * phase, M, +1);
                }
            f[l + std::size_t(w) * L] = sum;
        }
    return f;
}

// ---------------------------------------------------------------------------
// Test data and comparison
// ---------------------------------------------------------------------------

inline std::vector<double> random_real(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto &v : x) v = dist(gen);
    return x;
}

inline std::vector<cd> random_complex(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<cd> x(n);
    for (auto &v : x) v = {dist(gen), dist(gen)};
    return x;
}

inline std::vector<cd> to_complex(const std::vector<double> &x) {
    return {x.begin(), x.end()};
}

// Tolerance for sums of `terms` products of values of magnitude ~1, relative
// to the largest expected magnitude: a generous multiple of the rounding
// error of pairwise-summed FFTs and of the naive loops alike.
inline double tolerance(std::int64_t terms, double scale) {
    const double eps = std::numeric_limits<double>::epsilon();
    return 64.0 * eps * std::sqrt(static_cast<double>(std::max<std::int64_t>(terms, 1))) *
           std::max(scale, 1.0) * std::log2(static_cast<double>(terms) + 2.0);
}

// Every element of `got` close to `want`; reports the first that is not.
template <class A, class B>
::testing::AssertionResult all_close(const A &got, const B &want,
                                     std::int64_t terms) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << got.size() << " vs " << want.size();
    double scale = 0;
    for (const auto &v : want) scale = std::max(scale, std::abs(cd(v)));
    const double tol = tolerance(terms, scale);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double err = std::abs(cd(got[i]) - cd(want[i]));
        if (!(err <= tol))
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << cd(got[i]) << ", want "
                   << cd(want[i]) << " (error " << err << ", tolerance " << tol
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ref

// ---------------------------------------------------------------------------
// Orthonormal cosine and sine transforms, types I to IV (the norm='ortho'
// convention of SciPy), column by column
// ---------------------------------------------------------------------------

namespace ref {

enum class Trig { dct, dst };

// cos(pi n / d) and sin(pi n / d) with n reduced modulo 2d first.
inline double cos_pi(std::int64_t n, std::int64_t d) {
    const std::int64_t r = n % (2 * d);
    return std::cos(std::numbers::pi * static_cast<double>(r) /
                    static_cast<double>(d));
}
inline double sin_pi(std::int64_t n, std::int64_t d) {
    const std::int64_t r = n % (2 * d);
    return std::sin(std::numbers::pi * static_cast<double>(r) /
                    static_cast<double>(d));
}

// y_k of every column of L samples (x and the result in the signal layout):
//  DCT-I   sqrt(2/(L-1)) w_k sum_j w_j x_j cos(pi j k/(L-1)),
//          w_0 = w_{L-1} = 1/sqrt(2); for L = 1 the identity
//  DCT-II  sqrt(2/L) c_k sum_j x_j cos(pi (j+1/2) k/L), c_0 = 1/sqrt(2)
//  DCT-III sqrt(2/L) sum_j c_j x_j cos(pi j (k+1/2)/L)
//  DCT-IV  sqrt(2/L) sum_j x_j cos(pi (j+1/2)(k+1/2)/L)
//  DST-I   sqrt(2/(L+1)) sum_j x_j sin(pi (j+1)(k+1)/(L+1))
//  DST-II  sqrt(2/L) d_k sum_j x_j sin(pi (j+1/2)(k+1)/L), d_{L-1} = 1/sqrt(2)
//  DST-III sqrt(2/L) sum_j d_j x_j sin(pi (j+1)(k+1/2)/L)
//  DST-IV  sqrt(2/L) sum_j x_j sin(pi (j+1/2)(k+1/2)/L)
// The halves are doubled into integer numerators so that every angle is
// pi times an exactly reduced fraction.
template <class T>
std::vector<T> trig(const std::vector<T> &x, int L, int W, Trig family,
                    int type) {
    const double half = std::sqrt(0.5);
    const std::int64_t n = L;
    std::vector<T> y(static_cast<std::size_t>(L) * W);
    for (int w = 0; w < W; ++w) {
        const T *col = x.data() + std::size_t(w) * L;
        T *out = y.data() + std::size_t(w) * L;
        if (family == Trig::dct && type == 1 && L == 1) {
            out[0] = col[0];
            continue;
        }
        for (std::int64_t k = 0; k < n; ++k) {
            T sum = 0;
            double factor = std::sqrt(2.0 / static_cast<double>(n));
            for (std::int64_t j = 0; j < n; ++j) {
                double basis = 0;
                if (family == Trig::dct) {
                    switch (type) {
                        case 1:
                            basis = cos_pi(j * k, n - 1) *
                                    (j == 0 || j == n - 1 ? half : 1.0);
                            break;
                        case 2:
                            basis = cos_pi((2 * j + 1) * k, 2 * n);
                            break;
                        case 3:
                            basis = cos_pi(j * (2 * k + 1), 2 * n) *
                                    (j == 0 ? half : 1.0);
                            break;
                        default:
                            basis = cos_pi((2 * j + 1) * (2 * k + 1), 4 * n);
                            break;
                    }
                } else {
                    switch (type) {
                        case 1:
                            basis = sin_pi((j + 1) * (k + 1), n + 1);
                            break;
                        case 2:
                            basis = sin_pi((2 * j + 1) * (k + 1), 2 * n);
                            break;
                        case 3:
                            basis = sin_pi((j + 1) * (2 * k + 1), 2 * n) *
                                    (j == n - 1 ? half : 1.0);
                            break;
                        default:
                            basis = sin_pi((2 * j + 1) * (2 * k + 1), 4 * n);
                            break;
                    }
                }
                sum += col[j] * basis;
            }
            if (family == Trig::dct && type == 1) {
                factor = std::sqrt(2.0 / static_cast<double>(n - 1));
                if (k == 0 || k == n - 1) factor *= half;
            } else if (family == Trig::dct && type == 2 && k == 0) {
                factor *= half;
            } else if (family == Trig::dst && type == 1) {
                factor = std::sqrt(2.0 / static_cast<double>(n + 1));
            } else if (family == Trig::dst && type == 2 && k == n - 1) {
                factor *= half;
            }
            out[k] = sum * factor;
        }
    }
    return y;
}

}  // namespace ref

// ---------------------------------------------------------------------------
// Inverse DGT: the FIR synthesis sum, Hermitian columns, short windows on the
// full length and their canonical duals, inner products
// ---------------------------------------------------------------------------

namespace ref {

// FIR-window inverse DGT of a window of gl samples in centred layout (window
// at time t is g[t mod gl], t = -gl/2 ... gl - gl/2 - 1):
// f((n a + t) mod L, w) += c(m, n, w) g(t) exp(2 pi i m (n a + t) / M) for
// FREQINV (the exponent not reduced modulo L), exp(2 pi i m t / M) for
// TIMEINV, over n < L/a and m < M.
template <class T>
std::vector<cd> idgt_fir(const std::vector<cd> &c, const std::vector<T> &g,
                         int L, int gl, int W, int a, int M, bool timeinv) {
    const int N = L / a, glh = gl / 2;
    std::vector<cd> f(static_cast<std::size_t>(L) * W);
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n)
            for (int t = -glh; t < gl - glh; ++t) {
                const std::int64_t position = std::int64_t{n} * a + t;
                const std::int64_t phase = timeinv ? t : position;
                cd sum = 0;
                for (int m = 0; m < M; ++m)
                    sum += c[m + std::size_t(n) * M + std::size_t(w) * M * N] *
                           unit_root(std::int64_t{m} * phase, M, +1);
                f[mod(position, L) + std::size_t(w) * L] += sum * cd(g[mod(t, gl)]);
            }
    return f;
}

// All M rows of coefficient columns stored as their first M/2 + 1 rows: row
// M - m is the conjugate of row m, and rows 0 and (for even M) M/2 keep only
// their real parts, as in any Hermitian column.
inline std::vector<cd> hermitian_extend(const std::vector<cd> &half, int M) {
    const int M2 = M / 2 + 1;
    const std::size_t columns = half.size() / M2;
    std::vector<cd> full(static_cast<std::size_t>(M) * columns);
    for (std::size_t col = 0; col < columns; ++col)
        for (int m = 0; m < M; ++m) {
            cd v = m < M2 ? half[m + col * M2] : std::conj(half[(M - m) + col * M2]);
            if (m == 0 || 2 * m == M) v = v.real();
            full[m + col * M] = v;
        }
    return full;
}

inline std::vector<double> real_part(const std::vector<cd> &x) {
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) r[i] = x[i].real();
    return r;
}

inline std::vector<double> imag_part(const std::vector<cd> &x) {
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) r[i] = x[i].imag();
    return r;
}

// A window of gl samples in centred layout extended with zeros to L >= gl
// samples in the same layout: sample t mod L holds g[t mod gl].
template <class T>
std::vector<T> fir_to_long(const std::vector<T> &g, int gl, int L) {
    const int glh = gl / 2;
    std::vector<T> out(static_cast<std::size_t>(L), T{});
    for (int t = -glh; t < gl - glh; ++t) out[mod(t, L)] = g[mod(t, gl)];
    return out;
}

// The gl centred samples of a window of L samples: g[t mod gl] from t mod L.
template <class T>
std::vector<T> long_to_fir(const std::vector<T> &g, int L, int gl) {
    const int glh = gl / 2;
    std::vector<T> out(static_cast<std::size_t>(gl));
    for (int t = -glh; t < gl - glh; ++t) out[mod(t, gl)] = g[mod(t, L)];
    return out;
}

// The canonical dual of a window of L samples whose support lies in M
// consecutive samples (cyclically), on a lattice with M and a dividing L.
// Analysis followed by synthesis (both unnormalised) multiplies the signal
// pointwise by S(l) = M sum_n |g((l - n a) mod L)|^2: the sum over the M
// modulations leaves only the samples l' = l mod M, and only l' = l lies
// under the support with l.  S is a-periodic, so the dual is g / S.
template <class T>
std::vector<T> painless_dual(const std::vector<T> &g, int L, int a, int M) {
    std::vector<T> dual(static_cast<std::size_t>(L));
    for (int l = 0; l < L; ++l) {
        double S = 0;
        for (int n = 0; n < L / a; ++n) S += std::norm(cd(g[mod(l - std::int64_t{n} * a, L)]));
        dual[l] = g[l] / (M * S);
    }
    return dual;
}

// sum_i x_i conj(y_i), with sum_i |x_i| |y_i|, which bounds its rounding.
struct Inner {
    cd value = 0;
    double magnitude = 0;
    std::int64_t terms = 0;
};

template <class A, class B>
Inner inner(const std::vector<A> &x, const std::vector<B> &y) {
    Inner r;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        r.value += cd(x[i]) * std::conj(cd(y[i]));
        r.magnitude += std::abs(cd(x[i])) * std::abs(cd(y[i]));
    }
    r.terms = static_cast<std::int64_t>(x.size());
    return r;
}

// The real inner product of real signals' coefficients given by their first
// M/2 + 1 rows: the inner product of the Hermitian columns, in which the
// rows 1 ... (M - 1)/2 stand for themselves and their conjugate rows (weight
// 2) and rows 0 and M/2 (even M), real in such columns, once.
inline Inner inner_half(const std::vector<cd> &x, const std::vector<cd> &y, int M) {
    const int M2 = M / 2 + 1;
    Inner r;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int m = static_cast<int>(i % M2);
        const double weight = m == 0 || 2 * m == M ? 1.0 : 2.0;
        r.value += weight * (x[i] * std::conj(y[i])).real();
        r.magnitude += weight * std::abs(x[i]) * std::abs(y[i]);
    }
    r.terms = static_cast<std::int64_t>(x.size());
    return r;
}

// Two evaluations of one inner product agree to within the rounding of the
// larger sum of magnitudes.
inline ::testing::AssertionResult same_inner(const Inner &x, const Inner &y) {
    const double tol = tolerance(std::max(x.terms, y.terms),
                                 std::max(x.magnitude, y.magnitude));
    const double err = std::abs(x.value - y.value);
    if (!(err <= tol))
        return ::testing::AssertionFailure() << x.value << " vs " << y.value << " (error "
                                             << err << ", tolerance " << tol << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace ref

// ---------------------------------------------------------------------------
// Guarded output buffers: NaN sentinels around what an engine may write
// ---------------------------------------------------------------------------

namespace ref {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool is_nan(double x) { return std::isnan(x); }
inline bool is_nan(const cd &x) { return std::isnan(x.real()) && std::isnan(x.imag()); }

// The sentinel of output buffers: NaN in every part.
template <class T>
T sentinel() {
    if constexpr (std::is_same_v<T, cd>)
        return {kNaN, kNaN};
    else
        return kNaN;
}

// Runs an engine into a NaN-filled buffer one sample longer than the `count`
// samples it should write, checks that the extra sample is left alone, and
// returns the `count` samples.
template <class T, class Engine>
std::vector<T> into_guarded(std::size_t count, Engine &&engine) {
    std::vector<T> out(count + 1, sentinel<T>());
    engine(out.data());
    EXPECT_TRUE(is_nan(out.back())) << "the sample after the output was written";
    out.pop_back();
    return out;
}

// The first `count` samples of `out` are zero and the rest still hold the
// sentinel.
template <class T>
::testing::AssertionResult zeroed_then_guard(const std::vector<T> &out, std::size_t count) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool ok = i < count ? out[i] == T(0.0) : is_nan(out[i]);
        if (!ok)
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << out[i] << " (" << count << " zeros expected)";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ref

// ---------------------------------------------------------------------------
// Walnut factorization and its inverse as plain sums, dense frame operators
// and the small dense linear algebra that solves with them
// ---------------------------------------------------------------------------

namespace ref {

// Lattice quantities of the Walnut layout: c = gcd(a, M), p = a/c, q = M/c,
// d = L/(p M).
struct WalnutDims {
    int c, p, q, d;
};

inline WalnutDims walnut_dims(int L, int a, int M) {
    const int c = std::gcd(a, M);
    const int p = a / c, q = M / c;
    return {c, p, q, L / (p * M)};
}

// Index of G(r, s; k, l, w) for R windows: k + p l + p q w + p q R r + p q R c s.
inline std::size_t walnut_index(const WalnutDims &w, int R, int r, int s, int k, int l,
                                int win) {
    const std::size_t pq = std::size_t(w.p) * w.q;
    return k + std::size_t(w.p) * l + pq * win + pq * R * r + pq * R * w.c * s;
}

// The position of the short sequence (r, k, l) at t: (r + k M - l a + t p M) mod L.
inline int walnut_position(int L, int a, int M, const WalnutDims &w, int r, int k, int l,
                           int t) {
    return mod(r + std::int64_t{k} * M - std::int64_t{l} * a + std::int64_t{t} * w.p * M, L);
}

// G(r, s; k, l, w) = sqrt(M) sum_t g_w(position(r, k, l, t)) exp(-2 pi i s t / d),
// all L*R values of the full layout.
template <class T>
std::vector<cd> walnut(const std::vector<T> &g, int L, int R, int a, int M) {
    const WalnutDims dim = walnut_dims(L, a, M);
    std::vector<cd> out(static_cast<std::size_t>(L) * R);
    for (int w = 0; w < R; ++w)
        for (int r = 0; r < dim.c; ++r)
            for (int l = 0; l < dim.q; ++l)
                for (int k = 0; k < dim.p; ++k)
                    for (int s = 0; s < dim.d; ++s) {
                        cd sum = 0;
                        for (int t = 0; t < dim.d; ++t)
                            sum += cd(g[walnut_position(L, a, M, dim, r, k, l, t) +
                                        std::size_t(w) * L]) *
                                   unit_root(std::int64_t{s} * t, dim.d, -1);
                        out[walnut_index(dim, R, r, s, k, l, w)] = std::sqrt(double(M)) * sum;
                    }
    return out;
}

// The inverse sum: g_w(position(r, k, l, t)) = (1/sqrt(M))/d sum_s
// G(r, s; k, l, w) exp(2 pi i s t / d), from a full layout.
inline std::vector<cd> inverse_walnut(const std::vector<cd> &gfac, int L, int R, int a, int M) {
    const WalnutDims dim = walnut_dims(L, a, M);
    std::vector<cd> g(static_cast<std::size_t>(L) * R);
    for (int w = 0; w < R; ++w)
        for (int r = 0; r < dim.c; ++r)
            for (int l = 0; l < dim.q; ++l)
                for (int k = 0; k < dim.p; ++k)
                    for (int t = 0; t < dim.d; ++t) {
                        cd sum = 0;
                        for (int s = 0; s < dim.d; ++s)
                            sum += gfac[walnut_index(dim, R, r, s, k, l, w)] *
                                   unit_root(std::int64_t{s} * t, dim.d, +1);
                        g[walnut_position(L, a, M, dim, r, k, l, t) + std::size_t(w) * L] =
                            sum / std::sqrt(double(M)) / double(dim.d);
                    }
    return g;
}

// The full layout of a real window's factorization from its blocks
// s <= d/2: block (r, s) for s > d/2 is the conjugate of block (r, d - s).
// Reads only the half layout of the input (which may be longer).
inline std::vector<cd> conjugate_extend(const std::vector<cd> &half, int L, int R, int a,
                                        int M) {
    const WalnutDims dim = walnut_dims(L, a, M);
    const std::size_t block = std::size_t(dim.p) * dim.q * R;
    std::vector<cd> full(static_cast<std::size_t>(L) * R);
    for (int s = 0; s < dim.d; ++s)
        for (int r = 0; r < dim.c; ++r) {
            const bool kept = 2 * s <= dim.d;
            const std::size_t from = (r + std::size_t(dim.c) * (kept ? s : dim.d - s)) * block;
            const std::size_t to = (r + std::size_t(dim.c) * s) * block;
            for (std::size_t i = 0; i < block; ++i)
                full[to + i] = kept ? half[from + i] : std::conj(half[from + i]);
        }
    return full;
}

// The frame operator of the R windows as a dense L x L matrix (column-major):
// S = sum over w < R, n < L/a, m < M of h h^H with the atom
// h(l) = g_w((l - n a) mod L) exp(2 pi i m l / M).
inline std::vector<cd> frame_operator(const std::vector<cd> &g, int L, int R, int a, int M) {
    std::vector<cd> S(static_cast<std::size_t>(L) * L);
    std::vector<cd> atom(static_cast<std::size_t>(L));
    for (int w = 0; w < R; ++w)
        for (int n = 0; n < L / a; ++n)
            for (int m = 0; m < M; ++m) {
                for (int l = 0; l < L; ++l)
                    atom[l] = g[mod(l - std::int64_t{n} * a, L) + std::size_t(w) * L] *
                              unit_root(std::int64_t{m} * l, M, +1);
                for (int j = 0; j < L; ++j)
                    for (int i = 0; i < L; ++i)
                        S[i + std::size_t(j) * L] += atom[i] * std::conj(atom[j]);
            }
    return S;
}

// The product of the column-major m x k matrix A and k x n matrix B.
inline std::vector<cd> matmul(const std::vector<cd> &A, const std::vector<cd> &B, int m, int k,
                              int n) {
    std::vector<cd> C(static_cast<std::size_t>(m) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            cd sum = 0;
            for (int x = 0; x < k; ++x)
                sum += A[i + std::size_t(x) * m] * B[x + std::size_t(j) * k];
            C[i + std::size_t(j) * m] = sum;
        }
    return C;
}

// The conjugate transpose of the column-major m x n matrix A.
inline std::vector<cd> adjoint(const std::vector<cd> &A, int m, int n) {
    std::vector<cd> H(static_cast<std::size_t>(m) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            H[j + std::size_t(i) * n] = std::conj(A[i + std::size_t(j) * m]);
    return H;
}

// X with A X = B for the n x n matrix A and n x nrhs B (column-major), by
// Gaussian elimination with partial pivoting.
inline std::vector<cd> solve(std::vector<cd> A, std::vector<cd> B, int n, int nrhs) {
    const auto at = [n](std::vector<cd> &X, int i, int j) -> cd & {
        return X[i + std::size_t(j) * n];
    };
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int i = col + 1; i < n; ++i)
            if (std::abs(at(A, i, col)) > std::abs(at(A, pivot, col))) pivot = i;
        for (int j = 0; j < n; ++j) std::swap(at(A, col, j), at(A, pivot, j));
        for (int j = 0; j < nrhs; ++j) std::swap(at(B, col, j), at(B, pivot, j));
        for (int i = col + 1; i < n; ++i) {
            const cd factor = at(A, i, col) / at(A, col, col);
            for (int j = col; j < n; ++j) at(A, i, j) -= factor * at(A, col, j);
            for (int j = 0; j < nrhs; ++j) at(B, i, j) -= factor * at(B, col, j);
        }
    }
    for (int j = 0; j < nrhs; ++j)
        for (int i = n - 1; i >= 0; --i) {
            cd sum = at(B, i, j);
            for (int x = i + 1; x < n; ++x) sum -= at(A, i, x) * at(B, x, j);
            at(B, i, j) = sum / at(A, i, i);
        }
    return B;
}

// Eigen-decomposition A = V diag(values) V^H of a Hermitian n x n matrix by
// cyclic Jacobi rotations; V unitary, its column i the eigenvector of
// values[i] (in no particular order).
struct Eigen {
    std::vector<double> values;
    std::vector<cd> vectors;
};

inline Eigen hermitian_eigen(std::vector<cd> A, int n) {
    const auto at = [n](std::vector<cd> &X, int i, int j) -> cd & {
        return X[i + std::size_t(j) * n];
    };
    std::vector<cd> V(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i) at(V, i, i) = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) off += std::norm(at(A, i, j));
        if (off == 0) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const cd apq = at(A, p, q);
                const double b = std::abs(apq);
                if (b == 0) continue;
                const double app = at(A, p, p).real(), aqq = at(A, q, q).real();
                // Negligible next to both diagonal entries: dropped.
                if (sweep > 3 && std::abs(app) + 100 * b == std::abs(app) &&
                    std::abs(aqq) + 100 * b == std::abs(aqq)) {
                    at(A, p, q) = at(A, q, p) = 0.0;
                    continue;
                }
                // A phase on column q makes the pivot real, a real rotation
                // then annihilates it: U = diag(1, phase) [[c, s], [-s, c]].
                const cd phase = std::conj(apq) / b;
                const double tau = (aqq - app) / (2 * b);
                const double t =
                    (tau >= 0 ? 1.0 : -1.0) / (std::abs(tau) + std::sqrt(1 + tau * tau));
                const double cs = 1 / std::sqrt(1 + t * t), sn = t * cs;
                const cd upp = cs, upq = sn, uqp = -sn * phase, uqq = cs * phase;
                for (int i = 0; i < n; ++i) {
                    const cd xp = at(A, i, p), xq = at(A, i, q);
                    at(A, i, p) = xp * upp + xq * uqp;
                    at(A, i, q) = xp * upq + xq * uqq;
                    const cd vp = at(V, i, p), vq = at(V, i, q);
                    at(V, i, p) = vp * upp + vq * uqp;
                    at(V, i, q) = vp * upq + vq * uqq;
                }
                for (int j = 0; j < n; ++j) {
                    const cd xp = at(A, p, j), xq = at(A, q, j);
                    at(A, p, j) = std::conj(upp) * xp + std::conj(uqp) * xq;
                    at(A, q, j) = std::conj(upq) * xp + std::conj(uqq) * xq;
                }
                at(A, p, q) = at(A, q, p) = 0.0;
                at(A, p, p) = at(A, p, p).real();
                at(A, q, q) = at(A, q, q).real();
            }
    }
    Eigen e;
    e.values.resize(n);
    for (int i = 0; i < n; ++i) e.values[i] = at(A, i, i).real();
    e.vectors = std::move(V);
    return e;
}

// f(A) B = V diag(f(values)) V^H B for the n x nrhs matrix B.
template <class F>
std::vector<cd> apply_function(const Eigen &e, const std::vector<cd> &B, int n, int nrhs, F f) {
    std::vector<cd> VhB = matmul(adjoint(e.vectors, n, n), B, n, n, nrhs);
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < n; ++i) VhB[i + std::size_t(j) * n] *= f(e.values[i]);
    return matmul(e.vectors, VhB, n, n, nrhs);
}

// Every element of `got` within `relative` times the largest magnitude of
// `want` of it; reports the first that is not.
template <class A, class B>
::testing::AssertionResult all_close_within(const A &got, const B &want, double relative) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << got.size() << " vs " << want.size();
    double scale = 0;
    for (const auto &v : want) scale = std::max(scale, std::abs(cd(v)));
    const double tol = relative * scale;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double err = std::abs(cd(got[i]) - cd(want[i]));
        if (!(err <= tol))
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << cd(got[i]) << ", want " << cd(want[i])
                   << " (error " << err << ", tolerance " << tol << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ref

namespace ref {

// Equal element by element, NaN parts matching NaN parts: for results whose
// fixed order of operations makes them reproducible bit for bit.
namespace detail {
inline bool same_part(double u, double v) { return (std::isnan(u) && std::isnan(v)) || u == v; }
inline bool same_value(double x, double y) { return same_part(x, y); }
inline bool same_value(const cd &x, const cd &y) {
    return same_part(x.real(), y.real()) && same_part(x.imag(), y.imag());
}
template <class T>
::testing::AssertionResult identical_values(const std::vector<T> &got,
                                            const std::vector<T> &want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes " << got.size() << " vs " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!same_value(got[i], want[i]))
            return ::testing::AssertionFailure() << "element " << i << ": got "
                                                 << got[i] << ", want " << want[i];
    return ::testing::AssertionSuccess();
}
}  // namespace detail

inline ::testing::AssertionResult identical(const std::vector<double> &got,
                                     const std::vector<double> &want) {
    return detail::identical_values(got, want);
}
inline ::testing::AssertionResult identical(const std::vector<cd> &got,
                                     const std::vector<cd> &want) {
    return detail::identical_values(got, want);
}


// A complex product case that C's infinity recovery decides: coef = (inf,
// inf) times window samples that are real or imaginary.  The plain formula
// (ac - bd) + i(ad + bc) meets inf * 0 in both parts and gives (NaN, NaN);
// with recovery each product is infinite in both parts, with C's signs.
struct InfiniteProducts {
    static constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<cd> g = {{2.0, 0.0}, {0.0, 3.0}, {-0.5, 0.0}};
    std::vector<cd> coef = {{inf, inf}};
    std::vector<cd> want = {{inf, inf}, {-inf, inf}, {-inf, -inf}};

    // True when the plain formula gets every product of the case wrong.
    bool plain_formula_fails() const {
        for (const cd &x : g) {
            const double re = inf * x.real() - inf * x.imag();
            const double im = inf * x.imag() + inf * x.real();
            if (!(std::isnan(re) && std::isnan(im))) return false;
        }
        return true;
    }
};

}  // namespace ref
