// SPDX-License-Identifier: AGPL-3.0-or-later
// The file names of rendered pages. A name with a page conversion is a
// template: "%d" is the page number, "%03d" (any width up to 9) the number
// padded with zeros, "%%" a percent sign. A plain name stays as it is for
// one page; for several pages the page number goes before the extension,
// padded to the digits of the document's page count as pdftoppm pads it:
// out.png becomes out-01.png .. out-12.png for a 12-page document.
#pragma once

#include <cstdint>
#include <string>

class OutputNames {
  public:
    // False with a message for a template with another conversion, or more
    // than one page conversion.
    [[nodiscard]] bool parse(const std::string& name, std::string* message);

    // Whether the name holds a page conversion.
    [[nodiscard]] bool isTemplate() const { return isTemplate_; }

    // The name of page when pageTotal pages are written out of a document of
    // pageCount pages.
    [[nodiscard]] std::string nameOf(int32_t page, int32_t pageTotal, int32_t pageCount) const;

    // The name with the page conversion removed, for reading the extension.
    [[nodiscard]] std::string sample() const;

  private:
    std::string name_;
    std::string prefix_; // before the page conversion (a template), with "%%" undone
    std::string suffix_; // after it
    int32_t width_ = 0;  // zero padding of the conversion
    bool isTemplate_ = false;
};
