"""quorbel.comp.gaborinv: results against the defining synthesis sums for
every element type it converts, the adjoint of gaborfwd, windows read on
their first L samples, the conversions of its inputs, and the order of its
checks.  What it shares with gaborinvhalf (shapes and layouts, the values of
pt, reconstruction with dual windows, the copies of inputs it must not read
as they are, the common refusals) is tested with both in
test_inverse_modules.py."""

import numpy as np
import pytest

from conftest import (A_MSG, ADJOINT_LATTICES, BIG_ENDIAN, COEF_DIM_MSG, INVERSE_LATTICES,
                      LENGTHS_MSG, PT_MSG, Disagrees, assert_raises_exactly, assert_signals,
                      inverse_reference, random_array)
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborinv import gaborinv


# (coef, g) element types; all but complex128 are converted by astype.
DTYPES = [
    ("complex128", "complex128"),
    ("float64", "float64"),
    ("complex64", "float32"),
    ("int64", "int32"),
]
# Coefficient shapes from (M, N): two-dimensional, one channel, three.
SHAPES = [lambda M, N: (M, N), lambda M, N: (M, N, 1), lambda M, N: (M, N, 3)]


def numeric_array(rng, shape, dtype):
    if np.dtype(dtype).kind in "iu":
        return rng.integers(-5, 6, shape).astype(dtype)
    return random_array(rng, shape, dtype)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("shape", SHAPES, ids=["MxN", "MxNx1", "MxNx3"])
@pytest.mark.parametrize("cdtype,gdtype", DTYPES)
@pytest.mark.parametrize("L,gl,a,M", INVERSE_LATTICES)
def test_result_equals_defining_sum(rng, L, gl, a, M, cdtype, gdtype, shape, pt):
    c = numeric_array(rng, shape(M, L // a), cdtype)
    g = numeric_array(rng, (gl,), gdtype)
    f = gaborinv(c, g, a, pt)
    assert f.dtype == np.complex128
    expected = inverse_reference(c.astype(complex), g.astype(complex), a, pt)
    assert_signals(f, expected, c, g)


def test_window_beyond_L_is_read_on_its_first_L_samples(rng):
    c = random_array(rng, (6, 4), "complex128")
    g = random_array(rng, (40,), "complex128")
    g2 = g.copy()
    g2[24:] = rng.standard_normal(16)
    np.testing.assert_array_equal(gaborinv(c, g, 6, 0), gaborinv(c, g2, 6, 0))
    np.testing.assert_array_equal(gaborinv(c, g, 6, 0), gaborinv(c, g[:24].copy(), 6, 0))


@pytest.mark.parametrize("a", [2.0, np.int32(2), np.float64(2.0), True])
def test_integral_a_of_other_types(rng, a):
    c = random_array(rng, (4, 8), "complex128")
    g = random_array(rng, (8,), "complex128")
    expected = gaborinv(c, g, int(a), 0)
    np.testing.assert_array_equal(gaborinv(c, g, a, 0), expected)


def test_big_endian_real_input_is_converted(rng):
    # astype runs for every element type other than complex128, byte order
    # included: a big-endian float64 array becomes a native complex128 copy
    c = random_array(rng, (4, 8), "float64")
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborinv(c.astype(">f8"), g.astype(">f8"), 2, 0),
                                  gaborinv(c, g, 2, 0))


# --------------------------------------------------------------------------
# Adjoint of gaborfwd
# --------------------------------------------------------------------------

@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("W", [1, 2])
@pytest.mark.parametrize("L,gl,a,M", ADJOINT_LATTICES)
def test_adjoint_of_gaborfwd(rng, L, gl, a, M, W, pt):
    f = random_array(rng, (L, W), "complex128")
    g = random_array(rng, (gl,), "complex128")
    c = random_array(rng, (M, L // a, W), "complex128")
    lhs = np.vdot(c, gaborfwd(f, g, a, M, pt))       # <T f, c>
    rhs = np.vdot(gaborinv(c, g, a, pt), f)           # <f, T* c>
    np.testing.assert_allclose(lhs, rhs, rtol=1e-12)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

def test_every_second_row_of_a_column_major_matrix(rng):
    # flattened column-major to a view of stride 2
    c = np.asfortranarray(random_array(rng, (8, 4), "complex128"))[::2]
    assert np.shares_memory(c.reshape(-1, order="F"), c)
    np.testing.assert_array_equal(gaborinv(c, np.ones(8), 2, 0),
                                  gaborinv(c.copy(), np.ones(8), 2, 0))


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

C = np.ones((4, 4), complex)   # M = 4, N = 4: L = 4 a
G = np.ones(4)
G_DIM_MSG = "g should have one or two dimensions"

# The rows of gaborinv alone: where its conversion of the coefficients and
# the window by astype shows, where the order of its first checks (pt
# first) differs from gaborinvhalf's, and the checks of a that gaborinvhalf
# makes together with those of M.
ERRORS = [
    # the module's own checks, in their order
    ("pt 2 after conversion", (C.real, np.arange(4), 2, 2), TypeError, PT_MSG),
    ("pt 0.5, everything else wrong", (np.ones(4), G[:0], "a", 0.5), TypeError, PT_MSG),
    ("coef one-dimensional", (np.ones(4), G, 2, 0), TypeError, COEF_DIM_MSG),
    ("coef zero-dimensional", (np.array(1j), G, 2, 0), TypeError, COEF_DIM_MSG),
    ("coef a list", ([[1.0]], G, 2, 0), AttributeError, None),
    ("a a string", (C, G, "2", 0), TypeError, "an integer is required"),
    ("a None", (C, G, None, 0), TypeError,
     "unsupported operand type(s) for *: 'int' and 'NoneType'"),
    ("a beyond size_t", (C, G, 2**70, 0), OverflowError,
     "Python int too large to convert to C size_t"),
    ("no rows", (C[:0], G, 2, 0), ZeroDivisionError, None),
    ("g three-dimensional", (C, G.reshape(4, 1, 1), 2, 0), TypeError, G_DIM_MSG),
    ("g three-dimensional, a non-integral", (C, G.reshape(2, 2, 1), 2.5, 0), TypeError,
     G_DIM_MSG),
    # a by the signed conversion, then its integrality
    ("a non-integral", (C, G, 2.5, 0), TypeError, A_MSG),
    ("a below one", (C, G, 0.5, 0), TypeError, A_MSG),
    # the sizes no engine can take, before the output is allocated
    ("converted a beyond L", (C, np.ones(8), Disagrees(1, 5), 0), TypeError,
     "a should not exceed the signal length"),
    ("L not a multiple of the converted a", (C, G, Disagrees(2, 3), 0), TypeError,
     "signal length should be a multiple of a"),
    ("full route, L not a multiple of lcm(a, M)", (np.ones((5, 4)), np.ones(12), 3, 0),
     TypeError, "signal length should be a multiple of lcm(a, M)"),
    ("full route, gl > L, M not dividing L", (np.ones((5, 4)), np.ones(20), 3, 0),
     TypeError, "signal length should be a multiple of lcm(a, M)"),
    ("FIR window that cannot be extended", (np.ones((7, 3)), np.ones(10), 4, 0), TypeError,
     "window length should be a multiple of M"),
    ("size refusal before the views", (C.astype(">c16"), G, 0, 0), TypeError, A_MSG),
    # the views: a big-endian complex128 array is not converted by astype
    ("g big-endian complex128", (C, G.astype(">c16"), 2, 0), ValueError, BIG_ENDIAN),
    # after the views: arithmetic and conversion of a disagree
    ("converted a below its arithmetic", (np.ones((4, 3)), G, Disagrees(4, 2), 0), TypeError,
     LENGTHS_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    assert_raises_exactly(gaborinv, args, exc, message, "quorbel.comp.gaborinv.gaborinv")


@pytest.mark.parametrize("which", ["coef", "g"])
@pytest.mark.parametrize("bad", [np.array([["x", "1"]]), np.array([[object(), 1]], dtype=object)],
                         ids=["strings", "objects"])
def test_conversion_error_is_numpys_own(bad, which):
    with pytest.raises(Exception) as numpy_error:
        bad.astype(np.complex128)
    args = (bad, G, 2, 0) if which == "coef" else (np.ones((2, 2), complex), bad, 2, 0)
    with pytest.raises(type(numpy_error.value)) as info:
        gaborinv(*args)
    assert str(info.value) == str(numpy_error.value)
    assert info.traceback[-1].name == "quorbel.comp.gaborinv.gaborinv"


def test_size_of_two_dimensional_coefficients_must_fit():
    class ClaimsSize:
        dtype = np.dtype(np.complex128)
        ndim = 2
        shape = (4, 4)
        size = 32
    with pytest.raises(TypeError) as info:
        gaborinv(ClaimsSize(), G, 2, 0)
    assert str(info.value) == "Dimensions of dgt coefficients array do not fit."
