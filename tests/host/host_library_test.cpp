// SPDX-License-Identifier: AGPL-3.0-or-later
// The host library through the exports only: documents it saves read back
// with the same pixels and page sizes (checked by outside readers too),
// updates and deletions, range rendering and its sink, image files, DSC
// comments, worker processes, limits on renderings, and the error type's
// contents.
#include "host/host.h"
#include "support/test_support.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::haveProgram;
using testsupport::runCommand;
using testsupport::ScratchFolder;

// A 24-bit bitmap: the left half red, the right half blue, one green row.
host::Bitmap twoColours(int32_t width, int32_t height, int32_t dpi) {
    host::Bitmap bitmap(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The row test comes first, so the green row crosses both halves. At a width of 60, x
            // from 0 to 29 is red and from 30 to 59 blue. Colours are written as 0xRRGGBB.
            kernelBitmapSetPixel(bitmap.record(), x, y,
                                 y == 1          ? 0x00ff00
                                 : x < width / 2 ? 0xff0000
                                                 : 0x0000ff);
        }
    }
    // The resolution decides the page size on saving. A caller may pass 0 for a picture that
    // states none.
    bitmap.setResolution(dpi, dpi);
    return bitmap;
}

// A picture of one colour at 72 dpi, where a pixel is one point: 10 x 10 pixels become a page of
// 10 x 10 points, and a rendering with at72() has the same size again.
host::Bitmap plain(int32_t width, int32_t height, uint32_t rgb) {
    host::Bitmap bitmap(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            kernelBitmapSetPixel(bitmap.record(), x, y, rgb);
        }
    }
    bitmap.setResolution(72, 72);
    return bitmap;
}

// Lossless and at its pixel size, so that a rendering at 72 dpi gives the
// pixels back.
host::SaveSettings lossless() {
    host::SaveSettings settings;
    settings.format = kSaveFormatLzw;
    return settings;
}

// One dot per point, full colour and no smoothing, so that the tests can compare single pixels for
// equality instead of allowing a tolerance.
host::LoadOptions at72() {
    host::LoadOptions options;
    options.xResolution = options.yResolution = 72;
    options.bitsPerPixel = 24;
    options.antialias = false;
    return options;
}

// Gives the colour as 0xRRGGBB, the form the pictures are painted with, whatever the byte order in
// the buffer.
uint32_t pixel(const host::Bitmap& bitmap, int32_t x, int32_t y) {
    return kernelBitmapPixelRgb(bitmap.record(), x, y);
}

void saveAll(const std::string& path, std::vector<host::Bitmap> images,
             const host::SaveSettings& settings) {
    host::saveImages(path, images, settings);
}

// Returns the "Page size:" line of pdfinfo without its newline. A failed run gives a text of its
// own instead, so a search for the expected size fails and the printed value tells why.
std::string pdfinfoPageSize(const std::string& path, const std::string& password = {}) {
    std::string out;
    const std::string upw = password.empty() ? "" : " -upw " + password;
    if (runCommand("pdfinfo" + upw + " '" + path + "'", &out) != 0) {
        return "pdfinfo failed";
    }
    const size_t at = out.find("Page size:");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(HostDocument, SavedPagesReadBackWithTheirPixelsAndSizes) {
    ScratchFolder folder;
    const std::string pdf = folder.file("two.pdf");
    std::vector<host::Bitmap> images;
    images.push_back(twoColours(60, 40, 72));
    images.push_back(twoColours(30, 50, 144)); // 15 x 25 points
    saveAll(pdf, std::move(images), lossless());

    const host::Document document = host::Document::open(pdf);
    EXPECT_EQ(document.format(), kFormatPdf);
    EXPECT_EQ(document.pageCount(), 2);
    // The size comes in points at this resolution: 30 pixels at 144 dpi are 30 * 72 / 144 = 15,
    // and 50 become 25. Had the resolution been lost on saving, the page would be 30 by 50.
    const host::PageInfo second = document.describe(2, at72());
    EXPECT_EQ(second.pageNumber, 2);
    EXPECT_EQ(second.width, 15);
    EXPECT_EQ(second.height, 25);

    const host::Bitmap page = document.render(1, at72());
    ASSERT_EQ(page.width(), 60);
    ASSERT_EQ(page.height(), 40);
    EXPECT_EQ(page.format(), host::PixelFormat::Bgr24);
    EXPECT_EQ(page.xResolution(), 72);
    // One point in each half and one in the green row, on its blue side. The green row also proves
    // the direction: in a picture turned upside down it would be row 38, not row 1.
    for (const auto& [x, y, rgb] : {std::tuple{5, 10, 0xff0000u}, std::tuple{55, 30, 0x0000ffu},
                                    std::tuple{30, 1, 0x00ff00u}}) {
        EXPECT_EQ(pixel(page, x, y), rgb) << x << "," << y;
    }
    // The buffer view: top row and stride give the same bytes as the rows.
    ASSERT_GE(page.stride(), 60 * 3);
    EXPECT_EQ(page.topRow() + page.stride(), page.row(1));
    // One stride down is pixel 0 of row 1, and the second of its three bytes is green in the blue,
    // green, red order of Bgr24.
    EXPECT_EQ(page.topRow()[1 * page.stride() + 1], 0xff); // green of the green row

    // The outside readers are an extra check where they are installed; the comparisons above hold
    // without them.
    if (haveProgram("qpdf") && haveProgram("pdfinfo")) {
        EXPECT_EQ(runCommand("qpdf --check '" + pdf + "' > /dev/null"), 0);
        EXPECT_NE(pdfinfoPageSize(pdf).find("60 x 40 pts"), std::string::npos)
            << pdfinfoPageSize(pdf);
    }
}

TEST(HostDocument, BytesAndStandardInputOpenLikeFiles) {
    ScratchFolder folder;
    const std::string pdf = folder.file("one.pdf");
    std::vector<host::Bitmap> images;
    images.push_back(plain(20, 10, 0xff0000));
    saveAll(pdf, std::move(images), lossless());
    const testsupport::Bytes bytes = testsupport::readFile(pdf);

    // The byte buffer lives longer than the document made from it, so the test holds whether or
    // not the document keeps a copy.
    const host::Document fromBytes = host::Document::fromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(fromBytes.pageCount(), 1);
    EXPECT_EQ(pixel(fromBytes.render(1, at72()), 10, 5), 0xff0000u);

    const std::string postScript = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 50\n%%Pages: 1\n"
                                   "%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n";
    const host::Document ps = host::Document::fromBytes(postScript.data(), postScript.size());
    EXPECT_EQ(ps.format(), kFormatPostScript);

    // Standard input of this process, pointed at the file for the call.
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    // The file takes over the stdin stream of the whole test program, which is why the old
    // descriptor was duplicated first and is put back below.
    ASSERT_NE(std::freopen(pdf.c_str(), "rb", stdin), nullptr);
    // Declared outside the block so that the count outlives the document, which is gone before
    // standard input is switched back.
    int32_t count = 0;
    {
        const host::Document input = host::Document::fromStandardInput();
        count = input.pageCount();
    }
    // On success dup2 returns the descriptor it was asked to fill. The duplicate has then done its
    // work and is closed, so that it does not leak into later tests.
    ASSERT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO);
    close(saved);
    EXPECT_EQ(count, 1);
}

// Records what a range rendering tells its sink; throws at a chosen page.
struct RecordingSink : host::PageSink {
    std::vector<int32_t> described;
    std::vector<std::pair<int32_t, uint32_t>> rendered; // page, a pixel's colour
    // Pages are numbered from 1, so the default 0 matches no page and the sink lets the whole
    // range through.
    int32_t throwAt = 0;
    void pageDescribed(const host::PageInfo& info) override {
        described.push_back(info.pageNumber);
    }
    void pageRendered(int32_t page, host::Bitmap& bitmap) override {
        // The colour is read during the call and the bitmap is not kept. The page is noted before
        // the throw below, so the page that stops the range is in the list too.
        rendered.emplace_back(page, pixel(bitmap, 2, 2));
        if (page == throwAt) {
            throw std::runtime_error("stop here");
        }
    }
};

TEST(HostDocument, RangesReachTheSinkInOrderAndItsExceptionComesBack) {
    ScratchFolder folder;
    const std::string pdf = folder.file("three.pdf");
    std::vector<host::Bitmap> images;
    images.push_back(plain(20, 10, 0xff0000));
    images.push_back(plain(30, 10, 0x00ff00)); // another size: a bitmap of its own
    images.push_back(plain(30, 10, 0x0000ff));
    saveAll(pdf, std::move(images), lossless());
    const host::Document document = host::Document::open(pdf);

    RecordingSink all;
    // Both callbacks must see the pages in ascending order, and the colours show that each page
    // number comes with its own picture even where the bitmap size changes between pages 1 and 2.
    document.renderRange(1, 3, at72(), all);
    EXPECT_EQ(all.described, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(all.rendered, (std::vector<std::pair<int32_t, uint32_t>>{
                                {1, 0xff0000u}, {2, 0x00ff00u}, {3, 0x0000ffu}}));

    RecordingSink stopping;
    stopping.throwAt = 2;
    EXPECT_THROW(document.renderRange(1, 3, at72(), stopping), std::runtime_error);
    // Pages 1 and 2 were noted, the second just before it threw. A third entry would mean that
    // rendering went on after the exception.
    EXPECT_EQ(stopping.rendered.size(), 2u);
}

// The thread's limits reach its renderings: an allocation loop fails at
// the memory cap, a range stops between pages at its deadline, and the
// thread renders again afterwards.
TEST(HostLimits, CapAndDeadlineBoundTheThreadsRenderings) {
    if (!haveProgram("gs")) {
        GTEST_SKIP() << "gs is not installed";
    }
    ScratchFolder folder;
    const std::string hostile = folder.file("allocate.ps");
    // Each turn makes an array that holds the previous one and 100000 new elements. Everything
    // stays reachable from /a, so garbage collection can free nothing and memory grows until the
    // cap is met.
    testsupport::writeFile(hostile,
                           std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: 1\n"
                                       "%%EndComments\n%%Page: 1 1\n"
                                       "/a [] def { /a [ a 100000 array ] def } loop\nshowpage\n"));
    const std::string pdf = folder.file("three.pdf");
    std::vector<host::Bitmap> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(plain(20, 10, 0x0000ff));
    }
    saveAll(pdf, std::move(images), lossless());
    const host::Document document = host::Document::open(pdf);
    // A negative time is refused with an exception rather than taken for "no limit", which is
    // written as 0 or left at the default.
    EXPECT_THROW(host::setRenderLimits({-1, 0}), host::Error);

    // A deadline far enough off for the cap to end the loop first, even on
    // a loaded machine.
    host::setRenderLimits({60, 256 * 1024});
    try {
        (void)host::Document::open(hostile).render(1, at72());
        ADD_FAILURE() << "the allocation loop rendered";
    } catch (const host::Error& error) {
        EXPECT_EQ(error.code(), PDFFILTER_RESULT_DAMAGED);
        // VMerror is PostScript's own error for exhausted memory. Together with the code, which
        // differs from the one for a stopped load, it shows that the cap and not the deadline
        // ended the loop.
        EXPECT_NE(error.interpreterMessage().find("VMerror"), std::string::npos);
    }

    // A time limit alone, shorter than the 500 ms the sink below sleeps after a page. The deadline
    // has thus passed when page 1 returns, and page 2 must not be delivered.
    host::setRenderLimits({0.4, 0});
    struct SlowSink : RecordingSink {
        void pageRendered(int32_t page, host::Bitmap& bitmap) override {
            RecordingSink::pageRendered(page, bitmap);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    } slow;
    try {
        document.renderRange(1, 3, at72(), slow);
        ADD_FAILURE() << "the range went past its deadline";
    } catch (const host::Error& error) {
        EXPECT_EQ(error.code(), PDFFILTER_RESULT_LOAD_STOPPED);
        EXPECT_EQ(error.interpreterMessage().rfind("the load was stopped after 0.4 s", 0), 0u)
            << error.interpreterMessage();
    }
    // The sink's sleep is not interrupted: page 1 is handed over completely, and the range ends
    // before the next one.
    EXPECT_EQ(slow.rendered.size(), 1u);

    // Limits stay with the thread until others are set. Without this reset the 0.4 s would also
    // bind the range below, and later tests on this thread.
    host::setRenderLimits({});
    EXPECT_FALSE(host::RenderCanceller::ofThisThread().cancel()); // nothing runs
    RecordingSink all;
    document.renderRange(1, 3, at72(), all);
    EXPECT_EQ(all.rendered.size(), 3u);
}

// A program that never ends stops at the thread's deadline, and another
// thread's cancel stops it inside its page; the thread renders afterwards.
TEST(HostLimits, ALoopEndsAtTheDeadlineOrAtACancel) {
    if (!haveProgram("gs")) {
        GTEST_SKIP() << "gs is not installed";
    }
    ScratchFolder folder;
    const std::string endless = folder.file("endless.ps");
    // The empty loop neither ends nor uses memory, so the memory cap cannot stop it and only time
    // or a cancel is left.
    testsupport::writeFile(endless, std::string("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n"
                                                "%%Page: 1 1\n{} loop\nshowpage\n"));
    const host::Document document = host::Document::open(endless);
    // Generous: ending the worker may take a while on a loaded machine.
    constexpr double kSlackSeconds = 1.5;
    // A steady clock, so that a change of the system time during the test cannot distort the
    // measured span.
    const auto secondsSince = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Renders the endless page and expects it to be stopped, with an interpreter message that
    // begins with the given words. The code is the same for a deadline and a cancel; only the
    // words tell them apart.
    const auto stoppedWith = [&](const std::string& words) {
        try {
            (void)document.render(1, at72());
            ADD_FAILURE() << "the loop ended";
        } catch (const host::Error& error) {
            EXPECT_EQ(error.code(), PDFFILTER_RESULT_LOAD_STOPPED);
            EXPECT_EQ(error.interpreterMessage().rfind(words, 0), 0u) << error.interpreterMessage();
        }
    };
    host::setRenderLimits({2, 256 * 1024});
    auto start = std::chrono::steady_clock::now();
    stoppedWith("the load was stopped after 2 s");
    // Only the upper bound is checked, 2 + 1.5 = 3.5 s; that the deadline was the cause is known
    // from the message.
    EXPECT_LT(secondsSince(start), 2 + kSlackSeconds);

    host::setRenderLimits({});
    // Taken on the thread that renders, because it stands for the calling thread. Created inside
    // the other thread it would refer to that thread, which renders nothing.
    const host::RenderCanceller canceller = host::RenderCanceller::ofThisThread();
    bool cancelled = false;
    std::thread other([&] {
        // Time for the rendering to get into its loop. A cancel while nothing runs returns false
        // and stops nothing, so one that came too early would leave the page looping with no
        // deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        cancelled = canceller.cancel();
    });
    start = std::chrono::steady_clock::now();
    stoppedWith("the load was cancelled");
    // The join comes before cancelled is read, since the other thread writes it without a lock.
    other.join();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(secondsSince(start), 0.7 + kSlackSeconds);
    const std::string plainPage = folder.file("plain.ps");
    testsupport::writeFile(plainPage, std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n"
                                                  "%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                                  "0 0 612 792 rectfill showpage\n"));
    EXPECT_EQ(host::Document::open(plainPage).render(1, at72()).width(), 612);
}

TEST(HostSave, UpdatesPlaceThePagesAndDeletionsRemoveThem) {
    ScratchFolder folder;
    const std::string pdf = folder.file("updates.pdf");
    std::vector<host::Bitmap> first;
    first.push_back(plain(10, 10, 0xff0000));
    first.push_back(plain(10, 10, 0x00ff00));
    saveAll(pdf, std::move(first), lossless());

    // Each page number refers to the file as the step before left it. Red and green become red,
    // green, blue; the insertion at 1 puts yellow in front of red; page 3 is then green, which
    // cyan replaces.
    struct Step {
        host::Placement placement;
        int32_t page;
        uint32_t rgb;
    } const steps[] = {{host::Placement::Append, 0, 0x0000ff},
                       {host::Placement::Insert, 1, 0xffff00},
                       {host::Placement::Replace, 3, 0x00ffff}};
    for (const Step& step : steps) {
        host::SaveSettings settings = lossless();
        settings.placement = step.placement;
        settings.placementPage = step.page;
        std::vector<host::Bitmap> one;
        one.push_back(plain(10, 10, step.rgb));
        saveAll(pdf, std::move(one), settings);
    }
    // yellow (inserted), red, cyan (replaced green), blue (appended)
    const std::vector<uint32_t> expected = {0xffff00, 0xff0000, 0x00ffff, 0x0000ff};
    const host::Document document = host::Document::open(pdf);
    ASSERT_EQ(document.pageCount(), 4);
    for (int32_t page = 1; page <= 4; ++page) {
        EXPECT_EQ(pixel(document.render(page, at72()), 5, 5), expected[page - 1]) << page;
    }

    // The numbers refer to the file before the call, in whatever order they come, and a repeated
    // number counts once. Pages 1 and 4 go, yellow and blue, which leaves red and cyan.
    host::deletePages(pdf, {4, 1, 4});
    // The document was opened before the deletion and is asked again, so the count has to come
    // from the file as it is now and not from an earlier answer.
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(pixel(document.render(1, at72()), 5, 5), 0xff0000u);
    EXPECT_EQ(pixel(document.render(2, at72()), 5, 5), 0x00ffffu);
    if (haveProgram("qpdf")) {
        EXPECT_EQ(runCommand("qpdf --check '" + pdf + "' > /dev/null"), 0);
    }
}

// A page put into an existing file as a producer gives it: a JPEG file the
// filter cannot carry is asked for again as a picture; what the producer
// throws comes back.
TEST(HostSave, AProducedPageFallsBackFromARefusedJpegFile) {
    ScratchFolder folder;
    const std::string pdf = folder.file("produced.pdf");
    std::vector<host::Bitmap> first;
    first.push_back(plain(10, 10, 0xff0000));
    saveAll(pdf, std::move(first), lossless());
    const std::string notJpeg = folder.file("refused.jpg");
    // The name ends in .jpg but the bytes do not begin like a JPEG, so it is the content that gets
    // the file refused.
    testsupport::writeFile(notJpeg, std::string("\x89PNG\r\n\x1a\n....."));

    host::SaveSettings settings; // a JPEG file's bytes may be kept
    settings.placement = host::Placement::Append;
    std::vector<bool> asked;
    // The page only borrows this bitmap through a pointer, so it has to live until
    // saveProducedPage returns and cannot be a local of the producer.
    host::Bitmap blue = plain(10, 10, 0x0000ff);
    host::saveProducedPage(pdf, 1, settings,
                           [&](size_t index, bool jpegRefused, host::PageImage& page) {
                               // Pages are counted from 1 here, and the index stays the same when
                               // the page is asked for a second time.
                               EXPECT_EQ(index, 1u);
                               asked.push_back(jpegRefused);
                               if (jpegRefused) {
                                   page.borrowed = &blue;
                               } else {
                                   page.jpegPath = notJpeg;
                               }
                           });
    // The producer ran twice for one page: first without a refusal, when it offered the file, then
    // with jpegRefused set, when it gave the bitmap.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    const host::Document document = host::Document::open(pdf);
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(pixel(document.render(2, at72()), 5, 5), 0x0000ffu);

    // Two pages are announced but the producer throws at its first call. The exception has to come
    // out of the save, and the file must keep the two pages it had.
    EXPECT_THROW(host::saveProducedPage(pdf, 2, settings,
                                        [](size_t, bool, host::PageImage&) {
                                            throw std::runtime_error("unreadable");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(document.pageCount(), 2);
}

TEST(HostSave, PageSizeFittingAndEncryption) {
    if (!haveProgram("pdfinfo")) {
        GTEST_SKIP() << "pdfinfo missing";
    }
    ScratchFolder folder;
    const std::string fitted = folder.file("a4.pdf");
    host::SaveSettings settings = lossless();
    // The optional gets a value first, because parsePageSize writes its result through the
    // reference that the next line takes from it.
    settings.pageSize = host::PageSize{};
    ASSERT_EQ(host::parsePageSize("A4", *settings.pageSize), "");
    std::vector<host::Bitmap> wide;
    wide.push_back(twoColours(300, 100, 0)); // no resolution: the default one
    saveAll(fitted, std::move(wide), settings);
    // A4 is 595.28 x 841.89 points; the canvas is within the rounding to
    // whole dots per inch and whole points.
    const std::string size = pdfinfoPageSize(fitted);
    double width = 0;
    double height = 0;
    // A space in the format matches any run of blanks, such as those pdfinfo uses to align its
    // columns. If pdfinfo failed, nothing matches and the text is printed.
    ASSERT_EQ(std::sscanf(size.c_str(), "Page size: %lf x %lf", &width, &height), 2) << size;
    EXPECT_NEAR(width, 595.28, 1.5) << size;
    EXPECT_NEAR(height, 841.89, 1.5) << size;

    const std::string locked = folder.file("locked.pdf");
    host::SaveSettings secret = lossless();
    secret.userPassword = "open";
    secret.ownerPassword = "own";
    // PDF keeps separate permissions for printing at all and for printing at full quality, so both
    // bits are taken away from the full set.
    secret.permissions = host::kPermitAll & ~host::kPermitPrint & ~host::kPermitPrintHigh;
    std::vector<host::Bitmap> one;
    one.push_back(plain(10, 10, 0xff0000));
    saveAll(locked, std::move(one), secret);
    // Opening works without the password, as this line stands outside the try block. The
    // encryption is noticed by the first call that has to read the document.
    const host::Document document = host::Document::open(locked);
    try {
        (void)document.pageCount();
        ADD_FAILURE() << "an encrypted file was counted without its password";
    } catch (const host::Error& error) {
        EXPECT_LT(error.code(), 1);
        EXPECT_EQ(error.call(), "fltInfo");
    }
    host::LoadOptions withPassword = at72();
    withPassword.password = "open";
    // The password travels with the options of each call, so the same document object can be used
    // again after the failure.
    EXPECT_EQ(document.pageCount(withPassword), 1);
    std::string out;
    ASSERT_EQ(runCommand("pdfinfo -upw open '" + locked + "'", &out), 0);
    EXPECT_NE(out.find("print:no"), std::string::npos) << out;
}

TEST(HostImages, EveryPageOfATiffWithItsResolution) {
    if (!haveProgram("tiffcp")) {
        GTEST_SKIP() << "tiffcp missing";
    }
    ScratchFolder folder;
    std::string names;
    const int32_t resolutions[] = {300, 200};
    for (const int32_t dpi : resolutions) {
        // The width is a tenth of the resolution, so the two pages differ in pixels, 30 and 20,
        // but are equally wide on paper.
        const host::Bitmap page = twoColours(dpi / 10, 8, dpi);
        const std::string name = folder.file(std::to_string(dpi) + ".tif");
        ASSERT_EQ(kernelImageWrite(name.c_str(), page.record()), 1);
        names += " '" + name + "'";
    }
    const std::string tiff = folder.file("both.tif");
    // tiffcp joins the files in the order given, so the page at 300 dpi comes first and the one at
    // 200 dpi second.
    ASSERT_EQ(runCommand("tiffcp" + names + " '" + tiff + "'"), 0);
    std::vector<host::Bitmap> pages = host::readImagePages(tiff);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].xResolution(), 200);
    EXPECT_EQ(pages[1].width(), 20);
    EXPECT_FALSE(host::isJpegFile(tiff));
    EXPECT_EQ(host::unsupportedImageKind(tiff), std::nullopt);
    const std::string text = folder.file("notes.txt");
    testsupport::writeFile(text, std::string("plain words\n"));
    EXPECT_NE(host::unsupportedImageKind(text), std::nullopt);

    // Each page's size follows its resolution: 30 px at 300 dpi is 7.2 pt,
    // rounded up to 8.
    const std::string pdf = folder.file("tiff.pdf");
    host::saveImages(pdf, pages, lossless());
    const host::Document document = host::Document::open(pdf);
    EXPECT_EQ(document.describe(1, at72()).width, 8);
    // 20 px at 200 dpi are 7.2 pt as well, so 8 again. With the first page's resolution it would
    // be 20 * 72 / 300 = 4.8, rounded up to 5.
    EXPECT_EQ(document.describe(2, at72()).width, 8);
}

// The coding a page gets when the settings leave it open: only a black and
// white 1-bit picture is coded G4 (either palette order); two other colours
// keep them at 2 bits; a JPEG file keeps its bytes unless something needs
// its pixels.
TEST(HostSave, CodingKeepsColoursAndJpegBytes) {
    struct Case {
        const char* what;
        uint32_t colour0, colour1;
        int32_t format, bits;
    } const cases[] = {
        {"black, white", 0x000000, 0xFFFFFF, kSaveFormatFaxG4, 1},
        {"white, black", 0xFFFFFF, 0x000000, kSaveFormatFaxG4, 1},
        {"red, white", 0xFF0000, 0xFFFFFF, kSaveFormatLzw, 2},
        {"red, black", 0xFF0000, 0x000000, kSaveFormatLzw, 2},
    };
    const host::SaveSettings settings;
    for (const Case& c : cases) {
        host::Bitmap bitmap(8, 8, 1);
        uint8_t* palette = kernelBitmapPaletteEntries(bitmap.record());
        for (const auto& [entry, colour] : {std::pair{0, c.colour0}, std::pair{1, c.colour1}}) {
            // An entry takes 4 bytes in the order blue, green, red. The casts keep the lowest 8
            // bits: red, 0xFF0000, is stored as 00, 00, FF. The fourth byte is left alone.
            palette[4 * entry] = static_cast<uint8_t>(colour);
            palette[4 * entry + 1] = static_cast<uint8_t>(colour >> 8);
            palette[4 * entry + 2] = static_cast<uint8_t>(colour >> 16);
        }
        const host::PageCoding coding = host::chooseCoding(settings, {}, *bitmap.record());
        EXPECT_EQ(coding.format, c.format) << c.what;
        EXPECT_EQ(coding.bits, c.bits) << c.what;
    }
    // A JPEG turned upright is coded again, at a quality that loses little.
    const host::Bitmap photo(8, 8, 24);
    const host::PageCoding turned = host::chooseCoding(settings, {true, true}, *photo.record());
    EXPECT_EQ(turned.format, kSaveFormatJpeg2);
    EXPECT_EQ(turned.quality, host::kTurnedJpegQuality);

    host::JpegFacts upright;
    host::SaveSettings asked;
    EXPECT_TRUE(host::keepsJpegBytes(asked, upright));
    asked.format = kSaveFormatJpeg1;
    EXPECT_TRUE(host::keepsJpegBytes(asked, upright));
    // Starts from default settings each time and applies a single change, so a false answer can
    // only come from that change or from the orientation. Orientation 1 is an upright picture.
    const auto keeps = [&](const std::function<void(host::SaveSettings&)>& change,
                           int32_t orientation = 1) {
        host::SaveSettings changed;
        change(changed);
        host::JpegFacts facts;
        facts.orientation = orientation;
        return host::keepsJpegBytes(changed, facts);
    };
    // Nothing is changed in the settings here: a picture stored turned is reason enough, as its
    // pixels have to be rearranged.
    EXPECT_FALSE(keeps([](host::SaveSettings&) {}, 6));
    EXPECT_FALSE(keeps([](host::SaveSettings& s) { s.quality = 50; }));
    EXPECT_FALSE(keeps([](host::SaveSettings& s) { s.format = kSaveFormatLzw; }));
    EXPECT_FALSE(keeps([](host::SaveSettings& s) { s.bits = 8; })); // a colour JPEG made gray
    EXPECT_FALSE(keeps([](host::SaveSettings& s) { s.pageSize = host::PageSize{595, 842}; }));
    EXPECT_FALSE(keeps([](host::SaveSettings& s) { s.border = host::PageSize{10, 10}; }));
}

TEST(HostDsc, CommentsOfAPostScriptFile) {
    ScratchFolder folder;
    const std::string ps = folder.file("page.ps");
    testsupport::writeFile(ps, std::string("%!PS-Adobe-3.0\n%%BoundingBox: 1 2 300 400\n"
                                           "%%Pages: 2\n%%EndComments\n%%Page: 1 1\nshowpage\n"
                                           "%%Page: 2 2\nshowpage\n%%EOF\n"));
    const host::DscComments comments = host::readDscComments(ps, true);
    EXPECT_NE(comments.document().isDsc, 0);
    // An assertion that ends the test, since the next line reads through the pointer.
    ASSERT_NE(comments.document().boundingBox, nullptr);
    // The box is given as left, bottom, right, top, so the upper right x is the third number.
    EXPECT_EQ(comments.document().boundingBox->urx, 300);
    EXPECT_EQ(comments.document().pageCount, 2u);
}

TEST(HostWorkers, PagesAreReportedAndALateWorkerIsStopped) {
    ScratchFolder folder;
    const std::string unfinished = folder.file("late.png");
    testsupport::writeFile(unfinished, std::string("partial"));
    std::vector<host::RenderWorker> workers(2);
    // This worker reports two pages and succeeds, so that the test shows its pages still count
    // when the other worker fails.
    workers[0].job = [](const host::PageReporter& reporter) {
        reporter.finished(1);
        reporter.finished(2);
        return host::kWorkerSucceeded;
    };
    workers[1].timeoutSeconds = 0.3;
    // Names page 3 and the file it would be written to. The file already exists with partial
    // content, as if the worker had been stopped in the middle of writing it.
    workers[1].outputs.emplace_back(3, unfinished);
    workers[1].job = [](const host::PageReporter&) {
        pause(); // never ends by itself
        return host::kWorkerSucceeded;
    };
    std::vector<int32_t> pages;
    std::vector<std::string> problems;
    const int status = host::runRenderWorkers(
        workers, [&problems](const std::string& problem) { problems.push_back(problem); },
        [&pages](int32_t page) { pages.push_back(page); });
    // One failed worker makes the whole run fail, even though the other succeeded. Page 3 was
    // never reported finished and must be missing from the list below.
    EXPECT_EQ(status, host::kWorkerFailed);
    EXPECT_EQ(pages, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("did not finish within 0.3 s"), std::string::npos) << problems[0];
    EXPECT_FALSE(std::filesystem::exists(unfinished)); // a partly written page is no result
}

// Every failure comes as host::Error with the code, the call and the
// filter's words for the code.
TEST(HostError, EachFailureCarriesItsCodeCallAndWords) {
    ScratchFolder folder;
    const std::string text = folder.file("words.txt");
    // Long enough for the signature to be read in full, so the failure is about the format and not
    // about a file that is too short.
    testsupport::writeFile(text, std::string(4096, 'w'));
    const std::string own = folder.file("own.pdf");
    {
        std::vector<host::Bitmap> two;
        two.push_back(plain(8, 8, 0xff0000));
        two.push_back(plain(8, 8, 0x00ff00));
        saveAll(own, std::move(two), lossless());
    }
    const std::string foreign = folder.file("foreign.pdf");
    // qpdf writes the same two pages in a structure of its own. The result is a valid PDF that the
    // filter no longer takes for its own file, which the append and delete rows need.
    ASSERT_EQ(runCommand("qpdf --object-streams=generate '" + own + "' '" + foreign + "'"), 0);
    const std::string missing = folder.file("missing.pdf");

    // One failing action and the contents its error must have. The call is the function that
    // reported the failure, and page is 0 where no single page is to blame.
    struct Case {
        const char* name;
        std::function<void()> action;
        int32_t code;
        const char* call;
        int32_t page;
    } const cases[] = {
        {"missing file", [&] { (void)host::Document::open(missing).pageCount(); },
         PDFFILTER_RESULT_CANNOT_OPEN, "kernelFileOpen", 1},
        {"not a document", [&] { (void)host::Document::open(text).describe(1); },
         PDFFILTER_RESULT_NOT_OUR_FORMAT, "fltInfo", 1},
        {"page past the end", [&] { (void)host::Document::open(own).render(3); },
         PDFFILTER_RESULT_INVALID_REQUEST, "fltLoadRange", 0},
        {"long read password",
         [&] {
             host::LoadOptions options;
             options.password = std::string(64, 'p');
             (void)host::Document::open(own).describe(1, options);
         },
         PDFFILTER_RESULT_INVALID_REQUEST, "fltInfo", 1},
        {"no image", [&] { (void)host::readImage(missing); }, PDFFILTER_RESULT_CANNOT_OPEN,
         "kernelImageRead", 1},
        {"image of no type read here", [&] { (void)host::imagePageCount(text); },
         PDFFILTER_RESULT_NOT_OUR_FORMAT, "kernelImagePageCount", 0},
        {"empty bitmap", [] { host::Bitmap(0, 5, 24); }, PDFFILTER_RESULT_INVALID_REQUEST,
         "kernelBitmapCreate", 0},
        {"append to a PDF the filter did not write",
         [&] {
             // Appending changes an existing file, which is allowed only for files the filter
             // wrote itself; a valid PDF from elsewhere is refused with a code of its own.
             host::SaveSettings settings = lossless();
             settings.placement = host::Placement::Append;
             std::vector<host::Bitmap> one;
             one.push_back(plain(8, 8, 0));
             host::saveImages(foreign, one, settings);
         },
         PDFFILTER_RESULT_NOT_OWN_FILE, "fltSave", 1},
        {"long save password",
         [&] {
             host::SaveSettings settings = lossless();
             settings.userPassword = std::string(255, 'p');
             std::vector<host::Bitmap> one;
             one.push_back(plain(8, 8, 0));
             host::saveImages(folder.file("never.pdf"), one, settings);
         },
         PDFFILTER_RESULT_INVALID_REQUEST, "fltSavePages", 1},
        {"delete from a foreign PDF", [&] { host::deletePages(foreign, {1}); },
         PDFFILTER_RESULT_NOT_OWN_FILE, "fltDeletePage", 1},
        {"delete every page",
         [&] {
             // A document must keep at least one page, so the request is refused as a whole, with
             // page 0. Deleting until one page is left would break the final count of 2.
             host::deletePages(own, {1, 2});
         },
         PDFFILTER_RESULT_INVALID_REQUEST, "fltDeletePage", 0},
        {"delete a page that is not there", [&] { host::deletePages(own, {3}); },
         PDFFILTER_RESULT_INVALID_REQUEST, "fltDeletePage", 3},
        {"DSC of a missing file", [&] { (void)host::readDscComments(missing); },
         PDFFILTER_RESULT_CANNOT_OPEN, "kernelFileOpen", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // An action that returns reaches the failure on the next line. An exception of another
            // type is not caught here and fails the test as well.
            c.action();
            ADD_FAILURE() << "no error";
        } catch (const host::Error& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.call(), c.call);
            EXPECT_EQ(error.page(), c.page);
            EXPECT_STREQ(error.filterWords(), pdffilterResultText(c.code));
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
    // Failed deletions changed nothing.
    EXPECT_EQ(host::Document::open(own).pageCount(), 2);
}

// What the interpreter said reaches the error, and its one-line form is
// safe to show.
TEST(HostError, TheInterpreterMessageOfAFailedRendering) {
    ScratchFolder folder;
    // A page that the PDF library counts but the interpreter cannot find.
    const std::string pdf = folder.file("no-page.pdf");
    // The page tree announces one page, but its object has a MediaBox and no /Type /Page. The file
    // has no cross-reference table either, so readers have to find the objects by searching.
    testsupport::writeFile(pdf, std::string("%PDF-1.4\n"
                                            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
                                            "endobj\n3 0 obj\n<< /MediaBox [0 0 100 100] >>\n"
                                            "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"));
    try {
        (void)host::Document::open(pdf).render(1);
        ADD_FAILURE() << "a page the interpreter cannot find rendered";
    } catch (const host::Error& error) {
        EXPECT_EQ(error.code(), PDFFILTER_RESULT_DAMAGED);
        EXPECT_EQ(error.call(), "fltLoadRange");
        EXPECT_NE(error.interpreterMessage().find("**** Error"), std::string::npos)
            << error.interpreterMessage();
        // The text of the exception includes the interpreter's words, so a program that prints
        // only what() still shows the cause.
        EXPECT_NE(std::string(error.what()).find("the interpreter said"), std::string::npos);
    }
    // Blanks at both ends go, and the run of carriage return, newline and tab becomes one space.
    // The escape character is replaced by a question mark, so it cannot steer a terminal.
    EXPECT_EQ(host::asOneLine("  a\r\n\tb \x1b c\n"), "a b ? c");
    EXPECT_EQ(host::asOneLine(" \n "), "");
}

} // namespace
