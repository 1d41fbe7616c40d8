// SPDX-License-Identifier: AGPL-3.0-or-later
// Calls fltInfo the way the kernel does: a handle opened through the
// kernel, a FileInfoRequest with its FileOptions.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
#include <string>

struct InfoCall {
    int32_t result = 0;
    FileInfo info{};
    int32_t pageWrittenBack = 0; // FileOptions pageNumber after the call
    int32_t renderFlags = 0;     // after the call
};

struct InfoArguments {
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    int32_t bitsPerPixel = 0;
    int32_t page = 1;
    std::string password;
    int32_t renderFlags = 0;
};

using InfoEntry = int32_t (*)(FileInfoRequest*);

// fltInfo of the filter's code linked into the test, or entry (the same
// entry point of a loaded filter library).
InfoCall callInfo(const std::string& name, const InfoArguments& arguments = {},
                  InfoEntry entry = nullptr);
