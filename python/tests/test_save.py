# SPDX-License-Identifier: AGPL-3.0-or-later
"""save() writes the bytes `pdffilter save` writes for the same inputs and
options, whatever form the images come in."""

from __future__ import annotations

import subprocess

import numpy
import pytest
from PIL import Image

import pdffilter
from conftest import run_command, stripes


def command_bytes(tmp_path, files, *options) -> bytes:
    out = tmp_path / "command.pdf"
    run_command("save", *files, *options, "-o", out)
    return out.read_bytes()


def module_bytes(tmp_path, images, **options) -> bytes:
    out = tmp_path / "module.pdf"
    pdffilter.save(images, out, **options)
    return out.read_bytes()


@pytest.mark.parametrize(
    ("files", "options", "keywords"),
    [
        (["png"], [], {}),
        (["gray_png", "jpeg", "pbm", "tiff"], [], {}),
        (["png"], ["--compress", "none"], {"compress": "none"}),
        (["png"], ["--compress", "jpeg-baseline"], {"compress": "jpeg-baseline"}),
        (["png"], ["--compress", "jpeg-progressive", "--quality", "40"], {"compress": "jpeg-progressive", "quality": 40}),
        (["jpeg"], ["--compress", "jpeg-444"], {"compress": "jpeg-2"}),
        (["pbm"], ["--compress", "g3"], {"compress": "g3"}),
        (["pbm"], ["--compress", "g3-2d"], {"compress": "g3-2d"}),
        (["pbm"], ["--compress", "jbig2"], {"compress": "jbig2"}),
        (["pbm"], ["--compress", "lzw"], {"compress": "lzw"}),
        (["png"], ["--bits", "8"], {"bits": 8}),
        (["png"], ["--bits", "1"], {"bits": 1}),
        (["png", "pbm"], ["--dpi", "300", "--pagesize", "A4"], {"dpi": 300, "pagesize": "A4"}),
        (["png"], ["--pagesize", "100x50mm", "--ascii85"], {"pagesize": "100x50mm", "text": "ascii85"}),
        (["gray_png"], ["--asciihex", "--kernel-compress"], {"text": "asciihex", "kernel_compress": True}),
        (["pbm"], ["--kernel-compress", "--compress", "g4"], {"kernel_compress": True, "compress": "g4"}),
        (["png"], ["--pagesize", "A5", "--fit", "fill"], {"pagesize": "A5", "fit": "fill"}),
        (["png", "pbm"], ["--pagesize", "A4^T", "--fit", "exact", "--border", "1cm:2cm"],
         {"pagesize": "A4^T", "fit": "exact", "border": "1cm:2cm"}),
        (["png"], ["--border", "36"], {"border": 36}),
        (["jpeg"], ["--border", "10:20pt"], {"border": (10, 20)}),
    ],
)
def test_files_and_options(samples, tmp_path, files, options, keywords):
    paths = [getattr(samples, f) for f in files]
    assert module_bytes(tmp_path, paths, **keywords) == command_bytes(tmp_path, paths, *options)


def pil_rgb(samples, folder):
    picture = Image.fromarray(stripes(seed=1))
    picture.info["dpi"] = (100, 100)
    twin = folder / "twin.png"
    picture.save(twin, dpi=(100, 100))
    return picture, twin


def pil_gray(samples, folder):
    picture = Image.fromarray(stripes()[..., 0])
    twin = folder / "twin.pgm"
    picture.save(twin)
    return picture, twin


def pil_bilevel(samples, folder):
    picture = Image.fromarray(stripes()[..., 2] > 90)
    twin = folder / "twin.pbm"
    picture.save(twin)
    return picture, twin


def pil_palette(samples, folder):
    picture = Image.fromarray(stripes()).convert("P")
    twin = folder / "twin.ppm"
    picture.convert("RGB").save(twin)
    return picture, twin


def array_rgb(samples, folder):
    pixels = stripes(33, 17, seed=3)
    twin = folder / "twin.ppm"
    Image.fromarray(pixels).save(twin)
    return pixels, twin


def array_rgb_strided(samples, folder):
    pixels = stripes(80, 40, seed=4)[::2, ::-1]
    twin = folder / "twin.ppm"
    Image.fromarray(numpy.ascontiguousarray(pixels)).save(twin)
    return pixels, twin


def array_gray(samples, folder):
    pixels = stripes(31, 9)[..., 1].copy()
    twin = folder / "twin.pgm"
    Image.fromarray(pixels).save(twin)
    return pixels, twin


def array_bool(samples, folder):
    pixels = stripes(37, 11)[..., 2] > 60
    twin = folder / "twin.pbm"
    Image.fromarray(pixels).save(twin)
    return pixels, twin


def png_bytes(samples, folder):
    return samples.png.read_bytes(), samples.png


@pytest.mark.parametrize(
    "make",
    [pil_rgb, pil_gray, pil_bilevel, pil_palette, array_rgb, array_rgb_strided, array_gray, array_bool, png_bytes],
)
@pytest.mark.parametrize("compress", ["auto", "none"])
def test_every_kind_of_image_is_its_file(samples, tmp_path, make, compress):
    image, twin = make(samples, tmp_path)
    expected = command_bytes(tmp_path, [twin], "--compress", compress) if compress != "auto" else command_bytes(
        tmp_path, [twin])
    assert module_bytes(tmp_path, image, compress=compress) == expected
    assert module_bytes(tmp_path, [image, image], compress=compress) != expected


def test_encryption_and_permissions(samples, tmp_path):
    out = tmp_path / "locked.pdf"
    pdffilter.save([samples.png, samples.pbm], out, user_password="u", owner_password="o",
                   permissions=pdffilter.Permission.PRINT, key_bits=40)
    assert pdffilter.info(out, password="u").encrypted
    shown = subprocess.run(["qpdf", "--password=u", "--show-encryption", out], capture_output=True, text=True).stdout
    # Revision 2 (40 bits); P: printing only, with the bits a reader must see set.
    assert "R = 2" in shown and "P = -3900" in shown
    # The pages are those of the same images saved in the clear.
    plain = tmp_path / "plain.pdf"
    pdffilter.save([samples.png, samples.pbm], plain)
    for page in (1, 2):
        locked = numpy.asarray(next(pdffilter.render(out, pages=page, dpi=50, password="u")))
        clear = numpy.asarray(next(pdffilter.render(plain, pages=page, dpi=50)))
        assert numpy.array_equal(locked, clear)


@pytest.mark.parametrize(
    ("images", "options", "error"),
    [
        ("bmp", {}, pdffilter.NotOurFormat),
        ("text", {}, pdffilter.NotOurFormat),
        ("missing", {}, pdffilter.Error),
        ("folder", {}, pdffilter.Error),
        ("png", {"compress": "zip"}, ValueError),
        ("png", {"permissions": pdffilter.Permission.PRINT}, ValueError),
        ("png", {"key_bits": 40}, ValueError),
        ("png", {"user_password": "x" * 255}, ValueError),
        ("png", {"pagesize": "B7"}, ValueError),
        ("png", {"fit": "fill"}, ValueError),
        ("png", {"pagesize": "A4", "fit": "stretch"}, ValueError),
        ("png", {"border": "wide"}, ValueError),
        ("png", {"border": -1}, ValueError),
        ("png", {"dpi": 0}, ValueError),
        ("rgba", {}, ValueError),
        ("floats", {}, ValueError),
        ("empty", {}, ValueError),
        ("number", {}, TypeError),
    ],
)
def test_refusals(samples, tmp_path, images, options, error):
    made = {
        "missing": tmp_path / "missing.png",
        "folder": tmp_path,
        "rgba": Image.new("RGBA", (4, 4)),
        "floats": numpy.zeros((4, 4), numpy.float32),
        "empty": [],
        "number": [7],
    }
    given = made[images] if images in made else getattr(samples, images)
    with pytest.raises(error):
        pdffilter.save(given, tmp_path / "out.pdf", **options)


def test_passwords_longer_than_their_request_or_holding_nul_are_refused(samples, tmp_path):
    """Counted in UTF-8 bytes: 63 for reading, 254 for saving; bytes pass as they are."""
    out = tmp_path / "out.pdf"
    refused = [
        (lambda p: pdffilter.info(samples.encrypted, password=p), "é" * 32, "for reading may have at most 63 bytes"),
        (lambda p: pdffilter.info(samples.encrypted, password=p), b"us\0er", "cannot hold a NUL byte"),
        (lambda p: pdffilter.save(samples.png, out, user_password=p), "é" * 127 + "u", "user password may have at most 254"),
        (lambda p: pdffilter.save(samples.png, out, owner_password=p), b"o" * 255, "owner password may have at most 254"),
        (lambda p: pdffilter.save(samples.png, out, owner_password=p), "o\0", "cannot hold a NUL byte"),
    ]
    for use, password, problem in refused:
        with pytest.raises(ValueError, match=problem):
            use(password)
    assert not out.exists()
    # At the limits the filter takes them: a wrong password, a saved file.
    with pytest.raises(pdffilter.WrongPassword):
        pdffilter.info(samples.encrypted, password="é" * 31 + "x")
    assert pdffilter.info(samples.encrypted, password=b"user").pages == 2
    pdffilter.save(samples.png, out, user_password="é" * 127)
    assert out.read_bytes().startswith(b"%PDF-")
