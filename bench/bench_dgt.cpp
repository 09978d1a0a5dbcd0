// Forward DGT engines timed against the least work each of them has to do:
// the batched column FFTs of its output (N*W transforms of length M, complex
// for the engines that give all M rows, real-to-complex for the dgtreal_*
// engines), planned once with the same planner flags.
//
// One real signal of L = 262144 samples on the lattice a = 256, M = 1024,
// W = 1.  The full-length (Walnut) engines get a window of L samples, the
// filter-bank engines a 1024-sample Hann window in centred FIR layout; the
// full-length window is that Hann window zero-extended to L, so that the two
// routes must agree and can be checked against each other.  The complex
// engines get the same real data as complex values.
//
// The Walnut cores (dgt_walnut_plan_d, dgtreal_walnut_plan_d) are timed as
// well, without a target: the execute time less the core time is what the
// column FFTs cost inside the engine.
//
// All cases run in one process, pinned to one CPU, interleaved round by
// round (the order rotated every round) after a warm-up; each figure is the
// median over the rounds.  Before any timing the outputs are checked against
// direct sums and against each other, and the program stops with a message
// when they disagree: a fast engine that computes the wrong thing must not
// pass.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "harness.hpp"
#include "internal.hpp"
#include "tesmal.h"

const char bench::program_name[] = "bench_dgt";

namespace {

using bench::fail;
using bench::flag_name;
using bench::require;
using bench::timed_plan;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// ---------------------------------------------------------------------------
// The benchmark problem
// ---------------------------------------------------------------------------

constexpr int kL = 262144;
constexpr int kA = 256;
constexpr int kM = 1024;
constexpr int kW = 1;
constexpr int kGl = 1024;
constexpr int kN = kL / kA;
constexpr int kM2 = kM / 2 + 1;
constexpr i64 kFull = i64{kM} * kN * kW;   // coefficients with all M rows
constexpr i64 kHalf = i64{kM2} * kN * kW;  // coefficients with M/2 + 1 rows
constexpr dgt_phasetype kPhase = FREQINV;

// Timing budget: one warm-up round, then 9 to 41 timed rounds, more than 9
// only while the rounds so far took less than 30 s.
constexpr bench::Budget kBudget{.warmup_rounds = 1,
                                .min_rounds = 9,
                                .max_rounds = 41,
                                .seconds = 30.0};

// Targets: execute time over bound, and real-signal speed-up over the
// complex twin.
constexpr double kLongTarget = 3.0;
constexpr double kFirTarget = 2.0;
constexpr double kSpeedupTarget = 1.6;

// The signal, as real and as complex values, and the Hann windows.
struct Data : bench::HannWindows {
    Data() : HannWindows(kGl, kL) {}
    Block<double> f{i64{kL} * kW};
    Block<complex> fc{i64{kL} * kW};
};

// A random signal.
void fill(Data &data) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (i64 l = 0; l < i64{kL} * kW; ++l) {
        data.f[l] = uniform(rng);
        data.fc[l] = data.f[l];
    }
}

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

struct Case : bench::Case {
    Block<complex> out;  // the engine's output, kept for the checks
    // For the Walnut cores: element (m, n) of the time-domain columns.
    std::function<complex(int, int)> column;
};

// The bound of the complex-output engines: N*W in-place forward DFTs of
// length M on a buffer of the coefficient layout, as the engines run them.
Case complex_bound(unsigned flags, const Block<complex> &source) {
    Case bc;
    bc.engine = "FFT c2c";
    bc.mode = "bound " + flag_name(flags);
    auto buf = std::make_shared<Block<complex>>(kFull);
    const int n[] = {kM};
    bc.run = bench::fftw_execute_of(
        "fftw_plan_many_dft " + flag_name(flags),
        [&] {
            return fftw_plan_many_dft(
                1, n, kN * kW, tesmal::as_fftw(buf->get()), nullptr, 1, kM,
                tesmal::as_fftw(buf->get()), nullptr, 1, kM, FFTW_FORWARD,
                flags);
        },
        "the complex bound");
    // Planned before the buffer is filled: the measuring planner overwrites
    // it.  Refilled before every run, since the transform is in place.
    const complex *src = source.get();
    bc.prepare = [buf, src] { std::copy_n(src, kFull, buf->get()); };
    return bc;
}

// The bound of the dgtreal_* engines: N*W real-to-complex DFTs of length M
// from real columns of M values to columns of M/2 + 1 values.
Case real_bound(unsigned flags, const Block<complex> &source) {
    Case bc;
    bc.engine = "FFT r2c";
    bc.mode = "bound " + flag_name(flags);
    auto cols = std::make_shared<Block<double>>(kFull);
    bc.out = Block<complex>(kHalf);
    const int n[] = {kM};
    complex *out = bc.out.get();
    bc.run = bench::fftw_execute_of(
        "fftw_plan_many_dft_r2c " + flag_name(flags),
        [&] {
            return fftw_plan_many_dft_r2c(1, n, kN * kW, cols->get(), nullptr,
                                          1, kM, tesmal::as_fftw(out), nullptr,
                                          1, kM2, flags);
        },
        "the real bound");
    const complex *src = source.get();
    bc.prepare = [cols, src] {
        for (i64 k = 0; k < kFull; ++k) (*cols)[k] = src[k].real();
    };
    return bc;
}

// Owner of an engine's plan record, shared by the closures that use it; the
// done routine runs when the last of them goes.
template <class Rec>
std::shared_ptr<Rec> own(Rec rec, void (*done)(Rec)) {
    return std::shared_ptr<Rec>(new Rec(rec), [done](Rec *p) {
        done(*p);
        delete p;
    });
}

struct Bounds {
    int c_est, c_meas, r_est, r_meas;
    int complex_for(unsigned flags) const {
        return flags == FFTW_MEASURE ? c_meas : c_est;
    }
    int real_for(unsigned flags) const {
        return flags == FFTW_MEASURE ? r_meas : r_est;
    }
};

Case make_case(std::string engine, std::string mode, int bound, double target,
               i64 out_count) {
    Case c;
    c.engine = std::move(engine);
    c.mode = std::move(mode);
    c.bound = bound;
    c.goal = target > 0.0 ? bench::Goal::target : bench::Goal::none;
    c.target = target;
    c.out = Block<complex>(out_count);
    return c;
}

std::string execute_mode(unsigned flags) {
    return "execute " + flag_name(flags);
}

void add_engine_cases(std::vector<Case> &cases, const Data &data,
                      const Bounds &b) {
    const double *f = data.f.get();
    const complex *fc = data.fc.get();
    const double *g = data.g_long.get();
    const complex *gc = data.gc_long.get();
    const double *gf = data.g_fir.get();
    const complex *gcf = data.gc_fir.get();
    const unsigned flag_set[] = {FFTW_ESTIMATE, FFTW_MEASURE};

    // Full-length engines.
    {
        Case c = make_case("dgt_long_cd", "one-shot", b.c_est, 0, kFull);
        complex *out = c.out.get();
        c.run = [=] { dgt_long_cd(fc, gc, kL, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    for (unsigned flags : flag_set) {
        Case c = make_case("dgt_long_cd", execute_mode(flags),
                           b.complex_for(flags), kLongTarget, kFull);
        complex *out = c.out.get();
        auto plan =
            own(timed_plan("dgt_long_init_d " + flag_name(flags),
                           [&] {
                               return dgt_long_init_d(fc, gc, kL, kW, kA, kM,
                                                      out, kPhase, flags);
                           }),
                dgt_long_done_d);
        c.run = [plan] { dgt_long_execute_d(*plan); };
        cases.push_back(std::move(c));
    }
    {
        // The Walnut core alone (stages before the column FFTs), on a plan
        // of its own so that the execute cases keep their output.
        Case c = make_case("dgt_long_cd", "walnut core", b.c_est, 0, kFull);
        complex *out = c.out.get();
        auto plan = own(
            dgt_long_init_d(fc, gc, kL, kW, kA, kM, out, kPhase, FFTW_ESTIMATE),
            dgt_long_done_d);
        c.run = [plan] { dgt_walnut_plan_d(*plan); };
        c.column = [out](int m, int n) { return out[m + i64{n} * kM]; };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("dgt_long_d", "one-shot", b.c_est, 0, kFull);
        complex *out = c.out.get();
        c.run = [=] { dgt_long_d(f, g, kL, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("dgtreal_long_d", "one-shot", b.r_est, 0, kHalf);
        complex *out = c.out.get();
        c.run = [=] { dgtreal_long_d(f, g, kL, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    for (unsigned flags : flag_set) {
        Case c = make_case("dgtreal_long_d", execute_mode(flags),
                           b.real_for(flags), kLongTarget, kHalf);
        complex *out = c.out.get();
        auto plan = own(
            timed_plan("dgtreal_long_init_d " + flag_name(flags),
                       [&] {
                           return dgtreal_long_init_d(f, g, kL, kW, kA, kM, out,
                                                      kPhase, flags);
                       }),
            dgtreal_long_done_d);
        c.run = [plan] { dgtreal_long_execute_d(*plan); };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("dgtreal_long_d", "walnut core", b.r_est, 0, kHalf);
        auto plan = own(dgtreal_long_init_d(f, g, kL, kW, kA, kM, c.out.get(),
                                            kPhase, FFTW_ESTIMATE),
                        dgtreal_long_done_d);
        c.run = [plan] { dgtreal_walnut_plan_d(*plan); };
        const double *cols = plan->cols;
        c.column = [cols](int m, int n) {
            return complex(cols[m + i64{n} * kM]);
        };
        cases.push_back(std::move(c));
    }

    // Filter-bank engines.
    {
        Case c = make_case("dgt_fb_cd", "one-shot", b.c_est, 0, kFull);
        complex *out = c.out.get();
        c.run = [=] { dgt_fb_cd(fc, gcf, kL, kGl, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    for (unsigned flags : flag_set) {
        Case c = make_case("dgt_fb_cd", execute_mode(flags),
                           b.complex_for(flags), kFirTarget, kFull);
        complex *out = c.out.get();
        auto plan = own(
            timed_plan(
                "dgt_fb_init_d " + flag_name(flags),
                [&] { return dgt_fb_init_d(gcf, kGl, kA, kM, kPhase, flags); }),
            dgt_fb_done_d);
        c.run = [plan, fc, out] { dgt_fb_execute_d(*plan, fc, kL, kW, out); };
        cases.push_back(std::move(c));
    }
    {
        // dgt_fb_d plans with the measuring planner inside every call, so its
        // bound is the measured batched transform.
        Case c = make_case("dgt_fb_d", "one-shot", b.c_meas, 0, kFull);
        complex *out = c.out.get();
        c.run = [=] { dgt_fb_d(f, gf, kL, kGl, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("dgtreal_fb_d", "one-shot", b.r_est, 0, kHalf);
        complex *out = c.out.get();
        c.run = [=] { dgtreal_fb_d(f, gf, kL, kGl, kW, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    for (unsigned flags : flag_set) {
        Case c = make_case("dgtreal_fb_d", execute_mode(flags),
                           b.real_for(flags), kFirTarget, kHalf);
        complex *out = c.out.get();
        auto plan =
            own(timed_plan("dgtreal_fb_init_d " + flag_name(flags),
                           [&] {
                               return dgtreal_fb_init_d(gf, kGl, kA, kM, kPhase,
                                                        flags);
                           }),
                dgtreal_fb_done_d);
        c.run = [plan, f, out] { dgtreal_fb_execute_d(*plan, f, kL, kW, out); };
        cases.push_back(std::move(c));
    }
}

const Case &find(const std::vector<Case> &cases, const std::string &engine,
                 const std::string &mode) {
    for (const Case &c : cases)
        if (c.engine == engine && c.mode == mode) return c;
    fail("no case " + engine + " " + mode);
}

// ---------------------------------------------------------------------------
// Consistency checks
// ---------------------------------------------------------------------------

// Stops the program unless the outputs of x and y agree in the first `rows`
// rows of every coefficient column, x with ldx rows per column and y with
// ldy.
void require_same(const Case &x, int ldx, const Case &y, int ldy, int rows) {
    require(
        bench::relative_difference(x.out.get(), ldx, y.out.get(), ldy, rows,
                                   i64{kN} * kW),
        x.engine + " " + x.mode + " differs from " + y.engine + " " + y.mode);
}

// The coefficients (m, n) checked against direct sums.
constexpr int kPoints[][2] = {{0, 0},       {1, 0},       {5, 3},
                              {kM / 2, 17}, {300, 512},   {kM - 1, kN - 1},
                              {777, 1},     {kM2, kN / 2}};

// A few coefficients of dgt_long_d against the defining sum
// c(m, n) = sum_l f(l) g((l - n a) mod L) exp(-2 pi i m l / M) (FREQINV; the
// window is real), the phase reduced exactly modulo M.
void check_direct_sums(const Data &data, const Case &engine) {
    for (const auto &pt : kPoints) {
        const int m = pt[0], n = pt[1];
        complex sum = 0.0;
        double magnitude = 0.0;
        for (int l = 0; l < kL; ++l) {
            const double fg =
                data.f[l] *
                data.g_long[tesmal::wide_positiverem(i64{l} - i64{n} * kA, kL)];
            const double angle = -2.0 * std::numbers::pi *
                                 static_cast<double>((i64{m} * l) % kM) / kM;
            sum += fg * complex(std::cos(angle), std::sin(angle));
            magnitude += std::abs(fg);
        }
        const complex got = engine.out[m + i64{n} * kM];
        bench::require_direct_sum(
            got, sum, magnitude,
            bench::format("%s (m, n) = (%d, %d)", engine.engine.c_str(), m, n));
    }
}

// The time-domain columns that a Walnut core leaves, at the same points:
// the M-periodized product sum_j f(m + j M) g((m + j M - n a) mod L).
void check_columns(const Data &data, const Case &core) {
    for (const auto &pt : kPoints) {
        const int m = pt[0], n = pt[1];
        double sum = 0.0, magnitude = 0.0;
        for (int j = 0; j < kL / kM; ++j) {
            const i64 l = m + i64{j} * kM;
            const double fg =
                data.f[l] *
                data.g_long[tesmal::wide_positiverem(l - i64{n} * kA, kL)];
            sum += fg;
            magnitude += std::abs(fg);
        }
        const complex got = core.column(m, n);
        require(bench::error_against_sum(got, sum, magnitude),
                bench::format(
                    "%s %s (m, n) = (%d, %d): %.17g%+.17gi, direct sum %.17g",
                    core.engine.c_str(), core.mode.c_str(), m, n, got.real(),
                    got.imag(), sum));
    }
}

void check(const std::vector<Case> &cases, const Data &data) {
    const Case &long_cd = find(cases, "dgt_long_cd", "one-shot");
    const Case &long_d = find(cases, "dgt_long_d", "one-shot");
    const Case &real_long = find(cases, "dgtreal_long_d", "one-shot");
    const Case &fb_cd = find(cases, "dgt_fb_cd", "one-shot");
    const Case &fb_d = find(cases, "dgt_fb_d", "one-shot");
    const Case &real_fb = find(cases, "dgtreal_fb_d", "one-shot");

    check_direct_sums(data, long_d);
    require_same(long_cd, kM, long_d, kM, kM);
    require_same(real_long, kM2, long_d, kM, kM2);
    // The FIR window is the full-length window cut to its support and M
    // divides both L and gl, so the two routes give the same coefficients.
    require_same(fb_d, kM, long_d, kM, kM);
    require_same(fb_cd, kM, fb_d, kM, kM);
    require_same(real_fb, kM2, fb_d, kM, kM2);
    for (const Case &c : cases)
        if (c.column) check_columns(data, c);
    // Each plan gives what its one-shot gives.
    for (const Case &c : cases) {
        if (c.mode.rfind("execute", 0) != 0) continue;
        const Case &one = find(cases, c.engine, "one-shot");
        const int rows = c.engine.rfind("dgtreal", 0) == 0 ? kM2 : kM;
        require_same(c, rows, one, rows, rows);
    }
}

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

void report(const std::vector<Case> &cases, int rounds) {
    bench::print_plan_times(34);

    const bench::Table table{{{"engine", 16}, {"mode", 18}}, 7};
    table.header(rounds, kBudget);
    for (const Case &c : cases) table.row({c.engine, c.mode}, c, cases);

    std::printf(
        "\nspeed-up of the real-signal engines over their complex "
        "twins (same data)\n");
    const char *pairs[][2] = {{"dgtreal_long_d", "dgt_long_cd"},
                              {"dgtreal_fb_d", "dgt_fb_cd"}};
    const std::string modes[] = {"one-shot", execute_mode(FFTW_ESTIMATE),
                                 execute_mode(FFTW_MEASURE)};
    for (const auto &pair : pairs)
        for (const std::string &mode : modes) {
            const double speedup = find(cases, pair[1], mode).median() /
                                   find(cases, pair[0], mode).median();
            std::printf("%-14s vs %-12s %-18s %6.2fx  >= %.1f %s\n", pair[0],
                        pair[1], mode.c_str(), speedup, kSpeedupTarget,
                        bench::verdict(speedup >= kSpeedupTarget));
        }
}

}  // namespace

int main() {
    std::printf(
        "forward DGT engines: L = %d, a = %d, M = %d (N = %d, "
        "M/2+1 = %d), W = %d, phase FREQINV\n",
        kL, kA, kM, kN, kM2, kW);
    std::printf(
        "windows: Hann of gl = %d in centred FIR layout for the "
        "dgt*_fb engines, zero-extended to L for the dgt*_long "
        "engines\n",
        kGl);
    std::printf(
        "bound: N*W batched FFTs of length M (c2c, or r2c for "
        "dgtreal_*), planned once with the engine's flags; %s\n",
        fftw_version);

    bench::pin_and_say();

    Data data;
    fill(data);

    // Source data of the bounds: any full buffer of coefficient size.
    Block<complex> bound_source(kFull);
    {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (i64 k = 0; k < kFull; ++k)
            bound_source[k] = complex(uniform(rng), uniform(rng));
    }

    std::vector<Case> cases;
    Bounds b{};
    b.c_est = static_cast<int>(cases.size());
    cases.push_back(complex_bound(FFTW_ESTIMATE, bound_source));
    b.c_meas = static_cast<int>(cases.size());
    cases.push_back(complex_bound(FFTW_MEASURE, bound_source));
    b.r_est = static_cast<int>(cases.size());
    cases.push_back(real_bound(FFTW_ESTIMATE, bound_source));
    b.r_meas = static_cast<int>(cases.size());
    cases.push_back(real_bound(FFTW_MEASURE, bound_source));
    add_engine_cases(cases, data, b);

    bench::first_runs(cases);
    check(cases, data);
    std::printf(
        "checks passed: dgt_long_d and the Walnut cores against direct "
        "sums, every engine and plan against the others, to %.0e\n",
        bench::kTolerance);

    const int rounds = bench::time_rounds(cases, kBudget);
    report(cases, rounds);
    return 0;
}
