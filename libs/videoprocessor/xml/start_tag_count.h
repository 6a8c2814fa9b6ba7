#pragma once
// A count of the attributes in start tags, taken over the text before libxml2
// parses it: libxml2 compares each attribute of a start tag with every earlier
// one before any handler of ours sees the tag, so a tag with too many must be
// refused first. The count only counts; what the text means is libxml2's.

#include <cstddef>

namespace vpxml {

/// The most attributes (namespace declarations included) that libxml2 may
/// read on one start tag of the UTF-8 text, as far as it reads the text
/// without an error: the parse ends at its first one (see parse_memory), so
/// the text is read as markup is read where it is well-formed. A start tag's
/// count is the '=' signs outside its quoted values up to the first '>'
/// outside them, or up to a '<', at which libxml2 stops at an error. Comments,
/// CDATA sections and processing instructions run to their first end ("-->",
/// "]]>", "?>") and hold no start tag; character data holds none either. Any
/// other markup opened with "<!" counts nothing and its text is read on as
/// character data would be, which never counts less. A well-formed text gives
/// each start tag's exact count.
std::size_t most_attributes_in_a_tag(const char* text, std::size_t length);

} // namespace vpxml
