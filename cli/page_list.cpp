#include "cli/page_list.h"

#include "cli/options.h"

#include <algorithm>

namespace cli {

namespace {

std::string noSuchPage(int32_t page, int32_t pageCount) {
    return "there is no page " + std::to_string(page) + ": " + pageCountText(pageCount);
}

} // namespace

std::string pageCountText(int32_t pageCount) {
    return "the file has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

std::string parsePageList(std::string_view text, int32_t pageCount, std::vector<int32_t>& pages) {
    const std::string malformed =
        "a page list is N, N-M, N- or such items with commas: \"" + std::string(text) + "\"";
    pages.clear();
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t dash = item.find('-');
        int32_t first = 0;
        int32_t last = 0;
        if (!parseInteger(item.substr(0, dash), 0, INT32_MAX, first)) {
            return malformed;
        }
        if (dash == std::string_view::npos) {
            last = first;
        } else if (dash + 1 == item.size()) {
            last = std::max(first, pageCount);
        } else if (!parseInteger(item.substr(dash + 1), 0, INT32_MAX, last) || last < first) {
            return malformed;
        }
        if (first < 1) {
            return noSuchPage(first, pageCount);
        }
        if (last > pageCount) {
            return noSuchPage(first > pageCount ? first : last, pageCount);
        }
        for (int32_t page = first; page <= last; ++page) {
            pages.push_back(page);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return {};
}

} // namespace cli
