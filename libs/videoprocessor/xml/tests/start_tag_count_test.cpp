// The count of attributes taken over the text before libxml2 parses it: each
// case's count, and that it is never below what libxml2 reports on any start
// tag of the same text (parsed as parse_memory parses, bounds aside).

#include "xml/bounded_parse.h"
#include "xml/start_tag_count.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
        {"comment and its tags", "<!-- <e a='1' b='2' c='3'> --><r a=\"1\"/>", 1},
        {"comment with a quote", "<r><!-- it's --><e" + std::string(" a=\"1\" b=\"2\"") + "/></r>", 2},
        {"comment ending at its first '-->'", "<!-- <e a='1'> -- --><r a=\"1\" b=\"2\"/>", 2},
        {"comment holding '<' and many '='",
         "<!-- MinLevel <= MaxLevel\n" + std::string(200, '=') + " --><r/>", 0},
        {"CDATA section", "<r><![CDATA[ x=1 <e a='1' b='2'> ]]></r>", 0},
        {"CDATA section ending at its first ']]>'", "<r><![CDATA[ <e a='1'> ]]><e a='1' b='2'/></r>", 2},
        {"processing instructions", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?pi a=\"1\" b=\"2\"?><r/>",
         0},
        {"processing instruction holding a tag", "<?pi <e a='1' b='2'> ?><r a=\"1\"/>", 1},
        {"declaration holding a tag", "<!DOCTYPE r [<!ENTITY x \"<e a='1' b='2'>\">]><r a=\"1\"/>", 2},
        {"unbalanced quote runs to its next match", "<r a=\"1 b=\"2\" c=\"3\" d=\"4><e f=\"1\"/>", 1},
        {"unclosed quote at the end", "<r a=\"1\" b=\"", 2},
        {"tag never closed", "<r a=\"1\" b=\"2\" c=\"3\"", 3},
        {"'<' outside a value ends the tag", "<r a=\"1\" b=<e a='1'/>", 2},
        {"text after an error", "<r a=\"1\" b></r>" + tag_with("e", 5), 5},
        {"'=' in character data", "<r>a=b=c&gt;=</r><e a=\"1\">x=y</e>", 1},
        // The parse ends at the error, so what follows it is never read.
        {"tag inside a broken comment", "<r><!-- \x01 " + tag_with("e", 7) + " --></r>", 0},
        {"tag inside a broken processing instruction", "<r><? " + tag_with("e", 6) + " ?></r>", 0},
        {"reference in a value", "<r a=\"&amp; b0='' b1='' b2=''\" c=\"1\"/>", 2},
        {"reference and many '=' in a value", "<r a=\"&amp;" + std::string(200, '=') + "\" c=\"1\"/>", 2},
        {"broken reference in a value", "<r a=\"& b0='' b1='' b2=''\" c=\"1\"/>", 2},
        {"undeclared entity in a value", "<r a0=\"\" a1=\"&e; a2=\"\" a3=\"\" a4=\"\"/>", 2},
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

// `text` in UTF-16 or UCS-4 (`unit` bytes a character), big- or little-endian.
std::string encoded(const std::u32string& text, int unit, bool big_endian)
{
    std::string bytes;
    for (const char32_t c : text) {
        for (int i = 0; i < unit; ++i) {
            const int shift = 8 * (big_endian ? unit - 1 - i : i);
            bytes += static_cast<char>((c >> shift) & 0xff);
        }
    }
    return bytes;
}

std::u32string widened(const std::string& ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

// Text in other encodings is counted as libxml2 decodes it: from the end of
// the encoding's name in the XML declaration, where libxml2 takes it, not
// from the first byte. The tag's name holds U+3E00, whose bytes in each of
// these encodings hold a '>' (0x3E) that ends the tag for a count over the
// raw bytes; a count that decodes the declaration's ASCII with the declared
// encoding reads the rest a byte off whenever the declaration's length is not
// a whole number of characters, which the blanks before "encoding" vary.
TEST(StartTagCount, TextInAnyEncodingIsCountedAsLibxml2DecodesIt)
{
    const std::u32string tag = U"<r><e\u3E00" + widened(tag_with("", 300).substr(1));
    struct Encoding
    {
        const char* name;
        int unit;
        bool big_endian;
    } encodings[] = {
        {"UTF-16LE", 2, false}, {"UTF-16BE", 2, true}, {"UCS-2LE", 2, false},
        {"UCS-4", 4, true},     {"UCS-4LE", 4, false},
    };
    struct Case
    {
        std::string name;
        std::string text;
        std::size_t count;
    };
    std::vector<Case> cases;
    for (const Encoding& e : encodings) {
        for (int blanks = 0; blanks < 4; ++blanks) {
            cases.push_back({std::string(e.name) + " declared after " + std::to_string(blanks) + " blanks",
                             "<?xml version=\"1.0\"" + std::string(blanks, ' ') + " encoding=\"" + e.name +
                                 "\"" + encoded(U"?>" + tag + U"</r>", e.unit, e.big_endian),
                             300});
        }
    }
    cases.push_back({"UTF-16LE with a byte-order mark", "\xff\xfe" + encoded(tag + U"</r>", 2, false), 300});
    cases.push_back({"UTF-16BE with a byte-order mark", "\xfe\xff" + encoded(tag + U"</r>", 2, true), 300});
    cases.push_back(
        {"UTF-16 declared after a byte-order mark",
         "\xff\xfe" + encoded(U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + tag + U"</r>", 2, false),
         300});
    for (const char* ascii : {"US-ASCII", "ASCII"}) {
        cases.push_back({std::string("UTF-8 byte-order mark, ") + ascii + " declared",
                         "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"" + std::string(ascii) + "\"?><r>" +
                             tag_with("e", 3) + "</r>",
                         3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vpxml::ParseCounts counts;
        const vpxml::DocumentPtr doc =
            vpxml::parse_within_bounds(c.text.data(), c.text.size(), {SIZE_MAX, SIZE_MAX, SIZE_MAX}, &counts);
        ASSERT_TRUE(doc);
        EXPECT_STREQ(reinterpret_cast<const char*>(vpxml::root_element(doc.get())->name), "r");
        EXPECT_EQ(counts.most_seen, c.count);
        EXPECT_EQ(counts.counted, c.count);
        EXPECT_EQ(static_cast<bool>(vpxml::parse_memory(c.text.data(), c.text.size())),
                  c.count <= vpxml::kMostAttributesOnATag);
    }
}

} // namespace
