// The point tracker's model: default tracks per behaviour kind, track
// numbering, rectangles, settings, manual corrections, the time range, copies
// and the track folder's reset; its session step by step with a scripted
// match; and its pattern images and hints on pictures drawn here.

#include "TrackingTestKit.h"

#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVChannelTrackFolder_Factory.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaSpecific.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>

#include <map>

namespace bhtrackingtest {
namespace {

/// A point tracker whose match is scripted: the point for each frame.
class ScriptedTracker : public QVClassicTracker {
public:
    using QVClassicTracker::QVClassicTracker;
    // Replaces the image match by a look-up of the session's frame in points. A frame without an
    // entry returns a point that has its time set and its other fields at their defaults.
    QVTrackPoint solveTrack(QVTrack* track) override
    {
        QVTrackPoint p;
        p.time = track->getSessionTime();
        // Rounded to the nearest frame at 30 per second, because seconds are a floating-point
        // quotient: a frame 7 that comes out as 6.9999 would be cut down to 6 by a plain
        // conversion.
        const int f = int(std::lround(CMTimeGetSeconds(p.time) * 30.0));
        auto it = points.find(f);
        if (it != points.end()) {
            p.position = it->second.first;
            p.score = it->second.second;
        }
        return p;
    }
    // Keyed by frame number; each entry holds the position and the score the match is to return.
    std::map<int, std::pair<KWVector2<double>, float>> points;
};

// Sets no glue of its own, unlike the two fixtures further down, so these trackers keep the one
// they are built with. That is enough here, as no pictures are matched.
class ClassicTrackerModel : public TrackingFixture {
protected:
    std::unique_ptr<QVClassicTracker> make(int kind)
    {
        auto tracker = std::make_unique<QVClassicTracker>(ownerFolder(), 0, 203, kind);
        tracker->setTrackerSource(_footage);
        return tracker;
    }
    // The name expected for a track added by hand: the localized heading, a space and the track's
    // ID.
    KWString heading(int id)
    {
        return QVLocalizedString("Tracker Module Track Heading") + KWString(" ") +
               KWString(std::to_string(id).c_str());
    }
};

TEST_F(ClassicTrackerModel, DefaultTracksFollowTheBehaviourKind)
{
    struct Case {
        int kind;
        int tracks;
    };
    // Kind 0 starts with one track and kind 1 with six. The other kinds listed start empty, and
    // their tracks have to be added by the caller.
    for (const Case c : {Case{0, 1}, Case{1, 6}, Case{2, 0}, Case{3, 0}, Case{7, 0}}) {
        auto tracker = make(c.kind);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(tracker->getKind(), c.kind);
        ASSERT_EQ(tracker->getNumberOfTracks(), c.tracks);
        EXPECT_TRUE(tracker->isStopped());
    }
    auto matchMove = make(1);
    const char* names[] = {"Track Anchor Point", "Track Rotation-Scale", "Channel Top Left",
                           "Channel Top Right",  "Channel Bottom Right", "Channel Bottom Left"};
    for (int i = 0; i < 6; ++i) {
        QVTrack* track = matchMove->getTrack(i);
        EXPECT_EQ(track->getTrackID(), i + 1);
        EXPECT_EQ(matchMove->getTrackName(track), QVLocalizedString(names[i]));
        // Track 1 is the one that starts disabled, and the folders of tracks 2 to 5 carry flag
        // 0x2. Either is enough to keep a track out of the session, which is why track 0 alone
        // takes part at first. A test that wants more tracks has to enable them and also clear
        // that flag.
        EXPECT_EQ(matchMove->isTrackEnabled(track), i != 1) << i;
        EXPECT_EQ(track->getFolder()->testFlag(0x2), i >= 2) << i;
        EXPECT_EQ(matchMove->takesPart(track), i == 0) << i;
    }
    auto stabilize = make(2);
    // Kind 2 takes two tracks at most: the question is answered with yes at none and at one, and
    // with no after the second.
    EXPECT_TRUE(stabilize->canAddTracks());
    stabilize->addTrack();
    EXPECT_TRUE(stabilize->canAddTracks());
    stabilize->addTrack();
    EXPECT_FALSE(stabilize->canAddTracks());
}

// The channels of a tracker and of its tracks, as the project file knows
// them: IDs, flags, defaults, ranges, keyframability and interpolation.
TEST_F(ClassicTrackerModel, TheTrackersAndItsTracksChannelsCarryTheirIDsFlagsAndDefaults)
{
    auto tracker = make(0);
    QVTrack* track = tracker->getTrack(0);
    QVChannelFolder* root = tracker->getRootFolder();
    // Channels 102 to 104 lie inside this folder and not directly under the root, so they are
    // looked up through it. The ASSERT is needed because the rows below use the pointer.
    QVChannelFolder* display = dynamic_cast<QVChannelFolder*>(root->getChildWithID(101));
    ASSERT_NE(display, nullptr) << "the display folder";
    constexpr double kNone = kNoChannelValue;
    const std::vector<ChannelRow> rows = {
        {"analysis frame", tracker->getAnalysisFrameChannel(), 4, 0x2, 0, kNone, kNone, -1, 0},
        {"type", tracker->getTypeChannel(), 2, 0x2, 0, kNone, kNone, -1, -1},
        {"source", tracker->getSourceChannel(), 3, 0x2, kNone, kNone, kNone, -1, -1},
        {"global reference behaviour", root->getChildWithID(100), 100, 0, 0, kNone, kNone, -1, -1},
        {"direction", tracker->getDirectionChannel(), 108, 0x2, 1, kNone, kNone, -1, -1},
        {"offset", tracker->getOffsetChannel(), 109, 0x10000, 0, kNone, kNone, -1, -1},
        {"display folder", display, 101, 0x10000, kNone, kNone, kNone, -1, -1},
        {"auto zoom", display->getChildWithID(102), 102, 0, 2, kNone, kNone, -1, -1},
        {"auto zoom mode", display->getChildWithID(103), 103, 0, 0, kNone, kNone, -1, -1},
        {"frame offset", display->getChildWithID(104), 104, 0, 3, kNone, kNone, 0, -1},
        {"number of hints", tracker->getNumberOfHintsChannel(), 105, 0x2, 50, kNone, kNone, -1, -1},
        {"hint radius", tracker->getHintRadiusChannel(), 106, 0x2, 5, kNone, kNone, -1, -1},
        {"track status", track->status(), 2, 0x100000002ull, 0, kNone, kNone, -1, -1},
        {"track result", track->result(), 3, 0x400000, kNone, kNone, kNone, -1, -1},
        {"track result offset", track->resultOffset(), 23, 0x400000, kNone, kNone, kNone, -1, -1},
        {"track score", track->score(), 4, 0x400000, 0, kNone, kNone, -1, 1},
        {"track translation", track->translation(), 17, 0x2, kNone, kNone, kNone, -1, -1},
        {"track rotation", track->rotation(), 18, 0x2, 0, kNone, kNone, -1, -1},
        {"track scale", track->scale(), 19, 0x2, 1.0, kNone, kNone, -1, -1},
        {"track stretch", track->stretch(), 20, 0x2, kNone, kNone, kNone, -1, -1},
        {"pattern position", track->patternPosition(), 5, 0, kNone, kNone, kNone, -1, -1},
        {"pattern rectangle", track->patternRect(), 6, 0x2, kNone, kNone, kNone, -1, -1},
        {"pattern size", track->patternSize(), 24, 0x10000, 32, 8, 256, 0, -1},
        {"search position", track->searchPosition(), 7, 0x2, kNone, kNone, kNone, -1, -1},
        {"search area rectangle", track->searchRect(), 8, 0x2, kNone, kNone, kNone, -1, -1},
        {"search size", track->searchSize(), 9, 0x10000, 1.0, 0, 4, 0, -1},
        {"motion vector", track->motionVector(), 10, 0x2, kNone, kNone, kNone, -1, -1},
        {"reference time", track->referenceTime(), 11, 0x2, 0, kNone, kNone, 0, -1},
        {"reference tolerance", track->referenceTolerance(), 12, 0x2, 90, kNone, kNone, 0, -1},
        {"reference behaviour", track->referenceBehavior(), 13, 0x2, 4, kNone, kNone, 0, -1},
        {"failure tolerance", track->failureTolerance(), 15, 0x10000, 75, 0, 100, 0, -1},
        {"failure behaviour", track->failureBehavior(), 21, 0, 0, kNone, kNone, -1, -1},
        {"colour", track->color(), 14, 0x10000, kNone, kNone, kNone, -1, -1},
        {"start time", track->startTime(), 25, 0x10002, 0, kNone, kNone, -1, 0},
    };
    expectChannelRows(rows);
    // The sliders, the compound defaults and the not keyframable rectangles
    // and colour.
    EXPECT_DOUBLE_EQ(track->patternSize()->getSliderMin(), 8);
    // The slider is narrower than the channel: it ends at 32 while the row above allows sizes up
    // to 256. The search size is alike, with a slider to 2 and a range to 4. Larger values are
    // valid without being reachable by the slider.
    EXPECT_DOUBLE_EQ(track->patternSize()->getSliderMax(), 32);
    EXPECT_DOUBLE_EQ(track->searchSize()->getSliderMin(), 0);
    EXPECT_DOUBLE_EQ(track->searchSize()->getSliderMax(), 2);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(display->getChildWithID(104))->getSliderMax(), 10);
    // The units the inspector writes beside the pattern size and the failure
    // tolerance, and the score shown in percent.
    EXPECT_EQ(track->patternSize()->getUnitSuffix(), QVLocalizedString("Tracker Module Pattern Size Suffix"));
    EXPECT_EQ(track->failureTolerance()->getUnitSuffix(), KWString("%"));
    // The score itself runs on a scale where 1.0 is full and is just displayed times 100, so 0.9
    // reads as 90. Code that compares scores must use the stored value.
    EXPECT_DOUBLE_EQ(track->score()->getDisplayScale(), 100.0);
    EXPECT_DOUBLE_EQ(track->stretch()->getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(track->stretch()->getY().getValueAsDouble(kCMTimeZero), 1.0);
    for (QVChannelPosition* p : {track->patternPosition(), track->searchPosition()}) {
        EXPECT_EQ(p->getX().getInterpolation(), 1u);
        EXPECT_EQ(p->getY().getInterpolation(), 1u);
    }
    EXPECT_EQ(track->result()->getX().getInterpolation(), 1u);
    EXPECT_EQ(track->result()->getZ().getFlags() & 0x10000, 0x10000u);
    // The corners are offsets from the track's position, half the size to each side: 32 / 2 = 16
    // for the pattern and twice that for the search area. These defaults go around by way of (-,
    // +), whereas after setMotionVector() corner 1 is (+, -), as the rectangle test shows. Do not
    // rely on one corner index meaning the same place in both.
    const double pattern[4][2] = {{-16, -16}, {-16, 16}, {16, 16}, {16, -16}};
    const double search[4][2] = {{-32, -32}, {-32, 32}, {32, 32}, {32, -32}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(track->patternRect()->getCorner(i).getX().getValueAsDouble(kCMTimeZero), pattern[i][0]);
        EXPECT_DOUBLE_EQ(track->patternRect()->getCorner(i).getY().getValueAsDouble(kCMTimeZero), pattern[i][1]);
        EXPECT_DOUBLE_EQ(track->searchRect()->getCorner(i).getX().getValueAsDouble(kCMTimeZero), search[i][0]);
        EXPECT_DOUBLE_EQ(track->searchRect()->getCorner(i).getY().getValueAsDouble(kCMTimeZero), search[i][1]);
    }
    const KWColor colour = track->getColor(kCMTimeZero);
    EXPECT_NEAR(colour.getRed(), 0.964705, 1e-6);
    EXPECT_EQ(colour.getGreen(), 0.0);
    EXPECT_EQ(colour.getBlue(), 0.0);
    EXPECT_EQ(colour.getAlpha(), 1.0);
    EXPECT_EQ(root->getFlags() & 0x20000, 0x20000u);
    EXPECT_EQ(root->getFoldFlags() & 0x200000, 0x200000u);
    EXPECT_TRUE(tracker->getSourceChannel()->getAllowsCyclicDependencies());
    EXPECT_TRUE(tracker->getSourceChannel()->getAlwaysUpdateDefaultValue());
    // A copy of a track's channels keeps the units.
    QVClassicTracker copy(*tracker, ownerFolder());
    // Units and fold flags are set on the channels and are not values, so a copy that carried over
    // the values alone would lose them.
    EXPECT_EQ(copy.getTrack(0)->failureTolerance()->getUnitSuffix(), KWString("%"));
    EXPECT_EQ(copy.getRootFolder()->getFoldFlags() & 0x200000, 0x200000u);
}

TEST_F(ClassicTrackerModel, TracksAreNumberedAfterTheLastOne)
{
    auto tracker = make(3);
    // Kind 3 starts without tracks, so the numbering can be followed from 1.
    QVTrack* first = tracker->addTrack();
    EXPECT_EQ(first->getTrackID(), 1);
    EXPECT_EQ(first->getFolder()->getID(), 202u);
    EXPECT_EQ(first->getFolder()->getName(), heading(1));
    EXPECT_EQ(first->getFolder()->getParent(), tracker->getRootFolder());
    EXPECT_EQ(tracker->addTrack()->getTrackID(), 2);
    // Without an anchor the new track goes to the front of the list, yet it gets the next number.
    // The number tells when a track was made, not where it stands.
    QVTrack* inserted = tracker->insertTrack(0, nullptr);
    EXPECT_EQ(inserted->getTrackID(), 3);
    EXPECT_EQ(tracker->getTrackIndex(inserted), 0);
    // The list now reads 3, 1, 2. The answer is the ID of the track at the end of the list, 2, and
    // not the highest ID in use.
    EXPECT_EQ(tracker->getLastTrackID(), 2);

    auto other = make(0);
    // A track of another tracker has index -1, and indices just outside the list give null, so
    // callers have to test both answers before use.
    EXPECT_EQ(tracker->getTrackIndex(other->getTrack(0)), -1);
    EXPECT_EQ(tracker->getTrack(-1), nullptr);
    EXPECT_EQ(tracker->getTrack(tracker->getNumberOfTracks()), nullptr);
    // An index past the end removes nothing and is no error.
    tracker->removeTrack(99);
    EXPECT_EQ(tracker->getNumberOfTracks(), 3);
    // An anchor that is not in the list inserts nothing.
    QVTrack* loose = tracker->insertTrack(other->getTrack(0), nullptr);
    EXPECT_EQ(tracker->getTrackIndex(loose), -1);
    // The tracker made this track but did not take it into its list, so it belongs to the caller,
    // who has to delete it.
    delete loose;

    tracker->selectAllTracks(true);
    tracker->removeSelectedTracks();
    EXPECT_EQ(tracker->getNumberOfTracks(), 0);
    // Removing a track must also take its folder out of the root; a folder left behind would still
    // be among the tracker's channels.
    for (QVChannelBase* child : tracker->getRootFolder()->getChildren())
        EXPECT_EQ(dynamic_cast<QVChannelTrackFolder*>(child), nullptr);
}

TEST_F(ClassicTrackerModel, RectanglesAreNormalisedAroundTheirPositions)
{
    auto tracker = make(0);
    QVTrack* track = tracker->getTrack(0);
    KWVector2<double> p(10, -4);
    tracker->setTrackPosition(track, frame(0), p, false, true);
    // A second key makes the pattern move, so that the rectangle is tested at, between and after
    // its keys. It must keep its size of 32 and stay centred: at frame 10 the position is 30 and
    // the left edge 30 - 16 = 14.
    track->patternPosition()->getX().getCurve()->setKeyframe(frame(10), 30);
    for (double f : {0.0, 5.0, 10.0}) {
        const KWRect<double> r = tracker->getTrackPatternRect(track, frame(f));
        EXPECT_DOUBLE_EQ(r.width, 32);
        EXPECT_DOUBLE_EQ(r.height, 32);
        EXPECT_DOUBLE_EQ(r.x + 16, track->getPatternPosition(frame(f)).x);
    }
    track->searchSize()->setValue(kCMTimeZero, 2.0);
    // Size 2 doubles the default half width of 32 to 64, hence 128 in all. With true as the last
    // argument the rectangle is given around the origin: the track stands at x = 10, but the left
    // edge is -64 and not -54.
    const KWRect<double> s = track->getSearchAreaRect(kCMTimeZero, true);
    EXPECT_DOUBLE_EQ(s.x, -64);
    EXPECT_DOUBLE_EQ(s.y, -64);
    EXPECT_DOUBLE_EQ(s.width, 128);
    EXPECT_DOUBLE_EQ(s.height, 128);
    // A value below the channel's minimum of 0 is forced in on purpose; the rectangle must not
    // turn inside out.
    track->searchSize()->setValue(kCMTimeZero, -1.0);
    EXPECT_GE(track->getSearchAreaRect(kCMTimeZero, true).width, 0);

    track->searchSize()->setValue(kCMTimeZero, 1.0);
    // The search area grows on the side the motion points to and stays put on the other: the right
    // edge moves to 32 + 10 = 42, the left one remains at -32.
    track->setMotionVector(kCMTimeZero, 10, 0);
    const double expected[4][2] = {{-32, -32}, {42, -32}, {42, 32}, {-32, 32}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        double x, y;
        track->searchRect()->getCorner(i, kCMTimeZero, x, y);
        EXPECT_DOUBLE_EQ(x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(y, expected[i][1]) << i;
    }
    // A zero vector has to give the plain 64 wide area back. This shows that each call starts from
    // the size and does not add to the area stretched before.
    track->setMotionVector(kCMTimeZero, 0, 0);
    const KWRect<double> back = track->getSearchAreaRect(kCMTimeZero, true);
    EXPECT_DOUBLE_EQ(back.x, -32);
    EXPECT_DOUBLE_EQ(back.width, 64);
}

TEST_F(ClassicTrackerModel, SettingsReadBackInTheirUnits)
{
    auto tracker = make(0);
    QVTrack* track = tracker->getTrack(0);
    // The setters take percent and the getters return a fraction, so 90 goes in and 0.9 comes out.
    // Passing a value that was read straight back to its setter would make it a hundred times
    // smaller.
    tracker->setTrackReferenceTolerance(track, 90);
    EXPECT_DOUBLE_EQ(tracker->getTrackReferenceTolerance(track), 0.9);
    tracker->setTrackFailureTolerance(track, 60);
    EXPECT_DOUBLE_EQ(tracker->getTrackFailureTolerance(track), 0.6);
    tracker->setTrackReferenceTime(track, CMTimeMakeWithSeconds(1.5, 600));
    // The time is stored as seconds and comes back with the fixed timescale 262144, whatever scale
    // it was made with. 1.5 s is exactly 393216 / 262144, so nothing is lost here; compare times
    // by value and not by timescale.
    EXPECT_EQ(tracker->getTrackReferenceTime(track).timescale, 262144);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(tracker->getTrackReferenceTime(track)), 1.5);
    tracker->getAnalysisFrameChannel()->setValue(kCMTimeZero, 3);
    // The channel's value is taken as seconds despite its name: 3 gives 3.0 s and not the time of
    // frame 3, which would be 0.1 s.
    const CMTime analysis = tracker->getAnalysisTime(kCMTimeZero);
    EXPECT_EQ(analysis.timescale, 262144);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(analysis), 3.0);
    struct Validity {
        double reference, failure;
        int behavior;
        bool valid;
    };
    // The tolerances are percentages whose ends count as valid, as 0 and 100 in the second row
    // show. 101 and -1 lie just outside, and 5 is one past the largest reference behaviour
    // accepted here.
    for (const Validity v : {Validity{90, 75, 4, true}, Validity{0, 100, 0, true}, Validity{101, 75, 4, false},
                             Validity{-1, 75, 4, false}, Validity{90, 75, 5, false}}) {
        // Written to the channels directly, so that out-of-range values reach validate() without
        // passing the tracker's setters.
        track->referenceTolerance()->setValue(kCMTimeZero, v.reference);
        track->failureTolerance()->setValue(kCMTimeZero, v.failure);
        track->referenceBehavior()->setValue(kCMTimeZero, v.behavior);
        EXPECT_EQ(track->validate(), v.valid) << v.reference << " " << v.failure << " " << v.behavior;
    }
}

TEST_F(ClassicTrackerModel, ScaleFromPointsOnOneLineIsOne)
{
    auto tracker = make(0);
    struct Case {
        KWVector2<double> a, b, c, d;
        double sx, sy;
    };
    // Each axis is scaled on its own: the extent of the pair c, d divided by that of the reference
    // pair a, b. In the first row that is 4 / 2 = 2 and 2 / 4 = 0.5. Where the reference pair has
    // no extent along an axis the quotient would not be finite, so that axis gets 1.
    const Case cases[] = {
        {{0, 0}, {2, 4}, {0, 0}, {4, 2}, 2.0, 0.5},
        {{1, 0}, {1, 5}, {0, 0}, {3, 10}, 1.0, 2.0},   // vertical reference pair
        {{0, 2}, {4, 2}, {0, 0}, {2, 7}, 0.5, 1.0},    // horizontal reference pair
        {{3, 3}, {3, 3}, {0, 0}, {1, 1}, 1.0, 1.0},    // one point twice
    };
    for (const Case& c : cases) {
        const KWVector2<double> s = tracker->getScaleFromPoints(c.a, c.b, c.c, c.d);
        EXPECT_DOUBLE_EQ(s.x, c.sx);
        EXPECT_DOUBLE_EQ(s.y, c.sy);
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
    }
    // From (1, 0) to (0, 1) is a quarter turn counter-clockwise, and it counts as positive.
    EXPECT_NEAR(tracker->getRotationFromPoints({0, 0}, {1, 0}, {0, 0}, {0, 1}), M_PI / 2, 1e-12);
}

TEST_F(ClassicTrackerModel, AManualCorrectionMovesTheOffsetAlong)
{
    auto tracker = make(0);
    QVTrack* track = tracker->getTrack(0);
    // Frame 3 is a neighbour that the correction must leave alone. Frame 4 starts with result 40,
    // offset 104 and score 0.5.
    for (int f : {3, 4}) {
        track->result()->getX().getCurve()->setKeyframe(frame(f), 10.0 * f);
        track->result()->getY().getCurve()->setKeyframe(frame(f), 1.0);
        track->resultOffset()->getX().getCurve()->setKeyframe(frame(f), 100.0 + f);
        track->resultOffset()->getY().getCurve()->setKeyframe(frame(f), 7.0);
        track->score()->getCurve()->setKeyframe(frame(f), 0.5);
    }
    KWVector2<double> p(45, 1);
    // The result goes from 40 to 45, so the offset moves by the same 5, from 104 to 109. In y the
    // result stays at 1 and the offset therefore at 7. The corrected frame gets the full score of
    // 1.0, as a position placed by hand is not a doubtful match.
    tracker->setTrackResultPosition(track, frame(4), p, false);
    EXPECT_DOUBLE_EQ(track->result()->getX().getValueAsDouble(frame(4)), 45);
    EXPECT_DOUBLE_EQ(track->resultOffset()->getX().getValueAsDouble(frame(4)), 109);
    EXPECT_DOUBLE_EQ(track->resultOffset()->getY().getValueAsDouble(frame(4)), 7);
    EXPECT_DOUBLE_EQ(track->score()->getValueAsDouble(frame(4)), 1.0);
    EXPECT_DOUBLE_EQ(track->score()->getValueAsDouble(frame(3)), 0.5);
}

TEST_F(ClassicTrackerModel, TheTimeRangeEndsWithThePlayRange)
{
    auto tracker = make(0);
    _footage->setTimeExtent(KWTimeRange(frame(2), frame(60)));
    // The footage covers frames 2 to 61 and the play range 5 to 24. The tracker's range starts
    // with the footage at 2, before the play range, but ends with the play range at 5 + 20 = 25.
    scene().setPlayRange(KWTimeRange(frame(5), frame(20)));
    settle();
    KWTimeRange range = tracker->getTrackerTimeRange();
    EXPECT_EQ(CMTimeCompare(range.start, frame(2)), 0);
    EXPECT_NEAR(CMTimeGetSeconds(range.start) + CMTimeGetSeconds(range.duration), CMTimeGetSeconds(frame(25)), 1e-9);

    struct Case {
        int frames;
        bool valid;
    };
    // One frame leaves nothing to follow to; two are the fewest that can be tracked.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        scene().setPlayRange(KWTimeRange(kCMTimeZero, frame(40)));
        _footage->setTimeExtent(KWTimeRange(frame(4), frame(c.frames)));
        settle();
        KWTimeRange r;
        // The qualified name calls the base class check itself, without the virtual call that
        // would reach the classic tracker's override and its checks of the tracks.
        EXPECT_EQ(tracker->QVTracker::validateTracker(r, kCMTimeZero), c.valid) << c.frames;
    }
    tracker->setTrackerSource(nullptr);
    // Filled with a recognisable value first, to show that a failed check leaves the caller's
    // range as it was.
    KWTimeRange untouched(frame(1), frame(1));
    EXPECT_FALSE(tracker->QVTracker::validateTracker(untouched, kCMTimeZero));
    EXPECT_EQ(CMTimeCompare(untouched.start, frame(1)), 0);
    EXPECT_EQ(CMTimeCompare(tracker->getTrackerTimeRange().duration, kCMTimeZero), 0);
}

TEST_F(ClassicTrackerModel, ACopyIsStoppedWithAGlueOfItsOwn)
{
    auto tracker = make(1);
    // An open session makes the original differ from a fresh tracker, so the checks can tell a
    // copied state from a default one.
    tracker->beginTrackingSession(frame(0));
    EXPECT_FALSE(tracker->isStopped());
    tracker->getTrack(0)->result()->getX().getCurve()->setKeyframe(frame(2), 5.0);
    QVClassicTracker copy(*tracker, ownerFolder());
    EXPECT_TRUE(copy.isStopped());
    EXPECT_NE(copy.getGlue(), nullptr);
    EXPECT_NE(copy.getGlue(), tracker->getGlue());
    ASSERT_EQ(copy.getNumberOfTracks(), 6);
    EXPECT_EQ(copy.getTrackName(copy.getTrack(1)), tracker->getTrackName(tracker->getTrack(1)));
    EXPECT_DOUBLE_EQ(copy.getTrack(0)->result()->getX().getValueAsDouble(frame(2)), 5.0);
    // The hashes agree although one tracker is running and the other stopped, and each has its own
    // glue. Neither of these enters the hash; the tracks' results do, as the next key shows.
    EXPECT_EQ(copy.getTrackerHash(), tracker->getTrackerHash());
    // Set on the copy alone. That the hashes now differ also shows that the two do not share their
    // curves.
    copy.getTrack(0)->result()->getX().getCurve()->setKeyframe(frame(3), 6.0);
    EXPECT_NE(copy.getTrackerHash(), tracker->getTrackerHash());
    // Assignment takes the other's stopped flag along, but never its glue:
    // the assigned tracker gets a new one of its own.
    auto assigned = make(0);
    // The cast picks the assignment operator of the base class. The target began with one track of
    // its own and has the source's six afterwards.
    static_cast<QVTracker&>(*assigned) = *tracker;
    EXPECT_FALSE(assigned->isStopped());
    EXPECT_NE(assigned->getGlue(), nullptr);
    EXPECT_NE(assigned->getGlue(), tracker->getGlue());
    EXPECT_EQ(assigned->getNumberOfTracks(), 6);
    // Assigning a second time, now from a stopped tracker, shows that the flag follows the source
    // in both directions and is not just cleared.
    tracker->stop();
    static_cast<QVTracker&>(*assigned) = *tracker;
    EXPECT_TRUE(assigned->isStopped());
}

/// A behaviour that gives two track folders a role.
class RolesBehavior : public AffineBehavior, public QVTrackFolderRoles {
public:
    using AffineBehavior::AffineBehavior;
    QVChannelFolder* getAnchorPointTrack() override { return anchor; }
    QVChannelFolder* getRotationScaleTrack() override { return rotationScale; }
    void didResetAnchorPointTrack() override { ++anchorResets; }
    void didResetRotationScaleTrack() override { ++rotationScaleResets; }
    // Null until a test points them at folders, since the folders come into being with a tracker
    // that is itself built on this behaviour's root channel.
    QVChannelFolder* anchor = nullptr;
    QVChannelFolder* rotationScale = nullptr;
    int anchorResets = 0, rotationScaleResets = 0;
};

TEST_F(ClassicTrackerModel, ResettingARoleTrackLetsItsOwnerPlaceIt)
{
    auto* behavior = new RolesBehavior(&affineFactory(), KWString("Roles"), 0);
    layer()->addBehavior(behavior, nullptr);
    {
        // The tracker lives in an inner scope because it is built on the behaviour's root channel:
        // it has to be gone before the behaviour is deleted below.
        QVClassicTracker tracker(behavior->getRootChannel(), 0, 203, 1);
        behavior->anchor = tracker.getTrack(0)->getFolder();
        behavior->rotationScale = tracker.getTrack(1)->getFolder();
        // The reset starts at the folder, and the folder tells its behaviour when it is the one
        // named for a role. Each counter therefore goes up for its own track alone.
        tracker.getTrack(0)->getFolder()->reset();
        EXPECT_EQ(behavior->anchorResets, 1);
        tracker.getTrack(1)->getFolder()->reset();
        EXPECT_EQ(behavior->rotationScaleResets, 1);
        // Track 2 has no role, so the sum stays at the 1 + 1 from before.
        tracker.getTrack(2)->getFolder()->reset();
        EXPECT_EQ(behavior->anchorResets + behavior->rotationScaleResets, 2);

        // The clone keeps the folder's own class, not just that of a plain folder, and belongs to
        // no parent, so the caller owns it.
        std::unique_ptr<QVChannelBase> clone(tracker.getTrack(2)->getFolder()->clone());
        EXPECT_NE(dynamic_cast<QVChannelTrackFolder*>(clone.get()), nullptr);
        EXPECT_EQ(clone->getParent(), nullptr);
        EXPECT_EQ(QVChannelTrackFolder_Factory::getInstance()->getClassID(), QVChannelTrackFolder_Factory::kClassID);
    }
    // Another behaviour's track folder resets like any folder.
    auto plain = make(0);
    plain->getTrack(0)->getFolder()->reset();
    // Taken off the layer first and then deleted by the test, which owns the behaviour again once
    // it has been removed.
    layer()->removeBehavior(behavior);
    delete behavior;
}

// --- Session ------------------------------------------------------------------------------------

class ClassicTrackerSession : public TrackingFixture {
protected:
    // Makes a scripted tracker with at least the asked number of tracks. Default tracks count too,
    // so kind 1 keeps its six even when four are asked for.
    std::unique_ptr<ScriptedTracker> make(int kind, int tracks)
    {
        auto tracker = std::make_unique<ScriptedTracker>(ownerFolder(), 0, 203, kind);
        tracker->setTrackerSource(_footage);
        // The tracker owns the glue; _glue is a plain pointer for reading its counters, good while
        // that tracker lives, and it refers to the latest tracker made. No pictures are given, as
        // the scripted match looks at none.
        _glue = new FakeGlue(64, 64, nullptr);
        tracker->setGlue(std::unique_ptr<QVTrackerAppSpecific>(_glue));
        while (tracker->getNumberOfTracks() < tracks)
            tracker->addTrack();
        return tracker;
    }
    FakeGlue* _glue = nullptr;
};

TEST_F(ClassicTrackerSession, FramesMustFollowOneAnotherExactly)
{
    auto tracker = make(0, 1);
    tracker->beginTrackingSession(frame(5));
    EXPECT_EQ(_glue->inits, 1);
    EXPECT_EQ(CMTimeCompare(_glue->initTime, frame(5)), 0);
    EXPECT_FALSE(tracker->isStopped());
    // The first call is for the session's own start frame, 5, and not for the one after it. From
    // there each call has to be exactly one frame later.
    for (int f = 5; f <= 7; ++f) {
        tracker->points[f] = {KWVector2<double>(f, 0), 0.9f};
        tracker->track(frame(f));
        EXPECT_FALSE(tracker->isStopped()) << f;
    }
    // Frame 8 is left out, which stops the tracker before anything is written for frame 9. The
    // result keeps the three keys of frames 5 to 7.
    tracker->track(frame(9));
    EXPECT_TRUE(tracker->isStopped());
    QVTrack* track = tracker->getTrack(0);
    EXPECT_EQ(track->result()->getX().getNumberOfKeyframes(), 3u);
    EXPECT_DOUBLE_EQ(track->result()->getX().getValueAsDouble(frame(7)), 7);
    // The first frame of the session has no velocity.
    ASSERT_EQ(track->history().size(), 3u);
    EXPECT_DOUBLE_EQ(track->history()[0].velocity.x, 0);
    // Velocity is per frame: x goes from 5 to 6 in one frame, which gives 1 and not 30 per second.
    EXPECT_DOUBLE_EQ(track->history()[1].velocity.x, 1);
    // Ending is still needed after the tracker has stopped by itself; the glue is finalized here,
    // once.
    tracker->endTrackingSession(frame(7));
    EXPECT_EQ(_glue->finalizes, 1);
}

TEST_F(ClassicTrackerSession, LostTracksStopAMatchMoveButNotAnAnalysis)
{
    struct Case {
        int kind;
        bool goesOn;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.kind);
        auto tracker = make(c.kind, 4);
        for (int i = 0; i < 4; ++i) {
            // Both conditions for taking part are met for the first four tracks. With kind 1 the
            // two remaining tracks keep flag 0x2, so the session counts four for either kind.
            tracker->enableTrack(tracker->getTrack(i), true);
            tracker->getTrack(i)->getFolder()->resetFlag(0x2);
        }
        tracker->beginTrackingSession(frame(0));
        tracker->track(frame(0));
        // State 3 takes the track out of the running ones, while the total still counts it: 3 of
        // 4.
        tracker->setTrackState(tracker->getTrack(2), 3);
        EXPECT_EQ(tracker->getCurrentNumberOfTracksInSession(), 3);
        EXPECT_EQ(tracker->getTotalNumberOfTracksInSession(), 4);
        // The loss takes effect at the next frame. Kind 1 needs its tracks together and stops;
        // kind 0 goes on with the three it has left.
        tracker->track(frame(1));
        EXPECT_EQ(!tracker->isStopped(), c.goesOn);
    }
}

TEST_F(ClassicTrackerSession, UpdatesReplaceRenewAndPredict)
{
    auto tracker = make(0, 1);
    QVTrack* track = tracker->getTrack(0);
    tracker->beginTrackingSession(frame(0));
    // A point at a time already in the history replaces it.
    QVTrackPoint p;
    p.time = frame(0);
    p.position = KWVector2<double>(1, 1);
    // The session time is set by hand because update() is called here directly and not by way of
    // track().
    track->setSessionTime(frame(0));
    tracker->update(track, p);
    p.position = KWVector2<double>(2, 2);
    tracker->update(track, p);
    ASSERT_EQ(track->history().size(), 1u);
    EXPECT_DOUBLE_EQ(track->history()[0].position.x, 2);

    // Renewal of the reference pattern by the score.
    // The score is a 32-bit float and is compared in that precision: 0.70
    // (0.699999988) reaches a tolerance of 70.
    struct Case {
        int behavior;
        double tolerance;
        float score;
        bool renews;
    };
    // Behaviour 2 renews the pattern when the score falls below the tolerance, behaviour 3 when
    // the score reaches it. With a tolerance of 90, a score of 0.85 therefore renews under 2 and
    // not under 3, and 0.95 the other way round. A score equal to the tolerance counts as reached.
    for (const Case c : {Case{2, 90, 0.85f, true}, Case{2, 90, 0.95f, false}, Case{3, 90, 0.85f, false},
                         Case{3, 90, 0.95f, true}, Case{2, 70, 0.70f, false}, Case{3, 70, 0.70f, true},
                         Case{2, 70, 0.69f, true}, Case{3, 70, 0.69f, false}}) {
        // The cases share one track, so each begins with a cleared status and, a few lines on,
        // with the pattern back at the origin. A renewal in an earlier case would otherwise still
        // be seen.
        track->setStatus(0);
        tracker->setTrackReferenceBehavior(track, std::uint32_t(c.behavior));
        tracker->setTrackReferenceTolerance(track, c.tolerance);
        KWVector2<double> origin(0, 0);
        tracker->setTrackPosition(track, frame(4), origin, false, true);
        track->setSessionTime(frame(4));
        QVTrackPoint q;
        q.time = frame(4);
        q.position = KWVector2<double>(6, -3);
        q.score = c.score;
        tracker->update(track, q);
        // Renewal moves the pattern to the matched point, (6, -3). Without it the pattern stays at
        // the origin, so x alone tells the two apart.
        EXPECT_DOUBLE_EQ(track->getPatternPosition(frame(4)).x, c.renews ? 6.0 : 0.0)
            << c.behavior << " " << c.tolerance << " " << c.score;
    }

    // Prediction along the result: keys 1 s apart at 10 and 20 give 25
    // half a second after the second.
    auto second = make(0, 1);
    // The result's keys stand in for a track that has been followed for a while; no session is
    // opened, as the prediction here needs nothing but these two keys.
    QVTrack* lost = second->getTrack(0);
    lost->result()->getX().getCurve()->setKeyframe(CMTimeMakeWithSeconds(0.0, 600), 10);
    lost->result()->getX().getCurve()->setKeyframe(CMTimeMakeWithSeconds(1.0, 600), 20);
    QVTrackPoint at;
    at.time = CMTimeMakeWithSeconds(1.5, 600);
    EXPECT_NEAR(second->predict(lost, at).position.x, 25.0, 1e-9);
}

TEST_F(ClassicTrackerSession, FailPointsAndValidation)
{
    auto tracker = make(0, 1);
    QVTrack* track = tracker->getTrack(0);
    // Results up to the range's last frame: nothing failed.
    for (int f = 0; f <= 39; ++f)
        track->result()->getX().getCurve()->setKeyframe(frame(f), f);
    CMTime fail;
    EXPECT_FALSE(tracker->getTrackFailPoint(track, &fail, nullptr, nullptr));
    auto shorter = make(0, 1);
    QVTrack* early = shorter->getTrack(0);
    for (int f = 0; f <= 20; ++f)
        early->result()->getX().getCurve()->setKeyframe(frame(f), f);
    double x = 0;
    // The results end at frame 20, so the failure is reported at 21, the first frame without one,
    // together with the last known x of 20. Null may be passed for a coordinate that is not
    // wanted.
    ASSERT_TRUE(shorter->getTrackFailPoint(early, &fail, &x, nullptr));
    EXPECT_NEAR(CMTimeGetSeconds(fail), CMTimeGetSeconds(frame(21)), 1e-9);
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_FALSE(shorter->timeSucceeded(fail));
    // A score key of 1.0 at the failed frame clears the failure, although there is still no result
    // key at that frame.
    early->score()->getCurve()->setKeyframe(frame(21), 1.0);
    EXPECT_FALSE(shorter->getTrackFailPoint(early, &fail, nullptr, nullptr));

    KWTimeRange range;
    // The time goes in and comes out: starting at frame 39, the last of the range, validation
    // moves it back to zero.
    CMTime t = frame(39);
    EXPECT_TRUE(tracker->validateTracker(range, t));
    EXPECT_EQ(CMTimeCompare(t, kCMTimeZero), 0);
    // Behaviour 4 is refused for the tracker as a whole, although it is the default of each track
    // and passes the track's own validate().
    tracker->setTrackerReferenceBehavior(4);
    EXPECT_FALSE(tracker->validateTracker(range, t));
    // Put back to a valid value, so that the next refusal can come from the tolerance alone.
    tracker->setTrackerReferenceBehavior(0);
    track->referenceTolerance()->setValue(kCMTimeZero, 120);
    EXPECT_FALSE(tracker->validateTracker(range, t));
    // Validation does more than answer: the track whose settings were refused is marked with
    // status 1.
    EXPECT_EQ(track->getStatus(), 1);
}

// --- Images and hints ------------------------------------------------------------------------------

class ClassicTrackerImages : public TrackingFixture {
protected:
    // The pictures come from a function of the frame, handed to the fake glue. As in the session
    // fixture, the tracker owns that glue and _glue merely looks at it.
    std::unique_ptr<QVClassicTracker> make(int w, int h, std::function<Picture(int)> frames)
    {
        auto tracker = std::make_unique<QVClassicTracker>(ownerFolder(), 0, 203, 0);
        tracker->setTrackerSource(_footage);
        _glue = new FakeGlue(w, h, std::move(frames));
        tracker->setGlue(std::unique_ptr<QVTrackerAppSpecific>(_glue));
        return tracker;
    }
    static Picture flat(int w, int h, float v)
    {
        Picture p{w, h, std::vector<float>(std::size_t(w * h), v)};
        return p;
    }
    FakeGlue* _glue = nullptr;
};

TEST_F(ClassicTrackerImages, PatternsPastTheEdgeAreTransparentBlack)
{
    auto tracker = make(64, 64, [](int) { return flat(64, 64, 0.5f); });
    QVTrack* track = tracker->getTrack(0);
    // Positions count from the centre of the frame, which reaches from -32 to 32. A pattern of 32
    // around (24, 24) covers 8 to 40, so its last 8 columns and its top 8 rows have no picture
    // beneath them.
    KWVector2<double> corner(24, 24);
    tracker->setTrackPosition(track, kCMTimeZero, corner, false, true);
    std::shared_ptr<KWBitmap> b = tracker->getTrackPatternBitmap(track, kCMTimeZero, 0, 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getWidth(), 32);
    EXPECT_EQ(b->getChannelOrder(), KWPixelFormat::kRGBA8);
    // Top right quarter of the pattern lies outside the 64 × 64 frame.
    EXPECT_EQ(b->getRowAddress(0)[31 * 4 + 3], 0);
    // Row 0 is the top of the pattern, so row 31 with column 0 is the lower left corner, well
    // inside the frame. There the pixel is opaque and the grey of 0.5 becomes 0.5 · 255, rounded
    // to 128.
    EXPECT_EQ(b->getRowAddress(31)[0 * 4 + 3], 255);
    EXPECT_EQ(b->getRowAddress(31)[0 * 4 + 0], 128);

    KWRect<double> rect;
    KWVector2<double> position;
    auto plain = tracker->getTrackSearchBitmap(track, kCMTimeZero, rect, position, false, false, true);
    auto grown = tracker->getTrackSearchBitmap(track, kCMTimeZero, rect, position, false, true, true);
    ASSERT_TRUE(plain && grown);
    // The grown bitmap has one more pixel on each of its four sides, hence 2 in width and 2 in
    // height.
    EXPECT_EQ(grown->getWidth(), plain->getWidth() + 2);
    EXPECT_EQ(grown->getHeight(), plain->getHeight() + 2);
    // No picture at that time means a null bitmap, so callers have to test the pointer before
    // using it.
    EXPECT_FALSE(tracker->getTrackSearchBitmap(track, frame(60), rect, position, false, false, true));

    // Edges of a flat picture are black and keep the alpha, now last.
    tracker->setTrackerAutozoomMode(2);
    KWVector2<double> centre(0, 0);
    // Back in the middle, so that the pattern lies wholly inside the picture; the border of the
    // frame would itself be an edge and spoil the flat case.
    tracker->setTrackPosition(track, kCMTimeZero, centre, false, true);
    auto edges = tracker->getTrackPatternBitmap(track, kCMTimeZero, 0, 0);
    ASSERT_TRUE(edges);
    const unsigned char* px = edges->getRowAddress(10) + 10 * 4;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
}

TEST_F(ClassicTrackerImages, HintsKeepTheirBorderCountAndRadius)
{
    // Gives back a picture function that holds the size by value, since the glue calls it long
    // after this lambda has returned. The noise gives the search some detail to find, which a flat
    // picture would not.
    const auto textured = [](int w, int h) {
        return [w, h](int) {
            Picture p{w, h, std::vector<float>(std::size_t(w * h))};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    p.at(x, y) = noiseAt(x, y, 4, 7);
            return p;
        };
    };
    // Hints keep 32 pixels away from each side, and 64 - 2 · 32 leaves no room at all, so the list
    // is empty whatever the picture shows.
    auto small = make(64, 64, textured(64, 64));
    EXPECT_TRUE(small->getTrackerHints(kCMTimeZero).empty());

    // Here the border leaves 128 - 64 = 64 columns and 112 - 64 = 48 rows.
    auto tracker = make(128, 112, textured(128, 112));
    const std::vector<QVTrackPoint> hints = tracker->getTrackerHints(kCMTimeZero);
    ASSERT_FALSE(hints.empty());
    // 50 and the distance of 5 below are the defaults of the tracker's two hint channels. The
    // count is a limit and not a promise.
    EXPECT_LE(hints.size(), 50u);
    for (std::size_t i = 0; i < hints.size(); ++i) {
        // x counts from the centre, so the half width of 64 less the border of 32 allows -32 up
        // to, but not including, 32.
        EXPECT_GE(hints[i].position.x, -64 + 32);
        EXPECT_LT(hints[i].position.x, 64 - 32);
        for (std::size_t j = i + 1; j < hints.size(); ++j)
            EXPECT_GE(std::hypot(hints[i].position.x - hints[j].position.x,
                                 hints[i].position.y - hints[j].position.y),
                      5.0);
        if (i > 0) {
            // The hints come sorted with the best score first, and equal scores may stand side by
            // side.
            EXPECT_GE(hints[i - 1].score, hints[i].score);
        }
    }
    // Asking again for the same time must be answered from the kept hints: still one computation
    // in all, and no new render by the glue.
    const int renders = _glue->renders;
    tracker->getTrackerHints(kCMTimeZero);
    EXPECT_EQ(tracker->hintComputations(), 1);
    EXPECT_EQ(_glue->renders, renders);
    // The hints are used for the tracks the tracker already has; no track is added for the others.
    tracker->setupTracksWithHints(kCMTimeZero);
    EXPECT_EQ(tracker->getNumberOfTracks(), 1);
}

TEST_F(ClassicTrackerImages, TheApplicationGlueWithoutASourceAnswersNothing)
{
    QVTrackerPlexaSpecific glue;
    KWRect<double> bounds, visible;
    EXPECT_FALSE(glue.getImage(kCMTimeZero, nullptr, bounds, KWRect<double>(0, 0, 1, 1), visible,
                               KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB()));
    const KWRect<double> none = glue.getImageBounds(kCMTimeZero, nullptr);
    // A width of -1 says that there are no bounds at all, which differs from an empty rectangle
    // with a width of 0.
    EXPECT_DOUBLE_EQ(none.width, -1);
    EXPECT_EQ(glue.getSourceFieldDominance(nullptr), 0);
    EXPECT_DOUBLE_EQ(glue.getSourceAspectRatio(nullptr), 1.0);
    EXPECT_TRUE(glue.isImageFlipped());
    // The rectangles do not meet. Taken plainly, the overlap would be 10 - 20 = -10 wide; the
    // result has to be empty and not negative.
    const KWRect<double> outside =
        QVTrackerPlexaSpecific::intersect(KWRect<double>(0, 0, 10, 10), KWRect<double>(20, 20, 5, 5));
    EXPECT_DOUBLE_EQ(outside.width, 0);
    EXPECT_DOUBLE_EQ(outside.height, 0);
}

TEST_F(ClassicTrackerImages, MovingAnObjectOntoATrackedPointOfTheSource)
{
    // The footage layer placed at (100, 50): its point (10, 5) lies at
    // (110, 55) in the scene, where the owner's layer goes.
    _footage->setTranslation(100, 50, kCMTimeZero);
    // The tracker is here for its source channel. The glue under test is a separate one, and the
    // tracker does not know of it.
    auto tracker = make(64, 64, nullptr);
    QVTrackerPlexaSpecific glue;
    // The point is given in the source's own coordinates and has to go through the footage layer's
    // placement: 100 + 10 = 110 and 50 + 5 = 55.
    glue.moveObject(ownerFolder(), tracker->getSourceChannel(), kCMTimeZero, 10, 5);
    settle();
    EXPECT_NEAR(layer()->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 110, 1e-9);
    EXPECT_NEAR(layer()->getPositionChannel().getY().getValueAsDouble(kCMTimeZero), 55, 1e-9);
    // Without a window document there is no corner pinning.
    glue.moveObject4Corner(ownerFolder(), tracker->getSourceChannel(), kCMTimeZero, 2, 1, 1);
    // The position still being 110 shows that the corner call has left the layer where the call
    // before it had put it.
    EXPECT_NEAR(layer()->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 110, 1e-9);
}

} // namespace
} // namespace bhtrackingtest
