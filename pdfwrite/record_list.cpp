#include "pdfwrite/record_list.h"

#include "filter/kernel_services.h"

#include <cstring>

RecordList::~RecordList() {
    clear();
}

int32_t RecordList::append(const void* record, int32_t length) {
    if (length < 0 || length > recordSize_) {
        return 0;
    }
    if (capacity_ == 0 || count_ >= capacity_) {
        const int64_t newCapacity = static_cast<int64_t>(capacity_) + growStep_;
        const int64_t bytes = newCapacity * recordSize_;
        if (growStep_ < 1 || bytes > INT32_MAX) {
            return 0;
        }
        void* grown = data_ == nullptr ? kernelMemAlloc(static_cast<int32_t>(bytes))
                                       : kernelMemRealloc(data_, static_cast<int32_t>(bytes));
        if (grown == nullptr) {
            return 0;
        }
        data_ = static_cast<uint8_t*>(grown);
        capacity_ = static_cast<int32_t>(newCapacity);
    }
    std::memcpy(data_ + static_cast<size_t>(count_) * static_cast<size_t>(recordSize_), record,
                static_cast<size_t>(length));
    ++count_;
    return 1;
}

void* RecordList::at(int32_t index) const {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) {
        return nullptr;
    }
    return data_ + static_cast<size_t>(index) * static_cast<size_t>(recordSize_);
}

void RecordList::clear() {
    if (data_ != nullptr) {
        kernelMemFree(data_);
    }
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
