// SPDX-License-Identifier: AGPL-3.0-or-later
// The prepared font map (render/font_map.h) of the system fonts folder,
// kept between processes in a folder of this user's alone (mode 0700),
// pdffilter in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache),
// as fontmap-HASH.map, HASH naming the fonts folder and the interpreter's
// folder. The interpreter may read the map (and list its folder), which
// holds nothing but the paths of system fonts; no map is kept in a
// temporary folder, where a page must see nothing but its input. Its first line is the
// stamp of what it was made from: the name, size and change time of every
// file and folder below the fonts folder, and of the interpreter's own font
// folder and font map. A map whose stamp no longer matches is made again:
// fonts added, removed or replaced are seen at the next load. A map is
// written to a new file that is then renamed into place, so that another
// process reads either the old map or the new one, whole.
#pragma once

#include <string>

// The path of the map for fontsFolder and interpreterFolder (the folder
// holding the interpreter's Resource folder), made or made again when
// needed. Empty when no map can be made or kept (no interpreter folder with
// a Resource/Font folder, whose names the map must leave to the
// interpreter; fontconfig missing; no cache folder of this user's alone):
// the caller then gives the interpreter the fonts folder itself as its
// font path. Safe to call from several threads.
[[nodiscard]] std::string preparedFontMap(const std::string& fontsFolder,
                                          const std::string& interpreterFolder);
