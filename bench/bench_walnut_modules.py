"""Times the four Gabor modules on their full-length route (the window as
long as the signal) for two builds of the package side by side: a build to
compare against ("before") and the installed one ("after").

    .venv/bin/python bench/bench_walnut_modules.py --before DIR [--after DIR]

DIR is a directory holding a built quorbel package (for example made with
`pip install --no-deps --target DIR .` in a checkout of the other version);
without --after the package installed in the running interpreter is used.
Each build runs in a worker process of its own; the driver asks the two
workers in turn for one timed call of a case, so that both are measured in
the same run, interleaved, after a warm-up.  Before any timing the two
builds' results are compared: they must agree to rounding.

Problem: L = 2**16, a = 64, M = 256, a Gaussian window of L samples
(exp(-pi t^2 / (a M)), of time and frequency spread matched to the lattice), W = 1 and
4 real signals (complex for gaborfwd), phase FREQINV.  Prints one line per
case: median milliseconds before and after and their ratio."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

L, A, M = 2**16, 64, 256
WS = (1, 4)
ROUNDS = 31
MODULES = ("gaborfwd", "gaborfwdhalf", "gaborinv", "gaborinvhalf")


def worker(path):
    """Answers requests on stdin, one JSON line each: ["check", module, W]
    returns the result as a list of float pairs (rounded view); ["time",
    module, W] runs the call once and returns its milliseconds."""
    if path:
        sys.path.insert(0, path)
    import importlib

    import numpy as np

    rng = np.random.default_rng(20261222)
    # exp(-pi t^2 / (a M)), centred at sample 0 (t taken modulo L in
    # (-L/2, L/2]); its time and frequency spreads match the lattice, and
    # at L = 2**16 its periodization adds nothing in double precision.
    t = np.arange(L)
    t = np.where(t > L // 2, t - L, t).astype(float)
    window = np.exp(-np.pi * t**2 / (A * M))
    window /= np.linalg.norm(window)
    functions = {name: getattr(importlib.import_module("quorbel.comp." + name), name)
                 for name in MODULES}
    inputs = {}
    for W in WS:
        f = rng.standard_normal((L, W)).squeeze()
        fc = f + 1j * rng.standard_normal(f.shape)
        c = functions["gaborfwd"](fc, window, A, M, 0)
        ch = functions["gaborfwdhalf"](f, window, A, M, 0)
        inputs[("gaborfwd", W)] = (fc, window, A, M, 0)
        inputs[("gaborfwdhalf", W)] = (f, window, A, M, 0)
        inputs[("gaborinv", W)] = (c, window, A, 0)
        inputs[("gaborinvhalf", W)] = (ch, window, A, M, 0)
    origin = functions["gaborfwd"].__module__
    print(json.dumps({"module": importlib.import_module(origin).__file__}), flush=True)
    for line in sys.stdin:
        kind, module, W = json.loads(line)
        args = inputs[(module, W)]
        if kind == "check":
            out = np.asarray(functions[module](*args)).ravel()
            # A fingerprint: a few values and the norm, enough to tell a
            # wrong result from rounding.
            picks = out[:: max(1, out.size // 64)]
            reply = {"norm": float(np.linalg.norm(out)),
                     "picks": [[float(np.real(v)), float(np.imag(v))] for v in picks]}
        else:
            start = time.perf_counter()
            functions[module](*args)
            reply = {"ms": 1000 * (time.perf_counter() - start)}
        print(json.dumps(reply), flush=True)


class Worker:
    def __init__(self, path):
        command = [sys.executable, os.path.abspath(__file__), "--worker", path or ""]
        # The worker must not import from the checkout's src/: it runs
        # from this script's directory.
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, cwd=os.path.dirname(os.path.abspath(__file__)))
        self.origin = self._read()["module"]

    def _read(self):
        line = self.process.stdout.readline()
        if not line:
            sys.exit("a worker ended early")
        return json.loads(line)

    def ask(self, kind, module, W):
        self.process.stdin.write(json.dumps([kind, module, W]) + "\n")
        self.process.stdin.flush()
        return self._read()

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def agree(x, y):
    """Both fingerprints equal to rounding."""
    scale = max(x["norm"], 1e-300)
    if abs(x["norm"] - y["norm"]) > 1e-9 * scale:
        return False
    return all(abs(complex(*u) - complex(*v)) <= 1e-9 * scale
               for u, v in zip(x["picks"], y["picks"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", default="")
    parser.add_argument("--worker")
    args, _ = parser.parse_known_args()
    before, after = Worker(args.before), Worker(args.after)
    print(f"before: {before.origin}\nafter:  {after.origin}")
    print(f"L = {L}, a = {A}, M = {M}, full-length Gaussian window, FREQINV; "
          f"median of {ROUNDS} interleaved calls after a warm-up")
    cases = [(module, W) for W in WS for module in MODULES]
    for module, W in cases:
        if not agree(before.ask("check", module, W), after.ask("check", module, W)):
            sys.exit(f"{module} W={W}: the two builds disagree")
    print("checks passed: both builds give the same coefficients and signals")
    times = {(who, case): [] for who in ("before", "after") for case in cases}
    for case in cases:  # warm-up
        before.ask("time", *case)
        after.ask("time", *case)
    for _ in range(ROUNDS):
        for case in cases:
            times[("before", case)].append(before.ask("time", *case)["ms"])
            times[("after", case)].append(after.ask("time", *case)["ms"])
    print(f"{'module':14} {'W':>2} {'before ms':>10} {'after ms':>10} {'after/before':>13}")
    for case in cases:
        b = statistics.median(times[("before", case)])
        a = statistics.median(times[("after", case)])
        print(f"{case[0]:14} {case[1]:>2} {b:10.3f} {a:10.3f} {a / b:13.2f}")
    before.close()
    after.close()


if __name__ == "__main__":
    if "--worker" in sys.argv:
        worker(sys.argv[sys.argv.index("--worker") + 1])
    else:
        main()
