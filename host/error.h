// SPDX-License-Identifier: AGPL-3.0-or-later
// The one error type of the host library. Every call that fails throws it,
// carrying the result code the filter or the kernel stand-in gave, the call
// that gave it, the filter's words for the code (pdffilterResultText) and,
// for a rendering, what the interpreter reported (fltLastMessage).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

class Error : public std::runtime_error {
  public:
    // call names the entry point or kernel call that gave code ("fltInfo");
    // page is the page the failure belongs to (0: none in particular);
    // detail, when given, is the whole text of what().
    Error(int32_t code, std::string call, std::string interpreterMessage = {}, int32_t page = 0,
          std::string detail = {});

    [[nodiscard]] int32_t code() const noexcept { return code_; }
    [[nodiscard]] const std::string& call() const noexcept { return call_; }
    [[nodiscard]] int32_t page() const noexcept { return page_; }
    // The filter's words for the code; static text.
    [[nodiscard]] const char* filterWords() const noexcept;
    // The interpreter's text as written (line ends included; it may come
    // from the document), empty when it said nothing or did not run.
    [[nodiscard]] const std::string& interpreterMessage() const noexcept {
        return interpreterMessage_;
    }

  private:
    int32_t code_;
    std::string call_;
    int32_t page_;
    std::string interpreterMessage_;
};

// Throws Error(result, call) unless result is 1 or more.
void throwUnlessOk(int32_t result, const char* call);

// What the interpreter reported during the calling thread's last rendering,
// as fltLastMessage gives it; empty when nothing.
[[nodiscard]] std::string lastInterpreterMessage();

// text as one line for a message: surrounding white space trimmed, runs of
// it (line ends included) made one space, control characters shown as '?'.
[[nodiscard]] std::string asOneLine(const std::string& text);

} // namespace host
