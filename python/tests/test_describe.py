# SPDX-License-Identifier: AGPL-3.0-or-later
"""info, pages and dsc against the command's own answers, and the typed
errors of what the filter refuses."""

from __future__ import annotations

import pytest

import pdffilter
from conftest import command_json


@pytest.mark.parametrize("kind", ["pdf", "ps", "eps", "encrypted"])
@pytest.mark.parametrize("dpi", [72, 150])
def test_info_matches_the_command(samples, kind, dpi):
    path = getattr(samples, kind)
    password = ["--password", "user"] if kind == "encrypted" else []
    expected = command_json("info", "--json", "--dpi", str(dpi), *password, path)["files"][0]
    got = pdffilter.info(path, dpi=dpi, password="user" if kind == "encrypted" else None)
    assert (got.format, got.pages, got.page) == (expected["format"], expected["totalPages"], 1)
    assert (got.width, got.height, got.depth) == (expected["width"], expected["height"], expected["bitsPerPixel"])
    assert (got.width_points, got.height_points) == (expected["widthPoints"], expected["heightPoints"])
    assert got.dpi == (expected["xResolution"], expected["yResolution"])
    assert (got.encrypted, got.written_by_pdffilter) == (expected["encrypted"], expected["writtenByPdffilter"])


def test_info_of_a_later_page_and_a_resolution_pair(samples):
    third = pdffilter.info(samples.pdf, page=3, dpi=(72, 144))
    expected = command_json("info", "--json", "--page", "3", "--dpi", "72x144", samples.pdf)["files"][0]
    assert (third.page, third.width, third.height) == (3, expected["width"], expected["height"])
    assert pdffilter.pages(samples.pdf) == 3 and pdffilter.pages(samples.ps) == 3


@pytest.mark.parametrize("whole", [True, False])
def test_dsc_is_the_commands_json(samples, whole):
    expected = command_json("dsc", *(["--all"] if whole else []), samples.ps)
    for key in ("schemaVersion", "file"):
        expected.pop(key, None)
    got = pdffilter.dsc(samples.ps, all=whole)
    assert got == {k: v for k, v in expected.items() if k in got}
    assert got["title"] == "fixture" and got["pagesDeclared"] == 3
    if whole:
        assert [page["label"] for page in got["pages"]] == ["1", "2", "3"]


def test_dsc_of_a_missing_file():
    with pytest.raises(pdffilter.CannotOpen):
        pdffilter.dsc("/nonexistent/file.ps")


@pytest.mark.parametrize(
    ("kind", "call", "error", "code"),
    [
        ("missing", lambda p: pdffilter.info(p), pdffilter.CannotOpen, -10),
        ("text", lambda p: pdffilter.info(p), pdffilter.NotOurFormat, -9),
        ("png", lambda p: pdffilter.info(p), pdffilter.NotOurFormat, -9),
        ("damaged", lambda p: pdffilter.info(p), pdffilter.Damaged, -728),
        ("encrypted", lambda p: pdffilter.info(p), pdffilter.PasswordRequired, None),
        ("encrypted", lambda p: pdffilter.info(p, password="nope"), pdffilter.WrongPassword, None),
        ("pdf", lambda p: pdffilter.info(p, page=4), pdffilter.PageOutOfRange, -13),
        ("ps", lambda p: pdffilter.info(p, page=99), pdffilter.PageOutOfRange, -13),
        ("pdf", lambda p: pdffilter.info(p, dpi=65535), pdffilter.TooLarge, -13),
        ("pdf", lambda p: list(pdffilter.render(p, pages=[1, 7])), pdffilter.PageOutOfRange, -13),
        ("foreign", lambda p: pdffilter.open(p), pdffilter.NotOwnFile, -727),
    ],
)
def test_typed_errors(samples, tmp_path, kind, call, error, code):
    path = tmp_path / "missing.pdf" if kind == "missing" else getattr(samples, kind)
    with pytest.raises(error) as raised:
        call(path)
    assert isinstance(raised.value, pdffilter.Error)
    if code is not None:
        assert raised.value.code == code
    assert raised.value.code < 1 and raised.value.message and raised.value.filter_words


def test_a_password_too_long_for_the_request():
    with pytest.raises(ValueError, match="63 bytes"):
        pdffilter.info("x.pdf", password="p" * 64)
