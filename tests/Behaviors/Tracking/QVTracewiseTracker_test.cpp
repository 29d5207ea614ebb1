// The pattern tracker on a clip drawn here: a textured disc moving
// (2.5, −1) pixels a frame over a noise background, 128 × 96 pixels, drawn
// with 4 × 4 supersampling so that its sub-pixel positions are exact to the
// eye of a correlation. The disc's path is known, so the tracked positions
// are checked against it; a stand-in for a playing viewer drives the viewer
// delegate frame by frame inside a modal run of a manual main loop.

#include "TrackingTestKit.h"

#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerHeadlessDriver.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaViewerDelegate.h>
#include <Behaviors/Tracking/UI/QVTrackerSheetController.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVCurve.h>
#include <runtime/ManualLoop.h>
#include <tracewise/TracewiseAPI.h>

namespace bhtrackingtest {
namespace {

// Draws a textured disc on a noise background and checks the tracker's keyed results against the
// disc's known path. Frames are made on request by the fixture's glue, which draws a frame the
// first time it is asked for and afterwards serves it from a cache. Some cases run the tracker
// through the headless driver. The session cases install a manual main loop, begin a tracking
// session, make the viewer delegate and let a simulated viewer drive it; that order matters, since
// the delegate works on a session already begun and its sheet runs on the installed loop.
constexpr int kW = 128, kH = 96;
constexpr double kRadius = 13;

/// Tracker coordinates of the disc's centre at frame f.
KWVector2<double> discAt(int f) { return {-30.0 + 2.5 * f, 10.0 - f}; }

// Each pixel is the mean of 16 point samples, so the disc's edge is shaded by how much of the
// pixel it covers. The disc's texture is sampled relative to its centre and so travels with it,
// while the background is sampled at absolute positions and stays put.
Picture discFrame(int f)
{
    Picture p{kW, kH, std::vector<float>(std::size_t(kW * kH))};
    const KWVector2<double> c = discAt(f);
    for (int r = 0; r < kH; ++r)
        for (int col = 0; col < kW; ++col) {
            double sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    // The tracker's origin is the middle of the picture with y upward, while rows
                    // count downward. Column 64 with i = 0 gives x = 0.125; row 48 with j = 0
                    // gives y = −0.125.
                    const double x = col - kW / 2 + (i + 0.5) / 4.0;
                    const double y = kH / 2 - r - (j + 0.5) / 4.0;
                    const double dx = x - c.x, dy = y - c.y;
                    if (dx * dx + dy * dy <= kRadius * kRadius)
                        sum += 0.15 + 0.7 * noiseAt(dx + 40, dy + 40, 5, 11);
                    else
                        sum += 0.3 + 0.4 * noiseAt(x + 100, y + 100, 6, 3);
                }
            p.at(col, r) = float(sum / 16.0);
        }
    return p;
}

/// Counts the session ends.
class CountingTracker : public QVTracewiseTracker {
public:
    using QVTracewiseTracker::QVTracewiseTracker;
    // The count goes up before the base class runs, so a second end of the same session shows as 2
    // even if the base ignores it.
    void endTrackingSession(const CMTime& t) override
    {
        ++ends;
        QVTracewiseTracker::endTrackingSession(t);
    }
    int ends = 0;
};

class TracewiseTracker : public TrackingFixture {
protected:
    // Returns a tracker whose first track sits on the disc at frame 0, at (−30, 10), with a
    // pattern size of 16. The glue's drawing function captures the fixture, so the tracker must
    // not outlive it; in these tests it is a local that goes first.
    std::unique_ptr<CountingTracker> make()
    {
        auto tracker = std::make_unique<CountingTracker>(ownerFolder(), 0, 203, 0);
        tracker->setTrackerSource(_footage);
        // Kept as a raw pointer because ownership passes to the tracker through setGlue a few
        // lines down. The pointer is good only while the tracker keeps that glue.
        _glue = new FakeGlue(kW, kH, [this](int f) {
            // Drawing a frame takes 128 × 96 × 16 = 196,608 noise samples, so a frame asked for
            // again comes from the map.
            auto it = _cache.find(f);
            if (it == _cache.end())
                it = _cache.emplace(f, discFrame(f)).first;
            return it->second;
        });
        tracker->setGlue(std::unique_ptr<QVTrackerAppSpecific>(_glue));
        QVTrack* track = tracker->getTrack(0);
        KWVector2<double> start = discAt(0);
        tracker->setTrackPosition(track, kCMTimeZero, start, false, true);
        tracker->setTrackPatternSize(track, kCMTimeZero, 16);
        return tracker;
    }
    FakeGlue* _glue = nullptr;
    std::map<int, Picture> _cache;
};

TEST_F(TracewiseTracker, FollowsTheDiscUntilItLeavesTheFrame)
{
    auto tracker = make();
    QVTrack* track = tracker->getTrack(0);
    QVTrackerHeadlessDriver driver(*tracker);
    ASSERT_TRUE(driver.run(kCMTimeZero, true));
    EXPECT_EQ(tracker->ends, 1);
    EXPECT_TRUE(tracker->isStopped());
    // The pattern is wholly in the frame while x + 8 < 64.
    int followed = 0;
    for (int f = 0; f < kFrames; ++f) {
        const KWVector2<double> truth = discAt(f);
        // At frame 34 the disc is at x = 55 and the pattern's right edge at 63; at frame 35 it is
        // at 57.5 and the edge at 65.5, past the frame's edge at 64, so the comparison ends there.
        if (truth.x + 8 >= kW / 2)
            break;
        ASSERT_TRUE(track->result()->getX().hasKeypointAt(frame(f))) << f;
        EXPECT_NEAR(track->result()->getX().getValueAsDouble(frame(f)), truth.x, 0.2) << f;
        EXPECT_NEAR(track->result()->getY().getValueAsDouble(frame(f)), truth.y, 0.2) << f;
        EXPECT_GT(track->score()->getValueAsDouble(frame(f)), 0.9) << f;
        if (f > 0) {
            EXPECT_NEAR(track->translation()->getX().getValueAsDouble(frame(f)), truth.x - discAt(0).x, 0.2);
            EXPECT_NEAR(track->scale()->getValueAsDouble(frame(f)), 1.0, 0.05) << f;
        }
        ++followed;
    }
    // Guards against an empty success: without it, a loop that broke off at once would check
    // nothing and still pass.
    EXPECT_GE(followed, 30);
    EXPECT_EQ(track->getStatus(), 4);
    EXPECT_DOUBLE_EQ(tracker->getAnalysisFrameChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(tracker->getAnalysisFrameChannel()->getNumberOfKeyframes(), 1u);
}

TEST_F(TracewiseTracker, LibraryEntriesStayInStepWithTheTracks)
{
    struct Case {
        int kind, entries;
    };
    for (const Case c : {Case{1, 6}, Case{0, 1}, Case{2, 0}, Case{3, 0}}) {
        QVTracewiseTracker tracker(ownerFolder(), 0, 203, c.kind);
        EXPECT_EQ(tracker.library()->getNumberOfEntries(), c.entries) << c.kind;
        // Adds a track, inserts one at the front and removes one, so the library has to follow
        // each kind of change; comparing the two counts afterwards holds for the kinds that start
        // with no entries as well.
        tracker.addTrack();
        tracker.insertTrack(0, nullptr);
        tracker.removeTrack(tracker.getTrack(1));
        EXPECT_EQ(tracker.library()->getNumberOfEntries(), tracker.getNumberOfTracks());
        QVTracewiseTracker copy(tracker, ownerFolder());
        EXPECT_EQ(copy.library()->getNumberOfEntries(), copy.getNumberOfTracks());
    }
}

TEST_F(TracewiseTracker, KeyframedPositionsAreKnownPositions)
{
    auto tracker = make();
    QVTrack* track = tracker->getTrack(0);
    tracker->setTrackFailureBehavior(track, 5);
    // Both keys lie one pixel right of the disc. At frame 3 the disc is at −22.5 and the key at
    // −21.5, so a result of −21.5 can come from the key but not from a fresh match of the disc.
    for (int f : {0, 3})
        for (int axis = 0; axis < 2; ++axis) {
            QVChannel& c = axis == 0 ? static_cast<QVChannel&>(track->patternPosition()->getX())
                                     : static_cast<QVChannel&>(track->patternPosition()->getY());
            c.getCurve()->setKeyframe(frame(f), axis == 0 ? discAt(f).x + 1 : discAt(f).y);
        }
    QVTrackerHeadlessDriver driver(*tracker);
    driver.frameLimit = 5;
    ASSERT_TRUE(driver.run(kCMTimeZero, true));
    // Frame 3 takes the keyframe as it stands, one pixel right of the disc.
    EXPECT_NEAR(track->result()->getX().getValueAsDouble(frame(3)), discAt(3).x + 1, 1e-9);
    // Frame 2 has no key and is tracked. The pattern was taken one pixel off at frame 0 and keeps
    // that offset, hence the wider tolerance of 0.2.
    EXPECT_NEAR(track->result()->getX().getValueAsDouble(frame(2)), discAt(2).x + 1, 0.2);
}

// --- The playback-driven session -------------------------------------------------------------------

/// What a playing viewer does with its delegate: will play, then on every
/// tick of its display timer (modal-panel mode included) should pause, and
/// will render with the frame's time; did pause when it stops.
class FakeViewer {
public:
    FakeViewer(rt::ManualLoop& loop, QVTrackerPlexaViewerDelegate& delegate, CMTime /*frameDuration*/, int lastFrame)
        : _loop(loop), _delegate(delegate), _last(lastFrame)
    {
    }
    void play(int from)
    {
        _frame = from;
        _timer = rt::RunLoopTimer::create(1.0 / 30.0, true, [this](rt::RunLoopTimer&) { tick(); });
        // The timer must be on the loop before viewerWillPlay, because the modal run happens
        // inside that call and the ticks arrive during it. Without the modal-panel mode no tick
        // would fire there.
        _loop.addTimer(_timer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
        _delegate.viewerWillPlay(frame(from));
        if (_timer)
            pause();
    }
    std::function<void(int frame)> beforeFrame;
    int skipAfter = -1;
    int shown = 0;

private:
    void tick()
    {
        // The last frame is inclusive: with a last frame of 20 the viewer shows 21 frames, 0 to
        // 20, and pauses on the tick after.
        if (_delegate.viewerShouldPause() || _frame > _last) {
            pause();
            return;
        }
        if (beforeFrame)
            beforeFrame(_frame);
        _delegate.willRenderFrame(frame(_frame));
        ++shown;
        // With skipAfter = 3 the frame after 3 is 5, a gap such as a viewer leaves when it drops a
        // frame.
        _frame += _frame == skipAfter ? 2 : 1;
    }
    void pause()
    {
        _timer->invalidate();
        _timer.reset();
        // _frame already names the next frame to show, so the one reported is one less, held to
        // the last frame.
        _delegate.viewerDidPause(frame(std::min(_frame - 1, _last)));
    }
    rt::ManualLoop& _loop;
    QVTrackerPlexaViewerDelegate& _delegate;
    int _last;
    int _frame = 0;
    std::shared_ptr<rt::RunLoopTimer> _timer;
};

// The loop is a member, so it exists before the constructor body installs it and is still alive
// when the destructor body takes it out again.
class TrackerSession : public TracewiseTracker {
protected:
    TrackerSession() { rt::MainLoop::install(&_loop); }
    ~TrackerSession() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop _loop;
};

TEST_F(TrackerSession, PlayingToTheEndEndsTheSessionOnceAndTakesTheSheetAway)
{
    auto tracker = make();
    tracker->beginTrackingSession(kCMTimeZero);
    QVTrackerPlexaViewerDelegate delegate(tracker.get());
    EXPECT_FALSE(delegate.shouldPlayAudio());
    FakeViewer viewer(_loop, delegate, tracker->getFrameDuration(), 20);
    bool sheetUp = false;
    // Remembered across frames because the delegate has no sheet left by the time play returns.
    viewer.beforeFrame = [&](int) { sheetUp = sheetUp || (delegate.sheet() && delegate.sheet()->isRunning()); };
    viewer.play(0);
    EXPECT_TRUE(sheetUp);
    EXPECT_EQ(delegate.sheet(), nullptr);
    EXPECT_EQ(viewer.shown, 21);
    EXPECT_EQ(tracker->ends, 1);
    EXPECT_TRUE(tracker->isStopped());
    EXPECT_EQ(tracker->getTrack(0)->result()->getX().getNumberOfKeyframes(), 21u);
}

TEST_F(TrackerSession, TheStopButtonKeepsTheFramesAnalysedSoFar)
{
    auto tracker = make();
    tracker->beginTrackingSession(kCMTimeZero);
    QVTrackerPlexaViewerDelegate delegate(tracker.get());
    FakeViewer viewer(_loop, delegate, tracker->getFrameDuration(), 39);
    // The button is pressed before frame 5 is handed over in the same tick. Frames 0 to 4 are
    // therefore analysed for certain and frame 5 may or may not be, which is why five or six keys
    // are accepted.
    viewer.beforeFrame = [&](int f) {
        if (f == 5)
            delegate.sheet()->stopTracking(nullptr);
    };
    viewer.play(0);
    EXPECT_EQ(tracker->ends, 1);
    const std::size_t keys = tracker->getTrack(0)->result()->getX().getNumberOfKeyframes();
    EXPECT_GE(keys, 5u);
    EXPECT_LE(keys, 6u);
}

TEST_F(TrackerSession, ASkippedFrameStopsTheTracker)
{
    auto tracker = make();
    tracker->beginTrackingSession(kCMTimeZero);
    QVTrackerPlexaViewerDelegate delegate(tracker.get());
    FakeViewer viewer(_loop, delegate, tracker->getFrameDuration(), 39);
    viewer.skipAfter = 3;
    viewer.play(0);
    EXPECT_EQ(tracker->ends, 1);
    // Frames 0 to 3 are keyed; frame 5 arrives where 4 was due and adds no key.
    EXPECT_EQ(tracker->getTrack(0)->result()->getX().getNumberOfKeyframes(), 4u);
}

TEST_F(TrackerSession, ProgressIsShownAsItIs)
{
    auto tracker = make();
    struct Case {
        int frame;
        double percent;
    };
    // Progress is the frame's share of the 40-frame range and is not clamped: frame 44 gives 44 /
    // 40 = 110 percent, and a frame before the start gives a negative value.
    for (const Case c : {Case{-4, -10.0}, Case{0, 0.0}, Case{20, 50.0}, Case{44, 110.0}})
        EXPECT_NEAR(QVTrackerPlexaViewerDelegate::progressAt(*tracker, frame(c.frame)), c.percent, 1e-9);
    QVTrackerSheetController sheet("Analyzing Footage");
    EXPECT_EQ(sheet.message(), "Analyzing Footage");
}

} // namespace
} // namespace bhtrackingtest
