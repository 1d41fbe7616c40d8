// Runs the body of an entry point so that nothing thrown inside it crosses
// the library boundary: anything thrown (std::bad_alloc included) becomes
// kResultNoMemory (memory or object creation failed).
#pragma once

#include "filter/abi/result.h"

#include <cstdint>

template <typename Body> int32_t guardedCall(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return kResultNoMemory;
    }
}
