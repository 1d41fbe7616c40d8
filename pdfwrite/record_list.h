// A growable list of fixed-size records in one kernel memory block: the
// object offsets of a save, the page object numbers of a file.
#pragma once

#include <cstdint>

// Where an object's text begins in the file. inUse is always 1.
struct ObjectOffset {
    int32_t offset;
    int32_t objectNumber;
    int32_t inUse;
};
static_assert(sizeof(ObjectOffset) == 12);

class RecordList {
  public:
    RecordList(int32_t recordSize, int32_t growStep)
        : recordSize_(recordSize), growStep_(growStep) {}
    virtual ~RecordList();
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Copies length bytes (always recordSize) to the end, growing the block
    // by growStep records when it is full. Gives 1, or 0 when memory can't
    // be had; after a failed growth the old records stay valid.
    [[nodiscard]] int32_t append(const void* record, int32_t length);
    // The record at index, or null when index (taken as unsigned) is not
    // below size().
    [[nodiscard]] void* at(int32_t index) const;
    [[nodiscard]] int32_t size() const { return count_; }
    [[nodiscard]] int32_t capacity() const { return capacity_; }
    // Frees the block; the list is empty afterwards.
    void clear();

  private:
    int32_t count_ = 0;
    int32_t recordSize_;
    int32_t growStep_;
    int32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
};
