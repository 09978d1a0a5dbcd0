// Orthonormal DCT and DST of types I to IV over W columns of L samples.
//
// Each transform is one batched FFTW real-to-real plan run in place on the
// output.  FFTW computes the unnormalised transforms; end-sample weights
// before the run and one scale factor (plus end weights) after it make them
// orthonormal.  Complex data is served by the same real plan, run on the
// interleaved array twice: at offset 0 for the real parts and at offset one
// double for the imaginary parts, which is why the complex plans are made
// unaligned.  Nothing is allocated: the output array is the work area.
#include <climits>
#include <type_traits>

#include "internal.hpp"

namespace {

using tesmal::complex;
using tesmal::i64;
using tesmal::Plan;

static_assert(DCT_KIND_I == 3 && DCT_KIND_II == 5 && DCT_KIND_III == 4 &&
              DCT_KIND_IV == 6);
static_assert(DST_KIND_I == 7 && DST_KIND_II == 9 && DST_KIND_III == 8 &&
              DST_KIND_IV == 10);

// The weights are stored, not computed: h2 is 1/r2 rounded, one unit in the
// last place below the double nearest 1/sqrt(2).
constexpr double r2 = 1.4142135623730951;
constexpr double h2 = 0.7071067811865475;
static_assert(h2 == 1.0 / r2);

enum class Family { cosine, sine };

template <class T>
constexpr bool is_complex = std::is_same_v<T, complex>;

// Doubles per sample: the plans count strides and distances in doubles.
template <class T>
constexpr int doubles_per_sample = is_complex<T> ? 2 : 1;

// ---------------------------------------------------------------------------
// Weights and scale of each kind
// ---------------------------------------------------------------------------

enum class Scale { plain, cosine_one, sine_one };

// What turns FFTW's transform into the orthonormal one: the end samples
// multiplied by r2 before the run, then all samples by the scale factor,
// then end samples by h2.  Each pass goes over the columns in ascending
// order, first samples before last samples.
struct Weights {
    bool pre_first = false, pre_last = false;
    Scale scale = Scale::plain;
    bool post_first = false, post_last = false;
};

// Every kind without weights of its own (type IV, and values that name no
// type of the family) is only scaled.
Weights weights_of(Family family, int kind) {
    Weights w;
    if (family == Family::cosine) {
        switch (kind) {
            case DCT_KIND_I:
                w.pre_first = w.pre_last = true;
                w.scale = Scale::cosine_one;
                w.post_first = w.post_last = true;
                break;
            case DCT_KIND_II:
                w.post_first = true;
                break;
            case DCT_KIND_III:
                w.pre_first = true;
                break;
            default:
                break;
        }
    } else {
        switch (kind) {
            case DST_KIND_I:
                w.scale = Scale::sine_one;
                break;
            case DST_KIND_II:
                w.post_last = true;
                break;
            case DST_KIND_III:
                w.pre_last = true;
                break;
            default:
                break;
        }
    }
    return w;
}

// 1/sqrt(2L), 1/sqrt(2(L - 1)) or 1/sqrt(2(L + 1)), evaluated left to right
// with the integer product formed first (in 64 bits: 2L may leave the int
// range).
double scale_factor(Scale scale, int L) {
    const i64 n = L;
    switch (scale) {
        case Scale::cosine_one:
            return ((1.0 / static_cast<double>(2 * n - 2)) * r2) *
                   std::sqrt(static_cast<double>(L) - 1.0);
        case Scale::sine_one:
            return ((1.0 / static_cast<double>(2 * n + 2)) * r2) *
                   std::sqrt(static_cast<double>(L) + 1.0);
        case Scale::plain:
            break;
    }
    return ((1.0 / static_cast<double>(2 * n)) * r2) *
           std::sqrt(static_cast<double>(L));
}

bool in_family(Family family, int kind) {
    return family == Family::cosine ? kind >= DCT_KIND_I && kind <= DCT_KIND_IV
                                    : kind >= DST_KIND_I && kind <= DST_KIND_IV;
}

// The same factor on both parts of a complex sample.
template <class T>
inline void multiply(T &x, double v) {
    if constexpr (is_complex<T>)
        x = complex(x.real() * v, x.imag() * v);
    else
        x *= v;
}

// Sample 0 (`last` false) or sample L - 1 of every column times v.
template <class T>
void weight_ends(T *out, int L, int W, bool last, double v) {
    const i64 offset = last ? L - 1 : 0;
    for (int c = 0; c < W; ++c)
        multiply(out[static_cast<i64>(c) * L + offset], v);
}

// ---------------------------------------------------------------------------
// Plan, execute, one-shot
// ---------------------------------------------------------------------------

// One batched plan of W columns of L samples in place on out: for complex
// data the real parts (stride 2 doubles), made unaligned so that the same
// plan also runs on the imaginary parts one double further on.  The
// estimate planner leaves out untouched.  A column of one sample is its own
// transform and is never run through a plan, so none is made: FFTW would
// search at length for a type-I DCT of one sample, which it has no plan for.
template <class T>
fftw_plan plan_columns(Family family, int L, int W, T *out, int kind) {
    if (L <= 1 || W < 0 || !in_family(family, kind)) return nullptr;
    constexpr int step = doubles_per_sample<T>;
    constexpr unsigned flags =
        is_complex<T> ? FFTW_ESTIMATE | FFTW_UNALIGNED : FFTW_ESTIMATE;
    static_assert(flags == (is_complex<T> ? 66u : 64u));
    double *data = reinterpret_cast<double *>(out);
    const fftw_r2r_kind kinds[1] = {static_cast<fftw_r2r_kind>(kind)};
    const i64 distance = static_cast<i64>(step) * L;
    if (distance <= INT_MAX) {
        const fftw_iodim dim = {L, step, step};
        const fftw_iodim batch = {W, static_cast<int>(distance),
                                  static_cast<int>(distance)};
        return fftw_plan_guru_r2r(1, &dim, 1, &batch, data, data, kinds, flags);
    }
    // Complex columns longer than INT_MAX/2: the column distance in doubles
    // needs the 64-bit guru interface.
    const fftw_iodim64 dim = {L, step, step};
    const fftw_iodim64 batch = {W, distance, distance};
    return fftw_plan_guru64_r2r(1, &dim, 1, &batch, data, data, kinds, flags);
}

// FFTW's transform in place on the given out: once for real data, twice
// (real parts, then imaginary parts) for complex data.
template <class T>
void run(fftw_plan plan, T *out) {
    double *data = reinterpret_cast<double *>(out);
    fftw_execute_r2r(plan, data, data);
    if constexpr (is_complex<T>) fftw_execute_r2r(plan, data + 1, data + 1);
}

template <class T>
void execute(Family family, fftw_plan plan, const T *f, int L, int W, T *out,
             int kind) {
    // No samples: nothing is copied, no plan is run, no memory is touched.
    if (L < 1 || W < 1) return;
    const i64 count = static_cast<i64>(L) * W;
    const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(count);
    if (L > 1 && plan == nullptr) {
        // No plan (a kind outside the family, or FFTW could not plan): a
        // defined output instead of a transform.
        std::memset(static_cast<void *>(out), 0, bytes);
        return;
    }
    if (out != f) std::memcpy(out, f, bytes);
    // A column of one sample is its own transform; the plan (absent for the
    // type-I DCT, which needs two samples) is not run.
    if (L == 1) return;

    const Weights w = weights_of(family, kind);
    if (w.pre_first) weight_ends(out, L, W, false, r2);
    if (w.pre_last) weight_ends(out, L, W, true, r2);
    run(plan, out);
    const double s = scale_factor(w.scale, L);
    for (i64 i = 0; i < count; ++i) multiply(out[i], s);
    if (w.post_first) weight_ends(out, L, W, false, h2);
    if (w.post_last) weight_ends(out, L, W, true, h2);
}

// Planned before the copy fills out, run once, destroyed on return.
template <class T>
void one_shot(Family family, const T *f, int L, int W, T *out, int kind) {
    Plan plan(plan_columns(family, L, W, out, kind));
    execute(family, plan.get(), f, L, W, out, kind);
}

constexpr Family dct = Family::cosine;
constexpr Family dst = Family::sine;

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// DCT
// ---------------------------------------------------------------------------

fftw_plan dct_init_d(int L, int W, double *out, dct_kind kind) {
    return plan_columns(dct, L, W, out, kind);
}
void dct_execute_d(fftw_plan plan, const double *f, int L, int W, double *out,
                   dct_kind kind) {
    execute(dct, plan, f, L, W, out, kind);
}
void dct_d(const double *f, int L, int W, double *out, dct_kind kind) {
    one_shot(dct, f, L, W, out, kind);
}
fftw_plan dct_init_cd(int L, int W, complex *out, dct_kind kind) {
    return plan_columns(dct, L, W, out, kind);
}
void dct_execute_cd(fftw_plan plan, const complex *f, int L, int W,
                    complex *out, dct_kind kind) {
    execute(dct, plan, f, L, W, out, kind);
}
void dct_cd(const complex *f, int L, int W, complex *out, dct_kind kind) {
    one_shot(dct, f, L, W, out, kind);
}

// ---------------------------------------------------------------------------
// DST
// ---------------------------------------------------------------------------

fftw_plan dst_init_d(int L, int W, double *out, dst_kind kind) {
    return plan_columns(dst, L, W, out, kind);
}
void dst_execute_d(fftw_plan plan, const double *f, int L, int W, double *out,
                   dst_kind kind) {
    execute(dst, plan, f, L, W, out, kind);
}
void dst_d(const double *f, int L, int W, double *out, dst_kind kind) {
    one_shot(dst, f, L, W, out, kind);
}
fftw_plan dst_init_cd(int L, int W, complex *out, dst_kind kind) {
    return plan_columns(dst, L, W, out, kind);
}
void dst_execute_cd(fftw_plan plan, const complex *f, int L, int W,
                    complex *out, dst_kind kind) {
    execute(dst, plan, f, L, W, out, kind);
}
void dst_cd(const complex *f, int L, int W, complex *out, dst_kind kind) {
    one_shot(dst, f, L, W, out, kind);
}

}  // extern "C"
