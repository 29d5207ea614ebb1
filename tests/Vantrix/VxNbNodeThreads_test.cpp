// The tiles of one generated node rendered on four worker threads at once
// give exactly what one thread gives (run under the thread sanitizer too).

#include "VxNodeTestSupport.h"

#include <Vantrix/NbcSolidRendererBumpMap.h>
#include <Vantrix/VxDepthDefocus.h>
#include <Vantrix/VxNbDepthDefocusMP.h>
#include <Vantrix/VxNbDepthGaussianPlanar.h>
#include <Vantrix/VxNbDepthResample.h>
#include <Vantrix/VxNbGradientMix.h>
#include <Vantrix/VxNbSeamVoronoi.h>
#include <Vantrix/VxNbShadowPCSS.h>
#include <Vantrix/VxNbShadowSoft.h>

#include <nimbrel/core/NBOptions.h>

namespace vxnbnodethreads_test {

using namespace vxnodetest;

/// Four tiles across and two down.
const NBRect kArea = NBRectMake4i(0, 0, 900, 400);

// Each call makes its own renderer, so the runs with one and four cores share the node but no
// renderer state.
Pixels render(NBNode* node, int cores)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, cores);
    return renderPixels(r.get(), node, kArea);
}

TEST(VxNbConcurrentTiles, FourWorkersAgreeWithOne)
{
    // The noise reaches 30 pixels beyond the rendered area on every side, so filters that sample
    // around a pixel find data at the picture's edges as well.
    Pixels a = randomPixels(NBRectMake4i(-30, -30, 930, 430), 201);
    Pixels b = randomPixels(NBRectMake4i(-30, -30, 930, 430), 202);
    // The third row gives the depth 0.05·x + 0.02·y + 10, from 10 at the top left to 63 at the
    // bottom right. Along the top edge it passes the focal range 20 to 25 between x = 200 and x =
    // 300, so sharp and blurred pixels both occur.
    KWMatrix44Tmpl<double> m;
    m[2][0] = 0.05;
    m[2][1] = 0.02;
    m[2][3] = 10;
    VxDofInfo info;
    info.focalDistanceNear = 20;
    info.focalDistanceFar = 25;
    info.aperture = 8;

    NBRef<VxNbDepthGaussianPlanar> gauss = NBMakeRef<VxNbDepthGaussianPlanar>();
    gauss->SetInput(0, sourceOf(a));
    // The offsets fill a 3 by 3 grid row by row, without its last corner (1, 1): k = 7 gives (0,
    // 1). The division k / 3 must stay in integers to give the row.
    for (int k = 0; k < 8; ++k)
        gauss->SetParameter(k, float(k % 3) - 1, float(k / 3) - 1, 0, 0);
    gauss->SetParameter(8, 20, 25, 40, 0);
    gauss->SetParameter(9, 0.05f, 0, 0, 0);
    gauss->SetParameter(10, 0.02f, 0, 0, 0);
    gauss->SetParameter(12, 10, 1, 0, 0);
    gauss->SetParameter(13, 40, 40, 0, 0);

    NBRef<VxNbDepthDefocusMP> mp = NBMakeRef<VxNbDepthDefocusMP>();
    mp->SetInput(0, sourceOf(a));
    mp->SetInput(1, sourceOf(b));
    // Five offsets to a row, with three in the last; the 23 equal fourth components add up to 1.
    for (int k = 0; k < 23; ++k)
        mp->SetParameter(k, float(k % 5) - 2, float(k / 5) - 2, 0, 1.0f / 23);
    mp->SetParameter(24, 20, 25, 40, 8);
    mp->SetParameter(25, 0, 0, 0.05f, 0);
    mp->SetParameter(26, 0, 0, 0.02f, 0);
    mp->SetParameter(28, 0, 0, 10, 1);

    NBRef<VxNbShadowSoft> soft = NBMakeRef<VxNbShadowSoft>(sourceOf(a), sourceOf(b), KWWorkingColorVector(0, 0, 0, 1), false);
    KWMatrix44Tmpl<double> light;
    light[2][3] = 2;
    NBRef<VxNbShadowPCSS> pcss = NBMakeRef<VxNbShadowPCSS>(3, false, light, m);
    NBRef<NbcSolidRendererBumpMap> bump = NBMakeRef<NbcSolidRendererBumpMap>();
    bump->SetInput(0, sourceOf(a));
    bump->SetParameter(0, 2, 0, 0, 0);
    bump->SetParameter(2, 0.3f, 0.5f, 0.2f, 0);

    const std::vector<NBRef<NBNode>> nodes = {gauss, mp, VxDepthDefocus::buildGraph(sourceOf(a), info, m), soft,
                                              pcss, bump};
    for (const NBRef<NBNode>& node : nodes) {
        const Pixels one = render(node.get(), 1);
        const Pixels four = render(node.get(), 4);
        // The difference must be exactly zero: a pixel may not depend on which worker computed it
        // or on the order of the tiles, and a tolerance could hide state shared between threads.
        EXPECT_EQ(maxDifference(one, four), 0.0f) << node->GetClassName();
    }
}

} // namespace vxnbnodethreads_test
