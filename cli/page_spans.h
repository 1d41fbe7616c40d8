// The pages that `pdffilter render` is asked for: --pages 1,3-5,8- and
// --first/--last, resolved against the document's page count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kToTheEnd = -1;

// One item of a page list: first to last (kToTheEnd: the document's end).
struct PageSpan {
    int32_t first = 1;
    int32_t last = kToTheEnd;
};

// Parses "1,3-5,8-" (decimal page numbers, a range "a-b", "a-" to the end,
// "-b" from the first page). False with a message for anything else,
// including a range that runs backwards; page 0 is left to resolvePages,
// which names the page count.
[[nodiscard]] bool parsePageList(const std::string& text, std::vector<PageSpan>* spans,
                                 std::string* message);

// The pages, ascending and each once, of spans within first .. last
// (kToTheEnd: the end) of a document of pageCount pages. An empty spans list
// means every page. False with a message naming the page count when a page
// asked for by number (first and last included) is 0 or lies past the end,
// or when no page is left.
[[nodiscard]] bool resolvePages(const std::vector<PageSpan>& spans, int32_t first, int32_t last,
                                int32_t pageCount, std::vector<int32_t>* pages,
                                std::string* message);

// Strict decimal: digits only (no sign, no spaces, no base prefix), within
// low .. high.
[[nodiscard]] bool parseWholeNumber(const std::string& text, int64_t low, int64_t high,
                                    int64_t* value);
