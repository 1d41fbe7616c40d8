// Runs the body of an entry point so that nothing thrown inside it crosses
// the library boundary: anything thrown (std::bad_alloc included) becomes
// kResultNoMemory (memory or object creation failed).
#pragma once

#include "base/result.h"

#include <cstdint>

// The body gives a Result; its code is what the entry point returns.
template <typename Body> int32_t guardedCall(Body body) noexcept {
    try {
        return Result(body()).code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}
