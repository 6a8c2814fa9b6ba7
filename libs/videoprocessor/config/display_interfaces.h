#pragma once
// The display interfaces of an output: routers, control boards and cluster
// controllers, and the list that holds them.

#include "config/config_list.h"
#include "config/element_fields.h"
#include "config/io_points.h"
#include "config/list_item.h"
#include "config/sensors.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace VpCfg {

enum DisplayInterfaceType : int
{
    VessixRouter = 0,
    KeldarControlBoard = 1,
    ClusterController = 2,
};

/// The "xsi:type" text of a display-interface kind.
const char* DisplayInterfaceTypeText(DisplayInterfaceType type);

class CDisplayInterface : public CElement<CDisplayInterface, CListItem>
{
public:
    static constexpr const char* kNodeName = "DisplayInterface";
    static const FieldTable<CDisplayInterface>& Fields();
    /// Every new display interface starts changed.
    CDisplayInterface() { ChangeFlags = kAllChanged; }

    virtual DisplayInterfaceType GetType() const = 0;
    const char* TypeText() const override { return DisplayInterfaceTypeText(GetType()); }

    std::optional<std::uint16_t> Address = 0;
    CSensorList Sensors;
    std::optional<std::int32_t> SignNumber = 1;
};

/// A display-interface kind without content of its own.
template <DisplayInterfaceType Type> class CDisplayInterfaceKind : public CDisplayInterface
{
public:
    static constexpr DisplayInterfaceType kType = Type;
    DisplayInterfaceType GetType() const override { return Type; }
};

class CVessixRouterDisplayInterface final : public CDisplayInterfaceKind<VessixRouter>
{
};

class ClusterControllerDisplayInterface final : public CDisplayInterfaceKind<ClusterController>
{
};

/// Diagnostics settings of a control board; records its own changes in
/// Changed rather than a change mask.
class RealTimeDiagnostics
{
public:
    static const FieldTable<RealTimeDiagnostics>& Fields();
    virtual ~RealTimeDiagnostics() = default;
    /// Reads the children of the "RealTimeDiagnostics" element.
    virtual int Parse(xmlNode* node);
    /// Adds a "RealTimeDiagnostics" child to `node` and writes into it.
    virtual int Write(xmlNode* node) const;
    const char* GetElementValue(xmlNode* node) const;
    RealTimeDiagnostics& operator+=(const RealTimeDiagnostics& other);

    bool Changed = true;
    std::optional<std::int32_t> Failures = 0;           // 0 open, 1 short, 2 all
    std::optional<std::int32_t> Strings = 3;            // 0..2 one string, 3 all strings
    std::optional<std::int32_t> RespondOnErrorOnly = 0; // used as a flag
};

class CKeldarControlBoardDisplayInterface final
    : public CElement<CKeldarControlBoardDisplayInterface, CDisplayInterfaceKind<KeldarControlBoard>>,
      public IOList
{
public:
    static const FieldTable<CKeldarControlBoardDisplayInterface>& Fields();
    CKeldarControlBoardDisplayInterface();
    CKeldarControlBoardDisplayInterface(const CKeldarControlBoardDisplayInterface&) = delete;
    CKeldarControlBoardDisplayInterface& operator=(const CKeldarControlBoardDisplayInterface&) = delete;

    int Parse(xmlNode* node) override;
    bool IsChanged() const override;
    void ClearChangeFlag() override;
    CKeldarControlBoardDisplayInterface& operator+=(const CKeldarControlBoardDisplayInterface& other);

    std::optional<std::int32_t> ModuleMatrixHeight = 16;
    std::optional<std::int32_t> ModuleMatrixWidth = 16;
    std::optional<std::int32_t> Baud = 4;
    std::optional<std::int32_t> BankSwap = 5;
    std::optional<std::int32_t> ColorTechnology = 3; // 0 mono, 1 RA, 2 RG, 3 RGB
    std::optional<std::int32_t> BitsPerColor = 5;
    std::optional<std::int32_t> AutoAdjustVoltage = 1;
    std::optional<std::int32_t> ExtendedAddressingHint = 0;
    std::unique_ptr<RealTimeDiagnostics> Diagnostics;
    std::optional<std::uint64_t> BlankTimeout = 10000; // milliseconds
};

struct DisplayInterfaceListTraits
{
    static constexpr const char* kNodeName = "DisplayInterfaces";
    static constexpr const char* kItemName = "DisplayInterface";
    static constexpr bool kTyped = true;
    static const std::vector<ItemKind<CDisplayInterface>>& Kinds();
};

class CDisplayInterfaceList : public CConfigList<CDisplayInterface, DisplayInterfaceListTraits>
{
public:
    /// Inserts before `position` (front for 0 or less, end past the end) and
    /// renumbers every item from 0. Returns the item count.
    int Insert(int position, std::unique_ptr<CDisplayInterface> item);
    int Insert(int position, CDisplayInterface* item)
    {
        return Insert(position, std::unique_ptr<CDisplayInterface>(item));
    }
    /// Numbers and addresses the items from `start` on by their position.
    int Enumerate(int start);
    /// Moves the first interface at address `from` to `to`.
    bool ChangeAddress(std::uint16_t from, std::uint16_t to);
    CDisplayInterface* FindAddress(unsigned address, DisplayInterfaceType type) const;
    void Remove(unsigned number, DisplayInterfaceType type);
    void RemoveByAddress(unsigned address, DisplayInterfaceType type);
    /// Deletes the item at `index` (and any item marked before).
    void Remove(unsigned index);
};

} // namespace VpCfg
