// The count of attributes taken over the text before libxml2 parses it: each
// case's count, and that it is never below what libxml2 reports on any start
// tag of the same text (parsed as parse_memory parses, bounds aside).

#include "xml/bounded_parse.h"
#include "xml/start_tag_count.h"

#include "tulvar/base64.h"

#include <gtest/gtest.h>

#include <iconv.h>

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

// `text` converted from `from` to `to` by the C library's iconv, with the
// shifts back to the initial state at its end; empty when it cannot be.
std::string iconv_converted(const std::string& text, const char* to, const char* from = "UTF-8")
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = text;
    std::string out(in.size() * 4 + 16, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const bool whole = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
                       iconv(cd, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!whole)
        return {};
    out.resize(out.size() - out_left);
    return out;
}

// UTF-16 text in UTF-7's base64: the standard alphabet, without padding.
std::string utf7_base64(const std::u32string& text)
{
    std::string run = tulvar::encode_base64(encoded(text, 2, true));
    run.erase(run.find_last_not_of('=') + 1);
    return run;
}

// The text parses with its root "r", the count and libxml2 both find
// `attributes` on one tag, and parse_memory, which takes fewer, refuses it.
void expect_counted_with_its_root(const std::string& text, std::size_t attributes)
{
    ASSERT_FALSE(text.empty());
    vpxml::ParseCounts counts;
    const vpxml::DocumentPtr doc =
        vpxml::parse_within_bounds(text.data(), text.size(), {SIZE_MAX, SIZE_MAX, SIZE_MAX}, &counts);
    ASSERT_TRUE(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(vpxml::root_element(doc.get())->name), "r");
    EXPECT_EQ(counts.most_seen, attributes);
    EXPECT_EQ(counts.counted, attributes);
    EXPECT_FALSE(vpxml::parse_memory(text.data(), text.size()));
}

// Text in encodings whose decoder carries a state from one character to the
// next (a byte order taken from a byte-order mark, a shift into a double-byte
// set, a run of base64) is counted as libxml2 reads it: libxml2 decodes the
// declaration's line first and the rest later with the same decoder, so a
// count must read the rest through that decoder in the state the line left.
// Each tag of 129 attributes lies past that first line, where a decoder of
// the same name started afresh reads other text: it sees no tag at all (a
// base64 run read as letters, characters of the wrong byte order), or the
// last two-byte character of a shifted run read as "<?", a processing
// instruction that runs over the tag. The byte-order-mark row holds the
// fault of a count over the undecoded bytes: the tag's name holds U+3E41,
// whose bytes in UTF-16LE hold a '>' that ends the tag at its name.
TEST(StartTagCount, TextWhoseDecoderCarriesAStateIsCountedAsLibxml2ReadsIt)
{
    const std::string tag = tag_with("e", 129);
    const auto declared = [](const char* encoding) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"";
    };
    // The rest of the text from the end of the encoding's name, in that
    // encoding: a run of two-byte characters ending in the one whose shifted
    // bytes are `pair`, then the tag, then a processing instruction that
    // closes what the pair would open.
    const auto shifted_run = [&](const char* encoding, const std::string& shift_in, const std::string& pair,
                                 const std::string& shift_out, const std::string& other_pair,
                                 const std::string& before = "?><r>") {
        const std::string last = iconv_converted(shift_in + pair + shift_out, "UTF-8", encoding);
        const std::string first = iconv_converted(shift_in + other_pair + shift_out, "UTF-8", encoding);
        if (last.empty() || first.empty())
            return std::string();
        std::string run;
        for (int i = 0; i < 200; ++i)
            run += first;
        return iconv_converted(before + run + last + tag + "<?p ?></r>", encoding);
    };
    // EBCDIC: libxml2 reads the first 45 bytes as EBCDIC-US, then the rest
    // with the code page the declaration names; a shift before that cut
    // would be lost to libxml2 itself, so the run starts after it. "<?" is
    // 0x4C 0x6F there.
    const auto ebcdic_run = [&](const char* encoding) {
        return shifted_run(encoding, "\x0e", "\x4c\x6f", "\x0f", "\x45\x41",
                           declared(encoding) + "?><r>" + std::string(60, ' '));
    };
    struct Case
    {
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"UTF-7, the tag inside one base64 run",
         declared("UTF-7") + "?><r>+" + utf7_base64(widened(tag)) + "-</r>"},
        {"ISO-2022-JP, a run of two-byte characters ending in the pair \"<?\"",
         declared("ISO-2022-JP") + shifted_run("ISO-2022-JP", "\x1b$B", "<?", "\x1b(B", "0!")},
        {"ISO-2022-KR, a shifted run ending in the pair \"<?\"",
         declared("ISO-2022-KR") + shifted_run("ISO-2022-KR", "\x1b$)C\x0e", "<?", "\x0f", "0!")},
        {"ISO-2022-CN, a shifted run ending in the pair \"<?\"",
         declared("ISO-2022-CN") + shifted_run("ISO-2022-CN", "\x1b$)A\x0e", "<?", "\x0f", "0!")},
        {"IBM939, EBCDIC with shifts", ebcdic_run("IBM939")},
        {"IBM937, EBCDIC with shifts", ebcdic_run("IBM937")},
        {"UTF-32, then a big-endian byte-order mark", declared("UTF-32") + std::string("\0\0\xfe\xff", 4) +
                                                          encoded(widened("?><r>" + tag + "</r>"), 4, true)},
        {"UNICODE, then a big-endian byte-order mark",
         declared("UNICODE") + "\xfe\xff" + encoded(widened("?><r>" + tag + "</r>"), 2, true)},
        {"UTF-16LE with a byte-order mark, a '>' in the bytes of a name past the first line",
         "\xff\xfe" +
             encoded(U"<r>" + widened(std::string(100, ' ')) + U"<e\u3E41" + widened(tag.substr(2)) + U"</r>",
                     2, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_counted_with_its_root(c.text, 129);
    }
}

// One read of libxml2's decoder decodes only as much as fits room for twice
// the bytes it is given, so a text whose characters are longer decoded than
// in their own encoding takes several reads before the count may read the
// rest. Each row's text before the tag decodes to three times its bytes:
// with one read the count ends inside it and sees no tag at all.
TEST(StartTagCount, TextThatDecodesToMoreThanTwiceItsBytesIsCountedWhole)
{
    const std::string tag = tag_with("e", 129);
    struct Case
    {
        const char* name;
        const char* encoding;
        char character; // one byte, three in UTF-8
    } cases[] = {
        {"windows-1252 en dashes", "windows-1252", '\x96'},
        {"Shift_JIS half-width katakana", "Shift_JIS", '\xb1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><r>" +
                                 std::string(3000, c.character) + tag + "</r>";
        expect_counted_with_its_root(text, 129);
    }
}

} // namespace
