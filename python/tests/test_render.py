# SPDX-License-Identifier: AGPL-3.0-or-later
"""Pages as numpy views and Pillow images, against the command's PNG of
the same page; ranges, worker processes, gray and black and white."""

from __future__ import annotations

import contextlib
import glob
import os
import subprocess
import sys
import tempfile
import threading
import time

import numpy
import pytest
from PIL import Image

import pdffilter
from conftest import command_render


@pytest.mark.parametrize(
    ("kind", "page", "dpi", "mode", "options"),
    [
        ("pdf", 1, 72, {}, ()),
        ("pdf", 3, 100, {}, ()),
        ("ps", 2, 72, {}, ()),
        ("eps", 1, 96, {}, ()),
        ("ps", 3, 50, {"gray": True}, ("--gray",)),
        ("pdf", 1, 72, {"mono": True}, ("--mono",)),
        ("ps", 1, 72, {"antialias": False}, ("--no-antialias",)),
    ],
)
def test_pages_are_the_commands(samples, tmp_path, kind, page, dpi, mode, options):
    path = getattr(samples, kind)
    (got,) = pdffilter.render(path, pages=page, dpi=dpi, **mode)
    expected = command_render(path, tmp_path, page, dpi, *options)
    assert (got.page, got.dpi, (got.width, got.height)) == (page, (dpi, dpi), expected.size)
    picture = got.to_pil()
    assert picture.mode == expected.mode and picture.info["dpi"] == (dpi, dpi)
    assert numpy.array_equal(numpy.asarray(picture), numpy.asarray(expected))
    if got.mode != "1":
        # The buffer is the pixels themselves, not a copy.
        view = numpy.asarray(got)
        assert numpy.array_equal(view, numpy.asarray(expected))
        assert not view.flags.owndata and numpy.shares_memory(view, numpy.asarray(got))
    else:
        bits = numpy.unpackbits(numpy.asarray(got), axis=1)[:, : got.width].astype(bool)
        assert numpy.array_equal(bits, numpy.asarray(expected))


def test_a_view_outlives_its_iteration(samples):
    views = [numpy.asarray(page) for page in pdffilter.render(samples.ps, dpi=36)]
    # The pages fill their left halves red, green and blue.
    corners = numpy.array([v[5, 5] for v in views], dtype=int)
    assert numpy.abs(corners - [(255, 0, 0), (0, 255, 0), (0, 0, 255)]).max() <= 2
    assert not any(v.flags.writeable for v in views)


@pytest.mark.parametrize("kind", ["pdf", "ps"])
def test_workers_give_the_pages_of_one_process(samples, kind):
    path = getattr(samples, kind)
    alone = [(p.page, numpy.asarray(p).tobytes()) for p in pdffilter.render(path, dpi=40)]
    spread = [(p.page, numpy.asarray(p).tobytes()) for p in pdffilter.render(path, dpi=40, jobs=3)]
    assert alone == spread and [page for page, _ in alone] == [1, 2, 3]


def test_page_lists(samples):
    assert [p.page for p in pdffilter.render(samples.ps, pages=[3, 1, 3], dpi=20)] == [1, 3]
    assert [p.page for p in pdffilter.render(samples.pdf, pages=range(2, 4), dpi=20)] == [2, 3]
    assert list(pdffilter.render(samples.pdf, pages=[], dpi=20)) == []
    with pytest.raises(pdffilter.PageOutOfRange):
        pdffilter.render(samples.pdf, pages=0)
    with pytest.raises(ValueError):
        pdffilter.render(samples.pdf, gray=True, mono=True)


def test_closing_early_stops_the_rendering(samples):
    pages = pdffilter.render(samples.ps, dpi=30)
    first = next(pages)
    pages.close()
    assert first.page == 1 and list(pages) == []


def page_folders() -> list[str]:
    """The folders of page files of worker renderings in the temporary folder.

    The filter points TMPDIR at its interpreter's folder inside it at the
    first rendering, so they are looked for in those folders too (which
    other processes may be removing meanwhile)."""
    found = []
    for folder in [tempfile.gettempdir(), *glob.glob(os.path.join(tempfile.gettempdir(), "pdffilter-gs-*"))]:
        with contextlib.suppress(OSError):
            found += [os.path.join(folder, n) for n in os.listdir(folder) if n.startswith("pdffilter-pages-")]
    return found


def test_a_program_that_never_ends_is_stopped(tmp_path):
    endless = tmp_path / "endless.ps"
    endless.write_bytes(b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n{ } loop\nshowpage\n")
    with pytest.raises(pdffilter.Stopped, match="did not finish"):
        list(pdffilter.render(endless, dpi=20, timeout=2))
    assert page_folders() == []


ENDLESS = b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n{ } loop\nshowpage\n"
GREEDY = (b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
          b"/a [] def { /a [ a 100000 array ] def } loop\nshowpage\n")


@pytest.mark.parametrize("where", [{}, {"cancellable": True}, {"jobs": 2}])
def test_a_memory_limit_stops_a_greedy_program(tmp_path, samples, where):
    greedy = tmp_path / "greedy.ps"
    greedy.write_bytes(GREEDY)
    with pytest.raises(pdffilter.Damaged, match="VMerror"):
        list(pdffilter.render(greedy, dpi=20, memory_limit=256 * 2**20, **where))
    (page,) = pdffilter.render(samples.ps, pages=1, dpi=20, memory_limit=256 * 2**20, **where)
    assert page.page == 1
    with pytest.raises(ValueError):
        pdffilter.render(samples.ps, memory_limit=0)


@pytest.mark.parametrize("where", [{"cancellable": True}, {"jobs": 2}, {"timeout": 60}])
def test_a_cancel_from_another_thread_stops_a_running_page(tmp_path, where):
    endless = tmp_path / "endless.ps"
    endless.write_bytes(ENDLESS)
    started = time.monotonic()
    with pdffilter.render(endless, dpi=20, **where) as pages:
        threading.Timer(0.7, pages.cancel).start()
        with pytest.raises(pdffilter.Stopped, match="cancelled") as raised:
            next(pages)
        assert raised.value.code == pdffilter_results()["LOAD_STOPPED"]
        assert list(pages) == []
    assert time.monotonic() - started < 0.7 + 3
    assert page_folders() == []


def test_a_cancel_before_the_load_has_begun_still_stops_it(tmp_path):
    # In a process of its own: a lost cancel would leave it running for ever.
    endless = tmp_path / "endless.ps"
    endless.write_bytes(ENDLESS)
    script = ("import sys, pdffilter\n"
              "pages = pdffilter.render(sys.argv[1], dpi=20, cancellable=True)\n"
              "pages.cancel()\n"
              "try:\n    next(pages)\nexcept pdffilter.Stopped:\n    print('stopped')\n")
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", script, str(endless)], capture_output=True, text=True,
                              timeout=60)
        assert done.stdout == "stopped\n", done.stderr


def test_a_cancel_without_cancellable_stops_at_the_next_page(samples):
    pages = pdffilter.render(samples.ps, dpi=20)
    assert next(pages).page == 1
    pages.cancel()
    with pytest.raises(pdffilter.Stopped, match="cancelled"):
        next(pages)
    assert list(pages) == []


def test_a_page_list_with_gaps_interprets_only_its_pages(tmp_path):
    # Page 2 never ends: the list renders only if no run interprets it.
    pages = [b"1 0 0 setrgbcolor 0 0 200 100 rectfill", b"{ } loop", b"0 0 1 setrgbcolor 0 0 200 100 rectfill"]
    program = b"%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%Pages: 3\n%%EndComments\n%%EndSetup\n"
    for number, body in enumerate(pages, start=1):
        program += b"%%%%Page: %d %d\n%s\nshowpage\n" % (number, number, body)
    path = tmp_path / "gap.ps"
    path.write_bytes(program + b"%%Trailer\n%%EOF\n")
    for where in ({}, {"jobs": 2}):
        with pdffilter.render(path, pages=[1, 3], dpi=20, cancellable=True, **where) as rendering:
            guard = threading.Timer(30, rendering.cancel)
            guard.start()
            try:
                got = [(p.page, numpy.asarray(p)[2, 2].astype(int)) for p in rendering]
            finally:
                guard.cancel()
        assert [page for page, _ in got] == [1, 3]
        assert numpy.abs(numpy.array([colour for _, colour in got]) - [(255, 0, 0), (0, 0, 255)]).max() <= 2


def pdffilter_results() -> dict[str, int]:
    return pdffilter._native.RESULTS  # type: ignore[attr-defined]


def test_a_failing_page_in_a_worker_raises_its_error(tmp_path):
    broken = tmp_path / "broken.ps"
    broken.write_bytes(b"%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\nshowpage\n"
                       b"%%Page: 2 2\n(unterminated\nshowpage\n%%EOF\n")
    for jobs in (1, 2):
        with pytest.raises(pdffilter.Error) as raised:
            list(pdffilter.render(broken, dpi=20, jobs=jobs))
        assert raised.value.code < 1
    assert page_folders() == []


def test_to_pil_of_a_gray_page_is_gray(samples):
    (page,) = pdffilter.render(samples.eps, dpi=30, gray=True)
    assert page.mode == "L" and page.to_pil().mode == "L"
    assert isinstance(page.to_pil(), Image.Image)
