// Full-length forward DGT by the Walnut algorithm: the one-shot routines and
// the plan families against the defining sum, the Walnut cores against the
// periodized product of signal and window, delta windows, and sizes outside
// the domain.
#include "reference.hpp"
#include "tesmal.h"

#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ref::cd;

// Sizes of one transform: signal length, time shift and number of channels. N() is the number of
// time shifts and uses integer division, so it is exact only when a divides L; 24 / 2 gives 12
// columns.
struct Lat {
    int L, a, M;
    int N() const { return L / a; }
};

// Builds tokens such as L24_a2_M6. They end up in the generated test names, where GoogleTest
// accepts only letters, digits and underscores, so keep other punctuation out.
std::ostream &operator<<(std::ostream &os, const Lat &lat) {
    return os << "L" << lat.L << "_a" << lat.a << "_M" << lat.M;
}

// In every row L is a multiple of both a and M, which keeps L / a and L / M exact. In the notes c
// = gcd(a, M), p = a / c, q = M / c and d = L / lcm(a, M); for {48, 4, 6} that gives 2, 2, 3 and
// 48 / 12 = 4. A new row has to keep L divisible by lcm(a, M).
const Lat kLattices[] = {
    {24, 2, 6},  // p = 1 (a divides M)
    {16, 8, 4},  // q = 1 (M divides a)
    {30, 5, 6},  // d = 1
    {36, 6, 4},  // odd d = 3
    {24, 6, 6},  // a = M
    {48, 4, 6},  // c = 2, p = 2, q = 3, d = 4
    {60, 4, 5},  // c = 1, odd M
    {12, 2, 3},  // M = 3: the half transform keeps rows 0 and 1
};

// Phase conventions as passed; every nonzero value is time-invariant.
dgt_phasetype phase(int pt) { return static_cast<dgt_phasetype>(pt); }

// Prefill for output buffers. An element that a transform skips, or adds to instead of assigning,
// stays NaN and cannot pass for a plausible zero.
const cd kNaN(NAN, NAN);

// Element (m, n, w) of the time-domain columns left by the Walnut cores:
// sum_j f(m + j M, w) conj(g((m + j M - n a) mod L)).
template <class T>
std::vector<cd> periodized(const std::vector<T> &f, const std::vector<T> &g,
                           const Lat &lat, int W) {
    const int L = lat.L, a = lat.a, M = lat.M, N = lat.N();
    std::vector<cd> out(std::size_t(M) * N * W);
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n)
            for (int m = 0; m < M; ++m) {
                // Direct evaluation with no factorization, so the expected value shares no
                // shortcut with the code under test.
                cd sum = 0;
                // Steps through the L / M samples congruent to m modulo M. With L = 24, M = 6 and
                // m = 1 these are 1, 7, 13 and 19; for n = 3 and a = 2 the first reads the window
                // at (1 - 6) mod 24 = 19. The shift goes negative, hence the modulo before
                // indexing.
                for (int l = m; l < L; l += M)
                    sum += cd(f[l + std::size_t(w) * L]) *
                           std::conj(cd(g[ref::mod(l - std::int64_t{n} * a, L)]));
                // Channel index m runs fastest, then time shift n, then signal w. Comparisons are
                // elementwise, so this order has to match the layout the cores write.
                out[m + std::size_t(n) * M + std::size_t(w) * M * N] = sum;
            }
    return out;
}

// The first `rows` rows of each column of a coefficient array of M rows.
std::vector<cd> leading_rows(const std::vector<cd> &c, int M, int rows) {
    std::vector<cd> out;
    // c.size() / M counts columns over all signals, N * W of them, so no separate W is needed.
    // rows must not exceed M, or the copy would run into the next column.
    for (std::size_t col = 0; col < c.size() / M; ++col)
        out.insert(out.end(), c.begin() + col * M, c.begin() + col * M + rows);
    return out;
}

// ---------------------------------------------------------------------------
// Transforms on lattices x channels x phase conventions
// ---------------------------------------------------------------------------

class DgtLong : public ::testing::TestWithParam<std::tuple<Lat, int, int>> {
  protected:
    const Lat &lat() const { return std::get<0>(GetParam()); }
    int L() const { return lat().L; }
    int a() const { return lat().a; }
    int M() const { return lat().M; }
    // Rows kept by the half transform: 4 for M = 6, 3 for M = 5, 2 for M = 3. For real signal and
    // window the remaining rows are conjugates, row M - m mirroring row m, so they carry no extra
    // information.
    int M2() const { return M() / 2 + 1; }
    int W() const { return std::get<1>(GetParam()); }
    int pt() const { return std::get<2>(GetParam()); }
    // The reference takes a flag while the library takes a phase value; mapping each nonzero value
    // to true lets the parameter 5 share the reference result of 1.
    bool timeinv() const { return pt() != 0; }
    std::size_t signal_size() const { return std::size_t(L()) * W(); }
    // Widening the first factor makes the whole product a std::size_t computation rather than an
    // int one.
    std::size_t coef_size(int rows) const { return std::size_t(rows) * lat().N() * W(); }
};

TEST_P(DgtLong, OneShotComplexMatchesDefiningSum) {
    const auto f = ref::random_complex(signal_size(), 1);
    const auto g = ref::random_complex(L(), 2);
    std::vector<cd> c(coef_size(M()), kNaN);
    dgt_long_cd(f.data(), g.data(), L(), W(), a(), M(), phase(pt()), c.data());
    // The last argument, L, is the number of products summed into each coefficient. The core tests
    // pass L / M for the same reason, as their sums have only that many terms.
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f, g, L(), W(), a(), M(), timeinv()), L()));
}

TEST_P(DgtLong, OneShotRealMatchesDefiningSumAndComplexTwin) {
    const auto f = ref::random_real(signal_size(), 3);
    const auto g = ref::random_real(L(), 4);
    std::vector<cd> c(coef_size(M()), kNaN);
    dgt_long_d(f.data(), g.data(), L(), W(), a(), M(), phase(pt()), c.data());
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f, g, L(), W(), a(), M(), timeinv()), L()));

    // The same samples with zero imaginary parts go through the complex routine. The two results
    // are compared with a tolerance, since real and complex code paths need not round alike.
    const auto fc = ref::to_complex(f), gc = ref::to_complex(g);
    std::vector<cd> twin(coef_size(M()), kNaN);
    dgt_long_cd(fc.data(), gc.data(), L(), W(), a(), M(), phase(pt()), twin.data());
    EXPECT_TRUE(ref::all_close(c, twin, L()));
}

TEST_P(DgtLong, RealFromComplexFactorizationMatchesDefiningSum) {
    const auto f = ref::random_real(signal_size(), 5);
    const auto g = ref::random_real(L(), 6);
    const auto gc = ref::to_complex(g);
    // The factorization takes L complex values, as many as the window has samples.
    std::vector<cd> gfac(L());
    // Must run before dgt_fac_r_d, which takes the factored window in place of g. Factoring
    // through the complex routine checks that its output is interchangeable with a real window's
    // factorization.
    wfac_cd(gc.data(), L(), 1, a(), M(), gfac.data());
    std::vector<cd> c(coef_size(M()), kNaN);
    dgt_fac_r_d(f.data(), gfac.data(), L(), W(), a(), M(), phase(pt()), c.data());
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f, g, L(), W(), a(), M(), timeinv()), L()));
}

TEST_P(DgtLong, HalfIsLeadingRowsOfFull) {
    const auto f = ref::random_real(signal_size(), 7);
    const auto g = ref::random_real(L(), 8);
    std::vector<cd> half(coef_size(M2()), kNaN);
    dgtreal_long_d(f.data(), g.data(), L(), W(), a(), M(), phase(pt()), half.data());
    EXPECT_TRUE(ref::all_close(half, ref::dgt(f, g, L(), W(), a(), M(), timeinv(), M2()), L()));

    std::vector<cd> full(coef_size(M()), kNaN);
    dgt_long_d(f.data(), g.data(), L(), W(), a(), M(), phase(pt()), full.data());
    // The half result is packed with M2 rows per column and the full one with M, so equal
    // coefficients sit at different offsets. leading_rows repacks the full array before the
    // comparison.
    EXPECT_TRUE(ref::all_close(half, leading_rows(full, M(), M2()), L()));
}

// Two executions with the buffer at f refilled in between; the second runs
// on a copy of the record, which shares the plan.  The window is spoilt
// after init to show that only init reads it.
TEST_P(DgtLong, ComplexPlanTransformsRefilledSignal) {
    auto f = ref::random_complex(signal_size(), 9);
    auto g = ref::random_complex(L(), 10);
    const auto g_init = g;
    std::vector<cd> c(coef_size(M()), kNaN);
    // The plan is bound to the storage of f and c: later executions take no pointers, so neither
    // vector may be resized or reallocated before the plan is released.
    const dgt_long_plan_d plan = dgt_long_init_d(f.data(), g.data(), L(), W(), a(), M(),
                                                 c.data(), phase(pt()), FFTW_MEASURE);
    std::fill(g.begin(), g.end(), kNaN);

    dgt_long_execute_d(plan);
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f, g_init, L(), W(), a(), M(), timeinv()), L()));
    const auto first = c;
    dgt_long_execute_d(plan);
    // Exact equality is intended: the same plan on the same input must reproduce each bit. An
    // execution that altered f or the stored window factors, or depended on leftovers in its work
    // arrays, would show up here.
    EXPECT_EQ(c, first);

    const auto f2 = ref::random_complex(signal_size(), 19);
    // Copies into the existing storage because the plan still refers to that address. Merely
    // pointing f at another buffer would leave the plan reading the old one.
    std::copy(f2.begin(), f2.end(), f.begin());
    const dgt_long_plan_d copy = plan;
    dgt_long_execute_d(copy);
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f2, g_init, L(), W(), a(), M(), timeinv()), L()));
    // Released once, through the copy. Both records hold the same pointers, so a second call on
    // plan would free them twice, and plan must not be executed after this.
    dgt_long_done_d(copy);
}

// Same sequence as the complex plan test, with real input and M2 output rows per column: execute,
// repeat exactly, refill in place, execute through a copy, release once.
TEST_P(DgtLong, HalfPlanTransformsRefilledSignal) {
    auto f = ref::random_real(signal_size(), 11);
    auto g = ref::random_real(L(), 12);
    const auto g_init = g;
    std::vector<cd> c(coef_size(M2()), kNaN);
    const dgtreal_long_plan_d plan = dgtreal_long_init_d(
        f.data(), g.data(), L(), W(), a(), M(), c.data(), phase(pt()), FFTW_MEASURE);
    // From here a read of g would spread NaN into the coefficients; the expected values come from
    // the copy g_init.
    std::fill(g.begin(), g.end(), NAN);

    dgtreal_long_execute_d(plan);
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f, g_init, L(), W(), a(), M(), timeinv(), M2()), L()));
    const auto first = c;
    dgtreal_long_execute_d(plan);
    EXPECT_EQ(c, first);

    const auto f2 = ref::random_real(signal_size(), 21);
    std::copy(f2.begin(), f2.end(), f.begin());
    const dgtreal_long_plan_d copy = plan;
    dgtreal_long_execute_d(copy);
    EXPECT_TRUE(ref::all_close(c, ref::dgt(f2, g_init, L(), W(), a(), M(), timeinv(), M2()), L()));
    dgtreal_long_done_d(copy);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Lat, int, int>> &info) {
    std::ostringstream name;
    // Yields names such as L24_a2_M6_W1_pt0. All three parameters appear, so the names stay unique
    // across the product.
    name << std::get<0>(info.param) << "_W" << std::get<1>(info.param) << "_pt"
         << std::get<2>(info.param);
    return name.str();
}

// Eight lattices, three signal counts and three phase values give 72 cases for each test of the
// suite.
INSTANTIATE_TEST_SUITE_P(Lattices, DgtLong,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::Values(1, 2, 3),
                                            ::testing::Values(0, 1, 5)),
                         case_name);

// Every nonzero phase value is the time-invariant convention, bit for bit.
TEST(DgtLongPhase, AnyNonzeroValueActsAsTimeInvariant) {
    // The lattice matters for the final inequality: the two conventions differ by exp(-2 pi i m n
    // a / M), and with a = 4, M = 6 this is not 1 at m = n = 1. If M divided a, as with a = 8 and
    // M = 4, the factor would be 1 throughout.
    const Lat lat{48, 4, 6};
    const int W = 2, M2 = lat.M / 2 + 1;
    const auto f = ref::random_complex(std::size_t(lat.L) * W, 61);
    const auto g = ref::random_complex(lat.L, 62);
    const auto fr = ref::random_real(std::size_t(lat.L) * W, 63);
    const auto gr = ref::random_real(lat.L, 64);
    // With N = 12 and W = 2 the full arrays hold 6 * 12 * 2 = 144 values and the half arrays 4 *
    // 12 * 2 = 96.
    const std::size_t full = std::size_t(lat.M) * lat.N() * W, half = std::size_t(M2) * lat.N() * W;
    std::vector<cd> c1(full), c5(full), r1(full), r5(full), h1(half), h5(half);
    dgt_long_cd(f.data(), g.data(), lat.L, W, lat.a, lat.M, TIMEINV, c1.data());
    dgt_long_cd(f.data(), g.data(), lat.L, W, lat.a, lat.M, phase(5), c5.data());
    EXPECT_EQ(c1, c5);
    dgt_long_d(fr.data(), gr.data(), lat.L, W, lat.a, lat.M, TIMEINV, r1.data());
    dgt_long_d(fr.data(), gr.data(), lat.L, W, lat.a, lat.M, phase(5), r5.data());
    EXPECT_EQ(r1, r5);
    dgtreal_long_d(fr.data(), gr.data(), lat.L, W, lat.a, lat.M, TIMEINV, h1.data());
    dgtreal_long_d(fr.data(), gr.data(), lat.L, W, lat.a, lat.M, phase(5), h5.data());
    EXPECT_EQ(h1, h5);
    // And it differs from the frequency-invariant result.
    std::vector<cd> c0(full);
    dgt_long_cd(f.data(), g.data(), lat.L, W, lat.a, lat.M, FREQINV, c0.data());
    EXPECT_NE(c0, c1);
}

// ---------------------------------------------------------------------------
// The Walnut cores: time-domain columns before phase lock and column DFTs
// ---------------------------------------------------------------------------

class WalnutCore : public ::testing::TestWithParam<std::tuple<Lat, int>> {
  protected:
    const Lat &lat() const { return std::get<0>(GetParam()); }
    int L() const { return lat().L; }
    int a() const { return lat().a; }
    int M() const { return lat().M; }
    int W() const { return std::get<1>(GetParam()); }
    std::size_t cols_size() const { return std::size_t(M()) * lat().N() * W(); }
};

TEST_P(WalnutCore, ComplexPlanLeavesPeriodizedProduct) {
    const auto f = ref::random_complex(std::size_t(L()) * W(), 31);
    const auto g = ref::random_complex(L(), 32);
    std::vector<cd> cols(cols_size(), kNaN);
    // The core writes its columns to the output array given here, so cols has the size of a full
    // coefficient array, M * N * W.
    const dgt_long_plan_d plan =
        dgt_long_init_d(f.data(), g.data(), L(), W(), a(), M(), cols.data(), TIMEINV, FFTW_ESTIMATE);
    // Runs the core alone instead of dgt_long_execute_d, so cols keeps time-domain values. The
    // phase passed at init therefore has no bearing on the expected result.
    dgt_walnut_plan_d(plan);
    dgt_long_done_d(plan);
    EXPECT_TRUE(ref::all_close(cols, periodized(f, g, lat(), W()), L() / M()));
}

TEST_P(WalnutCore, RealSignalsLeavePeriodizedProduct) {
    const auto f = ref::random_real(std::size_t(L()) * W(), 33);
    const auto g = ref::random_real(L(), 34);
    std::vector<cd> gfac(L());
    // The plan-free core takes a factored window, so the factorization is done by hand here. Its
    // output columns are complex even though f and g are real.
    wfac_d(g.data(), L(), 1, a(), M(), gfac.data());
    std::vector<cd> cols(cols_size(), kNaN);
    dgt_walnut_r_d(f.data(), gfac.data(), L(), W(), a(), M(), cols.data());
    EXPECT_TRUE(ref::all_close(cols, periodized(f, g, lat(), W()), L() / M()));
}

TEST_P(WalnutCore, HalfPlanLeavesRealPeriodizedProduct) {
    const auto f = ref::random_real(std::size_t(L()) * W(), 35);
    const auto g = ref::random_real(L(), 36);
    // Needed only to create the plan; the columns under test live in plan.cols, not here.
    std::vector<cd> c(std::size_t(M() / 2 + 1) * lat().N() * W());
    const dgtreal_long_plan_d plan =
        dgtreal_long_init_d(f.data(), g.data(), L(), W(), a(), M(), c.data(), FREQINV, FFTW_ESTIMATE);
    // Filled after init, so anything left there by planning is gone and only values written by the
    // core can match. The buffer has all M rows per column, not M / 2 + 1, because the columns are
    // still real time-domain data.
    std::fill(plan.cols, plan.cols + cols_size(), NAN);
    dgtreal_walnut_plan_d(plan);
    // plan.cols belongs to the plan and goes away with dgtreal_long_done_d, so the values are
    // copied out first. The complex test can release before comparing because there the columns
    // lie in the caller's vector.
    const std::vector<double> cols(plan.cols, plan.cols + cols_size());
    dgtreal_long_done_d(plan);
    EXPECT_TRUE(ref::all_close(cols, periodized(f, g, lat(), W()), L() / M()));
}

INSTANTIATE_TEST_SUITE_P(Lattices, WalnutCore,
                         ::testing::Combine(::testing::ValuesIn(kLattices), ::testing::Values(1, 3)),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param) << "_W" << std::get<1>(info.param);
                             return name.str();
                         });

// ---------------------------------------------------------------------------
// A window that is 1 at sample 0: c(m, n, w) = f(n a, w), times
// exp(-2 pi i m n a / M) for the frequency-invariant phase.
// ---------------------------------------------------------------------------

class DeltaWindow : public ::testing::TestWithParam<std::tuple<Lat, int>> {};

// With this window only the term at sample n a survives in the defining sum, which gives a closed
// form independent of the reference transform.
template <class T>
std::vector<cd> delta_coefficients(const std::vector<T> &f, const Lat &lat, int W, int rows,
                                   bool timeinv) {
    const int N = lat.N();
    std::vector<cd> c(std::size_t(rows) * N * W);
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n)
            for (int m = 0; m < rows; ++m) {
                // Stays within signal w, because n < L / a makes n * a less than L.
                const cd sample = f[std::size_t(n) * lat.a + std::size_t(w) * lat.L];
                // Time-invariant columns hold the same sample in every row. Otherwise row m is
                // rotated: for a = 4, M = 6, m = 1, n = 2 the exponent is 8, which is 2 modulo 6,
                // so the sample is multiplied by exp(-2 pi i 2 / 6).
                c[m + std::size_t(n) * rows + std::size_t(w) * rows * N] =
                    timeinv ? sample
                            : sample * ref::unit_root(std::int64_t{m} * n * lat.a, lat.M, -1);
            }
    return c;
}

TEST_P(DeltaWindow, CoefficientsAreShiftedSamples) {
    const auto [lat, pt] = GetParam();
    const int L = lat.L, a = lat.a, M = lat.M, M2 = M / 2 + 1, W = 2;
    const std::size_t coefs = std::size_t(M) * lat.N() * W;
    std::vector<double> delta(L, 0.0);
    delta[0] = 1.0;
    const auto delta_c = ref::to_complex(delta);

    {
        // Adds the routine's name to a failure message. The enclosing braces end the trace before
        // the next routine is checked.
        SCOPED_TRACE("dgt_long_cd");
        const auto f = ref::random_complex(std::size_t(L) * W, 41);
        std::vector<cd> c(coefs, kNaN);
        dgt_long_cd(f.data(), delta_c.data(), L, W, a, M, phase(pt), c.data());
        EXPECT_TRUE(ref::all_close(c, delta_coefficients(f, lat, W, M, pt != 0), L));
    }
    // Shared by the two real-input blocks below, so the full and half transforms see the same
    // signal.
    const auto f = ref::random_real(std::size_t(L) * W, 42);
    {
        SCOPED_TRACE("dgt_long_d");
        std::vector<cd> c(coefs, kNaN);
        dgt_long_d(f.data(), delta.data(), L, W, a, M, phase(pt), c.data());
        EXPECT_TRUE(ref::all_close(c, delta_coefficients(f, lat, W, M, pt != 0), L));
    }
    {
        SCOPED_TRACE("dgtreal_long_d");
        std::vector<cd> c(std::size_t(M2) * lat.N() * W, kNaN);
        dgtreal_long_d(f.data(), delta.data(), L, W, a, M, phase(pt), c.data());
        EXPECT_TRUE(ref::all_close(c, delta_coefficients(f, lat, W, M2, pt != 0), L));
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, DeltaWindow,
                         ::testing::Combine(::testing::ValuesIn(kLattices), ::testing::Values(0, 1)),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param) << "_pt" << std::get<1>(info.param);
                             return name.str();
                         });

// ---------------------------------------------------------------------------
// Sizes outside the domain, and W = 0: the inputs are not read (null
// pointers), exactly rows*(L/a)*W leading output values are zeroed, nothing
// after them is written, and plans own nothing.
// ---------------------------------------------------------------------------

struct Invalid {
    // Doubles as the generated test name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    int L, a, M, W;
};

std::ostream &operator<<(std::ostream &os, const Invalid &row) { return os << row.name; }

class InvalidSizes : public ::testing::TestWithParam<Invalid> {
  protected:
    // Larger than any zeroed range in kInvalid, the largest being 6 * (20 / 4) * 2 = 60 values.
    // The rest keeps the sentinel and exposes writes past the end.
    static constexpr std::size_t kBuffer = 96;
    // Differs from zero and is exactly representable, so untouched values can be tested with plain
    // equality.
    const cd sentinel{7.0, -7.0};

    // The values a transform with `rows` rows must zero: none unless the
    // sizes define a coefficient array.
    std::size_t zeroed(int rows) const {
        const Invalid &row = GetParam();
        // Comes before the division, which a = 0 would make undefined. Negative sizes are caught
        // here too, as they would wrap to huge counts in std::size_t. L = 0 and W = 0 pass through
        // and give a count of 0 below.
        if (row.a < 1 || row.M < 1 || row.L < 0 || row.W < 0) return 0;
        // The division truncates when a does not divide L: for L = 10, a = 4, M = 2, W = 1 there
        // are 2 columns and so 4 values to zero.
        return std::size_t(rows) * (row.L / row.a) * row.W;
    }
    int full_rows() const { return GetParam().M; }
    // Gives 1 for M = 0, but zeroed() rejects M < 1 before using the row count.
    int half_rows() const { return GetParam().M / 2 + 1; }

    ::testing::AssertionResult zeroed_then_untouched(const std::vector<cd> &out,
                                                     std::size_t count) const {
        // Scans the whole buffer, so one pass checks both the zeroed part and the tail. The first
        // mismatch is reported with its index.
        for (std::size_t i = 0; i < out.size(); ++i) {
            const cd want = i < count ? cd(0.0) : sentinel;
            if (out[i] != want)
                return ::testing::AssertionFailure()
                       << "value " << i << " is " << out[i] << ", want " << want;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(InvalidSizes, OneShotsZeroTheirOutput) {
    const auto [name, L, a, M, W] = GetParam();
    // An assertion rather than an expectation: it ends the test before a routine could write
    // beyond the buffer when a new row asks for more than kBuffer values. Half-transform counts
    // are no larger, since M / 2 + 1 <= M for M >= 1.
    ASSERT_LE(zeroed(full_rows()), kBuffer);
    {
        std::vector<cd> out(kBuffer, sentinel);
        dgt_long_cd(nullptr, nullptr, L, W, a, M, TIMEINV, out.data());
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_long_cd";
    }
    {
        std::vector<cd> out(kBuffer, sentinel);
        dgt_long_d(nullptr, nullptr, L, W, a, M, TIMEINV, out.data());
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_long_d";
    }
    {
        std::vector<cd> out(kBuffer, sentinel);
        dgt_fac_r_d(nullptr, nullptr, L, W, a, M, TIMEINV, out.data());
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_fac_r_d";
    }
    {
        std::vector<cd> out(kBuffer, sentinel);
        // The core has no phase argument, yet it is held to the same full M-row count as the
        // complete transforms.
        dgt_walnut_r_d(nullptr, nullptr, L, W, a, M, out.data());
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_walnut_r_d";
    }
    {
        std::vector<cd> out(kBuffer, sentinel);
        dgtreal_long_d(nullptr, nullptr, L, W, a, M, TIMEINV, out.data());
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(half_rows()))) << "dgtreal_long_d";
    }
}

TEST_P(InvalidSizes, PlansOwnNothingAndExecuteToZeros) {
    const auto [name, L, a, M, W] = GetParam();
    {
        std::vector<cd> out(kBuffer, sentinel);
        const dgt_long_plan_d plan =
            dgt_long_init_d(nullptr, nullptr, L, W, a, M, out.data(), TIMEINV, FFTW_ESTIMATE);
        EXPECT_EQ(plan.fft_fwd, nullptr);
        EXPECT_EQ(plan.fft_bwd, nullptr);
        EXPECT_EQ(plan.fft_cols, nullptr);
        EXPECT_EQ(plan.work, nullptr);
        EXPECT_EQ(plan.gfac, nullptr);
        EXPECT_EQ(plan.ffac, nullptr);
        EXPECT_EQ(plan.cfac, nullptr);
        // The core and the full execution are each usable on an empty plan, and each has to zero
        // the output by itself.
        dgt_walnut_plan_d(plan);
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_walnut_plan_d";
        // Restores the sentinel; otherwise the zeros left by the core would hide an execution that
        // writes nothing.
        std::fill(out.begin(), out.end(), sentinel);
        dgt_long_execute_d(plan);
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(full_rows()))) << "dgt_long_execute_d";
        dgt_long_done_d(plan);
    }
    {
        std::vector<cd> out(kBuffer, sentinel);
        const dgtreal_long_plan_d plan =
            dgtreal_long_init_d(nullptr, nullptr, L, W, a, M, out.data(), TIMEINV, FFTW_ESTIMATE);
        EXPECT_EQ(plan.fft_fwd, nullptr);
        EXPECT_EQ(plan.fft_bwd, nullptr);
        EXPECT_EQ(plan.fft_cols, nullptr);
        EXPECT_EQ(plan.work, nullptr);
        EXPECT_EQ(plan.work_half, nullptr);
        EXPECT_EQ(plan.gfac, nullptr);
        EXPECT_EQ(plan.cols, nullptr);
        EXPECT_EQ(plan.ffac, nullptr);
        EXPECT_EQ(plan.cfac, nullptr);
        dgtreal_walnut_plan_d(plan);
        // The expected count is 0 because the real core's destination is plan.cols, which is null
        // here, and not the coefficient array. out still holds the sentinel afterwards, so it
        // needs no refill before the execution.
        EXPECT_TRUE(zeroed_then_untouched(out, 0)) << "dgtreal_walnut_plan_d";
        dgtreal_long_execute_d(plan);
        EXPECT_TRUE(zeroed_then_untouched(out, zeroed(half_rows()))) << "dgtreal_long_execute_d";
        dgtreal_long_done_d(plan);
    }
}

// The rows for negative L and for a, M and W each change one value of the valid set L = 12, a = 3,
// M = 4, W = 1, so a failure points at a single condition. The first three rows have positive
// sizes and break only the divisibility rule.
const Invalid kInvalid[] = {
    {"L_not_multiple_of_lcm", 25, 5, 6, 1},   // lcm(5, 6) = 30
    {"L_multiple_of_a_not_lcm", 20, 4, 6, 2},  // lcm = 12
    {"L_not_multiple_of_a", 10, 4, 2, 1},
    {"L_zero", 0, 2, 4, 1},
    {"L_negative", -12, 3, 4, 1},
    {"a_zero", 12, 0, 4, 1},
    {"a_negative", 12, -3, 4, 1},
    {"M_zero", 12, 3, 0, 1},
    {"M_negative", 12, 3, -2, 1},
    {"W_negative", 12, 3, 4, -1},
    {"W_zero", 12, 3, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Sizes, InvalidSizes, ::testing::ValuesIn(kInvalid),
                         [](const auto &info) { return std::string(info.param.name); });

// A plan whose FFTW planning fails (wisdom-only planning of problems without
// wisdom) releases what it allocated and behaves like one for invalid sizes.
TEST(FailedPlanning, PlansOwnNothingAndExecuteToZeros) {
    // The sizes themselves are valid, as 84 is a multiple of lcm(6, 14) = 42. That leaves FFTW
    // planning as the step that fails.
    const Lat lat{84, 6, 14};  // sizes no other test plans exhaustively
    const int W = 1;
    // With FFTW_WISDOM_ONLY the planner returns null when it has no applicable wisdom.
    // FFTW_EXHAUSTIVE matters as well, because wisdom gathered by the estimate or measure planning
    // of other tests does not satisfy this stricter level.
    const unsigned flags = FFTW_WISDOM_ONLY | FFTW_EXHAUSTIVE;
    const auto f = ref::random_complex(lat.L, 51);
    const auto g = ref::random_complex(lat.L, 52);
    {
        std::vector<cd> c(std::size_t(lat.M) * lat.N() * W, kNaN);
        const dgt_long_plan_d plan = dgt_long_init_d(f.data(), g.data(), lat.L, W, lat.a, lat.M,
                                                     c.data(), FREQINV, flags);
        EXPECT_EQ(plan.fft_cols, nullptr);
        EXPECT_EQ(plan.work, nullptr);
        EXPECT_EQ(plan.gfac, nullptr);
        dgt_long_execute_d(plan);
        // Exact comparison against zeros also rules out leftover prefill, since NaN equals
        // nothing. The inputs are real data here, unlike the null pointers of InvalidSizes, so the
        // zeros come from the failed plan.
        EXPECT_EQ(c, std::vector<cd>(c.size(), 0.0));
        dgt_long_done_d(plan);
    }
    {
        const auto fr = ref::random_real(lat.L, 53);
        const auto gr = ref::random_real(lat.L, 54);
        // 14 / 2 + 1 = 8 rows by 14 shifts, 112 values, against 196 in the complex block.
        std::vector<cd> c(std::size_t(lat.M / 2 + 1) * lat.N() * W, kNaN);
        const dgtreal_long_plan_d plan = dgtreal_long_init_d(
            fr.data(), gr.data(), lat.L, W, lat.a, lat.M, c.data(), FREQINV, flags);
        EXPECT_EQ(plan.fft_cols, nullptr);
        // The real plan has a column buffer of its own, so the cleanup after failed planning has
        // to cover that one too.
        EXPECT_EQ(plan.cols, nullptr);
        EXPECT_EQ(plan.gfac, nullptr);
        dgtreal_long_execute_d(plan);
        EXPECT_EQ(c, std::vector<cd>(c.size(), 0.0));
        dgtreal_long_done_d(plan);
    }
}

}  // namespace
