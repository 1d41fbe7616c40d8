// SPDX-License-Identifier: AGPL-3.0-or-later
// Image files read into bitmaps through the kernel stand-in: PNG, PNM (P4,
// P5, P6), TIFF (every directory a page), JPEG, GIF (every frame a page) and
// WebP, each upright by its orientation tag and with the resolution the
// file names (0 when it names none).
#pragma once

#include "host/bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The pages of an image file: the directories of a TIFF file, the frames of
// a GIF file, 1 for the other types. Throws Error (kResultCannotOpen; kResultNotOurFormat for a
// file of no type read here).
[[nodiscard]] int32_t imagePageCount(const std::string& path);

// Page (from 0) of an image file: bilevel images and two-colour palettes as
// 1 bit, other palette images as 4 or 8 bits, each with its colours, gray as
// 8 bits with a gray palette, colour as 24 bits. notes, when given, receives
// what reading changed (kImageNote... bits of pdffilter/kernel.h: 16 bits
// reduced, transparency composed on white, CMYK converted, turned upright).
// Throws Error from kernelImageRead.
[[nodiscard]] Bitmap readImage(const std::string& path, int32_t page = 0, int32_t* notes = nullptr);

// Every page of an image file, in order.
[[nodiscard]] std::vector<Bitmap> readImagePages(const std::string& path);

// What a file is that is not read here, in a few words ("a BMP image", "a
// PDF document"); none for a file that is read here or cannot be opened.
[[nodiscard]] std::optional<std::string> unsupportedImageKind(const std::string& path);

// True when the file's content is a JPEG image (its pages are then saved
// as JPEG unless told otherwise).
[[nodiscard]] bool isJpegFile(const std::string& path);

} // namespace host
