// pdffilter dsc FILE: the parsed DSC comments of a PostScript or EPS file
// as JSON, keyed by the field names of DscDocument.
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_scan.h"
#include "filter/abi/kernel_file.h"
#include "filter/abi/result.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDscUsage =
    "usage: pdffilter dsc [options] FILE\n"
    "  The DSC comments of a PostScript or EPS file as one JSON document. Only the\n"
    "  first 5120 bytes are parsed, as file information does, unless --all is given.\n"
    "\n"
    "  --all            parse the whole file\n"
    "  --json           JSON output (the only form; accepted for symmetry with info)\n"
    "  -q, --quiet      no warnings\n"
    "  -v, --verbose    name the filter's result codes in messages\n"
    "  -h, --help       show this text\n";

enum Key { KeyAll = 256, KeyJson };

constexpr option kDscOptions[] = {
    {"all", no_argument, nullptr, KeyAll},
    {"json", no_argument, nullptr, KeyJson},
};

// A float as its shortest decimal form ("0.1", not 0.10000000149011612).
Json real(float value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(value));
    return std::strtod(digits, nullptr);
}

Json text(const char* value) {
    return value == nullptr ? Json(nullptr) : Json(cli::validUtf8(value));
}

Json box(const DscBoundingBox* b) {
    if (b == nullptr) {
        return nullptr;
    }
    return Json{{"llx", b->llx}, {"lly", b->lly}, {"urx", b->urx}, {"ury", b->ury}};
}

Json matrix(const DscMatrix* m) {
    if (m == nullptr) {
        return nullptr;
    }
    return Json{{"a", real(m->a)}, {"b", real(m->b)}, {"c", real(m->c)}, {"d", real(m->d)}};
}

Json medium(const DscMedia* m) {
    if (m == nullptr) {
        return nullptr;
    }
    return Json{{"name", text(m->name)},       {"width", real(m->width)},
                {"height", real(m->height)},   {"weight", real(m->weight)},
                {"colour", text(m->colour)},   {"type", text(m->type)},
                {"mediaBox", box(m->mediaBox)}};
}

Json dosEpsHeader(const DscDosEpsHeader* h) {
    if (h == nullptr) {
        return nullptr;
    }
    return Json{{"postScriptBegin", h->postScriptBegin},
                {"postScriptLength", h->postScriptLength},
                {"metafileBegin", h->metafileBegin},
                {"metafileLength", h->metafileLength},
                {"tiffBegin", h->tiffBegin},
                {"tiffLength", h->tiffLength},
                {"checksum", h->checksum}};
}

Json document(const char* name, const DscDocument& d) {
    Json out;
    out["schemaVersion"] = cli::kJsonSchemaVersion;
    cli::putFileName(out, name);
    out["isDsc"] = d.isDsc != 0;
    out["hasCtrlD"] = d.hasCtrlD != 0;
    out["hasPjl"] = d.hasPjl != 0;
    out["isEpsf"] = d.isEpsf != 0;
    out["isPdf"] = d.isPdf != 0;
    out["firstLine"] = text(d.firstLine);
    out["languageLevel"] = d.languageLevel;
    out["dataKind"] = d.dataKind;
    out["beginComments"] = d.beginComments;
    out["endComments"] = d.endComments;
    out["beginPreview"] = d.beginPreview;
    out["endPreview"] = d.endPreview;
    out["beginDefaults"] = d.beginDefaults;
    out["endDefaults"] = d.endDefaults;
    out["beginProlog"] = d.beginProlog;
    out["endProlog"] = d.endProlog;
    out["beginSetup"] = d.beginSetup;
    out["endSetup"] = d.endSetup;
    out["beginTrailer"] = d.beginTrailer;
    out["endTrailer"] = d.endTrailer;
    out["boundingBox"] = box(d.boundingBox);
    out["defaultPageBoundingBox"] = box(d.defaultPageBoundingBox);
    out["pagesDeclared"] = d.pagesDeclared;
    out["pageCount"] = d.pageCount;
    out["pageOrder"] = d.pageOrder;
    out["orientation"] = d.orientation;
    out["viewingOrientation"] = matrix(d.viewingOrientation);
    Json pages = Json::array();
    for (uint32_t i = 0; i < d.pageCount; ++i) {
        const DscPage& page = d.pages[i];
        pages.push_back(Json{{"label", text(page.label)},
                             {"ordinal", page.ordinal},
                             {"begin", page.begin},
                             {"end", page.end},
                             {"orientation", page.orientation},
                             {"media", medium(page.media)},
                             {"boundingBox", box(page.boundingBox)},
                             {"viewingOrientation", matrix(page.viewingOrientation)}});
    }
    out["pages"] = std::move(pages);
    out["mediaCount"] = d.mediaCount;
    Json media = Json::array();
    for (uint32_t i = 0; i < d.mediaCount; ++i) {
        media.push_back(medium(d.media[i]));
    }
    out["media"] = std::move(media);
    out["defaultMedia"] = medium(d.defaultMedia);
    out["dosEpsHeader"] = dosEpsHeader(d.dosEpsHeader);
    out["title"] = text(d.title);
    out["creator"] = text(d.creator);
    out["creationDate"] = text(d.creationDate);
    out["forWhom"] = text(d.forWhom);
    out["status"] = d.status;
    out["section"] = text(sectionName(d.section));
    out["postScriptEnd"] = d.postScriptEnd;
    out["lineNumber"] = d.lineNumber;
    return out;
}

} // namespace

int runDsc(int argc, char** argv) {
    bool all = false;
    std::vector<const char*> files;
    const cli::CommandSyntax syntax{"dsc", kDscUsage, kDscOptions};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax,
        [&](int key, const char*) {
            if (key == KeyAll) {
                all = true;
            }
            return std::string();
        },
        files);
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (files.size() != 1) {
        return cli::reportUsageError("dsc", "give one file");
    }
    const char* name = files.front();
    const std::string onDisk = diskFileName(name);
    KernelFile file = KernelFile::open(onDisk.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        cli::reportError(name, cli::openFailure(name));
        return kExitFailure;
    }
    DscDocument* parsed = nullptr;
    const Result result = all ? dscScanBlocks(file.handle(), kDscScanWholeFile, &parsed)
                              : dscScanFile(file.handle(), &parsed);
    if (!result.ok()) {
        cli::reportError(name, std::string("the DSC comments cannot be read: ") +
                                   resultMessage(result.code()) +
                                   cli::resultSuffix(result.code(), "dscScan"));
        return kExitFailure;
    }
    const Json json = document(name, *parsed);
    dscDestroy(parsed);
    cli::printJson(json);
    return kExitSuccess;
}
