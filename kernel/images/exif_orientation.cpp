// SPDX-License-Identifier: AGPL-3.0-or-later
// The orientation tag of a JPEG file's Exif block, through libexif.
#include "kernel/images/decoded_image.h"

#include <libexif/exif-data.h>

#include <climits>
#include <memory>

namespace kernel {

namespace {

// Reads the orientation tag from an Exif block in memory, with a smart pointer releasing the
// libexif data on every return. Whatever is missing or malformed yields 1, the upright
// orientation, so callers need no error path.
struct ExifDataReleaser {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

int32_t exifOrientation(const uint8_t* bytes, size_t count) {
    if (bytes == nullptr || count < 6 || count > UINT_MAX) {
        return 1;
    }
    const std::unique_ptr<ExifData, ExifDataReleaser> data(
        exif_data_new_from_data(bytes, static_cast<unsigned int>(count)));
    if (!data) {
        return 1;
    }
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The type and size are checked before exif_get_short reads two bytes from the entry.
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
        entry->size < 2) {
        return 1;
    }
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    // Values outside 1 to 8, such as 0 or 9, count as upright.
    return value >= 1 && value <= 8 ? value : 1;
}

} // namespace kernel
