// SPDX-License-Identifier: AGPL-3.0-or-later
// Flushing and cutting a kernel file. The kernel's own services for both
// (kernelFileFlush, kernelFileSetLength) are looked up when the filter is
// loaded: a kernel that offers only its file, memory, slot and bitmap
// services still loads the filter. Without them the platform's file calls
// do the same on the file's name; a name the platform cannot open (input
// the kernel serves itself) has nothing that flushes or cuts it.
#pragma once

#include "base/result.h"

#include <cstdint>

// Makes what was written through file durable. name is the name file was
// opened with. 1, or kResultWriteFailed. Without any way to flush, 1: the
// writes themselves went through.
[[nodiscard]] Result flushKernelFile(int32_t file, const char* name);

// Cuts (or extends) file, opened as name, to length bytes; its position
// does not move. 1, or kResultWriteFailed (also when nothing can cut it).
[[nodiscard]] Result setKernelFileLength(int32_t file, const char* name, int32_t length);

// Makes the two calls above act as on a kernel without the two services
// (off = true), or as the kernel is (off = false). For tests of that path
// in a process whose kernel has them; process-wide.
void setKernelFileServicesOff(bool off);
