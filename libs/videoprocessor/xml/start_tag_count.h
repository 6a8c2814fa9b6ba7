#pragma once
// A count of the attributes in start tags, taken over the text before libxml2
// parses it: libxml2 compares each attribute of a start tag with every earlier
// one before any handler of ours sees the tag, so a tag with too many must be
// refused first. The count only counts; what the text means is libxml2's.

#include <cstddef>

namespace vpxml {

/// The most attributes (namespace declarations included) that libxml2 may
/// read on one start tag of the UTF-8 text. Every '<' not followed by '!',
/// '?' or '/' is taken for a start tag, wherever it stands (libxml2 may go on
/// reading inside a comment or processing instruction after an error in it);
/// its count is the '=' signs outside quoted values up to the first '>'
/// outside them or the next '<', at which libxml2 ends the tag or stops at an
/// error. From a reference in a quoted value, or a value as long as libxml2
/// reads one, every '=' up to the next '<' counts: libxml2 may end the value
/// there at an error and read on. A well-formed text without '<' in comments,
/// CDATA sections or processing instructions, nor references in attribute
/// values, gives each start tag's exact count.
std::size_t most_attributes_in_a_tag(const char* text, std::size_t length);

} // namespace vpxml
