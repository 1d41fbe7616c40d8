// The heap of a rendering process. A page is rendered into two page-sized
// rasters, the interpreter's and the kernel bitmap, each touched once; on a
// virtual machine the faults of first touch with 4 KiB pages are a quarter
// of a whole rendering. The interpreter allocates through the C library's
// heap, so that heap is grown once by a large margin and the margin is
// marked for transparent huge pages (a hint: where the system has none, the
// pages are ordinary ones). Called once, at the start of the process that
// renders, before the interpreter is loaded.
#pragma once

void growHeapForPages();
