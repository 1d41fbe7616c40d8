// Runs the body of an entry point so that nothing thrown inside it crosses
// the library boundary: std::bad_alloc becomes kResultNoMemory, anything
// else kResultNoMemory as well (object creation failed).
#pragma once

#include "filter/abi/result.h"

#include <cstdint>
#include <new>

template <typename Body> int32_t guardedCall(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    } catch (...) {
        return kResultNoMemory;
    }
}
