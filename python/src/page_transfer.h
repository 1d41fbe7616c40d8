// Pages handed from a worker process to the process that asked for them:
// the worker writes each finished page into a file of a private folder, the
// asking process reads it back and removes it. A worker's failure goes the
// same way, as a file of its own.
#pragma once

#include "host/error.h"
#include "python/src/page_image.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pybinding {

// A folder of its own (mkdtemp in TMPDIR, else /tmp) that is removed, with
// everything left in it, when the object goes.
class PrivateFolder {
  public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

[[nodiscard]] std::string pageFileName(const std::string& folder, int32_t page);
[[nodiscard]] std::string failureFileName(const std::string& folder, size_t worker);

// In the worker: false when the file cannot be written whole.
[[nodiscard]] bool writePageFile(const std::string& name, int32_t page, const host::Bitmap& bitmap);
void writeFailureFile(const std::string& name, const host::Error& error);

// In the asking process; each removes the file it read. Throws Error
// (kResultReadFailed) for a page file that is not whole.
[[nodiscard]] PageImage takePageFile(const std::string& name);
[[nodiscard]] std::optional<host::Error> takeFailureFile(const std::string& name);

} // namespace pybinding
