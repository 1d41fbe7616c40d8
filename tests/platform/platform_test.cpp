// SPDX-License-Identifier: AGPL-3.0-or-later
#include "platform/win_api.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace testsupport;

namespace {

TEST(LibrarySearch, DllFolderComesFirstAndSystemLibraryIsFoundWithoutIt) {
    // The file the test copies in bears the same name as the system's library, so what the two
    // halves load differs only by the folder set with SetDllDirectoryA.
    ScratchFolder folder;
    std::filesystem::copy_file(FAKE_LIBRARY_PATH, folder.file("PdfDll32.dll"));
    ASSERT_TRUE(SetDllDirectoryA(folder.path().c_str()));
    HMODULE fake = LoadLibraryA("PdfDll32.dll");
    ASSERT_NE(fake, nullptr);
    EXPECT_NE(GetProcAddress(fake, "fakeLibraryName"), nullptr);
    // The export that only the real library has must be missing, which shows that the copy in the
    // folder won and not the system's library.
    EXPECT_EQ(GetProcAddress(fake, "gsapi_new_instance"), nullptr);
    // The fake is released before the same name is loaded again, so the second half does not start
    // with it still held.
    EXPECT_TRUE(FreeLibrary(fake));

    // Null clears the folder, which is a setting outside this test's objects. From here the name
    // can only resolve through the ordinary search, so the machine running the test needs
    // Ghostscript installed.
    SetDllDirectoryA(nullptr);
    HMODULE system = LoadLibraryA("PdfDll32.dll");
    ASSERT_NE(system, nullptr) << "the system's Ghostscript library";
    EXPECT_NE(GetProcAddress(system, "gsapi_new_instance"), nullptr);
    FreeLibrary(system);
}

TEST(LibrarySearch, ExecutableFolderAndUnknownNames) {
    ScratchFolder folder;
    // The file on disk is libqffax14n.so while the request below is QFFAX14N.DLL. The load passes
    // only if the Windows name is lower-cased, loses its ending and gains "lib" and ".so".
    std::filesystem::copy_file(FAKE_LIBRARY_PATH, folder.file("libqffax14n.so"));
    platformSetExecutableFolder(folder.path().c_str());
    HMODULE fax = LoadLibraryA("QFFAX14N.DLL");
    ASSERT_NE(fax, nullptr);
    EXPECT_NE(GetProcAddress(fax, "fakeLibraryName"), nullptr);
    FreeLibrary(fax);
    platformSetExecutableFolder(nullptr);
    // Unknown and empty names and a null module must come back as null instead of crashing, since
    // callers test the result.
    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

TEST(TempFiles, UniqueOwnerOnlyAndDeletable) {
    ScratchFolder folder;
    platformSetTempFolder(folder.path().c_str());
    char tempPath[kMaxPath];
    ASSERT_GT(GetTempPathA(sizeof tempPath, tempPath), 0u);
    // The path ends in a slash, so it can be handed on to GetTempFileNameA as it is.
    EXPECT_EQ(std::string(tempPath), folder.path().string() + "/");
    char small[4];
    // A buffer that is too small shows in a return value larger than its size. Callers have to
    // compare the two, because a nonzero result alone does not mean that the path was written.
    EXPECT_GT(GetTempPathA(sizeof small, small), sizeof small);

    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[kMaxPath];
        // The 0 asks for a name chosen by the function, which also creates the file: the stat
        // below finds it. Nothing is deleted inside the loop, so the 50 names have to differ while
        // all their files exist.
        ASSERT_NE(GetTempFileNameA(tempPath, "tmpXYZ", 0, name), 0u);
        EXPECT_TRUE(names.insert(name).second);
        const std::string base = std::filesystem::path(name).filename().string();
        EXPECT_EQ(base.substr(0, 3), "tmp");
        EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
        struct stat st {};
        ASSERT_EQ(stat(name, &st), 0);
        // The mask drops the file type bits. What remains must be read and write for the owner and
        // nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // CreateFileA, WriteFile, CloseHandle, DeleteFileA on one of them.
    const std::string name = *names.begin();
    // The file already exists from the loop, so this takes the overwriting path of kCreateAlways.
    HANDLE file = CreateFileA(name.c_str(), kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr);
    ASSERT_NE(file, kInvalidHandleValue);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(readFile(name), bytesOf("abc"));
    EXPECT_TRUE(DeleteFileA(name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_FALSE(DeleteFileA(name.c_str()));
    // Opening with kOpenExisting must not create the file. Failure is kInvalidHandleValue and not
    // null, unlike LoadLibraryA above.
    EXPECT_EQ(CreateFileA((folder.file("none")).c_str(), kGenericRead, 0, nullptr, kOpenExisting, 0,
                          nullptr),
              kInvalidHandleValue);

    // A folder that does not exist gives 0.
    char name2[kMaxPath];
    EXPECT_EQ(GetTempFileNameA((folder.file("missing") + "/").c_str(), "tmp", 0, name2), 0u);
    platformSetTempFolder(nullptr);
}

// A lock held through one handle excludes every other handle, in this
// process and in another, until it is unlocked or its handle closed; the
// identity of a file is the same by every name that reaches it.
TEST(FileLocks, ExcludeOtherHandlesAndProcesses) {
    ScratchFolder folder;
    const std::string name = folder.file("locked");
    writeFile(name, "data");
    auto open = [](const std::string& path) {
        return CreateFileA(path.c_str(), kGenericRead | kGenericWrite, 0, nullptr, kOpenExisting, 0,
                           nullptr);
    };
    OVERLAPPED beyondData{};
    // The high half of the offset set to 1 puts the locked byte at 2 to the power of 32, far past
    // the four bytes of data. Ranges beyond the end of a file can be locked, and no reader of the
    // data runs into them.
    beyondData.OffsetHigh = 1;
    HANDLE first = open(name);
    // Both opens pass share mode 0 and the test needs the second to succeed, so exclusion here
    // comes from LockFileEx alone.
    HANDLE second = open(name);
    ASSERT_NE(first, kInvalidHandleValue);
    ASSERT_NE(second, kInvalidHandleValue);
    // Without the fail-immediately flag a refused request would wait, and the test would hang,
    // since the holder is this same thread.
    const DWORD exclusiveNow = kLockfileExclusiveLock | kLockfileFailImmediately;
    ASSERT_TRUE(LockFileEx(first, exclusiveNow, 0, 1, 0, &beyondData));
    EXPECT_FALSE(LockFileEx(second, exclusiveNow, 0, 1, 0, &beyondData));
    // Without the exclusive flag this asks for a shared lock, which an exclusive holder must
    // refuse as well.
    EXPECT_FALSE(LockFileEx(second, kLockfileFailImmediately, 0, 1, 0, &beyondData));
    const pid_t child = fork();
    if (child == 0) {
        // The child opens the file anew, because the handles it inherits stem from the parent's
        // own opens and would not show what an unrelated process sees.
        HANDLE own = open(name);
        const bool refused = !LockFileEx(own, exclusiveNow, 0, 1, 0, &beyondData);
        // _Exit leaves without running static destructors or exit handlers, and keeps the child
        // out of the rest of the test. The verdict travels in the exit code.
        std::_Exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the lock";
    EXPECT_TRUE(UnlockFileEx(first, 0, 1, 0, &beyondData));
    EXPECT_TRUE(LockFileEx(second, exclusiveNow, 0, 1, 0, &beyondData));
    EXPECT_FALSE(LockFileEx(first, exclusiveNow, 0, 1, 0, &beyondData));
    // Closed without unlocking, so the success of the next line shows that closing alone gives the
    // lock up.
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(LockFileEx(first, exclusiveNow, 0, 1, 0, &beyondData));
    EXPECT_FALSE(LockFileEx(first, exclusiveNow, 0, 0, 0, &beyondData)) << "an empty range";
    EXPECT_FALSE(LockFileEx(first, exclusiveNow, 0, 1, 0, nullptr));

    const std::string link = folder.file("link");
    std::filesystem::create_symlink(name, link);
    const std::string other = folder.file("other");
    writeFile(other, "data");
    BY_HANDLE_FILE_INFORMATION a{}, b{}, c{};
    HANDLE byLink = open(link);
    HANDLE another = open(other);
    // Volume serial number and file index together identify a file. The link must give the values
    // of its target, while a second file with equal content must not.
    ASSERT_TRUE(GetFileInformationByHandle(first, &a));
    ASSERT_TRUE(GetFileInformationByHandle(byLink, &b));
    ASSERT_TRUE(GetFileInformationByHandle(another, &c));
    EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
    EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);
    EXPECT_EQ(a.nFileIndexHigh, b.nFileIndexHigh);
    EXPECT_NE(a.nFileIndexLow, c.nFileIndexLow);
    EXPECT_EQ(a.nFileSizeLow, 4u);
    for (HANDLE h : {first, byLink, another}) {
        CloseHandle(h);
    }
    EXPECT_FALSE(GetFileInformationByHandle(kInvalidHandleValue, &a));
}

TEST(GlobalMemory, ZeroFilledLockableAndFreed) {
    HGLOBAL block = GlobalAlloc(kGmemMoveable | kGmemZeroInit, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }
    // A second lock gives the same address and raises the count to two, which is why two unlocks
    // follow.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
    EXPECT_EQ(GlobalFree(block), nullptr);
    // Anything added to this size for bookkeeping would wrap round to a small number, so the
    // request has to fail and not yield a tiny block.
    EXPECT_EQ(GlobalAlloc(0, UINTPTR_MAX), nullptr);
}

TEST(Palettes, CreateReadDelete) {
    // LOGPALETTE already holds one entry, so room for three more makes four. The alignment is
    // needed because the bytes are used as that structure.
    alignas(LOGPALETTE) uint8_t storage[sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY)] = {};
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage);
    logical->palVersion = 0x300;
    logical->palNumEntries = 4;
    for (int i = 0; i < 4; ++i) {
        logical->palPalEntry[i] = PALETTEENTRY{
            static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i), 0};
    }
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY out[4];
    EXPECT_EQ(GetPaletteEntries(palette, 0, 4, out), 4u);
    EXPECT_EQ(out[3].peGreen, 13);
    // Starting at entry 2 of 4, only two of the ten entries asked for exist. The copy is placed
    // from out[0], which therefore holds entry 2 with blue 20 + 2 = 22.
    EXPECT_EQ(GetPaletteEntries(palette, 2, 10, out), 2u);
    EXPECT_EQ(out[0].peBlue, 22);
    EXPECT_TRUE(DeleteObject(palette));
    // The rest of the structure is still valid, so the refusal can only come from the version.
    logical->palVersion = 1;
    EXPECT_EQ(CreatePalette(logical), nullptr);
}

} // namespace
