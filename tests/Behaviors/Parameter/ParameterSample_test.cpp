// samples/behaviours/parameters.plxn: a 30 fps, 60-frame project with one 3D
// layer per parameter behaviour, named after it, each holding a small cube
// (a quarter of the default size, at its own place of a 3 × 5 grid) and
// the behaviour on the layer's Position X over all 60 frames; one camera
// 600 in front. PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed
// file is read back and each layer's X checked against the behaviour's
// formula at frames 0, 30 and 59.

#include "support/SampleLights.h"
#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVClampBehavior.h>
#include <Behaviors/Parameter/QVRandomizeBehavior.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <kernwell/KWRandom.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

namespace bhparamtest {
namespace {

// The table in expectations() and the scene built by the test meet only in the layer names: each
// entry is looked up by name among the root layers of the document read back. With the update
// variable set, the test first builds the scene through layerWithCube and on, writes it, then goes
// through the same read and check. A changed key, setting or extent in the builder therefore needs
// its formula changed in the table and the sample written again.
constexpr KWUUID kPolyhedronClassID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};
constexpr KWUUID kCameraClassID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

// A NaN marks a frame with no value worked out here; the other entries are compared within 1e-3.
struct Expectation {
    const char* layer;
    double at0, at30, at59;
};

// The values of each layer's X, worked out from the behaviours' formulas.
std::vector<Expectation> expectations()
{
    // exp(−3), the ring's decay at s = 1. Subtracting it makes the ring end at 100 exactly, and
    // 1.0523957 = 1 / (1 − e3) brings the envelope back to 1 at s = 0.
    const double e3 = 0.049787068367863944;
    const double overshoot30 = [&] {
        // u = 30/59 > 0.35: the ring, s = (u − 0.35) / 0.65.
        const double u = 30.0 / 59, s = (u - 0.35) / 0.65, w = 3 * 2 * std::numbers::pi;
        // Gives the ring, at s = 0, the slope 100 / 0.35 of a straight ramp over the first 0.35.
        // At frame 30, u = 0.5085, s = 0.2438 and an amplitude of 9.852 give about 95.56.
        const double amplitude = 100 * 1 * 0.65 / 0.35 / w;
        return 100 + (std::exp(-3 * s) - e3) * 1.052395696491256 * std::sin(w * s) * amplitude;
    }();
    // Fractions run over 59, so the last frame reaches the end value. Average's window of 2 takes
    // frames 28 to 32: (0 + 0 + 100 + 100 + 100) / 5 = 60. Reverse covers frames 10 to 49, so
    // frame 30 reads frame 10 + 49 − 30 = 29, while 0 and 59 lie outside and keep their keys.
    // Discrete rounds down: 118 in steps of 25 gives 100, not 125.
    return {
        {"Rate", 0, 30 * 2 * (30.0 / 59), 60},
        {"Ramp", 0, 100 * (30.0 / 59), 100},
        {"Average", 0, 60, 100},
        {"Stop", 0, 40, 40},
        {"Negate", 50, -50, -50},
        {"Reverse", 0, 29, 59},
        {"Oscillate", 0, 0, 50 * std::sin(2 * std::numbers::pi * 59.0 / 30)},
        {"Wriggle", 0, NAN, NAN},
        {"Randomize", 0, NAN, NAN},
        {"Overshoot", 0, overshoot30, 100},
        {"MIDI", 50, 50, 50},
        {"Exponential", 0, 0.0001 * std::pow(100.0001 / 0.0001, 30.0 / 59) - 0.0001, 100},
        {"Logarithmic", 0, 100 * std::log(1 + 999 * 30.0 / 59) / std::log(1000.0), 100},
        {"Discrete", 0, 50, 100},
        {"Clamp", 0, 50, 100},
    };
}

class ParameterSampleTest : public ParameterFixture {
protected:
    /// A 3D layer named `name` with a small cube at grid place `index`.
    QVLayer* layerWithCube(const char* name, int index)
    {
        // Place 0 reuses the fixture's own layer, which is in the scene already; only the others
        // are added as roots.
        QVLayer* l = index == 0 ? layer() : makeLayer(name);
        l->setName(KWString(name));
        if (index != 0)
            scene().addRootNodeBefore(l, nullptr);
        auto* cube = dynamic_cast<QVSceneNode*>(_app.createSceneNode(kPolyhedronClassID, KWString("Cube"), 0));
        EXPECT_NE(cube, nullptr);
        // The flag passed to addNode sends the cube to the active layer, so this one has to be
        // made active first.
        scene().setActiveLayer(l);
        scene().addNode(cube, KWString("Add"), QVScene::kAddNodeIntoActiveLayer, false, nullptr);
        if (auto* generator = dynamic_cast<QVImageGenerator*>(cube))
            generator->setTimeOffsetAndDuration(kCMTimeZero, kCMTimeZero);
        auto* solid = dynamic_cast<QVTransformNode*>(cube);
        // The grid offset sits on the cube, which leaves the layer's X to the behaviour. Index 4
        // is column 1, row 1: x = −60, y = 90.
        solid->setTranslation(-300.0 + 240.0 * (index % 3), 180.0 - 90.0 * (index / 3), 0.0, kCMTimeZero);
        for (std::size_t axis = 0; axis < 3; ++axis)
            dynamic_cast<QVChannel*>(solid->getScaleChannel().getChild(axis))->setValue(kCMTimeZero, 0.25);
        l->setTimeExtent(cube->getTimeExtent());
        l->setDimensionType(QVGroup::kDimension3D, false);
        return l;
    }
    // Takes a start and a length in frames, not an end: 20 and 40 cover frames 20 to 59.
    template <class B>
    B* on(QVLayer* l, QVBehaviorFactory* factory, double start = 0, double frames = 60)
    {
        return attach<B>(factory, start, frames, positionX(l));
    }
};

// Searches root nodes only and stops at the first match; the result is also null if that node is
// not a layer.
QVLayer* layerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

TEST_F(ParameterSampleTest, EachLayerMovesAsItsBehaviourSays)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/parameters.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        scene().getSettings().duration = 60;
        int i = 0;
        // Each call takes the next grid place, so the order of the calls below sets the layout.
        auto next = [&](const char* name) { return layerWithCube(name, i++); };
        auto keys = [&](QVLayer* l, std::initializer_list<std::pair<double, double>> k) { linearKeys(positionX(l), k); };

        // 30 a second over the 2 seconds of the extent makes the total of 60.
        on<QVRateBehavior>(next("Rate"), QVRateBehavior_Factory::_instance)->getRateChannel()->setValue(kCMTimeZero, 30);
        auto* ramp = on<QVRampBehavior>(next("Ramp"), QVRampBehavior_Factory::_instance);
        ramp->getEndValueChannel()->setValue(kCMTimeZero, 100);
        QVLayer* average = next("Average");
        keys(average, {{0, 0}, {29, 0}, {30, 100}, {59, 100}});
        on<QVAverageBehavior>(average, QVAverageBehavior_Factory::_instance)->getWindowChannel()->setValue(kCMTimeZero, 2);
        QVLayer* stop = next("Stop");
        // Two units a frame, so the hold from frame 20 stays at 40.
        keys(stop, {{0, 0}, {59, 118}});
        on<QVStopBehavior>(stop, QVStopBehavior_Factory::_instance, 20, 40);
        QVLayer* negate = next("Negate");
        positionX(negate)->setValue(kCMTimeZero, 50);
        on<QVNegateBehavior>(negate, QVNegateBehavior_Factory::_instance, 30, 30);
        QVLayer* reverse = next("Reverse");
        keys(reverse, {{0, 0}, {59, 59}});
        on<QVReverseBehavior>(reverse, QVReverseBehavior_Factory::_instance, 10, 40);
        auto* osc = on<QVOscillateBehavior>(next("Oscillate"), QVOscillateBehavior_Factory::_instance);
        osc->getAmplitudeChannel()->setValue(kCMTimeZero, 50);
        // 60 cycles a minute are one per 30 frames at 30 fps: frame 30 is back at 0 and frame 59
        // is at about −10.4.
        osc->getSpeedChannel()->setValue(kCMTimeZero, 60);
        on<QVWriggleBehavior>(next("Wriggle"), QVWriggleBehavior_Factory::_instance)
            ->getSeedChannel()
            ->setValue(kCMTimeZero, 4242);
        auto* randomize = on<QVRandomizeBehavior>(next("Randomize"), QVRandomizeBehavior_Factory::_instance);
        randomize->getSeedChannel()->setValue(kCMTimeZero, 777);
        randomize->getOffsetChannel()->setValue(kCMTimeZero, 100);
        on<BHOvershootBehavior>(next("Overshoot"), BHOvershootBehavior_Factory::_instance)
            ->getEndValueChannel()
            ->setValue(kCMTimeZero, 100);
        auto* midi = on<QVMidiBehavior>(next("MIDI"), QVMidiBehavior_Factory::_instance);
        midi->getNoteTypeChannel()->setValue(kCMTimeZero, 0);
        midi->getNoteChannel()->setValue(kCMTimeZero, 60);
        midi->getValueChannel()->setValue(kCMTimeZero, 0.5);
        midi->getScaleChannel()->setValue(kCMTimeZero, 100);
        // The expected curve grows by a constant factor from 0.0001 to 100.0001, then takes 0.0001
        // off, as such growth cannot start at 0. Frame 30 is only at about 0.11, where Logarithmic
        // has reached 90.2.
        on<QVExponentialBehavior>(next("Exponential"), QVExponentialBehavior_Factory::_instance)
            ->getEndValueChannel()
            ->setValue(kCMTimeZero, 100);
        on<QVLogarithmicBehavior>(next("Logarithmic"), QVLogarithmicBehavior_Factory::_instance)
            ->getEndValueChannel()
            ->setValue(kCMTimeZero, 100);
        QVLayer* discrete = next("Discrete");
        keys(discrete, {{0, 0}, {59, 118}});
        on<QVDiscreteBehavior>(discrete, QVDiscreteBehavior_Factory::_instance)->getStepChannel()->setValue(kCMTimeZero, 25);
        QVLayer* clamp = next("Clamp");
        // The end keys lie outside the limits: −60 comes out as 0 and 160 as 100. Only the maximum
        // is set, so the 0 rests on the default minimum.
        keys(clamp, {{0, -60}, {30, 50}, {59, 160}});
        on<QVClampBehavior>(clamp, QVClampBehavior_Factory::_instance)->getMaxChannel()->setValue(kCMTimeZero, 100);

        auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString("Camera"), 0));
        ASSERT_NE(camera, nullptr);
        scene().addRootNodeBefore(camera, nullptr);
        plexa::test::addSampleLights(scene());
        camera->setTranslation(0.0, 0.0, 600.0, kCMTimeZero);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened for reading below.
        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    // The local reference hides the fixture's read(), hence the explicit this.
    QVDocument& read = this->read(text.str());
    for (const Expectation& e : expectations()) {
        SCOPED_TRACE(e.layer);
        QVLayer* l = layerNamed(*read.getScene(), e.layer);
        ASSERT_NE(l, nullptr);
        QVChannel* x = positionX(l);
        const double want[] = {e.at0, e.at30, e.at59};
        const double frames[] = {0, 30, 59};
        for (int k = 0; k < 3; ++k) {
            const double got = x->getValueAsDouble(frame(frames[k]));
            // A comparison with NaN would fail for whatever value was read, so these entries
            // branch off first.
            if (std::isnan(want[k])) {
                EXPECT_TRUE(std::isfinite(got));
                EXPECT_NE(got, 0.0) << "it wriggles";
            } else {
                EXPECT_NEAR(got, want[k], 1e-3) << frames[k]; // Rate rounds its time product to ticks
            }
        }
    }
}

} // namespace
} // namespace bhparamtest
