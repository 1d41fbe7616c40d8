// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/saving.h"

#include "base/result.h"
#include "host/error.h"
#include "host/image_file_pages.h"
#include "host/image_files.h"
#include "host/page_deletion.h"
#include "host/update_rollback.h"
#include <pdffilter/kernel.h>

#include <sys/stat.h>

#include <optional>

namespace pybinding {

namespace {

[[noreturn]] void rethrowFor(const std::string& shown, const host::Error& error, size_t index) {
    throw host::Error(error.code(), error.call(), error.interpreterMessage(),
                      static_cast<int32_t>(index) + 1, shown + ": " + error.what());
}

// A file given to save, checked as the command checks it: not a folder,
// and of a kind that is read. Gives its pages (index: of its first page in
// the batch).
int32_t checkedPageCount(const std::string& path, const std::string& shown, size_t index) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw host::Error(kResultCannotOpen.code(), "kernelImageRead", {}, 0,
                          shown + ": this is a folder, not an image");
    }
    if (const std::optional<std::string> kind = host::unsupportedImageKind(path); kind) {
        throw host::Error(kResultNotOurFormat.code(), "kernelImageRead", {}, 0,
                          shown + ": this is " + *kind +
                              ": PNG, PNM (P4, P5, P6), TIFF, JPEG, GIF and WebP images are saved");
    }
    try {
        return host::imagePageCount(path);
    } catch (const host::Error& error) {
        rethrowFor(shown, error, index);
    }
}

// One page of the batch: a page of a file, or pixels.
struct BatchPage {
    const SaveSource* source;
    int32_t page; // in the file
};

// A page as the producer of host::saveNewFile and host::saveProducedPage
// gives it: pixels prepared for their page, a JPEG file with its own bytes
// when the settings let it keep them (host::keepsJpegBytes), else the page
// of the file read and prepared. Its failures are the caller's to name.
void producePage(const BatchPage& at, const host::SaveSettings& settings, bool jpegRefused,
                 host::PageImage& page) {
    const auto* path = std::get_if<std::string>(&at.source->image);
    if (path == nullptr) {
        host::Bitmap* pixels = std::get<host::Bitmap*>(at.source->image);
        host::prepareForPage(*pixels, settings);
        page.borrowed = pixels;
        return;
    }
    if (host::isJpegFile(*path) && !jpegRefused) {
        const host::JpegFacts facts = host::jpegFacts(*path);
        if (host::keepsJpegBytes(settings, facts)) {
            page.jpegPath = *path;
            page.jpegFacts = facts;
            return;
        }
    }
    host::Bitmap image = host::readPageImage(*path, at.page, page.source);
    host::prepareForPage(image, settings);
    page.bitmap = std::move(image);
}

// One page into an existing file, as the command saves it.
void saveIntoFile(const std::string& target, const BatchPage& at,
                  const host::SaveSettings& settings, size_t index) {
    try {
        host::saveProducedPage(target, index, settings,
                               [&](size_t, bool jpegRefused, host::PageImage& page) {
                                   producePage(at, settings, jpegRefused, page);
                               });
    } catch (const host::Error& error) {
        rethrowFor(at.source->shownName, error, index);
    }
}

// Every page into a new file in one pass (host::saveNewFile), as the
// command writes several images: the pages are read as the filter asks for
// them.
void saveNewFile(const std::string& target, const std::vector<SaveSource>& sources,
                 const host::SaveSettings& settings) {
    std::vector<BatchPage> pages;
    for (const SaveSource& source : sources) {
        if (const auto* path = std::get_if<std::string>(&source.image)) {
            const int32_t count = checkedPageCount(*path, source.shownName, pages.size());
            for (int32_t page = 0; page < count; ++page) {
                pages.push_back({&source, page});
            }
        } else {
            pages.push_back({&source, 0});
        }
    }
    auto producer = [&](size_t index, bool jpegRefused, host::PageImage& page) {
        try {
            producePage(pages[index], settings, jpegRefused, page);
        } catch (const host::Error& error) {
            rethrowFor(pages[index].source->shownName, error, index);
        }
    };
    try {
        host::saveNewFile(target, pages.size(), settings, producer);
    } catch (const host::Error& error) {
        const int32_t page = error.page();
        if (page >= 1 && static_cast<size_t>(page) <= pages.size() &&
            error.call().rfind("fltSave", 0) == 0) {
            rethrowFor(pages[static_cast<size_t>(page) - 1].source->shownName, error,
                       static_cast<size_t>(page) - 1);
        }
        throw;
    }
}

bool isUpdate(const host::SaveSettings& settings) {
    return settings.placement != host::Placement::NewFile;
}

void finishUpdate(host::UpdateRollback& rollback, const host::Error& error) {
    std::string problem;
    if (!rollback.restore(&problem)) {
        throw host::Error(error.code(), error.call(), error.interpreterMessage(), error.page(),
                          std::string(error.what()) +
                              "; the file could not be put back as it was: " + problem);
    }
}

} // namespace

void saveSources(const std::string& target, const std::vector<SaveSource>& sources,
                 const host::SaveSettings& settings) {
    if (!isUpdate(settings)) {
        saveNewFile(target, sources, settings);
        return;
    }
    std::optional<host::UpdateRollback> rollback;
    rollback.emplace(target);
    try {
        // Each file's pages are counted as its turn comes.
        size_t index = 0;
        for (const SaveSource& source : sources) {
            const auto* path = std::get_if<std::string>(&source.image);
            const int32_t count =
                path != nullptr ? checkedPageCount(*path, source.shownName, index) : 1;
            for (int32_t page = 0; page < count; ++page, ++index) {
                saveIntoFile(target, {&source, page}, settings, index);
            }
        }
    } catch (const host::Error& error) {
        if (rollback) {
            finishUpdate(*rollback, error);
        }
        throw;
    }
    if (rollback) {
        rollback->commit();
    }
}

void deletePagesWhole(const std::string& path, const std::vector<int32_t>& pages,
                      const std::string& password) {
    host::UpdateRollback rollback(path);
    try {
        host::deletePages(path, pages, password);
    } catch (const host::Error& error) {
        finishUpdate(rollback, error);
        throw;
    }
    rollback.commit();
}

} // namespace pybinding
