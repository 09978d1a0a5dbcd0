// The full-length (Walnut) engines on two lattices, timed against the least
// work each has to do: the batched column FFTs of its coefficients, planned
// with the same planner flags.
//
//  - L = 262144, a = 256, M = 1024: powers of two, c = 256, p = 1, q = 4,
//    d = 256 (the lattice of bench_dgt and bench_idgt);
//  - L = 259200, a = 384, M = 960: c = 192, p = 2, q = 5 and odd d = 135.
//
// One signal (W = 1), a Hann window of 4a samples zero-extended to L, phase
// FREQINV.  Forward: the execute routines of the plan families
// (dgt_long_execute_d, dgtreal_long_execute_d), planned with FFTW_ESTIMATE
// and with FFTW_MEASURE, against N forward FFTs of length M (complex, or
// real-to-complex).  Inverse: the one-shot routines (idgt_long_d,
// idgtreal_long_d; there is no plan family), which plan with FFTW_ESTIMATE,
// against N backward FFTs of length M from the coefficients into a separate
// buffer (complex, or complex-to-real preserving the input, as the engines
// plan them).  Targets: at most 3 times the bound, and each real engine at
// least 1.6 times faster than its complex twin.
//
// All cases run in one process, pinned to one CPU, interleaved round by
// round after a warm-up; each figure is the median over the rounds.  Before
// any timing the outputs are checked against direct sums at a few points,
// and the program stops with a message when they disagree.

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "harness.hpp"
#include "internal.hpp"
#include "tesmal.h"

const char bench::program_name[] = "bench_walnut";

namespace {

using bench::fail;
using bench::flag_name;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

constexpr dgt_phasetype kPhase = FREQINV;
constexpr double kTarget = 3.0;
constexpr double kSpeedupTarget = 1.6;
constexpr bench::Budget kBudget{.warmup_rounds = 1,
                                .min_rounds = 9,
                                .max_rounds = 41,
                                .seconds = 40.0};

struct Problem {
    int L, a, M;
    int N() const { return L / a; }
    int M2() const { return M / 2 + 1; }
    i64 full() const { return i64{M} * N(); }
    i64 half() const { return i64{M2()} * N(); }
    std::string name() const { return bench::format("L=%d a=%d M=%d", L, a, M); }
};

constexpr Problem kProblems[] = {{262144, 256, 1024}, {259200, 384, 960}};

// The data of one problem: a real signal (also as complex values), the
// window, random coefficients for the inverse engines (those of the real
// engine with real rows 0 and M/2, as a real signal's transform has them).
struct Data : bench::HannWindows {
    Problem pb;
    Block<double> f;
    Block<complex> fc;
    Block<complex> coef;
    Block<complex> coef_half;
    explicit Data(const Problem &p)
        : HannWindows(4 * p.a, p.L), pb(p), f(p.L), fc(p.L), coef(p.full()),
          coef_half(p.half()) {
        std::mt19937_64 rng(20261222);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (int l = 0; l < p.L; ++l) {
            f[l] = uniform(rng);
            fc[l] = f[l];
        }
        for (i64 k = 0; k < p.full(); ++k) coef[k] = complex(uniform(rng), uniform(rng));
        for (i64 k = 0; k < p.half(); ++k) {
            const int m = static_cast<int>(k % p.M2());
            const bool real_row = m == 0 || 2 * m == p.M;
            coef_half[k] = complex(uniform(rng), real_row ? 0.0 : uniform(rng));
        }
    }
};

struct Case : bench::Case {
    std::string problem;
    Block<complex> out;        // coefficients of the forward engines
    Block<complex> out_c;      // signal of idgt_long_d
    Block<double> out_r;       // signal of idgtreal_long_d
};

template <class Rec>
std::shared_ptr<Rec> own(Rec rec, void (*done)(Rec)) {
    return std::shared_ptr<Rec>(new Rec(rec), [done](Rec *p) {
        done(*p);
        delete p;
    });
}

Case make_case(const Problem &pb, std::string engine, std::string mode, int bound,
               bool target) {
    Case c;
    c.problem = pb.name();
    c.engine = std::move(engine);
    c.mode = std::move(mode);
    c.bound = bound;
    c.goal = target ? bench::Goal::target : bench::Goal::none;
    c.target = kTarget;
    return c;
}

// The bounds: batched column transforms of one problem, as the engines run
// theirs.  Returns the index of the first of the six added: forward c2c
// ESTIMATE, MEASURE, r2c ESTIMATE, MEASURE, backward c2c ESTIMATE, c2r
// ESTIMATE|PRESERVE.
int add_bounds(std::vector<Case> &cases, const Data &data) {
    const Problem pb = data.pb;
    const int first = static_cast<int>(cases.size());
    const int n[] = {pb.M};
    const int howmany = pb.N();
    for (unsigned flags : {unsigned(FFTW_ESTIMATE), unsigned(FFTW_MEASURE)}) {
        Case c = make_case(pb, "FFT c2c fwd", "bound " + flag_name(flags), -1, false);
        auto buf = std::make_shared<Block<complex>>(pb.full());
        c.run = bench::fftw_execute_of(
            "c2c forward " + flag_name(flags) + " " + pb.name(),
            [&] {
                return fftw_plan_many_dft(1, n, howmany, tesmal::as_fftw(buf->get()), nullptr, 1,
                                          pb.M, tesmal::as_fftw(buf->get()), nullptr, 1, pb.M,
                                          FFTW_FORWARD, flags);
            },
            "the complex bound");
        const complex *src = data.coef.get();
        const i64 count = pb.full();
        c.prepare = [buf, src, count] { std::copy_n(src, count, buf->get()); };
        cases.push_back(std::move(c));
    }
    for (unsigned flags : {unsigned(FFTW_ESTIMATE), unsigned(FFTW_MEASURE)}) {
        Case c = make_case(pb, "FFT r2c", "bound " + flag_name(flags), -1, false);
        auto cols = std::make_shared<Block<double>>(pb.full());
        auto out = std::make_shared<Block<complex>>(pb.half());
        c.run = bench::fftw_execute_of(
            "r2c " + flag_name(flags) + " " + pb.name(),
            [&] {
                return fftw_plan_many_dft_r2c(1, n, howmany, cols->get(), nullptr, 1, pb.M,
                                              tesmal::as_fftw(out->get()), nullptr, 1, pb.M2(),
                                              flags);
            },
            "the real bound");
        const complex *src = data.coef.get();
        const i64 count = pb.full();
        c.prepare = [cols, out, src, count] {
            for (i64 k = 0; k < count; ++k) (*cols)[k] = src[k].real();
        };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case(pb, "FFT c2c bwd", "bound ESTIMATE", -1, false);
        c.out = Block<complex>(pb.full());  // moves with the case
        complex *out = c.out.get();
        const complex *coef = data.coef.get();
        c.run = bench::fftw_execute_of(
            "c2c backward ESTIMATE " + pb.name(),
            [&] {
                return fftw_plan_many_dft(1, n, howmany, tesmal::as_fftw(coef), nullptr, 1, pb.M,
                                          tesmal::as_fftw(out), nullptr, 1, pb.M,
                                          FFTW_BACKWARD, FFTW_ESTIMATE);
            },
            "the complex inverse bound");
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case(pb, "FFT c2r", "bound ESTIMATE|PRESERVE", -1, false);
        c.out_r = Block<double>(pb.full());  // moves with the case
        double *out = c.out_r.get();
        const complex *coef = data.coef_half.get();
        c.run = bench::fftw_execute_of(
            "c2r ESTIMATE|PRESERVE " + pb.name(),
            [&] {
                return fftw_plan_many_dft_c2r(1, n, howmany, tesmal::as_fftw(coef), nullptr, 1,
                                              pb.M2(), out, nullptr, 1, pb.M,
                                              FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
            },
            "the real inverse bound");
        cases.push_back(std::move(c));
    }
    return first;
}

void add_engines(std::vector<Case> &cases, const Data &data, int bounds) {
    const Problem pb = data.pb;
    const double *f = data.f.get();
    const complex *fc = data.fc.get();
    const double *g = data.g_long.get();
    const complex *gc = data.gc_long.get();
    int k = 0;
    for (unsigned flags : {unsigned(FFTW_ESTIMATE), unsigned(FFTW_MEASURE)}) {
        Case c = make_case(pb, "dgt_long_cd", "execute " + flag_name(flags), bounds + k, true);
        c.out = Block<complex>(pb.full());
        complex *out = c.out.get();
        auto plan = own(bench::timed_plan("dgt_long_init_d " + flag_name(flags) + " " + pb.name(),
                                          [&] {
                                              return dgt_long_init_d(fc, gc, pb.L, 1, pb.a, pb.M,
                                                                     out, kPhase, flags);
                                          }),
                        dgt_long_done_d);
        c.run = [plan] { dgt_long_execute_d(*plan); };
        cases.push_back(std::move(c));
        ++k;
    }
    for (unsigned flags : {unsigned(FFTW_ESTIMATE), unsigned(FFTW_MEASURE)}) {
        Case c = make_case(pb, "dgtreal_long_d", "execute " + flag_name(flags), bounds + k, true);
        c.out = Block<complex>(pb.half());
        complex *out = c.out.get();
        auto plan = own(
            bench::timed_plan("dgtreal_long_init_d " + flag_name(flags) + " " + pb.name(),
                              [&] {
                                  return dgtreal_long_init_d(f, g, pb.L, 1, pb.a, pb.M, out,
                                                             kPhase, flags);
                              }),
            dgtreal_long_done_d);
        c.run = [plan] { dgtreal_long_execute_d(*plan); };
        cases.push_back(std::move(c));
        ++k;
    }
    {
        Case c = make_case(pb, "idgt_long_d", "one-shot", bounds + 4, true);
        c.out_c = Block<complex>(pb.L);
        complex *out = c.out_c.get();
        const complex *coef = data.coef.get();
        c.run = [=] { idgt_long_d(coef, gc, pb.L, 1, pb.a, pb.M, kPhase, out); };
        cases.push_back(std::move(c));
    }
    {
        Case c = make_case(pb, "idgtreal_long_d", "one-shot", bounds + 5, true);
        c.out_r = Block<double>(pb.L);
        double *out = c.out_r.get();
        const complex *coef = data.coef_half.get();
        c.run = [=] { idgtreal_long_d(coef, g, pb.L, 1, pb.a, pb.M, kPhase, out); };
        cases.push_back(std::move(c));
    }
}

const Case &find(const std::vector<Case> &cases, const Problem &pb, const std::string &engine,
                 const std::string &mode) {
    for (const Case &c : cases)
        if (c.problem == pb.name() && c.engine == engine && c.mode == mode) return c;
    fail("no case " + engine + " " + mode + " for " + pb.name());
}

// ---------------------------------------------------------------------------
// Checks against direct sums
// ---------------------------------------------------------------------------

// exp(2 pi i sign k / M) for k = 0 ... M - 1.
std::vector<complex> roots(int M, int sign) {
    std::vector<complex> r(M);
    for (int k = 0; k < M; ++k) {
        const double angle = sign * 2.0 * std::numbers::pi * k / M;
        r[k] = complex(std::cos(angle), std::sin(angle));
    }
    return r;
}

void check(const std::vector<Case> &cases, const Data &data) {
    const Problem pb = data.pb;
    const int L = pb.L, a = pb.a, M = pb.M, N = pb.N(), M2 = pb.M2();
    const auto fwd = roots(M, -1), bwd = roots(M, 1);
    const double *g = data.g_long.get();
    const int points[][2] = {{0, 0}, {1, 0}, {5, 3}, {M / 2, 17}, {M - 1, N - 1}, {M2 - 1, N / 2}};

    // Forward: c(m, n) = sum_l f(l) g((l - n a) mod L) exp(-2 pi i m l / M).
    for (const auto &pt : points) {
        const int m = pt[0], n = pt[1];
        complex sum = 0.0;
        double magnitude = 0.0;
        for (int l = 0; l < L; ++l) {
            const double fg = data.f[l] * g[tesmal::wide_positiverem(i64{l} - i64{n} * a, L)];
            sum += fg * fwd[(i64{m} * l) % M];
            magnitude += std::abs(fg);
        }
        for (const char *engine : {"dgt_long_cd", "dgtreal_long_d"})
            for (const char *mode : {"execute ESTIMATE", "execute MEASURE"}) {
                const bool half = engine[3] == 'r';
                if (half && m >= M2) continue;
                const Case &c = find(cases, pb, engine, mode);
                bench::require_direct_sum(
                    c.out[m + i64{n} * (half ? M2 : M)], sum, magnitude,
                    bench::format("%s %s %s (m, n) = (%d, %d)", engine, mode, pb.name().c_str(),
                                  m, n));
            }
    }

    // Inverse: f(l) = sum_{n, m} c(m, n) g((l - n a) mod L) exp(2 pi i m l / M),
    // the real engine's coefficients extended Hermitian.
    const Case &inv = find(cases, pb, "idgt_long_d", "one-shot");
    const Case &inv_real = find(cases, pb, "idgtreal_long_d", "one-shot");
    for (int l : {0, 1, 777, L / 2 + 5, L - 1}) {
        complex sum = 0.0, sum_real = 0.0;
        double magnitude = 0.0, magnitude_real = 0.0;
        for (int n = 0; n < N; ++n) {
            const double gn = g[tesmal::wide_positiverem(i64{l} - i64{n} * a, L)];
            if (gn == 0.0) continue;
            for (int m = 0; m < M; ++m) {
                const complex term = data.coef[m + i64{n} * M] * gn * bwd[(i64{m} * l) % M];
                sum += term;
                magnitude += std::abs(term);
                const int stored = m < M2 ? m : M - m;
                complex value = data.coef_half[stored + i64{n} * M2];
                if (m >= M2) value = std::conj(value);
                const complex term_real = value * gn * bwd[(i64{m} * l) % M];
                sum_real += term_real;
                magnitude_real += std::abs(term_real);
            }
        }
        bench::require_direct_sum(inv.out_c[l], sum, magnitude,
                                  bench::format("idgt_long_d %s l = %d", pb.name().c_str(), l));
        bench::require_direct_sum(inv_real.out_r[l], sum_real.real(), magnitude_real,
                                  bench::format("idgtreal_long_d %s l = %d", pb.name().c_str(), l));
    }
}

void report(const std::vector<Case> &cases, int rounds) {
    bench::print_plan_times(52);
    const bench::Table table{{{"lattice", 22}, {"engine", 16}, {"mode", 24}}, 6};
    table.header(rounds, kBudget);
    for (const Case &c : cases) table.row({c.problem, c.engine, c.mode}, c, cases);

    std::printf("\nspeed-up of the real-signal engines over their complex twins\n");
    for (const Problem &pb : kProblems)
        for (const auto &[real, twin, mode] :
             {std::tuple{"dgtreal_long_d", "dgt_long_cd", "execute ESTIMATE"},
              std::tuple{"dgtreal_long_d", "dgt_long_cd", "execute MEASURE"},
              std::tuple{"idgtreal_long_d", "idgt_long_d", "one-shot"}}) {
            const double speedup =
                find(cases, pb, twin, mode).median() / find(cases, pb, real, mode).median();
            std::printf("%-22s %-15s vs %-12s %-17s %6.2fx  >= %.1f %s\n", pb.name().c_str(),
                        real, twin, mode, speedup, kSpeedupTarget,
                        bench::verdict(speedup >= kSpeedupTarget));
        }
}

}  // namespace

int main() {
    std::printf("full-length DGT engines, W = 1, Hann window of 4a samples, phase FREQINV; %s\n",
                fftw_version);
    bench::pin_and_say();

    std::vector<std::unique_ptr<Data>> data;
    std::vector<Case> cases;
    for (const Problem &pb : kProblems) {
        data.push_back(std::make_unique<Data>(pb));
        const int bounds = add_bounds(cases, *data.back());
        add_engines(cases, *data.back(), bounds);
    }

    bench::first_runs(cases);
    for (const auto &d : data) check(cases, *d);
    std::printf("checks passed: every engine against direct sums, to %.0e\n", bench::kTolerance);

    const int rounds = bench::time_rounds(cases, kBudget);
    report(cases, rounds);
    return 0;
}
