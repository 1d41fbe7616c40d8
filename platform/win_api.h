// SPDX-License-Identifier: AGPL-3.0-or-later
// The few Windows calls the filter makes, on POSIX, with their
// meaning. Built as its own shared library (libwinapi.so) so that, as with
// the system libraries it stands for, the whole process shares one state
// (the library directory, global memory).
#pragma once

#include <cstdint>

using BOOL = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using HMODULE = void*;
using HANDLE = void*;
using HGLOBAL = void*;
using HPALETTE = void*;
using HGDIOBJ = void*;
using FARPROC = void (*)();

inline constexpr int kMaxPath = 260;
inline HANDLE const kInvalidHandleValue = reinterpret_cast<HANDLE>(~uintptr_t{0});

// GlobalAlloc flags.
inline constexpr UINT kGmemMoveable = 0x0002;
inline constexpr UINT kGmemZeroInit = 0x0040;

// CreateFileA access and disposition values.
inline constexpr DWORD kGenericRead = 0x80000000u;
inline constexpr DWORD kGenericWrite = 0x40000000u;
inline constexpr DWORD kCreateNew = 1;
inline constexpr DWORD kCreateAlways = 2;
inline constexpr DWORD kOpenExisting = 3;
inline constexpr DWORD kOpenAlways = 4;
inline constexpr DWORD kTruncateExisting = 5;

extern "C" {

// Library loading. LoadLibraryA searches, in order: the folder set by
// SetDllDirectoryA, the folder of the executable, then the system's
// libraries as the loader finds this platform library's own dependencies
// (its run path first: an installed tree has $ORIGIN there and keeps the
// companions beside it). In each folder the name is tried as given, then as the Linux
// library it stands for ("PdfDll32.dll" is the system's Ghostscript
// library libgs.so.10, "QFFAX14N.DLL" libqffax14n.so, and so on).
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// Null or "" restores the default search order.
BOOL SetDllDirectoryA(const char* folder);

// Temporary files. GetTempPathA gives the folder with a trailing "/".
// GetTempFileNameA creates a new empty file (race-free, readable and
// writable only by its owner) named prefix (up to 3 characters) plus a
// unique hexadecimal number plus ".tmp" in folder, writes its name into
// name (kMaxPath bytes) and gives the number, 0 on failure. A nonzero
// unique value only forms the name and creates nothing.
DWORD GetTempPathA(DWORD bufferSize, char* buffer);
UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* name);
HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFileA(const char* name);
// Returns once the file's data written so far is on the storage (the handle
// needs write access). 1, or 0 on failure.
BOOL FlushFileBuffers(HANDLE file);
// SetFilePointer origins.
inline constexpr DWORD kFileBegin = 0;
inline constexpr DWORD kFileCurrent = 1;
inline constexpr DWORD kFileEnd = 2;
inline constexpr DWORD kInvalidSetFilePointer = 0xFFFFFFFFu;
// Moves the position by distance (the low 32 bits; the high 32 bits in
// *distanceHigh when it is not null, which receives the new position's high
// bits). The new position's low 32 bits, or kInvalidSetFilePointer.
DWORD SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, DWORD origin);
// Cuts or extends the file to end at the current position. 1, or 0.
BOOL SetEndOfFile(HANDLE file);

// MoveFileExA flags.
inline constexpr DWORD kMovefileReplaceExisting = 0x1;
inline constexpr DWORD kMovefileWriteThrough = 0x8;
// Renames existing to newName in one step (both in one folder, or at least
// on one file system): readers see the old file or the new one, never a
// mix. With kMovefileReplaceExisting a file named newName is replaced, as
// long as the caller may write it (Windows refuses a read-only
// destination); without it an existing newName fails the call. With
// kMovefileWriteThrough the call returns once the rename is on the
// storage. Other flags fail the call. Gives 1, or 0 on failure.
BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags);

// ReplaceFileA flags.
inline constexpr DWORD kReplacefileWriteThrough = 0x1;
// Puts replacement in the place of replaced, an existing ordinary file that
// the caller may write, in one step as MoveFileExA does. The file keeps
// what the system records of replaced: its mode, and its owner and group
// as far as the process may set them (the set-id bits only with both).
// backup, exclude and reserved must be null. With kReplacefileWriteThrough
// the call returns once the rename is on the storage. Gives 1, or 0 on
// failure (replacement is then left where it was).
BOOL ReplaceFileA(const char* replaced, const char* replacement, const char* backup, DWORD flags,
                  void* exclude, void* reserved);

// File locks. LockFileEx locks bytesLow/bytesHigh bytes from the offset in
// overlapped (Offset, OffsetHigh; the other fields are not used) for the
// handle: as on Windows, a lock held through one handle excludes every
// other handle, of this process or another, until it is unlocked or its
// handle closed (here an advisory lock on the open file description, which
// also ends when the process ends). With kLockfileExclusiveLock the lock is
// exclusive, else shared; with kLockfileFailImmediately a lock held
// elsewhere fails the call at once, else the call waits for it. An
// exclusive lock needs a handle opened for writing. Give 1, or 0.
struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
inline constexpr DWORD kLockfileFailImmediately = 0x1;
inline constexpr DWORD kLockfileExclusiveLock = 0x2;
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                OVERLAPPED* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                  OVERLAPPED* overlapped);

// What names a file whatever name it is reached by (its identity): the
// volume's serial number and the file's index on it, with the file's size
// and link count. Gives 1, or 0.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    DWORD ftCreationTime[2];
    DWORD ftLastAccessTime[2];
    DWORD ftLastWriteTime[2];
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// Global memory: a handle names a block; Lock gives its address.
HGLOBAL GlobalAlloc(UINT flags, uintptr_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory); // null on success
uintptr_t GlobalSize(HGLOBAL memory);

} // extern "C"

// Host and test controls (not Windows calls): the folder that stands for the
// executable's folder in the search order (null restores the real one), and
// the folder GetTempPathA gives (null restores TMPDIR or /tmp).
extern "C" void platformSetExecutableFolder(const char* folder);
extern "C" void platformSetTempFolder(const char* folder);

// GDI palettes.
#pragma pack(push, 1)
struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
struct LOGPALETTE {
    uint16_t palVersion; // 0x300
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
#pragma pack(pop)

extern "C" {
HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
BOOL DeleteObject(HGDIOBJ object);
}

// Shell and system folders. The fonts special folder (kCsidlFonts) is the
// system's font folder; the Windows directory is the system's data folder.
// An item list is the path it names; free it through the shell allocator.
using HRESULT = int32_t;
using HWND = void*;
inline constexpr HRESULT kSOk = 0;
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
inline constexpr int kCsidlFonts = 20;

struct ITEMIDLIST;
struct IMalloc;
// The shell allocator's interface, in its COM order.
struct IMallocVtbl {
    HRESULT (*QueryInterface)(IMalloc* self, const void* interfaceId, void** object);
    uint32_t (*AddRef)(IMalloc* self);
    uint32_t (*Release)(IMalloc* self);
    void* (*Alloc)(IMalloc* self, uintptr_t bytes);
    void* (*Realloc)(IMalloc* self, void* block, uintptr_t bytes);
    void (*Free)(IMalloc* self, void* block);
    uintptr_t (*GetSize)(IMalloc* self, void* block);
    int32_t (*DidAlloc)(IMalloc* self, void* block);
    void (*HeapMinimize)(IMalloc* self);
};
struct IMalloc {
    const IMallocVtbl* lpVtbl;
};

extern "C" {
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, ITEMIDLIST** list);
// Writes the path (at most kMaxPath bytes with the zero); 1 on success.
BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, char* path);
HRESULT SHGetMalloc(IMalloc** allocator);
// The length written (without the zero), or the size needed when the
// buffer is too small, or 0 on failure.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
}
