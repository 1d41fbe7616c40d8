// SPDX-License-Identifier: AGPL-3.0-or-later
// The companion libraries as the filter loads them: Q_SaveRawFax reading
// rows through a request's row services (a fake here, delivering 1-bit rows
// with 0 = black as the kernel's do) and writing at the handle's position;
// fltSaveBuffer coding row blocks of either order, fltSaveRows coding the
// same bytes row by row; their export lists.
#include "base/companion_api.h"
#include "base/kernel_file.h"
#include "base/result.h"
#include "codec_checks.h"
#include "kernel/test_hooks.h"
#include "kernel_bitmaps.h"
#include "platform/win_api.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace codectest;
using companiontest::OwnedBitmap;

namespace {

// Fake row services for 1-bit rows: 0 = black, by the palette entry's
// luminance. Counts open preparations; fails getRow at failRow.
struct FakeRowServices {
    // The library calls these services as plain function pointers, so the state is static and
    // outlives a single test. save expects it back at zero after every call.
    static inline int live = 0;
    // Compared with the row index that the library asks for, before it is turned into a picture
    // row; -1 matches none.
    static inline int32_t failRow = -1;

    // Everything one preparation hands out. The record and row pointers given to the library point
    // into this object, so they stay valid only until finish deletes it.
    struct Prepared {
        KernelBitmap record{};
        std::vector<uint8_t> row;
        uint8_t conversion[8 + 8] = {};
    };

    // Gives the library a 1-bit record, a row buffer and, through info, the object that owns both.
    // A refused call leaves the outputs and the live count alone, so it needs no finish.
    static int32_t prepare(KernelBitmap* source, KernelBitmap** prepared, int32_t bits,
                           int32_t* flags, uint8_t** rowBuffer, int32_t one, int32_t, int32_t,
                           void** info) {
        if (bits != 1 || one != 1 || flags == nullptr) {
            return kResultInvalidRequest.code();
        }
        auto state = std::make_unique<Prepared>();
        state->record.width = source->width;
        state->record.height = source->height;
        state->record.bitsPerPixel = 1;
        // Rows are padded to 32 bits: width 301 gives 40 bytes, though its pixels fill only 38.
        state->record.bytesPerLine = (source->width + 31) / 32 * 4;
        state->row.assign(static_cast<size_t>(state->record.bytesPerLine), 0);
        *prepared = &state->record;
        *rowBuffer = state->row.data();
        *info = state.release();
        ++live;
        return kResultOk.code();
    }
    // Writes one row as 1-bit samples into the buffer from prepare, reading the colours from the
    // source bitmap.
    static int32_t get(KernelBitmap* source, KernelBitmap*, uint8_t* rowBuffer, int32_t index,
                       int32_t, int32_t, int32_t, int32_t, void*) {
        if (index == failRow) {
            return kResultReadFailed.code();
        }
        // With row order 1 the index is the picture row; otherwise it counts from the other end,
        // so index 0 of 83 rows is row 82.
        const int32_t y = source->rowOrder == 1 ? index : source->height - 1 - index;
        // The buffer is reused for every row and the loop only sets bits, so the last row's white
        // pixels must be cleared first.
        std::memset(rowBuffer, 0, static_cast<size_t>((source->width + 7) / 8));
        for (int32_t x = 0; x < source->width; ++x) {
            const uint32_t rgb = kernelBitmapPixelRgb(source, x, y);
            // Weighted in thousandths, with 500 added to round. Pure red gives 76 and stays 0
            // (black); pure green gives 150 and becomes 1 (white).
            const uint32_t l =
                (299 * ((rgb >> 16) & 255) + 587 * ((rgb >> 8) & 255) + 114 * (rgb & 255) + 500) /
                1000;
            if (l >= 128) {
                rowBuffer[x / 8] = static_cast<uint8_t>(rowBuffer[x / 8] | (0x80 >> (x % 8)));
            }
        }
        return kResultOk.code();
    }
    // Takes back what prepare released into info. Deleting that object frees the record and the
    // row buffer too, which is why all three pointers are cleared.
    static int32_t finish(KernelBitmap*, KernelBitmap** prepared, int32_t*, uint8_t** rowBuffer,
                          void** info) {
        delete static_cast<Prepared*>(*info);
        *info = nullptr;
        *prepared = nullptr;
        *rowBuffer = nullptr;
        --live;
        return kResultOk.code();
    }
};

// A loaded companion, freed on scope exit.
class Library {
  public:
    // A failed load isn't reported here; it shows as loaded() being false and as null from entry.
    explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
    ~Library() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    // Null means either that the library didn't load or that it has no such export. F must match
    // the export's real signature, because the cast checks nothing.
    template <typename F> F entry(const char* name) const {
        return module_ == nullptr ? nullptr : reinterpret_cast<F>(GetProcAddress(module_, name));
    }
    bool loaded() const { return module_ != nullptr; }

  private:
    HMODULE module_;
};

// Googletest builds a new fixture for each test, so changes to request_ end with the test. The
// static fields of FakeRowServices don't, which is why SetUp resets failRow.
class FaxLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so tests may use saveRawFax_
        // without checking it.
        ASSERT_TRUE(fax_.loaded());
        saveRawFax_ = fax_.entry<QSaveRawFaxFunction>("Q_SaveRawFax");
        ASSERT_NE(saveRawFax_, nullptr);
        // Value-initialized, then given the three row services; a test may replace one of them
        // before calling save.
        request_ = std::make_unique<SaveRequest>();
        request_->prepareRows = FakeRowServices::prepare;
        request_->getRow = FakeRowServices::get;
        request_->finishRows = FakeRowServices::finish;
        FakeRowServices::failRow = -1;
    }
    // Writes a prefix, then the fax data; gives the data and checks that
    // the position is left after it.
    int32_t save(KernelBitmap* bitmap, int32_t code, Bytes* data, int32_t bits = 1) {
        const std::string path = folder_.file("fax.bin");
        KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadWriteCreate,
                                           kKernelPermissionRead | kKernelPermissionWrite);
        EXPECT_TRUE(file.isOpen());
        // The same file name serves every call in a test, so bytes of an earlier call must be cut
        // off first.
        EXPECT_EQ(kernelFileSetLength(file.handle(), 0), 1);
        // Puts the handle at 6 instead of 0, so a library that wrote from the start of the file
        // would destroy the prefix.
        EXPECT_EQ(kernelFileWrite(file.handle(), "PREFIX", 6), 6);
        const int32_t result =
            saveRawFax_(request_.get(), file.handle(), bitmap, bits, code, 0, 0, 0, 0, 0, 0, 0);
        // A seek by 0 from the current position only reports it. It must equal the file's size,
        // also after a refused call, where both are 6.
        const int32_t end = kernelFileSeek(file.handle(), 0, kKernelSeekCurrent);
        file.close();
        const Bytes all = testsupport::readFile(path);
        EXPECT_EQ(static_cast<size_t>(end), all.size());
        // The iterator arithmetic below needs at least six bytes.
        if (all.size() < 6) {
            ADD_FAILURE() << "prefix missing";
            return kResultReadFailed.code();
        }
        EXPECT_EQ(std::string(all.begin(), all.begin() + 6), "PREFIX");
        data->assign(all.begin() + 6, all.end());
        // Each successful prepare must have been paired with a finish, including when a row or a
        // write failed halfway.
        EXPECT_EQ(FakeRowServices::live, 0);
        return result;
    }
    // Members are destroyed in reverse order, so the library, declared first, is unloaded after
    // the request and the scratch folder are gone.
    Library fax_{"QFFAX14N.DLL"};
    QSaveRawFaxFunction saveRawFax_ = nullptr;
    std::unique_ptr<SaveRequest> request_;
    testsupport::ScratchFolder folder_;
};

TEST_F(FaxLibrary, EveryCodeAndPaletteOrderDecodesExactly) {
    if (!haveReaders()) {
        GTEST_SKIP() << "pdfimages, mutool and gs are needed";
    }
    const PackedImage text = textPage(301, 83, 17);
    // Each fax code goes with the /K a PDF reader needs to decode it: absent means 0,
    // one-dimensional coding; positive means mixed one- and two-dimensional; negative means purely
    // two-dimensional.
    const std::pair<int32_t, const char*> codes[] = {{66, ""}, {67, "/K 1 "}, {68, "/K -1 "}};
    for (auto [code, parameters] : codes) {
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(std::to_string(code) + " variant " + std::to_string(variant));
            OwnedBitmap bitmap;
            // The four variants pair both values of the flag with both row orders: 0 is true and
            // 1, 1 is false and 1, 2 is true and -1, 3 is false and -1. All must decode to the
            // same picture.
            companiontest::makeBilevel(&bitmap, text, variant % 2 == 0, variant < 2 ? 1 : -1);
            Bytes data;
            ASSERT_EQ(save(&bitmap.bitmap, code, &data), kResultOk);
            // /Columns must be given, because the filter otherwise assumes 1728 pixels per row.
            const std::string entries =
                "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                "/DecodeParms << " +
                std::string(parameters) + "/Columns 301 >>";
            std::string why;
            // Fax coding is lossless, so nothing short of infinity will do, the value psnr gives
            // when there is no difference at all.
            EXPECT_EQ(worstPsnrThroughReaders(text, pictureOf(text, true), entries, data,
                                              folder_.path().string(), &why),
                      std::numeric_limits<double>::infinity())
                << why;
        }
    }
}

TEST_F(FaxLibrary, RefusalsAndFailuresArePassedOn) {
    OwnedBitmap bitmap;
    companiontest::makeBilevel(&bitmap, textPage(64, 40, 2), true, 1);
    Bytes data;
    EXPECT_EQ(save(&bitmap.bitmap, 67, &data, 8), kResultInvalidRequest);
    EXPECT_EQ(save(&bitmap.bitmap, 69, &data), kResultInvalidRequest);
    // The fake prepare reads the source's width at once, so the null bitmap has to be refused
    // before prepareRows is reached.
    EXPECT_EQ(save(nullptr, 68, &data), kResultInvalidRequest);
    // Row 17 of 40 fails after others were delivered. The fake's own code must come back, and save
    // also checks that the preparation was finished.
    FakeRowServices::failRow = 17;
    EXPECT_EQ(save(&bitmap.bitmap, 68, &data), kResultReadFailed);
    // Static, so it would fail the following calls as well.
    FakeRowServices::failRow = -1;
    kernelFaultWritesAfter(6); // the prefix goes through, the fax data falls short
    EXPECT_EQ(save(&bitmap.bitmap, 68, &data), kResultWriteFailed);
    kernelFaultWritesAfter(-1);
    // Stays null for the rest of this test, so this case comes last.
    request_->getRow = nullptr;
    EXPECT_EQ(save(&bitmap.bitmap, 68, &data), kResultInvalidRequest);
}

// A negative height marks a top-down block, as in Windows bitmap headers. The size field is 40,
// the length of that header; fields not set here are zero.
BitmapInfoHeader headerFor(int32_t width, int32_t height, int bits) {
    BitmapInfoHeader header{};
    header.size = 40;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<uint16_t>(bits);
    return header;
}

// The rows of an image as a device-independent bitmap block: 32-bit
// aligned rows, blue-green-red, in storage order (bottom first unless
// topDown).
size_t dibStride(const PackedImage& image) {
    // For 203 pixels, 24 bits give 612 bytes where the packed row has 609, and 8 bits give 204
    // instead of 203.
    return (static_cast<size_t>(image.width) * image.bitsPerPixel + 31) / 32 * 4;
}

// The block is ten rows longer than the picture. Those rows and the padding at each row's end keep
// the filler 0xEE, so they differ from zeroed memory. Tests size their output buffers from the
// block, so the extra rows count there too.
Bytes dibBlock(const PackedImage& image, bool topDown) {
    const size_t stride = dibStride(image);
    Bytes block(stride * image.height + 10 * stride, 0xEE);
    for (int32_t y = 0; y < image.height; ++y) {
        // In a bottom-up block picture row 0 lands in the last stored row, height - 1.
        uint8_t* out = block.data() + stride * (topDown ? y : image.height - 1 - y);
        std::memcpy(out, image.row(y), image.stride);
        // Swaps in the block, not in the image, which callers still need in red, green, blue order
        // for comparing.
        if (image.bitsPerPixel == 24) {
            for (int32_t x = 0; x < image.width; ++x) {
                std::swap(out[3 * x], out[3 * x + 2]);
            }
        }
    }
    return block;
}

// check(code, topDown, image, rows, header) for each coding of the
// library (10, 23, 21) of each picture as a row block in either order;
// stops at the first fatal failure.
template <typename Check>
void forEachBlock(const PackedImage& photo, const PackedImage& gray, Check check) {
    for (int32_t code : {10, 23, 21}) {
        for (bool topDown : {true, false}) {
            for (const PackedImage* image : {&photo, &gray}) {
                SCOPED_TRACE(std::to_string(code) + (topDown ? " top down " : " bottom up ") +
                             std::to_string(image->bitsPerPixel));
                const Bytes rows = dibBlock(*image, topDown);
                // The sign of the height has to agree with the order dibBlock used, or the picture
                // would be read upside down.
                const BitmapInfoHeader header = headerFor(
                    image->width, topDown ? -image->height : image->height, image->bitsPerPixel);
                check(code, topDown, *image, rows, header);
                // An ASSERT inside check returns only from check itself, so the loops have to look
                // for the failure and stop.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(CompressionLibrary, RowBlocksOfEitherOrderCodeThePicture) {
    Library library("QFCMP14N.DLL");
    ASSERT_TRUE(library.loaded());
    auto saveBuffer = library.entry<FltSaveBufferFunction>("fltSaveBuffer");
    ASSERT_NE(saveBuffer, nullptr);
    // Comes after the load checks, so a missing library or entry fails the test even where the
    // readers are not installed.
    if (!haveReaders()) {
        GTEST_SKIP() << "pdfimages, mutool and gs are needed";
    }
    testsupport::ScratchFolder folder;
    const PackedImage photo = photoPicture(203, 101, 6);
    const PackedImage gray = grayPicture(203, 101, 8, 6);
    forEachBlock(photo, gray,
                 [&](int32_t code, bool, const PackedImage& image, const Bytes& rows,
                     const BitmapInfoHeader& header) {
                     Bytes output(rows.size());
                     // Goes in as the capacity of the output and comes back as the number of bytes
                     // coded.
                     int32_t size = static_cast<int32_t>(output.size());
                     ASSERT_EQ(
                         saveBuffer(rows.data(), &header, output.data(), &size, 2, 0, code, 0, 0),
                         kResultOk);
                     ASSERT_GT(size, 0);
                     output.resize(static_cast<size_t>(size));
                     const std::string entries =
                         std::string(image.bitsPerPixel == 24 ? "/ColorSpace /DeviceRGB"
                                                              : "/ColorSpace /DeviceGray") +
                         " /BitsPerComponent 8 /Filter /DCTDecode";
                     std::string why;
                     // JPEG is lossy, so a limit replaces equality: 30 dB is a mean square error
                     // of about 65, or roughly 8 levels out of 255.
                     EXPECT_GE(worstPsnrThroughReaders(image, pictureOf(image, false), entries,
                                                       output, folder.path().string(), &why),
                               30.0)
                         << why;
                 });
}

TEST(CompressionLibrary, SmallBlockAsksForALargerOneAndBadHeadersAreRefused) {
    Library library("QFCMP14N.DLL");
    auto saveBuffer = library.entry<FltSaveBufferFunction>("fltSaveBuffer");
    ASSERT_NE(saveBuffer, nullptr);
    const PackedImage photo = photoPicture(64, 64, 2);
    const Bytes rows = dibBlock(photo, true);
    const BitmapInfoHeader header = headerFor(64, -64, 24);
    // Far too small for the coded picture, and refused with the same result as a bad request.
    Bytes output(100);
    int32_t size = 100;
    EXPECT_EQ(saveBuffer(rows.data(), &header, output.data(), &size, 2, 0, 10, 0, 0),
              kResultInvalidRequest);
    output.resize(rows.size() * 2);
    // The call above was given this variable to write to, so the capacity is set again.
    size = static_cast<int32_t>(output.size());
    EXPECT_EQ(saveBuffer(rows.data(), &header, output.data(), &size, 2, 0, 10, 0, 0), kResultOk);
    EXPECT_LT(size, 100000);
    // 0xFF 0xD8 is the marker that starts every JPEG stream.
    EXPECT_EQ(output[0], 0xFF);
    EXPECT_EQ(output[1], 0xD8);

    // A zero in either dimension, two unsupported depths, a negative width, and a size whose rows
    // would take 14.7 billion bytes. The block holds only a 64-pixel picture, so the last must be
    // refused before rows are read.
    const BitmapInfoHeader bad[] = {headerFor(64, 0, 24),  headerFor(0, 64, 24),
                                    headerFor(64, 64, 16), headerFor(64, 64, 1),
                                    headerFor(-3, 64, 8),  headerFor(70000, 70000, 24)};
    for (const BitmapInfoHeader& h : bad) {
        // Reset for each header, so that a refusal can't come from a capacity changed by the call
        // before.
        size = static_cast<int32_t>(output.size());
        EXPECT_EQ(saveBuffer(rows.data(), &h, output.data(), &size, 2, 0, 10, 0, 0),
                  kResultInvalidRequest);
    }
    BitmapInfoHeader wrongSize = header;
    // Everything else is still the accepted header, so only the size field can cause the refusal.
    wrongSize.size = 12;
    EXPECT_EQ(saveBuffer(rows.data(), &wrongSize, output.data(), &size, 2, 0, 10, 0, 0),
              kResultInvalidRequest);
    // 66 is one of the codes the fax library takes; this one must turn it down.
    EXPECT_EQ(saveBuffer(rows.data(), &header, output.data(), &size, 2, 0, 66, 0, 0),
              kResultInvalidRequest);
    EXPECT_EQ(saveBuffer(rows.data(), &header, output.data(), nullptr, 2, 0, 10, 0, 0),
              kResultInvalidRequest);
}

// fltSaveRows' caller side over a row block: rows by stored index, and the
// coded bytes gathered; a row or a write can be made to fail.
struct RowsFromBlock {
    // Borrowed: the block must outlive this object, since row gives out pointers into it.
    const Bytes* rows = nullptr;
    size_t stride = 0;
    int32_t height = 0;
    // A stored row index, not a picture row; -1 matches none.
    int32_t failRow = -1;
    // Counts write calls from 0, so 1 lets the first piece through and fails the second.
    int32_t failWrite = -1;
    // Every index requested, in order, including one that then fails.
    std::vector<int32_t> asked;
    Bytes coded;
    int32_t writes = 0;

    // Lends a pointer into the block without copying. Its failure value differs from write's, so a
    // test can tell which callback's result came back.
    static int32_t row(void* self, int32_t stored, const uint8_t** row) {
        auto& me = *static_cast<RowsFromBlock*>(self);
        me.asked.push_back(stored);
        if (stored == me.failRow) {
            return -7;
        }
        *row = me.rows->data() + static_cast<size_t>(stored) * me.stride;
        return 1;
    }
    static int32_t write(void* self, const uint8_t* bytes, int32_t count) {
        auto& me = *static_cast<RowsFromBlock*>(self);
        // The counter advances on every call, failed or not, so a given failWrite strikes just
        // once per object.
        if (me.writes++ == me.failWrite) {
            return -5;
        }
        // Pieces are joined in the order they arrive, which makes coded comparable with
        // fltSaveBuffer's output.
        me.coded.insert(me.coded.end(), bytes, bytes + count);
        return 1;
    }
};

// Codes each block both ways and demands identical bytes, then makes a row and a write fail in
// turn.
TEST(CompressionLibrary, RowByRowCodesTheBlocksBytesAndPassesFailuresOn) {
    Library library("QFCMP14N.DLL");
    auto saveBuffer = library.entry<FltSaveBufferFunction>("fltSaveBuffer");
    auto saveRows = library.entry<FltSaveRowsFunction>("fltSaveRows");
    ASSERT_NE(saveBuffer, nullptr);
    ASSERT_NE(saveRows, nullptr);
    // Large enough for several 64 KiB output pieces at the best quality.
    const PackedImage photo = photoPicture(611, 419, 6);
    const PackedImage gray = grayPicture(203, 101, 8, 6);
    forEachBlock(photo, gray,
                 [&](int32_t code, bool topDown, const PackedImage& image, const Bytes& rows,
                     const BitmapInfoHeader& header) {
                     Bytes whole(rows.size() + 4096);
                     int32_t size = static_cast<int32_t>(whole.size());
                     ASSERT_EQ(
                         saveBuffer(rows.data(), &header, whole.data(), &size, 100, 0, code, 0, 0),
                         kResultOk);
                     whole.resize(static_cast<size_t>(size));

                     // New for each block, so that asked and coded hold just this call's rows and
                     // bytes.
                     RowsFromBlock caller;
                     caller.rows = &rows;
                     caller.stride = dibStride(image);
                     caller.height = image.height;
                     // Source and sink share one object as their self pointer, so requests and
                     // output are recorded together.
                     const CompanionRowSource source{&caller, RowsFromBlock::row};
                     const CompanionByteSink sink{&caller, RowsFromBlock::write};
                     ASSERT_EQ(saveRows(&source, &header, &sink, 100, 0, code, 0, 0), kResultOk);
                     EXPECT_EQ(caller.coded, whole);
                     // Top row first, each once: storage order reversed for a
                     // bottom-up block.
                     ASSERT_EQ(caller.asked.size(), static_cast<size_t>(image.height));
                     // A bottom-up block of 419 rows keeps the picture's top row at index 418, so
                     // that one has to be asked for first.
                     EXPECT_EQ(caller.asked.front(), topDown ? 0 : image.height - 1);
                     EXPECT_EQ(caller.asked.back(), topDown ? image.height - 1 : 0);
                 });
    const Bytes rows = dibBlock(photo, true);
    const BitmapInfoHeader header = headerFor(photo.width, -photo.height, 24);
    RowsFromBlock failing;
    failing.rows = &rows;
    failing.stride = dibStride(photo);
    failing.height = photo.height;
    // About the middle of the 419 rows, when coding is already under way.
    failing.failRow = 200;
    const CompanionRowSource source{&failing, RowsFromBlock::row};
    const CompanionByteSink sink{&failing, RowsFromBlock::write};
    EXPECT_EQ(saveRows(&source, &header, &sink, 100, 0, 21, 0, 0), -7);
    RowsFromBlock refusing;
    refusing.rows = &rows;
    refusing.stride = failing.stride;
    refusing.height = photo.height;
    // Takes effect only if the picture codes to at least two pieces, so the photo must stay large
    // enough for that.
    refusing.failWrite = 1;
    const CompanionRowSource source2{&refusing, RowsFromBlock::row};
    const CompanionByteSink sink2{&refusing, RowsFromBlock::write};
    EXPECT_EQ(saveRows(&source2, &header, &sink2, 100, 0, 10, 0, 0), -5);
    // The object's write counter is already past failWrite, so -5 can't turn up again and the
    // unknown code alone decides the result.
    EXPECT_EQ(saveRows(&source2, &header, &sink2, 100, 0, 66, 0, 0), kResultInvalidRequest);
    EXPECT_EQ(saveRows(nullptr, &header, &sink2, 100, 0, 10, 0, 0), kResultInvalidRequest);
}

TEST(CompanionExports, EachLibraryExportsItsEntriesOnly) {
    const std::pair<const char*, const char*> libraries[] = {
        {"libqffax14n.so", "Q_SaveRawFax\n"}, {"libqfcmp14n.so", "fltSaveBuffer\nfltSaveRows\n"}};
    for (auto [file, entry] : libraries) {
        std::string symbols;
        // nm lists the defined dynamic symbols sorted by name, and awk keeps the name column.
        // Comparing the whole text catches a missing export as well as an extra one.
        ASSERT_EQ(testsupport::runCommand("nm -D --defined-only '" + testsupport::buildBinFolder() +
                                              "/" + file + "' | awk '{print $3}'",
                                          &symbols),
                  0);
        EXPECT_EQ(symbols, entry) << file;
    }
    Library fax("QFFAX14N.DLL");
    Library compress("QFCMP14N.DLL");
    // Asks through the loader as well: neither library may offer the other's entry.
    EXPECT_EQ(fax.entry<void*>("fltSaveBuffer"), nullptr);
    EXPECT_EQ(compress.entry<void*>("Q_SaveRawFax"), nullptr);
}

} // namespace
