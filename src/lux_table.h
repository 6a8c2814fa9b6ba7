#pragma once
// The light sensors' levels in lux, as the status document reports them.

// The lux of a light level: 1 below level 0, a table value for each level
// 0 to 39 (rising strictly), and 65535 above.
int lux_for_level(int level);
