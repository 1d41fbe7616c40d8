// SPDX-License-Identifier: AGPL-3.0-or-later
// Helpers of the DSC parser tests: parsing a stream in chosen pieces, a
// text form of a whole document for comparisons, and hooks that record
// messages and questions.
#pragma once

#include "dsc/dsc_parser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dsctest {

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using Document = std::unique_ptr<DscDocument, DocumentRelease>;

// Records what the parser says and answers its questions (1 unless an
// answer is set for the question).
struct Listener {
    std::vector<std::string> messages;
    std::vector<int32_t> questions;
    std::vector<std::string> questionTexts;
    std::map<int32_t, int32_t> answers;

    // Installs the hooks on a fresh document.
    void attach(DscDocument* document);
    [[nodiscard]] int count(int32_t question) const;
};

// Gives the size of the next piece (at least 1).
using PieceSizes = std::function<size_t()>;
PieceSizes wholePieces();
PieceSizes fixedPieces(size_t size);
PieceSizes randomPieces(uint32_t seed, size_t largest);

// Creates a document, feeds the stream in pieces (stopping once a feed
// gives 1 or less than 0), then finishes it when asked. With a listener
// the hooks are installed first.
Document parse(std::string_view stream, const PieceSizes& pieces = wholePieces(),
               bool finish = true, Listener* listener = nullptr);

// Every field of the document, the pages and media included, as text.
std::string describe(const DscDocument& document);

} // namespace dsctest
