// SPDX-License-Identifier: AGPL-3.0-or-later
// Stands in for a library of the search-order test.
extern "C" __attribute__((visibility("default"))) const char* fakeLibraryName() {
    return "fake";
}
