// The periodized Gaussian, real and modulated: against a direct evaluation
// of the periodized sum in the sample domain, symmetry, unit norm, the
// modulation, lengths 0 and 1, tabulated values, and widths for which no
// count of periods is meaningful.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Periods summed on each side of the central one: the defining count
// ceil(4 / sqrt(L / sqrt(w))).
int defining_periods(int L, double w) {
    return static_cast<int>(std::ceil(4.0 / std::sqrt(L / std::sqrt(w))));
}

// sum over |k| <= nk of exp(-pi (l + c_t - k L)^2 / (L w)), term k modulated
// by exp(2 pi i c_f (l - k L) / L), normalised; in long double and in the
// sample domain, independently of how the library scales the exponent.
std::vector<cd> direct_sum(int L, double w, double c_t, double c_f, int nk) {
    const long double pi = std::numbers::pi_v<long double>;
    std::vector<std::complex<long double>> g(L);
    long double squares = 0;
    for (int l = 0; l < L; ++l) {
        std::complex<long double> sum = 0;
        for (int k = -nk; k <= nk; ++k) {
            const long double u = l + static_cast<long double>(c_t) -
                                  static_cast<long double>(k) * L;
            const long double e =
                std::exp(-pi * u * u / (static_cast<long double>(L) * w));
            // The phase c_f (l/L - k) reduced to one turn for integer c_f.
            const long double turns = static_cast<long double>(c_f) *
                                      (static_cast<long double>(l) / L - k);
            const long double frac = turns - std::floor(turns);
            sum += e * std::complex<long double>(std::cos(2 * pi * frac),
                                                 std::sin(2 * pi * frac));
        }
        g[l] = sum;
        squares += std::norm(sum);
    }
    std::vector<cd> out(L);
    for (int l = 0; l < L; ++l) out[l] = cd(g[l] / std::sqrt(squares));
    return out;
}

std::vector<double> real_window(int L, double w, double c_t) {
    std::vector<double> g(L);
    pgauss_d(L, w, c_t, g.data());
    return g;
}

std::vector<cd> complex_window(int L, double w, double c_t, double c_f) {
    std::vector<cd> g(L);
    pgauss_cmplx_d(L, w, c_t, c_f, g.data());
    return g;
}

// ---------------------------------------------------------------------------
// Values of the sum over lengths, widths and shifts
// ---------------------------------------------------------------------------

using Case = std::tuple<int, double, double>;  // L, w, c_t

class PgaussCase : public ::testing::TestWithParam<Case> {
   protected:
    int L() const { return std::get<0>(GetParam()); }
    double w() const { return std::get<1>(GetParam()); }
    double c_t() const { return std::get<2>(GetParam()); }
};

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    const auto text = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        for (char &ch : s)
            if (ch == '.')
                ch = 'p';
            else if (ch == '-')
                ch = 'm';
        return s;
    };
    return "L" + std::to_string(std::get<0>(info.param)) + "_w" +
           text(std::get<1>(info.param)) + "_ct" +
           text(std::get<2>(info.param));
}

// The periods the routine sums are those of the defining count.
TEST_P(PgaussCase, RealWindowIsTheNormalisedPeriodizedSum) {
    const auto want =
        direct_sum(L(), w(), c_t(), 0.0, defining_periods(L(), w()));
    EXPECT_TRUE(ref::all_close(real_window(L(), w(), c_t()), want, 4 * L()));
}

// The phase 2 pi c_f (l/L - k) of a term grows with the periods summed, and
// so does its rounding error.  (c_f = 1/2 is left out: with a half-integer
// c_t and L = 1 the two nearest periods cancel, and the rounding left over
// decides the result.)
TEST_P(PgaussCase, ModulatedWindowIsTheNormalisedModulatedSum) {
    const int nk = defining_periods(L(), w());
    for (double c_f : {1.0, -2.0, 0.3, 2.75})
        EXPECT_TRUE(ref::all_close(complex_window(L(), w(), c_t(), c_f),
                                   direct_sum(L(), w(), c_t(), c_f, nk),
                                   4 * L() * (2 * nk + 1)))
            << "c_f = " << c_f;
}

TEST_P(PgaussCase, HasUnitNorm) {
    double real = 0, modulated = 0;
    for (double v : real_window(L(), w(), c_t())) real += v * v;
    for (cd v : complex_window(L(), w(), c_t(), 1.5)) modulated += std::norm(v);
    EXPECT_NEAR(real, 1.0, 1e-14);
    EXPECT_NEAR(modulated, 1.0, 1e-14);
}

// An integer frequency shift is the same exp(2 pi i c_f l / L) for every
// period; a zero shift gives the real window with zero imaginary parts.
TEST_P(PgaussCase, IntegerModulationIsTheRealWindowTimesAnExponential) {
    const auto real = real_window(L(), w(), c_t());
    for (int c_f : {0, 1, -1, 3}) {
        const auto g = complex_window(L(), w(), c_t(), c_f);
        std::vector<cd> want(L());
        for (int l = 0; l < L(); ++l)
            want[l] = real[l] * ref::unit_root(std::int64_t{c_f} * l, L(), +1);
        EXPECT_TRUE(ref::all_close(g, want, 4 * L())) << "c_f = " << c_f;
    }
    const auto unshifted = complex_window(L(), w(), c_t(), 0.0);
    for (int l = 0; l < L(); ++l) {
        EXPECT_DOUBLE_EQ(unshifted[l].real(), real[l]) << "sample " << l;
        EXPECT_EQ(unshifted[l].imag(), 0.0) << "sample " << l;
    }
}

// Widths up to 2 sum enough periods for the tails left out to lie below
// rounding, and shifts within a period: the window is the full periodized
// Gaussian, summed here over many more periods.
INSTANTIATE_TEST_SUITE_P(
    Converged, PgaussCase,
    ::testing::Combine(::testing::Values(1, 2, 3, 4, 7, 16, 33, 100),
                       ::testing::Values(0.1, 0.5, 1.0, 2.0),
                       ::testing::Values(0.0, 1.0, 2.5, -3.25)),
    case_name);

// Wide windows, where the count of periods truncates the sum noticeably,
// and a shift far outside the period, which is not wrapped.
INSTANTIATE_TEST_SUITE_P(Wide, PgaussCase,
                         ::testing::Combine(::testing::Values(1, 4, 15, 64),
                                            ::testing::Values(10.0, 300.0, 1e4),
                                            ::testing::Values(0.0, 1.5, 37.0)),
                         case_name);

TEST(Pgauss, ConvergedWindowsNeedNoMorePeriods) {
    for (int L : {1, 2, 5, 16, 33})
        for (double w : {0.1, 0.5, 1.0, 2.0})
            for (double c_t : {0.0, 2.5, -3.25})
                EXPECT_TRUE(ref::all_close(real_window(L, w, c_t),
                                           direct_sum(L, w, c_t, 0.0, 40),
                                           4 * L))
                    << "L " << L << " w " << w << " c_t " << c_t;
}

// ---------------------------------------------------------------------------
// Symmetry, tabulated values, lengths 0 and 1
// ---------------------------------------------------------------------------

// Up to rounding, for widths at which the periods left out do not matter:
// sample L - l sums the mirror images of the periods of sample l shifted by
// one, so a truncated sum of a wide Gaussian is not quite symmetric.
TEST(Pgauss, UnshiftedWindowIsSymmetric) {
    for (int L : {2, 3, 4, 5, 8, 16, 17, 100})
        for (double w : {0.25, 0.5, 1.0, 2.0}) {
            const auto g = real_window(L, w, 0.0);
            const auto gc = complex_window(L, w, 0.0, 0.0);
            for (int l = 1; l < L; ++l) {
                EXPECT_NEAR(g[l], g[L - l], 2e-15)
                    << "L " << L << " w " << w << " l " << l;
                EXPECT_NEAR(gc[l].real(), gc[L - l].real(), 2e-15)
                    << "L " << L << " w " << w << " l " << l;
            }
        }
}

TEST(Pgauss, TabulatedValues) {
    const struct {
        double c_t, c_f;
        cd want[4];
    } cases[] = {
        {0, 0, {0.837773, 0.382683, 0.072406, 0.382683}},
        {1, 0, {0.382683, 0.072406, 0.382683, 0.837773}},
        {0, 1, {0.837773, {0, 0.382683}, -0.072406, {0, -0.382683}}},
    };
    for (const auto &c : cases) {
        const auto g = c.c_f == 0 ? ref::to_complex(real_window(4, 1.0, c.c_t))
                                  : complex_window(4, 1.0, c.c_t, c.c_f);
        for (int l = 0; l < 4; ++l)
            EXPECT_LT(std::abs(g[l] - c.want[l]), 5e-7)
                << "c_t " << c.c_t << " c_f " << c.c_f << " sample " << l;
    }
}

constexpr double kGuard = -777.25;

TEST(Pgauss, NonPositiveLengthWritesNothing) {
    for (int L : {0, -1, -1000, std::numeric_limits<int>::min()}) {
        std::vector<double> g(4, kGuard);
        pgauss_d(L, 1.0, 0.0, g.data());
        EXPECT_EQ(g, std::vector<double>(4, kGuard)) << "L " << L;
        std::vector<cd> gc(4, kGuard);
        pgauss_cmplx_d(L, 1.0, 0.0, 1.0, gc.data());
        EXPECT_EQ(gc, std::vector<cd>(4, kGuard)) << "L " << L;
    }
}

TEST(Pgauss, OneSampleIsOne) {
    for (double w : {1e-3, 1.0, 7.0, 1e8})
        for (double c_t : {0.0, 0.3}) {
            std::vector<double> g(2, kGuard);
            pgauss_d(1, w, c_t, g.data());
            EXPECT_DOUBLE_EQ(g[0], 1.0) << "w " << w << " c_t " << c_t;
            EXPECT_EQ(g[1], kGuard);
            std::vector<cd> gc(2, kGuard);
            pgauss_cmplx_d(1, w, c_t, 0.25, gc.data());
            EXPECT_NEAR(std::abs(gc[0]), 1.0, 1e-15)
                << "w " << w << " c_t " << c_t;
            EXPECT_EQ(gc[1], cd(kGuard));
        }
}

// A shift of several periods is used as given: the periods summed no longer
// reach the shifted peak, unlike the shift reduced modulo L.
TEST(Pgauss, FarShiftIsNotWrapped) {
    const auto near = real_window(16, 1.0, 0.0);
    const auto far = real_window(16, 1.0, 48.0);
    double difference = 0;
    for (int l = 0; l < 16; ++l)
        difference = std::max(difference, std::abs(near[l] - far[l]));
    EXPECT_GT(difference, 0.1);
    EXPECT_TRUE(ref::all_close(far, direct_sum(16, 1.0, 48.0, 0.0, 1), 64));
}

// ---------------------------------------------------------------------------
// Widths without a meaningful count of periods
// ---------------------------------------------------------------------------

// No Gaussian of a zero, negative or NaN width: L zeros, nothing beyond.
TEST(Pgauss, WidthThatIsNoWidthGivesZeros) {
    for (double w : {0.0, -0.0, -1.0, -1e300, -kInf, kNaN})
        for (int L : {1, 4, 9}) {
            std::vector<double> g(L + 2, kGuard);
            pgauss_d(L, w, 0.5, g.data());
            std::vector<cd> gc(L + 2, kGuard);
            pgauss_cmplx_d(L, w, 0.5, 1.0, gc.data());
            for (int l = 0; l < L; ++l) {
                EXPECT_EQ(g[l], 0.0) << "w " << w << " L " << L << " l " << l;
                EXPECT_EQ(gc[l], cd(0.0))
                    << "w " << w << " L " << L << " l " << l;
            }
            for (int l = L; l < L + 2; ++l) {
                EXPECT_EQ(g[l], kGuard);
                EXPECT_EQ(gc[l], cd(kGuard));
            }
        }
}

// An infinite or enormous width: the count of periods is bounded, the call
// ends promptly, and the window is the flat limit of an ever wider
// Gaussian, 1/sqrt(L) in every sample (1e12 is just wide enough to reach the
// bound for L = 4).
TEST(Pgauss, UnboundedWidthGivesTheFlatWindow) {
    for (double w :
         {1e12, 1e100, 1e300, std::numeric_limits<double>::max(), kInf})
        for (int L : {2, 4, 5, 64}) {
            std::vector<double> g(L + 1, kGuard);
            pgauss_d(L, w, 0.0, g.data());
            std::vector<cd> gc(L + 1, kGuard);
            pgauss_cmplx_d(L, w, 0.0, 2.0, gc.data());
            const double flat = 1.0 / std::sqrt(double(L));
            for (int l = 0; l < L; ++l) {
                EXPECT_NEAR(g[l], flat, 1e-9 * flat)
                    << "w " << w << " L " << L << " l " << l;
                // Integer c_f: the flat window times the exponential.
                EXPECT_LT(std::abs(gc[l] - flat * ref::unit_root(2 * l, L, +1)),
                          1e-9 * flat)
                    << "w " << w << " L " << L << " l " << l;
            }
            EXPECT_EQ(g[L], kGuard);
            EXPECT_EQ(gc[L], cd(kGuard));
        }
}

}  // namespace
