// Inverse DGT engines timed against the least work each of them has to do:
// the batched inverse column FFTs of its coefficients alone (N*W transforms
// of length M, complex-to-complex backward for the engines that take all M
// rows, complex-to-real from M/2 + 1 rows for the idgtreal_* engines), in
// one FFTW plan made once outside the timing, out of place from a copy of
// the coefficients.
//
// One or eight signals (W = 1, W = 8) of L = 262144 samples on the lattice
// a = 512, M = 2048 (N = 512), phase FREQINV.  The filter-bank engines get a
// Hann window of gl = 2048 samples in centred FIR layout, the full-length
// (Walnut) engines that window zero-extended to L, so that the two routes
// must agree and can be checked against each other.  The complex engines get
// random complex coefficients, the real engines random M/2 + 1 rows whose
// rows 0 and M/2 have nonzero imaginary parts (which must not contribute).
// The W = 1 cases read the first channel of the W = 8 data.
//
// Bounds and targets:
//  - idgt_fb_d, idgtreal_fb_d plan their M-point transform with
//    FFTW_MEASURE; their bound is the batched transform planned with
//    FFTW_MEASURE, the target at most twice the bound.  The complex-to-real
//    bound overwrites its input, which is refilled from the coefficients in
//    the untimed step before every run.
//  - idgt_long_d, idgtreal_long_d plan their column transforms with
//    FFTW_ESTIMATE (with FFTW_PRESERVE_INPUT for the real one); their bound
//    is planned the same way, the target at most three times the bound, and
//    the real engine at least 1.6 times faster than the complex one.
// The "column loop" rows are a split of the filter-bank engines' own
// transform work: one M-point plan executed column by column on a copy of
// each column, as those engines run it, without the window products and the
// overlap-add.  It can come out below the batched bound: the batched plan
// writes every transformed column to memory, the loop keeps one in cache.
//
// All cases run in one process, pinned to one CPU, interleaved round by
// round (the order rotated every round) after a warm-up; each figure is the
// median over the rounds.  Before any timing the outputs are checked against
// direct sums, against each other and by forward-then-inverse round trips,
// and the program stops with a message when they disagree: a fast engine
// that computes the wrong thing must not pass.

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

const char bench::program_name[] = "bench_idgt";

namespace {

using bench::fail;
using bench::flag_name;
using bench::Goal;
using bench::relative_difference;
using bench::require;
using bench::timed_plan;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::Plan;

// ---------------------------------------------------------------------------
// The benchmark problem
// ---------------------------------------------------------------------------

constexpr int kL = 262144;
constexpr int kA = 512;
constexpr int kM = 2048;
constexpr int kGl = 2048;
constexpr int kN = kL / kA;
constexpr int kM2 = kM / 2 + 1;
constexpr int kWs[] = {1, 8};
constexpr int kWmax = 8;
constexpr dgt_phasetype kPhase = FREQINV;

constexpr i64 full_count(int W) { return i64{kM} * kN * W; }
constexpr i64 half_count(int W) { return i64{kM2} * kN * W; }
constexpr i64 signal_count(int W) { return i64{kL} * W; }

// Timing budget: one warm-up round, then 9 to 41 timed rounds, more than 9
// only while the rounds so far took less than 60 s.
constexpr bench::Budget kBudget{.warmup_rounds = 1,
                                .min_rounds = 9,
                                .max_rounds = 41,
                                .seconds = 60.0};

// Target of the filter-bank engines: execute time over bound.
constexpr double kFirTarget = 2.0;
constexpr double kLongTarget = 3.0;
constexpr double kSpeedupTarget = 1.6;

// The coefficients of the W = 8 cases and the Hann windows.
struct Data : bench::HannWindows {
    Data() : HannWindows(kGl, kL) {}
    Block<complex> coef{full_count(kWmax)};       // complex engines, M rows
    Block<complex> coef_half{half_count(kWmax)};  // real engines, M/2+1 rows
};

// Random coefficients.
void fill(Data &data) {
    std::mt19937_64 rng(20240917);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (i64 k = 0; k < full_count(kWmax); ++k)
        data.coef[k] = complex(uniform(rng), uniform(rng));
    // Every stored value random, the imaginary parts of rows 0 and M/2
    // included: the real engines must ignore those.
    for (i64 k = 0; k < half_count(kWmax); ++k)
        data.coef_half[k] = complex(uniform(rng), uniform(rng));
}

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

struct Case : bench::Case {
    int W = 1;
    // The output, kept for the checks: complex or real samples (signals for
    // the engines, columns for the bounds).
    Block<complex> out_c;
    Block<double> out_r;
};

std::string w_name(int W) { return "W=" + std::to_string(W); }

// The copies of the coefficients the bounds transform, W = 8 (the W = 1
// bounds read the first channel).  Planned on before they are filled: the
// measuring planner overwrites its arrays.
// The complex-to-real bound without FFTW_PRESERVE_INPUT overwrites its
// input: it has a copy of its own, refilled before every run.
struct BoundInput {
    Block<complex> full{full_count(kWmax)};
    Block<complex> half{half_count(kWmax)};
    Block<complex> half_scratch{half_count(kWmax)};
};

// The bound of the complex engines: N*W backward DFTs of length M, out of
// place from the copy of the coefficients (which they leave unchanged).
Case complex_bound(unsigned flags, int W, const BoundInput &in) {
    Case bc;
    bc.engine = "FFT c2c bwd";
    bc.mode = "bound " + flag_name(flags);
    bc.W = W;
    bc.out_c = Block<complex>(full_count(W));
    const int n[] = {kM};
    complex *src = in.full.get();
    complex *out = bc.out_c.get();
    bc.run = bench::fftw_execute_of(
        "fftw_plan_many_dft " + flag_name(flags) + " " + w_name(W),
        [&] {
            return fftw_plan_many_dft(1, n, kN * W, tesmal::as_fftw(src),
                                      nullptr, 1, kM, tesmal::as_fftw(out),
                                      nullptr, 1, kM, FFTW_BACKWARD, flags);
        },
        "the complex bound");
    return bc;
}

// The bound of the idgtreal_* engines: N*W complex-to-real DFTs of length M
// from columns of M/2 + 1 values, out of place from the copy of the
// coefficients.  Without FFTW_PRESERVE_INPUT the transform overwrites its
// input, so it runs on a scratch copy refilled before every run.
Case real_bound(unsigned flags, int W, const BoundInput &in,
                const complex *coef_half) {
    Case bc;
    bc.engine = "FFT c2r";
    bc.mode = "bound " + flag_name(flags);
    bc.W = W;
    bc.out_r = Block<double>(full_count(W));
    const int n[] = {kM};
    const bool preserve = (flags & FFTW_PRESERVE_INPUT) != 0;
    complex *src = preserve ? in.half.get() : in.half_scratch.get();
    double *out = bc.out_r.get();
    bc.run = bench::fftw_execute_of(
        "fftw_plan_many_dft_c2r " + flag_name(flags) + " " + w_name(W),
        [&] {
            return fftw_plan_many_dft_c2r(1, n, kN * W, tesmal::as_fftw(src),
                                          nullptr, 1, kM2, out, nullptr, 1, kM,
                                          flags);
        },
        "the real bound");
    if (!preserve) {
        const i64 count = half_count(W);
        bc.prepare = [src, coef_half, count] {
            std::copy_n(coef_half, count, src);
        };
    }
    return bc;
}

// The transform work of the filter-bank engines on their own: every column
// copied into an M-point buffer and transformed by one measured plan (in
// place for the complex columns, complex-to-real from M/2 + 1 values for
// the real ones).  The output is one column, not kept.
Case column_loop(bool real, int W, const Data &data) {
    Case c;
    c.engine = real ? "FFT c2r" : "FFT c2c bwd";
    c.mode = "column loop MEASURE";
    c.W = W;
    struct Buffers {
        Block<complex> half{kM2};  // complex-to-real input
        Block<complex> work_c{kM};
        Block<double> work_r{kM};
    };
    auto buf = std::make_shared<Buffers>();
    auto plan = std::make_shared<Plan>(
        real ? fftw_plan_dft_c2r_1d(kM, tesmal::as_fftw(buf->half.get()),
                                    buf->work_r.get(), FFTW_MEASURE)
             : fftw_plan_dft_1d(kM, tesmal::as_fftw(buf->work_c.get()),
                                tesmal::as_fftw(buf->work_c.get()),
                                FFTW_BACKWARD, FFTW_MEASURE));
    if (!*plan) fail("no FFTW plan for the column loop");
    const int rows = real ? kM2 : kM;
    const complex *coef = real ? data.coef_half.get() : data.coef.get();
    complex *in = real ? buf->half.get() : buf->work_c.get();
    const i64 columns = i64{kN} * W;
    // buf is held by the closure: the plan runs on its arrays.
    c.run = [plan, buf, coef, in, rows, columns] {
        for (i64 col = 0; col < columns; ++col) {
            std::copy_n(coef + col * rows, rows, in);
            fftw_execute(plan->get());
        }
    };
    return c;
}

struct Bounds {
    // Indexed by the position of W in kWs.
    int c_est[2], c_meas[2], r_est[2], r_meas[2];
};

Case make_case(std::string engine, int W, int bound, Goal goal,
               double target) {
    Case c;
    c.engine = std::move(engine);
    c.mode = "one-shot";
    c.W = W;
    c.bound = bound;
    c.goal = goal;
    c.target = target;
    return c;
}

void add_engine_cases(std::vector<Case> &cases, const Data &data,
                      const Bounds &b, int wi) {
    const int W = kWs[wi];
    const complex *coef = data.coef.get();
    const complex *half = data.coef_half.get();
    const double *g = data.g_long.get();
    const complex *gc = data.gc_long.get();
    const double *gf = data.g_fir.get();
    const complex *gcf = data.gc_fir.get();

    {
        Case c = make_case("idgt_fb_d", W, b.c_meas[wi], Goal::target,
                           kFirTarget);
        c.out_c = Block<complex>(signal_count(W));
        complex *out = c.out_c.get();
        c.run = [=] {
            idgt_fb_d(coef, gcf, kL, kGl, W, kA, kM, kPhase, out);
        };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("idgtreal_fb_d", W, b.r_meas[wi], Goal::target,
                           kFirTarget);
        c.out_r = Block<double>(signal_count(W));
        double *out = c.out_r.get();
        c.run = [=] {
            idgtreal_fb_d(half, gf, kL, kGl, W, kA, kM, kPhase, out);
        };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("idgt_long_d", W, b.c_est[wi], Goal::target, kLongTarget);
        c.out_c = Block<complex>(signal_count(W));
        complex *out = c.out_c.get();
        c.run = [=] { idgt_long_d(coef, gc, kL, W, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case("idgtreal_long_d", W, b.r_est[wi], Goal::target, kLongTarget);
        c.out_r = Block<double>(signal_count(W));
        double *out = c.out_r.get();
        c.run = [=] { idgtreal_long_d(half, g, kL, W, kA, kM, kPhase, out); };
        cases.push_back(std::move(c));
    }
    {
        Case c = column_loop(false, W, data);
        c.bound = b.c_meas[wi];
        cases.push_back(std::move(c));
    }
    {
        Case c = column_loop(true, W, data);
        c.bound = b.r_meas[wi];
        cases.push_back(std::move(c));
    }
}

const Case &find(const std::vector<Case> &cases, const std::string &engine,
                 const std::string &mode, int W) {
    for (const Case &c : cases)
        if (c.engine == engine && c.mode == mode && c.W == W) return c;
    fail("no case " + engine + " " + mode + " " + w_name(W));
}

// ---------------------------------------------------------------------------
// Consistency checks
// ---------------------------------------------------------------------------

// The output of an engine case as complex or real samples.
template <class Y>
double difference_to(const Case &c, const Y *y, i64 count) {
    return c.out_c.get() ? relative_difference(c.out_c.get(), y, count)
                         : relative_difference(c.out_r.get(), y, count);
}

double difference(const Case &x, const Case &y, i64 count) {
    return y.out_c.get() ? difference_to(x, y.out_c.get(), count)
                         : difference_to(x, y.out_r.get(), count);
}

std::string name(const Case &c) {
    return c.engine + " " + c.mode + " " + w_name(c.W);
}

// The unit roots exp(2 pi i k / M), k < M.
std::vector<complex> unit_roots() {
    std::vector<complex> e(kM);
    for (int k = 0; k < kM; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / kM;
        e[k] = complex(std::cos(angle), std::sin(angle));
    }
    return e;
}

// Row m of a stored half column as a row of its Hermitian extension to M
// rows: row M - m the conjugate of row m, rows 0 and M/2 real.
complex hermitian_row(const complex *half_column, int m) {
    if (m == 0 || 2 * m == kM) return half_column[m].real();
    return m < kM2 ? half_column[m] : std::conj(half_column[kM - m]);
}

// The first and the last column of every bound against the direct inverse
// DFT sum_m x(m) exp(2 pi i m j / M), of the Hermitian extension for the
// complex-to-real bounds.
void check_bounds(const std::vector<Case> &cases, const Data &data) {
    const std::vector<complex> e = unit_roots();
    for (const Case &c : cases) {
        if (c.mode.rfind("bound", 0) != 0) continue;
        const bool real = c.out_r.get() != nullptr;
        const i64 last = i64{kN} * c.W - 1;
        for (const i64 col : {i64{0}, last}) {
            std::vector<complex> x(kM);
            for (int m = 0; m < kM; ++m)
                x[m] = real ? hermitian_row(data.coef_half.get() + col * kM2, m)
                            : data.coef[m + col * kM];
            double diff = 0.0, scale = 0.0;
            for (int j = 0; j < kM; ++j) {
                complex sum = 0.0;
                int phase = 0;
                for (int m = 0; m < kM; ++m) {
                    sum += x[m] * e[phase];
                    phase += j;
                    if (phase >= kM) phase -= kM;
                }
                const complex got = real ? complex(c.out_r[j + col * kM])
                                         : c.out_c[j + col * kM];
                diff = std::max(diff, std::abs(got - sum));
                scale = std::max(scale, std::abs(sum));
            }
            require(diff / scale,
                    name(c) + " column " + std::to_string(col) +
                        " against the direct inverse DFT");
        }
    }
}

// Samples (l, w) of idgt_long_d checked against the defining sum
// f(l, w) = sum_n sum_m coef(m, n, w) g((l - n a) mod L) exp(2 pi i m l / M)
// (FREQINV), the phase reduced exactly modulo M.
constexpr int kPoints[][2] = {
    {0, 0},     {1, 7},      {511, 3},       {519, 0},         {1023, 5},
    {1024, 6},  {123457, 4}, {kL / 2 + 3, 2}, {kL - 1024, 1},  {kL - 1, 7}};

void check_direct_sums(const Data &data, const Case &engine) {
    const std::vector<complex> e = unit_roots();
    for (const auto &pt : kPoints) {
        const int l = pt[0], w = pt[1];
        if (w >= engine.W) continue;
        complex sum = 0.0;
        double magnitude = 0.0;
        const int step = l % kM;
        for (int n = 0; n < kN; ++n) {
            const double gv =
                data.g_long[tesmal::wide_positiverem(i64{l} - i64{n} * kA, kL)];
            const complex *col = data.coef.get() + (i64{w} * kN + n) * kM;
            int phase = 0;
            for (int m = 0; m < kM; ++m) {
                const complex term = col[m] * gv * e[phase];
                sum += term;
                magnitude += std::abs(term);
                phase += step;
                if (phase >= kM) phase -= kM;
            }
        }
        const complex got = engine.out_c[l + i64{w} * kL];
        bench::require_direct_sum(
            got, sum, magnitude,
            bench::format("%s (l, w) = (%d, %d)", engine.engine.c_str(), l, w));
    }
}

// The canonical dual of the window on this lattice.  With gl <= M the frame
// operator of the (unnormalised) transform pair is the multiplication by
// M sum_n |g(l - n a)|^2, so the dual is g divided by that a-periodic sum.
void dual_windows(const Data &data, Block<double> &gd_long,
                  Block<double> &gd_fir) {
    std::vector<double> s(kA, 0.0);
    for (int l = 0; l < kL; ++l) s[l % kA] += data.g_long[l] * data.g_long[l];
    for (int r = 0; r < kA; ++r)
        if (!(s[r] > 0.0)) fail("the window leaves gaps on the lattice");
    for (int l = 0; l < kL; ++l)
        gd_long[l] = data.g_long[l] / (kM * s[l % kA]);
    for (int t = -kGl / 2; t < kGl - kGl / 2; ++t)
        gd_fir[(t + kGl) % kGl] = gd_long[(t + kL) % kL];
}

// Forward FIR transforms of random signals, then every inverse engine with
// the dual window: each must give the signals back.
void check_round_trips(const Data &data) {
    constexpr int W = kWmax;
    Block<double> gd_long(kL), gd_fir(kGl);
    dual_windows(data, gd_long, gd_fir);
    Block<complex> gdc_long(kL), gdc_fir(kGl);
    for (int l = 0; l < kL; ++l) gdc_long[l] = gd_long[l];
    for (int k = 0; k < kGl; ++k) gdc_fir[k] = gd_fir[k];

    std::mt19937_64 rng(31337);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Block<double> f(signal_count(W));
    Block<complex> fc(signal_count(W));
    for (i64 k = 0; k < signal_count(W); ++k) {
        f[k] = uniform(rng);
        fc[k] = complex(uniform(rng), uniform(rng));
    }
    {
        Block<complex> c(half_count(W));
        dgtreal_fb_d(f.get(), data.g_fir.get(), kL, kGl, W, kA, kM, kPhase,
                     c.get());
        Block<double> back(signal_count(W));
        idgtreal_fb_d(c.get(), gd_fir.get(), kL, kGl, W, kA, kM, kPhase,
                      back.get());
        require(relative_difference(back.get(), f.get(), signal_count(W)),
                "dgtreal_fb_d then idgtreal_fb_d with the dual window");
        idgtreal_long_d(c.get(), gd_long.get(), kL, W, kA, kM, kPhase,
                        back.get());
        require(relative_difference(back.get(), f.get(), signal_count(W)),
                "dgtreal_fb_d then idgtreal_long_d with the dual window");
    }
    {
        Block<complex> c(full_count(W));
        dgt_fb_cd(fc.get(), data.gc_fir.get(), kL, kGl, W, kA, kM, kPhase,
                  c.get());
        Block<complex> back(signal_count(W));
        idgt_fb_d(c.get(), gdc_fir.get(), kL, kGl, W, kA, kM, kPhase,
                  back.get());
        require(relative_difference(back.get(), fc.get(), signal_count(W)),
                "dgt_fb_cd then idgt_fb_d with the dual window");
        idgt_long_d(c.get(), gdc_long.get(), kL, W, kA, kM, kPhase,
                    back.get());
        require(relative_difference(back.get(), fc.get(), signal_count(W)),
                "dgt_fb_cd then idgt_long_d with the dual window");
    }
}

// The real engines against idgt_long_d on the Hermitian extension of their
// coefficients (rows 0 and M/2 made real): the complex result must be the
// real one, imaginary parts zero to rounding.
void check_real_against_complex(const std::vector<Case> &cases,
                                const Data &data) {
    constexpr int W = kWmax;
    Block<complex> full(full_count(W));
    for (i64 col = 0; col < i64{kN} * W; ++col)
        for (int m = 0; m < kM; ++m)
            full[m + col * kM] =
                hermitian_row(data.coef_half.get() + col * kM2, m);
    Block<complex> reference(signal_count(W));
    idgt_long_d(full.get(), data.gc_long.get(), kL, W, kA, kM, kPhase,
                reference.get());
    for (const char *engine : {"idgtreal_long_d", "idgtreal_fb_d"}) {
        const Case &c = find(cases, engine, "one-shot", W);
        require(difference_to(c, reference.get(), signal_count(W)),
                name(c) + " differs from idgt_long_d on the Hermitian "
                          "extension of its coefficients");
    }
}

void check(const std::vector<Case> &cases, const Data &data) {
    check_bounds(cases, data);
    check_direct_sums(data, find(cases, "idgt_long_d", "one-shot", kWmax));
    for (const int W : kWs) {
        // The FIR window is the full-length window cut to its support, and M
        // divides both L and gl: the two routes give the same signals.
        require(difference(find(cases, "idgt_fb_d", "one-shot", W),
                           find(cases, "idgt_long_d", "one-shot", W),
                           signal_count(W)),
                "idgt_fb_d differs from idgt_long_d, " + w_name(W));
        require(difference(find(cases, "idgtreal_fb_d", "one-shot", W),
                           find(cases, "idgtreal_long_d", "one-shot", W),
                           signal_count(W)),
                "idgtreal_fb_d differs from idgtreal_long_d, " + w_name(W));
    }
    // The channels are independent: one signal is the first of eight.
    for (const Case &c : cases) {
        if (c.mode != "one-shot" || c.W != 1) continue;
        require(difference(c, find(cases, c.engine, c.mode, kWmax), kL),
                name(c) + " differs from the first channel of " +
                    w_name(kWmax));
    }
    check_real_against_complex(cases, data);
    check_round_trips(data);
}

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

void report(const std::vector<Case> &cases, int rounds) {
    // The second batched plan of a kind (W = 8 after W = 1) is put together
    // by FFTW from the column plans it measured for the first, hence its
    // short planning time.
    bench::print_plan_times(44);
    std::printf("first call of each engine (before the checks)\n");
    for (const Case &c : cases)
        if (c.mode == "one-shot")
            bench::print_ms(44, c.engine + " " + w_name(c.W), c.first_ms);

    const bench::Table table{{{"engine", 16}, {"W", 4}, {"mode", 26}}, 6};
    table.header(rounds, kBudget);
    for (const int W : kWs)
        for (const Case &c : cases)
            if (c.W == W)
                table.row({c.engine, std::to_string(c.W), c.mode}, c, cases);

    std::printf(
        "\nspeed-up of the real-signal engines over their complex twins "
        "(time ratio complex / real; the full-length pair held to its target)\n");
    const char *pairs[][2] = {{"idgtreal_long_d", "idgt_long_d"},
                              {"idgtreal_fb_d", "idgt_fb_d"}};
    for (const int W : kWs)
        for (const auto &pair : pairs) {
            const double speedup =
                find(cases, pair[1], "one-shot", W).median() /
                find(cases, pair[0], "one-shot", W).median();
            const bool long_pair = std::string(pair[0]) == "idgtreal_long_d";
            std::printf("  %-12s / %-16s %-4s %6.2fx", pair[1], pair[0], w_name(W).c_str(),
                        speedup);
            if (long_pair)
                std::printf("  >= %.1f %s", kSpeedupTarget,
                            bench::verdict(speedup >= kSpeedupTarget));
            std::printf("\n");
        }
}

}  // namespace

int main() {
    std::printf(
        "inverse DGT engines: L = %d, a = %d, M = %d (N = %d, M/2+1 = %d), "
        "W = 1 and 8, phase FREQINV\n",
        kL, kA, kM, kN, kM2);
    std::printf(
        "windows: Hann of gl = %d in centred FIR layout for the idgt*_fb "
        "engines, zero-extended to L for the idgt*_long engines\n",
        kGl);
    std::printf(
        "bound: N*W batched inverse FFTs of length M (c2c backward, or c2r "
        "from M/2+1 rows for idgtreal_*), one plan made outside the timing "
        "with the engine's flags, out of place from a copy of the "
        "coefficients (the c2r MEASURE input refilled untimed before every "
        "run); %s\n",
        fftw_version);

    bench::pin_and_say();

    Data data;
    fill(data);

    std::vector<Case> cases;
    Bounds b{};
    BoundInput bound_input;
    for (int wi = 0; wi < 2; ++wi) {
        const int W = kWs[wi];
        b.c_est[wi] = static_cast<int>(cases.size());
        cases.push_back(complex_bound(FFTW_ESTIMATE, W, bound_input));
        b.c_meas[wi] = static_cast<int>(cases.size());
        cases.push_back(complex_bound(FFTW_MEASURE, W, bound_input));
        b.r_est[wi] = static_cast<int>(cases.size());
        cases.push_back(real_bound(FFTW_ESTIMATE | FFTW_PRESERVE_INPUT, W,
                                   bound_input, data.coef_half.get()));
        b.r_meas[wi] = static_cast<int>(cases.size());
        cases.push_back(
            real_bound(FFTW_MEASURE, W, bound_input, data.coef_half.get()));
    }
    // Filled after all the bounds are planned.
    std::copy_n(data.coef.get(), full_count(kWmax), bound_input.full.get());
    std::copy_n(data.coef_half.get(), half_count(kWmax),
                bound_input.half.get());
    for (int wi = 0; wi < 2; ++wi) add_engine_cases(cases, data, b, wi);

    bench::first_runs(cases);
    check(cases, data);
    std::printf(
        "checks passed to %.0e: bound columns against direct inverse DFTs, "
        "idgt_long_d against direct sums, FIR against full-length route, one "
        "channel against the first of eight, real engines against "
        "idgt_long_d on Hermitian-extended coefficients, forward-then-inverse "
        "round trips with the dual window\n",
        bench::kTolerance);
    std::fflush(stdout);

    const int rounds = bench::time_rounds(cases, kBudget);
    report(cases, rounds);
    return 0;
}
