// Array steps shared by the modules that take signals: the refusal of
// arrays of more than two dimensions, the reading of the samples per column
// and the column count from the shape, and the column-major flattening.
//
//     qf::Columns f = qf::signal_columns(args[0], "f", qf::Conversion::size);
//     if (f.L > INT_MAX) qf::raise_size_overflow();
//     qf::InputView<double> fv(f.flat.get());
#pragma once

#include "frame.hpp"

namespace quorbel::frame {

// A converted size as a 64-bit value; sizes beyond it saturate (they are
// refused as too large anyway).
inline i64 widen(std::size_t value) {
    return value > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<i64>(value);
}

// True when a converted value fits the library's 32-bit int.
inline bool fits_int(i64 value) { return value >= INT32_MIN && value <= INT32_MAX; }

// The element count a*b*c of non-negative sizes when it fits a 32-bit int,
// else -1.
inline i64 int_count(i64 a, i64 b, i64 c = 1) {
    i64 ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
        abc > INT32_MAX)
        return -1;
    return abc;
}

// Arrays of more than two dimensions are refused with TypeError
// "<name> should have one or two dimensions".
void require_at_most_two_dimensions(PyObject *array, const char *name);

enum class Conversion { size, signed_size };

// A signal argument: L = shape[0] and W = shape[1] (W = 1 for one
// dimension), converted as asked, and the array flattened column-major to
// L*W samples (the array itself when one-dimensional).  Extents whose
// product leaves 64 bits (only an object that is not a real array can
// claim them) are refused by raise_size_overflow before the flattening.
struct Columns {
    Ref flat;
    i64 L;
    i64 W;
};
Columns signal_columns(PyObject *f, const char *name, Conversion conversion);

}  // namespace quorbel::frame
