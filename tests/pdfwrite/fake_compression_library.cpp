// SPDX-License-Identifier: AGPL-3.0-or-later
// Stands in for the compression library: fltSaveBuffer answers -13 (block
// too small) until it is offered WRITER_FAKE_NEED bytes, then fills that
// many bytes with 0xab. Every call is logged to WRITER_FAKE_LOG as
// "size height bitCount quality code firstRowByte".
#include "base/companion_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int32_t
fltSaveBuffer(const uint8_t* rows, const BitmapInfoHeader* header, uint8_t* output, int32_t* size,
              int32_t quality, int32_t, int32_t jpegCode, int32_t, int32_t) {
    const char* need = std::getenv("WRITER_FAKE_NEED");
    const int32_t needed = need != nullptr ? std::atoi(need) : 1;
    if (const char* log = std::getenv("WRITER_FAKE_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%d %d %d %d %d %d\n", *size, header->height, header->bitCount, quality,
                         jpegCode, rows[0]);
            std::fclose(f);
        }
    }
    if (*size < needed) {
        return -13;
    }
    std::memset(output, 0xab, static_cast<size_t>(needed));
    *size = needed;
    return 1;
}
