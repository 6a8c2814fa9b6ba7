#pragma once
// Helpers of the status tests: writing one element to text and reading text
// into an element, through real libxml2 trees.
#include "status/base_status.h"
#include "xml/document.h"
#include "xml/tests/test_files.h"

#include <libxml/tree.h>

#include <string>

#include <gtest/gtest.h>

namespace vpsts_test {

/// Declaration of the "xsi" prefix for fragments that use "xsi:type".
constexpr const char* kXsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

/// True when `part` stands somewhere in `text`.
inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// `<name xmlns:xsi=...>items</name>`: a list element around its items.
std::string list_of(const char* name, const std::string& items);

/// A parsed document of `xml`; the test fails when it is not well-formed.
class Xml
{
public:
    explicit Xml(const std::string& xml);
    xmlNodePtr root() const { return vpxml::root_element(doc_.get()); }

private:
    vpxml::DocumentPtr doc_;
};

/// The unformatted text of the element `name` that `write(node)` fills.
template <class Element> std::string written(Element& element, const char* name = "E")
{
    vpxml::DocumentPtr doc = vpxml::new_document(name, "Status");
    xmlNodePtr root = vpxml::root_element(doc.get());
    xmlFreeNsList(root->nsDef); // keep the text short: no declarations
    root->nsDef = nullptr;
    element.Write(root);
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc.get(), root, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

/// Parses `xml` and hands its root element to `element.Parse`.
template <class Element> void parse_into(Element& element, const std::string& xml)
{
    Xml doc(xml);
    ASSERT_NE(doc.root(), nullptr) << xml;
    element.Parse(doc.root());
}

using vp_test::read_file;
using vp_test::TempDir;
using vp_test::write_file;

} // namespace vpsts_test
