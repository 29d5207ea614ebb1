// Bar drags and range edits of the timeline on a small scene at 30 fps: how
// far each kind of drag may go (the media, the scene, one frame at least),
// what a step of +5 or -5 frames writes into the objects, that a slip keeps
// keyframes in place, that trimming an effect rescales its keyframes, that a
// scale drag retimes, and splitting, deleting and inserting time, each
// undone and redone with the project written byte for byte as before and
// after.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Contourkit/QVChannelShape.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <paramlink/QVChannelFlags.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/QVTimelineMenuBoxes.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVTimelineView.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVKeyframe.h>
#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>
#include <ui/Menu.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <functional>
#include <vector>
#include <sstream>
#include <string>

namespace timelinedrags_test {

using qvcommandtest::frameOf;
using qvcommandtest::kImageElementClass;

// A time of n frames on a scale of 30, so one unit is one frame of the scene and the comparisons
// stay exact.
CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }
// The end is exclusive: a span of 90 from 0 covers the frames 0 to 89.
KWTimeRange span(std::int64_t start, std::int64_t length) { return KWTimeRange(frames(start), frames(length)); }

/// The view with its gesture state reachable: the base view maps one pixel
/// to one frame, so a drag of x points is a delta of x frames.
class DragView : public QVTimelineView {
public:
    using QVTimelineView::_moving;
    using QVTimelineView::_startRange;
    using QVTimelineView::applyBarRules;
    using QVTimelineView::_dropRange;
    using QVTimelineView::_timeScale;
    using QVTimelineView::_loopDuration;
    /// A press on the end edge of `roots` with Option and Shift held.
    bool pressEndWithOptionShift(const QVTimelineRootSet& roots, const KWTimeRange& barRange)
    {
        // Sets by hand the state a mouse press would have left behind. It has to be in place
        // before applyBarRules, which reads the gesture's mode and may add the shortcut bit to it.
        _moving = kQVTimelineMoveEnd;
        _startRange = barRange;
        _slipping = 1;
        _shortcutting = 1;
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.modifierFlags = ui::kOptionKeyMask | ui::kShiftKeyMask;
        // The answer says whether the press starts a gesture at all.
        return applyBarRules(e, roots, true, barRange);
    }
    void press(std::uint32_t mode, const QVTimelineRootSet& roots, const KWTimeRange& barRange,
               bool retime = true, const KWTimeRange* edgeRange = nullptr)
    {
        // Mode, start range and undo name are set before the roots are gathered, because the
        // gathering depends on the mode: a scale drag, for one, leaves effects out.
        _moving = mode;
        _startRange = barRange;
        _captureName = "Timeline Undo Slip";
        // The fixed switches mean, in order: carry keyframes, take linked objects along, and do
        // not apply the edge range to those linked objects.
        initializeDraggingRoots(roots, edgeRange, true, true, false, retime);
    }
    /// A press that gathers with every switch given (no keyframe carrying).
    void gather(std::uint32_t mode, const QVTimelineRootSet& roots, const KWTimeRange* range, bool doLinked,
                bool useRangeForLinked)
    {
        _moving = mode;
        _captureName = "Timeline Undo Slip";
        // The first `false` leaves keyframes out and the last switches retiming off, so the tests
        // of who moves see the gathering rules and nothing else.
        initializeDraggingRoots(roots, range, false, doLinked, useRangeForLinked, false);
    }
    void release()
    {
        // Closes the gesture's undo step, then forgets the records and the mode. It writes nothing
        // into the objects, so the last moveRoots has to come before it.
        closeGestureCapture();
        _draggingRoots.clear();
        _moving = 0;
    }
    /// A keyframe drag from x = `from` (one point is one frame here).
    void pressKeyframes(std::uint32_t mode, double from)
    {
        _moving = mode;
        // The name has to fit the mode, since tests read it back as the undo action's name.
        _captureName = mode == kQVTimelineSqueezeKeyframes ? "Timeline Undo Squeezing Keyframes"
                                                            : "Timeline Undo Moving Keyframes";
        // The three points start out equal, so the first step is measured from the press and not
        // from a point left over from an earlier drag.
        _startingLocation = _currentLocation = _lastLocation = ui::Point{from, 0};
    }
    /// One point a frame for the marker images too (the scene runs at 30).
    double getPixelsPerSecond() const override { return 30; }
    /// A press on a marker of the root's bar (its rectangle `bar`) at x.
    bool pressMarker(QVChannelObjectRoot* root, double x, const ui::Rect& bar)
    {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        // A marker hit answers with the drag mode and a miss with 0. The mode is stored below as
        // it comes, so dragMarker continues with what the hit test chose.
        const int answer = checkForMarkerSelected(e, root, root->getTimeOffset(), ui::Point{x, 5}, bar);
        if (answer == 0)
            return false;
        setDragMarker(root, bar);
        _moving = static_cast<std::uint32_t>(answer);
        // A height of 5 lies inside the bars of height 20 that the marker test uses.
        _startingLocation = _currentLocation = ui::Point{x, 5};
        return true;
    }
    void dragMarkerTo(double x, bool release)
    {
        ui::Event e;
        e.type = release ? ui::EventType::leftMouseUp : ui::EventType::leftMouseDragged;
        e.clickCount = 1;
        _currentLocation = ui::Point{x, 5};
        // The flag word tells a step (0x200) from the release (0x400) and has to agree with the
        // event type set above.
        dragMarker(&e, _currentLocation, release ? 0x400 : 0x200);
        if (release)
            this->release();
    }
    /// One pointer step to x (flags 4), or the release there (flags 8).
    void dragKeyframesTo(double x, bool release)
    {
        // The old position has to be saved before it is overwritten, or the step would seem to
        // have no length.
        _lastLocation = _currentLocation;
        _currentLocation = ui::Point{x, 0};
        // The mode stored by pressKeyframes selects the handler, so a drag has to begin with that
        // press.
        if (_moving == kQVTimelineSqueezeKeyframes)
            dragSqueezeKeyframes(_currentLocation, release ? 0x8 : 0x4);
        else
            dragKeyframes(_currentLocation, release ? 0x8 : 0x4);
        if (release)
            this->release();
    }
};

class TimelineDragsTest : public qvcommandtest::SceneCommandTest {
protected:
    void SetUp() override
    {
        movie = make<QVSceneNode>(kImageElementClass, "Movie");
        scene->addRootNode(movie);
        place(movie, frames(0), frames(90));
        still = make<QVSceneNode>(kImageElementClass, "Still");
        scene->addRootNodeAfter(still, movie);
        place(still, frames(100), frames(30));
        view.setWindowDocument(&window);
        // Building the objects leaves undo actions behind. Dropping them lets the tests count
        // steps from zero.
        undo().removeAllActions();
    }

    // Null when the node's root channel is of another type. The extent helper below dereferences
    // the result, so it is for nodes that have an object root.
    QVChannelObjectRoot* root(QVSceneNode* node) { return dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()); }
    KWTimeRange extent(QVSceneNode* node) { return root(node)->getTimeExtent(); }

    static QVChannel* valueChannel(QVSceneNode* node)
    {
        // Takes the first value channel that is not locked, in the folder's flattened order, or
        // null. The movie and the still are of the same class, so the search finds matching
        // channels in both, which the paste test relies on.
        for (QVChannelBase* channel : node->getPropertiesFolder().getAllDescendantsFlattened())
            if (auto* value = dynamic_cast<QVChannel*>(channel); value && !value->isLocked(true))
                return value;
        return nullptr;
    }

    std::string xml()
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, int(QVDocument::kCurrentMajorVersion), int(QVDocument::kCurrentMinorVersion));
        window.getDocument()->writeTo(stream);
        // The stream is closed before the text is read, so the comparison gets the finished
        // document.
        stream.close();
        return out.str();
    }

    /// Does the edit as one step, then undoes and redoes it, comparing the
    /// written project with the one before and after.
    void roundTrip(const char* what, const std::function<void()>& change)
    {
        SCOPED_TRACE(what);
        // Ends whatever group is still open, so that the change cannot merge into an earlier step
        // and spoil the count.
        undo().closeEventGroup();
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        change();
        // Closes the step before the undo, which then takes the whole change back at once.
        undo().closeEventGroup();
        const std::string after = xml();
        // Without this check an edit that did nothing would pass the two comparisons after undo
        // and redo.
        EXPECT_NE(before, after) << "the edit changed nothing";
        EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
        undo().undo();
        EXPECT_EQ(xml(), before) << "undo";
        // The redo leaves the edited state in place, so code after a roundTrip goes on with the
        // change made.
        undo().redo();
        EXPECT_EQ(xml(), after) << "redo";
    }

    /// The scene's top-level nodes whose name starts with `prefix`, by start.
    std::vector<QVSceneNode*> named(const std::string& prefix)
    {
        std::vector<QVSceneNode*> nodes;
        for (QVSceneNode* node : scene->getRootNodes())
            if (node && node->getRootChannel() && node->getRootChannel()->getName().toUTF8().rfind(prefix, 0) == 0)
                nodes.push_back(node);
        // Ordering by start time puts the pieces of a split in timeline order, whatever order the
        // scene holds them in.
        std::sort(nodes.begin(), nodes.end(), [this](QVSceneNode* a, QVSceneNode* b) {
            return CMTimeCompare(extent(a).start, extent(b).start) < 0;
        });
        return nodes;
    }

    /// The top-level objects the view drags, by name in scene order.
    std::vector<std::string> moving()
    {
        std::vector<std::string> names;
        // Looks at top-level nodes only, so objects inside a group do not turn up in this list.
        for (QVSceneNode* node : scene->getRootNodes())
            if (node && root(node) && view.isRootMoving(root(node)))
                names.push_back(root(node)->getName().toUTF8());
        return names;
    }

    static void link(QVSceneNode* a, QVSceneNode* b)
    {
        // A link needs the IDs on both sides and the fold flag on both roots. The flag can be
        // switched off while the IDs stay, which the linked-drag test uses.
        a->addLinkedID(b->getInstanceID());
        b->addLinkedID(a->getInstanceID());
        a->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
        b->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
    }

    DragView view;
    QVSceneNode* movie = nullptr;
    QVSceneNode* still = nullptr;
};

TEST(QVTimelineDragRules, EachModeStopsAtItsLimits)
{
    // Media 0-89 (90 frames), bar 10-39, scene 0-299, no loop (the bar's own duration).
    const KWTimeRange media = span(0, 90);
    // The bar covers frames 10 to 39. A slip may therefore go from -50, where the media's end at
    // 90 meets the bar's end at 40, to +10, where the media's start meets the bar's start.
    const KWTimeRange bar = span(10, 30);
    const KWTimeRange sceneRange = span(0, 300);
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::int64_t delta;
        // In the table 0x2 frees the start edge from the media's limit and 0x4 frees the end edge.
        std::uint32_t durationFlags;
        std::int64_t expected;
    };
    // The whole-bar mode 0x3400 is made up of the slip bit 0x400, the start-edge bit 0x1000 and
    // the end-edge bit 0x2000. A whole bar keeps one frame in the scene: +289 puts its first frame
    // on 299, and -39 puts its last frame on 0.
    const Case cases[] = {
        {"slip right within the media", 0x400, -5, 0, -5},
        {"slip stops where the media's first frame meets the bar's start", 0x400, 20, 0, 10},
        {"slip stops where the media's last frame meets the bar's end", 0x400, -80, 0, -50},
        {"whole bar moves freely inside the scene", 0x3400, 100, 0, 100},
        {"whole bar keeps its first frame on the scene's last", 0x3400, 400, 0, 289},
        {"whole bar keeps its last frame on the scene's first", 0x3400, -100, 0, -39},
        {"start edge within the bar", 0x1000, 5, 0, 5},
        {"start edge stops on the bar's last frame", 0x1000, 50, 0, 29},
        {"start edge no earlier than the media's first frame", 0x1000, -20, 0, -10},
        {"start edge before the media when the duration is free", 0x1000, -20, 0x2, -20},
        {"start edge before the media in a scale drag", 0x1001000, -20, 0, -20},
        {"end edge within the media", 0x2000, 5, 0, 5},
        {"end edge stops on the bar's start", 0x2000, -50, 0, -29},
        {"end edge no later than the media's last frame", 0x2000, 70, 0, 50},
        {"end edge past the media when the duration is free", 0x2000, 70, 0x4, 70},
        {"end edge past the media in a scale drag", 0x1002000, 70, 0, 70},
        {"another mode passes the delta", 0x4000, 33, 0, 33},
    };
    for (const Case& c : cases) {
        // An edge drag leaves at least one frame: the start stops at 10 + 29 = 39, and the end at
        // a length of 30 - 29 = 1. Against the media the start stops at -10 and the end at +50,
        // where it reaches 90.
        const CMTime d = QVTimelineView::validMove(c.mode, frames(c.delta), media, bar, bar.duration, c.durationFlags,
                                                   sceneRange, frames(1));
        EXPECT_EQ(frameOf(d), c.expected) << c.what;
    }
}

TEST(QVTimelineDragRules, RecordsConvertNaturalDurationsAboveOneFrame)
{
    const KWTimeRange bar = span(0, 30);
    // The media's length is divided by the speed: 90 / 0.5 = 180 frames.
    const QVTVRootDrag halfSpeed(frames(0), frames(90), bar, 0.5, bar.duration, frames(1));
    EXPECT_EQ(frameOf(halfSpeed.naturalDuration), 180) << "played at half speed the media lasts twice as long";
    // Converted like the others, one frame at half speed would become two.
    const QVTVRootDrag oneFrame(frames(0), frames(1), bar, 0.5, bar.duration, frames(1));
    EXPECT_EQ(frameOf(oneFrame.naturalDuration), 1) << "one frame is kept unconverted";
    // An invalid duration has to stay invalid through the conversion, so that it is not taken for
    // a real length.
    const QVTVRootDrag none(frames(0), kCMTimeInvalid, bar, 2.0, bar.duration, frames(1));
    EXPECT_FALSE(CMTIME_IS_VALID(none.naturalDuration));
}

TEST_F(TimelineDragsTest, StepsOfFiveFramesPerMode)
{
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::int64_t delta;
        // A whole-bar move shifts offset and start together. An edge drag changes start or
        // duration and leaves the offset at 100, so the content does not slide.
        std::int64_t offset, start, duration;
    };
    // The still at 100-129 (a still's duration is free: its media limits
    // do not apply; the move rules' table holds them).
    const Case cases[] = {
        {"whole bar right", 0x3400, 5, 105, 105, 30},
        {"whole bar left", 0x3400, -5, 95, 95, 30},
        {"start edge right", 0x1000, 5, 100, 105, 25},
        {"start edge left: a still's duration is free", 0x1000, -5, 100, 95, 35},
        {"end edge left", 0x2000, -5, 100, 100, 25},
        {"end edge right: a still's duration is free", 0x2000, 5, 100, 100, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the still back to 100 to 129, because the previous row has moved or trimmed it.
        place(still, frames(100), frames(30));
        view.press(c.mode, {root(still)}, extent(still));
        ASSERT_TRUE(view.isRootMoving(root(still)));
        EXPECT_FALSE(view.isRootMoving(root(movie))) << "only the pressed object moves";
        // The delta counts from the press and not from the last step. Passing 5 here and again in
        // the closing call moves the object by 5, not by 10.
        view.moveRoots(frames(c.delta), 0x800);
        view.moveRoots(frames(c.delta), 0x1000);
        view.release();
        EXPECT_EQ(frameOf(root(still)->getTimeOffset()), c.offset);
        EXPECT_EQ(frameOf(extent(still).start), c.start);
        EXPECT_EQ(frameOf(extent(still).duration), c.duration);
        // The drop range can still be read after the release, which clears the records and the
        // mode but not this range.
        EXPECT_EQ(frameOf(view.getDropRange().start), c.start) << "the drag tip's range";
        undo().closeEventGroup();
    }
}

TEST_F(TimelineDragsTest, TwoBarsDraggedLeftStopEachAtTheSceneStart)
{
    view.press(0x3400, {root(movie), root(still)}, extent(still));
    // The limit is worked out for each object. The movie at 0 to 89 can go back 89 frames before
    // just its last frame is left on frame 0, while the still goes the full 110, from 100 to -10.
    view.moveRoots(frames(-110), 0x1000);
    view.release();
    EXPECT_EQ(frameOf(extent(movie).start), -89) << "its last frame on the scene's first";
    EXPECT_EQ(frameOf(extent(still).start), -10) << "the other follows the pointer";
    EXPECT_EQ(frameOf(view.getDropRange().start), -10) << "the drop range follows the larger move";
}

TEST_F(TimelineDragsTest, SlipKeepsKeyframesWhereTheyAreInTheTimeline)
{
    QVChannel* channel = valueChannel(movie);
    ASSERT_NE(channel, nullptr);
    channel->getCurve()->setKeyframe(frames(10), 0.0);
    channel->getCurve()->setKeyframe(frames(20), 1.0);
    // The movie shows media from frame 20 of 90 over the bar 40-69.
    place(movie, frames(20), frames(90));
    // The extent is set after the placement, because placing gave the object a bar of 90 frames
    // and the slip needs a shorter bar than its media.
    root(movie)->setTimeExtent(span(40, 30), true);
    // Taken before the gesture, as the slip changes the offset that this conversion goes through.
    const CMTime press10 = channel->localToGlobalTime(frames(10));
    view.press(0x400, {root(movie)}, extent(movie));
    auto& record = *view.draggingRoots().at(root(movie)->getID());
    // Gives the record 90 frames of media by hand. From offset 20 they run to 109, so the bar at
    // 40 to 69 has room for a slip of five frames to the left.
    record.naturalDuration = frames(90);
    EXPECT_EQ(record.keyframes.size(), 2u) << "a slip carries the object's keyframes";
    view.moveRoots(frames(-5), 0x1000);
    view.release();
    EXPECT_EQ(frameOf(root(movie)->getTimeOffset()), 15) << "the content moved";
    EXPECT_EQ(extent(movie), span(40, 30)) << "the bar stayed";
    const auto keys = channel->getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    // The offset falls from 20 to 15, so the keyframe's local time has to rise by five frames to
    // stay at the same place in the timeline. Without that it would travel with the content.
    EXPECT_EQ(channel->localToGlobalTime(keys[0].time), press10) << "keyframe time in the timeline kept";
}

TEST_F(TimelineDragsTest, TrimmingAnEffectsEndByHalfRescalesItsKeyframes)
{
    QVFactory* factory = _app.factories->findFactory(KWUUID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u});
    ASSERT_NE(factory, nullptr) << "the effect factory";
    auto* effect = new QVEffect(factory, KWString("Effect"), 0);
    ASSERT_TRUE(movie->addEffect(effect, nullptr));
    auto* effectRoot = dynamic_cast<QVChannelObjectRoot*>(effect->getRootChannel());
    ASSERT_NE(effectRoot, nullptr);
    effectRoot->setTimeOffset(frames(0), true);
    effectRoot->setTimeExtent(span(0, 60), true);
    // Adds a channel of the test's own to the effect, so the test does not depend on which
    // parameters the effect brings along.
    QVChannel* channel = new QVChannelDouble(0.0, KWString("amount"), effectRoot, 9001, 0);
    channel->getCurve()->setKeyframe(frames(20), 0.0);
    channel->getCurve()->setKeyframe(frames(40), 1.0);
    view.press(0x2000, {effectRoot}, span(0, 60), true);
    ASSERT_EQ(view.draggingRoots().at(effectRoot->getID())->keyframes.size(), 2u)
        << "a trimmed effect carries its keyframes";
    // The end moves from 60 to 30, a factor of one half. The keyframe times are scaled by it, so
    // 20 and 40 become 10 and 20 and keep their share of the effect's length.
    view.moveRoots(frames(-30), 0x1000);
    view.release();
    EXPECT_EQ(effectRoot->getTimeExtent(), span(0, 30));
    const auto keys = channel->getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(frameOf(keys[0].time), 10) << "20 of 60 frames becomes 10 of 30";
    EXPECT_EQ(frameOf(keys[1].time), 20);
}

TEST_F(TimelineDragsTest, AnEffectGetsNoRecordInAScaleDragButOneInATrim)
{
    QVFactory* factory = _app.factories->findFactory(KWUUID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u});
    ASSERT_NE(factory, nullptr) << "the effect factory";
    auto* effect = new QVEffect(factory, KWString("Effect"), 0);
    ASSERT_TRUE(movie->addEffect(effect, nullptr));
    auto* effectRoot = dynamic_cast<QVChannelObjectRoot*>(effect->getRootChannel());
    ASSERT_NE(effectRoot, nullptr);
    effectRoot->setTimeExtent(span(0, 60), true);
    // The scale bit is what makes the difference: the same end-edge drag without it takes the
    // effect.
    view.press(0x1002000, {effectRoot}, span(0, 60), true);
    EXPECT_FALSE(view.isRootMoving(effectRoot)) << "a scale drag leaves an effect out";
    // Ends the first gesture before the second press, so the later check sees a record made by
    // that press.
    view.release();
    view.press(0x2000, {effectRoot}, span(0, 60), true);
    EXPECT_TRUE(view.isRootMoving(effectRoot)) << "a trim takes it";
    view.release();
}

TEST_F(TimelineDragsTest, AScaleDragToHalfTheLengthDoublesTheTimeScale)
{
    // A scale drag needs an object that can be retimed; for any other the expectations below would
    // mean nothing.
    if (!QVRetimingUtil::CanRetimeSimple(root(still)))
        GTEST_FAIL() << "an image element retimes simply";
    // The factor is compared with the scale found at the start, so the test does not assume that
    // this is 1.
    const double scale = QVRetimingUtil::GetTimeScale(root(still));
    view.press(0x1002000, {root(still)}, extent(still), false);
    // 15 frames off a length of 30 leave 15. The same content in half the time means 30 / 15 = 2
    // times the scale.
    view.moveRoots(frames(-15), 0x1000);
    view.release();
    EXPECT_EQ(frameOf(extent(still).duration), 15);
    EXPECT_DOUBLE_EQ(QVRetimingUtil::GetTimeScale(root(still)), scale * 2.0);
    // The view keeps the scale it worked out, and the drag tip shows it, so it has to agree with
    // what was written into the object.
    EXPECT_DOUBLE_EQ(view.lastTimeScale(), scale * 2.0);
}

TEST_F(TimelineDragsTest, OptionShiftOnAnEndEdgeLoopsTheObjectInTheGesturesOwnUndoStep)
{
    struct Case {
        const char* what;
        int remap;
        // In this table 0 stops at the end and 1 loops.
        int endCondition;
        bool pressed;        // the press starts a gesture
        int endConditionAfter;
        bool captured;       // the press opened the gesture's undo step
    };
    // The first two rows both start the gesture, but an object that loops already has nothing to
    // change, so no undo step is opened for it. A time remap refuses the shortcut and leaves the
    // end condition alone.
    const Case cases[] = {
        {"stops at its end", 0, 0, true, 1, true},
        {"loops already", 0, 1, true, 1, false},
        {"a time remap", 1, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRetimingUtil::SetTimeRemap(root(still), c.remap);
        QVRetimingUtil::SetEndCondition(root(still), c.endCondition);
        undo().closeEventGroup();
        // The setup itself changes the object. Its actions are dropped so that the count further
        // down covers the gesture alone.
        undo().removeAllActions();
        EXPECT_EQ(view.pressEndWithOptionShift({root(still)}, extent(still)), c.pressed);
        // The mode is read before the release, which resets it to 0.
        EXPECT_EQ((view._moving & kQVTimelineShortcutEndCondition) != 0, c.pressed);
        EXPECT_EQ(QVRetimingUtil::GetEndCondition(root(still)), c.endConditionAfter);
        EXPECT_EQ(view.captureOpen(), c.captured);
        if (c.captured) {
            // The press switches looping on without giving it a length.
            EXPECT_EQ(frameOf(QVRetimingUtil::GetLoopDuration(root(still))), 0) << "no loop yet";
        }
        view.release();
        undo().closeEventGroup();
        EXPECT_EQ(undo().undoCount(), c.captured ? 1u : 0u);
        if (c.captured) {
            undo().undo();
            // The end condition was changed by the press, inside the gesture's capture, so undoing
            // the gesture restores it as well.
            EXPECT_EQ(QVRetimingUtil::GetEndCondition(root(still)), 0) << "undone with the gesture";
        }
    }
}

TEST_F(TimelineDragsTest, TheDragTipSaysWhatTheModeChanges)
{
    // The bar started at 100 for 30 frames and is now at 110 for 20.
    view._startRange = span(100, 30);
    // The shift is the difference of the starts, 110 - 100 = 10, in each mode, the end edge
    // included, although both ranges end at 130. The end shown is the last frame covered, 110 + 20
    // - 1 = 129.
    view._dropRange = span(110, 20);
    view._timeScale = 1.5;
    view._loopDuration = frames(12);
    QVTimecodeFormatter times;
    QVTimecodeFormatter durations;
    durations.setIsDuration(true);
    // Times and durations go through separate formatters because a time has the first frame number
    // added and a duration has not.
    const auto t = [&](double n) { return times.stringForObjectValue(n).value_or(""); };
    const auto d = [&](double n) { return durations.stringForObjectValue(n).value_or(""); };
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::string tip;
    };
    const Case cases[] = {
        {"scale", 0x1002000, "Speed 150%   End " + t(129) + "   Shift " + d(10)},
        {"loop", 0x8002000, "End " + t(129) + "   Duration " + d(20) + "   Loop " + d(12)},
        {"whole bar", 0x3400, "Start " + t(110) + "   End " + t(129) + "   Shift " + d(10)},
        {"slip", 0x400, "Start " + t(110) + "   End " + t(129) + "   Shift " + d(10)},
        {"start", 0x1000, "Start " + t(110) + "   Duration " + d(20) + "   Shift " + d(10)},
        {"end", 0x2000, "End " + t(129) + "   Duration " + d(20) + "   Shift " + d(10)},
        {"keyframes", kQVTimelineMoveKeyframes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tip is built from the mode and the four values set above, so no press is needed.
        view._moving = c.mode;
        EXPECT_EQ(view.dragTipText(), c.tip);
    }
    // Back to no gesture, as the mode was set without a press that a release would end.
    view._moving = 0;
}

/// The selection of a nudge named outright (the base view lists no rows).
class NudgeView : public DragView {
public:
    // The nudge asks for this selection, whereas a drag works on the roots given to its press. The
    // test below keeps the two apart by choosing different objects.
    QVTimelineRootSet selection;
    void getSelectedRoots(QVChannelFolder*, QVTimelineRootSet* roots) const override
    {
        // Adds to the caller's set without clearing it, and accepts a null set.
        if (roots)
            roots->insert(selection.begin(), selection.end());
    }
};

TEST_F(TimelineDragsTest, ANudgeMovesTheSelectionByItsDeltaButNotDuringAGesture)
{
    NudgeView nudging;
    nudging.setWindowDocument(&window);
    nudging.selection = {root(still)};
    nudging.press(0x3400, {root(movie)}, extent(movie));
    // A nudge during a drag has to do nothing. It would need the same records and mode as the
    // running gesture and would replace them.
    nudging.nudgeBy(frames(5));
    EXPECT_EQ(frameOf(extent(still).start), 100) << "the running drag's roots stay its own";
    EXPECT_EQ(nudging._moving, 0x3400u);
    // Moving the movie now shows that the drag still holds the records it gathered at the press.
    nudging.moveRoots(frames(2), 0x1000);
    EXPECT_EQ(frameOf(extent(movie).start), 2) << "and it still moves them";
    nudging.release();
    // With the gesture ended the same call goes through and gives one undo step of its own.
    roundTrip("nudge", [&] { nudging.nudgeBy(frames(5)); });
    EXPECT_EQ(frameOf(extent(still).start), 105);
    // A nudge uses the machinery of a drag, so it has to leave no mode behind that would block the
    // next one.
    EXPECT_EQ(nudging._moving, 0u);
}

TEST_F(TimelineDragsTest, AnObjectOfNoExtentMovesLikeAWholeBarAndIsNeverScaled)
{
    place(still, frames(100), frames(0));
    const double scale = QVRetimingUtil::GetTimeScale(root(still));
    // Asks for a scale drag on an object of no length. The ratio of lengths that would give the
    // new scale cannot be formed from a zero duration.
    view.press(0x1002000, {root(still)}, extent(still), false);
    view.moveRoots(frames(5), 0x1000);
    view.release();
    // The end-edge delta shifts the start here, so the object moves from 100 to 105 instead of
    // growing to five frames.
    EXPECT_EQ(frameOf(extent(still).start), 105);
    EXPECT_DOUBLE_EQ(QVRetimingUtil::GetTimeScale(root(still)), scale) << "no division by a zero duration";
}

TEST_F(TimelineDragsTest, LockedObjectsStayBehind)
{
    root(still)->setFlag(0x4);
    // Both objects are handed to the press. The locked one is dropped while the roots are
    // gathered, so the others can still move.
    view.press(0x3400, {root(movie), root(still)}, extent(movie));
    EXPECT_TRUE(view.isRootMoving(root(movie)));
    EXPECT_FALSE(view.isRootMoving(root(still)));
    EXPECT_TRUE(QVTimelineView::anyRootsLocked(root(still), true, false));
    // One locked member is enough for the whole set to count as locked.
    EXPECT_TRUE(QVTimelineView::anyRootsInSetLocked({root(movie), root(still)}, false));
    view.release();
}

TEST_F(TimelineDragsTest, AnEdgeDraggedInARangeTakesTheObjectsOnThatEdgeAndABarEveryObjectTouchingIt)
{
    // The range 100-159 (the pressed still at 100-129 selected with others);
    // the movie at 0-89 lies well before it.
    auto add = [&](const char* name, std::int64_t start, std::int64_t length) {
        QVSceneNode* node = make<QVSceneNode>(kImageElementClass, name);
        scene->addRootNode(node);
        // Placed after joining the scene, as the fixture does with its own objects.
        place(node, frames(start), frames(length));
    };
    add("Before", 70, 30); // ends where the range starts
    add("Late", 130, 30);  // ends where the range ends
    add("After", 160, 10); // starts where the range ends
    add("Far", 161, 10);   // one frame past it
    // The range ends at 160, exclusive. "Before" ends at 100 and "After" starts at 160, so both
    // meet it at a point, while "Far" starts at 161 and misses it by a frame.
    const KWTimeRange range = span(100, 60);
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::vector<std::string> moving;
    };
    // An edge drag takes an object only if the same edge of it coincides with the range's edge.
    // The two modes that move content or the whole bar take whatever the range touches.
    const Case cases[] = {
        {"start edge: only the objects starting with the range", 0x1000, {"Still"}},
        {"end edge: only the objects ending with the range", 0x2000, {"Late"}},
        {"whole bar: every object touching it, both ends included", 0x3400, {"Still", "Before", "Late", "After"}},
        {"slip: the same touching rule", 0x400, {"Still", "Before", "Late", "After"}},
    };
    const QVTimelineRootSet all{root(movie),
                                root(still),
                                root(named("Before")[0]),
                                root(named("Late")[0]),
                                root(named("After")[0]),
                                root(named("Far")[0])};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.gather(c.mode, all, &range, false, false);
        std::vector<std::string> expected = c.moving;
        std::vector<std::string> got = moving();
        // Which objects move is the point here, not their order, so both lists are sorted before
        // they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        view.release();
    }
    // Null means no range at all, so the edge test drops out even for a start-edge drag.
    view.gather(0x1000, all, nullptr, false, false);
    EXPECT_EQ(moving().size(), all.size()) << "without a range every unlocked object is taken";
    view.release();
}

TEST_F(TimelineDragsTest, DraggingOneOfTwoLinkedObjectsTakesItsPartnerAlong)
{
    link(movie, still);
    // The movie's own range, frames 0 to 89. The still at 100 lies outside it, so the last row
    // loses the partner once the range applies to linked objects too.
    const KWTimeRange movieRange = extent(movie);
    struct Case {
        const char* what;
        // The first two are switches of the gathering call; the other two are states of the
        // partner, set before the press.
        bool doLinked, useRangeForLinked, partnerLinkOn, partnerLocked;
        std::vector<std::string> moving;
    };
    const Case cases[] = {
        {"linked: the partner comes along", true, false, true, false, {"Movie", "Still"}},
        {"not asked for linked objects", false, false, true, false, {"Movie"}},
        {"the partner's link switched off", true, false, false, false, {"Movie"}},
        {"a locked partner stays behind", true, false, true, true, {"Movie"}},
        {"the range applied to the partner, which lies outside it", true, true, true, false, {"Movie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state carries over from row to row, so each row sets or clears the link and the lock
        // explicitly.
        if (c.partnerLinkOn)
            root(still)->setFoldFlag(kQVSceneNodeFoldLinked);
        else
            root(still)->resetFoldFlag(kQVSceneNodeFoldLinked);
        root(still)->setFlag(kQVChannelFlagLocked, c.partnerLocked);
        view.gather(0x3400, {root(movie)}, &movieRange, c.doLinked, c.useRangeForLinked);
        // The list comes in scene order, the movie before the still, so it can be compared without
        // sorting.
        EXPECT_EQ(moving(), c.moving);
        view.release();
    }
    // The last rows may leave any state behind; the drag below needs an unlocked, linked partner.
    root(still)->setFlag(kQVChannelFlagLocked, false);
    root(still)->setFoldFlag(kQVSceneNodeFoldLinked);
    undo().removeAllActions();
    roundTrip("drag the movie five frames right", [&] {
        // The still is not in the set given here. It joins through its link, and both objects are
        // written in one undo step.
        view.gather(0x3400, {root(movie)}, nullptr, true, false);
        view.moveRoots(frames(5), 0x800);
        view.moveRoots(frames(5), 0x1000);
        view.release();
    });
    EXPECT_EQ(extent(movie), span(5, 90));
    EXPECT_EQ(extent(still), span(105, 30)) << "its partner moved as far in the same step";
}

TEST_F(TimelineDragsTest, APartnerWithALockedDescendantKeepsTheLinkedObjectBehind)
{
    auto* group = make<QVGroup>(qvcommandtest::kGroupClass, "Group");
    scene->addRootNodeAfter(group, still);
    auto* inner = make<QVSceneNode>(kImageElementClass, "Inner");
    group->addDescendantAfter(inner, nullptr);
    // The lock will sit on this inner object, and the movie is linked with the group around it, so
    // the check has to follow the link first and then go down into the group.
    place(inner, frames(200), frames(30));
    place(group, frames(200), frames(30));
    link(movie, group);
    root(inner)->setFlag(kQVChannelFlagLocked);
    ASSERT_FALSE(root(group)->isLocked(true)) << "the partner itself is not locked";
    // The second argument asks for the linked objects to be checked too; with `false` below, the
    // same movie counts as free.
    EXPECT_TRUE(QVTimelineView::anyRootsLocked(root(movie), true, false)) << "its locked descendant counts";
    EXPECT_FALSE(QVTimelineView::anyRootsLocked(root(movie), false, false)) << "not without the linked check";
    EXPECT_TRUE(QVTimelineView::anyRootsInSetLocked({root(still), root(movie)}, false));
    // Moving the movie without its partner would pull the pair apart, so the movie is left behind.
    // The still has no such link and is not held up by it.
    view.gather(0x3400, {root(movie), root(still)}, nullptr, true, false);
    EXPECT_EQ(moving(), std::vector<std::string>{"Still"}) << "the other selected object still moves";
    view.release();
    root(inner)->setFlag(kQVChannelFlagLocked, false);
    // A second press after the unlock, because who moves is decided at the press.
    view.gather(0x3400, {root(movie), root(still)}, nullptr, true, false);
    EXPECT_EQ(moving(), (std::vector<std::string>{"Movie", "Still", "Group"})) << "unlocked, the partner comes along";
    view.release();
}

TEST_F(TimelineDragsTest, AClickOpensNoUndoStepAndADragOneStep)
{
    view.press(0x3400, {root(still)}, extent(still));
    // Even the closing call of a drag must not open the undo capture while the delta is zero, or a
    // plain click would leave an empty step in the undo list.
    view.moveRoots(frames(0), 0x1000);
    EXPECT_FALSE(view.captureOpen());
    view.release();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), 0u) << "a click records nothing";
    roundTrip("drag", [&] {
        view.press(0x3400, {root(still)}, extent(still));
        view.moveRoots(frames(3), 0x800);
        // 30 is the whole way from the press and includes the 3 of the step before: the still ends
        // at 130, not at 133.
        view.moveRoots(frames(30), 0x1000);
        view.release();
    });
    EXPECT_EQ(frameOf(extent(still).start), 130);
}

TEST_F(TimelineDragsTest, SplitDeleteRippleAndInsertTime)
{
    roundTrip("split at 45", [&] {
        QVTimelineRootSet roots{root(movie)};
        // The root set goes in by pointer and may be changed by the edit, so each edit gets a set
        // of its own.
        ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(45), &roots, false, nullptr, window.getDocument()));
    });
    EXPECT_EQ(extent(movie), span(0, 45)) << "the object keeps 0-44";
    QVSceneNode* copy = nullptr;
    // Searches by name among the nodes that are not the fixture's, because the split does not
    // return the copy it adds.
    for (QVSceneNode* node : scene->getRootNodes())
        if (node != movie && node != still && node->getRootChannel() &&
            node->getRootChannel()->getName().toUTF8().find("Movie") == 0)
            copy = node;
    ASSERT_NE(copy, nullptr) << "a second part in the scene";
    // The copy begins on the frame of the split, so the two parts meet without a gap and without a
    // shared frame.
    EXPECT_EQ(extent(copy), span(45, 45)) << "the copy takes 45-89";

    roundTrip("ripple delete 100-114", [&] {
        QVTimelineRootSet roots{root(still)};
        QVTimelineView::SplitResults results;
        // The still covers 100 to 129. Its part from 100 to 114 is dropped and the part from 115
        // to 129 moves 15 frames back, which leaves 100 to 114.
        QVTimelineView::editingRippleDeleteRange(span(100, 15), &roots, false, nullptr, &results,
                                                 window.getDocument());
        EXPECT_EQ(results.size(), 1u);
    });
    // Looked up by name: what remains after the edit need not be the object that the fixture's
    // pointer names.
    std::vector<QVSceneNode*> stills = named("Still");
    ASSERT_EQ(stills.size(), 1u) << "the piece inside the range is gone";
    EXPECT_EQ(extent(stills[0]), span(100, 15)) << "the part after the range closes the gap";

    roundTrip("insert 15 frames at 0", [&] {
        QVTimelineRootSet roots{root(stills[0])};
        // The inserted time ends well before this object, so the object shifts from 100 to 115 as
        // a whole and is not cut.
        ASSERT_TRUE(QVTimelineView::editingInsertRange(span(0, 15), &roots, false, nullptr, window.getDocument()));
    });
    EXPECT_EQ(extent(stills[0]), span(115, 15)) << "inserting time before an object shifts it";
    EXPECT_EQ(named("Still").size(), 1u) << "and makes no copy";

    roundTrip("delete 30-44 leaving a gap", [&] {
        QVTimelineRootSet roots{root(movie)};
        // The movie holds 0 to 44 by now, so the deleted range is its tail. Just the head is left,
        // and no second piece arises.
        QVTimelineView::editingDeleteRange(span(30, 15), &roots, false, nullptr, window.getDocument());
    });
    EXPECT_EQ(extent(movie), span(0, 30));
}

namespace {

/// Keeps the informative texts of the alerts it is shown.
class AlertLog : public rt::Interaction {
public:
    int runAlert(const rt::Alert& alert) override
    {
        // Keeps the text and answers at once, so an edit that raises an alert runs to its end
        // without a user.
        texts.push_back(alert.informativeText);
        return 0;
    }
    std::vector<std::string> texts;
};

} // namespace

TEST_F(TimelineDragsTest, ASplitPairsEachObjectByWhereTheTimeFalls)
{
    struct Case {
        const char* what;
        std::int64_t at;
        // Which half of the result pair is filled. An object entirely on one side of the time
        // appears as itself on that side, with null on the other.
        bool asFirst;
        bool asSecond;
    };
    // The movie covers 0 to 89. A time of 0 puts it in the second part whole, 89 cuts off its last
    // frame, and 90 is past its end and puts it in the first part whole.
    const Case cases[] = {
        {"at its first frame it is all second part", 0, false, true},
        {"inside its last frame it is cut", 89, true, true},
        {"after its last frame it is all first part", 90, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVTimelineRootSet roots{root(movie)};
        QVTimelineView::SplitResults results;
        QVTimelineView::splitRoots(&roots, frames(c.at), &results, false, nullptr, window.getDocument());
        ASSERT_EQ(results.size(), 1u);
        // The original object keeps the first part, so it is the copy that has to carry the later
        // one.
        EXPECT_EQ(results[0].first, c.asFirst ? root(movie) : nullptr);
        if (c.asFirst && c.asSecond) {
            // A copy takes the part from the time on; it never joined the scene.
            ASSERT_NE(results[0].second, nullptr);
            EXPECT_NE(results[0].second, root(movie));
            EXPECT_EQ(results[0].second->getTimeExtent(), span(c.at, 90 - c.at));
            EXPECT_EQ(extent(movie), span(0, c.at));
            // splitRoots hands the copy back without adding it to the scene, so the test has to
            // delete it. Deleting its manipulator does that.
            delete results[0].second->getManipulator();
            undo().closeEventGroup();
            // Restores the movie's full length, from which the next row starts.
            undo().undo();
        } else {
            EXPECT_EQ(results[0].second, c.asSecond ? root(movie) : nullptr);
        }
        EXPECT_EQ(extent(movie), span(0, 90));
    }

    // One frame after the start the first part is exactly one frame.
    roundTrip("split at 1", [&] {
        QVTimelineRootSet roots{root(movie)};
        // The smallest split that still cuts: frame 1 leaves one frame in front and 89 behind.
        ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(1), &roots, false, nullptr, window.getDocument()));
    });
    const std::vector<QVSceneNode*> parts = named("Movie");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(extent(parts[0]), span(0, 1));
    EXPECT_EQ(extent(parts[1]), span(1, 89));
}

TEST_F(TimelineDragsTest, ALockedObjectInsideAGroupRefusesSplitAndInsertTimeWithTheirAlerts)
{
    auto* group = make<QVGroup>(qvcommandtest::kGroupClass, "Group");
    scene->addRootNodeAfter(group, still);
    auto* inner = make<QVSceneNode>(kImageElementClass, "Inner");
    group->addDescendantAfter(inner, nullptr);
    place(inner, frames(0), frames(60));
    place(group, frames(0), frames(60));
    // The lock is on the child and not on the group that is handed to the edits, so a check of the
    // given roots alone would let the edits through.
    root(inner)->setFlag(kQVChannelFlagLocked);
    undo().removeAllActions();
    AlertLog alerts;
    // The handler is global and gets a pointer to a local object. It has to be removed before the
    // test ends, or later alerts would reach an object that no longer exists.
    rt::Interaction::install(&alerts);
    const std::string before = xml();

    QVTimelineRootSet roots{root(group)};
    EXPECT_FALSE(QVTimelineView::editingSplitAt(frames(30), &roots, false, nullptr, window.getDocument()));
    // Filled again because the refused split had the set by pointer.
    roots = {root(group)};
    EXPECT_FALSE(QVTimelineView::editingInsertRange(span(10, 5), &roots, false, nullptr, window.getDocument()));
    rt::Interaction::install(nullptr);

    // One alert per refused edit, in the order of the calls, each with its own text.
    EXPECT_EQ(alerts.texts, (std::vector<std::string>{localized("Timeline Split Failed Locked Children"),
                                                      localized("Timeline Insert Time Failed Locked Children")}));
    // A refusal has to come before the first change. A half-done edit would show up here even if
    // no undo step had been recorded.
    EXPECT_EQ(xml(), before) << "nothing changed";
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), 0u) << "and no undo step";
}

TEST_F(TimelineDragsTest, DeletingARangeInsideAnObjectLeavesTwoPieces)
{
    roundTrip("delete 30-59", [&] {
        QVTimelineRootSet roots{root(movie)};
        // A range inside the object cuts it twice, at 30 and at 60, and the middle goes. The later
        // piece keeps its place, since this is not the ripple form that closes the gap.
        QVTimelineView::editingDeleteRange(span(30, 30), &roots, false, nullptr, window.getDocument());
    });
    const std::vector<QVSceneNode*> pieces = named("Movie");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(extent(pieces[0]), span(0, 30));
    EXPECT_EQ(extent(pieces[1]), span(60, 30)) << "a gap is left";
}


// --- Keyframes ---------------------------------------------------------------------------------

/// A click's keyframes: those of the channel at the given frames.
QVTimelineKeyframeTimes keyframesAt(QVChannel* channel, std::initializer_list<std::int64_t> at)
{
    // Pairs each keyframe, named by channel and handle, with its time in the timeline. A frame
    // without a keyframe gives handle 0 and is skipped, so the result can be smaller than the list
    // asked for.
    QVTimelineKeyframeTimes keys;
    for (std::int64_t f : at)
        if (const std::uint64_t handle = channel->getKeyframe(frames(f)))
            keys.emplace(QVTimelineKeyframeDrag{channel, handle}, channel->localToGlobalTime(frames(f)));
    return keys;
}

std::vector<std::int64_t> keyframeFrames(QVChannel* channel)
{
    std::vector<std::int64_t> out;
    // Local times in the order of the curve. They equal timeline frames just as long as the
    // object's offset is 0, as it is for the movie.
    for (const auto& key : channel->getCurve()->getKeyframes())
        out.push_back(frameOf(key.time));
    return out;
}

ui::Event clickWith(ui::ModifierFlags flags)
{
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.modifierFlags = flags;
    return e;
}

TEST_F(TimelineDragsTest, KeyframeClicksAddToggleKeepOrReplaceTheSelection)
{
    QVChannel* channel = valueChannel(movie);
    ASSERT_NE(channel, nullptr);
    for (std::int64_t f : {10, 20, 30})
        channel->getCurve()->setKeyframe(frames(f), double(f));
    const auto selected = [&] {
        std::vector<std::int64_t> out;
        // The selection is keyed by channel and handle, so the times are sorted to make the
        // comparison independent of that order.
        for (const auto& [key, time] : *view.draggingKeyframes())
            out.push_back(frameOf(time));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto click = [&](std::initializer_list<std::int64_t> at, ui::ModifierFlags flags) {
        // A fresh set for each click, since the view gets it by pointer.
        QVTimelineKeyframeTimes keys = keyframesAt(channel, at);
        view.updateDraggingKeyframes(&keys, clickWith(flags));
    };
    struct Case {
        const char* what;
        std::initializer_list<std::int64_t> at;
        ui::ModifierFlags flags;
        std::vector<std::int64_t> after;
    };
    // The rows run in sequence and each starts from the selection the previous one left.
    // Reordering them would change what they expect.
    const Case cases[] = {
        {"a plain click selects", {10}, 0, {10}},
        {"Shift adds", {20}, ui::kShiftKeyMask, {10, 20}},
        {"a plain click on a selected one keeps the selection", {20}, 0, {10, 20}},
        {"a plain click elsewhere replaces it", {30}, 0, {30}},
        {"Command adds one not selected", {10}, ui::kCommandKeyMask, {10, 30}},
        {"Command takes a selected one away", {30}, ui::kCommandKeyMask, {10}},
        {"Command on the only selected one leaves none", {10}, ui::kCommandKeyMask, {}},
        {"a click on nothing with Command changes nothing", {}, ui::kCommandKeyMask, {}},
    };
    for (const Case& c : cases) {
        click(c.at, c.flags);
        EXPECT_EQ(selected(), c.after) << c.what;
    }
    // The selection is empty after the table, so this plain click selects both keyframes.
    click({10, 20}, 0);
    ASSERT_TRUE(view.isKeyframeSelected(channel, frames(20)));
    EXPECT_FALSE(view.isKeyframeSelected(channel, frames(30)));
    // A keyframe removed while selected drops out at the next refresh.
    channel->getCurve()->removeValue(frames(20));
    // An empty Shift click adds nothing, but it makes the view check its selection, and the
    // keyframe at 20, which has been removed from the curve, drops out.
    click({}, ui::kShiftKeyMask);
    EXPECT_EQ(selected(), (std::vector<std::int64_t>{10}));
}

TEST_F(TimelineDragsTest, DraggingKeyframesOneFrameApartMovesThemAllWithoutCollidingInOneStep)
{
    QVChannel* channel = valueChannel(movie);
    ASSERT_NE(channel, nullptr);
    // Keyframes on neighbouring frames are the hard case: moving 10 to 11 first would land on the
    // keyframe still standing there and overwrite it. The one in front has to move first.
    for (std::int64_t f : {10, 11, 12})
        channel->getCurve()->setKeyframe(frames(f), double(f));
    QVTimelineKeyframeTimes keys = keyframesAt(channel, {10, 11, 12});
    view.updateDraggingKeyframes(&keys, clickWith(0));
    const auto values = [&] {
        std::vector<double> out;
        for (const auto& key : channel->getCurve()->getKeyframes())
            out.push_back(key.value);
        return out;
    };
    roundTrip("right by one frame, then two", [&] {
        view.pressKeyframes(kQVTimelineMoveKeyframes, 100);
        // 0.4 of a point is 0.4 of a frame and rounds to no movement, so no undo step is opened
        // yet.
        view.dragKeyframesTo(100.4, false);
        EXPECT_FALSE(view.captureOpen()) << "less than half a frame moves nothing";
        view.dragKeyframesTo(101, false);
        EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{11, 12, 13}));
        // Each value names the frame its keyframe came from, so an overwritten or swapped keyframe
        // would show in this list.
        EXPECT_EQ(values(), (std::vector<double>{10, 11, 12})) << "no two keyframes met";
        // Two frames from the press in total, so the step to 101 is not added on top and the
        // result is 12, 13, 14.
        view.dragKeyframesTo(102, true);
    });
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{12, 13, 14}));
    EXPECT_EQ(values(), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(undo().undoActionName(), "Move Keyframes");

    // Back to the left: the press on a selected keyframe refreshes the
    // selection's times and keeps it; the front of the movement moves first
    // there too.
    QVTimelineKeyframeTimes pressed = keyframesAt(channel, {12});
    // One keyframe is pressed, but as it belongs to the selection the other two stay selected.
    // Their stored times have to be taken anew after the last drag, or the next one would start
    // from the old positions.
    view.updateDraggingKeyframes(&pressed, clickWith(0));
    ASSERT_EQ(view.draggingKeyframes()->size(), 3u);
    view.pressKeyframes(kQVTimelineMoveKeyframes, 100);
    // Three frames to the left: 12, 13, 14 become 9, 10, 11. Now the earliest keyframe is the
    // front and has to move first.
    view.dragKeyframesTo(97, true);
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{9, 10, 11}));
    EXPECT_EQ(values(), (std::vector<double>{10, 11, 12}));
}

TEST_F(TimelineDragsTest, SnappingDraggedKeyframesLandsTheNearestOneOnTheSnap)
{
    QVChannel* channel = valueChannel(movie);
    ASSERT_NE(channel, nullptr);
    for (std::int64_t f : {10, 20})
        channel->getCurve()->setKeyframe(frames(f), double(f));
    const auto dragBy = [&](double points, bool snapping) {
        QVTimelineKeyframeTimes keys = keyframesAt(channel, {10, 20});
        view.updateDraggingKeyframes(&keys, clickWith(0));
        // One snap of colour at frame 33, one point a frame here.
        view.snaps().clear();
        // With one point to a frame, distances to this snap in points and in frames are the same
        // number.
        view.snaps().emplace_back(ui::Color{1, 0, 0, 1}, QVTimeSnap::kPoint, frames(33));
        view.setSnapping(snapping);
        view.pressKeyframes(kQVTimelineMoveKeyframes, 100);
        // The drag is left open, because the snap state is read before the release.
        view.dragKeyframesTo(100 + points, false);
    };
    struct Case {
        const char* what;
        double points;
        bool snapping;
        std::vector<std::int64_t> after;
        std::optional<std::int64_t> snappedAt;
    };
    // Twelve frames take 20 to 32, one short of the snap at 33, so the shared delta becomes 13 and
    // both keyframes move by it: 23 and 33. After two frames the nearest keyframe is at 22, eleven
    // points away and out of reach.
    const Case cases[] = {
        {"twelve frames: the keyframe at 20 is one frame from the snap and lands on it", 12, true, {23, 33}, 33},
        {"without snapping the drag keeps its own delta", 12, false, {22, 32}, std::nullopt},
        {"farther than eight points from the snap nothing snaps", 2, true, {12, 22}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dragBy(c.points, c.snapping);
        EXPECT_EQ(keyframeFrames(channel), c.after);
        // Starts with a valid time, so the check relies on the returned flag and not on this value
        // having changed.
        CMTime snapped = kCMTimeZero;
        const bool isSnapped = view.isSnappedAtTime(&snapped);
        EXPECT_EQ(isSnapped, c.snappedAt.has_value());
        if (isSnapped && c.snappedAt) {
            EXPECT_EQ(frameOf(snapped), *c.snappedAt) << "the snapped line stands on the snap";
        }
        view.dragKeyframesTo(100 + c.points, true);
        undo().closeEventGroup();
        // Takes the drag back, so that the next row starts from 10 and 20 again.
        undo().undo();
        EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{10, 20}));
    }
}

TEST_F(TimelineDragsTest, SqueezingKeyframesScalesTheirTimesAboutTheObjectsStart)
{
    QVChannel* channel = valueChannel(movie);
    ASSERT_NE(channel, nullptr);
    for (std::int64_t f : {10, 20})
        channel->getCurve()->setKeyframe(frames(f), double(f));
    QVTimelineKeyframeTimes keys = keyframesAt(channel, {10, 20});
    view.updateDraggingKeyframes(&keys, clickWith(ui::kOptionKeyMask));
    roundTrip("twice as long", [&] {
        // Grabbed at frame 20 and pulled to frame 40: every time doubles.
        view.pressKeyframes(kQVTimelineSqueezeKeyframes, 20);
        // The factor is the pointer's distance from the object's start now over that at the press:
        // 40 / 20 = 2. The times 10 and 20 become 20 and 40.
        view.dragKeyframesTo(40, true);
    });
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{20, 40}));
    EXPECT_EQ(undo().undoActionName(), "Squeeze Keyframes");
    // A press at the object's very start scales nothing.
    view.pressKeyframes(kQVTimelineSqueezeKeyframes, 0);
    // The press is at distance 0 from the start, so no factor can be formed by division, and the
    // keyframes have to stay as they are.
    view.dragKeyframesTo(30, true);
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{20, 40}));
}


TEST_F(TimelineDragsTest, AnObjectMarkerDraggedOnItsBarMovesByWholeFrames)
{
    QVChannelObjectRoot* r = root(movie);
    r->setTimeMarkers(new QVTimeMarkerSet());
    // A marker of zero length at frame 10. The object starts at 0 and a frame is one point, so its
    // image is looked for at x = 10.
    r->getTimeMarkers()->insert(QVTimeMarker(KWTimeRange(frames(10), frames(0)), "m", "", 1, kQVMarkerStandard));
    const ui::Rect bar(0, 0, 300, 20);
    ASSERT_TRUE(view.pressMarker(r, 10, bar)) << "the marker's image at frame 10";
    // One step and then the release, both measured from the press at 10: the marker ends at 15,
    // not at 18.
    view.dragMarkerTo(13, false);
    view.dragMarkerTo(15, true);
    // The marker has to be moved and not copied; a copy would leave two in the set.
    ASSERT_EQ(r->getTimeMarkers()->size(), 1u);
    EXPECT_EQ(frameOf(r->getTimeMarkers()->begin()->range.start), 15);
    EXPECT_EQ(view.markerDragging(), nullptr) << "the release lets the marker go";
}
namespace timelinedrags_test {
TEST_F(TimelineDragsTest, ALayerDraggedIsOneUndoStep)
{
    auto* layer = make<QVGroup>(qvcommandtest::kLayerClass, "Layer");
    scene->addRootNode(layer);
    place(layer, frames(0), frames(60));
    undo().removeAllActions();
    roundTrip("layer drag", [&] {
        // The same path as for an image, now with a layer, which is a group and not a single
        // element. It still has to make one undo step.
        view.press(0x3400, {root(layer)}, extent(layer));
        view.moveRoots(frames(30), 0x800);
        view.moveRoots(frames(30), 0x1000);
        view.release();
    });
    EXPECT_EQ(frameOf(extent(layer).start), 30);
}
TEST_F(TimelineDragsTest, RippleDeletingSelectedObjectsClosesEachGapLatestFirstInOneStep)
{
    QVSceneNode* after = make<QVSceneNode>(kImageElementClass, "After");
    scene->addRootNodeAfter(after, still);
    // Placed behind both deleted objects, so it shows the sum of the two closed gaps: 150 - 30 -
    // 90 = 30.
    place(after, frames(150), frames(30));
    QVTimelineModule module;
    module.setNSDocument(&window);
    scene->clearSelection();
    // The movie is selected first although its gap is closed last, so the order of the edits does
    // not simply follow the selection.
    scene->selectObject(movie, true, false);
    scene->selectObject(still, true, false);
    EXPECT_EQ(module.validateEditCommand("rippleDelete:"), std::optional<bool>(true));
    // Inserting time needs a range to say where and how much; selected objects alone do not enable
    // the command.
    EXPECT_EQ(module.validateEditCommand("insertTime:"), std::optional<bool>(false)) << "no range";
    undo().removeAllActions();
    roundTrip("ripple delete of two objects", [&] { EXPECT_TRUE(module.rippleDelete(nullptr)); });
    EXPECT_EQ(undo().undoActionName(), localized("Timeline Undo Ripple Delete Object"));
    // The gaps 100-129 and 0-89 close, the later first: After moves 120 earlier.
    EXPECT_EQ(extent(after), span(30, 30));
    EXPECT_EQ(named("Movie").size(), 0u);
    EXPECT_EQ(named("Still").size(), 0u);

    // Nothing selected: the timeline owns nothing and passes the command on.
    scene->clearSelection();
    // `false` means that the command was not handled here, which agrees with the disabled state
    // checked next.
    EXPECT_FALSE(module.rippleDelete(nullptr));
    EXPECT_EQ(module.validateEditCommand("rippleDelete:"), std::optional<bool>(false));
}

TEST_F(TimelineDragsTest, RippleDeletingTouchingObjectsOfAGroupClosesOneGapTheLengthOfBoth)
{
    // Two layers of one group at frames 0-59 and 60-89 form one range of 90
    // frames: the layer after them moves 90 frames earlier.
    auto* group = make<QVGroup>(qvcommandtest::kGroupClass, "Group");
    scene->addRootNodeAfter(group, still);
    auto* first = make<QVSceneNode>(kImageElementClass, "First");
    auto* second = make<QVSceneNode>(kImageElementClass, "Second");
    auto* later = make<QVSceneNode>(kImageElementClass, "Later");
    group->addDescendantAfter(first, nullptr);
    group->addDescendantAfter(second, first);
    group->addDescendantAfter(later, second);
    // The group is made long enough to hold its three layers, the last of which ends at 150.
    place(group, frames(0), frames(300));
    place(first, frames(0), frames(60));
    place(second, frames(60), frames(30));
    // Leaves the frames 90 to 119 empty before this layer. Closing the 90 deleted frames takes it
    // to 120 - 90 = 30, so that gap of 30 stays.
    place(later, frames(120), frames(30));
    QVTimelineModule module;
    module.setNSDocument(&window);
    scene->clearSelection();
    scene->selectObject(first, true, false);
    scene->selectObject(second, true, false);
    ASSERT_EQ(module.validateEditCommand("rippleDelete:"), std::optional<bool>(true));
    undo().removeAllActions();
    EXPECT_TRUE(module.rippleDelete(nullptr));
    EXPECT_EQ(extent(later), span(30, 30));
    // The still is at the top level and belongs to another parent, so closing a gap inside the
    // group must not reach it.
    EXPECT_EQ(extent(still), span(100, 30)) << "outside the group nothing moves";
}

TEST_F(TimelineDragsTest, RippleDeleteIsOnlyForUnlockedLayersOfOneParentWithoutMasksOrTracks)
{
    auto* groupA = make<QVGroup>(qvcommandtest::kGroupClass, "A");
    auto* groupB = make<QVGroup>(qvcommandtest::kGroupClass, "B");
    scene->addRootNodeAfter(groupA, still);
    scene->addRootNodeAfter(groupB, groupA);
    auto* a1 = make<QVSceneNode>(kImageElementClass, "A1");
    auto* a2 = make<QVSceneNode>(kImageElementClass, "A2");
    auto* b1 = make<QVSceneNode>(kImageElementClass, "B1");
    groupA->addDescendantAfter(a1, nullptr);
    groupA->addDescendantAfter(a2, a1);
    groupB->addDescendantAfter(b1, nullptr);
    const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
    auto* music = make<QVAudioTrack>(audioTrackClass, "Music");
    scene->addRootNode(music);
    QVTimelineModule module;
    module.setNSDocument(&window);
    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selection;
        bool enabled;
        // Changes to an object that a single row needs. They are left empty in the rows that need
        // none.
        std::function<void()> prepare, restore;
    };
    // Saved before the table, so the mask row can add its bit and then put the exact flags back.
    const std::uint32_t flags = a2->getFlags();
    const Case cases[] = {
        {"two layers of one group", {a1, a2}, true, {}, {}},
        {"layers of two groups", {a1, b1}, false, {}, {}},
        {"two top-level objects", {movie, still}, true, {}, {}},
        {"a mask", {a1, a2}, false, [&] { a2->setFlags(flags | kQVSceneNodeIsMask); }, [&] { a2->setFlags(flags); }},
        {"an audio track", {music}, false, {}, {}},
        {"a locked layer", {a1, a2}, false, [&] { root(a2)->setFlag(kQVChannelFlagLocked); },
         [&] { root(a2)->setFlag(kQVChannelFlagLocked, false); }},
        {"nothing", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling an empty std::function throws, hence the check here and again before the
        // restore.
        if (c.prepare) {
            c.prepare();
        }
        scene->clearSelection();
        for (QVSceneNode* node : c.selection)
            scene->selectObject(node, true, false);
        EXPECT_EQ(module.validateEditCommand("rippleDelete:"), std::optional<bool>(c.enabled));
        // Undone straight after the check, so a mask or a lock does not spill into the next row.
        // EXPECT does not leave the loop, so this runs even when the check fails.
        if (c.restore) {
            c.restore();
        }
    }
}

TEST_F(TimelineDragsTest, ARestoredSelectionSkipsAnObjectThatWasDeleted)
{
    scene->clearSelection();
    scene->selectObject(movie, true, false);
    scene->selectObject(still, true, false);
    std::vector<std::uint32_t> saved;
    // Saves IDs and not pointers, which is what lets a later restore cope with an object that has
    // been deleted in between.
    QVTimelineModule::saveSelection(&saved, scene);
    EXPECT_EQ(saved, (std::vector<std::uint32_t>{root(movie)->getID(), root(still)->getID()}));
    scene->clearSelection();
    // Selects the movie alone, so the deletion takes that one and leaves the still.
    scene->selectObject(movie, true, false);
    scene->deleteSelected(KWString("Delete"), 0);
    // The movie's ID no longer leads to an object. It has to be passed over without giving up on
    // the IDs after it.
    QVTimelineModule::restoreSelection(&saved, scene);
    std::vector<std::string> selected;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        selected.push_back((*it)->getName().toUTF8());
    EXPECT_EQ(selected, std::vector<std::string>{"Still"});
}

} // namespace timelinedrags_test

// --- Context menus and the keyframe clipboard ------------------------------------------------

namespace timelinemenus {

/// Rows of 40 points, one per root it is given, a point a frame.
class MenuView : public QVTimelineView {
public:
    MenuView() : QVTimelineView(ui::Rect(0, 0, 1000, 80)) {}
    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    // Reports the full set of rows whatever rectangle is asked for, so no row is skipped for being
    // out of sight.
    QVTimelineRowRange rowsInRect(const ui::Rect&) const override { return QVTimelineRowRange{0, numberOfRows()}; }
    QVChannelObjectRoot* rootAtRow(int row) const override
    {
        // A row outside the list has no root, which is how a click below the rows comes to hit
        // nothing.
        return row >= 0 && row < numberOfRows() ? rows[static_cast<std::size_t>(row)] : nullptr;
    }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * 40, 1000, 40); }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        // Accepts the root only when a scene node stands behind it, so roots of other kinds, an
        // effect's for example, get no row.
        return root && dynamic_cast<QVSceneNode*>(root->getManipulator()) ? root : nullptr;
    }
    // 30 points a second at 30 frames a second is one point a frame, so the x of a click is a
    // frame number.
    double getPixelsPerSecond() const override { return 30; }
    bool showKeyframes() const override { return true; }

    std::vector<QVChannelObjectRoot*> rows;
};

/// Answers the value pop-up with a number, counting the times it was asked.
class ValueAnswer : public rt::Interaction {
public:
    int runAlert(const rt::Alert&) override { return 0; }
    bool runNumberEntry(double x, double y, double& value) override
    {
        ++asked;
        // The value offered is noted before it is replaced, so a test can tell what the user would
        // have seen.
        shownValue = value;
        where = ui::Point{x, y};
        // Without an answer the entry counts as cancelled and `value` stays untouched.
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    // Filled in by the test in the units shown to the user; empty stands for a cancelled pop-up.
    std::optional<double> answer;
    int asked = 0;
    double shownValue = 0;
    ui::Point where;
};

ui::Event pointerAt(ui::EventType type, double x, double y, int clicks = 1, ui::ModifierFlags flags = 0)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = ui::Point{x, y};
    e.clickCount = clicks;
    e.modifierFlags = flags;
    return e;
}

} // namespace timelinemenus

class TimelineMenusTest : public TimelineDragsTest {
protected:
    void SetUp() override
    {
        // The base setup comes first, as the channel and the rows below are taken from the objects
        // it makes.
        TimelineDragsTest::SetUp();
        channel = valueChannel(movie);
        ASSERT_NE(channel, nullptr);
        for (std::int64_t f : {10, 20})
            channel->getCurve()->setKeyframe(frames(f), double(f));
        menus.rows = {root(movie), root(still)};
        menus.setWindowDocument(&window);
        menus.setGutterMenu(gutter, object, nullptr);
        // Installed globally, with a pointer to a member of this fixture, so TearDown has to
        // remove it before the fixture goes away.
        rt::Interaction::install(&answers);
        // Drops the actions of the keyframe setup, so that the undo counts begin with the test's
        // own edit.
        undo().removeAllActions();
    }
    void TearDown() override { rt::Interaction::install(nullptr); }

    /// The y of the keyframe strip of the movie's row.
    double keyframeStripY()
    {
        QVTimelineRow* row = menus.getRow(0);
        // The row has to be built out before its bars are read; the strip is then found by its
        // kind.
        row->buildout();
        for (const QVTimelineBar& bar : row->bars())
            if (bar.kind == kQVTimelineBarKindKeyframes)
                {
                const ui::Rect r = row->barRectFrom(bar, menus.rectOfRow(0), menus.getPixelsPerSecond());
                return r.minY() + r.height() / 2;
            }
        // Records a failure and still returns a number, so the test ends with a clear message and
        // not with a crash.
        ADD_FAILURE() << "the movie's row shows no keyframes";
        return 0;
    }
    std::shared_ptr<ui::Menu> rightClick(double x, double y)
    {
        menus.rightMouseDown(timelinemenus::pointerAt(ui::EventType::rightMouseDown, x, y));
        // The menu is read back from the view after the press, because the mouse handler does not
        // return it.
        return menus.lastContextMenu();
    }
    static std::vector<std::string> titles(const ui::Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu.items())
            out.push_back(item->isSeparator() ? "-" : item->title());
        return out;
    }

    QVChannel* channel = nullptr;
    timelinemenus::MenuView menus;
    timelinemenus::ValueAnswer answers;
    std::shared_ptr<ui::Menu> gutter = std::make_shared<ui::Menu>("Gutter");
    std::shared_ptr<ui::Menu> object = std::make_shared<ui::Menu>("Object");
};

TEST_F(TimelineMenusTest, AKeyframesMenuListsTheKeyframeUnderThePointerAndDeletesItInOneStep)
{
    const double y = keyframeStripY();
    std::shared_ptr<ui::Menu> menu = rightClick(10, y);
    ASSERT_TRUE(menu);
    const std::string label = channel->getFullDisplayName().toUTF8();
    char first[256];
    // Written as the menu writes it: the channel's name and its value of 10 in display units with
    // two decimals.
    std::snprintf(first, sizeof first, "%s: %.2f", label.c_str(), 10.0 * channel->getDisplayScale());
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{first, "-", localized("Timeline Keyframe Menu Show"), "-",
                                                       localized("Timeline Keyframe Menu Delete"),
                                                       localized("Timeline Keyframe Menu Delete All")}));
    // Position 4 follows the keyframe's line, a separator, Show and another separator.
    EXPECT_EQ(menu->items()[4]->command(), "menuKeyframeDelete:");
    EXPECT_EQ(menu->items()[4]->target(), &menus);

    roundTrip("Delete from the menu", [&] { menus.perform("menuKeyframeDelete:", menu->items()[4].get()); });
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{20}));
    EXPECT_EQ(undo().undoActionName(), localized("Timeline Undo Delete Keyframes"));

    // Delete All takes every keyframe of the object and keeps its value at
    // the playhead.
    scene->setCurrentTime(frames(20));
    menu = rightClick(20, y);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 6u);
    roundTrip("Delete All", [&] { menus.perform("menuKeyframeDeleteAll:", menu->items()[5].get()); });
    EXPECT_TRUE(keyframeFrames(channel).empty());
    // Read at frame 0, away from the playhead, to show that the kept value is now the channel's
    // constant one.
    EXPECT_DOUBLE_EQ(channel->getValueAsDouble(frames(0)), 20.0);
    EXPECT_EQ(undo().undoActionName(), localized("Timeline Undo Delete All Keyframes"));
}

TEST(QVTimelineChannelsWithKeyframes, TheWalkTakesShownAnimatedChannelsAndStylesButNotNestedObjects)
{
    // One animated channel in each kind of place under an object's root;
    // the walk keeps those it should in child order.
    QVChannelObjectRoot top(KWString("Top"), nullptr, 1, 0);
    // Counts up for the whole tree, so no two of its channels share an ID.
    int nextID = 10;
    const auto animated = [&](QVChannelFolder* folder, const char* name) {
        // Passing the folder to the constructor is what attaches the channel, so the order of
        // these calls is the child order that the walk is compared with.
        auto* channel = new QVChannelDouble(0.0, KWString(name), folder, std::uint32_t(nextID++), 0);
        channel->getCurve()->setKeyframe(CMTimeMake(1, 30), 1.0);
        return channel;
    };
    const auto folder = [&](QVChannelFolder* parent, const char* name, std::uint32_t foldFlags, std::uint64_t flags) {
        auto* made = new QVChannelFolder(nullptr, KWString(name), parent, std::uint32_t(nextID++), flags);
        made->setFoldFlag(foldFlags);
        return made;
    };
    QVChannel* direct = animated(&top, "direct");
    new QVChannelDouble(0.0, KWString("still"), &top, std::uint32_t(nextID++), 0);
    // Animated as well, so it can only be left out for being hidden; the channel named "still"
    // above is left out for having no keyframes.
    animated(&top, "hidden")->setFlag(kQVChannelFlagHidden);
    QVChannel* inFolder = animated(folder(&top, "folder", 0, 0), "in folder");
    QVChannel* notRetimed = animated(folder(&top, "not retimed", kQVFoldFlagNotRetimed, 0), "not retimed");
    // The channel itself is not hidden. The walk has to stop at the folder and leave out what is
    // inside it.
    animated(folder(&top, "hidden folder", 0, kQVChannelFlagHidden), "in hidden folder");
    auto* nested = new QVChannelObjectRoot(KWString("Nested"), &top, std::uint32_t(nextID++), 0);
    animated(nested, "of a nested object");
    auto* style = new QVChannelObjectRoot(KWString("Style"), &top, std::uint32_t(nextID++), 0);
    // A style is an object root just like the nested object above. This flag is what lets the walk
    // go into it, while "Nested" stays closed.
    style->setFoldFlag(kQVFoldFlagStylesFolder);
    QVChannel* ofStyle = animated(style, "of a style");

    std::vector<QVChannel*> channels;
    QVTimelineView::getAllChannelsWithKeyframes(&channels, &top);
    EXPECT_EQ(channels, (std::vector<QVChannel*>{direct, inFolder, notRetimed, ofStyle}));

    // The keyframe gathering leaves the folder retiming skips out; the
    // channel walk does not.
    QVTimelineView view(ui::Rect(0, 0, 100, 40));
    QVTimelineKeyframeTimes keys;
    // Collects keyframes for moving, so it skips folders that are not retimed. The walk above
    // serves deletion and listing and has to find them.
    view.getAllKeyframes(&keys, &top, nullptr, false);
    std::vector<QVChannel*> keyed;
    for (const auto& [key, time] : keys)
        keyed.push_back(key.channel);
    EXPECT_EQ(std::count(keyed.begin(), keyed.end(), notRetimed), 0);
    EXPECT_EQ(std::count(keyed.begin(), keyed.end(), direct), 1);

    // A call without a list has to return quietly; the next one shows that a null root adds
    // nothing.
    QVTimelineView::getAllChannelsWithKeyframes(nullptr, &top);
    channels.clear();
    QVTimelineView::getAllChannelsWithKeyframes(&channels, nullptr);
    EXPECT_TRUE(channels.empty());
}

TEST_F(TimelineMenusTest, DeleteAllReachesTheChannelsThatRetimingLeavesAlone)
{
    // A folder of the movie that retiming skips, with an animated channel.
    auto* kept = new QVChannelFolder(nullptr, KWString("Kept Timing"), root(movie), 900, 0);
    // This flag keeps the folder out of the keyframe gathering, so a Delete All built on that
    // gathering would leave these two keyframes standing.
    kept->setFoldFlag(kQVFoldFlagNotRetimed);
    auto* inKept = new QVChannelDouble(0.0, KWString("Level"), kept, 901, 0);
    inKept->getCurve()->setKeyframe(frames(5), 3.0);
    inKept->getCurve()->setKeyframe(frames(40), 7.0);
    undo().removeAllActions();

    // The value kept is the one the channel has at the view's current time.
    const CMTime now = menus.getCurrentTime();
    // Taken before the deletion. The keyframes have the values 3 and 7, so the value in between
    // depends on the time at which it is read.
    const double shown = inKept->getValueAsDouble(now);
    std::shared_ptr<ui::Menu> menu = rightClick(10, keyframeStripY());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 6u);
    EXPECT_EQ(menu->items()[5]->command(), "menuKeyframeDeleteAll:");
    roundTrip("Delete All", [&] { menus.perform("menuKeyframeDeleteAll:", menu->items()[5].get()); });
    EXPECT_TRUE(keyframeFrames(channel).empty());
    EXPECT_TRUE(keyframeFrames(inKept).empty()) << "the folder retiming skips is cleared too";
    EXPECT_DOUBLE_EQ(inKept->getValueAsDouble(now), shown) << "the value at the playhead stays";
    // Frame 40 had the value 7 as a keyframe. Now that the curve is constant it has to give the
    // value held at the playhead.
    EXPECT_DOUBLE_EQ(inKept->getValueAsDouble(frames(40)), shown) << "and holds everywhere";
    EXPECT_EQ(undo().undoActionName(), localized("Timeline Undo Delete All Keyframes"));
}

TEST_F(TimelineMenusTest, TheValueItemAndADoubleClickEditTheKeyframeInOneStep)
{
    const double y = keyframeStripY();
    // A display scale of 0 is replaced by 1, so the answers below are not all turned into 0.
    const double scale = channel->getDisplayScale() != 0 ? channel->getDisplayScale() : 1.0;
    std::shared_ptr<ui::Menu> menu = rightClick(10, y);
    ASSERT_TRUE(menu);
    // The pop-up works in display units, so the answer is scaled up here and the channel has to
    // end with 42 after converting back.
    answers.answer = 42 * scale;
    roundTrip("the value pop-up", [&] { menus.perform("menuKeyframeSelected:", menu->items()[0].get()); });
    EXPECT_EQ(answers.asked, 1);
    // The first keyframe's stored value is 10, and the user is offered 10 times the display scale.
    EXPECT_DOUBLE_EQ(answers.shownValue, 10 * scale) << "the value shown as the user sees it";
    EXPECT_DOUBLE_EQ(channel->getValueAsDouble(frames(10)), 42);

    // A cancelled pop-up changes nothing.
    answers.answer.reset();
    const std::string before = xml();
    // The counter of questions goes up for a cancelled pop-up too, which matters for the total
    // checked at the end.
    menus.perform("menuKeyframeSelected:", menu->items()[0].get());
    EXPECT_EQ(xml(), before);
    EXPECT_DOUBLE_EQ(channel->getValueAsDouble(frames(10)), 42);

    // A double click within reach of two keyframes offers them to choose
    // from (no Show or Delete items).
    const std::size_t lastAsked = static_cast<std::size_t>(answers.asked);
    // The click is on the keyframe at 20, and the one at 10 is ten points away, still within
    // reach, so the view cannot decide between them by itself.
    menus.mouseDown(timelinemenus::pointerAt(ui::EventType::leftMouseDown, 20, y, 2));
    menus.mouseUp(timelinemenus::pointerAt(ui::EventType::leftMouseUp, 20, y, 2));
    ASSERT_TRUE(menus.lastContextMenu());
    // Two entries, one per keyframe in reach, without the separators and commands of a right-click
    // menu.
    EXPECT_EQ(menus.lastContextMenu()->items().size(), 2u);
    EXPECT_EQ(static_cast<std::size_t>(answers.asked), lastAsked);

    // With one keyframe in reach a double click opens the pop-up for it at
    // once; the press ends there and drags nothing.
    channel->getCurve()->removeValue(frames(10));
    undo().removeAllActions();
    answers.answer = 7 * scale;
    roundTrip("a double click", [&] {
        menus.mouseDown(timelinemenus::pointerAt(ui::EventType::leftMouseDown, 20, y, 2));
        // The pop-up has been answered inside the press. If a drag mode were still set, the
        // release that follows would finish a drag.
        EXPECT_EQ(menus.moving(), 0u);
        menus.mouseUp(timelinemenus::pointerAt(ui::EventType::leftMouseUp, 20, y, 2));
    });
    // Three questions so far: the menu item, the cancelled pop-up and this double click. The
    // choice menu in between asked nothing.
    EXPECT_EQ(answers.asked, 3);
    EXPECT_DOUBLE_EQ(channel->getValueAsDouble(frames(20)), 7);
    EXPECT_EQ(keyframeFrames(channel), (std::vector<std::int64_t>{20})) << "nothing moved";
}

TEST_F(TimelineMenusTest, ASwitchsKeyframeOpensNoPopUp)
{
    auto* toggle = new QVChannelBool(false, "Switch", root(movie), QVChannelBase::nextID(), 0);
    toggle->getCurve()->setKeyframe(frames(30), 1.0);
    const std::uint64_t handle = toggle->getKeyframe(frames(30));
    ASSERT_NE(handle, 0u);
    // An answer is ready that differs from the keyframe's 1.0, so a pop-up that did open would
    // change the value as well as the counter.
    answers.answer = 0;
    const QVTimelineKeyframesDragWrapper box(QVTimelineKeyframeDrag{toggle, handle}, ui::Point{0, 0});
    menus.modifyKeyframe(&box);
    EXPECT_EQ(answers.asked, 0);
    EXPECT_DOUBLE_EQ(toggle->getValueAsDouble(frames(30)), 1.0);
}

TEST_F(TimelineMenusTest, ARightClickOnABarGivesTheObjectMenuAndOnNothingTheGutterMenu)
{
    // The still's bar, frames 100 to 129, in row 1.
    scene->clearSelection();
    // The rows are 40 points high, so y = 60 is the middle of row 1, and x = 110 falls on the bar
    // that covers 100 to 129.
    EXPECT_EQ(rightClick(110, 40 + 20), object);
    EXPECT_TRUE(still->isSelected()) << "the clicked object alone is selected";
    // The same row but past the end of the bar, so the click hits no object although it hits a
    // row.
    EXPECT_EQ(rightClick(500, 40 + 20), gutter);
    EXPECT_FALSE(still->isSelected()) << "a click on nothing deselects";
    // Two rows of 40 points end at 80, so no row lies under this click.
    EXPECT_EQ(rightClick(500, 200), gutter) << "below the rows";
}

TEST_F(TimelineMenusTest, CopiedKeyframesPasteOntoTheSameChannelOfTheSelectionAtThePlayhead)
{
    // A disabled keyframe is not copied.
    channel->getCurve()->setKeyframe(frames(30), 30.0);
    QVKeyframe disabled;
    ASSERT_TRUE(channel->getCurve()->getKeyframe(channel->getKeyframe(frames(30)), disabled));
    disabled.enabled = false;
    // Storing the changed keyframe at its own time replaces the enabled one.
    channel->getCurve()->setKeyframe(disabled);
    // The disabled keyframe is handed over with the others, so it is the copy and not this list
    // that has to leave it out.
    const QVTimelineKeyframeTimes keys = keyframesAt(channel, {10, 20, 30});
    ASSERT_EQ(keys.size(), 3u);
    QVTimelineView::copyKeyframes(&keys, window.getDocument());
    std::unique_ptr<QVPasteList> copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 1u) << "one entry per channel";
    auto* clone = dynamic_cast<QVChannel*>(copied->at(0)->getInstance());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(keyframeFrames(clone), (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(copied->at(0)->getFlags() & 0x8, 0x8u);

    // The same search on an object of the same class finds the counterpart of the copied channel,
    // where the paste is expected.
    QVChannel* target = valueChannel(still);
    ASSERT_NE(target, nullptr);
    scene->selectObject(still, false, false);
    // The earliest copied keyframe lands on the playhead and the others keep their distance from
    // it: 10 goes to 110 and 20 to 120.
    scene->setCurrentTime(frames(110));
    roundTrip("paste", [&] { QVTimelineView::pasteKeyframes(nullptr, window.getDocument()); });
    std::vector<std::int64_t> pasted;
    for (const auto& key : target->getCurve()->getKeyframes())
        pasted.push_back(frameOf(target->localToGlobalTime(key.time)));
    EXPECT_EQ(pasted, (std::vector<std::int64_t>{110, 120})) << "from the playhead, ten frames apart";
    EXPECT_TRUE(QVPasteList::CreateFromPasteboard(rt::Pasteboard::general())) << "the copied list is left there";
}

TEST_F(TimelineMenusTest, AShapesVertexAnimationCopiesAndPastesWithItsKeys)
{
    KWUUID rotoshapeClass;
    // Finds the class by its factory name among the built-in rows. Without a match the ID stays as
    // it was constructed.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVRotoshape_Factory")
            rotoshapeClass = row.classID;
    auto* shape = make<QVRotoshape>(rotoshapeClass, "Path");
    ASSERT_NE(shape, nullptr);
    scene->addRootNode(shape);
    place(shape, frames(0), frames(90));
    QVChannelShape& outline = shape->getOutlineChannel();
    // Three points, at (0, 0) and twice at (100, 50). The second one is animated below, and the
    // first serves as the point that does not move.
    for (double x : {0.0, 100.0, 100.0})
        outline.appendVertex(frames(0), x, x == 0.0 ? 0.0 : 50.0);
    // The second point moves right between frames 10 and 20.
    auto* x = dynamic_cast<QVChannel*>(outline.getVertex(1).x->getChildWithID(2));
    auto* firstX = dynamic_cast<QVChannel*>(outline.getVertex(0).x->getChildWithID(2));
    ASSERT_NE(x, nullptr) << "the point's x coordinate";
    x->getCurve()->setKeyframe(frames(10), 100.0);
    x->getCurve()->setKeyframe(frames(20), 150.0);
    QVTimelineKeyframeTimes shown;
    menus.getAllKeyframes(&shown, root(shape), nullptr, false);
    bool listed = false;
    for (const auto& [key, time] : shown)
        listed = listed || key.channel == x;
    // The row has to show these keyframes, as otherwise a user could not pick them for the copy.
    ASSERT_TRUE(listed) << "the row shows the point's keys";
    const QVTimelineKeyframeTimes keys = keyframesAt(x, {10, 20});
    ASSERT_EQ(keys.size(), 2u);
    QVTimelineView::copyKeyframes(&keys, window.getDocument());
    {
        std::unique_ptr<QVPasteList> copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
        ASSERT_TRUE(copied);
        // The keyframes sit on a coordinate deep inside the outline, but the entry holds the
        // outline as a whole. A paste then works on the shape's points together.
        ASSERT_EQ(copied->size(), 1u) << "one entry for the outline";
        EXPECT_EQ(copied->at(0)->getChannelRef().getChannel(shape->getRootChannel()), &outline);
    }
    EXPECT_EQ(keyframeFrames(x), (std::vector<std::int64_t>{10, 20})) << "copying leaves the keys";

    scene->clearSelection();
    scene->selectObject(shape, false, false);
    // The earlier of the two keyframes goes to the playhead at 40, so both shift by 30: 10 and 20
    // become 40 and 50, next to the old ones.
    scene->setCurrentTime(frames(40));
    roundTrip("paste the point's keys", [&] { QVTimelineView::pasteKeyframes(nullptr, window.getDocument()); });
    // Undo and redo give the outline its points anew: look them up again.
    x = dynamic_cast<QVChannel*>(outline.getVertex(1).x->getChildWithID(2));
    firstX = dynamic_cast<QVChannel*>(outline.getVertex(0).x->getChildWithID(2));
    ASSERT_TRUE(x && firstX);
    EXPECT_EQ(keyframeFrames(x), (std::vector<std::int64_t>{10, 20, 40, 50}));
    double vx = 0, vy = 0;
    outline.getVertexValue(1, frames(50), vx, vy);
    // Frame 50 carries the copy of the keyframe at 20, whose value is 150.
    EXPECT_DOUBLE_EQ(vx, 150.0) << "the outline's point follows the pasted keys";
    // The whole outline is keyed at the pasted times: the first point where it stood.
    EXPECT_EQ(keyframeFrames(firstX), (std::vector<std::int64_t>{40, 50}));
    outline.getVertexValue(0, frames(50), vx, vy);
    EXPECT_DOUBLE_EQ(vx, 0.0);
}


// --- Linked audio follows its picture through the range edits ---------------------------------

class TimelineLinkedAudioTest : public TimelineDragsTest {
protected:
    void SetUp() override
    {
        TimelineDragsTest::SetUp();
        const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
        sound = make<QVAudioTrack>(audioTrackClass, "Sound");
        scene->addNode(sound, KWString(), 0, false, nullptr);
        // Confirms that the scene has taken the track in before the links and the placement build
        // on it.
        ASSERT_NE(sound->getScene(), nullptr);
        place(sound, frames(0), frames(90));
        // The link is made by hand in both directions, with the fold flag on both roots. An edit
        // of the picture that asks for linked objects then finds the sound.
        movie->addLinkedID(sound->getInstanceID());
        sound->addLinkedID(movie->getInstanceID());
        movie->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
        sound->getRootChannel()->setFoldFlag(kQVSceneNodeFoldLinked);
        undo().removeAllActions();
    }

    /// The scene's audio tracks other than the sound, by start.
    std::vector<QVSceneNode*> otherTracks()
    {
        std::vector<QVSceneNode*> out;
        QVSceneNode* layer = sound->getParent();
        if (!layer)
            return out;
        for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it)
            if (dynamic_cast<QVAudioTrack*>(*it) && *it != sound)
                out.push_back(*it);
        return out;
    }

    static bool linked(const QVSceneNode* a, const QVSceneNode* b)
    {
        // Looks in one direction only, so the tests call it twice to establish that a link is
        // mutual.
        const auto& ids = a->getLinkedIDs();
        return std::find(ids.begin(), ids.end(), b->getInstanceID()) != ids.end();
    }

    QVAudioTrack* sound = nullptr;
};

TEST_F(TimelineLinkedAudioTest, SplittingAPictureSplitsItsLinkedSoundAndLinksTheSecondParts)
{
    roundTrip("split at 45 with the linked sound", [&] {
        QVTimelineRootSet roots{root(movie)};
        // The `true` asks the edit to include linked objects. The set names just the picture, so
        // the sound can only be reached through its link.
        ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(45), &roots, true, nullptr, window.getDocument()));
    });
    EXPECT_EQ(extent(movie), span(0, 45));
    EXPECT_EQ(extent(sound), span(0, 45)) << "the sound keeps 0-44 with the picture";
    const std::vector<QVSceneNode*> tracks = otherTracks();
    ASSERT_EQ(tracks.size(), 1u) << "the sound's second part";
    EXPECT_EQ(extent(tracks[0]), span(45, 45));
    QVSceneNode* secondPicture = nullptr;
    // Two pieces now carry the name "Movie"; the one that is not the fixture's object is the new
    // second part.
    for (QVSceneNode* node : named("Movie"))
        if (node != movie)
            secondPicture = node;
    ASSERT_NE(secondPicture, nullptr);
    EXPECT_TRUE(linked(secondPicture, tracks[0]) && linked(tracks[0], secondPicture)) << "the second parts linked";
    EXPECT_TRUE(linked(movie, sound) && linked(sound, movie)) << "the first parts stay linked";
    // The copy of the sound starts from a track linked with the first picture. That link has to be
    // replaced by one to the second picture, or moving the second sound would pull the first
    // picture along.
    EXPECT_FALSE(linked(tracks[0], movie)) << "the sound's copy is not linked with the first picture";
}

TEST_F(TimelineLinkedAudioTest, InsertingTimeBeforeThePictureMovesItsSoundAndAnUnlinkedEditLeavesItAlone)
{
    roundTrip("insert 15 frames at 0, linked", [&] {
        QVTimelineRootSet roots{root(movie)};
        ASSERT_TRUE(QVTimelineView::editingInsertRange(span(0, 15), &roots, true, nullptr, window.getDocument()));
    });
    EXPECT_EQ(extent(movie), span(15, 90));
    EXPECT_EQ(extent(sound), span(15, 90)) << "the sound moves with its picture";
    EXPECT_TRUE(otherTracks().empty());
    // Limited to a set the sound is not in: it stays.
    const QVTimelineRootSet none;
    QVTimelineRootSet roots{root(movie)};
    ASSERT_TRUE(QVTimelineView::editingInsertRange(span(0, 15), &roots, true, &none, window.getDocument()));
    // The picture goes on from 15 to 30 while the sound stays at 15: the limit holds back the
    // linked object, not the root that was asked for.
    EXPECT_EQ(extent(movie), span(30, 90));
    EXPECT_EQ(extent(sound), span(15, 90));
}

TEST_F(TimelineLinkedAudioTest, CopyingARangeTakesTheLinkedSoundTrimmedToTheRange)
{
    const QVTimelineRootSet roots{root(movie)};
    // The edit puts its result on the general pasteboard, from which it is read back below. The
    // objects in the scene are not asked to change.
    QVTimelineView::editingCopyRange(span(10, 20), &roots, true, nullptr, window.getDocument());
    std::unique_ptr<QVPasteList> copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
    ASSERT_TRUE(copied);
    std::vector<std::string> names;
    for (const auto& entry : copied->getEntries()) {
        auto* object = dynamic_cast<QVObjectManipulator*>(entry->getInstance());
        ASSERT_NE(object, nullptr);
        names.push_back(object->getRootChannel()->getName().toUTF8());
        // Both objects are 90 frames long, and both copies have to be cut to the frames 10 to 29.
        EXPECT_EQ(dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel())->getTimeExtent(), span(10, 20))
            << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Movie", "Sound"}));
    // Without the linked flag only the picture.
    QVTimelineView::editingCopyRange(span(10, 20), &roots, false, nullptr, window.getDocument());
    copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), 1u);
}

TEST_F(TimelineLinkedAudioTest, SplittingAnUnlinkedTrackAddsItsSecondPartToTheAudioLayerInOneStep)
{
    const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
    auto* music = make<QVAudioTrack>(audioTrackClass, "Music");
    // Goes through the scene's addNode, as the sound did, so both tracks have the same parent.
    scene->addNode(music, KWString(), 0, false, nullptr);
    place(music, frames(0), frames(90));
    undo().removeAllActions();
    roundTrip("split the music at 45", [&] {
        QVTimelineRootSet roots{root(music)};
        ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(45), &roots, false, nullptr, window.getDocument()));
    });
    EXPECT_EQ(undo().undoActionName(), localized("Timeline Undo Split"));
    EXPECT_EQ(extent(music), span(0, 45));
    QVSceneNode* second = nullptr;
    // The sound is among the tracks as well, so the name is needed to single out the second part
    // of the music.
    for (QVSceneNode* track : otherTracks())
        if (track != music && track->getName() == KWString("Music"))
            second = track;
    ASSERT_NE(second, nullptr) << "the second part stands among the audio layer's tracks";
    EXPECT_EQ(second->getParent(), music->getParent());
    EXPECT_EQ(extent(second), span(45, 45));
    // The sound spans the same frames as the music, but it is neither in the set nor linked with
    // it, so the split must not touch it.
    EXPECT_EQ(extent(sound), span(0, 90)) << "the sound was not asked";
}

TEST_F(TimelineDragsTest, ATrackSplitOutsideTheAudioLayerHasItsSecondPartPutWhereTheSceneKeepsTracks)
{
    // A track among the top-level objects (as a file may hold it): the copy
    // goes through the scene, which makes the audio layer and its master
    // track and puts the copy there.
    const KWUUID audioTrackClass{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};
    auto* music = make<QVAudioTrack>(audioTrackClass, "Music");
    // addRootNode puts the track at the top level without an audio layer around it, which the
    // check for a null parent below confirms.
    scene->addRootNode(music);
    place(music, frames(0), frames(90));
    ASSERT_EQ(music->getParent(), nullptr);
    undo().removeAllActions();
    QVTimelineRootSet roots{root(music)};
    ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(45), &roots, false, nullptr, window.getDocument()));
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), 1u) << "one step";
    QVSceneNode* second = nullptr;
    // The original track is itself a root node, so the search goes through the audio layer's
    // descendants and cannot take the original for the copy. The master track is filtered out too.
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* layer = dynamic_cast<QVAudioLayer*>(node))
            for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it)
                if (dynamic_cast<QVAudioTrack*>(*it) && !dynamic_cast<QVAudioMasterTrack*>(*it))
                    second = *it;
    ASSERT_NE(second, nullptr) << "the copy is in the scene's audio layer";
    EXPECT_EQ(extent(second), span(45, 45));
    EXPECT_EQ(extent(music), span(0, 45));
    bool master = false;
    // Looks among the copy's siblings, since the scene puts the master track in the same layer.
    for (auto it = second->getParent()->begin_descendants(); it != second->getParent()->end_descendants(); ++it)
        master = master || dynamic_cast<QVAudioMasterTrack*>(*it) != nullptr;
    EXPECT_TRUE(master) << "with the master track the scene makes";
    // One undo has to suffice although the split also made a layer and a master track along the
    // way.
    undo().undo();
    EXPECT_EQ(extent(music), span(0, 90)) << "undone";
}

} // namespace timelinedrags_test
