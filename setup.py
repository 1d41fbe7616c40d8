# SPDX-License-Identifier: AGPL-3.0-or-later
"""Builds the extension pdffilter._native with the project's CMake for pip.

The whole project is configured without its tests, and the extension and
the libraries it needs (the filter, the kernel stand-in, the platform
library, the PDF reader and the companions) are installed into the
package: the libraries' folder as pdffilter/_libs, where the extension's
run path ($ORIGIN/_libs and $ORIGIN/_libs/pdffilter) and theirs find them,
with nothing on LD_LIBRARY_PATH. The interpreter library comes from the system (libgs10).
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent
LIBRARIES = "_libs"


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(pdffilter VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        package = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        tree = Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(
            ["cmake", "-S", str(SOURCE), "-B", str(tree), *generator,
             "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DPDFFILTER_TESTS=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}",
             "-DPDFFILTER_PYTHON_INSTALL_DIR=python", f"-DPDFFILTER_PYTHON_LIBRARY_DIR={LIBRARIES}"],
            check=True)
        jobs = str(min(os.cpu_count() or 1, 8))
        subprocess.run(["cmake", "--build", str(tree), "--parallel", jobs, "--target",
                        "pdffilter_python", "pdfreader", "qffax14n", "qfcmp14n",
                        "pdffilter_load_worker"], check=True)
        with tempfile.TemporaryDirectory() as stage:
            for component in ("python", "runtime"):
                subprocess.run(["cmake", "--install", str(tree), "--component", component, "--prefix", stage],
                               check=True, stdout=subprocess.DEVNULL)
            package.mkdir(parents=True, exist_ok=True)
            for built in (Path(stage) / "python" / "pdffilter").glob("_native*.so"):
                shutil.copy2(built, package / built.name)
            # The libraries' folder as installed, its private pdffilter/
            # folder included: their run paths name each other by it.
            libraries = package / LIBRARIES
            shutil.rmtree(libraries, ignore_errors=True)
            (installed,) = (Path(stage) / "lib").iterdir()
            shutil.copytree(installed, libraries, symlinks=True)


setup(
    version=project_version(),
    ext_modules=[Extension("pdffilter._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
