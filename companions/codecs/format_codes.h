// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel format codes under which the companions and the kernel's save
// services code images, and the JPEG quality value.
//
//   66  CCITT Group 3, one-dimensional      (/CCITTFaxDecode, no /K)
//   67  CCITT Group 3, two-dimensional      (/CCITTFaxDecode, /K 1)
//   68  CCITT Group 4                       (/CCITTFaxDecode, /K -1)
//   10  JPEG baseline, 4:2:0                (/DCTDecode)
//   23  JPEG progressive, 4:2:0             (/DCTDecode)
//   21  JPEG high quality: 4:4:4, optimised Huffman tables (/DCTDecode)
//   183 JBIG2 generic region, embedded form (/JBIG2Decode, no globals)
//   178 LZW                                 (/LZWDecode)
//
// JPEG quality value (what the host passes as its quality):
//   0 or below  the subformat's default: 75 for 10 and 23, 90 for 21
//   1           small files: libjpeg quality 50
//   2           the default: libjpeg quality 75
//   3           better: libjpeg quality 85
//   4           best: libjpeg quality 95
//   5 to 100    that libjpeg quality
//   above 100   libjpeg quality 100
#pragma once

#include "companions/codecs/fax_codec.h"
#include "companions/codecs/jpeg_codec.h"

#include <cstdint>

namespace codecs {

inline constexpr int32_t kCodeFaxGroup3OneD = 66;
inline constexpr int32_t kCodeFaxGroup3TwoD = 67;
inline constexpr int32_t kCodeFaxGroup4 = 68;
inline constexpr int32_t kCodeJpegBaseline = 10;
inline constexpr int32_t kCodeJpegProgressive = 23;
inline constexpr int32_t kCodeJpegHighQuality = 21;
inline constexpr int32_t kCodeJbig2 = 183;
inline constexpr int32_t kCodeLzw = 178;

// True, with *mode set, when code is a fax code.
[[nodiscard]] bool faxModeForCode(int32_t code, FaxMode* mode);
// True, with *subformat set, when code is a JPEG code.
[[nodiscard]] bool jpegSubformatForCode(int32_t code, JpegSubformat* subformat);
// The libjpeg quality (1 to 100) of a quality value, by the table above.
[[nodiscard]] int32_t jpegQualityForValue(int32_t value, JpegSubformat subformat);

} // namespace codecs
