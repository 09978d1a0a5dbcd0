"""Times gaborinvhalf and gaborinv next to SciPy's ShortTimeFFT.istft and a
plain NumPy/SciPy synthesis of the same N = L / a columns (same window, hop
and transform length; one-sided for gaborinvhalf, two-sided for gaborinv).

Run with the interpreter the package is installed in:
    .venv/bin/python bench/bench_inverse_modules.py
Prints one line per case: case, our time, peer time, ratio ours / peer
(median of interleaved repeats after a warm-up), PASS/MISS against the
target of 0.8 of the faster peer, and then the memory a call adds beyond its
result when the coefficients arrive column-major, as the forward modules
return them (no copy of the coefficients: only O(gl + M) work)."""

import sys

import numpy as np
import scipy.fft
import scipy.signal

from measure import extra_memory_kib, interleaved_medians, run_memory_figures
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf

L, GL, A, M = 2**18, 2048, 512, 2048
N = L // A
REPEATS = 15
TARGET = 0.8
# The time-invariant convention: no phase factor per column, as in the
# short-time Fourier transform of the peers.
PT = 1


def overlap_add_synthesis(coef, window, onesided):
    """The FIR-window synthesis in plain NumPy/SciPy: one batched inverse FFT
    of the N*W columns, the products with the window, and a vectorised
    overlap-add that wraps around the ends.  coef has shape (W, N, rows);
    window is in natural time order, time -gl/2 at index 0; gl == M here, so
    the column of time offset t is entry (t mod M) of its inverse FFT."""
    W = coef.shape[0]
    if onesided:
        columns = scipy.fft.irfft(coef, n=M, axis=-1, norm="forward")
    else:
        columns = scipy.fft.ifft(coef, n=M, axis=-1, norm="forward")
    frames = np.fft.fftshift(columns, axes=-1) * window  # (W, N, gl)
    # Frame n covers samples n a - gl/2 ... n a + gl/2 - 1: gl / a blocks of
    # a samples, block k of frame n landing on block n + k - gl/(2a).
    per_frame = GL // A
    blocks = frames.reshape(W, N, per_frame, A)
    out = np.zeros((W, N + per_frame - 1, A), dtype=frames.dtype)
    for k in range(per_frame):
        out[:, k:k + N] += blocks[:, :, k]
    out = out.reshape(W, -1)
    # Wrap the overhang at both ends around the signal.
    lead = GL // 2
    signal = out[:, lead:lead + L].copy()
    tail = out[:, lead + L:]
    signal[:, :tail.shape[1]] += tail
    signal[:, L - lead:] += out[:, :lead]
    return signal


def main():
    rng = np.random.default_rng(1)
    hann = scipy.signal.windows.hann(GL, sym=False)  # natural order, time -gl/2 first
    g = np.fft.ifftshift(hann)  # centred layout: sample t mod gl is time t
    print(f"L = {L}, gl = {GL}, a = {A}, M = {M}, N = {N}; median of {REPEATS} runs")
    print(f"{'case':<50} {'ours [ms]':>10} {'peer [ms]':>10} {'ratio':>7}")
    for W in (1, 8):
        f = np.asfortranarray(rng.standard_normal((L, W))) if W > 1 else rng.standard_normal(L)
        signals = f.T.copy() if W > 1 else f[None, :]  # (W, L) for the peers
        for name, ours, forward, onesided, window in (
                ("gaborinvhalf", lambda c: gaborinvhalf(c, g, A, M, PT), gaborfwdhalf, True, g),
                ("gaborinv", lambda c: gaborinv(c, g + 0j, A, PT), gaborfwd, False, g + 0j)):
            coef = forward(f, window, A, M, PT)  # column-major, as the modules return it
            by_column = np.moveaxis(coef.reshape(coef.shape[0], N, W), -1, 0)
            by_column = np.ascontiguousarray(np.swapaxes(by_column, 1, 2))  # (W, N, rows)
            stft = scipy.signal.ShortTimeFFT(hann, hop=A, fs=1.0, mfft=M,
                                             fft_mode="onesided" if onesided else "twosided")
            # ShortTimeFFT's layout (W, rows, N) on the same lattice, made outside the timing.
            scipy_coef = stft.stft(signals, p0=0, p1=N)
            peers = {
                "ShortTimeFFT.istft": lambda: stft.istft(scipy_coef, k1=L),
                "ifft + overlap-add": lambda: overlap_add_synthesis(by_column, hann, onesided),
            }
            run_ours = lambda: ours(coef)
            # The plain synthesis is the same transform: a fast module that
            # computes something else must not pass.
            expected = overlap_add_synthesis(by_column, hann, onesided)
            result = run_ours()
            got = result.T if W > 1 else result[None, :]
            error = np.abs(got - expected).max() / np.abs(expected).max()
            if not error < 1e-10:
                sys.exit(f"{name} W={W}: result differs from the plain synthesis ({error:.3g})")
            t_ours, t_peers = interleaved_medians(run_ours, peers, REPEATS)
            fastest = min(t_peers.values())
            for p, t_peer in t_peers.items():
                case = f"{name} W={W} {coef.shape} vs {p}"
                print(f"{case:<50} {1e3 * t_ours:10.2f} {1e3 * t_peer:10.2f} "
                      f"{t_ours / t_peer:7.2f}")
            verdict = "PASS" if t_ours <= TARGET * fastest else "MISS"
            print(f"{'':<50} ratio to the faster peer {t_ours / fastest:.2f} "
                  f"(target <= {TARGET}) {verdict}")

    print()
    run_memory_figures(__file__)


def memory():
    """Peak memory of one call beyond its result, for column-major
    coefficients of one and of eight signals: no copy of the coefficients,
    O(gl + M) work."""
    rng = np.random.default_rng(1)
    g = np.fft.ifftshift(scipy.signal.windows.hann(GL, sym=False))
    for W in (1, 8):
        f = np.asfortranarray(rng.standard_normal((L, W))) if W > 1 else rng.standard_normal(L)
        for name, ours, coef in (
                ("gaborinvhalf", lambda c: gaborinvhalf(c, g, A, M, 0),
                 gaborfwdhalf(f, g, A, M, 0)),
                ("gaborinv", lambda c: gaborinv(c, g + 0j, A, 0), gaborfwd(f, g + 0j, A, M, 0))):
            ours(coef)  # planner state and allocator pools warmed up
            extra, result = extra_memory_kib(lambda: ours(coef))
            work = 16 * (GL + M) // 1024
            print(f"{name} W={W}: result {result} KiB, extra peak {extra} KiB "
                  f"(coefficients {coef.nbytes // 1024} KiB, O(gl + M) work {work} KiB)")


if __name__ == "__main__":
    memory() if sys.argv[1:] == ["--memory"] else main()
