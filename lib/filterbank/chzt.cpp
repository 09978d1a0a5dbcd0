// Chirp-z transform by Bluestein's algorithm: the spectrum of each channel at
// K points freq0 + k dfreq of the unit circle, as a chirp pre-multiplication,
// a circular convolution with a chirp kernel by FFT and a chirp
// post-multiplication.
//
// Two variants share one plan record: the plain transform convolves the
// whole channel (FFT length about K + L); the factorized one splits the
// channel into nsub = ceil(L / K) polyphase rows of at most K samples and
// convolves them with batched FFTs of length about 2K, which pays for
// signals much longer than K.  The factorized execute takes the rows in
// blocks that stay in cache through every step, from the split to the
// accumulation of the output, so its work buffer holds one block:
// block_rows(nsub, fft_len) rows of fft_len values (at most nsub rows, and
// about block_bytes unless one row is larger).  Real and complex signals
// differ only in how a sample enters the complex work buffer, so the
// element type is a template parameter of the execute routines; init and
// done do not depend on it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "internal.hpp"

namespace {

using tesmal::as_fftw;
using tesmal::Block;
using tesmal::complex;
using tesmal::i64;
using tesmal::mul_recover;
using tesmal::Plan;

// The values of the record's `factorized` field.
enum Variant : int { plain = 0, factorized = 1 };

// exp(i phase): the complex exponential of a number with zero real part, as
// C's cexp computes it; the caller's evaluation of `phase` fixes the
// rounding of every chirp value.
complex unit(double phase) { return std::exp(complex(0.0, phase)); }

// The FFT length for a linear convolution spanning `span` samples (span >= 1,
// formed in 64 bits by the caller): nextPow2 for CHZT_LEN_POW2, nextfastfft
// for any other rule.  0 when the length has no int value: the span itself
// beyond the int range, nextPow2 past 2**30 (which wraps to a negative
// value), or nextfastfft past its largest smooth int (which gives 0).
int fft_length(i64 span, int rule) {
    if (span > INT_MAX) return 0;
    const int x = static_cast<int>(span);
    const int n = rule == CHZT_LEN_POW2 ? nextPow2(x) : nextfastfft(x);
    return n > 0 ? n : 0;
}

// The number of polyphase rows of the factorized transform: the double
// quotient rounded up (exact for int operands).
int row_count(int L, int K) {
    return static_cast<int>(std::ceil(static_cast<double>(L) / K));
}

// The number of rows the factorized execute transforms at a time: as many
// rows of fft_len values as fit in block_bytes (at least one, at most
// nsub), evened out over the blocks this takes, so that the last block,
// which the same batched plan transforms with its missing rows set to
// zero, is short by less than one row per block.
constexpr i64 block_bytes = 128 * 1024;
int block_rows(int nsub, int fft_len) {
    const i64 row_bytes = static_cast<i64>(sizeof(complex)) * fft_len;
    const i64 most = std::clamp<i64>(block_bytes / row_bytes, 1, nsub);
    const i64 blocks = (nsub + most - 1) / most;
    return static_cast<int>((nsub + blocks - 1) / blocks);
}

// A new record holding the given buffers and plans; their owners hand them
// over.  A record without plans (planning failed) owns nothing and executes
// as zero output.
chzt_plan_d *new_record(int K, int L, int fft_len, Variant variant,
                        Block<complex> work = {}, Block<complex> mult1 = {},
                        Block<complex> mult2 = {}, Block<complex> kernel = {},
                        Plan fwd = {}, Plan bwd = {}) {
    auto *plan = static_cast<chzt_plan_d *>(tesmal_malloc(sizeof(chzt_plan_d)));
    plan->work = work.release();
    plan->mult1 = mult1.release();
    plan->mult2 = mult2.release();
    plan->kernel = kernel.release();
    plan->fft_fwd = fwd.release();
    plan->fft_bwd = bwd.release();
    plan->L = L;
    plan->K = K;
    plan->fft_len = fft_len;
    plan->factorized = variant;
    return plan;
}

// kernel[k] = conj(chirp[k]) for k < K, kernel[n - m] = conj(chirp[m]) for
// 0 < m < tail, and zero in between (n >= K + tail - 1): the conjugate chirp
// laid out circularly, so that the circular convolution of length n of a
// sequence of `tail` samples with it gives the linear one at outputs k < K.
void circular_conjugate_chirp(const complex *chirp, complex *kernel, int K,
                              int tail, int n) {
    conjugate_array_cd(chirp, kernel, K);
    complex *end = kernel + (n - tail + 1);
    conjugate_array_cd(chirp + 1, end, tail - 1);
    reverse_array_cd(end, end, tail - 1);
    std::fill(kernel + K, end, complex{});
}

// ---------------------------------------------------------------------------
// Pointwise products
// ---------------------------------------------------------------------------

// The pointwise products run over chunks of at most `chunk` values through
// a small buffer: the cheap product first, and, in a chunk where it hit the
// NaN case, the recovering product again from the still intact inputs.  The
// buffer holds plain pairs of doubles, which need no initialisation on every
// call, as an array of complex values would.
constexpr int chunk = 256;
struct Parts {
    double re, im;
};
static_assert(sizeof(Parts) == sizeof(complex));

// buffer[k] = factor[k]*data[k] for k < m <= chunk, complex products with
// recovery of infinite results.  Whether the cheap product hit the NaN case
// is gathered in a double rather than a bool: a flag as wide as the data
// lets the compiler vectorise the loop.
void chunk_products(Parts *__restrict buffer, const complex *__restrict factor,
                    const complex *__restrict data, int m) {
    double hit = 0.0;
    for (int k = 0; k < m; ++k) {
        bool unusual = false;
        const complex p = tesmal::mul_plain(factor[k], data[k], unusual);
        buffer[k] = {p.real(), p.imag()};
        hit = unusual ? 1.0 : hit;
    }
    if (hit != 0.0)
        for (int k = 0; k < m; ++k) {
            const complex p = mul_recover(factor[k], data[k]);
            buffer[k] = {p.real(), p.imag()};
        }
}

// data[k] = factor[k]*data[k] for k < count.
void multiply_in_place(complex *__restrict data,
                       const complex *__restrict factor, int count) {
    Parts buffer[chunk];
    for (i64 start = 0; start < count; start += chunk) {
        const int m = static_cast<int>(std::min<i64>(chunk, count - start));
        complex *__restrict d = data + start;
        chunk_products(buffer, factor + start, d, m);
        std::memcpy(static_cast<void *>(d), buffer, sizeof(Parts) * m);
    }
}

// sum[k] += factor[k]*data[k] for k < count.
void add_products(complex *__restrict sum, const complex *__restrict factor,
                  const complex *__restrict data, int count) {
    Parts buffer[chunk];
    for (i64 start = 0; start < count; start += chunk) {
        const int m = static_cast<int>(std::min<i64>(chunk, count - start));
        chunk_products(buffer, factor + start, data + start, m);
        complex *__restrict s = sum + start;
        for (int k = 0; k < m; ++k)
            s[k] += complex(buffer[k].re, buffer[k].im);
    }
}

// ---------------------------------------------------------------------------
// Plans
// ---------------------------------------------------------------------------

chzt_plan_d *plain_init(int K, int L, double dfreq, double freq0,
                        unsigned flags, int rule) {
    if (K < 1 || L < 1) return nullptr;
    const int fft_len = fft_length(static_cast<i64>(K) + L - 1, rule);
    if (fft_len == 0) return nullptr;

    // Planned before any buffer is filled: a measuring planner overwrites
    // the arrays it plans on.
    Block<complex> work(fft_len);
    Plan fwd(fftw_plan_dft_1d(fft_len, as_fftw(work.get()), as_fftw(work.get()),
                              FFTW_FORWARD, flags));
    Plan bwd(fftw_plan_dft_1d(fft_len, as_fftw(work.get()), as_fftw(work.get()),
                              FFTW_BACKWARD, flags));
    if (!fwd || !bwd) return new_record(K, L, fft_len, plain);

    Block<complex> chirp(fft_len);
    Block<complex> kernel(fft_len);
    Block<complex> mult2(L);

    // chirp[n] = exp(-i dfreq n^2 / 2) for every n either side reads.
    const int span = std::max(K, L);
    for (int n = 0; n < span; ++n) {
        const double x = n;
        chirp[n] = unit(((x * -dfreq) * x) * 0.5);
    }
    for (int n = 0; n < L; ++n)
        mult2[n] = mul_recover(chirp[n], unit(-freq0 * static_cast<double>(n)));
    std::fill(chirp.get() + span, chirp.get() + fft_len, complex{});

    // The kernel's DFT by the work plan, applied to the kernel array (both
    // come from the same aligned allocator).
    circular_conjugate_chirp(chirp.get(), kernel.get(), K, L, fft_len);
    fftw_execute_dft(fwd.get(), as_fftw(kernel.get()), as_fftw(kernel.get()));

    // The post factors carry the 1 / fft_len of the unnormalized backward
    // FFT; entries K and up keep the undivided chirp and are never read.
    const double len = fft_len;
    for (int k = 0; k < K; ++k)
        chirp[k] = complex(chirp[k].real() / len, chirp[k].imag() / len);

    return new_record(K, L, fft_len, plain, std::move(work), std::move(chirp),
                      std::move(mult2), std::move(kernel), std::move(fwd),
                      std::move(bwd));
}

chzt_plan_d *factorized_init(int K, int L, double dfreq, double freq0,
                             unsigned flags, int rule) {
    if (K < 1 || L < 1) return nullptr;
    const int fft_len = fft_length(2 * static_cast<i64>(K) - 1, rule);
    if (fft_len == 0) return nullptr;
    const int nsub = row_count(L, K);

    // One guru plan transforms a block of rows of fft_len values in place;
    // planned before any buffer is filled.
    const int block = block_rows(nsub, fft_len);
    Block<complex> work(static_cast<i64>(block) * fft_len);
    const fftw_iodim dim{fft_len, 1, 1};
    const fftw_iodim rows{block, fft_len, fft_len};
    Plan fwd(fftw_plan_guru_dft(1, &dim, 1, &rows, as_fftw(work.get()),
                                as_fftw(work.get()), FFTW_FORWARD, flags));
    Plan bwd(fftw_plan_guru_dft(1, &dim, 1, &rows, as_fftw(work.get()),
                                as_fftw(work.get()), FFTW_BACKWARD, flags));
    if (!fwd || !bwd) return new_record(K, L, fft_len, factorized);

    Block<complex> chirp(K);
    Block<complex> kernel(fft_len);
    Block<complex> mult2(static_cast<i64>(K) * nsub);
    // The kernel's own single transform, planned before the kernel is filled.
    Plan kernel_fft(fftw_plan_dft_1d(fft_len, as_fftw(kernel.get()),
                                     as_fftw(kernel.get()), FFTW_FORWARD,
                                     flags));
    if (!kernel_fft) return new_record(K, L, fft_len, factorized);

    // The chirp of rate nsub dfreq: the rows are sampled nsub apart.
    for (int k = 0; k < K; ++k) {
        const double x = k;
        chirp[k] = unit((((dfreq * -nsub) * x) * x) * 0.5);
    }
    circular_conjugate_chirp(chirp.get(), kernel.get(), K, K, fft_len);
    fftw_execute(kernel_fft.get());
    kernel_fft.reset();

    // Post factors of row j: the chirp, the phase of the row's offset j at
    // every output frequency, and the 1 / fft_len of the backward FFT.
    const double s = 1.0 / fft_len;
    for (int j = 0; j < nsub; ++j) {
        complex *row = mult2.get() + static_cast<i64>(j) * K;
        const double minus_j = -j;
        for (int k = 0; k < K; ++k) {
            const complex v = mul_recover(
                chirp[k],
                unit((static_cast<double>(k) * dfreq + freq0) * minus_j));
            row[k] = complex(v.real() * s, v.imag() * s);
        }
    }
    // Pre factors: the chirp times the start frequency's phase at sample
    // m nsub, where entry m of every row starts.
    for (int m = 0; m < K; ++m) {
        const double start = static_cast<double>(-static_cast<i64>(m) * nsub);
        chirp[m] = mul_recover(chirp[m], unit(start * freq0));
    }

    return new_record(K, L, fft_len, factorized, std::move(work),
                      std::move(chirp), std::move(mult2), std::move(kernel),
                      std::move(fwd), std::move(bwd));
}

void done(chzt_plan_d *plan) {
    if (plan == nullptr) return;
    tesmal_safefree(plan->work);
    tesmal_safefree(plan->mult1);
    tesmal_safefree(plan->mult2);
    tesmal_safefree(plan->kernel);
    tesmal::destroy_plan(plan->fft_fwd);
    tesmal::destroy_plan(plan->fft_bwd);
    tesmal_free(plan);
}

// ---------------------------------------------------------------------------
// Execution
// ---------------------------------------------------------------------------

void zero_output(complex *cout, int K, int W) {
    std::fill(cout, cout + static_cast<i64>(K) * W, complex{});
}

// Whether `plan` was made by the init of `variant` and its planning
// succeeded (a plan with FFTW plans owns all its buffers).
bool runnable(const chzt_plan_d *plan, Variant variant) {
    return plan->factorized == variant && plan->fft_fwd != nullptr &&
           plan->fft_bwd != nullptr;
}

void load(const double *f, complex *work, int L) {
    array2complex_d(f, work, L);
}
void load(const complex *f, complex *work, int L) {
    array2complex_cd(f, work, L);
}

template <class S>
void plain_execute(const chzt_plan_d *plan, const S *f, int W, complex *cout) {
    if (plan == nullptr || W < 1) return;
    if (!runnable(plan, plain)) {
        zero_output(cout, plan->K, W);
        return;
    }
    const int K = plan->K, L = plan->L, n = plan->fft_len;
    complex *const work = plan->work;
    for (int w = 0; w < W; ++w) {
        std::fill(work, work + n, complex{});
        load(f + static_cast<i64>(w) * L, work, L);
        multiply_in_place(work, plan->mult2, L);
        fftw_execute(plan->fft_fwd);
        multiply_in_place(work, plan->kernel, n);
        fftw_execute(plan->fft_bwd);
        tesmal::multiply_recover(cout + static_cast<i64>(w) * K, plan->mult1,
                                 work, K);
    }
}

// Row j of the factorized transform in r (fft_len = n values): the samples
// j, j + nsub, j + 2 nsub, ... of the channel x (at most K of them, since
// nsub K >= L), zeros up to K, all K multiplied by the pre factors, then
// zeros up to n.
template <class S>
void split_row(const S *x, int L, int nsub, int j, const complex *mult1,
               int K, int n, complex *r) {
    int i = 0;
    for (i64 t = j; t < L; t += nsub) r[i++] = complex(x[t]);
    std::fill(r + i, r + K, complex{});
    multiply_in_place(r, mult1, K);
    std::fill(r + K, r + n, complex{});
}

template <class S>
void factorized_execute(const chzt_plan_d *plan, const S *f, int W,
                        complex *cout) {
    if (plan == nullptr || W < 1) return;
    if (!runnable(plan, factorized)) {
        zero_output(cout, plan->K, W);
        return;
    }
    const int K = plan->K, L = plan->L, n = plan->fft_len;
    const int nsub = row_count(L, K);
    const int block = block_rows(nsub, n);
    complex *const work = plan->work;
    const auto row = [&](int r) { return work + static_cast<i64>(r) * n; };

    for (int w = 0; w < W; ++w) {
        const S *x = f + static_cast<i64>(w) * L;
        // The rows' sum, from zero in ascending row order, block by block.
        complex *out = cout + static_cast<i64>(w) * K;
        std::fill(out, out + K, complex{});
        for (int j0 = 0; j0 < nsub; j0 += block) {
            const int rows = std::min(block, nsub - j0);
            for (int r = 0; r < rows; ++r)
                split_row(x, L, nsub, j0 + r, plan->mult1, K, n, row(r));
            // In a short last block the plan also transforms the rows
            // after the last one, as zeros, and nothing reads them.
            std::fill(row(rows), row(block), complex{});
            fftw_execute(plan->fft_fwd);
            for (int r = 0; r < rows; ++r)
                multiply_in_place(row(r), plan->kernel, n);
            fftw_execute(plan->fft_bwd);
            for (int r = 0; r < rows; ++r)
                add_products(out, plan->mult2 + static_cast<i64>(j0 + r) * K,
                             row(r), K);
        }
    }
}

// Init, execute and done with the estimating planner and the fast length
// rule.  A signal without samples, or sizes without an FFT length, give
// zero output.
template <class S>
void oneshot(Variant variant, const S *f, int L, int W, int K, double dfreq,
             double freq0, complex *cout) {
    if (K < 1 || W < 1) return;
    const unsigned flags = FFTW_ESTIMATE;
    chzt_plan_d *plan =
        variant == plain
            ? plain_init(K, L, dfreq, freq0, flags, CHZT_LEN_FAST)
            : factorized_init(K, L, dfreq, freq0, flags, CHZT_LEN_FAST);
    if (plan == nullptr) {
        zero_output(cout, K, W);
        return;
    }
    if (variant == plain)
        plain_execute(plan, f, W, cout);
    else
        factorized_execute(plan, f, W, cout);
    done(plan);
}

}  // namespace

extern "C" {

chzt_plan_d *chzt_init_d(int K, int L, double dfreq, double freq0,
                         unsigned flags, int fft_len_rule) {
    return plain_init(K, L, dfreq, freq0, flags, fft_len_rule);
}
chzt_plan_d *chzt_init_cd(int K, int L, double dfreq, double freq0,
                          unsigned flags, int fft_len_rule) {
    return plain_init(K, L, dfreq, freq0, flags, fft_len_rule);
}
chzt_plan_d *chzt_fac_init_d(int K, int L, double dfreq, double freq0,
                             unsigned flags, int fft_len_rule) {
    return factorized_init(K, L, dfreq, freq0, flags, fft_len_rule);
}
chzt_plan_d *chzt_fac_init_cd(int K, int L, double dfreq, double freq0,
                              unsigned flags, int fft_len_rule) {
    return factorized_init(K, L, dfreq, freq0, flags, fft_len_rule);
}

void chzt_execute_d(chzt_plan_d *plan, const double *f, int W, complex *cout) {
    plain_execute(plan, f, W, cout);
}
void chzt_execute_cd(chzt_plan_d *plan, const complex *f, int W,
                     complex *cout) {
    plain_execute(plan, f, W, cout);
}
void chzt_fac_execute_d(chzt_plan_d *plan, const double *f, int W,
                        complex *cout) {
    factorized_execute(plan, f, W, cout);
}
void chzt_fac_execute_cd(chzt_plan_d *plan, const complex *f, int W,
                         complex *cout) {
    factorized_execute(plan, f, W, cout);
}

void chzt_done_d(chzt_plan_d *plan) { done(plan); }
void chzt_done_cd(chzt_plan_d *plan) { done(plan); }

void chzt_d(const double *f, int L, int W, int K, double dfreq, double freq0,
            complex *cout) {
    oneshot(plain, f, L, W, K, dfreq, freq0, cout);
}
void chzt_cd(const complex *f, int L, int W, int K, double dfreq, double freq0,
             complex *cout) {
    oneshot(plain, f, L, W, K, dfreq, freq0, cout);
}
void chzt_fac_d(const double *f, int L, int W, int K, double dfreq,
                double freq0, complex *cout) {
    oneshot(factorized, f, L, W, K, dfreq, freq0, cout);
}
void chzt_fac_cd(const complex *f, int L, int W, int K, double dfreq,
                 double freq0, complex *cout) {
    oneshot(factorized, f, L, W, K, dfreq, freq0, cout);
}

}  // extern "C"
