#pragma once
// Settings elements of an input: picture controls, test-pattern choice,
// watchdog, tracker pixel and content control.

#include "config/element_fields.h"

#include <cstdint>
#include <string>

namespace VpCfg {

class CProcAmp : public CElement<CProcAmp, MergedLoad<CProcAmp>>
{
public:
    static constexpr const char* kNodeName = "ProcAmp";
    static const FieldTable<CProcAmp>& Fields();

    std::uint8_t Brightness = 0;
    std::uint8_t Contrast = 0;
    std::uint8_t Saturation = 0;
    std::uint8_t Hue = 38;
    float Sharpness = 5.0f;
};

class CTestPatterns : public CElement<CTestPatterns, MergedLoad<CTestPatterns>>
{
public:
    static constexpr const char* kNodeName = "TestPatterns";
    static const FieldTable<CTestPatterns>& Fields();

    bool Enabled = false;
    std::string Pattern;
};

class CInputWatchdog : public CElement<CInputWatchdog, MergedLoad<CInputWatchdog>>
{
public:
    static constexpr const char* kNodeName = "Watchdog";
    static const FieldTable<CInputWatchdog>& Fields();

    /// Set once "Timeout" or "Port" was read with text; the holder writes
    /// the element only then.
    bool Present = false;
    std::uint64_t Timeout = 5; // milliseconds
    std::uint16_t Port = 5;
};

class CContentControl : public CElement<CContentControl>
{
public:
    static constexpr const char* kNodeName = "ContentControl";
    static const FieldTable<CContentControl>& Fields();

    std::uint64_t HoldTime = 8000; // milliseconds
};

class CTrackerPixel : public CElement<CTrackerPixel, MergedLoad<CTrackerPixel>>
{
public:
    static constexpr const char* kNodeName = "TrackerPixel";
    static const FieldTable<CTrackerPixel>& Fields();
    static const FieldTable<CTrackerPixel>& LocationFields();

    bool SyncEnable = false;
    bool BlankEnable = false;
    std::uint64_t BlankTimeout = 0; // milliseconds
    std::int32_t XCoordinate = 0;
    std::int32_t YCoordinate = 0;
};

} // namespace VpCfg
