# SPDX-License-Identifier: AGPL-3.0-or-later
"""Incremental updates through pdffilter.open: the bytes of the command's
--append, --insert, --replace and delete, and a failed update that leaves
the file as it was."""

from __future__ import annotations

import pytest

import pdffilter
from conftest import run_command


def twins(samples, tmp_path):
    return samples.copy(samples.pdf, tmp_path, "module.pdf"), samples.copy(samples.pdf, tmp_path, "command.pdf")


@pytest.mark.parametrize(
    ("edit", "command"),
    [
        (lambda d, s: d.append(s.jpeg), lambda s: ["save", s.jpeg, "--append"]),
        (lambda d, s: d.append([s.tiff, s.png]), lambda s: ["save", s.tiff, s.png, "--append"]),
        (lambda d, s: d.insert(0, s.pbm), lambda s: ["save", s.pbm, "--insert", "1"]),
        (lambda d, s: d.insert(3, s.pbm), lambda s: ["save", s.pbm, "--insert", "4"]),
        (lambda d, s: d.insert(-1, s.gray_png), lambda s: ["save", s.gray_png, "--insert", "3"]),
        (lambda d, s: d.replace(1, [s.png, s.png]), lambda s: ["save", s.png, s.png, "--replace", "2"]),
        (lambda d, s: d.replace(-1, s.jpeg, compress="jpeg-444"),
         lambda s: ["save", s.jpeg, "--replace", "3", "--compress", "jpeg-444"]),
    ],
)
def test_saves_into_the_file_as_the_command_does(samples, tmp_path, edit, command):
    mine, theirs = twins(samples, tmp_path)
    with pdffilter.open(mine) as document:
        edit(document, samples)
    run_command(*command(samples), "-o", theirs)
    assert mine.read_bytes() == theirs.read_bytes()


@pytest.mark.parametrize(
    ("key", "pages"),
    [(0, "1"), (-1, "3"), (slice(0, 2), "1-2"), (slice(None, None, 2), "1,3"), (slice(1, None), "2-")],
)
def test_deletes_as_the_command_does(samples, tmp_path, key, pages):
    mine, theirs = twins(samples, tmp_path)
    with pdffilter.open(mine) as document:
        del document[key]
        left = len(document)
    run_command("delete", theirs, "--pages", pages)
    assert mine.read_bytes() == theirs.read_bytes()
    assert left == pdffilter.pages(theirs)


def test_an_encrypted_file_takes_its_password(samples, tmp_path):
    path = samples.copy(samples.encrypted, tmp_path)
    with pytest.raises(pdffilter.PasswordRequired):
        pdffilter.open(path)
    with pdffilter.open(path, password="user") as document:
        document.append(samples.png)
        del document[0]
        assert len(document) == 2
    assert pdffilter.info(path, password="user").pages == 2


@pytest.mark.parametrize(
    "edit",
    [
        # The first image is saved, the second is not an image.
        lambda d, s: d.append([s.png, s.text]),
        lambda d, s: d.insert(1, [s.png, s.pbm, s.bmp]),
        lambda d, s: d.replace(0, [s.png, s.text]),
    ],
)
def test_a_failed_update_leaves_the_file_as_it_was(samples, tmp_path, edit):
    path = samples.copy(samples.pdf, tmp_path)
    before = path.read_bytes()
    with pdffilter.open(path) as document, pytest.raises(pdffilter.Error):
        edit(document, samples)
    assert path.read_bytes() == before
    with pdffilter.open(path) as document:
        document.append(samples.png)  # the file still takes updates
        assert len(document) == 4


@pytest.mark.parametrize(
    "edit",
    [
        lambda d, s: d.insert(4, s.png),
        lambda d, s: d.insert(-4, s.png),
        lambda d, s: d.replace(3, s.png),
        lambda d, s: d.replace(2, [s.png, s.png]),
        lambda d, s: d.replace(1, s.tiff),
        lambda d, s: d.__delitem__(3),
        lambda d, s: d.__delitem__(slice(None)),
    ],
)
def test_out_of_range_changes_change_nothing(samples, tmp_path, edit):
    path = samples.copy(samples.pdf, tmp_path)
    before = path.read_bytes()
    with pdffilter.open(path) as document, pytest.raises(pdffilter.Error) as raised:
        edit(document, samples)
    assert raised.value.code == -13
    assert path.read_bytes() == before
