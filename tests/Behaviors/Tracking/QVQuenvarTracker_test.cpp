// The dominant-motion tracker on a clip drawn here: a noise texture that
// every frame turns by 0.5° about the frame's centre and moves by
// (1.5, −0.7) pixels (the same similarity each frame, so every frame pair
// has that motion), 160 × 120 pixels with 2 × 2 supersampling. Also the
// downscaled sizes, the mask's mattes and the smoothing cache.

#include "TrackingTestKit.h"

#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVTrackerHeadlessDriver.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <ostrel/JGDominantMotionTrackerInterface.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>


namespace bhtrackingtest {
namespace {

constexpr int kQW = 160, kQH = 120;
constexpr double kTurn = 0.5 * M_PI / 180.0;
const KWVector2<double> kStep(1.5, -0.7);

/// The frame-f map of the texture: the step applied f times (centred
/// coordinates, y up).
void poseAt(int f, double& angle, double& tx, double& ty)
{
    angle = 0;
    tx = ty = 0;
    for (int i = 0; i < f; ++i) {
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        const double nx = c * tx - s * ty + kStep.x, ny = s * tx + c * ty + kStep.y;
        tx = nx;
        ty = ny;
        angle += kTurn;
    }
}

Picture turningFrame(int f)
{
    double angle, tx, ty;
    poseAt(f, angle, tx, ty);
    const double c = std::cos(-angle), s = std::sin(-angle);
    Picture p{kQW, kQH, std::vector<float>(std::size_t(kQW * kQH))};
    for (int r = 0; r < kQH; ++r)
        for (int col = 0; col < kQW; ++col) {
            double sum = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const double x = col - kQW / 2 + (i + 0.5) / 2.0 - tx;
                    const double y = kQH / 2 - r - (j + 0.5) / 2.0 - ty;
                    sum += noiseAt(c * x - s * y + 500, s * x + c * y + 500, 7, 5);
                }
            p.at(col, r) = float(sum / 4.0);
        }
    return p;
}

class QuenvarTracker : public TrackingFixture {
protected:
    std::unique_ptr<QVQuenvarTracker> make(int w, int h, std::function<Picture(int)> frames)
    {
        auto tracker = std::make_unique<QVQuenvarTracker>(ownerFolder(), 0, 202, 2);
        _glue = new FakeGlue(w, h, std::move(frames));
        tracker->setGlue(std::unique_ptr<QVTrackerAppSpecific>(_glue));
        tracker->setTrackerSource(_footage);
        return tracker;
    }
    FakeGlue* _glue = nullptr;
};

// The dominant-motion tracker's channels as project files know them, and
// the mask a source gives it: centre (0, 0) and half the source's size.
TEST_F(QuenvarTracker, ItsChannelsCarryTheirIDsAndFlagsAndASourceGivesTheDefaultMask)
{
    auto tracker = make(64, 48, nullptr);
    QVChannelFolder* root = tracker->getRootFolder();
    EXPECT_EQ(root->getID(), 202u);
    struct Row {
        std::uint32_t id;
        std::uint64_t flags;
    };
    for (const Row r : {Row{100, 0}, Row{101, 0}, Row{102, 0}, Row{116, 0x400000}}) {
        SCOPED_TRACE(r.id);
        QVChannelBase* c = root->getChildWithID(r.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getFlags() & r.flags, r.flags);
    }
    EXPECT_EQ(tracker->getConfidenceChannel()->getID(), 116u);
    EXPECT_FALSE(tracker->getConfidenceChannel()->isDiscrete());
    for (int k = 0; k < QVQuenvarTracker::kMotionVectorCount; ++k) {
        SCOPED_TRACE(k);
        QVChannelDouble* m = tracker->getMotionVectorChannel(k);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getID(), std::uint32_t(103 + k));
        EXPECT_EQ(m->getFlags() & 0x2, 0x2u);
        EXPECT_FALSE(m->isDiscrete());
    }
    EXPECT_EQ(QVQuenvarTracker::kMotionVectorCount, 13);
    EXPECT_EQ(tracker->getSourceChannel()->getFlags() & 0x2, 0x2u);
    EXPECT_EQ(tracker->getKind(), 2);
    KWVector2<double> centre(9, 9), size;
    double angle = 9;
    tracker->getMask(kCMTimeZero, centre, size, angle);
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.y, 0.0);
    EXPECT_EQ(size.x, 32.0);
    EXPECT_EQ(size.y, 24.0);
    EXPECT_FALSE(tracker->isValidMask(kCMTimeZero)) << "the mask switch is off";
    tracker->setMaskEnabled(true);
    EXPECT_TRUE(tracker->isValidMask(kCMTimeZero));
}

TEST_F(QuenvarTracker, MeasuresTheFrameWideMotionAndStabilisesIt)
{
    auto tracker = make(kQW, kQH, turningFrame);
    QVTrackerHeadlessDriver driver(*tracker);
    int calls3 = -1;
    driver.frameDone = [&](const CMTime& t) {
        // Nothing is handed over at start + 3 fd.
        if (CMTimeCompare(t, frame(3)) == 0)
            calls3 = tracker->estimateCalls();
    };
    ASSERT_TRUE(driver.run(frame(7), true));
    EXPECT_EQ(calls3, 1);
    EXPECT_EQ(tracker->estimateCalls(), 20);
    ASSERT_TRUE(tracker->hasMotionVectors());
    for (int f = 0; f < kFrames - 1; ++f) {
        ASSERT_TRUE(tracker->hasMotionVectorsAt(frame(f))) << f;
        const auto value = [&](int k) { return tracker->getMotionVectorChannel(k)->getValueAsDouble(frame(f)); };
        EXPECT_NEAR(value(JGDominantMotionTrackerInterface::kMotionDX), kStep.x, 0.3) << f;
        EXPECT_NEAR(value(JGDominantMotionTrackerInterface::kMotionDY), kStep.y, 0.3) << f;
        EXPECT_NEAR(value(JGDominantMotionTrackerInterface::kMotionRotation) * 180 / M_PI, 0.5, 0.05) << f;
        EXPECT_TRUE(tracker->frameSucceeded(frame(f))) << f;
    }
    // A point of the texture, followed through the frames and carried back
    // by each frame's stabilising transform.
    const KWVector2<double> p0(25, 12);
    double spreadIn = 0, spreadOut = 0;
    for (int f = 0; f < kFrames; ++f) {
        double angle, tx, ty;
        poseAt(f, angle, tx, ty);
        const double x = std::cos(angle) * p0.x - std::sin(angle) * p0.y + tx;
        const double y = std::sin(angle) * p0.x + std::cos(angle) * p0.y + ty;
        const std::array<double, 9> m = tracker->getStabilizedMotion(frame(f), true, true, true, false);
        const double sx = m[0] * x + m[1] * y + m[2], sy = m[3] * x + m[4] * y + m[5];
        spreadIn = std::max(spreadIn, std::hypot(x - p0.x, y - p0.y));
        spreadOut = std::max(spreadOut, std::hypot(sx - p0.x, sy - p0.y));
    }
    EXPECT_GT(spreadIn, 20.0);
    EXPECT_LT(spreadOut * 5, spreadIn);

    const int passes = tracker->smoothingPasses();
    tracker->getSmoothMotion(frame(4), 0.5, 0.5, 0.5);
    tracker->getSmoothMotion(frame(5), 0.5, 0.5, 0.5);
    EXPECT_EQ(tracker->smoothingPasses(), passes + 1);
    double left, bottom, right, top;
    tracker->getCropRect(left, bottom, right, top);
    EXPECT_LT(left, right);
    EXPECT_LT(bottom, top);
}

TEST_F(QuenvarTracker, DownscalesAboveTwoThousandPixels)
{
    struct Case {
        int w, h, sw, sh;
    };
    for (const Case c : {Case{1920, 1080, 1920, 1080}, Case{4096, 2160, 2048, 1080}, Case{1000, 3000, 683, 2048}}) {
        int sw, sh;
        QVQuenvarTracker::downscaledSize(c.w, c.h, sw, sh);
        EXPECT_EQ(sw, c.sw) << c.w;
        EXPECT_EQ(sh, c.sh) << c.w;
    }
}

// The field order handed to the estimator: 0 for progressive footage; for
// interlaced footage (the glue's images flipped) 1 when the dominance is 2
// on an even height or 1 on an odd height, else 2; interlaced footage also
// turns the glue's interlaced tracking on.
TEST_F(QuenvarTracker, TheFieldOrderFollowsTheDominanceAndTheHeightsParity)
{
    auto tracker = make(64, 48, nullptr);
    struct Case {
        int dominance, height, order;
        bool interlaced;
    };
    for (const Case c : {Case{0, 1080, 0, false}, Case{0, 1081, 0, false}, Case{2, 1080, 1, true},
                         Case{1, 1080, 2, true}, Case{1, 1081, 1, true}, Case{2, 1081, 2, true}}) {
        _glue->dominance = c.dominance;
        _glue->interlaced = false;
        EXPECT_EQ(tracker->fieldOrderValue(c.height), c.order) << c.dominance << " " << c.height;
        EXPECT_EQ(_glue->interlaced, c.interlaced) << c.dominance << " " << c.height;
    }
}

// Without the mask switch no matte is made: every matte pointer the
// estimator is handed is null, during the session and at its end.
TEST_F(QuenvarTracker, WithTheMaskOffNoMatteIsHandedOver)
{
    auto tracker = make(kQW, kQH, turningFrame);
    tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(40, 30), 0.0);
    ASSERT_FALSE(tracker->isMaskEnabled());
    QVTrackerHeadlessDriver driver(*tracker);
    driver.frameLimit = 6;
    int looked = 0;
    driver.frameDone = [&](const CMTime&) {
        ++looked;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tracker->mask(i), nullptr) << i;
    };
    ASSERT_TRUE(driver.run(kCMTimeZero, true));
    EXPECT_GT(looked, 3);
    EXPECT_GT(tracker->estimateCalls(), 1);
}

TEST_F(QuenvarTracker, MattesMarkTheRotatedMask)
{
    auto tracker = make(1920, 1080, nullptr);
    tracker->setMaskEnabled(true);
    std::vector<unsigned char> matte(std::size_t(1920 * 1080), 7);
    struct Case {
        double angle;
        int columns, rows;
    };
    for (const Case c : {Case{0.0, 100, 50}, Case{M_PI / 2, 50, 100}}) {
        tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(100, 50), c.angle);
        tracker->generateMaskBuffers(kCMTimeZero, matte.data());
        int minX = 1920, maxX = -1, minY = 1080, maxY = -1;
        long zeros = 0;
        for (int r = 0; r < 1080; ++r)
            for (int x = 0; x < 1920; ++x) {
                const unsigned char v = matte[std::size_t(r) * 1920 + std::size_t(x)];
                ASSERT_TRUE(v == 0 || v == 255);
                if (v == 0) {
                    ++zeros;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, r);
                    maxY = std::max(maxY, r);
                }
            }
        EXPECT_NEAR(maxX - minX + 1, c.columns, 1) << c.angle;
        EXPECT_NEAR(maxY - minY + 1, c.rows, 1) << c.angle;
        EXPECT_NEAR(double(zeros), 5000.0, 200.0) << c.angle;
        EXPECT_NEAR((minX + maxX) / 2.0, 960, 1.5);
    }
    // Off the image centre and turned: the block of zeros stays centred on
    // the mask's centre, (200, −100) in the source's centred space with y up,
    // which the flipped matte (rows from the bottom) holds at column
    // 960 + 200 and row 540 − 100.
    tracker->setMask(kCMTimeZero, KWVector2<double>(200, -100), KWVector2<double>(100, 50), M_PI / 6);
    tracker->generateMaskBuffers(kCMTimeZero, matte.data());
    double sumX = 0, sumY = 0;
    long zeros = 0;
    for (int r = 0; r < 1080; ++r)
        for (int x = 0; x < 1920; ++x)
            if (matte[std::size_t(r) * 1920 + std::size_t(x)] == 0) {
                sumX += x;
                sumY += r;
                ++zeros;
            }
    ASSERT_GT(zeros, 0);
    EXPECT_NEAR(double(zeros), 5000.0, 200.0);
    EXPECT_NEAR(sumX / double(zeros), 1160, 1.5);
    EXPECT_NEAR(sumY / double(zeros), 440, 1.5);

    tracker->setMaskEnabled(false);
    tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(10, 10), 0);
    EXPECT_FALSE(tracker->isValidMask(kCMTimeZero));
}

TEST_F(QuenvarTracker, ConfidenceOfExactlySixTenthsFails)
{
    auto tracker = make(64, 64, nullptr);
    EXPECT_TRUE(tracker->frameSucceeded(frame(1)));
    tracker->getConfidenceChannel()->getCurve()->setKeyframe(frame(1), 0.6);
    tracker->getConfidenceChannel()->getCurve()->setKeyframe(frame(2), 0.61);
    EXPECT_FALSE(tracker->frameSucceeded(frame(1)));
    EXPECT_TRUE(tracker->frameSucceeded(frame(2)));
    // Ending a session at its start leaves the motion as it was.
    tracker->getMotionVectorChannel(0)->getCurve()->setKeyframe(frame(0), 4.0);
    ASSERT_TRUE(tracker->beginTrackingSession(kCMTimeZero));
    tracker->endTrackingSession(kCMTimeZero);
    EXPECT_EQ(tracker->getMotionVectorChannel(0)->getNumberOfKeyframes(), 1u);
    EXPECT_EQ(_glue->finalizes, 1);
    QVQuenvarTracker copy(*tracker, ownerFolder());
    EXPECT_TRUE(copy.isStopped());
    EXPECT_EQ(copy.getMotionVectorChannel(0)->getNumberOfKeyframes(), 1u);
}

} // namespace
} // namespace bhtrackingtest
