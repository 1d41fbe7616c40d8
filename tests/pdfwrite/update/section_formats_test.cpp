// SPDX-License-Identifier: AGPL-3.0-or-later
// Every kind of file part the writers produce (a new file of one page or of
// many, an append, an insert, a replacement and a page deletion; plain and
// encrypted) is taken
// by the own-file readers, by qpdf, and by repair's recognition of an
// interrupted update: with the section left past an old length stamp,
// `pdffilter repair` gives back the file as it was. One byte changed in a
// section's opening and the bytes are no longer taken for a section.
#include "base/kernel_file.h"
#include "base/own_file_format.h"
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/update/own_file_readers.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

constexpr int32_t kSide = 40;

// A new file of pages pages in one pass (fltSavePages).
int32_t saveNewFileOfPages(const std::string& path, int32_t pages, bool encrypted) {
    std::vector<std::unique_ptr<SaveSetup>> setups;
    std::vector<SaveSetup*> pointers;
    for (int32_t i = 0; i < pages; ++i) {
        setups.push_back(std::make_unique<SaveSetup>(path, kSide + i, kSide, 8, 1, 146, 8));
        pointers.push_back(setups.back().get());
    }
    writertest::PagesFile file;
    if (encrypted) {
        file.userPassword = "user";
        file.ownerPassword = "owner";
    }
    return writertest::savePages(path, pointers, file);
}

int32_t saveInto(const std::string& path, int32_t page, int32_t optionFlags, bool encrypted) {
    SaveSetup setup(path, kSide, kSide, 8, 1, 146, 8);
    setup.options().pageNumber = page;
    setup.options().flags = optionFlags;
    if (encrypted) {
        setup.setPasswords(page == 1 && optionFlags == 0 ? "user" : "", "owner");
    }
    return setup.save();
}

struct SectionKind {
    const char* name;
    int32_t page;
    int32_t optionFlags;
    bool deletion;
    int32_t pageChange;
};

const SectionKind kSections[] = {
    {"append", kPageAppend, 0, false, +1},
    {"insert", 1, kSaveOptionInsert, false, +1},
    {"replace", 2, kSaveOptionReplace, false, 0},
    {"delete", 2, 0, true, -1},
};

int32_t writeSection(const std::string& path, const SectionKind& kind, bool encrypted) {
    if (kind.deletion) {
        DeleteRequest request{path.c_str(), kind.page};
        return fltDeletePage(&request);
    }
    return saveInto(path, kind.page, kind.optionFlags, encrypted);
}

// What the readers of an update take from the file, all of it accepted.
void expectReadable(const std::string& path, int32_t pages, const char* what) {
    SCOPED_TRACE(what);
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    ASSERT_TRUE(file.isOpen());
    const int32_t handle = file.handle();
    EXPECT_EQ(checkOwnHeader(handle), kResultOk);
    EXPECT_EQ(checkLengthStamp(handle), kResultOk);
    int32_t count = 0;
    PageObjectList kids;
    EXPECT_EQ(readPageList(handle, &count, kids), kResultOk);
    EXPECT_EQ(count, pages);
    int32_t xref = 0;
    EXPECT_EQ(readPreviousXref(handle, &xref), kResultOk);
    HeaderFields fields;
    ASSERT_EQ(readHeaderFields(handle, &fields), kResultOk);
    EXPECT_EQ(checkGroupFields(fields.lastGroupFirstObject, fields.size), kResultOk);
}

void expectQpdfChecks(const std::string& path, bool encrypted, const char* what) {
    if (!haveProgram("qpdf")) {
        return;
    }
    const std::string password = encrypted ? " --password=owner" : "";
    std::string out;
    EXPECT_EQ(runCommand("qpdf --check" + password + " '" + path + "' 2>&1", &out), 0)
        << what << "\n"
        << out;
}

int repair(const std::string& path) {
    return runCommand(buildBinFolder() + "/pdffilter repair '" + path + "' >/dev/null 2>&1");
}

// The file after an update interrupted between its section and its header
// fields: the section is there, the fields are still those of before.
Bytes interrupted(const Bytes& before, const Bytes& after) {
    Bytes file = after;
    std::copy(before.begin() + kHeaderPagesOffsetField,
              before.begin() + kHeaderPagesOffsetField + kHeaderFieldsLength,
              file.begin() + kHeaderPagesOffsetField);
    return file;
}

// Whether the file is encrypted, and whether it starts as a new file of
// many pages or as a save and an append.
class SectionFormats : public ::testing::TestWithParam<std::tuple<bool, bool>> {
  protected:
    void TearDown() override { EXPECT_EQ(kernelLiveBlocks(), 0); }
    ScratchFolder folder;
};

TEST_P(SectionFormats, EveryPartIsReadAndEverySectionRecognised) {
    const auto [encrypted, manyPages] = GetParam();
    const std::string path = folder.file("own.pdf");
    int32_t pages = manyPages ? 3 : 1;
    ASSERT_EQ(manyPages ? saveNewFileOfPages(path, pages, encrypted)
                        : saveInto(path, 1, 0, encrypted),
              kResultOk);
    {
        const Bytes file = readFile(path);
        ASSERT_TRUE(isOwnHeader(file.data(), file.size()));
        const int32_t pages = headerField(file.data(), kHeaderPagesOffsetField);
        const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
        EXPECT_TRUE(text.substr(static_cast<size_t>(pages)).starts_with(kNewFilePageTree));
        EXPECT_FALSE(isSectionOpening(text.substr(kHeaderBlockLength)));
    }
    expectReadable(path, pages, "new file");
    expectQpdfChecks(path, encrypted, "new file");
    if (!manyPages) {
        ASSERT_EQ(saveInto(path, kPageAppend, 0, encrypted), kResultOk);
        pages = 2;
    }

    const std::string copy = folder.file("copy.pdf");
    for (const SectionKind& kind : kSections) {
        SCOPED_TRACE(kind.name);
        const Bytes before = readFile(path);
        ASSERT_EQ(writeSection(path, kind, encrypted), kResultOk);
        pages += kind.pageChange;
        const Bytes after = readFile(path);
        expectReadable(path, pages, kind.name);
        expectQpdfChecks(path, encrypted, kind.name);

        // Cut anywhere in its first bytes, the section is still taken for
        // one; repair cuts it off.
        const std::string_view section(reinterpret_cast<const char*>(after.data()) + before.size(),
                                       after.size() - before.size());
        for (size_t length = 1; length <= 128 && length <= section.size(); ++length) {
            EXPECT_TRUE(isSectionOpening(section.substr(0, length))) << length;
        }
        writeFile(copy, interrupted(before, after));
        EXPECT_EQ(repair(copy), 0);
        EXPECT_EQ(readFile(copy), before);

        // Any byte of its opening changed: not a section of this filter's,
        // and repair leaves the file alone.
        const size_t opening =
            std::string_view(kSectionInfoObject).size() + std::string_view(kSectionPageTree).size();
        for (size_t at = 0; at < opening; ++at) {
            std::string changed(section.substr(0, 128));
            changed[at] = '\x7f';
            EXPECT_FALSE(isSectionOpening(changed)) << at;
        }
        for (const size_t at : {size_t{0}, opening / 2, opening - 1}) {
            Bytes changed = interrupted(before, after);
            changed[before.size() + at] = 0x7f;
            writeFile(copy, changed);
            EXPECT_NE(repair(copy), 0) << at;
            EXPECT_EQ(readFile(copy), changed) << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SectionFormats,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Encrypted" : "Plain") +
                                    (std::get<1>(info.param) ? "ManyPages" : "OnePage");
                         });

} // namespace
