"""quorbel.comp.gaborfwd: results against the defining sums, shapes, the
module's checks and the refusals of sizes the engines cannot take."""

import sys

import numpy as np
import pytest

from conftest import assert_coefficients, fir_sum, random_array, reference
from quorbel.comp.gaborfwd import gaborfwd

# (L, gl, a, M): FIR route with whole blocks, windows wrapping at both ends,
# an empty inner range with M not dividing L, a single-sample window, and
# the full-length route with gl = L and gl > L.
LATTICES = [
    (16, 8, 2, 4),
    (16, 12, 4, 4),
    (12, 10, 4, 5),
    (9, 1, 3, 1),
    (24, 24, 4, 6),
    (24, 30, 6, 8),
]
DTYPES = [
    ("float64", "float64"),
    ("complex128", "complex128"),
    ("float64", "complex128"),
    ("complex128", "float64"),
]
# Signal shapes from L: one-dimensional, one column, three columns.
SHAPES = [lambda L: (L,), lambda L: (L, 1), lambda L: (L, 3)]


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("shape", SHAPES, ids=["1d", "Lx1", "Lx3"])
@pytest.mark.parametrize("fdtype,gdtype", DTYPES)
@pytest.mark.parametrize("L,gl,a,M", LATTICES)
def test_result_equals_defining_sum(rng, L, gl, a, M, fdtype, gdtype, shape, pt):
    f = random_array(rng, shape(L), fdtype)
    g = random_array(rng, (gl,), gdtype)
    c = gaborfwd(f, g, a, M, pt)
    expected = reference(f, g, a, M, pt)
    assert c.dtype == np.complex128
    assert_coefficients(c, expected, f, g)


@pytest.mark.parametrize("W,shape", [(None, (8, 4)), (1, (8, 4)), (2, (8, 4, 2))])
def test_result_shape_and_column_major_layout(rng, W, shape):
    f = random_array(rng, (16,) if W is None else (16, W), "float64")
    g = random_array(rng, (8,), "float64")
    c = gaborfwd(f, g, 4, 8, 0)
    assert c.shape == shape
    assert c.flags.f_contiguous
    # element [m, n, w] at m + n M + w M N of the buffer filled by the engine
    flat = c.reshape(-1, order="F")
    assert np.shares_memory(flat, c)
    assert flat[3 + 2 * 8] == c[3, 2] if W != 2 else flat[3 + 2 * 8 + 8 * 4] == c[3, 2, 1]


def test_multichannel_slices_are_single_channel_transforms(rng):
    f = random_array(rng, (24, 3), "complex128")
    g = random_array(rng, (12,), "complex128")
    c = gaborfwd(f, g, 3, 6, 1)
    for w in range(3):
        np.testing.assert_allclose(c[:, :, w], gaborfwd(f[:, w].copy(), g, 3, 6, 1), atol=1e-13)


@pytest.mark.parametrize("route_gl", [15, 16], ids=["gl=L-1 FIR", "gl=L full"])
def test_window_length_chooses_route(rng, route_gl):
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (route_gl,), "float64")
    # gl = 15 is not a multiple of M = 4: the window is extended with zeros
    # to 16 samples in its centred layout, which leaves the sum unchanged.
    c = gaborfwd(f, g, 4, 4, 0)
    assert_coefficients(c, reference(f, g, 4, 4, 0), f, g)


@pytest.mark.parametrize("gshape", [(8, 1), (4, 2), (2, 4)])
@pytest.mark.parametrize("fshape", [(16,), (16, 2)])
def test_two_dimensional_window_is_flattened_column_major(rng, gshape, fshape):
    f = random_array(rng, fshape, "float64")
    g2 = random_array(rng, gshape, "float64")
    g1 = g2.reshape(-1, order="F").copy()
    np.testing.assert_array_equal(gaborfwd(f, g2, 2, 4, 1), gaborfwd(f, g1, 2, 4, 1))


@pytest.mark.parametrize("pt,expected", [(True, 1), (1.0, 1), (np.int64(1), 1),
                                         (False, 0), (0.0, 0), (np.float64(0.0), 0)])
def test_phase_values_comparing_equal_to_0_or_1(rng, pt, expected):
    f = random_array(rng, (16,), "complex128")
    g = random_array(rng, (8,), "complex128")
    np.testing.assert_array_equal(gaborfwd(f, g, 2, 4, pt), gaborfwd(f, g, 2, 4, expected))


def test_phase_conventions_differ_by_modulation(rng):
    # time-invariant column n is the frequency-invariant one times
    # exp(2 pi i m n a / M)
    f = random_array(rng, (16,), "complex128")
    g = random_array(rng, (16,), "complex128")
    fi = gaborfwd(f, g, 1, 4, 0)
    ti = gaborfwd(f, g, 1, 4, 1)
    m, n = np.meshgrid(np.arange(4), np.arange(16), indexing="ij")
    np.testing.assert_allclose(ti, fi * np.exp(2j * np.pi * m * n / 4), atol=1e-12)


def test_numpy_integer_sizes(rng):
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (8,), "float64")
    c = gaborfwd(f, g, np.int32(2), np.int64(4), np.int8(0))
    assert c.shape == (4, 8)
    assert_coefficients(c, reference(f, g, 2, 4, 0), f, g)


def test_inputs_are_not_modified_and_mixed_pair_converts_a_copy(rng):
    f = random_array(rng, (16,), "float64")
    g = random_array(rng, (8,), "complex128")
    f0, g0 = f.copy(), g.copy()
    gaborfwd(f, g, 2, 4, 0)
    assert f.dtype == np.float64
    np.testing.assert_array_equal(f, f0)
    np.testing.assert_array_equal(g, g0)


# --------------------------------------------------------------------------
# Errors: (arguments from the fixture's f, g), exception type, exact message
# --------------------------------------------------------------------------

F = np.arange(16.0)
G = np.ones(8)
FREQ_MSG = "f data should be numpy.float64 or complex128"
GMSG = "g data should be numpy.float64 or complex128"
PT_MSG = "pt should be 0 (FREQINV) or 1 (TIMEINV)"

ERRORS = [
    ("f int64, g invalid too", (np.arange(16), np.arange(8), 2, 4, 0), TypeError, FREQ_MSG),
    ("f float32", (F.astype(np.float32), G, 2, 4, 0), TypeError, FREQ_MSG),
    ("g int64", (F, np.arange(8), 2, 4, 0), TypeError, GMSG),
    ("g complex64", (F, G.astype(np.complex64), 2, 4, 0), TypeError, GMSG),
    ("pt 2", (F, G, 2, 4, 2), TypeError, PT_MSG),
    ("pt 2 after conversion", (F, G.astype(complex), 2, 4, 2), TypeError, PT_MSG),
    ("pt 0.5 with bad a", (F, G, "x", 4, 0.5), TypeError, PT_MSG),
    ("a zero", (F, G, 0, 4, 0), ZeroDivisionError, None),
    ("a negative", (F, G, -2, 4, 0), OverflowError, "can't convert negative value to size_t"),
    ("a float", (F, G, 2.0, 4, 0), TypeError, None),
    ("M negative", (F, G, 2, -4, 0), ValueError, None),
    ("M negative, no columns", (F[:1], G[:1], 2, -4, 0), OverflowError,
     "can't convert negative value to size_t"),
    ("f zero-dimensional", (np.float64(1.0), G, 2, 4, 0), IndexError, None),
    ("g zero-dimensional", (F, np.array(1.0), 2, 4, 0), IndexError, None),
    ("f a list", ([1.0, 2.0], G, 2, 4, 0), AttributeError, None),
    ("f big-endian", (F.astype(">f8"), G, 2, 4, 0), ValueError,
     "Big-endian buffer not supported on little-endian compiler"),
    ("g big-endian complex", (F.astype(complex), G.astype(">c16"), 2, 4, 0), ValueError,
     "Big-endian buffer not supported on little-endian compiler"),
    # refusals of sizes the engines cannot take
    ("f three-dimensional", (F.reshape(16, 1, 1), G, 2, 4, 0), TypeError,
     "f should have one or two dimensions"),
    ("g three-dimensional", (F, G.reshape(8, 1, 1), 2, 4, 0), TypeError,
     "g should have one or two dimensions"),
    ("M zero", (F, G, 2, 0, 0), TypeError, "M should be a positive integer"),
    ("empty signal", (F[:0], G, 2, 4, 0), TypeError, "signal length should be positive"),
    ("no signals", (np.zeros((16, 0)), G, 2, 4, 0), TypeError,
     "number of signals should be positive"),
    ("empty window", (F, G[:0], 2, 4, 0), TypeError, "window length should be positive"),
    ("a beyond L", (F, G, 17, 4, 0), TypeError, "a should not exceed the signal length"),
    ("L not a multiple of a", (F, G, 3, 4, 0), TypeError,
     "signal length should be a multiple of a"),
    ("full route, L not a multiple of lcm(a, M)", (F[:12], np.ones(12), 4, 8, 0), TypeError,
     "signal length should be a multiple of lcm(a, M)"),
    ("FIR window that cannot be extended", (F[:12], np.ones(10), 4, 7, 0), TypeError,
     "window length should be a multiple of M"),
    ("a beyond 32 bits", (F, G, 2**40, 4, 0), OverflowError,
     "sizes should fit in a 32-bit signed integer"),
    ("M beyond 32 bits, no columns", (F, G, 17, 2**31, 0), OverflowError,
     "sizes should fit in a 32-bit signed integer"),
    ("a beyond size_t", (F, G, 2**70, 4, 0), OverflowError,
     "Python int too large to convert to C size_t"),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        gaborfwd(*args)
    if message is not None:
        assert str(info.value) == message
    # every error of a call carries the function's traceback entry
    names = [entry.name for entry in info.traceback]
    assert names[-1] == "quorbel.comp.gaborfwd.gaborfwd"


def test_element_counts_beyond_32_bits_are_refused():
    # 2**16 x 2**16 samples of stride 0: the flattening is a view, so
    # nothing is allocated before the refusal.
    f = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(2**16, 2**16), strides=(0, 0))
    with pytest.raises(OverflowError, match="^sizes should fit in a 32-bit signed integer$"):
        gaborfwd(f, np.ones(4), 2**16, 1, 0)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

def _unaligned(x):
    raw = np.zeros(x.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, dtype=x.dtype, count=x.size, offset=1)
    view[...] = x.ravel()
    return view.reshape(x.shape)


NONCONTIGUOUS = [
    ("step 2", lambda x: np.repeat(x, 2, axis=0)[::2]),
    ("reversed", lambda x: x[::-1].copy()[::-1]),
    ("every second row of a column-major matrix",
     lambda x: np.asfortranarray(np.repeat(x, 2, axis=0))[::2]),
    ("unaligned", _unaligned),
]


@pytest.mark.parametrize("which", ["f", "g", "both"])
@pytest.mark.parametrize("dtype", ["float64", "complex128"])
@pytest.mark.parametrize("make", [n[1] for n in NONCONTIGUOUS], ids=[n[0] for n in NONCONTIGUOUS])
@pytest.mark.parametrize("fshape,gl", [((24,), 12), ((24, 2), 12), ((24,), 24), ((24, 3), 24)])
def test_noncontiguous_inputs_equal_contiguous_copies(rng, fshape, gl, make, dtype, which):
    f = random_array(rng, fshape, dtype)
    g = random_array(rng, (gl,), dtype)
    fx = make(f) if which in ("f", "both") else f
    gx = make(g) if which in ("g", "both") else g
    np.testing.assert_array_equal(fx, f)
    np.testing.assert_array_equal(gx, g)
    np.testing.assert_array_equal(gaborfwd(fx, gx, 4, 6, 1), gaborfwd(f, g, 4, 6, 1))


def test_two_dimensional_window_flattened_to_strided_view(rng):
    g2 = np.asfortranarray(random_array(rng, (16, 1), "complex128"))[::2]
    assert not g2.reshape(8, order="F").flags.c_contiguous
    f = random_array(rng, (16,), "complex128")
    np.testing.assert_array_equal(gaborfwd(f, g2, 2, 4, 0),
                                  gaborfwd(f, g2.ravel(order="F").copy(), 2, 4, 0))


@pytest.mark.parametrize("gl", [15, 13, 6, 5])
@pytest.mark.parametrize("pt", [0, 1])
def test_fir_window_not_multiple_of_M_is_zero_extended(rng, gl, pt):
    # the result is the FIR sum over the window as given
    f = random_array(rng, (16, 2), "complex128")
    g = random_array(rng, (gl,), "complex128")
    c = gaborfwd(f, g, 2, 4, pt)
    assert_coefficients(c, fir_sum(f, g, 2, 4, pt), f, g)
    # and the same as the window extended by hand in its centred layout
    gl2 = -(-gl // 4) * 4
    ext = np.zeros(gl2, complex)
    ext[: gl - gl // 2] = g[: gl - gl // 2]
    ext[gl2 - gl // 2:] = g[gl - gl // 2:]
    np.testing.assert_allclose(c, gaborfwd(f, ext, 2, 4, pt), atol=1e-12)


def test_read_only_inputs_are_accepted(rng):
    f = random_array(rng, (16, 2), "float64")
    g = random_array(rng, (16,), "float64")
    expected = gaborfwd(f, g, 2, 4, 0)
    f.flags.writeable = False
    g.flags.writeable = False
    np.testing.assert_array_equal(gaborfwd(f, g, 2, 4, 0), expected)
