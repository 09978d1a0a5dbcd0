"""Times cosxform and sinxform next to SciPy's orthonormal DCT and DST, and
wrapnormal next to a vectorised NumPy evaluation of the same periodized sum;
then the modules' own cost around the library call.

Run with the interpreter the package is installed in:
    .venv/bin/python -m pip install --no-build-isolation .
    .venv/bin/python bench/bench_trig_modules.py
Prints one line per case: case, our time, peer time, ratio ours / peer.
Every time is the median over interleaved repeats (ours, then the peer, in
each repeat) of the mean time of one call in a batch of calls lasting a few
milliseconds, measured after a warm-up.  The library's own plan, execute and
one-shot times are printed by the C++ benchmark bench/bench_trig."""

import os
import statistics
import time

# OpenBLAS's idle worker threads would compete for the cores with the
# measured calls; nothing timed here uses BLAS.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np
import scipy.fft

from quorbel.comp.cosxform import cosxform
from quorbel.comp.sinxform import sinxform
from quorbel.comp.wrapnormal import wrapnormal

REPEATS = 15
BATCH_SECONDS = 2e-3
OVERHEAD_TARGET_US = 5.0
WRAPNORMAL_TARGET = 1.0


def batch_size(fn):
    """Calls per batch so that a batch lasts about BATCH_SECONDS."""
    fn()
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        elapsed = time.perf_counter() - start
        if elapsed >= BATCH_SECONDS / 4 or calls >= 1 << 20:
            return max(1, int(calls * BATCH_SECONDS / max(elapsed, 1e-9)))
        calls *= 4


def per_call(fn, calls):
    start = time.perf_counter()
    for _ in range(calls):
        fn()
    return (time.perf_counter() - start) / calls


def interleaved(*fns):
    """Median seconds per call of each function, measured in turn within
    every repeat."""
    for fn in fns:  # warm-up: FFTW's and SciPy's plan caches, page faults
        fn()
    calls = [batch_size(fn) for fn in fns]
    times = [[] for _ in fns]
    for _ in range(REPEATS):
        for fn, n, t in zip(fns, calls, times):
            t.append(per_call(fn, n))
    return [statistics.median(t) for t in times]


def line(case, ours, peer):
    print(f"{case:<46} {ours * 1e3:11.3f} {peer * 1e3:11.3f} {ours / peer:7.2f}")


# --------------------------------------------------------------------------
# Cosine and sine transforms
# --------------------------------------------------------------------------

def transforms(rng):
    # The two-dimensional inputs are column-major, the layout the modules
    # flatten without a copy; SciPy transforms the same array along axis 0.
    inputs = [
        ("65536", rng.standard_normal(65536)),
        ("(4096, 64)", np.asfortranarray(rng.standard_normal((4096, 64)))),
        ("(1024, 1)", rng.standard_normal((1024, 1))),
    ]
    print(f"{'case':<46} {'ours [ms]':>11} {'peer [ms]':>11} {'ratio':>7}")
    for shape, real in inputs:
        complex_data = real + 1j * np.flipud(real)
        for fn, peer in ((cosxform, scipy.fft.dct), (sinxform, scipy.fft.dst)):
            cases = [(t, real) for t in (1, 2, 3, 4)] + [(2, complex_data)]
            for type, f in cases:
                ours = lambda: fn(f, type)
                theirs = lambda: peer(f, type, norm="ortho", axis=0)
                np.testing.assert_allclose(ours().reshape(f.shape), theirs(), atol=1e-9)
                t_ours, t_peer = interleaved(ours, theirs)
                kind = "complex" if f.dtype.kind == "c" else "real"
                line(f"{fn.__name__} type {type} {kind} {shape} vs {peer.__name__}",
                     t_ours, t_peer)


# --------------------------------------------------------------------------
# Periodized Gaussian
# --------------------------------------------------------------------------

def periodized_sum(L, w=1.0, c_t=0.0, c_f=0.0):
    """The same sum as the library, vectorised over the samples: for every
    period k = -nk ... nk, exp(-pi (l + c_t - k L)^2 / (L w)), times
    exp(2 pi i c_f (l / L - k)) when c_f is nonzero; then divided by the
    2-norm."""
    nk = int(np.ceil(4.0 / np.sqrt(L / np.sqrt(w))))
    x = np.arange(L, dtype=float) + c_t
    y = np.arange(L, dtype=float) / L
    g = np.zeros(L, complex if c_f else float)
    for k in range(-nk, nk + 1):
        term = np.exp(-np.pi * (x - k * L) ** 2 / (L * w))
        if c_f:
            term = term * np.exp(2j * np.pi * c_f * (y - k))
        g += term
    return g / np.linalg.norm(g)


def periodized_sum_factored(L, w=1.0, c_t=0.0, c_f=0.0):
    """The modulated sum with exp(2 pi i c_f l / L) taken out of the sum over
    the periods: one complex exponential per sample instead of one per
    term."""
    nk = int(np.ceil(4.0 / np.sqrt(L / np.sqrt(w))))
    x = np.arange(L, dtype=float) + c_t
    s = np.zeros(L, complex)
    for k in range(-nk, nk + 1):
        s += np.exp(-np.pi * (x - k * L) ** 2 / (L * w)) * np.exp(-2j * np.pi * c_f * k)
    g = s * np.exp(2j * np.pi * c_f * np.arange(L) / L)
    return g / np.linalg.norm(g)


def gaussians():
    L = 2**20
    print()
    print(f"{'case':<46} {'ours [ms]':>11} {'peer [ms]':>11} {'ratio':>7}")
    # The target holds against the same sum; the factored evaluation, a
    # different algorithm for the modulated window, is shown for reference.
    cases = [
        ("wrapnormal(2**20)", lambda: wrapnormal(L),
         "NumPy sum", lambda: periodized_sum(L), True),
        ("wrapnormal(2**20, 1.0, 0, 3)", lambda: wrapnormal(L, 1.0, 0, 3),
         "NumPy sum", lambda: periodized_sum(L, 1.0, 0, 3), True),
        ("wrapnormal(2**20, 1.0, 0, 3)", lambda: wrapnormal(L, 1.0, 0, 3),
         "NumPy factored", lambda: periodized_sum_factored(L, 1.0, 0, 3), False),
    ]
    for name, ours, peer_name, peer, targeted in cases:
        np.testing.assert_allclose(ours(), peer(), rtol=0, atol=1e-12)
        t_ours, t_peer = interleaved(ours, peer)
        ratio = t_ours / t_peer
        verdict = "ok" if ratio <= WRAPNORMAL_TARGET else "ABOVE TARGET"
        note = (f"(target <= {WRAPNORMAL_TARGET:.1f}: {verdict})" if targeted
                else "(reference only: one complex exponential per sample)")
        print(f"{name + ' vs ' + peer_name:<46} {t_ours * 1e3:11.3f} {t_peer * 1e3:11.3f} "
              f"{ratio:7.2f}  {note}")


# --------------------------------------------------------------------------
# The modules' own cost
# --------------------------------------------------------------------------

def overheads(rng):
    """The module's cost around the library call for a 16-sample input.

    Method: an input without samples (shape (0,)) takes every step of a
    call (argument binding, both checks, the mapping, the shape, the output
    array, both views, the kind lookup and the return) but not the library,
    which is kept out for L = 0.  Its call time is the module's own cost,
    and it is the cost around the library call of a 16-sample input too:
    nothing in those steps depends on the length but the allocation of 16
    instead of 0 doubles.  The difference of the two call times is the
    library's one-shot time (planning, execution, plan destruction) for 16
    samples.  wrapnormal(0) likewise runs every step and enters the library
    with nothing to compute."""
    print()
    print(f"{'module cost, 16 samples':<46} {'call [us]':>11} {'empty [us]':>11} "
          f"{'library [us]':>13}")
    f16 = rng.standard_normal(16)
    empty = np.empty(0)
    cases = [(f"{fn.__name__} type {type}",
              (lambda fn=fn, type=type: fn(f16, type)),
              (lambda fn=fn, type=type: fn(empty, type)))
             for fn in (cosxform, sinxform) for type in (1, 2, 3, 4)]
    cases += [("wrapnormal", lambda: wrapnormal(16), lambda: wrapnormal(0)),
              ("wrapnormal modulated", lambda: wrapnormal(16, 1.0, 0, 1),
               lambda: wrapnormal(0, 1.0, 0, 1))]
    for name, call16, call0 in cases:
        t16, t0 = interleaved(call16, call0)
        verdict = "ok" if t0 * 1e6 <= OVERHEAD_TARGET_US else "ABOVE TARGET"
        print(f"{name:<46} {t16 * 1e6:11.2f} {t0 * 1e6:11.2f} {(t16 - t0) * 1e6:13.2f}"
              f"  module {t0 * 1e6:.2f} us (target <= {OVERHEAD_TARGET_US:.0f}: {verdict})")


def main():
    rng = np.random.default_rng(3)
    print(f"median of {REPEATS} interleaved repeats after a warm-up")
    transforms(rng)
    gaussians()
    overheads(rng)


if __name__ == "__main__":
    main()
