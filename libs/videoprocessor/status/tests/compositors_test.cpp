// Compositors: the source word outside its table.
#include "status/compositors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

// Source 12 lies outside the word table and is written as "Video". A known word is read even
// without a number attribute, while an unknown word leaves the previous Source unchanged.
TEST(Compositors, SourceOutsideTheTableWritesVideo)
{
    CCompositor compositor;
    compositor.Source = static_cast<CompositorSourceType>(12);
    EXPECT_EQ(written(compositor, "Compositor"),
              "<Compositor number=\"0\"><Source>Video</Source></Compositor>");
    parse_into(compositor, "<Compositor number=\"4\"><Source>TKRFRenderer</Source></Compositor>");
    EXPECT_EQ(compositor.Source, CompositorSourceType::TKRFRenderer);
    parse_into(compositor, "<Compositor><Source>Nothing</Source></Compositor>");
    EXPECT_EQ(compositor.Source, CompositorSourceType::TKRFRenderer);
}
