// samples/behaviours/fade-grow.plxn: a 30 fps, 60-frame project with two
// layers, each holding a cube of a quarter of the default size, seen by a
// camera 600 in front. "Fade", a 2D layer at (−150, 0) in the normal blend
// mode, fades in and out
// over 15 frames each while it grows at half its size a second; "Snap" travels
// on a keyed arc from (50, −150) through (200, 100) to (350, −150) and
// turns to face its motion. PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the
// committed file is read back and its driven channels checked against the
// behaviours' formulas.

#include "support/SampleLights.h"
#include "BasicMotionTestKit.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace bhmotiontest {
namespace {

constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};

class BasicMotionSampleTest : public BasicMotionFixture {
protected:
    QVLayer* layerWithCube(const char* name, bool first, bool threeD)
    {
        QVLayer* l = first ? layer() : makeLayer(name);
        l->setName(KWString(name));
        if (!first)
            scene().addRootNodeBefore(l, nullptr);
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
        if (threeD)
            l->setDimensionType(QVGroup::kDimension3D, false);
        return l;
    }
};

QVLayer* layerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

TEST_F(BasicMotionSampleTest, TheSampleMovesAsWorkedOut)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/fade-grow.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        QVLayer* fadeLayer = layerWithCube("Fade", true, false);
        fadeLayer->setTranslation(-150.0, 0.0, 0.0, kCMTimeZero);
        // A pass-through group draws its children straight into its parent
        // and so applies no opacity of its own: the fading layer blends
        // normally.
        fadeLayer->changeBlendModeToNormal();
        auto* fade = apply<QVFadeInOutBehavior>(QVFadeInOutBehavior_Factory::_instance, 0, 60, fadeLayer);
        fade->getFadeInTimeChannel()->setValue(kCMTimeZero, 15);
        fade->getFadeOutTimeChannel()->setValue(kCMTimeZero, 15);
        auto* grow = apply<QVGrowShrinkBehavior>(QVGrowShrinkBehavior_Factory::_instance, 0, 60, fadeLayer);
        grow->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
        grow->getScaleRateChannel()->setValue(kCMTimeZero, 0.5, 0.5);

        QVLayer* snapLayer = layerWithCube("Snap", false, true);
        QVChannelPosition3D& p = snapLayer->getPositionChannel();
        linearKeys(&p.getX(), {{0, 50}, {60, 350}});
        linearKeys(&p.getY(), {{0, -150}, {30, 100}, {60, -150}});
        apply<QVSnapAlignBehavior>(QVSnapAlignBehavior_Factory::_instance, 0, 60, snapLayer);

        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString("Camera"), 0));
        ASSERT_NE(camera, nullptr);
        scene().addRootNodeBefore(camera, nullptr);
        plexa::test::addSampleLights(scene());
        camera->setTranslation(0.0, 0.0, 600.0, kCMTimeZero);
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& read = this->read(text.str());
    QVLayer* fadeLayer = layerNamed(*read.getScene(), "Fade");
    QVLayer* snapLayer = layerNamed(*read.getScene(), "Snap");
    ASSERT_NE(fadeLayer, nullptr);
    ASSERT_NE(snapLayer, nullptr);
    struct Case {
        double frame, opacity, scale, angle;
    };
    // The fade's ramps end at frames 15 and 59; the arc rises by 250/30
    // units a frame over 5 units a frame, then falls, and the last frame
    // holds the angle of the one before.
    const double up = std::atan2(250.0 / 30, 5), down = -up;
    const Case cases[] = {
        {0, 0, 1, up}, {7.5, 0.5, 1.125, up}, {30, 1, 1.5, down}, {52, 7.0 / 15, 1 + 0.5 * 52 / 30, down},
        {59, 0, 1 + 0.5 * 59 / 30, down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_NEAR(opacity(c.frame, fadeLayer), c.opacity, 1e-9);
        EXPECT_NEAR(scaleX(c.frame, fadeLayer), c.scale, 1e-9);
        EXPECT_NEAR(scaleY(c.frame, fadeLayer), c.scale, 1e-9);
        EXPECT_NEAR(rotation(2, c.frame, snapLayer), c.angle, 1e-9);
    }
}

} // namespace
} // namespace bhmotiontest
