// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/page_group_writer.h"

#include "base/result.h"
#include "pdfwrite/format_check.h"
#include "pdfwrite/image_data_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/stream/stream_chain.h"

#include <cmath>
#include <cstdio>

namespace {

// Writes the seven PDF objects of one page, recording each one's offset before its text goes out.
// writePageGroup settles the resolution, takes the page size from pageSize, then emits page,
// content, palette and image in turn. The three streams name their length by reference, and each
// length object follows its stream, when the byte count is known. The image dictionary comes in
// two halves, writeImageHead and then writeFilterLine, which closes it. The first failing call
// ends the group, leaving what was already written.
constexpr int32_t kDefaultResolution = 150;

bool isFax(int32_t kind) {
    return kind == kCompressionFaxG3 || kind == kCompressionFaxG3D2 || kind == kCompressionFaxG4;
}

Result writeLengthObject(SaveContext& context, int32_t objectNumber, int64_t length) {
    if (auto r = context.recordObjectOffset(objectNumber, 0); !r.ok()) return r;
    return writeFormatted(context, "%d 0 obj\n%lld\nendobj\n", objectNumber,
                          static_cast<long long>(length));
}

// Leaves the dictionary open after the colour space and fax parameters, so writeFilterLine must
// follow directly. Width and height are the bitmap's pixels, which can differ from the media box.
Result writeImageHead(SaveContext& context, const PageGroupObjects& group, int32_t width,
                      int32_t height) {
    const SaveRequest& request = *context.request;
    const int32_t bits = request.bitsPerPixel;
    const char* head = "%d 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /Im%d\n/Width "
                       "%d\n/Height %d\n/BitsPerComponent %d\n/Length %d 0 R\n";
    // The PDF depth counts one component, not the whole pixel: 24 bits per pixel gives 8, while 1,
    // 4 and 8 pass unchanged.
    if (auto r = writeFormatted(context, head, group.image, context.imageIndex, width, height,
                                bits > 8 ? 8 : bits, group.imageLength);
        !r.ok())
        return r;
    Result result = kResultOk;
    const CodedPicture* coded = context.inputs.coded;
    // Tested before the bit depth, so that a coded picture of four components gets a CMYK space
    // whatever bitsPerPixel says.
    if (coded != nullptr && coded->frame.components == 4) {
        // Adobe's CMYK samples are inverted: 0 is full ink.
        result = writeFormatted(
            context, coded->frame.adobe ? "/ColorSpace /DeviceCMYK\n/Decode [1 0 1 0 1 0 1 0]\n"
                                        : "/ColorSpace /DeviceCMYK\n");
    } else if (bits > 8) {
        result = writeFormatted(context, "/ColorSpace /DeviceRGB\n");
    } else if (context.inputs.compressionKind == kCompressionJpeg) {
        result = writeFormatted(context, "/ColorSpace /DeviceGray\n");
    } else if (bits != 1 || request.format == kSaveFormatJbig2) {
        // The number after the base space is the highest index, not the count: 4 bits give 15,
        // matching the 16 entries writePalette stores. A 1-bit JBIG2 image also comes here and
        // gives 1.
        result = writeFormatted(context, "/ColorSpace [ /Indexed /DeviceRGB %d %d 0 R ]\n",
                                (1 << bits) - 1, group.palette);
    } else {
        result = writeFormatted(context, "/ColorSpace [/DeviceGray]\n");
    }
    if (!result.ok() || !isFax(context.inputs.compressionKind)) {
        return result;
    }
    // DecodeParms runs parallel to the Filter array. With an ASCII filter in first place, null
    // fills its slot so that the fax parameters line up with CCITTFaxDecode in second place.
    const char* separator = context.inputs.asciiEncoding != kAsciiNone ? "null" : " ";
    // K tells the fax decoder the coding: left out it is 0, one-dimensional; positive is mixed;
    // negative is pure two-dimensional Group 4. Columns is needed because the decoder otherwise
    // assumes 1728 pixels a row.
    switch (context.inputs.compressionKind) {
    case kCompressionFaxG3:
        return writeFormatted(context, "/DecodeParms [ %s <<\n/Columns %d\n>> ]\n", separator,
                              width);
    case kCompressionFaxG3D2:
        return writeFormatted(context, "/DecodeParms [ %s <<\n/K 1\n/Columns %d\n>> ]\n", separator,
                              width);
    default:
        return writeFormatted(context, "/DecodeParms [ %s <<\n/K -1\n/Columns %d\n>> ]\n",
                              separator, width);
    }
}

// Ends the image dictionary and opens its stream. A reader applies filters in array order, so the
// ASCII filter stands before the compression: the text form is undone first. ASCII85 with LZW
// gives ASCII85Decode, then LZWDecode; with neither, no Filter entry is written.
Result writeFilterLine(SaveContext& context) {
    const bool filtered = context.inputs.compressionKind != kCompressionNone ||
                          context.inputs.asciiEncoding != kAsciiNone;
    const char* ascii = context.inputs.asciiEncoding == kAscii85    ? " /ASCII85Decode  "
                        : context.inputs.asciiEncoding == kAsciiHex ? " /ASCIIHexDecode "
                                                                    : " ";
    const char* compression = " ";
    switch (context.inputs.compressionKind) {
    case kCompressionFaxG3:
    case kCompressionFaxG3D2:
    case kCompressionFaxG4:
        compression = " /CCITTFaxDecode ";
        break;
    case kCompressionJpeg:
        compression = " /DCTDecode ";
        break;
    case kCompressionLzw:
        compression = " /LZWDecode ";
        break;
    case kCompressionJbig2:
        compression = " /JBIG2Decode ";
        break;
    default:
        break;
    }
    return writeFormatted(context, "%s%s%s%sstream\n", filtered ? "/Filter [" : " ", ascii,
                          compression, filtered ? "]\n>>\n" : ">>\n");
}

} // namespace

// With the points option both resolutions must be nonzero, which writePageGroup sees to before it
// calls. At 150 pixels per inch, 1240 pixels are 595.2 points and become 596, while 1200 are
// exactly 576.
void pageSize(const SaveContext& context, int32_t& width, int32_t& height) {
    const KernelBitmap& bitmap = *context.preparedBitmap;
    const FileOptions* options = context.request->saveOptions;
    if (options != nullptr && (options->flags & kSaveOptionPagePoints) != 0) {
        const auto w = static_cast<float>(
            std::ceil(static_cast<double>(bitmap.width) * 72.0 / bitmap.xResolution));
        const auto h = static_cast<float>(
            std::ceil(static_cast<double>(bitmap.height) * 72.0 / bitmap.yResolution));
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
    } else {
        width = bitmap.width;
        height = bitmap.height;
    }
}

Result writePageGroup(SaveContext& context, const PageGroupObjects& group) {
    KernelBitmap& bitmap = *context.preparedBitmap;
    // Has to come before pageSize, which divides by these values.
    if (bitmap.xResolution == 0) {
        bitmap.xResolution = kDefaultResolution;
    }
    if (bitmap.yResolution == 0) {
        bitmap.yResolution = kDefaultResolution;
    }
    if (bitmap.xResolution < 0 || bitmap.yResolution < 0) {
        return kResultInvalidRequest;
    }
    const int32_t bits = context.request->bitsPerPixel;
    int32_t w = 0;
    int32_t h = 0;
    pageSize(context, w, h);

    if (auto r = context.recordObjectOffset(group.page, 0); !r.ok()) return r;
    if (auto r = writeFormatted(
            context,
            "%d 0 obj\n<<\n/Type /Page\n/MediaBox [ 0 0 %d %d ]\n/Parent %d 0 R\n/Resources "
            "<<\n/XObject <<\n/Im%d %d 0 R\n>>\n/ProcSet [ /PDF /Image%s ]\n>>\n/Contents %d 0 "
            "R\n>>\nendobj\n",
            group.page, w, h, kPagesObject, context.imageIndex, group.image, bits > 8 ? "C" : "I",
            group.content);
        !r.ok())
        return r;
    // Content stream.
    char content[128];
    // The matrix stretches the unit square, in which PDF draws an image, to w by h, the same
    // numbers as the media box, so the image fills the page. The longest possible text is 56
    // characters, well within the buffer.
    const int contentLength = std::snprintf(
        content, sizeof content, "q\n%d 0 0 %d 0 0 cm\n/Im%d Do\nQ", w, h, context.imageIndex);
    if (auto r = context.recordObjectOffset(group.content, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "%d 0 obj\n<<\n/Length %d 0 R\n>>\nstream\n",
                                group.content, group.contentLength);
        !r.ok())
        return r;
    if (auto r = writeWholeStream(context, group.content, StreamText::Plain, content,
                                  static_cast<size_t>(contentLength));
        !r.ok())
        return r;
    if (auto r = writeFormatted(context, "\nendstream\nendobj\n"); !r.ok()) return r;
    if (auto r = writeLengthObject(context, group.contentLength, contentLength); !r.ok()) return r;
    // Palette stream.
    int64_t paletteLength = 0;
    if (auto r = context.recordObjectOffset(group.palette, 0); !r.ok()) return r;
    const char* filter = context.inputs.asciiEncoding == kAscii85 ? "/Filter [ /ASCII85Decode ]\n"
                         : context.inputs.asciiEncoding == kAsciiHex
                             ? "/Filter [ /ASCIIHexDecode ]\n"
                             : "\n";
    if (auto r = writeFormatted(context, "%d 0 obj\n<<\n/Length %d 0 R\n%s>>\nstream\n",
                                group.palette, group.paletteLength, filter);
        !r.ok())
        return r;
    // writePalette refuses these depths, but the group has a number for the palette and the
    // cross-reference table needs an object there. A single byte fills it; the image head names a
    // direct colour space and does not refer to it.
    if (bits > 8) {
        static const char kNoPalette = 'A';
        paletteLength = 1;
        if (auto r = writeWholeStream(context, group.palette, StreamText::Plain, &kNoPalette, 1);
            !r.ok())
            return r;
    } else {
        if (auto r = writePalette(context, group.palette, paletteLength); !r.ok()) return r;
    }
    if (auto r = writeFormatted(context, "\nendstream\nendobj\n"); !r.ok()) return r;
    if (auto r = writeLengthObject(context, group.paletteLength, paletteLength); !r.ok()) return r;
    // Image XObject.
    int64_t imageLength = 0;
    if (auto r = context.recordObjectOffset(group.image, 0); !r.ok()) return r;
    if (auto r = writeImageHead(context, group, bitmap.width, bitmap.height); !r.ok()) return r;
    if (auto r = writeFilterLine(context); !r.ok()) return r;
    // imageLength is set by this call, so the length object can only be written after it.
    if (auto r = writeImageData(context, group.image, imageLength); !r.ok()) return r;
    if (auto r = writeFormatted(context, "\rendstream\nendobj\n"); !r.ok()) return r;
    return writeLengthObject(context, group.imageLength, imageLength);
}
