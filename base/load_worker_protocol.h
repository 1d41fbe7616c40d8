// SPDX-License-Identifier: AGPL-3.0-or-later
// The messages between a load that runs its interpreter in a process of its
// own (render/worker_load.h) and that process (loadworker/). Both ends are
// built from one tree for one machine, so the records travel as they lie in
// memory, each behind a frame header; strings travel as their bytes alone.
//
// The load sends kRequest, kFileName and kResourceFolder. The worker then
// sends, in the order the filter produces them, kRow frames (answered by
// kAnswer with the host's row callback's value), kPalette frames (before
// the row they precede; not answered) and, for a range, kPageDone frames
// (answered by kPageAnswer), and last kDone followed by kMessage.
#pragma once

#include <pdffilter/records.h>

#include <cstddef>
#include <cstdint>

namespace loadworker {

// The worker program's name in the filter's private folder.
inline constexpr const char* kProgramName = "pdffilter-load-worker";
// The descriptor on which the worker finds its end of the channel.
inline constexpr int kChannelDescriptor = 3;
// Where the worker finds input the host names by one of its own
// descriptors (/dev/fd/N): the host opens it and hands it over here.
inline constexpr int kInputDescriptor = 4;
inline constexpr const char* kInputName = "/dev/fd/4";

enum class Frame : uint32_t {
    Request = 1,
    FileName = 2,
    ResourceFolder = 3,
    Row = 4,
    Answer = 5,
    Palette = 6,
    PageDone = 7,
    PageAnswer = 8,
    Done = 9,
    Message = 10,
};

struct FrameHeader {
    Frame kind;
    uint32_t bytes; // of the payload that follows
};

// The largest payload either end accepts: a row of the largest bitmap the
// kernel makes is far below it.
inline constexpr uint32_t kMaxPayloadBytes = 1u << 30;

// What the worker needs to make a bitmap like the host's.
struct BitmapShape {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t rowOrder;
    int32_t xResolution;
    int32_t yResolution;
};

struct Request {
    int32_t isRange; // 0: fltLoad; 1: fltLoadRange over firstPage .. lastPage
    int32_t firstPage;
    int32_t lastPage;
    uint32_t memoryKilobytes; // the host thread's cap; 0: the default
    int32_t hasFileOptions;
    int32_t hasResourceFolder;
    FileInfo fileInfo;
    FileOptions fileOptions;
    RenderOptions options;
    BitmapShape bitmap;
};

// A row as the filter handed it to the row callback; its bytes follow.
struct Row {
    int32_t flags;
    int32_t index;
    int32_t count;
    FileInfo fileInfo; // the worker's record at the call
};

struct Answer {
    int32_t value;
};

// Palette entries (blue, green, red, 0 each) follow the count.
struct Palette {
    int32_t count;
};

struct PageDone {
    int32_t page;
    int32_t pageResult;
    int32_t fileOptionsPage;
    FileInfo fileInfo; // describes the next page when one follows
};

struct PageAnswer {
    int32_t value;
    int32_t hasNextBitmap; // 0: the host named no bitmap
    BitmapShape nextBitmap;
};

struct Done {
    int32_t result;
    int32_t renderFlags;
    int32_t fileOptionsPage;
    FileInfo fileInfo;
};

// Sends the frame header for kind and the payload, which may come in two
// parts (first, then second), on the stream socket descriptor, whatever the
// socket takes at a time. MSG_NOSIGNAL: a peer that is gone makes it give
// false, never raises SIGPIPE in the sender.
[[nodiscard]] bool sendFrame(int descriptor, Frame kind, const void* first, size_t firstSize,
                             const void* second = nullptr, size_t secondSize = 0);

} // namespace loadworker
