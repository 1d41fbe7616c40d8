// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo and then fltLoad of a file's first page into a kernel bitmap of
// the size and depth fltInfo gives, as a host makes them, with the same
// render options for both calls.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>

struct FirstPageLoad {
    int32_t described = 0; // fltInfo's result
    bool bitmapMade = false;
    int32_t loaded = 0; // fltLoad's result, once the bitmap was made
};

FirstPageLoad loadFirstPage(const char* path, const RenderOptions& options);
