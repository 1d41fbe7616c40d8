// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/page_deletion.h"

#include "base/result.h"
#include "host/document.h"
#include "host/error.h"
#include <pdffilter/pdffilter.h>

#include <algorithm>
#include <functional>

namespace host {

// Removes pages from a PDF, one filter call for each page. A list is first sorted and freed of
// duplicates, then every number is checked against the page count, and only after that does
// deleting begin.
void deletePage(const std::string& path, int32_t page) {
    DeleteRequest request{path.c_str(), page};
    if (const int32_t result = fltDeletePage(&request); result < 1) {
        throw Error(result, "fltDeletePage", {}, page);
    }
}

// std::unique drops only neighbouring equals, so the sort has to come first: {2, 5, 2} becomes {5,
// 2, 2}, then {5, 2}.
std::vector<int32_t> deletionOrder(std::vector<int32_t> pages) {
    std::sort(pages.begin(), pages.end(), std::greater<>());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

void deletePages(const std::string& path, const std::vector<int32_t>& pages,
                 const std::string& password) {
    LoadOptions options;
    options.password = password;
    const int32_t count = Document::open(path).pageCount(options);
    const std::vector<int32_t> order = deletionOrder(pages);
    for (const int32_t page : order) {
        if (page < 1 || page > count) {
            throw Error(kResultInvalidRequest.code(), "fltDeletePage", {}, page,
                        "there is no page " + std::to_string(page));
        }
    }
    // The numbers are distinct and in range by now, so the size reaches the count only when every
    // page is listed.
    if (static_cast<int32_t>(order.size()) >= count) {
        throw Error(kResultInvalidRequest.code(), "fltDeletePage", {}, 0,
                    "a file keeps at least one page");
    }
    for (const int32_t page : order) {
        deletePage(path, page);
    }
}

} // namespace host
