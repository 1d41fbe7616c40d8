// SPDX-License-Identifier: AGPL-3.0-or-later
// A save request as the kernel would hand it to fltSave: a bitmap with a
// deterministic pattern, save options, the row services.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace writertest {

class SaveSetup {
  public:
    // A width x height bitmap of the given depth and row order (1 top
    // first), filled with a pattern that uses every palette entry or many
    // colours, saved to path as format at saveBits.
    SaveSetup(const std::string& path, int32_t width, int32_t height, int32_t bitmapBits,
              int32_t rowOrder, int32_t format, int32_t saveBits);
    ~SaveSetup();
    SaveSetup(const SaveSetup&) = delete;
    SaveSetup& operator=(const SaveSetup&) = delete;

    SaveRequest& request() { return *request_; }
    KernelBitmap& bitmap() { return bitmap_; }
    FileOptions& options() { return options_; }
    void setPasswords(const char* user, const char* owner, bool use128 = false,
                      int32_t permissions = 0);
    [[nodiscard]] int32_t save();

  private:
    KernelBitmap bitmap_{};
    FileOptions options_{};
    std::unique_ptr<SaveRequest> request_;
    std::string path_;
};

// The file-wide values of a save of many pages.
struct PagesFile {
    const char* userPassword = "";
    const char* ownerPassword = "";
    bool use128 = false;
    int32_t permissions = 0;
};

// How fltSavePages met the host's services.
struct PagesCalls {
    int32_t opened = 0;
    int32_t closed = 0;
    int32_t failedPage = 0;
};

// fltSavePages of the setups' requests as the pages of a new file at path.
[[nodiscard]] int32_t savePages(const std::string& path, const std::vector<SaveSetup*>& pages,
                                const PagesFile& file = {}, PagesCalls* calls = nullptr);

// Fills the bitmap with its test pattern; a 1-bit bitmap's palette may be
// swapped to white, black.
void fillPattern(KernelBitmap& bitmap, bool invertedPalette = false);

// The colour (0xRRGGBB) a reader should show at (x, y) for a page saved at
// saveBits, after the row services' conversion (kernel/row_services.h); gray as
// kRowConversionGray asks.
uint32_t expectedColor(const KernelBitmap& bitmap, int32_t x, int32_t y, int32_t saveBits,
                       bool gray = false);

} // namespace writertest
