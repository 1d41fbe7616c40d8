// SPDX-License-Identifier: AGPL-3.0-or-later
// The public host header declares again functions that the kernel's own
// headers declare; one translation unit with both makes the compiler check
// that every pair agrees (C linkage allows no two signatures for one name).
#include "kernel/images/image_files.h"
#include "kernel/load_services.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"
#include <pdffilter/kernel.h>
