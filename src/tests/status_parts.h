#pragma once
// The parts of a status document that the service's tests look at: output 0
// as the image controller's output, its cluster display interfaces and their
// temperature sensors. Each is null when the document has no such part.

#include "status/status.h"

namespace service_test {

inline VpSts::ImageControllerOutput* output_of(VpSts::CStatus& status)
{
    return dynamic_cast<VpSts::ImageControllerOutput*>(status.Outputs[0]);
}

inline VpSts::ClusterControllerDisplayInterface* interface_of(VpSts::CStatus& status, unsigned index)
{
    auto* output = output_of(status);
    return output ? dynamic_cast<VpSts::ClusterControllerDisplayInterface*>(output->DisplayInterfaces[index])
                  : nullptr;
}

inline VpSts::CCANTempSensor* cluster_sensor(VpSts::CStatus& status, unsigned index)
{
    auto* interface = interface_of(status, index);
    return interface ? dynamic_cast<VpSts::CCANTempSensor*>(interface->Sensors[0]) : nullptr;
}

} // namespace service_test
