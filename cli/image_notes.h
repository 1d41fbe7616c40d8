// SPDX-License-Identifier: AGPL-3.0-or-later
// What reading an image changed of it (kernelImageReadNoted's notes), said
// once for each image file and kind of change, so that a multi-page file
// does not repeat itself page by page.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace cli {

class ImageNotes {
  public:
    // Warns, for each kImageNote... bit of notes not yet said for file,
    // what was lost or changed.
    void report(const std::string& file, int32_t notes);
    // Warns with text once for file and key (a kind of change of the
    // command's own, such as a JPEG coded again).
    void reportOnce(const std::string& file, int32_t key, const std::string& text);

    // Keys for reportOnce, apart from the kImageNote... bits.
    static constexpr int32_t kJpegCodedAgain = 1 << 16;
    static constexpr int32_t kJpegDecoded = 1 << 17;

  private:
    std::set<std::pair<std::string, int32_t>> said_;
};

} // namespace cli
