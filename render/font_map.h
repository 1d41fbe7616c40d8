// SPDX-License-Identifier: AGPL-3.0-or-later
// The interpreter's map of the system fonts: the fonts of a folder (and its
// subfolders) that the interpreter does not carry itself, one entry a font,
//   /PostScriptName (file) ;
// made with fontconfig. Given as the interpreter's font map, it replaces
// the scan of the whole folder that the interpreter makes at every start
// when the folder is its font path.
#pragma once

#include <set>
#include <string>
#include <vector>

// The names the interpreter carries itself: the files of its Resource/Font
// folder and the names its Init/Fontmap.GS defines, in interpreterFolder
// (the folder holding Resource). Empty when neither can be read.
[[nodiscard]] std::set<std::string> carriedFontNames(const std::string& interpreterFolder);

// The map's entries for fontsFolder without the names in carried, sorted by
// name; a name two files give goes to the first file in path order. Fonts
// of collections after the first, and names or files the map's syntax
// cannot hold plainly, are left out. False when fontconfig cannot be loaded
// or cannot read the folder.
[[nodiscard]] bool fontMapEntries(const std::string& fontsFolder,
                                  const std::set<std::string>& carried, std::string* entries);

// The font files the map at path names, in its order; empty when it cannot
// be read.
[[nodiscard]] std::vector<std::string> fontMapFiles(const std::string& path);
