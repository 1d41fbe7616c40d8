// SPDX-License-Identifier: AGPL-3.0-or-later
// Reads a PDF's /Encrypt entries and /ID exactly as they stand in the file,
// through a cross-reference table of the library's own on a plain file
// stream, before any document is opened.
#pragma once

#include "pdfcrypt/file_security.h"

enum class RawReadOutcome {
    Unreadable,   // no cross-reference table could be read or rebuilt
    NotEncrypted, // the trailer's /Encrypt is not a dictionary
    Encrypted,    // entries filled (entries.wellFormed tells whether usable)
};

[[nodiscard]] RawReadOutcome readEncryptionEntries(const char* fileName,
                                                   EncryptionEntries* entries);
