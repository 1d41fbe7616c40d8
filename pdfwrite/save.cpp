#include "pdfwrite/save.h"

#include "filter/result.h"

// The writer is not built yet.
int32_t saveBitmapPage(SaveRequest*) {
    return kResultInvalidRequest;
}
