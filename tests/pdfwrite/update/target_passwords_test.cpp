// SPDX-License-Identifier: AGPL-3.0-or-later
// Saving into encrypted own files: which passwords open them for adding a
// page (the permission bits 8 and 0x400, the required revision, an /O that
// is not 32 bytes), the refusals that leave the file as it was, and the key
// of the new section, which is the file's own whatever the request asks
// for: the added page must render with the file's password.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

struct FileKind {
    const char* user;
    const char* owner;
    bool use128;
    int32_t permissions; // as the request gives them (0xFFFFF0C0 is added)
};

int32_t makeFile(const std::string& path, const FileKind& kind) {
    SaveSetup setup(path, 12, 8, 24, 1, 146, 24);
    setup.setPasswords(kind.user, kind.owner, kind.use128, kind.permissions);
    return setup.save();
}

int32_t appendTo(const std::string& path, const char* user, const char* owner, int32_t use128BitKey,
                 int32_t permissions = 0) {
    SaveSetup setup(path, 14, 8, 24, -1, 146, 24);
    setup.options().pageNumber = kPageAppend;
    setup.setPasswords(user, owner, false, permissions);
    setup.request().use128BitKey = use128BitKey;
    return setup.save();
}

// The file opens with the password (user, or "" for none) in qpdf and
// Poppler, counts pages, and its last page shows the appended pixels.
void expectReadable(const std::string& path, const std::string& password, int pages,
                    const ScratchFolder& folder, bool ownerPassword = false) {
    // Poppler takes an owner password only in its owner slot.
    const std::string slot = ownerPassword ? " -opw '" : " -upw '";
    if (!haveProgram("qpdf") || !haveProgram("pdftoppm") || !haveProgram("pdfinfo")) {
        return;
    }
    std::string out;
    EXPECT_EQ(runCommand("qpdf --password='" + password + "' --check '" + path + "' 2>&1", &out), 0)
        << out;
    EXPECT_EQ(runCommand("pdfinfo" + slot + password + "' '" + path + "' 2>/dev/null", &out), 0);
    EXPECT_NE(out.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
        << out;
    const std::string image = folder.file("last");
    ASSERT_EQ(runCommand("pdftoppm" + slot + password + "' -f " + std::to_string(pages) + " -l " +
                         std::to_string(pages) + " -singlefile -r 288 '" + path + "' " + image +
                         " 2>/dev/null"),
              0);
    KernelBitmap source{}, shown{};
    ASSERT_EQ(kernelBitmapCreate(&source, 14, 8, 24, 1), 1);
    writertest::fillPattern(source);
    ASSERT_EQ(kernelImageRead((image + ".ppm").c_str(), &shown), kResultOk);
    int mismatches = 0;
    for (int32_t y = 0; y < shown.height && shown.width == 56; ++y) {
        for (int32_t x = 0; x < shown.width; ++x) {
            mismatches += kernelBitmapPixelRgb(&shown, x, y) !=
                          writertest::expectedColor(source, x / 4, y / 4, 24);
        }
    }
    EXPECT_EQ(shown.width, 56);
    EXPECT_EQ(mismatches, 0);
    kernelBitmapFree(&shown);
    kernelBitmapFree(&source);
}

constexpr int32_t kModify = 0x8;
constexpr int32_t kAssemble = 0x400;

struct Case {
    const char* name;
    FileKind file;
    const char* user;     // given with the save
    const char* owner;    // given with the save
    int32_t use128BitKey; // the revision required of the file (0 any)
    int32_t expected;
};

const Case kCases[] = {
    {"40-user-may-modify", {"A", "B", false, kModify}, "A", "", 0, kResultOk.code()},
    {"40-user-may-not-modify",
     {"A", "B", false, kAssemble},
     "A",
     "",
     0,
     kResultWrongPassword.code()},
    {"40-owner-always", {"A", "B", false, 0}, "", "B", 0, kResultOk.code()},
    {"40-owner-given-as-user", {"A", "B", false, kModify}, "B", "", 0, kResultWrongPassword.code()},
    {"40-wrong", {"A", "B", false, -1}, "C", "", 0, kResultWrongPassword.code()},
    {"40-none", {"A", "B", false, -1}, "", "", 0, kResultPasswordRequired.code()},
    {"40-revision-3-required", {"A", "B", false, -1}, "", "B", 3, kResultWrongPassword.code()},
    {"40-revision-2-required", {"A", "B", false, -1}, "", "B", 2, kResultOk.code()},
    {"128-user-may-assemble", {"A", "B", true, kAssemble}, "A", "", 0, kResultOk.code()},
    {"128-user-may-modify", {"A", "B", true, kModify}, "A", "", 3, kResultOk.code()},
    {"128-user-neither", {"A", "B", true, 0}, "A", "", 0, kResultWrongPassword.code()},
    {"128-owner", {"A", "B", true, 0}, "", "B", 0, kResultOk.code()},
    {"128-key-size-1-required", {"A", "B", true, -1}, "", "B", 1, kResultWrongPassword.code()},
    // Owner password only: the empty user password opens it for adding a
    // page when the permissions allow it, so no password is needed.
    {"128-owner-only-may-modify", {"", "B", true, kModify}, "", "", 0, kResultOk.code()},
    {"128-owner-only-may-not", {"", "B", true, 0}, "", "", 0, kResultPasswordRequired.code()},
    {"40-owner-only-may-modify", {"", "B", false, kModify}, "", "", 0, kResultOk.code()},
};

TEST(TargetPasswords, OpeningRulesForAddingAPage) {
    ScratchFolder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".pdf");
        ASSERT_EQ(makeFile(path, c.file), kResultOk);
        const std::string before = readTextFile(path);
        // The request's key size and permissions differ from the file's:
        // they must not change the key.
        EXPECT_EQ(appendTo(path, c.user, c.owner, c.use128BitKey, 0x7fffffff), c.expected);
        if (c.expected != kResultOk) {
            EXPECT_EQ(readTextFile(path), before);
            continue;
        }
        EXPECT_GT(readTextFile(path).size(), before.size());
        ASSERT_NO_FATAL_FAILURE(expectReadable(path, c.file.user, 2, folder));
    }
}

TEST(TargetPasswords, PasswordsForAnUnencryptedFileAreRefused) {
    ScratchFolder folder;
    const std::string path = folder.file("plain.pdf");
    ASSERT_EQ(makeFile(path, {"", "", false, 0}), kResultOk);
    const std::string before = readTextFile(path);
    EXPECT_EQ(appendTo(path, "A", "", 0), kResultInvalidRequest);
    EXPECT_EQ(appendTo(path, "", "B", 0), kResultInvalidRequest);
    EXPECT_EQ(readTextFile(path), before);
    EXPECT_EQ(appendTo(path, "", "", 0), kResultOk);
}

TEST(TargetPasswords, OwnerEntryOf31BytesNeverOpens) {
    ScratchFolder folder;
    const std::string path = folder.file("short-o.pdf");
    ASSERT_EQ(makeFile(path, {"A", "B", false, -1}), kResultOk);
    std::string text = readTextFile(path);
    // Drop the last byte of /O and keep the file's length with a blank
    // after the string, so every offset and the stamp stay right.
    const size_t u = text.find(")\n/U (");
    ASSERT_NE(u, std::string::npos);
    ASSERT_NE(text[u - 2], '\\');
    text.erase(u - 1, 1);
    text.insert(u, " ");
    writeFile(path, text);
    for (const char* password : {"A", "B"}) {
        EXPECT_EQ(appendTo(path, password, "", 0), kResultWrongPassword);
        EXPECT_EQ(appendTo(path, "", password, 0), kResultWrongPassword);
    }
    EXPECT_EQ(appendTo(path, "", "", 0), kResultPasswordRequired);
    EXPECT_EQ(readTextFile(path), text);
}

TEST(TargetPasswords, EveryLaterSectionKeepsTheFilesKey) {
    // User password and then owner password saves, a replacement and a
    // deletion in between: all pages stay readable with the user password.
    ScratchFolder folder;
    const std::string path = folder.file("chain.pdf");
    ASSERT_EQ(makeFile(path, {"A", "B", true, kModify}), kResultOk);
    ASSERT_EQ(appendTo(path, "A", "", 0), kResultOk);
    ASSERT_EQ(appendTo(path, "", "B", 3), kResultOk);
    DeleteRequest request{path.c_str(), 1};
    ASSERT_EQ(fltDeletePage(&request), kResultOk);
    ASSERT_EQ(appendTo(path, "A", "B", 0), kResultOk);
    ASSERT_NO_FATAL_FAILURE(expectReadable(path, "A", 3, folder));
    ASSERT_NO_FATAL_FAILURE(expectReadable(path, "B", 3, folder, true));
}

} // namespace
