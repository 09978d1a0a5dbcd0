// Overlap-add forward DGT: each channel is cut into blocks of bl samples;
// every block, followed by gl zeros, goes through one full-length transform
// of the fixed length Lx = bl + gl, and its columns are added into the
// output: its own columns at the block's place, the overhang columns that
// the window produces past either end into the neighbouring columns,
// circularly.
//
// The overhang lands at output columns (k*Nblk + Nblk + n) mod Nb*Nblk and
// (k*Nblk - ovl + n) mod Nb*Nblk.  For gl <= 2*bl these are the columns of
// the next and of the previous block; for a longer window they wrap further,
// which keeps every write inside the output and, for L >= gl, still gives
// the transform of the whole signal: a window that reaches past the block
// start wraps, inside the extended block, into its zero tail.
//
// Complex and real signals share one engine over the element type.
#include <climits>
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// What differs between the two families.
template <class S>
struct Family;

template <>
struct Family<complex> {
    using Record = dgt_ola_plan_d;
    static i64 rows(int M) { return M < 1 ? 0 : M; }
    static constexpr auto extend = &fir2long_c_d;
    static constexpr auto long_init = &dgt_long_init_d;
    static constexpr auto long_execute = &dgt_long_execute_d;
    static constexpr auto long_done = &dgt_long_done_d;
};

template <>
struct Family<double> {
    using Record = dgtreal_ola_plan_d;
    static i64 rows(int M) { return M < 1 ? 0 : M / 2 + 1; }
    static constexpr auto extend = &fir2long_r_d;
    static constexpr auto long_init = &dgtreal_long_init_d;
    static constexpr auto long_execute = &dgtreal_long_execute_d;
    static constexpr auto long_done = &dgtreal_long_done_d;
};

// The sizes the block scheme itself can run with; everything else about the
// lattice is the embedded transform's affair, which zero-fills its output
// when it cannot run.
bool sizes_valid(int a, int M, int bl, int gl, int W) {
    return a >= 1 && M >= 1 && bl >= 1 && gl >= 0 && W >= 0 &&
           static_cast<i64>(bl) + gl <= INT_MAX;
}

template <class S>
typename Family<S>::Record ola_init(const S *g, int gl, int W, int a, int M,
                                    int bl, dgt_phasetype pt, unsigned flags) {
    using F = Family<S>;
    typename F::Record plan{};
    plan.bl = bl;
    plan.gl = gl;
    plan.W = W;
    // The lattice stays in the embedded record, where execute finds it even
    // when the plan owns nothing.
    plan.long_plan.a = a;
    plan.long_plan.M = M;
    plan.long_plan.W = W;
    plan.long_plan.pt = pt;
    if (!sizes_valid(a, M, bl, gl, W)) return plan;

    const int Lx = bl + gl;
    const int Nx = Lx / a;
    Block<S> block(static_cast<i64>(W) * Lx);
    Block<S> gext(Lx);
    Block<complex> block_coef(F::rows(M) * Nx * W);

    F::extend(g, gl, Lx, gext.get());
    // The tails stay zero for good; executes write only the first bl
    // samples of every channel.
    if (W > 0 && bl < Lx)
        for (int w = 0; w < W; ++w)
            std::memset(static_cast<void *>(block.get() +
                                            static_cast<i64>(w) * Lx + bl),
                        0, sizeof(S) * static_cast<std::size_t>(Lx - bl));

    // Built after the window and the zero tails are in place: its planner
    // may overwrite block_coef, never block or gext.
    plan.long_plan = F::long_init(block.get(), gext.get(), Lx, W, a, M,
                                  block_coef.get(), pt, flags);
    plan.block = block.release();
    plan.gext = gext.release();
    plan.block_coef = block_coef.release();
    return plan;
}

// dst[i] += src[i], i < count.
void add(complex *dst, const complex *src, i64 count) {
    for (i64 i = 0; i < count; ++i) dst[i] += src[i];
}

template <class S>
void ola_execute(const typename Family<S>::Record &plan, const S *f, int L,
                 complex *cout) {
    using F = Family<S>;
    const int a = plan.long_plan.a, M = plan.long_plan.M;
    const int bl = plan.bl, gl = plan.gl, W = plan.W;
    const i64 rows = F::rows(M);
    tesmal::zero_output(cout, rows, L, a, W);
    if (!sizes_valid(a, M, bl, gl, W) || L < 1) return;

    const int N = L / a;
    const int Nb = L / bl;
    const int Nblk = bl / a;
    const int ovl = (gl / a) / 2;
    const int Nx = (bl + gl) / a;
    const int Lx = bl + gl;
    if (Nb < 1) return;
    if (W < 1) {
        for (int k = 0; k < Nb; ++k) F::long_execute(plan.long_plan);
        return;
    }

    // Output columns are filled circularly over the Nb*Nblk columns that the
    // blocks cover; the columns past them (L not a multiple of bl) stay zero.
    const i64 covered = static_cast<i64>(Nb) * Nblk;
    for (int k = 0; k < Nb; ++k) {
        for (int w = 0; w < W; ++w)
            std::memcpy(
                static_cast<void *>(plan.block + static_cast<i64>(w) * Lx),
                f + static_cast<i64>(k) * bl + static_cast<i64>(w) * L,
                sizeof(S) * static_cast<std::size_t>(bl));
        F::long_execute(plan.long_plan);
        if (rows < 1) continue;

        const i64 first = static_cast<i64>(k) * Nblk;
        for (int w = 0; w < W; ++w) {
            complex *out = cout + static_cast<i64>(w) * rows * N;
            const complex *coef =
                plan.block_coef + static_cast<i64>(w) * rows * Nx;
            add(out + first * rows, coef, rows * Nblk);
            if (ovl < 1 || covered == 0) continue;
            for (int n = 0; n < ovl; ++n) {
                const int col = tesmal::wide_positiverem(
                    first + Nblk + n, static_cast<int>(covered));
                add(out + col * rows, coef + static_cast<i64>(Nblk + n) * rows,
                    rows);
            }
            for (int n = 0; n < ovl; ++n) {
                const int col = tesmal::wide_positiverem(
                    first - ovl + n, static_cast<int>(covered));
                add(out + col * rows,
                    coef + static_cast<i64>(Nblk + ovl + n) * rows, rows);
            }
        }
    }
}

template <class S>
void ola_done(const typename Family<S>::Record &plan) {
    Family<S>::long_done(plan.long_plan);
    tesmal_safefree(plan.block_coef);
    tesmal_safefree(plan.gext);
    tesmal_safefree(plan.block);
}

template <class S>
void ola_oneshot(const S *f, const S *g, int L, int gl, int W, int a, int M,
                 int bl, dgt_phasetype pt, complex *cout) {
    // Invalid sizes read nothing, not even the window.
    if (!sizes_valid(a, M, bl, gl, W) || L < 1) {
        tesmal::zero_output(cout, Family<S>::rows(M), L, a, W);
        return;
    }
    const auto plan = ola_init(g, gl, W, a, M, bl, pt, FFTW_ESTIMATE);
    ola_execute<S>(plan, f, L, cout);
    ola_done<S>(plan);
}

}  // namespace

extern "C" {

dgt_ola_plan_d dgt_ola_init_d(const complex *g, int gl, int W, int a, int M,
                              int bl, dgt_phasetype pt, unsigned flags) {
    return ola_init(g, gl, W, a, M, bl, pt, flags);
}
void dgt_ola_execute_d(dgt_ola_plan_d plan, const complex *f, int L,
                       complex *cout) {
    ola_execute<complex>(plan, f, L, cout);
}
void dgt_ola_done_d(dgt_ola_plan_d plan) { ola_done<complex>(plan); }
void dgt_ola_d(const complex *f, const complex *g, int L, int gl, int W, int a,
               int M, int bl, dgt_phasetype pt, complex *cout) {
    ola_oneshot(f, g, L, gl, W, a, M, bl, pt, cout);
}

dgtreal_ola_plan_d dgtreal_ola_init_d(const double *g, int gl, int W, int a,
                                      int M, int bl, dgt_phasetype pt,
                                      unsigned flags) {
    return ola_init(g, gl, W, a, M, bl, pt, flags);
}
void dgtreal_ola_execute_d(dgtreal_ola_plan_d plan, const double *f, int L,
                           complex *cout) {
    ola_execute<double>(plan, f, L, cout);
}
void dgtreal_ola_done_d(dgtreal_ola_plan_d plan) { ola_done<double>(plan); }
void dgtreal_ola_d(const double *f, const double *g, int L, int gl, int W,
                   int a, int M, int bl, dgt_phasetype pt, complex *cout) {
    ola_oneshot(f, g, L, gl, W, a, M, bl, pt, cout);
}

}  // extern "C"
