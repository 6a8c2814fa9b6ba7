// Input and output points: reading into vectors, the validity test of the
// lists, copy and merge, and the change latch of IOList.

#include "config/io_points.h"
#include "test_support.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises the input and output point lists of IOList through a test subclass that exposes the
// protected parse, write and merge steps. Each case reads a Board document, then checks the kept
// indices, the point values, the written text and the change state. Each list takes an unlimited
// flag and an index limit. Reading through ParseLists applies the list's validity test, while Load
// on a list skips it. A merge copies values in place when the kinds match position by position and
// otherwise rebuilds the list through Add. Each list's Changed latch outlives the points' own
// change masks.
std::string inputs(const std::string& body)
{
    return std::string("<Inputs xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Inputs>";
}

std::string input(const char* type, const std::string& body)
{
    return std::string("<Input xsi:type=\"") + type + "\">" + body + "</Input>";
}

std::string point_index(int index)
{
    return "<Index>" + std::to_string(index) + "</Index>";
}

/// A holder of both lists, read and merged as boards read theirs.
class Holder : public VpCfg::IOList
{
public:
    // The IOList base holds both lists. Unless unlimited is set, in_limit and out_limit bound the
    // highest index each list accepts. The cases below refuse index 1000 under limit 3, so the
    // limit bounds the index, not the count.
    Holder(bool unlimited, std::uint64_t in_limit, std::uint64_t out_limit)
        : IOList(std::make_unique<VpCfg::InputListType>(unlimited, in_limit),
                 std::make_unique<VpCfg::OutputListType>(unlimited, out_limit))
    {
    }
    void Read(const std::string& xml)
    {
        // ASSERT_TRUE returns from this void method when parsing fails, so ParseLists never sees a
        // missing document.
        vpxml::DocumentPtr doc = vpcfg_test::parse(xml);
        ASSERT_TRUE(doc);
        ParseLists(vpxml::root_element(doc.get()));
    }
    std::string Written() const
    {
        // The root is Board with the Config prefix, which matches the namespace declarations in
        // the expected text of ValuesOfPoints.
        vpxml::DocumentPtr doc = vpxml::new_document("Board", "Config");
        WriteLists(vpxml::root_element(doc.get()));
        std::string text;
        vpxml::dump_document(doc.get(), text);
        return text;
    }
    void Merge(const Holder& other) { MergeLists(other); }
};

std::string board(const std::string& body)
{
    return std::string("<Board xmlns:xsi=\"") + vpxml::kXsiUri + "\">" + body + "</Board>";
}

std::vector<int> indices(const VpCfg::InputListType& list)
{
    std::vector<VpCfg::BaseInputType*> points;
    // Get fills the vector with the list's points in list order, so the result can be compared
    // with each case's kept vector.
    list.Get(points);
    std::vector<int> result;
    for (auto* point : points)
        result.push_back(point->Index);
    return result;
}

TEST(IoPoints, ReadingRefusesPointsOutsideTheLimitsAndRepeatedIndices)
{
    struct Case
    {
        const char* name;
        bool unlimited;
        std::uint64_t limit;
        std::string body;
        std::vector<int> kept;
    } cases[] = {
        {"limit 2",
         false,
         2,
         input("GeneralPurposeInputType", point_index(1)) + input("DoorSensorInputType", point_index(2)) +
             input("GeneralPurposeInputType", point_index(3)),
         {1, 2}},
        {"repeated index keeps the first",
         true,
         0,
         input("GeneralPurposeInputType", point_index(1) + "<Label>a</Label>") +
             input("DoorSensorInputType", point_index(1) + "<Label>b</Label>"),
         {1}},
        {"index 0 refused, missing index is 1",
         true,
         0,
         input("GeneralPurposeInputType", point_index(0)) + input("GeneralPurposeInputType", ""),
         {1}},
        {"unlimited takes 1000", true, 0, input("GeneralPurposeInputType", point_index(1000)), {1000}},
        {"limit 3 refuses 1000", false, 3, input("GeneralPurposeInputType", point_index(1000)), {}},
        {"types that are never read",
         true,
         0,
         input("InvalidInputType", point_index(1)) + input("OverheightInputType", point_index(2)) +
             "<Input><Index>3</Index></Input>" + input("HeaterStatusRelayInputType", point_index(4)),
         {4}},
    };
    // Each case gets a new Holder, with the same value for both limits. Only inputs are read here.
    for (const Case& c : cases) {
        Holder holder(c.unlimited, c.limit, c.limit);
        holder.Read(board(inputs(c.body)));
        EXPECT_EQ(indices(*holder.Inputs), c.kept) << c.name;
        // Reading marks the holder changed only when at least one point was kept, so the case that
        // keeps nothing stays unchanged.
        EXPECT_EQ(holder.IsChanged(), !c.kept.empty()) << c.name;
    }
}

TEST(IoPoints, ValuesOfPoints)
{
    Holder holder(true, 0, 0);
    // The unknown Active word rising falls back to Low, while Edge is taken. The escaped ampersand
    // in Label is decoded on reading and escaped again on writing.
    holder.Read(
        board(inputs(input("SurgeSuppressorInputType", "<Active>rising</Active><Label>R&amp;D</Label>") +
                     input("DoorSensorInputType", "<Index>2</Index><Active>Edge</Active>")) +
              "<Outputs><Output xsi:type=\"HeaterOutputType\"><Enabled>1</Enabled></Output>"
              "<Output xsi:type=\"PixelFanOutputType\"><Enabled>true</Enabled><Index>2</Index>"
              "</Output></Outputs>"));
    VpCfg::BaseInputType* point = nullptr;
    ASSERT_TRUE(holder.Inputs->Get(1, &point));
    EXPECT_EQ(point->Active, VpCfg::InputActiveType::Low);
    EXPECT_EQ(point->Label, "R&D");
    VpCfg::BaseOutputType* out = nullptr;
    ASSERT_TRUE(holder.Outputs->Get(1, &out));
    // An output Enabled of 1 reads as false, while true sets it, as the second output shows. The
    // first output lacks an Index and gets 1.
    EXPECT_FALSE(out->Enabled);
    ASSERT_TRUE(holder.Outputs->Get(2, &out));
    EXPECT_TRUE(out->Enabled);
    EXPECT_FALSE(out->IsChanged()) << "reading a point sets no bit";

    // Inputs write Index, Active and Label, and outputs write Enabled, Index and Label. An unset
    // Label is written as an empty element.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Board xmlns=\"" +
                                 std::string(vpxml::kNamespaceUri) + "\" xmlns:Config=\"" +
                                 vpxml::kNamespaceUri + "\" xmlns:xsi=\"" + vpxml::kXsiUri +
                                 "\">\n"
                                 "  <Inputs>\n"
                                 "    <Input xsi:type=\"SurgeSuppressorInputType\">\n"
                                 "      <Index>1</Index>\n"
                                 "      <Active>Low</Active>\n"
                                 "      <Label>R&amp;D</Label>\n"
                                 "    </Input>\n"
                                 "    <Input xsi:type=\"DoorSensorInputType\">\n"
                                 "      <Index>2</Index>\n"
                                 "      <Active>Edge</Active>\n"
                                 "      <Label/>\n"
                                 "    </Input>\n"
                                 "  </Inputs>\n"
                                 "  <Outputs>\n"
                                 "    <Output xsi:type=\"HeaterOutputType\">\n"
                                 "      <Enabled>false</Enabled>\n"
                                 "      <Index>1</Index>\n"
                                 "      <Label/>\n"
                                 "    </Output>\n"
                                 "    <Output xsi:type=\"PixelFanOutputType\">\n"
                                 "      <Enabled>true</Enabled>\n"
                                 "      <Index>2</Index>\n"
                                 "      <Label/>\n"
                                 "    </Output>\n"
                                 "  </Outputs>\n"
                                 "</Board>\n";
    EXPECT_EQ(holder.Written(), expected);
    Holder again(true, 0, 0);
    // Reading the written text back and writing it again gives identical text.
    again.Read(holder.Written());
    EXPECT_EQ(again.Written(), expected);

    Holder empty(true, 0, 0);
    // A holder with no points writes neither list element.
    EXPECT_EQ(empty.Written().find("Inputs"), std::string::npos);
}

TEST(IoPoints, LatchedOutputChangeUntilCleared)
{
    Holder live(true, 0, 0);
    live.Read(board("<Outputs><Output xsi:type=\"HeaterOutputType\"/></Outputs>"));
    live.ClearChangeFlag();
    EXPECT_FALSE(live.IsChanged());

    Holder other(true, 0, 0);
    other.Read(
        board("<Outputs><Output xsi:type=\"HeaterOutputType\"><Enabled>true</Enabled></Output></Outputs>"));
    // The merged Enabled differs from the live value, so the output list latches Changed.
    live.Merge(other);
    EXPECT_TRUE(live.IsChanged());
    EXPECT_TRUE(live.Outputs->Changed);
    // With the point's own mask cleared, the list's latch still reports it.
    (*live.Outputs)[0]->ClearChangeFlag();
    EXPECT_TRUE(live.IsChanged());
    live.ClearChangeFlag();
    EXPECT_FALSE(live.IsChanged());
}

TEST(IoPoints, MergeByPositionOrRebuild)
{
    // Both limits are 3. The first pointer is kept to show that the in-place merge reuses the
    // existing object.
    Holder live(false, 3, 3);
    live.Read(board(inputs(input("GeneralPurposeInputType", point_index(1)) +
                           input("DoorSensorInputType", point_index(2)))));
    VpCfg::BaseInputType* first = (*live.Inputs)[0];
    live.ClearChangeFlag();

    // Same kinds: values copied in place, even an index the list would refuse.
    Holder same(true, 0, 0);
    same.Read(board(inputs(input("GeneralPurposeInputType", point_index(9) + "<Label>x</Label>") +
                           input("DoorSensorInputType", point_index(2)))));
    // The first point keeps its address, and this copy does not set the list's Changed latch.
    live.Merge(same);
    EXPECT_EQ((*live.Inputs)[0], first);
    EXPECT_EQ(indices(*live.Inputs), (std::vector<int>{9, 2}));
    EXPECT_FALSE(live.Inputs->Changed);

    // Kinds differ at the last position: the list is rebuilt through Add.
    Holder other(true, 0, 0);
    other.Read(board(inputs(input("GeneralPurposeInputType", point_index(1)) +
                            input("SurgeSuppressorInputType", point_index(5)))));
    live.Merge(other);
    EXPECT_EQ(indices(*live.Inputs), (std::vector<int>{1})); // 5 is beyond the limit 3
    // Unlike the in-place copy, a rebuild latches Changed.
    EXPECT_TRUE(live.Inputs->Changed);
    // The rebuilt first point reports type value 1, the kind the source read from
    // GeneralPurposeInputType.
    EXPECT_EQ((*live.Inputs)[0]->GetType(), 1);
}

TEST(IoPoints, CopyOfAnUnknownKindBecomesInvalid)
{
    // A subclass that reports type 42, a value the copy does not recognise.
    struct Odd : VpCfg::BaseOutputType
    {
        int GetType() const override { return 42; }
    };
    VpCfg::OutputListType source(true, 0);
    std::unique_ptr<VpCfg::BaseOutputType> odd = std::make_unique<Odd>();
    odd->Index = 3;
    odd->Enabled = true;
    ASSERT_TRUE(source.Add(odd));
    VpCfg::OutputListType copy(true, 0);
    // CopyFrom builds the new point with type 11, carries over Index and Enabled, and sets every
    // change bit on it.
    copy.CopyFrom(source);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0]->GetType(), 11);
    EXPECT_EQ(copy[0]->Index, 3);
    EXPECT_TRUE(copy[0]->Enabled);
    EXPECT_EQ(copy[0]->ChangeFlags, VpCfg::kAllChanged);
}

TEST(IoPoints, CopyFromItselfKeepsEveryPoint)
{
    VpCfg::OutputListType list(true, 0);
    std::unique_ptr<VpCfg::BaseOutputType> point = std::make_unique<VpCfg::CHeaterOutputType>();
    point->Index = 2;
    ASSERT_TRUE(list.Add(point));
    list.Changed = false;
    // Copying a list into itself keeps its single heater point, which reports type 6, and leaves
    // Changed false.
    list.CopyFrom(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetType(), 6);
    EXPECT_EQ(list[0]->Index, 2);
    EXPECT_FALSE(list.Changed);
}

TEST(IoPoints, StreamLoadAndSave)
{
    VpCfg::InputListType list(false, 1);
    // A length of −1 is refused, and Load returns −1.
    ASSERT_EQ(list.Load(inputs(input("GeneralPurposeInputType", point_index(4)) +
                               input("GeneralPurposeInputType", point_index(4)))
                            .c_str(),
                        -1),
              -1);
    const std::string text = inputs(input("GeneralPurposeInputType", point_index(4)) +
                                    input("GeneralPurposeInputType", point_index(4)));
    // Both points are kept although 4 is above the limit 1 and is repeated. The load leaves
    // Changed false.
    ASSERT_EQ(list.Load(text.c_str(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(list.size(), 2u) << "a loaded list skips the validity test";
    EXPECT_FALSE(list.Changed);
    std::stringstream stream;
    // Save returns a positive count and writes Inputs as the root element, with its namespace
    // declaration.
    EXPECT_GT(list.Save(stream), 0);
    EXPECT_NE(stream.str().find("<Inputs xmlns="), std::string::npos);
    EXPECT_EQ(stream.str().find("<Inputs>"), std::string::npos) << "points go straight under the root";
    // Removing an index that exists latches Changed. An absent index returns false.
    EXPECT_TRUE(list.Remove(4));
    EXPECT_TRUE(list.Changed);
    EXPECT_FALSE(list.Remove(7));
}

} // namespace
