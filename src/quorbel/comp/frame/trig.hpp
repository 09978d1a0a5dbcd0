// The body shared by the cosine and sine transform modules.  The two are
// one piece of code: a module names its family (the library kinds of the
// types 1 to 4 and its real and complex one-shot routines) and declares
// `trig_body<family>` as its body:
//
//     constexpr qf::TrigFamily<dct_kind> dct = {
//         {DCT_KIND_I, DCT_KIND_II, DCT_KIND_III, DCT_KIND_IV}, dct_d, dct_cd};
//     QUORBEL_MODULE(cosxform, module_doc, function_doc, parameters,
//                    qf::trig_body<dct>)
//
// The call, in this order: the element type of f (TypeError "f data should
// be numpy.float64 or complex128"), the transform type (TypeError "type
// should be 1, 2, 3 or 4"), a new {1..4: kind} dictionary, L and W from the
// shape (more than two dimensions refused, as in every signal module) and
// the column-major flattening, the output array, then the input view, the
// dictionary lookup of `type`, the output view and the library call.
//
// Choices of these modules:
//  - L or W beyond 2**31 - 1 is refused right after the shape is read, with
//    OverflowError "sizes should fit in a 32-bit signed integer", before an
//    output array of that size is allocated;
//  - L = 0 gives an empty result of the input's element type, shaped as
//    every other L is (one dimension, or (0, W) for W > 1), without
//    entering the library, which has no transform of length 0;
//  - W = 0 reaches the library, which writes nothing, and gives an empty
//    one-dimensional array;
//  - a strided input (a slice with a step, or a flattening that NumPy
//    returns as a view) is copied by the input view before the call.
#pragma once

#include "arrays.hpp"

#include <climits>

namespace quorbel::frame {

template <class Kind>
struct TrigFamily {
    Kind kinds[4];  // the library kinds of the types 1, 2, 3 and 4
    void (*real)(const double *, int, int, double *, Kind);
    void (*complex_data)(const complex *, int, int, complex *, Kind);
};

namespace trig_detail {

// f.dtype.type
inline Ref element_type(PyObject *array) {
    Ref dtype = getattr(array, "dtype");
    return getattr(dtype.get(), "type");
}

// {1: kinds[0], 2: kinds[1], 3: kinds[2], 4: kinds[3]}, a new dictionary on
// every call: a copy of one built on the first call and kept for the
// process (copying clones the table at once; four insertions would hash
// and probe every key again).
template <const auto &family>
Ref kind_mapping() {
    static PyObject *prototype = nullptr;
    if (prototype == nullptr) {
        Ref mapping = Ref::steal(PyDict_New());
        for (long type = 1; type <= 4; ++type) {
            Ref key = py_int(type);
            Ref value = py_int(static_cast<long long>(family.kinds[type - 1]));
            if (PyDict_SetItem(mapping.get(), key.get(), value.get()) < 0) throw_pending();
        }
        prototype = mapping.release();
    }
    return Ref::steal(PyDict_Copy(prototype));
}

// The views, the kind and the library call on one element type.  The
// lookup of `type` comes after the input view: a `type` that compares
// equal to a key but hashes differently raises KeyError only then.
template <class T, class Kind>
void transform(const TrigFamily<Kind> &family, PyObject *flat, PyObject *mapping,
               PyObject *type, PyObject *out, i64 L, i64 W) {
    InputView<T> fv(flat);
    Ref value = Ref::steal(PyObject_GetItem(mapping, type));
    const auto kind = static_cast<Kind>(to_enum(value.get()));
    OutputView<T> ov(out);
    // Equal unless an array's reshape disagrees with its shape; the library
    // must not read or write past either buffer.
    if (fv.size() != L * W || ov.size() != L * W)
        raise(PyExc_TypeError, "array lengths do not match the sizes");
    if (L == 0) return;  // no transform of length 0: the result is empty
    if constexpr (std::is_same_v<T, double>)
        family.real(fv.data(), static_cast<int>(L), static_cast<int>(W), ov.data(), kind);
    else
        family.complex_data(fv.data(), static_cast<int>(L), static_cast<int>(W), ov.data(),
                            kind);
}

}  // namespace trig_detail

template <const auto &family>
Ref trig_body(const Args &args) {
    PyObject *f = args[0], *type = args[1];
    Ref float64 = np_attr(args, "float64");
    Ref complex128 = np_attr(args, "complex128");

    Ref ftype = trig_detail::element_type(f);
    if (compare(ftype.get(), float64.get(), Py_NE)) {
        Ref again = trig_detail::element_type(f);
        if (compare(again.get(), complex128.get(), Py_NE))
            raise(PyExc_TypeError, "f data should be numpy.float64 or complex128");
    }
    bool valid = false;
    for (long value = 1; value <= 4 && !valid; ++value) valid = !compare(type, value, Py_NE);
    if (!valid) raise(PyExc_TypeError, "type should be 1, 2, 3 or 4");

    Ref mapping = trig_detail::kind_mapping<family>();
    const Columns columns = signal_columns(f, "f", Conversion::size);
    const i64 L = columns.L, W = columns.W;
    if (L > INT_MAX || W > INT_MAX) raise_size_overflow();

    Ref data_type = trig_detail::element_type(columns.flat.get());
    const bool real = compare(data_type.get(), float64.get(), Py_EQ);
    Ref length = py_int(L * W);
    Ref out = np_empty(args, length.get(), real ? "float64" : "complex128");
    if (real)
        trig_detail::transform<double>(family, columns.flat.get(), mapping.get(), type,
                                       out.get(), L, W);
    else
        trig_detail::transform<complex>(family, columns.flat.get(), mapping.get(), type,
                                        out.get(), L, W);
    if (W > 1) {
        Ref rows = py_int(L), cols = py_int(W);
        Ref shape = tuple({rows.get(), cols.get()});
        return np_reshape_f(args, out.get(), shape.get());
    }
    return out;
}

}  // namespace quorbel::frame
