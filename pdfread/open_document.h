// SPDX-License-Identifier: AGPL-3.0-or-later
// Opening an existing PDF with passwords under this filter's rules, on the
// PDF library's core. The library reads the file and its cross-reference
// table; whether a password opens an encrypted file is decided here first,
// from the file's own /Encrypt entries, and only then is the library asked
// to open the document with the password that passed, in the role in which
// it passed.
//
// Reading (any access purpose but kAccessAddPage) takes every revision of
// the standard handler, 2 to 6 (reading_authentication.h), and a password
// in either role: the user password, then the owner password. Adding a page
// (to a file this filter wrote) keeps the rules of file_security.h: an owner
// password given as the user password does not open a file, and the user
// password is refused when the permissions forbid it. Both honour the
// required revision.
//
// Each document resolves its objects through its own table; nothing is
// shared between documents open on different threads.
#pragma once

#include "base/result.h"
#include "pdfcrypt/file_security.h"

#include <cstdint>
#include <memory>

class PDFDoc;
class Catalog;

class PdfDocument {
  public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The cross-reference table was read (or rebuilt), the encryption check
    // passed and the catalog is valid. When true, document() and catalog()
    // are not null.
    [[nodiscard]] bool ok() const { return ok_; }
    // The trailer holds an /Encrypt dictionary, whether or not the opening
    // succeeded; after a failure it tells a password failure from damage.
    [[nodiscard]] bool encrypted() const { return encrypted_; }
    // kPermissionsUnencrypted, or /P of the /Encrypt dictionary.
    [[nodiscard]] int32_t permissions() const { return security_.permissions; }
    // The file's key inputs and the password that passed (ok() documents
    // opened for adding a page; a reading fills encrypted, revision,
    // permissions and ownerAuthenticated only).
    [[nodiscard]] const FileSecurity& security() const { return security_; }

    [[nodiscard]] PDFDoc* document() const { return document_.get(); }
    [[nodiscard]] Catalog* catalog() const;

  private:
    friend std::unique_ptr<PdfDocument> openPdfDocument(const char*, const char*, const char*,
                                                        int32_t, int32_t) noexcept;
    std::unique_ptr<PDFDoc> document_;
    FileSecurity security_;
    bool ok_ = false;
    bool encrypted_ = false;
};

// Opens fileName (opened by name, never from memory). A null or empty
// password counts as none (the empty password). accessPurpose is
// kAccessAddPage or any other value for reading; requiredRevision 0 accepts
// any revision, a value above 0 must equal the file's /R. Gives null only
// when the document object cannot be created; otherwise a document whose
// ok() and encrypted() tell the outcome. Closing = destroying it.
[[nodiscard]] std::unique_ptr<PdfDocument>
openPdfDocument(const char* fileName, const char* ownerPassword, const char* userPassword,
                int32_t accessPurpose, int32_t requiredRevision) noexcept;

// The longest file name the save path's check accepts (its buffer holds 260
// characters with the terminating zero).
inline constexpr size_t kMaxTargetNameLength = 259;

// The save path's check of an existing target that this filter wrote: opens
// it for adding a page with the request's passwords (null or empty = none)
// and use128BitKey as the required revision. Gives
//   1     the file opens; security describes its key inputs (encrypted 0
//         for a file without encryption opened without passwords), so the
//         new section can be encrypted with the file's own key;
//   -13   the name is missing or longer than kMaxTargetNameLength, or
//         passwords were given for a file that is not encrypted (an update
//         section cannot encrypt an existing file);
//   -1    the document object cannot be created;
//   -722  encrypted and not opened with the passwords given;
//   -721  encrypted and not opened without passwords (password required);
//   -728  the file cannot be read as a PDF.
[[nodiscard]] Result checkTargetPasswords(const char* fileName, const char* userPassword,
                                          const char* ownerPassword, int32_t use128BitKey,
                                          FileSecurity* security);
