// Test support shared by the tests of the subsampled and the a-trous
// time-domain filterbanks.  What the two banks compute (their plain-loop
// sums, output sizes and bank layouts) stays with each bank's tests; here are
// the pieces both use in the same way:
//   - random test data and the exported real/complex twins called as one;
//   - the extended signal and coefficients their plain-loop sums read;
//   - single-channel runs into guarded buffers;
//   - runs against plain-loop references, bit for bit, one case at a time
//     and swept over a grid for every extension type, and the adjoint
//     identity over a grid;
//   - the outside-domain checks of the single-channel functions;
//   - the banks' filter arguments, an address range backed only where
//     touched, and the infinite complex products.
#pragma once

#include "reference_extension.hpp"
#include "tesmal.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace fbtest {

using fbref::identical;
using fbref::type_name;
using ref::cd;
using ref::is_nan;
using ref::sentinel;

// ---------------------------------------------------------------------------
// Test data and the exported twins
// ---------------------------------------------------------------------------

template <class T>
T conj_of(const T &x) {
    if constexpr (std::is_same_v<T, cd>)
        return std::conj(x);
    else
        return x;
}

template <class T>
std::vector<T> random_data(std::size_t n, unsigned seed) {
    if constexpr (std::is_same_v<T, cd>)
        return ref::random_complex(n, seed);
    else
        return ref::random_real(n, seed);
}

inline extension_type as_ext(int ext) { return static_cast<extension_type>(ext); }

// The real and the complex twin of an exported function as one callable: a
// call goes to the twin that accepts its arguments (the element types of the
// pointers tell them apart, so null pointers must be typed).
template <class Real, class Complex>
struct Twins {
    Real real;
    Complex complex;

    template <class... Args>
    void operator()(Args... args) const {
        if constexpr (std::is_invocable_v<Real, Args...>)
            real(args...);
        else
            complex(args...);
    }
};
template <class Real, class Complex>
Twins(Real, Complex) -> Twins<Real, Complex>;

inline std::string describe(int L, int gl, int a, int offset, int ext) {
    return "L=" + std::to_string(L) + " gl=" + std::to_string(gl) + " a=" + std::to_string(a) +
           " offset=" + std::to_string(offset) + " ext=" + std::to_string(ext);
}

inline unsigned seed_of(int L, int gl, int a, int offset, int ext) {
    // Unsigned arithmetic: the hash may wrap.
    auto u = [](int v) { return static_cast<unsigned>(v); };
    return u(L) * 7919u + u(gl) * 104729u + u(a) * 1299709u + u(offset + 100) * 15485863u +
           u(ext + 2) * 32452843u;
}

// ---------------------------------------------------------------------------
// The extended signal and coefficients the plain-loop sums read
// ---------------------------------------------------------------------------

// fext[i]: the signal, and outside it what extend_left / extend_right write
// for a filter of gl taps and factor a; 0 where they write nothing.
template <class T>
T fext(const std::vector<T> &f, int gl, int ext, int a, long long i) {
    const int L = static_cast<int>(f.size());
    if (i >= 0 && i < L) return f[i];
    const auto src = i < 0 ? fbref::left_source(L, gl, ext, a, -i)
                           : fbref::right_source(L, gl, ext, a, i - L);
    return src ? fbref::value_of(f, *src) : T{};
}

// cext[n]: the coefficients, extended periodically by gl - 1 values on each
// side for EXT_PERIODIC, with zeros otherwise.
template <class T>
T cext(const std::vector<T> &c, int gl, int ext, long long n) {
    const long long N = static_cast<long long>(c.size());
    if (n >= 0 && n < N) return c[n];
    if (ext == EXT_PERIODIC && ((n < 0 && n >= -(gl - 1)) || (n >= N && n <= N + gl - 2)))
        return c[ref::mod(n, N)];
    return T{};
}

// ---------------------------------------------------------------------------
// Single-channel runs into guarded buffers
// ---------------------------------------------------------------------------

// The analysis of one channel (convsub: the twins of the bank's
// single-channel analysis) into a buffer of outputs(L, a, gl, offset, ext)
// values, none when that is not positive, with a NaN guard after them that
// must stay unwritten.
template <class Convsub, class Outputs>
struct AnalysisRun {
    Convsub convsub;
    Outputs outputs;

    template <class T>
    std::vector<T> operator()(const std::vector<T> &f, const std::vector<T> &g, int a,
                              int offset, int ext) const {
        const int L = static_cast<int>(f.size()), gl = static_cast<int>(g.size());
        const int n = std::max(outputs(L, a, gl, offset, ext), 0);
        return ref::into_guarded<T>(static_cast<std::size_t>(n), [&](T *out) {
            convsub(f.data(), g.data(), L, gl, a, offset, out, as_ext(ext));
        });
    }
};
template <class Convsub, class Outputs>
AnalysisRun(Convsub, Outputs) -> AnalysisRun<Convsub, Outputs>;

// The synthesis of one channel (upconv: the twins of the bank's
// single-channel synthesis) added into a copy of fout0, with a NaN guard
// after it that must stay unwritten.
template <class Upconv>
struct SynthesisRun {
    Upconv upconv;

    template <class T>
    std::vector<T> operator()(const std::vector<T> &c, const std::vector<T> &g, int a,
                              int offset, int ext, const std::vector<T> &fout0) const {
        std::vector<T> out = fout0;
        out.push_back(ref::sentinel<T>());
        upconv(c.data(), g.data(), static_cast<int>(fout0.size()), static_cast<int>(g.size()), a,
               offset, out.data(), as_ext(ext));
        EXPECT_TRUE(ref::is_nan(out.back())) << "the sample after fout was written";
        out.pop_back();
        return out;
    }
};
template <class Upconv>
SynthesisRun(Upconv) -> SynthesisRun<Upconv>;

// ---------------------------------------------------------------------------
// Runs against plain-loop references, bit for bit
// ---------------------------------------------------------------------------

// The analysis run of f by g against the reference analysis(f, g, a, offset,
// ext); a failure names the case.
template <class Run, class Reference, class T>
::testing::AssertionResult same_analysis(const Run &run, Reference analysis,
                                         const std::vector<T> &f, const std::vector<T> &g,
                                         int a, int offset, int ext) {
    auto result = fbref::identical(run(f, g, a, offset, ext), analysis(f, g, a, offset, ext));
    if (!result)
        result << " at " << describe(static_cast<int>(f.size()), static_cast<int>(g.size()), a,
                                     offset, ext);
    return result;
}

// The synthesis run of c by g added into fout0 against the reference
// synthesis(c, g, a, offset, ext, fout), which adds its sums into fout; a
// failure names the case.
template <class Run, class Reference, class T>
::testing::AssertionResult same_synthesis(const Run &run, Reference synthesis,
                                          const std::vector<T> &c, const std::vector<T> &g,
                                          int a, int offset, int ext,
                                          const std::vector<T> &fout0) {
    auto want = fout0;
    synthesis(c, g, a, offset, ext, want);
    auto result = fbref::identical(run(c, g, a, offset, ext, fout0), want);
    if (!result)
        result << " at " << describe(static_cast<int>(fout0.size()), static_cast<int>(g.size()),
                                     a, offset, ext);
    return result;
}

// The lengths, filter lengths and factors (dilations of the a-trous bank,
// subsampling factors of the other) of a sweep.
struct Grid {
    std::vector<int> lengths, filter_lengths, factors;
};

// One case of a sweep and the seed of its random data.
struct Point {
    int L, gl, a, offset;
    unsigned seed;
};

// The cases of the grid, L outermost, then gl, a and the offsets
// offsets(L, gl, a) lists (none where the bank's domain excludes them).
template <class Offsets>
std::vector<Point> points(const Grid &grid, int ext, Offsets offsets) {
    std::vector<Point> out;
    for (int L : grid.lengths)
        for (int gl : grid.filter_lengths)
            for (int a : grid.factors)
                for (int offset : offsets(L, gl, a))
                    out.push_back({L, gl, a, offset, seed_of(L, gl, a, offset, ext)});
    return out;
}

// At every point: the analysis of a random signal of L values by a random
// filter of gl taps against the reference.
template <class T, class Run, class Reference>
void expect_analyses(const Run &run, Reference analysis, const std::vector<Point> &points,
                     int ext) {
    for (const Point &p : points) {
        const auto f = random_data<T>(p.L, p.seed);
        const auto g = random_data<T>(p.gl, p.seed + 1);
        EXPECT_TRUE(same_analysis(run, analysis, f, g, p.a, p.offset, ext));
    }
}

// At every point: the synthesis of coefficients(p) random coefficients by a
// random filter, added into random fout0 of L values, against the reference.
template <class T, class Run, class Reference, class Coefficients>
void expect_syntheses(const Run &run, Reference synthesis, const std::vector<Point> &points,
                      int ext, Coefficients coefficients) {
    for (const Point &p : points) {
        const auto c = random_data<T>(coefficients(p), p.seed + 2);
        const auto g = random_data<T>(p.gl, p.seed + 3);
        const auto fout0 = random_data<T>(p.L, p.seed + 4);
        EXPECT_TRUE(same_synthesis(run, synthesis, c, g, p.a, p.offset, ext, fout0));
    }
}

// A test of the sums over a grid for one extension type.
class SumsTest : public ::testing::TestWithParam<std::tuple<const Grid *, int>> {
  protected:
    static const Grid &grid() { return *std::get<0>(GetParam()); }
    static int ext() { return std::get<1>(GetParam()); }
};

// The grid with every extension type, an unknown value and a negative one.
inline auto every_type(const Grid &grid) {
    return ::testing::Combine(
        ::testing::Values(&grid),
        ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1));
}

// The grid with a type of each kind: periodic, padded, half and whole
// symmetric, an antisymmetric one, constant, zero, valid and a negative
// value.
inline auto some_types(const Grid &grid) {
    return ::testing::Combine(::testing::Values(&grid),
                              ::testing::Values(0, 1, 3, 5, 7, 9, 10, 12, -1));
}

inline std::string sums_name(const ::testing::TestParamInfo<SumsTest::ParamType> &info) {
    return type_name(std::get<1>(info.param));
}

// At every point: <analysis f, c> = <f, synthesis c> for random complex f, g
// and c, the synthesis added into zeros.
template <class RunAnalysis, class RunSynthesis>
void expect_adjoint(const RunAnalysis &run_convsub, const RunSynthesis &run_upconv,
                    const std::vector<Point> &points, int ext) {
    for (const Point &p : points) {
        const auto f = ref::random_complex(p.L, p.seed);
        const auto g = ref::random_complex(p.gl, p.seed + 1);
        const auto coefs = run_convsub(f, g, p.a, p.offset, ext);
        const auto c = ref::random_complex(coefs.size(), p.seed + 2);
        const auto back = run_upconv(c, g, p.a, p.offset, ext, std::vector<cd>(p.L));
        EXPECT_TRUE(ref::same_inner(ref::inner(coefs, c), ref::inner(f, back)))
            << describe(p.L, p.gl, p.a, p.offset, ext);
    }
}

// ---------------------------------------------------------------------------
// Outside the domain of the single-channel functions
// ---------------------------------------------------------------------------

struct OutsideCase {
    const char *what;
    int L, gl, a, offset, ext;
};

// The analysis of type T with null signal and filter (nothing may be read)
// into n outputs and two guards: the outputs are zero, the guards untouched.
template <class T, class Convsub>
::testing::AssertionResult zeroed_unread(const Convsub &convsub, const OutsideCase &k, int n) {
    std::vector<T> out(static_cast<std::size_t>(n) + 2, ref::sentinel<T>());
    convsub(static_cast<const T *>(nullptr), static_cast<const T *>(nullptr), k.L, k.gl, k.a,
            k.offset, out.data(), as_ext(k.ext));
    return ref::zeroed_then_guard(out, static_cast<std::size_t>(n));
}

// The synthesis of type T with null coefficients and filter (nothing may be
// read) leaves the 8 random values of fout (seed `seed`) as they were.
template <class T, class Upconv>
::testing::AssertionResult unchanged_unread(const Upconv &upconv, const OutsideCase &k,
                                            unsigned seed) {
    std::vector<T> fout = random_data<T>(8, seed);
    const auto before = fout;
    upconv(static_cast<const T *>(nullptr), static_cast<const T *>(nullptr), k.L, k.gl, k.a,
           k.offset, fout.data(), as_ext(k.ext));
    return fbref::identical(fout, before);
}

// Every case, real and complex: the analysis sets its outputs to zero.
template <class Run>
void expect_analysis_outside(const Run &run_convsub, std::span<const OutsideCase> cases) {
    for (const OutsideCase &k : cases) {
        SCOPED_TRACE(k.what);
        const int n = std::max(run_convsub.outputs(k.L, k.a, k.gl, k.offset, k.ext), 0);
        ASSERT_LE(n, 64) << "a table case, not a size to allocate";
        EXPECT_TRUE(zeroed_unread<double>(run_convsub.convsub, k, n));
        EXPECT_TRUE(zeroed_unread<cd>(run_convsub.convsub, k, n));
    }
}

// Every case, real and complex: the synthesis adds nothing.
template <class Run>
void expect_synthesis_outside(const Run &run_upconv, std::span<const OutsideCase> cases) {
    for (const OutsideCase &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(unchanged_unread<double>(run_upconv.upconv, k, 1));
        EXPECT_TRUE(unchanged_unread<cd>(run_upconv.upconv, k, 2));
    }
}

// ---------------------------------------------------------------------------
// The banks' filter arguments
// ---------------------------------------------------------------------------

struct Filter {
    int gl, a, offset;
};

// The filters of a bank as its arguments: random taps (seeds counting up from
// `seed`, one filter after the other) with their pointers, and the arrays of
// filter lengths, factors and offsets.
template <class T>
struct Filters {
    std::vector<std::vector<T>> g;
    std::vector<const T *> gp;
    std::vector<int> gl, a, offset;

    Filters(const std::vector<Filter> &filters, unsigned seed) {
        for (const Filter &flt : filters) {
            g.push_back(random_data<T>(static_cast<std::size_t>(std::max(flt.gl, 0)), seed++));
            gl.push_back(flt.gl);
            a.push_back(flt.a);
            offset.push_back(flt.offset);
        }
        for (auto &taps : g) gp.push_back(taps.data());
    }
    int M() const { return static_cast<int>(gl.size()); }
};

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

// ---------------------------------------------------------------------------
// Infinite complex products
// ---------------------------------------------------------------------------

// True when no part is NaN and some part is infinite.
inline bool infinite_without_nan(const std::vector<cd> &v) {
    bool infinite = false;
    for (const cd &x : v) {
        if (std::isnan(x.real()) || std::isnan(x.imag())) return false;
        infinite |= std::isinf(x.real()) || std::isinf(x.imag());
    }
    return infinite;
}

// (inf + i inf) times conj(i) = -i: the plain product has two NaN parts, the
// recovered one is (inf - i inf).  One tap and a = 1, where both banks'
// synthesis is fout[l] = conj(g[0]) c[l].
template <class Run>
void expect_synthesis_recovers_infinite_products(const Run &run_upconv) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> c = {1.0, cd(inf, inf), 2.0};
    const std::vector<cd> g = {cd(0, 1)};
    const auto fout = run_upconv(c, g, 1, 0, EXT_ZERO, std::vector<cd>(3));
    EXPECT_EQ(fout[1], cd(inf, -inf));
    EXPECT_EQ(fout[2], cd(0, -2));
}

// An infinite value far from the edges, met by outputs computed in place in
// runs.
struct FarInfinity {
    int a, offset;
    int coefficients;  // how many the synthesis reads
    int at;            // where the synthesis meets its infinite coefficient
};

// For each case: the analysis of 64 random samples with sample 30 infinite,
// and the synthesis of random coefficients with one infinite, into random
// fout0; both by a three-tap filter, against the references.  The infinite
// products are recovered (infinite results, no NaN anywhere), and the other
// outputs of those runs keep their values.
template <class RunAnalysis, class Analysis, class RunSynthesis, class Synthesis>
void expect_far_infinities_recovered(const RunAnalysis &run_convsub, Analysis analysis,
                                     const RunSynthesis &run_upconv, Synthesis synthesis,
                                     std::span<const FarInfinity> cases) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<cd> g = {cd(0, 1), cd(0, 2), cd(-1, 0)};
    const int L = 64;
    for (const FarInfinity &k : cases) {
        SCOPED_TRACE("a=" + std::to_string(k.a));
        auto f = random_data<cd>(L, 21);
        f[30] = cd(inf, inf);
        const auto c = run_convsub(f, g, k.a, k.offset, EXT_ZERO);
        EXPECT_TRUE(fbref::identical(c, analysis(f, g, k.a, k.offset, EXT_ZERO)));
        EXPECT_TRUE(infinite_without_nan(c));

        auto coef = random_data<cd>(k.coefficients, 22);
        coef[k.at] = cd(inf, inf);
        const auto fout0 = random_data<cd>(L, 23);
        auto want = fout0;
        synthesis(coef, g, k.a, k.offset, EXT_ZERO, want);
        const auto fout = run_upconv(coef, g, k.a, k.offset, EXT_ZERO, fout0);
        EXPECT_TRUE(fbref::identical(fout, want));
        EXPECT_TRUE(infinite_without_nan(fout));
    }
}

}  // namespace fbtest
