// A-trous filterbank: the dilated analysis and synthesis sums
// against plain loops over the extended signal and coefficients (bit for
// bit), the hand-computed edge cases, the adjoint identity where it holds, the
// (l, m, w) bank layout, arguments outside the domain, index products beyond
// 32 bits, and infinite complex products.
#include "reference_extension.hpp"
#include "tesmal.h"

#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>


namespace {

using fbref::identical;
using fbref::type_name;
using ref::cd;
using ref::is_nan;
using ref::sentinel;
using ll = long long;

// ---------------------------------------------------------------------------
// Plain-loop references from the definitions
// ---------------------------------------------------------------------------

template <class T>
T conj_of(const T &x) {
    if constexpr (std::is_same_v<T, cd>)
        return std::conj(x);
    else
        return x;
}

ll span_of(int gl, int a) { return ll{gl - 1} * a + 1; }

// fext[i]: the signal, and outside it what the extension of a filter of span
// taps with factor 1 writes; 0 elsewhere.
template <class T>
T fext(const std::vector<T> &f, int span, int ext, ll i) {
    const int L = static_cast<int>(f.size());
    if (i >= 0 && i < L) return f[i];
    const auto src = i < 0 ? fbref::left_source(L, span, ext, 1, -i)
                           : fbref::right_source(L, span, ext, 1, i - L);
    if (!src) return T{};
    return src->negate ? -f[src->index] : f[src->index];
}

// cext[n]: the L coefficients, extended periodically by span - 1 values on
// each side for EXT_PERIODIC, with zeros otherwise.
template <class T>
T cext(const std::vector<T> &c, int span, int ext, ll n) {
    const ll L = static_cast<ll>(c.size());
    if (n >= 0 && n < L) return c[n];
    if (ext == EXT_PERIODIC && ((n < 0 && n >= -(span - 1)) || (n >= L && n <= L + span - 2)))
        return c[ref::mod(n, L)];
    return T{};
}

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
            acc += g[k] * fext(f, span, ext, ll{n} - offset - ll{k} * a);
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
// Test data and the exported twins
// ---------------------------------------------------------------------------

template <class T>
std::vector<T> random_data(std::size_t n, unsigned seed) {
    if constexpr (std::is_same_v<T, cd>)
        return ref::random_complex(n, seed);
    else
        return ref::random_real(n, seed);
}

extension_type as_ext(int ext) { return static_cast<extension_type>(ext); }

void convsub(const double *f, const double *g, int L, int gl, int a, int offset, double *cout,
             int ext) {
    atrousconvsub_td_d(f, g, L, gl, a, offset, cout, as_ext(ext));
}
void convsub(const cd *f, const cd *g, int L, int gl, int a, int offset, cd *cout, int ext) {
    atrousconvsub_td_cd(f, g, L, gl, a, offset, cout, as_ext(ext));
}
void upconv(const double *c, const double *g, int L, int gl, int a, int offset, double *fout,
            int ext) {
    atrousupconv_td_d(c, g, L, gl, a, offset, fout, as_ext(ext));
}
void upconv(const cd *c, const cd *g, int L, int gl, int a, int offset, cd *fout, int ext) {
    atrousupconv_td_cd(c, g, L, gl, a, offset, fout, as_ext(ext));
}
void bank(const double *f, const double *const *g, int L, const int *gl, int W, const int *a,
          const int *offset, int M, double *cout, int ext) {
    atrousfilterbank_td_d(f, g, L, gl, W, a, offset, M, cout, as_ext(ext));
}
void bank(const cd *f, const cd *const *g, int L, const int *gl, int W, const int *a,
          const int *offset, int M, cd *cout, int ext) {
    atrousfilterbank_td_cd(f, g, L, gl, W, a, offset, M, cout, as_ext(ext));
}
void ibank(const double *c, const double *const *g, int L, const int *gl, int W, const int *a,
           const int *offset, int M, double *fout, int ext) {
    iatrousfilterbank_td_d(c, g, L, gl, W, a, offset, M, fout, as_ext(ext));
}
void ibank(const cd *c, const cd *const *g, int L, const int *gl, int W, const int *a,
           const int *offset, int M, cd *fout, int ext) {
    iatrousfilterbank_td_cd(c, g, L, gl, W, a, offset, M, fout, as_ext(ext));
}

// The analysis of one channel into a buffer with a NaN guard after its L
// outputs.
template <class T>
std::vector<T> run_convsub(const std::vector<T> &f, const std::vector<T> &g, int a, int offset,
                           int ext) {
    const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
    return ref::into_guarded<T>(f.size(), [&](T *out) {
        convsub(f.data(), g.data(), L, gl, a, offset, out, ext);
    });
}

// The synthesis of one channel added into a copy of fout0, NaN guard after.
template <class T>
std::vector<T> run_upconv(const std::vector<T> &c, const std::vector<T> &g, int a, int offset,
                          int ext, const std::vector<T> &fout0) {
    std::vector<T> out = fout0;
    out.push_back(sentinel<T>());
    upconv(c.data(), g.data(), static_cast<int>(fout0.size()), static_cast<int>(g.size()), a,
           offset, out.data(), ext);
    EXPECT_TRUE(is_nan(out.back())) << "the sample after fout was written";
    out.pop_back();
    return out;
}

std::string describe(int L, int gl, int a, int offset, int ext) {
    return "L=" + std::to_string(L) + " gl=" + std::to_string(gl) + " a=" + std::to_string(a) +
           " offset=" + std::to_string(offset) + " ext=" + std::to_string(ext);
}

unsigned seed_of(int L, int gl, int a, int offset, int ext) {
    // Unsigned arithmetic: the hash may wrap.
    auto u = [](int v) { return static_cast<unsigned>(v); };
    return u(L) * 7919u + u(gl) * 104729u + u(a) * 1299709u + u(offset + 100) * 15485863u +
           u(ext + 2) * 32452843u;
}

// Offsets across the domain 1 - span ... 1: both ends and inside.
std::vector<int> offsets(int gl, int a) {
    const int span = static_cast<int>(span_of(gl, a));
    std::vector<int> o = {1 - span, (1 - span) / 2, -a, 0, 1};
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
    std::erase_if(o, [span](int v) { return v < 1 - span; });
    return o;
}

const int kLengths[] = {1, 2, 5, 8, 12};
const int kFilterLengths[] = {1, 2, 3, 5};
const int kDilations[] = {1, 2, 3, 7};  // spans up to 29 > L

// ---------------------------------------------------------------------------
// The sums, for every extension type
// ---------------------------------------------------------------------------

class AtrousSums : public ::testing::TestWithParam<int> {};

template <class T>
void check_analysis(int ext) {
    for (int L : kLengths)
        for (int gl : kFilterLengths)
            for (int a : kDilations)
                for (int offset : offsets(gl, a)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const auto f = random_data<T>(L, seed);
                    const auto g = random_data<T>(gl, seed + 1);
                    EXPECT_TRUE(identical(run_convsub(f, g, a, offset, ext),
                                          analysis(f, g, a, offset, ext)))
                        << describe(L, gl, a, offset, ext);
                }
}

template <class T>
void check_synthesis(int ext) {
    for (int L : kLengths)
        for (int gl : kFilterLengths)
            for (int a : kDilations)
                for (int offset : offsets(gl, a)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const auto c = random_data<T>(L, seed + 2);
                    const auto g = random_data<T>(gl, seed + 3);
                    const auto fout0 = random_data<T>(L, seed + 4);
                    auto want = fout0;
                    synthesis(c, g, a, offset, ext, want);
                    EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                        << describe(L, gl, a, offset, ext);
                }
}

TEST_P(AtrousSums, RealAnalysis) { check_analysis<double>(GetParam()); }
TEST_P(AtrousSums, ComplexAnalysis) { check_analysis<cd>(GetParam()); }
TEST_P(AtrousSums, RealSynthesis) { check_synthesis<double>(GetParam()); }
TEST_P(AtrousSums, ComplexSynthesis) { check_synthesis<cd>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, AtrousSums,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1),
                         [](const auto &info) { return type_name(info.param); });

// ---------------------------------------------------------------------------
// Long signals: most outputs read the signal or the coefficients in place
// ---------------------------------------------------------------------------

// Long enough that the outputs away from the edges are computed in runs of
// several at once, next to the edge outputs of the ring: the lengths,
// dilations and offsets give runs of every length modulo the run size (and
// none at all) and filters shorter and longer than a run.
const int kLongLengths[] = {29, 64, 101};
const int kLongFilterLengths[] = {1, 4, 9, 21};
const int kLongDilations[] = {1, 2, 5};

class AtrousLongSums : public ::testing::TestWithParam<int> {};

template <class T>
void check_long_analysis(int ext) {
    for (int L : kLongLengths)
        for (int gl : kLongFilterLengths)
            for (int a : kLongDilations)
                for (int offset : offsets(gl, a)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const auto f = random_data<T>(L, seed);
                    const auto g = random_data<T>(gl, seed + 1);
                    EXPECT_TRUE(identical(run_convsub(f, g, a, offset, ext),
                                          analysis(f, g, a, offset, ext)))
                        << describe(L, gl, a, offset, ext);
                }
}

template <class T>
void check_long_synthesis(int ext) {
    for (int L : kLongLengths)
        for (int gl : kLongFilterLengths)
            for (int a : kLongDilations)
                for (int offset : offsets(gl, a)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const auto c = random_data<T>(L, seed + 2);
                    const auto g = random_data<T>(gl, seed + 3);
                    const auto fout0 = random_data<T>(L, seed + 4);
                    auto want = fout0;
                    synthesis(c, g, a, offset, ext, want);
                    EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                        << describe(L, gl, a, offset, ext);
                }
}

TEST_P(AtrousLongSums, RealAnalysis) { check_long_analysis<double>(GetParam()); }
TEST_P(AtrousLongSums, ComplexAnalysis) { check_long_analysis<cd>(GetParam()); }
TEST_P(AtrousLongSums, RealSynthesis) { check_long_synthesis<double>(GetParam()); }
TEST_P(AtrousLongSums, ComplexSynthesis) { check_long_synthesis<cd>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, AtrousLongSums,
                         ::testing::Values(0, 1, 3, 5, 7, 9, 10, 12, -1),
                         [](const auto &info) { return type_name(info.param); });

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
    for (int ext : {EXT_ZERO, EXT_ZERO_ALT, EXT_VALID, EXT_PERIODIC})
        for (int L : {1, 4, 7, 12})
            for (int gl : {1, 2, 3, 5})
                for (int a : {1, 2, 5})
                    for (int offset : offsets(gl, a)) {
                        if (ext == EXT_PERIODIC && offset > 0) continue;
                        const unsigned seed = seed_of(L, gl, a, offset, ext);
                        const auto f = ref::random_complex(L, seed);
                        const auto g = ref::random_complex(gl, seed + 1);
                        const auto c = ref::random_complex(L, seed + 2);
                        const auto coefs = run_convsub(f, g, a, offset, ext);
                        const auto back = run_upconv(c, g, a, offset, ext, std::vector<cd>(L));
                        EXPECT_TRUE(ref::same_inner(ref::inner(coefs, c), ref::inner(f, back)))
                            << describe(L, gl, a, offset, ext);
                    }
}

// ---------------------------------------------------------------------------
// The banks: the (l, m, w) layout, counts, independence
// ---------------------------------------------------------------------------

struct Filter {
    int gl, a, offset;
};

template <class T>
struct BankCase {
    int L, W;
    std::vector<std::vector<T>> g;
    std::vector<const T *> gp;
    std::vector<int> gl, a, offset;

    BankCase(int L_, int W_, const std::vector<Filter> &filters) : L(L_), W(W_) {
        unsigned seed = 21;
        for (const Filter &flt : filters) {
            g.push_back(random_data<T>(static_cast<std::size_t>(std::max(flt.gl, 0)), seed++));
            gl.push_back(flt.gl);
            a.push_back(flt.a);
            offset.push_back(flt.offset);
        }
        for (auto &taps : g) gp.push_back(taps.data());
    }
    int M() const { return static_cast<int>(gl.size()); }
    std::size_t at(int m, int w) const { return std::size_t(m) * L + std::size_t(w) * M() * L; }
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
         cout.data(), ext);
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
          fout.data(), ext);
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

struct OutsideCase {
    const char *what;
    int L, gl, a, offset, ext;
};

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
    for (const OutsideCase &k : kOutside) {
        SCOPED_TRACE(k.what);
        const std::size_t n = static_cast<std::size_t>(std::max(k.L, 0));
        std::vector<double> out(n + 2, ref::kNaN);
        atrousconvsub_td_d(nullptr, nullptr, k.L, k.gl, k.a, k.offset, out.data(), as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(out, n));
        std::vector<cd> cout(n + 2, sentinel<cd>());
        atrousconvsub_td_cd(nullptr, nullptr, k.L, k.gl, k.a, k.offset, cout.data(),
                            as_ext(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(cout, n));
    }
}

TEST(AtrousOutsideDomain, SynthesisAddsNothingReadsNothing) {
    for (const OutsideCase &k : kOutside) {
        SCOPED_TRACE(k.what);
        std::vector<double> fout = ref::random_real(8, 1);
        const auto before = fout;
        atrousupconv_td_d(nullptr, nullptr, k.L, k.gl, k.a, k.offset, fout.data(), as_ext(k.ext));
        EXPECT_TRUE(identical(fout, before));
        std::vector<cd> cfout = ref::random_complex(8, 2);
        const auto cbefore = cfout;
        atrousupconv_td_cd(nullptr, nullptr, k.L, k.gl, k.a, k.offset, cfout.data(),
                           as_ext(k.ext));
        EXPECT_TRUE(identical(cfout, cbefore));
    }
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

// An address range the kernel backs only where it is touched.
class Reserved {
  public:
    explicit Reserved(std::size_t bytes) : bytes_(bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : p;
    }
    ~Reserved() {
        if (base_ != nullptr) munmap(base_, bytes_);
    }
    Reserved(const Reserved &) = delete;
    Reserved &operator=(const Reserved &) = delete;
    template <class T>
    T *as() const { return static_cast<T *>(base_); }

  private:
    std::size_t bytes_;
    void *base_ = nullptr;
};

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
// one is (-inf + i inf).  Conjugated, -i: (inf - i inf).
TEST(AtrousInfinity, AnalysisRecoversInfiniteProducts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> f = {1.0, cd(inf, inf), 2.0};
    const std::vector<cd> g = {cd(0, 1), 0.0};  // span 3 with a = 2
    const auto out = run_convsub(f, g, 2, 0, EXT_ZERO);
    EXPECT_EQ(out[1], cd(-inf, inf));
    EXPECT_EQ(out[0], cd(0, 1));
}

TEST(AtrousInfinity, SynthesisRecoversInfiniteProducts) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> c = {1.0, cd(inf, inf), 2.0};
    const std::vector<cd> g = {cd(0, 1)};
    const auto fout = run_upconv(c, g, 1, 0, EXT_ZERO, std::vector<cd>(3));
    EXPECT_EQ(fout[1], cd(inf, -inf));
    EXPECT_EQ(fout[2], cd(0, -2));
}


// True when no part is NaN and some part is infinite.
bool infinite_without_nan(const std::vector<cd> &v) {
    bool infinite = false;
    for (const cd &x : v) {
        if (std::isnan(x.real()) || std::isnan(x.imag())) return false;
        infinite |= std::isinf(x.real()) || std::isinf(x.imag());
    }
    return infinite;
}

// An infinite value far from the edges, met by outputs computed in place in
// runs: its products recover infinite results (no NaN anywhere), and the
// other outputs of those runs keep their values.
TEST(AtrousInfinity, RecoveredAwayFromTheEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> g = {cd(0, 1), cd(0, 2), cd(-1, 0)};
    for (int a : {1, 2, 3}) {
        const int L = 64, offset = -a;
        auto f = random_data<cd>(L, 21);
        f[30] = cd(inf, inf);
        const auto c = run_convsub(f, g, a, offset, EXT_ZERO);
        EXPECT_TRUE(identical(c, analysis(f, g, a, offset, EXT_ZERO))) << "a=" << a;
        EXPECT_TRUE(infinite_without_nan(c)) << "a=" << a;

        auto coef = random_data<cd>(L, 22);
        coef[30] = cd(inf, inf);
        const auto fout0 = random_data<cd>(L, 23);
        auto want = fout0;
        synthesis(coef, g, a, offset, EXT_ZERO, want);
        const auto fout = run_upconv(coef, g, a, offset, EXT_ZERO, fout0);
        EXPECT_TRUE(identical(fout, want)) << "a=" << a;
        EXPECT_TRUE(infinite_without_nan(fout)) << "a=" << a;
    }
}

}  // namespace
