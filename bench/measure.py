"""Measuring helpers shared by the module benchmarks: interleaved timing of
our call next to its peers, and the resident memory that one call adds
beyond its result."""

import os
import statistics
import subprocess
import sys
import time


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def interleaved_medians(ours, peers, repeats):
    """Median times of `ours` and of each of the `peers` (a dict of name to
    callable) after one warm-up call of each: every repeat runs ours, then
    one peer, for every peer in turn.  Returns (ours, {name: peer})."""
    for peer in peers.values():  # warm-up, plans and caches
        peer()
        ours()
    times = {"ours": []} | {p: [] for p in peers}
    for _ in range(repeats):
        for p, fn in peers.items():
            times["ours"].append(timed(ours))
            times[p].append(timed(fn))
    return (statistics.median(times["ours"]),
            {p: statistics.median(times[p]) for p in peers})


def resident_kib(field):
    """A VmRSS / VmHWM line of /proc/self/status, in KiB."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field + " not found")


def extra_memory_kib(fn):
    """Peak resident memory that one call of fn adds beyond its result, in
    KiB: the peak is reset (clear_refs 5) just before the call, and the
    result is kept alive until the peak has been read."""
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = resident_kib("VmRSS")
    result = fn()
    peak = resident_kib("VmHWM")
    return peak - before - result.nbytes // 1024, result.nbytes // 1024


def run_memory_figures(script):
    """Runs `script --memory` in a fresh interpreter whose allocator maps
    every large block on its own, so that resident memory follows what a
    call really allocates instead of what earlier calls left in the heap."""
    env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="65536")
    subprocess.run([sys.executable, script, "--memory"], env=env, check=True)
