/*
 * Maps a light level to lux by walking a table sorted by level and keeping the lux of the last
 * point whose level is at most the asked one.
 */
#include "lux_table.h"

namespace {

struct LuxPoint
{
    int level;
    int lux;
};

// Light level to lux, walked in this order.
constexpr LuxPoint kLuxTable[] = {
    {0, 1},     {1, 8},     {2, 123},    {3, 207},    {4, 222},    {5, 249},    {6, 296},    {7, 312},
    {8, 342},   {9, 367},   {10, 403},   {11, 481},   {12, 546},   {13, 624},   {14, 715},   {15, 824},
    {16, 886},  {17, 1024}, {18, 1183},  {19, 1368},  {20, 1467},  {21, 1671},  {22, 1883},  {23, 2124},
    {24, 2371}, {25, 2625}, {26, 2908},  {27, 3377},  {28, 3712},  {29, 4089},  {30, 4903},  {31, 5403},
    {32, 6203}, {33, 7156}, {34, 18044}, {35, 39664}, {36, 40653}, {37, 41642}, {38, 49012}, {39, 65535},
};

} // namespace

int lux_for_level(int level)
{
    // A negative level breaks at the first point and keeps 1; level 25 stops before 26 with 2625;
    // above 39 the last point's 65535 stays.
    int lux = 1;
    for (const LuxPoint& point : kLuxTable) {
        if (level < point.level) {
            break;
        }
        lux = point.lux;
    }
    return lux;
}
