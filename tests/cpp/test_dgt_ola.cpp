// Overlap-add forward DGT: both families against the plain-loop full-length
// transform with the window zero-extended to the signal length, the block
// boundary cases, windows longer than two blocks, plan reuse, and sizes
// outside the domain.
#include <gtest/gtest.h>

#include <climits>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "reference.hpp"
#include "tesmal.h"

namespace {

using ref::cd;

// ---------------------------------------------------------------------------
// The families, run through one interface
// ---------------------------------------------------------------------------

enum class Route {
    complex_oneshot,  // dgt_ola_d
    complex_plan,     // dgt_ola_init_d with a measured plan
    real_oneshot,     // dgtreal_ola_d
    real_plan,        // dgtreal_ola_init_d with a measured plan
};

const char *route_name(Route r) {
    switch (r) {
        case Route::complex_oneshot:
            return "complex_oneshot";
        case Route::complex_plan:
            return "complex_plan";
        case Route::real_oneshot:
            return "real_oneshot";
        case Route::real_plan:
            return "real_plan";
    }
    return "?";
}
void PrintTo(Route r, std::ostream *os) { *os << route_name(r); }

bool is_real(Route r) {
    return r == Route::real_oneshot || r == Route::real_plan;
}
int rows_of(Route r, int M) { return is_real(r) ? M / 2 + 1 : M; }

const Route kRoutes[] = {Route::complex_oneshot, Route::complex_plan,
                         Route::real_oneshot, Route::real_plan};

struct Data {
    std::vector<cd> fc, gc;
    std::vector<double> fr, gr;
};

Data make_data(int L, int gl, int W, unsigned seed) {
    Data d;
    const std::size_t nf =
        static_cast<std::size_t>(L > 0 ? L : 0) * (W > 0 ? W : 0);
    const std::size_t ng = static_cast<std::size_t>(gl > 0 ? gl : 0);
    d.fc = ref::random_complex(nf, seed);
    d.gc = ref::random_complex(ng, seed + 1);
    d.fr = ref::random_real(nf, seed + 2);
    d.gr = ref::random_real(ng, seed + 3);
    return d;
}

struct Sizes {
    const char *label;
    int L, bl, gl, a, M, W;
};

void PrintTo(const Sizes &s, std::ostream *os) {
    *os << s.label << " (L = " << s.L << ", bl = " << s.bl << ", gl = " << s.gl
        << ", a = " << s.a << ", M = " << s.M << ", W = " << s.W << ")";
}

std::int64_t count_of(Route r, const Sizes &s) {
    if (s.a < 1 || s.M < 1 || s.L < 0 || s.W < 0) return 0;
    return std::int64_t{rows_of(r, s.M)} * (s.L / s.a) * s.W;
}

// Runs the route into out, which the caller sizes and may pre-fill.
void run_into(Route r, const Data &d, const Sizes &s, dgt_phasetype pt,
              cd *out) {
    const cd *fc = d.fc.empty() ? nullptr : d.fc.data();
    const cd *gc = d.gc.empty() ? nullptr : d.gc.data();
    const double *fr = d.fr.empty() ? nullptr : d.fr.data();
    const double *gr = d.gr.empty() ? nullptr : d.gr.data();
    switch (r) {
        case Route::complex_oneshot:
            dgt_ola_d(fc, gc, s.L, s.gl, s.W, s.a, s.M, s.bl, pt, out);
            break;
        case Route::complex_plan: {
            dgt_ola_plan_d plan =
                dgt_ola_init_d(gc, s.gl, s.W, s.a, s.M, s.bl, pt, FFTW_MEASURE);
            dgt_ola_execute_d(plan, fc, s.L, out);
            dgt_ola_done_d(plan);
            break;
        }
        case Route::real_oneshot:
            dgtreal_ola_d(fr, gr, s.L, s.gl, s.W, s.a, s.M, s.bl, pt, out);
            break;
        case Route::real_plan: {
            dgtreal_ola_plan_d plan = dgtreal_ola_init_d(
                gr, s.gl, s.W, s.a, s.M, s.bl, pt, FFTW_MEASURE);
            dgtreal_ola_execute_d(plan, fr, s.L, out);
            dgtreal_ola_done_d(plan);
            break;
        }
    }
}

std::vector<cd> run(Route r, const Data &d, const Sizes &s, dgt_phasetype pt) {
    std::vector<cd> out(static_cast<std::size_t>(count_of(r, s)),
                        cd(-7.0, 3.0));
    run_into(r, d, s, pt, out.data());
    return out;
}

// The full-length transform of the L-periodic signals with the window
// zero-extended to L samples.
std::vector<cd> whole_signal(Route r, const Data &d, int L, int gl, int W,
                             int a, int M, dgt_phasetype pt) {
    const bool timeinv = pt != FREQINV;
    if (is_real(r)) {
        std::vector<double> gL(static_cast<std::size_t>(L));
        fir2long_r_d(d.gr.data(), gl, L, gL.data());
        std::vector<double> f(
            d.fr.begin(), d.fr.begin() + static_cast<std::ptrdiff_t>(L) * W);
        return ref::dgt(f, gL, L, W, a, M, timeinv, rows_of(r, M));
    }
    std::vector<cd> gL(static_cast<std::size_t>(L));
    fir2long_c_d(d.gc.data(), gl, L, gL.data());
    std::vector<cd> f(d.fc.begin(),
                      d.fc.begin() + static_cast<std::ptrdiff_t>(L) * W);
    return ref::dgt(f, gL, L, W, a, M, timeinv);
}

std::int64_t terms(const Sizes &s) { return std::int64_t{s.L} + s.M; }

const char *pt_name(dgt_phasetype pt) {
    return pt == FREQINV ? "freqinv" : "timeinv";
}

// ---------------------------------------------------------------------------
// Against the transform of the whole signal
// ---------------------------------------------------------------------------

const Sizes kExact[] = {
    {"two_blocks", 16, 8, 8, 2, 4, 1},
    {"four_blocks_three_channels", 32, 8, 4, 2, 4, 3},
    // gl = 2 bl: the overhang fills the neighbouring blocks completely.
    {"overhang_of_a_whole_block", 24, 4, 8, 2, 4, 2},
    // a does not divide M.
    {"hop_not_dividing_M", 18, 6, 6, 3, 6, 2},
    // One block: both overhangs fold back into it.
    {"one_block", 8, 8, 8, 2, 4, 2},
    // Odd M: (M + 1) / 2 real rows.
    {"odd_M", 18, 6, 6, 3, 3, 1},
    // gl = 0: the window is zero and so is the transform.
    {"empty_window", 16, 8, 0, 2, 4, 2},
    // gl > 2 bl: the overhang wraps past the neighbouring blocks.
    {"window_of_three_blocks", 12, 4, 12, 2, 4, 1},
    {"window_of_three_blocks_longer_signal", 24, 4, 12, 2, 4, 2},
    // gl > 2 bl with the overhang wrapping more than once around the signal.
    {"window_as_long_as_signal", 20, 4, 20, 2, 4, 1},
};

using ExactParam = std::tuple<Sizes, Route, dgt_phasetype>;
class OlaExact : public ::testing::TestWithParam<ExactParam> {};

TEST_P(OlaExact, EqualsTransformOfWholeSignal) {
    const auto &[s, route, pt] = GetParam();
    const Data d = make_data(s.L, s.gl, s.W, 200);
    EXPECT_TRUE(ref::all_close(
        run(route, d, s, pt),
        whole_signal(route, d, s.L, s.gl, s.W, s.a, s.M, pt), terms(s)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OlaExact,
                         ::testing::Combine(::testing::ValuesIn(kExact),
                                            ::testing::ValuesIn(kRoutes),
                                            ::testing::Values(FREQINV,
                                                              TIMEINV)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) +
                                    "_" + route_name(std::get<1>(info.param)) +
                                    "_" + pt_name(std::get<2>(info.param));
                         });

class OlaRoutes : public ::testing::TestWithParam<Route> {};

// With the time-invariant phase the block transforms need no phase
// reference shared with the whole signal, so bl need not be a multiple of M;
// with the frequency-invariant phase the same sizes give something else.
TEST_P(OlaRoutes, TimeInvariantExactWhenBlockIsNotMultipleOfM) {
    const Route route = GetParam();
    const Sizes s{"bl_not_multiple_of_M", 16, 4, 4, 2, 8, 2};
    const Data d = make_data(s.L, s.gl, s.W, 210);
    EXPECT_TRUE(ref::all_close(
        run(route, d, s, TIMEINV),
        whole_signal(route, d, s.L, s.gl, s.W, s.a, s.M, TIMEINV), terms(s)));
    EXPECT_FALSE(ref::all_close(
        run(route, d, s, FREQINV),
        whole_signal(route, d, s.L, s.gl, s.W, s.a, s.M, FREQINV), terms(s)));
}

// gl = a: no overhang, so every output column holds only the samples of
// its own block: the transform of the signal restricted to that block.
TEST_P(OlaRoutes, WindowOfOneHopAddsNoOverhang) {
    const Route route = GetParam();
    const Sizes s{"window_of_one_hop", 16, 4, 2, 2, 2, 2};
    const Data d = make_data(s.L, s.gl, s.W, 220);
    const int rows = rows_of(route, s.M), N = s.L / s.a, Nblk = s.bl / s.a;
    std::vector<cd> want(static_cast<std::size_t>(rows) * N * s.W);
    for (int k = 0; k < s.L / s.bl; ++k) {
        Data masked = d;
        for (int w = 0; w < s.W; ++w)
            for (int l = 0; l < s.L; ++l)
                if (l / s.bl != k) {
                    masked.fc[l + std::size_t(w) * s.L] = 0;
                    masked.fr[l + std::size_t(w) * s.L] = 0;
                }
        const auto part =
            whole_signal(route, masked, s.L, s.gl, s.W, s.a, s.M, FREQINV);
        for (int w = 0; w < s.W; ++w)
            for (int n = k * Nblk; n < (k + 1) * Nblk; ++n)
                for (int m = 0; m < rows; ++m) {
                    const std::size_t i =
                        m + std::size_t(n) * rows + std::size_t(w) * rows * N;
                    want[i] = part[i];
                }
    }
    const auto got = run(route, d, s, FREQINV);
    EXPECT_TRUE(ref::all_close(got, want, terms(s)));
    // And it is not the whole transform: the window reaches one sample into
    // the previous block.
    EXPECT_FALSE(ref::all_close(
        got, whole_signal(route, d, s.L, s.gl, s.W, s.a, s.M, FREQINV),
        terms(s)));
}

// L = 6 < bl: no block; the output is cleared.
TEST_P(OlaRoutes, SignalShorterThanBlockGivesZeros) {
    const Route route = GetParam();
    const Sizes s{"short_signal", 6, 8, 4, 2, 4, 2};
    const Data d = make_data(s.L, s.gl, s.W, 230);
    const auto got = run(route, d, s, TIMEINV);
    ASSERT_EQ(got.size(),
              static_cast<std::size_t>(rows_of(route, s.M)) * 3 * s.W);
    for (const cd &v : got) EXPECT_EQ(v, cd(0));
}

// L = 20, bl = 8: the last 4 samples are not read and the columns from
// Nb*Nblk = 8 on stay zero; the columns before are the transform of the
// 16-periodic signal of the first 16 samples.
TEST_P(OlaRoutes, SamplesPastTheLastWholeBlockAreIgnored) {
    const Route route = GetParam();
    const Sizes s{"partial_last_block", 20, 8, 8, 2, 4, 2};
    const int rows = rows_of(route, s.M), N = s.L / s.a, Lb = 16, Nb = Lb / s.a;
    Data d = make_data(s.L, s.gl, s.W, 240);
    const auto got = run(route, d, s, FREQINV);

    // The transform of the first Lb samples of each channel.
    Data head = d;
    head.fc.clear();
    head.fr.clear();
    for (int w = 0; w < s.W; ++w)
        for (int l = 0; l < Lb; ++l) {
            head.fc.push_back(d.fc[l + std::size_t(w) * s.L]);
            head.fr.push_back(d.fr[l + std::size_t(w) * s.L]);
        }
    const auto want_head =
        whole_signal(route, head, Lb, s.gl, s.W, s.a, s.M, FREQINV);
    std::vector<cd> want(static_cast<std::size_t>(rows) * N * s.W);
    for (int w = 0; w < s.W; ++w)
        for (int n = 0; n < Nb; ++n)
            for (int m = 0; m < rows; ++m)
                want[m + std::size_t(n) * rows + std::size_t(w) * rows * N] =
                    want_head[m + std::size_t(n) * rows +
                              std::size_t(w) * rows * Nb];
    EXPECT_TRUE(ref::all_close(got, want, terms(s)));
}

// W = 0: nothing is written.
TEST_P(OlaRoutes, NoChannelsLeavesOutputUntouched) {
    const Route route = GetParam();
    const Sizes s{"no_channels", 16, 8, 8, 2, 4, 0};
    const Data d = make_data(s.L, s.gl, 1, 250);
    const cd guard(5.5, -2.25);
    std::vector<cd> out(32, guard);
    run_into(route, d, s, TIMEINV, out.data());
    for (const cd &v : out) EXPECT_EQ(v, guard);
}

INSTANTIATE_TEST_SUITE_P(Families, OlaRoutes, ::testing::ValuesIn(kRoutes),
                         [](const auto &info) {
                             return std::string(route_name(info.param));
                         });

// ---------------------------------------------------------------------------
// Plans
// ---------------------------------------------------------------------------

// One plan serves signals of different lengths, and a second execute on the
// same signal repeats the first.
TEST(OlaPlan, ServesSignalsOfDifferentLengths) {
    const int bl = 8, gl = 8, a = 2, M = 4, W = 2;
    const Data window = make_data(1, gl, 1, 260);
    dgt_ola_plan_d cplan = dgt_ola_init_d(window.gc.data(), gl, W, a, M, bl,
                                          TIMEINV, FFTW_MEASURE);
    dgtreal_ola_plan_d rplan = dgtreal_ola_init_d(window.gr.data(), gl, W, a, M,
                                                  bl, TIMEINV, FFTW_MEASURE);
    for (int L : {16, 40, 8}) {
        SCOPED_TRACE("L = " + std::to_string(L));
        Data d = make_data(L, gl, W, 270u + L);
        d.gc = window.gc;
        d.gr = window.gr;
        const std::size_t N = L / a;
        std::vector<cd> cgot(M * N * W), rgot((M / 2 + 1) * N * W);
        dgt_ola_execute_d(cplan, d.fc.data(), L, cgot.data());
        dgtreal_ola_execute_d(rplan, d.fr.data(), L, rgot.data());
        const Sizes s{"reuse", L, bl, gl, a, M, W};
        EXPECT_TRUE(ref::all_close(
            cgot, whole_signal(Route::complex_plan, d, L, gl, W, a, M, TIMEINV),
            terms(s)));
        EXPECT_TRUE(ref::all_close(
            rgot, whole_signal(Route::real_plan, d, L, gl, W, a, M, TIMEINV),
            terms(s)));

        std::vector<cd> again(cgot.size());
        dgt_ola_execute_d(cplan, d.fc.data(), L, again.data());
        EXPECT_EQ(again, cgot);
    }
    dgt_ola_done_d(cplan);
    dgtreal_ola_done_d(rplan);
}

// ---------------------------------------------------------------------------
// Writes stay inside the output
// ---------------------------------------------------------------------------

// Windows longer than two blocks, also longer than the signal, and gl / a
// odd: every write lands in the rows*N*W values of cout (the guard behind
// them survives) and every value is written.
const Sizes kInBounds[] = {
    {"window_of_three_blocks", 16, 4, 12, 2, 4, 2},
    {"window_longer_than_signal", 8, 4, 12, 2, 4, 2},
    {"window_much_longer_than_signal", 4, 4, 28, 2, 4, 3},
    {"odd_window_in_hops", 24, 8, 6, 2, 4, 2},
    {"odd_window_longer_than_two_blocks", 12, 4, 14, 2, 4, 1},
};

class OlaInBounds : public ::testing::TestWithParam<std::tuple<Sizes, Route>> {
};

TEST_P(OlaInBounds, WritesOnlyInsideOutput) {
    const auto &[s, route] = GetParam();
    const Data d = make_data(s.L, s.gl, s.W, 280);
    const std::size_t count = static_cast<std::size_t>(count_of(route, s));
    const cd guard(1e300, -1e300);
    std::vector<cd> out(count + 64, guard);
    run_into(route, d, s, FREQINV, out.data());
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(std::isfinite(out[i].real()) && std::abs(out[i]) < 1e6)
            << "element " << i;
    for (std::size_t i = count; i < out.size(); ++i)
        ASSERT_EQ(out[i], guard) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, OlaInBounds,
                         ::testing::Combine(::testing::ValuesIn(kInBounds),
                                            ::testing::ValuesIn(kRoutes)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) +
                                    "_" + route_name(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Sizes outside the domain
// ---------------------------------------------------------------------------

// Sizes the block scheme cannot run with, and lattices the embedded
// transform refuses: zeros in the rows*(L/a)*W values when that count is
// defined, nothing beyond, and (for the block scheme's own limits) no read
// of signal or window.
struct Bad {
    Sizes s;
    bool reads;  // whether a valid block scheme may still read its inputs
};

void PrintTo(const Bad &b, std::ostream *os) { PrintTo(b.s, os); }

const Bad kBad[] = {
    {{"zero_hop", 16, 8, 8, 0, 4, 1}, false},
    {{"zero_M", 16, 8, 8, 2, 0, 1}, false},
    {{"zero_block", 16, 0, 8, 2, 4, 2}, false},
    {{"negative_block", 16, -8, 8, 2, 4, 1}, false},
    {{"negative_window", 16, 8, -2, 2, 4, 2}, false},
    {{"negative_channel_count", 16, 8, 8, 2, 4, -1}, false},
    {{"empty_signal", 0, 8, 8, 2, 4, 2}, false},
    {{"negative_signal", -16, 8, 8, 2, 4, 1}, false},
    {{"extended_block_overflows_int", 16, INT_MAX - 4, 8, 2, 4, 1}, false},
    // Lx = 10 is no multiple of lcm(2, 4) = 4: the embedded transform
    // refuses it and gives zeros.
    {{"extended_block_off_lattice", 16, 8, 2, 2, 4, 2}, true},
};

class OlaBadSizes : public ::testing::TestWithParam<std::tuple<Bad, Route>> {};

TEST_P(OlaBadSizes, ZeroOutputAndNoStrayAccess) {
    const auto &[bad, route] = GetParam();
    const Sizes &s = bad.s;
    const std::size_t count = static_cast<std::size_t>(count_of(route, s));
    const cd guard(-3.5, 8.0);
    std::vector<cd> out(count + 32, guard);
    // Null inputs where nothing may be read: any read would fault.  A plan
    // whose own sizes are fine reads the window at init.
    const bool init_valid = s.a >= 1 && s.M >= 1 && s.bl >= 1 && s.gl >= 0 &&
                            s.W >= 0 && std::int64_t{s.bl} + s.gl <= INT_MAX;
    const bool plan = route == Route::complex_plan || route == Route::real_plan;
    Data d = make_data(s.L, s.gl, s.W, 290);
    if (!bad.reads) {
        d.fc.clear();
        d.fr.clear();
        if (!(plan && init_valid)) {
            d.gc.clear();
            d.gr.clear();
        }
    }
    run_into(route, d, s, FREQINV, out.data());
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(out[i], cd(0)) << "element " << i;
    for (std::size_t i = count; i < out.size(); ++i)
        ASSERT_EQ(out[i], guard) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, OlaBadSizes,
                         ::testing::Combine(::testing::ValuesIn(kBad),
                                            ::testing::ValuesIn(kRoutes)),
                         [](const auto &info) {
                             return std::string(
                                        std::get<0>(info.param).s.label) +
                                    "_" + route_name(std::get<1>(info.param));
                         });

// An init the block scheme cannot run with owns nothing; done is harmless.
TEST(OlaPlan, InitOutsideDomainOwnsNothing) {
    const struct {
        int gl, W, a, M, bl;
    } sizes[] = {{8, 1, 0, 4, 8},
                 {8, 1, 2, 0, 8},
                 {8, 1, 2, 4, 0},
                 {-1, 1, 2, 4, 8},
                 {8, -1, 2, 4, 8}};
    for (const auto &z : sizes) {
        SCOPED_TRACE(
            "gl = " + std::to_string(z.gl) + ", W = " + std::to_string(z.W) +
            ", a = " + std::to_string(z.a) + ", M = " + std::to_string(z.M) +
            ", bl = " + std::to_string(z.bl));
        const dgt_ola_plan_d c = dgt_ola_init_d(nullptr, z.gl, z.W, z.a, z.M,
                                                z.bl, FREQINV, FFTW_ESTIMATE);
        EXPECT_EQ(c.block, nullptr);
        EXPECT_EQ(c.gext, nullptr);
        EXPECT_EQ(c.block_coef, nullptr);
        EXPECT_EQ(c.long_plan.fft_cols, nullptr);
        EXPECT_EQ(c.long_plan.gfac, nullptr);
        dgt_ola_done_d(c);
        const dgtreal_ola_plan_d r = dgtreal_ola_init_d(
            nullptr, z.gl, z.W, z.a, z.M, z.bl, FREQINV, FFTW_ESTIMATE);
        EXPECT_EQ(r.block, nullptr);
        EXPECT_EQ(r.gext, nullptr);
        EXPECT_EQ(r.block_coef, nullptr);
        EXPECT_EQ(r.long_plan.fft_cols, nullptr);
        EXPECT_EQ(r.long_plan.cols, nullptr);
        dgtreal_ola_done_d(r);
    }
}

}  // namespace
