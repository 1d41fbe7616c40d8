// SPDX-License-Identifier: AGPL-3.0-or-later
// The host library: what a program does around the filter's entry points,
// in C++ (documents and their pages, limits on their renderings, bitmaps,
// image files, saving images as PDF pages, deleting pages, DSC comments,
// worker processes for renderings that may not end), with one error type. It reaches the filter
// only through its exports (<pdffilter/pdffilter.h>) and the kernel stand-in.
#pragma once

#include "host/bitmap.h"
#include "host/document.h"
#include "host/dsc_comments.h"
#include "host/dsc_members.h"
#include "host/error.h"
#include "host/file_facts.h"
#include "host/image_file_pages.h"
#include "host/image_files.h"
#include "host/load_limits.h"
#include "host/page_deletion.h"
#include "host/page_fit.h"
#include "host/pdf_save.h"
#include "host/render_page_sections.h"
#include "host/render_plan.h"
#include "host/render_selected_pages.h"
#include "host/render_workers.h"
#include "host/spooled_input.h"
#include "host/update_rollback.h"
