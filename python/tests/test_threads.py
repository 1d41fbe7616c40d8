# SPDX-License-Identifier: AGPL-3.0-or-later
"""Threads of one process render and save at once: the module lets go of
the interpreter lock while the filter works."""

from __future__ import annotations

import threading
from concurrent.futures import ThreadPoolExecutor

import numpy

import pdffilter
from conftest import postscript


def test_eight_files_in_threads_give_the_serial_pages(tmp_path, samples):
    files = []
    for n in range(8):
        path = tmp_path / f"doc{n}.ps"
        path.write_bytes(postscript([(n / 8, 1 - n / 8, 0.5), (0, 0, n / 8)]))
        files.append(path)

    def pages_of(path):
        return [numpy.asarray(p).tobytes() for p in pdffilter.render(path, dpi=60)]

    serial = [pages_of(f) for f in files]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(pages_of, files)) == serial

    def saved(n):
        out = tmp_path / f"saved{n}.pdf"
        pdffilter.save([samples.png, samples.pbm], out)
        return out.read_bytes()

    with ThreadPoolExecutor(max_workers=8) as pool:
        assert len(set(pool.map(saved, range(8)))) == 1


def test_python_runs_while_a_page_renders(tmp_path):
    slow = tmp_path / "slow.ps"
    # About a second of arithmetic in the interpreter before the page is shown.
    slow.write_bytes(b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                     b"0 1 3000000 { pop } for showpage\n%%EOF\n")
    ticks = 0
    done = threading.Event()

    def count():
        nonlocal ticks
        while not done.is_set():
            ticks += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        pages = pdffilter.render(slow, dpi=10)
        before = ticks
        page = next(pages)
        during = ticks - before
    finally:
        done.set()
        counter.join()
    # Holding the lock through the rendering would have stopped the counter.
    assert page.page == 1 and during > 1000
