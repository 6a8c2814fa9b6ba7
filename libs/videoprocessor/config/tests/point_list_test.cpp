// Lists of points known by their Index: which points Set and a copy take
// (the first of each Index in range, in order), the list's Changed flag, the
// single Add and Remove against what the list holds at that moment, and long
// lists through a whole document's text, read and copy.

#include "config/config_root.h"
#include "config/dcio_boards.h"
#include "config/display_interfaces.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The typed points of a control board, which refuse an Index outside their
// range, and the fan items of a board, which take any Index. A point's tag
// tells which of the given points it is.
struct Inputs
{
    using List = VpCfg::InputListType;
    using Point = VpCfg::BaseInputType;
    static std::unique_ptr<List> MakeList(std::uint64_t limit)
    {
        return std::make_unique<List>(limit == 0, limit);
    }
    static std::unique_ptr<Point> Make(int index, int tag)
    {
        auto point = std::make_unique<VpCfg::GeneralPurposeInputType>();
        point->Index = index;
        point->Label = std::to_string(tag);
        return point;
    }
    static int Tag(const Point& point) { return std::stoi(point.Label); }
};

struct Fans
{
    using List = VpCfg::FanRpmList;
    using Point = VpCfg::FanRpm;
    static std::unique_ptr<List> MakeList(std::uint64_t) { return std::make_unique<List>(); }
    static std::unique_ptr<Point> Make(int index, int tag)
    {
        auto point = std::make_unique<Point>();
        point->Index = index;
        point->Number = static_cast<std::uint32_t>(tag);
        return point;
    }
    static int Tag(const Point& point) { return static_cast<int>(point.Number); }
};

constexpr std::uint64_t kUnlimited = 0;

using Held = std::vector<std::pair<int, int>>; // Index and tag of each point, in order

template <class F> typename F::List::Points points_of(const std::vector<int>& indexes, int first_tag)
{
    typename F::List::Points points;
    for (std::size_t i = 0; i < indexes.size(); ++i)
        points.push_back(F::Make(indexes[i], first_tag + static_cast<int>(i)));
    return points;
}

/// Index and tag of every point, in order.
template <class List, class Tag> Held points_held(const List& list, Tag tag)
{
    Held result;
    for (unsigned i = 0; i < list.size(); ++i)
        result.emplace_back(list[i]->Index, tag(*list[i]));
    return result;
}

/// The given points at these positions, tagged by position.
Held given_at(const std::vector<int>& given, const std::vector<int>& positions)
{
    Held result;
    for (int position : positions)
        result.emplace_back(given[static_cast<std::size_t>(position)], position);
    return result;
}

/// An unlimited list holding points of these Indexes in order (repeated and
/// out-of-range ones too, set through the points themselves), tagged by
/// position, its flag cleared.
template <class F> std::unique_ptr<typename F::List> holding(const std::vector<int>& indexes)
{
    auto list = F::MakeList(kUnlimited);
    std::vector<int> distinct;
    for (std::size_t i = 0; i < indexes.size(); ++i)
        distinct.push_back(static_cast<int>(i) + 1);
    auto points = points_of<F>(distinct, 0);
    EXPECT_TRUE(list->Set(points));
    for (unsigned i = 0; i < list->size(); ++i)
        (*list)[i]->Index = indexes[i];
    list->Changed = false;
    return list;
}

struct SetCase
{
    const char* name;
    std::uint64_t limit;    // highest Index a range-checked list takes, or kUnlimited
    std::vector<int> held;  // Indexes the list holds before
    std::vector<int> given; // Indexes given to Set, tagged by position
    std::vector<int> kept;  // positions in `given` of the points the list then holds
};

template <class F> void check_set(const std::vector<SetCase>& cases)
{
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = F::MakeList(c.limit);
        auto before = points_of<F>(c.held, 100);
        list->Set(before);
        list->Changed = false;

        auto points = points_of<F>(c.given, 0);
        EXPECT_EQ(list->Set(points), c.kept.size() == c.given.size());

        EXPECT_EQ(points_held(*list, F::Tag), given_at(c.given, c.kept));
        EXPECT_EQ(list->Changed, !c.kept.empty()) << "only a point taken marks the list";
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool taken = std::find(c.kept.begin(), c.kept.end(), static_cast<int>(i)) != c.kept.end();
            EXPECT_EQ(points[i] == nullptr, taken)
                << "point " << i << ": a refused point stays with the caller";
        }
    }
}

TEST(PointListSet, TakesTheFirstPointOfEachIndexInRange)
{
    check_set<Inputs>({
        {"a repeated Index keeps the first", kUnlimited, {}, {4, 2, 4, 2, 9}, {0, 1, 4}},
        {"the points held before do not count", kUnlimited, {1, 2}, {2, 3, 1}, {0, 1, 2}},
        {"from 1 up to the limit", 3, {}, {0, -1, 3, 4, 1, 3}, {2, 4}},
        {"unlimited: any Index from 1 up",
         kUnlimited,
         {},
         {2147483647, 0, -2147483647 - 1, 2147483647, 65537, 1},
         {0, 4, 5}},
        {"nothing given empties the list without marking it", kUnlimited, {1, 2}, {}, {}},
        {"every point refused empties the list without marking it", 2, {1}, {0, 3, -5}, {}},
    });
    check_set<Fans>({
        {"any Index, the first of each",
         kUnlimited,
         {},
         {0, -1, 65537, 1, -1, 0, -2147483647 - 1, 2147483647, 1},
         {0, 1, 2, 3, 6, 7}},
        {"the points held before do not count", kUnlimited, {5, 6}, {6, 5}, {0, 1}},
    });
}

struct CopyCase
{
    const char* name;
    std::uint64_t limit;     // of the list that copies
    std::vector<int> held;   // Indexes that list holds before
    std::vector<int> source; // Indexes of the copied list, repeats allowed
    std::vector<int> kept;   // positions in `source` of the points copied
    bool changed;
};

/// The list copies the source through CopyFrom, and again through a merge
/// with a list of another length, which rebuilds it the same way.
template <class F> void check_copy(const std::vector<CopyCase>& cases)
{
    for (const CopyCase& c : cases) {
        ASSERT_NE(c.held.size(), c.source.size()) << c.name << ": the merge would go position by position";
        auto source = holding<F>(c.source);
        for (const bool merged : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (merged ? " (merge)" : " (copy)"));
            auto list = F::MakeList(c.limit);
            auto before = points_of<F>(c.held, 100);
            list->Set(before);
            list->Changed = false;

            if (merged)
                *list += *source;
            else
                list->CopyFrom(*source);

            EXPECT_EQ(points_held(*list, F::Tag), given_at(c.source, c.kept));
            EXPECT_EQ(list->Changed, c.changed);
            EXPECT_EQ(points_held(*source, F::Tag).size(), c.source.size()) << "the source keeps every point";
        }
    }
}

TEST(PointListCopy, CopiesTheFirstPointOfEachIndexTheListTakes)
{
    check_copy<Inputs>({
        {"the first of each Index, in the source's order", kUnlimited, {}, {3, 1, 3, 2, 1}, {0, 1, 3}, true},
        {"the copying list's range applies", 2, {1}, {0, 2, 3, 2, 1}, {1, 4}, true},
        {"a list that held points is marked though nothing is copied", 1, {1}, {2, 3}, {}, true},
        {"an empty list that copies nothing stays unmarked", 1, {}, {5}, {}, false},
    });
    check_copy<Fans>({
        {"any Index, the first of each", kUnlimited, {9}, {-1, 0, -1, 7, 0}, {0, 1, 3}, true},
    });
}

std::vector<int> indexes(const VpCfg::InputListType& list)
{
    std::vector<int> result;
    for (unsigned i = 0; i < list.size(); ++i)
        result.push_back(list[i]->Index);
    return result;
}

bool add(VpCfg::InputListType& list, int index)
{
    std::unique_ptr<VpCfg::BaseInputType> point = Inputs::Make(index, 0);
    return list.Add(point);
}

TEST(PointListAdd, TestsTheIndexesTheListHoldsAtThatMoment)
{
    auto list = holding<Inputs>({1, 2, 3});
    EXPECT_FALSE(add(*list, 2));
    EXPECT_TRUE(list->Remove(2));
    EXPECT_TRUE(add(*list, 2)) << "a removed Index is free again";
    EXPECT_EQ(indexes(*list), (std::vector<int>{1, 3, 2}));

    // A point's Index changed through the point itself.
    (*list)[0]->Index = 7;
    EXPECT_FALSE(add(*list, 7));
    EXPECT_TRUE(add(*list, 1));

    // A merge position by position copies the other list's Indexes.
    auto other = holding<Inputs>({5, 6, 8, 9, 10});
    *list += *other;
    EXPECT_EQ(indexes(*list), (std::vector<int>{5, 6, 8, 9, 10}));
    EXPECT_FALSE(add(*list, 5));
    EXPECT_TRUE(add(*list, 7));

    // A list loaded as it stands may hold an Index twice; removing the first
    // leaves the second.
    VpCfg::InputListType loaded(true, 0);
    const std::string text = "<Inputs xmlns:xsi=\"" + std::string(vpxml::kXsiUri) +
                             "\"><Input xsi:type=\"GeneralPurposeInputType\"><Index>4</Index></Input>"
                             "<Input xsi:type=\"DoorSensorInputType\"><Index>4</Index></Input></Inputs>";
    ASSERT_EQ(loaded.Load(text.c_str(), static_cast<int>(text.size())), 0);
    EXPECT_TRUE(loaded.Remove(4));
    EXPECT_FALSE(add(loaded, 4));
    VpCfg::BaseInputType* point = nullptr;
    ASSERT_TRUE(loaded.Get(4, &point));
    EXPECT_EQ(point->GetType(), VpCfg::CDoorSensorInputType::kType);
}

// Points in descending Index order, every tenth repeating the Index before
// it; each carries its position.
std::string fan_items(int count)
{
    std::string text = "<FanRpms>";
    for (int i = 0; i < count; ++i) {
        const int index = count - i + (i % 10 == 9 ? 1 : 0);
        text += "<FanRpm number=\"" + std::to_string(i) + "\"><Index>" + std::to_string(index) +
                "</Index></FanRpm>";
    }
    return text + "</FanRpms>";
}

std::string board_points(const char* list, const char* item, const char* type, int count)
{
    std::string text = std::string("<") + list + ">";
    for (int i = 0; i < count; ++i) {
        const int index = count - i + (i % 10 == 9 ? 1 : 0);
        text += std::string("<") + item + " xsi:type=\"" + type + "\"><Index>" + std::to_string(index) +
                "</Index><Label>" + std::to_string(i) + "</Label></" + item + ">";
    }
    return text + "</" + list + ">";
}

/// The points that the `count` items of `fan_items` or `board_points` leave:
/// each but the repeats, in the text's order.
Held first_of_each_index(int count)
{
    Held result;
    for (int i = 0; i < count; ++i) {
        if (i % 10 != 9)
            result.emplace_back(count - i, i);
    }
    return result;
}

TEST(PointListRead, LongListsKeepTheFirstOfEachIndexThroughAWholeDocument)
{
    constexpr int kCount = 500;
    const std::string text = vpcfg_test::envelope(
        "Config", "  <ComputerName>board</ComputerName>\n"
                  "  <Sensors><Sensor number=\"4\" xsi:type=\"CANIOandFanRpmDeviceType\">" +
                      fan_items(kCount) +
                      "</Sensor></Sensors>\n"
                      "  <Outputs><Output number=\"0\" xsi:type=\"ImageControllerType\"/>"
                      "<Output number=\"1\" xsi:type=\"Vessix6Type\"><DisplayInterfaces>"
                      "<DisplayInterface number=\"0\" xsi:type=\"KeldarControlBoardType\">" +
                      board_points("Inputs", "Input", "GeneralPurposeInputType", kCount) +
                      board_points("Outputs", "Output", "HeaterOutputType", kCount) +
                      "</DisplayInterface></DisplayInterfaces></Output></Outputs>\n");

    // Read as a document is: into a new root, then merged into a default one.
    VpCfg::CConfig config;
    ASSERT_EQ(config.Load(text.data(), static_cast<unsigned>(text.size())), 0);
    const auto* fans = dynamic_cast<const VpCfg::CCANDcioAndFanRpm*>(config.Sensors[0]);
    ASSERT_NE(fans, nullptr);
    const auto* output = dynamic_cast<const VpCfg::CVessix6Output*>(config.Outputs[1]);
    ASSERT_NE(output, nullptr);
    const auto* board =
        dynamic_cast<const VpCfg::CKeldarControlBoardDisplayInterface*>(output->DisplayInterfaces[0]);
    ASSERT_NE(board, nullptr);
    const auto label = [](const auto& point) { return std::stoi(point.Label); };
    EXPECT_EQ(points_held(fans->FanRpms, Fans::Tag), first_of_each_index(kCount));
    EXPECT_EQ(points_held(*board->Inputs, label), first_of_each_index(kCount));
    EXPECT_EQ(points_held(*board->Outputs, label), first_of_each_index(kCount));

    // Its text reads back to the same text, and reading it again into the
    // same root keeps every point.
    VpCfg::CConfig fresh;
    vpcfg_test::expect_round_trip(config, fresh);
    const std::string written = vpcfg_test::text_of(config);
    ASSERT_EQ(config.Load(written.data(), static_cast<unsigned>(written.size())), 0);
    EXPECT_EQ(vpcfg_test::text_of(config), written);
}

} // namespace
