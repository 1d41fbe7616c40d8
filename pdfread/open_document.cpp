// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfread/open_document.h"

#include "base/result.h"
#include "pdfcrypt/reading_authentication.h"
#include "pdfread/poppler_messages.h"
#include "pdfread/raw_entries.h"

#include <Catalog.h>
#include <ErrorCodes.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The view borrows the caller's characters, so they must outlive it. Null needs its own case
// because a string_view cannot be built from a null pointer.
std::string_view passwordOf(const char* password) {
    return password != nullptr ? std::string_view(password) : std::string_view();
}

// The result holds a value even for an empty password, so an empty password that passed reaches
// the library as a present slot of length 0, not as std::nullopt.
std::optional<GooString> librarySlot(std::string_view password) {
    return GooString(password.data(), password.size());
}

// The library's own opening. Only a password that already passed is given;
// the other slot stays absent.
std::unique_ptr<PDFDoc> openWithLibrary(const char* fileName, const std::optional<GooString>& owner,
                                        const std::optional<GooString>& user) {
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(fileName), owner, user);
}

bool libraryOpened(const PDFDoc& document) {
    // getCatalog() is null for a document that did not open.
    return document.isOk() && document.getCatalog() != nullptr && document.getCatalog()->isOk();
}

bool given(const char* password) {
    return password != nullptr && *password != '\0';
}

// Reading: the user password (the empty one when none is given) in either
// role, then a given owner password in either role. Fills the role and the
// password that passed.
bool authenticateReading(const EncryptionEntries& entries, const char* ownerPassword,
                         const char* userPassword, PasswordRole* role, std::string_view* passed) {
    // The user password goes first and the first pass ends the loop: with a null user password and
    // the owner password "x", a file that accepts the empty password opens with that one and "x"
    // is not tried.
    const int candidates = given(ownerPassword) ? 2 : 1;
    for (int i = 0; i < candidates; ++i) {
        *passed = passwordOf(i == 0 ? userPassword : ownerPassword);
        *role = authenticateForReading(entries, *passed);
        if (*role != PasswordRole::Refused) {
            return true;
        }
    }
    return false;
}

FileSecurity readingSecurity(const EncryptionEntries& entries, PasswordRole role) {
    FileSecurity security;
    security.encrypted = 1;
    security.revision = entries.revision;
    security.permissions = entries.permissions;
    security.ownerAuthenticated = role == PasswordRole::Owner ? 1 : 0;
    return security;
}

} // namespace

// Defined here, where PDFDoc is a complete type; the header only declares it, and destroying the
// unique_ptr needs the full class.
PdfDocument::PdfDocument() = default;
PdfDocument::~PdfDocument() = default;

Catalog* PdfDocument::catalog() const {
    return ok_ ? document_->getCatalog() : nullptr;
}

std::unique_ptr<PdfDocument> openPdfDocument(const char* fileName, const char* ownerPassword,
                                             const char* userPassword, int32_t accessPurpose,
                                             int32_t requiredRevision) noexcept {
    if (fileName == nullptr) {
        return nullptr;
    }
    try {
        silencePopplerMessages();
        auto opened = std::make_unique<PdfDocument>();
        opened->security_.permissions = kPermissionsUnencrypted;

        // Most files are not encrypted: one reading by the library settles
        // those. Only encrypted ones are read again, raw, for the check.
        opened->document_ = openWithLibrary(fileName, std::nullopt, std::nullopt);
        const PDFDoc& first = *opened->document_;
        // An encrypted file can open without a password when its user password is empty, so a
        // successful opening still asks the table; after a failure, errEncrypted tells encryption
        // from damage.
        const bool libraryEncrypted =
            first.isOk() ? first.getXRef() != nullptr && first.getXRef()->isEncrypted()
                         : first.getErrorCode() == errEncrypted;
        if (!libraryEncrypted) {
            opened->ok_ = libraryOpened(first);
            return opened;
        }
        // The reference first dangles from here on, and the early returns below leave document_
        // null.
        opened->document_.reset();
        opened->encrypted_ = true;

        EncryptionEntries entries;
        if (readEncryptionEntries(fileName, &entries) != RawReadOutcome::Encrypted) {
            return opened; // encryption that cannot be examined here is not opened
        }
        opened->security_.permissions = entries.permissions;
        // A mismatch is settled before any password is tried: required revision 3 against /R 2
        // returns encrypted but not ok, which checkTargetPasswords reports as a wrong or missing
        // password.
        if (requiredRevision > 0 && requiredRevision != entries.revision) {
            return opened;
        }
        if (accessPurpose != kAccessAddPage) {
            PasswordRole role = PasswordRole::Refused;
            std::string_view password;
            if (!authenticateReading(entries, ownerPassword, userPassword, &role, &password)) {
                return opened;
            }
            const std::optional<GooString> slot = librarySlot(password);
            // The role that passed picks the slot, not the parameter it came in: an owner password
            // given as userPassword goes into the owner slot.
            opened->document_ = role == PasswordRole::Owner
                                    ? openWithLibrary(fileName, slot, std::nullopt)
                                    : openWithLibrary(fileName, std::nullopt, slot);
            opened->ok_ = libraryOpened(*opened->document_);
            if (opened->ok_) {
                opened->security_ = readingSecurity(entries, role);
            }
            return opened;
        }
        FileSecurity passed;
        if (!authenticatePasswords(entries, passwordOf(ownerPassword), passwordOf(userPassword),
                                   accessPurpose, requiredRevision, &passed)) {
            return opened;
        }
        if (passed.ownerAuthenticated != 0) {
            opened->document_ =
                openWithLibrary(fileName, librarySlot(passwordOf(ownerPassword)), std::nullopt);
        } else {
            opened->document_ =
                openWithLibrary(fileName, std::nullopt, librarySlot(passwordOf(userPassword)));
        }
        opened->ok_ = libraryOpened(*opened->document_);
        if (opened->ok_) {
            opened->security_ = passed;
        }
        return opened;
    } catch (...) {
        // The function is noexcept, so an exception that left it would end the process; it becomes
        // null instead.
        return nullptr;
    }
}

Result checkTargetPasswords(const char* fileName, const char* userPassword,
                            const char* ownerPassword, int32_t use128BitKey,
                            FileSecurity* security) {
    if (fileName == nullptr || security == nullptr ||
        std::strlen(fileName) > kMaxTargetNameLength) {
        return kResultInvalidRequest;
    }
    const bool passwordGiven = (userPassword != nullptr && *userPassword != '\0') ||
                               (ownerPassword != nullptr && *ownerPassword != '\0');
    // The two passwords change places here: openPdfDocument takes the owner's first.
    const std::unique_ptr<PdfDocument> document =
        openPdfDocument(fileName, ownerPassword, userPassword, kAccessAddPage, use128BitKey);
    if (!document) {
        return kResultNoMemory;
    }
    if (document->ok()) {
        // Without encryption no password was tested, so the opening succeeds whatever was given
        // and the refusal has to come here.
        if (!document->encrypted() && passwordGiven) {
            return kResultInvalidRequest;
        }
        *security = document->security();
        return kResultOk;
    }
    if (document->encrypted()) {
        return passwordGiven ? kResultWrongPassword : kResultPasswordRequired;
    }
    return kResultDamaged;
}
