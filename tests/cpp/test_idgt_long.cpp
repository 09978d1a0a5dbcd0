// Full-length inverse DGT (Walnut algorithm): the one-shot engines and the
// workers on a window factorization against the plain-loop synthesis sum,
// the relations between the engines and the phase conventions, adjointness
// to the forward transforms, perfect reconstruction with a canonical dual
// window, infinite products, and sizes outside the domain.
#include "reference.hpp"
#include "tesmal.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using ref::cd;

struct Lat {
    int L, a, M;
    int N() const { return L / a; }
    int M2() const { return M / 2 + 1; }
};

std::ostream &operator<<(std::ostream &os, const Lat &lat) {
    return os << "L" << lat.L << "_a" << lat.a << "_M" << lat.M;
}

const Lat kLattices[] = {
    {24, 2, 6},  // p = 1 (a divides M), d = 4
    {16, 8, 4},  // q = 1 (M divides a), c = 4
    {30, 5, 6},  // d = 1: the short transforms are identities
    {36, 6, 4},  // odd d = 3
    {24, 6, 6},  // a = M
    {48, 4, 6},  // c = 2, p = 2, q = 3, d = 4
    {60, 4, 5},  // c = 1, odd M, d = 3
    {12, 3, 1},  // M = 1: q = 1, p = a, d = N
    {12, 2, 3},  // M = 3: the real engines read rows 0 and 1
    {8, 1, 4},   // a = 1: p = 1, q = M
    // Columns of M = 18, whose complex-to-real transforms FFTW computes
    // destroying their input unless asked to preserve it.
    {36, 2, 18},
};

dgt_phasetype phase(int pt) { return static_cast<dgt_phasetype>(pt); }

using ref::into_guarded;
using ref::is_nan;
using ref::kNaN;
using ref::sentinel;
using ref::zeroed_then_guard;

// The complex engines: idgt_long_d, or idgt_fac_d on the factorization
// made by wfac_cd.
std::vector<cd> complex_engine(bool fac, const std::vector<cd> &coef, const std::vector<cd> &g,
                               const Lat &lat, int W, int pt) {
    return into_guarded<cd>(std::size_t(lat.L) * W, [&](cd *out) {
        if (fac) {
            std::vector<cd> gfac(lat.L);
            wfac_cd(g.data(), lat.L, 1, lat.a, lat.M, gfac.data());
            idgt_fac_d(coef.data(), gfac.data(), lat.L, W, lat.a, lat.M, phase(pt), out);
        } else {
            idgt_long_d(coef.data(), g.data(), lat.L, W, lat.a, lat.M, phase(pt), out);
        }
    });
}

// The real engines: idgtreal_long_d, or idgtreal_fac_d on the full
// factorization made by wfac_d.
std::vector<double> real_engine(bool fac, const std::vector<cd> &coef,
                                const std::vector<double> &g, const Lat &lat, int W, int pt) {
    return into_guarded<double>(std::size_t(lat.L) * W, [&](double *out) {
        if (fac) {
            std::vector<cd> gfac(lat.L);
            wfac_d(g.data(), lat.L, 1, lat.a, lat.M, gfac.data());
            idgtreal_fac_d(coef.data(), gfac.data(), lat.L, W, lat.a, lat.M, phase(pt), out);
        } else {
            idgtreal_long_d(coef.data(), g.data(), lat.L, W, lat.a, lat.M, phase(pt), out);
        }
    });
}

const char *complex_name(bool fac) { return fac ? "idgt_fac_d" : "idgt_long_d"; }
const char *real_name(bool fac) { return fac ? "idgtreal_fac_d" : "idgtreal_long_d"; }

// Each output sample sums M*N products.
std::int64_t terms(const Lat &lat) { return std::int64_t{lat.M} * lat.N(); }

// ---------------------------------------------------------------------------
// Every engine against the synthesis sum, on lattices x channels x phase
// conventions.  The window carries one NaN sample past L, which a read
// beyond sample L - 1 would spread; the coefficients must come back
// unchanged.
// ---------------------------------------------------------------------------

class IdgtLong : public ::testing::TestWithParam<std::tuple<Lat, int, int>> {
  protected:
    const Lat &lat() const { return std::get<0>(GetParam()); }
    int W() const { return std::get<1>(GetParam()); }
    int pt() const { return std::get<2>(GetParam()); }
    bool timeinv() const { return pt() != 0; }
    std::size_t coef_size(int rows) const { return std::size_t(rows) * lat().N() * W(); }
};

TEST_P(IdgtLong, ComplexEnginesMatchSynthesisSum) {
    const Lat &l = lat();
    const auto coef = ref::random_complex(coef_size(l.M), 1);
    auto g = ref::random_complex(l.L, 2);
    const auto want = ref::idgt(coef, g, l.L, W(), l.a, l.M, timeinv());
    g.push_back(cd(kNaN, kNaN));
    const auto before = coef;
    for (bool fac : {false, true}) {
        SCOPED_TRACE(complex_name(fac));
        EXPECT_TRUE(ref::all_close(complex_engine(fac, coef, g, l, W(), pt()), want, terms(l)));
        EXPECT_EQ(coef, before) << "the coefficients were modified";
    }
}

TEST_P(IdgtLong, RealEnginesMatchSynthesisSumOfHermitianExtension) {
    const Lat &l = lat();
    // Random in every stored value, the imaginary parts of rows 0 and M/2
    // included: the column transforms must ignore them and leave them be.
    const auto coef = ref::random_complex(coef_size(l.M2()), 3);
    auto g = ref::random_real(l.L, 4);
    const auto want = ref::real_part(ref::idgt(ref::hermitian_extend(coef, l.M), ref::to_complex(g),
                                               l.L, W(), l.a, l.M, timeinv()));
    g.push_back(kNaN);
    const auto before = coef;
    for (bool fac : {false, true}) {
        SCOPED_TRACE(real_name(fac));
        EXPECT_TRUE(ref::all_close(real_engine(fac, coef, g, l, W(), pt()), want, terms(l)));
        EXPECT_EQ(coef, before) << "the coefficients were modified";
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Lat, int, int>> &info) {
    std::ostringstream name;
    name << std::get<0>(info.param) << "_W" << std::get<1>(info.param) << "_pt"
         << std::get<2>(info.param);
    return name.str();
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtLong,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::Values(1, 2, 3),
                                            ::testing::Values(0, 1, 5)),
                         case_name);

// ---------------------------------------------------------------------------
// Relations
// ---------------------------------------------------------------------------

class IdgtLongRelations : public ::testing::TestWithParam<std::tuple<Lat, int>> {};

// The real engines give the real part of the complex synthesis of the
// Hermitian-extended coefficients with the real window, which is real; the
// imaginary parts of rows 0 and M/2 have no effect.
TEST_P(IdgtLongRelations, RealEnginesAreComplexEngineOnHermitianExtension) {
    const auto &[lat, pt] = GetParam();
    const int W = 2;
    auto coef = ref::random_complex(std::size_t(lat.M2()) * lat.N() * W, 11);
    const auto g = ref::random_real(lat.L, 12);
    const auto full =
        complex_engine(false, ref::hermitian_extend(coef, lat.M), ref::to_complex(g), lat, W, pt);
    EXPECT_TRUE(ref::all_close(ref::imag_part(full), std::vector<double>(full.size()), terms(lat)));
    for (bool fac : {false, true}) {
        SCOPED_TRACE(real_name(fac));
        EXPECT_TRUE(ref::all_close(real_engine(fac, coef, g, lat, W, pt), ref::real_part(full),
                                   terms(lat)));
    }

    const auto others = ref::random_real(coef.size(), 13);
    for (std::size_t i = 0; i < coef.size(); ++i) {
        const int m = static_cast<int>(i % lat.M2());
        if (m == 0 || 2 * m == lat.M) coef[i].imag(4.0 * others[i]);
    }
    for (bool fac : {false, true}) {
        SCOPED_TRACE(std::string(real_name(fac)) + ", other imaginary parts in rows 0 and M/2");
        EXPECT_TRUE(ref::all_close(real_engine(fac, coef, g, lat, W, pt), ref::real_part(full),
                                   terms(lat)));
    }
}

// A single coefficient 1 in row m, column n of channel 1 gives channel 1 the
// window shifted by n a and modulated: g((l - n a) mod L) exp(2 pi i m l / M)
// (m (l - n a) for TIMEINV); the real engines, reading a Hermitian column,
// give the real part times 2 for 0 < m < M/2.  Channel 0 stays zero.
TEST_P(IdgtLongRelations, UnitCoefficientGivesShiftedModulatedWindow) {
    const auto &[lat, pt] = GetParam();
    const int W = 2, L = lat.L, N = lat.N();
    const auto g = ref::random_complex(L, 14);
    const auto gr = ref::random_real(L, 15);
    const std::set<int> rows = {0, std::min(1, lat.M - 1), lat.M / 2, lat.M - 1};
    const std::set<int> columns = {0, 1, N - 1};
    for (int m : rows)
        for (int n : columns) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", n = " + std::to_string(n));
            std::vector<cd> want(std::size_t(L) * W);
            std::vector<double> want_real(std::size_t(L) * W);
            const double weight = m == 0 || 2 * m == lat.M ? 1.0 : 2.0;
            for (int l = 0; l < L; ++l) {
                const int shifted = ref::mod(l - std::int64_t{n} * lat.a, L);
                const cd wave = ref::unit_root(std::int64_t{m} * (pt ? shifted : l), lat.M, +1);
                want[L + l] = g[shifted] * wave;
                want_real[L + l] = weight * gr[shifted] * wave.real();
            }
            std::vector<cd> coef(std::size_t(lat.M) * N * W, 0.0);
            coef[m + std::size_t(n) * lat.M + std::size_t(lat.M) * N] = 1.0;
            for (bool fac : {false, true}) {
                SCOPED_TRACE(complex_name(fac));
                EXPECT_TRUE(
                    ref::all_close(complex_engine(fac, coef, g, lat, W, pt), want, terms(lat)));
            }
            if (m >= lat.M2()) continue;
            std::vector<cd> half(std::size_t(lat.M2()) * N * W, 0.0);
            half[m + std::size_t(n) * lat.M2() + std::size_t(lat.M2()) * N] = 1.0;
            for (bool fac : {false, true}) {
                SCOPED_TRACE(real_name(fac));
                EXPECT_TRUE(
                    ref::all_close(real_engine(fac, half, gr, lat, W, pt), want_real, terms(lat)));
            }
        }
}

// <dgt(f), c> = <f, idgt(c)> for each engine and its forward twin:
// dgt_long_cd for the complex engines; for the real engines dgtreal_long_d
// with the real inner product of the half coefficients, and dgt_long_d (all
// rows) with the Hermitian-extended coefficients.
TEST_P(IdgtLongRelations, EnginesAreAdjointsOfForwardTransforms) {
    const auto &[lat, pt] = GetParam();
    const int W = 2, L = lat.L, N = lat.N(), M = lat.M;
    {
        const auto f = ref::random_complex(std::size_t(L) * W, 16);
        const auto g = ref::random_complex(L, 17);
        const auto c = ref::random_complex(std::size_t(M) * N * W, 18);
        std::vector<cd> Af(c.size(), cd(kNaN, kNaN));
        dgt_long_cd(f.data(), g.data(), L, W, lat.a, M, phase(pt), Af.data());
        for (bool fac : {false, true}) {
            SCOPED_TRACE(complex_name(fac));
            EXPECT_TRUE(ref::same_inner(ref::inner(Af, c),
                                        ref::inner(f, complex_engine(fac, c, g, lat, W, pt))));
        }
    }
    const auto f = ref::random_real(std::size_t(L) * W, 19);
    const auto g = ref::random_real(L, 20);
    const auto c = ref::random_complex(std::size_t(lat.M2()) * N * W, 21);
    std::vector<cd> half(c.size(), cd(kNaN, kNaN));
    dgtreal_long_d(f.data(), g.data(), L, W, lat.a, M, phase(pt), half.data());
    std::vector<cd> full(std::size_t(M) * N * W, cd(kNaN, kNaN));
    dgt_long_d(f.data(), g.data(), L, W, lat.a, M, phase(pt), full.data());
    for (bool fac : {false, true}) {
        SCOPED_TRACE(real_name(fac));
        const auto synthesized = real_engine(fac, c, g, lat, W, pt);
        EXPECT_TRUE(ref::same_inner(ref::inner_half(half, c, M), ref::inner(f, synthesized)));
        EXPECT_TRUE(ref::same_inner(ref::inner(full, ref::hermitian_extend(c, M)),
                                    ref::inner(f, synthesized)));
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtLongRelations,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::Values(0, 1)),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param) << "_pt" << std::get<1>(info.param);
                             return name.str();
                         });

// With a a multiple of M every lattice point n a is a multiple of M, so the
// two phase conventions give the same signal.
TEST(IdgtLongPhase, HopMultipleOfChannelsMakesConventionsEqual) {
    const Lat lattices[] = {{24, 6, 6}, {12, 3, 3}, {24, 8, 4}, {10, 5, 1}};
    const int W = 2;
    for (const Lat &lat : lattices) {
        std::ostringstream label;
        label << lat;
        SCOPED_TRACE(label.str());
        const auto coef = ref::random_complex(std::size_t(lat.M) * lat.N() * W, 31);
        const auto g = ref::random_complex(lat.L, 32);
        const auto half = ref::random_complex(std::size_t(lat.M2()) * lat.N() * W, 33);
        const auto gr = ref::random_real(lat.L, 34);
        for (bool fac : {false, true}) {
            SCOPED_TRACE(fac ? "factorization" : "window");
            EXPECT_TRUE(ref::all_close(complex_engine(fac, coef, g, lat, W, TIMEINV),
                                       complex_engine(fac, coef, g, lat, W, FREQINV), terms(lat)));
            EXPECT_TRUE(ref::all_close(real_engine(fac, half, gr, lat, W, TIMEINV),
                                       real_engine(fac, half, gr, lat, W, FREQINV), terms(lat)));
        }
    }
}

// ---------------------------------------------------------------------------
// Perfect reconstruction: analysis with a window of at most M samples
// (zero-extended to L), synthesis with its canonical dual, which for such a
// window is g / S with the diagonal frame operator S.
// ---------------------------------------------------------------------------

struct Painless {
    Lat lat;
    int gl;  // the support of the window, <= M and >= a
};

std::ostream &operator<<(std::ostream &os, const Painless &p) {
    return os << p.lat << "_gl" << p.gl;
}

const Painless kPainless[] = {
    {{24, 2, 4}, 4},  // a divides M
    {{24, 3, 6}, 6},
    {{36, 4, 6}, 6},  // a does not divide M
    {{20, 2, 5}, 5},  // odd M, odd support
    {{12, 4, 4}, 4},  // a = M: S = M |g|^2
    {{30, 5, 6}, 6},  // d = 1
    {{24, 2, 6}, 3},  // support shorter than M
};

// A centred window of gl samples bounded away from zero, so that S is.
template <class T>
std::vector<T> bounded_window(int gl, unsigned seed);
template <>
std::vector<cd> bounded_window<cd>(int gl, unsigned seed) {
    auto g = ref::random_complex(gl, seed);
    for (auto &v : g) v = 1.0 + 0.5 * v;
    return g;
}
template <>
std::vector<double> bounded_window<double>(int gl, unsigned seed) {
    auto g = ref::random_real(gl, seed);
    for (auto &v : g) v = 1.0 + 0.5 * v;
    return g;
}

class IdgtLongRoundTrip : public ::testing::TestWithParam<std::tuple<Painless, int>> {};

TEST_P(IdgtLongRoundTrip, DualWindowReconstructsSignal) {
    const auto &[p, pt] = GetParam();
    const Lat &lat = p.lat;
    const int W = 2, L = lat.L, N = lat.N();
    {
        SCOPED_TRACE("dgt_long_cd, idgt_long_d and idgt_fac_d");
        const auto g = ref::fir_to_long(bounded_window<cd>(p.gl, 41), p.gl, L);
        const auto dual = ref::painless_dual(g, L, lat.a, lat.M);
        const auto f = ref::random_complex(std::size_t(L) * W, 42);
        std::vector<cd> c(std::size_t(lat.M) * N * W, cd(kNaN, kNaN));
        dgt_long_cd(f.data(), g.data(), L, W, lat.a, lat.M, phase(pt), c.data());
        for (bool fac : {false, true})
            EXPECT_TRUE(ref::all_close(complex_engine(fac, c, dual, lat, W, pt), f, terms(lat)))
                << complex_name(fac);
    }
    {
        SCOPED_TRACE("dgtreal_long_d, idgtreal_long_d and idgtreal_fac_d");
        const auto g = ref::fir_to_long(bounded_window<double>(p.gl, 43), p.gl, L);
        const auto dual = ref::painless_dual(g, L, lat.a, lat.M);
        const auto f = ref::random_real(std::size_t(L) * W, 44);
        std::vector<cd> c(std::size_t(lat.M2()) * N * W, cd(kNaN, kNaN));
        dgtreal_long_d(f.data(), g.data(), L, W, lat.a, lat.M, phase(pt), c.data());
        for (bool fac : {false, true})
            EXPECT_TRUE(ref::all_close(real_engine(fac, c, dual, lat, W, pt), f, terms(lat)))
                << real_name(fac);
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtLongRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kPainless),
                                            ::testing::Values(0, 1)),
                         [](const auto &info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param) << "_pt" << std::get<1>(info.param);
                             return name.str();
                         });

// ---------------------------------------------------------------------------
// Infinite products: the block products recover infinite results as C's
// complex multiplication does.
// ---------------------------------------------------------------------------

// L = a = 3, M = 1: c = 1, p = 3, q = 1, d = 1, so every transform in the
// path has length 1 and f(l) = coef * g[l] is one block product each: the
// products of ref::InfiniteProducts.
TEST(IdgtLongInfinity, BlockProductsRecoverInfiniteResults) {
    const ref::InfiniteProducts k;
    ASSERT_TRUE(k.plain_formula_fails());
    const Lat lat{3, 3, 1};
    for (int pt : {0, 1})
        for (bool fac : {false, true}) {
            SCOPED_TRACE(std::string(complex_name(fac)) + (pt ? ", TIMEINV" : ", FREQINV"));
            EXPECT_TRUE(ref::identical(complex_engine(fac, k.coef, k.g, lat, 1, pt), k.want));
        }
}

// ---------------------------------------------------------------------------
// Sizes outside the domain, and W = 0: no input is read (null pointers), the
// L*W samples are zeroed when L >= 0 and W >= 0, and nothing after them is
// written.
// ---------------------------------------------------------------------------

struct Invalid {
    const char *name;
    int L, a, M, W;
};

std::ostream &operator<<(std::ostream &os, const Invalid &row) { return os << row.name; }

const Invalid kInvalid[] = {
    {"L_not_multiple_of_lcm", 25, 5, 6, 1},    // lcm(5, 6) = 30
    {"L_multiple_of_a_not_lcm", 20, 4, 6, 2},  // lcm = 12
    {"L_multiple_of_M_not_a", 12, 5, 4, 2},
    {"L_not_multiple_of_a", 10, 4, 2, 1},
    {"L_zero", 0, 2, 4, 1},
    {"L_negative", -12, 3, 4, 1},
    {"L_and_W_negative", -12, 3, 4, -2},
    {"a_zero", 12, 0, 4, 1},
    {"a_negative", 12, -3, 4, 2},
    {"M_zero", 12, 3, 0, 1},
    {"M_negative", 12, 3, -2, 1},
    {"W_negative", 12, 3, 4, -1},
    {"W_zero", 12, 3, 4, 0},  // a valid lattice: nothing to write
};

class IdgtLongDomain : public ::testing::TestWithParam<Invalid> {};

TEST_P(IdgtLongDomain, ZeroSignalsAndNothingRead) {
    const auto [name, L, a, M, W] = GetParam();
    const std::size_t count = L >= 0 && W >= 0 ? std::size_t(L) * W : 0;
    for (int pt : {0, 1}) {
        SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
        std::vector<cd> out(count + 1, sentinel<cd>());
        idgt_long_d(nullptr, nullptr, L, W, a, M, phase(pt), out.data());
        EXPECT_TRUE(zeroed_then_guard(out, count)) << "idgt_long_d";
        std::fill(out.begin(), out.end(), sentinel<cd>());
        idgt_fac_d(nullptr, nullptr, L, W, a, M, phase(pt), out.data());
        EXPECT_TRUE(zeroed_then_guard(out, count)) << "idgt_fac_d";
        std::vector<double> outr(count + 1, kNaN);
        idgtreal_long_d(nullptr, nullptr, L, W, a, M, phase(pt), outr.data());
        EXPECT_TRUE(zeroed_then_guard(outr, count)) << "idgtreal_long_d";
        std::fill(outr.begin(), outr.end(), kNaN);
        idgtreal_fac_d(nullptr, nullptr, L, W, a, M, phase(pt), outr.data());
        EXPECT_TRUE(zeroed_then_guard(outr, count)) << "idgtreal_fac_d";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdgtLongDomain, ::testing::ValuesIn(kInvalid),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
