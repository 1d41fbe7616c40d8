# SPDX-License-Identifier: AGPL-3.0-or-later
"""What a document is: its format, page count and page sizes (fltInfo),
and the DSC comments of PostScript and EPS files."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Union

from . import _errors, _native

PathLike = Union[str, "os.PathLike[str]"]

_FORMAT_NAMES = {
    _native.FORMAT_PDF: "PDF",
    _native.FORMAT_POSTSCRIPT: "PostScript",
    _native.FORMAT_EPS: "EPS",
}
_RESULTS = _native.RESULTS


@dataclass(frozen=True)
class PageInfo:
    """One page of a document as the filter describes it."""

    format: str  # "PDF", "PostScript" or "EPS"
    pages: int  # the document's page count
    page: int  # the page described, from 1
    width: int  # pixels at dpi
    height: int
    width_points: float  # 1/72 inch
    height_points: float
    dpi: tuple[int, int]
    depth: int  # bits per pixel the page renders at
    encrypted: bool
    written_by_pdffilter: bool


def resolution(dpi: int | tuple[int, int]) -> tuple[int, int]:
    """dpi as (across, down), each a whole number from 1 to 65535."""
    x, y = (dpi, dpi) if isinstance(dpi, int) else dpi
    for value in (x, y):
        if not isinstance(value, int) or not 1 <= value <= 65535:
            raise ValueError(f"a resolution is a whole number of dots per inch, 1 to 65535: {dpi!r}")
    return x, y


def password_text(password: str | bytes | None, limit: int, too_long: str) -> str:
    """A password as the filter takes it: its UTF-8 bytes (bytes as they are), at most
    limit of them (else ValueError(too_long)) and no NUL, as a str that keeps bytes
    that are not UTF-8 as surrogate escapes."""
    if password is None:
        return ""
    raw = password.encode("utf-8") if isinstance(password, str) else bytes(password)
    if len(raw) > limit:
        raise ValueError(too_long)
    if b"\0" in raw:
        raise ValueError("a password cannot hold a NUL byte")
    return raw.decode("utf-8", "surrogateescape")


def read_password(password: str | bytes | None) -> str:
    """The password of an encrypted PDF as the filter takes it (at most 63 bytes)."""
    limit = _native.MAX_READ_PASSWORD
    return password_text(password, limit, f"a password for reading may have at most {limit} bytes")


# At 7,200 dpi the pixel size is the page's size in points in hundredths,
# which the filter computes from the points themselves; the pixels at the
# asked resolution would give their rounding.
_POINTS_RESOLUTION = 7200


def _points(name: str, page: int, password: str, bits: int, width: int, height: int,
            xres: int, yres: int) -> tuple[float, float]:
    result, _, _, _, fine_width, fine_height, *_ = _native.describe(
        name, page, _POINTS_RESOLUTION, _POINTS_RESOLUTION, bits, password)
    if fine_width > 0 and fine_height > 0 and (result >= 1 or result == _RESULTS["INVALID_REQUEST"]):
        return fine_width / 100.0, fine_height / 100.0
    return int(width * 7200.0 / xres + 0.5) / 100.0, int(height * 7200.0 / yres + 0.5) / 100.0


def _failure(path: str, code: int, page: int, password: str, width: int, height: int) -> _errors.Error:
    _, encrypted, _ = _native.file_facts(path)
    words = _native.result_text(code)
    if code == _RESULTS["CANNOT_OPEN"]:
        return _errors.made(_errors.CannotOpen, f"{path}: cannot be opened", code, call="fltInfo")
    if encrypted and not password:
        return _errors.made(
            _errors.PasswordRequired, f"{path}: the file is encrypted: give a password", code, call="fltInfo"
        )
    if encrypted and code in (_RESULTS["WRONG_PASSWORD"], _RESULTS["DAMAGED"]):
        return _errors.made(
            _errors.WrongPassword, f"{path}: the password does not open the file ({words})", code, call="fltInfo"
        )
    if code == _RESULTS["INVALID_REQUEST"] and width > 0 and height > 0:
        return _errors.made(
            _errors.TooLarge,
            f"{path}: page {page} is {width} x {height} pixels at that resolution, too large for a bitmap",
            code,
            call="fltInfo",
            page=page,
        )
    return _errors.made(_errors.error_class(code), f"{path}: {words}", code, call="fltInfo")


def describe(
    path: PathLike, page: int = 1, dpi: int | tuple[int, int] = 150, password: str | bytes | None = None, bits: int = 0
) -> PageInfo:
    name = os.fspath(path)
    if not isinstance(page, int) or page < 1:
        raise _errors.made(_errors.PageOutOfRange, f"{name}: pages are numbered from 1, not {page!r}",
                           _RESULTS["INVALID_REQUEST"], page=page if isinstance(page, int) else 0)
    x, y = resolution(dpi)
    secret = read_password(password)
    result, fmt, number, total, width, height, depth, _, xres, yres = _native.describe(name, page, x, y, bits, secret)
    if result < 1:
        raise _failure(name, result, page, secret, width, height)
    if page > total:
        # The filter answers for its last page; the caller asked for one
        # that is not there.
        raise _errors.made(
            _errors.PageOutOfRange,
            f"{name}: there is no page {page}: the document has {total} page{'s' if total != 1 else ''}",
            _RESULTS["INVALID_REQUEST"],
            call="fltInfo",
            page=page,
        )
    pdf, encrypted, own = _native.file_facts(name)
    width_points, height_points = _points(name, page, secret, bits, width, height, xres, yres)
    return PageInfo(
        format=_FORMAT_NAMES.get(fmt, "unknown"),
        pages=total,
        page=number,
        width=width,
        height=height,
        width_points=width_points,
        height_points=height_points,
        dpi=(xres, yres),
        depth=depth,
        encrypted=encrypted,
        written_by_pdffilter=own,
    )


def info(path: PathLike, page: int = 1, dpi: int | tuple[int, int] = 150, password: str | bytes | None = None) -> PageInfo:
    """The format, the page count and the size of one page of a PDF, PostScript or EPS file.

    Raises PageOutOfRange for a page beyond the document, PasswordRequired
    or WrongPassword for an encrypted PDF, and the other pdffilter.Error
    subclasses for what the filter refuses.
    """
    return describe(path, page, dpi, password)


def pages(path: PathLike, password: str | bytes | None = None) -> int:
    """The page count of a PDF, PostScript or EPS file."""
    return describe(path, 1, 72, password).pages


def dsc(path: PathLike, all: bool = True) -> dict[str, Any]:  # noqa: A002 - the command's own word
    """The DSC comments of a PostScript or EPS file, as `pdffilter dsc` gives them.

    With all=False only the first 5120 bytes are parsed, as the filter's
    file information parses them.
    """
    return _native.dsc(os.fspath(path), all)
