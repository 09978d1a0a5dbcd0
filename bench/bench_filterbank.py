"""Times TESMAL's chirp-z transform, generalized Goertzel algorithm,
subsampled time-domain filterbank and a-trous filterbank next to
SciPy/NumPy, calling the library through ctypes.

Every case first checks our result against the peer's (relative max error
max|ours - peer| / max|peer|) and stops the run with a message when they
disagree beyond rounding; then it times warm calls after a warm-up, as the
median of interleaved repeats (bench/measure.py).  Calls shorter than a few
milliseconds are timed in batches and divided by the batch size.  The
peers run on one BLAS/OpenMP thread, as the library does, unless the
environment sets the thread counts.

Cases (one line each: case, our time, peer time, ratio ours / peer, target,
PASS/MISS, relative error against the peer, which peer; "(alt)" marks the
planning of a chirp-z case that the verdict is not on):
  - chirp-z: chzt_execute_cd / _d with a plain plan and chzt_fac_execute_*
    with a factorized plan, each planned with FFTW_ESTIMATE and with
    FFTW_MEASURE outside the timing, against a scipy.signal.CZT object
    (m = K, w = exp(-i dfreq), a = exp(i freq0)) built outside the timing.
    Target: at most 0.7 of CZT, and the factorized variant at most 1/3 of
    CZT at (L, K) = (10**6, 64); the verdict is on the better planning.
  - Goertzel: gga_d / gga_cd (one-shot) and gga_execute_* (plan made
    outside the timing) at fractional frequency indices, against the better
    of the NumPy expression np.exp(-2j pi outer(fidx, n) / L) @ f (the
    exponentials are timed) and a full scipy.fft.fft of every channel.
    Target: at most 0.5 of the better peer for M <= 8; M = 64 and the
    product with a precomputed exponential matrix are reported without one.
  - filterbank_td_d (EXT_ZERO, offset 0) against scipy.signal.upfirdn(h, x,
    up=1, down=a) per filter.  Target: at most 1.0.
  - atrousfilterbank_td_d (EXT_ZERO, offset -((span - 1) // 2)) against
    np.convolve(f, dilated filter, 'same'), the bank of 9 dilations in one
    call and each dilation alone.  Target: at most 1.0.
A miss is followed by lines telling where the time goes.

Build the benchmark-only shared library (the whole static TESMAL in one
shared object; built only with -DTESMAL_BUILD_BENCH=ON, installed nowhere):
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release \\
          -DTESMAL_BUILD_BENCH=ON
    cmake --build build/release -j4 --target tesmal_bench
and run it with the interpreter that has NumPy and SciPy:
    .venv/bin/python bench/bench_filterbank.py \\
        [--library build/release/bench/libtesmal_bench.so] \\
        [--parts chzt,gga,filterbank,atrous] [--repeats 15]
Without --library the script looks in build/release/bench/ and then in
build/bench/ of this checkout."""

import argparse
import ctypes
import math
import os
import sys
import time

# One thread for the peers' BLAS, as the library uses one; set before NumPy
# loads OpenBLAS.
for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_var, "1")

import numpy as np  # noqa: E402
import scipy.fft  # noqa: E402
import scipy.signal  # noqa: E402

from measure import interleaved_medians, timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_LIBRARIES = (
    os.path.join(ROOT, "build", "release", "bench", "libtesmal_bench.so"),
    os.path.join(ROOT, "build", "bench", "libtesmal_bench.so"),
)
EPS = np.finfo(float).eps
FFTW_MEASURE = 0
FFTW_ESTIMATE = 1 << 6
CHZT_LEN_FAST = 0
EXT_ZERO = 10
MIN_BATCH_SECONDS = 4e-3  # a timed sample lasts at least this long

# ---------------------------------------------------------------------------
# The library through ctypes
# ---------------------------------------------------------------------------


class ChztPlan(ctypes.Structure):
    _fields_ = [("work", ctypes.c_void_p), ("mult1", ctypes.c_void_p),
                ("mult2", ctypes.c_void_p), ("kernel", ctypes.c_void_p),
                ("fft_fwd", ctypes.c_void_p), ("fft_bwd", ctypes.c_void_p),
                ("L", ctypes.c_int), ("K", ctypes.c_int),
                ("fft_len", ctypes.c_int), ("factorized", ctypes.c_int)]


class GgaPlan(ctypes.Structure):
    _fields_ = [("two_cos", ctypes.c_void_p), ("phase_L", ctypes.c_void_p),
                ("phase_Lm1", ctypes.c_void_p), ("M", ctypes.c_int),
                ("L", ctypes.c_int)]


def load_library(path):
    lib = ctypes.CDLL(path)
    P, I, D, U = ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_uint
    chzt = ctypes.POINTER(ChztPlan)
    gga = ctypes.POINTER(GgaPlan)
    bank = [P, P, I, P, I, P, P, I, P, I]
    signatures = {
        "chzt_init_d": (chzt, [I, I, D, D, U, I]),
        "chzt_init_cd": (chzt, [I, I, D, D, U, I]),
        "chzt_fac_init_d": (chzt, [I, I, D, D, U, I]),
        "chzt_fac_init_cd": (chzt, [I, I, D, D, U, I]),
        "chzt_execute_d": (None, [chzt, P, I, P]),
        "chzt_execute_cd": (None, [chzt, P, I, P]),
        "chzt_fac_execute_d": (None, [chzt, P, I, P]),
        "chzt_fac_execute_cd": (None, [chzt, P, I, P]),
        "chzt_done_d": (None, [chzt]),
        "chzt_done_cd": (None, [chzt]),
        "gga_init_d": (gga, [P, I, I]),
        "gga_init_cd": (gga, [P, I, I]),
        "gga_execute_d": (None, [gga, P, I, P]),
        "gga_execute_cd": (None, [gga, P, I, P]),
        "gga_done_d": (None, [gga]),
        "gga_done_cd": (None, [gga]),
        "gga_d": (None, [P, P, I, I, I, P]),
        "gga_cd": (None, [P, P, I, I, I, P]),
        "filterbank_td_size": (I, [I, I, I, I, I]),
        "convsub_td_d": (None, [P, P, I, I, I, I, P, I]),
        "filterbank_td_d": (None, bank),
        "atrousconvsub_td_d": (None, [P, P, I, I, I, I, P, I]),
        "atrousfilterbank_td_d": (None, bank),
        # FFTW comes with the library; its plans are timed bare to tell
        # where a chirp-z execute spends its time.
        "fftw_execute": (None, [P]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, argtypes
    return lib


def addr(array):
    return array.ctypes.data


def pointer_array(arrays):
    return (ctypes.c_void_p * len(arrays))(*[addr(x) for x in arrays])


def int_array(values):
    return np.ascontiguousarray(values, dtype=np.intc)


# ---------------------------------------------------------------------------
# Checking, timing and reporting
# ---------------------------------------------------------------------------


def rel_error(ours, peer):
    return float(np.max(np.abs(ours - peer)) / np.max(np.abs(peer)))


def check(case, ours, peer, tol):
    """Relative max error of ours against the peer's result; ends the run
    when they disagree beyond `tol` (or when ours is not finite)."""
    ours, peer = np.asarray(ours), np.asarray(peer)
    if ours.shape != peer.shape:
        sys.exit(f"{case}: result shape {ours.shape}, peer {peer.shape}")
    if not np.all(np.isfinite(ours)):
        sys.exit(f"{case}: our result has non-finite values")
    err = rel_error(ours, peer)
    if not err <= tol:
        worst = np.unravel_index(np.argmax(np.abs(ours - peer)), ours.shape)
        sys.exit(f"{case}: our result disagrees with the peer's: relative max "
                 f"error {err:.3g} > {tol:.3g} (worst at index {worst}: ours "
                 f"{ours[worst]!r}, peer {peer[worst]!r})")
    return err


def batched(fn):
    """fn itself or a loop of n calls of it, so that one timed sample lasts
    at least MIN_BATCH_SECONDS; returns (callable, n)."""
    fn()
    t = timed(fn)
    n = max(1, math.ceil(MIN_BATCH_SECONDS / max(t, 1e-9)))
    if n == 1:
        return fn, 1

    def many():
        for _ in range(n):
            fn()
    return many, n


def measure(ours, peers, repeats):
    """Per-call medians of ours and of each peer, interleaved."""
    ours_b, n_ours = batched(ours)
    peers_b = {p: batched(fn) for p, fn in peers.items()}
    t_ours, t_peers = interleaved_medians(
        ours_b, {p: fn for p, (fn, _) in peers_b.items()}, repeats)
    return (t_ours / n_ours,
            {p: t_peers[p] / peers_b[p][1] for p in peers})


def median_time(fn, repeats):
    fn_b, n = batched(fn)
    return sorted(timed(fn_b) for _ in range(repeats))[repeats // 2] / n


class Report:
    HEADER = (f"{'case':<52} {'ours[ms]':>9} {'peer[ms]':>9} {'ratio':>6} "
              f"{'target':>7} {'verdict':>7}  {'rel.err':>8}  peer")

    def __init__(self):
        self.verdicts = []
        self.untargeted = 0
        self.sum_ours = 0.0
        self.sum_peer = 0.0

    def line(self, case, t_ours, t_peer, target, err, peer, judged=True):
        """One case; target None reports without a target, judged False
        prints the target but leaves the verdict to another line."""
        ratio = t_ours / t_peer
        if target is None:
            tgt, verdict = "-", "-"
            self.untargeted += 1
        elif not judged:
            tgt, verdict = f"<={target:.2f}", "(alt)"
        else:
            tgt = f"<={target:.2f}"
            verdict = "PASS" if ratio <= target else "MISS"
            self.verdicts.append((case, verdict))
            self.sum_ours += t_ours
            self.sum_peer += t_peer
        print(f"{case:<52} {1e3 * t_ours:9.3f} {1e3 * t_peer:9.3f} "
              f"{ratio:6.3f} {tgt:>7} {verdict:>7}  {err:8.1e}  {peer}",
              flush=True)
        return verdict

    @staticmethod
    def note(text):
        print(f"    {text}", flush=True)

    def total(self, seconds):
        passes = sum(v == "PASS" for _, v in self.verdicts)
        misses = [c for c, v in self.verdicts if v == "MISS"]
        print()
        print(f"total: {len(self.verdicts)} cases with a target, {passes} "
              f"PASS, {len(misses)} MISS, {self.untargeted} reported without "
              f"target; "
              f"ours {1e3 * self.sum_ours:.1f} ms vs peers "
              f"{1e3 * self.sum_peer:.1f} ms over the targeted cases; "
              f"run {seconds:.0f} s")
        for case in misses:
            print(f"  MISS: {case}")


# ---------------------------------------------------------------------------
# Chirp-z transform
# ---------------------------------------------------------------------------

CHZT_SIZES = ((10007, 10007), (2**16, 512), (10**6, 64))
CHZT_TARGET = 0.7
CHZT_FAC_TARGET = 1 / 3  # at (10**6, 64): at least 3x faster than CZT


def chzt_band(L, K):
    """A zoom onto K points spaced 0.75 of the DFT spacing from 0.3 rad."""
    return 0.75 * 2 * np.pi / L, 0.3


# SciPy's CZT raises the rounded w = exp(-i dfreq) to the powers k^2 / 2
# (k up to L + K), so its phases err by about eps (L + K)^2 / 2 radians in
# the worst case; it differs from the exact sums by up to 3e-9 here.  Ours
# is also checked against directly evaluated sums at a few frequencies,
# with a tolerance at the size of the chirp phases' own rounding.
CHZT_PEER_TOL = 1e-7


def chzt_direct_tolerance(L, K, dfreq, freq0):
    """Bluestein rounding: the chirp phases reach dfreq L^2 / 2 + freq0 L
    radians, whose absolute rounding becomes relative output error, on top
    of the FFT's log-length growth."""
    phase = dfreq * max(L, K) ** 2 / 2 + abs(freq0) * L
    return 64 * EPS * (phase + math.log2(L + K))


def chzt_direct(f, ks, L, freq0):
    """sum_n f[n] exp(-i (freq0 + k dfreq) n) at the frequencies ks, for
    dfreq = 0.75 * 2 pi / L: the phase k dfreq n is reduced modulo 2 pi in
    integers (3 k n mod 4 L quarters of 2 pi / L) before rounding."""
    n = np.arange(L, dtype=np.int64)
    base = np.mod(freq0 * n, 2 * np.pi)
    return np.array([np.sum(f * np.exp(-1j * (
        2 * np.pi * ((3 * k * n) % (4 * L)) / (4.0 * L) + base)))
        for k in ks])


def chzt_breakdown(lib, plan, t_ours, L, K, repeats):
    """Where a chirp-z execute spends its time: the bare FFTW plans of the
    plan (run on its zeroed work buffer, so the data stay finite), the
    rest (chirp products, copies, the polyphase split and sum), next to
    the peer's own FFTs (CZT convolves with one forward and one inverse
    FFT of length next_fast_len(L + K - 1))."""
    p = plan.contents
    if p.factorized:
        # The factorized execute works on blocks of rows whose size the
        # plan does not record; its FFTs cannot be run bare from here.
        Report.note("factorized plan: no breakdown (its work buffer holds one "
                    "block of rows)")
        return
    rows = 1
    ctypes.memset(p.work, 0, 16 * p.fft_len * rows)
    fwd, bwd = p.fft_fwd, p.fft_bwd

    def bare():
        lib.fftw_execute(fwd)
        lib.fftw_execute(bwd)
    t_fft = median_time(bare, repeats)
    nbytes = 16 * p.fft_len * rows
    t_clear = median_time(lambda: ctypes.memset(p.work, 0, nbytes), repeats)
    nfft = scipy.fft.next_fast_len(L + K - 1)
    y = np.zeros(nfft, complex)
    t_peer_fft = median_time(lambda: scipy.fft.ifft(scipy.fft.fft(y)), repeats)
    kind = f"FFT length {p.fft_len}"
    Report.note(f"{kind}: FFTW forward + backward {1e3 * t_fft:.3f} ms "
                f"({100 * t_fft / t_ours:.0f}% of the execute), products, "
                f"copies and sums {1e3 * (t_ours - t_fft):.3f} ms")
    Report.note(f"work buffer {nbytes / 2**20:.1f} MiB (signal "
                f"{16 * L / 2**20:.1f} MiB): one pass clearing it "
                f"{1e3 * t_clear:.3f} ms; the execute takes "
                f"{t_ours / t_clear:.1f} such passes")
    Report.note(f"CZT's own FFT + IFFT of length {nfft}: "
                f"{1e3 * t_peer_fft:.3f} ms")


def bench_chzt(lib, report, repeats, rng):
    print(f"\nChirp-z transform, W = 1, dfreq = 0.75 * 2 pi / L, freq0 = 0.3; "
          f"target <= {CHZT_TARGET} of CZT, factorized at (10**6, 64) "
          f"<= {CHZT_FAC_TARGET:.2f}")
    print(Report.HEADER)
    cases = [(L, K, "cd") for L, K in CHZT_SIZES]
    cases.insert(2, (2**16, 512, "d"))
    for L, K, kind in cases:
        dfreq, freq0 = chzt_band(L, K)
        if kind == "cd":
            f = rng.standard_normal(L) + 1j * rng.standard_normal(L)
        else:
            f = rng.standard_normal(L)
        czt = scipy.signal.CZT(L, K, np.exp(-1j * dfreq), np.exp(1j * freq0))
        run_peer = lambda: czt(f)
        expected = run_peer()
        ks = np.unique(np.linspace(0, K - 1, 8).astype(np.int64))
        direct = chzt_direct(f, ks, L, freq0)
        direct_tol = chzt_direct_tolerance(L, K, dfreq, freq0)
        cout = np.empty(K, complex)
        fp, cp = addr(f), addr(cout)
        for variant, init, execute in (
                ("chzt_execute", f"chzt_init_{kind}", f"chzt_execute_{kind}"),
                ("chzt_fac_execute", f"chzt_fac_init_{kind}",
                 f"chzt_fac_execute_{kind}")):
            target = CHZT_TARGET
            if variant == "chzt_fac_execute" and (L, K) == (10**6, 64):
                target = CHZT_FAC_TARGET
            results = []
            for flags, flag_name in ((FFTW_ESTIMATE, "ESTIMATE"),
                                     (FFTW_MEASURE, "MEASURE")):
                case = f"{variant}_{kind} L={L} K={K} {flag_name}"
                start = time.perf_counter()
                plan = getattr(lib, init)(K, L, dfreq, freq0, flags,
                                          CHZT_LEN_FAST)
                t_plan = time.perf_counter() - start
                if not plan:
                    sys.exit(f"{case}: {init} returned NULL")
                ex = getattr(lib, execute)
                run_ours = lambda ex=ex, plan=plan: ex(plan, fp, 1, cp)
                run_ours()
                check(f"{case} vs direct sums", cout[ks], direct, direct_tol)
                err = check(case, cout, expected, CHZT_PEER_TOL)
                t_ours, t_peers = measure(run_ours, {"CZT": run_peer}, repeats)
                results.append((case, plan, t_ours, t_peers["CZT"], err,
                                t_plan))
            best = min(results, key=lambda r: r[2] / r[3])
            for case, plan, t_ours, t_peer, err, t_plan in results:
                verdict = report.line(case, t_ours, t_peer, target, err,
                                      f"CZT (plan {1e3 * t_plan:.0f} ms)",
                                      judged=case == best[0])
                if verdict == "MISS":
                    chzt_breakdown(lib, plan, t_ours, L, K, repeats)
            for r in results:
                getattr(lib, f"chzt_done_{kind}")(r[1])


# ---------------------------------------------------------------------------
# Generalized Goertzel algorithm
# ---------------------------------------------------------------------------

GGA_L = 2**16
GGA_TARGET = 0.5


def gga_tolerance(L):
    """The second-order recursion lets rounding grow up to about L^2 eps
    for frequencies near 0 or pi; the NumPy peer's exponentials of
    arguments up to 2 pi L add L eps."""
    return 4 * EPS * L * L


def gga_breakdown(lib, kind, timings, f, L, W, M, repeats, rng):
    """Where a Goertzel call spends its time: init and release (one-shot
    minus execute), the execute per sample and frequency, the same execute
    with a full group of 8 frequencies and with one channel (the recursions
    are latency-bound chains: a group of frequencies advances together over
    one channel at a time), and the FFT's cost per sample."""
    t_one = timings[f"gga_{kind}"][0]
    t_exec, t_peers, _ = timings[f"gga_execute_{kind}"]
    execute = getattr(lib, f"gga_execute_{kind}")
    figures = {}
    for m, w in dict.fromkeys(((M, 1), (8, 1), (8, W))):
        fidx = rng.uniform(0, L, m)
        plan = getattr(lib, f"gga_init_{kind}")(addr(fidx), m, L)
        out = np.empty((w, m), complex)
        figures[m, w] = median_time(
            lambda: execute(plan, addr(f), w, addr(out)), repeats)
        getattr(lib, f"gga_done_{kind}")(plan)
    Report.note(f"execute {1e3 * t_exec:.3f} ms = "
                f"{1e9 * t_exec / (L * M * W):.3f} ns per sample and "
                f"frequency; init and release {1e3 * (t_one - t_exec):+.3f} "
                f"ms (one-shot minus execute)")
    rates = ", ".join(f"M={m} W={w} {1e9 * t / (L * m * w):.3f} ns"
                      for (m, w), t in figures.items())
    Report.note(f"execute per sample and frequency: {rates}; fft "
                f"{1e9 * t_peers['fft'] / (L * W):.3f} ns per sample "
                f"(break-even at M = {t_peers['fft'] / t_exec * M:.1f})")


def bench_gga(lib, report, repeats, rng):
    L = GGA_L
    print(f"\nGoertzel, L = {L}, fractional indices uniform in [0, L); target "
          f"<= {GGA_TARGET} of the better of 'numpy exp @ f' and 'fft' for "
          f"M <= 8")
    print(Report.HEADER)
    n = np.arange(L)
    for kind in ("d", "cd"):
        for W in (1, 16):
            for M in (1, 8, 64):
                fidx = rng.uniform(0, L, M)
                if kind == "cd":
                    f = (rng.standard_normal((W, L))
                         + 1j * rng.standard_normal((W, L)))
                else:
                    f = rng.standard_normal((W, L))
                fT = f.T  # (L, W): the columns a NumPy user multiplies
                E = np.exp(-2j * np.pi * np.outer(fidx, n) / L)
                cout = np.empty((W, M), complex)
                fp, xp, cp = addr(f), addr(fidx), addr(cout)
                oneshot = getattr(lib, f"gga_{kind}")
                plan = getattr(lib, f"gga_init_{kind}")(xp, M, L)
                if not plan:
                    sys.exit(f"gga_init_{kind} returned NULL")
                execute = getattr(lib, f"gga_execute_{kind}")
                peers = {
                    "numpy exp @ f": lambda: np.exp(
                        -2j * np.pi * np.outer(fidx, np.arange(L)) / L) @ fT,
                    "fft": lambda: scipy.fft.fft(f, axis=-1),
                    "precomputed E @ f": lambda: E @ fT,
                }
                if kind == "d":
                    peers["rfft"] = lambda: scipy.fft.rfft(f, axis=-1)
                expected = (E @ fT).T
                tol = gga_tolerance(L)
                # The fft peer computes the DFT at the integer indices:
                # check ours there against it.
                iidx = np.floor(fidx)
                c_int = np.empty((W, M), complex)
                oneshot(fp, addr(iidx), L, W, M, addr(c_int))
                check(f"gga_{kind} W={W} M={M} at integer indices vs fft",
                      c_int, scipy.fft.fft(f, axis=-1)[:, iidx.astype(int)],
                      tol)
                timings = {}
                for name, run_ours in (
                        (f"gga_{kind}", lambda: oneshot(fp, xp, L, W, M, cp)),
                        (f"gga_execute_{kind}",
                         lambda: execute(plan, fp, W, cp))):
                    case = f"{name} W={W} M={M}"
                    cout.fill(np.nan)
                    run_ours()
                    err = check(case, cout, expected, tol)
                    t_ours, t_peers = measure(run_ours, peers, repeats)
                    best = min(("numpy exp @ f", "fft"), key=t_peers.get)
                    target = GGA_TARGET if M <= 8 else None
                    verdict = report.line(case, t_ours, t_peers[best], target,
                                          err, best)
                    others = ", ".join(f"{p} {1e3 * t:.3f}"
                                       for p, t in t_peers.items())
                    Report.note(f"peers [ms]: {others}")
                    timings[name] = (t_ours, t_peers, verdict)
                if any(v == "MISS" for _, _, v in timings.values()):
                    gga_breakdown(lib, kind, timings, f, L, W, M, repeats, rng)
                getattr(lib, f"gga_done_{kind}")(plan)


# ---------------------------------------------------------------------------
# Subsampled filterbank
# ---------------------------------------------------------------------------

FB_L, FB_M, FB_GL, FB_A = 2**18, 16, 64, 4
FB_TARGET = 1.0


def fir_tolerance(gl):
    """Sums of gl products in another order."""
    return 4 * gl * EPS


def bench_filterbank(lib, report, repeats, rng):
    L, M, gl, a = FB_L, FB_M, FB_GL, FB_A
    offset = 0
    print(f"\nSubsampled filterbank, L = {L}, {M} filters of {gl} taps, "
          f"a = {a}, EXT_ZERO, offset {offset}; peer upfirdn(h, x, 1, a) per "
          f"filter; target <= {FB_TARGET}")
    print(Report.HEADER)
    g = [rng.standard_normal(gl) for _ in range(M)]
    gp = pointer_array(g)
    gls, As, offs = (int_array([gl] * M), int_array([a] * M),
                     int_array([offset] * M))
    N = lib.filterbank_td_size(L, a, gl, offset, EXT_ZERO)
    for W in (1, 4):
        f = rng.standard_normal((W, L))
        cout = [np.empty((W, N)) for _ in range(M)]
        cp = pointer_array(cout)
        fp = addr(f)
        run_ours = lambda: lib.filterbank_td_d(
            fp, gp, L, addr(gls), W, addr(As), addr(offs), M, cp, EXT_ZERO)
        run_peer = lambda: [scipy.signal.upfirdn(h, f, 1, a, axis=-1)
                            for h in g]
        case = f"filterbank_td_d W={W} N={N}"
        run_ours()
        expected = run_peer()
        n = min(N, expected[0].shape[-1])
        err = max(check(f"{case} filter {m}", cout[m][:, :n],
                        expected[m][:, :n], fir_tolerance(gl))
                  for m in range(M))
        t_ours, t_peers = measure(run_ours, {"upfirdn": run_peer}, repeats)
        t_peer = t_peers["upfirdn"]
        verdict = report.line(case, t_ours, t_peer, FB_TARGET, err,
                              f"upfirdn x{M} (N = {expected[0].shape[-1]}, "
                              f"{n} compared)")
        if verdict == "MISS":
            t_one = {}
            for taps in (1, gl):
                n_out = lib.filterbank_td_size(L, a, taps, offset, EXT_ZERO)
                one = np.empty(n_out)
                t_one[taps] = median_time(
                    lambda: lib.convsub_td_d(addr(f), addr(g[0]), L, taps, a,
                                             offset, addr(one), EXT_ZERO),
                    repeats)
            macs = M * W * N * gl
            Report.note(f"one convsub_td_d (one filter, one channel) "
                        f"{1e3 * t_one[gl]:.3f} ms, x{M * W} = "
                        f"{1e3 * t_one[gl] * M * W:.3f} ms; ours "
                        f"{1e9 * t_ours / macs:.3f} ns per tap and output, "
                        f"upfirdn {1e9 * t_peer / macs:.3f}")
            per_tap = (t_one[gl] - t_one[1]) / ((gl - 1) * N)
            Report.note(f"split by filter length (1 and {gl} taps): "
                        f"{1e9 * t_one[1] / N:.3f} ns per output for the "
                        f"ring and extension, {1e9 * per_tap:.3f} ns per "
                        f"tap: {100 * per_tap * gl * N / t_one[gl]:.0f}% of "
                        f"the time in the tap sums")


# ---------------------------------------------------------------------------
# A-trous filterbank
# ---------------------------------------------------------------------------

AT_L, AT_GL = 2**16, 16
AT_DILATIONS = tuple(2**j for j in range(9))
AT_TARGET = 1.0


def dilated(h, a):
    """The filter with a - 1 zeros between its taps."""
    out = np.zeros((len(h) - 1) * a + 1)
    out[::a] = h
    return out


def bench_atrous(lib, report, repeats, rng):
    L, gl = AT_L, AT_GL
    print(f"\nA-trous filterbank, L = {L}, gl = {gl}, W = 1, dilations "
          f"{AT_DILATIONS[0]} ... {AT_DILATIONS[-1]}, EXT_ZERO, offset "
          f"-((span - 1) // 2); peer np.convolve(f, dilated, 'same'); target "
          f"<= {AT_TARGET}")
    print(Report.HEADER)
    f = rng.standard_normal(L)
    g = [rng.standard_normal(gl) for _ in AT_DILATIONS]
    kernels = [dilated(h, a) for h, a in zip(g, AT_DILATIONS)]
    tol = fir_tolerance(gl)

    def bank_case(case, members):
        M = len(members)
        gp = pointer_array([g[i] for i in members])
        As = int_array([AT_DILATIONS[i] for i in members])
        gls = int_array([gl] * M)
        # 'same' keeps outputs (span - 1) // 2 ... of the full convolution.
        offs = int_array([-((len(kernels[i]) - 1) // 2) for i in members])
        cout = np.empty((M, L))
        fp, cp = addr(f), addr(cout)
        run_ours = lambda: lib.atrousfilterbank_td_d(
            fp, gp, L, addr(gls), 1, addr(As), addr(offs), M, cp, EXT_ZERO)
        ks = [kernels[i] for i in members]
        run_peer = lambda: [np.convolve(f, k, "same") for k in ks]
        run_ours()
        expected = run_peer()
        err = max(check(f"{case} dilation {AT_DILATIONS[i]}", cout[j],
                        expected[j], tol) for j, i in enumerate(members))
        t_ours, t_peers = measure(run_ours, {"convolve": run_peer}, repeats)
        t_peer = t_peers["convolve"]
        verdict = report.line(case, t_ours, t_peer, AT_TARGET, err,
                              f"np.convolve x{M}")
        if verdict == "MISS":
            taps = M * L * gl
            dense = L * sum(len(k) for k in ks)
            Report.note(f"ours {1e9 * t_ours / taps:.3f} ns per tap and "
                        f"output ({taps} taps); np.convolve "
                        f"{1e9 * t_peer / dense:.3f} ns per dilated tap "
                        f"({dense}, zeros included)")
            i, one = members[0], np.empty(L)
            t_one = {taps: median_time(
                lambda: lib.atrousconvsub_td_d(
                    addr(f), addr(g[i]), L, taps, AT_DILATIONS[i], 0,
                    addr(one), EXT_ZERO), repeats) for taps in (1, gl)}
            per_tap = (t_one[gl] - t_one[1]) / ((gl - 1) * L)
            Report.note(f"split by filter length (1 and {gl} taps, one "
                        f"atrousconvsub_td_d): {1e9 * t_one[1] / L:.3f} ns "
                        f"per output for the ring and extension, "
                        f"{1e9 * per_tap:.3f} ns per tap: "
                        f"{100 * per_tap * gl * L / t_one[gl]:.0f}% of the "
                        f"time in the tap sums")

    bank_case(f"atrousfilterbank_td_d M={len(AT_DILATIONS)} (all dilations)",
              list(range(len(AT_DILATIONS))))
    for i, a in enumerate(AT_DILATIONS):
        bank_case(f"atrousfilterbank_td_d M=1 a={a} span={len(kernels[i])}",
                  [i])


# ---------------------------------------------------------------------------

PARTS = {"chzt": bench_chzt, "gga": bench_gga, "filterbank": bench_filterbank,
         "atrous": bench_atrous}


def find_library(path):
    if path:
        return path
    for candidate in DEFAULT_LIBRARIES:
        if os.path.exists(candidate):
            return candidate
    sys.exit("libtesmal_bench.so not found in " + ", ".join(DEFAULT_LIBRARIES)
             + "; build the target tesmal_bench with -DTESMAL_BUILD_BENCH=ON "
             "or pass --library")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", help="path of libtesmal_bench.so")
    parser.add_argument("--parts", default=",".join(PARTS),
                        help="comma-separated subset of " + ",".join(PARTS))
    parser.add_argument("--repeats", type=int, default=15)
    args = parser.parse_args()
    parts = [p.strip() for p in args.parts.split(",") if p.strip()]
    for p in parts:
        if p not in PARTS:
            sys.exit(f"unknown part {p!r}; choose from {', '.join(PARTS)}")
    path = find_library(args.library)
    lib = load_library(path)
    print(f"library {path}; NumPy {np.__version__}, SciPy "
          f"{scipy.__version__}; median of {args.repeats} interleaved "
          f"repeats of warm calls; times per call")
    report = Report()
    rng = np.random.default_rng(7)
    start = time.perf_counter()
    for p in parts:
        PARTS[p](lib, report, args.repeats, rng)
    report.total(time.perf_counter() - start)


if __name__ == "__main__":
    main()
