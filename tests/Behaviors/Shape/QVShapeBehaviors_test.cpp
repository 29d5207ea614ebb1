// Shape Wriggle, Shape Randomize and Shape Oscillate on the vertices of a
// shape in a 30 fps scene: what each channel receives, the seeds of
// vertices, links and copies, the mirrored tangent, the centres of the
// oscillation (a point, a sloped, horizontal and vertical baseline), the
// alternate phase, the inspector's hidden settings and the legacy timing of
// old project files.

#include "../Parameter/ParameterTestKit.h"

#include <Behaviors/Shape/UI/QVShapeOscillateBehaviorOSC.h>
#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Shape/QVShapeVertexToTrack.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ui/Window.h>
#include <ui/Application.h>
#include <ui-offscreen/Offscreen.h>
#include "support/GoldenImage.h"
#include <ui/View.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVFolderGroupController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/UI/QVShapeTrackPointsInspectorController.h>
#include <Behaviors/UI/QVShapeTrackPointsHUDController.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurve.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <cmath>
#include <numbers>
#include <array>
#include <atomic>
#include <regex>
#include <thread>
#include <vector>

namespace bhshapetest {
namespace {

using bhparamtest::frame;
// Each vertex has two folders, one for X and one for Y, and these IDs name the children inside
// either of them. The same ID therefore reaches two channels, and the `y` argument of the helpers
// below picks between them.
constexpr std::uint32_t kValue = QVChannelVertexFolder::kValueID;
constexpr std::uint32_t kIn = QVChannelVertexFolder::kInTangentID;
constexpr std::uint32_t kOut = QVChannelVertexFolder::kOutTangentID;

// The helpers build shapes in the fixture's scene, attach behaviours to them and read channels
// back by vertex, axis and ID. A test sets up plain base values first and then compares what
// `value()` returns once a behaviour sits on the shape. Nodes and behaviours are handed to the
// scene as raw pointers, and the tests never delete them.
class ShapeBehaviorTest : public bhparamtest::ParameterFixture {
protected:
    /// A shape with `points` as its vertices, each with tangents (3, 4) out
    /// and (−3, −4) in.
    QVRotoshape* shapeWith(const std::vector<std::pair<double, double>>& points)
    {
        auto* shape = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString("Shape"), 0));
        // An ASSERT cannot stand here, because it returns without a value and this helper returns
        // a pointer. The same holds for the checks in attachTo() and readAsVersion().
        EXPECT_NE(shape, nullptr);
        scene().addRootNode(shape);
        // Vertices go in by ascending index, so vertex i is points[i]. The tests rely on that when
        // they compare a vertex with the table they passed in.
        for (std::size_t i = 0; i < points.size(); ++i)
            shape->addVertex(int(i), points[i].first, points[i].second);
        // The tangents follow in a second pass, when the folders of the vertices exist. Several
        // tests compare with these numbers exactly: 3 and 4 for the out-tangent's X and Y, −3 and
        // −4 for the in-tangent's.
        for (std::size_t i = 0; i < points.size(); ++i)
            for (bool y : {false, true}) {
                channel(shape, i, y, kOut)->setValue(kCMTimeZero, y ? 4.0 : 3.0);
                channel(shape, i, y, kIn)->setValue(kCMTimeZero, y ? -4.0 : -3.0);
            }
        return shape;
    }
    /// Six vertices on a circle of radius 50 about (cx, cy).
    QVRotoshape* circle(double cx, double cy)
    {
        std::vector<std::pair<double, double>> points;
        // Vertex i lies at i · 60°, starting on the positive X side: vertex 0 is (cx + 50, cy) and
        // vertex 3 is (cx − 50, cy). The circle test works out the starting points again with the
        // same formula, so both places have to change together.
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            points.emplace_back(cx + 50 * std::cos(a), cy + 50 * std::sin(a));
        }
        return shapeWith(points);
    }
    // The result is null when the folder has no child with this ID or when the child is not a
    // QVChannel. Callers use the pointer without a check, so pass one of the three IDs above.
    static QVChannel* channel(QVRotoshape* shape, std::size_t vertex, bool y, std::uint32_t id)
    {
        return dynamic_cast<QVChannel*>(shape->getVertexFolder(vertex, y)->getChildWithID(id));
    }
    // The read goes through the behaviours on the shape: the same call gives the base value before
    // a behaviour is attached and the changed value afterwards. `f` counts frames, not seconds.
    static double value(QVRotoshape* shape, std::size_t vertex, bool y, std::uint32_t id, double f)
    {
        return channel(shape, vertex, y, id)->getValueAsDouble(frame(f));
    }
    /// A behaviour of `factory` on `shape` over frames [0, frames).
    template <class B>
    B* attachTo(QVRotoshape* shape, QVBehaviorFactory* factory, double frames = 300)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        // The shape's extent is set before the behaviour joins it and the behaviour's own extent
        // after that, so both end up covering the same frames. Attaching a second behaviour sets
        // the shape's extent again, so the last call decides its length.
        shape->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(frames)), true);
        shape->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(frames)), true);
        return b;
    }
    /// Reads back `text` with the file's version replaced by `version`.
    QVDocument& readAsVersion(std::string text, const char* version)
    {
        // The searched text is 15 characters long, so at + 15 is the first character of the
        // version and `end` is its closing quote. For version="5.7" the three characters between
        // them are replaced. The new version may have another length, since replace() shifts the
        // rest of the text.
        const std::size_t at = text.find("<qvml version=\"");
        EXPECT_NE(at, std::string::npos);
        const std::size_t end = text.find('"', at + 15);
        text.replace(at + 15, end - at - 15, version);
        return read(text);
    }
    // The search covers the behaviours of the root nodes, in list order, and does not go down into
    // masks or other children. It gives null when there is no match, which callers test before
    // they use the result.
    template <class B>
    static B* firstOf(QVDocument& document)
    {
        for (QVSceneNode* node : document.getScene()->getRootNodes())
            for (QVBehavior* behavior : node->getBehaviors())
                if (auto* found = dynamic_cast<B*>(behavior))
                    return found;
        return nullptr;
    }
};

// --- Shape Wriggle -----------------------------------------------------------------------------

TEST_F(ShapeBehaviorTest, WriggleStartsAtTheIncomingValueAndStaysWithinTheOctaveSum)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}, {100, 100}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance, 90);
    // Value 2 applies the wriggle to points and tangents together, which is why the out-tangent
    // can be checked at frame 0 as well as the point.
    w->getApplyToChannel()->setValue(kCMTimeZero, 2);
    w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
    // Octave weights 1, ½, ¼ ... of ten octaves.
    const double sum = (1 - std::pow(0.5, 10)) / 0.5;
    const std::pair<double, double> base[] = {{0, 0}, {100, 0}, {100, 100}};
    bool moved = false;
    for (std::size_t v = 0; v < 3; ++v)
        for (bool y : {false, true}) {
            const double in = y ? base[v].second : base[v].first;
            // These are exact comparisons: at its first frame the wriggle must add nothing at all,
            // so that a shape does not jump when the behaviour begins.
            EXPECT_EQ(value(shape, v, y, kValue, 0), in) << v;
            EXPECT_EQ(value(shape, v, y, kOut, 0), y ? 4.0 : 3.0) << v;
            for (double f : {7.0, 31.0, 60.0, 89.0}) {
                const double got = value(shape, v, y, kValue, f);
                // With ten octaves `sum` is about 1.998. Noise s between −sum and sum enters as
                // 100 · (1 + s) / 2, which puts the bounds at about in − 49.9 and in + 149.9. The
                // 100 is the default Offset, which the test of Randomize's defaults also checks.
                EXPECT_GE(got, in + 100 * (1 - sum) / 2 - 1e-9) << v << " " << f;
                EXPECT_LE(got, in + 100 * (1 + sum) / 2 + 1e-9) << v << " " << f;
                moved = moved || got != in;
            }
            // After the behaviour's extent it is not active.
            EXPECT_EQ(value(shape, v, y, kValue, 95), in) << v;
        }
    // The bounds alone would also accept a wriggle that does nothing. One changed sample among all
    // vertices and frames is enough here, because a single sample may happen to land on its base
    // value.
    EXPECT_TRUE(moved);
}

// A bake records the wriggled values (sampled through the wriggle's own node
// when the bake begins) and answers them while it runs, wriggled once.
TEST_F(ShapeBehaviorTest, WriggleBakesItsWriggledValues)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}, {100, 100}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance, 90);
    w->getApplyToChannel()->setValue(kCMTimeZero, 2);
    const double frames[] = {0.0, 7.0, 31.0, 60.0, 89.0};
    // Live values are collected before the bake starts, because during the bake the channel
    // answers from the recording. The order is frame first, then ID, and the loop that compares
    // them has to walk the same way.
    std::vector<double> live;
    for (double f : frames)
        for (std::uint32_t id : {kValue, kOut})
            live.push_back(value(shape, 1, true, id, f));
    QVChannel* y1 = channel(shape, 1, true, kValue);
    // The wriggle is the single behaviour on this shape, so the last processing node of the
    // channel has to be the one the wriggle reports as its own.
    EXPECT_EQ(w->getCurveNodeForChannel(y1), y1->enumerateCurveProcessingNodes().back()) << "its own node";
    KWTimeRange range(frame(0), frame(90));
    // The range starts at 0 and is 90 frames long, the extent of the behaviour, so the last probe
    // at frame 89 still lies inside it.
    w->willBake(range);
    ASSERT_TRUE(w->isBaking());
    std::size_t i = 0;
    // `i` runs through `live` in step with the two loops. If the wriggle were applied again on top
    // of the recorded values, the results would differ from `live` by a second offset.
    for (double f : frames)
        for (std::uint32_t id : {kValue, kOut})
            EXPECT_NEAR(value(shape, 1, true, id, f), live[i++], 1e-9) << f << " " << id;
    w->didBake();
    EXPECT_FALSE(w->isBaking());
}

// For each Apply To value the test checks two things that must agree: whether the values really
// change, and what affectsChannel() answers. Channels that are left out have to keep their base
// value exactly, hence the comparisons with != against 100, 3 and −4.
TEST_F(ShapeBehaviorTest, WriggleAppliesToPointsTangentsOrBoth)
{
    struct Case {
        int applyTo;
        bool points, tangents;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        // A new shape for each case keeps the behaviour of the case before from adding its own
        // noise.
        QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        w->getApplyToChannel()->setValue(kCMTimeZero, c.applyTo);
        // With Preserve Angle on, the in-tangent would be the negated out-tangent. Switched off,
        // the in-tangent shows whether the wriggle reaches it by itself.
        w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
        EXPECT_EQ(value(shape, 1, false, kValue, 40) != 100.0, c.points) << c.applyTo;
        EXPECT_EQ(value(shape, 1, false, kOut, 40) != 3.0, c.tangents) << c.applyTo;
        EXPECT_EQ(value(shape, 1, true, kIn, 40) != -4.0, c.tangents) << c.applyTo;
        EXPECT_EQ(w->affectsChannel(channel(shape, 0, false, kValue)), c.points) << c.applyTo;
        EXPECT_EQ(w->affectsChannel(channel(shape, 0, false, kIn)), c.tangents) << c.applyTo;
    }
}

// Preserve Angle is not set here, so the test depends on its being on by default; tests that need
// independent in-tangents switch it off. Vertex 1 shows the mirror best: its X in-tangent is set
// to 17, yet at frame 0 it has to read −3, the opposite of its out-tangent 3.
TEST_F(ShapeBehaviorTest, PreservedAngleMirrorsTheOutTangent)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}, {50, 80}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    w->getApplyToChannel()->setValue(kCMTimeZero, 2);
    // An in-tangent of its own, which the mirror replaces.
    channel(shape, 1, false, kIn)->setValue(kCMTimeZero, 17.0);
    for (std::size_t v = 0; v < 3; ++v)
        for (bool y : {false, true})
            for (double f : {0.0, 12.0, 55.0, 140.0}) {
                // The in-tangent is compared exactly and at each probed frame, since it has to be
                // the negated result and not a second noise that comes close to it.
                const double out = value(shape, v, y, kOut, f);
                EXPECT_EQ(value(shape, v, y, kIn, f), -out) << v << " " << y << " " << f;
            }
}

// The vertices all sit at the origin, so whatever is read is the noise itself, and two vertices
// can differ only through their noise. Exact equality then means the same seed and the same curve.
TEST_F(ShapeBehaviorTest, VerticesGetTheirOwnNoiseAndCopiesTheSame)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    for (double f : {20.0, 50.0}) {
        EXPECT_NE(value(shape, 0, false, kValue, f), value(shape, 1, false, kValue, f)) << f;
        EXPECT_NE(value(shape, 1, false, kValue, f), value(shape, 2, false, kValue, f)) << f;
        // X and Y of one vertex share the coordinate channel's ID and seed.
        EXPECT_EQ(value(shape, 1, false, kValue, f), value(shape, 1, true, kValue, f)) << f;
    }
    // A copy on a second shape wriggles like the first; a new one does not.
    QVRotoshape* other = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    // attachTo() would create a new behaviour, so the copy is added by hand and the second shape
    // gets its extent here. The copy's own extent is not set again, and the probe at frame 33 has
    // to fall inside the one it brings along.
    other->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(300)), true);
    // The copy gets an ID of its own but must keep the noise. A new wriggle starts with its root
    // channel's ID as its seed, so the copy has to carry the seed over instead of drawing one from
    // its new ID.
    auto* copy = dynamic_cast<QVShapeWriggleBehavior*>(
        QVShapeWriggleBehavior_Factory::_instance->createBehaviorCopy(w, kQVCopyNewID));
    ASSERT_NE(copy, nullptr);
    other->addBehavior(copy, nullptr);
    // The third shape guards the comparison: without it, a wriggle that ignored its seed and gave
    // the same noise everywhere would pass for a correct copy.
    QVRotoshape* third = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    attachTo<QVShapeWriggleBehavior>(third, QVShapeWriggleBehavior_Factory::_instance);
    for (std::size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(value(other, v, false, kValue, 33), value(shape, v, false, kValue, 33)) << v;
        EXPECT_NE(value(third, v, false, kValue, 33), value(shape, v, false, kValue, 33)) << v;
    }
}

// Both settings are tested against one condition, so unlinked channels must really differ and
// linked ones must agree; a Link that was stuck on or off would fail one of the two passes.
TEST_F(ShapeBehaviorTest, LinkGivesAVertexsChannelsOneNoise)
{
    for (bool link : {false, true}) {
        QVRotoshape* shape = shapeWith({{10, 20}, {30, 40}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        w->getApplyToChannel()->setValue(kCMTimeZero, 2);
        w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
        w->getLinkChannel()->setValue(kCMTimeZero, link ? 1 : 0);
        // Taking the base values 30, 3 and −3 away leaves the amount the wriggle added to each
        // channel of vertex 1. Those amounts can be compared, while the values themselves cannot.
        const double point = value(shape, 1, false, kValue, 45) - 30;
        const double out = value(shape, 1, false, kOut, 45) - 3;
        const double in = value(shape, 1, false, kIn, 45) + 3;
        // Equal up to the rounding of adding the same amount to other values.
        const bool same = std::fabs(point - out) < 1e-9 && std::fabs(out - in) < 1e-9;
        EXPECT_EQ(same, link) << point << " " << out << " " << in;
    }
}

TEST_F(ShapeBehaviorTest, ApplyModesShareOneNoise)
{
    // At frame 40 every octave is past its first lattice cell, so the four
    // modes see the same noise s: add 100 + 100 n, subtract 100 − 100 n,
    // multiply 100 × 1 × n, add and subtract 100 + 100 s, with n = (s + 1) / 2.
    auto at = [this](int mode) {
        QVRotoshape* shape = shapeWith({{100, 0}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        // Each call of `at` builds a new shape and a new wriggle, whose default seed would differ
        // from the one before. The fixed seed is what makes the modes comparable.
        w->getSeedChannel()->setValue(kCMTimeZero, 777);
        w->getApplyModeChannel()->setValue(kCMTimeZero, mode);
        return value(shape, 0, false, kValue, 40);
    };
    // Mode 0 gives 100 + 100 n, so n can be solved from it and the other modes predicted. If mode
    // 0 read 160, n would be 0.6, and the modes 1, 2 and 3 would have to read 40, 60 and 120.
    const double n = (at(0) - 100) / 100;
    // The octave sum by itself would let n run from about −0.5 to 1.5. The narrower range is a
    // property of this seed and this frame, so a change of either may move n out of it.
    EXPECT_GT(n, 0.0);
    EXPECT_LT(n, 1.0);
    EXPECT_NEAR(at(1), 100 - 100 * n, 1e-9);
    EXPECT_NEAR(at(2), 100 * n, 1e-9);
    EXPECT_NEAR(at(3), 100 + 100 * (2 * n - 1), 1e-9);
    EXPECT_EQ(at(7), 100.0) << "an unknown mode leaves the value";
}

// What is shown depends on all selected behaviours together. A single one in multiply mode shows
// the Multiplier and hides the Offset, a mixed selection shows both, and a selection in which none
// multiplies shows the Offset alone. `b` is never given a mode, so the last part relies on its
// default being one that uses the Offset.
TEST_F(ShapeBehaviorTest, ApplyModeShowsOffsetOrMultiplier)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* a = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto* b = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    a->getApplyModeChannel()->setValue(kCMTimeZero, 2);
    QVBehaviorPtrList one{a};
    a->updateHiddenFlags(one);
    EXPECT_TRUE(hidden(a->getOffsetChannel()));
    EXPECT_FALSE(hidden(a->getMultiplierChannel()));
    // The call goes to `a`, but it has to update the flags of `b` too, because both are in the
    // list.
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    for (QVShapeWriggleBehavior* w : {a, b}) {
        EXPECT_FALSE(hidden(w->getOffsetChannel()));
        EXPECT_FALSE(hidden(w->getMultiplierChannel()));
    }
    a->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    a->updateHiddenFlags(both);
    for (QVShapeWriggleBehavior* w : {a, b}) {
        EXPECT_FALSE(hidden(w->getOffsetChannel()));
        EXPECT_TRUE(hidden(w->getMultiplierChannel()));
    }
    // A new mode changes which rows are visible, so the inspector has to be rebuilt for it. A new
    // Offset changes a number in a row that is already there.
    EXPECT_TRUE(a->isRebuildUIChannel(a->getApplyModeChannel()));
    EXPECT_FALSE(a->isRebuildUIChannel(a->getOffsetChannel()));
}

// Randomize offers the same channels as Wriggle but starts from other values: Offset 10 instead of
// 100, and a Phase that is hidden for good rather than for the moment.
TEST_F(ShapeBehaviorTest, RandomizeHasItsOwnDefaults)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* r = attachTo<QVShapeRandomizeBehavior>(shape, QVShapeRandomizeBehavior_Factory::_instance);
    EXPECT_EQ(r->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_EQ(r->getFrequencyChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_TRUE(r->getPhaseChannel()->testFlag(kQVChannelFlagHidden));
    // Hiding the Phase is part of setting the behaviour up and must not leave the channel marked
    // as changed.
    EXPECT_FALSE(r->getPhaseChannel()->isStateModified());
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    EXPECT_EQ(w->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    EXPECT_FALSE(w->getPhaseChannel()->testFlag(kQVChannelFlagHidden));
    // The seed comes from the behaviour's own ID, which gives two new wriggles different noise
    // without a random source and keeps the noise steady from one evaluation to the next.
    EXPECT_EQ(w->getSeedChannel()->getValueAsDouble(kCMTimeZero), double(w->getRootChannel()->getID()));
}

// Assignment here goes through references to the base class, so the compiler cannot tell that the
// kinds differ, and the mismatch has to be found at run time, in both directions.
TEST_F(ShapeBehaviorTest, AssigningAnotherKindThrowsAfterTheBasePart)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    QVBehavior& asW = *w;
    QVBehavior& asO = *o;
    EXPECT_THROW(asW = asO, std::bad_cast);
    EXPECT_THROW(asO = asW, std::bad_cast);
    auto* other = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    other->getNoisinessChannel()->setValue(kCMTimeZero, 0.25);
    // With the same kind on both sides the assignment goes through and copies the settings. The
    // seeds started out different, as they come from the two behaviours' IDs, so their equality
    // afterwards shows a real copy.
    asW = static_cast<QVBehavior&>(*other);
    EXPECT_EQ(w->getNoisinessChannel()->getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_EQ(w->getSeedChannel()->getValueAsDouble(kCMTimeZero),
              other->getSeedChannel()->getValueAsDouble(kCMTimeZero));
}

TEST_F(ShapeBehaviorTest, OldProjectsUseTheLegacyTiming)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}});
    attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    const std::string text = save(*_document);
    // Files of those versions do not hold the switch.
    const std::string withoutSwitch =
        std::regex_replace(text, std::regex("<parameter name=\"Hidden Channel\" id=\"3(09|12)\"[^>]*/>"), "");
    // If the pattern found nothing, the switch would still be in the file and the cases below
    // would test the saved value instead of the rule for versions.
    ASSERT_NE(withoutSwitch, text);
    struct Case {
        const char* version;
        bool legacy;
    };
    for (const Case& c : {Case{"5.6", true}, Case{"4.9", true}, Case{"5.7", false}}) {
        QVDocument& reopened = readAsVersion(withoutSwitch, c.version);
        auto* w = firstOf<QVShapeWriggleBehavior>(reopened);
        auto* o = firstOf<QVShapeOscillateBehavior>(reopened);
        ASSERT_NE(w, nullptr) << c.version;
        ASSERT_NE(o, nullptr) << c.version;
        EXPECT_EQ(w->getHiddenChannel()->getValueAsDouble(kCMTimeZero) != 0, c.legacy) << c.version;
        EXPECT_EQ(o->getHiddenChannel()->getValueAsDouble(kCMTimeZero) != 0, c.legacy) << c.version;
    }
    // A current file keeps its settings through a save and a read.
    QVDocument& again = read(text);
    const std::string second = save(again);
    // The compared part runs from the Shape Oscillate element to the end of the node that holds
    // it. Other parts of the two files may differ without failing the test.
    const auto behaviours = [](const std::string& t) {
        const std::size_t from = t.find("<behavior name=\"Shape Oscillate\"");
        return t.substr(from, t.find("</scenenode>", from) - from);
    };
    EXPECT_EQ(behaviours(second), behaviours(text));
}

// --- Shape Oscillate ---------------------------------------------------------------------------

/// Signed distance of vertex v from (cx, cy) along its own starting
/// direction.
double along(QVRotoshape* shape, std::size_t v, double cx, double cy, double f, double startX, double startY)
{
    // The starting offset gives the direction, and the current offset is projected onto it. With
    // the centre (20, −10) and the start (70, −10), a vertex now at (170, −10) gives 150 · 50 / 50
    // = 150. Past the centre the result turns negative. A start on the centre has no direction and
    // would divide by zero, so callers keep a radius above 0.
    const double dx = startX - cx;
    const double dy = startY - cy;
    const double r = std::hypot(dx, dy);
    // The lookup is repeated here because the fixture's channel() is protected and out of reach
    // for a free function.
    auto* cX = dynamic_cast<QVChannel*>(shape->getVertexFolder(v, false)->getChildWithID(kValue));
    auto* cY = dynamic_cast<QVChannel*>(shape->getVertexFolder(v, true)->getChildWithID(kValue));
    return ((cX->getValueAsDouble(frame(f)) - cx) * dx + (cY->getValueAsDouble(frame(f)) - cy) * dy) / r;
}

// A vertex moves along the ray from the base point through its starting place, at distance 50 +
// 100 · sin(2π f / 180). At frame 45 that is 150, at 90 it is 50 again, and at 135 it is −50, on
// the far side of the base point. Frame 30 checks a place between the peaks.
TEST_F(ShapeBehaviorTest, OscillateSwingsACircleAboutItsBasePoint)
{
    for (bool alternate : {false, true}) {
        QVRotoshape* shape = circle(20, -10);
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        // The base point is set to the centre of the circle, which puts the vertices at the same
        // distance 50 and lets one expected number serve all even ones.
        o->getBasePointChannel()->setValue(kCMTimeZero, 20, -10);
        o->getAlternatePhaseChannel()->setValue(kCMTimeZero, alternate ? 1 : 0);
        // 10 cycles a minute: a cycle is 180 frames.
        struct Probe {
            double frame, distance; // for even vertices
        };
        for (const Probe& p : {Probe{0, 50}, Probe{45, 150}, Probe{90, 50}, Probe{135, -50}, Probe{30, 50 + 100 * std::sin(std::numbers::pi / 3)}}) {
            for (std::size_t v = 0; v < 6; ++v) {
                const double a = v * std::numbers::pi / 3;
                const double sx = 20 + 50 * std::cos(a);
                const double sy = -10 + 50 * std::sin(a);
                // With the alternate phase, odd vertices swing the opposite way: 50 − 100 · sin,
                // which equals 100 − distance. At frame 45 the even vertices are at 150 and the
                // odd ones at −50.
                const double want = (alternate && v % 2 == 1) ? 100 - p.distance : p.distance;
                EXPECT_NEAR(along(shape, v, 20, -10, p.frame, sx, sy), want, 1e-6)
                    << "alternate " << alternate << " vertex " << v << " frame " << p.frame;
            }
        }
        // Tangents travel unchanged.
        EXPECT_EQ(value(shape, 2, false, kOut, 45), 3.0);
        EXPECT_EQ(value(shape, 2, true, kIn, 45), -4.0);
        // affectsChannel() has to agree with the values read just above: the oscillation leaves
        // the tangents alone.
        EXPECT_FALSE(o->affectsChannel(channel(shape, 0, false, kOut)));
    }
}

// Around a baseline, the centre of a vertex is the foot of its perpendicular on the line. The
// cases cover the lines whose slope needs care: horizontal, vertical, and a start equal to the
// end, which counts as vertical and so puts the foot of (40, 30) at (10, 30).
TEST_F(ShapeBehaviorTest, OscillateAboutABaselineMovesAlongThePerpendicular)
{
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        double px, py;   // the vertex
        double fx, fy;   // the foot of its perpendicular
    };
    const Case cases[] = {
        {"horizontal", -300, 0, 300, 0, 40, 30, 40, 0},
        {"vertical", 10, -50, 10, 50, 40, 30, 10, 30},
        {"start equal to end: vertical", 10, 5, 10, 5, 40, 30, 10, 30},
        {"sloped y = x", 0, 0, 100, 100, 0, 40, 20, 20},
    };
    for (const Case& c : cases) {
        // The second vertex is the foot itself. It lies on the line, has no distance and so no
        // direction to move in, and must come out unchanged instead of as a division by zero.
        QVRotoshape* shape = shapeWith({{c.px, c.py}, {c.fx, c.fy}});
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        o->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
        o->getBaselineStartChannel()->setValue(kCMTimeZero, c.x0, c.y0);
        o->getBaselineEndChannel()->setValue(kCMTimeZero, c.x1, c.y1);
        o->getAmplitudeChannel()->setValue(kCMTimeZero, 10);
        // A quarter cycle: 10 further from the line, along the perpendicular.
        const double r = std::hypot(c.px - c.fx, c.py - c.fy);
        // The distance grows from r to r + 10, so the offset from the foot is scaled by (10 + r) /
        // r. For the sloped line r is about 28.28 and s about 1.354, which takes the vertex from
        // (0, 40) to about (−7.07, 47.07).
        const double s = (10 + r) / r;
        EXPECT_NEAR(value(shape, 0, false, kValue, 45), c.fx + (c.px - c.fx) * s, 1e-9) << c.what;
        EXPECT_NEAR(value(shape, 0, true, kValue, 45), c.fy + (c.py - c.fy) * s, 1e-9) << c.what;
        // A vertex on the line stays where it is.
        EXPECT_NEAR(value(shape, 1, false, kValue, 45), c.fx, 1e-9) << c.what;
        EXPECT_NEAR(value(shape, 1, true, kValue, 45), c.fy, 1e-9) << c.what;
    }
}

// The result is 50 plus 100 times the wave at x = frame / 180. For the sawtooth, frame 45 gives x
// = 0.25 and 2x = 0.5, so 100; frame 135 gives x = 0.75 and 2x − 2 = −0.5, so 0. The base point is
// not set, so the test relies on its default being the origin.
TEST_F(ShapeBehaviorTest, OscillateWaveShapesAndAnUnknownShape)
{
    struct Case {
        int shape;
        double frame, want; // distance from the base point
    };
    // Vertex at (50, 0) about (0, 0), amplitude 100, 180-frame cycle.
    const Case cases[] = {
        {1, 20, 150},  {1, 120, -50}, // square
        {2, 45, 100},  {2, 135, 0},   // sawtooth: 2x, then 2x − 2
        {3, 45, 150},  {3, 90, 50},   // triangle
        {9, 45, 50},                  // unknown: stays
    };
    for (const Case& c : cases) {
        QVRotoshape* shape = shapeWith({{50, 0}});
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        o->getWaveShapeChannel()->setValue(kCMTimeZero, c.shape, false);
        EXPECT_NEAR(value(shape, 0, false, kValue, c.frame), c.want, 1e-6) << c.shape << " " << c.frame;
    }
}

// X and Y of a vertex come from one computation, so they have to describe the same point whichever
// is read first. The test does not count computations; it checks that the pair stays on the ray
// through (30, 40), with a ratio of 4 / 3.
TEST_F(ShapeBehaviorTest, OscillateComputesAVertexOnceForXAndY)
{
    QVRotoshape* shape = shapeWith({{30, 40}});
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
    // X first, then Y from the cache: one point on the ray through (30, 40).
    const double x = value(shape, 0, false, kValue, 60);
    const double y = value(shape, 0, true, kValue, 60);
    EXPECT_NEAR(y / x, 40.0 / 30.0, 1e-12);
    // Frame 60 is a third of the 180-frame cycle, so the distance is 50 + 100 · sin(120°), about
    // 136.6.
    EXPECT_NEAR(std::hypot(x, y), 50 + 100 * std::sin(2 * std::numbers::pi / 3), 1e-6);
    // Y first at another time gives the same kind of point.
    const double y2 = value(shape, 0, true, kValue, 61);
    const double x2 = value(shape, 0, false, kValue, 61);
    EXPECT_NEAR(y2 / x2, 40.0 / 30.0, 1e-12);
}

// A single behaviour shows the base point or the two ends of the baseline, by its Oscillate Around
// setting. When the selection mixes both settings, none of the three may be hidden, in either
// behaviour.
TEST_F(ShapeBehaviorTest, OscillateAroundShowsThePointOrTheBaseline)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* a = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    auto* b = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    QVBehaviorPtrList one{a};
    a->updateHiddenFlags(one);
    EXPECT_FALSE(hidden(a->getBasePointChannel()));
    EXPECT_TRUE(hidden(a->getBaselineStartChannel()));
    EXPECT_TRUE(hidden(a->getBaselineEndChannel()));
    a->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    a->updateHiddenFlags(one);
    EXPECT_TRUE(hidden(a->getBasePointChannel()));
    EXPECT_FALSE(hidden(a->getBaselineStartChannel()));
    // `a` now goes around the baseline while `b` still has its default, the point, which makes
    // this selection a mixed one.
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    for (QVShapeOscillateBehavior* o : {a, b})
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(o->getBasePointChannel()),
                                 static_cast<QVChannelBase*>(o->getBaselineStartChannel()),
                                 static_cast<QVChannelBase*>(o->getBaselineEndChannel())})
            EXPECT_FALSE(hidden(c));
    EXPECT_TRUE(a->isRebuildUIChannel(a->getOscillateAroundChannel()));
}

TEST_F(ShapeBehaviorTest, RenderThreadsSeeTheOldOrTheNewPointWhileTheMainThreadMovesIt)
{
    // Vertex 0 about the base point (0, 0), at 30 or 40 on the X axis; the
    // oscillated X at frame 45 (a quarter cycle) is 130 or 140, Y stays 0.
    QVRotoshape* shape = shapeWith({{30, 0}, {0, 60}});
    // The extent is long enough for the sampling below: eight samples from frame 45 in steps of
    // 180 end at frame 1305, inside the 1800. Each of them falls on a quarter cycle, where the
    // wave is at its peak.
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 1800);
    // Both channel pointers are looked up before the threads start, so the threads work on the
    // channels and do not search the folders while the main thread edits.
    QVChannel* x = channel(shape, 0, false, kValue);
    QVChannel* y = channel(shape, 0, true, kValue);
    ASSERT_NEAR(x->getValueAsDouble(frame(45)), 130, 1e-9);
    // The threads count mismatches and leave the reporting to one check at the end, after they
    // have finished.
    std::atomic<int> wrong{0};
    auto render = [&] {
        std::vector<double> xs(8), ys(8);
        QVCurveNode outside; // not in the chain: the whole chain
        for (int round = 0; round < 200; ++round) {
            x->getSamples(&outside, frame(45), frame(180), 8, nullptr, xs.data());
            y->getSamples(&outside, frame(45), frame(180), 8, nullptr, ys.data());
            // A sample may show either position but nothing in between and no mixture of old and
            // new data. Y has to stay at 0, since both positions lie on the X axis.
            for (double v : xs)
                if (std::abs(v - 130) > 1e-9 && std::abs(v - 140) > 1e-9)
                    wrong.fetch_add(1);
            for (double v : ys)
                if (std::abs(v) > 1e-9)
                    wrong.fetch_add(1);
        }
    };
    // Until both joins below, this function must not return early, so no ASSERT belongs in
    // between: destroying a std::thread that is still joinable ends the program, and the lambda
    // refers to local variables.
    std::thread first(render), second(render);
    // Even rounds set 40 and odd rounds 30. The last round is 199, so the vertex ends at 30, and
    // the final check expects 130.
    for (int i = 0; i < 200; ++i) {
        channel(shape, 0, false, kValue)->setValue(kCMTimeZero, i % 2 ? 30.0 : 40.0);
        settle();
    }
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NEAR(x->getValueAsDouble(frame(45)), 130, 1e-9) << "the last position set";
}

// drawOverlay() returns a description of what it placed, so the handles and the line can be
// checked without a picture. The control gets just the root channel and has to find its behaviour,
// and through it the shape, from there.
TEST_F(ShapeBehaviorTest, TheOscillateControlShowsThePointOrTheBaselineByTheViewersMode)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}});
    auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    o->getBasePointChannel()->setValue(kCMTimeZero, 20, -10);
    o->getBaselineStartChannel()->setValue(kCMTimeZero, -30, 5);
    o->getBaselineEndChannel()->setValue(kCMTimeZero, 40, 5);
    QVShapeOscillateBehaviorOSC control(nullptr, nullptr, nullptr, o->getRootChannel());
    ASSERT_EQ(control.getBehavior(), o);
    ASSERT_EQ(control.getRotoshape(), shape);
    QVRenderState state(kCMTimeZero);
    KWMatrix44Tmpl<double> view; // identity: world units are view pixels
    view(0, 3) = 100;            // moved right by 100
    using C = QVShapeOscillateBehaviorOSC;
    // `flags` is a set of bits: 1 asks for the handles and 4 for the line, so 5 asks for both.
    // Whether the line appears also depends on the other two inputs, the centre being a baseline
    // and the mode not being 2.
    struct Case {
        int around;
        std::uint32_t flags;
        int mode;
        std::vector<std::int32_t> handles;
        bool line;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, 0, {C::kBasePoint}, false, "around the point: one handle"},
        {0, 0, 0, {}, false, "mode without bit 1: no handles"},
        {0, 5, 0, {C::kBasePoint}, false, "around the point: never a line"},
        {1, 1, 0, {C::kBaselineStart, C::kBaselineEnd}, false, "baseline: two handles"},
        {1, 5, 0, {C::kBaselineStart, C::kBaselineEnd}, true, "bit 4: the dashed line"},
        {1, 5, 2, {C::kBaselineStart, C::kBaselineEnd}, false, "never while picking"},
        {1, 4, 0, {}, true, "the line alone"},
    };
    for (const Case& c : cases) {
        o->getOscillateAroundChannel()->setValue(kCMTimeZero, c.around);
        const C::Pass pass = control.drawOverlay(state, view, c.mode, c.flags, false);
        // Only the first `count` entries of `handles` belong to the pass, so the parts are copied
        // into a vector of that length before the comparison.
        std::vector<std::int32_t> parts;
        for (int i = 0; i < pass.count; ++i)
            parts.push_back(pass.handles[i].part);
        EXPECT_EQ(parts, c.handles) << c.what;
        EXPECT_EQ(pass.line, c.line) << c.what;
    }
    // Placed through the shape's transform and the view matrix.
    o->getOscillateAroundChannel()->setValue(kCMTimeZero, 0);
    const C::Pass point = control.drawOverlay(state, view, 0, 1, false);
    ASSERT_EQ(point.count, 1);
    // The view adds 100 to X and nothing to Y, and the shape has no offset of its own: the base
    // point (20, −10) lands at (120, −10). In the same way the baseline's ends at −30 and 40 land
    // at 70 and 140 below, the start first.
    EXPECT_DOUBLE_EQ(point.handles[0].x, 120);
    EXPECT_DOUBLE_EQ(point.handles[0].y, -10);
    EXPECT_FALSE(point.handles[0].pressed);
    o->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    const C::Pass line = control.drawOverlay(state, view, 0, 1, false);
    EXPECT_DOUBLE_EQ(line.handles[0].x, 70);
    EXPECT_DOUBLE_EQ(line.handles[1].x, 140);
}

// --- Track Points ------------------------------------------------------------------------------

constexpr std::uint64_t kTpHiddenFlag = 0x2;

// Track Points needs more than the shape fixture gives: a main loop the tests can advance by hand,
// a document with an undo manager that is also the current one, and footage layers to track. A
// typical test makes a shape, puts a footage layer right after it, attaches the behaviour, which
// picks that layer as its Source, and then reads the vertices or the tracks.
class TrackPointsTest : public ShapeBehaviorTest {
protected:
    TrackPointsTest()
    {
        // The loop is installed before the document gets its new owner, so that work queued from
        // then on lands in the loop the tests control.
        rt::MainLoop::install(&_loop);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        // From here on `_document` and `_objc` both hold the same document. That works only
        // because the destructor makes `_document` give its pointer up first; otherwise the
        // document would be freed twice.
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
        // Undo finds its scene through the current document.
        _app.setCurrentDoc(document);
    }
    ~TrackPointsTest() override
    {
        // The order matters: first the application forgets the document, then the fixture gives up
        // its pointer, then the remaining owner goes. After that the loop runs whatever the
        // teardown has queued, and only then is it uninstalled, before the member `_loop` itself
        // is destroyed.
        _app.setCurrentDoc(nullptr);
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    /// An image layer of a 40-frame 64 × 48 clip, right after `after` in the
    /// root list (at the end when null).
    /// `id` 0 draws the next object ID.
    QVImageElement* footageLayer(const char* name, QVSceneNode* after = nullptr, QVScene* into = nullptr,
                                 std::uint32_t id = 0)
    {
        QVScene& target = into ? *into : scene();
        // A layer needs two nodes, the footage that holds the clip and the image element that
        // shows it. Each footage takes the next number, so several layers in one test do not share
        // an ID.
        auto* footage = new QVFootage(nullptr, "clip", _nextFootageID++);
        target.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/points.mov")));
        clip->setVideo(64, 48, 40, CMTimeMake(1, 30));
        footage->setClip(clip);
        auto* element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(behtest::builtInClass("QVImageElement_Factory"), KWString(name), id));
        if (after)
            target.addRootNodeAfter(element, after);
        else
            target.addRootNode(element);
        element->setFootage(footage, false, 0);
        // The layer lasts as long as its clip, 40 frames of 1/30 s. trackPoints() gives its
        // behaviour the same length, so a probe between frames 0 and 39 lies inside all three.
        element->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
        return element;
    }
    // By the time this returns, the behaviour has chosen its default Source. A layer that is meant
    // to be the Source therefore has to be in the scene, right after the shape, before the call.
    QVShapeTrackPointsBehavior* trackPoints(QVRotoshape* shape)
    {
        return attachTo<QVShapeTrackPointsBehavior>(shape, QVShapeTrackPointsBehavior_Factory::_instance, 40);
    }
    /// Keys (f, value) pairs on a curve.
    static void keys(QVChannel& channel, std::initializer_list<std::pair<double, double>> points)
    {
        for (const auto& [f, v] : points)
            channel.getCurve()->setKeyframe(frame(f), v);
    }
    // Each entry is a frame, an X and a Y. Keys go straight onto the curves of the track's result,
    // as if an analysis had been run; Z is left as it is.
    static void keyTrack(QVClassicTracker* tracker, int i, std::initializer_list<std::array<double, 3>> points)
    {
        QVChannelPosition3D* result = tracker->getTrackResultChan(tracker->getTrack(i));
        for (const auto& k : points) {
            result->getX().getCurve()->setKeyframe(frame(k[0]), k[1]);
            result->getY().getCurve()->setKeyframe(frame(k[0]), k[2]);
        }
    }
    std::uint32_t _nextFootageID = 8101;
    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
};

TEST_F(TrackPointsTest, ChannelsInTheirOrderAndWhichVertexChannelsAreAffected)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}});
    auto* b = trackPoints(shape);
    QVChannelFolder* root = b->getRootChannel();
    std::vector<std::uint32_t> ids;
    // Children with IDs below 300 are skipped, so the expected list holds just the behaviour's own
    // channels. Their order counts, and 303 is expected twice.
    for (QVChannelBase* child : root->getChildren())
        if (child->getID() >= 300)
            ids.push_back(child->getID());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{302, 300, 301, 303, 303}));
    EXPECT_EQ(b->getApplyModeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(b->getAlignTangentsChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_TRUE(b->getMethodFolder()->testFlag(0x2000000));
    // 0xA contains the bit 0x2, the hidden flag used in these tests, so the folder with the track
    // menus starts out hidden.
    EXPECT_EQ(b->getTrackIndexFolder()->getFlags() & 0xF, 0xAu);
    EXPECT_EQ(b->getOwnTracker()->getRootFolder()->getID(), 304u);
    EXPECT_TRUE(b->getSourceChannel()->getAllowsSameSceneNode());
    // One track channel per vertex, IDs by position.
    ASSERT_EQ(b->getTrackChannels().size(), 2u);
    EXPECT_EQ(b->getTrackChannels()[1]->getID(), 1u);

    struct Case {
        std::uint32_t id;
        bool aligned, affected;
    };
    // Points are affected with or without Align Tangents, tangents only with it. The last case
    // asks for an ID that is not one of the three; if the folder has no such child, the
    // behaviour's own Apply Mode channel takes its place as a channel that must not be affected.
    for (const Case& c : {Case{kValue, false, true}, Case{kValue, true, true}, Case{kIn, false, false},
                          Case{kIn, true, true}, Case{kOut, false, false}, Case{kOut, true, true},
                          Case{3, true, false}}) {
        b->getAlignTangentsChannel()->setValue(kCMTimeZero, c.aligned ? 1 : 0);
        QVChannelBase* target = shape->getVertexFolder(0, false)->getChildWithID(c.id);
        if (!target)
            target = b->getApplyModeChannel();
        EXPECT_EQ(b->affectsChannel(target), c.affected) << c.id << " " << c.aligned;
    }
}

// Three places in the scene are tried in turn: a shape with a layer after it, a shape used as a
// mask, and a shape with nothing after it. In each case the Source is read right after attaching,
// without being set by the test.
TEST_F(TrackPointsTest, TheDefaultSourceIsTheMaskedLayerTheNextFootageOrNone)
{
    // A shape above a footage layer: the footage, one track per vertex placed
    // at its vertex (both layers at the origin, so the same coordinates).
    QVRotoshape* shape = shapeWith({{-10, 5}, {20, 7}, {3, -12}});
    QVImageElement* image = footageLayer("Footage", shape);
    auto* b = trackPoints(shape);
    EXPECT_EQ(b->getSourceChannel()->getObject(), image);
    QVTracewiseTracker* tracker = b->getOwnTracker();
    ASSERT_EQ(tracker->getNumberOfTracks(), 3);
    const double expected[3][2] = {{-10, 5}, {20, 7}, {3, -12}};
    for (int i = 0; i < 3; ++i) {
        const KWVector2<double> p = tracker->getTrackPosition(tracker->getTrack(i), kCMTimeZero);
        EXPECT_NEAR(p.x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(p.y, expected[i][1], 1e-9) << i;
        // A menu value is the track's index plus one, because 0 means that no track is chosen.
        // Vertex 0 therefore starts with 1.
        EXPECT_EQ(b->getTrackChannels()[std::size_t(i)]->getValueAsInt(kCMTimeZero), i + 1) << i;
    }
    EXPECT_FALSE(b->shouldDisplayDefaultOSC());
    b->updateTrackerFlags();
    // With a footage Source each vertex has its own track in the behaviour's own tracker. There is
    // nothing to choose, so the track menus and Align Tangents are hidden.
    EXPECT_TRUE(b->getAlignTangentsChannel()->testFlag(kTpHiddenFlag));
    EXPECT_TRUE(b->getTrackIndexFolder()->testFlag(kTpHiddenFlag));

    // A mask: the layer it masks.
    QVImageElement* masked = footageLayer("Masked");
    QVRotoshape* mask = shapeWith({{0, 0}, {1, 1}});
    // shapeWith() has put the shape in the root list, so it has to leave that list before it
    // becomes a mask of the layer.
    scene().removeRootNode(mask);
    masked->addMaskBefore(mask, nullptr);
    auto* onMask = trackPoints(mask);
    EXPECT_EQ(onMask->getSourceChannel()->getObject(), masked);

    // The last node of the root list: none.
    QVRotoshape* last = shapeWith({{0, 0}});
    // The shape is taken out first and then added after the last remaining node. While it was
    // still in the list, back() could have returned the shape itself.
    scene().removeRootNode(last);
    scene().addRootNodeAfter(last, scene().getRootNodes().back());
    ASSERT_EQ(last->getSuccessor(), nullptr);
    auto* alone = trackPoints(last);
    EXPECT_EQ(alone->getSourceChannel()->getObject(), nullptr);
    EXPECT_TRUE(alone->shouldDisplayDefaultOSC());
}

TEST_F(TrackPointsTest, ABehaviourSourceListsItsShownTracksEachSelectingItsOwnTrack)
{
    QVImageElement* image = footageLayer("Footage");
    auto* motion = dynamic_cast<QVAnalyseMotionBehavior*>(
        QVAnalyseMotionBehavior_Factory::_instance->createBehavior(
            QVAnalyseMotionBehavior_Factory::_instance->description(), 0));
    image->addBehavior(motion, nullptr);
    QVClassicTracker* tracks = motion->getAssociatedTracker();
    ASSERT_NE(tracks, nullptr);
    // The tracker may already have tracks, so they are added until there are three instead of a
    // fixed number.
    while (tracks->getNumberOfTracks() < 3)
        tracks->addTrack();
    // Names that a format would read arguments for stay as they are.
    tracks->setTrackName(tracks->getTrack(0), KWString("Hidden"));
    tracks->setTrackName(tracks->getTrack(1), KWString("Left %@ %s"));
    tracks->setTrackName(tracks->getTrack(2), KWString("Right %d"));
    // Track 0 is hidden so that the menu and the defaults have a gap to deal with: the later
    // tracks must keep their own numbers and not move up.
    tracks->getTrack(0)->getFolder()->setFlag(kTpHiddenFlag);

    QVRotoshape* shape = shapeWith({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    auto* b = trackPoints(shape);
    b->getSourceChannel()->setObject(motion, false);
    // Setting the object changes the channel; this call applies the new Source, which brings the
    // menus and their defaults up to date.
    b->didSetTrackerSource();
    EXPECT_EQ(b->getAssociatedTracker(), tracks);
    const std::string none = QVLocalizedString("Match Move Position Behavior Track Index None").toUTF8();
    for (std::size_t v = 0; v < 4; ++v) {
        QVShapeVertexToTrack* channel = b->getTrackChannels()[v];
        // The entries are joined with semicolons, starting with the one for no track. The first
        // shown name is expected with its %@ and %s untouched, while the %d of the second appears
        // as a number, "Right 2".
        EXPECT_EQ(channel->getStrings().toUTF8(), none + ";Left %@ %s;Right 2") << v;
        // Tags are track index plus one, so the hidden track 0 leaves out tag 1. The second entry
        // of the menu thus carries tag 2: a choice is stored by its tag, not by its place in the
        // menu.
        EXPECT_EQ(channel->getTags(), (std::vector<std::int32_t>{0, 2, 3})) << v;
        EXPECT_EQ(channel->getName().toUTF8(), "Vertex " + std::to_string(v + 1));
    }
    // The hidden track 0 is nobody's default; beyond the tracks, none.
    const int expected[4] = {0, 2, 3, 0};
    // Vertex v starts on track v when that track exists and is shown. Vertex 0 meets the hidden
    // track and vertex 3 has no track left, so both get 0.
    for (std::size_t v = 0; v < 4; ++v)
        EXPECT_EQ(b->getTrackChannels()[v]->getValueAsInt(kCMTimeZero), expected[v]) << v;
    b->updateTrackerFlags();
    EXPECT_TRUE(b->getOwnTracker()->getRootFolder()->testFlag(kTpHiddenFlag));
    EXPECT_FALSE(b->getTrackIndexFolder()->testFlag(kTpHiddenFlag));
}

// getAssociatedTracker() follows the Source from one behaviour to the next. A ring has no end, so
// the search must stop and give null instead of running on, and the vertices then keep their base
// values (6, 7).
TEST_F(TrackPointsTest, TwoBehavioursUsingEachOtherAsSourceHaveNoTracker)
{
    QVRotoshape* shape = shapeWith({{4, 5}, {6, 7}});
    auto* a = trackPoints(shape);
    auto* b = trackPoints(shape);
    a->getSourceChannel()->setObject(b, false);
    b->getSourceChannel()->setObject(a, false);
    EXPECT_EQ(a->getAssociatedTracker(), nullptr);
    EXPECT_EQ(b->getAssociatedTracker(), nullptr);
    a->didSetTrackerSource();
    EXPECT_EQ(value(shape, 1, false, kValue, 5), 6.0);
    EXPECT_EQ(value(shape, 1, true, kValue, 5), 7.0);
    // A chain that ends at a layer ends at that behaviour's own tracker.
    b->getSourceChannel()->setObject(nullptr, false);
    // With the ring broken, `a` leads to `b`, whose Source is not another behaviour, and the
    // search stops at the tracker that `b` owns.
    EXPECT_EQ(a->getAssociatedTracker(), b->getOwnTracker());
}

// Track i and menu i belong to vertex i. When a vertex is put in or taken out, both lists have to
// change at the same index, and the IDs and the track names are numbered again.
TEST_F(TrackPointsTest, VerticesAddedAndRemovedKeepTracksAndChannelsAligned)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}, {20, 0}});
    footageLayer("Footage", shape);
    auto* b = trackPoints(shape);
    QVTracewiseTracker* tracker = b->getOwnTracker();
    ASSERT_EQ(tracker->getNumberOfTracks(), 3);
    // The pointer is kept to show that the insertion moves the existing track from index 2 to 3.
    // Deleting and remaking the tracks would give the same count but lose what had been tracked.
    QVTrack* third = tracker->getTrack(2);
    // Between vertices 2 and 3 (index 2).
    shape->addVertex(2, 15, 4);
    ASSERT_EQ(tracker->getNumberOfTracks(), 4);
    EXPECT_EQ(tracker->getTrack(3), third);
    ASSERT_EQ(b->getTrackChannels().size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b->getTrackChannels()[i]->getID(), i);
        EXPECT_EQ(tracker->getTrackName(tracker->getTrack(int(i))).toUTF8(), "Track " + std::to_string(i + 1));
    }
    // The new track sits where the new vertex is, at (15, 4). The menu of that vertex starts at 0,
    // unlike those of the vertices that were there when the Source was applied.
    const KWVector2<double> placed = tracker->getTrackPosition(tracker->getTrack(2), kCMTimeZero);
    EXPECT_NEAR(placed.x, 15, 1e-9);
    EXPECT_NEAR(placed.y, 4, 1e-9);
    EXPECT_EQ(b->getTrackChannels()[2]->getValueAsInt(kCMTimeZero), 0);

    shape->removeVertex(0);
    EXPECT_EQ(tracker->getNumberOfTracks(), 3);
    ASSERT_EQ(b->getTrackChannels().size(), 3u);
    EXPECT_EQ(b->getTrackChannels()[0]->getID(), 0u);
    EXPECT_EQ(b->getTrackChannels()[2]->getID(), 2u);
    // With no tracks and no channels left, a removal removes nothing more.
    tracker->removeAllTracks();
    shape->removeVertex(0);
    shape->removeVertex(0);
    shape->removeVertex(0);
    EXPECT_TRUE(b->getTrackChannels().empty());
    b->willRemoveVertex(0);
    EXPECT_EQ(tracker->getNumberOfTracks(), 0);
}

TEST_F(TrackPointsTest, AProjectKeepsTracksAndChoicesAndRefusesAHugeTrackCount)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}, {20, 0}});
    footageLayer("Footage", shape);
    auto* b = trackPoints(shape);
    // Vertex 1 is moved from its default 2 to 3. After reading, this choice has to be back along
    // with the defaults of its neighbours, which gives 1, 3, 3.
    b->getTrackChannels()[1]->setValue(kCMTimeZero, 3);
    const std::string text = save(*_document);
    ASSERT_NE(text.find("<numberOfTracks>3</numberOfTracks>"), std::string::npos) << text;
    auto* again = firstOf<QVShapeTrackPointsBehavior>(read(text));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getOwnTracker()->getNumberOfTracks(), 3);
    ASSERT_EQ(again->getTrackChannels().size(), 3u);
    const int expected[3] = {1, 3, 3};
    for (std::size_t v = 0; v < 3; ++v)
        EXPECT_EQ(again->getTrackChannels()[v]->getValueAsInt(kCMTimeZero), expected[v]) << v;

    // The count in the file is replaced by one far above what was saved. The reader has to refuse
    // it as a whole: the result is 0 tracks, neither 20001 nor a shortened list, and the behaviour
    // itself is still read.
    const std::string huge = std::regex_replace(text, std::regex("<numberOfTracks>3<"), "<numberOfTracks>20001<");
    ASSERT_NE(huge, text);
    auto* refused = firstOf<QVShapeTrackPointsBehavior>(read(huge));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getOwnTracker()->getNumberOfTracks(), 0);
}

TEST_F(TrackPointsTest, ADropOfAnotherProjectsLayerIsRefusedAndOneOfThisProjectIsOneUndoStep)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* b = trackPoints(shape);
    b->getSourceChannel()->setObject(nullptr, false);
    QVImageElement* image = footageLayer("Footage");
    // `op` starts at a value that is not expected back, so the 8 checked below must have been
    // written by allowDrag().
    std::uint32_t op = 99, position = 1;
    EXPECT_TRUE(b->allowDrag(image, b->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_EQ(op, 8u);
    EXPECT_FALSE(b->allowDrag(image, b->getApplyModeChannel(), 0xFF, &op, &position, 1));

    // The second document has a scene of its own, and the stranger belongs to it. Both the
    // question and the drop itself must refuse it, since a caller might drop without asking first.
    QVDocument other(false);
    auto* stranger = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(behtest::builtInClass("QVImageElement_Factory"), KWString("Stranger"), 0));
    other.getScene()->addRootNodeBefore(stranger, nullptr);
    EXPECT_FALSE(b->allowDrag(stranger, b->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_FALSE(b->performDragOperation(stranger, b->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));

    rt::UndoManager* undo = _document->getUndoManager();
    // Closing the group here separates the drop from the setup above, and closing it again
    // afterwards completes the drop's own group. One undo() then takes back the drop alone and
    // leaves the Source empty, as it was before.
    undo->closeEventGroup();
    EXPECT_TRUE(b->performDragOperation(image, b->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(b->getSourceChannel()->getObject(), image);
    undo->closeEventGroup();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(b->getSourceChannel()->getObject(), nullptr);
}

TEST_F(TrackPointsTest, EvaluationByApplyModeTracksAndAlignedTangents)
{
    // Source layer: translated by (30, −20) and turned by 90° between frames
    // 0 and 10. Vertex (10, 0), tangents 4 = (−3, −4), 5 = (3, 4); track
    // result (10, 0) at 0 and (16, 2) at 10. Hand-worked values at frame 10:
    //  mode 1, no track: translation only, (10 + 30, 0 − 20);
    //  mode 0, no track: the full transform, R90·(10, 0) + (30, −20);
    //  mode 1, track:    moved by its displacement (6, 2), then carried by
    //                    the layer from R to now: R90·(16, 2) + (30, −20);
    //  mode 0, track:    on the track now, carried: R90·(16, 2) + (30, −20).
    // Aligned tangents turn with the layer: R90·(3, 4) = (−4, 3).
    const double half = std::numbers::pi / 2;
    // `track` false means that the tracker's tracks are removed, so the vertex follows the layer
    // alone. `t5x` and `t5y` are the out-tangent, which has to stay (3, 4) while Align Tangents is
    // off, even though the layer turns.
    struct Case {
        int mode;
        bool track, align;
        double x, y, t5x, t5y;
    };
    const Case cases[] = {
        {1, false, false, 40, -20, 3, 4},
        {0, false, false, 30, -10, 3, 4},
        {1, true, false, 28, -4, 3, 4},
        {0, true, false, 28, -4, 3, 4},
        {0, true, true, 28, -4, -4, 3},
    };
    for (const Case& c : cases) {
        QVRotoshape* shape = shapeWith({{10, 0}});
        // The new layer goes right after the new shape, so it becomes the Source even though the
        // layers of earlier cases are still in the scene.
        QVImageElement* image = footageLayer("Footage", shape);
        QVTransformNode* layer = image;
        keys(layer->getPositionChannel().getX(), {{0, 0}, {10, 30}});
        keys(layer->getPositionChannel().getY(), {{0, 0}, {10, -20}});
        keys(layer->getRotationChannel().getZ(), {{0, 0}, {10, half}});
        auto* b = trackPoints(shape);
        ASSERT_EQ(b->getSourceChannel()->getObject(), image);
        b->getApplyModeChannel()->setValue(kCMTimeZero, c.mode);
        b->getAlignTangentsChannel()->setValue(kCMTimeZero, c.align ? 1 : 0);
        if (c.track)
            keyTrack(b->getOwnTracker(), 0, {{0, 10, 0}, {10, 16, 2}});
        else
            b->getOwnTracker()->removeAllTracks();
        // Mode, tracks and keys have just changed. The flush makes sure that the reads below do
        // not get vertices solved with the settings from before.
        b->flushCache();
        const std::string what = std::to_string(c.mode) + (c.track ? " track" : " none") + (c.align ? " aligned" : "");
        EXPECT_NEAR(value(shape, 0, false, kValue, 10), c.x, 1e-9) << what;
        EXPECT_NEAR(value(shape, 0, true, kValue, 10), c.y, 1e-9) << what;
        EXPECT_NEAR(value(shape, 0, false, kOut, 10), c.t5x, 1e-9) << what;
        EXPECT_NEAR(value(shape, 0, true, kOut, 10), c.t5y, 1e-9) << what;
        // At R the vertex is where it comes from (mode 1) or on the
        // layer's own transform at R (identity here).
        if (!c.track || c.mode == 1) {
            EXPECT_NEAR(value(shape, 0, false, kValue, 0), 10, 1e-9) << what;
            EXPECT_NEAR(value(shape, 0, true, kValue, 0), 0, 1e-9) << what;
        }
    }
}

// One solve yields the point and both tangents in X and Y. The counter shows that the six reads
// share it, and the second half shows that the stored results do not depend on which thread asked
// first.
TEST_F(TrackPointsTest, TheSixChannelsOfAVertexComputeItOnceAndThreadsAgree)
{
    QVRotoshape* shape = shapeWith({{10, 0}, {0, 10}});
    QVImageElement* image = footageLayer("Footage", shape);
    keys(image->getPositionChannel().getX(), {{0, 0}, {10, 30}});
    auto* b = trackPoints(shape);
    b->getAlignTangentsChannel()->setValue(kCMTimeZero, 1);
    b->getOwnTracker()->removeAllTracks();
    b->flushCache();
    const std::uint64_t before = b->getVertexSolveCount();
    for (bool y : {false, true})
        for (std::uint32_t id : {kValue, kIn, kOut})
            value(shape, 0, y, id, 10);
    EXPECT_EQ(b->getVertexSolveCount() - before, 1u);
    // No tracks are left and the Apply Mode is still its default 1, so the vertex takes the
    // layer's translation alone: 10 + 30.
    EXPECT_NEAR(value(shape, 0, false, kValue, 10), 40, 1e-9);

    // Two threads over the same frames see the same values as the main
    // thread computes afterwards from scratch.
    std::vector<double> seen[2];
    // Each thread fills its own vector, so the cache of the behaviour is all they share. Even
    // frames read Y and odd frames X; the fresh pass below uses the same rule, since the lists are
    // compared entry by entry.
    auto run = [&](int k) {
        for (int f = 0; f < 20; ++f)
            for (std::size_t v = 0; v < 2; ++v)
                seen[k].push_back(value(shape, v, f % 2 == 0, kValue, f));
    };
    std::thread one(run, 0), two(run, 1);
    one.join();
    two.join();
    EXPECT_EQ(seen[0], seen[1]);
    // Without the flush the last pass would read the stored values again and agree with them
    // whatever they were.
    b->flushCache();
    std::vector<double> fresh;
    for (int f = 0; f < 20; ++f)
        for (std::size_t v = 0; v < 2; ++v)
            fresh.push_back(value(shape, v, f % 2 == 0, kValue, f));
    EXPECT_EQ(fresh, seen[0]);
}

// The inspector page by the kind of Source: a footage layer shows the
// analyse row and one folder per track of the own tracker (Align Tangents
// hidden); a tracking behaviour shows one track menu per vertex; none shows
// the three rows alone.
TEST_F(TrackPointsTest, TheInspectorPageShowsTheRowsOfItsKindOfSource)
{
    QVImageElement* image = footageLayer("Tracked");
    auto* motion = dynamic_cast<QVAnalyseMotionBehavior*>(
        QVAnalyseMotionBehavior_Factory::_instance->createBehavior(
            QVAnalyseMotionBehavior_Factory::_instance->description(), 0));
    image->addBehavior(motion, nullptr);
    QVRotoshape* shape = shapeWith({{-10, 5}, {20, 7}, {3, -12}});
    QVImageElement* below = footageLayer("Footage", shape);
    auto* b = trackPoints(shape);
    ASSERT_EQ(b->getSourceChannel()->getObject(), below);
    // The page is looked up by its class ID, so the test also covers its registration and the
    // creation through the component, not just the controller's own function.
    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(
        KWUUID{0x3F5B19C8u, 0xF7EB444Au, 0x902753A3u, 0xFC8E4220u});
    ASSERT_NE(component, nullptr) << "the bundle registers the page";

    struct Case {
        const char* what;
        QVObjectManipulator* source;
        bool analyse;
        std::size_t trackFolders;
        bool vertexMenus;
        bool alignShown;
    };
    const Case cases[] = {
        {"none", nullptr, false, 0, false, true},
        // Align Tangents keeps the state the last Source left.
        {"tracking behaviour", motion, false, 0, true, true},
        {"footage", below, true, 3, false, false},
    };
    // The cases share one behaviour, so their order is part of the test. A page reads the Source
    // when it is made, which is why the Source is set and applied first and a new page is created
    // for each case.
    for (const Case& c : cases) {
        b->getSourceChannel()->setObject(c.source, false);
        b->didSetTrackerSource();
        std::unique_ptr<QVUIObject> made = component->create({b});
        auto* page = dynamic_cast<QVShapeTrackPointsInspectorController*>(made.get());
        ASSERT_NE(page, nullptr) << c.what;
        EXPECT_EQ(page->trackerControls() != nullptr, c.analyse) << c.what;
        EXPECT_EQ(page->tracksControllers().size(), c.trackFolders) << c.what;
        QVViewControllerGroup* rows = page->tracksRootController();
        ASSERT_NE(rows, nullptr) << c.what;
        ASSERT_NE(rows->getControllerForChan(b->getSourceChannel()), nullptr) << c.what;
        ASSERT_NE(rows->getControllerForChan(b->getApplyModeChannel()), nullptr) << c.what;
        QVViewController* align = rows->getControllerForChan(b->getAlignTangentsChannel());
        ASSERT_NE(align, nullptr) << c.what;
        ASSERT_NE(align->view(), nullptr) << c.what;
        EXPECT_EQ(!align->view()->isHidden(), c.alignShown) << c.what;
        // There is one menu row per vertex or none at all: a row for just some of the vertices
        // would fail in either kind of case.
        for (QVShapeVertexToTrack* track : b->getTrackChannels())
            EXPECT_EQ(rows->getControllerForChan(track) != nullptr, c.vertexMenus) << c.what;
    }
    // An empty selection and a behaviour of another kind both give no page, and callers have to
    // expect null.
    EXPECT_EQ(QVShapeTrackPointsInspectorController::initWithBehaviors({}), nullptr);
    EXPECT_EQ(QVShapeTrackPointsInspectorController::initWithBehaviors({motion}), nullptr);
}

// The page's reactions, on a document that has notifications: a new Source
// is applied and asks for a rebuild (0x80000), the own tracker's folder asks
// for one (0x80020), an edit of the outline asks for one (0x80000) only in a
// pass that says a curve changed (0x1000000).
TEST_F(TrackPointsTest, TheInspectorPageAsksForARebuildWhenTheSourceTrackerOrOutlineChanges)
{
    QVDocument noted(true);
    auto* shape = dynamic_cast<QVRotoshape*>(
        _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString("Noted"), 0));
    ASSERT_NE(shape, nullptr);
    noted.getScene()->addRootNode(shape);
    shape->addVertex(0, 1, 2);
    shape->addVertex(1, 3, 4);
    QVImageElement* image = footageLayer("Under", shape, noted.getScene());
    auto* b = trackPoints(shape);
    ASSERT_EQ(b->getSourceChannel()->getObject(), image);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // `modified` is the channel reported as changed, null for none, and `flags` is the kind of
    // notification pass. `word` is what the page should post: 0x80020 is the rebuild bit 0x80000
    // together with 0x20, so the bit 0x20 tells the tracker's case from the others.
    struct Case {
        const char* what;
        QVChannelBase* modified;
        std::uint32_t flags;
        bool rebuild;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"nothing of the page", nullptr, 0x8, false, 0},
        {"the source", b->getSourceChannel(), 0x8, true, 0x80000},
        {"the source in a time pass", b->getSourceChannel(), 0x4, true, 0x80000},
        {"the tracker's folder", b->getOwnTracker()->getRootFolder(), 0x8, true, 0x80020},
        {"the outline, a curve pass", &shape->getOutlineChannel(), 0x1000000, true, 0x80000},
        {"the outline, a value pass", &shape->getOutlineChannel(), 0x8, false, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVShapeTrackPointsInspectorController> page =
            QVShapeTrackPointsInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        // Whatever is still pending from the case before is worked off and the list of changed
        // channels emptied, so that the page reacts to this case's channel alone.
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        if (c.modified)
            manager->willModifyChannel(c.modified, 1);
        page->notify(c.flags);
        EXPECT_EQ(page->isReleasePending(), c.rebuild) << c.what;
        EXPECT_EQ(noted.isNotificationPending(0x80000), c.rebuild) << c.what;
        EXPECT_EQ(noted.isNotificationPending(0x20), c.word == 0x80020) << c.what;
        // The page that asked for the rebuild goes with it; its views stay
        // ten seconds.
        std::weak_ptr<ui::View> view = page->sharedView();
        page.reset();
        // A page that asked for no rebuild takes its view with it at once. One that did leaves the
        // view alive for a while, which the weak pointer can watch without holding on to it.
        EXPECT_EQ(view.expired(), !c.rebuild) << c.what;
        _loop.advance(9.9);
        EXPECT_EQ(view.expired(), !c.rebuild) << "just before ten seconds: " << c.what;
        // The two steps add up to 10.1 seconds, just past the limit. The loop is advanced by hand,
        // so no real time passes.
        _loop.advance(0.2);
        EXPECT_TRUE(view.expired()) << c.what;
    }
    manager->processNotifications();
    // The source pass applied the Source again: the tracks still sit at the
    // vertices.
    EXPECT_EQ(b->getOwnTracker()->getNumberOfTracks(), 2);
    EXPECT_EQ(b->getTrackChannels()[1]->getValueAsInt(kCMTimeZero), 2);
}

// The HUD: Source and Apply Mode, then the analyse row and the offset shown
// only for a footage Source; a Source chosen in the HUD is applied at once
// (the rows follow, the document hears 8), and one changed elsewhere is
// followed at the next notification pass.
TEST_F(TrackPointsTest, TheHUDShowsTheAnalyseRowAndOffsetOnlyForAFootageSource)
{
    QVDocument noted(true);
    auto* shape = dynamic_cast<QVRotoshape*>(
        _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString("Noted"), 0));
    ASSERT_NE(shape, nullptr);
    noted.getScene()->addRootNode(shape);
    shape->addVertex(0, 1, 2);
    QVImageElement* image = footageLayer("Under", shape, noted.getScene());
    auto* b = trackPoints(shape);
    ASSERT_EQ(b->getSourceChannel()->getObject(), image);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);

    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(
        KWUUID{0x430DCC9Au, 0xCEDE4DE4u, 0x9F90DC0Eu, 0x7EB42C53u});
    ASSERT_NE(component, nullptr) << "the bundle registers the HUD";
    std::unique_ptr<QVUIObject> made = component->create({b});
    auto* hud = dynamic_cast<QVShapeTrackPointsHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->viewController(), nullptr);
    EXPECT_EQ(hud->behavior(), b);
    EXPECT_EQ(hud->viewController()->supervisor(), hud);
    EXPECT_NE(hud->viewController()->getControllerForChan(b->getSourceChannel()), nullptr);
    EXPECT_NE(hud->viewController()->getControllerForChan(b->getApplyModeChannel()), nullptr);
    EXPECT_EQ(hud->viewController()->getControllerForChan(b->getAlignTangentsChannel()), nullptr);
    ASSERT_NE(hud->analyzeRow(), nullptr);
    ASSERT_NE(hud->controls(), nullptr);
    ASSERT_NE(hud->offsetRow(), nullptr);
    // The states are read from the views anew at each call, in the order analyse row, controls,
    // offset. The three have to switch together.
    const auto shown = [&] {
        return std::array<bool, 3>{!hud->analyzeRow()->view()->isHidden(), !hud->controls()->view()->isHidden(),
                                   !hud->offsetRow()->view()->isHidden()};
    };
    EXPECT_EQ(shown(), (std::array<bool, 3>{true, true, true}));

    struct Step {
        const char* what;
        QVObjectManipulator* source;
        bool throughHUD; ///< chosen in the HUD (else changed elsewhere)
        bool footage;
    };
    // The steps build on each other: the Source goes from footage to none and back, once each
    // through the HUD and once each from elsewhere, so both ways are tested for showing and for
    // hiding.
    const Step steps[] = {
        {"none chosen in the HUD", nullptr, true, false},
        {"the footage again, elsewhere", image, false, true},
        {"none, elsewhere", nullptr, false, false},
        {"the footage chosen in the HUD", image, true, true},
    };
    for (const Step& s : steps) {
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        // The manager is told about the change in both kinds of step. The HUD's own path is the
        // direct call of channelChanged(), while the other path has to find the Source among the
        // changed channels when notify() runs.
        manager->willModifyChannel(b->getSourceChannel(), 1);
        b->getSourceChannel()->setObject(s.source, false);
        if (s.throughHUD)
            hud->channelChanged(b->getSourceChannel(), hud->viewController(), kCMTimeZero, 0);
        else
            hud->notify(0x8);
        EXPECT_EQ(shown(), (std::array<bool, 3>{s.footage, s.footage, s.footage})) << s.what;
        // Only a choice made in the HUD has to tell the document. When the HUD merely follows a
        // change from elsewhere, it must not post the notification again.
        EXPECT_EQ(noted.isNotificationPending(8), s.throughHUD) << s.what;
        // The Source was applied: a footage Source has one track per vertex.
        EXPECT_EQ(b->getOwnTracker()->getNumberOfTracks(), 1) << s.what;
    }
    // Pending notifications are worked off while the HUD still exists, and the HUD then goes
    // before the document and the behaviour it refers to.
    manager->processNotifications();
    made.reset();
}

// The Track Points pane in an offscreen window, for a footage Source (the
// analyse row, the preview and three track folders) and for a tracking
// behaviour Source (three vertex menus); goldens as the note in
// tests/data/Behaviors/README.md says.
TEST_F(TrackPointsTest, TheTrackPointsPaneForAFootageAndABehaviourSourceIsItsGoldens)
{
    // Backend and application come first so that they outlive the windows made in the loop. The
    // application uses the fixture's loop, which runs only when the test advances it.
    ui::offscreen::Backend backend;
    ui::Application application(backend, _loop);
    // The Source row shows the Source's object ID: fixed ones, so that the
    // pictures do not follow how many objects the process made before.
    QVImageElement* image = footageLayer("Tracked");
    auto* motion = dynamic_cast<QVAnalyseMotionBehavior*>(
        QVAnalyseMotionBehavior_Factory::_instance->createBehavior(
            QVAnalyseMotionBehavior_Factory::_instance->description(), 900002));
    image->addBehavior(motion, nullptr);
    QVRotoshape* shape = shapeWith({{-10, 5}, {20, 7}, {3, -12}});
    QVImageElement* below = footageLayer("Footage", shape, nullptr, 900001);
    auto* b = trackPoints(shape);
    ASSERT_EQ(b->getSourceChannel()->getObject(), below);
    struct Case {
        const char* file;
        QVObjectManipulator* source;
        const char* what;
    };
    const Case cases[] = {
        {"track-points-footage.png", below, "the Track Points pane with a footage Source"},
        {"track-points-behaviour.png", motion, "the Track Points pane with a tracking behaviour Source"},
    };
    double heights[2] = {0, 0};
    int n = 0;
    for (const Case& c : cases) {
        b->getSourceChannel()->setObject(c.source, false);
        b->didSetTrackerSource();
        std::unique_ptr<QVShapeTrackPointsInspectorController> page =
            QVShapeTrackPointsInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        ui::View* pane = page->view();
        ASSERT_NE(pane, nullptr);
        // The size is rounded up to whole pixels, so that a fractional frame does not cut off the
        // last row or column of the picture.
        const double width = std::ceil(pane->frame().width());
        const double height = std::ceil(pane->frame().height());
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        heights[n++] = height;
        ui::Window window(application, ui::Rect(0, 0, width, height));
        window.setBackgroundColor(ui::Color::white(0.18));
        // The window is given shared ownership of the view, so the page and the window can both
        // hold it until the end of the pass.
        std::shared_ptr<ui::View> content = page->sharedView();
        ASSERT_NE(content, nullptr);
        content->setFrame(ui::Rect(0, 0, width, height));
        window.setContentView(content);
        const ui::Image shown = ui::offscreen::renderToImage(window);
        ASSERT_FALSE(shown.isNull());
        auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                                 KWColorSpaceCache::sRGB());
        // The picture is copied row by row, 4 bytes per pixel, because the rows of the two images
        // need not have the same stride.
        for (int y = 0; y < shown.pixelHeight(); ++y)
            std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
        plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Behaviors/" + c.file, c.what);
    }
    // Independently of the goldens: the footage pane holds more rows (the
    // analyse row, the preview and a folder per track) than the three menus.
    EXPECT_GT(heights[0], heights[1]);
}

// Last of the Track Points cases: the golden case above shows object IDs,
// which depend on how many objects the cases before it made.
TEST_F(TrackPointsTest, MatchMoveAndMatchMovePositionFollowTheTracksOfATrackPointsSource)
{
    QVRotoshape* shape = shapeWith({{10, 0}});
    QVImageElement* image = footageLayer("Footage", shape);
    auto* points = trackPoints(shape);
    ASSERT_EQ(points->getSourceChannel()->getObject(), image);
    QVClassicTracker* tracks = points->getAssociatedTracker();
    ASSERT_EQ(tracks, points->getOwnTracker());
    // The track moves by (4, −3) between frames 0 and 10. The expected positions further down
    // follow from this displacement.
    keyTrack(tracks, 0, {{0, 10, 0}, {10, 14, -3}});

    // Match Move reads the shape behaviour's tracker as it would a tracking
    // behaviour's.
    QVImageElement* follower = footageLayer("Follower");
    auto* move = dynamic_cast<QVMatchMoveBehavior*>(
        QVMatchMoveBehavior_Factory::_instance->createBehavior(QVMatchMoveBehavior_Factory::_instance->description(), 0));
    follower->addBehavior(move, nullptr);
    move->getSourceChannel()->setObject(points, false);
    EXPECT_EQ(move->getAssociatedTracker(), tracks);
    EXPECT_EQ(move->getAssociatedTracker(points), tracks);

    // Match Move Position follows track 0 relative to where it was at 0.
    QVImageElement* dot = footageLayer("Dot");
    QVChannelPosition3D& position = dot->getPositionChannel();
    // The dot starts away from the track on purpose. Following adds the track's displacement to
    // the dot's own position, so (7, 9) becomes (11, 6) at frame 10; taking over the track's
    // position would give (14, −3).
    position.getX().setValue(kCMTimeZero, 7);
    position.getY().setValue(kCMTimeZero, 9);
    auto* follow = dynamic_cast<QVMatchMovePositionBehavior*>(QVMatchMovePositionBehavior_Factory::_instance->createBehavior(
        QVMatchMovePositionBehavior_Factory::_instance->description(), 0));
    // This behaviour works on a channel, so it is told its target first and then added to the node
    // that owns the channel.
    follow->addToChannel(&position);
    dot->addBehavior(follow, nullptr);
    follow->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    follow->getSourceChannel()->setObject(points, false);
    follow->didSetTrackerSource();
    EXPECT_EQ(follow->getAssociatedTracker(), tracks);
    EXPECT_NEAR(position.getX().getValueAsDouble(frame(10)), 11, 1e-9);
    EXPECT_NEAR(position.getY().getValueAsDouble(frame(10)), 6, 1e-9);
    EXPECT_NEAR(position.getX().getValueAsDouble(kCMTimeZero), 7, 1e-9);

    // A Track Points whose source is a ring of itself has no tracker, and
    // neither has what reads it.
    auto* other = trackPoints(shape);
    // Each of the two now names the other as its Source. The readers ask through `points` and have
    // to pass its null on, not fall back on the tracker they used before.
    points->getSourceChannel()->setObject(other, false);
    other->getSourceChannel()->setObject(points, false);
    EXPECT_EQ(move->getAssociatedTracker(points), nullptr);
    EXPECT_EQ(follow->getAssociatedTracker(points), nullptr);
}

} // namespace
} // namespace bhshapetest
