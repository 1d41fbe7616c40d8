// SPDX-License-Identifier: AGPL-3.0-or-later
// Opening encrypted PDFs under the filter's password and permission rules,
// on files with the writer's entries and on files encrypted by qpdf, and the
// save path's check with the key inputs it hands on.
#include "pdf_fixture.h"
#include "pdfread/open_document.h"
#include "pdfread/page_inspection.h"

#include "base/result.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using fixture::Encryption;
using fixture::PdfLayout;

// The base value clears the permission bits 1 to 6 and 9 to 12. Adding 0x8 sets bit 4 alone among
// them, which allows changing the contents.
constexpr int32_t kModifyOnly = static_cast<int32_t>(0xFFFFF0C0u | 0x8);
// 0x400 is bit 11, assembling the document, which has a meaning of its own only from revision 3
// on.
constexpr int32_t kAssembleOnly = static_cast<int32_t>(0xFFFFF0C0u | 0x400);
// 0x4 is bit 3, printing. The file still grants something, but nothing that lets a page be added.
constexpr int32_t kNeither = static_cast<int32_t>(0xFFFFF0C0u | 0x4);

// Writes a one-page file with the given encryption and returns its path. The same name in the same
// folder gives the same path, so loops that reuse a name replace the file of the round before.
std::string writeEncrypted(const testsupport::ScratchFolder& folder, const std::string& name,
                           const Encryption& encryption) {
    PdfLayout spec;
    spec.pages.push_back({"[0 0 612 792]"});
    spec.ownHeader = true;
    spec.encrypted = true;
    spec.encryption = encryption;
    const std::string path = folder.file(name);
    testsupport::writeFile(path, fixture::buildPdf(spec));
    return path;
}

// A plain one-page file that qpdf encrypted with AES-256 (revision 6), user
// password "usr", owner password "own"; "" where qpdf failed.
std::string qpdfAes256File(const testsupport::ScratchFolder& folder, const std::string& name) {
    PdfLayout plain;
    plain.pages = {{"[0 0 300 400]"}};
    const std::string in = folder.file("plain.pdf");
    testsupport::writeFile(in, fixture::buildPdf(plain));
    const std::string out = folder.file(name);
    // Only exit status 0 counts. A run that ends with a warning also gives "", so callers check
    // for an empty path before they use it.
    return testsupport::runCommand("qpdf --encrypt usr own 256 -- " + in + " " + out) == 0 ? out
                                                                                           : "";
}

std::string hexOf(const uint8_t* bytes, size_t count) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        // Two digits and the terminating zero fill the buffer exactly. The leading zero matters:
        // byte 0x0a must become "0a" for the text to line up with the key that qpdf prints.
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

// Asks for page 1 and keeps only the result code. Tests that need the page count or size call
// inspectPdfPage themselves.
Result inspect(const std::string& path, const char* password) {
    PdfPageFacts facts;
    return inspectPdfPage(path.c_str(), &facts, 72, 72, 1, password, true);
}

// Also under a document hold: a document kept open with one password
// answers no call with another.
TEST(OpenDocument, InspectionTakesItsPasswordInEitherRole) {
    testsupport::ScratchFolder folder;
    for (const bool held : {false, true}) {
        for (const int revision : {2, 3}) {
            SCOPED_TRACE(testing::Message() << revision << (held ? " held" : ""));
            // A hold spans one round only, since the next round writes a file of another revision
            // under the same name. The end call at the bottom of the loop pairs with this one.
            if (held) {
                beginPdfDocumentHold();
            }
            const std::string path =
                writeEncrypted(folder, "ab.pdf", {revision, kModifyOnly, "A", "B"});
            EXPECT_EQ(inspect(path, "A"), kResultOk);
            // The repeated call matters under a hold, where a document may already be open: it
            // must give the same answer as the first.
            EXPECT_EQ(inspect(path, "A"), kResultOk);
            // Reading takes the one password in either role.
            EXPECT_EQ(inspect(path, "B"), kResultOk);
            // The user password is "A", so the file does not open without one. A call that gives
            // no password gets the damaged code, and only a password that was tried and failed
            // gets the wrong-password code.
            EXPECT_EQ(inspect(path, nullptr), kResultDamaged);
            EXPECT_EQ(inspect(path, "wrong"), kResultWrongPassword);
            // A correct password must still work after the two refusals, so a failed attempt may
            // leave nothing behind that blocks the next one.
            EXPECT_EQ(inspect(path, "B"), kResultOk);

            // Only an owner password: the empty user password opens it.
            const std::string ownerOnly =
                writeEncrypted(folder, "b.pdf", {revision, kNeither, "", "B"});
            EXPECT_EQ(inspect(ownerOnly, nullptr), kResultOk);
            if (held) {
                endPdfDocumentHold();
            }
        }
    }
}

// The file always has user password "A" and owner password "B"; the cases vary what is offered.
// The owner password passes whatever the permissions say. The user password needs the modify bit
// in revision 2, and either modify or assemble in revision 3.
TEST(OpenDocument, AddingPagesFollowsThePermissions) {
    testsupport::ScratchFolder folder;
    struct Case {
        const char* name;
        int revision;
        int32_t permissions;
        const char* user;
        const char* owner;
        // The revision the caller insists on, where 0 accepts either. The match is exact in both
        // directions: a revision 2 file fails when 3 is required, and a revision 3 file fails when
        // 1 is.
        int32_t required;
        int32_t expected;
    };
    // Unlike reading, this check keeps the roles apart: "B" offered as the user password is
    // refused. Empty strings count as no password, so they give the password-required code and not
    // the wrong-password one.
    const Case cases[] = {
        {"r2 user, modify allowed", 2, kModifyOnly, "A", nullptr, 0, kResultOk.code()},
        {"r2 user, modify refused", 2, kNeither, "A", nullptr, 0, kResultWrongPassword.code()},
        {"r2 user, assemble is not enough", 2, kAssembleOnly, "A", nullptr, 0,
         kResultWrongPassword.code()},
        {"r2 owner, modify refused", 2, kNeither, nullptr, "B", 0, kResultOk.code()},
        {"r2 owner as user", 2, kNeither, "B", nullptr, 0, kResultWrongPassword.code()},
        {"r3 user, assemble allowed", 3, kAssembleOnly, "A", nullptr, 0, kResultOk.code()},
        {"r3 user, modify allowed", 3, kModifyOnly, "A", nullptr, 0, kResultOk.code()},
        {"r3 user, neither", 3, kNeither, "A", nullptr, 0, kResultWrongPassword.code()},
        {"r3 owner, neither", 3, kNeither, nullptr, "B", 0, kResultOk.code()},
        {"r3 both given", 3, kNeither, "A", "B", 0, kResultOk.code()},
        {"r2 file, revision 3 required", 2, kModifyOnly, "A", "B", 3, kResultWrongPassword.code()},
        {"r3 file, revision 3 required", 3, kModifyOnly, "A", "B", 3, kResultOk.code()},
        {"r3 file, revision 1 required", 3, kModifyOnly, nullptr, "B", 1,
         kResultWrongPassword.code()},
        {"no password", 2, kModifyOnly, nullptr, nullptr, 0, kResultPasswordRequired.code()},
        {"empty passwords", 3, kModifyOnly, "", "", 0, kResultPasswordRequired.code()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            writeEncrypted(folder, "t.pdf", {c.revision, c.permissions, "A", "B"});
        FileSecurity security;
        EXPECT_EQ(checkTargetPasswords(path.c_str(), c.user, c.owner, c.required, &security),
                  c.expected);
    }
}

// The empty user password opens such a file, but with user rights only, so the permission bits
// still decide. That is why ownerAuthenticated stays 0 in the allowed case. The refused case asks
// for a password, as none was given that could be wrong.
TEST(OpenDocument, OwnerOnlyFileOpensForAddingWithoutPasswords) {
    testsupport::ScratchFolder folder;
    const std::string allowed = writeEncrypted(folder, "o1.pdf", {3, kModifyOnly, "", "B"});
    FileSecurity security;
    ASSERT_EQ(checkTargetPasswords(allowed.c_str(), nullptr, nullptr, 0, &security), kResultOk);
    EXPECT_EQ(security.encrypted, 1);
    EXPECT_EQ(security.ownerAuthenticated, 0);
    const std::string refused = writeEncrypted(folder, "o2.pdf", {3, kNeither, "", "B"});
    EXPECT_EQ(checkTargetPasswords(refused.c_str(), nullptr, nullptr, 0, &security),
              kResultPasswordRequired);
}

// The save path encrypts with what this check hands on, so each field must equal the file's own
// value. The two roles may differ in ownerAuthenticated and in nothing else.
TEST(OpenDocument, KeyInputsAreTheFilesOwn) {
    testsupport::ScratchFolder folder;
    for (const int revision : {2, 3}) {
        SCOPED_TRACE(revision);
        // The fixture writes 40-bit keys for revision 2 and 128-bit keys for revision 3 when no
        // length is set.
        const int keyLength = revision == 2 ? 5 : 16;
        const std::string path =
            writeEncrypted(folder, "k.pdf", {revision, kModifyOnly, "user", "owner"});
        const Entry32 owner = computeOwnerEntry("owner", "user", revision, keyLength);
        const Digest16 key =
            computeFileKey("user", owner, kModifyOnly, fixture::kFixtureId, revision, keyLength);

        // Through the owner password the user password is recovered from /O.
        for (const bool asOwner : {true, false}) {
            FileSecurity s;
            ASSERT_EQ(checkTargetPasswords(path.c_str(), asOwner ? nullptr : "user",
                                           asOwner ? "owner" : nullptr, 0, &s),
                      kResultOk);
            EXPECT_EQ(s.encrypted, 1);
            EXPECT_EQ(s.ownerAuthenticated, asOwner ? 1 : 0);
            EXPECT_EQ(s.revision, revision);
            EXPECT_EQ(s.algorithmRevision, revision);
            EXPECT_EQ(s.keyLength, keyLength);
            EXPECT_EQ(s.permissions, kModifyOnly);
            EXPECT_EQ(s.ownerEntry, owner);
            EXPECT_EQ(s.fileId, fixture::kFixtureId);
            // The password is handed on in its padded 32-byte form, even when the caller gave only
            // the owner password.
            EXPECT_EQ(s.userPassword, padPassword("user"));
            // Only the first keyLength bytes are the key, 5 for revision 2 and 16 for revision 3.
            // The rest of the array is left out of the comparison.
            EXPECT_EQ(0, std::memcmp(s.fileKey.data(), key.data(), static_cast<size_t>(keyLength)));
        }
    }
}

TEST(OpenDocument, MalformedEntriesNeverOpen) {
    testsupport::ScratchFolder folder;
    Encryption shortOwner{2, kModifyOnly, "A", "B"};
    // One byte short of the 32 that /O must have. The file key is derived from /O, so the user
    // password cannot open the file either, although it is the right one.
    shortOwner.ownerEntryLength = 31;
    const std::string path = writeEncrypted(folder, "o31.pdf", shortOwner);
    EXPECT_EQ(inspect(path, "A"), kResultWrongPassword);
    // With no password given the result is the damaged code, the same as for a sound file that
    // needs a password.
    EXPECT_EQ(inspect(path, nullptr), kResultDamaged);
    FileSecurity security;
    EXPECT_EQ(checkTargetPasswords(path.c_str(), "A", "B", 0, &security), kResultWrongPassword);
}

TEST(OpenDocument, TargetCheckRefusals) {
    testsupport::ScratchFolder folder;
    FileSecurity security;
    // A name that does not fit is refused, never cut to another name.
    const std::string longName = folder.file(std::string(kMaxTargetNameLength, 'n'));
    // The last part of the path alone has kMaxTargetNameLength characters, so with the folder in
    // front the whole path is over the limit. A null path gets the same refusal.
    EXPECT_EQ(checkTargetPasswords(longName.c_str(), "A", nullptr, 0, &security),
              kResultInvalidRequest);
    EXPECT_EQ(checkTargetPasswords(nullptr, "A", nullptr, 0, &security), kResultInvalidRequest);

    PdfLayout plain;
    plain.pages.push_back({});
    plain.ownHeader = true;
    const std::string path = folder.file("plain.pdf");
    testsupport::writeFile(path, fixture::buildPdf(plain));
    // Passwords cannot encrypt an existing plain file.
    EXPECT_EQ(checkTargetPasswords(path.c_str(), "A", nullptr, 0, &security),
              kResultInvalidRequest);
    // An empty owner password counts as none, so the plain file passes here while "A" was refused
    // just above. The result then reports no encryption and the permissions of an unencrypted
    // file.
    ASSERT_EQ(checkTargetPasswords(path.c_str(), nullptr, "", 0, &security), kResultOk);
    EXPECT_EQ(security.encrypted, 0);
    EXPECT_EQ(security.permissions, kPermissionsUnencrypted);

    const std::string damaged = folder.file("damaged.pdf");
    testsupport::writeFile(damaged, std::string("%PDF-1.2\n%dhi9hklfrp25\nnothing here\n"));
    // The text has a header but no objects and no trailer. The damage is reported as such even
    // though a password was given, and is not taken for a wrong password.
    EXPECT_EQ(checkTargetPasswords(damaged.c_str(), "A", nullptr, 0, &security), kResultDamaged);
}

TEST(OpenDocument, QpdfEncryptedFiles) {
    if (!testsupport::haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf missing";
    }
    testsupport::ScratchFolder folder;
    PdfLayout plain;
    plain.pages = {{"[0 0 300 400]"}, {"[0 0 500 600]"}};
    const std::string source = folder.file("plain.pdf");
    testsupport::writeFile(source, fixture::buildPdf(plain));
    struct Variant {
        const char* name;
        const char* arguments;
    };
    // The first two variants leave all permissions granted. The third takes away both modify and
    // assemble, since either one alone would let the user password add pages to a revision 3 file.
    const Variant variants[] = {
        {"r2", "40 --"},
        {"r3", "128 --use-aes=n --"},
        {"r3 no modify", "128 --use-aes=n --modify=none --assemble=n --"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string out = folder.file("enc.pdf");
        ASSERT_EQ(testsupport::runCommand("qpdf --allow-weak-crypto --encrypt usr own " +
                                          std::string(v.arguments) + " " + source + " " + out),
                  0);
        EXPECT_EQ(inspect(out, "usr"), kResultOk);
        EXPECT_EQ(inspect(out, "own"), kResultOk);
        EXPECT_EQ(inspect(out, nullptr), kResultDamaged);
        FileSecurity security;
        // The owner password passes for each variant, also for the one that forbids changes.
        EXPECT_EQ(checkTargetPasswords(out.c_str(), nullptr, "own", 0, &security), kResultOk);
        EXPECT_EQ(security.ownerAuthenticated, 1);
        EXPECT_EQ(security.userPassword, padPassword("usr"));
        // The file key recovered through the owner password is the one qpdf
        // encrypted the file with.
        std::string keyLine;
        // The status of a pipeline is that of its last command, so 0 here means that grep found
        // the key line.
        ASSERT_EQ(
            testsupport::runCommand("qpdf --show-encryption --show-encryption-key --password=own " +
                                        out + " | grep 'Encryption key'",
                                    &keyLine),
            0);
        // The line holds a label as well as the key, so the key is searched for within it: 10 hex
        // digits for revision 2 and 32 for revision 3.
        EXPECT_NE(
            keyLine.find(hexOf(security.fileKey.data(), static_cast<size_t>(security.keyLength))),
            std::string::npos)
            << keyLine;
        // Reading with "usr" succeeded above for all variants. Adding pages is stricter and
        // refuses the same password where the permissions forbid it.
        const bool mayModify = std::strcmp(v.name, "r3 no modify") != 0;
        EXPECT_EQ(checkTargetPasswords(out.c_str(), "usr", nullptr, 0, &security),
                  mayModify ? kResultOk : kResultWrongPassword);
    }
}

// What other writers make: revision 4 (AES-128 or RC4 crypt filters, the
// metadata left clear or not) and the AES-256 revisions 5 and 6, read with
// the user password, the owner password and, for owner-only files, none;
// and first /ID elements that are not 16 bytes long. The PDF library's
// command-line reader must agree on every one.
TEST(OpenDocument, FilesOfOtherWritersOpenForReading) {
    if (!testsupport::haveProgram("qpdf") || !testsupport::haveProgram("pdfinfo")) {
        GTEST_SKIP() << "qpdf or pdfinfo missing";
    }
    testsupport::ScratchFolder folder;
    struct Source {
        const char* name;
        const char* trailerEntries;
    };
    // Without an /ID in the input, qpdf makes one of 16 bytes. With one, it keeps the first
    // element, so the output carries 5 bytes. Up to revision 4 the identifier goes into the file
    // key, and hashing it at any length but its own would make the right password fail.
    const Source sources[] = {
        {"qpdf identifier", ""},
        {"5-byte identifier", " /ID [<0102030405> <0102030405>]"},
    };
    struct Variant {
        const char* name;
        const char* arguments;
    };
    // RC4 with a 128-bit key would normally give revision 3. The force-V4 option moves it into a
    // revision 4 crypt filter, and force-R5 likewise picks revision 5 where 256 alone gives 6.
    const Variant variants[] = {
        {"r3 rc4", "128 --use-aes=n --"},
        {"r4 aes", "128 --use-aes=y --"},
        {"r4 aes clear metadata", "128 --use-aes=y --cleartext-metadata --"},
        {"r4 rc4", "128 --use-aes=n --force-V4 --"},
        {"r5", "256 --force-R5 --"},
        {"r6", "256 --"},
    };
    for (const Source& source : sources) {
        PdfLayout plain;
        plain.pages = {{"[0 0 300 400]"}, {"[0 0 500 600]"}};
        plain.version = "2.0";
        plain.trailerEntries = source.trailerEntries;
        const std::string in = folder.file("plain.pdf");
        testsupport::writeFile(in, fixture::buildPdf(plain));
        for (const Variant& v : variants) {
            // Two identifiers, six variants and two user passwords make 24 files. Each replaces
            // the one before it under the same name.
            for (const char* user : {"usr", ""}) {
                SCOPED_TRACE(std::string(source.name) + ", " + v.name + ", user '" + user + "'");
                const std::string out = folder.file("enc.pdf");
                ASSERT_EQ(testsupport::runCommand("qpdf --allow-weak-crypto --encrypt '" +
                                                  std::string(user) + "' own " + v.arguments + " " +
                                                  in + " " + out + " 2>/dev/null"),
                          0);
                const bool ownerOnly = *user == '\0';
                EXPECT_EQ(inspect(out, "own"), kResultOk);
                EXPECT_EQ(inspect(out, "wrong"), kResultWrongPassword);
                // With no password given, the empty user password is tried. It opens the
                // owner-only file and fails on the other, which gives the damaged code.
                EXPECT_EQ(inspect(out, nullptr), ownerOnly ? kResultOk : kResultDamaged);
                if (!ownerOnly) {
                    EXPECT_EQ(inspect(out, "usr"), kResultOk);
                    // The exit status is all that counts here: pdfinfo ends with 0 only if it
                    // could open the file with this password.
                    EXPECT_EQ(
                        testsupport::runCommand("pdfinfo -upw usr " + out + " >/dev/null 2>&1"), 0);
                }
                EXPECT_EQ(testsupport::runCommand("pdfinfo -opw own " + out + " >/dev/null 2>&1"),
                          0);
                PdfPageFacts facts;
                // Page 2 is 500 wide and page 1 is 300, so the width shows that the requested page
                // was read and not just the first one.
                ASSERT_EQ(inspectPdfPage(out.c_str(), &facts, 72, 72, 2, "own", true), kResultOk);
                EXPECT_EQ(facts.pageCount, 2);
                EXPECT_FLOAT_EQ(facts.pageWidth, 500);
            }
        }
    }
}

// Revision 3 keys of 40 to 128 bits, with either password, as the PDF
// library reads them. Without /Length the key is 40-bit, as the library and
// the interpreter take it too: such a file opens, and one whose key is
// 128-bit does not, for all of them.
TEST(OpenDocument, Revision3KeyLengthDefaultsTo40Bits) {
    if (!testsupport::haveProgram("pdfinfo")) {
        GTEST_SKIP() << "pdfinfo missing";
    }
    testsupport::ScratchFolder folder;
    struct Case {
        int keyLength;
        bool writeLength;
        int32_t expected;
    };
    // In the second case the file is encrypted with a 16-byte key but does not say so. A reader
    // then derives 5 bytes, the password check fails, and the right password is reported as wrong.
    // The last case has an 80-bit key, between the two usual sizes, and opens because its length
    // is written.
    const Case cases[] = {
        {5, false, kResultOk.code()},
        {16, false, kResultWrongPassword.code()},
        {5, true, kResultOk.code()},
        {10, true, kResultOk.code()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyLength) + (c.writeLength ? " with" : " without"));
        Encryption encryption{3, kModifyOnly, "A", "B"};
        encryption.keyLength = c.keyLength;
        encryption.writeLength = c.writeLength;
        PdfLayout spec;
        spec.pages.push_back({"[0 0 612 792]"});
        spec.encrypted = true;
        spec.encryption = encryption;
        const std::string path = folder.file("r3.pdf");
        testsupport::writeFile(path, fixture::buildPdf(spec));
        EXPECT_EQ(inspect(path, "A"), c.expected);
        EXPECT_EQ(inspect(path, "B"), c.expected);
        for (const char* option : {"-upw A ", "-opw B "}) {
            // Both sides are truth values, so pdfinfo must open the file exactly when the
            // inspection is expected to. In the 128-bit case without a length it has to fail as
            // well.
            EXPECT_EQ(testsupport::runCommand("pdfinfo " + std::string(option) + path +
                                              " >/dev/null 2>&1") == 0,
                      c.expected == kResultOk)
                << option;
        }
    }
}

// The AES-256 revisions derive nothing from /ID: an empty first element
// (which qpdf would replace when it encrypts) is blanked in its output.
TEST(OpenDocument, Aes256FileWithEmptyIdentifier) {
    if (!testsupport::haveProgram("qpdf") || !testsupport::haveProgram("pdfinfo")) {
        GTEST_SKIP() << "qpdf or pdfinfo missing";
    }
    testsupport::ScratchFolder folder;
    const std::string made = qpdfAes256File(folder, "made.pdf");
    ASSERT_FALSE(made.empty());
    const fixture::Bytes bytes = testsupport::readFile(made);
    std::string text(bytes.begin(), bytes.end());
    // The search runs from the end of the file, where the trailer with the identifier stands.
    const size_t from = text.rfind("/ID [<");
    ASSERT_NE(from, std::string::npos);
    const size_t to = text.find(']', from);
    ASSERT_NE(to, std::string::npos);
    std::string blank = "/ID [<><>]";
    // The new text is padded with spaces to the length of the old, closing bracket included, so no
    // byte of the file moves and the cross-reference offsets stay right. Two 16-byte identifiers
    // take 74 characters and the empty pair 10, which leaves 64 spaces.
    blank.resize(to + 1 - from, ' ');
    text.replace(from, blank.size(), blank);
    const std::string out = folder.file("empty-id.pdf");
    testsupport::writeFile(out, text);
    EXPECT_EQ(inspect(out, "usr"), kResultOk);
    EXPECT_EQ(inspect(out, "own"), kResultOk);
    // The password must still be checked: an empty identifier may not turn into a file that opens
    // with anything.
    EXPECT_EQ(inspect(out, "wrong"), kResultWrongPassword);
    EXPECT_EQ(testsupport::runCommand("pdfinfo -upw usr " + out + " >/dev/null 2>&1"), 0);
}

// Adding a page keeps the rules of this filter's own files: a revision it
// does not write does not pass the check, whatever the password.
TEST(OpenDocument, AddingPagesTakesNoAes256File) {
    if (!testsupport::haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf missing";
    }
    testsupport::ScratchFolder folder;
    const std::string out = qpdfAes256File(folder, "r6.pdf");
    // Stops here if qpdf failed, since an empty path would also be refused below and the test
    // would seem to pass or fail for another reason.
    ASSERT_FALSE(out.empty());
    FileSecurity security;
    // Both passwords are correct and inspection accepts such files, so the refusal comes from the
    // revision alone. It carries the wrong-password code, even for the owner password on its own.
    EXPECT_EQ(checkTargetPasswords(out.c_str(), "usr", "own", 0, &security), kResultWrongPassword);
    EXPECT_EQ(checkTargetPasswords(out.c_str(), nullptr, "own", 0, &security),
              kResultWrongPassword);
}

} // namespace
