/*
 * Models video inputs as a family of player, analog and digital kinds, chosen by the "type"
 * attribute. Every kind shares CInput's members, and the analog and digital kinds also carry a
 * video Type read through kVideoInputWords. CInputList, a ReplacingList, discards its inputs on
 * each Parse and rebuilds them from the "Input" elements.
 */
#pragma once
// Video inputs ("Inputs").
#include "status/base_status.h"
#include "status/lists.h"
#include "status/outputs.h"

namespace VpSts {

enum class InputType : int
{
    Player = 0,
    Analog = 1,
    Digital = 2,
};

enum class VideoInputType : int
{
    Composite = 0,
    SVideo = 1,
    Component = 2,
    SDI = 3,
    VGA = 4,
    DVI = 5,
};

// Words need not match the enumerator names: SVideo is written and read as "S-Video".
inline constexpr EnumWord<VideoInputType> kVideoInputWords[] = {{VideoInputType::Composite, "Composite"},
                                                                {VideoInputType::SVideo, "S-Video"},
                                                                {VideoInputType::Component, "Component"},
                                                                {VideoInputType::SDI, "SDI"},
                                                                {VideoInputType::VGA, "VGA"},
                                                                {VideoInputType::DVI, "DVI"}};

class CInput : public CListItem
{
public:
    CArea TotalSize;
    CArea ActiveSize;
    CFrequency Frequency;
    CStat Stat;
    int32_t Index = 0;
    bool Locked = false;
    bool Active = false;
    bool Frozen = false;
    bool Blank = false;

    virtual InputType GetType() const = 0;

    // Writes the "number" attribute, then Index and the four flags as text children, then
    // TotalSize, ActiveSize, Frequency and Stat as nested elements, in that order.
    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.value("Index", Index, SignedDecimal());
        v.value("Locked", Locked, EmptyReads<ExactTrue, false>());
        v.value("Active", Active, EmptyReads<ExactTrue, false>());
        v.value("Frozen", Frozen, EmptyReads<ExactTrue, false>());
        v.value("Blank", Blank, EmptyReads<ExactTrue, false>());
        v.element("TotalSize", TotalSize);
        v.element("ActiveSize", ActiveSize);
        v.element("Frequency", Frequency);
        v.element("Stat", Stat);
    }
};

class CVideoInput : public CInput
{
public:
    // Stays DVI, the default, when the element has no "Type" child, since each Parse starts from a
    // new item.
    VideoInputType Type = VideoInputType::DVI;

    // CAnalogInput and CDigitalInput reach this through Kind's Declared base, so their Type
    // follows all of CInput's members; CPlayerInput has no Type.
    template <class V> void Members(V& v)
    {
        CInput::Members(v);
        v.value("Type", Type, EnumCodec<WordTable<kVideoInputWords, 0>>());
    }
};

class CPlayerInput : public Kind<CPlayerInput, CInput, InputType::Player>
{
public:
    static constexpr const char* kTypeName = "PlayerType";
};

class CAnalogInput : public Kind<CAnalogInput, CVideoInput, InputType::Analog>
{
public:
    static constexpr const char* kTypeName = "AnalogType";
};

class CDigitalInput : public Kind<CDigitalInput, CVideoInput, InputType::Digital>
{
public:
    static constexpr const char* kTypeName = "DigitalType";
};

struct InputTraits
{
    static constexpr const char* kItem = "Input";
    static constexpr const auto& kKinds =
        KindTable<CInput, CPlayerInput, CAnalogInput, CDigitalInput>::kEntries;
    static std::unique_ptr<CInput> Make(const xmlNode* node) { return make_typed_item(kKinds, node); }
};

class CInputList : public ReplacingList<CInput, InputTraits>
{
};

} // namespace VpSts
