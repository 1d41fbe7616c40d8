// SPDX-License-Identifier: AGPL-3.0-or-later
// Keeps the companion libraries loaded for the life of the process.
//
// The filter loads a companion for one page and frees it again. In the
// libFuzzer build the companions carry coverage counters that the fuzzer
// registers when they are first loaded; once the library is unloaded the
// fuzzer clears counters in memory that is no longer mapped. Loading them
// once more here, never to be unloaded, makes the filter's later loads and
// frees only count references.
#pragma once

namespace fuzzsupport {

// Loads libqffax14n.so and libqfcmp14n.so from the program's folder (once);
// a library that is not there is left to the filter's own search.
void keepCompanionsLoaded();

} // namespace fuzzsupport
