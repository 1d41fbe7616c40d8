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

void readEntries(const Object& encrypt, Object* trailer, EncryptionEntries* entries) {
    *entries = EncryptionEntries{};
    const Object revision = encrypt.dictLookup("R");
    if (revision.isInt()) {
        entries->revision = revision.getInt();
    }
    bool good = copyString32(encrypt.dictLookup("O"), &entries->ownerEntry);
    good = copyString32(encrypt.dictLookup("U"), &entries->userEntry) && good;
    good = readPermissions(encrypt.dictLookup("P"), &entries->permissions) && good;
    const Object id = trailer->dictLookup("ID");
    if (id.isArray() && id.arrayGetLength() >= 1) {
        const Object first = id.arrayGet(0);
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
