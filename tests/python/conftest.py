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
