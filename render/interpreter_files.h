// SPDX-License-Identifier: AGPL-3.0-or-later
// The files an interpreter instance may reach. The interpreter permits its
// instances, besides what their arguments name, the whole of the
// process's temporary folder (read, write, delete, rename, list; every
// file when TMPDIR is set but empty): a page could then read, change or
// remove the host's own temporary files. Once an instance is initialised,
// its lists are emptied and given exactly what the rendering needs, all for
// reading only: the interpreter's own folders (its library path, colour
// profiles and resources, as the instance reports them), the input file
// ("--permit-file-read=" of the arguments), the folders of the library
// path list ("-I") and of the font path ("-sFONTPATH="), and the font maps
// of "-sFONTMAP=" that are files of their own with the fonts they list
// (render/font_map.h). A page may then
// write, delete, rename or list nothing, and take no temporary file. The
// process's environment is not touched.
#pragma once

#include "render/render_state.h"

#include <cstdint>

// Sets the lists of the started instance from its arguments (the element
// at 0 is the program's name). False when the interpreter has no way to
// set them or refuses a path: the instance must not run a page then.
[[nodiscard]] bool confineInterpreterFiles(RenderState* state, int32_t argumentCount,
                                           char** arguments);
