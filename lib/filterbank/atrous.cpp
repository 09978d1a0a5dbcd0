// A-trous filterbank: every filter dilated by its factor (taps a
// samples apart) and one output per input sample.  Analysis convolves each
// channel with each dilated filter, synthesis correlates each coefficient
// channel with the conjugated dilated filter and sums over the filters.  The
// per-filter passes share the ring, the extension buffers and the in-place
// sums away from the edges with the subsampled bank (ring.hpp).
#include "ring.hpp"

namespace tesmal::fb {

namespace {

// Analysis and synthesis alike: L, gl, a >= 1, a span of at most 2^30
// samples and 1 - span <= offset <= 1.
bool atrous_in_domain(int L, int gl, int a, int offset) {
    if (!filter_in_domain(L, gl, a)) return false;
    const i64 span = span_of(gl, a);
    return offset >= 1 - span && offset <= 1;
}

// The (l, m, w) layout: channel w of filter m starts at m L + w M L.
i64 layout_offset(int L, int M, int m, int w) {
    return static_cast<i64>(m) * L + static_cast<i64>(w) * M * L;
}

// cout[n] = sum over k = gl - 1 down to 0 of g[k] fext[n - offset - k a],
// n < L, accumulated onto 0.  The extension is that of a filter of span taps
// with factor 1 (EXT_PERIODIC_PADDED becomes periodic, EXT_VALID zero).  The
// outputs whose samples all lie inside f read f in place; the ring serves
// the outputs at the two edges.
template <class T>
void atrousconvsub(const T *f, const T *g, int L, int gl, int a, int offset,
                   T *cout, extension_type ext) {
    const int span = static_cast<int>(span_of(gl, a));
    const Block<T> grev = reversed_filter(g, gl);
    // Outputs below Nsafe have their newest sample n - offset inside f.
    const i64 nsafe = std::max<i64>(static_cast<i64>(L) + offset, 0);
    SignalRing<T> ext_f(f, L, nextPow2(span), span, ext, 1, nsafe < L);
    // Outputs first_inside ... end_inside - 1 have their oldest sample
    // n - offset - (span - 1) inside f as well.
    const i64 oldest = static_cast<i64>(span) - 1 + offset;  // >= 0
    i64 first_inside = oldest;
    i64 end_inside = std::min<i64>(nsafe, L);
    if (first_inside >= end_inside) first_inside = end_inside = L;
    auto from_ring = [&](i64 n) {
        const i64 newest = n - offset;
        ext_f.ring.advance_to(ext_f.seq, newest);
        cout[n] = ext_f.ring.correlate(T{}, newest - (span - 1), a, grev.get(),
                                       1, gl);
    };
    for (i64 n = 0; n < first_inside; ++n) from_ring(n);
    if (first_inside < end_inside)
        sum_stretch<false>(Stretch<T>{f + (first_inside - oldest), 1, a,
                                      grev.get(), 1, gl, cout + first_inside,
                                      1, end_inside - first_inside});
    for (i64 n = end_inside; n < L; ++n) from_ring(n);
}

// fout[l] += sum over k = gl - 1 down to 0 of conj(g[k]) cext[l + offset +
// k a], term by term.  The outputs whose coefficients all lie inside coef
// read it in place; the ring serves the outputs at the two edges.
template <class T>
void atrousupconv(const T *coef, const T *g, int L, int gl, int a, int offset,
                  T *fout, extension_type ext) {
    const int span = static_cast<int>(span_of(gl, a));
    const Block<T> gbuf = conjugated_filter(g, gl);
    CoefficientRing<T> ext_c(coef, L, nextPow2(span), span,
                             ext == EXT_PERIODIC);
    const i64 s = static_cast<i64>(span) + offset - 1;  // >= 0 in the domain
    // Outputs first_inside ... end_inside - 1 have all their coefficients
    // inside coef: the oldest l + offset >= 0, the newest l + s < L.
    i64 first_inside = std::max<i64>(-static_cast<i64>(offset), 0);
    i64 end_inside = L - s;
    if (first_inside >= end_inside) first_inside = end_inside = L;
    auto from_ring = [&](i64 l) {
        // The newest coefficient of output l is cext[l + s], paired with
        // gbuf[0] = conj(g[gl - 1]).
        const i64 newest = l + s;
        ext_c.ring.advance_to(ext_c.seq, newest);
        fout[l] = ext_c.ring.correlate(fout[l], newest, -static_cast<i64>(a),
                                       gbuf.get(), 1, gl);
    };
    for (i64 l = 0; l < first_inside; ++l) from_ring(l);
    if (first_inside < end_inside)
        sum_stretch<true>(Stretch<T>{coef + (first_inside + s), 1,
                                     -static_cast<i64>(a), gbuf.get(), 1, gl,
                                     fout + first_inside, 1,
                                     end_inside - first_inside});
    for (i64 l = end_inside; l < L; ++l) from_ring(l);
}

template <class T>
void atrousconvsub_checked(const T *f, const T *g, int L, int gl, int a,
                           int offset, T *cout, extension_type ext) {
    if (L <= 0) return;
    if (!atrous_in_domain(L, gl, a, offset)) {
        clear_block(cout, L);
        return;
    }
    atrousconvsub(f, g, L, gl, a, offset, cout, ext);
}

template <class T>
void atrousupconv_checked(const T *coef, const T *g, int L, int gl, int a,
                          int offset, T *fout, extension_type ext) {
    if (!atrous_in_domain(L, gl, a, offset)) return;
    atrousupconv(coef, g, L, gl, a, offset, fout, ext);
}

template <class T>
void atrousfilterbank(const T *f, const T *const *g, int L, const int *gl,
                      int W, const int *a, const int *offset, int M, T *cout,
                      extension_type ext) {
    if (M <= 0 || W <= 0 || L <= 0) return;
    for (int m = 0; m < M; ++m) {
        const bool in_domain = atrous_in_domain(L, gl[m], a[m], offset[m]);
        for (int w = 0; w < W; ++w) {
            T *out = cout + layout_offset(L, M, m, w);
            if (in_domain)
                atrousconvsub(f + static_cast<i64>(w) * L, g[m], L, gl[m],
                              a[m], offset[m], out, ext);
            else
                clear_block(out, L);
        }
    }
}

template <class T>
void iatrousfilterbank(const T *coef, const T *const *g, int L, const int *gl,
                       int W, const int *a, const int *offset, int M, T *fout,
                       extension_type ext) {
    zero_signals(fout, L, W);
    if (M <= 0 || W <= 0) return;
    for (int m = 0; m < M; ++m) {
        if (!atrous_in_domain(L, gl[m], a[m], offset[m])) continue;
        for (int w = 0; w < W; ++w)
            atrousupconv(coef + layout_offset(L, M, m, w), g[m], L, gl[m],
                         a[m], offset[m], fout + static_cast<i64>(w) * L, ext);
    }
}

}  // namespace

}  // namespace tesmal::fb

using tesmal::complex;

extern "C" {

void atrousconvsub_td_d(const double *f, const double *g, int L, int gl,
                        int a, int offset, double *cout, extension_type ext) {
    tesmal::fb::atrousconvsub_checked(f, g, L, gl, a, offset, cout, ext);
}
void atrousconvsub_td_cd(const complex *f, const complex *g, int L, int gl,
                         int a, int offset, complex *cout,
                         extension_type ext) {
    tesmal::fb::atrousconvsub_checked(f, g, L, gl, a, offset, cout, ext);
}

void atrousupconv_td_d(const double *coef, const double *g, int L, int gl,
                       int a, int offset, double *fout, extension_type ext) {
    tesmal::fb::atrousupconv_checked(coef, g, L, gl, a, offset, fout, ext);
}
void atrousupconv_td_cd(const complex *coef, const complex *g, int L, int gl,
                        int a, int offset, complex *fout,
                        extension_type ext) {
    tesmal::fb::atrousupconv_checked(coef, g, L, gl, a, offset, fout, ext);
}

void atrousfilterbank_td_d(const double *f, const double *const *g, int L,
                           const int *gl, int W, const int *a,
                           const int *offset, int M, double *cout,
                           extension_type ext) {
    tesmal::fb::atrousfilterbank(f, g, L, gl, W, a, offset, M, cout, ext);
}
void atrousfilterbank_td_cd(const complex *f, const complex *const *g, int L,
                            const int *gl, int W, const int *a,
                            const int *offset, int M, complex *cout,
                            extension_type ext) {
    tesmal::fb::atrousfilterbank(f, g, L, gl, W, a, offset, M, cout, ext);
}

void iatrousfilterbank_td_d(const double *coef, const double *const *g, int L,
                            const int *gl, int W, const int *a,
                            const int *offset, int M, double *fout,
                            extension_type ext) {
    tesmal::fb::iatrousfilterbank(coef, g, L, gl, W, a, offset, M, fout, ext);
}
void iatrousfilterbank_td_cd(const complex *coef, const complex *const *g,
                             int L, const int *gl, int W, const int *a,
                             const int *offset, int M, complex *fout,
                             extension_type ext) {
    tesmal::fb::iatrousfilterbank(coef, g, L, gl, W, a, offset, M, fout, ext);
}

}  // extern "C"
