// Time edits of the selected objects, their undo steps, the head and tail of
// the selection, and markers.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>

#include <cmath>
#include <vector>

namespace qvcommandtest {
namespace {

/// A channel with keys (value, frame) in order.
void keyAt(QVChannelDouble* channel, std::int64_t frame, double value)
{
    // The first key takes a path of its own: the value is set as the constant one, then a key is
    // put at the frame and holds that value. Later calls find the channel animated.
    if (!channel->isAnimated()) {
        channel->setInitialValue(value);
        channel->addKeypointAt(frames(frame));
        return;
    }
    // On an animated channel, setting a value at a time without a key adds one there.
    channel->setValue(frames(frame), value);
}

using qvnodetest::TestEffect;
using qvnodetest::TestNode;

// Fixture for edits of time, counted in frames at 30 to the second. The scene lasts 10 s, so its
// frames run from 0 to 299.
class QVSceneTimeEditTest : public SceneCommandTest {
protected:
    TestNode* addRoot(const char* name, std::int64_t startFrame, std::int64_t durationFrames)
    {
        auto* node = new TestNode(name);
        // The node joins the scene here. A test that wants to delete it must detach it first.
        scene->addRootNode(node);
        place(node, frames(startFrame), frames(durationFrames));
        return node;
    }
    static std::int64_t startOf(const QVSceneNode* node) { return frameOf(node->getTimeExtent().start); }
    // The last frame is inclusive: a start of 240 and a duration of 30 give 269, not 270.
    static std::int64_t lastFrameOf(const QVSceneNode* node)
    {
        const KWTimeRange e = node->getTimeExtent();
        return frameOf(e.start) + frameOf(e.duration) - 1;
    }
};

TEST_F(QVSceneTimeEditTest, AShiftKeepsOneFrameOfTheObjectInsideTheScene)
{
    // The shift that is asked for and the first and last frame expected after it. The object
    // covers 240 to 269. A shift of 150 would start it at 390, so it stops at 299 with its first
    // frame still inside. A shift of -600 would end it at -331, so it stops with its last frame at
    // 0 and starts at -29. A shift of 30 fits exactly.
    struct Case {
        std::int64_t shiftFrames;
        std::int64_t start;
        std::int64_t last;
    };
    // Object at 8 s to 9 s in a scene of 0 to 10 s.
    for (const Case& c : {Case{150, 299, 328}, Case{-600, -29, 0}, Case{30, 270, 299}, Case{0, 240, 269}}) {
        SCOPED_TRACE(c.shiftFrames);
        TestNode* node = addRoot("moved", 240, 30);
        TestNode* other = addRoot("left alone", 30, 30);
        scene->selectObject(node, false, true);
        // Emptied after the setup, so that the count of one below belongs to the edit.
        undo().removeAllActions();
        scene->timeOffsetSelectedObjectsBy(frames(c.shiftFrames));
        EXPECT_EQ(startOf(node), c.start);
        EXPECT_EQ(lastFrameOf(node), c.last);
        // The offset follows the clamped start, so the object's local time still begins at its
        // first frame.
        EXPECT_EQ(frameOf(node->getRootChannel()->getTimeOffset()), c.start);
        EXPECT_EQ(startOf(other), 30) << "an unselected object stays";
        if (c.shiftFrames != 0) {
            EXPECT_EQ(lastUndoName(), localized("Undo Move Selected In Point"));
            EXPECT_EQ(undo().undoCount(), 1u) << "one step for the whole edit";
        }
        // The order matters: the nodes leave the selection and then the tree before they are
        // deleted, so that the scene keeps no pointer to a dead node when the next case runs.
        scene->clearSelection();
        node->removeFromParent();
        other->removeFromParent();
        delete node;
        delete other;
    }
}

TEST_F(QVSceneTimeEditTest, AGroupCarriesItsChildrenEachClampedOnItsOwn)
{
    auto* group = make<QVGroup>(kGroupClass, "group");
    scene->addRootNode(group);
    auto* inside = new TestNode("inside");
    auto* late = new TestNode("late");
    group->addDescendantAfter(inside, nullptr);
    group->addDescendantAfter(late, inside);
    place(inside, frames(30), frames(60));
    place(late, frames(280), frames(20));
    place(group, frames(0), frames(300));
    scene->selectObject(group, false, true);

    // One second is 30 frames. inside goes from 30 to 60. late would go from 280 to 310, past the
    // scene, and is held at 299 without holding back its sibling.
    scene->timeOffsetSelectedObjectsBy(secs(1));
    EXPECT_EQ(startOf(inside), 60) << "carried by the group's shift";
    EXPECT_EQ(startOf(late), 299) << "clamped to the scene's last frame";
    // The group's own start would be 0 + 30 = 30, but its extent is fitted to the children again,
    // and the earliest of them starts at 60.
    EXPECT_EQ(startOf(group), 60) << "the group spans its children again";
}

TEST_F(QVSceneTimeEditTest, MovingToATimeUsesTheSelectedObjectsOwnPoint)
{
    TestNode* node = addRoot("node", 60, 30);
    scene->selectObject(node, false, true);
    // The target is an absolute time for the object's start, so the shift is 120 - 60 = 60 frames.
    scene->moveTimeOfSelectedObjectsTo(frames(120));
    EXPECT_EQ(startOf(node), 120);

    scene->setCurrentTime(frames(200));
    // This takes the current time as its target. Frame 200 becomes the object's last frame,
    // counted inclusively.
    scene->moveOutPointOfSelectedObjects();
    EXPECT_EQ(lastFrameOf(node), 200);
    EXPECT_EQ(lastUndoName(), localized("Undo Move Selected Out Point"));
}

TEST_F(QVSceneTimeEditTest, LockedAndUnselectedObjectsStay)
{
    TestNode* locked = addRoot("locked", 60, 30);
    scene->selectObject(locked, false, true);
    // Locked after it was selected, so the object is in the selection and the lock alone holds it
    // in place.
    locked->lock();
    scene->timeOffsetSelectedObjectsBy(secs(1));
    EXPECT_EQ(startOf(locked), 60);
}

TEST_F(QVSceneTimeEditTest, ATrimmedOutPointIsCarriedToChildrenEndingWithTheGroup)
{
    auto* group = make<QVGroup>(kGroupClass, "group");
    scene->addRootNode(group);
    auto* same = new TestNode("same end");
    auto* earlier = new TestNode("earlier end");
    group->addDescendantAfter(same, nullptr);
    group->addDescendantAfter(earlier, same);
    place(group, frames(0), frames(300));
    // 30 + 270 = 300, so this child ends on frame 299 together with the group. earlier ends on
    // frame 99.
    place(same, frames(30), frames(270));
    place(earlier, frames(0), frames(100));
    scene->selectObject(group, false, true);
    scene->setCurrentTime(frames(200));

    // same is trimmed to 200 because it shared the group's old end. earlier ended before the new
    // out point and keeps its length. The child's trim belongs to the same undo step as the
    // group's.
    scene->setOutPointOfSelectedObjects();
    EXPECT_EQ(lastFrameOf(group), 200);
    EXPECT_EQ(lastFrameOf(same), 200);
    EXPECT_EQ(lastFrameOf(earlier), 99);
    EXPECT_EQ(lastUndoName(), localized("Undo Set Selected Out Point"));
    EXPECT_EQ(undo().undoCount(), 1u);
}

TEST_F(QVSceneTimeEditTest, TrimmingAnEffectRescalesItsKeys)
{
    TestNode* node = addRoot("node", 0, 300);
    auto* effect = new TestEffect("effect");
    ASSERT_TRUE(node->addEffect(effect, nullptr));
    QVChannelObjectRoot* root = effect->getRootChannel();
    // With an offset of zero, the effect's local time equals scene time, so the frames below can
    // be read either way.
    root->setTimeOffset(kCMTimeZero, true);
    root->setTimeExtent(KWTimeRange(secs(0), secs(4)), true);
    // Naming the effect's root as the parent puts the channel among those the trim rescales.
    auto* amount = new QVChannelDouble(0.0, KWString("amount"), root, 20001, 0);
    keyAt(amount, 0, 1.0);
    keyAt(amount, 60, 5.0);
    ASSERT_EQ(amount->getNumberOfKeyframes(), 2u);
    scene->selectObject(effect, false, true);

    // Out point at 2 s − one frame: the effect lasts 2 s.
    scene->setCurrentTime(frames(59));
    // The out point is inclusive: frames 0 to 59 make a duration of 60. The effect lasted 120
    // frames, so its keys are scaled by 60 / 120 = 0.5, and the key at frame 60 moves to frame 30.
    scene->setOutPointOfSelectedObjects();
    EXPECT_EQ(frameOf(root->getTimeExtent().duration), 60);
    EXPECT_TRUE(root->testFoldFlag(0x10000));
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(secs(1)), 5.0) << "the key 2 s in lands 1 s in";
    // The key at 0 stays where it is, since scaling starts from the effect's beginning.
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(secs(0)), 1.0);
}

TEST_F(QVSceneTimeEditTest, RetimingFromAnEmptyExtentShiftsTheKeys)
{
    auto* folder = new QVChannelFolder(nullptr, KWString("folder"), nullptr, 20010, 0);
    auto* a = new QVChannelDouble(0.0, KWString("a"), folder, 20011, 0);
    keyAt(a, 10, 1.0);
    keyAt(a, 20, 2.0);
    auto* b = new QVChannelDouble(0.0, KWString("b"), folder, 20012, 0);
    keyAt(b, 10, 3.0);
    auto* skipped = new QVChannelDouble(0.0, KWString("skipped"), folder, 20013, 0);
    // This flag keeps a channel out of the retiming, so its key must still be at frame 10
    // afterwards.
    skipped->setFlag(kQVChannelFlagNotRetimed);
    keyAt(skipped, 10, 4.0);

    struct Case {
        double ratio;
        double atFrame;
        double expected;
    };
    // A ratio of 2 from 0 to 0 maps 10 → 20 and 20 → 40; the keys must not
    // land on each other while moving. A ratio that is not finite shifts.
    scene->retimeAllKeyframes(folder, 2.0, kCMTimeZero, kCMTimeZero);
    EXPECT_DOUBLE_EQ(a->getValueAsDouble(frames(20)), 1.0);
    EXPECT_DOUBLE_EQ(a->getValueAsDouble(frames(40)), 2.0);
    // The first key lands on frame 20, where the second one stood before it went to 40. A count of
    // two shows that neither replaced the other.
    EXPECT_EQ(a->getNumberOfKeyframes(), 2u);
    EXPECT_DOUBLE_EQ(skipped->getValueAsDouble(frames(10)), 4.0);
    EXPECT_TRUE(skipped->hasKeypointAt(frames(10)));

    // None of these ratios can scale: zero would pile the keys onto one frame and a negative one
    // would reverse their order. Each call moves the key by the distance between the two starts
    // instead, here 5 - 0 = 5 frames.
    for (double ratio : {std::nan(""), double(INFINITY), 0.0, -1.0}) {
        SCOPED_TRACE(ratio);
        const CMTime before = frames(0);
        // A single channel is accepted in place of a folder. Its key goes from 20 to 25, 30, 35
        // and 40 over the four calls.
        scene->retimeAllKeyframes(b, ratio, before, frames(5));
        EXPECT_EQ(b->getNumberOfKeyframes(), 1u);
    }
    EXPECT_TRUE(b->hasKeypointAt(frames(40))) << "doubled to 20, then four shifts by five frames, never scaled";
    // The folder has no parent, so the test deletes it. The channels were built into it and are
    // not deleted separately.
    delete folder;
}

TEST_F(QVSceneTimeEditTest, HeadAndTailFallBackToThePlayRange)
{
    // Nothing is selected yet, so head and tail come from this range: 30 to 30 + 60 - 1 = 89.
    scene->setPlayRange(KWTimeRange(frames(30), frames(60)));
    EXPECT_EQ(frameOf(scene->headOfSelectedObjects()), 30);
    EXPECT_EQ(frameOf(scene->tailOfSelectedObjects()), 89);

    TestNode* early = addRoot("early", 0, 30);
    // Placed a second time, now from -30 to 29, to give the selection a head before the scene's
    // start.
    place(early, frames(-30), frames(60));
    TestNode* late = addRoot("late", 200, 30);
    scene->selectObject(early, false, true);
    scene->selectObject(late, true, true);
    EXPECT_EQ(frameOf(scene->headOfSelectedObjects()), 0) << "clamped to the scene's start";
    // The latest last frame of the selected objects: 200 + 30 - 1 = 229.
    EXPECT_EQ(frameOf(scene->tailOfSelectedObjects()), 229);
    scene->gotoTailOfSelectedObjects();
    EXPECT_EQ(frameOf(scene->getCurrentTime()), 229);
    // The play range commands take no notice of the selection, which is still there.
    scene->gotoHeadOfPlayRange();
    EXPECT_EQ(frameOf(scene->getCurrentTime()), 30);
    scene->gotoTailOfPlayRange();
    EXPECT_EQ(frameOf(scene->getCurrentTime()), 89);
}

std::vector<std::int64_t> markerFrames(const QVChannelObjectRoot* root)
{
    std::vector<std::int64_t> out;
    // A root without a marker set counts as having no markers, so callers get an empty list rather
    // than a null to check.
    if (const QVTimeMarkerSet* set = root->getTimeMarkers())
        for (const QVTimeMarker& marker : *set)
            out.push_back(frameOf(marker.range.start));
    return out;
}

TEST_F(QVSceneTimeEditTest, MarkersGoOnTheSelectedObjectsInTheirLocalTime)
{
    TestNode* node = addRoot("node", 60, 60);
    scene->selectObject(node, false, true);
    scene->createMarker(frames(90));
    scene->createMarker(frames(90));
    // Scene frame 90 is frame 90 - 60 = 30 in the node's local time. The second call at the same
    // frame leaves one marker, not two.
    EXPECT_EQ(markerFrames(node->getRootChannel()), std::vector<std::int64_t>{30});
    EXPECT_EQ(lastUndoName(), localized("Undo Marker Add"));
    EXPECT_EQ(undo().undoCount(), 1u) << "both records in the step of the event";

    // Outside every selected object's range: no marker anywhere.
    scene->createMarker(frames(200));
    EXPECT_EQ(markerFrames(node->getRootChannel()), std::vector<std::int64_t>{30});
    // The node covers 60 to 119, so frame 200 misses it. While something is selected, the marker
    // does not fall back to the project.
    EXPECT_TRUE(markerFrames(scene->getRootChannel()).empty());

    // Nothing selected: a project marker in scene time.
    scene->clearSelection();
    scene->createMarker(frames(200));
    EXPECT_EQ(markerFrames(scene->getRootChannel()), std::vector<std::int64_t>{200});
    EXPECT_TRUE(window.getDocument()->isNotificationPending(0x400));
}

} // namespace
} // namespace qvcommandtest
