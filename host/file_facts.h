// SPDX-License-Identifier: AGPL-3.0-or-later
// What a host learns about a document from bytes it reads itself, without
// the filter: whether it is a PDF, whether the PDF is encrypted, whether
// the filter wrote it.
#pragma once

namespace host {

// True when the file begins with one of the filter's own header pairs and
// its length stamp equals its length (base/own_file_format.h).
[[nodiscard]] bool isOwnFileOnDisk(const char* path);

// True when the file begins "%PDF-1.", the signature fltInfo takes as PDF.
[[nodiscard]] bool hasPdfSignature(const char* path);

// True when a PDF's trailer names an /Encrypt dictionary. The trailer (or
// cross-reference stream) of a PDF stands in its last part, or for a
// linearised file also in its first: the first and the last 64 KiB are
// searched for the key.
[[nodiscard]] bool hasEncryptEntry(const char* path);

} // namespace host
