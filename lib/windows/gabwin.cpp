// Canonical dual and canonical tight windows of the Gabor frame of R
// full-length windows on the lattice (a, M).  In the Walnut domain the frame
// operator splits into c*d independent blocks: with G the p x qR block of
// the windows' factorization, the dual block is (G G^H)^-1 G, solved as a
// Hermitian positive definite system, and the tight block (G G^H)^-1/2 G is
// U V^H of the singular value decomposition G = U S V^H.  Real windows need
// only the blocks s = 0 ... d/2 of their half factorization; the others are
// conjugates.
//
// A block that cannot be inverted means that the windows do not generate a
// frame on this lattice.  The routines then report it and hand back zeros
// rather than a window that is wrong.
#include "linalg.hpp"

#include <algorithm>
#include <climits>
#include <limits>
#include <type_traits>

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Lattice;

enum class Window { dual, tight };

template <class T>
bool all_finite(const T *x, i64 count) {
    for (i64 i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, complex>) {
            if (!std::isfinite(x[i].real()) || !std::isfinite(x[i].imag())) return false;
        } else {
            if (!std::isfinite(x[i])) return false;
        }
    }
    return true;
}

template <class T>
void clear(T *x, i64 count) {
    if (x != nullptr && count > 0)
        std::memset(static_cast<void *>(x), 0, sizeof(T) * static_cast<std::size_t>(count));
}

// The sizes for which the blocks can be handed to BLAS and LAPACK.
bool sizes_valid(const Lattice &lat, int R) {
    return lat.valid && R >= 1 && static_cast<i64>(lat.q) * R <= INT_MAX;
}

// Blocks of a single row g (p = 1, whenever a divides M): the Gram matrix is
// the number |g|^2, the dual row g / |g|^2 and the tight row g / |g| (the
// SVD of a row is |g| with U a phase, which U V^H cancels).  The norm is
// taken scaled by the largest part, so that it neither overflows nor
// underflows.  False when a row vanishes.
bool single_rows(Window kind, const complex *gfac, int columns, i64 count, complex *gdfac) {
    for (i64 block = 0; block < count; ++block) {
        const complex *G = gfac + block * columns;
        complex *X = gdfac + block * columns;
        double largest = 0.0;
        for (int j = 0; j < columns; ++j)
            largest = std::max({largest, std::abs(G[j].real()), std::abs(G[j].imag())});
        if (!(largest > 0.0)) return false;
        const double unit = 1.0 / largest;
        double sum = 0.0;
        for (int j = 0; j < columns; ++j) sum += std::norm(G[j] * unit);
        const double norm = largest * std::sqrt(sum);
        const double factor = kind == Window::dual ? 1.0 / norm / norm : 1.0 / norm;
        for (int j = 0; j < columns; ++j) X[j] = G[j] * factor;
    }
    return true;
}

// The blocks of the factor domain: `count` column-major p x qR matrices of
// `size` values each, the first `count` blocks of the layout.
template <bool Half>
int factor_domain(Window kind, const complex *gfac, int L, int R, int a, int M,
                  complex *gdfac) {
    const Lattice lat = Lattice::of(L, a, M);
    if (!sizes_valid(lat, R)) return TESMAL_BAD_SIZES;
    const int p = lat.p, columns = lat.q * R;
    const i64 size = static_cast<i64>(p) * columns;
    const i64 count = static_cast<i64>(lat.c) * (Half ? lat.d / 2 + 1 : lat.d);
    const auto fail = [&](int status) {
        clear(gdfac, count * size);
        return status;
    };
    // Fewer atoms per block than rows: the blocks have no full rank.
    if (p > columns) return fail(TESMAL_NO_FRAME);
    if (!all_finite(gfac, count * size)) return fail(TESMAL_NONFINITE);
    if (p == 1) return single_rows(kind, gfac, columns, count, gdfac) ? TESMAL_WINDOWS_OK
                                                                       : fail(TESMAL_NO_FRAME);
    const complex one = 1.0, zero = 0.0;
    // A block is numerically rank-deficient when its smallest singular
    // value (for the dual: Cholesky pivot of its Gram matrix, squared) is at
    // most this fraction of its largest, the rank tolerance of LAPACK.
    const double tolerance = std::max(p, columns) * std::numeric_limits<double>::epsilon();

    // Each block of gdfac starts as a copy of the window's block (nothing to
    // copy when they are the same) and is overwritten by the result.  Only
    // the blocks the factorization holds are read: a real window's half
    // layout has no others.
    const auto start = [&](i64 block) {
        complex *X = gdfac + block * size;
        if (X != gfac + block * size) std::copy_n(gfac + block * size, size, X);
        return X;
    };
    if (kind == Window::dual) {
        Block<complex> gram(static_cast<i64>(p) * p);
        for (i64 block = 0; block < count; ++block) {
            complex *X = start(block);
            tesmal_gemm_d(111, 113, p, p, columns, &one, X, p, X, p, &zero, gram.get(), p);
            if (tesmal_posv_d(p, columns, gram.get(), p, X, p) != 0)
                return fail(TESMAL_NO_FRAME);
            // gram now holds the Cholesky factor, with a real diagonal.
            double smallest = gram[0].real(), largest = smallest;
            for (int i = 1; i < p; ++i) {
                smallest = std::min(smallest, gram[i + static_cast<i64>(p) * i].real());
                largest = std::max(largest, gram[i + static_cast<i64>(p) * i].real());
            }
            if (!(smallest * smallest > tolerance * largest * largest))
                return fail(TESMAL_NO_FRAME);
        }
        return TESMAL_WINDOWS_OK;
    }

    // Declared so that S, U and VT are released in this order, while they
    // are allocated S, U, VT.  The decomposition destroys its input, which
    // is the block of gdfac that receives U VT once U and VT are known.
    Block<complex> VT, U;
    Block<double> S(p);
    U = Block<complex>(static_cast<i64>(p) * p);
    VT = Block<complex>(size);
    // Every block has the same size: one workspace serves all.
    tesmal::SvdWorkspace svd(p, columns);
    for (i64 block = 0; block < count; ++block) {
        complex *T = start(block);
        if (svd.decompose(T, p, S.get(), U.get(), p, VT.get(), p) != 0 ||
            !(S[p - 1] > tolerance * S[0]))
            return fail(TESMAL_NO_FRAME);
        tesmal_gemm_d(111, 111, p, columns, p, &one, U.get(), p, VT.get(), p, &zero, T, p);
    }
    return TESMAL_WINDOWS_OK;
}

// Factorize, compute in the factor domain, restore the windows.
template <class T>
int window_long(Window kind, const T *g, int L, int R, int a, int M, T *gd) {
    constexpr bool half = std::is_same_v<T, double>;
    const Lattice lat = Lattice::of(L, a, M);
    const i64 samples = L >= 0 && R >= 0 ? static_cast<i64>(L) * R : 0;
    const auto fail = [&](int status) {
        clear(gd, samples);
        return status;
    };
    if (!sizes_valid(lat, R)) return fail(TESMAL_BAD_SIZES);
    if (lat.p > lat.q * R) return fail(TESMAL_NO_FRAME);
    if (!all_finite(g, samples)) return fail(TESMAL_NONFINITE);

    // One factorization, computed on in place: the windows' blocks become
    // the result's.  Real windows need only the half factorization.
    const i64 values = half ? static_cast<i64>(wfacreal_size(L, a, M)) * R : samples;
    Block<complex> factors(values);
    if constexpr (half)
        wfacreal_d(g, L, R, a, M, factors.get());
    else
        wfac_cd(g, L, R, a, M, factors.get());
    const int status = factor_domain<half>(kind, factors.get(), L, R, a, M, factors.get());
    if (status != TESMAL_WINDOWS_OK) return fail(status);
    if constexpr (half)
        iwfacreal_d(factors.get(), L, R, a, M, gd);
    else
        iwfac_cd(factors.get(), L, R, a, M, gd);
    return TESMAL_WINDOWS_OK;
}

}  // namespace

extern "C" {

int gabdual_long_d(const double *g, int L, int R, int a, int M, double *gd) {
    return window_long(Window::dual, g, L, R, a, M, gd);
}
int gabtight_long_d(const double *g, int L, int R, int a, int M, double *gd) {
    return window_long(Window::tight, g, L, R, a, M, gd);
}
int gabdual_long_cd(const complex *g, int L, int R, int a, int M, complex *gd) {
    return window_long(Window::dual, g, L, R, a, M, gd);
}
int gabtight_long_cd(const complex *g, int L, int R, int a, int M, complex *gd) {
    return window_long(Window::tight, g, L, R, a, M, gd);
}

int gabdual_fac_d(const complex *gfac, int L, int R, int a, int M, complex *gdfac) {
    return factor_domain<false>(Window::dual, gfac, L, R, a, M, gdfac);
}
int gabdualreal_fac_d(const complex *gfac, int L, int R, int a, int M, complex *gdfac) {
    return factor_domain<true>(Window::dual, gfac, L, R, a, M, gdfac);
}
int gabtight_fac_d(const complex *gfac, int L, int R, int a, int M, complex *gdfac) {
    return factor_domain<false>(Window::tight, gfac, L, R, a, M, gdfac);
}
int gabtightreal_fac_d(const complex *gfac, int L, int R, int a, int M, complex *gdfac) {
    return factor_domain<true>(Window::tight, gfac, L, R, a, M, gdfac);
}

}  // extern "C"
