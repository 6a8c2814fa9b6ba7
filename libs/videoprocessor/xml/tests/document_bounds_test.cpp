// The bounds parse_memory puts on text: each costly shape refused, each
// bound taken at its value and refused one past it, the parse ended by its
// first error, and text of the shapes the documents hold taken as before.

#include "xml/bounded_parse.h"
#include "xml/document.h"

#include "qm_test/costly_xml.h"
#include "qm_test/file_bytes.h"
#include "qm_test/file_opens.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <string>

namespace {

bool taken(const std::string& text)
{
    return static_cast<bool>(vpxml::parse_memory(text.data(), text.size()));
}

// Every start tag's own namespace declarations, for a chain of `levels`
// elements under a root declaring the documents' three.
std::string nested_declarations(int levels)
{
    std::string text = "<Config xmlns=\"urn:v\" xmlns:Config=\"urn:v\" xmlns:xsi=\"urn:i\">";
    for (int level = 0; level < levels; ++level)
        text += "<e xmlns:p" + std::to_string(level) + "=\"urn:x\">";
    for (int level = 0; level < levels; ++level)
        text += "</e>";
    return text + "</Config>";
}

// ASCII text in UTF-16LE with a byte-order mark.
std::string utf16le(const std::string& ascii)
{
    return "\xff\xfe" + qm_test::utf16le(ascii);
}

TEST(DocumentBounds, CostlyShapesAreRefused)
{
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"attributes on one element",
         "<Config><ComputerName" + qm_test::attribute_list(80000) + ">x</ComputerName></Config>"},
        {"attributes on each of many elements", "<Config>" + std::string(100, ' ') +
                                                    [] {
                                                        std::string elements;
                                                        for (int i = 0; i < 100; ++i)
                                                            elements +=
                                                                "<e" + qm_test::attribute_list(500) + "/>";
                                                        return elements;
                                                    }() +
                                                    "</Config>"},
        {"attribute defaults", qm_test::attribute_defaults("Dimming", 4000, 2000)},
        {"any document type declaration", "<!DOCTYPE Config><Config/>"},
        {"entity declarations", "<!DOCTYPE Config [<!ENTITY e \"x\">]><Config>&e;</Config>"},
        {"namespace declarations in scope", qm_test::namespaces_in_scope("Config", 200, 200, 1000)},
        {"distinct element names", qm_test::distinct_names("Config", 100000)},
        {"distinct attribute names",
         [] {
             std::string text = "<Config>";
             for (int i = 0; i < 100000; ++i)
                 text += "<e a" + std::to_string(i) + "=\"\"/>";
             return text + "</Config>";
         }()},
        {"distinct processing instruction targets",
         [] {
             std::string text = "<Config>";
             for (int i = 0; i < 100000; ++i)
                 text += "<?t" + std::to_string(i) + "?>";
             return text + "</Config>";
         }()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(taken(c.text)) << c.name;
}

TEST(DocumentBounds, EachBoundIsTakenAtItsValueAndRefusedOnePast)
{
    const int attributes = static_cast<int>(vpxml::kMostAttributesOnATag);
    EXPECT_TRUE(taken(qm_test::many_attributes("Config", attributes)));
    EXPECT_FALSE(taken(qm_test::many_attributes("Config", attributes + 1)));
    // Namespace declarations count with the attributes.
    const std::string declared = "<Config xmlns=\"urn:v\" xmlns:Config=\"urn:v\" xmlns:xsi=\"urn:i\"";
    EXPECT_TRUE(taken(declared + qm_test::attribute_list(attributes - 3) + "/>"));
    EXPECT_FALSE(taken(declared + qm_test::attribute_list(attributes - 2) + "/>"));

    const int namespaces = static_cast<int>(vpxml::kMostNamespacesInScope);
    EXPECT_TRUE(taken(nested_declarations(namespaces - 3)));
    EXPECT_FALSE(taken(nested_declarations(namespaces - 2)));
    EXPECT_TRUE(taken(qm_test::namespaces_in_scope("Config", 1, namespaces, 1)));
    EXPECT_FALSE(taken(qm_test::namespaces_in_scope("Config", 1, namespaces + 1, 1)));

    // libxml2's dictionary holds "xml", "xmlns" and the XML namespace before
    // the first name; the root's name is the fourth.
    const int names = static_cast<int>(vpxml::kMostDistinctNames) - 4;
    EXPECT_TRUE(taken(qm_test::distinct_names("r", names)));
    EXPECT_FALSE(taken(qm_test::distinct_names("r", names + 1)));
}

TEST(DocumentBounds, TheParseEndsAtItsFirstError)
{
    // After each error come a start tag with 100 attributes and 20 000
    // distinct names: libxml2 neither hands the tag over nor reads the names.
    const std::string tail = "<e" + qm_test::attribute_list(100) + "/>" + qm_test::distinct_names("f", 20000);
    std::string targets;
    for (int i = 0; i < 20000; ++i)
        targets += "<?t" + std::to_string(i) + "?>";
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"mismatched end tag", "<Config><a></b>" + tail + "</Config>"},
        {"undefined entity", "<Config>&undefined;" + tail + "</Config>"},
        {"repeated attribute", "<Config><a b=\"1\" b=\"2\"/>" + tail + "</Config>"},
        {"'<' in a value", "<Config><a b=\"<\"/>" + tail + "</Config>"},
        {"character not allowed", "<Config>\x01" + tail + "</Config>"},
        {"end tag never closed", "<Config></Config" + tail},
        {"text after the root", "<Config/>x" + tail},
        {"error at the root's end, then processing instructions", "<Config></Confg>" + targets},
        // A declaration without a name: libxml2 would go on to read the
        // declarations (defaulting 100 attributes on "e") and all that follows.
        {"error in a document type declaration",
         qm_test::defaults_declaration("", 100) + "<Config><e/>" + tail + "</Config>"},
        // An XML declaration not at the start.
        {"error before the root", "\n<?xml version=\"1.0\"?><Config>" + tail + "</Config>"},
        {"error in the XML declaration", "<?xml version=\"1.0\" bad=\"1\"?><Config>" + tail + "</Config>"},
        // libxml2 has decoded only the declaration's line when it reads the
        // error; the rest waits undecoded.
        {"error in the XML declaration of UTF-16 text",
         utf16le("<?xml version=\"1.0\" bad=\"1\"?><Config>" + tail + "</Config>")},
    };
    // Also with a structured error handler set for the thread, which libxml2
    // would call in place of the parse's own; it is the thread's again after.
    const xmlStructuredErrorFunc handler = [](void*, xmlErrorPtr) {};
    for (const bool handler_set : {false, true}) {
        xmlSetStructuredErrorFunc(nullptr, handler_set ? handler : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (handler_set ? ", thread handler set" : ""));
            vpxml::ParseCounts counts;
            EXPECT_FALSE(vpxml::parse_within_bounds(
                c.text.data(), c.text.size(),
                {vpxml::kMostAttributesOnATag, vpxml::kMostNamespacesInScope, vpxml::kMostDistinctNames},
                &counts));
            EXPECT_LT(counts.most_seen, 100u);
            EXPECT_LT(counts.names, 1000u);
        }
        EXPECT_EQ(xmlStructuredError, handler_set ? handler : nullptr);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// Where libxml2 switches its handlers off (an attribute value longer than it
// reads whose first character is not ASCII takes its path for memory it could
// not have), cannot build the tree of what it read (a text node longer than
// it builds, reported on its validity channel) or cannot decode the text (on
// its generic channel), the document is refused and the parse ends there:
// libxml2 would read on unseen, every processing instruction after the value
// interned as a name, and take the document with part of its text dropped.
TEST(DocumentBounds, ThePartsLibxml2CannotTakeWholeEndTheParse)
{
    const std::size_t longest = 10000000; // libxml2's longest text without XML_PARSE_HUGE
    const std::string long_value = qm_test::long_value_with_instructions("Config", longest + 1, 200 * 1024);
    const std::string long_text = qm_test::split_text("Description", longest / 2 + 5);
    // UTF-16 that cannot be decoded past the root: libxml2 stops reading
    // there and would take the document.
    const std::string undecodable =
        utf16le("<Config/>") + std::string("\x00\xd8\x41\x00", 4) + utf16le("<!-- x -->").substr(2);
    struct Case
    {
        const char* name;
        const std::string& text;
    } cases[] = {
        {"attribute value past libxml2's longest, holding processing instructions", long_value},
        {"text node past libxml2's longest, of two texts and a reference", long_text},
        {"text that cannot be decoded after the root", undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vpxml::ParseCounts counts;
        EXPECT_FALSE(vpxml::parse_within_bounds(
            c.text.data(), c.text.size(),
            {vpxml::kMostAttributesOnATag, vpxml::kMostNamespacesInScope, vpxml::kMostDistinctNames},
            &counts));
        EXPECT_LT(counts.names, 1000u);
        EXPECT_FALSE(vpxml::parse_stored(c.text.data(), c.text.size()));
    }
    // Within libxml2's longest the text is taken whole.
    const std::string text = qm_test::split_text("Description", longest / 2 - 5);
    const vpxml::DocumentPtr doc = vpxml::parse_memory(text.data(), text.size());
    ASSERT_TRUE(doc);
    std::size_t length = 0;
    for (const xmlNode* node = vpxml::root_element(doc.get())->children; node != nullptr; node = node->next)
        length += node->content != nullptr ? static_cast<std::size_t>(xmlStrlen(node->content)) : 0;
    EXPECT_EQ(length, longest - 9);
}

// Text the service stored itself loads as it always did: a document type
// declaration and tags past the bounds on text from clients are taken, and
// the parse still ends at its first error.
TEST(DocumentBounds, StoredTextLoadsWithoutTheBoundsOnClientsText)
{
    const int attributes = static_cast<int>(vpxml::kMostAttributesOnATag);
    const std::string shapes[] = {
        "<!DOCTYPE Config><Config/>",
        "<!DOCTYPE Config [<!ATTLIST e d CDATA \"x\">]><Config><e/></Config>",
        qm_test::many_attributes("Config", attributes + 1),
        qm_test::namespaces_in_scope("Config", 1, static_cast<int>(vpxml::kMostNamespacesInScope) + 1, 1),
        qm_test::distinct_names("Config", static_cast<int>(vpxml::kMostDistinctNames)),
    };
    for (const std::string& text : shapes) {
        EXPECT_FALSE(taken(text)) << text.substr(0, 60);
        EXPECT_TRUE(vpxml::parse_stored(text.data(), text.size())) << text.substr(0, 60);
    }
    const std::string broken = "<Config><a></b>" + qm_test::distinct_names("f", 20000) + "</Config>";
    EXPECT_FALSE(vpxml::parse_stored(broken.data(), broken.size()));
}

// A document type declaration may name files: an external subset, external
// entities. Neither parse opens them (the stored file's takes the
// declaration), and the document loads as it did while none was loaded. The
// file named holds no DTD, so loading it would fail the parse.
TEST(DocumentBounds, NoParseOpensAFileTheTextNames)
{
    qm_test::TempDir dir;
    const std::string named = dir.file("passwd");
    qm_test::write_bytes(named, "root:x:0:0:root:/root:/bin/bash\n");
    const std::string uri = "file://" + named;
    const std::string shapes[] = {
        "<!DOCTYPE Config SYSTEM \"" + uri + "\"><Config><e/></Config>",
        "<!DOCTYPE Config PUBLIC \"-//Q//DTD C//EN\" \"" + uri + "\"><Config/>",
        "<!DOCTYPE Config SYSTEM \"" + named + "\" [<!ATTLIST e d CDATA \"x\">]><Config><e/></Config>",
        "<!DOCTYPE Config [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><Config/>",
        "<!DOCTYPE Config [<!ENTITY e SYSTEM \"" + uri + "\">]><Config><d>&e;</d></Config>",
    };
    qm_test::FileOpens opens(named);
    for (const std::string& text : shapes) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(vpxml::parse_stored(text.data(), text.size()));
        EXPECT_FALSE(taken(text));
        EXPECT_FALSE(opens.opened());
    }
}

TEST(DocumentBounds, XmlIdValuesAreNotIndexed)
{
    // libxml2's table of them would slow with their number as its dictionary
    // does; the attributes stay as they are.
    std::string text = "<Config>";
    for (int i = 0; i < 1000; ++i)
        text += "<e xml:id=\"i" + std::to_string(i) + "\"/>";
    text += "</Config>";
    const vpxml::DocumentPtr doc = vpxml::parse_memory(text.data(), text.size());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ids, nullptr);
    const xmlNode* first = vpxml::root_element(doc.get())->children;
    ASSERT_NE(first->properties, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->properties->name), "id");
    EXPECT_STREQ(reinterpret_cast<const char*>(first->properties->children->content), "i0");
}

TEST(DocumentBounds, OnlyTheFirstWarningsAreReported)
{
    std::string text = "<Config>";
    for (int i = 0; i < 100; ++i)
        text += "<e xmlns=\"relative\"/>";
    text += "</Config>";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vpxml::parse_memory(text.data(), text.size()));
    const std::string report = testing::internal::GetCapturedStderr();
    std::size_t warnings = 0;
    for (std::size_t at = report.find("warning"); at != std::string::npos;
         at = report.find("warning", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, vpxml::kWarningsReported);
    EXPECT_NE(report.find("xmlns: URI relative is not absolute"), std::string::npos);
}

TEST(DocumentBounds, TextOfTheDocumentsShapesIsTakenAsBefore)
{
    // Text is not named: any number of distinct texts, blanks or short
    // values, takes no room among the names.
    std::string texts = "<Config>";
    const char blanks[] = {' ', '\t', '\n'};
    for (int i = 0; i < 20000; ++i) {
        std::string blank = " ";
        for (int k = i; k != 0; k /= 3)
            blank += blanks[k % 3];
        texts += "<Index>" + std::to_string(i % 1000) + "</Index>" + blank;
    }
    EXPECT_TRUE(taken(texts + "</Config>"));
    // A prefix used without its declaration is a namespace error only, and
    // such documents were always taken.
    EXPECT_TRUE(taken("<Config><Sensor xsi:type=\"CANTempSensorType\"/></Config>"));
    // Comments and processing instructions in their usual places.
    EXPECT_TRUE(
        taken("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<?edit by=\"x\"?>"
              "<Config><!-- ======== --><Description>a &lt;b&gt; = c</Description></Config>\n<!-- end -->"));
    // A '<' and more '=' than a tag may carry attributes where no start tag
    // can stand, and references in values: none counts as an attribute.
    const std::string rule = std::string(vpxml::kMostAttributesOnATag + 1, '=');
    for (const std::string& text : {
             "<!-- MinLevel <= MaxLevel\n" + rule + "\n" + rule + " -->\n<Config/>",
             "<Config><![CDATA[ a <= b " + rule + " ]]></Config>",
             "<Config><?note a <= b " + rule + "?></Config>",
             "<Config><Description a=\"&amp;" + rule + "\">x</Description></Config>",
             "<Config><Description>a &lt;" + rule + "</Description>" + rule + "</Config>",
         })
        EXPECT_TRUE(taken(text)) << text.substr(0, 40);
    // Deep nesting within libxml2's own limit.
    std::string deep = "<Config>";
    for (int i = 0; i < 200; ++i)
        deep += "<e>";
    for (int i = 0; i < 200; ++i)
        deep += "</e>";
    EXPECT_TRUE(taken(deep + "</Config>"));
}

} // namespace
