// SPDX-License-Identifier: AGPL-3.0-or-later
// The cross-reference lines of an update section's page group: one per
// object in number order, whatever the order of the records, and a failure
// (not a subsection with a line missing) when an object has no record.
#include "base/result.h"
#include "pdfwrite/record_list.h"
#include "pdfwrite/update/section_text.h"
#include "pdfwrite/update/update_section_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

constexpr int32_t kFirst = 18;

void record(RecordList& list, int32_t objectNumber, int32_t offset) {
    const ObjectOffset entry{offset, objectNumber, 1};
    ASSERT_TRUE(list.append(&entry, sizeof entry));
}

TEST(GroupEntries, LinesInNumberOrderWhateverTheRecordOrder) {
    RecordList offsets(sizeof(ObjectOffset), 20);
    // The writer records the page group as a, a+1, a+2, a+5, a+6, a+3, a+4.
    for (const int32_t k : {0, 1, 2, 5, 6, 3, 4}) {
        record(offsets, kFirst + k, 1000 + 100 * k);
    }
    SectionText section(500);
    ASSERT_EQ(appendGroupEntries(offsets, PageGroupObjects::startingAt(kFirst), section).code(),
              kResultOk.code());
    EXPECT_EQ(section.bytes(), "0000001000 00000 n\r\n"
                               "0000001100 00000 n\r\n"
                               "0000001200 00000 n\r\n"
                               "0000001300 00000 n\r\n"
                               "0000001400 00000 n\r\n"
                               "0000001500 00000 n\r\n"
                               "0000001600 00000 n\r\n");
}

TEST(GroupEntries, AnObjectWithoutARecordFails) {
    for (int32_t missing = 0; missing < 7; ++missing) {
        RecordList offsets(sizeof(ObjectOffset), 20);
        for (int32_t k = 0; k < 7; ++k) {
            if (k != missing) {
                record(offsets, kFirst + k, 1000 + 100 * k);
            }
        }
        // A record of another group does not stand in for the missing one.
        record(offsets, kFirst + 7 + missing, 5000);
        SectionText section(500);
        EXPECT_EQ(appendGroupEntries(offsets, PageGroupObjects::startingAt(kFirst), section).code(),
                  kResultNoMemory.code())
            << "object a+" << missing;
    }
}

} // namespace
