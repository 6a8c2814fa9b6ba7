// Compositors and channels: source words, defaults, merges by position or
// anew, and the single-element loads through a temporary.

#include "config/channels.h"
#include "config/compositors.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using vpcfg_test::load;
using vpcfg_test::text_of;

// Checks compositor and channel lists. A compositor's Source is read from a fixed set of words and
// defaults to Video. Lists merge by position when their lengths agree and are rebuilt otherwise.
// Load on a single item reads into a default-constructed temporary instead of onto the existing
// values. Channels are checked against the same read, merge and single-item load rules, and also
// for how signed and absent fields are written.
TEST(Compositors, SourceWordsDefaultsAndChanges)
{
    VpCfg::CCompositorList list;
    ASSERT_EQ(load(list, "<Compositors><Compositor number='1'/>"
                         "<Compositor number='2'><Source>Overlay</Source><Source>Blank</Source></Compositor>"
                         "<Compositor number='2'><Source>blank</Source></Compositor></Compositors>"),
              0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Source, VpCfg::CompositorVideo);
    EXPECT_FALSE(list[0]->IsChanged()); // new and still "Video"
    EXPECT_TRUE(list.IsChanged());
    EXPECT_EQ(list[1]->Source, VpCfg::CompositorBlank); // last wins, unknown text leaves it
    EXPECT_NE(text_of(list).find("<Source>Video</Source>"), std::string::npos);

    list.ClearChangeFlag();
    ASSERT_EQ(load(list, text_of(list)), 0);
    // Reading back the written text, Source words included, changes nothing.
    EXPECT_FALSE(list.IsChanged());

    list[0]->Source = 9;
    EXPECT_EQ(list[0]->GetSourceString(), "");
    // A Source outside the known words gives an empty string but is still written as Video.
    EXPECT_NE(text_of(*list[0]).find("<Source>Video</Source>"), std::string::npos);
    list[0]->Source = VpCfg::CompositorTKRFRenderer;
    EXPECT_EQ(list[0]->GetSourceString(), "TKRFRenderer");
}

TEST(Compositors, MergesByPositionOrCopies)
{
    VpCfg::CCompositorList two, three;
    ASSERT_EQ(load(two, "<C><Compositor number='1'/><Compositor number='2'/></C>"), 0);
    ASSERT_EQ(load(three, "<C><Compositor number='5'><Source>Alpha</Source></Compositor>"
                          "<Compositor number='6'/><Compositor number='7'/></C>"),
              0);
    two.ClearChangeFlag();
    VpCfg::CCompositorList same;
    ASSERT_EQ(load(same, "<C><Compositor number='1'/><Compositor number='3'><Source>Chroma</Source>"
                         "</Compositor></C>"),
              0);
    VpCfg::CCompositor* first = two[0];
    two += same;
    // Equal lengths merge item by item. The first item keeps its pointer and its values, the
    // second takes number 3 and Chroma and is flagged, and no item is added or removed.
    EXPECT_EQ(two[0], first);
    EXPECT_EQ(two.ChangeFlags, 0u);
    EXPECT_FALSE(two[0]->IsChanged());
    EXPECT_TRUE(two[1]->IsChanged());
    EXPECT_EQ(two[1]->Number, 3u);

    two += three;
    ASSERT_EQ(two.size(), 3u);
    // Lengths 2 and 3 differ, so the list is rebuilt from three and its first item now reads
    // Alpha.
    EXPECT_EQ(two.ChangeFlags, VpCfg::kAllChanged);
    EXPECT_EQ(two[0]->Source, VpCfg::CompositorAlpha);
}

TEST(Compositors, LoadThroughATemporary)
{
    vpcfg_test::TempDir dir;
    VpCfg::CCompositor compositor;
    compositor.Source = VpCfg::CompositorBlank;
    EXPECT_EQ(compositor.Load(dir.file("missing").c_str()), VpCfg::ResultCode::FileUnreadable);
    // A failed file read leaves the item untouched.
    EXPECT_EQ(compositor.Source, VpCfg::CompositorBlank);
    const std::string text = "<Compositor number='4'/>";
    ASSERT_EQ(compositor.Load(text.data(), static_cast<unsigned>(text.size())), 0);
    EXPECT_EQ(compositor.Source, VpCfg::CompositorVideo); // the defaults of the temporary
    EXPECT_EQ(compositor.Number, 4u);
}

TEST(Channels, ReadWriteAndMerge)
{
    VpCfg::CChannelList list;
    ASSERT_EQ(load(list, "<Channels><Channel number='1'><UserName>Main</UserName><Input>-1</Input>"
                         "<SourceArea><Top>1</Top><Left>2</Left><Height>3</Height><Width>4</Width>"
                         "</SourceArea></Channel></Channels>"),
              0);
    ASSERT_EQ(list.size(), 1u);
    VpCfg::CChannel& channel = *list[0];
    EXPECT_EQ(channel.Input, -1);
    EXPECT_EQ(channel.SourceArea.Width, 4u);
    const std::string text = text_of(list);
    // Input -1 is written as 4294967295, so the field is written unsigned, and TargetArea is
    // written even though the text had none.
    EXPECT_NE(text.find("<Input>4294967295</Input>"), std::string::npos);
    EXPECT_NE(text.find("<TargetArea>"), std::string::npos);

    // An empty name and a missing rectangle keep what is there; Load starts
    // from the defaults instead.
    list.ClearChangeFlag();
    ASSERT_EQ(load(list, "<Channels><Channel number='1'><UserName/><Input>-1</Input></Channel></Channels>"),
              0);
    EXPECT_EQ(channel.UserName, "Main");
    EXPECT_EQ(channel.SourceArea.Width, 4u);
    EXPECT_FALSE(list.IsChanged());
    const std::string lone = "<Channel number='1'><UserName/><Input>-1</Input></Channel>";
    // The lone element has no SourceArea, so the width of 0 comes from the defaults, and the item
    // is flagged as changed.
    ASSERT_EQ(channel.Load(lone.data(), static_cast<unsigned>(lone.size())), 0);
    EXPECT_EQ(channel.UserName, "");
    EXPECT_EQ(channel.SourceArea.Width, 0u);
    EXPECT_TRUE(channel.IsChanged());

    VpCfg::CChannelList two;
    ASSERT_EQ(load(two, "<Channels><Channel number='1'/><Channel number='2'/></Channels>"), 0);
    list.ClearChangeFlag();
    list += two;
    EXPECT_EQ(list.size(), 2u);
    // One item against two means a rebuild; the second merge, with equal content, changes nothing.
    EXPECT_EQ(list.ChangeFlags, VpCfg::kAllChanged);
    list.ClearChangeFlag();
    list += two;
    EXPECT_FALSE(list.IsChanged());
}

} // namespace
