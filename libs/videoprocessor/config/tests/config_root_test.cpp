// The configuration root: its default document, a rich document written,
// read and written again unchanged, merging and change bits, the computer
// name taken from the serial-number file, bad input, the resource tree and
// the test-pattern list.

#include "config/config_root.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using vpcfg_test::fixture;
using vpcfg_test::read_file;
using vpcfg_test::TempDir;
using vpcfg_test::text_of;
using vpcfg_test::write_file;

int load(VpCfg::CConfig& config, const std::string& text)
{
    return config.Load(text.data(), static_cast<unsigned>(text.size()));
}

/// Every test reads the serial-number file from its own directory.
class ConfigRoot : public testing::Test
{
protected:
    std::unique_ptr<VpCfg::CConfig> make() const { return std::make_unique<VpCfg::CConfig>(serial_path()); }
    std::string serial_path() const { return dir.file("serial#"); }
    TempDir dir;
};

TEST_F(ConfigRoot, DefaultDocumentMatchesTheReviewedText)
{
    auto config = make();
    const std::string expected = fixture("default_config.xml");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(text_of(*config), expected);
    EXPECT_FALSE(config->IsChanged());
    EXPECT_EQ(std::string(VpCfg::kSerialNumberPath), "/home/Qlr/.settings/serial#");
}

TEST_F(ConfigRoot, RichDocumentSurvivesWriteReadWrite)
{
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    const std::string first = text_of(*config);
    // Spot checks that the fixture really reached every section.
    for (const char* part :
         {"<ComputerName>sign-17</ComputerName>", "<Description>Main street sign &amp; clock",
          "<Location>Oslo, NO</Location>", "<Address number=\"1\">10.0.0.54</Address>", "<Port>443</Port>",
          "xsi:type=\"GenericOutputType\"", "<PortConfig>Outputs</PortConfig>", "<FanRpm number=\"1\">",
          "xsi:type=\"DCIOEventClientType\"", "<Path>/manage</Path>", "<Source>InternalPlayer</Source>",
          "<Top>-5</Top>", "<BootSequence>compact</BootSequence>", "<Timeout>PT2.50S</Timeout>",
          "xsi:type=\"ClusterControllerType\"", "<Mode>manual</Mode>", "<Enabled>1</Enabled>",
          "xsi:type=\"VessixRouterType\"", "<Label>surge</Label>"})
        EXPECT_NE(first.find(part), std::string::npos) << part;

    auto fresh = make();
    ASSERT_EQ(load(*fresh, first), 0);
    EXPECT_EQ(text_of(*fresh), first);

    // The text need not end in a zero byte.
    const std::vector<char> bytes(first.begin(), first.end());
    auto from_bytes = make();
    ASSERT_EQ(from_bytes->Load(bytes), 0);
    EXPECT_EQ(text_of(*from_bytes), first);

    // Re-reading the same text after clearing the flags changes nothing.
    config->ClearChangeFlag();
    EXPECT_FALSE(config->IsChanged());
    ASSERT_EQ(load(*config, first), 0);
    EXPECT_FALSE(config->IsChanged());
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    EXPECT_FALSE(config->IsChanged());
}

TEST_F(ConfigRoot, EmptyConfigReturnsToDefaultsWithTheRightBits)
{
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    config->ClearChangeFlag();
    ASSERT_EQ(load(*config, "<Config/>"), 0);
    // SchemaVersion, Description, TimeZone and ComputerName all differed.
    EXPECT_EQ(config->ChangeFlags, 15u);
    EXPECT_TRUE(config->Sensors.IsChanged());
    EXPECT_TRUE(config->Network.IsChanged());
    EXPECT_EQ(config->Outputs.size(), 0u);
    EXPECT_EQ(text_of(*config), fixture("default_config.xml"));

    // Only the texts that differ from the defaults set their bits.
    auto plain = make();
    ASSERT_EQ(load(*plain, "<Config><Description>X</Description><TimeZone>UTC</TimeZone></Config>"), 0);
    plain->ClearChangeFlag();
    ASSERT_EQ(load(*plain, "<Config/>"), 0);
    EXPECT_EQ(plain->ChangeFlags, 3u);
    EXPECT_FALSE(plain->GPS.IsChanged());
}

TEST_F(ConfigRoot, ComputerNameFromTheSerialNumberFile)
{
    const std::string text = "<Config><ComputerName>qxvDefault</ComputerName></Config>";
    struct Case
    {
        const char* name;
        std::string file; // empty: no file
        std::string expected;
    } cases[] = {
        {"trailing white space", "ABC123 \t\r\n", "havABC123"},
        {"longer than the limit", std::string(60, 'A'), "hav" + std::string(50, 'A')},
        {"stops at a zero byte", std::string("AB\0CD", 5), "havAB"},
        {"only white space", " \n", "hav"},
        {"missing", "", "hav"},
        // Bytes that XML text cannot carry end the name like a zero byte, so
        // that the written document reads back.
        {"stops at a control byte",
         "AB\x01"
         "CD",
         "havAB"},
        {"stops at bytes that are not UTF-8",
         "AB\xff"
         "CD",
         "havAB"},
        {"stops at a character written with more bytes than it needs",
         "AB\xc1\xbf"
         "CD",
         "havAB"},
        {"keeps whole UTF-8 characters",
         "AB\xc3\xa9"
         "CD",
         "havAB\xc3\xa9"
         "CD"},
        {"drops a character cut by the limit", std::string(49, 'A') + "\xc3\xa9",
         "hav" + std::string(49, 'A')},
    };
    for (const Case& c : cases) {
        ::unlink(serial_path().c_str());
        if (!c.file.empty())
            write_file(serial_path(), c.file);
        auto config = make();
        ASSERT_EQ(load(*config, text), 0) << c.name;
        EXPECT_EQ(config->ComputerName, c.expected) << c.name;
        EXPECT_EQ(config->ChangeFlags, static_cast<std::uint32_t>(VpCfg::ComputerNameChanged)) << c.name;

        // The written document reads back with the same name.
        auto copy = make();
        ASSERT_EQ(load(*copy, text_of(*config)), 0) << c.name;
        EXPECT_EQ(copy->ComputerName, c.expected) << c.name;

        // The same text again sets no bit.
        config->ClearChangeFlag();
        ASSERT_EQ(load(*config, text), 0);
        EXPECT_FALSE(config->IsChanged()) << c.name;
    }

    // Another letter case is stored as it stands; a merge copies the text.
    auto config = make();
    ASSERT_EQ(load(*config, "<Config><ComputerName>QXVDefault</ComputerName></Config>"), 0);
    EXPECT_EQ(config->ComputerName, "QXVDefault");
    auto other = make();
    *config += *other;
    EXPECT_EQ(config->ComputerName, "qxvDefault");
}

TEST_F(ConfigRoot, BadInputGivesCodesAndLeavesTheRootAlone)
{
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    config->ClearChangeFlag();
    const std::string before = text_of(*config);
    const std::string rich = fixture("rich_config.xml");
    struct Case
    {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"truncated", rich.substr(0, rich.size() / 2), -1},
        {"empty", "", -1},
        {"not XML", "Config", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(*config, c.text), c.code) << c.name;
        EXPECT_EQ(text_of(*config), before) << c.name;
        EXPECT_FALSE(config->IsChanged()) << c.name;
    }
    EXPECT_EQ(config->Load((dir.path() + "/missing.xml").c_str()), VpCfg::ResultCode::FileUnreadable);
    EXPECT_EQ(text_of(*config), before);

    // A document with another root element is read as a root: it knows none
    // of its children, so the loaded root returns to its defaults.
    EXPECT_EQ(load(*config, "<Dimming><Mode>manual</Mode></Dimming>"), 0);
    EXPECT_EQ(text_of(*config), fixture("default_config.xml"));

    // Unknown kinds are skipped; out-of-range numbers are cut to their width.
    ASSERT_EQ(load(*config,
                   "<Config xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
                   "<ComputerName>box</ComputerName><Inputs><Input number='1' xsi:type='QuantumType'/>"
                   "<Input number='99999999999' xsi:type='PlayerType'><ProcAmp><Hue>300</Hue>"
                   "</ProcAmp><Index>99999999999</Index></Input></Inputs>"
                   "<Sensors><Sensor number='0' xsi:type='NoSuchSensorType'/></Sensors>"
                   "<Network><NetworkDevices><NetworkDevice number='-1'><MTU>99999999999999999999</MTU>"
                   "</NetworkDevice></NetworkDevices></Network></Config>"),
              0);
    ASSERT_EQ(config->Inputs.size(), 1u);
    EXPECT_EQ(config->Inputs[0]->Number, static_cast<std::uint32_t>(99999999999LL));
    EXPECT_EQ(config->Inputs[0]->ProcAmp.Hue, 44);
    EXPECT_EQ(config->Sensors.size(), 0u);
    ASSERT_NE(config->Network.NetworkDevices[0], nullptr);
    EXPECT_EQ(config->Network.NetworkDevices[0]->Number, 4294967295u);
    auto again = make();
    ASSERT_EQ(load(*again, text_of(*config)), 0);
    EXPECT_EQ(text_of(*again), text_of(*config));

    // Absurd numbers and durations are read without a fault.
    ASSERT_EQ(load(*config, "<Config xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><Inputs>"
                            "<Input xsi:type='PlayerType'><ProcAmp><Sharpness>1e999</Sharpness></ProcAmp>"
                            "<MinHoldTime>P99999999999D99999999999DT99999999999H</MinHoldTime></Input>"
                            "</Inputs></Config>"),
              0);
    EXPECT_FALSE(text_of(*config).empty());
}

TEST_F(ConfigRoot, SaveAndLoadOfFilesAndTheResourceTree)
{
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);

    const std::string file = dir.file("config.xml");
    EXPECT_GT(config->Save(file.c_str()), 0);
    auto loaded = make();
    ASSERT_EQ(loaded->Load(file.c_str()), 0);
    EXPECT_EQ(text_of(*loaded), text_of(*config));

    const std::string tree = dir.file("tree");
    ASSERT_EQ(config->SaveResources(tree.c_str()), 0);
    for (const char* name :
         {"configuration", "output/0/dimming", "output/0/redundancy", "output/1/dimming", "input/0/procamp",
          "input/2/testpatterns", "compositor/1", "network/networkdevice/1", "channel/0"}) {
        struct stat info;
        EXPECT_EQ(::stat((tree + "/" + name).c_str(), &info), 0) << name;
    }
    EXPECT_NE(read_file(tree + "/output/0/dimming").find("<Dimming "), std::string::npos);

    // Each part is read back into its element.
    write_file(tree + "/compositor/1", "<Compositor number='1'><Source>Alpha</Source></Compositor>");
    write_file(tree + "/input/0/procamp", "<ProcAmp><Hue>7</Hue></ProcAmp>");
    auto from_tree = make();
    ASSERT_EQ(from_tree->LoadResources(tree.c_str()), 0);
    EXPECT_EQ(from_tree->Compositors[1]->Source, VpCfg::CompositorAlpha);
    EXPECT_EQ(from_tree->Inputs[0]->ProcAmp.Hue, 7);
    EXPECT_EQ(from_tree->Inputs[0]->ProcAmp.Brightness, 0); // the single load starts from defaults
    EXPECT_EQ(from_tree->ComputerName, "sign-17");

    // Missing or unusable directories.
    auto untouched = make();
    EXPECT_EQ(untouched->LoadResources(dir.file("nothing").c_str()), VpCfg::ResultCode::FileUnreadable);
    EXPECT_EQ(text_of(*untouched), fixture("default_config.xml"));
    EXPECT_EQ(untouched->LoadResources(nullptr), VpCfg::ResultCode::NoDirectory);
    EXPECT_EQ(untouched->SaveResources(nullptr), VpCfg::ResultCode::Failed);
    const std::string long_dir = dir.path() + "/" + std::string(250, 'd');
    EXPECT_EQ(config->SaveResources(long_dir.c_str()), VpCfg::ResultCode::Failed);
    EXPECT_EQ(untouched->LoadResources(long_dir.c_str()), VpCfg::ResultCode::NoDirectory);
}

TEST_F(ConfigRoot, ResourcePathsThatDoNotFitAreRefusedNotCut)
{
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    // Paths under this directory fit the 255 bytes for the shorter names only.
    constexpr std::size_t kRootLength = 240;
    ASSERT_LT(dir.path().size() + 1, kRootLength);
    const std::string root = dir.path() + "/" + std::string(kRootLength - dir.path().size() - 1, 'r');
    ASSERT_EQ(config->SaveResources(root.c_str()), 0);
    namespace fs = std::filesystem;
    for (const char* name : {"/configuration", "/compositor/1", "/channel/0"})
        EXPECT_TRUE(fs::exists(root + name)) << name;
    // The longer ones are left out rather than written under a cut name.
    for (const char* folder : {"/output/0", "/input/0", "/network"})
        EXPECT_TRUE(fs::is_empty(root + folder)) << folder;

    // A document waiting under the cut name is not read either.
    const std::string dimming = root + "/output/0/dimming";
    ASSERT_GT(dimming.size(), 255u);
    write_file(dimming.substr(0, 255), "<Dimming><Mode>gps</Mode></Dimming>");
    auto from_tree = make();
    ASSERT_EQ(from_tree->LoadResources(root.c_str()), 0);
    const auto* output = dynamic_cast<const VpCfg::CVessix6Output*>(from_tree->Outputs[0]);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->Dimming.Mode, static_cast<int>(VpCfg::DimmingModeType::Manual));
}

TEST_F(ConfigRoot, PlayerTestPatternsSurviveACopyThroughText)
{
    // What the service reads to detect a pixel test, in a loaded root and in
    // a copy made from its text.
    auto config = make();
    ASSERT_EQ(load(*config, fixture("rich_config.xml")), 0);
    auto copy = make();
    ASSERT_EQ(load(*copy, text_of(*config)), 0);
    for (const VpCfg::CConfig* root : {config.get(), copy.get()}) {
        const VpCfg::CInput* player = root->Inputs[0];
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetType(), VpCfg::PlayerInput);
        EXPECT_TRUE(player->TestPatterns.Enabled);
        EXPECT_EQ(player->TestPatterns.Pattern, "vx6_st-pixeltest_lod");
        ASSERT_NE(root->Inputs[1], nullptr);
        EXPECT_FALSE(root->Inputs[1]->TestPatterns.Enabled);
    }
}

// Durations are written with their day count in full; reading that text must
// give the same count, so copies through text never change the document.
TEST_F(ConfigRoot, DurationsSurviveCopiesThroughText)
{
    for (const std::uint64_t ms :
         {std::uint64_t{0}, std::uint64_t{1505}, std::uint64_t{86399999}, std::uint64_t{86400000},
          std::uint64_t{99999999999} * 86400000, std::uint64_t{100000000000} * 86400000 + 3723450,
          std::uint64_t{18446744073709551615u}}) {
        SCOPED_TRACE(ms);
        auto config = make();
        config->ComputerName = "sign"; // the default name is replaced on reading
        auto* player = new VpCfg::CPlayerInput();
        player->MinHoldTime = ms;
        config->Inputs.Add(player);
        auto* analog = new VpCfg::CAnalogInput();
        analog->Number = 1;
        analog->TrackerPixel.BlankTimeout = ms;
        config->Inputs.Add(analog);
        auto* output = new VpCfg::CVessix6Output();
        auto* board = new VpCfg::CKeldarControlBoardDisplayInterface();
        board->BlankTimeout = ms;
        output->DisplayInterfaces.Add(board);
        config->Outputs.Add(output);

        const std::string first = text_of(*config);
        auto copy = make();
        ASSERT_EQ(load(*copy, first), 0);
        auto second = make();
        ASSERT_EQ(load(*second, text_of(*copy)), 0);
        EXPECT_EQ(text_of(*second), first);
        const auto* read = dynamic_cast<const VpCfg::CPlayerInput*>(second->Inputs[0]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->MinHoldTime, ms / 10 * 10); // the text holds hundredths
    }
}

// A duration that would be negative is text the document cannot read: it
// reads as 0, as a number without digits does, and stays 0 through copies.
TEST_F(ConfigRoot, NegativeDurationsReadAsZero)
{
    for (const char* text : {"PT-1S", "P-3D", "PT1H-5M", "PT-0.5S"}) {
        SCOPED_TRACE(text);
        auto config = make();
        ASSERT_EQ(
            load(*config,
                 std::string(
                     "<Config xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
                     "<ComputerName>sign</ComputerName><Inputs><Input xsi:type='PlayerType'><MinHoldTime>") +
                     text + "</MinHoldTime></Input></Inputs></Config>"),
            0);
        const auto* player = dynamic_cast<const VpCfg::CPlayerInput*>(config->Inputs[0]);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->MinHoldTime, 0u);
        const std::string first = text_of(*config);
        EXPECT_NE(first.find("<MinHoldTime>PT0.00S</MinHoldTime>"), std::string::npos);
        auto copy = make();
        ASSERT_EQ(load(*copy, first), 0);
        EXPECT_EQ(text_of(*copy), first);
    }
}

TEST(TestPatterns, ReadsBothListsOfNames)
{
    const std::string text =
        "<TestPatternList><PlayerGenerated><Name>vx6_st-red</Name><Name>vx6_st-green</Name>"
        "<Name>vx6_st-blue</Name><Name/><Name>vx6_st-white</Name>"
        "<Name>vx6_st-pixeltest_lod</Name></PlayerGenerated>"
        "<DisplayInterface><Name>first</Name></DisplayInterface>"
        "<DisplayInterface><Name>di_grid</Name></DisplayInterface></TestPatternList>";
    VpCfg::TestPatternList list;
    ASSERT_EQ(list.Load(std::vector<char>(text.begin(), text.end())), 0);
    std::vector<std::string> names;
    list.GetQxvPatterns(names);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names.back(), "vx6_st-pixeltest_lod");
    list.GetDiPatterns(names);
    EXPECT_EQ(names, std::vector<std::string>{"di_grid"});
    EXPECT_EQ(list.Load("<TestPatternList>", 17), VpCfg::ResultCode::Failed);
    EXPECT_EQ(list.Load(nullptr, 0), VpCfg::ResultCode::Failed);

    auto doc = vpcfg_test::parse("<Name>x</Name>");
    EXPECT_EQ(VpCfg::xmlElementValue(xmlDocGetRootElement(doc.get())), std::optional<std::string>("x"));
    auto empty = vpcfg_test::parse("<Name/>");
    EXPECT_FALSE(VpCfg::xmlElementValue(xmlDocGetRootElement(empty.get())).has_value());
}

} // namespace

TEST_F(ConfigRoot, TextThatXmlCannotCarryStillGivesALoadableDocument)
{
    // A value set in memory may hold control characters or bytes that are not
    // UTF-8; written raw they would leave a file the next start cannot load.
    // Each becomes U+FFFD and the rest of the text stays as it was.
    auto config = make();
    config->Description = std::string("R&D\x01 lab \xff") + " \xC3\xA9";
    const std::string text = text_of(*config);

    auto copy = make();
    ASSERT_EQ(load(*copy, text), 0) << text;
    EXPECT_EQ(copy->Description, "R&D\xEF\xBF\xBD lab \xEF\xBF\xBD \xC3\xA9");
}
