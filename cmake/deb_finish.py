#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Gives each Debian package that CPack made what this CPack does not write,
and makes it again with dpkg-deb:

- "Multi-Arch: same" for the packages named (and their debug symbols), so
  that the i386 and amd64 packages install side by side;
- /usr/share/doc/PACKAGE/copyright in Debian's machine-readable format, with
  the licence's text from LICENSE, and changelog.gz made from NEWS.md (the
  same bytes in every architecture);
- an ldconfig trigger in place of maintainer scripts that call ldconfig;
- the package's lintian overrides, from cmake/debian/PACKAGE.lintian-overrides;
- md5sums and Installed-Size for the files as they are now.

Usage: deb_finish.py --source-dir DIR --work-dir DIR --maintainer TEXT
           --homepage URL --multiarch-same "P;Q" --ldconfig "P" PACKAGE.deb...
"""
import argparse
import gzip
import hashlib
import os
import shutil
import subprocess
import sys


def control_fields(path):
    fields, order, last = {}, [], None
    with open(path, encoding="utf-8") as handle:
        for line in handle.read().splitlines():
            if line.startswith((" ", "\t")) and last:
                fields[last] += "\n" + line
            elif ":" in line:
                last, value = line.split(":", 1)
                fields[last] = value.strip()
                order.append(last)
    return fields, order


def write_control(path, fields, order):
    with open(path, "w", encoding="utf-8") as handle:
        for name in order:
            handle.write("%s: %s\n" % (name, fields[name]))


def copyright_text(source_dir, maintainer, homepage):
    with open(os.path.join(source_dir, "cmake/debian/copyright.in"), encoding="utf-8") as handle:
        text = handle.read()
    text = text.replace("@PDFFILTER_MAINTAINER@", maintainer)
    text = text.replace("@PDFFILTER_HOMEPAGE@", homepage)
    with open(os.path.join(source_dir, "LICENSE"), encoding="utf-8") as handle:
        licence = handle.read()
    # The licence's own text is what follows the rule under the notice.
    body = licence.split("\n" + "-" * 74 + "\n", 1)[1].strip("\n")
    lines = [(" " + line.rstrip()) if line.strip() else " ." for line in body.splitlines()]
    return text + "\n".join(lines) + "\n"


def changelog_bytes(source_dir, work_dir, maintainer):
    output = os.path.join(work_dir, "changelog")
    subprocess.run(
        [sys.executable, os.path.join(source_dir, "cmake/make_debian_changelog.py"),
         os.path.join(source_dir, "NEWS.md"), "pdffilter", maintainer, output],
        check=True)
    with open(output, "rb") as handle:
        plain = handle.read()
    return gzip.compress(plain, compresslevel=9, mtime=0)


def finish(deb, args, copyright, changelog):
    tree = os.path.join(args.work_dir, os.path.basename(deb))
    shutil.rmtree(tree, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN/control")
    fields, order = control_fields(control)
    package = fields["Package"]
    base = package[: -len("-dbgsym")] if package.endswith("-dbgsym") else package

    if base in args.multiarch_same and "Multi-Arch" not in fields:
        fields["Multi-Arch"] = "same"
        order.append("Multi-Arch")

    doc = os.path.join(tree, "usr/share/doc", package)
    if package != base:
        # A debug symbols package holds debug files only; its documents are
        # those of the package it belongs to, which it depends on.
        os.makedirs(os.path.dirname(doc), exist_ok=True)
        os.symlink(base, doc)
    else:
        os.makedirs(doc, exist_ok=True)
        with open(os.path.join(doc, "copyright"), "w", encoding="utf-8") as handle:
            handle.write(copyright)
        with open(os.path.join(doc, "changelog.gz"), "wb") as handle:
            handle.write(changelog)

    # ldconfig runs from dpkg's trigger once per transaction, not from
    # scripts of ours.
    for script in ("postinst", "postrm"):
        path = os.path.join(tree, "DEBIAN", script)
        if os.path.exists(path):
            with open(path, encoding="utf-8") as handle:
                lines = [l for l in handle.read().splitlines()
                         if l.strip() and not l.startswith("#") and "ldconfig" not in l
                         and l.strip() not in ("fi", "set -e")
                         and not l.lstrip().startswith("if ")]
            if lines:
                sys.exit("deb_finish: %s of %s does more than ldconfig" % (script, package))
            os.remove(path)
    if package in args.ldconfig:
        with open(os.path.join(tree, "DEBIAN/triggers"), "w", encoding="utf-8") as handle:
            handle.write("activate-noawait ldconfig\n")

    overrides = os.path.join(args.source_dir, "cmake/debian", base + ".lintian-overrides")
    if os.path.exists(overrides) and package == base:
        folder = os.path.join(tree, "usr/share/lintian/overrides")
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(overrides, os.path.join(folder, package))

    sums, size = [], 0
    for root, dirs, files in os.walk(tree):
        dirs[:] = sorted(d for d in dirs if os.path.relpath(os.path.join(root, d), tree) != "DEBIAN")
        for name in sorted(files):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, tree)
            if os.path.islink(path):
                size += 1
                continue
            size += (os.path.getsize(path) + 1023) // 1024
            with open(path, "rb") as handle:
                sums.append("%s  %s\n" % (hashlib.md5(handle.read()).hexdigest(), relative))
        size += len(dirs)
    with open(os.path.join(tree, "DEBIAN/md5sums"), "w", encoding="utf-8") as handle:
        handle.writelines(sums)
    fields["Installed-Size"] = str(size)
    if "Installed-Size" not in order:
        order.append("Installed-Size")
    write_control(control, fields, order)

    for root, dirs, files in os.walk(tree):
        for name in dirs:
            os.chmod(os.path.join(root, name), 0o755)
        for name in files:
            path = os.path.join(root, name)
            if not os.path.islink(path) and os.path.relpath(root, tree) != "DEBIAN":
                mode = os.stat(path).st_mode & 0o777
                os.chmod(path, 0o755 if mode & 0o111 else 0o644)
    for name in ("control", "md5sums", "triggers", "shlibs"):
        path = os.path.join(tree, "DEBIAN", name)
        if os.path.exists(path):
            os.chmod(path, 0o644)
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", tree, deb],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(tree)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--multiarch-same", default="")
    parser.add_argument("--ldconfig", default="")
    parser.add_argument("debs", nargs="+")
    args = parser.parse_args()
    args.multiarch_same = [p for p in args.multiarch_same.split(";") if p]
    args.ldconfig = [p for p in args.ldconfig.split(";") if p]
    os.makedirs(args.work_dir, exist_ok=True)
    copyright = copyright_text(args.source_dir, args.maintainer, args.homepage)
    changelog = changelog_bytes(args.source_dir, args.work_dir, args.maintainer)
    for deb in args.debs:
        finish(deb, args, copyright, changelog)


if __name__ == "__main__":
    main()
