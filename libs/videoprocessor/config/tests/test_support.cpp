/*
 * Helpers that turn configuration elements into XML text and back for the tests, and build the
 * exact text an element is expected to write. text_of and load wrap SerializeToString and Load, so
 * expect_round_trip writes an element, reads that text into a fresh one and writes again. envelope
 * and indent reproduce the element's own declaration, root attributes and indentation, so tests
 * can compare whole texts. xmllint_format checks written text with the external xmllint command,
 * working in a temporary directory that is removed when the call returns.
 */
#include "test_support.h"

#include "xml/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace vpcfg_test {

std::string fixture(const char* name)
{
    // The path is rooted at QM_SOURCE_DIR, so fixtures are found from the source tree whatever the
    // test's working directory.
    return read_file(std::string(QM_SOURCE_DIR) + "/libs/videoprocessor/config/tests/fixtures/" + name);
}

std::string text_of(const VpCfg::CBaseConfig& element)
{
    std::string text;
    element.SerializeToString(text);
    return text;
}

int load(VpCfg::CBaseConfig& element, const std::string& xml)
{
    // The size is narrowed to unsigned for Load; the tests treat a return of 0 as success.
    return element.Load(xml.data(), static_cast<unsigned>(xml.size()));
}

vpxml::DocumentPtr parse(const std::string& xml)
{
    return vpxml::parse_memory(xml.data(), xml.size());
}

bool xmllint_format(const std::string& text, std::string& formatted)
{
    TempDir dir;
    const std::string input = dir.file("in.xml");
    const std::string output = dir.file("out.xml");
    write_file(input, text);
    // The paths come from a fixed mkdtemp pattern, so the single quotes hold them whole. Errors go
    // to /dev/null, so a malformed input shows only in the exit status.
    const std::string command = "xmllint --format '" + input + "' > '" + output + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // The output file is read even when xmllint fails, so `formatted` may be empty or partial.
    formatted = read_file(output);
    // system gives -1 when no shell could run, and WIFEXITED rules out an end by signal; only exit
    // code 0 counts as well-formed.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void expect_round_trip(const VpCfg::CBaseConfig& element, VpCfg::CBaseConfig& fresh)
{
    const std::string first = text_of(element);
    // An empty text means writing failed, and the comparison below would prove nothing.
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(load(fresh, first), 0);
    // Equal texts show that every written field reads back to the same value and is written the
    // same way again.
    EXPECT_EQ(text_of(fresh), first);
}

std::string default_dimming_children()
{
    return "  <Mode>auto</Mode>\n"
           "  <MinLevel>1.0</MinLevel>\n"
           "  <MaxLevel>100.0</MaxLevel>\n"
           "  <ManualLevel>50.0</ManualLevel>\n"
           "  <ContentLimitScalar>100</ContentLimitScalar>\n"
           "  <ThermalTripCelsius>\n"
           "    <High>55</High>\n"
           "    <Low>40</Low>\n"
           "  </ThermalTripCelsius>\n"
           "  <BrightnessLimitersEnable>false</BrightnessLimitersEnable>\n"
           "  <BrightnessLimiters/>\n";
}

std::string indent(const std::string& text, int spaces)
{
    const std::string pad(static_cast<std::size_t>(spaces), ' ');
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each piece keeps its newline, and a last line without one runs to the end:
        // indent("a\nb", 2) gives "  a\n  b". Empty text gives an empty result.
        end = end == std::string::npos ? text.size() : end + 1;
        result += pad + text.substr(start, end - start);
        start = end;
    }
    return result;
}

std::string envelope(const char* root, const std::string& body)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    text += root;
    text += " xmlns=\"";
    text += vpxml::kNamespaceUri;
    text += "\" xmlns:";
    text += root;
    text += "=\"";
    text += vpxml::kNamespaceUri;
    text += "\" xmlns:xsi=\"";
    text += vpxml::kXsiUri;
    text += "\"";
    // An empty body gives a self-closed root, e.g. envelope("Services", "") ends in "/>\n".
    if (body.empty())
        return text + "/>\n";
    return text + ">\n" + body + "</" + root + ">\n";
}

} // namespace vpcfg_test
