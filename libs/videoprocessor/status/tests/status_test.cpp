// The root "State": defaults, document I/O, the product family and the writer.
#include "status/status.h"
#include "status/status_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::contains;

namespace {

// Every status must produce some text, so an empty result is recorded as a failure while the text
// is still returned.
std::string text_of(CStatus& status)
{
    std::string text = status.ToString();
    EXPECT_FALSE(text.empty());
    return text;
}

int load(CStatus& status, const std::string& text)
{
    // Load takes a pointer and a 32-bit length, so the size is narrowed to uint32_t; the tests
    // expect 0 on success and ResultCode::Failed otherwise.
    return status.Load(text.data(), static_cast<uint32_t>(text.size()));
}

std::string state(const std::string& children)
{
    return "<State>" + children + "</State>";
}

// Adds an image-controller output with one cluster display interface whose
// time stamp is `timestamp`.
void add_cluster(CStatus& status, const std::string& timestamp)
{
    auto* cluster = new ClusterControllerDisplayInterface();
    cluster->PixelFailureTimestamp = timestamp;
    auto* output = new ImageControllerOutput();
    // The cluster interface is handed to the output's list and the output to status.Outputs;
    // neither is deleted here.
    output->DisplayInterfaces.Add(cluster);
    status.Outputs.Add(output);
}

// The first display interface of output 0 as a cluster controller, or null.
ClusterControllerDisplayInterface* first_cluster(const CStatus& status)
{
    auto* output = dynamic_cast<ImageControllerOutput*>(status.Outputs[0]);
    return output != nullptr ? dynamic_cast<ClusterControllerDisplayInterface*>(output->DisplayInterfaces[0])
                             : nullptr;
}

} // namespace

TEST(StatusRoot, DefaultDocumentMatchesTheReviewedFixture)
{
    CStatus status;
    // Byte-for-byte comparison with the fixture under QM_SOURCE_DIR, so any change to the default
    // output, even in spacing, must be matched in the fixture.
    EXPECT_EQ(text_of(status),
              vpsts_test::read_file(std::string(QM_SOURCE_DIR) +
                                    "/libs/videoprocessor/status/tests/fixtures/default_state.xml"));
}

TEST(StatusRoot, DefaultDocumentReadsBackUnchanged)
{
    CStatus status;
    const std::string first = text_of(status);
    CStatus copy;
    ASSERT_EQ(load(copy, first), 0);
    EXPECT_EQ(copy.HardwareID, 0u);
    EXPECT_EQ(text_of(copy), first);
}

// The hardware identifier is written behind a fixed "0x26"; reading takes it
// off again, so copies through text keep the value, while text without it
// reads as plain hexadecimal.
TEST(StatusRoot, HardwareIdSurvivesCopiesThroughText)
{
    // The list includes 0x26 and 0x2626, whose digits repeat the prefix, and the extremes 0 and
    // 0xFFFFFFFF; each must survive two rounds through text with identical output.
    for (const uint32_t id : {0u, 1u, 0x26u, 0x1Fu, 0x2626u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        CStatus status;
        status.HardwareID = id;
        const std::string first = text_of(status);
        CStatus copy;
        ASSERT_EQ(load(copy, first), 0);
        EXPECT_EQ(copy.HardwareID, id);
        CStatus second;
        ASSERT_EQ(load(second, text_of(copy)), 0);
        EXPECT_EQ(text_of(second), first);
    }
    // The cases show the prefix is dropped only when hexadecimal digits follow: "0x260" gives 0
    // and "0x26ffffffff" gives 0xFFFFFFFF, but "0x26" alone and "0x26z" read as 0x26; "0x1F" is
    // plain hexadecimal, "#" also marks hexadecimal ("#26A" is 0x26A), and "26" with no marker
    // reads as 0.
    const struct
    {
        const char* text;
        uint32_t id;
    } cases[] = {{"0x260", 0u},    {"0x26ffffffff", 0xFFFFFFFFu},
                 {"0x26", 0x26u},  {"0x1F", 0x1Fu},
                 {"#26A", 0x26Au}, {"0x26z", 0x26u},
                 {"26", 0u}};
    for (const auto& c : cases) {
        CStatus status;
        ASSERT_EQ(load(status, state(std::string("<HardwareID>") + c.text + "</HardwareID>")), 0);
        EXPECT_EQ(status.HardwareID, c.id) << c.text;
    }
}

TEST(StatusRoot, ProductFamilyTextsAndTheStatusWriter)
{
    auto status = std::make_shared<CStatus>();
    // A default status writes QX-3060; write_product_family on the writer built from the shared
    // pointer changes the family to QM4420.
    EXPECT_TRUE(contains(text_of(*status), "<ProductFamily>QX-3060</ProductFamily>"));
    build_status_writer(status)->write_product_family();
    EXPECT_EQ(status->ProductFamily, ProductFamilyType::QM4420);
    EXPECT_TRUE(contains(text_of(*status), "<ProductFamily>QM-4420</ProductFamily>"));
    // 9 is outside the enumeration's texts and, like Unknown below, is written as QX-3160.
    status->ProductFamily = static_cast<ProductFamilyType>(9);
    EXPECT_TRUE(contains(text_of(*status), "<ProductFamily>QX-3160</ProductFamily>"));

    // Unrecognised and empty texts read as Unknown, while a document without the element keeps the
    // default QX3060.
    const struct
    {
        const char* text;
        ProductFamilyType expected;
    } cases[] = {
        {"<ProductFamily>QX-2060</ProductFamily>", ProductFamilyType::QX2060},
        {"<ProductFamily>QM-4400</ProductFamily>", ProductFamilyType::QM4400},
        {"<ProductFamily>QM-9999</ProductFamily>", ProductFamilyType::Unknown},
        {"<ProductFamily/>", ProductFamilyType::Unknown},
        {"<Other/>", ProductFamilyType::QX3060},
    };
    for (const auto& c : cases) {
        CStatus read;
        ASSERT_EQ(load(read, state(c.text)), 0);
        EXPECT_EQ(read.ProductFamily, c.expected) << c.text;
    }
    CStatus unknown;
    unknown.ProductFamily = ProductFamilyType::Unknown;
    EXPECT_TRUE(contains(text_of(unknown), "<ProductFamily>QX-3160</ProductFamily>"));
}

TEST(StatusRoot, ScalarReadingRules)
{
    // The two flags follow different rules: ResetRequired accepts "1" and "true" but not "yes",
    // while DSTActive accepts "1" and "truest" but not "TRUE", so its comparison is
    // case-sensitive.
    const struct
    {
        const char* children;
        bool reset_required;
        bool dst_active;
    } flags[] = {
        {"<ResetRequired>1</ResetRequired><DSTActive>1</DSTActive>", true, true},
        {"<ResetRequired>yes</ResetRequired><DSTActive>truest</DSTActive>", false, true},
        {"<ResetRequired>true</ResetRequired><DSTActive>TRUE</DSTActive>", true, false},
    };
    for (const auto& f : flags) {
        CStatus read;
        ASSERT_EQ(load(read, state(f.children)), 0);
        EXPECT_EQ(read.ResetRequired, f.reset_required) << f.children;
        EXPECT_EQ(read.DSTActive, f.dst_active) << f.children;
    }

    CStatus read;
    // The preset values show what a read leaves alone: the root is named Other and is still read,
    // SiliconID's High half stays 7 while Low takes the 2 from the text, and the empty GUID keeps
    // "kept".
    read.SiliconID.High = 7;
    read.GUID = "kept";
    ASSERT_EQ(load(read,
                   "<Other><SiliconID>0x0000000100000002</SiliconID><GUID/>"
                   "<TotalSystemMemoryKB>4294967296</TotalSystemMemoryKB><SerialNumber>-12</SerialNumber>"
                   "<HardwareID>#ABC</HardwareID><ErrorFlags>0x1</ErrorFlags></Other>"),
              0);
    EXPECT_EQ(read.SiliconID.High, 7u);
    EXPECT_EQ(read.SiliconID.Low, 2u);
    EXPECT_EQ(read.GUID, "kept");
    // 4294967296 is 2^32, so TotalSystemMemoryKB must hold more than 32 bits; SerialNumber keeps
    // its sign and "#ABC" reads as hexadecimal 0xABC.
    EXPECT_EQ(read.TotalSystemMemoryKB, 4294967296u);
    EXPECT_EQ(read.SerialNumber, -12);
    EXPECT_EQ(read.HardwareID, 0xABCu);
    EXPECT_EQ(read.ErrorFlags, "0x0000000000000000"); // written only
}

TEST(StatusRoot, TextValuesAreEscapedAndSurviveSaveAndLoad)
{
    CStatus status;
    // The values mix &, <, > and "]]>"; in element text &, < and > are escaped while the double
    // quote is left as it is, and reading back must undo this for the root fields and the network
    // device name.
    status.GUID = "a&b<c>\"d]]>";
    status.FirmwareVersion = "1.5 & <beta>";
    auto* device = new CNetworkDevice();
    device->Name = "eth&<0>";
    status.Network.NetworkDevices.Add(device);
    const std::string text = text_of(status);
    EXPECT_TRUE(contains(text, "<GUID>a&amp;b&lt;c&gt;\"d]]&gt;</GUID>")) << text;
    CStatus copy;
    ASSERT_EQ(load(copy, text), 0);
    EXPECT_EQ(copy.GUID, status.GUID);
    EXPECT_EQ(copy.FirmwareVersion, status.FirmwareVersion);
    ASSERT_NE(copy.Network.NetworkDevices[0], nullptr);
    EXPECT_EQ(copy.Network.NetworkDevices[0]->Name, "eth&<0>");
}

TEST(StatusRoot, TextThatXmlCannotCarryStillGivesAWellFormedDocument)
{
    // The GUID comes from the settings, which a client may set to any text:
    // control characters and bytes that are not UTF-8 must not make the
    // document unreadable. Each becomes U+FFFD; tab, line end and real UTF-8
    // characters of every length stay as they are.
    const std::string replacement = "\xEF\xBF\xBD";
    // The expected texts show the rule: a complete but forbidden sequence, such as the over-long
    // zero or the surrogate, becomes a single U+FFFD, while each stray byte of a broken or
    // truncated sequence becomes one of its own.
    const struct
    {
        std::string stored;
        std::string read_back;
    } cases[] = {
        {"a\x01"
         "b",
         "a" + replacement + "b"},
        {"v\xff\xfe", "v" + replacement + replacement},
        {"\xC0\x80", replacement},                                  // over-long zero
        {"\xC1\x81\xE0\x81\x81", replacement + replacement},        // over-long "A", twice
        {"\xF4\x90\x80\x80|\xF8", replacement + "|" + replacement}, // above U+10FFFF
        {"\xED\xA0\x80", replacement},                              // a surrogate
        {"\xEF\xBF\xBE", replacement},                              // U+FFFE
        {"cut \xE2\x82", "cut " + replacement + replacement},       // truncated sequence
        {"t\tl\nu \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xA1", "t\tl\nu \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xA1"},
    };
    // The same text goes through four writers, the GUID, the solar sunrise, a DNS address and a
    // cluster time stamp, and each must read back the same.
    for (const auto& c : cases) {
        CStatus status;
        status.GUID = c.stored;
        status.SolarInfo.CalculatedSunrise = c.stored;
        auto* address = new CAddress();
        address->Value = c.stored;
        status.Network.DNS.Addresses.Add(address);
        add_cluster(status, c.stored);

        const std::string text = text_of(status);
        CStatus copy;
        // Load rejects bytes that are not UTF-8 (see the malformed-input cases), so success here
        // shows the writer replaced every such byte.
        ASSERT_EQ(load(copy, text), 0) << text;
        EXPECT_EQ(copy.GUID, c.read_back);
        EXPECT_EQ(copy.SolarInfo.CalculatedSunrise, c.read_back);
        ASSERT_NE(copy.Network.DNS.Addresses[0], nullptr);
        EXPECT_EQ(copy.Network.DNS.Addresses[0]->Value, c.read_back);
        ClusterControllerDisplayInterface* read_cluster = first_cluster(copy);
        ASSERT_NE(read_cluster, nullptr);
        EXPECT_EQ(read_cluster->PixelFailureTimestamp, c.read_back);
    }
}

TEST(StatusRoot, LongTextsAreWrittenWhole)
{
    CStatus status;
    // Values of 302, 20000 and 5000 characters must not be cut short on writing or reading.
    status.ErrorFlags = "0x" + std::string(300, 'f');
    status.GUID = std::string(20000, 'g');
    add_cluster(status, std::string(5000, '7'));
    const std::string text = text_of(status);
    EXPECT_TRUE(contains(text, "<ErrorFlags>" + status.ErrorFlags + "</ErrorFlags>"));
    CStatus copy;
    ASSERT_EQ(load(copy, text), 0);
    EXPECT_EQ(copy.GUID, status.GUID);
    ClusterControllerDisplayInterface* read_cluster = first_cluster(copy);
    ASSERT_NE(read_cluster, nullptr);
    EXPECT_EQ(read_cluster->PixelFailureTimestamp, std::string(5000, '7'));
}

TEST(StatusRoot, LoadReplacesListsAndKeepsKeyedCompositors)
{
    CStatus status;
    status.Sensors.Add(new CCANTempSensor());
    status.Outputs.Add(new ImageControllerOutput());
    auto* compositor = new CCompositor();
    compositor->number = 1;
    status.Compositors.Add(compositor);
    status.SolarInfo.CalculatedSunrise = "05:00";
    // Loading into a status that already holds data: Sensors and Outputs, though absent from the
    // text, end up empty, Compositors keeps number 1 and adds number 2, and SolarInfo, also
    // absent, keeps its sunrise.
    ASSERT_EQ(load(status, state("<Compositors><Compositor number=\"2\"/></Compositors>")), 0);
    EXPECT_EQ(status.Sensors.size(), 0u);
    EXPECT_EQ(status.Outputs.size(), 0u);
    EXPECT_EQ(status.Compositors.size(), 2u);
    EXPECT_EQ(status.SolarInfo.CalculatedSunrise, "05:00");
}

TEST(StatusRoot, MalformedInputGivesMinusOneAndLeavesTheObject)
{
    // Each case must fail: empty or blank text, unclosed or mismatched tags, a comment with no
    // element, an embedded NUL (the 17-byte string), bytes that are not UTF-8, a repeated
    // attribute and 300 opening brackets.
    const std::string cases[] = {
        "",
        "   ",
        "<State>",
        "<State><GUID>x</State>",
        "<!-- only a comment -->",
        "not xml at all",
        std::string("<State>\0</State>", 17),
        "<State><GUID>\xff\xfe</GUID></State>",
        "<?xml version=\"1.0\"?><a></b>",
        "<State a=\"1\" a=\"2\"/>",
        std::string(300, '<'),
    };
    for (const std::string& text : cases) {
        CStatus status;
        status.GUID = "unchanged";
        EXPECT_EQ(load(status, text), ResultCode::Failed) << text;
        // The case with an unclosed State but a complete GUID shows the value must not be taken
        // from the text before the whole text has parsed.
        EXPECT_EQ(status.GUID, "unchanged");
    }
    CStatus status;
    // The pointer, vector and path overloads each fail on a null pointer, an empty vector and a
    // file that does not exist.
    EXPECT_EQ(status.Load(nullptr, 10), ResultCode::Failed);
    EXPECT_EQ(status.Load(std::vector<char>()), ResultCode::Failed);
    EXPECT_EQ(status.Load("/nonexistent/status.xml"), ResultCode::Failed);
}

TEST(StatusRoot, DeeplyNestedOrTruncatedTextNeverCrashes)
{
    std::string deep;
    // 5000 nested, unclosed Sensors elements must give Failed without the test crashing.
    for (int i = 0; i < 5000; ++i)
        deep += "<Sensors>";
    CStatus status;
    EXPECT_EQ(load(status, "<State>" + deep), ResultCode::Failed);

    // Every prefix of a rich document either loads or is rejected.
    CStatus rich;
    auto* output = new ImageControllerOutput();
    output->DisplayInterfaces.Add(new ClusterControllerDisplayInterface());
    rich.Outputs.Add(output);
    const std::string text = text_of(rich);
    // Lengths step by 7 from 0, so the empty text and cuts at many points inside tags and text are
    // tried; each result must be one of the two codes.
    for (std::size_t length = 0; length < text.size(); length += 7) {
        CStatus partial;
        const int result = partial.Load(text.data(), static_cast<uint32_t>(length));
        EXPECT_TRUE(result == ResultCode::Failed || result == ResultCode::Ok);
    }

    // So does the text with bytes overwritten at pseudo-random places.
    uint32_t seed = 12345;
    const char noise[] = "<>/&\"=x0#;\xff";
    for (int round = 0; round < 300; ++round) {
        std::string damaged = text;
        for (int i = 0; i < 4; ++i) {
            // A linear congruential step with a fixed seed, so the damage is the same on every
            // run; bits from 8 upward pick the position and bits from 20 upward pick the
            // replacement.
            seed = seed * 1103515245u + 12345u;
            // sizeof noise - 1 leaves out the array's closing NUL, so the pick ranges over the 11
            // visible characters.
            damaged[(seed >> 8) % damaged.size()] = noise[(seed >> 20) % (sizeof noise - 1)];
        }
        CStatus copy;
        const int result = load(copy, damaged);
        EXPECT_TRUE(result == ResultCode::Failed || result == ResultCode::Ok);
    }
}

TEST(StatusRoot, ParsingReachesNoFileNetworkOrEntityExpansion)
{
    // Text with a document type declaration is refused whole: nothing it
    // names is fetched or expanded, and the status keeps what it held.
    CStatus status;
    status.GUID = "kept";
    status.FirmwareVersion = "v";
    EXPECT_EQ(load(status, "<!DOCTYPE State [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
                           "<State><GUID>&secret;</GUID><FirmwareVersion>w</FirmwareVersion></State>"),
              ResultCode::Failed);
    EXPECT_EQ(
        load(status, "<!DOCTYPE State SYSTEM \"http://192.0.2.1/status.dtd\"><State><GUID>g</GUID></State>"),
        ResultCode::Failed);

    // Nested entities that would expand to 10^10 bytes.
    std::string laughs = "<!DOCTYPE State [<!ENTITY a \"aaaaaaaaaa\">";
    // Entity a is ten letters and each of b through k refers ten times to the one before, so each
    // level expands tenfold.
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><State><GUID>&k;</GUID></State>";
    EXPECT_EQ(load(status, laughs), ResultCode::Failed);
    // All three loads failed, so the values set before the first one must still be there.
    EXPECT_EQ(status.GUID, "kept");
    EXPECT_EQ(status.FirmwareVersion, "v");
}

TEST(StatusRoot, SaveToBufferStreamAndFile)
{
    CStatus status;
    const std::string text = text_of(status);

    char* buffer = nullptr;
    uint32_t length = 0;
    // Either output pointer being null fails; with both given, the return is the byte count and
    // the buffer, freed here with delete[], holds exactly the text ToString gives.
    EXPECT_EQ(status.Save(&buffer, nullptr), ResultCode::Failed);
    EXPECT_EQ(status.Save(nullptr, &length), ResultCode::Failed);
    ASSERT_EQ(status.Save(&buffer, &length), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(buffer, length), text);
    delete[] buffer;

    std::stringstream stream;
    stream << "head:";
    // Stream output is appended after what the stream already holds; a stream already in a failed
    // state gets nothing and gives Failed, and the cast picks the stream overload for the null
    // pointer.
    EXPECT_EQ(status.Save(&stream), static_cast<int>(text.size()));
    EXPECT_EQ(stream.str(), "head:" + text);
    std::stringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(status.Save(&failed), ResultCode::Failed);
    EXPECT_EQ(failed.str(), "");
    EXPECT_EQ(status.Save(static_cast<std::stringstream*>(nullptr)), ResultCode::Failed);

    vpsts_test::TempDir dir;
    const std::string path = dir.file("status.xml");
    status.GUID = "on disk";
    // The path overload returns a positive count on success and Failed when the directory does not
    // exist.
    EXPECT_GT(status.Save(path.c_str()), 0);
    CStatus copy;
    ASSERT_EQ(copy.Load(path.c_str()), 0);
    EXPECT_EQ(copy.GUID, "on disk");
    EXPECT_EQ(status.Save(dir.file("missing/status.xml").c_str()), ResultCode::Failed);
}

TEST(StatusRoot, SchemaRejectsDocumentsItDoesNotAllow)
{
    vpsts_test::TempDir dir;
    const std::string xsd = dir.file("state.xsd");
    // A schema that allows only a State holding one GUID element.
    vpsts_test::write_file(
        xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
             "<xs:element name=\"State\"><xs:complexType><xs:sequence>"
             "<xs:element name=\"GUID\" type=\"xs:string\"/></xs:sequence></xs:complexType></xs:element>"
             "</xs:schema>");
    CStatus status;
    ASSERT_EQ(status.UpdateSchema(xsd.c_str()), 0);
    EXPECT_EQ(load(status, "<State><GUID>x</GUID></State>"), 0);
    EXPECT_EQ(status.GUID, "x");
    // Once a schema is set, a well-formed document it does not allow is refused; ClearSchema
    // removes the check.
    EXPECT_EQ(load(status, "<State><Other/></State>"), ResultCode::Failed);
    status.ClearSchema();
    EXPECT_EQ(load(status, "<State><Other/></State>"), 0);
    // Whatever the failing UpdateSchema prints to standard output is captured and dropped so it
    // does not mix into the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(status.UpdateSchema(dir.file("missing.xsd").c_str()), -1);
    testing::internal::GetCapturedStdout();
}
