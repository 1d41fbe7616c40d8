// SPDX-License-Identifier: AGPL-3.0-or-later
// Services that the imaging kernel exports to its filters: files on kernel
// handles, memory, per-thread slots and bitmaps. The kernel exports them by
// ordinal (see kernel/ordinals.h); on ELF they are linked by name.
//
// Every value is a 32-bit value in the 32-bit build; values that carry a
// pointer (blocks, slot values) widen with pointers in the 64-bit build.
//
// C and C++, like pdffilter/records.h.
#ifndef PDFFILTER_KERNEL_SERVICES_H
#define PDFFILTER_KERNEL_SERVICES_H

#include <pdffilter/records.h>

#include <stdint.h>

PDFFILTER_EXTERN_C_BEGIN

// Open flags and permissions are the values of the C runtime's low-level
// open (not Linux's): see the constants below. None of them truncates.
// Gives a handle, or -1 (also when kKernelOpenCreateNew finds the name taken).
int32_t kernelFileOpen(const char* name, int32_t openFlags, int32_t permission);
void kernelFileClose(int32_t handle);
// Bytes read (fewer at the end of the file), -1 on error.
int32_t kernelFileRead(int32_t handle, void* buffer, int32_t count);
// Bytes written; anything other than count is a failure.
int32_t kernelFileWrite(int32_t handle, const void* buffer, int32_t count);
// New position from the start, -1 on error. Origin 0 start, 1 current, 2 end.
int32_t kernelFileSeek(int32_t handle, int32_t offset, int32_t origin);
// Cuts or extends the file to length bytes (the C runtime's _chsize);
// 1, or -1 on error. The position does not move.
int32_t kernelFileSetLength(int32_t handle, int32_t length);
// Makes the file's data written so far durable (the C runtime's _commit):
// returns once it is on the storage. 1, or -1 on error.
int32_t kernelFileFlush(int32_t handle);

// A block, or null. Realloc keeps the old block valid when it gives null.
void* kernelMemAlloc(int32_t size);
void* kernelMemRealloc(void* block, int32_t size);
void kernelMemFree(void* block);
// kernelMemAllocArray(8, 1): one slot record of two pointer-sized words,
// zero-filled (16 bytes in the 64-bit build). Freed with kernelMemFree.
void* kernelMemAllocArray(int32_t elementSize, int32_t count);

// Thread slots: index -1 when none can be had; values are per thread and
// null until set.
int32_t kernelSlotAlloc(void);
void kernelSlotSet(int32_t index, void* value);
void* kernelSlotGet(int32_t index);
void kernelSlotFree(int32_t index);

// Bitmaps. recordSize is always kKernelBitmapRecordSize (164).
int32_t kernelBitmapCopy(KernelBitmap* destination, const KernelBitmap* source, int32_t recordSize);
void kernelBitmapFree(KernelBitmap* bitmap);
// Entries are 4 bytes each: blue, green, red, 0.
int32_t kernelBitmapPutColors(KernelBitmap* bitmap, const uint8_t* entries, int32_t count);
// With a null destination the bitmap changes in place.
int32_t kernelBitmapSetRowOrder(KernelBitmap* destination, KernelBitmap* bitmap, int32_t recordSize,
                                int32_t order);
// The bitmap (8 bits per pixel or fewer) takes the colours of a palette made
// by the platform's CreatePalette.
int32_t kernelBitmapSetPalette(KernelBitmap* bitmap, void* paletteHandle);

PDFFILTER_EXTERN_C_END

// Open flags and permissions of kernelFileOpen (C runtime values).
// kKernelPermissionWrite (with or without kKernelPermissionRead) creates a
// file readable and writable, kKernelPermissionRead alone a read-only one;
// the umask applies to both.
PDFFILTER_CONSTANT(kKernelOpenReadOnly, 0)
PDFFILTER_CONSTANT(kKernelOpenReadWrite, 2)
PDFFILTER_CONSTANT(kKernelOpenReadWriteCreate, 0x102)
// Reading and writing, a new file: fails when the name exists (_O_EXCL).
PDFFILTER_CONSTANT(kKernelOpenCreateNew, 0x502)
PDFFILTER_CONSTANT(kKernelPermissionRead, 0x100)
PDFFILTER_CONSTANT(kKernelPermissionWrite, 0x80)

PDFFILTER_CONSTANT(kKernelSeekStart, 0)
PDFFILTER_CONSTANT(kKernelSeekCurrent, 1)
PDFFILTER_CONSTANT(kKernelSeekEnd, 2)

PDFFILTER_CONSTANT(kKernelNoHandle, -1)

#endif
