/*
 * Checks that the sentry, while it lives, switches the render params to 360 output and swaps the
 * camera in use for an unrotated copy, then puts both back when it is destroyed. The tests build a
 * node and a QVRenderParams, construct the sentry on them in an inner scope, and compare camera
 * pointers, rotation and angle of view inside and after that scope. Nodes that are not 360 groups
 * must leave the params as they were. The last test checks which time the copy's settings are
 * taken from.
 */
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWQuat.h>

#include <gtest/gtest.h>

namespace {

// The quaternion has unit length (4 × 0.25 = 1) and is a 120 degree turn, since its w is cos(60°)
// = 0.5. That is far from identity, so a camera left turned cannot pass isIdentity by rounding.
KWPtr<VxCamera> turnedCamera(double angleOfView)
{
    KWPtr<VxSimpleCamera> c = KWMakePtr<VxSimpleCamera>();
    c->setAngleOfView(angleOfView);
    c->setRotation(KWQuat<double>(0.5, 0.5, 0.5, 0.5));
    return c;
}

// Compares the absolute value of w with 1 because q and -q describe the same rotation, so (-1, 0,
// 0, 0) counts as unturned too.
bool isIdentity(const VxCamera& c)
{
    KWQuat<double> q;
    c.getRotation(&q);
    return std::abs(std::abs(q.w) - 1) < 1e-12 && std::abs(q.x) < 1e-12 && std::abs(q.y) < 1e-12 &&
           std::abs(q.z) < 1e-12;
}

} // namespace

TEST(Render360GroupAsEquirectSentry, A360GroupLooksThroughAnUnturnedPrivateCopy)
{
    struct Case {
        const char* what;
        bool active;  // set the active camera too
    };
    // With both cameras set, the active one is expected to be replaced; with only the plain one
    // set, that one is.
    for (const Case c : {Case{"camera slot", false}, Case{"active camera slot", true}}) {
        SCOPED_TRACE(c.what);
        QVGroup group(nullptr, "G", 0);
        group.setDimensionType(QVGroup::kDimension360, false);
        QVRenderParams params;
        // The different angles, 30 and 50, show which camera the copy was made from.
        const KWPtr<VxCamera> camera = turnedCamera(30);
        const KWPtr<VxCamera> active = turnedCamera(50);
        params.setCamera(camera);
        if (c.active)
            params.setActiveCamera(active);
        const KWPtr<VxCamera>& original = c.active ? active : camera;
        {
            // The inner block ends the sentry's life before the restore checks below.
            Render360GroupAsEquirectSentry sentry(&group, params);
            EXPECT_TRUE(sentry.isActive());
            EXPECT_TRUE(params.getRenderState().get360());
            const KWPtr<VxCamera>& slot = c.active ? params.getActiveCamera() : params.getCamera();
            // Asserted rather than expected, because the following checks dereference the slot.
            ASSERT_TRUE(slot);
            EXPECT_NE(slot.get(), original.get());
            EXPECT_TRUE(isIdentity(*slot));
            EXPECT_DOUBLE_EQ(slot->getAngleOfView(), c.active ? 50 : 30);
            EXPECT_FALSE(isIdentity(*original)); // shared with other renders: never turned
            if (c.active) {
                EXPECT_EQ(params.getCamera().get(), camera.get()); // the other slot untouched
            }
        }
        EXPECT_FALSE(params.getRenderState().get360());
        EXPECT_EQ(params.getCamera().get(), camera.get());
        if (c.active) {
            EXPECT_EQ(params.getActiveCamera().get(), active.get());
        }
    }
}

TEST(Render360GroupAsEquirectSentry, OtherNodesChangeNothing)
{
    QVGroup flat(nullptr, "G", 0);
    flat.setDimensionType(QVGroup::kDimension2D, false);
    QVElement element(nullptr, "E", 0);
    QVRenderParams params;
    const KWPtr<VxCamera> camera = turnedCamera(30);
    params.setCamera(camera);
    // Gives the flag a known starting value, so the checks in the loop can only see a change made
    // by a sentry.
    params.getRenderState().set360(false);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i == 0) {
            Render360GroupAsEquirectSentry s(&flat, params);
            EXPECT_FALSE(s.isActive());
        } else if (i == 1) {
            // The cast gives the null a pointer type, so the group constructor is exercised with
            // no group.
            Render360GroupAsEquirectSentry s(static_cast<QVGroup*>(nullptr), params);
            EXPECT_FALSE(s.isActive());
        } else {
            Render360GroupAsEquirectSentry s(static_cast<QVImageNode*>(&element), params);
            EXPECT_FALSE(s.isActive());
        }
        EXPECT_EQ(params.getCamera().get(), camera.get());
        EXPECT_FALSE(params.getRenderState().get360());
    }
    // A 360 group without any camera still switches the output.
    QVGroup round(nullptr, "R", 0);
    round.setDimensionType(QVGroup::kDimension360, false);
    QVRenderParams bare;
    {
        // Passed through the base pointer, so the group has to be recognised by what it is at run
        // time, not by its static type.
        Render360GroupAsEquirectSentry s(static_cast<QVImageNode*>(&round), bare);
        EXPECT_TRUE(s.isActive());
        EXPECT_TRUE(bare.getRenderState().get360());
        EXPECT_FALSE(bare.getCamera());
    }
    EXPECT_FALSE(bare.getRenderState().get360());
}

// A camera node's adaptor follows the scene's current time; the private copy
// takes the settings at the render's time.
TEST(Render360GroupAsEquirectSentry, AnAdaptorIsReadAtTheRenderTime)
{
    QVScene scene(nullptr);
    auto* cameraNode = new QVCamera(nullptr, "Camera", 0);
    scene.addRootNode(cameraNode);
    scene.getSettings().setAnimateFlag(true);
    // Two keys: 30 degrees at 0/30 = 0 s and 60 degrees at 30/30 = 1 s. The scene stays at 0 s
    // while the render time is 1 s, so reading at the wrong time would give 30 instead of 60.
    cameraNode->getAngleOfViewChannel().setValue(CMTimeMake(0, 30), 30);
    cameraNode->getAngleOfViewChannel().setValue(CMTimeMake(30, 30), 60);
    scene.getSettings().setAnimateFlag(false);
    scene.setCurrentTime(CMTimeMake(0, 30));

    QVGroup group(nullptr, "G", 0);
    group.setDimensionType(QVGroup::kDimension360, false);
    QVRenderParams params;
    params.setTime(CMTimeMake(30, 30));
    params.setCamera(KWMakePtr<QVSceneCamera>(&scene, cameraNode->getInstanceID()));
    // Lives until the end of the test, so the checks below see the replacement camera and not the
    // adaptor.
    Render360GroupAsEquirectSentry sentry(&group, params);
    ASSERT_TRUE(params.getCamera());
    EXPECT_NEAR(params.getCamera()->getAngleOfView(), 60, 1e-9);
    EXPECT_TRUE(isIdentity(*params.getCamera()));
}
