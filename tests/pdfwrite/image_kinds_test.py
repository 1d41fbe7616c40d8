#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""pdffilter save on every kind of image a user has, each page drawn by
Ghostscript and compared with the image's own decoding (Pillow's, which
for JPEG is libjpeg's). Lossless inputs must come back pixel for pixel; a
JPEG file's bytes must be the page's image stream (pdfimages -j gives the
file back); what the command reduces or drops it must say, once.

Usage: image_kinds_test.py PDFFILTER [--table]
--table also saves each image with img2pdf and prints one row per kind.
Exit status 0 when every check holds, 1 otherwise, 77 when a tool is
missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageChops, ImageDraw
except ImportError:
    print("Pillow missing")
    sys.exit(77)

for tool in ("gs", "pdfinfo", "pdfimages", "qpdf"):
    if shutil.which(tool) is None:
        print(tool + " missing")
        sys.exit(77)

PDFFILTER = os.path.abspath(sys.argv[1])
TABLE = "--table" in sys.argv[2:]
failures = []


def gradient(mode="RGB", size=(64, 48)):
    image = Image.new("RGB", size)
    pixels = image.load()
    for y in range(size[1]):
        for x in range(size[0]):
            pixels[x, y] = (x * 4 % 256, y * 5 % 256, (x + y) * 3 % 256)
    return image if mode == "RGB" else image.convert(mode)


def with_alpha(image):
    image = image.copy()
    image.putalpha(Image.linear_gradient("L").resize(image.size))
    return image


def palette_image(bits):
    count = 1 << bits
    colours = [255, 0, 0, 255, 255, 255] if bits == 1 else []
    for i in range(len(colours) // 3, count):
        colours += [(i * 97) % 256, (i * 53 + 200) % 256, (i * 31 + 10) % 256]
    image = Image.new("P", (33, 20))
    image.putpalette(colours)
    pixels = image.load()
    for y in range(20):
        for x in range(33):
            pixels[x, y] = (x + y) % count
    return image


def sixteen_bit_gray():
    image = Image.new("I;16", (40, 30))
    pixels = image.load()
    for y in range(30):
        for x in range(40):
            pixels[x, y] = x * 1600 + y * 10
    return image


def page_of_text():
    image = Image.new("1", (400, 200), 1)
    draw = ImageDraw.Draw(image)
    draw.rectangle((40, 40, 240, 160), fill=0)
    draw.line((0, 0, 399, 199), fill=0, width=3)
    return image


def write_pnm16(path):
    width, height = 20, 10
    data = b"".join(
        ((x * 3000) & 0xFFFF).to_bytes(2, "big") + ((y * 6000) & 0xFFFF).to_bytes(2, "big")
        + b"\x80\x00" for y in range(height) for x in range(width))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n65535\n" % (width, height) + data)


def write_tiff16(path):
    # Pillow writes 16-bit gray TIFF only.
    sixteen_bit_gray().save(path)


def exif_orientation(value):
    exif = Image.Exif()
    exif[0x0112] = value
    return exif.tobytes()


def make_inputs(folder):
    """(label, file, what pdffilter must do, the note it must give)."""
    p = lambda name: os.path.join(folder, name)
    rgb = gradient()
    kinds = []
    for bits in (1, 2, 4, 8):
        palette_image(bits).save(p("palette%d.png" % bits), bits=bits)
        kinds.append(("PNG %d-bit palette" % bits, p("palette%d.png" % bits), "exact", None))
    gradient("L").save(p("gray.png"))
    with_alpha(gradient("L")).save(p("gray_alpha.png"))
    rgb.save(p("rgb.png"), dpi=(150, 150))
    with_alpha(rgb).save(p("rgba.png"))
    sixteen_bit_gray().save(p("gray16.png"))
    kinds += [("PNG gray", p("gray.png"), "exact", None),
              ("PNG gray+alpha", p("gray_alpha.png"), "exact", "transparency is gone"),
              ("PNG RGB", p("rgb.png"), "exact", None),
              ("PNG RGBA", p("rgba.png"), "exact", "transparency is gone"),
              ("PNG 16-bit", p("gray16.png"), "exact", "reduced to 8 bits")]
    page_of_text().save(p("g4.tif"), compression="group4", dpi=(300, 300))
    rgb.save(p("lzw.tif"), compression="tiff_lzw", dpi=(72, 72))
    rgb.save(p("multi.tif"), compression="tiff_lzw", save_all=True,
             append_images=[gradient("RGB", (30, 20)), page_of_text().convert("L")])
    rgb.convert("CMYK").save(p("cmyk.tif"))
    write_tiff16(p("gray16.tif"))
    rgb.save(p("unitless.tif"), tiffinfo={282: 200.0, 283: 200.0, 296: 1})
    kinds += [("TIFF G4", p("g4.tif"), "exact", None),
              ("TIFF LZW", p("lzw.tif"), "exact", None),
              ("TIFF multi-page", p("multi.tif"), "exact", None),
              ("TIFF CMYK", p("cmyk.tif"), "converted", "CMYK colours are converted"),
              ("TIFF 16-bit", p("gray16.tif"), "reduced", "reduced to 8 bits"),
              ("TIFF unitless resolution", p("unitless.tif"), "exact", None)]
    rgb.save(p("baseline.jpg"), quality=90, dpi=(200, 200))
    rgb.save(p("progressive.jpg"), quality=90, progressive=True)
    gradient("L").save(p("gray.jpg"), quality=90)
    rgb.convert("CMYK").save(p("cmyk.jpg"), quality=90)
    rgb.save(p("orientation6.jpg"), quality=95, exif=exif_orientation(6))
    kinds += [("JPEG baseline", p("baseline.jpg"), "jpeg", None),
              ("JPEG progressive", p("progressive.jpg"), "jpeg", None),
              ("JPEG gray", p("gray.jpg"), "jpeg", None),
              ("JPEG CMYK", p("cmyk.jpg"), "jpeg", None),
              ("JPEG orientation 6", p("orientation6.jpg"), "recoded", "coded again")]
    rgb.save(p("rgb.ppm"))
    write_pnm16(p("rgb16.ppm"))
    kinds += [("PNM 8-bit", p("rgb.ppm"), "exact", None),
              ("PNM 16-bit", p("rgb16.ppm"), "exact", "reduced to 8 bits")]
    rgb.save(p("two_frames.gif"), save_all=True, append_images=[rgb.rotate(90)], duration=100)
    rgb.save(p("lossless.webp"), lossless=True)
    rgb.save(p("rgb.bmp"))
    kinds += [("GIF (2 frames)", p("two_frames.gif"), "exact", None),
              ("WebP lossless", p("lossless.webp"), "exact", None),
              ("BMP", p("rgb.bmp"), "refused", "this is a BMP image")]
    return kinds


def own_decoding(path):
    """Each page of the image as Pillow shows it upright, composed on white,
    as 8-bit RGB; 16-bit samples become their 8-bit levels."""
    image = Image.open(path)
    pages = []
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        frame = image.copy() if image.format != "TIFF" else image.copy()
        if image.format == "JPEG":
            orientation = image.getexif().get(0x0112, 1)
            turns = {3: Image.ROTATE_180, 6: Image.ROTATE_270, 8: Image.ROTATE_90}
            if orientation in turns:
                frame = frame.transpose(turns[orientation])
        if frame.mode in ("I;16", "I"):
            # Each 16-bit level to the nearest 8-bit one.
            levels = bytes((v * 255 + 32767) // 65535 for v in frame.getdata())
            frame = Image.frombytes("L", frame.size, levels)
        if frame.mode in ("RGBA", "LA", "PA") or "transparency" in frame.info:
            frame = frame.convert("RGBA")
            white = Image.new("RGBA", frame.size, (255, 255, 255, 255))
            frame = Image.alpha_composite(white, frame)
        pages.append(frame.convert("RGB"))
    return pages


def page_boxes(pdf):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", "-box", pdf],
                         capture_output=True, text=True).stdout
    boxes = []
    for line in out.splitlines():
        if line.startswith("Page") and "MediaBox" in line:
            v = [float(x) for x in line.split()[-4:]]
            boxes.append((v[2] - v[0], v[3] - v[1]))
    return boxes


def drawn(pdf, page, box, size, folder):
    """The page drawn by Ghostscript at exactly the image's pixel size."""
    out = os.path.join(folder, "drawn.png")
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                    "-dNOINTERPOLATE", "-r%.6fx%.6f" % (size[0] * 72 / box[0], size[1] * 72 / box[1]),
                    "-dFirstPage=%d" % (page + 1), "-dLastPage=%d" % (page + 1),
                    "-sOutputFile=" + out, pdf], check=True)
    return Image.open(out).convert("RGB")


def drawn_by_mupdf(pdf, size, folder):
    """Page 1 drawn by MuPDF at the image's pixel size. (Poppler decodes DCT
    data its own way, a few levels off libjpeg's; that it reads the same
    bytes pdfimages -j shows.)"""
    out = os.path.join(folder, "mupdf.png")
    subprocess.run(["mutool", "draw", "-q", "-w", str(size[0]), "-h", str(size[1]), "-o", out,
                    pdf, "1"], check=True, capture_output=True)
    return Image.open(out).convert("RGB")


def max_difference(a, b):
    if a.size != b.size:
        return 255
    return max(high for _, high in ImageChops.difference(a, b).getextrema())


def jpeg_kept(path, pdf, folder):
    """True when pdfimages -j gives back the JPEG file's own bytes."""
    prefix = os.path.join(folder, "extracted")
    for name in os.listdir(folder):
        if name.startswith("extracted"):
            os.remove(os.path.join(folder, name))
    subprocess.run(["pdfimages", "-j", pdf, prefix], check=True)
    extracted = sorted(n for n in os.listdir(folder) if n.startswith("extracted"))
    with open(path, "rb") as f:
        original = f.read()
    return len(extracted) == 1 and open(os.path.join(folder, extracted[0]), "rb").read() == original


def size_text(boxes):
    if not boxes:
        return "-"
    text = "%g x %g" % boxes[0]
    return text + (" (+%d pages)" % (len(boxes) - 1) if len(boxes) > 1 else "")


def check_kind(label, path, expect, note, folder):
    pdf = os.path.join(folder, "out.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    run = subprocess.run([PDFFILTER, "save", path, "-o", pdf], capture_output=True, text=True)
    messages = run.stderr
    row = {"kind": label, "pdffilter": "", "size": "-", "equal": "-"}
    problems = []
    if note is not None and messages.count(note) != 1:
        problems.append("says %r %d times: %s" % (note, messages.count(note), messages.strip()))
    if expect == "refused":
        row["pdffilter"] = "refused: " + messages.strip().split(": ", 2)[-1]
        if run.returncode == 0:
            problems.append("was not refused")
        return row, problems
    if run.returncode != 0:
        return row, ["failed: " + messages.strip()]
    if subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode != 0:
        problems.append("qpdf --check fails")
    boxes = page_boxes(pdf)
    row["size"] = size_text(boxes)
    pages = own_decoding(path)
    if len(boxes) != len(pages):
        problems.append("%d pages for %d pictures" % (len(boxes), len(pages)))
    differences = [max_difference(picture, drawn(pdf, i, boxes[i], picture.size, folder))
                   for i, picture in enumerate(pages[:len(boxes)])]
    worst = max(differences) if differences else 255
    row["equal"] = "yes" if worst == 0 else "no (max %d)" % worst
    if expect == "exact" and worst != 0:
        problems.append("pixels differ by up to %d" % worst)
    # libtiff takes the high byte of a 16-bit sample where rounding would
    # take the nearest level: one level at most.
    if expect == "reduced" and worst > 1:
        problems.append("pixels differ by up to %d" % worst)
    if expect == "jpeg":
        kept = jpeg_kept(path, pdf, folder)
        row["pdffilter"] = "JPEG bytes kept" if kept else "JPEG coded again"
        if not kept:
            problems.append("the JPEG bytes are not kept")
        # Ghostscript's own DCT decoding may round a level differently from
        # libjpeg's; CMYK goes through its colour management.
        if worst > (255 if "CMYK" in label else 3):
            problems.append("pixels differ by up to %d" % worst)
        if "CMYK" not in label and shutil.which("mutool"):
            difference = max_difference(pages[0], drawn_by_mupdf(pdf, pages[0].size, folder))
            if difference > 3:
                problems.append("MuPDF's pixels differ by up to %d" % difference)
    elif expect == "recoded":
        row["pdffilter"] = "turned, coded again (note)"
        if worst > 40:
            problems.append("pixels differ by up to %d" % worst)
    else:
        row["pdffilter"] = "lossless" + (" (note: %s)" % note if note else "")
        if expect == "converted":
            row["pdffilter"] = "converted to RGB (note)"
    return row, problems


def check_jpeg_updates(folder):
    """A file made and changed with JPEG pages keeps every JPEG's bytes:
    new file, append, insert, replace, and encrypted."""
    problems = []
    p = lambda name: os.path.join(folder, name)
    for extra in ([], ["--owner-password", "owner"]):
        pdf = p("updates.pdf")
        steps = [["save", p("baseline.jpg"), "-o", pdf],
                 ["save", "--append", p("progressive.jpg"), "-o", pdf],
                 ["save", "--insert", "1", p("gray.jpg"), "-o", pdf],
                 ["save", "--replace", "2", p("cmyk.jpg"), "-o", pdf]]
        for step in steps:
            run = subprocess.run([PDFFILTER, "-q"] + step + extra, capture_output=True, text=True)
            if run.returncode != 0:
                return ["%s: %s" % (" ".join(step[:2]), run.stderr.strip())]
        for name in os.listdir(folder):
            if name.startswith("extracted"):
                os.remove(p(name))
        password = ["-opw", "owner"] if extra else []
        subprocess.run(["pdfimages", "-j"] + password + [pdf, p("extracted")], check=True)
        extracted = sorted(n for n in os.listdir(folder) if n.startswith("extracted"))
        wanted = ["gray.jpg", "cmyk.jpg", "progressive.jpg"]
        got = [open(p(n), "rb").read() for n in extracted]
        if got != [open(p(n), "rb").read() for n in wanted]:
            problems.append("updates%s: the pages' images are not the JPEG files' bytes"
                            % (" (encrypted)" if extra else ""))
    return problems


def img2pdf_row(path, folder):
    pdf = os.path.join(folder, "img2pdf.pdf")
    run = subprocess.run(["img2pdf", path, "-o", pdf], capture_output=True, text=True)
    if run.returncode != 0:
        return "refused: " + (run.stderr.strip().splitlines() or ["?"])[-1][:60], "-", "-"
    boxes = page_boxes(pdf)
    pages = own_decoding(path)
    worst = max(max_difference(p, drawn(pdf, i, boxes[i], p.size, folder))
                for i, p in enumerate(pages[:len(boxes)]))
    return "ok", size_text(boxes), "yes" if worst == 0 else "no (max %d)" % worst


def main():
    folder = tempfile.mkdtemp(prefix="image-kinds-")
    try:
        rows = []
        for label, path, expect, note in make_inputs(folder):
            row, problems = check_kind(label, path, expect, note, folder)
            if TABLE and shutil.which("img2pdf"):
                row["img2pdf"], row["img2pdf size"], row["img2pdf equal"] = img2pdf_row(path, folder)
            rows.append(row)
            for problem in problems:
                failures.append("%s: %s" % (label, problem))
        for problem in check_jpeg_updates(folder):
            failures.append("JPEG updates: " + problem)
        rows.append({"kind": "JPEG updates"})
        if TABLE:
            print("| input | img2pdf | its page (pt) | its pixels equal | pdffilter save "
                  "| its page (pt) | its pixels equal |")
            print("|---|---|---|---|---|---|---|")
            for r in rows:
                if "pdffilter" not in r:
                    continue
                print("| %s | %s | %s | %s | %s | %s | %s |" % (
                    r["kind"], r.get("img2pdf", "-"), r.get("img2pdf size", "-"),
                    r.get("img2pdf equal", "-"), r["pdffilter"], r["size"], r["equal"]))
    finally:
        shutil.rmtree(folder)
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (len(rows) - len({f.split(":")[0] for f in failures}),
                                    len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
