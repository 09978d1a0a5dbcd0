/*
 * TESMAL — discrete Gabor transforms, Gabor windows, trigonometric
 * transforms, periodized Gaussians and filterbanks on FFTW 3.
 *
 * The one public header of the library, usable from C (C11) and C++.
 *
 * Conventions shared by every routine below:
 *  - Sizes, indices and counts are signed 32-bit ints; byte counts of the
 *    memory routines are size_t.
 *  - A complex sample is two doubles, real part first: std::complex<double>
 *    in C++, double _Complex in C (both have the layout of fftw_complex and
 *    of NumPy's complex128).
 *  - Signals: W channels of L samples, sample l of channel w at l + w*L.
 *    Coefficients: M rows (M/2 + 1 for the real-signal transforms) by
 *    N = L/a columns by W channels, element (m, n, w) at m + n*M + w*M*N.
 *  - The caller allocates every output array; the routines fill it.
 *  - Allocation failure prints "<routine> failed." on standard output and
 *    ends the process with status 1.
 *
 * Sizes outside a routine's domain.  The engines trust valid sizes but never
 * read or write outside their arrays for invalid ones: a transform engine or
 * plan family whose sizes break its preconditions (non-positive a, M or L,
 * negative W, a full-length L that is not a multiple of lcm(a, M), an FIR
 * window longer than the signal or of length < 1) reads none of its inputs
 * and sets its rows*(L/a)*W output values to zero when a >= 1, M >= 1,
 * L >= 0 and W >= 0 (nothing otherwise).  A plan made for such sizes, or one
 * whose FFTW plan creation failed, owns nothing and executes the same way;
 * its done routine is harmless.  The inverse engines do the same with their
 * L*W output samples (zero when L >= 0 and W >= 0, nothing otherwise).
 */
#ifndef TESMAL_H
#define TESMAL_H

#include <stddef.h>
#include <fftw3.h>

#ifdef __cplusplus
#include <complex>
typedef std::complex<double> tesmal_complex;
extern "C" {
#else
typedef double _Complex tesmal_complex;
#endif

/* ======================================================================
 * Shared types
 * ==================================================================== */

/* The enumerations have int as their underlying type in C++ too, so that
 * any int a C caller passes is a valid value of them. */
#ifdef __cplusplus
#define TESMAL_ENUM enum : int
#else
#define TESMAL_ENUM enum
#endif

/* Phase convention of the forward and inverse DGT; any nonzero value acts
 * as TIMEINV. */
typedef TESMAL_ENUM { FREQINV = 0, TIMEINV = 1 } dgt_phasetype;

/* ======================================================================
 * Memory routines (FFTW's aligned allocator)
 * ==================================================================== */

/* fftw_malloc(n); failure prints "tesmal_malloc failed." and exits(1). */
void *tesmal_malloc(size_t n);
/* nmemb*size zeroed bytes; an overflowing product is a failure
 * ("tesmal_calloc failed."), never a short block. */
void *tesmal_calloc(size_t nmemb, size_t size);
/* New block of n bytes, then releases p (when not NULL); copies nothing. */
void *tesmal_realloc(void *p, size_t n);
/* New block of nnew bytes holding the first min(nold, nnew) bytes of p,
 * then releases p; p == NULL prints "Null pointer." and exits(1). */
void *tesmal_realloc_and_copy(void *p, size_t nold, size_t nnew);
/* fftw_free(p). */
void tesmal_free(void *p);
/* tesmal_free(p) unless p is NULL. */
void tesmal_safefree(void *p);

/* ======================================================================
 * Integer routines.  Results that do not fit an int wrap (two's
 * complement), computed without signed overflow.
 * ==================================================================== */

/* x when y < x, else y. */
int imax(int x, int y);
/* x when x < y, else y. */
int imin(int x, int y);
/* Least multiple of step not below x (x >= 0); step == 0 returns x. */
int makelarger(int x, int step);
/* Greatest common divisor by extended Euclid, with x*(*r) + y*(*s) = g. */
int gcd(int x, int y, int *r, int *s);
/* x*y/gcd(x, y) with a 64-bit intermediate; lcm(0, 0) = 0. */
int lcm(int x, int y);
/* x mod y in [0, y) for y > 0; y == 0 returns 0. */
int positiverem(int x, int y);
/* Least power of two not below x; 1 for x = 0, 0 for negative x. */
int nextPow2(int x);
/* Least n >= x whose prime factors are 2, 3 and 5; x <= 0: 1 for x = 0,
 * negative x unchanged; 0 when no such int exists (x > 2125764000). */
int nextfastfft(int x);
/* 1 << x, the shift count taken modulo 32. */
int pow2(int x);
/* x AND (n - 1): x modulo the power of two n. */
int modPow2(int x, int n);
/* 1 when x == nextPow2(x), else 0. */
int isPow2(int x);
/* floor(log2 x) for x >= 1, 0 for x = 0, -1 for negative x. */
int ilog2(int x);
/* base**e by square and multiply (wraps); a negative e gives the truncated
 * exact value: 1 for base 1, (-1)**e for base -1, 0 otherwise. */
int ipow(int base, int e);
/* Nearest int, halves away from zero; saturates outside the int range,
 * 0 for NaN. */
int tesmal_round(double x);
/* x raised to lo, then lowered to hi. */
int rangelimit(int x, int lo, int hi);
/* The n FFT frequency indices 0, 1, ..., n/2, n/2 - n + 1, ..., -1;
 * nothing for n <= 0. */
void fftindex(int n, int *idx);
/* Lattice (a, M, L, N, Ngood) of a Gabor image of Ls samples with about x
 * columns and y rows; all five outputs are 0 unless Ls, x and y are >= 1
 * and the lattice's L fits an int. */
void gabimagepars(int Ls, int x, int y, int *a, int *M, int *L, int *N,
                  int *Ngood);

/* ======================================================================
 * Circular shift and phase-convention routines
 * ==================================================================== */

/* out[(l + shift) mod L] = in[l]; in == out allowed; nothing for L <= 0. */
void circshift_d(const double *in, double *out, int L, int shift);
void circshift_cd(const tesmal_complex *in, tesmal_complex *out, int L,
                  int shift);

/* Shifts every coefficient column n by -n*a (frequency-invariant to
 * time-invariant time-domain columns); in == out allowed; nothing when
 * a, M, L or W is not positive. */
void dgtphaselockhelper_d(const double *in, int L, int W, int a, int M,
                          double *out);
void dgtphaselockhelper_cd(const tesmal_complex *in, int L, int W, int a,
                           int M, tesmal_complex *out);
/* The inverse of the lock: every column n shifted by +n*a. */
void dgtphaseunlockhelper_d(const double *in, int L, int W, int a, int M,
                            double *out);
void dgtphaseunlockhelper_cd(const tesmal_complex *in, int L, int W, int a,
                             int M, tesmal_complex *out);

/* ======================================================================
 * Array and layout routines.  Nothing is written for lengths <= 0 (except
 * fir2long with Lfir = 0, which writes Llong zeros), nor by fir2long and
 * long2fir when Llong < Lfir.
 * ==================================================================== */

/* Second half moved to the front: out[k] = in[(k + ceil(L/2)) mod L]. */
void fftshift_r_d(const double *in, int L, double *out);
/* Undoes fftshift_r_d: out[k] = in[(k + floor(L/2)) mod L]. */
void ifftshift_r_d(const double *in, int L, double *out);
/* Centred FIR window of Lfir samples extended with zeros to Llong. */
void fir2long_r_d(const double *in, int Lfir, int Llong, double *out);
void fir2long_c_d(const tesmal_complex *in, int Lfir, int Llong,
                  tesmal_complex *out);
/* Undoes fir2long: the Lfir centred samples of a window of Llong. */
void long2fir_r_d(const double *in, int Llong, int Lfir, double *out);
void long2fir_c_d(const tesmal_complex *in, int Llong, int Lfir,
                  tesmal_complex *out);
/* Column j of out is the j-th cyclic diagonal of the L x L matrix in. */
void col2diag_d(const double *in, int L, double *out);
void col2diag_cd(const tesmal_complex *in, int L, tesmal_complex *out);
/* out[l] = in[L - 1 - l]; in place allowed. */
void reverse_array_d(const double *in, double *out, int L);
void reverse_array_cd(const tesmal_complex *in, tesmal_complex *out, int L);
/* out = conj(in); in place allowed. */
void conjugate_array_d(const double *in, double *out, int L);
void conjugate_array_cd(const tesmal_complex *in, tesmal_complex *out,
                        int L);
/* out[l] = (in[l], +0.0); nothing when in and out are the same address. */
void array2complex_d(const double *in, tesmal_complex *out, int L);
/* out = in; in place allowed. */
void array2complex_cd(const tesmal_complex *in, tesmal_complex *out, int L);

/* ======================================================================
 * Walnut factorization of R windows of L samples on the lattice (a, M).
 * Invalid sizes write nothing.
 *
 * Residue passes.  With c = gcd(a, M), p = a/c, q = M/c and d = L/(p M),
 * the factorizations and the full-length engines (dgt_long_*, dgtreal_long_*,
 * dgt_walnut_*, dgt_fac_r_d, idgt_long_d, idgtreal_long_d, idgt_fac_d,
 * idgtreal_fac_d) handle P consecutive residues r at a time, P = min(c, 16)
 * for complex samples and min(c, 32) for real ones.  Their scratch, beyond
 * the window factorization, the time-domain columns and the output, is
 * about (d' = d, or d/2 + 1 for the real schemes, in complex values):
 *   wfac_*:                    p q P d'            (P L / c)
 *   forward engines:           2 p q P d' + 3 P d  (2 P L / c + 3 P d)
 *   inverse engines:           (q q + p q + 1) P d' + 2 P d
 *                              (P (q N + L / c) + 3 P d)
 * which the plan records of the forward engines hold in their work, ffac,
 * cfac (and work_half) buffers.  The inverse engines keep the columns of
 * one signal (M N values) at a time.
 * ==================================================================== */

/* Full factorization of complex windows: L*R values. */
void wfac_cd(const tesmal_complex *g, int L, int R, int a, int M,
             tesmal_complex *gfac);
/* Full factorization of real windows: L*R values. */
void wfac_d(const double *g, int L, int R, int a, int M,
            tesmal_complex *gfac);
/* Half factorization of real windows: wfacreal_size(L, a, M)*R values. */
void wfacreal_d(const double *g, int L, int R, int a, int M,
                tesmal_complex *gfac);
/* (d/2 + 1)*p*M, the length of the half factorization of one window. */
int wfacreal_size(int L, int a, int M);

/* ======================================================================
 * Full-length forward DGT (Walnut algorithm)
 * ==================================================================== */

typedef struct {
    int a;
    int M;
    int L;
    int W;
    int c;
    int bezout_a;
    dgt_phasetype pt;
    fftw_plan fft_fwd;
    fftw_plan fft_bwd;
    fftw_plan fft_cols;
    tesmal_complex *work;
    const tesmal_complex *f;
    tesmal_complex *gfac;
    tesmal_complex *cout;
    tesmal_complex *ffac;
    tesmal_complex *cfac;
} dgt_long_plan_d;

/* Plan of the DGT of W complex signals at f into cout; g is read now. */
dgt_long_plan_d dgt_long_init_d(const tesmal_complex *f,
                                const tesmal_complex *g, int L, int W, int a,
                                int M, tesmal_complex *cout,
                                dgt_phasetype pt, unsigned flags);
/* Transforms the current contents of the plan's f into its cout. */
void dgt_long_execute_d(dgt_long_plan_d plan);
/* Destroys the plan's FFTW plans and releases its buffers. */
void dgt_long_done_d(dgt_long_plan_d plan);
/* Walnut core: the time-domain columns in cout, before phase and FFTs. */
void dgt_walnut_plan_d(dgt_long_plan_d plan);
/* One-shot DGT of complex signals with a complex full-length window. */
void dgt_long_cd(const tesmal_complex *f, const tesmal_complex *g, int L,
                 int W, int a, int M, dgt_phasetype pt,
                 tesmal_complex *cout);

/* One-shot DGT of real signals with a real window, all M rows. */
void dgt_long_d(const double *f, const double *g, int L, int W, int a, int M,
                dgt_phasetype pt, tesmal_complex *cout);
/* DGT of real signals from a full factorization of the window. */
void dgt_fac_r_d(const double *f, const tesmal_complex *gfac, int L, int W,
                 int a, int M, dgt_phasetype pt, tesmal_complex *cout);
/* Walnut core of real signals: time-domain columns (all M rows) in cout. */
void dgt_walnut_r_d(const double *f, const tesmal_complex *gfac, int L,
                    int W, int a, int M, tesmal_complex *cout);

typedef struct {
    int a;
    int M;
    int L;
    int W;
    int c;
    int bezout_a;
    dgt_phasetype pt;
    fftw_plan fft_fwd;
    fftw_plan fft_bwd;
    fftw_plan fft_cols;
    double *work;
    tesmal_complex *work_half;
    const double *f;
    tesmal_complex *gfac;
    double *cols;
    tesmal_complex *cout;
    tesmal_complex *ffac;
    tesmal_complex *cfac;
} dgtreal_long_plan_d;

/* Plan of the M/2 + 1 row DGT of W real signals at f into cout. */
dgtreal_long_plan_d dgtreal_long_init_d(const double *f, const double *g,
                                        int L, int W, int a, int M,
                                        tesmal_complex *cout,
                                        dgt_phasetype pt, unsigned flags);
/* Transforms the current contents of the plan's f into its cout. */
void dgtreal_long_execute_d(dgtreal_long_plan_d plan);
/* Destroys the plan's FFTW plans and releases its buffers. */
void dgtreal_long_done_d(dgtreal_long_plan_d plan);
/* Walnut core of the plan: the real time-domain columns in its cols. */
void dgtreal_walnut_plan_d(dgtreal_long_plan_d plan);
/* One-shot M/2 + 1 row DGT of real signals with a real window. */
void dgtreal_long_d(const double *f, const double *g, int L, int W, int a,
                    int M, dgt_phasetype pt, tesmal_complex *cout);

/* ======================================================================
 * FIR-window forward DGT (filter bank).  g holds gl samples in centred
 * layout (sample t mod gl is the window at time t).
 * ==================================================================== */

typedef struct {
    int a;
    int M;
    int gl;
    dgt_phasetype pt;
    fftw_plan fft_m;
    tesmal_complex *work;
    tesmal_complex *fprod;
    tesmal_complex *gwin;
} dgt_fb_plan_d;

typedef struct {
    int a;
    int M;
    int gl;
    dgt_phasetype pt;
    fftw_plan fft_m;
    double *work;
    tesmal_complex *work_half;
    double *fprod;
    double *gwin;
} dgtreal_fb_plan_d;

/* Plan of the FIR DGT of complex signals with the window g of gl samples
 * (copied now); signals of any length are given to each execute. */
dgt_fb_plan_d dgt_fb_init_d(const tesmal_complex *g, int gl, int a, int M,
                            dgt_phasetype pt, unsigned flags);
/* FIR DGT of W complex signals of L samples at f into cout. */
void dgt_fb_execute_d(dgt_fb_plan_d plan, const tesmal_complex *f, int L,
                      int W, tesmal_complex *cout);
/* Destroys the plan's FFTW plan and releases its buffers. */
void dgt_fb_done_d(dgt_fb_plan_d plan);
/* One-shot FIR DGT of complex signals, all M rows. */
void dgt_fb_cd(const tesmal_complex *f, const tesmal_complex *g, int L,
               int gl, int W, int a, int M, dgt_phasetype pt,
               tesmal_complex *cout);

/* Plan of the FIR DGT of real signals, M/2 + 1 rows, with the window g. */
dgtreal_fb_plan_d dgtreal_fb_init_d(const double *g, int gl, int a, int M,
                                    dgt_phasetype pt, unsigned flags);
/* FIR DGT of W real signals of L samples at f into cout, M/2 + 1 rows. */
void dgtreal_fb_execute_d(dgtreal_fb_plan_d plan, const double *f, int L,
                          int W, tesmal_complex *cout);
/* Destroys the plan's FFTW plan and releases its buffers. */
void dgtreal_fb_done_d(dgtreal_fb_plan_d plan);
/* One-shot FIR DGT of real signals, M/2 + 1 rows. */
void dgtreal_fb_d(const double *f, const double *g, int L, int gl, int W,
                  int a, int M, dgt_phasetype pt, tesmal_complex *cout);

/* FIR DGT of real signals, all M rows, with a measured plan. */
void dgt_fb_d(const double *f, const double *g, int L, int gl, int W, int a,
              int M, dgt_phasetype pt, tesmal_complex *cout);

/* ======================================================================
 * Overlap-add forward DGT: blocks of bl samples, each transformed with the
 * window zero-extended to bl + gl samples.  Overhang columns are added
 * into the output circularly, so a window longer than 2*bl still writes
 * only inside cout (and, for L >= gl, gives the transform of the whole
 * signal); with gl/a odd the routines run, but the result is not that
 * transform.
 * ==================================================================== */

typedef struct {
    dgt_long_plan_d long_plan;
    int bl;
    int gl;
    int W;
    tesmal_complex *block;
    tesmal_complex *gext;
    tesmal_complex *block_coef;
} dgt_ola_plan_d;

typedef struct {
    dgtreal_long_plan_d long_plan;
    int bl;
    int gl;
    int W;
    double *block;
    double *gext;
    tesmal_complex *block_coef;
} dgtreal_ola_plan_d;

/* Plan of the overlap-add DGT of W complex channels in blocks of bl. */
dgt_ola_plan_d dgt_ola_init_d(const tesmal_complex *g, int gl, int W, int a,
                              int M, int bl, dgt_phasetype pt,
                              unsigned flags);
/* Overlap-add DGT of the W channels of L samples at f into cout. */
void dgt_ola_execute_d(dgt_ola_plan_d plan, const tesmal_complex *f, int L,
                       tesmal_complex *cout);
/* Releases the embedded plan and the plan's buffers. */
void dgt_ola_done_d(dgt_ola_plan_d plan);
/* One-shot overlap-add DGT of complex signals. */
void dgt_ola_d(const tesmal_complex *f, const tesmal_complex *g, int L,
               int gl, int W, int a, int M, int bl, dgt_phasetype pt,
               tesmal_complex *cout);

/* Plan of the overlap-add DGT of W real channels, M/2 + 1 rows. */
dgtreal_ola_plan_d dgtreal_ola_init_d(const double *g, int gl, int W, int a,
                                      int M, int bl, dgt_phasetype pt,
                                      unsigned flags);
/* Overlap-add DGT of the W real channels at f into cout. */
void dgtreal_ola_execute_d(dgtreal_ola_plan_d plan, const double *f, int L,
                           tesmal_complex *cout);
/* Releases the embedded plan and the plan's buffers. */
void dgtreal_ola_done_d(dgtreal_ola_plan_d plan);
/* One-shot overlap-add DGT of real signals, M/2 + 1 rows. */
void dgtreal_ola_d(const double *f, const double *g, int L, int gl, int W,
                   int a, int M, int bl, dgt_phasetype pt,
                   tesmal_complex *cout);

/* ======================================================================
 * Inverse DGT: f(l, w) = sum over n < N, m < M of coef(m, n, w) g((l - n a)
 * mod L) exp(2 pi i m l / M) (exp(2 pi i m (l - n a) / M) for TIMEINV), no
 * 1/M factor: the adjoint of the forward transform with the same window.
 * The real routines read the M/2 + 1 stored rows as the first half of
 * Hermitian columns (the imaginary parts of row 0 and, for even M, of row
 * M/2 do not contribute) and give real signals; M is the full channel
 * count.  Every one of the L*W output samples is written.
 * ==================================================================== */

/* Full-length inverse DGT of complex coefficients with a complex window of
 * (at least) L samples. */
void idgt_long_d(const tesmal_complex *coef, const tesmal_complex *g, int L,
                 int W, int a, int M, dgt_phasetype pt, tesmal_complex *fout);
/* Full-length inverse DGT to real signals from M/2 + 1 rows with a real
 * window of (at least) L samples. */
void idgtreal_long_d(const tesmal_complex *coef, const double *g, int L,
                     int W, int a, int M, dgt_phasetype pt, double *fout);
/* Full-length inverse DGT from the full factorization (wfac_cd) of the
 * window. */
void idgt_fac_d(const tesmal_complex *coef, const tesmal_complex *gfac, int L,
                int W, int a, int M, dgt_phasetype pt, tesmal_complex *fout);
/* Full-length inverse DGT to real signals from M/2 + 1 rows and the full
 * factorization (wfac_d) of a real window; only its blocks s <= d/2 are
 * read. */
void idgtreal_fac_d(const tesmal_complex *coef, const tesmal_complex *gfac,
                    int L, int W, int a, int M, dgt_phasetype pt,
                    double *fout);

/* FIR-window inverse DGT (filter bank): the window of gl samples in centred
 * layout, 1 <= gl <= L.  Each column's inverse FFT, multiplied by the
 * window, is added around its lattice point, wrapping at both ends.  Only
 * the first (gl/M)*M window positions carry products; the remaining
 * gl mod M positions add zero (the forward FIR engines fold only those
 * positions, so each inverse stays the adjoint of its forward twin). */
void idgt_fb_d(const tesmal_complex *coef, const tesmal_complex *g, int L,
               int gl, int W, int a, int M, dgt_phasetype pt,
               tesmal_complex *fout);
/* FIR-window inverse DGT with a real window, always FREQINV. */
void idgt_fb_r_d(const tesmal_complex *coef, const double *g, int L, int gl,
                 int W, int a, int M, tesmal_complex *fout);
/* FIR-window inverse DGT to real signals from M/2 + 1 rows. */
void idgtreal_fb_d(const tesmal_complex *coef, const double *g, int L,
                   int gl, int W, int a, int M, dgt_phasetype pt,
                   double *fout);

/* ======================================================================
 * Inverse Walnut factorization: R windows of L samples restored from their
 * factorization on the lattice (a, M), the exact inverse of wfac_cd,
 * wfac_d (real part) and wfacreal_d.  Every window sample is written once;
 * invalid sizes write nothing.
 * ==================================================================== */

/* Complex windows from the full factorization. */
void iwfac_cd(const tesmal_complex *gfac, int L, int R, int a, int M,
              tesmal_complex *g);
/* The real parts of the windows from the full factorization. */
void iwfac_d(const tesmal_complex *gfac, int L, int R, int a, int M,
             double *g);
/* Real windows from the half factorization (only its blocks s <= d/2 are
 * read). */
void iwfacreal_d(const tesmal_complex *gfac, int L, int R, int a, int M,
                 double *g);

/* ======================================================================
 * Linear-algebra adapters to BLAS and LAPACK (double complex, column-major,
 * leading dimensions in elements).  The arguments are validated first, so
 * that LAPACK's error handler never ends the process: an illegal one makes
 * tesmal_gemm_d return without computing and the others return LAPACK's
 * code for it (-i for the i-th argument of the Fortran routine).
 * ==================================================================== */

/* C = alpha op(A) op(B) + beta C, op(A) m x k and op(B) k x n; the CBLAS
 * codes 111 (the matrix), 112 (transpose) and 113 (conjugate transpose). */
void tesmal_gemm_d(int transa, int transb, int m, int n, int k,
                   const tesmal_complex *alpha, const tesmal_complex *A,
                   int lda, const tesmal_complex *B, int ldb,
                   const tesmal_complex *beta, tesmal_complex *C, int ldc);
/* Solves A X = B for Hermitian positive definite A (its upper triangle),
 * X over B, A over its Cholesky factor; LAPACK's status (> 0: not
 * positive definite, B unchanged). */
int tesmal_posv_d(int n, int nrhs, tesmal_complex *A, int lda,
                  tesmal_complex *B, int ldb);
/* Reduced singular value decomposition A = U diag(S) VT, min(m, n)
 * singular values in descending order; A is destroyed; LAPACK's status. */
int tesmal_gesvd_d(int m, int n, tesmal_complex *A, int lda, double *S,
                   tesmal_complex *U, int ldu, tesmal_complex *VT, int ldvt);

/* ======================================================================
 * Canonical dual (S^-1 g) and canonical tight (S^-1/2 g) windows of the
 * Gabor frame of R windows of L samples on the lattice (a, M), S the frame
 * operator of all their atoms; computed block by block in the Walnut
 * domain.  The routines return a status:
 *  - TESMAL_WINDOWS_OK: the windows were computed;
 *  - TESMAL_NO_FRAME: the windows do not generate a frame on this lattice
 *    (a > R M, or a block of the frame operator is numerically singular:
 *    its Cholesky factorization fails or has a pivot whose square is at
 *    most max(p, qR) eps times the largest one, resp. its smallest
 *    singular value is at most max(p, qR) eps times its largest);
 *  - TESMAL_NONFINITE: a window sample (a factorization value) is NaN or
 *    infinite;
 *  - TESMAL_BAD_SIZES: a, M, R < 1, L not a positive multiple of
 *    lcm(a, M), or q R beyond the int range.
 * Whenever the status is not TESMAL_WINDOWS_OK the output is all zeros
 * (its L*R samples, resp. the blocks the routine writes; nothing for
 * TESMAL_BAD_SIZES in the factor-domain routines): a half-computed window
 * is never handed back.  The factor-domain routines may run in place
 * (gdfac == gfac).
 * ==================================================================== */

enum {
    TESMAL_WINDOWS_OK = 0,
    TESMAL_NO_FRAME = 1,
    TESMAL_NONFINITE = 2,
    TESMAL_BAD_SIZES = -1
};

/* Canonical dual windows of R real windows. */
int gabdual_long_d(const double *g, int L, int R, int a, int M, double *gd);
/* Canonical tight windows of R real windows. */
int gabtight_long_d(const double *g, int L, int R, int a, int M, double *gd);
/* Canonical dual windows of R complex windows. */
int gabdual_long_cd(const tesmal_complex *g, int L, int R, int a, int M,
                    tesmal_complex *gd);
/* Canonical tight windows of R complex windows. */
int gabtight_long_cd(const tesmal_complex *g, int L, int R, int a, int M,
                     tesmal_complex *gd);
/* Factor domain, full factorization (c*d blocks): (G G^H)^-1 G. */
int gabdual_fac_d(const tesmal_complex *gfac, int L, int R, int a, int M,
                  tesmal_complex *gdfac);
/* Factor domain, half factorization of real windows (c*(d/2 + 1) blocks). */
int gabdualreal_fac_d(const tesmal_complex *gfac, int L, int R, int a, int M,
                      tesmal_complex *gdfac);
/* Factor domain, full factorization: U V^H of G = U S V^H. */
int gabtight_fac_d(const tesmal_complex *gfac, int L, int R, int a, int M,
                   tesmal_complex *gdfac);
/* Factor domain, half factorization of real windows. */
int gabtightreal_fac_d(const tesmal_complex *gfac, int L, int R, int a,
                       int M, tesmal_complex *gdfac);

/* ======================================================================
 * Orthonormal cosine and sine transforms, types I to IV, of W columns of L
 * samples (f and out in the signal layout; f == out allowed).  The plan is
 * one batched FFTW real-to-real plan, run in place on out and released by
 * the caller with fftw_destroy_plan; the execute routines run it on the out
 * they are given (for the real routines that array needs the alignment of
 * the planned one; the complex plans accept any alignment).  L = 1 returns
 * the input (the init routines make no plan for it, NULL) and W = 0 writes
 * nothing.
 * Outside the domain: for L < 1 or W < 0 the init routines make no plan
 * (NULL) and the execute and one-shot routines return at once without
 * touching f or out; a kind that is not one of its family's four makes no
 * plan either, and executing an absent plan with L >= 2 and W >= 1 sets the
 * L*W output samples to zero.
 * ==================================================================== */

/* The kinds carry the numbers of FFTW's real-to-real kinds that compute the
 * unnormalised transform of each type. */
typedef TESMAL_ENUM {
    DCT_KIND_I = FFTW_REDFT00,   /* 3 */
    DCT_KIND_II = FFTW_REDFT10,  /* 5 */
    DCT_KIND_III = FFTW_REDFT01, /* 4 */
    DCT_KIND_IV = FFTW_REDFT11   /* 6 */
} dct_kind;

typedef TESMAL_ENUM {
    DST_KIND_I = FFTW_RODFT00,   /* 7 */
    DST_KIND_II = FFTW_RODFT10,  /* 9 */
    DST_KIND_III = FFTW_RODFT01, /* 8 */
    DST_KIND_IV = FFTW_RODFT11   /* 10 */
} dst_kind;

/* Plan of the DCT of W real columns of L samples, in place on out. */
fftw_plan dct_init_d(int L, int W, double *out, dct_kind kind);
/* Orthonormal DCT of f into out with a plan from dct_init_d. */
void dct_execute_d(fftw_plan plan, const double *f, int L, int W, double *out,
                   dct_kind kind);
/* One-shot orthonormal DCT of W real columns. */
void dct_d(const double *f, int L, int W, double *out, dct_kind kind);
/* Plan of the DCT of the real and the imaginary parts of W complex
 * columns, in place on out (unaligned, run at two offsets). */
fftw_plan dct_init_cd(int L, int W, tesmal_complex *out, dct_kind kind);
/* Orthonormal DCT of complex f into out with a plan from dct_init_cd. */
void dct_execute_cd(fftw_plan plan, const tesmal_complex *f, int L, int W,
                    tesmal_complex *out, dct_kind kind);
/* One-shot orthonormal DCT of W complex columns. */
void dct_cd(const tesmal_complex *f, int L, int W, tesmal_complex *out,
            dct_kind kind);

/* Plan of the DST of W real columns of L samples, in place on out. */
fftw_plan dst_init_d(int L, int W, double *out, dst_kind kind);
/* Orthonormal DST of f into out with a plan from dst_init_d. */
void dst_execute_d(fftw_plan plan, const double *f, int L, int W, double *out,
                   dst_kind kind);
/* One-shot orthonormal DST of W real columns. */
void dst_d(const double *f, int L, int W, double *out, dst_kind kind);
/* Plan of the DST of the real and the imaginary parts of W complex
 * columns, in place on out (unaligned, run at two offsets). */
fftw_plan dst_init_cd(int L, int W, tesmal_complex *out, dst_kind kind);
/* Orthonormal DST of complex f into out with a plan from dst_init_cd. */
void dst_execute_cd(fftw_plan plan, const tesmal_complex *f, int L, int W,
                    tesmal_complex *out, dst_kind kind);
/* One-shot orthonormal DST of W complex columns. */
void dst_cd(const tesmal_complex *f, int L, int W, tesmal_complex *out,
            dst_kind kind);

/* ======================================================================
 * Periodized Gaussian: sample l is the sum over k = -nk ... nk of
 * exp(-pi (l + c_t - k L)^2 / (L w)), nk = ceil(4 / sqrt(L / sqrt(w))),
 * divided by the 2-norm of the L samples.  Nothing is written for L <= 0.
 * Outside the domain: a width that is not positive (w <= 0 or NaN) sets the
 * L samples to zero; the count of periods is bounded by 1000 on each side,
 * which an infinite or extremely large width reaches (w > 3.9e9 L^2): the
 * window is then flat, 1/sqrt(L) to within 1e-9 relative for a moderate c_t.
 * ==================================================================== */

/* Real periodized Gaussian of L samples, width w, time shift c_t. */
void pgauss_d(int L, double w, double c_t, double *g);
/* The same with term k modulated by exp(2 pi i c_f (l/L - k)). */
void pgauss_cmplx_d(int L, double w, double c_t, double c_f, tesmal_complex *g);

/* @@ further families are declared below this line @@ */

/* ======================================================================
 * Boundary extension of a signal of L samples for a filter of gl taps.
 * Left: sample -m (m = 1, 2, ...) goes to buf[buflen - m]; right: sample
 * L + i goes to buf[i].  Positions the type does not reach are left as
 * they are (callers pass cleared buffers).  The extension routines take
 * ext as an int compared as unsigned: 10, 11, 12, larger and negative
 * values write nothing.
 * Outside the domain: L <= 0, gl <= 0, buflen < 0, or a <= 0 with
 * EXT_PERIODIC_PADDED write nothing; the left extension never writes more
 * than buflen samples (those nearest the signal when the type would write
 * more).  The right buffer must hold what the type writes: gl - 1 samples
 * for the periodic types, gl for EXT_CONSTANT, max(pad, (gl - 1) mod L)
 * for EXT_PERIODIC_PADDED, gl - 1 for the others.
 * ==================================================================== */

typedef TESMAL_ENUM {
    EXT_PERIODIC = 0,
    EXT_PERIODIC_PADDED = 1,
    EXT_PERIODIC_FULL = 2,
    EXT_HALF_SYMMETRIC = 3,
    EXT_HALF_SYMMETRIC_ALT = 4,
    EXT_WHOLE_SYMMETRIC = 5,
    EXT_HALF_ANTISYMMETRIC = 6,
    EXT_HALF_ANTISYMMETRIC_ALT = 7,
    EXT_WHOLE_ANTISYMMETRIC = 8,
    EXT_CONSTANT = 9,
    EXT_ZERO = 10,
    EXT_ZERO_ALT = 11,
    EXT_VALID = 12
} extension_type;

/* Left extension of type ext into the last samples of buf. */
void extend_left_d(const double *f, int L, double *buf, int buflen, int gl,
                   int ext, int a);
void extend_left_cd(const tesmal_complex *f, int L, tesmal_complex *buf,
                    int buflen, int gl, int ext, int a);
/* Right extension of type ext into the first samples of buf. */
void extend_right_d(const double *f, int L, double *buf, int gl, int ext,
                    int a);
void extend_right_cd(const tesmal_complex *f, int L, tesmal_complex *buf,
                     int gl, int ext, int a);
/* Output length of one subsampled filter channel: ceil(x / a) with x = L
 * (EXT_PERIODIC), L - (gl - 1) (EXT_VALID), L + gl - 1 + offset (any other
 * value); may be 0 or negative.  x is formed in 64 bits and a result
 * beyond the int range saturates; a <= 0 gives 0. */
int filterbank_td_size(int L, int a, int gl, int offset, int ext);

/* ======================================================================
 * Time-domain filterbanks.  Analysis of one channel (no conjugation):
 *   subsampled: cout[n] = sum_k g[k] fext[a n - offset - k], n < N,
 *               N = filterbank_td_size(L, a, gl, offset, ext);
 *   a-trous:    cout[n] = sum_k g[k] fext[n - offset - k a], n < L;
 * synthesis adds sum_k conj(g[k]) cext[...] into fout (the adjoint for
 * the zero extensions, and for EXT_PERIODIC when L is a multiple of a and
 * offset <= 0, resp. offset <= 0 for the a-trous bank).  fext is the
 * signal with its boundary extension, cext the coefficients extended
 * periodically for EXT_PERIODIC and with zeros otherwise; the sums run
 * over k from gl - 1 down to 0.  The bank functions loop over filters
 * (outer) and channels; the synthesis banks clear fout first.
 * Outside the domain (L, gl or a below 1, gl beyond 2**30; for the
 * subsampled analysis an offset outside 1 - gl ... 1, for its synthesis an
 * offset below 1 - gl, for EXT_VALID gl > L; for the a-trous banks a span
 * (gl - 1) a + 1 beyond 2**30 and an offset outside 1 - span ... 1): an
 * analysis routine
 * sets its outputs to zero (nothing when there are none, N <= 0), a
 * synthesis routine adds nothing; nothing is read.  Negative W or M: the
 * bank functions write nothing (the synthesis banks clear the L*W samples
 * of fout when L >= 1 and W >= 1).
 * ==================================================================== */

/* Subsampled analysis of one channel with one filter. */
void convsub_td_d(const double *f, const double *g, int L, int gl, int a,
                  int offset, double *cout, extension_type ext);
void convsub_td_cd(const tesmal_complex *f, const tesmal_complex *g, int L,
                   int gl, int a, int offset, tesmal_complex *cout,
                   extension_type ext);
/* Subsampled synthesis of one channel with one filter, added into fout. */
void upconv_td_d(const double *coef, const double *g, int L, int gl, int a,
                 int offset, double *fout, extension_type ext);
void upconv_td_cd(const tesmal_complex *coef, const tesmal_complex *g, int L,
                  int gl, int a, int offset, tesmal_complex *fout,
                  extension_type ext);
/* Subsampled analysis bank: cout[m] holds W channels of N_m outputs. */
void filterbank_td_d(const double *f, const double *const *g, int L,
                     const int *gl, int W, const int *a, const int *offset,
                     int M, double *const *cout, extension_type ext);
void filterbank_td_cd(const tesmal_complex *f,
                      const tesmal_complex *const *g, int L, const int *gl,
                      int W, const int *a, const int *offset, int M,
                      tesmal_complex *const *cout, extension_type ext);
/* Subsampled synthesis bank into fout (L*W samples, overwritten). */
void ifilterbank_td_d(const double *const *coef, const double *const *g,
                      int L, const int *gl, int W, const int *a,
                      const int *offset, int M, double *fout,
                      extension_type ext);
void ifilterbank_td_cd(const tesmal_complex *const *coef,
                       const tesmal_complex *const *g, int L, const int *gl,
                       int W, const int *a, const int *offset, int M,
                       tesmal_complex *fout, extension_type ext);

/* A-trous analysis of one channel with one dilated filter: L outputs. */
void atrousconvsub_td_d(const double *f, const double *g, int L, int gl,
                        int a, int offset, double *cout, extension_type ext);
void atrousconvsub_td_cd(const tesmal_complex *f, const tesmal_complex *g,
                         int L, int gl, int a, int offset,
                         tesmal_complex *cout, extension_type ext);
/* A-trous synthesis of one channel, added into fout. */
void atrousupconv_td_d(const double *coef, const double *g, int L, int gl,
                       int a, int offset, double *fout, extension_type ext);
void atrousupconv_td_cd(const tesmal_complex *coef, const tesmal_complex *g,
                        int L, int gl, int a, int offset,
                        tesmal_complex *fout, extension_type ext);
/* A-trous analysis bank: cout holds L*M*W values, (l, m, w) at
 * l + m L + w M L. */
void atrousfilterbank_td_d(const double *f, const double *const *g, int L,
                           const int *gl, int W, const int *a,
                           const int *offset, int M, double *cout,
                           extension_type ext);
void atrousfilterbank_td_cd(const tesmal_complex *f,
                            const tesmal_complex *const *g, int L,
                            const int *gl, int W, const int *a,
                            const int *offset, int M, tesmal_complex *cout,
                            extension_type ext);
/* A-trous synthesis bank into fout (L*W samples, overwritten). */
void iatrousfilterbank_td_d(const double *coef, const double *const *g,
                            int L, const int *gl, int W, const int *a,
                            const int *offset, int M, double *fout,
                            extension_type ext);
void iatrousfilterbank_td_cd(const tesmal_complex *coef,
                             const tesmal_complex *const *g, int L,
                             const int *gl, int W, const int *a,
                             const int *offset, int M, tesmal_complex *fout,
                             extension_type ext);

/* ======================================================================
 * Chirp-z transform: cout[k + w K] = sum_n f[n + w L]
 * exp(-i (freq0 + k dfreq) n), k < K, by Bluestein's algorithm, plain
 * (FFT length about K + L) or factorized into ceil(L / K) polyphase rows
 * (FFT length about 2K).  Plans are heap records.
 * Outside the domain: the init routines return NULL for K < 1 or L < 1,
 * or when the FFT length has no int value; executing or releasing NULL
 * does nothing.  A plan whose FFTW planning failed owns no buffers and no
 * FFTW plans; executing it, or giving a plan to the execute routine of the
 * other variant, sets the K*W outputs to zero.  W <= 0 writes nothing.
 * The one-shots write K*W zeros (for K >= 1) when no plan can be made.
 * ==================================================================== */

enum { CHZT_LEN_FAST = 0, CHZT_LEN_POW2 = 1 };

typedef struct {
    tesmal_complex *work;
    tesmal_complex *mult1;
    tesmal_complex *mult2;
    tesmal_complex *kernel;
    fftw_plan fft_fwd;
    fftw_plan fft_bwd;
    int L;
    int K;
    int fft_len;
    /* Which init made the plan: 0 plain, 1 factorized. */
    int factorized;
} chzt_plan_d;

/* Plan of the plain transform of signals of L samples at K frequencies. */
chzt_plan_d *chzt_init_d(int K, int L, double dfreq, double freq0,
                         unsigned flags, int fft_len_rule);
chzt_plan_d *chzt_init_cd(int K, int L, double dfreq, double freq0,
                          unsigned flags, int fft_len_rule);
/* Plan of the factorized transform. */
chzt_plan_d *chzt_fac_init_d(int K, int L, double dfreq, double freq0,
                             unsigned flags, int fft_len_rule);
chzt_plan_d *chzt_fac_init_cd(int K, int L, double dfreq, double freq0,
                              unsigned flags, int fft_len_rule);
/* Plain transform of W channels with a plain plan. */
void chzt_execute_d(chzt_plan_d *plan, const double *f, int W,
                    tesmal_complex *cout);
void chzt_execute_cd(chzt_plan_d *plan, const tesmal_complex *f, int W,
                     tesmal_complex *cout);
/* Factorized transform of W channels with a factorized plan. */
void chzt_fac_execute_d(chzt_plan_d *plan, const double *f, int W,
                        tesmal_complex *cout);
void chzt_fac_execute_cd(chzt_plan_d *plan, const tesmal_complex *f, int W,
                         tesmal_complex *cout);
/* Releases a plan of either variant. */
void chzt_done_d(chzt_plan_d *plan);
void chzt_done_cd(chzt_plan_d *plan);
/* One-shots (FFTW_ESTIMATE, CHZT_LEN_FAST). */
void chzt_d(const double *f, int L, int W, int K, double dfreq, double freq0,
            tesmal_complex *cout);
void chzt_cd(const tesmal_complex *f, int L, int W, int K, double dfreq,
             double freq0, tesmal_complex *cout);
void chzt_fac_d(const double *f, int L, int W, int K, double dfreq,
                double freq0, tesmal_complex *cout);
void chzt_fac_cd(const tesmal_complex *f, int L, int W, int K, double dfreq,
                 double freq0, tesmal_complex *cout);

/* ======================================================================
 * Generalized Goertzel algorithm: cout[m + w M] = sum_n f[n + w L]
 * exp(-2 pi i fidx[m] n / L) for M frequency indices (any real values).
 * Outside the domain: the init routines return NULL for M < 1 or L < 1;
 * executing or releasing NULL does nothing; W <= 0 writes nothing.  The
 * one-shots write M*W zeros for L < 1.
 * ==================================================================== */

typedef struct {
    double *two_cos;
    tesmal_complex *phase_L;
    tesmal_complex *phase_Lm1;
    int M;
    int L;
} gga_plan_d;

/* Plan for M frequency indices and signals of L samples. */
gga_plan_d *gga_init_d(const double *fidx, int M, int L);
gga_plan_d *gga_init_cd(const double *fidx, int M, int L);
/* The M sums of each of W channels. */
void gga_execute_d(gga_plan_d *plan, const double *f, int W,
                   tesmal_complex *cout);
void gga_execute_cd(gga_plan_d *plan, const tesmal_complex *f, int W,
                    tesmal_complex *cout);
/* Releases the plan. */
void gga_done_d(gga_plan_d *plan);
void gga_done_cd(gga_plan_d *plan);
/* One-shots. */
void gga_d(const double *f, const double *fidx, int L, int W, int M,
           tesmal_complex *cout);
void gga_cd(const tesmal_complex *f, const double *fidx, int L, int W, int M,
            tesmal_complex *cout);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESMAL_H */
