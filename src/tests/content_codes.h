#pragma once
// The display content codes on the controller link, which number the
// contents from `dvi` = 0 up to `blue` = 5.

#include "service.pb.h"

#include <cstdint>

constexpr std::uint8_t line_code(qm4420::DisplayMode mode)
{
    return static_cast<std::uint8_t>(mode - qm4420::dvi);
}
