#include "platform/win_api.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace testsupport;

namespace {

TEST(LibrarySearch, DllFolderComesFirstAndSystemLibraryIsFoundWithoutIt) {
    ScratchFolder folder;
    std::filesystem::copy_file(FAKE_LIBRARY_PATH, folder.file("PdfDll32.dll"));
    ASSERT_TRUE(SetDllDirectoryA(folder.path().c_str()));
    HMODULE fake = LoadLibraryA("PdfDll32.dll");
    ASSERT_NE(fake, nullptr);
    EXPECT_NE(GetProcAddress(fake, "fakeLibraryName"), nullptr);
    EXPECT_EQ(GetProcAddress(fake, "gsapi_new_instance"), nullptr);
    EXPECT_TRUE(FreeLibrary(fake));

    SetDllDirectoryA(nullptr);
    HMODULE system = LoadLibraryA("PdfDll32.dll");
    ASSERT_NE(system, nullptr) << "the system's Ghostscript library";
    EXPECT_NE(GetProcAddress(system, "gsapi_new_instance"), nullptr);
    FreeLibrary(system);
}

TEST(LibrarySearch, ExecutableFolderAndUnknownNames) {
    ScratchFolder folder;
    std::filesystem::copy_file(FAKE_LIBRARY_PATH, folder.file("libqffax14n.so"));
    platformSetExecutableFolder(folder.path().c_str());
    HMODULE fax = LoadLibraryA("QFFAX14N.DLL");
    ASSERT_NE(fax, nullptr);
    EXPECT_NE(GetProcAddress(fax, "fakeLibraryName"), nullptr);
    FreeLibrary(fax);
    platformSetExecutableFolder(nullptr);
    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

TEST(TempFiles, UniqueOwnerOnlyAndDeletable) {
    ScratchFolder folder;
    platformSetTempFolder(folder.path().c_str());
    char tempPath[kMaxPath];
    ASSERT_GT(GetTempPathA(sizeof tempPath, tempPath), 0u);
    EXPECT_EQ(std::string(tempPath), folder.path().string() + "/");
    char small[4];
    EXPECT_GT(GetTempPathA(sizeof small, small), sizeof small);

    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[kMaxPath];
        ASSERT_NE(GetTempFileNameA(tempPath, "tmpXYZ", 0, name), 0u);
        EXPECT_TRUE(names.insert(name).second);
        const std::string base = std::filesystem::path(name).filename().string();
        EXPECT_EQ(base.substr(0, 3), "tmp");
        EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
        struct stat st {};
        ASSERT_EQ(stat(name, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // CreateFileA, WriteFile, CloseHandle, DeleteFileA on one of them.
    const std::string name = *names.begin();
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
    EXPECT_EQ(CreateFileA((folder.file("none")).c_str(), kGenericRead, 0, nullptr, kOpenExisting, 0,
                          nullptr),
              kInvalidHandleValue);

    // A folder that does not exist gives 0.
    char name2[kMaxPath];
    EXPECT_EQ(GetTempFileNameA((folder.file("missing") + "/").c_str(), "tmp", 0, name2), 0u);
    platformSetTempFolder(nullptr);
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
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalAlloc(0, UINTPTR_MAX), nullptr);
}

TEST(Palettes, CreateReadDelete) {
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
    EXPECT_EQ(GetPaletteEntries(palette, 2, 10, out), 2u);
    EXPECT_EQ(out[0].peBlue, 22);
    EXPECT_TRUE(DeleteObject(palette));
    logical->palVersion = 1;
    EXPECT_EQ(CreatePalette(logical), nullptr);
}

} // namespace
