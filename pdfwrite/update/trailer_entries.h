// SPDX-License-Identifier: AGPL-3.0-or-later
// The security entries of a file's newest trailer (/Encrypt and /ID), which
// every later section of an encrypted file must repeat.
#pragma once

#include "base/result.h"
#include "pdfcrypt/security_handler.h"

#include <cstdint>
#include <string>

struct TrailerSecurity {
    bool encrypted = false;
    std::string encryptEntry; // "/Encrypt 4 0 R", as the file writes it
    std::string idEntry;      // "/ID[<...><...>]", as the file writes it (may be empty)
    bool hasFileId = false;
    Digest16 fileId{}; // the first /ID element
};

// Reads the newest trailer (the last "trailer" keyword within the file's
// last 4,096 bytes) and takes its entries. Gives 1 (also when the trailer
// has none), kResultReadFailed, or kResultNotOwnFile when there is no
// trailer or an entry does not read. The position is restored.
[[nodiscard]] Result readTrailerSecurity(int32_t file, TrailerSecurity* security);
