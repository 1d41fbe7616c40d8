// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's save format codes: which PDF variant a save request asks for.
// The request's depth then chooses among the variants a code allows.
// C and C++, like pdffilter/records.h.
#ifndef PDFFILTER_FORMAT_CODES_H
#define PDFFILTER_FORMAT_CODES_H

#include <pdffilter/records.h>

PDFFILTER_CONSTANT(kSaveFormatUncompressed, 146)
PDFFILTER_CONSTANT(kSaveFormatFaxG3, 147)
PDFFILTER_CONSTANT(kSaveFormatFaxG3D2, 148)
PDFFILTER_CONSTANT(kSaveFormatFaxG4, 149)
PDFFILTER_CONSTANT(kSaveFormatJpeg, 150)
PDFFILTER_CONSTANT(kSaveFormatJpeg1, 151)
PDFFILTER_CONSTANT(kSaveFormatJpeg2, 152)
PDFFILTER_CONSTANT(kSaveFormatLzw, 179)
PDFFILTER_CONSTANT(kSaveFormatJbig2, 188)

#endif
