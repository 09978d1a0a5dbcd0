"""Times biorthwin (canonical dual windows) and parsevalwin (canonical tight
windows) next to two NumPy peers:

  - the same Walnut-domain computation, batched in NumPy: the window samples
    gathered into the c*d blocks of p x q by fancy indexing, numpy.fft over
    the short axis t (rfft / irfft, the half spectrum, for real windows;
    fft / ifft for complex ones), batched numpy.linalg.solve of
    (G G^H) X = G for the dual and numpy.linalg.svd, U @ Vh, for the tight
    window, and the scatter back;
  - at L = 1024, the dense frame operator: S = A A^H of the L x M*N atom
    matrix A (built inside the timing), numpy.linalg.solve(S, g) for the
    dual and S^-1/2 g by numpy.linalg.eigh for the tight window.

Run with the interpreter the package is installed in, from the repository:
    .venv/bin/python bench/bench_window_modules.py
To time the modules on another BLAS/LAPACK, preload its directory, e.g.
    LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-serial \\
        .venv/bin/python bench/bench_window_modules.py
The BLAS/LAPACK files mapped into the process are printed first.  NumPy
brings its own OpenBLAS, so the peers run on the same library in both cases;
it is held to one thread (OPENBLAS_NUM_THREADS=1), as the modules run in one.

Every module case's first call is timed in a fresh interpreter (cold: FFTW's
measuring planner plans the short transforms on the first call of a size);
the figures are warm calls, the median of interleaved repeats after a
warm-up.  Targets: each module case at most 0.5 of the batched NumPy time,
and at least 100 times faster than the dense solve at L = 1024."""

import os

# One thread for NumPy's OpenBLAS (and a threaded system OpenBLAS), set
# before NumPy loads it: the modules compute in one thread.
os.environ["OPENBLAS_NUM_THREADS"] = "1"

import math  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402

import numpy as np  # noqa: E402

from measure import interleaved_medians, timed  # noqa: E402
from quorbel.comp.biorthwin import biorthwin  # noqa: E402
from quorbel.comp.parsevalwin import parsevalwin  # noqa: E402

CASES = ((65536, 64, 512), (65280, 96, 128))
DENSE = (1024, 16, 64)  # L a multiple of lcm(a, M) = 64
CHECKS = ((240, 12, 16), (240, 8, 20))  # d = 5 (odd) and d = 6 (even)
REPEATS = 21
DENSE_REPEATS = 5
TARGET_BATCHED = 0.5
TARGET_DENSE = 100.0
TOLERANCE = 1e-10
MODULES = {"biorthwin": biorthwin, "parsevalwin": parsevalwin}
KINDS = {"biorthwin": "dual", "parsevalwin": "tight"}


def window(L, M, dtype):
    """A periodized Gaussian exp(-pi t^2 / L) on the centred times
    t = -L/2 ... L/2 - 1 (time 0 at index 0); the complex one modulated by
    0.37 of a channel spacing, so that it is not a shifted real window."""
    t = np.arange(L)
    t = np.where(t < L - L // 2, t, t - L)
    g = np.exp(-np.pi * t.astype(float) ** 2 / L)
    if dtype == "float64":
        return g
    return g * np.exp(2j * np.pi * 0.37 * t / M)


def lattice(L, a, M):
    c = math.gcd(a, M)
    p, q = a // c, M // c
    return c, p, q, L // (p * M)


def walnut_indices(L, a, M):
    """The sample gathered at (r, k, l, t): (r + k M - l a + t p M) mod L,
    an array of shape (c, p, q, d); every sample appears once."""
    c, p, q, d = lattice(L, a, M)
    r = np.arange(c)[:, None, None, None]
    k = np.arange(p)[None, :, None, None]
    l = np.arange(q)[None, None, :, None]
    t = np.arange(d)[None, None, None, :]
    return (r + k * M - l * a + t * (p * M)) % L


def batched_window(g, a, M, kind):
    """The canonical dual or tight window by the Walnut factorization in
    NumPy: blocks G(r, s) of p x q, solved or decomposed all at once."""
    L = g.shape[0]
    d = lattice(L, a, M)[3]
    real = g.dtype == np.float64
    index = walnut_indices(L, a, M)  # (c, p, q, d)
    gathered = g[index] * math.sqrt(M)
    spectrum = np.fft.rfft(gathered, axis=-1) if real else np.fft.fft(gathered, axis=-1)
    G = np.moveaxis(spectrum, -1, 0)  # (s, r, p, q): the blocks
    if kind == "dual":
        gram = G @ np.conj(np.swapaxes(G, -1, -2))
        blocks = np.linalg.solve(gram, G)
    else:
        U, _, Vh = np.linalg.svd(G, full_matrices=False)
        blocks = U @ Vh
    blocks = np.moveaxis(blocks, 0, -1) / math.sqrt(M)  # (c, p, q, s)
    restored = (np.fft.irfft(blocks, n=d, axis=-1) if real
                else np.fft.ifft(blocks, axis=-1))
    result = np.empty_like(g)
    result[index] = restored
    return result


def atoms(g, a, M):
    """The L x M*N matrix of the atoms g((l - n a) mod L) exp(2 pi i m l / M),
    column m + M n."""
    L = g.shape[0]
    N = L // a
    l = np.arange(L)
    shifted = g[(l[:, None] - a * np.arange(N)[None, :]) % L]  # (L, N)
    modulation = np.exp(2j * np.pi * np.outer(l, np.arange(M)) / M)  # (L, M)
    return (shifted[:, :, None] * modulation[:, None, :]).reshape(L, N * M)


def dense_window(g, a, M, kind):
    """The canonical dual S^-1 g or tight window S^-1/2 g of the frame
    operator S = A A^H, formed densely."""
    A = atoms(g, a, M)
    S = A @ A.conj().T
    if kind == "dual":
        result = np.linalg.solve(S, g)
    else:
        values, vectors = np.linalg.eigh(S)
        result = vectors @ ((vectors.conj().T @ g) / np.sqrt(values))
    return result.real if g.dtype == np.float64 else result


def relative_error(x, y):
    return np.abs(x - y).max() / np.abs(y).max()


def check(name, got, expected, what):
    if got.shape != expected.shape or got.dtype != expected.dtype:
        sys.exit(f"{name}: {what} has shape {got.shape} {got.dtype}, "
                 f"expected {expected.shape} {expected.dtype}")
    error = relative_error(got, expected)
    if not error < TOLERANCE:
        sys.exit(f"{name}: {what} differs ({error:.3g} relative)")
    return error


def verify_small():
    """The batched peer and the modules against the dense frame operator at
    small sizes, odd and even d; the tight windows also against their
    defining property, a frame operator equal to the identity."""
    worst = 0.0
    for L, a, M in CHECKS:
        for dtype in ("float64", "complex128"):
            g = window(L, M, dtype)
            for name, module in MODULES.items():
                kind = KINDS[name]
                expected = dense_window(g, a, M, kind)
                case = f"{name} {dtype} L={L} a={a} M={M}"
                worst = max(worst, check(case, batched_window(g, a, M, kind), expected,
                                         "batched NumPy vs dense"),
                            check(case, module(g, a, M), expected, "module vs dense"))
                if kind == "tight":
                    A = atoms(expected.astype(complex), a, M)
                    worst = max(worst, check(case, A @ A.conj().T, np.eye(L, dtype=complex),
                                             "frame operator of the tight window"))
    return worst


def mapped_libraries():
    """The BLAS, LAPACK, FFTW and Fortran runtime files mapped into this
    process, as the loader resolved them."""
    names = set()
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split()
            if len(fields) >= 6 and any(k in fields[5].lower() for k in
                                        ("blas", "lapack", "fftw", "gfortran")):
                names.add(fields[5])
    return sorted(names)


def cold_call(name, dtype, L, a, M):
    """Runs in a fresh interpreter: the first call of the module on this
    case, then a second one, both timed, printed as two numbers in ms."""
    g = window(L, M, dtype)
    module = MODULES[name]
    first = timed(lambda: module(g, a, M))
    second = timed(lambda: module(g, a, M))
    print(f"{1e3 * first:.3f} {1e3 * second:.3f}")


def cold_times(name, dtype, L, a, M):
    out = subprocess.run([sys.executable, __file__, "--cold", name, dtype, str(L), str(a),
                          str(M)], check=True, capture_output=True, text=True).stdout
    first, second = map(float, out.split())
    return first, second


def main():
    print("BLAS/LAPACK/FFTW files mapped into this process:")
    for path in mapped_libraries():
        print(f"    {path}")
    print(f"LD_LIBRARY_PATH={os.environ.get('LD_LIBRARY_PATH', '')!r}, "
          f"OPENBLAS_NUM_THREADS={os.environ['OPENBLAS_NUM_THREADS']}")
    worst = verify_small()
    print(f"checks at L = 240 (a, M = {CHECKS[0][1:]} and {CHECKS[1][1:]}): batched NumPy "
          f"and modules agree with the dense frame operator, worst {worst:.1e} relative")
    print("batched NumPy peer: rfft/irfft half spectrum for real windows, full fft/ifft "
          "for complex ones; index computation inside the timing")
    print(f"warm figures: median of {REPEATS} interleaved runs "
          f"({DENSE_REPEATS} for the dense solve); cold: first call in a fresh interpreter, "
          f"2nd: the call after it there")
    print()

    verdicts = []
    header = (f"{'case':<44} {'cold':>8} {'2nd':>7} {'ours':>8} {'peer':>9} "
              f"{'ratio':>7}  target")
    print("vs the batched NumPy Walnut computation (ms)")
    print(header)
    for L, a, M in CASES:
        c, p, q, d = lattice(L, a, M)
        for dtype in ("float64", "complex128"):
            g = window(L, M, dtype)
            for name, module in MODULES.items():
                kind = KINDS[name]
                ours = lambda: module(g, a, M)  # noqa: E731
                peer = lambda: batched_window(g, a, M, kind)  # noqa: E731
                # The fast module must compute the same window as the peer.
                error = relative_error(ours(), peer())
                if not error < TOLERANCE:
                    sys.exit(f"{name} {dtype} L={L} a={a} M={M}: module differs from "
                             f"the batched NumPy peer ({error:.3g} relative)")
                cold, second = cold_times(name, dtype, L, a, M)
                t_ours, t_peer = interleaved_medians(ours, {"peer": peer}, REPEATS)
                t_peer = t_peer["peer"]
                ratio = t_ours / t_peer
                verdict = "PASS" if ratio <= TARGET_BATCHED else "MISS"
                verdicts.append(verdict)
                case = f"{name} {dtype} L={L} a={a} M={M}"
                print(f"{case:<44} {cold:8.2f} {second:7.2f} {1e3 * t_ours:8.3f} "
                      f"{1e3 * t_peer:9.3f} {ratio:7.3f}  <= {TARGET_BATCHED} {verdict}")
        print(f"{'':<44} (c={c} p={p} q={q} d={d}: {c * d} blocks of {p} x {q}, "
              f"{c * (d // 2 + 1)} for real windows)")
    print()

    L, a, M = DENSE
    print(f"vs the dense frame operator at L={L} a={a} M={M} "
          f"(atom matrix {L} x {M * L // a}; ms)")
    print(header)
    for dtype in ("float64", "complex128"):
        g = window(L, M, dtype)
        for name, module in MODULES.items():
            kind = KINDS[name]
            ours = lambda: module(g, a, M)  # noqa: E731
            peer = lambda: dense_window(g, a, M, kind)  # noqa: E731
            check(f"{name} {dtype} L={L}", ours(), peer(), "module vs dense")
            cold, second = cold_times(name, dtype, L, a, M)
            t_ours, t_peer = interleaved_medians(ours, {"dense": peer}, DENSE_REPEATS)
            t_peer = t_peer["dense"]
            speedup = t_peer / t_ours
            verdict = "PASS" if speedup >= TARGET_DENSE else "MISS"
            verdicts.append(verdict)
            case = f"{name} {dtype} L={L} a={a} M={M}"
            print(f"{case:<44} {cold:8.2f} {second:7.2f} {1e3 * t_ours:8.3f} "
                  f"{1e3 * t_peer:9.1f} {t_ours / t_peer:7.5f}  speed-up {speedup:.0f}x "
                  f">= {TARGET_DENSE:.0f}x {verdict}")
    print()
    print(f"{verdicts.count('PASS')} PASS, {verdicts.count('MISS')} MISS")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--cold"]:
        name, dtype, L, a, M = sys.argv[2:]
        cold_call(name, dtype, int(L), int(a), int(M))
    else:
        main()
