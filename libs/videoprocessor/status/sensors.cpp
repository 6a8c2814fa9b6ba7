/*
 * Implements the sensor connection codec, the fan reading list and the CAN address lookup of the
 * sensor list.
 */
#include "status/sensors.h"

namespace VpSts {

bool CSensor::ConnectedText::Read(const char* text, CSensor& sensor)
{
    // Stays false unless TrueFalse::Read sets it; that call's result is ignored, so Read always
    // returns true.
    bool connected = false;
    TrueFalse::Read(text, connected);
    // Goes through the virtual setter, so a DCIO board updates its IOList flag as well.
    sensor.SetConnected(connected);
    return true;
}

void CSensor::ConnectedText::ReadEmpty(CSensor& sensor)
{
    sensor.SetConnected(false);
}

bool FanRpmList::Add(FanRpm* item)
{
    // Takes ownership with no index check, unlike PointList::Add, so it never refuses a reading.
    items_.emplace_back(item);
    return true;
}

bool FanRpmList::Get(int32_t index, FanRpm** item) const
{
    for (const auto& reading : items_) {
        if (reading->Index == index) {
            *item = reading.get();
            return true;
        }
    }
    return false;
}

int FanRpmList::Parse(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (!vpxml::is_element(child, "FanRpm"))
            continue;
        auto reading = std::make_unique<FanRpm>();
        reading->Parse(child);
        // Duplicate indexes are kept; Get finds the first of them.
        Add(reading.release());
    }
    return 0;
}

int FanRpmList::Write(xmlNodePtr node)
{
    if (items_.empty())
        return 0;
    xmlNodePtr list = vpxml::add_child(node, "FanRpms");
    for (const auto& reading : items_)
        reading->Write(vpxml::add_child(list, reading->GetNodeName()));
    return 0;
}

CSensor* CSensorList::FindByAddress(uint64_t address, SensorType type, uint16_t bus) const
{
    return FindIf([&](const CSensor& sensor) {
        // The cast drops sensors that are not CCANSensor, such as the onboard and processor
        // temperature kinds, before any field is compared; type, address and bus must all match.
        const auto* can = dynamic_cast<const CCANSensor*>(&sensor);
        return can != nullptr && sensor.GetType() == type && can->ResolvedAddress == address &&
               can->Bus == bus;
    });
}

} // namespace VpSts
