#include "config/document_io.h"

#include "config/base_config.h"

namespace VpCfg {

vpxml::DocumentPtr BuildDocument(const CBaseConfig& element, const char* prefix)
{
    vpxml::DocumentPtr doc = vpxml::new_document(element.GetNodeName(), prefix);
    if (doc)
        element.Write(vpxml::root_element(doc.get()));
    return doc;
}

} // namespace VpCfg
