// SPDX-License-Identifier: AGPL-3.0-or-later
// fltLastMessage: an extension beside the four entry points that tells a
// host what the interpreter reported during the calling thread's last
// rendering (fltLoad or fltLoadRange), such as "**** Error: ..." for a page
// it could not find, or what a page printed. After fltInfo or fltLoad gave
// -728 for a PDF that did not open, it tells why instead: the PDF needs a
// password ("...encrypted...") or it is damaged. The filter keeps the first
// messages of each rendering, up to a few hundred bytes, in the thread's
// own record, so a host asks on the thread that made the failed call. When
// that thread's last call of an entry point failed with -1 on a fault
// inside the filter (memory or an object that could not be made), it gives
// the fault's words instead.
#ifndef PDFFILTER_LAST_MESSAGE_H
#define PDFFILTER_LAST_MESSAGE_H

#include <pdffilter/records.h>

#include <stdint.h>

PDFFILTER_EXTERN_C_BEGIN
// Copies the calling thread's kept message into buffer, zero-terminated and
// cut to size - 1 bytes. Gives the number of bytes copied; 0 when the thread
// has not rendered or the interpreter said nothing; -1 when buffer is null or
// size is below 1. The text is the interpreter's as written, line ends
// included, and may come from the document itself: show it with care.
int32_t fltLastMessage(char* buffer, int32_t size);
PDFFILTER_EXTERN_C_END

#endif
