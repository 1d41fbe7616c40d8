// SPDX-License-Identifier: AGPL-3.0-or-later
// Result codes of the entry points and of everything behind them.
#pragma once

#include <pdffilter/result_codes.h>

#include <cstdint>

// The outcome of a step: a signed 32-bit code, 1 (or more) for success, 0
// or negative for failure. Inside the filter every step gives a Result and
// passes a failure up with
//     if (auto r = step(); !r.ok()) return r;
// The code becomes a plain int32_t only where it crosses a boundary, with
// code(): the entry points and the kernel's services. A code that comes in
// from such a boundary (a kernel service's or a callback's int32_t) becomes
// a Result by name, with Result::fromCode, and never by itself: outcomes
// that are no result codes (a row delivery's stop, a scanner's need for
// more bytes, an interpreter's exit code) have types of their own.
class [[nodiscard]] Result {
  public:
    explicit constexpr Result(int32_t code) noexcept : code_(code) {}
    // A code from a boundary, as it is.
    [[nodiscard]] static constexpr Result fromCode(int32_t code) noexcept { return Result(code); }
    [[nodiscard]] constexpr bool ok() const noexcept { return code_ >= 1; }
    [[nodiscard]] constexpr int32_t code() const noexcept { return code_; }
    friend constexpr bool operator==(Result, Result) noexcept = default;
    // A result equals its code, so that it compares with the numbers of the
    // result table as well as with the names.
    friend constexpr bool operator==(Result result, int32_t code) noexcept {
        return result.code_ == code;
    }

  private:
    int32_t code_;
};

// The codes as Results; pdffilter/result_codes.h tells what each one means.
inline constexpr Result kResultOk{PDFFILTER_RESULT_OK};
inline constexpr Result kResultNoTemporaryCopy{PDFFILTER_RESULT_NO_TEMPORARY_COPY};
inline constexpr Result kResultNoMemory{PDFFILTER_RESULT_NO_MEMORY};
inline constexpr Result kResultWriteFailed{PDFFILTER_RESULT_WRITE_FAILED};
inline constexpr Result kResultReadFailed{PDFFILTER_RESULT_READ_FAILED};
inline constexpr Result kResultNoFileName{PDFFILTER_RESULT_NO_FILE_NAME};
inline constexpr Result kResultNotOurFormat{PDFFILTER_RESULT_NOT_OUR_FORMAT};
inline constexpr Result kResultCannotOpen{PDFFILTER_RESULT_CANNOT_OPEN};
inline constexpr Result kResultInvalidRequest{PDFFILTER_RESULT_INVALID_REQUEST};
inline constexpr Result kResultCannotCreate{PDFFILTER_RESULT_CANNOT_CREATE};
inline constexpr Result kResultLoadForbidden{PDFFILTER_RESULT_LOAD_FORBIDDEN};
inline constexpr Result kResultRowStop{PDFFILTER_RESULT_ROW_STOP};
inline constexpr Result kResultNoInterpreterPs{PDFFILTER_RESULT_NO_INTERPRETER_PS};
inline constexpr Result kResultPasswordRequired{PDFFILTER_RESULT_PASSWORD_REQUIRED};
inline constexpr Result kResultWrongPassword{PDFFILTER_RESULT_WRONG_PASSWORD};
inline constexpr Result kResultNoFaxLibrary{PDFFILTER_RESULT_NO_FAX_LIBRARY};
inline constexpr Result kResultNoCompressEntry{PDFFILTER_RESULT_NO_COMPRESS_ENTRY};
inline constexpr Result kResultDscUnreadable{PDFFILTER_RESULT_DSC_UNREADABLE};
inline constexpr Result kResultNoFontsFolder{PDFFILTER_RESULT_NO_FONTS_FOLDER};
inline constexpr Result kResultNotOwnFile{PDFFILTER_RESULT_NOT_OWN_FILE};
inline constexpr Result kResultDamaged{PDFFILTER_RESULT_DAMAGED};
inline constexpr Result kResultNoInterpreter{PDFFILTER_RESULT_NO_INTERPRETER};
inline constexpr Result kResultLoadStopped{PDFFILTER_RESULT_LOAD_STOPPED};
inline constexpr Result kResultTargetBusy{PDFFILTER_RESULT_TARGET_BUSY};
inline constexpr Result kResultNoCompressLibrary{PDFFILTER_RESULT_NO_COMPRESS_LIBRARY};

// Text of a result for messages ("not a file this filter reads").
const char* resultMessage(int32_t result);
