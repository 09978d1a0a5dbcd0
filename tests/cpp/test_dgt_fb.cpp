// FIR-window forward DGT: every member (complex plan family, real-signal plan
// family, the all-rows real routine) against the plain-loop FIR sum, the
// relations between the members, plan reuse, and sizes outside the domain.
#include <gtest/gtest.h>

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
// The members, run through one interface
// ---------------------------------------------------------------------------

enum class Route {
    complex_oneshot,    // dgt_fb_cd
    complex_plan,       // dgt_fb_init_d with a measured plan
    real_half_oneshot,  // dgtreal_fb_d
    real_half_plan,     // dgtreal_fb_init_d with a measured plan
    real_full,          // dgt_fb_d
};

const char *route_name(Route r) {
    switch (r) {
        case Route::complex_oneshot:
            return "complex_oneshot";
        case Route::complex_plan:
            return "complex_plan";
        case Route::real_half_oneshot:
            return "real_half_oneshot";
        case Route::real_half_plan:
            return "real_half_plan";
        case Route::real_full:
            return "real_full";
    }
    return "?";
}

void PrintTo(Route r, std::ostream *os) { *os << route_name(r); }

bool is_real(Route r) { return r >= Route::real_half_oneshot; }

int rows_of(Route r, int M) {
    return r == Route::real_half_oneshot || r == Route::real_half_plan
               ? M / 2 + 1
               : M;
}

const Route kRoutes[] = {Route::complex_oneshot, Route::complex_plan,
                         Route::real_half_oneshot, Route::real_half_plan,
                         Route::real_full};

// Signals and window of one call; the real routes take fr/gr, the complex
// ones fc/gc.
struct Data {
    std::vector<cd> fc, gc;
    std::vector<double> fr, gr;
};

Data make_data(int L, int gl, int W, unsigned seed) {
    Data d;
    const std::size_t nf = static_cast<std::size_t>(L) * W;
    d.fc = ref::random_complex(nf, seed);
    d.gc = ref::random_complex(static_cast<std::size_t>(gl), seed + 1);
    d.fr = ref::random_real(nf, seed + 2);
    d.gr = ref::random_real(static_cast<std::size_t>(gl), seed + 3);
    return d;
}

// Writes the route's output into out (which the caller sizes and may
// pre-fill), with the data pointers given explicitly so that tests of
// invalid sizes can pass nullptr.
void run_into(Route r, const cd *fc, const cd *gc, const double *fr,
              const double *gr, int L, int gl, int W, int a, int M,
              dgt_phasetype pt, cd *out) {
    switch (r) {
        case Route::complex_oneshot:
            dgt_fb_cd(fc, gc, L, gl, W, a, M, pt, out);
            break;
        case Route::complex_plan: {
            dgt_fb_plan_d plan = dgt_fb_init_d(gc, gl, a, M, pt, FFTW_MEASURE);
            dgt_fb_execute_d(plan, fc, L, W, out);
            dgt_fb_done_d(plan);
            break;
        }
        case Route::real_half_oneshot:
            dgtreal_fb_d(fr, gr, L, gl, W, a, M, pt, out);
            break;
        case Route::real_half_plan: {
            dgtreal_fb_plan_d plan =
                dgtreal_fb_init_d(gr, gl, a, M, pt, FFTW_MEASURE);
            dgtreal_fb_execute_d(plan, fr, L, W, out);
            dgtreal_fb_done_d(plan);
            break;
        }
        case Route::real_full:
            dgt_fb_d(fr, gr, L, gl, W, a, M, pt, out);
            break;
    }
}

std::vector<cd> run(Route r, const Data &d, int L, int gl, int W, int a, int M,
                    dgt_phasetype pt) {
    std::vector<cd> out(static_cast<std::size_t>(rows_of(r, M)) * (L / a) * W);
    run_into(r, d.fc.data(), d.gc.data(), d.fr.data(), d.gr.data(), L, gl, W, a,
             M, pt, out.data());
    return out;
}

std::vector<cd> oracle(Route r, const Data &d, int L, int gl, int W, int a,
                       int M, dgt_phasetype pt) {
    const bool timeinv = pt != FREQINV;
    if (is_real(r))
        return ref::dgt_fir(d.fr, d.gr, L, gl, W, a, M, timeinv, rows_of(r, M));
    return ref::dgt_fir(d.fc, d.gc, L, gl, W, a, M, timeinv);
}

std::int64_t terms(int gl, int M) { return std::int64_t{gl} + M; }

// ---------------------------------------------------------------------------
// Every member against the FIR sum
// ---------------------------------------------------------------------------

struct Lattice {
    const char *label;
    int L, a, gl, M;
};

void PrintTo(const Lattice &l, std::ostream *os) {
    *os << l.label << " (L = " << l.L << ", a = " << l.a << ", gl = " << l.gl
        << ", M = " << l.M << ")";
}

const Lattice kLattices[] = {
    // The fold is a rotation of the windowed segment.
    {"single_block", 24, 4, 8, 8},
    // glh = 0, M = 1: every column is inside, c(0, n) = f(n a) conj(g[0]).
    {"unit_window", 10, 2, 1, 1},
    // glh = 4 = 2a: column 2 starts exactly at sample 0.
    {"glh_multiple_of_a", 16, 2, 8, 4},
    // nfirst = nlast = 2: two leading, one inner, one trailing column.
    {"three_ranges", 16, 4, 12, 4},
    // nfirst = 2 > nlast = 1: no inner column; odd M.
    {"empty_inner_range", 12, 4, 10, 5},
    // Three blocks in the fold, odd M (two real rows).
    {"odd_M_three_blocks", 27, 3, 9, 3},
    // a does not divide M, two blocks.
    {"hop_not_dividing_M", 36, 6, 16, 8},
    // The window is as long as the signal: every column wraps.
    {"window_as_long_as_signal", 12, 3, 12, 4},
    // a = 1: many leading and trailing columns.
    {"unit_hop", 8, 1, 8, 4},
    // a does not divide L: N = 2 and the formula for nlast gives 2.
    {"hop_not_dividing_L", 10, 4, 2, 2},
    // Columns long enough for the vectorised loops (fold, products, the
    // conjugate rows of the all-rows real member) to run their full
    // strides: even M with a Nyquist row, and odd M.
    {"long_even_columns", 256, 16, 64, 32},
    {"long_odd_columns", 231, 21, 66, 33},
};

using FormulaParam = std::tuple<Lattice, Route, dgt_phasetype>;

class FirFormula : public ::testing::TestWithParam<FormulaParam> {};

TEST_P(FirFormula, MatchesFirSumForOneToThreeChannels) {
    const auto &[lat, route, pt] = GetParam();
    for (int W = 1; W <= 3; ++W) {
        SCOPED_TRACE("W = " + std::to_string(W));
        const Data d = make_data(lat.L, lat.gl, W, 100u + W);
        EXPECT_TRUE(
            ref::all_close(run(route, d, lat.L, lat.gl, W, lat.a, lat.M, pt),
                           oracle(route, d, lat.L, lat.gl, W, lat.a, lat.M, pt),
                           terms(lat.gl, lat.M)));
    }
}

std::string formula_name(const ::testing::TestParamInfo<FormulaParam> &info) {
    const auto &[lat, route, pt] = info.param;
    return std::string(lat.label) + "_" + route_name(route) +
           (pt == FREQINV ? "_freqinv" : "_timeinv");
}

INSTANTIATE_TEST_SUITE_P(Lattices, FirFormula,
                         ::testing::Combine(::testing::ValuesIn(kLattices),
                                            ::testing::ValuesIn(kRoutes),
                                            ::testing::Values(FREQINV,
                                                              TIMEINV)),
                         formula_name);

// ---------------------------------------------------------------------------
// Against the full-length transform
// ---------------------------------------------------------------------------

// The full-length transform with the window extended to L samples.
std::vector<cd> full_length(Route r, const Data &d, int L, int gl, int W, int a,
                            int M, dgt_phasetype pt) {
    const bool timeinv = pt != FREQINV;
    if (is_real(r)) {
        std::vector<double> gL(static_cast<std::size_t>(L));
        fir2long_r_d(d.gr.data(), gl, L, gL.data());
        return ref::dgt(d.fr, gL, L, W, a, M, timeinv, rows_of(r, M));
    }
    std::vector<cd> gL(static_cast<std::size_t>(L));
    fir2long_c_d(d.gc.data(), gl, L, gL.data());
    return ref::dgt(d.fc, gL, L, W, a, M, timeinv);
}

// L a multiple of lcm(a, M) and gl of M.
const Lattice kFullLength[] = {
    {"single_block", 24, 4, 8, 8},
    {"glh_multiple_of_a", 16, 2, 8, 4},
    {"three_ranges", 16, 4, 12, 4},
    {"odd_M_three_blocks", 27, 3, 9, 3},
    {"hop_not_dividing_M", 48, 6, 16, 8},
    {"window_as_long_as_signal", 12, 3, 12, 4},
    {"unit_hop", 8, 1, 8, 4},
};

using FullParam = std::tuple<Lattice, Route, dgt_phasetype>;
class FirFullLength : public ::testing::TestWithParam<FullParam> {};

TEST_P(FirFullLength, EqualsFullLengthTransformOfExtendedWindow) {
    const auto &[lat, route, pt] = GetParam();
    const int W = 2;
    const Data d = make_data(lat.L, lat.gl, W, 300);
    EXPECT_TRUE(ref::all_close(
        run(route, d, lat.L, lat.gl, W, lat.a, lat.M, pt),
        full_length(route, d, lat.L, lat.gl, W, lat.a, lat.M, pt),
        terms(lat.L, lat.M)));
}

INSTANTIATE_TEST_SUITE_P(Lattices, FirFullLength,
                         ::testing::Combine(::testing::ValuesIn(kFullLength),
                                            ::testing::ValuesIn(kRoutes),
                                            ::testing::Values(FREQINV,
                                                              TIMEINV)),
                         formula_name);

// With M not dividing L the FIR exponent, taken at the unreduced times
// n a + t (or t), is not L-periodic, so the columns whose window wraps
// around the signal differ from the full-length transform.
TEST(FirFullLength, DiffersWhereMDoesNotDivideL) {
    const int L = 12, a = 4, gl = 10, M = 5, W = 1;
    const Data d = make_data(L, gl, W, 310);
    for (dgt_phasetype pt : {FREQINV, TIMEINV}) {
        SCOPED_TRACE(pt == FREQINV ? "FREQINV" : "TIMEINV");
        EXPECT_FALSE(ref::all_close(
            run(Route::complex_oneshot, d, L, gl, W, a, M, pt),
            full_length(Route::complex_oneshot, d, L, gl, W, a, M, pt),
            terms(L, M)));
    }
}

// A window length that is not a multiple of M folds only the gl / M whole
// blocks: the products at the last gl mod M offsets drop out, as if the
// window were zero there.
class FirPartialBlocks
    : public ::testing::TestWithParam<std::tuple<Lattice, Route>> {};

TEST_P(FirPartialBlocks, FoldsOnlyWholeBlocks) {
    const auto &[lat, route] = GetParam();
    const int W = 2;
    Data d = make_data(lat.L, lat.gl, W, 7);
    const std::vector<cd> got =
        run(route, d, lat.L, lat.gl, W, lat.a, lat.M, TIMEINV);
    // Zero the window at the times the fold leaves out: offsets k >= M*(gl/M)
    // of the natural-order window, time k - glh, sample (k - glh) mod gl.
    const int glh = lat.gl / 2;
    for (int k = (lat.gl / lat.M) * lat.M; k < lat.gl; ++k) {
        const int j = ref::mod(k - glh, lat.gl);
        d.gc[j] = 0;
        d.gr[j] = 0;
    }
    EXPECT_TRUE(ref::all_close(
        got, oracle(route, d, lat.L, lat.gl, W, lat.a, lat.M, TIMEINV),
        terms(lat.gl, lat.M)));
}

const Lattice kPartialBlocks[] = {
    {"two_of_two_and_a_half_blocks", 24, 4, 10, 4},
    {"window_shorter_than_M", 12, 3, 3, 4},  // no whole block: all zero
};

INSTANTIATE_TEST_SUITE_P(Lattices, FirPartialBlocks,
                         ::testing::Combine(::testing::ValuesIn(kPartialBlocks),
                                            ::testing::ValuesIn(kRoutes)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) +
                                    "_" + route_name(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Relations between conventions and members
// ---------------------------------------------------------------------------

// For M = 4 and a = 1 the time-invariant column n is the frequency-invariant
// one times exp(2 pi i m n / 4) = i^(m n); for n a multiple of 4 they agree.
TEST(FirPhase, TimeInvariantColumnIsFrequencyInvariantTimesPowersOfI) {
    const int L = 8, a = 1, gl = 8, M = 4, W = 1;
    const Data d = make_data(L, gl, W, 11);
    const auto fi = run(Route::complex_oneshot, d, L, gl, W, a, M, FREQINV);
    const auto ti = run(Route::complex_oneshot, d, L, gl, W, a, M, TIMEINV);
    const cd powers[4] = {1.0, cd(0, 1), -1.0, cd(0, -1)};
    for (int n : {1, 4}) {
        std::vector<cd> want(M), got(M);
        for (int m = 0; m < M; ++m) {
            want[m] = fi[m + n * M] * powers[(m * n) % 4];
            got[m] = ti[m + n * M];
        }
        EXPECT_TRUE(ref::all_close(got, want, terms(gl, M))) << "column " << n;
    }
}

TEST(FirPhase, AnyNonzeroPhaseTypeActsAsTimeInvariant) {
    // a = 4 and M = 5: the two conventions differ in every column n > 0.
    const int L = 12, a = 4, gl = 10, M = 5, W = 2;
    const Data d = make_data(L, gl, W, 12);
    const auto other = static_cast<dgt_phasetype>(5);
    for (Route r : kRoutes) {
        SCOPED_TRACE(route_name(r));
        EXPECT_EQ(run(r, d, L, gl, W, a, M, other),
                  run(r, d, L, gl, W, a, M, TIMEINV));
    }
}

class FirRealMembers
    : public ::testing::TestWithParam<std::tuple<Lattice, dgt_phasetype>> {};

// dgt_fb_d equals dgt_fb_cd on the same data with zero imaginary parts, its
// rows are Hermitian, and the real-signal family keeps its first M/2 + 1 rows.
TEST_P(FirRealMembers, AgreeWithEachOther) {
    const auto &[lat, pt] = GetParam();
    const int L = lat.L, a = lat.a, gl = lat.gl, M = lat.M, W = 2, N = L / a;
    Data d = make_data(L, gl, W, 21);
    d.fc = ref::to_complex(d.fr);
    d.gc = ref::to_complex(d.gr);
    const auto full = run(Route::real_full, d, L, gl, W, a, M, pt);
    const auto cplx = run(Route::complex_oneshot, d, L, gl, W, a, M, pt);
    const auto half = run(Route::real_half_oneshot, d, L, gl, W, a, M, pt);
    EXPECT_TRUE(ref::all_close(full, cplx, terms(gl, M)));

    const int M2 = M / 2 + 1;
    std::vector<cd> head, mirrored, conj_rows;
    for (int col = 0; col < N * W; ++col)
        for (int m = 0; m < M; ++m) {
            const cd v = full[m + static_cast<std::size_t>(col) * M];
            if (m < M2) head.push_back(v);
            mirrored.push_back(std::conj(
                full[(M - m) % M + static_cast<std::size_t>(col) * M]));
            conj_rows.push_back(v);
        }
    EXPECT_TRUE(ref::all_close(half, head, terms(gl, M)));
    EXPECT_TRUE(ref::all_close(conj_rows, mirrored, terms(gl, M)));
}

const Lattice kRealMembers[] = {
    {"even_M", 24, 4, 12, 6},  // M2 = 4, the last the Nyquist row
    {"odd_M", 12, 4, 10, 5},   // M2 = 3 = (M + 1) / 2
    {"M_three", 27, 3, 9, 3},  // M2 = 2
};

INSTANTIATE_TEST_SUITE_P(
    Lattices, FirRealMembers,
    ::testing::Combine(::testing::ValuesIn(kRealMembers),
                       ::testing::Values(FREQINV, TIMEINV)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) == FREQINV ? "_freqinv" : "_timeinv");
    });

// ---------------------------------------------------------------------------
// Plans
// ---------------------------------------------------------------------------

// One plan, made once, serves signals of any length and channel count; each
// execute gives the coefficients of a call made for that signal alone.
TEST(FirPlan, ServesSignalsOfDifferentLengthsAndChannelCounts) {
    const int gl = 8, a = 2, M = 4;
    const struct { int L, W; } calls[] = {{16, 1}, {24, 3}, {8, 2}, {18, 1}};

    Data window = make_data(1, gl, 1, 31);
    dgt_fb_plan_d cplan =
        dgt_fb_init_d(window.gc.data(), gl, a, M, TIMEINV, FFTW_MEASURE);
    dgtreal_fb_plan_d rplan =
        dgtreal_fb_init_d(window.gr.data(), gl, a, M, TIMEINV, FFTW_PATIENT);
    for (const auto &call : calls) {
        SCOPED_TRACE("L = " + std::to_string(call.L) +
                     ", W = " + std::to_string(call.W));
        Data d = make_data(call.L, gl, call.W, 40u + call.L);
        d.gc = window.gc;
        d.gr = window.gr;
        const int N = call.L / a;
        std::vector<cd> cgot(static_cast<std::size_t>(M) * N * call.W);
        std::vector<cd> rgot(static_cast<std::size_t>(M / 2 + 1) * N * call.W);
        dgt_fb_execute_d(cplan, d.fc.data(), call.L, call.W, cgot.data());
        dgtreal_fb_execute_d(rplan, d.fr.data(), call.L, call.W, rgot.data());

        EXPECT_TRUE(ref::all_close(
            cgot,
            run(Route::complex_oneshot, d, call.L, gl, call.W, a, M, TIMEINV),
            terms(gl, M)));
        EXPECT_TRUE(ref::all_close(cgot,
                                   oracle(Route::complex_oneshot, d, call.L, gl,
                                          call.W, a, M, TIMEINV),
                                   terms(gl, M)));
        EXPECT_TRUE(ref::all_close(
            rgot,
            run(Route::real_half_oneshot, d, call.L, gl, call.W, a, M, TIMEINV),
            terms(gl, M)));
        EXPECT_TRUE(ref::all_close(rgot,
                                   oracle(Route::real_half_oneshot, d, call.L,
                                          gl, call.W, a, M, TIMEINV),
                                   terms(gl, M)));
    }
    dgt_fb_done_d(cplan);
    dgtreal_fb_done_d(rplan);
}

// The plan copies the window: changing the caller's window after init does
// not change the transform.
TEST(FirPlan, KeepsItsOwnCopyOfTheWindow) {
    const int L = 16, gl = 8, a = 2, M = 4, W = 1;
    Data d = make_data(L, gl, W, 51);
    const auto want =
        oracle(Route::complex_oneshot, d, L, gl, W, a, M, FREQINV);
    dgt_fb_plan_d plan =
        dgt_fb_init_d(d.gc.data(), gl, a, M, FREQINV, FFTW_ESTIMATE);
    for (auto &v : d.gc) v = 0;
    std::vector<cd> got(want.size());
    dgt_fb_execute_d(plan, d.fc.data(), L, W, got.data());
    dgt_fb_done_d(plan);
    EXPECT_TRUE(ref::all_close(got, want, terms(gl, M)));
}

// ---------------------------------------------------------------------------
// Channel count zero and sizes outside the domain
// ---------------------------------------------------------------------------

const cd kGuard(-123.5, 77.25);

class FirRoutes : public ::testing::TestWithParam<Route> {};

TEST_P(FirRoutes, NoChannelsLeavesOutputUntouched) {
    const Route r = GetParam();
    const int L = 16, gl = 8, a = 2, M = 4;
    const Data d = make_data(L, gl, 1, 61);
    std::vector<cd> out(16, kGuard);
    run_into(r, d.fc.data(), d.gc.data(), d.fr.data(), d.gr.data(), L, gl, 0, a,
             M, FREQINV, out.data());
    for (const cd &v : out) EXPECT_EQ(v, kGuard);
}

INSTANTIATE_TEST_SUITE_P(Members, FirRoutes, ::testing::ValuesIn(kRoutes),
                         [](const auto &info) {
                             return std::string(route_name(info.param));
                         });

struct BadSizes {
    const char *label;
    int L, a, gl, M, W;
};

void PrintTo(const BadSizes &b, std::ostream *os) {
    *os << b.label << " (L = " << b.L << ", a = " << b.a << ", gl = " << b.gl
        << ", M = " << b.M << ", W = " << b.W << ")";
}

// Sizes that break the preconditions, and sizes inside them whose output is
// empty.  The routines must read neither signal nor (in the one-shots)
// window, write zeros to the rows*(L/a)*W values when that count is defined,
// and nothing beyond.
const BadSizes kBadSizes[] = {
    {"zero_hop", 16, 0, 8, 4, 1},
    {"negative_hop", 16, -2, 8, 4, 1},
    {"zero_channels_M", 16, 2, 8, 0, 2},
    {"negative_M", 16, 2, 8, -4, 1},
    {"empty_window", 16, 2, 0, 4, 2},
    {"negative_window", 16, 2, -3, 4, 1},
    {"window_longer_than_signal", 16, 2, 20, 4, 3},
    {"empty_signal", 0, 2, 8, 4, 1},
    {"negative_signal", -8, 2, 4, 4, 1},
    {"negative_channel_count", 16, 2, 8, 4, -1},
    // Valid, but no column: a > L.
    {"hop_beyond_signal", 3, 4, 2, 2, 2},
};

std::int64_t defined_count(int rows, int L, int a, int W) {
    if (rows < 1 || a < 1 || L < 0 || W < 0) return 0;
    return std::int64_t{rows} * (L / a) * W;
}

class FirBadSizes
    : public ::testing::TestWithParam<std::tuple<BadSizes, Route>> {};

TEST_P(FirBadSizes, ZeroOutputAndNoStrayAccess) {
    const auto &[s, route] = GetParam();
    const int rows = s.M >= 1 ? rows_of(route, s.M) : 0;
    const std::int64_t count = defined_count(rows, s.L, s.a, s.W);
    const std::size_t guard = 32;
    std::vector<cd> out(static_cast<std::size_t>(count) + guard, kGuard);

    // A plan made with a usable lattice and window reads the window at init,
    // so it gets one; everything else gets null pointers, which any read
    // would fault on.
    const bool init_reads =
        s.a >= 1 && s.M >= 1 && s.gl >= 1 &&
        (route == Route::complex_plan || route == Route::real_half_plan);
    const bool valid = s.a >= 1 && s.M >= 1 && s.gl >= 1 && s.L >= 1 &&
                       s.gl <= s.L && s.W >= 0;
    const Data d = make_data(1, s.gl > 0 ? s.gl : 1, 1, 71);
    const Data signal = make_data(s.L > 0 ? s.L : 1, 1, s.W > 0 ? s.W : 1, 72);
    run_into(route, valid ? signal.fc.data() : nullptr,
             init_reads || valid ? d.gc.data() : nullptr,
             valid ? signal.fr.data() : nullptr,
             init_reads || valid ? d.gr.data() : nullptr, s.L, s.gl, s.W, s.a,
             s.M, FREQINV, out.data());
    for (std::int64_t i = 0; i < count; ++i)
        ASSERT_EQ(out[i], cd(0)) << "element " << i;
    for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i)
        ASSERT_EQ(out[i], kGuard) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirBadSizes,
                         ::testing::Combine(::testing::ValuesIn(kBadSizes),
                                            ::testing::ValuesIn(kRoutes)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) +
                                    "_" + route_name(std::get<1>(info.param));
                         });

// An init without a lattice or a window owns nothing; its done is harmless.
TEST(FirPlan, InitWithoutLatticeOrWindowOwnsNothing) {
    const struct {
        int gl, a, M;
    } sizes[] = {{0, 2, 4}, {8, 0, 4}, {8, 2, 0}, {-1, -1, -1}};
    for (const auto &s : sizes) {
        SCOPED_TRACE("gl = " + std::to_string(s.gl) + ", a = " +
                     std::to_string(s.a) + ", M = " + std::to_string(s.M));
        const dgt_fb_plan_d c =
            dgt_fb_init_d(nullptr, s.gl, s.a, s.M, FREQINV, FFTW_ESTIMATE);
        EXPECT_EQ(c.fft_m, nullptr);
        EXPECT_EQ(c.work, nullptr);
        EXPECT_EQ(c.fprod, nullptr);
        EXPECT_EQ(c.gwin, nullptr);
        dgt_fb_done_d(c);
        const dgtreal_fb_plan_d r =
            dgtreal_fb_init_d(nullptr, s.gl, s.a, s.M, FREQINV, FFTW_ESTIMATE);
        EXPECT_EQ(r.fft_m, nullptr);
        EXPECT_EQ(r.work, nullptr);
        EXPECT_EQ(r.work_half, nullptr);
        EXPECT_EQ(r.fprod, nullptr);
        EXPECT_EQ(r.gwin, nullptr);
        dgtreal_fb_done_d(r);
    }
}

}  // namespace
