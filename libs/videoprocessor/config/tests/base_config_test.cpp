// The value functions of the configuration base: hexadecimal and duration
// texts, element text and the number attribute.

#include "config/base_config.h"
#include "xml/document.h"
#include "xml/values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Checks the static value helpers of the configuration base class against tables of input text and
// expected result, labelling each failure with its input. The hexadecimal and duration readers
// return 0 for null, empty or unusable text. The duration writer renders milliseconds into a
// caller's buffer and is checked by reading its output back. The element and attribute readers are
// run on a parsed document.
TEST(BaseConfig, AhextoiNeedsPrefix)
{
    struct Case
    {
        const char* text;
        long value;
    } cases[] = {{"#ff", 255},  {"0x00FF", 255}, {"255", 0}, {"0X1F", 0},
                 {"0x1fz", 31}, {"#", 0},        {"", 0},    {"0xFFFFFFFFFFFFFFFF", -1},
                 {"#1F", 31},   {nullptr, 0}};
    // The prefix rule: only '#' or a lowercase '0x' starts a value, so '255' and '0X1F' read as 0.
    // Digits stop at the first non-hex character, so '0x1fz' is 31, and sixteen F digits come back
    // as -1 in a long.
    for (const Case& c : cases)
        EXPECT_EQ(VpCfg::CBaseConfig::ahextoi(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(BaseConfig, DurationTextToMilliseconds)
{
    struct Case
    {
        const char* text;
        long ms;
    } cases[] = {
        {"PT1.5S", 1500},
        {"P1DT2H", 93600000},
        {"PT1M30.25S", 90250},
        {"PT0.0005S", 0},
        {"P10M1D", 86400000},
        {"", 0},
        {"5", 0},
        {"T5S", 5000},
        {"P", 0},
        {"PT1H0M0.00S", 3600000},
        {"P1DT1H1M1.50S", 90061500},
        {"PT1.999999S", 1999},
        {"PT123456789012345S", 123456789012345000L},
        // A count that would be negative, or beyond 64 bits, is text the
        // reader cannot use: it reads as 0, as text without digits does.
        {"PT-1S", 0},
        {"P-1D", 0},
        {"PT-0.5S", 0},
        {"P1DT-1H", 0},
        {"PT 5S", 5000},
        {"PT+5S", 5000},
        {"PT1.5xS", 1500},
        {"PT0.!S", 0},
        {"P213503982335D", 0},
        {"PT18446744073709551616S", 0},
        {nullptr, 0},
    };
    // Worked cases: 'P1DT2H' is 86400000 + 7200000 = 93600000. Fractions below a millisecond are
    // cut, so 'PT1.999999S' gives 1999. A month count before 'T' adds nothing ('P10M1D' is one
    // day), and the leading 'P' may be left out ('T5S' is 5000).
    for (const Case& c : cases)
        EXPECT_EQ(VpCfg::CBaseConfig::DurationtoMS(c.text), c.ms) << (c.text ? c.text : "null");
}

TEST(BaseConfig, MillisecondsToDurationTextAndBack)
{
    struct Case
    {
        unsigned long ms;
        const char* text;
    } cases[] = {{0, "PT0.00S"},
                 {1500, "PT1.50S"},
                 {61000, "PT1M1.00S"},
                 {3600000, "PT1H0M0.00S"},
                 {90061500, "P1DT1H1M1.50S"},
                 {86400000, "P1DT0H0M0.00S"},
                 {4294967296UL, "P49DT17H2M47.29S"},
                 {8640000000000000000UL, "P100000000000DT0H0M0.00S"},
                 {18446744073709551615UL, "P213503982334DT14H25M51.61S"}};
    // Output starts at the largest non-zero unit and writes every smaller one: 61000 ms is
    // 'PT1M1.00S', while a whole day still writes '0H0M0.00S'. 4294967296 ms is 49 days, 17 h, 2
    // min and 47.296 s, written as '47.29S' because only hundredths are kept.
    for (const Case& c : cases) {
        char buffer[100];
        ASSERT_EQ(VpCfg::CBaseConfig::MStoDuration(c.ms, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, c.text);
        // Hundredths survive the way back; the thousandths digit is dropped.
        EXPECT_EQ(static_cast<unsigned long>(VpCfg::CBaseConfig::DurationtoMS(buffer)), c.ms / 10 * 10);
    }
    char small[49];
    std::memset(small, 'x', sizeof small);
    // The 49-byte buffer is refused even though 'PT1.50S' would fit, and nothing is written to it,
    // so the size check comes before any output.
    EXPECT_EQ(VpCfg::CBaseConfig::MStoDuration(1500, small, sizeof small), -1);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(VpCfg::CBaseConfig::MStoDuration(1500, nullptr, 100), -1);
}

TEST(BaseConfig, ElementTextAndNumberAttribute)
{
    const std::string text = "<R><A><!-- note -->640</A><B/><C number='-1'/><D number='12abc'/><E/></R>";
    vpxml::DocumentPtr doc = vpxml::parse_memory(text.data(), text.size());
    ASSERT_TRUE(doc);
    xmlNode* root = vpxml::root_element(doc.get());
    EXPECT_STREQ(VpCfg::CBaseConfig::GetElementValue(root, "A"), "640");
    EXPECT_EQ(VpCfg::CBaseConfig::GetElementValue(root, "B"), nullptr);
    EXPECT_EQ(VpCfg::CBaseConfig::GetElementValue(root, "Missing"), nullptr);
    // The attribute is read as an unsigned 32-bit number: '-1' wraps to 4294967295, letters after
    // the digits end the number, and a missing attribute gives 0.
    EXPECT_EQ(VpCfg::CBaseConfig::GetNumberAttr(vpxml::find_child(root, "C")), 4294967295u);
    EXPECT_EQ(VpCfg::CBaseConfig::GetNumberAttr(vpxml::find_child(root, "D")), 12u);
    EXPECT_EQ(VpCfg::CBaseConfig::GetNumberAttr(vpxml::find_child(root, "E")), 0u);

    // Only elements count as children: loose text and comments go by other names.
    const std::string named = "<R>loose<!-- c --><text>5</text><comment>6</comment></R>";
    vpxml::DocumentPtr other = vpxml::parse_memory(named.data(), named.size());
    ASSERT_TRUE(other);
    EXPECT_STREQ(VpCfg::CBaseConfig::GetElementValue(vpxml::root_element(other.get()), "text"), "5");
    EXPECT_STREQ(VpCfg::CBaseConfig::GetElementValue(vpxml::root_element(other.get()), "comment"), "6");
}

} // namespace
