// SPDX-License-Identifier: AGPL-3.0-or-later
// Shared steps of the codec tests: the picture an image should show, and
// the check of a coded stream through every outside reader.
#pragma once

#include "pdf_check.h"
#include "test_images.h"

#include <string>

namespace codectest {

// What a packed image shows: 1-bit images with ink (1) black when
// oneIsBlack, else as /DeviceGray samples; 2 to 8 bits as gray levels;
// 24 bits as red, green, blue.
Picture pictureOf(const PackedImage& image, bool oneIsBlack);

// Wraps the stream in a PDF (imageEntries as for onePagePdf) and gives the
// smallest PSNR over all readers, or -1 when a reader fails; on a
// difference, *why tells which reader and where.
double worstPsnrThroughReaders(const PackedImage& image, const Picture& expected,
                               const std::string& imageEntries, const Bytes& stream,
                               const std::string& folder, std::string* why);

} // namespace codectest
