// Integer and lattice arithmetic.  Results that do not fit an int wrap in
// two's complement; the wrapping is done in unsigned or 64-bit arithmetic so
// that no signed overflow (undefined behaviour) ever happens.
#include <climits>
#include <cmath>

#include "internal.hpp"

namespace {

using tesmal::i64;

// Two's-complement wrap of a 64-bit value to an int.
int wrap_to_int(i64 x) {
    return static_cast<int>(static_cast<std::uint32_t>(x));
}

// Least common multiple of two positive values, exact in 64 bits.
i64 wide_lcm(i64 x, i64 y) {
    i64 u = x, v = y;
    while (v != 0) u = std::exchange(v, u % v);
    return x / u * y;
}

// Least multiple of step > 0 not below x >= 0.
i64 least_multiple(i64 x, i64 step) { return (x + step - 1) / step * step; }

}  // namespace

extern "C" {

int imax(int x, int y) { return y < x ? x : y; }

int imin(int x, int y) { return x < y ? x : y; }

int makelarger(int x, int step) {
    if (step == 0) return x;
    if (step == -1) return x;  // x / -1 overflows for INT_MIN; x is a multiple
    const int quotient = x / step;
    const int remainder = x % step;
    i64 result = static_cast<i64>(quotient) * step;
    if (remainder > 0) result += step;
    return wrap_to_int(result);
}

int gcd(int x, int y, int *r, int *s) {
    // Extended Euclid in 64 bits: the quotient of INT_MIN by -1 and the
    // intermediate coefficients may leave the int range.
    i64 r0 = x, r1 = y;
    i64 s0 = 1, s1 = 0;
    i64 t0 = 0, t1 = 1;
    while (r1 != 0) {
        const i64 q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        s0 = std::exchange(s1, s0 - q * s1);
        t0 = std::exchange(t1, t0 - q * t1);
    }
    *r = wrap_to_int(s0);
    *s = wrap_to_int(t0);
    return wrap_to_int(r0);
}

int lcm(int x, int y) {
    int r = 0, s = 0;
    const int g = gcd(x, y, &r, &s);
    if (g == 0) return 0;
    // x*y would overflow 32 bits long before the least common multiple does.
    return wrap_to_int(static_cast<i64>(x) * y / g);
}

int positiverem(int x, int y) {
    if (y == 0) return 0;
    const i64 remainder = static_cast<i64>(x) % y;  // INT_MIN % -1 is safe here
    return wrap_to_int(remainder < 0 ? remainder + y : remainder);
}

int nextPow2(int x) {
    if (x == 0) return 1;
    if (x < 0) return 0;
    int v = x - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return wrap_to_int(static_cast<i64>(v) + 1);
}

int nextfastfft(int x) {
    if (x < 0) return x;
    if (x == 0) return 1;
    constexpr int largest_fast = 2125764000;  // the largest such int
    if (x > largest_fast) return 0;
    for (int candidate = x;; ++candidate) {
        int rest = candidate;
        while (rest % 2 == 0) rest /= 2;
        while (rest % 3 == 0) rest /= 3;
        while (rest % 5 == 0) rest /= 5;
        if (rest < 2) return candidate;
    }
}

int pow2(int x) {
    return wrap_to_int(i64{1} << (static_cast<unsigned>(x) % 32u));
}

int modPow2(int x, int n) {
    return wrap_to_int(static_cast<std::uint32_t>(x) &
                       (static_cast<std::uint32_t>(n) - 1u));
}

int isPow2(int x) { return x == nextPow2(x) ? 1 : 0; }

int ilog2(int x) {
    if (x < 0) return -1;  // the arithmetic shift of a negative never reaches 0
    int count = 0;
    for (int v = x >> 1; v != 0; v >>= 1) ++count;
    return count;
}

int ipow(int base, int e) {
    if (e < 0) {
        if (base == 1) return 1;
        if (base == -1) return (e % 2 == 0) ? 1 : -1;
        return 0;
    }
    std::uint32_t result = 1, factor = static_cast<std::uint32_t>(base);
    for (; e != 0; e >>= 1) {
        if (e & 1) result *= factor;
        factor *= factor;
    }
    return static_cast<int>(result);
}

int tesmal_round(double x) {
    const double rounded = x < 0.0 ? std::trunc(x - 0.5) : std::trunc(x + 0.5);
    // Converting a double outside the int range is undefined: saturate, and
    // give 0 for NaN.
    if (std::isnan(rounded)) return 0;
    if (rounded < static_cast<double>(INT_MIN)) return INT_MIN;
    if (rounded > static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

int rangelimit(int x, int lo, int hi) {
    if (x < lo) x = lo;
    if (hi < x) x = hi;
    return x;
}

void fftindex(int n, int *idx) {
    if (n <= 0) return;
    const int half = n / 2;
    int k = 0;
    for (int i = 0; i <= half; ++i) idx[k++] = i;
    for (int i = half - n + 1; i < 0; ++i) idx[k++] = i;
}

void gabimagepars(int Ls, int x, int y, int *a, int *M, int *L, int *N,
                  int *Ngood) {
    const auto none = [&] { *a = *M = *L = *N = *Ngood = 0; };
    if (Ls < 1 || x < 1 || y < 1) return none();
    // lcm(M, N) exceeds the int range long before the lattice does (a never
    // exceeds M), so the multiples are formed in 64 bits.
    const int rows = imin(y, Ls);
    const int columns = imax(x, Ls);
    const i64 step = least_multiple(Ls, wide_lcm(rows, columns)) / columns;
    const i64 length = least_multiple(Ls, wide_lcm(step, rows));
    if (length > INT_MAX)
        return none();  // no lattice of Ls samples fits an int
    *M = rows;
    *N = columns;
    *a = static_cast<int>(step);
    *L = static_cast<int>(length);
    *N = *L / *a;
    *Ngood = Ls / *a;
}

}  // extern "C"
