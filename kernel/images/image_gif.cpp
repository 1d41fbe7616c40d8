// SPDX-License-Identifier: AGPL-3.0-or-later
// GIF through giflib, record by record, so that every frame's size is
// checked before anything is allocated for it. A frame is drawn over the
// frames before it as an animation shows them (their disposal methods
// kept); the first frame, when it covers the whole picture and has no
// transparent colour, keeps its palette.
#include "base/result.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace kernel {

namespace {

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

constexpr uint32_t kWhite = 0xFFFFFF;

// A GIF code has at least 3 bits and gives at most 4,096 pixels, so no
// frame holds more than this many pixels for each byte of the file: a
// frame that declares more is refused before its pixels are allocated.
constexpr uint64_t kMostPixelsPerByte = 16384;

// One frame's placement and colours, as its descriptor and the graphic
// control extension before it give them.
struct Frame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;
    std::vector<uint32_t> colours; // 0xRRGGBB
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
};

std::vector<uint32_t> coloursOf(const ColorMapObject* map) {
    std::vector<uint32_t> colours;
    if (map == nullptr || map->Colors == nullptr) {
        return colours;
    }
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        colours.push_back(static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 |
                          c.Blue);
    }
    return colours;
}

// Skips the image data of the frame just described.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
        return false;
    }
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// Reads the frame's indices, top row first (interlaced frames come in
// four passes).
bool readIndices(GifFileType* gif, const Frame& frame, std::vector<uint8_t>& indices) {
    indices.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    const auto rowAt = [&](int32_t y) {
        return indices.data() + static_cast<size_t>(y) * frame.width;
    };
    if (!frame.interlaced) {
        for (int32_t y = 0; y < frame.height; ++y) {
            if (DGifGetLine(gif, rowAt(y), frame.width) == GIF_ERROR) {
                return false;
            }
        }
        return true;
    }
    constexpr int32_t kStart[] = {0, 4, 2, 1};
    constexpr int32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t y = kStart[pass]; y < frame.height; y += kStep[pass]) {
            if (DGifGetLine(gif, rowAt(y), frame.width) == GIF_ERROR) {
                return false;
            }
        }
    }
    return true;
}

// Draws the frame's opaque pixels onto the canvas (0xRRGGBB, screen size).
void draw(const Frame& frame, const std::vector<uint8_t>& indices, std::vector<uint32_t>& canvas,
          int32_t screenWidth, int32_t screenHeight) {
    for (int32_t y = 0; y < frame.height; ++y) {
        const int32_t cy = frame.top + y;
        if (cy < 0 || cy >= screenHeight) {
            continue;
        }
        for (int32_t x = 0; x < frame.width; ++x) {
            const int32_t cx = frame.left + x;
            const uint8_t index = indices[static_cast<size_t>(y) * frame.width + x];
            if (cx < 0 || cx >= screenWidth || index == frame.transparent) {
                continue;
            }
            canvas[static_cast<size_t>(cy) * screenWidth + cx] =
                index < frame.colours.size() ? frame.colours[index] : 0;
        }
    }
}

void clear(const Frame& frame, std::vector<uint32_t>& canvas, int32_t screenWidth,
           int32_t screenHeight) {
    for (int32_t y = std::max(0, frame.top); y < std::min(screenHeight, frame.top + frame.height);
         ++y) {
        for (int32_t x = std::max(0, frame.left);
             x < std::min(screenWidth, frame.left + frame.width); ++x) {
            canvas[static_cast<size_t>(y) * screenWidth + x] = kWhite;
        }
    }
}

// Walks the records up to frame `wanted` (or to the end when wanted < 0),
// drawing each frame when `image` is given. Gives the frames seen, or -1
// for a damaged file.
int32_t walkFrames(GifFileType* gif, int32_t wanted, DecodedImage* image, uint64_t fileBytes) {
    const int32_t screenWidth = gif->SWidth;
    const int32_t screenHeight = gif->SHeight;
    const std::vector<uint32_t> global = coloursOf(gif->SColorMap);
    std::vector<uint32_t> canvas;
    std::vector<uint32_t> beforeFrame;
    std::vector<uint8_t> indices;
    // The canvas is made when a frame is drawn on it, once its pixels have
    // been read: a damaged file that declares a huge picture costs nothing.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int32_t frames = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return -1;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            return frames;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                return -1;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                DGifExtensionToGCB(block[0], block + 1, &control);
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    return -1;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            return -1;
        }
        Frame frame;
        frame.left = gif->Image.Left;
        frame.top = gif->Image.Top;
        frame.width = gif->Image.Width;
        frame.height = gif->Image.Height;
        frame.interlaced = gif->Image.Interlace;
        frame.transparent = control.TransparentColor;
        frame.disposal = control.DisposalMode;
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        if (image == nullptr || frames > wanted) {
            if (!skipImageData(gif)) {
                return -1;
            }
            ++frames;
            continue;
        }
        if (checkImageSize(frame.width, frame.height, 1) < 1 ||
            static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.height) >
                fileBytes * kMostPixelsPerByte) {
            return -1;
        }
        frame.colours = gif->Image.ColorMap != nullptr ? coloursOf(gif->Image.ColorMap) : global;
        if (!readIndices(gif, frame, indices)) {
            return -1;
        }
        if (frame.transparent != NO_TRANSPARENT_COLOR) {
            image->notes |= kImageNoteTransparencyComposed;
        }
        if (frames == wanted && frames == 0 && frame.left == 0 && frame.top == 0 &&
            frame.width == screenWidth && frame.height == screenHeight &&
            frame.transparent == NO_TRANSPARENT_COLOR && !frame.colours.empty()) {
            image->kind = SampleKind::Palette;
            image->palette = frame.colours;
            image->samples = std::move(indices);
            for (uint8_t& index : image->samples) {
                if (index >= image->palette.size()) {
                    index = 0;
                }
            }
            return frames + 1;
        }
        if (canvas.empty()) {
            canvas.assign(static_cast<size_t>(screenWidth) * screenHeight, kWhite);
        }
        if (frame.disposal == DISPOSE_PREVIOUS) {
            beforeFrame = canvas;
        }
        draw(frame, indices, canvas, screenWidth, screenHeight);
        if (frames == wanted) {
            image->kind = SampleKind::Rgb;
            image->samples.resize(canvas.size() * 3);
            for (size_t i = 0; i < canvas.size(); ++i) {
                image->samples[3 * i] = static_cast<uint8_t>(canvas[i] >> 16);
                image->samples[3 * i + 1] = static_cast<uint8_t>(canvas[i] >> 8);
                image->samples[3 * i + 2] = static_cast<uint8_t>(canvas[i]);
            }
            return frames + 1;
        }
        if (frame.disposal == DISPOSE_BACKGROUND) {
            clear(frame, canvas, screenWidth, screenHeight);
        } else if (frame.disposal == DISPOSE_PREVIOUS) {
            canvas.swap(beforeFrame);
        }
        ++frames;
    }
}

GifPtr openGif(const char* path) {
    int error = 0;
    return GifPtr(DGifOpenFileName(path, &error));
}

} // namespace

int32_t countGifFrames(const char* path) {
    const GifPtr gif = openGif(path);
    if (!gif) {
        return 0;
    }
    const int32_t frames = walkFrames(gif.get(), -1, nullptr, 0);
    return frames < 0 ? 0 : frames;
}

int32_t readGif(const char* path, int32_t frame, DecodedImage& image) {
    const GifPtr gif = openGif(path);
    if (!gif || frame < 0) {
        return kResultNotOurFormat.code();
    }
    if (checkImageSize(gif->SWidth, gif->SHeight, 4) < 1) {
        return kResultInvalidRequest.code();
    }
    image.width = gif->SWidth;
    image.height = gif->SHeight;
    std::error_code error;
    const auto fileBytes = std::filesystem::file_size(path, error);
    if (error ||
        walkFrames(gif.get(), frame, &image, static_cast<uint64_t>(fileBytes)) != frame + 1) {
        return kResultNotOurFormat.code();
    }
    return kResultOk.code();
}

} // namespace kernel
