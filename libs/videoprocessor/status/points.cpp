#include "status/points.h"

namespace VpSts {

const TwoWords kActivityState{"NotActive", 1, "Active", 0};
const TwoWords kDoorState{"Open", 2, "Closed", 1};
const TwoWords kPassFailState{"Fail", 0, "Pass", 1};
const TwoWords kOutputState{"Active", 0, "NotActive", 1, true};

void BaseInputType::WriteTypeName(xmlNodePtr node) const
{
    if (type_name_ != nullptr)
        vpxml::set_attribute(node, "xsi:type", type_name_);
}

bool InvalidInputType::ReadOnlyFlag::Read(const char* text, BaseInputType& point)
{
    point.Set(std::strcmp(text, "0") != 0);
    return true;
}

const KindEntry<BaseInputType> InputPointTraits::kKinds[12] = {
    kind_entry<BaseInputType, GeneralPurposeInputType>(),
    kind_entry<BaseInputType, AirflowSensorInputType>(),
    kind_entry<BaseInputType, CFanPowerSenseInputType>(),
    kind_entry<BaseInputType, CDoorSensorInputType>(),
    kind_entry<BaseInputType, SurgeSuppressorInputType>(),
    kind_entry<BaseInputType, CPowerSupplyStatusRelayInputType>(),
    kind_entry<BaseInputType, CIntakeFanStatusRelayInputType>(),
    kind_entry<BaseInputType, CPixelFanStatusRelayInputType>(),
    kind_entry<BaseInputType, CFrontFanStatusRelayInputType>(),
    kind_entry<BaseInputType, CHeaterStatusRelayInputType>(),
    kind_entry<BaseInputType, CMaintHeaterStatusRelayInputType>(),
    kind_entry<BaseInputType, InvalidInputType>(),
};

const KindEntry<BaseOutputType> OutputPointTraits::kKinds[10] = {
    kind_entry<BaseOutputType, CIntakeFanOutputType>(),
    kind_entry<BaseOutputType, CPixelFanOutputType>(),
    kind_entry<BaseOutputType, CFrontFanOutputType>(),
    kind_entry<BaseOutputType, CGenOneBeaconOutputType>(),
    kind_entry<BaseOutputType, CMaintHeaterOutputType>(),
    kind_entry<BaseOutputType, CHeaterOutputType>(),
    kind_entry<BaseOutputType, CGeneralPurposeOutputType>(),
    kind_entry<BaseOutputType, CAuxiliaryOutputType>(),
    kind_entry<BaseOutputType, CFaultOkLedOutputType>(),
    kind_entry<BaseOutputType, CCurrentMessageOutputType>(),
};

IOList::IOList(bool unlimited, uint64_t max_input, uint64_t max_output)
    : InputList(std::make_unique<InputListType>(unlimited, max_input)),
      OutputList(std::make_unique<OutputListType>(unlimited, max_output))
{
}

} // namespace VpSts
