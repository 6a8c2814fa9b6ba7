/*
 * Builds DCIO devices from "Device" elements, choosing each device's class from its type
 * attribute.
 */
#include "status/dcio.h"

namespace VpSts {

const TwoWords kHighLowState{"High", 1, "Low", 0};

std::unique_ptr<CDCIODevice> DCIODeviceTraits::Make(const xmlNode* node)
{
    vpxml::XmlText prefixed = vpxml::get_attribute(node, "xsi:type");
    // A present "xsi:type" decides on its own: an unknown name there gives null, and "type" is not
    // tried.
    if (prefixed)
        return make_kind(kKinds, prefixed.get());
    return make_typed_item(kKinds, node);
}

std::unique_ptr<CDCIODevice> CDCIODeviceList::ParseDevice(xmlNodePtr node) const
{
    if (node == nullptr || !vpxml::is_element(node, DCIODeviceTraits::kItem))
        return nullptr;
    std::unique_ptr<CDCIODevice> device = DCIODeviceTraits::Make(node);
    if (device)
        device->Parse(node);
    return device;
}

} // namespace VpSts
