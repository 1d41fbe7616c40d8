// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/pdf_save.h"

#include "base/result.h"
#include "host/error.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace host {

namespace {

// Writes bitmaps and JPEG files as pages of a PDF through the filter's save calls. A new file is
// made in one call, saveNewFile, during which the filter asks PageFeed for each page and PageFeed
// asks the producer; savePage and saveJpegFile save one page per call, the way saveImages appends,
// inserts or replaces. The helpers that fill a request depend on order: fillPageOptions clears the
// record, so file and picture fields come after it. A request only points at its options, target
// name and bitmap, which must outlive the save call.
int32_t textFlagsOf(TextEncoding text) {
    switch (text) {
    case TextEncoding::Ascii85:
        return kSaveOptionAscii85;
    case TextEncoding::AsciiHex:
        return kSaveOptionAsciiHex;
    case TextEncoding::Binary:
        break;
    }
    return 0;
}

// Cuts a password that does not fit and always ends the field with a zero byte. The cut is silent,
// so the save functions call checkPasswords beforehand. fieldSize must be at least 1, or the
// subtraction wraps.
void copyPassword(char* field, size_t fieldSize, const std::string& password) {
    const size_t length = std::min(password.size(), fieldSize - 1);
    std::memcpy(field, password.data(), length);
    field[length] = '\0';
}

} // namespace

bool isJpegFormat(int32_t format) {
    return format == kSaveFormatJpeg || format == kSaveFormatJpeg1 || format == kSaveFormatJpeg2;
}

bool isBilevelFormat(int32_t format) {
    return format == kSaveFormatFaxG3 || format == kSaveFormatFaxG3D2 ||
           format == kSaveFormatFaxG4 || format == kSaveFormatJbig2;
}

// Accepts either order of the two colours, but only pure levels: a palette of 0 and 254 counts as
// two other colours. An entry takes four bytes, of which the first three are compared.
bool isBlackAndWhite(const KernelBitmap& bitmap) {
    if (bitmap.bitsPerPixel != 1) {
        return false;
    }
    const uint8_t* palette = kernelBitmapPaletteEntries(&bitmap);
    const auto is = [&](int32_t entry, uint8_t level) {
        return palette[4 * entry] == level && palette[4 * entry + 1] == level &&
               palette[4 * entry + 2] == level;
    };
    return (is(0, 0) && is(1, 255)) || (is(0, 255) && is(1, 0));
}

// A format in the settings wins, then the kind of source, then the bitmap's colours; the depth is
// settled last because it depends on the format. With nothing set and no JPEG source, a black and
// white bitmap gives fax G4 at 1 bit, an 8-bit one LZW at 8, and a 24-bit one LZW at 24.
PageCoding chooseCoding(const SaveSettings& settings, const ImageSource& source,
                        const KernelBitmap& bitmap) {
    const int32_t bitmapBits = bitmap.bitsPerPixel;
    int32_t format = 0;
    int32_t quality = settings.quality;
    if (settings.format.has_value()) {
        format = *settings.format;
    } else if (source.jpeg && source.turned) {
        format = kSaveFormatJpeg2;
        // A quality of 0 means that none was given, so a quality from the settings is kept.
        quality = quality != 0 ? quality : kTurnedJpegQuality;
    } else if (source.jpeg) {
        // A quality is only honoured by the progressive kind (4:2:0 as the
        // baseline kind); the baseline kind always codes at 75.
        format = settings.quality != 0 ? kSaveFormatJpeg1 : kSaveFormatJpeg;
    } else if ((settings.bits == 0 && isBlackAndWhite(bitmap)) || settings.bits == 1) {
        format = kSaveFormatFaxG4;
    } else {
        format = kSaveFormatLzw;
    }
    int32_t bits = settings.bits;
    if (bits == 0) {
        if (isBilevelFormat(format)) {
            bits = 1;
        } else if (isJpegFormat(format)) {
            // Bitmaps of 1 to 8 bits all go to 8, which fillBitmapPage pairs with the gray
            // conversion; deeper ones go to 24.
            bits = bitmapBits <= 8 ? 8 : 24;
        } else if (bitmapBits == 1 && !isBlackAndWhite(bitmap)) {
            // A 1-bit page is black and white; two other colours need a
            // palette, which pages of 2 bits and more have.
            bits = 2;
        } else {
            bits = bitmapBits > 8 ? 24 : bitmapBits;
        }
    }
    return {format, bits, quality};
}

// Inserted and replaced pages take consecutive numbers, which keeps the images in order: from
// placementPage 3, indexes 0, 1 and 2 go to pages 3, 4 and 5. The flags are added to those already
// present, so the caller sets its own first.
void placePage(const SaveSettings& settings, size_t index, FileOptions& fileOptions) {
    const auto offset = static_cast<int32_t>(index);
    switch (settings.placement) {
    case Placement::NewFile:
        // The first image starts a new file, written over any file of that
        // name; the others are appended.
        fileOptions.pageNumber = index == 0 ? 1 : kPageAppend;
        break;
    case Placement::Append:
        fileOptions.pageNumber = kPageAppend;
        break;
    case Placement::Insert:
        fileOptions.pageNumber = settings.placementPage + offset;
        fileOptions.flags |= kSaveOptionInsert;
        break;
    case Placement::Replace:
        fileOptions.pageNumber = settings.placementPage + offset;
        fileOptions.flags |= kSaveOptionReplace;
        break;
    }
}

// The resolution is settled before any placing, because the page size is worked out by dividing by
// it: 600 pixels at 300 dpi with a border of 10 points a side make 144 + 20 = 164 points. The
// caller's bitmap is replaced by the canvas, so a second call with a border would add another one.
void prepareForPage(Bitmap& image, const SaveSettings& settings) {
    if (settings.dpi > 0) {
        image.setResolution(settings.dpi, settings.dpi);
    }
    // One missing axis resets both, even when the other was known.
    if (image.xResolution() <= 0 || image.yResolution() <= 0) {
        image.setResolution(kDefaultImageResolution, kDefaultImageResolution);
    }
    if (!settings.pageSize.has_value() && !settings.border.has_value()) {
        return;
    }
    PagePlacement placement;
    placement.border = settings.border.value_or(PageSize{});
    placement.page = settings.pageSize.has_value()
                         ? *settings.pageSize
                         : pageAroundImage(*image.record(), placement.border);
    // A page built around the image already has room for it and its border, so the fit setting
    // counts only when a page size is given.
    placement.fit = settings.pageSize.has_value() ? settings.fit : PageFit::Into;
    Bitmap canvas;
    throwUnlessOk(fitOnPage(*image.record(), placement, *canvas.record()), "kernelBitmapCreate");
    canvas.adoptFilledRecord();
    image = std::move(canvas);
}

namespace {

// Has to run before the passwords are copied into a request. The limit counts bytes, not
// characters, and the error names the page from 1.
void checkPasswords(const SaveSettings& settings, size_t index, const char* entryPoint) {
    if (settings.userPassword.size() > kMaxSavePassword ||
        settings.ownerPassword.size() > kMaxSavePassword) {
        throw Error(kResultInvalidRequest.code(), entryPoint, {}, static_cast<int32_t>(index) + 1,
                    "a password may have at most 254 bytes");
    }
}

// The request fields of a page's own: its place and the text encoding (the
// rest of the request cleared).
void fillPageOptions(SaveRequest& request, FileOptions& fileOptions, const SaveSettings& settings,
                     size_t index) {
    // Wipes whatever the request held, including the pointers of an earlier page when PageFeed
    // reuses it.
    std::memset(&request, 0, sizeof request);
    fileOptions = FileOptions{};
    fileOptions.flags = textFlagsOf(settings.text) | kSaveOptionPagePoints |
                        (settings.kernelCompress ? kSaveOptionKernelCompress : 0);
    placePage(settings, index, fileOptions);
    // Only the address is stored, so fileOptions must live until the save call has returned.
    request.saveOptions = &fileOptions;
}

// The request fields of the file: the target, the passwords and
// permissions.
void fillFileFields(SaveRequest& request, const std::string& target, const SaveSettings& settings,
                    size_t index) {
    request.fileName = target.c_str();
    copyPassword(request.userPassword, sizeof request.userPassword, settings.userPassword);
    copyPassword(request.ownerPassword, sizeof request.ownerPassword, settings.ownerPassword);
    // Into an existing file the key size names the revision the file must
    // have (0: any; 3: 128-bit; 2: 40-bit); its own key is used.
    const bool newFile = settings.placement == Placement::NewFile && index == 0;
    // Later pages of a new-file batch saved one by one count as going into an existing file, since
    // the call for index 0 has written it.
    if (newFile) {
        request.use128BitKey = settings.use128BitKey ? 1 : 0;
    } else if (settings.keySizeGiven) {
        // When no key size was given, the field keeps the 0 left by the clearing, which accepts
        // any revision.
        request.use128BitKey = settings.use128BitKey ? 3 : 2;
    }
    request.permissions = settings.permissions;
}

// The request fields that every page takes from the settings.
void fillCommonFields(SaveRequest& request, FileOptions& fileOptions, const std::string& target,
                      const SaveSettings& settings, size_t index) {
    fillPageOptions(request, fileOptions, settings, index);
    fillFileFields(request, target, settings, index);
}

// A bitmap page's own fields: the picture, its coding and the row and save
// services.
void fillBitmapPage(SaveRequest& request, Bitmap& image, const ImageSource& source,
                    const SaveSettings& settings) {
    const PageCoding coding = chooseCoding(settings, source, *image.record());
    // The request borrows the bitmap's record, so the image must not be replaced or destroyed
    // before the save is done.
    request.bitmap = image.record();
    request.format = coding.format;
    request.bitsPerPixel = coding.bits;
    request.qualityFactor = coding.quality;
    // An 8-bit JPEG page is gray: it needs the gray picture of the bitmap.
    request.conversionValueA =
        isJpegFormat(coding.format) && coding.bits == 8 ? kRowConversionGray : 0;
    kernelFillRowServices(&request);
    kernelFillSaveServices(&request);
}

// A JPEG file's bytes, for page index of a batch.
std::vector<uint8_t> readJpegBytes(const std::string& path, size_t index) {
    std::vector<uint8_t> bytes;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(kResultCannotOpen.code(), "fltSaveCoded", {}, static_cast<int32_t>(index) + 1);
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is checked here because codedImageOf narrows it to 32 bits.
    if (in.bad() || bytes.size() > UINT32_MAX) {
        throw Error(kResultReadFailed.code(), "fltSaveCoded", {}, static_cast<int32_t>(index) + 1);
    }
    return bytes;
}

// The coded image of a JPEG file's bytes: at settings.dpi, else its own
// density, else kDefaultImageResolution.
CodedImage codedImageOf(const std::vector<uint8_t>& bytes, const JpegFacts& facts,
                        const SaveSettings& settings) {
    CodedImage coded{};
    coded.size = sizeof coded;
    coded.coding = kCodedImageJpeg;
    // Borrows the vector's storage: bytes must not be resized or freed while coded is in use.
    coded.bytes = bytes.data();
    coded.byteCount = static_cast<uint32_t>(bytes.size());
    const int32_t dpi = settings.dpi;
    // The file's density counts only when both axes have one. With no dpi set, 300 x 300 is kept,
    // while 300 x 0 gives the default on both axes.
    const bool own = facts.xResolution > 0 && facts.yResolution > 0;
    coded.xResolution = dpi > 0 ? dpi : own ? facts.xResolution : kDefaultImageResolution;
    coded.yResolution = dpi > 0 ? dpi : own ? facts.yResolution : kDefaultImageResolution;
    return coded;
}

// The request held the passwords in the clear.
void clearPasswords(SaveRequest& request) {
    std::memset(request.userPassword, 0, sizeof request.userPassword);
    std::memset(request.ownerPassword, 0, sizeof request.ownerPassword);
}

} // namespace

void savePage(const std::string& target, Bitmap& image, const ImageSource& source,
              const SaveSettings& settings, size_t index) {
    checkPasswords(settings, index, "fltSave");
    FileOptions fileOptions{};
    auto request = std::make_unique<SaveRequest>();
    fillCommonFields(*request, fileOptions, target, settings, index);
    fillBitmapPage(*request, image, source, settings);
    const int32_t result = fltSave(request.get());
    // Cleared before the result is tested, so that the failing path clears them too.
    clearPasswords(*request);
    if (result < 1) {
        throw Error(result, "fltSave", {}, static_cast<int32_t>(index) + 1);
    }
}

// True when nothing asked for needs the pixels decoded: no other format or depth, no quality, no
// placing on a page and no turning. For a gray file, 8 bits keeps the bytes and 24 does not.
// settings.dpi is not tested, because the resolution is passed beside the bytes and leaves them
// unchanged.
bool keepsJpegBytes(const SaveSettings& settings, const JpegFacts& facts) {
    const bool jpegKind = !settings.format.has_value() || isJpegFormat(*settings.format);
    const bool depthKept = settings.bits == 0 || settings.bits == (facts.gray ? 8 : 24);
    return jpegKind && depthKept && settings.quality == 0 && !settings.pageSize.has_value() &&
           !settings.border.has_value() && facts.orientation == 1;
}

// A header that cannot be read raises no error here; the density and gray then keep their
// defaults.
JpegFacts jpegFacts(const std::string& path) {
    JpegFacts facts;
    facts.orientation = kernelImageOrientation(path.c_str());
    int32_t x = 0, y = 0, components = 0;
    if (kernelJpegHeader(path.c_str(), &x, &y, &components) >= 1) {
        facts.xResolution = x;
        facts.yResolution = y;
        facts.gray = components == 1;
    }
    return facts;
}

// Passes the file's bytes on without decoding them, so the request's bitmap and depth fields stay
// cleared.
bool saveJpegFile(const std::string& target, const std::string& path, const JpegFacts& facts,
                  const SaveSettings& settings, size_t index) {
    checkPasswords(settings, index, "fltSaveCoded");
    const std::vector<uint8_t> bytes = readJpegBytes(path, index);
    const CodedImage coded = codedImageOf(bytes, facts, settings);
    FileOptions fileOptions{};
    auto request = std::make_unique<SaveRequest>();
    fillCommonFields(*request, fileOptions, target, settings, index);
    request->format = settings.format.value_or(kSaveFormatJpeg);
    const int32_t result = fltSaveCoded(request.get(), &coded);
    clearPasswords(*request);
    // Tested ahead of the general failure: false tells the caller that the page was not saved from
    // its bytes, so it can decode the image and use savePage.
    if (result == kResultNotOurFormat) {
        return false;
    }
    if (result < 1) {
        throw Error(result, "fltSaveCoded", {}, static_cast<int32_t>(index) + 1);
    }
    return true;
}

namespace {

// The host side of fltSavePages: the page the filter has open, and what the
// producer threw (it must not cross the filter).
class PageFeed {
  public:
    // Keeps references only, so the settings and the producer must outlive the feed.
    PageFeed(const SaveSettings& settings, const PageProducer& producer)
        : settings_(settings), producer_(producer) {}

    // Runs inside the filter's call, with host being the feed given in PageSequence. The request
    // and coded image handed out belong to the feed and hold good until the page is closed or the
    // next one is opened.
    static int32_t openPage(void* host, uint32_t index, int32_t codedRefused, SaveRequest** page,
                            const CodedImage** coded) {
        auto* feed = static_cast<PageFeed*>(host);
        try {
            feed->open(index, codedRefused != 0);
        } catch (const Error& error) {
            feed->failure_ = std::current_exception();
            // An Error may carry a code of 1 or more, which the filter would take for success, so
            // such a code is swapped for a failing one.
            return error.code() < 1 ? error.code() : kResultInvalidRequest.code();
        } catch (...) {
            feed->failure_ = std::current_exception();
            // This code only has to stop the filter; the caller gets the stored exception from
            // rethrowFailure.
            return kResultNoMemory.code();
        }
        *page = feed->request_.get();
        *coded = feed->jpegBytes_.empty() ? nullptr : &feed->coded_;
        return kResultOk.code();
    }

    static void closePage(void* host, uint32_t /*index*/) {
        static_cast<PageFeed*>(host)->release();
    }

    // What the producer threw, if anything.
    void rethrowFailure() const {
        // Returns quietly when nothing was thrown, which leaves saveNewFile to report the filter's
        // own result.
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    // Drops the previous page before the producer makes the next, so that two pages are not held
    // at once. With jpegRefused set, the bitmap is used even if the producer names a JPEG file
    // again.
    void open(size_t index, bool jpegRefused) {
        release();
        producer_(index, jpegRefused, image_);
        // The index is 0 for every page, so each gets the placement of a new file's first page.
        // Target and passwords stay empty here, as they are set only in the file's request.
        fillPageOptions(*request_, fileOptions_, settings_, 0);
        if (!image_.jpegPath.empty() && !jpegRefused) {
            jpegBytes_ = readJpegBytes(image_.jpegPath, index);
            coded_ = codedImageOf(jpegBytes_, image_.jpegFacts, settings_);
            request_->format = settings_.format.value_or(kSaveFormatJpeg);
            return;
        }
        // A borrowed bitmap takes precedence over the page's own. The request points into
        // whichever is used, so image_ has to stay untouched until release.
        Bitmap& picture = image_.borrowed != nullptr ? *image_.borrowed : image_.bitmap;
        fillBitmapPage(*request_, picture, image_.source, settings_);
    }

    void release() {
        image_ = PageImage{};
        jpegBytes_.clear();
        // clear alone keeps the capacity; this asks for the memory of a large JPEG to be given
        // back between pages.
        jpegBytes_.shrink_to_fit();
        coded_ = CodedImage{};
    }

    const SaveSettings& settings_;
    const PageProducer& producer_;
    std::unique_ptr<SaveRequest> request_ = std::make_unique<SaveRequest>();
    FileOptions fileOptions_{};
    PageImage image_;
    std::vector<uint8_t> jpegBytes_;
    CodedImage coded_{};
    std::exception_ptr failure_;
};

} // namespace

void saveNewFile(const std::string& target, size_t pageCount, const SaveSettings& settings,
                 const PageProducer& producer) {
    checkPasswords(settings, 0, "fltSavePages");
    if (pageCount == 0 || pageCount > UINT32_MAX) {
        throw Error(kResultInvalidRequest.code(), "fltSavePages");
    }
    // The copy forces the new-file placement whatever the caller set, since both the key size and
    // the page number are chosen by it.
    SaveSettings asNewFile = settings;
    asNewFile.placement = Placement::NewFile;
    auto file = std::make_unique<SaveRequest>();
    std::memset(file.get(), 0, sizeof *file);
    fillFileFields(*file, target, asNewFile, 0);
    PageFeed feed(asNewFile, producer);
    PageSequence pages{};
    pages.size = sizeof pages;
    pages.pageCount = static_cast<uint32_t>(pageCount);
    pages.openPage = &PageFeed::openPage;
    pages.closePage = &PageFeed::closePage;
    pages.host = &feed;
    const int32_t result = fltSavePages(file.get(), &pages);
    clearPasswords(*file);
    if (result < 1) {
        feed.rethrowFailure();
        throw Error(result, "fltSavePages", {}, pages.failedPage + 1);
    }
}

// Changes the images in place through prepareForPage. An empty list does nothing: it skips
// saveNewFile, which would throw for 0 pages, and the loop then has no turns.
void saveImages(const std::string& target, std::span<Bitmap> images, const SaveSettings& settings) {
    if (settings.placement == Placement::NewFile && !images.empty()) {
        saveNewFile(target, images.size(), settings,
                    [&](size_t index, bool /*jpegRefused*/, PageImage& page) {
                        prepareForPage(images[index], settings);
                        page.borrowed = &images[index];
                    });
        return;
    }
    // Each image is a save of its own here, so when one fails the pages before it are already in
    // the file.
    for (size_t index = 0; index < images.size(); ++index) {
        Bitmap& image = images[index];
        prepareForPage(image, settings);
        savePage(target, image, ImageSource{}, settings, index);
    }
}

} // namespace host
