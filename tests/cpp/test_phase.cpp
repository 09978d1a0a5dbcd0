// Circular shift and the phase-convention routines that lock (frequency- to
// time-invariant) and unlock coefficient columns, for both element types, in
// place and out of place, against index formulas and a plain DFT.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;

// Maps a small index to an element that is easy to tell apart. The complex form gives the
// imaginary part its own line, so val(2) is (2, -5.5), and an element whose parts were swapped,
// dropped or conjugated compares unequal.
template <class T>
T val(double k) {
    if constexpr (std::is_same_v<T, double>)
        return k;
    else
        return T(k, -3.0 * k + 0.5);
}

// The branch is chosen at compile time because the untaken generator yields vectors of the other
// element type, which would not convert to the return type.
template <class T>
std::vector<T> random_vals(std::size_t n, unsigned seed) {
    if constexpr (std::is_same_v<T, double>)
        return ref::random_real(n, seed);
    else
        return ref::random_complex(n, seed);
}

// Overloads on the pointer type let a typed test call one name and reach the _d or _cd routine
// that fits its T.
void circshift(const double *in, double *out, int L, int shift) {
    circshift_d(in, out, L, shift);
}
void circshift(const cd *in, cd *out, int L, int shift) {
    circshift_cd(in, out, L, shift);
}
// The input and output hold W channels of L / a columns with M values each. Passing the same
// pointer as in and out asks for the in-place form.
void lock(const double *in, int L, int W, int a, int M, double *out) {
    dgtphaselockhelper_d(in, L, W, a, M, out);
}
void lock(const cd *in, int L, int W, int a, int M, cd *out) {
    dgtphaselockhelper_cd(in, L, W, a, M, out);
}
// Takes the same sizes in the same order as lock, so a test can pass one lattice to both and check
// that they undo each other.
void unlock(const double *in, int L, int W, int a, int M, double *out) {
    dgtphaseunlockhelper_d(in, L, W, a, M, out);
}
void unlock(const cd *in, int L, int W, int a, int M, cd *out) {
    dgtphaseunlockhelper_cd(in, L, W, a, M, out);
}

// Compares bytes, not values, so even a change from 0.0 to -0.0 counts as a write. The sizes are
// compared first, which keeps memcmp inside both vectors.
template <class T>
bool same_bits(const std::vector<T> &x, const std::vector<T> &y) {
    return x.size() == y.size() &&
           std::memcmp(x.data(), y.data(), sizeof(T) * x.size()) == 0;
}

// `pad` guard elements on each side of n output elements.
constexpr int kPad = 6;
// The routine under test is handed data() + kPad. With n = 0 the buffer is twelve guards and that
// pointer sits in the middle, so a stray write up to six elements to either side stays inside the
// vector and can be seen.
template <class T>
std::vector<T> guarded(std::size_t n) {
    return std::vector<T>(n + 2 * kPad, val<T>(-999));
}
template <class T>
bool guards_intact(const std::vector<T> &buf) {
    // Walks inward from both ends at once: for n = 5 the buffer has 17 elements, and indices 0 to
    // 5 and 16 down to 11 are checked. Negating == instead of using != makes no difference to
    // numbers, and a NaN counts as damage too.
    for (int i = 0; i < kPad; ++i)
        if (!(buf[i] == val<T>(-999)) ||
            !(buf[buf.size() - 1 - i] == val<T>(-999)))
            return false;
    return true;
}
// Copies out the n elements between the guards, so that they can be compared with a plain expected
// vector.
template <class T>
std::vector<T> inner(const std::vector<T> &buf) {
    return {buf.begin() + kPad, buf.end() - kPad};
}

// The fixture holds no state; it only carries the element type, and each TYPED_TEST below runs
// once for double and once for cd.
template <class T>
class Phase : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, cd>;
TYPED_TEST_SUITE(Phase, ElementTypes);

// ---------------------------------------------------------------------------
// Circular shift
// ---------------------------------------------------------------------------

TYPED_TEST(Phase, CircshiftOfIndexSequence) {
    using T = TypeParam;
    // A positive shift moves samples to higher indices: shift 2 puts in[0] at out[2], so the
    // result starts with 3, 4. Shifts are taken mod 5, so 7 acts like 2, -7 like 3, and 5 and -5
    // like 0.
    const struct {
        int shift;
        std::vector<double> want;  // shift of 0, 1, 2, 3, 4
    } cases[] = {
        {2, {3, 4, 0, 1, 2}},  {-1, {1, 2, 3, 4, 0}}, {7, {3, 4, 0, 1, 2}},
        {-7, {2, 3, 4, 0, 1}}, {0, {0, 1, 2, 3, 4}},  {5, {0, 1, 2, 3, 4}},
        {-5, {0, 1, 2, 3, 4}}, {4, {1, 2, 3, 4, 0}},  {-4, {4, 0, 1, 2, 3}},
    };
    std::vector<T> in;
    for (int i = 0; i < 5; ++i) in.push_back(val<T>(i));
    for (const auto &c : cases) {
        std::vector<T> want;
        for (double k : c.want) want.push_back(val<T>(k));

        auto out = guarded<T>(5);
        circshift(in.data(), out.data() + kPad, 5, c.shift);
        EXPECT_EQ(inner(out), want) << "out of place, shift " << c.shift;
        EXPECT_TRUE(guards_intact(out)) << "out of place, shift " << c.shift;

        // With one array as source and destination, a sample overwritten before it has been moved
        // would be lost, so this form is checked separately.
        auto inplace = guarded<T>(5);
        std::copy(in.begin(), in.end(), inplace.begin() + kPad);
        circshift(inplace.data() + kPad, inplace.data() + kPad, 5, c.shift);
        EXPECT_EQ(inner(inplace), want) << "in place, shift " << c.shift;
        EXPECT_TRUE(guards_intact(inplace)) << "in place, shift " << c.shift;
    }
}

// out[(l + shift) mod L] = in[l] for shifts of any size and sign, including
// the extreme ints.
TYPED_TEST(Phase, CircshiftMatchesIndexFormula) {
    using T = TypeParam;
    // Covers shifts beyond each length in both directions. INT_MIN has no positive counterpart in
    // int, so code that negates the shift would overflow there, while INT_MIN + 1 can still be
    // negated.
    const int shifts[] = {0,   1,   -1,   3,       -3,      11,
                          -11, 100, -100, INT_MAX, INT_MIN, INT_MIN + 1};
    for (int L : {1, 2, 3, 7, 8}) {
        const auto in = random_vals<T>(L, 10 + L);
        for (int shift : shifts) {
            std::vector<T> want(L);
            // The sum is formed in 64 bits because l + INT_MAX overflows int from l = 1 on. For L
            // = 7, INT_MAX is 1 mod 7, so the last sample, l = 6, lands at index 0.
            for (int l = 0; l < L; ++l)
                want[ref::mod(l + std::int64_t{shift}, L)] = in[l];
            auto out = guarded<T>(L);
            circshift(in.data(), out.data() + kPad, L, shift);
            EXPECT_EQ(inner(out), want) << "L=" << L << " shift " << shift;
            EXPECT_TRUE(guards_intact(out)) << "L=" << L << " shift " << shift;

            auto inplace = in;
            circshift(inplace.data(), inplace.data(), L, shift);
            EXPECT_EQ(inplace, want)
                << "in place, L=" << L << " shift " << shift;
        }
    }
}

TYPED_TEST(Phase, CircshiftNonPositiveLengthWritesNothing) {
    using T = TypeParam;
    const auto in = random_vals<T>(4, 1);
    for (int L : {0, -1, -5, INT_MIN}) {
        // There are no output elements here, only guards, so the whole buffer has to keep its
        // bytes.
        auto out = guarded<T>(0);
        const auto before = out;
        circshift(in.data(), out.data() + kPad, L, 2);
        EXPECT_TRUE(same_bits(out, before)) << "L=" << L;
        circshift(out.data() + kPad, out.data() + kPad, L, 2);
        EXPECT_TRUE(same_bits(out, before)) << "in place, L=" << L;
    }
}

// ---------------------------------------------------------------------------
// Phase lock and unlock
// ---------------------------------------------------------------------------

TYPED_TEST(Phase, LockOfSmallLattice) {
    using T = TypeParam;
    // L = 6, a = 2, M = 4: three columns shifted by 0, -2 and -4 = 0 (mod 4).
    std::vector<T> in;
    for (int i = 0; i < 12; ++i) in.push_back(val<T>(i));
    // Column 1 holds 4 to 7 and starts at time 2, so row m takes row (m + 2) mod 4, which gives 6,
    // 7, 4, 5. Columns 0 and 2 are shifted by multiples of M and stay as they are.
    std::vector<T> want;
    for (double k : {0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11})
        want.push_back(val<T>(k));

    auto out = guarded<T>(12);
    lock(in.data(), 6, 1, 2, 4, out.data() + kPad);
    EXPECT_EQ(inner(out), want);
    EXPECT_TRUE(guards_intact(out));

    auto inplace = in;
    lock(inplace.data(), 6, 1, 2, 4, inplace.data());
    EXPECT_EQ(inplace, want);
}

// One set of size arguments, in the order that lock and unlock take them.
struct Lat {
    int L, W, a, M;
};

// Lattices with a < M, a > M, a = M, M = 1, several channels, and L not a
// multiple of a (only the L/a full columns exist).
const Lat kLattices[] = {{6, 1, 2, 4},  {12, 2, 3, 4}, {24, 3, 4, 6},
                         {10, 1, 5, 2}, {8, 2, 2, 2},  {9, 1, 3, 1},
                         {7, 2, 2, 3},  {30, 1, 6, 10}};

TYPED_TEST(Phase, LockAndUnlockMatchIndexFormula) {
    using T = TypeParam;
    for (const auto &lat : kLattices) {
        // Integer division drops a partial last column: L = 7, a = 2 gives N = 3, and with M = 3
        // and W = 2 the array has 18 elements.
        const int N = lat.L / lat.a;
        const std::size_t n = std::size_t(lat.M) * N * lat.W;
        const auto in = random_vals<T>(n, lat.L + 7 * lat.M);
        std::vector<T> want_lock(n), want_unlock(n);
        for (int w = 0; w < lat.W; ++w)
            for (int k = 0; k < N; ++k)
                for (int m = 0; m < lat.M; ++m) {
                    // Columns lie one after another, channel by channel. For L = 12, W = 2, a = 3,
                    // M = 4 there are N = 4 columns per channel, so w = 1, k = 2 starts at (4 + 2)
                    // * 4 = 24.
                    const std::size_t col = (std::size_t(w) * N + k) * lat.M;
                    // The shift depends on the column's place within its channel, so it starts
                    // again from 0 for each w.
                    const std::int64_t na = std::int64_t{k} * lat.a;
                    // Lock reads na rows ahead and unlock na rows behind, both mod M, which makes
                    // them inverses. With M = 4 and na = 3, row 0 of the locked column is in[col +
                    // 3] and row 0 of the unlocked one is in[col + 1].
                    want_lock[col + m] = in[col + ref::mod(m + na, lat.M)];
                    want_unlock[col + m] = in[col + ref::mod(m - na, lat.M)];
                }
        const auto trace = ::testing::Message()
                           << "L=" << lat.L << " W=" << lat.W << " a=" << lat.a
                           << " M=" << lat.M;

        auto out = guarded<T>(n);
        lock(in.data(), lat.L, lat.W, lat.a, lat.M, out.data() + kPad);
        EXPECT_EQ(inner(out), want_lock) << "lock " << trace;
        EXPECT_TRUE(guards_intact(out)) << "lock " << trace;

        // The lock's output can stay in the buffer, since all n elements are compared again with
        // the unlock's own expected values.
        unlock(in.data(), lat.L, lat.W, lat.a, lat.M, out.data() + kPad);
        EXPECT_EQ(inner(out), want_unlock) << "unlock " << trace;
        EXPECT_TRUE(guards_intact(out)) << "unlock " << trace;

        // In place, and the unlock restores what the lock changed.
        auto inplace = in;
        // The order matters: the unlock below works on the locked array, so its result has to be
        // the original input.
        lock(inplace.data(), lat.L, lat.W, lat.a, lat.M, inplace.data());
        EXPECT_EQ(inplace, want_lock) << "lock in place " << trace;
        unlock(inplace.data(), lat.L, lat.W, lat.a, lat.M, inplace.data());
        EXPECT_EQ(inplace, in) << "unlock after lock " << trace;
    }
}

// The locked columns, transformed by a length-M DFT, equal the DFT of the
// unlocked columns times exp(2 pi i m n a / M): the time-invariant phase.
TEST(PhaseLock, DftOfLockedColumnCarriesTimeInvariantPhase) {
    for (const auto &lat : kLattices) {
        const int N = lat.L / lat.a, M = lat.M;
        const std::size_t n = std::size_t(M) * N * lat.W;
        const auto in = ref::random_complex(n, 99 + lat.L);
        std::vector<cd> locked(n);
        dgtphaselockhelper_cd(in.data(), lat.L, lat.W, lat.a, M, locked.data());
        for (int w = 0; w < lat.W; ++w)
            for (int k = 0; k < N; ++k) {
                const std::size_t col = (std::size_t(w) * N + k) * M;
                std::vector<cd> got(M), want(M);
                for (int m = 0; m < M; ++m) {
                    // Both sums are plain DFTs of one column, taken before and after locking.
                    // Since locked[j] is in[(j + na) mod M], replacing j by j - na in the second
                    // sum leaves the first one times exp(2 pi i m n a / M).
                    cd plain = 0, shifted = 0;
                    for (int j = 0; j < M; ++j) {
                        plain += in[col + j] *
                                 ref::unit_root(std::int64_t{m} * j, M, -1);
                        shifted += locked[col + j] *
                                   ref::unit_root(std::int64_t{m} * j, M, -1);
                    }
                    got[m] = shifted;
                    // For M = 4, a = 2, column 1 and m = 1 the factor is exp(pi i) = -1. The
                    // product m * k * a is formed in 64 bits.
                    want[m] = plain * ref::unit_root(
                                          std::int64_t{m} * k * lat.a, M, +1);
                }
                // The sums are rounded, so they are compared within a tolerance, unlike the exact
                // comparisons of pure reordering above.
                EXPECT_TRUE(ref::all_close(got, want, M))
                    << "L=" << lat.L << " a=" << lat.a << " M=" << M
                    << " column " << k;
            }
    }
}

TYPED_TEST(Phase, SizesOutsideDomainWriteNothing) {
    using T = TypeParam;
    // Mostly one size at a time is zero or negative. The last row makes all four negative: L / a
    // is then 1 and W * M is positive, so a check on the element count alone would let it through.
    const struct {
        int L, W, a, M;
    } cases[] = {{6, 0, 2, 4},
                 {6, -1, 2, 4},
                 {6, 1, 0, 4},
                 {6, 1, -2, 4},
                 {0, 1, 2, 4},
                 {-6, 1, 2, 4},
                 {6, 1, 2, 0},
                 {6, 1, 2, -4},
                 {1, 1, 2, 4},  // L < a: N = 0
                 {INT_MIN, INT_MIN, INT_MIN, INT_MIN}};
    const auto in = random_vals<T>(64, 5);
    for (const auto &c : cases) {
        auto out = guarded<T>(0);
        const auto before = out;
        lock(in.data(), c.L, c.W, c.a, c.M, out.data() + kPad);
        EXPECT_TRUE(same_bits(out, before))
            << "lock L=" << c.L << " W=" << c.W << " a=" << c.a << " M=" << c.M;
        unlock(in.data(), c.L, c.W, c.a, c.M, out.data() + kPad);
        EXPECT_TRUE(same_bits(out, before))
            << "unlock L=" << c.L << " W=" << c.W << " a=" << c.a
            << " M=" << c.M;
    }
}

}  // namespace
