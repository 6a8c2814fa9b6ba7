/*
 * Finds the first configured input that asks for a pixel test, saves the content to put back, and
 * switches the display to the test's content.
 */
#include "pixel_test.h"

#include "config/config_root.h"
#include "devices/image_controller.h"

bool is_pixel_test_input(const VpCfg::CInput& input)
{
    return input.GetType() == VpCfg::PlayerInput && input.TestPatterns.Enabled &&
           input.TestPatterns.Pattern == pixel_test_pattern;
}

bool start_pixel_test(const VpCfg::CConfig& config, image_controller& controller,
                      qm4420::DisplayMode& saved_content, std::optional<qm4420::DisplayMode> owed)
{
    // The input list ends at its first null entry, and returning on the first match means the
    // display is switched only once.
    for (unsigned i = 0; config.Inputs[i] != nullptr; ++i) {
        if (is_pixel_test_input(*config.Inputs[i])) {
            saved_content = owed ? *owed : controller.get_display_content();
            controller.set_display_content(qm4420::crash);
            return true;
        }
    }
    return false;
}
