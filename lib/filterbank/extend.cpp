// Boundary extension of a finite signal for FIR filtering: the
// samples before index 0 and after index L - 1 that thirteen extension types
// give, written into the tail (left) or the head (right) of a caller's
// buffer, and the output length of one subsampled filter channel.
#include <cmath>

#include "ring.hpp"

namespace tesmal::fb {

namespace {

// The types as the extension routines read them: compared as unsigned, so
// 10, 11, 12, larger and negative values fall through to "nothing".
enum Kind : unsigned {
    kPeriodic = EXT_PERIODIC,
    kPadded = EXT_PERIODIC_PADDED,
    kPeriodicFull = EXT_PERIODIC_FULL,
    kHalfSym = EXT_HALF_SYMMETRIC,
    kHalfSymAlt = EXT_HALF_SYMMETRIC_ALT,
    kWholeSym = EXT_WHOLE_SYMMETRIC,
    kHalfAnti = EXT_HALF_ANTISYMMETRIC,
    kHalfAntiAlt = EXT_HALF_ANTISYMMETRIC_ALT,
    kWholeAnti = EXT_WHOLE_ANTISYMMETRIC,
    kConstant = EXT_CONSTANT,
};

// Arguments the extension cannot work with: nothing is written.
bool outside_domain(int L, int gl, int ext, int a) {
    return L <= 0 || gl <= 0 || (ext == EXT_PERIODIC_PADDED && a <= 0);
}

// dst[i] = f[last - i] (negated when asked) for i < count: a mirror image.
template <class T>
void mirrored(T *dst, const T *f, int last, int count, bool negate) {
    for (int i = 0; i < count; ++i)
        dst[i] = negate ? -f[last - i] : f[last - i];
}

template <class T>
void repeated(T *dst, const T &value, int count) {
    for (int i = 0; i < count; ++i) dst[i] = value;
}

// The first `count` samples of the periodic continuation of f that starts
// at f[start]: a partial period, then whole periods, as block copies.
template <class T>
void periodic_run(T *dst, const T *f, int L, int start, int count) {
    while (count > 0) {
        const int piece = std::min(count, L - start);
        copy_block(dst, f + start, piece);
        dst += piece;
        count -= piece;
        start = 0;
    }
}

}  // namespace

template <class T>
void extend_left(const T *f, int L, T *buf, int buflen, int gl, int ext,
                 int a) {
    if (outside_domain(L, gl, ext, a) || buflen <= 0) return;
    const int lext = (gl - 1) % L;
    // Sample -m goes to end[-m]; `clip` keeps the m <= buflen nearest ones.
    T *end = buf + buflen;
    auto clip = [buflen](int count) { return std::min(count, buflen); };
    const unsigned kind = static_cast<unsigned>(ext);
    switch (kind) {
        case kPeriodic:
        case kPeriodicFull: {
            // f[(-m) mod L] for m = 1 ... gl - 1: the last lext samples of
            // f, then whole copies of f, the last one ending at end[-1].
            const int count = clip(gl - 1);
            periodic_run(end - count, f, L,
                         wide_positiverem(-static_cast<i64>(count), L), count);
            break;
        }
        case kPadded: {
            const int rem = L % a;
            if (rem == 0) {
                const int count = clip(lext);
                copy_block(end - count, f + (L - count), count);
                break;
            }
            // pad copies of f[L - 1] end the previous (lengthened) period;
            // before them, f[L + pad - m] for m = pad + 1 ... lext.
            const int pad = a - rem;
            const int copies = clip(pad);
            repeated(end - copies, f[L - 1], copies);
            const int reach = clip(lext);
            if (reach > pad)
                copy_block(end - reach, f + (L + pad - reach), reach - pad);
            break;
        }
        case kHalfSym:
        case kHalfSymAlt:
        case kHalfAnti:
        case kHalfAntiAlt: {
            // (-)f[m - 1] for m = 1 ... lext.
            const int count = clip(lext);
            const bool negate = kind == kHalfAnti || kind == kHalfAntiAlt;
            mirrored(end - count, f, count - 1, count, negate);
            break;
        }
        case kWholeSym:
        case kWholeAnti: {
            // (-)f[m] for m = 1 ... min(gl - 1, L - 1).
            const int count = clip(std::min(gl - 1, L - 1));
            mirrored(end - count, f, count, count, kind == kWholeAnti);
            break;
        }
        case kConstant: {
            const int count = clip(gl - 1);
            repeated(end - count, f[0], count);
            break;
        }
        default:
            break;
    }
}

template <class T>
void extend_right(const T *f, int L, T *buf, int capacity, int gl, int ext,
                  int a) {
    if (outside_domain(L, gl, ext, a) || capacity <= 0) return;
    const int lext = (gl - 1) % L;
    // Sample L + i goes to buf[i] for i < capacity.
    auto clip = [capacity](int count) { return std::min(count, capacity); };
    const unsigned kind = static_cast<unsigned>(ext);
    switch (kind) {
        case kPeriodic:
        case kPeriodicFull:
            // f[i mod L] for i = 0 ... gl - 2: whole copies of f, then
            // f[0 ... lext - 1].
            periodic_run(buf, f, L, 0, clip(gl - 1));
            break;
        case kPadded: {
            const int rem = L % a;
            if (rem == 0) {
                copy_block(buf, f, clip(lext));
                break;
            }
            // pad copies of f[L - 1] end the lengthened signal, then the next
            // period starts: f[i - pad] for i = pad ... lext - 1.
            const int pad = a - rem;
            const int copies = clip(pad);
            repeated(buf, f[L - 1], copies);
            const int reach = clip(lext);
            if (reach > pad) copy_block(buf + pad, f, reach - pad);
            break;
        }
        case kHalfSym:
        case kHalfSymAlt:
        case kHalfAnti:
        case kHalfAntiAlt:
            // (-)f[L - 1 - i] for i = 0 ... lext - 1.
            mirrored(buf, f, L - 1, clip(lext),
                     kind == kHalfAnti || kind == kHalfAntiAlt);
            break;
        case kWholeSym:
        case kWholeAnti:
            // (-)f[L - 2 - i] for i = 0 ... min(gl - 1, L - 1) - 1.
            mirrored(buf, f, L - 2, clip(std::min(gl - 1, L - 1)),
                     kind == kWholeAnti);
            break;
        case kConstant:
            // gl samples, one more than on the left.
            repeated(buf, f[L - 1], clip(gl));
            break;
        default:
            break;
    }
}

template void extend_left<double>(const double *, int, double *, int, int,
                                  int, int);
template void extend_left<complex>(const complex *, int, complex *, int, int,
                                   int, int);
template void extend_right<double>(const double *, int, double *, int, int,
                                   int, int);
template void extend_right<complex>(const complex *, int, complex *, int, int,
                                    int, int);

}  // namespace tesmal::fb

using tesmal::complex;
using tesmal::i64;

extern "C" {

void extend_left_d(const double *f, int L, double *buf, int buflen, int gl,
                   int ext, int a) {
    tesmal::fb::extend_left(f, L, buf, buflen, gl, ext, a);
}
void extend_left_cd(const complex *f, int L, complex *buf, int buflen, int gl,
                    int ext, int a) {
    tesmal::fb::extend_left(f, L, buf, buflen, gl, ext, a);
}

void extend_right_d(const double *f, int L, double *buf, int gl, int ext,
                    int a) {
    tesmal::fb::extend_right(f, L, buf, INT_MAX, gl, ext, a);
}
void extend_right_cd(const complex *f, int L, complex *buf, int gl, int ext,
                     int a) {
    tesmal::fb::extend_right(f, L, buf, INT_MAX, gl, ext, a);
}

int filterbank_td_size(int L, int a, int gl, int offset, int ext) {
    if (a <= 0) return 0;
    i64 x = 0;
    if (ext == EXT_PERIODIC)
        x = L;
    else if (ext == EXT_VALID)
        x = static_cast<i64>(L) - (static_cast<i64>(gl) - 1);
    else
        x = static_cast<i64>(L) + gl - 1 + offset;
    // |x| < 2^33, so x and the quotient are exact enough in double for the
    // ceiling to be the exact one.
    const double n = std::ceil(static_cast<double>(x) / a);
    if (n >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (n <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(n);
}

}  // extern "C"
