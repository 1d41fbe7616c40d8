// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/new_file_writer.h"

#include "base/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include <pdffilter/kernel_services.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text that grows with the pages (the page tree's kids, the cross-reference
// table) is gathered and written in pieces of about this size, not a write
// per line.
constexpr size_t kTextPiece = 64 * 1024;

// Gathers text and writes it out in pieces; finish() writes the rest.
class PieceWriter {
  public:
    // piece() writes only after the text has reached the size, so the buffer may grow a little
    // past this reserve.
    explicit PieceWriter(SaveContext& context) : context_(context) { text_.reserve(kTextPiece); }

    PieceWriter& text(const char* literal) {
        text_ += literal;
        return *this;
    }
    PieceWriter& number(int64_t value) {
        char digits[24];
        // to_chars writes no terminator; the pointer it returns marks the end. The longest 64-bit
        // value takes 20 characters, so 24 suffice.
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    // Writes what is gathered once a piece is full.
    [[nodiscard]] Result piece() { return text_.size() >= kTextPiece ? finish() : kResultOk; }
    // The text is cleared even when the write fails, so a later call does not send the same piece
    // again.
    [[nodiscard]] Result finish() {
        const Result result = writeBytes(context_, text_.data(), text_.size());
        text_.clear();
        return result;
    }

  private:
    SaveContext& context_;
    std::string text_;
};

// "0000001234 00000 n \n": the offset in ten digits, padded with "0".
void appendInUseEntry(std::string& table, int32_t offset) {
    char entry[] = "0000000000 00000 n \n";
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, offset).ptr;
    const auto length = static_cast<size_t>(end - digits);
    if (length <= 10) {
        // Copies the digits against the right edge of the ten-digit field: 1234 goes to index 6
        // and gives "0000001234". A non-negative 32-bit offset has ten digits at most.
        std::memcpy(entry + 10 - length, digits, length);
    }
    // Leaves out the terminating zero. An entry must be exactly 20 bytes, because readers find an
    // object's line by multiplying.
    table.append(entry, sizeof entry - 1);
}

} // namespace

// page counts from 0. Encryption moves the first group, because the encryption dictionary takes a
// number of its own, so the encryption state must be settled before the first call. In an
// encrypted file page 2 starts at 5 + 2 * 7 = 19.
PageGroupObjects newFileGroup(const SaveContext& context, int32_t page) {
    const PageGroupObjects first = PageGroupObjects::firstOfNewFile(context.encryption.encrypted);
    return PageGroupObjects::startingAt(first.page + page * kObjectsPerPageGroup);
}

int32_t maxNewFilePages() {
    // The last group of an encrypted file ends at 5 + 7 * pages; a later
    // update still needs its seven numbers.
    const int64_t first = PageGroupObjects::firstOfNewFile(true).page;
    // (2147483647 - 5) / 7 is 306783377, and taking one off keeps a whole group of numbers free,
    // which leaves 306783376 pages.
    return static_cast<int32_t>((INT32_MAX - first) / kObjectsPerPageGroup - 1);
}

// Records may arrive in a different order than the object numbers, as the page tree is written
// after the pages but has a lower number. They are therefore sorted by number first, and the lines
// then follow in ascending order.
Result writeCrossReferenceTable(SaveContext& context) {
    const int32_t records = context.objectOffsets.size();
    // The first record of each number gives its line; a number without a
    // record gets none.
    std::vector<int32_t> firstRecord(static_cast<size_t>(records) + 1, -1);
    for (int32_t i = 0; i < records; ++i) {
        const auto* entry = static_cast<const ObjectOffset*>(context.objectOffsets.at(i));
        // The range test protects the index into firstRecord, and the test for a negative value
        // lets the earliest record win when a number was recorded twice.
        if (entry->objectNumber >= 1 && entry->objectNumber <= records &&
            firstRecord[static_cast<size_t>(entry->objectNumber)] < 0) {
            firstRecord[static_cast<size_t>(entry->objectNumber)] = i;
        }
    }
    if (auto r = writeFormatted(context, "xref\n0 %d\n0000000000 65535 f \n", records + 1); !r.ok())
        return r;
    std::string table;
    // The size is checked after each 20-byte line, so the table passes a piece by 19 bytes at most
    // and the 32 spare ones avoid a reallocation.
    table.reserve(kTextPiece + 32);
    for (int32_t number = 1; number <= records; ++number) {
        const int32_t record = firstRecord[static_cast<size_t>(number)];
        if (record < 0) {
            continue;
        }
        appendInUseEntry(
            table, static_cast<const ObjectOffset*>(context.objectOffsets.at(record))->offset);
        if (table.size() >= kTextPiece) {
            if (auto r = writeBytes(context, table.data(), table.size()); !r.ok()) return r;
            table.clear();
        }
    }
    return writeBytes(context, table.data(), table.size());
}

Result writeNewFileHead(SaveContext& context, int32_t pageCount) {
    // The header names the last page's group, so the final page count must be known before the
    // first page is written.
    if (auto r = writeHeaderBlock(context, newFileGroup(context, pageCount - 1)); !r.ok()) return r;
    // Recorded before the object is written, as its cross-reference line must point at the first
    // byte of "obj".
    if (auto r = context.recordObjectOffset(kInfoObject, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "%d 0 obj\n<<\n/Producer ()\n>>\nendobj\n", kInfoObject);
        !r.ok())
        return r;
    if (auto r = context.recordObjectOffset(kCatalogObject, 0); !r.ok()) return r;
    return writeFormatted(context, "%d 0 obj\n<<\n/Type /Catalog\n/Pages %d 0 R\n>>\nendobj\n",
                          kCatalogObject, kPagesObject);
}

Result writeNewFileTail(SaveContext& context, int32_t pageCount) {
    const bool encrypted = context.encryption.encrypted;
    // Stores the current position as the page tree's, so nothing may be written between this call
    // and the page tree object.
    if (auto r = writePagesOffsetField(context); !r.ok()) return r;
    if (auto r = context.recordObjectOffset(kPagesObject, 0); !r.ok()) return r;
    PieceWriter pageTree(context);
    pageTree.text(kNewFilePageTree).number(pageCount).text("\n").text(kPageTreeKids);
    for (int32_t page = 0; page < pageCount; ++page) {
        // The page object numbers are calculated again and not remembered, so the pages must have
        // been written with the groups newFileGroup gives for the same indexes.
        pageTree.number(newFileGroup(context, page).page).text(" 0 R ");
        if (auto r = pageTree.piece(); !r.ok()) return r;
    }
    pageTree.text("]\n>>\nendobj\n");
    if (auto r = pageTree.finish(); !r.ok()) return r;
    if (encrypted) {
        if (auto r = context.recordObjectOffset(kEncryptObject, 0); !r.ok()) return r;
        if (auto r = writeEncryptDictionary(context, kEncryptObject); !r.ok()) return r;
    }
    // Noted after the last object and before the table, because startxref has to give the position
    // of the word "xref".
    const int32_t xref = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (xref < 0) {
        return kResultWriteFailed;
    }
    if (auto r = writeCrossReferenceTable(context); !r.ok()) return r;
    // /Size is the highest object number plus one, which equals the record count plus one when the
    // numbers run from 1 without gaps.
    if (auto r = writeFormatted(context, "trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R\n",
                                context.objectOffsets.size() + 1, kCatalogObject, kInfoObject);
        !r.ok())
        return r;
    if (encrypted) {
        if (auto r = writeFormatted(context, "/Encrypt %d 0 R\n", kEncryptObject); !r.ok())
            return r;
        // An encrypted file needs this line to be readable, since its key was derived from the
        // first identifier.
        if (auto r = writeIdentifierLine(context); !r.ok()) return r;
    }
    // The doubled percent signs are escapes for the format; the file gets "%%EOF".
    return writeFormatted(context, ">>\nstartxref\n%d\n%%%%EOF\n", xref);
}

// The head, the page group and the tail must run in this order, as the tail lists the offsets
// recorded by the other two. Head and tail must be given the same page count, or the header would
// describe another last group than the page tree.
Result writeNewFile(SaveContext& context) {
    if (auto r = writeNewFileHead(context, 1); !r.ok()) return r;
    if (auto r = writePageGroup(context, newFileGroup(context, 0)); !r.ok()) return r;
    return writeNewFileTail(context, 1);
}
