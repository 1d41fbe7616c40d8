#include "pdfwrite/new_file_writer.h"

#include "base/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"
#include <pdffilter/kernel_services.h>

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
    const PageGroupObjects group = PageGroupObjects::firstOfNewFile(encrypted);
    if (auto r = writeHeaderBlock(context, group); !r.ok()) return r;
    if (auto r = context.recordObjectOffset(kInfoObject, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "%d 0 obj\n<<\n/Producer ()\n>>\nendobj\n", kInfoObject);
        !r.ok())
        return r;
    if (auto r = context.recordObjectOffset(kCatalogObject, 0); !r.ok()) return r;
    if (auto r =
            writeFormatted(context, "%d 0 obj\n<<\n/Type /Catalog\n/Pages %d 0 R\n>>\nendobj\n",
                           kCatalogObject, kPagesObject);
        !r.ok())
        return r;
    if (auto r = writePageGroup(context, group); !r.ok()) return r;
    if (auto r = writePagesOffsetField(context); !r.ok()) return r;
    if (auto r = context.recordObjectOffset(kPagesObject, 0); !r.ok()) return r;
    if (auto r = writeFormatted(context, "%s1\n%s%d 0 R ]\n>>\nendobj\n", kNewFilePageTree,
                                kPageTreeKids, group.page);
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
    if (auto r = writeFormatted(context, "trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R\n",
                                context.objectOffsets.size() + 1, kCatalogObject, kInfoObject);
        !r.ok())
        return r;
    if (encrypted) {
        if (auto r = writeFormatted(context, "/Encrypt %d 0 R\n", kEncryptObject); !r.ok())
            return r;
        if (auto r = writeIdentifierLine(context); !r.ok()) return r;
    }
    return writeFormatted(context, ">>\nstartxref\n%d\n%%%%EOF\n", xref);
}
