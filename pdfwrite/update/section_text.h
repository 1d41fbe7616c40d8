// SPDX-License-Identifier: AGPL-3.0-or-later
// Text of an incremental-update section, built in memory before it is
// written: the section's offsets are known from its start, its size can be
// checked against the 32-bit file limit before anything is written, and it
// reaches the file in one write.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>

class SectionText {
  public:
    // start: the file offset the section's first byte will have.
    explicit SectionText(int64_t start) : start_(start) {}

    SectionText& text(const char* literal) {
        text_ += literal;
        return *this;
    }
    SectionText& text(const std::string& literal) {
        text_ += literal;
        return *this;
    }
    SectionText& number(int64_t value);
    // "N 0 R ", a page tree's kid.
    SectionText& reference(int32_t objectNumber);
    // Room for bytes more bytes (a page tree's kids), so the text grows once.
    void reserve(size_t bytes) { text_.reserve(text_.size() + bytes); }
    // A cross-reference entry: ten digits, " 00000 n", "\r\n" (20 bytes).
    SectionText& inUseEntry(int64_t offset);
    // The file offset of the next byte.
    [[nodiscard]] int64_t position() const { return start_ + static_cast<int64_t>(text_.size()); }
    [[nodiscard]] const std::string& bytes() const { return text_; }

  private:
    int64_t start_;
    std::string text_;
};

// Writes the section at the file's end (where it must start): 1,
// kResultInvalidRequest when the file would grow past 2,147,483,647 bytes
// (nothing is written then), kResultWriteFailed on a short write.
[[nodiscard]] Result writeSectionAtEnd(int32_t file, const SectionText& section);
