// SPDX-License-Identifier: AGPL-3.0-or-later
// A growable list of fixed-size records in one kernel memory block: object
// offsets of a save, and the page objects of a file's page tree.
#pragma once

#include <cstddef>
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
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    virtual ~RecordList() { clear(); }

    // Copies length bytes (always recordSize) to the end, growing the block
    // by growStep records when it is full. Gives true (1), or false (0) when
    // memory cannot be had (no result code: callers say what it means to
    // them); the records already in the list stay valid then.
    [[nodiscard]] bool append(const void* record, int32_t length);
    // The record's address, or null when index (taken as unsigned) is not
    // below the count.
    [[nodiscard]] void* at(int32_t index) const;
    [[nodiscard]] int32_t size() const { return count_; }
    // Frees the block; the list is empty afterwards.
    void clear();

  private:
    int32_t count_ = 0;
    int32_t recordSize_;
    int32_t growStep_;
    int32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
};

// The page-object list of a page tree: 4-byte object numbers, growing by 20.
class PageObjectList : public RecordList {
  public:
    PageObjectList() : RecordList(4, 20) {}
    [[nodiscard]] bool append(int32_t objectNumber) { return RecordList::append(&objectNumber, 4); }
    // The object number at index (which must be below size()).
    [[nodiscard]] int32_t objectAt(int32_t index) const;
};
