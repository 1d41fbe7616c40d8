// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/record_list.h"

#include <pdffilter/kernel_services.h>

#include <cstring>

// Keeps equal-sized records back to back in one block, so a record's address is its index times
// the record size. The first append allocates the block and a full one is enlarged, which may move
// it: addresses from at() do not outlive the next append. Sizes are computed in 64 bits and
// refused above INT32_MAX.
bool RecordList::append(const void* record, int32_t length) {
    if (record == nullptr || length < 0 || length > recordSize_) {
        return false;
    }
    if (capacity_ == 0) {
        const int64_t bytes = static_cast<int64_t>(recordSize_) * growStep_;
        void* block = bytes <= INT32_MAX ? kernelMemAlloc(static_cast<int32_t>(bytes)) : nullptr;
        if (block == nullptr) {
            return false;
        }
        data_ = static_cast<uint8_t*>(block);
        capacity_ = growStep_;
    } else if (count_ >= capacity_) {
        const int64_t grown = static_cast<int64_t>(capacity_) + growStep_;
        const int64_t bytes = grown * recordSize_;
        void* block =
            bytes <= INT32_MAX ? kernelMemRealloc(data_, static_cast<int32_t>(bytes)) : nullptr;
        if (block == nullptr) {
            return false; // the old block and its records stay valid
        }
        data_ = static_cast<uint8_t*>(block);
        capacity_ = static_cast<int32_t>(grown);
    }
    std::memcpy(data_ + static_cast<size_t>(count_) * static_cast<size_t>(recordSize_), record,
                static_cast<size_t>(length));
    ++count_;
    return true;
}

void* RecordList::at(int32_t index) const {
    // One comparison covers both ends: -1 turns into 4294967295, and an empty list refuses index
    // 0.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) {
        return nullptr;
    }
    return data_ + static_cast<size_t>(index) * static_cast<size_t>(recordSize_);
}

void RecordList::clear() {
    if (data_ != nullptr) {
        kernelMemFree(data_);
    }
    // Zero capacity sends the next append back to a fresh allocation.
    count_ = 0;
    capacity_ = 0;
    data_ = nullptr;
}

// An index outside the list gives 0.
int32_t PageObjectList::objectAt(int32_t index) const {
    int32_t value = 0;
    if (const void* record = at(index)) {
        std::memcpy(&value, record, 4);
    }
    return value;
}
