// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the body of an entry point so that nothing thrown inside it crosses
// the library boundary. What is thrown ends the call with kResultNoMemory
// (memory or object creation failed): std::bad_alloc as memory that could
// not be had, anything else as an object that could not be made. An
// exception's words are kept for fltLastMessage (filter/caught_failure.h).
#pragma once

#include "base/result.h"
#include "filter/caught_failure.h"

#include <cstdint>
#include <exception>

// The body gives a Result; its code is what the entry point returns.
template <typename Body> int32_t guardedCall(Body body) noexcept {
    clearCaughtFailure();
    try {
        return Result(body()).code();
    } catch (const std::exception& failure) {
        // std::bad_alloc and every other failure alike: the result table
        // has the one code for both.
        keepCaughtFailure(failure.what());
        return kResultNoMemory.code();
    } catch (...) {
        keepCaughtFailure("an unknown exception");
        return kResultNoMemory.code();
    }
}
