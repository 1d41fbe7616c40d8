// SPDX-License-Identifier: AGPL-3.0-or-later
// Pages removed from a PDF the filter wrote, through fltDeletePage (each
// deletion an incremental update). The entry point takes a page number
// outside the file as its last page, so the pages are counted and checked
// first; a list is deleted from its highest page down, so that the numbers
// of the pages still to go stay valid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Deletes page (1-based). Throws Error from fltDeletePage.
void deletePage(const std::string& path, int32_t page);

// The order in which a list of pages is deleted: highest first, each once.
[[nodiscard]] std::vector<int32_t> deletionOrder(std::vector<int32_t> pages);

// Deletes every listed page. Throws Error: kResultInvalidRequest for a page
// outside 1 .. the page count or a list that names every page (a file keeps
// one), before anything is deleted; else fltDeletePage's failure with its
// page (the pages above it are deleted by then). The password is the one
// that counts the pages of an encrypted file.
void deletePages(const std::string& path, const std::vector<int32_t>& pages,
                 const std::string& password = {});

} // namespace host
