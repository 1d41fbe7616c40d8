# SPDX-License-Identifier: AGPL-3.0-or-later
"""The Python examples of python/README.md and of README.md run as written,
in a folder holding the files they name."""

from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

import pytest
from PIL import Image

import pdffilter
from conftest import postscript, stripes

SOURCE = Path(__file__).resolve().parents[2]


def examples(readme: Path) -> list[str]:
    return re.findall(r"```python\n(.*?)```", readme.read_text(), re.S)


@pytest.fixture
def folder(tmp_path):
    for n in (1, 2, 3):
        Image.fromarray(stripes(seed=n)).save(tmp_path / f"scan{n}.png", dpi=(150, 150))
    pdffilter.save([tmp_path / "scan1.png", tmp_path / "scan2.png"], tmp_path / "report.pdf")
    (tmp_path / "slides.ps").write_bytes(postscript([(1, 0, 0), (0, 0, 1)]))
    (tmp_path / "untrusted.ps").write_bytes(postscript([(0, 1, 0)]))
    return tmp_path


@pytest.mark.parametrize(
    ("readme", "number"),
    [("python/README.md", n) for n in range(5)] + [("README.md", 0)],
)
def test_examples_run_as_written(folder, readme, number):
    blocks = examples(SOURCE / readme)
    assert number < len(blocks), f"{readme} has {len(blocks)} Python examples"
    script = folder / "example.py"
    script.write_text(blocks[number])
    done = subprocess.run([sys.executable, script.name], cwd=folder, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    assert "Traceback" not in done.stderr


def test_the_examples_make_what_they_say(folder):
    blocks = examples(SOURCE / "python/README.md")
    for block in blocks:
        (folder / "example.py").write_text(block)
        subprocess.run([sys.executable, "example.py"], cwd=folder, check=True, capture_output=True, timeout=600)
    assert Image.open(folder / "page1.png").size == (next(pdffilter.render(folder / "report.pdf", dpi=100)).width,
                                                     pdffilter.info(folder / "report.pdf", dpi=100).height)
    assert pdffilter.pages(folder / "scans.pdf") == 2
    assert Image.open(folder / "untrusted-1.png").size == (278, 139)
    assert sorted(p.name for p in (folder / "thumbnails").iterdir()) == [
        "report-1.png", "report-2.png", "slides-1.png", "slides-2.png"]
