# SPDX-License-Identifier: AGPL-3.0-or-later
"""Pages added to, replaced in and deleted from a PDF that pdffilter wrote,
each change an incremental update."""

from __future__ import annotations

import os
from typing import Any

from . import _documents, _errors, _native, _save

_RESULTS = _native.RESULTS


class Document:
    """A PDF that pdffilter wrote, opened for changes (see pdffilter.open).

    Indexes are from 0, as in a list; negative ones count from the end.
    Each change is one incremental update: when it fails, the file is put
    back as it was and the error is raised.
    """

    def __init__(self, path: _documents.PathLike, password: str | bytes | None = None) -> None:
        self.path = os.fspath(path)
        self._password = password
        _documents.read_password(password)
        pdf, _, own = _native.file_facts(self.path)
        if not os.path.exists(self.path):
            raise _errors.made(_errors.CannotOpen, f"{self.path}: cannot be opened", _RESULTS["CANNOT_OPEN"])
        if not (pdf and own):
            raise _errors.made(
                _errors.NotOwnFile,
                f"{self.path}: pages are changed only in PDF files that pdffilter wrote",
                _RESULTS["NOT_OWN_FILE"],
            )
        len(self)  # the password must open it

    def __enter__(self) -> Document:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def close(self) -> None:
        """Nothing is held open between changes; kept for the with statement."""

    def __len__(self) -> int:
        return _documents.pages(self.path, self._password)

    def __repr__(self) -> str:
        return f"<pdffilter.Document {self.path!r}>"

    def _update(self, images: Any, placement: _native.Placement, page: int, options: dict[str, Any]) -> None:
        secret = "" if self._password is None else self._password
        settings = _save.settings_of(user_password=secret or None, **options)
        settings.placement = placement
        settings.placement_page = page
        _save.save_into(self.path, images, settings)

    def _position(self, index: int, count: int, *, end_allowed: bool) -> int:
        if not isinstance(index, int):
            raise TypeError(f"page indexes are whole numbers, not {index!r}")
        at = index + count if index < 0 else index
        if not 0 <= at < count + (1 if end_allowed else 0):
            raise _errors.made(
                _errors.PageOutOfRange,
                f"{self.path}: there is no page at index {index}: the document has {count} pages",
                _RESULTS["INVALID_REQUEST"],
            )
        return at

    def append(self, images: Any, **options: Any) -> None:
        """Adds the images (one or many, as pdffilter.save takes them) as pages at the end."""
        self._update(images, _native.Placement.APPEND, 0, options)

    def insert(self, index: int, images: Any, **options: Any) -> None:
        """Inserts the images before the page at index (len(doc) appends)."""
        at = self._position(index, len(self), end_allowed=True)
        self._update(images, _native.Placement.INSERT, at + 1, options)

    def replace(self, index: int, images: Any, **options: Any) -> None:
        """Replaces the page at index, and those after it for further images."""
        count = len(self)
        at = self._position(index, count, end_allowed=False)
        sources, _, kept = _save.prepared(images)
        needed = sum(_native.image_page_count(s) if isinstance(s, str) else 1 for s in sources)
        del kept
        if at + needed > count:
            raise _errors.made(
                _errors.PageOutOfRange,
                f"{self.path}: cannot replace {needed} pages from index {at}: the document has {count}",
                _RESULTS["INVALID_REQUEST"],
            )
        self._update(images, _native.Placement.REPLACE, at + 1, options)

    def __delitem__(self, key: int | slice) -> None:
        count = len(self)
        if isinstance(key, slice):
            indexes = list(range(count))[key]
        else:
            indexes = [self._position(key, count, end_allowed=False)]
        if not indexes:
            return
        secret = _documents.read_password(self._password)
        _native.delete_pages(self.path, [i + 1 for i in indexes], secret)


def open(path: _documents.PathLike, password: str | bytes | None = None) -> Document:  # noqa: A001
    """Opens a PDF that pdffilter wrote for changes: ``with pdffilter.open(p) as doc:``."""
    return Document(path, password)
