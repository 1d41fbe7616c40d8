// SPDX-License-Identifier: AGPL-3.0-or-later
// The members of the parsed DSC comments as `pdffilter dsc` and the Python
// module show them: their camel-case names, in order, each with its value.
// One walk for every form the comments are shown in, so the forms cannot
// drift apart; each form says how a value looks in it.
//
// forEachDscMember(structure, put) calls put(name, value) for each member
// of the structure, value being one of:
//   bool                 a flag
//   int32_t, uint32_t    a number or offset
//   float                a real, of float precision
//   const char*          a text of the document's bytes, null when absent
//   a structure pointer  a nested structure (walked by its own overload),
//                        null when absent
//   DscPages             the pages, in the order met
//   DscMediaList         the media, each a DscMedia pointer
#pragma once

#include "dsc/dsc_document.h"
#include "dsc/dsc_messages.h"

#include <span>

namespace host {

using DscPages = std::span<const DscPage>;
using DscMediaList = std::span<const DscMedia* const>;

template <class Put> void forEachDscMember(const DscBoundingBox& box, Put&& put) {
    put("llx", box.llx);
    put("lly", box.lly);
    put("urx", box.urx);
    put("ury", box.ury);
}

template <class Put> void forEachDscMember(const DscMatrix& matrix, Put&& put) {
    put("a", matrix.a);
    put("b", matrix.b);
    put("c", matrix.c);
    put("d", matrix.d);
}

template <class Put> void forEachDscMember(const DscMedia& medium, Put&& put) {
    put("name", medium.name);
    put("width", medium.width);
    put("height", medium.height);
    put("weight", medium.weight);
    put("colour", medium.colour);
    put("type", medium.type);
    put("mediaBox", static_cast<const DscBoundingBox*>(medium.mediaBox));
}

template <class Put> void forEachDscMember(const DscDosEpsHeader& header, Put&& put) {
    put("postScriptBegin", header.postScriptBegin);
    put("postScriptLength", header.postScriptLength);
    put("metafileBegin", header.metafileBegin);
    put("metafileLength", header.metafileLength);
    put("tiffBegin", header.tiffBegin);
    put("tiffLength", header.tiffLength);
    put("checksum", header.checksum);
}

template <class Put> void forEachDscMember(const DscPage& page, Put&& put) {
    put("label", page.label);
    put("ordinal", page.ordinal);
    put("begin", page.begin);
    put("end", page.end);
    put("orientation", page.orientation);
    put("media", page.media);
    put("boundingBox", static_cast<const DscBoundingBox*>(page.boundingBox));
    put("viewingOrientation", static_cast<const DscMatrix*>(page.viewingOrientation));
}

template <class Put> void forEachDscMember(const DscDocument& document, Put&& put) {
    put("isDsc", document.isDsc != 0);
    put("hasCtrlD", document.hasCtrlD != 0);
    put("hasPjl", document.hasPjl != 0);
    put("isEpsf", document.isEpsf != 0);
    put("isPdf", document.isPdf != 0);
    put("firstLine", document.firstLine);
    put("languageLevel", document.languageLevel);
    put("dataKind", document.dataKind);
    put("beginComments", document.beginComments);
    put("endComments", document.endComments);
    put("beginPreview", document.beginPreview);
    put("endPreview", document.endPreview);
    put("beginDefaults", document.beginDefaults);
    put("endDefaults", document.endDefaults);
    put("beginProlog", document.beginProlog);
    put("endProlog", document.endProlog);
    put("beginSetup", document.beginSetup);
    put("endSetup", document.endSetup);
    put("beginTrailer", document.beginTrailer);
    put("endTrailer", document.endTrailer);
    put("boundingBox", static_cast<const DscBoundingBox*>(document.boundingBox));
    put("defaultPageBoundingBox",
        static_cast<const DscBoundingBox*>(document.defaultPageBoundingBox));
    put("pagesDeclared", document.pagesDeclared);
    put("pageCount", document.pageCount);
    put("pageOrder", document.pageOrder);
    put("orientation", document.orientation);
    put("viewingOrientation", static_cast<const DscMatrix*>(document.viewingOrientation));
    put("pages", DscPages(document.pages, document.pageCount));
    put("mediaCount", document.mediaCount);
    put("media", DscMediaList(document.media, document.mediaCount));
    put("defaultMedia", document.defaultMedia);
    put("dosEpsHeader", static_cast<const DscDosEpsHeader*>(document.dosEpsHeader));
    put("title", document.title);
    put("creator", document.creator);
    put("creationDate", document.creationDate);
    put("forWhom", document.forWhom);
    put("status", document.status);
    put("section", sectionName(document.section));
    put("postScriptEnd", document.postScriptEnd);
    put("lineNumber", document.lineNumber);
}

} // namespace host
