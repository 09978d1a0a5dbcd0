"""What biorthwin and parsevalwin have in common, each test run with both:
result shapes and element types, windows whose frame operator is a multiple
of the identity, the real and complex routes, arguments accepted as they
come, inputs the library must not read as they are, and the refusals and
non-frame errors they give with the same messages.  What differs (dual
against tight results, the layout of several results, the order of the
first checks) is in test_biorthwin.py and test_parsevalwin.py."""

from typing import Callable, NamedTuple

import numpy as np
import pytest

from conftest import (A_MSG, BIG_ENDIAN, LENGTHS_MSG, M_MSG, SIZE_MSG, WINDOW_DIM_MSG,
                      WINDOW_LENGTH_MSG, WINDOW_TYPE_MSG, ClaimsWindows, assert_raises_exactly,
                      assert_windows, module_cases, random_array, stride_zero, unaligned)
from quorbel.comp.biorthwin import biorthwin
from quorbel.comp.parsevalwin import parsevalwin


class Window(NamedTuple):
    name: str
    call: Callable
    power: float    # the result is S^power g, S the frame operator of g
    entry: str      # the traceback entry of the module's errors


BIORTHWIN = Window("biorthwin", biorthwin, -1, "quorbel.comp.biorthwin.biorthwin")
PARSEVALWIN = Window("parsevalwin", parsevalwin, -0.5, "quorbel.comp.parsevalwin.parsevalwin")
MODULES = [BIORTHWIN, PARSEVALWIN]
EACH = [pytest.param(module, id=module.name) for module in MODULES]
DTYPES = ["float64", "complex128"]

# Each module with one element type for the tests of a single window
# (biorthwin the real one, parsevalwin the complex one), and the other type
# where a test takes a second window.
ONE_TYPE_EACH = [pytest.param(BIORTHWIN, "float64", id="biorthwin-float64"),
                 pytest.param(PARSEVALWIN, "complex128", id="parsevalwin-complex128")]
OTHER = {"float64": "complex128", "complex128": "float64"}


# --------------------------------------------------------------------------
# Results
# --------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("module", EACH)
def test_one_column_gives_a_one_dimensional_result(rng, module, dtype):
    g = random_array(rng, (24, 1), dtype)
    result = module.call(g, 4, 6)
    assert result.shape == (24,) and result.dtype == dtype
    np.testing.assert_array_equal(result, module.call(g[:, 0].copy(), 4, 6))


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("a,S", [(4, 4), (2, 8)], ids=["a=4", "a=2"])
@pytest.mark.parametrize("module", EACH)
def test_box_window(module, a, S, dtype):
    # every sample lies under 4 / a shifts of the box, in M = 4 channels:
    # the frame operator is S I, 4 I for a = 4 and 8 I for a = 2, so the
    # result is the box times S^power (1/4 and 1/8 for the dual, 1/2 and
    # 1/sqrt(8) for the tight window)
    g = np.zeros(12, dtype)
    g[:4] = 1
    expected = np.zeros(12)
    expected[:4] = S ** module.power
    result = module.call(g, a, 4)
    assert result.shape == (12,) and result.dtype == dtype
    np.testing.assert_allclose(result, expected, rtol=0, atol=1e-15)


@pytest.mark.parametrize("dtype", DTYPES)
def test_dual_of_a_tight_window_is_itself(rng, dtype):
    # parsevalwin's two columns are biorthwin's two rows
    tight = parsevalwin(random_array(rng, (24, 2), dtype), 6, 4)
    assert_windows(biorthwin(tight, 6, 4), tight.T)


@pytest.mark.parametrize("L,a,M,R", [(12, 4, 4, 1), (36, 4, 6, 1), (24, 4, 6, 1),
                                     (16, 2, 4, 1), (36, 6, 4, 2)],
                         ids=["d=3 p=1", "d=3 p=2", "d=2 p=2", "d=4", "d=3 R=2"])
@pytest.mark.parametrize("module", EACH)
def test_real_and_complex_routes_agree(rng, module, L, a, M, R):
    g = random_array(rng, (L, R), "float64")
    real = module.call(g, a, M)
    complex_ = module.call(g.astype(np.complex128), a, M)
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
@pytest.mark.parametrize("module", EACH)
def test_spellings_of_the_element_types(rng, module, dtype, route):
    g = random_array(rng, (12, 2), route)
    result = module.call(g.astype(dtype), 4, 4)
    assert result.dtype == route
    np.testing.assert_array_equal(result, module.call(g, 4, 4))


@pytest.mark.parametrize("a,M,expected", [
    (4.0, 6, (4, 6)), (4.9, 6.5, (4, 6)), (np.int64(4), np.int32(6), (4, 6)),
    (np.float64(4.0), 6, (4, 6)), (True, 6, (1, 6)),
])
@pytest.mark.parametrize("module,dtype", ONE_TYPE_EACH)
def test_integral_a_and_M_of_other_types(rng, module, dtype, a, M, expected):
    g = random_array(rng, (24,), dtype)
    np.testing.assert_array_equal(module.call(g, a, M), module.call(g, *expected))


@pytest.mark.parametrize("module,dtype", ONE_TYPE_EACH)
def test_inputs_are_not_modified_and_read_only_inputs_are_accepted(rng, module, dtype):
    for g in [random_array(rng, (24,), dtype), random_array(rng, (24, 2), OTHER[dtype]),
              np.asfortranarray(random_array(rng, (48, 2), dtype))[::2]]:
        g0 = g.copy()
        expected = module.call(g, 4, 6)
        np.testing.assert_array_equal(g, g0)
        assert g.dtype == g0.dtype
        g.flags.writeable = False
        np.testing.assert_array_equal(module.call(g, 4, 6), expected)


# --------------------------------------------------------------------------
# Inputs the library must not read as they are
# --------------------------------------------------------------------------

# (id, R, make): (L, R) windows -> an equal array whose column-major
# flattening NumPy returns as a view that is strided, reversed or unaligned
# (for one window, also the one-dimensional array itself).
LAYOUTS = [
    ("step 2 R=1", 1, lambda g: np.repeat(g[:, 0], 2)[::2]),
    ("reversed R=1", 1, lambda g: g[::-1, 0].copy()[::-1]),
    ("unaligned R=1", 1, lambda g: unaligned(g[:, 0])),
    ("one column, rows reversed R=1", 1, lambda g: g[::-1].copy()[::-1]),
    ("column-major, every second row R=2", 2,
     lambda g: np.asfortranarray(np.repeat(g, 2, axis=0))[::2]),
    ("transposed rows, every second sample R=2", 2,
     lambda g: np.repeat(g.T, 2, axis=1)[:, ::2].T),
    ("column-major, unaligned R=2", 2, lambda g: unaligned(g, "F")),
]
# and biorthwin with one window as every second row of a column-major matrix
ONE_COLUMN_EVERY_SECOND_ROW = ("column-major, every second row R=1", 1,
                               lambda g: np.asfortranarray(np.repeat(g, 2, axis=0))[::2])


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("module,R,make", module_cases(MODULES, LAYOUTS)
                         + module_cases([BIORTHWIN], [ONE_COLUMN_EVERY_SECOND_ROW]))
def test_noncontiguous_windows_equal_contiguous_copies(rng, module, R, make, dtype):
    g = random_array(rng, (24, R), dtype)
    gx = make(g)
    flat = gx.reshape(-1, order="F")
    assert np.shares_memory(flat, gx)
    assert not (flat.flags.c_contiguous and flat.flags.aligned)
    contiguous = np.array(gx, order="F")
    np.testing.assert_array_equal(gx, contiguous)
    np.testing.assert_array_equal(module.call(gx, 4, 6), module.call(contiguous, 4, 6))


@pytest.mark.parametrize("module,value", [
    pytest.param(BIORTHWIN, np.float64(2.0), id="biorthwin-float64"),
    pytest.param(PARSEVALWIN, np.complex128(2j), id="parsevalwin-complex128"),
])
def test_window_of_stride_zero(module, value):
    g = np.broadcast_to(value, (12,))
    assert g.strides == (0,)
    # as many channels as samples: the frame operator is 12 * 3 * 4 I
    np.testing.assert_allclose(module.call(g, 4, 12), np.full(12, value * 144.0 ** module.power),
                               rtol=1e-14)


# --------------------------------------------------------------------------
# Errors: arguments, exception type, exact message
# --------------------------------------------------------------------------

G = np.ones(12)
BOX = np.r_[np.ones(4), np.zeros(8)]
H = np.random.default_rng(7).standard_normal(16)
GAPS = np.ones(12)
GAPS[1::4] = 0          # zero on a residue class of a = 4: S is singular there
NAN = np.ones(12)
NAN[5] = np.nan
INF = np.zeros(12, complex)
INF[3] = complex(1, -np.inf)

NEGATIVE = "can't convert negative value to size_t"
INTEGER = "an integer is required"
BEYOND_SIZE_T = "Python int too large to convert to C size_t"
R_MSG = "number of windows should be positive"
LCM_MSG = "window length should be a multiple of lcm(a, M)"
LATTICE_MSG = "a should not exceed M times the number of windows"
NO_FRAME = "the windows do not generate a Gabor frame for this lattice"
FINITE = "window samples should be finite"

# The order of the element-type and the dimension checks differs between
# the modules (in their own files); here one of them fails, or neither.
ERRORS = [
    # the element type or the dimensions
    ("float32", (G.astype(np.float32), 4, 4), TypeError, WINDOW_TYPE_MSG),
    ("complex64", (G.astype(np.complex64), 4, 4), TypeError, WINDOW_TYPE_MSG),
    ("int64", (G.astype(np.int64), 4, 4), TypeError, WINDOW_TYPE_MSG),
    ("longdouble", (G.astype(np.longdouble), 4, 4), TypeError, WINDOW_TYPE_MSG),
    ("float32, a negative", (G.astype(np.float32), -4, 4), TypeError, WINDOW_TYPE_MSG),
    ("three-dimensional float64", (G.reshape(12, 1, 1), 4, 4), TypeError, WINDOW_DIM_MSG),
    ("zero-dimensional float64", (np.array(1.0), 1, 1), IndexError, "tuple index out of range"),
    # the views and the conversions of a and M, in this order
    ("big-endian float64", (G.astype(">f8"), 4, 4), ValueError, BIG_ENDIAN),
    ("big-endian, a zero", (G.astype(">f8"), 0, 4), ValueError, BIG_ENDIAN),
    ("a negative", (G, -4, 4), OverflowError, NEGATIVE),
    ("M negative", (G, 4, -4), OverflowError, NEGATIVE),
    ("a a string", (G, "4", 4), TypeError, INTEGER),
    ("M None", (G, 4, None), TypeError, INTEGER),
    ("a a string, M negative", (G, "4", -4), TypeError, INTEGER),
    ("M negative, a zero", (G, 0, -4), OverflowError, NEGATIVE),
    ("M negative, no samples", (G[:0], 4, -4), OverflowError, NEGATIVE),
    # the refusals, in this order
    ("a beyond 32 bits", (G, 2**31, 4), OverflowError, SIZE_MSG),
    ("M beyond 32 bits, a zero", (G, 0, 2**31), OverflowError, SIZE_MSG),
    ("a zero", (G, 0, 4), TypeError, A_MSG),
    ("a zero, M zero", (G, 0, 0), TypeError, A_MSG),
    ("M zero", (G, 4, 0), TypeError, M_MSG),
    ("M zero, no samples", (G[:0], 4, 0), TypeError, M_MSG),
    ("no rows and no columns", (np.ones((0, 0)), 4, 4), TypeError, WINDOW_LENGTH_MSG),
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
# Further arguments for the same checks, each run with one of the modules.
BIORTHWIN_ERRORS = [
    ("three-dimensional complex128, a negative", (G.reshape(4, 3, 1) + 0j, -4, 4), TypeError,
     WINDOW_DIM_MSG),
    ("big-endian complex128", (G.astype(">c16"), 4, 4), ValueError, BIG_ENDIAN),
    ("big-endian, a negative", (G.astype(">f8"), -4, 4), ValueError, BIG_ENDIAN),
    ("a beyond size_t", (G, 2**64, 4), OverflowError, BEYOND_SIZE_T),
    ("no samples", (G[:0], 4, 4), TypeError, WINDOW_LENGTH_MSG),
    ("flattening of other length, L not a multiple",
     (ClaimsWindows((12, 1), np.ones(24)), 8, 4), TypeError, LCM_MSG),
]
PARSEVALWIN_ERRORS = [
    ("bool, two-dimensional", (np.ones((12, 2), bool), 4, 4), TypeError, WINDOW_TYPE_MSG),
    ("big-endian complex128", (np.ones((12, 2), ">c16"), 4, 4), ValueError, BIG_ENDIAN),
    ("big-endian, a negative", (G.astype(">c16"), -4, 4), ValueError, BIG_ENDIAN),
    ("M beyond size_t", (G, 4, 2**64), OverflowError, BEYOND_SIZE_T),
    ("no samples", (G[:0] + 0j, 4, 4), TypeError, WINDOW_LENGTH_MSG),
    ("flattening of other length, a beyond M R",
     (ClaimsWindows((16, 1), np.ones(8)), 8, 4), TypeError, LATTICE_MSG),
]


@pytest.mark.parametrize("module,args,exc,message", module_cases(MODULES, ERRORS)
                         + module_cases([BIORTHWIN], BIORTHWIN_ERRORS)
                         + module_cases([PARSEVALWIN], PARSEVALWIN_ERRORS))
def test_errors(module, args, exc, message):
    assert_raises_exactly(module.call, args, exc, message, module.entry)


# (id, shape, a, M, dtype): extents and element counts beyond 32 bits,
# refused as soon as the shape has been read, before the result array is
# made.
HUGE = [
    ("L", (2**31,), 1, 1, np.float64),
    ("R", (1, 2**31), 1, 1, np.float64),
    ("L R", (2**16, 2**15), 1, 1, np.float64),
    ("L R complex", (2**16, 2**15), 1, 1, np.complex128),
    ("L R, L not a multiple", (2**16 + 1, 2**15), 2, 2, np.float64),
]
# and before the check of a zero a (biorthwin) or M (parsevalwin)
A_ZERO = ("L R, a zero", (2**16, 2**15), 0, 1, np.float64)
M_ZERO = ("L R, M zero", (2**16, 2**15), 1, 0, np.float64)


@pytest.mark.parametrize("module,shape,a,M,dtype", module_cases(MODULES, HUGE)
                         + module_cases([BIORTHWIN], [A_ZERO])
                         + module_cases([PARSEVALWIN], [M_ZERO]))
def test_sizes_beyond_32_bits_are_refused(module, shape, a, M, dtype):
    assert_raises_exactly(module.call, (stride_zero(shape, dtype), a, M), OverflowError, SIZE_MSG,
                          module.entry)
