// Depth-of-field blurs: the camera helpers, the polygonal aperture, the
// separable chain and the choice of graph.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDepthBlur.h>
#include <Vantrix/VxDepthDefocusMP.h>
#include <Vantrix/VxDepthGaussian.h>
#include <Vantrix/VxDepthGaussianPlanar.h>
#include <Vantrix/VxDofCamera.h>
#include <Vantrix/VxNbDOF.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/nodes/NBGamma.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include "VxAgentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vxdepthblur_test {

using Matrix = KWMatrix44Tmpl<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// A frame camera 40 units in front of the plane z = 0, which it frames 1:1
/// over 80 pixels; its focal distance is 40.
KWPtr<VxSimpleCamera> frameCamera()
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    // Half of the 80-unit filmback over the tangent of half the angle, 40 / tan 45°, gives the
    // focal distance of 40. The expected depths and radii below rest on these two numbers, so
    // changing either one moves them.
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(80, 80));
    return camera;
}

VxRenderParameters parameters(VxCamera* camera)
{
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.camera = camera;
    return p;
}

TEST(VxDofCamera, FillsTheFocusRangeFromTheCamera)
{
    struct Case {
        const char* what;
        double offset, nearRange, farRange;
        bool infinite;
        float wantNear, wantFar;
    };
    // The camera focuses at 40; an offset of −30 moves the focus to 10.
    const Case cases[] = {
        {"an infinite far range at focus 10", -30, 2, 5, true, 8, 1e7f},
        {"a near range beyond the focus", -30, 15, 5, false, 0, 15},
        {"plain ranges at focus 40", 0, 10, 20, false, 30, 60},
    };
    for (const Case& c : cases) {
        KWPtr<VxSimpleCamera> camera = frameCamera();
        camera->setDOFOffset(c.offset);
        camera->setDOFNear(c.nearRange);
        camera->setDOFFar(c.farRange);
        camera->setDOFFarInfinite(c.infinite);
        camera->setAperture(7);
        camera->setDOFFilterSides(6);
        camera->setDOFFilter(1);
        camera->setDOFFilterShape(1);
        camera->setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
        VxDofInfo info;
        // Starts with values unlike those expected after a reset, so the last two checks of the
        // loop can tell a field that was reset from one that was kept.
        info.rect = NBRectMake4i(0, 0, 5, 5);
        info.extent.maxRadius = 3;
        setVxDofInfoFromCamera(info, camera.get());
        EXPECT_FLOAT_EQ(info.focalDistanceNear, c.wantNear) << c.what;
        EXPECT_NEAR(info.focalDistanceFar, c.wantFar, c.wantFar * 1e-6) << c.what;
        EXPECT_FLOAT_EQ(info.focalDistance, static_cast<float>(40 + c.offset)) << c.what;
        EXPECT_EQ(info.aperture, 7.0f);
        EXPECT_EQ(info.filterSides, 6.0f);
        EXPECT_EQ(info.filter, 1);
        EXPECT_EQ(info.filterShape, 1);
        EXPECT_EQ(info.depthMode, 1);
        EXPECT_EQ(info.rect, NBRectInfinite()) << "the record is reset";
        EXPECT_EQ(info.extent.maxRadius, 3.0f) << "the extent is kept";
    }
    VxDofInfo none;
    none.aperture = 3;
    setVxDofInfoFromCamera(none, nullptr);
    EXPECT_EQ(none.aperture, 10.0f);
    EXPECT_EQ(none.focalDistanceNear, 1000.0f) << "the default focus, ranges 0";
    EXPECT_EQ(none.focalDistanceFar, 1000.0f);
}

TEST(VxDofCamera, EyeSpaceTransform)
{
    KWPtr<VxSimpleCamera> camera = frameCamera();
    struct Case {
        const char* what;
        bool withCamera;
        Matrix objectToWorld;
        double wantZ;
    };
    Matrix fiveAway;
    // The translation (3, 4, 0) has length 5. Without a camera that length becomes the depth, and
    // the loop below also expects the 3 and the 4 to be gone from the x and y entries.
    fiveAway[0][3] = 3;
    fiveAway[1][3] = 4;
    Matrix nearer; // 35 in front of the camera at 40
    nearer[2][3] = 5;
    const Case cases[] = {
        {"an object 5 from the eye, no camera", false, fiveAway, -5},
        {"the world origin seen from the camera", true, Matrix(), -40},
        {"an object 35 in front of the camera", true, nearer, -35},
    };
    for (const Case& c : cases) {
        const VxRenderParameters p = parameters(c.withCamera ? camera.get() : nullptr);
        VxAgent agent(p, false);
        agent.objectToWorld = &c.objectToWorld;
        const Matrix m = CalcEyeSpaceTransform(agent, true);
        // All sixteen entries are compared: the identity except for row 2, column 3, which holds
        // the eye depth, negative in front of the eye.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(m[r][k], r == 2 && k == 3 ? c.wantZ : (r == k ? 1.0 : 0.0), 1e-9)
                    << c.what << " at " << r << "," << k;
    }
    // Not object-relative: pixels of a root agent at the origin of a camera
    // 40 away map to eye depth −40.
    const VxRenderParameters p = parameters(camera.get());
    VxAgent agent(p, false);
    // The matrix may leave w other than 1, so z is divided by w. Only the size of the depth is
    // compared, not its sign.
    const KWVector4<double> e = CalcEyeSpaceTransform(agent, false).transform(KWVector4<double>(0, 0, 0, 1));
    EXPECT_NEAR(std::fabs(e.z / e.w), 40, 1e-9);
}

TEST(VxDepthDefocusMP, KernelRadiusAndSides)
{
    // The radius is the aperture held between 1 and 32: 0.5 and −3 rise to 1, 40 drops to 32.
    const struct {
        float aperture, radius;
    } radii[] = {{0.5f, 1}, {1, 1}, {10, 10}, {40, 32}, {-3, 1}};
    for (const auto& c : radii)
        EXPECT_EQ(VxDepthDefocusMP::kernelRadius(c.aperture), c.radius) << c.aperture;
    // Zero, negative and NaN side counts fall back to 100, nearly a circle, while large ones stop
    // at 1000, infinity included. NaN needs care in a rewrite: ordered comparisons with it are
    // false, so a plain clamp could let it through.
    const struct {
        float sides, want;
    } sides[] = {{-1, 100}, {0, 100}, {kNaN, 100}, {6, 6}, {1000, 1000}, {1e7f, 1000}, {kInf, 1000}};
    for (const auto& c : sides)
        EXPECT_EQ(VxDepthDefocusMP::outlineSides(c.sides), c.want) << c.sides;
}

TEST(VxDepthDefocusMP, KernelCoversTheApertureOutline)
{
    // The raw weights count covered eighths of a pixel: their sum is the
    // outline's area, (n/2)·s²·sin(2π/n) for n sides of vertex radius s = 8R.
    const struct {
        float aperture, sides;
    } cases[] = {{10, 4}, {10, 6}, {10, 100}, {20, 100}, {4, 5}, {10, -1}, {10, 0}, {10, kNaN}};
    for (const auto& c : cases) {
        const VxDepthDefocusMP::Kernel k = VxDepthDefocusMP::makeKernel(c.aperture, c.sides);
        const double n = VxDepthDefocusMP::outlineSides(c.sides);
        const double s = 8.0 * k.radius;
        // For aperture 10 and 4 sides, s is 80 and the area 4 / 2 · 80² · sin 90° = 12800 covered
        // cells.
        const double area = n / 2 * s * s * std::sin(2 * kPi / n);
        double sum = 0, sumX = 0, sumY = 0;
        for (const auto& t : k.taps) {
            sum += t.weight;
            sumX += t.weight * t.x;
            sumY += t.weight * t.y;
            EXPECT_LE(std::fabs(t.x), k.radius) << c.sides;
            EXPECT_LE(std::fabs(t.y), k.radius) << c.sides;
        }
        // Counting whole cells goes wrong only along the edge, so the tolerance is 1.5 times the
        // outline's perimeter, 2·n·s·sin(π/n). The square of aperture 10 has a perimeter of about
        // 453, which allows about 679 either way out of 12800.
        EXPECT_NEAR(sum, area, 2 * n * s * std::sin(kPi / n) * 1.5) << c.aperture << " " << c.sides;
        EXPECT_NEAR(sumX / sum, 0, 1) << "centred";
        EXPECT_NEAR(sumY / sum, 0, 1) << "centred";
    }
    // Four sides give a square (standing on a corner): about 2/π of the disk.
    const auto weight = [](const VxDepthDefocusMP::Kernel& k) {
        double s = 0;
        for (const auto& t : k.taps)
            s += t.weight;
        return s;
    };
    EXPECT_NEAR(weight(VxDepthDefocusMP::makeKernel(10, 4)) / weight(VxDepthDefocusMP::makeKernel(10, 100)),
                2 / kPi, 0.03);
}

TEST(VxDepthDefocusMP, PassesOfAtMost23Taps)
{
    NBRef<NBNode> colour(new NBSolidColor(1, 0, 0, 1));
    VxDofInfo info;
    info.aperture = 3;
    info.focalDistanceNear = 30;
    info.focalDistanceFar = 50;
    info.filterSides = 6;
    // Has to use the same aperture and side count as the record, since its tap count predicts how
    // many passes the graph holds.
    const VxDepthDefocusMP::Kernel k = VxDepthDefocusMP::makeKernel(3, 6);
    // Rounds up: 23 taps give 45 / 23 = 1 pass, 24 give 46 / 23 = 2.
    const size_t want = (k.taps.size() + 22) / 23;
    ASSERT_GT(want, 1u);
    NBRef<NBNode> g = VxDepthDefocusMP::buildGraph(colour, info, Matrix());
    std::vector<VxDepthDefocusMP*> passes;
    // Walks back from the last pass through input 1, the previous pass. The first pass has the
    // colour there too, which ends the walk, and inserting at the front puts the passes in drawing
    // order.
    for (NBNode* n = g.get(); n != colour.get(); n = n->GetInput(1)) {
        auto* p = dynamic_cast<VxDepthDefocusMP*>(n);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetInput(0), colour.get()) << "every pass reads the colour";
        passes.insert(passes.begin(), p);
    }
    ASSERT_EQ(passes.size(), want);
    double total = 0;
    for (size_t i = 0; i < passes.size(); ++i) {
        float v[4];
        // The flag is 0 on the first pass, which has no earlier result to build on, and 1 on the
        // others; it has to agree with firstPass().
        passes[i]->GetParameter(23, v);
        EXPECT_EQ(v[0], i == 0 ? 0.0f : 1.0f);
        EXPECT_EQ(passes[i]->firstPass(), i == 0);
        passes[i]->GetParameter(24, v);
        EXPECT_EQ(v[0], 30.0f);
        EXPECT_EQ(v[1], 50.0f);
        EXPECT_EQ(v[2], 3.0f);
        EXPECT_EQ(v[3], 3.0f) << "the kernel radius";
        // Reads all 23 slots on each pass. The last pass may have fewer taps than slots, and the
        // sum comes to 1 only if the slots left over carry no weight.
        for (int t = 0; t < 23; ++t) {
            passes[i]->GetParameter(t, v);
            total += v[3];
        }
    }
    EXPECT_NEAR(total, 1.0, 1e-5) << "weights normalised over all passes";
    // Regions: only the first pass grows what it defines.
    const NBRect r = NBRectMake4i(0, 0, 10, 10);
    // The kernel radius of 3 is added on each side. Later passes draw over the same domain, so
    // growing it again would add 3 pixels per pass for nothing.
    EXPECT_EQ(passes[0]->GetDOD(nullptr, 0, r), NBRectMake4i(-3, -3, 13, 13));
    EXPECT_EQ(passes[1]->GetDOD(nullptr, 0, r), r);
    // Taps reach 3 pixels into the colour on input 0, while the previous pass on input 1 is read
    // pixel for pixel. An index past these two gets a null rectangle.
    EXPECT_EQ(passes[1]->GetROI(nullptr, 0, r), NBRectMake4i(-3, -3, 13, 13));
    EXPECT_EQ(passes[1]->GetROI(nullptr, 1, r), r);
    EXPECT_TRUE(NBRectIsNull(passes[1]->GetROI(nullptr, 2, r)));

    // An aperture or focus that is not a number leaves the layer sharp.
    for (float bad : {kNaN, kInf}) {
        VxDofInfo a = info;
        a.aperture = bad;
        EXPECT_EQ(VxDepthDefocusMP::buildGraph(colour, a, Matrix()).get(), colour.get());
        VxDofInfo f = info;
        f.focalDistance = f.focalDistanceNear = bad;
        EXPECT_EQ(VxDepthDefocusMP::buildGraph(colour, f, Matrix()).get(), colour.get());
    }
}

// Tap offsets in units of the pass's step, one row for each pair of passes. Each row is symmetric
// and ends with its widest tap, which the reach computed below relies on.
const float rows[4][8] = {{-3, -2, -1, 0, 0, 1, 2, 3},
                          {-8, -6, -4, -2, 2, 4, 6, 8},
                          {-14, -12, -8, -4, 4, 8, 12, 14},
                          {-8, -4, -2, -1, 1, 2, 4, 8}};

TEST(VxDepthGaussian, EightPassesShareOneExtent)
{
    NBRef<NBNode> colour(new NBSolidColor(1, 1, 1, 1));
    Matrix screenToEye; // every pixel about 30 from the eye: radius (40 − 30)·12 / 30 = 4
    screenToEye[0][0] = screenToEye[1][1] = 0;
    screenToEye[2][3] = -30;
    VxDofInfo info;
    info.aperture = 12;
    info.focalDistanceNear = info.focalDistanceFar = 40;
    info.nearPlane = 1;
    for (int mode : {0, 1}) {
        info.depthMode = mode;
        NBRef<NBNode> g = VxDepthGaussian::buildGraph(colour, info, screenToEye);
        std::vector<NBNode*> passes;
        for (NBNode* n = g.get(); n != colour.get(); n = n->GetInput(0))
            passes.insert(passes.begin(), n);
        ASSERT_EQ(passes.size(), 8u);
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_STREQ(passes[k]->GetClassName(), mode == 0 ? "VxDepthGaussian" : "VxDepthGaussianPlanar");
            for (int i = 0; i < 8; ++i) {
                float v[4];
                passes[k]->GetParameter(i, v);
                // Even passes spread along x and odd ones along y, two to a row: passes 4 and 5
                // both use row 2, ending in 14.
                const float tap = rows[k / 2][i];
                EXPECT_EQ(v[0], k % 2 == 0 ? tap : 0.0f) << "pass " << k << " tap " << i;
                EXPECT_EQ(v[1], k % 2 == 0 ? 0.0f : tap) << "pass " << k << " tap " << i;
            }
        }
        // Asking the domains from the first pass on: the first works out the
        // extent, the others read it; all carry it as a parameter.
        NBRect r = NBRectMake4i(0, 0, 20, 20);
        const int extentIndex = mode == 0 ? 9 : 13;
        for (size_t k = 0; k < 8; ++k) {
            const NBRect grown = passes[k]->GetDOD(nullptr, 0, r);
            float v[4];
            passes[k]->GetParameter(extentIndex, v);
            // The tolerance matters: if the distance counts w = 1, it is sqrt(30² + 1) = 30.017
            // and the radius 3.991 instead of 4.
            EXPECT_NEAR(v[3], 4.0f, 0.02f) << "pass " << k;
            // ceil(4 / 24) = 1 times the pass's widest taps
            const int reach = static_cast<int>(rows[k / 2][7]);
            const bool horizontal = k % 2 == 0;
            EXPECT_EQ(grown.Width() - r.Width(), horizontal ? 2 * reach : 0) << "pass " << k;
            EXPECT_EQ(grown.Height() - r.Height(), horizontal ? 0 : 2 * reach) << "pass " << k;
            // Each pass is given the domain the one before it defined. The reaches 3, 8, 14 and 8
            // add up to 33 pixels per side, so 20 x 20 ends as 86 x 86.
            r = grown;
        }
    }
}

TEST(VxDepthBlur, ChoosesTheGraphByTheCamerasFilter)
{
    NBRef<NBNode> colour(new NBSolidColor(1, 1, 1, 1));
    struct Case {
        int filter, shape;
        const char* want;
    } cases[] = {
        {0, 0, "VxDepthGaussian"},
        {1, 0, "VxNbDOF"},
        {1, 1, "VxDepthDefocusMP"},
        {2, 0, "VxDepthDefocusMP"},
        {3, 0, "VxDepthGaussian"},
    };
    // Filter 1 is the one case here where the shape decides: 0 takes VxNbDOF and 1 the polygonal
    // passes. Filter 3 gets the same graph as filter 0.
    for (const Case& c : cases) {
        KWPtr<VxSimpleCamera> camera = frameCamera();
        camera->setDOFFilter(c.filter);
        camera->setDOFFilterShape(c.shape);
        camera->setAperture(5);
        const VxRenderParameters p = parameters(camera.get());
        VxAgent agent(p, false);
        KWPtr<VxDepthBlur> blur(new VxDepthBlur());
        NBRef<NBNode> g = blur->makeGraph(agent, colour);
        ASSERT_TRUE(g);
        EXPECT_STREQ(g->GetClassName(), "NBGamma");
        NBNode* inner = g->GetInput(0);
        ASSERT_TRUE(inner);
        EXPECT_STREQ(inner->GetClassName(), c.want) << c.filter << "/" << c.shape;
        EXPECT_EQ(blur->dofInfo.aperture, 5.0f) << "a pixel scale of 1";
    }
    KWPtr<VxDepthBlur> blur(new VxDepthBlur());
    const VxRenderParameters none = parameters(nullptr);
    VxAgent a(none, false);
    // A missing camera or node gives a null graph, unlike an unusable aperture below, which gives
    // the colour node back without even the gamma node around it.
    EXPECT_FALSE(blur->makeGraph(a, colour)) << "no camera";
    KWPtr<VxSimpleCamera> camera = frameCamera();
    const VxRenderParameters p = parameters(camera.get());
    VxAgent b(p, false);
    EXPECT_FALSE(blur->makeGraph(b, NBRef<NBNode>())) << "no node";
    for (double bad : {double(kNaN), double(kInf)}) {
        camera->setAperture(bad);
        EXPECT_EQ(blur->makeGraph(b, colour).get(), colour.get()) << "drawn in focus";
    }
    blur->uniformDepth = true;
    blur->setLocalRect(KWRect<double>(0, 0, 4, 4));
    KWPtr<VxImageSource> copy = blur->clone();
    auto* c = dynamic_cast<VxDepthBlur*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->uniformDepth);
    EXPECT_EQ(c->localRect.width, -1) << "the rectangle is not copied";
}

TEST(VxDepthBlur, AsksItsInputForTheRegionGrownByTheLargestRadius)
{
    // The camera 40 in front of z = 0 focuses at 10 (ranges 0), aperture 4.
    // The layer's 10 x 10 rectangle lies 40 to sqrt(40² + 10² + 10²) away
    // in eye space, the distance of (x, y, z, 1) counting the 1: the radius
    // (d − 10) × 4 / d runs from 3.0003 at the corner (0, 0) to 3.0575 at
    // (10, 10), so the input is asked for 4 more pixels on every side.
    KWPtr<VxSimpleCamera> camera = frameCamera();
    camera->setDOFOffset(-30);
    camera->setAperture(4);
    const VxRenderParameters p = parameters(camera.get());
    KWPtr<vxagenttest::RecordingSource> source(new vxagenttest::RecordingSource());
    source->node = vxagenttest::box(0, 0, 10, 10);
    bool childHasROI = false;
    KWRect<int> childROI;
    // The callback writes to the locals by reference, so they have to stay alive for as long as
    // the source can be pulled.
    source->onPull = [&](VxAgent& child) {
        childHasROI = child.haveROI();
        childROI = child.getROI();
    };
    KWPtr<VxDepthBlur> blur(new VxDepthBlur());
    blur->setInput(source.get());
    blur->setLocalRect(KWRect<double>(0, 0, 10, 10));
    // The blur and its source are kept while the agent is new each time, so the second render
    // shows whether anything kept from the first changes the extent or the region.
    for (int render = 0; render < 2; ++render) {
        SCOPED_TRACE(render == 0 ? "first render" : "second render: the same region");
        VxAgent agent(p, true);
        agent.setClientROI(KWRect<int>(0, 0, 20, 20));
        ASSERT_TRUE(blur->getNimbrel(agent));
        const double nearest = std::sqrt(40.0 * 40.0 + 1.0), farthest = std::sqrt(40.0 * 40.0 + 200.0 + 1.0);
        EXPECT_NEAR(blur->dofInfo.extent.minDepth, nearest, 1e-3);
        EXPECT_NEAR(blur->dofInfo.extent.maxDepth, farthest, 1e-3);
        EXPECT_NEAR(blur->dofInfo.extent.minRadius, (nearest - 10) * 4 / nearest, 1e-4);
        EXPECT_NEAR(blur->dofInfo.extent.maxRadius, (farthest - 10) * 4 / farthest, 1e-4);
        ASSERT_TRUE(childHasROI);
        // The largest radius, 3.0575, rounds up to 4: the origin moves from 0 to −4 and the size
        // from 20 to 20 + 2·4 = 28.
        EXPECT_EQ(vxagenttest::rectText(childROI), "(-4, -4, 28, 28)");
    }
}

TEST(VxDepthBlur, TheApertureIsMeasuredInTheAgentsPixels)
{
    // A pixel transform whose w grows with x (w = 1 + x / 100): one object
    // unit is one pixel at the origin, and at x = 100 (pixel 50, w = 2) a
    // quarter of a pixel along x and half of one along y.
    Matrix perspective;
    // x maps to x / (1 + x / 100), whose slope is 1 / w², while y is divided by w once; that is
    // where the quarter and the half at w = 2 come from.
    perspective[3][0] = 0.01;
    // The same with 50 pixels added along x: the pixel origin comes back from
    // x = -50 (w = 1/2), where one object unit is two pixels both ways; at the
    // object origin it would be half a pixel along x and one along y.
    Matrix shifted = perspective;
    // The slope along x becomes 0.5 / w² and along y stays 1 / w; both are 2 at w = 1/2.
    shifted[0][3] = 50;
    struct Case {
        const char* what;
        Matrix pixel;
        bool roi;
        float want;
    };
    // Each expected value is the aperture 5 times the larger of the two scales: 5 · 3 = 15, 5 · 1
    // = 5, 5 · 1/2 = 2.5 and 5 · 2 = 10.
    const Case cases[] = {
        {"scaled by 2 and 3: the larger scale", vxagenttest::scaling(2, 3), true, 15},
        {"perspective, no region: at the origin", perspective, false, 5},
        {"perspective, region centred on pixel 50", perspective, true, 2.5f},
        {"shifted perspective, no region: at the pixel origin", shifted, false, 10},
    };
    NBRef<NBNode> colour(new NBSolidColor(1, 1, 1, 1));
    for (const Case& c : cases) {
        KWPtr<VxSimpleCamera> camera = frameCamera();
        camera->setAperture(5);
        const VxRenderParameters p = parameters(camera.get());
        VxAgent agent(p, false);
        agent.pixelTransform = &c.pixel;
        // The region spans 40 to 60 in x and −10 to 10 in y, so its centre is pixel (50, 0), which
        // comes back to x = 100.
        if (c.roi)
            agent.setClientROI(KWRect<int>(40, -10, 20, 20));
        KWPtr<VxDepthBlur> blur(new VxDepthBlur());
        ASSERT_TRUE(blur->makeGraph(agent, colour)) << c.what;
        EXPECT_NEAR(blur->dofInfo.aperture, c.want, 1e-4) << c.what;
    }
}

} // namespace vxdepthblur_test
