// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"

// Maps a result code to a fixed English text through one switch over the named results, with a
// default for the codes that have no case. The texts are string literals: they stay valid for the
// whole run, and the caller must not free them.
const char* resultMessage(int32_t result) {
    switch (result) {
    // Case labels must be compile-time constants, which the constexpr code() of the constexpr
    // Result objects provides. Two names with the same number would not compile, so each listed
    // code has exactly one text.
    case kResultNoTemporaryCopy.code():
        return "the temporary copy of the input cannot be created";
    case kResultNoMemory.code():
        return "out of memory, or the rendering failed";
    case kResultWriteFailed.code():
        return "a write to the file failed";
    case kResultReadFailed.code():
        return "a read failed, or the file is too short";
    case kResultNoFileName.code():
        return "no file name given";
    case kResultNotOurFormat.code():
        return "not a PDF, PostScript or EPS file this filter reads";
    case kResultCannotOpen.code():
        return "the file cannot be opened for reading";
    case kResultInvalidRequest.code():
        return "invalid request, or a size beyond the limits";
    case kResultCannotCreate.code():
        return "the file cannot be opened or created for writing";
    case kResultLoadForbidden.code():
        return "the kernel's settings forbid the load";
    case kResultRowStop.code():
        return "the rendering was stopped";
    case kResultNoInterpreterPs.code():
        return "the PostScript interpreter library cannot be bound";
    case kResultPasswordRequired.code():
        return "the file is encrypted and needs a password";
    case kResultWrongPassword.code():
        return "the password does not open the file for this purpose";
    case kResultNoFaxLibrary.code():
        return "the fax compression library is missing";
    case kResultNoCompressEntry.code():
        return "the compression library has no entry point";
    case kResultDscUnreadable.code():
        return "the DSC comments cannot be parsed";
    case kResultNoFontsFolder.code():
        return "the system fonts folder cannot be found";
    case kResultNotOwnFile.code():
        return "not a file this filter wrote, or its length is off";
    case kResultDamaged.code():
        return "the PDF cannot be opened, or the interpreter failed";
    case kResultNoInterpreter.code():
        return "the interpreter cannot be started";
    case kResultLoadStopped.code():
        return "the load passed its deadline or was cancelled";
    case kResultTargetBusy.code():
        return "the file is being updated by another program";
    case kResultNoCompressLibrary.code():
        return "the compression library is missing";
    default:
        // kResultOk has no case of its own and is answered here, by the same threshold as
        // Result::ok(): 1 or more is success. Zero and negative codes without a case give the
        // general "failure".
        return result >= 1 ? "success" : "failure";
    }
}
