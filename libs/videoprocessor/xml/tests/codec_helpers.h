#pragma once
// One value through a text codec, for the tests of both documents.

#include "xml/text_codecs.h"

#include <string>

namespace vp_test {

/// The text `codec` writes for `value`, or "(no element)".
template <class Codec, class T> std::string write(const Codec& codec, const T& value)
{
    vpxml::codecs::ValueBuffer buffer;
    const char* text = codec.Write(value, buffer);
    return text != nullptr ? text : "(no element)";
}

/// What `codec` reads from `text` (null: an element without text) into a
/// member that held `start`.
template <class T, class Codec> T read(const Codec& codec, const char* text, T start = T{})
{
    vpxml::codecs::read_text(codec, text, start);
    return start;
}

} // namespace vp_test
