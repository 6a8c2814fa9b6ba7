/*
 * Builds configuration documents for the core's tests from plain descriptions. make_config numbers
 * each OutputShape by its position from 0. make_output turns a shape into an image-controller
 * output or a plain output and copies in its dimming settings. make_interface picks the
 * display-interface class for each listed type, and each interface is numbered from 0 with an
 * address one above its number. text_of serializes a finished configuration to its string form.
 */
#pragma once
// Configuration documents for the core's tests, built through the document
// classes.

#include "config/config_root.h"

#include <memory>
#include <string>
#include <vector>

namespace core_test {

// Output 0 of a test configuration.
struct OutputShape
{
    bool image_controller = true; // else a plain sign output
    float min_level = 20.0f;
    float max_level = 80.0f;
    int mode = 0; // 0 auto, 1 manual, 2 schedule, ...
    float manual_level = 50.0f;
    std::vector<VpCfg::DisplayInterfaceType> interfaces;
};

inline std::unique_ptr<VpCfg::CDisplayInterface> make_interface(VpCfg::DisplayInterfaceType type)
{
    switch (type) {
    case VpCfg::VessixRouter:
        return std::make_unique<VpCfg::CVessixRouterDisplayInterface>();
    case VpCfg::KeldarControlBoard:
        return std::make_unique<VpCfg::CKeldarControlBoardDisplayInterface>();
    case VpCfg::ClusterController:
        break;
    }
    // ClusterController, and any value outside the listed cases, both end up here as a
    // cluster-controller interface.
    return std::make_unique<VpCfg::ClusterControllerDisplayInterface>();
}

inline std::unique_ptr<VpCfg::CVessix6Output> make_output(const OutputShape& shape)
{
    std::unique_ptr<VpCfg::CVessix6Output> output;
    if (shape.image_controller) {
        output = std::make_unique<VpCfg::ImageControllerOutput>();
    } else {
        output = std::make_unique<VpCfg::CVessix6Output>();
    }
    output->Dimming.MinLevel = shape.min_level;
    output->Dimming.MaxLevel = shape.max_level;
    output->Dimming.Mode = shape.mode;
    output->Dimming.ManualLevel = shape.manual_level;
    unsigned number = 0;
    for (VpCfg::DisplayInterfaceType type : shape.interfaces) {
        auto interface = make_interface(type);
        interface->Number = number;
        // The pre-increment makes the address one above the number, so the first interface gets
        // number 0 and address 1, and the second gets 1 and 2.
        interface->Address = static_cast<std::uint16_t>(++number);
        output->DisplayInterfaces.Add(std::move(interface));
    }
    return output;
}

// A configuration whose output 0 is as given; no outputs for none.
inline std::shared_ptr<VpCfg::CConfig> make_config(const std::vector<OutputShape>& outputs)
{
    auto config = std::make_shared<VpCfg::CConfig>();
    unsigned number = 0;
    for (const OutputShape& shape : outputs) {
        auto output = make_output(shape);
        // Outputs are numbered by position, so the second shape becomes output 1.
        output->Number = number++;
        config->Outputs.Add(std::move(output));
    }
    return config;
}

inline std::shared_ptr<VpCfg::CConfig> make_config(const OutputShape& output)
{
    // A single shape gives a configuration that holds only output 0.
    return make_config(std::vector<OutputShape>{output});
}

// n cluster-controller display interfaces.
inline std::vector<VpCfg::DisplayInterfaceType> clusters(unsigned n)
{
    return std::vector<VpCfg::DisplayInterfaceType>(n, VpCfg::ClusterController);
}

inline std::string text_of(const VpCfg::CConfig& config)
{
    std::string text;
    config.SerializeToString(text);
    return text;
}

} // namespace core_test
