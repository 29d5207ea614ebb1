// A plug-in filter's rectangles for one render, the agent's set-up before
// the plug-in runs, and the kind of node the filter sits on.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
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

#include <support/TestParticleEmitter.h>
#include <support/TestRenderPlugIn.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace {

using plexa::test::TestParticleEmitter;
using plexa::test::TestRenderPlugInScope;
using Matrix = KWMatrix44Tmpl<double>;

QVFactory& factoryOf(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // One factory per identifier for the program's life (nodes keep a pointer).
    static std::map<std::array<std::uint32_t, 4>, std::unique_ptr<QVFactory>> made;
    auto& slot = made[{a, b, c, d}];
    if (!slot)
        slot = std::make_unique<QVFactory>(KWUUID(a, b, c, d), KWUUID(), 0);
    return *slot;
}

QVFactory& shapeFactory() { return factoryOf(0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u); }
QVFactory& emitterFactory() { return factoryOf(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u); }
QVFactory& replicatorFactory() { return factoryOf(0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au); }
QVFactory& plugInGeneratorFactory() { return factoryOf(0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u); }

class QVFxFilterBoundsTest : public ::testing::Test {
protected:
    QVFxFilterBoundsTest() { _scene.getSettings().width = 640, _scene.getSettings().height = 360; }

    /// A filter on `node`, which the scene now holds.
    QVFxFilter& filterOn(QVSceneNode* node)
    {
        _scene.addRootNode(node);
        _filter = std::make_unique<QVFxFilter>(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
        _filter->setOwner(node);
        _filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        return *_filter;
    }
    void TearDown() override
    {
        if (_filter)
            _filter->setOwner(nullptr);
    }

    TestRenderPlugInScope _served;
    QVScene _scene{nullptr};
    std::unique_ptr<QVFxFilter> _filter;
    VxRenderParameters _parameters{KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f};
};

void expectRect(const KWRect<int>& r, int x, int y, int w, int h, const char* what)
{
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
}

TEST(QVFxFilterKinds, TheKindOfNodeTheFilterSitsOn)
{
    TestRenderPlugInScope served;
    enum Kind { kGroup2D, kGroup3D, kFlattened3D, kFixed2D, kShape, kEmitter2D, kEmitterLocal3D, kEmitter3DFlat,
                kReplicator, kGenerator, kPlainNode };
    const struct {
        const char* what;
        Kind kind;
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
        QVScene scene{nullptr};
        QVSceneNode* node = nullptr;
        if (c.kind <= kFixed2D) {
            auto* group = new QVGroup(nullptr, KWString("Group"), 0);
            group->getDimensionTypeChannel().setValue(kCMTimeZero, c.kind == kGroup2D || c.kind == kFixed2D ? 0 : 1,
                                                      true);
            if (c.kind == kFlattened3D)
                group->getIsFlattenedChannel().setValue(kCMTimeZero, 1, false);
            if (c.kind == kFixed2D)
                group->getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
            node = group;
        } else if (c.kind >= kEmitter2D && c.kind <= kEmitter3DFlat) {
            auto* emitter = new TestParticleEmitter(&emitterFactory());
            emitter->threeD = c.kind != kEmitter2D;
            emitter->renderMode = c.kind == kEmitter3DFlat ? 0 : 1;
            node = emitter;
        } else {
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
        EXPECT_EQ(filter.getGroup() != nullptr, c.group);
        int w = -1, h = -1;
        filter.getSceneDimensions(&w, &h);
        EXPECT_EQ(w, scene.getSettings().width);
        EXPECT_EQ(h, scene.getSettings().height);
        EXPECT_EQ(filter.getSceneBitDepth(), scene.getSettings().getBitDepth());
        filter.setOwner(nullptr);
    }
    // Without a node nothing is of any kind and there is no scene.
    QVFxFilter loose(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    int w = -1, h = -1;
    loose.getSceneDimensions(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(loose.getSceneBitDepth(), 0);
    EXPECT_FALSE(loose.isGroup() || loose.isShape() || loose.isEmitter() || loose.isFlattened());
}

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
    _served.plugIn->grow = 20;
    // The agent's boundary before any pull is its source's: none here, so
    // the rectangles come from the empty boundary raised to one pixel.
    Matrix twice;
    twice(0, 0) = 2.0;
    twice(1, 1) = 2.0;
    VxAgent agent(_parameters, &twice, true);
    QVFxFilter::FilterBounds bounds;
    filter.getInputPixelBoundsFromImageBounds(agent, KWRect<double>(0.0, 0.0, 100.0, 100.0), bounds);
    expectRect(bounds.inputPixels, 0, 0, 200, 200, "input through the pixel transform");
    bounds.inputImage = KWRect<double>(0.0, 0.0, 100.0, 100.0);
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
    agent.setClientROI(KWRect<int>(4, 5, 6, 7));
    ASSERT_TRUE(filter.isPixelIndependent(kCMTimeZero));
    const QVFxFilter::FilterBounds same = filter.getBoundingRectangles(agent, QVRenderParams(), kCMTimeZero);
    expectRect(same.inputPixels, 0, 0, -1, -1, "pixel independent: input");
    expectRect(same.outputPixels, 0, 0, -1, -1, "pixel independent: output");
    EXPECT_EQ(same.outputImage.width, -1.0);
    expectRect(QVFxFilter::getAgentROI(agent), 4, 5, 6, 7, "the agent's region");
    VxAgent bare(_parameters, true);
    expectRect(QVFxFilter::getAgentROI(bare), 0, 0, -1, -1, "no region");
}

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
        _served.plugIn->staticProperties = c.properties;
        auto* element = new QVElement(nullptr, KWString("Element"), 0);
        QVFxFilter& filter = filterOn(element);
        VxAgent agent(_parameters, true);
        agent.pixelTransformSupport = c.support;
        agent.imageSpace = c.imageSpace;
        EXPECT_EQ(filter.shouldAgentUseSourcePixelSpace(agent), c.useSource);
        EXPECT_EQ(filter.shouldDrawOSCBounds(), c.drawsBounds);
        _filter->setOwner(nullptr);
        _filter.reset();
    }
}

TEST_F(QVFxFilterBoundsTest, AnElementDrawsItsBoundsOnlyWhenEveryEnabledEffectAgrees)
{
    auto* element = new QVElement(nullptr, KWString("Element"), 0);
    _scene.addRootNode(element);
    EXPECT_TRUE(element->shouldDrawBounds()) << "no effects";
    auto* filter = new QVFxFilter(nullptr, KWString(TestRenderPlugInScope::kUUID), 0, 0, false);
    element->addEffect(filter, nullptr);
    EXPECT_FALSE(element->shouldDrawBounds()) << "a plug-in without the property hides them";
    filter->getRootChannel()->enable(false, false);
    EXPECT_TRUE(element->shouldDrawBounds()) << "a disabled effect is not asked";
}

TEST_F(QVFxFilterBoundsTest, RescalingTheInputAndTheCentreOffset)
{
    // The rows of the pixel transform scaled by their factors, rows of 1 kept.
    Matrix m;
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
        ASSERT_TRUE(QVExtenda_GetScale(agent, &sx, &sy)) << c.what;
        EXPECT_EQ(std::isfinite(sx), c.ok) << c.what;
        EXPECT_EQ(filter.initialRescaleInput(agent), c.ok) << c.what;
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
        std::uint8_t gpu, cpu, gpuOut, cpuOut;
    } cases[] = {{1, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}};
    for (const auto& c : cases) {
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
    _served.plugIn->properties = {{"InputSizeLimit", 1}, {"DesiredProcessingColorInfo", 2}};
    EXPECT_TRUE(filter.doesHaveInputSizeLimit(kCMTimeZero));
    EXPECT_EQ(filter.getDesiredColorInfo(kCMTimeZero), 2);
}

} // namespace
