// samples/behaviours/camera-moves.plxn: a 30 fps, 60-frame project with a 3D
// group "World" of three layers, each holding a cube of a quarter of the
// default size: "Left" at (−200, 0, 0), "Centre" at the origin and "Mover"
// travelling from (−200, 100, −200) to (200, 100, −200). "Move Camera"
// (frames 0 to 44) starts at (0, 0, 900) and runs Dolly 300, Pan to 20°
// about Y and Zoom In/Out 0.3 over its span; "Aim Camera" (frames 45 to 59)
// starts at (500, 150, 600), frames the centre cube's layer (Framing, whose
// position it takes) and points at the mover from its first frame (Point
// At, after Framing, has the last word on the rotation).
// PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is read
// back and the cameras' channels checked against the behaviours' formulas.

#include "support/SampleLights.h"
#include "CameraTestKit.h"

#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace bhcameratest {
namespace {

constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};

class CameraMovesSampleTest : public BasicMotionFixture {
protected:
    QVLayer* cubeLayer(QVGroup* world, const char* name, double x, double y, double z)
    {
        QVLayer* l = makeLayer(name);
        world->addDescendantAfter(l, nullptr);
        auto* cube = dynamic_cast<QVSceneNode*>(_app.createSceneNode(kPolyhedronClassID, KWString("Cube"), 0));
        EXPECT_NE(cube, nullptr);
        scene().setActiveLayer(l);
        scene().addNode(cube, KWString("Add"), QVScene::kAddNodeIntoActiveLayer, false, nullptr);
        if (auto* generator = dynamic_cast<QVImageGenerator*>(cube))
            generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
        auto* solid = dynamic_cast<QVTransformNode*>(cube);
        for (QVChannel* axis : {static_cast<QVChannel*>(&solid->getScaleChannel().getX()),
                                static_cast<QVChannel*>(&solid->getScaleChannel().getY()),
                                static_cast<QVChannel*>(&solid->getScaleChannel().getZ())})
            axis->setValue(kCMTimeZero, 0.25);
        l->setTimeExtent(cube->getTimeExtent());
        l->setDimensionType(QVGroup::kDimension3D, false);
        l->setTranslation(x, y, z, kCMTimeZero);
        return l;
    }
    QVCamera* addCamera(const char* name, double start, double frames, double x, double y, double z)
    {
        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString(name), 0));
        EXPECT_NE(camera, nullptr);
        scene().addRootNodeBefore(camera, nullptr);
        camera->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        camera->getAngleOfViewChannel().setValue(kCMTimeZero, 45.0);
        camera->setTranslation(x, y, z, kCMTimeZero);
        return camera;
    }
};

template <class N>
N* nodeNamed(QVSceneNode* node, const char* name)
{
    if (node->getName().toUTF8() == name)
        return dynamic_cast<N*>(node);
    for (std::uint32_t i = 0; i < node->numberOfDescendants(); ++i)
        if (auto* child = dynamic_cast<QVSceneNode*>(node->getDescendantAtIndex(i)))
            if (N* found = nodeNamed<N>(child, name))
                return found;
    return nullptr;
}

template <class N>
N* nodeNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (N* found = nodeNamed<N>(node, name))
            return found;
    return nullptr;
}

double channelAt(QVChannel& c, double f) { return c.getValueAsDouble(frame(f)); }

TEST_F(CameraMovesSampleTest, TheSampleMovesAsWorkedOut)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/camera-moves.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        scene().removeRootNode(layer());
        auto* world = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("World"), 0));
        scene().addRootNodeBefore(world, nullptr);
        world->setDimensionType(QVGroup::kDimension3D, false);
        cubeLayer(world, "Left", -200, 0, 0);
        cubeLayer(world, "Centre", 0, 0, 0);
        QVLayer* mover = cubeLayer(world, "Mover", -200, 100, -200);
        linearKeys(&mover->getPositionChannel().getX(), {{0, -200}, {60, 200}});

        QVCamera* moving = addCamera("Move Camera", 0, 45, 0, 0, 900);
        auto* dolly = apply<QVDollyInOutBehavior>(QVDollyInOutBehavior_Factory::_instance, 0, 45, moving);
        dolly->getDistanceChannel()->setValue(kCMTimeZero, 300.0);
        auto* pan = apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 45, moving);
        pan->getAngleEndChannel()->setValue(kCMTimeZero, 20 * M_PI / 180);
        auto* zoom = apply<QVZoomInOutBehavior>(QVZoomInOutBehavior_Factory::_instance, 0, 45, moving);
        zoom->getZoomChannel()->setValue(kCMTimeZero, 0.3);

        QVCamera* aiming = addCamera("Aim Camera", 45, 15, 500, 150, 600);
        auto* frameIt = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 45, 15, aiming);
        frameIt->getTargetChannel()->setTransformNode(nodeNamed<QVTransformNode>(scene(), "Centre"));
        frameIt->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, 400.0);
        auto* point = apply<QVPointAtBehavior>(QVPointAtBehavior_Factory::_instance, 45, 15, aiming);
        point->getTargetChannel()->setTransformNode(mover);
        point->getTransitionChannel()->setValue(kCMTimeZero, 0.0);
        plexa::test::addSampleLights(scene());
        settle();
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    auto* moving = nodeNamed<QVCamera>(*read.getScene(), "Move Camera");
    auto* aiming = nodeNamed<QVCamera>(*read.getScene(), "Aim Camera");
    auto* mover = nodeNamed<QVTransformNode>(*read.getScene(), "Mover");
    ASSERT_TRUE(moving && aiming && mover);

    // Move Camera: progress f / 44 (held after 44). Dolly moves along −Z
    // (nothing turns it before it); Pan turns Y; the zoom, after the pan,
    // backs the frame camera off along the panned axis by the change of
    // focal distance so that its eye stays put.
    KWPtr<QVSceneCamera> rc = moving->cameraAtTime(kCMTimeZero);
    const KWVector2<double> fb = rc->getFilmback();
    const double r = rc->getPixelAspectRatio(), s = rc->getScale();
    for (double f : {0.0, 10.0, 30.0, 44.0}) {
        SCOPED_TRACE(f);
        const double p = f / 44;
        const double yaw = 20 * M_PI / 180 * p;
        const double aov = 45 + 0.3 * (5 - 45) * p;
        const double grow = VxCamera::computeFocalDistance(aov, r, s, fb.x, fb.y) -
                            VxCamera::computeFocalDistance(45, r, s, fb.x, fb.y);
        EXPECT_NEAR(channelAt(moving->getRotationChannel().getY(), f), yaw, 1e-12);
        EXPECT_NEAR(channelAt(moving->getAngleOfViewChannel(), f), aov, 1e-12);
        EXPECT_NEAR(channelAt(moving->getPositionChannel().getX(), f), -std::sin(yaw) * grow / r, 1e-9);
        EXPECT_NEAR(channelAt(moving->getPositionChannel().getY(), f), 0, 1e-9);
        EXPECT_NEAR(channelAt(moving->getPositionChannel().getZ(), f), 900 - 300 * p - std::cos(yaw) * grow, 1e-9);
    }
    // Aim Camera: Framing brings it from its place to 400 in front of the
    // centre cube's face by frame 52 and holds it there; its −Z axis is on
    // the mover at every frame of its span.
    EXPECT_EQ(channelAt(aiming->getPositionChannel().getX(), 45), 500.0);
    for (double f : {45.0, 50.0, 59.0}) {
        SCOPED_TRACE(f);
        const KWVector3<double> eye(channelAt(aiming->getPositionChannel().getX(), f),
                                    channelAt(aiming->getPositionChannel().getY(), f),
                                    channelAt(aiming->getPositionChannel().getZ(), f));
        KWQuat<double> q;
        q.setEulerAngles(channelAt(aiming->getRotationChannel().getX(), f),
                         channelAt(aiming->getRotationChannel().getY(), f),
                         channelAt(aiming->getRotationChannel().getZ(), f), kRotationOrderZXY);
        const KWVector3<double> axis = QVCameraBehavior::rotate(q, {0, 0, -1});
        KWVector3<double> want = KWVector3<double>(-200 + 400 * f / 60, 100, -200) - eye;
        want.normalize();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(axis[i], want[i], 1e-9);
    }
    auto* centreLayer = nodeNamed<QVTransformNode>(*read.getScene(), "Centre");
    ASSERT_NE(centreLayer, nullptr);
    auto* framingBehavior = [&]() -> QVFramingBehavior* {
        for (QVBehavior* b : aiming->getBehaviors())
            if (auto* fb = dynamic_cast<QVFramingBehavior*>(b))
                return fb;
        return nullptr;
    }();
    ASSERT_NE(framingBehavior, nullptr);
    KWMatrix44Tmpl<double> m;
    framingBehavior->getTargetTransform(&m, QVRenderState(frame(55)));
    EXPECT_NEAR(channelAt(aiming->getPositionChannel().getX(), 55), m(0, 3), 1e-9);
    EXPECT_NEAR(channelAt(aiming->getPositionChannel().getY(), 55), m(1, 3), 1e-9);
}

} // namespace
} // namespace bhcameratest
