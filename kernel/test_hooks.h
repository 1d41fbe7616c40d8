// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel stand-in's controls for tests: fault injection, leak counters
// and a row callback that asks to stop. libqvkrn14n.so exports them beside
// its host calls (include/pdffilter/kernel.h), but no installed header
// declares them: they are for the project's own tests, fuzz targets and
// benchmarks.
#ifndef PDFFILTER_KERNEL_TEST_HOOKS_H
#define PDFFILTER_KERNEL_TEST_HOOKS_H

#include <pdffilter/records.h>

#include <stdint.h>

PDFFILTER_EXTERN_C_BEGIN

// Fault injection. Each countdown counts calls (or bytes for writes) that
// still succeed; -1 switches the fault off.
// After writeBytes more bytes, writes fall short (the write that crosses the
// limit writes only up to it).
void kernelFaultWritesAfter(int64_t writeBytes);
// After reads more read calls, reads give -1.
void kernelFaultReadsAfter(int64_t reads);
// After flushes more kernelFileFlush calls, they give -1.
void kernelFaultFlushesAfter(int64_t flushes);
// After allocations more kernelMemAlloc/Realloc/AllocArray calls, they give null.
void kernelFaultAllocationsAfter(int64_t allocations);
// Live kernel memory blocks (for leak checks).
int64_t kernelLiveBlocks(void);
// Open kernel file handles (for leak checks).
int64_t kernelOpenHandles(void);

// The row callback asks to stop after storing the
// row of this index (-1: never).
void kernelLoadStopAtRow(int32_t rowIndex);

PDFFILTER_EXTERN_C_END

#endif
