/*
 * Looks up a network device in the list by its number or by its name, each through FindIf with a
 * matching predicate.
 */
#include "status/network.h"

namespace VpSts {

CNetworkDevice* CNetworkDeviceList::Find(uint32_t wanted) const
{
    return FindIf([wanted](const CNetworkDevice& device) { return device.number == wanted; });
}

CNetworkDevice* CNetworkDeviceList::Find(const std::string& name) const
{
    return FindIf([&name](const CNetworkDevice& device) { return device.Name == name; });
}

} // namespace VpSts
