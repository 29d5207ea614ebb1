// Field inputs by field mode and output height parity, and the rows each
// field lands on in the joined frame, for both kinds of field renders.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/QVFieldCombiner.h>

#include <nimbrel/nodes/NBSolidColor.h>

namespace {

using namespace vxnodetest;

struct FieldCase {
    int mode;
    int height;
    int first;
    int second;
};

const FieldCase kFieldCases[] = {
    {1, 36, 0, 1}, // even height: mode 1 first field on input 0
    {2, 36, 1, 0}, // even height: mode 2 the reverse
    {1, 35, 1, 0}, // odd height swaps
    {2, 35, 0, 1},
};

TEST(QVFieldCombiner, InputsByModeAndHeightParity)
{
    for (const FieldCase& c : kFieldCases) {
        const QVFieldCombiner::Inputs in = QVFieldCombiner::inputsFor(c.mode, c.height);
        EXPECT_EQ(in.first, c.first) << c.mode << ", " << c.height;
        EXPECT_EQ(in.second, c.second) << c.mode << ", " << c.height;
    }
}

TEST(QVFieldCombiner, TheFirstFieldLandsOnTheRowsOfItsInput)
{
    // The first field is red, the second blue; input 0 shows on odd rows.
    NBRef<NBNode> first(new NBSolidColor(1, 0, 0, 1));
    NBRef<NBNode> second(new NBSolidColor(0, 0, 1, 1));
    for (const bool half : {false, true})
        for (const FieldCase& c : kFieldCases) {
            NBRef<NBNode> joined = QVFieldCombiner::combine(first.get(), second.get(), c.mode, c.height, half);
            EXPECT_STREQ(joined->GetClassName(), half ? "NbcCombineFields" : "NbcCombineFullHeightFields");
            const Pixels out = renderPixelsCPU(joined.get(), NBRectMake4i(0, 0, 4, c.height));
            for (int y = 0; y < c.height; ++y) {
                const int input = y % 2 == 1 ? 0 : 1;
                const float red = input == c.first ? 1.0f : 0.0f;
                ASSERT_EQ(out.at(2, y).x, red) << c.mode << ", " << c.height << ", row " << y << (half ? " half" : "");
                ASSERT_EQ(out.at(2, y).z, 1.0f - red) << c.mode << ", " << c.height << ", row " << y;
            }
        }
}

} // namespace
