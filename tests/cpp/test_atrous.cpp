// A-trous filterbank: the dilated analysis and synthesis sums
// against plain loops over the extended signal and coefficients (bit for
// bit), the hand-computed edge cases, the adjoint identity where it holds, the
// (l, m, w) bank layout, arguments outside the domain, index products beyond
// 32 bits, and infinite complex products.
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

ll span_of(int gl, int a) { return ll{gl - 1} * a + 1; }

// The signal is extended as for a filter of span taps with factor 1, the L
// coefficients periodically by span - 1 values on each side (fext, cext).

// cout[n] = sum over k = gl - 1 down to 0 of g[k] fext[n - offset - k a].
template <class T>
std::vector<T> analysis(const std::vector<T> &f, const std::vector<T> &g, int a, int offset,
                        int ext) {
    const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
    const int span = static_cast<int>(span_of(gl, a));
    std::vector<T> out(L);
    for (int n = 0; n < L; ++n) {
        T acc{};
        for (int k = gl - 1; k >= 0; --k)
            acc += g[k] * fext(f, span, ext, 1, ll{n} - offset - ll{k} * a);
        out[n] = acc;
    }
    return out;
}

// fout[l] += conj(g[k]) cext[l + offset + k a], k = gl - 1 down to 0, term
// by term.
template <class T>
void synthesis(const std::vector<T> &c, const std::vector<T> &g, int a, int offset, int ext,
               std::vector<T> &fout) {
    const int L = static_cast<int>(fout.size()), gl = static_cast<int>(g.size());
    const int span = static_cast<int>(span_of(gl, a));
    for (int l = 0; l < L; ++l)
        for (int k = gl - 1; k >= 0; --k)
            fout[l] += conj_of(g[k]) * cext(c, span, ext, ll{l} + offset + ll{k} * a);
}

// ---------------------------------------------------------------------------
// The exported functions
// ---------------------------------------------------------------------------

// The analysis of one channel into a buffer with a NaN guard after its L
// outputs; the synthesis of one channel added into a copy of fout0, NaN guard
// after.
const AnalysisRun run_convsub{Twins{atrousconvsub_td_d, atrousconvsub_td_cd},
                              [](int L, int, int, int, int) { return L; }};
const SynthesisRun run_upconv{Twins{atrousupconv_td_d, atrousupconv_td_cd}};
const Twins bank{atrousfilterbank_td_d, atrousfilterbank_td_cd};
const Twins ibank{iatrousfilterbank_td_d, iatrousfilterbank_td_cd};

// Offsets across the domain 1 - span ... 1: both ends and inside.
std::vector<int> offsets(int gl, int a) {
    const int span = static_cast<int>(span_of(gl, a));
    std::vector<int> o = {1 - span, (1 - span) / 2, -a, 0, 1};
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
    std::erase_if(o, [span](int v) { return v < 1 - span; });
    return o;
}

// The cases of a sweep over the grid, every offset of offsets(gl, a).
std::vector<Point> sweep(const Grid &grid, int ext) {
    return points(grid, ext, [](int, int gl, int a) { return offsets(gl, a); });
}

// ---------------------------------------------------------------------------
// The sums, for every extension type
// ---------------------------------------------------------------------------

const Grid kShort = {
    {1, 2, 5, 8, 12}, {1, 2, 3, 5}, {1, 2, 3, 7}  // spans up to 29 > L
};

// Long signals, where most outputs read the signal or the coefficients in
// place: long enough that the outputs away from the edges are computed in
// runs of several at once, next to the edge outputs of the ring.  The
// lengths, dilations and offsets give runs of every length modulo the run
// size (and none at all) and filters shorter and longer than a run.
const Grid kLong = {{29, 64, 101}, {1, 4, 9, 21}, {1, 2, 5}};

// Every case of a grid for one extension type: the library's sums against
// the plain loops, bit for bit.
class AtrousSums : public SumsTest {
  protected:
    static std::vector<Point> points() { return sweep(grid(), ext()); }
    // The synthesis reads L coefficients.
    static int coefficients(const Point &p) { return p.L; }
};

TEST_P(AtrousSums, RealAnalysis) {
    expect_analyses<double>(run_convsub, analysis<double>, points(), ext());
}
TEST_P(AtrousSums, ComplexAnalysis) {
    expect_analyses<cd>(run_convsub, analysis<cd>, points(), ext());
}
TEST_P(AtrousSums, RealSynthesis) {
    expect_syntheses<double>(run_upconv, synthesis<double>, points(), ext(), coefficients);
}
TEST_P(AtrousSums, ComplexSynthesis) {
    expect_syntheses<cd>(run_upconv, synthesis<cd>, points(), ext(), coefficients);
}

INSTANTIATE_TEST_SUITE_P(Types, AtrousSums, every_type(kShort), sums_name);
INSTANTIATE_TEST_SUITE_P(Long, AtrousSums, some_types(kLong), sums_name);

// ---------------------------------------------------------------------------
// Edge cases with hand-computed values
// ---------------------------------------------------------------------------

class AtrousEdgeCases : public ::testing::Test {
  protected:
    // L = 6, gl = 2, a = 2 (span 3); small integers, so every value is exact.
    const std::vector<double> f = {1, 2, 3, 4, 5, 6};
    const std::vector<double> g = {3, 5};
    const std::vector<double> c = {7, 11, 13, 17, 19, 23};
};

TEST_F(AtrousEdgeCases, ZeroExtension) {
    const auto out = run_convsub(f, g, 2, 0, EXT_ZERO);
    EXPECT_EQ(out[0], g[0] * f[0]);
    EXPECT_EQ(out[1], g[0] * f[1]);
    EXPECT_EQ(out[2], g[1] * f[0] + g[0] * f[2]);
}

TEST_F(AtrousEdgeCases, PeriodicExtension) {
    EXPECT_EQ(run_convsub(f, g, 2, 0, EXT_PERIODIC)[0], g[1] * f[4] + g[0] * f[0]);
}

TEST_F(AtrousEdgeCases, NegativeOffset) {
    const auto out = run_convsub(f, g, 2, -2, EXT_ZERO);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(out[n], g[1] * f[n] + g[0] * f[n + 2]) << n;
    EXPECT_EQ(out[4], g[1] * f[4]);
    EXPECT_EQ(out[5], g[1] * f[5]);
}

TEST_F(AtrousEdgeCases, Synthesis) {
    const auto zero = run_upconv(c, g, 2, 0, EXT_ZERO, std::vector<double>(6));
    for (int l = 0; l < 6; ++l) {
        const double c2 = l + 2 < 6 ? c[l + 2] : 0.0;
        EXPECT_EQ(zero[l], 0.0 + g[1] * c2 + g[0] * c[l]) << l;
    }
    const auto periodic = run_upconv(c, g, 2, 0, EXT_PERIODIC, std::vector<double>(6));
    EXPECT_EQ(periodic[4], g[1] * c[0] + g[0] * c[4]);
}

TEST_F(AtrousEdgeCases, UndilatedAndSingleTap) {
    // a = 1: the plain convolution with L outputs.
    const auto conv = run_convsub(f, g, 1, 0, EXT_ZERO);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(conv[n], (n >= 1 ? g[1] * f[n - 1] : 0.0) + g[0] * f[n]) << n;
    // gl = 1, offset 0: each sample times g[0], whatever the extension.
    for (int ext = -1; ext <= 13; ++ext) {
        const auto scaled = run_convsub(f, std::vector<double>{2.5}, 4, 0, ext);
        for (int n = 0; n < 6; ++n) EXPECT_EQ(scaled[n], 2.5 * f[n]) << ext;
    }
}

TEST(AtrousEdgeCase, ValidEqualsZero) {
    for (int gl : {1, 2, 4})
        for (int a : {1, 3})
            for (int offset : offsets(gl, a)) {
                const auto f = ref::random_complex(7, 1), g = ref::random_complex(gl, 2);
                EXPECT_TRUE(identical(run_convsub(f, g, a, offset, EXT_VALID),
                                      run_convsub(f, g, a, offset, EXT_ZERO)));
                const auto c = ref::random_complex(7, 3);
                EXPECT_TRUE(identical(run_upconv(c, g, a, offset, EXT_VALID, std::vector<cd>(7)),
                                      run_upconv(c, g, a, offset, EXT_ZERO, std::vector<cd>(7))));
            }
}

TEST(AtrousEdgeCase, BankWithoutChannelsLeavesOutputUntouched) {
    std::vector<double> cout(8, ref::kNaN);
    atrousfilterbank_td_d(nullptr, nullptr, 4, nullptr, 0, nullptr, nullptr, 2, cout.data(),
                          EXT_ZERO);
    EXPECT_TRUE(ref::zeroed_then_guard(cout, 0));
}

TEST(AtrousEdgeCase, SynthesisBankWithoutFiltersClears) {
    std::vector<cd> fout(8, sentinel<cd>());
    iatrousfilterbank_td_cd(nullptr, nullptr, 4, nullptr, 2, nullptr, nullptr, 0, fout.data(),
                            EXT_ZERO);
    EXPECT_TRUE(ref::zeroed_then_guard(fout, 8));
}

TEST(AtrousEdgeCase, ComplexConjugation) {
    const std::vector<cd> one = {1.0}, g = {cd(0, 1)};
    EXPECT_EQ(run_convsub(one, g, 1, 0, EXT_ZERO), std::vector<cd>{cd(0, 1)});
    EXPECT_EQ(run_upconv(one, g, 1, 0, EXT_ZERO, std::vector<cd>{0.0}), std::vector<cd>{cd(0, -1)});
}

// ---------------------------------------------------------------------------
// Adjoint identity: <analysis f, c> = <f, synthesis c>
// ---------------------------------------------------------------------------

TEST(AtrousAdjoint, ZeroExtensionsAndPeriodicWithNonPositiveOffset) {
    const Grid grid = {{1, 4, 7, 12}, {1, 2, 3, 5}, {1, 2, 5}};
    for (int ext : {EXT_ZERO, EXT_ZERO_ALT, EXT_VALID, EXT_PERIODIC}) {
        auto in_identity = [ext](int, int gl, int a) {
            std::vector<int> o = offsets(gl, a);
            if (ext == EXT_PERIODIC) std::erase_if(o, [](int offset) { return offset > 0; });
            return o;
        };
        expect_adjoint(run_convsub, run_upconv, points(grid, ext, in_identity), ext);
    }
}

// ---------------------------------------------------------------------------
// The banks: the (l, m, w) layout, counts, independence
// ---------------------------------------------------------------------------

template <class T>
struct BankCase : Filters<T> {
    int L, W;

    BankCase(int L_, int W_, const std::vector<Filter> &filters)
        : Filters<T>(filters, 21), L(L_), W(W_) {}
    std::size_t at(int m, int w) const {
        return std::size_t(m) * L + std::size_t(w) * this->M() * L;
    }
    std::vector<T> block(const std::vector<T> &x, std::size_t start) const {
        return {x.begin() + start, x.begin() + start + L};
    }
};

template <class T>
void check_banks(int ext) {
    // A span beyond L, both ends of the offset domain.
    BankCase<T> bc(9, 3, {{3, 2, 0}, {1, 1, 1}, {4, 3, -9}, {2, 5, 1}});
    const int M = bc.M(), L = bc.L, W = bc.W;
    const auto f = random_data<T>(std::size_t(L) * W, 77);

    std::vector<T> cout(std::size_t(L) * M * W + 1, sentinel<T>());
    bank(f.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(), bc.offset.data(), M,
         cout.data(), as_ext(ext));
    EXPECT_TRUE(is_nan(cout.back()));
    for (int m = 0; m < M; ++m)
        for (int w = 0; w < W; ++w)
            EXPECT_TRUE(identical(bc.block(cout, bc.at(m, w)),
                                  analysis(bc.block(f, std::size_t(w) * L), bc.g[m], bc.a[m],
                                           bc.offset[m], ext)))
                << "filter " << m << " channel " << w;

    const auto coef = random_data<T>(std::size_t(L) * M * W, 78);
    std::vector<T> fout(std::size_t(L) * W + 1, sentinel<T>());
    ibank(coef.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(), bc.offset.data(), M,
          fout.data(), as_ext(ext));
    EXPECT_TRUE(is_nan(fout.back()));
    for (int w = 0; w < W; ++w) {
        std::vector<T> want(L);
        for (int m = 0; m < M; ++m)
            synthesis(bc.block(coef, bc.at(m, w)), bc.g[m], bc.a[m], bc.offset[m], ext, want);
        EXPECT_TRUE(identical(bc.block(fout, std::size_t(w) * L), want)) << "channel " << w;
    }
}

class AtrousBank : public ::testing::TestWithParam<int> {};
TEST_P(AtrousBank, RealLayoutAndSums) { check_banks<double>(GetParam()); }
TEST_P(AtrousBank, ComplexLayoutAndSums) { check_banks<cd>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Types, AtrousBank,
                         ::testing::Values(EXT_PERIODIC, EXT_PERIODIC_PADDED, EXT_WHOLE_SYMMETRIC,
                                           EXT_HALF_ANTISYMMETRIC, EXT_CONSTANT, EXT_ZERO,
                                           EXT_VALID),
                         [](const auto &info) { return type_name(info.param); });

TEST(AtrousBankFilters, OutsideTheDomainIsIndependent) {
    // Filter 1: offset 2; filter 3: offset below 1 - span; filter 4: gl = 0.
    BankCase<double> bc(8, 2, {{3, 2, 0}, {2, 2, 2}, {2, 3, 1}, {2, 3, -4}, {0, 1, 0}});
    for (int m : {1, 3, 4}) bc.gp[m] = nullptr;
    const int M = bc.M(), L = bc.L, W = bc.W;
    const auto f = ref::random_real(std::size_t(L) * W, 6);
    std::vector<double> cout(std::size_t(L) * M * W, ref::kNaN);
    atrousfilterbank_td_d(f.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(),
                          bc.offset.data(), M, cout.data(), EXT_CONSTANT);
    for (int w = 0; w < W; ++w) {
        for (int m : {1, 3, 4})
            EXPECT_TRUE(ref::zeroed_then_guard(bc.block(cout, bc.at(m, w)), L)) << m;
        for (int m : {0, 2})
            EXPECT_TRUE(identical(bc.block(cout, bc.at(m, w)),
                                  analysis(bc.block(f, std::size_t(w) * L), bc.g[m], bc.a[m],
                                           bc.offset[m], EXT_CONSTANT)));
    }
    // Synthesis: the same filters are outside its domain; their coefficient
    // blocks hold NaN, which would show if they were read.
    auto coef = ref::random_real(std::size_t(L) * M * W, 7);
    for (int w = 0; w < W; ++w)
        for (int m : {1, 3, 4}) std::fill_n(coef.begin() + bc.at(m, w), L, ref::kNaN);
    std::vector<double> fout(std::size_t(L) * W, ref::kNaN);
    iatrousfilterbank_td_d(coef.data(), bc.gp.data(), L, bc.gl.data(), W, bc.a.data(),
                           bc.offset.data(), M, fout.data(), EXT_CONSTANT);
    for (int w = 0; w < W; ++w) {
        std::vector<double> want(L);
        for (int m : {0, 2})
            synthesis(bc.block(coef, bc.at(m, w)), bc.g[m], bc.a[m], bc.offset[m], EXT_CONSTANT,
                      want);
        EXPECT_TRUE(identical(bc.block(fout, std::size_t(w) * L), want)) << "channel " << w;
    }
}

TEST(AtrousBankCounts, ZeroAndNegative) {
    for (int M : {0, -1, INT_MIN})
        for (int W : {0, 2, -3}) {
            atrousfilterbank_td_cd(nullptr, nullptr, 4, nullptr, W, nullptr, nullptr, M, nullptr,
                                   EXT_ZERO);
            std::vector<double> fout(9, ref::kNaN);
            iatrousfilterbank_td_d(nullptr, nullptr, 4, nullptr, W, nullptr, nullptr, M,
                                   fout.data(), EXT_ZERO);
            EXPECT_TRUE(ref::zeroed_then_guard(fout, W > 0 ? 4 * W : 0)) << M << " " << W;
        }
    const int gl[] = {2}, a[] = {1}, offset[] = {0};
    for (int W : {0, -1, INT_MIN}) {
        atrousfilterbank_td_d(nullptr, nullptr, 4, gl, W, a, offset, 1, nullptr, EXT_ZERO);
        std::vector<cd> fout(4, sentinel<cd>());
        iatrousfilterbank_td_cd(nullptr, nullptr, 4, gl, W, a, offset, 1, fout.data(), EXT_ZERO);
        EXPECT_TRUE(ref::zeroed_then_guard(fout, 0)) << W;
    }
    // L <= 0: no outputs, nothing to clear.
    for (int L : {0, -3}) {
        atrousfilterbank_td_d(nullptr, nullptr, L, gl, 2, a, offset, 1, nullptr, EXT_ZERO);
        iatrousfilterbank_td_d(nullptr, nullptr, L, gl, 2, a, offset, 1, nullptr, EXT_ZERO);
    }
}

// ---------------------------------------------------------------------------
// Outside the domain
// ---------------------------------------------------------------------------

// Nothing is read (null signal, filter and coefficients): the analysis sets
// its L outputs to zero (nothing for L < 1), the synthesis adds nothing.
const OutsideCase kOutside[] = {
    {"offset 2", 8, 3, 2, 2, EXT_ZERO},
    {"offset INT_MAX", 8, 3, 2, INT_MAX, EXT_PERIODIC},
    {"offset -span", 8, 3, 2, -5, EXT_PERIODIC},
    {"offset INT_MIN", 8, 3, 2, INT_MIN, EXT_HALF_SYMMETRIC},
    {"offset below 1 - span, a = 1", 8, 4, 1, -4, EXT_CONSTANT},
    {"L = 0", 0, 3, 1, 0, EXT_ZERO},
    {"L negative", -5, 3, 1, 0, EXT_ZERO},
    {"gl = 0", 8, 0, 1, 0, EXT_ZERO},
    {"gl negative", 8, -2, 3, 0, EXT_PERIODIC},
    {"a = 0", 8, 3, 0, 0, EXT_ZERO},
    {"a negative", 8, 3, -2, 0, EXT_ZERO},
    {"span 2^30 + 1, gl = 2", 8, 2, 1 << 30, 0, EXT_ZERO},
    {"span 2^30 + 1", 8, 32769, 32768, 0, EXT_CONSTANT},
    {"span beyond int", 8, 65536, 65537, 0, EXT_PERIODIC},
    {"span beyond int, wrapping to 1", 8, 65537, 65536, 0, EXT_ZERO},
    {"span beyond int, gl = INT_MAX", 8, INT_MAX, INT_MAX, 0, EXT_ZERO},
};

TEST(AtrousOutsideDomain, AnalysisZeroesOutputsReadsNothing) {
    expect_analysis_outside(run_convsub, kOutside);
}

TEST(AtrousOutsideDomain, SynthesisAddsNothingReadsNothing) {
    expect_synthesis_outside(run_upconv, kOutside);
}

TEST(AtrousOutsideDomain, BanksPerFilter) {
    for (const OutsideCase &k : kOutside) {
        if (k.L != 8) continue;
        SCOPED_TRACE(k.what);
        const int W = 2;
        std::vector<double> out(std::size_t(k.L) * W + 1, ref::kNaN);
        const double *gp[] = {nullptr};
        atrousfilterbank_td_d(nullptr, gp, k.L, &k.gl, W, &k.a, &k.offset, 1, out.data(),
                              as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(out, std::size_t(k.L) * W));
        std::vector<cd> fout(std::size_t(k.L) * W + 1, sentinel<cd>());
        const cd *cgp[] = {nullptr};
        iatrousfilterbank_td_cd(nullptr, cgp, k.L, &k.gl, W, &k.a, &k.offset, 1, fout.data(),
                                as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(fout, std::size_t(k.L) * W));
    }
}

// ---------------------------------------------------------------------------
// Index products beyond 32 bits
// ---------------------------------------------------------------------------

// The synthesis bank's coefficients (l, m, w) at l + m L + w M L: with
// L = 2^16, M = 2^11 and W = 17 the last channel of the last filter starts
// beyond 2^31.  Every filter but the last has gl = 0 (outside the domain,
// skipped unread), so only the last one's blocks are touched.
TEST(AtrousWideIndex, SynthesisLayoutBeyond32Bits) {
    const int L = 1 << 16, M = 1 << 11, W = 17;
    const ll start = ll{M - 1} * L + ll{W - 1} * M * L;
    ASSERT_GT(start, ll{INT_MAX});
    Reserved coefs(sizeof(double) * std::size_t(L) * M * W);
    if (coefs.as<double>() == nullptr) GTEST_SKIP() << "no address range of that size";
    double *c = coefs.as<double>();
    std::vector<int> gl(M, 0), a(M, 1), offset(M, 0);
    gl[M - 1] = 2;
    a[M - 1] = 3;
    offset[M - 1] = -1;
    const std::vector<double> g = {0.5, 4.0};
    std::vector<const double *> gp(M, nullptr);
    gp[M - 1] = g.data();
    std::vector<std::vector<double>> blocks(W);
    for (int w = 0; w < W; ++w) {
        blocks[w] = ref::random_real(L, 40 + w);
        std::copy(blocks[w].begin(), blocks[w].end(), c + ll{M - 1} * L + ll{w} * M * L);
    }
    std::vector<double> fout(std::size_t(L) * W);
    iatrousfilterbank_td_d(c, gp.data(), L, gl.data(), W, a.data(), offset.data(), M, fout.data(),
                           EXT_ZERO);
    for (int w = 0; w < W; ++w) {
        std::vector<double> want(L);
        synthesis(blocks[w], g, 3, -1, EXT_ZERO, want);
        EXPECT_TRUE(identical(std::vector<double>(fout.begin() + std::size_t(w) * L,
                                                  fout.begin() + std::size_t(w + 1) * L),
                              want))
            << "channel " << w;
    }
}

// ---------------------------------------------------------------------------
// Infinite complex products
// ---------------------------------------------------------------------------

// (inf + i inf) times i: the plain product has two NaN parts; the recovered
// one is (-inf + i inf).
TEST(AtrousInfinity, AnalysisRecoversInfiniteProducts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> f = {1.0, cd(inf, inf), 2.0};
    const std::vector<cd> g = {cd(0, 1), 0.0};  // span 3 with a = 2
    const auto out = run_convsub(f, g, 2, 0, EXT_ZERO);
    EXPECT_EQ(out[1], cd(-inf, inf));
    EXPECT_EQ(out[0], cd(0, 1));
}

TEST(AtrousInfinity, SynthesisRecoversInfiniteProducts) {
    expect_synthesis_recovers_infinite_products(run_upconv);
}

// The synthesis reads L coefficients, the infinite one at 30; offset -a.
TEST(AtrousInfinity, RecoveredAwayFromTheEdges) {
    const FarInfinity cases[] = {{1, -1, 64, 30}, {2, -2, 64, 30}, {3, -3, 64, 30}};
    expect_far_infinities_recovered(run_convsub, analysis<cd>, run_upconv, synthesis<cd>, cases);
}

}  // namespace
