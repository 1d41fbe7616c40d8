// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target for the DSC parser: arbitrary bytes, fed in arbitrary pieces
// through create, feed, finish and destroy, optionally with message and
// decision hooks and with allocations that fail.
//
// Input layout: byte 0 chooses the mode, byte 1 seeds the piece sizes, the
// answers and the failing allocation; the rest is the stream.
//
// One mode checks a property instead: a stream without PJL, Ctrl-Z, DOS EPS
// header and lines of 4096 bytes or more gives the same document whether it
// is fed in one piece or in small ones.
#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"
#include "dsc_test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct FuzzState {
    uint32_t random;
    uint32_t allocations;
    uint32_t failAt;
    size_t messageBytes;
};

uint32_t nextRandom(FuzzState* state) {
    state->random = state->random * 1103515245u + 12345u;
    return state->random >> 16;
}

void onMessage(uintptr_t callerData, const char* text) {
    auto* state = reinterpret_cast<FuzzState*>(callerData);
    state->messageBytes += std::strlen(text);
}

int32_t onQuestion(uintptr_t callerData, DscDocument*, int32_t, const char* text, uint32_t length) {
    auto* state = reinterpret_cast<FuzzState*>(callerData);
    // Reading the text shows a bad pointer or length to the sanitizers.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum += static_cast<uint8_t>(text[i]);
    }
    state->messageBytes += sum & 1;
    static constexpr int32_t kAnswers[] = {0, 1, 2, 3, -1, 1, 1, 0};
    return kAnswers[nextRandom(state) % 8];
}

void* onAllocate(uintptr_t context, size_t size) {
    auto* state = reinterpret_cast<FuzzState*>(context);
    if (++state->allocations == state->failAt) {
        return nullptr;
    }
    return std::malloc(size);
}

void onFree(uintptr_t, void* block) {
    std::free(block);
}

size_t pieceSize(FuzzState* state, uint8_t mode) {
    switch (mode & 3) {
    case 0:
        return SIZE_MAX;
    case 1:
        return 1;
    case 2:
        return 1 + nextRandom(state) % 64;
    default:
        return 1 + nextRandom(state) % 9000;
    }
}

void feedPieces(const uint8_t* data, size_t size, uint8_t mode, uint8_t seed) {
    FuzzState state{seed, 0, 0, 0};
    DscDocument* document = dscCreate(reinterpret_cast<uintptr_t>(&state));
    if (document == nullptr) {
        return;
    }
    if (mode & 4) {
        document->messageHook = onMessage;
    }
    if (mode & 8) {
        document->decisionHook = onQuestion;
    }
    if (mode & 16) {
        state.failAt = 1 + seed % 32;
        document->memoryContext = reinterpret_cast<uintptr_t>(&state);
        document->allocHook = onAllocate;
        document->freeHook = onFree;
    }
    size_t position = 0;
    bool gaveUp = false;
    while (position < size) {
        size_t n = pieceSize(&state, mode);
        if (n > size - position) {
            n = size - position;
        }
        const int32_t result = dscFeed(document, data + position, static_cast<uint32_t>(n));
        position += n;
        if (result < 0) {
            gaveUp = true;
            break;
        }
        if (result == 1) {
            break;
        }
    }
    if (!gaveUp) {
        (void)dscFinish(document);
        if (mode & 32) {
            dscReset(document); // a reset record parses again from the start
            (void)dscFeed(document, data, static_cast<uint32_t>(size));
            (void)dscFinish(document);
        }
    }
    dscDestroy(document);
}

void scanAsFile(const uint8_t* data, size_t size) {
    static constexpr char kName[] = "dsc-fuzz-input";
    if (kernelRegisterMemoryFile(kName, data, size) < 1) {
        return;
    }
    const int32_t handle = kernelFileOpen(kName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (handle != kKernelNoHandle) {
        DscDocument* document = nullptr;
        if (dscScanBlocks(handle, kDscScanWholeFile, &document) == 1) {
            dscDestroy(document);
        }
        kernelFileClose(handle);
    }
    (void)kernelRegisterMemoryFile(kName, nullptr, 0);
}

// The pieces may change the document only through PJL lines, Ctrl-Z, lines
// past a DOS EPS part and lines without a line end of 4096 bytes or more.
bool piecesMayMatter(std::string_view stream) {
    if (stream.find_first_of(std::string_view("\x1b\x1a\xc5", 3)) != std::string_view::npos) {
        return true;
    }
    size_t run = 0;
    for (char c : stream) {
        run = c == '\r' || c == '\n' ? 0 : run + 1;
        if (run >= 4000) {
            return true;
        }
    }
    return false;
}

void checkPieces(const uint8_t* data, size_t size, uint8_t seed) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    if (piecesMayMatter(stream)) {
        return;
    }
    const std::string whole = dsctest::describe(*dsctest::parse(stream));
    const std::string bytewise =
        dsctest::describe(*dsctest::parse(stream, dsctest::fixedPieces(1)));
    const std::string random =
        dsctest::describe(*dsctest::parse(stream, dsctest::randomPieces(seed, 300)));
    if (bytewise != whole || random != whole) {
        std::fprintf(stderr, "pieces changed the document:\n%s\n---\n%s\n---\n%s\n", whole.c_str(),
                     bytewise.c_str(), random.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > UINT32_MAX) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint8_t seed = data[1];
    if ((mode & 0xC0) == 0xC0) {
        checkPieces(data + 2, size - 2, seed);
    } else if (mode & 0x80) {
        scanAsFile(data + 2, size - 2);
    } else {
        feedPieces(data + 2, size - 2, mode, seed);
    }
    return 0;
}
