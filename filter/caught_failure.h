// SPDX-License-Identifier: AGPL-3.0-or-later
// The words of why the calling thread's last call of an entry point failed
// where nothing else says it: what the call caught (an exception's what()),
// or why an information request could not open a PDF. fltLastMessage gives
// them before the interpreter's message. The note belongs to the thread's
// last call: every guarded call clears it first.
#pragma once

#include <cstdint>

// Bytes kept of the words, with the terminating zero.
inline constexpr int32_t kCaughtFailureBytes = 256;

// Keeps words (cut to kCaughtFailureBytes - 1 bytes); null keeps nothing.
void keepCaughtFailure(const char* words) noexcept;
void clearCaughtFailure() noexcept;

// Copies the kept words, zero-terminated and cut to size - 1 bytes, into
// buffer. Gives their length, 0 when none are kept, -1 when buffer is null
// or size below 1.
int32_t lastCaughtFailure(char* buffer, int32_t size) noexcept;
