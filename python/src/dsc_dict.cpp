// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/dsc_dict.h"

#include "dsc/dsc_messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace py = pybind11;

namespace pybinding {

namespace {

// A float as its shortest decimal form (0.1, not 0.10000000149011612).
py::float_ real(float value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(value));
    return py::float_(std::strtod(digits, nullptr));
}

py::object text(const char* value) {
    if (value == nullptr) {
        return py::none();
    }
    // The comments are bytes of the document; what is not UTF-8 shows as
    // the replacement character.
    PyObject* decoded =
        PyUnicode_DecodeUTF8(value, static_cast<Py_ssize_t>(std::strlen(value)), "replace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(decoded);
}

py::object box(const DscBoundingBox* b) {
    if (b == nullptr) {
        return py::none();
    }
    py::dict out;
    out["llx"] = b->llx;
    out["lly"] = b->lly;
    out["urx"] = b->urx;
    out["ury"] = b->ury;
    return out;
}

py::object matrix(const DscMatrix* m) {
    if (m == nullptr) {
        return py::none();
    }
    py::dict out;
    out["a"] = real(m->a);
    out["b"] = real(m->b);
    out["c"] = real(m->c);
    out["d"] = real(m->d);
    return out;
}

py::object medium(const DscMedia* m) {
    if (m == nullptr) {
        return py::none();
    }
    py::dict out;
    out["name"] = text(m->name);
    out["width"] = real(m->width);
    out["height"] = real(m->height);
    out["weight"] = real(m->weight);
    out["colour"] = text(m->colour);
    out["type"] = text(m->type);
    out["mediaBox"] = box(m->mediaBox);
    return out;
}

py::object dosEpsHeader(const DscDosEpsHeader* h) {
    if (h == nullptr) {
        return py::none();
    }
    py::dict out;
    out["postScriptBegin"] = h->postScriptBegin;
    out["postScriptLength"] = h->postScriptLength;
    out["metafileBegin"] = h->metafileBegin;
    out["metafileLength"] = h->metafileLength;
    out["tiffBegin"] = h->tiffBegin;
    out["tiffLength"] = h->tiffLength;
    out["checksum"] = h->checksum;
    return out;
}

py::dict page(const DscPage& p) {
    py::dict out;
    out["label"] = text(p.label);
    out["ordinal"] = p.ordinal;
    out["begin"] = p.begin;
    out["end"] = p.end;
    out["orientation"] = p.orientation;
    out["media"] = medium(p.media);
    out["boundingBox"] = box(p.boundingBox);
    out["viewingOrientation"] = matrix(p.viewingOrientation);
    return out;
}

} // namespace

py::dict dscDict(const DscDocument& d) {
    py::dict out;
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
    py::list pages;
    for (uint32_t i = 0; i < d.pageCount; ++i) {
        pages.append(page(d.pages[i]));
    }
    out["pages"] = pages;
    out["mediaCount"] = d.mediaCount;
    py::list media;
    for (uint32_t i = 0; i < d.mediaCount; ++i) {
        media.append(medium(d.media[i]));
    }
    out["media"] = media;
    out["defaultMedia"] = medium(d.defaultMedia);
    out["dosEpsHeader"] = dosEpsHeader(d.dosEpsHeader);
    out["title"] = text(d.title);
    out["creator"] = text(d.creator);
    out["creationDate"] = text(d.creationDate);
    out["forWhom"] = text(d.forWhom);
    out["status"] = d.status;
    const char* section = sectionName(d.section);
    out["section"] = text(section);
    out["postScriptEnd"] = d.postScriptEnd;
    out["lineNumber"] = d.lineNumber;
    return out;
}

} // namespace pybinding
