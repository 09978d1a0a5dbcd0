// Canonical dual and tight windows: the entry routines and the factor-domain
// routines against a dense frame operator built from the atoms in plain
// loops (dual = S^-1 g by Gaussian elimination, tight = S^-1/2 g by a Jacobi
// eigen-decomposition), the properties that tie them together, windows with
// known results, and the statuses with all-zero output for windows that give
// no frame, non-finite samples and invalid sizes.
#include "reference.hpp"
#include "tesmal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using ref::cd;

const cd kNaN(NAN, NAN);
constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Case {
    int L, a, M, R;
};

std::ostream &operator<<(std::ostream &os, const Case &c) {
    return os << "L" << c.L << "_a" << c.a << "_M" << c.M << "_R" << c.R;
}

// p = 1 and p > 1, odd and even d, d = 1, a = M and a < M, a > M with two
// windows, one and two windows.
const Case kCases[] = {
    {24, 4, 6, 1},   // c = 2, p = 2, q = 3, d = 2
    {20, 2, 5, 1},   // c = 1, p = 2, q = 5, d = 2
    {24, 2, 6, 1},   // p = 1, d = 4
    {36, 4, 6, 1},   // odd d = 3
    {30, 5, 6, 1},   // d = 1, 5 x 6 blocks
    {24, 6, 6, 1},   // a = M: 1 x 1 blocks
    {24, 6, 6, 2},   // a = M, two windows: 1 x 2 blocks
    {16, 8, 4, 2},   // a = R M: square 2 x 2 blocks, q = 1
    {36, 6, 4, 2},   // p = 3 > q = 2, q R = 4, odd d = 3
    {18, 3, 6, 2},   // p = 1, odd d = 3
    {40, 4, 10, 2},  // c = 2, p = 2, q = 5, d = 2
};

// The dense oracles of a set of windows: their canonical dual and tight
// windows and the condition number of their frame operator, which bounds
// how far any computed window may stray.
struct Dense {
    std::vector<cd> dual, tight;
    double condition;
};

Dense dense_windows(const std::vector<cd> &g, const Case &cs) {
    const auto S = ref::frame_operator(g, cs.L, cs.R, cs.a, cs.M);
    const ref::Eigen eigen = ref::hermitian_eigen(S, cs.L);
    const auto [lo, hi] = std::minmax_element(eigen.values.begin(), eigen.values.end());
    Dense out;
    out.condition = *hi / *lo;
    // The R windows are the columns of an L x R matrix.
    out.dual = ref::solve(S, g, cs.L, cs.R);
    out.tight = ref::apply_function(eigen, g, cs.L, cs.R,
                                    [](double x) { return 1 / std::sqrt(x); });
    return out;
}

// The relative error allowed for a window computed on a frame of condition
// number `condition`.
double window_tolerance(double condition, const Case &cs) {
    return 16 * kEps * condition * std::sqrt(double(cs.L * cs.R));
}

std::vector<cd> identity(int n) {
    std::vector<cd> I(std::size_t(n) * n);
    for (int i = 0; i < n; ++i) I[i + std::size_t(i) * n] = 1.0;
    return I;
}

// The number of values of the half factorization of R windows.
std::size_t half_size(const Case &cs) {
    const ref::WalnutDims dim = ref::walnut_dims(cs.L, cs.a, cs.M);
    return std::size_t(dim.c) * (dim.d / 2 + 1) * dim.p * dim.q * cs.R;
}

// Entry routines by element type and kind.
enum class Kind { dual, tight };

int long_d(Kind kind, const double *g, const Case &cs, double *out) {
    return kind == Kind::dual ? gabdual_long_d(g, cs.L, cs.R, cs.a, cs.M, out)
                              : gabtight_long_d(g, cs.L, cs.R, cs.a, cs.M, out);
}
int long_cd(Kind kind, const cd *g, const Case &cs, cd *out) {
    return kind == Kind::dual ? gabdual_long_cd(g, cs.L, cs.R, cs.a, cs.M, out)
                              : gabtight_long_cd(g, cs.L, cs.R, cs.a, cs.M, out);
}
int fac_full(Kind kind, const cd *gfac, const Case &cs, cd *out) {
    return kind == Kind::dual ? gabdual_fac_d(gfac, cs.L, cs.R, cs.a, cs.M, out)
                              : gabtight_fac_d(gfac, cs.L, cs.R, cs.a, cs.M, out);
}
int fac_half(Kind kind, const cd *gfac, const Case &cs, cd *out) {
    return kind == Kind::dual ? gabdualreal_fac_d(gfac, cs.L, cs.R, cs.a, cs.M, out)
                              : gabtightreal_fac_d(gfac, cs.L, cs.R, cs.a, cs.M, out);
}

const char *kind_name(Kind kind) { return kind == Kind::dual ? "dual" : "tight"; }

// A window routine's result, written into a guarded NaN-filled buffer, with
// its status checked.
std::vector<double> run_d(Kind kind, const std::vector<double> &g, const Case &cs) {
    return ref::into_guarded<double>(std::size_t(cs.L) * cs.R, [&](double *out) {
        EXPECT_EQ(long_d(kind, g.data(), cs, out), TESMAL_WINDOWS_OK) << kind_name(kind) << " _d";
    });
}
std::vector<cd> run_cd(Kind kind, const std::vector<cd> &g, const Case &cs) {
    return ref::into_guarded<cd>(std::size_t(cs.L) * cs.R, [&](cd *out) {
        EXPECT_EQ(long_cd(kind, g.data(), cs, out), TESMAL_WINDOWS_OK) << kind_name(kind) << " _cd";
    });
}

class Gabwin : public ::testing::TestWithParam<Case> {
  protected:
    const Case &cs() const { return GetParam(); }
    std::size_t size() const { return std::size_t(cs().L) * cs().R; }
    // Random windows; the tests check that their frame is not too
    // ill-conditioned for the tolerances to mean something.
    template <class T>
    std::vector<T> windows(unsigned seed) const {
        std::vector<T> g;
        if constexpr (std::is_same_v<T, cd>)
            g = ref::random_complex(size(), seed);
        else
            g = ref::random_real(size(), seed);
        return g;
    }
};

TEST_P(Gabwin, DualIsInverseFrameOperatorApplied) {
    const auto g = windows<cd>(61);
    const Dense want = dense_windows(g, cs());
    ASSERT_LT(want.condition, 1e6) << "test windows too ill-conditioned";
    const double tol = window_tolerance(want.condition, cs());
    EXPECT_TRUE(ref::all_close_within(run_cd(Kind::dual, g, cs()), want.dual, tol)) << "complex";

    const auto gr = windows<double>(62);
    const Dense want_r = dense_windows(ref::to_complex(gr), cs());
    ASSERT_LT(want_r.condition, 1e6) << "test windows too ill-conditioned";
    EXPECT_TRUE(ref::all_close_within(run_d(Kind::dual, gr, cs()), want_r.dual,
                                      window_tolerance(want_r.condition, cs())))
        << "real";
}

// The tight windows are S^-1/2 g, their own frame operator is the identity,
// and being tight already they come back unchanged.
TEST_P(Gabwin, TightIsInverseSquareRootApplied) {
    const auto g = windows<cd>(63);
    const Dense want = dense_windows(g, cs());
    ASSERT_LT(want.condition, 1e6) << "test windows too ill-conditioned";
    const double tol = window_tolerance(want.condition, cs());
    const auto tight = run_cd(Kind::tight, g, cs());
    EXPECT_TRUE(ref::all_close_within(tight, want.tight, tol)) << "complex";
    EXPECT_TRUE(ref::all_close_within(ref::frame_operator(tight, cs().L, cs().R, cs().a, cs().M),
                                      identity(cs().L), tol))
        << "frame operator of the complex tight windows";
    EXPECT_TRUE(ref::all_close_within(run_cd(Kind::tight, tight, cs()), tight, tol))
        << "tight of tight";

    const auto gr = windows<double>(64);
    const Dense want_r = dense_windows(ref::to_complex(gr), cs());
    ASSERT_LT(want_r.condition, 1e6) << "test windows too ill-conditioned";
    const double tol_r = window_tolerance(want_r.condition, cs());
    const auto tight_r = run_d(Kind::tight, gr, cs());
    EXPECT_TRUE(ref::all_close_within(tight_r, want_r.tight, tol_r)) << "real";
    EXPECT_TRUE(ref::all_close_within(
        ref::frame_operator(ref::to_complex(tight_r), cs().L, cs().R, cs().a, cs().M),
        identity(cs().L), tol_r))
        << "frame operator of the real tight windows";
    EXPECT_TRUE(ref::all_close_within(run_d(Kind::tight, tight_r, cs()), tight_r, tol_r))
        << "tight of tight, real";
}

// The canonical dual frame has frame operator S^-1, so its dual is g again.
TEST_P(Gabwin, DualOfDualIsWindow) {
    const auto g = windows<cd>(65);
    const Dense want = dense_windows(g, cs());
    ASSERT_LT(want.condition, 1e6) << "test windows too ill-conditioned";
    const auto twice = run_cd(Kind::dual, run_cd(Kind::dual, g, cs()), cs());
    EXPECT_TRUE(ref::all_close_within(twice, g, 2 * window_tolerance(want.condition, cs())))
        << "complex";

    const auto gr = windows<double>(66);
    const Dense want_r = dense_windows(ref::to_complex(gr), cs());
    ASSERT_LT(want_r.condition, 1e6) << "test windows too ill-conditioned";
    const auto twice_r = run_d(Kind::dual, run_d(Kind::dual, gr, cs()), cs());
    EXPECT_TRUE(ref::all_close_within(twice_r, gr, 2 * window_tolerance(want_r.condition, cs())))
        << "real";
}

// On a real window the complex routines give the real routines' windows
// with zero imaginary parts.
TEST_P(Gabwin, RealAndComplexRoutinesAgreeOnRealWindows) {
    const auto g = windows<double>(67);
    const Dense want = dense_windows(ref::to_complex(g), cs());
    ASSERT_LT(want.condition, 1e6) << "test windows too ill-conditioned";
    const double tol = window_tolerance(want.condition, cs());
    for (Kind kind : {Kind::dual, Kind::tight}) {
        const auto real = run_d(kind, g, cs());
        const auto complex = run_cd(kind, ref::to_complex(g), cs());
        EXPECT_TRUE(ref::all_close_within(complex, real, tol)) << kind_name(kind);
    }
}

// The factor-domain routines on factorizations made by the library give the
// plain-loop factorization of the dense oracle's windows.  The real variants
// get the half layout in a buffer of the full length whose blocks beyond it
// are NaN (they must not be read), and write only the half layout.
TEST_P(Gabwin, FactorDomainGivesFactorizationOfDenseWindows) {
    const Case c = cs();
    const auto g = windows<cd>(68);
    const Dense want = dense_windows(g, c);
    ASSERT_LT(want.condition, 1e6) << "test windows too ill-conditioned";
    std::vector<cd> gfac(size(), kNaN);
    wfac_cd(g.data(), c.L, c.R, c.a, c.M, gfac.data());
    for (Kind kind : {Kind::dual, Kind::tight}) {
        const auto got = ref::into_guarded<cd>(size(), [&](cd *out) {
            EXPECT_EQ(fac_full(kind, gfac.data(), c, out), TESMAL_WINDOWS_OK) << kind_name(kind);
        });
        const auto expected =
            ref::walnut(kind == Kind::dual ? want.dual : want.tight, c.L, c.R, c.a, c.M);
        EXPECT_TRUE(
            ref::all_close_within(got, expected, window_tolerance(want.condition, c)))
            << kind_name(kind) << ", full layout";
    }

    const auto gr = windows<double>(69);
    const Dense want_r = dense_windows(ref::to_complex(gr), c);
    ASSERT_LT(want_r.condition, 1e6) << "test windows too ill-conditioned";
    std::vector<cd> half(size(), kNaN);
    wfacreal_d(gr.data(), c.L, c.R, c.a, c.M, half.data());
    const std::size_t kept = half_size(c);
    for (Kind kind : {Kind::dual, Kind::tight}) {
        std::vector<cd> out(size() + 1, kNaN);
        EXPECT_EQ(fac_half(kind, half.data(), c, out.data()), TESMAL_WINDOWS_OK) << kind_name(kind);
        for (std::size_t i = kept; i < out.size(); ++i)
            ASSERT_TRUE(ref::is_nan(out[i]))
                << kind_name(kind) << ": value " << i << " beyond the half layout written";
        out.resize(kept);
        auto expected =
            ref::walnut(kind == Kind::dual ? want_r.dual : want_r.tight, c.L, c.R, c.a, c.M);
        expected.resize(kept);
        EXPECT_TRUE(
            ref::all_close_within(out, expected, window_tolerance(want_r.condition, c)))
            << kind_name(kind) << ", half layout";
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, Gabwin, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::ostringstream name;
    name << info.param;
    return name.str();
});

// ---------------------------------------------------------------------------
// A box window: samples 0 ... 3 equal to 1, on L = 12 with M = 4 channels.
// Its frame operator is M = 4 times the number 4/a of translates covering a
// sample, times the identity (the sum over the channels leaves only pairs of
// samples congruent modulo M, and no translate covers two of them), so the
// dual is a/16 and the tight window sqrt(a/16) on the support, zero
// elsewhere.
// ---------------------------------------------------------------------------

TEST(GabwinBox, KnownDualAndTightWindows) {
    struct Row {
        int a;
        Kind kind;
        double value;
    };
    const Row rows[] = {
        {4, Kind::dual, 0.25},
        {4, Kind::tight, 0.5},
        {2, Kind::dual, 0.125},
        {2, Kind::tight, 1 / std::sqrt(8.0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "a " << row.a << ", " << kind_name(row.kind));
        const Case cs{12, row.a, 4, 1};
        std::vector<double> box(12, 0.0), want(12, 0.0);
        for (int l = 0; l < 4; ++l) {
            box[l] = 1.0;
            want[l] = row.value;
        }
        EXPECT_TRUE(ref::all_close(run_d(row.kind, box, cs), want, 12)) << "real";
        EXPECT_TRUE(ref::all_close(run_cd(row.kind, ref::to_complex(box), cs), want, 12))
            << "complex";
    }
}

// ---------------------------------------------------------------------------
// Statuses and output on failure
// ---------------------------------------------------------------------------

// How the failing windows are made.
enum class Make {
    zeros,        // all samples zero
    periodic,     // M-periodic: rows k and k + 1 of every block are equal
    last_residue, // M-periodic on the residue class c - 1 only: only the
                  // blocks r = c - 1 have two equal rows, the others are
                  // fine and computed first
    random,       // random samples
    nan,          // random with one NaN sample
    inf,          // random with one infinite sample
    minus_inf,    // random with one negative infinite sample
};

std::vector<double> make_windows(Make make, const Case &cs) {
    const std::size_t size = std::size_t(cs.L) * cs.R;
    auto g = ref::random_real(size, 71);
    const int c = ref::walnut_dims(cs.L, cs.a, cs.M).c;
    switch (make) {
        case Make::zeros:
            std::fill(g.begin(), g.end(), 0.0);
            break;
        case Make::periodic:
        case Make::last_residue:
            for (int w = 0; w < cs.R; ++w)
                for (int l = cs.M; l < cs.L; ++l)
                    if (make == Make::periodic || l % c == c - 1)
                        g[l + std::size_t(w) * cs.L] = g[l % cs.M + std::size_t(w) * cs.L];
            break;
        case Make::random:
            break;
        case Make::nan:
            g[size - 3] = NAN;
            break;
        case Make::inf:
            g[size / 2] = INFINITY;
            break;
        case Make::minus_inf:
            g[1] = -INFINITY;
            break;
    }
    return g;
}

// All eight routines on one set of windows: the status, and all-zero output
// (the L*R samples of the entry routines and of the full factor domain, the
// half layout of the real factor domain) followed by untouched sentinels.
void expect_failure(const std::vector<double> &g, const Case &cs, int status) {
    const std::size_t size = std::size_t(cs.L) * cs.R;
    const auto gc = ref::to_complex(g);
    std::vector<cd> full(size, kNaN), half(size, kNaN);
    wfac_cd(gc.data(), cs.L, cs.R, cs.a, cs.M, full.data());
    wfacreal_d(g.data(), cs.L, cs.R, cs.a, cs.M, half.data());
    for (Kind kind : {Kind::dual, Kind::tight}) {
        SCOPED_TRACE(kind_name(kind));
        std::vector<double> out_d(size + 1, NAN);
        EXPECT_EQ(long_d(kind, g.data(), cs, out_d.data()), status) << "_long_d";
        EXPECT_TRUE(ref::zeroed_then_guard(out_d, size)) << "_long_d";
        std::vector<cd> out_cd(size + 1, kNaN);
        EXPECT_EQ(long_cd(kind, gc.data(), cs, out_cd.data()), status) << "_long_cd";
        EXPECT_TRUE(ref::zeroed_then_guard(out_cd, size)) << "_long_cd";
        std::vector<cd> out_full(size + 1, kNaN);
        EXPECT_EQ(fac_full(kind, full.data(), cs, out_full.data()), status) << "_fac_d";
        EXPECT_TRUE(ref::zeroed_then_guard(out_full, size)) << "_fac_d";
        std::vector<cd> out_half(size + 1, kNaN);
        EXPECT_EQ(fac_half(kind, half.data(), cs, out_half.data()), status) << "real_fac_d";
        EXPECT_TRUE(ref::zeroed_then_guard(out_half, half_size(cs))) << "real_fac_d";
    }
}

TEST(GabwinFailure, NoFrameOrNonfiniteGivesStatusAndZeros) {
    struct Row {
        const char *what;
        Case cs;
        Make make;
        int status;
    };
    const Row rows[] = {
        {"all-zero window", {24, 4, 6, 1}, Make::zeros, TESMAL_NO_FRAME},
        {"all-zero windows, square blocks", {16, 8, 4, 2}, Make::zeros, TESMAL_NO_FRAME},
        {"M-periodic window", {24, 4, 6, 1}, Make::periodic, TESMAL_NO_FRAME},
        {"M-periodic window, d = 1", {30, 5, 6, 1}, Make::periodic, TESMAL_NO_FRAME},
        {"M-periodic windows, square blocks", {16, 8, 4, 2}, Make::periodic, TESMAL_NO_FRAME},
        {"M-periodic windows, p = 3", {36, 6, 4, 2}, Make::periodic, TESMAL_NO_FRAME},
        {"blocks r = 1 only rank-deficient", {24, 4, 6, 1}, Make::last_residue,
         TESMAL_NO_FRAME},
        {"blocks r = 1 only rank-deficient, odd d", {36, 4, 6, 1}, Make::last_residue,
         TESMAL_NO_FRAME},
        {"blocks r = 1 only rank-deficient, two windows", {40, 4, 10, 2}, Make::last_residue,
         TESMAL_NO_FRAME},
        {"a > M, one window", {16, 8, 4, 1}, Make::random, TESMAL_NO_FRAME},
        {"a > 2 M, two windows", {24, 12, 4, 2}, Make::random, TESMAL_NO_FRAME},
        {"NaN sample", {24, 4, 6, 1}, Make::nan, TESMAL_NONFINITE},
        {"NaN sample, two windows", {36, 4, 6, 2}, Make::nan, TESMAL_NONFINITE},
        {"infinite sample", {24, 4, 6, 2}, Make::inf, TESMAL_NONFINITE},
        {"negative infinite sample", {20, 2, 5, 1}, Make::minus_inf, TESMAL_NONFINITE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.what << " (" << row.cs << ")");
        expect_failure(make_windows(row.make, row.cs), row.cs, row.status);
    }
}

// The real factor-domain routines read only the half layout, so a NaN
// inside it is reported and one beyond it (previous tests) is not.
TEST(GabwinFailure, NonfiniteFactorValueInHalfLayout) {
    const Case cs{36, 4, 6, 1};
    const auto g = ref::random_real(std::size_t(cs.L) * cs.R, 72);
    std::vector<cd> half(std::size_t(cs.L) * cs.R, kNaN);
    wfacreal_d(g.data(), cs.L, cs.R, cs.a, cs.M, half.data());
    half[half_size(cs) - 1] = cd(0.0, INFINITY);
    for (Kind kind : {Kind::dual, Kind::tight}) {
        std::vector<cd> out(half.size() + 1, kNaN);
        EXPECT_EQ(fac_half(kind, half.data(), cs, out.data()), TESMAL_NONFINITE) << kind_name(kind);
        EXPECT_TRUE(ref::zeroed_then_guard(out, half_size(cs))) << kind_name(kind);
    }
}

// The rank threshold in the factor domain.  On L = 30, a = 2, M = 5 the
// blocks are 2 x 5 (tolerance max(p, q R) eps = 5 eps) and there are three
// of them; the last block of the half layout (s = 1) is diag(1, r) padded
// with zero columns, whose singular values and Cholesky pivots of G G^H are
// 1 and r, the other blocks random.  The dual rejects the block when r^2 is
// at most 5 eps, the tight window when r is; the ratios bracket these
// thresholds and lie between them and the smaller 2 eps.  An accepted block
// gives the dual block diag(1, 1/r) and the tight block diag(1, 1).
TEST(GabwinRankThreshold, NearlySingularBlock) {
    struct Row {
        double r;
        int dual, tight;
    };
    const int ok = TESMAL_WINDOWS_OK, no = TESMAL_NO_FRAME;
    const Row rows[] = {
        {1e-6, ok, ok},    {4.5e-8, ok, ok}, {2.8e-8, no, ok},  // r^2 = 2.0e-15, 7.8e-16
        {1e-10, no, ok},   {2e-15, no, ok},  {8e-16, no, no},  {1e-20, no, no},
        {0.0, no, no},
    };
    const Case cs{30, 2, 5, 1};
    const std::size_t size = 30, block = 10, kept = half_size(cs);
    ASSERT_EQ(kept, 2 * block);
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "r " << row.r);
        auto full = ref::random_complex(size, 73);
        std::vector<cd> special(block, 0.0);
        special[0] = 1.0;       // entry (0, 0)
        special[3] = row.r;     // entry (1, 1)
        std::copy(special.begin(), special.end(), full.begin() + block);
        auto half = full;
        std::fill(half.begin() + kept, half.end(), kNaN);
        for (Kind kind : {Kind::dual, Kind::tight}) {
            SCOPED_TRACE(kind_name(kind));
            const int status = kind == Kind::dual ? row.dual : row.tight;
            std::vector<cd> want(block, 0.0);
            want[0] = 1.0;
            want[3] = kind == Kind::dual ? 1 / row.r : 1.0;
            for (bool real : {false, true}) {
                std::vector<cd> out(size + 1, kNaN);
                const int got = real ? fac_half(kind, half.data(), cs, out.data())
                                     : fac_full(kind, full.data(), cs, out.data());
                EXPECT_EQ(got, status) << (real ? "half layout" : "full layout");
                if (status != TESMAL_WINDOWS_OK) {
                    EXPECT_TRUE(ref::zeroed_then_guard(out, real ? kept : size));
                    continue;
                }
                const std::vector<cd> result(out.begin() + block, out.begin() + 2 * block);
                EXPECT_TRUE(ref::all_close_within(result, want, 1e3 * kEps))
                    << (real ? "half layout" : "full layout");
            }
        }
    }
}

// Invalid sizes: nothing is read (null windows).  The entry routines zero
// their L*R samples (none for negative L or R), the factor-domain routines
// write nothing.
TEST(GabwinFailure, InvalidSizes) {
    const Case rows[] = {
        {12, 0, 4, 1},   // a = 0
        {12, -4, 4, 1},  // a < 0
        {12, 4, 0, 1},   // M = 0
        {12, 4, -4, 1},  // M < 0
        {12, 4, 4, 0},   // R = 0
        {12, 4, 4, -1},  // R < 0
        {10, 4, 4, 1},   // L not a multiple of lcm(a, M) = 4
        {20, 4, 6, 2},   // L a multiple of a and of M, not of lcm = 12
        {0, 4, 4, 1},    // L = 0
        {-8, 4, 4, 1},   // L < 0
    };
    for (const Case &cs : rows) {
        SCOPED_TRACE(::testing::Message() << cs);
        const std::size_t zeros = cs.L > 0 && cs.R > 0 ? std::size_t(cs.L) * cs.R : 0;
        for (Kind kind : {Kind::dual, Kind::tight}) {
            SCOPED_TRACE(kind_name(kind));
            std::vector<double> out_d(zeros + 1, NAN);
            EXPECT_EQ(long_d(kind, nullptr, cs, out_d.data()), TESMAL_BAD_SIZES);
            EXPECT_TRUE(ref::zeroed_then_guard(out_d, zeros));
            std::vector<cd> out_cd(zeros + 1, kNaN);
            EXPECT_EQ(long_cd(kind, nullptr, cs, out_cd.data()), TESMAL_BAD_SIZES);
            EXPECT_TRUE(ref::zeroed_then_guard(out_cd, zeros));
            std::vector<cd> out_fac(64, kNaN);
            EXPECT_EQ(fac_full(kind, nullptr, cs, out_fac.data()), TESMAL_BAD_SIZES);
            EXPECT_EQ(fac_half(kind, nullptr, cs, out_fac.data()), TESMAL_BAD_SIZES);
            EXPECT_TRUE(ref::zeroed_then_guard(out_fac, 0));
        }
    }
}

// q R beyond the int range (q = 65536, R = 32769) cannot be handed to BLAS:
// the factor-domain routines refuse the sizes without reading or writing.
TEST(GabwinFailure, ColumnCountBeyondIntRange) {
    const Case cs{65536, 1, 65536, 32769};
    for (Kind kind : {Kind::dual, Kind::tight}) {
        std::vector<cd> out(16, kNaN);
        EXPECT_EQ(fac_full(kind, nullptr, cs, out.data()), TESMAL_BAD_SIZES) << kind_name(kind);
        EXPECT_EQ(fac_half(kind, nullptr, cs, out.data()), TESMAL_BAD_SIZES) << kind_name(kind);
        EXPECT_TRUE(ref::zeroed_then_guard(out, 0)) << kind_name(kind);
    }
}

}  // namespace
