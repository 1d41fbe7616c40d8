// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/page_list.h"

#include "cli/options.h"

#include <algorithm>

namespace cli {

namespace {

// Turns a page list into ascending page numbers in two stages. parsePageSpans checks the form
// alone and keeps open ends as kToTheEnd; resolvePages replaces them once the page count is known
// and checks the numbers. Both stages report through the returned string, empty for success, so it
// has to be tested before the output vector is used.
bool parseSpan(std::string_view item, PageSpan& span) {
    const size_t dash = item.find('-');
    int32_t first = 1;
    int32_t last = kToTheEnd;
    if (dash == std::string_view::npos) {
        if (!parseInteger(item, 0, INT32_MAX, first)) {
            return false;
        }
        last = first;
    } else {
        const std::string_view left = item.substr(0, dash);
        const std::string_view right = item.substr(dash + 1);
        // A lone "-" is refused. "-4" keeps the default first of 1 and "8-" keeps kToTheEnd, which
        // the backwards test must skip because its value of -1 is below every first page.
        if ((left.empty() && right.empty()) ||
            (!left.empty() && !parseInteger(left, 0, INT32_MAX, first)) ||
            (!right.empty() && !parseInteger(right, 0, INT32_MAX, last)) ||
            (last != kToTheEnd && last < first)) {
            return false;
        }
    }
    span = PageSpan{first, last};
    return true;
}

} // namespace

std::string pageCountText(int32_t pageCount) {
    return "the file has " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

std::string noSuchPageMessage(int32_t page, int32_t pageCount) {
    return "there is no page " + std::to_string(page) + ": " + pageCountText(pageCount);
}

std::string parsePageSpans(std::string_view text, std::vector<PageSpan>& spans) {
    spans.clear();
    for (;;) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        PageSpan span;
        if (!parseSpan(item, span)) {
            // The items before the malformed one stay in spans.
            return "'" + std::string(item) +
                   "' is not a page (1, 2, ...) or a range of pages (3-5, 8-, -4)";
        }
        spans.push_back(span);
        if (comma == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(comma + 1);
    }
}

std::string resolvePages(const std::vector<PageSpan>& spans, int32_t first, int32_t last,
                         int32_t pageCount, std::vector<int32_t>& pages) {
    pages.clear();
    const std::vector<PageSpan> all{PageSpan{1, kToTheEnd}};
    const std::vector<PageSpan>& asked = spans.empty() ? all : spans;
    // Every page named by number must exist.
    std::vector<int32_t> named{first, last};
    for (const PageSpan& span : asked) {
        named.push_back(span.first);
        named.push_back(span.last);
    }
    // This check comes before any marking, so page numbers used as indexes below cannot pass
    // pageCount.
    for (const int32_t page : named) {
        if (page != kToTheEnd && (page < 1 || page > pageCount)) {
            return noSuchPageMessage(page, pageCount);
        }
    }
    const int32_t low = std::max(first, 1);
    const int32_t high = last == kToTheEnd ? pageCount : last;
    // One extra slot lets a page number be its own index; slot 0 stays unset.
    std::vector<bool> chosen(static_cast<size_t>(pageCount) + 1, false);
    for (const PageSpan& span : asked) {
        const int32_t spanLast = span.last == kToTheEnd ? pageCount : span.last;
        // Overlapping spans set the same flag, so order and duplicates in the list do not matter:
        // 2-5 and 1-3 with low 2 and high 4 mark 2, 3 and 4 once each.
        for (int32_t page = std::max(span.first, low); page <= std::min(spanLast, high); ++page) {
            chosen[static_cast<size_t>(page)] = true;
        }
    }
    for (int32_t page = 1; page <= pageCount; ++page) {
        if (chosen[static_cast<size_t>(page)]) {
            pages.push_back(page);
        }
    }
    // Reached when the spans and first .. last do not meet, such as 1-2 with first at 5.
    if (pages.empty()) {
        return "no page is left of the pages asked for: " + pageCountText(pageCount);
    }
    return {};
}

std::string parsePageList(std::string_view text, int32_t pageCount, std::vector<int32_t>& pages) {
    std::vector<PageSpan> spans;
    if (std::string message = parsePageSpans(text, spans); !message.empty()) {
        return message;
    }
    return resolvePages(spans, 1, kToTheEnd, pageCount, pages);
}

} // namespace cli
