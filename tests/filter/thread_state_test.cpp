// SPDX-License-Identifier: AGPL-3.0-or-later
// Per-thread records: registration, the shared slot index, release at
// thread end and at unload, and the fallback record.
#include "base/result.h"
#include "filter/thread_exit_hook.h"
#include "filter/thread_state.h"
#include "kernel/test_hooks.h"
#include "platform/win_api.h"
#include "render/load_paths.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace rendertest;

// The link wraps the kernel's kernelSlotAlloc and kernelSlotFree for this
// program (tests/filter/CMakeLists.txt), so that the test sees which slot
// index the filter holds without asking the filter for it.
extern "C" int32_t __real_kernelSlotAlloc(void);
extern "C" void __real_kernelSlotFree(int32_t index);

namespace {

std::mutex gSlotLock;
int32_t gHeldSlot = -1; // the last index allocated and not yet freed

} // namespace

extern "C" int32_t __wrap_kernelSlotAlloc(void) {
    const int32_t index = __real_kernelSlotAlloc();
    std::lock_guard<std::mutex> lock(gSlotLock);
    if (index != -1) {
        gHeldSlot = index;
    }
    return index;
}

extern "C" void __wrap_kernelSlotFree(int32_t index) {
    {
        std::lock_guard<std::mutex> lock(gSlotLock);
        if (index == gHeldSlot) {
            gHeldSlot = -1;
        }
    }
    __real_kernelSlotFree(index);
}

namespace {

// The slot index the filter holds, -1 while it holds none.
int32_t heldSlotIndex() {
    std::lock_guard<std::mutex> lock(gSlotLock);
    return gHeldSlot;
}

// Runs first in this program: no slot index exists yet.
TEST(ThreadState, ThreadsThatNeedTheSlotFirstAgreeOnOneIndex) {
    ASSERT_EQ(heldSlotIndex(), -1);
    releaseProcess(); // with no index: nothing happens
    EXPECT_EQ(heldSlotIndex(), -1);
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::vector<int32_t> indexes(kThreads, -2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            SlotRecord* record = currentSlotRecord();
            EXPECT_NE(record->renderState, nullptr);
            indexes[t] = heldSlotIndex();
            // The record is the one the slot holds for this thread.
            EXPECT_EQ(kernelSlotGet(indexes[t]), record);
            releaseThread();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const int32_t index : indexes) {
        EXPECT_EQ(index, indexes[0]);
    }
    EXPECT_NE(indexes[0], -1);
}

TEST(ThreadState, RegistrationFindsTheSameRecordUntilReleased) {
    const int64_t blocks = kernelLiveBlocks();
    SlotRecord* first = currentSlotRecord();
    ASSERT_NE(first->renderState, nullptr);
    EXPECT_EQ(first->renderState->renderResult, 1);
    EXPECT_EQ(first->renderState->libraryHandle, nullptr);
    EXPECT_EQ(first->currentXref, nullptr);
    EXPECT_EQ(currentSlotRecord(), first);
    EXPECT_EQ(kernelLiveBlocks(), blocks + 1);
    releaseThread();
    EXPECT_EQ(kernelSlotGet(heldSlotIndex()), nullptr); // cleared, not left dangling
    EXPECT_EQ(kernelLiveBlocks(), blocks);
    releaseThread();                                      // nothing left to release
    ASSERT_NE(currentSlotRecord()->renderState, nullptr); // registers afresh
    releaseThread();
}

TEST(ThreadState, FailedRegistrationLeavesNothingAndLoadsFail) {
    connectRenderState();
    const int64_t blocks = kernelLiveBlocks();
    kernelFaultAllocationsAfter(0);
    EXPECT_FALSE(registerThread(false));
    SlotRecord* fallback = currentSlotRecord();
    EXPECT_EQ(fallback->renderState, nullptr);
    EXPECT_EQ(currentRenderState(), nullptr);
    ScratchFolder scratch;
    const std::string ps = scratch.file("page.ps");
    writeFile(ps, "%!PS\nshowpage\n");
    LoadSetup load(ps, kFormatPostScript, 24, 10, 10, 72);
    EXPECT_LT(loadPostScriptPage(load.request()).code(), 0);
    EXPECT_LT(loadPdfPage(load.request()).code(), 0);
    kernelFaultAllocationsAfter(-1);
    EXPECT_EQ(kernelLiveBlocks(), blocks);
    EXPECT_NE(currentSlotRecord(), fallback);
    releaseThread();
}

// A thread that ends releases its records and unloads the interpreter it
// loaded.
TEST(ThreadState, AThreadThatEndsReleasesItsStateAndTheInterpreter) {
    installThreadExitHook();
    ScratchFolder scratch;
    std::filesystem::create_symlink(FAKE_GS_PATH, scratch.file("PdfDll32.dll"));
    SetDllDirectoryA(scratch.path().c_str());
    const std::string ps = scratch.file("page.ps");
    writeFile(ps, "%!PS\nshowpage\n");
    const int64_t blocks = kernelLiveBlocks();
    bool loadedDuring = false;
    std::thread renderer([&] {
        LoadSetup load(ps, kFormatPostScript, 24, 10, 10, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), 1);
        void* fake = dlopen(FAKE_GS_PATH, RTLD_NOW | RTLD_NOLOAD);
        loadedDuring = fake != nullptr;
        if (fake != nullptr) {
            dlclose(fake);
        }
    });
    renderer.join();
    EXPECT_TRUE(loadedDuring);
    EXPECT_EQ(dlopen(FAKE_GS_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(kernelLiveBlocks(), blocks);
    SetDllDirectoryA(nullptr);
    removeThreadExitHook();
}

// The filter library may be unloaded while a thread that used it lives: the
// thread's later end must not call into the unloaded library.
TEST(ThreadState, UnloadingTheLibraryBeforeAThreadEnds) {
    const std::string library = buildBinFolder() + "/libpdffilter.so";
    void* filter = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(filter, nullptr) << dlerror();
    auto load = reinterpret_cast<int32_t (*)(LoadRequest*)>(dlsym(filter, "fltLoad"));
    ASSERT_NE(load, nullptr);
    ScratchFolder scratch;
    std::filesystem::create_symlink(FAKE_GS_PATH, scratch.file("PdfDll32.dll"));
    SetDllDirectoryA(scratch.path().c_str());
    const std::string ps = scratch.file("page.ps");
    writeFile(ps, "%!PS\nshowpage\n");
    std::mutex lock;
    std::condition_variable changed;
    bool rendered = false, unloaded = false;
    std::thread renderer([&] {
        {
            LoadSetup setup(ps, kFormatPostScript, 24, 10, 10, 72);
            EXPECT_EQ(load(setup.request()), 1);
        }
        std::unique_lock<std::mutex> guard(lock);
        rendered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return unloaded; });
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return rendered; });
    }
    dlclose(filter);
    EXPECT_EQ(dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr); // really unloaded
    {
        std::lock_guard<std::mutex> guard(lock);
        unloaded = true;
    }
    changed.notify_all();
    renderer.join(); // would crash in an unmapped exit hook
    SetDllDirectoryA(nullptr);
}

} // namespace
