# SPDX-License-Identifier: AGPL-3.0-or-later
"""Pages rendered into images."""

from __future__ import annotations

import os
import threading
from collections.abc import Callable, Iterable, Iterator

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


class Rendering(Iterator[Page]):
    """The pages of one render() call, handed out in page order.

    cancel() may be called from any thread: the rendering ends, and the
    next page asked for raises pdffilter.Stopped ("the load was
    cancelled"). close() (or leaving a with block) ends it quietly.
    """

    def __init__(self, pages: Iterator[Page], cancel: Callable[[], None], close: Callable[[], None]) -> None:
        self._pages = pages
        self._cancel = cancel
        self._close = close

    def __iter__(self) -> Rendering:
        return self

    def __next__(self) -> Page:
        return next(self._pages)

    def cancel(self) -> None:
        """Ends the rendering from any thread; the next page raises pdffilter.Stopped."""
        self._cancel()

    def close(self) -> None:
        """Ends the rendering; the pages not yet handed out are dropped."""
        self._close()

    def __enter__(self) -> Rendering:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()


def _handed_out(stream: _native.PageStream) -> Iterator[Page]:
    try:
        yield from stream
    finally:
        stream.close()


def _memory_kilobytes(memory_limit: int | None) -> int:
    if memory_limit is None:
        return 0
    if not isinstance(memory_limit, int) or isinstance(memory_limit, bool) or not 0 < memory_limit < 2**42:
        raise ValueError(f"memory_limit is a number of bytes above 0 and below 4 TiB: {memory_limit!r}")
    return -(-memory_limit // 1024)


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
    memory_limit: int | None = None,
    cancellable: bool = False,
) -> Rendering:
    """Renders pages of a PDF, PostScript or EPS file, handing them out in page order.

    pages: one page number, several, or None for all (from 1). Each run of
    consecutive pages is one range load. gray renders 8-bit gray, mono
    black and white; colour otherwise. jobs > 1 divides the pages among
    that many worker processes, as the command does; timeout (seconds a
    page may take) also renders in a worker process, which is ended when it
    runs past its time (pdffilter.Stopped). memory_limit caps the
    interpreter's memory, in bytes (the filter's default: far above any
    real page); a document that needs more raises pdffilter.Damaged with
    the interpreter's "VMerror". The result's cancel() ends the rendering
    from any thread: in worker processes at once; otherwise after the page
    being rendered, or at once when cancellable is true, which renders in
    a process of the filter's own (about a tenth of a second more for each
    run of pages). The document is checked and the rendering started
    before this returns; a page that fails raises its error when it is
    reached. Closing the result early stops the rendering.
    """
    name = os.fspath(path)
    if gray and mono:
        raise ValueError("gray and mono exclude each other")
    if not isinstance(jobs, int) or jobs < 1:
        raise ValueError(f"jobs is a whole number from 1: {jobs!r}")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"timeout is a number of seconds above 0: {timeout!r}")
    kilobytes = _memory_kilobytes(memory_limit)
    secret = _documents.read_password(password)
    first = _documents.describe(name, 1, 72, password)
    wanted = page_list(pages, first.pages, name)
    x, y = _documents.resolution(dpi)
    # Gray pages are rendered in colour and made gray as the command makes
    # its gray images; black and white ones are rendered so.
    bits = 1 if mono else 0
    job = dict(path=name, pages=wanted, xdpi=x, ydpi=y, bits=bits, gray=gray, antialias=antialias,
               password=secret, postscript=first.format != "PDF", memory_kilobytes=kilobytes)
    if jobs > 1 or timeout is not None:
        cancel = threading.Event()
        handed = _workers.render_in_workers(job, jobs, 60.0 if timeout is None else float(timeout), cancel)
        return Rendering(handed, cancel.set, handed.close)
    stream = _native.PageStream(**job, cancellable=bool(cancellable))
    return Rendering(_handed_out(stream), stream.cancel, stream.close)
