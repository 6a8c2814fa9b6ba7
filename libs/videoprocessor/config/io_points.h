#pragma once
// Digital input and output points, their lists, and IOList, the second base
// through which a DCIO board or a control board holds one list of each.

#include "config/element_fields.h"
#include "config/list_item.h"
#include "config/point_list.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VpCfg {

/// The condition that makes an input active.
enum class InputActiveType : int
{
    Rising = 0,
    Falling = 1,
    Low = 2,
    High = 3,
    Edge = 4,
};

/// Words of InputActiveType.
struct InputActiveWords : EnumWords
{
    using A = InputActiveType;
    static constexpr EnumWord<A> kWrite[] = {{A::Rising, "Rising"},
                                             {A::Falling, "Falling"},
                                             {A::Low, "Low"},
                                             {A::High, "High"},
                                             {A::Edge, "Edge"}};
};

/// A point is known by its Index; it neither reads nor writes "number".
class CPoint : public CListItem
{
public:
    int Parse(xmlNode*) override
    {
        Marked = false;
        return 0;
    }
    int Write(xmlNode* node) const override
    {
        WriteTypeAttribute(node);
        return 0;
    }
};

class BaseInputType : public CElement<BaseInputType, CPoint>
{
public:
    static constexpr const char* kNodeName = "BaseInputType";
    static constexpr int kType = 0;
    static const FieldTable<BaseInputType>& Fields();
    virtual int GetType() const { return kType; }
    const char* TypeText() const override;

    std::int32_t Index = 1;
    InputActiveType Active = InputActiveType::Low;
    std::string Label;
    bool Discard = false;
};

class BaseOutputType : public CElement<BaseOutputType, CPoint>
{
public:
    static constexpr const char* kNodeName = "BaseOutputType";
    static constexpr int kType = 0;
    static const FieldTable<BaseOutputType>& Fields();
    virtual int GetType() const { return kType; }
    const char* TypeText() const override;

    std::int32_t Index = 1;
    std::string Label;
    bool Discard = false;
    bool Enabled = false;
};

/// A point kind: the base point with its own type.
template <class Base, int Type> class CPointKind : public Base
{
public:
    static constexpr int kType = Type;
    int GetType() const override { return Type; }
};

class GeneralPurposeInputType final : public CPointKind<BaseInputType, 1>
{
};
class AirflowSensorInputType final : public CPointKind<BaseInputType, 2>
{
};
class CDoorSensorInputType final : public CPointKind<BaseInputType, 3>
{
};
class SurgeSuppressorInputType final : public CPointKind<BaseInputType, 4>
{
};
class CIntakeFanStatusRelayInputType final : public CPointKind<BaseInputType, 5>
{
};
class CFrontFanStatusRelayInputType final : public CPointKind<BaseInputType, 6>
{
};
class CPixelFanStatusRelayInputType final : public CPointKind<BaseInputType, 7>
{
};
class CFanPowerSenseInputType final : public CPointKind<BaseInputType, 8>
{
};
class CPowerSupplyStatusRelayInputType final : public CPointKind<BaseInputType, 9>
{
};
class CMaintHeaterStatusRelayInputType final : public CPointKind<BaseInputType, 10>
{
};
class CHeaterStatusRelayInputType final : public CPointKind<BaseInputType, 11>
{
};
class InvalidInputType final : public CPointKind<BaseInputType, 12>
{
};

class CIntakeFanOutputType final : public CPointKind<BaseOutputType, 1>
{
};
class CPixelFanOutputType final : public CPointKind<BaseOutputType, 2>
{
};
class CFrontFanOutputType final : public CPointKind<BaseOutputType, 3>
{
};
class CGenOneBeaconOutputType final : public CPointKind<BaseOutputType, 4>
{
};
class CMaintHeaterOutputType final : public CPointKind<BaseOutputType, 5>
{
};
class CHeaterOutputType final : public CPointKind<BaseOutputType, 6>
{
};
class CGeneralPurposeOutputType final : public CPointKind<BaseOutputType, 7>
{
};
class CAuxiliaryOutputType final : public CPointKind<BaseOutputType, 8>
{
};
class CFaultOkLedOutputType final : public CPointKind<BaseOutputType, 9>
{
};
class CCurrentMessageOutputType final : public CPointKind<BaseOutputType, 10>
{
};
class InvalidOutputType final : public CPointKind<BaseOutputType, 11>
{
};

struct InputPointTraits
{
    static constexpr const char* kListName = "Inputs";
    static constexpr const char* kItemName = "Input";
    static constexpr bool kTyped = true;
    static constexpr bool kCheckRange = true;
    static const std::vector<ItemKind<BaseInputType>>& Kinds();
};

struct OutputPointTraits
{
    static constexpr const char* kListName = "Outputs";
    static constexpr const char* kItemName = "Output";
    static constexpr bool kTyped = true;
    static constexpr bool kCheckRange = true;
    static const std::vector<ItemKind<BaseOutputType>>& Kinds();
};

class InputListType : public CPointList<BaseInputType, InputPointTraits>
{
public:
    using CPointList::CPointList;
};

class OutputListType : public CPointList<BaseOutputType, OutputPointTraits>
{
public:
    using CPointList::CPointList;
};

/// One input list and one output list of a board; either may be absent.
class IOList
{
public:
    IOList(std::unique_ptr<InputListType> inputs, std::unique_ptr<OutputListType> outputs)
        : Inputs(std::move(inputs)), Outputs(std::move(outputs))
    {
    }
    IOList(const IOList&) = delete;
    IOList& operator=(const IOList&) = delete;
    virtual ~IOList() = default;

    /// The input list's flag, else the output list's, which latches a change
    /// of any output point.
    virtual bool IsChanged() const;
    virtual void ClearChangeFlag();

    std::unique_ptr<InputListType> Inputs;
    std::unique_ptr<OutputListType> Outputs;

protected:
    /// Reads the holder's "Inputs" and "Outputs" children (a later one
    /// replaces an earlier one) and refills both lists through Add; a holder
    /// without one of them ends with that list empty.
    void ParseLists(xmlNode* holder);
    void WriteLists(xmlNode* holder) const;
    void MergeLists(const IOList& other);
};

} // namespace VpCfg
