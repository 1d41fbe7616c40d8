// SPDX-License-Identifier: AGPL-3.0-or-later
// The system fonts folder: the interpreter gets its prepared map
// (render/font_map_store.h), or the folder itself as its font path.
#pragma once

#include "base/result.h"

#include <cstdint>

// Writes the fonts folder into buffer (at least 260 bytes): the shell's
// fonts special folder, else "<Windows directory>\Fonts". 1 on success;
// kResultNoFontsFolder with an empty buffer when neither can be had.
[[nodiscard]] Result findFontsFolder(char* buffer);
