// Numbered lists: merge by number on reading, growth and shrinkage, merge by
// position, and rebuilding from another list.

#include "config/address_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests for the numbered address list, using a fixture that loads items 3 and 4, clears their
// change flags and keeps the first item's pointer so each test can tell reuse from reallocation.
// Reading text matches elements to items by number, updates matches in place, appends new numbers
// in text order and deletes the rest. The += operator merges by position when lengths agree and
// rebuilds otherwise, and CopyFrom rebuilds from another list. Each test checks the resulting
// numbers, item identity and the list and item change flags.
std::string addresses(const std::vector<std::pair<unsigned, std::string>>& items)
{
    std::string body;
    for (const auto& item : items)
        body += "<Address number=\"" + std::to_string(item.first) + "\">" + item.second + "</Address>";
    return "<Addresses>" + body + "</Addresses>";
}

// Collects item numbers in list order and stops at the first null entry; indexing past the end
// yields null, as the Clear test shows with an empty list.
std::vector<unsigned> numbers(const VpCfg::CAddressList& list)
{
    std::vector<unsigned> result;
    for (unsigned i = 0; list[i] != nullptr; ++i)
        result.push_back(list[i]->Number);
    return result;
}

class AddressList : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(vpcfg_test::load(list, addresses({{3, "c"}, {4, "d"}})), 0);
        // Cleared so that each test sees only the flags its own operation sets.
        list.ClearChangeFlag();
        kept = list[0];
    }
    VpCfg::CAddressList list;
    VpCfg::CAddress* kept = nullptr;
};

TEST_F(AddressList, ReadingUpdatesInPlaceAppendsAndDeletes)
{
    ASSERT_EQ(vpcfg_test::load(list, addresses({{1, "a"}, {2, "b"}, {3, "c2"}})), 0);
    // Item 3 stays first and is reused, 4 is deleted, and 1 and 2 are appended in the order the
    // text names them.
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{3, 1, 2}));
    EXPECT_EQ(list[0], kept);
    EXPECT_EQ(kept->Text, "c2");
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
}

TEST_F(AddressList, ReadingTheSameTextTwiceChangesNothing)
{
    const std::string text = addresses({{3, "c"}, {4, "d"}});
    ASSERT_EQ(vpcfg_test::load(list, text), 0);
    EXPECT_FALSE(list.IsChanged());
    EXPECT_EQ(list[0], kept);
}

TEST_F(AddressList, RepeatedNumbersReadIntoOneItemLaterWins)
{
    ASSERT_EQ(vpcfg_test::load(list, addresses({{3, "x"}, {3, "y"}})), 0);
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{3}));
    EXPECT_EQ(list[0]->Text, "y");
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged); // item 4 deleted
}

TEST_F(AddressList, EmptyItemTextKeepsTheValueAndMissingNumberIsZero)
{
    ASSERT_EQ(vpcfg_test::load(list, "<Addresses><Address number='3'/><Address>z</Address>"
                                     "<Address number='4'>d</Address></Addresses>"),
              0);
    // The element with no number attribute reads as number 0, matches nothing, and is appended
    // after 4.
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{3, 4, 0}));
    EXPECT_EQ(list[0]->Text, "c");
    EXPECT_FALSE(list[0]->IsChanged());
    EXPECT_EQ(list[2]->Text, "z");
}

TEST_F(AddressList, ClearMarksAndCleanUpDeletes)
{
    list.Clear();
    // Clear only marks items; they stay in the list until a later read or CleanUp removes them.
    EXPECT_EQ(list.size(), 2u);
    ASSERT_EQ(vpcfg_test::load(list, addresses({{4, "d"}})), 0);
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{4}));
    list.ClearChangeFlag();
    list.Clear();
    list.CleanUp();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(list[0], nullptr);
}

TEST_F(AddressList, MergeByPositionCopiesNumbersWithoutNewItems)
{
    VpCfg::CAddressList other;
    ASSERT_EQ(vpcfg_test::load(other, addresses({{7, "c"}, {8, "e"}})), 0);
    list += other;
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{7, 8}));
    EXPECT_EQ(list[0], kept);
    // Both lists hold two items, so nothing is added or removed and the list's own flags stay
    // clear; only the item flags report the merge.
    EXPECT_EQ(list.ChangeFlags, 0u);
    EXPECT_FALSE(list[0]->IsChanged()); // same text, number copied silently
    EXPECT_TRUE(list[1]->IsChanged());
}

TEST_F(AddressList, MergeOfAnotherLengthRebuilds)
{
    VpCfg::CAddressList other;
    ASSERT_EQ(vpcfg_test::load(other, addresses({{1, "a"}, {2, "b"}, {3, "c"}})), 0);
    list += other;
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{1, 2, 3}));
    // Lengths 2 and 3 differ, so the list is rebuilt from the other list and flagged as wholly
    // changed.
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(vpcfg_test::text_of(list), vpcfg_test::text_of(other));
}

TEST_F(AddressList, CopyFromEmptyEmptiesAndMarksOnlyWhenItemsWent)
{
    VpCfg::CAddressList empty;
    list.CopyFrom(empty);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    VpCfg::CAddressList nothing;
    nothing.CopyFrom(empty);
    // A list that is already empty loses nothing, so no flag is set.
    EXPECT_EQ(nothing.ChangeFlags, 0u);
}

TEST_F(AddressList, CopyFromItselfKeepsEveryItem)
{
    list.CopyFrom(list);
    EXPECT_EQ(numbers(list), (std::vector<unsigned>{3, 4}));
    EXPECT_EQ(list[0], kept);
    EXPECT_FALSE(list.IsChanged());
}

TEST_F(AddressList, RoundTrip)
{
    VpCfg::CAddressList fresh;
    vpcfg_test::expect_round_trip(list, fresh);
}

} // namespace
