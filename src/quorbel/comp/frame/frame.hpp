// The extension module frame of quorbel.comp: everything a module of the
// package shares, so that a module file holds only its own part.
//
// Writing a module
// ----------------
// A module file NAME.cpp in src/quorbel/comp/ is built into quorbel/comp/NAME.so
// by the package's CMake file (one shared object per source file there).
// It holds, in this order, its docstrings, its parameter list, its body and
// one line that declares it:
//
//     #include "frame/frame.hpp"
//     namespace qf = quorbel::frame;
//     namespace {
//     constexpr char module_doc[] = "...\n...\n\n";
//     constexpr char function_doc[] = "...\n    ";
//     constexpr qf::Parameter parameters[] = {
//         qf::required("L"), qf::optional("w", 1.0), qf::optional("c_t", 0)};
//     qf::Ref body(const qf::Args &args) {
//         PyObject *L = args[0];                      // borrowed
//         qf::Ref g = qf::np_empty(args, L, "float64");
//         const std::size_t n = qf::to_size(L);       // conversions throw
//         const double w = qf::to_double(args[1]);
//         qf::OutputView<double> out(g.get());        // typed view
//         some_engine(n, w, out.data());
//         return g;                                   // new reference
//     }
//     }  // namespace
//     QUORBEL_MODULE(wrapnormal, module_doc, function_doc, parameters, body)
//
// A sixth macro argument, a null-terminated array of NumPy attribute names,
// binds those names in the module next to `np` (for example "int64").
//
// What the frame does for every module:
//  - multi-phase initialisation: `PyInit_NAME` (the only exported symbol),
//    the create step (one interpreter per process, the module object is
//    remembered and returned again on every later import, the ModuleSpec's
//    loader, origin, parent and search locations copied) and the exec step
//    (`__builtins__`, registration in sys.modules as quorbel.comp.NAME,
//    `np`, the function object, `__test__`; a second module object is
//    refused with RuntimeError; a failed exec gets the traceback entry
//    "init quorbel.comp.NAME" and is forgotten);
//  - the function object: vector call, `__name__`, `__qualname__`,
//    `__module__`, `__doc__`, `__defaults__`, `__signature__`;
//  - argument binding by position or keyword with CPython-style messages;
//  - the traceback entry "quorbel.comp.NAME.NAME" on every error of a call.
//
// Errors inside a body: every helper below throws `PythonError` after the
// Python exception has been set, and the frame turns it into the failed
// call; `raise(type, message)` sets an exception and throws.  All objects
// are held by `Ref` and all buffers by the views, so nothing leaks on any
// path.  The array steps of the signal modules (dimension refusal, signal
// columns and their column-major flattening) are in frame/arrays.hpp, the
// Gabor-specific ones (phase check, window flattening, size refusals,
// window padding, the coefficient arrays and the synthesis call of the
// inverse transforms) in frame/gabor.hpp, each documented there.
//
// Names: attribute, method and keyword names are passed as string literals
// (or other constant text with static storage: the frame knows a name by
// its address); the frame turns each into one interned str, made on first
// use and kept for the process, so that every lookup hits the interpreter's
// attribute caches instead of building a new str.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "internal.hpp"

namespace quorbel::frame {

using complex = std::complex<double>;
using i64 = std::int64_t;

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// Thrown once a Python exception is pending; caught at the call boundary.
struct PythonError {};

// Throws PythonError; a missing pending exception becomes a SystemError.
[[noreturn]] void throw_pending();
// Sets `type` with `message` and throws.
[[noreturn]] void raise(PyObject *type, const char *message);
// OverflowError "sizes should fit in a 32-bit signed integer": a size, or an
// element count formed from sizes, beyond the library's int range.
[[noreturn]] void raise_size_overflow();

// Adds a traceback entry named `function` in `file` at `line` to the
// pending exception.
void add_traceback(const char *function, const char *file, int line);

// ---------------------------------------------------------------------------
// Owning object handle
// ---------------------------------------------------------------------------

class Ref {
  public:
    Ref() noexcept = default;
    // Takes over a new reference; a null one means an exception is pending.
    static Ref steal(PyObject *object) {
        if (object == nullptr) throw_pending();
        return Ref(object);
    }
    // A new strong reference to a borrowed object.
    static Ref borrow(PyObject *object) {
        Py_XINCREF(object);
        return Ref(object);
    }
    Ref(Ref &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept {
        if (this != &other) {
            Py_XDECREF(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref() { Py_XDECREF(object_); }

    PyObject *get() const noexcept { return object_; }
    PyObject *release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

  private:
    explicit Ref(PyObject *object) noexcept : object_(object) {}
    PyObject *object_ = nullptr;
};

// ---------------------------------------------------------------------------
// Python-level operations; each throws PythonError on failure
// ---------------------------------------------------------------------------

struct Keyword {
    const char *name;
    PyObject *value;
};

// The interned str of a name (borrowed; it lives for the process).
PyObject *interned(const char *name);

Ref getattr(PyObject *object, const char *name);
// object[index], by the object's item protocol.
Ref getitem(PyObject *object, Py_ssize_t index);
Ref call(PyObject *callable, std::initializer_list<PyObject *> args,
         std::initializer_list<Keyword> keywords = {});
Ref call_method(PyObject *object, const char *name,
                std::initializer_list<PyObject *> args,
                std::initializer_list<Keyword> keywords = {});
// PyObject_RichCompareBool: a op b.
bool compare(PyObject *a, PyObject *b, int op);
bool compare(PyObject *a, long b, int op);
Ref py_int(long long value);
Ref py_size(std::size_t value);
Ref multiply(PyObject *a, PyObject *b);
Ref floor_divide(PyObject *a, PyObject *b);
Ref add(PyObject *a, PyObject *b);
Ref tuple(std::initializer_list<PyObject *> items);

// ---------------------------------------------------------------------------
// Conversions of arguments to the library's scalar parameters
// ---------------------------------------------------------------------------

// Unsigned size: negative values raise OverflowError "can't convert negative
// value to size_t"; non-ints go through their __int__ (floats truncate).
std::size_t to_size(PyObject *object);
// Signed size: as to_size, negative values pass.
long to_signed(PyObject *object);
// Enumeration value, converted like a size.
unsigned to_enum(PyObject *object);
// Double: floats directly, anything else by the interpreter's conversion.
double to_double(PyObject *object);

// ---------------------------------------------------------------------------
// Typed one-dimensional views
// ---------------------------------------------------------------------------

namespace detail {
template <class T, bool Writable>
struct ViewTraits;
template <>
struct ViewTraits<double, false> {
    static constexpr const char *type_name = "const double";
};
template <>
struct ViewTraits<complex, false> {
    static constexpr const char *type_name = "const double complex";
};
template <>
struct ViewTraits<double, true> {
    static constexpr const char *type_name = "double";
};
template <>
struct ViewTraits<complex, true> {
    static constexpr const char *type_name = "double complex";
};

// Uninitialised room for `count` items of `size` bytes from the C allocator,
// aligned for any SIMD load; std::bad_alloc (MemoryError at the call) when
// it cannot be had.  The views' copies come from here rather than from the
// library's allocator, so that a module without transforms needs no FFTW.
void *aligned_block(std::size_t count, std::size_t size);
struct FreeBlock {
    void operator()(void *block) const noexcept { std::free(block); }
};

// Requests the buffer of `object` and checks dimensions, format, item size
// and direct access; throws with the buffer released.
void acquire(Py_buffer &buffer, PyObject *object, bool writable,
             bool complex_items, std::size_t item_size,
             const char *type_name);
}  // namespace detail

// A one-dimensional buffer of float64 (T = double) or complex128
// (T = complex) items.  Any stride is accepted at acquisition; the library
// reads and writes contiguous memory only, so data() hands out the buffer
// itself when it is contiguous and aligned and otherwise a contiguous copy
// (made at the first data() call, after every check of the call has passed;
// an output copy is written back when the view is released).
template <class T, bool Writable>
class View {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, complex>);

  public:
    using Pointer = std::conditional_t<Writable, T *, const T *>;
    static constexpr const char *type_name = detail::ViewTraits<T, Writable>::type_name;

    explicit View(PyObject *object) {
        detail::acquire(buffer_, object, Writable, std::is_same_v<T, complex>,
                        sizeof(T), type_name);
    }
    ~View() {
        if constexpr (Writable) {
            if (copy_ != nullptr)
                for (Py_ssize_t i = 0; i < size(); ++i)
                    std::memcpy(element(i), &copy_[i], sizeof(T));
        }
        PyBuffer_Release(&buffer_);
    }
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    Py_ssize_t size() const { return buffer_.shape[0]; }

    Pointer data() {
        if (contiguous()) return static_cast<Pointer>(buffer_.buf);
        if (copy_ == nullptr) {
            copy_.reset(static_cast<T *>(
                detail::aligned_block(static_cast<std::size_t>(size()), sizeof(T))));
            for (Py_ssize_t i = 0; i < size(); ++i)
                std::memcpy(&copy_[i], element(i), sizeof(T));
        }
        return copy_.get();
    }

  private:
    // An exporter without strides is contiguous.
    Py_ssize_t stride() const {
        return buffer_.strides != nullptr ? buffer_.strides[0] : static_cast<Py_ssize_t>(sizeof(T));
    }
    char *element(Py_ssize_t i) const { return static_cast<char *>(buffer_.buf) + i * stride(); }
    bool contiguous() const {
        const bool aligned = reinterpret_cast<std::uintptr_t>(buffer_.buf) % alignof(T) == 0;
        return size() == 0 ||
               (aligned && (size() == 1 || stride() == static_cast<Py_ssize_t>(sizeof(T))));
    }

    Py_buffer buffer_{};
    std::unique_ptr<T[], detail::FreeBlock> copy_;
};

template <class T>
using InputView = View<T, false>;
template <class T>
using OutputView = View<T, true>;

// ---------------------------------------------------------------------------
// Parameters, calls and modules
// ---------------------------------------------------------------------------

struct Parameter {
    enum class Default { none, integer, real };
    const char *name;
    Default kind = Default::none;
    long long integer = 0;
    double real = 0.0;
};
constexpr Parameter required(const char *name) { return {name}; }
constexpr Parameter optional(const char *name, int value) {
    return {name, Parameter::Default::integer, value, 0.0};
}
constexpr Parameter optional(const char *name, double value) {
    return {name, Parameter::Default::real, 0, value};
}

// The bound arguments of one call, in parameter order (borrowed), and the
// module's NumPy.
class Args {
  public:
    Args(PyObject *const *values, std::size_t count, PyObject *np)
        : values_(values), count_(count), np_(np) {}
    PyObject *operator[](std::size_t i) const { return values_[i]; }
    std::size_t size() const { return count_; }
    PyObject *np() const { return np_; }

  private:
    PyObject *const *values_;
    std::size_t count_;
    PyObject *np_;
};

using Body = Ref (*)(const Args &);

struct ModuleSpec {
    const char *name;  // NAME, the module's and the function's name
    const char *module_doc;
    const char *function_doc;
    std::span<const Parameter> parameters;  // required ones first
    Body body;
    const char *source_file;  // for the traceback entries
    int line;
    const char *const *numpy_names = nullptr;  // extra NumPy bindings
};

// Process-wide state of one module plus its definition.
struct ModuleState {
    PyModuleDef def;  // first: the create and exec steps find the state from it
    PyModuleDef_Slot slots[3];
    const ModuleSpec *spec;
    i64 interpreter = -1;         // recorded by the first create step
    PyObject *module = nullptr;   // remembered by a successful exec step
};

// Fills the state's definition once and returns PyModuleDef_Init of it.
PyObject *module_init(ModuleState &state, const ModuleSpec &spec);

// Frequently used NumPy steps of module bodies.
// np.<name> for a public NumPy name (not a dunder name).
Ref np_attr(const Args &args, const char *name);
// np.ndarray(length, dtype=np.<dtype>), uninitialised.
Ref np_empty(const Args &args, PyObject *length, const char *dtype);
// np.reshape(array, shape, order='F').
Ref np_reshape_f(const Args &args, PyObject *array, PyObject *shape);
// array.reshape(length, order='F').
Ref reshape_f(PyObject *array, PyObject *length);

}  // namespace quorbel::frame

#define QUORBEL_MODULE(NAME, MODULE_DOC, FUNCTION_DOC, PARAMETERS, BODY, ...)      \
    static ::quorbel::frame::ModuleState quorbel_module_state_{};                  \
    static const ::quorbel::frame::ModuleSpec quorbel_module_spec_{                \
        #NAME, MODULE_DOC, FUNCTION_DOC, PARAMETERS, BODY, __FILE__,               \
        __LINE__ __VA_OPT__(, ) __VA_ARGS__};                                      \
    PyMODINIT_FUNC PyInit_##NAME(void) {                                           \
        return ::quorbel::frame::module_init(quorbel_module_state_,                \
                                             quorbel_module_spec_);                \
    }
