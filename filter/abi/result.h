// Result codes of the entry points and of everything behind them.
#pragma once

#include <cstdint>

// The outcome of a step: a signed 32-bit code, 1 (or more) for success, 0
// or negative for failure. Inside the filter every step gives a Result and
// passes a failure up with
//     if (auto r = step(); !r.ok()) return r;
// The code becomes a plain int32_t only where it crosses a boundary: the
// entry points and the kernel's services.
class [[nodiscard]] Result {
  public:
    constexpr Result(int32_t code) noexcept : code_(code) {}
    [[nodiscard]] constexpr bool ok() const noexcept { return code_ >= 1; }
    [[nodiscard]] constexpr int32_t code() const noexcept { return code_; }
    constexpr operator int32_t() const noexcept { return code_; }

  private:
    int32_t code_;
};

inline constexpr Result kResultOk{1};
// 0: the temporary copy of redirected input cannot be created.
inline constexpr Result kResultNoTemporaryCopy{0};
// System: memory or object creation failed; interpreter rendering failed.
inline constexpr Result kResultNoMemory{-1};
// System: a write to the target file fell short.
inline constexpr Result kResultWriteFailed{-5};
// System: a read failed, or the file is shorter than the bytes required.
inline constexpr Result kResultReadFailed{-7};
// Argument: a load request without a file name.
inline constexpr Result kResultNoFileName{-8};
// Format: not a file this filter reads.
inline constexpr Result kResultNotOurFormat{-9};
// System: the file cannot be opened for reading.
inline constexpr Result kResultCannotOpen{-10};
// Argument: unsupported format and depth, page out of range, deleting
// the only page, missing arguments, sizes beyond the limits.
inline constexpr Result kResultInvalidRequest{-13};
// System: the target cannot be opened or created for writing.
inline constexpr Result kResultCannotCreate{-14};
// Argument: the kernel's settings forbid the load.
inline constexpr Result kResultLoadForbidden{-16};
// Kernel code passed back from rowCallback to stop a rendering early.
inline constexpr Result kResultRowStop{-29};
// Unsupported: the interpreter library cannot be bound (PostScript path).
inline constexpr Result kResultNoInterpreterPs{-408};
// Access: an encrypted target does not open and no password was given.
inline constexpr Result kResultPasswordRequired{-721};
// Access: wrong password, wrong revision, or permissions refuse it.
inline constexpr Result kResultWrongPassword{-722};
// Unsupported: the fax library or its entry point is missing.
inline constexpr Result kResultNoFaxLibrary{-723};
// Unsupported: the compression library's entry point is missing.
inline constexpr Result kResultNoCompressEntry{-724};
// Syntax: the DSC comments cannot be parsed.
inline constexpr Result kResultDscUnreadable{-725};
// System: the system fonts folder cannot be found.
inline constexpr Result kResultNoFontsFolder{-726};
// Format: not this filter's file, or its stored length is off.
inline constexpr Result kResultNotOwnFile{-727};
// Format: the PDF cannot be opened, or the interpreter failed.
inline constexpr Result kResultDamaged{-728};
// System: the interpreter library or instance cannot be started.
inline constexpr Result kResultNoInterpreter{-729};
// Unsupported: the compression library is missing.
inline constexpr Result kResultNoCompressLibrary{-824};

// Text of a result for messages ("not a file this filter reads").
const char* resultMessage(int32_t result);
