#pragma once
// The small value elements of an output's picture: gamma, colour correction,
// LED module, interleave, redundancy, and the area and rectangle elements.

#include "config/element_fields.h"

#include <cstdint>
#include <sstream>

namespace VpCfg {

class CGamma : public CElement<CGamma>
{
public:
    static constexpr const char* kNodeName = "Gamma";
    static const FieldTable<CGamma>& Fields();
    using CBaseConfig::Load;
    /// Reads a lone "Gamma" document straight into this element.
    int Load(const char* text, int length);
    int Save(std::stringstream& stream) const;
    using CBaseConfig::Save;

    std::int32_t Method = 0; // 0 value method, 1 points method
    float Value = 2.2f;
};

class CColorCorrection : public CElement<CColorCorrection>
{
public:
    static constexpr const char* kNodeName = "ColorCorrection";
    static const FieldTable<CColorCorrection>& Fields();
    using CBaseConfig::Load;
    int Load(const char* text, int length);
    int Save(std::stringstream& stream) const;
    using CBaseConfig::Save;

    std::int16_t Rr = 32767, Rg = 0, Rb = 0;
    std::int16_t Gr = 0, Gg = 32767, Gb = 0;
    std::int16_t Br = 0, Bg = 32767, Bb = 0;
};

class CModule : public CElement<CModule>
{
public:
    static constexpr const char* kNodeName = "Module";
    static const FieldTable<CModule>& Fields();

    float Pitch = 34.0f;
    std::int32_t Height = 16;
    std::int32_t Width = 16;
};

class CInterleave : public CElement<CInterleave>
{
public:
    static constexpr const char* kNodeName = "Interleave";
    static const FieldTable<CInterleave>& Fields();

    bool Enabled = true;
    std::uint32_t Height = 1;
    std::uint32_t Width = 1;
    std::uint64_t Mask = 0x4334;
};

class CRedundancy : public CElement<CRedundancy>
{
public:
    static constexpr const char* kNodeName = "Redundancy";
    static const FieldTable<CRedundancy>& Fields();

    bool SilencedMode = true;
    std::uint16_t PortDisable = 0;
};

/// A size in pixels (an output's "SignRect", an input's "Size").
class CArea : public CElement<CArea>
{
public:
    static constexpr const char* kNodeName = "Area";
    static const FieldTable<CArea>& Fields();
    CArea() = default;
    /// An area of the holder's own size, marked changed.
    CArea(std::uint32_t width, std::uint32_t height) : Width(width), Height(height)
    {
        ChangeFlags = kAllChanged;
    }

    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

/// An area with a position.
class CRect : public CElement<CRect, CArea>
{
public:
    static constexpr const char* kNodeName = "Rect";
    static const FieldTable<CRect>& Fields();
    /// The position first, then the size.
    int Write(xmlNode* node) const override;

    std::int32_t Top = 0;
    std::int32_t Left = 0;
};

} // namespace VpCfg
