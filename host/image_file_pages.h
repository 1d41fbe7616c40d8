// SPDX-License-Identifier: AGPL-3.0-or-later
// Image files as the pages of a save, the rules every host keeps: a page
// read with what it was read from (chooseCoding and the filter tell a JPEG
// file, and one turned upright, from other pictures), and a page put into
// an existing file as a PageProducer gives it, a JPEG file with its own
// bytes unless the filter cannot carry them.
#pragma once

#include "host/bitmap.h"
#include "host/pdf_save.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Page (from 0) of the image file at path, as readImage gives it (notes,
// when given, receives what reading changed); source receives whether the
// file is a JPEG file and whether reading turned the picture upright.
// Throws Error from kernelImageRead.
[[nodiscard]] Bitmap readPageImage(const std::string& path, int32_t page, ImageSource& source,
                                   int32_t* notes = nullptr);

// Page index (from 0) of a batch into an existing file (settings.placement
// Append, Insert or Replace) as producer gives it, as saveNewFile takes a
// page: a JPEG file through saveJpegFile, and when the filter cannot carry
// its bytes, the picture producer gives when asked again with jpegRefused;
// a picture through savePage. Throws what producer threw, or Error from
// saveJpegFile or savePage.
void saveProducedPage(const std::string& target, size_t index, const SaveSettings& settings,
                      const PageProducer& producer);

} // namespace host
