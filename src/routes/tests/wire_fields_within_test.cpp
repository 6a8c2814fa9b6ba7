// The bound on a wire-format record's fields, read before the record is
// parsed: every field but the exempt one counts, a length-delimited one by
// its content, repeated fields together, and text that is not wire format
// is refused.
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
    const std::string content(limit, 'x');
    // Empty groups, two bytes each, nested two deep.
    const std::string groups = repeated(in_groups(2, ""), limit);
    const struct
    {
        const char* name;
        std::string bytes;
        bool within;
    } cases[] = {
        {"nothing", "", true},
        {"settings as large as the limit", bytes_field(1, content), true},
        {"settings a byte past it", bytes_field(1, content + "x"), false},
        {"the exempt document far past it", bytes_field(2, content + content) + bytes_field(1, "s"), true},
        {"settings sent twice, together past it",
         bytes_field(1, content.substr(600)) + bytes_field(1, content.substr(600)) +
             bytes_field(1, content.substr(600)),
         false},
        {"settings of groups as large as the limit", bytes_field(1, groups), true},
        {"groups the record does not know, past it", group(9, groups), false},
        {"numbers the record does not know, within it", repeated(number_field(9, 1), limit), true},
        {"numbers the record does not know, past it", repeated(number_field(9, 1), limit + 2), false},
        {"a length past the end", bytes_field(1, "abc").substr(0, 3), false},
        {"a group that never ends", qm_test::wire_key(9, 3) + number_field(1, 1), false},
        {"an end of a group never begun", qm_test::wire_key(9, 4), false},
        {"a field number of zero", number_field(0, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire_fields_within(c.bytes, 2, limit), c.within) << c.name;
    }
}
