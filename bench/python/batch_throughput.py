# SPDX-License-Identifier: AGPL-3.0-or-later
"""Throughput of pdffilter.batch over a LocalCluster at 1, 2 and 4 worker
processes: the same files (PDF and PostScript, a few pages each) rendered
as thumbnails, files and pages a second side by side, each the median of
the runs after a warm-up. Run with the package of an optimised tree on
PYTHONPATH (bench/python/run.sh does it).

    python3 batch_throughput.py [--files N] [--runs R] [--workers 1,2,4] [--no-timeout]
"""

from __future__ import annotations

import argparse
import os
import statistics
import tempfile
import time
from pathlib import Path

import numpy
from distributed import Client

import pdffilter
from pdffilter import batch


def make_inputs(folder: Path, count: int) -> list[str]:
    names = []
    rng = numpy.random.default_rng(7)
    for n in range(count):
        if n % 2 == 0:
            pages = []
            for k in range(3):
                lines = [f"{(n + k) % 5 / 5} {k / 3} 0.5 setrgbcolor"]
                lines += [f"{x} {y} 20 20 rectfill" for x, y in rng.integers(0, 580, size=(200, 2))]
                pages.append("\n".join(lines))
            text = ["%!PS-Adobe-3.0", "%%Pages: 3", "%%BoundingBox: 0 0 612 792", "%%EndComments"]
            for k, body in enumerate(pages, start=1):
                text += [f"%%Page: {k} {k}", body, "showpage"]
            path = folder / f"doc{n:03}.ps"
            path.write_text("\n".join(text + ["%%EOF", ""]))
        else:
            path = folder / f"doc{n:03}.pdf"
            images = [rng.integers(0, 255, size=(400, 300, 3), dtype=numpy.uint8) for _ in range(3)]
            pdffilter.save(images, path, dpi=50)
        names.append(str(path))
    return names


def measure(client: Client | None, names: list[str], timeout: float | None) -> tuple[float, int]:
    start = time.perf_counter()
    results = batch.render(client, names, dpi=72, thumbnail=(160, 160), timeout=timeout)
    elapsed = time.perf_counter() - start
    failed = [r for r in results if not r.ok]
    if failed:
        raise SystemExit(f"{failed[0].source}: {failed[0].error}")
    return elapsed, sum(len(r.outputs) for r in results)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=48)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--no-timeout", action="store_true", help="render in the workers' own processes")
    arguments = parser.parse_args()
    timeout = None if arguments.no_timeout else 60.0
    with tempfile.TemporaryDirectory(prefix="pdffilter-bench-") as folder:
        names = make_inputs(Path(folder), arguments.files)
        rows = []
        for workers in [int(w) for w in arguments.workers.split(",")]:
            with batch.local_cluster(workers=workers, temporary_folder=folder) as cluster, Client(cluster) as client:
                measure(client, names[: workers * 2], timeout)  # warm-up: every worker imports and starts
                times = []
                for _ in range(arguments.runs):
                    elapsed, pages = measure(client, names, timeout)
                    times.append(elapsed)
            seconds = statistics.median(times)
            rows.append((workers, seconds, len(names) / seconds, pages / seconds))
    base = rows[0][2]
    print(f"pdffilter.batch.render, {arguments.files} files ({pages} pages), "
          f"{'in-process' if timeout is None else 'a worker process a file'}, {os.cpu_count()} cpus")
    print(f"{'workers':>7}  {'seconds':>8}  {'files/s':>8}  {'pages/s':>8}  {'speed-up':>8}")
    for workers, seconds, files, pages_per_second in rows:
        print(f"{workers:>7}  {seconds:>8.2f}  {files:>8.2f}  {pages_per_second:>8.2f}  {files / base:>8.2f}")


if __name__ == "__main__":
    main()
