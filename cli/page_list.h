// SPDX-License-Identifier: AGPL-3.0-or-later
// Page lists as users write them: "3", "1,3-5,8-" (8- runs to the last
// page, -4 starts at the first), checked against the document's page count.
// delete, render and the page messages of info and save share them, so that
// a page that is not there reads the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int32_t kToTheEnd = -1;

// One item of a page list: first to last (kToTheEnd: the document's end).
struct PageSpan {
    int32_t first = 1;
    int32_t last = kToTheEnd;
};

// Reads the items of a list without knowing the page count. Gives an empty
// string, or a message for a malformed item (a range that runs backwards
// included). Page 0 is left to resolvePages, which names the page count.
[[nodiscard]] std::string parsePageSpans(std::string_view text, std::vector<PageSpan>& spans);

// The pages, ascending and each once, of spans (empty: every page) within
// first .. last (kToTheEnd: the end) of a document of pageCount pages.
// Gives an empty string, or the message for a page asked for by number
// (first and last included) that is 0 or past the end, or for a choice
// that leaves no page.
[[nodiscard]] std::string resolvePages(const std::vector<PageSpan>& spans, int32_t first,
                                       int32_t last, int32_t pageCount,
                                       std::vector<int32_t>& pages);

// parsePageSpans and resolvePages over the whole document in one step.
[[nodiscard]] std::string parsePageList(std::string_view text, int32_t pageCount,
                                        std::vector<int32_t>& pages);

// "the file has 3 pages" / "the file has 1 page".
[[nodiscard]] std::string pageCountText(int32_t pageCount);

// "there is no page 9: the file has 3 pages".
[[nodiscard]] std::string noSuchPageMessage(int32_t page, int32_t pageCount);

} // namespace cli
