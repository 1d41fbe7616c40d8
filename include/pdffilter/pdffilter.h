// SPDX-License-Identifier: AGPL-3.0-or-later
/* The one header a host includes: the request records and their constants,
 * the result codes with their words, the format codes, the four entry
 * points, the extensions fltLoadRange, fltLastMessage, fltSaveCoded,
 * fltSavePages (a new file of many pages in one pass), the load limits
 * (fltSetLoadLimits, fltLoadCancelToken, fltCancelLoad) and the update
 * wait (fltSetUpdateWait), and the version.
 * C99 or later, and C++. A host compiles with -I$prefix/include and links
 * -lpdffilter; the kernel stand-in's host calls are in pdffilter/kernel.h
 * (-lqvkrn14n).
 *
 * What a host must know beyond the records' own comments:
 *
 * Loading. fltInfo fills a FileInfo for one page at a resolution; the host
 * makes a bitmap of exactly fileInfo->width x height at fileInfo->bitsPerPixel
 * and passes both to fltLoad with the same FileOptions page. Rows reach the
 * bitmap through the request's rowCallback, bottom row of the page first.
 * 24-bit rows are blue, green, red bytes per pixel; 32-bit rows blue,
 * green, red, unused.
 *
 * Saving. The page's MediaBox is the bitmap's size in pixels, unless the
 * save request's saveOptions->flags carry kSaveOptionPagePoints: then it is
 * the size in points at the bitmap's resolution (xResolution, yResolution;
 * 0 counts as 150 dpi), each side rounded up to a whole point. Rows come
 * from the request's prepareRows, getRow and finishRows services; 24-bit
 * rows there are red, green, blue unless the services set
 * kSaveFlagNativeBgr in the request's flags. saveOptions->pageNumber
 * kPageAppend (-1) with kSaveFlagAppend in the request's flags appends a
 * page; kSaveOptionInsert and kSaveOptionReplace with a 1-based page insert
 * before it or replace it. Every update is an incremental update of a file
 * this filter wrote; a failed update leaves the file's bytes as they were.
 *
 * Files. The filter opens files through the kernel's file services
 * (pdffilter/kernel_services.h) with kKernelOpenReadOnly, kKernelOpenReadWrite,
 * kKernelOpenReadWriteCreate and kKernelOpenCreateNew only; a name with none
 * of "/", ":" or "\\" is input the kernel redirects.
 */
#ifndef PDFFILTER_PDFFILTER_H
#define PDFFILTER_PDFFILTER_H

#include <pdffilter/coded_save.h>
#include <pdffilter/format_codes.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/load_range.h>
#include <pdffilter/pages_save.h>
#include <pdffilter/records.h>
#include <pdffilter/result_codes.h>
#include <pdffilter/update_lock.h>
#include <pdffilter/version.h>

#include <stdint.h>

PDFFILTER_EXTERN_C_BEGIN
/* The words of a result code, for messages ("the file is encrypted and
 * needs a password"); "success" for 1 and above, "failure" for a code
 * without words of its own. The text is static. */
const char* pdffilterResultText(int32_t code);
/* The version of the library the host runs with, "MAJOR.MINOR.PATCH", to
 * compare with PDFFILTER_VERSION_STRING of the headers it was built with. */
const char* pdffilterVersion(void);
PDFFILTER_EXTERN_C_END

#endif
