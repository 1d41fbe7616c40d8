// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter repair FILE: cuts off what an interrupted update left at the end
// of a file this filter wrote. An update appends its section and only then
// stamps the new length into the header block, so a process killed during
// an update leaves the old file followed by bytes past the stamped length.
// The command removes those bytes only when they begin as an update section
// of this filter and the part before them is complete; anything else is
// refused and the file left as it is. The command takes the update lock of
// the file (pdffilter/update_lock.h) before it reads it: a file whose update
// is running is refused, never cut. It also names the private files of new
// files that saves killed in the file's folder left behind.
#include "base/kernel_file.h"
#include "base/own_file_format.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>
#include <pdffilter/update_lock.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kRepairUsage =
    "usage: pdffilter repair FILE\n"
    "  cuts off an update that was interrupted (a killed process, a crash)\n"
    "  from a PDF this filter wrote; other files are left alone\n"
    "\n"
    "Exit status: 0 when the file is whole or was cut back, 1 when it was not, 2 usage error.\n";

// How much of the unstamped tail is compared with the section's opening.
constexpr int32_t kTailCheckBytes = 128;

bool readAt(int32_t file, int32_t offset, void* buffer, int32_t count) {
    return kernelFileSeek(file, offset, kKernelSeekStart) == offset &&
           kernelFileRead(file, buffer, count) == count;
}

// True when the part of length bytes ends with "startxref", the offset of
// a cross-reference section inside it, and "%%EOF" (each line ended by CR
// or LF), as every part this filter writes does.
bool endsInCrossReference(int32_t file, int32_t length) {
    constexpr int32_t kTail = 32; // "startxref", ten digits, "%%EOF", line ends
    char tail[kTail];
    const int32_t count = length < kTail ? length : kTail;
    if (!readAt(file, length - count, tail, count)) {
        return false;
    }
    const std::string_view text(tail, static_cast<size_t>(count));
    if (text.size() < 6 ||
        (text.substr(text.size() - 6) != "%%EOF\r" && text.substr(text.size() - 6) != "%%EOF\n")) {
        return false;
    }
    const size_t keyword = text.rfind("startxref");
    if (keyword == std::string_view::npos) {
        return false;
    }
    size_t at = keyword + 9;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    int64_t offset = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10; ++at, ++digits) {
        offset = offset * 10 + (text[at] - '0');
    }
    char xref[4];
    return digits > 0 && offset >= kHeaderBlockLength && offset <= length - 4 &&
           readAt(file, static_cast<int32_t>(offset), xref, 4) && std::memcmp(xref, "xref", 4) == 0;
}

// What the header block says, checked against the part before the stamped
// length: that part must be a whole file of this filter's.
struct OwnFile {
    int32_t length = 0;        // of the file on disk
    int32_t stampedLength = 0; // the header's length field
};

// Gives "" when the file is an own file whose stamped part is whole, else
// why it is refused.
std::string examine(int32_t file, OwnFile& own) {
    uint8_t block[kHeaderBlockLength];
    if (!readAt(file, 0, block, kHeaderBlockLength) || !isOwnHeader(block, sizeof block)) {
        return "not a file this filter wrote";
    }
    own.length = kernelFileSeek(file, 0, kKernelSeekEnd);
    own.stampedLength = headerField(block, kHeaderLengthField);
    if (own.length < 0) {
        return "cannot be read";
    }
    if (own.length == own.stampedLength) {
        return "";
    }
    if (own.stampedLength < kHeaderBlockLength || own.length < own.stampedLength) {
        return "its length stamp does not fit the file: not an interrupted update";
    }
    // The stamped part ends as every file part does, its page tree lies in
    // it, and its group fields agree.
    const int32_t pagesOffset = headerField(block, kHeaderPagesOffsetField);
    const int64_t lastGroup = headerField(block, kHeaderLastGroupField);
    const int64_t size = headerField(block, kHeaderSizeField);
    constexpr int32_t kPageTreeStart = sizeof kPageTreeObjectStart - 1;
    char pageTree[kPageTreeStart];
    if (!endsInCrossReference(file, own.stampedLength) || pagesOffset < kHeaderBlockLength ||
        pagesOffset > own.stampedLength - kPageTreeStart ||
        !readAt(file, pagesOffset, pageTree, kPageTreeStart) ||
        std::memcmp(pageTree, kPageTreeObjectStart, kPageTreeStart) != 0 ||
        lastGroup + kObjectsPerPageGroup != size) {
        return "the part before its length stamp is not a whole file: cannot be repaired";
    }
    const int64_t tailLength = own.length - own.stampedLength;
    char tail[kTailCheckBytes];
    const auto count =
        static_cast<int32_t>(tailLength < kTailCheckBytes ? tailLength : kTailCheckBytes);
    if (!readAt(file, own.stampedLength, tail, count) ||
        !isSectionOpening(std::string_view(tail, static_cast<size_t>(count)))) {
        return "the bytes past its length stamp are not an update of this filter's: left alone";
    }
    return "";
}

// The file's update lock, taken without waiting through a handle of its
// own; released when the guard goes.
class UpdateByteLock {
  public:
    UpdateByteLock() = default;
    UpdateByteLock(const UpdateByteLock&) = delete;
    UpdateByteLock& operator=(const UpdateByteLock&) = delete;
    ~UpdateByteLock() {
        if (handle_ != kInvalidHandleValue) {
            CloseHandle(handle_); // ends the lock
        }
    }
    // False when another handle holds it; true also when the file cannot be
    // opened for it (the kernel's own open then tells why).
    [[nodiscard]] bool take(const char* name) {
        handle_ =
            CreateFileA(name, kGenericRead | kGenericWrite, 0, nullptr, kOpenExisting, 0, nullptr);
        if (handle_ == kInvalidHandleValue) {
            return true;
        }
        OVERLAPPED at{};
        at.OffsetHigh = static_cast<DWORD>(kUpdateLockOffsetHigh);
        return LockFileEx(handle_, kLockfileExclusiveLock | kLockfileFailImmediately, 0, 1, 0,
                          &at) != 0;
    }

  private:
    HANDLE handle_ = kInvalidHandleValue;
};

bool isPrivateFileName(const std::string& name) {
    constexpr size_t kDigits = 16;
    const std::string prefix = PDFFILTER_PRIVATE_FILE_PREFIX;
    const std::string suffix = PDFFILTER_PRIVATE_FILE_SUFFIX;
    return name.size() == prefix.size() + kDigits + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(prefix.size() + kDigits, suffix.size(), suffix) == 0 &&
           name.find_first_not_of("0123456789abcdefABCDEF", prefix.size()) ==
               prefix.size() + kDigits;
}

// Names the private files in the folder of name whose writer is gone (their
// lock is free).
void nameLeftovers(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(name).parent_path();
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code typeError;
        const std::string path = entries->path().string();
        if (!isPrivateFileName(entries->path().filename().string()) ||
            !fs::is_regular_file(entries->symlink_status(typeError))) {
            continue;
        }
        UpdateByteLock lock;
        if (lock.take(path.c_str())) {
            std::printf("%s: left by a save that did not finish (the next save into this folder "
                        "removes it)\n",
                        path.c_str());
        }
    }
}

} // namespace

int runRepair(int argc, char** argv) {
    std::vector<const char*> files;
    const cli::CommandSyntax syntax{"repair", kRepairUsage, {}};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax, [](int, const char*) { return std::string("unknown option"); }, files);
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (files.size() != 1) {
        return cli::reportUsageError("repair",
                                     files.empty() ? "no file given" : "repair takes one file");
    }
    const char* name = files[0];
    const std::string diskName = diskFileName(name);
    nameLeftovers(diskName);
    UpdateByteLock lock;
    if (!lock.take(diskName.c_str())) {
        cli::reportError(name, "is being updated by another program: try again when it is done");
        return kExitFailure;
    }
    KernelFile file =
        KernelFile::open(diskName.c_str(), kKernelOpenReadWrite, kKernelPermissionWrite);
    if (!file.isOpen()) {
        cli::reportError(name, ::access(diskName.c_str(), F_OK) == 0
                                   ? cli::createFailure(diskName.c_str())
                                   : cli::openFailure(diskName.c_str()));
        return kExitFailure;
    }
    OwnFile own;
    if (const std::string refusal = examine(file.handle(), own); !refusal.empty()) {
        cli::reportError(name, refusal.c_str());
        return kExitFailure;
    }
    if (own.length == own.stampedLength) {
        std::printf("%s: complete, nothing to repair\n", name);
        return kExitSuccess;
    }
    if (kernelFileSetLength(file.handle(), own.stampedLength) != 1 ||
        kernelFileFlush(file.handle()) != 1) {
        cli::reportError(name, "cannot be cut back to its stamped length");
        return kExitFailure;
    }
    std::printf("%s: cut off %d bytes of an unfinished update\n", name,
                own.length - own.stampedLength);
    return kExitSuccess;
}
