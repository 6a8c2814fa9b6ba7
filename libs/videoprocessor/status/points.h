/*
 * Models discrete input and output points: each point kind fixes its xsi:type name and how Set and
 * Get map a boolean onto its State code. PointList owns points of one direction, keeps only those
 * whose Index passes IsValid, and reads them by asking make_typed_item for a kind from its traits'
 * table before parsing each one. IOList owns one input and one output list and lets a device emit
 * both through PointMembers.
 */
#pragma once
// Discrete input and output points of a device ("Inputs" / "Outputs"), their
// two lists with the index limits, and IOList, the mix-in that owns both.
#include "status/base_status.h"
#include "status/lists.h"

#include <memory>
#include <string>
#include <vector>

namespace VpSts {

// Texts of the three kinds of input state and of the output state.
extern const TwoWords kActivityState; // 0 "Active", 1 "NotActive"
extern const TwoWords kDoorState;     // 1 "Closed", 2 "Open"
extern const TwoWords kPassFailState; // 0 "Fail", 1 "Pass"
extern const TwoWords kOutputState;   // 0 "Active", other "NotActive"

class BaseInputType : public Declared<BaseInputType, CListItem>
{
public:
    // Public default construction leaves type_name_ null, so the base kind writes no xsi:type.
    BaseInputType() = default;

    int32_t Index = 0;
    std::string Label;

    // The base keeps a plain flag; StateInputType overrides both methods to work on State instead.
    virtual void Set(bool value) { flag_ = value; }
    virtual bool Get() const { return flag_; }
    virtual const char* GetNodeName() const { return "BaseInputType"; }

    template <class V> void Members(V& v)
    {
        v.value("Index", Index, SignedDecimal());
        v.value("Label", Label, Verbatim());
    }

    // "xsi:type" of the kind, when it has one.
    void WriteTypeName(xmlNodePtr node) const;

protected:
    // Only kinds pass a name here; it must outlive the point, as the static kTypeName constants
    // do.
    explicit BaseInputType(const char* type_name) : type_name_(type_name) {}

private:
    const char* type_name_ = nullptr; // "xsi:type", none when null
    bool flag_ = false;
};

// An input point with a state code; `Set(true)` stores `on`, `Set(false)` `off`.
class StateInputType : public Declared<StateInputType, BaseInputType>
{
public:
    int32_t State = 1;

    void Set(bool value) override { State = value ? on_ : off_; }
    // Any code other than on_ reads as false: a door sensor (on 2) with State 1 or 3 gives false,
    // and the default State 1 reads true only for kinds whose on code is 1, such as the airflow
    // sensor.
    bool Get() const override { return State == on_; }

    template <class V> void Members(V& v)
    {
        BaseInputType::Members(v);
        // The kind's TwoWords table serves as the codec for the State code.
        v.value("State", State, states_);
    }

protected:
    StateInputType(const char* type_name, const TwoWords& states, int on, int off)
        : Declared(type_name), states_(states), on_(on), off_(off)
    {
    }

private:
    // Refers to one of the namespace-scope tables, which live for the whole program; as a
    // reference member it also deletes the class's copy assignment.
    const TwoWords& states_;
    int on_;
    int off_;
};

class GeneralPurposeInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "GeneralPurposeInputType";
    // Unlike the other kActivityState kinds, on is 0, the code the table pairs with "Active".
    GeneralPurposeInputType() : StateInputType(kTypeName, kActivityState, 0, 1) {}
};

class AirflowSensorInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "AirflowSensorInputType";
    // On is 1, the code kActivityState pairs with "NotActive", so Get is true while State is 1.
    AirflowSensorInputType() : StateInputType(kTypeName, kActivityState, 1, 0) {}
};

class CFanPowerSenseInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "FanPowerSenseInputType";
    CFanPowerSenseInputType() : StateInputType(kTypeName, kActivityState, 1, 0) {}
};

class CDoorSensorInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "DoorSensorInputType";
    // Codes follow kDoorState: Set(true) stores 2 ("Open") and Set(false) stores 1 ("Closed").
    CDoorSensorInputType() : StateInputType(kTypeName, kDoorState, 2, 1) {}
};

// Shared by several input kinds; written without "xsi:type" itself.
class CFanStatusRelayInputType : public StateInputType
{
public:
    // Delegates with a null name; the named subclasses below pass theirs through the protected
    // constructor.
    CFanStatusRelayInputType() : CFanStatusRelayInputType(nullptr) {}

protected:
    explicit CFanStatusRelayInputType(const char* type_name) : StateInputType(type_name, kActivityState, 1, 0)
    {
    }
};

class CIntakeFanStatusRelayInputType : public CFanStatusRelayInputType
{
public:
    static constexpr const char* kTypeName = "IntakeFanStatusRelayInputType";
    CIntakeFanStatusRelayInputType() : CFanStatusRelayInputType(kTypeName) {}
};

class CPixelFanStatusRelayInputType : public CFanStatusRelayInputType
{
public:
    static constexpr const char* kTypeName = "PixelFanStatusRelayInputType";
    CPixelFanStatusRelayInputType() : CFanStatusRelayInputType(kTypeName) {}
};

class CFrontFanStatusRelayInputType : public CFanStatusRelayInputType
{
public:
    static constexpr const char* kTypeName = "FrontFanStatusRelayInputType";
    CFrontFanStatusRelayInputType() : CFanStatusRelayInputType(kTypeName) {}
};

class SurgeSuppressorInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "SurgeSuppressorInputType";
    // On is 0, the code kPassFailState pairs with "Fail", so Get is true while State is 0.
    SurgeSuppressorInputType() : StateInputType(kTypeName, kPassFailState, 0, 1) {}
};

class CPowerSupplyStatusRelayInputType : public StateInputType
{
public:
    static constexpr const char* kTypeName = "PowerSupplyStatusRelayInputType";
    // Same codes as the surge suppressor: Set(true) stores 0 and Set(false) stores 1.
    CPowerSupplyStatusRelayInputType() : StateInputType(kTypeName, kPassFailState, 0, 1) {}
};

// Shared by several input kinds; written without "xsi:type" itself.
class AbstractHeaterInputType : public StateInputType
{
public:
    // Delegates with a null name; the heater subclasses pass theirs through the protected
    // constructor.
    AbstractHeaterInputType() : AbstractHeaterInputType(nullptr) {}

protected:
    explicit AbstractHeaterInputType(const char* type_name) : StateInputType(type_name, kActivityState, 1, 0)
    {
    }
};

class CHeaterStatusRelayInputType : public AbstractHeaterInputType
{
public:
    static constexpr const char* kTypeName = "HeaterStatusRelayInputType";
    CHeaterStatusRelayInputType() : AbstractHeaterInputType(kTypeName) {}
};

class CMaintHeaterStatusRelayInputType : public AbstractHeaterInputType
{
public:
    static constexpr const char* kTypeName = "MaintenanceHeaterStatusRelayInputType";
    CMaintHeaterStatusRelayInputType() : AbstractHeaterInputType(kTypeName) {}
};

// An input without a state kind: "State" "0" clears the point's own flag and
// any other text sets it; no "State" is written.
class InvalidInputType : public Declared<InvalidInputType, BaseInputType>
{
public:
    static constexpr const char* kTypeName = "InvalidInputType";
    InvalidInputType() : Declared(kTypeName) {}

    template <class V> void Members(V& v)
    {
        BaseInputType::Members(v);
        // Hands the whole point, seen as BaseInputType, to the codec, so a read goes through Set,
        // which this kind leaves as the base version storing flag_.
        v.value("State", *static_cast<BaseInputType*>(this), ReadOnlyFlag());
    }

private:
    struct ReadOnlyFlag
    {
        static const char* Write(const BaseInputType&, ValueBuffer&) { return nullptr; }
        static bool Read(const char* text, BaseInputType& point);
    };
};

class BaseOutputType : public Declared<BaseOutputType, CListItem>
{
public:
    static constexpr const char* kTypeName = "BaseOutputType";

    int32_t State = 1;
    int32_t Index = 0;
    std::string Label;

    // Code 0 means on for every output kind: Set(true) stores 0, and the default State 1 reads
    // false.
    virtual void Set(bool value) { State = value ? 0 : 1; }
    virtual bool Get() const { return State == 0; }
    // The class's "xsi:type" name.
    virtual const char* GetNodeName() const { return kTypeName; }
    // Unlike inputs, this always sets xsi:type: the base kind writes "BaseOutputType" and each
    // named kind its Name through the GetNodeName override.
    void WriteTypeName(xmlNodePtr node) const { vpxml::set_attribute(node, "xsi:type", GetNodeName()); }

    template <class V> void Members(V& v)
    {
        v.value("Index", Index, SignedDecimal());
        v.value("Label", Label, Verbatim());
        v.value("State", State, kOutputState);
    }
};

// An output kind differs from the base only by its name.
template <const char* const& Name> class NamedOutputType : public BaseOutputType
{
public:
    // Hides the base kTypeName so each named kind exposes its own Name, bound by reference to the
    // constant the template was given.
    static constexpr const char* const& kTypeName = Name;
    const char* GetNodeName() const override { return Name; }
};

namespace output_names {
// Namespace-scope constants because NamedOutputType takes its name by reference, which a string
// literal cannot supply.
inline constexpr const char* kIntakeFanOutputType = "IntakeFanOutputType";
inline constexpr const char* kPixelFanOutputType = "PixelFanOutputType";
inline constexpr const char* kFrontFanOutputType = "FrontFanOutputType";
inline constexpr const char* kGenOneBeaconOutputType = "GenOneBeaconOutputType";
inline constexpr const char* kMaintenanceHeaterOutputType = "MaintenanceHeaterOutputType";
inline constexpr const char* kHeaterOutputType = "HeaterOutputType";
inline constexpr const char* kGeneralPurposeOutputType = "GeneralPurposeOutputType";
inline constexpr const char* kAuxiliaryOutputType = "AuxiliaryOutputType";
inline constexpr const char* kFaultOkLedOutputType = "FaultOkLedOutputType";
inline constexpr const char* kCurrentMessageOutputType = "CurrentMessageOutputType";
} // namespace output_names

class CIntakeFanOutputType : public NamedOutputType<output_names::kIntakeFanOutputType>
{
};
class CPixelFanOutputType : public NamedOutputType<output_names::kPixelFanOutputType>
{
};
class CFrontFanOutputType : public NamedOutputType<output_names::kFrontFanOutputType>
{
};
class CGenOneBeaconOutputType : public NamedOutputType<output_names::kGenOneBeaconOutputType>
{
};
class CMaintHeaterOutputType : public NamedOutputType<output_names::kMaintenanceHeaterOutputType>
{
};
class CHeaterOutputType : public NamedOutputType<output_names::kHeaterOutputType>
{
};
class CGeneralPurposeOutputType : public NamedOutputType<output_names::kGeneralPurposeOutputType>
{
};
class CAuxiliaryOutputType : public NamedOutputType<output_names::kAuxiliaryOutputType>
{
};
class CFaultOkLedOutputType : public NamedOutputType<output_names::kFaultOkLedOutputType>
{
};
class CCurrentMessageOutputType : public NamedOutputType<output_names::kCurrentMessageOutputType>
{
};

// A list of points of one direction. `Traits` gives the container and item
// element names and the table of point kinds that Parse accepts.
template <class Point, class Traits> class PointList
{
public:
    // Unlimited lifts only the MaxIndex bound; the lower bound of 1 still holds.
    PointList(bool unlimited, uint64_t max_index) : Unlimited(unlimited), MaxIndex(max_index) {}
    PointList(const PointList&) = delete;
    PointList& operator=(const PointList&) = delete;
    virtual ~PointList() = default;

    // Index from 1 up, and not above MaxIndex unless the list is unlimited.
    virtual bool IsValid(const Point* point) const
    {
        // The check for at least 1 runs first, so the widening cast only sees positive values.
        // Example: MaxIndex 24 accepts 24 and rejects 25 and 0; with Unlimited set, 25 passes but
        // 0 and negatives still fail.
        return point->Index >= 1 &&
               (Unlimited || static_cast<uint64_t>(static_cast<int64_t>(point->Index)) <= MaxIndex);
    }
    // Takes ownership and returns true when the point is valid; otherwise the
    // point stays with the caller.
    virtual bool Add(Point* point)
    {
        // Duplicate indexes are not checked, so several points may share one index and Get returns
        // the first.
        if (!IsValid(point))
            return false;
        points_.emplace_back(point);
        return true;
    }
    // The first point with that index.
    virtual bool Get(int32_t index, Point** point) const
    {
        for (const auto& p : points_) {
            if (p->Index == index) {
                *point = p.get();
                return true;
            }
        }
        return false;
    }
    // Appends the valid points of the container element; existing ones stay.
    virtual int Parse(xmlNodePtr node)
    {
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (!vpxml::is_element(child, Traits::kItem))
                continue;
            std::unique_ptr<Point> point = make_typed_item(Traits::kKinds, child);
            // A null result skips the child.
            if (!point)
                continue;
            // Parse before Add: IsValid checks the parsed Index, and a point still at its default
            // 0 would always be rejected.
            point->Parse(child);
            // Released only on success; a rejected point is freed when the unique_ptr leaves
            // scope.
            if (Add(point.get()))
                point.release();
        }
        // Returns 0 even when children were skipped or rejected.
        return 0;
    }
    // Adds the container element under the owner's `node`, only when there are points.
    virtual int Write(xmlNodePtr node)
    {
        // An empty list writes no container, so the output has no Inputs or Outputs element at
        // all.
        if (points_.empty())
            return 0;
        xmlNodePtr list = vpxml::add_child(node, Traits::kList);
        for (const auto& point : points_)
            point->Write(vpxml::add_child(list, Traits::kItem));
        return 0;
    }

    unsigned size() const { return static_cast<unsigned>(points_.size()); }

    bool empty() const { return points_.empty(); }

private:
    std::vector<std::unique_ptr<Point>> points_;

public:
    // Public and read by each Add, so changing them later does not recheck points already held.
    bool Unlimited;
    uint64_t MaxIndex;
};

struct InputPointTraits
{
    static constexpr const char* kList = "Inputs";
    static constexpr const char* kItem = "Input";
    // Twelve input kinds; the shared bases CFanStatusRelayInputType and AbstractHeaterInputType
    // are not listed.
    static constexpr const auto& kKinds =
        KindTable<BaseInputType, GeneralPurposeInputType, AirflowSensorInputType, CFanPowerSenseInputType,
                  CDoorSensorInputType, SurgeSuppressorInputType, CPowerSupplyStatusRelayInputType,
                  CIntakeFanStatusRelayInputType, CPixelFanStatusRelayInputType,
                  CFrontFanStatusRelayInputType, CHeaterStatusRelayInputType,
                  CMaintHeaterStatusRelayInputType, InvalidInputType>::kEntries;
};

struct OutputPointTraits
{
    static constexpr const char* kList = "Outputs";
    static constexpr const char* kItem = "Output";
    // Ten named output kinds are listed.
    static constexpr const auto& kKinds =
        KindTable<BaseOutputType, CIntakeFanOutputType, CPixelFanOutputType, CFrontFanOutputType,
                  CGenOneBeaconOutputType, CMaintHeaterOutputType, CHeaterOutputType,
                  CGeneralPurposeOutputType, CAuxiliaryOutputType, CFaultOkLedOutputType,
                  CCurrentMessageOutputType>::kEntries;
};

// Inherits PointList's constructor, taking (unlimited, max_index).
class InputListType : public PointList<BaseInputType, InputPointTraits>
{
public:
    using PointList::PointList;
};

class OutputListType : public PointList<BaseOutputType, OutputPointTraits>
{
public:
    using PointList::PointList;
};

// Mix-in of a device with one input list and one output list.
class IOList
{
public:
    IOList(bool unlimited, uint64_t max_input, uint64_t max_output);
    IOList(const IOList&) = delete;
    IOList& operator=(const IOList&) = delete;
    virtual ~IOList() = default;

    // The overload is chosen by pointer type; ownership passes only when the call returns true.
    virtual bool Add(BaseInputType* point) { return InputList->Add(point); }
    virtual bool Add(BaseOutputType* point) { return OutputList->Add(point); }
    virtual bool Get(int32_t index, BaseInputType** point) { return InputList->Get(index, point); }
    virtual bool Get(int32_t index, BaseOutputType** point) { return OutputList->Get(index, point); }

    // Created by the constructor; Add, Get and PointMembers dereference them without a null check.
    std::unique_ptr<InputListType> InputList;
    std::unique_ptr<OutputListType> OutputList;
    // Starts true; CCANDcio keeps it equal to its sensor flag through SetConnected.
    bool Connected = true;

protected:
    // For a device's Members: embeds the input list and then the output list under their element
    // names.
    template <class V> void PointMembers(V& v)
    {
        v.embedded("Inputs", *InputList);
        v.embedded("Outputs", *OutputList);
    }
};

} // namespace VpSts
