// SPDX-License-Identifier: AGPL-3.0-or-later
// Private files of new-file saves whose writer is gone (a killed process):
// the writer holds the update lock on its private file until it renames it
// over the target, so a private file whose lock is free and which has not
// been written to for a while is nobody's (pdffilter/update_lock.h).
#pragma once

#include <string>

// True for a private file's name (without its folder).
[[nodiscard]] bool isPrivateFileName(const std::string& name);

// Removes the leftover private files of folder ("" for the current one);
// each is removed while its lock is held, so no writer can take it up
// meanwhile. Files that cannot be examined are left alone.
void removeLeftoverPrivateFiles(const std::string& folder);
