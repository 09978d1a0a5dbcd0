// Array and layout routines: half-length rotations, FIR window extension and
// its inverse, cyclic diagonals, reversal, conjugation and real-to-complex
// conversion.  Outputs live inside guard-filled buffers, so every test also
// proves that nothing outside the expected range is written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// Test value k of the element type: k itself, or a complex number whose
// imaginary part differs from its real part, so that swapped or dropped parts
// show.  Value 0 is zero in both types.
template <class T>
T val(double k) {
    // The constexpr branch matters: the two-argument constructor in the other branch does not
    // compile for double. For cd, val(4) gives (4, 2).
    if constexpr (std::is_same_v<T, double>)
        return k;
    else
        return T(k, 0.5 * k);
}

// Lets one table of plain doubles serve both element types: the row {1, 2} becomes (1, 0.5), (2,
// 1) for cd.
template <class T>
std::vector<T> vals(const std::vector<double> &ks) {
    std::vector<T> out;
    for (double k : ks) out.push_back(val<T>(k));
    return out;
}

// Yields first, first + 1, ..., first + n - 1, and an empty vector for n <= 0.
template <class T>
std::vector<T> iota_vals(int n, double first = 0) {
    std::vector<T> out;
    for (int i = 0; i < n; ++i) out.push_back(val<T>(first + i));
    return out;
}

// n must not be negative, because the cast to size_t would turn it into a huge length. The seed
// makes the data repeatable for a given n.
template <class T>
std::vector<T> random_vals(int n, unsigned seed) {
    if constexpr (std::is_same_v<T, double>)
        return ref::random_real(static_cast<std::size_t>(n), seed);
    else
        return ref::random_complex(static_cast<std::size_t>(n), seed);
}

// Bitwise equality, so that -0.0 and +0.0 differ and NaN equals itself.
template <class T>
bool same_bits(const T &x, const T &y) {
    // Comparing the object bytes is meaningful for double and cd because neither has padding.
    return std::memcmp(&x, &y, sizeof(T)) == 0;
}

// An output array of n elements with `pad` guard elements on each side, all
// filled with a value no routine produces.
template <class T>
class Guarded {
   public:
    // A negative n counts as 0, so the storage size is computed from n_ rather than n. With n = 5
    // and pad = 8 the storage has 21 elements, and the usable range is storage indices 8 to 12.
    explicit Guarded(int n, int pad = 8)
        : n_(n < 0 ? 0 : n),
          pad_(pad),
          storage_(static_cast<std::size_t>(n_ + 2 * pad), sentinel()) {}

    // For cd this is (-12345, -6172.5), so a write that changes just one of the two parts is still
    // noticed.
    static T sentinel() { return val<T>(-12345.0); }
    // Even for n = 0 this points into the middle of the storage, with pad_ elements on either
    // side. A routine that wrongly writes a few elements therefore hits memory owned by the
    // buffer, where the checks can see it.
    T *data() { return storage_.data() + pad_; }
    // Returns a copy of the n_ usable elements, so the result can be passed on as the input of a
    // second call.
    std::vector<T> contents() const {
        return {storage_.begin() + pad_, storage_.begin() + pad_ + n_};
    }
    // Guards on both sides still hold the sentinel.
    ::testing::AssertionResult guards_intact() const {
        // One pass checks both sides in step. Reported positions on the left run from -pad_ to -1
        // relative to data(), and those on the right count from 0 at the first element past the
        // end. Writes further away than pad_ elements are outside what this can detect.
        for (int i = 0; i < pad_; ++i) {
            if (!same_bits(storage_[i], sentinel()))
                return ::testing::AssertionFailure()
                       << "guard " << i - pad_ << " written";
            if (!same_bits(storage_[pad_ + n_ + i], sentinel()))
                return ::testing::AssertionFailure()
                       << "guard +" << i << " written";
        }
        return ::testing::AssertionSuccess();
    }
    // Nothing at all was written, inside or outside.
    ::testing::AssertionResult untouched() const {
        // The reported index counts from the start of the storage, so with the default padding
        // element 8 is data()[0].
        for (std::size_t i = 0; i < storage_.size(); ++i)
            if (!same_bits(storage_[i], sentinel()))
                return ::testing::AssertionFailure()
                       << "element " << i << " written";
        return ::testing::AssertionSuccess();
    }

   private:
    // The declaration order is significant: members are initialised in this order, and storage_
    // needs n_ to be set already.
    int n_, pad_;
    std::vector<T> storage_;
};

// Compares by value without tolerance, unlike same_bits: -0.0 equals +0.0 here, and a NaN on
// either side counts as a mismatch.
template <class T>
::testing::AssertionResult equal(const std::vector<T> &got,
                                 const std::vector<T> &want) {
    // Has to come first, since the loop below indexes want with positions of got.
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes " << got.size() << " vs " << want.size();
    // The conversion to cd in the message gives real and complex elements the same printed form.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == want[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << cd(got[i]) << ", want "
                   << cd(want[i]);
    return ::testing::AssertionSuccess();
}

// Leaves a space after the last number, which is why the messages that use it continue directly
// with "-> ".
std::string show(const std::vector<double> &v) {
    std::string s;
    for (double x : v) s += std::to_string(x) + " ";
    return s;
}

// The exported twins, picked by element type.
void fir2long(const double *in, int Lfir, int Llong, double *out) {
    // The length of the input comes before the length of the output, so fir2long takes Lfir, Llong
    // while long2fir takes Llong, Lfir. Both are plain ints, and the compiler will not notice a
    // swap.
    fir2long_r_d(in, Lfir, Llong, out);
}
void fir2long(const cd *in, int Lfir, int Llong, cd *out) {
    fir2long_c_d(in, Lfir, Llong, out);
}
void long2fir(const double *in, int Llong, int Lfir, double *out) {
    long2fir_r_d(in, Llong, Lfir, out);
}
void long2fir(const cd *in, int Llong, int Lfir, cd *out) {
    long2fir_c_d(in, Llong, Lfir, out);
}
void col2diag(const double *in, int L, double *out) { col2diag_d(in, L, out); }
void col2diag(const cd *in, int L, cd *out) { col2diag_cd(in, L, out); }
// Here the output pointer comes before the length, unlike in the wrappers above.
void reverse_array(const double *in, double *out, int L) {
    reverse_array_d(in, out, L);
}
void reverse_array(const cd *in, cd *out, int L) {
    reverse_array_cd(in, out, L);
}

template <class T>
class ArrayTwins : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, cd>;
// Each TYPED_TEST below runs once for double and once for cd, with TypeParam naming the type; the
// overloads above then pick the matching exported routine.
TYPED_TEST_SUITE(ArrayTwins, ElementTypes);

// ---------------------------------------------------------------------------
// fftshift / ifftshift
// ---------------------------------------------------------------------------

struct ShiftCase {
    int L;
    // The two columns agree for even L, where both rotations move by L/2. They differ for odd L:
    // with L = 5, fftshift starts at element 3 and ifftshift at element 2.
    std::vector<double> fftshift, ifftshift;  // of 0, 1, ..., L-1
};

TEST(Fftshift, RotatesHalvesOfIndexSequences) {
    const ShiftCase cases[] = {
        {1, {0}, {0}},
        {2, {1, 0}, {1, 0}},
        {3, {2, 0, 1}, {1, 2, 0}},
        {5, {3, 4, 0, 1, 2}, {2, 3, 4, 0, 1}},
        {6, {3, 4, 5, 0, 1, 2}, {3, 4, 5, 0, 1, 2}},
    };
    for (const auto &c : cases) {
        const auto in = iota_vals<double>(c.L);
        Guarded<double> fwd(c.L), inv(c.L);
        fftshift_r_d(in.data(), c.L, fwd.data());
        ifftshift_r_d(in.data(), c.L, inv.data());
        EXPECT_TRUE(equal(fwd.contents(), c.fftshift)) << "fftshift L=" << c.L;
        EXPECT_TRUE(equal(inv.contents(), c.ifftshift))
            << "ifftshift L=" << c.L;
        EXPECT_TRUE(fwd.guards_intact()) << "fftshift L=" << c.L;
        EXPECT_TRUE(inv.guards_intact()) << "ifftshift L=" << c.L;
    }
}

TEST(Fftshift, MatchesIndexFormulaAndInverts) {
    for (int L = 1; L <= 12; ++L) {
        const auto in = ref::random_real(static_cast<std::size_t>(L), 100 + L);
        Guarded<double> fwd(L), back(L);
        fftshift_r_d(in.data(), L, fwd.data());
        // The rotated data is copied out of its guarded buffer, so the inverse runs from one array
        // into another and never in place.
        const auto shifted = fwd.contents();
        ifftshift_r_d(shifted.data(), L, back.data());
        std::vector<double> want(static_cast<std::size_t>(L));
        // Output k reads input k + ceil(L/2), cyclically. For L = 5 the offset is 3, so want[0] =
        // in[3], want[1] = in[4] and want[2] = in[0].
        const int ceil_half = (L + 1) / 2;
        for (int k = 0; k < L; ++k) want[k] = in[(k + ceil_half) % L];
        EXPECT_TRUE(equal(shifted, want)) << "L=" << L;
        EXPECT_TRUE(equal(back.contents(), in))
            << "ifftshift(fftshift) L=" << L;
        EXPECT_TRUE(fwd.guards_intact() && back.guards_intact()) << "L=" << L;
    }
}

TEST(Fftshift, NonPositiveLengthWritesNothing) {
    const std::vector<double> in = {1, 2, 3};
    // The smallest int has no positive counterpart, so negating it or subtracting from it would
    // overflow; a length check has to come before such arithmetic.
    for (int L : {0, -1, -4, std::numeric_limits<int>::min()}) {
        Guarded<double> fwd(0), inv(0);
        fftshift_r_d(in.data(), L, fwd.data());
        ifftshift_r_d(in.data(), L, inv.data());
        EXPECT_TRUE(fwd.untouched()) << "fftshift L=" << L;
        EXPECT_TRUE(inv.untouched()) << "ifftshift L=" << L;
    }
}

// ---------------------------------------------------------------------------
// fir2long / long2fir
// ---------------------------------------------------------------------------

struct FirCase {
    // The short length Lfir is not stored, because it is the size of this vector.
    std::vector<double> in;
    int Llong;
    std::vector<double> want;
};

TYPED_TEST(ArrayTwins, Fir2longKeepsCentreAndWrapsLeftHalf) {
    using T = TypeParam;
    // The first ceil(Lfir/2) samples stay at the front and the remaining floor(Lfir/2) move to the
    // very end. For 5 -> 9, samples 1 2 3 keep indices 0 to 2, while 4 5 go to indices 7 and 8.
    // For 4 -> 9 the split is two and two.
    const FirCase cases[] = {
        {{1, 2, 3, 4, 5}, 9, {1, 2, 3, 0, 0, 0, 0, 4, 5}},
        {{1, 2, 3, 4}, 9, {1, 2, 0, 0, 0, 0, 0, 3, 4}},
        {{1, 2, 3, 4, 5}, 5, {1, 2, 3, 4, 5}},  // Lfir == Llong copies
        {{1}, 4, {1, 0, 0, 0}},
        {{1, 2}, 3, {1, 0, 2}},
        {{}, 4, {0, 0, 0, 0}},  // Lfir = 0: Llong zeros
    };
    for (const auto &c : cases) {
        const auto in = vals<T>(c.in);
        Guarded<T> out(c.Llong);
        // In the empty row in.data() may be null and Lfir is 0, yet Llong zeros must still be
        // written.
        fir2long(in.data(), static_cast<int>(in.size()), c.Llong, out.data());
        EXPECT_TRUE(equal(out.contents(), vals<T>(c.want)))
            << show(c.in) << "-> " << c.Llong;
        EXPECT_TRUE(out.guards_intact()) << show(c.in) << "-> " << c.Llong;
    }
}

// The window at time t is sample t mod Lfir of the short layout and sample
// t mod Llong of the long one; all other long samples are zero.
TYPED_TEST(ArrayTwins, Fir2longMatchesCentredLayout) {
    using T = TypeParam;
    for (int Lfir = 1; Lfir <= 8; ++Lfir)
        for (int Llong : {Lfir, Lfir + 1, Lfir + 5, 3 * Lfir + 2}) {
            // The seed depends on both lengths, so the data varies between the pairs.
            const auto in = random_vals<T>(Lfir, 7 * Lfir + Llong);
            std::vector<T> want(static_cast<std::size_t>(Llong), T(0));
            // t covers Lfir consecutive times around 0: -2 to 2 for Lfir = 5, and -2 to 1 for Lfir
            // = 4. Negative times need a modulus that lands in 0 to L-1, which plain % does not
            // give. For 4 -> 5, t = -2 puts in[2] at want[3].
            for (int t = -(Lfir / 2); t < Lfir - Lfir / 2; ++t)
                want[ref::mod(t, Llong)] = in[ref::mod(t, Lfir)];
            Guarded<T> out(Llong);
            fir2long(in.data(), Lfir, Llong, out.data());
            EXPECT_TRUE(equal(out.contents(), want)) << Lfir << " -> " << Llong;
            EXPECT_TRUE(out.guards_intact()) << Lfir << " -> " << Llong;

            // Going back drops just the zeros inserted above, so the round trip must return the
            // input exactly; samples are moved, never computed.
            Guarded<T> back(Lfir);
            const auto extended = out.contents();
            long2fir(extended.data(), Llong, Lfir, back.data());
            EXPECT_TRUE(equal(back.contents(), in))
                << "long2fir " << Llong << " -> " << Lfir;
            EXPECT_TRUE(back.guards_intact())
                << "long2fir " << Llong << " -> " << Lfir;
        }
}

TYPED_TEST(ArrayTwins, Long2firTakesCentredSamples) {
    using T = TypeParam;
    // The output takes ceil(Lfir/2) samples from the front and floor(Lfir/2) from the end. Cutting
    // 9 samples to 4 keeps 1 2 and 8 9, and cutting to 5 keeps 1 2 3 and 8 9.
    const struct {
        std::vector<double> in;
        int Lfir;
        std::vector<double> want;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, {1, 2, 3, 8, 9}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, {1, 2, 8, 9}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {1}},
        {{1, 2, 3}, 3, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        const int Lfir = c.Lfir;
        const auto in = vals<T>(c.in);
        Guarded<T> out(Lfir);
        long2fir(in.data(), static_cast<int>(in.size()), Lfir, out.data());
        EXPECT_TRUE(equal(out.contents(), vals<T>(c.want)))
            << show(c.in) << "-> " << Lfir;
        EXPECT_TRUE(out.guards_intact()) << show(c.in) << "-> " << Lfir;
    }
}

// Lengths outside the domain: Llong < Lfir or negative lengths write
// nothing; long2fir with Lfir = 0 has nothing to write either.
TYPED_TEST(ArrayTwins, FirLengthsOutsideDomainWriteNothing) {
    using T = TypeParam;
    const auto in = iota_vals<T>(16, 1);
    const struct {
        int Lfir, Llong;
    } cases[] = {{5, 4},
                 {8, 1},
                 {2, 0},
                 {-1, 4},
                 {3, -2},
                 {0, -1},
                 {0, 0},
                 {std::numeric_limits<int>::min(), 3},
                 {3, std::numeric_limits<int>::min()}};
    for (const auto &c : cases) {
        // The usable range is empty, with 16 guard elements on each side. Both calls share this
        // buffer, which works because the first one must leave it unwritten.
        Guarded<T> out(0, 16);
        fir2long(in.data(), c.Lfir, c.Llong, out.data());
        EXPECT_TRUE(out.untouched())
            << "fir2long " << c.Lfir << " -> " << c.Llong;
        long2fir(in.data(), c.Llong, c.Lfir, out.data());
        EXPECT_TRUE(out.untouched())
            << "long2fir " << c.Llong << " -> " << c.Lfir;
    }
    // Kept out of the table because the table runs both directions: fir2long from 0 to 6 is a
    // valid call that writes six zeros.
    Guarded<T> out(0, 16);
    long2fir(in.data(), 6, 0, out.data());
    EXPECT_TRUE(out.untouched()) << "long2fir 6 -> 0";
}

// ---------------------------------------------------------------------------
// col2diag
// ---------------------------------------------------------------------------

TYPED_TEST(ArrayTwins, Col2diagOfIndexMatrix) {
    using T = TypeParam;
    // Element (i, j) = 10 j + i.
    const auto in = vals<T>({0, 1, 2, 10, 11, 12, 20, 21, 22});
    // Output column j holds the j-th cyclic diagonal, with the row index unchanged. Column 0 is
    // the main diagonal 0, 11, 22. In column 1, row 0 reads input column (0 - 1) mod 3 = 2, giving
    // 20, and rows 1 and 2 read columns 0 and 1, giving 1 and 12.
    Guarded<T> out(9);
    col2diag(in.data(), 3, out.data());
    EXPECT_TRUE(
        equal(out.contents(), vals<T>({0, 11, 22, 20, 1, 12, 10, 21, 2})));
    EXPECT_TRUE(out.guards_intact());
}

TYPED_TEST(ArrayTwins, Col2diagMatchesCyclicDiagonals) {
    using T = TypeParam;
    for (int L = 1; L <= 9; ++L) {
        const auto in = random_vals<T>(L * L, 31 + L);
        std::vector<T> want(static_cast<std::size_t>(L) * L);
        // Both matrices are stored by columns, so element (i, j) is at i + j * L. The source
        // column i - j is negative above the diagonal and has to wrap into 0 to L-1.
        for (int j = 0; j < L; ++j)
            for (int i = 0; i < L; ++i)
                want[i + j * L] = in[i + ref::mod(i - j, L) * L];
        Guarded<T> out(L * L);
        col2diag(in.data(), L, out.data());
        EXPECT_TRUE(equal(out.contents(), want)) << "L=" << L;
        EXPECT_TRUE(out.guards_intact()) << "L=" << L;
    }
}

TYPED_TEST(ArrayTwins, Col2diagNonPositiveLengthWritesNothing) {
    using T = TypeParam;
    const auto in = iota_vals<T>(9, 1);
    // L = -3 has a positive square: a routine that looked just at L * L = 9 would write nine
    // elements, which still fall inside the 16 guards.
    for (int L : {0, -1, -3}) {
        Guarded<T> out(0, 16);
        col2diag(in.data(), L, out.data());
        EXPECT_TRUE(out.untouched()) << "L=" << L;
    }
}

// ---------------------------------------------------------------------------
// reverse_array
// ---------------------------------------------------------------------------

TYPED_TEST(ArrayTwins, ReverseInPlaceAndOutOfPlace) {
    using T = TypeParam;
    // Odd and even lengths are both present because an odd length has a middle element that must
    // stay where it is, while an even one has none.
    for (int L : {1, 2, 3, 5, 6, 17}) {
        const auto in = random_vals<T>(L, 50 + L);
        const std::vector<T> want(in.rbegin(), in.rend());

        Guarded<T> out(L);
        reverse_array(in.data(), out.data(), L);
        EXPECT_TRUE(equal(out.contents(), want)) << "out of place L=" << L;
        EXPECT_TRUE(out.guards_intact()) << "out of place L=" << L;

        Guarded<T> inplace(L);
        // Fills the usable range directly, so the guards around the in-place buffer keep their
        // sentinel and can be checked afterwards.
        std::copy(in.begin(), in.end(), inplace.data());
        reverse_array(inplace.data(), inplace.data(), L);
        EXPECT_TRUE(equal(inplace.contents(), want)) << "in place L=" << L;
        EXPECT_TRUE(inplace.guards_intact()) << "in place L=" << L;
    }
}

TYPED_TEST(ArrayTwins, ReverseOfIndexSequence) {
    using T = TypeParam;
    const auto in = iota_vals<T>(5);
    Guarded<T> out(5);
    reverse_array(in.data(), out.data(), 5);
    EXPECT_TRUE(equal(out.contents(), vals<T>({4, 3, 2, 1, 0})));
}

TYPED_TEST(ArrayTwins, ReverseNonPositiveLengthWritesNothing) {
    using T = TypeParam;
    const auto in = iota_vals<T>(4, 1);
    for (int L : {0, -1, -5}) {
        Guarded<T> out(0, 8);
        reverse_array(in.data(), out.data(), L);
        EXPECT_TRUE(out.untouched()) << "out of place L=" << L;
        reverse_array(out.data(), out.data(), L);
        EXPECT_TRUE(out.untouched()) << "in place L=" << L;
    }
}

// ---------------------------------------------------------------------------
// Conjugation and real-to-complex conversion
// ---------------------------------------------------------------------------

TEST(ConjugateArray, RealArrayIsCopied) {
    const auto in = ref::random_real(7, 3);
    Guarded<double> out(7);
    conjugate_array_d(in.data(), out.data(), 7);
    EXPECT_TRUE(equal(out.contents(), in));
    EXPECT_TRUE(out.guards_intact());

    // Input and output may be the same array; for real data that call must leave the values as
    // they are.
    auto inplace = in;
    conjugate_array_d(inplace.data(), inplace.data(), 7);
    EXPECT_TRUE(equal(inplace, in));
}

TEST(ConjugateArray, ComplexFlipsSignBitOfImaginaryPart) {
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs cover both signed zeros and infinities. Computing the imaginary part as 0 - x
    // would fail on the first one, since 0 - 0 is +0 and the expected result is -0.
    const std::vector<cd> in = {{3, 0.0},    {3, -0.0}, {1, -2},
                                {-1.5, 2.5}, {0, inf},  {inf, -inf}};
    const std::vector<cd> want = {{3, -0.0},    {3, 0.0},  {1, 2},
                                  {-1.5, -2.5}, {0, -inf}, {inf, inf}};
    const auto n = static_cast<int>(in.size());

    Guarded<cd> out(n);
    conjugate_array_cd(in.data(), out.data(), n);
    auto inplace = in;
    conjugate_array_cd(inplace.data(), inplace.data(), n);
    const auto got = out.contents();
    for (int i = 0; i < n; ++i) {
        // A comparison with == would accept +0 where -0 is expected, so the bits are compared.
        EXPECT_TRUE(same_bits(got[i], want[i])) << i << ": got " << got[i];
        EXPECT_TRUE(same_bits(inplace[i], want[i]))
            << i << " in place: got " << inplace[i];
    }
    EXPECT_TRUE(out.guards_intact());
    // Reads the sign directly, so a failure here names the signed-zero case instead of an element
    // index.
    EXPECT_TRUE(std::signbit(got[0].imag()))
        << "conj of (3, +0) must have imaginary -0";
}

TEST(Array2complex, RealPartsGetPositiveZeroImaginary) {
    const std::vector<double> in = {1.5, -0.0, -2, 0.0, 1e300};
    const auto n = static_cast<int>(in.size());
    Guarded<cd> out(n);
    array2complex_d(in.data(), out.data(), n);
    const auto got = out.contents();
    for (int i = 0; i < n; ++i) {
        // Checks the parts separately by bits: -0.0 must keep its sign in the real part, and the
        // imaginary part must be +0 rather than -0.
        EXPECT_TRUE(same_bits(got[i].real(), in[i])) << i;
        EXPECT_TRUE(same_bits(got[i].imag(), 0.0))
            << i << ": imaginary " << got[i].imag();
    }
    EXPECT_TRUE(out.guards_intact());
}

TEST(Array2complex, SameAddressLeavesMemoryUnchanged) {
    // Room for L complex values, of which the first L doubles are the input.
    const int L = 6;
    std::vector<cd> buffer(L);
    // The standard lets an array of std::complex<double> be read as doubles, with real and
    // imaginary parts alternating.
    auto *as_real = reinterpret_cast<double *>(buffer.data());
    // Fills all 12 doubles, not just the first 6, with distinct values: 1, 1.25, up to 3.75.
    // Element 1 of the buffer is thus (1.5, 1.75), and any expansion or zeroed imaginary part
    // would show.
    for (int i = 0; i < 2 * L; ++i) as_real[i] = 0.25 * i + 1;
    const auto before = buffer;
    // When both pointers are equal the expected result is no conversion at all: the doubles are
    // not spread out into complex values.
    array2complex_d(as_real, buffer.data(), L);
    for (int i = 0; i < L; ++i)
        EXPECT_TRUE(same_bits(buffer[i], before[i])) << i;
}

TEST(Array2complex, ComplexArrayIsCopied) {
    const auto in = ref::random_complex(9, 4);
    Guarded<cd> out(9);
    array2complex_cd(in.data(), out.data(), 9);
    EXPECT_TRUE(equal(out.contents(), in));
    EXPECT_TRUE(out.guards_intact());

    // The same copy with input and output at one address must also leave the values unchanged.
    auto inplace = in;
    array2complex_cd(inplace.data(), inplace.data(), 9);
    EXPECT_TRUE(equal(inplace, in));
}

TEST(ConversionRoutines, NonPositiveLengthWritesNothing) {
    const auto real_in = ref::random_real(4, 5);
    const auto complex_in = ref::random_complex(4, 6);
    for (int L : {0, -1, -7, std::numeric_limits<int>::min()}) {
        Guarded<double> real_out(0);
        conjugate_array_d(real_in.data(), real_out.data(), L);
        EXPECT_TRUE(real_out.untouched()) << "conjugate_array_d L=" << L;

        // One buffer per routine, so that a stray write is reported against the routine that made
        // it.
        Guarded<cd> conj_out(0), conv_out(0), copy_out(0);
        conjugate_array_cd(complex_in.data(), conj_out.data(), L);
        array2complex_d(real_in.data(), conv_out.data(), L);
        array2complex_cd(complex_in.data(), copy_out.data(), L);
        EXPECT_TRUE(conj_out.untouched()) << "conjugate_array_cd L=" << L;
        EXPECT_TRUE(conv_out.untouched()) << "array2complex_d L=" << L;
        EXPECT_TRUE(copy_out.untouched()) << "array2complex_cd L=" << L;
    }
}

}  // namespace
