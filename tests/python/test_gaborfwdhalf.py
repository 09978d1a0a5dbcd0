"""quorbel.comp.gaborfwdhalf: the M // 2 + 1 non-negative frequency rows of
the transform of real signals, against the defining sums; its checks and
the refusals shared with gaborfwd."""

import numpy as np
import pytest

from conftest import (LENGTHS_MSG, Disagrees, assert_coefficients, fir_sum, random_array,
                      reference)
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf

# (L, gl, a, M), M even and odd, both routes.
LATTICES = [
    (16, 8, 2, 4),
    (16, 12, 4, 4),
    (12, 10, 4, 5),
    (9, 1, 3, 1),
    (20, 15, 5, 5),
    (24, 24, 4, 6),
    (30, 30, 3, 5),
    (24, 30, 6, 8),
]
SHAPES = [lambda L: (L,), lambda L: (L, 1), lambda L: (L, 3)]


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("shape", SHAPES, ids=["1d", "Lx1", "Lx3"])
@pytest.mark.parametrize("L,gl,a,M", LATTICES)
def test_rows_of_the_defining_sum(rng, L, gl, a, M, shape, pt):
    f = random_array(rng, shape(L), "float64")
    g = random_array(rng, (gl,), "float64")
    c = gaborfwdhalf(f, g, a, M, pt)
    assert c.dtype == np.complex128
    assert c.shape[0] == M // 2 + 1
    assert_coefficients(c, reference(f, g, a, M, pt, rows=M // 2 + 1), f, g)


@pytest.mark.parametrize("gl", [8, 16, 11])
def test_equals_first_rows_of_gaborfwd(rng, gl):
    f = random_array(rng, (16, 2), "float64")
    g = random_array(rng, (gl,), "float64")
    for M in (4, 8, 5):
        a = 2 if M != 5 else 4
        if gl >= 16 and 16 % np.lcm(a, M):
            continue
        if gl < 16 and -(-gl // M) * M > 16:
            continue
        full = gaborfwd(f, g, a, M, 1)
        np.testing.assert_allclose(gaborfwdhalf(f, g, a, M, 1), full[: M // 2 + 1], atol=1e-12)


@pytest.mark.parametrize("W,shape", [(None, (3, 4)), (1, (3, 4)), (2, (3, 4, 2))])
def test_result_shape(rng, W, shape):
    f = random_array(rng, (16,) if W is None else (16, W), "float64")
    c = gaborfwdhalf(f, random_array(rng, (8,), "float64"), 4, 4, 0)
    assert c.shape == shape
    assert c.flags.f_contiguous


def test_float_M_is_truncated(rng):
    # M2 = 8.0 // 2 + 1 = 5.0 becomes 5 rows; the engine receives M = 8
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborfwdhalf(f, g, 2, 8.0, 0), gaborfwdhalf(f, g, 2, 8, 0))
    assert gaborfwdhalf(f, g, 2, 8.0, 0).shape == (5, 8)


@pytest.mark.parametrize("gshape", [(8, 1), (4, 2)])
@pytest.mark.parametrize("fshape", [(16,), (16, 2)])
def test_two_dimensional_window_is_flattened_column_major(rng, gshape, fshape):
    f = random_array(rng, fshape, "float64")
    g2 = random_array(rng, gshape, "float64")
    np.testing.assert_array_equal(gaborfwdhalf(f, g2, 2, 4, 0),
                                  gaborfwdhalf(f, g2.reshape(-1, order="F").copy(), 2, 4, 0))


@pytest.mark.parametrize("pt,expected", [(True, 1), (1.0, 1), (False, 0), (0.0, 0)])
def test_phase_values_comparing_equal_to_0_or_1(rng, pt, expected):
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (8,), "float64")
    np.testing.assert_array_equal(gaborfwdhalf(f, g, 2, 4, pt), gaborfwdhalf(f, g, 2, 4, expected))


F = np.arange(16.0)
G = np.ones(8)
FMSG = "f data should be numpy.float64"
GMSG = "g data should be numpy.float64"
PT_MSG = "pt should be 0 (FREQINV) or 1 (TIMEINV)"

ERRORS = [
    ("f complex, everything else wrong", (F + 0j, "g", "a", "M", 7), TypeError, FMSG),
    ("f int64", (np.arange(16), G, 2, 4, 0), TypeError, FMSG),
    ("g complex", (F, G + 0j, 2, 4, 0), TypeError, GMSG),
    ("g float32", (F, G.astype(np.float32), 2, 4, 0), TypeError, GMSG),
    ("pt 2", (F, G, 2, 4, 2), TypeError, PT_MSG),
    ("f zero-dimensional", (np.float64(2.0), G, 2, 4, 0), IndexError, None),
    ("a zero, M invalid", (F, G, 0, "M", 0), ZeroDivisionError, None),
    ("a float", (F, G, 2.0, 4, 0), TypeError, None),
    ("a negative", (F, G, -2, 4, 0), ValueError, None),
    ("M below -2", (F, G, 2, -4, 0), ValueError, None),
    ("M NaN", (F, G, 2, float("nan"), 0), ValueError, "cannot convert float NaN to integer"),
    ("f big-endian", (F.astype(">f8"), G, 2, 4, 0), ValueError,
     "Big-endian buffer not supported on little-endian compiler"),
    ("a beyond long", (F, G, 2**70, 4, 0), OverflowError,
     "Python int too large to convert to C long"),
    # refusals
    ("a and M negative", (F, G, -2, -4, 0), TypeError, "a should be a positive integer"),
    ("M -1", (F, G, 2, -1, 0), TypeError, "M should be a positive integer"),
    ("M zero", (F, G, 2, 0, 0), TypeError, "M should be a positive integer"),
    ("f three-dimensional", (F.reshape(4, 4, 1), G, 2, 4, 0), TypeError,
     "f should have one or two dimensions"),
    ("g three-dimensional", (F, G.reshape(2, 2, 2), 2, 4, 0), TypeError,
     "g should have one or two dimensions"),
    ("empty signal", (F[:0], G, 2, 4, 0), TypeError, "signal length should be positive"),
    ("no signals", (np.zeros((16, 0)), G, 2, 4, 0), TypeError,
     "number of signals should be positive"),
    ("empty window", (F, G[:0], 2, 4, 0), TypeError, "window length should be positive"),
    ("a beyond L", (F, G, 20, 4, 0), TypeError, "a should not exceed the signal length"),
    ("L not a multiple of a", (F, G, 5, 4, 0), TypeError, "signal length should be a multiple of a"),
    ("full route, L not a multiple of lcm(a, M)", (F, np.ones(16), 2, 6, 0), TypeError,
     "signal length should be a multiple of lcm(a, M)"),
    ("FIR window that cannot be extended", (F[:12], np.ones(10), 4, 7, 0), TypeError,
     "window length should be a multiple of M"),
    ("a beyond 32 bits", (F, G, 2**40, 4, 0), OverflowError,
     "sizes should fit in a 32-bit signed integer"),
    # the output is sized by M // 2 + 1 in M's arithmetic, the engine writes
    # the rows of its conversion: fewer would leave rows uninitialised, more
    # would write past the output
    ("M whose arithmetic exceeds its conversion", (F, G, 2, Disagrees(8, 4), 0), TypeError,
     LENGTHS_MSG),
    ("M whose conversion exceeds its arithmetic", (F, G, 2, Disagrees(4, 8), 0), TypeError,
     LENGTHS_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        gaborfwdhalf(*args)
    if message is not None:
        assert str(info.value) == message
    assert info.traceback[-1].name == "quorbel.comp.gaborfwdhalf.gaborfwdhalf"


@pytest.mark.parametrize("make", [
    lambda x: np.repeat(x, 2, axis=0)[::2],
    lambda x: x[::-1].copy()[::-1],
    lambda x: np.asfortranarray(np.repeat(x, 3, axis=0))[::3],
], ids=["step 2", "reversed", "every third row"])
@pytest.mark.parametrize("fshape,gl", [((24,), 12), ((24, 2), 12), ((24, 2), 24)])
def test_noncontiguous_inputs_equal_contiguous_copies(rng, fshape, gl, make):
    f = random_array(rng, fshape, "float64")
    g = random_array(rng, (gl,), "float64")
    np.testing.assert_array_equal(gaborfwdhalf(make(f), make(g), 4, 6, 0),
                                  gaborfwdhalf(f, g, 4, 6, 0))


@pytest.mark.parametrize("gl,M", [(6, 4), (5, 4), (7, 3)])
def test_fir_window_not_multiple_of_M_is_zero_extended(rng, gl, M):
    f = random_array(rng, (24,), "float64")
    g = random_array(rng, (gl,), "float64")
    c = gaborfwdhalf(f, g, 2, M, 0)
    assert_coefficients(c, fir_sum(f, g, 2, M, 0, rows=M // 2 + 1)[:, :, 0], f, g)


def test_read_only_inputs_are_accepted(rng):
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (8,), "float64")
    expected = gaborfwdhalf(f, g, 2, 4, 1)
    f.flags.writeable = False
    g.flags.writeable = False
    np.testing.assert_array_equal(gaborfwdhalf(f, g, 2, 4, 1), expected)


def test_module_binds_int64():
    import quorbel.comp.gaborfwdhalf as module
    assert module.int64 is np.int64
