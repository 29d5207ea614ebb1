// What a plug-in instance does around each render: its API objects prepared
// and reset (3D matrices, lights, progress, pixel transforms), the render
// request, fields, stamping, output nodes, time conversions, the point
// conventions of old documents and the engine calls passed on to the nodes
// of image parameters.

#include "../EffectTestKit.h"
#include "../../RenderEngine/FilterSourceTestKit.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <kernwell/KWBitmap.h>
#include <pictora/RSNimbrel.h>
#include <cstring>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <extenda/FxAPI.h>
#include <footloom/FLFrameRequest.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRenderModel.h>
#include <paramlink/QVChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/RBSVContext.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <rasterine/Context.h>
#include <rasterine/RSTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <support/GLTestContext.h>

#include <cmath>
#include <thread>

namespace renderservicestest {

using Role = QVExtendaAPIManager::Role;
using Matrix = KWMatrix44Tmpl<double>;
// Registered by SetUp before each test of the fixture, so build() can use it as its default. The
// second identifier belongs to TwoImagesPlugIn and is known to the factory only in tests that add
// that plug-in themselves.
constexpr const char* kPlugInUUID = "0C6D2B8E-4F31-4A57-9E08-3B7A1D5C2F64";
constexpr const char* kImagesUUID = "9E4A7C21-5B3F-4D86-A0E2-7C1B8F3D6A59";

/// A plug-in with two image parameters (IDs 1 and 2).
class TwoImagesPlugIn : public fxtest::FakePlugIn {
public:
    TwoImagesPlugIn() : FakePlugIn(kImagesUUID, "KOLTwoImages") {}
    // The IDs 1 and 2 given here are the handles the tests use later, for channelWithID,
    // getNimbrelImage and imageParameterIDs. Changing one here means changing it in those tests as
    // well.
    void addParameters(QVExtendaParameterHandler& handler) const override
    {
        handler.addImageReference("First", 1, 0);
        handler.addImageReference("Second", 2, 0);
    }
};

/// An element that notes each engine call it gets and answers `answer`.
class NotingElement : public QVElement {
public:
    // The log is borrowed, not owned. Several elements write to the same vector, which is what
    // lets a test see the order of calls across nodes and not just within one. It has to stay
    // alive for as long as the element may be called.
    NotingElement(const char* name, std::vector<std::string>* log, std::int64_t answer)
        : QVElement(nullptr, KWString(name), 0), _name(name), _log(log), _answer(answer)
    {
    }
    std::int64_t openMedia() override { return note("openMedia"); }
    std::int64_t prerollBegin(const QVRenderParams&, FLFrameRequest&, double, RBPrerollSync*) override
    {
        return note("prerollBegin");
    }
    std::int64_t prerollEnd(const QVRenderParams&, FLFrameRequest&) override { return note("prerollEnd"); }
    std::int64_t setRate(const QVRenderParams&, FLFrameRequest&, double) override { return note("setRate"); }
    std::int64_t scheduleTokens(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&,
                                QVScheduleTokenList*) override
    {
        return note("scheduleTokens");
    }
    // The three prune calls return nothing, so the answer from note() is dropped here. A caller
    // walking several nodes has no result to stop on, and
    // EngineCallsReachTheNodesOfImageParameters expects both nodes to be reached.
    void pruneTokensAtTime(const CMTime&, const char*) override { note("pruneTokensAtTime"); }
    void pruneTokensExceptAtTime(const CMTime&, const char*) override { note("pruneTokensExceptAtTime"); }
    void pruneAllTokens(const char*) override { note("pruneAllTokens"); }

private:
    // Writes one entry such as "busy openMedia" and then hands back the fixed answer. The name
    // comes first, so two elements sharing a log stay distinguishable.
    std::int64_t note(const char* what)
    {
        _log->push_back(_name + " " + what);
        return _answer;
    }
    std::string _name;
    std::vector<std::string>* _log;
    std::int64_t _answer;
};

/// A hosted effect whose clip starts one second into its component.
class OffsetEffect : public RBPlexaEffect {
public:
    // Shifts a host time by one second, so a conversion that skips this step gives a visibly
    // different number. Half a second becomes 3/2 s, which at 24 frames per second is frame 36,
    // where the unshifted time would be frame 12.
    CMTime componentTimeFromPlexaTime(const CMTime& time) const override
    {
        return CMTimeAdd(time, CMTimeMake(1, 1));
    }
};

class RenderServicesTest : public fxtest::EffectTest {
protected:
    void SetUp() override { addPlugIn(kPlugInUUID, "KOLRenderServicesProbe"); }

    /// A layer in a group of the document's scene with a filter of `uuid`
    /// on it.
    QVFxFilter* build(QVDocument& document, const char* uuid = kPlugInUUID)
    {
        // Builds scene, group, layer and filter from the top down, each node being attached before
        // the next is added to it. Callers use the returned filter only while the document lives
        // and never delete it. Calling build() twice on one document gives two separate groups
        // with a filter each, which the nested render test relies on.
        QVScene& scene = *document.getScene();
        QVSceneNode* group = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Group"), 0);
        scene.addRootNodeBefore(group, nullptr);
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        group->addDescendantBefore(layer, nullptr);
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(uuid), 0, -1, false));
        // EXPECT is used because a googletest ASSERT returns without a value and so compiles only
        // in functions returning void, while this one returns the filter.
        EXPECT_NE(filter, nullptr);
        layer->addEffect(filter, nullptr);
        return filter;
    }
};

// Compares the sixteen elements one by one with an absolute tolerance of 1e-12. That is tight
// enough to tell any of the transforms used here apart, yet lets through the rounding left by
// matrix products.
bool equal(const Matrix& a, const Matrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a(r, c) - b(r, c)) > 1e-12)
                return false;
    return true;
}

// --- Around a render ---------------------------------------------------------------------------

TEST_F(RenderServicesTest, PreparingForARenderFillsTheAPIObjectsOfThisThreadAndCleaningUpResetsThem)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* threeD = filter->getAPIObject<QVExtenda3DAPI>(static_cast<int>(Role::threeD));
    auto* transforms = filter->getAPIObject<QVFxPixelTransformsHandler>(static_cast<int>(Role::pixelTransforms));
    ASSERT_NE(threeD, nullptr);
    ASSERT_NE(transforms, nullptr);
    QVExtendaAPIManager* registry = filter->getAPIManager();
    ASSERT_NE(registry, nullptr);
    QVExtendaProgressAPI& progress = QVExtendaProgressAPI::sharedProgressAPI();

    struct Case {
        const char* what;
        bool camera;
        double angle;
        double focalLength;
    };
    // The expected focal length follows 18 / tan(angle / 2). For 90 degrees tan 45° is 1, which
    // gives 18; for 60 degrees tan 30° is 1 / √3, which gives 18 · √3, about 31.18. Without a
    // camera the value is 0.
    const Case cases[] = {
        {"a 2D render", false, 0.0, 0.0},
        {"a camera of 90 degrees", true, 90.0, 18.0},
        {"a camera of 60 degrees", true, 60.0, 18.0 * std::sqrt(3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        VxSimpleCamera camera;
        camera.setAngleOfView(c.angle);
        // The camera object exists in each case, but only the camera cases hand it to the
        // parameters. In the 2D case the thread's camera and film matrices must therefore equal a
        // default Matrix, whatever this local camera holds.
        if (c.camera)
            parameters.camera = &camera;
        // Translations sit in the fourth column: this one scales x and y by 2 and moves by (5,
        // −3), so (1, 1) goes to (7, −1). Scale and shift are both present so that mixing up two
        // of the agent's transforms would show in the comparisons below.
        const Matrix pixel(2, 0, 0, 5, 0, 2, 0, -3, 0, 0, 1, 0, 0, 0, 0, 1);
        VxAgent agent(parameters, &pixel, false);
        const Matrix pre(1, 0, 0, 4, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
        QVRenderParams params;
        QVProcessControl control;
        control.setCreationTime(0);
        params.setProcessControl(&control);

        // Fills thread-local data of the API objects from the agent, the parameters and the
        // pre-transform. The post-transform is null here. The call has to be paired with
        // cleanupHandlersAfterRendering on the same thread, as the end of the loop body does, or
        // the next case would start on top of this one.
        filter->prepareHandlersForRendering(&agent, KWPtr<VxImageSource>(), params, &pre, nullptr);
        const QVExtenda3DAPI::ThreadData& d = QVExtenda3DAPI::threadData();
        EXPECT_EQ(threeD->is3D(), c.camera);
        EXPECT_NEAR(d.focalLength, c.focalLength, 1e-9);
        EXPECT_TRUE(equal(d.camera, c.camera ? camera.localToWorldMatrix() : Matrix()));
        EXPECT_TRUE(equal(d.worldToFilm, c.camera ? camera.worldToFilmMatrix() : Matrix()));
        // These four lines pin which agent transform ends up in which field. The layer matrix is
        // the agent's image-to-world transform, worldToLayer and worldToObject both hold its
        // object-to-world transform, and worldToEye holds its eye-to-world transform. Go by these
        // pairings rather than by the field names when changing the code that fills them.
        EXPECT_TRUE(equal(d.layer, agent.getImageToWorldTransform()));
        EXPECT_TRUE(equal(d.worldToLayer, agent.getObjectToWorldTransform()));
        EXPECT_TRUE(equal(d.worldToObject, agent.getObjectToWorldTransform()));
        EXPECT_TRUE(equal(d.worldToEye, agent.getEyeToWorldTransform()));
        EXPECT_EQ(QVFxPixelTransformsHandler::threadData().agent, &agent);
        EXPECT_TRUE(equal(QVFxPixelTransformsHandler::threadData().preTransform, pre));
        EXPECT_TRUE(QVFxLightingAPIHandler::threadData().access);
        // The progress API is registered with the filter's API manager only for the length of a
        // render: the count is 1 here and 0 after the cleanup. The object behind it is the one
        // shared instance, so what differs between renders is the process control it refers to.
        EXPECT_EQ(registry->referenceCount("FxProgressAPI"), 1);
        EXPECT_EQ(fxAPI<FxProgressAPI>(registry), static_cast<FxProgressAPI*>(&progress));
        EXPECT_EQ(progress.processControl(), &control);
        EXPECT_FALSE(progress.userHasCancelled());
        // The abort comes before the second thread is started. That way the other thread's "not
        // cancelled" can only come from the data being kept per thread, not from asking too early.
        control.abort();
        EXPECT_TRUE(progress.userHasCancelled()) << "the render's abort reaches the plug-in";
        // Another thread renders nothing: none of this is its.
        bool otherCancelled = true;
        // Both results start at the wrong answer, true and a non-null agent, so the checks after
        // the join pass only if the other thread really ran and wrote them.
        const VxAgent* otherAgent = &agent;
        std::thread other([&] {
            otherCancelled = progress.userHasCancelled();
            otherAgent = QVFxPixelTransformsHandler::threadData().agent;
        });
        // The lambda writes to locals by reference, so the join must come before they are read.
        other.join();
        EXPECT_FALSE(otherCancelled);
        EXPECT_EQ(otherAgent, nullptr);

        filter->cleanupHandlersAfterRendering();
        EXPECT_EQ(registry->referenceCount("FxProgressAPI"), 0);
        EXPECT_EQ(progress.processControl(), nullptr);
        // The control is still aborted at this point. Getting false therefore shows that the
        // progress object no longer asks it, its process control having been set back to null.
        EXPECT_FALSE(progress.userHasCancelled());
        EXPECT_FALSE(QVFxLightingAPIHandler::threadData().access);
        EXPECT_EQ(QVFxPixelTransformsHandler::threadData().agent, nullptr);
        // Both transforms are checked although only the pre-transform was passed in. After the
        // outermost cleanup they must equal a default Matrix, so that nothing from this render
        // leaks into the next one on the thread.
        EXPECT_TRUE(equal(QVFxPixelTransformsHandler::threadData().preTransform, Matrix()));
        EXPECT_TRUE(equal(QVFxPixelTransformsHandler::threadData().postTransform, Matrix()));
    }
}

TEST_F(RenderServicesTest, TheRenderRequest)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    // The request must carry the time through unchanged, here frame 7.5, whatever the depth or
    // field type. One FxTime is shared by the cases because the filter only reads it.
    FxTime t{};
    t.frame = 7.5;
    const struct {
        const char* what;
        bool highQuality;
        int depth, fieldType;
        std::int32_t quality, field, code;
    } cases[] = {
        {"8 bits, no fields", false, 8, 0, 1, 0, kFxDepth_UINT8},
        {"half floats, field type 1", false, 16, 1, 1, 1, kFxDepth_FLOAT16},
        {"floats, field type 2, high quality", true, 32, 2, 2, 2, kFxDepth_FLOAT32},
        {"another field type", false, 32, 5, 1, 0, kFxDepth_FLOAT32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVExportSettings settings;
        // The settings are read out as a copy, changed and written back, so the other export
        // settings keep their values. The filter takes the quality from its scene, which is why
        // the change has to reach the scene before CalculateRenderInfo is called.
        document.getScene()->getExportSettings(settings);
        settings.setUseHighQualityResampling(c.highQuality);
        document.getScene()->setExportSettings(&settings);
        const FxRenderInfo info = filter->CalculateRenderInfo(t, KWVector2<double>(0.5, 0.25), c.depth, c.fieldType);
        EXPECT_EQ(info.time.frame, 7.5);
        EXPECT_EQ(info.qualityLevel, c.quality);
        EXPECT_EQ(info.field, c.field);
        EXPECT_EQ(info.scaleX, 0.5);
        EXPECT_EQ(info.scaleY, 0.25);
        EXPECT_EQ(info.depth, c.code);
        EXPECT_EQ(info.sharedContext, nullptr); // no GL context on this thread
    }
    // Without a scene the quality is 0.
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    // This filter is never added to a layer, so it has no scene to read export settings from. The
    // test holds it in a unique_ptr itself, unlike the filters build() attaches to a document.
    std::unique_ptr<QVFxFilter> loose(
        dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kPlugInUUID), 0, -1, false)));
    EXPECT_EQ(loose->CalculateRenderInfo(t, KWVector2<double>(1, 1), 8, 0).qualityLevel, 0);
}

TEST_F(RenderServicesTest, FieldsOfFrameNumbersAndOfRationalTimes)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    document.getScene()->getSettings().setFrameRate(30.0, false);
    // The fractional part of the frame number selects the field. Below one half it is the field
    // named by the order, from one half on it is the other one: order 2 at 10.25 gives 2, at 10.5
    // it gives 1. Orders other than 1 and 2, here 0 and 3, give 0 for any fraction.
    const struct {
        std::int64_t order;
        double frame;
        int field;
    } frames[] = {
        {2, 10.0, 2}, {2, 10.25, 2}, {2, 10.5, 1}, {2, 10.75, 1}, {1, 10.0, 1},
        {1, 10.25, 1}, {1, 10.5, 2}, {1, 10.75, 2}, {0, 10.75, 0}, {3, 10.0, 0},
    };
    for (const auto& c : frames) {
        FxTime t{};
        t.frame = c.frame;
        EXPECT_EQ(filter->FieldFromFieldOrder(c.order, t), c.field) << c.order << " at " << c.frame;
    }

    // From here the filter reads the rational time pointer of FxTime instead of its frame number.
    // The switch belongs to the filter's parameter handler, so it stays in force until it is
    // turned off again further down.
    filter->getParameterHandler().setUsesRationalTime(true);
    // Without field rendering the sample duration is the scene's frame, 1/30 s.
    document.getScene()->getSettings().setFieldRenderingMode(QVFieldRenderingMode(0));
    EXPECT_EQ(CMTimeCompare(filter->getSampleDuration(), CMTimeMake(1, 30)), 0);
    // The time is divided by the sample duration and rounded down. An even sample gives the field
    // of the order, an odd one the other. With samples of 1/30 s, 5/60 s is 2.5 samples, so sample
    // 2, and order 1 gives 1; 1/30 s is sample 1 and gives 2.
    const struct {
        std::int64_t order;
        CMTime time;
        int field;
    } rational[] = {
        {1, CMTimeMake(0, 30), 1}, {1, CMTimeMake(1, 30), 2}, {1, CMTimeMake(5, 60), 1},
        {2, CMTimeMake(0, 30), 2}, {2, CMTimeMake(1, 30), 1}, {2, CMTimeMake(4, 30), 2},
        {0, CMTimeMake(1, 30), 0},
    };
    for (const auto& c : rational) {
        FxTime t{};
        // FxTime holds only a pointer to the rational time. It stays valid because c is a
        // reference into the array, not a copy that ends with the statement.
        t.time = &c.time;
        EXPECT_EQ(filter->FieldFromFieldOrder(c.order, t), c.field)
            << c.order << " at " << c.time.value << "/" << c.time.timescale;
    }
    // Rendering fields the sample is half a frame: 1/30 s is the second sample's start.
    document.getScene()->getSettings().setFieldRenderingMode(QVFieldRenderingMode(1));
    EXPECT_EQ(CMTimeCompare(filter->getSampleDuration(), CMTimeMake(1, 60)), 0);
    // With samples of 1/60 s the same 1/30 s is now sample 2, counted from 0, and even, so order 1
    // gives field 1 where it gave 2 before. 1/60 s is sample 1 and gives the other field.
    const CMTime oneFrame = CMTimeMake(1, 30);
    const CMTime oneField = CMTimeMake(1, 60);
    FxTime atFrame{}, atField{};
    atFrame.time = &oneFrame;
    atField.time = &oneField;
    EXPECT_EQ(filter->FieldFromFieldOrder(1, atFrame), 1);
    EXPECT_EQ(filter->FieldFromFieldOrder(1, atField), 2);
    // The hosted cases below set only the frame number, so the filter must be back to reading that
    // and not the time pointer.
    filter->getParameterHandler().setUsesRationalTime(false);

    // A render the host editing application asked for gets the field the
    // host renders, whatever the order and time; without the host's effect
    // or its video context, the rules above.
    OffsetEffect host;
    // The third argument, 2, is the field the first two hosted cases expect. Order 1 at frame 10.0
    // would give 1 and order 0 would give 0 under the ordinary rules, so a result of 2 can only
    // have come from the host.
    RBSVContext* context = RBSVContext::newContext(KWColorSpaceHandle(), Matrix(), 2, 0, 0, 0, 0, RBStreamOptions(), -1);
    FxTime at{};
    at.frame = 10.0;
    const struct {
        bool effect, video;
        std::int64_t order;
        int field;
    } hosted[] = {
        {true, true, 1, 2}, {true, true, 0, 2}, {false, true, 1, 1}, {true, false, 1, 1}, {false, false, 2, 2},
    };
    for (const auto& c : hosted) {
        QVRenderParams params;
        if (c.effect)
            params.setPlexaEffect(&host);
        if (c.video)
            params.setRBInputContext(context);
        EXPECT_EQ(filter->FieldFromFieldOrder(c.order, at, &params), c.field) << c.effect << c.video << c.order;
    }
    // Released only after the loop, because the parameters of the video cases were handed this
    // context and the filter reads it through them.
    context->release();
}

TEST_F(RenderServicesTest, StampingAnImage)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    const Matrix pixel(1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
    VxAgent agent(parameters, &pixel, false);
    QVRenderParams params;
    params.setFieldRenderingMode(2);
    QVExtendaFxBitmap image;
    FxTime t{};
    t.frame = 3.5;
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    // The rectangle goes in as corner and size and is stored the same way: the third value read
    // back is the width 10, not the right edge 8. Colour space, colour info and the agent's pixel
    // transform are stamped on the image in the same call.
    filter->finalizeImage(&image, filter->getOwner(), KWRect<int>(-2, 5, 10, 20), &agent, params, t, space, 7);
    EXPECT_EQ(image.fieldOrder(), 2);
    EXPECT_EQ(image.info().field, 1) << "the second half of a lower-field-first frame";
    EXPECT_EQ(image.colorInfo(), 7u);
    EXPECT_EQ(image.colorSpaceID(), space.getColorSpaceID());
    EXPECT_EQ(image.boundsRect()[0], -2.0);
    EXPECT_EQ(image.boundsRect()[1], 5.0);
    EXPECT_EQ(image.boundsRect()[2], 10.0);
    EXPECT_EQ(image.boundsRect()[3], 20.0);
    EXPECT_EQ(image.pixelTransform().m[0][3], 3.0);
    EXPECT_EQ(image.pixelTransform().m[1][3], 4.0);
    // A source that is no footage keeps the parameters' order; none at all gives field 0.
    params.setFieldRenderingMode(0);
    // A null source and a null agent are both accepted, as is an empty colour space handle. The
    // same image is stamped a second time, so the field and order of 0 also show that values from
    // the first stamping do not linger.
    filter->finalizeImage(&image, nullptr, KWRect<int>(0, 0, 1, 1), nullptr, params, t, KWColorSpaceHandle(), 0);
    EXPECT_EQ(image.fieldOrder(), 0);
    EXPECT_EQ(image.info().field, 0);
    EXPECT_EQ(QVExtendaSharedBase::footageFromSceneNode(filter->getOwner()), nullptr);
    // The 9 is a marker that no field mode in these tests uses. It survives because a null footage
    // leaves the caller's variable untouched, so callers must set their default before the call.
    std::int64_t mode = 9;
    QVExtendaSharedBase::getFieldModeFromFootage(mode, nullptr);
    EXPECT_EQ(mode, 9) << "no footage leaves the mode";
}

TEST_F(RenderServicesTest, RenderParametersForAnImageParameter)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    QVRenderParams params;
    // Set before the setup call to show that the field mode already in the parameters is kept,
    // while the time, depth, image type and channel count are filled in by it.
    params.setFieldRenderingMode(1);
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT16;
    const CMTime t = CMTimeMake(4, 30);
    // The depth code in the render info is turned back into bits here, half floats giving 16, the
    // reverse of what CalculateRenderInfo does. The call also installs a process control, which
    // stays in the parameters until cleanupRenderParams takes it out.
    QVExtendaSharedBase::setupRenderParamsForRetrievingImage(&params, &info, filter->getOwner(), t, nullptr);
    EXPECT_NE(params.getProcessControl(), nullptr);
    EXPECT_EQ(CMTimeCompare(params.getTime(), t), 0);
    EXPECT_EQ(params.getFieldRenderingMode(), 1u);
    EXPECT_TRUE(params.getRenderFields());
    EXPECT_EQ(params.getImageType(), 2);
    EXPECT_EQ(params.getDepth(), 16);
    EXPECT_EQ(params.getNumChannels(), 4);
    EXPECT_FALSE(params.getImageRequest());
    // Pairs with the setup above. Once it has run the parameters hold neither a process control
    // nor a scene renderer, so they no longer point at objects that served only this retrieval.
    QVExtendaSharedBase::cleanupRenderParams(&params);
    EXPECT_EQ(params.getProcessControl(), nullptr);
    EXPECT_EQ(params.getSceneRenderer(), nullptr);
}

// --- Boundaries and matrices ---------------------------------------------------------------------

TEST(QVExtendaSharedBaseRender, AgentBoundaryPixels)
{
    const struct {
        KWRect<double> r;
        KWRect<int> pixels;
    } cases[] = {
        {{2.99999995, 0.0, 4.0, 2.0}, {3, 0, 4, 2}},
        {{2.999, 0.0, 4.0, 2.0}, {2, 0, 5, 2}},
        {{-1.5, -0.25, 3.0, 1.0}, {-2, -1, 4, 2}},
        {{0.0, 0.0, -1.0, -1.0}, {0, 0, -1, -1}},
    };
    for (const auto& c : cases) {
        const KWRect<int> got = QVExtendaSharedBase::agentBoundaryPixels(c.r);
        EXPECT_EQ(got.x, c.pixels.x) << c.r.x;
        EXPECT_EQ(got.y, c.pixels.y) << c.r.x;
        EXPECT_EQ(got.width, c.pixels.width) << c.r.x;
        EXPECT_EQ(got.height, c.pixels.height) << c.r.x;
    }
}

TEST_F(RenderServicesTest, AnAgentWithoutABoundaryGivesItsDomain)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    VxAgent agent(parameters, true);
    // Starts at 9 throughout so that each member must be seen to change. The exception from the
    // agent is handled inside getAgentBoundary, and the result has a size of −1, meaning no area,
    // which callers must expect.
    KWRect<int> out(9, 9, 9, 9);
    filter->getAgentBoundary(&agent, out); // before any pull the boundary throws
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.width, -1);
    EXPECT_EQ(out.height, -1);
}

TEST_F(RenderServicesTest, TheSharedBaseOfPlugInsOnly)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    QVSceneNode* layer = filter->getSceneNode();
    ASSERT_NE(layer, nullptr);
    QVElement element(nullptr, KWString("Plain"), 0);
    const struct {
        const char* what;
        QVObjectManipulator* object;
        const QVExtendaSharedBase* base;
    } cases[] = {
        {"a plug-in filter", filter, filter},
        {"the layer it sits on", layer, nullptr},
        {"an element", &element, nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVExtenda_GetSharedBase(c.object), c.base) << c.what;
        // The cast adds const, so that a caller holding only a const pointer is covered too and
        // must get the same base.
        EXPECT_EQ(QVExtenda_GetSharedBase(static_cast<const QVObjectManipulator*>(c.object)), c.base) << c.what;
    }
}

/// An element that renders with a ratio of its own.
class RatioElement : public QVElement {
public:
    // Keeps two ratios apart: the one set on the element itself and the one it reports for
    // rendering. Giving them different values lets the test see which of the two the utility
    // picked.
    RatioElement(double own, double rendered) : QVElement(nullptr, KWString("Ratio"), 0), _rendered(rendered)
    {
        setPixelAspectRatio(own);
    }
    double getPixelAspectRatioRN() override { return _rendered; }

private:
    double _rendered;
};

TEST(QVExtendaRenderUtilities, PixelAspectRatiosOfNodes)
{
    RatioElement anamorphic(2.0, 1.5);
    RatioElement square(1.0, 0.9);
    QVElement plain(nullptr, KWString("Plain"), 0);
    const struct {
        const char* what;
        QVSceneNode* node;
        double ratio;
    } cases[] = {
        {"the node's own ratio when not 1", &anamorphic, 2.0},
        {"the rendering ratio when the own one is 1", &square, 0.9},
        {"an element outside a scene, its ratio unset (0)", &plain, 0.0},
        {"no node", nullptr, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QVExtenda_GetPixelAspectRatioFromSceneNode(c.node), c.ratio) << c.what;
}

TEST(QVExtendaRenderUtilities, AgentBoundariesOfNoAgentLeaveTheRectangle)
{
    // Four different values, so that a swapped or cleared member would show. A null agent leaves
    // the rectangle as the caller set it, unlike an agent without a boundary, which overwrites it.
    KWRect<int> out(9, 8, 7, 6);
    QVExtenda_GetAgentBoundary(nullptr, out);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(out.y, 8);
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(out.height, 6);
}

TEST_F(RenderServicesTest, ColourPrimaries)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    QVScene& scene = *document.getScene();
    const struct {
        int gamut, model;
        int pluginGamut;
        std::uint32_t primaries;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 1}, {1, 1, 0, 0}, {2, 1, 0, 0}};
    for (const auto& c : cases) {
        scene.setWorkingGamut(KWWorkingGamutValue(c.gamut));
        scene.setRenderModel(KWRenderModel(c.model));
        EXPECT_EQ(filter->getColorGamutForPlugIn(kCMTimeZero), c.pluginGamut) << c.gamut << "/" << c.model;
        EXPECT_EQ(filter->FxColorPrimariesForPlugIn(kCMTimeZero), c.primaries) << c.gamut << "/" << c.model;
        QVExtendaFxBitmap image;
        // Stamps the image with the primaries the filter itself reports, so the image and the
        // plug-in's own query must agree for each combination of gamut and model.
        filter->SetImageColorPrimaries(&image, kCMTimeZero);
        EXPECT_EQ(image.fxColorPrimaries(), c.primaries);
    }
    for (int g : {0, 1, 2, 3})
        EXPECT_EQ(QVExtendaSharedBase::FxColorPrimariesFromKWColorGamutValue(g), g == 1 || g == 2 ? 1u : 0u) << g;
}

TEST_F(RenderServicesTest, AnImageMatrixOfSquarePixelsIsLeftAlone)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    // Sixteen different numbers, so that any element the call scaled or moved would be found by
    // the comparison with the copy taken beforehand.
    Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix before = m;
    filter->adjustImageMatrix(&m);
    EXPECT_TRUE(equal(m, before));
    filter->adjustImageMatrix(nullptr); // nothing to do
}

// --- Time ------------------------------------------------------------------------------------------

TEST_F(RenderServicesTest, MediaTimesAndFrames)
{
    QVDocument document(false);
    QVScene* scene = document.getScene();
    scene->getSettings().setFrameRate(25.0, false);
    const struct {
        const char* what;
        const QVScene* scene;
        bool hosted;
        CMTime time;
        double frames;
    } cases[] = {
        {"25 fps", scene, false, CMTimeMake(2, 1), 50.0},
        {"25 fps, a part", scene, false, CMTimeMake(1, 50), 0.5},
        {"no scene: 30 fps", nullptr, false, CMTimeMake(1, 1), 30.0},
        {"hosted: the component's time at 2400/100", scene, true, CMTimeMake(1, 2), 36.0},
    };
    OffsetEffect effect;
    for (const auto& c : cases) {
        RBPlexaEffect* e = c.hosted ? &effect : nullptr;
        EXPECT_NEAR(QVExtendaSharedBase::MediaTimeToFrames(c.time, c.scene, e), c.frames, 1e-9) << c.what;
        // Only the cases without a host are converted back. Hosted, the way back does not take off
        // the effect's one-second shift, so 36 frames would give 1.5 s and not the 0.5 s put in.
        if (!c.hosted) {
            EXPECT_EQ(CMTimeCompare(QVExtendaSharedBase::FramesToMediaTime(c.frames, c.scene, e), c.time), 0)
                << c.what;
        }
    }
    // 48 frames at 24 per second are 2 s. The scene's rate of 25 would give 1.92 s, so this shows
    // the hosted rate is used in this direction too.
    EXPECT_NEAR(CMTimeGetSeconds(QVExtendaSharedBase::FramesToMediaTime(48.0, scene, &effect)), 2.0, 1e-9);
    QVFxFilter* filter = build(document);
    EXPECT_EQ(filter->getPlexaEffectTimeOffset(), 0.0) << "off-host";
}

// --- Point conventions -----------------------------------------------------------------------------

TEST_F(RenderServicesTest, PointConventionsOfTheDocumentVersion)
{
    QVDocument document(false);
    const struct {
        int version;
        bool absoluteChannel;
        double flip, inputPoints, absolutePoints;
    } cases[] = {
        {4, false, 1, 0, -1},
        {4, true, 0, 0, 1},
        {5, false, 0, 1, -1},
        {5, true, 0, 1, 0},
        {6, true, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // A new filter for each case, because the channels keep their values and an added
        // absolute-points checkbox stays with the handler.
        QVFxFilter* filter = build(document);
        QVExtendaParameterHandler& handler = filter->getParameterHandler();
        if (c.absoluteChannel)
            handler.addAbsolutePointCheckbox(QVExtendaParameterHandler::kAbsolutePointsID);
        // The version has to be set, and the optional checkbox added, before the three updates
        // run, because the values they write depend on both.
        filter->setDocumentVersion(c.version);
        filter->updateFlipChannel();
        filter->updateInputPointsChannel();
        filter->updateAbsolutePointsChannel();
        // Gives −1 for a channel that is missing, a value none of the three updates writes, so
        // "absent" cannot be mistaken for "off".
        auto value = [&](std::uint32_t id) {
            auto* channel = dynamic_cast<QVChannel*>(handler.channelWithID(id));
            return channel ? channel->getValueAsDouble(kCMTimeZero) : -1.0;
        };
        EXPECT_EQ(value(QVExtendaParameterHandler::kFlipID), c.flip) << c.version << c.absoluteChannel;
        EXPECT_EQ(value(QVExtendaParameterHandler::kInputPointsID), c.inputPoints) << c.version << c.absoluteChannel;
        EXPECT_EQ(value(QVExtendaParameterHandler::kAbsolutePointsID), c.absolutePoints)
            << c.version << c.absoluteChannel;
    }
}

// --- Output nodes -----------------------------------------------------------------------------------

TEST_F(RenderServicesTest, OutputNodesOnTheProcessor)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    filtertest::CPUParameters cpu;
    VxAgent agent(cpu.p, true);
    // Nine columns from −4 to 4 in the single row 0. The 5 × 3 image centred on the origin covers
    // x from −2 to 2 and y from −1 to 1, so the strip cuts through it and leaves two empty columns
    // on each side.
    const NBRect wide{-4, 0, 5, 1};

    // A 5 × 3 float image of a uniform colour, alpha first.
    // 5 × 3 float pixels, alpha first.
    auto image = fxtest::uniformFloatImage(5, 3, {1.0f, 0.25f, 0.5f, 0.75f});
    ASSERT_NE(image, nullptr);
    const struct {
        const char* what;
        bool rendered;
        NBVec4f inside;
    } cases[] = {
        {"rendered from memory", true, NBVec4f{0.25f, 0.5f, 0.75f, 1.0f}},
        {"a failed render: red", false, NBVec4f{1.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NBRef<NBNode> node = filter->getRenderedOutput(agent, KWRect<int>(0, 0, 5, 3), false, c.rendered,
                                                       std::static_pointer_cast<FxBitmap>(image), nullptr, false);
        ASSERT_TRUE(node);
        // Centred on the origin, every column kept: x from −2 to 3.
        const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), node.get(), wide);
        for (int x = -4; x < 5; ++x) {
            const NBVec4f& p = px[std::size_t(x + 4)];
            const bool inside = x >= -2 && x < 3;
            // Outside the picture both cases must be fully clear. Inside a failed one only the
            // alpha is certain, since its text may fall on any of these pixels, so its colour is
            // not compared here. The channel order also changes on the way: alpha comes first in
            // the bitmap and last in the node's pixels.
            if (c.rendered || !inside) {
                const NBVec4f want = inside ? c.inside : NBVec4f{0, 0, 0, 0};
                EXPECT_NEAR(p.x, want.x, 1e-6) << x;
                EXPECT_NEAR(p.y, want.y, 1e-6) << x;
                EXPECT_NEAR(p.z, want.z, 1e-6) << x;
                EXPECT_NEAR(p.w, want.w, 1e-6) << x;
            } else {
                EXPECT_NEAR(p.w, 1.0f, 1e-6) << x << ": the failed picture is opaque";
            }
        }
    }
    // The failed picture is mostly red (its text is white).
    NBRef<NBNode> failed =
        filter->getRenderedOutput(agent, KWRect<int>(0, 0, 5, 3), false, false, nullptr, nullptr, false);
    ASSERT_TRUE(failed);
    const std::vector<NBVec4f> px = filtertest::pixelsOf(cpu.renderer.get(), failed.get(), NBRect{-2, -1, 3, 2});
    // Counts clearly red pixels over the full 5 × 3 area. At least one is enough, because how much
    // of so small a picture the text covers is not fixed.
    int red = 0;
    for (const NBVec4f& p : px)
        red += p.x > 0.9f && p.y < 0.1f && p.z < 0.1f;
    EXPECT_GT(red, 0);
}

TEST_F(RenderServicesTest, OutputNodesOnTheGPU)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context && context->makeCurrent()) << "the test's OpenGL context could not be made current";
    {
        // The inner block makes the filter, the renderer and the textures go away while the OpenGL
        // context is still current. The context is released only after the block, and deleting GL
        // objects without a current context would not reach them.
        QVDocument document(false);
        QVFxFilter* filter = build(document);
        filtertest::CPUParameters gpu;
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        // The renderer is replaced in two places, the kit's own reference and the parameters the
        // agent is built from. The agent must be made after this, or it would be built from
        // parameters that still name the processor's renderer.
        gpu.renderer = gl;
        gpu.p.setNimbrelRenderer(gl.get());
        // The pixel transform moves the origin to (10.5, 4).
        const Matrix pixel(1, 0, 0, 10.5, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
        VxAgent agent(gpu.p, &pixel, true);

        // 5 × 2 float pixels, alpha first.
        auto image = fxtest::uniformFloatImage(5, 2, {1.0f, 0.5f, 0.25f, 0.125f});
        ASSERT_NE(image, nullptr);
        // The engine's texture of the bitmap: its size, a rectangle texture,
        // findable by its name, the bitmap unchanged.
        const std::shared_ptr<RSTexture> engine = QVExtendaImageConverter::createRSTextureFromFxBitmap(*image);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->getWidth(), 5);
        EXPECT_EQ(engine->getHeight(), 2);
        EXPECT_EQ(engine->getTarget(), 0x84F5u);
        // Looking the texture up by its GL name must give the same shared object, not a second
        // wrapper around the same name, which could then delete it twice.
        EXPECT_EQ(RSTexture::findRSTextureForID(engine->getID()), engine);
        EXPECT_EQ(static_cast<const float*>(image->data)[0], 1.0f);
        QVExtendaFxTexture wrapped(image->info(), engine->getHandle());
        const std::shared_ptr<KWBitmap> back = QVExtendaImageConverter::createKWBitmapFromFxTexture(wrapped);
        ASSERT_NE(back, nullptr);
        // Row 1, column 4 is the last texel of the 5 × 2 image, so a wrong row length or size
        // would miss it. Each texel has four floats, hence the offset 4 · 4; the red 0.5 stands at
        // index 1 and the blue 0.125 at index 3.
        const auto* texel = reinterpret_cast<const float*>(back->getRowAddress(1));
        EXPECT_NEAR(texel[4 * 4 + 0], 1.0f, 1e-6) << "alpha first again";
        EXPECT_NEAR(texel[4 * 4 + 1], 0.5f, 1e-6);
        EXPECT_NEAR(texel[4 * 4 + 3], 0.125f, 1e-6);

        const NBRect wide{0, 0, 20, 8};
        const struct {
            const char* what;
            bool exact;
            bool rendered;
            // In the exact case the pixel transform's (10.5, 4) plays no part and the output stays
            // at (2, 1). The failed case asks for 7 × 3 although the bitmap is 5 × 2: the failed
            // picture takes its size from the rectangle, not from the image passed along.
            int x0, y0, w, h;
        } cases[] = {
            // floor(10.5) − ⌊5 / 2⌋ = 8 to 13; 4 − 1 = 3 to 5.
            {"centred on the transformed origin", false, true, 8, 3, 5, 2},
            {"the exact rectangle", true, true, 2, 1, 5, 2},
            {"a failed render fills the rectangle", true, false, 1, 1, 7, 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            NBRef<NBNode> node = filter->getRenderedOutput(agent, KWRect<int>(c.x0, c.y0, c.w, c.h), false,
                                                           c.rendered, std::static_pointer_cast<FxBitmap>(image),
                                                           nullptr, c.exact);
            ASSERT_TRUE(node);
            const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), wide);
            for (int y = wide.y0; y < wide.y1; ++y)
                for (int x = wide.x0; x < wide.x1; ++x) {
                    // The index needs no offset because the region read starts at (0, 0). Pixels
                    // come row by row, 20 to a row, so (8, 3) is at 68.
                    const NBVec4f& p = px[std::size_t(y * wide.Width() + x)];
                    const bool inside = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h;
                    EXPECT_NEAR(p.w, inside ? 1.0f : 0.0f, 1e-3) << x << ", " << y;
                    if (inside && c.rendered) {
                        EXPECT_NEAR(p.x, 0.5f, 2e-3) << x << ", " << y;
                        EXPECT_NEAR(p.y, 0.25f, 2e-3) << x << ", " << y;
                        EXPECT_NEAR(p.z, 0.125f, 2e-3) << x << ", " << y;
                    }
                }
        }

        // A failed render on GL is a texture of the rectangle holding the
        // failed-render picture: a new one, or the plug-in's own when it
        // drew into one of that size; either reads as the picture does, its
        // top row at the top as the processor shows it (the picture's rows
        // run top first, the graph's up).
        const KWRect<int> failedRect(1, 1, 7, 3);
        // Made with the same size, depth and colour space as the output below will need, so that
        // it can serve as the reference for both failure cases.
        const std::shared_ptr<KWBitmap> picture =
            QVExtenda_GenerateFailedRenderBitmap(filter, 7, 3, 32, agent.getActualColorSpace());
        ASSERT_NE(picture, nullptr);
        // The last argument is true here and false in ColourSource, because the rows are stored in
        // opposite orders: row 0 of this picture is its top, while ColourSource writes its lowest
        // y into row 0.
        const std::vector<NBVec4f> want = filtertest::pixelsOf(
            gl.get(), RSNimbrel::createBitmapNode(picture, KWVector2<int>(1, 1), true).get(), wide);
        // Has exactly the size of the failed rectangle, 7 × 3. That is the condition for the
        // failed picture to be drawn into the plug-in's own texture instead of a new one.
        const std::shared_ptr<RSTextureRect> own =
            QVExtenda_CreateTexture(KWRect<int>(0, 0, 7, 3), int(KWPixelFormat::kRGBAFloat), KWColorSpaceHandle());
        ASSERT_NE(own, nullptr);
        FxImageInfo ownInfo;
        ownInfo.width = 7;
        ownInfo.height = 3;
        ownInfo.depth = 32;
        // Wraps the handle of a texture that `own` keeps alive. Its info has to state the real
        // size, since this is what describes the texture to the filter.
        auto plugInTexture = std::make_shared<QVExtendaFxTexture>(ownInfo, own->getHandle());
        const struct {
            const char* what;
            bool texture;
        } failures[] = {{"from memory", false}, {"into the plug-in's texture", true}};
        for (const auto& f : failures) {
            SCOPED_TRACE(f.what);
            NBRef<NBNode> node = filter->getRenderedOutput(agent, failedRect, f.texture, false, nullptr,
                                                           f.texture ? &plugInTexture : nullptr, true);
            ASSERT_TRUE(node);
            const std::vector<NBVec4f> px = filtertest::pixelsOf(gl.get(), node.get(), wide);
            // Counts pixels that differ in any of the four channels, so an upside-down or shifted
            // picture gives one number instead of hundreds of failures. The 20 × 8 region includes
            // the clear surroundings, so drawing outside the rectangle counts as well.
            int differing = 0;
            for (std::size_t i = 0; i < px.size(); ++i)
                differing += std::fabs(px[i].x - want[i].x) > 2e-3f || std::fabs(px[i].y - want[i].y) > 2e-3f ||
                             std::fabs(px[i].z - want[i].z) > 2e-3f || std::fabs(px[i].w - want[i].w) > 2e-3f;
            EXPECT_EQ(differing, 0) << "of " << px.size() << " pixels";
        }
        // The plug-in's texture now holds the picture itself (read back alpha
        // first; the picture is red, green, blue, alpha).
        QVExtendaFxTexture read(ownInfo, own->getHandle());
        const std::shared_ptr<KWBitmap> filled = QVExtendaImageConverter::createKWBitmapFromFxTexture(read);
        ASSERT_NE(filled, nullptr);
        // Texture and picture are compared row by row with the same index, so the texture holds
        // the picture's top row first. Element 0 of a texel is alpha and matches element 3 of the
        // picture; red moves from 0 to 1 and green from 1 to 2.
        for (int y = 0; y < 3; ++y) {
            const auto* texel = reinterpret_cast<const float*>(filled->getRowAddress(y));
            const auto* expected = reinterpret_cast<const float*>(picture->getRowAddress(y));
            for (int x = 0; x < 7; ++x) {
                EXPECT_NEAR(texel[4 * x + 0], expected[4 * x + 3], 2e-3) << x << ", " << y;
                EXPECT_NEAR(texel[4 * x + 1], expected[4 * x + 0], 2e-3) << x << ", " << y;
                EXPECT_NEAR(texel[4 * x + 2], expected[4 * x + 1], 2e-3) << x << ", " << y;
            }
        }
    }
    // Leaves the thread without a context, as other tests expect to find it. TheRenderRequest, for
    // one, requires that no shared context is reported.
    Rasterine::Context::clearCurrent();
}

// --- Pictures of scene nodes ----------------------------------------------------------------------

/// A colour per pixel: red x / 10, green y / 10, blue 0.5, opaque.
NBVec4f colourAt(int x, int y) { return NBVec4f{float(x) / 10.0f, float(y) / 10.0f, 0.5f, 1.0f}; }

/// A bounded source of those colours over `box`.
class ColourSource : public VxImageSource {
public:
    explicit ColourSource(const KWRect<int>& box) : box(box) {}
    // Reports 6, a level at which the source follows pixel transforms by itself. Tests that need a
    // lower level set pixelTransformSupport on the agent directly, as this value does not depend
    // on the parameters.
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(box.x, box.y, box.width, box.height);
        return true;
    }
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // Float pixels are needed because the colours go past 1 for larger boxes: at x = 109 red
        // is 10.9. A byte format would clamp these and neighbouring columns could no longer be
        // told apart.
        auto bitmap = std::make_shared<KWBitmap>(box.width, box.height, KWPixelFormat::kRGBAFloat,
                                                 KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        for (int row = 0; row < box.height; ++row) {
            auto* p = reinterpret_cast<float*>(bitmap->getRowAddress(row));
            for (int x = 0; x < box.width; ++x) {
                const NBVec4f c = colourAt(box.x + x, box.y + row);
                p[4 * x] = c.x, p[4 * x + 1] = c.y, p[4 * x + 2] = c.z, p[4 * x + 3] = c.w;
            }
        }
        // Placed at the corner of the box, so bitmap pixel (0, 0) appears at (box.x, box.y) and
        // carries the colour of that position. A pixel's colour thus tells where it came from,
        // even after the node has been moved.
        return RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(box.x, box.y), false);
    }
    KWPtr<VxImageSource> getSourceAtTime(CMTime, bool, const QVRenderParams&) override
    {
        // The same source serves for any time, since its colours depend on position only. The time
        // passed to an image retrieval therefore cannot change the pixels in these tests.
        return KWPtr<VxImageSource>(this);
    }
    KWRect<int> box;
};

/// A layer showing a ColourSource.
class ColourLayer : public QVLayer {
public:
    explicit ColourLayer(const KWRect<int>& box)
        : QVLayer(QVFactories::getInstance().findFactory(fxtest::classOf("QVLayer_Factory")), KWString("Colours"), 0),
          source(new ColourSource(box))
    {
    }
    KWPtr<VxImageSource> makeImageSource(const QVRenderParams&, QVRenderGraphState&, bool) override
    {
        return KWPtr<VxImageSource>(source.get());
    }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        // Reads the box from the source, so the bounds of the layer and the pixels it delivers
        // cannot drift apart. A box with a negative size is passed on unchanged, which the failing
        // retrieval below depends on.
        const KWRect<int>& b = source->box;
        *rect = KWRect<double>(b.x, b.y, b.width, b.height);
    }
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override
    {
        getBounds(rect, state);
    }
    KWPtr<ColourSource> source;
};

TEST_F(RenderServicesTest, ThePictureOfASceneNodeAtATime)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* layer = new ColourLayer(KWRect<int>(2, 3, 4, 2));
    document.getScene()->addRootNodeBefore(layer, nullptr);
    filtertest::CPUParameters cpu;
    VxAgent agent(cpu.p, true);
    QVRenderParams params;
    params.setFieldRenderingMode(2);
    FxRenderInfo info;
    // Frame 4.5 is the second half of a frame. Together with field mode 2 in the parameters this
    // must stamp field 1 on the image, by the rule FieldsOfFrameNumbersAndOfRationalTimes checks.
    info.time.frame = 4.5;

    std::shared_ptr<FxBitmap> out;
    EXPECT_TRUE(QVExtendaImageConverter::getBitmapAtTime(out, kCMTimeZero, nullptr, filter, {}, params, agent, info,
                                                         false));
    EXPECT_EQ(out, nullptr) << "no node: nothing, and no failure";

    const struct {
        const char* what;
        std::int32_t code;
        const KWRect<int>* region;
        KWRect<int> expected;
    } cases[] = {
        {"floats over the layer", kFxDepth_FLOAT32, nullptr, {2, 3, 4, 2}},
        {"bytes over the layer", kFxDepth_UINT8, nullptr, {2, 3, 4, 2}},
    };
    const KWRect<int> part(3, 4, 2, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        info.depth = c.code;
        // Emptied before each retrieval, so that an image left by the previous case cannot satisfy
        // the checks.
        out.reset();
        ASSERT_TRUE(QVExtendaImageConverter::getBitmapAtTime(out, kCMTimeZero, layer, filter, {}, params, agent, info,
                                                             false, nullptr, c.region));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->info().width, c.expected.width);
        EXPECT_EQ(out->info().height, c.expected.height);
        // The bounds are given as edges, not as a size: the box (2, 3, 4, 2) has left 2, bottom 3,
        // right 6 and top 5.
        EXPECT_EQ(out->bounds().left, c.expected.x);
        EXPECT_EQ(out->bounds().bottom, c.expected.y);
        EXPECT_EQ(out->bounds().right, c.expected.x + c.expected.width);
        EXPECT_EQ(out->bounds().top, c.expected.y + c.expected.height);
        EXPECT_EQ(out->fieldOrder(), 2);
        EXPECT_EQ(out->info().field, 1) << "the second half of frame 4, lower field first";
        for (int row = 0; row < c.expected.height; ++row)
            for (int x = 0; x < c.expected.width; ++x) {
                const NBVec4f want = colourAt(c.expected.x + x, c.expected.y + row);
                // Steps by rowBytes because rows may be longer than their pixels. Row 0 is the
                // lowest y, which is why `row` is added to the corner's y to find the expected
                // colour.
                const auto* base = static_cast<const std::uint8_t*>(out->data) + row * out->rowBytes;
                float argb[4];
                if (c.code == kFxDepth_FLOAT32) {
                    std::memcpy(argb, base + 16 * x, 16);
                } else {
                    for (int k = 0; k < 4; ++k)
                        argb[k] = float(base[4 * x + k]) / 255.0f;
                }
                // Bytes store a channel in steps of 1/255, so a value such as 0.3 cannot be met
                // exactly and one step of difference is allowed. Floats must match almost exactly.
                const float tolerance = c.code == kFxDepth_FLOAT32 ? 1e-6f : 1.0f / 255.0f;
                EXPECT_NEAR(argb[0], want.w, tolerance) << x << ", " << row;
                EXPECT_NEAR(argb[1], want.x, tolerance) << x << ", " << row;
                EXPECT_NEAR(argb[2], want.y, tolerance) << x << ", " << row;
                EXPECT_NEAR(argb[3], want.z, tolerance) << x << ", " << row;
            }
    }
    // A region of its own.
    info.depth = kFxDepth_FLOAT32;
    // The region is a part of the layer, columns 3 and 4 of row 4. The first pixel must then be
    // the colour of (3, 4), red 0.3 and green 0.4, and not that of the layer's corner (2, 3).
    ASSERT_TRUE(QVExtendaImageConverter::getBitmapAtTime(out, kCMTimeZero, layer, filter, {}, params, agent, info,
                                                         false, nullptr, &part));
    EXPECT_EQ(out->info().width, 2);
    EXPECT_EQ(out->info().height, 1);
    float first[4];
    std::memcpy(first, out->data, 16);
    EXPECT_NEAR(first[1], colourAt(3, 4).x, 1e-6);
    EXPECT_NEAR(first[2], colourAt(3, 4).y, 1e-6);

    // Bounds of negative size fail.
    auto* empty = new ColourLayer(KWRect<int>(0, 0, -1, 2));
    document.getScene()->addRootNodeBefore(empty, nullptr);
    // Returns false here, where a null node returned true with no image. Callers have to keep the
    // two apart: nothing to deliver is not a failure, bounds without a size are.
    EXPECT_FALSE(QVExtendaImageConverter::getBitmapAtTime(out, kCMTimeZero, empty, filter, {}, params, agent, info,
                                                          false));
    EXPECT_EQ(QVExtendaImageConverter::getFootageFieldMode(nullptr), 0);
}

TEST_F(RenderServicesTest, ImageGraphPicturesOfImageParameters)
{
    // Must be added before build(), which asks the factory for an effect by this plug-in's
    // identifier.
    QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<TwoImagesPlugIn>());
    QVDocument document(false);
    QVFxFilter* filter = build(document, kImagesUUID);
    auto* layer = new ColourLayer(KWRect<int>(10, 20, 100, 50));
    document.getScene()->addRootNodeBefore(layer, nullptr);
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    // An image parameter stores the instance ID of the node it names, as a double. Parameter 2 is
    // left unset, and the loop below uses it as the one naming nothing.
    dynamic_cast<QVChannel*>(handler.channelWithID(1))->setValue(kCMTimeZero, double(layer->getInstanceID()));
    FxRenderInfo info;
    info.depth = kFxDepth_FLOAT32;
    // A non-null marker that is never dereferenced. It shows that a call outside a render clears
    // the caller's pointer as well as returning false.
    FxNimbrelImage* image = reinterpret_cast<FxNimbrelImage*>(1);

    // The handler's scene renderer is made on the first retrieval, at 720
    // by 486, and kept for the next ones.
    EXPECT_EQ(handler.getRenderer(), nullptr);
    // Outside a render: no images.
    EXPECT_FALSE(handler.getNimbrelImage(&image, nullptr, nullptr, info, 1, FxTime{}));
    EXPECT_EQ(image, nullptr);
    // The failed call above was enough to make the renderer. The pointer is kept to check after
    // the loop that the later retrievals used the same one.
    GLRenderer* const sceneRenderer = handler.getRenderer();
    ASSERT_NE(sceneRenderer, nullptr);
    EXPECT_EQ(sceneRenderer->getWidth(), 720);
    EXPECT_EQ(sceneRenderer->getHeight(), 486);

    const struct {
        const char* what;
        int support;
        NBRect dod;
    } cases[] = {
        {"a render that follows pixel transforms", 6, NBRect{10, 20, 110, 70}},
        {"support 3 still follows them", 3, NBRect{10, 20, 110, 70}},
        // The text-layer case of a layer: centre (60, 45) moved to the origin.
        {"a render below support 3 gets the layer centred", 2, NBRect{-50, -25, 50, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filtertest::CPUParameters cpu;
        VxAgent agent(cpu.p, true);
        agent.pixelTransformSupport = c.support;
        QVRenderParams params;
        QVExtendaRenderContextSentinel sentinel(*filter, params);
        QVExtendaRenderContextManager* manager = handler.contextManager();
        // getNimbrelImage delivers images only while the context manager is rendering, and it
        // works with the agent and parameters given here. Both calls must come before the
        // retrieval; the attempt before this loop shows the answer without them.
        manager->setThreadInfo({}, &agent, &params);
        manager->setIsRendering(true);

        double offsetX = 7.0;
        image = nullptr;
        // A parameter that names no node is not a failure: the call returns true and leaves the
        // image null. Callers must test the pointer as well as the result.
        EXPECT_TRUE(handler.getNimbrelImage(&image, &offsetX, nullptr, info, 2, FxTime{}));
        EXPECT_EQ(image, nullptr) << "the second parameter names nothing";
        ASSERT_TRUE(handler.getNimbrelImage(&image, &offsetX, nullptr, info, 1, FxTime{}));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(offsetX, 7.0) << "not written";
        EXPECT_EQ(image->kind(), FxImage::kNimbrel);
        EXPECT_EQ(image->info().width, 100);
        EXPECT_EQ(image->info().height, 50);
        EXPECT_EQ(image->info().depth, 32);
        // boundsRect keeps the layer's own position and size in each case, while bounds() moves
        // when the layer is centred. Only the latter tells where the node's pixels lie.
        EXPECT_EQ(image->boundsRect()[0], 10.0);
        EXPECT_EQ(image->boundsRect()[2], 100.0);
        const FxRect dod = image->bounds();
        EXPECT_EQ(dod.left, c.dod.x0);
        EXPECT_EQ(dod.bottom, c.dod.y0);
        EXPECT_EQ(dod.right, c.dod.x1);
        EXPECT_EQ(dod.top, c.dod.y1);
        // Its corner pixel is the layer's corner pixel.
        auto* graph = static_cast<NBNode*>(image->node);
        // Reads the single pixel at the lower left corner of the expected box. It must have the
        // colour of (10, 20), red 1.0 and green 2.0, whether or not the picture was moved, so
        // bounds and node are shown to move together.
        const std::vector<NBVec4f> px =
            filtertest::pixelsOf(cpu.renderer.get(), graph, NBRect{c.dod.x0, c.dod.y0, c.dod.x0 + 1, c.dod.y0 + 1});
        EXPECT_NEAR(px[0].x, colourAt(10, 20).x, 1e-6);
        EXPECT_NEAR(px[0].y, colourAt(10, 20).y, 1e-6);
        EXPECT_NEAR(px[0].w, 1.0f, 1e-6);
        // The manager was given pointers to this pass's agent and parameters, so rendering is
        // switched off before these locals go out of scope.
        manager->setIsRendering(false);
    }
    EXPECT_EQ(handler.getRenderer(), sceneRenderer);
    EXPECT_TRUE(QVExtendaParameterHandler::restrictsNimbrelImage(layer));
    EXPECT_FALSE(QVExtendaParameterHandler::restrictsNimbrelImage(nullptr));
}

TEST_F(RenderServicesTest, ARenderNestedInAnotherOnOneThreadGivesTheOuterOneItsStateBack)
{
    QVDocument document(false);
    QVFxFilter* outer = build(document);
    QVFxFilter* inner = build(document);
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    const Matrix outerPixel(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Matrix innerPixel(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    VxAgent outerAgent(parameters, &outerPixel, false);
    VxAgent innerAgent(parameters, &innerPixel, false);
    QVRenderParams outerParams, innerParams;
    QVProcessControl outerControl, innerControl;
    outerParams.setProcessControl(&outerControl);
    innerParams.setProcessControl(&innerControl);
    // Only the outer render gets a post-transform, a shift by −7 in x. Finding it again after the
    // inner cleanup shows that the transforms are restored too, not just the agent pointer.
    const Matrix post(1, 0, 0, -7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    QVExtendaProgressAPI& progress = QVExtendaProgressAPI::sharedProgressAPI();

    outer->prepareHandlersForRendering(&outerAgent, {}, outerParams, nullptr, &post);
    // The second prepare on the same thread covers the first one's state without losing it.
    // Prepare and cleanup must nest strictly, the last one prepared being cleaned up first.
    inner->prepareHandlersForRendering(&innerAgent, {}, innerParams, nullptr, nullptr);
    EXPECT_EQ(QVFxPixelTransformsHandler::threadData().agent, &innerAgent);
    EXPECT_EQ(progress.processControl(), &innerControl);
    inner->cleanupHandlersAfterRendering();
    // The outer plug-in, still rendering, sees its own render again.
    EXPECT_EQ(QVFxPixelTransformsHandler::threadData().agent, &outerAgent);
    EXPECT_TRUE(equal(QVFxPixelTransformsHandler::threadData().postTransform, post));
    EXPECT_EQ(progress.processControl(), &outerControl);
    // Lighting access is still granted, as the inner cleanup returns to the outer render's state
    // instead of simply switching access off. The progress API count of the outer filter is
    // likewise untouched, since each filter has its own API manager.
    EXPECT_TRUE(QVFxLightingAPIHandler::threadData().access);
    EXPECT_EQ(outer->getAPIManager()->referenceCount("FxProgressAPI"), 1);
    outer->cleanupHandlersAfterRendering();
    EXPECT_EQ(QVFxPixelTransformsHandler::threadData().agent, nullptr);
    EXPECT_TRUE(equal(QVFxPixelTransformsHandler::threadData().postTransform, Matrix()));
    EXPECT_EQ(progress.processControl(), nullptr);
    EXPECT_FALSE(QVFxLightingAPIHandler::threadData().access);
}

TEST_F(RenderServicesTest, CentringOfSpecialLayersAndItsUndo)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    std::vector<std::string> log;
    auto* element = new NotingElement("plain", &log, 0);
    document.getScene()->addRootNodeBefore(element, nullptr);
    const struct {
        const char* what;
        const QVSceneNode* node;
        int support;
        KWRect<int> pixels;
        bool centred;
        KWVector2<int> offset;
    } cases[] = {
        {"a layer, support 2", filter->getOwner(), 2, {10, 20, 100, 50}, true, {-60, -45}},
        {"a layer, odd sizes", filter->getOwner(), 0, {0, 0, 5, 3}, true, {-2, -1}},
        {"a layer, negative corner", filter->getOwner(), 2, {-7, -3, 4, 4}, true, {5, 1}},
        {"a layer, support 3", filter->getOwner(), 3, {10, 20, 100, 50}, false, {0, 0}},
        {"a plain element", element, 0, {10, 20, 100, 50}, false, {0, 0}},
        {"no node", nullptr, 0, {10, 20, 100, 50}, false, {0, 0}},
    };
    for (const auto& c : cases) {
        // Starts at (9, 9) to show that the offset is written even when nothing is centred, so it
        // can be used without looking at the result.
        KWVector2<int> offset(9, 9);
        EXPECT_EQ(QVFxFilter::centringOffset(c.node, c.support, c.pixels, offset), c.centred) << c.what;
        EXPECT_EQ(offset.x, c.offset.x) << c.what;
        EXPECT_EQ(offset.y, c.offset.y) << c.what;
    }

    // The input moved to the origin, and the result moved back.
    filtertest::CPUParameters cpu;
    VxAgent agent(cpu.p, true);
    KWPtr<ColourSource> source(new ColourSource(KWRect<int>(10, 20, 100, 50)));
    const NBRef<NBNode> node = source->getNimbrel(agent);
    QVRenderParams params;
    const KWVector2<int> offset(-60, -45);
    // offsetNode adds the offset, taking the box from 10 to 110 to −50 to 50 in x. unOffsetNode
    // subtracts the same one, so it must be given the offset of the way in and not its negative.
    const NBRef<NBNode> moved = QVFxFilter::offsetNode(node, offset, params);
    const NBRef<NBNode> back = QVFxFilter::unOffsetNode(moved, offset, params);
    const std::vector<NBVec4f> atOrigin = filtertest::pixelsOf(cpu.renderer.get(), moved.get(), NBRect{-50, -25, -49, -24});
    const std::vector<NBVec4f> again = filtertest::pixelsOf(cpu.renderer.get(), back.get(), NBRect{10, 20, 110, 70});
    EXPECT_NEAR(atOrigin[0].x, colourAt(10, 20).x, 1e-6);
    EXPECT_NEAR(atOrigin[0].y, colourAt(10, 20).y, 1e-6);
    // Samples every seventh row and ninth column, enough to notice a shift or a flip. The region
    // read starts at (10, 20) and is 100 wide, hence the index.
    for (int y = 20; y < 70; y += 7)
        for (int x = 10; x < 110; x += 9) {
            const NBVec4f& p = again[std::size_t((y - 20) * 100 + (x - 10))];
            EXPECT_NEAR(p.x, colourAt(x, y).x, 1e-6) << x << ", " << y;
            EXPECT_NEAR(p.y, colourAt(x, y).y, 1e-6) << x << ", " << y;
            EXPECT_NEAR(p.w, 1.0f, 1e-6) << x << ", " << y;
        }
}

TEST_F(RenderServicesTest, ReadyingTheAgentForThePlugIn)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document); // a plug-in without a "UseSourcePixelSpace" property
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    const struct {
        int support;
        int imageSpace;
        bool changed;
    } cases[] = {{6, 0, false}, {4, 0, false}, {3, 0, true}, {0, 0, true}, {2, 2, false}};
    for (const auto& c : cases) {
        // A new agent for each case, since adjustAgent sets a flag on it that would otherwise
        // carry over. The return value says whether that flag was set.
        VxAgent agent(parameters, true);
        agent.pixelTransformSupport = c.support;
        agent.imageSpace = c.imageSpace;
        EXPECT_EQ(filter->adjustAgent(agent, FxRenderInfo{}), c.changed) << c.support << "/" << c.imageSpace;
        EXPECT_EQ(agent.useSourcePixelSpace, c.changed) << c.support << "/" << c.imageSpace;
    }
    EXPECT_EQ(QVFxFilter::edgeModeOfThisThread(), 0) << "the plug-in asks for no edge mode";
}

// --- Engine calls passed on ---------------------------------------------------------------------------

TEST_F(RenderServicesTest, EngineCallsReachTheNodesOfImageParameters)
{
    QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<TwoImagesPlugIn>());
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    std::vector<std::string> log;
    // An answer of 0 lets a walk over the image parameters go on, anything else ends it. With
    // "quiet" in front of "busy" both are asked; the other way round only "busy" is.
    auto* quiet = new NotingElement("quiet", &log, 0);
    auto* busy = new NotingElement("busy", &log, 3);
    scene.addRootNodeBefore(quiet, nullptr);
    scene.addRootNodeBefore(busy, nullptr);
    QVFxFilter* filter = build(document, kImagesUUID);
    EXPECT_EQ(filter->imageParameterIDs(), (std::vector<std::uint32_t>{1, 2}));
    // Writes the node's instance ID into the parameter, or 0 for no node. The ASSERT leaves only
    // this lambda when the channel is missing, not the whole test.
    auto set = [&](std::uint32_t id, QVSceneNode* node) {
        auto* channel = dynamic_cast<QVChannel*>(filter->getParameterHandler().channelWithID(id));
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, node ? double(node->getInstanceID()) : 0.0);
    };
    QVRenderParams params;
    FLFrameRequest request;

    // Both named: the first non-zero answer stops the walk.
    set(1, quiet);
    set(2, busy);
    // quiet answers 0, so busy is asked next and its 3 becomes the filter's answer. The nodes are
    // visited in the order of the parameter IDs, not in the order of the scene.
    EXPECT_EQ(filter->openMedia(), 3);
    EXPECT_EQ(filter->prerollBegin(params, request, 1.0, nullptr), 3);
    EXPECT_EQ(filter->prerollEnd(params, request), 3);
    EXPECT_EQ(filter->setRate(params, request, 2.0), 3);
    filter->pruneTokensAtTime(kCMTimeZero, "test");
    filter->pruneTokensExceptAtTime(kCMTimeZero, "test");
    filter->pruneAllTokens("test");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "quiet openMedia", "busy openMedia", "quiet prerollBegin", "busy prerollBegin",
                       "quiet prerollEnd", "busy prerollEnd", "quiet setRate", "busy setRate",
                       "quiet pruneTokensAtTime", "busy pruneTokensAtTime", "quiet pruneTokensExceptAtTime",
                       "busy pruneTokensExceptAtTime", "quiet pruneAllTokens", "busy pruneAllTokens"}));

    // The busy one first: the quiet one is not asked; a parameter naming nothing is skipped.
    log.clear();
    set(1, busy);
    set(2, nullptr);
    EXPECT_EQ(filter->openMedia(), 3);
    set(1, nullptr);
    // With neither parameter naming a node there is nobody to ask and the answer is 0, the same as
    // when the nodes asked have nothing to report. The log below holds one entry for the two
    // openMedia calls.
    EXPECT_EQ(filter->openMedia(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"busy openMedia"}));

    // A plug-in in this process schedules nothing: no times, no token calls.
    log.clear();
    set(1, quiet);
    // One request with two times, 1/30 s and 2/30 s. Parameter 1 names a node at this point, so
    // the empty results show that the filter itself schedules nothing, not that there was no node
    // to pass the request to.
    const QVTokenRequestList times{{CMTimeMake(1, 30), {CMTimeMake(1, 30), CMTimeMake(2, 30)}}};
    QVTokenRequestList out;
    filter->getTimesToSchedule(times, 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(filter->scheduleTokens(params, times, request, nullptr), 0);
    EXPECT_TRUE(log.empty());
}

} // namespace renderservicestest
