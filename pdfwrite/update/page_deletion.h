// SPDX-License-Identifier: AGPL-3.0-or-later
// fltDeletePage's work on an open kernel file (read and write, at offset 0).
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>

// Appends a section without the page and commits it
// (pdfwrite/update/section_commit.h). Any failure once the file was touched
// cuts it back to the bytes it had, and gives the failure.
[[nodiscard]] Result deletePage(int32_t fileHandle, const DeleteRequest* request,
                                int32_t pageNumber);
