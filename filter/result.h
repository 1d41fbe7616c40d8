// Result codes of the entry points and of everything behind them: a signed
// 32-bit value, 1 (or more) for success, 0 or negative for failure.
#pragma once

#include <cstdint>

enum Result : int32_t {
    kResultOk = 1,
    // 0: the temporary copy of redirected input cannot be created.
    kResultNoTemporaryCopy = 0,
    // System: memory or object creation failed; interpreter rendering failed.
    kResultNoMemory = -1,
    // System: a write to the target file fell short.
    kResultWriteFailed = -5,
    // System: a read failed, or the file is shorter than the bytes required.
    kResultReadFailed = -7,
    // Argument: a load request without a file name.
    kResultNoFileName = -8,
    // Format: not a file this filter reads.
    kResultNotOurFormat = -9,
    // System: the file cannot be opened for reading.
    kResultCannotOpen = -10,
    // Argument: unsupported format and depth, page out of range, deleting
    // the only page, missing arguments, sizes beyond the limits.
    kResultInvalidRequest = -13,
    // System: the target cannot be opened or created for writing.
    kResultCannotCreate = -14,
    // Argument: the kernel's settings forbid the load.
    kResultLoadForbidden = -16,
    // Kernel code passed back from rowCallback to stop a rendering early.
    kResultRowStop = -29,
    // Unsupported: the interpreter library cannot be bound (PostScript path).
    kResultNoInterpreterPs = -408,
    // Access: an encrypted target does not open and no password was given.
    kResultPasswordRequired = -721,
    // Access: wrong password, wrong revision, or permissions refuse it.
    kResultWrongPassword = -722,
    // Unsupported: the fax library or its entry point is missing.
    kResultNoFaxLibrary = -723,
    // Unsupported: the compression library's entry point is missing.
    kResultNoCompressEntry = -724,
    // Syntax: the DSC comments cannot be parsed.
    kResultDscUnreadable = -725,
    // System: the system fonts folder cannot be found.
    kResultNoFontsFolder = -726,
    // Format: not this filter's file, or its stored length is off.
    kResultNotOwnFile = -727,
    // Format: the PDF cannot be opened, or the interpreter failed.
    kResultDamaged = -728,
    // System: the interpreter library or instance cannot be started.
    kResultNoInterpreter = -729,
    // Unsupported: the compression library is missing.
    kResultNoCompressLibrary = -824,
};

// Text of a result for messages ("not a file this filter reads").
const char* resultMessage(int32_t result);
