# SPDX-License-Identifier: AGPL-3.0-or-later
"""Images saved as the pages of a PDF, as `pdffilter save` saves them."""

from __future__ import annotations

import enum
import os
from collections.abc import Iterable
from typing import Any, Union

from . import _documents, _native

try:
    import numpy
except ImportError:  # pragma: no cover - numpy is a dependency of the package
    numpy = None  # type: ignore[assignment]

try:
    from PIL import Image as _PilImage
except ImportError:  # pragma: no cover - Pillow is optional
    _PilImage = None  # type: ignore[assignment]


class Permission(enum.IntFlag):
    """What the reader of an encrypted PDF may do without the owner password."""

    PRINT = _native.PERMISSIONS["PRINT"]
    MODIFY = _native.PERMISSIONS["MODIFY"]
    EXTRACT = _native.PERMISSIONS["EXTRACT"]
    ANNOTATE = _native.PERMISSIONS["ANNOTATE"]
    FILL_FORMS = _native.PERMISSIONS["FILL_FORMS"]
    ACCESSIBILITY = _native.PERMISSIONS["ACCESSIBILITY"]
    ASSEMBLE = _native.PERMISSIONS["ASSEMBLE"]
    PRINT_HIGH = _native.PERMISSIONS["PRINT_HIGH"]
    ALL = PRINT | MODIFY | EXTRACT | ANNOTATE | FILL_FORMS | ACCESSIBILITY | ASSEMBLE | PRINT_HIGH


# The command's names of the kinds, its older names included.
_ALIASES = {"jpeg": "jpeg-baseline", "jpeg-1": "jpeg-progressive", "jpeg-2": "jpeg-444"}

ImageInput = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, Any]


def _compression(compress: str | None) -> int | None:
    if compress is None or compress == "auto":
        return None
    code = _native.COMPRESSIONS.get(_ALIASES.get(compress, compress))
    if code is None:
        kinds = ", ".join(["auto", *_native.COMPRESSIONS])
        raise ValueError(f"unknown compression {compress!r} ({kinds})")
    return code


def _save_password(password: str | bytes | None, which: str) -> str:
    limit = _native.MAX_SAVE_PASSWORD
    return _documents.password_text(password, limit, f"the {which} password may have at most {limit} bytes")


def _border(border: str | float | tuple[float, float]) -> tuple[float, float]:
    """(above and below, to the sides) in points, from "L[:W]" with units, a number or a pair."""
    if isinstance(border, str):
        return _native.parse_border(border)
    pair = (border, border) if isinstance(border, (int, float)) else tuple(border)
    if len(pair) != 2 or not all(isinstance(v, (int, float)) and 0 <= v <= 14400 for v in pair):
        raise ValueError(f"border is 'L[:W]', a length in points or a pair of them, each 0 to 14400: {border!r}")
    return (float(pair[0]), float(pair[1]))


def settings_of(
    *,
    compress: str | None = "auto",
    dpi: int | None = None,
    pagesize: str | tuple[float, float] | None = None,
    user_password: str | bytes | None = None,
    owner_password: str | bytes | None = None,
    permissions: int = Permission.ALL,
    bits: int | None = None,
    quality: int | None = None,
    key_bits: int | None = None,
    text: str | None = None,
    kernel_compress: bool = False,
    fit: str | None = None,
    border: str | float | tuple[float, float] | None = None,
) -> _native.SaveSettings:
    """The save settings the command's options of the same names make."""
    s = _native.SaveSettings()
    s.format = _compression(compress)
    if bits is not None:
        if bits not in (1, 2, 4, 8, 24):
            raise ValueError(f"bits is 1, 2, 4, 8 or 24: {bits!r}")
        s.bits = bits
    if quality is not None:
        if not isinstance(quality, int) or not 5 <= quality <= 100:
            raise ValueError(f"quality is 5 to 100: {quality!r}")
        s.quality = quality
    if dpi is not None:
        if not isinstance(dpi, int) or not 1 <= dpi <= 65535:
            raise ValueError(f"dpi is 1 to 65535: {dpi!r}")
        s.dpi = dpi
    if pagesize is not None:
        s.page_size = _native.parse_page_size(pagesize) if isinstance(pagesize, str) else (
            float(pagesize[0]), float(pagesize[1]))
    if fit is not None:
        if pagesize is None:
            raise ValueError("fit needs a pagesize")
        s.fit = fit
    if border is not None:
        s.border = _border(border)
    if text is not None:
        encodings = {"ascii85": _native.TextEncoding.ASCII85, "asciihex": _native.TextEncoding.ASCIIHEX}
        if text not in encodings:
            raise ValueError(f"text is 'ascii85' or 'asciihex': {text!r}")
        s.text = encodings[text]
    s.kernel_compress = kernel_compress
    s.user_password = _save_password(user_password, "user")
    s.owner_password = _save_password(owner_password, "owner")
    encrypting = bool(s.user_password or s.owner_password)
    if key_bits is not None:
        if key_bits not in (40, 128):
            raise ValueError(f"key_bits is 40 or 128: {key_bits!r}")
        if not encrypting:
            raise ValueError("a key size needs a password (user_password or owner_password)")
        s.use_128_bit_key = key_bits == 128
        s.key_size_given = True
    permissions = int(permissions)
    if permissions != Permission.ALL and not encrypting:
        raise ValueError("permissions need a password (user_password or owner_password)")
    s.permissions = permissions
    return s


def _one_or_many(images: Any) -> list[Any]:
    single = (str, bytes, bytearray, memoryview, os.PathLike)
    if isinstance(images, single) or (numpy is not None and isinstance(images, numpy.ndarray)):
        return [images]
    if _PilImage is not None and isinstance(images, _PilImage.Image):
        return [images]
    return list(images)


def _pil_pixels(image: Any) -> tuple[Any, int]:
    if image.mode in ("RGBA", "LA", "PA", "La", "RGBa") or "transparency" in image.info:
        raise ValueError(f"an image with transparency ({image.mode}) has no PDF page here: "
                         "flatten it onto a background first")
    if image.mode not in ("1", "L", "RGB"):
        image = image.convert("RGB")
    dpi = image.info.get("dpi")
    resolution = int(round(float(dpi[0]))) if dpi else 0
    return numpy.asarray(image), max(resolution, 0)


def prepared(images: Any) -> tuple[list[Any], list[str], list[Any]]:
    """The images as the extension takes them: file names and bitmaps, their
    names for messages, and the temporary copies of bytes to keep alive."""
    sources: list[Any] = []
    names: list[str] = []
    kept: list[Any] = []
    for number, image in enumerate(_one_or_many(images), start=1):
        if isinstance(image, (str, os.PathLike)):
            sources.append(os.fspath(image))
            names.append(os.fspath(image))
        elif isinstance(image, (bytes, bytearray, memoryview)):
            spooled = _native.SpooledBytes(bytes(image))
            kept.append(spooled)
            sources.append(spooled.name)
            names.append(f"image {number} (bytes)")
        elif _PilImage is not None and isinstance(image, _PilImage.Image):
            pixels, dpi = _pil_pixels(image)
            sources.append(_native.bitmap_from_array(pixels, dpi, dpi))
            names.append(f"image {number} ({image.mode})")
        elif numpy is not None and isinstance(image, numpy.ndarray):
            sources.append(_native.bitmap_from_array(image, 0, 0))
            names.append(f"image {number} (array)")
        else:
            raise TypeError(
                f"image {number}: a file name, bytes of an image file, a Pillow image or a numpy array, "
                f"not {type(image).__name__}")
    if not sources:
        raise ValueError("no image given")
    return sources, names, kept


def save_into(target: str, images: Any, settings: _native.SaveSettings) -> None:
    sources, names, kept = prepared(images)
    try:
        _native.save_images(target, sources, names, settings)
    finally:
        del kept


def save(
    images: ImageInput | Iterable[ImageInput],
    path: str | os.PathLike[str],
    compress: str | None = "auto",
    dpi: int | None = None,
    pagesize: str | tuple[float, float] | None = None,
    user_password: str | bytes | None = None,
    owner_password: str | bytes | None = None,
    permissions: int = Permission.ALL,
    *,
    bits: int | None = None,
    quality: int | None = None,
    key_bits: int | None = None,
    text: str | None = None,
    kernel_compress: bool = False,
    fit: str | None = None,
    border: str | float | tuple[float, float] | None = None,
) -> None:
    """Writes images as the pages of a new PDF at path (over any file of that name).

    images: one or many of: image file names (PNG, PNM, TIFF with every
    page, JPEG, GIF with every frame, WebP), bytes of such files, Pillow images, numpy arrays (uint8
    height x width x 3 RGB or height x width gray, bool height x width
    black and white, True white). The bytes written are those of `pdffilter
    save` with the same inputs and options: compress ("auto", "none",
    "lzw", "g4", "g3", "g3-2d", "jbig2", "jpeg-baseline",
    "jpeg-progressive", "jpeg-444"), dpi (else the image's own, else 96),
    pagesize ("A4", "Letter", "210x297mm", or (width, height) in points),
    fit with a pagesize ("into", the default: the whole image on the page;
    "fill": the page covered, the rest cut off; "exact": stretched), border
    (the least distance from the image to the page's edges: "10mm",
    "10mm:5mm" for above and below and to the sides, points, or a pair of
    them; without a pagesize the page is the image with the border), the
    passwords (RC4 encryption, which keeps out casual readers only) and
    permissions (Permission flags).
    """
    settings = settings_of(
        compress=compress, dpi=dpi, pagesize=pagesize, user_password=user_password,
        owner_password=owner_password, permissions=permissions, bits=bits, quality=quality,
        key_bits=key_bits, text=text, kernel_compress=kernel_compress, fit=fit, border=border)
    save_into(os.fspath(path), images, settings)


__all__ = ["Permission", "save"]
