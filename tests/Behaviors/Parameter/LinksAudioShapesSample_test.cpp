// samples/behaviours/links-audio-shapes.plxn: a 720 × 480, 30 fps project
// of 60 frames (shape space centred, y up) with
// - "Leader", a layer at y = 150 moving along X from −250 to 250 (keys at
//   frames 0 and 59), holding "Leader Square", a red square whose side is
//   keyed from 60 to 120;
// - "Follower", a layer at (0, −100) holding a blue 60-unit square, whose
//   Position adds the leader's (a link easing in and out over 15 frames);
// - "Scaled", a green 60-unit square at (−280, −170) whose Scale takes the
//   size of "Leader Square" (an attribute link: 1 to 124 / 64, the sides
//   with the 2-unit border of a shape's bounds);
// - "Custom", a magenta 80-unit square at (280, −170) whose Custom behaviour
//   adds an Opacity keyed from 0 to −0.5;
// - "Sound", an audio track with Auto Pan and the audio Fade In/Fade Out;
// - "Shapes", a layer at (0, −170) holding "Wriggled", a filled yellow
//   square of side 60 at x = −110 whose points wriggle, and "Oscillated", a
//   filled cyan hexagon of radius 40 at x = 110 whose vertices oscillate
//   about its centre by up to 10, every other one in the opposite phase.
// PLEXA_UPDATE_SAMPLES=1 writes it; otherwise the committed file is read
// back and the driven channels checked against values worked out here, and
// a frame read alone against the same frame of a batch over 0 to 59.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVGenericBehavior.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <kernwell/KWColor.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

namespace bhlinksaudioshapes {
namespace {

using namespace bhparamtest;

QVSceneNode* nodeNamed(QVScene& scene, const char* name)
{
    for (auto it = scene.begin_t<QVSceneNode>(); it != scene.end_t<QVSceneNode>(); ++it)
        if ((*it)->getName().toUTF8() == name)
            return *it;
    return nullptr;
}

double smoothStep(double u) { return u * u * (3 - 2 * u); }

/// The link's mix, easing in over frames 0 to 15 and out over 45 to 60.
double mixAt(double f)
{
    if (f <= 15)
        return smoothStep(f / 15);
    if (f > 45)
        return 1 - smoothStep((f - 45) / 15);
    return 1;
}

QVChannel* child(QVChannelBase& folder, std::size_t i)
{
    return dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder&>(folder).getChild(i));
}

class LinksAudioShapesSampleTest : public ParameterFixture {
protected:
    QVRotoshape* square(const char* name, double side, double x, double y, float r, float g, float b)
    {
        QVRotoshape* s = shape(name, QVShape::kRectangle, x, y, r, g, b);
        s->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, side, side);
        return s;
    }
    QVRotoshape* shape(const char* name, std::int32_t kind, double x, double y, float r, float g, float b)
    {
        auto* s = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString(name), 0));
        EXPECT_NE(s, nullptr);
        s->setTimeExtent(KWTimeRange(frame(0), frame(60)));
        s->getInterpolationModeChannel().setValue(kCMTimeZero, kind);
        s->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        s->getShape().getFillColorChannel()->setColor(kCMTimeZero, KWColor(r, g, b, KWColorSpaceHandle()));
        return s;
    }
    QVLayer* group(const char* name, double x, double y)
    {
        QVLayer* l = makeLayer(name);
        scene().addRootNodeBefore(l, nullptr);
        l->setTimeExtent(KWTimeRange(frame(0), frame(60)));
        dynamic_cast<QVTransformNode*>(l)->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        return l;
    }
    template <class B>
    B* behaviour(QVBehaviorFactory* factory, QVSceneNode* node)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        node->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        return b;
    }
    QVLinkBehavior* link(QVChannelBase* target)
    {
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(target);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(60)), true);
        return b;
    }
    void make(const std::string& sample)
    {
        scene().getSettings().width = 720;
        scene().getSettings().height = 480;
        scene().getSettings().duration = 60;
        QVLayer* leader = layer();
        leader->setName(KWString("Leader"));
        leader->setTimeExtent(KWTimeRange(frame(0), frame(60)));
        dynamic_cast<QVTransformNode*>(leader)->getPositionChannel().setPosition(kCMTimeZero, 0, 150, 0);
        linearKeys(positionX(leader), {{0, -250}, {59, 250}});
        QVRotoshape* leaderSquare = square("Leader Square", 60, 0, 0, 1.0f, 0.0f, 0.0f);
        leader->addDescendantBefore(leaderSquare, nullptr);
        for (std::size_t i : {0u, 1u})
            linearKeys(child(*leaderSquare->getShape().getEllipseRadiusChannel(), i), {{0, 60}, {59, 120}});

        QVLayer* follower = group("Follower", 0, -100);
        follower->addDescendantBefore(square("Follower Square", 60, 0, 0, 0.0f, 0.25f, 1.0f), nullptr);
        QVLinkBehavior* position = link(&dynamic_cast<QVTransformNode*>(follower)->getPositionChannel());
        position->getApplyModeChannel()->setValue(kCMTimeZero, 0);
        position->applyModeChanged();
        position->getMixModeChannel()->setValue(kCMTimeZero, 2);
        position->mixModeChanged();
        position->getEaseRangeChannel()->setValue(kCMTimeZero, 15);
        position->setSourceObject(leader);
        ASSERT_EQ(position->getExpressionCount(), 3u);

        QVRotoshape* scaled = square("Scaled", 60, -280, -170, 0.0f, 1.0f, 0.0f);
        scene().addRootNodeBefore(scaled, nullptr);
        QVLinkBehavior* size = link(&scaled->getScaleChannel());
        size->getSourceAttributeChannel()->setValue(kCMTimeZero, 1.0);
        size->getApplyModeChannel()->setValue(kCMTimeZero, 2);
        size->setSourceObject(leaderSquare);
        size->updateApplyMode();
        ASSERT_TRUE(size->getConvertsToScale());

        QVRotoshape* custom = square("Custom", 80, 280, -170, 1.0f, 0.0f, 1.0f);
        scene().addRootNodeBefore(custom, nullptr);
        auto* generic = behaviour<QVGenericBehavior>(QVGenericBehavior_Factory::_instance, custom);
        auto* added = dynamic_cast<QVChannel*>(generic->addChannel(&dynamic_cast<QVElement*>(custom)->getOpacityChannel()));
        ASSERT_NE(added, nullptr);
        linearKeys(added, {{0, 0}, {60, -0.5}});

        auto* track = dynamic_cast<QVAudioTrack*>(
            _app.createSceneNode(behtest::builtInClass("QVAudioTrack_Factory"), KWString("Sound"), 0));
        ASSERT_NE(track, nullptr);
        scene().addNode(track, KWString(), 0, true, nullptr);
        track->setTimeExtent(KWTimeRange(frame(0), frame(60)));
        behaviour<QVAudioAutoPanBehavior>(QVAudioAutoPanBehavior_Factory::_instance, track);
        behaviour<QVAudioFadeInOutBehavior>(QVAudioFadeInOutBehavior_Factory::_instance, track);

        QVLayer* shapes = group("Shapes", 0, -170);
        QVRotoshape* wriggled = shape("Wriggled", QVShape::kLinear, -110, 0, 1.0f, 1.0f, 0.0f);
        for (const auto& [x, y] : {std::pair{-30.0, -30.0}, {30.0, -30.0}, {30.0, 30.0}, {-30.0, 30.0}})
            wriggled->addVertex(wriggled->getNumberOfVertices(), x, y);
        wriggled->getClosedChannel().setValue(kCMTimeZero, 1);
        shapes->addDescendantBefore(wriggled, nullptr);
        auto* w = behaviour<QVShapeWriggleBehavior>(QVShapeWriggleBehavior_Factory::_instance, wriggled);
        w->getApplyToChannel()->setValue(kCMTimeZero, 0);
        w->getOffsetChannel()->setValue(kCMTimeZero, 20);
        w->getOctavesChannel()->setValue(kCMTimeZero, 2);

        QVRotoshape* oscillated = shape("Oscillated", QVShape::kLinear, 110, 0, 0.0f, 1.0f, 1.0f);
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            oscillated->addVertex(oscillated->getNumberOfVertices(), 40 * std::cos(a), 40 * std::sin(a));
        }
        oscillated->getClosedChannel().setValue(kCMTimeZero, 1);
        shapes->addDescendantBefore(oscillated, nullptr);
        auto* o = behaviour<QVShapeOscillateBehavior>(QVShapeOscillateBehavior_Factory::_instance, oscillated);
        o->getAmplitudeChannel()->setValue(kCMTimeZero, 10);

        std::ofstream(sample, std::ios::binary | std::ios::trunc) << save(*_document);
    }
    static QVChannel* vertex(QVSceneNode* node, std::size_t v, bool y)
    {
        return dynamic_cast<QVChannel*>(
            dynamic_cast<QVRotoshape*>(node)->getVertexFolder(v, y)->getChildWithID(QVChannelVertexFolder::kValueID));
    }
};

TEST_F(LinksAudioShapesSampleTest, EachDrivenChannelFollowsItsBehaviour)
{
    const std::string sample = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/links-audio-shapes.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES"))
        make(sample);
    std::ifstream in(sample, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVScene& s = *read(text.str()).getScene();
    for (const char* name : {"Leader", "Follower", "Scaled", "Custom", "Sound", "Shapes", "Wriggled", "Oscillated"})
        ASSERT_NE(nodeNamed(s, name), nullptr) << name;
    QVChannelBase& followerPosition = dynamic_cast<QVTransformNode*>(nodeNamed(s, "Follower"))->getPositionChannel();
    QVChannelBase& scale = dynamic_cast<QVTransformNode*>(nodeNamed(s, "Scaled"))->getScaleChannel();
    QVChannel* opacity = &dynamic_cast<QVElement*>(nodeNamed(s, "Custom"))->getOpacityChannel();
    auto* track = dynamic_cast<QVAudioTrack*>(nodeNamed(s, "Sound"));
    ASSERT_NE(track, nullptr);
    QVSceneNode* wriggled = nodeNamed(s, "Wriggled");
    QVSceneNode* oscillated = nodeNamed(s, "Oscillated");

    for (double f : {0.0, 5.0, 30.0, 50.0, 59.0}) {
        SCOPED_TRACE(f);
        // The follower: its own (0, −100) plus the mixed leader position.
        const double leaderX = -250 + 500 * f / 59;
        EXPECT_NEAR(child(followerPosition, 0)->getValueAsDouble(frame(f)), mixAt(f) * leaderX, 1e-9);
        EXPECT_NEAR(child(followerPosition, 1)->getValueAsDouble(frame(f)), -100 + mixAt(f) * 150, 1e-9);
        // The scale: the leader square's size over the scaled square's at
        // the start, both measured by their bounds (a shape's bounds hold a
        // border of 2 units on each side).
        const double side = 60 + 60 * f / 59;
        EXPECT_NEAR(child(scale, 0)->getValueAsDouble(frame(f)), (side + 4) / 64, 1e-9);
        EXPECT_NEAR(child(scale, 1)->getValueAsDouble(frame(f)), (side + 4) / 64, 1e-9);
        EXPECT_NEAR(opacity->getValueAsDouble(frame(f)), 1 - 0.5 * f / 60, 1e-9);
        // The pan sweeps from the left at the first frame to the right at
        // the last.
        EXPECT_NEAR(track->getPanChannel().getValueAsDouble(frame(f)), -100 + 200 * f / 59, 1e-9);
    }
    // The fade: silent at the start, full in the middle.
    EXPECT_NEAR(track->getLevelChannel().getValueAsDouble(frame(0)), 0, 1e-9);
    EXPECT_NEAR(track->getLevelChannel().getValueAsDouble(frame(30)), 1, 1e-9);

    // The wriggled square moves its points; the hexagon's vertices move on
    // the rays from its centre, by at most the amplitude.
    bool moved = false;
    for (std::size_t v = 0; v < 4; ++v)
        moved = moved || vertex(wriggled, v, false)->getValueAsDouble(frame(30)) != (v == 0 || v == 3 ? -30 : 30);
    EXPECT_TRUE(moved);
    for (std::size_t v = 0; v < 6; ++v) {
        const double a = v * std::numbers::pi / 3;
        const double x = vertex(oscillated, v, false)->getValueAsDouble(frame(20));
        const double y = vertex(oscillated, v, true)->getValueAsDouble(frame(20));
        const double r = std::hypot(x, y);
        EXPECT_NEAR(x * std::sin(a) - y * std::cos(a), 0, 1e-6) << v << " on its ray";
        EXPECT_LE(std::abs(r - 40), 10 + 1e-9) << v;
        EXPECT_GT(std::abs(r - 40), 1e-6) << v << " moved";
    }

    // A frame alone equals the same frame of a whole run.
    const std::vector<QVChannel*> driven = {child(followerPosition, 0), child(followerPosition, 1),
                                            child(scale, 0),           child(scale, 1),
                                            opacity,                   &track->getLevelChannel(),
                                            &track->getPanChannel(),   vertex(wriggled, 1, false),
                                            vertex(oscillated, 2, true)};
    for (QVChannel* channel : driven) {
        std::vector<double> run(60);
        QVCurveNode outside;
        channel->getSamples(&outside, frame(0), frame(1), 60, nullptr, run.data());
        std::vector<double> alone(1);
        channel->getSamples(&outside, frame(40), frame(1), 1, nullptr, alone.data());
        EXPECT_EQ(alone[0], run[40]) << channel->getName().toUTF8();
        EXPECT_EQ(alone[0], channel->getValueAsDouble(frame(40))) << channel->getName().toUTF8();
    }
}

} // namespace
} // namespace bhlinksaudioshapes
