# SPDX-License-Identifier: AGPL-3.0-or-later
"""A rendering worker process: ``python3 -m pdffilter._worker``.

Reads its job as JSON on standard input, renders the job's pages in one
page stream, writes each finished page into the job's folder and reports
its number on the report descriptor the job names (a line each); a
failure is reported as a line "error" followed by the error as JSON, and
ends the process with status 1. The interpreter's own output goes to this
process's standard output, which the parent sends nowhere.
"""

from __future__ import annotations

import json
import os
import sys

from . import _errors, _native


def main() -> int:
    job = json.load(sys.stdin)
    reports = os.fdopen(job["reports"], "w", buffering=1)
    try:
        stream = _native.PageStream(
            job["path"], job["pages"], job["xdpi"], job["ydpi"], job["bits"], job["gray"],
            job["antialias"], job["password"], job["postscript"], job["memory_kilobytes"])
        try:
            for page in stream:
                _native.write_page_file(page, os.path.join(job["folder"], f"page-{page.page}"))
                reports.write(f"{page.page}\n")
        finally:
            stream.close()
    except _errors.Error as error:
        failure = {"class": type(error).__name__, "message": error.message, "code": error.code,
                   "call": error.call, "page": error.page, "words": error.filter_words,
                   "interpreter": error.interpreter_message}
        reports.write("error " + json.dumps(failure) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
