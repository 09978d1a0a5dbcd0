"""What gaborinv and gaborinvhalf have in common, each test run with both:
result shapes and layouts, windows given two-dimensionally, the values of
pt, inputs left as they are, reconstruction with canonical and painless
dual windows, inputs the library must not read as they are, and the
refusals they give with the same messages.  What differs (the conversions
of gaborinv, the Hermitian rows and the M argument of gaborinvhalf, their
oracles and the order of their first checks) is in test_gaborinv.py and
test_gaborinvhalf.py."""

from typing import Callable, NamedTuple

import numpy as np
import pytest

from conftest import (A_MSG, BIG_ENDIAN, COEF_DIM_MSG, LENGTHS_MSG, PT_MSG, SIZE_MSG,
                      WINDOW_LENGTH_MSG, Disagrees, assert_raises_exactly, assert_signals,
                      canonical_dual, hermitian_extension, inverse_reference, module_cases,
                      painless_dual, random_array, stride_zero, unaligned)
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf


class Inverse(NamedTuple):
    name: str
    call: Callable        # (coef, g, a, M, pt) -> the signals
    rows: Callable        # M -> the number of coefficient rows
    dtype: str            # of the windows, the signals and the result
    forward: Callable     # (f, g, a, M, pt) -> the coefficients it inverts
    reference: Callable   # (coef, g, a, M, pt) -> the defining synthesis sum
    entry: str            # the traceback entry of the module's errors


# gaborinv takes no M: its M is the number of coefficient rows, which the
# tests here pass as M.
GABORINV = Inverse(
    "gaborinv", lambda c, g, a, M, pt: gaborinv(c, g, a, pt), lambda M: M, "complex128",
    gaborfwd, lambda c, g, a, M, pt: inverse_reference(c, g, a, pt),
    "quorbel.comp.gaborinv.gaborinv")
GABORINVHALF = Inverse(
    "gaborinvhalf", gaborinvhalf, lambda M: M // 2 + 1, "float64", gaborfwdhalf,
    lambda c, g, a, M, pt: inverse_reference(hermitian_extension(c, M), g, a, pt).real,
    "quorbel.comp.gaborinvhalf.gaborinvhalf")
MODULES = [GABORINV, GABORINVHALF]
EACH = [pytest.param(module, id=module.name) for module in MODULES]


def coefficients(rng, module, M, N, W=None):
    """Random complex coefficients of the module's rows for M channels."""
    rows = module.rows(M)
    return random_array(rng, (rows, N) if W is None else (rows, N, W), "complex128")


# --------------------------------------------------------------------------
# Results and arguments
# --------------------------------------------------------------------------

@pytest.mark.parametrize("W,shape", [(None, (16,)), (1, (16,)), (2, (16, 2))])
@pytest.mark.parametrize("module", EACH)
def test_result_shape_and_column_major_layout(rng, module, W, shape):
    c = coefficients(rng, module, 8, 4, W)
    f = module.call(c, random_array(rng, (8,), module.dtype), 4, 8, 0)
    assert f.shape == shape
    assert f.dtype == module.dtype
    assert f.flags.f_contiguous
    # element [l, w] at l + w L of the buffer filled by the engine
    flat = f.reshape(-1, order="F")
    assert np.shares_memory(flat, f)
    if W == 2:
        assert flat[5 + 16] == f[5, 1]


WINDOW_SHAPES = [("glx1", lambda gl: (gl, 1)), ("2xgl/2", lambda gl: (2, gl // 2))]
# and gaborinv with the window as gl/2 rows of two columns
HALF_THE_ROWS = ("gl/2x2", lambda gl: (gl // 2, 2))


@pytest.mark.parametrize("gl", [16, 8, 24], ids=["full", "FIR", "longer than L"])
@pytest.mark.parametrize("module,gshape", module_cases(MODULES, WINDOW_SHAPES)
                         + module_cases([GABORINV], [HALF_THE_ROWS]))
def test_two_dimensional_window_is_flattened_column_major(rng, module, gshape, gl):
    c = coefficients(rng, module, 4, 8, 2)
    g2 = random_array(rng, gshape(gl), module.dtype)
    g1 = g2.reshape(-1, order="F").copy()
    f = module.call(c, g2, 2, 4, 1)
    np.testing.assert_array_equal(f, module.call(c, g1, 2, 4, 1))
    assert_signals(f, module.reference(c, g1, 2, 4, 1), c, g1)


# (id, pt, the convention it stands for)
PHASES = [("True", True, 1), ("1.0", 1.0, 1), ("int64 1", np.int64(1), 1),
          ("False", False, 0), ("0.0", 0.0, 0)]
# and gaborinv with a NumPy float zero
FLOAT64_ZERO = ("float64 0.0", np.float64(0.0), 0)


@pytest.mark.parametrize("module,pt,expected", module_cases(MODULES, PHASES)
                         + module_cases([GABORINV], [FLOAT64_ZERO]))
def test_phase_values_comparing_equal_to_0_or_1(rng, module, pt, expected):
    c = coefficients(rng, module, 4, 8)
    g = random_array(rng, (8,), module.dtype)
    np.testing.assert_array_equal(module.call(c, g, 2, 4, pt), module.call(c, g, 2, 4, expected))
    # and the two conventions do differ here (a not a multiple of M)
    assert not np.allclose(module.call(c, g, 2, 4, 0), module.call(c, g, 2, 4, 1))


# (M, [(coef shape, coef type, g shape, g type), ...]) for a = 2: four rows
# of coefficients, M = 4 for gaborinv and M = 6 for gaborinvhalf; gaborinv
# also with real coefficients, which it converts.
UNMODIFIED = [
    pytest.param(GABORINV, 4, [((4, 8, 2), "complex128", (8,), "float64"),
                               ((4, 8), "float64", (32,), "complex128")], id="gaborinv"),
    pytest.param(GABORINVHALF, 6, [((4, 8, 2), "complex128", (12,), "float64")],
                 id="gaborinvhalf"),
]


@pytest.mark.parametrize("module,M,inputs", UNMODIFIED)
def test_inputs_are_not_modified_and_read_only_inputs_are_accepted(rng, module, M, inputs):
    for c, g in [(random_array(rng, cshape, ctype), random_array(rng, gshape, gtype))
                 for cshape, ctype, gshape, gtype in inputs]:
        c0, g0 = c.copy(), g.copy()
        expected = module.call(c, g, 2, M, 0)
        np.testing.assert_array_equal(c, c0)
        np.testing.assert_array_equal(g, g0)
        assert c.dtype == c0.dtype and g.dtype == g0.dtype
        c.flags.writeable = False
        g.flags.writeable = False
        np.testing.assert_array_equal(module.call(c, g, 2, M, 0), expected)


# --------------------------------------------------------------------------
# Reconstruction
# --------------------------------------------------------------------------

# (id, L, a, M)
DUAL_LATTICES = [("24-4-6", 24, 4, 6), ("24-3-8", 24, 3, 8), ("30-5-6", 30, 5, 6)]
# and a = 2, M = 3 for gaborinv, a = 3, M = 5 for gaborinvhalf
GABORINV_DUAL_LATTICE = ("18-2-3", 18, 2, 3)
GABORINVHALF_DUAL_LATTICE = ("30-3-5", 30, 3, 5)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("module,L,a,M", module_cases(MODULES, DUAL_LATTICES)
                         + module_cases([GABORINV], [GABORINV_DUAL_LATTICE])
                         + module_cases([GABORINVHALF], [GABORINVHALF_DUAL_LATTICE]))
def test_reconstruction_with_canonical_dual_window(rng, module, L, a, M, pt):
    # full-length window; the dual from a dense solve with the frame operator
    f = random_array(rng, (L, 2), module.dtype)
    g = random_array(rng, (L,), module.dtype)
    gd = canonical_dual(g, a, M)
    np.testing.assert_allclose(module.call(module.forward(f, g, a, M, pt), gd, a, M, pt), f,
                               rtol=0, atol=1e-10)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("module", EACH)
def test_reconstruction_with_painless_dual_window(rng, module, pt):
    # a centred Hann window no longer than M: the frame operator is diagonal
    L, a, M, gl = 4096, 64, 256, 256
    t = np.arange(-(gl // 2), gl - gl // 2)
    g = np.empty(gl, module.dtype)
    g[t % gl] = 0.5 + 0.5 * np.cos(2 * np.pi * t / gl)
    gd = painless_dual(g, a, M, L)
    f = random_array(rng, (L, 2), module.dtype)
    np.testing.assert_allclose(module.call(module.forward(f, g, a, M, pt), gd, a, M, pt), f,
                               rtol=0, atol=1e-11)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

# Layouts of a one-dimensional array: the module's column-major flattening
# of a coefficient array laid out this way is the same strided view.
LAYOUTS = [
    ("step 2", lambda x: np.repeat(x, 2)[::2]),
    ("reversed", lambda x: x[::-1].copy()[::-1]),
    ("unaligned", unaligned),
]


@pytest.mark.parametrize("which", ["coef", "g", "both"])
@pytest.mark.parametrize("make", [m[1] for m in LAYOUTS], ids=[m[0] for m in LAYOUTS])
@pytest.mark.parametrize("W,gl", [(None, 12), (2, 12), (None, 24), (3, 24)])
# gaborinv in the time-invariant convention, gaborinvhalf in the other
@pytest.mark.parametrize("module,pt", [pytest.param(GABORINV, 1, id="gaborinv"),
                                       pytest.param(GABORINVHALF, 0, id="gaborinvhalf")])
def test_noncontiguous_inputs_equal_contiguous_copies(rng, module, pt, W, gl, make, which):
    c = coefficients(rng, module, 6, 4, W)
    g = random_array(rng, (gl,), module.dtype)
    cx, gx = c, g
    if which in ("coef", "both"):
        cx = make(c.reshape(-1, order="F")).reshape(c.shape, order="F")
        flat = cx.reshape(-1, order="F")
        assert np.shares_memory(flat, cx)
        assert not (flat.flags.c_contiguous and flat.flags.aligned)
    if which in ("g", "both"):
        gx = make(g)
        assert not (gx.flags.c_contiguous and gx.flags.aligned)
    np.testing.assert_array_equal(cx, c)
    np.testing.assert_array_equal(gx, g)
    np.testing.assert_array_equal(module.call(cx, gx, 6, 6, pt), module.call(c, g, 6, 6, pt))


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

def C(rows):
    """Ones for M = 4 channels (4 rows for gaborinv, 3 for gaborinvhalf) and
    N = 4: L = 4 a."""
    return np.ones((rows, 4), complex)


G = np.ones(4)

# (id, the arguments (coef, g, a, M, pt) from the row count for M = 4, the
# exception, its message or None): one check fails, or several that both
# modules take in the same order.
ERRORS = [
    ("pt 2", lambda r: (C(r), G, 2, 4, 2), TypeError, PT_MSG),
    ("coef four-dimensional", lambda r: (C(r).reshape(r, 4, 1, 1), G, 2, 4, 0), TypeError,
     COEF_DIM_MSG),
    ("a negative", lambda r: (C(r), G, -2, 4, 0), OverflowError,
     "can't convert negative value to size_t"),
    ("a negative, no columns", lambda r: (C(r)[:, :0], G, -2, 4, 0), ZeroDivisionError, None),
    ("no columns", lambda r: (C(r)[:, :0], G, 2, 4, 0), ZeroDivisionError, None),
    ("g zero-dimensional", lambda r: (C(r), np.array(1.0), 2, 4, 0), IndexError, None),
    ("a beyond long", lambda r: (C(r)[:, :1], G, 2**63, 4, 0), OverflowError,
     "Python int too large to convert to C long"),
    # the sizes no engine can take, before the output is allocated
    ("a beyond 32 bits", lambda r: (C(r), G, 2**40, 4, 0), OverflowError, SIZE_MSG),
    ("L = N a beyond 32 bits", lambda r: (C(r)[:, :2], G, 2**30, 4, 0), OverflowError, SIZE_MSG),
    ("a zero", lambda r: (C(r), G, 0, 4, 0), TypeError, A_MSG),
    ("L zero by the arithmetic of a", lambda r: (C(r), G, Disagrees(0, 2), 4, 0), TypeError,
     "signal length should be positive"),
    ("no signals", lambda r: (np.ones((r, 4, 0), complex), G, 2, 4, 0), TypeError,
     "number of signals should be positive"),
    ("empty window", lambda r: (C(r), G[:0], 2, 4, 0), TypeError, WINDOW_LENGTH_MSG),
    # the views
    ("coef big-endian complex128", lambda r: (C(r).astype(">c16"), G, 2, 4, 0), ValueError,
     BIG_ENDIAN),
    # after the views: arithmetic and conversion of a disagree
    ("converted a above its arithmetic", lambda r: (C(r), np.ones(8), Disagrees(2, 4), 4, 0),
     TypeError, LENGTHS_MSG),
]


@pytest.mark.parametrize("module,make,exc,message", module_cases(MODULES, ERRORS))
def test_errors(module, make, exc, message):
    assert_raises_exactly(module.call, make(module.rows(4)), exc, message, module.entry)


# (id, M, the coefficient extents after the rows, gl, a): element counts
# that leave 32 bits, the coefficients of the module's rows for M.
HUGE = [
    ("W", 1, (1, 2**31), 1, 1),
    ("L W", 1, (2**8, 2**16), 1, 2**8),
    ("gl", 4, (4,), 2**31, 2),
]
# and 2^32 coefficients in the rows, a row count beyond 32 bits, for each
# module's rows
GABORINV_HUGE = [("M N W", 2**16, (2**16,), 1, 1), ("M", 2**31, (1,), 1, 1)]
GABORINVHALF_HUGE = [("M2 N W", 2**17 - 2, (2**16,), 1, 1), ("M", 2**32, (1,), 1, 1)]


@pytest.mark.parametrize("module,M,extents,gl,a", module_cases(MODULES, HUGE)
                         + module_cases([GABORINV], GABORINV_HUGE)
                         + module_cases([GABORINVHALF], GABORINVHALF_HUGE))
def test_element_counts_beyond_32_bits_are_refused(module, M, extents, gl, a):
    c = stride_zero((module.rows(M),) + extents, complex)
    with pytest.raises(OverflowError) as info:
        module.call(c, stride_zero((gl,), module.dtype), a, M, 0)
    assert str(info.value) == SIZE_MSG
