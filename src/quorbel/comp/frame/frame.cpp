// The module frame: errors and traceback entries, Python-level helpers,
// conversions, buffer acquisition, argument binding, the function type and
// the create and exec steps.
#include "frame.hpp"

#include <frameobject.h>

#include <cstring>
#include <string>
#include <limits>
#include <new>
#include <unordered_map>

namespace quorbel::frame {

// ===========================================================================
// Errors and traceback entries
// ===========================================================================

void throw_pending() {
    // The interpreter reports a null result without a pending exception as an error of its own, so
    // a SystemError is supplied when the failing call left none.
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
    // PythonError carries no details: the exception itself stays in the interpreter's error
    // indicator until a catch site returns null or -1.
    throw PythonError{};
}

void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw PythonError{};
}

void raise_size_overflow() {
    raise(PyExc_OverflowError, "sizes should fit in a 32-bit signed integer");
}

namespace {

// The pending exception, taken out so that the code and frame objects of a
// traceback entry can be made without it, and put back afterwards.
struct PendingException {
#if PY_VERSION_HEX >= 0x030C0000
    // The member initialiser runs on construction, so declaring the object already clears the
    // error indicator. restore() gives the reference back and may run only once.
    PyObject *exception = PyErr_GetRaisedException();
    void restore() { PyErr_SetRaisedException(exception); }
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PendingException() { PyErr_Fetch(&type, &value, &traceback); }
    void restore() { PyErr_Restore(type, value, traceback); }
#endif
};

}  // namespace

void add_traceback(const char *function, const char *file, int line) {
    // An entry is faked from an empty code object holding just the file, function name and line,
    // run in a frame with empty globals. Each step is skipped when the one before it failed, and
    // the cleanup accepts null for the same reason.
    PendingException pending;
    PyCodeObject *code = PyCode_NewEmpty(file, function, line);
    PyObject *globals = code != nullptr ? PyDict_New() : nullptr;
    PyFrameObject *frame =
        globals != nullptr ? PyFrame_New(PyThreadState_Get(), code, globals, nullptr) : nullptr;
    // A failure here only loses the entry; the caller's exception stands.
    PyErr_Clear();
    // The exception has to be pending again before PyTraceBack_Here, which attaches the frame to
    // the traceback of the current exception.
    pending.restore();
    if (frame != nullptr) PyTraceBack_Here(frame);
    // The frame holds its own references to the code and globals, so these releases drop just the
    // ones made here.
    Py_XDECREF(frame);
    Py_XDECREF(globals);
    Py_XDECREF(code);
}

// ===========================================================================
// Python-level helpers
// ===========================================================================

namespace {

// One interned str per name literal, found by the literal's address (names
// have static storage, see frame.hpp).  The interpreter's type attribute
// cache is keyed on the identity of interned names: a str built per call
// misses it, and every lookup on an ndarray would walk the class hierarchy.
// The strs are kept for the process, as the module object is.
struct Name {
    PyObject *name = nullptr;
    PyObject *keywords = nullptr;  // (name,), the keyword-name tuple of a call
};

Name &name_entry(const char *literal) {
    // The key is the pointer and not the text: equal literals at two addresses get two entries,
    // yet both lead to the same interned str. The table has no lock, so callers must hold the GIL.
    static std::unordered_map<const char *, Name> table;  // nodes: entries stay put
    Name *found = nullptr;
    try {
        // The lookup inserts an empty entry for a new literal. If interning then fails, the name
        // stays null and the next call tries again.
        found = &table[literal];
    } catch (const std::bad_alloc &) {
        // Also reached from the create step, which expects Python errors only.
        PyErr_NoMemory();
        throw PythonError{};
    }
    Name &entry = *found;
    if (entry.name == nullptr) {
        entry.name = PyUnicode_InternFromString(literal);
        if (entry.name == nullptr) throw_pending();
    }
    return entry;
}

// The one-element keyword-name tuple of a call with one keyword.
PyObject *keyword_names(const char *literal) {
    Name &entry = name_entry(literal);
    // The tuple is built on the first use as a keyword, since many names serve just as attributes.
    // The entry keeps the reference and callers borrow it.
    if (entry.keywords == nullptr) {
        entry.keywords = PyTuple_Pack(1, entry.name);
        if (entry.keywords == nullptr) throw_pending();
    }
    return entry.keywords;
}

}  // namespace

// The result is borrowed from the table. Code that stores it or hands it to a reference-stealing
// macro must take a reference of its own.
PyObject *interned(const char *name) { return name_entry(name).name; }

Ref getattr(PyObject *object, const char *name) {
    return Ref::steal(PyObject_GetAttr(object, interned(name)));
}

// The index goes through the general item protocol as a Python int, so anything with __getitem__
// works, not just tuples.
Ref getitem(PyObject *object, Py_ssize_t index) {
    Ref key = py_int(index);
    return Ref::steal(PyObject_GetItem(object, key.get()));
}

namespace {

// Calls with positional arguments and keywords through the vector call
// protocol; `self` (when given) goes first and `callable` is then the
// method's name.  The arguments are laid out on the C stack, after one free
// slot that lets the callee prepend a bound `self` without copying.
Ref vector_call(PyObject *callable, PyObject *self, std::initializer_list<PyObject *> args,
                std::initializer_list<Keyword> keywords) {
    constexpr std::size_t capacity = 8;
    // The stack array has a fixed size, so the total is checked before anything is written. The
    // object of a method call takes one of the eight places.
    if ((self != nullptr ? 1 : 0) + args.size() + keywords.size() > capacity)
        raise(PyExc_SystemError, "too many arguments for a frame call");
    PyObject *stack[1 + capacity];
    std::size_t n = 0;
    // The callee may overwrite this slot during the call, which the offset flag below permits. The
    // arguments proper therefore start at stack + 1.
    stack[n++] = nullptr;  // PY_VECTORCALL_ARGUMENTS_OFFSET slot
    if (self != nullptr) stack[n++] = self;
    for (PyObject *arg : args) stack[n++] = arg;
    // The free slot is subtracted but self stays counted, as the method call expects. For
    // array.reshape(length, order="F") n is 3 here, giving 2 positional arguments, and the value
    // of order follows them.
    const std::size_t positional = n - 1;
    for (const Keyword &keyword : keywords) stack[n++] = keyword.value;
    Ref built;  // the keyword names of a call with several keywords
    PyObject *kwnames = nullptr;
    // A single keyword reuses the cached tuple, which saves an allocation on calls such as the
    // reshapes below.
    if (keywords.size() == 1) {
        kwnames = keyword_names(keywords.begin()->name);
    } else if (keywords.size() > 1) {
        built = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
        Py_ssize_t i = 0;
        // PyTuple_SET_ITEM takes over a reference while interned() lends one, hence the extra
        // reference for each name. The order must match the values already laid out on the stack.
        for (const Keyword &keyword : keywords)
            PyTuple_SET_ITEM(built.get(), i++, Py_NewRef(interned(keyword.name)));
        kwnames = built.get();
    }
    const std::size_t nargsf = positional | PY_VECTORCALL_ARGUMENTS_OFFSET;
    // Without self the callable is invoked directly. With it, the callable is a name that is
    // looked up on the first argument, so no bound method object has to be made.
    if (self == nullptr)
        return Ref::steal(PyObject_Vectorcall(callable, stack + 1, nargsf, kwnames));
    return Ref::steal(PyObject_VectorcallMethod(callable, stack + 1, nargsf, kwnames));
}

}  // namespace

Ref call(PyObject *callable, std::initializer_list<PyObject *> args,
         std::initializer_list<Keyword> keywords) {
    return vector_call(callable, nullptr, args, keywords);
}

Ref call_method(PyObject *object, const char *name, std::initializer_list<PyObject *> args,
                std::initializer_list<Keyword> keywords) {
    return vector_call(interned(name), object, args, keywords);
}

bool compare(PyObject *a, PyObject *b, int op) {
    // Identical objects count as equal here without their comparison method being called. A
    // negative result means that the comparison raised, for instance because its outcome has no
    // single truth value.
    const int result = PyObject_RichCompareBool(a, b, op);
    if (result < 0) throw_pending();
    return result != 0;
}

bool compare(PyObject *a, long b, int op) {
    Ref value = py_int(b);
    return compare(a, value.get(), op);
}

Ref py_int(long long value) { return Ref::steal(PyLong_FromLongLong(value)); }
Ref py_size(std::size_t value) { return Ref::steal(PyLong_FromSize_t(value)); }
Ref multiply(PyObject *a, PyObject *b) { return Ref::steal(PyNumber_Multiply(a, b)); }
Ref floor_divide(PyObject *a, PyObject *b) { return Ref::steal(PyNumber_FloorDivide(a, b)); }
Ref add(PyObject *a, PyObject *b) { return Ref::steal(PyNumber_Add(a, b)); }

Ref tuple(std::initializer_list<PyObject *> items) {
    Ref result = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (PyObject *item : items) {
        // The tuple takes over one reference per item, whereas the caller keeps its own, so each
        // item gains one first.
        Py_INCREF(item);
        PyTuple_SET_ITEM(result.get(), i++, item);
    }
    return result;
}

// ===========================================================================
// Conversions
// ===========================================================================

namespace {

// The object as an int: ints (bool and subclasses included) as they are,
// anything else through its own integer conversion, __int__.
Ref as_int(PyObject *object) {
    // A bool is an int subclass and passes unchanged, so True later converts to 1.
    if (PyLong_Check(object)) return Ref::borrow(object);
    PyNumberMethods *number = Py_TYPE(object)->tp_as_number;
    // A str has no integer slot and is refused here, so "12" is not parsed. A float has one that
    // truncates: 3.7 becomes 3.
    if (number == nullptr || number->nb_int == nullptr)
        raise(PyExc_TypeError, "an integer is required");
    Ref result = Ref::steal(number->nb_int(object));
    if (PyLong_CheckExact(result.get())) return result;
    if (PyLong_Check(result.get())) {
        // A strict subclass of int is still accepted, with a warning. If the warning filter turns
        // warnings into errors, the call returns a negative value and the conversion fails.
        if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1,
                             "__int__ returned non-int (type %.200s).  The ability to return an "
                             "instance of a strict subclass of int is deprecated, and may be "
                             "removed in a future version of Python.",
                             Py_TYPE(result.get())->tp_name) < 0)
            throw_pending();
        return result;
    }
    PyErr_Format(PyExc_TypeError, "__%.4s__ returned non-%.4s (type %.200s)", "int", "int",
                 Py_TYPE(result.get())->tp_name);
    throw PythonError{};
}

}  // namespace

std::size_t to_size(PyObject *object) {
    Ref value = as_int(object);
    // Negative ints and those too large for size_t raise OverflowError. The error value equals the
    // largest size_t, a legitimate result, so the error indicator decides between the two.
    const std::size_t result = PyLong_AsSize_t(value.get());
    if (result == static_cast<std::size_t>(-1) && PyErr_Occurred()) throw PythonError{};
    return result;
}

long to_signed(PyObject *object) {
    Ref value = as_int(object);
    // -1 is both a valid value and the error mark, so it counts as a failure only with an
    // exception pending.
    const long result = PyLong_AsLong(value.get());
    if (result == -1 && PyErr_Occurred()) throw PythonError{};
    return result;
}

unsigned to_enum(PyObject *object) {
    // Negative values are already refused by to_size. The upper check stops the cast from
    // wrapping: with a 32-bit unsigned, 4294967296 would become 0 and pass for a real enumerator.
    const std::size_t value = to_size(object);
    if (value > std::numeric_limits<unsigned>::max())
        raise(PyExc_OverflowError, "value too large to convert to an enumeration");
    return static_cast<unsigned>(value);
}

double to_double(PyObject *object) {
    // Floats and their subclasses are read directly and cannot fail. Other objects go through
    // their own float conversion, where -1.0 is ambiguous and needs the error check.
    if (PyFloat_Check(object)) return PyFloat_AS_DOUBLE(object);
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) throw PythonError{};
    return value;
}

// ===========================================================================
// Buffer acquisition
// ===========================================================================

namespace detail {

void *aligned_block(std::size_t count, std::size_t size) {
    constexpr std::size_t alignment = 64;
    // The bound leaves room for the rounding below, so count * size + 63 cannot wrap around. The
    // test for a zero size comes first because the division needs it.
    if (size == 0 || count > (SIZE_MAX - alignment) / size) throw std::bad_alloc();
    // aligned_alloc takes whole multiples of the alignment only.
    const std::size_t bytes = (count * size + alignment - 1) / alignment * alignment;
    // Nine 8-byte values take 72 bytes, rounded up to 128. A count of zero still gets one block of
    // 64 bytes, so success means a non-null pointer. The memory is uninitialised and belongs to
    // std::free.
    void *block = std::aligned_alloc(alignment, bytes == 0 ? alignment : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

namespace {

// How the mismatch message names the format item at `p`.
const char *describe_item(const char *p, bool after_z) {
    // Only the item at the point of mismatch is named. after_z tells that a 'Z' came just before,
    // which turns the floating kinds into complex ones.
    switch (*p) {
    case '\0': return "end";
    case '?': return "'bool'";
    case 'c': return "'char'";
    case 'b': return "'signed char'";
    case 'B': return "'unsigned char'";
    case 'h': return "'short'";
    case 'H': return "'unsigned short'";
    case 'i': return "'int'";
    case 'I': return "'unsigned int'";
    case 'l': return "'long'";
    case 'L': return "'unsigned long'";
    case 'q': return "'long long'";
    case 'Q': return "'unsigned long long'";
    case 'f': return after_z ? "'complex float'" : "'float'";
    case 'd': return after_z ? "'complex double'" : "'double'";
    case 'g': return after_z ? "'complex long double'" : "'long double'";
    case 'T': return "a struct";
    case 'O': return "Python object";
    case 'P': return "a pointer";
    case 's':
    case 'p': return "a string";
    case 'Z':
        // The recursion is one level deep, because after_z is then true and a second 'Z' is
        // reported as unparsable.
        if (!after_z && (p[1] == 'f' || p[1] == 'd' || p[1] == 'g'))
            return describe_item(p + 1, true);
        return "unparsable format string";
    default: return "unparsable format string";
    }
}

// Raises the format errors, or returns when `format` is exactly one item of
// the expected kind in native layout.
void check_format(const char *format, bool complex_items, const char *type_name) {
    // In the buffer protocol a null format stands for unsigned bytes, which then fails the
    // comparison below with a proper message.
    const char *p = format != nullptr ? format : "B";
    // These markers change neither kind nor byte order on a little-endian machine, so one of them
    // may be skipped.
    if (*p == '@' || *p == '=' || *p == '<') {
        ++p;
    } else if (*p == '>' || *p == '!') {
        raise(PyExc_ValueError, "Big-endian buffer not supported on little-endian compiler");
    }
    const char *expected = complex_items ? "Zd" : "d";
    // i ends at the first difference. If "Zd" is expected and "Zf" given, i is 1 with a 'Z' before
    // it, and the message says 'complex float'. If "d" is expected and "Zd" given, i is 0 and
    // describe_item looks past the 'Z' itself.
    std::size_t i = 0;
    while (expected[i] != '\0' && p[i] == expected[i]) ++i;
    // Both strings must end together, so a format such as "dd" is refused although it starts with
    // the expected item.
    if (expected[i] == '\0' && p[i] == '\0') return;
    const bool after_z = i > 0 && p[i - 1] == 'Z';
    PyErr_Format(PyExc_ValueError, "Buffer dtype mismatch, expected %s%s%s but got %s", "'",
                 type_name, "'", describe_item(p + i, after_z));
    throw PythonError{};
}

}  // namespace

void acquire(Py_buffer &buffer, PyObject *object, bool writable, bool complex_items,
             std::size_t item_size, const char *type_name) {
    // On failure no view is held, so this throw stays outside the try block. A writable request on
    // a read-only array fails here with the exporter's own exception.
    if (PyObject_GetBuffer(object, &buffer, writable ? PyBUF_RECORDS : PyBUF_RECORDS_RO) < 0)
        throw PythonError{};
    try {
        // Arrays of more dimensions have to be flattened by the caller beforehand, for example
        // with reshape_f.
        if (buffer.ndim != 1) {
            PyErr_Format(PyExc_ValueError,
                         "Buffer has wrong number of dimensions (expected %d, got %d)", 1,
                         buffer.ndim);
            throw PythonError{};
        }
        check_format(buffer.format, complex_items, type_name);
        if (static_cast<std::size_t>(buffer.itemsize) != item_size) {
            PyErr_Format(PyExc_ValueError,
                         "Item size of buffer (%zu byte%s) does not match size of '%s' "
                         "(%zu byte%s)",
                         static_cast<std::size_t>(buffer.itemsize),
                         buffer.itemsize > 1 ? "s" : "", type_name, item_size,
                         item_size > 1 ? "s" : "");
            throw PythonError{};
        }
        // An empty buffer has no element to reach, so its suboffsets do not matter. Otherwise a
        // non-negative suboffset means following a pointer per element, which plain strided access
        // does not do; a negative one means none.
        if (buffer.shape[0] > 0 && buffer.suboffsets != nullptr) {
            if (buffer.strides == nullptr && buffer.shape[0] > 1)
                raise(PyExc_ValueError, "Buffer exposes suboffsets but no strides");
            if (buffer.suboffsets[0] >= 0) {
                PyErr_Format(PyExc_ValueError,
                             "Buffer not compatible with direct access in dimension %d.", 0);
                throw PythonError{};
            }
        }
    } catch (...) {
        // Every refusal after a successful request must give the view back, or the exporter stays
        // locked. On success the view passes to the caller, who has to release it.
        PyBuffer_Release(&buffer);
        throw;
    }
}

}  // namespace detail

// ===========================================================================
// NumPy steps
// ===========================================================================

// NumPy's public names are plain entries of its module dictionary, and the
// module type has no data descriptor of such a name, so the entry is what
// the attribute lookup would find; reading it skips the descriptor search.
// A missing entry takes the full lookup (a module-level __getattr__, the
// AttributeError).
Ref np_attr(const Args &args, const char *name) {
    PyObject *np = args.np();
    PyObject *key = interned(name);
    // The shortcut is limited to plain modules, because a subclass may define its own attribute
    // lookup.
    if (PyModule_CheckExact(np)) {
        PyObject *value = PyDict_GetItemWithError(PyModule_GetDict(np), key);  // borrowed
        if (value != nullptr) return Ref::borrow(value);
        // Null means either a missing key or a failed lookup, and only the latter leaves an
        // exception pending.
        if (PyErr_Occurred()) throw PythonError{};
    }
    return Ref::steal(PyObject_GetAttr(np, key));
}

Ref np_empty(const Args &args, PyObject *length, const char *dtype) {
    // The ndarray constructor leaves its memory uninitialised, so the caller must write every
    // element before the array reaches Python code.
    Ref constructor = np_attr(args, "ndarray");
    Ref type = np_attr(args, dtype);
    return call(constructor.get(), {length}, {{"dtype", type.get()}});
}

Ref np_reshape_f(const Args &args, PyObject *array, PyObject *shape) {
    Ref reshape = np_attr(args, "reshape");
    return call(reshape.get(), {array, shape}, {{"order", interned("F")}});
}

Ref reshape_f(PyObject *array, PyObject *length) {
    // Column-major order makes each column contiguous: the rows [1, 2, 3] and [4, 5, 6] flatten to
    // 1, 4, 2, 5, 3, 6, so each column of two samples sits side by side.
    return call_method(array, "reshape", {length}, {{"order", interned("F")}});
}

// ===========================================================================
// The function object
// ===========================================================================

namespace {

// This sizes the array of bound values on the stack of function_vectorcall. module_init refuses a
// longer parameter list, so bind() needs no check of its own.
constexpr std::size_t max_parameters = 8;

// The Python callable behind a module's single function. It owns a reference to each Python object
// it holds, released in function_dealloc, while spec is merely pointed to and must outlive it.
struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const ModuleSpec *spec;
    PyObject *name;        // NAME
    PyObject *module;      // quorbel.comp.NAME
    PyObject *doc;
    PyObject *defaults;    // tuple, or nullptr
    // Held directly, so rebinding the module's np attribute does not change what np_attr reads.
    PyObject *np;
    PyObject *signature;   // made on first request
    std::size_t required;  // parameters without a default
};

FunctionObject *as_function(PyObject *self) { return reinterpret_cast<FunctionObject *>(self); }

// "NAME() takes exactly 5 positional arguments (4 given)" and its kin.
[[noreturn]] void raise_count(const FunctionObject *fn, const char *kind, std::size_t expected,
                              std::size_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 fn->spec->name, kind, static_cast<Py_ssize_t>(expected),
                 expected == 1 ? "" : "s", static_cast<Py_ssize_t>(given));
    throw PythonError{};
}

bool names_parameter(PyObject *keyword, const char *name) {
    // Keyword names compiled into Python code are interned: identity decides
    // the usual case without comparing text.
    if (keyword == interned(name)) return true;
    // The type test comes first because the text comparison requires a str. Names built at run
    // time end up here, being equal but not identical.
    return PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, name) == 0;
}

// Binds positional and keyword arguments to the parameters, defaults
// filling what is left.
void bind(const FunctionObject *fn, PyObject *const *args, std::size_t n, PyObject *kwnames,
          PyObject **values) {
    // The values stored are borrowed from the arguments or the defaults tuple and stay valid for
    // the duration of the call. Positional arguments are placed first, then keywords override the
    // defaults, and leftover keywords are diagnosed last.
    const std::span<const Parameter> params = fn->spec->parameters;
    const std::size_t P = params.size();
    const std::size_t R = fn->required;
    const std::size_t nkw = kwnames != nullptr ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    if (n > P) raise_count(fn, R == P ? "exactly" : "at most", P, n);
    // With keywords present a shortage may still be filled by them, so this check is then left to
    // the loop below.
    if (nkw == 0 && n < R) raise_count(fn, R == P ? "exactly" : "at least", R, n);
    // The defaults tuple starts at parameter R. With P = 5, R = 3 and n = 2, parameters 3 and 4
    // take defaults 0 and 1, while parameter 2 stays null until a keyword supplies it or the call
    // is refused.
    for (std::size_t i = 0; i < P; ++i)
        values[i] = i < n ? args[i]
                          : (i >= R ? PyTuple_GET_ITEM(fn->defaults, static_cast<Py_ssize_t>(i - R))
                                    : nullptr);
    if (nkw == 0) return;

    std::size_t consumed = 0;
    // Parameters filled by position are not searched, so a keyword repeating one of them stays
    // unconsumed and is caught further down.
    for (std::size_t i = n; i < P; ++i) {
        PyObject *found = nullptr;
        // Keyword values follow the positional ones in the same order as their names, so name k
        // belongs to args[n + k].
        for (std::size_t k = 0; k < nkw && found == nullptr; ++k)
            if (names_parameter(PyTuple_GET_ITEM(kwnames, static_cast<Py_ssize_t>(k)), params[i].name))
                found = args[n + k];
        if (found != nullptr) {
            values[i] = found;
            ++consumed;
        } else if (i < R) {
            // Everything before parameter i is bound, so i is the number reported as given.
            raise_count(fn, R == P ? "exactly" : "at least", R, i);
        }
    }
    // This is the normal way out. The loop below does nothing but find the message for a keyword
    // that matched no open parameter.
    if (consumed == nkw) return;
    for (std::size_t k = 0; k < nkw; ++k) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, static_cast<Py_ssize_t>(k));
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", fn->spec->name);
            throw PythonError{};
        }
        // P stands for "not found". As n is at most P, an unknown name cannot be taken for a
        // repeated one, and an index from n to P - 1 was bound above and passes.
        std::size_t index = P;
        for (std::size_t i = 0; i < P && index == P; ++i)
            if (names_parameter(keyword, params[i].name)) index = i;
        if (index < n) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                         fn->spec->name, keyword);
            throw PythonError{};
        }
        if (index == P) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         fn->spec->name, keyword);
            throw PythonError{};
        }
    }
}

PyObject *function_vectorcall(PyObject *self, PyObject *const *args, size_t nargsf,
                              PyObject *kwnames) {
    FunctionObject *fn = as_function(self);
    // C++ exceptions must not escape into the interpreter, so this is where they end. A
    // PythonError already has its exception pending, a failed allocation gets a MemoryError, and
    // both go on to the traceback entry.
    try {
        PyObject *values[max_parameters];
        // The raw count may carry the offset flag in its top bit, which PyVectorcall_NARGS masks
        // out.
        bind(fn, args, static_cast<std::size_t>(PyVectorcall_NARGS(nargsf)), kwnames, values);
        Ref result = fn->spec->body(Args(values, fn->spec->parameters.size(), fn->np));
        // An empty result counts as a failure, because null without a pending exception is not a
        // valid answer to the interpreter.
        if (!result) throw_pending();
        return result.release();
    } catch (const PythonError &) {
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    // "quorbel.comp.NAME.NAME"
    const std::string entry = std::string("quorbel.comp.") + fn->spec->name + "." + fn->spec->name;
    // Only the base name goes into the traceback. A path without a slash is used whole.
    const char *file = std::strrchr(fn->spec->source_file, '/');
    add_traceback(entry.c_str(), file != nullptr ? file + 1 : fn->spec->source_file,
                  fn->spec->line);
    return nullptr;
}

void function_dealloc(PyObject *self) {
    FunctionObject *fn = as_function(self);
    Py_XDECREF(fn->name);
    Py_XDECREF(fn->module);
    Py_XDECREF(fn->doc);
    // The defaults may be null, as may the signature when it was never asked for, hence the
    // releases that accept null.
    Py_XDECREF(fn->defaults);
    Py_XDECREF(fn->np);
    Py_XDECREF(fn->signature);
    Py_TYPE(self)->tp_free(self);
}

PyObject *function_repr(PyObject *self) {
    FunctionObject *fn = as_function(self);
    return PyUnicode_FromFormat("<function %U.%U>", fn->module, fn->name);
}

PyObject *get_name(PyObject *self, void *) { return Py_NewRef(as_function(self)->name); }
PyObject *get_module(PyObject *self, void *) { return Py_NewRef(as_function(self)->module); }
PyObject *get_doc(PyObject *self, void *) { return Py_NewRef(as_function(self)->doc); }
PyObject *get_defaults(PyObject *self, void *) {
    PyObject *defaults = as_function(self)->defaults;
    // A function without defaults reports None, as Python functions do.
    return Py_NewRef(defaults != nullptr ? defaults : Py_None);
}

// inspect.Signature of the parameters, all positional-or-keyword.
PyObject *get_signature(PyObject *self, void *) {
    FunctionObject *fn = as_function(self);
    if (fn->signature != nullptr) return Py_NewRef(fn->signature);
    try {
        // inspect is imported on the first request for a signature, so loading the module does not
        // depend on it.
        Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
        Ref parameter = getattr(inspect.get(), "Parameter");
        Ref kind = getattr(parameter.get(), "POSITIONAL_OR_KEYWORD");
        const std::span<const Parameter> params = fn->spec->parameters;
        Ref list = Ref::steal(PyList_New(0));
        for (std::size_t i = 0; i < params.size(); ++i) {
            Ref name = Ref::steal(PyUnicode_FromString(params[i].name));
            // Optional parameters pass their default as a keyword, taken from the tuple with the
            // same i - required offset as in bind().
            Ref item = i < fn->required
                           ? call(parameter.get(), {name.get(), kind.get()})
                           : call(parameter.get(), {name.get(), kind.get()},
                                  {{"default", PyTuple_GET_ITEM(fn->defaults, static_cast<Py_ssize_t>(
                                                                                  i - fn->required))}});
            // The list takes a reference of its own, so item can drop its one at the end of each
            // pass.
            if (PyList_Append(list.get(), item.get()) < 0) throw_pending();
        }
        Ref signature_type = getattr(inspect.get(), "Signature");
        Ref signature = call(signature_type.get(), {list.get()});
        // One reference goes into the cache and the other to the caller. Nothing is cached on
        // failure, so a later request starts afresh.
        fn->signature = Py_NewRef(signature.get());
        return signature.release();
    } catch (const PythonError &) {
        return nullptr;
    }
}

// No entry has a setter, so these attributes are read-only from Python. The all-null entry ends
// the table.
PyGetSetDef function_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_name, nullptr, nullptr, nullptr},
    {"__module__", get_module, nullptr, nullptr, nullptr},
    {"__doc__", get_doc, nullptr, nullptr, nullptr},
    {"__defaults__", get_defaults, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The header initialiser names only the object head; every other slot is
// meant to start out zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject function_type = [] {
    // The type pointer is null in a static initialiser and is filled in by PyType_Ready, which
    // make_function calls before creating an object.
    PyTypeObject type{PyVarObject_HEAD_INIT(nullptr, 0)};
    type.tp_name = "quorbel.comp.function";
    type.tp_basicsize = sizeof(FunctionObject);
    type.tp_dealloc = function_dealloc;
    // The interpreter finds the call pointer in each object at this offset, but only with the
    // vectorcall flag set below.
    type.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    type.tp_repr = function_repr;
    // Calls made with a tuple and a dict are forwarded to the same pointer, so both call styles
    // end in function_vectorcall.
    type.tp_call = PyVectorcall_Call;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL;
    type.tp_doc = "Function of a quorbel.comp extension module.";
    type.tp_getset = function_getset;
    return type;
}();
#pragma GCC diagnostic pop

// The function object of a module, bound to its NumPy.
Ref make_function(const ModuleSpec &spec, PyObject *full_name, PyObject *np) {
    // This must come before the first object is made, since it completes the slots that the type
    // inherits, tp_free among them.
    if (PyType_Ready(&function_type) < 0) throw_pending();
    // Counting stops at the first parameter with a default, and those after it are treated as
    // optional. Required parameters must therefore come first in the spec.
    std::size_t required = 0;
    while (required < spec.parameters.size() &&
           spec.parameters[required].kind == Parameter::Default::none)
        ++required;
    Ref defaults;
    if (required < spec.parameters.size()) {
        defaults = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(spec.parameters.size() - required)));
        for (std::size_t i = required; i < spec.parameters.size(); ++i) {
            const Parameter &p = spec.parameters[i];
            PyObject *value = p.kind == Parameter::Default::real ? PyFloat_FromDouble(p.real)
                                                                 : PyLong_FromLongLong(p.integer);
            if (value == nullptr) throw_pending();
            // The tuple takes over the new reference, so value needs no release.
            PyTuple_SET_ITEM(defaults.get(), static_cast<Py_ssize_t>(i - required), value);
        }
    }
    Ref name = Ref::steal(PyUnicode_FromString(spec.name));
    Ref doc = Ref::steal(PyUnicode_FromString(spec.function_doc));
    // The fields start out uninitialised. Whatever can fail is done before this point, so the
    // object is filled without interruption and function_dealloc cannot meet a garbage pointer.
    FunctionObject *fn = PyObject_New(FunctionObject, &function_type);
    if (fn == nullptr) throw_pending();
    fn->vectorcall = function_vectorcall;
    fn->spec = &spec;
    fn->name = name.release();
    fn->module = Py_NewRef(full_name);
    fn->doc = doc.release();
    fn->defaults = defaults.release();
    fn->np = Py_NewRef(np);
    fn->signature = nullptr;
    fn->required = required;
    return Ref::steal(reinterpret_cast<PyObject *>(fn));
}

// ===========================================================================
// Create and exec steps
// ===========================================================================

ModuleState &state_of(PyModuleDef *def) { return *reinterpret_cast<ModuleState *>(def); }

// Sets module.<target> = spec.<source>; a missing spec attribute is skipped,
// and so is None where `skip_none`.
void copy_spec_attribute(PyObject *spec, const char *source, PyObject *module,
                         const char *target, bool skip_none) {
    PyObject *value = PyObject_GetAttrString(spec, source);
    if (value == nullptr) {
        // Only a missing attribute is tolerated; an exception of another type is passed on.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
        PyErr_Clear();
        return;
    }
    Ref owned = Ref::steal(value);
    // Python takes a module with __path__ for a package, so a plain module, whose search locations
    // are None, must not get the attribute.
    if (skip_none && value == Py_None) return;
    if (PyObject_SetAttrString(module, target, value) < 0) throw PythonError{};
}

PyObject *create_step(PyObject *spec, PyModuleDef *def) {
    // The interpreter hands back the definition given to it by module_init. The cast in state_of
    // relies on that definition standing at the very start of its ModuleState.
    ModuleState &state = state_of(def);
    const i64 current = PyInterpreterState_GetID(PyInterpreterState_Get());
    // -1 means that no interpreter has been recorded yet. The first one to load the module is
    // remembered, because the state is shared by the whole process.
    if (state.interpreter == -1) {
        // The ID lookup also answers -1 on failure, with the exception already pending.
        if (current == -1) return nullptr;
        state.interpreter = current;
    } else if (state.interpreter != current) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one "
                        "interpreter per process.");
        return nullptr;
    }
    // A repeated import, say after the entry was removed from sys.modules, gets the same object
    // again. exec_step then recognises it and returns without running twice.
    if (state.module != nullptr) return Py_NewRef(state.module);
    try {
        Ref name = getattr(spec, "name");
        Ref module = Ref::steal(PyModule_NewObject(name.get()));
        copy_spec_attribute(spec, "loader", module.get(), "__loader__", false);
        copy_spec_attribute(spec, "origin", module.get(), "__file__", false);
        copy_spec_attribute(spec, "parent", module.get(), "__package__", false);
        copy_spec_attribute(spec, "submodule_search_locations", module.get(), "__path__", true);
        return module.release();
    } catch (const PythonError &) {
        return nullptr;
    }
}

void set_attribute(PyObject *module, const char *name, PyObject *value) {
    if (PyObject_SetAttrString(module, name, value) < 0) throw PythonError{};
}

int exec_step(PyObject *module) {
    ModuleState &state = state_of(PyModule_GetDef(module));
    const ModuleSpec &spec = *state.spec;
    // Reaching this point with a different module object would overwrite the reference held in the
    // state, so it is refused.
    if (state.module != nullptr) {
        if (state.module == module) return 0;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.",
                     spec.name);
        return -1;
    }
    // The state takes its reference before the setup starts. Each failure below ends at the
    // Py_CLEAR, so a later import can try again.
    state.module = Py_NewRef(module);
    try {
        Ref full_name = Ref::steal(PyUnicode_FromFormat("quorbel.comp.%s", spec.name));
        Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
        set_attribute(module, "__builtins__", builtins.get());
        PyObject *modules = PyImport_GetModuleDict();  // borrowed
        // The module is registered under its full name only if that name is free, so an existing
        // entry is not replaced. A negative answer is an error and must not be read as absent.
        const int present = PySequence_Contains(modules, full_name.get());
        if (present < 0) throw PythonError{};
        if (present == 0 && PyObject_SetItem(modules, full_name.get(), module) < 0)
            throw PythonError{};
        Ref np = Ref::steal(PyImport_ImportModule("numpy"));
        set_attribute(module, "np", np.get());
        // The list of names ends with a null pointer, and a null list means there are none to
        // copy.
        for (const char *const *name = spec.numpy_names; name != nullptr && *name != nullptr; ++name) {
            Ref value = getattr(np.get(), *name);
            set_attribute(module, *name, value.get());
        }
        Ref function = make_function(spec, full_name.get(), np.get());
        set_attribute(module, spec.name, function.get());
        // doctest looks for extra examples in __test__; an empty dict offers it none.
        Ref test = Ref::steal(PyDict_New());
        set_attribute(module, "__test__", test.get());
        return 0;
    } catch (const PythonError &) {
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    const std::string entry = std::string("init quorbel.comp.") + spec.name;
    const char *file = std::strrchr(spec.source_file, '/');
    add_traceback(entry.c_str(), file != nullptr ? file + 1 : spec.source_file, spec.line);
    // This runs after the traceback entry is added, with the exception still pending. The macro
    // nulls the field before dropping the reference, so code run by the release sees no stale
    // pointer.
    Py_CLEAR(state.module);
    return -1;
}

}  // namespace

PyObject *module_init(ModuleState &state, const ModuleSpec &spec) {
    // The state is filled on the first call only. Later calls return the same definition, whose
    // address the interpreter and state_of depend on.
    if (state.spec == nullptr) {
        if (spec.parameters.size() > max_parameters) {
            PyErr_SetString(PyExc_SystemError, "too many parameters for the module frame");
            return nullptr;
        }
        state.spec = &spec;
        // The order of the slots matters: create makes the bare module object from its import
        // spec, then exec fills it in.
        state.slots[0] = {Py_mod_create, reinterpret_cast<void *>(create_step)};
        state.slots[1] = {Py_mod_exec, reinterpret_cast<void *>(exec_step)};
        state.slots[2] = {0, nullptr};
        state.def = {PyModuleDef_HEAD_INIT, spec.name, spec.module_doc, 0, nullptr,
                     state.slots, nullptr, nullptr, nullptr};
    }
    // Returning the definition rather than a module selects multi-phase initialisation, in which
    // the interpreter itself runs the two slots.
    return PyModuleDef_Init(&state.def);
}

}  // namespace quorbel::frame
