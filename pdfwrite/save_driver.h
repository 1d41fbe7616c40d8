// The frame of one save, once its inputs are checked (pdfwrite/
// format_check.h): prepares the rows, opens the target and chooses the page
// mode, sets up encryption; then the finishing step writes the file and
// stamps its length.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct SavePasswords {
    std::optional<std::string_view> user;
    std::optional<std::string_view> owner;
    int32_t use128BitKey = 0;
    int32_t permissions = 0; // with the bits 0xFFFFF0C0 set
};

// Everything before the first byte is written. Gives 1 or a negative result;
// the target is not written by it (for a new file, the private file beside
// it has been created).
[[nodiscard]] Result runSaveDriver(SaveContext& context, const SavePasswords& passwords);

// Writes the new file (stamps its length and puts it in place of the
// target) or the update section (commits it, or takes it back on failure).
[[nodiscard]] Result runFinishingStep(SaveContext& context);
