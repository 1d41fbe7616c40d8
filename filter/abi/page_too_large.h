// The refusal of a page whose bitmap cannot be had: its pixel size or the
// byte size of its image does not fit the 32-bit fields the kernel
// allocates by. fltInfo then gives kResultInvalidRequest and leaves the
// page's pixel size in the FileInfo's width and height (each capped at
// INT32_MAX) with imageSize 0, so that the caller can say what was refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// "page too large: W x H pixels", the words a command shows for the refusal.
[[nodiscard]] inline std::string pageTooLargeMessage(int64_t width, int64_t height) {
    char text[96];
    std::snprintf(text, sizeof text, "page too large: %lld x %lld pixels",
                  static_cast<long long>(width), static_cast<long long>(height));
    return text;
}
