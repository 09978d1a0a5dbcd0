"""quorbel.comp.gaborinv: results against the defining synthesis sums, the
adjoint of gaborfwd, reconstruction with canonical dual windows, shapes and
layouts, the module's checks and the refusals of sizes the engines cannot
take."""

import numpy as np
import pytest

from conftest import (Disagrees, assert_signals, canonical_dual, inverse_reference,
                      painless_dual, random_array)
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborinv import gaborinv

# (L, gl, a, M), L = N a: FIR route with whole blocks, windows wrapping at
# both ends, M not dividing L, windows that are not a multiple of M (with M
# dividing L and not), a single-sample window, and the full-length route
# with gl = L and gl > L.
LATTICES = [
    (16, 8, 2, 4),
    (16, 12, 4, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (9, 1, 3, 1),
    (24, 24, 4, 6),
    (24, 30, 6, 8),
]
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
@pytest.mark.parametrize("L,gl,a,M", LATTICES)
def test_result_equals_defining_sum(rng, L, gl, a, M, cdtype, gdtype, shape, pt):
    c = numeric_array(rng, shape(M, L // a), cdtype)
    g = numeric_array(rng, (gl,), gdtype)
    f = gaborinv(c, g, a, pt)
    assert f.dtype == np.complex128
    expected = inverse_reference(c.astype(complex), g.astype(complex), a, pt)
    assert_signals(f, expected, c, g)


@pytest.mark.parametrize("W,shape", [(None, (16,)), (1, (16,)), (2, (16, 2))])
def test_result_shape_and_column_major_layout(rng, W, shape):
    c = random_array(rng, (8, 4) if W is None else (8, 4, W), "complex128")
    f = gaborinv(c, random_array(rng, (8,), "complex128"), 4, 0)
    assert f.shape == shape
    assert f.flags.f_contiguous
    # element [l, w] at l + w L of the buffer filled by the engine
    flat = f.reshape(-1, order="F")
    assert np.shares_memory(flat, f)
    if W == 2:
        assert flat[5 + 16] == f[5, 1]


@pytest.mark.parametrize("gl", [16, 8, 24], ids=["full", "FIR", "longer than L"])
@pytest.mark.parametrize("gshape", [lambda gl: (gl, 1), lambda gl: (2, gl // 2),
                                    lambda gl: (gl // 2, 2)], ids=["glx1", "2xgl/2", "gl/2x2"])
def test_two_dimensional_window_is_flattened_column_major(rng, gshape, gl):
    c = random_array(rng, (4, 8, 2), "complex128")
    g2 = random_array(rng, gshape(gl), "complex128")
    g1 = g2.reshape(-1, order="F").copy()
    f = gaborinv(c, g2, 2, 1)
    np.testing.assert_array_equal(f, gaborinv(c, g1, 2, 1))
    assert_signals(f, inverse_reference(c, g1, 2, 1), c, g1)


def test_window_beyond_L_is_read_on_its_first_L_samples(rng):
    c = random_array(rng, (6, 4), "complex128")
    g = random_array(rng, (40,), "complex128")
    g2 = g.copy()
    g2[24:] = rng.standard_normal(16)
    np.testing.assert_array_equal(gaborinv(c, g, 6, 0), gaborinv(c, g2, 6, 0))
    np.testing.assert_array_equal(gaborinv(c, g, 6, 0), gaborinv(c, g[:24].copy(), 6, 0))


@pytest.mark.parametrize("pt,expected", [(True, 1), (1.0, 1), (np.int64(1), 1),
                                         (False, 0), (0.0, 0), (np.float64(0.0), 0)])
def test_phase_values_comparing_equal_to_0_or_1(rng, pt, expected):
    c = random_array(rng, (4, 8), "complex128")
    g = random_array(rng, (8,), "complex128")
    np.testing.assert_array_equal(gaborinv(c, g, 2, pt), gaborinv(c, g, 2, expected))
    # and the two conventions do differ here (a not a multiple of M)
    assert not np.allclose(gaborinv(c, g, 2, 0), gaborinv(c, g, 2, 1))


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


def test_inputs_are_not_modified_and_read_only_inputs_are_accepted(rng):
    for c, g in [(random_array(rng, (4, 8, 2), "complex128"), random_array(rng, (8,), "float64")),
                 (random_array(rng, (4, 8), "float64"), random_array(rng, (32,), "complex128"))]:
        c0, g0 = c.copy(), g.copy()
        expected = gaborinv(c, g, 2, 0)
        np.testing.assert_array_equal(c, c0)
        np.testing.assert_array_equal(g, g0)
        assert c.dtype == c0.dtype and g.dtype == g0.dtype
        c.flags.writeable = False
        g.flags.writeable = False
        np.testing.assert_array_equal(gaborinv(c, g, 2, 0), expected)


# --------------------------------------------------------------------------
# Adjoint of gaborfwd and reconstruction
# --------------------------------------------------------------------------

# (L, gl, a, M) for the adjoint: the forward FIR transform folds the window
# as given as well, so the pair stays adjoint when gl is not a multiple of M
# and when M does not divide L.
ADJOINT_LATTICES = [
    (16, 8, 2, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (24, 24, 4, 6),
    (24, 30, 3, 8),
]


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


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,a,M", [(24, 4, 6), (24, 3, 8), (30, 5, 6), (18, 2, 3)])
def test_reconstruction_with_canonical_dual_window(rng, L, a, M, pt):
    # full-length window; the dual from a dense solve with the frame operator
    f = random_array(rng, (L, 2), "complex128")
    g = random_array(rng, (L,), "complex128")
    gd = canonical_dual(g, a, M)
    np.testing.assert_allclose(gaborinv(gaborfwd(f, g, a, M, pt), gd, a, pt), f,
                               rtol=0, atol=1e-10)


@pytest.mark.parametrize("pt", [0, 1])
def test_reconstruction_with_painless_dual_window(rng, pt):
    # a centred Hann window no longer than M: the frame operator is diagonal
    L, a, M, gl = 4096, 64, 256, 256
    t = np.arange(-(gl // 2), gl - gl // 2)
    g = np.empty(gl, complex)
    g[t % gl] = 0.5 + 0.5 * np.cos(2 * np.pi * t / gl)
    gd = painless_dual(g, a, M, L)
    f = random_array(rng, (L, 2), "complex128")
    np.testing.assert_allclose(gaborinv(gaborfwd(f, g, a, M, pt), gd, a, pt), f,
                               rtol=0, atol=1e-11)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

def _unaligned(x):
    raw = np.zeros(x.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, dtype=x.dtype, count=x.size, offset=1)
    view[...] = x
    return view


# Layouts of a one-dimensional array: the module's column-major flattening
# of a coefficient array laid out this way is the same strided view.
LAYOUTS = [
    ("step 2", lambda x: np.repeat(x, 2)[::2]),
    ("reversed", lambda x: x[::-1].copy()[::-1]),
    ("unaligned", _unaligned),
]


@pytest.mark.parametrize("which", ["coef", "g", "both"])
@pytest.mark.parametrize("make", [m[1] for m in LAYOUTS], ids=[m[0] for m in LAYOUTS])
@pytest.mark.parametrize("cshape,gl", [((6, 4), 12), ((6, 4, 2), 12), ((6, 4), 24),
                                       ((6, 4, 3), 24)])
def test_noncontiguous_inputs_equal_contiguous_copies(rng, cshape, gl, make, which):
    c = random_array(rng, cshape, "complex128")
    g = random_array(rng, (gl,), "complex128")
    cx, gx = c, g
    if which in ("coef", "both"):
        cx = make(c.reshape(-1, order="F")).reshape(cshape, order="F")
        flat = cx.reshape(-1, order="F")
        assert np.shares_memory(flat, cx)
        assert not (flat.flags.c_contiguous and flat.flags.aligned)
    if which in ("g", "both"):
        gx = make(g)
        assert not (gx.flags.c_contiguous and gx.flags.aligned)
    np.testing.assert_array_equal(cx, c)
    np.testing.assert_array_equal(gx, g)
    np.testing.assert_array_equal(gaborinv(cx, gx, 6, 1), gaborinv(c, g, 6, 1))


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
PT_MSG = "pt should be 0 (FREQINV) or 1 (TIMEINV)"
DIM_MSG = "Dimensions of dgt coefficients array must be 2 or 3."
A_MSG = "a should be a positive integer"
SIZE_MSG = "sizes should fit in a 32-bit signed integer"
LENGTHS_MSG = "array lengths do not match the sizes"
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"

ERRORS = [
    # the module's own checks, in their order
    ("pt 2", (C, G, 2, 2), TypeError, PT_MSG),
    ("pt 2 after conversion", (C.real, np.arange(4), 2, 2), TypeError, PT_MSG),
    ("pt 0.5, everything else wrong", (np.ones(4), G[:0], "a", 0.5), TypeError, PT_MSG),
    ("coef one-dimensional", (np.ones(4), G, 2, 0), TypeError, DIM_MSG),
    ("coef zero-dimensional", (np.array(1j), G, 2, 0), TypeError, DIM_MSG),
    ("coef four-dimensional", (C.reshape(4, 4, 1, 1), G, 2, 0), TypeError, DIM_MSG),
    ("coef a list", ([[1.0]], G, 2, 0), AttributeError, None),
    ("a negative", (C, G, -2, 0), OverflowError, "can't convert negative value to size_t"),
    ("a negative, no columns", (C[:, :0], G, -2, 0), ZeroDivisionError, None),
    ("a a string", (C, G, "2", 0), TypeError, "an integer is required"),
    ("a None", (C, G, None, 0), TypeError,
     "unsupported operand type(s) for *: 'int' and 'NoneType'"),
    ("a beyond size_t", (C, G, 2**70, 0), OverflowError,
     "Python int too large to convert to C size_t"),
    ("no rows", (C[:0], G, 2, 0), ZeroDivisionError, None),
    ("no columns", (C[:, :0], G, 2, 0), ZeroDivisionError, None),
    ("g zero-dimensional", (C, np.array(1.0), 2, 0), IndexError, None),
    ("g three-dimensional", (C, G.reshape(4, 1, 1), 2, 0), TypeError,
     "g should have one or two dimensions"),
    ("g three-dimensional, a non-integral", (C, G.reshape(2, 2, 1), 2.5, 0), TypeError,
     "g should have one or two dimensions"),
    # a by the signed conversion, then its integrality
    ("a beyond long", (C[:, :1], G, 2**63, 0), OverflowError,
     "Python int too large to convert to C long"),
    ("a non-integral", (C, G, 2.5, 0), TypeError, A_MSG),
    ("a below one", (C, G, 0.5, 0), TypeError, A_MSG),
    # the sizes no engine can take, before the output is allocated
    ("a beyond 32 bits", (C, G, 2**40, 0), OverflowError, SIZE_MSG),
    ("L = N a beyond 32 bits", (C[:, :2], G, 2**30, 0), OverflowError, SIZE_MSG),
    ("a zero", (C, G, 0, 0), TypeError, A_MSG),
    ("L zero by the arithmetic of a", (C, G, Disagrees(0, 2), 0), TypeError,
     "signal length should be positive"),
    ("no signals", (np.ones((4, 4, 0), complex), G, 2, 0), TypeError,
     "number of signals should be positive"),
    ("empty window", (C, G[:0], 2, 0), TypeError, "window length should be positive"),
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
    ("coef big-endian complex128", (C.astype(">c16"), G, 2, 0), ValueError, BIG_ENDIAN),
    ("g big-endian complex128", (C, G.astype(">c16"), 2, 0), ValueError, BIG_ENDIAN),
    # after the views: arithmetic and conversion of a disagree
    ("converted a above its arithmetic", (C, np.ones(8), Disagrees(2, 4), 0), TypeError,
     LENGTHS_MSG),
    ("converted a below its arithmetic", (np.ones((4, 3)), G, Disagrees(4, 2), 0), TypeError,
     LENGTHS_MSG),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        gaborinv(*args)
    if message is not None:
        assert str(info.value) == message
    # every error of a call carries the function's traceback entry
    assert info.traceback[-1].name == "quorbel.comp.gaborinv.gaborinv"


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


def _zeros(shape, dtype):
    """An array of any extents holding one element (stride 0): its
    column-major flattening is a view, so nothing is allocated."""
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape,
                                           strides=(0,) * len(shape))


# (coef shape, gl, a): element counts that leave 32 bits
HUGE = [
    ("W", (1, 1, 2**31), 1, 1),
    ("L W", (1, 2**8, 2**16), 1, 2**8),
    ("M N W", (2**16, 2**16), 1, 1),
    ("M", (2**31, 1), 1, 1),
    ("gl", (4, 4), 2**31, 2),
]


@pytest.mark.parametrize("shape,gl,a", [h[1:] for h in HUGE], ids=[h[0] for h in HUGE])
def test_element_counts_beyond_32_bits_are_refused(shape, gl, a):
    with pytest.raises(OverflowError) as info:
        gaborinv(_zeros(shape, complex), _zeros((gl,), complex), a, 0)
    assert str(info.value) == SIZE_MSG
