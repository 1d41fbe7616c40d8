// Image files read into bitmaps through the kernel stand-in: PNG, PNM (P4,
// P5, P6), TIFF (every directory a page) and JPEG, each with the resolution
// the file names (0 when it names none).
#pragma once

#include "host/bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The pages of an image file: the directories of a TIFF file, 1 for the
// other types. Throws Error (kResultCannotOpen; kResultNotOurFormat for a
// file of no type read here).
[[nodiscard]] int32_t imagePageCount(const std::string& path);

// Page (from 0) of an image file: bilevel images as 1 bit, palette images
// as 4 or 8 bits, gray as 8 bits with a gray palette, colour as 24 bits.
// Throws Error from kernelImageRead.
[[nodiscard]] Bitmap readImage(const std::string& path, int32_t page = 0);

// Every page of an image file, in order.
[[nodiscard]] std::vector<Bitmap> readImagePages(const std::string& path);

// What a file is that is not read here, in a few words ("a GIF image", "a
// PDF document"); none for a file that is read here or cannot be opened.
[[nodiscard]] std::optional<std::string> unsupportedImageKind(const std::string& path);

// True when the file's content is a JPEG image (its pages are then saved
// as JPEG unless told otherwise).
[[nodiscard]] bool isJpegFile(const std::string& path);

} // namespace host
