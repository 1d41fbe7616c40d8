// SPDX-License-Identifier: AGPL-3.0-or-later
// What the image readers and writers share of libtiff and libjpeg: a TIFF
// handle that closes itself, libtiff kept quiet (its messages would go to
// the host's stderr), and libjpeg's error record, whose errors jump back to
// the setjmp of the call that uses it.
#pragma once

#include <tiffio.h>

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <memory>

namespace kernel {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Sets libtiff's warning and error handlers to ones that say nothing; once
// per process.
void silenceLibtiff();

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg's error_exit: back to the setjmp of the JpegError's owner.
[[noreturn]] void onJpegError(j_common_ptr info);

} // namespace kernel
