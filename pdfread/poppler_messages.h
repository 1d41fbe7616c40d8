// SPDX-License-Identifier: AGPL-3.0-or-later
// The PDF library prints its parse messages on stderr; the filter writes no
// log, so they are silenced once for the whole process.
#pragma once

// Installs the silent message handler the first time it is called; every
// later call does nothing. Called before any document is opened.
void silencePopplerMessages();
