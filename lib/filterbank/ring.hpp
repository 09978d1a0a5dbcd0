// Private to the time-domain filterbanks: what the
// subsampled and the a-trous banks share.  The boundary extension with a
// capacity on both sides, the domain of a filter, the ring buffer that holds
// the newest entries of an extended sequence, the sums over the ring and
// over stretches of an array read in place (the outputs away from the
// edges), the extension buffers of an analysis and of a synthesis call, and
// the arithmetic of the bank layouts.
#pragma once

#include <algorithm>

#include "internal.hpp"

namespace tesmal::fb {

// ---------------------------------------------------------------------------
// Boundary extension (extend.cpp)
// ---------------------------------------------------------------------------

// Left extension of type ext into the last samples of buf: sample -m goes to
// buf[buflen - m], never more than buflen samples (the nearest ones).
template <class T>
void extend_left(const T *f, int L, T *buf, int buflen, int gl, int ext,
                 int a);
// Right extension into buf[0 .. capacity - 1]: sample L + i goes to buf[i]
// for i < capacity (the exported routine has no capacity: INT_MAX).
template <class T>
void extend_right(const T *f, int L, T *buf, int capacity, int gl, int ext,
                  int a);

extern template void extend_left<double>(const double *, int, double *, int,
                                         int, int, int);
extern template void extend_left<complex>(const complex *, int, complex *,
                                          int, int, int, int);
extern template void extend_right<double>(const double *, int, double *, int,
                                          int, int, int);
extern template void extend_right<complex>(const complex *, int, complex *,
                                           int, int, int, int);

// ---------------------------------------------------------------------------
// The domain of a filter
// ---------------------------------------------------------------------------

constexpr i64 kMaxSpan = i64{1} << 30;

// (gl - 1) a + 1 input samples under one a-trous output; in 64 bits, so it
// cannot overflow for any int arguments.
inline i64 span_of(int gl, int a) {
    return (static_cast<i64>(gl) - 1) * a + 1;
}

// What both banks, analysis and synthesis, require of every filter.
inline bool filter_in_domain(int L, int gl, int a) {
    return L >= 1 && gl >= 1 && a >= 1 && span_of(gl, a) <= kMaxSpan;
}

// ---------------------------------------------------------------------------
// Zero-initialised work buffers
// ---------------------------------------------------------------------------

// A block of `count` elements that starts at zero (tesmal_calloc's effect).
template <class T>
Block<T> zeroed_block(int count) {
    Block<T> block(count);
    if (count > 0) std::fill_n(block.get(), count, T{});
    return block;
}

template <class T>
void copy_block(T *out, const T *in, i64 count) {
    if (count > 0)
        std::memcpy(static_cast<void *>(out), static_cast<const void *>(in),
                    sizeof(T) * static_cast<std::size_t>(count));
}

template <class T>
void clear_block(T *out, i64 count) {
    if (out != nullptr && count > 0) std::fill_n(out, count, T{});
}

// ---------------------------------------------------------------------------
// Extended sequences in a ring buffer
// ---------------------------------------------------------------------------

// The part of an extended sequence that enters a ring: x[0 .. n - 1], then
// its materialised right extension tail[0 .. tail_count - 1], then zeros
// (produced on demand, never read from memory).  The left extension, at
// negative indices, is written into the ring before anything enters it.
template <class T>
struct Sequence {
    const T *x = nullptr;
    i64 n = 0;
    const T *tail = nullptr;
    i64 tail_count = 0;
};

// A power-of-two ring holding the newest `length` entries of an extended
// sequence: entry i (negative for the left extension) lives at position
// i mod length, so the left extension written at the end of the ring is
// entry -1, -2, ... and the first entry of the sequence goes to position 0.
template <class T>
class Ring {
  public:
    explicit Ring(int length)
        : block_(zeroed_block<T>(length)), mask_(length - 1) {}

    T *data() const { return block_.get(); }
    int length() const { return static_cast<int>(mask_ + 1); }

    // Appends the entries from the next one up to `last` (nothing when
    // `last` is older), in increasing index order.  Only the newest
    // length() of them can still be read afterwards, so only those are
    // copied: at most two block copies per piece of the sequence, split
    // where the ring wraps.
    void advance_to(const Sequence<T> &seq, i64 last) {
        i64 count = last - next_ + 1;
        if (count <= 0) return;
        i64 from = next_;
        next_ = last + 1;
        if (count > mask_ + 1) {
            from += count - (mask_ + 1);
            count = mask_ + 1;
        }
        const i64 end = from + count;
        i64 i = from;
        const i64 signal_end = std::min(end, seq.n);
        if (i < signal_end) {
            put(i, seq.x + i, signal_end - i);
            i = signal_end;
        }
        const i64 tail_end = std::min(end, seq.n + seq.tail_count);
        if (i < tail_end) {
            put(i, seq.tail + (i - seq.n), tail_end - i);
            i = tail_end;
        }
        if (i < end) put(i, nullptr, end - i);
    }

    // acc + sum over t < count of entry(first + t ring_step) h[t h_step],
    // each term added in ascending t; the complex products recover infinite
    // results.
    T correlate(T acc, i64 first, i64 ring_step, const T *h, i64 h_step,
                int count) const {
        const T *ring = block_.get();
        if constexpr (std::is_same_v<T, complex>) {
            bool unusual = false;
            T sum = acc;
            for (int t = 0; t < count; ++t)
                sum += mul_plain(ring[(first + t * ring_step) & mask_],
                                 h[t * h_step], unusual);
            if (!unusual) return sum;
            for (int t = 0; t < count; ++t)
                acc += mul_recover(ring[(first + t * ring_step) & mask_],
                                   h[t * h_step]);
            return acc;
        } else {
            for (int t = 0; t < count; ++t)
                acc += ring[(first + t * ring_step) & mask_] * h[t * h_step];
            return acc;
        }
    }

  private:
    // Entries index ... index + count - 1 (count <= length) from src, or
    // zeros when src is null.
    void put(i64 index, const T *src, i64 count) {
        T *ring = block_.get();
        const i64 start = index & mask_;
        const i64 first = std::min(count, mask_ + 1 - start);
        if (src != nullptr) {
            copy_block(ring + start, src, first);
            copy_block(ring, src + first, count - first);
        } else {
            std::fill_n(ring + start, first, T{});
            std::fill_n(ring, count - first, T{});
        }
    }

    Block<T> block_;
    i64 mask_;
    i64 next_ = 0;
};

// ---------------------------------------------------------------------------
// Sums over a stretch read in place
// ---------------------------------------------------------------------------

// A run of `count` outputs whose terms all lie inside one array, away from
// the edges that need the ring: output i is
// acc_i + sum over t < taps of x[i x_step + t tap_step] h[t h_step], each
// term added in ascending t, stored to out[i out_step]; acc_i is 0, or
// out[i out_step] itself when the sums are accumulated.  taps >= 1.
template <class T>
struct Stretch {
    const T *x;
    i64 x_step;
    i64 tap_step;
    const T *h;
    i64 h_step;
    int taps;
    T *out;
    i64 out_step;
    i64 count;
};

// Outputs first ... first + B - 1 of the stretch.  Their sums are
// independent, so running them side by side lets their additions overlap
// instead of each one waiting on the previous addition of its own sum; each
// sum still starts at 0 (or at its output) and adds its terms in ascending
// t, which fixes the rounding.  kXStep is x_step when it is known at
// compile time (0 otherwise): with 1, the outputs of the block read
// consecutive samples and the compiler vectorises across them.
template <int B, bool kAccumulate, i64 kXStep, class T>
void sum_block(const Stretch<T> &s, i64 first) {
    const i64 x_step = kXStep != 0 ? kXStep : s.x_step;
    const T *x = s.x + first * x_step;
    T *out = s.out + first * s.out_step;
    auto start = [&](int b) {
        return kAccumulate ? out[b * s.out_step] : T{};
    };
    [[maybe_unused]] bool unusual = false;
    auto product = [&](const T &u, const T &v) {
        if constexpr (std::is_same_v<T, complex>)
            return mul_plain(u, v, unusual);
        else
            return u * v;
    };
    // The first term goes in with the start value.
    T sum[B];
    for (int b = 0; b < B; ++b)
        sum[b] = start(b) + product(x[b * x_step], s.h[0]);
    // The other taps, walked by pointer up to the last tap of output 0, so
    // that no pointer leaves the arrays.  Ending on the pointer rather than
    // on a count also leads the compiler to vectorise across the outputs of
    // the block, not across the taps.
    if (s.taps > 1) {
        const T *xt = x;
        const T *ht = s.h;
        const T *const x_last = x + (s.taps - 1) * s.tap_step;
        do {
            xt += s.tap_step;
            ht += s.h_step;
            const T hv = *ht;
            for (int b = 0; b < B; ++b)
                sum[b] += product(xt[b * x_step], hv);
        } while (xt != x_last);
    }
    if constexpr (std::is_same_v<T, complex>) {
        if (unusual) {
            // Some product came out NaN in both parts: the sums again, with
            // the products that recover infinite results.
            for (int b = 0; b < B; ++b) {
                T acc = start(b);
                for (int t = 0; t < s.taps; ++t)
                    acc += mul_recover(x[b * x_step + t * s.tap_step],
                                       s.h[t * s.h_step]);
                sum[b] = acc;
            }
        }
    }
    for (int b = 0; b < B; ++b) out[b * s.out_step] = sum[b];
}

// Blocks of outputs as wide as the registers allow: 24 consecutive real
// outputs (12 pairs in vector registers), 8 strided real ones, 4 complex
// ones; the outputs after the last whole block one by one.
template <bool kAccumulate, i64 kXStep, class T>
void sum_stretch_with(const Stretch<T> &s) {
    constexpr int kBlock = std::is_same_v<T, complex> ? 4
                           : kXStep == 1              ? 24
                                                      : 8;
    i64 i = 0;
    for (; i + kBlock <= s.count; i += kBlock)
        sum_block<kBlock, kAccumulate, kXStep>(s, i);
    for (; i < s.count; ++i) sum_block<1, kAccumulate, kXStep>(s, i);
}

// The outputs of a stretch (nothing when count <= 0).
template <bool kAccumulate, class T>
void sum_stretch(const Stretch<T> &s) {
    if (s.count <= 0) return;
    if (s.x_step == 1)
        sum_stretch_with<kAccumulate, 1>(s);
    else
        sum_stretch_with<kAccumulate, 0>(s);
}

// ---------------------------------------------------------------------------
// The extension buffers of one per-filter call
// ---------------------------------------------------------------------------

// Analysis: the signal f of L samples in a ring of `buflen` entries with its
// left extension of type ext (filter of gl taps, factor a) at the end, and,
// when some output reaches past the signal, a right buffer of `buflen`
// values holding the right extension (beyond it: zeros).
template <class T>
struct SignalRing {
    Ring<T> ring;
    Block<T> right;
    Sequence<T> seq;

    SignalRing(const T *f, int L, int buflen, int gl, int ext, int a,
               bool needs_right)
        : ring(buflen) {
        extend_left(f, L, ring.data(), buflen, gl, ext, a);
        seq.x = f;
        seq.n = L;
        if (needs_right) {
            right = zeroed_block<T>(buflen);
            extend_right(f, L, right.get(), buflen, gl, ext, a);
            seq.tail = right.get();
            seq.tail_count = buflen;
        }
    }
};

// Synthesis: N coefficients in a ring of `buflen` entries with, for
// EXT_PERIODIC only, their periodic extension for a filter of gl taps on
// both sides (the right one in a buffer of `buflen` values); zero everywhere
// else.  Entries past the right buffer are zeros produced on demand, so any
// offset reads inside the arrays.
template <class T>
struct CoefficientRing {
    Ring<T> ring;
    Block<T> right;
    Sequence<T> seq;

    CoefficientRing(const T *coef, int N, int buflen, int gl, bool periodic)
        : ring(buflen), right(zeroed_block<T>(buflen)) {
        if (periodic) {
            extend_left(coef, N, ring.data(), buflen, gl, EXT_PERIODIC, 0);
            extend_right(coef, N, right.get(), buflen, gl, EXT_PERIODIC, 0);
        }
        seq.x = coef;
        seq.n = N;
        seq.tail = right.get();
        seq.tail_count = buflen;
    }
};

// The filter reversed, grev[j] = g[gl - 1 - j] (analysis), and reversed and
// conjugated, gbuf[j] = conj(g[gl - 1 - j]) (synthesis).
template <class T>
Block<T> reversed_filter(const T *g, int gl) {
    Block<T> grev(gl);
    if constexpr (std::is_same_v<T, complex>)
        reverse_array_cd(g, grev.get(), gl);
    else
        reverse_array_d(g, grev.get(), gl);
    return grev;
}

template <class T>
Block<T> conjugated_filter(const T *g, int gl) {
    Block<T> gbuf(gl);
    copy_block(gbuf.get(), g, gl);
    if constexpr (std::is_same_v<T, complex>) {
        reverse_array_cd(gbuf.get(), gbuf.get(), gl);
        conjugate_array_cd(gbuf.get(), gbuf.get(), gl);
    } else {
        reverse_array_d(gbuf.get(), gbuf.get(), gl);
        conjugate_array_d(gbuf.get(), gbuf.get(), gl);
    }
    return gbuf;
}

}  // namespace tesmal::fb
