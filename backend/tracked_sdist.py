"""The build backend of quorbel-comp: scikit-build-core, with a source
distribution made of the files that git tracks.

scikit-build-core takes every file of the tree that .gitignore does not
name, so a log or a scratch file left in a checkout would be shipped.  In a
git checkout the source distribution is made from a copy of the tracked
files instead (as they are in the work tree, edits included); elsewhere (an
unpacked source distribution, an exported tree) from the tree as it is.
Wheels are built by scikit-build-core unchanged."""

import os
import shutil
import subprocess
import tempfile

from scikit_build_core import build as _scikit_build
from scikit_build_core.build import *  # noqa: F401,F403 - the other hooks as they are

__all__ = list(_scikit_build.__all__)


def _tracked_files():
    """The tracked files of the checkout in the current directory that
    exist in the work tree, or None outside a git checkout."""
    try:
        listing = subprocess.run(["git", "ls-files", "-z", "--", "."],
                                 capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    names = [os.fsdecode(name) for name in listing.split(b"\0") if name]
    return [name for name in names if os.path.isfile(name)] or None


def build_sdist(sdist_directory, config_settings=None):
    tracked = _tracked_files()
    if tracked is None:
        return _scikit_build.build_sdist(sdist_directory, config_settings)
    destination = os.path.abspath(sdist_directory)
    source = os.getcwd()
    with tempfile.TemporaryDirectory(prefix="quorbel-sdist-") as tree:
        for name in tracked:
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(tree, name))
        os.chdir(tree)
        try:
            return _scikit_build.build_sdist(destination, config_settings)
        finally:
            os.chdir(source)
