// SPDX-License-Identifier: AGPL-3.0-or-later
// Updates of one file by several threads or programs: the lock every
// update holds, how long a second one waits for it, and the private files
// of new-file saves.
//
// Every update of a file this filter wrote (fltSave appending, inserting or
// replacing a page; fltDeletePage) holds an exclusive lock on the target
// from its first read of the file to its last write. The lock is on one
// byte beyond any data, at offset kUpdateLockOffsetHigh * 2^32: on Windows
// LockFileEx, on POSIX an open-file-description lock (fcntl F_OFD_SETLK)
// on the same byte. It excludes every other update, of this process or of
// another; it ends with the update, or with the process that held it. A
// host that changes such a file by other means (cuts it back, rewrites it)
// takes the same lock first.
//
// An update that finds the lock held waits for it up to the calling
// thread's update wait (kUpdateWaitDefaultMilliseconds unless the thread
// sets another), then fails with PDFFILTER_RESULT_TARGET_BUSY and leaves
// the file as it was.
//
// A new-file save writes the file under a private name beside the target
// (".pdffilter-", 16 hexadecimal digits and ".tmp": the two macros below),
// holds the same lock on it while it writes, and renames it over the
// target once it is complete. One whose writer was killed is removed by
// the next new-file save into the same folder, once its lock is free and
// it has not been written to for kPrivateFileGraceSeconds (10).
#ifndef PDFFILTER_UPDATE_LOCK_H
#define PDFFILTER_UPDATE_LOCK_H

#include <pdffilter/records.h>

#include <stdint.h>

PDFFILTER_CONSTANT(kUpdateLockOffsetHigh, 1)
PDFFILTER_CONSTANT(kUpdateWaitDefaultMilliseconds, 5000)
PDFFILTER_CONSTANT(kPrivateFileGraceSeconds, 10)
#define PDFFILTER_PRIVATE_FILE_PREFIX ".pdffilter-"
#define PDFFILTER_PRIVATE_FILE_SUFFIX ".tmp"

PDFFILTER_EXTERN_C_BEGIN
// Sets how long the calling thread's later updates wait for a lock another
// update holds; 0 fails at once. Gives 1.
int32_t fltSetUpdateWait(uint32_t milliseconds);
PDFFILTER_EXTERN_C_END

#endif
