// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSavePages's work (pdffilter/pages_save.h): a new file of many pages in
// one pass. The head of a new file, then each page's group as the host
// hands the page over, numbered on from the one before, then the page tree
// of all of them, the cross-reference table and the trailer; the file is
// stamped, synced and put in place of the target once, at the end.
#pragma once

#include "base/result.h"
#include "pdfwrite/save.h"
#include <pdffilter/pages_save.h>
#include <pdffilter/records.h>

// Gives 1 or a negative result, and sets pages->failedPage. A failed save
// leaves the target as it was and no file behind.
[[nodiscard]] Result savePageSequence(const SaveRequest* file, PageSequence* pages,
                                      const SaveLimits& limits = {});
