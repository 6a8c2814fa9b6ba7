#include "status/network.h"

namespace VpSts {

CNetworkDevice* CNetworkDeviceList::Find(uint32_t number) const
{
    return FindIf([number](const CNetworkDevice& device) { return device.number == number; });
}

CNetworkDevice* CNetworkDeviceList::Find(const std::string& name) const
{
    return FindIf([&name](const CNetworkDevice& device) { return device.Name == name; });
}

} // namespace VpSts
