// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/update_section_writer.h"

#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

namespace {

constexpr int32_t kDefaultResolution = 150;
// "%d 0 R " with an object number of up to ten digits.
constexpr size_t kReferenceBytes = 16;

// The two sections share their structure but not all their bytes: the page
// tree update puts a blank before the carriage return of its group
// subsection line and of its trailer lines, and repeats the security lines
// before /Prev, ending them with "\r"; the page replacement has no blanks
// and repeats them after /Prev, ending them with "\n". Files written by
// earlier saves carry both forms, and the update tests check them byte for
// byte, so the two forms stay as they are.
struct SectionStyle {
    // True: a new page tree (append, insert); false: a new page object
    // version (replace).
    bool newPageTree;
    const char* blankBeforeCr;
    const char* securityLineEnd;
};

constexpr SectionStyle kPageTreeStyle{true, " ", "\r"};
constexpr SectionStyle kReplacementStyle{false, "", "\n"};

Result writeSection(SaveContext& context, const SectionText& section) {
    return writeBytes(context, section.bytes().data(), section.bytes().size());
}

Result seekToEnd(SaveContext& context) {
    return kernelFileSeek(context.file.handle(), 0, kKernelSeekEnd) < 0 ? kResultWriteFailed
                                                                        : kResultOk;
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

// The page tree with the new page last, or for insert before entry
// pageNumber - 1.
void appendPageTree(SaveContext& context, int32_t newPage, SectionText& head) {
    const UpdatePlan& plan = context.update;
    const TargetFacts& target = plan.target;
    SectionPlacement& placed = context.update.section;
    head.reserve(kReferenceBytes * static_cast<size_t>(target.pageCount + 1) + 128);
    placed.committed.pagesOffset = static_cast<int32_t>(head.position());
    head.text(kSectionPageTree).number(target.pageCount + 1).text("\r").text(kPageTreeKids);
    for (int32_t i = 0; i < target.pageCount; ++i) {
        if (plan.pageMode == kPageModeInsert && i == plan.pageNumber - 1) {
            head.reference(newPage);
        }
        head.reference(target.pageObjects.objectAt(i));
    }
    if (plan.pageMode != kPageModeInsert) {
        head.reference(newPage);
    }
    head.text("]\r").text(">>\rendobj\r");
}

// The replaced page object in its new version, showing the group's content
// and image.
void appendReplacedPage(SaveContext& context, const PageGroupObjects& group, int32_t replaced,
                        SectionText& head) {
    SectionPlacement& placed = context.update.section;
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
    placed.pageObjectOffset = static_cast<int32_t>(head.position());
    head.number(replaced)
        .text(kSectionReplacedPage)
        .number(width)
        .text(" ")
        .number(height)
        .text(" ]\r/Parent ")
        .number(kPagesObject)
        .text(" 0 R\r/Resources <<\r/XObject <<\r/Im")
        .number(context.imageIndex)
        .text(" ")
        .number(group.image)
        .text(" 0 R\r>>\r/ProcSet [ /PDF /Image")
        .text(context.request->bitsPerPixel > 8 ? "C" : "I")
        .text(" ]\r>>\r/Contents ")
        .number(group.content)
        .text(" 0 R\r>>\rendobj\r");
}

Result writeSectionInStyle(SaveContext& context, const SectionStyle& style) {
    const UpdatePlan& plan = context.update;
    const TargetFacts& target = plan.target;
    SectionPlacement& placed = context.update.section;
    if (auto r = seekToEnd(context); !r.ok()) return r;
    const PageGroupObjects group =
        PageGroupObjects::startingAt(target.lastGroupFirstObject + kObjectsPerPageGroup);
    const int32_t replaced =
        style.newPageTree ? 0 : target.pageObjects.objectAt(plan.pageNumber - 1);

    SectionText head(filePosition(context));
    placed.infoOffset = static_cast<int32_t>(head.position());
    head.text(kSectionInfoObject);
    if (style.newPageTree) {
        appendPageTree(context, group.page, head);
    } else {
        appendReplacedPage(context, group, replaced, head);
    }
    if (auto r = writeSection(context, head); !r.ok()) return r;
    if (style.newPageTree) {
        context.imageIndex = target.pageCount + 1;
    }
    if (auto r = writePageGroup(context, group); !r.ok()) return r;

    SectionText tail(filePosition(context));
    const int64_t xref = tail.position();
    tail.text("xref\r0 2\r0000000000 65535 f\r\n").inUseEntry(placed.infoOffset);
    if (style.newPageTree) {
        tail.number(kPagesObject).text(" 1 \r").inUseEntry(placed.committed.pagesOffset);
    } else {
        // The page object in its new version; its former content stream is free.
        tail.number(replaced).text(" 2\r").inUseEntry(placed.pageObjectOffset);
        tail.text("0000000000 00001 f\r\n");
    }
    tail.number(group.page)
        .text(" ")
        .number(kObjectsPerPageGroup)
        .text(style.blankBeforeCr)
        .text("\r");
    if (auto r = appendGroupEntries(context.objectOffsets, group, tail); !r.ok()) return r;
    tail.text("trailer\r<<\r/Size ")
        .number(target.sizeField + kObjectsPerPageGroup)
        .text("\r/Info ")
        .number(kInfoObject)
        .text(" 0 R")
        .text(style.blankBeforeCr)
        .text("\r/Root ")
        .number(kCatalogObject)
        .text(" 0 R")
        .text(style.blankBeforeCr)
        .text("\r");
    if (style.newPageTree) {
        appendSecurityLines(target.trailer, style.securityLineEnd, tail);
    }
    tail.text("/Prev ").number(target.previousXref).text(style.blankBeforeCr).text("\r");
    if (!style.newPageTree) {
        appendSecurityLines(target.trailer, style.securityLineEnd, tail);
    }
    tail.text(">>\rstartxref\r").number(xref).text("\r%%EOF\r");
    if (auto r = writeSection(context, tail); !r.ok()) return r;
    // What the header fields are to say once the section is committed.
    placed.committed.lastGroupFirstObject = group.page;
    placed.committed.size = target.sizeField + kObjectsPerPageGroup;
    if (!style.newPageTree) {
        placed.committed.pagesOffset = target.fields.pagesOffset;
    }
    return kResultOk;
}

} // namespace

Result appendGroupEntries(const RecordList& objectOffsets, const PageGroupObjects& group,
                          SectionText& section) {
    const int32_t records = objectOffsets.size();
    for (int32_t number = group.page; number < group.end(); ++number) {
        const ObjectOffset* found = nullptr;
        for (int32_t r = 0; r < records && found == nullptr; ++r) {
            const auto* entry = static_cast<const ObjectOffset*>(objectOffsets.at(r));
            if (entry->objectNumber == number) {
                found = entry;
            }
        }
        if (found == nullptr) {
            return kResultNoMemory; // a subsection without the object's line is broken
        }
        section.inUseEntry(found->offset);
    }
    return kResultOk;
}

Result writePageTreeUpdate(SaveContext& context) {
    return writeSectionInStyle(context, kPageTreeStyle);
}

Result writePageReplacement(SaveContext& context) {
    return writeSectionInStyle(context, kReplacementStyle);
}
