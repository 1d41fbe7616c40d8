// SPDX-License-Identifier: AGPL-3.0-or-later
// Countdowns of the kernel stand-in's fault injection (pdffilter/kernel.h).
#pragma once

#include <atomic>
#include <cstdint>

namespace kernel {

// A countdown of -1 is off; otherwise it is the amount still allowed.
struct FaultCountdown {
    std::atomic<int64_t> remaining{-1};

    // Takes up to wanted units and gives how many are allowed.
    int64_t take(int64_t wanted) {
        int64_t current = remaining.load();
        while (true) {
            if (current < 0) {
                return wanted;
            }
            const int64_t granted = current < wanted ? current : wanted;
            if (remaining.compare_exchange_weak(current, current - granted)) {
                return granted;
            }
        }
    }
};

extern FaultCountdown gWriteFault;
extern FaultCountdown gReadFault;
extern FaultCountdown gFlushFault;
extern FaultCountdown gAllocationFault;

} // namespace kernel
