// The harness of the engine benchmarks (bench_dgt, bench_idgt): timed cases
// against their bounds, interleaved round-robin timing on one pinned CPU,
// the results table, and the helpers of the checks that stop a program when
// an engine computes the wrong thing.  Each program brings its problem, its
// cases and bounds, its checks and its targets.

#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "internal.hpp"
#include "tesmal.h"

namespace bench {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// Defined by each program: the name its error messages start with.
extern const char program_name[];

// ---------------------------------------------------------------------------
// Messages and failures
// ---------------------------------------------------------------------------

// printf into a string.
[[gnu::format(printf, 1, 2)]] inline std::string format(const char *fmt,
                                                        ...) {
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

[[noreturn]] inline void fail(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", program_name, message.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Consistency checks
// ---------------------------------------------------------------------------

// Relative tolerance of the consistency checks: far above the rounding of
// the benchmark sizes (about 1e-14), far below any indexing or phase fault
// (order 1).
inline constexpr double kTolerance = 1e-9;

// Stops the program when a relative difference exceeds the tolerance (or is
// not a number).
inline void require(double difference, const std::string &what) {
    if (!(difference <= kTolerance))
        fail("wrong result: " + what + " (relative difference " +
             format("%.3g", difference) + ")");
}

// max |x - y| / max |y| over the first `rows` rows of `columns` columns, x
// with ldx values per column and y with ldy; real or complex values.
template <class X, class Y>
double relative_difference(const X *x, i64 ldx, const Y *y, i64 ldy, i64 rows,
                           i64 columns) {
    double diff = 0.0, scale = 0.0;
    for (i64 col = 0; col < columns; ++col)
        for (i64 k = 0; k < rows; ++k) {
            const complex u = x[k + col * ldx], v = y[k + col * ldy];
            diff = std::max(diff, std::abs(u - v));
            scale = std::max(scale, std::abs(v));
        }
    return scale > 0.0 ? diff / scale : diff;
}

// max |x - y| / max |y| over count consecutive values.
template <class X, class Y>
double relative_difference(const X *x, const Y *y, i64 count) {
    return relative_difference(x, count, y, count, count, 1);
}

// The error of a value against a direct sum, relative to the sum of the
// magnitudes of its terms (absolute when they are all zero): rounding in the
// sum grows with that magnitude, not with the size of the result.
inline double error_against_sum(complex got, complex sum, double magnitude) {
    return std::abs(got - sum) / (magnitude > 0.0 ? magnitude : 1.0);
}

// Stops the program when a value is off its direct sum; the message names
// the value (`what`) and gives both in full precision.
inline void require_direct_sum(complex got, complex sum, double magnitude,
                               const std::string &what) {
    require(error_against_sum(got, sum, magnitude),
            what + format(": %.17g%+.17gi, direct sum %.17g%+.17gi",
                          got.real(), got.imag(), sum.real(), sum.imag()));
}

// ---------------------------------------------------------------------------
// The window of the benchmarks
// ---------------------------------------------------------------------------

// A Hann window g(t) = (1 + cos(2 pi t / gl)) / 2 for t = -gl/2 ... gl/2 - 1,
// stored at t mod gl (centred FIR layout) and at t mod L in the
// zero-extended full-length window, as real and as complex values.  The
// filter-bank and the full-length engines given these must agree.
struct HannWindows {
    Block<double> g_fir;
    Block<double> g_long;
    Block<complex> gc_fir;
    Block<complex> gc_long;

    HannWindows(int gl, int L) : g_fir(gl), g_long(L), gc_fir(gl), gc_long(L) {
        std::fill_n(g_long.get(), L, 0.0);
        for (int t = -gl / 2; t < gl - gl / 2; ++t) {
            const double v =
                0.5 * (1.0 + std::cos(2.0 * std::numbers::pi * t / gl));
            g_fir[(t + gl) % gl] = v;
            g_long[(t + L) % L] = v;
        }
        for (int k = 0; k < gl; ++k) gc_fir[k] = g_fir[k];
        for (int l = 0; l < L; ++l) gc_long[l] = g_long[l];
    }
};

// ---------------------------------------------------------------------------
// Clock, plans and their planning times
// ---------------------------------------------------------------------------

inline double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(
               clock::now().time_since_epoch())
        .count();
}

// The planner flags as they are printed.
inline std::string flag_name(unsigned flags) {
    std::string name = (flags & FFTW_ESTIMATE) ? "ESTIMATE" : "MEASURE";
    if (flags & FFTW_PRESERVE_INPUT) name += "|PRESERVE";
    return name;
}

// Planning times, printed once: what a plan costs before its first execute.
struct PlanTime {
    std::string name;
    double ms;
};
inline std::vector<PlanTime> plan_times;

// The plan that init() makes, its planning time recorded under `name`.
template <class F>
auto timed_plan(const std::string &name, F &&init) {
    const double start = now_ms();
    auto plan = init();
    plan_times.push_back({name, now_ms() - start});
    return plan;
}

// The timed call of a bound: the FFTW plan that make() returns, its planning
// time recorded under `name`, executed.  A plan that FFTW cannot make stops
// the program with "no FFTW plan for <what>".
template <class F>
std::function<void()> fftw_execute_of(const std::string &name, F &&make,
                                      const std::string &what) {
    auto plan = std::make_shared<tesmal::Plan>(
        timed_plan(name, [&] { return tesmal::Plan(make()); }));
    if (!*plan) fail("no FFTW plan for " + what);
    return [plan] { fftw_execute(plan->get()); };
}

// ---------------------------------------------------------------------------
// Cases and timing
// ---------------------------------------------------------------------------

// What the ratio of a case to its bound is held to.
enum class Goal {
    none,    // ratio printed, nothing more
    target,  // at most `target`: PASS or MISS
    report,  // ratio reported, without a target
};

// One timed case.  The programs derive their cases from this, adding the
// outputs their checks read.
struct Case {
    std::string engine;
    std::string mode;
    std::function<void()> run;      // the timed call
    std::function<void()> prepare;  // untimed, before every run (may be empty)
    int bound = -1;                 // index of the bounding case
    Goal goal = Goal::none;
    double target = 0.0;    // largest allowed ratio for Goal::target
    double first_ms = 0.0;  // the first run, before the checks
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

// Timing budget: warmup_rounds untimed rounds, then at least min_rounds
// rounds, more while the rounds so far took less than `seconds`, never more
// than max_rounds.
struct Budget {
    int warmup_rounds;
    int min_rounds;
    int max_rounds;
    double seconds;
};

inline double run_once(Case &c) {
    if (c.prepare) c.prepare();
    const double start = now_ms();
    c.run();
    return now_ms() - start;
}

// The first run of every case, whose outputs are checked before any timing;
// it is also the first warm-up.
template <class C>
void first_runs(std::vector<C> &cases) {
    for (C &c : cases) c.first_ms = run_once(c);
}

// Times all cases round by round within the budget; returns the number of
// timed rounds.
template <class C>
int time_rounds(std::vector<C> &cases, const Budget &budget) {
    const std::size_t n = cases.size();
    for (int round = 0; round < budget.warmup_rounds; ++round)
        for (C &c : cases) run_once(c);
    const double start = now_ms();
    int rounds = 0;
    while (rounds < budget.max_rounds &&
           (rounds < budget.min_rounds ||
            now_ms() - start < 1000.0 * budget.seconds)) {
        // Rotating the order keeps any one case from always following the
        // same neighbour (and its cache footprint).
        for (std::size_t k = 0; k < n; ++k) {
            C &c = cases[(k + static_cast<std::size_t>(rounds)) % n];
            c.ms.push_back(run_once(c));
        }
        ++rounds;
    }
    return rounds;
}

// Pins the process to the CPU it runs on: a migration in the middle of the
// measurements costs the caches and shows up as noise.  -1 when it cannot.
inline int pin_to_current_cpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Pins the process and says so; flushed, since the set-up that follows
// takes a while.
inline void pin_and_say() {
    const int cpu = pin_to_current_cpu();
    if (cpu >= 0)
        std::printf("pinned to CPU %d\n", cpu);
    else
        std::printf("not pinned to a CPU\n");
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

inline const char *verdict(bool ok) { return ok ? "PASS" : "MISS"; }

// One line of a list of times: a name in `width` columns, milliseconds.
inline void print_ms(int width, const std::string &name, double ms) {
    std::printf("  %-*s %10.2f ms\n", width, name.c_str(), ms);
}

inline void print_plan_times(int width) {
    std::printf("\nplanning time (one call each)\n");
    for (const PlanTime &p : plan_times) print_ms(width, p.name, p.ms);
}

// A label column of the results table, left-aligned in `width` columns.
struct Column {
    const char *title;
    int width;
};

// The results table: the label columns of the program, then the median
// time, the bound's median, their ratio, the spread in `iqr_width` columns
// and the goal.
struct Table {
    std::vector<Column> labels;
    int iqr_width;

    void header(int rounds, const Budget &budget) const {
        std::printf(
            "\nmedian of %d interleaved rounds after %d warm-up rounds\n",
            rounds, budget.warmup_rounds);
        for (const Column &col : labels)
            std::printf("%-*s ", col.width, col.title);
        std::printf("%10s %10s %7s %*s  %s\n", "time ms", "bound ms", "ratio",
                    iqr_width, "iqr %", "target");
    }

    // The line of case c, labelled by one text per label column; the bound
    // is looked up in `cases`.
    template <class C>
    void row(const std::vector<std::string> &label, const C &c,
             const std::vector<C> &cases) const {
        for (std::size_t k = 0; k < labels.size() && k < label.size(); ++k)
            std::printf("%-*s ", labels[k].width, label[k].c_str());
        if (c.bound < 0) {
            std::printf("%10.3f %10s %7s %*.1f\n", c.median(), "-", "-",
                        iqr_width, 100.0 * c.spread());
            return;
        }
        const double t = c.median(), bound = cases[c.bound].median();
        const double ratio = t / bound;
        std::printf("%10.3f %10.3f %7.2f %*.1f", t, bound, ratio, iqr_width,
                    100.0 * c.spread());
        if (c.goal == Goal::target)
            std::printf("  <= %.0f %s", c.target, verdict(ratio <= c.target));
        else if (c.goal == Goal::report)
            std::printf("  report");
        std::printf("\n");
    }
};

}  // namespace bench
