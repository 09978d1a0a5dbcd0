// Chirp-z transform: both variants (plain and factorized), plans and
// one-shots, real and complex signals, against the z-transform sum evaluated
// directly in long double; the FFT lengths and the plan's chirp factors; plan
// reuse; agreement of the variants; the factorized execute, which takes the
// rows a block at a time, against all rows at once; infinite samples; sizes
// outside the domain, failed planning and plans given to the other
// variant's execute.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;
using ref::into_guarded;
using ref::kNaN;
using ref::sentinel;
using ref::zeroed_then_guard;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------
// The oracle
// ---------------------------------------------------------------------------

// cout[k + w K] = sum_n f[n + w L] exp(-i (freq0 + k dfreq) n), with the
// phases, their sines and cosines and the sums in long double.
template <class T>
std::vector<cd> direct(const std::vector<T> &f, int L, int W, int K,
                       double dfreq, double freq0) {
    std::vector<cd> out(std::size_t(K) * W);
    for (int w = 0; w < W; ++w)
        for (int k = 0; k < K; ++k) {
            const long double omega = static_cast<long double>(freq0) +
                                      static_cast<long double>(k) * dfreq;
            long double re = 0, im = 0;
            for (int n = 0; n < L; ++n) {
                const cd x = cd(f[n + std::size_t(w) * L]);
                const long double phase = omega * n;
                const long double c = std::cos(phase), s = std::sin(phase);
                re += x.real() * c + x.imag() * s;
                im += x.imag() * c - x.real() * s;
            }
            out[k + std::size_t(w) * K] = cd(double(re), double(im));
        }
    return out;
}

// A bound on the rounding error of either variant: the FFTs contribute about
// eps log2(FFT length) per unit of signal magnitude (the l1 norm of a
// channel); the chirp factors have phase errors of eps times their phase,
// at most dfreq (K + L)^2 / 2 + |freq0| (K + L) radians, which add up like
// the l2 norm of the channel.
template <class T>
double tolerance(const std::vector<T> &f, int L, int W, int K, double dfreq,
                 double freq0) {
    double mass = 0, energy = 0;
    for (int w = 0; w < W; ++w) {
        double sum = 0, squares = 0;
        for (int n = 0; n < L; ++n) {
            const double x = std::abs(cd(f[n + std::size_t(w) * L]));
            sum += x;
            squares += x * x;
        }
        mass = std::max(mass, sum);
        energy = std::max(energy, squares);
    }
    const double span = double(K) + L;
    const double phase =
        std::abs(dfreq) * span * span / 2 + std::abs(freq0) * span;
    return 4 * kEps *
           (mass * (std::log2(span) + 1) + std::sqrt(energy) * phase);
}

::testing::AssertionResult close(const std::vector<cd> &got,
                                 const std::vector<cd> &want, double tol) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << got.size() << " vs " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double err = std::abs(got[i] - want[i]);
        if (!(err <= tol))
            return ::testing::AssertionFailure()
                   << "output " << i << ": got " << got[i] << ", want "
                   << want[i] << " (error " << err << ", tolerance " << tol
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// The routines, per element type and route
// ---------------------------------------------------------------------------

template <class T>
struct Api;

template <>
struct Api<double> {
    static constexpr auto init = chzt_init_d;
    static constexpr auto fac_init = chzt_fac_init_d;
    static constexpr auto execute = chzt_execute_d;
    static constexpr auto fac_execute = chzt_fac_execute_d;
    static constexpr auto done = chzt_done_d;
    static constexpr auto oneshot = chzt_d;
    static constexpr auto fac_oneshot = chzt_fac_d;
    static std::vector<double> random(std::size_t n, unsigned seed) {
        return ref::random_real(n, seed);
    }
    static constexpr const char *name = "real";
};

template <>
struct Api<cd> {
    static constexpr auto init = chzt_init_cd;
    static constexpr auto fac_init = chzt_fac_init_cd;
    static constexpr auto execute = chzt_execute_cd;
    static constexpr auto fac_execute = chzt_fac_execute_cd;
    static constexpr auto done = chzt_done_cd;
    static constexpr auto oneshot = chzt_cd;
    static constexpr auto fac_oneshot = chzt_fac_cd;
    static std::vector<cd> random(std::size_t n, unsigned seed) {
        return ref::random_complex(n, seed);
    }
    static constexpr const char *name = "complex";
};

enum class Route { plain_plan, fac_plan, plain_oneshot, fac_oneshot };

const char *route_name(Route r) {
    switch (r) {
        case Route::plain_plan:
            return "plain_plan";
        case Route::fac_plan:
            return "fac_plan";
        case Route::plain_oneshot:
            return "plain_oneshot";
        case Route::fac_oneshot:
            return "fac_oneshot";
    }
    return "?";
}

void PrintTo(Route r, std::ostream *os) { *os << route_name(r); }

bool is_factorized(Route r) {
    return r == Route::fac_plan || r == Route::fac_oneshot;
}

// Sizes, frequencies and, for the plans, the length rule and planner flags
// (the one-shots always estimate with the fast rule).
struct Case {
    const char *name;
    int K, L, W;
    double dfreq, freq0;
    int rule;
    unsigned flags;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name << " (K = " << c.K << ", L = " << c.L << ", W = " << c.W
        << ", dfreq = " << c.dfreq << ", freq0 = " << c.freq0
        << ", rule = " << c.rule << ", flags = " << c.flags << ")";
}

template <class T>
chzt_plan_d *make_plan(bool factorized, const Case &c) {
    return (factorized ? Api<T>::fac_init : Api<T>::init)(
        c.K, c.L, c.dfreq, c.freq0, c.flags, c.rule);
}

template <class T>
void run_plan(bool factorized, chzt_plan_d *plan, const T *f, int W, cd *out) {
    (factorized ? Api<T>::fac_execute : Api<T>::execute)(plan, f, W, out);
}

// The K W outputs of one route, written into a guarded buffer.
template <class T>
std::vector<cd> transform(Route r, const Case &c, const std::vector<T> &f) {
    return into_guarded<cd>(std::size_t(c.K) * c.W, [&](cd *out) {
        const bool fac = is_factorized(r);
        if (r == Route::plain_oneshot || r == Route::fac_oneshot) {
            (fac ? Api<T>::fac_oneshot : Api<T>::oneshot)(
                f.data(), c.L, c.W, c.K, c.dfreq, c.freq0, out);
            return;
        }
        chzt_plan_d *plan = make_plan<T>(fac, c);
        ASSERT_NE(plan, nullptr);
        run_plan(fac, plan, f.data(), c.W, out);
        Api<T>::done(plan);
    });
}

// ---------------------------------------------------------------------------
// Every route against the direct sum
// ---------------------------------------------------------------------------

const Case kCases[] = {
    {"K_above_L", 23, 9, 2, 0.137, -0.4, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"K_below_L", 7, 50, 2, 0.05, 1.3, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"L_not_multiple_of_K", 10, 37, 1, -0.21, 2.0, CHZT_LEN_POW2,
     FFTW_ESTIMATE},
    {"K_one", 1, 40, 3, 0.3, 0.77, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"L_one", 12, 1, 3, 0.4, -1.0, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"K_and_L_one", 1, 1, 2, 0.9, 0.5, CHZT_LEN_POW2, FFTW_ESTIMATE},
    {"dft", 64, 64, 2, kTwoPi / 64, 0.0, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"dft_odd_length", 45, 45, 1, kTwoPi / 45, 0.0, CHZT_LEN_POW2,
     FFTW_MEASURE},
    {"small_fast", 6, 9, 2, 0.3, 0.1, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"small_pow2", 6, 9, 2, 0.3, 0.1, CHZT_LEN_POW2, FFTW_ESTIMATE},
    {"other_rule_value", 6, 9, 1, 0.3, 0.1, 7, FFTW_ESTIMATE},
    {"long_signal_measured", 16, 1000, 2, 0.01, 0.5, CHZT_LEN_FAST,
     FFTW_MEASURE},
    {"many_frequencies_measured", 150, 40, 2, -0.02, 3.0, CHZT_LEN_FAST,
     FFTW_MEASURE},
    {"zoom", 100, 33, 1, 0.001, 0.2, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"large_freq0", 9, 20, 1, 0.5, 100.0, CHZT_LEN_FAST, FFTW_ESTIMATE},
    {"several_turns", 20, 30, 1, 1.7, -25.0, CHZT_LEN_POW2, FFTW_MEASURE},
};

const Route kRoutes[] = {Route::plain_plan, Route::fac_plan,
                         Route::plain_oneshot, Route::fac_oneshot};

class ChztFormula
    : public ::testing::TestWithParam<std::tuple<Case, Route, bool>> {
   protected:
    template <class T>
    void check() {
        const auto &[c, route, is_complex] = GetParam();
        const auto f = Api<T>::random(std::size_t(c.L) * c.W,
                                      1000u + unsigned(c.K * 7 + c.L));
        const auto got = transform(route, c, f);
        const auto want = direct(f, c.L, c.W, c.K, c.dfreq, c.freq0);
        EXPECT_TRUE(
            close(got, want, tolerance(f, c.L, c.W, c.K, c.dfreq, c.freq0)));
    }
};

TEST_P(ChztFormula, MatchesTheDirectSum) {
    if (std::get<2>(GetParam()))
        check<cd>();
    else
        check<double>();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChztFormula,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kRoutes),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    "_" + route_name(std::get<1>(info.param)) +
                                    "_" +
                                    (std::get<2>(info.param) ? "complex"
                                                             : "real");
                         });

// The DFT case against the exactly reduced unit roots as well, and the two
// closed forms: K = 1 with freq0 = 0 sums the channel, L = 1 repeats f[0].
TEST(ChztSpecialCases, DftChannelSumAndSingleSample) {
    for (Route r : kRoutes) {
        SCOPED_TRACE(route_name(r));
        {
            const Case c{"dft",         30,           30, 2, kTwoPi / 30, 0.0,
                         CHZT_LEN_FAST, FFTW_ESTIMATE};
            const auto f = ref::random_complex(60, 11);
            std::vector<cd> want(60);
            for (int w = 0; w < 2; ++w)
                for (int k = 0; k < 30; ++k)
                    for (int n = 0; n < 30; ++n)
                        want[k + 30 * w] +=
                            f[n + 30 * w] * ref::unit_root(k * n, 30, -1);
            EXPECT_TRUE(close(transform(r, c, f), want, 1e-13));
        }
        {
            const Case c{"sum",        1, 25, 2, 0.7, 0.0, CHZT_LEN_POW2,
                         FFTW_ESTIMATE};
            const auto f = ref::random_real(50, 12);
            std::vector<cd> want(2);
            for (int w = 0; w < 2; ++w)
                for (int n = 0; n < 25; ++n) want[w] += f[n + 25 * w];
            EXPECT_TRUE(close(transform(r, c, f), want, 1e-14));
        }
        {
            const Case c{"single",     9, 1, 3, 0.45, -2.0, CHZT_LEN_FAST,
                         FFTW_ESTIMATE};
            const auto f = ref::random_complex(3, 13);
            std::vector<cd> want(27);
            for (int w = 0; w < 3; ++w)
                for (int k = 0; k < 9; ++k) want[k + 9 * w] = f[w];
            EXPECT_TRUE(close(transform(r, c, f), want, 1e-15));
        }
    }
}

// The factorized outputs are sums started from +0, so they hold no negative
// zeros, whatever the signs of the zeros in the rows: a zero signal (of
// either sign) transforms to +0 in every part.
TEST(ChztSpecialCases, FactorizedSumsStartFromPositiveZero) {
    for (const double zero : {0.0, -0.0})
        for (const int K : {1, 3, 6, 8})
            for (const int L : {5, 9, 20}) {
                SCOPED_TRACE("zero " + std::to_string(zero) + ", K = " +
                             std::to_string(K) + ", L = " + std::to_string(L));
                const std::vector<double> f(L, zero);
                const std::vector<cd> fc(L, cd(zero, zero));
                std::vector<cd> out(K), outc(K);
                chzt_fac_d(f.data(), L, 1, K, 0.3, 0.7, out.data());
                chzt_fac_cd(fc.data(), L, 1, K, 0.3, 0.7, outc.data());
                for (int k = 0; k < K; ++k)
                    for (const cd v : {out[k], outc[k]}) {
                        EXPECT_EQ(v, cd(0.0)) << "output " << k;
                        EXPECT_FALSE(std::signbit(v.real()) ||
                                     std::signbit(v.imag()))
                            << "output " << k << " is " << v;
                    }
            }
}

// ---------------------------------------------------------------------------
// The plan record
// ---------------------------------------------------------------------------

struct LengthCase {
    const char *name;
    bool factorized;
    int K, L, rule;
    int fft_len;
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.name; }

// The plain length is the fast or power-of-two length not below K + L - 1,
// the factorized one not below 2K - 1; any rule but CHZT_LEN_POW2 is fast.
const LengthCase kLengths[] = {
    {"plain_fast", false, 6, 9, CHZT_LEN_FAST, 15},
    {"plain_pow2", false, 6, 9, CHZT_LEN_POW2, 16},
    {"plain_other_rule", false, 6, 9, -3, 15},
    {"plain_single", false, 1, 1, CHZT_LEN_FAST, 1},
    {"plain_wide_fast", false, 300, 200, CHZT_LEN_FAST, 500},
    {"plain_wide_pow2", false, 300, 200, CHZT_LEN_POW2, 512},
    {"fac_fast", true, 6, 9, CHZT_LEN_FAST, 12},
    {"fac_pow2", true, 6, 9, CHZT_LEN_POW2, 16},
    {"fac_other_rule", true, 6, 9, 2, 12},
    {"fac_single_frequency", true, 1, 50, CHZT_LEN_POW2, 1},
    {"fac_wide_fast", true, 300, 200, CHZT_LEN_FAST, 600},
    {"fac_wide_pow2", true, 300, 200, CHZT_LEN_POW2, 1024},
};

class ChztFftLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ChztFftLength, RecordHoldsSizesLengthAndVariant) {
    const LengthCase &c = GetParam();
    for (bool complex_init : {false, true}) {
        SCOPED_TRACE(complex_init ? "complex init" : "real init");
        const Case sizes{c.name, c.K, c.L, 1, 0.1, 0.2, c.rule, FFTW_ESTIMATE};
        chzt_plan_d *plan = complex_init
                                ? make_plan<cd>(c.factorized, sizes)
                                : make_plan<double>(c.factorized, sizes);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->K, c.K);
        EXPECT_EQ(plan->L, c.L);
        EXPECT_EQ(plan->fft_len, c.fft_len);
        EXPECT_EQ(plan->factorized, c.factorized ? 1 : 0);
        EXPECT_NE(plan->work, nullptr);
        EXPECT_NE(plan->mult1, nullptr);
        EXPECT_NE(plan->mult2, nullptr);
        EXPECT_NE(plan->kernel, nullptr);
        EXPECT_NE(plan->fft_fwd, nullptr);
        EXPECT_NE(plan->fft_bwd, nullptr);
        (complex_init ? chzt_done_cd : chzt_done_d)(plan);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChztFftLength, ::testing::ValuesIn(kLengths),
                         [](const auto &info) {
                             return std::string(info.param.name);
                         });

// exp(i phase) as the library evaluates its chirps, and the plain complex
// product (all factors here are finite).
cd unit(double phase) { return std::exp(cd(0.0, phase)); }
cd product(cd x, cd y) {
    return {x.real() * y.real() - x.imag() * y.imag(),
            x.real() * y.imag() + x.imag() * y.real()};
}

// want[j] = sum_i x[i] exp(-2 pi i i j / n): the kernel's DFT.
std::vector<cd> dft(const std::vector<cd> &x) {
    const int n = int(x.size());
    std::vector<cd> out(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            out[j] += x[i] * ref::unit_root(std::int64_t{i} * j, n, -1);
    return out;
}

std::vector<cd> copy_of(const cd *p, std::size_t n) { return {p, p + n}; }

// The chirp factors, bit for bit, with their phases evaluated as documented;
// the kernel as the DFT of the circular conjugate chirp.
TEST(ChztPlanFields, PlainChirpFactorsAndKernel) {
    struct Sizes {
        int K, L;
    };
    for (const Sizes s : {Sizes{6, 9}, Sizes{11, 4}, Sizes{5, 5}}) {
        SCOPED_TRACE("K = " + std::to_string(s.K) +
                     ", L = " + std::to_string(s.L));
        const double dfreq = 0.37, freq0 = -1.1;
        chzt_plan_d *plan =
            chzt_init_d(s.K, s.L, dfreq, freq0, FFTW_ESTIMATE, CHZT_LEN_POW2);
        ASSERT_NE(plan, nullptr);
        const int n = plan->fft_len;
        const int span = std::max(s.K, s.L);
        std::vector<cd> chirp(n, 0.0);
        for (int i = 0; i < span; ++i)
            chirp[i] = unit(((i * -dfreq) * i) * 0.5);

        const auto mult1 = copy_of(plan->mult1, n);
        for (int k = 0; k < n; ++k) {
            const cd want = k < s.K
                                ? cd(chirp[k].real() / n, chirp[k].imag() / n)
                                : chirp[k];
            EXPECT_EQ(mult1[k], want) << "mult1[" << k << "]";
        }
        const auto mult2 = copy_of(plan->mult2, s.L);
        for (int i = 0; i < s.L; ++i)
            EXPECT_EQ(mult2[i], product(chirp[i], unit(-freq0 * i)))
                << "mult2[" << i << "]";

        std::vector<cd> circular(n, 0.0);
        for (int k = 0; k < s.K; ++k) circular[k] = std::conj(chirp[k]);
        for (int m = 1; m < s.L; ++m) circular[n - m] = std::conj(chirp[m]);
        EXPECT_TRUE(close(copy_of(plan->kernel, n), dft(circular), 1e-13));
        chzt_done_d(plan);
    }
}

TEST(ChztPlanFields, FactorizedChirpFactorsAndKernel) {
    struct Sizes {
        int K, L, nsub;
    };
    // Sizes and frequencies chosen so that other evaluation orders of the
    // phases, such as -m (nsub freq0) or k dfreq (-j) + freq0 (-j), round
    // differently somewhere.
    for (const Sizes s :
         {Sizes{6, 9, 2}, Sizes{5, 23, 5}, Sizes{7, 19, 3}, Sizes{8, 3, 1}}) {
        SCOPED_TRACE("K = " + std::to_string(s.K) +
                     ", L = " + std::to_string(s.L));
        const double dfreq = 0.13, freq0 = 0.8;
        chzt_plan_d *plan = chzt_fac_init_cd(s.K, s.L, dfreq, freq0,
                                             FFTW_ESTIMATE, CHZT_LEN_FAST);
        ASSERT_NE(plan, nullptr);
        const int n = plan->fft_len, K = s.K, nsub = s.nsub;
        std::vector<cd> chirp(K);
        for (int k = 0; k < K; ++k)
            chirp[k] = unit((((dfreq * -nsub) * k) * k) * 0.5);

        const auto mult1 = copy_of(plan->mult1, K);
        for (int m = 0; m < K; ++m)
            EXPECT_EQ(mult1[m], product(chirp[m], unit(((-m) * nsub) * freq0)))
                << "mult1[" << m << "]";
        const auto mult2 = copy_of(plan->mult2, std::size_t(K) * nsub);
        const double scale = 1.0 / n;
        for (int j = 0; j < nsub; ++j)
            for (int k = 0; k < K; ++k) {
                const cd v = product(chirp[k], unit((k * dfreq + freq0) * -j));
                EXPECT_EQ(mult2[j * K + k],
                          cd(v.real() * scale, v.imag() * scale))
                    << "mult2[" << j * K + k << "]";
            }

        std::vector<cd> circular(n, 0.0);
        for (int k = 0; k < K; ++k) circular[k] = std::conj(chirp[k]);
        for (int m = 1; m < K; ++m) circular[n - m] = std::conj(chirp[m]);
        EXPECT_TRUE(close(copy_of(plan->kernel, n), dft(circular), 1e-13));
        chzt_done_cd(plan);
    }
}

// ---------------------------------------------------------------------------
// Plans reused, channels, one-shots, the variants compared
// ---------------------------------------------------------------------------

template <class T>
class ChztPlanReuse : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, cd>;
TYPED_TEST_SUITE(ChztPlanReuse, ElementTypes);

// A measured plan run twice on the same channels gives the same bits, also
// after running on other data; every channel of a multi-channel run equals
// the channel run alone.
TYPED_TEST(ChztPlanReuse, RepeatableAndChannelsIndependent) {
    using T = TypeParam;
    for (bool fac : {false, true}) {
        SCOPED_TRACE(fac ? "factorized" : "plain");
        const Case c{"reuse",       13,          40, 3, 0.11, 0.6,
                     CHZT_LEN_FAST, FFTW_MEASURE};
        chzt_plan_d *plan = make_plan<T>(fac, c);
        ASSERT_NE(plan, nullptr);
        const auto f = Api<T>::random(std::size_t(c.L) * c.W, 21);
        const auto other = Api<T>::random(std::size_t(c.L) * 2, 22);
        const std::size_t count = std::size_t(c.K) * c.W;
        const auto first = into_guarded<cd>(
            count, [&](cd *o) { run_plan(fac, plan, f.data(), c.W, o); });
        into_guarded<cd>(std::size_t(c.K) * 2, [&](cd *o) {
            run_plan(fac, plan, other.data(), 2, o);
        });
        const auto second = into_guarded<cd>(
            count, [&](cd *o) { run_plan(fac, plan, f.data(), c.W, o); });
        EXPECT_EQ(first, second);
        for (int w = 0; w < c.W; ++w) {
            const auto alone = into_guarded<cd>(std::size_t(c.K), [&](cd *o) {
                run_plan(fac, plan, f.data() + std::size_t(w) * c.L, 1, o);
            });
            EXPECT_EQ(alone,
                      std::vector<cd>(first.begin() + std::size_t(w) * c.K,
                                      first.begin() + std::size_t(w + 1) * c.K))
                << "channel " << w;
        }
        Api<T>::done(plan);
    }
}

template <class T>
class ChztRoutes : public ::testing::Test {};
TYPED_TEST_SUITE(ChztRoutes, ElementTypes);

// The one-shots are the estimating plans of the fast length: the same bits.
TYPED_TEST(ChztRoutes, OneShotsAreEstimatingFastPlans) {
    using T = TypeParam;
    for (const Case &c :
         {Case{"a", 6, 9, 2, 0.3, 0.1, CHZT_LEN_FAST, FFTW_ESTIMATE},
          Case{"b", 17, 100, 2, -0.05, 1.0, CHZT_LEN_FAST, FFTW_ESTIMATE},
          Case{"c", 40, 14, 1, 0.2, 0.0, CHZT_LEN_FAST, FFTW_ESTIMATE}}) {
        SCOPED_TRACE(c.name);
        const auto f = Api<T>::random(std::size_t(c.L) * c.W, 31);
        EXPECT_EQ(transform(Route::plain_oneshot, c, f),
                  transform(Route::plain_plan, c, f));
        EXPECT_EQ(transform(Route::fac_oneshot, c, f),
                  transform(Route::fac_plan, c, f));
    }
}

// Plain and factorized results agree to rounding, for long signals, many
// frequencies, and the DFT.
TYPED_TEST(ChztRoutes, VariantsAgree) {
    using T = TypeParam;
    for (const Case &c : {Case{"long_signal", 40, 2000, 1, 0.003, -0.3,
                               CHZT_LEN_FAST, FFTW_ESTIMATE},
                          Case{"many_frequencies", 200, 50, 2, 0.031, 0.9,
                               CHZT_LEN_POW2, FFTW_ESTIMATE},
                          Case{"dft", 96, 96, 1, kTwoPi / 96, 0.0,
                               CHZT_LEN_FAST, FFTW_MEASURE}}) {
        SCOPED_TRACE(c.name);
        const auto f = Api<T>::random(std::size_t(c.L) * c.W, 41);
        EXPECT_TRUE(close(transform(Route::fac_plan, c, f),
                          transform(Route::plain_plan, c, f),
                          2 * tolerance(f, c.L, c.W, c.K, c.dfreq, c.freq0)));
    }
}

// ---------------------------------------------------------------------------
// The factorized execute against all rows transformed at once
// ---------------------------------------------------------------------------

// The factorized transform of W channels as one pass over all nsub rows:
// the polyphase split, the pre factors, one batched forward FFT of every
// row, the kernel, one batched backward FFT, the post factors and the sum
// over the rows from +0 in ascending order, with the plan's own factors and
// FFTs of the plan's length (finite data: plain products).
template <class T>
std::vector<cd> all_rows_at_once(const chzt_plan_d *plan,
                                 const std::vector<T> &f, int W) {
    const int K = plan->K, L = plan->L, n = plan->fft_len;
    const int nsub = int(std::ceil(double(L) / K));
    const std::size_t size = std::size_t(nsub) * n;
    auto *rows = static_cast<cd *>(fftw_malloc(sizeof(cd) * size));
    auto *data = reinterpret_cast<fftw_complex *>(rows);
    const fftw_iodim dim{n, 1, 1};
    const fftw_iodim loop{nsub, n, n};
    fftw_plan fwd = fftw_plan_guru_dft(1, &dim, 1, &loop, data, data,
                                       FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan bwd = fftw_plan_guru_dft(1, &dim, 1, &loop, data, data,
                                       FFTW_BACKWARD, FFTW_ESTIMATE);
    std::vector<cd> out(std::size_t(K) * W);
    for (int w = 0; w < W; ++w) {
        std::fill(rows, rows + size, cd());
        for (int t = 0; t < L; ++t)
            rows[std::size_t(t % nsub) * n + t / nsub] =
                cd(f[t + std::size_t(w) * L]);
        for (int j = 0; j < nsub; ++j)
            for (int m = 0; m < K; ++m)
                rows[std::size_t(j) * n + m] =
                    product(plan->mult1[m], rows[std::size_t(j) * n + m]);
        fftw_execute(fwd);
        for (std::size_t i = 0; i < size; ++i)
            rows[i] = product(plan->kernel[i % n], rows[i]);
        fftw_execute(bwd);
        for (int k = 0; k < K; ++k) {
            cd sum = 0.0;
            for (int j = 0; j < nsub; ++j)
                sum += product(plan->mult2[std::size_t(j) * K + k],
                               rows[std::size_t(j) * n + k]);
            out[k + std::size_t(w) * K] = sum;
        }
    }
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(bwd);
    fftw_free(rows);
    return out;
}

template <class T>
class ChztFactorizedRows : public ::testing::Test {};
TYPED_TEST_SUITE(ChztFactorizedRows, ElementTypes);

// The execute takes the rows a block at a time; its outputs equal those of
// one pass over all rows up to the FFTs' rounding, for several channels, when
// the rows span several blocks with a shorter last one (the sizes give
// 1001 rows of 15 values, 130 of 128 and 129 of 1024, none a multiple of
// the block), when a row is too long to share a block (4 rows of 10000
// values), and when the rows hold fewer than K samples.
TYPED_TEST(ChztFactorizedRows, BlocksEqualAllRowsAtOnce) {
    using T = TypeParam;
    for (const Case &c :
         {Case{"rows_of_15", 8, 8001, 2, 0.0007, 0.4, CHZT_LEN_FAST,
               FFTW_ESTIMATE},
          Case{"rows_of_128", 64, 8261, 2, 0.75 * kTwoPi / 8261, 0.3,
               CHZT_LEN_FAST, FFTW_MEASURE},
          Case{"rows_of_1024", 512, 65539, 2, -0.00002, 1.9, CHZT_LEN_POW2,
               FFTW_ESTIMATE},
          Case{"rows_of_10000", 5000, 15001, 2, 0.0001, -0.6, CHZT_LEN_FAST,
               FFTW_ESTIMATE}}) {
        SCOPED_TRACE(c.name);
        chzt_plan_d *plan = make_plan<T>(true, c);
        ASSERT_NE(plan, nullptr);
        const auto f = Api<T>::random(std::size_t(c.L) * c.W, 61);
        const auto got = into_guarded<cd>(std::size_t(c.K) * c.W, [&](cd *o) {
            run_plan(true, plan, f.data(), c.W, o);
        });
        // The FFTs' rounding: eps log2(fft_len) per unit of the channel's
        // l1 norm, which bounds every row and every output.
        double mass = 0;
        for (int w = 0; w < c.W; ++w) {
            double sum = 0;
            for (int t = 0; t < c.L; ++t)
                sum += std::abs(cd(f[t + std::size_t(w) * c.L]));
            mass = std::max(mass, sum);
        }
        const double tol =
            4 * kEps * (std::log2(double(plan->fft_len)) + 1) * mass;
        EXPECT_TRUE(close(got, all_rows_at_once(plan, f, c.W), tol));
        Api<T>::done(plan);
    }
}

// ---------------------------------------------------------------------------
// Infinite samples: the complex products recover infinite results
// ---------------------------------------------------------------------------

// The z-transform with C's complex products: length-1 FFTs (K = 1 for the
// factorized transform, K = L = 1 for the plain one) pass an infinite sample
// through the chirp products only, where the plain product gives NaN in both
// parts and the recovering one an infinity.
template <class T>
class ChztInfinity : public ::testing::Test {};
TYPED_TEST_SUITE(ChztInfinity, ElementTypes);

bool same_value(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || x == y;
}

TYPED_TEST(ChztInfinity, InfiniteSampleGivesAnInfiniteOutput) {
    using T = TypeParam;
    const double inf = std::numeric_limits<double>::infinity();
    struct Setup {
        Route route;
        int L;
    };
    for (const Setup s :
         {Setup{Route::fac_plan, 3}, Setup{Route::fac_oneshot, 5},
          Setup{Route::plain_plan, 1}, Setup{Route::plain_oneshot, 1}}) {
        SCOPED_TRACE(std::string(route_name(s.route)) +
                     ", L = " + std::to_string(s.L));
        const Case c{"inf", 1, s.L, 1, 0.3, 0.7, CHZT_LEN_FAST, FFTW_ESTIMATE};
        std::vector<T> f(s.L, T(1.5));
        const int at = s.L / 2;
        f[at] = T(inf);
        // C's product of the sample and exp(-i freq0 n); the finite terms
        // leave the infinite parts as they are.
        cd want = cd(f[at]) * std::exp(cd(0.0, -0.7 * at));
        for (int n = 0; n < s.L; ++n)
            if (n != at) want += cd(f[n]) * std::exp(cd(0.0, -0.7 * n));
        const auto got = transform(s.route, c, f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(std::isinf(got[0].real()) || std::isinf(got[0].imag()))
            << got[0];
        EXPECT_TRUE(same_value(got[0].real(), want.real()))
            << got[0] << " vs " << want;
        EXPECT_TRUE(same_value(got[0].imag(), want.imag()))
            << got[0] << " vs " << want;
    }
}

// ---------------------------------------------------------------------------
// Outside the domain
// ---------------------------------------------------------------------------

struct Rejected {
    const char *name;
    bool factorized;
    int K, L, rule;
};

void PrintTo(const Rejected &r, std::ostream *os) { *os << r.name; }

// Sizes for which no plan exists: no samples, no frequencies, or an FFT
// length without an int value (K + L - 1 or 2K - 1 itself beyond the int
// range, a power of two past 2**30, a fast length past the largest one).
const Rejected kRejected[] = {
    {"plain_K_zero", false, 0, 10, CHZT_LEN_FAST},
    {"plain_K_negative", false, -3, 10, CHZT_LEN_FAST},
    {"plain_L_zero", false, 5, 0, CHZT_LEN_FAST},
    {"plain_L_negative", false, 5, -7, CHZT_LEN_POW2},
    {"plain_both_most_negative", false, INT_MIN, INT_MIN, CHZT_LEN_FAST},
    {"plain_span_beyond_int", false, 2, INT_MAX, CHZT_LEN_FAST},
    {"plain_span_beyond_int_pow2", false, INT_MAX, INT_MAX, CHZT_LEN_POW2},
    {"plain_pow2_beyond_int", false, 1, (1 << 30) + 1, CHZT_LEN_POW2},
    {"plain_fast_beyond_int", false, 1, 2125764001, CHZT_LEN_FAST},
    {"fac_K_zero", true, 0, 10, CHZT_LEN_FAST},
    {"fac_K_negative", true, INT_MIN, 10, CHZT_LEN_POW2},
    {"fac_L_zero", true, 5, 0, CHZT_LEN_FAST},
    {"fac_L_negative", true, 5, -1, CHZT_LEN_FAST},
    {"fac_span_beyond_int", true, INT_MAX, 3, CHZT_LEN_FAST},
    {"fac_pow2_beyond_int", true, 1 << 30, 3, CHZT_LEN_POW2},
    {"fac_fast_beyond_int", true, 1 << 30, 3, CHZT_LEN_FAST},
};

class ChztRejectedSizes : public ::testing::TestWithParam<Rejected> {};

TEST_P(ChztRejectedSizes, InitReturnsNull) {
    const Rejected &r = GetParam();
    const Case c{r.name, r.K, r.L, 1, 0.1, 0.2, r.rule, FFTW_ESTIMATE};
    EXPECT_EQ(make_plan<double>(r.factorized, c), nullptr);
    EXPECT_EQ(make_plan<cd>(r.factorized, c), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChztRejectedSizes,
                         ::testing::ValuesIn(kRejected), [](const auto &info) {
                             return std::string(info.param.name);
                         });

template <class T>
class ChztDomain : public ::testing::Test {};
TYPED_TEST_SUITE(ChztDomain, ElementTypes);

// Executing or releasing NULL does nothing.
TYPED_TEST(ChztDomain, NullPlanIsHarmless) {
    using T = TypeParam;
    const auto f = Api<T>::random(8, 51);
    for (bool fac : {false, true}) {
        std::vector<cd> out(8, sentinel<cd>());
        run_plan<T>(fac, nullptr, f.data(), 1, out.data());
        EXPECT_TRUE(zeroed_then_guard(out, 0));
    }
    Api<T>::done(nullptr);
}

// W <= 0 writes nothing, with plans and one-shots.
TYPED_TEST(ChztDomain, NoChannelsWriteNothing) {
    using T = TypeParam;
    const Case c{"channels", 4, 6, 1, 0.2, 0.0, CHZT_LEN_FAST, FFTW_ESTIMATE};
    const auto f = Api<T>::random(6, 52);
    for (int W : {0, -1, INT_MIN}) {
        SCOPED_TRACE("W = " + std::to_string(W));
        for (bool fac : {false, true}) {
            chzt_plan_d *plan = make_plan<T>(fac, c);
            ASSERT_NE(plan, nullptr);
            std::vector<cd> out(8, sentinel<cd>());
            run_plan(fac, plan, f.data(), W, out.data());
            EXPECT_TRUE(zeroed_then_guard(out, 0));
            Api<T>::done(plan);
            (fac ? Api<T>::fac_oneshot : Api<T>::oneshot)(f.data(), 6, W, 4,
                                                          0.2, 0.0, out.data());
            EXPECT_TRUE(zeroed_then_guard(out, 0));
        }
    }
}

// The one-shots write K W zeros for signals without samples (reading
// nothing) and nothing without frequencies; sizes without an FFT length give
// zeros too.
TYPED_TEST(ChztDomain, OneShotsOutsideTheDomain) {
    using T = TypeParam;
    for (bool fac : {false, true}) {
        SCOPED_TRACE(fac ? "factorized" : "plain");
        const auto oneshot = fac ? Api<T>::fac_oneshot : Api<T>::oneshot;
        for (int L : {0, -4, INT_MIN}) {
            std::vector<cd> out(16, sentinel<cd>());
            oneshot(nullptr, L, 3, 5, 0.2, 0.1, out.data());
            EXPECT_TRUE(zeroed_then_guard(out, 15)) << "L = " << L;
        }
        for (int K : {0, -2, INT_MIN}) {
            std::vector<cd> out(4, sentinel<cd>());
            oneshot(nullptr, 5, 3, K, 0.2, 0.1, out.data());
            EXPECT_TRUE(zeroed_then_guard(out, 0)) << "K = " << K;
        }
    }
    // K + L - 1 beyond the int range: no plan, nothing read.
    const auto f = Api<T>::random(4, 53);
    std::vector<cd> out(5, sentinel<cd>());
    Api<T>::oneshot(f.data(), INT_MAX, 2, 2, 0.2, 0.1, out.data());
    EXPECT_TRUE(zeroed_then_guard(out, 4));
}

// A plan whose FFTW planning failed (wisdom-only planning of sizes without
// wisdom) owns nothing, executes as K W zeros and is released by done.
TYPED_TEST(ChztDomain, FailedPlanningExecutesToZeros) {
    using T = TypeParam;
    const unsigned flags = FFTW_WISDOM_ONLY | FFTW_EXHAUSTIVE;
    for (bool fac : {false, true}) {
        SCOPED_TRACE(fac ? "factorized" : "plain");
        // Lengths 40 (plain) and 15 (factorized): nothing else in the tests
        // plans them exhaustively.
        const Case c{"failed", 7, 31, 2, 0.3, 0.2, CHZT_LEN_FAST, flags};
        chzt_plan_d *plan = make_plan<T>(fac, c);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->fft_len, fac ? 15 : 40);
        EXPECT_EQ(plan->fft_fwd, nullptr);
        EXPECT_EQ(plan->fft_bwd, nullptr);
        EXPECT_EQ(plan->work, nullptr);
        EXPECT_EQ(plan->mult1, nullptr);
        EXPECT_EQ(plan->mult2, nullptr);
        EXPECT_EQ(plan->kernel, nullptr);
        const auto f = Api<T>::random(std::size_t(c.L) * c.W, 54);
        std::vector<cd> out(std::size_t(c.K) * c.W + 1, sentinel<cd>());
        run_plan(fac, plan, f.data(), c.W, out.data());
        EXPECT_TRUE(zeroed_then_guard(out, std::size_t(c.K) * c.W));
        Api<T>::done(plan);
    }
}

// The execute of one variant given a plan of the other writes K W zeros.
TYPED_TEST(ChztDomain, OtherVariantsPlanExecutesToZeros) {
    using T = TypeParam;
    const Case c{"swapped", 5, 12, 2, 0.4, 0.3, CHZT_LEN_FAST, FFTW_ESTIMATE};
    const auto f = Api<T>::random(std::size_t(c.L) * c.W, 55);
    for (bool fac : {false, true}) {
        SCOPED_TRACE(fac ? "factorized plan" : "plain plan");
        chzt_plan_d *plan = make_plan<T>(fac, c);
        ASSERT_NE(plan, nullptr);
        std::vector<cd> out(std::size_t(c.K) * c.W + 1, sentinel<cd>());
        run_plan(!fac, plan, f.data(), c.W, out.data());
        EXPECT_TRUE(zeroed_then_guard(out, std::size_t(c.K) * c.W));
        Api<T>::done(plan);
    }
}

}  // namespace
