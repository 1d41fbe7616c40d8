# SPDX-License-Identifier: AGPL-3.0-or-later
"""Many files converted over a Dask cluster: pages or thumbnails of PDF,
PostScript and EPS files as PNG images, and scans turned into PDFs.

One task per file (or per stretch of pages of a long file, with
pages_per_task). A file that fails, a hostile one included, fails its own
task only: every rendering runs in a worker process of its own that is
ended when a page takes longer than timeout seconds, and every result
says which file it belongs to and, when it failed, why. With client None
the same tasks run one after another in this process; any
distributed.Client works, on a LocalCluster (see local_cluster) or on a
scheduler's address. The workers must reach the input files by the names
given (a shared folder on a real cluster); the results come back as bytes.

    from distributed import Client
    from pdffilter import batch

    with batch.local_cluster(workers=4) as cluster, Client(cluster) as client:
        for result in batch.render(client, paths, dpi=50, thumbnail=(128, 128)):
            if result.error:
                print(result.source, "failed:", result.error)
            else:
                result.write("thumbnails")
"""

from __future__ import annotations

import contextlib
import io
import os
import shutil
import tempfile
from collections.abc import Iterable, Iterator, Mapping, Sequence
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import pdffilter


@dataclass
class FileResult:
    """What one file (or one job of scans) gave: the outputs in order, or the error."""

    source: str
    pages: list[int] = field(default_factory=list)  # the pages rendered, from 1
    outputs: list[bytes] = field(default_factory=list)  # one PNG a page, or the one PDF
    error: str | None = None  # "ErrorClass: message" when the task failed
    code: int | None = None  # the filter's result code of the failure, when it had one

    @property
    def ok(self) -> bool:
        return self.error is None

    def names(self, suffix: str = ".png") -> list[str]:
        """File names of the outputs: the source's stem, with the page number when there are several."""
        stem = Path(self.source).stem
        if suffix == ".pdf" or len(self.outputs) == 1:
            return [stem + suffix]
        return [f"{stem}-{page}{suffix}" for page in self.pages]

    def write(self, folder: str | os.PathLike[str], suffix: str | None = None) -> list[Path]:
        """Writes the outputs into folder (made when missing); gives their paths."""
        chosen = suffix or (".pdf" if self.outputs and self.outputs[0].startswith(b"%PDF") else ".png")
        target = Path(folder)
        target.mkdir(parents=True, exist_ok=True)
        written = []
        for name, data in zip(self.names(chosen), self.outputs):
            path = target / name
            path.write_bytes(data)
            written.append(path)
        return written


def _failed(source: str, error: BaseException) -> FileResult:
    code = error.code if isinstance(error, pdffilter.Error) else None
    return FileResult(source, error=f"{type(error).__name__}: {error}", code=code)


def _png(page: pdffilter.Page, thumbnail: tuple[int, int] | None) -> bytes:
    picture = page.to_pil()
    if thumbnail is not None:
        picture.thumbnail(thumbnail)
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


def render_file(
    source: str,
    pages: Sequence[int] | None = None,
    dpi: int = 72,
    thumbnail: tuple[int, int] | None = None,
    gray: bool = False,
    password: str | None = None,
    timeout: float | None = 60.0,
    memory_limit: int | None = None,
) -> FileResult:
    """One task: the pages of one file as PNG images (in a worker process of its own
    that may take timeout seconds a page; with None in the task's own process), the
    interpreter's memory capped at memory_limit bytes when given."""
    result = FileResult(source)
    try:
        for page in pdffilter.render(source, pages=pages, dpi=dpi, gray=gray, password=password, timeout=timeout,
                                     memory_limit=memory_limit):
            result.pages.append(page.page)
            result.outputs.append(_png(page, thumbnail))
    except Exception as error:  # noqa: BLE001 - any failure is the file's, never the batch's
        return _failed(source, error)
    return result


def page_count(source: str, password: str | None = None) -> int | FileResult:
    """One task: the page count of a file, or its failure."""
    try:
        return pdffilter.pages(source, password=password)
    except Exception as error:  # noqa: BLE001
        return _failed(source, error)


def save_scans(name: str, images: Sequence[str], options: Mapping[str, Any]) -> FileResult:
    """One task: images as the pages of one PDF, given back as its bytes."""
    with tempfile.TemporaryDirectory(prefix="pdffilter-scans-") as folder:
        target = Path(folder) / "scans.pdf"
        try:
            pdffilter.save(list(images), target, **options)
            return FileResult(name, pages=list(range(1, pdffilter.pages(target) + 1)), outputs=[target.read_bytes()])
        except Exception as error:  # noqa: BLE001
            return _failed(name, error)


def _run(client: Any, function: Any, *columns: Sequence[Any], **constants: Any) -> list[Any]:
    if client is None:
        return [function(*row, **constants) for row in zip(*columns)]
    futures = client.map(function, *columns, **constants, pure=False)
    return client.gather(futures)


def _stretches(count: int, pages: Sequence[int] | None, size: int) -> list[list[int]]:
    wanted = list(range(1, count + 1)) if pages is None else sorted(set(pages))
    return [wanted[i : i + size] for i in range(0, len(wanted), size)] or [[]]


def render(
    client: Any,
    sources: Iterable[str | os.PathLike[str]],
    *,
    pages: Sequence[int] | None = None,
    dpi: int = 72,
    thumbnail: tuple[int, int] | None = None,
    gray: bool = False,
    password: str | None = None,
    timeout: float | None = 60.0,
    memory_limit: int | None = None,
    pages_per_task: int | None = None,
) -> list[FileResult]:
    """Renders every file's pages (all, or the listed ones) as PNG images; one result a file, in order.

    thumbnail scales each image down to fit (width, height). timeout None
    renders in the worker's own process, which is faster but lets a file
    that never ends hold the worker. memory_limit caps each rendering's
    interpreter, in bytes (a file that needs more fails its own task). With
    pages_per_task, a long file's pages are divided among tasks of at most
    that many pages, after a first round of tasks counts the pages.
    """
    names = [os.fspath(s) for s in sources]
    options = dict(dpi=dpi, thumbnail=thumbnail, gray=gray, password=password, timeout=timeout,
                   memory_limit=memory_limit)
    if pages_per_task is None:
        return _run(client, render_file, names, [pages] * len(names), **options)
    if pages_per_task < 1:
        raise ValueError("pages_per_task is a whole number from 1")
    counts = _run(client, page_count, names, [password] * len(names))
    jobs: list[tuple[int, list[int]]] = []
    results: list[FileResult] = [FileResult(n) for n in names]
    for index, count in enumerate(counts):
        if isinstance(count, FileResult):
            results[index] = count
            continue
        for stretch in _stretches(count, pages, pages_per_task):
            jobs.append((index, stretch))
    parts = _run(client, render_file, [names[i] for i, _ in jobs], [s for _, s in jobs], **options)
    for (index, _), part in zip(jobs, parts):
        whole = results[index]
        if whole.error is not None:
            continue
        if part.error is not None:
            results[index] = part
        else:
            whole.pages += part.pages
            whole.outputs += part.outputs
    return results


def scans_to_pdf(
    client: Any, jobs: Mapping[str, Sequence[str | os.PathLike[str]]], **save_options: Any
) -> list[FileResult]:
    """Turns each job's images into one PDF (as pdffilter.save with save_options); one result a job."""
    names = list(jobs)
    images = [[os.fspath(i) for i in jobs[n]] for n in names]
    return _run(client, save_scans, names, images, [save_options] * len(names))


@contextlib.contextmanager
def local_cluster(workers: int = 4, temporary_folder: str | os.PathLike[str] | None = None, **options: Any) -> Iterator[Any]:
    """A distributed.LocalCluster of worker processes whose temporary files go into a
    folder of their own, removed with everything in it when the cluster is closed.

    The filter gives the interpreter of each process a private folder in
    the temporary folder, and worker processes that are ended at their
    timeout cannot remove theirs: the cluster's folder takes them all.
    """
    from distributed import LocalCluster

    base = os.fspath(temporary_folder) if temporary_folder is not None else tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix="pdffilter-batch-", dir=base)
    try:
        options.setdefault("threads_per_worker", 1)
        options.setdefault("processes", True)
        options.setdefault("dashboard_address", None)
        options.setdefault("local_directory", folder)
        environment = {**options.pop("env", {}), "TMPDIR": folder}
        with LocalCluster(n_workers=workers, env=environment, **options) as cluster:
            yield cluster
    finally:
        shutil.rmtree(folder, ignore_errors=True)


__all__ = ["FileResult", "local_cluster", "page_count", "render", "render_file", "save_scans", "scans_to_pdf"]
