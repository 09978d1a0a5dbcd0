"""quorbel.comp.biorthwin: canonical dual windows against the dense frame
operator, perfect reconstruction through the transform modules, the duals
as rows, and the order of the module's first checks.  What it shares with
parsevalwin (result shapes and element types, the arguments it accepts,
the copies of inputs it must not read as they are, the refusals and the
non-frame errors) is tested with both in test_window_modules.py."""

import numpy as np
import pytest

from conftest import (WINDOW_LATTICES, WINDOW_TRANSFORM_LATTICES,
                      WINDOW_TYPE_MSG, assert_raises_exactly, assert_windows, frame_power,
                      random_array)
from quorbel.comp.biorthwin import biorthwin
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf

LATTICES = WINDOW_LATTICES + [pytest.param(36, 6, 4, 2, id="a>M p=3 d=3 R=2")]
DTYPES = ["float64", "complex128"]


def rows(gd, L, R):
    """The R dual windows of a result as rows, also for a one-dimensional
    result."""
    assert gd.shape == ((R, L) if R > 1 else (L,))
    return gd.reshape(R, L)


# --------------------------------------------------------------------------
# Against the dense frame operator
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", LATTICES)
def test_dual_is_the_inverse_frame_operator_applied(rng, L, a, M, R, dtype):
    g = random_array(rng, (L, R), dtype)
    gd = biorthwin(g[:, 0].copy() if R == 1 else g, a, M)
    assert gd.dtype == dtype
    # row w is the dual of input column w, in the frame of all the windows
    assert_windows(rows(gd, L, R), frame_power(g, a, M, -1).T)


# --------------------------------------------------------------------------
# Properties through the other modules
# --------------------------------------------------------------------------

@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("half", [False, True], ids=["gaborfwd", "gaborfwdhalf"])
@pytest.mark.parametrize("L,a,M,R", WINDOW_TRANSFORM_LATTICES)
def test_perfect_reconstruction(rng, L, a, M, R, half, pt):
    # analysis with every window, synthesis with its dual, summed over the
    # windows; the half transforms take real signals and windows
    dtype = "float64" if half else "complex128"
    g = random_array(rng, (L, R), dtype)
    f = random_array(rng, (L, 2), dtype)
    gd = rows(biorthwin(g if R > 1 else g[:, 0].copy(), a, M), L, R)
    rebuilt = 0
    for w in range(R):
        if half:
            rebuilt = rebuilt + gaborinvhalf(gaborfwdhalf(f, g[:, w], a, M, pt), gd[w], a, M, pt)
        else:
            rebuilt = rebuilt + gaborinv(gaborfwd(f, g[:, w], a, M, pt), gd[w], a, pt)
    assert rebuilt.dtype == dtype
    np.testing.assert_allclose(rebuilt, f, rtol=0, atol=1e-9)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", [(36, 4, 6, 1), (12, 4, 4, 2), (36, 6, 4, 2)])
def test_dual_of_the_dual_is_the_window(rng, L, a, M, R, dtype):
    g = random_array(rng, (L, R), dtype)
    gd = biorthwin(g if R > 1 else g[:, 0].copy(), a, M)
    # the duals back as columns
    again = biorthwin(gd.T if R > 1 else gd, a, M)
    assert_windows(rows(again, L, R), g.T)


# --------------------------------------------------------------------------
# Errors: the element type first of all, then the dimensions
# --------------------------------------------------------------------------

G = np.ones(12)

# Where both are wrong, or the argument is no array: parsevalwin reads the
# shape first and reports otherwise.
ERRORS = [
    ("three-dimensional int64", (G.reshape(12, 1, 1).astype(np.int64), 4, 4), TypeError,
     WINDOW_TYPE_MSG),
    ("a list", ([1.0] * 12, 4, 4), AttributeError, "'list' object has no attribute 'dtype'"),
    ("zero-dimensional float32", (np.array(1.0, np.float32), 1, 1), TypeError, WINDOW_TYPE_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    assert_raises_exactly(biorthwin, args, exc, message, "quorbel.comp.biorthwin.biorthwin")
