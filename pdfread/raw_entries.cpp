// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfread/raw_entries.h"

#include <Object.h>
#include <Stream.h>
#include <XRef.h>
#include <goo/gfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The tail that holds "startxref" and its offset.
constexpr int kTailBytes = 1024;

// The offset after the last "startxref" in the file's tail, or 0 when there
// is none; 0 makes the library rebuild the table by scanning the file.
Goffset startXrefOffset(const GooFile& file) {
    const Goffset size = file.size();
    if (size <= 0) {
        return 0;
    }
    const Goffset from = std::max<Goffset>(0, size - kTailBytes);
    char tail[kTailBytes];
    const int count = file.read(tail, static_cast<int>(size - from), from);
    if (count <= 0) {
        return 0;
    }
    const std::string_view text(tail, static_cast<size_t>(count));
    const size_t at = text.rfind("startxref");
    if (at == std::string_view::npos) {
        return 0;
    }
    size_t i = at + 9;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) {
        ++i;
    }
    Goffset offset = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (offset > (size - (text[i] - '0')) / 10) {
            return 0; // beyond the file
        }
        offset = offset * 10 + (text[i] - '0');
        digits = true;
        ++i;
    }
    return digits && offset < size ? offset : 0;
}

bool copyString32(const Object& value, Entry32* out) {
    if (!value.isString() || value.getString()->getLength() != 32) {
        return false;
    }
    std::memcpy(out->data(), value.getString()->c_str(), 32);
    return true;
}

// /P is a signed 32-bit integer; some writers give it unsigned, which the
// library reads as a 64-bit integer.
bool readPermissions(const Object& value, int32_t* out) {
    if (value.isInt()) {
        *out = value.getInt();
        return true;
    }
    if (value.isInt64() && value.getInt64() >= 0 && value.getInt64() <= 0xFFFFFFFFll) {
        *out = static_cast<int32_t>(static_cast<uint32_t>(value.getInt64()));
        return true;
    }
    return false;
}

std::vector<uint8_t> bytesOf(const Object& value) {
    if (!value.isString()) {
        return {};
    }
    const GooString* text = value.getString();
    const auto* data = reinterpret_cast<const uint8_t*>(text->c_str());
    return {data, data + text->getLength()};
}

// A key length given in bytes (5 to 16), as most writers put it in a crypt
// filter, or in bits (40 to 128); 0 for anything else.
int32_t keyBytesOf(const Object& length) {
    if (!length.isInt()) {
        return 0;
    }
    const int value = length.getInt();
    if (value >= 5 && value <= 16) {
        return value;
    }
    return value >= 40 && value <= 128 && value % 8 == 0 ? value / 8 : 0;
}

// The key bytes of the crypt filter named by /StmF, or by /StrF when the
// streams are left unencrypted (/Identity, the default).
int32_t filterKeyBytes(const Object& encrypt) {
    const Object filters = encrypt.dictLookup("CF");
    if (!filters.isDict()) {
        return 0;
    }
    for (const char* key : {"StmF", "StrF"}) {
        const Object name = encrypt.dictLookup(key);
        if (!name.isName() || std::strcmp(name.getName(), "Identity") == 0) {
            continue;
        }
        const Object filter = filters.dictLookup(name.getName());
        if (!filter.isDict()) {
            continue;
        }
        const Object method = filter.dictLookup("CFM");
        if (method.isName("AESV2")) {
            return 16;
        }
        if (method.isName("V2")) {
            return keyBytesOf(filter.dictLookup("Length"));
        }
    }
    return 0;
}

void readEntries(const Object& encrypt, Object* trailer, EncryptionEntries* entries) {
    *entries = EncryptionEntries{};
    entries->ownerBytes = bytesOf(encrypt.dictLookup("O"));
    entries->userBytes = bytesOf(encrypt.dictLookup("U"));
    entries->ownerKeyBytes = bytesOf(encrypt.dictLookup("OE"));
    entries->userKeyBytes = bytesOf(encrypt.dictLookup("UE"));
    const Object length = encrypt.dictLookup("Length");
    if (length.isInt()) {
        entries->keyBits = length.getInt();
    }
    entries->filterKeyBytes = filterKeyBytes(encrypt);
    const Object metadata = encrypt.dictLookup("EncryptMetadata");
    entries->encryptMetadata = !metadata.isBool() || metadata.getBool();
    const Object revision = encrypt.dictLookup("R");
    if (revision.isInt()) {
        entries->revision = revision.getInt();
    }
    bool good = copyString32(encrypt.dictLookup("O"), &entries->ownerEntry);
    good = copyString32(encrypt.dictLookup("U"), &entries->userEntry) && good;
    entries->permissionsRead = readPermissions(encrypt.dictLookup("P"), &entries->permissions);
    good = entries->permissionsRead && good;
    const Object id = trailer->dictLookup("ID");
    if (id.isArray() && id.arrayGetLength() >= 1) {
        const Object first = id.arrayGet(0);
        entries->hasFileId = first.isString();
        entries->fileIdBytes = bytesOf(first);
        if (first.isString() && first.getString()->getLength() == 16) {
            std::memcpy(entries->fileId.data(), first.getString()->c_str(), 16);
        } else {
            good = false;
        }
    } else {
        good = false;
    }
    entries->wellFormed = good;
}

} // namespace

RawReadOutcome readEncryptionEntries(const char* fileName, EncryptionEntries* entries) {
    std::unique_ptr<GooFile> file = GooFile::open(std::string(fileName));
    if (!file) {
        return RawReadOutcome::Unreadable;
    }
    // The table does not own its stream: the stream outlives it.
    auto stream = std::make_unique<FileStream>(file.get(), 0, false, file->size(), Object(objNull));
    auto xref = std::make_unique<XRef>(stream.get(), startXrefOffset(*file));
    if (!xref->isOk()) {
        return RawReadOutcome::Unreadable;
    }
    Object* trailer = xref->getTrailerDict();
    if (trailer == nullptr || !trailer->isDict()) {
        return RawReadOutcome::Unreadable;
    }
    // Nothing is decrypted: the table has no encryption parameters set.
    const Object encrypt = trailer->dictLookup("Encrypt");
    if (!encrypt.isDict()) {
        return RawReadOutcome::NotEncrypted;
    }
    readEntries(encrypt, trailer, entries);
    return RawReadOutcome::Encrypted;
}
