// Array steps shared by the modules that take signals.
#include "arrays.hpp"

#include <string>

namespace quorbel::frame {

void require_at_most_two_dimensions(PyObject *array, const char *name) {
    Ref ndim = getattr(array, "ndim");
    if (compare(ndim.get(), 2, Py_GT)) {
        const std::string message = std::string(name) + " should have one or two dimensions";
        raise(PyExc_TypeError, message.c_str());
    }
}

namespace {

i64 convert(PyObject *value, Conversion conversion) {
    return conversion == Conversion::size ? widen(to_size(value)) : to_signed(value);
}

}  // namespace

Columns signal_columns(PyObject *f, const char *name, Conversion conversion) {
    Ref ndim = getattr(f, "ndim");
    if (!compare(ndim.get(), 1, Py_GT)) {
        Ref shape = getattr(f, "shape");
        Ref extent = getitem(shape.get(), 0);
        return {Ref::borrow(f), convert(extent.get(), conversion), 1};
    }
    require_at_most_two_dimensions(f, name);
    Ref shape = getattr(f, "shape");
    Ref rows = getitem(shape.get(), 0);
    const i64 L = convert(rows.get(), conversion);
    Ref columns = getitem(shape.get(), 1);
    const i64 W = convert(columns.get(), conversion);
    // The extents of a real array multiply to its size; an object that only
    // looks like one may claim extents whose product has no 64-bit value.
    i64 count = 0;
    if (__builtin_mul_overflow(L, W, &count)) raise_size_overflow();
    Ref length = py_int(count);
    return {reshape_f(f, length.get()), L, W};
}

}  // namespace quorbel::frame
