// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/section_commit.h"

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/file_durability.h"
#include <pdffilter/kernel_services.h>

namespace {

Result writeFields(int32_t file, const HeaderFields& fields) {
    uint8_t bytes[kHeaderFieldsLength];
    encodeHeaderFields(fields, bytes);
    if (kernelFileSeek(file, kHeaderPagesOffsetField, kKernelSeekStart) !=
        kHeaderPagesOffsetField) {
        return kResultReadFailed;
    }
    return kernelFileWrite(file, bytes, kHeaderFieldsLength) == kHeaderFieldsLength
               ? kResultOk
               : kResultWriteFailed;
}

} // namespace

Result commitSection(int32_t file, const char* name, const HeaderFields& fields) {
    // The section must be on the storage before the stamp that names it:
    // otherwise a crash could leave a stamp covering bytes never written.
    if (auto r = flushKernelFile(file, name); !r.ok()) return r;
    if (auto r = writeFields(file, fields); !r.ok()) return r;
    if (auto r = flushKernelFile(file, name); !r.ok()) return r;
    return kernelFileSeek(file, 0, kKernelSeekEnd) < 0 ? kResultReadFailed : kResultOk;
}

Result takeBackSection(int32_t file, const char* name, const HeaderFields& found) {
    HeaderFields current;
    const bool fieldsKnown = readHeaderFields(file, &current).ok();
    bool restored = true;
    if (!fieldsKnown || current != found) {
        restored = writeFields(file, found).ok();
    }
    // Cut back even when the fields could not be written back: the tail
    // must go either way.
    if (!setKernelFileLength(file, name, found.length).ok()) {
        return kResultWriteFailed;
    }
    // The old file is whole again in any case; the flush only hastens it.
    (void)flushKernelFile(file, name);
    return restored ? kResultOk : kResultWriteFailed;
}
