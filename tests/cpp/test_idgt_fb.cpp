// FIR-window inverse DGT (filter bank): the three engines against the
// plain-loop FIR synthesis sum, windows whose length is not a multiple of M,
// the relations between the engines and to the full-length route,
// adjointness to the forward FIR engines, perfect reconstruction with a
// canonical dual window, infinite products, and sizes outside the domain.
#include "reference.hpp"
#include "tesmal.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using ref::cd;

struct Lattice {
    const char *label;
    int L, a, gl, M;
    int N() const { return L / a; }
    int M2() const { return M / 2 + 1; }
};

void PrintTo(const Lattice &l, std::ostream *os) {
    *os << l.label << " (L = " << l.L << ", a = " << l.a << ", gl = " << l.gl
        << ", M = " << l.M << ")";
}

dgt_phasetype phase(int pt) { return static_cast<dgt_phasetype>(pt); }

using ref::into_guarded;
using ref::is_nan;
using ref::kNaN;
using ref::sentinel;
using ref::zeroed_then_guard;

std::vector<cd> fb(const std::vector<cd> &coef, const std::vector<cd> &g, const Lattice &lat,
                   int W, int pt) {
    return into_guarded<cd>(std::size_t(lat.L) * W, [&](cd *out) {
        idgt_fb_d(coef.data(), g.data(), lat.L, lat.gl, W, lat.a, lat.M, phase(pt), out);
    });
}

std::vector<cd> fb_r(const std::vector<cd> &coef, const std::vector<double> &g,
                     const Lattice &lat, int W) {
    return into_guarded<cd>(std::size_t(lat.L) * W, [&](cd *out) {
        idgt_fb_r_d(coef.data(), g.data(), lat.L, lat.gl, W, lat.a, lat.M, out);
    });
}

std::vector<double> fb_real(const std::vector<cd> &coef, const std::vector<double> &g,
                            const Lattice &lat, int W, int pt) {
    return into_guarded<double>(std::size_t(lat.L) * W, [&](double *out) {
        idgtreal_fb_d(coef.data(), g.data(), lat.L, lat.gl, W, lat.a, lat.M, phase(pt), out);
    });
}

// The window with its taps at the natural positions (gl/M)*M ... gl - 1
// (times -gl/2 + (gl/M)*M and later, the latest ones) set to zero: the
// positions that carry no products.
template <class T>
std::vector<T> carried_taps(std::vector<T> g, int gl, int M) {
    const int glh = gl / 2;
    for (int k = gl / M * M; k < gl; ++k) g[ref::mod(k - glh, gl)] = T{};
    return g;
}

// Each output sample sums at most (gl/a + 1)*M products.
std::int64_t terms(const Lattice &lat) {
    return std::int64_t{lat.M} * (lat.gl / lat.a + 1);
}

// ---------------------------------------------------------------------------
// Every engine against the FIR synthesis sum
// ---------------------------------------------------------------------------

const Lattice kLattices[] = {
    // One block; column 0 wraps at the start, column 5 at the end.
    {"single_block", 24, 4, 8, 8},
    // Column 0 adds its first four products to samples 20 ... 23, the
    // next four to samples 0 ... 3.
    {"two_blocks_wrapping", 24, 4, 8, 4},
    // glh = 0, M = 1: coef(0, n) g[0] at sample n a.
    {"unit_window", 10, 2, 1, 1},
    // gl = M: one block, glh = 2 = a.
    {"window_of_M_samples", 16, 2, 4, 4},
    // Leading, inner and trailing columns.
    {"three_ranges", 16, 4, 12, 4},
    // No inner column; odd M not dividing L.
    {"no_inner_column", 12, 4, 10, 5},
    // Three blocks, M = 3 (two real rows).
    {"M_three_three_blocks", 27, 3, 9, 3},
    // a does not divide M, M does not divide L.
    {"M_not_dividing_L", 36, 6, 16, 8},
    // The window as long as the signal: every column wraps.
    {"window_as_long_as_signal", 12, 3, 12, 4},
    // a = 1: many wrapping columns.
    {"unit_hop", 8, 1, 8, 4},
    // a does not divide L: N = 2, and sample 8, 9 only wrap-around.
    {"hop_not_dividing_L", 10, 4, 2, 2},
    // a does not divide L, the last column wraps at the end.
    {"hop_not_dividing_L_wrapping", 10, 3, 10, 5},
    // gl not a multiple of M: two of two and a half blocks.
    {"partial_block", 24, 4, 10, 4},
    // Odd gl = 7, glh = 3, two blocks of 3 and one tap left.
    {"odd_window_partial_block", 20, 2, 7, 3},
    // gl < M: no whole block, all zero.
    {"window_shorter_than_M", 12, 3, 3, 4},
    // gl = L, not a multiple of M, M not dividing L.
    {"whole_signal_partial_block", 15, 5, 15, 4},
};

class IdgtFb : public ::testing::TestWithParam<std::tuple<Lattice, int>> {};

// The coefficients must come back unchanged, and the taps that carry no
// products (gl mod M of them) must not matter.
TEST_P(IdgtFb, EnginesMatchFirSynthesisSum) {
    const auto &[lat, pt] = GetParam();
    const bool timeinv = pt != 0;
    for (int W = 1; W <= 3; ++W) {
        SCOPED_TRACE("W = " + std::to_string(W));
        const std::size_t full = std::size_t(lat.M) * lat.N() * W;
        const std::size_t half = std::size_t(lat.M2()) * lat.N() * W;
        const auto coef = ref::random_complex(full, 100u + W);
        const auto g = ref::random_complex(lat.gl, 110u + W);
        const auto gr = ref::random_real(lat.gl, 120u + W);
        const auto coef_half = ref::random_complex(half, 130u + W);
        const auto kept = carried_taps(g, lat.gl, lat.M);
        const auto kept_r = carried_taps(gr, lat.gl, lat.M);
        {
            SCOPED_TRACE("idgt_fb_d");
            EXPECT_TRUE(ref::all_close(
                fb(coef, g, lat, W, pt),
                ref::idgt_fir(coef, kept, lat.L, lat.gl, W, lat.a, lat.M, timeinv), terms(lat)));
        }
        if (pt == 0) {
            // No phase parameter: always frequency-invariant.
            SCOPED_TRACE("idgt_fb_r_d");
            EXPECT_TRUE(ref::all_close(
                fb_r(coef, gr, lat, W),
                ref::idgt_fir(coef, kept_r, lat.L, lat.gl, W, lat.a, lat.M, false), terms(lat)));
        }
        {
            SCOPED_TRACE("idgtreal_fb_d");
            EXPECT_TRUE(ref::all_close(
                fb_real(coef_half, gr, lat, W, pt),
                ref::real_part(ref::idgt_fir(ref::hermitian_extend(coef_half, lat.M), kept_r,
                                             lat.L, lat.gl, W, lat.a, lat.M, timeinv)),
                terms(lat)));
        }
        EXPECT_EQ(coef, ref::random_complex(full, 100u + W)) << "coefficients modified";
        EXPECT_EQ(coef_half, ref::random_complex(half, 130u + W)) << "coefficients modified";
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtFb,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::Values(0, 1, 5)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) + "_pt" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Relations between the engines, and adjointness
// ---------------------------------------------------------------------------

class IdgtFbRelations : public ::testing::TestWithParam<Lattice> {};

// idgt_fb_r_d is idgt_fb_d with the real window as complex and FREQINV;
// idgtreal_fb_d is the real part of idgt_fb_d on the Hermitian-extended
// coefficients with the real window, which is real, and the imaginary parts
// of its rows 0 and M/2 have no effect.
TEST_P(IdgtFbRelations, RealWindowEnginesAreComplexEngineWithRealWindow) {
    const Lattice &lat = GetParam();
    const int W = 2;
    const auto gr = ref::random_real(lat.gl, 201);
    const auto gc = ref::to_complex(gr);
    const auto coef = ref::random_complex(std::size_t(lat.M) * lat.N() * W, 202);
    EXPECT_TRUE(ref::all_close(fb_r(coef, gr, lat, W), fb(coef, gc, lat, W, FREQINV), terms(lat)))
        << "idgt_fb_r_d";

    auto half = ref::random_complex(std::size_t(lat.M2()) * lat.N() * W, 203);
    for (int pt : {0, 1}) {
        SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
        const auto full = fb(ref::hermitian_extend(half, lat.M), gc, lat, W, pt);
        EXPECT_TRUE(
            ref::all_close(ref::imag_part(full), std::vector<double>(full.size()), terms(lat)));
        EXPECT_TRUE(ref::all_close(fb_real(half, gr, lat, W, pt), ref::real_part(full), terms(lat)))
            << "idgtreal_fb_d";
        auto other = half;
        const auto parts = ref::random_real(other.size(), 204);
        for (std::size_t i = 0; i < other.size(); ++i) {
            const int m = static_cast<int>(i % lat.M2());
            if (m == 0 || 2 * m == lat.M) other[i].imag(4.0 * parts[i]);
        }
        EXPECT_TRUE(
            ref::all_close(fb_real(other, gr, lat, W, pt), ref::real_part(full), terms(lat)))
            << "idgtreal_fb_d with other imaginary parts in rows 0 and M/2";
    }
}

// <dgt(f), c> = <f, idgt(c)> for each engine and its forward twin:
// dgt_fb_cd for idgt_fb_d, and with the real window as complex and FREQINV
// for idgt_fb_r_d; for idgtreal_fb_d, dgtreal_fb_d with the real inner
// product of the half coefficients and dgt_fb_d (all rows) with the
// Hermitian-extended coefficients.  Windows whose length is not a multiple
// of M included: the engines drop the same taps as the forward transforms.
TEST_P(IdgtFbRelations, EnginesAreAdjointsOfForwardTransforms) {
    const Lattice &lat = GetParam();
    const int W = 2, L = lat.L, N = lat.N(), M = lat.M;
    const std::size_t full_size = std::size_t(M) * N * W, half_size = std::size_t(lat.M2()) * N * W;
    const auto f = ref::random_complex(std::size_t(L) * W, 211);
    const auto g = ref::random_complex(lat.gl, 212);
    const auto c = ref::random_complex(full_size, 213);
    const auto fr = ref::random_real(std::size_t(L) * W, 214);
    const auto gr = ref::random_real(lat.gl, 215);
    const auto gc = ref::to_complex(gr);
    const auto ch = ref::random_complex(half_size, 216);
    for (int pt : {0, 1}) {
        SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
        std::vector<cd> Af(full_size, sentinel<cd>());
        dgt_fb_cd(f.data(), g.data(), L, lat.gl, W, lat.a, M, phase(pt), Af.data());
        EXPECT_TRUE(ref::same_inner(ref::inner(Af, c), ref::inner(f, fb(c, g, lat, W, pt))))
            << "idgt_fb_d";

        if (pt == 0) {
            dgt_fb_cd(f.data(), gc.data(), L, lat.gl, W, lat.a, M, FREQINV, Af.data());
            EXPECT_TRUE(ref::same_inner(ref::inner(Af, c), ref::inner(f, fb_r(c, gr, lat, W))))
                << "idgt_fb_r_d";
        }

        const auto synthesized = fb_real(ch, gr, lat, W, pt);
        std::vector<cd> half(half_size, sentinel<cd>());
        dgtreal_fb_d(fr.data(), gr.data(), L, lat.gl, W, lat.a, M, phase(pt), half.data());
        EXPECT_TRUE(ref::same_inner(ref::inner_half(half, ch, M), ref::inner(fr, synthesized)))
            << "idgtreal_fb_d against dgtreal_fb_d";
        std::vector<cd> full(full_size, sentinel<cd>());
        dgt_fb_d(fr.data(), gr.data(), L, lat.gl, W, lat.a, M, phase(pt), full.data());
        EXPECT_TRUE(ref::same_inner(ref::inner(full, ref::hermitian_extend(ch, M)),
                                    ref::inner(fr, synthesized)))
            << "idgtreal_fb_d against dgt_fb_d";
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtFbRelations, ::testing::ValuesIn(kLattices),
                         [](const auto &info) { return std::string(info.param.label); });

// With M dividing L and gl a multiple of M, each engine equals its
// full-length counterpart with the window zero-extended to L samples around
// its centre (gl = L: the window itself).
TEST(IdgtFbFullLength, EqualsFullLengthRouteWithExtendedWindow) {
    const Lattice lattices[] = {
        {"window_as_long_as_signal", 12, 3, 12, 4},
        {"whole_signal_a_not_dividing_M", 24, 4, 24, 6},
        {"whole_signal_M_one", 6, 2, 6, 1},
        {"short_window", 24, 4, 8, 8},
        {"short_window_three_blocks", 18, 3, 9, 3},
    };
    const int W = 2;
    for (const Lattice &lat : lattices) {
        SCOPED_TRACE(lat.label);
        const int L = lat.L, N = lat.N();
        const auto coef = ref::random_complex(std::size_t(lat.M) * N * W, 221);
        const auto half = ref::random_complex(std::size_t(lat.M2()) * N * W, 222);
        const auto g = ref::random_complex(lat.gl, 223);
        const auto gr = ref::random_real(lat.gl, 224);
        const auto gL = ref::fir_to_long(g, lat.gl, L);
        const auto grL = ref::fir_to_long(gr, lat.gl, L);
        const auto grL_c = ref::to_complex(grL);
        for (int pt : {0, 1}) {
            SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
            std::vector<cd> want(std::size_t(L) * W, sentinel<cd>());
            idgt_long_d(coef.data(), gL.data(), L, W, lat.a, lat.M, phase(pt), want.data());
            EXPECT_TRUE(ref::all_close(fb(coef, g, lat, W, pt), want, terms(lat))) << "idgt_fb_d";
            std::vector<double> want_real(std::size_t(L) * W, kNaN);
            idgtreal_long_d(half.data(), grL.data(), L, W, lat.a, lat.M, phase(pt),
                            want_real.data());
            EXPECT_TRUE(ref::all_close(fb_real(half, gr, lat, W, pt), want_real, terms(lat)))
                << "idgtreal_fb_d";
        }
        std::vector<cd> want(std::size_t(L) * W, sentinel<cd>());
        idgt_long_d(coef.data(), grL_c.data(), L, W, lat.a, lat.M, FREQINV, want.data());
        EXPECT_TRUE(ref::all_close(fb_r(coef, gr, lat, W), want, terms(lat))) << "idgt_fb_r_d";
    }
}

// With a a multiple of M every lattice point is a multiple of M, so the two
// phase conventions give the same signal, whether or not M divides L.
TEST(IdgtFbPhase, HopMultipleOfChannelsMakesConventionsEqual) {
    const Lattice lattices[] = {
        {"a_equals_M", 24, 4, 8, 4},
        {"a_twice_M", 24, 8, 8, 4},
        {"a_equals_M_odd", 12, 3, 6, 3},
        {"M_not_dividing_L", 14, 4, 8, 4},
    };
    const int W = 2;
    for (const Lattice &lat : lattices) {
        SCOPED_TRACE(lat.label);
        const auto coef = ref::random_complex(std::size_t(lat.M) * lat.N() * W, 231);
        const auto half = ref::random_complex(std::size_t(lat.M2()) * lat.N() * W, 232);
        const auto g = ref::random_complex(lat.gl, 233);
        const auto gr = ref::random_real(lat.gl, 234);
        EXPECT_TRUE(ref::all_close(fb(coef, g, lat, W, TIMEINV), fb(coef, g, lat, W, FREQINV),
                                   terms(lat)))
            << "idgt_fb_d";
        EXPECT_TRUE(ref::all_close(fb_real(half, gr, lat, W, TIMEINV),
                                   fb_real(half, gr, lat, W, FREQINV), terms(lat)))
            << "idgtreal_fb_d";
    }
}

// ---------------------------------------------------------------------------
// Perfect reconstruction: a window of gl = M samples (support at most M) on a
// lattice with a <= M dividing L and M dividing L has the canonical dual
// g / S, S the diagonal of the frame operator.
// ---------------------------------------------------------------------------

const Lattice kPainless[] = {
    {"a_dividing_M", 24, 2, 4, 4},
    {"a_half_of_M", 24, 3, 6, 6},
    {"a_not_dividing_M", 36, 4, 6, 6},
    {"odd_M", 20, 2, 5, 5},
    {"a_equals_M", 12, 4, 4, 4},
    {"d_one", 30, 5, 6, 6},
};

// A centred window of gl samples bounded away from zero, so that S is.
template <class T>
std::vector<T> bounded_window(int gl, unsigned seed) {
    std::vector<T> g;
    if constexpr (std::is_same_v<T, cd>)
        g = ref::random_complex(gl, seed);
    else
        g = ref::random_real(gl, seed);
    for (auto &v : g) v = 1.0 + 0.5 * v;
    return g;
}

// The canonical dual of a centred window in the same layout.
template <class T>
std::vector<T> fir_dual(const std::vector<T> &g, const Lattice &lat) {
    return ref::long_to_fir(ref::painless_dual(ref::fir_to_long(g, lat.gl, lat.L), lat.L, lat.a,
                                               lat.M),
                            lat.L, lat.gl);
}

class IdgtFbRoundTrip : public ::testing::TestWithParam<std::tuple<Lattice, int>> {};

TEST_P(IdgtFbRoundTrip, DualWindowReconstructsSignal) {
    const auto &[lat, pt] = GetParam();
    const int W = 2, L = lat.L, N = lat.N();
    const std::size_t full_size = std::size_t(lat.M) * N * W;
    {
        const auto g = bounded_window<cd>(lat.gl, 241);
        const auto f = ref::random_complex(std::size_t(L) * W, 242);
        std::vector<cd> c(full_size, sentinel<cd>());
        dgt_fb_cd(f.data(), g.data(), L, lat.gl, W, lat.a, lat.M, phase(pt), c.data());
        EXPECT_TRUE(ref::all_close(fb(c, fir_dual(g, lat), lat, W, pt), f, terms(lat)))
            << "dgt_fb_cd, idgt_fb_d";
    }
    const auto gr = bounded_window<double>(lat.gl, 243);
    const auto dual_r = fir_dual(gr, lat);
    if (pt == 0) {
        const auto gc = ref::to_complex(gr);
        const auto f = ref::random_complex(std::size_t(L) * W, 244);
        std::vector<cd> c(full_size, sentinel<cd>());
        dgt_fb_cd(f.data(), gc.data(), L, lat.gl, W, lat.a, lat.M, FREQINV, c.data());
        EXPECT_TRUE(ref::all_close(fb_r(c, dual_r, lat, W), f, terms(lat)))
            << "dgt_fb_cd, idgt_fb_r_d";
    }
    {
        const auto f = ref::random_real(std::size_t(L) * W, 245);
        std::vector<cd> c(std::size_t(lat.M2()) * N * W, sentinel<cd>());
        dgtreal_fb_d(f.data(), gr.data(), L, lat.gl, W, lat.a, lat.M, phase(pt), c.data());
        EXPECT_TRUE(ref::all_close(fb_real(c, dual_r, lat, W, pt), f, terms(lat)))
            << "dgtreal_fb_d, idgtreal_fb_d";
    }
}

INSTANTIATE_TEST_SUITE_P(Lattices, IdgtFbRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kPainless),
                                            ::testing::Values(0, 1)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) + "_pt" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Infinite products: column value times complex window sample recovers
// infinite results as C's complex multiplication does.
// ---------------------------------------------------------------------------

// L = a = gl = 3, M = 1: one column, whose length-1 transform is the
// coefficient itself, so f(l) = coef * g[l]: the window products of
// ref::InfiniteProducts.
TEST(IdgtFbInfinity, WindowProductsRecoverInfiniteResults) {
    const ref::InfiniteProducts k;
    ASSERT_TRUE(k.plain_formula_fails());
    const Lattice lat{"infinite", 3, 3, 3, 1};
    for (int pt : {0, 1}) {
        SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
        EXPECT_TRUE(ref::identical(fb(k.coef, k.g, lat, 1, pt), k.want));
    }
}

// ---------------------------------------------------------------------------
// Sizes outside the domain, and valid sizes with nothing to synthesize: the
// L*W samples are zeroed when L >= 0 and W >= 0 and nothing after them is
// written; no input is read (null pointers) except the window when the sizes
// are valid and there are channels.
// ---------------------------------------------------------------------------

struct Sizes {
    const char *label;
    int L, a, gl, M, W;
    bool valid;
};

void PrintTo(const Sizes &s, std::ostream *os) { *os << s.label; }

const Sizes kSizes[] = {
    {"zero_hop", 16, 0, 8, 4, 1, false},
    {"negative_hop", 16, -2, 8, 4, 2, false},
    {"zero_M", 16, 2, 8, 0, 2, false},
    {"negative_M", 16, 2, 8, -4, 1, false},
    {"empty_window", 16, 2, 0, 4, 2, false},
    {"negative_window", 16, 2, -3, 4, 1, false},
    {"window_longer_than_signal", 16, 2, 20, 4, 3, false},
    {"empty_signal", 0, 2, 8, 4, 1, false},
    {"negative_signal", -8, 2, 4, 4, 1, false},
    {"negative_signal_and_channels", -8, 2, 4, 4, -2, false},
    {"negative_channel_count", 16, 2, 8, 4, -1, false},
    // Valid sizes: no channel; a hop beyond the signal (no column).
    {"no_channels", 16, 2, 8, 4, 0, true},
    {"hop_beyond_signal", 3, 4, 2, 2, 2, true},
};

class IdgtFbDomain : public ::testing::TestWithParam<Sizes> {};

TEST_P(IdgtFbDomain, ZeroSignalsAndNothingRead) {
    const Sizes &s = GetParam();
    const std::size_t count = s.L >= 0 && s.W >= 0 ? std::size_t(s.L) * s.W : 0;
    const bool reads_window = s.valid && s.W > 0;
    const auto g = ref::random_complex(s.gl > 0 ? s.gl : 1, 251);
    const auto gr = ref::random_real(s.gl > 0 ? s.gl : 1, 252);
    const cd *gp = reads_window ? g.data() : nullptr;
    const double *grp = reads_window ? gr.data() : nullptr;
    for (int pt : {0, 1}) {
        SCOPED_TRACE(pt ? "TIMEINV" : "FREQINV");
        std::vector<cd> out(count + 1, sentinel<cd>());
        idgt_fb_d(nullptr, gp, s.L, s.gl, s.W, s.a, s.M, phase(pt), out.data());
        EXPECT_TRUE(zeroed_then_guard(out, count)) << "idgt_fb_d";
        std::fill(out.begin(), out.end(), sentinel<cd>());
        idgt_fb_r_d(nullptr, grp, s.L, s.gl, s.W, s.a, s.M, out.data());
        EXPECT_TRUE(zeroed_then_guard(out, count)) << "idgt_fb_r_d";
        std::vector<double> outr(count + 1, kNaN);
        idgtreal_fb_d(nullptr, grp, s.L, s.gl, s.W, s.a, s.M, phase(pt), outr.data());
        EXPECT_TRUE(zeroed_then_guard(outr, count)) << "idgtreal_fb_d";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdgtFbDomain, ::testing::ValuesIn(kSizes),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
