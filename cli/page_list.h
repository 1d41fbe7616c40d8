// Page lists as users write them: "3", "1,3-5,8-" (8- runs to the last
// page), checked against the document's page count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Fills pages with the listed pages, in ascending order and each once.
// Gives an empty string, or a message for the user: a malformed list, or a
// page outside 1..pageCount ("there is no page 9: the file has 3 pages").
[[nodiscard]] std::string parsePageList(std::string_view text, int32_t pageCount,
                                        std::vector<int32_t>& pages);

// "the file has 3 pages" / "the file has 1 page".
[[nodiscard]] std::string pageCountText(int32_t pageCount);

} // namespace cli
