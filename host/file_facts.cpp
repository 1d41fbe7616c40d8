// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/file_facts.h"

#include "base/own_file_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace host {

namespace {

// Answers questions about a file from its raw bytes, without parsing it. Each public function
// opens the file itself and closes it through FilePtr on every return. They read pieces with
// readAt, and a file that cannot be opened or is too short gives false.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

constexpr size_t kEncryptSearchWindow = 64 * 1024;

// Reads up to count bytes at offset (negative: from the end).
std::vector<char> readAt(FILE* file, long offset, size_t count) {
    std::vector<char> bytes(count);
    // A negative offset counts back from the end; if it reaches before the start, the seek fails
    // and the result is empty.
    if (std::fseek(file, offset, offset < 0 ? SEEK_END : SEEK_SET) != 0) {
        return {};
    }
    // Shrinks to what was really read, so callers detect a short file by the size.
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    return bytes;
}

// "/Encrypt" followed by a delimiter or white space, so that a key such as
// /EncryptMetadata does not count.
bool namesEncrypt(const std::vector<char>& bytes) {
    constexpr std::string_view key = "/Encrypt";
    const std::string_view text(bytes.data(), bytes.size());
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const size_t next = at + key.size();
        if (next >= text.size()) {
            return false;
        }
        const char c = text[next];
        // strchr also finds the terminating zero of its list, so a NUL byte after the key counts
        // as white space too.
        if (std::strchr(" \t\r\n\f/<[(", c) != nullptr || (c >= '0' && c <= '9')) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isOwnFileOnDisk(const char* path) {
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return false;
    }
    const std::vector<char> head = readAt(file.get(), 0, kLengthStampOffset + 4);
    if (head.size() != kLengthStampOffset + 4) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    if (!isOwnHeader(bytes, head.size())) {
        return false;
    }
    const uint32_t stamp = littleEndian32(bytes + kLengthStampOffset);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    // The stamp has 32 bits, so the length is cut to 32 bits before they are compared.
    return static_cast<uint32_t>(std::ftell(file.get())) == stamp;
}

bool hasPdfSignature(const char* path) {
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return false;
    }
    const std::vector<char> head = readAt(file.get(), 0, 7);
    return head.size() == 7 && std::memcmp(head.data(), "%PDF-1.", 7) == 0;
}

bool hasEncryptEntry(const char* path) {
    FilePtr file(std::fopen(path, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const long size = std::ftell(file.get());
    if (size <= 0) {
        return false;
    }
    if (namesEncrypt(readAt(file.get(), 0, kEncryptSearchWindow))) {
        return true;
    }
    // The first search has already covered a file this small.
    if (static_cast<size_t>(size) <= kEncryptSearchWindow) {
        return false;
    }
    // The file is longer than the window here, so the seek stays inside it. For 100 KiB the search
    // starts at 36 KiB and overlaps the first by 28 KiB; beyond 128 KiB the middle is not
    // searched.
    return namesEncrypt(
        readAt(file.get(), -static_cast<long>(kEncryptSearchWindow), kEncryptSearchWindow));
}

} // namespace host
