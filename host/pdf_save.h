// SPDX-License-Identifier: AGPL-3.0-or-later
// Images saved as the pages of a PDF through fltSave: a new file, or pages
// appended, inserted or replaced in a file the filter wrote. The page is the
// image's size at its resolution (kSaveOptionPagePoints), or the image
// fitted on a page of a chosen size; the coding is what the settings ask
// for, else chosen by the image so that nothing lossy happens to a
// lossless picture. Failures throw Error.
#pragma once

#include "host/bitmap.h"
#include "host/page_fit.h"
#include <pdffilter/records.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace host {

// The standard security handler's permission bits.
inline constexpr int32_t kPermitPrint = 0x4;
inline constexpr int32_t kPermitModify = 0x8;
inline constexpr int32_t kPermitExtract = 0x10;
inline constexpr int32_t kPermitAnnotate = 0x20;
inline constexpr int32_t kPermitFillForms = 0x100;
inline constexpr int32_t kPermitAccessibility = 0x200;
inline constexpr int32_t kPermitAssemble = 0x400;
inline constexpr int32_t kPermitPrintHigh = 0x800;
inline constexpr int32_t kPermitAll = kPermitPrint | kPermitModify | kPermitExtract |
                                      kPermitAnnotate | kPermitFillForms | kPermitAccessibility |
                                      kPermitAssemble | kPermitPrintHigh;

// The resolution of an image that names none, as other image-to-PDF tools
// take it.
inline constexpr int32_t kDefaultImageResolution = 96;
// The longest password a save request holds.
inline constexpr size_t kMaxSavePassword = 254;

enum class TextEncoding { Binary, Ascii85, AsciiHex };
enum class Placement { NewFile, Append, Insert, Replace };

struct SaveSettings {
    std::optional<int32_t> format; // a kSaveFormat* code; none: chosen by the image
    int32_t bits = 0;              // 1, 2, 4, 8 or 24; 0: from the image
    int32_t quality = 0;           // JPEG quality; 0: the kind's default
    TextEncoding text = TextEncoding::Binary;
    bool kernelCompress = false; // fax and JPEG through the kernel's coders
    int32_t dpi = 0;             // 0: the image's own resolution
    std::optional<PageSize> pageSize;
    PageFit fit = PageFit::Into;    // with pageSize
    std::optional<PageSize> border; // with or without pageSize
    std::string userPassword;       // either password encrypts (RC4)
    std::string ownerPassword;
    bool use128BitKey = true;
    // Into an existing file a key size only when given: the revision the
    // file must have.
    bool keySizeGiven = false;
    int32_t permissions = kPermitAll;
    // NewFile: the first page starts the file (over any file of that name)
    // and the others are appended; Insert and Replace start at
    // placementPage (1-based).
    Placement placement = Placement::NewFile;
    int32_t placementPage = 0;
};

struct PageCoding {
    int32_t format; // kSaveFormat*
    int32_t bits;
    int32_t quality; // JPEG quality; 0: the kind's default
};

// What a page's image was before it was read.
struct ImageSource {
    bool jpeg = false;   // a JPEG file
    bool turned = false; // turned upright by its orientation tag
};

// A JPEG file turned upright cannot keep its bytes (a page has no rotation
// of its own): it is coded again as jpeg-444 at this quality, unless one
// is asked for.
inline constexpr int32_t kTurnedJpegQuality = 95;

[[nodiscard]] bool isJpegFormat(int32_t format);
[[nodiscard]] bool isBilevelFormat(int32_t format);

// True for a 1-bit bitmap whose two colours are black and white, in
// either order: the only 1-bit pictures that a 1-bit page (gray, fax or
// JBIG2 coded) shows as they are.
[[nodiscard]] bool isBlackAndWhite(const KernelBitmap& bitmap);

// The format, depth and quality of a page of bitmap, read from source.
// Without settings for them: black and white G4, a JPEG file JPEG (a
// turned one jpeg-444 at kTurnedJpegQuality), everything else LZW; two
// colours other than black and white take 2 bits, whose pages have a
// palette.
[[nodiscard]] PageCoding chooseCoding(const SaveSettings& settings, const ImageSource& source,
                                      const KernelBitmap& bitmap);

// The save options' page number and flags for page index (from 0) of a
// batch.
void placePage(const SaveSettings& settings, size_t index, FileOptions& fileOptions);

// Gives image the resolution its page takes (settings.dpi, else its own,
// else kDefaultImageResolution) and, with settings.pageSize or
// settings.border, replaces it by the canvas that places it on that page.
// Throws Error from kernelBitmapCreate.
void prepareForPage(Bitmap& image, const SaveSettings& settings);

// fltSave of image (prepared) as page index of a batch into target. Throws
// Error from fltSave, or kResultInvalidRequest for a password longer than
// kMaxSavePassword.
void savePage(const std::string& target, Bitmap& image, const ImageSource& source,
              const SaveSettings& settings, size_t index);

// What saving a JPEG file as it is needs to know of it, from its header.
struct JpegFacts {
    int32_t orientation = 1; // its Exif orientation tag
    int32_t xResolution = 0; // its density in dots per inch; 0: none
    int32_t yResolution = 0;
    bool gray = false;
};

// The facts of a JPEG file (orientation 1 and no resolution when its
// header cannot be read).
[[nodiscard]] JpegFacts jpegFacts(const std::string& path);

// True when a JPEG file's page can keep its bytes under settings: a JPEG
// kind (or none) asked for, no quality, no other depth, no page size or
// border, and an upright picture.
[[nodiscard]] bool keepsJpegBytes(const SaveSettings& settings, const JpegFacts& facts);

// fltSaveCoded of the JPEG file at path as page index of a batch into
// target: its bytes are the page's image, at settings.dpi, else its own
// density, else kDefaultImageResolution. Gives false when the filter cannot
// carry this JPEG as it is (12-bit, arithmetic coding, lossless): the host
// then decodes it and saves the bitmap. Throws Error from fltSaveCoded, or
// for a file that cannot be read.
[[nodiscard]] bool saveJpegFile(const std::string& target, const std::string& path,
                                const JpegFacts& facts, const SaveSettings& settings, size_t index);

// One page of a new file as a PageProducer gives it: a picture prepared
// for its page (prepareForPage), or a JPEG file whose bytes are the page's
// image (keepsJpegBytes said so).
struct PageImage {
    Bitmap bitmap;              // the picture, unless borrowed is set
    Bitmap* borrowed = nullptr; // a picture the producer keeps
    ImageSource source;         // what the picture was read from
    std::string jpegPath;       // non-empty: this JPEG file is the page
    JpegFacts jpegFacts;        // of jpegPath
};

// Gives the page of index (from 0) in page. jpegRefused: the JPEG file it
// gave for this index just before cannot keep its bytes (saveJpegFile
// would give false): it gives the decoded picture now. What it throws ends
// the save and is thrown on by saveNewFile.
using PageProducer = std::function<void(size_t index, bool jpegRefused, PageImage& page)>;

// fltSavePages: pageCount pages, each as producer gives it when the filter
// asks for it and released once written, as a new file at target (over any
// file of that name) in one pass; the file holds what savePage of the first
// page and appends of the others would give it, object for object.
// settings.placement is not read. Throws what producer threw, or Error
// from fltSavePages with the page (1-based) that failed, 0 when the file as
// a whole failed; the target is then as it was.
void saveNewFile(const std::string& target, size_t pageCount, const SaveSettings& settings,
                 const PageProducer& producer);

// Every image as a page, in order: each prepared in place (prepareForPage:
// its resolution set, or replaced by its canvas) and saved as savePage
// does; a new file (settings.placement NewFile) in one pass, as
// saveNewFile writes it. Throws Error with the page (1-based in the batch)
// that failed.
void saveImages(const std::string& target, std::span<Bitmap> images, const SaveSettings& settings);

} // namespace host
