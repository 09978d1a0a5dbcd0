"""quorbel.comp.parsevalwin: canonical tight windows against the inverse
square root of the dense frame operator, tightness through the transform
modules, the tight windows as columns, and the order of the module's first
checks.  What it shares with biorthwin (result shapes and element types,
the arguments it accepts, the copies of inputs it must not read as they
are, the refusals and the non-frame errors) is tested with both in
test_window_modules.py."""

import numpy as np
import pytest

from conftest import (WINDOW_DIM_MSG, WINDOW_LATTICES, WINDOW_TRANSFORM_LATTICES,
                      assert_raises_exactly, assert_windows, frame_operator,
                      frame_power, random_array)
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.parsevalwin import parsevalwin

LATTICES = WINDOW_LATTICES + [
    pytest.param(20, 2, 5, 1, id="p=2 q=5 d=2"),
    pytest.param(48, 8, 6, 2, id="a>M p=4 d=2 R=2"),
]
DTYPES = ["float64", "complex128"]


def columns(gt, L, R):
    """The R tight windows of a result as columns, also for a
    one-dimensional result."""
    assert gt.shape == ((L, R) if R > 1 else (L,))
    return gt.reshape(L, R)


def _input(g):
    """The windows as the module is given them: one window one-dimensional."""
    return g if g.shape[1] > 1 else g[:, 0].copy()


# --------------------------------------------------------------------------
# Against the dense frame operator
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", LATTICES)
def test_tight_is_the_inverse_square_root_of_the_frame_operator_applied(rng, L, a, M, R, dtype):
    g = random_array(rng, (L, R), dtype)
    gt = parsevalwin(_input(g), a, M)
    assert gt.dtype == dtype
    # column w belongs to input column w, in the frame of all the windows
    gt = columns(gt, L, R)
    assert_windows(gt, frame_power(g, a, M, -0.5))
    # and the frame of the tight windows is a Parseval frame
    np.testing.assert_allclose(frame_operator(gt, a, M), np.eye(L), rtol=0, atol=1e-10)


# --------------------------------------------------------------------------
# Properties through the other modules
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", WINDOW_TRANSFORM_LATTICES)
def test_coefficients_keep_the_energy_of_the_signal(rng, L, a, M, R, dtype):
    g = random_array(rng, (L, R), dtype)
    gt = columns(parsevalwin(_input(g), a, M), L, R)
    for f in random_array(rng, (3, L), "complex128"):
        energy = sum(np.linalg.norm(gaborfwd(f, gt[:, w], a, M, 0)) ** 2 for w in range(R))
        np.testing.assert_allclose(energy, np.linalg.norm(f) ** 2, rtol=1e-12)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,a,M,R", WINDOW_TRANSFORM_LATTICES)
def test_tight_windows_reconstruct_as_their_own_duals(rng, L, a, M, R, pt):
    g = random_array(rng, (L, R), "complex128")
    gt = columns(parsevalwin(_input(g), a, M), L, R)
    f = random_array(rng, (L, 2), "complex128")
    rebuilt = sum(gaborinv(gaborfwd(f, gt[:, w], a, M, pt), gt[:, w], a, pt) for w in range(R))
    np.testing.assert_allclose(rebuilt, f, rtol=0, atol=1e-9)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", [(36, 4, 6, 1), (12, 4, 4, 2), (48, 8, 6, 2)])
def test_tight_window_of_a_tight_window_is_itself(rng, L, a, M, R, dtype):
    gt = parsevalwin(_input(random_array(rng, (L, R), dtype)), a, M)
    assert_windows(parsevalwin(gt, a, M), gt)


# --------------------------------------------------------------------------
# Errors: the shape first, then the element type
# --------------------------------------------------------------------------

class NoDtype:
    """Has the shape of a window and nothing else."""

    ndim = 1
    shape = (12,)


G = np.ones(12)

# Where both are wrong, or the argument is no array: biorthwin reads the
# element type first and reports otherwise.
ERRORS = [
    ("a list", ([1.0] * 12, 4, 4), AttributeError, "'list' object has no attribute 'shape'"),
    ("no dtype", (NoDtype(), 4, 4), AttributeError, "'NoDtype' object has no attribute 'dtype'"),
    ("zero-dimensional float32", (np.array(1.0, np.float32), 1, 1), IndexError,
     "tuple index out of range"),
    ("three-dimensional int64", (G.reshape(12, 1, 1).astype(np.int64), 4, 4), TypeError,
     WINDOW_DIM_MSG),
    ("three-dimensional float32, a negative", (G.reshape(4, 3, 1).astype(np.float32), -4, 4),
     TypeError, WINDOW_DIM_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    assert_raises_exactly(parsevalwin, args, exc, message, "quorbel.comp.parsevalwin.parsevalwin")
