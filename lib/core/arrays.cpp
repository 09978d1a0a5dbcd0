// Array and layout routines: half-length rotations, conversion between a
// centred FIR window and its zero-extended full-length form, cyclic diagonals
// of a square matrix, reversal, conjugation and real-to-complex conversion.
// None of them allocates; lengths outside the domain write nothing.
#include <cstdlib>

#include "internal.hpp"

namespace {

using tesmal::complex;
using tesmal::i64;

template <class T>
void copy_block(T *out, const T *in, int count) {
    if (count > 0)
        std::memcpy(static_cast<void *>(out), static_cast<const void *>(in),
                    sizeof(T) * static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------------------
// Half-length rotations
// ---------------------------------------------------------------------------

// Rotates in left by `front` samples: out[0 .. L-front-1] = in[front .. L-1],
// then out[L-front .. L-1] = in[0 .. front-1].
void rotate_left(const double *in, int L, int front, double *out) {
    copy_block(out, in + front, L - front);
    copy_block(out + (L - front), in, front);
}

// ---------------------------------------------------------------------------
// FIR window <-> full-length window
// ---------------------------------------------------------------------------

template <class T>
void fir2long(const T *in, int Lfir, int Llong, T *out) {
    if (Lfir < 0 || Llong < Lfir || Llong <= 0) return;
    const std::div_t half = std::div(Lfir, 2);
    const int h = half.quot;              // samples at negative times
    const int hc = half.quot + half.rem;  // samples at times 0 .. hc-1
    copy_block(out, in, hc);
    const int gap = Llong - Lfir;
    if constexpr (std::is_same_v<T, double>) {
        if (gap > 0)
            std::memset(out + hc, 0,
                        sizeof(double) * static_cast<std::size_t>(gap));
    } else {
        for (int i = 0; i < gap; ++i) out[hc + i] = T(0.0, 0.0);
    }
    copy_block(out + (Llong - h), in + hc, h);
}

template <class T>
void long2fir(const T *in, int Llong, int Lfir, T *out) {
    if (Lfir <= 0 || Llong < Lfir) return;
    const std::div_t half = std::div(Lfir, 2);
    const int h = half.quot;
    const int hc = half.quot + half.rem;
    copy_block(out, in, hc);
    copy_block(out + hc, in + (Llong - h), h);
}

// ---------------------------------------------------------------------------
// Cyclic diagonals: out(i, j) = in(i, (i - j) mod L), column-major L x L
// ---------------------------------------------------------------------------

template <class T>
void col2diag(const T *in, int L, T *out) {
    if (L <= 0) return;
    // L*L and the strided offsets leave the int range from L = 46341 on.
    const i64 n = L;
    const i64 stride = n + 1;
    for (i64 j = 0; j < n; ++j) {
        T *column = out + j * n;
        // Rows 0 .. j-1 lie on the wrapped part of the diagonal, which starts
        // at row 0 of column L - j.
        const T *wrapped = in + (n - j) * n;
        for (i64 i = 0; i < j; ++i) column[i] = wrapped[i * stride];
        // Rows j .. L-1 lie on the diagonal that starts at row j of column 0.
        const T *diagonal = in + j;
        for (i64 i = j; i < n; ++i) column[i] = diagonal[(i - j) * stride];
    }
}

// ---------------------------------------------------------------------------
// Reversal, conjugation, real-to-complex conversion
// ---------------------------------------------------------------------------

template <class T>
void reverse_array(const T *in, T *out, int L) {
    if (L <= 0) return;
    if (in == out) {
        for (int l = 0, r = L - 1; l < r; ++l, --r) std::swap(out[l], out[r]);
        return;
    }
    for (int l = 0; l < L; ++l) out[l] = in[L - 1 - l];
}

}  // namespace

extern "C" {

void fftshift_r_d(const double *in, int L, double *out) {
    if (L <= 0) return;
    const std::div_t half = std::div(L, 2);
    rotate_left(in, L, half.quot + half.rem, out);
}

void ifftshift_r_d(const double *in, int L, double *out) {
    if (L <= 0) return;
    const std::div_t half = std::div(L, 2);
    rotate_left(in, L, half.quot, out);
}

void fir2long_r_d(const double *in, int Lfir, int Llong, double *out) {
    fir2long(in, Lfir, Llong, out);
}
void fir2long_c_d(const complex *in, int Lfir, int Llong, complex *out) {
    fir2long(in, Lfir, Llong, out);
}

void long2fir_r_d(const double *in, int Llong, int Lfir, double *out) {
    long2fir(in, Llong, Lfir, out);
}
void long2fir_c_d(const complex *in, int Llong, int Lfir, complex *out) {
    long2fir(in, Llong, Lfir, out);
}

void col2diag_d(const double *in, int L, double *out) { col2diag(in, L, out); }
void col2diag_cd(const complex *in, int L, complex *out) {
    col2diag(in, L, out);
}

void reverse_array_d(const double *in, double *out, int L) {
    reverse_array(in, out, L);
}
void reverse_array_cd(const complex *in, complex *out, int L) {
    reverse_array(in, out, L);
}

void conjugate_array_d(const double *in, double *out, int L) {
    // A real array is its own conjugate.
    if (in != out) copy_block(out, in, L);
}

void conjugate_array_cd(const complex *in, complex *out, int L) {
    // Negation flips the sign bit of the imaginary part, zeros included.
    for (int l = 0; l < L; ++l) out[l] = complex(in[l].real(), -in[l].imag());
}

void array2complex_d(const double *in, complex *out, int L) {
    // The same address would have the conversion overwrite samples it has
    // not read yet; such a call leaves the memory as it is.
    if (static_cast<const void *>(in) == static_cast<const void *>(out)) return;
    for (int l = 0; l < L; ++l) out[l] = complex(in[l], 0.0);
}

void array2complex_cd(const complex *in, complex *out, int L) {
    if (in != out) copy_block(out, in, L);
}

}  // extern "C"
