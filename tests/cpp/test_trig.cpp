// Orthonormal DCT and DST of types I to IV: every kind against the plain-loop
// sums on real and complex columns, round trips, in-place use, plans run on
// other arrays, known values, and sizes and kinds outside the domain.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;
using ref::Trig;

// Describes one transform for the parameterized tests. The values are plain ints so that the
// wrappers below can serve two enum types, and can also be given numbers that belong to neither
// family.
struct Kind {
    Trig family;
    int type;   // 1 to 4
    int value;  // the library's enumerator
    int inverse_value;
};

// The empty first entry lets type index the table directly, giving for example DctIII. The result
// goes into test names, where GoogleTest accepts only letters, digits and underscores.
std::string name(const Kind &k) {
    static const char *const roman[] = {"", "I", "II", "III", "IV"};
    return std::string(k.family == Trig::dct ? "Dct" : "Dst") + roman[k.type];
}

// GoogleTest finds this operator when it prints a parameter, so failures show the short name
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Kind &k) {
    return os << name(k);
}

const Kind kKinds[] = {
    {Trig::dct, 1, DCT_KIND_I, DCT_KIND_I},
    {Trig::dct, 2, DCT_KIND_II, DCT_KIND_III},
    {Trig::dct, 3, DCT_KIND_III, DCT_KIND_II},
    {Trig::dct, 4, DCT_KIND_IV, DCT_KIND_IV},
    {Trig::dst, 1, DST_KIND_I, DST_KIND_I},
    {Trig::dst, 2, DST_KIND_II, DST_KIND_III},
    {Trig::dst, 3, DST_KIND_III, DST_KIND_II},
    {Trig::dst, 4, DST_KIND_IV, DST_KIND_IV},
};

// ---------------------------------------------------------------------------
// The twelve routines behind one interface over the family and element type
// ---------------------------------------------------------------------------

template <class T>
fftw_plan init(Trig family, int L, int W, T *out, int kind) {
    // The element type is settled at compile time, because the pointer would not fit the other
    // type's routine; the family is a run-time choice, as it comes from the test parameter. The
    // caller destroys a plan that is not null.
    if constexpr (std::is_same_v<T, double>)
        return family == Trig::dct
                   ? dct_init_d(L, W, out, static_cast<dct_kind>(kind))
                   : dst_init_d(L, W, out, static_cast<dst_kind>(kind));
    else
        return family == Trig::dct
                   ? dct_init_cd(L, W, out, static_cast<dct_kind>(kind))
                   : dst_init_cd(L, W, out, static_cast<dst_kind>(kind));
}

// Passes the plan on as it is, null included, since several tests run sizes that have no plan. f
// and out may be the same array.
template <class T>
void execute(Trig family, fftw_plan plan, const T *f, int L, int W, T *out,
             int kind) {
    if constexpr (std::is_same_v<T, double>) {
        if (family == Trig::dct)
            dct_execute_d(plan, f, L, W, out, static_cast<dct_kind>(kind));
        else
            dst_execute_d(plan, f, L, W, out, static_cast<dst_kind>(kind));
    } else {
        if (family == Trig::dct)
            dct_execute_cd(plan, f, L, W, out, static_cast<dct_kind>(kind));
        else
            dst_execute_cd(plan, f, L, W, out, static_cast<dst_kind>(kind));
    }
}

// Needs no plan from the caller. It is otherwise called like execute, so the edge tests can put
// both through the same sizes.
template <class T>
void one_shot(Trig family, const T *f, int L, int W, T *out, int kind) {
    if constexpr (std::is_same_v<T, double>) {
        if (family == Trig::dct)
            dct_d(f, L, W, out, static_cast<dct_kind>(kind));
        else
            dst_d(f, L, W, out, static_cast<dst_kind>(kind));
    } else {
        if (family == Trig::dct)
            dct_cd(f, L, W, out, static_cast<dct_kind>(kind));
        else
            dst_cd(f, L, W, out, static_cast<dst_kind>(kind));
    }
}

// Only the family is read from k. The kind is a separate argument so that a caller can run the
// inverse, or a foreign value, within the same family.
template <class T>
std::vector<T> transform(const Kind &k, const std::vector<T> &f, int L, int W,
                         int kind) {
    std::vector<T> out(f.size());
    one_shot(k.family, f.data(), L, W, out.data(), kind);
    return out;
}

template <class T>
std::vector<T> random_data(std::size_t n, unsigned seed) {
    if constexpr (std::is_same_v<T, double>)
        return ref::random_real(n, seed);
    else
        return ref::random_complex(n, seed);
}

// A buffer from FFTW's aligned allocator, so that a plan made on one such
// buffer may run on another.
template <class T>
tesmal::Block<T> aligned_copy(const std::vector<T> &x) {
    // The block is sized in elements, not bytes, and the copy fills exactly that many.
    tesmal::Block<T> b(static_cast<tesmal::i64>(x.size()));
    std::copy(x.begin(), x.end(), b.get());
    return b;
}

// The offset counts elements too; it is needed for the array that starts one sample into its
// block.
template <class T>
std::vector<T> to_vector(const tesmal::Block<T> &b, std::size_t n,
                         std::size_t offset = 0) {
    return {b.get() + offset, b.get() + offset + n};
}

// Column w starts at w * L. The index is computed in std::size_t, so the product is not limited to
// the range of int.
double column_norm(const std::vector<double> &x, int L, int w) {
    double s = 0;
    for (int j = 0; j < L; ++j)
        s += x[j + std::size_t(w) * L] * x[j + std::size_t(w) * L];
    return std::sqrt(s);
}
// std::norm already gives the squared magnitude of a complex number, so only the finished sum
// needs a root.
double column_norm(const std::vector<cd> &x, int L, int w) {
    double s = 0;
    for (int j = 0; j < L; ++j) s += std::norm(x[j + std::size_t(w) * L]);
    return std::sqrt(s);
}

// ---------------------------------------------------------------------------
// Every kind, length and channel count, real and complex
// ---------------------------------------------------------------------------

using Case = std::tuple<Kind, int, int, bool>;

// Each check is a member template over the element type. The real or complex choice is a run-time
// parameter, so the TEST_P bodies below turn it into a call of one instantiation or the other.
class TrigCase : public ::testing::TestWithParam<Case> {
   protected:
    const Kind &kind() const { return std::get<0>(GetParam()); }
    int L() const { return std::get<1>(GetParam()); }
    int W() const { return std::get<2>(GetParam()); }
    bool complex_data() const { return std::get<3>(GetParam()); }
    std::size_t size() const { return std::size_t(L()) * W(); }
    // Gives each combination its own data. The part below the kind's thousands stays under 1000: L
    // = 5, W = 2, complex adds 50 + 2 + 7 = 59, and the largest, L = 17, adds 179.
    unsigned seed() const {
        return 1000u * kind().value + 10u * L() + W() +
               (complex_data() ? 7u : 0u);
    }

    template <class T>
    void matches_sum() {
        const auto f = random_data<T>(size(), seed());
        const auto want = ref::trig(f, L(), W(), kind().family, kind().type);
        // Kept so that the comparison after the transform can show whether a separate input was
        // modified.
        const auto before = f;
        EXPECT_TRUE(ref::all_close(transform(kind(), f, L(), W(), kind().value),
                                   want, L()));
        EXPECT_EQ(f, before) << "the input was written";
    }

    template <class T>
    void round_trip() {
        const auto f = random_data<T>(size(), seed());
        const auto y = transform(kind(), f, L(), W(), kind().value);
        // Norms are compared per column because the round trip alone cannot see a scale error that
        // cancels: a forward transform twice too large and an inverse half as large would still
        // restore f.
        for (int w = 0; w < W(); ++w)
            EXPECT_NEAR(column_norm(y, L(), w), column_norm(f, L(), w),
                        ref::tolerance(L(), column_norm(f, L(), w)))
                << "column " << w;
        // The length given for the tolerance is doubled because the rounding of two transforms
        // adds up.
        EXPECT_TRUE(ref::all_close(
            transform(kind(), y, L(), W(), kind().inverse_value), f, 2 * L()));
    }

    template <class T>
    void in_place() {
        const auto f = random_data<T>(size(), seed());
        auto x = f;
        one_shot(kind().family, x.data(), L(), W(), x.data(), kind().value);
        // Compared within a tolerance, not bit for bit, since FFTW may use a different algorithm
        // or instruction path for another array. Correctness of the separate-output result itself
        // is the business of matches_sum.
        EXPECT_TRUE(ref::all_close(
            x, transform(kind(), f, L(), W(), kind().value), L()));
    }

    // A plan made on one array transforms the array each execution is given
    // and leaves the planned array alone.
    template <class T>
    void plan_on_other_arrays() {
        // Three different data sets, so that a result computed from the planned array, or left
        // over from the first execution, does not match the expected values.
        const auto f1 = random_data<T>(size(), seed());
        const auto f2 = random_data<T>(size(), seed() + 1);
        const auto planned_contents = random_data<T>(size(), seed() + 2);
        auto planned = aligned_copy(planned_contents);
        auto other = aligned_copy(std::vector<T>(size()));
        fftw_plan plan =
            init(kind().family, L(), W(), planned.get(), kind().value);
        // A column of one sample is never run through a plan, so none is
        // made for it; every other size gets one.
        if (L() > 1) {
            // A failed ASSERT returns from this member function, so a missing plan is not executed
            // further down.
            ASSERT_NE(plan, nullptr);
        } else {
            EXPECT_EQ(plan, nullptr);
        }
        // FFTW's measuring planners overwrite the arrays they are given, so the contents are
        // compared right after planning, before anything is executed.
        EXPECT_EQ(to_vector(planned, size()), planned_contents)
            << "planning wrote to the array";

        // The expected values come from the plain sums, not from the one-shot routines, so an
        // error common to both library paths would still show.
        const auto want1 = ref::trig(f1, L(), W(), kind().family, kind().type);
        const auto want2 = ref::trig(f2, L(), W(), kind().family, kind().type);
        execute(kind().family, plan, f1.data(), L(), W(), other.get(),
                kind().value);
        EXPECT_TRUE(ref::all_close(to_vector(other, size()), want1, L()));
        // The execution was given another output, so the array used for planning has to be
        // unchanged still.
        EXPECT_EQ(to_vector(planned, size()), planned_contents);
        // Executed again, on a second array and then in place on it.
        execute(kind().family, plan, f2.data(), L(), W(), other.get(),
                kind().value);
        EXPECT_TRUE(ref::all_close(to_vector(other, size()), want2, L()));
        // The in-place array is a third block that neither the planning nor the earlier executions
        // have seen.
        auto inplace = aligned_copy(f1);
        execute(kind().family, plan, inplace.get(), L(), W(), inplace.get(),
                kind().value);
        EXPECT_TRUE(ref::all_close(to_vector(inplace, size()), want1, L()));
        if constexpr (std::is_same_v<T, cd>) {
            // The complex plans are unaligned: an array one sample further
            // on than any aligned one is transformed as well.
            tesmal::Block<T> shifted(static_cast<tesmal::i64>(size()) + 1);
            // The block has one element more than the data, so the output fits when it starts at
            // element 1; the comparison skips element 0 in the same way.
            execute(kind().family, plan, f2.data(), L(), W(), shifted.get() + 1,
                    kind().value);
            EXPECT_TRUE(
                ref::all_close(to_vector(shifted, size(), 1), want2, L()));
        }
        // The plan is null for columns of one sample, as checked above.
        if (plan != nullptr) fftw_destroy_plan(plan);
    }
};

TEST_P(TrigCase, MatchesOrthonormalSum) {
    complex_data() ? matches_sum<cd>() : matches_sum<double>();
}

TEST_P(TrigCase, InverseKindRestoresInputAndNormsAreKept) {
    complex_data() ? round_trip<cd>() : round_trip<double>();
}

TEST_P(TrigCase, InPlaceEqualsSeparateOutput) {
    complex_data() ? in_place<cd>() : in_place<double>();
}

TEST_P(TrigCase, PlanTransformsTheArrayItIsGiven) {
    complex_data() ? plan_on_other_arrays<cd>()
                   : plan_on_other_arrays<double>();
}

// Eight kinds, six lengths, two channel counts and two element types give 192 cases for each test.
// Length 1 takes the path without a plan, and the others mix even, odd and prime sizes.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, TrigCase,
    ::testing::Combine(::testing::ValuesIn(kKinds),
                       ::testing::Values(1, 2, 3, 5, 8, 17),
                       ::testing::Values(1, 2), ::testing::Bool()),
    [](const ::testing::TestParamInfo<Case> &info) {
        // The four parts together make each name unique, for example DctII_L5_W2_complex.
        return name(std::get<0>(info.param)) + "_L" +
               std::to_string(std::get<1>(info.param)) + "_W" +
               std::to_string(std::get<2>(info.param)) +
               (std::get<3>(info.param) ? "_complex" : "_real");
    });

// ---------------------------------------------------------------------------
// Known values
// ---------------------------------------------------------------------------

struct Known {
    Kind kind;
    std::vector<double> in, out;  // rounded to six decimals
};

// The simple rows can be checked by hand. The first DCT-II coefficient is the sum over sqrt(L): 10
// / 2 = 5 for 1, 2, 3, 4 and 4 / 2 = 2 for four ones. A constant has no other coefficients, hence
// the zeros.
const Known kKnown[] = {
    {kKinds[0], {1, 2, 3, 4}, {4.927993, -2.140299, 0.845510, -0.647395}},
    {kKinds[1], {1, 2, 3, 4}, {5, -2.230442, 0, -0.158513}},
    {kKinds[2], {1, 2, 3, 4}, {4.388955, -3.071930, 1.071930, -0.388955}},
    {kKinds[3], {1, 2, 3, 4}, {3.599737, -3.339911, 1.771408, -1.658012}},
    {kKinds[4], {1, 2, 3, 4}, {4.866245, -2.176251, 1.148765, -0.513743}},
    {kKinds[5], {1, 2, 3, 4}, {4.619398, -2, 1.913417, -1}},
    {kKinds[6], {1, 2, 3, 4}, {5.230442, -1.158513, 0.841487, -0.769558}},
    {kKinds[7], {1, 2, 3, 4}, {5.461538, -0.158015, 0.354667, 0.144388}},
    {kKinds[1], {1, 1, 1, 1}, {2, 0, 0, 0}},
    {kKinds[2], {1, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5}},
    {kKinds[6], {0, 0, 0, 1}, {0.5, -0.5, 0.5, -0.5}},
    {kKinds[0], {1, 0}, {0.707107, 0.707107}},
    {kKinds[0], {1, 1}, {1.414214, 0}},
};

// Prints a row as, for example, DctII of (1, 2, 3, 4).
std::ostream &operator<<(std::ostream &os, const Known &k) {
    os << k.kind << " of (";
    for (std::size_t i = 0; i < k.in.size(); ++i)
        os << (i ? ", " : "") << k.in[i];
    return os << ")";
}

class TrigKnown : public ::testing::TestWithParam<Known> {};

// Real data, and the same values as both parts of complex data.
TEST_P(TrigKnown, GivesTabulatedValues) {
    const Known &k = GetParam();
    const int L = static_cast<int>(k.in.size());
    const auto real = transform(k.kind, k.in, L, 1, k.kind.value);
    std::vector<cd> in(k.in.size());
    // The transform is linear with real weights, so equal real and imaginary inputs give equal
    // parts in the output, and one expected column serves both.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = {k.in[i], k.in[i]};
    const auto complex_out = transform(k.kind, in, L, 1, k.kind.value);
    for (int i = 0; i < L; ++i) {
        // Half a unit in the sixth decimal, the largest error that rounding the table can cause.
        EXPECT_NEAR(real[i], k.out[i], 5e-7) << "sample " << i;
        EXPECT_NEAR(complex_out[i].real(), k.out[i], 5e-7) << "sample " << i;
        EXPECT_NEAR(complex_out[i].imag(), k.out[i], 5e-7) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TrigKnown, ::testing::ValuesIn(kKnown),
                         [](const ::testing::TestParamInfo<Known> &info) {
                             // The inputs in the table are non-negative whole numbers, so int(v)
                             // loses nothing and the label stays a valid test name, such as
                             // DctI_of_1_0. A negative or fractional input would need another
                             // spelling.
                             std::string label = name(info.param.kind) + "_of";
                             for (double v : info.param.in)
                                 label += "_" + std::to_string(int(v));
                             return label;
                         });

TEST(TrigColumns, AreTransformedIndependently) {
    // Two inputs from the table placed end to end as columns of four. The expected output is the
    // two table rows end to end, so a sample leaking from one column into the other would disturb
    // the zeros.
    const std::vector<double> f = {1, 2, 3, 4, 1, 1, 1, 1};
    const auto y = transform(kKinds[1], f, 4, 2, DCT_KIND_II);
    const double want[] = {5, -2.230442, 0, -0.158513, 2, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(y[i], want[i], 5e-7) << "sample " << i;
}

// The real parts of a purely imaginary input stay exactly zero: the two
// parts are transformed separately.
TEST(TrigComplex, ImaginaryInputGivesImaginaryOutput) {
    // Two columns of nine samples. The same real data serves as the imaginary parts below and as
    // input to the reference sum.
    const auto im = ref::random_real(2 * 9, 77);
    std::vector<cd> f(im.size());
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = {0.0, im[i]};
    for (const Kind &k : kKinds) {
        const auto y = transform(k, f, 9, 2, k.value);
        const auto want = ref::trig(im, 9, 2, k.family, k.type);
        for (std::size_t i = 0; i < y.size(); ++i) {
            // An exact comparison, because a transform that works on the real parts alone adds and
            // scales nothing but zeros. The imaginary parts carry rounding and get a tolerance.
            EXPECT_EQ(y[i].real(), 0.0) << k << " sample " << i;
            EXPECT_NEAR(y[i].imag(), want[i], ref::tolerance(9, 3.0))
                << k << " sample " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// One sample, no columns, and sizes and kinds outside the domain
// ---------------------------------------------------------------------------

constexpr double kGuard = -12345.5;

// A column of one sample is returned as it is, even with no plan at all: the
// plan is not run.
TEST(TrigEdges, OneSampleIsReturnedWithoutRunningThePlan) {
    const std::vector<double> f = {0.25, -3.5, 7.0};
    std::vector<cd> fc = {{0.25, 1.5}, {-3.5, 2.0}, {7.0, -0.125}};
    for (const Kind &k : kKinds) {
        // Filled with the guard value, which is not in f, so an output that was left alone cannot
        // pass for a copy.
        std::vector<double> out(3, kGuard);
        // Length 1 with three columns: each sample is a whole column, and the null plan stands for
        // what init returns at this length.
        execute(k.family, nullptr, f.data(), 1, 3, out.data(), k.value);
        EXPECT_EQ(out, f) << k;
        std::vector<cd> outc(3, kGuard);
        execute(k.family, nullptr, fc.data(), 1, 3, outc.data(), k.value);
        EXPECT_EQ(outc, fc) << k;
    }
    // FFTW has no type-I DCT of one sample; the one-shot copes with that.
    double x = 0;
    // A type-I DCT of L samples has logical length 2(L - 1), which is 0 for L = 1.
    EXPECT_EQ(dct_init_d(1, 1, &x, DCT_KIND_I), nullptr);
}

// The failing ASSERT returns from this helper only, so a bad buffer gives one message and the
// calling test goes on to its other checks. For complex data the guard has a zero imaginary part,
// as in the buffers filled from kGuard.
template <class T>
void expect_untouched(const std::vector<T> &buffer, const char *what,
                      const std::string &context) {
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], T(kGuard))
            << what << " sample " << i << " " << context;
}

// No columns: nothing is copied or written, by the one-shot and by a plan
// with an empty batch.
TEST(TrigEdges, NoColumnsWriteNothing) {
    for (const Kind &k : kKinds)
        for (int L : {1, 2, 5}) {
            const std::string context = name(k) + " L=" + std::to_string(L);
            // The input differs from the guard, so a copy of even one sample into the output would
            // be noticed.
            std::vector<double> f(8, 1.0), out(8, kGuard);
            one_shot(k.family, f.data(), L, 0, out.data(), k.value);
            expect_untouched(out, "real one-shot", context);
            // Whether an empty batch yields a plan is left open here: whatever init returns is
            // executed, and destroyed if it is not null.
            fftw_plan plan = init(k.family, L, 0, out.data(), k.value);
            execute(k.family, plan, f.data(), L, 0, out.data(), k.value);
            if (plan != nullptr) fftw_destroy_plan(plan);
            expect_untouched(out, "real execute", context);

            std::vector<cd> fc(8, cd(1.0, 1.0)), outc(8, kGuard);
            one_shot(k.family, fc.data(), L, 0, outc.data(), k.value);
            expect_untouched(outc, "complex one-shot", context);
            // The variable can be reused because the real plan has been destroyed by now.
            plan = init(k.family, L, 0, outc.data(), k.value);
            execute(k.family, plan, fc.data(), L, 0, outc.data(), k.value);
            if (plan != nullptr) fftw_destroy_plan(plan);
            expect_untouched(outc, "complex execute", context);
        }
}

// Non-positive lengths and negative channel counts: no plan, and neither the
// input nor the output is touched (both are guard-filled).
TEST(TrigEdges, SizesOutsideTheDomainTouchNothing) {
    // Includes a valid length with a negative channel count, and -3 by -3, whose product is a
    // positive 9: looking at the sign of L * W would not be enough. INT_MIN appears once in each
    // position.
    const std::pair<int, int> sizes[] = {{0, 1},       {0, 3},      {-1, 2},
                                         {INT_MIN, 1}, {4, -1},     {0, -2},
                                         {-3, -3},     {1, INT_MIN}};
    for (const Kind &k : kKinds)
        for (auto [L, W] : sizes) {
            const std::string context =
                name(k) + " L=" + std::to_string(L) + " W=" + std::to_string(W);
            std::vector<double> f(16, kGuard), out(16, kGuard);
            EXPECT_EQ(init(k.family, L, W, out.data(), k.value), nullptr)
                << context;
            // A null plan is passed because init has just been required to return none for these
            // sizes.
            execute(k.family, nullptr, f.data(), L, W, out.data(), k.value);
            one_shot(k.family, f.data(), L, W, out.data(), k.value);
            // The same array as input and output, so the in-place path has to respect the size
            // check as well.
            one_shot(k.family, out.data(), L, W, out.data(), k.value);
            expect_untouched(f, "real input", context);
            expect_untouched(out, "real output", context);

            std::vector<cd> fc(16, kGuard), outc(16, kGuard);
            EXPECT_EQ(init(k.family, L, W, outc.data(), k.value), nullptr)
                << context;
            execute(k.family, nullptr, fc.data(), L, W, outc.data(), k.value);
            one_shot(k.family, fc.data(), L, W, outc.data(), k.value);
            expect_untouched(fc, "complex input", context);
            expect_untouched(outc, "complex output", context);
        }
}

// A value that is none of the family's four kinds (another family's, or one
// of FFTW's other real-to-real kinds) makes no plan, and the transform
// writes zeros rather than running one.
TEST(TrigEdges, KindOutsideTheFamilyMakesNoPlanAndZeroOutput) {
    // DST_KIND_II is a valid kind, but not for the DCT, and DCT_KIND_I is not one for the DST, so
    // the check has to be made per family.
    const std::pair<Trig, int> foreign[] = {
        {Trig::dct, DST_KIND_II}, {Trig::dct, FFTW_R2HC}, {Trig::dct, -1},
        {Trig::dst, DCT_KIND_I},  {Trig::dst, FFTW_DHT},  {Trig::dst, 11}};
    for (auto [family, value] : foreign) {
        // Type 0 marks that there is no such type; transform reads only the family. The context
        // string is built by hand because name() would give just the family with an empty numeral.
        const Kind k{family, 0, value, value};
        const std::string context =
            std::string(family == Trig::dct ? "dct" : "dst") + " kind " +
            std::to_string(value);
        // The same six samples are used as two columns of three and, at the end, as six columns of
        // one.
        const std::vector<double> f = {1, 2, 3, 4, 5, 6};
        std::vector<double> out(6, kGuard);
        EXPECT_EQ(init(family, 3, 2, out.data(), value), nullptr) << context;
        // A refused kind must leave the array passed for planning as it was, just as a successful
        // planning does.
        expect_untouched(out, "planned array", context);
        const auto y = transform(k, f, 3, 2, value);
        EXPECT_EQ(y, std::vector<double>(6, 0.0)) << context;
        std::vector<cd> fc(6, cd(1, 2));
        EXPECT_EQ(transform(k, fc, 6, 1, value), std::vector<cd>(6, 0.0))
            << context;
        // One sample per column is still its own transform.
        EXPECT_EQ(transform(k, f, 1, 6, value), f) << context;
    }
}

}  // namespace
