// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSetLoadLimits, fltLoadCancelToken and fltCancelLoad: an extension
// beside the four entry points that bounds what a load (fltLoad or
// fltLoadRange) may take, and lets another thread stop one.
//
// The limits belong to the calling thread and hold for its later loads
// until it sets others. Without them a load has no deadline and the
// interpreter's memory is capped only far above any real page
// (kLoadMemoryDefaultKilobytes).
//
// A load that passes its deadline or is cancelled gives
// PDFFILTER_RESULT_LOAD_STOPPED, and fltLastMessage (pdffilter/last_message.h)
// then begins with "the load was stopped after N s" or "the load was
// cancelled". The interpreter instance and any temporary copy of the input
// are gone when it returns, and the thread's next load starts afresh.
//
// Where a load can be stopped: anywhere, for a load with a deadline and
// for every load of a thread that has taken its cancel token
// (fltLoadCancelToken). Such loads run the interpreter in a process of
// their own, which the filter ends at the deadline or the cancel, and
// whose rows and pages reach the host's callbacks on the loading thread as
// a load in the host gives them. That process costs a tenth of a second or
// so a load, which is why the loads of a thread with neither stay in the
// host. A process that cannot be started fails the load with
// PDFFILTER_RESULT_NO_INTERPRETER (PDFFILTER_RESULT_NO_INTERPRETER_PS for
// PostScript), and one that ends without its result with
// PDFFILTER_RESULT_DAMAGED; fltLastMessage then begins with "the load's own
// process".
//
// A program that needs more than the memory cap fails as the interpreter's
// failures do (PDFFILTER_RESULT_DAMAGED, with its "VMerror" in
// fltLastMessage); a cap too small for the interpreter to start fails the
// load with PDFFILTER_RESULT_NO_MEMORY.
#ifndef PDFFILTER_LOAD_LIMITS_H
#define PDFFILTER_LOAD_LIMITS_H

#include <pdffilter/records.h>

#include <stdint.h>

typedef struct LoadLimits LoadLimits;

struct LoadLimits {
    uint32_t size;                 // sizeof(LoadLimits) of the host's build
    uint32_t deadlineMilliseconds; // from the start of each load; 0: none
    uint32_t memoryKilobytes;      // the interpreter's memory cap; 0: the default
};
PDFFILTER_STATIC_ASSERT(sizeof(LoadLimits) == 12);

// The interpreter's memory cap when a thread sets none: 4 GiB (4194304) on
// 64-bit builds; on 32-bit ones the largest cap the interpreter takes
// there, just under 2 GiB (2097151; a larger cap counts as that one).
#if UINTPTR_MAX == 0xFFFFFFFFu
PDFFILTER_CONSTANT(kLoadMemoryDefaultKilobytes, 2097151)
#else
PDFFILTER_CONSTANT(kLoadMemoryDefaultKilobytes, 4194304)
#endif

PDFFILTER_EXTERN_C_BEGIN
// Sets the calling thread's limits for its later loads; null restores the
// defaults. Gives 1; PDFFILTER_RESULT_INVALID_REQUEST when size does not
// match; PDFFILTER_RESULT_NO_MEMORY when the thread's record cannot be had.
int32_t fltSetLoadLimits(const LoadLimits* limits);

// The calling thread's cancel token, never 0, the same for the thread's
// whole life; 0 when the thread's record cannot be had. From the first
// call on, the thread's loads run where a cancel stops them inside a page.
uint32_t fltLoadCancelToken(void);

// Called from any thread: asks the load running at this moment on the
// thread whose token this is to stop. Gives 1 when a load was running (it
// returns PDFFILTER_RESULT_LOAD_STOPPED as soon as it reaches a point where
// it can stop); 0 when none was (nothing is kept for a later load);
// PDFFILTER_RESULT_INVALID_REQUEST for a token of no living thread.
int32_t fltCancelLoad(uint32_t token);
PDFFILTER_EXTERN_C_END

#endif
