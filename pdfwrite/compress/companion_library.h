// SPDX-License-Identifier: AGPL-3.0-or-later
// A companion library loaded by name for one page and freed as soon as its
// entry has returned (or on the way out).
#pragma once

#include "base/companion_api.h"
#include "platform/win_api.h"
#include <pdffilter/records.h>

#include <cstdint>

inline constexpr const char* kFaxLibraryName = "QFFAX14N.DLL";
inline constexpr const char* kCompressionLibraryName = "QFCMP14N.DLL";

class CompanionLibrary {
  public:
    explicit CompanionLibrary(const char* name) : module_(LoadLibraryA(name)) {}
    ~CompanionLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    CompanionLibrary(const CompanionLibrary&) = delete;
    CompanionLibrary& operator=(const CompanionLibrary&) = delete;

    [[nodiscard]] bool loaded() const { return module_ != nullptr; }
    template <typename Entry> [[nodiscard]] Entry entry(const char* name) const {
        return module_ == nullptr ? nullptr
                                  : reinterpret_cast<Entry>(GetProcAddress(module_, name));
    }

  private:
    HMODULE module_;
};
