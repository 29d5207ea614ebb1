/*
 * Tests value channels, whose reading at a time is the curve's value, or the initial value without
 * keys, passed through a chain of processing nodes. TestChannel supplies shared display and value
 * records the way a concrete channel class does, and HookRoot acts as the root that is asked
 * before a value is set. The tests check the split between curve value and shown value, the
 * sharing of records and curve state between copies, and which limits apply. Others cover key
 * reduction, key handles, and reading from several threads while one thread edits.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using channeltest::AddNode;
using channeltest::sec;

// A value channel built the way the value-channel classes are: records
// given to the constructor win, otherwise the class's shared ones.
class TestChannel : public QVChannel {
public:
    // Built once on first use and not deleted, so channels can hold the plain pointer for as long
    // as the process runs. The curve passed in serves as a prototype, and -1000 and 1000 are the
    // hard limits that setMin and setMax cannot widen.
    static const QVChannelImpl* sharedImpl()
    {
        static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, -1000, 1000);
        return impl;
    }
    static const QVChannelInfo* sharedInfo()
    {
        static const QVChannelInfo* const info = new QVChannelInfo(0, 100, 1, 0.01, 1, "u");
        return info;
    }

    // setupInfo and setupImpl fill in just the records that the arguments left null, so a given
    // record wins. They run before the values are set, because the curve and the limits come from
    // the value record. The default is written to the initial value too, so a new channel reads as
    // unmodified.
    TestChannel(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr)
        : QVChannel(nullptr, name, parent, id, 0, impl, info)
    {
        setupInfo(sharedInfo());
        setupImpl(sharedImpl());
        setDefaultValue(defaultValue);
        setInitialValue(defaultValue, false);
    }
    TestChannel(const TestChannel& other, QVChannelFolder* parent) : QVChannel(other, parent) {}
    QVChannelBase* clone() const override { return new TestChannel(*this, nullptr); }
};

// The root of a channel tree that steps into setValue on channels below it: the value it returns
// is what goes on to be clamped and stored, and the kinds it receives are logged in order.
class HookRoot : public QVChannelObjectRootBase {
public:
    HookRoot() : QVChannelObjectRootBase(nullptr, "root", 1) {}
    double channelValueWillBeSet(QVChannel*, const CMTime&, double value) override { return value * factor; }
    void willModifyChannel(QVChannelBase*, std::uint32_t kind) override { kinds.push_back(kind); }
    double factor = 1;
    std::vector<std::uint32_t> kinds;
};

TEST(QVChannel, ConstructionTakesSharedOrGivenRecords)
{
    TestChannel shared(0.5, "a", nullptr, 1);
    EXPECT_EQ(shared.getInfo(), TestChannel::sharedInfo());
    EXPECT_EQ(shared.getDefaultInfo(), TestChannel::sharedInfo());
    EXPECT_EQ(shared.getImpl(), TestChannel::sharedImpl());
    EXPECT_DOUBLE_EQ(shared.getDefaultValue(), 0.5);
    EXPECT_DOUBLE_EQ(shared.getInitialValue(), 0.5);
    EXPECT_DOUBLE_EQ(shared.getSliderMax(), 100);
    EXPECT_EQ(shared.getUnitSuffix(), KWString("u"));

    const QVChannelInfo info(0, 3, 1, 0.1, 2, "x");
    const QVChannelImpl impl(new QVCurveDouble(7), 7, 0, false);
    // The channel keeps the addresses of info and impl, not copies, so both are declared first and
    // outlive it.
    TestChannel given(1, "b", nullptr, 2, &impl, &info);
    EXPECT_EQ(given.getInfo(), &info);
    EXPECT_EQ(given.getDefaultInfo(), &info);
    EXPECT_EQ(given.getImpl(), &impl);
    EXPECT_EQ(given.getDefaultImpl(), &impl);
    EXPECT_DOUBLE_EQ(given.getSliderMax(), 3);
    EXPECT_DOUBLE_EQ(given.getDisplayScale(), 2);
}

TEST(QVChannel, SetValueSetsAKeyOnlyWhenAnimated)
{
    TestChannel c(0, "c", nullptr, 1);
    c.setValue(sec(1), 5);
    EXPECT_FALSE(c.isAnimated());
    EXPECT_DOUBLE_EQ(c.getInitialValue(), 5);
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(9)), 5);

    // One key is enough to make the channel animated, so the next setValue adds a key. The 5 read
    // at 1 s is then the midpoint between 0 at 0 s and 10 at 2 s, not the initial value, which
    // happens to be equal.
    c.getCurve()->setKeyframe(sec(0), 0);
    c.setValue(sec(2), 10);
    EXPECT_EQ(c.getNumberOfKeyframes(), 2u);
    EXPECT_DOUBLE_EQ(c.getInitialValue(), 5) << "an animated channel keeps its initial value";
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(1)), 5);
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(2)), 10);

    // reset removes the keys as well as the value; otherwise 2 s would still read 10.
    c.reset();
    EXPECT_FALSE(c.isAnimated());
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(2)), 0);
}

TEST(QVChannel, SetValueAsksTheRootClampsAndRespectsTheLock)
{
    HookRoot root;
    TestChannel* c = new TestChannel(0, "c", &root, 2);
    c->setMin(-1);
    c->setMax(10);
    // With this factor 3 becomes 6 and fits; 8 becomes 16 and is then cut to 10, so the limits
    // apply to the root's answer and not to the caller's number.
    root.factor = 2;
    c->setValue(kCMTimeZero, 3, true);
    EXPECT_DOUBLE_EQ(c->getInitialValue(), 6);
    c->setValue(kCMTimeZero, 8, false);
    EXPECT_DOUBLE_EQ(c->getInitialValue(), 10) << "clamped to the maximum";
    // The last argument of setValue arrives as kind 1 for true and 0 for false. setMin and setMax
    // leave no entry.
    EXPECT_EQ(root.kinds, (std::vector<std::uint32_t>{1, 0}));

    c->lock(true);
    c->setValue(kCMTimeZero, 1);
    EXPECT_DOUBLE_EQ(c->getInitialValue(), 10);
}

TEST(QVChannel, LimitsStayWithinTheHardLimits)
{
    TestChannel c(0, "c", nullptr, 1);
    c.setMin(-5000);
    c.setMax(5000);
    EXPECT_DOUBLE_EQ(c.getMin(), -1000);
    EXPECT_DOUBLE_EQ(c.getMax(), 1000);
    c.setMin(20);
    EXPECT_DOUBLE_EQ(c.getMax(), 1000);
    // The new maximum lies below the minimum of 20, so the minimum is pulled down to 10 with it
    // and the range stays ordered.
    c.setMax(10);
    EXPECT_DOUBLE_EQ(c.getMin(), 10) << "min never above max";
}

TEST(QVChannel, OwnSliderChangesLeaveTheSharedRecordAlone)
{
    TestChannel a(0, "a", nullptr, 1);
    TestChannel b(0, "b", nullptr, 2);
    // The first slider change gives the channel a private copy of its display record; writing to
    // the shared one would alter b and later channels too.
    a.setSliderMax(7);
    a.setScale(3);
    EXPECT_DOUBLE_EQ(a.getSliderMax(), 7);
    EXPECT_DOUBLE_EQ(a.getDisplayScale(), 3);
    EXPECT_DOUBLE_EQ(b.getSliderMax(), 100);
    EXPECT_DOUBLE_EQ(TestChannel::sharedInfo()->getSliderMax(), 100);

    TestChannel copy(a, nullptr);
    EXPECT_DOUBLE_EQ(copy.getSliderMax(), 7);
    a.resetToDefault();
    EXPECT_DOUBLE_EQ(a.getSliderMax(), 100);
    EXPECT_DOUBLE_EQ(copy.getSliderMax(), 7);
}

TEST(QVChannel, TheRecordsItWasMadeWithStayItsDefaultsThroughEveryDepartureCopyAndAssignment)
{
    // Static so that the lambdas below can use them without a capture, which their conversion to
    // plain function pointers requires.
    static const QVChannelInfo otherInfo(0, 5, 1, 0.5, 1, "v");
    static const QVChannelImpl otherImpl(new QVCurveDouble(0), 0, 1, true, -10, 10);
    struct Row {
        const char* name;
        void (*depart)(QVChannel&);
        double sliderMax; // what the channel shows afterwards
    };
    const Row rows[] = {
        {"none", [](QVChannel&) {}, 100},
        {"another shared display record", [](QVChannel& c) { c.setInfo(&otherInfo); }, 5},
        {"another value record", [](QVChannel& c) { c.setImpl(&otherImpl); }, 100},
        {"its own slider range", [](QVChannel& c) { c.setSliderMax(7); }, 7},
        {"its own range over another record",
         [](QVChannel& c) {
             c.setInfo(&otherInfo);
             // The private record starts from otherInfo here, yet the default must remain the
             // shared record and not otherInfo.
             c.setSliderMax(9);
         },
         9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestChannel channel(0, "a", nullptr, 1);
        row.depart(channel);
        EXPECT_DOUBLE_EQ(channel.getSliderMax(), row.sliderMax);
        TestChannel copy(channel, nullptr);
        TestChannel assigned(0, "b", nullptr, 2);
        // Starting on another record makes the assignment prove itself: in the first row the
        // target has to come back from otherInfo's 5 to 100.
        assigned.setInfo(&otherInfo);
        ASSERT_TRUE(assigned.assign(&channel));
        for (QVChannel* c : {static_cast<QVChannel*>(&channel), static_cast<QVChannel*>(&copy),
                             static_cast<QVChannel*>(&assigned)}) {
            EXPECT_EQ(c->getDefaultInfo(), TestChannel::sharedInfo());
            EXPECT_EQ(c->getDefaultImpl(), TestChannel::sharedImpl());
            EXPECT_DOUBLE_EQ(c->getSliderMax(), row.sliderMax);
        }
        // A private record is each channel's own.
        if (channel.getInfo() != TestChannel::sharedInfo() && channel.getInfo() != &otherInfo) {
            EXPECT_NE(copy.getInfo(), channel.getInfo());
            EXPECT_NE(assigned.getInfo(), channel.getInfo());
        }
        for (QVChannel* c : {static_cast<QVChannel*>(&channel), static_cast<QVChannel*>(&copy),
                             static_cast<QVChannel*>(&assigned)}) {
            c->resetToDefault();
            EXPECT_EQ(c->getInfo(), TestChannel::sharedInfo());
            EXPECT_EQ(c->getImpl(), TestChannel::sharedImpl());
            EXPECT_DOUBLE_EQ(c->getSliderMax(), 100);
        }
    }
}

TEST(QVChannel, AChannelMadeWithARecordStartsWithinItsHardLimits)
{
    struct Case {
        const char* what;
        double hardMin, hardMax;
        double set;
        double read;
    };
    const double big = std::numeric_limits<double>::max();
    const Case cases[] = {
        {"below a hard minimum", 0.01, big, 0, 0.01},
        {"far below a hard minimum", 0.01, big, -3, 0.01},
        {"inside", 0, 1, 0.25, 0.25},
        {"above a hard maximum", 0, 1, 5, 1},
        {"below a hard range", 0, 1, -1, 0},
        {"no limits", -big, big, -1e12, -1e12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The channel points at this record, so the record is declared first and destroyed last.
        // Its default of 0.5 lies inside all the ranges.
        const QVChannelImpl record(new QVCurveDouble(0.5), 0.5, 1, true, c.hardMin, c.hardMax);
        TestChannel channel(0.5, "c", nullptr, 1, &record);
        EXPECT_EQ(channel.getMin(), c.hardMin);
        EXPECT_EQ(channel.getMax(), c.hardMax);
        // No setMin or setMax has been called yet: the record's limits alone turn 0 into 0.01 and
        // 5 into 1.
        channel.setInitialValue(c.set);
        EXPECT_DOUBLE_EQ(channel.getValueAsDouble(kCMTimeZero), c.read);
        // setMin and setMax narrow the range but never widen it past the record.
        channel.setMin(c.hardMin - 1);
        // In the row without limits, subtracting 1 from the lowest double rounds back to the same
        // number, so the comparison still holds.
        EXPECT_EQ(channel.getMin(), c.hardMin);
        // A reset to the defaults takes the record's limits again.
        channel.resetToDefault();
        EXPECT_EQ(channel.getMin(), c.hardMin);
        EXPECT_EQ(channel.getMax(), c.hardMax);
    }
}

TEST(QVChannel, IntegerReadsRoundAndClamp)
{
    struct Case {
        double value;
        std::int32_t asInt;
        std::uint32_t asUint;
    };
    // Rounding comes first, then clamping to the target type: -2.6 reads as -3, and as 0 when
    // unsigned. 4294967295 still fits the unsigned type but exceeds the signed one. Not-a-number
    // reads as 0, since converting it directly to an integer is undefined in C++.
    const Case cases[] = {
        {2.9999999, 3, 3},
        {-2.6, -3, 0},
        {4294967295.0, std::numeric_limits<std::int32_t>::max(), 4294967295u},
        {1e12, std::numeric_limits<std::int32_t>::max(), 4294967295u},
        {-1e12, std::numeric_limits<std::int32_t>::min(), 0},
        {std::nan(""), 0, 0},
    };
    // A record over the whole double range: the test channel's own stops
    // at +-1000.
    const QVChannelImpl wide(new QVCurveDouble(0), 0, 1, true);
    TestChannel c(0, "c", nullptr, 1, &wide);
    for (const Case& k : cases) {
        c.setInitialValue(k.value);
        EXPECT_EQ(c.getValueAsInt(kCMTimeZero), k.asInt) << k.value;
        EXPECT_EQ(c.getValueAsUint(kCMTimeZero), k.asUint) << k.value;
    }
}

TEST(QVChannel, ChainForwardingAndValuesThroughNodes)
{
    TestChannel c(1, "c", nullptr, 1);
    auto* plusOne = new AddNode(1);
    auto* plusTen = new AddNode(10);
    c.appendCurveProcessingNode(plusOne);
    c.appendCurveProcessingNode(plusTen);
    EXPECT_EQ(c.getNumberOfCurveProcessingNodes(), 2u);
    EXPECT_EQ(c.enumerateCurveProcessingNodes(), (std::vector<QVCurveNode*>{plusOne, plusTen}));
    EXPECT_EQ(c.getPreviousProcessingNode(plusTen), plusOne);
    EXPECT_EQ(c.getPreviousProcessingNode(plusOne), nullptr);

    // The curve gives 1, and the nodes make it 2 and then 12. getCurveValueForNode includes the
    // node it is given, so plusOne gives 2, while null leaves the curve alone.
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(kCMTimeZero), 12);
    EXPECT_DOUBLE_EQ(c.getCurveValue(kCMTimeZero), 1);
    EXPECT_DOUBLE_EQ(c.getCurveValueForNode(kCMTimeZero, nullptr), 1);
    EXPECT_DOUBLE_EQ(c.getCurveValueForNode(kCMTimeZero, plusOne), 2);
    EXPECT_DOUBLE_EQ(c.getCurveValueForNode(kCMTimeZero, plusTen), 12);

    // getSamples stops before the node it is given; null: the curve alone.
    struct Case {
        const QVCurveNode* stopBefore;
        double expected;
    };
    // A node outside the chain is not met on the way, so getSamples runs the whole chain and
    // yields 12. It lives on the stack, so the later deleteCurveProcessingNode must refuse it
    // instead of freeing it.
    AddNode stranger(100);
    const Case cases[] = {{nullptr, 1}, {plusOne, 1}, {plusTen, 2}, {&stranger, 12}};
    for (const Case& k : cases) {
        double values[3] = {};
        CMTime times[3];
        c.getSamples(k.stopBefore, sec(0), sec(0.5), 3, times, values);
        for (double v : values)
            EXPECT_DOUBLE_EQ(v, k.expected);
        EXPECT_EQ(times[2], sec(1));
    }

    auto* first = new AddNode(-5);
    // With null as the second argument the node goes to the front of the chain.
    c.insertCurveProcessingNode(first, nullptr);
    EXPECT_EQ(c.enumerateCurveProcessingNodes().front(), first);
    EXPECT_TRUE(c.removeCurveProcessingNode(plusTen));
    EXPECT_FALSE(c.removeCurveProcessingNode(plusTen));
    delete plusTen; // ours again after remove
    EXPECT_TRUE(c.deleteCurveProcessingNode(first));
    EXPECT_FALSE(c.deleteCurveProcessingNode(&stranger));
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(kCMTimeZero), 2);
}

TEST(QVChannel, CopiesDoNotTakeTheChain)
{
    TestChannel c(1, "c", nullptr, 1);
    c.appendCurveProcessingNode(new AddNode(1));
    TestChannel copy(c, nullptr);
    EXPECT_EQ(copy.getNumberOfCurveProcessingNodes(), 0u);
    EXPECT_DOUBLE_EQ(copy.getValueAsDouble(kCMTimeZero), 1);
}

TEST(QVChannel, AValueSetOffsetByBehavioursIsWhatTheChannelShowsAfterThem)
{
    // The nodes' amounts, whether the channel has keys, the value asked for
    // at 1 s: the curve then holds the value less what the nodes add, and
    // the channel shows the value asked for.
    struct Case {
        std::vector<double> adds;
        bool animated;
        double value, curve;
    };
    // For example, nodes 1 and 10 with the value 7 store 7 - 11 = -4, and a node of -2.5 stores
    // 9.5. The row with 1000 sits right on the shared record's hard limit.
    const Case cases[] = {
        {{}, false, 7, 7},        {{3}, false, 7, 4},       {{1, 10}, false, 7, -4},
        {{-2.5}, true, 7, 9.5},   {{1, 10}, true, -20, -31}, {{0}, false, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestChannel channel(1, "c", nullptr, 1);
        if (c.animated) {
            channel.getCurve()->setKeyframe(sec(0), 2);
            channel.getCurve()->setKeyframe(sec(2), 6);
        }
        for (double a : c.adds)
            channel.appendCurveProcessingNode(new AddNode(a));
        channel.setValueOffsetByBehaviors(sec(1), c.value);
        EXPECT_DOUBLE_EQ(channel.getCurveValue(sec(1)), c.curve);
        EXPECT_DOUBLE_EQ(channel.getValueAsDouble(sec(1)), c.value);
        if (c.animated) {
            // A key at 1 s; the keys around it stay.
            EXPECT_EQ(channel.getNumberOfKeyframes(), 3u);
            EXPECT_DOUBLE_EQ(channel.getCurveValue(sec(0)), 2);
        }
    }
}

TEST(QVChannel, AValueSetOffsetByBehavioursLeavesALockedChannelAndANodeWithoutAnAnswer)
{
    TestChannel locked(1, "c", nullptr, 1);
    locked.appendCurveProcessingNode(new AddNode(3));
    locked.lock(true);
    locked.setValueOffsetByBehaviors(sec(1), 9);
    EXPECT_DOUBLE_EQ(locked.getCurveValue(sec(1)), 1);

    // A node answering no number leaves the value as it was.
    TestChannel unanswered(1, "c", nullptr, 1);
    // Anything added to NaN is NaN, so there is no curve value that would make the channel show 9.
    unanswered.appendCurveProcessingNode(new AddNode(std::numeric_limits<double>::quiet_NaN()));
    unanswered.setValueOffsetByBehaviors(sec(1), 9);
    EXPECT_DOUBLE_EQ(unanswered.getCurveValue(sec(1)), 1);
}

TEST(QVChannel, CopiesShareNameAndCurveUntilEitherChanges)
{
    TestChannel original(2, "A channel with a long name", nullptr, 1);
    original.getCurve()->setKeyframe(sec(0), 1);
    original.getCurve()->setKeyframe(sec(1), 3);
    TestChannel copy(original, nullptr);
    EXPECT_EQ(&copy.getName(), &original.getName()) << "the copy takes no characters of its own";
    EXPECT_EQ(copy.getCurve()->publishedData(), original.getCurve()->publishedData())
        << "the copy publishes the same curve state";

    // Edits on either side stay on that side.
    copy.setName("Renamed");
    // A write has to detach the writer from the shared state first. The two sides are edited in
    // turn, so either one failing to detach shows: original would gain a third key, or copy would
    // read 5 at 0 s.
    copy.getCurve()->setKeyframe(sec(2), 9);
    original.getCurve()->setKeyframe(sec(0), 5);
    EXPECT_EQ(original.getName().toUTF8(), "A channel with a long name");
    EXPECT_EQ(copy.getName().toUTF8(), "Renamed");
    EXPECT_EQ(original.getNumberOfKeyframes(), 2u);
    EXPECT_EQ(copy.getNumberOfKeyframes(), 3u);
    EXPECT_DOUBLE_EQ(original.getValueAsDouble(sec(0)), 5);
    EXPECT_DOUBLE_EQ(copy.getValueAsDouble(sec(0)), 1);
    EXPECT_DOUBLE_EQ(copy.getValueAsDouble(sec(2)), 9);

    // A copy of a copy, then the original goes: the copies keep their state.
    auto second = std::make_unique<TestChannel>(copy, nullptr);
    {
        TestChannel gone(original, nullptr);
        (void)gone;
    }
    EXPECT_DOUBLE_EQ(second->getValueAsDouble(sec(2)), 9);
    EXPECT_EQ(second->getName().toUTF8(), "Renamed");
}

TEST(QVChannel, AChainNeverEditedReadsEmptyAndTakesNodesLater)
{
    TestChannel c(4, "c", nullptr, 1);
    // The reference is taken before the first edit and read again after it, so it must stay valid
    // and show nodes added later.
    const QVCurveChain& chain = c.getCurveChain();
    EXPECT_EQ(chain.count(), 0u);
    EXPECT_TRUE(chain.enumerate().empty());
    // An empty chain still has a snapshot object, so a reader can use it without a null check.
    ASSERT_NE(chain.snapshot(), nullptr);
    EXPECT_TRUE(chain.snapshot()->nodes.empty());
    EXPECT_EQ(CMTimeCompare(chain.getSampleStep(), CMTimeMake(1, 30)), 0);
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(1)), 4);
    // Clearing a chain that holds nothing keeps it as it is.
    c.getCurveChain().clear();
    EXPECT_EQ(chain.count(), 0u);

    auto* node = new AddNode(2);
    c.appendCurveProcessingNode(node);
    EXPECT_EQ(chain.count(), 1u);
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(1)), 6);
    EXPECT_TRUE(c.deleteCurveProcessingNode(node));
    EXPECT_DOUBLE_EQ(c.getValueAsDouble(sec(1)), 4);
    c.getCurveChain().setSampleStep(CMTimeMake(1, 60));
    EXPECT_EQ(CMTimeCompare(chain.getSampleStep(), CMTimeMake(1, 60)), 0);
}

TEST(QVChannel, CurveSettingsAreForwarded)
{
    TestChannel c(0, "c", nullptr, 1);
    c.setInterpolation(kQVInterpolationBezier);
    c.setExtrapolation(kQVExtrapolationRepeat, 1);
    c.setIsSpline(true);
    c.setKeyframable(false);
    EXPECT_EQ(c.getCurve()->getInterpolation(), kQVInterpolationBezier);
    EXPECT_EQ(c.getCurve()->getExtrapolation(1), kQVExtrapolationRepeat);
    EXPECT_TRUE(c.getCurve()->isSpline());
    EXPECT_FALSE(c.isKeyframable());
}

TEST(QVChannel, BakeFoldsTheChainIntoKeys)
{
    TestChannel c(1, "c", nullptr, 1);
    c.appendCurveProcessingNode(new AddNode(1));
    c.bake(KWTimeRange(sec(0), sec(1)), CMTimeMake(1, 4));
    // Steps of 1/4 s from 0 s give keys at 0, 0.25, 0.5 and 0.75 s; a fifth at 1 s would mean that
    // the range's end was included. getCurveValue skips the chain, so the 2 below shows that the
    // node's 1 is now in the keys.
    EXPECT_EQ(c.getNumberOfKeyframes(), 4u);
    EXPECT_DOUBLE_EQ(c.getCurveValue(CMTimeMake(1, 2)), 2);
}

TEST(QVChannel, ScaleAndOffsetChangeEveryValue)
{
    TestChannel c(2, "c", nullptr, 1);
    c.getCurve()->setKeyframe(sec(0), 1);
    c.getCurve()->setKeyframe(sec(1), 3);
    // Keys and default are scaled together: 3 becomes 6 and the default 2 becomes 4.
    c.scaleChannel(2);
    EXPECT_DOUBLE_EQ(c.getCurveValue(sec(1)), 6);
    EXPECT_DOUBLE_EQ(c.getDefaultValue(), 4);
    // The offset moves keys in time and value. The key of 2 at 0 s becomes 3 at 1 s, and the key
    // of 6 at 1 s becomes 7 at 2 s.
    c.offsetChannel(sec(1), 1);
    EXPECT_DOUBLE_EQ(c.getCurveValue(sec(1)), 3);
    EXPECT_DOUBLE_EQ(c.getCurveValue(sec(2)), 7);
}

TEST(QVChannel, ModifiedAndCompare)
{
    TestChannel a(1, "a", nullptr, 1);
    TestChannel b(1, "a", nullptr, 1);
    EXPECT_FALSE(a.isModified());
    EXPECT_TRUE(a.compare(&b));
    a.setValue(kCMTimeZero, 2);
    EXPECT_TRUE(a.isModified());
    EXPECT_FALSE(a.compare(&b));
    EXPECT_TRUE(b.assign(&a));
    EXPECT_TRUE(a.compare(&b));
    // Modified is judged against the default, so moving the default to 2 clears it without
    // touching the value.
    a.setDefaultToCurrentValue();
    EXPECT_FALSE(a.isModified());
}

// Evaluation threads read while the main thread edits keys, values and the
// chain; every value seen must be one of the states the editor published.
TEST(QVChannel, EvaluationRunsWhileTheMainThreadEdits)
{
    TestChannel c(0, "c", nullptr, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            double values[8];
            while (!stop.load(std::memory_order_relaxed)) {
                const double v = c.getValueAsDouble(sec(0.5));
                // The editor publishes whole numbers of at most 99, plus 1 from the node, so a
                // fraction or a value outside 0 to 200 is a torn or mixed state. The range test is
                // negated so that NaN counts as bad too.
                if (!(v >= 0 && v <= 200) || v != std::floor(v))
                    bad.fetch_add(1);
                // These results aren't checked; the calls are there to run against the edits. Null
                // for the times is allowed.
                c.getSamples(nullptr, sec(0), sec(0.1), 8, nullptr, values);
                (void)c.getCurveValueForNode(sec(0.25), nullptr);
            }
        });
    for (int round = 0; round < 300; ++round) {
        c.setInitialValue(round % 50);
        auto* node = new AddNode(1);
        c.appendCurveProcessingNode(node);
        c.getCurve()->setKeyframe(sec(0.5), round % 100);
        c.getCurve()->deleteAllKeyframes();
        // Readers may be inside the node at this moment, so the chain must not free it under them.
        c.deleteCurveProcessingNode(node);
    }
    // A relaxed load is enough in the readers because the flag just ends their loop, and join
    // makes their writes visible before bad is checked.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// A curve class of a plug-in's, larger than the library's own, that counts
// its live objects.
class CountedCurve : public QVCurve {
public:
    // Counted up in both constructors and down in the destructor, so clones are included. It is a
    // plain int, so curves of this class must be made and destroyed on one thread.
    static inline int live = 0;
    explicit CountedCurve(double value) : QVCurve(-1000, 1000, 0.01, value) { ++live; }
    CountedCurve(const CountedCurve& other, bool workingCopy) : QVCurve(other, workingCopy) { ++live; }
    ~CountedCurve() override { --live; }
    // Without this override a copy would not keep the CountedCurve class, which the dynamic_cast
    // checks below rely on.
    QVCurve* clone(bool workingCopy) const override { return new CountedCurve(*this, workingCopy); }

private:
    // Takes up the room of 16 doubles, so storage measured for a smaller curve class would not
    // hold this one.
    double _extra[16] = {};
};

TEST(QVChannel, EachChannelOwnsACurveOfItsRecordsClass)
{
    // The library's curve classes and a larger one of a plug-in's: copies
    // and assignments keep their own curve, of the prototype's class, and
    // every curve goes with its channel.
    const int before = CountedCurve::live;
    {
        // The record owns this prototype, which adds one to the count until the block ends.
        const QVChannelImpl counted(new CountedCurve(2), 2, 0, false);
        struct Case {
            const char* what;
            const QVChannelImpl* impl;
            bool countedClass;
        };
        // Null makes the channel fall back to the shared record, whose prototype is a
        // QVCurveDouble.
        const Case cases[] = {{"library class", nullptr, false}, {"plug-in class", &counted, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TestChannel a(2, "a", nullptr, 1, c.impl);
            EXPECT_EQ(dynamic_cast<CountedCurve*>(a.getCurve()) != nullptr, c.countedClass);
            a.getCurve()->setKeyframe(sec(1), 5);
            a.getCurve()->setKeyframe(sec(3), 9);
            TestChannel b(a, nullptr);
            ASSERT_NE(b.getCurve(), nullptr);
            EXPECT_NE(b.getCurve(), a.getCurve());
            EXPECT_EQ(dynamic_cast<CountedCurve*>(b.getCurve()) != nullptr, c.countedClass);
            EXPECT_EQ(b.getHash(), a.getHash());
            b.getCurve()->setKeyframe(sec(1), -5);
            EXPECT_DOUBLE_EQ(a.getValueAsDouble(sec(1)), 5);
            EXPECT_DOUBLE_EQ(b.getValueAsDouble(sec(1)), -5);
            EXPECT_NE(b.getHash(), a.getHash());
            ASSERT_TRUE(b.assign(&a));
            EXPECT_DOUBLE_EQ(b.getValueAsDouble(sec(1)), 5);
            // 7 is halfway between 5 at 1 s and 9 at 3 s, so both keys came across with the
            // assignment.
            EXPECT_DOUBLE_EQ(b.getValueAsDouble(sec(2)), 7);
            EXPECT_EQ(b.getHash(), a.getHash());
            std::unique_ptr<QVChannelBase> cloned(a.clone());
            EXPECT_EQ(cloned->getHash(), a.getHash());
        }
        // Only the prototype is left.
        EXPECT_EQ(CountedCurve::live, before + 1);
    }
    EXPECT_EQ(CountedCurve::live, before);
}

} // namespace

namespace {

// Sorted by time, so that the result can be compared index by index with the expected keys.
std::vector<std::pair<double, double>> keysOf(const QVChannel& c)
{
    std::vector<std::pair<double, double>> out;
    for (const QVKeyframe& k : c.getCurve()->getKeyframes())
        out.emplace_back(CMTimeGetSeconds(k.time), k.value);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(QVChannel, ReducingKeyframesDropsTheKeysTheCurveCanDoWithout)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> keys;
        double spacing;
        // minimumKeys stops the reduction early: four keys on a line would shrink to the two ends,
        // but with 3 one inner key stays.
        int minimumKeys, smoothing;
        std::vector<std::pair<double, double>> kept;
    };
    // With the 0.01 tolerance passed below, a key goes when the line between its neighbours comes
    // close enough: 0.505 is 0.005 off 0.5 and goes, 0.52 is 0.02 off and stays. The crowded key
    // at 0.01 s goes despite its 0.9, being nearer than the 0.02 s spacing. The spike of 0.024 is
    // over the tolerance, so it is the smoothing that lets it go.
    const Case cases[] = {
        {"a straight line keeps its ends", {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}}, 0.0001, 2, 0,
         {{0, 0}, {1, 1}}},
        {"a bump stays", {{0, 0}, {0.25, 0}, {0.5, 0.5}, {0.75, 0}, {1, 0}}, 0.0001, 2, 0, {{0, 0}, {0.25, 0}, {0.5, 0.5}, {0.75, 0}, {1, 0}}},
        {"within the tolerance", {{0, 0}, {0.5, 0.505}, {1, 1}}, 0.0001, 2, 0, {{0, 0}, {1, 1}}},
        {"just outside it", {{0, 0}, {0.5, 0.52}, {1, 1}}, 0.0001, 2, 0, {{0, 0}, {0.5, 0.52}, {1, 1}}},
        {"the minimum number of keys", {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}}, 0.0001, 3, 0, {{0, 0}, {0.5, 0.5}, {1, 1}}},
        {"crowded keys go", {{0, 0}, {0.01, 0.9}, {0.5, 0.5}, {1, 0}}, 0.02, 2, 0, {{0, 0}, {0.5, 0.5}, {1, 0}}},
        {"smoothing flattens a lone spike", {{0, 0}, {0.2, 0}, {0.4, 0.024}, {0.6, 0}, {0.8, 0}, {1, 0}}, 0.0001, 2, 3,
         {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        TestChannel channel(0, "c", nullptr, 1);
        for (const auto& [t, v] : c.keys)
            channel.getCurve()->setKeyframe(sec(t), v);
        channel.reduceKeyframes(kCMTimeZero, sec(1), sec(c.spacing), 0.01, 1.0, c.minimumKeys, c.smoothing);
        const auto got = keysOf(channel);
        ASSERT_EQ(got.size(), c.kept.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.kept[i].first, 1e-6) << c.name;
            EXPECT_NEAR(got[i].second, c.kept[i].second, 1e-6) << c.name;
        }
    }
    // Keys outside the range are left alone.
    TestChannel channel(0, "c", nullptr, 1);
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0})
        channel.getCurve()->setKeyframe(sec(t), t);
    channel.reduceKeyframes(kCMTimeZero, sec(1), sec(0.0001), 0.01, 1.0, 2, 0);
    // The keys lie on a straight line, so 0.5 s is dropped as redundant; 1.5 s is just as
    // redundant but outside 0 to 1 s, leaving four.
    EXPECT_EQ(keysOf(channel).size(), 4u);
}

namespace {

// A key's enabled switch read by its handle: on, switched off, and a handle
// whose key is gone.
TEST(QVChannel, AKeysEnabledSwitchIsReadByItsHandle)
{
    TestChannel c(0, "c", nullptr, 1);
    const std::uint64_t on = c.getCurve()->setKeyframe(sec(0), 1);
    const std::uint64_t off = c.getCurve()->setKeyframe(sec(1), 2);
    QVKeyframe key;
    // The switch is changed by reading the key, editing the copy and writing it back; the handle
    // in off must still lead to the same key.
    ASSERT_TRUE(c.getCurve()->getKeyframe(off, key));
    key.enabled = false;
    c.getCurve()->setKeyframe(key);
    // A removed key answers false just like a disabled one, so the result alone doesn't tell the
    // two apart.
    const std::uint64_t gone = c.getCurve()->setKeyframe(sec(2), 3);
    c.getCurve()->removeKeyframe(gone);
    struct Case {
        std::uint64_t handle;
        bool enabled;
    };
    for (const Case& k : {Case{on, true}, Case{off, false}, Case{gone, false}})
        EXPECT_EQ(c.getKeyframeEnabled(k.handle), k.enabled) << k.handle;
}

} // namespace
