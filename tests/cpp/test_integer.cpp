// Integer and lattice arithmetic: one table per routine, holding the
// documented examples, the values outside the domain with their decided
// results and the extreme ints (which must not trigger undefined behaviour),
// plus checks against independent 64-bit oracles over ranges of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "tesmal.h"

namespace {

using i64 = std::int64_t;

// INT_MIN has no positive counterpart in int, so tests that need its negation or absolute value
// widen to 64 bits first.
constexpr int kMin = INT_MIN;
constexpr int kMax = INT_MAX;

struct Unary {
    int x, want;
};
struct Binary {
    int x, y, want;
};

// ---------------------------------------------------------------------------
// imax, imin, rangelimit
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, ImaxImin) {
    const struct {
        int x, y, max, min;
    } cases[] = {{1, 2, 2, 1},
                 {2, 1, 2, 1},
                 {-3, -3, -3, -3},
                 {-1, 0, 0, -1},
                 {kMin, kMax, kMax, kMin},
                 {kMax, kMin, kMax, kMin}};
    for (const auto &c : cases) {
        EXPECT_EQ(imax(c.x, c.y), c.max)
            << "imax(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(imin(c.x, c.y), c.min)
            << "imin(" << c.x << ", " << c.y << ")";
    }
}

TEST(IntegerRoutines, Rangelimit) {
    // Rows with lo > hi fix the order of the two limits: the lower bound acts first and the upper
    // bound wins. For (2, 5, 3), raising 2 to 5 and then capping at 3 gives 3; capping first would
    // give 5.
    const struct {
        int x, lo, hi, want;
    } cases[] = {{5, 0, 3, 3},         {-1, 0, 3, 0},
                 {2, 0, 3, 2},         {2, 5, 3, 3},
                 {9, 5, 3, 3},         {0, 0, 0, 0},
                 {kMin, 0, 3, 0},      {kMax, kMin, kMax, kMax},
                 {kMax, 0, kMin, kMin}};
    for (const auto &c : cases)
        EXPECT_EQ(rangelimit(c.x, c.lo, c.hi), c.want)
            << "rangelimit(" << c.x << ", " << c.lo << ", " << c.hi << ")";
}

// ---------------------------------------------------------------------------
// makelarger, positiverem, lcm
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, Makelarger) {
    // The expected value is the quotient truncated toward zero times the step, plus one more step
    // if the remainder is positive. For (10, 4) that is 2*4 + 4 = 12; for (-5, 4) the quotient is
    // -1 and the remainder -1, so the result stays at -4.
    const Binary cases[] = {
        {10, 4, 12},
        {12, 4, 12},
        {0, 4, 0},
        {1, 4, 4},
        {-5, 4, -4},
        {7, 1, 7},
        {10, -4, 4},       // (-2)(-4) = 8, and the remainder 2 > 0 adds -4
        {-10, -4, -8},     // remainder -2 is not positive
        {5, 0, 5},         // zero step: x unchanged
        {kMin, -1, kMin},  // INT_MIN / -1 must not trap
        {kMax, -1, kMax},
        // Truncation toward zero.
        {kMin, 3, -2147483646},
        {kMin, kMin, kMin},
        {5, kMin, kMin},
        {kMax, 4, kMin},  // 2^31 wraps
        {kMax, kMax, kMax},
    };
    for (const auto &c : cases)
        EXPECT_EQ(makelarger(c.x, c.y), c.want)
            << "makelarger(" << c.x << ", " << c.y << ")";
}

TEST(IntegerRoutines, MakelargerIsLeastMultipleNotBelow) {
    for (int step = 1; step <= 13; ++step)
        for (int x = 0; x <= 60; ++x) {
            // This round-up formula holds only for x >= 0 and a positive step, hence the loop
            // ranges. With x = 10 and step = 4 it gives 13 / 4 = 3, times 4 = 12.
            const i64 want = (x + step - 1) / step * i64{step};
            EXPECT_EQ(makelarger(x, step), want) << x << ", " << step;
        }
}

TEST(IntegerRoutines, Positiverem) {
    // A negative remainder is moved into range by adding the divisor: INT_MIN % INT_MAX is -1,
    // which becomes kMax - 1.
    const Binary cases[] = {
        {-3, 5, 2},
        {7, 5, 2},
        {-5, 5, 0},
        {0, 5, 0},
        {4, 5, 4},
        {-1, 1, 0},
        {-1, kMax, kMax - 1},
        {kMin, 5, 2},  // -2147483648 = -429496730*5 + 2
        {kMax, kMax, 0},
        {kMin, kMax, kMax - 1},
        {3, 0, 0},      // zero divisor: 0
        {kMin, -1, 0},  // INT_MIN % -1 must not trap
    };
    for (const auto &c : cases)
        EXPECT_EQ(positiverem(c.x, c.y), c.want)
            << "positiverem(" << c.x << ", " << c.y << ")";
}

TEST(IntegerRoutines, PositiveremMatchesFloorModulo) {
    for (int y = 1; y <= 9; ++y)
        for (int x = -40; x <= 40; ++x) {
            // The three checks below determine r uniquely: it lies in [0, y) and differs from x by
            // a multiple of y. For x = -7, y = 5 only r = 3 passes, since -7 - 3 = -10.
            const int r = positiverem(x, y);
            EXPECT_GE(r, 0) << x << ", " << y;
            EXPECT_LT(r, y) << x << ", " << y;
            EXPECT_EQ((x - r) % y, 0) << x << ", " << y;
        }
}

TEST(IntegerRoutines, Lcm) {
    // The sign of the result follows x*y divided by a signed gcd, so it can be negative, unlike
    // std::lcm. The product 46340 * 46341 = 2147441940 still fits an int, so writing it as a
    // constant here is valid.
    const Binary cases[] = {
        {4, 6, 12},
        {6, 4, 12},
        {6, 6, 6},
        {1, 7, 7},
        {7, 1, 7},
        {0, 5, 0},
        {5, 0, 0},
        {0, 0, 0},              // gcd 0: no division
        {-4, 6, -12},           // x*y/g with g = 2
        {4, -6, 12},            // g = -2
        {65536, 65536, 65536},  // the product needs more than 32 bits
        {100000, 200000, 200000},
        {46340, 46341, 46340 * 46341},  // just below 2^31
        {65536, 65537, 65536},          // 2^32 + 2^16 wraps to 2^16
    };
    for (const auto &c : cases)
        EXPECT_EQ(lcm(c.x, c.y), c.want) << "lcm(" << c.x << ", " << c.y << ")";
}

TEST(IntegerRoutines, LcmMatchesStdLcm) {
    for (int x = 1; x <= 40; ++x)
        for (int y = 1; y <= 40; ++y)
            EXPECT_EQ(lcm(x, y), std::lcm(x, y)) << x << ", " << y;
    // Each lcm here fits an int, the largest being 99991 * 21474 = 2147206734. The oracle runs on
    // 64-bit values, so a wrapped result from lcm would show up as a mismatch.
    const int large[][2] = {
        {30000, 70000}, {99991, 21474}, {1 << 20, 1 << 10}, {kMax, 1}};
    for (const auto &p : large)
        EXPECT_EQ(lcm(p[0], p[1]), std::lcm(i64{p[0]}, i64{p[1]}))
            << p[0] << ", " << p[1];
}

// ---------------------------------------------------------------------------
// gcd
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, GcdExamplesWithBezoutCoefficients) {
    // Bezout coefficients are not unique: 4*2 + 6*(-1) = 2 holds as well as 4*(-1) + 6*1 = 2. The
    // table therefore pins one particular pair, and a different but mathematically valid gcd
    // algorithm can fail here while still passing the identity test below. The sign of g is pinned
    // too.
    const struct {
        int x, y, g, r, s;
    } cases[] = {
        {4, 6, 2, -1, 1},
        {2, 6, 2, 1, 0},
        {6, 4, 2, 1, -1},
        {6, 6, 6, 0, 1},
        {10, 4, 2, 1, -2},
        {6, 10, 2, 2, -1},
        {0, 5, 5, 0, 1},
        // y = 0: the loop does not run.
        {5, 0, 5, 1, 0},
        {0, 0, 0, 1, 0},
        {1, 1, 1, 0, 1},
        {kMin, 0, kMin, 1, 0},
        {kMin, -1, -1, 0, 1},  // INT_MIN / -1 must not trap
        {kMin, kMin, kMin, 0, 1},
    };
    for (const auto &c : cases) {
        // Start values that match no expected coefficient, so an output that gcd leaves unwritten
        // is noticed.
        int r = 12345, s = 54321;
        const int g = gcd(c.x, c.y, &r, &s);
        EXPECT_EQ(g, c.g) << "gcd(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(r, c.r) << "r of gcd(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(s, c.s) << "s of gcd(" << c.x << ", " << c.y << ")";
    }
}

// x*r + y*s = g exactly, g divides x and y, and |g| is the greatest common
// divisor, over a grid that mixes signs, zeros and extreme values.
TEST(IntegerRoutines, GcdSatisfiesBezoutIdentity) {
    std::vector<int> values;
    for (int v = -30; v <= 30; ++v) values.push_back(v);
    for (int v :
         {97, 360, 1024, 4095, 46341, 65536, 123456789, kMax - 1, kMax}) {
        values.push_back(v);
        values.push_back(-v);
    }
    // Added without its negation, because -kMin overflows an int. This brings the grid to 80
    // values, or 6400 ordered pairs.
    values.push_back(kMin);
    for (int x : values)
        for (int y : values) {
            int r = 0, s = 0;
            const int g = gcd(x, y, &r, &s);
            // The products are formed in 64 bits, since x * r can leave the int range for the
            // large values.
            EXPECT_EQ(i64{x} * r + i64{y} * s, i64{g})
                << "gcd(" << x << ", " << y << ")";
            // std::gcd requires the absolute values of its arguments to be representable in their
            // common type, which rules out calling it on INT_MIN as an int.
            const i64 want = std::gcd(i64{x}, i64{y});
            // g is widened before it is negated: gcd(kMin, kMin) is kMin, whose absolute value
            // 2^31 does not fit an int.
            EXPECT_EQ(g < 0 ? -i64{g} : i64{g}, want)
                << "gcd(" << x << ", " << y << ")";
            // The gcd is 0 for x = y = 0, where the remainders below would divide by zero.
            // Widening x and y also keeps INT_MIN % -1 defined.
            if (g != 0) {
                EXPECT_EQ(i64{x} % g, 0) << x << ", " << y;
                EXPECT_EQ(i64{y} % g, 0) << x << ", " << y;
            }
        }
}

// ---------------------------------------------------------------------------
// Powers of two
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, NextPow2) {
    // Powers of two map to themselves and other positive values move up, so 8 stays 8 and 9 gives
    // 16. The rows around 1 << 30 straddle the largest power of two an int can hold.
    const Unary cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {5, 8},
        {8, 8},
        {9, 16},
        {-3, 0},
        {-1, 0},
        {kMin, 0},
        {1000, 1024},
        {(1 << 30) - 1, 1 << 30},
        {1 << 30, 1 << 30},
        {(1 << 30) + 1, kMin},  // 2^31 wraps
        {kMax, kMin},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextPow2(c.x), c.want) << "nextPow2(" << c.x << ")";
}

TEST(IntegerRoutines, NextPow2MatchesBitCeil) {
    // std::bit_ceil accepts only unsigned types, hence the unsigned counter and the casts. The
    // largest result in this range is 8192.
    for (unsigned x = 1; x <= 5000; ++x)
        EXPECT_EQ(nextPow2(static_cast<int>(x)),
                  static_cast<int>(std::bit_ceil(x)))
            << x;
}

// Reduced modulo 32, a count of 33 acts as 1 and gives 2, -1 acts as 31 and gives the sign bit,
// and -32 acts as 0 and gives 1.
TEST(IntegerRoutines, Pow2) {
    // 31 reaches the sign bit; the shift count is taken modulo 32.
    const Unary cases[] = {{0, 1},        {1, 2},     {10, 1024},
                           {30, 1 << 30}, {31, kMin}, {32, 1},
                           {33, 2},       {-1, kMin}, {-32, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(pow2(c.x), c.want) << "pow2(" << c.x << ")";
}

TEST(IntegerRoutines, ModPow2) {
    const Binary cases[] = {{-5, 8, 3},
                            {13, 8, 5},
                            {8, 8, 0},
                            {7, 1, 0},
                            {-1, 2, 1},
                            {kMin, 8, 0},
                            {kMax, 1 << 30, (1 << 30) - 1},
                            {-1, 1 << 30, (1 << 30) - 1}};
    for (const auto &c : cases)
        EXPECT_EQ(modPow2(c.x, c.y), c.want)
            << "modPow2(" << c.x << ", " << c.y << ")";
    // The oracle shifts the truncated remainder into [0, n): for x = -50, n = 16, the remainder -2
    // becomes 14. The second argument is a power of two in each case of this test.
    for (int n : {1, 2, 4, 16, 256})
        for (int x = -50; x <= 50; ++x)
            EXPECT_EQ(modPow2(x, n), ((x % n) + n) % n) << x << ", " << n;
}

TEST(IntegerRoutines, IsPow2) {
    // INT_MIN has a single bit set, yet the expected answer is 0, as for other negative values and
    // zero. Counting set bits alone would get that row wrong.
    const Unary cases[] = {{0, 0},    {1, 1},       {2, 1},
                           {3, 0},    {-4, 0},      {6, 0},
                           {64, 1},   {1 << 30, 1}, {(1 << 30) + 1, 0},
                           {kMax, 0}, {kMin, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(isPow2(c.x), c.want) << "isPow2(" << c.x << ")";
}

TEST(IntegerRoutines, Ilog2) {
    // Negative: -1, and no endless loop.
    const Unary cases[] = {{0, 0},   {1, 0},   {2, 1},        {7, 2},
                           {8, 3},   {9, 3},   {1 << 30, 30}, {kMax, 30},
                           {-1, -1}, {-8, -1}, {kMin, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(ilog2(c.x), c.want) << "ilog2(" << c.x << ")";
    // The bit width less one is the floor of the base-2 logarithm: 9 takes 4 bits, giving 3. The
    // loop starts at 1 because the table sets ilog2(0) to 0, where this formula would not.
    for (unsigned x = 1; x <= 5000; ++x)
        EXPECT_EQ(ilog2(static_cast<int>(x)), std::bit_width(x) - 1) << x;
}

// ---------------------------------------------------------------------------
// ipow
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, Ipow) {
    // Results are taken modulo 2^32, so 2^32 itself gives 0. Zero to a negative power has no exact
    // value; the table fixes it at 0.
    const Binary cases[] = {
        {2, 10, 1024},
        {3, 0, 1},
        {0, 0, 1},
        {0, 3, 0},
        {-2, 3, -8},
        {-2, 4, 16},
        {5, 1, 5},
        {2, 31, kMin},  // wraps into the sign bit
        {2, 32, 0},
        {-1, kMax, -1},
        // Negative exponents: the truncated exact value.
        {1, -3, 1},
        {-1, -3, -1},
        {-1, -4, 1},
        {2, -1, 0},
        {0, -1, 0},
        {kMin, kMin, 0},
        {-1, kMin, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ipow(c.x, c.y), c.want)
            << "ipow(" << c.x << ", " << c.y << ")";
}

TEST(IntegerRoutines, IpowWrapsLikeRepeatedMultiplication) {
    for (int base : {-7, -3, 2, 3, 10, 12345, kMax, kMin})
        for (int e = 0; e <= 40; ++e) {
            // Unsigned multiplication wraps modulo 2^32, whereas overflow in int would be
            // undefined. The cast back reads the same bits as a signed value, so negative bases
            // work too: -7 squared still ends as 49.
            std::uint32_t want = 1;
            for (int i = 0; i < e; ++i)
                want *= static_cast<std::uint32_t>(base);
            EXPECT_EQ(ipow(base, e), static_cast<int>(want))
                << base << "^" << e;
        }
}

// ---------------------------------------------------------------------------
// nextfastfft
// ---------------------------------------------------------------------------

// Every int whose only prime factors are 2, 3 and 5, ascending.
std::vector<i64> smooth_numbers() {
    std::vector<i64> out;
    // Each inner loop starts from the outer product, so every 2^i 3^j 5^k in range is generated
    // exactly once; 2, 6, 30 is one such path. The counters are 64-bit because the multiplication
    // that ends a loop passes INT_MAX.
    for (i64 p2 = 1; p2 <= kMax; p2 *= 2)
        for (i64 p3 = p2; p3 <= kMax; p3 *= 3)
            for (i64 p5 = p3; p5 <= kMax; p5 *= 5) out.push_back(p5);
    // The loops emit products out of order, and the binary search in the caller needs them
    // ascending.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(IntegerRoutines, Nextfastfft) {
    // For 13 the result skips 14 = 2*7 and lands on 15 = 3*5. The upper limit is 2125764000 = 2^5
    // * 3^12 * 5^3; larger inputs give 0.
    const Unary cases[] = {
        {1, 1},
        {2, 2},
        {7, 8},
        {11, 12},
        {13, 15},
        {97, 100},
        {121, 125},
        {127, 128},
        {1000, 1000},
        {1001, 1024},
        {0, 1},  // outside the domain
        {-7, -7},
        {kMin, kMin},              // negative: unchanged
        {2125764000, 2125764000},  // the largest such int
        {2125764001, 0},
        {kMax, 0},  // none fits an int
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextfastfft(c.x), c.want) << "nextfastfft(" << c.x << ")";
}

TEST(IntegerRoutines, NextfastfftMatchesSmoothNumbers) {
    const auto smooth = smooth_numbers();
    // A fatal assertion, because the lookups below dereference the search result. With this last
    // element, no x tested here can make lower_bound return end().
    ASSERT_EQ(smooth.back(), 2125764000);
    const auto next = [&](i64 x) {
        return *std::lower_bound(smooth.begin(), smooth.end(), x);
    };
    for (int x = 1; x <= 3000; ++x) EXPECT_EQ(nextfastfft(x), next(x)) << x;
    for (int x :
         {65537, 999999, 1 << 30, (1 << 30) + 1, 1999999999, 2125763999})
        EXPECT_EQ(nextfastfft(x), next(x)) << x;
}

// ---------------------------------------------------------------------------
// tesmal_round
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, TesmalRound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; adding 0.5 and taking the
    // floor would give -2 for the latter. The rows near the int limits separate values that round
    // to a limit from those that must be saturated.
    const struct {
        double x;
        int want;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.49, 2},
        {-0.5, -1},
        {0.0, 0},
        {-0.0, 0},
        {0.5, 1},
        {1.5, 2},
        {-1.5, -2},
        {-0.49, 0},
        {7.0, 7},
        {-7.0, -7},
        {2147483647.4, kMax},
        {-2147483648.4, kMin},
        // Outside the int range: saturated; NaN gives 0.
        {2147483647.5, kMax},
        {1e300, kMax},
        {inf, kMax},
        {-2147483648.5, kMin},
        {-inf, kMin},
        {nan, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tesmal_round(c.x), c.want) << "tesmal_round(" << c.x << ")";
}

// ---------------------------------------------------------------------------
// fftindex
// ---------------------------------------------------------------------------

TEST(IntegerRoutines, Fftindex) {
    const struct {
        int n;
        std::vector<int> want;
    } cases[] = {{1, {0}},
                 {2, {0, 1}},
                 {3, {0, 1, -1}},
                 {4, {0, 1, 2, -1}},
                 {5, {0, 1, 2, -2, -1}},
                 {6, {0, 1, 2, 3, -2, -1}}};
    for (const auto &c : cases) {
        // Four extra elements hold a marker that is not a valid index for these lengths, so a
        // write past n changes the comparison.
        std::vector<int> idx(c.want.size() + 4, 999);
        fftindex(c.n, idx.data());
        std::vector<int> want = c.want;
        want.resize(idx.size(), 999);  // nothing past n
        EXPECT_EQ(idx, want) << "n=" << c.n;
    }
}

TEST(IntegerRoutines, FftindexMatchesSignedFrequencies) {
    for (int n = 1; n <= 64; ++n) {
        std::vector<int> idx(n + 1, 999);
        fftindex(n, idx.data());
        // For even n the middle index stays positive: with n = 6, k = 3 gives 3 and k = 4 gives
        // -2. For n = 5 the switch comes after k = 2, so k = 3 gives -2.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(idx[k], 2 * k <= n ? k : k - n) << n << ", " << k;
        EXPECT_EQ(idx[n], 999) << "written past n=" << n;
    }
}

TEST(IntegerRoutines, FftindexNonPositiveWritesNothing) {
    for (int n : {0, -1, kMin}) {
        std::vector<int> idx(4, 999);
        fftindex(n, idx.data());
        EXPECT_EQ(idx, std::vector<int>(4, 999)) << "n=" << n;
    }
}

// ---------------------------------------------------------------------------
// gabimagepars
// ---------------------------------------------------------------------------

struct Pars {
    // The field order matters: the brace initializers in the tables and in expected_pars fill the
    // members by position.
    int a, M, L, N, Ngood;
    bool operator==(const Pars &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Pars &p) {
    return os << "a=" << p.a << " M=" << p.M << " L=" << p.L << " N=" << p.N
              << " Ngood=" << p.Ngood;
}

Pars run_gabimagepars(int Ls, int x, int y) {
    // The start value -7 occurs in no expected result. Zero would hide an output left unwritten in
    // the rows that expect five zeros.
    Pars p{-7, -7, -7, -7, -7};
    gabimagepars(Ls, x, y, &p.a, &p.M, &p.L, &p.N, &p.Ngood);
    return p;
}

// The lattice of the defining steps, computed exactly in 64 bits.
Pars expected_pars(int Ls, int x, int y) {
    // Traced for (100, 40, 30): M = 30 and N0 = 100, whose lcm is 300, so a = 300 / 100 = 3. Then
    // lcm(3, 30) = 30 rounds 100 up to L = 120, giving N = 40 and Ngood = 100 / 3 = 33, truncated.
    const i64 M = std::min(y, Ls), N0 = std::max(x, Ls);
    const auto up = [](i64 v, i64 step) {
        return (v + step - 1) / step * step;
    };
    // The division is exact, because the rounded length is a multiple of lcm(M, N0) and so of N0.
    const i64 a = up(Ls, std::lcm(M, N0)) / N0;
    const i64 L = up(Ls, std::lcm(a, M));
    // The casts assume that L fits an int, so this oracle suits only inputs with a small lattice;
    // the overflowing case is listed in the table instead.
    return {int(a), int(M), int(L), int(L / a), int(Ls / a)};
}

TEST(IntegerRoutines, Gabimagepars) {
    // In the overflow row (kMax, 1, 2), M = 2 and N0 = kMax give a = 2, and rounding kMax up to an
    // even length yields 2^31.
    const struct {
        int Ls, x, y;
        Pars want;
    } cases[] = {
        {100, 40, 30, {3, 30, 120, 40, 33}},
        {100, 200, 50, {1, 50, 100, 100, 100}},
        {7, 3, 10, {1, 7, 7, 7, 7}},  // y > Ls: M = Ls
        {1, 1, 1, {1, 1, 1, 1, 1}},
        {kMax, 1, 1, {1, 1, kMax, kMax, kMax}},
        // Outside the domain: all five zero.
        {0, 40, 30, {0, 0, 0, 0, 0}},
        {100, 0, 30, {0, 0, 0, 0, 0}},
        {100, 40, -1, {0, 0, 0, 0, 0}},
        {kMin, kMin, kMin, {0, 0, 0, 0, 0}},
        // L = 2^31 does not fit an int: all five zero.
        {kMax, 1, 2, {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_gabimagepars(c.Ls, c.x, c.y), c.want)
            << "gabimagepars(" << c.Ls << ", " << c.x << ", " << c.y << ")";
}

// Includes sizes whose lcm(M, N) is far beyond the int range although the
// lattice itself is small.
TEST(IntegerRoutines, GabimageparsMatchesExactLattice) {
    // For (100000, 100003, 99991) the lcm of M and N0 is 9999399973, yet a = 99991, L = 199982, N
    // = 2 and Ngood = 1.
    const int sizes[][3] = {{100, 40, 30},         {441, 50, 21},
                            {1000, 999, 7},        {1024, 64, 48},
                            {5000, 1, 4999},       {100000, 100003, 99991},
                            {65536, 65537, 65521}, {123456, 200000, 1000}};
    for (const auto &s : sizes) {
        const Pars got = run_gabimagepars(s[0], s[1], s[2]);
        EXPECT_EQ(got, expected_pars(s[0], s[1], s[2]))
            << s[0] << ", " << s[1] << ", " << s[2];
        // These properties are checked without the oracle: the length covers Ls and is a multiple
        // of both a and M.
        EXPECT_GE(got.L, s[0]);
        EXPECT_EQ(i64{got.N} * got.a, got.L);
        EXPECT_EQ(got.L % got.M, 0);
    }
}

}  // namespace
