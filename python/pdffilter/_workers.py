# SPDX-License-Identifier: AGPL-3.0-or-later
"""Renderings in worker processes: the pages divided among fresh Python
processes (started with fork and exec, never a bare fork of this possibly
threaded process), each ended when it takes longer than it is allowed."""

from __future__ import annotations

import json
import os
import selectors
import subprocess
import sys
import tempfile
import time
import threading
from collections.abc import Generator
from dataclasses import dataclass, field
from typing import Any

from . import _errors, _native


# How often a wait for the workers looks for a cancel.
_CANCEL_CHECK_SECONDS = 0.05


@dataclass
class _Worker:
    pages: list[int]
    process: subprocess.Popen[bytes]
    reports: Any
    deadline: float
    allowed: float
    finished: set[int] = field(default_factory=set)
    pending: bytes = b""
    failure: _errors.Error | None = None
    running: bool = True


def _failure_of(text: str) -> _errors.Error:
    fields = json.loads(text)
    cls = getattr(_errors, fields["class"], _errors.Error)
    if not (isinstance(cls, type) and issubclass(cls, _errors.Error)):
        cls = _errors.Error
    return cls(fields["message"], fields["code"], call=fields["call"], page=fields["page"],
               filter_words=fields["words"], interpreter_message=fields["interpreter"])


def _stopped(worker: _Worker) -> _errors.Error:
    code = _native.RESULTS["LOAD_STOPPED"]
    return _errors.made(_errors.Stopped, f"rendering did not finish within {worker.allowed:g} s and was stopped",
                        code, call="fltLoadRange")


def _unless_cancelled(cancel: threading.Event) -> None:
    if cancel.is_set():
        raise _errors.made(_errors.Stopped, "the load was cancelled", _native.RESULTS["LOAD_STOPPED"],
                           call="fltLoadRange")


def _ended(worker: _Worker, status: int) -> _errors.Error:
    code = _native.RESULTS["NO_MEMORY"]
    how = f"by signal {-status}" if status < 0 else f"with status {status}"
    return _errors.made(_errors.Error, f"the rendering process ended {how}", code, call="fltLoadRange")


def render_in_workers(job: dict[str, Any], workers: int, timeout: float,
                      cancel: threading.Event) -> Generator[_native.Page, None, None]:
    """The pages of job (the page stream's settings) from up to workers processes, in order;
    once cancel is set, the workers are ended and the next page raises pdffilter.Stopped."""
    with tempfile.TemporaryDirectory(prefix="pdffilter-pages-") as folder:
        selector = selectors.DefaultSelector()
        started: list[_Worker] = []
        try:
            for pages, interpreted in _native.plan_shares(job["pages"], job["postscript"], workers):
                read_end, write_end = os.pipe()
                try:
                    process = subprocess.Popen(
                        [sys.executable, "-m", "pdffilter._worker"], stdin=subprocess.PIPE,
                        stdout=subprocess.DEVNULL, pass_fds=[write_end])
                finally:
                    os.close(write_end)
                reports = os.fdopen(read_end, "rb", buffering=0)
                allowed = timeout * interpreted
                worker = _Worker(pages, process, reports, time.monotonic() + allowed, allowed)
                started.append(worker)
                selector.register(reports, selectors.EVENT_READ, worker)
                assert process.stdin is not None
                process.stdin.write(json.dumps({**job, "pages": pages, "folder": folder,
                                                "reports": write_end}).encode())
                process.stdin.close()
            for worker in started:
                for page in worker.pages:
                    while page not in worker.finished and worker.running:
                        _unless_cancelled(cancel)
                        _wait(selector, started)
                    _unless_cancelled(cancel)
                    if page not in worker.finished:
                        raise worker.failure or _ended(worker, worker.process.returncode or 0)
                    yield _native.take_page_file(os.path.join(folder, f"page-{page}"))
        finally:
            for worker in started:
                if worker.process.poll() is None:
                    worker.process.kill()
                worker.process.wait()
                worker.reports.close()
            selector.close()


def _wait(selector: selectors.BaseSelector, workers: list[_Worker]) -> None:
    """Takes in what the workers reported, ending those past their time."""
    running = [w for w in workers if w.running]
    nearest = min(w.deadline for w in running)
    # Short waits, so that a cancel from another thread ends them soon.
    for key, _ in selector.select(min(max(0.0, nearest - time.monotonic()) + 0.01, _CANCEL_CHECK_SECONDS)):
        worker: _Worker = key.data
        data = worker.reports.read(65536)
        if not data:
            selector.unregister(worker.reports)
            worker.process.wait()
            worker.running = False
            if worker.process.returncode != 0 and worker.failure is None:
                worker.failure = _ended(worker, worker.process.returncode)
            continue
        lines = (worker.pending + data).split(b"\n")
        worker.pending = lines.pop()
        for line in lines:
            if line.startswith(b"error "):
                worker.failure = _failure_of(line[6:].decode("utf-8", "replace"))
            elif line:
                worker.finished.add(int(line))
    now = time.monotonic()
    for worker in running:
        if worker.running and now >= worker.deadline:
            worker.process.kill()
            worker.process.wait()
            selector.unregister(worker.reports)
            worker.running = False
            worker.failure = _stopped(worker)
