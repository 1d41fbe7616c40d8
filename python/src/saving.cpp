#include "python/src/saving.h"

#include "base/result.h"
#include "host/error.h"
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

void savePrepared(const std::string& target, host::Bitmap& image, const host::ImageSource& origin,
                  const host::SaveSettings& settings, size_t index, const std::string& shown) {
    try {
        host::prepareForPage(image, settings);
        host::savePage(target, image, origin, settings, index);
    } catch (const host::Error& error) {
        rethrowFor(shown, error, index);
    }
}

// A JPEG file's page with its own bytes, when the settings let it keep
// them (host::keepsJpegBytes) and the filter can carry them; false when it
// must be decoded instead.
bool savedAsItIs(const std::string& target, const std::string& path, const std::string& shown,
                 const host::SaveSettings& settings, size_t index) {
    const host::JpegFacts facts = host::jpegFacts(path);
    if (!host::keepsJpegBytes(settings, facts)) {
        return false;
    }
    try {
        return host::saveJpegFile(target, path, facts, settings, index);
    } catch (const host::Error& error) {
        rethrowFor(shown, error, index);
    }
}

// Every page of an image file, as the command saves it; gives the index
// after its last page.
size_t saveFile(const std::string& target, const std::string& path, const std::string& shown,
                const host::SaveSettings& settings, size_t index) {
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
    int32_t pages = 0;
    try {
        pages = host::imagePageCount(path);
    } catch (const host::Error& error) {
        rethrowFor(shown, error, index);
    }
    host::ImageSource origin;
    origin.jpeg = host::isJpegFile(path);
    for (int32_t page = 0; page < pages; ++page, ++index) {
        if (origin.jpeg && savedAsItIs(target, path, shown, settings, index)) {
            continue;
        }
        host::Bitmap image;
        int32_t notes = 0;
        try {
            image = host::readImage(path, page, &notes);
        } catch (const host::Error& error) {
            rethrowFor(shown, error, index);
        }
        origin.turned = (notes & kImageNoteTurnedUpright) != 0;
        savePrepared(target, image, origin, settings, index, shown);
    }
    return index;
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
    std::optional<host::UpdateRollback> rollback;
    if (isUpdate(settings)) {
        rollback.emplace(target);
    }
    try {
        size_t index = 0;
        for (const SaveSource& source : sources) {
            if (const auto* path = std::get_if<std::string>(&source.image)) {
                index = saveFile(target, *path, source.shownName, settings, index);
            } else {
                savePrepared(target, *std::get<host::Bitmap*>(source.image), host::ImageSource{},
                             settings, index, source.shownName);
                ++index;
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
