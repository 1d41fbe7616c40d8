// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's services for loads: the row callback that stores each
// delivered row into the request's bitmap, and the interpreter folder. Hosts
// fill a LoadRequest's service fields with kernelFillLoadServices.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>

extern "C" {

// Stores row (bottom row of the page first: rowIndex 0 is the bitmap's last
// row from the top) into bitmap, bytesPerLine bytes. Gives 1, or
// kRowCallbackStop once the stop row has been stored, or
// kResultInvalidRequest for a row outside the bitmap.
int32_t kernelLoadRowCallback(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row,
                              int32_t rowFlags, int32_t rowIndex, int32_t rowCount,
                              void* rowCallbackData);

// Writes the interpreter's folder (the one holding its "Resource" folder,
// for example /usr/share/ghostscript/10.00.0) into buffer; 1, or 0 when it
// cannot be found or does not fit.
int32_t kernelGetResourceFolder(char* buffer, int32_t bufferSize);

// Sets rowCallback, rowCallbackData (null) and getResourceFolder.
void kernelFillLoadServices(LoadRequest* request);

} // extern "C"
