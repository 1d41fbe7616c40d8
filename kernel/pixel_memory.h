// SPDX-License-Identifier: AGPL-3.0-or-later
// Pixel storage of kernel bitmaps. A page bitmap is tens of megabytes that
// are written once, row after row; mapping it with 4 KiB pages costs a page
// fault for every 4 KiB, which on a virtual machine is the larger part of
// filling it. Blocks of 2 MiB and more are therefore mapped at a 2 MiB
// boundary and marked for transparent huge pages (a hint: where the system
// has none, they are ordinary pages). Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernel {

// A block of bytes, all zero when zeroed is true (fresh mappings always
// are); null when it cannot be had.
[[nodiscard]] uint8_t* allocatePixels(size_t bytes, bool zeroed);
// Releases a block from allocatePixels; null is allowed.
void freePixels(uint8_t* pixels);

} // namespace kernel
