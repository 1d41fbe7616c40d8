// SPDX-License-Identifier: AGPL-3.0-or-later
// Messages of the command, in the user's words. Errors always show;
// warnings and notes are silenced by -q; the filter's result code and the
// entry point that gave it show only with -v.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

enum class Verbosity { Quiet, Normal, Verbose };

void setVerbosity(Verbosity verbosity);
[[nodiscard]] Verbosity verbosity();

// "pdffilter: FILE: text" (FILE left out when null) on stderr.
void reportError(const char* file, const std::string& text);
// "pdffilter: FILE: warning: text", unless quiet.
void reportWarning(const char* file, const std::string& text);
// "pdffilter: text", unless quiet.
void reportNote(const std::string& text);

// What the user did that a result code answers, so that the words can
// name the right option.
// What the command was doing: the same result reads differently for each.
enum class Activity { Reading, Saving, Deleting, RenderingPostScript };

// A result of an entry point (or of the kernel stand-in's calls that the
// command makes) in the user's words; with -v followed by
// " (fltInfo gave -9)".
[[nodiscard]] std::string describeResult(int32_t result, const char* entryPoint, Activity activity);

// " (fltInfo gave -9)" with -v, else empty: for messages in words of
// their own.
[[nodiscard]] std::string resultSuffix(int32_t result, const char* entryPoint);

// The words for a write that failed: the process's file size limit when
// it has one, else a full disk.
[[nodiscard]] std::string writeFailure();

// The words for a file that cannot be opened: strerror of errno after a
// failed open ("Permission denied", "No such file or directory"), or that
// it is a folder.
[[nodiscard]] std::string openFailure(const char* path);

// The words for a file that cannot be created or written: strerror of
// the reason that access(2) finds on the file, or on its folder when it
// does not exist yet.
[[nodiscard]] std::string createFailure(const char* path);

// "page too large: W x H pixels": fltInfo's refusal of a page whose bitmap
// cannot be had (it leaves the page's pixel size in the FileInfo), and the
// kernel's refusal of a bitmap past its limit.
[[nodiscard]] std::string pageTooLargeMessage(int64_t width, int64_t height);

} // namespace cli
