# SPDX-License-Identifier: AGPL-3.0-or-later
"""pdffilter: PDF, PostScript and EPS documents described, rendered and
written from Python.

    import pdffilter
    print(pdffilter.info("report.pdf"))
    page = next(pdffilter.render("report.pdf", pages=1, dpi=100))
    page.to_pil().save("page1.png")
    pdffilter.save(["scan1.png", "scan2.tif"], "scans.pdf")

The calls release the interpreter lock while they read, render and write,
so threads work on documents at once. pdffilter.batch spreads many files
over a Dask cluster.
"""

from __future__ import annotations

from ._documents import PageInfo, dsc, info, pages
from ._editing import Document, open
from ._errors import (
    Busy,
    CannotOpen,
    Damaged,
    Error,
    NotOurFormat,
    NotOwnFile,
    PageOutOfRange,
    PasswordRequired,
    Stopped,
    TooLarge,
    WrongPassword,
)
from ._render import Page, Rendering, render
from ._save import Permission, save

__all__ = [
    "Busy",
    "CannotOpen",
    "Damaged",
    "Document",
    "Error",
    "NotOurFormat",
    "NotOwnFile",
    "Page",
    "PageInfo",
    "PageOutOfRange",
    "PasswordRequired",
    "Permission",
    "Rendering",
    "Stopped",
    "TooLarge",
    "WrongPassword",
    "dsc",
    "info",
    "open",
    "pages",
    "render",
    "save",
]
