// Numbered lists read from text: which item each element updates (the first
// of its number and kind), where new items go, which items are deleted, and
// which change flags are set, also when numbers or kinds repeat.

#include "config/dcio_devices.h"
#include "config/sensors.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using VpCfg::CANDoorSensor;
using VpCfg::CANTempSensor;

// Table-driven checks of how a numbered list reads text. Each element updates the first item that
// currently holds its number (and kind, for typed lists). Items that are not named are deleted,
// and new items are appended after the kept ones in text order while survivors keep their list
// order. The list's own flags are set only when an item is added or deleted, never by an update
// alone. kNew marks an expected item that must not match any pointer recorded before the read.
constexpr int kNew = -1; // an item the read appended

// Wraps the elements in a Sensors root that declares the xsi namespace, so the xsi:type attributes
// resolve.
std::string sensors(const std::string& body)
{
    return std::string("<Sensors xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Sensors>";
}

// Takes the number as text, so cases can give attributes such as '12abc' or '-1' that are not
// plain numbers.
std::string sensor(const std::string& number, VpCfg::SensorType type, unsigned address)
{
    return "<Sensor number=\"" + number + "\" xsi:type=\"" + VpCfg::SensorTypeText(type) + "\"><Address>" +
           std::to_string(address) + "</Address></Sensor>";
}

std::string sensor(unsigned number, VpCfg::SensorType type, unsigned address)
{
    return sensor(std::to_string(number), type, address);
}

struct Seed
{
    unsigned number;
    VpCfg::SensorType type;
    unsigned address;
};

struct Expected
{
    unsigned number;
    VpCfg::SensorType type;
    unsigned address;
    int from;     // position of the item before the read, or kNew
    bool changed; // the item's own flags after the read
};

struct ReadCase
{
    const char* name;
    std::vector<Seed> seeds; // added one by one, so numbers may repeat
    std::string earlier;     // read before the flags are cleared (empty: none)
    std::string text;
    std::vector<Expected> items;
    // Whether the list's own change flags are set after the read.
    bool list_changed;
};

// Builds a temp sensor for CANTempSensor and a door sensor for any other kind, without reading
// text, so seeds can repeat numbers.
std::unique_ptr<VpCfg::CSensor> make_sensor(const Seed& seed)
{
    std::unique_ptr<VpCfg::CCANSensor> made;
    if (seed.type == CANTempSensor)
        made = std::make_unique<VpCfg::CCANTempSensor>();
    else
        made = std::make_unique<VpCfg::CCANDoorSensor>();
    made->Number = seed.number;
    made->Address = seed.address;
    return made;
}

TEST(ConfigListRead, EachElementUpdatesTheFirstItemOfItsNumberAndKind)
{
    // Worked case 'of two items...': the text names 3 once, so the first seeded 3 takes address 2
    // and the second is deleted, which flags the list. In 'numbers are matched as the attribute
    // reads', the element without a number reads as 0, '12abc' as 12, and '-1' as 4294967295,
    // which no seed holds.
    const ReadCase cases[] = {
        {"kinds sharing a number keep their own items",
         {{5, CANTempSensor, 1}, {5, CANDoorSensor, 2}},
         "",
         sensor(5, CANDoorSensor, 3) + sensor(5, CANTempSensor, 1),
         {{5, CANTempSensor, 1, 0, false}, {5, CANDoorSensor, 3, 1, true}},
         false},
        {"a number repeated in the text updates one item, the later element last",
         {{1, CANTempSensor, 1}},
         "",
         sensor(1, CANTempSensor, 7) + sensor(1, CANTempSensor, 8),
         {{1, CANTempSensor, 8, 0, true}},
         false},
        {"of two items of one number and kind the first is read and the other deleted",
         {{3, CANTempSensor, 1}, {3, CANTempSensor, 2}},
         "",
         sensor(3, CANTempSensor, 2),
         {{3, CANTempSensor, 2, 0, true}},
         true},
        {"an item missing from the text goes, a new one comes last, the rest keep their places",
         {{1, CANTempSensor, 1}, {2, CANTempSensor, 1}, {3, CANTempSensor, 1}},
         "",
         sensor(3, CANTempSensor, 1) + sensor(4, CANDoorSensor, 1) + sensor(1, CANTempSensor, 1),
         {{1, CANTempSensor, 1, 0, false},
          {3, CANTempSensor, 1, 2, false},
          {4, CANDoorSensor, 1, kNew, true}},
         true},
        {"items keep the list's order whatever the text's",
         {{1, CANTempSensor, 1}, {2, CANTempSensor, 1}},
         "",
         sensor(2, CANTempSensor, 1) + sensor(1, CANTempSensor, 3),
         {{1, CANTempSensor, 3, 0, true}, {2, CANTempSensor, 1, 1, false}},
         false},
        {"an item new to the list and named twice is appended once",
         {},
         "",
         sensor(7, CANTempSensor, 1) + sensor(8, CANTempSensor, 1) + sensor(7, CANTempSensor, 5),
         {{7, CANTempSensor, 5, kNew, true}, {8, CANTempSensor, 1, kNew, true}},
         true},
        {"an item of another kind is not matched by its number",
         {{2, CANTempSensor, 1}},
         "",
         sensor(2, CANDoorSensor, 1),
         {{2, CANDoorSensor, 1, kNew, true}},
         true},
        {"numbers are matched as the attribute reads",
         {{0, CANTempSensor, 1}, {12, CANTempSensor, 1}},
         "",
         "<Sensor xsi:type=\"CANTempSensorType\"><Address>4</Address></Sensor>" +
             sensor("12abc", CANTempSensor, 5) + sensor("-1", CANTempSensor, 1),
         {{0, CANTempSensor, 4, 0, true},
          {12, CANTempSensor, 5, 1, true},
          {4294967295u, CANTempSensor, 1, kNew, true}},
         true},
        {"an item removed by one read and named by the next comes back last, as a new item",
         {{1, CANTempSensor, 1}, {2, CANTempSensor, 1}},
         sensors(sensor(2, CANTempSensor, 1)),
         sensor(1, CANTempSensor, 1) + sensor(2, CANTempSensor, 1),
         {{2, CANTempSensor, 1, 0, false}, {1, CANTempSensor, 1, kNew, true}},
         true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        VpCfg::CSensorList list;
        for (const Seed& seed : c.seeds)
            list.Add(make_sensor(seed));
        // The earlier read runs before the flags are cleared, so only the main read's flags are
        // checked; it can delete items that the main read then names again.
        if (!c.earlier.empty()) {
            ASSERT_EQ(vpcfg_test::load(list, c.earlier), 0);
        }
        list.ClearChangeFlag();
        // Pointers taken after the clear tell a reused item from a newly made one.
        std::vector<VpCfg::CSensor*> before;
        for (unsigned i = 0; i < list.size(); ++i)
            before.push_back(list[i]);

        ASSERT_EQ(vpcfg_test::load(list, sensors(c.text)), 0);

        ASSERT_EQ(list.size(), c.items.size());
        for (unsigned i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            const Expected& expected = c.items[i];
            // Seeds and texts use only the two CAN kinds, so each item can be viewed as a CAN
            // sensor to reach Address.
            const auto& item = dynamic_cast<const VpCfg::CCANSensor&>(*list[i]);
            EXPECT_EQ(item.Number, expected.number);
            EXPECT_EQ(item.GetType(), expected.type);
            EXPECT_EQ(item.Address, expected.address);
            if (expected.from == kNew) {
                EXPECT_EQ(std::count(before.begin(), before.end(), list[i]), 0) << "an old item was reused";
            } else {
                EXPECT_EQ(list[i], before[static_cast<std::size_t>(expected.from)]);
            }
            EXPECT_EQ(item.IsChanged(), expected.changed);
        }
        EXPECT_EQ(list.ChangeFlags != 0, c.list_changed);
    }
}

TEST(ConfigListRead, ALongListReadInReverseKeepsEveryItemInPlace)
{
    // Numbers repeat across the two kinds, so only number and kind together
    // name an item.
    constexpr unsigned kCount = 400;
    VpCfg::CSensorList list;
    for (unsigned i = 0; i < kCount; ++i)
        list.Add(make_sensor({i / 2, i % 2 == 0 ? CANTempSensor : CANDoorSensor, 1}));
    list.ClearChangeFlag();
    std::vector<VpCfg::CSensor*> before;
    for (unsigned i = 0; i < kCount; ++i)
        before.push_back(list[i]);

    std::string body;
    // Elements run from item 399 down to 0, and each item whose index is a multiple of 7 gets
    // address 9 instead of 1.
    for (unsigned i = kCount; i-- > 0;)
        body += sensor(i / 2, i % 2 == 0 ? CANTempSensor : CANDoorSensor, i % 7 == 0 ? 9 : 1);
    ASSERT_EQ(vpcfg_test::load(list, sensors(body)), 0);

    ASSERT_EQ(list.size(), kCount);
    // Every element finds its own item, so nothing is added or deleted and the list flags stay
    // clear.
    EXPECT_EQ(list.ChangeFlags, 0u);
    for (unsigned i = 0; i < kCount; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(list[i], before[i]);
        EXPECT_EQ(dynamic_cast<VpCfg::CCANSensor&>(*list[i]).Address, i % 7 == 0 ? 9u : 1u);
        EXPECT_EQ(list[i]->IsChanged(), i % 7 == 0);
    }
}

TEST(ConfigListRead, APlainListMatchesByNumberAlone)
{
    VpCfg::CCurrentList list;
    // Two items share number 4, so the read keeps the first and deletes the second.
    for (unsigned number : {4u, 4u, 6u}) {
        auto current = std::make_unique<VpCfg::CCurrent>();
        current->Number = number;
        list.Add(std::move(current));
    }
    list.ClearChangeFlag();
    VpCfg::CCurrent* first_four = list[0];
    VpCfg::CCurrent* six = list[2];

    ASSERT_EQ(vpcfg_test::load(list, "<Currents><Current number=\"6\"><Value>15.0</Value></Current>"
                                     "<Current number=\"4\"><Value>2.0</Value></Current>"
                                     "<Current number=\"9\"><Value>3.0</Value></Current>"
                                     "<Current number=\"9\"><Value>5.0</Value></Current></Currents>"),
              0);

    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], first_four);
    EXPECT_EQ(list[0]->Value, 2.0f);
    EXPECT_EQ(list[1], six);
    EXPECT_FALSE(six->IsChanged());
    EXPECT_EQ(list[2]->Number, 9u);
    // Number 9 appears twice and is new, so it is appended once and holds the later value.
    EXPECT_EQ(list[2]->Value, 5.0f);
    // Set by the deletion of the second 4 and the appended 9.
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
}

// An item whose Parse keeps another number than its element's attribute.
class ShiftedItem : public VpCfg::CListItem
{
public:
    // Reads through the base and then moves the number up by 100, so the item is afterwards found
    // under a number its element did not carry.
    int Parse(xmlNode* node) override
    {
        CListItem::Parse(node);
        Number += 100;
        return 0;
    }
    const char* GetNodeName() const override { return "Item"; }
    // Merging copies only the number.
    ShiftedItem& operator+=(const ShiftedItem& other)
    {
        Number = other.Number;
        return *this;
    }
};

struct ShiftedListTraits
{
    static constexpr const char* kNodeName = "Items";
    static constexpr const char* kItemName = "Item";
    // No type attribute and a single plain kind; as the test below shows, elements then find items
    // by number.
    static constexpr bool kTyped = false;
    static const std::vector<VpCfg::ItemKind<ShiftedItem>>& Kinds()
    {
        static const std::vector<VpCfg::ItemKind<ShiftedItem>> kinds{VpCfg::PlainKind<ShiftedItem>()};
        return kinds;
    }
};

TEST(ConfigListRead, AnItemIsFoundUnderTheNumberItHoldsAfterItsRead)
{
    // The first element makes an item that then holds 101, so the second
    // element finds it (and moves it to 201); the third finds none of 1.
    VpCfg::CConfigList<ShiftedItem, ShiftedListTraits> list;
    ASSERT_EQ(vpcfg_test::load(
                  list, "<Items><Item number=\"1\"/><Item number=\"101\"/><Item number=\"1\"/></Items>"),
              0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Number, 201u);
    EXPECT_EQ(list[1]->Number, 101u);
}

} // namespace
