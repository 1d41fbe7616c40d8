// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter info FILE... : what fltInfo tells the kernel about each file,
// as text or as JSON. The file is opened through the kernel and described
// by a FileInfoRequest built as the kernel builds it.
#include "base/result.h"
#include "cli/commands.h"
#include "cli/file_facts.h"
#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/page_list.h"
#include "host/document.h"
#include "host/error.h"
#include <pdffilter/records.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kInfoUsage =
    "usage: pdffilter info [options] FILE...\n"
    "  Tells the format, the page count and the size of a page of each file.\n"
    "\n"
    "  --dpi X[xY]             resolution in dots per inch (default 150)\n"
    "  --bits N                depth to ask for: 1, 4, 8 or 24 (default: the filter chooses)\n"
    "  --page N                page to describe (default 1)\n"
    "  --pages                 also the size of every page (PostScript pages may have their own)\n"
    "  --password P            password of an encrypted PDF (at most 63 bytes)\n"
    "  --password-file F       the password is the first line of file F\n"
    "  --password-env NAME     the password is in the environment variable NAME\n"
    "  --json                  one JSON document with an entry per file\n"
    "  -q, --quiet             no warnings\n"
    "  -v, --verbose           name the filter's result codes in messages\n"
    "  -h, --help              show this text\n"
    "\n"
    "Exit status: 0 when every file was described, 1 when one was not, 2 usage error.\n";

enum Key {
    KeyDpi = 256,
    KeyBits,
    KeyPage,
    KeyEveryPage,
    KeyJson,
    KeyPassword,
    KeyPasswordFile,
    KeyPasswordEnv
};

constexpr option kInfoOptions[] = {
    {"dpi", required_argument, nullptr, KeyDpi},
    {"bits", required_argument, nullptr, KeyBits},
    {"page", required_argument, nullptr, KeyPage},
    {"pages", no_argument, nullptr, KeyEveryPage},
    {"json", no_argument, nullptr, KeyJson},
    {"password", required_argument, nullptr, KeyPassword},
    {"password-file", required_argument, nullptr, KeyPasswordFile},
    {"password-env", required_argument, nullptr, KeyPasswordEnv},
};

struct InfoSettings {
    cli::InfoQuery query;
    bool json = false;
    bool everyPage = false;
    std::vector<const char*> files;
};

std::string handleOption(InfoSettings& settings, int key, const char* value) {
    std::string message;
    const cli::PasswordOption passwords[] = {{&settings.query.password, KeyPassword}};
    if (cli::handlePasswordOption(passwords, key, value, message)) {
        if (message.empty() && settings.query.password.size() >= sizeof(RenderOptions::password)) {
            message = "a password for reading may have at most 63 bytes";
        }
        return message;
    }
    switch (key) {
    case KeyDpi:
        return cli::parseResolution("--dpi", value, settings.query.xResolution,
                                    settings.query.yResolution);
    case KeyBits:
        if (!cli::parseInteger(value, 0, 32, settings.query.bitsPerPixel)) {
            return cli::rangeMessage("--bits", 0, 32);
        }
        return {};
    case KeyPage:
        if (!cli::parseInteger(value, 1, INT32_MAX, settings.query.page)) {
            return cli::rangeMessage("--page", 1, INT32_MAX);
        }
        return {};
    case KeyJson:
        settings.json = true;
        return {};
    case KeyEveryPage:
        settings.everyPage = true;
        return {};
    default:
        return "unknown option";
    }
}

// A page as fltInfo describes it at the asked resolution, and its size in
// points.
struct PageSize {
    FileInfo info;
    double widthPoints;
    double heightPoints;
};

struct Description {
    int32_t result = kResultOk.code();
    FileInfo info{};
    double widthPoints = 0; // the page's size in points, to a hundredth
    double heightPoints = 0;
    bool encrypted = false;
    bool ownFile = false;
    // The comments count the pages (always for a PDF); otherwise the page
    // count is fltInfo's one page, and rendering shows how many there are.
    bool pagesDeclared = true;
    std::vector<PageSize> pages; // with --pages: every page, in order
    std::string error;           // the user's words when result failed (or the page is missing)
};

// The pixel size at 7,200 dpi is the page's size in points (its MediaBox,
// or its bounding box) in hundredths, computed by the filter from the
// points themselves; converting the pixels at the asked resolution back
// would give their rounding (an A4 page at 150 dpi shows as 595.2 x 841.92).
// A page too large for a bitmap at that resolution still has its size
// filled in.
constexpr int32_t kPointsResolution = 7200;

// The size in points of page, whose FileInfo at the asked resolution is
// atResolution.
PageSize pageSizeOf(const host::Document& document, const cli::InfoQuery& query, int32_t page,
                    const FileInfo& atResolution) {
    host::LoadOptions fine;
    fine.xResolution = kPointsResolution;
    fine.yResolution = kPointsResolution;
    fine.bitsPerPixel = query.bitsPerPixel;
    fine.password = query.password;
    FileInfo info{};
    const int32_t result = document.describeInto(page, fine, info);
    const bool sized =
        info.width > 0 && info.height > 0 && (result >= 1 || result == kResultInvalidRequest);
    const auto points = [](int32_t pixels, int32_t resolution) {
        return static_cast<double>(static_cast<int64_t>(pixels * 7200.0 / resolution + 0.5)) /
               100.0;
    };
    PageSize size{atResolution, 0, 0};
    size.widthPoints =
        sized ? info.width / 100.0 : points(atResolution.width, atResolution.xResolution);
    size.heightPoints =
        sized ? info.height / 100.0 : points(atResolution.height, atResolution.yResolution);
    return size;
}

Description describe(const char* name, const cli::InfoQuery& query, bool everyPage) {
    Description d;
    host::LoadOptions options;
    options.xResolution = query.xResolution;
    options.yResolution = query.yResolution;
    options.bitsPerPixel = query.bitsPerPixel;
    options.password = query.password;
    const host::Document document = host::Document::open(name);
    d.result = document.describeInto(query.page, options, d.info);
    if (d.result >= 1 && d.info.format != kFormatPdf) {
        try {
            d.pagesDeclared = document.pageCountDeclared(options);
        } catch (const host::Error& error) {
            d.result = error.code();
        }
    }
    const bool pdf = cli::hasPdfSignature(name);
    d.encrypted = pdf && cli::hasEncryptEntry(name);
    d.ownFile = pdf && cli::isOwnFileOnDisk(name);
    if (d.result == kResultCannotOpen) {
        d.error = cli::openFailure(name);
    } else if (d.result < 1 && d.encrypted && query.password.empty()) {
        d.error = "the file is encrypted: give --password" + cli::resultSuffix(d.result, "fltInfo");
    } else if (d.result == kResultInvalidRequest && d.info.width > 0 && d.info.height > 0) {
        d.error = cli::pageTooLargeMessage(d.info.width, d.info.height) +
                  cli::resultSuffix(d.result, "fltInfo");
    } else if (d.result < 1) {
        d.error = cli::describeResult(d.result, "fltInfo", cli::Activity::Reading);
    } else if (query.page > d.info.totalPages && d.pagesDeclared) {
        // The filter answers for its last page; the user asked for one that
        // is not there.
        d.result = kResultInvalidRequest.code();
        d.error = cli::noSuchPageMessage(query.page, d.info.totalPages);
    }
    if (d.result >= 1) {
        const PageSize size = pageSizeOf(document, query, query.page, d.info);
        d.widthPoints = size.widthPoints;
        d.heightPoints = size.heightPoints;
    }
    // Each page as fltInfo describes it: the pages of a PostScript file may
    // give their own sizes.
    for (int32_t page = 1; everyPage && d.result >= 1 && page <= d.info.totalPages; ++page) {
        FileInfo info{};
        if (const int32_t described = document.describeInto(page, options, info); described < 1) {
            d.result = described;
            d.error = cli::describeResult(described, "fltInfo", cli::Activity::Reading);
            break;
        }
        d.pages.push_back(pageSizeOf(document, query, page, info));
    }
    return d;
}

void printText(const char* name, const Description& d) {
    if (d.result < 1) {
        cli::reportError(name, d.error);
        return;
    }
    const FileInfo& info = d.info;
    const std::string count = d.pagesDeclared ? std::to_string(info.totalPages) +
                                                    (info.totalPages == 1 ? " page" : " pages")
                                              : std::string("page count not declared");
    std::printf("%s: %s%s%s, %s, page %d: %d x %d pixels (%g x %g pt) at %d x %d dpi, "
                "%d bits per pixel, image size %d bytes\n",
                name, cli::formatName(info.format), d.encrypted ? ", encrypted" : "",
                d.ownFile ? ", written by pdffilter" : "", count.c_str(), info.pageNumber,
                info.width, info.height, d.widthPoints, d.heightPoints, info.xResolution,
                info.yResolution, info.bitsPerPixel, info.imageSize);
    for (const PageSize& page : d.pages) {
        std::printf("  page %d: %d x %d pixels (%g x %g pt)\n", page.info.pageNumber,
                    page.info.width, page.info.height, page.widthPoints, page.heightPoints);
    }
}

nlohmann::ordered_json jsonEntry(const char* name, const Description& d) {
    nlohmann::ordered_json entry;
    cli::putFileName(entry, name);
    entry["ok"] = d.result >= 1;
    if (d.result < 1) {
        entry["error"] = d.error;
        entry["result"] = d.result;
        if (d.result != kResultCannotOpen) {
            entry["encrypted"] = d.encrypted;
        }
        return entry;
    }
    const FileInfo& info = d.info;
    entry["format"] = cli::formatName(info.format);
    entry["formatCode"] = info.format;
    entry["encrypted"] = d.encrypted;
    entry["writtenByPdffilter"] = d.ownFile;
    entry["totalPages"] = info.totalPages;
    // Without a declared count totalPages is fltInfo's one page, not the
    // program's.
    entry["pagesDeclared"] = d.pagesDeclared;
    entry["pageNumber"] = info.pageNumber;
    entry["width"] = info.width;
    entry["height"] = info.height;
    entry["widthPoints"] = d.widthPoints;
    entry["heightPoints"] = d.heightPoints;
    entry["xResolution"] = info.xResolution;
    entry["yResolution"] = info.yResolution;
    entry["bitsPerPixel"] = info.bitsPerPixel;
    entry["imageSize"] = info.imageSize;
    if (!d.pages.empty()) {
        nlohmann::ordered_json pages = nlohmann::ordered_json::array();
        for (const PageSize& page : d.pages) {
            nlohmann::ordered_json one;
            one["pageNumber"] = page.info.pageNumber;
            one["width"] = page.info.width;
            one["height"] = page.info.height;
            one["widthPoints"] = page.widthPoints;
            one["heightPoints"] = page.heightPoints;
            pages.push_back(std::move(one));
        }
        entry["pages"] = std::move(pages);
    }
    return entry;
}

} // namespace

int runInfo(int argc, char** argv) {
    InfoSettings settings;
    const cli::CommandSyntax syntax{"info", kInfoUsage, kInfoOptions};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax,
        [&](int key, const char* value) { return handleOption(settings, key, value); },
        settings.files);
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (settings.files.empty()) {
        return cli::reportUsageError("info", "no file given");
    }
    int status = kExitSuccess;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const char* name : settings.files) {
        const Description d = describe(name, settings.query, settings.everyPage);
        if (d.result < 1) {
            status = kExitFailure;
        }
        if (settings.json) {
            files.push_back(jsonEntry(name, d));
            if (d.result < 1) {
                cli::reportError(name, d.error);
            }
        } else {
            printText(name, d);
        }
    }
    if (settings.json) {
        nlohmann::ordered_json document;
        document["schemaVersion"] = cli::kJsonSchemaVersion;
        document["files"] = std::move(files);
        cli::printJson(document);
    }
    return status;
}
