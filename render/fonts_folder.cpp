// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/fonts_folder.h"

#include "base/result.h"
#include "platform/win_api.h"

#include <cstring>

namespace {

using GetFolderLocation = HRESULT (*)(HWND, int, ITEMIDLIST**);
using GetPathFromList = BOOL (*)(const ITEMIDLIST*, char*);
using GetAllocator = HRESULT (*)(IMalloc**);

// Asks the shell for the folder as an item list and turns that into a path. On false the buffer
// may hold leftovers, so the caller clears it again.
bool fromShell(char* buffer) {
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (shell == nullptr) {
        return false;
    }
    auto location =
        reinterpret_cast<GetFolderLocation>(GetProcAddress(shell, "SHGetSpecialFolderLocation"));
    auto path = reinterpret_cast<GetPathFromList>(GetProcAddress(shell, "SHGetPathFromIDListA"));
    auto allocator = reinterpret_cast<GetAllocator>(GetProcAddress(shell, "SHGetMalloc"));
    bool found = false;
    IMalloc* shellAllocator = nullptr;
    // The allocator is obtained before the list exists, because the shell allocates the list and
    // this allocator must free it.
    if (location != nullptr && path != nullptr && allocator != nullptr &&
        allocator(&shellAllocator) == kSOk && shellAllocator != nullptr) {
        ITEMIDLIST* list = nullptr;
        if (location(nullptr, kCsidlFonts, &list) == kSOk && list != nullptr) {
            found = path(list, buffer) != 0;
            shellAllocator->lpVtbl->Free(shellAllocator, list);
        }
        shellAllocator->lpVtbl->Release(shellAllocator);
    }
    // Comes last: the function pointers above point into this library.
    FreeLibrary(shell);
    return found;
}

} // namespace

Result findFontsFolder(char* buffer) {
    buffer[0] = '\0';
    if (fromShell(buffer)) {
        return kResultOk;
    }
    buffer[0] = '\0';
    constexpr char kSuffix[] = "\\Fonts";
    char windows[kMaxPath];
    const UINT length = GetWindowsDirectoryA(windows, kMaxPath);
    // The suffix size, 7, counts its terminating null: "C:\Windows" needs 10 + 7 = 17 bytes. A too
    // small buffer makes the call return the size required, which this test also refuses.
    if (length == 0 || length + sizeof kSuffix > static_cast<UINT>(kMaxPath)) {
        return kResultNoFontsFolder;
    }
    std::memcpy(buffer, windows, length);
    // Also copies the null that ends the path.
    std::memcpy(buffer + length, kSuffix, sizeof kSuffix);
    return kResultOk;
}
