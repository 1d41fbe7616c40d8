// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/render_options.h"

#include <pdffilter/records.h>

namespace {

// parseRenderArguments hands this text to the shared parser through CommandSyntax. The defaults
// and limits in it are written out, so a change to kDefaultPageTimeoutSeconds (60) or to a range
// checked in handleOption has to be repeated here by hand. The spellings --grey and
// --no-cie-colour are accepted without being listed.
constexpr const char* kRenderHelp =
    "usage: pdffilter render [OPTIONS] FILE|- -o OUT\n"
    "Renders pages of a PDF, PostScript or EPS file as images (FILE - reads standard input).\n"
    "\n"
    "pages (default: every page):\n"
    "  --pages LIST          pages and ranges, e.g. 1,3-5,8- (8- runs to the end,\n"
    "                        -4 starts at the first page)\n"
    "  --first N, --last N   the first and last page to render\n"
    "  --page N              the same as --pages N\n"
    "output:\n"
    "  -o, --output OUT      a name (out.png), a template with the page number (out-%d.png,\n"
    "                        out-%03d.png), or - for standard output. With several pages a\n"
    "                        plain name gets the page number before its extension, padded to\n"
    "                        the page count's digits: out.png -> out-01.png ... out-12.png\n"
    "  --format F            png, ppm, pgm, pbm, tiff or jpeg (default: from the extension)\n"
    "  --quality Q           JPEG quality, 1 to 100 (default 90)\n"
    "                        (TIFF is compressed: G4 for black and white, Deflate otherwise)\n"
    "rendering:\n"
    "  -r, --dpi X[xY]       resolution in dots per inch (default 150, at most 65535)\n"
    "  --scale-to N          scale each page to fit in N x N pixels\n"
    "  -x, --scale-to-x N    scale each page to N pixels wide\n"
    "  -y, --scale-to-y N    scale each page to N pixels high\n"
    "                        (pixel sizes follow whole dots per inch, so they can fall short\n"
    "                        of N by up to a dot per inch)\n"
    "  --gray                gray output\n"
    "  --mono                black and white output (1 bit)\n"
    "  --bits B              depth of the rendering: 1, 4, 8, 16, 24 or 32\n"
    "  --antialias           smooth text and graphics (the default)\n"
    "  --no-antialias        the exact raster, without smoothing\n"
    "  --no-cie-color        PostScript and EPS colour through the interpreter's default\n"
    "                        colour management, not its CIE-based colour (faster on\n"
    "                        CMYK and gray paint; PDF pages are the same either way)\n"
    "  --no-font-path        do not give the interpreter the system fonts folder: each\n"
    "                        start is faster, but fonts a PDF names without embedding\n"
    "                        them are replaced by the interpreter's own\n"
    "  --password P          the PDF's password\n"
    "  --password-file F     the password from the first line of file F\n"
    "  --password-env NAME   the password from the environment variable NAME\n"
    "running:\n"
    "  -j, --jobs N          rendering processes (default: the processors it may run on)\n"
    "  --timeout S           seconds allowed per page (default 60); a process that takes\n"
    "                        longer is stopped and the pages it did not finish are removed\n"
    "  -q, --quiet           no progress and no notes\n"
    "  -v, --verbose         name the filter's result codes in messages\n"
    "  -h, --help            show this text\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when one was not, 2 usage error.\n";

// Keys of the options without a short letter. They start at 256, above every one-byte character,
// because handleOption switches over them together with letters such as 'o' and 'r'. kOptPassword
// is 269 and keeps 270 and 271 for its -file and -env forms, so kOptTimeout is 272; a key added
// after kOptPassword must leave that gap.
enum LongOnly : int {
    kOptPages = 256,
    kOptFirst,
    kOptLast,
    kOptFormat,
    kOptQuality,
    kOptScaleTo,
    kOptGray,
    kOptMono,
    kOptBits,
    kOptAntialias,
    kOptNoAntialias,
    kOptNoCieColor,
    kOptNoFontPath,
    kOptPassword, // with -file and -env: the two keys after it
    kOptTimeout = kOptPassword + 3,
};

// Two names with one key are synonyms: --page reaches the same case as --pages and so takes a list
// too. An option with a short letter uses that letter as its key, and the letter must also stand
// in the short option string in parseRenderArguments.
constexpr option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"pages", required_argument, nullptr, kOptPages},
    {"page", required_argument, nullptr, kOptPages},
    {"first", required_argument, nullptr, kOptFirst},
    {"last", required_argument, nullptr, kOptLast},
    {"format", required_argument, nullptr, kOptFormat},
    {"quality", required_argument, nullptr, kOptQuality},
    {"dpi", required_argument, nullptr, 'r'},
    {"scale-to", required_argument, nullptr, kOptScaleTo},
    {"scale-to-x", required_argument, nullptr, 'x'},
    {"scale-to-y", required_argument, nullptr, 'y'},
    {"gray", no_argument, nullptr, kOptGray},
    {"grey", no_argument, nullptr, kOptGray},
    {"mono", no_argument, nullptr, kOptMono},
    {"bits", required_argument, nullptr, kOptBits},
    {"antialias", no_argument, nullptr, kOptAntialias},
    {"no-antialias", no_argument, nullptr, kOptNoAntialias},
    {"no-cie-color", no_argument, nullptr, kOptNoCieColor},
    {"no-cie-colour", no_argument, nullptr, kOptNoCieColor},
    {"no-font-path", no_argument, nullptr, kOptNoFontPath},
    {"password", required_argument, nullptr, kOptPassword},
    {"password-file", required_argument, nullptr, kOptPassword + 1},
    {"password-env", required_argument, nullptr, kOptPassword + 2},
    {"jobs", required_argument, nullptr, 'j'},
    {"timeout", required_argument, nullptr, kOptTimeout},
};

constexpr int32_t kMaxScalePixels = 1000000;
// The same ceiling that processors() in cli/render_command.cpp puts on the number it finds by
// itself.
constexpr int32_t kMaxWorkers = 1024;
constexpr double kMaxTimeoutSeconds = 1e6;

// What the options say before they are checked together.
struct RenderChoices {
    // gray and mono are only noted while options are read, so that checkSettings can refuse the
    // pair in either order and set the colour after the image format is known.
    bool gray = false;
    bool mono = false;
    // Set by --format; the extension of the output name is then not consulted.
    bool format = false;
};

// Stores one option in s or choices and gives "" when it was accepted, else the message for the
// user. It is called for one key at a time, so rules between options belong in checkSettings.
// Where two options write the same field, the later one wins.
std::string handleOption(RenderSettings& s, RenderChoices& choices, int key, const char* value) {
    std::string message;
    const cli::PasswordOption passwords[] = {{&s.password, kOptPassword}};
    // The password keys are taken here, before the switch, which has no case for them. On success
    // message is still empty and so means accepted.
    if (cli::handlePasswordOption(passwords, key, value, message)) {
        return message;
    }
    switch (key) {
    case 'o':
        s.output = value;
        return {};
    case kOptPages:
        return cli::parsePageSpans(value, s.pages);
    case kOptFirst:
        // The order of --first and --last is not compared here: runRender passes both to
        // cli::resolvePages, once it has learned about the document's pages.
        return cli::parseInteger(value, 0, INT32_MAX, s.firstPage)
                   ? std::string()
                   : cli::rangeMessage("--first", 0, INT32_MAX);
    case kOptLast:
        return cli::parseInteger(value, 0, INT32_MAX, s.lastPage)
                   ? std::string()
                   : cli::rangeMessage("--last", 0, INT32_MAX);
    case kOptFormat:
        if (!kernelImageOptionsOfFormat(value, &s.image)) {
            return "--format needs png, ppm, pgm, pbm, tiff or jpeg";
        }
        choices.format = true;
        return {};
    case kOptQuality:
        return cli::parseInteger(value, 1, 100, s.image.jpegQuality)
                   ? std::string()
                   : cli::rangeMessage("--quality", 1, 100);
    case 'r':
        return cli::parseResolution("--dpi", value, s.xDpi, s.yDpi);
    case kOptScaleTo:
        if (!cli::parseInteger(value, 1, kMaxScalePixels, s.scaleToX)) {
            return cli::rangeMessage("--scale-to", 1, kMaxScalePixels);
        }
        // Both sides get N and the box flag makes resolutionsOf scale by the longer one. With
        // --scale-to 800 a page of 612 x 792 points gets floor(800 * 72 / 792) = 72 dots per inch
        // on both axes.
        s.scaleToY = s.scaleToX;
        s.scaleToBox = true;
        return {};
    case 'x':
    case 'y':
        // The key selects the field to fill and the option named in the message, since both
        // letters share this case.
        if (!cli::parseInteger(value, 1, kMaxScalePixels, key == 'x' ? s.scaleToX : s.scaleToY)) {
            return cli::rangeMessage(key == 'x' ? "--scale-to-x" : "--scale-to-y", 1,
                                     kMaxScalePixels);
        }
        // Ends an earlier --scale-to but keeps its value for the other side: --scale-to 800 -x 400
        // leaves 400 by 800, each side scaled on its own.
        s.scaleToBox = false;
        return {};
    case kOptGray:
        choices.gray = true;
        return {};
    case kOptMono:
        choices.mono = true;
        return {};
    case kOptBits:
        // The range alone would let depths such as 2 or 12 through, hence the list. 0 cannot be
        // asked for, because in s.bits it means that no depth was given.
        if (!cli::parseInteger(value, 1, 32, s.bits) ||
            (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 16 && s.bits != 24 &&
             s.bits != 32)) {
            return "--bits needs 1, 4, 8, 16, 24 or 32";
        }
        return {};
    case kOptAntialias:
        s.antialias = true;
        return {};
    case kOptNoAntialias:
        s.antialias = false;
        return {};
    case kOptNoCieColor:
        s.cieColor = false;
        return {};
    case kOptNoFontPath:
        s.fontPath = false;
        return {};
    case 'j':
        return cli::parseInteger(value, 1, kMaxWorkers, s.workers)
                   ? std::string()
                   : cli::rangeMessage("--jobs", 1, kMaxWorkers);
    case kOptTimeout:
        // The range given to parseDecimal includes 0, so the second test excludes it: runRender
        // multiplies this value by a page count, and 0 would leave a worker no time at all.
        if (!cli::parseDecimal(value, 0, kMaxTimeoutSeconds, s.pageTimeoutSeconds) ||
            !(s.pageTimeoutSeconds > 0)) {
            return "--timeout needs a number of seconds above 0 (such as 30 or 2.5)";
        }
        return {};
    default:
        // Also reached by a key that is in kOptions but has no case above.
        return "unknown option";
    }
}

// The settings checked together, once every option is known.
std::string checkSettings(RenderSettings& s, const RenderChoices& choices) {
    if (s.output.empty()) {
        return "name the output with -o (a file, a template such as out-%d.png, or -)";
    }
    // The length has to stay below the size of the field in RenderOptions, which leaves a byte for
    // the terminating zero. The 63 in the message is written out and must follow that size.
    if (s.password.size() >= sizeof(RenderOptions{}.password)) {
        return "a password for reading may have at most 63 bytes";
    }
    if (choices.gray && choices.mono) {
        return "--gray and --mono exclude each other";
    }
    std::string message;
    // Standard output has no name to parse, so s.names stays as it was; the name check below
    // relies on this step having run for every other output.
    if (s.output != "-" && !s.names.parse(s.output, &message)) {
        return message;
    }
    // Without --format the type comes from the extension, which "-" does not have. The extension
    // is read from names.sample(), not from the raw template.
    if (!choices.format) {
        if (s.output == "-") {
            return "name the format of standard output with --format";
        }
        if (!kernelImageOptionsOfName(s.names.sample().c_str(), &s.image)) {
            return "the output name has no image extension (.png, .ppm, .pgm, .pbm, .tif, "
                   ".jpg): add one or give --format";
        }
    }
    // The colour is set only now because the format lookups fill s.image and could replace a
    // colour chosen earlier.
    if (choices.gray) {
        s.image.color = ImageColorGray;
    }
    // The second test covers a format that is black and white by itself, without --mono.
    if (choices.mono || s.image.color == ImageColorMono) {
        s.image.color = ImageColorMono;
        // A depth given with --bits is kept: --mono --bits 8 still renders at 8 bits.
        if (s.bits == 0) {
            s.bits = 1; // rendered as black and white, not thresholded from colour
        }
    }
    // One side alone marks the other with -1, and resolutionsOf then uses one resolution for both.
    // With -x 1000 a page 612 points wide gets floor(1000 * 72 / 612) = 117 dots per inch on both
    // axes. With neither side given both stay 0 and xDpi and yDpi apply.
    if (s.scaleToX != 0 && s.scaleToY == 0) {
        s.scaleToY = -1;
    } else if (s.scaleToY != 0 && s.scaleToX == 0) {
        s.scaleToX = -1;
    }
    return {};
}

} // namespace

// The parser feeds each option to handleOption and collects the remaining arguments as operands.
// Only with exactly one operand are the settings checked together, so a wrong number of files is
// reported before any conflict between options.
cli::ParseOutcome parseRenderArguments(int argc, char** argv, RenderSettings& settings) {
    RenderChoices choices;
    std::vector<const char*> operands;
    // A colon after a letter means that the option takes a value.
    const cli::CommandSyntax syntax{"render", kRenderHelp, kOptions, "o:r:x:y:j:"};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax,
        [&](int key, const char* value) { return handleOption(settings, choices, key, value); },
        operands);
    // Help and errors leave before the operands are counted, so help needs no file name.
    if (outcome != cli::ParseOutcome::Run) {
        return outcome;
    }
    std::string message;
    if (operands.empty()) {
        message = "name the file to render (or - for standard input)";
    } else if (operands.size() > 1) {
        message = std::string("one input file at a time: '") + operands[1] + "' is one too many";
    } else {
        settings.input = operands.front();
        message = checkSettings(settings, choices);
    }
    if (!message.empty()) {
        (void)cli::reportUsageError("render", message);
        // The message is already on stderr; the caller only turns the outcome into an exit status.
        return cli::ParseOutcome::UsageError;
    }
    return cli::ParseOutcome::Run;
}
