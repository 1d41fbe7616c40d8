// SPDX-License-Identifier: AGPL-3.0-or-later
// The first steps of the entry points, before any subsystem runs.
#include "base/result.h"
#include "filter/guarded_call.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/last_message.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

using namespace testsupport;

namespace {

// Checks the early refusals of fltInfo, fltLoad, fltSave and fltDeletePage, and how guardedCall
// turns exceptions into a result and a message. LoadFixture builds a load request whose raw
// pointers lead to its own settings, info, options and path, so it must stay where it was built
// while the request is in use. A test changes one field and calls again on the same request. The
// recognition cases of fltInfo build their request by hand, with a file handle that the test opens
// and closes itself.
struct LoadFixture {
    std::unique_ptr<LoadRequest> request = std::make_unique<LoadRequest>();
    std::unique_ptr<LoadSettings> settings = std::make_unique<LoadSettings>();
    FileInfo info{};
    FileOptions options{};
    LoadFixture(const std::string& name) : path(name) {
        request->fileName = path.c_str();
        request->loadSettings = settings.get();
        request->fileInfo = &info;
        request->fileOptions = &options;
    }
    // Initialised before the constructor body runs, so c_str() is taken from the finished string.
    // Assigning to it later could leave request->fileName pointing at freed memory.
    std::string path;
};

TEST(FltLoad, SettingsForbidBeforeTheFileIsTouched) {
    LoadFixture f("/nonexistent/file.pdf");
    // The file does not exist, so getting the forbidden result instead of kResultCannotOpen shows
    // that the flag is looked at first. The extra bit 1 shows that other flags beside it do not
    // hide it.
    f.settings->flags = kLoadSettingForbidLoad | 1;
    EXPECT_EQ(fltLoad(f.request.get()), kResultLoadForbidden);
    f.settings->flags = 0;
    EXPECT_EQ(fltLoad(f.request.get()), kResultCannotOpen);
    f.request->fileName = nullptr;
    EXPECT_EQ(fltLoad(f.request.get()), kResultNoFileName);
}

TEST(FltLoad, RasterProceduresRefusedWithoutTheInterpreter) {
    ScratchFolder folder;
    const std::string path = folder.file("raster.ps");
    writeFile(path, "%!PS-Adobe-3.0\n/picstr 100 string def\n/dopic { } def\nshowpage\n");
    LoadFixture f(path);
    // The caller already gives the format as PostScript; the text defines both /picstr and /dopic
    // and is refused all the same.
    f.info.format = kFormatPostScript;
    EXPECT_EQ(fltLoad(f.request.get()), kResultNotOurFormat);
}

TEST(FltDeletePage, MissingFileIsNotCreated) {
    ScratchFolder folder;
    const std::string path = folder.file("missing.pdf");
    DeleteRequest request{path.c_str(), 1};
    EXPECT_EQ(fltDeletePage(&request), kResultCannotCreate);
    // Opening with a create flag would leave an empty file behind, which the result code alone
    // would not show.
    EXPECT_FALSE(std::filesystem::exists(path));
    // A null name is an invalid request here, while fltLoad has a result of its own for it.
    DeleteRequest unnamed{nullptr, 1};
    EXPECT_EQ(fltDeletePage(&unnamed), kResultInvalidRequest);
}

// The buffer is larger than the longest message expected below, 255 characters, so a cut seen
// there was made by the library and not by this helper. A length of zero or less becomes an empty
// string.
std::string lastMessage() {
    char buffer[300];
    const int32_t length = fltLastMessage(buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Whatever is thrown inside an entry point gives -1 and its words to
// fltLastMessage, until the thread's next call.
TEST(EntryPoints, WhatIsCaughtIsKeptForTheLastMessage) {
    struct Case {
        std::function<Result()> body;
        std::string words;
    };
    // The result is the same for each kind of exception, so the words are what tells them apart. A
    // text of 400 characters is kept as its first 255, and a thrown int, which has no text, gets
    // fixed words.
    const Case cases[] = {
        {[]() -> Result { throw std::bad_alloc(); }, "std::bad_alloc"},
        {[]() -> Result { throw std::runtime_error("a table that cannot be made"); },
         "a table that cannot be made"},
        {[]() -> Result { throw std::runtime_error(std::string(400, 'w')); },
         std::string(255, 'w')},
        {[]() -> Result { throw 7; }, "an unknown exception"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guardedCall(c.body), kResultNoMemory.code()) << c.words;
        EXPECT_EQ(lastMessage(), c.words);
    }
    // A call that throws nothing takes the words away.
    EXPECT_EQ(guardedCall([] { return kResultNotOwnFile; }), kResultNotOwnFile.code());
    EXPECT_EQ(lastMessage(), "");
}

TEST(EntryPoints, NullRequestsAreRefused) {
    EXPECT_EQ(fltInfo(nullptr), kResultInvalidRequest);
    EXPECT_EQ(fltLoad(nullptr), kResultInvalidRequest);
    EXPECT_EQ(fltSave(nullptr), kResultInvalidRequest);
    EXPECT_EQ(fltDeletePage(nullptr), kResultInvalidRequest);
}

TEST(FltInfo, RecognitionStepsComeFirst) {
    ScratchFolder folder;
    struct Case {
        std::string content;
        int32_t result;
    };
    // The contents decide, since the three cases share the name in.ps: text with both raster names
    // is refused, 63 bytes are too few to be sorted and count as a failed read, and GIF data is
    // not accepted for its extension.
    const Case cases[] = {
        {"%!PS-Adobe-3.0\n/dopic 1 def /picstr 2 def\n" + std::string(60, '%'),
         kResultNotOurFormat.code()},
        {std::string(63, '%'), kResultReadFailed.code()},
        {"GIF89a" + std::string(100, 'x'), kResultNotOurFormat.code()},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("in.ps");
        writeFile(path, c.content);
        // The handle belongs to the test: it has to stay open during fltInfo and is closed
        // afterwards, whatever the result was.
        const int32_t handle =
            kernelFileOpen(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        auto request = std::make_unique<FileInfoRequest>();
        FileInfo info{};
        FileOptions options{};
        options.pageNumber = 1;
        request->fileName = path.c_str();
        request->fileHandle = handle;
        request->fileInfo = &info;
        request->fileOptions = &options;
        request->options.xResolution = 72;
        request->options.yResolution = 72;
        EXPECT_EQ(fltInfo(request.get()), c.result);
        kernelFileClose(handle);
    }
}

} // namespace
