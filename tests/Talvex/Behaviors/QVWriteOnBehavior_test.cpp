/*
 * Exercises the write-on behaviour mainly through its effect on a shape: the fixture puts a
 * rotoshape in the scene and attaches the behaviour, which places one processing node on each of
 * four stroke channels. Tests set the behaviour's channels or the shape's initial values and read
 * the stroke in and out back from the shape, after those nodes. The expected numbers rest on one
 * rule: frame f of the 60-frame extent lies at the fraction f / 59. Further tests cover the
 * position itself, copying, assignment, baking, XML reading and the speed taken from a recorded
 * stroke.
 */
#include "PathBehaviorTestKit.h"

#include <Talvex/Behaviors/QVWriteOnBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <cmath>
#include <typeinfo>

namespace qvwriteonbehavior_test {
namespace {

using pathbehaviortest::frames;

constexpr double kWriteOnFrames = 60; // frames; the write-on spans 59
// The frames are numbered 0 to 59, so the last one has to reach the fraction 1. Dividing by 60
// instead would leave frame 59 at about 0.983, with the stroke unfinished.
constexpr double kWriteOnSpan = 59;

// GoogleTest builds a new fixture for each test, so channel values do not carry over from one test
// to another. Within a test they do, which is why the table loops set every channel their cases
// vary on each pass.
class QVWriteOnTest : public pathbehaviortest::BehaviorFixture {
protected:
    void SetUp() override
    {
        shape = make<QVRotoshape>("QVRotoshape_Factory", "Stroke");
        scene().addRootNode(shape);
        writeOn = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
        attach(shape, writeOn, 0, kWriteOnFrames);
    }

    // Takes fractional frames as well, so a test can read at exactly half the span, frame 29.5.
    double in(double frame) { return shape->getStrokeInChannel().getValueAsDouble(frames(frame)); }
    double out(double frame) { return shape->getStrokeOutChannel().getValueAsDouble(frames(frame)); }

    QVRotoshape* shape = nullptr;
    QVWriteOnBehavior* writeOn = nullptr;
};

} // namespace

TEST_F(QVWriteOnTest, channelTableAndNodes)
{
    struct Row {
        std::uint32_t id;
        double defaultValue;
        std::uint64_t flags;
    };
    // The flag words: every channel is made offered in the HUD (0x10); 206
    // is kept out of it, 207 is hidden.
    const Row rows[] = {{200, 0, 0x10}, {201, 1, 0x10}, {202, 0, 0x10}, {203, 0, 0x10},
                        {204, 0, 0x10}, {205, 0, 0x10}, {206, 0, 0}, {207, 0, 0x12}};
    std::vector<std::uint32_t> order;
    for (QVChannelBase* child : writeOn->getRootChannel()->getChildren()) {
        order.push_back(child->getID());
    }
    // Compares the whole list, so a change in the order of the channels fails as well as a missing
    // or added one.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{200, 201, 202, 203, 204, 205, 206, 207}));
    for (const Row& row : rows) {
        auto* channel = dynamic_cast<QVChannel*>(writeOn->getRootChannel()->getChildWithID(row.id));
        // Ends the test on a missing channel or one of another type, before the null result of the
        // cast is used below.
        ASSERT_NE(channel, nullptr) << row.id;
        EXPECT_DOUBLE_EQ(channel->getDefaultValue(), row.defaultValue) << row.id;
        EXPECT_EQ(channel->getFlags(), row.flags) << row.id;
    }
    // The offset is stored as a fraction and only displayed as a percentage: a stored 0.3 reads as
    // 30 %.
    EXPECT_DOUBLE_EQ(writeOn->getOffsetChannel().getDisplayScale(), 100);
    EXPECT_EQ(writeOn->getOffsetChannel().getUnitSuffix().toUTF8(), "%");
    EXPECT_FALSE(writeOn->getEndFrameOffsetChannel().isKeyframable());
    // The order is part of the check: item 7 stays last although 8 has the higher number. A
    // recorded stroke adds item 9 between those two.
    EXPECT_EQ(writeOn->getSpeedChannel().getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 5, 6, 8, 7}));
    // Four nodes, and a 0 to 100 % custom speed over the behaviour.
    for (QVChannel* c : {static_cast<QVChannel*>(&shape->getStrokeInChannel()),
                         static_cast<QVChannel*>(&shape->getStrokeOutChannel()),
                         static_cast<QVChannel*>(&shape->getStrokeOffsetChannel()),
                         static_cast<QVChannel*>(&shape->getStrokeNaturalChannel())}) {
        EXPECT_EQ(c->getNumberOfCurveProcessingNodes(), 1u);
    }
    const std::vector<QVKeyframe> ramp = writeOn->getCustomSpeedChannel().getCurve()->getKeyframes();
    ASSERT_EQ(ramp.size(), 2u);
    EXPECT_EQ(CMTimeCompare(ramp[0].time, kCMTimeZero), 0);
    EXPECT_DOUBLE_EQ(ramp[0].value, 0);
    EXPECT_DOUBLE_EQ(ramp[1].value, 1);
    EXPECT_TRUE(writeOn->isLoaded());
}

TEST_F(QVWriteOnTest, outlineByDirectionAtHalfAndQuarters)
{
    struct Case {
        std::uint32_t outline, direction;
        double length, frame;
        double wantIn, wantOut;
    };
    // Half the span is 29.5, between two frames. Frame 30 would give 30 / 59, about 0.508, and
    // miss the round values in the table.
    const double half = kWriteOnSpan / 2;
    const double quarter = kWriteOnSpan / 4;
    const double threeQuarters = 3 * kWriteOnSpan / 4;
    // With p as the elapsed fraction, the first rows have out = p and in = p - length; direction 1
    // mirrors this to in = 1 - p and out = in + length. A length of 0.25 at p = 0.5 thus covers
    // 0.25 to 0.5, or 0.5 to 0.75. Outlines 2 and 3 fit two phases into the extent, each at double
    // rate: at frame 14.75 p is 0.25 and the first phase stands at 0.5, at frame 44.25 the second
    // one does.
    const Case cases[] = {
        // Write on from the start: the stroke grows to half at half.
        {0, 0, 1, half, -0.5, 0.5}, // the start lies before the outline
        {0, 0, 0.25, half, 0.25, 0.5},
        {0, 1, 0.25, half, 0.5, 0.75},
        // Write off: from the start the stroke disappears.
        {1, 0, 1, half, 0.5, 1},
        {1, 1, 1, half, 0, 0.5},
        {1, 1, 1, quarter, 0, 0.75},
        // On, then off.
        {2, 0, 1, quarter, 0, 0.5},
        {2, 0, 1, threeQuarters, 0.5, 1},
        {2, 1, 1, quarter, 0.5, 1},
        {2, 1, 1, threeQuarters, 0, 0.5},
        // Off, then on.
        {3, 0, 1, quarter, 0.5, 1},
        {3, 0, 1, threeQuarters, 0, 0.5},
        {3, 1, 1, quarter, 0, 0.5},
        {3, 1, 1, threeQuarters, 0.5, 1},
    };
    for (const Case& c : cases) {
        writeOn->getOutlineChannel().setValue(kCMTimeZero, c.outline);
        writeOn->getDirectionChannel().setValue(kCMTimeZero, c.direction);
        writeOn->getLengthChannel().setValue(kCMTimeZero, c.length);
        EXPECT_NEAR(in(c.frame), c.wantIn, 1e-9) << "outline " << c.outline << " direction " << c.direction
                                                 << " length " << c.length << " frame " << c.frame;
        EXPECT_NEAR(out(c.frame), c.wantOut, 1e-9) << "outline " << c.outline << " direction " << c.direction
                                                   << " length " << c.length << " frame " << c.frame;
    }
}

// The behaviour's fractions apply inside the range that reaches it: result = in + (out - in) *
// fraction. With 0.2 and 0.6 at half the span, out becomes 0.4, and in, a length of 0.25 behind,
// becomes 0.3.
TEST_F(QVWriteOnTest, theStrokeBeforeTheBehaviourScalesTheResult)
{
    shape->getStrokeInChannel().setInitialValue(0.2);
    shape->getStrokeOutChannel().setInitialValue(0.6);
    writeOn->getLengthChannel().setValue(kCMTimeZero, 0.25);
    EXPECT_NEAR(out(kWriteOnSpan / 2), 0.2 + 0.4 * 0.5, 1e-9);
    EXPECT_NEAR(in(kWriteOnSpan / 2), 0.2 + 0.4 * 0.25, 1e-9);
    // A stroke range that is negative before the behaviour is left alone.
    shape->getStrokeInChannel().setInitialValue(0.7);
    // The incoming range is now 0.7 to 0.6, a width of -0.1. Scaling it would give 0.65 for out
    // and 0.675 for in, so the exact input values show that the nodes passed it through.
    EXPECT_NEAR(out(kWriteOnSpan / 2), 0.6, 1e-9);
    EXPECT_NEAR(in(kWriteOnSpan / 2), 0.7, 1e-9);
}

TEST_F(QVWriteOnTest, naturalSwitchOffsetAndEndOffsets)
{
    EXPECT_EQ(shape->getStrokeNaturalChannel().getValueAsDouble(frames(3)), 0);
    // The natural channel itself is never written here; its node answers 1 or 0 from the chosen
    // speed item. The speed goes back to constant afterwards because the out checks further down
    // expect linear progress.
    writeOn->getSpeedChannel().setValue(kCMTimeZero, QVWriteOnBehavior::kSpeedNatural);
    EXPECT_EQ(shape->getStrokeNaturalChannel().getValueAsDouble(frames(3)), 1);
    writeOn->getSpeedChannel().setValue(kCMTimeZero, QVWriteOnBehavior::kSpeedConstant);

    writeOn->getOffsetChannel().setValue(kCMTimeZero, 0.3);
    // Start, middle and end give the same offset, so it does not depend on how far the write-on
    // has come.
    for (double f : {0.0, 20.0, kWriteOnSpan}) {
        EXPECT_NEAR(shape->getStrokeOffsetChannel().getValueAsDouble(frames(f)), 0.3, 1e-12) << f;
    }

    const double zero = out(kWriteOnSpan);
    EXPECT_NEAR(zero, 1, 1e-9);
    for (double n : {1.0, 2.0}) {
        // End offsets of 1 and 2 must leave both the last frame and the linear progress at frame
        // 20 as they are with 0. The first offset to show is 3, which lowers the last frame to 58
        // / 59, about 0.983.
        writeOn->getEndFrameOffsetChannel().setInitialValue(n);
        EXPECT_NEAR(out(kWriteOnSpan), zero, 1e-9) << n;
        EXPECT_NEAR(out(20), 20 / kWriteOnSpan, 1e-9) << n;
    }
    writeOn->getEndFrameOffsetChannel().setInitialValue(3);
    EXPECT_NEAR(out(kWriteOnSpan), 58 / kWriteOnSpan, 1e-9);
}

TEST_F(QVWriteOnTest, singleFrameShowsTheWholeStroke)
{
    // With a one-frame extent the first and last frame coincide, so the span to divide by is zero.
    // The rule is that the stroke then counts as finished, from 0 to 1, for each speed in the
    // list.
    writeOn->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frames(1)), true);
    for (std::uint32_t speed : {0u, 1u, 3u, 5u, 6u}) {
        writeOn->getSpeedChannel().setValue(kCMTimeZero, speed);
        EXPECT_NEAR(out(0), 1, 1e-12) << speed;
        EXPECT_NEAR(in(0), 0, 1e-12) << speed;
    }
}

TEST_F(QVWriteOnTest, easingWithAndWithoutTheLegacyFlag)
{
    for (double legacy : {0.0, 1.0}) {
        writeOn->getLegacyEasingChannel().setValue(kCMTimeZero, legacy);
        writeOn->getSpeedChannel().setValue(kCMTimeZero, QVWriteOnBehavior::kSpeedEaseIn);
        // Linear progress at frame 6 would be 6 / 59, about 0.102, and easing in has to lag behind
        // it. Only the side of the line is checked, so the two easing variants may differ in their
        // exact values.
        EXPECT_LT(writeOn->getPosition(frames(6), frames(6)), 6 / kWriteOnSpan) << legacy;
        writeOn->getSpeedChannel().setValue(kCMTimeZero, QVWriteOnBehavior::kSpeedEaseOut);
        // Near the end easing out has to run ahead of the linear 53 / 59, about 0.898.
        EXPECT_GT(writeOn->getPosition(frames(53), frames(53)), 53 / kWriteOnSpan) << legacy;
    }
}

TEST_F(QVWriteOnTest, recordedStrokeBecomesTheCustomSpeed)
{
    auto* other = make<QVRotoshape>("QVRotoshape_Factory", "Recorded");
    scene().addRootNode(other);
    QVCurve* completion = other->getStrokeCompletionChannel().getCurve();
    // The completion keys and the time extent are set before addBehavior, since adding the
    // behaviour is what makes it take them over.
    completion->setKeyframe(CMTimeMake(0, 1), 0);
    completion->setKeyframe(CMTimeMake(1, 2), 0.8);
    completion->setKeyframe(CMTimeMake(1, 1), 1);
    other->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frames(kWriteOnFrames)), true);
    auto* recorded = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
    other->addBehavior(recorded, nullptr);
    // The behaviour took the node's extent when it was added.
    const KWTimeRange extent = recorded->getTimeExtent();
    EXPECT_EQ(recorded->getSpeedChannel().getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 5, 6, 8, 9, 7}));
    QVCurve* speed = recorded->getCustomSpeedChannel().getCurve();
    ASSERT_EQ(speed->getNumberOfKeyframes(), 3u);
    CMTime first = kCMTimeZero;
    CMTime last = kCMTimeZero;
    ASSERT_TRUE(speed->getKeyframeMinTime(first));
    ASSERT_TRUE(speed->getKeyframeMaxTime(last));
    EXPECT_NEAR(CMTimeGetSeconds(first), 0, 1e-9);
    // The recorded curve is stretched so that its last key falls on the start of the last frame,
    // one frame short of the duration but never less than one frame. For an extent of 60 frames at
    // 30 fps m is 59 / 30, about 1.967 s, and the key recorded at 0.5 of 1 s moves to m / 2, about
    // 0.983 s, keeping its value 0.8.
    const double m = std::max(CMTimeGetSeconds(extent.duration) - 1.0 / 30, 1.0 / 30);
    EXPECT_NEAR(CMTimeGetSeconds(last), m, 1e-5);
    EXPECT_NEAR(speed->getValue(CMTimeMakeWithSeconds(m / 2, 600000)), 0.8, 1e-4);
}

TEST_F(QVWriteOnTest, aCopyHoldsEachChannelOnce)
{
    QVWriteOnBehavior copy(*writeOn, 0);
    // A copy that created its own channels and also took over those of the source would hold more
    // children than the source does.
    EXPECT_EQ(copy.getRootChannel()->getNumberOfChildren(), writeOn->getRootChannel()->getNumberOfChildren());
}

TEST_F(QVWriteOnTest, bakingReadsTheStrokeAsItWasWhenTheBakeBegan)
{
    shape->getStrokeOutChannel().setInitialValue(0.6);
    const double half = kWriteOnSpan / 2;
    EXPECT_NEAR(out(half), 0.6 * 0.5, 1e-9);
    KWTimeRange range(kCMTimeZero, frames(kWriteOnFrames));
    // Until didBake, the node works from the samples taken here and not from the live chain. Half
    // way this keeps 0.6 * 0.5 = 0.3 although the shape's new end of 0.2 would give 0.1, which is
    // what the last check sees once baking is over.
    writeOn->willBake(range);
    ASSERT_TRUE(writeOn->isBaking());
    // The chain changes while baking: the behaviour keeps reading the stroke
    // end sampled when the bake began, frame by frame.
    shape->getStrokeOutChannel().setInitialValue(0.2);
    EXPECT_NEAR(out(half), 0.6 * 0.5, 1e-9);
    EXPECT_NEAR(out(10), 0.6 * 10 / kWriteOnSpan, 1e-9);
    writeOn->didBake();
    EXPECT_FALSE(writeOn->isBaking());
    EXPECT_NEAR(out(half), 0.2 * 0.5, 1e-9);
}

TEST_F(QVWriteOnTest, theNodeBeforeTheBehaviourIsTheOneToSampleFrom)
{
    QVChannelPercent& strokeIn = shape->getStrokeInChannel();
    EXPECT_EQ(writeOn->getCurveNodeForChannel(&strokeIn), nullptr) << "the first node of the chain";
    auto* later = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
    attach(shape, later, 0, kWriteOnFrames);
    const std::vector<QVCurveNode*> chain = strokeIn.enumerateCurveProcessingNodes();
    ASSERT_EQ(chain.size(), 2u);
    // The second behaviour's node comes after the first one's in the chain, so its predecessor is
    // the node at index 0.
    EXPECT_EQ(later->getCurveNodeForChannel(&strokeIn), chain[0]);
    auto* unattached = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
    EXPECT_EQ(unattached->getCurveNodeForChannel(&strokeIn), nullptr) << "no node of its own";
    EXPECT_EQ(unattached->getCurveNodeForChannel(nullptr), nullptr);
    // This behaviour was never attached to a node, so the test still owns it and deletes it.
    delete unattached;
    EXPECT_TRUE(writeOn->isRebuildUIChannel(&writeOn->getSpeedChannel()));
    EXPECT_FALSE(writeOn->isRebuildUIChannel(&writeOn->getOutlineChannel()));
}

TEST_F(QVWriteOnTest, theCustomSpeedIsShownForTheCustomSpeedOnly)
{
    auto* otherShape = make<QVRotoshape>("QVRotoshape_Factory", "Other");
    scene().addRootNode(otherShape);
    auto* other = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
    attach(otherShape, other, 0, kWriteOnFrames);
    struct Case {
        std::uint32_t mine, theirs;
        bool shown;
    };
    const Case cases[] = {
        {QVWriteOnBehavior::kSpeedCustom, QVWriteOnBehavior::kSpeedCustom, true},
        {QVWriteOnBehavior::kSpeedConstant, QVWriteOnBehavior::kSpeedConstant, false},
        {QVWriteOnBehavior::kSpeedEaseIn, QVWriteOnBehavior::kSpeedEaseIn, false},
        {QVWriteOnBehavior::kSpeedConstant, QVWriteOnBehavior::kSpeedCustom, true}, // they differ
    };
    for (const Case& c : cases) {
        writeOn->getSpeedChannel().setValue(kCMTimeZero, c.mine);
        other->getSpeedChannel().setValue(kCMTimeZero, c.theirs);
        QVBehaviorPtrList list{writeOn, other};
        // One call on writeOn updates every behaviour in the list. In the last case the speeds
        // differ, so the custom speed is enabled on both, even on the one set to constant.
        writeOn->updateHiddenFlags(list);
        EXPECT_EQ(writeOn->getCustomSpeedChannel().isEnabled(), c.shown) << c.mine << " " << c.theirs;
        EXPECT_EQ(other->getCustomSpeedChannel().isEnabled(), c.shown) << c.mine << " " << c.theirs;
    }
}

TEST_F(QVWriteOnTest, theRecordedSpeedFollowsTheShapesCompletion)
{
    QVCurve* completion = shape->getStrokeCompletionChannel().getCurve();
    completion->setKeyframe(CMTimeMake(0, 1), 0);
    completion->setKeyframe(CMTimeMake(1, 4), 0.9);
    completion->setKeyframe(CMTimeMake(1, 1), 1);
    // Changes the current value as well as the default, as the next two checks show. Here the keys
    // were set after attaching, and the position still follows the shape's curve: frame 14.75 is
    // the fraction 0.25, which reads the key at 0.25 s, 0.9.
    writeOn->setDefaultSpeedType(QVWriteOnBehavior::kSpeedRecorded);
    EXPECT_EQ(writeOn->getSpeedChannel().getValueAsUint(kCMTimeZero), QVWriteOnBehavior::kSpeedRecorded);
    EXPECT_DOUBLE_EQ(writeOn->getSpeedChannel().getDefaultValue(), QVWriteOnBehavior::kSpeedRecorded);
    // The fraction x of the behaviour reads the completion at x seconds.
    const double quarter = kWriteOnSpan / 4;
    EXPECT_NEAR(writeOn->getPosition(frames(quarter), frames(quarter)), 0.9, 1e-3);
    EXPECT_NEAR(writeOn->getPosition(frames(kWriteOnSpan), frames(kWriteOnSpan)), 1.0, 1e-9);
}

TEST_F(QVWriteOnTest, readingKeepsTheStoredCustomSpeedAndOldFilesEaseTheOldWay)
{
    QVCurve* speed = writeOn->getCustomSpeedChannel().getCurve();
    // Adds a third key to the two of the default ramp, so a reader that fell back to the default
    // would be caught by its key count.
    speed->setKeyframe(frames(20), 0.7);
    ASSERT_EQ(speed->getNumberOfKeyframes(), 3u);
    for (int major : {5, 4}) {
        std::string xml = pathbehaviortest::writeBehavior(*writeOn, major);
        if (major <= 4) {
            // Files of that format have no legacy-easing channel.
            const std::size_t at = xml.find("id=\"207\"");
            ASSERT_NE(at, std::string::npos);
            // Cuts from the tag's opening bracket through its closing one. The result is
            // well-formed only while the channel is written as a single self-closing element.
            const std::size_t from = xml.rfind('<', at);
            xml.erase(from, xml.find('>', at) + 1 - from);
        }
        auto* read = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
        ASSERT_FALSE(read->isLoaded());
        ASSERT_TRUE(pathbehaviortest::readBehavior(*read, xml)) << xml;
        EXPECT_TRUE(read->isLoaded()) << major;
        // The missing channel and the old format version together have to read as legacy easing
        // switched on; the newer format keeps the stored 0.
        EXPECT_EQ(read->getLegacyEasingChannel().getValueAsInt(kCMTimeZero), major <= 4 ? 1 : 0) << major;
        EXPECT_EQ(read->getCustomSpeedChannel().getCurve()->getNumberOfKeyframes(), 3u) << major;

        // Attached to a shape drawn with recorded timing, the read behaviour
        // keeps its stored speed and still offers the recorded item.
        auto* recordedShape = make<QVRotoshape>("QVRotoshape_Factory", "Recorded");
        scene().addRootNode(recordedShape);
        QVCurve* completion = recordedShape->getStrokeCompletionChannel().getCurve();
        completion->setKeyframe(CMTimeMake(0, 1), 0);
        completion->setKeyframe(CMTimeMake(1, 1), 1);
        // For a fresh behaviour, attaching to such a shape replaces the custom speed with the
        // recorded one. One that was read from a file must keep its own keys, here 0.7 at frame
        // 20, and gain only the ninth menu item.
        attach(recordedShape, read, 0, kWriteOnFrames);
        EXPECT_NEAR(read->getCustomSpeedChannel().getValueAsDouble(frames(20)), 0.7, 1e-9) << major;
        EXPECT_EQ(read->getSpeedChannel().getTags().size(), 9u) << major;
    }
}

TEST_F(QVWriteOnTest, assigningAnotherKindOfBehaviourIsABadCast)
{
    auto* other = makeBehavior<QVWriteOnBehavior>("QVWriteOnBehavior_Factory");
    other->getOutlineChannel().setValue(kCMTimeZero, 2);
    *writeOn = static_cast<const QVBehavior&>(*other);
    EXPECT_EQ(writeOn->getOutlineChannel().getValueAsInt(kCMTimeZero), 2);
    auto* path = makeBehavior<QVBehavior>("QVMotionPathBehavior_Factory");
    // The right-hand side is typed as the base class, so the mismatch can show only at run time,
    // as the std::bad_cast of a failed reference cast.
    EXPECT_THROW(*writeOn = *path, std::bad_cast);
    delete path;
    delete other;
}
} // namespace qvwriteonbehavior_test
