// Timings of the orthonormal DCT and DST: plan creation (init), the execute
// routine (copy, end weights, FFTW run and scaling), the bare FFTW run of the
// same plan for comparison, and the one-shot routine, per kind and size.
//
// One line per case; every time is the median over the repeats of the mean
// time of a batch of calls, the four measurements interleaved within each
// repeat, after a warm-up.
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include "tesmal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 15;
constexpr double kBatchSeconds = 2e-3;

double seconds_of(const std::function<void()> &op, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) op();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls per batch so that a batch lasts about kBatchSeconds.
int batch_size(const std::function<void()> &op) {
    op();  // warm-up
    int calls = 1;
    double t = seconds_of(op, calls);
    while (t < kBatchSeconds / 4 && calls < (1 << 20)) {
        calls *= 4;
        t = seconds_of(op, calls);
    }
    return std::max(
        1, static_cast<int>(calls * kBatchSeconds / std::max(t, 1e-9)));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Kind {
    const char *name;
    bool sine;
    int value;
};

// The four measurements of one kind, size and element type, in microseconds.
template <class T>
void run_case(const Kind &kind, int L, int W) {
    const std::size_t n = static_cast<std::size_t>(L) * W;
    std::mt19937 gen(L + W + kind.value);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    T *f = static_cast<T *>(tesmal_malloc(sizeof(T) * n));
    T *out = static_cast<T *>(tesmal_malloc(sizeof(T) * n));
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, double>)
            f[i] = dist(gen);
        else
            f[i] = T(dist(gen), dist(gen));
    }

    const auto init = [&]() -> fftw_plan {
        if constexpr (std::is_same_v<T, double>)
            return kind.sine ? dst_init_d(L, W, out,
                                          static_cast<dst_kind>(kind.value))
                             : dct_init_d(L, W, out,
                                          static_cast<dct_kind>(kind.value));
        else
            return kind.sine ? dst_init_cd(L, W, out,
                                           static_cast<dst_kind>(kind.value))
                             : dct_init_cd(L, W, out,
                                           static_cast<dct_kind>(kind.value));
    };
    fftw_plan plan = init();

    const std::function<void()> ops[4] = {
        [&] { fftw_destroy_plan(init()); },
        [&] {
            if constexpr (std::is_same_v<T, double>) {
                if (kind.sine)
                    dst_execute_d(plan, f, L, W, out,
                                  static_cast<dst_kind>(kind.value));
                else
                    dct_execute_d(plan, f, L, W, out,
                                  static_cast<dct_kind>(kind.value));
            } else {
                if (kind.sine)
                    dst_execute_cd(plan, f, L, W, out,
                                   static_cast<dst_kind>(kind.value));
                else
                    dct_execute_cd(plan, f, L, W, out,
                                   static_cast<dct_kind>(kind.value));
            }
        },
        [&] {
            double *d = reinterpret_cast<double *>(out);
            fftw_execute_r2r(plan, d, d);
            if constexpr (!std::is_same_v<T, double>)
                fftw_execute_r2r(plan, d + 1, d + 1);
        },
        [&] {
            if constexpr (std::is_same_v<T, double>) {
                if (kind.sine)
                    dst_d(f, L, W, out, static_cast<dst_kind>(kind.value));
                else
                    dct_d(f, L, W, out, static_cast<dct_kind>(kind.value));
            } else {
                if (kind.sine)
                    dst_cd(f, L, W, out, static_cast<dst_kind>(kind.value));
                else
                    dct_cd(f, L, W, out, static_cast<dct_kind>(kind.value));
            }
        },
    };

    int calls[4];
    for (int m = 0; m < 4; ++m) calls[m] = batch_size(ops[m]);
    std::vector<double> times[4];
    for (int r = 0; r < kRepeats; ++r)
        for (int m = 0; m < 4; ++m) {
            // The bare FFTW run transforms out over and over, unnormalised,
            // so its values grow until they overflow; that costs nothing
            // extra (only subnormal values are slow, and these never are).
            // Each batch starts again from a transformed input.
            if (m == 2) ops[1]();
            times[m].push_back(seconds_of(ops[m], calls[m]) / calls[m] * 1e6);
        }
    fftw_destroy_plan(plan);

    std::printf(
        "%-8s %-7s L=%-6d W=%-3d  init %9.2f us  execute %9.2f us"
        "  (FFTW run %9.2f us)  one-shot %9.2f us\n",
        kind.name, std::is_same_v<T, double> ? "real" : "complex", L, W,
        median(times[0]), median(times[1]), median(times[2]), median(times[3]));
    tesmal_free(out);
    tesmal_free(f);
}

}  // namespace

int main() {
    const Kind kinds[] = {
        {"DCT-II", false, DCT_KIND_II}, {"DCT-III", false, DCT_KIND_III},
        {"DCT-I", false, DCT_KIND_I},   {"DCT-IV", false, DCT_KIND_IV},
        {"DST-II", true, DST_KIND_II},  {"DST-III", true, DST_KIND_III},
        {"DST-I", true, DST_KIND_I},    {"DST-IV", true, DST_KIND_IV},
    };
    const int sizes[][2] = {{65536, 1}, {4096, 64}, {1024, 1}};
    for (const auto &size : sizes) {
        for (const Kind &kind : kinds) run_case<double>(kind, size[0], size[1]);
        run_case<std::complex<double>>(kinds[0], size[0], size[1]);
    }
    return 0;
}
