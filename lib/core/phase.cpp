// Circular shift of vectors and the conversion of coefficient columns between
// the frequency-invariant and the time-invariant phase convention.
#include "internal.hpp"

namespace {

using tesmal::Block;
using tesmal::complex;
using tesmal::i64;

// Sample i lands at index (i + shift) mod L, for a shift of either sign and of size beyond L: with
// L = 5 and shift = 2, samples 0 1 2 3 4 come out as 3 4 0 1 2.
template <class T>
void circshift(const T *in, T *out, int L, int shift) {
    if (L <= 0) return;
    // Only identical pointers take this path; ranges that overlap partly must not be passed, since
    // memcpy is used below.
    if (in == out) {
        // Shifting in place would overwrite samples before they are read.
        Block<T> copy(L);
        std::memcpy(copy.get(), in, sizeof(T) * static_cast<std::size_t>(L));
        circshift(copy.get(), out, L, shift);
        return;
    }
    // The remainder keeps the sign of shift, so -L < s < L: L = 5 and shift = -7 give s = -2.
    const int s = shift % L;
    const auto bytes = [](int count) {
        return sizeof(T) * static_cast<std::size_t>(count);
    };
    if (s > 0) {
        std::memcpy(out + s, in, bytes(L - s));
        std::memcpy(out, in + L - s, bytes(s));
    } else if (s < 0) {
        // Here -s is positive: with L = 5 and s = -2, samples 2 to 4 move to the front and samples
        // 0 and 1 follow at index 3.
        std::memcpy(out, in - s, bytes(L + s));
        std::memcpy(out + L + s, in, bytes(-s));
    } else {
        std::memcpy(out, in, bytes(L));
    }
}

// Shifts column n of every channel by direction*n*a.
template <class T>
void shift_columns(const T *in, int L, int W, int a, int M, T *out,
                   int direction) {
    if (a <= 0 || M <= 0 || W <= 0) return;
    const int N = L / a;
    if (N <= 0) return;
    for (int w = 0; w < W; ++w)
        for (int n = 0; n < N; ++n) {
            const i64 start = (static_cast<i64>(w) * N + n) * M;
            // As n < L / a, the product n * a stays below L and cannot overflow an int.
            circshift(in + start, out + start, M, direction * n * a);
        }
}

}  // namespace

extern "C" {

void circshift_d(const double *in, double *out, int L, int shift) {
    circshift(in, out, L, shift);
}
void circshift_cd(const complex *in, complex *out, int L, int shift) {
    circshift(in, out, L, shift);
}

// Column n moves towards lower rows: with a = 2 and M = 8, row 6 of column 3 goes to row 0.
void dgtphaselockhelper_d(const double *in, int L, int W, int a, int M,
                          double *out) {
    shift_columns(in, L, W, a, M, out, -1);
}
void dgtphaselockhelper_cd(const complex *in, int L, int W, int a, int M,
                           complex *out) {
    shift_columns(in, L, W, a, M, out, -1);
}
// The opposite shift, which undoes the lock when L, W, a and M are the same.
void dgtphaseunlockhelper_d(const double *in, int L, int W, int a, int M,
                            double *out) {
    shift_columns(in, L, W, a, M, out, +1);
}
void dgtphaseunlockhelper_cd(const complex *in, int L, int W, int a, int M,
                             complex *out) {
    shift_columns(in, L, W, a, M, out, +1);
}

}  // extern "C"
