// pdffilter dsc FILE [--all]: the parsed DSC comments of a PostScript or EPS
// file as JSON, keyed by the field names of DscDocument.
#include "cli/commands.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_scan.h"
#include "filter/abi/kernel_file.h"
#include "filter/abi/result.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Builds the JSON text; bytes outside printable ASCII are written as
// \u00XX (each byte read as Latin-1), so any input gives valid JSON.
class JsonWriter {
  public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(const char* name) {
        separate();
        quoted(name);
        out_ += ": ";
        afterKey_ = true;
    }
    void number(int64_t value) {
        separate();
        out_ += std::to_string(value);
    }
    void real(float value) {
        separate();
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        out_ += text;
    }
    void text(const char* value) {
        separate();
        if (value == nullptr) {
            out_ += "null";
        } else {
            quoted(value);
        }
    }
    void null() {
        separate();
        out_ += "null";
    }
    const std::string& result() const { return out_; }

  private:
    void open(char bracket) {
        separate();
        out_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) {
            newline();
        }
        out_ += bracket;
        first_ = false;
    }
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_) {
            out_ += ',';
        }
        if (depth_ > 0) {
            newline();
        }
        first_ = false;
    }
    void newline() {
        out_ += '\n';
        out_.append(static_cast<size_t>(depth_) * 2, ' ');
    }
    void quoted(const char* value) {
        out_ += '"';
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p) {
            if (*p == '"' || *p == '\\') {
                out_ += '\\';
                out_ += static_cast<char>(*p);
            } else if (*p >= 0x20 && *p < 0x7f) {
                out_ += static_cast<char>(*p);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
                out_ += escaped;
            }
        }
        out_ += '"';
    }

    std::string out_;
    int depth_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
};

void writeBox(JsonWriter& json, const char* name, const DscBoundingBox* box) {
    json.key(name);
    if (box == nullptr) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("llx");
    json.number(box->llx);
    json.key("lly");
    json.number(box->lly);
    json.key("urx");
    json.number(box->urx);
    json.key("ury");
    json.number(box->ury);
    json.endObject();
}

void writeMatrix(JsonWriter& json, const char* name, const DscMatrix* matrix) {
    json.key(name);
    if (matrix == nullptr) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("a");
    json.real(matrix->a);
    json.key("b");
    json.real(matrix->b);
    json.key("c");
    json.real(matrix->c);
    json.key("d");
    json.real(matrix->d);
    json.endObject();
}

void writeMedia(JsonWriter& json, const DscMedia* medium) {
    if (medium == nullptr) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("name");
    json.text(medium->name);
    json.key("width");
    json.real(medium->width);
    json.key("height");
    json.real(medium->height);
    json.key("weight");
    json.real(medium->weight);
    json.key("colour");
    json.text(medium->colour);
    json.key("type");
    json.text(medium->type);
    writeBox(json, "mediaBox", medium->mediaBox);
    json.endObject();
}

void writeOffset(JsonWriter& json, const char* name, uint32_t value) {
    json.key(name);
    json.number(value);
}

void writeDocument(JsonWriter& json, const DscDocument& d) {
    json.beginObject();
    const auto flag = [&](const char* name, int32_t value) {
        json.key(name);
        json.number(value);
    };
    flag("isDsc", d.isDsc);
    flag("hasCtrlD", d.hasCtrlD);
    flag("hasPjl", d.hasPjl);
    flag("isEpsf", d.isEpsf);
    flag("isPdf", d.isPdf);
    json.key("firstLine");
    json.text(d.firstLine);
    flag("languageLevel", d.languageLevel);
    flag("dataKind", d.dataKind);
    writeOffset(json, "beginComments", d.beginComments);
    writeOffset(json, "endComments", d.endComments);
    writeOffset(json, "beginPreview", d.beginPreview);
    writeOffset(json, "endPreview", d.endPreview);
    writeOffset(json, "beginDefaults", d.beginDefaults);
    writeOffset(json, "endDefaults", d.endDefaults);
    writeOffset(json, "beginProlog", d.beginProlog);
    writeOffset(json, "endProlog", d.endProlog);
    writeOffset(json, "beginSetup", d.beginSetup);
    writeOffset(json, "endSetup", d.endSetup);
    writeOffset(json, "beginTrailer", d.beginTrailer);
    writeOffset(json, "endTrailer", d.endTrailer);
    writeBox(json, "boundingBox", d.boundingBox);
    writeBox(json, "defaultPageBoundingBox", d.defaultPageBoundingBox);
    flag("pagesDeclared", d.pagesDeclared);
    json.key("pageCount");
    json.number(d.pageCount);
    flag("pageOrder", d.pageOrder);
    flag("orientation", d.orientation);
    writeMatrix(json, "viewingOrientation", d.viewingOrientation);
    json.key("pages");
    json.beginArray();
    for (uint32_t i = 0; i < d.pageCount; ++i) {
        const DscPage& page = d.pages[i];
        json.beginObject();
        json.key("label");
        json.text(page.label);
        flag("ordinal", page.ordinal);
        writeOffset(json, "begin", page.begin);
        writeOffset(json, "end", page.end);
        flag("orientation", page.orientation);
        json.key("media");
        writeMedia(json, page.media);
        writeBox(json, "boundingBox", page.boundingBox);
        writeMatrix(json, "viewingOrientation", page.viewingOrientation);
        json.endObject();
    }
    json.endArray();
    json.key("mediaCount");
    json.number(d.mediaCount);
    json.key("media");
    json.beginArray();
    for (uint32_t i = 0; i < d.mediaCount; ++i) {
        writeMedia(json, d.media[i]);
    }
    json.endArray();
    json.key("defaultMedia");
    writeMedia(json, d.defaultMedia);
    json.key("dosEpsHeader");
    if (d.dosEpsHeader == nullptr) {
        json.null();
    } else {
        const DscDosEpsHeader& h = *d.dosEpsHeader;
        json.beginObject();
        writeOffset(json, "postScriptBegin", h.postScriptBegin);
        writeOffset(json, "postScriptLength", h.postScriptLength);
        writeOffset(json, "metafileBegin", h.metafileBegin);
        writeOffset(json, "metafileLength", h.metafileLength);
        writeOffset(json, "tiffBegin", h.tiffBegin);
        writeOffset(json, "tiffLength", h.tiffLength);
        writeOffset(json, "checksum", h.checksum);
        json.endObject();
    }
    json.key("title");
    json.text(d.title);
    json.key("creator");
    json.text(d.creator);
    json.key("creationDate");
    json.text(d.creationDate);
    json.key("forWhom");
    json.text(d.forWhom);
    flag("status", d.status);
    json.key("section");
    json.text(sectionName(d.section));
    writeOffset(json, "postScriptEnd", d.postScriptEnd);
    flag("lineNumber", d.lineNumber);
    json.endObject();
}

} // namespace

int runDsc(int argc, char** argv) {
    const char* name = nullptr;
    bool all = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            all = true;
        } else if (name == nullptr) {
            name = argv[i];
        } else {
            name = nullptr;
            break;
        }
    }
    if (name == nullptr) {
        std::fputs("usage: pdffilter dsc FILE [--all]\n", stderr);
        return kExitUsage;
    }
    KernelFile file = KernelFile::open(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        reportFileError(name, resultMessage(kResultCannotOpen));
        return kExitFailure;
    }
    DscDocument* document = nullptr;
    const int32_t result = all ? dscScanBlocks(file.handle(), kDscScanWholeFile, &document)
                               : dscScanFile(file.handle(), &document);
    if (result < 1) {
        char message[160];
        std::snprintf(message, sizeof message, "DSC scan failed (%d): %s", result,
                      resultMessage(result));
        reportFileError(name, message);
        return kExitFailure;
    }
    JsonWriter json;
    writeDocument(json, *document);
    dscDestroy(document);
    std::fputs(json.result().c_str(), stdout);
    std::fputc('\n', stdout);
    return kExitSuccess;
}
