// Inputs: video types, defaults and flags.
#include "status/inputs.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace VpSts;
using vpsts_test::parse_into;
using vpsts_test::written;

// Loads a list of inputs of several kinds and checks the video type default, how flags read, and
// the fixed order in which an analog input writes its elements. Only three of the four listed
// inputs are kept, because the last one names its kind with a plain type attribute.
TEST(Inputs, VideoTypeDefaultsAndFlags)
{
    CInputList list;
    parse_into(list, vpsts_test::list_of("Inputs",
                                         "<Input number=\"1\" xsi:type=\"AnalogType\"><Index>-3</Index>"
                                         "<Locked>true</Locked><Active>1</Active></Input>"
                                         "<Input number=\"2\" xsi:type=\"DigitalType\"><Type>S-Video</Type>"
                                         "</Input><Input xsi:type=\"PlayerType\"/><Input type=\"TV\"/>"));
    ASSERT_EQ(list.size(), 3u);
    auto* analog = dynamic_cast<CAnalogInput*>(list[0]);
    ASSERT_NE(analog, nullptr);
    // The analog input has no Type element, so it keeps the DVI default.
    EXPECT_EQ(analog->Type, VideoInputType::DVI);
    EXPECT_EQ(analog->Index, -3);
    EXPECT_TRUE(analog->Locked);
    // Active holds 1, not true, so it reads false.
    EXPECT_FALSE(analog->Active);
    EXPECT_EQ(dynamic_cast<CVideoInput*>(list[1])->Type, VideoInputType::SVideo);
    EXPECT_EQ(list[2]->GetType(), InputType::Player);

    const std::string text = written(*analog, "Input");
    EXPECT_NE(text.find("<Input number=\"1\" xsi:type=\"AnalogType\"><Index>-3</Index><Locked>true</Locked>"
                        "<Active>false</Active><Frozen>false</Frozen><Blank>false</Blank><TotalSize>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("</Stat><Type>DVI</Type></Input>"), std::string::npos) << text;
    // A Type set by casting a raw value is written by that value's name.
    analog->Type = static_cast<VideoInputType>(6);
    EXPECT_NE(written(*analog, "Input").find("<Type>Composite</Type>"), std::string::npos);
}
