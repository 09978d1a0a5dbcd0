// Boundary extension and the subsampled output size: every
// extension type as an explicit index map written from the extension tables,
// checked position by position in NaN-filled buffers (so nothing else is
// written), hand-computed edge cases, arguments outside the domain, and
// filterbank_td_size's table.
//
#include "reference_extension.hpp"
#include "tesmal.h"

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>



namespace {

using ref::cd;
using ref::is_nan;
using ref::sentinel;
using fbref::value_of;

// ---------------------------------------------------------------------------
// The exported twins, picked by element type
// ---------------------------------------------------------------------------

void extend_left(const double *f, int L, double *buf, int buflen, int gl,
                 int ext, int a) {
    extend_left_d(f, L, buf, buflen, gl, ext, a);
}
void extend_left(const cd *f, int L, cd *buf, int buflen, int gl, int ext,
                 int a) {
    extend_left_cd(f, L, buf, buflen, gl, ext, a);
}
void extend_right(const double *f, int L, double *buf, int gl, int ext,
                  int a) {
    extend_right_d(f, L, buf, gl, ext, a);
}
void extend_right(const cd *f, int L, cd *buf, int gl, int ext, int a) {
    extend_right_cd(f, L, buf, gl, ext, a);
}

// Distinct samples, the complex ones with an imaginary part of their own, so
// that every source index and the negation of both parts show.
template <class T>
std::vector<T> samples(int L) {
    std::vector<T> f(static_cast<std::size_t>(L));
    for (int l = 0; l < L; ++l) {
        if constexpr (std::is_same_v<T, cd>)
            f[l] = cd(1.0 + l, 0.5 - 2.0 * l);
        else
            f[l] = 1.0 + l;
    }
    return f;
}

template <class T>
bool same(const T &x, const T &y) {
    if constexpr (std::is_same_v<T, cd>)
        return x.real() == y.real() && x.imag() == y.imag() &&
               std::signbit(x.real()) == std::signbit(y.real()) &&
               std::signbit(x.imag()) == std::signbit(y.imag());
    else
        return x == y && std::signbit(x) == std::signbit(y);
}

constexpr int kGuard = 6;

std::string describe(int L, int gl, int ext, int a, int len) {
    return "L=" + std::to_string(L) + " gl=" + std::to_string(gl) +
           " ext=" + std::to_string(ext) + " a=" + std::to_string(a) +
           " len=" + std::to_string(len);
}

// The left extension into a buffer of buflen values between NaN guards:
// position p holds sample -(buflen - p) of the map or is untouched.
template <class T>
::testing::AssertionResult left_matches(int L, int gl, int ext, int a,
                                        int buflen) {
    const auto f = samples<T>(L);
    std::vector<T> buf(static_cast<std::size_t>(buflen + 2 * kGuard),
                       sentinel<T>());
    extend_left(f.data(), L, buf.data() + kGuard, buflen, gl, ext, a);
    for (int p = -kGuard; p < buflen + kGuard; ++p) {
        const T &got = buf[p + kGuard];
        std::optional<fbref::Source> src;
        if (p >= 0 && p < buflen)
            src = fbref::left_source(L, gl, ext, a, buflen - p);
        const bool ok = src ? same(got, value_of(f, *src)) : is_nan(got);
        if (!ok)
            return ::testing::AssertionFailure()
                   << describe(L, gl, ext, a, buflen) << ": position " << p
                   << " holds " << got << ", expected "
                   << (src ? value_of(f, *src) : sentinel<T>());
    }
    return ::testing::AssertionSuccess();
}

// The right extension into a buffer of the capacity the header documents,
// followed by NaN guards: position i holds sample L + i of the map or is
// untouched.
template <class T>
::testing::AssertionResult right_matches(int L, int gl, int ext, int a) {
    const auto f = samples<T>(L);
    const int cap = fbref::right_capacity(L, gl, ext, a);
    std::vector<T> buf(static_cast<std::size_t>(cap + kGuard), sentinel<T>());
    extend_right(f.data(), L, buf.data(), gl, ext, a);
    for (int i = 0; i < cap + kGuard; ++i) {
        std::optional<fbref::Source> src;
        if (i < cap) src = fbref::right_source(L, gl, ext, a, i);
        const bool ok = src ? same(buf[i], value_of(f, *src)) : is_nan(buf[i]);
        if (!ok)
            return ::testing::AssertionFailure()
                   << describe(L, gl, ext, a, cap) << ": position " << i
                   << " holds " << buf[i] << ", expected "
                   << (src ? value_of(f, *src) : sentinel<T>());
    }
    // The map never reaches past the documented capacity.
    if (fbref::right_source(L, gl, ext, a, cap))
        return ::testing::AssertionFailure()
               << describe(L, gl, ext, a, cap) << ": map beyond capacity";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Every type as an index map
// ---------------------------------------------------------------------------

using fbref::type_name;

class ExtendMap : public ::testing::TestWithParam<int> {};

// Filter lengths around the signal length: gl = 1, gl - 1 < L, gl - 1 = L,
// gl - 1 > L and several whole periods.
std::vector<int> filter_lengths(int L) {
    std::vector<int> gls = {1, 2, 3, 4, L, L + 1, L + 2, 2 * L + 1, 3 * L + 2, 17};
    std::sort(gls.begin(), gls.end());
    gls.erase(std::unique(gls.begin(), gls.end()), gls.end());
    return gls;
}

template <class T>
void check_maps(int ext) {
    for (int L : {1, 2, 3, 5, 6, 8})
        for (int gl : filter_lengths(L))
            for (int a : {1, 2, 3, 4, 7}) {
                // A left buffer large enough for everything (type 1 writes
                // at least pad < a samples), then shorter ones that keep
                // only the nearest samples.
                const int full = std::max(gl, a) + 2;
                for (int buflen : {full, gl - 1, gl / 2, 1, 0}) {
                    EXPECT_TRUE((left_matches<T>(L, gl, ext, a, buflen)));
                }
                EXPECT_TRUE((right_matches<T>(L, gl, ext, a)));
            }
}

TEST_P(ExtendMap, RealWritesExactlyTheMappedSamples) { check_maps<double>(GetParam()); }
TEST_P(ExtendMap, ComplexWritesExactlyTheMappedSamples) { check_maps<cd>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, ExtendMap,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                           11, 12, 13, -1, INT_MAX, INT_MIN),
                         [](const auto &info) { return type_name(info.param); });

// The map itself against the descriptions of the types that are not index
// formulas: type 1 is the periodic extension of f lengthened by pad copies
// of f[L - 1]; types 3/4 and 6/7 reach lext samples, 5 and 8 min(gl-1, L-1).
TEST(ExtendMapSelf, PaddedTypeIsPeriodicExtensionOfLengthenedSignal) {
    for (int L : {1, 2, 5, 6, 8})
        for (int a : {1, 2, 3, 4, 7})
            for (int gl : filter_lengths(L)) {
                const int pad = L % a == 0 ? 0 : a - L % a;
                const int P = L + pad;  // the lengthened period
                auto lengthened = [&](long long t) {
                    const int r = ref::mod(t, P);
                    return r < L ? r : L - 1;
                };
                const int lext = (gl - 1) % L;
                for (int m = 1; m <= std::max(pad, lext); ++m) {
                    auto s = fbref::left_source(L, gl, 1, a, m);
                    ASSERT_TRUE(s) << describe(L, gl, 1, a, 0) << " m=" << m;
                    EXPECT_EQ(s->index, lengthened(-m));
                }
                for (int i = 0; i < std::max(pad, lext); ++i) {
                    auto s = fbref::right_source(L, gl, 1, a, i);
                    ASSERT_TRUE(s) << describe(L, gl, 1, a, 0) << " i=" << i;
                    EXPECT_EQ(s->index, lengthened(L + i));
                }
            }
}

// ---------------------------------------------------------------------------
// Edge cases with hand-computed values, as one table
// ---------------------------------------------------------------------------

struct EdgeCase {
    const char *what;
    int L, gl, ext, a;
    // Expected left samples, nearest first (buf[buflen - 1], buf[buflen - 2],
    // ...), and right samples buf[0], buf[1], ...: source indices, negative
    // entries -(index + 1) meaning the negated sample.
    std::vector<int> left, right;
};

const EdgeCase kEdgeCases[] = {
    {"half symmetric", 5, 3, 3, 1, {0, 1}, {4, 3}},
    {"whole symmetric", 5, 3, 5, 1, {1, 2}, {3, 2}},
    {"whole antisymmetric", 5, 3, 8, 1, {-2, -3}, {-4, -3}},
    {"periodic over whole periods", 3, 8, 0, 1,
     {2, 1, 0, 2, 1, 0, 2}, {0, 1, 2, 0, 1, 2, 0}},
    {"gl - 1 = L, type 3", 5, 6, 3, 1, {}, {}},
    {"gl - 1 = L, type 4", 5, 6, 4, 1, {}, {}},
    {"gl - 1 = L, type 6", 5, 6, 6, 1, {}, {}},
    {"gl - 1 = L, type 7", 5, 6, 7, 1, {}, {}},
    {"padded, pad above lext", 5, 7, 1, 4, {4, 4, 4}, {4, 4, 4}},
    {"padded, lext above pad", 6, 6, 1, 4, {5, 5, 5, 4, 3}, {5, 5, 0, 1, 2}},
    {"constant, right has gl samples", 5, 3, 9, 1, {0, 0}, {4, 4, 4}},
    {"gl = 1, padded with pad copies", 5, 1, 1, 3, {4}, {4}},
    {"gl = 1, constant", 5, 1, 9, 1, {}, {4}},
    {"gl = 1, periodic", 5, 1, 0, 1, {}, {}},
    {"gl = 1, half symmetric", 5, 1, 3, 1, {}, {}},
    {"gl = 1, whole antisymmetric", 5, 1, 8, 1, {}, {}},
    {"zero", 5, 3, 10, 1, {}, {}},
    {"zero alt", 5, 3, 11, 1, {}, {}},
    {"valid", 5, 3, 12, 1, {}, {}},
    {"13", 5, 3, 13, 1, {}, {}},
    {"-1", 5, 3, -1, 1, {}, {}},
};

TEST(ExtendEdgeCases, PartTable) {
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.what);
        const auto f = samples<double>(c.L);
        auto expect = [&](int code) {
            return code >= 0 ? f[code] : -f[-code - 1];
        };
        const int buflen = 16;
        std::vector<double> left(buflen, ref::kNaN), right(buflen, ref::kNaN);
        extend_left_d(f.data(), c.L, left.data(), buflen, c.gl, c.ext, c.a);
        extend_right_d(f.data(), c.L, right.data(), c.gl, c.ext, c.a);
        const std::vector<int> &want_left = c.left;
        for (int m = 1; m <= buflen; ++m) {
            const double got = left[buflen - m];
            if (m <= static_cast<int>(want_left.size()))
                EXPECT_EQ(got, expect(want_left[m - 1])) << "left m=" << m;
            else
                EXPECT_TRUE(std::isnan(got)) << "left m=" << m << " written";
        }
        for (int i = 0; i < buflen; ++i) {
            if (i < static_cast<int>(c.right.size()))
                EXPECT_EQ(right[i], expect(c.right[i])) << "right i=" << i;
            else
                EXPECT_TRUE(std::isnan(right[i])) << "right i=" << i << " written";
        }
    }
}

TEST(ExtendEdgeCases, ComplexAntisymmetricNegatesBothParts) {
    const std::vector<cd> f = {cd(1, 2), cd(3, 4)};
    std::vector<cd> left(2, sentinel<cd>()), right(2, sentinel<cd>());
    extend_left_cd(f.data(), 2, left.data(), 2, 2, EXT_HALF_ANTISYMMETRIC, 1);
    extend_right_cd(f.data(), 2, right.data(), 2, EXT_HALF_ANTISYMMETRIC, 1);
    EXPECT_EQ(left[1], cd(-1, -2));
    EXPECT_EQ(right[0], cd(-3, -4));
    EXPECT_TRUE(is_nan(left[0]) && is_nan(right[1]));
}

TEST(ExtendEdgeCases, NegationFlipsTheSignOfZero) {
    const std::vector<double> f = {0.0, -0.0, 0.0};
    std::vector<double> left(2, ref::kNaN), right(2, ref::kNaN);
    extend_left_d(f.data(), 3, left.data(), 2, 3, EXT_WHOLE_ANTISYMMETRIC, 1);
    extend_right_d(f.data(), 3, right.data(), 3, EXT_HALF_ANTISYMMETRIC, 1);
    // Left: -f[1], -f[2] nearest first; right: -f[2], -f[1].
    EXPECT_FALSE(std::signbit(left[1]));
    EXPECT_TRUE(std::signbit(left[0]));
    EXPECT_TRUE(std::signbit(right[0]));
    EXPECT_FALSE(std::signbit(right[1]));
}

// ---------------------------------------------------------------------------
// Outside the domain: nothing written, nothing read
// ---------------------------------------------------------------------------

struct Outside {
    const char *what;
    int L, gl, ext, a, buflen;
};

const Outside kOutside[] = {
    {"L = 0", 0, 3, EXT_PERIODIC, 1, 8},
    {"L = 0, constant", 0, 3, EXT_CONSTANT, 1, 8},
    {"L negative", -4, 3, EXT_HALF_SYMMETRIC, 1, 8},
    {"L = INT_MIN", INT_MIN, 3, EXT_WHOLE_SYMMETRIC, 1, 8},
    {"gl = 0", 5, 0, EXT_CONSTANT, 1, 8},
    {"gl negative, periodic", 5, -3, EXT_PERIODIC, 1, 8},
    {"gl = INT_MIN", 5, INT_MIN, EXT_HALF_ANTISYMMETRIC, 1, 8},
    {"a = 0, padded", 5, 3, EXT_PERIODIC_PADDED, 0, 8},
    {"a negative, padded", 5, 3, EXT_PERIODIC_PADDED, -2, 8},
    {"a = INT_MIN, padded", 5, 3, EXT_PERIODIC_PADDED, INT_MIN, 8},
};

template <class T>
void check_outside() {
    for (const Outside &c : kOutside) {
        SCOPED_TRACE(c.what);
        std::vector<T> buf(static_cast<std::size_t>(c.buflen), sentinel<T>());
        extend_left(static_cast<const T *>(nullptr), c.L, buf.data(), c.buflen,
                    c.gl, c.ext, c.a);
        extend_right(static_cast<const T *>(nullptr), c.L, buf.data(), c.gl,
                     c.ext, c.a);
        for (const T &v : buf) EXPECT_TRUE(is_nan(v));
    }
    // A negative buffer length writes nothing either; nothing before buf.
    std::vector<T> guard(4, sentinel<T>());
    extend_left(static_cast<const T *>(nullptr), 5, guard.data() + 4, -3, 4,
                EXT_CONSTANT, 1);
    extend_left(static_cast<const T *>(nullptr), 5, guard.data() + 4, 0, 4,
                EXT_PERIODIC, 1);
    for (const T &v : guard) EXPECT_TRUE(is_nan(v));
}

TEST(ExtendOutsideDomain, RealWritesAndReadsNothing) { check_outside<double>(); }
TEST(ExtendOutsideDomain, ComplexWritesAndReadsNothing) { check_outside<cd>(); }

// a is read only by the padded type: the others work for any a.
TEST(ExtendOutsideDomain, FactorIgnoredByOtherTypes) {
    for (int ext : {0, 2, 3, 5, 6, 8, 9})
        for (int a : {0, -7, INT_MIN}) {
            EXPECT_TRUE((left_matches<double>(5, 4, ext, a, 6)));
            // right_matches computes capacities with a only for type 1.
            EXPECT_TRUE((right_matches<double>(5, 4, ext, a)));
        }
}

// The left extension never writes more than buflen samples, the nearest
// ones, even when the type would write many more (here up to 99 and pad).
TEST(ExtendOutsideDomain, ShortLeftBufferKeepsNearestSamples) {
    for (int ext : {0, 1, 2, 3, 5, 6, 8, 9})
        for (int buflen : {0, 1, 2, 3}) {
            EXPECT_TRUE((left_matches<double>(5, 100, ext, 50, buflen)));
            EXPECT_TRUE((left_matches<cd>(7, 60, ext, 1000, buflen)));
        }
}

// ---------------------------------------------------------------------------
// filterbank_td_size
// ---------------------------------------------------------------------------

struct SizeCase {
    int L, a, gl, offset, ext, want;
};

TEST(ExtendOutputSize, Table) {
    const SizeCase cases[] = {
        // Hand-computed values.
        {10, 3, 4, 0, EXT_PERIODIC, 4},
        {10, 3, 4, 0, EXT_VALID, 3},
        {10, 3, 4, 0, EXT_PERIODIC_FULL, 5},
        {10, 3, 4, -1, EXT_PERIODIC_FULL, 4},
        {4, 2, 10, 0, EXT_VALID, -2},
        // ceil of negative quotients: x = -5, a = 2 gives -2.
        {1, 2, 7, 0, EXT_VALID, -2},
        {1, 1, 7, 0, EXT_VALID, -5},
        // The general rule for every other value, also unknown ones; the
        // periodic rule ignores gl and offset.
        {8, 2, 3, 0, EXT_ZERO, 5},
        {8, 2, 3, 1, EXT_HALF_SYMMETRIC, 6},
        {8, 2, 3, -2, EXT_CONSTANT, 4},
        {8, 2, 3, 0, 13, 5},
        {8, 2, 3, 0, -1, 5},
        {8, 2, 3, 0, INT_MIN, 5},
        {8, 3, 100, -50, EXT_PERIODIC, 3},
        {7, 7, 1, 0, EXT_PERIODIC, 1},
        {7, 8, 1, 0, EXT_ZERO, 1},
        {1, 1, 1, 0, EXT_ZERO, 1},
        {1, 1, 1, -1, EXT_ZERO, 0},
        // a <= 0 gives 0.
        {10, 0, 4, 0, EXT_PERIODIC, 0},
        {10, -3, 4, 0, EXT_ZERO, 0},
        {10, INT_MIN, 4, 0, EXT_VALID, 0},
        // x is formed in 64 bits; results beyond int saturate.
        {INT_MAX, 1, INT_MAX, INT_MAX, EXT_ZERO, INT_MAX},
        {INT_MAX, 1, 2, 0, EXT_ZERO, INT_MAX},
        {INT_MAX, 2, INT_MAX, 1, EXT_ZERO, INT_MAX},
        {INT_MAX, 3, INT_MAX, INT_MAX, EXT_ZERO, 2147483647},
        {INT_MAX, 4, INT_MAX, INT_MAX, EXT_ZERO, 1610612735},
        {INT_MIN, 1, INT_MIN, INT_MIN, EXT_ZERO, INT_MIN},
        {1, 1, INT_MAX, 0, EXT_VALID, -2147483645},
        {INT_MIN, 1, INT_MAX, 0, EXT_VALID, INT_MIN},
        {INT_MAX, 1, INT_MIN, 0, EXT_VALID, INT_MAX},
        {INT_MAX, 2, INT_MIN, 0, EXT_VALID, INT_MAX},
        {INT_MAX, 3, INT_MIN, 0, EXT_VALID, 1431655766},
        {INT_MAX, INT_MAX, 1, 0, EXT_PERIODIC, 1},
    };
    for (const SizeCase &c : cases)
        EXPECT_EQ(filterbank_td_size(c.L, c.a, c.gl, c.offset, c.ext), c.want)
            << "L=" << c.L << " a=" << c.a << " gl=" << c.gl
            << " offset=" << c.offset << " ext=" << c.ext;
}

// The general rule against integer ceilings over a grid.
TEST(ExtendOutputSize, IntegerCeilings) {
    auto ceil_div = [](long long x, long long a) {
        return x >= 0 ? (x + a - 1) / a : -((-x) / a);
    };
    for (int L : {1, 2, 5, 8, 13})
        for (int a : {1, 2, 3, 5, 16})
            for (int gl : {1, 2, 3, 9, 20})
                for (int offset : {-19, -3, 0, 1, 4}) {
                    EXPECT_EQ(filterbank_td_size(L, a, gl, offset, EXT_PERIODIC),
                              ceil_div(L, a));
                    EXPECT_EQ(filterbank_td_size(L, a, gl, offset, EXT_VALID),
                              ceil_div(L - gl + 1, a));
                    for (int ext : {1, 2, 9, 10, 11, 14})
                        EXPECT_EQ(filterbank_td_size(L, a, gl, offset, ext),
                                  ceil_div(L + gl - 1 + offset, a));
                }
}

}  // namespace
