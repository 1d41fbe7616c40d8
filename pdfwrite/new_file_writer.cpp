#include "pdfwrite/new_file_writer.h"

#include "base/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include <pdffilter/kernel_services.h>

namespace {

constexpr int32_t kEncryptObject = 4;

} // namespace

Result writeCrossReferenceTable(SaveContext& context) {
    const int32_t records = context.objectOffsets.size();
    Result result = writeFormatted(context, "xref\n0 %d\n0000000000 65535 f \n", records + 1);
    for (int32_t number = 1; number <= records && result.ok(); ++number) {
        for (int32_t i = 0; i < records; ++i) {
            const auto* entry = static_cast<const ObjectOffset*>(context.objectOffsets.at(i));
            if (entry->objectNumber == number) {
                result = writeFormatted(context, "%010d 00000 n \n", entry->offset);
                break;
            }
        }
    }
    return result;
}

Result writeNewFile(SaveContext& context) {
    const bool encrypted = context.encryption.encrypted;
    const int32_t firstGroupObject = encrypted ? 5 : 4;
    if (auto r = writeHeaderBlock(context, firstGroupObject, encrypted ? 12 : 11); !r.ok())
        return r;
    if (auto r = context.recordObjectOffset(1, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "1 0 obj\n<<\n/Producer ()\n>>\nendobj\n"); !r.ok())
        return r;
    if (auto r = context.recordObjectOffset(2, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n");
        !r.ok())
        return r;
    if (auto r = writePageGroup(context, firstGroupObject); !r.ok()) return r;
    if (auto r = writePagesOffsetField(context); !r.ok()) return r;
    if (auto r = context.recordObjectOffset(3, 0); !r.ok()) return r;
    if (auto r = writeFormatted(
            context, "3 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [%d 0 R ]\n>>\nendobj\n",
            firstGroupObject);
        !r.ok())
        return r;
    if (encrypted) {
        if (auto r = context.recordObjectOffset(kEncryptObject, 0); !r.ok()) return r;
        if (auto r = writeEncryptDictionary(context, kEncryptObject); !r.ok()) return r;
    }
    const int32_t xref = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (xref < 0) {
        return kResultWriteFailed;
    }
    if (auto r = writeCrossReferenceTable(context); !r.ok()) return r;
    if (auto r = writeFormatted(context, "trailer\n<<\n/Size %d\n/Root 2 0 R\n/Info 1 0 R\n",
                                context.objectOffsets.size() + 1);
        !r.ok())
        return r;
    if (encrypted) {
        if (auto r = writeFormatted(context, "/Encrypt 4 0 R\n"); !r.ok()) return r;
        if (auto r = writeIdentifierLine(context); !r.ok()) return r;
    }
    return writeFormatted(context, ">>\nstartxref\n%d\n%%%%EOF\n", xref);
}
