// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdf_fixture.h"

#include <cstdio>
#include <cstring>

namespace fixture {

// Assembles complete PDF files in memory from a PdfLayout. buildPdf first collects the object
// bodies in a fixed order (catalog, page tree, pages, extra objects, encryption dictionary) and
// then writes them out, noting where each begins for the cross-reference table. An object's number
// is its place in that order, and references are written as plain numbers, so a change of order
// breaks /Kids, firstExtraObject and the trailer together. This identifier goes both into the user
// entry's computation and into the trailer's /ID; the two must agree for a reader to derive the
// same key.
const Digest16 kFixtureId = {0x0a, 0x5e, 0x3c, 0x9f, 0x82, 0xb1, 0xd4, 0xe0,
                             0x7f, 0x6c, 0x29, 0xa8, 0xe5, 0x3b, 0x1d, 0x0f};

namespace {

// A count below N writes a shortened string, which is how a malformed /O comes about; count must
// not exceed N.
template <size_t N> std::string hexString(const std::array<uint8_t, N>& bytes, size_t count = N) {
    std::string out = "<";
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out + ">";
}

std::string pageObject(const PageSpec& page) {
    std::string out = "<< /Type /Page /Parent 2 0 R";
    if (!page.mediaBox.empty()) {
        out += " /MediaBox " + page.mediaBox;
    }
    if (!page.cropBox.empty()) {
        out += " /CropBox " + page.cropBox;
    }
    if (!page.rotate.empty()) {
        out += " /Rotate " + page.rotate;
    }
    if (!page.resources.empty()) {
        out += " /Resources " + page.resources;
    }
    return out + " >>";
}

std::string encryptObject(const Encryption& e) {
    // An explicit length wins; otherwise revision 2 takes 5 bytes, written as /Length 40, and
    // other revisions 16, written as /Length 128.
    const int keyLength = e.keyLength != 0 ? e.keyLength : e.revision == 2 ? 5 : 16;
    // Without an owner password the user password takes its place. The owner entry has to exist
    // first, since the user entry is computed from it.
    const Entry32 owner = computeOwnerEntry(
        e.ownerPassword.empty() ? e.userPassword : e.ownerPassword,
        e.userPassword.empty() ? std::string_view("") : e.userPassword, e.revision, keyLength);
    const Entry32 user =
        computeUserEntry(e.userPassword.empty() ? std::string_view("") : e.userPassword, owner,
                         e.permissions, kFixtureId, e.revision, keyLength);
    char tail[128];
    std::snprintf(tail, sizeof tail, " /P %d /V %d", e.permissions, e.revision == 2 ? 1 : 2);
    std::string length;
    if (e.writeLength) {
        length = " /Length " + std::to_string(keyLength * 8);
    }
    return "<< /Filter /Standard /R " + std::to_string(e.revision) + " /O " +
           hexString(owner, static_cast<size_t>(e.ownerEntryLength)) + " /U " + hexString(user) +
           tail + length + " >>";
}

} // namespace

int firstExtraObject(int pageCount) {
    // Objects 1 and 2 are the catalog and the page tree, and the pages start at 3: two pages take
    // 3 and 4, so the first extra object is 5.
    return 3 + pageCount;
}

std::string imageObject(int bitsPerComponent, const std::string& colorSpace) {
    return "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent " +
           std::to_string(bitsPerComponent) + " /ColorSpace " + colorSpace +
           " /Length 1 >>\nstream\n\x7f\nendstream";
}

std::string imageResources(const std::string& name, int objectNumber, const std::string& procSet) {
    return "<< /ProcSet " + procSet + " /XObject << /" + name + " " + std::to_string(objectNumber) +
           " 0 R >> >>";
}

Bytes buildPdf(const PdfLayout& spec) {
    std::string out;
    if (spec.ownHeader) {
        // The two lines take 9 and 14 bytes, so the zeros fill bytes 23 to 38 and the length lands
        // in the last four of them.
        out = "%PDF-1.2\n%dhi9hklfrp25\n";
        out.append(16, '\0'); // the four header fields; the length goes in at 35
        out += "\n";
    } else {
        out = "%PDF-" + spec.version + "\n%\xe2\xe3\xcf\xd3\n";
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < spec.pages.size(); ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
    }
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(spec.pages.size()) + " >>");
    for (const PageSpec& page : spec.pages) {
        objects.push_back(pageObject(page));
    }
    for (const std::string& extra : spec.extraObjects) {
        objects.push_back(extra);
    }
    if (spec.encrypted) {
        // Stays the last object added, because the trailer names it by the total number of
        // objects.
        objects.push_back(encryptObject(spec.encryption));
    }
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number, as the table
        // requires.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One more than the number of objects, since the free entry 0 is counted too.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (const size_t offset : offsets) {
        // Table entries have a fixed width of 20 bytes, the space before the line end included;
        // readers find an entry by multiplying.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
    if (spec.encrypted) {
        out += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [" +
               hexString(kFixtureId) + " " + hexString(Digest16{}) + "]";
    }
    out += spec.trailerEntries + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Bytes bytes(out.begin(), out.end());
    if (spec.ownHeader) {
        // The size is known just now, and overwriting the reserved zeros moves no offset. The low
        // byte goes first: a length of 0x0234 is stored as 34 02 00 00.
        const auto length = static_cast<uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i) {
            bytes[35 + i] = static_cast<uint8_t>(length >> (8 * i));
        }
    }
    return bytes;
}

} // namespace fixture
