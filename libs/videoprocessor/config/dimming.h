#pragma once
// How an output's brightness is chosen: dimming mode and levels, thermal
// trip, and the time-based brightness limiters.

#include "config/element_fields.h"
#include "xml/dimming_mode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VpCfg {

using vpxml::DimmingModeType;

/// What a brightness limiter follows.
enum class LimiterModeType : std::int32_t
{
    Manual = 0,  // a time of day
    Sunrise = 1, // an offset from sunrise
    Sunset = 2,  // an offset from sunset
};

/// A high and a low temperature in degrees Celsius.
class CThermalTrip : public CElement<CThermalTrip>
{
public:
    static constexpr const char* kNodeName = "ThermalTripCelsius";
    static const FieldTable<CThermalTrip>& Fields();

    std::int32_t High = 55;
    std::int32_t Low = 40;
};

class CBrightnessLimiter : public CElement<CBrightnessLimiter>
{
public:
    static constexpr const char* kNodeName = "BrightnessLimiters";
    static const FieldTable<CBrightnessLimiter>& Fields();

    std::string Name = "Brightness Limiter Point";
    float MaxBrightness = 100.0f;
    float MinBrightness = 0.0f;
    LimiterModeType Mode = LimiterModeType::Manual;
    std::int32_t LimiterTime = 0;   // seconds after midnight (manual time)
    std::int32_t OffsetMinutes = 0; // offset from sunrise or sunset
};

/// The limiters of a dimming element, replaced as a whole when they differ.
class CBrightnessLimiters : public CBaseConfig
{
public:
    int Parse(xmlNode* node) override;
    int Write(xmlNode* node) const override;
    bool IsChanged() const override;
    void ClearChangeFlag() override;
    const char* GetNodeName() const override { return "BrightnessLimiters"; }
    CBrightnessLimiters& operator+=(const CBrightnessLimiters& other);

    /// True unless both hold the same limiters in the same order (the time
    /// counts for manual limiters, the offset for sunrise and sunset ones).
    static bool IsDifferent(const std::vector<CBrightnessLimiter>& a,
                            const std::vector<CBrightnessLimiter>& b);

    std::vector<CBrightnessLimiter> Limiters;
};

class CDimming : public CElement<CDimming>
{
public:
    static constexpr const char* kNodeName = "Dimming";
    static const FieldTable<CDimming>& Fields();

    CThermalTrip ThermalTripCelsius;
    CBrightnessLimiters BrightnessLimiters;
    int Mode = static_cast<int>(DimmingModeType::Auto);
    float MinLevel = 1.0f;
    float MaxLevel = 100.0f;
    float ManualLevel = 50.0f;
    bool BrightnessLimitersEnable = false;
    std::uint8_t ContentLimitScalar = 100;
};

} // namespace VpCfg
