"""Types of the extension pdffilter._native (the host library for Python)."""

from collections.abc import Iterator
from typing import Any

FORMAT_PDF: int
FORMAT_POSTSCRIPT: int
FORMAT_EPS: int
COMPRESSIONS: dict[str, int]
PERMISSIONS: dict[str, int]
RESULTS: dict[str, int]
MAX_READ_PASSWORD: int
MAX_SAVE_PASSWORD: int

class Page:
    """A rendered page; numpy.asarray(page) is a view of its pixels."""

    page: int
    width: int
    height: int
    bits_per_pixel: int
    @property
    def dpi(self) -> tuple[int, int]: ...
    @property
    def mode(self) -> str: ...
    @property
    def palette(self) -> bytes: ...
    def to_pil(self) -> Any: ...
    def __buffer__(self, flags: int) -> memoryview: ...

class PageStream(Iterator[Page]):
    def __init__(self, path: str, pages: list[int], xdpi: int, ydpi: int, bits: int, gray: bool,
                 antialias: bool, password: str, postscript: bool) -> None: ...
    def __iter__(self) -> PageStream: ...
    def __next__(self) -> Page: ...
    def close(self) -> None: ...

class Bitmap:
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def bits_per_pixel(self) -> int: ...

class Placement:
    NEW_FILE: Placement
    APPEND: Placement
    INSERT: Placement
    REPLACE: Placement

class TextEncoding:
    BINARY: TextEncoding
    ASCII85: TextEncoding
    ASCIIHEX: TextEncoding

class SaveSettings:
    format: int | None
    bits: int
    quality: int
    text: TextEncoding
    kernel_compress: bool
    dpi: int
    page_size: tuple[float, float] | None
    user_password: str
    owner_password: str
    use_128_bit_key: bool
    key_size_given: bool
    permissions: int
    placement: Placement
    placement_page: int
    def __init__(self) -> None: ...

class SpooledBytes:
    def __init__(self, data: bytes) -> None: ...
    @property
    def name(self) -> str: ...

def describe(path: str, page: int, xdpi: int, ydpi: int, bits: int,
             password: str) -> tuple[int, int, int, int, int, int, int, int, int, int]: ...
def file_facts(path: str) -> tuple[bool, bool, bool]: ...
def dsc(path: str, whole_file: bool) -> dict[str, Any]: ...
def result_text(code: int) -> str: ...
def write_page_file(page: Page, name: str) -> None: ...
def take_page_file(name: str) -> Page: ...
def plan_shares(pages: list[int], postscript: bool, workers: int) -> list[tuple[list[int], int]]: ...
def bitmap_from_array(pixels: Any, xdpi: int, ydpi: int) -> Bitmap: ...
def save_images(target: str, images: list[str | Bitmap], names: list[str], settings: SaveSettings) -> None: ...
def image_page_count(path: str) -> int: ...
def delete_pages(path: str, pages: list[int], password: str) -> None: ...
def parse_page_size(text: str) -> tuple[float, float]: ...
