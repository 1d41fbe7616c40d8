// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSave's work: write the request's bitmap as a page of an image-only PDF.
#pragma once

#include "base/result.h"
#include "pdfwrite/coded/coded_picture.h"
#include "pdfwrite/stream/kernel_file_sink.h"
#include <pdffilter/coded_save.h>
#include <pdffilter/records.h>

#include <cstdint>

struct SaveLimits {
    // The largest file a save may write; tests make it small.
    int64_t maxFileBytes = kMaxPdfFileBytes;
};

// Gives 1 or a negative result (kResultInvalidRequest for a file that would
// grow past the limit). A failed save leaves an existing target
// byte-identical to before and creates no file.
[[nodiscard]] Result saveBitmapPage(SaveRequest* request, const SaveLimits& limits = {});

// The coded image of a page (pdffilter/coded_save.h) as the writer takes
// it: checked, its frame read, and the request's bitsPerPixel set from its
// components. kResultInvalidRequest for a missing or wrong record or a
// format that is no JPEG kind; kResultNotOurFormat for a JPEG a page
// cannot carry as it is.
[[nodiscard]] Result readCodedImage(SaveRequest& request, const CodedImage* image,
                                    CodedPicture& coded);

// fltSaveCoded's work (pdffilter/coded_save.h): the coded image's bytes as
// the page's image stream, through the same frame. Gives
// kResultNotOurFormat for a JPEG a page cannot carry as it is.
[[nodiscard]] Result saveCodedPage(SaveRequest* request, const CodedImage* image,
                                   const SaveLimits& limits = {});
