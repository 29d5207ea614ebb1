// samples/behaviours/gravity-throw-spin.plxn: a layer of a 30 fps, 60-frame
// project thrown at (60, 90) units a second for its first 31 frames, spun at
// 90 degrees a second for the same frames, and pulled down by the default
// gravity; a cube of the default size, turned to show three faces, sits in
// the layer (made 3D, seen by a camera 600 in front) so that renders show
// the motion. PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is
// read back and its simulation checked against the motion worked out by hand.

#include "support/SampleLights.h"
#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelAngle.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace bhsampletest {
namespace {

constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};
constexpr KWUUID kCameraClassID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

using namespace simtest;

class GravityThrowSpinSampleTest : public SimulationFixture {
protected:
    GravityThrowSpinSampleTest() : _bundle(&_app) {}

    template <class B>
    B* apply(QVBehaviorFactory* factory, double frames)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        layer()->addBehavior(b, nullptr);
        if (frames > 0)
            b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(frames)));
        return b;
    }

    BHBehaviorsBundle _bundle;
};

QVLayer* layerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

TEST_F(GravityThrowSpinSampleTest, TheSampleSimulatesAsWorkedOut)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/gravity-throw-spin.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        // A cube in the layer, so that renders show the layer's motion.
        auto* cube = dynamic_cast<QVSceneNode*>(_app.createSceneNode(kPolyhedronClassID, KWString("Cube"), 0));
        ASSERT_NE(cube, nullptr);
        scene().setActiveLayer(layer());
        scene().addNode(cube, KWString("Add"), QVScene::kAddNodeIntoActiveLayer, false, nullptr);
        ASSERT_EQ(cube->getParent(), layer());
        // Turned to show three faces, so that the layer's spin shows.
        if (auto* element = dynamic_cast<QVElement*>(cube)) {
            element->getRotationChannel().getX().setInitialValue(std::numbers::pi / 6);
            element->getRotationChannel().getY().setInitialValue(std::numbers::pi / 4);
        }
        if (auto* generator = dynamic_cast<QVImageGenerator*>(cube))
            generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
        layer()->setTimeExtent(cube->getTimeExtent());
        // Seen in 3D from 600 in front, as solids are drawn.
        layer()->setDimensionType(QVGroup::kDimension3D, false);
        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString("Camera"), 0));
        ASSERT_NE(camera, nullptr);
        scene().addRootNodeBefore(camera, nullptr);
        plexa::test::addSampleLights(scene());
        camera->setTranslation(0.0, 0.0, 600.0, kCMTimeZero);
        apply<QVGravityBehavior>(QVGravityBehavior_Factory::_instance, 0);
        auto* t = apply<QVThrowBehavior>(QVThrowBehavior_Factory::_instance, 31);
        t->getThrowVelocityChannel()->getX().setValue(kCMTimeZero, 60.0);
        t->getThrowVelocityChannel()->getY().setValue(kCMTimeZero, 90.0);
        auto* s = apply<QVSpinBehavior>(QVSpinBehavior_Factory::_instance, 31);
        s->getAngularVelocityChannel()->setValue(kCMTimeZero, std::numbers::pi / 2);
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    QVLayer* l = layerNamed(*read.getScene(), "Layer");
    ASSERT_NE(l, nullptr);
    QVObjectSimulator* sim = l->getObjectSimulator();
    ASSERT_NE(sim, nullptr);
    sim->flushCache(true);
    auto value = [&](QVChannelFolder& folder, std::size_t i, double f) {
        return dynamic_cast<QVChannel*>(folder.getChild(i))->getValueAsDouble(frame(f));
    };
    // Y: 90 t − 15 t² while thrown; at the last thrown frame (1 s) 75, then
    // the throw's 90 goes and gravity alone pulls: v = −30 t.
    EXPECT_NEAR(value(l->getPositionChannel(), 1, 30), 75.0, 1e-9);
    EXPECT_NEAR(value(l->getVelocityChannel(), 1, 15), 90.0 - 15.0, 1e-9);
    EXPECT_NEAR(value(l->getVelocityChannel(), 1, 45), -45.0, 1e-9);
    // X: 60 a second for one second, then it stays.
    EXPECT_NEAR(value(l->getPositionChannel(), 0, 30), 60.0, 1e-9);
    EXPECT_NEAR(value(l->getPositionChannel(), 0, 59), 60.0, 1e-9);
    EXPECT_NEAR(value(l->getVelocityChannel(), 0, 59), 0.0, 1e-12);
    // Rotation: a quarter turn a second for one second, then it stays.
    EXPECT_NEAR(value(l->getRotationChannel(), 2, 30), std::numbers::pi / 2, 2e-3);
    EXPECT_EQ(value(l->getRotationChannel(), 2, 40), value(l->getRotationChannel(), 2, 59));
}

} // namespace
} // namespace bhsampletest
