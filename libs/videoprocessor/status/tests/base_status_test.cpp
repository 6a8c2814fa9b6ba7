// Element framework: the text helpers of CBaseStatus and the list shapes.
#include "status/compositors.h"
#include "status/outputs.h"
#include "status/sensors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;
using vpsts_test::Xml;

// Text starting with "true" and the texts "1" and "10" read true. The match is case-sensitive, so
// "TRUE" reads false. A comment before the text is skipped, but text inside a child element is not
// read.
TEST(ElementValue, BoolRulesOfGetElementBool)
{
    const struct
    {
        const char* xml;
        bool expected;
    } cases[] = {
        {"<E>true</E>", true},
        {"<E>trueish</E>", true},
        {"<E>1</E>", true},
        {"<E>10</E>", true},
        {"<E>TRUE</E>", false},
        {"<E>yes</E>", false},
        {"<E/>", false},
        {"<E>false</E>", false},
        {"<E><!--c-->true</E>", true},
        {"<E><X>true</X></E>", false},
    };
    for (const auto& c : cases) {
        // Each case parses its own document, so no state carries over between cases.
        Xml doc(c.xml);
        EXPECT_EQ(CBaseStatus::GetElementBool(doc.root()), c.expected) << c.xml;
    }
}

// Only a lowercase "0x" or a "#" prefix makes text hexadecimal, while the digits may be either
// case. Text without such a prefix reads 0, and all 64 bits are kept.
TEST(ElementValue, AhextoiNeedsALowerCaseXOrAHash)
{
    const struct
    {
        const char* text;
        uint64_t expected;
    } cases[] = {
        {"0x1f", 31},
        {"#1F", 31},
        {"1f", 0},
        {"0X1f", 0},
        {"31", 0},
        {"", 0},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBaseStatus::ahextoi(c.text), c.expected) << c.text;
}

TEST(ElementValue, TextFollowsACommentAndOnlyTheFirstNamedChildCounts)
{
    // Comments and processing instructions before the text are skipped. For a named child, only
    // the first "A" is examined; it is empty, so the later "late" is never reached.
    Xml doc("<E><!-- note -->text<?C c?><A/><A>late</A><B><?pi x?>b</B><C>c</C></E>");
    EXPECT_STREQ(CBaseStatus::GetElementValue(doc.root()), "text");
    EXPECT_EQ(CBaseStatus::GetElementValue(doc.root(), "A"), nullptr);
    EXPECT_STREQ(CBaseStatus::GetElementValue(doc.root(), "B"), "b");
    EXPECT_STREQ(CBaseStatus::GetElementValue(doc.root(), "C"), "c");
    EXPECT_EQ(CBaseStatus::GetElementValue(doc.root(), "D"), nullptr);
}

TEST(ElementValue, NumberAttribute)
{
    // A missing or non-numeric number attribute reads 0.
    EXPECT_EQ(CBaseStatus::GetNumberAttr(Xml("<E number=\"42\"/>").root()), 42u);
    EXPECT_EQ(CBaseStatus::GetNumberAttr(Xml("<E/>").root()), 0u);
    EXPECT_EQ(CBaseStatus::GetNumberAttr(Xml("<E number=\"x\"/>").root()), 0u);
}

// Item 3 keeps its pointer and takes the new Source, while number 5 is appended. Indexing past the
// end gives null.
TEST(KeyedList, RereadsAKnownNumberInPlaceAndAppendsNewOnes)
{
    CCompositorList list;
    auto* three = new CCompositor();
    three->number = 3;
    list.Add(three);

    parse_into(list, "<Compositors><Compositor number=\"3\"><Source>Alpha</Source></Compositor>"
                     "<Compositor number=\"5\"><Source>Blank</Source></Compositor></Compositors>");

    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], three);
    EXPECT_EQ(three->Source, CompositorSourceType::Alpha);
    EXPECT_EQ(list[1]->number, 5u);
    EXPECT_EQ(list[1]->Source, CompositorSourceType::Blank);
    EXPECT_EQ(list.Find(5), list[1]);
    EXPECT_EQ(list.Find(4), nullptr);
    EXPECT_EQ(list[2], nullptr);
}

TEST(KeyedList, EachElementRereadsTheFirstItemOfItsNumber)
{
    using Source = CompositorSourceType;
    struct Item
    {
        uint32_t number;
        Source source;
        // This is an index into `before` for the pointer the item must be, or -1 when it must be
        // newly made.
        int from; // position of the item before the read, or -1 for a new one
    };
    const struct
    {
        const char* name;
        std::vector<Item> held; // added one by one, so numbers may repeat
        std::string items;
        std::vector<Item> expected;
    } cases[] = {
        {"of two items of one number the first is read and both stay",
         {{3, Source::Video, 0}, {3, Source::Blank, 0}},
         "<Compositor number=\"3\"><Source>Alpha</Source></Compositor>",
         {{3, Source::Alpha, 0}, {3, Source::Blank, 1}}},
        {"a new number named twice is appended once, the later element last",
         {{1, Source::Video, 0}},
         "<Compositor number=\"5\"><Source>Chroma</Source></Compositor>"
         "<Compositor number=\"5\"><Source>Overlay</Source></Compositor>",
         {{1, Source::Video, 0}, {5, Source::Overlay, -1}}},
        {"items keep their order whatever the text's, and those not named stay",
         {{1, Source::Video, 0}, {2, Source::Video, 0}, {3, Source::Video, 0}},
         "<Compositor number=\"3\"><Source>Alpha</Source></Compositor>"
         "<Compositor number=\"4\"><Source>Blank</Source></Compositor>"
         "<Compositor number=\"1\"><Source>Chroma</Source></Compositor>",
         {{1, Source::Chroma, 0}, {2, Source::Video, 1}, {3, Source::Alpha, 2}, {4, Source::Blank, -1}}},
        {"numbers are matched as the attribute reads",
         {{0, Source::Video, 0}, {12, Source::Video, 0}},
         "<Compositor><Source>Alpha</Source></Compositor>"
         "<Compositor number=\"12abc\"><Source>Blank</Source></Compositor>"
         "<Compositor number=\"-1\"><Source>Chroma</Source></Compositor>",
         {{0, Source::Alpha, 0}, {12, Source::Blank, 1}, {4294967295u, Source::Chroma, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCompositorList list;
        std::vector<CCompositor*> before;
        for (const Item& held : c.held) {
            auto* compositor = new CCompositor();
            compositor->number = held.number;
            compositor->Source = held.source;
            list.Add(compositor);
            before.push_back(compositor);
        }
        parse_into(list, "<Compositors>" + c.items + "</Compositors>");
        ASSERT_EQ(list.size(), c.expected.size());
        for (unsigned i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(list[i]->number, c.expected[i].number);
            EXPECT_EQ(list[i]->Source, c.expected[i].source);
            // A new item must not reuse any pointer that was held before the parse.
            if (c.expected[i].from < 0) {
                EXPECT_EQ(std::count(before.begin(), before.end(), list[i]), 0) << "an old item was reused";
            } else {
                EXPECT_EQ(list[i], before[static_cast<std::size_t>(c.expected[i].from)]);
            }
        }
    }
}

// A Sensor without a type, with an unknown type, or under another element name is dropped. A plain
// "type" attribute is accepted like xsi:type. The CANTempSensor added beforehand is gone, so the
// list is rebuilt rather than merged.
TEST(ReplacingList, SkipsItemsWithoutOrWithUnknownTypeAndReplacesTheRest)
{
    CSensorList list;
    list.Add(new CCANTempSensor());
    parse_into(list, std::string("<Sensors ") + vpsts_test::kXsi +
                         "><Sensor number=\"1\"/>"
                         "<Sensor number=\"2\" xsi:type=\"NoSuchType\"/>"
                         "<Sensor number=\"3\" xsi:type=\"CANDoorSensorType\"/>"
                         "<Other xsi:type=\"CANTempSensorType\"/>"
                         "<Sensor number=\"4\" type=\"CANHumiditySensorType\"/></Sensors>");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->number, 3u);
    EXPECT_EQ(list[0]->GetType(), SensorType::CANDoor);
    EXPECT_EQ(list[1]->number, 4u);
    EXPECT_EQ(list[1]->GetType(), SensorType::CANHumidity);
    const unsigned count = list.size();
    // Indexing one past the end returns null instead of failing.
    EXPECT_EQ(list[count], nullptr);
}

TEST(ListItem, NumberIsWrittenAndReadAsAttribute)
{
    CStat item;
    // The largest uint32 value is written unchanged and read back, so the whole range round-trips.
    item.number = 4294967295u;
    EXPECT_EQ(written(item, "Stat"), "<Stat number=\"4294967295\"><SyncLossCounter>0</SyncLossCounter>"
                                     "<ChecksumErrorCounter>0</ChecksumErrorCounter></Stat>");
    CStat copy;
    parse_into(copy, written(item, "Stat"));
    EXPECT_EQ(copy.number, 4294967295u);
}
