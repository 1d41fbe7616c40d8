// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/images/codec_libraries.h"

namespace kernel {

namespace {

// Keeps libtiff silent and turns fatal libjpeg errors into a longjmp; the setjmp must have filled
// jump, and its function must still be running.
void quietHandler(const char*, const char*, va_list) {}

} // namespace

void silenceLibtiff() {
    static const bool done = [] {
        TIFFSetWarningHandler(quietHandler);
        TIFFSetErrorHandler(quietHandler);
        return true;
    }();
    (void)done;
}

void onJpegError(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

} // namespace kernel
