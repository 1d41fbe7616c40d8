// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/output_names.h"

#include <cstdio>

namespace {

// Splits an output name at its page conversion, then builds page names from the pieces. parse has
// to come first: nameOf and sample only read the prefix, suffix, width and template flag it
// leaves. A template gets the padded number between the two pieces, while a plain name sits wholly
// in the prefix and nameOf finds the place for the number.
std::string padded(int32_t page, int32_t width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width, page);
    return text;
}

// Values below 10, zero included, count as one digit; 120 goes through 12 to 1 and gives 3.
int32_t digitsOf(int32_t value) {
    int32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

bool OutputNames::parse(const std::string& name, std::string* message) {
    name_ = name;
    prefix_.clear();
    suffix_.clear();
    width_ = 0;
    isTemplate_ = false;
    std::string* part = &prefix_;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *part += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int32_t width = 0;
        // A width is read only after a zero, so "%3d" stops at the 3 and is refused, while "%0d"
        // passes with width 0.
        if (j < name.size() && name[j] == '0') {
            ++j;
            if (j < name.size() && name[j] >= '1' && name[j] <= '9') {
                width = name[j] - '0';
                ++j;
            }
        }
        if (j >= name.size() || name[j] != 'd' || isTemplate_) {
            *message = isTemplate_ ? "the output name may hold only one page number (%d)"
                                   : "the output name holds a '%' that is not %d, %0Nd or %%";
            return false;
        }
        isTemplate_ = true;
        width_ = width;
        part = &suffix_;
        // i now rests on the 'd' and the loop's increment steps past it: "p%03d.png" leaves "p",
        // width 3 and ".png".
        i = j;
    }
    return true;
}

std::string OutputNames::nameOf(int32_t page, int32_t pageTotal, int32_t pageCount) const {
    if (isTemplate_) {
        return prefix_ + padded(page, width_) + suffix_;
    }
    if (pageTotal <= 1) {
        return prefix_;
    }
    // out.png -> out-07.png; a dot in a folder name or a leading dot is no
    // extension.
    const std::string number = "-" + padded(page, digitsOf(pageCount));
    const size_t slash = prefix_.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = prefix_.rfind('.');
    // With "a.b/out" the dot is at 1 and base at 4, so the number goes at the end.
    if (dot == std::string::npos || dot <= base) {
        return prefix_ + number;
    }
    return prefix_.substr(0, dot) + number + prefix_.substr(dot);
}

std::string OutputNames::sample() const {
    return prefix_ + suffix_;
}
