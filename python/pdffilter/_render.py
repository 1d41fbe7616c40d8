# SPDX-License-Identifier: AGPL-3.0-or-later
"""Pages rendered into images."""

from __future__ import annotations

import os
from collections.abc import Iterable, Iterator

from . import _documents, _errors, _native, _workers

Page = _native.Page


def page_list(requested: int | Iterable[int] | None, count: int, name: str) -> list[int]:
    """The pages asked for, ascending and each once, all within 1 .. count."""
    if requested is None:
        return list(range(1, count + 1))
    wanted = [requested] if isinstance(requested, int) else list(requested)
    for page in wanted:
        if not isinstance(page, int) or isinstance(page, bool):
            raise TypeError(f"page numbers are whole numbers, not {page!r}")
        if not 1 <= page <= count:
            raise _errors.made(
                _errors.PageOutOfRange,
                f"{name}: there is no page {page}: the document has {count} page{'s' if count != 1 else ''}",
                _native.RESULTS["INVALID_REQUEST"],
                page=page,
            )
    return sorted(set(wanted))


def _handed_out(stream: _native.PageStream) -> Iterator[Page]:
    try:
        yield from stream
    finally:
        stream.close()


def render(
    path: _documents.PathLike,
    pages: int | Iterable[int] | None = None,
    dpi: int | tuple[int, int] = 150,
    gray: bool = False,
    mono: bool = False,
    antialias: bool = True,
    password: str | bytes | None = None,
    jobs: int = 1,
    timeout: float | None = None,
) -> Iterator[Page]:
    """Renders pages of a PDF, PostScript or EPS file, handing them out in page order.

    pages: one page number, several, or None for all (from 1). Each run of
    consecutive pages is one range load. gray renders 8-bit gray, mono
    black and white; colour otherwise. jobs > 1 divides the pages among
    that many worker processes, as the command does; timeout (seconds a
    page may take) also renders in a worker process, which is ended when it
    runs past its time. The document is checked and the rendering started
    before this returns; a page that fails raises its error when it is
    reached. Closing the iterator early stops the rendering.
    """
    name = os.fspath(path)
    if gray and mono:
        raise ValueError("gray and mono exclude each other")
    if not isinstance(jobs, int) or jobs < 1:
        raise ValueError(f"jobs is a whole number from 1: {jobs!r}")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"timeout is a number of seconds above 0: {timeout!r}")
    secret = _documents.read_password(password)
    first = _documents.describe(name, 1, 72, password)
    wanted = page_list(pages, first.pages, name)
    x, y = _documents.resolution(dpi)
    # Gray pages are rendered in colour and made gray as the command makes
    # its gray images; black and white ones are rendered so.
    bits = 1 if mono else 0
    job = dict(path=name, pages=wanted, xdpi=x, ydpi=y, bits=bits, gray=gray, antialias=antialias,
               password=secret, postscript=first.format != "PDF")
    if jobs > 1 or timeout is not None:
        return _workers.render_in_workers(job, jobs, 60.0 if timeout is None else float(timeout))
    stream = _native.PageStream(**job)
    return _handed_out(stream)
