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

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "internal.hpp"
#include "tesmal.h"

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Plan;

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

// Timing budget: at least kMinRounds rounds, more while the rounds so far
// took less than kBudgetSeconds, never more than kMaxRounds.
constexpr int kWarmupRounds = 1;
constexpr int kMinRounds = 9;
constexpr int kMaxRounds = 41;
constexpr double kBudgetSeconds = 30.0;

// Targets: execute time over bound, and real-signal speed-up over the
// complex twin.
constexpr double kLongTarget = 3.0;
constexpr double kFirTarget = 2.0;
constexpr double kSpeedupTarget = 1.6;

// Relative tolerance of the consistency checks: far above the rounding of
// these sizes (about 1e-14), far below any indexing or phase fault (order 1).
constexpr double kTolerance = 1e-9;

struct Data {
    Block<double> f{i64{kL} * kW};
    Block<double> g_fir{kGl};
    Block<double> g_long{kL};
    Block<complex> fc{i64{kL} * kW};
    Block<complex> gc_fir{kGl};
    Block<complex> gc_long{kL};
};

// A random signal and a Hann window: g(t) = (1 + cos(2 pi t / gl)) / 2 for
// t = -gl/2 ... gl/2 - 1, stored at t mod gl (centred FIR layout) and at
// t mod L in the zero-extended full-length window.
void fill(Data &data) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (i64 l = 0; l < i64{kL} * kW; ++l) {
        data.f[l] = uniform(rng);
        data.fc[l] = data.f[l];
    }
    std::fill_n(data.g_long.get(), kL, 0.0);
    for (int t = -kGl / 2; t < kGl - kGl / 2; ++t) {
        const double v =
            0.5 * (1.0 + std::cos(2.0 * std::numbers::pi * t / kGl));
        data.g_fir[(t + kGl) % kGl] = v;
        data.g_long[(t + kL) % kL] = v;
    }
    for (int k = 0; k < kGl; ++k) data.gc_fir[k] = data.g_fir[k];
    for (int l = 0; l < kL; ++l) data.gc_long[l] = data.g_long[l];
}

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

struct Case {
    std::string engine;
    std::string mode;
    std::function<void()> run;      // the timed call
    std::function<void()> prepare;  // untimed, before every run (may be empty)
    int bound = -1;                 // index of the bounding case
    double target = 0.0;            // largest allowed ratio, 0 for none
    Block<complex> out;             // the engine's output, kept for the checks
    // For the Walnut cores: element (m, n) of the time-domain columns.
    std::function<complex(int, int)> column;
    std::vector<double> ms;

    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    // Interquartile range relative to the median: how stable the figure is.
    double spread() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return (v[(3 * n) / 4] - v[n / 4]) / median();
    }
};

const char *flag_name(unsigned flags) {
    return flags == FFTW_MEASURE ? "MEASURE" : "ESTIMATE";
}

double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(
               clock::now().time_since_epoch())
        .count();
}

// Planning times, printed once: what a plan costs before its first execute.
struct PlanTime {
    std::string name;
    double ms;
};
std::vector<PlanTime> plan_times;

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench_dgt: %s\n", message.c_str());
    std::exit(1);
}

template <class F>
auto timed_plan(const std::string &name, F &&init) {
    const double start = now_ms();
    auto plan = init();
    plan_times.push_back({name, now_ms() - start});
    return plan;
}

// The bound of the complex-output engines: N*W in-place forward DFTs of
// length M on a buffer of the coefficient layout, as the engines run them.
Case complex_bound(unsigned flags, const Block<complex> &source) {
    Case bc;
    bc.engine = "FFT c2c";
    bc.mode = std::string("bound ") + flag_name(flags);
    auto buf = std::make_shared<Block<complex>>(kFull);
    const int n[] = {kM};
    auto plan = std::make_shared<Plan>(
        timed_plan(std::string("fftw_plan_many_dft ") + flag_name(flags), [&] {
            return Plan(
                fftw_plan_many_dft(1, n, kN * kW, tesmal::as_fftw(buf->get()),
                                   nullptr, 1, kM, tesmal::as_fftw(buf->get()),
                                   nullptr, 1, kM, FFTW_FORWARD, flags));
        }));
    if (!*plan) fail("no FFTW plan for the complex bound");
    // Planned before the buffer is filled: the measuring planner overwrites
    // it.  Refilled before every run, since the transform is in place.
    const complex *src = source.get();
    bc.prepare = [buf, src] { std::copy_n(src, kFull, buf->get()); };
    bc.run = [plan] { fftw_execute(plan->get()); };
    return bc;
}

// The bound of the dgtreal_* engines: N*W real-to-complex DFTs of length M
// from real columns of M values to columns of M/2 + 1 values.
Case real_bound(unsigned flags, const Block<complex> &source) {
    Case bc;
    bc.engine = "FFT r2c";
    bc.mode = std::string("bound ") + flag_name(flags);
    auto cols = std::make_shared<Block<double>>(kFull);
    bc.out = Block<complex>(kHalf);
    const int n[] = {kM};
    complex *out = bc.out.get();
    auto plan = std::make_shared<Plan>(timed_plan(
        std::string("fftw_plan_many_dft_r2c ") + flag_name(flags), [&] {
            return Plan(fftw_plan_many_dft_r2c(
                1, n, kN * kW, cols->get(), nullptr, 1, kM,
                tesmal::as_fftw(out), nullptr, 1, kM2, flags));
        }));
    if (!*plan) fail("no FFTW plan for the real bound");
    const complex *src = source.get();
    bc.prepare = [cols, src] {
        for (i64 k = 0; k < kFull; ++k) (*cols)[k] = src[k].real();
    };
    bc.run = [plan] { fftw_execute(plan->get()); };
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
    c.target = target;
    c.out = Block<complex>(out_count);
    return c;
}

std::string execute_mode(unsigned flags) {
    return std::string("execute ") + flag_name(flags);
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
            own(timed_plan(std::string("dgt_long_init_d ") + flag_name(flags),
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
            timed_plan(std::string("dgtreal_long_init_d ") + flag_name(flags),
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
                std::string("dgt_fb_init_d ") + flag_name(flags),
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
            own(timed_plan(std::string("dgtreal_fb_init_d ") + flag_name(flags),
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

// max |x - y| / max |y| over the first `rows` rows of every column, x with
// ldx rows per column and y with ldy.
double relative_difference(const complex *x, int ldx, const complex *y, int ldy,
                           int rows) {
    double diff = 0.0, scale = 0.0;
    for (i64 col = 0; col < i64{kN} * kW; ++col)
        for (int m = 0; m < rows; ++m) {
            const complex u = x[m + col * ldx], v = y[m + col * ldy];
            diff = std::max(diff, std::abs(u - v));
            scale = std::max(scale, std::abs(v));
        }
    return scale > 0.0 ? diff / scale : diff;
}

void require(double difference, const std::string &what) {
    if (!(difference <= kTolerance)) {
        char value[32];
        std::snprintf(value, sizeof value, "%.3g", difference);
        fail("wrong result: " + what + " (relative difference " + value + ")");
    }
}

void require_same(const Case &x, int ldx, const Case &y, int ldy, int rows) {
    require(
        relative_difference(x.out.get(), ldx, y.out.get(), ldy, rows),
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
        const double diff =
            std::abs(got - sum) / (magnitude > 0.0 ? magnitude : 1.0);
        char what[160];
        std::snprintf(what, sizeof what,
                      "%s (m, n) = (%d, %d): %.17g%+.17gi, direct sum "
                      "%.17g%+.17gi",
                      engine.engine.c_str(), m, n, got.real(), got.imag(),
                      sum.real(), sum.imag());
        require(diff, what);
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
        char what[160];
        std::snprintf(what, sizeof what,
                      "%s %s (m, n) = (%d, %d): %.17g%+.17gi, direct sum %.17g",
                      core.engine.c_str(), core.mode.c_str(), m, n, got.real(),
                      got.imag(), sum);
        require(std::abs(got - sum) / (magnitude > 0.0 ? magnitude : 1.0),
                what);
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
// Timing and report
// ---------------------------------------------------------------------------

double run_once(Case &c) {
    if (c.prepare) c.prepare();
    const double start = now_ms();
    c.run();
    return now_ms() - start;
}

int time_rounds(std::vector<Case> &cases) {
    const std::size_t n = cases.size();
    for (int round = 0; round < kWarmupRounds; ++round)
        for (Case &c : cases) run_once(c);
    const double start = now_ms();
    int rounds = 0;
    while (
        rounds < kMaxRounds &&
        (rounds < kMinRounds || now_ms() - start < 1000.0 * kBudgetSeconds)) {
        // Rotating the order keeps any one case from always following the
        // same neighbour (and its cache footprint).
        for (std::size_t k = 0; k < n; ++k) {
            Case &c = cases[(k + static_cast<std::size_t>(rounds)) % n];
            c.ms.push_back(run_once(c));
        }
        ++rounds;
    }
    return rounds;
}

// Pins the process to the CPU it runs on: a migration in the middle of the
// measurements costs the caches and shows up as noise.  -1 when it cannot.
int pin_to_current_cpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

const char *verdict(bool ok) { return ok ? "PASS" : "MISS"; }

void report(const std::vector<Case> &cases, int rounds) {
    std::printf("\nplanning time (one call each)\n");
    for (const PlanTime &p : plan_times)
        std::printf("  %-34s %10.2f ms\n", p.name.c_str(), p.ms);

    std::printf("\nmedian of %d interleaved rounds after %d warm-up rounds\n",
                rounds, kWarmupRounds);
    std::printf("%-16s %-18s %10s %10s %7s %7s  %s\n", "engine", "mode",
                "time ms", "bound ms", "ratio", "iqr %", "target");
    for (const Case &c : cases) {
        if (c.bound < 0) {
            std::printf("%-16s %-18s %10.3f %10s %7s %7.1f\n", c.engine.c_str(),
                        c.mode.c_str(), c.median(), "-", "-",
                        100.0 * c.spread());
            continue;
        }
        const double t = c.median(), bound = cases[c.bound].median();
        const double ratio = t / bound;
        std::printf("%-16s %-18s %10.3f %10.3f %7.2f %7.1f", c.engine.c_str(),
                    c.mode.c_str(), t, bound, ratio, 100.0 * c.spread());
        if (c.target > 0.0)
            std::printf("  <= %.0f %s", c.target, verdict(ratio <= c.target));
        std::printf("\n");
    }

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
                        verdict(speedup >= kSpeedupTarget));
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

    const int cpu = pin_to_current_cpu();
    if (cpu >= 0)
        std::printf("pinned to CPU %d\n", cpu);
    else
        std::printf("not pinned to a CPU\n");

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

    // The first run of every case, whose outputs are checked before any
    // timing, is also the first warm-up.
    for (Case &c : cases) run_once(c);
    check(cases, data);
    std::printf(
        "checks passed: dgt_long_d and the Walnut cores against direct "
        "sums, every engine and plan against the others, to %.0e\n",
        kTolerance);

    const int rounds = time_rounds(cases);
    report(cases, rounds);
    return 0;
}
