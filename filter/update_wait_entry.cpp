// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSetUpdateWait (pdffilter/update_lock.h): the calling thread's wait for
// an update lock that another update holds.
#include "pdfwrite/update/update_lock.h"
#include <pdffilter/update_lock.h>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

FILTER_EXPORT int32_t fltSetUpdateWait(uint32_t milliseconds) {
    setThreadUpdateWait(milliseconds);
    return kResultOk.code();
}
