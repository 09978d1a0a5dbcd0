"""quorbel.comp.gaborinvhalf: real signals from the M // 2 + 1 non-negative
frequency rows, against the defining synthesis sums of the Hermitian
extension, the adjoint of gaborfwdhalf, reconstruction with canonical dual
windows, the module's checks and the refusals shared with gaborinv."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

from conftest import (Disagrees, assert_signals, canonical_dual, hermitian_extension,
                      inverse_reference, painless_dual, random_array)
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf

# (L, gl, a, M), L = N a, M even and odd: FIR route with whole blocks,
# M not dividing L, windows that are not a multiple of M, a single-sample
# window, and the full-length route with gl = L and gl > L.
LATTICES = [
    (16, 8, 2, 4),
    (16, 12, 4, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (9, 1, 3, 1),
    (24, 24, 4, 6),
    (30, 30, 3, 5),
    (24, 30, 6, 8),
]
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


@pytest.mark.parametrize("W,shape", [(None, (16,)), (1, (16,)), (2, (16, 2))])
def test_result_shape_and_column_major_layout(rng, W, shape):
    c = _half(rng, 8, 4, W)
    f = gaborinvhalf(c, random_array(rng, (8,), "float64"), 4, 8, 0)
    assert f.shape == shape
    assert f.dtype == np.float64
    assert f.flags.f_contiguous
    flat = f.reshape(-1, order="F")
    assert np.shares_memory(flat, f)
    if W == 2:
        assert flat[5 + 16] == f[5, 1]


@pytest.mark.parametrize("M", [4, 5])
def test_rows_for_even_and_odd_M(rng, M):
    # M // 2 + 1 rows: M = 4 and M = 5 both store three
    c = _half(rng, M, 8)
    assert c.shape[0] == 3
    g = random_array(rng, (20,), "float64")
    assert_signals(gaborinvhalf(c, g, 5, M, 0),
                   inverse_reference(hermitian_extension(c, M), g, 5, 0).real, c, g)


@pytest.mark.parametrize("gl", [16, 8, 24], ids=["full", "FIR", "longer than L"])
@pytest.mark.parametrize("gshape", [lambda gl: (gl, 1), lambda gl: (2, gl // 2)],
                         ids=["glx1", "2xgl/2"])
def test_two_dimensional_window_is_flattened_column_major(rng, gshape, gl):
    c = _half(rng, 4, 8, 2)
    g2 = random_array(rng, gshape(gl), "float64")
    g1 = g2.reshape(-1, order="F").copy()
    f = gaborinvhalf(c, g2, 2, 4, 1)
    np.testing.assert_array_equal(f, gaborinvhalf(c, g1, 2, 4, 1))
    assert_signals(f, inverse_reference(hermitian_extension(c, 4), g1, 2, 1).real, c, g1)


@pytest.mark.parametrize("pt,expected", [(True, 1), (1.0, 1), (np.int64(1), 1),
                                         (False, 0), (0.0, 0)])
def test_phase_values_comparing_equal_to_0_or_1(rng, pt, expected):
    c = _half(rng, 4, 8)
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborinvhalf(c, g, 2, 4, pt),
                                  gaborinvhalf(c, g, 2, 4, expected))
    assert not np.allclose(gaborinvhalf(c, g, 2, 4, 0), gaborinvhalf(c, g, 2, 4, 1))


@pytest.mark.parametrize("a,M", [(2.0, 4), (2, 4.0), (np.int32(2), np.int64(4)), (2, 5.0)])
def test_integral_a_and_M_of_other_types(rng, a, M):
    c = _half(rng, int(M), 8)
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborinvhalf(c, g, a, M, 0),
                                  gaborinvhalf(c, g, int(a), int(M), 0))


def test_inputs_are_not_modified_and_read_only_inputs_are_accepted(rng):
    c = _half(rng, 6, 8, 2)
    g = random_array(rng, (12,), "float64")
    c0, g0 = c.copy(), g.copy()
    expected = gaborinvhalf(c, g, 2, 6, 0)
    np.testing.assert_array_equal(c, c0)
    np.testing.assert_array_equal(g, g0)
    c.flags.writeable = False
    g.flags.writeable = False
    np.testing.assert_array_equal(gaborinvhalf(c, g, 2, 6, 0), expected)


# --------------------------------------------------------------------------
# Adjoint of gaborfwdhalf and reconstruction
# --------------------------------------------------------------------------

ADJOINT_LATTICES = [
    (16, 8, 2, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (24, 24, 4, 6),
    (30, 30, 3, 5),
    (24, 30, 3, 8),
]


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,gl,a,M", ADJOINT_LATTICES)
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


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,a,M", [(24, 4, 6), (24, 3, 8), (30, 5, 6), (30, 3, 5)])
def test_reconstruction_with_canonical_dual_window(rng, L, a, M, pt):
    f = random_array(rng, (L, 2), "float64")
    g = random_array(rng, (L,), "float64")
    gd = canonical_dual(g, a, M)
    np.testing.assert_allclose(gaborinvhalf(gaborfwdhalf(f, g, a, M, pt), gd, a, M, pt), f,
                               rtol=0, atol=1e-10)


@pytest.mark.parametrize("pt", [0, 1])
def test_reconstruction_with_painless_dual_window(rng, pt):
    L, a, M, gl = 4096, 64, 256, 256
    t = np.arange(-(gl // 2), gl - gl // 2)
    g = np.empty(gl)
    g[t % gl] = 0.5 + 0.5 * np.cos(2 * np.pi * t / gl)
    gd = painless_dual(g, a, M, L)
    f = random_array(rng, (L, 2), "float64")
    np.testing.assert_allclose(gaborinvhalf(gaborfwdhalf(f, g, a, M, pt), gd, a, M, pt), f,
                               rtol=0, atol=1e-11)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

def _unaligned(x):
    raw = np.zeros(x.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, dtype=x.dtype, count=x.size, offset=1)
    view[...] = x
    return view


LAYOUTS = [
    ("step 2", lambda x: np.repeat(x, 2)[::2]),
    ("reversed", lambda x: x[::-1].copy()[::-1]),
    ("unaligned", _unaligned),
]


@pytest.mark.parametrize("which", ["coef", "g", "both"])
@pytest.mark.parametrize("make", [m[1] for m in LAYOUTS], ids=[m[0] for m in LAYOUTS])
@pytest.mark.parametrize("W,gl", [(None, 12), (2, 12), (None, 24), (3, 24)])
def test_noncontiguous_inputs_equal_contiguous_copies(rng, W, gl, make, which):
    c = _half(rng, 6, 4, W)
    g = random_array(rng, (gl,), "float64")
    cx, gx = c, g
    if which in ("coef", "both"):
        cx = make(c.reshape(-1, order="F")).reshape(c.shape, order="F")
        flat = cx.reshape(-1, order="F")
        assert np.shares_memory(flat, cx)
        assert not (flat.flags.c_contiguous and flat.flags.aligned)
    if which in ("g", "both"):
        gx = make(g)
        assert not (gx.flags.c_contiguous and gx.flags.aligned)
    np.testing.assert_array_equal(gaborinvhalf(cx, gx, 6, 6, 0), gaborinvhalf(c, g, 6, 6, 0))


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

C = np.ones((3, 4), complex)   # M = 4 or 5, N = 4: L = 4 a
G = np.ones(4)
CMSG = "coef data should be numpy.complex128"
GMSG = "g data should be numpy.float64"
PT_MSG = "pt should be 0 (FREQINV) or 1 (TIMEINV)"
DIM_MSG = "Dimensions of dgt coefficients array must be 2 or 3."
MISMATCH = ("Mismatch between the specified number of channels and the size of the input "
            "coefficients.")
A_MSG = "a should be a positive integer"
M_MSG = "M should be a positive integer"
SIZE_MSG = "sizes should fit in a 32-bit signed integer"
LENGTHS_MSG = "array lengths do not match the sizes"
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"

ERRORS = [
    # the module's own checks, in their order
    ("coef float64, everything else wrong", (C.real, "g", "a", "M", 7), TypeError, CMSG),
    ("coef complex64", (C.astype(np.complex64), G, 2, 4, 0), TypeError, CMSG),
    ("coef a list", ([[1j]], G, 2, 4, 0), AttributeError, None),
    ("g complex, pt wrong", (C, G + 0j, 2, 4, 7), TypeError, GMSG),
    ("g float32", (C, G.astype(np.float32), 2, 4, 0), TypeError, GMSG),
    ("pt 2", (C, G, 2, 4, 2), TypeError, PT_MSG),
    ("coef one-dimensional, pt 2", (C[:, 0], G, 2, 4, 2), TypeError, PT_MSG),
    ("coef one-dimensional", (C[:, 0], G, 2, 4, 0), TypeError, DIM_MSG),
    ("coef four-dimensional", (C.reshape(3, 4, 1, 1), G, 2, 4, 0), TypeError, DIM_MSG),
    ("a negative", (C, G, -2, 4, 0), OverflowError, "can't convert negative value to size_t"),
    ("a negative, no columns", (C[:, :0], G, -2, 4, 0), ZeroDivisionError, None),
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
    ("no columns", (C[:, :0], G, 2, 4, 0), ZeroDivisionError, None),
    ("g zero-dimensional", (C, np.array(1.0), 2, 4, 0), IndexError, None),
    ("g three-dimensional", (C, G.reshape(2, 2, 1), 2, 4, 0), TypeError,
     "g should have one or two dimensions"),
    ("g three-dimensional, a and M non-integral", (C, G.reshape(4, 1, 1), 2.5, 4.5, 0),
     TypeError, "g should have one or two dimensions"),
    # a, then M, by the signed conversion and their integrality
    ("a beyond long", (C[:, :1], G, 2**63, 4, 0), OverflowError,
     "Python int too large to convert to C long"),
    ("a non-integral, M non-integral", (C, G, 2.5, 4.5, 0), TypeError, A_MSG),
    ("a below one, M zero", (C[:1], G, 0.5, 0, 0), TypeError, A_MSG),
    ("M non-integral", (C, G, 2, 4.5, 0), TypeError, M_MSG),
    ("M below one", (C[:1], G, 2, 0.5, 0), TypeError, M_MSG),
    ("a zero, M non-integral", (C[:2], G, 0, 2.5, 0), TypeError, M_MSG),
    # the sizes no engine can take, before the output is allocated
    ("a beyond 32 bits", (C, G, 2**40, 4, 0), OverflowError, SIZE_MSG),
    ("L = N a beyond 32 bits", (C[:, :2], G, 2**30, 4, 0), OverflowError, SIZE_MSG),
    ("a zero, M zero", (C[:1], G, 0, 0, 0), TypeError, A_MSG),
    ("a zero", (C, G, 0, 4, 0), TypeError, A_MSG),
    ("M zero", (C[:1], G, 2, 0, 0), TypeError, M_MSG),
    ("L zero by the arithmetic of a", (C, G, Disagrees(0, 2), 4, 0), TypeError,
     "signal length should be positive"),
    ("no signals", (np.ones((3, 4, 0), complex), G, 2, 4, 0), TypeError,
     "number of signals should be positive"),
    ("empty window", (C, G[:0], 2, 4, 0), TypeError, "window length should be positive"),
    ("full route, L not a multiple of lcm(a, M)", (np.ones((4, 4), complex), np.ones(8), 2, 6, 0),
     TypeError, "signal length should be a multiple of lcm(a, M)"),
    ("FIR window that cannot be extended", (np.ones((4, 3), complex), np.ones(10), 4, 7, 0),
     TypeError, "window length should be a multiple of M"),
    ("size refusal before the views", (C[:1].astype(">c16"), G.astype(">f8"), 2, 0, 0), TypeError,
     M_MSG),
    # the views
    ("coef big-endian", (C.astype(">c16"), G, 2, 4, 0), ValueError, BIG_ENDIAN),
    ("g big-endian", (C, G.astype(">f8"), 2, 4, 0), ValueError, BIG_ENDIAN),
    # after the views: arithmetic and conversion of a disagree
    ("converted a above its arithmetic", (C, np.ones(8), Disagrees(2, 4), 4, 0), TypeError,
     LENGTHS_MSG),
    ("converted a below its arithmetic", (C[:, :3], G, Disagrees(4, 2), 4, 0), TypeError,
     LENGTHS_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        gaborinvhalf(*args)
    if message is not None:
        assert str(info.value) == message
    assert info.traceback[-1].name == "quorbel.comp.gaborinvhalf.gaborinvhalf"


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


def _zeros(shape, dtype):
    """An array of any extents holding one element (stride 0): its
    column-major flattening is a view, so nothing is allocated."""
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape,
                                           strides=(0,) * len(shape))


# (coef shape, M, gl, a): element counts that leave 32 bits
HUGE = [
    ("W", (1, 1, 2**31), 1, 1, 1),
    ("L W", (1, 2**8, 2**16), 1, 1, 2**8),
    ("M2 N W", (2**16, 2**16), 2**17 - 2, 1, 1),
    ("M", (2**31 + 1, 1), 2**32, 1, 1),
    ("gl", (3, 4), 4, 2**31, 2),
]


@pytest.mark.parametrize("shape,M,gl,a", [h[1:] for h in HUGE], ids=[h[0] for h in HUGE])
def test_element_counts_beyond_32_bits_are_refused(shape, M, gl, a):
    with pytest.raises(OverflowError) as info:
        gaborinvhalf(_zeros(shape, complex), _zeros((gl,), float), a, M, 0)
    assert str(info.value) == SIZE_MSG
