# SPDX-License-Identifier: AGPL-3.0-or-later
"""The errors pdffilter raises: one base class with the filter's result code
and a subclass for each failure a caller may want to tell apart."""

from __future__ import annotations

from . import _native

_RESULTS = _native.RESULTS


class Error(Exception):
    """A failure of the filter, the kernel stand-in or the package.

    ``code`` is the filter's result code (0 or negative); ``message`` says
    what failed in the filter's words, with what the interpreter reported;
    ``call`` names the entry point or kernel call that gave the code, and
    ``page`` the page it belongs to (0: none in particular).
    """

    def __init__(
        self,
        message: str,
        code: int,
        *,
        call: str = "",
        page: int = 0,
        filter_words: str = "",
        interpreter_message: str = "",
    ) -> None:
        super().__init__(message)
        self.message = message
        self.code = code
        self.call = call
        self.page = page
        self.filter_words = filter_words
        self.interpreter_message = interpreter_message


class CannotOpen(Error):
    """The file cannot be opened for reading."""


class PasswordRequired(Error):
    """The PDF is encrypted and no password was given."""


class WrongPassword(Error):
    """The password does not open the PDF, or its permissions refuse the change."""


class Damaged(Error):
    """The PDF cannot be read, or the interpreter failed on the document."""


class NotOwnFile(Error):
    """Pages are added to or deleted from PDF files that pdffilter wrote only."""


class PageOutOfRange(Error):
    """A page number outside the document."""


class NotOurFormat(Error):
    """Not a PDF, PostScript or EPS document (or, when saving, not an image read here)."""


class TooLarge(Error):
    """The page at that resolution is larger than a bitmap may be."""


class Stopped(Error):
    """The rendering was cancelled, or ran past the time it was allowed."""


class Busy(Error):
    """The file is being updated by another program (or thread) and stayed so."""


_BY_CODE: dict[int, type[Error]] = {
    _RESULTS["CANNOT_OPEN"]: CannotOpen,
    _RESULTS["PASSWORD_REQUIRED"]: PasswordRequired,
    _RESULTS["WRONG_PASSWORD"]: WrongPassword,
    _RESULTS["DAMAGED"]: Damaged,
    _RESULTS["NOT_OWN_FILE"]: NotOwnFile,
    _RESULTS["NOT_OUR_FORMAT"]: NotOurFormat,
    _RESULTS["LOAD_STOPPED"]: Stopped,
    _RESULTS["TARGET_BUSY"]: Busy,
}


def error_class(code: int) -> type[Error]:
    """The class of the error a result code gives."""
    return _BY_CODE.get(code, Error)


def from_native(
    code: int, call: str, page: int, what: str, words: str, interpreter: bytes
) -> Error:
    """The error for a failure the host library reported (called by the extension)."""
    return error_class(code)(
        what,
        code,
        call=call,
        page=page,
        filter_words=words,
        interpreter_message=interpreter.decode("utf-8", "replace"),
    )


def made(cls: type[Error], message: str, code: int, **details: object) -> Error:
    """An error of a given class with the filter's words for the code."""
    return cls(message, code, filter_words=_native.result_text(code), **details)  # type: ignore[arg-type]
