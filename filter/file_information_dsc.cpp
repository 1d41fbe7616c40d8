#include "filter/file_information_dsc.h"

// The DSC parser is not part of the build yet: no header is read, so every
// PostScript file keeps the Letter default and one page.
PostScriptHeader readPostScriptHeader(int32_t) {
    return PostScriptHeader{};
}
