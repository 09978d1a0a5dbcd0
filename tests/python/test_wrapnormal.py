"""quorbel.comp.wrapnormal: the periodized Gaussian against a direct NumPy
evaluation of its sum, known values, symmetry and norm, the real and the
modulated route, widths without a meaningful count of periods, and the
module's errors."""

import inspect
import subprocess
import sys
from fractions import Fraction

import numpy as np
import pytest

import quorbel.comp.wrapnormal as module
from quorbel.comp.wrapnormal import wrapnormal


def periodized_sum(L, w=1.0, c_t=0.0, c_f=0.0):
    """Sample l: the sum over k = -nk ... nk of
    exp(-pi (l + c_t - k L)^2 / (L w)) exp(2 pi i c_f (l / L - k)), with
    nk = ceil(4 / sqrt(L / sqrt(w))) periods on each side, divided by the
    2-norm of the L samples."""
    nk = int(np.ceil(4.0 / np.sqrt(L / np.sqrt(w))))
    l = np.arange(L)[:, None]
    k = np.arange(-nk, nk + 1)[None, :]
    terms = np.exp(-np.pi * (l + c_t - k * L) ** 2 / (L * w))
    if c_f != 0:
        terms = terms * np.exp(2j * np.pi * c_f * (l / L - k))
    g = terms.sum(axis=1)
    return g / np.linalg.norm(g)


# --------------------------------------------------------------------------
# Values
# --------------------------------------------------------------------------

LENGTHS = [1, 2, 3, 4, 5, 15, 16, 17, 100, 1001]


@pytest.mark.parametrize("c_t", [0, 1, -2.5, 7])
@pytest.mark.parametrize("w", [0.25, 1.0, 3.7, 100.0])
@pytest.mark.parametrize("L", LENGTHS)
def test_real_window_equals_sum(L, w, c_t):
    g = wrapnormal(L, w, c_t)
    assert g.dtype == np.float64 and g.shape == (L,)
    np.testing.assert_allclose(g, periodized_sum(L, w, c_t), rtol=1e-12, atol=1e-15)


@pytest.mark.parametrize("c_f", [1, 0.5, -3, 2.25])
@pytest.mark.parametrize("c_t", [0, 1.5])
@pytest.mark.parametrize("w", [0.5, 1.0, 20.0])
@pytest.mark.parametrize("L", [2, 7, 16, 33, 256])
def test_modulated_window_equals_sum(L, w, c_t, c_f):
    # Modulated periods may cancel (for one sample with c_t = 1.5 and
    # c_f = 0.5 completely), so samples are compared to the unit norm of the
    # window, not relative to their own size.
    g = wrapnormal(L, w, c_t, c_f)
    assert g.dtype == np.complex128 and g.shape == (L,)
    np.testing.assert_allclose(g, periodized_sum(L, w, c_t, c_f), rtol=0, atol=1e-13)


KNOWN = [
    ((4,), [0.837773, 0.382683, 0.072406, 0.382683]),
    ((4, 1.0, 0, 0), [0.837773, 0.382683, 0.072406, 0.382683]),
    ((4, 1.0, 1), [0.382683, 0.072406, 0.382683, 0.837773]),
    ((4, 1.0, 0, 1), [0.837773, 0.382683j, -0.072406, -0.382683j]),
    ((1,), [1.0]),
    ((1, 5.0), [1.0]),
]


@pytest.mark.parametrize("args,expected", KNOWN, ids=[str(k[0]) for k in KNOWN])
def test_known_values(args, expected):
    g = wrapnormal(*args)
    expected = np.array(expected)
    assert g.dtype == (np.complex128 if expected.dtype.kind == "c" else np.float64)
    np.testing.assert_allclose(g.real, expected.real, rtol=0, atol=5.01e-7)
    np.testing.assert_allclose(g.imag, expected.imag, rtol=0, atol=5.01e-7)


def test_defaults_are_one_zero_zero():
    np.testing.assert_array_equal(wrapnormal(12), wrapnormal(12, 1.0, 0, 0))
    np.testing.assert_array_equal(wrapnormal(L=12), wrapnormal(12, w=1.0, c_t=0, c_f=0))
    np.testing.assert_array_equal(wrapnormal(12, c_t=2), wrapnormal(12, 1.0, 2))
    np.testing.assert_array_equal(wrapnormal(12, c_f=1), wrapnormal(12, 1.0, 0, 1))


@pytest.mark.parametrize("w", [0.3, 1.0, 8.0])
@pytest.mark.parametrize("L", [2, 5, 16, 99])
def test_centred_window_is_symmetric_with_unit_norm(L, w):
    g = wrapnormal(L, w)
    # Samples l and L - l sum different ranges of periods; the first period
    # left out weighs at most exp(-pi nk^2 L / w) <= exp(-16 pi / sqrt(w)).
    truncation = np.exp(-16 * np.pi / np.sqrt(w))
    np.testing.assert_allclose(g[1:], g[:0:-1], rtol=1e-13, atol=truncation)
    assert np.argmax(g) == 0
    np.testing.assert_allclose(np.sum(g * g), 1.0, rtol=1e-14)


@pytest.mark.parametrize("c_t,c_f", [(0, 0.5), (2.5, 1), (-1, -2.75), (0, np.float64(3))])
@pytest.mark.parametrize("L", [1, 3, 16, 64])
def test_modulated_window_has_unit_norm(L, c_t, c_f):
    g = wrapnormal(L, 2.0, c_t, c_f)
    np.testing.assert_allclose(np.vdot(g, g).real, 1.0, rtol=1e-14)


@pytest.mark.parametrize("c_f", [1, -2, 5])
@pytest.mark.parametrize("c_t", [0, 3])
@pytest.mark.parametrize("L", [4, 9, 32])
def test_integer_shift_modulates_the_real_window(L, c_t, c_f):
    g = wrapnormal(L, 1.5, c_t, c_f)
    real = wrapnormal(L, 1.5, c_t)
    np.testing.assert_allclose(g, real * np.exp(2j * np.pi * c_f * np.arange(L) / L),
                               rtol=0, atol=1e-14)


def test_time_shift_rotates_the_window():
    g = wrapnormal(20, 1.0)
    np.testing.assert_allclose(wrapnormal(20, 1.0, 3), np.roll(g, -3), rtol=1e-13)
    np.testing.assert_allclose(wrapnormal(20, 1.0, -3), np.roll(g, 3), rtol=1e-13)


def test_time_shift_far_outside_the_period_is_not_wrapped():
    g = wrapnormal(16, 1.0, 48)
    np.testing.assert_allclose(g, periodized_sum(16, 1.0, 48), rtol=1e-12)
    assert not np.allclose(g, wrapnormal(16, 1.0, 0))


@pytest.mark.parametrize("args,dtype", [((0,), np.float64), ((0, 2.0, 1), np.float64),
                                        ((0, 1.0, 0, 1), np.complex128),
                                        ((np.int64(0),), np.float64)])
def test_zero_length_gives_empty_array(args, dtype):
    g = wrapnormal(*args)
    assert g.shape == (0,) and g.dtype == dtype


def test_single_sample_modulated_has_unit_modulus():
    g = wrapnormal(1, 1.0, 0, 0.5)
    assert g.dtype == np.complex128
    np.testing.assert_allclose(abs(g), [1.0], rtol=1e-14)
    np.testing.assert_allclose(g, periodized_sum(1, 1.0, 0, 0.5), rtol=1e-12)


# --------------------------------------------------------------------------
# The frequency shift chooses the route
# --------------------------------------------------------------------------

class EqualsZero:
    """Compares equal to 0 by a truthy non-bool; never converted."""

    def __eq__(self, other):
        return "yes" if other == 0 else ""

    __hash__ = None


class NotZero:
    def __eq__(self, other):
        return 0

    __hash__ = None

    def __float__(self):
        return 1.0


REAL_ROUTE = [0, 0.0, -0.0, False, np.float64(0.0), np.int64(0), 0j, Fraction(0),
              EqualsZero()]
COMPLEX_ROUTE = [(1, 1.0), (0.5, 0.5), (True, 1.0), (np.float64(0.5), 0.5), (-3, -3.0),
                 (Fraction(1, 4), 0.25), (NotZero(), 1.0), (5e-324, 5e-324)]


@pytest.mark.parametrize("c_f", REAL_ROUTE,
                         ids=["0", "0.0", "-0.0", "False", "float64 0", "int64 0", "0j",
                              "Fraction 0", "__eq__ truthy"])
def test_zero_frequency_shift_takes_the_real_route(c_f):
    g = wrapnormal(10, 2.0, 1, c_f)
    assert g.dtype == np.float64
    np.testing.assert_array_equal(g, wrapnormal(10, 2.0, 1))


@pytest.mark.parametrize("c_f,value", COMPLEX_ROUTE,
                         ids=["1", "0.5", "True", "float64 0.5", "-3", "Fraction 1/4",
                              "__eq__ falsy", "denormal"])
def test_nonzero_frequency_shift_takes_the_complex_route(c_f, value):
    g = wrapnormal(10, 2.0, 1, c_f)
    assert g.dtype == np.complex128
    np.testing.assert_array_equal(g, wrapnormal(10, 2.0, 1, value))


def test_nan_frequency_shift_takes_the_complex_route():
    g = wrapnormal(6, 1.0, 0, float("nan"))
    assert g.dtype == np.complex128 and g.shape == (6,)
    assert np.all(np.isnan(g))


def test_width_and_shift_given_as_integers():
    np.testing.assert_array_equal(wrapnormal(9, 2, 1), wrapnormal(9, 2.0, 1.0))
    np.testing.assert_array_equal(wrapnormal(9, np.int32(2), np.int64(1), 1),
                                  wrapnormal(9, 2.0, 1.0, 1.0))
    np.testing.assert_array_equal(wrapnormal(np.int16(9), True), wrapnormal(9, 1.0))


# --------------------------------------------------------------------------
# Widths without a meaningful count of periods
# --------------------------------------------------------------------------

# No Gaussian for a width that is not positive: every sample is zero (the
# library writes zeros rather than NaN or infinity).
@pytest.mark.parametrize("c_f", [0, 1])
@pytest.mark.parametrize("w", [0.0, -0.0, -1.0, float("nan"), -float("inf")])
def test_width_not_positive_gives_zeros(w, c_f):
    g = wrapnormal(12, w, 0, c_f)
    assert g.shape == (12,)
    np.testing.assert_array_equal(g, np.zeros(12))


# An infinite or enormous width is a flat window: the count of periods is
# bounded, and the call returns promptly with 1/sqrt(L) in every sample
# (times the modulation of an integer frequency shift).
@pytest.mark.parametrize("c_f", [0, 1])
@pytest.mark.parametrize("w", [float("inf"), 1e300, 1e30])
@pytest.mark.parametrize("L", [1, 7, 64])
def test_huge_width_gives_flat_window(L, w, c_f):
    g = wrapnormal(L, w, 0, c_f)
    flat = np.exp(2j * np.pi * c_f * np.arange(L) / L) / np.sqrt(L)
    np.testing.assert_allclose(g, flat if c_f else flat.real, rtol=0, atol=1e-9)


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message (None: NumPy's own)
# --------------------------------------------------------------------------

class IndexDisagreesWithInt:
    def __index__(self):
        return 4

    def __int__(self):
        return 8


class EqualityFails:
    def __eq__(self, other):
        raise ArithmeticError("no equality")

    __hash__ = None


def _count(kind, expected, given):
    ending = "" if expected == 1 else "s"
    return f"wrapnormal() takes {kind} {expected} positional argument{ending} ({given} given)"


ERRORS = [
    ("no arguments", (), {}, TypeError, _count("at least", 1, 0)),
    ("five positional", (4, 1.0, 0, 0, 0), {}, TypeError, _count("at most", 4, 5)),
    ("L missing", (), {"w": 1.0}, TypeError, _count("at least", 1, 0)),
    ("multiple values", (4,), {"L": 4}, TypeError,
     "wrapnormal() got multiple values for keyword argument 'L'"),
    ("unexpected keyword", (4,), {"width": 1.0}, TypeError,
     "wrapnormal() got an unexpected keyword argument 'width'"),
    ("negative L", (-1,), {}, ValueError, "negative dimensions are not allowed"),
    # the array is made before anything is converted
    ("negative L, bad width", (-1, "x"), {}, ValueError, "negative dimensions are not allowed"),
    ("negative L, complex route", (-1, 1.0, 0, 1), {}, ValueError,
     "negative dimensions are not allowed"),
    ("float L", (2.5,), {}, TypeError, None),
    ("string L", ("4",), {}, TypeError, None),
    ("tuple L", ((4,),), {}, TypeError, "an integer is required"),
    ("tuple L, complex route", ((2, 2), 1.0, 0, 1), {}, TypeError, "an integer is required"),
    ("string width", (4, "x"), {}, TypeError, "must be real number, not str"),
    ("None shift", (4, 1.0, None), {}, TypeError, "must be real number, not NoneType"),
    ("string frequency shift", (4, 1.0, 0, "x"), {}, TypeError, "must be real number, not str"),
    ("complex frequency shift", (4, 1.0, 0, 1j), {}, TypeError,
     "must be real number, not complex"),
    ("equality raises", (4, 1.0, 0, EqualityFails()), {}, ArithmeticError, "no equality"),
    ("__index__ and __int__ disagree", (IndexDisagreesWithInt(),), {}, TypeError,
     "array lengths do not match the sizes"),
    ("__index__ and __int__ disagree, complex route", (IndexDisagreesWithInt(), 1.0, 0, 1), {},
     TypeError, "array lengths do not match the sizes"),
]


@pytest.mark.parametrize("args,kwargs,exc,message", [e[1:] for e in ERRORS],
                         ids=[e[0] for e in ERRORS])
def test_errors(args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        wrapnormal(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message
    names = [entry.name for entry in info.traceback]
    assert names[1] == "quorbel.comp.wrapnormal.wrapnormal"


def test_length_beyond_32_bits_is_refused():
    # NumPy allocates the 16 GiB lazily where the system lets it; the module
    # then refuses the length before the library is entered.
    try:
        wrapnormal(2**31)
    except MemoryError:
        pytest.skip("NumPy cannot reserve 16 GiB here")
    except OverflowError as error:
        assert str(error) == "sizes should fit in a 32-bit signed integer"
    else:
        pytest.fail("a length of 2**31 reached the library")


# --------------------------------------------------------------------------
# Module and function objects
# --------------------------------------------------------------------------

def test_module_and_function_objects():
    assert module.__name__ == "quorbel.comp.wrapnormal"
    assert module.__doc__ == ("This module contains interface functions for the TESMAL computed\n"
                              "versions of periodized Gaussian calculation.\n\n")
    assert module.np is np
    assert module.__test__ == {}
    assert sys.modules["quorbel.comp.wrapnormal"] is module
    fn = module.wrapnormal
    assert fn.__name__ == "wrapnormal" and fn.__qualname__ == "wrapnormal"
    assert fn.__module__ == "quorbel.comp.wrapnormal"
    assert fn.__doc__ == ("Return the computed sampled, periodized Gaussian.\n"
                          "\n"
                          "    This is a computational subroutine, do not call it directly, use\n"
                          "    :func:`~quorbel.fourier.pgauss.pgauss` instead.\n"
                          "    ")
    assert fn.__defaults__ == (1.0, 0, 0)
    assert [type(d) for d in fn.__defaults__] == [float, int, int]
    sig = inspect.signature(fn)
    assert [(p.name, p.default) for p in sig.parameters.values()] == [
        ("L", inspect.Parameter.empty), ("w", 1.0), ("c_t", 0), ("c_f", 0)]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
               for p in sig.parameters.values())


def test_only_the_init_function_is_exported():
    nm = subprocess.run(["nm", "-D", "--defined-only", module.__file__],
                        capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm not available")
    symbols = [line.split()[-1] for line in nm.stdout.splitlines() if line.count(" ") >= 2]
    assert symbols == ["PyInit_wrapnormal"]


def test_needs_no_fftw():
    # the module computes no transform: it records the math library but not
    # FFTW among the shared libraries it needs
    readelf = subprocess.run(["readelf", "-d", module.__file__], capture_output=True, text=True)
    if readelf.returncode != 0:
        pytest.skip("readelf not available")
    needed = [line.split("[")[1].rstrip("]") for line in readelf.stdout.splitlines()
              if "(NEEDED)" in line]
    assert any(name.startswith("libm.") for name in needed), needed
    assert not any("fftw" in name for name in needed), needed
