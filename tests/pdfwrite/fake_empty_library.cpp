// SPDX-License-Identifier: AGPL-3.0-or-later
// Stands in for a compression library that lacks its entry point.
extern "C" __attribute__((visibility("default"))) int fakeEmptyLibrary() {
    return 0;
}
