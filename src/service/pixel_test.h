#pragma once
// The pixel test: a configuration whose enabled player input shows the
// pixel-test pattern makes one pass of the loop switch the display to the
// `crash` content, read every cluster's LED error counts and switch back.

#include "service.pb.h"

#include <optional>

class image_controller;
namespace VpCfg {
class CConfig;
class CInput;
} // namespace VpCfg

// The test pattern that asks for a pixel test.
inline constexpr const char* pixel_test_pattern = "vx6_st-pixeltest_lod";

// A player input whose test patterns are enabled with the pixel-test pattern.
bool is_pixel_test_input(const VpCfg::CInput& input);

// When an input of the configuration asks for a pixel test: reads the
// display content into `saved_content`, switches the display to `crash` and
// returns true. The content is read once, before the first switch, however
// many inputs ask, so that it is the content from before the test. When an
// earlier test's content is still `owed` (its write-back was not accepted),
// the display still shows that test: the owed content is the one saved, and
// nothing is read.
bool start_pixel_test(const VpCfg::CConfig& config, image_controller& controller,
                      qm4420::DisplayMode& saved_content,
                      std::optional<qm4420::DisplayMode> owed = std::nullopt);
