// SPDX-License-Identifier: AGPL-3.0-or-later
// A long random sequence of appends, inserts at random places, replacements
// and deletions on three files (plain, 40-bit with user and owner
// passwords, 128-bit with only an owner password that permits modifying,
// begun as a new file of three pages in one pass), with pages of mixed compressions and depths,
// checked against a model of each file's page list. After every operation qpdf's structure check
// passes and pdfinfo counts the model's pages; every 25 operations and at
// the end every page renders through Poppler and MuPDF to the pixels of the
// bitmap the sequence put there, in the model's order.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "kernel/test_hooks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

struct PageKind {
    int32_t format, bitmapBits, saveBits;
    bool lossy;
};

const PageKind kKinds[] = {
    {146, 24, 24, false}, {146, 8, 8, false},   {146, 1, 1, false}, {146, 4, 4, false},
    {146, 24, 8, false},  {146, 8, 2, false},   {147, 1, 1, false}, {148, 1, 1, false},
    {149, 1, 1, false},   {179, 24, 24, false}, {179, 8, 8, false}, {188, 1, 1, false},
    {150, 24, 24, true},
};
const int32_t kTextOptions[] = {0, kSaveOptionAscii85, kSaveOptionAsciiHex};

// One page as the sequence saved it; the page size tells pages apart.
struct Page {
    int32_t width, height;
    PageKind kind;
};

struct Target {
    std::string path;
    const char* userPassword;  // given when the page is saved ("" = none)
    const char* ownerPassword; // likewise
    const char* readPassword;  // what the readers are given ("" = none)
    bool use128;
    int32_t permissions;
    std::vector<Page> pages;
};

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

int32_t pick128(const Target& target) {
    return target.use128 ? 3 : 0;
}

int32_t saveInto(Target& target, const Page& page, int32_t pageNumber, int32_t optionFlags,
                 int32_t rowOrder, int32_t textOption, bool withPasswords) {
    SaveSetup setup(target.path, page.width, page.height, page.kind.bitmapBits, rowOrder,
                    page.kind.format, page.kind.saveBits);
    setup.options().pageNumber = pageNumber;
    setup.options().flags = optionFlags | textOption;
    if (withPasswords) {
        setup.setPasswords(target.userPassword, target.ownerPassword, target.use128,
                           target.permissions);
        // Into an existing file the key size names the revision required
        // (0: any); the file's own key is used.
        if (pageNumber != 1 || optionFlags != 0) {
            setup.request().use128BitKey = pick128(target);
        }
    }
    return setup.save();
}

std::string readerPassword(const Target& target, const char* option) {
    return target.readPassword[0] != '\0' ? std::string(" ") + option + " " + target.readPassword
                                          : "";
}

void expectStructure(const Target& target, const std::string& what) {
    std::string out;
    const std::string password =
        target.readPassword[0] != '\0' ? std::string(" --password=") + target.readPassword : "";
    EXPECT_EQ(runCommand("qpdf" + password + " --check " + quoted(target.path) + " 2>&1", &out), 0)
        << what << "\n"
        << out;
    ASSERT_EQ(
        runCommand("pdfinfo" + readerPassword(target, "-upw") + " " + quoted(target.path) + " 2>&1",
                   &out),
        0)
        << what;
    const size_t label = out.find("Pages:");
    ASSERT_NE(label, std::string::npos) << what << "\n" << out;
    EXPECT_EQ(std::strtol(out.c_str() + label + 6, nullptr, 10),
              static_cast<long>(target.pages.size()))
        << what << "\n"
        << out;
}

// Mismatching pixels of a rendering against the page's bitmap (scale image
// pixels per bitmap pixel); a lossy page is compared by its mean error.
void expectRendering(const std::string& image, const Page& page, int32_t scale,
                     const std::string& what) {
    KernelBitmap source{};
    ASSERT_EQ(kernelBitmapCreate(&source, page.width, page.height, page.kind.bitmapBits, 1), 1);
    writertest::fillPattern(source);
    KernelBitmap shown{};
    ASSERT_EQ(kernelImageRead(image.c_str(), &shown), kResultOk) << what;
    EXPECT_EQ(shown.width, page.width * scale) << what;
    EXPECT_EQ(shown.height, page.height * scale) << what;
    if (shown.width == page.width * scale && shown.height == page.height * scale) {
        int64_t mismatches = 0;
        int64_t error = 0;
        for (int32_t y = 0; y < shown.height; ++y) {
            for (int32_t x = 0; x < shown.width; ++x) {
                const uint32_t want =
                    writertest::expectedColor(source, x / scale, y / scale, page.kind.saveBits);
                const uint32_t got = kernelBitmapPixelRgb(&shown, x, y);
                mismatches += want != got;
                for (int shift = 0; shift < 24; shift += 8) {
                    error += std::abs(static_cast<int>((want >> shift) & 0xff) -
                                      static_cast<int>((got >> shift) & 0xff));
                }
            }
        }
        if (page.kind.lossy) {
            EXPECT_LT(error / (3 * shown.width * shown.height), 16) << what;
        } else {
            EXPECT_EQ(mismatches, 0) << what;
        }
    }
    kernelBitmapFree(&shown);
    kernelBitmapFree(&source);
}

std::string pdftoppmName(const std::string& base, size_t page, size_t count) {
    const std::string number = std::to_string(page);
    const size_t width = std::to_string(count).size();
    return base + "-" + std::string(width - number.size(), '0') + number + ".ppm";
}

void expectEveryPage(const Target& target, const ScratchFolder& folder, const std::string& what) {
    const std::string base = folder.file("render");
    std::filesystem::remove_all(folder.path() / "r");
    std::filesystem::create_directory(folder.path() / "r");
    const std::string poppler = (folder.path() / "r" / "pp").string();
    const std::string mupdf = (folder.path() / "r" / "mu").string();
    // pdftoppm smooths images drawn below four times their size.
    ASSERT_EQ(runCommand("pdftoppm" + readerPassword(target, "-upw") + " -r 288 " +
                         quoted(target.path) + " " + poppler + " 2>/dev/null"),
              0)
        << what;
    ASSERT_EQ(runCommand("mutool draw -q" + readerPassword(target, "-p") + " -r 72 -o " + mupdf +
                         "%d.ppm " + quoted(target.path) + " 2>/dev/null"),
              0)
        << what;
    const size_t count = target.pages.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string page = what + " page " + std::to_string(i + 1);
        expectRendering(pdftoppmName(poppler, i + 1, count), target.pages[i], 4,
                        page + " (Poppler)");
        expectRendering(mupdf + std::to_string(i + 1) + ".ppm", target.pages[i], 1,
                        page + " (MuPDF)");
    }
}

TEST(UpdateSequence, RandomOperationsMatchTheModel) {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm", "mutool"}) {
        if (!haveProgram(tool)) {
            GTEST_SKIP() << tool << " missing";
        }
    }
    ScratchFolder folder;
    std::vector<Target> targets = {
        {folder.file("plain.pdf"), "", "", "", false, 0, {}},
        {folder.file("rc4-40.pdf"), "user40", "owner40", "user40", false, -4, {}},
        // Owner password only, modifying allowed: saved into without any
        // password, with the file's own key.
        {folder.file("rc4-128.pdf"), "", "owner128", "", true, 0x8, {}},
    };
    std::mt19937 random(20261222);
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    int32_t nextId = 0;
    PageKind lastKind{};
    Page lastPage{};
    auto newPage = [&]() {
        const int32_t id = nextId++;
        // A size of its own for every page saved.
        lastKind = kKinds[pick(0, static_cast<int32_t>(std::size(kKinds)) - 1)];
        // JPEG pages are larger: the compressor's output block, twice the
        // raw rows, holds no JPEG of a tiny image.
        const int32_t grow = lastKind.lossy ? 40 : 0;
        lastPage = Page{6 + id % 23 + grow, 5 + (id / 23) % 19 + grow / 4, lastKind};
        return lastPage;
    };
    // The 128-bit file starts as a new file of three pages in one pass
    // (fltSavePages), the others as one save each.
    {
        Target& target = targets[2];
        std::vector<std::unique_ptr<SaveSetup>> setups;
        std::vector<SaveSetup*> pointers;
        for (int i = 0; i < 3; ++i) {
            const Page page = newPage();
            setups.push_back(std::make_unique<SaveSetup>(target.path, page.width, page.height,
                                                         page.kind.bitmapBits, i % 2 == 0 ? 1 : -1,
                                                         page.kind.format, page.kind.saveBits));
            setups.back()->options().flags = kTextOptions[i];
            pointers.push_back(setups.back().get());
            target.pages.push_back(page);
        }
        writertest::PagesFile file;
        file.userPassword = target.userPassword;
        file.ownerPassword = target.ownerPassword;
        file.use128 = target.use128;
        file.permissions = target.permissions;
        ASSERT_EQ(writertest::savePages(target.path, pointers, file), kResultOk);
        ASSERT_NO_FATAL_FAILURE(expectStructure(target, "new file of three pages"));
    }
    for (Target& target : targets) {
        if (!target.pages.empty()) {
            continue;
        }
        const Page first = newPage();
        ASSERT_EQ(saveInto(target, first, 1, 0, 1, 0, true), kResultOk)
            << target.path << " format " << first.kind.format << "/" << first.kind.bitmapBits << "/"
            << first.kind.saveBits;
        target.pages.push_back(first);
    }

    constexpr int kOperations = 210;
    for (int op = 1; op <= kOperations; ++op) {
        Target& target = targets[static_cast<size_t>(pick(0, 2))];
        std::vector<Page>& pages = target.pages;
        const auto count = static_cast<int32_t>(pages.size());
        const int roll = pick(0, 99);
        const int deleteShare = count > 24 ? 45 : 20;
        std::string what = "operation " + std::to_string(op) + " on " + target.path + ": ";
        // Owner or user password alternate where the file has both.
        const bool withPasswords = target.userPassword[0] != '\0' || pick(0, 1) == 0;
        const int32_t rowOrder = pick(0, 1) == 0 ? 1 : -1;
        const int32_t text = kTextOptions[pick(0, 2)];
        int32_t result = 0;
        if (roll < deleteShare && count > 1) {
            const int32_t k = pick(0, count + 1);
            what += "delete " + std::to_string(k);
            DeleteRequest request{target.path.c_str(), k};
            result = fltDeletePage(&request);
            pages.erase(pages.begin() + (k >= 1 && k <= count ? k - 1 : count - 1));
        } else if (roll < deleteShare + 20) {
            const int32_t k = pick(1, count);
            what += "replace " + std::to_string(k);
            const Page page = newPage();
            result = saveInto(target, page, k, kSaveOptionReplace, rowOrder, text, withPasswords);
            pages[static_cast<size_t>(k - 1)] = page;
        } else if (roll < deleteShare + 45) {
            const int32_t k = pick(0, count + 2);
            what += "insert " + std::to_string(k);
            const Page page = newPage();
            result = saveInto(target, page, k, kSaveOptionInsert, rowOrder, text, withPasswords);
            const int32_t at = k > count ? count : (k < 1 ? 0 : k - 1);
            pages.insert(pages.begin() + at, page);
        } else {
            what += "append";
            const Page page = newPage();
            result = saveInto(target, page, kPageAppend, 0, rowOrder, text, withPasswords);
            pages.push_back(page);
        }
        ASSERT_EQ(result, kResultOk)
            << what << " (format " << lastKind.format << ", " << lastKind.bitmapBits << " to "
            << lastKind.saveBits << " bits, text " << text << ")";
        ASSERT_NO_FATAL_FAILURE(expectStructure(target, what));
        if (op % 25 == 0 || op == kOperations) {
            for (const Target& each : targets) {
                ASSERT_NO_FATAL_FAILURE(
                    expectEveryPage(each, folder, "after operation " + std::to_string(op)));
            }
        }
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

} // namespace
