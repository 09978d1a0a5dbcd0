// Generalized Goertzel algorithm: both twins, through a plan and through the
// one-shots, against the plain-loop Fourier sums at integer, fractional,
// negative and large frequency indices; the plan's tables; frequencies
// advanced in groups against the same frequencies alone; sizes outside the
// domain; complex products with infinite results.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;
using lcd = std::complex<long double>;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// The twins behind one interface, and the two routes through them
// ---------------------------------------------------------------------------

template <class T>
struct Gga;

template <>
struct Gga<double> {
    static gga_plan_d *init(const double *fidx, int M, int L) { return gga_init_d(fidx, M, L); }
    static void execute(gga_plan_d *p, const double *f, int W, cd *out) {
        gga_execute_d(p, f, W, out);
    }
    static void done(gga_plan_d *p) { gga_done_d(p); }
    static void oneshot(const double *f, const double *fidx, int L, int W, int M, cd *out) {
        gga_d(f, fidx, L, W, M, out);
    }
    static std::vector<double> signal(std::size_t n, unsigned seed) {
        return ref::random_real(n, seed);
    }
};

template <>
struct Gga<cd> {
    static gga_plan_d *init(const double *fidx, int M, int L) { return gga_init_cd(fidx, M, L); }
    static void execute(gga_plan_d *p, const cd *f, int W, cd *out) {
        gga_execute_cd(p, f, W, out);
    }
    static void done(gga_plan_d *p) { gga_done_cd(p); }
    static void oneshot(const cd *f, const double *fidx, int L, int W, int M, cd *out) {
        gga_cd(f, fidx, L, W, M, out);
    }
    static std::vector<cd> signal(std::size_t n, unsigned seed) {
        return ref::random_complex(n, seed);
    }
};

template <class T>
struct PlanDone {
    void operator()(gga_plan_d *p) const { Gga<T>::done(p); }
};
template <class T>
using PlanOwner = std::unique_ptr<gga_plan_d, PlanDone<T>>;

template <class T>
PlanOwner<T> make_plan(const std::vector<double> &fidx, int L) {
    return PlanOwner<T>(Gga<T>::init(fidx.data(), static_cast<int>(fidx.size()), L));
}

enum class Route { plan, oneshot };

const char *route_name(Route r) { return r == Route::plan ? "plan" : "one-shot"; }

// The M*W sums through the route, into a buffer whose next value must stay
// untouched.
template <class T>
std::vector<cd> run(Route route, const std::vector<T> &f, const std::vector<double> &fidx,
                    int L, int W) {
    const int M = static_cast<int>(fidx.size());
    return ref::into_guarded<cd>(static_cast<std::size_t>(M) * W, [&](cd *out) {
        if (route == Route::oneshot) {
            Gga<T>::oneshot(f.data(), fidx.data(), L, W, M, out);
        } else {
            const PlanOwner<T> plan = make_plan<T>(fidx, L);
            ASSERT_NE(plan, nullptr);
            Gga<T>::execute(plan.get(), f.data(), W, out);
        }
    });
}

// ---------------------------------------------------------------------------
// The oracle: the defining sum in plain loops
// ---------------------------------------------------------------------------

lcd widen(double x) { return {x, 0.0L}; }
lcd widen(const cd &x) { return {x.real(), x.imag()}; }

// out[m + w M] = sum_n f[n + w L] exp(-2 pi i fidx[m] n / L), in long double.
// For n < 2^11 the product fidx[m]*n is exact in long double's 64-bit
// significand, so the phase is reduced modulo L exactly before the angle is
// formed, whatever the size and sign of the index.
template <class T>
std::vector<cd> fourier_sums(const std::vector<T> &f, const std::vector<double> &fidx, int L,
                             int W) {
    EXPECT_LT(L, 1 << 11) << "the exact phase reduction needs n < 2^11";
    const long double two_pi = 2 * std::numbers::pi_v<long double>;
    const std::size_t M = fidx.size();
    std::vector<cd> out(M * W);
    for (int w = 0; w < W; ++w)
        for (std::size_t m = 0; m < M; ++m) {
            lcd sum = 0;
            for (int n = 0; n < L; ++n) {
                const long double turns =
                    std::fmod(static_cast<long double>(fidx[m]) * n, static_cast<long double>(L));
                const long double angle = -two_pi * turns / L;
                sum += widen(f[n + std::size_t(w) * L]) * lcd(std::cos(angle), std::sin(angle));
            }
            out[m + w * M] = cd(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
        }
    return out;
}

// Every sum within the rounding the recursion may accumulate: for
// frequencies near 0 or pi the states grow like n times the partial sums and
// the final correction cancels them, so the error bound grows with L^2 times
// the channel's sum of magnitudes; the rounded step adds an error growing
// with |fidx|.
template <class T>
::testing::AssertionResult close_to_sums(const std::vector<cd> &got, const std::vector<T> &f,
                                         const std::vector<double> &fidx, int L, int W) {
    const std::vector<cd> want = fourier_sums(f, fidx, L, W);
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes differ: " << got.size() << " vs " << want.size();
    const std::size_t M = fidx.size();
    for (int w = 0; w < W; ++w) {
        double magnitude = 0;
        for (int n = 0; n < L; ++n) magnitude += std::abs(cd(f[n + std::size_t(w) * L]));
        for (std::size_t m = 0; m < M; ++m) {
            const double tol = 8 * kEps * magnitude *
                               (double(L) * L + 8 * std::abs(fidx[m]) + 1);
            const std::size_t i = m + w * M;
            const double err = std::abs(got[i] - want[i]);
            if (!(err <= tol))
                return ::testing::AssertionFailure()
                       << "channel " << w << ", fidx[" << m << "] = " << fidx[m] << ": got "
                       << got[i] << ", want " << want[i] << " (error " << err
                       << ", tolerance " << tol << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Bit patterns, so that equal means the same value, signed zeros included.
bool same_bits(const cd &x, const cd &y) { return std::memcmp(&x, &y, sizeof(cd)) == 0; }

// ---------------------------------------------------------------------------
// Frequency indices
// ---------------------------------------------------------------------------

enum class Indices { integer, fractional, negative, beyond, mixed };

const char *indices_name(Indices k) {
    switch (k) {
        case Indices::integer: return "integer";
        case Indices::fractional: return "fractional";
        case Indices::negative: return "negative";
        case Indices::beyond: return "beyond L";
        case Indices::mixed: return "mixed";
    }
    return "?";
}

// M indices of the kind: integers in [0, L); fractions in [0, L); negative
// and beyond-L values (every other one an integer); or the four kinds in
// turn.
std::vector<double> indices(Indices kind, int M, int L, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> fidx(M);
    for (int m = 0; m < M; ++m) {
        const Indices k = kind == Indices::mixed ? static_cast<Indices>(m % 4) : kind;
        const double u = unit(gen);
        double v = 0;
        switch (k) {
            case Indices::integer: v = std::floor(u * L); break;
            case Indices::fractional: v = u * L; break;
            case Indices::negative: v = -2.0 * L * u; break;
            case Indices::beyond: v = L + 4.0 * L * u; break;
            case Indices::mixed: break;
        }
        if ((k == Indices::negative || k == Indices::beyond) && m % 2 == 1) v = std::round(v);
        fidx[m] = v;
    }
    return fidx;
}

// ---------------------------------------------------------------------------
// The Fourier sums
// ---------------------------------------------------------------------------

template <class T>
class GgaSums : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, cd>;
TYPED_TEST_SUITE(GgaSums, ElementTypes);

// One full group, a group and one, two groups and one, and fewer than a
// group, for each kind of index, two channels.
TYPED_TEST(GgaSums, MatchDefiningSumForEveryKindOfIndex) {
    using T = TypeParam;
    struct Size {
        int L, M;
    };
    const Size sizes[] = {{37, 1}, {64, 8}, {50, 9}, {41, 17}, {23, 5}};
    const Indices kinds[] = {Indices::integer, Indices::fractional, Indices::negative,
                             Indices::beyond, Indices::mixed};
    const int W = 2;
    unsigned seed = 10;
    for (const Size &s : sizes)
        for (Indices kind : kinds) {
            ++seed;
            const auto fidx = indices(kind, s.M, s.L, seed);
            const auto f = Gga<T>::signal(std::size_t(s.L) * W, seed + 1000);
            for (Route route : {Route::plan, Route::oneshot}) {
                SCOPED_TRACE(std::string(route_name(route)) + ", " + indices_name(kind) +
                             " indices, L = " + std::to_string(s.L) +
                             ", M = " + std::to_string(s.M));
                EXPECT_TRUE(close_to_sums(run(route, f, fidx, s.L, W), f, fidx, s.L, W));
            }
        }
}

// The recursion and its correction as written, one frequency at a time, on
// the plan's tables: s0 = (2 cos w s1 + x[n]) - s2 for every sample, the
// states shifted after all but the last, then s0 exp(-i (L - 1) w) -
// s1 exp(-i L w).  std::complex arithmetic is that of C: a real factor
// scales both parts, and complex products recover infinite results.
template <class T>
std::vector<cd> recursion_as_written(const gga_plan_d &plan, const std::vector<T> &f, int W) {
    const int M = plan.M, L = plan.L;
    std::vector<cd> out(std::size_t(M) * W);
    for (int w = 0; w < W; ++w)
        for (int m = 0; m < M; ++m) {
            const T *x = f.data() + std::size_t(w) * L;
            const double c = plan.two_cos[m];
            T s0{}, s1{}, s2{};
            for (int n = 0; n < L - 1; ++n) {
                s0 = (c * s1 + x[n]) - s2;
                s2 = s1;
                s1 = s0;
            }
            s0 = (c * s1 + x[L - 1]) - s2;
            out[m + std::size_t(w) * M] = s0 * plan.phase_Lm1[m] - s1 * plan.phase_L[m];
        }
    return out;
}

// Every frequency, in a group or after the last one, evaluates exactly the
// recursion as written.
TYPED_TEST(GgaSums, EvaluateTheRecursionAsWritten) {
    using T = TypeParam;
    const int W = 2;
    for (int L : {1, 2, 19, 64})
        for (int M : {3, 8, 17}) {
            SCOPED_TRACE("L = " + std::to_string(L) + ", M = " + std::to_string(M));
            const auto fidx = indices(Indices::mixed, M, L, 100u * L + M);
            const auto f = Gga<T>::signal(std::size_t(L) * W, 150u * L + M);
            const PlanOwner<T> plan = make_plan<T>(fidx, L);
            ASSERT_NE(plan, nullptr);
            const auto want = recursion_as_written(*plan, f, W);
            const auto got = run(Route::plan, f, fidx, L, W);
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_TRUE(same_bits(got[i], want[i]))
                    << "value " << i << ": got " << got[i] << ", want " << want[i];
        }
}

// fidx[m] = m for m < L: the length-L DFT of every channel.
TYPED_TEST(GgaSums, BinIndicesGiveTheDft) {
    using T = TypeParam;
    const int W = 2;
    for (int L : {1, 2, 7, 8, 16, 31, 64}) {
        std::vector<double> fidx(L);
        for (int m = 0; m < L; ++m) fidx[m] = m;
        const auto f = Gga<T>::signal(std::size_t(L) * W, 200u + L);
        for (Route route : {Route::plan, Route::oneshot}) {
            SCOPED_TRACE(std::string(route_name(route)) + ", L = " + std::to_string(L));
            EXPECT_TRUE(close_to_sums(run(route, f, fidx, L, W), f, fidx, L, W));
        }
    }
}

// L = 1: s0 = f[0], s1 = 0 and exp(-i 0 w) = 1, so every index gives the
// sample itself, exactly.
TYPED_TEST(GgaSums, LengthOneGivesTheSampleAtEveryIndex) {
    using T = TypeParam;
    const std::vector<double> fidx = {0.0, 0.25, -3.5, 7.0, 1e6, -1e-300, 12345.678, 1e300, -0.0};
    const int W = 3;
    const auto f = Gga<T>::signal(W, 301);
    for (Route route : {Route::plan, Route::oneshot}) {
        SCOPED_TRACE(route_name(route));
        const auto got = run(route, f, fidx, 1, W);
        for (int w = 0; w < W; ++w)
            for (std::size_t m = 0; m < fidx.size(); ++m)
                EXPECT_EQ(got[m + w * fidx.size()], cd(f[w]))
                    << "channel " << w << ", fidx = " << fidx[m];
    }
}

// fidx = 0: the sum of the channel's samples.
TYPED_TEST(GgaSums, IndexZeroSumsTheSamples) {
    using T = TypeParam;
    const int W = 2;
    for (int L : {1, 2, 10, 333, 1000}) {
        const auto f = Gga<T>::signal(std::size_t(L) * W, 400u + L);
        const std::vector<double> fidx = {0.0, 0.0, 0.0};
        for (Route route : {Route::plan, Route::oneshot}) {
            SCOPED_TRACE(std::string(route_name(route)) + ", L = " + std::to_string(L));
            const auto got = run(route, f, fidx, L, W);
            for (int w = 0; w < W; ++w) {
                lcd sum = 0;
                double magnitude = 0;
                for (int n = 0; n < L; ++n) {
                    sum += widen(f[n + std::size_t(w) * L]);
                    magnitude += std::abs(cd(f[n + std::size_t(w) * L]));
                }
                const cd want(double(sum.real()), double(sum.imag()));
                for (int m = 0; m < 3; ++m)
                    EXPECT_LE(std::abs(got[m + 3 * w] - want),
                              8 * kEps * magnitude * (double(L) * L + 1))
                        << "channel " << w << ": got " << got[m + 3 * w] << ", want " << want;
            }
        }
    }
}

// fidx = 0.5 on a constant signal v: v sum_n exp(-pi i n / L), which is
// 2 v / (1 - exp(-pi i / L)) in closed form.
TYPED_TEST(GgaSums, HalfIndexOnConstantSignalIsGeometricSum) {
    using T = TypeParam;
    T value{};
    if constexpr (std::is_same_v<T, cd>)
        value = cd(0.75, -1.25);
    else
        value = 0.75;
    const std::vector<double> fidx = {0.5};
    for (int L : {1, 2, 3, 10, 257, 1000}) {
        const std::vector<T> f(static_cast<std::size_t>(L), value);
        const long double pi = std::numbers::pi_v<long double>;
        const lcd ratio = 2.0L / (1.0L - lcd(std::cos(pi / L), -std::sin(pi / L)));
        const lcd exact = widen(value) * ratio;
        const cd want(double(exact.real()), double(exact.imag()));
        for (Route route : {Route::plan, Route::oneshot}) {
            SCOPED_TRACE(std::string(route_name(route)) + ", L = " + std::to_string(L));
            const auto got = run(route, f, fidx, L, 1);
            EXPECT_LE(std::abs(got[0] - want),
                      8 * kEps * std::abs(cd(value)) * L * (double(L) * L + 8))
                << "got " << got[0] << ", want " << want;
        }
    }
}

// ---------------------------------------------------------------------------
// The plan
// ---------------------------------------------------------------------------

// The tables from their definition: w = (6.283185307179586 / L) fidx,
// 2 cos w as c + c, exp(-i L w) and exp(-i (L - 1) w) with the products
// (-L) w and (-(L - 1)) w rounded once; bit for bit, and close to the exact
// values.  Both init routines build the same plan.
TEST(GgaPlan, TablesFollowTheirDefinition) {
    const int L = 48;
    const std::vector<double> fidx = {0.0, 1.0, 2.5, -7.25, 47.0, 100.125, -1e3, 0.001, 24.0};
    const int M = static_cast<int>(fidx.size());
    for (auto init : {gga_init_d, gga_init_cd}) {
        const PlanOwner<double> plan(init(fidx.data(), M, L));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->M, M);
        EXPECT_EQ(plan->L, L);
        const double step = 6.283185307179586 / L;
        for (int m = 0; m < M; ++m) {
            SCOPED_TRACE("fidx = " + std::to_string(fidx[m]));
            const double omega = step * fidx[m];
            const double c = std::cos(omega);
            const double aL = -double(L) * omega, aLm1 = -double(L - 1) * omega;
            EXPECT_EQ(plan->two_cos[m], c + c);
            EXPECT_TRUE(same_bits(plan->phase_L[m], cd(std::cos(aL), std::sin(aL))))
                << plan->phase_L[m];
            EXPECT_TRUE(same_bits(plan->phase_Lm1[m], cd(std::cos(aLm1), std::sin(aLm1))))
                << plan->phase_Lm1[m];

            // The exact values, from the phase reduced in long double.
            const long double two_pi = 2 * std::numbers::pi_v<long double>;
            const long double exact = two_pi * fidx[m] / L;
            const double slack = 16 * kEps * (1 + L * std::abs(exact));
            EXPECT_NEAR(plan->two_cos[m], double(2 * std::cos(exact)), slack);
            EXPECT_LE(std::abs(plan->phase_L[m] - cd(double(std::cos(L * exact)),
                                                     double(-std::sin(L * exact)))),
                      slack);
            EXPECT_LE(std::abs(plan->phase_Lm1[m] - cd(double(std::cos((L - 1) * exact)),
                                                       double(-std::sin((L - 1) * exact)))),
                      slack);
        }
    }
}

template <class T>
class GgaPlanUse : public ::testing::Test {};
TYPED_TEST_SUITE(GgaPlanUse, ElementTypes);

// Each frequency of a group, and of the pass over the frequencies after the
// last full group, gives the bits it gives when it is the plan's only one.
TYPED_TEST(GgaPlanUse, GroupedFrequenciesEqualEachFrequencyAlone) {
    using T = TypeParam;
    const int L = 29, W = 2;
    for (int M : {7, 8, 9, 15, 16, 17, 23}) {
        SCOPED_TRACE("M = " + std::to_string(M));
        const auto fidx = indices(Indices::mixed, M, L, 500u + M);
        const auto f = Gga<T>::signal(std::size_t(L) * W, 600u + M);
        const auto together = run(Route::plan, f, fidx, L, W);
        for (int m = 0; m < M; ++m) {
            const auto alone = run(Route::plan, f, {fidx[m]}, L, W);
            for (int w = 0; w < W; ++w)
                EXPECT_TRUE(same_bits(together[m + w * M], alone[w]))
                    << "fidx[" << m << "] = " << fidx[m] << ", channel " << w << ": "
                    << together[m + w * M] << " in the plan of " << M << ", " << alone[w]
                    << " alone";
        }
    }
}

// Each sum, whatever the frequencies and channels it is computed with (one
// to seventeen of each, so that groups, the pass after them and batches of
// channels come full and partly filled), gives the bits of its frequency on
// its channel alone; the frequencies and channels are drawn from pools in a
// turn that moves each one to other places of its group and batch.  L = 1
// runs no step of the recursion, L = 12 an odd number, L = 13 an even one.
TYPED_TEST(GgaPlanUse, EverySumEqualsItsFrequencyOnItsChannelAlone) {
    using T = TypeParam;
    const int kMost = 17;
    for (int L : {1, 12, 13}) {
        const auto pool_fidx = indices(Indices::mixed, kMost, L, 550u + L);
        const auto pool_f = Gga<T>::signal(std::size_t(L) * kMost, 560u + L);
        // alone[m + v kMost]: frequency m of the pool on channel v of the pool.
        std::vector<cd> alone(std::size_t(kMost) * kMost);
        for (int v = 0; v < kMost; ++v) {
            const std::vector<T> channel(pool_f.begin() + std::ptrdiff_t(v) * L,
                                         pool_f.begin() + std::ptrdiff_t(v + 1) * L);
            for (int m = 0; m < kMost; ++m)
                alone[m + std::size_t(v) * kMost] =
                    run(Route::plan, channel, {pool_fidx[m]}, L, 1).at(0);
        }
        for (int W = 1; W <= kMost; ++W)
            for (int M = 1; M <= kMost; ++M) {
                SCOPED_TRACE("L = " + std::to_string(L) + ", W = " + std::to_string(W) +
                             ", M = " + std::to_string(M));
                auto frequency = [&](int m) { return (m + M) % kMost; };
                auto channel = [&](int w) { return (w + 2 * W) % kMost; };
                std::vector<double> fidx(M);
                for (int m = 0; m < M; ++m) fidx[m] = pool_fidx[frequency(m)];
                std::vector<T> f;
                for (int w = 0; w < W; ++w)
                    f.insert(f.end(), pool_f.begin() + std::ptrdiff_t(channel(w)) * L,
                             pool_f.begin() + std::ptrdiff_t(channel(w) + 1) * L);
                const auto together = run(Route::plan, f, fidx, L, W);
                for (int w = 0; w < W; ++w)
                    for (int m = 0; m < M; ++m) {
                        const cd want = alone[frequency(m) + std::size_t(channel(w)) * kMost];
                        const cd got = together[m + std::size_t(w) * M];
                        EXPECT_TRUE(same_bits(got, want))
                            << "fidx[" << m << "] = " << fidx[m] << ", channel " << w << ": "
                            << got << " with the others, " << want << " alone";
                    }
            }
    }
}

// A plan serves any number of executes with any number of channels, and
// both element types; the one-shot is init, execute and done in a row.
TYPED_TEST(GgaPlanUse, PlanServesRepeatedExecutesAndOneShotAgrees) {
    using T = TypeParam;
    const int L = 40, W = 3, M = 11;
    const auto fidx = indices(Indices::mixed, M, L, 700);
    const auto f = Gga<T>::signal(std::size_t(L) * W, 701);
    const PlanOwner<T> plan = make_plan<T>(fidx, L);
    ASSERT_NE(plan, nullptr);
    std::vector<cd> first(std::size_t(M) * W), again(std::size_t(M) * W), last(M);
    Gga<T>::execute(plan.get(), f.data(), W, first.data());
    // The other twin's execute in between: execute only reads the plan.
    const auto other = ref::random_complex(std::size_t(L), 702);
    std::vector<cd> scratch(M);
    gga_execute_cd(plan.get(), other.data(), 1, scratch.data());
    Gga<T>::execute(plan.get(), f.data(), W, again.data());
    Gga<T>::execute(plan.get(), f.data() + std::size_t(2) * L, 1, last.data());
    const auto oneshot = run(Route::oneshot, f, fidx, L, W);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(same_bits(again[i], first[i])) << "value " << i;
        EXPECT_TRUE(same_bits(oneshot[i], first[i])) << "value " << i;
    }
    for (int m = 0; m < M; ++m)
        EXPECT_TRUE(same_bits(last[m], first[m + 2 * M])) << "fidx[" << m << "]";
}

// A real signal and the same signal as complex values give the same sums.
TEST(GgaTwins, RealAndComplexExecutesAgree) {
    const int L = 57, W = 2;
    for (int M : {1, 8, 13}) {
        SCOPED_TRACE("M = " + std::to_string(M));
        const auto fidx = indices(Indices::mixed, M, L, 800u + M);
        const auto f = ref::random_real(std::size_t(L) * W, 801u + M);
        const auto fc = ref::to_complex(f);
        const PlanOwner<double> plan = make_plan<double>(fidx, L);
        ASSERT_NE(plan, nullptr);
        std::vector<cd> real(std::size_t(M) * W), cmplx(std::size_t(M) * W);
        gga_execute_d(plan.get(), f.data(), W, real.data());
        gga_execute_cd(plan.get(), fc.data(), W, cmplx.data());
        EXPECT_TRUE(ref::all_close(real, cmplx, L));
    }
}

// ---------------------------------------------------------------------------
// Complex products with infinite results
// ---------------------------------------------------------------------------

// With fidx = 0 the correction multiplies by exp(-0 i) = (1, -0) or
// exp(0 i) = (1, 0); a last state with two infinite parts meets inf * 0 in
// both parts of the plain formula, which gives (NaN, NaN), where the product
// with recovery is infinite in both parts with the signs of C.  L = 1 also
// multiplies any index's exp(0 i) = 1 by the state.
TEST(GgaInfinity, CorrectionRecoversInfiniteProducts) {
    struct Case {
        const char *label;
        std::vector<cd> f;
        double fidx;
        cd want;
    };
    const Case cases[] = {
        {"L = 1, fidx = 0", {{kInf, kInf}}, 0.0, {kInf, kInf}},
        {"L = 1, fidx = 3.5", {{-kInf, kInf}}, 3.5, {-kInf, kInf}},
        {"L = 1, fidx = -2", {{kInf, -kInf}}, -2.0, {kInf, -kInf}},
        {"L = 2, fidx = 0", {{0.0, 0.0}, {kInf, -kInf}}, 0.0, {kInf, -kInf}},
        {"L = 3, fidx = 0", {{0.0, 0.0}, {0.0, 0.0}, {-kInf, -kInf}}, 0.0, {-kInf, -kInf}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int L = static_cast<int>(c.f.size());
        const PlanOwner<cd> plan = make_plan<cd>({c.fidx}, L);
        ASSERT_NE(plan, nullptr);
        // The case is one that the plain formula gets wrong.
        const cd s0 = c.f.back(), p = plan->phase_Lm1[0];
        ASSERT_TRUE(std::isnan(s0.real() * p.real() - s0.imag() * p.imag()) &&
                    std::isnan(s0.real() * p.imag() + s0.imag() * p.real()));
        // C's complex multiplication (which std::complex follows) agrees.
        const cd c_product = s0 * p;
        ASSERT_EQ(c_product, c.want);
        for (Route route : {Route::plan, Route::oneshot}) {
            SCOPED_TRACE(route_name(route));
            const auto got = run(route, c.f, {c.fidx}, L, 1);
            EXPECT_EQ(got[0].real(), c.want.real()) << got[0];
            EXPECT_EQ(got[0].imag(), c.want.imag()) << got[0];
        }
    }
}

// ---------------------------------------------------------------------------
// Sizes outside the domain
// ---------------------------------------------------------------------------

TEST(GgaDomain, InitReturnsNullWithoutFrequenciesOrSamples) {
    const std::vector<double> fidx = {0.5, 1.0, 2.0};
    struct Sizes {
        int M, L;
    };
    for (const Sizes s : {Sizes{0, 8}, Sizes{-1, 8}, Sizes{INT_MIN, 8}, Sizes{3, 0},
                          Sizes{3, -5}, Sizes{2, INT_MIN}, Sizes{0, 0}, Sizes{-2, -2}}) {
        SCOPED_TRACE("M = " + std::to_string(s.M) + ", L = " + std::to_string(s.L));
        EXPECT_EQ(gga_init_d(fidx.data(), s.M, s.L), nullptr);
        EXPECT_EQ(gga_init_cd(fidx.data(), s.M, s.L), nullptr);
    }
}

// Executing or releasing no plan does nothing; nothing is read.
TEST(GgaDomain, NullPlanDoesNothing) {
    std::vector<cd> out(8, ref::sentinel<cd>());
    gga_execute_d(nullptr, nullptr, 2, out.data());
    gga_execute_cd(nullptr, nullptr, 2, out.data());
    EXPECT_TRUE(ref::zeroed_then_guard(out, 0));
    gga_done_d(nullptr);
    gga_done_cd(nullptr);
}

template <class T>
class GgaEmpty : public ::testing::Test {};
TYPED_TEST_SUITE(GgaEmpty, ElementTypes);

// No channels (W <= 0): nothing written, through a plan and the one-shots.
TYPED_TEST(GgaEmpty, NoChannelsWritesNothing) {
    using T = TypeParam;
    const int L = 12;
    const std::vector<double> fidx = {0.0, 1.5, -3.0};
    const auto f = Gga<T>::signal(L, 900);
    const PlanOwner<T> plan = make_plan<T>(fidx, L);
    ASSERT_NE(plan, nullptr);
    for (int W : {0, -1, -7, INT_MIN}) {
        SCOPED_TRACE("W = " + std::to_string(W));
        std::vector<cd> out(8, ref::sentinel<cd>());
        Gga<T>::execute(plan.get(), f.data(), W, out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(out, 0)) << "execute";
        Gga<T>::oneshot(f.data(), fidx.data(), L, W, 3, out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(out, 0)) << "one-shot";
        Gga<T>::oneshot(nullptr, fidx.data(), 0, W, 3, out.data());
        EXPECT_TRUE(ref::zeroed_then_guard(out, 0)) << "one-shot, L = 0";
    }
}

// A one-shot without samples writes the M*W empty sums, zeros, and reads
// no sample; without frequencies it writes nothing.
TYPED_TEST(GgaEmpty, OneShotWithoutSamplesWritesZeros) {
    using T = TypeParam;
    const auto fidx = indices(Indices::mixed, 9, 16, 950);
    for (int L : {0, -1, -40, INT_MIN})
        for (int M : {1, 5, 8, 9})
            for (int W : {1, 3}) {
                SCOPED_TRACE("L = " + std::to_string(L) + ", M = " + std::to_string(M) +
                             ", W = " + std::to_string(W));
                const std::size_t count = std::size_t(M) * W;
                std::vector<cd> out(count + 4, ref::sentinel<cd>());
                Gga<T>::oneshot(nullptr, fidx.data(), L, W, M, out.data());
                EXPECT_TRUE(ref::zeroed_then_guard(out, count));
            }
    const auto f = Gga<T>::signal(16 * 2, 951);
    for (int L : {16, 0, -3})
        for (int M : {0, -1, INT_MIN}) {
            SCOPED_TRACE("L = " + std::to_string(L) + ", M = " + std::to_string(M));
            std::vector<cd> out(8, ref::sentinel<cd>());
            Gga<T>::oneshot(f.data(), fidx.data(), L, 2, M, out.data());
            EXPECT_TRUE(ref::zeroed_then_guard(out, 0));
        }
}

// More than 2^31 values written by one call: the offsets w*M of the
// channels past 2^31 / M need 64 bits.  The output of 2^31 + 2^16 complex
// values (32 GiB of address space) is one block of a few megabytes mapped
// over and over, which every channel but the last writes; the last channel
// and one page after it have memory of their own, so it shows that the last
// channel is written where it belongs and nothing after it.
TEST(GgaDomain, OneShotZerosPastThirtyTwoBitOffsets) {
#ifndef __linux__
    GTEST_SKIP() << "needs memfd_create";
#else
    const int M = 1 << 16, W = (1 << 15) + 1;
    const std::size_t chunk = std::size_t(4) << 20;           // shared block
    const std::size_t aliased = std::size_t(M) * (W - 1) * sizeof(cd);  // 2^35 bytes
    const std::size_t own = std::size_t(M) * sizeof(cd) + 4096;         // last channel, guard
    ASSERT_EQ(aliased % chunk, 0u);
    const std::size_t total = aliased + own;

    struct Mapping {
        int fd = -1;
        void *base = MAP_FAILED;
        std::size_t size = 0;
        ~Mapping() {
            if (base != MAP_FAILED) munmap(base, size);
            if (fd >= 0) close(fd);
        }
    } mapping;
    mapping.fd = memfd_create("gga_output", 0);
    ASSERT_GE(mapping.fd, 0);
    ASSERT_EQ(ftruncate(mapping.fd, static_cast<off_t>(chunk)), 0);
    mapping.size = total;
    mapping.base =
        mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping.base, MAP_FAILED);
    char *const base = static_cast<char *>(mapping.base);
    const int fd = mapping.fd;
    for (std::size_t off = 0; off < aliased; off += chunk)
        ASSERT_NE(mmap(base + off, chunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0),
                  MAP_FAILED);
    ASSERT_NE(mmap(base + aliased, own, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
              MAP_FAILED);
    // Page tables filled up front, by a few threads: faulting the eight
    // million pages in one by one would take far longer than the writes.
#ifdef MADV_POPULATE_WRITE
    {
        std::vector<std::thread> threads;
        const std::size_t parts = 4, per = aliased / chunk / parts * chunk;
        for (std::size_t t = 0; t < parts; ++t)
            threads.emplace_back([=] {
                const std::size_t from = t * per, to = t + 1 == parts ? aliased : from + per;
                madvise(base + from, to - from, MADV_POPULATE_WRITE);
            });
        for (auto &th : threads) th.join();
    }
#endif
    cd *const out = reinterpret_cast<cd *>(base);
    const std::size_t chunk_values = chunk / sizeof(cd);
    const std::size_t own_values = own / sizeof(cd);
    cd *const last = out + aliased / sizeof(cd);
    std::fill_n(out, chunk_values, ref::sentinel<cd>());
    std::fill_n(last, own_values, ref::sentinel<cd>());

    const std::vector<double> fidx(M, 0.25);
    gga_d(nullptr, fidx.data(), 0, W, M, out);

    std::size_t bad = 0;
    for (std::size_t i = 0; i < chunk_values; ++i) bad += out[i] != cd(0.0);
    EXPECT_EQ(bad, 0u) << "values of the shared block not zeroed";
    EXPECT_TRUE(ref::zeroed_then_guard(std::vector<cd>(last, last + own_values), M))
        << "the last channel";
#endif
}

}  // namespace
