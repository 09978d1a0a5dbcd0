"""Repeated calls keep nothing: for every module, its binding errors, each
kind of refusal, conversion failures and successes (small inputs, strided
and converted ones among them) leave the interpreter's allocated blocks and
the resident memory flat over many calls, and the buffers a call takes are
released on every path."""

import gc
import os
import sys

import numpy as np
import pytest

from conftest import Disagrees, EqualsTwoHashesElsewhere, stride_zero
from quorbel.comp.biorthwin import biorthwin
from quorbel.comp.cosxform import cosxform
from quorbel.comp.gaborfwd import gaborfwd
from quorbel.comp.gaborfwdhalf import gaborfwdhalf
from quorbel.comp.gaborinv import gaborinv
from quorbel.comp.gaborinvhalf import gaborinvhalf
from quorbel.comp.parsevalwin import parsevalwin
from quorbel.comp.sinxform import sinxform
from quorbel.comp.wrapnormal import wrapnormal

# Calls measured per path, after half as many that fill the interpreter's
# caches (interned names, FFTW's planner memory, NumPy's small-array cache).
REPEAT = 10_000
# A leaked object per call would show as about REPEAT blocks.
BLOCK_TOLERANCE = 500
# Resident memory may grow by this much over REPEAT calls: the interpreter
# takes its small-object memory in arenas of 1 MiB, and a new one can be
# needed once in a while; a leak of 400 bytes per call exceeds it, and the
# long strided inputs copy 8 KiB and more on every call.
RSS_TOLERANCE_KIB = 4096
# Under AddressSanitizer freed memory stays in quarantine and the shadow
# memory grows with every allocation, so resident memory says nothing about
# leaks there; the block count of the interpreter still does.
SANITIZED = (os.environ.get("QUORBEL_SANITIZED") == "1"
             or "asan" in os.environ.get("LD_PRELOAD", ""))


def _rss_kib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def _growth(call, repeat):
    """(allocated blocks, resident KiB) gained over `repeat` calls."""
    for _ in range(repeat // 2):
        call()
    gc.collect()
    blocks, rss = sys.getallocatedblocks(), _rss_kib()
    for _ in range(repeat):
        call()
    gc.collect()
    return sys.getallocatedblocks() - blocks, _rss_kib() - rss


def _raises(fn, *args, **kwargs):
    def call():
        try:
            fn(*args, **kwargs)
        except Exception:
            pass
    return call


def _succeeds(fn, *args, **kwargs):
    return lambda: fn(*args, **kwargs)


# --------------------------------------------------------------------------
# The paths
# --------------------------------------------------------------------------

F = np.arange(16.0)
G = np.ones(8)
# coefficients of the inverse modules: 4 rows (M = 4 for gaborinv), 3 rows
# (M = 4 for gaborinvhalf), N = 4 columns
C4 = np.ones((4, 4), complex)
C3 = np.ones((3, 4), complex)
G4 = np.ones(4)
# the window modules: 16 samples, a = 4, M = 4
W16 = np.random.default_rng(5).standard_normal(16)
# the transforms
T8 = np.arange(1.0, 9.0)
# strided inputs of about a thousand samples, so that a copy that is not
# freed shows in the resident memory too
LONG = np.random.default_rng(6).standard_normal(2048)


class ConversionRaises:
    """A size with integer arithmetic whose __int__ raises."""

    def __mul__(self, other):
        return 4 * other

    __rmul__ = __mul__

    def __floordiv__(self, other):
        return 4 // other

    def __int__(self):
        raise ArithmeticError("no conversion")


class MultipliesDisagrees:
    """A size whose arithmetic is 4 and whose integer conversion is 8."""

    def __mul__(self, other):
        return 4 * other

    def __int__(self):
        return 8


class ReportsAnotherShape(np.ndarray):
    """An array whose shape attribute claims more samples than it holds."""

    @property
    def shape(self):
        return (100,)


class IndexDisagreesWithInt:
    def __index__(self):
        return 4

    def __int__(self):
        return 8


class WidthRaises:
    def __float__(self):
        raise ArithmeticError("no width")


def _strided_fortran(rows, columns, dtype=float):
    """A column-major (rows, columns) array cut with a step from one twice
    as long: its flattening is strided."""
    return np.asfortranarray(np.ones((2 * rows, columns), dtype))[::2]


PATHS = [
    # gaborfwd
    ("gaborfwd binding", _raises(gaborfwd, F, G, 2, 4, 0, x=1)),
    ("gaborfwd element type", _raises(gaborfwd, F, np.arange(8), 2, 4, 0)),
    ("gaborfwd phase after conversion", _raises(gaborfwd, F, G + 0j, 2, 4, 2)),
    ("gaborfwd dimensions", _raises(gaborfwd, F.reshape(4, 4, 1), G, 2, 4, 0)),
    ("gaborfwd zero division", _raises(gaborfwd, F, G, 0, 4, 0)),
    ("gaborfwd negative size", _raises(gaborfwd, F, G, -2, 4, 0)),
    ("gaborfwd conversion failure", _raises(gaborfwd, F, G, 2, ConversionRaises(), 0)),
    ("gaborfwd big-endian view", _raises(gaborfwd, F.reshape(8, 2).astype(">f8"), G, 2, 4, 0)),
    ("gaborfwd refusal after views", _raises(gaborfwd, F.reshape(8, 2)[::2], G + 0j, 3, 4, 0)),
    ("gaborfwd size overflow", _raises(gaborfwd, F, G, 2**40, 4, 0)),
    ("gaborfwd lengths mismatch", _raises(gaborfwd, F, G, 2, MultipliesDisagrees(), 0)),
    ("gaborfwd strided success", _succeeds(gaborfwd, np.arange(64.0)[::2], G, 2, 4, 1)),
    ("gaborfwd long strided success", _succeeds(gaborfwd, LONG[::2], G, 16, 8, 0)),
    ("gaborfwd converted success", _succeeds(gaborfwd, F, G + 1j, 2, 4, 0)),
    ("gaborfwd success", _succeeds(gaborfwd, F.reshape(8, 2), G[:4], 2, 4, 0)),
    # gaborfwdhalf
    ("gaborfwdhalf binding", _raises(gaborfwdhalf, F, G, 2, 4)),
    ("gaborfwdhalf element type", _raises(gaborfwdhalf, F + 0j, G, 2, 4, 0)),
    ("gaborfwdhalf numpy negative length", _raises(gaborfwdhalf, F, G, -2, 4, 0)),
    ("gaborfwdhalf conversion failure", _raises(gaborfwdhalf, F, G, 2, float("nan"), 0)),
    ("gaborfwdhalf refusal", _raises(gaborfwdhalf, F[:0], G, 2, 4, 0)),
    ("gaborfwdhalf lengths mismatch", _raises(gaborfwdhalf, F, G, 2, Disagrees(8, 4), 0)),
    ("gaborfwdhalf padded success", _succeeds(gaborfwdhalf, F, G[:5], 2, 4, 0)),
    ("gaborfwdhalf long strided success",
     _succeeds(gaborfwdhalf, _strided_fortran(1024, 2), G, 16, 8, 1)),
    # gaborinv
    ("gaborinv binding", _raises(gaborinv, C4, G4, 2, 0, 0)),
    ("gaborinvhalf binding", _raises(gaborinvhalf, C3, G4, 2, 4, 0, f=1)),
    ("gaborinv conversion and phase", _raises(gaborinv, C4.real, np.arange(4), 2, 2)),
    ("gaborinv dimensions", _raises(gaborinv, C4[:, 0], G4, 2, 0)),
    ("gaborinv negative size", _raises(gaborinv, C4, G4, -2, 0)),
    ("gaborinv conversion failure", _raises(gaborinv, C4, G4, float("nan"), 0)),
    ("gaborinv size refusal", _raises(gaborinv, C4, G4[:0], 2, 0)),
    ("gaborinv refusal after views",
     _raises(gaborinv, np.asfortranarray(np.ones((8, 4), complex))[::2], np.ones(8)[::-1],
             Disagrees(2, 4), 0)),
    ("gaborinv strided success",
     _succeeds(gaborinv, np.asfortranarray(np.ones((8, 4), complex))[::2], G4, 2, 1)),
    ("gaborinv long strided success",
     _succeeds(gaborinv, _strided_fortran(8, 256, complex), LONG[:16][::-1], 8, 0)),
    ("gaborinv converted full-route success",
     _succeeds(gaborinv, np.ones((4, 4, 2)), np.ones(8), 2, 0)),
    # gaborinvhalf
    ("gaborinvhalf element type", _raises(gaborinvhalf, C3, G4 + 0j, 2, 4, 0)),
    ("gaborinvhalf rows mismatch", _raises(gaborinvhalf, C4, G4, 2, 4, 0)),
    ("gaborinvhalf zero division", _raises(gaborinvhalf, C3[:0], G4, 2, -1, 0)),
    ("gaborinvhalf non-integral M", _raises(gaborinvhalf, C3, G4, 2, 4.5, 0)),
    ("gaborinvhalf big-endian view", _raises(gaborinvhalf, C3.astype(">c16"), G4, 2, 4, 0)),
    ("gaborinvhalf padded success", _succeeds(gaborinvhalf, C3, G4[:3], 2, 4, 0)),
    ("gaborinvhalf real success",
     _succeeds(gaborinvhalf, np.ones((3, 4, 2), complex), np.ones(8), 2, 4, 1)),
    ("gaborinvhalf long strided success",
     _succeeds(gaborinvhalf, _strided_fortran(5, 512, complex), LONG[:16][::-1], 8, 8, 1)),
    # biorthwin and parsevalwin
    ("biorthwin binding", _raises(biorthwin, W16, 4, 4, g=W16)),
    ("biorthwin element type", _raises(biorthwin, W16.astype(np.float32), 4, 4)),
    ("biorthwin big-endian view", _raises(biorthwin, W16.astype(">c16"), 4, 4)),
    ("biorthwin lattice refusal", _raises(biorthwin, W16, 8, 2)),
    ("biorthwin conversion failure", _raises(biorthwin, W16, "4", 4)),
    ("biorthwin no frame", _raises(biorthwin, np.zeros((16, 2)), 4, 4)),
    ("biorthwin dual success", _succeeds(biorthwin, W16.reshape(8, 2), 4, 4)),
    ("biorthwin complex dual success", _succeeds(biorthwin, W16 + 1j, 4, 4)),
    ("biorthwin long strided success", _succeeds(biorthwin, LONG[::8], 16, 32)),
    ("parsevalwin binding", _raises(parsevalwin, W16, 4)),
    ("parsevalwin dimensions", _raises(parsevalwin, W16.reshape(4, 2, 2), 4, 4)),
    ("parsevalwin negative size", _raises(parsevalwin, W16, -4, 4)),
    ("parsevalwin size overflow", _raises(parsevalwin, W16, 2**40, 4)),
    ("parsevalwin refusal after views",
     _raises(parsevalwin, np.asfortranarray(np.ones((16, 2)))[::2], 3, 4)),
    ("parsevalwin not finite", _raises(parsevalwin, np.full(16, np.nan) + 0j, 4, 4)),
    ("parsevalwin strided tight success",
     _succeeds(parsevalwin, np.asfortranarray(np.repeat(W16.reshape(8, 2), 2, axis=0))[::2],
               4, 4)),
    ("parsevalwin complex tight success", _succeeds(parsevalwin, W16 + 1j, 4, 4)),
    # cosxform and sinxform
    ("cosxform binding", _raises(cosxform, T8, 2, 3)),
    ("cosxform type error", _raises(cosxform, T8, 5)),
    ("sinxform key error", _raises(sinxform, T8, EqualsTwoHashesElsewhere())),
    ("cosxform view error", _raises(cosxform, T8.astype(">f8"), 2)),
    ("sinxform dimensions", _raises(sinxform, T8.reshape(2, 2, 2), 1)),
    ("cosxform size overflow", _raises(cosxform, stride_zero((2**31,)), 2)),
    ("sinxform lengths mismatch", _raises(sinxform, T8.view(ReportsAnotherShape), 2)),
    ("sinxform strided complex 2-D", _succeeds(sinxform, T8.reshape(4, 2)[::2] + 0j, 3)),
    ("cosxform empty", _succeeds(cosxform, np.zeros((0, 3)), 2)),
    ("sinxform strided", _succeeds(sinxform, np.arange(32.0)[::2], 1)),
    ("cosxform long strided complex success", _succeeds(cosxform, (LONG + 1j)[::2], 4)),
    ("sinxform long strided column success",
     _succeeds(sinxform, LONG.reshape(1024, 2)[:, :1], 2)),
    ("sinxform two-dimensional success", _succeeds(sinxform, _strided_fortran(64, 4), 2)),
    # wrapnormal
    ("wrapnormal binding", _raises(wrapnormal)),
    ("wrapnormal numpy", _raises(wrapnormal, -1)),
    ("wrapnormal width", _raises(wrapnormal, 4, "x")),
    ("wrapnormal width conversion raises", _raises(wrapnormal, 4, WidthRaises())),
    ("wrapnormal frequency shift", _raises(wrapnormal, 4, 1.0, 0, "x")),
    ("wrapnormal tuple", _raises(wrapnormal, (4,))),
    ("wrapnormal disagreeing", _raises(wrapnormal, IndexDisagreesWithInt())),
    ("wrapnormal complex success", _succeeds(wrapnormal, 16, 1.0, 0, 0.5)),
    ("wrapnormal real success", _succeeds(wrapnormal, 16)),
    ("wrapnormal long success", _succeeds(wrapnormal, 1024, 30.0, 1.5, 0.25)),
]


@pytest.mark.parametrize("call", [p[1] for p in PATHS], ids=[p[0] for p in PATHS])
def test_repeated_calls_keep_nothing(call):
    blocks, rss = _growth(call, REPEAT)
    assert blocks < BLOCK_TOLERANCE, f"{blocks} blocks more after {REPEAT} calls"
    if not SANITIZED:
        assert rss < RSS_TOLERANCE_KIB, f"{rss} KiB more resident after {REPEAT} calls"


def test_views_are_released_on_error_paths():
    f = np.arange(32.0).reshape(16, 2)[::2]
    g = np.ones(8)
    before = sys.getrefcount(f), sys.getrefcount(g)
    for _ in range(100):
        with pytest.raises(TypeError):
            gaborfwd(f, g, 3, 4, 0)   # refused after both views were taken
    assert (sys.getrefcount(f), sys.getrefcount(g)) == before
    # no export is left behind: the arrays can still be resized in place
    h = np.ones(8)
    with pytest.raises(TypeError):
        gaborfwd(np.arange(16.0), h, 3, 4, 0)
    h.resize(16, refcheck=False)


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer keeps freed memory in quarantine")
def test_copies_of_large_strided_inputs_are_freed():
    f = np.zeros(2 * 2**18)[::2]          # 2 MiB copied on every call
    g = np.ones(2 * 4096 + 2)[::2][:4096]
    gaborfwdhalf(f, g, 1024, 4096, 0)
    before = _rss_kib()
    for _ in range(100):
        gaborfwdhalf(f, g, 1024, 4096, 0)
    assert _rss_kib() - before < 50 * 1024
