// SPDX-License-Identifier: AGPL-3.0-or-later
// A file opened by name through the platform's file calls
// (platform/win_api.h), closed on every way out.
#pragma once

#include "platform/win_api.h"

class PlatformFile {
  public:
    // Opens name with the CreateFileA access and disposition; a null name
    // opens nothing.
    PlatformFile(const char* name, DWORD access, DWORD disposition)
        : handle_(name == nullptr
                      ? kInvalidHandleValue
                      : CreateFileA(name, access, 0, nullptr, disposition, 0, nullptr)) {}
    ~PlatformFile() {
        if (isOpen()) {
            CloseHandle(handle_);
        }
    }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    [[nodiscard]] bool isOpen() const { return handle_ != kInvalidHandleValue; }
    [[nodiscard]] HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_;
};
