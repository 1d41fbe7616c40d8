// SPDX-License-Identifier: AGPL-3.0-or-later
// Result codes of the entry points and of everything behind them, for C and
// C++: a signed 32-bit code, 1 (or more) for success, 0 or negative for
// failure. C++ code inside the filter uses the Result class over the same
// values (base/result.h).
#ifndef PDFFILTER_RESULT_CODES_H
#define PDFFILTER_RESULT_CODES_H

enum PdfFilterResultCode {
    PDFFILTER_RESULT_OK = 1,
    // The temporary copy of redirected input cannot be created.
    PDFFILTER_RESULT_NO_TEMPORARY_COPY = 0,
    // System: memory or object creation failed; interpreter rendering failed.
    PDFFILTER_RESULT_NO_MEMORY = -1,
    // System: a write to the target file fell short.
    PDFFILTER_RESULT_WRITE_FAILED = -5,
    // System: a read failed, or the file is shorter than the bytes required.
    PDFFILTER_RESULT_READ_FAILED = -7,
    // Argument: a load request without a file name.
    PDFFILTER_RESULT_NO_FILE_NAME = -8,
    // Format: not a file this filter reads.
    PDFFILTER_RESULT_NOT_OUR_FORMAT = -9,
    // System: the file cannot be opened for reading.
    PDFFILTER_RESULT_CANNOT_OPEN = -10,
    // Argument: unsupported format and depth, page out of range, deleting the
    // only page, missing arguments, sizes beyond the limits.
    PDFFILTER_RESULT_INVALID_REQUEST = -13,
    // System: the target cannot be opened or created for writing.
    PDFFILTER_RESULT_CANNOT_CREATE = -14,
    // Argument: the kernel's settings forbid the load.
    PDFFILTER_RESULT_LOAD_FORBIDDEN = -16,
    // Kernel code passed back from rowCallback to stop a rendering early.
    PDFFILTER_RESULT_ROW_STOP = -29,
    // Unsupported: the interpreter library cannot be bound (PostScript path).
    PDFFILTER_RESULT_NO_INTERPRETER_PS = -408,
    // Access: an encrypted target does not open and no password was given.
    PDFFILTER_RESULT_PASSWORD_REQUIRED = -721,
    // Access: wrong password, wrong revision, or permissions refuse it.
    PDFFILTER_RESULT_WRONG_PASSWORD = -722,
    // Unsupported: the fax library or its entry point is missing.
    PDFFILTER_RESULT_NO_FAX_LIBRARY = -723,
    // Unsupported: the compression library's entry point is missing.
    PDFFILTER_RESULT_NO_COMPRESS_ENTRY = -724,
    // Syntax: the DSC comments cannot be parsed.
    PDFFILTER_RESULT_DSC_UNREADABLE = -725,
    // System: the system fonts folder cannot be found.
    PDFFILTER_RESULT_NO_FONTS_FOLDER = -726,
    // Format: not this filter's file, or its stored length is off.
    PDFFILTER_RESULT_NOT_OWN_FILE = -727,
    // Format: the PDF cannot be opened, or the interpreter failed.
    PDFFILTER_RESULT_DAMAGED = -728,
    // System: the interpreter library or instance cannot be started.
    PDFFILTER_RESULT_NO_INTERPRETER = -729,
    // Limit: a load passed its deadline or was cancelled
    // (pdffilter/load_limits.h).
    PDFFILTER_RESULT_LOAD_STOPPED = -730,
    // Limit: another update of the target held its lock past the wait
    // (pdffilter/update_lock.h).
    PDFFILTER_RESULT_TARGET_BUSY = -731,
    // Unsupported: the compression library is missing.
    PDFFILTER_RESULT_NO_COMPRESS_LIBRARY = -824
};

#endif
