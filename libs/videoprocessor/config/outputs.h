#pragma once
// Outputs: one sign each, with its display interfaces, dimming, picture
// settings and size. The sign output and the image controller's output share
// one type value and differ only in the type text they write.

#include "config/config_list.h"
#include "config/dimming.h"
#include "config/display_interfaces.h"
#include "config/element_fields.h"
#include "config/list_item.h"
#include "config/picture_settings.h"

#include <cstdint>

namespace VpCfg {

enum OutputType : int
{
    Vessix6 = 0,
};

class COutput : public CListItem
{
public:
    const char* GetNodeName() const override { return "Output"; }
    virtual OutputType GetType() const = 0;
};

class CVessix6Output : public CElement<CVessix6Output, MergedLoad<CVessix6Output, COutput>>
{
public:
    static constexpr const char* kNodeName = "Output";
    static constexpr OutputType kType = Vessix6;
    static const FieldTable<CVessix6Output>& Fields();
    /// A new output is 800 by 600 pixels, its size marked changed.
    CVessix6Output() : SignRect(800, 600) {}

    OutputType GetType() const override { return kType; }
    const char* TypeText() const override { return "Vessix6Type"; }
    /// Writes the output with its own type text.
    int Write(xmlNode* node) const override { return WriteImpl(node, TypeText()); }
    /// Writes the output with the given type text: "number", "xsi:type",
    /// then the values and members.
    int WriteImpl(xmlNode* node, const char* type) const;

    CDisplayInterfaceList DisplayInterfaces;
    CDimming Dimming;
    CGamma Gamma;
    CColorCorrection ColorCorrection;
    CModule Module;
    CInterleave Interleave;
    CArea SignRect;
    CRedundancy Redundancy;
    float FrameRate = 60.0f;
    std::uint16_t FaceEnable = 0;
    std::int8_t Intensity = 0;
};

/// The image controller's output: a sign output written with its own type.
class ImageControllerOutput : public CVessix6Output
{
public:
    const char* TypeText() const override { return "ImageControllerType"; }
};

struct OutputListTraits
{
    static constexpr const char* kNodeName = "Outputs";
    static constexpr const char* kItemName = "Output";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<COutput>>& Kinds();
};

class COutputList : public CConfigList<COutput, OutputListTraits>
{
};

} // namespace VpCfg
