/*
 * CInput holds what every input shares and stays abstract through GetType. CVideoInput adds the
 * signal type, watchdog and tracker pixel, and its analog and digital kinds differ only in their
 * type and type text. CPlayerInput adds hold time, boot sequence, size and content control.
 * CInputList keeps all three kinds in one list whose items carry their type text, and
 * InputListTraits::Kinds maps that text back to a class.
 */
#pragma once
// Inputs of the video processor: players, analog and digital video inputs.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/input_settings.h"
#include "config/list_item.h"
#include "config/picture_settings.h"

#include <cstdint>
#include <string>

namespace VpCfg {

enum InputType
{
    PlayerInput = 0,
    AnalogInput = 1,
    DigitalInput = 2,
};

enum VideoSignalType
{
    CompositeSignal = 0,
    SVideoSignal = 1,
    ComponentSignal = 2,
    SDISignal = 3,
    VGASignal = 4,
    DVISignal = 5,
};

enum BootSequenceType
{
    BootNormal = 0,
    BootCompact = 1,
    BootNone = 2,
};

/// What every input holds; element "Input".
class CInput : public CElement<CInput, CListItem>
{
public:
    static constexpr const char* kNodeName = "Input";
    static const FieldTable<CInput>& Fields();
    // Pure here and not overridden by CVideoInput, so only CPlayerInput, CAnalogInput and
    // CDigitalInput can be created.
    virtual InputType GetType() const = 0;

    std::string Name = "default";
    std::int32_t Index = 0;
    CProcAmp ProcAmp;
    CTestPatterns TestPatterns;
};

class CVideoInput : public CElement<CVideoInput, CInput>
{
public:
    static const FieldTable<CVideoInput>& Fields();

    // Held as an int rather than as VideoSignalType; it carries one of that enum's values and is
    // written through VideoSignalTable.
    std::int32_t Type = DVISignal;
    CInputWatchdog Watchdog;
    CTrackerPixel TrackerPixel;
};

class CAnalogInput : public CVideoInput
{
public:
    static constexpr InputType kType = AnalogInput;
    InputType GetType() const override { return kType; }
    const char* TypeText() const override { return "AnalogType"; }
};

class CDigitalInput : public CVideoInput
{
public:
    static constexpr InputType kType = DigitalInput;
    InputType GetType() const override { return kType; }
    const char* TypeText() const override { return "DigitalType"; }
};

class CPlayerInput : public CElement<CPlayerInput, CInput>
{
public:
    static constexpr InputType kType = PlayerInput;
    static const FieldTable<CPlayerInput>& Fields();
    InputType GetType() const override { return kType; }
    const char* TypeText() const override { return "PlayerType"; }

    std::uint64_t MinHoldTime = 0;          // milliseconds; a change adds bit 2
    std::int32_t BootSequence = BootNormal; // a change adds bit 1
    CArea Size{512, 256};
    CContentControl ContentControl;
};

struct InputListTraits
{
    static constexpr const char* kNodeName = "Inputs";
    // Matches CInput::kNodeName.
    static constexpr const char* kItemName = "Input";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CInput>>& Kinds();
};

class CInputList : public CConfigList<CInput, InputListTraits>
{
};

} // namespace VpCfg
