// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/format_codes.h"

namespace codecs {

bool faxModeForCode(int32_t code, FaxMode* mode) {
    switch (code) {
    case kCodeFaxGroup3OneD:
        *mode = FaxMode::group3OneD;
        return true;
    case kCodeFaxGroup3TwoD:
        *mode = FaxMode::group3TwoD;
        return true;
    case kCodeFaxGroup4:
        *mode = FaxMode::group4;
        return true;
    // *mode keeps its old value here, so callers must look at the result before using it.
    // jpegSubformatForCode behaves the same way.
    default:
        return false;
    }
}

bool jpegSubformatForCode(int32_t code, JpegSubformat* subformat) {
    switch (code) {
    case kCodeJpegBaseline:
        *subformat = JpegSubformat::baseline;
        return true;
    case kCodeJpegProgressive:
        *subformat = JpegSubformat::progressive;
        return true;
    case kCodeJpegHighQuality:
        *subformat = JpegSubformat::highQuality;
        return true;
    default:
        return false;
    }
}

int32_t jpegQualityForValue(int32_t value, JpegSubformat subformat) {
    // Tested before the switch, whose default branch would hand a negative value on as a quality.
    // A value of 0 gives 90 for highQuality and 75 for the other two.
    if (value <= 0) {
        return subformat == JpegSubformat::highQuality ? 90 : 75;
    }
    // 1 to 4 are steps, not qualities, so libjpeg's own qualities 1 to 4 cannot be requested. From
    // 5 on the value counts directly: 60 stays 60, 250 becomes 100.
    switch (value) {
    case 1:
        return 50;
    case 2:
        return 75;
    case 3:
        return 85;
    case 4:
        return 95;
    default:
        return value > 100 ? 100 : value;
    }
}

} // namespace codecs
