// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter save IMAGE... -o OUT.pdf [options]: the kernel's part of a
// save. Each image (each page of a multi-page TIFF) is read into a kernel
// bitmap and handed to fltSave with the row services and the save options
// the options ask for.
#include "base/result.h"
#include "cli/commands.h"
#include "cli/image_notes.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/page_list.h"
#include "cli/streamed_output.h"
#include "host/document.h"
#include "host/error.h"
#include "host/image_file_pages.h"
#include "host/image_files.h"
#include "host/page_fit.h"
#include "host/pdf_save.h"
#include "host/spooled_input.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The help text repeats numbers that the code enforces elsewhere, such as 1 to 65535 for --dpi and
// 5 to 100 for --quality, so a changed limit has to be changed in both places.
constexpr const char* kSaveUsage =
    "usage: pdffilter save [options] IMAGE... -o OUT.pdf\n"
    "  Writes PNG, PNM (P4, P5, P6), TIFF (every page), JPEG, GIF (every frame) and\n"
    "  WebP images as the pages of a PDF; - reads one image from standard input.\n"
    "  The images become a new file (over any file of that name) in order, written\n"
    "  whole or, when an image fails, not at all; --append, --insert and --replace\n"
    "  add them to a PDF that pdffilter wrote. A JPEG file's own bytes become the\n"
    "  page's image; what is reduced or dropped (16-bit samples, transparency,\n"
    "  CMYK) is noted once.\n"
    "\n"
    "page size:\n"
    "  The image's own resolution (PNG pHYs, TIFF resolution, JPEG density) gives\n"
    "  the page size, 96 dpi when it has none; sizes are rounded up to whole points.\n"
    "  --dpi N                 take N dots per inch instead (1 to 65535)\n"
    "  --pagesize SIZE         A3, A4, A5, Letter, Legal (^T: landscape) or\n"
    "                          WxH[mm|cm|in|pt]: a page of that size in whole points\n"
    "                          (A4 is 595 x 842), the image centred on white\n"
    "  --fit into|fill|exact   with --pagesize: the whole image inside the page\n"
    "                          (into, the default), the page covered and the rest cut\n"
    "                          off (fill), or the image stretched to the page (exact)\n"
    "  --border L[:W]          at least L above and below the image and W (or L) to\n"
    "                          its sides, lengths as in WxH (pt when none)\n"
    "\n"
    "compression:\n"
    "  --compress KIND         none, lzw, g4, g3, g3-2d, jbig2 (1 bit), jpeg-baseline\n"
    "                          (also jpeg), jpeg-progressive (also jpeg-1), jpeg-444\n"
    "                          (also jpeg-2: no colour subsampling). Without it: 1-bit\n"
    "                          images g4, JPEG files jpeg-baseline, all others lzw;\n"
    "                          nothing lossy unless asked or the input already was.\n"
    "  --quality N             JPEG quality, 5 to 100 (jpeg-progressive and jpeg-444;\n"
    "                          jpeg-baseline is always 75)\n"
    "  --bits 1|2|4|8|24       depth to write (default: the image's)\n"
    "  --ascii85, --asciihex   write the image data as text\n"
    "  --kernel-compress       fax and JPEG through the kernel, not the companions\n"
    "\n"
    "encryption (RC4, which is weak: it keeps out casual readers only):\n"
    "  --user-password P       password to open the file (also -file F, -env NAME)\n"
    "  --owner-password P      password for full rights (also -file F, -env NAME)\n"
    "  --key 128|40            key size (default 128)\n"
    "  --print full|low|none   printing (default full)\n"
    "  --modify y|n            changing and assembling the document (default y)\n"
    "  --extract y|n           copying text and images (default y)\n"
    "  --annotate y|n          adding annotations, filling forms (default y)\n"
    "  --permissions N         the permission bits as a number (then the above apply)\n"
    "\n"
    "into an existing PDF that pdffilter wrote:\n"
    "  --append                add the pages at the end\n"
    "  --insert N              insert them before page N (up to the page count + 1)\n"
    "  --replace N             replace pages N, N+1, ...\n"
    "\n"
    "  -o, --output FILE       the PDF to write (- for standard output)\n"
    "  -q, --quiet             no warnings or notes\n"
    "  -v, --verbose           name the filter's result codes in messages\n"
    "  -h, --help              show this text\n"
    "\n"
    "Exit status: 0 when every image was saved, 1 when one was not, 2 usage error.\n";

// Long options get keys from 256 up, above the range of a character, so none can collide with a
// short option such as 'o' in handleOption's switch.
enum Key {
    KeyCompress = 256,
    KeyBits,
    KeyQuality,
    KeyAscii85,
    KeyAsciiHex,
    KeyKernelCompress,
    KeyPoints,
    KeyDpi,
    KeyPageSize,
    KeyFit,
    KeyBorder,
    KeyKey,
    KeyPermissions,
    KeyPrint,
    KeyModify,
    KeyExtract,
    KeyAnnotate,
    KeyAppend,
    KeyInsert,
    KeyReplace,
    // Three consecutive values belong to each password: the option itself, then its -file form at
    // + 1 and its -env form at + 2. Counting from 256, the user password has 276 to 278 and the
    // owner password 279 to 281.
    KeyUserPassword, // with -file and -env: the two keys after it
    // The explicit + 3 steps over the two unnamed keys. With plain counting this would be 277, the
    // key of --user-password-file.
    KeyOwnerPassword = KeyUserPassword + 3,
};

// The last field of a row is the key that reaches handleOption. A new option needs a row here and
// a case there, or it ends in "unknown option".
constexpr option kSaveOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"compress", required_argument, nullptr, KeyCompress},
    {"bits", required_argument, nullptr, KeyBits},
    {"quality", required_argument, nullptr, KeyQuality},
    {"ascii85", no_argument, nullptr, KeyAscii85},
    {"asciihex", no_argument, nullptr, KeyAsciiHex},
    {"kernel-compress", no_argument, nullptr, KeyKernelCompress},
    {"points", no_argument, nullptr, KeyPoints},
    {"dpi", required_argument, nullptr, KeyDpi},
    {"pagesize", required_argument, nullptr, KeyPageSize},
    {"fit", required_argument, nullptr, KeyFit},
    {"border", required_argument, nullptr, KeyBorder},
    {"key", required_argument, nullptr, KeyKey},
    {"permissions", required_argument, nullptr, KeyPermissions},
    {"print", required_argument, nullptr, KeyPrint},
    {"modify", required_argument, nullptr, KeyModify},
    {"extract", required_argument, nullptr, KeyExtract},
    {"annotate", required_argument, nullptr, KeyAnnotate},
    {"append", no_argument, nullptr, KeyAppend},
    {"insert", required_argument, nullptr, KeyInsert},
    {"replace", required_argument, nullptr, KeyReplace},
    {"user-password", required_argument, nullptr, KeyUserPassword},
    {"user-password-file", required_argument, nullptr, KeyUserPassword + 1},
    {"user-password-env", required_argument, nullptr, KeyUserPassword + 2},
    {"owner-password", required_argument, nullptr, KeyOwnerPassword},
    {"owner-password-file", required_argument, nullptr, KeyOwnerPassword + 1},
    {"owner-password-env", required_argument, nullptr, KeyOwnerPassword + 2},
};

// Maps a name given to --compress to a save format. Several names may share one format: jpeg and
// jpeg-baseline both give kSaveFormatJpeg.
struct Compression {
    const char* name;
    int32_t format;
};

// The names say what each kind is; jpeg, jpeg-1 and jpeg-2 are the names
// earlier versions of the command used.
constexpr Compression kCompressions[] = {
    {"none", kSaveFormatUncompressed},
    {"g3", kSaveFormatFaxG3},
    {"g3-2d", kSaveFormatFaxG3D2},
    {"g4", kSaveFormatFaxG4},
    {"jpeg-baseline", kSaveFormatJpeg},
    {"jpeg", kSaveFormatJpeg},
    {"jpeg-progressive", kSaveFormatJpeg1},
    {"jpeg-1", kSaveFormatJpeg1},
    {"jpeg-444", kSaveFormatJpeg2},
    {"jpeg-2", kSaveFormatJpeg2},
    {"lzw", kSaveFormatLzw},
    {"jbig2", kSaveFormatJbig2},
};

// Upper limit of --dpi, used both for parsing and for the message that refuses a value.
constexpr int32_t kMaxResolution = 65535;

// What the command line asked for. handleOption fills it, checkOptions checks it as a whole, and
// runSave then sets shownOutput and may redirect output before any page is handled.
struct SaveOptions {
    // The operands in the order their pages will have in the PDF; "-" stands for standard input.
    std::vector<const char*> images;
    // Null until -o is seen. This is the path the pages are written to, which runSave replaces
    // with the streamed file's path when the target cannot be written directly.
    const char* output = nullptr;
    const char* shownOutput = nullptr; // the output as the user named it
    host::SaveSettings save;
    // Set by each permission option, even when the mask ends up unchanged, so that checkOptions
    // can refuse permissions without a password.
    bool permissionsGiven = false;
    // Set only by an accepted --fit, so that checkOptions can tell a fit the user asked for from
    // the default one.
    bool fitGiven = false;
};

// Sets or clears all of the given bits together and leaves the rest of the mask as earlier options
// made it. Gives an empty string when the value was understood, otherwise the usage message.
std::string yesNo(const char* option, const char* value, int32_t bits, SaveOptions& options) {
    const std::string_view v = value;
    options.permissionsGiven = true;
    if (v == "y" || v == "yes") {
        options.save.permissions |= bits;
    } else if (v == "n" || v == "no") {
        options.save.permissions &= ~bits;
    } else {
        return std::string(option) + " takes y or n";
    }
    return {};
}

// Applies one option to the settings; an empty string means it was accepted, any other is the
// message to show. Options act in the order given, so a repeated one overrides its earlier value.
// Rules that involve several options wait for checkOptions, because the others may not have been
// seen yet.
std::string handleOption(SaveOptions& options, int key, const char* value) {
    std::string message;
    const cli::PasswordOption passwords[] = {{&options.save.userPassword, KeyUserPassword},
                                             {&options.save.ownerPassword, KeyOwnerPassword}};
    // This has to come before the switch, which has no cases for the password keys and would call
    // them unknown. The message is empty when the password was taken.
    if (cli::handlePasswordOption(passwords, key, value, message)) {
        return message;
    }
    switch (key) {
    case 'o':
        options.output = value;
        return {};
    case KeyCompress:
        // Names must match exactly, including case. The format stays unset when --compress is not
        // given, and preparePicture relies on that to tell a chosen format from a default.
        for (const Compression& c : kCompressions) {
            if (std::string_view(value) == c.name) {
                options.save.format = c.format;
                return {};
            }
        }
        return std::string("unknown compression ") + value +
               " (none, lzw, g4, g3, g3-2d, jbig2, jpeg-baseline, jpeg-progressive, jpeg-444)";
    case KeyBits:
        // The range lets through depths that are not offered, such as 16; checkOptions refuses
        // those with the same words. A value such as 30 is already refused here.
        if (!cli::parseInteger(value, 1, 24, options.save.bits)) {
            return "--bits takes 1, 2, 4, 8 or 24";
        }
        return {};
    case KeyQuality:
        // The lowest accepted value is 5, which leaves 0 free to mean that no quality was given;
        // preparePicture tests for that.
        if (!cli::parseInteger(value, 5, 100, options.save.quality)) {
            return cli::rangeMessage("--quality", 5, 100);
        }
        return {};
    case KeyAscii85:
        // Both text encodings share one field, so the later of --ascii85 and --asciihex wins.
        options.save.text = host::TextEncoding::Ascii85;
        return {};
    case KeyAsciiHex:
        options.save.text = host::TextEncoding::AsciiHex;
        return {};
    case KeyKernelCompress:
        options.save.kernelCompress = true;
        return {};
    case KeyPoints:
        // Page sizes are always in points now; the option stays accepted.
        return {};
    case KeyDpi:
        if (!cli::parseInteger(value, 1, kMaxResolution, options.save.dpi)) {
            return cli::rangeMessage("--dpi", 1, kMaxResolution);
        }
        return {};
    case KeyPageSize: {
        // Parsed into a local first, so the optional page size is set only by a valid value.
        // checkOptions takes its presence as the sign that --pagesize was given.
        host::PageSize size;
        std::string problem = host::parsePageSize(value, size);
        if (problem.empty()) {
            options.save.pageSize = size;
        }
        return problem;
    }
    case KeyFit: {
        std::string problem = host::parsePageFit(value, options.save.fit);
        options.fitGiven = problem.empty();
        return problem;
    }
    case KeyBorder: {
        host::PageSize border;
        std::string problem = host::parseBorder(value, border);
        if (problem.empty()) {
            options.save.border = border;
        }
        return problem;
    }
    case KeyKey: {
        int32_t bits = 0;
        // The range check alone would accept a value such as 64, so the two sizes are compared as
        // well. Nothing is stored unless one of them matches.
        if (!cli::parseInteger(value, 40, 128, bits) || (bits != 40 && bits != 128)) {
            return "--key takes 40 or 128";
        }
        options.save.use128BitKey = bits == 128;
        // Recorded apart from the size, so that even --key with the default of 128 is refused when
        // no password is given.
        options.save.keySizeGiven = true;
        return {};
    }
    case KeyPermissions:
        // The limits admit a 32-bit mask written signed or unsigned: -4 and 4294967292 stand for
        // the same bits. The number replaces the whole mask, so --print, --modify, --extract and
        // --annotate adjust it only when they come after it.
        if (!cli::parseInteger(value, INT32_MIN, UINT32_MAX, options.save.permissions)) {
            return "--permissions needs a whole number (the permission bits)";
        }
        options.permissionsGiven = true;
        return {};
    case KeyPrint: {
        const std::string_view v = value;
        options.permissionsGiven = true;
        // Both print bits are cleared first, so the new level replaces an earlier one: --print
        // full followed by --print low leaves only kPermitPrint. For none there is nothing more to
        // do.
        options.save.permissions &= ~(host::kPermitPrint | host::kPermitPrintHigh);
        if (v == "full") {
            options.save.permissions |= host::kPermitPrint | host::kPermitPrintHigh;
        } else if (v == "low") {
            options.save.permissions |= host::kPermitPrint;
        } else if (v != "none") {
            return "--print takes full, low or none";
        }
        return {};
    }
    case KeyModify:
        // Each of these three options governs a pair of permission bits, which yesNo switches
        // together.
        return yesNo("--modify", value, host::kPermitModify | host::kPermitAssemble, options);
    case KeyExtract:
        return yesNo("--extract", value, host::kPermitExtract | host::kPermitAccessibility,
                     options);
    case KeyAnnotate:
        return yesNo("--annotate", value, host::kPermitAnnotate | host::kPermitFillForms, options);
    case KeyAppend:
        // Append, insert and replace share the placement field, so the last one given decides.
        options.save.placement = host::Placement::Append;
        return {};
    case KeyInsert:
    case KeyReplace:
        // Only the lower limit means much here, since the document has not been opened yet;
        // checkPlacement compares the number with the real page count.
        if (!cli::parseInteger(value, 1, INT32_MAX, options.save.placementPage)) {
            return cli::rangeMessage(key == KeyInsert ? "--insert" : "--replace", 1, INT32_MAX);
        }
        options.save.placement =
            key == KeyInsert ? host::Placement::Insert : host::Placement::Replace;
        return {};
    default:
        return "unknown option";
    }
}

// The checks between options; gives an empty string or a usage message.
std::string checkOptions(const SaveOptions& options) {
    // Missing operands are reported first, then conflicts between options; only the first problem
    // found is returned.
    if (options.output == nullptr) {
        return "no output file: give -o OUT.pdf";
    }
    if (options.images.empty()) {
        return "no image given";
    }
    // The limit counts bytes, not characters, so a password with accented letters in UTF-8 reaches
    // it sooner. The message spells the number out and has to change along with kMaxSavePassword.
    if (options.save.userPassword.size() > host::kMaxSavePassword ||
        options.save.ownerPassword.size() > host::kMaxSavePassword) {
        return "a password may have at most 254 bytes";
    }
    // One password of either kind is enough to encrypt. An empty password counts as none, so
    // --user-password "" together with --key is refused.
    const bool encrypting =
        !options.save.userPassword.empty() || !options.save.ownerPassword.empty();
    if (!encrypting && options.save.keySizeGiven) {
        return "--key needs a password (--user-password or --owner-password)";
    }
    if (!encrypting && options.permissionsGiven) {
        return "permissions need a password (--user-password or --owner-password)";
    }
    if (options.fitGiven && !options.save.pageSize.has_value()) {
        return "--fit needs --pagesize";
    }
    // Completes the range check made in handleOption. 0 is accepted because it means that --bits
    // was not given.
    if (options.save.bits != 0 && options.save.bits != 1 && options.save.bits != 2 &&
        options.save.bits != 4 && options.save.bits != 8 && options.save.bits != 24) {
        return "--bits takes 1, 2, 4, 8 or 24";
    }
    return {};
}

// One page to save: an image file, and for TIFF which of its pages.
struct PageSource {
    // Borrowed, not owned: it points at an operand or at the name held by the SpooledInput, so
    // both must outlive the list of pages.
    const char* file;
    int32_t page;          // from 0
    std::string shownName; // the file as messages name it
};

// Names the page only when the file has several. Pages are stored from 0 and shown from 1, so page
// 2 of a three-page scan.tif becomes "scan.tif (page 3 of 3)".
std::string imageName(const PageSource& source, int32_t pageCount) {
    if (pageCount <= 1) {
        return source.shownName;
    }
    return source.shownName + " (page " + std::to_string(source.page + 1) + " of " +
           std::to_string(pageCount) + ")";
}

// One page through fltSave; false when it failed (reported).
void reportSaveFailure(const SaveOptions& options, const std::string& shown,
                       const host::Error& error) {
    const int32_t result = error.code();
    const char* entryPoint = error.call().c_str();
    // A file that cannot be created is a problem of the output, so the image is left out of the
    // message. The reason is looked up for the path really written, while the user sees the output
    // under the name they gave.
    if (result == kResultCannotCreate) {
        cli::reportError(options.shownOutput, cli::createFailure(options.output) +
                                                  cli::resultSuffix(result, entryPoint));
    } else {
        cli::reportError(options.shownOutput,
                         "saving " + shown + " failed: " +
                             cli::describeResult(result, entryPoint, cli::Activity::Saving));
    }
}

// Thrown by a page's preparation once its failure is reported: it ends a
// save of many pages without another message.
struct ReportedFailure {};

// A page's picture as the filter takes it: a JPEG file kept as it is
// (page.jpegPath), or the image read, noted and prepared for its page.
// jpegRefused: the JPEG file given before cannot keep its bytes, so it is
// decoded now (and noted). Gives false when the image cannot be read or
// placed (reported).
bool preparePicture(const SaveOptions& options, const PageSource& source, int32_t sourcePages,
                    bool jpegRefused, cli::ImageNotes& notes, host::PageImage& page) {
    // Messages about this one page use this name. Notes go by source.shownName instead, so that
    // the pages of one file share them.
    const std::string shown = imageName(source, sourcePages);
    const bool jpeg = host::isJpegFile(source.file);
    if (jpeg) {
        const host::JpegFacts facts = host::jpegFacts(source.file);
        // A kept JPEG is handed over as a path and never decoded here. jpegRefused has to override
        // the first test, because the settings and facts are the same on the second attempt and
        // would choose the refused path again.
        if (host::keepsJpegBytes(options.save, facts) && !jpegRefused) {
            page.jpegPath = source.file;
            page.jpegFacts = facts;
            return true;
        }
        if (jpegRefused) {
            notes.reportOnce(source.shownName, cli::ImageNotes::kJpegDecoded,
                             "this JPEG (12-bit, arithmetic-coded or lossless) cannot keep its "
                             "bytes in a page, so it is decoded and coded again");
        } else if (facts.orientation == 1 && options.save.quality == 0 &&
                   (!options.save.format.has_value() || host::isJpegFormat(*options.save.format))) {
            // Said only when the user did not ask for recoding, that is, with no --quality and no
            // format other than JPEG. An image whose orientation is not 1 is left out because the
            // note on turned images below covers it.
            notes.reportOnce(source.shownName, cli::ImageNotes::kJpegDecoded,
                             "the JPEG is decoded and coded again: a page size, border or "
                             "other depth needs its pixels");
        }
    }
    host::ImageSource origin;
    host::Bitmap picture;
    // Bits for what reading changed or dropped; readPageImage sets them and notes.report turns
    // them into text.
    int32_t readingNotes = 0;
    try {
        // Fills origin as well, which records whether the picture came from a JPEG and was turned.
        // That is needed below and by the page itself.
        picture = host::readPageImage(source.file, source.page, origin, &readingNotes);
    } catch (const host::Error& error) {
        cli::reportError(
            shown.c_str(),
            error.code() == kResultNotOurFormat
                ? std::string("the image is damaged or of a kind not read here")
                : cli::describeResult(error.code(), "kernelImageRead", cli::Activity::Reading));
        return false;
    }
    // Applies when a turned JPEG is coded again without the user having chosen a format. The note
    // names the quality in use: the one given, or kTurnedJpegQuality when it is 0.
    if (origin.jpeg && origin.turned && !options.save.format.has_value()) {
        const int32_t quality =
            options.save.quality != 0 ? options.save.quality : host::kTurnedJpegQuality;
        notes.reportOnce(source.shownName, cli::ImageNotes::kJpegCodedAgain,
                         "its orientation tag turns it, so the JPEG is decoded, turned upright "
                         "and coded again (jpeg-444, quality " +
                             std::to_string(quality) + ")");
        // The note above already says that the image was turned, so the general one is taken out
        // before the remaining bits are reported.
        readingNotes &= ~kImageNoteTurnedUpright;
    }
    notes.report(source.shownName, readingNotes);
    try {
        // Changes the picture in place for the page size, border and depth asked for. It has to
        // run before chooseCoding, which looks at the finished bitmap's record.
        host::prepareForPage(picture, options.save);
    } catch (const host::Error& error) {
        cli::reportError(shown.c_str(), "the image cannot be placed on a page of that size" +
                                            cli::resultSuffix(error.code(), "kernelBitmapCreate"));
        return false;
    }
    // Used here only to decide on the two warnings; the coding is not stored in the page.
    const host::PageCoding coding = host::chooseCoding(options.save, origin, *picture.record());
    // Compares the depth to be written with that of the prepared bitmap, so an image that already
    // has 1 bit gives no warning.
    if (coding.bits == 1 && picture.bitsPerPixel() > 1) {
        cli::reportWarning(shown.c_str(),
                           "the colour or gray image is reduced to black and white (1 bit)");
    }
    if (options.save.quality != 0 && coding.format == kSaveFormatJpeg) {
        cli::reportWarning(shown.c_str(), "jpeg-baseline always codes at quality 75; "
                                          "--quality takes effect with jpeg-progressive or "
                                          "jpeg-444");
    }
    // The page takes over the bitmap, so picture must not be used after this.
    page.bitmap = std::move(picture);
    page.source = origin;
    return true;
}

// One page into an existing file (host::saveProducedPage); false when it
// failed (reported).
bool savePage(const SaveOptions& options, const PageSource& source, int32_t sourcePages,
              size_t index, cli::ImageNotes& notes) {
    try {
        // The host calls back for the picture, and asks again with jpegRefused set when a JPEG's
        // own bytes could not be used.
        host::saveProducedPage(
            options.output, index, options.save,
            [&](size_t, bool jpegRefused, host::PageImage& page) {
                if (!preparePicture(options, source, sourcePages, jpegRefused, notes, page)) {
                    // The callback returns nothing, so an exception is its way to stop the save.
                    // Its own type keeps it apart from host::Error, which still needs a message.
                    throw ReportedFailure{};
                }
            });
    } catch (const ReportedFailure&) {
        // preparePicture has already told the user why, so a second message would only repeat it.
        return false;
    } catch (const host::Error& error) {
        reportSaveFailure(options, imageName(source, sourcePages), error);
        return false;
    }
    return true;
}

// Every page into a new file in one pass (host::saveNewFile); false when
// one failed (reported). The pages are read as the filter asks for them.
bool saveNewFile(const SaveOptions& options, const std::vector<PageSource>& pages,
                 const std::vector<int32_t>& pageCounts, cli::ImageNotes& notes, bool progress) {
    const size_t total = pages.size();
    try {
        // The callback runs once the filter wants a page, so the images are read during the save
        // and not all held beforehand. The index picks the same entry in pages and pageCounts.
        host::saveNewFile(options.output, total, options.save,
                          [&](size_t index, bool jpegRefused, host::PageImage& page) {
                              if (progress) {
                                  // The carriage return rewrites one terminal line for each page.
                                  // Without a newline at its end, the text is flushed explicitly;
                                  // runSave ends the line after the save.
                                  std::fprintf(stderr, "\rpdffilter save: page %zu of %zu",
                                               index + 1, total);
                                  std::fflush(stderr);
                              }
                              if (!preparePicture(options, pages[index], pageCounts[index],
                                                  jpegRefused, notes, page)) {
                                  throw ReportedFailure{};
                              }
                          });
    } catch (const ReportedFailure&) {
        return false;
    } catch (const host::Error& error) {
        const int32_t page = error.page();
        // The error counts pages from 1, so page 3 is pages[2]. A number outside 1 to total names
        // no image, and the check also keeps the index within the vectors.
        if (page >= 1 && static_cast<size_t>(page) <= total) {
            const size_t at = static_cast<size_t>(page) - 1;
            reportSaveFailure(options, imageName(pages[at], pageCounts[at]), error);
        } else if (error.code() == kResultCannotCreate) {
            // The name passed here does not appear in the message, because reportSaveFailure names
            // only the output for this code.
            reportSaveFailure(options, options.shownOutput, error);
        } else {
            cli::reportError(
                options.shownOutput,
                "saving the file failed: " +
                    cli::describeResult(error.code(), error.call().c_str(), cli::Activity::Saving));
        }
        return false;
    }
    return true;
}

// Every page of every image, in order; gives false (reported) when an
// image is not one the command reads.
bool collectPages(const SaveOptions& options, std::vector<PageSource>& pages,
                  std::vector<int32_t>& pageCounts, host::SpooledInput& standardInput) {
    // Goes through all operands before the first page is saved, so an unsuitable file late in the
    // list is found before any saving work is done.
    bool inputTaken = false;
    for (const char* given : options.images) {
        // Two names are kept from here on: image is the path that is opened, shown is what
        // messages call it. They differ only for standard input.
        const char* image = given;
        std::string shown = given;
        if (std::strcmp(given, "-") == 0) {
            // Standard input holds one image, read once.
            if (inputTaken) {
                cli::reportError(nullptr, "- (standard input) may be given once");
                return false;
            }
            inputTaken = true;
            if (std::string message; !standardInput.spool(&message)) {
                cli::reportError("standard input", message);
                return false;
            }
            // The pointer refers to a string inside standardInput, and every PageSource made from
            // it keeps that pointer. That is why the caller owns the object and keeps it until the
            // save is over.
            image = standardInput.name().c_str();
            shown = "standard input";
        }
        std::error_code error;
        // The overload with an error code does not throw; for a missing path it gives false and
        // the checks below deal with the file.
        if (std::filesystem::is_directory(image, error)) {
            cli::reportError(shown.c_str(), "this is a folder, not an image");
            return false;
        }
        if (const std::optional<std::string> kind = host::unsupportedImageKind(image); kind) {
            cli::reportError(shown.c_str(), "this is " + *kind +
                                                ": save takes PNG, PNM (P4, P5, P6), TIFF, "
                                                "JPEG, GIF and WebP images");
            return false;
        }
        int32_t count = 0;
        try {
            count = host::imagePageCount(image);
        } catch (const host::Error& error) {
            cli::reportError(shown.c_str(),
                             error.code() == kResultCannotOpen
                                 ? cli::openFailure(image)
                                 : "the image is damaged or of a kind not read here");
            return false;
        }
        // Both vectors grow together and share their index. A three-page TIFF followed by a PNG
        // gives pages 0, 1, 2, 0 and counts 3, 3, 3, 1.
        for (int32_t page = 0; page < count; ++page) {
            pages.push_back({image, page, shown});
            pageCounts.push_back(count);
        }
    }
    return true;
}

// For --insert and --replace: the pages must be there. Gives false
// (reported) when they are not.
bool checkPlacement(const SaveOptions& options, size_t pageTotal) {
    // A new file and --append involve no page number, so there is nothing to compare.
    if (options.save.placement != host::Placement::Insert &&
        options.save.placement != host::Placement::Replace) {
        return true;
    }
    int32_t pageCount = 0;
    const host::Document document = host::Document::open(options.output);
    // Tries to count the pages with one password and returns the result code. pageCount is written
    // only on success, so a failed first attempt leaves it at 0 for the second.
    const auto count = [&document, &pageCount](const std::string& password) {
        host::LoadOptions reading;
        reading.password = password;
        try {
            pageCount = document.pageCount(reading);
        } catch (const host::Error& error) {
            return error.code();
        }
        return kResultOk.code();
    };
    // The user password is tried first, even when empty, which suits a file without encryption.
    // Results below 1 are failures, and the owner password then gets its turn if there is one.
    int32_t result = count(options.save.userPassword);
    if (result < 1 && !options.save.ownerPassword.empty()) {
        result = count(options.save.ownerPassword);
    }
    if (result == kResultCannotOpen) {
        cli::reportError(options.output, cli::openFailure(options.output));
        return false;
    }
    if (result < 1) {
        // The filter itself refuses what it cannot add to, in its words.
        cli::reportWarning(options.output, "the pages cannot be counted, so the page number is "
                                           "not checked" +
                                               cli::resultSuffix(result, "fltInfo"));
        // A failed count does not stop the save; the page number simply goes unchecked.
        return true;
    }
    // 64 bits are needed because the page number may be as large as INT32_MAX: with two images,
    // last would be 2147483648, which no longer fits in 32 bits.
    const int64_t first = options.save.placementPage;
    const int64_t last = first + static_cast<int64_t>(pageTotal) - 1;
    // One past the end is allowed, since inserting there means adding after the last page. A
    // document of 5 pages takes --insert 6 and refuses --insert 7.
    if (options.save.placement == host::Placement::Insert && first > pageCount + 1) {
        cli::reportError(options.output, "cannot insert before page " + std::to_string(first) +
                                             ": " + cli::pageCountText(pageCount) +
                                             " (--append adds pages at the end)");
        return false;
    }
    // All pages to be replaced must exist, not only the first. With 5 pages, --replace 4 and three
    // images would reach page 6 and is refused as "pages 4 to 6".
    if (options.save.placement == host::Placement::Replace && last > pageCount) {
        cli::reportError(options.output, "cannot replace page" +
                                             (first == last ? " " + std::to_string(first)
                                                            : "s " + std::to_string(first) +
                                                                  " to " + std::to_string(last)) +
                                             ": " + cli::pageCountText(pageCount));
        return false;
    }
    return true;
}

// Batches this long show a progress line when stderr is a terminal.
constexpr size_t kProgressBatch = 10;

} // namespace

// Options are checked first, then the output is settled, the pages are collected and the placement
// is checked; only after that does saving begin. Usage errors go through reportUsageError, and
// later failures give kExitFailure once they have been reported.
int runSave(int argc, char** argv) {
    SaveOptions options;
    const cli::CommandSyntax syntax{"save", kSaveUsage, kSaveOptions, "o:"};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax,
        [&](int key, const char* value) { return handleOption(options, key, value); },
        options.images);
    // Any outcome but Run means there is nothing to save, and parseOptions' result alone decides
    // the exit status.
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (const std::string message = checkOptions(options); !message.empty()) {
        return cli::reportUsageError("save", message);
    }
    // Keeps the output as the user gave it, because options.output may be redirected below while
    // delivery still needs the real target.
    const char* target = options.output;
    const bool toStandardOutput = std::strcmp(target, "-") == 0;
    // Must be set before the save starts, since the failure messages there print it without
    // checking for null.
    options.shownOutput = toStandardOutput ? "standard output" : target;
    cli::StreamedOutput streamed;
    if (cli::StreamedOutput::isNeededFor(target)) {
        // The three placements need an existing file to add to, which a stream cannot offer.
        if (options.save.placement != host::Placement::NewFile) {
            return cli::reportUsageError(
                "save", "--append, --insert and --replace add to a PDF file: -o cannot name " +
                            std::string(toStandardOutput ? "standard output" : "a device or pipe"));
        }
        // A PDF is binary data, so it is refused when it would land on a terminal screen.
        if (toStandardOutput && isatty(STDOUT_FILENO) == 1) {
            cli::reportError(nullptr, "standard output is a terminal: send it to a file or a "
                                      "pipe, or name the PDF with -o FILE");
            return kExitFailure;
        }
        std::string message;
        if (!streamed.create(&message)) {
            cli::reportError(options.shownOutput, message);
            return kExitFailure;
        }
        // From here on the save writes to this path as to an ordinary file; the bytes reach the
        // target only through deliver at the end.
        options.output = streamed.path();
    }
    std::vector<PageSource> pages;
    std::vector<int32_t> pageCounts;
    // Declared here, not in collectPages, because the collected pages point at the name it holds.
    host::SpooledInput standardInput;
    // The order matters: the placement check needs the full number of pages, and it is skipped
    // when collecting has failed.
    if (!collectPages(options, pages, pageCounts, standardInput) ||
        !checkPlacement(options, pages.size())) {
        return kExitFailure;
    }
    if (!options.save.userPassword.empty() || !options.save.ownerPassword.empty()) {
        cli::reportNote("note: the file is encrypted with RC4, which is weak: it keeps out "
                        "casual readers, not a determined attacker");
    }
    const size_t total = pages.size();
    cli::ImageNotes notes;
    // All three conditions must hold: enough pages, a terminal on stderr and no --quiet.
    // Redirected messages therefore stay free of carriage returns.
    const bool progress = total >= kProgressBatch && isatty(STDERR_FILENO) == 1 &&
                          cli::verbosity() != cli::Verbosity::Quiet;
    bool saved = true;
    // A new file is written in a single pass over all pages, while additions to an existing PDF go
    // in one at a time.
    if (options.save.placement == host::Placement::NewFile) {
        saved = saveNewFile(options, pages, pageCounts, notes, progress);
    } else {
        // Each turn adds one page to the file as the previous turn left it, so the pages must go
        // in order. The first failure ends the loop.
        for (size_t i = 0; i < total && saved; ++i) {
            if (progress) {
                std::fprintf(stderr, "\rpdffilter save: page %zu of %zu", i + 1, total);
                std::fflush(stderr);
            }
            saved = savePage(options, pages[i], pageCounts[i], i, notes);
        }
    }
    if (progress) {
        // Ends the progress line after a failed save too, so that later output starts on a line of
        // its own.
        std::fputc('\n', stderr);
    }
    if (!saved) {
        return kExitFailure;
    }
    // Compares pointers, not text: they differ only when the output was redirected to the streamed
    // file above. Since a failed save has already returned, the target never receives a partly
    // saved PDF from here.
    if (options.output != target) {
        if (std::string message; !streamed.deliver(target, &message)) {
            cli::reportError(options.shownOutput, message);
            return kExitFailure;
        }
    }
    return kExitSuccess;
}
