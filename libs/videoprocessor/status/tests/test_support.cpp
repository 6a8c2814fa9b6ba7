/*
 * Shared test helpers: Xml parses text and records ill-formed input as a failure, and list_of
 * builds a named list element.
 */
#include "test_support.h"

namespace vpsts_test {

Xml::Xml(const std::string& xml) : doc_(vpxml::parse_memory(xml.data(), xml.size()))
{
    EXPECT_TRUE(doc_) << "not well-formed: " << xml;
}

std::string list_of(const char* name, const std::string& items)
{
    return std::string("<") + name + " " + kXsi + ">" + items + "</" + name + ">";
}

} // namespace vpsts_test
