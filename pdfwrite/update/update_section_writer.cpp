#include "pdfwrite/update/update_section_writer.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/update/own_file_readers.h"
#include "pdfwrite/update/section_text.h"

namespace {

constexpr int32_t kGroupObjects = 7;
constexpr int32_t kDefaultResolution = 150;
// "%d 0 R " with an object number of up to ten digits.
constexpr size_t kReferenceBytes = 16;
constexpr const char kInfoObject[] = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";

int32_t writeSection(SaveContext& context, const SectionText& section) {
    return writeBytes(context, section.bytes().data(), section.bytes().size());
}

int32_t seekToEnd(SaveContext& context) {
    return kernelFileSeek(context.file, 0, kKernelSeekEnd) < 0 ? kResultWriteFailed : kResultOk;
}

// The entries of the new group's objects a ... a + 6, in number order; a
// number without a record gets no line.
void appendGroupEntries(const SaveContext& context, int32_t a, SectionText& section) {
    const int32_t records = context.objectOffsets.size();
    for (int32_t i = 0; i < records; ++i) {
        for (int32_t r = 0; r < records; ++r) {
            const auto* entry = static_cast<const ObjectOffset*>(context.objectOffsets.at(r));
            if (entry->objectNumber == a + i) {
                section.inUseEntry(entry->offset);
                break;
            }
        }
    }
}

// The previous trailer's /Encrypt and /ID, each on its own line.
void appendSecurityLines(const TrailerSecurity& security, const char* lineEnd,
                         SectionText& section) {
    if (security.encrypted) {
        section.text(security.encryptEntry).text(lineEnd);
    }
    if (!security.idEntry.empty()) {
        section.text(security.idEntry).text(lineEnd);
    }
}

int32_t writeGroupFields(SaveContext& context, int32_t a) {
    int32_t result = writeLastGroupField(context, a);
    if (result >= 1) {
        result = writeSizeField(context, context.sizeField + kGroupObjects);
    }
    if (result >= 1) {
        context.lastGroupFirstObject = a;
        context.sizeField += kGroupObjects;
    }
    return result;
}

} // namespace

int32_t writePageTreeUpdate(SaveContext& context) {
    int32_t result = seekToEnd(context);
    if (result < 1) {
        return result;
    }
    const int32_t a = context.lastGroupFirstObject + kGroupObjects;
    SectionText head(filePosition(context));
    head.reserve(kReferenceBytes * static_cast<size_t>(context.pageCount + 1) + 128);
    context.infoOffset = static_cast<int32_t>(head.position());
    head.text(kInfoObject);
    context.pagesOffset = static_cast<int32_t>(head.position());
    head.text("3 0 obj\r<<\r/Type /Pages\r/Count ").number(context.pageCount + 1).text("\r/Kids [");
    for (int32_t i = 0; i < context.pageCount; ++i) {
        if (context.pageMode == kPageModeInsert && i == context.pageNumber - 1) {
            head.reference(a);
        }
        head.reference(context.pageObjects.objectAt(i));
    }
    if (context.pageMode != kPageModeInsert) {
        head.reference(a);
    }
    head.text("]\r").text(">>\rendobj\r");
    result = writeSection(context, head);
    if (result < 1) {
        return result;
    }
    context.imageIndex = context.pageCount + 1;
    result = writePageGroup(context, a);
    if (result < 1) {
        return result;
    }

    SectionText tail(filePosition(context));
    const int64_t xref = tail.position();
    tail.text("xref\r0 2\r0000000000 65535 f\r\n").inUseEntry(context.infoOffset);
    tail.text("3 1 \r").inUseEntry(context.pagesOffset);
    tail.number(a).text(" 7 \r");
    appendGroupEntries(context, a, tail);
    tail.text("trailer\r<<\r/Size ")
        .number(context.sizeField + kGroupObjects)
        .text("\r/Info 1 0 R \r/Root 2 0 R \r");
    appendSecurityLines(context.targetTrailer, "\r", tail);
    tail.text("/Prev ")
        .number(context.previousXref)
        .text(" \r>>\rstartxref\r")
        .number(xref)
        .text("\r%%EOF\r");
    result = writeSection(context, tail);
    if (result >= 1) {
        result = writeHeaderField(context.file, kHeaderPagesOffsetField, context.pagesOffset);
    }
    if (result >= 1) {
        result = writeGroupFields(context, a);
    }
    return result;
}

int32_t writePageReplacement(SaveContext& context) {
    int32_t result = seekToEnd(context);
    if (result < 1) {
        return result;
    }
    KernelBitmap& bitmap = *context.preparedBitmap;
    if (bitmap.xResolution == 0) {
        bitmap.xResolution = kDefaultResolution;
    }
    if (bitmap.yResolution == 0) {
        bitmap.yResolution = kDefaultResolution;
    }
    int32_t width = 0;
    int32_t height = 0;
    pageSize(context, width, height);
    const int32_t replaced = context.pageObjects.objectAt(context.pageNumber - 1);
    const int32_t a = context.lastGroupFirstObject + kGroupObjects;

    SectionText head(filePosition(context));
    context.infoOffset = static_cast<int32_t>(head.position());
    head.text(kInfoObject);
    context.pageObjectOffset = static_cast<int32_t>(head.position());
    head.number(replaced)
        .text(" 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 ")
        .number(width)
        .text(" ")
        .number(height)
        .text(" ]\r/Parent 3 0 R\r/Resources <<\r/XObject <<\r/Im")
        .number(context.imageIndex)
        .text(" ")
        .number(a + 3)
        .text(" 0 R\r>>\r/ProcSet [ /PDF /Image")
        .text(context.request->bitsPerPixel > 8 ? "C" : "I")
        .text(" ]\r>>\r/Contents ")
        .number(a + 1)
        .text(" 0 R\r>>\rendobj\r");
    result = writeSection(context, head);
    if (result < 1) {
        return result;
    }
    result = writePageGroup(context, a);
    if (result < 1) {
        return result;
    }

    SectionText tail(filePosition(context));
    const int64_t xref = tail.position();
    tail.text("xref\r0 2\r0000000000 65535 f\r\n").inUseEntry(context.infoOffset);
    // The page object in its new version; its former content stream is free.
    tail.number(replaced).text(" 2\r").inUseEntry(context.pageObjectOffset);
    tail.text("0000000000 00001 f\r\n");
    tail.number(a).text(" 7\r");
    appendGroupEntries(context, a, tail);
    tail.text("trailer\r<<\r/Size ")
        .number(context.sizeField + kGroupObjects)
        .text("\r/Info 1 0 R\r/Root 2 0 R\r/Prev ")
        .number(context.previousXref)
        .text("\r");
    appendSecurityLines(context.targetTrailer, "\n", tail);
    tail.text(">>\rstartxref\r").number(xref).text("\r%%EOF\r");
    result = writeSection(context, tail);
    if (result >= 1) {
        result = writeGroupFields(context, a);
    }
    return result;
}
