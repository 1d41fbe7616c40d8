#include "cli/render_options.h"

#include "filter/abi/records.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

const char* const kRenderHelp =
    "usage: pdffilter render [OPTIONS] FILE|- -o OUT\n"
    "Renders pages of a PDF, PostScript or EPS file as images (FILE - reads standard input).\n"
    "\n"
    "pages (default: every page):\n"
    "  --pages LIST          pages and ranges, e.g. 1,3-5,8- (8- runs to the end)\n"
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
    "  -r, --dpi X[xY]       resolution in dots per inch (default 150)\n"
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
    "  --password P          the PDF's password\n"
    "  --password-file F     the password from the first line of file F\n"
    "  --password-env NAME   the password from the environment variable NAME\n"
    "running:\n"
    "  -j, --jobs N          rendering processes (default: the processors of the machine)\n"
    "  --timeout S           seconds allowed per page (default 60); a process that takes\n"
    "                        longer is stopped and the pages it did not finish are removed\n"
    "  -q, --quiet           no progress and no notes\n"
    "  -v, --verbose         the filter's result codes in messages\n"
    "  -h, --help            show this text\n";

namespace {

enum LongOnly : int {
    kOptPages = 256,
    kOptPage,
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
    kOptPassword,
    kOptPasswordFile,
    kOptPasswordEnv,
    kOptTimeout,
};

const option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"pages", required_argument, nullptr, kOptPages},
    {"page", required_argument, nullptr, kOptPage},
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
    {"password", required_argument, nullptr, kOptPassword},
    {"password-file", required_argument, nullptr, kOptPasswordFile},
    {"password-env", required_argument, nullptr, kOptPasswordEnv},
    {"jobs", required_argument, nullptr, 'j'},
    {"timeout", required_argument, nullptr, kOptTimeout},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

bool number(const char* text, int64_t low, int64_t high, int32_t* value) {
    int64_t parsed = 0;
    if (!parseWholeNumber(text, low, high, &parsed)) {
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool parseDpi(const std::string& text, int32_t* x, int32_t* y) {
    const size_t cross = text.find('x');
    if (cross == std::string::npos) {
        return number(text.c_str(), 1, 10000, x) && number(text.c_str(), 1, 10000, y);
    }
    return number(text.substr(0, cross).c_str(), 1, 10000, x) &&
           number(text.substr(cross + 1).c_str(), 1, 10000, y);
}

// A decimal number of seconds above 0: digits with at most one point.
bool parseSeconds(const std::string& text, double* seconds) {
    size_t points = 0;
    for (const char c : text) {
        points += c == '.' ? 1 : 0;
        if ((c < '0' || c > '9') && c != '.') {
            return false;
        }
    }
    if (text.empty() || points > 1 || text == ".") {
        return false;
    }
    *seconds = std::strtod(text.c_str(), nullptr);
    return *seconds > 0 && *seconds <= 1e6;
}

bool passwordFromFile(const char* path, std::string* password, std::string* message) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *message =
            std::string("cannot read the password file ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, *password);
    if (!password->empty() && password->back() == '\r') {
        password->pop_back();
    }
    return true;
}

// The name that option index (or short character) c was given as, for
// messages.
std::string optionName(int c, int index) {
    if (index >= 0) {
        return std::string("--") + kOptions[index].name;
    }
    return std::string("-") + static_cast<char>(c);
}

} // namespace

ParseOutcome parseRenderArguments(int argc, char** argv, RenderSettings* s, std::string* message) {
    std::vector<char*> arguments;
    char program[] = "pdffilter render";
    arguments.push_back(program);
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    optind = 0; // a full new scan
    opterr = 0;
    const int count = static_cast<int>(arguments.size()) - 1;
    bool gray = false, mono = false, format = false;
    for (;;) {
        int index = -1;
        const int c = getopt_long(count, arguments.data(), ":o:r:x:y:j:qvh", kOptions, &index);
        if (c == -1) {
            break;
        }
        const std::string value = optarg != nullptr ? optarg : "";
        auto bad = [&](const char* what) {
            *message = "the value of " + optionName(c, index) + " must be " + what + ", not '" +
                       value + "'";
            return ParseOutcome::Usage;
        };
        switch (c) {
        case 'o':
            s->output = value;
            break;
        case kOptPage:
        case kOptPages:
            if (!parsePageList(value, &s->pages, message)) {
                return ParseOutcome::Usage;
            }
            break;
        case kOptFirst:
            if (!number(value.c_str(), 0, INT32_MAX, &s->firstPage)) {
                return bad("a page number");
            }
            break;
        case kOptLast:
            if (!number(value.c_str(), 0, INT32_MAX, &s->lastPage)) {
                return bad("a page number");
            }
            break;
        case kOptFormat:
            if (!kernelImageOptionsOfFormat(value.c_str(), &s->image)) {
                return bad("png, ppm, pgm, pbm, tiff or jpeg");
            }
            format = true;
            break;
        case kOptQuality:
            if (!number(value.c_str(), 1, 100, &s->image.jpegQuality)) {
                return bad("a number from 1 to 100");
            }
            break;
        case 'r':
            if (!parseDpi(value, &s->xDpi, &s->yDpi)) {
                return bad("dots per inch from 1 to 10000 (X or XxY)");
            }
            break;
        case kOptScaleTo:
            if (!number(value.c_str(), 1, 1000000, &s->scaleToX)) {
                return bad("a number of pixels");
            }
            s->scaleToY = s->scaleToX;
            s->scaleToBox = true;
            break;
        case 'x':
            if (!number(value.c_str(), 1, 1000000, &s->scaleToX)) {
                return bad("a number of pixels");
            }
            s->scaleToBox = false;
            break;
        case 'y':
            if (!number(value.c_str(), 1, 1000000, &s->scaleToY)) {
                return bad("a number of pixels");
            }
            s->scaleToBox = false;
            break;
        case kOptGray:
            gray = true;
            break;
        case kOptMono:
            mono = true;
            break;
        case kOptBits:
            if (value != "1" && value != "4" && value != "8" && value != "16" && value != "24" &&
                value != "32") {
                return bad("1, 4, 8, 16, 24 or 32");
            }
            s->bits = std::atoi(value.c_str());
            break;
        case kOptAntialias:
            s->antialias = true;
            break;
        case kOptNoAntialias:
            s->antialias = false;
            break;
        case kOptPassword:
            s->password = value;
            break;
        case kOptPasswordFile:
            if (!passwordFromFile(value.c_str(), &s->password, message)) {
                return ParseOutcome::Usage;
            }
            break;
        case kOptPasswordEnv: {
            const char* variable = std::getenv(value.c_str());
            if (variable == nullptr) {
                *message = "the environment variable " + value + " is not set";
                return ParseOutcome::Usage;
            }
            s->password = variable;
            break;
        }
        case 'j':
            if (!number(value.c_str(), 1, 1024, &s->workers)) {
                return bad("a number of processes from 1 to 1024");
            }
            break;
        case kOptTimeout:
            if (!parseSeconds(value, &s->pageTimeoutSeconds)) {
                return bad("a number of seconds above 0");
            }
            break;
        case 'q':
            s->quiet = true;
            break;
        case 'v':
            s->verbose = true;
            break;
        case 'h':
            return ParseOutcome::Help;
        case ':':
            *message = "the option " + std::string(arguments[static_cast<size_t>(optind) - 1]) +
                       " needs a value";
            return ParseOutcome::Usage;
        default: {
            const std::string given = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                  : arguments[static_cast<size_t>(optind) - 1];
            *message = "unknown option " + given;
            return ParseOutcome::Usage;
        }
        }
    }
    if (optind < count) {
        s->input = arguments[static_cast<size_t>(optind++)];
    }
    if (optind < count) {
        *message = std::string("one input file at a time: '") +
                   arguments[static_cast<size_t>(optind)] + "' is one too many";
        return ParseOutcome::Usage;
    }
    if (s->input.empty()) {
        *message = "name the file to render (or - for standard input)";
        return ParseOutcome::Usage;
    }
    if (s->output.empty()) {
        *message = "name the output with -o (a file, a template such as out-%d.png, or -)";
        return ParseOutcome::Usage;
    }
    if (s->password.size() >= sizeof(RenderOptions{}.password)) {
        *message = "a password may have at most 63 bytes";
        return ParseOutcome::Usage;
    }
    if (gray && mono) {
        *message = "--gray and --mono exclude each other";
        return ParseOutcome::Usage;
    }
    if (s->output != "-" && !s->names.parse(s->output, message)) {
        return ParseOutcome::Usage;
    }
    if (!format) {
        if (s->output == "-") {
            *message = "name the format of standard output with --format";
            return ParseOutcome::Usage;
        }
        if (!kernelImageOptionsOfName(s->names.sample().c_str(), &s->image)) {
            *message = "the output name has no image extension (.png, .ppm, .pgm, .pbm, .tif, "
                       ".jpg): add one or give --format";
            return ParseOutcome::Usage;
        }
    }
    if (gray) {
        s->image.color = ImageColorGray;
    }
    if (mono || s->image.color == ImageColorMono) {
        s->image.color = ImageColorMono;
        if (s->bits == 0) {
            s->bits = 1; // rendered as black and white, not thresholded from colour
        }
    }
    if (s->scaleToX != 0 && s->scaleToY == 0) {
        s->scaleToY = -1;
    } else if (s->scaleToY != 0 && s->scaleToX == 0) {
        s->scaleToX = -1;
    }
    return ParseOutcome::Run;
}
