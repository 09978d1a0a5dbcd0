// Subsampled time-domain filterbank: the analysis and synthesis
// sums against plain loops over the extended signal and the extended
// coefficients (bit for bit: the order of the sums fixes the rounding), the
// hand-computed edge cases, the adjoint identity where it holds, the bank layouts,
// arguments outside the domain, index products beyond 32 bits, and infinite
// complex products.
#include "filterbank_support.hpp"
#include "tesmal.h"

#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace fbtest;
using fbtest::random_data;  // rather than the C library's struct random_data
using ll = long long;

// ---------------------------------------------------------------------------
// Plain-loop references from the definitions
// ---------------------------------------------------------------------------

ll floor_div(ll x, ll a) { return x >= 0 ? x / a : -((-x + a - 1) / a); }
ll ceil_div(ll x, ll a) { return -floor_div(-x, a); }

// N = ceil(x / a): x = L (periodic), L - (gl - 1) (valid), L + gl - 1 +
// offset (anything else).
int size_of(int L, int a, int gl, int offset, int ext) {
    const ll x = ext == EXT_PERIODIC ? L
                 : ext == EXT_VALID  ? ll{L} - (gl - 1)
                                     : ll{L} + gl - 1 + offset;
    return static_cast<int>(ceil_div(x, a));
}

// The signal is extended as for the filter's gl taps and the factor a, the N
// coefficients periodically by gl - 1 values on each side (fext, cext).

// cout[n] = sum over k = gl - 1 down to 0 of g[k] fext[a n - offset - k].
template <class T>
std::vector<T> analysis(const std::vector<T> &f, const std::vector<T> &g, int a,
                        int offset, int ext) {
    const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
    const int N = size_of(L, a, gl, offset, ext);
    std::vector<T> out(static_cast<std::size_t>(std::max(N, 0)));
    for (int n = 0; n < N; ++n) {
        T acc{};
        for (int k = gl - 1; k >= 0; --k)
            acc += g[k] * fext(f, gl, ext, a, ll{a} * n - offset - k);
        out[n] = acc;
    }
    return out;
}

// fout[l] += conj(g[k]) cext[(l + offset + k) / a] for the k with
// l + offset + k divisible by a, largest k first, term by term.
template <class T>
void synthesis(const std::vector<T> &c, const std::vector<T> &g, int a,
               int offset, int ext, std::vector<T> &fout) {
    const int L = static_cast<int>(fout.size()), gl = static_cast<int>(g.size());
    for (int l = 0; l < L; ++l)
        for (int k = gl - 1; k >= 0; --k) {
            const ll q = ll{l} + offset + k;
            if (ref::mod(q, a) == 0) fout[l] += conj_of(g[k]) * cext(c, gl, ext, floor_div(q, a));
        }
}

// ---------------------------------------------------------------------------
// The exported functions
// ---------------------------------------------------------------------------

// The analysis of one channel into a buffer with a NaN guard after its N
// outputs (N as filterbank_td_size gives it); the synthesis of one channel
// added into a copy of fout0, NaN guard after.
const AnalysisRun run_convsub{Twins{convsub_td_d, convsub_td_cd}, filterbank_td_size};
const SynthesisRun run_upconv{Twins{upconv_td_d, upconv_td_cd}};
const Twins bank{filterbank_td_d, filterbank_td_cd};
const Twins ibank{ifilterbank_td_d, ifilterbank_td_cd};

// Offsets across the analysis domain 1 - gl ... 1: both ends and inside.
std::vector<int> analysis_offsets(int gl) {
    std::vector<int> o = {1 - gl, (1 - gl) / 2, 0, 1};
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
    return o;
}

std::vector<int> synthesis_offsets(int gl) {
    std::vector<int> o = analysis_offsets(gl);
    for (int extra : {2, 3, 7, 40}) o.push_back(extra);
    return o;
}

// The cases of a sweep over the grid with the offsets offsets_of(gl);
// EXT_VALID with gl > L is outside the domain.
std::vector<Point> sweep(const Grid &grid, int ext, std::vector<int> (*offsets_of)(int)) {
    return points(grid, ext, [&](int L, int gl, int) {
        return ext == EXT_VALID && gl > L ? std::vector<int>{} : offsets_of(gl);
    });
}

// ---------------------------------------------------------------------------
// The sums, for every extension type
// ---------------------------------------------------------------------------

const Grid kShort = {
    {1, 2, 5, 8, 12}, {1, 2, 3, 6, 13}, {1, 2, 3, 5, 16}  // gl > L, gl = L, a > gl among them
};

// Long signals, where most outputs read the signal or the coefficients in
// place: long enough that the outputs away from the edges are computed in
// runs of several at once, next to the edge outputs of the ring.  The
// lengths, factors and offsets give runs of every length modulo the run size
// (and none at all), filters shorter and longer than a run, factors above the
// filter length (synthesis residues without a tap).  No gl exceeds an L.
const Grid kLong = {{29, 64, 101}, {1, 4, 9, 21}, {1, 2, 3, 7}};

// Every case of a grid for one extension type: the library's sums against
// the plain loops, bit for bit.
class FilterbankSums : public SumsTest {
  protected:
    static std::vector<Point> points(std::vector<int> (*offsets_of)(int)) {
        return sweep(grid(), ext(), offsets_of);
    }
    // The synthesis reads N coefficients.
    static int coefficients(const Point &p) {
        return size_of(p.L, p.a, p.gl, p.offset, ext());
    }
};

TEST_P(FilterbankSums, RealAnalysis) {
    expect_analyses<double>(run_convsub, analysis<double>, points(analysis_offsets), ext());
}
TEST_P(FilterbankSums, ComplexAnalysis) {
    expect_analyses<cd>(run_convsub, analysis<cd>, points(analysis_offsets), ext());
}
TEST_P(FilterbankSums, RealSynthesis) {
    expect_syntheses<double>(run_upconv, synthesis<double>, points(synthesis_offsets), ext(),
                             coefficients);
}
TEST_P(FilterbankSums, ComplexSynthesis) {
    expect_syntheses<cd>(run_upconv, synthesis<cd>, points(synthesis_offsets), ext(),
                         coefficients);
}

INSTANTIATE_TEST_SUITE_P(Types, FilterbankSums, every_type(kShort), sums_name);
INSTANTIATE_TEST_SUITE_P(Long, FilterbankSums, some_types(kLong), sums_name);

// The analysis of f by g, and the synthesis by g of random coefficients (seed
// cseed) added into random fout0 (seed fseed), against the plain loops.
void expect_channel_sums(const std::vector<cd> &f, const std::vector<cd> &g, int a, int offset,
                         int ext, unsigned cseed, unsigned fseed) {
    EXPECT_TRUE(same_analysis(run_convsub, analysis<cd>, f, g, a, offset, ext));
    const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
    const auto c = random_data<cd>(size_of(L, a, gl, offset, ext), cseed);
    EXPECT_TRUE(
        same_synthesis(run_upconv, synthesis<cd>, c, g, a, offset, ext, random_data<cd>(L, fseed)));
}

// The analysis ring of nextPow2(max(gl, a + 1)) has no int length for a
// factor of 2^30 or more, in the domain with one tap only.
TEST(FilterbankOneTap, HugeFactor) {
    for (int a : {(1 << 30) - 1, 1 << 30, INT_MAX - 1, INT_MAX})
        for (int ext : {0, 1, 3, 9, 10})
            for (int offset : {0, 1})
                expect_channel_sums(random_data<cd>(5, 7), {cd(0.5, -2)}, a, offset, ext, 8, 9);
}

// Factors and filters whose product (gl - 1) a passes 32 bits are in the
// domain of the subsampled bank, which does not dilate: the sums as
// defined, with rings sized by what enters them rather than by a.
TEST(FilterbankLargeFactors, ComputeTheDefinedSums) {
    struct Case {
        int gl, a, ext;
    };
    const Case cases[] = {{2, 1 << 30, EXT_ZERO},
                          {3, (1 << 30) - 1, EXT_PERIODIC},
                          {40, 65537, EXT_CONSTANT},
                          {17, 1 << 29, EXT_HALF_SYMMETRIC}};
    for (const Case &k : cases)
        for (int offset : {1 - k.gl, 0, 1})
            expect_channel_sums(random_data<cd>(9, 21), random_data<cd>(k.gl, 22), k.a, offset,
                                k.ext, 23, 24);
}

// ---------------------------------------------------------------------------
// Edge cases with hand-computed values
// ---------------------------------------------------------------------------

class FilterbankEdgeCases : public ::testing::Test {
  protected:
    // Small integers, so that every value below is exact.
    const std::vector<double> f = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> g = {2, 3, 5};
};

TEST_F(FilterbankEdgeCases, ZeroExtension) {
    const auto c = run_convsub(f, g, 2, 0, EXT_ZERO);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0], g[0] * f[0]);
    EXPECT_EQ(c[4], g[2] * f[6] + g[1] * f[7]);
}

TEST_F(FilterbankEdgeCases, PeriodicExtension) {
    const auto c = run_convsub(f, g, 2, 0, EXT_PERIODIC);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], g[2] * f[6] + g[1] * f[7] + g[0] * f[0]);
}

TEST_F(FilterbankEdgeCases, ValidExtension) {
    const auto c = run_convsub(f, g, 2, -2, EXT_VALID);
    ASSERT_EQ(c.size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(c[n], g[2] * f[2 * n] + g[1] * f[2 * n + 1] + g[0] * f[2 * n + 2]) << n;
}

TEST_F(FilterbankEdgeCases, HalfSymmetricWithOffsetOne) {
    const auto c = run_convsub(f, g, 2, 1, EXT_HALF_SYMMETRIC);
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0], g[0] * f[0] + g[1] * f[1]);
    EXPECT_EQ(c[5], g[2] * f[7] + g[1] * f[7] + g[0] * f[6]);
}

TEST_F(FilterbankEdgeCases, ConstantRightExtension) {
    const auto c = run_convsub(f, g, 2, 0, EXT_CONSTANT);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0], g[2] * f[0] + g[1] * f[0] + g[0] * f[0]);
    EXPECT_EQ(c[4], g[2] * f[6] + g[1] * f[7] + g[0] * f[7]);
    const auto c3 = run_convsub(f, g, 3, 0, EXT_CONSTANT);  // N = 4, reaches 9
    ASSERT_EQ(c3.size(), 4u);
    EXPECT_EQ(c3[3], g[2] * f[7] + g[1] * f[7] + g[0] * f[7]);
}

TEST(FilterbankEdgeCase, ComplexAnalysisDoesNotConjugate) {
    const std::vector<cd> f = {1.0}, g = {cd(0, 1)};
    EXPECT_EQ(run_convsub(f, g, 1, 0, EXT_ZERO), std::vector<cd>{cd(0, 1)});
}

TEST(FilterbankEdgeCase, ComplexSynthesisConjugates) {
    const std::vector<cd> c = {1.0}, g = {cd(0, 1)};
    EXPECT_EQ(run_upconv(c, g, 1, 0, EXT_ZERO, std::vector<cd>{0.0}), std::vector<cd>{cd(0, -1)});
}

TEST(FilterbankEdgeCase, SynthesisBankWithoutFiltersClears) {
    std::vector<double> fout(8, ref::kNaN);
    ifilterbank_td_d(nullptr, nullptr, 4, nullptr, 2, nullptr, nullptr, 0, fout.data(), EXT_ZERO);
    EXPECT_TRUE(ref::zeroed_then_guard(fout, 8));
}

TEST(FilterbankEdgeCase, AnalysisBankWithoutFiltersWritesNothing) {
    filterbank_td_d(nullptr, nullptr, 4, nullptr, 2, nullptr, nullptr, 0, nullptr, EXT_ZERO);
    filterbank_td_cd(nullptr, nullptr, 4, nullptr, 2, nullptr, nullptr, 0, nullptr, EXT_ZERO);
}

// ---------------------------------------------------------------------------
// Adjoint identity: <analysis f, c> = <f, synthesis c>
// ---------------------------------------------------------------------------

TEST(FilterbankAdjoint, ZeroExtensionsAndPeriodicOnMultiples) {
    const Grid grid = {{4, 6, 12, 15}, {1, 2, 5, 9}, {1, 2, 3, 4}};
    for (int ext : {EXT_ZERO, EXT_ZERO_ALT, EXT_VALID, EXT_PERIODIC}) {
        // Periodic: L a multiple of a and no positive offset.
        auto in_identity = [ext](int L, int gl, int a) {
            if (ext == EXT_VALID && gl > L) return std::vector<int>{};
            if (ext == EXT_PERIODIC && L % a != 0) return std::vector<int>{};
            std::vector<int> o = analysis_offsets(gl);
            if (ext == EXT_PERIODIC) std::erase_if(o, [](int offset) { return offset > 0; });
            return o;
        };
        expect_adjoint(run_convsub, run_upconv, points(grid, ext, in_identity), ext);
    }
}

// ---------------------------------------------------------------------------
// The banks: layouts, counts, independence of filters and channels
// ---------------------------------------------------------------------------

template <class T>
struct BankCase : Filters<T> {
    int L, W, ext;

    BankCase(int L_, int W_, int ext_, const std::vector<Filter> &filters)
        : Filters<T>(filters, 11), L(L_), W(W_), ext(ext_) {}
    int N(int m) const { return size_of(L, this->a[m], this->gl[m], this->offset[m], ext); }
    // One channel of the signal layout.
    std::vector<T> channel(const std::vector<T> &x, int n, int w) const {
        return {x.begin() + std::size_t(w) * n, x.begin() + std::size_t(w + 1) * n};
    }
};

template <class T>
void check_banks(int ext) {
    // Filters with a > gl, gl > L, offsets at both ends of the domain.
    std::vector<Filter> filters = {{3, 2, 0}, {1, 3, 1}, {6, 1, -5}, {2, 4, 1}, {12, 3, -11}};
    if (ext == EXT_VALID) filters.pop_back();  // gl > L
    BankCase<T> bc(10, 3, ext, filters);
    const int M = bc.M(), L = bc.L, W = bc.W;
    const auto f = random_data<T>(std::size_t(L) * W, 99);

    // Analysis: cout[m] holds W channels of N_m values, channel w at w N_m.
    std::vector<std::vector<T>> cout(M);
    std::vector<T *> coutp(M);
    for (int m = 0; m < M; ++m) {
        cout[m].assign(std::size_t(bc.N(m)) * W + 1, sentinel<T>());
        coutp[m] = cout[m].data();
    }
    bank(f.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(), bc.offset.data(), M,
         coutp.data(), as_ext(ext));
    for (int m = 0; m < M; ++m) {
        EXPECT_TRUE(is_nan(cout[m].back())) << "past filter " << m;
        cout[m].pop_back();
        for (int w = 0; w < W; ++w)
            EXPECT_TRUE(identical(bc.channel(cout[m], bc.N(m), w),
                                  analysis(bc.channel(f, L, w), bc.g[m], bc.a[m], bc.offset[m],
                                           ext)))
                << "filter " << m << " channel " << w;
    }

    // Synthesis: fout overwritten with the sum over filters, m outer.
    std::vector<std::vector<T>> coef(M);
    std::vector<const T *> coefp(M);
    for (int m = 0; m < M; ++m) {
        coef[m] = random_data<T>(std::size_t(bc.N(m)) * W, 200 + m);
        coefp[m] = coef[m].data();
    }
    std::vector<T> fout(std::size_t(L) * W + 1, sentinel<T>());
    ibank(coefp.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(), bc.offset.data(), M,
          fout.data(), as_ext(ext));
    EXPECT_TRUE(is_nan(fout.back()));
    fout.pop_back();
    for (int w = 0; w < W; ++w) {
        std::vector<T> want(L);
        for (int m = 0; m < M; ++m)
            synthesis(bc.channel(coef[m], bc.N(m), w), bc.g[m], bc.a[m], bc.offset[m], ext, want);
        EXPECT_TRUE(identical(bc.channel(fout, L, w), want)) << "channel " << w;
    }
}

class FilterbankBank : public ::testing::TestWithParam<int> {};
TEST_P(FilterbankBank, RealLayoutsAndSums) { check_banks<double>(GetParam()); }
TEST_P(FilterbankBank, ComplexLayoutsAndSums) { check_banks<cd>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Types, FilterbankBank,
                         ::testing::Values(EXT_PERIODIC, EXT_PERIODIC_PADDED, EXT_HALF_SYMMETRIC,
                                           EXT_WHOLE_ANTISYMMETRIC, EXT_CONSTANT, EXT_ZERO,
                                           EXT_VALID),
                         [](const auto &info) { return type_name(info.param); });

// A filter outside the domain gets zeros (analysis) or contributes nothing
// (synthesis), its taps and coefficients unread; the others are untouched
// by it.
TEST(FilterbankBankFilters, OutsideTheDomainIsIndependent) {
    BankCase<cd> bc(9, 2, EXT_HALF_SYMMETRIC, {{3, 2, 0}, {4, 2, 2}, {2, 3, 1}, {0, 1, 0}});
    bc.gp[1] = nullptr;  // offset 2 > 1: outside the analysis domain
    bc.gp[3] = nullptr;  // gl = 0
    const int M = bc.M(), L = bc.L, W = bc.W;
    const auto f = ref::random_complex(std::size_t(L) * W, 5);
    std::vector<std::vector<cd>> cout(M);
    std::vector<cd *> coutp(M);
    for (int m = 0; m < M; ++m) {
        cout[m].assign(std::size_t(std::max(bc.N(m), 0)) * W + 1, sentinel<cd>());
        coutp[m] = cout[m].data();
    }
    filterbank_td_cd(f.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(), bc.offset.data(), M,
                     coutp.data(), EXT_HALF_SYMMETRIC);
    for (int m : {1, 3})
        EXPECT_TRUE(ref::zeroed_then_guard(cout[m], std::size_t(bc.N(m)) * W)) << m;
    for (int m : {0, 2})
        for (int w = 0; w < W; ++w)
            EXPECT_TRUE(identical(bc.channel(cout[m], bc.N(m), w),
                                  analysis(bc.channel(f, L, w), bc.g[m], bc.a[m], bc.offset[m],
                                           EXT_HALF_SYMMETRIC)));

    // Synthesis: offset 2 is inside its domain; filter 3 (gl = 0) is not.
    bc.gp[1] = bc.g[1].data();
    std::vector<std::vector<cd>> coef(M);
    std::vector<const cd *> coefp(M, nullptr);
    for (int m : {0, 1, 2}) {
        coef[m] = ref::random_complex(std::size_t(bc.N(m)) * W, 30 + m);
        coefp[m] = coef[m].data();
    }
    std::vector<cd> fout(std::size_t(L) * W, sentinel<cd>());
    ifilterbank_td_cd(coefp.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(),
                      bc.offset.data(), M, fout.data(), EXT_HALF_SYMMETRIC);
    for (int w = 0; w < W; ++w) {
        std::vector<cd> want(L);
        for (int m : {0, 1, 2})
            synthesis(bc.channel(coef[m], bc.N(m), w), bc.g[m], bc.a[m], bc.offset[m],
                      EXT_HALF_SYMMETRIC, want);
        EXPECT_TRUE(identical(bc.channel(fout, L, w), want)) << "channel " << w;
    }
}

TEST(FilterbankBankCounts, ZeroAndNegative) {
    const int gl[] = {2}, a[] = {1}, offset[] = {0};
    for (int M : {0, -1, INT_MIN})
        for (int W : {0, 3, -2}) {
            // Nothing is read or written by the analysis bank.
            filterbank_td_d(nullptr, nullptr, 4, nullptr, W, nullptr, nullptr, M, nullptr,
                            EXT_ZERO);
            // The synthesis bank clears L*W samples when there are any.
            std::vector<double> fout(13, ref::kNaN);
            ifilterbank_td_d(nullptr, nullptr, 4, nullptr, W, nullptr, nullptr, M, fout.data(),
                             EXT_ZERO);
            EXPECT_TRUE(ref::zeroed_then_guard(fout, W > 0 ? 4 * W : 0)) << M << " " << W;
        }
    for (int W : {0, -1, INT_MIN}) {
        filterbank_td_cd(nullptr, nullptr, 4, gl, W, a, offset, 1, nullptr, EXT_ZERO);
        std::vector<cd> fout(4, sentinel<cd>());
        ifilterbank_td_cd(nullptr, nullptr, 4, gl, W, a, offset, 1, fout.data(), EXT_ZERO);
        EXPECT_TRUE(ref::zeroed_then_guard(fout, 0)) << W;
    }
    // L <= 0: no samples to clear; every filter is outside the domain.
    std::vector<double> fout(4, ref::kNaN);
    ifilterbank_td_d(nullptr, nullptr, 0, gl, 2, a, offset, 1, fout.data(), EXT_ZERO);
    ifilterbank_td_d(nullptr, nullptr, -2, gl, -2, a, offset, 1, fout.data(), EXT_ZERO);
    EXPECT_TRUE(ref::zeroed_then_guard(fout, 0));
}

// ---------------------------------------------------------------------------
// Faults of the plain ring scheme, mended
// ---------------------------------------------------------------------------

// With a > gl the tap count floor((gl - 1 - j0) / a) + 1 is 1 for
// j0 > gl - 1 under truncating division: a read of gbuf[j0] past the filter
// and a wrong output.  Such outputs have no term.
TEST(FilterbankMend, SynthesisFactorAboveFilterLength) {
    for (int ext : {EXT_ZERO, EXT_PERIODIC, EXT_VALID, EXT_HALF_SYMMETRIC})
        for (int gl : {1, 2, 3})
            for (int a : {gl + 1, 2 * gl + 1, 7})
                for (int offset : {1 - gl, 0, 1, 4}) {
                    const int L = 9;
                    const auto c = random_data<double>(size_of(L, a, gl, offset, ext), 3);
                    const auto g = random_data<double>(gl, 4);
                    EXPECT_TRUE(same_synthesis(run_upconv, synthesis<double>, c, g, a, offset, ext,
                                               random_data<double>(L, 5)));
                }
}

// The synthesis right buffer holds nextPow2(gl) values, but EXT_VALID (few
// coefficients) and offsets above 1 read further entries of the coefficient
// extension (zeros past the periodic ones): no read past it.
TEST(FilterbankMend, SynthesisReadsPastTheRightBufferAsZeros) {
    struct Case {
        int L, gl, a, offset, ext;
    };
    const Case cases[] = {
        {8, 3, 1, 5, EXT_PERIODIC},  {8, 3, 2, 9, EXT_PERIODIC},  {8, 4, 1, 2, EXT_PERIODIC},
        {8, 4, 1, 0, EXT_VALID},     {8, 6, 1, 3, EXT_VALID},     {9, 9, 1, 1, EXT_VALID},
        {12, 5, 2, 30, EXT_VALID},   {8, 2, 1, 100, EXT_PERIODIC}, {5, 3, 1, 50, EXT_ZERO},
    };
    for (const Case &k : cases) {
        const int N = size_of(k.L, k.a, k.gl, k.offset, k.ext);
        EXPECT_TRUE(same_synthesis(run_upconv, synthesis<double>, random_data<double>(N, 1),
                                   random_data<double>(k.gl, 2), k.a, k.offset, k.ext,
                                   random_data<double>(k.L, 3)));
        EXPECT_TRUE(same_synthesis(run_upconv, synthesis<cd>, random_data<cd>(N, 1),
                                   random_data<cd>(k.gl, 2), k.a, k.offset, k.ext,
                                   random_data<cd>(k.L, 3)));
    }
}

// Outside the domain nothing is read (null signal, filter and coefficients):
// the analysis sets its N outputs to zero (nothing when N <= 0), the
// synthesis adds nothing.
const OutsideCase kAnalysisOutside[] = {
    {"offset 2", 8, 3, 2, 2, EXT_ZERO},
    {"offset INT_MAX", 8, 3, 2, INT_MAX, EXT_PERIODIC},
    {"offset -gl", 8, 3, 2, -3, EXT_PERIODIC},
    {"offset INT_MIN", 8, 3, 1, INT_MIN, EXT_PERIODIC},
    {"offset below 1 - gl, constant", 5, 4, 1, -4, EXT_CONSTANT},
    {"L = 0", 0, 3, 1, 0, EXT_ZERO},
    {"L negative", -5, 9, 1, 0, EXT_PERIODIC_PADDED},
    {"gl = 0", 8, 0, 1, 0, EXT_ZERO},
    {"gl negative", 8, -2, 1, 1, EXT_CONSTANT},
    {"a = 0", 8, 3, 0, 0, EXT_ZERO},
    {"a negative", 8, 3, -2, 0, EXT_PERIODIC},
    {"gl beyond 2^30", 8, (1 << 30) + 1, 1, 0, EXT_PERIODIC},
    {"valid, gl > L", 4, 5, 1, 0, EXT_VALID},
    {"valid, gl > L, few outputs", 4, 9, 2, -3, EXT_VALID},
};

TEST(FilterbankOutsideDomain, AnalysisZeroesOutputsReadsNothing) {
    expect_analysis_outside(run_convsub, kAnalysisOutside);
}

const OutsideCase kSynthesisOutside[] = {
    {"offset -gl", 8, 3, 2, -3, EXT_ZERO},
    {"offset INT_MIN", 8, 3, 2, INT_MIN, EXT_PERIODIC},
    {"L = 0", 0, 3, 1, 0, EXT_ZERO},
    {"L negative", -5, 2, 1, 0, EXT_ZERO},
    {"gl = 0", 8, 0, 1, 0, EXT_ZERO},
    {"gl negative", 8, -4, 1, 6, EXT_PERIODIC},
    {"a = 0", 8, 3, 0, 0, EXT_ZERO},
    {"a negative", 8, 3, -1, 0, EXT_ZERO},
    {"valid, gl > L", 4, 5, 1, 0, EXT_VALID},
};

TEST(FilterbankOutsideDomain, SynthesisAddsNothingReadsNothing) {
    expect_synthesis_outside(run_upconv, kSynthesisOutside);
}

// The banks treat each filter outside the domain the same way.
TEST(FilterbankOutsideDomain, BanksPerFilter) {
    for (const OutsideCase &k : kAnalysisOutside) {
        if (k.L != 8 && k.L != 4) continue;  // the L of the call must be the signal's
        SCOPED_TRACE(k.what);
        const int N = std::max(filterbank_td_size(k.L, k.a, k.gl, k.offset, k.ext), 0);
        const int W = 3;
        std::vector<double> out(std::size_t(N) * W + 1, ref::kNaN);
        double *outp[] = {out.data()};
        const double *gp[] = {nullptr};
        filterbank_td_d(nullptr, gp, k.L, &k.gl, W, &k.a, &k.offset, 1, outp, as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(out, std::size_t(N) * W));
    }
    for (const OutsideCase &k : kSynthesisOutside) {
        if (k.L < 1) continue;
        SCOPED_TRACE(k.what);
        const int W = 2;
        std::vector<cd> fout(std::size_t(k.L) * W + 1, sentinel<cd>());
        const cd *cp[] = {nullptr}, *gp[] = {nullptr};
        ifilterbank_td_cd(cp, gp, k.L, &k.gl, W, &k.a, &k.offset, 1, fout.data(),
                          as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(fout, std::size_t(k.L) * W));
    }
}

// ---------------------------------------------------------------------------
// Index products beyond 32 bits
// ---------------------------------------------------------------------------

// A synthesis offset of 2^28 gives N = 2^28 + 4 coefficients per channel,
// so channel w = 8 starts at w N > 2^31: coef[m] + w N needs 64 bits.  Only
// the coefficients the synthesis reads are touched.
TEST(FilterbankWideIndex, SynthesisChannelOffsetBeyond32Bits) {
    const int L = 4, gl = 2, a = 1, offset = 1 << 28, W = 9;
    const int N = filterbank_td_size(L, a, gl, offset, EXT_ZERO);
    ASSERT_EQ(N, (1 << 28) + 5);
    ASSERT_GT(static_cast<ll>(W - 1) * N, ll{INT_MAX});
    Reserved coefs(sizeof(double) * std::size_t(N) * W);
    if (coefs.as<double>() == nullptr) GTEST_SKIP() << "no address range of that size";
    double *c = coefs.as<double>();
    const std::vector<double> g = {0.5, 2.0};
    // Output l reads coefficients l + offset and l + offset + 1 (tap 0, 1).
    for (int w = 0; w < W; ++w)
        for (int n = offset; n < offset + L + 1; ++n)
            c[std::size_t(w) * N + n] = w + 0.25 * (n - offset);
    const double *cp[] = {c};
    const double *gp[] = {g.data()};
    std::vector<double> fout(std::size_t(L) * W);
    ifilterbank_td_d(cp, gp, L, &gl, W, &a, &offset, 1, fout.data(), EXT_ZERO);
    for (int w = 0; w < W; ++w)
        for (int l = 0; l < L; ++l) {
            const double c0 = w + 0.25 * l, c1 = w + 0.25 * (l + 1);
            EXPECT_EQ(fout[std::size_t(w) * L + l], 0.0 + g[1] * c1 + g[0] * c0) << w << " " << l;
        }
}

// ---------------------------------------------------------------------------
// Infinite complex products
// ---------------------------------------------------------------------------

// (inf + i inf) times i: the plain product has two NaN parts; the recovered
// one is (-inf + i inf).
TEST(FilterbankInfinity, AnalysisRecoversInfiniteProducts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> f = {1.0, cd(inf, inf), 2.0};
    const std::vector<cd> g = {cd(0, 1)};
    const auto c = run_convsub(f, g, 1, 0, EXT_ZERO);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1], cd(-inf, inf));
    EXPECT_EQ(c[0], cd(0, 1));
}

TEST(FilterbankInfinity, SynthesisRecoversInfiniteProducts) {
    expect_synthesis_recovers_infinite_products(run_upconv);
}

// Offset 0; the synthesis reads N coefficients, the infinite one at N / 2.
TEST(FilterbankInfinity, RecoveredAwayFromTheEdges) {
    std::vector<FarInfinity> cases;
    for (int a : {1, 2, 3}) {
        const int N = size_of(64, a, 3, 0, EXT_ZERO);
        cases.push_back({a, 0, N, N / 2});
    }
    expect_far_infinities_recovered(run_convsub, analysis<cd>, run_upconv, synthesis<cd>, cases);
}

}  // namespace
