// The golden images of the nodes a person checks by eye (gradients, blur,
// blends, cube faces to equirect), rendered on the GL renderer into 8-bit
// RGBA and compared with the same PNGs as the CPU path (tests/data/nimbrel),
// as support/GoldenImage.h says: the float results agree to well under 1e-3,
// so only the rounding of a value lying on a step of the 8-bit conversion can
// differ. The CPU renders are the ones written in update mode.

#include "NBGLTestSupport.h"
#include "../NBGoldenScenes.h"

#include <kernwell/KWColorSpaceHandle.h>

namespace nbglgolden_test {

using namespace nbgolden;

class NBGLGoldenTest : public nbtest::NBGLTest {};

TEST_F(NBGLGoldenTest, ImagesPeopleCheckByEyeOnGL)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    for (const Golden& g : goldens()) {
        NBRef<NBNode> node = g.make();
        auto bitmap = std::make_shared<KWBitmap>(W, H, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRectMake4i(0, 0, W, H);
        out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
        ASSERT_EQ(gl->RenderNode(out), 0) << g.name;
        EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << g.name;
        if (!plexa::test::updatingGoldenImages())
            plexa::test::expectGoldenImage(*bitmap, goldenPath(g.name), g.name);
    }
}

} // namespace nbglgolden_test
