/*
 * Keeps the status document's sensor lists and the image controller proxy in step with each
 * configuration given to handle. The top-level sensors and the cluster-controller display
 * interfaces of output 0 are each compared with what the status holds, and only a part found
 * different is rebuilt, so an unchanged part keeps its status entries. Rebuilt CAN entries get
 * their addresses by adding the temperature or light base given at construction. A rebuild of the
 * interfaces empties the proxy, then registers the image controller and one cluster per cluster
 * interface.
 */
#include "sensors_observer.h"

#include "config/config_root.h"
#include "devices/image_controller_proxy.h"
#include "status/status.h"
#include "tulvar/log.h"

namespace {

// Fills the fields that every CAN sensor entry shares.
void fill_can_sensor(VpSts::CCANSensor& entry, std::size_t index, const VpCfg::CCANSensor& configured,
                     int base)
{
    // number is the sensor's position in the configured list, other kinds counted, so in [other,
    // light] the light sensor is numbered 1.
    entry.number = static_cast<std::uint32_t>(index);
    // Formed in 32 bits, so it wraps at 2^32 like the controller's address.
    entry.ResolvedAddress = static_cast<std::uint32_t>(base) + configured.Address;
    // An unset bus or face becomes 0, the same default is_sensors_diff applies when comparing.
    entry.Bus = static_cast<std::uint16_t>(configured.Bus.value_or(0));
    entry.Face = configured.Face.value_or(0);
    // Live values start zeroed and disconnected on every rebuild.
    entry.Revision = 0;
    entry.Connected = false;
    entry.SyncLossCounter = 0;
}

bool is_cluster(const VpCfg::CDisplayInterface& interface)
{
    return dynamic_cast<const VpCfg::ClusterControllerDisplayInterface*>(&interface) != nullptr;
}

bool is_cluster(const VpSts::CDisplayInterface& interface)
{
    return dynamic_cast<const VpSts::ClusterControllerDisplayInterface*>(&interface) != nullptr;
}

} // namespace

sensors_observer::sensors_observer(std::shared_ptr<VpSts::CStatus> status_document,
                                   std::shared_ptr<image_controller_proxy> controller_proxy,
                                   std::shared_ptr<app_config> settings_store, int temperature_can,
                                   int light_can)
    : status(std::move(status_document)), proxy(std::move(controller_proxy)),
      settings(std::move(settings_store)), temperature_base(temperature_can), light_base(light_can)
{
}

void sensors_observer::handle(const std::shared_ptr<VpCfg::CConfig>& config)
{
    if (!config) {
        return;
    }
    // Sensors and display interfaces are compared and rebuilt independently, so a change to one
    // leaves the other's status entries intact.
    if (is_sensors_diff(&config->Sensors, &status->Sensors)) {
        tulvar::Log(tulvar::TraceLevel::Info) << "rebuilding the sensors list";
        // Cleared first, because build_sensors only appends.
        status->Sensors.Clear();
        build_sensors(config->Sensors, status->Sensors);
    }
    if (interfaces_changed(*config)) {
        tulvar::Log(tulvar::TraceLevel::Info) << "rebuilding the display interfaces list";
        copy_di_sensors(config);
    }
}

// configured must not be null: fill_can_sensor dereferences it without a check.
std::unique_ptr<VpSts::CCANLightLuxSensor>
sensors_observer::build_light_sensor(std::size_t index, const VpCfg::CCANLightLuxSensor* configured) const
{
    auto entry = std::make_unique<VpSts::CCANLightLuxSensor>();
    fill_can_sensor(*entry, index, *configured, light_base);
    entry->Level = 0;
    entry->LuxLevel = 0;
    entry->TenMinLevel = 0;
    entry->TenMinLuxLevel = 0;
    return entry;
}

std::unique_ptr<VpSts::CCANTempSensor>
sensors_observer::build_temperature_sensor(std::size_t index, const VpCfg::CCANTempSensor* configured) const
{
    auto entry = std::make_unique<VpSts::CCANTempSensor>();
    fill_can_sensor(*entry, index, *configured, temperature_base);
    entry->TempC = 0;
    return entry;
}

// Kinds other than CAN light and temperature sensors get no entry, but they still advance the
// index that numbers the rest.
void sensors_observer::build_sensors(const VpCfg::CSensorList& configured, VpSts::CSensorList& entries) const
{
    for (unsigned i = 0; i < configured.size(); ++i) {
        const VpCfg::CSensor* sensor = configured[i];
        if (const auto* light = dynamic_cast<const VpCfg::CCANLightLuxSensor*>(sensor)) {
            entries.Add(build_light_sensor(i, light));
        } else if (const auto* temperature = dynamic_cast<const VpCfg::CCANTempSensor*>(sensor)) {
            entries.Add(build_temperature_sensor(i, temperature));
        }
    }
}

bool sensors_observer::is_sensors_diff(VpCfg::CSensorList* configured, VpSts::CSensorList* entries) const
{
    if (configured->size() != entries->size()) {
        return true;
    }
    for (unsigned i = 0; i < configured->size(); ++i) {
        const VpCfg::CSensor* c = (*configured)[i];
        const VpSts::CSensor* s = (*entries)[i];
        // Pairs are compared index by index, and only a configured CAN light or temperature sensor
        // is checked against its status entry.
        const int type = static_cast<int>(c->GetType());
        if (type != VpCfg::CANTempSensor && type != VpCfg::CANLightLuxSensor) {
            continue; // other kinds are not compared
        }
        if (static_cast<int>(s->GetType()) != type) {
            return true;
        }
        const auto* can = dynamic_cast<const VpCfg::CCANSensor*>(c);
        const auto* entry = dynamic_cast<const VpSts::CCANSensor*>(s);
        if (can == nullptr || entry == nullptr) {
            return true;
        }
        // The configured address is recovered by subtracting the base that fill_can_sensor added,
        // so 0x105 minus 0x100 gives 5.
        const std::uint64_t base =
            static_cast<std::uint32_t>(type == VpCfg::CANTempSensor ? temperature_base : light_base);
        // Bus and face read an unset value as 0 on both sides, so unset and 0 count as equal.
        if (std::uint64_t{can->Address} != entry->ResolvedAddress - base ||
            can->Bus.value_or(0) != static_cast<int>(entry->Bus) ||
            can->Face.value_or(0) != entry->Face.value_or(0)) {
            return true;
        }
    }
    return false;
}

bool sensors_observer::interfaces_changed(const VpCfg::CConfig& config) const
{
    // Only output 0 is examined, in the configuration and in the status.
    const auto* configured = dynamic_cast<const VpCfg::ImageControllerOutput*>(config.Outputs[0]);
    const auto* output = dynamic_cast<const VpSts::ImageControllerOutput*>(status->Outputs[0]);
    if (configured == nullptr || output == nullptr) {
        // When just one side is an image-controller output the interfaces count as changed; when
        // neither is, there is nothing to rebuild.
        return configured != nullptr || output != nullptr;
    }
    const auto& c = configured->DisplayInterfaces;
    const auto& s = output->DisplayInterfaces;
    if (c.size() != s.size()) {
        return true;
    }
    for (unsigned i = 0; i < c.size(); ++i) {
        const bool c_cluster = is_cluster(*c[i]);
        if (c_cluster != is_cluster(*s[i])) {
            return true;
        }
        // copy_di_sensors keeps nothing of non-cluster interfaces, so for them only the kind is
        // compared.
        if (!c_cluster) {
            continue; // neither side is a cluster controller
        }
        if (c[i]->Address != s[i]->Address || is_sensors_diff(&c[i]->Sensors, &s[i]->Sensors)) {
            return true;
        }
    }
    return false;
}

void sensors_observer::copy_di_sensors(const std::shared_ptr<VpCfg::CConfig>& config)
{
    // The proxy is emptied even when the configuration has no image-controller output, which
    // leaves it with no controller and no clusters.
    proxy->clear();
    const auto* configured =
        config ? dynamic_cast<const VpCfg::ImageControllerOutput*>(config->Outputs[0]) : nullptr;
    if (configured == nullptr) {
        return; // the status output stays as it was
    }
    auto* output = dynamic_cast<VpSts::ImageControllerOutput*>(status->Outputs[0]);
    if (output == nullptr) {
        // Appended: when another kind of output stands at index 0, the new
        // one lands behind it, where the loop does not look.
        output = new VpSts::ImageControllerOutput();
        output->number = 0;
        status->Outputs.Add(output);
    }
    // The image controller is registered before any cluster.
    proxy->add_image_controller();
    // Old entries are discarded, and only cluster interfaces are added back below, so the status
    // list holds clusters alone.
    output->DisplayInterfaces.Clear();
    for (unsigned i = 0; i < configured->DisplayInterfaces.size(); ++i) {
        const VpCfg::CDisplayInterface* interface = configured->DisplayInterfaces[i];
        if (!is_cluster(*interface)) {
            continue;
        }
        // The proxy's cluster number counts every interface, not only clusters: with [other,
        // cluster, cluster] the clusters get 2 and 3.
        auto* entry = new VpSts::ClusterControllerDisplayInterface();
        entry->number = interface->Number;
        entry->Address = interface->Address.value_or(0);
        output->DisplayInterfaces.Add(entry);
        // The cluster's bus address is its position in the list plus 1.
        proxy->add_cluster(static_cast<int>(i) + 1);
        // Each cluster's sensors are numbered and given addresses just as the top-level list is.
        build_sensors(interface->Sensors, entry->Sensors);
    }
}
