// Subsampled time-domain filterbank: analysis by convolution
// with each FIR filter and keeping every a-th output, synthesis by
// upsampling, correlation with the conjugated filter and summation over the
// filters.  Each per-filter call makes one pass over its channel: the
// outputs at the edges, which need the boundary extension, with the newest
// samples in a power-of-two ring, the outputs in between reading the channel
// in place, several at a time (ring.hpp).
#include "ring.hpp"

namespace tesmal::fb {

namespace {

// ---------------------------------------------------------------------------
// The domain of one filter
// ---------------------------------------------------------------------------

// No dilation here, so any factor a is fine; the rings need nextPow2(gl)
// to be an int.
bool filter_fits(int L, int gl, int a) {
    return L >= 1 && gl >= 1 && gl <= (1 << 30) && a >= 1;
}

bool analysis_in_domain(int L, int gl, int a, int offset, extension_type ext) {
    return filter_fits(L, gl, a) && offset >= 1 - gl && offset <= 1 &&
           !(ext == EXT_VALID && gl > L);
}

bool synthesis_in_domain(int L, int gl, int a, int offset,
                         extension_type ext) {
    return filter_fits(L, gl, a) && offset >= 1 - gl &&
           !(ext == EXT_VALID && gl > L);
}

// The analysis ring: nextPow2(max(gl, a + 1)), room for a filter's taps and
// for the a new samples of a step.  Only the newest gl samples are ever
// read and the ring keeps its newest entries, so a step that appends more
// samples than the ring holds is still right; the a + 1 is therefore
// bounded by the samples that can enter at all, the signal and its two
// extensions, so that a huge factor (up to INT_MAX) does not ask for a
// ring of its size.
int analysis_ring_length(int L, int gl, int a) {
    const i64 entering = static_cast<i64>(L) + 2 * static_cast<i64>(gl);
    const i64 room = std::min(static_cast<i64>(a) + 1, entering);
    return nextPow2(static_cast<int>(std::max<i64>(gl, room)));
}

// ---------------------------------------------------------------------------
// Per-filter routines for arguments in the domain
// ---------------------------------------------------------------------------

// cout[n] = sum over k = gl - 1 down to 0 of g[k] fext[a n - offset - k],
// n < N, accumulated onto 0.  The outputs whose samples all lie inside f
// read f in place; the ring serves the outputs at the two edges.
template <class T>
void convsub(const T *f, const T *g, int L, int gl, int a, int offset, T *cout,
             int N, extension_type ext) {
    const Block<T> grev = reversed_filter(g, gl);
    // Outputs below Nsafe have their newest sample a n - offset inside f.
    const i64 nsafe =
        std::max<i64>((static_cast<i64>(L) + offset + a - 1) / a, 0);
    SignalRing<T> ext_f(f, L, analysis_ring_length(L, gl, a), gl, ext, a,
                        nsafe < N);
    const i64 oldest = static_cast<i64>(gl) - 1 + offset;  // >= 0 in the domain
    // Outputs first_inside ... end_inside - 1 have their oldest sample
    // a n - offset - (gl - 1) inside f as well.
    i64 first_inside = (oldest + a - 1) / a;
    i64 end_inside = std::min<i64>(nsafe, N);
    if (first_inside >= end_inside) first_inside = end_inside = N;
    auto from_ring = [&](i64 n) {
        const i64 newest = a * n - offset;
        ext_f.ring.advance_to(ext_f.seq, newest);
        cout[n] =
            ext_f.ring.correlate(T{}, newest - (gl - 1), 1, grev.get(), 1, gl);
    };
    for (i64 n = 0; n < first_inside; ++n) from_ring(n);
    if (first_inside < end_inside)
        sum_stretch<false>(Stretch<T>{f + (a * first_inside - oldest), a, 1,
                                      grev.get(), 1, gl, cout + first_inside,
                                      1, end_inside - first_inside});
    for (i64 n = end_inside; n < N; ++n) from_ring(n);
}

// fout[l] += conj(g[k]) cext[(l + offset + k) / a] over the taps k with
// l + offset + k divisible by a, from the largest k down, term by term.  The
// outputs whose coefficients all lie inside coef read it in place, one
// stretch per residue of l + offset modulo a; the ring serves the outputs
// at the two edges.
template <class T>
void upconv(const T *coef, const T *g, int L, int gl, int a, int offset,
            T *fout, int N, extension_type ext) {
    const Block<T> gbuf = conjugated_filter(g, gl);
    CoefficientRing<T> ext_c(coef, N, nextPow2(gl), gl, ext == EXT_PERIODIC);
    const i64 s = static_cast<i64>(gl) - 1 + offset;  // >= 0 in the domain
    // The newest coefficient of output l is cext[nmax]; its taps are
    // gbuf[j0], gbuf[j0 + a], ... within the filter.  j0 > gl - 1 (only for
    // a > gl): no tap meets a coefficient, where a truncating tap count
    // would give 1 and read past gbuf.
    auto taps_of = [&](i64 l) {
        const int j0 = static_cast<int>((l + s) % a);
        return j0 > gl - 1 ? 0 : (gl - 1 - j0) / a + 1;
    };
    // Outputs first_inside ... end_inside - 1 have all their coefficients
    // inside coef: the oldest index is at least (l + offset) / a >= 0, the
    // newest (l + s) / a < N.
    i64 first_inside = std::max<i64>(-static_cast<i64>(offset), 0);
    i64 end_inside = std::min<i64>(L, static_cast<i64>(a) * N - s);
    if (first_inside >= end_inside) first_inside = end_inside = L;
    auto from_ring = [&](i64 l) {
        const i64 nmax = (l + s) / a;
        ext_c.ring.advance_to(ext_c.seq, nmax);
        const int cnt = taps_of(l);
        if (cnt == 0) return;
        const int j0 = static_cast<int>((l + s) % a);
        fout[l] = ext_c.ring.correlate(fout[l], nmax, -1, gbuf.get() + j0, a,
                                       cnt);
    };
    for (i64 l = 0; l < first_inside; ++l) from_ring(l);
    // The outputs l, l + a, l + 2a, ... share j0 and the tap count, and
    // their newest coefficients are consecutive.
    const i64 residues = std::min<i64>(a, end_inside - first_inside);
    for (i64 l = first_inside; l < first_inside + residues; ++l) {
        const int cnt = taps_of(l);
        if (cnt == 0) continue;
        const int j0 = static_cast<int>((l + s) % a);
        sum_stretch<true>(Stretch<T>{coef + (l + s) / a, 1, -1,
                                     gbuf.get() + j0, a, cnt, fout + l, a,
                                     (end_inside - 1 - l) / a + 1});
    }
    for (i64 l = end_inside; l < L; ++l) from_ring(l);
}

// ---------------------------------------------------------------------------
// Checked per-filter routines and the banks
// ---------------------------------------------------------------------------

template <class T>
void convsub_checked(const T *f, const T *g, int L, int gl, int a, int offset,
                     T *cout, extension_type ext) {
    const int N = filterbank_td_size(L, a, gl, offset, ext);
    if (N <= 0) return;
    if (!analysis_in_domain(L, gl, a, offset, ext)) {
        clear_block(cout, N);
        return;
    }
    convsub(f, g, L, gl, a, offset, cout, N, ext);
}

template <class T>
void upconv_checked(const T *coef, const T *g, int L, int gl, int a,
                    int offset, T *fout, extension_type ext) {
    if (!synthesis_in_domain(L, gl, a, offset, ext)) return;
    upconv(coef, g, L, gl, a, offset, fout,
           filterbank_td_size(L, a, gl, offset, ext), ext);
}

template <class T>
void filterbank(const T *f, const T *const *g, int L, const int *gl, int W,
                const int *a, const int *offset, int M, T *const *cout,
                extension_type ext) {
    if (M <= 0 || W <= 0) return;
    for (int m = 0; m < M; ++m) {
        const int N = filterbank_td_size(L, a[m], gl[m], offset[m], ext);
        if (N <= 0) continue;
        if (!analysis_in_domain(L, gl[m], a[m], offset[m], ext)) {
            clear_block(cout[m], static_cast<i64>(N) * W);
            continue;
        }
        for (int w = 0; w < W; ++w)
            convsub(f + static_cast<i64>(w) * L, g[m], L, gl[m], a[m],
                    offset[m], cout[m] + static_cast<i64>(w) * N, N, ext);
    }
}

template <class T>
void ifilterbank(const T *const *coef, const T *const *g, int L,
                 const int *gl, int W, const int *a, const int *offset, int M,
                 T *fout, extension_type ext) {
    zero_signals(fout, L, W);
    if (M <= 0 || W <= 0) return;
    for (int m = 0; m < M; ++m) {
        if (!synthesis_in_domain(L, gl[m], a[m], offset[m], ext)) continue;
        const int N = filterbank_td_size(L, a[m], gl[m], offset[m], ext);
        for (int w = 0; w < W; ++w)
            upconv(coef[m] + static_cast<i64>(w) * N, g[m], L, gl[m], a[m],
                   offset[m], fout + static_cast<i64>(w) * L, N, ext);
    }
}

}  // namespace

}  // namespace tesmal::fb

using tesmal::complex;

extern "C" {

void convsub_td_d(const double *f, const double *g, int L, int gl, int a,
                  int offset, double *cout, extension_type ext) {
    tesmal::fb::convsub_checked(f, g, L, gl, a, offset, cout, ext);
}
void convsub_td_cd(const complex *f, const complex *g, int L, int gl, int a,
                   int offset, complex *cout, extension_type ext) {
    tesmal::fb::convsub_checked(f, g, L, gl, a, offset, cout, ext);
}

void upconv_td_d(const double *coef, const double *g, int L, int gl, int a,
                 int offset, double *fout, extension_type ext) {
    tesmal::fb::upconv_checked(coef, g, L, gl, a, offset, fout, ext);
}
void upconv_td_cd(const complex *coef, const complex *g, int L, int gl, int a,
                  int offset, complex *fout, extension_type ext) {
    tesmal::fb::upconv_checked(coef, g, L, gl, a, offset, fout, ext);
}

void filterbank_td_d(const double *f, const double *const *g, int L,
                     const int *gl, int W, const int *a, const int *offset,
                     int M, double *const *cout, extension_type ext) {
    tesmal::fb::filterbank(f, g, L, gl, W, a, offset, M, cout, ext);
}
void filterbank_td_cd(const complex *f, const complex *const *g, int L,
                      const int *gl, int W, const int *a, const int *offset,
                      int M, complex *const *cout, extension_type ext) {
    tesmal::fb::filterbank(f, g, L, gl, W, a, offset, M, cout, ext);
}

void ifilterbank_td_d(const double *const *coef, const double *const *g,
                      int L, const int *gl, int W, const int *a,
                      const int *offset, int M, double *fout,
                      extension_type ext) {
    tesmal::fb::ifilterbank(coef, g, L, gl, W, a, offset, M, fout, ext);
}
void ifilterbank_td_cd(const complex *const *coef, const complex *const *g,
                       int L, const int *gl, int W, const int *a,
                       const int *offset, int M, complex *fout,
                       extension_type ext) {
    tesmal::fb::ifilterbank(coef, g, L, gl, W, a, offset, M, fout, ext);
}

}  // extern "C"
