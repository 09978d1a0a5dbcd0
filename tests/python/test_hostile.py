"""Hostile input for all nine modules: random argument tuples drawn, with a
fixed seed, from a table of hostile values (arrays of every NumPy element
type, shape and memory layout, ndarray subclasses and objects that lie
about their attributes, integers and floats at and beyond every limit,
objects whose conversions raise or return the wrong type, wrong arity and
keywords), most of them one hostile argument in an otherwise valid call.

Each batch runs in a worker process, so that a crash or a hang fails the
test with the last call made; `python test_hostile.py MODULE INDEX` makes
that one call again in the current process.  Every call must end in a
result (an ndarray of the module's element types, of a bounded size,
reproduced bit for bit by a second call made over freshly poisoned memory)
or in an exception of the kinds the modules document; the arguments must
come back unchanged and with their reference counts as before (for the
objects the interpreter shares, such as small ints and None, which are
mortal before CPython 3.12: not changed by every call)."""

import ctypes
import faulthandler
import math
import operator
import os
import select
import subprocess
import sys
import tempfile
import time
import warnings
from array import array
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from conftest import PARAMETERS, stride_zero, unaligned

# Calls made per module (draws left out as too large, below, are not
# counted); nine modules give nine times as many.
CALLS_PER_MODULE = 3000
SEED = 20240611
# Seconds a single call may take before the batch counts as hung; far
# above what any call here needs, also under AddressSanitizer.
CALL_TIMEOUT = 60

# Valid huge sizes are left out on purpose: a call that would make NumPy
# allocate, or the library transform, more than this many bytes (a
# wrapnormal of 2**31 - 1 samples, a 2**30-sample transform, a conversion
# of an array of 2**31 elements claimed by zero strides) only takes long or
# fills memory.  Sizes so large that NumPy refuses them outright (more than
# 2**63 - 1 bytes) and sizes the modules refuse before allocating anything
# are kept.  The worker also runs under an address-space limit, so that an
# allocation this filter misses fails as a MemoryError, which is reported,
# instead of exhausting the machine.  A large array where a number is
# expected is left out too.
BYTE_LIMIT = 2**26
ADDRESS_SPACE_LIMIT = 6 * 2**30
INT_MAX = 2**31 - 1
NUMPY_REFUSES = 2**63 - 1

MODULES = ["gaborfwd", "gaborfwdhalf", "gaborinv", "gaborinvhalf", "biorthwin",
           "parsevalwin", "cosxform", "sinxform", "wrapnormal"]


class HostileError(Exception):
    """Raised by the hostile objects themselves; a module lets it through."""


# Outcomes the modules document besides a result: their own refusals
# (TypeError, OverflowError, ValueError, ZeroDivisionError), NumPy's and the
# interpreter's errors for unusable arguments (TypeError, ValueError,
# OverflowError, ZeroDivisionError; AttributeError for an object without the
# array attributes used, IndexError for a zero-dimensional array, KeyError
# for a transform type that equals a key but hashes elsewhere), exceptions
# raised inside an argument's own methods (HostileError), and warnings,
# which the worker turns into errors (the DeprecationWarning of an __int__
# that returns an int subclass, NumPy's warnings while it converts).
# MemoryError is not among them: every draw that would make NumPy allocate
# beyond BYTE_LIMIT is left out, so an allocation that fails is a fault.
# SystemError and anything else is a fault too.
DOCUMENTED = (TypeError, ValueError, OverflowError, ZeroDivisionError, AttributeError,
              IndexError, KeyError, HostileError, Warning)

RESULT_TYPES = {
    "gaborfwd": {np.complex128},
    "gaborfwdhalf": {np.complex128},
    "gaborinv": {np.complex128},
    "gaborinvhalf": {np.float64},
    "biorthwin": {np.float64, np.complex128},
    "parsevalwin": {np.float64, np.complex128},
    "cosxform": {np.float64, np.complex128},
    "sinxform": {np.float64, np.complex128},
    "wrapnormal": {np.float64, np.complex128},
}


# --------------------------------------------------------------------------
# Valid calls, the starting points of the draws
# --------------------------------------------------------------------------

def _signal(shape, complex_=False, seed=0):
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(shape)
    return x + 1j * rng.standard_normal(shape) if complex_ else x


def _gauss(L, complex_=False):
    t = (np.arange(L) + L // 2) % L - L // 2
    g = np.exp(-np.pi * t**2 / L)
    return g * np.exp(0.3j * t) if complex_ else g


def _centred(gl, complex_=False):
    g = np.roll(np.hanning(gl + 2)[1:-1], -(gl // 2))
    return g + 0.25j * g[::-1] if complex_ else g


def _coefficients(shape, seed=1):
    return _signal(shape, True, seed)


# Each valid call: its arguments and their kinds ("array", "size" for an
# integer size, "phase" for pt, "type" for the transform type, "real" for a
# float parameter).
BASES = {
    "gaborfwd": [
        [(_signal(24), "array"), (_centred(12), "array"), (4, "size"), (6, "size"), (0, "phase")],
        [(_signal((24, 2), True), "array"), (_gauss(24), "array"), (4, "size"), (6, "size"),
         (1, "phase")],
        [(_signal(16, True), "array"), (_centred(5, True), "array"), (2, "size"), (4, "size"),
         (0, "phase")],
    ],
    "gaborfwdhalf": [
        [(_signal(24), "array"), (_centred(12), "array"), (4, "size"), (6, "size"), (0, "phase")],
        [(_signal((24, 3)), "array"), (_gauss(24), "array"), (3, "size"), (8, "size"),
         (1, "phase")],
        [(_signal(16), "array"), (_centred(5), "array"), (2, "size"), (4, "size"), (1, "phase")],
    ],
    "gaborinv": [
        [(_coefficients((6, 6)), "array"), (_centred(12, True), "array"), (4, "size"),
         (0, "phase")],
        [(_coefficients((4, 8, 2)), "array"), (_gauss(16), "array"), (2, "size"), (1, "phase")],
        [(_coefficients((4, 6)), "array"), (_centred(7, True), "array"), (4, "size"),
         (1, "phase")],
    ],
    "gaborinvhalf": [
        [(_coefficients((4, 6)), "array"), (_centred(12), "array"), (4, "size"), (6, "size"),
         (0, "phase")],
        [(_coefficients((3, 8, 2)), "array"), (_gauss(16), "array"), (2, "size"), (4, "size"),
         (1, "phase")],
        [(_coefficients((3, 10)), "array"), (_centred(5), "array"), (2, "size"), (5, "size"),
         (1, "phase")],
    ],
    "biorthwin": [
        [(_gauss(24), "array"), (4, "size"), (6, "size")],
        [(np.stack([_gauss(24, True), _gauss(24)[::-1] + 0j], axis=1), "array"), (4, "size"),
         (6, "size")],
        [(np.stack([_gauss(16), _signal(16)], axis=1), "array"), (8, "size"), (4, "size")],
    ],
    "parsevalwin": [
        [(_gauss(24), "array"), (4, "size"), (6, "size")],
        [(np.stack([_gauss(24, True), _gauss(24)[::-1] + 0j], axis=1), "array"), (4, "size"),
         (6, "size")],
        [(np.stack([_gauss(16), _signal(16)], axis=1), "array"), (8, "size"), (4, "size")],
    ],
    "cosxform": [
        [(_signal(8), "array"), (2, "type")],
        [(_signal((5, 3), True), "array"), (1, "type")],
        [(_signal((6, 1)), "array"), (4, "type")],
    ],
    "sinxform": [
        [(_signal(8), "array"), (3, "type")],
        [(_signal((5, 3), True), "array"), (1, "type")],
        [(_signal((6, 1)), "array"), (4, "type")],
    ],
    "wrapnormal": [
        [(16, "size"), (1.0, "real"), (0, "real"), (0, "real")],
        [(12, "size"), (1.5, "real"), (0.5, "real"), (0.25, "real")],
        [(9, "size"), (3.0, "real"), (-2, "real"), (1, "real")],
    ],
}


# --------------------------------------------------------------------------
# Hostile objects
# --------------------------------------------------------------------------

class IntSubclass(int):
    pass


class FloatSubclass(float):
    pass


def _hostile():
    raise HostileError("raised by the argument")


class RaisesEverywhere:
    """Every conversion and comparison raises."""

    def __index__(self):
        _hostile()

    def __int__(self):
        _hostile()

    def __float__(self):
        _hostile()

    def __eq__(self, other):
        _hostile()

    def __ne__(self, other):
        _hostile()

    def __bool__(self):
        _hostile()

    __hash__ = None


class Converts:
    """An object with chosen results (or exceptions) of __int__, __index__,
    __float__ and ==, and integer arithmetic of `arithmetic`."""

    def __init__(self, label, int_=None, index=None, float_=None, equals=None, arithmetic=None):
        self.label = label
        self._int, self._index, self._float = int_, index, float_
        self._equals, self._arithmetic = equals, arithmetic

    def __repr__(self):
        return self.label

    @staticmethod
    def _give(value):
        if value is HostileError:
            _hostile()
        return value() if callable(value) else value

    def __int__(self):
        if self._int is None:
            raise TypeError("no __int__")
        return self._give(self._int)

    def __index__(self):
        if self._index is None:
            raise TypeError("no __index__")
        return self._give(self._index)

    def __float__(self):
        if self._float is None:
            raise TypeError("no __float__")
        return self._give(self._float)

    def __eq__(self, other):
        if self._equals is None:
            return NotImplemented
        if self._equals is HostileError:
            _hostile()
        return self._equals(other)

    def __ne__(self, other):
        result = self.__eq__(other)
        return result if result is NotImplemented else not result

    __hash__ = None

    def _arith(self):
        if self._arithmetic is None:
            return NotImplemented
        if self._arithmetic is HostileError:
            _hostile()
        return self._arithmetic

    def __mul__(self, other):
        value = self._arith()
        return value if value is NotImplemented else value * other

    __rmul__ = __mul__

    def __floordiv__(self, other):
        value = self._arith()
        return value if value is NotImplemented else value // other

    def __rfloordiv__(self, other):
        value = self._arith()
        return value if value is NotImplemented else other // value

    def __add__(self, other):
        value = self._arith()
        return value if value is NotImplemented else value + other

    __radd__ = __add__


class HashesElsewhere(int):
    """An int equal to its value whose hash is not its value's."""

    def __hash__(self):
        return 7777


class AlwaysEqual(int):
    """An int (value 7) that compares equal to everything."""

    def __eq__(self, other):
        return True

    def __ne__(self, other):
        return False

    __hash__ = int.__hash__


class BadTruth:
    """== returns an object whose truth raises."""

    def __eq__(self, other):
        return RaisesEverywhere()

    __ne__ = __eq__
    __hash__ = None


def _converting_objects(v):
    """Objects around the valid value v (an int or a float)."""
    iv = int(v)
    return [
        ("__int__ raises", Converts("IntRaises", int_=HostileError, equals=lambda o: o == v,
                                    arithmetic=iv)),
        ("__int__ gives float", Converts("IntGivesFloat", int_=float(v), equals=lambda o: o == v,
                                         arithmetic=iv)),
        ("__int__ gives str", Converts("IntGivesStr", int_="4", equals=lambda o: o == v,
                                       arithmetic=iv)),
        ("__int__ gives None", Converts("IntGivesNone", int_=None, equals=lambda o: o == v)),
        ("__int__ gives int subclass", Converts("IntGivesSubclass", int_=IntSubclass(iv),
                                                index=iv, float_=float(v),
                                                equals=lambda o: o == v, arithmetic=iv)),
        ("__int__ gives bool", Converts("IntGivesBool", int_=True, equals=lambda o: o == 1,
                                        arithmetic=1)),
        ("__int__ gives 2**100", Converts("IntGivesHuge", int_=2**100, index=2**100,
                                          equals=lambda o: o == 2**100, arithmetic=2**100)),
        ("__int__ gives -1", Converts("IntGivesMinusOne", int_=-1, index=-1,
                                      equals=lambda o: o == v, arithmetic=iv)),
        ("__int__ 2*v, arithmetic v", Converts("Disagrees(v, 2v)", int_=2 * iv, index=iv,
                                               equals=lambda o: o == 2 * iv, arithmetic=iv)),
        ("__int__ v, arithmetic 2*v", Converts("Disagrees(2v, v)", int_=iv, index=2 * iv,
                                               equals=lambda o: o == iv, arithmetic=2 * iv)),
        ("__int__ v+1, equal to v", Converts("EqualsButConvertsElsewhere", int_=iv + 1,
                                             index=iv + 1, float_=float(v) + 1,
                                             equals=lambda o: o == v, arithmetic=iv)),
        ("__int__ 2**31, arithmetic v", Converts("ConvertsBeyond32Bits", int_=2**31, index=iv,
                                                 equals=lambda o: o == 2**31, arithmetic=iv)),
        ("__index__ only", Converts("IndexOnly", index=iv)),
        ("__index__ raises", Converts("IndexRaises", int_=iv, index=HostileError,
                                      equals=lambda o: o == v, arithmetic=iv)),
        ("__float__ raises", Converts("FloatRaises", float_=HostileError, int_=iv,
                                      equals=lambda o: o == v, arithmetic=iv)),
        ("__float__ gives int", Converts("FloatGivesInt", float_=iv, int_=iv,
                                         equals=lambda o: o == v)),
        ("__float__ gives float subclass", Converts("FloatGivesSubclass",
                                                    float_=FloatSubclass(v), int_=iv,
                                                    equals=lambda o: o == v)),
        ("__float__ gives nan", Converts("FloatGivesNan", float_=math.nan, int_=iv,
                                         equals=lambda o: o == v)),
        ("== raises", Converts("EqRaises", int_=iv, index=iv, float_=float(v),
                               equals=HostileError, arithmetic=iv)),
        ("arithmetic raises", Converts("ArithmeticRaises", int_=iv, index=iv, float_=float(v),
                                       equals=lambda o: o == v, arithmetic=HostileError)),
        ("raises everywhere", RaisesEverywhere()),
        ("truth of == raises", BadTruth()),
        ("int equal to everything", AlwaysEqual(7)),
        ("int hashing elsewhere", HashesElsewhere(iv)),
        ("equal to 0, converts to 5", Converts("EqualsZeroConvertsTo5", int_=5, index=5,
                                               float_=5.0, equals=lambda o: o == 0,
                                               arithmetic=5)),
        ("equal to 1, converts to 2**32 + 1",
         Converts("EqualsOneConvertsBeyond", int_=2**32 + 1, index=2**32 + 1,
                  equals=lambda o: o == 1, arithmetic=2**32 + 1)),
    ]


# Scalars without regard to the valid value.
def _plain_scalars():
    return [
        ("None", None), ("str", "4"), ("empty str", ""), ("bytes", b"4"), ("2.5", 2.5),
        ("-0.0", -0.0), ("0.0", 0.0), ("nan", math.nan), ("inf", math.inf), ("-inf", -math.inf),
        ("0", 0), ("1", 1), ("-1", -1), ("2", 2), ("3", 3), ("2**31 - 1", 2**31 - 1),
        ("2**31", 2**31), ("-2**31", -2**31), ("-2**31 - 1", -2**31 - 1), ("2**32", 2**32),
        ("2**32 + 4", 2**32 + 4), ("2**63 - 1", 2**63 - 1), ("2**63", 2**63),
        ("-2**63 - 1", -2**63 - 1), ("2**64", 2**64), ("2**64 + 4", 2**64 + 4),
        ("10**100", 10**100), ("-10**100", -10**100), ("True", True), ("False", False),
        ("1j", 1j), ("2+0j", 2 + 0j), ("empty list", []), ("list", [1, 2]), ("tuple", (4,)),
        ("pair", (2, 2)), ("dict", {}), ("object", object()), ("Ellipsis", Ellipsis),
        ("int8(-1)", np.int8(-1)), ("int8(4)", np.int8(4)), ("uint8(255)", np.uint8(255)),
        ("int32(-2**31)", np.int32(-2**31)), ("uint32(2**32-1)", np.uint32(2**32 - 1)),
        ("int64(2**63-1)", np.int64(2**63 - 1)), ("uint64(2**63)", np.uint64(2**63)),
        ("uint64(2**64-1)", np.uint64(2**64 - 1)), ("float16(inf)", np.float16(np.inf)),
        ("float32(2.5)", np.float32(2.5)), ("float32(4)", np.float32(4)),
        ("longdouble(1e4000)", np.longdouble("1e4000")), ("longdouble(4)", np.longdouble(4)),
        ("complex64(4)", np.complex64(4)), ("bool_(True)", np.bool_(True)),
        ("datetime64", np.datetime64(4, "s")), ("timedelta64", np.timedelta64(4, "s")),
        ("str_", np.str_("4")), ("0-d int array", np.array(4)), ("0-d float array", np.array(2.5)),
        ("1-element array", np.array([4])), ("2-element array", np.array([4, 4])),
        ("1x1 array", np.array([[4]])), ("Fraction(9, 2)", Fraction(9, 2)),
        ("Fraction(4)", Fraction(4)), ("Decimal(4)", Decimal(4)), ("Decimal(nan)", Decimal("nan")),
        ("5e-324", 5e-324), ("1e308", 1e308), ("-1e308", -1e308), ("10**400", 10**400),
        ("raises everywhere", RaisesEverywhere()), ("truth of == raises", BadTruth()),
        ("int equal to everything", AlwaysEqual(7)),
    ]


def _scalar_variants(v):
    """Values around the valid scalar v; (label, value, equivalent), where
    equivalent means the call is documented to give the same result."""
    iv = int(v)
    rows = [(f"{v!r}", v, True), ("int64(v)", np.int64(iv), float(iv) == v),
            ("int32(v)", np.int32(iv), float(iv) == v),
            ("int subclass(v)", IntSubclass(iv), float(iv) == v),
            ("-v", -v, False), ("v + 1", v + 1, False), ("2v", 2 * v, False),
            ("v - 1", v - 1, False), ("float(v)", float(v), False), ("v + 0.5", v + 0.5, False),
            ("v - 0.5", v - 0.5, False), ("int8(v)", np.int8(iv), False),
            ("uint64(v)", np.uint64(abs(iv)), False), ("uint8(v)", np.uint8(abs(iv)), False),
            ("float16(v)", np.float16(v), False), ("float32(v)", np.float32(v), False),
            ("float64(v)", np.float64(v), False), ("longdouble(v)", np.longdouble(v), False),
            ("complex(v)", complex(v), False), ("complex128(v)", np.complex128(v), False),
            ("0-d array(v)", np.array(v), False), ("[v]", [v], False), ("(v,)", (v,), False),
            ("str(v)", str(v), False), ("bool(v)", bool(v), False),
            ("Fraction(v)", Fraction(v), False), ("Decimal(v)", Decimal(v), False),
            ("v + 2**32", iv + 2**32, False), ("v - 2**32", iv - 2**32, False),
            ("v + 2**64", iv + 2**64, False), ("v * 2**31", iv * 2**31, False)]
    rows += [(label, value, False) for label, value in _converting_objects(v)]
    return rows


def _real_variants(v):
    rows = _scalar_variants(v)
    rows = [(label, value, eq) for label, value, eq in rows
            if label not in ("int64(v)", "int32(v)", "int subclass(v)") or float(int(v)) == v]
    rows += [("float64(v)", np.float64(v), True), ("float(v) exact", float(v), True),
             ("float subclass(v)", FloatSubclass(v), True),
             ("5e-324", 5e-324, False), ("1e308", 1e308, False), ("-1e308", -1e308, False),
             ("nan", math.nan, False), ("inf", math.inf, False), ("-inf", -math.inf, False),
             ("10**400", 10**400, False), ("-v * 1e300", -float(v) * 1e300, False)]
    return rows


# --------------------------------------------------------------------------
# Hostile arrays
# --------------------------------------------------------------------------

class Plain(np.ndarray):
    """An ndarray subclass that changes nothing."""


def _liar(attribute, value, label):
    """An ndarray subclass whose `attribute` is `value` (a constant, a
    function of the array, or HostileError to raise)."""
    if value is HostileError:
        def get(self):
            _hostile()
    elif callable(value) and attribute in ("reshape", "astype", "squeeze"):
        def get(self):
            base = self.view(np.ndarray)
            return lambda *args, **kwargs: value(base, *args, **kwargs)
    else:
        def get(self):
            return value
    return type(f"Liar[{label}]", (np.ndarray,), {attribute: property(get)})


LIARS = [
    ("shape (100,)", "shape", (100,)), ("shape (2**31,)", "shape", (2**31,)),
    ("shape (2**40,)", "shape", (2**40,)), ("shape (-1,)", "shape", (-1,)),
    ("shape ()", "shape", ()), ("shape ('a',)", "shape", ("a",)),
    ("shape (4, 2**62)", "shape", (4, 2**62)), ("shape (2**62, 2**62)", "shape", (2**62, 2**62)),
    ("shape (1.5,)", "shape", (1.5,)), ("shape None", "shape", None),
    ("shape raises", "shape", HostileError), ("shape (3, 0)", "shape", (3, 0)),
    ("shape (0, 3)", "shape", (0, 3)), ("shape (-4, -4)", "shape", (-4, -4)),
    ("shape (6, 6, 2)", "shape", (6, 6, 2)), ("shape (8, 2)", "shape", (8, 2)),
    ("ndim 0", "ndim", 0), ("ndim 3", "ndim", 3), ("ndim 5", "ndim", 5), ("ndim -1", "ndim", -1),
    ("ndim 'x'", "ndim", "x"), ("ndim 1.5", "ndim", 1.5), ("ndim raises", "ndim", HostileError),
    ("ndim 2", "ndim", 2), ("ndim 1", "ndim", 1),
    ("dtype float64", "dtype", np.dtype(np.float64)),
    ("dtype complex128", "dtype", np.dtype(np.complex128)),
    ("dtype raises", "dtype", HostileError), ("dtype None", "dtype", None),
    ("dtype without type", "dtype", object()),
    ("size 0", "size", 0), ("size 2**40", "size", 2**40), ("size -1", "size", -1),
    ("size 1.5", "size", 1.5), ("size raises", "size", HostileError),
    ("reshape gives self", "reshape", lambda x, *a, **k: x),
    ("reshape gives one element", "reshape", lambda x, *a, **k: x.reshape(-1)[:1]),
    ("reshape gives float32", "reshape",
     lambda x, *a, **k: x.reshape(-1, order="F").astype(np.float32)),
    ("reshape gives list", "reshape", lambda x, *a, **k: x.reshape(-1).tolist()),
    ("reshape gives 2-D", "reshape", lambda x, *a, **k: x.reshape(1, -1)),
    ("reshape gives longer", "reshape", lambda x, *a, **k: np.tile(x.reshape(-1), 3)),
    ("reshape raises", "reshape", HostileError),
    ("astype gives self", "astype", lambda x, *a, **k: x),
    ("astype gives float32", "astype", lambda x, *a, **k: x.astype(np.float32)),
    ("astype raises", "astype", HostileError),
    ("squeeze gives 3-D", "squeeze", lambda x, *a, **k: x[..., None]),
    ("squeeze raises", "squeeze", HostileError),
]
LIAR_CLASSES = [(label, _liar(attribute, value, label)) for label, attribute, value in LIARS]


class Duck:
    """Array attributes without a buffer; its reshape gives itself."""

    def __init__(self, x):
        self.dtype, self.ndim, self.shape, self.size = x.dtype, x.ndim, x.shape, x.size

    def reshape(self, *args, **kwargs):
        return self

    def astype(self, *args, **kwargs):
        return self


class DelegatingDuck(Duck):
    """Array attributes without a buffer; its reshape and astype give the
    real array's."""

    def __init__(self, x):
        super().__init__(x)
        self._x = x

    def reshape(self, *args, **kwargs):
        return self._x.reshape(*args, **kwargs)

    def astype(self, *args, **kwargs):
        return self._x.astype(*args, **kwargs)


def _strided(x):
    """A view of x's values with every axis strided."""
    holder = np.zeros(x.shape + (2,), x.dtype)
    holder[..., 0] = x
    return holder[..., 0]


def _read_only(x):
    y = x.copy()
    y.flags.writeable = False
    return y


def _reversed_twice(x):
    index = (slice(None, None, -1),) * x.ndim
    return x[index].copy()[index]


DTYPES = ["?", "i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "e", "f", "g", "F", "G", "O",
          "M8[s]", "m8[ns]", "S8", "U8", "V8", "V16", [("a", "<f8")],
          [("re", "<f8"), ("im", "<f8")], ">f8", ">c16", ">f4", ">i8", "<f8", "<c16", "=f8"]


def _as_dtype(x, dtype):
    dtype = np.dtype(dtype)
    if dtype.kind in "MmV":
        if dtype.kind == "V" and dtype.itemsize == x.dtype.itemsize and dtype.names is None:
            return x.view(dtype)
        if dtype.kind == "V":
            return np.zeros(x.shape, dtype)
        return np.round(x.real * 10).astype(np.int64).astype(dtype)
    if dtype.names is not None:
        y = np.zeros(x.shape, dtype)
        y[dtype.names[0]] = x.real
        return y
    return x.astype(dtype)


def _array_variants(x):
    """Arrays around the valid array x; (label, factory, equivalent)."""
    rows = [
        ("copy", lambda: x.copy(), True),
        ("strided", lambda: _strided(x), True),
        ("reversed twice", lambda: _reversed_twice(x), True),
        ("Fortran order", lambda: np.asfortranarray(x), True),
        ("read-only", lambda: _read_only(x), True),
        ("unaligned", lambda: unaligned(x), True),
        ("unaligned Fortran", lambda: unaligned(x, "F"), True),
        ("plain subclass", lambda: x.copy().view(Plain), True),
        ("masked, no mask", lambda: np.ma.masked_array(x.copy()), True),
        ("read-only broadcast", lambda: np.broadcast_to(x, x.shape), True),
        ("reversed", lambda: x[::-1], False),
        ("every second", lambda: x[::2], False),
        ("all but first", lambda: x[1:], False),
        ("first only", lambda: x[:1], False),
        ("empty", lambda: x[:0], False),
        ("flattened", lambda: x.reshape(-1), False),
        ("column", lambda: x.reshape(-1, 1), False),
        ("row", lambda: x.reshape(1, -1), False),
        ("transposed", lambda: x.T, False),
        ("Fortran transposed", lambda: np.asfortranarray(x).T, False),
        ("three dimensions", lambda: x[..., None], False),
        ("three dimensions, leading", lambda: x[None], False),
        ("four dimensions", lambda: x.reshape(x.shape + (1,) * (4 - x.ndim)), False),
        ("zero-dimensional", lambda: np.array(x.flat[0]), False),
        ("NumPy scalar", lambda: x.flat[0], False),
        ("empty column", lambda: np.zeros((x.shape[0], 0), x.dtype), False),
        ("empty rows", lambda: np.zeros((0,) + x.shape[1:], x.dtype), False),
        ("empty 0 x 0", lambda: np.zeros((0, 0), x.dtype), False),
        ("empty third axis", lambda: np.zeros(x.shape + (0,), x.dtype), False),
        ("one sample", lambda: x.reshape(-1)[:1].copy(), False),
        ("zero stride", lambda: np.broadcast_to(x.flat[0], x.shape), False),
        ("zero stride, writable", lambda: stride_zero(x.shape, x.dtype), False),
        ("zero stride 2-D over 1-D", lambda: np.broadcast_to(x.reshape(-1)[:, None],
                                                            (x.size, 3)), False),
        ("nan", lambda: x * np.nan, False),
        ("inf", lambda: x * np.inf, False),
        ("huge", lambda: x * 1e308, False),
        ("tiny", lambda: x * 5e-324, False),
        ("zeros", lambda: np.zeros_like(x), False),
        ("negative zeros", lambda: np.full_like(x, -0.0), False),
        ("complex", lambda: x + 0j, False),
        ("real part", lambda: x.real.copy(), False),
        ("masked", lambda: np.ma.masked_array(x, mask=np.arange(x.size).reshape(x.shape) % 2
                                              == 0), False),
        ("all masked", lambda: np.ma.masked_array(x, mask=True), False),
        ("matrix", lambda: np.matrix(x) if x.ndim <= 2 else np.matrix(x.reshape(-1)), False),
        ("recarray", lambda: x.view(np.recarray), False),
        ("list", lambda: x.tolist(), False),
        ("tuple", lambda: tuple(x.reshape(-1)), False),
        ("memoryview", lambda: memoryview(x.copy()), False),
        ("bytes", lambda: x.tobytes(), False),
        ("duck", lambda: Duck(x), False),
        ("delegating duck", lambda: DelegatingDuck(x), False),
    ]
    rows += [(f"dtype {np.dtype(d).str if not isinstance(d, list) else d}",
              (lambda d=d: _as_dtype(x, d)), False) for d in DTYPES]
    rows += [(f"liar {label}", (lambda cls=cls: x.copy().view(cls)), False)
             for label, cls in LIAR_CLASSES]
    # the element type of the valid array claimed over data of another type
    rows += [(f"{claim} claimed over {np.dtype(d).str if not isinstance(d, list) else d}",
              (lambda d=d, cls=cls: _as_dtype(x, d).view(cls)), False)
             for claim, cls in CLAIMS for d in CLAIMED_OVER]
    return rows


CLAIMS = [(label, cls) for label, cls in LIAR_CLASSES
          if label in ("dtype float64", "dtype complex128")]
CLAIMED_OVER = ["f4", "i8", "u8", "O", "V8", "V16", "c8", "G", "g", "<f8", ">f8", "<c16", ">c16",
                "?", "M8[s]", [("a", "<f8")], [("re", "<f8"), ("im", "<f8")]]


# Arrays whose extents only zero strides can give: sizes at and beyond the
# library's 32-bit range, and beyond 64 bits in their products.
HUGE_SHAPES = [(2**31,), (2**31 - 1,), (2**32,), (1, 2**31), (2**31, 1), (2**31, 2),
               (2**16, 2**16), (2**16, 2**15), (3, 2**30), (2**30, 3), (2**31, 2**20),
               (2**40,), (2**20, 2**20, 1), (2**20, 2**31, 2), (4, 2**31, 1), (2**31 - 1, 1)]


def _huge_arrays(dtype):
    return [(f"zero stride {shape} {np.dtype(dtype)}",
             (lambda shape=shape: stride_zero(shape, dtype)), False) for shape in HUGE_SHAPES]


def _standalone():
    """Any argument's hostile values: scalars, objects, small and huge
    arrays of other kinds."""
    rows = [(label, (lambda v=v: v), False) for label, v in _plain_scalars()]
    small = [("float64 (8,)", lambda: np.arange(8.0)), ("complex128 (6, 4)",
                                                        lambda: np.ones((6, 4), complex)),
             ("int64 (8,)", lambda: np.arange(8)), ("float64 (4, 4, 2)", lambda: np.ones((4, 4, 2))),
             ("object array", lambda: np.array([1.0, None, "x"], dtype=object)),
             ("str array", lambda: np.array(["1.0", "2.0"])),
             ("complex64 (8,)", lambda: np.ones(8, np.complex64))]
    return rows + [(label, factory, False) for label, factory in small]


STANDALONE = _standalone()
HUGE = _huge_arrays(np.float64) + _huge_arrays(np.complex128)


# --------------------------------------------------------------------------
# Draws
# --------------------------------------------------------------------------

class Draw:
    """One call: positional and keyword arguments with their labels;
    `equivalent` when it must give the result of its valid base call,
    `vector_names` for a call through the vector call protocol with these
    keyword names."""

    def __init__(self, base, args, labels, kwargs=None, klabels=None, equivalent=False,
                 vector_names=None):
        self.base, self.args, self.labels = base, args, labels
        self.kwargs, self.klabels = kwargs or {}, klabels or {}
        self.equivalent, self.vector_names = equivalent, vector_names

    def describe(self, name):
        parts = list(self.labels) + [f"{k}={self.klabels[k]}" for k in self.kwargs]
        text = f"{name}({', '.join(parts)})"
        if self.vector_names is not None:
            text += f" [vector call, keyword names {self.vector_names!r}]"
        return f"base {self.base}: {text}"


def _pick(rng, rows):
    return rows[int(rng.integers(len(rows)))]


def _variants_of(value, kind):
    if kind == "array":
        return [(label, factory, eq) for label, factory, eq in _array_variants(value)]
    rows = _real_variants(value) if kind == "real" else _scalar_variants(value)
    return [(label, (lambda v=v: v), eq) for label, v, eq in rows]


def _hostile_value(rng, value, kind):
    """(label, value, equivalent) of one hostile replacement of a valid
    argument: mostly a variant of it, sometimes a value of any kind (huge
    arrays only where an array is expected)."""
    u = rng.random()
    if u < 0.75:
        label, factory, eq = _pick(rng, _variants_of(value, kind))
    elif u < 0.87 and kind == "array":
        label, factory, eq = _pick(rng, HUGE)
    else:
        label, factory, eq = _pick(rng, STANDALONE)
    return label, factory(), eq


def _base_labels(name, base):
    labels = []
    for value, kind in BASES[name][base]:
        if kind == "array":
            labels.append(f"<{value.dtype} {value.shape}>")
        else:
            labels.append(repr(value))
    return labels


def draw(name, rng):
    """One draw for the module `name`."""
    base = int(rng.integers(len(BASES[name])))
    valid = BASES[name][base]
    params = PARAMETERS[name]
    args = [value.copy() if kind == "array" else value for value, kind in valid]
    labels = _base_labels(name, base)
    mode = rng.random()
    if mode < 0.55:
        # one hostile argument in a valid call: where faults hide
        i = int(rng.integers(len(args)))
        label, args[i], eq = _hostile_value(rng, valid[i][0], valid[i][1])
        labels[i] = f"{params[i]}: {label}"
        return Draw(base, args, labels, equivalent=eq)
    if mode < 0.67:
        # two hostile arguments
        for i in rng.choice(len(args), size=min(2, len(args)), replace=False):
            i = int(i)
            label, args[i], _ = _hostile_value(rng, valid[i][0], valid[i][1])
            labels[i] = f"{params[i]}: {label}"
        return Draw(base, args, labels)
    if mode < 0.79:
        # every argument replaced by an equivalent one: the same result
        for i, (value, kind) in enumerate(valid):
            rows = [row for row in _variants_of(value, kind) if row[2]]
            label, factory, _ = _pick(rng, rows)
            args[i], labels[i] = factory(), f"{params[i]}: {label}"
        return Draw(base, args, labels, equivalent=True)
    if mode < 0.91:
        return _binding_draw(name, base, rng, args, labels)
    # every argument from the table of any kind
    for i in range(len(args)):
        label, factory, _ = _pick(rng, STANDALONE + HUGE if valid[i][1] == "array"
                                  else STANDALONE)
        args[i], labels[i] = factory(), f"{params[i]}: {label}"
    return Draw(base, args, labels)


def _binding_draw(name, base, rng, args, labels):
    """Wrong arity, keywords, and the vector call with odd keyword names."""
    params = PARAMETERS[name]
    choice = int(rng.integers(9))
    if choice == 0:      # one argument too few
        k = int(rng.integers(len(args)))
        return Draw(base, args[:k], labels[:k])
    if choice == 1:      # one too many
        return Draw(base, args + [None], labels + ["None"])
    if choice == 2:      # all by keyword, in a random order: the same result
        order = rng.permutation(len(args))
        kwargs = {params[i]: args[i] for i in order}
        return Draw(base, [], [], kwargs, {params[i]: labels[i] for i in order},
                    equivalent=True)
    if choice == 3:      # the last ones by keyword, one hostile
        k = int(rng.integers(len(args)))
        i = int(rng.integers(k, len(args)))
        value, kind = BASES[name][base][i]
        label, args[i], _ = _hostile_value(rng, value, kind)
        labels[i] = label
        kwargs = {params[j]: args[j] for j in range(k, len(args))}
        return Draw(base, args[:k], labels[:k], kwargs,
                    {params[j]: labels[j] for j in range(k, len(args))})
    if choice == 4:      # an unexpected keyword
        keyword = _pick(rng, ["x", "F", "kind", "pt", "M", "g", "type", "L", "w", "size",
                              params[0] + "_"])
        kwargs = {} if keyword in params else {keyword: 1}
        if not kwargs:   # a parameter given twice
            kwargs = {keyword: args[params.index(keyword)]}
        return Draw(base, args, labels, kwargs, {k: "<given>" for k in kwargs})
    if choice == 5:      # a missing one among keywords
        k = int(rng.integers(len(args)))
        kwargs = {params[j]: args[j] for j in range(len(args)) if j != k}
        return Draw(base, [], [], kwargs, {p: "<valid>" for p in kwargs})
    if choice == 6:      # a keyword missing and an unexpected one
        kwargs = {params[j]: args[j] for j in range(1, len(args))}
        kwargs["unexpected"] = 0
        return Draw(base, [], [], kwargs, {p: "<valid>" for p in kwargs})
    if choice == 7:      # keyword names that are not str, str subclasses, repeated names
        last = params[-1]
        names = _pick(rng, [(1,), (None,), (b"pt",), ("",), (StrSubclass(last),), ()])
        if rng.random() < 0.3:   # the last parameter named twice
            return Draw(base, args + [args[-1]], labels + [labels[-1]],
                        vector_names=(last, last))
        if rng.random() < 0.2:   # every parameter by name
            return Draw(base, args, labels, vector_names=tuple(params[:len(args)]),
                        equivalent=True)
        return Draw(base, args, labels, vector_names=names)
    # no arguments at all
    return Draw(base, [], [])


class StrSubclass(str):
    pass


def draws(name, count):
    """The first `count` draws of module `name` that are not left out, with
    their indices, and the number left out; the same on every run."""
    rng = np.random.default_rng([SEED, MODULES.index(name)])
    made = left_out = index = 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        while made < count:
            d = draw(name, rng)
            index += 1
            if too_large(name, d):
                left_out += 1
                continue
            made += 1
            yield index - 1, d
    draws.left_out = left_out


# --------------------------------------------------------------------------
# The filter of valid huge sizes
# --------------------------------------------------------------------------

def _attempt(function, default=None):
    try:
        return function()
    except Exception:
        return default


def _as_int(value):
    """The integers a module can derive from value: its __index__ and its
    __int__ (floats truncated), where they exist."""
    found = set()
    for convert in (operator.index, int):
        result = _attempt(lambda: convert(value))
        if isinstance(result, int):
            found.add(int(result))
    return found


def _extents(x):
    """The extents an argument claims, each as the integers derivable from
    it, or None."""
    shape = _attempt(lambda: x.shape)
    if not isinstance(shape, tuple):
        return None
    return [_as_int(e) for e in shape]


def _real_size(x):
    return int(np.ndarray.size.__get__(x)) if isinstance(x, np.ndarray) else 0


def _largest(values, default=0):
    return max((abs(v) for v in values), default=default)


def _bound(extents, count=2):
    """The largest value of each of the first `count` claimed extents."""
    if extents is None:
        return [0] * count
    return [_largest(e) for e in extents[:count]] + [1] * (count - len(extents[:count]))


# Where a number is expected, these are repeated by integer arithmetic.
SEQUENCES = (list, tuple, str, bytes, bytearray)


def _shape_elements(shape):
    """The element count of np.ndarray(shape): shape an integer, or a
    sequence of them."""
    n = _attempt(lambda: operator.index(shape))
    if n is not None:
        return abs(n)
    items = _attempt(lambda: [operator.index(e) for e in shape])
    return math.prod(abs(e) for e in items) if items else 0


def _numpy_allocation(elements, itemsize):
    """Bytes NumPy would allocate for an array of `elements`; arrays beyond
    NumPy's own limit are refused at once and cost nothing."""
    elements = abs(elements)
    return 0 if elements * itemsize > NUMPY_REFUSES else elements * itemsize


def _work(*sizes):
    """Bytes of the library's work when every size fits its int range (the
    modules refuse anything else before the library runs)."""
    if any(s > INT_MAX for s in sizes):
        return 0
    return 16 * max(sizes, default=0)


def _bind(name, d):
    """The arguments by parameter when the binding succeeds, else None."""
    params = PARAMETERS[name]
    if d.vector_names is not None:
        return None
    values = list(d.args) + [None] * (len(params) - len(d.args))
    if len(d.args) > len(params):
        return None
    for key, value in d.kwargs.items():
        if key not in params or params.index(key) < len(d.args):
            return None
        values[params.index(key)] = value
    defaults = {"w": 1.0, "c_t": 0, "c_f": 0}
    for i, p in enumerate(params):
        if i >= len(d.args) and p not in d.kwargs:
            if name == "wrapnormal" and p in defaults:
                values[i] = defaults[p]
            else:
                return None
    return values


def _conversion_copies(*arrays):
    """Bytes of astype(complex128) copies of arrays that are not complex128."""
    total = 0
    for x in arrays:
        dtype = _attempt(lambda x=x: x.dtype)
        if isinstance(x, np.ndarray) and dtype != np.complex128:
            total += _numpy_allocation(_real_size(x), 16)
    return total


def _flattening_copies(*arrays):
    """Bytes of the column-major flattening of large arrays that cannot be
    viewed flat (only arrays with zero strides are this large here)."""
    total = 0
    for x in arrays:
        if isinstance(x, np.ndarray) and _real_size(x) * x.itemsize > BYTE_LIMIT:
            if any(s != 0 for s in np.ndarray.strides.__get__(x)):
                total += _real_size(x) * x.itemsize
    return total


def _cost_forward(args, half):
    f, g, a, M, pt = args
    L, W = _bound(_extents(f))
    gl = math.prod(_bound(_extents(g)))
    cost = _flattening_copies(f, g)
    types = [_attempt(lambda x=x: x.dtype.type) for x in (f, g)]
    if {np.float64, np.complex128} <= set(types) and not half:
        cost += _conversion_copies(f, g)
    # the output is allocated from the caller's arithmetic before any size
    # is refused: M * W * (L // a) (M // 2 + 1 converted, for the half
    # transform) as NumPy reads a shape
    for Lv in (L, -L):
        N = _attempt(lambda Lv=Lv: Lv // a)
        if isinstance(M, SEQUENCES) and not half:
            # a sequence M is repeated W and then N times by the arithmetic
            repeats = W * max(_largest(_as_int(N)), 1)
            cost = max(cost, 8 * len(M) * repeats)
            if 8 * len(M) * repeats > BYTE_LIMIT:
                continue
        def length(N=N):
            return (int(M // 2 + 1) if half else M) * W * N
        cost = max(cost, _numpy_allocation(_shape_elements(_attempt(length)), 16))
    N = max((L // av for av in _as_int(a) if av > 0), default=0)
    return max(cost, _work(L * W, gl, _largest(_as_int(M)) * N * W))


def _cost_inverse(args, half):
    coef, g = args[0], args[1]
    a = args[2]
    cost = _flattening_copies(coef, g)
    if not half:
        cost += _conversion_copies(coef, g)
    extents = _bound(_extents(coef), 3)
    rows, N = extents[0], extents[1]
    size = _largest(_as_int(_attempt(lambda: coef.size, 0)))
    W = size // max(rows * N, 1)
    gl = math.prod(_bound(_extents(g)))
    L = max((N * av for av in _as_int(a)), default=0)
    if isinstance(a, SEQUENCES):
        # a sequence a is repeated N times by L = N * a
        cost = max(cost, 8 * len(a) * N)
    return max(cost, _work(L * W, gl, size, rows * N * W))


def _cost_windows(args):
    g = args[0]
    L, R = _bound(_extents(g))
    return max(_flattening_copies(g), _work(L, R, L * R))


def _cost_trig(args):
    f = args[0]
    L, W = _bound(_extents(f))
    return max(_flattening_copies(f), _work(L, W) and 16 * L * W)


def _cost_wrapnormal(args):
    L = args[0]
    return max(_numpy_allocation(_shape_elements(L), 16), _work(_largest(_as_int(L))))


def too_large(name, d):
    """True for a call left out because it would only take long or fill
    memory (valid huge sizes; see BYTE_LIMIT)."""
    args = _bind(name, d)
    if args is None:
        return False
    # A large array where a number is expected is compared, multiplied and
    # divided element by element (NumPy's semantics), as slowly as it is large.
    kinds = [kind for _, kind in BASES[name][d.base]]
    if any(kind != "array" and _real_size(value) * 16 > BYTE_LIMIT
           for value, kind in zip(args, kinds)):
        return True
    if name in ("gaborfwd", "gaborfwdhalf"):
        cost = _cost_forward(args, name == "gaborfwdhalf")
    elif name in ("gaborinv", "gaborinvhalf"):
        cost = _cost_inverse(args, name == "gaborinvhalf")
    elif name in ("biorthwin", "parsevalwin"):
        cost = _cost_windows(args)
    elif name in ("cosxform", "sinxform"):
        cost = _cost_trig(args)
    else:
        cost = _cost_wrapnormal(args)
    return cost > BYTE_LIMIT


# --------------------------------------------------------------------------
# The worker: calls and their checks
# --------------------------------------------------------------------------

def _function(name):
    module = __import__(f"quorbel.comp.{name}", fromlist=[name])
    return getattr(module, name)


def _vectorcall(fn, args, kwnames):
    call = ctypes.pythonapi.PyObject_Vectorcall
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.py_object), ctypes.c_size_t,
                     ctypes.py_object]
    stack = (ctypes.py_object * max(len(args), 1))(*args)
    return call(fn, stack, len(args) - len(kwnames), kwnames)


def _invoke(fn, d):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        if d.vector_names is not None:
            return _vectorcall(fn, d.args, d.vector_names)
        return fn(*d.args, **d.kwargs)


POISON = [np.uint64(0x7FF4DEADBEEF0001), np.uint64(0xFFF8BADC0FFEE002)]


def _poison(nbytes, pattern):
    """Fills and frees blocks of the result's size, so that an uninitialised
    output of the next call is likely to show the pattern."""
    for n in {nbytes // 8 + 2, max(nbytes // 8, 1)}:
        block = np.empty(n, np.uint64)
        block.fill(pattern)
        del block


def _snapshot(values):
    """What must not change: the bytes of every ndarray argument."""
    shots = []
    for value in values:
        if (isinstance(value, np.ndarray) and _real_size(value) <= 4096
                and np.ndarray.dtype.__get__(value) != object):
            shots.append((value, np.ndarray.tobytes(value.view(np.ndarray))))
    return shots


def _outcome(fn, d):
    try:
        return _invoke(fn, d), None
    except BaseException as exc:  # noqa: B902 - every kind is judged below
        return None, exc


def _entries(exc):
    names, tb = [], exc.__traceback__
    while tb is not None:
        names.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    return names


# Calls repeated to tell a reference kept by every call from one that the
# interpreter keeps once.
REPEATS = 8


def _reference_counts(values):
    """The reference counts of `values`, read one at a time into C integers:
    a list of them would itself hold small ints, which may be arguments of
    the call (an array's count of 4 is the int 4)."""
    return array("q", (sys.getrefcount(v) for v in values))


def _shared_by_interpreter(value):
    """Objects that any code, the interpreter's own caches among them, holds
    and drops references to: singletons, small ints and types.  From
    CPython 3.12 on their counts never change (they are immortal); before,
    a call may leave one more or one fewer reference to them that is not
    the call's own (the warnings registry keeps its filter version, an
    int, and ctypes its array types by length)."""
    return (value is None or value is True or value is False or value is Ellipsis
            or value is NotImplemented or isinstance(value, type)
            or (type(value) is int and -5 <= value <= 256))


def _references_kept(fn, d, values):
    """A problem when the call of draw d keeps or drops references to its
    arguments, or None.  Any change counts for an object of the caller's
    own; for one the interpreter shares, only a change that comes back
    with every call, seen over REPEATS more calls."""
    before = _reference_counts(values)
    _outcome(fn, d)
    after = _reference_counts(values)
    if after == before:
        return None
    for value, old, new in zip(values, before, after):
        if new != old and not _shared_by_interpreter(value):
            return (f"reference counts of the arguments changed: {list(before)} -> "
                    f"{list(after)}")
    for _ in range(REPEATS):
        _outcome(fn, d)
    repeated = _reference_counts(values)
    if any(abs(new - old) >= REPEATS for old, new in zip(after, repeated)):
        return (f"reference counts of the arguments change with every call: {list(after)} -> "
                f"{list(repeated)} over {REPEATS} calls")
    return None


def check_call(name, fn, d, expected):
    """Makes the call of draw d; returns (outcome name, problem or None)."""
    values = list(d.args) + list(d.kwargs.values())
    shots = _snapshot(values)
    kept = _references_kept(fn, d, values)
    _poison(expected.nbytes, POISON[0])
    result, exc = _outcome(fn, d)
    problem = None
    if exc is not None:
        outcome = type(exc).__name__
        entry = f"quorbel.comp.{name}.{name}"
        if not isinstance(exc, DOCUMENTED):
            problem = f"{outcome} is no documented outcome: {exc!r}"
        elif entry not in _entries(exc):
            problem = f"{outcome} without the traceback entry {entry}: {exc!r}"
        elif d.equivalent:
            problem = f"an equivalent call raised {exc!r}"
        del exc
    else:
        outcome = "result"
        problem = _check_result(name, fn, d, result, expected)
        del result
    if any(np.ndarray.tobytes(value.view(np.ndarray)) != before for value, before in shots):
        problem = problem or "an argument array was written"
    return outcome, problem or kept


def _check_result(name, fn, d, result, expected):
    if type(result) is not np.ndarray:
        return f"result of type {type(result).__name__}"
    if result.dtype.type not in RESULT_TYPES[name]:
        return f"result of element type {result.dtype}"
    if not 1 <= result.ndim <= 3 or result.size * result.itemsize > BYTE_LIMIT:
        return f"result of shape {result.shape}"
    _poison(result.nbytes, POISON[1])
    again, exc = _outcome(fn, d)
    if exc is not None:
        return f"the same call raised {exc!r} the second time"
    if (again.shape, again.dtype, again.strides) != (result.shape, result.dtype, result.strides):
        return f"the second call gave {again.dtype} {again.shape} after {result.dtype} {result.shape}"
    if again.tobytes() != result.tobytes():
        return "the second call gave other bits (uninitialised output?)"
    problem = _oracle_problem(name, d, result)
    if problem is not None:
        return problem
    if d.equivalent:
        if (result.shape, result.dtype) != (expected.shape, expected.dtype):
            return (f"an equivalent call gave {result.dtype} {result.shape} instead of "
                    f"{expected.dtype} {expected.shape}")
        scale = float(np.abs(expected).max(initial=0.0))
        if not np.allclose(result, expected, rtol=0, atol=1e-12 * scale + 1e-300,
                           equal_nan=True):
            return "an equivalent call gave other values"
    return None


def _plain_arguments(name, d):
    """The arguments by parameter when every array is a plain, finite
    float64 or complex128 ndarray and every number an integer: those whose
    result the NumPy oracles of conftest can give."""
    args = _bind(name, d)
    if args is None:
        return None
    for (value, kind), arg in zip(BASES[name][d.base], args):
        if kind == "array":
            if (type(arg) is not np.ndarray or arg.dtype.type not in (np.float64, np.complex128)
                    or not 0 < arg.size <= 4096 or not np.isfinite(arg).all()
                    or np.abs(arg).max() > 1e100):
                return None
        elif not isinstance(arg, (int, np.integer)):
            return None
    return args


def _oracle_problem(name, d, result):
    """For the Gabor transforms of plain arguments (odd lattices among
    them, from sizes one off the valid ones): the result against the
    defining sums."""
    if name not in ("gaborfwd", "gaborfwdhalf", "gaborinv", "gaborinvhalf"):
        return None
    args = _plain_arguments(name, d)
    if args is None:
        return None
    import conftest
    if name in ("gaborfwd", "gaborfwdhalf"):
        f, g, a, M, pt = args
        rows = int(M) // 2 + 1 if name == "gaborfwdhalf" else None
        expected = conftest.reference(f, g, int(a), int(M), int(pt) != 0, rows)
        scale = np.abs(f).max() * np.abs(g).max() * max(f.shape[0], g.size)
        coefficients = f
    else:
        coef, g, a = args[:3]
        pt = args[-1]
        coefficients = coef
        if name == "gaborinvhalf":
            coef = conftest.hermitian_extension(coef, int(args[3]))
        expected = conftest.inverse_reference(coef, g, int(a), int(pt) != 0)
        if name == "gaborinvhalf":
            expected = expected.real
        scale = np.abs(coef).max() * np.abs(g).max() * coef.shape[0] * coef.shape[1]
    if result.shape != expected.shape:
        return f"result of shape {result.shape}, the defining sum's is {expected.shape}"
    if not np.allclose(result, expected, rtol=0, atol=1e-12 * scale + 1e-300):
        return (f"the result differs from the defining sum by "
                f"{np.abs(result - expected).max():.3g} (scale {scale:.3g}) with "
                f"{type(coefficients).__name__}")
    return None


def _limit_address_space():
    # Not under AddressSanitizer, which reserves terabytes of shadow memory.
    if os.environ.get("QUORBEL_SANITIZED") == "1":
        return
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def _expected(name, fn):
    """The results of the valid calls, from contiguous arrays."""
    results = []
    for base in BASES[name]:
        results.append(fn(*[value for value, _ in base]))
    return results


def worker(name, count):
    """Makes `count` calls of module `name`; one line per call before it is
    made, one per problem, a summary at the end."""
    faulthandler.enable()   # a crash also prints where it happened
    _limit_address_space()
    fn = _function(name)
    expected = _expected(name, fn)
    outcomes, problems = {}, 0
    out = sys.stdout
    for index, d in draws(name, count):
        out.write(f"CALL {index} {d.describe(name)}\n")
        out.flush()
        outcome, problem = check_call(name, fn, d, expected[d.base])
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        if problem is not None:
            problems += 1
            out.write(f"FAIL {index} {d.describe(name)} :: {problem}\n")
    summary = ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items()))
    out.write(f"DONE {count} calls, {draws.left_out} left out as too large; {summary}\n")
    out.flush()


def replay(name, index):
    """Makes draw `index` of module `name` again in this process."""
    rng = np.random.default_rng([SEED, MODULES.index(name)])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(index + 1):
            d = draw(name, rng)
    print(d.describe(name), "- left out" if too_large(name, d) else "")
    fn = _function(name)
    print(check_call(name, fn, d, _expected(name, fn)[d.base]))


# --------------------------------------------------------------------------
# The test
# --------------------------------------------------------------------------

def _run_worker(name):
    """Runs the batch of `name`; returns (summary, failures, fatal problem).
    The worker's output is read as it comes, so that a call that makes no
    progress for CALL_TIMEOUT seconds is caught as a hang."""
    with tempfile.TemporaryFile() as stderr:
        process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--worker", name,
             str(CALLS_PER_MODULE)],
            stdout=subprocess.PIPE, stderr=stderr, bufsize=0,
            cwd=os.path.dirname(os.path.abspath(__file__)))
        last, failures, summary, fatal = None, [], None, None
        pending = b""
        try:
            fd = process.stdout.fileno()
            while True:
                ready, _, _ = select.select([fd], [], [], CALL_TIMEOUT)
                if not ready:
                    fatal = f"no progress for {CALL_TIMEOUT} s: hung in the call {last}"
                    break
                chunk = os.read(fd, 1 << 16)
                if not chunk:
                    break
                *lines, pending = (pending + chunk).split(b"\n")
                for line in lines:
                    line = line.decode(errors="replace")
                    if line.startswith("CALL "):
                        last = line[5:]
                    elif line.startswith("FAIL "):
                        failures.append(line[5:])
                    elif line.startswith("DONE "):
                        summary = line[5:]
        finally:
            if process.poll() is None and fatal is not None:
                process.kill()
            process.wait()
            process.stdout.close()
        stderr.seek(0)
        errors = stderr.read().decode(errors="replace")
    if fatal is None and (process.returncode != 0 or summary is None):
        fatal = (f"worker ended with status {process.returncode} after the call {last}\n"
                 f"{errors[-3000:]}")
    return summary, failures, fatal


@pytest.mark.parametrize("name", MODULES)
def test_hostile_calls_end_in_a_result_or_a_documented_error(name):
    start = time.monotonic()
    summary, failures, fatal = _run_worker(name)
    elapsed = time.monotonic() - start
    print(f"{name}: {CALLS_PER_MODULE} hostile calls in {elapsed:.1f} s "
          f"({len(MODULES) * CALLS_PER_MODULE} over the nine modules); {summary}")
    reproduce = f"reproduce with: python {os.path.basename(__file__)} {name} INDEX"
    assert fatal is None, f"{fatal}\n{reproduce}"
    assert not failures, "\n".join(failures[:20] + [reproduce])


# The reference check itself, on callables with a planted fault: one that
# keeps its arguments on every call, one that keeps them on its first call
# only (as a cache would).  Every call that keeps a reference is caught; a
# reference kept once is caught for the caller's own objects and let pass
# for the objects the interpreter shares.  Small ints are immortal from
# CPython 3.12 on: their counts never change, whatever a call keeps.
MORTAL_SMALL_INTS = sys.version_info < (3, 12)


def _keeping(every_call):
    kept = []

    def fn(*args):
        if every_call or not kept:
            kept.append(args)
    return fn


@pytest.mark.parametrize("every_call, value, caught", [
    (True, np.arange(3.0), True),
    (True, IntSubclass(4), True),
    (True, 4, MORTAL_SMALL_INTS),
    (False, np.arange(3.0), True),
    (False, 4.5, True),
    (False, 4, False),
    (False, None, False),
], ids=["every call, array", "every call, int subclass", "every call, small int",
        "once, array", "once, float", "once, small int", "once, None"])
def test_reference_check_catches_kept_references(every_call, value, caught):
    d = Draw(0, [value], ["planted"])
    problem = _references_kept(_keeping(every_call), d, [value])
    assert (problem is not None) == caught, problem
    if caught:
        assert problem.startswith("reference counts of the arguments chang")


def test_reference_check_passes_a_call_that_keeps_nothing():
    value = np.arange(3.0)
    d = Draw(0, [value, 4, None], ["f", "a", "pt"])
    assert _references_kept(lambda *args: None, d, [value, 4, None]) is None


if __name__ == "__main__":
    if sys.argv[1] == "--worker":
        worker(sys.argv[2], int(sys.argv[3]))
    else:
        replay(sys.argv[1], int(sys.argv[2]))
