/*
 * Turns page list text into spans, and spans with a first and last limit into an ascending list of
 * page numbers. parsePageList cuts the text at its commas and hands each item to parseSpan, which
 * reads the numbers through parseWholeNumber. None of that needs the document: kToTheEnd stays in
 * the spans until resolvePages replaces it with the page count.
 */
#include "cli/page_spans.h"

#include <algorithm>

namespace {

std::string pageCountText(int32_t pageCount) {
    return std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

bool parseSpan(const std::string& item, PageSpan* span) {
    const size_t dash = item.find('-');
    // Either end may stay open: "-4" keeps first at 1, and "8-" keeps last at kToTheEnd.
    int64_t first = 1, last = kToTheEnd;
    if (dash == std::string::npos) {
        if (!parseWholeNumber(item, 0, INT32_MAX, &first)) {
            return false;
        }
        last = first;
    } else {
        const std::string left = item.substr(0, dash);
        const std::string right = item.substr(dash + 1);
        // "1-2-3" splits at its first dash and fails because "2-3" is not all digits. kToTheEnd is
        // -1, so without its exemption from the backwards test "8-" would be refused.
        if ((left.empty() && right.empty()) ||
            (!left.empty() && !parseWholeNumber(left, 0, INT32_MAX, &first)) ||
            (!right.empty() && !parseWholeNumber(right, 0, INT32_MAX, &last)) ||
            (last != kToTheEnd && last < first)) {
            return false;
        }
    }
    span->first = static_cast<int32_t>(first);
    span->last = static_cast<int32_t>(last);
    return true;
}

} // namespace

bool parseWholeNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    // Eighteen digits always fit in an int64_t, so stoll below cannot throw.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int64_t parsed = std::stoll(text);
    if (parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parsePageList(const std::string& text, std::vector<PageSpan>* spans, std::string* message) {
    spans->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // After the last comma the count is oversized and substr clips it to the rest. "1," and
        // "1,,2" give an empty item, which parseSpan refuses.
        const std::string item = text.substr(start, comma - start);
        PageSpan span;
        if (!parseSpan(item, &span)) {
            *message = "'" + item + "' in --pages is not a page (1, 2, ...) or a range (3-5, 8-)";
            return false;
        }
        spans->push_back(span);
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

bool resolvePages(const std::vector<PageSpan>& spans, int32_t first, int32_t last,
                  int32_t pageCount, std::vector<int32_t>* pages, std::string* message) {
    pages->clear();
    const std::vector<PageSpan> all{PageSpan{1, kToTheEnd}};
    const std::vector<PageSpan>& asked = spans.empty() ? all : spans;
    // Every page named by number must exist.
    std::vector<int32_t> named{first, last};
    for (const PageSpan& span : asked) {
        named.push_back(span.first);
        named.push_back(span.last);
    }
    // kToTheEnd passes both tests. Once they hold, no span or limit reaches beyond pageCount,
    // which keeps the indexing of chosen in bounds.
    for (const int32_t page : named) {
        if (page == 0 || page > pageCount) {
            *message = "there is no page " + std::to_string(page) + ": the document has " +
                       pageCountText(pageCount);
            return false;
        }
    }
    const int32_t low = std::max(first, 1);
    const int32_t high = last == kToTheEnd ? pageCount : last;
    // Indexed by page number, slot 0 unused. Marking pages sorts them and drops repeats: "4,3-5"
    // gives 3, 4, 5.
    std::vector<bool> chosen(static_cast<size_t>(pageCount) + 1, false);
    for (const PageSpan& span : asked) {
        const int32_t spanLast = span.last == kToTheEnd ? pageCount : span.last;
        for (int32_t page = std::max(span.first, low); page <= std::min(spanLast, high); ++page) {
            chosen[static_cast<size_t>(page)] = true;
        }
    }
    for (int32_t page = 1; page <= pageCount; ++page) {
        if (chosen[static_cast<size_t>(page)]) {
            pages->push_back(page);
        }
    }
    if (pages->empty()) {
        *message = "no page is left to render of the document's " + pageCountText(pageCount);
        return false;
    }
    return true;
}
