#pragma once
// The interface of the core service loop's observers of the configuration
// document: each is told about every configuration the loop takes, and is
// given the image controller once per pass.

#include <memory>

class image_controller;
namespace VpCfg {
class CConfig;
}

class config_observer
{
public:
    // A configuration has been taken (null when the cache holds none).
    virtual void handle(const std::shared_ptr<VpCfg::CConfig>& config) = 0;
    // One pass of the loop, with the controller proxy.
    virtual void update(const std::shared_ptr<image_controller>& controller) = 0;

protected:
    // Observers are owned through std::shared_ptr made for the concrete
    // class, which destroys them as what they are; never delete through this
    // interface.
    ~config_observer() = default;
};
