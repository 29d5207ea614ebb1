// The host APIs a plug-in calls during its render: colour-gamut matrices,
// the lights of its group (per thread, nested accesses), the 3D matrices and
// pixel transforms (per thread, planar inverses), and the timing answers
// (rates, durations, hosted fall-backs).

#include "../EffectTestKit.h"
#include "support/HostMediaFake.h"

#include <Talvex/Effects/FxFilter/QVExtendaTimingAPI.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <extenda/FxAPI.h>
#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRenderModel.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>

#include <cmath>
#include <functional>
#include <latch>
#include <optional>
#include <thread>

namespace renderapistest {

using Role = QVExtendaAPIManager::Role;
using Matrix = KWMatrix44Tmpl<double>;
// Registered in SetUp and passed again to createEffect in build, so both must use this same string
// for the factory to produce the probe.
constexpr const char* kPlugInUUID = "5B0F3E2A-9C14-4E77-A1D2-6F8E0B3C7A91";

// The log sink installed in SetUp is a lambda without captures, so it reaches the running test's
// messages through this pointer. Null means that no test is collecting, and the sink then drops
// what it gets.
std::vector<std::string>* gLines = nullptr;

// Fixture for the tests that need a real filter in a real document. It registers the probe
// plug-in, collects the log while the test runs and builds the small scene the filter sits in. The
// tests then ask the filter's API manager for an interface, change the scene or the fake host, and
// check both the answer and the logged lines.
class RenderAPIsTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        addPlugIn(kPlugInUUID, "KOLRenderAPIsProbe");
        gLines = &lines;
        // The call hands back the sink that was in place, which TearDown needs. Messages below
        // Warning are dropped, so an empty `lines` says nothing about information or debug output.
        previous = rt::Log::setSink([](rt::LogLevel level, const std::string& message) {
            if (gLines && level >= rt::LogLevel::Warning)
                gLines->push_back(message);
        });
    }
    void TearDown() override
    {
        // The old sink goes back before the pointer is cleared. `lines` is a member and dies with
        // the fixture, so the global must not keep its address after this point.
        rt::Log::setSink(previous);
        gLines = nullptr;
    }

    /// A scene with a group layer holding a light and a layer with the
    /// probe filter; `inGroup` false puts the filter's layer at the root.
    QVFxFilter* build(QVDocument& document, bool inGroup = true)
    {
        // The light goes into the group whichever way `inGroup` is set. A filter at the root
        // therefore still shares its scene with a light, and a count of 0 there comes from the
        // filter having no group, not from a scene without lights.
        QVScene& scene = *document.getScene();
        QVSceneNode* group = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Group"), 0);
        scene.addRootNodeBefore(group, nullptr);
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        if (inGroup)
            group->addDescendantBefore(layer, nullptr);
        else
            scene.addRootNodeBefore(layer, nullptr);
        QVLight* light = QVLight::create(KWString("Spot"), 0);
        group->addDescendantBefore(light, nullptr);
        const QVSceneSettings& settings = scene.getSettings();
        // The light spans the scene from zero to the time of its last frame count, so that an
        // access at kCMTimeZero falls inside its extent.
        light->setTimeExtent(KWTimeRange(kCMTimeZero, settings.getTimeForFrame(settings.duration)));
        // LightAccessNestsPerThread reads these two values back: type 3 must come out as
        // FxLightInfo::kSpot and the intensity as 0.75.
        light->getTypeChannel().setInitialValue(3);
        light->getIntensityChannel().setInitialValue(0.75);
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kPlugInUUID), 0, -1, false));
        // The fatal ASSERT forms compile only in functions that return void, so a helper returning
        // a pointer has to use EXPECT.
        EXPECT_NE(filter, nullptr);
        layer->addEffect(filter, nullptr);
        return filter;
    }

    // Looks an interface up through the filter's API manager, by protocol type. The result is null
    // when that protocol is not registered, as the tests expect for FxTimingAPI_v2, so callers
    // assert on it before use.
    template <class P>
    static P* api(QVFxFilter* filter)
    {
        return fxAPI<P>(filter->getAPIManager());
    }

    // Everything logged at Warning or above since the last clear. Tests clear it just before the
    // call they judge, because building the scene or an earlier call may have added lines.
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

// True when a 4×4 matrix holds nothing but a 3×3 colour matrix: no offsets in the last column,
// zeros in the last row and a corner of exactly 1. The comparison is exact, since these cells are
// meant to be set and not calculated.
bool rowAndColumnThreeAreIdentity(const FxMatrix44& m)
{
    for (int i = 0; i < 3; ++i)
        if (m.m[3][i] != 0.0 || m.m[i][3] != 0.0)
            return false;
    return m.m[3][3] == 1.0;
}

// --- Colour gamut --------------------------------------------------------------------------

TEST_F(RenderAPIsTest, ColourGamutMatricesFollowTheScenesWorkingGamut)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* gamut = api<FxColorGamutAPI>(filter);
    ASSERT_NE(gamut, nullptr);
    QVScene& scene = *document.getScene();
    struct Case {
        KWWorkingGamutValue working;
        int renderModel;
        double lumaRed; // the Y' row's red weight
        std::uint32_t primaries;
    };
    // Red's luma weight is 0.2126 in Rec. 709 and 0.2627 in Rec. 2020, which tells the two gamuts
    // apart by one cell. Working gamuts 1 and 2 expect the same luma and the same primaries. The
    // last row repeats working gamut 1 with the other render model, so the change from 0.2627 to
    // 0.2126 can come from the model alone.
    const Case cases[] = {
        {0, 0, 0.2126, 0},
        {1, 0, 0.2627, 1},
        {2, 0, 0.2627, 1},
        {1, 1, 0.2126, 0}, // a render model of type 1 always works in the standard gamut
    };
    FxTime t;
    t.frame = 3.0;
    for (const Case& c : cases) {
        // `gamut` was fetched once before the loop, so the handler has to look at the scene's
        // gamut and render model on every call. A value kept from an earlier row would fail as
        // soon as the expected numbers change.
        scene.setWorkingGamut(c.working);
        scene.setRenderModel(KWRenderModel(c.renderModel));
        const FxMatrix44 toYCbCr = gamut->colorMatrixFromDesiredRGBToYCbCrAtTime(t);
        const FxMatrix44 toRGB = gamut->colorMatrixFromYCbCrToDesiredRGBAtTime(t);
        EXPECT_TRUE(rowAndColumnThreeAreIdentity(toYCbCr)) << c.working << "/" << c.renderModel;
        EXPECT_TRUE(rowAndColumnThreeAreIdentity(toRGB)) << c.working << "/" << c.renderModel;
        EXPECT_NEAR(toYCbCr.m[0][0], c.lumaRed, 1e-6) << c.working << "/" << c.renderModel;
        EXPECT_EQ(gamut->colorPrimaries(), c.primaries) << c.working << "/" << c.renderModel;
        // The two matrices are inverses of each other (to float precision).
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                // One cell of toRGB × toYCbCr. Summing over three terms is enough because the
                // fourth row and column were shown above to be those of the identity.
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += toRGB.m[r][k] * toYCbCr.m[k][col];
                EXPECT_NEAR(sum, r == col ? 1.0 : 0.0, 1e-6) << r << "," << col;
            }
    }
    // White has luma 1 and no chroma.
    scene.setWorkingGamut(0);
    scene.setRenderModel(KWRenderModel(0));
    const FxMatrix44 m = gamut->colorMatrixFromDesiredRGBToYCbCrAtTime(t);
    // White is (1, 1, 1), so a row's sum is what that row gives for white. For the luma row this
    // is 0.2126 + 0.7152 + 0.0722 = 1, and the two chroma rows have to cancel to 0.
    EXPECT_NEAR(m.m[0][0] + m.m[0][1] + m.m[0][2], 1.0, 1e-6);
    EXPECT_NEAR(m.m[1][0] + m.m[1][1] + m.m[1][2], 0.0, 1e-6);
    EXPECT_NEAR(m.m[2][0] + m.m[2][1] + m.m[2][2], 0.0, 1e-6);

    QVExtendaColorGamutHandler handler;
    // The name decides here and version 9 is accepted. Other handlers are stricter: the lighting
    // handler refuses version 2 of its plain name.
    EXPECT_TRUE(handler.conformsToProtocol("FxColorGamutAPI", 9));
    EXPECT_FALSE(handler.conformsToProtocol("FxTimingAPI", 1));
    EXPECT_EQ(handler.colorPrimaries(), 0u); // no instance: the standard gamut
}

// --- Lighting --------------------------------------------------------------------------------

TEST_F(RenderAPIsTest, LightAccessNestsPerThread)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    // Fetched by role to get at the concrete class, whose threadData and conformsToProtocol the
    // test needs. The check below proves that a lookup by protocol gives this same object, so what
    // is tested here is what a plug-in would call.
    auto* lighting = filter->getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(Role::lighting));
    ASSERT_NE(lighting, nullptr);
    ASSERT_EQ(api<FxLightingAPI>(filter), lighting);
    const QVRenderState state(kCMTimeZero);

    // Outside an access: the count logs and answers 0, the information fails with 12.
    EXPECT_EQ(lighting->numberOfLightsAtTime(0), 0u);
    // Exactly one line also means that building the scene logged nothing at Warning or above,
    // since `lines` has not been cleared yet.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "KOLRenderAPIsProbe is attempting to access lights at an invalid time. Be sure to call "
                        "[-FxLightingAPI beginLightAccess:] before attempting to access them.");
    FxLightInfo info;
    FxError error;
    EXPECT_FALSE(lighting->lightInfo(&info, 0, 0, &error));
    EXPECT_EQ(error.code, 12);
    EXPECT_STREQ(error.description, "Plug-In:KOLRenderAPIsProbe made a call to lightInfoForLightAtTime without "
                                    "first calling [-FxLightingAPI beginLightAccess]");

    // One call on the lighting API and the state this thread must be in after it: how many lights
    // it can see and whether an access is open.
    struct Step {
        const char* what;
        bool begin; // else end
        std::uint32_t lights;
        bool access;
    };
    // Accesses are counted, and the light list lives from the first begin to its matching end.
    // Here two begins are followed by three ends: the first end leaves one access open and the
    // light visible, the second closes it, and the third must not take the count below zero. If it
    // did, the begin after this loop would not open an access and the light could not be read.
    const Step steps[] = {
        {"outer begin", true, 1, true},
        {"nested begin", true, 1, true},
        {"nested end keeps the list", false, 1, true},
        {"outer end frees it", false, 0, false},
        {"an extra end does nothing", false, 0, false},
    };
    for (const Step& s : steps) {
        s.begin ? lighting->beginLightAccess(state) : lighting->endLightAccess();
        EXPECT_EQ(QVFxLightingAPIHandler::threadData().access, s.access) << s.what;
        // Cleared so that the emptiness check judges the next query by itself. Inside an access
        // the query has to be silent, outside it has to log.
        lines.clear();
        EXPECT_EQ(lighting->numberOfLightsAtTime(0), s.lights) << s.what;
        EXPECT_EQ(lines.empty(), s.access) << s.what;
    }

    // Another thread sees its own record: nothing while this one is inside an access.
    lighting->beginLightAccess(state);
    // Both start with the opposite of what is expected, so the checks fail if the other thread
    // never writes them.
    std::uint32_t otherCount = 99;
    bool otherAccess = true;
    std::thread other([&] {
        otherAccess = QVFxLightingAPIHandler::threadData().access;
        otherCount = lighting->numberOfLightsAtTime(0);
    });
    // This thread does nothing but wait while the other one runs. The other thread's query is
    // outside any access and therefore logs, and the sink appends to `lines` without a lock.
    other.join();
    EXPECT_FALSE(otherAccess);
    EXPECT_EQ(otherCount, 0u);

    // The record of the spot light; time kind 0 becomes 2, an index past the end is error 5.
    info.timeKind = 0;
    FxTime t;
    t.frame = 4.0;
    ASSERT_TRUE(lighting->lightInfoAtFxTime(&info, 0, t, &error));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(info.timeKind, 2u);
    EXPECT_EQ(info.time.frame, 4.0);
    EXPECT_EQ(info.kind, FxLightInfo::kSpot);
    EXPECT_FLOAT_EQ(info.intensity, 0.75f);
    // The scene has one light, so index 1 is the first one past the end. The intensity of 9 is a
    // marker: a failed call must leave the caller's record as it was.
    FxLightInfo untouched;
    untouched.intensity = 9.0f;
    EXPECT_FALSE(lighting->lightInfo(&untouched, 1, 0, &error));
    EXPECT_EQ(error.code, 5);
    EXPECT_STREQ(error.description, "Light index 1 is invalid in lightInfoForLightAtTime");
    EXPECT_EQ(untouched.intensity, 9.0f);
    // The access record belongs to the thread and not to this filter. An access left open would
    // still be open for later tests that run on this thread.
    lighting->endLightAccess();
    EXPECT_TRUE(lighting->conformsToProtocol("FxLightingAPI_v2", 1));
    EXPECT_FALSE(lighting->conformsToProtocol("FxLightingAPI", 2));
}

// A filter whose layer is at the root has no group to take lights from. That is a normal case and
// not misuse: inside an access the count is a silent 0, and the message about a missing begin is
// kept for queries outside one.
TEST_F(RenderAPIsTest, APlugInInNoGroupGetsNoLightsAndNoMessage)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document, false);
    auto* lighting = filter->getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(Role::lighting));
    ASSERT_NE(lighting, nullptr);
    lighting->beginLightAccess(QVRenderState(kCMTimeZero));
    lines.clear();
    EXPECT_EQ(lighting->numberOfLightsAtTime(0), 0u);
    EXPECT_TRUE(lines.empty());
    // With no group found, `depth` stays at 0 although the access is open. The end can therefore
    // not rely on `depth` to know that there is something to close; `access` and `open` are what
    // it has to bring back.
    EXPECT_EQ(QVFxLightingAPIHandler::threadData().depth, 0);
    // The end closes the access the begin opened, although it found no group.
    lighting->endLightAccess();
    EXPECT_FALSE(QVFxLightingAPIHandler::threadData().access);
    EXPECT_EQ(QVFxLightingAPIHandler::threadData().open, 0);
    lines.clear();
    lighting->numberOfLightsAtTime(0);
    EXPECT_EQ(lines.size(), 1u) << "asking after the render is reported again";
}

// --- 3D and pixel transforms ---------------------------------------------------------------

FxMatrix44 fx(const Matrix& m)
{
    return FxMatrixFromKWMatrix(m);
}

// Compares cell by cell with row and column in the same order on both sides, so a transposed
// result fails unless the matrix is symmetric. A tolerance of 0 asks for exact equality. An
// expected `Matrix()` is the identity.
void expectNear(const FxMatrix44& actual, const Matrix& expected, double tolerance, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected(r, c), tolerance) << what << " (" << r << ", " << c << ")";
}

// The camera matrix and focal length set on one thread must stay invisible on another, while the
// 3D flag belongs to the object and is seen by all threads. The test sets values on this thread
// and reads them back here and on a second one.
TEST(QVExtenda3DAPI, TwoDRenderAnswersAndAFocalLengthPerThread)
{
    QVExtenda3DAPI api;
    // Before any render on a thread: identities, focal length 0, not 3D.
    std::thread fresh([&] {
        expectNear(api.cameraMatrixAtTime(0), Matrix(), 0, "camera");
        expectNear(api.worldToFilmMatrix(), Matrix(), 0, "world to film");
        expectNear(api.worldToLayerMatrix(), Matrix(), 0, "world to layer");
        EXPECT_EQ(api.focalLengthAtTime(0), 0.0);
    });
    fresh.join();
    EXPECT_FALSE(api.is3D());
    EXPECT_TRUE(api.isUsingCamera());

    // A 90° camera over a 36-unit film: focal length 18.
    const double focal = 36.0 / 2.0 / std::tan(3.14159265358979323846 / 4.0);
    const Matrix camera(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, -18, 0, 0, 0, 1);
    // The two latches fix the order. `set` holds the other thread back until this one has stored
    // its camera, and `read` holds this one until the other has looked. Without `set` the other
    // thread could read too early, and its identity and zero would prove nothing about separate
    // records.
    std::latch set(1), read(1);
    double otherFocal = -1;
    FxMatrix44 otherCamera;
    std::thread other([&] {
        set.wait();
        otherFocal = api.focalLengthAtFxTime(FxTime{});
        otherCamera = api.cameraMatrixAtTime(0);
        read.count_down();
    });
    api._setCameraMatrix(&camera);
    api._setFocalLength(focal);
    api._setIs3D(true);
    set.count_down();
    read.wait();
    other.join();
    EXPECT_NEAR(api.focalLengthAtTime(0), 18.0, 1e-12);
    expectNear(api.cameraMatrixAtTime(0), camera, 0, "this thread's camera");
    EXPECT_EQ(otherFocal, 0.0);
    expectNear(otherCamera, Matrix(), 0, "the other thread's camera");
    EXPECT_TRUE(api.is3D()); // shared by the threads
    // Points into the thread's own record, so source and destination of the next call are the same
    // object. A setter that cleared its storage before copying would lose the camera here.
    const Matrix& own = QVExtenda3DAPI::threadData().camera;
    api._setCameraMatrix(&own); // its own storage: nothing happens
    expectNear(api.cameraMatrixAtTime(0), camera, 0, "after setting its own storage");
    EXPECT_TRUE(api.conformsToProtocol("Fx3DAPI", 5));
    EXPECT_FALSE(api.conformsToProtocol("Fx3DAPI_v2", 1));
    EXPECT_FALSE(api.conformsToProtocol("Fx3DAPI_v3", 1));
}

// planarInverse treats the matrix as a 2D transform with perspective: it inverts the 3×3 made of
// rows and columns 0, 1 and 3 and writes zeros to row and column 2. It returns false, leaving the
// output alone, when that 3×3 cannot be inverted.
TEST(QVFxPixelTransformsHandler, PlanarInverses)
{
    struct Case {
        const char* what;
        Matrix m;
        bool invertible;
    };
    // In "scale and move", x' = 2x + 10 and y' = 4y − 6, so the inverse has to be x = 0.5x' − 5
    // and y = 0.25y' + 1.5; the 7 and 3 in the z row play no part. "Turn and shear" has a
    // perspective row as well. The first singular case has 1·4 − 2·2 = 0 in the plane, while the
    // second is flat in z alone and still counts as invertible.
    const Case cases[] = {
        {"identity", Matrix(), true},
        {"scale and move", Matrix(2, 0, 0, 10, 0, 4, 0, -6, 0, 0, 7, 3, 0, 0, 0, 1), true},
        {"turn and shear", Matrix(0.6, -0.8, 0, 1, 0.8, 0.6, 0.5, 2, 0, 0, 1, 0, 0.001, 0.002, 0, 1), true},
        {"singular in the plane", Matrix(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false},
        {"singular only in z", Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), true},
    };
    for (const Case& c : cases) {
        // Filled with 9 so that both outcomes show: after a failure the 9 must still be there, and
        // after a success no 9 may be left in the row and column of z.
        Matrix inverse(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        const bool ok = QVFxPixelTransformsHandler::planarInverse(c.m, inverse);
        ASSERT_EQ(ok, c.invertible) << c.what;
        if (!ok) {
            EXPECT_EQ(inverse(0, 0), 9) << c.what << ": untouched";
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(inverse(2, i), 0.0) << c.what;
            EXPECT_EQ(inverse(i, 2), 0.0) << c.what;
        }
        // In the plane (rows and columns 0, 1, 3) it undoes the matrix.
        const int idx[3] = {0, 1, 3};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += inverse(idx[r], idx[k]) * c.m(idx[k], idx[col]);
                EXPECT_NEAR(sum, r == col ? 1.0 : 0.0, 1e-12) << c.what;
            }
    }
}

// Checks how the agent's matrix and the two extra transforms are combined: post × A × pre going
// forward, and the planar inverses in reverse order going back. It starts and ends with nothing
// set, where the forward answer is the identity.
TEST(QVFxPixelTransformsHandler, ReadbackOfTheTransformsSet)
{
    QVFxPixelTransformsHandler api;
    // The planar inverse of the identity is not quite the identity: its z cell is 0, since
    // planarInverse clears that row and column.
    Matrix planarIdentity;
    planarIdentity(2, 2) = 0;
    // No agent, identity pre and post.
    expectNear(api.pixelTransform(), Matrix(), 0, "pixel transform");
    expectNear(api.inversePixelTransform(), planarIdentity, 0, "inverse pixel transform");
    expectNear(api.destinationInversePixelTransform(), planarIdentity, 0, "destination inverse");

    // `pre` and `post` scale and move by different amounts, and `pixel` has shear as well. These
    // matrices do not commute, so a product taken in the wrong order gives other numbers.
    const Matrix pre(2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1);
    const Matrix post(0.5, 0, 0, -3, 0, 0.25, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1);
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    const Matrix pixel(1.5, 0.2, 0, 7, -0.1, 1.25, 0, -2, 0, 0, 1, 0, 0, 0, 0, 1);
    VxAgent agent(parameters, &pixel, false);
    api.setAgent(&agent);
    api.setPreTransform(&pre);
    api.setPostTransform(&post);
    const FxMatrix44 forward = api.pixelTransform();
    expectNear(forward, post * pixel * pre, 1e-12, "post × A × pre");
    // The inverse brings the forward transform back to the plane's identity.
    const FxMatrix44 inverse = api.inversePixelTransform();
    // inverse × forward. It is checked over indices 0, 1 and 3 and not as a whole, because the
    // inverse has no z row or column and the full product cannot be the identity.
    Matrix product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += inverse.m[r][k] * forward.m[k][c];
            product(r, c) = sum;
        }
    for (int r : {0, 1, 3})
        for (int c : {0, 1, 3})
            EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-7) << r << "," << c;
    // The destination form has the same shape with the agent's client pixel transform in the
    // middle in place of its pixel transform.
    expectNear(api.destinationPixelTransform(), post * agent.getClientPixelTransform() * pre, 1e-12,
               "destination");

    // A singular pre-transform is left out of the inverses.
    const Matrix flat(1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    api.setPreTransform(&flat);
    Matrix postInverse;
    ASSERT_TRUE(QVFxPixelTransformsHandler::planarInverse(post, postInverse));
    expectNear(api.inversePixelTransform(), agent.getInversePixelTransform() * postInverse, 1e-12,
               "a singular pre left out");

    // Another thread has its own record.
    FxMatrix44 otherForward;
    std::thread other([&] { otherForward = api.pixelTransform(); });
    other.join();
    expectNear(otherForward, Matrix(), 0, "the other thread");

    // Null takes the agent and the transforms away again, and the read that follows must give the
    // identity. This happens while `agent`, `pre` and `post` are still alive, so the thread's
    // record does not refer to an agent that is gone.
    api.setAgent(nullptr);
    api.setPreTransform(nullptr);
    api.setPostTransform(nullptr);
    expectNear(api.pixelTransform(), Matrix(), 0, "after the render");
    EXPECT_TRUE(api.conformsToProtocol("FxPixelTransformsAPI", 1));
    EXPECT_FALSE(api.conformsToProtocol("FxPixelTransformsAPI", 2));
}

// --- Timing ------------------------------------------------------------------------------------

TEST_F(RenderAPIsTest, TimelineRates)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* timing = api<FxTimingAPI>(filter);
    ASSERT_NE(timing, nullptr);
    QVSceneSettings& settings = document.getScene()->getSettings();
    struct Case {
        double rate;
        bool ntsc;
        std::uint64_t numerator, denominator;
    };
    // With the NTSC flag the fraction is rate × 1000 over 1001, so 24 gives 24000/1001. Without it
    // the fraction is rate × 600 over 600, so 25 gives 15000/600. The fraction is not reduced, and
    // numerator and denominator are checked separately, so 25/1 would fail.
    const Case cases[] = {
        {30.0, true, 30000, 1001},
        {25.0, false, 15000, 600},
        {24.0, true, 24000, 1001},
        {60.0, false, 36000, 600},
    };
    for (const Case& c : cases) {
        settings.frameRate = c.rate;
        settings.ntsc = c.ntsc;
        EXPECT_EQ(timing->timelineFpsNumeratorForEffect(), c.numerator) << c.rate;
        EXPECT_EQ(timing->timelineFpsDenominatorForEffect(), c.denominator) << c.rate;
    }
}

TEST_F(RenderAPIsTest, HostedRateFallsBackWithoutASequence)
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    host->setPlexaEffect(std::make_shared<RBPlexaEffectFake>());
    // Opened before the document and the filter are built; the check on getPlexaEffect below
    // confirms that the filter sees the fake's effect. The scope ends with the test, after the
    // filter's document has been destroyed.
    HostBridge::Scope scope(host);
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    ASSERT_NE(filter->getPlexaEffect(), nullptr);
    auto* timing = api<FxTimingAPI>(filter);
    ASSERT_NE(timing, nullptr);
    lines.clear();
    // 2400/100 is 24 frames a second, the fall-back rate used when the hosted effect leads to no
    // sequence.
    EXPECT_EQ(timing->timelineFpsNumeratorForEffect(), 2400u);
    EXPECT_EQ(timing->timelineFpsDenominatorForEffect(), 100u);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match at the start alone, so this is a test for a prefix. What
    // follows the colon is left open, and the prefix has to agree with the logged text letter for
    // letter.
    EXPECT_EQ(lines[0].rfind("QVExtendaTimingAPI: could not find sequenc for effectStack:", 0), 0u) << lines[0];
    // Hosted, the timeline starts at 0 and input times are timeline times.
    EXPECT_EQ(timing->inPointOfTimelineForEffect(), 0.0);
    EXPECT_EQ(timing->timelineTimeFromInputTime(12.0), 12.0);
    EXPECT_EQ(timing->inputTimeFromTimelineTime(7.0), 7.0);
}

// The editing application's timeline objects as a hosted effect sees them.
struct Sequence : RBSequence {
    // Empty stands for a sequence without a video grid, for which videoProps answers null. The
    // pointer it otherwise returns leads into this member and holds until `props` is assigned or
    // reset.
    std::optional<RBVideoProperties> props;
    const RBVideoProperties* videoProps() const override { return props ? &*props : nullptr; }
};

/// A clip (or container) whose local time lies `offset` after its
/// container's, with the ranges of the objects it holds.
struct Clip : RBAnchoredObject {
    KWTimeRange clipped, unclipped, untimed;
    // The container. It is a plain pointer that owns nothing, so the test has to keep the
    // container alive as long as this clip is used.
    RBAnchoredObject* holder = nullptr;
    bool spine = false;
    RBSequence* seq = nullptr;
    std::optional<RBVideoProperties> props;
    CMTime offset = kCMTimeZero;
    // Ranges of the objects inside this one, found by address with the first match winning. An
    // object that is not listed gets the base class's answer, which the offset test relies on as
    // an invalid range.
    std::vector<std::pair<const RBAnchoredObject*, KWTimeRange>> held;

    KWTimeRange clippedRange() const override { return clipped; }
    KWTimeRange unclippedRange() const override { return unclipped; }
    KWTimeRange untimedUnclippedRange() const override { return untimed; }
    RBAnchoredObject* container() const override { return holder; }
    bool isSpine() const override { return spine; }
    RBSequence* sequence() const override { return seq; }
    const RBVideoProperties* videoProps() const override { return props ? &*props : nullptr; }
    KWTimeRange effectiveRangeOfObjectIncludingTransitions(const RBAnchoredObject* object) const override
    {
        for (const auto& entry : held)
            if (entry.first == object)
                return entry.second;
        return RBAnchoredObject::effectiveRangeOfObjectIncludingTransitions(object);
    }
    // Shifts by `offset` whatever target object is passed: with an offset of 2 s, local 1.5 s
    // becomes 3.5 s in the container. containerToLocalTime subtracts the same amount, so the two
    // undo each other.
    CMTime localToContainerTime(const CMTime& t, const RBAnchoredObject*) const override
    {
        return CMTimeAdd(t, offset);
    }
    CMTime containerToLocalTime(const CMTime& t, const RBAnchoredObject*) const override
    {
        return CMTimeSubtract(t, offset);
    }
};

struct Transition : RBAnchoredTransition {
    KWTimeRange clippedRange() const override { return KWTimeRange(); }
};

/// An effect whose component time is the template time plus `shift`.
struct TimelineEffect : RBPlexaEffectFake {
    // With a shift of 0.5 s, template time 1 s is component time 1.5 s. The two conversions below
    // add and subtract it without clamping, so a template time may come out negative.
    CMTime shift = kCMTimeZero;
    RBAnchoredObject* anchored = nullptr;
    RBAnchoredObject* effectStackAnchoredObject() const override { return anchored; }
    CMTime componentTimeFromPlexaTime(const CMTime& t) const override { return CMTimeAdd(t, shift); }
    CMTime unclampedPlexaTimeFromComponentTime(const CMTime& t) const override { return CMTimeSubtract(t, shift); }
    RBEffectController* controller = nullptr;
    RBEffectController* effectController() const override { return controller; }
};

struct PlayHead : RBEffectController {
    CMTime at = kCMTimeZero;
    CMTime currentMediaTime() const override { return at; }
};

// Sets the two durations and leaves the other properties at their defaults. Tests often pass a
// sample half as long as the frame, so that a conversion using the wrong one is off by a factor of
// two.
RBVideoProperties gridOf(CMTime frame, CMTime sample)
{
    RBVideoProperties p;
    p.frameDuration = frame;
    p.sampleDuration = sample;
    return p;
}

TEST(QVExtendaHostedTime, ContainersForTimeConversionAndRebasedTimes)
{
    // `clip` lies in a spine which lies in `outer`, while `loose` lies directly in `outer`. The
    // lookup has to step over the spine for the clip, yet asking for the spine itself gives the
    // container it is in.
    Clip outer, spine, clip, loose;
    spine.holder = &outer;
    spine.spine = true;
    clip.holder = &spine;
    loose.holder = &outer;
    clip.unclipped = KWTimeRange(CMTimeMake(5, 1), CMTimeMake(10, 1));
    Transition transition;
    EXPECT_EQ(QVExtenda_GetAnchoredObjectContainerForTimeConversion(nullptr), nullptr);
    EXPECT_EQ(QVExtenda_GetAnchoredObjectContainerForTimeConversion(&outer), nullptr);
    EXPECT_EQ(QVExtenda_GetAnchoredObjectContainerForTimeConversion(&clip), &outer) << "past the storyline";
    EXPECT_EQ(QVExtenda_GetAnchoredObjectContainerForTimeConversion(&loose), &outer);
    EXPECT_EQ(QVExtenda_GetAnchoredObjectContainerForTimeConversion(&spine), &outer) << "a spine's own container";

    // The FxTime holds a pointer to this value, so it has to stay alive while `t` is used.
    const CMTime given = CMTimeMake(3, 2);
    FxTime t;
    t.time = &given;
    struct Case {
        const RBAnchoredObject* other;
        CMTime expected;
    };
    const Case cases[] = {
        {&clip, given},                         // the object itself
        {&transition, given},                   // a transition keeps its time
        {&loose, CMTimeMake(13, 2)},            // 1.5 s + the unclipped start 5 s
        {nullptr, CMTimeMake(13, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMTimeCompare(QVExtenda_MediaTimeFromFramesForAnchoredObject(t, &clip, c.other, nullptr), c.expected),
                  0)
            << CMTimeGetSeconds(c.expected);
    // Without a time set, the FxTime counts as 0, and what remains is the clip's unclipped start
    // of 5 s.
    FxTime none{};
    EXPECT_EQ(CMTimeCompare(QVExtenda_MediaTimeFromFramesForAnchoredObject(none, &clip, &loose, nullptr),
                            CMTimeMake(5, 1)),
              0);
}

TEST(QVExtendaHostedTime, FramesOnTheHostsGridAndBack)
{
    QVDocument document(false);
    QVScene* scene = document.getScene();
    Clip outer, spine, clip;
    outer.props = gridOf(CMTimeMake(1, 30), CMTimeMake(1, 60));
    spine.holder = &outer;
    spine.spine = true;
    // Were this grid used, the last row would give 3.5 s × 50 = 175 and not 105.
    spine.props = gridOf(CMTimeMake(1, 50), CMTimeMake(1, 50)); // passed over
    struct Case {
        const char* name;
        bool anchored;
        RBAnchoredObject* holder;
        std::optional<RBVideoProperties> clipProps;
        double frames; // of template time 1 s, shift 0.5 s
    };
    // Template time 1 s is component time 1.5 s. At 24 a second that makes 36, on the clip's own
    // grid of 25 it makes 37.5. With a container the clip's offset of 2 s is added first, and the
    // container's 30 a second applies: 3.5 × 30 = 105. The container's sample duration would give
    // 210, so it is the frame duration that counts.
    const Case cases[] = {
        {"no object: the fall-back 24 a second", false, nullptr, std::nullopt, 36.0},
        {"an object without a grid", true, nullptr, std::nullopt, 36.0},
        {"an object's own grid", true, nullptr, gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25)), 37.5},
        {"its container's grid and time (+2 s)", true, &outer, gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25)), 105.0},
        {"past a storyline to its container", true, &spine, std::nullopt, 105.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip.holder = c.holder;
        clip.offset = CMTimeMake(2, 1);
        clip.props = c.clipProps;
        TimelineEffect effect;
        effect.shift = CMTimeMake(1, 2);
        effect.anchored = c.anchored ? &clip : nullptr;
        EXPECT_DOUBLE_EQ(QVExtendaSharedBase::MediaTimeToFrames(CMTimeMake(1, 1), scene, &effect), c.frames);
        // The way back has to undo the container's offset and the effect's shift as well as the
        // grid, so the 105 frames of the last rows must lead to 1 s again.
        const CMTime back = QVExtendaSharedBase::FramesToMediaTime(c.frames, scene, &effect);
        EXPECT_NEAR(CMTimeGetSeconds(back), 1.0, 1e-9);
    }
    // Stand-alone the scene's frame duration.
    const double perSecond = 1.0 / CMTimeGetSeconds(scene->getFrameDuration());
    EXPECT_DOUBLE_EQ(QVExtendaSharedBase::MediaTimeToFrames(CMTimeMake(2, 1), scene, nullptr), 2.0 * perSecond);
}

TEST(QVExtendaHostedTime, FallBackGridConversions)
{
    // 1001/300 s divided by a frame of 1001/30000 s is 100, and 30 of these frames last 1001/1000
    // s. With the sample duration the first result would be 200. A null grid or one with zero
    // durations falls back to 24 a second, and an invalid time counts as 0.
    const RBVideoProperties grid = gridOf(CMTimeMake(1001, 30000), CMTimeMake(1001, 60000));
    const RBVideoProperties zero = gridOf(kCMTimeZero, kCMTimeZero);
    EXPECT_DOUBLE_EQ(MediaTimeToExtendaTime(&grid, CMTimeMake(1001, 300)), 100.0);
    EXPECT_DOUBLE_EQ(MediaTimeToExtendaTime(&zero, CMTimeMake(1, 1)), 24.0);
    EXPECT_DOUBLE_EQ(MediaTimeToExtendaTime(nullptr, CMTimeMake(1, 2)), 12.0);
    EXPECT_DOUBLE_EQ(MediaTimeToExtendaTime(&grid, kCMTimeInvalid), 0.0);
    EXPECT_EQ(CMTimeCompare(ExtendaTimeToMediaTime(&grid, 30.0), CMTimeMake(1001, 1000)), 0);
    EXPECT_EQ(CMTimeCompare(ExtendaTimeToMediaTime(nullptr, 48.0), CMTimeMake(2, 1)), 0);
}

TEST(QVExtendaHostedTime, TheEditingApplicationsObjectOfADropZone)
{
    auto host = std::make_shared<HostBridgeFake>();
    // Optional, so that the loop can close the scope and open it again for each row after
    // switching the host between hosted and stand-alone.
    std::optional<HostBridge::Scope> scope;
    QVImageElement element(nullptr, "zone", 7202);
    element.setIsDropZone(1);
    Clip own, filled, right;
    own.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
    own.props->imageSpaceBounds = KWRect<double>(0, 0, 1280, 720);
    filled.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
    filled.props->imageSpaceBounds = KWRect<double>(0, 0, 1920, 1080);
    // Half the image-space width, so the result shows which rectangle was read: the QVExtenda_
    // function has to answer 1920 and the parameter handler 960.
    filled.props->pixelSpaceFrameBounds = KWRect<double>(0, 0, 960, 540);
    struct HeldRight : Clip {
        RBAnchoredObject* right = nullptr;
        RBAnchoredObject* transitionObjectRight() const override { return right; }
    } stack;
    // `stack` stands for the object the effect is applied to, with `right` on its right-hand side.
    // It has no video properties, which is why rows that fall back to it expect a width of 0.
    stack.right = &right;
    right.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
    right.props->imageSpaceBounds = KWRect<double>(0, 0, 640, 360);
    TimelineEffect effect;
    effect.anchored = &stack;
    struct Reference : hostfake::MediaRefChannel {
        RBAnchoredObject* object = nullptr;
        RBAnchoredObject* anchoredObject() const override { return object; }
    } reference;
    struct Case {
        const char* name;
        bool hosted;
        int type; // 0 background, 2 transition B, 3 effect
        bool hasReference, referenceHasObject, fallBack;
        const RBAnchoredObject* object;
        bool transitionB, reelbaseMedia, wellMedia;
        std::optional<double> boundsWidth; // with the editor's media; none: the element's own
    };
    // A zone with filled media answers that media's object, hosted or not. An empty transition B
    // zone answers the object on the right, even though `fallBack` is set. The stack's own object
    // appears for the background zones that are empty and have `fallBack`, and without it the
    // result is null. Zones of types 2 and 3 count as Reelbase media although they are empty.
    const Case cases[] = {
        {"a filled background zone", true, 0, true, true, false, &filled, false, true, true, 1920},
        {"filled, but stand-alone", false, 0, true, true, false, &filled, false, false, false, 1920},
        {"an empty background zone", true, 0, true, false, false, nullptr, false, false, false, std::nullopt},
        {"empty, the stack's object as fall-back", true, 0, true, false, true, &stack, false, false, false, 0},
        {"an empty transition B zone", true, 2, true, false, true, &right, true, true, false, 640},
        {"an empty effect zone", true, 3, true, false, false, nullptr, false, true, false, std::nullopt},
        {"no reference", true, 0, false, false, true, &stack, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->setHosted(c.hosted);
        scope.reset();
        scope.emplace(host);
        element.setDropZoneType(c.type);
        reference.object = c.referenceHasObject ? &filled : nullptr;
        element.setMediaRefChannel(c.hasReference ? &reference : nullptr);
        // Starts as the opposite of the expected value, so the call has to write its answer in
        // every row, false included.
        bool transitionB = !c.transitionB;
        EXPECT_EQ(QVExtenda_ReelbaseObjectForSceneNode(&element, &effect, &transitionB, c.fallBack), c.object);
        EXPECT_EQ(transitionB, c.transitionB);
        EXPECT_EQ(QVExtenda_IsSceneNodeReelbaseMedia(&element), c.reelbaseMedia);
        // Unlike the check above it, this one does not depend on being hosted. The filled
        // stand-alone row expects true here and false there.
        EXPECT_EQ(QVExtendaParameterHandler::isImageWellMediaReelbaseMediaForSceneNode(&element), c.type == 0 &&
                                                                                                c.hasReference &&
                                                                                                c.referenceHasObject);
        QVRenderParams params;
        if (c.boundsWidth) {
            EXPECT_EQ(QVExtenda_GetBoundsFromSceneNode(&element, params, true, &effect, c.fallBack).width,
                      *c.boundsWidth);
        }
        if (c.wellMedia) {
            EXPECT_EQ(QVExtendaParameterHandler::getBoundsFromSceneNode(&element, params).width, 960.0)
                << "the pixel-space frame";
        }
    }
    // `reference` was declared after `element` and is destroyed before it, so the element must let
    // go of its pointer first.
    element.setMediaRefChannel(nullptr);
    // No node means no object, even with the fall-back allowed, and the output pointer for
    // transition B may be null.
    EXPECT_EQ(QVExtenda_ReelbaseObjectForSceneNode(nullptr, &effect, nullptr, true), nullptr);
    EXPECT_EQ(QVExtendaParameterHandler::reelbaseObjectForSceneNode(nullptr), nullptr);
}

// Adds a hosted fake with a TimelineEffect to the fixture. The host is in place before a test
// builds its document. Tests then steer the answers by changing `effect`, such as its anchored
// object or its shift, after the filter exists.
class HostedTimingTest : public RenderAPIsTest {
protected:
    void SetUp() override
    {
        RenderAPIsTest::SetUp();
        effect = std::make_shared<TimelineEffect>();
        host = std::make_shared<HostBridgeFake>();
        host->setHosted(true);
        host->setPlexaEffect(effect);
        scope.emplace(host);
    }
    void TearDown() override
    {
        // Closed in the reverse order of SetUp: the host goes first, while the log is still
        // collected, and the sink is restored after that.
        scope.reset();
        RenderAPIsTest::TearDown();
    }
    std::shared_ptr<TimelineEffect> effect;
    std::shared_ptr<HostBridgeFake> host;
    std::optional<HostBridge::Scope> scope;
};

/// A hosted effect that also states the host's ratio of template time per
/// component time, and notes whether a conversion is pushed on the calling
/// thread while the application is told of a channel's change.
struct RatedEffect : TimelineEffect {
    struct Watch : RBChangeController {
        void willSetChannel(std::uint32_t, bool) override
        {
            // Copied and not kept as a pointer, because the entry is popped when the write ends
            // and the test looks at it later.
            const QVQFTimeConverterData* entry = QVQFChannelTimeConverter::GetCurrentConversion();
            seen = entry ? std::optional<QVQFTimeConverterData>(*entry) : std::nullopt;
        }
        // Empty means that no conversion was on top, or that the application was not told of a
        // change at all. The tests reset it before a write so that an earlier result cannot pass
        // for a new one.
        std::optional<QVQFTimeConverterData> seen;
    };
    CMTime ratio = CMTimeMake(1, 1);
    // Mutable because changeController is const but has to hand out a pointer through which the
    // watch can be changed.
    mutable Watch watch;
    CMTime unclampedPlexaTimeAndRatioFromComponentTime(const CMTime& t, CMTime* r) const override
    {
        if (r)
            *r = ratio;
        return unclampedPlexaTimeFromComponentTime(t);
    }
    RBChangeController* changeController() const override { return &watch; }
};

// Compares the moments and not the fields, so 2/4 s and 1/2 s are equal whatever their timescales.
bool sameTime(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) == 0; }

TEST_F(RenderAPIsTest, AWriteToAPublishedParameterOfAHostedEffectConvertsTheHostsTimeWhileItRuns)
{
    // Off-host no write opens a conversion.
    {
        QVDocument document(false);
        QVFxFilter* filter = build(document);
        QVExtendaParameterHandler& handler = filter->getParameterHandler();
        ASSERT_TRUE(handler.addColorParameter("Tint", 5, 1, 0, 0, 0));
        QVChannelBase* channel = handler.channelWithID(5);
        // Published and confirmed as such, so the null token that follows comes from there being
        // no host and not from the channel being unpublished.
        document.getScene()->publishChannel(channel, true);
        ASSERT_TRUE(document.getScene()->isChannelPublished(channel));
        EXPECT_EQ(handler.beginTimingOperation(CMTimeMake(3, 1), channel), nullptr);
    }

    auto effect = std::make_shared<RatedEffect>();
    effect->shift = CMTimeMake(10, 1); // component time = template time + 10 s
    effect->ratio = CMTimeMake(2, 1);
    Sequence sequence;
    sequence.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 50));
    Clip clip;
    clip.seq = &sequence;
    effect->anchored = &clip;
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    host->setPlexaEffect(effect);
    // Declared after the objects the fake refers to and before the document. Locals are destroyed
    // in reverse, so the filter and its document go first, then the scope, then the effect, clip
    // and sequence.
    HostBridge::Scope scope(host);
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    ASSERT_EQ(filter->getPlexaEffect(), effect.get());
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    ASSERT_TRUE(handler.addColorParameter("Tint", 5, 1, 0, 0, 0));
    QVChannelBase* channel = handler.channelWithID(5);
    ASSERT_NE(channel, nullptr);
    QVScene& scene = *document.getScene();

    struct Case {
        const char* what;
        bool published, onscreenControlEvent, converts;
    };
    // A conversion needs a published parameter and no onscreen control event in progress. The last
    // row is published like the second, so the event flag by itself has to suppress it.
    const Case cases[] = {
        {"an unpublished parameter", false, false, false},
        {"a published parameter", true, false, true},
        {"while an onscreen control's event is handled", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.publishChannel(channel, c.published);
        handler.setHandlingOSCEvents(c.onscreenControlEvent);
        // A null token and an empty conversion stack go together: either the call pushes an entry
        // and returns its token, or it does neither.
        QVQFTimeConverterSentry* token = handler.beginTimingOperation(CMTimeMake(3, 1), channel);
        EXPECT_EQ(token != nullptr, c.converts);
        const QVQFTimeConverterData* entry = QVQFChannelTimeConverter::GetCurrentConversion();
        ASSERT_EQ(entry != nullptr, c.converts);
        if (entry) {
            // Template time 3 s is component time 13 s; the host's time for
            // it, its ratio and its sequence's frame.
            EXPECT_TRUE(entry->active);
            EXPECT_TRUE(sameTime(entry->localAnchor, CMTimeMake(13, 1)));
            EXPECT_TRUE(sameTime(entry->globalAnchor, CMTimeMake(3, 1)));
            EXPECT_TRUE(sameTime(entry->timeRatio, CMTimeMake(2, 1)));
            EXPECT_TRUE(sameTime(entry->frameDuration, CMTimeMake(1, 25)));
        }
        // Called in all rows, so ending with a null token has to be accepted and do nothing.
        handler.endTimingOperation(token);
        EXPECT_EQ(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr) << "the end pops it";

        // A plug-in's write brackets itself with the same operation.
        effect->watch.seen.reset();
        // The write names frame 3 and not second 3. Its anchor is therefore compared with the
        // handler's own conversion of that frame plus the 10 s shift, and not with the 13 s seen
        // above.
        ASSERT_TRUE(handler.setRGBColor(0, 1, 0, 5, FxTime{3.0}));
        ASSERT_EQ(effect->watch.seen.has_value(), c.converts);
        if (effect->watch.seen) {
            EXPECT_TRUE(sameTime(effect->watch.seen->localAnchor, CMTimeAdd(handler.fxTimeToMediaTime(FxTime{3.0}),
                                                                            CMTimeMake(10, 1))));
            EXPECT_TRUE(sameTime(effect->watch.seen->timeRatio, CMTimeMake(2, 1)));
        }
        EXPECT_EQ(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr);
    }
    // The last row left the flag set, which would keep the writes below from opening a conversion.
    handler.setHandlingOSCEvents(false);

    // The timed custom and path writes time their conversion at the write's
    // time too, and each write's conversion sits on whatever this thread had
    // pushed before and leaves it on top when it ends.
    const char blob[4] = {1, 2, 3, 4};
    ASSERT_TRUE(handler.addCustomParameter("Blob", 6, blob, sizeof blob, 0));
    ASSERT_TRUE(handler.addPathPicker("Path", 7, 0));
    struct Write {
        const char* what;
        std::uint32_t id;
        std::function<bool()> write;
    };
    const FxTime at{3.0};
    const Write writes[] = {
        {"a colour", 5, [&] { return handler.setRGBColor(0, 0, 1, 5, at); }},
        {"timed custom data", 6, [&] { return handler.setCustomParameterValue(blob, sizeof blob, 6, at); }},
        {"a path", 7, [&] { return handler.setPathID(0, 7, at); }},
    };
    const CMTime componentTime = CMTimeAdd(handler.fxTimeToMediaTime(at), CMTimeMake(10, 1));
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        QVChannelBase* written = handler.channelWithID(w.id);
        ASSERT_NE(written, nullptr);
        scene.publishChannel(written, true);
        // Pushes an inactive identity entry that lives until the end of the loop body. The write's
        // conversion goes on top of it and has to be gone afterwards, with this entry back in
        // place. A write that cleared the stack, or popped one entry too many, would leave nothing
        // here.
        const QVQFTimeConverterSentry outer;
        effect->watch.seen.reset();
        ASSERT_TRUE(w.write());
        ASSERT_TRUE(effect->watch.seen.has_value());
        EXPECT_TRUE(effect->watch.seen->active);
        EXPECT_TRUE(sameTime(effect->watch.seen->localAnchor, componentTime));
        EXPECT_TRUE(sameTime(effect->watch.seen->globalAnchor, handler.fxTimeToMediaTime(at)));
        EXPECT_TRUE(sameTime(effect->watch.seen->timeRatio, CMTimeMake(2, 1)));
        EXPECT_TRUE(sameTime(effect->watch.seen->frameDuration, CMTimeMake(1, 25)));
        const QVQFTimeConverterData* top = QVQFChannelTimeConverter::GetCurrentConversion();
        ASSERT_NE(top, nullptr);
        EXPECT_FALSE(top->active) << "the identity pushed before is on top again";
    }
    EXPECT_EQ(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr);

    // Without a video grid on the sequence the frame is zero.
    sequence.props.reset();
    scene.publishChannel(channel, true);
    QVQFTimeConverterSentry* token = handler.beginTimingOperation(CMTimeMake(3, 1), channel);
    ASSERT_NE(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr);
    EXPECT_TRUE(sameTime(QVQFChannelTimeConverter::GetCurrentConversion()->frameDuration, kCMTimeZero));
    handler.endTimingOperation(token);
}

TEST_F(HostedTimingTest, TheTimeOffsetIsWhereTheObjectStartsInItsContainer)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    ASSERT_EQ(filter->getPlexaEffect(), effect.get());
    Clip container, clip;
    clip.holder = &container;
    // Equal to 4 s, but marked as rounded. Such a start is not exact, and the case below expects
    // an offset of 0 for it.
    const CMTime rounded = {4, 1, kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded, 0};
    struct Case {
        const char* name;
        bool anchored, inContainer, held, gridded, rational;
        CMTime start;
        double offset;
        bool logs;
    };
    // The offset is the start of the clip's range inside its container: 4 s on a grid of 25 is 100
    // frames, and a plug-in using rational time gets 4.0 in seconds. A missing object, container
    // or usable range gives 0 silently. A missing grid gives 0 too, but is logged, because a start
    // was there and could not be turned into frames.
    const Case cases[] = {
        {"no object", false, false, false, true, false, CMTimeMake(4, 1), 0.0, false},
        {"no container", true, false, false, true, false, CMTimeMake(4, 1), 0.0, false},
        {"not held: an invalid range", true, true, false, true, false, CMTimeMake(4, 1), 0.0, false},
        {"frames on the container's grid", true, true, true, true, false, CMTimeMake(4, 1), 100.0, false},
        {"seconds for rational time", true, true, true, true, true, CMTimeMake(4, 1), 4.0, false},
        {"a rounded start", true, true, true, true, false, rounded, 0.0, false},
        {"no grid", true, true, true, false, false, CMTimeMake(4, 1), 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->anchored = c.anchored ? &clip : nullptr;
        clip.holder = c.inContainer ? &container : nullptr;
        container.held.clear();
        if (c.held)
            container.held.push_back({&clip, KWTimeRange(c.start, CMTimeMake(3, 1))});
        container.props.reset();
        if (c.gridded)
            container.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
        filter->getParameterHandler().setUsesRationalTime(c.rational);
        lines.clear();
        EXPECT_DOUBLE_EQ(filter->getPlexaEffectTimeOffset(), c.offset);
        EXPECT_EQ(!lines.empty() && lines.back() == "getPlexaEffectTimeOffset: Bogus video props!", c.logs);
    }
    // A frame-time plug-in counts its frames from that start.
    effect->anchored = &clip;
    // Template time 2 s is 6 s in the container, which is frame 150 there. Less the offset of 100
    // frames this gives 50, and the way back has to add the offset again to return to 2 s.
    clip.holder = &container;
    container.held = {{&clip, KWTimeRange(CMTimeMake(4, 1), CMTimeMake(3, 1))}};
    container.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
    clip.offset = CMTimeMake(4, 1);
    filter->getParameterHandler().setUsesRationalTime(false);
    EXPECT_DOUBLE_EQ(filter->getParameterHandler().mediaTimeToFrame(CMTimeMake(2, 1)), 50.0);
    FxTime frame;
    frame.frame = 50.0;
    EXPECT_NEAR(CMTimeGetSeconds(filter->getParameterHandler().fxTimeToMediaTime(frame)), 2.0, 1e-9);
}

TEST_F(HostedTimingTest, ACustomParametersCurrentTimeIsTheApplicationsPlayHead)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* action = api<FxCustomParameterActionAPI>(filter);
    ASSERT_NE(action, nullptr);
    // The plug-in's interface gives the time as a number. The concrete class is needed for
    // currentMediaTime and currentFxTime.
    auto* actions = dynamic_cast<QVExtendaCustomParameterActionAPI*>(action);
    ASSERT_NE(actions, nullptr);
    // A decoy: on the fall-back grid the scene's 9 s would show up as 216 frames, so a result
    // taken from the scene cannot match a row.
    document.getScene()->setCurrentTime(CMTimeMake(9, 1));
    PlayHead head;
    effect->shift = CMTimeMake(1, 2);
    struct Case {
        const char* name;
        bool controller;
        CMTime at;
        double frames;   // on the fall-back grid, 24 a second, of the component time
        CMTime template_; // the template time of the play head
    };
    // The play head is in component time, so 3 s is 72 frames at 24 a second, and in template time
    // it is 3 − 0.5 = 2.5 s. Without a controller the component time is 0, which is −0.5 s in
    // template time; the negative value is kept and not clamped.
    const Case cases[] = {
        {"the play head at 3 s", true, CMTimeMake(3, 1), 72.0, CMTimeMake(5, 2)},
        {"at 0", true, kCMTimeZero, 0.0, CMTimeMake(-1, 2)},
        {"no controller: zero", false, CMTimeMake(3, 1), 0.0, CMTimeMake(-1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        head.at = c.at;
        effect->controller = c.controller ? &head : nullptr;
        EXPECT_EQ(CMTimeCompare(actions->currentMediaTime(), c.template_), 0);
        filter->getParameterHandler().setUsesRationalTime(false);
        EXPECT_DOUBLE_EQ(action->currentTime(), c.frames) << "not the scene's 9 s";
        filter->getParameterHandler().setUsesRationalTime(true);
        // Invalid to begin with, so a call that writes nothing through the pointer fails the
        // comparison.
        CMTime value = kCMTimeInvalid;
        FxTime out;
        out.time = &value;
        actions->currentFxTime(&out);
        EXPECT_EQ(CMTimeCompare(value, c.controller ? c.at : kCMTimeZero), 0) << "the component's own time";
    }
}

TEST_F(HostedTimingTest, RatesDurationsAndOutPointsFromTheTimelineObjects)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* timing = api<FxTimingAPI>(filter);
    auto* timing3 = api<FxTimingAPI_v3>(filter);
    ASSERT_NE(timing3, nullptr);
    Sequence sequence;
    Clip container, clip;
    effect->anchored = &clip;
    clip.seq = &sequence;
    filter->getParameterHandler().setUsesRationalTime(false);

    // The timeline's rate: the sequence's frame duration upside down.
    struct Rate {
        bool hasSequence;
        std::optional<RBVideoProperties> props;
        std::uint64_t numerator, denominator;
        bool logs;
    };
    // A frame of 1001/30000 s turned over is 30000/1001. Both ways of having no frame duration
    // give 2400/100, but a missing sequence is logged while a sequence without a grid is not.
    const Rate rates[] = {
        {true, gridOf(CMTimeMake(1001, 30000), CMTimeMake(1001, 60000)), 30000, 1001, false},
        {true, gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25)), 25, 1, false},
        {true, std::nullopt, 2400, 100, false},
        {false, std::nullopt, 2400, 100, true},
    };
    for (const Rate& r : rates) {
        clip.seq = r.hasSequence ? &sequence : nullptr;
        sequence.props = r.props;
        lines.clear();
        EXPECT_EQ(timing->timelineFpsNumeratorForEffect(), r.numerator);
        EXPECT_EQ(timing->timelineFpsDenominatorForEffect(), r.denominator);
        EXPECT_EQ(!lines.empty(), r.logs);
    }

    // The input's length in samples, rounded up.
    struct Length {
        const char* name;
        bool inContainer;
        KWTimeRange range;
        std::optional<RBVideoProperties> props;
        double samples;
    };
    // The duration is divided by the sample duration and rounded up; the start does not matter.
    // Three seconds at 50 samples make 150, and 1.01 s at 24 makes 24.24 and so 25. A held clip
    // uses its container's range and grid, a free one its own untimed range and grid.
    const Length lengths[] = {
        {"held with its transitions", true, KWTimeRange(CMTimeMake(1, 1), CMTimeMake(3, 1)),
         gridOf(CMTimeMake(1, 25), CMTimeMake(1, 50)), 150.0},
        {"its own untimed range", false, KWTimeRange(kCMTimeZero, CMTimeMake(101, 100)),
         gridOf(CMTimeMake(1, 24), CMTimeMake(1, 24)), 25.0},
        {"no grid", false, KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)), std::nullopt, 0.0},
    };
    for (const Length& l : lengths) {
        SCOPED_TRACE(l.name);
        clip.holder = l.inContainer ? &container : nullptr;
        container.held.clear();
        clip.untimed = l.range;
        if (l.inContainer) {
            container.held.push_back({&clip, l.range});
            container.props = l.props;
        } else {
            clip.props = l.props;
        }
        EXPECT_DOUBLE_EQ(timing->durationOfInputToFilter(), l.samples);
        FxTime out;
        timing3->durationFxTimeOfInputToFilter(&out);
        EXPECT_DOUBLE_EQ(out.frame, l.samples);
    }

    // The out point: the end of the container's clipped range in samples,
    // and the end itself for rational time; 0 without a container.
    clip.holder = &container;
    // The range ends at 2 + 8 = 10 s, which is 250 samples on the container's grid of 25. The
    // clip's own grid of 50 would give 500, so the result shows which of the two was used.
    container.clipped = KWTimeRange(CMTimeMake(2, 1), CMTimeMake(8, 1));
    container.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 25));
    clip.props = gridOf(CMTimeMake(1, 25), CMTimeMake(1, 50));
    clip.clipped = KWTimeRange(CMTimeMake(3, 2), CMTimeMake(2, 1));
    EXPECT_DOUBLE_EQ(timing->outPointOfTimelineForEffect(), 250.0);
    EXPECT_DOUBLE_EQ(timing->inPointOfTimelineForEffect(), 0.0);
    filter->getParameterHandler().setUsesRationalTime(true);
    CMTime value = kCMTimeInvalid;
    FxTime out;
    out.time = &value;
    timing3->outPointFxTimeOfTimelineForEffect(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(10, 1)), 0);
    timing3->frameDuration(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(1, 50)), 0) << "the object's sample duration";
    // 3.5 s is 87.5 samples at 25 a second. The rational answer has to stay 7/2 and must not be
    // rounded up to 88 samples as the frame count would be.
    container.held = {{&clip, KWTimeRange(CMTimeMake(1, 1), CMTimeMake(7, 2))}};
    timing3->durationFxTimeOfInputToFilter(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(7, 2)), 0) << "unconverted";
    // The clipped start of 3/2 s plus this shift of 1/4 s gives the 7/4 s expected next.
    effect->shift = CMTimeMake(1, 4);
    timing3->startFxTimeOfInputToFilter(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(7, 4)), 0) << "the clipped start as the component's time";
    clip.holder = nullptr;
    timing3->outPointFxTimeOfTimelineForEffect(&out);
    EXPECT_EQ(CMTimeCompare(value, kCMTimeZero), 0);
    filter->getParameterHandler().setUsesRationalTime(false);
    EXPECT_DOUBLE_EQ(timing->outPointOfTimelineForEffect(), 0.0);
    effect->anchored = nullptr;
    filter->getParameterHandler().setUsesRationalTime(true);
    timing3->frameDuration(&out);
    EXPECT_EQ(CMTimeCompare(value, kCMTimeZero), 0) << "no object, no grid";
}

TEST_F(RenderAPIsTest, FrameNumbersDurationsAndFrameTimePlugIns)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    filter->getParameterHandler().setUsesRationalTime(false);
    auto* timing = api<FxTimingAPI>(filter);
    auto* timing3 = api<FxTimingAPI_v3>(filter);
    ASSERT_NE(timing, nullptr);
    ASSERT_NE(timing3, nullptr);
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = filter->getOwner();
    // Frames at the handler's 30 a second.
    layer->setTimeExtent(KWTimeRange(CMTimeMake(10, 30), CMTimeMake(45, 30)));
    EXPECT_EQ(timing->startTimeForEffect(), 10.0);
    EXPECT_EQ(timing->durationForEffect(), 45.0);
    EXPECT_EQ(timing->startTimeOfInputToFilter(), 10.0);
    // A missing image parameter gives three different answers: a duration of −1, a start of 0, and
    // a time conversion that returns the time it was given.
    EXPECT_EQ(timing->durationOfImageParm(77), -1.0); // no such parameter
    EXPECT_EQ(timing->startTimeOfImageParm(77), 0.0);
    EXPECT_EQ(timing->timelineTimeFromImageTime(5.0, 77), 5.0);
    EXPECT_EQ(timing->startTimeOfInputAToTransition(), -1.0);
    EXPECT_EQ(timing->fieldOrderForInputToFilter(), 0u); // a layer has no footage

    // The expected frames come from the scene's own play range through the same handler, so the
    // test does not depend on the defaults of a new document.
    const KWTimeRange play = scene.getPlayRange();
    const double playStart = filter->getParameterHandler().mediaTimeToFrame(play.start);
    const double playEnd = filter->getParameterHandler().mediaTimeToFrame(play.getEnd());
    EXPECT_EQ(timing->inPointOfTimelineForEffect(), playStart);
    FxTime out;
    timing3->outPointFxTimeOfTimelineForEffect(&out);
    EXPECT_EQ(out.frame, timing->outPointOfTimelineForEffect());
    // In frames the out point lies before the end of the play range. The rational form gives the
    // end itself, as the next test checks.
    EXPECT_LT(out.frame, playEnd);

    FxTime duration;
    timing3->frameDuration(&duration);
    EXPECT_EQ(duration.frame, 1.0);
    // In field rendering mode 0 a sample is a whole frame. In mode 2 there are two samples to a
    // frame, so the sample duration drops to 0.5 while the frame duration stays 1.
    scene.getSettings().setFieldRenderingMode(0);
    timing3->sampleDuration(&duration);
    EXPECT_EQ(duration.frame, 1.0);
    scene.getSettings().setFieldRenderingMode(2);
    timing3->sampleDuration(&duration);
    EXPECT_EQ(duration.frame, 0.5);
}

TEST_F(RenderAPIsTest, RationalTimePlugInsGetTimesAndRefuseFrameNumbers)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    filter->getParameterHandler().setUsesRationalTime(true);
    auto* timing = api<FxTimingAPI>(filter);
    auto* timing3 = api<FxTimingAPI_v3>(filter);
    QVScene& scene = *document.getScene();
    filter->getOwner()->setTimeExtent(KWTimeRange(CMTimeMake(1, 2), CMTimeMake(3, 1)));

    lines.clear();
    // A method that returns a frame number cannot give a rational time, so it answers −1 and logs
    // the call by name. The −1 is a refusal here: the layer's extent set above does have a start.
    EXPECT_EQ(timing->startTimeOfInputToFilter(), -1.0);
    EXPECT_EQ(timing->durationOfImageParm(3), -1.0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "The plug-in KOLRenderAPIsProbe called -[FxTimingAPI startTimeOfInputToFilter:], which "
                        "returns a frame number, but the plug-in expects a rational time.");
    EXPECT_NE(lines[1].find("-[FxTimingAPI durationOfImageParm:forEffect]"), std::string::npos) << lines[1];
    // The rate questions make no such check.
    EXPECT_GT(timing->timelineFpsNumeratorForEffect(), 0u);
    EXPECT_EQ(lines.size(), 2u);

    CMTime value = kCMTimeInvalid;
    FxTime out;
    // For rational time the plug-in supplies the storage: the calls below write through this
    // pointer into `value`, which is then compared after each one.
    out.time = &value;
    timing3->startFxTimeForEffect(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(1, 2)), 0);
    timing3->durationFxTimeForEffect(&out);
    EXPECT_EQ(CMTimeCompare(value, CMTimeMake(3, 1)), 0);
    timing3->frameDuration(&out);
    EXPECT_EQ(CMTimeCompare(value, scene.getSettings().getFrameDuration()), 0);
    timing3->outPointFxTimeOfTimelineForEffect(&out);
    EXPECT_EQ(CMTimeCompare(value, scene.getPlayRange().getEnd()), 0);

    // A conversion the plug-in asks of an image parameter that is missing gives its time back.
    const CMTime given = CMTimeMake(7, 4);
    FxTime in;
    in.time = &given;
    timing3->imageFxTime(&out, 42, in);
    EXPECT_EQ(CMTimeCompare(value, given), 0);
    EXPECT_TRUE(timing->conformsToProtocol("FxTimingAPI", 3));
    EXPECT_FALSE(timing->conformsToProtocol("FxTimingAPI_v3", 1));
}

// For a filter, which has no transition inputs, the two groups of calls behave differently.
// Conversions set their result to the invalid time, and questions about starts and durations leave
// the caller's FxTime as it was. Both are run for frame time and for rational time.
TEST_F(RenderAPIsTest, TransitionFormsAnswerTheInvalidTimeOrLeaveTheirTimeAlone)
{
    QVDocument document(false);
    QVFxFilter* filter = build(document);
    auto* timing3 = api<FxTimingAPI_v3>(filter);
    auto* object = dynamic_cast<QVExtendaTimingAPI*>(timing3);
    ASSERT_NE(object, nullptr);
    // Not registered for the second generation, which it still speaks.
    EXPECT_EQ(api<FxTimingAPI_v2>(filter), nullptr);
    EXPECT_EQ(object->transitionTimeFractionAtTime(12.0), 0.0);

    using Conversion = void (FxTimingAPI_v3::*)(FxTime*, FxTime);
    using Question = void (FxTimingAPI_v3::*)(FxTime*);
    const Conversion conversions[] = {&FxTimingAPI_v3::timelineFxTimeFromInputATime,
                                      &FxTimingAPI_v3::timelineFxTimeFromInputBTime, &FxTimingAPI_v3::inputAFxTime,
                                      &FxTimingAPI_v3::inputBFxTime};
    const Question questions[] = {&FxTimingAPI_v3::startFxTimeOfInputAToTransition,
                                  &FxTimingAPI_v3::startFxTimeOfInputBToTransition,
                                  &FxTimingAPI_v3::durationFxTimeOfInputAToTransition,
                                  &FxTimingAPI_v3::durationFxTimeOfInputBToTransition};
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational ? "rational time" : "frame time");
        filter->getParameterHandler().setUsesRationalTime(rational);
        const CMTime given = CMTimeMake(7, 4);
        CMTime own = CMTimeMake(1, 1);
        FxTime in{}, out{};
        if (rational) {
            in.time = &given;
            out.time = &own;
        } else {
            in.frame = 3.0;
            out.frame = 5.0;
        }
        for (Conversion conversion : conversions) {
            // A fresh copy for each call, so a result cannot carry over to the next. In rational
            // time the copy still points to `own`, which makes a write through the pointer
            // visible.
            FxTime written = out;
            (timing3->*conversion)(&written, in);
            if (rational) {
                // Compares addresses and not times. The call has to point the FxTime at the shared
                // constant and must not copy the invalid time into the plug-in's own storage.
                EXPECT_EQ(written.time, kFxTimeInvalid.time) << "the shared invalid time itself";
                EXPECT_FALSE(CMTIME_IS_VALID(*written.time));
                EXPECT_EQ(CMTimeCompare(own, CMTimeMake(1, 1)), 0) << "the plug-in's time is not written";
            } else {
                EXPECT_EQ(written.frame, -1.0);
            }
        }
        for (Question question : questions) {
            FxTime written = out;
            (timing3->*question)(&written);
            if (rational) {
                EXPECT_EQ(written.time, &own);
            } else {
                EXPECT_EQ(written.frame, 5.0);
            }
        }
        // With rational time both helpers return the shared constants. With frame time they must
        // not refer to them, hence the comparison with `rational`.
        EXPECT_EQ(object->invalidTime().time == kFxTimeInvalid.time, rational);
        EXPECT_EQ(object->zeroTime().time == kFxTimeZero.time, rational);
    }
    // The constant has been handed out by address, so this confirms at the end that nothing wrote
    // to it through one of those pointers.
    EXPECT_EQ(CMTimeCompare(*kFxTimeZero.time, kCMTimeZero), 0);
}

} // namespace renderapistest
