# SPDX-License-Identifier: AGPL-3.0-or-later
"""Fixtures of the package's tests: documents of every kind the filter
reads, images of every kind it saves, and the command the results are
compared with (PDFFILTER_COMMAND, else pdffilter on PATH)."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from collections.abc import Sequence
from pathlib import Path

import numpy
import pytest
from PIL import Image

import pdffilter


def command_path() -> str:
    found = os.environ.get("PDFFILTER_COMMAND") or shutil.which("pdffilter")
    if not found:
        pytest.skip("no pdffilter command to compare with")
    return found


def run_command(*arguments: str | os.PathLike[str], check: bool = True) -> subprocess.CompletedProcess[bytes]:
    done = subprocess.run([command_path(), "-q", *map(os.fspath, arguments)], capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError(f"pdffilter {' '.join(map(str, arguments))}: {done.stderr.decode(errors='replace')}")
    return done


def command_json(*arguments: str | os.PathLike[str]) -> dict:
    return json.loads(run_command(*arguments).stdout)


def postscript(pages: Sequence[tuple[float, float, float]], *, eps: bool = False, size=(200, 100)) -> bytes:
    """A DSC-conforming program whose page k fills its left half with colour k."""
    width, height = size
    head = "%!PS-Adobe-3.0 EPSF-3.0" if eps else "%!PS-Adobe-3.0"
    lines = [head, f"%%BoundingBox: 0 0 {width} {height}", f"%%Pages: {len(pages)}", "%%Title: fixture",
             "%%EndComments"]
    for number, (r, g, b) in enumerate(pages, start=1):
        lines += [f"%%Page: {number} {number}"]
        if not eps:
            lines += [f"<< /PageSize [{width} {height}] >> setpagedevice"]
        lines += [f"{r} {g} {b} setrgbcolor 0 0 {width // 2} {height} rectfill", "0 0 0 setrgbcolor",
                  f"{width // 2} {height // 4} 10 10 rectfill"]
        if not eps:
            lines += ["showpage"]
    lines += ["%%EOF", ""]
    return "\n".join(lines).encode()


def stripes(width: int = 120, height: int = 80, seed: int = 0) -> numpy.ndarray:
    """An RGB picture with hard edges and a gradient, different for each seed."""
    y, x = numpy.mgrid[0:height, 0:width]
    picture = numpy.zeros((height, width, 3), numpy.uint8)
    picture[..., 0] = (x * 255 // max(width - 1, 1)).astype(numpy.uint8)
    picture[..., 1] = numpy.where((x // 10 + y // 10 + seed) % 2 == 0, 200, 30)
    picture[..., 2] = (y * 3 + seed * 40) % 256
    return picture


class Samples:
    """Files made once per test session in a folder of their own."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.ps = self._write("three.ps", postscript([(1, 0, 0), (0, 1, 0), (0, 0, 1)]))
        self.eps = self._write("figure.eps", postscript([(0, 0.5, 1)], eps=True, size=(150, 90)))
        self.png = folder / "stripes.png"
        Image.fromarray(stripes()).save(self.png, dpi=(100, 100))
        self.gray_png = folder / "gray.png"
        Image.fromarray(stripes()[..., 1]).save(self.gray_png)
        self.jpeg = folder / "photo.jpg"
        Image.fromarray(stripes(seed=2)).save(self.jpeg, quality=90, dpi=(150, 150))
        self.pbm = folder / "bilevel.pbm"
        Image.fromarray(stripes()[..., 1] > 100).save(self.pbm)
        self.tiff = folder / "pages.tif"
        frames = [Image.fromarray(stripes(seed=s)) for s in range(3)]
        frames[0].save(self.tiff, save_all=True, append_images=frames[1:], dpi=(72, 72))
        self.bmp = folder / "picture.bmp"
        Image.fromarray(stripes()).save(self.bmp)
        # A three-page PDF the filter wrote: the images at their own sizes.
        self.pdf = folder / "three.pdf"
        run_command("save", self.png, self.gray_png, self.pbm, "-o", self.pdf)
        self.encrypted = folder / "locked.pdf"
        run_command("save", self.png, self.png, "-o", self.encrypted, "--user-password", "user",
                    "--owner-password", "owner")
        self.damaged = self._write("damaged.pdf", b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 9 0 R >>\n"
                                                  b"endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
        self.text = self._write("notes.txt", b"Not a document at all, only words.\n" * 200)
        self.foreign = folder / "foreign.pdf"
        subprocess.run(["img2pdf", "-o", self.foreign, self.png], check=True, capture_output=True)

    def _write(self, name: str, data: bytes) -> Path:
        path = self.folder / name
        path.write_bytes(data)
        return path

    def copy(self, source: Path, folder: Path, name: str | None = None) -> Path:
        target = folder / (name or source.name)
        shutil.copyfile(source, target)
        return target


@pytest.fixture(scope="session")
def samples(tmp_path_factory: pytest.TempPathFactory) -> Samples:
    return Samples(tmp_path_factory.mktemp("samples"))


@pytest.fixture(scope="session")
def command() -> str:
    return command_path()


def command_render(source: Path, folder: Path, page: int, dpi: int, *options: str) -> Image.Image:
    """The page as `pdffilter render` writes it to PNG."""
    out = folder / f"command-{source.stem}-{page}-{dpi}{'-'.join(options)}.png"
    run_command("render", source, "--pages", str(page), "--dpi", str(dpi), "-j", "1", *options, "-o", out)
    with Image.open(out) as image:
        image.load()
        return image.copy()


__all__ = ["Samples", "command_json", "command_render", "pdffilter", "postscript", "run_command", "stripes"]
