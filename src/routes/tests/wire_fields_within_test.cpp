// The bound on a wire-format record's fields, read before the record is
// parsed: every field but the exempt length-delimited one counts all its
// bytes, key and length included, repeated fields together, and text that
// is not wire format is refused.
#include "routes/request_body.h"

#include "qm_test/wire_fields.h"

#include <gtest/gtest.h>

using qm_test::bytes_field;
using qm_test::group;
using qm_test::in_groups;
using qm_test::number_field;
using qm_test::repeated;

TEST(WireFieldsWithin, CountsEveryFieldButTheExemptOne)
{
    constexpr std::size_t limit = 1000;
    // A field of bytes of number 1 exactly as large as the limit: its key and
    // two bytes of length before its content.
    const std::string content(limit - 3, 'x');
    ASSERT_EQ(bytes_field(1, content).size(), limit);
    // Empty groups, two bytes each, nested two deep.
    const std::string groups = repeated(in_groups(2, ""), limit);
    const std::string document = std::string(2 * limit, 'd');
    const struct
    {
        const char* name;
        std::string bytes;
        bool within;
    } cases[] = {
        {"nothing", "", true},
        {"settings as large as the limit", bytes_field(1, content), true},
        {"settings a byte past it", bytes_field(1, content + "x"), false},
        {"the exempt document far past it", bytes_field(2, document) + bytes_field(1, "s"), true},
        {"the exempt document twice", bytes_field(2, document) + bytes_field(2, document), true},
        {"settings sent twice, together past it",
         bytes_field(1, content.substr(600)) + bytes_field(1, content.substr(600)) +
             bytes_field(1, content.substr(600)),
         false},
        {"settings of groups as large as the limit", bytes_field(1, groups.substr(0, limit - 3)), true},
        {"groups the record does not know, past it", group(9, groups), false},
        {"empty groups the record does not know, past it", repeated(group(9, ""), limit + 2), false},
        {"numbers the record does not know, within it", repeated(number_field(9, 1), limit), true},
        {"numbers the record does not know, past it", repeated(number_field(9, 1), limit + 2), false},
        {"empty fields of bytes the record does not know, within it", repeated(bytes_field(9, ""), limit),
         true},
        {"empty fields of bytes the record does not know, past it", repeated(bytes_field(9, ""), limit + 2),
         false},
        // The document's number counts in any other wire type.
        {"the document's number as a group of chains of nested groups",
         group(2, repeated(in_groups(98, ""), 2 * limit)), false},
        {"the document's number as a flat group of empty groups",
         group(2, repeated(group(15, ""), 2 * limit)), false},
        {"the document's number as numbers", repeated(number_field(2, 0), limit + 2), false},
        {"the document's number as numbers within the limit", repeated(number_field(2, 0), limit), true},
        {"a length past the end", bytes_field(1, "abc").substr(0, 3), false},
        // Read whole, not as the 3 of its lowest 32 bits.
        {"a length of 2^32 + 3", qm_test::wire_key(9, 2) + qm_test::varint((1ULL << 32) + 3) + "abc", false},
        {"a length of 2^32 + 3 in the document's number",
         qm_test::wire_key(2, 2) + qm_test::varint((1ULL << 32) + 3) + "abc", false},
        {"a group that never ends", qm_test::wire_key(9, 3) + number_field(1, 1), false},
        {"an end of a group never begun", qm_test::wire_key(9, 4), false},
        {"a field number of zero", number_field(0, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire_fields_within(c.bytes, 2, limit), c.within) << c.name;
    }
}
