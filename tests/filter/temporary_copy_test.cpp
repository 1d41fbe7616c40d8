// SPDX-License-Identifier: AGPL-3.0-or-later
// The temporary copy of redirected input: which names are copied, what the
// copy holds, that it lives exactly as long as the call, and that failures
// leave nothing behind.
#include "info_request.h"
#include "pdf_fixture.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "platform/win_api.h"
#include "render/temporary_copy.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstring>
#include <filesystem>

namespace {

// Temporary files go to a scratch folder for the test's life.
class TemporaryCopy : public ::testing::Test {
  protected:
    void SetUp() override { platformSetTempFolder(temp_.path().c_str()); }
    void TearDown() override {
        platformSetTempFolder(nullptr);
        kernelFaultReadsAfter(-1);
        kernelFaultAllocationsAfter(-1);
    }
    size_t temporaryFiles() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(temp_.path())) {
            ++n;
        }
        return n;
    }
    testsupport::ScratchFolder temp_;
    testsupport::ScratchFolder files_;
};

TEST_F(TemporaryCopy, BareNames) {
    const std::pair<const char*, int> cases[] = {
        {"abc123", 1}, {"C:\\data\\file.pdf", 0}, {"dir/file.pdf", 0},
        {"a:b", 0},    {"back\\slash", 0},        {"", 1},
    };
    for (const auto& [name, bare] : cases) {
        EXPECT_EQ(isBareFileName(name, std::strlen(name)), bare) << name;
    }
    // Only the first length characters count.
    EXPECT_EQ(isBareFileName("abc/def", 3), 1);
}

TEST_F(TemporaryCopy, NamesWithPathElementsAreUsedAsGiven) {
    const std::string path = files_.file("given.pdf");
    testsupport::writeFile(path, std::string("some bytes"));
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    ASSERT_EQ(kernelFileSeek(file.handle(), 3, kKernelSeekStart), 3);
    for (const char* name : {path.c_str(), "C:\\data\\file.pdf", "only:colon"}) {
        char out[kMaxPath];
        int32_t created = 7;
        EXPECT_EQ(prepareInputFile(name, file.handle(), out, &created), kPreparedAsGiven);
        EXPECT_STREQ(out, name);
        EXPECT_EQ(created, 0);
    }
    EXPECT_EQ(kernelFileSeek(file.handle(), 0, kKernelSeekCurrent), 3); // not moved
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(TemporaryCopy, BareNameIsCopied) {
    // Larger than one copy piece, and not a multiple of it.
    testsupport::Bytes content(200000);
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    ASSERT_EQ(kernelRegisterMemoryFile("redirected1", content.data(), content.size()), 1);
    for (const bool withHandle : {true, false}) {
        SCOPED_TRACE(withHandle);
        KernelFile file;
        if (withHandle) {
            file = KernelFile::open("redirected1", kKernelOpenReadOnly, kKernelPermissionRead);
            ASSERT_TRUE(file.isOpen());
        }
        const int64_t handlesBefore = kernelOpenHandles();
        const int64_t blocksBefore = kernelLiveBlocks();
        {
            TemporaryInput input;
            ASSERT_EQ(input.prepare("redirected1", withHandle ? file.handle() : kKernelNoHandle),
                      kPreparedCopy);
            ASSERT_TRUE(input.isCopy());
            const std::filesystem::path copy(input.name());
            EXPECT_EQ(copy.parent_path(), temp_.path());
            EXPECT_EQ(copy.filename().string().rfind("tmp", 0), 0u);
            EXPECT_EQ(testsupport::readFile(input.name()), content);
            struct stat info {};
            ASSERT_EQ(stat(input.name(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            if (withHandle) {
                EXPECT_EQ(kernelFileSeek(file.handle(), 0, kKernelSeekCurrent),
                          static_cast<int32_t>(content.size()));
            }
            EXPECT_EQ(kernelOpenHandles(), handlesBefore);
            EXPECT_EQ(kernelLiveBlocks(), blocksBefore);
        }
        EXPECT_EQ(temporaryFiles(), 0u);
    }
    ASSERT_EQ(kernelRegisterMemoryFile("redirected1", nullptr, 0), 1);
}

TEST_F(TemporaryCopy, FailuresLeaveNothingBehind) {
    const std::string content(1000, 'x');
    ASSERT_EQ(kernelRegisterMemoryFile("redirected2", content.data(), content.size()), 1);
    char out[kMaxPath];
    int32_t created = 7;
    const int64_t handlesBefore = kernelOpenHandles();

    EXPECT_EQ(prepareInputFile("notregistered", kKernelNoHandle, out, &created), kResultCannotOpen);
    EXPECT_EQ(created, 0);

    // A name that would have to be cut is refused.
    const std::string longName(kMaxPath, 'a');
    EXPECT_EQ(prepareInputFile(longName.c_str(), kKernelNoHandle, out, &created),
              kResultInvalidRequest);

    // The content read falls short.
    kernelFaultReadsAfter(0);
    EXPECT_EQ(prepareInputFile("redirected2", kKernelNoHandle, out, &created), kResultReadFailed);
    kernelFaultReadsAfter(-1);
    EXPECT_EQ(created, 0);

    // No memory for the copy buffer.
    kernelFaultAllocationsAfter(0);
    EXPECT_EQ(prepareInputFile("redirected2", kKernelNoHandle, out, &created), kResultNoMemory);
    kernelFaultAllocationsAfter(-1);

    EXPECT_EQ(temporaryFiles(), 0u);
    EXPECT_EQ(kernelOpenHandles(), handlesBefore);

    // The temporary folder cannot take the file.
    platformSetTempFolder(files_.file("missing-folder").c_str());
    EXPECT_EQ(prepareInputFile("redirected2", kKernelNoHandle, out, &created),
              kResultNoTemporaryCopy);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(kernelOpenHandles(), handlesBefore);
    ASSERT_EQ(kernelRegisterMemoryFile("redirected2", nullptr, 0), 1);
}

TEST_F(TemporaryCopy, ShortTemporaryWriteDeletesTheCopy) {
    // A file size limit makes the copy's write fall short, as a full disk
    // would; the truncated copy must not be handed on.
    const std::string content(100000, 'y');
    ASSERT_EQ(kernelRegisterMemoryFile("redirected3", content.data(), content.size()), 1);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    char out[kMaxPath];
    int32_t created = 7;
    const Result result = prepareInputFile("redirected3", kKernelNoHandle, out, &created);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, kResultNoTemporaryCopy);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(temporaryFiles(), 0u);
    ASSERT_EQ(kernelRegisterMemoryFile("redirected3", nullptr, 0), 1);
}

TEST_F(TemporaryCopy, FltInfoOnRedirectedInput) {
    fixture::PdfLayout spec;
    spec.pages = {{"[0 0 612 792]"}, {"[0 0 300 200]"}};
    const fixture::Bytes pdf = fixture::buildPdf(spec);
    ASSERT_EQ(kernelRegisterMemoryFile("redirectedpdf", pdf.data(), pdf.size()), 1);

    // The PDF library opens the copy by name: a result of 1 with the right
    // page size shows that the copy existed during the call.
    InfoArguments a;
    a.page = 2;
    const InfoCall call = callInfo("redirectedpdf", a);
    ASSERT_EQ(call.result, kResultOk);
    EXPECT_EQ(call.info.totalPages, 2);
    EXPECT_EQ(call.info.width, 300);
    EXPECT_EQ(call.info.height, 200);
    EXPECT_EQ(temporaryFiles(), 0u);

    // Failing after the copy was made: it is gone as well.
    const std::string damaged = "%PDF-1.4\n" + std::string(300, '%') + "\n";
    ASSERT_EQ(kernelRegisterMemoryFile("redirecteddamaged", damaged.data(), damaged.size()), 1);
    EXPECT_EQ(callInfo("redirecteddamaged").result, kResultDamaged);
    EXPECT_EQ(temporaryFiles(), 0u);

    const std::string raster = "%!\n/dopic 1 def /picstr 2 def\n" + std::string(100, '%') + "\n";
    ASSERT_EQ(kernelRegisterMemoryFile("redirectedraster", raster.data(), raster.size()), 1);
    EXPECT_EQ(callInfo("redirectedraster").result, kResultNotOurFormat);
    EXPECT_EQ(temporaryFiles(), 0u);

    for (const char* name : {"redirectedpdf", "redirecteddamaged", "redirectedraster"}) {
        ASSERT_EQ(kernelRegisterMemoryFile(name, nullptr, 0), 1);
    }
}

} // namespace
