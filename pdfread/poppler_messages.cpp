// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfread/poppler_messages.h"

#include <Error.h>

namespace {

void discardMessage(ErrorCategory, Goffset, const char*) {}

} // namespace

void silencePopplerMessages() {
    // The handler is one process-wide pointer; a function-local static sets
    // it exactly once, and threads that arrive meanwhile wait for it.
    static const bool installed = [] {
        setErrorCallback(discardMessage);
        return true;
    }();
    (void)installed;
}
