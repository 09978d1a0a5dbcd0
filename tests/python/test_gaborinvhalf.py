"""quorbel.comp.gaborinvhalf: real signals from the M // 2 + 1 non-negative
frequency rows, against the defining synthesis sums of the Hermitian
extension and gaborinv of it, the rows for even and odd M, the adjoint of
gaborfwdhalf, and its own checks: the element types it takes as they are,
the row count for M, the order of its first checks.  What it shares with
gaborinv (shapes and layouts, the values of pt, reconstruction with dual
windows, the copies of inputs it must not read as they are, the common
refusals) is tested with both in test_inverse_modules.py."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

from conftest import (A_MSG, ADJOINT_LATTICES, BIG_ENDIAN, COEF_DIM_MSG, INVERSE_LATTICES,
                      LENGTHS_MSG, M_MSG, PT_MSG, Disagrees, assert_raises_exactly,
                      assert_signals, hermitian_extension, inverse_reference, random_array)
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf

# and the full-length route with M odd
LATTICES = INVERSE_LATTICES + [(30, 30, 3, 5)]
SHAPES = [lambda M2, N: (M2, N), lambda M2, N: (M2, N, 1), lambda M2, N: (M2, N, 3)]


def _half(rng, M, N, W=None):
    shape = (M // 2 + 1, N) if W is None else (M // 2 + 1, N, W)
    return random_array(rng, shape, "complex128")


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("shape", SHAPES, ids=["M2xN", "M2xNx1", "M2xNx3"])
@pytest.mark.parametrize("L,gl,a,M", LATTICES)
def test_result_equals_synthesis_of_hermitian_extension(rng, L, gl, a, M, shape, pt):
    # random imaginary parts in row 0 (and row M/2) as well: they must not count
    c = random_array(rng, shape(M // 2 + 1, L // a), "complex128")
    g = random_array(rng, (gl,), "float64")
    f = gaborinvhalf(c, g, a, M, pt)
    assert f.dtype == np.float64
    expected = inverse_reference(hermitian_extension(c, M), g, a, pt)
    assert_signals(f, expected.real, c, g)
    # the oracle itself: a Hermitian column synthesizes a real signal
    assert_signals(expected.imag, np.zeros(expected.shape), c, g)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,gl,a,M", LATTICES)
def test_equals_gaborinv_of_hermitian_extension(rng, L, gl, a, M, pt):
    c = _half(rng, M, L // a, 2)
    g = random_array(rng, (gl,), "float64")
    full = gaborinv(hermitian_extension(c, M), g, a, pt)
    np.testing.assert_allclose(full.imag, 0, atol=1e-12 * M * L)
    np.testing.assert_allclose(gaborinvhalf(c, g, a, M, pt), full.real, rtol=0,
                               atol=1e-12 * M * L)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,gl,a,M", [(16, 8, 2, 4), (12, 10, 4, 5), (24, 24, 4, 6),
                                      (30, 30, 3, 5)])
def test_imaginary_parts_of_real_rows_have_no_effect(rng, L, gl, a, M, pt):
    c = _half(rng, M, L // a)
    g = random_array(rng, (gl,), "float64")
    real_rows = [0, M // 2] if M % 2 == 0 else [0]
    stripped = c.copy()
    stripped[real_rows] = stripped[real_rows].real
    changed = c.copy()
    changed[real_rows] += 1j * rng.standard_normal((len(real_rows), L // a))
    f = gaborinvhalf(stripped, g, a, M, pt)
    np.testing.assert_allclose(gaborinvhalf(c, g, a, M, pt), f, rtol=0, atol=1e-12 * M * L)
    np.testing.assert_allclose(gaborinvhalf(changed, g, a, M, pt), f, rtol=0, atol=1e-12 * M * L)
    # while the imaginary part of any other row does count
    if M > 2:
        other = stripped.copy()
        other[1] += 1j
        assert not np.allclose(gaborinvhalf(other, g, a, M, pt), f)


@pytest.mark.parametrize("M", [4, 5])
def test_rows_for_even_and_odd_M(rng, M):
    # M // 2 + 1 rows: M = 4 and M = 5 both store three
    c = _half(rng, M, 8)
    assert c.shape[0] == 3
    g = random_array(rng, (20,), "float64")
    assert_signals(gaborinvhalf(c, g, 5, M, 0),
                   inverse_reference(hermitian_extension(c, M), g, 5, 0).real, c, g)


@pytest.mark.parametrize("a,M", [(2.0, 4), (2, 4.0), (np.int32(2), np.int64(4)), (2, 5.0)])
def test_integral_a_and_M_of_other_types(rng, a, M):
    c = _half(rng, int(M), 8)
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborinvhalf(c, g, a, M, 0),
                                  gaborinvhalf(c, g, int(a), int(M), 0))


# --------------------------------------------------------------------------
# Adjoint of gaborfwdhalf
# --------------------------------------------------------------------------

@pytest.mark.parametrize("pt", [0, 1])
# and the full-length route with M odd
@pytest.mark.parametrize("L,gl,a,M", ADJOINT_LATTICES + [(30, 30, 3, 5)])
def test_adjoint_of_gaborfwdhalf(rng, L, gl, a, M, pt):
    # With real f and g the full coefficients are the Hermitian extension of
    # the stored rows, and the real synthesis is the complex one of the
    # Hermitian extension: <E(T f), E(d)> = <f, gaborinvhalf(d)>.
    f = random_array(rng, (L, 2), "float64")
    g = random_array(rng, (gl,), "float64")
    d = _half(rng, M, L // a, 2)
    lhs = np.vdot(hermitian_extension(d, M), hermitian_extension(gaborfwdhalf(f, g, a, M, pt), M))
    rhs = np.vdot(gaborinvhalf(d, g, a, M, pt), f)
    np.testing.assert_allclose(lhs, rhs, rtol=1e-12)


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

C = np.ones((3, 4), complex)   # M = 4 or 5, N = 4: L = 4 a
G = np.ones(4)
CMSG = "coef data should be numpy.complex128"
GMSG = "g data should be numpy.float64"
MISMATCH = ("Mismatch between the specified number of channels and the size of the input "
            "coefficients.")
G_DIM_MSG = "g should have one or two dimensions"

# The rows of gaborinvhalf alone: the element types it takes only as they
# are, checked before pt (gaborinv checks pt first and converts), the row
# count for M, and the checks of M, taken with or after those of a.
ERRORS = [
    # the module's own checks, in their order
    ("coef float64, everything else wrong", (C.real, "g", "a", "M", 7), TypeError, CMSG),
    ("coef complex64", (C.astype(np.complex64), G, 2, 4, 0), TypeError, CMSG),
    ("coef a list", ([[1j]], G, 2, 4, 0), AttributeError, None),
    ("g complex, pt wrong", (C, G + 0j, 2, 4, 7), TypeError, GMSG),
    ("g float32", (C, G.astype(np.float32), 2, 4, 0), TypeError, GMSG),
    ("coef one-dimensional, pt 2", (C[:, 0], G, 2, 4, 2), TypeError, PT_MSG),
    ("coef one-dimensional", (C[:, 0], G, 2, 4, 0), TypeError, COEF_DIM_MSG),
    ("coef of M rows", (np.ones((4, 4), complex), G, 2, 4, 0), TypeError, MISMATCH),
    ("coef of M rows, M odd", (np.ones((5, 4), complex), G, 2, 5, 0), TypeError, MISMATCH),
    ("M -3", (C, G, 2, -3, 0), TypeError, MISMATCH),
    ("M -3, one row", (C[:1], G, 2, -3, 0), TypeError, MISMATCH),
    ("M -8", (C, G, 2, -8, 0), TypeError, MISMATCH),
    ("M NaN", (C, G, 2, float("nan"), 0), TypeError, MISMATCH),
    ("M a string", (C, G, 2, "4", 0), TypeError,
     "unsupported operand type(s) for //: 'str' and 'int'"),
    ("M -1, no rows", (C[:0], G, 2, -1, 0), ZeroDivisionError, None),
    ("M -2, no rows", (C[:0], G, 2, -2, 0), ZeroDivisionError, None),
    ("g three-dimensional", (C, G.reshape(2, 2, 1), 2, 4, 0), TypeError, G_DIM_MSG),
    ("g three-dimensional, a and M non-integral", (C, G.reshape(4, 1, 1), 2.5, 4.5, 0),
     TypeError, G_DIM_MSG),
    # a, then M, by the signed conversion and their integrality
    ("a non-integral, M non-integral", (C, G, 2.5, 4.5, 0), TypeError, A_MSG),
    ("a below one, M zero", (C[:1], G, 0.5, 0, 0), TypeError, A_MSG),
    ("M non-integral", (C, G, 2, 4.5, 0), TypeError, M_MSG),
    ("M below one", (C[:1], G, 2, 0.5, 0), TypeError, M_MSG),
    ("a zero, M non-integral", (C[:2], G, 0, 2.5, 0), TypeError, M_MSG),
    # the sizes no engine can take, before the output is allocated
    ("a zero, M zero", (C[:1], G, 0, 0, 0), TypeError, A_MSG),
    ("M zero", (C[:1], G, 2, 0, 0), TypeError, M_MSG),
    ("full route, L not a multiple of lcm(a, M)", (np.ones((4, 4), complex), np.ones(8), 2, 6, 0),
     TypeError, "signal length should be a multiple of lcm(a, M)"),
    ("FIR window that cannot be extended", (np.ones((4, 3), complex), np.ones(10), 4, 7, 0),
     TypeError, "window length should be a multiple of M"),
    ("size refusal before the views", (C[:1].astype(">c16"), G.astype(">f8"), 2, 0, 0), TypeError,
     M_MSG),
    # the views: a big-endian float64 window, which gaborinv would convert
    ("g big-endian", (C, G.astype(">f8"), 2, 4, 0), ValueError, BIG_ENDIAN),
    # after the views: arithmetic and conversion of a disagree
    ("converted a below its arithmetic", (C[:, :3], G, Disagrees(4, 2), 4, 0), TypeError,
     LENGTHS_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    assert_raises_exactly(gaborinvhalf, args, exc, message,
                          "quorbel.comp.gaborinvhalf.gaborinvhalf")


@pytest.mark.parametrize("rows", [1, 2, 3])
def test_no_row_count_matches_M_below_minus_two(rows):
    # M // 2 + 1 is negative for every M <= -3
    for M in range(-3, -12, -1):
        with pytest.raises(TypeError) as info:
            gaborinvhalf(np.ones((rows, 4), complex), G, 2, M, 0)
        assert str(info.value) == MISMATCH


@pytest.mark.parametrize("gl", [4, 16], ids=["FIR", "full"])
def test_converted_M_disagreeing_with_the_rows_is_refused(gl):
    # M // 2 + 1 = 3 rows by its arithmetic (M = 4), M = 8 by its conversion
    # (which needs 5 rows): run apart, since the engine may read past the
    # coefficients
    code = textwrap.dedent(f"""
        import numpy as np
        from conftest import Disagrees
        from quorbel.comp.gaborinvhalf import gaborinvhalf
        try:
            gaborinvhalf(np.ones((3, 4), complex), np.ones({gl}), 4, Disagrees(4, 8), 0)
        except TypeError as e:
            print(e)
    """)
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            timeout=120, cwd=__file__.rsplit("/", 1)[0])
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == LENGTHS_MSG
