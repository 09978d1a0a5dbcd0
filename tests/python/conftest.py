"""Oracles of the module tests: the defining sums of the forward discrete
Gabor transform evaluated directly in NumPy (no FFT, no factorization)."""

import numpy as np
import pytest


def _channels(f):
    f = np.asarray(f)
    return f.reshape(f.shape[0], -1, order="F")


def dgt_sum(f, g, a, M, pt, rows=None):
    """c(m, n, w) = sum_l f(l, w) conj(g((l - n a) mod L)) exp(-2 pi i m l / M),
    with m (l - n a) in the exponent for the time-invariant convention; g is
    read on its first L samples.  Returns (rows, N, W)."""
    f = _channels(f)
    L, W = f.shape
    g = np.asarray(g).reshape(-1, order="F")[:L]
    N = L // a
    rows = M if rows is None else rows
    m = np.arange(rows)[:, None]
    l = np.arange(L)[None, :]
    c = np.empty((rows, N, W), complex)
    for n in range(N):
        window = np.conj(g[(np.arange(L) - n * a) % L])
        phase = (l - n * a) if pt else l
        kernel = np.exp(-2j * np.pi * ((m * phase) % M) / M)
        c[:, n, :] = kernel @ (f * window[:, None])
    return c


def fir_sum(f, g, a, M, pt, rows=None):
    """The FIR-window transform of a centred window of gl samples:
    c(m, n, w) = sum_t f_w((n a + t) mod L) conj(g(t)) exp(-2 pi i m (n a + t) / M)
    over t = -gl//2 ... gl - gl//2 - 1, g(t) = g[t mod gl]; exp(-2 pi i m t / M)
    for the time-invariant convention.  The exponent is not reduced modulo L."""
    f = _channels(f)
    L, W = f.shape
    g = np.asarray(g).reshape(-1, order="F")
    gl = g.size
    t = np.arange(-(gl // 2), gl - gl // 2)
    N = L // a
    rows = M if rows is None else rows
    m = np.arange(rows)[:, None]
    c = np.empty((rows, N, W), complex)
    for n in range(N):
        segment = f[(n * a + t) % L] * np.conj(g[t % gl])[:, None]
        phase = t if pt else n * a + t
        kernel = np.exp(-2j * np.pi * ((m * phase[None, :]) % M) / M)
        c[:, n, :] = kernel @ segment
    return c


def reference(f, g, a, M, pt, rows=None):
    """The expected result of a module call, shaped as the module shapes it:
    the FIR sum for windows shorter than the signal, the full sum otherwise."""
    f = np.asarray(f)
    L = f.shape[0]
    gl = np.asarray(g).size
    c = (fir_sum if gl < L else dgt_sum)(f, g, a, M, pt, rows)
    return c if f.ndim == 2 and f.shape[1] > 1 else c[:, :, 0]


def assert_coefficients(actual, expected, f, g):
    """Equal within rounding: the tolerance scales with the size of the
    summands and the number of terms."""
    f = np.asarray(f)
    g = np.asarray(g)
    scale = np.abs(f).max() * np.abs(g).max() * max(f.shape[0], g.size)
    assert actual.shape == expected.shape
    np.testing.assert_allclose(actual, expected, rtol=0, atol=1e-12 * scale + 1e-300)


@pytest.fixture
def rng():
    return np.random.default_rng(20240521)


def random_array(rng, shape, dtype):
    x = rng.standard_normal(shape)
    if np.dtype(dtype).kind == "c":
        x = x + 1j * rng.standard_normal(shape)
    return x.astype(dtype)


# --------------------------------------------------------------------------
# The inverse transform: the defining synthesis sums
# --------------------------------------------------------------------------

def _coefficient_channels(c):
    c = np.asarray(c)
    return c if c.ndim == 3 else c[:, :, None]


def idgt_sum(c, g, a, pt):
    """f(l, w) = sum_{n<N, m<M} c(m, n, w) g((l - n a) mod L) exp(2 pi i m l / M)
    with L = N a, and m (l - n a) in the exponent for the time-invariant
    convention; g is read on its first L samples.  Returns (L, W)."""
    c = _coefficient_channels(c)
    M, N, W = c.shape
    L = N * a
    g = np.asarray(g).reshape(-1, order="F")[:L]
    l = np.arange(L)
    m = np.arange(M)[None, :]
    f = np.zeros((L, W), complex)
    for n in range(N):
        phase = (l - n * a) if pt else l
        kernel = np.exp(2j * np.pi * ((phase[:, None] * m) % M) / M)
        f += g[(l - n * a) % L][:, None] * (kernel @ c[:, n, :])
    return f


def ifir_sum(c, g, a, pt):
    """The synthesis with a centred window of gl samples:
    f((n a + t) mod L, w) += sum_m c(m, n, w) g(t) exp(2 pi i m (n a + t) / M)
    over t = -gl//2 ... gl - gl//2 - 1, g(t) = g[t mod gl]; exp(2 pi i m t / M)
    for the time-invariant convention.  The exponent is not reduced modulo L.
    Returns (L, W)."""
    c = _coefficient_channels(c)
    M, N, W = c.shape
    L = N * a
    g = np.asarray(g).reshape(-1, order="F")
    gl = g.size
    t = np.arange(-(gl // 2), gl - gl // 2)
    m = np.arange(M)[None, :]
    f = np.zeros((L, W), complex)
    for n in range(N):
        phase = t if pt else n * a + t
        kernel = np.exp(2j * np.pi * ((phase[:, None] * m) % M) / M)
        np.add.at(f, (n * a + t) % L, g[t % gl][:, None] * (kernel @ c[:, n, :]))
    return f


def inverse_reference(c, g, a, pt):
    """The expected result of an inverse module call, shaped as the module
    shapes it: the FIR sum for windows shorter than L = N a, the full sum
    otherwise; one-dimensional unless there are several signals."""
    c = np.asarray(c)
    L = c.shape[1] * a
    f = (ifir_sum if np.asarray(g).size < L else idgt_sum)(c, g, a, pt)
    return f if c.ndim == 3 and c.shape[2] > 1 else f[:, 0]


def hermitian_extension(c, M):
    """The M rows of Hermitian-symmetric columns whose first M//2 + 1 rows are
    c: row M - m is conj(row m); the imaginary parts of row 0 and, for even M,
    of row M/2 are dropped."""
    c = np.asarray(c)
    full = np.empty((M,) + c.shape[1:], complex)
    full[: M // 2 + 1] = c
    full[0] = c[0].real
    if M % 2 == 0:
        full[M // 2] = c[M // 2].real
    m = np.arange(1, (M + 1) // 2)
    full[M - m] = np.conj(c[m])
    return full


def assert_signals(actual, expected, c, g):
    """Equal within rounding: the tolerance scales with the size of the
    summands and the number of terms of each output sample."""
    c = np.asarray(c)
    g = np.asarray(g)
    scale = np.abs(c).max() * np.abs(g).max() * c.shape[0] * c.shape[1]
    assert actual.shape == expected.shape
    np.testing.assert_allclose(actual, expected, rtol=0, atol=1e-12 * scale + 1e-300)


def synthesis_matrix(g, a, M, L):
    """The L x (M N) matrix of the full-length synthesis in the
    frequency-invariant convention: column m + n M holds
    g((l - n a) mod L) exp(2 pi i m l / M).  Its adjoint is the analysis."""
    g = np.asarray(g)[:L]
    l = np.arange(L)
    columns = [g[(l - n * a) % L] * np.exp(2j * np.pi * ((m * l) % M) / M)
               for n in range(L // a) for m in range(M)]
    return np.stack(columns, axis=1)


def canonical_dual(g, a, M):
    """S^-1 g for the frame operator S = G G^H of the full-length window g
    (dense solve); real for a real window."""
    G = synthesis_matrix(g, a, M, g.size)
    dual = np.linalg.solve(G @ G.conj().T, g)
    return dual.real if np.isrealobj(g) else dual


def painless_dual(g, a, M, L):
    """The canonical dual of a centred FIR window of gl <= M samples: the
    frame operator is then the multiplication by M sum_n |g(l - n a)|^2 (the
    factor M from the sum over the channels, both transforms unnormalised),
    so the dual is g divided by it, returned in the window's own layout."""
    gl = g.size
    t = np.arange(-(gl // 2), gl - gl // 2)
    extended = np.zeros(L, g.dtype)
    extended[t % L] = g[t % gl]
    power = sum(np.roll(np.abs(extended) ** 2, n * a) for n in range(L // a))
    dual = np.empty_like(g)
    dual[t % gl] = extended[t % L] / (M * power[t % L])
    return dual


class Disagrees:
    """A size whose Python arithmetic (N * x, x // 2) uses `arithmetic` while
    its integer conversion gives `conversion`, and which compares equal to its
    conversion, so that it passes every integrality check."""

    def __init__(self, arithmetic, conversion):
        self.arithmetic, self.conversion = arithmetic, conversion

    def __rmul__(self, other):
        return other * self.arithmetic

    def __floordiv__(self, other):
        return self.arithmetic // other

    def __int__(self):
        return self.conversion

    def __eq__(self, other):
        return other == self.conversion

    def __ne__(self, other):
        return not other == self.conversion

    __hash__ = None


# --------------------------------------------------------------------------
# Canonical dual and tight windows: the dense frame operator
# --------------------------------------------------------------------------

def window_columns(g):
    """The windows of g as the columns of an (L, R) array: a one-dimensional
    g is one window."""
    g = np.asarray(g)
    return g.reshape(g.shape[0], -1, order="F")


def frame_operator(g, a, M):
    """S = sum_w G_w G_w^H, G_w the synthesis matrix of window w (a column of
    g, or g itself) at L = g.shape[0]: the frame operator of the atoms of all
    the windows together, an L x L Hermitian matrix."""
    g = window_columns(g)
    L = g.shape[0]
    S = np.zeros((L, L), complex)
    for w in range(g.shape[1]):
        G = synthesis_matrix(g[:, w], a, M, L)
        S += G @ G.conj().T
    return S


def frame_power(g, a, M, power):
    """S^power applied to every window, through the eigendecomposition of
    the frame operator S (positive definite for a frame): power -1 gives the
    canonical duals, -1/2 the canonical tight windows.  Returns (L, R), real
    for real windows."""
    g = window_columns(g)
    w, V = np.linalg.eigh(frame_operator(g, a, M))
    assert w.min() > 1e-8 * w.max(), "the oracle's windows give no frame"
    result = (V * w ** power) @ (V.conj().T @ g)
    return result.real if np.isrealobj(g) else result


# --------------------------------------------------------------------------
# Shared by the tests of twin modules
# --------------------------------------------------------------------------

def module_cases(modules, rows):
    """The pytest cases (module, *values) of every (id, *values) row for each
    of the modules, with the ids "name-id" (a module has a `name`)."""
    return [pytest.param(module, *row[1:], id=f"{module.name}-{row[0]}")
            for module in modules for row in rows]


def assert_raises_exactly(call, args, exc, message, entry):
    """call(*args) raises exc with exactly `message` (any message for None),
    and the last traceback entry is `entry`: every error of a call carries
    the entry the module adds for the function."""
    with pytest.raises(exc) as info:
        call(*args)
    if message is not None:
        assert str(info.value) == message
    assert info.traceback[-1].name == entry


# The parameters of each module's function, in order.
PARAMETERS = {
    "gaborfwd": ["f", "g", "a", "M", "pt"],
    "gaborfwdhalf": ["f", "g", "a", "M", "pt"],
    "gaborinv": ["coef", "g", "a", "pt"],
    "gaborinvhalf": ["coef", "g", "a", "M", "pt"],
    "biorthwin": ["g", "a", "M"],
    "parsevalwin": ["g", "a", "M"],
    "cosxform": ["f", "type"],
    "sinxform": ["f", "type"],
    "wrapnormal": ["L", "w", "c_t", "c_f"],
}


class EqualsTwoHashesElsewhere:
    """Equal to 2 but with another hash: passes the type check and misses
    the mapping."""

    def __eq__(self, other):
        return other == 2

    def __ne__(self, other):
        return other != 2

    def __hash__(self):
        return 12345


def stride_zero(shape, dtype=np.float64):
    """An array of any extents holding one element (stride 0): its
    column-major flattening is a view, so nothing is allocated."""
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape,
                                           strides=(0,) * len(shape))


def unaligned(x, order="C"):
    """A copy of x whose elements start one byte past an aligned address."""
    raw = np.zeros(x.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, dtype=x.dtype, count=x.size, offset=1)
    view = view.reshape(x.shape, order=order)
    view[...] = x
    return view


# Messages of the module checks, compared exactly.
SIZE_MSG = "sizes should fit in a 32-bit signed integer"
A_MSG = "a should be a positive integer"
M_MSG = "M should be a positive integer"
LENGTHS_MSG = "array lengths do not match the sizes"
BIG_ENDIAN = "Big-endian buffer not supported on little-endian compiler"
WINDOW_LENGTH_MSG = "window length should be positive"


# --------------------------------------------------------------------------
# The window modules, biorthwin and parsevalwin
# --------------------------------------------------------------------------

# (L, a, M, R) checked against the dense frame operator by both modules,
# L a multiple of lcm(a, M); p = a / gcd(a, M) and d = L / lcm(a, M) in the
# ids.
WINDOW_LATTICES = [
    pytest.param(12, 4, 4, 1, id="a=M p=1 d=3"),
    pytest.param(16, 2, 4, 1, id="a<M p=1 d=4"),
    pytest.param(24, 4, 6, 1, id="p=2 d=2"),
    pytest.param(36, 4, 6, 1, id="p=2 d=3"),
    pytest.param(45, 3, 5, 1, id="p=3 d=3"),
    pytest.param(12, 4, 4, 2, id="a=M R=2"),
    pytest.param(24, 4, 6, 3, id="p=2 R=3"),
    # a > M: only the atoms of both windows together can form a frame
    pytest.param(16, 8, 4, 2, id="a>M p=2 d=2 R=2"),
]

# (L, a, M, R) on which the windows are put through the transform modules.
WINDOW_TRANSFORM_LATTICES = [
    pytest.param(24, 4, 6, 1, id="p=2"),
    pytest.param(30, 3, 5, 1, id="p=3"),
    pytest.param(12, 4, 4, 2, id="a=M R=2"),
    pytest.param(16, 8, 4, 2, id="a>M R=2"),
]


def assert_windows(actual, expected, tolerance=1e-10):
    assert actual.shape == expected.shape
    np.testing.assert_allclose(actual, expected, rtol=0,
                               atol=tolerance * np.abs(expected).max())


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


WINDOW_TYPE_MSG = "g data should be numpy.float64 or numpy.complex128"
WINDOW_DIM_MSG = "g dimensions should be 1 or 2."


# --------------------------------------------------------------------------
# The inverse modules, gaborinv and gaborinvhalf
# --------------------------------------------------------------------------

# (L, gl, a, M), L = N a: FIR route with whole blocks, windows wrapping at
# both ends, M not dividing L, windows that are not a multiple of M (with M
# dividing L and not), a single-sample window, and the full-length route
# with gl = L and gl > L.
INVERSE_LATTICES = [
    (16, 8, 2, 4),
    (16, 12, 4, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (9, 1, 3, 1),
    (24, 24, 4, 6),
    (24, 30, 6, 8),
]

# (L, gl, a, M) for the adjoints: the forward FIR transform folds the window
# as given as well, so each pair stays adjoint when gl is not a multiple of
# M and when M does not divide L.
ADJOINT_LATTICES = [
    (16, 8, 2, 4),
    (12, 10, 4, 5),
    (20, 7, 4, 3),
    (24, 13, 4, 6),
    (24, 24, 4, 6),
    (24, 30, 3, 8),
]

PT_MSG = "pt should be 0 (FREQINV) or 1 (TIMEINV)"
COEF_DIM_MSG = "Dimensions of dgt coefficients array must be 2 or 3."
