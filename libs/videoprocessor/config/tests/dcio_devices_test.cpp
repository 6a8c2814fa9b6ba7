// DCIO section: optional values that a missing element resets to their
// default, device kinds sharing numbers, the currents written before the
// devices, and re-reading the written text.

#include "config/dcio_devices.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

std::string dcio(const std::string& body)
{
    // Wraps a body in a DCIO element that declares the xsi namespace.
    return "<DCIO xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>" + body + "</DCIO>";
}

TEST(Dcio, DevicesDefaultsAndActiveWords)
{
    VpCfg::CDCIO section;
    // Devices of two kinds share number 1 and both stay; the Lamp kind and the untyped device 4
    // are dropped, leaving three devices.
    ASSERT_EQ(load(section, dcio("<Devices><Device number='1' xsi:type='DoorSwitchType'><Active>High</Active>"
                                 "<Address>5</Address><Address>6</Address></Device>"
                                 "<Device number='1' xsi:type='RunLEDType'/>"
                                 "<Device number='2' xsi:type='GenericOutputType'/>"
                                 "<Device number='3' xsi:type='Lamp'/><Device number='4'/></Devices>")),
              0);
    VpCfg::CDCIODeviceList& devices = section.Devices;
    ASSERT_EQ(devices.size(), 3u);
    // The word High reads as 3.
    EXPECT_EQ(devices[0]->Active, std::optional<std::int32_t>(3));
    EXPECT_EQ(devices[0]->Address, std::optional<std::int32_t>(5)); // the first child counts
    EXPECT_EQ(devices[1]->GetType(), VpCfg::RunLED);
    auto* output = dynamic_cast<VpCfg::CGenericOutput*>(devices[2]);
    ASSERT_NE(output, nullptr);
    // A generic output with no Enabled element reads as enabled.
    EXPECT_EQ(output->Enabled, std::optional<bool>(true));

    struct Case
    {
        const char* body;
        int active;
    } cases[] = {{"<Active>rising</Active>", 3}, {"<Active>Edge</Active>", 4}, {"", 2}, {"<Active/>", 2}};
    for (const Case& c : cases) {
        // Active is set back to 3 before each load, so a result of 2 shows that the load reset it
        // rather than kept it; rising gives 3, Edge gives 4, and a missing or empty Active gives
        // 2.
        devices[0]->Active = 3;
        ASSERT_EQ(load(section, dcio(std::string("<Devices><Device number='1' xsi:type='DoorSwitchType'>") +
                                     c.body + "</Device></Devices>")),
                  0);
        EXPECT_EQ(devices[0]->Active, std::optional<std::int32_t>(c.active)) << c.body;
    }

    devices[0]->Active = 7;
    // The value 7 is written as the word Low.
    EXPECT_NE(text_of(*devices[0]).find("<Active>Low</Active>"), std::string::npos);
}

TEST(Dcio, GenericOutputEnabledReading)
{
    struct Case
    {
        const char* body;
        bool enabled;
    } cases[] = {{"", true},
                 {"<Enabled/>", true},
                 {"<Enabled>1</Enabled>", true},
                 {"<Enabled>false</Enabled>", false},
                 {"<Enabled>yes</Enabled>", false}};
    for (const Case& c : cases) {
        VpCfg::CDCIO section;
        ASSERT_EQ(load(section, dcio(std::string("<Devices><Device xsi:type='GenericOutputType'>") + c.body +
                                     "</Device></Devices>")),
                  0);
        auto* output = dynamic_cast<VpCfg::CGenericOutput*>(section.Devices[0]);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Enabled, std::optional<bool>(c.enabled)) << c.body;
    }
}

TEST(Dcio, CurrentsAndSectionLayout)
{
    VpCfg::CDCIO section;
    // Current 1 has only a Bank, so its Value reads as 15.0; current 2 has only a Value, so its
    // Bank reads as 0.
    ASSERT_EQ(load(section, dcio("<Current number='1'><Bank>2</Bank></Current>"
                                 "<Devices><Device number='0' xsi:type='PowerMonitorType'/></Devices>"
                                 "<Current number='2'><Value>1.234</Value></Current>")),
              0);
    ASSERT_EQ(section.Currents.size(), 2u);
    EXPECT_EQ(section.Currents[0]->Value, std::optional<float>(15.0f));
    EXPECT_EQ(section.Currents[1]->Bank, std::optional<std::int32_t>(0));
    const std::string text = text_of(section);
    // Currents are written before Devices even though one came after them in the input, and values
    // are written with two decimals, so 1.234 becomes 1.23.
    EXPECT_NE(
        text.find("<Current number=\"1\">\n    <Bank>2</Bank>\n    <Value>15.00</Value>\n  </Current>\n"
                  "  <Current number=\"2\">\n    <Bank>0</Bank>\n    <Value>1.23</Value>\n  </Current>\n"
                  "  <Devices>\n    <Device number=\"0\" xsi:type=\"PowerMonitorType\">"),
        std::string::npos)
        << text;

    // Re-reading changes nothing but the current whose value was rounded.
    section.ClearChangeFlag();
    // Re-reading turns 1.234 into 1.23, a different number, so only current 2 is marked changed.
    ASSERT_EQ(load(section, text), 0);
    EXPECT_FALSE(section.Currents[0]->IsChanged());
    EXPECT_TRUE(section.Currents[1]->IsChanged());
    EXPECT_FALSE(section.Devices.IsChanged());

    // Without "Devices" the devices stay, currents not named go.
    ASSERT_EQ(load(section, dcio("<Current number='2'/>")), 0);
    EXPECT_EQ(section.Devices.size(), 1u);
    EXPECT_EQ(section.Currents.size(), 1u);
    // An empty Devices element clears every device, and the empty list is written as <Devices/>.
    ASSERT_EQ(load(section, dcio("<Devices/>")), 0);
    EXPECT_EQ(section.Devices.size(), 0u);
    EXPECT_NE(text_of(section).find("<Devices/>"), std::string::npos);
}

TEST(Dcio, MergeFollowsOptionalStateAndKinds)
{
    VpCfg::CDCIO live, other;
    const std::string text =
        dcio("<Current number='1'/><Devices><Device number='1' xsi:type='DoorSwitchType'/>"
             "<Device number='2' xsi:type='GenericOutputType'><Enabled>false</Enabled>"
             "</Device></Devices>");
    ASSERT_EQ(load(other, text), 0);
    live += other;
    // Merging into an empty section copies everything, so both texts match.
    EXPECT_EQ(text_of(live), text_of(other));
    live.ClearChangeFlag();
    // Clearing Bank in the source and merging again clears it in the target as well, and marks the
    // target changed.
    other.Currents[0]->Bank.reset();
    live += other;
    EXPECT_FALSE(live.Currents[0]->Bank.has_value());
    EXPECT_TRUE(live.IsChanged());

    auto doc = vpcfg_test::parse("<Device number='7' type='RunLEDType'><Address>2</Address></Device>");
    // A device parsed on its own, with a plain type attribute, is appended with its number 7.
    EXPECT_EQ(live.Devices.ParseDevice(xmlDocGetRootElement(doc.get())), 0);
    ASSERT_EQ(live.Devices.size(), 3u);
    EXPECT_EQ(live.Devices[2]->Number, 7u);

    // Numbers are reassigned from 0 in list order; before this, the first two devices were
    // numbered 1 and 2.
    live.Devices.ReEnumerate();
    EXPECT_EQ(live.Devices[0]->Number, 0u);
    EXPECT_EQ(live.Devices[1]->Number, 1u);
}

} // namespace
