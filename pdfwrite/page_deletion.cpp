#include "pdfwrite/page_deletion.h"

#include "filter/result.h"

// Page deletion is not built yet.
int32_t deletePage(int32_t, const DeleteRequest*, int32_t) {
    return kResultNotOwnFile;
}
