// SPDX-License-Identifier: AGPL-3.0-or-later
// Every record built byte by byte at its 32-bit offset and read
// back through the structs. In the 64-bit build each pointer field is 8
// bytes wide and the offsets after it shift by 4 per pointer before them.
#include "support/test_support.h"
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks that each listed field of the public records sits at its expected place by filling a byte
// buffer and reading it back through the struct. A test lists its fields by 32-bit offset, build()
// writes a value derived from that offset at the place offsetHere() computes for this build, and
// memcpy turns the bytes into the struct. The expected side comes from pointerValue() and
// intValue(), which repeat the same formula, so a field that has moved shows the value of another
// offset or zero. The list must hold the pointer fields that lie before a listed offset, because
// the shift is counted from it.
struct Field {
    uint32_t offset; // in the 32-bit layout
    bool pointer;
    uint32_t width; // bytes in the 32-bit layout
};

// Where a field of the 32-bit layout lies in this build.
uint32_t offsetHere(const std::vector<Field>& fields, uint32_t offset32) {
    // The comparison is strict, so a pointer moves the fields after it but not itself. With 8-byte
    // pointers, offset 0x71c of LoadRequest has six pointers before it, giving a shift of 6 * 4 =
    // 24 and a place of 0x734. In a 32-bit build each step adds 4 - 4 = 0 and the offset comes
    // back unchanged. The order of the list does not matter.
    uint32_t shift = 0;
    for (const Field& f : fields) {
        if (f.pointer && f.offset < offset32) {
            shift += static_cast<uint32_t>(sizeof(void*)) - 4;
        }
    }
    return offset32 + shift;
}

// Writes a distinct value into each field and returns the bytes.
std::vector<uint8_t> build(const std::vector<Field>& fields, size_t size) {
    // Bytes that no field claims stay zero, so a member read from a gap cannot match its expected
    // value.
    std::vector<uint8_t> bytes(size, 0);
    for (const Field& f : fields) {
        const uint32_t at = offsetHere(fields, f.offset);
        // The value names its own offset: the field at 0x27c gets 0x1000027c, stored as 7c 02 00
        // 10 with the low byte first. It is 64 bits wide because an 8-byte pointer shifts by up to
        // 56 bits, and the upper four bytes of such a pointer come out zero.
        const uint64_t value = 0x10000000u + f.offset;
        for (uint32_t i = 0; i < (f.pointer ? sizeof(void*) : 4); ++i) {
            // at() throws when a field would end past the buffer, so a struct shorter than its
            // layout fails the test and nothing is written outside the vector.
            bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    return bytes;
}

template <typename T> T pointerValue(uint32_t offset32) {
    // These pointers are compared and never followed, since the address is just a marker. Going
    // through uintptr_t widens the 32-bit number to pointer size with zero upper bytes, matching
    // what build() stored.
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000000u + offset32));
}

int32_t intValue(uint32_t offset32) {
    // The sum stays far below 2^31 for the offsets used here, so the cast keeps it positive and
    // unchanged.
    return static_cast<int32_t>(0x10000000u + offset32);
}

TEST(Records, FileInfoRequestAndRenderOptions) {
    const std::vector<Field> fields = {
        {0x000, true, 4},         {0x004, false, 4},        {0x008, true, 4},
        {0x08c + 0x00, false, 4}, {0x08c + 0x04, false, 4}, {0x08c + 0x08, false, 4},
        {0x08c + 0x0c, false, 4}, {0x08c + 0x10, false, 4}, {0x08c + 0x14, false, 4},
        {0x08c + 0x58, false, 4}, {0x27c, true, 4},
    };
    auto bytes = build(fields, sizeof(FileInfoRequest));
    // The password is text, so it goes in after build() and is not listed as a field. Its offset
    // 0x0a4 still has to be shifted: two pointers lie before it, which gives 0x0ac in a 64-bit
    // build. The 7 bytes include the closing zero that EXPECT_STREQ needs.
    std::memcpy(&bytes[offsetHere(fields, 0x08c + 0x18)], "secret", 7);
    FileInfoRequest r;
    std::memcpy(&r, bytes.data(), sizeof r);
    // The unary plus makes a temporary copy of the member. EXPECT_EQ takes its arguments by
    // reference, and a reference must not bind to a member that may lie unaligned, as those at
    // 0x69e and 0x103f do.
    EXPECT_EQ(+r.fileName, pointerValue<const char*>(0x000));
    EXPECT_EQ(+r.fileHandle, intValue(0x004));
    EXPECT_EQ(+r.fileInfo, pointerValue<FileInfo*>(0x008));
    EXPECT_EQ(+r.options.noFontPath, intValue(0x08c));
    EXPECT_EQ(+r.options.xResolution, intValue(0x090));
    EXPECT_EQ(+r.options.yResolution, intValue(0x094));
    EXPECT_EQ(+r.options.bitsPerPixel, intValue(0x098));
    EXPECT_EQ(+r.options.textAlphaBits, intValue(0x09c));
    EXPECT_EQ(+r.options.graphicsAlphaBits, intValue(0x0a0));
    EXPECT_STREQ(r.options.password, "secret");
    EXPECT_EQ(+r.options.renderFlags, intValue(0x08c + 0x58));
    EXPECT_EQ(+r.fileOptions, pointerValue<FileOptions*>(0x27c));
}

TEST(Records, FileInfo) {
    const std::vector<Field> fields = {{0x04, false, 4}, {0x18, false, 4}, {0x1c, false, 4},
                                       {0x20, false, 4}, {0x28, false, 4}, {0x40, false, 4},
                                       {0x48, false, 4}, {0x4c, false, 4}, {0x50, false, 4},
                                       {0x54, false, 4}, {0x58, false, 4}};
    const auto bytes = build(fields, sizeof(FileInfo));
    FileInfo r;
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(+r.format, intValue(0x04));
    EXPECT_EQ(+r.width, intValue(0x18));
    EXPECT_EQ(+r.height, intValue(0x1c));
    EXPECT_EQ(+r.bitsPerPixel, intValue(0x20));
    EXPECT_EQ(+r.imageSize, intValue(0x28));
    EXPECT_EQ(+r.word40, intValue(0x40));
    EXPECT_EQ(+r.pageNumber, intValue(0x48));
    EXPECT_EQ(+r.totalPages, intValue(0x4c));
    EXPECT_EQ(+r.xResolution, intValue(0x50));
    EXPECT_EQ(+r.yResolution, intValue(0x54));
    EXPECT_EQ(+r.infoFlags, intValue(0x58));
}

TEST(Records, LoadRequestAndSettings) {
    const std::vector<Field> fields = {
        {0x000, true, 4},         {0x004, true, 4}, {0x00c, true, 4},
        {0x010, true, 4},         {0x058, true, 4}, {0x05c, true, 4},
        {0x0d0 + 0x04, false, 4}, {0x71c, true, 4}, {0x724, true, 4}};
    const auto bytes = build(fields, sizeof(LoadRequest));
    LoadRequest r;
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(+r.fileName, pointerValue<const char*>(0x000));
    EXPECT_EQ(+r.bitmap, pointerValue<KernelBitmap*>(0x004));
    EXPECT_EQ(+r.rowCallback, pointerValue<RowCallback>(0x00c));
    EXPECT_EQ(+r.rowCallbackData, pointerValue<void*>(0x010));
    EXPECT_EQ(+r.fileInfo, pointerValue<FileInfo*>(0x058));
    EXPECT_EQ(+r.loadSettings, pointerValue<LoadSettings*>(0x05c));
    EXPECT_EQ(+r.options.xResolution, intValue(0x0d4));
    EXPECT_EQ(+r.fileOptions, pointerValue<FileOptions*>(0x71c));
    EXPECT_EQ(+r.getResourceFolder, pointerValue<GetResourceFolderService>(0x724));

    std::vector<uint8_t> settings(sizeof(LoadSettings), 0);
    // This offset goes in without offsetHere(), so it must be the same in both builds. The check
    // also pins the value of kLoadSettingForbidLoad to 0x20000000.
    testsupport::putU32(&settings[0x488], 0x20000000u);
    LoadSettings s;
    std::memcpy(&s, settings.data(), sizeof s);
    EXPECT_EQ(+s.flags, kLoadSettingForbidLoad);
}

TEST(Records, SaveRequest) {
    // From 0x69e on, the offsets are not multiples of four, so the record has to stay packed. The
    // last one, 0x1043, has nine pointers before it and moves by 36 bytes to 0x1067 in a 64-bit
    // build.
    const std::vector<Field> fields = {{0x000, true, 4},  {0x004, true, 4},  {0x008, false, 4},
                                       {0x00c, false, 4}, {0x010, false, 4}, {0x014, false, 4},
                                       {0x018, false, 4}, {0x01c, false, 4}, {0x69e, true, 4},
                                       {0x6a2, true, 4},  {0x6a6, true, 4},  {0x6ae, true, 4},
                                       {0x980, false, 4}, {0x984, false, 4}, {0x988, true, 4},
                                       {0x998, true, 4},  {0x103f, true, 4}, {0x1043, true, 4}};
    auto bytes = build(fields, sizeof(SaveRequest));
    // Both passwords follow six pointers, so each moves by 24 bytes: 0x782 becomes 0x79a. They
    // start 255 bytes apart.
    std::memcpy(&bytes[offsetHere(fields, 0x782)], "user", 5);
    std::memcpy(&bytes[offsetHere(fields, 0x881)], "owner", 6);
    SaveRequest r;
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(+r.fileName, pointerValue<const char*>(0x000));
    EXPECT_EQ(+r.bitmap, pointerValue<KernelBitmap*>(0x004));
    EXPECT_EQ(+r.bitsPerPixel, intValue(0x008));
    EXPECT_EQ(+r.format, intValue(0x00c));
    EXPECT_EQ(+r.flags, intValue(0x010));
    EXPECT_EQ(+r.conversionValueA, intValue(0x014));
    EXPECT_EQ(+r.conversionValueB, intValue(0x018));
    EXPECT_EQ(+r.qualityFactor, intValue(0x01c));
    EXPECT_EQ(+r.prepareRows, pointerValue<PrepareRowsService>(0x69e));
    EXPECT_EQ(+r.finishRows, pointerValue<FinishRowsService>(0x6a2));
    EXPECT_EQ(+r.getRow, pointerValue<GetRowService>(0x6a6));
    EXPECT_EQ(+r.saveFile, pointerValue<SaveFileService>(0x6ae));
    EXPECT_STREQ(r.userPassword, "user");
    EXPECT_STREQ(r.ownerPassword, "owner");
    EXPECT_EQ(+r.use128BitKey, intValue(0x980));
    EXPECT_EQ(+r.permissions, intValue(0x984));
    EXPECT_EQ(+r.saveOptions, pointerValue<FileOptions*>(0x988));
    EXPECT_EQ(+r.saveMemory, pointerValue<SaveMemoryService>(0x998));
    EXPECT_EQ(+r.getSaveOptions, pointerValue<GetSaveOptionsService>(0x103f));
    EXPECT_EQ(+r.setSaveOptions, pointerValue<SetSaveOptionsService>(0x1043));
}

TEST(Records, FileOptionsDeleteRequestAndBitmap) {
    // With no pointer in the list the shift is zero, so these offsets hold as written in both
    // builds.
    const std::vector<Field> options = {{0x0c, false, 4}, {0x14, false, 4}};
    const auto optionBytes = build(options, sizeof(FileOptions));
    FileOptions o;
    std::memcpy(&o, optionBytes.data(), sizeof o);
    EXPECT_EQ(+o.flags, intValue(0x0c));
    EXPECT_EQ(+o.pageNumber, intValue(0x14));

    const std::vector<Field> deletion = {{0x000, true, 4}, {0x004, false, 4}};
    const auto deleteBytes = build(deletion, sizeof(DeleteRequest));
    DeleteRequest d;
    std::memcpy(&d, deleteBytes.data(), sizeof d);
    EXPECT_EQ(+d.fileName, pointerValue<const char*>(0x000));
    EXPECT_EQ(+d.pageNumber, intValue(0x004));

    // The bitmap record is 164 bytes in both builds; its public fields do
    // not move (the kernel's private pointers sit in fixed 8-byte places).
    const std::vector<Field> bitmap = {{0x0c, false, 4}, {0x10, false, 4}, {0x14, false, 4},
                                       {0x18, false, 4}, {0x30, false, 4}, {0x48, false, 4},
                                       {0x4c, false, 4}};
    // The buffer takes its size from the constant while the copy below takes sizeof b, so the
    // struct must not be larger than kKernelBitmapRecordSize.
    const auto bitmapBytes = build(bitmap, kKernelBitmapRecordSize);
    KernelBitmap b;
    std::memcpy(&b, bitmapBytes.data(), sizeof b);
    EXPECT_EQ(+b.width, intValue(0x0c));
    EXPECT_EQ(+b.height, intValue(0x10));
    EXPECT_EQ(+b.bitsPerPixel, intValue(0x14));
    EXPECT_EQ(+b.bytesPerLine, intValue(0x18));
    EXPECT_EQ(+b.rowOrder, intValue(0x30));
    EXPECT_EQ(+b.xResolution, intValue(0x48));
    EXPECT_EQ(+b.yResolution, intValue(0x4c));
}

} // namespace
