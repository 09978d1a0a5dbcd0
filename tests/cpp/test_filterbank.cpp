// Subsampled time-domain filterbank: the analysis and synthesis
// sums against plain loops over the extended signal and the extended
// coefficients (bit for bit: the order of the sums fixes the rounding), the
// hand-computed edge cases, the adjoint identity where it holds, the bank layouts,
// arguments outside the domain, index products beyond 32 bits, and infinite
// complex products.
#include "reference_extension.hpp"
#include "tesmal.h"

#include <sys/mman.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>


namespace {

using ref::cd;
using ref::is_nan;
using ref::sentinel;
using ll = long long;
using fbref::identical;
using fbref::type_name;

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

// fext[i]: the signal, and outside it what extend_left / extend_right write
// for type ext with gl and a; 0 where they write nothing.
template <class T>
T fext(const std::vector<T> &f, int gl, int ext, int a, ll i) {
    const int L = static_cast<int>(f.size());
    if (i >= 0 && i < L) return f[i];
    const auto src = i < 0 ? fbref::left_source(L, gl, ext, a, -i)
                           : fbref::right_source(L, gl, ext, a, i - L);
    if (!src) return T{};
    return src->negate ? -f[src->index] : f[src->index];
}

// cext[n]: the N coefficients, extended periodically by gl - 1 values on
// each side for EXT_PERIODIC, with zeros otherwise.
template <class T>
T cext(const std::vector<T> &c, int gl, int ext, ll n) {
    const ll N = static_cast<ll>(c.size());
    if (n >= 0 && n < N) return c[n];
    if (ext == EXT_PERIODIC && ((n < 0 && n >= -(gl - 1)) || (n >= N && n <= N + gl - 2)))
        return c[ref::mod(n, N)];
    return T{};
}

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
// Test data and the exported twins
// ---------------------------------------------------------------------------

template <class T>
std::vector<T> random_data(std::size_t n, unsigned seed) {
    if constexpr (std::is_same_v<T, cd>)
        return ref::random_complex(n, seed);
    else
        return ref::random_real(n, seed);
}

void convsub(const double *f, const double *g, int L, int gl, int a, int offset, double *cout,
             int ext) {
    convsub_td_d(f, g, L, gl, a, offset, cout, static_cast<extension_type>(ext));
}
void convsub(const cd *f, const cd *g, int L, int gl, int a, int offset, cd *cout, int ext) {
    convsub_td_cd(f, g, L, gl, a, offset, cout, static_cast<extension_type>(ext));
}
void upconv(const double *c, const double *g, int L, int gl, int a, int offset, double *fout,
            int ext) {
    upconv_td_d(c, g, L, gl, a, offset, fout, static_cast<extension_type>(ext));
}
void upconv(const cd *c, const cd *g, int L, int gl, int a, int offset, cd *fout, int ext) {
    upconv_td_cd(c, g, L, gl, a, offset, fout, static_cast<extension_type>(ext));
}
void bank(const double *f, const double *const *g, int L, const int *gl, int W, const int *a,
          const int *offset, int M, double *const *cout, int ext) {
    filterbank_td_d(f, g, L, gl, W, a, offset, M, cout, static_cast<extension_type>(ext));
}
void bank(const cd *f, const cd *const *g, int L, const int *gl, int W, const int *a,
          const int *offset, int M, cd *const *cout, int ext) {
    filterbank_td_cd(f, g, L, gl, W, a, offset, M, cout, static_cast<extension_type>(ext));
}
void ibank(const double *const *c, const double *const *g, int L, const int *gl, int W,
           const int *a, const int *offset, int M, double *fout, int ext) {
    ifilterbank_td_d(c, g, L, gl, W, a, offset, M, fout, static_cast<extension_type>(ext));
}
void ibank(const cd *const *c, const cd *const *g, int L, const int *gl, int W, const int *a,
           const int *offset, int M, cd *fout, int ext) {
    ifilterbank_td_cd(c, g, L, gl, W, a, offset, M, fout, static_cast<extension_type>(ext));
}

// The analysis of one channel into a buffer with a NaN guard after its N
// outputs.
template <class T>
std::vector<T> run_convsub(const std::vector<T> &f, const std::vector<T> &g, int a, int offset,
                           int ext) {
    const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
    const int N = std::max(filterbank_td_size(L, a, gl, offset, ext), 0);
    return ref::into_guarded<T>(static_cast<std::size_t>(N), [&](T *out) {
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

const int kLengths[] = {1, 2, 5, 8, 12};
const int kFilterLengths[] = {1, 2, 3, 6, 13};  // gl > L, gl = L, a > gl among them
const int kFactors[] = {1, 2, 3, 5, 16};

// ---------------------------------------------------------------------------
// The sums, for every extension type
// ---------------------------------------------------------------------------

class FilterbankSums : public ::testing::TestWithParam<int> {};

template <class T>
void check_analysis(int ext) {
    for (int L : kLengths)
        for (int gl : kFilterLengths)
            for (int a : kFactors) {
                if (ext == EXT_VALID && gl > L) continue;  // outside the domain
                for (int offset : analysis_offsets(gl)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const auto f = random_data<T>(L, seed);
                    const auto g = random_data<T>(gl, seed + 1);
                    EXPECT_TRUE(identical(run_convsub(f, g, a, offset, ext),
                                          analysis(f, g, a, offset, ext)))
                        << describe(L, gl, a, offset, ext);
                }
            }
}

template <class T>
void check_synthesis(int ext) {
    for (int L : kLengths)
        for (int gl : kFilterLengths)
            for (int a : kFactors) {
                if (ext == EXT_VALID && gl > L) continue;
                for (int offset : synthesis_offsets(gl)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const int N = size_of(L, a, gl, offset, ext);
                    const auto c = random_data<T>(N, seed + 2);
                    const auto g = random_data<T>(gl, seed + 3);
                    const auto fout0 = random_data<T>(L, seed + 4);
                    auto want = fout0;
                    synthesis(c, g, a, offset, ext, want);
                    EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                        << describe(L, gl, a, offset, ext);
                }
            }
}

TEST_P(FilterbankSums, RealAnalysis) { check_analysis<double>(GetParam()); }
TEST_P(FilterbankSums, ComplexAnalysis) { check_analysis<cd>(GetParam()); }
TEST_P(FilterbankSums, RealSynthesis) { check_synthesis<double>(GetParam()); }
TEST_P(FilterbankSums, ComplexSynthesis) { check_synthesis<cd>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, FilterbankSums,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1),
                         [](const auto &info) { return type_name(info.param); });

// ---------------------------------------------------------------------------
// Long signals: most outputs read the signal or the coefficients in place
// ---------------------------------------------------------------------------

// Long enough that the outputs away from the edges are computed in runs of
// several at once, next to the edge outputs of the ring: the lengths,
// factors and offsets give runs of every length modulo the run size (and
// none at all), filters shorter and longer than a run, factors above the
// filter length (synthesis residues without a tap).
const int kLongLengths[] = {29, 64, 101};
const int kLongFilterLengths[] = {1, 4, 9, 21};
const int kLongFactors[] = {1, 2, 3, 7};

class FilterbankLongSums : public ::testing::TestWithParam<int> {};

template <class T>
void check_long_analysis(int ext) {
    for (int L : kLongLengths)
        for (int gl : kLongFilterLengths)
            for (int a : kLongFactors)
                for (int offset : analysis_offsets(gl)) {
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
            for (int a : kLongFactors)
                for (int offset : synthesis_offsets(gl)) {
                    const unsigned seed = seed_of(L, gl, a, offset, ext);
                    const int N = size_of(L, a, gl, offset, ext);
                    const auto c = random_data<T>(N, seed + 2);
                    const auto g = random_data<T>(gl, seed + 3);
                    const auto fout0 = random_data<T>(L, seed + 4);
                    auto want = fout0;
                    synthesis(c, g, a, offset, ext, want);
                    EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                        << describe(L, gl, a, offset, ext);
                }
}

TEST_P(FilterbankLongSums, RealAnalysis) { check_long_analysis<double>(GetParam()); }
TEST_P(FilterbankLongSums, ComplexAnalysis) { check_long_analysis<cd>(GetParam()); }
TEST_P(FilterbankLongSums, RealSynthesis) { check_long_synthesis<double>(GetParam()); }
TEST_P(FilterbankLongSums, ComplexSynthesis) { check_long_synthesis<cd>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Types, FilterbankLongSums,
                         ::testing::Values(0, 1, 3, 5, 7, 9, 10, 12, -1),
                         [](const auto &info) { return type_name(info.param); });

// The analysis ring of nextPow2(max(gl, a + 1)) has no int length for a
// factor of 2^30 or more, in the domain with one tap only.
TEST(FilterbankOneTap, HugeFactor) {
    for (int a : {(1 << 30) - 1, 1 << 30, INT_MAX - 1, INT_MAX})
        for (int ext : {0, 1, 3, 9, 10})
            for (int offset : {0, 1}) {
                const auto f = random_data<cd>(5, 7);
                const std::vector<cd> g = {cd(0.5, -2)};
                EXPECT_TRUE(identical(run_convsub(f, g, a, offset, ext),
                                      analysis(f, g, a, offset, ext)))
                    << describe(5, 1, a, offset, ext);
                const int N = size_of(5, a, 1, offset, ext);
                const auto c = random_data<cd>(N, 8);
                const auto fout0 = random_data<cd>(5, 9);
                auto want = fout0;
                synthesis(c, g, a, offset, ext, want);
                EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                    << describe(5, 1, a, offset, ext);
            }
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
        for (int offset : {1 - k.gl, 0, 1}) {
            const int L = 9;
            const auto f = random_data<cd>(L, 21);
            const auto g = random_data<cd>(k.gl, 22);
            EXPECT_TRUE(identical(run_convsub(f, g, k.a, offset, k.ext),
                                  analysis(f, g, k.a, offset, k.ext)))
                << describe(L, k.gl, k.a, offset, k.ext);
            const int N = size_of(L, k.a, k.gl, offset, k.ext);
            const auto c = random_data<cd>(N, 23);
            const auto fout0 = random_data<cd>(L, 24);
            auto want = fout0;
            synthesis(c, g, k.a, offset, k.ext, want);
            EXPECT_TRUE(identical(run_upconv(c, g, k.a, offset, k.ext, fout0), want))
                << describe(L, k.gl, k.a, offset, k.ext);
        }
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
    for (int ext : {EXT_ZERO, EXT_ZERO_ALT, EXT_VALID, EXT_PERIODIC})
        for (int L : {4, 6, 12, 15})
            for (int gl : {1, 2, 5, 9})
                for (int a : {1, 2, 3, 4}) {
                    if (ext == EXT_VALID && gl > L) continue;
                    if (ext == EXT_PERIODIC && L % a != 0) continue;
                    for (int offset : analysis_offsets(gl)) {
                        if (ext == EXT_PERIODIC && offset > 0) continue;
                        const unsigned seed = seed_of(L, gl, a, offset, ext);
                        const auto f = ref::random_complex(L, seed);
                        const auto g = ref::random_complex(gl, seed + 1);
                        const auto coefs = run_convsub(f, g, a, offset, ext);
                        const auto c = ref::random_complex(coefs.size(), seed + 2);
                        const auto back = run_upconv(c, g, a, offset, ext, std::vector<cd>(L));
                        EXPECT_TRUE(ref::same_inner(ref::inner(coefs, c), ref::inner(f, back)))
                            << describe(L, gl, a, offset, ext);
                    }
                }
}

// ---------------------------------------------------------------------------
// The banks: layouts, counts, independence of filters and channels
// ---------------------------------------------------------------------------

struct Filter {
    int gl, a, offset;
};

template <class T>
struct BankCase {
    int L, W, ext;
    std::vector<Filter> filters;
    std::vector<std::vector<T>> g;
    std::vector<const T *> gp;
    std::vector<int> gl, a, offset;

    BankCase(int L_, int W_, int ext_, std::vector<Filter> fs)
        : L(L_), W(W_), ext(ext_), filters(fs) {
        unsigned seed = 11;
        for (const Filter &flt : filters) {
            g.push_back(random_data<T>(static_cast<std::size_t>(std::max(flt.gl, 0)), seed++));
            gl.push_back(flt.gl);
            a.push_back(flt.a);
            offset.push_back(flt.offset);
        }
        for (auto &taps : g) gp.push_back(taps.data());
    }
    int M() const { return static_cast<int>(filters.size()); }
    int N(int m) const { return size_of(L, a[m], gl[m], offset[m], ext); }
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
         coutp.data(), ext);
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
          fout.data(), ext);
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
                    const int N = size_of(L, a, gl, offset, ext);
                    const auto c = random_data<double>(N, 3);
                    const auto g = random_data<double>(gl, 4);
                    const auto fout0 = random_data<double>(L, 5);
                    auto want = fout0;
                    synthesis(c, g, a, offset, ext, want);
                    EXPECT_TRUE(identical(run_upconv(c, g, a, offset, ext, fout0), want))
                        << describe(L, gl, a, offset, ext);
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
    for (const Case &k : cases)
        for (bool complex : {false, true}) {
            const int N = size_of(k.L, k.a, k.gl, k.offset, k.ext);
            const std::string what = describe(k.L, k.gl, k.a, k.offset, k.ext);
            if (complex) {
                const auto c = random_data<cd>(N, 1), g = random_data<cd>(k.gl, 2);
                auto want = random_data<cd>(k.L, 3);
                const auto fout0 = want;
                synthesis(c, g, k.a, k.offset, k.ext, want);
                EXPECT_TRUE(identical(run_upconv(c, g, k.a, k.offset, k.ext, fout0), want)) << what;
            } else {
                const auto c = random_data<double>(N, 1), g = random_data<double>(k.gl, 2);
                auto want = random_data<double>(k.L, 3);
                const auto fout0 = want;
                synthesis(c, g, k.a, k.offset, k.ext, want);
                EXPECT_TRUE(identical(run_upconv(c, g, k.a, k.offset, k.ext, fout0), want)) << what;
            }
        }
}

struct OutsideCase {
    const char *what;
    int L, gl, a, offset, ext;
};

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
    for (const OutsideCase &k : kAnalysisOutside) {
        SCOPED_TRACE(k.what);
        const int N = std::max(filterbank_td_size(k.L, k.a, k.gl, k.offset, k.ext), 0);
        ASSERT_LE(N, 64);
        std::vector<double> out(N + 2, ref::kNaN);
        convsub_td_d(nullptr, nullptr, k.L, k.gl, k.a, k.offset, out.data(),
                     static_cast<extension_type>(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(out, N));
        std::vector<cd> cout(N + 2, sentinel<cd>());
        convsub_td_cd(nullptr, nullptr, k.L, k.gl, k.a, k.offset, cout.data(),
                      static_cast<extension_type>(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(cout, N));
    }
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
    for (const OutsideCase &k : kSynthesisOutside) {
        SCOPED_TRACE(k.what);
        std::vector<double> fout = ref::random_real(8, 1);
        const auto before = fout;
        upconv_td_d(nullptr, nullptr, k.L, k.gl, k.a, k.offset, fout.data(),
                    static_cast<extension_type>(k.ext));
        EXPECT_TRUE(identical(fout, before));
        std::vector<cd> cfout = ref::random_complex(8, 2);
        const auto cbefore = cfout;
        upconv_td_cd(nullptr, nullptr, k.L, k.gl, k.a, k.offset, cfout.data(),
                     static_cast<extension_type>(k.ext));
        EXPECT_TRUE(identical(cfout, cbefore));
    }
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
        filterbank_td_d(nullptr, gp, k.L, &k.gl, W, &k.a, &k.offset, 1, outp,
                        static_cast<extension_type>(k.ext));
        EXPECT_TRUE(ref::zeroed_then_guard(out, std::size_t(N) * W));
    }
    for (const OutsideCase &k : kSynthesisOutside) {
        if (k.L < 1) continue;
        SCOPED_TRACE(k.what);
        const int W = 2;
        std::vector<cd> fout(std::size_t(k.L) * W + 1, sentinel<cd>());
        const cd *cp[] = {nullptr}, *gp[] = {nullptr};
        ifilterbank_td_cd(cp, gp, k.L, &k.gl, W, &k.a, &k.offset, 1, fout.data(),
                          static_cast<extension_type>(k.ext));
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
// one is (-inf + i inf).  Conjugated, -i: (inf - i inf).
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
TEST(FilterbankInfinity, RecoveredAwayFromTheEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> g = {cd(0, 1), cd(0, 2), cd(-1, 0)};
    for (int a : {1, 2, 3}) {
        auto f = random_data<cd>(64, 21);
        f[30] = cd(inf, inf);
        const auto c = run_convsub(f, g, a, 0, EXT_ZERO);
        EXPECT_TRUE(identical(c, analysis(f, g, a, 0, EXT_ZERO))) << "a=" << a;
        EXPECT_TRUE(infinite_without_nan(c)) << "a=" << a;

        const int L = 64, N = size_of(L, a, 3, 0, EXT_ZERO);
        auto coef = random_data<cd>(N, 22);
        coef[N / 2] = cd(inf, inf);
        const auto fout0 = random_data<cd>(L, 23);
        auto want = fout0;
        synthesis(coef, g, a, 0, EXT_ZERO, want);
        const auto fout = run_upconv(coef, g, a, 0, EXT_ZERO, fout0);
        EXPECT_TRUE(identical(fout, want)) << "a=" << a;
        EXPECT_TRUE(infinite_without_nan(fout)) << "a=" << a;
    }
}

}  // namespace
