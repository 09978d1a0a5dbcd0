"""quorbel.comp.parsevalwin: canonical tight windows against the inverse
square root of the dense frame operator, tightness through the transform
modules, result shapes and element types, the module's checks in their
order, the refusal of sizes no frame can be computed for and of windows
that give no frame, and inputs the library must not read as they are."""

import numpy as np
import pytest

from conftest import frame_operator, frame_power, random_array
from quorbel.comp.biorthwin import biorthwin
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.parsevalwin import parsevalwin

# (L, a, M, R), L a multiple of lcm(a, M); p = a / gcd(a, M) and
# d = L / lcm(a, M) in the ids.
LATTICES = [
    pytest.param(12, 4, 4, 1, id="a=M p=1 d=3"),
    pytest.param(16, 2, 4, 1, id="a<M p=1 d=4"),
    pytest.param(24, 4, 6, 1, id="p=2 d=2"),
    pytest.param(36, 4, 6, 1, id="p=2 d=3"),
    pytest.param(20, 2, 5, 1, id="p=2 q=5 d=2"),
    pytest.param(45, 3, 5, 1, id="p=3 d=3"),
    pytest.param(12, 4, 4, 2, id="a=M R=2"),
    pytest.param(24, 4, 6, 3, id="p=2 R=3"),
    # a > M: only the atoms of both windows together can form a frame
    pytest.param(16, 8, 4, 2, id="a>M p=2 d=2 R=2"),
    pytest.param(48, 8, 6, 2, id="a>M p=4 d=2 R=2"),
]
DTYPES = ["float64", "complex128"]


def columns(gt, L, R):
    """The R tight windows of a result as columns, also for a
    one-dimensional result."""
    assert gt.shape == ((L, R) if R > 1 else (L,))
    return gt.reshape(L, R)


def assert_windows(actual, expected, tolerance=1e-10):
    assert actual.shape == expected.shape
    np.testing.assert_allclose(actual, expected, rtol=0,
                               atol=tolerance * np.abs(expected).max())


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


@pytest.mark.parametrize("dtype", DTYPES)
def test_one_column_gives_a_one_dimensional_result(rng, dtype):
    g = random_array(rng, (24, 1), dtype)
    gt = parsevalwin(g, 4, 6)
    assert gt.shape == (24,) and gt.dtype == dtype
    np.testing.assert_array_equal(gt, parsevalwin(g[:, 0].copy(), 4, 6))


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("a,value", [(4, 0.5), (2, 1 / np.sqrt(8))], ids=["a=4", "a=2"])
def test_box_window(a, value, dtype):
    # every sample lies under 4 / a shifts of the box, in M = 4 channels:
    # the frame operator is 4 I for a = 4 and 8 I for a = 2
    g = np.zeros(12, dtype)
    g[:4] = 1
    expected = np.zeros(12)
    expected[:4] = value
    gt = parsevalwin(g, a, 4)
    assert gt.shape == (12,) and gt.dtype == dtype
    np.testing.assert_allclose(gt, expected, rtol=0, atol=1e-15)


# --------------------------------------------------------------------------
# Properties through the other modules
# --------------------------------------------------------------------------

TRANSFORMS = [
    pytest.param(24, 4, 6, 1, id="p=2"),
    pytest.param(30, 3, 5, 1, id="p=3"),
    pytest.param(12, 4, 4, 2, id="a=M R=2"),
    pytest.param(16, 8, 4, 2, id="a>M R=2"),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("L,a,M,R", TRANSFORMS)
def test_coefficients_keep_the_energy_of_the_signal(rng, L, a, M, R, dtype):
    g = random_array(rng, (L, R), dtype)
    gt = columns(parsevalwin(_input(g), a, M), L, R)
    for f in random_array(rng, (3, L), "complex128"):
        energy = sum(np.linalg.norm(gaborfwd(f, gt[:, w], a, M, 0)) ** 2 for w in range(R))
        np.testing.assert_allclose(energy, np.linalg.norm(f) ** 2, rtol=1e-12)


@pytest.mark.parametrize("pt", [0, 1])
@pytest.mark.parametrize("L,a,M,R", TRANSFORMS)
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


@pytest.mark.parametrize("dtype", DTYPES)
def test_dual_of_a_tight_window_is_itself(rng, dtype):
    gt = parsevalwin(random_array(rng, (24, 2), dtype), 6, 4)
    assert_windows(biorthwin(gt, 6, 4), gt.T)


@pytest.mark.parametrize("L,a,M,R", [(12, 4, 4, 1), (36, 4, 6, 1), (24, 4, 6, 1),
                                     (16, 2, 4, 1), (36, 6, 4, 2)],
                         ids=["d=3 p=1", "d=3 p=2", "d=2 p=2", "d=4", "d=3 R=2"])
def test_real_and_complex_routes_agree(rng, L, a, M, R):
    g = random_array(rng, (L, R), "float64")
    real = parsevalwin(g, a, M)
    complex_ = parsevalwin(g.astype(np.complex128), a, M)
    assert real.dtype == np.float64 and complex_.dtype == np.complex128
    assert_windows(complex_.real, real, 1e-12)
    np.testing.assert_allclose(complex_.imag, 0, atol=1e-12 * np.abs(real).max())


# --------------------------------------------------------------------------
# Arguments accepted as they come
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype,route", [
    ("d", "float64"), ("<f8", "float64"), ("=f8", "float64"), (np.double, "float64"),
    ("D", "complex128"), ("<c16", "complex128"), (np.cdouble, "complex128"),
])
def test_spellings_of_the_element_types(rng, dtype, route):
    g = random_array(rng, (12, 2), route)
    gt = parsevalwin(g.astype(dtype), 4, 4)
    assert gt.dtype == route
    np.testing.assert_array_equal(gt, parsevalwin(g, 4, 4))


@pytest.mark.parametrize("a,M,expected", [
    (4.0, 6, (4, 6)), (4.9, 6.5, (4, 6)), (np.int64(4), np.int32(6), (4, 6)),
    (np.float64(4.0), 6, (4, 6)), (True, 6, (1, 6)),
])
def test_integral_a_and_M_of_other_types(rng, a, M, expected):
    g = random_array(rng, (24,), "complex128")
    np.testing.assert_array_equal(parsevalwin(g, a, M), parsevalwin(g, *expected))


def test_inputs_are_not_modified_and_read_only_inputs_are_accepted(rng):
    for g in [random_array(rng, (24,), "complex128"), random_array(rng, (24, 2), "float64"),
              np.asfortranarray(random_array(rng, (48, 2), "complex128"))[::2]]:
        g0 = g.copy()
        expected = parsevalwin(g, 4, 6)
        np.testing.assert_array_equal(g, g0)
        assert g.dtype == g0.dtype
        g.flags.writeable = False
        np.testing.assert_array_equal(parsevalwin(g, 4, 6), expected)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

def _unaligned(x, order="C"):
    raw = np.zeros(x.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, dtype=x.dtype, count=x.size, offset=1)
    view = view.reshape(x.shape, order=order)
    view[...] = x
    return view


# (R, make): (L, R) windows -> an equal array whose column-major flattening
# NumPy returns as a view that is strided, reversed or unaligned (for one
# window, also the one-dimensional array itself).
LAYOUTS = [
    ("step 2", 1, lambda g: np.repeat(g[:, 0], 2)[::2]),
    ("reversed", 1, lambda g: g[::-1, 0].copy()[::-1]),
    ("unaligned", 1, lambda g: _unaligned(g[:, 0])),
    ("one column, rows reversed", 1, lambda g: g[::-1].copy()[::-1]),
    ("column-major, every second row", 2,
     lambda g: np.asfortranarray(np.repeat(g, 2, axis=0))[::2]),
    ("transposed rows, every second sample", 2,
     lambda g: np.repeat(g.T, 2, axis=1)[:, ::2].T),
    ("column-major, unaligned", 2, lambda g: _unaligned(g, "F")),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("R,make", [m[1:] for m in LAYOUTS],
                         ids=[f"{m[0]} R={m[1]}" for m in LAYOUTS])
def test_noncontiguous_windows_equal_contiguous_copies(rng, R, make, dtype):
    g = random_array(rng, (24, R), dtype)
    gx = make(g)
    flat = gx.reshape(-1, order="F")
    assert np.shares_memory(flat, gx)
    assert not (flat.flags.c_contiguous and flat.flags.aligned)
    contiguous = np.array(gx, order="F")
    np.testing.assert_array_equal(gx, contiguous)
    np.testing.assert_array_equal(parsevalwin(gx, 4, 6), parsevalwin(contiguous, 4, 6))


def test_window_of_stride_zero():
    g = np.broadcast_to(np.complex128(2j), (12,))
    assert g.strides == (0,)
    # as many channels as samples: the frame operator is 12 * 3 * 4 I
    np.testing.assert_allclose(parsevalwin(g, 4, 12), np.full(12, 2j / 12), rtol=1e-14)


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

class ClaimsWindows:
    """Passes the dimension and element-type checks as a float64 array of
    `shape`; its column-major flattening is `samples`, whatever their number
    (a real array's flattening always holds L * R samples)."""

    dtype = np.dtype(np.float64)
    ndim = 2

    def __init__(self, shape, samples):
        self.shape, self.samples = shape, samples

    def reshape(self, length, order):
        return self.samples


class NoDtype:
    """Has the shape of a window and nothing else."""

    ndim = 1
    shape = (12,)


G = np.ones(12)
BOX = np.r_[np.ones(4), np.zeros(8)]
H = np.random.default_rng(7).standard_normal(16)
GAPS = np.ones(12)
GAPS[1::4] = 0          # zero on a residue class of a = 4: S is singular there
NAN = np.ones(12)
NAN[5] = np.nan
INF = np.zeros(12, complex)
INF[3] = complex(1, -np.inf)

TYPE_MSG = "g data should be numpy.float64 or numpy.complex128"
DIM_MSG = "g dimensions should be 1 or 2."
NEGATIVE = "can't convert negative value to size_t"
INTEGER = "an integer is required"
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"
SIZE_MSG = "sizes should fit in a 32-bit signed integer"
A_MSG = "a should be a positive integer"
M_MSG = "M should be a positive integer"
L_MSG = "window length should be positive"
R_MSG = "number of windows should be positive"
LCM_MSG = "window length should be a multiple of lcm(a, M)"
LATTICE_MSG = "a should not exceed M times the number of windows"
LENGTHS_MSG = "array lengths do not match the sizes"
NO_FRAME = "the windows do not generate a Gabor frame for this lattice"
FINITE = "window samples should be finite"

ERRORS = [
    # the shape first, then the element type
    ("a list", ([1.0] * 12, 4, 4), AttributeError, "'list' object has no attribute 'shape'"),
    ("no dtype", (NoDtype(), 4, 4), AttributeError, "'NoDtype' object has no attribute 'dtype'"),
    ("zero-dimensional float64", (np.array(1.0), 1, 1), IndexError, "tuple index out of range"),
    ("zero-dimensional float32", (np.array(1.0, np.float32), 1, 1), IndexError,
     "tuple index out of range"),
    ("three-dimensional float64", (G.reshape(12, 1, 1), 4, 4), TypeError, DIM_MSG),
    ("three-dimensional int64", (G.reshape(12, 1, 1).astype(np.int64), 4, 4), TypeError,
     DIM_MSG),
    ("three-dimensional float32, a negative", (G.reshape(4, 3, 1).astype(np.float32), -4, 4),
     TypeError, DIM_MSG),
    ("float32", (G.astype(np.float32), 4, 4), TypeError, TYPE_MSG),
    ("complex64", (G.astype(np.complex64), 4, 4), TypeError, TYPE_MSG),
    ("int64", (G.astype(np.int64), 4, 4), TypeError, TYPE_MSG),
    ("longdouble", (G.astype(np.longdouble), 4, 4), TypeError, TYPE_MSG),
    ("bool, two-dimensional", (np.ones((12, 2), bool), 4, 4), TypeError, TYPE_MSG),
    ("float32, a negative", (G.astype(np.float32), -4, 4), TypeError, TYPE_MSG),
    # the views and the conversions of a and M, in this order
    ("big-endian float64", (G.astype(">f8"), 4, 4), ValueError, BIG_ENDIAN),
    ("big-endian complex128", (np.ones((12, 2), ">c16"), 4, 4), ValueError, BIG_ENDIAN),
    ("big-endian, a negative", (G.astype(">c16"), -4, 4), ValueError, BIG_ENDIAN),
    ("big-endian, a zero", (G.astype(">f8"), 0, 4), ValueError, BIG_ENDIAN),
    ("a negative", (G, -4, 4), OverflowError, NEGATIVE),
    ("M negative", (G, 4, -4), OverflowError, NEGATIVE),
    ("a a string", (G, "4", 4), TypeError, INTEGER),
    ("M None", (G, 4, None), TypeError, INTEGER),
    ("a a string, M negative", (G, "4", -4), TypeError, INTEGER),
    ("M beyond size_t", (G, 4, 2**64), OverflowError,
     "Python int too large to convert to C size_t"),
    ("M negative, a zero", (G, 0, -4), OverflowError, NEGATIVE),
    ("M negative, no samples", (G[:0], 4, -4), OverflowError, NEGATIVE),
    # the refusals, in this order
    ("a beyond 32 bits", (G, 2**31, 4), OverflowError, SIZE_MSG),
    ("M beyond 32 bits, a zero", (G, 0, 2**31), OverflowError, SIZE_MSG),
    ("a zero", (G, 0, 4), TypeError, A_MSG),
    ("a zero, M zero", (G, 0, 0), TypeError, A_MSG),
    ("M zero", (G, 4, 0), TypeError, M_MSG),
    ("M zero, no samples", (G[:0], 4, 0), TypeError, M_MSG),
    ("no samples", (G[:0] + 0j, 4, 4), TypeError, L_MSG),
    ("no rows and no columns", (np.ones((0, 0)), 4, 4), TypeError, L_MSG),
    ("no windows", (np.ones((12, 0)), 4, 4), TypeError, R_MSG),
    ("no windows, L not a multiple", (np.ones((12, 0)), 5, 4), TypeError, R_MSG),
    ("L a multiple of M only", (np.ones(18), 4, 6), TypeError, LCM_MSG),
    ("L a multiple of a only", (np.ones(16), 4, 6), TypeError, LCM_MSG),
    ("L not a multiple, a beyond M R", (G, 8, 4), TypeError, LCM_MSG),
    ("L not a multiple, zero window", (np.zeros(10), 4, 4), TypeError, LCM_MSG),
    ("a beyond M R", (np.ones(16), 8, 4), TypeError, LATTICE_MSG),
    ("a beyond M R with two windows", (np.ones((16, 2)), 16, 4), TypeError, LATTICE_MSG),
    ("a beyond M R, samples not finite", (np.full(16, np.nan), 8, 4), TypeError, LATTICE_MSG),
    ("flattening shorter than L R", (ClaimsWindows((12, 2), np.ones(12)), 4, 4), TypeError,
     LENGTHS_MSG),
    ("flattening longer than L R", (ClaimsWindows((12, 1), np.ones(24)), 4, 4), TypeError,
     LENGTHS_MSG),
    ("flattening of other length, a beyond M R",
     (ClaimsWindows((16, 1), np.ones(8)), 8, 4), TypeError, LATTICE_MSG),
    ("flattening of other length, samples not finite",
     (ClaimsWindows((12, 1), np.full(24, np.nan)), 4, 4), TypeError, LENGTHS_MSG),
    # what the library reports
    ("zero window", (np.zeros(12), 4, 4), ValueError, NO_FRAME),
    ("zero complex window", (np.zeros((12, 2), complex), 4, 4), ValueError, NO_FRAME),
    ("window vanishing on a residue class of a", (GAPS, 4, 4), ValueError, NO_FRAME),
    ("complex window vanishing on a residue class", (GAPS + 0j, 4, 4), ValueError, NO_FRAME),
    ("box window, a beyond its length", (BOX, 6, 6), ValueError, NO_FRAME),
    ("two equal windows, a > M", (np.column_stack([H, H]), 8, 4), ValueError, NO_FRAME),
    ("two proportional complex windows, a > M", (np.column_stack([H, 2j * H]), 8, 4),
     ValueError, NO_FRAME),
    ("NaN sample", (NAN, 4, 4), ValueError, FINITE),
    ("NaN sample in the second window", (np.column_stack([G, NAN]), 4, 4), ValueError, FINITE),
    ("infinite imaginary part", (INF, 4, 4), ValueError, FINITE),
    ("infinite sample of a zero window", (np.where(np.arange(12) == 7, np.inf, 0.0), 4, 4),
     ValueError, FINITE),
]


@pytest.mark.parametrize("args,exc,message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(args, exc, message):
    with pytest.raises(exc) as info:
        parsevalwin(*args)
    assert str(info.value) == message
    # every error of a call carries the function's traceback entry
    assert info.traceback[-1].name == "quorbel.comp.parsevalwin.parsevalwin"


def _zeros(shape, dtype=np.float64):
    """An array of any extents holding one element (stride 0): its
    column-major flattening is a view, so nothing is allocated."""
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape,
                                           strides=(0,) * len(shape))


# (shape, a, M): extents and element counts beyond 32 bits, refused as soon
# as the shape has been read, before the result array is made.
HUGE = [
    ("L", (2**31,), 1, 1),
    ("R", (1, 2**31), 1, 1),
    ("L R", (2**16, 2**15), 1, 1),
    ("L R complex", (2**16, 2**15), 1, 1, np.complex128),
    ("L R, M zero", (2**16, 2**15), 1, 0),
    ("L R, L not a multiple", (2**16 + 1, 2**15), 2, 2),
]


@pytest.mark.parametrize("shape,a,M,dtype", [(h[1:] + (np.float64,))[:4] for h in HUGE],
                         ids=[h[0] for h in HUGE])
def test_sizes_beyond_32_bits_are_refused(shape, a, M, dtype):
    with pytest.raises(OverflowError) as info:
        parsevalwin(_zeros(shape, dtype), a, M)
    assert str(info.value) == SIZE_MSG
    assert info.traceback[-1].name == "quorbel.comp.parsevalwin.parsevalwin"
