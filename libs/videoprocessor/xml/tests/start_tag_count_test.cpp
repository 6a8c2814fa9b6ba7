// The count of attributes taken over the text before libxml2 parses it: each
// case's count, and that it is never below what libxml2 reports on any start
// tag of the same text (parsed as parse_memory parses, bounds aside).

#include "xml/bounded_parse.h"
#include "xml/start_tag_count.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

/// `count` attributes a0="" a1="" ... on a start tag of `name`.
std::string tag_with(const char* name, int count, const char* end = "/>")
{
    std::string tag = std::string("<") + name;
    for (int i = 0; i < count; ++i)
        tag += " a" + std::to_string(i) + "=\"\"";
    return tag + end;
}

/// The most attributes libxml2 reported on one start tag of `text`.
std::size_t most_seen_by_libxml2(const std::string& text)
{
    vpxml::ParseCounts counts;
    vpxml::parse_within_bounds(text.data(), text.size(), {SIZE_MAX, SIZE_MAX, SIZE_MAX}, &counts);
    return counts.most_seen;
}

TEST(StartTagCount, CountsWhatLibxml2CanReadAndNeverLess)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t count;
    } cases[] = {
        {"plain tags", "<r a=\"1\" b='2'><e c=\"3\"/></r>", 2},
        {"namespace declarations count", "<r xmlns=\"urn:u\" xmlns:p=\"urn:v\" p:a=\"1\"/>", 3},
        {"blanks around '='", "<r a = \"1\"\n\tb\n=\n'2'/>", 2},
        {"quotes holding '<', '>' and '='", "<r a=\"x>y=z\" b='\">' c=\"1\"/>", 3},
        {"'<' in a value ends the tag there", "<r a=\"1\" b=\"<e c='1' d='2' e='3'\" f=\"3\"/>", 3},
        {"text, end tags and '=' in text", "<r>a=b=c&gt;=</r a=\"1\"><!-- x=1 -->", 0},
        {"comment and its tags", "<!-- <e a='1' b='2' c='3'> --><r a=\"1\"/>", 3},
        {"comment with a quote", "<r><!-- it's --><e" + std::string(" a=\"1\" b=\"2\"") + "/></r>", 2},
        {"CDATA section", "<r><![CDATA[ x=1 <e a='1' b='2'> ]]></r>", 2},
        {"processing instructions", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?pi a=\"1\" b=\"2\"?><r/>",
         0},
        {"processing instruction holding a tag", "<?pi <e a='1' b='2'> ?><r a=\"1\"/>", 2},
        {"unbalanced quote runs to the next '<'", "<r a=\"1 b=\"2\" c=\"3\" d=\"4><e f=\"1\"/>", 1},
        {"unclosed quote at the end", "<r a=\"1\" b=\"", 2},
        {"tag never closed", "<r a=\"1\" b=\"2\" c=\"3\"", 3},
        {"text after an error", "<r a=\"1\" b></r>" + tag_with("e", 5), 5},
        {"tag inside a broken comment", "<r><!-- \x01 " + tag_with("e", 7) + " --></r>", 7},
        {"tag inside a broken processing instruction", "<r><? " + tag_with("e", 6) + " ?></r>", 6},
        // libxml2 ends the value at the reference it cannot take and reads
        // what follows as attributes.
        {"reference in a value", "<r a=\"& b0='' b1='' b2=''\" c=\"1\"/>", 5},
        {"undeclared entity in a value", "<r a0=\"\" a1=\"&e; a2=\"\" a3=\"\" a4=\"\"/>", 5},
        {"many attributes", "<r>" + tag_with("e", 300) + "</r>", 300},
        {"empty text", "", 0},
        {"a lone '<'", "<", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = vpxml::most_attributes_in_a_tag(c.text.data(), c.text.size());
        EXPECT_EQ(count, c.count);
        EXPECT_GE(count, most_seen_by_libxml2(c.text));
    }
}

TEST(StartTagCount, TextOtherThanUtf8IsCountedAsLibxml2DecodesIt)
{
    // UTF-16 with a byte-order mark: the raw bytes hold no '=' or '<' a byte
    // search would read right, so the parse counts the decoded text.
    const std::string text = "<r>" + tag_with("e", 300) + "</r>";
    std::string utf16 = "\xff\xfe";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    vpxml::ParseCounts counts;
    const vpxml::DocumentPtr doc =
        vpxml::parse_within_bounds(utf16.data(), utf16.size(), {SIZE_MAX, SIZE_MAX, SIZE_MAX}, &counts);
    ASSERT_TRUE(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(vpxml::root_element(doc.get())->name), "r");
    EXPECT_EQ(counts.counted, 300u);
    EXPECT_EQ(counts.most_seen, 300u);
    EXPECT_FALSE(vpxml::parse_memory(utf16.data(), utf16.size()));
}

} // namespace
