#pragma once

#include <libxml/xmlerror.h>

// libxml2 reports every malformed input on standard error; the harnesses
// read mostly malformed input, so its messages are dropped.
inline void drop_libxml2_message(void*, const char*, ...) {}

inline void silence_libxml2()
{
    xmlSetGenericErrorFunc(nullptr, drop_libxml2_message);
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
}
