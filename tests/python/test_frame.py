"""The module frame shared by every quorbel.comp module: import rules, the
function object, argument binding, typed views, conversions and traceback
entries.  That calls keep nothing on any path is checked for every module
in test_memory.py."""

import builtins
import ctypes
import importlib
import inspect
import math
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import quorbel.comp.gaborfwd as fwd_module
import quorbel.comp.gaborfwdhalf as half_module
import quorbel.comp.gaborinv as inv_module
import quorbel.comp.gaborinvhalf as invhalf_module
import quorbel.comp.biorthwin as dual_module
import quorbel.comp.parsevalwin as tight_module
from conftest import PARAMETERS, Disagrees
from quorbel.comp.biorthwin import biorthwin
from quorbel.comp.cosxform import cosxform
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf
from quorbel.comp.parsevalwin import parsevalwin
from quorbel.comp.sinxform import sinxform

MODULES = [(fwd_module, "gaborfwd"), (half_module, "gaborfwdhalf"),
           (inv_module, "gaborinv"), (invhalf_module, "gaborinvhalf"),
           (dual_module, "biorthwin"), (tight_module, "parsevalwin")]
F = np.arange(16.0)
G = np.ones(8)
# coefficients of the inverse modules: 4 rows (M = 4 for gaborinv), 3 rows
# (M = 4 for gaborinvhalf), N = 4 columns
C4 = np.ones((4, 4), complex)
C3 = np.ones((3, 4), complex)
G4 = np.ones(4)


def run_python(code):
    """Runs code in a fresh interpreter process; returns its stdout."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


# --------------------------------------------------------------------------
# Module and function objects
# --------------------------------------------------------------------------

MODULE_DOCS = {
    "gaborfwd": ("This module contains interface functions for the TESMAL computed\n"
                 "versions of separable dgt calculations.\n\n"),
    "gaborinv": ("This module contains interface functions for the TESMAL computed\n"
                 "versions of separable inverse dgt calculations.\n\n"),
    "gaborinvhalf": ("This module contains interface functions for the TESMAL computed\n"
                     "versions of separable inverse real dgt calculations.\n\n"),
}
MODULE_DOCS["gaborfwdhalf"] = MODULE_DOCS["gaborfwd"]
MODULE_DOCS["biorthwin"] = ("This module contains interface functions for the TESMAL computed\n"
                            "versions of gabor dual windows calculations.\n\n")
MODULE_DOCS["parsevalwin"] = ("This module contains interface functions for the TESMAL computed\n"
                              "versions of tight gabor windows calculation.\n\n")


@pytest.mark.parametrize("module,name", MODULES)
def test_module_namespace(module, name):
    assert module.__name__ == "quorbel.comp." + name
    assert module.__doc__ == MODULE_DOCS[name]
    assert module.np is np
    assert module.__builtins__ is builtins
    assert module.__test__ == {}
    assert module.__package__ == "quorbel.comp"
    assert module.__file__ == module.__spec__.origin
    assert module.__loader__ is module.__spec__.loader
    assert not hasattr(module, "__path__")
    assert sys.modules["quorbel.comp." + name] is module


DOCS = {
    "gaborfwd": ("Function that computes separable dgt\n\n"
                 "    This is a computational subroutine, do not call it directly, use\n"
                 "    :func:`~quorbel.gabor.dgt.dgt` instead.\n    "),
    "gaborfwdhalf": ("Function that computes separable dgt real\n\n"
                     "    This is a computational subroutine, do not call it directly, use\n"
                     "    :func:`~quorbel.gabor.dgtreal.dgtreal` instead.\n    "),
    "gaborinv": ("Function that computes separable inverse dgt\n\n"
                 "    This is a computational subroutine, do not call it directly, use\n"
                 "    :func:`~quorbel.gabor.idgt.idgt` instead.\n"
                 "    \n"
                 "    .. seealso:: :func:`~quorbel.gabor.idgt.idgt`\n"
                 "    "),
    "gaborinvhalf": ("Function that computes separable inverse real dgt\n\n"
                     "    This is a computational subroutine, do not call it directly, use\n"
                     "    :func:`~quorbel.gabor.idgtreal.idgtreal` instead.\n"
                     "\n"
                     "    .. seealso:: :func:`~quorbel.gabor.idgt.idgt`\n"
                     "    "),
    "biorthwin": ("Computes the canonical dual window of Gabor frame\n"
                  "\n"
                  "    This is a computational subroutine, do not call it directly, use\n"
                  "    :func:`~quorbel.gabor.gabdual.gabdual` instead.\n"
                  "    \n"
                  "    .. seealso:: :func:`~quorbel.gabor.gabdual.gabdual`\n"
                  "    "),
    "parsevalwin": ("Compute tight window\n"
                    "\n"
                    "    This is a computational subroutine, do not call it directly, use\n"
                    "    :func:`~quorbel.gabor.gabtight.gabtight` instead.\n"
                    "\n"
                    "    .. seealso:: :func:`~quorbel.gabor.gabtight.gabtight`\n"
                    "    "),
}


@pytest.mark.parametrize("module,name", MODULES)
def test_function_object(module, name):
    fn = getattr(module, name)
    assert fn.__name__ == name
    assert fn.__qualname__ == name
    assert fn.__module__ == "quorbel.comp." + name
    assert fn.__doc__ == DOCS[name]
    assert fn.__defaults__ is None
    sig = inspect.signature(fn)
    assert list(sig.parameters) == PARAMETERS[name]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD and p.default is p.empty
               for p in sig.parameters.values())
    assert callable(fn) and name in repr(fn)


def test_only_the_init_function_is_exported():
    nm = subprocess.run(["nm", "-D", "--defined-only"] + [m.__file__ for m, _ in MODULES],
                        capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm not available")
    symbols = [line.split()[-1] for line in nm.stdout.splitlines() if line.count(" ") >= 2]
    assert sorted(symbols) == sorted("PyInit_" + name for _, name in MODULES)


# --------------------------------------------------------------------------
# Argument binding
# --------------------------------------------------------------------------

def count_message(given, name="gaborfwd"):
    return f"{name}() takes exactly 5 positional arguments ({given} given)"


BINDING = [
    ("no arguments", (), {}, count_message(0)),
    ("four positional", (F, G, 2, 4), {}, count_message(4)),
    ("six positional", (F, G, 2, 4, 0, 1), {}, count_message(6)),
    ("six positional and a keyword", (F, G, 2, 4, 0, 1), {"x": 1}, count_message(6)),
    ("missing M", (F, G), {"a": 2, "pt": 0}, count_message(3)),
    ("missing pt", (F, G, 2), {"M": 4}, count_message(4)),
    ("missing a", (F, G), {"M": 4, "pt": 0}, count_message(2)),
    ("missing pt beats unexpected keyword", (F, G, 2, 4), {"x": 1}, count_message(4)),
    ("missing f beats multiple values", (), {"g": G, "a": 2, "M": 4, "pt": 0}, count_message(0)),
    ("multiple values", (F, G, 2, 4, 0), {"f": F},
     "gaborfwd() got multiple values for keyword argument 'f'"),
    ("unexpected keyword", (F, G, 2, 4, 0), {"x": 1},
     "gaborfwd() got an unexpected keyword argument 'x'"),
    ("first offending keyword decides", (F, G, 2, 4, 0), {"y": 1, "g": G},
     "gaborfwd() got an unexpected keyword argument 'y'"),
    ("first offending keyword decides, other order", (F, G, 2, 4, 0), {"g": G, "y": 1},
     "gaborfwd() got multiple values for keyword argument 'g'"),
]


@pytest.mark.parametrize("args,kwargs,message", [b[1:] for b in BINDING], ids=[b[0] for b in BINDING])
def test_binding_errors(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        gaborfwd(*args, **kwargs)
    assert str(info.value) == message
    assert info.traceback[-1].name == "quorbel.comp.gaborfwd.gaborfwd"


@pytest.mark.parametrize("args,kwargs", [
    ((), {"f": F, "g": G, "a": 2, "M": 4, "pt": 0}),
    ((F, G), {"pt": 0, "M": 4, "a": 2}),
    ((F, G, 2, 4, 0), {}),
])
def test_binding_by_position_and_keyword(args, kwargs):
    np.testing.assert_array_equal(gaborfwd(*args, **kwargs), gaborfwd(F, G, 2, 4, 0))


def _inverse_binding():
    """The binding errors of the inverse modules, from their parameters."""
    rows = []
    for fn, name, args in [(gaborinv, "gaborinv", (C4, G4, 2, 0)),
                           (gaborinvhalf, "gaborinvhalf", (C3, G4, 2, 4, 0))]:
        names = PARAMETERS[name]
        n = len(names)
        def count(given, name=name, n=n):
            return f"{name}() takes exactly {n} positional arguments ({given} given)"
        by_name = dict(zip(names, args))
        rows += [
            (name + ": no arguments", fn, (), {}, count(0)),
            (name + ": one too few", fn, args[:-1], {}, count(n - 1)),
            (name + ": one too many", fn, args + (1,), {}, count(n + 1)),
            # a missing parameter is reported by its position
            (name + ": missing a", fn, args[:2], {k: by_name[k] for k in names[3:]}, count(2)),
            (name + ": missing coef beats multiple values", fn, (),
             {k: by_name[k] for k in names[1:]}, count(0)),
            (name + ": multiple values", fn, args, {"coef": C4},
             f"{name}() got multiple values for keyword argument 'coef'"),
            # the forward modules' parameter name is not one of theirs
            (name + ": unexpected keyword f", fn, args, {"f": args[0]},
             f"{name}() got an unexpected keyword argument 'f'"),
        ]
    return rows


INVERSE_BINDING = _inverse_binding()


@pytest.mark.parametrize("fn,args,kwargs,message", [b[1:] for b in INVERSE_BINDING],
                         ids=[b[0] for b in INVERSE_BINDING])
def test_inverse_binding_errors(fn, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        fn(*args, **kwargs)
    assert str(info.value) == message
    assert info.traceback[-1].name == f"quorbel.comp.{fn.__name__}.{fn.__name__}"


@pytest.mark.parametrize("fn,args", [(gaborinv, (C4, G4, 2, 1)),
                                     (gaborinvhalf, (C3, G4, 2, 4, 1))],
                         ids=["gaborinv", "gaborinvhalf"])
def test_inverse_binding_by_position_and_keyword(fn, args):
    names = PARAMETERS[fn.__name__]
    expected = fn(*args)
    np.testing.assert_array_equal(fn(**dict(zip(names, args))), expected)
    np.testing.assert_array_equal(fn(*args[:2], **dict(reversed(list(zip(names, args))[2:]))),
                                  expected)


# the window modules: 16 samples, a = 4, M = 4 (G is no frame there)
W16 = np.random.default_rng(5).standard_normal(16)


def _window_binding():
    """The binding errors of the window modules (parameters g, a, M)."""
    rows = []
    for fn in (biorthwin, parsevalwin):
        name = fn.__name__
        def count(given, name=name):
            return f"{name}() takes exactly 3 positional arguments ({given} given)"
        rows += [
            (name + ": no arguments", fn, (), {}, count(0)),
            (name + ": two positional", fn, (W16, 4), {}, count(2)),
            (name + ": four positional", fn, (W16, 4, 4, 0), {}, count(4)),
            (name + ": missing a", fn, (W16,), {"M": 4}, count(1)),
            (name + ": missing M beats unexpected keyword", fn, (W16, 4), {"pt": 0}, count(2)),
            (name + ": missing g beats multiple values", fn, (), {"a": 4, "M": 4}, count(0)),
            (name + ": multiple values", fn, (W16, 4, 4), {"g": W16},
             f"{name}() got multiple values for keyword argument 'g'"),
            # the transforms' phase convention is not one of theirs
            (name + ": unexpected keyword pt", fn, (W16, 4, 4), {"pt": 0},
             f"{name}() got an unexpected keyword argument 'pt'"),
        ]
    return rows


WINDOW_BINDING = _window_binding()


@pytest.mark.parametrize("fn,args,kwargs,message", [b[1:] for b in WINDOW_BINDING],
                         ids=[b[0] for b in WINDOW_BINDING])
def test_window_binding_errors(fn, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        fn(*args, **kwargs)
    assert str(info.value) == message
    assert info.traceback[-1].name == f"quorbel.comp.{fn.__name__}.{fn.__name__}"


@pytest.mark.parametrize("fn", [biorthwin, parsevalwin], ids=["biorthwin", "parsevalwin"])
def test_window_binding_by_position_and_keyword(fn):
    expected = fn(W16, 4, 4)
    np.testing.assert_array_equal(fn(g=W16, a=4, M=4), expected)
    np.testing.assert_array_equal(fn(W16, M=4, a=4), expected)


def _vectorcall(fn, args, kwnames):
    """Calls fn through the vector call protocol with any keyword names."""
    call = ctypes.pythonapi.PyObject_Vectorcall
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.c_void_p, ctypes.c_size_t, ctypes.py_object]
    stack = (ctypes.py_object * len(args))(*args)
    return call(fn, ctypes.cast(stack, ctypes.c_void_p), len(args) - len(kwnames), kwnames)


def test_keyword_names_must_be_strings():
    with pytest.raises(TypeError, match=r"^gaborfwd\(\) keywords must be strings$"):
        _vectorcall(gaborfwd, (F, G, 2, 4, 0, 1), (1,))
    # a str subclass names a parameter like the str itself
    class Name(str):
        pass
    np.testing.assert_array_equal(_vectorcall(gaborfwd, (F, G, 2, 4, 0), (Name("pt"),)),
                                  gaborfwd(F, G, 2, 4, 0))


# --------------------------------------------------------------------------
# Conversions, through the sizes of the modules
# --------------------------------------------------------------------------

class Size:
    """A size with integer arithmetic of `value` and the integer conversion
    `convert` (an int, an exception or anything __int__ may return)."""

    def __init__(self, value, convert):
        self.value, self.convert = value, convert

    def __mul__(self, other):
        return self.value * other

    def __rfloordiv__(self, other):
        return other // self.value

    def __index__(self):
        return self.value


class IntSubclass(int):
    pass


def test_size_conversion_truncates_floats_and_takes_bools():
    f, g = np.arange(16.0), np.ones(8)
    # gaborfwdhalf converts M // 2 + 1 and M itself: 9.9 -> 5 rows, M = 9
    np.testing.assert_array_equal(gaborfwdhalf(f, g, 2, 9.9, 0), gaborfwdhalf(f, g, 2, 9, 0))
    np.testing.assert_array_equal(gaborfwd(f, g, True, 4, True), gaborfwd(f, g, 1, 4, 1))


def _with_int(result):
    cls = type("M", (Size,), {"__int__": lambda self: self.convert()})
    return cls(4, lambda: result)


def test_int_returning_strict_subclass_warns_and_is_used():
    with pytest.warns(DeprecationWarning) as record:
        c = gaborfwd(F, G, 2, _with_int(IntSubclass(4)), 0)
    assert str(record[0].message) == (
        "__int__ returned non-int (type IntSubclass).  The ability to return an instance of a "
        "strict subclass of int is deprecated, and may be removed in a future version of Python.")
    np.testing.assert_array_equal(c.reshape(-1, order="F"),
                                  gaborfwd(F, G, 2, 4, 0).reshape(-1, order="F"))


def test_deprecation_warning_as_error_propagates():
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            gaborfwd(F, G, 2, _with_int(IntSubclass(4)), 0)


@pytest.mark.parametrize("M,exc,message", [
    (_with_int(4.0), TypeError, "__int__ returned non-int (type float)"),
    (Size(4, None), TypeError, "an integer is required"),
    (_with_int(-4), OverflowError, "can't convert negative value to size_t"),
], ids=["returns float", "no __int__", "negative"])
def test_integer_conversion_errors(M, exc, message):
    with pytest.raises(exc) as info:
        gaborfwd(F, G, 2, M, 0)
    assert str(info.value) == message


def test_error_inside_integer_conversion_propagates():
    class Boom(Exception):
        pass

    def explode():
        raise Boom("inside __int__")
    M = type("M", (Size,), {"__int__": lambda self: explode()})(4, None)
    with pytest.raises(Boom):
        gaborfwd(F, G, 2, M, 0)


def test_size_conversion_disagreeing_with_arithmetic_is_refused():
    # the output was allocated for M = 4, the conversion says 8: the engine
    # would write past the output, so the call is refused
    with pytest.raises(TypeError, match="^array lengths do not match the sizes$"):
        gaborfwd(F, G, 2, _with_int(8), 0)


class Flattened(Exception):
    pass


class ClaimsShape:
    """Passes every element-type and dimension check as a two-dimensional
    float64 array but holds no data: its extents are whatever it claims, and
    flattening it reports the length it was asked for."""

    dtype = np.dtype(np.float64)
    ndim = 2

    def __init__(self, shape):
        self.shape = shape

    def reshape(self, length, order):
        raise Flattened(length, order)


SIGNAL_CALLS = [
    ("cosxform", lambda f: cosxform(f, 2)),
    ("sinxform", lambda f: sinxform(f, 3)),
    ("gaborfwd", lambda f: gaborfwd(f, G, 2, 4, 0)),
    ("gaborfwdhalf", lambda f: gaborfwdhalf(f, G, 2, 4, 0)),
]
HALF_CALL = SIGNAL_CALLS[3][1]
# The window modules refuse any element count beyond 32 bits as soon as
# they have read the shape, before their flattening.
WINDOW_CALLS = [
    ("biorthwin", lambda g: biorthwin(g, 2, 4)),
    ("parsevalwin", lambda g: parsevalwin(g, 2, 4)),
]


class ClaimsCoefficients(ClaimsShape):
    """ClaimsShape as a complex128 coefficient array of two or three
    dimensions, whose size is the product of its extents."""

    dtype = np.dtype(np.complex128)

    def __init__(self, shape):
        super().__init__(shape)
        self.ndim = len(shape)
        self.size = math.prod(shape)


# gaborinvhalf is given the M whose M // 2 + 1 rows the array claims
COEFFICIENT_CALLS = [
    ("gaborinv", lambda c: gaborinv(c, G, 2, 0)),
    ("gaborinvhalf", lambda c: gaborinvhalf(c, G, 2, 2 * (c.shape[0] - 1), 0)),
]


@pytest.mark.parametrize("shape", [(2**62, 2**62), (2**63 - 1, 4), (2**32 + 1, 2**32 + 1),
                                   (2**33, 2**32, 1)],
                         ids=["2**62 squared", "largest extent", "just above 64 bits",
                              "three dimensions"])
@pytest.mark.parametrize("call", [c[1] for c in COEFFICIENT_CALLS],
                         ids=[c[0] for c in COEFFICIENT_CALLS])
def test_coefficient_count_beyond_64_bits_is_refused_before_flattening(call, shape):
    with pytest.raises(OverflowError) as info:
        call(ClaimsCoefficients(shape))
    assert str(info.value) == "sizes should fit in a 32-bit signed integer"


@pytest.mark.parametrize("shape", [(2**31, 2), (2**32 + 1, 2**31 - 1), (3, 5), (3, 5, 2)],
                         ids=["2**32", "just below 2**63", "small", "three dimensions"])
@pytest.mark.parametrize("call", [c[1] for c in COEFFICIENT_CALLS],
                         ids=[c[0] for c in COEFFICIENT_CALLS])
def test_coefficient_count_with_a_64_bit_value_is_flattened_exactly(call, shape):
    with pytest.raises(Flattened) as info:
        call(ClaimsCoefficients(shape))
    assert info.value.args == (math.prod(shape), "F")


@pytest.mark.parametrize("shape", [(2**62, 2**62), (2**63 - 1, 2), (2**32 + 1, 2**32 - 1)],
                         ids=["2**62 squared", "largest extent twice", "just above 64 bits"])
@pytest.mark.parametrize("call", [c[1] for c in SIGNAL_CALLS + WINDOW_CALLS],
                         ids=[c[0] for c in SIGNAL_CALLS + WINDOW_CALLS])
def test_element_count_beyond_64_bits_is_refused_before_flattening(call, shape):
    with pytest.raises(OverflowError) as info:
        call(ClaimsShape(shape))
    assert str(info.value) == "sizes should fit in a 32-bit signed integer"


def test_negative_extents_beyond_64_bits_are_refused_by_the_signed_conversion():
    # gaborfwdhalf converts the extents as signed values: a negative one
    # passes the conversion, and the product must not wrap either
    with pytest.raises(OverflowError, match="^sizes should fit in a 32-bit signed integer$"):
        HALF_CALL(ClaimsShape((-2**62, 2**62)))


@pytest.mark.parametrize("shape", [(2**31, 2), (2**32 + 1, 2**31 - 1), (3, 5)],
                         ids=["2**32", "just below 2**63", "small"])
@pytest.mark.parametrize("call", [c[1] for c in SIGNAL_CALLS], ids=[c[0] for c in SIGNAL_CALLS])
def test_element_count_with_a_64_bit_value_is_flattened_exactly(call, shape):
    with pytest.raises(Flattened) as info:
        call(ClaimsShape(shape))
    assert info.value.args == (shape[0] * shape[1], "F")


@pytest.mark.parametrize("shape", [(2**31, 2), (2**16, 2**15), (3, 5)],
                         ids=["2**32", "2**31", "small"])
@pytest.mark.parametrize("call", [c[1] for c in WINDOW_CALLS], ids=[c[0] for c in WINDOW_CALLS])
def test_window_element_count_beyond_32_bits_is_refused_before_flattening(call, shape):
    if shape[0] * shape[1] <= 2**31 - 1:
        with pytest.raises(Flattened) as info:
            call(ClaimsShape(shape))
        assert info.value.args == (shape[0] * shape[1], "F")
    else:
        with pytest.raises(OverflowError, match="^sizes should fit in a 32-bit signed integer$"):
            call(ClaimsShape(shape))


# --------------------------------------------------------------------------
# Typed views: formats, dimensions (objects exporting any buffer they like)
# --------------------------------------------------------------------------

class Exporter:
    """Passes the modules' element-type checks as float64 and exports the
    buffer of `target`."""

    def __init__(self, target, dtype="float64"):
        self.target = target
        self.dtype = np.dtype(dtype)
        self.ndim = 1
        self.shape = (len(memoryview(target)),)

    def __buffer__(self, flags):
        return memoryview(self.target)


needs_buffer_protocol = pytest.mark.skipif(sys.version_info < (3, 12),
                                           reason="Python classes export buffers from 3.12")

FORMATS = [
    ("bool", np.zeros(16, bool), "'bool'"),
    ("char", memoryview(bytearray(16)).cast("c"), "'char'"),
    ("int8", np.zeros(16, np.int8), "'signed char'"),
    ("uint8", np.zeros(16, np.uint8), "'unsigned char'"),
    ("int16", np.zeros(16, np.int16), "'short'"),
    ("uint16", np.zeros(16, np.uint16), "'unsigned short'"),
    ("int32", np.zeros(16, np.int32), "'int'"),
    ("uint32", np.zeros(16, np.uint32), "'unsigned int'"),
    ("int64", np.zeros(16, np.int64), "'long'"),
    ("uint64", np.zeros(16, np.uint64), "'unsigned long'"),
    ("long long", memoryview(bytearray(128)).cast("q"), "'long long'"),
    ("unsigned long long", memoryview(bytearray(128)).cast("Q"), "'unsigned long long'"),
    ("float32", np.zeros(16, np.float32), "'float'"),
    ("longdouble", np.zeros(16, np.longdouble), "'long double'"),
    ("complex64", np.zeros(16, np.complex64), "'complex float'"),
    ("complex128", np.zeros(16, np.complex128), "'complex double'"),
    ("clongdouble", np.zeros(16, np.clongdouble), "'complex long double'"),
    ("struct", np.zeros(16, [("x", "f8")]), "a struct"),
    ("object", np.zeros(16, object), "Python object"),
    ("pointer", memoryview(bytearray(128)).cast("P"), "a pointer"),
    ("bytes with a count", np.zeros(16, "S1"), "unparsable format string"),
    ("half float", np.zeros(16, np.float16), "unparsable format string"),
    ("unicode", np.zeros(16, "U2"), "unparsable format string"),
]


@needs_buffer_protocol
@pytest.mark.parametrize("target,got", [f[1:] for f in FORMATS], ids=[f[0] for f in FORMATS])
def test_real_view_format_mismatch(target, got):
    with pytest.raises(ValueError) as info:
        gaborfwdhalf(Exporter(target), G, 2, 4, 0)
    assert str(info.value) == f"Buffer dtype mismatch, expected 'const double' but got {got}"


@needs_buffer_protocol
@pytest.mark.parametrize("target,got", [
    (np.zeros(16), "'double'"), (np.zeros(16, np.complex64), "'complex float'")],
    ids=["float64", "complex64"])
def test_complex_view_format_mismatch(target, got):
    f = Exporter(target, "complex128")
    with pytest.raises(ValueError) as info:
        gaborfwd(f, G + 0j, 2, 4, 0)
    assert str(info.value) == f"Buffer dtype mismatch, expected 'const double complex' but got {got}"


@needs_buffer_protocol
@pytest.mark.parametrize("target", [
    (ctypes.c_double * 16)(*range(16)),            # format "<d"
    memoryview(np.arange(16.0)).cast("B").cast("@d"),
], ids=["little-endian mark", "native mark"])
def test_byte_order_marks_for_native_layout_are_accepted(target):
    np.testing.assert_array_equal(gaborfwdhalf(Exporter(target), G, 2, 4, 0),
                                  gaborfwdhalf(F, G, 2, 4, 0))


@needs_buffer_protocol
def test_view_needs_one_dimension():
    f = Exporter(np.zeros((4, 4)))
    f.shape = (16,)
    with pytest.raises(ValueError) as info:
        gaborfwdhalf(f, G, 2, 4, 0)
    assert str(info.value) == "Buffer has wrong number of dimensions (expected 1, got 2)"


def test_object_without_buffer_propagates_exporter_error():
    class NoBuffer:
        dtype = np.dtype("float64")
        ndim = 1
        shape = (16,)
    # the exporter's own TypeError (PyObject_GetBuffer's message)
    with pytest.raises(TypeError) as info:
        gaborfwdhalf(NoBuffer(), G, 2, 4, 0)
    assert str(info.value) == "a bytes-like object is required, not 'NoBuffer'"


# --------------------------------------------------------------------------
# Import, re-import, other spec names, interpreters
# --------------------------------------------------------------------------

@pytest.mark.parametrize("name", ["gaborfwd", "gaborfwdhalf", "gaborinv", "gaborinvhalf",
                                  "biorthwin", "parsevalwin"])
def test_reimport_and_reload_give_the_same_module(name):
    full = "quorbel.comp." + name
    module = importlib.import_module(full)
    function = getattr(module, name)
    module.marker = object()
    del sys.modules[full]
    again = importlib.import_module(full)
    assert again is module
    assert importlib.reload(again) is module
    assert getattr(module, name) is function
    assert module.marker is again.marker
    del module.marker


def test_other_spec_name_still_registers_full_name():
    out = run_python("""
        import importlib.util, sys
        import quorbel.comp
        from pathlib import Path
        path = next(Path(quorbel.comp.__path__[0]).glob("gaborfwd.*.so"))
        spec = importlib.util.spec_from_file_location("gaborfwd", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        print(module.__name__, sys.modules["quorbel.comp.gaborfwd"] is module,
              module.gaborfwd.__module__)
        import quorbel.comp.gaborfwd as again
        print(again is module)
    """)
    assert out.split() == ["gaborfwd", "True", "quorbel.comp.gaborfwd", "True"]


def test_second_module_object_cannot_be_executed():
    out = run_python("""
        import importlib.util, _imp
        spec = importlib.util.find_spec("quorbel.comp.gaborfwd")
        first, second = _imp.create_dynamic(spec), _imp.create_dynamic(spec)
        assert first is not second
        _imp.exec_dynamic(first)
        _imp.exec_dynamic(first)  # the same module again: nothing happens
        try:
            _imp.exec_dynamic(second)
        except RuntimeError as e:
            print(e)
    """)
    assert out.strip() == ("Module 'gaborfwd' has already been imported. "
                           "Re-initialisation is not supported.")


def test_failed_exec_adds_entry_and_is_forgotten():
    out = run_python("""
        import sys, traceback
        sys.modules["numpy"] = None
        try:
            import quorbel.comp.gaborfwd
        except ImportError as e:
            print([f.name for f in traceback.extract_tb(e.__traceback__)][-1])
        del sys.modules["numpy"]
        import quorbel.comp.gaborfwd as m
        import numpy
        print(m.np is numpy, m.gaborfwd(numpy.ones(4), numpy.ones(2), 2, 2, 0).shape)
    """)
    assert out.splitlines() == ["init quorbel.comp.gaborfwd", "True (2, 2)"]


def _subinterpreters():
    for name in ("_interpreters", "_xxsubinterpreters"):
        try:
            return importlib.import_module(name)
        except ImportError:
            pass
    return None


INTERPRETER_MESSAGE = ("Interpreter change detected - this module can only be loaded into one "
                       "interpreter per process.")


@pytest.mark.skipif(_subinterpreters() is None or sys.version_info < (3, 13),
                    reason="no subinterpreters with a shared lock in this Python")
@pytest.mark.parametrize("first", ["main", "sub"])
def test_only_the_first_interpreter_may_load(first):
    out = run_python(f"""
        import _interpreters, warnings
        warnings.simplefilter("ignore")
        def in_sub(code):
            interp = _interpreters.create("legacy")
            error = _interpreters.run_string(interp, code)
            return None if error is None else (error.type.__name__, error.msg)
        def in_main():
            try:
                import quorbel.comp.gaborfwd
            except ImportError as e:
                return ("ImportError", str(e))
        code = "import quorbel.comp.gaborfwd"
        if "{first}" == "main":
            print(in_main(), "|", in_sub(code), "|", in_sub(code))
        else:
            print(in_sub(code), "|", in_main(), "|", in_sub(code))
    """)
    results = [r.strip() for r in out.split("|")]
    refused = str(("ImportError", INTERPRETER_MESSAGE))
    assert results[1] == refused and results[2] == refused
    assert results[0] == "None" or INTERPRETER_MESSAGE not in results[0]
