// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/encryption.h"

#include "base/result.h"
#include "pdfwrite/stream/pdf_output.h"

#include <sys/random.h>

#include <cstring>
#include <new>

// Turns passwords into an encryption state, and writes the parts of the file that let a reader
// rebuild the same key. The order of calls matters: context.encryption.fileId must be filled, as
// by makeFileIdentifier, before setupEncryption, because the user entry and the file key both take
// it in. The dictionary, the /ID line and streamKey later read that one state, so changing it once
// streams are written would leave them under a key that no reader can derive.
Result setupEncryption(SaveContext& context, std::optional<std::string_view> userPassword,
                       std::optional<std::string_view> ownerPassword, int32_t use128BitKey,
                       int32_t permissions) {
    EncryptionState& state = context.encryption;
    if (!userPassword && !ownerPassword) {
        state.encrypted = false;
        return kResultOk;
    }
    const std::string_view user = userPassword.value_or(std::string_view(""));
    const std::string_view owner = ownerPassword.value_or(std::string_view(""));
    state.encrypted = true;
    state.use128Bit = use128BitKey != 0;
    // Version, revision and key length go together: 128-bit gives /V 2, /R 3 and 16 bytes,
    // otherwise /V 1, /R 2 and 5 bytes. writeEncryptDictionary works out the revision again from
    // use128Bit, so both places must agree.
    state.version = state.use128Bit ? 2 : 1;
    state.keyLength = state.use128Bit ? 16 : 5;
    state.permissions = permissions;
    const int revision = state.use128Bit ? 3 : 2;
    // The owner entry comes first, since the user entry and the file key are both computed from
    // it.
    state.ownerEntry = computeOwnerEntry(owner, user, revision, state.keyLength);
    state.userEntry = computeUserEntry(user, state.ownerEntry, permissions, state.fileId, revision,
                                       state.keyLength);
    state.key = computeFileKey(user, state.ownerEntry, permissions, state.fileId, revision,
                               state.keyLength);
    return kResultOk;
}

Result makeFileIdentifier(Digest16& identifier) {
    size_t filled = 0;
    while (filled < identifier.size()) {
        // getrandom may give fewer bytes than asked for, so the next call continues behind them:
        // after 10 bytes it asks for the remaining 6.
        const ssize_t got = getrandom(identifier.data() + filled, identifier.size() - filled, 0);
        if (got <= 0) {
            return kResultNoMemory;
        }
        filled += static_cast<size_t>(got);
    }
    return kResultOk;
}

std::string escapeLiteralString(const Entry32& bytes) {
    std::string out;
    // A byte becomes two characters at most, so 64 are enough for the 32 bytes of an entry.
    out.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes) {
        if (byte == '(' || byte == ')' || byte == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (byte == '\r') {
            // A PDF reader takes a bare carriage return inside a literal string for a line feed,
            // which would change the entry and make the password check fail.
            out.append("\\r");
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

Result writeEncryptDictionary(SaveContext& context, int32_t objectNumber) {
    const EncryptionState& state = context.encryption;
    std::string owner;
    std::string user;
    // Both strings are built before the first write, so a failed allocation leaves no half-written
    // object behind.
    try {
        owner = escapeLiteralString(state.ownerEntry);
        user = escapeLiteralString(state.userEntry);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    if (auto r = writeFormatted(context, "%d 0 obj\n<<\n/Filter /Standard\n/R %d\n/O (",
                                objectNumber, state.use128Bit ? 3 : 2);
        !r.ok())
        return r;
    // Written by length and not through a format, since the entry is binary and a zero byte would
    // end a "%s" early.
    if (auto r = writeBytes(context, owner.data(), owner.size()); !r.ok()) return r;
    if (auto r = writeFormatted(context, ")\n/U ("); !r.ok()) return r;
    if (auto r = writeBytes(context, user.data(), user.size()); !r.ok()) return r;
    // /Length counts bits: 5 bytes give 40 and 16 bytes give 128.
    return writeFormatted(context, ")\n/P %d /V %d /Length %d\n>>\nendobj\n", state.permissions,
                          state.version, state.keyLength * 8);
}

Result writeIdentifierLine(SaveContext& context) {
    char hex[2 * 16 + 1];
    for (size_t i = 0; i < 16; ++i) {
        // Two digits and a terminator go in at a time; the next pair overwrites the terminator,
        // and the last one ends the string at index 32.
        std::snprintf(hex + 2 * i, 3, "%02x", context.encryption.fileId[i]);
    }
    return writeFormatted(context, "/ID[<%s><00000000000000000000000000000000>]\n", hex);
}

size_t streamKey(const SaveContext& context, int32_t objectNumber, Digest16& key) {
    return objectKey(context.encryption.key, context.encryption.keyLength, objectNumber, 0, key);
}
