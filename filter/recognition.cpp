// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/recognition.h"

#include "base/little_endian.h"
#include "base/result.h"
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <cstring>
#include <string_view>

namespace {

// Sorts a file by its opening bytes and refuses PostScript that carries raster procedures.
// recognizeFormat reads a fixed block at the handle's current position and passes it to
// recognizeSignature, where the first matching test decides. checkRasterProcedures is a separate
// check that rewinds, reads a longer block and leaves the token count to hasRasterProcedures. Both
// readers move the handle's position, so a caller has to seek before reading the file from its
// start.
bool startsWith(const uint8_t* bytes, size_t count, std::string_view prefix) {
    return count >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

// Compared with a little-endian read, so the file itself begins with the bytes C5 D0 D3 C6.
constexpr uint32_t kDosEpsSignature = 0xC6D3D0C5u;
// In "%!PS-Adobe-3.0 EPSF-3.0" the first 14 characters and a space put EPSF at index 15.
constexpr size_t kEpsfOffset = 15;

} // namespace

Result recognizeSignature(const uint8_t* bytes, size_t count, int32_t infoFlags, FileKind* kind) {
    // This minimum also covers the fixed-offset reads below, which do no length check of their
    // own.
    if (bytes == nullptr || count < static_cast<size_t>(kSignatureBytes)) {
        return kResultReadFailed;
    }
    // PDF 2.0 files open like the 1.x versions; the digit after "%PDF-" is
    // the major version.
    if (startsWith(bytes, count, "%PDF-1.") || startsWith(bytes, count, "%PDF-2.")) {
        *kind = KindPdf;
        return kResultOk;
    }
    if (startsWith(bytes, count, "%!PS-Adobe") || startsWith(bytes, count, "%%!PS-Adobe")) {
        *kind = std::memcmp(bytes + kEpsfOffset, "EPSF", 4) == 0 ? KindEps : KindPostScriptDsc;
        return kResultOk;
    }
    const uint32_t first = littleEndian32(bytes);
    if (first == kDosEpsSignature) {
        *kind = KindEps;
        return kResultOk;
    }
    // Has to follow the Adobe test, because those headers begin with "%!" too.
    if (startsWith(bytes, count, "%!")) {
        *kind = KindPostScriptOther;
        return kResultOk;
    }
    // Tried last, so the host's wish to accept unknown data does not override a recognized
    // signature.
    if (infoFlags == kInfoFlagAcceptAsPostScript) {
        *kind = KindPostScriptOther;
        return kResultOk;
    }
    return kResultNotOurFormat;
}

Result recognizeFormat(int32_t fileHandle, const FileInfo* fileInfo, FileKind* kind) {
    uint8_t bytes[kSignatureBytes];
    if (kernelFileRead(fileHandle, bytes, kSignatureBytes) != kSignatureBytes) {
        return kResultReadFailed;
    }
    return recognizeSignature(bytes, sizeof bytes, fileInfo != nullptr ? fileInfo->infoFlags : 0,
                              kind);
}

bool hasRasterProcedures(const uint8_t* bytes, size_t count) {
    if (bytes == nullptr) {
        return false;
    }
    // The text ends at the first zero byte; only newline and space separate.
    const size_t limit = count < static_cast<size_t>(kRasterTestBytes) ? count : kRasterTestBytes;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, limit));
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                zero != nullptr ? zero - bytes : limit);
    int found = 0;
    bool first = true;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == '\n' || text[i] == ' ')) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != '\n' && text[i] != ' ') {
            ++i;
        }
        // Nothing but separators was left, so there is no further token.
        if (i == start) {
            break;
        }
        const std::string_view token = text.substr(start, i - start);
        if (first) {
            first = false;
            continue;
        }
        if (token == "/dopic" || token == "/picstr") {
            ++found;
        }
    }
    // Occurrences count, not distinct names: after the first token, "/dopic /picstr" and "/dopic
    // /dopic" both give 2.
    return found == 2;
}

Result checkRasterProcedures(int32_t fileHandle) {
    uint8_t bytes[kRasterTestBytes];
    if (kernelFileSeek(fileHandle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    // A short read is no error here: a file of fewer than 255 bytes is tested on what it has, and
    // an empty one passes.
    const int32_t n = kernelFileRead(fileHandle, bytes, kRasterTestBytes);
    if (n < 0) {
        return kResultReadFailed;
    }
    return hasRasterProcedures(bytes, static_cast<size_t>(n)) ? kResultNotOurFormat : kResultOk;
}
