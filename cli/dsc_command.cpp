// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter dsc FILE: the parsed DSC comments of a PostScript or EPS file
// as JSON, keyed by the field names of DscDocument.
#include "base/result.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "host/dsc_comments.h"
#include "host/dsc_members.h"
#include "host/error.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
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

// Values from 256 up stay clear of the single-character codes of the short options.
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

// A null pointer becomes JSON null, which keeps an absent comment apart from an empty one. The
// text goes through validUtf8 because a file's comments can hold any bytes, and the JSON library
// by default throws when it writes a string that is not UTF-8.
Json text(const char* value) {
    return value == nullptr ? Json(nullptr) : Json(cli::validUtf8(value));
}

// A member's value in JSON; a nested structure is an object of its own
// members (null when absent), and the pages an empty array, made while
// they are written (PageText).
template <class Value> Json value(const Value& v) {
    if constexpr (std::is_same_v<Value, float>) {
        return real(v);
    } else if constexpr (std::is_same_v<Value, const char*>) {
        return text(v);
    } else if constexpr (std::is_same_v<Value, host::DscPages>) {
        return Json::array();
    } else if constexpr (std::is_same_v<Value, host::DscMediaList>) {
        Json media = Json::array();
        for (const DscMedia* medium : v) {
            media.push_back(value(medium));
        }
        return media;
    } else if constexpr (std::is_pointer_v<Value>) {
        if (v == nullptr) {
            return nullptr;
        }
        Json out;
        host::forEachDscMember(
            *v, [&out](const char* key, const auto& member) { out[key] = value(member); });
        return out;
    } else {
        return v;
    }
}

// One page as printJson lays it out at indent spaces, member by member.
// The pages are most of a long document's text, so the numbers and the
// bounding box are written here; texts and members that hold reals go
// through the JSON library.
class PageText {
  public:
    PageText(std::string& out, size_t indent) : out_(out), indent_(indent) {}

    template <class Value> void operator()(const char* key, const Value& v) {
        out_ += first_ ? "{\n" : ",\n";
        first_ = false;
        out_.append(indent_ + 2, ' ');
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        if constexpr (std::is_integral_v<Value>) {
            out_ += std::to_string(v);
        } else if constexpr (std::is_same_v<Value, const DscBoundingBox*>) {
            if (v == nullptr) {
                out_ += "null";
            } else {
                PageText corners(out_, indent_ + 2);
                host::forEachDscMember(*v, corners);
                corners.close();
            }
        } else {
            cli::appendJson(out_, value(v), indent_ + 2);
        }
    }

    void close() {
        out_ += '\n';
        out_.append(indent_, ' ');
        out_ += '}';
    }

  private:
    std::string& out_;
    size_t indent_;
    bool first_ = true;
};

// The document without its pages, which can be many: they are made one at
// a time as they are written.
Json document(const char* name, const DscDocument& d) {
    Json out;
    out["schemaVersion"] = cli::kJsonSchemaVersion;
    cli::putFileName(out, name);
    host::forEachDscMember(
        d, [&out](const char* key, const auto& member) { out[key] = value(member); });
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
                                  PageText page(out, indent);
                                  host::forEachDscMember(parsed->pages[i], page);
                                  page.close();
                              });
    return kExitSuccess;
}
