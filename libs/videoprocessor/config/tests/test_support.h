#pragma once
// Helpers shared by the configuration tests: temporary directories, XML
// text of elements, and an independent check of written documents by xmllint.

#include "config/base_config.h"
#include "config/xml_document.h"

#include <libxml/tree.h>

#include <string>

namespace vpcfg_test {

/// A temporary directory removed with its content at the end of the scope.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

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

/// The document envelope around element children, as the element writes it.
std::string envelope(const char* root, const std::string& body);

} // namespace vpcfg_test
