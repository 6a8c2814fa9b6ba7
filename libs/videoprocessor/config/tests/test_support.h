#pragma once
// Helpers shared by the configuration tests: XML text of elements, and an independent check of written
// documents by xmllint.

#include "config/base_config.h"
#include "xml/document.h"
#include "xml/tests/test_files.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vpcfg_test {

using vp_test::read_file;
using vp_test::TempDir;
using vp_test::write_file;

/// The text of a document in the tests' fixtures folder.
std::string fixture(const char* name);

/// The element's document text (SerializeToString); empty on failure.
std::string text_of(const VpCfg::CBaseConfig& element);

/// Loads `xml` into the element with CBaseConfig::Load from memory.
int load(VpCfg::CBaseConfig& element, const std::string& xml);

/// A parsed document of `xml`, for calling Parse on its root element.
vpxml::DocumentPtr parse(const std::string& xml);

/// Runs xmllint on the text; true when it is well-formed. `formatted`
/// receives xmllint's --format output.
bool xmllint_format(const std::string& text, std::string& formatted);

/// Writes the element, reads that text into `fresh`, writes again: the two
/// texts must be equal.
void expect_round_trip(const VpCfg::CBaseConfig& element, VpCfg::CBaseConfig& fresh);

/// The children a default dimming element writes, indented by two spaces.
std::string default_dimming_children();

/// The text with `spaces` more spaces at the start of every line.
std::string indent(const std::string& text, int spaces);

/// The document envelope around element children, as the element writes it.
std::string envelope(const char* root, const std::string& body);

} // namespace vpcfg_test

namespace vpcfg_test {

/// One reading of an element: the text read into a default element, and the
/// children the element then writes (indented as in a document of its own).
struct ReadWriteCase
{
    const char* name;
    std::string input;
    std::string written;
    bool round_trips = true;
};

/// Reads each case into a fresh E and checks the written text, that reading
/// it again changes nothing and, where it round-trips, a fresh element gives
/// the same text.
template <class E> void check_read_write(const char* root, const std::vector<ReadWriteCase>& cases)
{
    for (const ReadWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        E element;
        ASSERT_EQ(load(element, c.input), 0);
        const std::string text = text_of(element);
        EXPECT_EQ(text, envelope(root, c.written));
        if (c.round_trips) {
            element.ClearChangeFlag();
            ASSERT_EQ(load(element, text), 0);
            EXPECT_FALSE(element.IsChanged()) << "reading its own text changed it";
            E fresh;
            expect_round_trip(element, fresh);
            std::string formatted;
            EXPECT_TRUE(xmllint_format(text, formatted));
            EXPECT_EQ(formatted, text);
        }
    }
}

/// Merging an element read from `changed` into a default one sets the whole
/// mask (`expected_mask`); merging an equal one sets nothing.
template <class E> void check_merge(const std::string& changed, std::uint32_t expected_mask = 0xFFFFFFFFu)
{
    E live;
    live.ClearChangeFlag();
    E source;
    ASSERT_EQ(load(source, changed), 0);
    live += source;
    EXPECT_EQ(live.ChangeFlags, expected_mask) << changed;
    EXPECT_EQ(text_of(live), text_of(source)) << changed;
    live.ClearChangeFlag();
    live += source;
    EXPECT_FALSE(live.IsChanged()) << changed;
}

} // namespace vpcfg_test
