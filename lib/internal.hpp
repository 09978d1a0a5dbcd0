// Private helpers shared by every family of the library: owners of memory
// blocks and FFTW plans, lattice quantities, overflow-free index arithmetic,
// the policy for sizes outside a routine's domain, and the complex product
// with recovery of infinite results.  Not installed, not part of the API.
#pragma once

#include "tesmal.h"

#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace tesmal {

using complex = std::complex<double>;
using i64 = std::int64_t;

// ---------------------------------------------------------------------------
// FFTW interop: std::complex<double> has the layout of fftw_complex.
// ---------------------------------------------------------------------------

inline fftw_complex *as_fftw(complex *p) {
    return reinterpret_cast<fftw_complex *>(p);
}
// FFTW's planner takes non-const input pointers even where it only reads.
inline fftw_complex *as_fftw(const complex *p) {
    return reinterpret_cast<fftw_complex *>(const_cast<complex *>(p));
}
inline double *as_fftw(const double *p) { return const_cast<double *>(p); }

// ---------------------------------------------------------------------------
// Owners
// ---------------------------------------------------------------------------

// Move-only owner of a tesmal_malloc block of `count` elements of T; a count
// of 0 (or less) owns nothing and gives nullptr.
template <class T>
class Block {
  public:
    Block() = default;
    explicit Block(i64 count)
        : data_(count > 0 ? static_cast<T *>(tesmal_malloc(
                                sizeof(T) * static_cast<std::size_t>(count)))
                          : nullptr) {}
    ~Block() { tesmal_safefree(data_); }
    Block(Block &&other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    Block &operator=(Block &&other) noexcept {
        if (this != &other) {
            tesmal_safefree(data_);
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    T *get() const { return data_; }
    // Hands the block to a plan record, which releases it in its done routine.
    T *release() { return std::exchange(data_, nullptr); }
    T &operator[](i64 i) const { return data_[i]; }

  private:
    T *data_ = nullptr;
};

struct PlanDeleter {
    void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
};
// Owner of an FFTW plan; empty when plan creation failed.
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDeleter>;

// Destroys a plan held in a plan record (which may be null).
inline void destroy_plan(fftw_plan plan) {
    if (plan != nullptr) fftw_destroy_plan(plan);
}

// ---------------------------------------------------------------------------
// Index arithmetic in a width that cannot overflow
// ---------------------------------------------------------------------------

// x mod y in [0, y) for y > 0, with x computed in 64 bits by the caller.
inline int wide_positiverem(i64 x, int y) {
    i64 r = x % y;
    return static_cast<int>(r < 0 ? r + y : r);
}

// The index after i in the cycle i, i + step, i + 2 step, ... modulo n, for
// 0 <= i < n and 0 <= step <= n: a conditional subtraction instead of a
// remainder in the inner loops, never leaving the int range.
inline int cyclic_next(int i, int step, int n) {
    return i >= n - step ? i - (n - step) : i + step;
}

// Any nonzero phase value means time-invariant.
inline bool time_invariant(dgt_phasetype pt) { return pt != FREQINV; }

// ---------------------------------------------------------------------------
// Lattice quantities of the full-length (Walnut) route
// ---------------------------------------------------------------------------

struct Lattice {
    int a = 0, M = 0, L = 0;
    int c = 0;         // gcd(a, M)
    int bezout_a = 0;  // -r, where a*r + M*s = c
    int p = 0;         // a / c
    int q = 0;         // M / c
    int N = 0;         // L / a
    int d = 0;         // N / q = L / lcm(a, M)
    bool valid = false;

    // The quantities for (L, a, M); `valid` tells whether they satisfy the
    // full-length preconditions: positive sizes and L a multiple of
    // lcm(a, M).
    static Lattice of(int L, int a, int M) {
        Lattice lat;
        lat.a = a;
        lat.M = M;
        lat.L = L;
        if (a < 1 || M < 1 || L < 1) return lat;
        int r = 0, s = 0;
        lat.c = gcd(a, M, &r, &s);
        lat.bezout_a = -r;
        lat.p = a / lat.c;
        lat.q = M / lat.c;
        lat.N = L / a;
        lat.d = (L / M) / lat.p;
        const i64 lcm_aM = static_cast<i64>(lat.p) * M;
        lat.valid = L % lcm_aM == 0;
        return lat;
    }

    // True when the N*W coefficient columns can be described to FFTW (an
    // int count of transforms).
    bool columns_fit(int W) const { return static_cast<i64>(N) * W <= INT_MAX; }

    // Block layout of the Walnut domain for W signals: block (r, s) of a
    // window factorization (p x q values), and the distance between the
    // blocks s of a signal-side (p x qW) and a coefficient-side (q x qW)
    // factorization of one residue.
    template <class T>
    T *window_block(T *gfac, int r, int s) const {
        return gfac + (static_cast<i64>(c) * s + r) * p * q;
    }
    i64 signal_block_size(int W) const { return static_cast<i64>(p) * q * W; }
    i64 coefficient_block_size(int W) const { return static_cast<i64>(q) * q * W; }

    // The c*R*q*p short sequences of the factorization of R windows, in the
    // order r, w, l, k: visit(window, first, factor), with `window` the
    // offset w*L + r of the window's residue r, `first` the position
    // (k*M - l*a) mod L of the sequence's first sample there (the others
    // follow p*M apart, cyclically; all positions are multiples of c below
    // L, so adding r stays inside the window), and `factor` the offset of
    // its first factorization value (the others follow c*p*q*R apart).
    template <class Visit>
    void for_each_sequence(int R, Visit &&visit) const {
        for (int r = 0; r < c; ++r)
            for (int w = 0; w < R; ++w)
                for (int l = 0; l < q; ++l)
                    for (int k = 0; k < p; ++k)
                        visit(static_cast<i64>(w) * L + r,
                              wide_positiverem(static_cast<i64>(k) * M - static_cast<i64>(l) * a, L),
                              k + static_cast<i64>(p) * l + static_cast<i64>(p) * q * w +
                                  static_cast<i64>(p) * q * R * r);
    }
};

// ---------------------------------------------------------------------------
// Residue passes of the Walnut engines
// ---------------------------------------------------------------------------

// The full-length engines run R consecutive residues r0 ... r0 + R - 1 in
// one pass.  Their samples lie next to each other in the signals and in the
// time-domain columns, so each gather and scatter moves R adjacent values
// (whole cache lines) instead of one value every few kilobytes, and the
// short DFTs of the R residues run as one batched plan.  A pass buffer
// holds the sequences of its R residues one after the other ("lanes"),
// pass_distance(n) values apart for sequences of n values.  The last pass
// of a lattice whose c is not a multiple of R runs fewer residues in the
// same buffers; its unused lanes are kept at zero.
constexpr std::size_t walnut_pass_bytes = 256;

// R for c residues of samples of `sample_bytes` bytes.
inline int residues_per_pass(int c, std::size_t sample_bytes) {
    const int wanted = static_cast<int>(walnut_pass_bytes / sample_bytes);
    return c < wanted ? (c > 0 ? c : 1) : wanted;
}

// Lane distance for sequences of n values: even (whole 16-byte pairs of
// doubles, so that every lane starts as aligned as the first), and away
// from multiples of 64 values, whose lanes would fall into the same cache
// sets.
inline int pass_distance(int n) {
    const int even = n + (n & 1);
    return even % 64 == 0 ? even + 2 : even;
}

// R transforms of length n in the pass layout: complex to complex, or real
// to complex (n/2 + 1 outputs).
inline fftw_plan plan_pass_dft(int n, int R, complex *in, complex *out, int sign,
                               unsigned flags) {
    const int dist = pass_distance(n);
    return fftw_plan_many_dft(1, &n, R, as_fftw(in), nullptr, 1, dist, as_fftw(out), nullptr,
                              1, dist, sign, flags);
}
inline fftw_plan plan_pass_r2c(int n, int R, double *in, complex *out, unsigned flags) {
    return fftw_plan_many_dft_r2c(1, &n, R, in, nullptr, 1, pass_distance(n), as_fftw(out),
                                  nullptr, 1, pass_distance(n / 2 + 1), flags);
}

// The lane distances of a pass, for sequences of d time samples and of
// `blocks` frequencies, and the size of one slot (R lanes of frequencies).
struct PassLayout {
    int time_dist, freq_dist, blocks;
    i64 slot;
    PassLayout(int d, int blocks_, int R)
        : time_dist(pass_distance(d)),
          freq_dist(pass_distance(blocks_)),
          blocks(blocks_),
          slot(static_cast<i64>(freq_dist) * R) {}
};

// A strided walk over an array: position t is base + unit*index_t, with
// index_0 = first and index_{t+1} = cyclic_next(index_t, step, period); at
// each position the R values of a pass lie next to each other.
template <class T>
struct PassWalk {
    T *base;
    i64 unit;
    int first, step, period;
};

// Rows of the walk that are prefetched ahead of the one being moved: the
// positions are kilobytes apart, beyond the reach of the hardware
// prefetchers.
constexpr int pass_prefetch_rows = 16;

// Prefetches the cache lines of `count` values from `first` on, for reading
// (Write = false) or writing.
template <bool Write, class T>
inline void prefetch_run(const T *first, int count) {
    const char *begin = reinterpret_cast<const char *>(first);
    const char *end = reinterpret_cast<const char *>(first + count);
    for (const char *line = begin; line < end; line += 64) __builtin_prefetch(line, Write);
    __builtin_prefetch(end - 1, Write);
}

// Visits the first `count` positions of the walk in order, row(position,
// t), prefetching the `lanes` values of the positions pass_prefetch_rows
// ahead, for reading or for writing.
template <bool Write, class T, class Row>
void walk_rows(const PassWalk<T> &walk, int count, int lanes, Row &&row) {
    int index = walk.first, ahead = walk.first;
    for (int t = 0; t < pass_prefetch_rows && t < count; ++t)
        ahead = cyclic_next(ahead, walk.step, walk.period);
    for (int t = 0; t < count; ++t) {
        if (t + pass_prefetch_rows < count) {
            prefetch_run<Write>(walk.base + walk.unit * ahead, lanes);
            ahead = cyclic_next(ahead, walk.step, walk.period);
        }
        row(walk.base + walk.unit * index, t);
        index = cyclic_next(index, walk.step, walk.period);
    }
}

// Lanes 0 ... lanes - 1 of `count` values each, from the walk into a pass
// buffer (lane distance dist), converted to the pass sample.
template <class From, class To>
void pass_gather(const PassWalk<const From> &walk, int count, int lanes, To *pass, int dist) {
    walk_rows<false>(walk, count, lanes, [&](const From *from, int t) {
        for (int i = 0; i < lanes; ++i) pass[static_cast<i64>(i) * dist + t] = To(from[i]);
    });
}

// The reverse: lanes 0 ... lanes - 1 of a pass buffer stored along the walk.
template <class T>
void pass_scatter(const T *pass, int dist, int count, int lanes, const PassWalk<T> &walk) {
    walk_rows<true>(walk, count, lanes, [&](T *to, int t) {
        for (int i = 0; i < lanes; ++i) to[i] = pass[static_cast<i64>(i) * dist + t];
    });
}

// The backward short transforms of a pass run in batches of this many
// complex transforms (lanes, or pairs of real lanes), each right after the
// products it transforms: a batch of products and its transforms stay in
// the first-level cache, where all R lanes at once would not.  Pass buffers
// hold a whole number of batches.
constexpr int pass_batch = 4;

inline int round_up_to_batch(int lanes) {
    return (lanes + pass_batch - 1) / pass_batch * pass_batch;
}

// Real lanes in pairs.  The short transforms of real sequences run two at a
// time as one complex transform: lanes 2j and 2j + 1 of a pass become the
// real and imaginary parts of complex lane j, whose spectrum Z gives both
// halves, X(s) = (Z(s) + conj Z(d - s)) / 2 and Y(s) = (Z(s) - conj Z(d -
// s)) / 2i; backward, X + iY extended to all d frequencies transforms to x
// + iy.  A complex transform of d values costs FFTW less than two
// real-to-complex ones, markedly so for odd d.
inline int pass_pairs(int R) { return (R + 1) / 2; }

// Lanes 0 ... lanes - 1 of real values from the walk into complex pair
// lanes (distance dist), the missing partner lanes set to zero.
inline void pass_gather_pairs(const PassWalk<const double> &walk, int count, int lanes, int pairs,
                              complex *pass, int dist) {
    // Lanes 2j and 2j + 1 side by side are the two parts of pair j.
    const int whole = lanes / 2;
    walk_rows<false>(walk, count, lanes, [&](const double *from, int t) {
        for (int j = 0; j < whole; ++j)
            pass[static_cast<i64>(j) * dist + t] = complex(from[2 * j], from[2 * j + 1]);
        for (int j = whole; j < pairs; ++j)
            pass[static_cast<i64>(j) * dist + t] = complex(2 * j < lanes ? from[2 * j] : 0.0, 0.0);
    });
}

// The reverse: real and imaginary parts of the pair lanes stored as lanes
// 2j and 2j + 1 along the walk.
inline void pass_scatter_pairs(const complex *pass, int dist, int count, int lanes,
                               const PassWalk<double> &walk) {
    const int whole = lanes / 2;
    walk_rows<true>(walk, count, lanes, [&](double *to, int t) {
        for (int j = 0; j < whole; ++j) {
            const complex z = pass[static_cast<i64>(j) * dist + t];
            to[2 * j] = z.real();
            to[2 * j + 1] = z.imag();
        }
        if (lanes % 2 != 0) to[lanes - 1] = pass[static_cast<i64>(whole) * dist + t].real();
    });
}

// The spectra of the real lanes 0 ... lanes - 1 (frequencies s < blocks,
// lane distance freq_dist), times `factor`, from the spectra of their pairs
// (d frequencies, lane distance dist).
inline void unpack_pairs(const complex *pairs, int dist, int d, int blocks, int lanes,
                         double factor, complex *out, int freq_dist) {
    const double half = 0.5 * factor;
    for (int i = 0; i < lanes; i += 2) {
        const complex *Z = pairs + static_cast<i64>(i / 2) * dist;
        complex *X = out + static_cast<i64>(i) * freq_dist;
        complex *Y = X + freq_dist;
        const bool partner = i + 1 < lanes;
        for (int s = 0; s < blocks; ++s) {
            const complex z = Z[s], w = std::conj(Z[s == 0 ? 0 : d - s]);
            const complex sum = z + w, difference = z - w;
            X[s] = half * sum;
            if (partner) Y[s] = half * complex(difference.imag(), -difference.real());
        }
    }
}

// The reverse: the pair spectra (all d frequencies) of real lanes given by
// their first `blocks` frequencies, the unused lanes up to 2*pairs zero.
// The imaginary parts of frequency 0 and, for even d, d/2 do not count, as
// in a complex-to-real transform.
inline void pack_pairs(const complex *in, int freq_dist, int d, int blocks, int lanes, int pairs,
                       complex *out, int dist) {
    const complex zero(0.0);
    for (int j = 0; j < pairs; ++j) {
        const int i = 2 * j;
        const complex *X = in + static_cast<i64>(i) * freq_dist;
        const complex *Y = X + freq_dist;
        const bool has_x = i < lanes, has_y = i + 1 < lanes;
        complex *Z = out + static_cast<i64>(j) * dist;
        for (int s = 0; s < blocks; ++s) {
            const complex x = has_x ? X[s] : zero, y = has_y ? Y[s] : zero;
            const bool self_conjugate = s == 0 || 2 * s == d;
            if (self_conjugate) {
                Z[s] = complex(x.real(), y.real());
                continue;
            }
            // x + i y and, at d - s, conj(x) + i conj(y).
            Z[s] = complex(x.real() - y.imag(), x.imag() + y.real());
            Z[d - s] = complex(x.real() + y.imag(), y.real() - x.imag());
        }
    }
}

// The window factors of one pass regrouped like the factors of the signals:
// slot v < p*q holds, in lane i, value v of the window blocks (r0 + i, s)
// for the first layout.blocks values of s.
inline void window_slots(const Lattice &lat, const PassLayout &layout, int r0, int lanes,
                         const complex *gfac, complex *slots) {
    const int pq = lat.p * lat.q;
    constexpr int ahead = 4;  // blocks of s prefetched ahead: they lie c*p*q values apart
    for (int s = 0; s < layout.blocks; ++s) {
        const complex *G = lat.window_block(gfac, r0, s);
        if (s + ahead < layout.blocks)
            prefetch_run<false>(lat.window_block(gfac, r0, s + ahead), pq * lanes);
        for (int i = 0; i < lanes; ++i)
            for (int v = 0; v < pq; ++v)
                slots[v * layout.slot + static_cast<i64>(i) * layout.freq_dist + s] = G[pq * i + v];
    }
}

// The one-shot full-length engines with R given (the exported routines use
// residues_per_pass): the tests check that the result does not depend on it.
void dgt_long_passes(const complex *f, const complex *g, int L, int W, int a, int M,
                     dgt_phasetype pt, complex *cout, int residues);
void dgt_long_real_passes(const double *f, const double *g, int L, int W, int a, int M,
                          dgt_phasetype pt, complex *cout, int residues);
void dgtreal_long_passes(const double *f, const double *g, int L, int W, int a, int M,
                         dgt_phasetype pt, complex *cout, int residues);
void idgt_long_passes(const complex *coef, const complex *g, int L, int W, int a, int M,
                      dgt_phasetype pt, complex *fout, int residues);
void idgtreal_long_passes(const complex *coef, const double *g, int L, int W, int a, int M,
                          dgt_phasetype pt, double *fout, int residues);

// ---------------------------------------------------------------------------
// Sizes outside a routine's domain
// ---------------------------------------------------------------------------

// The number of output values rows*(L/a)*W of a transform, or 0 when the
// sizes do not define one.
inline i64 output_count(i64 rows, int L, int a, int W) {
    if (rows < 1 || a < 1 || L < 0 || W < 0) return 0;
    return rows * (L / a) * W;
}

// What an engine does instead of transforming when its sizes break its
// preconditions: zero output, so that nothing is left unwritten and nothing
// is read.
template <class T>
void zero_output(T *out, i64 rows, int L, int a, int W) {
    const i64 count = output_count(rows, L, a, W);
    if (out != nullptr && count > 0)
        std::memset(static_cast<void *>(out), 0,
                    sizeof(T) * static_cast<std::size_t>(count));
}

// The inverse engines' counterpart: W signals of L samples set to zero
// (nothing when L or W is not positive).
template <class T>
void zero_signals(T *out, int L, int W) {
    if (out != nullptr && L > 0 && W > 0)
        std::memset(static_cast<void *>(out), 0,
                    sizeof(T) * static_cast<std::size_t>(L) * static_cast<std::size_t>(W));
}

// ---------------------------------------------------------------------------
// Complex product with recovery of infinite results
// ---------------------------------------------------------------------------

// (x.re*y.re - x.im*y.im) + i(x.re*y.im + x.im*y.re); when both parts come
// out NaN and a factor is infinite, the product is recomputed so that it is
// infinite, as C's complex multiplication does.
inline complex mul_recover(complex x, complex y) {
    double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    double re = ac - bd, im = ad + bc;
    if (std::isnan(re) && std::isnan(im)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (std::isinf(c) || std::isinf(d)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            recalc = true;
        }
        if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) ||
                        std::isinf(bc))) {
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (recalc) {
            re = INFINITY * (a * c - b * d);
            im = INFINITY * (a * d + b * c);
        }
    }
    return {re, im};
}

// The plain product of x and y, (ac - bd) + i(ad + bc), with `unusual` set
// when both parts came out NaN: the one case in which mul_recover gives
// something else.  Lets a loop run the cheap product, which the compiler
// vectorises, and redo its products with mul_recover only when needed.
inline complex mul_plain(complex x, complex y, bool &unusual) {
    const double re = x.real() * y.real() - x.imag() * y.imag();
    const double im = x.real() * y.imag() + x.imag() * y.real();
    unusual |= (re != re) & (im != im);
    return {re, im};
}

// out[k] = x[k]*y[k] for k < count, complex products with recovery of
// infinite results.
inline void multiply_recover(complex *__restrict out, const complex *__restrict x,
                             const complex *__restrict y, int count) {
    bool unusual = false;
    for (int k = 0; k < count; ++k) out[k] = mul_plain(x[k], y[k], unusual);
    if (unusual)
        for (int k = 0; k < count; ++k) out[k] = mul_recover(x[k], y[k]);
}

}  // namespace tesmal
