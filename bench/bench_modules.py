"""Times gaborfwdhalf and gaborfwd next to SciPy's ShortTimeFFT and a plain
NumPy/SciPy formulation of the same N = L / a columns (same window, hop and
transform length; one-sided for gaborfwdhalf, two-sided for gaborfwd).

Run with the interpreter the package is installed in:
    .venv/bin/python bench/bench_modules.py
Prints one line per case: case, our time, peer time, ratio ours / peer
(median of interleaved repeats after a warm-up)."""

import sys

import numpy as np
import scipy.fft
import scipy.signal
from numpy.lib.stride_tricks import sliding_window_view

from measure import extra_memory_kib, interleaved_medians, run_memory_figures
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf

L, GL, A, M = 2**18, 2048, 512, 2048
N = L // A
REPEATS = 15


def frames_fft(x, window, onesided):
    """Strided frames of the circularly extended signal times the window,
    then one batched FFT; x has shape (W, L)."""
    half = GL // 2
    padded = np.concatenate([x[:, -half:], x, x[:, : GL - half]], axis=1)
    frames = sliding_window_view(padded, GL, axis=1)[:, : N * A : A] * window
    fft = scipy.fft.rfft if onesided else scipy.fft.fft
    return fft(frames, n=M, axis=-1)


def main():
    rng = np.random.default_rng(1)
    hann = scipy.signal.windows.hann(GL, sym=False)
    g = np.fft.ifftshift(hann)  # centred layout: sample t mod gl is time t
    print(f"L = {L}, gl = {GL}, a = {A}, M = {M}, N = {N}; median of {REPEATS} runs")
    print(f"{'case':<44} {'ours [ms]':>10} {'peer [ms]':>10} {'ratio':>7}")
    for W in (1, 8):
        f = np.asfortranarray(rng.standard_normal((L, W))) if W > 1 else rng.standard_normal(L)
        rows = f.T.copy() if W > 1 else f[None, :]  # (W, L) for the peers
        for name, ours, onesided in (("gaborfwdhalf", gaborfwdhalf, True),
                                     ("gaborfwd", gaborfwd, False)):
            stft = scipy.signal.ShortTimeFFT(hann, hop=A, fs=1.0, mfft=M,
                                             fft_mode="onesided" if onesided else "twosided")
            peers = {
                "ShortTimeFFT.stft": lambda: stft.stft(rows, p0=0, p1=N),
                "frames + " + ("rfft" if onesided else "fft"):
                    lambda: frames_fft(rows, hann, onesided),
            }
            run_ours = lambda: ours(f, g, A, M, 0)
            shape = run_ours().shape
            t_ours, t_peers = interleaved_medians(run_ours, peers, REPEATS)
            for p, t_peer in t_peers.items():
                case = f"{name} W={W} {shape} vs {p}"
                print(f"{case:<44} {1e3 * t_ours:10.2f} {1e3 * t_peer:10.2f} "
                      f"{t_ours / t_peer:7.2f}")


    print()
    run_memory_figures(__file__)


def memory():
    """Peak memory of one call beyond its result, for a contiguous 1-D
    signal: no copy of the signal, O(gl + M) work."""
    rng = np.random.default_rng(1)
    g = np.fft.ifftshift(scipy.signal.windows.hann(GL, sym=False))
    f = rng.standard_normal(L)
    for name, ours in (("gaborfwdhalf", gaborfwdhalf), ("gaborfwd", gaborfwd)):
        ours(f, g, A, M, 0)  # planner state and allocator pools warmed up
        extra, result = extra_memory_kib(lambda: ours(f, g, A, M, 0))
        work = 16 * (GL + M) // 1024
        print(f"{name} W=1: result {result} KiB, extra peak {extra} KiB "
              f"(signal {f.nbytes // 1024} KiB, O(gl + M) work {work} KiB)")


if __name__ == "__main__":
    memory() if sys.argv[1:] == ["--memory"] else main()
