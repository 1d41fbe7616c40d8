// SPDX-License-Identifier: AGPL-3.0-or-later
// The document record's storage: string store, page and media arrays,
// reset and the allocation hooks.
#include "dsc/dsc_store.h"
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace dsctest;

namespace {

// Exercises the storage behind a document record: string blocks, the growing page array, copied
// media, and what create and reset leave behind. Tests that need a refused allocation create the
// record first and then point its hooks at a FailingHeap, so the counters cover only what the
// record asks for after that. Results are read straight from the record's fields, because the
// block and array limits show up there and not in return values alone.
const uint8_t* bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// An allocator that fails its nth call (counting from 1); 0 never fails.
struct FailingHeap {
    // Refused calls count too, so setting failAt to calls + 1 makes exactly the next allocation
    // fail.
    int calls = 0;
    int failAt = 0;
    // Blocks handed out and not yet given back; a refused call leaves it unchanged.
    int live = 0;
};

// The context is the FailingHeap address that useHeap stored in the record. The counter rises
// before the comparison, so it is at least 1 there and a failAt of 0 never matches.
void* failingAllocate(uintptr_t context, size_t size) {
    auto* heap = reinterpret_cast<FailingHeap*>(context);
    if (++heap->calls == heap->failAt) {
        return nullptr;
    }
    ++heap->live;
    return std::malloc(size);
}

void failingFree(uintptr_t context, void* block) {
    --reinterpret_cast<FailingHeap*>(context)->live;
    std::free(block);
}

// The first string block already exists when this is called on a created record, so it is not
// counted in the heap.
void useHeap(DscDocument* document, FailingHeap* heap) {
    document->memoryContext = reinterpret_cast<uintptr_t>(heap);
    document->allocHook = failingAllocate;
    document->freeHook = failingFree;
}

} // namespace

TEST(DscStringStore, TextsUpTo4095BytesFitAndLongerOnesAreRefused) {
    Document document(dscCreate(0));
    ASSERT_TRUE(document);
    const std::string longest(4095, 'x');
    const char* stored = storeString(document.get(), bytes(longest), longest.size());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(stored), longest);
    // 4095 characters and the terminating zero fill the 4096-byte block exactly.
    EXPECT_EQ(document->storeFirst->used, 4096);

    // With its terminating zero this text would need 4097 bytes, more than a whole block holds.
    const std::string tooLong(4096, 'y');
    EXPECT_EQ(storeString(document.get(), bytes(tooLong), tooLong.size()), nullptr);

    // Strings never span blocks: one that does not fit the rest of a block
    // starts the next one.
    const char* a = storeString(document.get(), bytes(std::string(3000, 'a')), 3000);
    // The first string takes 3001 bytes of its block with the terminating zero, leaving 1095, too
    // few for the 2001 needed here.
    const char* b = storeString(document.get(), bytes(std::string(2000, 'b')), 2000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(document->storeLast->data, b);
    EXPECT_EQ(std::strlen(a), 3000u);
}

// Only blanks at the front go: the two spaces before the carriage return stay in the stored title,
// and the text after the line end is ignored.
TEST(DscStringStore, StoreTextDropsLeadingBlanksAndCutsAtTheLineEnd) {
    Document document(dscCreate(0));
    const std::string line = " \t (A title)  \r\nrest";
    EXPECT_STREQ(storeText(document.get(), bytes(line), line.size()), "(A title)  ");
}

TEST(DscStringStore, AFailedBlockSendsOutOfMemory) {
    Document document(dscCreate(0));
    Listener listener;
    listener.attach(document.get());
    // failAt is 1, so the very first allocation through the hook is refused.
    FailingHeap heap{0, 1, 0};
    useHeap(document.get(), &heap);
    // Each copy takes 4001 bytes and leaves 95 in a 4096-byte block, so no two copies share one.
    const std::string big(4000, 'z');
    ASSERT_NE(storeString(document.get(), bytes(big), big.size()), nullptr); // fits the first block
    EXPECT_EQ(storeString(document.get(), bytes(big), big.size()),
              nullptr); // needs a block, none comes
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0], "Out of memory\n");
    // Blocks taken from the hook go back to it, the first block to the heap.
    heap.failAt = 0;
    ASSERT_NE(storeString(document.get(), bytes(big), big.size()), nullptr);
    // Two hook allocations are outstanding after the one string that needed a new block.
    EXPECT_EQ(heap.live, 2);
    // Destroys the record here, not at the end of the scope, so the count can be checked
    // afterwards.
    document.reset();
    EXPECT_EQ(heap.live, 0);
}

TEST(DscPages, The129thPageGrowsTheArrayTo256) {
    Document document(dscCreate(0));
    EXPECT_EQ(document->pageCapacity, 128u);
    // 127 pages leave one slot free, so the capacity must still be the initial one.
    for (int i = 1; i <= 127; ++i) {
        ASSERT_EQ(addPage(document.get(), i, "p"), 0);
    }
    EXPECT_EQ(document->pageCapacity, 128u);
    ASSERT_EQ(addPage(document.get(), 128, "p"), 0);
    // The array is full once the 128th page is written: it grows right away.
    EXPECT_EQ(document->pageCapacity, 256u);
    ASSERT_EQ(addPage(document.get(), 129, "last"), 0);
    EXPECT_EQ(document->pageCount, 129u);
    // Growing must carry the earlier entries over: page 1 stays at index 0 and page 129 lands at
    // index 128.
    EXPECT_EQ(document->pages[0].ordinal, 1);
    EXPECT_STREQ(document->pages[128].label, "last");
}

TEST(DscPages, AFailedGrowthKeepsTheFullArrayAndRefusesFurtherPages) {
    Document document(dscCreate(0));
    FailingHeap heap;
    useHeap(document.get(), &heap);
    for (int i = 1; i < 128; ++i) {
        ASSERT_EQ(addPage(document.get(), i, ""), 0);
    }
    // The target is set relative to the calls so far, so the test does not depend on how many
    // allocations the earlier pages made.
    heap.failAt = heap.calls + 1; // the growth after the 128th page
    // A result of -1 does not mean the page was dropped: page 128 is stored and counted, and only
    // the growth after it failed.
    EXPECT_EQ(addPage(document.get(), 128, ""), -1);
    EXPECT_EQ(document->pageCount, 128u);
    EXPECT_EQ(document->pageCapacity, 128u);
    heap.failAt = heap.calls + 1; // the growth tried before page 129
    // Here the array has no free slot, so the page itself is refused and the count stays at 128.
    EXPECT_EQ(addPage(document.get(), 129, ""), -1);
    EXPECT_EQ(document->pageCount, 128u);
    // The counter has already reached failAt, so the next call goes past it and is served.
    EXPECT_EQ(addPage(document.get(), 129, ""), 0); // now the growth succeeds
    EXPECT_EQ(document->pageCount, 129u);
    EXPECT_EQ(document->pages[127].ordinal, 128);
}

TEST(DscMedia, AddMediaCopiesTheTemplateAsItIs) {
    Document document(dscCreate(0));
    // Zero sizes and null texts are legal in a template and must arrive unchanged, neither refused
    // nor replaced by defaults.
    const DscMedia zero{"Odd", 0.0f, 0.0f, 0.0f, "blue", nullptr, nullptr};
    ASSERT_EQ(addMedia(document.get(), &zero), 0);
    DscBoundingBox boxOfTemplate{1, 2, 3, 4};
    const DscMedia boxed{nullptr, 1.5f, 2.5f, 90.0f, nullptr, "form", &boxOfTemplate};
    ASSERT_EQ(addMedia(document.get(), &boxed), 0);
    ASSERT_EQ(document->mediaCount, 2u);
    const DscMedia& first = *document->media[0];
    EXPECT_STREQ(first.name, "Odd");
    // A different pointer with equal text shows that the record holds its own copy, so the
    // template's strings need not outlive the call.
    EXPECT_NE(first.name, zero.name);
    EXPECT_EQ(first.width, 0.0f);
    EXPECT_EQ(first.height, 0.0f);
    EXPECT_EQ(first.weight, 0.0f);
    EXPECT_STREQ(first.colour, "blue");
    EXPECT_EQ(first.type, nullptr);
    const DscMedia& second = *document->media[1];
    EXPECT_EQ(second.name, nullptr);
    EXPECT_STREQ(second.type, "form");
    ASSERT_NE(second.mediaBox, nullptr);
    // The box is copied as well, not shared with the caller's local variable.
    EXPECT_NE(second.mediaBox, &boxOfTemplate);
    EXPECT_EQ(second.mediaBox->urx, 3);
}

TEST(DscMedia, KnownMediaAreFoundIgnoringCase) {
    const DscMedia* a4 = knownMediaNamed("a4");
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->width, 595.0f);
    EXPECT_EQ(a4->height, 842.0f);
    EXPECT_EQ(knownMediaNamed("LEDGER")->width, 1224.0f);
    EXPECT_EQ(knownMediaNamed("A6"), nullptr);
}

TEST(DscDocumentLifecycle, ResetClearsEveryOffsetCountAndFlag) {
    // The stream sets many of the fields checked below, so a reset that skipped one of them would
    // show.
    Document document =
        parse("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n%%Title: t\n"
              "%%DocumentMedia: A4 595 842 80 () ()\n%%Page: 1 1\n%%Trailer\n%%EOF\n");
    ASSERT_EQ(document->pageCount, 1u);
    Listener listener;
    // Attached after the parse, so callerData and the hooks hold known values that the reset has
    // to keep.
    listener.attach(document.get());
    dscReset(document.get());
    const DscDocument& d = *document;
    EXPECT_EQ(d.callerData, reinterpret_cast<uintptr_t>(&listener));
    EXPECT_NE(d.messageHook, nullptr);
    // Lines count from 1, so this field goes back to 1 and not to zero.
    EXPECT_EQ(d.lineNumber, 1);
    for (int32_t value : {d.isDsc, d.isEpsf, d.status, d.pagesDeclared, int32_t(d.section),
                          d.skipBytes, d.endOfInput, d.documentDepth}) {
        EXPECT_EQ(value, 0);
    }
    for (uint32_t value :
         {d.beginComments, d.endComments, d.beginTrailer, d.endTrailer, d.pageCount, d.pageCapacity,
          d.mediaCount, d.bufferFill, d.readPos, d.bufferBase}) {
        EXPECT_EQ(value, 0u);
    }
    EXPECT_EQ(d.boundingBox, nullptr);
    EXPECT_EQ(d.pages, nullptr);
    EXPECT_EQ(d.storeFirst, nullptr);
    EXPECT_EQ(d.title, nullptr);
    // A reset record parses a new stream from its start.
    const std::string again = "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n";
    // The reset left no string block, yet the first line is stored again below, so feeding must
    // set up storage by itself. The result 1 comes with the end of the header.
    EXPECT_EQ(dscFeed(document.get(), bytes(again), static_cast<uint32_t>(again.size())), 1);
    EXPECT_EQ(document->pagesDeclared, 2);
    EXPECT_STREQ(document->firstLine, "%!PS-Adobe-3.0");
}

TEST(DscDocumentLifecycle, CreateGivesAnInitialisedRecord) {
    // The record itself comes from the general heap; destroying null is allowed.
    dscDestroy(nullptr);
    Document document(dscCreate(7));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->callerData, 7u);
    EXPECT_EQ(document->section, DscSectionType);
    EXPECT_EQ(document->lineNumber, 1);
    EXPECT_NE(document->storeFirst, nullptr);
    // This block size is what limits a stored text to 4095 characters.
    EXPECT_EQ(document->storeFirst->size, 4096);
}
