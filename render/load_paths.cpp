#include "render/load_paths.h"

#include "filter/result.h"

// Rendering is not built yet: both paths report that the interpreter
// cannot be started.
int32_t loadPdfPage(LoadRequest*) {
    return kResultNoInterpreter;
}

int32_t loadPostScriptPage(LoadRequest*) {
    return kResultNoInterpreter;
}
