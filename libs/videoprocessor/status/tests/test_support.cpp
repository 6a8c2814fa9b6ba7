#include "test_support.h"

#include <fstream>
#include <sstream>

namespace vpsts_test {

Xml::Xml(const std::string& xml) : doc_(vpxml::parse_memory(xml.data(), xml.size()))
{
    EXPECT_TRUE(doc_) << "not well-formed: " << xml;
}

std::string list_of(const char* name, const std::string& items)
{
    return std::string("<") + name + " " + kXsi + ">" + items + "</" + name + ">";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vpsts_test
