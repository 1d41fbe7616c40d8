// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilterResultText and pdffilterVersion (pdffilter/pdffilter.h): the
// words of a result code and the version this library was built as.
#include "base/result.h"

#include <pdffilter/pdffilter.h>

extern "C" const char* pdffilterResultText(int32_t code) {
    return resultMessage(code);
}

extern "C" const char* pdffilterVersion(void) {
    return PDFFILTER_VERSION_STRING;
}
