// SPDX-License-Identifier: AGPL-3.0-or-later
// Thread slots on POSIX thread-specific keys: values are per thread, and a
// key made after a free starts empty on every thread.
#include <pdffilter/kernel_services.h>

#include <pthread.h>

#include <cstdint>

extern "C" int32_t kernelSlotAlloc(void) {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0 || key > static_cast<pthread_key_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(key);
}

extern "C" void kernelSlotSet(int32_t index, void* value) {
    if (index >= 0) {
        pthread_setspecific(static_cast<pthread_key_t>(index), value);
    }
}

extern "C" void* kernelSlotGet(int32_t index) {
    return index >= 0 ? pthread_getspecific(static_cast<pthread_key_t>(index)) : nullptr;
}

extern "C" void kernelSlotFree(int32_t index) {
    if (index >= 0) {
        pthread_key_delete(static_cast<pthread_key_t>(index));
    }
}
