/*
 * Turns a result code into fixed English words for messages. The switch takes a plain int32_t, and
 * the Result constants serve as case labels through their constexpr conversion to that type. Two
 * constants with the same value would therefore not compile here.
 */
#include "filter/abi/result.h"

// The text is a string literal: it lives as long as the program, and the caller must not free or
// change it.
const char* resultMessage(int32_t result) {
    switch (result) {
    // This code is 0, so zero has its own words and does not reach the default.
    case kResultNoTemporaryCopy:
        return "the temporary copy of the input cannot be created";
    case kResultNoMemory:
        return "out of memory, or the rendering failed";
    case kResultWriteFailed:
        return "a write to the file failed";
    case kResultReadFailed:
        return "a read failed, or the file is too short";
    case kResultNoFileName:
        return "no file name given";
    case kResultNotOurFormat:
        return "not a PDF, PostScript or EPS file this filter reads";
    case kResultCannotOpen:
        return "the file cannot be opened for reading";
    case kResultInvalidRequest:
        return "invalid request, or a size beyond the limits";
    case kResultCannotCreate:
        return "the file cannot be opened or created for writing";
    case kResultLoadForbidden:
        return "the kernel's settings forbid the load";
    case kResultRowStop:
        return "the rendering was stopped";
    case kResultNoInterpreterPs:
        return "the PostScript interpreter library cannot be bound";
    case kResultPasswordRequired:
        return "the file is encrypted and needs a password";
    case kResultWrongPassword:
        return "the password does not open the file for this purpose";
    case kResultNoFaxLibrary:
        return "the fax compression library is missing";
    case kResultNoCompressEntry:
        return "the compression library has no entry point";
    case kResultDscUnreadable:
        return "the DSC comments cannot be parsed";
    case kResultNoFontsFolder:
        return "the system fonts folder cannot be found";
    case kResultNotOwnFile:
        return "not a file this filter wrote, or its length is off";
    case kResultDamaged:
        return "the PDF cannot be opened, or the interpreter failed";
    case kResultNoInterpreter:
        return "the interpreter cannot be started";
    case kResultNoCompressLibrary:
        return "the compression library is missing";
    default:
        // Splits the remaining codes at 1, as Result::ok() does: 1 or 7 gives "success", while an
        // unlisted negative such as -2 gives "failure".
        return result >= 1 ? "success" : "failure";
    }
}
