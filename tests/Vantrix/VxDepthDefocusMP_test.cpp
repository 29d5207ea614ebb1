// The polygonal-aperture defocus on GL keeps its passes in a float format:
// on float pages each pass draws as usual; on 8-bit pages every pass but the
// last (whose page is the float output) draws into a temporary float page
// that is copied back, and the result still matches the processor within
// the 8-bit pages' rounding. The first pass reads the colour image on two
// inputs (taps filtered, the previous-pass input not): one texture on two
// units keeps the sampling of each.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxDepthDefocusMP.h>

#include <support/GLTestContext.h>

namespace vxdepthdefocusmp_test {

using namespace vxnodetest;

class VxDepthDefocusMPGL : public plexa::test::GLContextTest {};

TEST_F(VxDepthDefocusMPGL, PassesDrawInAFloatFormat)
{
    const NBRect domain = NBRectMake4i(0, 0, 40, 30);
    // A transparent border of four pixels, so that reads beyond the pixels
    // held agree on both renderers.
    Pixels in = randomPixels(domain, 5);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 4 || y < 4 || x >= 36 || y >= 26)
                in.v[std::size_t(y * 40 + x)] = NBVec4f{};
    VxDofInfo info;
    info.aperture = 3.0f;
    info.focalDistanceNear = 10.0f;
    info.focalDistanceFar = 10.0f;
    // Every pixel 30 from the eye: taps scaled by (30 − 10) / 30, so no
    // tap falls on a pixel boundary, where the renderers may round apart.
    KWMatrix44Tmpl<double> flat;
    flat[0][0] = flat[1][1] = 0.0;
    flat[2][3] = -30.0;
    NBRef<NBNode> g = VxDepthDefocusMP::buildGraph(sourceOf(in), info, flat);
    int passes = 0;
    for (NBNode* n = g.get(); n && std::string(n->GetClassName()) == "VxDepthDefocusMP"; n = n->GetInput(1)) {
        n->SetFilter(1); // taps read bilinearly on both renderers
        ++passes;
    }
    ASSERT_GE(passes, 2) << "a kernel of radius 3 takes more than 23 taps";
    const Pixels cpu = renderPixelsCPU(g.get(), domain);

    // The pages the source upload draws itself, on float pages.
    int uploads = -1;
    struct Case {
        NBFormat pages;
        int selfDrawnPasses;
        float tolerance;
    };
    for (const Case& c : {Case{kNBFormatRGBAFloat, 0, 1e-4f}, Case{kNBFormatRGBAHalf, 0, 4e-3f},
                          Case{kNBFormatRGBA8, passes - 1, 3.0f / 255.0f}}) {
        SCOPED_TRACE(int(c.pages));
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetOption(19, c.pages);
        const Pixels out = renderPixels(gl.get(), g.get(), domain);
        if (uploads < 0)
            uploads = gl->GetLastStats().selfDrawnPages;
        EXPECT_EQ(gl->GetLastStats().selfDrawnPages - uploads, c.selfDrawnPasses);
        EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
        EXPECT_LT(maxDifference(out, cpu), c.tolerance);
    }
}

} // namespace vxdepthdefocusmp_test
