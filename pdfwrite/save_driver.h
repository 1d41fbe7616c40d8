// SPDX-License-Identifier: AGPL-3.0-or-later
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

// Bits of the standard security handler's permissions that every save sets.
inline constexpr uint32_t kPermissionsAlwaysSet = 0xFFFFF0C0u;

// The request's passwords (an empty field is none), key size and
// permissions (with kPermissionsAlwaysSet). The texts are the request's.
[[nodiscard]] SavePasswords savePasswordsOf(const SaveRequest& request);

// Everything before the first byte is written. Gives 1 or a negative result;
// the target is not written by it (for a new file, the private file beside
// it has been created).
[[nodiscard]] Result runSaveDriver(SaveContext& context, const SavePasswords& passwords);

// Writes the new file (stamps its length and puts it in place of the
// target) or the update section (commits it, or takes it back on failure).
[[nodiscard]] Result runFinishingStep(SaveContext& context);

// The steps above as a save of many pages into a new file takes them:
// The page's rows made readable (or its coded picture described), and its
// sizes checked: the first step of the driver, for context.request and
// context.inputs.
[[nodiscard]] Result preparePage(SaveContext& context);
// The private file for a new file named fileName, and its encryption.
[[nodiscard]] Result createNewTarget(SaveContext& context, const char* fileName,
                                     const SavePasswords& passwords);
// Once the whole new file is written: its length stamped, the file synced
// and put in place of the target.
[[nodiscard]] Result finishNewFile(SaveContext& context);
