// samples/behaviours/orbit.plxn: a 30 fps, 60-frame project in a 1920 ×
// 1080 frame. "Sun" sits at the origin; "Inner" (150 to its left) and
// "Outer" (300 above) circle it under orbit-around behaviours; "Repelled",
// 85 from the sun, is pushed away by a repel-from behaviour; "Wanderer"
// moves under random motion (seed 42, amount 200); "Ball" falls under a
// gravity of 600 from (300, 200) and bounces off the bottom edge of the
// frame. Each layer holds a default cube and is 3D, seen by a camera
// 1303.68 in front (every layer in view), so that renders show the motion.
// PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is read
// back and its simulation checked.

#include "support/SampleLights.h"
#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace bhorbitsample {
namespace {

using namespace simtest;

constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};
constexpr KWUUID kCameraClassID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

class OrbitSampleTest : public SimulationFixture {
protected:
    OrbitSampleTest() : _bundle(&_app) {}

    QVLayer* add(const char* name, double x, double y)
    {
        QVLayer* l = makeLayer(name);
        scene().addRootNodeBefore(l, nullptr);
        l->setTimeExtent(KWTimeRange(kCMTimeZero, frame(60)));
        positionX(l)->setValue(kCMTimeZero, x);
        posY(l)->setValue(kCMTimeZero, y);
        if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
            auto* cube = dynamic_cast<QVSceneNode*>(_app.createSceneNode(kPolyhedronClassID, KWString("Cube"), 0));
            scene().setActiveLayer(l);
            scene().addNode(cube, KWString("Add"), QVScene::kAddNodeIntoActiveLayer, false, nullptr);
            if (auto* generator = dynamic_cast<QVImageGenerator*>(cube))
                generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
            cube->setTimeExtent(KWTimeRange(kCMTimeZero, frame(60)));
            l->setDimensionType(QVGroup::kDimension3D, false);
        }
        return l;
    }
    template <class B>
    B* apply(QVBehaviorFactory* factory, QVSceneNode* node)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        node->addBehavior(b, nullptr);
        return b;
    }

    BHBehaviorsBundle _bundle;
};

QVLayer* named(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

TEST_F(OrbitSampleTest, TheSampleSimulatesAsPlanned)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/orbit.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        scene().removeRootNode(layer());
        QVLayer* sun = add("Sun", 0, 0);
        for (QVLayer* planet : {add("Inner", -150, 0), add("Outer", 0, 300)})
            apply<QVVortexAroundBehavior>(QVVortexAroundBehavior_Factory::_instance, planet)
                ->getTargetChannel()
                ->setNode(sun);
        apply<QVRepelFromBehavior>(QVRepelFromBehavior_Factory::_instance, add("Repelled", 60, -60))
            ->getTargetChannel()
            ->setNode(sun);
        auto* wander = apply<QVBrownianBehavior>(QVBrownianBehavior_Factory::_instance, add("Wanderer", -400, -200));
        wander->getSeedChannel()->setValue(kCMTimeZero, 42.0);
        wander->getMagnitudeChannel()->setValue(kCMTimeZero, 200.0);
        QVLayer* ball = add("Ball", 300, 200);
        apply<QVGravityBehavior>(QVGravityBehavior_Factory::_instance, ball)
            ->getAccelerationChannel()
            ->setValue(kCMTimeZero, 600.0);
        apply<QVBoundsCollisionBehavior>(QVBoundsCollisionBehavior_Factory::_instance, ball);
        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString("Camera"), 0));
        ASSERT_NE(camera, nullptr);
        scene().addRootNodeBefore(camera, nullptr);
        plexa::test::addSampleLights(scene());
        camera->setTranslation(0.0, 0.0, 1303.68, kCMTimeZero);
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    QVScene& s = *read.getScene();
    for (const char* name : {"Sun", "Inner", "Outer", "Repelled", "Wanderer", "Ball"})
        ASSERT_NE(named(s, name), nullptr) << name;
    const auto at = [&](const char* name, double f) {
        QVLayer* l = named(s, name);
        return KWVector3<double>(positionX(l)->getValueAsDouble(frame(f)), posY(l)->getValueAsDouble(frame(f)), 0);
    };
    // The planets keep their radii within a few units, and move.
    for (double f : {20.0, 40.0, 59.0}) {
        EXPECT_NEAR(std::hypot(at("Inner", f).x, at("Inner", f).y), 150.0, 4.0) << f;
        EXPECT_NEAR(std::hypot(at("Outer", f).x, at("Outer", f).y), 300.0, 6.0) << f;
    }
    EXPECT_GT(std::abs(at("Inner", 20).y), 50.0);
    EXPECT_EQ(at("Sun", 59).x, 0.0);
    // Pushed away from the sun.
    EXPECT_GT(std::hypot(at("Repelled", 59).x, at("Repelled", 59).y), 120.0);
    // Wandering.
    EXPECT_GT(std::hypot(at("Wanderer", 59).x + 400, at("Wanderer", 59).y + 200), 1.0);
    // Falls, stays inside the frame, comes back up.
    double lowest = 0;
    for (int f = 0; f < 60; ++f)
        lowest = std::min(lowest, at("Ball", f).y);
    EXPECT_GE(lowest, -540.0);
    EXPECT_LT(lowest, -500.0);
    EXPECT_GT(at("Ball", 59).y, lowest + 10);
}

} // namespace
} // namespace bhorbitsample
