#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Makes pdffilter(3), the C interface's reference, from the public headers'
own comments: each header's opening comment, every record with each field
(its offset in the 32-bit build and its comment), the service types, every
function with its comment, the result codes and the constants; then a
complete small program.

Usage: make_api_manpage.py VERSION INCLUDE_DIR EXAMPLE.c OUTPUT
"""
import re
import sys

# The order a reader meets them in: the umbrella header first, the kernel
# stand-in's host calls last.
HEADERS = [
    ("pdffilter.h", "The umbrella header"),
    ("records.h", "Request records and entry points"),
    ("result_codes.h", "Result codes"),
    ("format_codes.h", "Save format codes"),
    ("load_range.h", "fltLoadRange"),
    ("last_message.h", "fltLastMessage"),
    ("pages_save.h", "fltSavePages"),
    ("load_limits.h", "Load limits and cancels"),
    ("update_lock.h", "Update locks"),
    ("kernel_services.h", "Kernel services"),
    ("kernel.h", "The kernel stand-in's host calls"),
    ("version.h.in", "Version"),
]

PADDING = re.compile(r"^u?int8_t\s+kernel[0-9a-f]+\[")
COMMENT_LINE = re.compile(r"^\s*//\s?(.*)$")


def roff_text(text):
    """Text as it reads: backslashes escaped, no line taken for a request."""
    text = text.replace("\\", "\\e")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def roff_code(text):
    return roff_text(text).replace("-", "\\-")


def paragraphs(lines):
    """Comment lines as paragraphs: an empty line parts them."""
    out, current = [], []
    for line in lines:
        if line.strip():
            current.append(line.strip())
        elif current:
            out.append(" ".join(current))
            current = []
    if current:
        out.append(" ".join(current))
    return out


def strip_block_comment(block):
    lines = []
    for line in block.splitlines():
        line = line.strip()
        line = re.sub(r"^/\*+\s?", "", line)
        line = re.sub(r"\s?\*+/$", "", line)
        line = re.sub(r"^\*\s?", "", line)
        lines.append(line)
    return lines


class Header:
    def __init__(self, text):
        self.opening = []  # comment lines before the include guard
        self.items = []  # (kind, ...) in the header's order
        self.parse(text)

    def parse(self, text):
        # The licence line is the file's, not the interface's.
        lines = [line for line in text.splitlines() if "SPDX-License-Identifier" not in line]
        i = 0
        comment = []
        # The opening comment.
        if lines and lines[0].startswith("/*"):
            end = next(n for n, line in enumerate(lines) if "*/" in line)
            self.opening = strip_block_comment("\n".join(lines[: end + 1]))
            i = end + 1
        else:
            while i < len(lines) and COMMENT_LINE.match(lines[i]):
                self.opening.append(COMMENT_LINE.match(lines[i]).group(1))
                i += 1
        depth_skip = 0
        while i < len(lines):
            line = lines[i]
            stripped = line.strip()
            i += 1
            if stripped.startswith("/*"):
                block = [line]
                while "*/" not in block[-1]:
                    block.append(lines[i])
                    i += 1
                comment += strip_block_comment("\n".join(block))
                continue
            match = COMMENT_LINE.match(line)
            if match:
                comment.append(match.group(1))
                continue
            if not stripped:
                comment = []
                continue
            if stripped.startswith("#"):
                # Preprocessor lines, and the blocks of checks and
                # compiler glue they open, are not the interface.
                if re.match(r"#if(def)?\s+(__cplusplus|UINTPTR_MAX|!defined)", stripped):
                    depth_skip += 1
                elif depth_skip and stripped.startswith("#endif"):
                    depth_skip -= 1
                define = re.match(r"#define\s+(PDFFILTER_VERSION_\w+)\s+(.*)", stripped)
                if define and not depth_skip:
                    self.items.append(("define", define.group(1), "", comment))
                comment = []
                continue
            if depth_skip or stripped.startswith("PDFFILTER_STATIC_ASSERT"):
                comment = []
                continue
            if stripped.startswith(("PDFFILTER_EXTERN_C", "typedef struct")):
                continue
            constant = re.match(r"PDFFILTER_CONSTANT\((\w+),\s*(.*)\)$", stripped)
            if constant:
                self.items.append(("constant", constant.group(1), constant.group(2), comment))
                comment = []
                continue
            if stripped.startswith("enum "):
                i = self.parse_enum(lines, i, comment)
                comment = []
                continue
            struct = re.match(r"struct (\w+) \{", stripped)
            if struct:
                i = self.parse_struct(lines, i, struct.group(1), comment)
                comment = []
                continue
            if stripped.startswith("#pragma"):
                continue
            # A declaration, perhaps over several lines.
            declaration = [stripped]
            while not declaration[-1].endswith(";") and i < len(lines):
                declaration.append(lines[i].strip())
                i += 1
            joined = re.sub(r"\s+", " ", " ".join(declaration)).replace("( ", "(")
            kind = "type" if joined.startswith("typedef") else "function"
            self.items.append((kind, joined, "", comment))
            comment = []

    def parse_enum(self, lines, i, comment):
        self.items.append(("group", "Result codes", "", comment))
        pending = []
        while i < len(lines) and not lines[i].strip().startswith("}"):
            line = lines[i].strip()
            i += 1
            match = COMMENT_LINE.match(line)
            if match:
                pending.append(match.group(1))
                continue
            entry = re.match(r"(\w+)\s*=\s*(-?\d+),?", line)
            if entry:
                self.items.append(("code", entry.group(1), entry.group(2), pending))
                pending = []
        return i + 1

    def parse_struct(self, lines, i, name, comment):
        fields = []
        pending = []
        field_indent = 0
        while i < len(lines) and not lines[i].strip().startswith("};"):
            raw = lines[i]
            line = raw.strip()
            i += 1
            match = COMMENT_LINE.match(line)
            if match:
                text = match.group(1)
                # A comment aligned under a field's trailing comment goes on
                # with it; one at the fields' own indentation heads the next.
                indent = len(raw) - len(raw.lstrip())
                if fields and not pending and indent > field_indent:
                    declaration, offset, field_text = fields[-1]
                    fields[-1] = (declaration, offset, field_text + " " + text)
                else:
                    pending.append(text)
                continue
            if line.startswith("PDFFILTER_ANONYMOUS_UNION"):
                member = lines[i].strip()
                while not lines[i].strip().startswith("};"):
                    i += 1
                i += 1
                line = member
            # A field may be wrapped before its name.
            while not re.search(r";\s*(//.*)?$", line) and i < len(lines):
                line += " " + lines[i].strip()
                i += 1
            if PADDING.match(line):
                pending = []
                continue
            field = re.match(r"(.+?)\s*;\s*(?://\s?(.*))?$", line)
            if not field:
                continue
            declaration, trailing = field.group(1), field.group(2) or ""
            offset = ""
            at = re.match(r"(\+0x[0-9a-f]+)\s*(.*)", trailing)
            if at:
                offset, trailing = at.group(1), at.group(2)
            text = " ".join(pending + ([trailing] if trailing else []))
            fields.append((re.sub(r"\s+", " ", declaration), offset, text))
            field_indent = len(raw) - len(raw.lstrip())
            pending = []
        self.items.append(("struct", name, fields, comment))
        return i + 1


def emit(out, title, header):
    out.append(".SS %s" % roff_text(title))
    for paragraph in paragraphs(header.opening):
        out.append(".PP")
        out.append(roff_text(paragraph))
    last_group = None
    for kind, name, value, comment in header.items:
        text = " ".join(comment).strip()
        if kind == "struct":
            out.append(".PP")
            out.append("\\fBstruct %s\\fR" % name)
            if text:
                out.append(": " + roff_text(text))
            for declaration, offset, field_text in value:
                out.append(".TP")
                out.append(
                    "\\fB%s\\fR%s" % (roff_code(declaration), "  (%s)" % offset if offset else "")
                )
                out.append(roff_text(field_text) if field_text else "(no comment)")
            last_group = None
        elif kind in ("function", "type"):
            out.append(".PP")
            out.append(".nf")
            out.append("\\fB%s\\fR" % roff_code(name))
            out.append(".fi")
            if text:
                out.append(".RS")
                out.append(roff_text(text))
                out.append(".RE")
            last_group = None
        elif kind == "group":
            out.append(".PP")
            if text:
                out.append(roff_text(text))
            last_group = kind
        elif kind in ("constant", "code", "define"):
            # A run of constants under the comment that heads it, one a line.
            if text or last_group is None:
                out.append(".PP")
                if text and kind != "code":
                    out.append(roff_text(text))
                    out.append(".br")
            entry = "\\fB%s\\fR%s" % (roff_code(name), " = " + roff_code(value) if value else "")
            if kind == "code":
                out.append(".TP")
                out.append(entry)
                out.append(roff_text(text) if text else "Success.")
            else:
                out.append(entry)
                out.append(".br")
            last_group = kind


def main():
    version, include, example, output = sys.argv[1:5]
    out = [
        '.TH PDFFILTER 3 "" "pdffilter %s" "Library Functions Manual"' % version,
        ".SH NAME",
        "pdffilter \\- the PDF, PostScript and EPS filter's C interface: fltInfo, fltLoad, "
        "fltSave, fltDeletePage, fltLoadRange, fltLastMessage",
        ".SH SYNOPSIS",
        ".nf",
        "\\fB#include <pdffilter/pdffilter.h>\\fR",
        "\\fB#include <pdffilter/kernel.h>\\fR      (the kernel stand-in's host calls)",
        ".PP",
        "\\fBint32_t fltInfo(FileInfoRequest *\\fIrequest\\fB);\\fR",
        "\\fBint32_t fltLoad(LoadRequest *\\fIrequest\\fB);\\fR",
        "\\fBint32_t fltSave(SaveRequest *\\fIrequest\\fB);\\fR",
        "\\fBint32_t fltDeletePage(DeleteRequest *\\fIrequest\\fB);\\fR",
        "\\fBint32_t fltLoadRange(LoadRangeRequest *\\fIrange\\fB);\\fR",
        "\\fBint32_t fltLastMessage(char *\\fIbuffer\\fB, int32_t \\fIsize\\fB);\\fR",
        "\\fBconst char *pdffilterResultText(int32_t \\fIcode\\fB);\\fR",
        "\\fBconst char *pdffilterVersion(void);\\fR",
        ".PP",
        "cc \\-std=c99 prog.c $(pkg\\-config \\-\\-cflags \\-\\-libs pdffilter) \\e",
        "   \\-Wl,\\-rpath,$(pkg\\-config \\-\\-variable=libdir pdffilter)",
        ".fi",
        ".SH DESCRIPTION",
        "What follows is the headers' own text, header by header: what each field of a",
        "record means to a host, what each call gives, and who owns what.",
        "Offsets are those of the 32\\-bit build; in the 64\\-bit build pointer fields",
        "widen to 8 bytes and the offsets after them shift.",
    ]
    for name, title in HEADERS:
        with open("%s/%s" % (include, name), encoding="utf-8") as source:
            header = Header(source.read())
        emit(out, "<pdffilter/%s>: %s" % (name.replace(".in", ""), title), header)
    with open(example, encoding="utf-8") as source:
        program = source.read()
    out += [
        ".SH EXAMPLE",
        "A complete program: it draws a bitmap with the kernel stand-in, saves it as",
        "the page of a new PDF with \\fBfltSave\\fR, describes that PDF with",
        "\\fBfltInfo\\fR and renders its page back with \\fBfltLoad\\fR into a PNG file.",
        ".PP",
        ".nf",
        ".RS",
        roff_code(program.rstrip("\n")),
        ".RE",
        ".fi",
        ".SH SEE ALSO",
        ".BR pdffilter (1),",
        ".BR pkg\\-config (1)",
    ]
    with open(output, "w", encoding="utf-8") as result:
        result.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
