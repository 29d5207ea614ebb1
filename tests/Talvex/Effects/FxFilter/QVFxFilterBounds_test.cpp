// A plug-in filter's rectangles for one render, the agent's set-up before
// the plug-in runs, the kind of node the filter sits on, and the render
// itself: what the plug-in is handed and what the pull answers (a probe
// plug-in built into the process records every render).

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVFactory.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Effects/FxFilter/QVExtenda3DAPI.h>
#include <Vantrix/VxImageSource.h>
#include <extenda/FxBundle.h>
#include <kernwell/KWBitDepth.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWRenderModel.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include "../../RenderEngine/FilterSourceTestKit.h"
#include <support/TestParticleEmitter.h>
#include <support/TestRenderPlugIn.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using plexa::test::TestParticleEmitter;
using plexa::test::TestRenderPlugInScope;
using Matrix = KWMatrix44Tmpl<double>;

// Keyed by the four words of the identifier, so asking twice for the same identifier gives the
// same object. The map and its factories are static: a reference handed out here stays good for
// every later test, whichever test asked first.
QVFactory& factoryOf(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // One factory per identifier for the program's life (nodes keep a pointer).
    static std::map<std::array<std::uint32_t, 4>, std::unique_ptr<QVFactory>> made;
    // On the first request operator[] puts a null pointer in the map, which the next test fills.
    // The slot is taken by reference so that the new factory lands in the map and not in a copy.
    auto& slot = made[{a, b, c, d}];
    if (!slot)
        slot = std::make_unique<QVFactory>(KWUUID(a, b, c, d), KWUUID(), 0);
    return *slot;
}

// These identifiers are what sets the kinds apart. The shape, the replicator and the generator are
// plain QVTransformNode objects in the tests below, and the factory they are built with is the one
// thing that differs between them.
QVFactory& shapeFactory() { return factoryOf(0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u); }
QVFactory& emitterFactory() { return factoryOf(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u); }
QVFactory& replicatorFactory() { return factoryOf(0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au); }
QVFactory& plugInGeneratorFactory() { return factoryOf(0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u); }

// Members are destroyed in reverse order: the filter goes before the scene that holds its node,
// and the scoped plug-in, declared first, outlives both. Keep _served at the top when adding
// members.
class QVFxFilterBoundsTest : public ::testing::Test {
protected:
    // The expected rectangles further down are worked out from this frame. An input of 100 × 80
    // centred in it, for example, leaves (640 − 100) / 2 = 270 and (360 − 80) / 2 = 140 on either
    // side.
    QVFxFilterBoundsTest() { _scene.getSettings().width = 640, _scene.getSettings().height = 360; }

    /// A filter on `node`, which the scene now holds.
    QVFxFilter& filterOn(QVSceneNode* node)
    {
        // The node joins the scene before the filter gets it as owner, so the filter can reach the
        // scene's settings through its node from the start.
        _scene.addRootNode(node);
        // Assigning here destroys a filter made earlier without detaching it from its node. A test
        // that calls filterOn more than once therefore sets the owner to null itself before the
        // next call.
        _filter = std::make_unique<QVFxFilter>(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
        _filter->setOwner(node);
        // The filter lives from 0 to 100/25 = 4 seconds. A time of 10/25 falls inside and one of
        // 200/25, at 8 seconds, outside; the mix and size tests depend on this.
        _filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        return *_filter;
    }
    void TearDown() override
    {
        // The pointer is null in tests that never call filterOn and in those that reset the filter
        // at the end of each row, so it has to be checked.
        if (_filter)
            _filter->setOwner(nullptr);
    }

    // Holds the probe plug-in that filters find under kUUID. Tests steer it through
    // _served.plugIn, and what they set there stays until they change it, also between the rows of
    // one table.
    TestRenderPlugInScope _served;
    QVScene _scene{nullptr};
    std::unique_ptr<QVFxFilter> _filter;
    VxRenderParameters _parameters{KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f};
};

// The four checks are expectations and not assertions, so a wrong rectangle reports each wrong
// part at once. The text in `what` tells apart several rectangles checked in one test.
void expectRect(const KWRect<int>& r, int x, int y, int w, int h, const char* what)
{
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
}

TEST(QVFxFilterKinds, TheKindOfNodeTheFilterSitsOn)
{
    // This test has no fixture, so it registers the plug-in itself. Declared first, the scope
    // outlives both the filters made in the loop and the loose one at the end.
    TestRenderPlugInScope served;
    // The order matters: the loop picks groups with `<= kFixed2D` and emitters with a range from
    // kEmitter2D to kEmitter3DFlat. A new kind has to be put inside the matching run, or the wrong
    // sort of node is built for it.
    enum Kind { kGroup2D, kGroup3D, kFlattened3D, kFixed2D, kShape, kEmitter2D, kEmitterLocal3D, kEmitter3DFlat,
                kReplicator, kGenerator, kPlainNode };
    const struct {
        const char* what;
        Kind kind;
        // Two columns are easy to misread. regular2D is true for the plain 3D group as well as the
        // plain 2D one, and false once a group is flattened or has a fixed resolution.
        // scaledCentring is false for the fixed-resolution group and the local 3D emitter, though
        // their sibling kinds have it true.
        bool group, twoD, threeD, flat3D, fixedRes, regular2D, shape, emitter, local3D, replicator, generator,
            scaledCentring;
    } cases[] = {
        {"2D group", kGroup2D, true, true, false, false, false, true, false, false, false, false, false, true},
        {"3D group", kGroup3D, true, false, true, false, false, true, false, false, false, false, false, true},
        {"flattened 3D group", kFlattened3D, true, false, true, true, false, false, false, false, false, false, false,
         true},
        {"fixed-resolution 2D group", kFixed2D, true, true, false, false, true, false, false, false, false, false,
         false, false},
        {"shape", kShape, false, false, false, false, false, false, true, false, false, false, false, true},
        {"2D emitter", kEmitter2D, false, false, false, false, false, false, false, true, false, false, false, true},
        {"3D emitter drawing in local 3D", kEmitterLocal3D, false, false, false, false, false, false, false, true,
         true, false, false, false},
        {"3D emitter drawing flat", kEmitter3DFlat, false, false, false, false, false, false, false, true, false,
         false, false, true},
        {"replicator", kReplicator, false, false, false, false, false, false, false, false, false, true, false,
         false},
        {"plug-in generator", kGenerator, false, false, false, false, false, false, false, false, false, false, true,
         false},
        {"node of no kind", kPlainNode, false, false, false, false, false, false, false, false, false, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each row keeps the nodes of earlier rows out of the answers.
        QVScene scene{nullptr};
        QVSceneNode* node = nullptr;
        if (c.kind <= kFixed2D) {
            auto* group = new QVGroup(nullptr, KWString("Group"), 0);
            // 0 makes the group 2D and 1 makes it 3D. The flattened and fixed-resolution groups
            // start from one of these two and then get one more channel set.
            group->getDimensionTypeChannel().setValue(kCMTimeZero, c.kind == kGroup2D || c.kind == kFixed2D ? 0 : 1,
                                                      true);
            if (c.kind == kFlattened3D)
                group->getIsFlattenedChannel().setValue(kCMTimeZero, 1, false);
            if (c.kind == kFixed2D)
                group->getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
            node = group;
        } else if (c.kind >= kEmitter2D && c.kind <= kEmitter3DFlat) {
            auto* emitter = new TestParticleEmitter(&emitterFactory());
            // Local 3D needs both settings. The 2D emitter row also gets render mode 1 from the
            // next line and is still expected not to be local 3D, so the mode alone does not
            // decide.
            emitter->threeD = c.kind != kEmitter2D;
            emitter->renderMode = c.kind == kEmitter3DFlat ? 0 : 1;
            node = emitter;
        } else {
            // A kind that matches none of the three gets a null factory, which is how the row
            // "node of no kind" is built.
            QVFactory* factory = c.kind == kShape        ? &shapeFactory()
                                 : c.kind == kReplicator ? &replicatorFactory()
                                 : c.kind == kGenerator  ? &plugInGeneratorFactory()
                                                         : nullptr;
            node = new QVTransformNode(factory, KWString("Node"), 0);
        }
        scene.addRootNode(node);
        QVFxFilter filter(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
        filter.setOwner(node);
        EXPECT_EQ(filter.isGroup(), c.group);
        EXPECT_EQ(filter.is2DGroup(), c.twoD);
        EXPECT_EQ(filter.is3DGroup(), c.threeD);
        EXPECT_EQ(filter.isFlattened3DGroup(), c.flat3D);
        EXPECT_EQ(filter.isFixedResolutionGroup(), c.fixedRes);
        EXPECT_EQ(filter.isRegular2DGroup(), c.regular2D);
        EXPECT_EQ(filter.isShape(), c.shape);
        EXPECT_EQ(filter.isEmitter(), c.emitter);
        EXPECT_EQ(filter.isLocal3DEmitter(kCMTimeZero), c.local3D);
        EXPECT_EQ(filter.isReplicator(), c.replicator);
        EXPECT_EQ(filter.isGenerator(), c.generator);
        EXPECT_EQ(filter.needsScaledCentering(kCMTimeZero), c.scaledCentring);
        EXPECT_FALSE(filter.isAnyKindOfText());
        // getGroup has to agree with isGroup: a pointer for the four group rows and null for all
        // the others.
        EXPECT_EQ(filter.getGroup() != nullptr, c.group);
        // Starting from −1 makes an output that was left untouched fail the comparison, since no
        // scene has that size.
        int w = -1, h = -1;
        filter.getSceneDimensions(&w, &h);
        EXPECT_EQ(w, scene.getSettings().width);
        EXPECT_EQ(h, scene.getSettings().height);
        EXPECT_EQ(filter.getSceneBitDepth(), scene.getSettings().getBitDepth());
        // Detached by hand so that neither the filter nor the scene is torn down while the two are
        // still tied together.
        filter.setOwner(nullptr);
    }
    // Without a node nothing is of any kind and there is no scene.
    QVFxFilter loose(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    // Again −1 to begin with: the zeros expected below must have been written by the call.
    int w = -1, h = -1;
    loose.getSceneDimensions(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(loose.getSceneBitDepth(), 0);
    EXPECT_FALSE(loose.isGroup() || loose.isShape() || loose.isEmitter() || loose.isFlattened());
}

// The right edge decides the width. With x = 0.4 the image reaches 10.4, so the pixels run from 0
// to 11. With x = 0.0000005 it passes 10 by less than a millionth and the eleventh column is not
// added.
TEST_F(QVFxFilterBoundsTest, OutputPixelsCoverTheOutputImageWithAMarginOfAMillionth)
{
    QVFxFilter& filter = filterOn(new QVTransformNode(nullptr, KWString("Node"), 0));
    const struct {
        double x;
        int expectedWidth;
    } cases[] = {{0.0000005, 10}, {0.4, 11}, {0.0, 10}};
    for (const auto& c : cases) {
        QVFxFilter::FilterBounds bounds;
        // The plug-in keeps its input's size: the output is the input rectangle.
        bounds.inputImage = KWRect<double>(c.x, 0.0, 10.0, 10.0);
        // A rectangle unrelated to the input image, so that the check at the end of the loop can
        // tell a value left alone from one worked out afresh.
        bounds.inputPixels = KWRect<int>(3, 3, 3, 3);
        ASSERT_TRUE(filter.getOutputPixelBoundsFromImageBounds(*VxAgent::getIdentity(),
                                                               QVRenderParams().getRenderState(), bounds));
        expectRect(bounds.outputPixels, 0, 0, c.expectedWidth, 10, "output pixels");
        // The input did not move: its pixel rectangle stands.
        expectRect(bounds.inputPixels, 3, 3, 3, 3, "input pixels kept");
    }
}

TEST_F(QVFxFilterBoundsTest, TheRenderRectanglesFollowThePlugInsOutputAndThePixelTransform)
{
    QVFxFilter& filter = filterOn(new QVTransformNode(nullptr, KWString("Node"), 0));
    // This plug-in's growth is the total for both sides together: 20 turns 100 into 120, with 10
    // on each side. The probe in the second half of the file counts its growth per side.
    _served.plugIn->grow = 20;
    // The agent's boundary before any pull is its source's: none here, so
    // the rectangles come from the empty boundary raised to one pixel.
    Matrix twice;
    // A default matrix is the identity, so setting these two entries doubles x and y and moves
    // nothing.
    twice(0, 0) = 2.0;
    twice(1, 1) = 2.0;
    VxAgent agent(_parameters, &twice, true);
    QVFxFilter::FilterBounds bounds;
    // The input rectangle is passed as an argument and the call fills inputPixels: 100 × 2 = 200
    // each way. The next step reads the input from bounds.inputImage instead, which is why the
    // test sets that by hand.
    filter.getInputPixelBoundsFromImageBounds(agent, KWRect<double>(0.0, 0.0, 100.0, 100.0), bounds);
    expectRect(bounds.inputPixels, 0, 0, 200, 200, "input through the pixel transform");
    bounds.inputImage = KWRect<double>(0.0, 0.0, 100.0, 100.0);
    // The growth is applied in image space and the transform after it. The corner goes from 0 to
    // −10 and then to −20, the size from 100 to 120 and then to 240. Doubling first would give
    // 220.
    ASSERT_TRUE(filter.getOutputPixelBoundsFromImageBounds(twice, QVRenderParams().getRenderState(), bounds));
    // 100 × 100 grown to 120 × 120 about the input, then doubled.
    EXPECT_EQ(bounds.outputImage.x, -10.0);
    EXPECT_EQ(bounds.outputImage.width, 120.0);
    expectRect(bounds.outputPixels, -20, -20, 240, 240, "output pixels");
    expectRect(bounds.inputPixels, 0, 0, 200, 200, "input pixels in pixel space");

    // A pixel-independent plug-in: all four are the cover of the agent's
    // image-space bounds. Before a pull the agent's domain is finite and
    // empty, and a finite domain is taken over the region of interest.
    _served.plugIn->properties = {{"PixelIndependent", 1}};
    // The region is set so that the test can show it leaking into neither rectangle below: both
    // come out as the empty (0, 0, −1, −1), while getAgentROI still returns (4, 5, 6, 7).
    agent.setClientROI(KWRect<int>(4, 5, 6, 7));
    // An assertion, because the rectangles below mean something else altogether for a plug-in that
    // is not pixel independent.
    ASSERT_TRUE(filter.isPixelIndependent(kCMTimeZero));
    const QVFxFilter::FilterBounds same = filter.getBoundingRectangles(agent, QVRenderParams(), kCMTimeZero);
    expectRect(same.inputPixels, 0, 0, -1, -1, "pixel independent: input");
    expectRect(same.outputPixels, 0, 0, -1, -1, "pixel independent: output");
    EXPECT_EQ(same.outputImage.width, -1.0);
    expectRect(QVFxFilter::getAgentROI(agent), 4, 5, 6, 7, "the agent's region");
    // An agent that was never given a region answers with the same empty form, width and height
    // −1, and not with zeros.
    VxAgent bare(_parameters, true);
    expectRect(QVFxFilter::getAgentROI(bare), 0, 0, -1, -1, "no region");
}

// Grown by 20, the input goes from (4, 6) to (−6, −4) and to 120 × 100. Mix 0, a time outside the
// filter and a plug-in that declines each give the input back. In the scene's frame the corner is
// (4 − 270, 6 − 140) = (−266, −134), and under text it lies 40 lower in y, at −174.
TEST_F(QVFxFilterBoundsTest, TheOutputImageFollowsThePlugInsSizeOrKeepsTheInput)
{
    // An input of 100 × 80 at (4, 6): what the filter's output image is for
    // each state of the filter and answer of its plug-in.
    struct Case {
        const char* what;
        bool textLayer;
        double mix;
        // A negative growth shrinks the output: −100 takes the input's width of 100 to 0 and its
        // height of 80 to −20. The result is then the empty rectangle at the origin, not one at
        // the input's corner.
        int grow;           // the plug-in's growth; 0 declines the question
        bool screenSpace;   // the plug-in works in the scene's frame
        CMTime at;
        KWRect<double> expected;
    };
    const KWRect<double> input(4.0, 6.0, 100.0, 80.0);
    // 0.4 and 8 seconds, on either side of the end at 4 seconds that filterOn gives the filter.
    const CMTime inside = CMTimeMake(10, 25), outside = CMTimeMake(200, 25);
    const Case cases[] = {
        {"grown by 20 about the input", false, 1.0, 20, false, inside, {-6.0, -4.0, 120.0, 100.0}},
        {"mix 0", false, 0.0, 20, false, inside, input},
        {"outside the filter's time", false, 1.0, 20, false, outside, input},
        {"the plug-in declines", false, 1.0, 0, false, inside, input},
        {"an output of no width: the record's own origin", false, 1.0, -100, false, inside, {0.0, 0.0, -1.0, -1.0}},
        {"the scene's frame", false, 1.0, 20, true, inside, {4.0 - 270.0, 6.0 - 140.0, 640.0, 360.0}},
        {"the scene's frame, under text", true, 1.0, 20, true, inside, {4.0 - 270.0, 6.0 - 140.0 - 40.0, 640.0, 360.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text layer differs from the plain node just by its factory's identifier; both are
        // QVTransformNode objects with nothing else set.
        auto* node = c.textLayer ? new QVTransformNode(&factoryOf(0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au),
                                                       KWString("Title"), 0)
                                 : new QVTransformNode(nullptr, KWString("Node"), 0);
        QVFxFilter& filter = filterOn(node);
        _served.plugIn->grow = c.grow;
        // The plug-in is shared by all rows, so a property set for one row would still hold in the
        // next without this.
        _served.plugIn->properties.clear();
        if (c.screenSpace)
            _served.plugIn->properties = {{"TransformsFromLocalToScreenSpace", 1}};
        // The mix is reached through the filter's parameter handler, as one of its channels. The
        // cast gives null if the channel is missing or of another type, and the assertion after it
        // stops the test before the pointer is used.
        auto* mix = dynamic_cast<QVChannel*>(
            filter.getParameterHandler().channelWithID(QVExtendaParameterHandler::kMixID));
        ASSERT_NE(mix, nullptr);
        mix->setValue(kCMTimeZero, c.mix);
        // Read at the row's own time. For the row outside the filter's time this shows that the
        // mix is still 1 there, so it is the time that makes the output fall back to the input.
        ASSERT_EQ(filter.getMixAmount(c.at), c.mix);
        QVFxFilter::FilterBounds bounds;
        bounds.inputImage = input;
        filter.getBoundsWithInput(QVRenderState(c.at), bounds, 4096);
        const KWRect<double>& r = bounds.outputImage;
        // Comparing vectors prints all four numbers on a mismatch. Exact equality is fine, as
        // every expected value is a whole number that a double holds exactly.
        EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
                  std::vector<double>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
        // The order is needed: the filter lets go of the node, the scene gives the node up, the
        // filter goes, and the node is deleted last. Deleting it sooner would leave the filter or
        // the scene with a pointer to freed memory.
        filter.setOwner(nullptr);
        _scene.removeRootNode(node);
        _filter.reset();
        delete node;
    }
}

// The two factors differ on purpose, so swapped axes would show: 640 × 0.5 = 320 and 360 × 0.25 =
// 90. The output image and the output pixels carry the same size.
TEST_F(QVFxFilterBoundsTest, ScreenSpacePlugInsGetTheScenesFrameAtTheRendersResolution)
{
    QVFxFilter& filter = filterOn(new QVTransformNode(nullptr, KWString("Node"), 0));
    VxAgent agent(_parameters, true);
    QVRenderParams params;
    params.setResolution(KWVector2<double>(0.5, 0.25));
    QVFxFilter::FilterBounds bounds;
    filter.getSceneDimensionsBounds(agent, bounds, params);
    expectRect(bounds.outputPixels, 0, 0, 320, 90, "the frame at the resolution");
    EXPECT_EQ(bounds.outputImage.width, 320.0);
    EXPECT_EQ(bounds.outputImage.height, 90.0);
}

// With no property the agent decides: support 3 gives true, support 6 gives false, and so does
// image space 2. A property that is there decides by itself, so 1 gives true even at support 6.
// shouldDrawOSCBounds is true just for the row with SuppressBoundsDrawing at 1; absent or 0 gives
// false.
TEST_F(QVFxFilterBoundsTest, TheSourcePixelSpaceAndTheStaticProperties)
{
    const struct {
        const char* what;
        std::map<std::string, double> properties;
        int support;
        int imageSpace;
        bool useSource;
        bool drawsBounds;
    } cases[] = {
        {"no property, support 6", {}, 6, 0, false, false},
        {"no property, support 3", {}, 3, 0, true, false},
        {"no property, image space 2", {}, 0, 2, false, false},
        {"property on", {{"UseSourcePixelSpace", 1}}, 6, 0, true, false},
        {"property off", {{"UseSourcePixelSpace", 0}}, 0, 0, false, false},
        {"bounds suppressed", {{"SuppressBoundsDrawing", 1}}, 6, 0, false, true},
        {"bounds not suppressed", {{"SuppressBoundsDrawing", 0}}, 6, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before filterOn builds the filter, so each row's filter starts out with this row's
        // properties.
        _served.plugIn->staticProperties = c.properties;
        auto* element = new QVElement(nullptr, KWString("Element"), 0);
        QVFxFilter& filter = filterOn(element);
        VxAgent agent(_parameters, true);
        agent.pixelTransformSupport = c.support;
        agent.imageSpace = c.imageSpace;
        EXPECT_EQ(filter.shouldAgentUseSourcePixelSpace(agent), c.useSource);
        EXPECT_EQ(filter.shouldDrawOSCBounds(), c.drawsBounds);
        // Detached and dropped in each round, because the next call of filterOn replaces the
        // filter without detaching it. The element itself stays in the scene.
        _filter->setOwner(nullptr);
        _filter.reset();
    }
}

TEST_F(QVFxFilterBoundsTest, AnElementDrawsItsBoundsOnlyWhenEveryEnabledEffectAgrees)
{
    auto* element = new QVElement(nullptr, KWString("Element"), 0);
    _scene.addRootNode(element);
    EXPECT_TRUE(element->shouldDrawBounds()) << "no effects";
    // This filter goes to the element through addEffect and not into _filter, so the fixture's
    // TearDown finds nothing to detach.
    auto* filter = new QVFxFilter(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    element->addEffect(filter, nullptr);
    EXPECT_FALSE(element->shouldDrawBounds()) << "a plug-in without the property hides them";
    // Switching off the root channel is what disables the effect. The answer returns to the one
    // for an element without effects, although the filter is still attached.
    filter->getRootChannel()->enable(false, false);
    EXPECT_TRUE(element->shouldDrawBounds()) << "a disabled effect is not asked";
}

TEST_F(QVFxFilterBoundsTest, RescalingTheInputAndTheCentreOffset)
{
    // The rows of the pixel transform scaled by their factors, rows of 1 kept.
    Matrix m;
    // Each row has its own scale and its own translation, so the checks show whether a factor
    // reached both entries of its row: x becomes 2 × 0.5 = 1 and 10 × 0.5 = 5, while y keeps 3 and
    // −4.
    m(0, 0) = 2.0, m(0, 3) = 10.0, m(1, 1) = 3.0, m(1, 3) = -4.0;
    VxAgent agent(_parameters, &m, true);
    QVFxFilter::rescaleInput(agent, KWVector2<double>(0.5, 1.0));
    ASSERT_NE(agent.pixelTransform, nullptr);
    EXPECT_DOUBLE_EQ((*agent.pixelTransform)(0, 0), 1.0);
    EXPECT_DOUBLE_EQ((*agent.pixelTransform)(0, 3), 5.0);
    EXPECT_DOUBLE_EQ((*agent.pixelTransform)(1, 1), 3.0);
    EXPECT_DOUBLE_EQ((*agent.pixelTransform)(1, 3), -4.0);

    // A node needing no scaled centring: minus the centre.
    QVFxFilter& filter = filterOn(new QVTransformNode(nullptr, KWString("Node"), 0));
    // The centre is (10 + 30 / 2, 20 + 40 / 2) = (25, 40), and the offset is its negative. The
    // translation of (5, −4) still in the agent's transform does not enter into it.
    const KWVector2<double> offset = filter.getCenterOffset(agent, KWRect<double>(10.0, 20.0, 30.0, 40.0), kCMTimeZero);
    EXPECT_DOUBLE_EQ(offset.x, -25.0);
    EXPECT_DOUBLE_EQ(offset.y, -40.0);
    // Any other node renders at the render's resolution.
    QVRenderParams params;
    params.setResolution(KWVector2<double>(0.5, 0.5));
    EXPECT_DOUBLE_EQ(filter.getRenderScale(agent, params).x, 0.5);
    // Not a special layer: never centred.
    EXPECT_FALSE(filter.doCenter(agent, kCMTimeZero));
    EXPECT_TRUE(filter.initialRescaleInput(agent)) << "not an emitter";
}

TEST_F(QVFxFilterBoundsTest, AnEmitterWhoseScaleIsNotFiniteFailsTheInitialRescale)
{
    // A 3D emitter: it does not need resampling, so its scale comes out.
    auto* emitter = new TestParticleEmitter(&emitterFactory());
    emitter->threeD = true;
    QVFxFilter& filter = filterOn(emitter);
    // A projective transform whose divisor at the origin is 1e-200: its
    // squared divisor underflows and the scale there comes out infinite.
    const struct {
        // `ok` stands for two things at once: the scale found in the transform is finite, and the
        // filter's rescale succeeds. The test expects the two to go together.
        const char* what;
        double scale;
        double divisor;
        bool ok;
    } cases[] = {{"scale 2", 2.0, 1.0, true}, {"infinite scale", 1.0, 1e-200, false}};
    for (const auto& c : cases) {
        Matrix m;
        m(0, 0) = c.scale, m(1, 1) = c.scale, m(3, 3) = c.divisor;
        VxAgent agent(_parameters, &m, true);
        double sx = 0.0, sy = 0.0;
        // The query reports success for the infinite scale too, so its return value does not
        // reveal the problem; the numbers have to be tested with isfinite.
        ASSERT_TRUE(QVExtenda_GetScale(agent, &sx, &sy)) << c.what;
        EXPECT_EQ(std::isfinite(sx), c.ok) << c.what;
        EXPECT_EQ(filter.initialRescaleInput(agent), c.ok) << c.what;
        // The transform is looked at just after a successful rescale. For scale 2 it goes back to
        // 1 on both axes.
        if (c.ok) {
            // The scale taken out of the transform.
            EXPECT_NEAR((*agent.pixelTransform)(0, 0), 1.0, 1e-12) << c.what;
            EXPECT_NEAR((*agent.pixelTransform)(1, 1), 1.0, 1e-12) << c.what;
        }
    }
}

} // namespace

namespace {

TEST_F(QVFxFilterBoundsTest, TheRenderRoadsQueriesOfTheAgentAndThePlugIn)
{
    QVFxFilter& filter = filterOn(new QVTransformNode(nullptr, KWString("Node"), 0));
    VxAgent agent(_parameters, true);
    EXPECT_EQ(QVFxFilter::getCurrentFormat(agent), int(_parameters.pixelFormat));
    // A processor agent: a plug-in that can do both renders on the processor;
    // a flag that was not 1 going in leaves both as they were.
    const struct {
        // With cpu coming in as 1, gpu comes out as 0, whether it came in as 1 or as 2. With cpu
        // at 0 the pair 1, 0 stays as it is.
        std::uint8_t gpu, cpu, gpuOut, cpuOut;
    } cases[] = {{1, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}};
    for (const auto& c : cases) {
        // The flags are both input and output of the call, so each round works on copies and the
        // table keeps its values for the checks.
        std::uint8_t gpu = c.gpu, cpu = c.cpu;
        filter.getOptimalRenderingBehavior(agent, &gpu, &cpu, kCMTimeZero);
        EXPECT_EQ(gpu, c.gpuOut) << int(c.gpu) << int(c.cpu);
        EXPECT_EQ(cpu, c.cpuOut) << int(c.gpu) << int(c.cpu);
    }
    EXPECT_FLOAT_EQ(QVFxFilter::interBlurCoeffs.y, 0.70710677f);
    EXPECT_FLOAT_EQ(QVFxFilter::progBlurCoeffs.y, 1.0f);
    // The dynamic properties the render road reads.
    EXPECT_FALSE(filter.doesHaveInputSizeLimit(kCMTimeZero));
    EXPECT_EQ(filter.getDesiredColorInfo(kCMTimeZero), 0);
    // The same filter answers differently once these are set, so the two properties are looked up
    // at each call and are not fixed when the filter is made.
    _served.plugIn->properties = {{"InputSizeLimit", 1}, {"DesiredProcessingColorInfo", 2}};
    EXPECT_TRUE(filter.doesHaveInputSizeLimit(kCMTimeZero));
    EXPECT_EQ(filter.getDesiredColorInfo(kCMTimeZero), 2);
}

} // namespace

namespace fxfilterroad {

using Matrix = KWMatrix44Tmpl<double>;
using plexa::test::TestParticleEmitter;

// Joins the two ends: RoadProbeRecord registers under this identifier, and each filter built with
// it finds the probe that way.
constexpr const char* kProbeUUID = "0F1A2B3C-4D5E-4F60-8172-839405A6B7C8";

/// What the probe does and what its last render saw.
struct RoadProbe {
    // Set by the test before a render.
    std::map<std::string, double> properties;
    /// The output is 2 × grow pixels wider and higher than the input.
    int grow = 0;
    /// Added to the x translation of the output's pixel transform.
    double moveOutputTransform = 0.0;

    // Seen by the last size query.
    int sizeAsks = 0;
    FxRenderInfo sizeInfo;
    double sizeInputAspect = 0.0;
    // −1 is not a depth the tests expect, so it shows that no size question came.
    std::int32_t sizeInputDepth = -1;

    // Seen by the last render.
    int renders = 0;
    FxRenderInfo info;
    FxImageInfo inputInfo;
    FxImageInfo outputInfo;
    FxImage::Kind inputKind = FxImage::kBitmap;
    FxRect inputDomain;
    FxRect outputDomain;
    FxMatrix44 inputTransform;
    /// The input's pixel at its domain's middle, alpha first.
    std::array<float, 4> inputMiddle{};
    bool filteredEdgesAsked = false;

    /// The filter rendering, when the render leaves an image in each of
    /// its handlers' image lists.
    QVFxFilter* filter = nullptr;
    /// Whether the render's handlers served the plug-in's render; the
    /// images its handlers held.
    bool handlersSetInRender = false;
    // Counted after the probe has added its own pictures, and just when `filter` is set; otherwise
    // it stays 0.
    std::size_t imagesInRender = 0;
    // Seen by each frame clean-up.
    int cleanups = 0;
    bool handlersSetAtCleanup = false;
    std::size_t imagesAtCleanup = 0;
    // Seen by a render into a texture: whether it ran in the thread's own
    // context; the viewport; the texture it was given.
    bool inOwnContext = false;
    // The viewport, the projection and the texture are filled in by a render into a texture. After
    // a render into a bitmap they keep their zeros.
    std::array<int, 4> viewport{};
    std::array<float, 16> projection{};
    std::uint32_t outputTexture = 0;
    /// The plug-in says it can render on GL as well as on the processor.
    bool hardware = false;

    // Assigning a new object clears the settings as well as the records, and drops the pointer to
    // a filter that may be gone by now. Call it before setting up a case, never after.
    void reset() { *this = RoadProbe(); }
};

// The host creates the plug-in object itself, so a test has no pointer to it. This one shared
// object is how a test gives its orders and reads what the plug-in saw. It outlives each test,
// which is why they reset it.
RoadProbe& probe()
{
    static RoadProbe p;
    return p;
}

/// The images the render's handlers hold for the calling thread.
std::size_t heldImages(QVFxFilter& filter)
{
    std::size_t held = filter.getParameterHandler().contextManager()->getImageList()->size();
    // The temporal handler may be missing, in which case just the parameter handler's list counts.
    // One picture per handler therefore adds up to 2 or to 1.
    if (QVExtendaTemporalImageHandler* temporal = filter.getTemporalImageHandler())
        held += temporal->contextManager()->getImageList()->size();
    return held;
}

float componentOf(const FxBitmap& bitmap, int x, int y, int c)
{
    // rowBytes counts bytes, so the row is found through a char pointer and read as floats
    // afterwards. Component 0 is alpha, then red, green and blue.
    const auto* row = reinterpret_cast<const float*>(static_cast<const char*>(bitmap.data) + y * bitmap.rowBytes);
    return row[4 * x + c];
}

/// Fills its output with (alpha 1, red 0.25, green 0.5, blue 0.75) and
/// records what it was handed.
class RoadProbeFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    // The two capabilities declare that the plug-in answers getOutputWidth and filteredEdges, and
    // the tests count on being asked both questions.
    std::uint64_t capabilities() const override { return kFxCapability_OutputSize | kFxCapability_FilteredEdges; }
    bool properties(FxPropertySink& sink) const override
    {
        // Reads the map at the moment the host asks. Tests fill it before they make their filter,
        // so that the filter sees the values from its first question on.
        for (const auto& [key, value] : probe().properties)
            sink.setNumber(key.c_str(), value);
        return true;
    }
    bool getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                       const FxRenderInfo& info) override
    {
        // Both sides grow, so an input of 10 × 6 with grow 2 is answered with 14 × 10. The count
        // lets a test check that the question was put exactly once.
        ++probe().sizeAsks;
        probe().sizeInfo = info;
        probe().sizeInputAspect = input->info().pixelAspect;
        probe().sizeInputDepth = input->info().depth;
        *width = std::uint32_t(input->info().width + 2 * probe().grow);
        *height = std::uint32_t(input->info().height + 2 * probe().grow);
        return true;
    }
    bool filteredEdges(const FxRenderInfo&) override
    {
        // The flag is the point here, since the answer is true in any case: it shows whether the
        // host asked at all.
        probe().filteredEdgesAsked = true;
        return true;
    }
    // Software is offered in every case and hardware when a test wants it. Without
    // probe().hardware set the plug-in does not claim to draw on GL.
    bool frameSetup(const FxRenderInfo&, const FxImageInfo&, bool* hardware, bool* software) override
    {
        *hardware = probe().hardware;
        *software = true;
        return true;
    }
    bool frameCleanup() override
    {
        RoadProbe& p = probe();
        ++p.cleanups;
        // An agent in the calling thread's data is the sign that the handlers are serving a
        // render. The same test in renderOutput and here shows that they were set during the
        // render and cleared before this call.
        p.handlersSetAtCleanup = QVFxPixelTransformsHandler::threadData().agent != nullptr;
        if (p.filter)
            p.imagesAtCleanup = heldImages(*p.filter);
        return true;
    }
    // Records first, then takes one of three ways: a texture is cleared to a colour, a pair of
    // bitmaps is read and filled, and any other pairing makes the render fail.
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        RoadProbe& p = probe();
        ++p.renders;
        p.handlersSetInRender = QVFxPixelTransformsHandler::threadData().agent != nullptr;
        if (p.filter) {
            // As an image parameter's picture fetched during the render would.
            const auto picture = std::make_shared<KWBitmap>(2, 2, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle());
            // The same picture goes into both handlers' lists, so the test can see later that each
            // list was emptied and not just one of them.
            p.filter->getParameterHandler().contextManager()->getImageList()->push_back(picture);
            if (QVExtendaTemporalImageHandler* temporal = p.filter->getTemporalImageHandler())
                temporal->contextManager()->getImageList()->push_back(picture);
            p.imagesInRender = heldImages(*p.filter);
        }
        // Recorded before the output's kind is looked at, so renders into a texture and into a
        // bitmap both leave these values behind.
        p.info = info;
        p.inputInfo = input->info();
        p.outputInfo = output->info();
        p.inputKind = input->kind();
        p.inputDomain = input->bounds();
        p.outputDomain = output->bounds();
        p.inputTransform = input->pixelTransform();
        // The context test below needs its first half: if no context were current and the thread
        // had none of its own, two null pointers would compare equal and look like a match.
        if (output->kind() == FxImage::kTexture) {
            // Fills what it draws into with (0.25, 0.5, 0.75, 1).
            p.inOwnContext = Rasterine::currentContext() && Rasterine::currentContext() == Rasterine::findPerThreadContext();
            p.outputTexture = static_cast<const FxTexture*>(output)->textureID;
            Rasterine::GL gl;
            gl.getIntegerv(0x0BA2, p.viewport.data()); // GL_VIEWPORT
            gl.getFloatv(0x0BA7, p.projection.data()); // GL_PROJECTION_MATRIX
            // GL takes red first and alpha last, unlike the bitmap branch below, which writes
            // alpha first. A clear is not limited by the viewport, so the viewport is recorded on
            // its own above.
            gl.clearColor(0.25f, 0.5f, 0.75f, 1.0f);
            gl.clear(Rasterine::GLenums::kColorBufferBit);
            return true;
        }
        if (input->kind() != FxImage::kBitmap || output->kind() != FxImage::kBitmap)
            return false;
        const auto* in = static_cast<const FxBitmap*>(input);
        // For an input of 10 × 6 this is the pixel at (5, 3). The source is one flat colour, so
        // any pixel would do, and the middle stays away from the edges.
        for (int c = 0; c < 4; ++c)
            p.inputMiddle[std::size_t(c)] = componentOf(*in, in->info().width / 2, in->info().height / 2, c);
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y) {
            // Rows are found through rowBytes and not through the width, so padding at the end of
            // a row would do no harm.
            auto* row = reinterpret_cast<float*>(static_cast<char*>(out->data) + y * out->rowBytes);
            for (std::int32_t x = 0; x < out->info().width; ++x) {
                row[4 * x] = 1.0f, row[4 * x + 1] = 0.25f, row[4 * x + 2] = 0.5f, row[4 * x + 3] = 0.75f;
            }
        }
        // Changes the transform and not the pixels. The host can learn of the move just by
        // comparing the transform it gets back with the one it handed over.
        if (p.moveOutputTransform != 0.0) {
            FxMatrix44 m = output->pixelTransform();
            m.m[0][3] += p.moveOutputTransform;
            output->setPixelTransform(m);
        }
        return true;
    }
};

class RoadProbeRecord : public QVEffectPlugIn {
public:
    std::string uuid() const override { return kProbeUUID; }
    std::string className() const override { return "RoadProbe"; }
    const FxPlugInClassEntry* inProcessClass() const override
    {
        // Static because the caller gets a pointer to it, which has to stay good after the call
        // returns. Creation and deletion sit side by side in the entry, so an object made with new
        // here is also deleted here.
        static const FxPlugInClassEntry entry{
            "RoadProbe", kFxProtocol_Filter,
            [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new RoadProbeFilter(manager); },
            [](FxPlugIn* plugIn) { delete plugIn; }};
        return &entry;
    }
    bool rendersThroughPlugInObject() const override { return true; }
};

/// Opaque grey pixels over `box` (red 0.5, green 0.25, blue 0.125).
class BoxSource : public VxImageSource {
public:
    // The boundary starts out equal to the box but is a separate field, so a test can make the
    // source report one area and draw another.
    explicit BoxSource(const KWRect<int>& box) : box(box), boundary(box.x, box.y, box.width, box.height) {}
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = boundary;
        return true;
    }
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        // Noted during the pull, because the request is in force for the length of the call and
        // the agent goes back to its former one afterwards.
        requested = agent.getRequestedColorSpace();
        last = makeNode();
        // The crop's left and right edges are both box.x, so it has no width. The boundary is
        // unchanged: the source still reports its full area, and the emptiness shows first in the
        // node's domain.
        if (emptyCrop) {
            // Nothing of the box shows.
            NBRef<NBNode> crop(new NBCrop(box.x, box.y, box.x, box.y + box.height));
            crop->SetInput(0, last);
            last = crop;
        }
        return last;
    }
    // Uses neither the agent's transform nor the colour space it asks for: the box is built in its
    // own coordinates and in linear Rec. 709 each time.
    NBRef<NBNode> makeNode()
    {
        auto bitmap = std::make_shared<KWBitmap>(box.width, box.height, KWPixelFormat::kRGBAFloat,
                                                 KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        for (int row = 0; row < box.height; ++row) {
            auto* p = reinterpret_cast<float*>(bitmap->getRowAddress(row));
            // Alpha comes last here and first in what the probe reads, so the test that expects
            // {1, 0.5, 0.25, 0.125} also checks the reordering in between.
            for (int x = 0; x < box.width; ++x)
                p[4 * x] = 0.5f, p[4 * x + 1] = 0.25f, p[4 * x + 2] = 0.125f, p[4 * x + 3] = 1.0f;
        }
        return RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(box.x, box.y), false);
    }
    KWRect<int> box;
    /// What it says its boundary is (the box unless a test says otherwise).
    KWRect<double> boundary;
    /// Its node is cropped to nothing.
    bool emptyCrop = false;
    // Seen by the last pull: the colour space asked for; the node given.
    KWColorSpaceHandle requested;
    // Set after the crop has been applied, so it is the very node the filter received. Tests
    // compare its address to tell an input passed through from a new node.
    NBRef<NBNode> last;
};

QVFactory& roadEmitterFactory()
{
    // Static for the same reason as factoryOf: nodes keep a pointer to their factory. The
    // identifier is the emitter's one from the first half of the file.
    static QVFactory factory(KWUUID(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u), KWUUID(), 0);
    return factory;
}

class QVFxFilterRoadTest : public ::testing::Test {
protected:
    QVFxFilterRoadTest()
    {
        // The probe is shared by the whole program, so what an earlier test left in it goes first.
        probe().reset();
        // Has to come before the first filterOn, as a filter looks for its plug-in under
        // kProbeUUID. The expectation at the end of filterOn reports a plug-in that was not found.
        QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<RoadProbeRecord>());
        _scene.getSettings().width = 64, _scene.getSettings().height = 32;
        _renderer = NBMakeRef<NBCPURenderer>();
        // The parameters get a bare pointer, and _renderer is what keeps the renderer alive. It is
        // declared before _parameters and so destroyed after them.
        _parameters.setNimbrelRenderer(_renderer.get());
    }
    ~QVFxFilterRoadTest() override
    {
        if (_filter)
            _filter->setOwner(nullptr);
        // Empties the whole manager and not just the probe's entry, so a fixture that adds other
        // plug-ins loses them here too. The filter object itself is destroyed after this body has
        // run.
        QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
    }

    /// A new probe filter on `node`, which the scene now holds; the probe's
    /// properties as they are now.
    QVFxFilter& filterOn(QVSceneNode* node)
    {
        // Lets go of the previous node before the old filter is replaced, so tests may call this
        // once per row. The earlier nodes stay in the scene.
        if (_filter)
            _filter->setOwner(nullptr);
        _scene.addRootNode(node);
        _filter = std::make_unique<QVFxFilter>(nullptr, KWString(kProbeUUID), 0, 0, false);
        _filter->setOwner(node);
        _filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        EXPECT_NE(_filter->getPlugInObject(), nullptr);
        return *_filter;
    }
    QVFxFilter& filterOnNode() { return filterOn(new QVTransformNode(nullptr, KWString("Node"), 0)); }

    /// The filter's render over the box, pulled by a root agent whose pixel
    /// transform is `pixel`.
    NBRef<NBNode> render(QVFxFilter& filter, const KWRect<int>& box, const Matrix& pixel,
                         const QVRenderParams& params = QVRenderParams(), Matrix* after = nullptr)
    {
        KWPtr<BoxSource> source(new BoxSource(box));
        VxAgent agent(_parameters, &pixel, true);
        // getNimbrel works on this copy, so the caller's parameters come out of the render as they
        // went in.
        QVRenderParams copy(params);
        NBRef<NBNode> node = filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), copy.getTime(), copy);
        // Read after the pull, to show what the render left in the agent. An agent without a
        // transform counts as the identity.
        if (after)
            *after = agent.pixelTransform ? *agent.pixelTransform : Matrix();
        return node;
    }

    /// The node's domain as (x, y, width, height).
    std::vector<int> domainOf(const NBRef<NBNode>& node)
    {
        // The renderer gives the domain by its edges; the differences turn it into an origin and a
        // size, which is how the tables state their results.
        const NBRect d = _renderer->GetDOD(node.get());
        return {d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0};
    }

    QVScene _scene{nullptr};
    std::unique_ptr<QVFxFilter> _filter;
    NBRef<NBRenderer> _renderer;
    VxRenderParameters _parameters{KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f};
};

// Edges, not sizes: left, bottom, right, top. A centred domain of 10 × 6 reads {−5, −3, 5, 3}.
std::vector<int> asVector(const FxRect& r) { return {r.left, r.bottom, r.right, r.top}; }

// Growing by 2 makes 10 × 6 into 14 × 10, centred as −7 to 7 and −5 to 5, and the result starts at
// (3 − 2, 2 − 2) = (1, 0). Growing by 1 makes 7 × 5 into 9 × 7; nine columns run from −4 to 5 and
// seven rows from −3 to 4.
TEST_F(QVFxFilterRoadTest, ThePlugInGetsTheInputAndOutputPixelsOfTheRendersRectangles)
{
    const struct {
        const char* what;
        bool pixelIndependent;
        int grow;
        KWRect<int> box;
        std::vector<int> inputSize, outputSize, outputDomain, result;
    } cases[] = {
        // All four rectangles the cover of the input's domain.
        {"pixel independent", true, 0, {3, 2, 10, 6}, {10, 6}, {10, 6}, {-5, -3, 5, 3}, {3, 2, 10, 6}},
        // The output grows about the input; an odd size keeps its extra
        // column and row on the far side of the centred domain.
        {"growing by 2", false, 2, {3, 2, 10, 6}, {10, 6}, {14, 10}, {-7, -5, 7, 5}, {1, 0, 14, 10}},
        {"growing by 1, odd input", false, 1, {0, 0, 7, 5}, {7, 5}, {9, 7}, {-4, -3, 5, 4}, {-1, -1, 9, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        // Filled in before the filter is made on purpose: filterOn builds the filter with the
        // properties as they are at that moment.
        probe().properties = {{"PixelIndependent", c.pixelIndependent ? 1.0 : 0.0}, {"PixelTransformSupport", 6}};
        probe().grow = c.grow;
        QVFxFilter& filter = filterOnNode();
        NBRef<NBNode> node = render(filter, c.box, Matrix());
        ASSERT_TRUE(node);
        ASSERT_EQ(probe().renders, 1);
        const RoadProbe& p = probe();
        EXPECT_EQ(std::vector<int>({p.inputInfo.width, p.inputInfo.height}), c.inputSize);
        EXPECT_EQ(std::vector<int>({p.outputInfo.width, p.outputInfo.height}), c.outputSize);
        // A bitmap's domain is its own pixels; the output's is centred.
        EXPECT_EQ(asVector(p.inputDomain), std::vector<int>({0, 0, c.inputSize[0], c.inputSize[1]}));
        EXPECT_EQ(asVector(p.outputDomain), c.outputDomain);
        // Floats both ways, whatever the renderer's depth.
        EXPECT_EQ(p.inputInfo.depth, 32);
        EXPECT_EQ(p.info.depth, kFxDepth_FLOAT32);
        EXPECT_EQ(p.inputKind, FxImage::kBitmap);
        // The input's pixels, alpha first.
        EXPECT_EQ(p.inputMiddle, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 0.125f}));
        // The plug-in saw a domain centred on the origin, yet the node lies where the input was.
        // The centring has to be undone on the way out, and this check would catch it if it were
        // not.
        EXPECT_EQ(domainOf(node), c.result);
        // Only a plug-in that is not pixel independent is asked about its
        // edges; a pixel-independent one takes its input's.
        EXPECT_EQ(p.filteredEdgesAsked, !c.pixelIndependent);
        // True in every row, but from two places: the box source answers for the pixel-independent
        // plug-in and the probe for the others.
        EXPECT_TRUE(filter.filteredEdges());
    }
}

// The width is 100 + 2 × 3 = 106 and the corner 0 − 3 = −3 in both rows. The resolution and the
// aspect ratio are told to the plug-in but do not scale its growth.
TEST_F(QVFxFilterRoadTest, TheOutputSizeIsAskedAtTheRendersResolution)
{
    const struct {
        double rx, ry;
        double aspect;
        double x, width;
    } cases[] = {
        // The plug-in is told the resolution and the node's pixel aspect
        // ratio; the output grows by 2 × 3 about the input either way.
        {1.0, 1.0, 1.0, -3.0, 106.0},
        {0.5, 0.25, 2.0, -3.0, 106.0},
    };
    for (const auto& c : cases) {
        probe().reset();
        probe().grow = 3;
        QVFxFilter& filter = filterOnNode();
        // Set on the node after the filter is made and before the size is asked, so the question
        // must read the ratio from the node at that time.
        dynamic_cast<QVTransformNode*>(filter.getOwner())->setPixelAspectRatio(c.aspect);
        QVRenderState state(kCMTimeZero);
        state.setResolution(KWVector2<double>(c.rx, c.ry));
        QVFxFilter::FilterBounds bounds;
        bounds.inputImage = KWRect<double>(0.0, 0.0, 100.0, 100.0);
        filter.getBoundsWithInput(state, bounds, 4096);
        ASSERT_EQ(probe().sizeAsks, 1) << c.rx;
        EXPECT_EQ(probe().sizeInfo.scaleX, c.rx);
        EXPECT_EQ(probe().sizeInfo.scaleY, c.ry);
        EXPECT_EQ(probe().sizeInputAspect, c.aspect);
        EXPECT_EQ(bounds.outputImage.x, c.x) << c.rx;
        EXPECT_EQ(bounds.outputImage.width, c.width) << c.rx;
    }
}

TEST_F(QVFxFilterRoadTest, TheOutputSizeIsAskedAtTheScenesDepth)
{
    // The render itself hands floats whatever the scene's depth; the size
    // question carries the scene's own: in bits in the input's record, as
    // the depth code in the render request.
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const VxRenderingTechnology kept = prefs->getRenderingTechnology();
    // The rendering technology belongs to a shared preference object. The guard puts it back on
    // every way out, including the early return of a failed assertion, so later tests do not
    // inherit a changed depth.
    struct Restore {
        QVPreferenceManager* prefs;
        VxRenderingTechnology technology;
        ~Restore() { prefs->setRenderingTechnology(technology); }
    } restore{prefs, kept};
    const struct {
        KWBitDepth::Type depth;
        std::int32_t bits;
        std::int32_t code;
    } cases[] = {
        {KWBitDepth::k8Bit, 8, kFxDepth_UINT8},
        {KWBitDepth::k16Bit, 16, kFxDepth_FLOAT16},
        {KWBitDepth::k32Bit, 32, kFxDepth_FLOAT32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        // Each round starts from the saved settings and changes just the depth, so nothing but the
        // depth differs between rows.
        VxRenderingTechnology technology = kept;
        technology.setBitDepth(c.depth);
        prefs->setRenderingTechnology(technology);
        probe().reset();
        QVFxFilter& filter = filterOnNode();
        QVFxFilter::FilterBounds bounds;
        bounds.inputImage = KWRect<double>(0.0, 0.0, 100.0, 100.0);
        filter.getBoundsWithInput(QVRenderState(kCMTimeZero), bounds, 4096);
        ASSERT_EQ(probe().sizeAsks, 1);
        EXPECT_EQ(probe().sizeInputDepth, c.bits);
        EXPECT_EQ(probe().sizeInfo.depth, c.code);
    }
    // Without a scene the depth is 0: 8 bits.
    probe().reset();
    QVFxFilter alone(nullptr, KWString(kProbeUUID), 0, 0, false);
    QVTransformNode node(nullptr, KWString("Loose"), 0);
    alone.setOwner(&node);
    alone.getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
    QVFxFilter::FilterBounds bounds;
    bounds.inputImage = KWRect<double>(0.0, 0.0, 100.0, 100.0);
    alone.getBoundsWithInput(QVRenderState(kCMTimeZero), bounds, 4096);
    // Needed before the end of the test: the node is declared after the filter and is therefore
    // destroyed first, which would leave the filter with an owner that is gone.
    alone.setOwner(nullptr);
    ASSERT_EQ(probe().sizeAsks, 1);
    EXPECT_EQ(probe().sizeInputDepth, 8);
    EXPECT_EQ(probe().sizeInfo.depth, kFxDepth_UINT8);
}

// An input of 8 × 4 becomes 16 × 8 when doubled and 4 × 2 at half scale. The reported scale
// follows the resolution and not the transform: the doubled row hands over a transform of 2 and
// still reports 1.
TEST_F(QVFxFilterRoadTest, ThePixelTransformAndScaleHandedOverFollowTheAgent)
{
    const struct {
        const char* what;
        double scale, tx;
        double resolution;
        std::vector<int> inputSize;
        double infoScale;
    } cases[] = {
        {"identity", 1.0, 0.0, 1.0, {8, 4}, 1.0},
        {"doubled", 2.0, 0.0, 1.0, {16, 8}, 1.0},
        {"moved 3 pixels", 1.0, 3.0, 1.0, {8, 4}, 1.0},
        // A node of no kind renders at the render's resolution.
        {"half resolution", 0.5, 0.0, 0.5, {4, 2}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {{"PixelIndependent", 0}, {"PixelTransformSupport", 6}};
        QVFxFilter& filter = filterOnNode();
        Matrix pixel;
        pixel(0, 0) = pixel(1, 1) = c.scale;
        pixel(0, 3) = c.tx;
        QVRenderParams params;
        params.setResolution(KWVector2<double>(c.resolution, c.resolution));
        ASSERT_TRUE(render(filter, KWRect<int>(0, 0, 8, 4), pixel, params));
        const RoadProbe& p = probe();
        EXPECT_EQ(std::vector<int>({p.inputInfo.width, p.inputInfo.height}), c.inputSize);
        // offset × pixel × image: square pixels and no centring hand over
        // the agent's own transform.
        EXPECT_DOUBLE_EQ(p.inputTransform.m[0][0], c.scale);
        EXPECT_DOUBLE_EQ(p.inputTransform.m[1][1], c.scale);
        EXPECT_DOUBLE_EQ(p.inputTransform.m[0][3], c.tx);
        EXPECT_DOUBLE_EQ(p.info.scaleX, c.infoScale);
        EXPECT_DOUBLE_EQ(p.info.scaleY, c.infoScale);
    }
}

// A move of 1e-8 is below the limit, so the agent keeps its 2.0 exactly; EXPECT_DOUBLE_EQ would
// notice 2.00000001. A move of 0.5 is above it and the agent ends up with 2.5.
TEST_F(QVFxFilterRoadTest, APixelTransformThePlugInChangesByMoreThanATenMillionthIsTakenBack)
{
    const struct {
        const char* what;
        double move;
        double expectedTx;
    } cases[] = {{"unchanged", 0.0, 2.0}, {"moved by 1e-8", 1e-8, 2.0}, {"moved by 0.5", 0.5, 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {{"PixelIndependent", 1}, {"PixelTransformSupport", 6}};
        probe().moveOutputTransform = c.move;
        QVFxFilter& filter = filterOnNode();
        Matrix pixel;
        pixel(0, 3) = 2.0;
        Matrix after;
        ASSERT_TRUE(render(filter, KWRect<int>(0, 0, 4, 4), pixel, QVRenderParams(), &after));
        EXPECT_DOUBLE_EQ(after(0, 3), c.expectedTx);
    }
}

TEST_F(QVFxFilterRoadTest, TheHandlersAreCleanedUpAndTheirImagesLetGoBeforeTheFramesCleanUp)
{
    probe().reset();
    probe().properties = {{"PixelIndependent", 1}, {"PixelTransformSupport", 6}};
    QVFxFilter& filter = filterOnNode();
    // Set after the filter exists and before the render. It switches on the part of the probe that
    // leaves pictures in the handlers' lists.
    probe().filter = &filter;
    ASSERT_TRUE(render(filter, KWRect<int>(0, 0, 4, 4), Matrix()));
    const RoadProbe& p = probe();
    ASSERT_EQ(p.renders, 1);
    ASSERT_EQ(p.cleanups, 1);
    // The plug-in's render finds the handlers serving it and its pictures held.
    EXPECT_TRUE(p.handlersSetInRender);
    // One picture per handler, so the number depends on whether this filter has a temporal handler
    // at all.
    EXPECT_EQ(p.imagesInRender, filter.getTemporalImageHandler() ? 2u : 1u);
    // By the frame's clean-up both are gone.
    EXPECT_FALSE(p.handlersSetAtCleanup);
    EXPECT_EQ(p.imagesAtCleanup, 0u);
}

TEST_F(QVFxFilterRoadTest, APixelIndependentPlugInWithoutARegionOfInterestPassesItsParentsThrough)
{
    const KWRect<int> roi(1, 1, 4, 3);
    const struct {
        const char* what;
        bool pixelIndependent;
        bool clientROI;
        bool passed;
    } cases[] = {
        {"pixel independent", true, false, true},
        {"pixel independent with a region of its own", true, true, false},
        {"not pixel independent", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {{"PixelIndependent", c.pixelIndependent ? 1.0 : 0.0}, {"PixelTransformSupport", 6}};
        QVFxFilter& filter = filterOnNode();
        KWPtr<BoxSource> source(new BoxSource(KWRect<int>(0, 0, 8, 4)));
        const Matrix pixel;
        VxAgent parent(_parameters, &pixel, true);
        // The region belongs to the parent. It reaches the child agent during the render and just
        // in the first row, where the plug-in is pixel independent and the child has no region of
        // its own.
        parent.setInputROI(roi);
        VxAgent agent(source.get(), &parent);
        if (c.clientROI)
            agent.setClientROI(KWRect<int>(0, 0, 2, 2));
        QVRenderParams params;
        ASSERT_TRUE(filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), params.getTime(), params));
        EXPECT_EQ(agent.inputROISet, c.passed);
        if (c.passed) {
            // The parent's region arrives unchanged, neither clipped to the box nor moved.
            EXPECT_EQ(std::vector<int>({agent.inputROI.x, agent.inputROI.y, agent.inputROI.width,
                                        agent.inputROI.height}),
                      std::vector<int>({1, 1, 4, 3}));
        }
    }
}

// Colour info 0 makes the pull ask for linear Rec. 709 and 2 for its gamma equivalent. The working
// space is linear in both rows, so the second shows that the plug-in's wish replaces it.
TEST_F(QVFxFilterRoadTest, TheInputIsPulledInTheColourSpaceThePlugInWantsForTheCallOnly)
{
    const KWColorSpaceHandle linear709 = KWGetWorkingColorSpace(kKWWorkingGamutLinearRec709);
    const KWColorSpaceHandle gamma709 = KWGetWorkingColorSpaceGammaEquivalent(kKWWorkingGamutLinearRec709);
    const struct {
        const char* what;
        double colorInfo;
        KWColorSpaceHandle expected;
    } cases[] = {
        {"linear", 0, linear709},
        {"gamma", 2, gamma709},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {
            {"PixelIndependent", 1}, {"PixelTransformSupport", 6}, {"DesiredProcessingColorInfo", c.colorInfo}};
        QVFxFilter& filter = filterOnNode();
        KWPtr<BoxSource> source(new BoxSource(KWRect<int>(0, 0, 4, 4)));
        const Matrix pixel;
        VxAgent agent(_parameters, &pixel, true);
        const KWColorSpaceHandle before = agent.getRequestedColorSpace();
        QVRenderParams params;
        params.setWorkingColorSpace(linear709);
        ASSERT_TRUE(filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), params.getTime(), params));
        ASSERT_TRUE(source->requested);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(source->requested, c.expected));
        // The agent asks for what it asked for before once the call is over.
        EXPECT_EQ(agent.getRequestedColorSpace().getImpl(), before.getImpl());
    }
}

TEST_F(QVFxFilterRoadTest, AnInputWithAnEmptyDomainRendersAsAnEmptyNodeWithoutThePlugIn)
{
    probe().reset();
    probe().properties = {{"PixelIndependent", 0}, {"PixelTransformSupport", 6}};
    // With growth the plug-in would have an output even for an empty input, so the missing render
    // is due to the empty domain and not to an empty output.
    probe().grow = 2;
    QVFxFilter& filter = filterOnNode();
    KWPtr<BoxSource> source(new BoxSource(KWRect<int>(0, 0, 4, 4)));
    source->emptyCrop = true;
    const Matrix pixel;
    VxAgent agent(_parameters, &pixel, true);
    QVRenderParams params;
    const NBRef<NBNode> node = filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), params.getTime(), params);
    ASSERT_TRUE(node);
    ASSERT_TRUE(source->last);
    EXPECT_NE(node.get(), source->last.get()) << "a new empty node, not the input";
    EXPECT_EQ(node->GetNumInputs(), 0);
    EXPECT_EQ(probe().renders, 0);
    // No clean-up is due here, unlike in the next test, where the frame is cleaned up once
    // although the plug-in does not render either.
    EXPECT_EQ(probe().cleanups, 0);
    EXPECT_FALSE(filter.getParameterHandler().isRendering());
}

TEST_F(QVFxFilterRoadTest, WithoutAnInputImageTheFrameIsCleanedUpAndTheInputShows)
{
    // The source's boundary has no width: the plug-in's input has no
    // pixels, while its output grows to 2 × 2 more than a pixel.
    probe().reset();
    probe().properties = {{"PixelIndependent", 0}, {"PixelTransformSupport", 6}};
    probe().grow = 2;
    QVFxFilter& filter = filterOnNode();
    KWPtr<BoxSource> source(new BoxSource(KWRect<int>(0, 0, 4, 4)));
    // The node still has its 4 × 4 pixels; just the reported boundary has lost its width. That is
    // the reverse of the test above, where the boundary was whole and the node empty.
    source->boundary = KWRect<double>(0.0, 0.0, 0.0, 4.0);
    const Matrix pixel;
    VxAgent agent(_parameters, &pixel, true);
    QVRenderParams params;
    const NBRef<NBNode> node = filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), params.getTime(), params);
    ASSERT_TRUE(source->last);
    EXPECT_EQ(node.get(), source->last.get()) << "the input node unchanged";
    EXPECT_EQ(probe().renders, 0);
    EXPECT_EQ(probe().cleanups, 1);
    // The parameter handler must leave its rendering state on this early way out as well, not just
    // after a full render.
    EXPECT_FALSE(filter.getParameterHandler().isRendering());
}

TEST_F(QVFxFilterRoadTest, OnGLThePlugInDrawsInTheThreadsOwnContextIntoAFramebufferTextureOfItsOutput)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent());
    // Declared after the context and before the renderer, so on any exit the renderer goes first
    // while the context is still current, then the thread lets the context go, and the context is
    // released last.
    struct Clear {
        ~Clear() { Rasterine::Context::clearCurrent(); }
    } clear;
    probe().reset();
    probe().properties = {{"PixelIndependent", 1}, {"PixelTransformSupport", 6}};
    probe().hardware = true;
    QVFxFilter& filter = filterOnNode();
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // The fixture's own parameters point to the processor renderer, so this test needs a set of
    // its own with the GL renderer.
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    parameters.setNimbrelRenderer(gl.get());
    KWPtr<BoxSource> source(new BoxSource(KWRect<int>(0, 0, 6, 4)));
    const Matrix pixel;
    VxAgent agent(parameters, &pixel, true);
    QVRenderParams params;
    const NBRef<NBNode> node = filter.getNimbrel(agent, KWPtr<VxImageSource>(source.get()), params.getTime(), params);
    ASSERT_TRUE(node);
    const RoadProbe& p = probe();
    ASSERT_EQ(p.renders, 1);
    ASSERT_EQ(p.inputKind, FxImage::kTexture);
    EXPECT_TRUE(p.inOwnContext) << "the plug-in draws in the thread's own context";
    EXPECT_EQ(p.viewport, (std::array<int, 4>{0, 0, 6, 4}));
    // It draws in the output's domain, centred on the origin: x over
    // [-3, 3], y over [-2, 2] (column-major ortho).
    EXPECT_NEAR(p.projection[0], 2.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(p.projection[5], 2.0f / 4.0f, 1e-6f);
    EXPECT_NEAR(p.projection[12], 0.0f, 1e-6f);
    EXPECT_NEAR(p.projection[13], 0.0f, 1e-6f);
    EXPECT_NE(p.outputTexture, 0u);
    // The host's context is current again.
    EXPECT_EQ(Rasterine::currentContext(), context.get());
    // What it cleared is the output: the framebuffer held the output's texture.
    const NBRect rect{0, 0, 6, 4};
    const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), rect);
    ASSERT_EQ(px.size(), 24u);
    // The first and the last of the 24 pixels are opposite corners, so a clear that reached just
    // part of the texture would show.
    for (const NBVec4f& v : {px[0], px[23]}) {
        EXPECT_NEAR(v.x, 0.25f, 2e-3f);
        EXPECT_NEAR(v.y, 0.5f, 2e-3f);
        EXPECT_NEAR(v.z, 0.75f, 2e-3f);
        EXPECT_NEAR(v.w, 1.0f, 2e-3f);
    }
}

// In the row through both matrices the plug-in is handed x scale 0.5 and translation (−10, −4),
// and returns −9 in x. Taking off the offset gives −9 + 10 = 1 and −4 + 4 = 0, and taking off the
// image matrix gives 0.5 × 2 = 1.
TEST(QVFxFilterRoadTransforms, TheReturnedTransformComesBackThroughTheInverseImageAndOffsetMatrices)
{
    Matrix identity;
    Matrix image; // non-square pixels: x halved
    image(0, 0) = 0.5;
    Matrix offset; // centred by (−10, −4)
    offset(0, 3) = -10.0, offset(1, 3) = -4.0;
    Matrix singular;
    // With a zero on the diagonal there is no inverse, so a returned transform cannot be brought
    // back and the current one stands, reported as unchanged.
    singular(0, 0) = 0.0;
    Matrix current;
    // A scale of 3 appears nowhere else, so a 3 in the result means that the current transform was
    // kept.
    current(0, 0) = 3.0;
    const struct {
        const char* what;
        const Matrix* imageMatrix;
        const Matrix* offsetMatrix;
        double returnedTx;
        bool changed;
        double x00, x03, x13;
    } cases[] = {
        {"the same", &identity, &identity, 0.0, false, 3.0, 0.0, 0.0},
        {"within 1e-7", &identity, &identity, 5e-8, false, 3.0, 0.0, 0.0},
        {"moved, identities", &identity, &identity, 1.0, true, 1.0, 1.0, 0.0},
        // B × R × A: the offset and the image matrix the plug-in was handed
        // come off again, leaving the agent's transform (here the identity)
        // with the plug-in's move.
        {"moved, through both", &image, &offset, 1.0, true, 1.0, 1.0, 0.0},
        {"singular image matrix", &singular, &identity, 1.0, false, 3.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Matrix handed = *c.offsetMatrix * identity * *c.imageMatrix;
        FxMatrix44 returned = FxMatrixFromKWMatrix(handed);
        returned.m[0][3] += c.returnedTx;
        // Starts as the opposite of what is expected, so a call that forgets to write the flag
        // fails.
        bool changed = !c.changed;
        const Matrix out =
            QVFxFilter::returnedPixelTransform(handed, returned, *c.imageMatrix, *c.offsetMatrix, current, &changed);
        EXPECT_EQ(changed, c.changed);
        EXPECT_DOUBLE_EQ(out(0, 0), c.x00);
        EXPECT_DOUBLE_EQ(out(0, 3), c.x03);
        EXPECT_DOUBLE_EQ(out(1, 3), c.x13);
    }
}

// Both the property and a plug-in that is not pixel independent are needed for the scaling. The
// input then goes from 4090 to 4000 wide, and the same factor, 4000 / 4090, appears in the
// transform the plug-in is handed, so it can still place the picture.
TEST_F(QVFxFilterRoadTest, AnInputOverTheSizeLimitIsScaledDownBeforeThePlugInSeesIt)
{
    const struct {
        const char* what;
        double limit, pixelIndependent;
        int width;
        double scale;
    } cases[] = {
        {"no limit", 0, 0, 4090, 1.0},
        {"limited: 4090 to 4000", 1, 0, 4000, 4000.0 / 4090.0},
        {"limited but pixel independent", 1, 1, 4090, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {
            {"PixelIndependent", c.pixelIndependent}, {"InputSizeLimit", c.limit}, {"PixelTransformSupport", 6}};
        QVFxFilter& filter = filterOnNode();
        ASSERT_TRUE(render(filter, KWRect<int>(0, 0, 4090, 2), Matrix()));
        EXPECT_EQ(probe().inputInfo.width, c.width);
        EXPECT_NEAR(probe().inputTransform.m[0][0], c.scale, 1e-12);
    }
}

TEST_F(QVFxFilterRoadTest, AScreenSpacePlugInFillsTheScenesFrame)
{
    probe().properties = {{"TransformsFromLocalToScreenSpace", 1}, {"PixelTransformSupport", 6}};
    QVFxFilter& filter = filterOnNode();
    NBRef<NBNode> node = render(filter, KWRect<int>(5, 5, 8, 4), Matrix());
    ASSERT_TRUE(node);
    const RoadProbe& p = probe();
    EXPECT_EQ(std::vector<int>({p.inputInfo.width, p.inputInfo.height}), std::vector<int>({8, 4}));
    EXPECT_EQ(std::vector<int>({p.outputInfo.width, p.outputInfo.height}), std::vector<int>({64, 32}));
    EXPECT_EQ(asVector(p.outputDomain), std::vector<int>({-32, -16, 32, 16}));
    // The result covers the frame from the origin, wherever the box was: here it began at (5, 5)
    // and was 8 × 4.
    EXPECT_EQ(domainOf(node), std::vector<int>({0, 0, 64, 32}));
}

TEST_F(QVFxFilterRoadTest, AScreenSpacePlugInSeesTheScenesPixelAspectRatioAndAnyOtherTheNodes)
{
    const struct {
        const char* what;
        double screenSpace;
        double described;
    } cases[] = {
        {"draws in screen space: the scene's pixels", 1, 2.0},
        {"draws on its node: the node's own pixels", 0, 3.0},
    };
    // The scene has 2 and the node gets 3, so the value the plug-in sees tells which of the two it
    // came from. Input and output must carry the same one.
    _scene.getSettings().pixelAspectRatio = 2.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {{"TransformsFromLocalToScreenSpace", c.screenSpace}, {"PixelTransformSupport", 6}};
        QVFxFilter& filter = filterOnNode();
        dynamic_cast<QVTransformNode*>(filter.getOwner())->setPixelAspectRatio(3.0);
        NBRef<NBNode> node = render(filter, KWRect<int>(0, 0, 8, 4), Matrix());
        ASSERT_TRUE(node);
        ASSERT_EQ(probe().renders, 1);
        EXPECT_EQ(probe().inputInfo.pixelAspect, c.described);
        EXPECT_EQ(probe().outputInfo.pixelAspect, c.described);
    }
}

TEST_F(QVFxFilterRoadTest, AnEmitterKeepsItsScaleOnlyWhenItNeedsResampling)
{
    const struct {
        const char* what;
        // Just the pair 2D and high quality keeps the scale of 2, in the transform and in the
        // reported scale alike. Either of the other two pairs brings both down to 1.
        bool threeD, highQuality;
        double divisor;
        bool renders;
        double transformScale, infoScale;
    } cases[] = {
        // A 2D emitter of a scene that resamples in high quality is handed
        // the agent's transform as it is.
        {"needs resampling", false, true, 1.0, true, 2.0, 2.0},
        // Any other emitter has its scale taken out first.
        {"3D emitter", true, true, 1.0, true, 1.0, 1.0},
        {"2D emitter without high-quality resampling", false, false, 1.0, true, 1.0, 1.0},
        // An infinite scale: an empty node, the plug-in never called.
        {"infinite scale", true, false, 1e-200, false, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe().reset();
        probe().properties = {{"PixelIndependent", 1}, {"PixelTransformSupport", 6}};
        QVExportSettings settings;
        // The scene's settings are read, changed in one field and put back, so the rest of the
        // export settings stay as the scene had them.
        _scene.getExportSettings(settings);
        settings.setUseHighQualityResampling(c.highQuality);
        _scene.setExportSettings(&settings);
        auto* emitter = new TestParticleEmitter(&roadEmitterFactory());
        emitter->threeD = c.threeD;
        QVFxFilter& filter = filterOn(emitter);
        Matrix pixel;
        pixel(0, 0) = pixel(1, 1) = 2.0;
        // A divisor of 1 leaves the matrix as it was; the tiny one makes the scale at the origin
        // infinite.
        pixel(3, 3) = c.divisor;
        NBRef<NBNode> node = render(filter, KWRect<int>(0, 0, 4, 4), pixel);
        ASSERT_TRUE(node);
        EXPECT_EQ(probe().renders, c.renders ? 1 : 0);
        if (!c.renders) {
            EXPECT_EQ(node->GetNumInputs(), 0) << "a new empty node";
            // The probe saw no render in this row, so there are no recorded values to compare.
            continue;
        }
        EXPECT_DOUBLE_EQ(probe().inputTransform.m[0][0], c.transformScale);
        EXPECT_DOUBLE_EQ(probe().info.scaleX, c.infoScale);
    }
}

// Info 0 selects the linear space and 2 the gamma one; primaries 0 select Rec. 709 and 1 Rec.
// 2020. Any other value gives back the space passed in. So do the render model's own space and an
// empty handle, even with values that would otherwise select a space.
TEST(QVExtendaColorSpaces, TheColourSpaceAPlugInAsksForByItsColourInfoAndPrimaries)
{
    const KWColorSpaceHandle linear709 = KWGetWorkingColorSpace(kKWWorkingGamutLinearRec709);
    const KWColorSpaceHandle linear2020 = KWGetWorkingColorSpace(kKWWorkingGamutLinearRec2020);
    const KWColorSpaceHandle gamma709 = KWGetWorkingColorSpaceGammaEquivalent(kKWWorkingGamutLinearRec709);
    const KWColorSpaceHandle gamma2020 = KWGetWorkingColorSpaceGammaEquivalent(kKWWorkingGamutLinearRec2020);
    const KWColorSpaceHandle modelSpace = KWRenderModel(1).getWorkingColorSpace();
    const struct {
        const char* what;
        int info;
        std::uint32_t primaries;
        // In the first four rows the given space differs from the expected one, so handing it
        // straight back would fail them.
        KWColorSpaceHandle given, expected;
    } cases[] = {
        {"linear, standard", 0, 0, linear2020, linear709},
        {"linear, wide", 0, 1, linear709, linear2020},
        {"gamma, standard", 2, 0, linear709, gamma709},
        {"gamma, wide", 2, 1, linear709, gamma2020},
        {"other colour info", 1, 0, linear2020, linear2020},
        {"other primaries", 0, 2, linear2020, linear2020},
        {"the render model's own space", 2, 1, modelSpace, modelSpace},
        {"no colour management", 2, 1, KWColorSpaceHandle(), KWColorSpaceHandle()},
    };
    for (const auto& c : cases) {
        const KWColorSpaceHandle space = QVExtenda_ColorInfoToColorSpace(c.info, c.primaries, c.given);
        // Whether there is a space at all is checked first. The comparison after it is made just
        // when both handles hold one.
        EXPECT_EQ(bool(space), bool(c.expected)) << c.what;
        if (space && c.expected) {
            EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, c.expected)) << c.what;
        }
    }
}

} // namespace fxfilterroad
