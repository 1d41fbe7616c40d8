// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo for the pages `pdffilter render` renders, the load options they
// share, and the messages for pages that cannot be had.
#pragma once

#include "cli/render_options.h"
#include "host/document.h"

#include <cstdint>
#include <string>

// The host's options of every request for page renderings at xDpi x yDpi.
[[nodiscard]] host::LoadOptions loadOptionsOf(const RenderSettings& settings, int32_t xDpi,
                                              int32_t yDpi);

// fltInfo of page at xDpi x yDpi into info, and the check that the page
// fits a kernel bitmap. False with a message: the filter's reason, or the
// page's pixel size when it is too large.
[[nodiscard]] bool describePage(const host::Document& document, int32_t page, int32_t xDpi,
                                int32_t yDpi, const RenderSettings& settings, FileInfo* info,
                                std::string* message);

// "page too large: W x H pixels (page N at X x Y dpi: ...)" when the page at
// this size cannot have a bitmap; empty when it can.
[[nodiscard]] std::string tooLargeMessage(int32_t page, int64_t width, int64_t height, int32_t bits,
                                          int32_t xDpi, int32_t yDpi);
