#pragma once
// A count of the attributes in start tags, taken over the text before libxml2
// parses it: libxml2 compares each attribute of a start tag with every earlier
// one before any handler of ours sees the tag, so a tag with too many must be
// refused first. The count only counts; what the text means is libxml2's.

#include <cstddef>

namespace vpxml {

/// The most attributes (namespace declarations included) that one tag of the
/// UTF-8 text may hold: the '=' signs between a '<' and the '>' that ends the
/// tag, outside quoted values; comments, CDATA sections and processing
/// instructions hold none. A well-formed text gives each start tag's exact
/// count; up to the first error in a text that is not, never fewer than
/// libxml2 reads (past it libxml2 reads nothing more).
std::size_t most_attributes_in_a_tag(const char* text, std::size_t length);

} // namespace vpxml
