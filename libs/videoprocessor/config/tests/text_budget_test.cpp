// Writing a document within a limit on its text: the text is taken exactly
// up to the limit, and lists stop writing their items once the text is
// known to pass it.
#include "test_support.h"

#include "config/config_root.h"
#include "config/dimming.h"
#include "config/document_io.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using vpcfg_test::fixture;
using vpcfg_test::load;
using vpcfg_test::text_of;

// A configuration whose texts need escaping or cleaning: markup characters,
// quotes, line ends, characters beyond ASCII, and (set after reading, as no
// document can carry them) a control character and a byte that is not UTF-8.
std::string awkward_config()
{
    return "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<Description>R&amp;D &lt;north&gt; \"face\" 'b'&#13;&#10;caf\xC3\xA9 \xE2\x82\xAC</Description>"
           "<Network><DNS><Addresses><Address number=\"7\">a&amp;b</Address></Addresses></DNS></Network>"
           "<Channels><Channel number=\"1\"><Name>\"x\" &amp; &lt;y&gt;</Name></Channel></Channels>"
           "</Config>";
}

// Elements named `name` in the tree below `node`.
std::size_t count_elements(const xmlNode* node, const char* name)
{
    std::size_t count = 0;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next)
        count += (vpxml::is_element(child, name) ? 1 : 0) + count_elements(child, name);
    return count;
}

// `count` items made from `item` (its "%u" the item's number, from 1).
std::string items(const char* item, unsigned count)
{
    std::string text;
    char buffer[256];
    for (unsigned i = 1; i <= count; ++i) {
        std::snprintf(buffer, sizeof buffer, item, i);
        text += buffer;
    }
    return text;
}

} // namespace

// The text of a document is taken with a limit of exactly its length, in
// full and as the unlimited write gives it, and refused one byte below,
// with the string left as it was: what the budget counts while the document
// is built never passes what the text holds.
TEST(TextBudget, TextIsTakenUpToItsLengthAndRefusedOneByteBelow)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<VpCfg::CBaseConfig>()> element;
    };
    const auto config_of = [](const std::string& text) {
        auto config = std::make_unique<VpCfg::CConfig>();
        EXPECT_EQ(0, load(*config, text));
        return config;
    };
    const Case cases[] = {
        {"default configuration", [] { return std::make_unique<VpCfg::CConfig>(); }},
        {"rich configuration", [&] { return config_of(fixture("rich_config.xml")); }},
        {"texts that need escaping or cleaning",
         [&] {
             auto config = config_of(awkward_config());
             config->TimeZone = "bad \xFF byte \x01 here";
             return config;
         }},
        {"dimming with limiters",
         [] {
             auto dimming = std::make_unique<VpCfg::CDimming>();
             EXPECT_EQ(0, load(*dimming, "<Dimming><BrightnessLimiters><BrightnessLimiter/>"
                                         "<BrightnessLimiter><Name>&amp;</Name></BrightnessLimiter>"
                                         "</BrightnessLimiters></Dimming>"));
             return dimming;
         }},
    };
    for (const Case& c : cases) {
        const auto element = c.element();
        const std::string whole = text_of(*element);
        ASSERT_FALSE(whole.empty()) << c.name;
        std::string text = "before";
        EXPECT_EQ(1, element->SerializeToString(text, whole.size())) << c.name;
        EXPECT_EQ(whole, text) << c.name;
        text = "before";
        EXPECT_EQ(0, element->SerializeToString(text, whole.size() - 1)) << c.name;
        EXPECT_EQ("before", text) << c.name;
    }
}

// Every kind of list (typed and plain configuration lists, a point list, the
// brightness limiters) stops writing items once the text is known to pass
// the budget, so a document far longer than its limit is never built whole;
// with a budget the whole text fits in, every item is written.
TEST(TextBudget, ListsStopWritingItemsOnceTheTextPassesTheBudget)
{
    constexpr unsigned kItems = 2000;
    constexpr std::size_t kLimit = 4000;
    struct Case
    {
        const char* item_name;
        std::function<std::unique_ptr<VpCfg::CBaseConfig>()> element;
    };
    const auto config_of = [](const std::string& body) {
        auto config = std::make_unique<VpCfg::CConfig>();
        EXPECT_EQ(0, load(*config, "<Config xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + body +
                                       "</Config>"));
        return config;
    };
    const Case cases[] = {
        {"Output",
         [&] {
             return config_of("<Outputs>" +
                              items("<Output number=\"%u\" xsi:type=\"ImageControllerType\"/>", kItems) +
                              "</Outputs>");
         }},
        {"Channel",
         [&] { return config_of("<Channels>" + items("<Channel number=\"%u\"/>", kItems) + "</Channels>"); }},
        {"FanRpm",
         [&] {
             return config_of(
                 "<Sensors><Sensor number=\"1\" xsi:type=\"CANIOandFanRpmDeviceType\"><FanRpms>" +
                 items("<FanRpm><Index>%u</Index></FanRpm>", kItems) + "</FanRpms></Sensor></Sensors>");
         }},
        {"BrightnessLimiter",
         [&] {
             auto dimming = std::make_unique<VpCfg::CDimming>();
             EXPECT_EQ(0, load(*dimming, "<Dimming><BrightnessLimiters>" +
                                             items("<BrightnessLimiter/>", kItems) +
                                             "</BrightnessLimiters></Dimming>"));
             return dimming;
         }},
    };
    for (const Case& c : cases) {
        const auto element = c.element();
        const std::size_t whole = text_of(*element).size();
        {
            vpxml::TextBudget budget(whole);
            const vpxml::DocumentPtr doc = VpCfg::BuildDocument(*element, "Config", &budget);
            EXPECT_EQ(kItems, count_elements(xmlDocGetRootElement(doc.get()), c.item_name)) << c.item_name;
            EXPECT_FALSE(budget.Exceeded()) << c.item_name;
        }
        vpxml::TextBudget budget(kLimit);
        const vpxml::DocumentPtr doc = VpCfg::BuildDocument(*element, "Config", &budget);
        EXPECT_TRUE(budget.Exceeded()) << c.item_name;
        const std::size_t written = count_elements(xmlDocGetRootElement(doc.get()), c.item_name);
        EXPECT_GT(written, 0u) << c.item_name;
        // Each item adds more than its element's name to the text, so the
        // budget is spent within as many items as the limit holds names.
        EXPECT_LE(written, kLimit / std::strlen(c.item_name) + 1) << c.item_name;
        // The document carries no budget once built.
        EXPECT_EQ(nullptr, doc->_private) << c.item_name;
        std::string text;
        EXPECT_EQ(0, element->SerializeToString(text, kLimit)) << c.item_name;
    }
}
