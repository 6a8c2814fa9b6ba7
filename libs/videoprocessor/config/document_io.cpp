/*
 * Builds a whole document for one configuration element, with a root element named by that element
 * and filled by its Write.
 */
#include "config/document_io.h"

#include "config/base_config.h"

namespace VpCfg {

vpxml::DocumentPtr BuildDocument(const CBaseConfig& element, const char* prefix, vpxml::TextBudget* budget)
{
    vpxml::DocumentPtr doc = vpxml::new_document(element.GetNodeName(), prefix);
    if (!doc)
        return doc;
    vpxml::set_text_budget(doc.get(), budget);
    element.Write(vpxml::root_element(doc.get()));
    // Detaches the budget so only what Write added counts against it.
    vpxml::set_text_budget(doc.get(), nullptr);
    return doc;
}

} // namespace VpCfg
