// SPDX-License-Identifier: AGPL-3.0-or-later
// The base of the tests that render through the system's interpreter:
// skipped where gs is not installed; the library is found by the filter's
// own search (no folder set before it), and the calling thread's filter
// state, the interpreter with it, is released after each test.
#pragma once

#include "filter/thread_state.h"
#include "platform/win_api.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace rendertest {

class SystemInterpreterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveProgram("gs")) {
            GTEST_SKIP() << "gs is not installed";
        }
        SetDllDirectoryA(nullptr);
    }
    void TearDown() override { releaseThread(); }
};

} // namespace rendertest
