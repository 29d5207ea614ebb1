// The camera behaviour base through Pan and Move To on a camera: the speed
// curves, the progress of one-frame and sub-frame behaviours, the input
// delta (fixed at its first use, flushed by notifications, none for old
// files), and the incoming-value cache across a flush.

#include "CameraTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>

#include <kernwell/KWDirectedGraph.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace bhcameratest {
namespace {

// The first tests call static helpers with plain numbers; the others work on the fixture's camera
// or on a scene read from a sample, and look at driven channels or at what a behaviour reports. In
// the two cache tests the order of calls matters: a read stores a value, an edit of the channel
// alone leaves it stored, and notify drops it, so the next read shows the edit. The last fixtures
// check what a document's version changes and which other behaviours a behaviour names as lock
// dependencies.
TEST(QVCameraBehaviorEase, SpeedsMapTheFraction)
{
    struct Case {
        int speed;
        double t, want;
    };
    // At half time speed 1 gives about 0.293, a slow start, and speed 2 about 0.707, a slow end.
    // Speed 3 at a quarter gives about 0.146, below the linear 0.25. Speed 6 and the out-of-range
    // −1 both return the fraction unchanged.
    const Case cases[] = {
        {0, 0.25, 0.25},
        {1, 0.5, 1 - std::cos(M_PI / 4)},
        {2, 0.5, std::sin(M_PI / 4)},
        {3, 0.25, std::sin(M_PI / 4 - M_PI / 2) * 0.5 + 0.5},
        {4, 0.5, 0.25},
        {5, 0.5, 0.75},
        {6, 0.3, 0.3},
        {-1, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(QVCameraBehavior::calcEaseInEaseOut(c.speed, c.t), c.want, 1e-15) << "speed " << c.speed;
        // The start is compared exactly, while the end leaves room for the rounding of sine and
        // cosine.
        EXPECT_EQ(QVCameraBehavior::calcEaseInEaseOut(c.speed, 0.0), 0.0) << "speed " << c.speed;
        EXPECT_NEAR(QVCameraBehavior::calcEaseInEaseOut(c.speed, 1.0), 1.0, 1e-15) << "speed " << c.speed;
    }
}

// The first angle shifts by multiples of 2π until it is nearest the second: 10 − 2π gains one turn
// and 0.5 loses two. Beside 0.4 it is already nearest, so it must come back unchanged and is
// compared exactly.
TEST(QVCameraBehaviorTurns, AnglesMoveByWholeTurnsNextToTheIncomingOne)
{
    EXPECT_NEAR(QVCameraBehavior::nearestTurn(10 - 2 * M_PI, 10), 10, 1e-12);
    EXPECT_NEAR(QVCameraBehavior::nearestTurn(0.5, -4 * M_PI), 0.5 - 4 * M_PI, 1e-12);
    EXPECT_EQ(QVCameraBehavior::nearestTurn(0.5, 0.4), 0.5);
}

class CameraBaseTest : public CameraFixture {
protected:
    QVPanBehavior* pan(double start, double frames)
    {
        return apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, start, frames, camera());
    }
};

TEST_F(CameraBaseTest, ProgressNeverDividesByLessThanAFrame)
{
    // Pan about Y from 0 to 1 rad adds the progress itself.
    struct Case {
        const char* what;
        double frames;
        double at;
        double want;
    };
    // The divisor is the length less one frame, but at least one frame. For 31 frames it is 30, so
    // frame 25 gives (25 − 10) / 30 = 0.5. Lengths of 1 and 0.5 would give 0 and a negative
    // divisor; both use one frame instead, so frame 11 gives 1.
    const Case cases[] = {
        {"one frame: 0 at its frame", 1, 10, 0},
        {"one frame: 1 a frame later", 1, 11, 1},
        {"half a frame: the divisor is a frame", 0.5, 11, 1},
        {"31 frames: halfway at frame 25", 31, 25, 0.5},
        {"31 frames: 1 at the last frame", 31, 40, 1},
        {"31 frames: held after the end", 31, 70, 1},
    };
    for (const Case& c : cases) {
        QVPanBehavior* b = pan(10, c.frames);
        b->getAngleEndChannel()->setValue(kCMTimeZero, 1.0);
        const auto pr = b->getProgress(frame(c.at));
        // With a divisor of 0, the one-frame pan would compute 0 / 0 at frame 10, which is not
        // finite.
        EXPECT_TRUE(std::isfinite(pr.p)) << c.what;
        EXPECT_NEAR(cameraRotation(1, c.at), c.want, 1e-9) << c.what;
        EXPECT_EQ(cameraRotation(1, 9), 0.0) << c.what << ": before the behaviour";
        // A pan left on the camera would add its angle to the cases that follow.
        drop(b);
    }
}

TEST_F(CameraBaseTest, TheInputDeltaIsFixedUntilAFlush)
{
    auto* b = apply<QVMoveToBehavior>(QVMoveToBehavior_Factory::_instance, 0, 31, camera());
    b->getPositionParam()->getX().setValue(kCMTimeZero, 100.0);
    QVChannel* x = &camera()->getPositionChannel().getX();
    // One unit a frame: the camera's own X is 30 at the behaviour's last frame and 40 at frame 40,
    // hence the 10 expected below.
    linearKeys(x, {{0, 0}, {60, 60}});
    settle();
    // After the end: Position plus the camera's own move since frame 30.
    EXPECT_NEAR(position(0, 40), 100 + 10, 1e-9);
    // The reference value stays fixed while the keys change without a
    // notification ...
    linearKeys(x, {{60, 90}});
    // The keys now rise 1.5 a frame, so the camera's own X at frame 40 is 60, but the reference
    // subtracted is still the 30 stored by the first read.
    EXPECT_NEAR(position(0, 40), 100 + 60 - 30, 1e-9);
    // ... and follows them after one.
    b->notify(0x1);
    // The reference is taken again from the new keys, 1.5 × 30 = 45, which gives 115 instead of
    // 130.
    EXPECT_NEAR(position(0, 40), 100 + 60 - 45, 1e-9);
    EXPECT_NEAR(b->getInputDelta(0, frame(30), 5.0), 5.0 - 45.0, 1e-9);
}

TEST_F(CameraBaseTest, AnIncomingValueReadBeforeAFlushIsNotKept)
{
    auto* b = apply<QVMoveToBehavior>(QVMoveToBehavior_Factory::_instance, 0, 31, camera());
    b->getInfluenceChannel()->setValue(kCMTimeZero, 0.5);
    QVChannel* x = &camera()->getPositionChannel().getX();
    x->setValue(kCMTimeZero, 10.0);
    std::vector<double> v(3);
    // This read stores X = 10 for frame 15. The next one asks for the same time, so it gets the
    // stored value although the channel already holds 30.
    b->getCurrentValuesOfAffectedChannels(frame(15), v);
    EXPECT_EQ(v[0], 10.0);
    x->setValue(kCMTimeZero, 30.0);
    b->getCurrentValuesOfAffectedChannels(frame(15), v);
    EXPECT_EQ(v[0], 10.0) << "one time is cached";
    b->notify(0x1);
    b->getCurrentValuesOfAffectedChannels(frame(15), v);
    EXPECT_EQ(v[0], 30.0);
}

} // namespace
} // namespace bhcameratest

namespace bhcameratest {
namespace {

class CameraVersionTest : public CameraFixture {};

TEST_F(CameraVersionTest, OldFilesHaveNoInputDeltaUntilAssigned)
{
    std::ifstream in(std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/camera-moves.plxn"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    struct Case {
        const char* version;
        double delta;
    };
    for (const Case& c : {Case{"3.0", 0.0}, Case{"5.10", 5.0 - 900.0}}) {
        std::string xml = text.str();
        const std::string head = "<qvml version=\"5.10\">";
        // A sample that could not be opened leaves the text empty and stops here, before replace
        // would throw on a position of npos.
        ASSERT_NE(xml.find(head), std::string::npos);
        xml.replace(xml.find(head), head.size(), std::string("<qvml version=\"") + c.version + "\">");
        QVDocument& read = this->read(xml);
        QVDollyInOutBehavior* dolly = nullptr;
        // Only behaviours on root nodes are searched, and if there are several dollies the last
        // one is used.
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* d = dynamic_cast<QVDollyInOutBehavior*>(b))
                    dolly = d;
        ASSERT_NE(dolly, nullptr) << c.version;
        // Position Z before the dolly is 900 at the last frame.
        EXPECT_EQ(dolly->getInputDelta(2, frame(44), 5.0), c.delta) << c.version;
        // Assigning from a factory-made behaviour also overwrites what held the delta at 0 for
        // version 3.0, so both versions then give 5 − 900 = −895.
        std::unique_ptr<QVBehavior> fresh(QVDollyInOutBehavior_Factory::_instance->createBehavior(KWString("Fresh"), 0));
        *dolly = *fresh;
        EXPECT_EQ(dolly->getInputDelta(2, frame(44), 5.0), 5.0 - 900.0) << c.version << " after assignment";
    }
}

} // namespace
} // namespace bhcameratest

namespace bhcameratest {
namespace {

class CameraLockTest : public CameraFixture {};

TEST_F(CameraLockTest, ABehaviourDependsOnTheCameraBehavioursBeforeIt)
{
    auto* dolly = apply<QVDollyInOutBehavior>(QVDollyInOutBehavior_Factory::_instance, 0, 30, camera());
    auto* zoom = apply<QVZoomInOutBehavior>(QVZoomInOutBehavior_Factory::_instance, 0, 30, camera());
    auto* pan = apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 30, camera());
    struct Case {
        QVCameraBehavior* from;
        std::vector<std::pair<QVLocking*, QVLocking*>> edges;
    };
    // Zoom reads the position after Dolly; Pan drives rotation alone, where
    // no camera behaviour stands before it; Dolly is first.
    const Case cases[] = {
        {zoom, {{zoom, dolly}}},
        {pan, {}},
        {dolly, {}},
    };
    for (const Case& c : cases) {
        // A new graph and path for each case keep the edges of one behaviour out of the next
        // result.
        QVLocking::Graph graph;
        QVLocking::PathSet path;
        c.from->getLockDependencies(nullptr, graph, path);
        std::vector<std::pair<QVLocking*, QVLocking*>> got;
        // Edges from an object to itself are left out, so only dependencies between different
        // objects are compared.
        for (const auto& [from, targets] : graph.getEdges())
            for (QVLocking* to : targets)
                if (from != to)
                    got.emplace_back(from, to);
        EXPECT_EQ(got, c.edges);
        // Whatever the walk puts on the path must be gone again when the call returns.
        EXPECT_TRUE(path.empty());
    }
    drop(pan);
    drop(zoom);
    drop(dolly);
}

} // namespace
} // namespace bhcameratest
