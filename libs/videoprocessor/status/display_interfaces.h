/*
 * Models an output's display interfaces as a family whose class is chosen by each item's "type"
 * attribute. CDisplayInterfaceList, a ReplacingList, discards every held interface on Parse. It
 * then builds one interface per "DisplayInterface" element whose type names a known kind. The
 * kind's Declared base reads the shared number, Address and Sensors, plus any members the kind
 * adds.
 */
#pragma once
// Display interfaces of an output ("DisplayInterfaces").
#include "status/base_status.h"
#include "status/lists.h"
#include "status/points.h"
#include "status/sensors.h"

#include <optional>
#include <string>

namespace VpSts {

enum class DisplayInterfaceType : int
{
    Router = 0,
    ControlBoard = 1,
    ClusterController = 2,
};

class CDisplayInterface : public CListItem
{
public:
    CSensorList Sensors;
    // Counts as present only when an "Address" child has text; without one it is reset, so a later
    // read can remove it.
    std::optional<uint16_t> Address;

    virtual DisplayInterfaceType GetType() const = 0;

    template <class V> void Members(V& v)
    {
        CListItem::Members(v);
        v.optional("Address", Address, Decimal());
        v.element("Sensors", Sensors);
    }
};

class CVessixRouterDisplayInterface
    : public Kind<CVessixRouterDisplayInterface, CDisplayInterface, DisplayInterfaceType::Router>
{
public:
    static constexpr const char* kTypeName = "VessixRouterType";
};

// A control board also lists discrete points, with any index from 1 up.
class CKeldarControlBoardDisplayInterface
    : public Kind<CKeldarControlBoardDisplayInterface, CDisplayInterface, DisplayInterfaceType::ControlBoard>,
      public IOList
{
public:
    static constexpr const char* kTypeName = "KeldarControlBoardType";
    CKeldarControlBoardDisplayInterface() : IOList(true, 0, 0) {}

    // The points follow the shared members, so they are written after Sensors.
    template <class V> void Members(V& v)
    {
        CDisplayInterface::Members(v);
        PointMembers(v);
    }
};

// The health of one cluster controller.
class ClusterControllerDisplayInterface : public Kind<ClusterControllerDisplayInterface, CDisplayInterface,
                                                      DisplayInterfaceType::ClusterController>
{
public:
    static constexpr const char* kTypeName = "ClusterControllerType";
    bool ErrorStatus = false;
    bool Blank = false;
    uint32_t PixelFailureCount = 0;
    std::string PixelFailureTimestamp;

    // ErrorStatus, Blank, PixelFailureCount and PixelFailureTimestamp are written as children, in
    // this order, after Sensors.
    template <class V> void Members(V& v)
    {
        CDisplayInterface::Members(v);
        v.value("ErrorStatus", ErrorStatus, EmptyReads<ExactTrue, false>());
        v.value("Blank", Blank, EmptyReads<ExactTrue, false>());
        v.value("PixelFailureCount", PixelFailureCount, Decimal());
        v.value("PixelFailureTimestamp", PixelFailureTimestamp, Verbatim());
    }
};

struct DisplayInterfaceTraits
{
    static constexpr const char* kItem = "DisplayInterface";
    static constexpr const auto& kKinds =
        KindTable<CDisplayInterface, CVessixRouterDisplayInterface, CKeldarControlBoardDisplayInterface,
                  ClusterControllerDisplayInterface>::kEntries;
    static std::unique_ptr<CDisplayInterface> Make(const xmlNode* node)
    {
        // Only "type" is consulted; a missing or unknown type yields null, and ReplacingList then
        // skips that element.
        return make_typed_item(kKinds, node);
    }
};

// Parse deletes every held item, so pointers from FindAddress or from indexing do not survive a
// re-read.
class CDisplayInterfaceList : public ReplacingList<CDisplayInterface, DisplayInterfaceTraits>
{
public:
    // The first item of that type whose address is present and equal, or null.
    CDisplayInterface* FindAddress(uint32_t address, DisplayInterfaceType type) const;
};

} // namespace VpSts
