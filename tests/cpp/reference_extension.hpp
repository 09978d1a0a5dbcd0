// Plain-loop references of the boundary extensions, shared by the tests of
// the extensions and of both filterbanks: the source of every extension
// sample by type (an explicit index map written from the extension tables),
// the type names, and an exact comparison of results (the filterbanks' sums
// have a fixed order, so their rounding is reproducible bit for bit).
#pragma once

#include "reference.hpp"

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace fbref {

// Where one extension sample comes from: f[index], negated or not.
struct Source {
    int index;
    bool negate;
};

// The value of the extension sample s of f.
template <class T>
T value_of(const std::vector<T> &f, const Source &s) {
    return s.negate ? -f[s.index] : f[s.index];
}

// Sample -m (m >= 1) of the left extension of type ext for a filter of gl
// taps and factor a (the left-extension table); nullopt where nothing is
// written.  L >= 1, gl >= 1, a >= 1 for type 1.
inline std::optional<Source> left_source(int L, int gl, int ext, int a, long long m) {
    const long long lext = (gl - 1) % L;
    const long long whole = std::min(gl - 1, L - 1);
    switch (ext) {
        case 0:
        case 2:
            if (m <= gl - 1) return Source{ref::mod(-m, L), false};
            break;
        case 1:
            if (L % a == 0) {
                if (m <= lext) return Source{static_cast<int>(L - m), false};
            } else {
                const long long pad = a - L % a;
                if (m <= pad) return Source{L - 1, false};
                if (m <= lext) return Source{static_cast<int>(L + pad - m), false};
            }
            break;
        case 3:
        case 4:
            if (m <= lext) return Source{static_cast<int>(m - 1), false};
            break;
        case 5:
            if (m <= whole) return Source{static_cast<int>(m), false};
            break;
        case 6:
        case 7:
            if (m <= lext) return Source{static_cast<int>(m - 1), true};
            break;
        case 8:
            if (m <= whole) return Source{static_cast<int>(m), true};
            break;
        case 9:
            if (m <= gl - 1) return Source{0, false};
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Sample L + i (i >= 0) of the right extension (the right-extension table).
inline std::optional<Source> right_source(int L, int gl, int ext, int a, long long i) {
    const long long lext = (gl - 1) % L;
    const long long whole = std::min(gl - 1, L - 1);
    switch (ext) {
        case 0:
        case 2:
            if (i <= gl - 2) return Source{ref::mod(i, L), false};
            break;
        case 1:
            if (L % a == 0) {
                if (i < lext) return Source{static_cast<int>(i), false};
            } else {
                const long long pad = a - L % a;
                if (i < pad) return Source{L - 1, false};
                if (i < lext) return Source{static_cast<int>(i - pad), false};
            }
            break;
        case 3:
        case 4:
            if (i < lext) return Source{static_cast<int>(L - 1 - i), false};
            break;
        case 5:
            if (i < whole) return Source{static_cast<int>(L - 2 - i), false};
            break;
        case 6:
        case 7:
            if (i < lext) return Source{static_cast<int>(L - 1 - i), true};
            break;
        case 8:
            if (i < whole) return Source{static_cast<int>(L - 2 - i), true};
            break;
        case 9:
            if (i < gl) return Source{L - 1, false};
            break;
        default:
            break;
    }
    return std::nullopt;
}

// The right buffer capacity the header asks the caller for.
inline int right_capacity(int L, int gl, int ext, int a) {
    switch (ext) {
        case 9:
            return gl;
        case 1:
            return std::max(L % a == 0 ? 0 : a - L % a, (gl - 1) % L);
        default:
            return gl - 1;
    }
}

// Names of the extension types for test names: periodic, ..., valid, and
// unknown_N / minus_N for values outside the enumeration.
const char *const kTypeNames[] = {"periodic",           "periodic_padded",
                                  "periodic_full",      "half_symmetric",
                                  "half_symmetric_alt", "whole_symmetric",
                                  "half_antisymmetric", "half_antisymmetric_alt",
                                  "whole_antisymmetric", "constant",
                                  "zero",               "zero_alt",
                                  "valid"};

inline std::string type_name(int ext) {
    if (ext >= 0 && ext <= 12) return kTypeNames[ext];
    return ext < 0 ? "minus_" + std::to_string(-static_cast<long long>(ext))
                   : "unknown_" + std::to_string(ext);
}

using ref::identical;

}  // namespace fbref
