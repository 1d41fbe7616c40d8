// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter dsc FILE: the parsed DSC comments of a PostScript or EPS file
// as JSON, keyed by the field names of DscDocument.
#include "base/result.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "dsc/dsc_messages.h"
#include "host/dsc_comments.h"
#include "host/error.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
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
    "  -h, --help       show this text\n"
    "\n"
    "Exit status: 0 when the comments were written, 1 when they were not, 2 usage error.\n";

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

void appendMember(std::string& out, const std::string& indent, const char* key) {
    out += ",\n";
    out += indent;
    out += '"';
    out += key;
    out += "\": ";
}

void appendNumber(std::string& out, const std::string& indent, const char* key, int64_t value) {
    appendMember(out, indent, key);
    out += std::to_string(value);
}

// One page as printJson lays it out at indent spaces. The pages are most of
// a long document's text, so the frequent members are written here; texts
// and members that hold reals go through the JSON library.
void appendPage(std::string& out, const DscPage& page, size_t indent) {
    const std::string inner(indent + 2, ' ');
    out += "{\n";
    out += inner;
    out += "\"label\": ";
    cli::appendJson(out, text(page.label), indent + 2);
    appendNumber(out, inner, "ordinal", page.ordinal);
    appendNumber(out, inner, "begin", page.begin);
    appendNumber(out, inner, "end", page.end);
    appendNumber(out, inner, "orientation", page.orientation);
    appendMember(out, inner, "media");
    cli::appendJson(out, medium(page.media), indent + 2);
    appendMember(out, inner, "boundingBox");
    if (const DscBoundingBox* b = page.boundingBox; b != nullptr) {
        const std::string corner(indent + 4, ' ');
        out += "{\n";
        out += corner;
        out += "\"llx\": ";
        out += std::to_string(b->llx);
        appendNumber(out, corner, "lly", b->lly);
        appendNumber(out, corner, "urx", b->urx);
        appendNumber(out, corner, "ury", b->ury);
        out += '\n';
        out += inner;
        out += '}';
    } else {
        out += "null";
    }
    appendMember(out, inner, "viewingOrientation");
    cli::appendJson(out, matrix(page.viewingOrientation), indent + 2);
    out += '\n';
    out.append(indent, ' ');
    out += '}';
}

// The document without its pages, which can be many: they are made one at
// a time as they are written.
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
    // The pages are made while they are written (page below).
    out["pages"] = Json::array();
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
    std::optional<host::DscComments> comments;
    try {
        comments.emplace(host::readDscComments(name, all));
    } catch (const host::Error& error) {
        if (error.code() == kResultCannotOpen && error.call() == "kernelFileOpen") {
            cli::reportError(name, cli::openFailure(name));
        } else {
            cli::reportError(name, std::string("the DSC comments cannot be read: ") +
                                       resultMessage(error.code()) +
                                       cli::resultSuffix(error.code(), "dscScan"));
        }
        return kExitFailure;
    }
    const DscDocument* parsed = &comments->document();
    const Json json = document(name, *parsed);
    cli::printJsonMakingArray(json, "pages", parsed->pageCount,
                              [parsed](size_t i, std::string& out, size_t indent) {
                                  appendPage(out, parsed->pages[i], indent);
                              });
    return kExitSuccess;
}
