#pragma once
// The service's working thread, which polls the controllers and keeps the
// status document; here its conversion of light levels to lux.

class core_service
{
public:
    // The lux of a light level: 1 below level 0, a table value for each level
    // 0 to 39 (rising strictly), and 65535 above.
    static int to_lux(int level);
};
