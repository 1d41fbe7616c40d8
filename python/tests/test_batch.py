# SPDX-License-Identifier: AGPL-3.0-or-later
"""The Dask batch: a LocalCluster of 4 worker processes over about 200
generated files with broken and hostile ones among them gives the bytes of
a serial run, names the broken files, and leaves nothing in the temporary
folder."""

from __future__ import annotations

import os

import numpy
import pytest

from conftest import postscript, stripes

distributed = pytest.importorskip("distributed")

import pdffilter  # noqa: E402
from pdffilter import batch  # noqa: E402


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("batch")
    good = []
    for n in range(194):
        if n % 2 == 0:
            path = folder / f"doc{n:03}.ps"
            path.write_bytes(postscript([(n % 7 / 7, n % 5 / 5, n % 3 / 3)] * (1 + n % 3), size=(90, 60)))
        else:
            path = folder / f"doc{n:03}.pdf"
            pdffilter.save([stripes(40 + n % 9, 30, seed=n), stripes(20, 20, seed=n)[..., 0]], path)
        good.append(str(path))
    broken = {
        "empty.pdf": b"",
        "truncated.pdf": (folder / "doc001.pdf").read_bytes()[:300],
        "garbage.ps": b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n(unterminated\n",
        "endless.ps": b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n{ } loop\n" + b"% padding\n" * 50,
        "greedy.ps": b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
        b"/a [] def { /a [ a 100000 array ] def } loop\n",
        "words.txt": b"Not a document, only words.\n" * 100,
    }
    for name, data in broken.items():
        (folder / name).write_bytes(data)
    names = good[:100] + [str(folder / n) for n in broken] + good[100:] + [str(folder / "missing.pdf")]
    broken_names = {str(folder / n) for n in broken} | {str(folder / "missing.pdf")}
    return names, broken_names


def test_a_cluster_gives_the_serial_bytes(inputs, tmp_path):
    names, broken = inputs
    # The time a page may take is generous: the sanitizer tree is slow, and
    # the machine is shared with other tests.
    options = dict(dpi=40, thumbnail=(32, 32), timeout=20, memory_limit=256 * 2**20)
    serial = batch.render(None, names, **options)
    base = tmp_path / "tmp"
    base.mkdir()
    with batch.local_cluster(workers=4, temporary_folder=base) as cluster, distributed.Client(cluster) as client:
        spread = batch.render(client, names, **options)
        ranges = batch.render(client, names[:20], pages_per_task=1, **options)
    assert os.listdir(base) == []
    assert [r.source for r in spread] == names
    assert {r.source for r in spread if not r.ok} == broken
    assert [(r.source, r.pages, r.outputs, r.error is None) for r in spread] == [
        (r.source, r.pages, r.outputs, r.error is None) for r in serial
    ]
    assert [(r.pages, r.outputs) for r in ranges] == [(r.pages, r.outputs) for r in serial[:20]]
    assert any("did not finish" in r.error for r in spread if r.source.endswith("endless.ps"))
    assert any("VMerror" in r.error for r in spread if r.source.endswith("greedy.ps"))
    assert sum(len(r.outputs) for r in spread) > 300


def test_scans_to_pdf_over_a_cluster_is_the_save_of_each_job(tmp_path):
    scans = []
    for n in range(6):
        path = tmp_path / f"scan{n}.pnm"
        from PIL import Image

        Image.fromarray(stripes(30, 40, seed=n)).save(path)
        scans.append(str(path))
    jobs = {"first": scans[:3], "second": scans[3:], "bad": [scans[0], str(tmp_path / "none.png")]}
    with batch.local_cluster(workers=2, temporary_folder=tmp_path) as cluster, distributed.Client(cluster) as client:
        results = batch.scans_to_pdf(client, jobs, compress="lzw")
    by_name = {r.source: r for r in results}
    for name in ("first", "second"):
        expected = tmp_path / f"{name}.pdf"
        pdffilter.save(jobs[name], expected, compress="lzw")
        assert by_name[name].outputs == [expected.read_bytes()] and by_name[name].pages == [1, 2, 3]
        assert by_name[name].write(tmp_path / "out") == [tmp_path / "out" / f"{name}.pdf"]
    assert by_name["bad"].error and by_name["bad"].code is not None
    assert numpy.all([r.source for r in results] == list(jobs))
