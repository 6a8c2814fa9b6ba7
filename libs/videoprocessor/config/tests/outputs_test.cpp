// Outputs: the two output classes, their members, what is read but never
// written, and the list's handling of the shared type value.

#include "config/outputs.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VpCfg::COutputList;

// Checks the output list's two classes, ImageControllerOutput and CVessix6Output, as they are
// read, written, merged and copied. The xsi:type picks the class of a new output, but an output
// already in the list keeps its class. The shared writer writes whatever type word it is given.
// Some elements are read into members but never written, so a copy made through the text loses
// them. A merge keeps the live objects when one output faces one output and rebuilds the list when
// the lengths differ. Change bits land on the members that changed rather than on the output
// itself.
std::string outputs(const std::string& body)
{
    return std::string("<Outputs xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Outputs>";
}

// The number attribute defaults to 0, and passing null leaves it out.
std::string output(const char* type, const std::string& body = "", const char* number = "0")
{
    std::string text = "<Output";
    if (number != nullptr)
        text += std::string(" number=\"") + number + "\"";
    return text + " xsi:type=\"" + type + "\">" + body + "</Output>";
}

// Expected text of a default ImageControllerType output. FaceEnable and PortDisable are written as
// 0x with four hex digits, and the dimming children come from the shared helper, indented four
// spaces.
const std::string kDefaultOutput = "  <Output number=\"0\" xsi:type=\"ImageControllerType\">\n"
                                   "    <FaceEnable>0x0000</FaceEnable>\n"
                                   "    <DisplayInterfaces/>\n"
                                   "    <Dimming>\n" +
                                   vpcfg_test::indent(vpcfg_test::default_dimming_children(), 4) +
                                   "    </Dimming>\n"
                                   "    <Gamma>\n"
                                   "      <Method>Value</Method>\n"
                                   "      <Value>2.2</Value>\n"
                                   "    </Gamma>\n"
                                   "    <ColorCorrection>\n"
                                   "      <Rr>32767</Rr>\n"
                                   "      <Rg>0</Rg>\n"
                                   "      <Rb>0</Rb>\n"
                                   "      <Gr>0</Gr>\n"
                                   "      <Gg>32767</Gg>\n"
                                   "      <Gb>0</Gb>\n"
                                   "      <Br>0</Br>\n"
                                   "      <Bg>32767</Bg>\n"
                                   "      <Bb>0</Bb>\n"
                                   "    </ColorCorrection>\n"
                                   "    <SignRect>\n"
                                   "      <Height>600</Height>\n"
                                   "      <Width>800</Width>\n"
                                   "    </SignRect>\n"
                                   "    <Redundancy>\n"
                                   "      <SilencedMode>true</SilencedMode>\n"
                                   "      <PortDisable>0x0000</PortDisable>\n"
                                   "    </Redundancy>\n"
                                   "  </Output>\n";

TEST(Outputs, ImageControllerOutputWithDefaults)
{
    // check_read_write loads the named case and compares the list's written text with the expected
    // block.
    vpcfg_test::check_read_write<COutputList>(
        "Outputs", {{"defaults", outputs(output("ImageControllerType")), kDefaultOutput}});
    COutputList list;
    ASSERT_EQ(vpcfg_test::load(list, outputs(output("ImageControllerType"))), 0);
    auto* first = dynamic_cast<VpCfg::ImageControllerOutput*>(list[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SignRect.Width, 800u);
    EXPECT_EQ(first->SignRect.Height, 600u);
    // A newly read output leaves the list changed.
    EXPECT_TRUE(list.IsChanged());
    EXPECT_TRUE(VpCfg::CVessix6Output().IsChanged()) << "a new output's size starts changed";
}

TEST(Outputs, ExistingOutputKeepsItsClass)
{
    COutputList list;
    list.Add(new VpCfg::CVessix6Output);
    ASSERT_EQ(
        vpcfg_test::load(list, outputs(output("ImageControllerType", "<FaceEnable>0x0003</FaceEnable>"))), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(dynamic_cast<VpCfg::ImageControllerOutput*>(list[0]), nullptr);
    EXPECT_EQ(dynamic_cast<VpCfg::CVessix6Output&>(*list[0]).FaceEnable, 3);
    const std::string text = vpcfg_test::text_of(list);
    // The writer uses the live class's type word, Vessix6Type.
    EXPECT_NE(text.find("xsi:type=\"Vessix6Type\""), std::string::npos);
    EXPECT_NE(text.find("<FaceEnable>0x0003</FaceEnable>"), std::string::npos);

    // Merge between single outputs of either class keeps the live class.
    COutputList image;
    image.Add(new VpCfg::ImageControllerOutput);
    // With one output on each side, += copies values into the live object, so each list keeps its
    // own class.
    list += image;
    EXPECT_EQ(dynamic_cast<VpCfg::ImageControllerOutput*>(list[0]), nullptr);
    image += list;
    EXPECT_NE(dynamic_cast<VpCfg::ImageControllerOutput*>(image[0]), nullptr);

    // A list of another length is rebuilt with the source's classes.
    COutputList two;
    two.Add(new VpCfg::ImageControllerOutput);
    two.Add(new VpCfg::CVessix6Output);
    // The lengths differ, so the list is rebuilt and position 0 becomes an ImageControllerOutput.
    list += two;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(dynamic_cast<VpCfg::ImageControllerOutput*>(list[0]), nullptr);
    EXPECT_EQ(dynamic_cast<VpCfg::ImageControllerOutput*>(list[1]), nullptr);
}

TEST(Outputs, SharedWriterTakesTheTypeText)
{
    VpCfg::ImageControllerOutput output;
    output.Number = 4;
    output.FaceEnable = 0x12;
    for (const char* type : {"Vessix6Type", "ImageControllerType"}) {
        SCOPED_TRACE(type);
        vpxml::DocumentPtr doc = vpxml::new_document("Output", "Config");
        // WriteImpl writes the given type word into xsi:type, along with the number attribute,
        // whatever the object's class. A FaceEnable of 0x12 is written as 0x0012.
        ASSERT_EQ(output.WriteImpl(vpxml::root_element(doc.get()), type), 0);
        std::string text;
        ASSERT_TRUE(vpxml::dump_document(doc.get(), text));
        EXPECT_NE(text.find(std::string("number=\"4\" xsi:type=\"") + type + "\""), std::string::npos)
            << text;
        EXPECT_NE(text.find("<FaceEnable>0x0012</FaceEnable>"), std::string::npos) << text;
        EXPECT_NE(text.find("<Redundancy>"), std::string::npos) << text;
    }
}

TEST(Outputs, ReadButNeverWritten)
{
    COutputList list;
    // FrameRate, Intensity, Module and Interleave are read into members, and the written text is
    // then checked for their absence.
    ASSERT_EQ(vpcfg_test::load(
                  list, outputs(output("Vessix6Type", "<FrameRate>30</FrameRate><Intensity>5</Intensity>"
                                                      "<Module><Pitch>10</Pitch></Module>"
                                                      "<Interleave><Width>4</Width></Interleave>"
                                                      "<FaceEnable>3</FaceEnable>"))),
              0);
    auto& out = dynamic_cast<VpCfg::CVessix6Output&>(*list[0]);
    EXPECT_EQ(out.FrameRate, 30.0f);
    EXPECT_EQ(out.Intensity, 5);
    EXPECT_EQ(out.Module.Pitch, 10.0f);
    EXPECT_EQ(out.Interleave.Width, 4u);
    EXPECT_EQ(out.FaceEnable, 0) << "no prefix reads as 0";
    const std::string text = vpcfg_test::text_of(list);
    for (const char* name : {"FrameRate", "Intensity", "Module", "Interleave"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    COutputList fresh;
    ASSERT_EQ(vpcfg_test::load(fresh, text), 0);
    auto& again = dynamic_cast<VpCfg::CVessix6Output&>(*fresh[0]);
    // A list read from that text holds the defaults instead: FrameRate 60 and Intensity 0.
    EXPECT_EQ(again.FrameRate, 60.0f);
    EXPECT_EQ(again.Intensity, 0);
}

TEST(Outputs, OutputsWithoutNumberCollapse)
{
    COutputList list;
    // Neither output has a number attribute, so both read as number 0, and the second merges into
    // the CVessix6Output made from the first. #A is read as hex, which gives 10.
    ASSERT_EQ(vpcfg_test::load(
                  list, outputs(output("Vessix6Type", "", nullptr) +
                                output("ImageControllerType", "<FaceEnable>#A</FaceEnable>", nullptr))),
              0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Number, 0u);
    EXPECT_EQ(dynamic_cast<VpCfg::CVessix6Output&>(*list[0]).FaceEnable, 10);
}

TEST(Outputs, MemberChangesAreRecordedByTheMembers)
{
    COutputList live;
    ASSERT_EQ(vpcfg_test::load(live, outputs(output("ImageControllerType"))), 0);
    live.ClearChangeFlag();
    COutputList source;
    ASSERT_EQ(vpcfg_test::load(
                  source, outputs(output("ImageControllerType", "<Dimming><Mode>manual</Mode></Dimming>"
                                                                "<SignRect><Width>1024</Width></SignRect>"))),
              0);
    // The merge records changes in the members that differ: Dimming gets every bit, while Gamma
    // and the output's own flags get none. IsChanged on the list still reports the change.
    live += source;
    auto& out = dynamic_cast<VpCfg::CVessix6Output&>(*live[0]);
    EXPECT_EQ(out.ChangeFlags, 0u);
    EXPECT_EQ(out.Dimming.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(out.SignRect.Width, 1024u);
    EXPECT_EQ(out.SignRect.Height, 600u);
    EXPECT_EQ(out.Gamma.ChangeFlags, 0u);
    EXPECT_TRUE(live.IsChanged());
    live.ClearChangeFlag();
    EXPECT_FALSE(live.IsChanged());
}

TEST(Outputs, ElementLoadMergesOnlyOnSuccess)
{
    VpCfg::CVessix6Output out;
    out.FaceEnable = 7;
    out.ClearChangeFlag();
    // Truncated XML makes Load return Failed and leaves values and flags as they were.
    const std::string bad = "<Output><FaceEnable>0x1";
    EXPECT_EQ(out.Load(bad.data(), static_cast<unsigned>(bad.size())), VpCfg::ResultCode::Failed);
    EXPECT_EQ(out.FaceEnable, 7);
    EXPECT_FALSE(out.IsChanged());
    // A successful load replaces every value, including those the text lacks.
    const std::string good = "<Output><Gamma><Value>1.5</Value></Gamma></Output>";
    EXPECT_EQ(out.Load(good.data(), static_cast<unsigned>(good.size())), 0);
    // FaceEnable goes from 7 back to its default 0, and the output's own flags take every bit.
    EXPECT_EQ(out.FaceEnable, 0);
    EXPECT_EQ(out.Gamma.Value, 1.5f);
    EXPECT_EQ(out.ChangeFlags, VpCfg::kAllChanged);
    vpcfg_test::TempDir dir;
    EXPECT_EQ(out.Load(dir.file("missing.xml").c_str()), VpCfg::ResultCode::FileUnreadable);
    // Save returns a positive count, and reading the file into a new output restores the gamma
    // value.
    ASSERT_GT(out.Save(dir.file("out.xml").c_str()), 0);
    VpCfg::CVessix6Output read;
    EXPECT_EQ(read.Load(dir.file("out.xml").c_str()), 0);
    EXPECT_EQ(read.Gamma.Value, 1.5f);
}

} // namespace

namespace {

TEST(Outputs, NestedDocumentRoundTripsAndCopiesThroughItsText)
{
    // The text nests display interfaces with sensors, a control board with its own outputs,
    // dimming limiters, a Point gamma method and a PortDisable with a # prefix, plus a second
    // output numbered 1.
    const std::string text = outputs(
        output(
            "ImageControllerType",
            "<FaceEnable>0x0101</FaceEnable><DisplayInterfaces>"
            "<DisplayInterface number=\"0\" xsi:type=\"ClusterControllerType\"><Address>1</Address><Sensors>"
            "<Sensor number=\"0\" "
            "xsi:type=\"CANTempSensorType\"><Address>3</Address><Offset>-1.5</Offset></Sensor>"
            "<Sensor number=\"1\" xsi:type=\"CANLightLuxSensorType\"><Bus>1</Bus></Sensor></Sensors>"
            "</DisplayInterface>"
            "<DisplayInterface number=\"1\" xsi:type=\"KeldarControlBoardType\"><RealTimeDiagnostics/>"
            "<Outputs><Output xsi:type=\"FaultOkLedOutputType\"><Enabled>true</Enabled></Output></Outputs>"
            "</DisplayInterface></DisplayInterfaces>"
            "<Dimming><Mode>remote</Mode><BrightnessLimiters><BrightnessLimiter><Name>Night</Name>"
            "</BrightnessLimiter></BrightnessLimiters></Dimming>"
            "<Gamma><Method>Point</Method></Gamma><Redundancy><PortDisable>#3</PortDisable></Redundancy>") +
        output("Vessix6Type", "<SignRect><Height>64</Height><Width>128</Width></SignRect>", "1"));
    COutputList live;
    ASSERT_EQ(vpcfg_test::load(live, text), 0);
    const std::string written = vpcfg_test::text_of(live);
    std::string formatted;
    // Reformatting with xmllint leaves the written text unchanged, so the writer's layout already
    // matches it.
    ASSERT_TRUE(vpcfg_test::xmllint_format(written, formatted));
    EXPECT_EQ(formatted, written);

    // A copy made through the text equals the original, except the gamma
    // method, whose written word is not read back.
    COutputList copy;
    ASSERT_EQ(vpcfg_test::load(copy, written), 0);
    auto& first = dynamic_cast<VpCfg::CVessix6Output&>(*copy[0]);
    // Setting Method to 1 restores the value the original read from Point, after which the copy
    // writes the same text.
    EXPECT_EQ(first.Gamma.Method, 0);
    first.Gamma.Method = 1;
    EXPECT_EQ(vpcfg_test::text_of(copy), written);
    // The copy's first output is built as an ImageControllerOutput from the written type word.
    EXPECT_NE(dynamic_cast<VpCfg::ImageControllerOutput*>(copy[0]), nullptr);

    // Merging the equal copy back changes nothing.
    live.ClearChangeFlag();
    // The copy is equal, so merging it sets no bit and the written text stays the same.
    live += copy;
    EXPECT_FALSE(live.IsChanged());
    EXPECT_EQ(vpcfg_test::text_of(live), written);
}

} // namespace
