// SPDX-License-Identifier: AGPL-3.0-or-later
// The PDF-reading code is a library of its own that the filter loads from
// its own folder the first time it reads a PDF. A filter library without it
// answers PDF requests with -1 and still handles PostScript; with it, the
// same copy of the filter reads PDFs.
#include "info_request.h"
#include "pdf_fixture.h"

#include "base/result.h"
#include "support/test_support.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A copy of libpdffilter.so in its own folder, loaded on its own.
class FilterCopy {
  public:
    explicit FilterCopy(const std::filesystem::path& folder) {
        const std::filesystem::path library = folder / "libpdffilter.so";
        std::filesystem::copy_file(testsupport::buildBinFolder() + "/libpdffilter.so", library);
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            info_ = reinterpret_cast<InfoEntry>(dlsym(handle_, "fltInfo"));
        }
    }
    ~FilterCopy() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    FilterCopy(const FilterCopy&) = delete;
    FilterCopy& operator=(const FilterCopy&) = delete;

    [[nodiscard]] InfoEntry info() const { return info_; }

  private:
    void* handle_ = nullptr;
    InfoEntry info_ = nullptr;
};

TEST(ReaderLibrary, IsLoadedFromTheFilterLibrarysOwnFolder) {
    testsupport::ScratchFolder scratch;
    const std::string pdf = scratch.file("page.pdf");
    fixture::PdfLayout spec;
    spec.pages.emplace_back("[0 0 144 72]");
    testsupport::writeFile(pdf, fixture::buildPdf(spec));
    const std::string ps = scratch.file("page.ps");
    testsupport::writeFile(ps, "%!PS-Adobe-3.0\n%%Creator: reader library test\n"
                               "%%BoundingBox: 0 0 144 72\n%%Pages: 1\nshowpage\n");
    const std::filesystem::path alone = scratch.path() / "alone";
    const std::filesystem::path together = scratch.path() / "together";
    std::filesystem::create_directories(alone);
    std::filesystem::create_directories(together);
    {
        FilterCopy filter(alone);
        ASSERT_NE(filter.info(), nullptr) << dlerror();
        EXPECT_EQ(callInfo(pdf, {}, filter.info()).result, kResultNoMemory);
        EXPECT_EQ(callInfo(pdf, {}, filter.info()).result, kResultNoMemory);
        const InfoCall postScript = callInfo(ps, {}, filter.info());
        EXPECT_EQ(postScript.result, kResultOk);
        EXPECT_EQ(postScript.info.width, 144);
    }
    std::filesystem::copy_file(testsupport::buildBinFolder() + "/libpdfreader.so",
                               together / "libpdfreader.so");
    FilterCopy filter(together);
    ASSERT_NE(filter.info(), nullptr) << dlerror();
    const InfoCall call = callInfo(pdf, {}, filter.info());
    EXPECT_EQ(call.result, kResultOk);
    EXPECT_EQ(call.info.width, 144);
    EXPECT_EQ(call.info.height, 72);
}

} // namespace
