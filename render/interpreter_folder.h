// The interpreter's temporary folder. Under SAFER the interpreter may read,
// write, rename, delete and list everything in its temporary folder, which
// it takes from TMPDIR when an instance is initialised (the system folder,
// shared with every user and program, when TMPDIR is not set; every file
// when it is set but empty). Instances of this process therefore get a
// private folder (mode 0700, named pdffilter-gs-PID-XXXXXX in the platform's
// temporary folder), so that the only file a page can read is its input
// and the only place it can write is that folder.
//
// TMPDIR is the only way to name the folder, and the environment must not
// change while other threads may read it: it is set once per process,
// before the first instance, and the folder then serves every instance of
// the process. It stays while the process lives, since the host's own
// temporary files now go there too; the first folder a later process makes
// removes the folders of this user's processes that have ended (also those
// killed while rendering). The filter's own temporary files (copies of an
// input) stay in the platform's folder, out of other loads' reach.
#pragma once

#include <string>

// Called before an instance is created: makes the folder and sets TMPDIR
// the first time. False when the folder cannot be made, or when TMPDIR no
// longer names it or it is no longer private: the instance must not be
// started then.
[[nodiscard]] bool prepareInterpreterFolder();

// The folder's path (with a trailing "/"), empty before the first instance.
[[nodiscard]] std::string interpreterFolderPath();
