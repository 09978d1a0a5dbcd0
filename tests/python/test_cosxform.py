"""quorbel.comp.cosxform and quorbel.comp.sinxform, the twin modules of the
orthonormal cosine and sine transforms: results against SciPy's transforms
with norm='ortho', known values, round trips, shapes and layouts, the
accepted spellings of the type, and the modules' errors."""

import inspect
import subprocess
import sys

import numpy as np
import pytest
import scipy.fft

import quorbel.comp.cosxform as cos_module
import quorbel.comp.sinxform as sin_module
from conftest import EqualsTwoHashesElsewhere, random_array, stride_zero, unaligned
from quorbel.comp.cosxform import cosxform
from quorbel.comp.sinxform import sinxform

# (module function, SciPy oracle)
TWINS = [pytest.param(cosxform, scipy.fft.dct, id="cosxform"),
         pytest.param(sinxform, scipy.fft.dst, id="sinxform")]
TYPES = [1, 2, 3, 4]
DTYPES = ["float64", "complex128"]


def oracle(peer, x, type):
    """The orthonormal transform of every column of x (axis 0).  A column of
    one sample is its own transform for every type (SciPy has no type-I DCT
    of length 1)."""
    x = np.asarray(x)
    if x.shape[0] == 1:
        return x.copy()
    return peer(x, type, norm="ortho", axis=0)


def assert_transform(actual, expected):
    assert actual.shape == expected.shape
    assert actual.dtype == expected.dtype
    scale = max(np.abs(expected).max(initial=0.0), 1.0)
    np.testing.assert_allclose(actual, expected, rtol=0,
                               atol=4e-15 * scale * np.sqrt(max(expected.shape[0], 1)) * 8)


# --------------------------------------------------------------------------
# Results against SciPy
# --------------------------------------------------------------------------

# Lengths 1, 2 and odd ones, powers of two and a few random lengths (fixed
# seed) up to 300.
LENGTHS = [1, 2, 3, 4, 5, 7, 16, 33] + sorted(
    np.random.default_rng(7).integers(6, 300, 4).tolist())


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L", LENGTHS)
@pytest.mark.parametrize("type", TYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_one_dimensional_equals_scipy(rng, fn, peer, type, L, dtype):
    f = random_array(rng, (L,), dtype)
    assert_transform(fn(f, type), oracle(peer, f, type))


# Two-dimensional inputs in several memory layouts; each gives the same
# (L, W) data, so the result must be SciPy's transform of every column.
LAYOUTS = [
    ("row-major", lambda x: np.ascontiguousarray(x)),
    ("column-major", lambda x: np.asfortranarray(x)),
    ("every second row", lambda x: np.asfortranarray(np.repeat(x, 2, axis=0))[::2]),
    ("every second column of row-major", lambda x: np.repeat(x, 2, axis=1)[:, ::2]),
    ("transposed view", lambda x: np.ascontiguousarray(x.T).T),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,W", [(1, 3), (2, 2), (5, 3), (16, 4), (31, 2)])
@pytest.mark.parametrize("layout", [l[1] for l in LAYOUTS], ids=[l[0] for l in LAYOUTS])
@pytest.mark.parametrize("type", TYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_two_dimensional_transforms_every_column(rng, fn, peer, type, layout, L, W, dtype):
    data = random_array(rng, (L, W), dtype)
    f = layout(data)
    np.testing.assert_array_equal(f, data)
    c = fn(f, type)
    assert_transform(c, oracle(peer, data, type))
    assert c.flags.f_contiguous


# One-dimensional inputs that the library may not read as they are.
STRIDED = [
    ("step 2", lambda x: np.repeat(x, 2)[::2]),
    ("reversed", lambda x: x[::-1].copy()[::-1]),
    ("step 3 into a longer buffer", lambda x: np.repeat(x, 3)[1::3]),
    ("unaligned", unaligned),
    ("column of a row-major matrix", lambda x: np.repeat(x[:, None], 3, axis=1)[:, 1:2]),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("make", [s[1] for s in STRIDED], ids=[s[0] for s in STRIDED])
@pytest.mark.parametrize("type", TYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_strided_inputs_equal_scipy(rng, fn, peer, type, make, dtype):
    data = random_array(rng, (12,), dtype)
    f = make(data)
    np.testing.assert_array_equal(f.reshape(-1), data)
    assert_transform(fn(f, type), oracle(peer, data, type))


@pytest.mark.parametrize("type", TYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_complex_parts_are_transformed_separately(rng, fn, peer, type):
    re = random_array(rng, (9, 2), "float64")
    im = random_array(rng, (9, 2), "float64")
    c = fn(re + 1j * im, type)
    np.testing.assert_allclose(c.real, fn(re, type), rtol=0, atol=1e-14)
    np.testing.assert_allclose(c.imag, fn(im, type), rtol=0, atol=1e-14)
    # a purely imaginary input stays purely imaginary
    assert np.all(fn(1j * im, type).real == 0)


# --------------------------------------------------------------------------
# Known values (rounded to six decimals)
# --------------------------------------------------------------------------

X = [1.0, 2.0, 3.0, 4.0]
VALUES = [
    (cosxform, X, 1, [4.927993, -2.140299, 0.845510, -0.647395]),
    (cosxform, X, 2, [5, -2.230442, 0, -0.158513]),
    (cosxform, X, 3, [4.388955, -3.071930, 1.071930, -0.388955]),
    (cosxform, X, 4, [3.599737, -3.339911, 1.771408, -1.658012]),
    (sinxform, X, 1, [4.866245, -2.176251, 1.148765, -0.513743]),
    (sinxform, X, 2, [4.619398, -2, 1.913417, -1]),
    (sinxform, X, 3, [5.230442, -1.158513, 0.841487, -0.769558]),
    (sinxform, X, 4, [5.461538, -0.158015, 0.354667, 0.144388]),
    (cosxform, [1.0, 1.0, 1.0, 1.0], 2, [2, 0, 0, 0]),
    (cosxform, [1.0, 0.0, 0.0, 0.0], 3, [0.5, 0.5, 0.5, 0.5]),
    (sinxform, [0.0, 0.0, 0.0, 1.0], 3, [0.5, -0.5, 0.5, -0.5]),
    (cosxform, [1.0, 0.0], 1, [0.707107, 0.707107]),
    (cosxform, [1.0, 1.0], 1, [1.414214, 0]),
    (cosxform, [[1.0, 1.0], [2.0, 1.0], [3.0, 1.0], [4.0, 1.0]], 2,
     [[5, 2], [-2.230442, 0], [0, 0], [-0.158513, 0]]),
    (cosxform, [1 + 1j, 2 + 2j, 3 + 3j, 4 + 4j], 2,
     [5 + 5j, -2.230442 - 2.230442j, 0, -0.158513 - 0.158513j]),
]


@pytest.mark.parametrize("fn,f,type,expected", VALUES,
                         ids=[f"{v[0].__name__}-{i}" for i, v in enumerate(VALUES)])
def test_known_values(fn, f, type, expected):
    f = np.array(f)
    c = fn(f, type)
    assert c.dtype == f.dtype and c.shape == f.shape
    expected = np.array(expected, dtype=f.dtype)
    # each part within half a unit of the sixth decimal
    np.testing.assert_allclose(c.real, expected.real, rtol=0, atol=5.01e-7)
    np.testing.assert_allclose(c.imag, expected.imag, rtol=0, atol=5.01e-7)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("type", TYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_single_sample_is_returned_unchanged(fn, peer, type, dtype):
    f = np.array([-2.5 + 0.75j if dtype == "complex128" else -2.5], dtype)
    c = fn(f, type)
    assert c.shape == (1,) and c.dtype == f.dtype
    np.testing.assert_array_equal(c, f)
    assert not np.shares_memory(c, f)


# --------------------------------------------------------------------------
# Round trips and norms
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("forward,inverse", [(2, 3), (3, 2), (1, 1), (4, 4)])
@pytest.mark.parametrize("fn,peer", TWINS)
@pytest.mark.parametrize("L,W", [(2, 3), (7, 1), (64, 2)])
def test_round_trip_and_norm(rng, fn, peer, forward, inverse, dtype, L, W):
    f = random_array(rng, (L, W), dtype)
    c = fn(f, forward)
    np.testing.assert_allclose(np.linalg.norm(c, axis=0) if W > 1 else np.linalg.norm(c),
                               np.linalg.norm(f, axis=0) if W > 1 else np.linalg.norm(f),
                               rtol=1e-13)
    back = fn(c, inverse)
    np.testing.assert_allclose(back.reshape(L, W), f, rtol=0, atol=1e-13 * np.abs(f).max())


# --------------------------------------------------------------------------
# Shapes, element types, the type argument, the input
# --------------------------------------------------------------------------

SHAPES = [
    ((6,), (6,)),
    ((6, 1), (6,)),
    ((6, 3), (6, 3)),
    ((6, 0), (0,)),     # no columns: an empty one-dimensional array
    ((0,), (0,)),       # no samples: empty, the library is not entered
    ((0, 1), (0,)),
    ((0, 3), (0, 3)),
    ((0, 0), (0,)),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("shape,result", SHAPES, ids=[str(s[0]) for s in SHAPES])
@pytest.mark.parametrize("fn,peer", TWINS)
def test_result_shape_and_element_type(rng, fn, peer, shape, result, dtype):
    f = random_array(rng, shape, dtype)
    for type in TYPES:
        c = fn(f, type)
        assert c.shape == result
        assert c.dtype == np.dtype(dtype)
        if f.size:
            assert_transform(c.reshape(shape, order="F") if c.ndim == 1 else c,
                             oracle(peer, f, type))


@pytest.mark.parametrize("spelling", [2.0, np.int64(2), np.int32(2), np.float64(2.0), 2 + 0j,
                                      np.uint8(2)],
                         ids=["float", "int64", "int32", "float64", "complex", "uint8"])
@pytest.mark.parametrize("fn,peer", TWINS)
def test_type_spellings_equal_to_two(rng, fn, peer, spelling):
    f = random_array(rng, (5, 2), "complex128")
    np.testing.assert_array_equal(fn(f, spelling), fn(f, 2))


@pytest.mark.parametrize("fn,peer", TWINS)
def test_true_selects_type_one(rng, fn, peer):
    f = random_array(rng, (6,), "float64")
    np.testing.assert_array_equal(fn(f, True), fn(f, 1))
    np.testing.assert_array_equal(fn(f, np.True_), fn(f, 1))
    assert not np.allclose(fn(f, 1), fn(f, 2))


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("fn,peer", TWINS)
def test_input_is_unchanged(rng, fn, peer, dtype):
    for f in (random_array(rng, (8,), dtype), np.asfortranarray(random_array(rng, (8, 3), dtype)),
              random_array(rng, (8, 1), dtype), random_array(rng, (16,), dtype)[::2]):
        before = f.copy()
        for type in TYPES:
            fn(f, type)
        np.testing.assert_array_equal(f, before)


@pytest.mark.parametrize("fn,peer", TWINS)
def test_read_only_input_is_accepted(rng, fn, peer):
    f = random_array(rng, (8, 2), "float64")
    expected = fn(f, 3)
    f.flags.writeable = False
    np.testing.assert_array_equal(fn(f, 3), expected)


@pytest.mark.parametrize("fn,peer", TWINS)
def test_arguments_by_keyword(rng, fn, peer):
    f = random_array(rng, (8,), "float64")
    expected = fn(f, 4)
    np.testing.assert_array_equal(fn(f=f, type=4), expected)
    np.testing.assert_array_equal(fn(type=4, f=f), expected)
    np.testing.assert_array_equal(fn(f, type=4), expected)


# --------------------------------------------------------------------------
# Errors: (function, arguments, keywords), exception type, exact message
# --------------------------------------------------------------------------

F = np.arange(1.0, 9.0)
FMSG = "f data should be numpy.float64 or complex128"
TMSG = "type should be 1, 2, 3 or 4"
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"
TOO_LARGE = "sizes should fit in a 32-bit signed integer"


class ComparisonFails:
    def __ne__(self, other):
        raise ArithmeticError("no comparison")


class ReportsAnotherShape(np.ndarray):
    """An array whose shape attribute claims more samples than it holds."""

    @property
    def shape(self):
        return (100,)


def _count(name, given):
    return f"{name}() takes exactly 2 positional arguments ({given} given)"


def error_cases(name):
    return [
        ("no arguments", (), {}, TypeError, _count(name, 0)),
        ("one positional", (F,), {}, TypeError, _count(name, 1)),
        ("three positional", (F, 2, 3), {}, TypeError, _count(name, 3)),
        ("type missing", (), {"f": F}, TypeError, _count(name, 1)),
        ("f missing", (), {"type": 2}, TypeError, _count(name, 0)),
        ("multiple values", (F, 2), {"f": F},
         TypeError, f"{name}() got multiple values for keyword argument 'f'"),
        ("unexpected keyword", (F, 2), {"kind": 2},
         TypeError, f"{name}() got an unexpected keyword argument 'kind'"),
        ("int64 data, invalid type too", (np.arange(8), 7), {}, TypeError, FMSG),
        ("float32 data", (F.astype(np.float32), 2), {}, TypeError, FMSG),
        ("complex64 data", (F.astype(np.complex64), 2), {}, TypeError, FMSG),
        ("bool data", (F > 3, 2), {}, TypeError, FMSG),
        ("type 0", (F, 0), {}, TypeError, TMSG),
        ("type 5", (F, 5), {}, TypeError, TMSG),
        ("type 2.5", (F, 2.5), {}, TypeError, TMSG),
        ("type '1'", (F, "1"), {}, TypeError, TMSG),
        ("type None", (F, None), {}, TypeError, TMSG),
        ("type 2+1j", (F, 2 + 1j), {}, TypeError, TMSG),
        ("type -1 on complex data", (F + 0j, -1), {}, TypeError, TMSG),
        ("type comparison raises", (F, ComparisonFails()), {}, ArithmeticError, "no comparison"),
        ("f a list", ([1.0, 2.0], 2), {}, AttributeError, None),
        ("f zero-dimensional", (np.array(1.0), 2), {}, IndexError, None),
        ("f a NumPy scalar", (np.float64(1.0), 2), {}, IndexError, None),
        ("f three-dimensional", (F.reshape(2, 2, 2), 2), {}, TypeError,
         "f should have one or two dimensions"),
        ("f big-endian", (F.astype(">f8"), 2), {}, ValueError, BIG_ENDIAN),
        ("f big-endian complex, two-dimensional", (F.reshape(4, 2).astype(">c16"), 2), {},
         ValueError, BIG_ENDIAN),
        ("type hashing differently", (F, EqualsTwoHashesElsewhere()), {}, KeyError, None),
        # the input view is taken before the mapping is consulted
        ("type hashing differently, big-endian f",
         (F.astype(">f8"), EqualsTwoHashesElsewhere()), {}, ValueError, BIG_ENDIAN),
        ("type unhashable", (F, np.array(3)), {}, TypeError, None),
        ("more samples than the library takes", (stride_zero((2**31,)), 2), {},
         OverflowError, TOO_LARGE),
        ("more columns than the library takes", (stride_zero((1, 2**31)), 2), {},
         OverflowError, TOO_LARGE),
        ("shape disagreeing with the buffer", (F.view(ReportsAnotherShape), 2), {},
         TypeError, "array lengths do not match the sizes"),
    ]


ERRORS = [(fn,) + case[1:] for fn in (cosxform, sinxform) for case in error_cases(fn.__name__)]
ERROR_IDS = [f"{fn.__name__}: {case[0]}" for fn in (cosxform, sinxform)
             for case in error_cases(fn.__name__)]


@pytest.mark.parametrize("fn,args,kwargs,exc,message", ERRORS, ids=ERROR_IDS)
def test_errors(fn, args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message
    # the call's traceback entry follows the test's own frame (an exception
    # raised inside a comparison adds its frame after it)
    names = [entry.name for entry in info.traceback]
    assert names[1] == f"quorbel.comp.{fn.__name__}.{fn.__name__}"


def test_key_error_names_the_type():
    key = EqualsTwoHashesElsewhere()
    with pytest.raises(KeyError) as info:
        cosxform(F, key)
    assert info.value.args == (key,)


# --------------------------------------------------------------------------
# Module and function objects
# --------------------------------------------------------------------------

def _function_doc(kind):
    return (f"Function that computes {kind}\n"
            "\n"
            "    This is a computational subroutine, do not call it directly, use\n"
            f"    :func:`~quorbel.fourier.{kind}.{kind}i`, :func:`~quorbel.fourier.{kind}.{kind}ii`,\n"
            f"    :func:`~quorbel.fourier.{kind}.{kind}iii` or func:`~quorbel.fourier.{kind}.{kind}iv`\n"
            "    instead.\n"
            "    ")


@pytest.mark.parametrize("module,name,kind", [(cos_module, "cosxform", "dct"),
                                              (sin_module, "sinxform", "dst")])
def test_module_and_function_objects(module, name, kind):
    assert module.__name__ == "quorbel.comp." + name
    assert module.__doc__ == ("This module contains interface functions for the TESMAL computed\n"
                              f"versions of {kind} calculations.\n\n")
    assert module.np is np
    assert module.__test__ == {}
    assert sys.modules["quorbel.comp." + name] is module
    fn = getattr(module, name)
    assert fn.__name__ == name and fn.__qualname__ == name
    assert fn.__module__ == "quorbel.comp." + name
    assert fn.__doc__ == _function_doc(kind)
    assert fn.__doc__.splitlines()[4].startswith("    :func:") and " or func:`" in fn.__doc__
    assert fn.__defaults__ is None
    sig = inspect.signature(fn)
    assert list(sig.parameters) == ["f", "type"]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD and p.default is p.empty
               for p in sig.parameters.values())


def test_only_the_init_functions_are_exported():
    nm = subprocess.run(["nm", "-D", "--defined-only", cos_module.__file__, sin_module.__file__],
                        capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm not available")
    symbols = [line.split()[-1] for line in nm.stdout.splitlines() if line.count(" ") >= 2]
    assert sorted(symbols) == ["PyInit_cosxform", "PyInit_sinxform"]
