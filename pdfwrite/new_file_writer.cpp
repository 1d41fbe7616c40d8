#include "pdfwrite/new_file_writer.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/stream/pdf_output.h"

namespace {

constexpr int32_t kEncryptObject = 4;

} // namespace

int32_t writeCrossReferenceTable(SaveContext& context) {
    const int32_t records = context.objectOffsets.size();
    int32_t result = writeFormatted(context, "xref\n0 %d\n0000000000 65535 f \n", records + 1);
    for (int32_t number = 1; number <= records && result >= 1; ++number) {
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

int32_t writeNewFile(SaveContext& context) {
    const bool encrypted = context.encryption.encrypted != 0;
    const int32_t firstGroupObject = encrypted ? 5 : 4;
    int32_t result = writeHeaderBlock(context, firstGroupObject, encrypted ? 12 : 11);
    if (result >= 1) {
        result = context.recordObjectOffset(1, 0);
    }
    if (result >= 1) {
        result = writeFormatted(context, "1 0 obj\n<<\n/Producer ()\n>>\nendobj\n");
    }
    if (result >= 1) {
        result = context.recordObjectOffset(2, 0);
    }
    if (result >= 1) {
        result = writeFormatted(context, "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n");
    }
    if (result >= 1) {
        result = writePageGroup(context, firstGroupObject);
    }
    if (result >= 1) {
        result = writePagesOffsetField(context);
    }
    if (result >= 1) {
        result = context.recordObjectOffset(3, 0);
    }
    if (result >= 1) {
        result = writeFormatted(
            context, "3 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [%d 0 R ]\n>>\nendobj\n",
            firstGroupObject);
    }
    if (result >= 1 && encrypted) {
        result = context.recordObjectOffset(kEncryptObject, 0);
        if (result >= 1) {
            result = writeEncryptDictionary(context, kEncryptObject);
        }
    }
    if (result < 1) {
        return result;
    }
    const int32_t xref = kernelFileSeek(context.file, 0, kKernelSeekCurrent);
    if (xref < 0) {
        return kResultWriteFailed;
    }
    result = writeCrossReferenceTable(context);
    if (result >= 1) {
        result = writeFormatted(context, "trailer\n<<\n/Size %d\n/Root 2 0 R\n/Info 1 0 R\n",
                                context.objectOffsets.size() + 1);
    }
    if (result >= 1 && encrypted) {
        result = writeFormatted(context, "/Encrypt 4 0 R\n");
        if (result >= 1) {
            result = writeIdentifierLine(context);
        }
    }
    if (result >= 1) {
        result = writeFormatted(context, ">>\nstartxref\n%d\n%%%%EOF\n", xref);
    }
    return result;
}
