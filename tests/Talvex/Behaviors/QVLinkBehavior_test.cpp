// Channel links between two layers of a 30 fps scene: binding by the
// target's own path, the mapping of each Apply Link When mode with and
// without clamping and each apply mode, the mix factors and their ramps
// (long and empty ease ranges), the internal scale between channel kinds,
// compound links that wait for every dimension, refused pairs, copies and
// renumbered targets. Attribute links: sizes, edges and ratios measured
// from the source's bounds.

#include "SimulationTestKit.h"

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVLinkChannelExpression.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Application/QVLockingGroup.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryIDs.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace simtest {
namespace {

// Fixture for channel links. It holds a second root layer beside the kit's own layer(), and link()
// ties a channel of layer() to the channel at the same path on that second layer. Tests change
// settings through the returned behaviour and then read the target channel, which runs the link as
// part of its evaluation.
class LinkBehaviorTest : public SimulationFixture {
protected:
    LinkBehaviorTest()
    {
        // A document the user edits, which has finished loading: links in it
        // are switched on and off as their sources allow.
        _document->setIsReady(true);
        // The width enters into results: a link from X onto a fraction divides by it, so with 1920
        // a source X of 960 gives 0.5. A different size here would change the expected internal
        // scale of 1 / 1920.
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        _source = makeLayer("Source");
        scene().addRootNodeBefore(_source, nullptr);
    }
    /// A link on `target` following `source` (found by the target's path on
    /// the source layer) over frames [0, 100).
    QVLinkBehavior* link(QVChannelBase* target)
    {
        // The order of the steps matters. The behaviour is attached to its target first, because
        // the source channel is found by the target's path once the source object is known.
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(target);
        // Frame 100 is already outside the span. Reads at frame 100 or later therefore give the
        // target's own value, which the mapping test uses at frame 120.
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        // Storing the object is followed by an explicit sourceObjectChanged, which binds the
        // expressions. Other tests use setSourceObject instead, after which the binding is in
        // place without a second call.
        b->getSourceObjectChannel()->setObject(_source);
        b->sourceObjectChanged();
        return b;
    }
    QVChannel* sourceX() { return positionX(_source); }
    // The node has to be a QVElement, since the cast is dereferenced without a test. The kit's
    // layers and _source meet this.
    QVChannelPercent& opacity(QVSceneNode* node) { return dynamic_cast<QVElement*>(node)->getOpacityChannel(); }

    QVLayer* _source = nullptr;
};

// Runs one link through a table of settings with the range 20 to 50 and a target value of 10.
// Reading the target applies the condition first, then clamping, then the apply mode. When the
// condition fails without clamping, the target's own 10 comes through whatever the apply mode.
TEST_F(LinkBehaviorTest, TheModesMapTheSourceOntoTheTarget)
{
    QVLinkBehavior* b = link(positionX());
    ASSERT_EQ(b->getExpressionCount(), 1u);
    // A single-channel link files its expression under the ID of the target channel, not of the
    // source.
    QVLinkChannelExpression* e = b->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getSourceChannel(), sourceX());
    EXPECT_EQ(b->getInternalScale(), 1.0) << "the same kind on both sides";
    e->getRangeMinChannel()->setValue(kCMTimeZero, 20.0);
    e->getRangeMaxChannel()->setValue(kCMTimeZero, 50.0);
    positionX()->setValue(kCMTimeZero, 10.0);
    struct Case {
        const char* what;
        int when;
        bool clamp;
        int apply;
        double source, want;
    };
    // The mode numbers are 0 always, 1 above the minimum, 2 below the maximum, 3 between and 4
    // outside; apply is 0 add, 1 multiply, 2 replace. In mode 4 a clamped source inside the range
    // goes to the nearer end: 40 is 10 away from 50 and 20 away from 20, so it gives 50. The exact
    // middle, 35, goes to 20.
    const Case cases[] = {
        {"always, add", 0, true, 0, 30, 40},
        {"always, multiply", 0, true, 1, 30, 300},
        {"always, replace", 0, true, 2, 30, 30},
        {"above min, below, free", 1, false, 2, 10, 10},
        {"above min, below, clamped", 1, true, 2, 10, 20},
        {"above min, above", 1, false, 2, 60, 60},
        {"below max, above, free", 2, false, 2, 60, 10},
        {"below max, above, clamped", 2, true, 2, 60, 50},
        {"between, above, clamped", 3, true, 2, 60, 50},
        {"between, below, clamped", 3, true, 2, 10, 20},
        {"between, below, free", 3, false, 2, 10, 10},
        {"between, inside", 3, false, 2, 30, 30},
        {"outside, midway, clamped: the minimum", 4, true, 2, 35, 20},
        {"outside, nearer the maximum", 4, true, 2, 40, 50},
        {"outside, inside, free", 4, false, 2, 30, 10},
        {"outside, outside", 4, false, 2, 60, 60},
        {"an unknown mode counts as always", 9, false, 2, 60, 60},
    };
    // Every row writes all four inputs, because the link and its channels carry over from one row
    // to the next. The mix mode stays at its default, which has to be the custom one with a mix of
    // 1: an ease in over 10 frames would let only half of the link through at frame 5.
    for (const Case& c : cases) {
        b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, c.when);
        b->getClampChannel()->setValue(kCMTimeZero, c.clamp ? 1.0 : 0.0);
        b->getApplyModeChannel()->setValue(kCMTimeZero, c.apply);
        sourceX()->setValue(kCMTimeZero, c.source);
        EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(5)), c.want) << c.what;
    }
    // Offset and scale: Scale × (source + offset), then the apply mode.
    b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, 0);
    b->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    e->getOffsetChannel()->setValue(kCMTimeZero, 5.0);
    b->getScaleChannel()->setValue(kCMTimeZero, 2.0);
    sourceX()->setValue(kCMTimeZero, 30);
    // The result is 10 + 2 × (30 + 5) = 80. Scaling the source before adding the offset would give
    // 10 + 2 × 30 + 5 = 75, so the number tells the two orders apart.
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(5)), 10 + 2 * 35);
    // Mix 0 leaves the target's own value; outside the span too.
    b->getCustomMixChannel()->setValue(kCMTimeZero, 0.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(5)), 10.0);
    b->getCustomMixChannel()->setValue(kCMTimeZero, 1.0);
    // The custom mix is back at 1 here, so the plain 10 comes from frame 120 lying past the end of
    // the span and not from the mix.
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(120)), 10.0);
    // A batch equals single reads.
    std::vector<double> batch(110);
    // This node hangs on no channel. getSamples takes a node to stop at, and one that it doesn't
    // find in the chain means that the whole chain is run, the link included.
    QVCurveNode outside;
    // The 110 samples run one frame apart from frame 0, so the batch crosses the end of the span
    // at frame 100. It has to switch from the linked 80 to the target's own 10 in the middle of
    // the run.
    positionX()->getSamples(&outside, frame(0), frame(1), 110, nullptr, batch.data());
    // The comparison is exact. Batch and single reads have to agree to the last bit, or a value
    // would depend on how it was asked for.
    for (int f = 0; f < 110; ++f)
        EXPECT_EQ(batch[f], positionX()->getValueAsDouble(frame(f))) << f;
}

// Asks getMixFactor directly, without reading the target, so that the ramps can be checked apart
// from the mapping. The factor is 0 where the link has no effect and 1 where it has its full
// effect.
TEST_F(LinkBehaviorTest, MixFactorsRampOverTheSpan)
{
    QVLinkBehavior* b = link(positionX());
    const double fd = 1.0 / 30;
    // With 153600 ticks a second one frame is 5120 ticks, so half frames also land on whole ticks:
    // 2.5 frames are 12800. A coarser scale would round the time and shift the expected factor.
    auto at = [&](double f) { return b->getMixFactor(CMTimeMakeWithSeconds(f * fd, 153600)); };
    // The smooth ramp has a slope of zero at both ends. It maps 0.5 to 0.5 and 0.25 to 0.0625 ×
    // 2.5 = 0.15625, while the accelerating modes below use the plain square.
    auto smooth = [](double u) { return u * u * (3 - 2 * u); };
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 10.0);
    struct Case {
        const char* what;
        int mode;
        double frame, want;
    };
    // With an ease range of 10 frames the ramp position is frames / 10, counted from the start for
    // an ease in and back from the end for an ease out. Frame 5 is 0.5, squared 0.25 for accel.
    // Frame 97.5 has 2.5 frames left, so 0.25 squared gives 0.0625 in mode 5.
    const Case cases[] = {
        {"ease in before", 0, -1, 0}, {"ease in halfway", 0, 5, smooth(0.5)}, {"ease in done", 0, 20, 1},
        {"ease out before", 1, 50, 1}, {"ease out halfway", 1, 95, smooth(0.5)}, {"ease out at the end", 1, 100, 0},
        {"both, middle", 2, 50, 1}, {"both, in", 2, 2.5, smooth(0.25)}, {"accel", 3, 5, 0.25},
        {"decel", 4, 95, 0.25}, {"accel and decel", 5, 97.5, 0.0625}, {"custom", 6, 50, 1},
    };
    for (const Case& c : cases) {
        b->getMixModeChannel()->setValue(kCMTimeZero, c.mode);
        EXPECT_NEAR(at(c.frame), c.want, 1e-12) << c.what;
    }
    // A long ease range: inside the overlap the smaller ramp counts.
    b->getMixModeChannel()->setValue(kCMTimeZero, 2);
    // Over a span of 100 frames a range of 80 makes the ramp in last until frame 80 and the ramp
    // out begin at frame 20. At frame 30 the ramp in is the smaller one, at 30 / 80 = 0.375, which
    // gives about 0.316. Frame 70, with 30 frames left, gives the same.
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 80.0);
    EXPECT_NEAR(at(30), std::min(smooth(30.0 / 80), smooth(50.0 / 80)), 1e-12);
    EXPECT_NEAR(at(70), std::min(smooth(70.0 / 80), smooth(30.0 / 80)), 1e-12);
    // An ease range of 0 is a step, never 0/0.
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 0.0);
    // The frames tried lie before, on, inside and at the end of the span. On the start and the end
    // themselves the distance is 0 too, so a plain division by the range would be 0 / 0 there.
    for (int mode = 0; mode <= 5; ++mode) {
        b->getMixModeChannel()->setValue(kCMTimeZero, mode);
        for (double f : {-1.0, 0.0, 50.0, 99.0, 100.0})
            EXPECT_FALSE(std::isnan(at(f))) << mode << " " << f;
    }
    b->getMixModeChannel()->setValue(kCMTimeZero, 0);
    // Without a ramp the step falls exactly on the edges of the span: the start frame already has
    // the full effect, while the end frame 100 has none, in keeping with an end that is not part
    // of the span.
    EXPECT_EQ(at(0), 1.0);
    EXPECT_EQ(at(-1), 0.0);
    b->getMixModeChannel()->setValue(kCMTimeZero, 1);
    EXPECT_EQ(at(99), 1.0);
    EXPECT_EQ(at(100), 0.0);
    // Custom Mix follows its keys.
    b->getMixModeChannel()->setValue(kCMTimeZero, 6);
    // In mode 6 the factor is read from the Custom Mix channel at the time asked for, so its keys
    // shape the mix. Linear keys from 0 at frame 0 to 1 at frame 100 give 0.25 at frame 25.
    linearKeys(b->getCustomMixChannel(), {{0, 0}, {100, 1}});
    EXPECT_NEAR(at(25), 0.25, 1e-9);
}

// A link between different kinds of channel multiplies by an internal scale on top of the user's
// Scale. It depends on the kinds on both sides and is 1 when they match.
TEST_F(LinkBehaviorTest, TheInternalScaleConvertsBetweenKinds)
{
    // Scene pixels (X of a 1920-wide scene) onto a fraction from 0 to 1.
    QVLinkBehavior* toOpacity = link(&opacity(layer()));
    // link() has already tied opacity to the source's opacity, the channel at the same path.
    // Naming another source channel here replaces that pair, so there is still one expression.
    toOpacity->setSourceChannelRef(QVChannelRef(sourceX(), _source->getRootChannel()), true);
    ASSERT_EQ(toOpacity->getExpressionCount(), 1u);
    EXPECT_NEAR(toOpacity->getInternalScale(), 1.0 / 1920, 1e-15);
    sourceX()->setValue(kCMTimeZero, 960.0);
    EXPECT_NEAR(opacity(layer()).getValueAsDouble(frame(1)), 0.5, 1e-12);
    // A fraction onto an angle.
    QVChannel* rotationZ = dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(layer())->getRotationChannel().getChild(2));
    QVLinkBehavior* toAngle = link(rotationZ);
    toAngle->setSourceChannelRef(QVChannelRef(&opacity(_source), _source->getRootChannel()), true);
    ASSERT_EQ(toAngle->getExpressionCount(), 1u);
    // A whole fraction stands for a full turn in radians, so a source opacity of 0.5 would turn
    // the target by π.
    EXPECT_NEAR(toAngle->getInternalScale(), 2 * std::numbers::pi, 1e-12);
}

// Pins the numbers of three parameter channels. Stored references are paths made of IDs, so a
// renumbered parameter would no longer be found by them.
TEST_F(LinkBehaviorTest, TheSettingsHaveTheirIDsDefaultsRangesAndSteps)
{
    QVLinkBehavior* b = link(positionX());
    struct Row {
        const char* what;
        QVChannel* channel;
        std::uint32_t id;
        double value, min, max, sliderMin, sliderMax, coarse, fine;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"Scale", b->getScaleChannel(), 204, 1, -inf, inf, 0, 10, 0.5, 0.1},
        {"Ease Range", b->getEaseRangeChannel(), 206, 10, 0, 100, 0, 100, 10, 1},
        {"Custom Mix", b->getCustomMixChannel(), 207, 1, 0, 1, 0, 1, 0.1, 0.01},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.channel, nullptr);
        EXPECT_EQ(r.channel->getID(), r.id);
        // The lookup by ID on the root channel has to lead to the same object as the accessor.
        // This would fail if a second channel took the number or the accessor held a channel
        // outside the root.
        EXPECT_EQ(b->getRootChannel()->getChildWithID(r.id), r.channel);
        EXPECT_EQ(r.channel->getValueAsDouble(kCMTimeZero), r.value);
        EXPECT_EQ(r.channel->getSliderMin(), r.sliderMin);
        EXPECT_EQ(r.channel->getSliderMax(), r.sliderMax);
        EXPECT_DOUBLE_EQ(r.channel->getCoarseStep(), r.coarse);
        EXPECT_DOUBLE_EQ(r.channel->getFineStep(), r.fine);
        // Scale's row carries infinite limits to say that it has none to compare, so its minimum
        // and maximum are left out. The other two rows have finite limits and are checked.
        if (std::isfinite(r.min)) {
            EXPECT_EQ(r.channel->getMin(), r.min);
            EXPECT_EQ(r.channel->getMax(), r.max);
        }
    }
}

// The sliders of an expression's parameter channels are derived from the source when the
// expression is made. This test picks a source whose slider range and value limits differ, which
// shows which of the two each setting comes from.
TEST_F(LinkBehaviorTest, TheParameterSlidersFollowTheSourcesKindAndRange)
{
    // A source whose slider starts at 0: the range sliders start at -100.
    auto* amount = new QVChannelDouble(0.0, KWString("Amount"), &_source->getObjectFolder(), 377, 0);
    amount->setMin(-1000.0);
    amount->setMax(1000.0);
    amount->setSliderMin(0.0);
    amount->setSliderMax(50.0);
    QVLinkBehavior* b = link(&opacity(layer()));
    // The source has to be named outright: the target is an opacity, and its path on the source
    // layer leads to the opacity there and not to the added channel.
    b->setSourceChannelRef(QVChannelRef(amount, _source->getRootChannel()), true);
    ASSERT_EQ(b->getExpressionCount(), 1u);
    // The key is the target's ID. The source's own ID, 377, finds nothing here.
    QVLinkChannelExpression* e = b->expressionForChannel(opacity(layer()).getID());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->getOffsetChannel() && e->getRangeMinChannel() && e->getRangeMaxChannel());
    // The offset slides as far down as up. With a source slider from 0 to 50 it runs from -50 to
    // 50, so an offset can cancel any value within the source's slider range.
    EXPECT_EQ(e->getOffsetChannel()->getSliderMin(), -50.0);
    EXPECT_EQ(e->getOffsetChannel()->getSliderMax(), 50.0);
    // The slider ends and the value limits part ways. The sliders run from -100 to the source's
    // slider maximum of 50, while the limits of -1000 and 1000 are taken over from the source, so
    // a typed value can go beyond the slider.
    for (QVChannelDouble* range : {e->getRangeMinChannel(), e->getRangeMaxChannel()}) {
        EXPECT_EQ(range->getSliderMin(), -100.0);
        EXPECT_EQ(range->getSliderMax(), 50.0);
        EXPECT_EQ(range->getMin(), -1000.0);
        EXPECT_EQ(range->getMax(), 1000.0);
    }
    EXPECT_EQ(e->getRangeMinChannel()->getValueAsDouble(kCMTimeZero), -100.0) << "its default, the slider minimum";
    EXPECT_EQ(e->getRangeMaxChannel()->getValueAsDouble(kCMTimeZero), 50.0) << "its default, the slider maximum";

    // An angle source: the offset slides a full turn each way.
    auto rotationZ = [](QVSceneNode* node) {
        return dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(node)->getRotationChannel().getChild(2));
    };
    QVLinkBehavior* turn = link(rotationZ(layer()));
    turn->setSourceChannelRef(QVChannelRef(rotationZ(_source), _source->getRootChannel()), true);
    ASSERT_EQ(turn->getExpressionCount(), 1u);
    QVLinkChannelExpression* t = turn->expressionForChannel(rotationZ(layer())->getID());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getOffsetChannel(), nullptr);
    EXPECT_DOUBLE_EQ(t->getOffsetChannel()->getSliderMin(), -2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(t->getOffsetChannel()->getSliderMax(), 2 * std::numbers::pi);
}

// Solves an expression that has no offset and range channels. It stands beside the one the link
// made for itself and reads the same settings from the behaviour, which allows its result to be
// checked without the chain.
TEST_F(LinkBehaviorTest, AnExpressionWithoutItsParameterChannelsMapsOverZeroToOneAndNamesThemByItsSource)
{
    QVLinkBehavior* b = link(positionX());
    // As a file leaves it before loading finishes: the references only, no
    // channels, so the offset counts as 0 and the range as 0 to 1.
    QVLinkChannelExpression bare(b, QVChannelRef(sourceX(), _source->getRootChannel()), false);
    ASSERT_EQ(bare.getSourceChannel(), sourceX());
    ASSERT_EQ(bare.getOffsetChannel(), nullptr);
    b->getApplyModeChannel()->setValue(kCMTimeZero, 2);
    b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, 3);
    struct Case {
        bool clamp;
        double source, want;
        bool within;
    };
    // In mode 3 over 0 to 1 a clamped source counts as within the limits even when it started
    // outside: 2.0 becomes 1.0 with true. Without clamping 2.0 fails the condition, so the
    // incoming 10 is handed back with false.
    const Case cases[] = {
        {true, 0.5, 0.5, true}, {true, 2.0, 1.0, true}, {true, -1.0, 0.0, true},
        {false, 2.0, 10.0, false}, {false, -1.0, 10.0, false}, {false, 0.25, 0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        b->getClampChannel()->setValue(kCMTimeZero, c.clamp ? 1.0 : 0.0);
        sourceX()->setValue(kCMTimeZero, c.source);
        // Both outputs start with a value that no row expects. A solve that forgot to write one of
        // them would then fail instead of passing by chance.
        double out = -99.0;
        bool within = !c.within;
        bare.solve(10.0, frame(5), &out, &within);
        EXPECT_DOUBLE_EQ(out, c.want);
        EXPECT_EQ(within, c.within);
        // isWithinLimits has to give the same answer as the flag from solve, clamping included.
        EXPECT_EQ(bare.isWithinLimits(frame(5)), c.within);
    }
    // "Always" holds without a test; a missing output is left alone.
    b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, 0);
    EXPECT_TRUE(bare.isWithinLimits(frame(5)));
    bare.solve(10.0, frame(5), nullptr, nullptr);

    // The parameter channels are named after the source, or "source"
    // without one.
    QVLinkChannelExpression* made = b->expressionForChannel(positionX()->getID());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->getOffsetChannel(), nullptr);
    // The prefix is the source's name and a space, so that the parameters of a compound link,
    // which sit side by side under one root channel, can be told apart.
    const std::string prefix = sourceX()->getName().toUTF8() + " ";
    EXPECT_EQ(made->getOffsetChannel()->getName().toUTF8(),
              prefix + QVLocalizedString("Link Behavior Value Offset").toUTF8());
    EXPECT_EQ(made->getRangeMinChannel()->getName().toUTF8(),
              prefix + QVLocalizedString("Link Behavior Value Range Min").toUTF8());
    EXPECT_EQ(made->getRangeMaxChannel()->getName().toUTF8(),
              prefix + QVLocalizedString("Link Behavior Value Range Max").toUTF8());
    {
        // Here the last argument is true, so parameter channels are made although the reference is
        // empty. With no source to take a name or limits from, the word "source" is used and both
        // ranges come out as 0.
        QVLinkChannelExpression unnamed(b, QVChannelRef(), true);
        ASSERT_NE(unnamed.getOffsetChannel(), nullptr);
        EXPECT_EQ(unnamed.getOffsetChannel()->getName().toUTF8(),
                  "source " + QVLocalizedString("Link Behavior Value Offset").toUTF8());
        EXPECT_EQ(unnamed.getSourceValueRange(), 0.0);
        EXPECT_EQ(unnamed.getSourceSliderRange(), 0.0);
    }
    EXPECT_EQ(made->getSourceValueRange(), sourceX()->getMax() - sourceX()->getMin());
}

// Checks what an offset channel takes over from its source: the steps in the plain case, and a
// special range when the source is the margin scale of a text layer.
TEST_F(LinkBehaviorTest, TheOffsetTakesTheSourcesStepsAndATextMarginScaleRunsFromZeroToOne)
{
    // The steps are set before link(), since the offset channel copies them when the expression is
    // made.
    sourceX()->setCoarseStep(5.0);
    sourceX()->setFineStep(0.25);
    QVLinkBehavior* b = link(positionX());
    QVLinkChannelExpression* e = b->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getOffsetChannel()->getCoarseStep(), 5.0);
    EXPECT_EQ(e->getOffsetChannel()->getFineStep(), 0.25);

    // The margin scale (object channel 376) of a text layer, and the same
    // channel of a plain layer.
    static QVFactory textFactory(KWUUID(0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu), KWUUID(), 0);
    auto* text = new QVTransformNode(&textFactory, KWString("Text"), 0);
    scene().addRootNodeBefore(text, nullptr);
    const struct {
        QVSceneNode* source;
        bool fromZeroToOne;
    } cases[] = {{text, true}, {_source, false}};
    auto* target = new QVChannelDouble(1.0, KWString("Margin"), &layer()->getObjectFolder(), 376, 0);
    target->setSliderMax(10.0);
    // Both rows link the same target, and both sources have a slider maximum of 10. A difference
    // in the offset channel can thus come only from the kind of layer that holds the source.
    for (const auto& c : cases) {
        // The channel is put in the source's object folder under 376, the same place and number as
        // the target, because sourceObjectChanged looks it up by the target's path.
        auto* margin = new QVChannelDouble(1.0, KWString("Text Layout Margin Scale"),
                                           &c.source->getObjectFolder(), 376, 0);
        margin->setSliderMax(10.0);
        auto* l = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("M"), 0));
        ASSERT_NE(l, nullptr);
        l->addToChannel(target);
        l->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        l->getSourceObjectChannel()->setObject(c.source);
        l->sourceObjectChanged();
        QVLinkChannelExpression* m = l->expressionForChannel(376);
        ASSERT_NE(m, nullptr) << c.source->getName().toUTF8();
        ASSERT_EQ(m->getSourceChannel(), margin);
        // On a text layer the offset runs from 0 to 1. On a plain layer its minimum must be
        // something other than 0, and the slider keeps the source's 10.
        EXPECT_EQ(m->getOffsetChannel()->getMin() == 0.0, c.fromZeroToOne);
        EXPECT_EQ(m->getOffsetChannel()->getSliderMax(), c.fromZeroToOne ? 1.0 : 10.0);
    }
}

// A link on a folder makes one expression for each child and files them under the keys 1, 2 and 3.
// The children are evaluated one at a time, yet the condition is decided for all of them together.
TEST_F(LinkBehaviorTest, ACompoundLinkWaitsForEveryDimension)
{
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    QVLinkBehavior* b = link(&position);
    ASSERT_EQ(b->getExpressionCount(), 3u);
    auto& from = dynamic_cast<QVTransformNode*>(_source)->getPositionChannel();
    from.setValue(kCMTimeZero, 30.0, 40.0, 0.0);
    QVChannel* x = positionX();
    QVChannel* y = dynamic_cast<QVChannel*>(position.getChild(1));
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frame(1)), 30.0);
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 40.0);
    // Y's condition fails: X stops following too.
    b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, 2);
    b->getClampChannel()->setValue(kCMTimeZero, 0.0);
    b->expressionForChannel(1)->getRangeMaxChannel()->setValue(kCMTimeZero, 100.0);
    // With the maximum at 35, Y's source of 40 fails the condition in mode 2. X, at 30 under a
    // maximum of 100, would pass alone but has to fall back to its own 0 as well; otherwise the
    // layer would follow the source in one direction only.
    b->expressionForChannel(2)->getRangeMaxChannel()->setValue(kCMTimeZero, 35.0);
    b->expressionForChannel(3)->getRangeMaxChannel()->setValue(kCMTimeZero, 100.0);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frame(1)), 0.0);
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 0.0);
}

TEST_F(LinkBehaviorTest, AHiddenDimensionOfACompoundSourceIsLeftOutAndTheOthersKeepTheirPlaces)
{
    // The source's Y is hidden: X and Z are linked under keys 1 and 3, the
    // positions that meet the target's X and Z; the target's Y keeps its
    // own value.
    auto& from = dynamic_cast<QVTransformNode*>(_source)->getPositionChannel();
    // The flag is set before link(), because hidden children are left out at the moment the
    // expressions are made.
    from.getChild(1)->setFlag(kQVChannelFlagHidden);
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    QVLinkBehavior* b = link(&position);
    ASSERT_EQ(b->getExpressionCount(), 2u);
    EXPECT_NE(b->expressionForChannel(1), nullptr);
    EXPECT_EQ(b->expressionForChannel(2), nullptr);
    ASSERT_NE(b->expressionForChannel(3), nullptr);
    // Z must keep key 3 although it is the second expression. If keys were handed out without the
    // gap, Z's source would drive the target's Y.
    EXPECT_EQ(b->getTargetChannel(b->expressionForChannel(3)), position.getChild(2));
    from.setValue(kCMTimeZero, 30.0, 40.0, 50.0);
    auto* y = dynamic_cast<QVChannel*>(position.getChild(1));
    y->setValue(kCMTimeZero, 7.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(1)), 30.0);
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 7.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position.getChild(2))->getValueAsDouble(frame(1)), 50.0);
    from.getChild(1)->resetFlag(kQVChannelFlagHidden);
}

// Follows one link through three states: bound, pointing at a channel that can't drive the target,
// and without a source object. The fixture marks the document as ready, without which validation
// would not switch the link off and on.
TEST_F(LinkBehaviorTest, WithoutAUsableSourceTheLinkIsOffAndItsSourceCountsAsAmenableToMath)
{
    QVLinkBehavior* b = link(positionX());
    ASSERT_EQ(b->getExpressionCount(), 1u);
    EXPECT_TRUE(b->isEnabled()) << "a bound channel link";
    EXPECT_TRUE(b->sourceIsAmenableToMath()) << "a number drives the target";

    // A source channel that resolves but cannot drive the target (a
    // switch): no expression, so nothing to scale.
    auto* element = dynamic_cast<QVElement*>(static_cast<QVSceneNode*>(_source));
    ASSERT_NE(element, nullptr);
    // A reference that resolves is not yet a binding: getSourceChannel answers with the switch,
    // while the expression count is 0.
    b->setSourceChannelRef(QVChannelRef(&element->getPreserveTransparencyChannel(), _source->getRootChannel()), true);
    ASSERT_NE(b->getSourceChannel(), nullptr);
    EXPECT_EQ(b->getExpressionCount(), 0u);
    EXPECT_FALSE(b->sourceIsAmenableToMath());

    // No source object: the link is switched off, the target keeps its own
    // value, and there is nothing to ask the source.
    b->getSourceObjectChannel()->setObject(nullptr);
    b->sourceObjectChanged();
    EXPECT_FALSE(b->isEnabled());
    // Without any source the answer is true, unlike the switch above, which gives false. Callers
    // therefore can't read true as a sign that the link is bound.
    EXPECT_TRUE(b->sourceIsAmenableToMath());
    positionX()->setValue(kCMTimeZero, 12.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(1)), 12.0);

    // The source back: on again.
    b->setSourceObject(_source);
    EXPECT_EQ(b->getExpressionCount(), 1u);
    EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(b->sourceIsAmenableToMath());
}

// areChannelsCompatible takes the source first and the target second. The third argument reports
// whether both are folders, and may be null when the caller doesn't need it.
TEST_F(LinkBehaviorTest, RefusedPairsMakeNoExpressions)
{
    QVLinkBehavior* b = link(positionX());
    bool folderPair = false;
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    auto& sourcePosition = dynamic_cast<QVTransformNode*>(_source)->getPositionChannel();
    EXPECT_TRUE(b->areChannelsCompatible(&sourcePosition, &position, &folderPair));
    EXPECT_TRUE(folderPair);
    // A folder and a single channel don't mix in either direction, since there is no rule for
    // which child would stand for the whole.
    EXPECT_FALSE(b->areChannelsCompatible(&sourcePosition, positionX(), &folderPair)) << "a folder onto a channel";
    EXPECT_FALSE(b->areChannelsCompatible(sourceX(), &position, nullptr)) << "a channel onto a folder";
    EXPECT_FALSE(b->areChannelsCompatible(b->getClampChannel(), positionX(), nullptr)) << "a boolean";
    EXPECT_FALSE(b->areChannelsCompatible(b->getApplyModeChannel(), positionX(), nullptr)) << "an enumeration";
    EXPECT_TRUE(b->areChannelsCompatible(sourceX(), positionX(), nullptr));
    // A source object without a channel at the target's path: nothing bound.
    auto* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    // The target here is a parameter of another behaviour, so its path runs through that
    // behaviour. The source layer carries none, the lookup finds nothing, and Scale keeps its
    // default of 1.
    QVLinkBehavior* toExtra = link(b->getScaleChannel());
    EXPECT_EQ(toExtra->getExpressionCount(), 0u) << "the source layer has no channel at that path";
    EXPECT_EQ(toExtra->getScaleChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    // Without a source object the target keeps its own value.
    b->getSourceObjectChannel()->setObject(nullptr);
    b->sourceObjectChanged();
    EXPECT_EQ(b->getExpressionCount(), 0u);
    positionX()->setValue(kCMTimeZero, 12.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(1)), 12.0);
}

// Covers three more grounds for refusal: a hidden source, folders whose children don't pair up,
// and a pair that would close a loop through links that are already there.
TEST_F(LinkBehaviorTest, AHiddenSourceUnequalFoldersAndALinkThatFeedsBackAreRefused)
{
    QVLinkBehavior* b = link(positionX());
    ASSERT_EQ(b->getExpressionCount(), 1u);
    QVChannel* from = sourceX();
    from->setFlag(kQVChannelFlagHidden);
    EXPECT_FALSE(b->areChannelsCompatible(from, positionX(), nullptr)) << "a hidden source";
    from->resetFlag(kQVChannelFlagHidden);

    // Folders pair up child by child: as many children, of the same kinds.
    QVChannelFolder& object = _source->getObjectFolder();
    // Makes a folder on the source layer with doubles numbered from 1 and, when asked, one percent
    // channel after them. With one double and a percent it has as many children as the pair of
    // doubles, so that only the kind differs.
    auto folderOf = [&](const char* name, std::uint32_t id, int doubles, bool percentLast) {
        auto* f = new QVChannelFolder(nullptr, KWString(name), &object, id, 0);
        for (int i = 0; i < doubles; ++i)
            new QVChannelDouble(0.0, KWString("D"), f, std::uint32_t(i + 1), 0);
        if (percentLast)
            new QVChannelPercent(0.0, KWString("P"), f, std::uint32_t(doubles + 1), 0);
        return f;
    };
    QVChannelFolder* pair = folderOf("Pair", 9201, 2, false);
    QVChannelFolder* other = folderOf("Other Pair", 9202, 2, false);
    QVChannelFolder* triple = folderOf("Triple", 9203, 3, false);
    QVChannelFolder* mixed = folderOf("Mixed", 9204, 1, true);
    const struct {
        const char* what;
        QVChannelFolder* target;
        bool compatible;
    } cases[] = {
        {"two doubles each", other, true},
        {"two children onto three", triple, false},
        {"a double onto a percent", mixed, false},
    };
    for (const auto& c : cases) {
        bool folderPair = false;
        EXPECT_EQ(b->areChannelsCompatible(pair, c.target, &folderPair), c.compatible) << c.what;
        // The flag describes the shape of the pair and not the verdict: it is true for the refused
        // folders too.
        EXPECT_TRUE(folderPair) << c.what;
    }

    // The source's X following the layer's X back: the layer's X already
    // follows the source's, so the pair would feed into itself.
    auto* back = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Back"), 0));
    ASSERT_NE(back, nullptr);
    back->addToChannel(from);
    // The loop is found from the channels as they are linked now, before this behaviour has bound
    // anything.
    EXPECT_FALSE(back->areChannelsCompatible(positionX(), from, nullptr));
    back->getSourceObjectChannel()->setObject(layer());
    back->sourceObjectChanged();
    // The refusal leaves no trace: no expression and no stored reference that a later resolve
    // could pick up.
    EXPECT_EQ(back->getExpressionCount(), 0u) << "nothing bound";
    EXPECT_FALSE(back->getSourceChannelRef().isValid());
}

// validateLinkedChannels has two separate jobs here. It puts an attribute that doesn't suit the
// target back to 0, which leaves the channel link as it was, and it drops a source that is no
// longer compatible together with its expressions.
TEST_F(LinkBehaviorTest, ValidatingDropsAnAttributeTheTargetCannotTakeAndASourceNoLongerCompatible)
{
    QVLinkBehavior* b = link(positionX());
    ASSERT_EQ(b->getExpressionCount(), 1u);
    // Object size needs a two-dimensional or scale target.
    b->getSourceAttributeChannel()->setValue(kCMTimeZero, 1.0);
    b->validateLinkedChannels();
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(b->getExpressionCount(), 1u) << "the channel link stays";
    // A source that is hidden since: the reference goes, and its expressions.
    sourceX()->setFlag(kQVChannelFlagHidden);
    b->validateLinkedChannels();
    EXPECT_FALSE(b->getSourceChannelRef().isValid());
    EXPECT_EQ(b->getExpressionCount(), 0u);
    sourceX()->resetFlag(kQVChannelFlagHidden);
}

TEST_F(LinkBehaviorTest, CopiesKeepTheirExpressionsAndARenumberedTargetKeepsItsLink)
{
    QVLinkBehavior* b = link(positionX());
    QVLinkChannelExpression* e = b->expressionForChannel(positionX()->getID());
    e->getOffsetChannel()->setValue(kCMTimeZero, 3.0);
    // The copy is attached to no node, so the unique_ptr owns it and deletes it at the end of the
    // test.
    std::unique_ptr<QVBehavior> made(QVLinkBehavior_Factory::_instance->createBehaviorCopy(b, kQVCopyNewID));
    auto* copy = dynamic_cast<QVLinkBehavior*>(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getExpressionCount(), 1u);
    QVLinkChannelExpression* copied = copy->expressionForChannel(positionX()->getID());
    ASSERT_NE(copied, nullptr);
    // The copy needs parameter channels of its own. If it shared the original's, editing one link
    // would change the other, and deleting the copy would leave the original with a dangling
    // pointer.
    EXPECT_NE(copied->getOffsetChannel(), e->getOffsetChannel());
    EXPECT_EQ(copied->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_EQ(copied->getOffsetChannel()->getParent(), copy->getRootChannel());
    // One set of parameter channels each: three plus the settings.
    EXPECT_EQ(copy->getRootChannel()->getNumberOfChildren(), b->getRootChannel()->getNumberOfChildren());
    // A target renumbered (by a paste) takes the single expression along.
    const std::uint32_t oldID = positionX()->getID();
    // The ID changes behind the link's back, and the key of its expression is then out of date.
    // Validation moves the same expression object to the new key, so the user's offset isn't lost.
    // With a single expression there is no doubt which one belongs to the target.
    positionX()->setID(oldID + 40);
    b->validateLinkedChannels();
    EXPECT_EQ(b->expressionForChannel(oldID), nullptr);
    EXPECT_EQ(b->expressionForChannel(oldID + 40), e);
    positionX()->setID(oldID);
}

// Gives the first link in the order of the root nodes and their behaviours, or null when there is
// none. Links on nodes deeper in the tree are not looked at.
QVLinkBehavior* linkOf(QVDocument& document)
{
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* l = dynamic_cast<QVLinkBehavior*>(behavior))
                return l;
    return nullptr;
}

// Gives the first root node of that name, or null when there is none or the node found isn't a
// layer.
QVLayer* layerNamed(QVDocument& document, const char* name)
{
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

// Writes a compound link, checks the order of the parts in the text and reads it back. The order
// counts because the ID sets tell the reader which parameter channels to make; the values and the
// references that follow need those channels to be there.
TEST_F(LinkBehaviorTest, TheFileBodyKeepsExpressionsAndTheirParameterChannels)
{
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    QVLinkBehavior* b = link(&position);
    ASSERT_EQ(b->getExpressionCount(), 3u);
    b->expressionForChannel(2)->getOffsetChannel()->setValue(kCMTimeZero, 7.0);
    const std::uint32_t offsetID = b->expressionForChannel(2)->getOffsetChannel()->getID();
    dynamic_cast<QVTransformNode*>(_source)->getPositionChannel().setValue(kCMTimeZero, 30.0, 40.0, 0.0);
    const std::string text = save(*_document);
    const std::size_t at = text.find("<behavior name=\"Link\"");
    ASSERT_NE(at, std::string::npos) << text;
    // The slice starts at the link's opening tag and stops at the first closing tag after it, so
    // that the counts below don't take in other behaviours or channels of the document.
    const std::string body = text.substr(at, text.find("</behavior>", at) - at);
    // Three ID sets, the channels, one source reference, three expressions.
    std::size_t sets = 0, expressions = 0, last = 0;
    // Besides counting, the loop leaves the position of the last ID set in `last`, which is then
    // compared with the first channel.
    for (std::size_t p = body.find("<dynamicChannelIDSet"); p != std::string::npos; p = body.find("<dynamicChannelIDSet", p + 1))
        ++sets, last = p;
    EXPECT_EQ(sets, 3u) << body;
    const std::size_t channels = body.find("<parameter");
    const std::size_t parent = body.find("<sourceParentChannelRef");
    const std::size_t first = body.find("<expressionChannels");
    EXPECT_LT(last, channels);
    EXPECT_LT(channels, parent);
    EXPECT_LT(parent, first);
    EXPECT_EQ(body.find("<parameter", parent), std::string::npos) << "no channel after the references";
    for (std::size_t p = first; p != std::string::npos; p = body.find("<expressionChannels", p + 1))
        ++expressions;
    EXPECT_EQ(expressions, 3u);
    for (const char* id : {"<targetChannelID>1<", "<targetChannelID>2<", "<targetChannelID>3<"})
        EXPECT_NE(body.find(id), std::string::npos) << id << "\n" << body;

    QVDocument& reopened = read(text);
    QVLinkBehavior* loaded = linkOf(reopened);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getExpressionCount(), 3u);
    QVLinkChannelExpression* e = loaded->expressionForChannel(2);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->getOffsetChannel(), nullptr);
    // The channel has to come back under its old number. The expressions refer to it by path, and
    // a new number would leave the offset reference without a target.
    EXPECT_EQ(e->getOffsetChannel()->getID(), offsetID);
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 7.0);
    QVLayer* target = layerNamed(reopened, "Layer");
    ASSERT_NE(target, nullptr);
    QVChannel* y = dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(target)->getPositionChannel().getChild(1));
    // The reopened link gives 40 from the source plus the restored offset of 7, which shows that
    // the offset is in use again and not merely present.
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 47.0);
    EXPECT_TRUE(loaded->getSkippedChannelIDs().empty());
}

// Builds damaged documents by cutting and splicing a good one. An expression under construction is
// known both to the reader and to the link, so dropping it on one side must not leave the other
// side with a pointer to it.
TEST_F(LinkBehaviorTest, AnExpressionTheFileLeavesUnfinishedIsLetGoAndNeverTouchedAgain)
{
    // Under the address sanitizer these cases leaked the expression being
    // read, or wrote into it after it was deleted.
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    link(&position);
    const std::string text = save(*_document);
    const std::size_t source = text.find("<sourceChannelRef>");
    ASSERT_NE(source, std::string::npos) << text;
    // Adding 1 takes in the line break, so text is cut and inserted between whole lines. Without
    // it a splice would run two elements together.
    const std::size_t afterSource = text.find('\n', source) + 1;
    const std::size_t target = text.find("<targetChannelID>", source);
    const std::size_t afterTarget = text.find('\n', target) + 1;
    const std::size_t parent = text.find("<sourceParentChannelRef>");
    ASSERT_NE(parent, std::string::npos);
    const std::string parentLine = text.substr(parent, text.find('\n', parent) + 1 - parent);
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        std::size_t expressions;
    };
    // A complete document holds three expressions. Losing the target line of the first leaves 2,
    // as does a different parent named inside it. Naming the same parent once more changes
    // nothing, so all 3 stay. The text cut short isn't expected to load at all.
    const Case cases[] = {
        {"cut after an expression's source", text.substr(0, afterSource), false, 0},
        {"an expression without its target", text.substr(0, target) + text.substr(afterTarget), true, 2},
        // Another source's parent drops the expressions read so far, the
        // one being read among them: its offset and range references that
        // follow are left out, and the two expressions after it are read.
        {"the source's parent named again inside an expression",
            text.substr(0, afterTarget) + "<sourceParentChannelRef>./1/100/999</sourceParentChannelRef>\n" +
                text.substr(afterTarget),
            true, 2},
        {"the source's parent named again with its own name",
            text.substr(0, afterTarget) + parentLine + text.substr(afterTarget), true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument says whether reading should succeed. For the cut text that
        // expectation is the whole check, and the loop goes on to the next row.
        QVDocument& reopened = read(c.text, c.reads);
        if (!c.reads)
            continue;
        QVLinkBehavior* loaded = linkOf(reopened);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getExpressionCount(), c.expressions);
    }
}

// Changes a saved file so that the offset of an expression claims 204, the number Scale already
// has. The number occurs twice, once in the ID set and once in the reference, and both are changed
// so that the file agrees with itself.
TEST_F(LinkBehaviorTest, ARepeatedParameterChannelIDIsLeftOutAndNeverTakesASetting)
{
    QVLinkBehavior* b = link(positionX());
    const std::uint32_t offsetID = b->expressionForChannel(positionX()->getID())->getOffsetChannel()->getID();
    std::string text = save(*_document);
    const std::string from = "offsetChannelID=\"" + std::to_string(offsetID) + "\"";
    ASSERT_NE(text.find(from), std::string::npos) << text;
    text.replace(text.find(from), from.size(), "offsetChannelID=\"204\"");
    // The expression's offset reference names 204 as well: Scale.
    QVChannelRef scaleRef(b->getScaleChannel(), b->getRootChannel());
    const std::string oldRef = ">" + QVChannelRef(b->expressionForChannel(positionX()->getID())->getOffsetChannel(),
                                                  b->getRootChannel()).toString() + "<";
    ASSERT_NE(text.find("<offsetChannelRef" + oldRef), std::string::npos) << text;
    // The 17 characters are those of "<offsetChannelRef". Together with oldRef, which runs from
    // ">" to the "<" of the closing tag, they cover the stretch to be replaced, and the new text
    // ends with the same "<" so that the closing tag stays whole.
    text.replace(text.find("<offsetChannelRef" + oldRef), oldRef.size() + 17, "<offsetChannelRef>" + scaleRef.toString() + "<");
    QVDocument& reopened = read(text);
    QVLinkBehavior* loaded = linkOf(reopened);
    ASSERT_NE(loaded, nullptr);
    // The channel is skipped instead of being given a free number, and the skipped number is kept
    // so that the load report can name it.
    ASSERT_EQ(loaded->getSkippedChannelIDs().size(), 1u);
    EXPECT_EQ(loaded->getSkippedChannelIDs()[0], 204u);
    QVLinkChannelExpression* e = loaded->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
    // The reference does resolve to a channel, namely Scale, but the expression must not take it
    // as its own.
    EXPECT_EQ(e->getOffsetChannel(), nullptr) << "Scale is not a parameter channel";
    bool listed = false;
    for (const QVLoadProblem& problem : reopened.getLoadReport())
        listed = listed || problem.text.toUTF8().find("204") != std::string::npos;
    EXPECT_TRUE(listed);
    // Clearing the link leaves Scale in place.
    loaded->clearExpressions(false);
    EXPECT_NE(loaded->getScaleChannel(), nullptr);
    EXPECT_EQ(loaded->getRootChannel()->getChildWithID(QVLinkBehavior::kScaleID), loaded->getScaleChannel());
}

// Two operations that move settings between links. Assignment copies the settings but leaves three
// offsets of the receiver alone, and updateReferenceIDs rewrites the expressions' stored paths
// from a table of old and new IDs.
TEST_F(LinkBehaviorTest, AssignmentKeepsTheOffsetsAndRenumberingFollowsTheReferences)
{
    QVLinkBehavior* a = link(positionX());
    QVLinkBehavior* b = link(dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(layer())->getPositionChannel().getChild(1)));
    // Each offset gets 1 in the giver and 2 in the receiver, so that a value of 2 after the
    // assignment can only be the receiver's own.
    for (std::uint32_t id : {QVLinkBehavior::kSizeOffsetXID, QVLinkBehavior::kSizeOffsetYID, QVLinkBehavior::kEdgeOffsetID}) {
        dynamic_cast<QVChannel*>(a->getRootChannel()->getChildWithID(id))->setValue(kCMTimeZero, 1.0);
        dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(id))->setValue(kCMTimeZero, 2.0);
    }
    a->getScaleChannel()->setValue(kCMTimeZero, 3.0);
    const std::size_t before = b->getRootChannel()->getNumberOfChildren();
    *b = static_cast<const QVBehavior&>(*a);
    for (std::uint32_t id : {QVLinkBehavior::kSizeOffsetXID, QVLinkBehavior::kSizeOffsetYID, QVLinkBehavior::kEdgeOffsetID})
        EXPECT_EQ(dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(id))->getValueAsDouble(kCMTimeZero), 2.0) << id;
    EXPECT_EQ(b->getScaleChannel()->getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_EQ(b->getExpressionCount(), 1u);
    // The assigned link has one expression, as before, so it needs as many parameter channels as
    // before. A higher count would mean that the old set had been left under the root.
    EXPECT_EQ(b->getRootChannel()->getNumberOfChildren(), before) << "the former parameter channels are gone";
    // A paste renumbers the parameter channels: the references follow.
    QVLinkChannelExpression* e = a->expressionForChannel(positionX()->getID());
    const std::uint32_t oldID = e->getOffsetChannel()->getID();
    a->updateReferenceIDs({{oldID, oldID + 1000}});
    std::vector<QVChannelRef*> refs;
    e->getParamChannelRefs(refs);
    // The first reference in the list is the offset's, and the last part of its path is the
    // channel's ID. With the old ID still there, the reference would go on pointing at the channel
    // that was copied.
    EXPECT_EQ(refs[0]->getPath().back(), oldID + 1000);
}

// Whether a link converts pixels to a scale follows from its attribute and target, but it is also
// kept as a state that decides what the Apply Mode menu offers. The test takes that state through
// a copy, an assignment and a save.
TEST_F(LinkBehaviorTest, AReadLinkAndAnAssignedOneKnowTheyConvertPixelsToAScale)
{
    QVLinkBehavior* b = link(&dynamic_cast<QVTransformNode*>(layer())->getScaleChannel());
    b->setSourceAttribute(2);
    b->updateApplyMode();
    ASSERT_TRUE(b->getConvertsToScale());
    // Mode 6 is set so that the loaded link has something to show: Custom Mix visible and Ease
    // Range hidden, the opposite of what the ease modes give.
    b->getMixModeChannel()->setValue(kCMTimeZero, 6);
    b->mixModeChanged();

    // A duplicate converts too, and gives the menu back when its source
    // attribute goes back to a channel.
    dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(QVLinkBehavior::kSizeOffsetXID))->setValue(kCMTimeZero, 4.0);
    {
        // A copy takes the size offset of 4 along, whereas the assignment tested above leaves the
        // receiver's offsets alone.
        std::unique_ptr<QVBehavior> made(QVLinkBehavior_Factory::_instance->createBehaviorCopy(b, kQVCopyNewID));
        auto* duplicate = dynamic_cast<QVLinkBehavior*>(made.get());
        ASSERT_NE(duplicate, nullptr);
        EXPECT_TRUE(duplicate->getConvertsToScale());
        EXPECT_EQ(dynamic_cast<QVChannel*>(duplicate->getRootChannel()->getChildWithID(QVLinkBehavior::kSizeOffsetXID))
                      ->getValueAsDouble(kCMTimeZero),
                  4.0)
            << "a copy takes every parameter channel";
        // Unattached, the duplicate has no scale to convert to.
        duplicate->updateApplyMode();
        EXPECT_FALSE(duplicate->getConvertsToScale());
        EXPECT_EQ(duplicate->getApplyModeChannel()->getStrings().toUTF8(),
                  QVLocalizedString("Link Behavior Apply Mode Enum").toUTF8());
    }

    // Assigned to a link of its own, the state comes along.
    QVLinkBehavior* other = link(positionX());
    ASSERT_FALSE(other->getConvertsToScale());
    *other = static_cast<const QVBehavior&>(*b);
    // The state comes from the assigned link and is not worked out again here: this link's own
    // target is position X, which isn't a scale.
    EXPECT_TRUE(other->getConvertsToScale());

    // Read back, the link converts again and shows the channels its modes use.
    QVDocument& reopened = read(save(*_document));
    QVLinkBehavior* loaded = linkOf(reopened);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->getConvertsToScale());
    EXPECT_EQ(loaded->getApplyModeChannel()->getStrings().toUTF8(), "Convert Pixels to Scale");
    // While converting, the menu has a single entry, so its value has to be 0. Any other index
    // would point past the end of the list.
    EXPECT_EQ(loaded->getApplyModeChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_FALSE(loaded->getCustomMixChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(loaded->getEaseRangeChannel()->testFlag(kQVChannelFlagHidden));
}

} // namespace
} // namespace simtest

namespace simtest {
namespace {

// --- Reactions and locking ---------------------------------------------------------------------

TEST_F(LinkBehaviorTest, ASourceInsideTheCarryingGroupDisablesTheBehaviour)
{
    // The link sits on a layer (a group); its source moves into that layer.
    QVLinkBehavior* b = link(positionX());
    b->validateParamStates();
    EXPECT_TRUE(b->isEnabled()) << "a usable source";
    // A null object can't lie inside the group, so the question is answered with false and needs
    // no test by the caller.
    EXPECT_FALSE(b->checkForRecursion(nullptr));
    EXPECT_FALSE(b->checkForRecursion(_source));
    // The source leaves the root list before it is put under the layer, so that it hangs in one
    // place at a time.
    scene().removeRootNode(_source);
    layer()->addDescendantBefore(_source, nullptr);
    // The target is a channel of the layer that now holds the source. Moving the layer would move
    // its source with it, so the source is refused even though the reference itself still
    // resolves.
    EXPECT_TRUE(b->checkForRecursion(_source));
    EXPECT_FALSE(b->canReferenceBehavior(_source));
    EXPECT_FALSE(b->checkForRecursion(layer())) << "the carrying group itself";
    // 0x10 is the notice for a change of structure. The link isn't switched off by the move itself
    // but by the validation that this notice starts.
    b->notify(0x10);
    EXPECT_FALSE(b->isEnabled()) << "the scene change validates";
    // Without a source object the behaviour is disabled too.
    _source->removeFromParent();
    scene().addRootNodeBefore(_source, nullptr);
    b->validateParamStates();
    EXPECT_TRUE(b->isEnabled());
    // Nothing is validated by hand here: setSourceObject with null switches the link off by
    // itself.
    b->setSourceObject(nullptr);
    EXPECT_FALSE(b->isEnabled());
}

// Before its document has finished loading (its sources may not all be
// read yet) a link is neither switched on nor off by validation; the mode
// handlers run all the same. Once the document is ready, validation
// switches it as its source allows.
TEST_F(LinkBehaviorTest, OnlyADocumentThatHasFinishedLoadingSwitchesItsLinksOnAndOff)
{
    QVLinkBehavior* usable = link(positionX());
    QVLinkBehavior* sourceless = link(&dynamic_cast<QVElement*>(layer())->getOpacityChannel());
    sourceless->setSourceObject(nullptr);
    ASSERT_TRUE(usable->isEnabled());
    ASSERT_FALSE(sourceless->isEnabled());
    // Both links are put into the state opposite to what their sources call for. Validation thus
    // has something to change in each, and leaving them alone can be told from switching them.
    usable->disable(true);
    sourceless->enable(true);

    const struct {
        const char* what;
        bool ready;
        bool usableOn;
        bool sourcelessOn;
    } cases[] = {
        {"still loading: left as they are", false, false, true},
        {"finished loading: as their sources allow", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order of the rows matters. The first one must leave both links as they are, which
        // hands the second row the same starting point.
        _document->setIsReady(c.ready);
        usable->getMixModeChannel()->setValue(kCMTimeZero, 6);
        usable->validateParamStates();
        sourceless->validateParamStates();
        EXPECT_EQ(usable->isEnabled(), c.usableOn);
        EXPECT_EQ(sourceless->isEnabled(), c.sourcelessOn);
        EXPECT_FALSE(usable->getCustomMixChannel()->testFlag(kQVChannelFlagHidden)) << "the handlers ran";
        EXPECT_TRUE(usable->getEaseRangeChannel()->testFlag(kQVChannelFlagHidden));
        // The mode goes back to an ease mode and its handler is run, so that Custom Mix is hidden
        // again. Otherwise the second row would find the flags already set and prove nothing about
        // the handlers.
        usable->getMixModeChannel()->setValue(kCMTimeZero, 0);
        usable->mixModeChanged();
    }
}

// Validation remembers whether the link is enabled: an enable-state notice
// recomputes the scene's locking only when that state changed since.
TEST_F(LinkBehaviorTest, AnEnableNoticeRecomputesTheLockingOnlyWhenTheStateChangedSinceValidation)
{
    QVLinkBehavior* b = link(positionX());
    b->setSourceAttribute(2);
    // Validation records the enabled state here, and the notice below is measured against that
    // record.
    b->validateParamStates();
    ASSERT_TRUE(b->isEnabled());
    auto groupOf = [&](std::uint32_t id) {
        for (QVLockingGroup* group : scene().getLockingGroupList())
            if (group->containsMember(id))
                return group->getMembers();
        return std::set<std::uint32_t>{};
    };
    // The groups are emptied without telling the link. If a notice recomputes the locking, groups
    // turn up again; if it doesn't, the list stays empty.
    scene().clearLockingGroups();
    b->notify(0x8000);
    EXPECT_TRUE(groupOf(b->getLockingID()).empty()) << "the state validation saw: nothing recomputed";
    // Switching the link off makes the present state differ from the recorded one, so the same
    // notice now leads to a new computation.
    b->disable(true);
    b->notify(0x8000);
    EXPECT_EQ(groupOf(b->getLockingID()).count(b->getLockingID()), 1u) << "a changed state: recomputed";
}

// The handlers keep the inspector down to the channels that the current modes read. They are
// called by hand after each change of a mode, and the link is compound so that a handler that
// updates only its first expression is caught.
TEST_F(LinkBehaviorTest, ModeHandlersShowTheChannelsEachModeUses)
{
    QVLinkBehavior* b = link(&dynamic_cast<QVTransformNode*>(layer())->getPositionChannel());
    ASSERT_GE(b->getExpressionCount(), 2u);
    auto hidden = [](const QVChannelBase* c) { return c->testFlag(kQVChannelFlagHidden); };
    b->getMixModeChannel()->setValue(kCMTimeZero, 6);
    b->mixModeChanged();
    EXPECT_FALSE(hidden(b->getCustomMixChannel()));
    EXPECT_TRUE(hidden(b->getEaseRangeChannel()));
    b->getMixModeChannel()->setValue(kCMTimeZero, 2);
    b->mixModeChanged();
    EXPECT_TRUE(hidden(b->getCustomMixChannel()));
    EXPECT_FALSE(hidden(b->getEaseRangeChannel()));

    QVLinkChannelExpression* e = b->expressionForChannel(1);
    ASSERT_NE(e, nullptr);
    // The 5 has to survive the switch to Replace, where the offset is shown, and to go back to the
    // default on Add, where it is hidden. A hidden offset with a value left in it would shift the
    // target with nothing on screen to explain it.
    e->getOffsetChannel()->setValue(kCMTimeZero, 5.0);
    b->getApplyModeChannel()->setValue(kCMTimeZero, 2);
    b->applyModeChanged();
    EXPECT_FALSE(hidden(e->getOffsetChannel()));
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 5.0);
    b->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    b->applyModeChanged();
    EXPECT_TRUE(hidden(e->getOffsetChannel()));
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), e->getOffsetChannel()->getDefaultValue());

    struct Case {
        int mode;
        bool min, max, clamp;
    };
    // The range ends follow the condition: mode 1 needs the minimum, mode 2 the maximum, and modes
    // 3 and 4 both. Clamping is offered as soon as one of them is in use, so just mode 0 hides it.
    const Case cases[] = {{0, false, false, false}, {1, true, false, true}, {2, false, true, true},
                          {3, true, true, true},    {4, true, true, true}};
    for (const Case& c : cases) {
        b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, c.mode);
        b->applyLinkWhenChanged();
        for (std::uint32_t id : {1u, 2u}) {
            QVLinkChannelExpression* x = b->expressionForChannel(id);
            EXPECT_EQ(!hidden(x->getRangeMinChannel()), c.min) << c.mode << " " << id;
            EXPECT_EQ(!hidden(x->getRangeMaxChannel()), c.max) << c.mode << " " << id;
        }
        EXPECT_EQ(!hidden(b->getClampChannel()), c.clamp) << c.mode;
    }
}

TEST_F(LinkBehaviorTest, AnAttributeLinkOntoAScaleConvertsPixelsToAScale)
{
    QVLinkBehavior* b = link(&dynamic_cast<QVTransformNode*>(layer())->getScaleChannel());
    b->getApplyModeChannel()->setValue(kCMTimeZero, 2);
    b->setSourceAttribute(1);
    // Setting the attribute is followed by updateApplyMode, which exchanges the menu. The stored 2
    // would have no entry in the new one, so it becomes 0.
    b->updateApplyMode();
    EXPECT_TRUE(b->getConvertsToScale());
    EXPECT_EQ(b->getApplyModeChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(b->getApplyModeChannel()->getStrings().toUTF8(), "Convert Pixels to Scale");
    b->setSourceAttribute(0);
    b->updateApplyMode();
    EXPECT_FALSE(b->getConvertsToScale());
    // Going back to a channel link takes the default, Replace. The value of 2 set at the start
    // happens to be the same, so this doesn't show that an earlier choice is remembered.
    EXPECT_EQ(b->getApplyModeChannel()->getValueAsDouble(kCMTimeZero), 2.0) << "the default again";
    EXPECT_EQ(b->getApplyModeChannel()->getStrings().toUTF8(), "Add;Multiply;Replace");
}

TEST_F(LinkBehaviorTest, OnlyAnAttributeLinkJoinsItsSourceAndTargetInALockingGroup)
{
    // Makes a shape with three corners at the root of the scene, so that it has an outline that an
    // attribute link could measure.
    auto shape = [&](const char* name) {
        auto* s = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(builtInClass("QVRotoshape_Factory"), KWString(name), 0));
        EXPECT_NE(s, nullptr);
        scene().addRootNodeBefore(s, nullptr);
        s->addVertex(0, 0, 0);
        s->addVertex(1, 10, 0);
        s->addVertex(2, 10, 10);
        return s;
    };
    QVRotoshape* source = shape("Source shape");
    QVRotoshape* target = shape("Target shape");
    QVChannel* x = positionX(target);
    auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    b->addToChannel(x);
    b->getSourceObjectChannel()->setObject(source);
    b->sourceObjectChanged();
    auto groupOf = [&](std::uint32_t id) {
        for (QVLockingGroup* group : scene().getLockingGroupList())
            if (group->containsMember(id))
                return group->getMembers();
        return std::set<std::uint32_t>{};
    };
    scene().computeLockDependencies();
    // A group of size 0 means that the link's ID is in no group at all: a channel link reads
    // channels and doesn't need the bounds of another node.
    EXPECT_EQ(groupOf(b->getLockingID()).size(), 0u) << "a channel link adds no dependency";
    EXPECT_EQ(groupOf(target->getLockingID()).count(source->getLockingID()), 0u);
    b->setSourceAttribute(2);
    const std::set<std::uint32_t> three{b->getLockingID(), source->getLockingID(), target->getLockingID()};
    // Setting the attribute is enough for the new groups to appear; computeLockDependencies isn't
    // called again. All three IDs must share one group, because the link measures the source while
    // the target is being evaluated.
    EXPECT_EQ(groupOf(b->getLockingID()), three);
}

} // namespace
} // namespace simtest

// --- Attribute links -------------------------------------------------------------------------

namespace simtest {
namespace {

/// Attribute links from an image generator (a 200 × 100 rectangle centred
/// on its position) onto channels of other elements of the 1920 × 1080
/// scene.
class LinkAttributeTest : public SimulationFixture {
protected:
    LinkAttributeTest()
    {
        _document->setIsReady(true);
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        _source = generator("Source", 200, 100);
        // With a width of 200 and its centre at 300, the source covers x from 200 to 400 and y
        // from -50 to 50. The expected edges in the tests are worked out from these numbers.
        positionX(_source)->setValue(kCMTimeZero, 300.0);
    }
    QVImageGenerator* generator(const char* name, std::uint32_t w, std::uint32_t h)
    {
        auto* g = dynamic_cast<QVImageGenerator*>(
            _app.createSceneNode(builtInClass("QVImageGenerator_Factory"), KWString(name), 0));
        EXPECT_NE(g, nullptr);
        // Joining the scene sizes a generator to the scene: sized after.
        scene().addRootNodeBefore(g, nullptr);
        g->getWidthChannel().setValue(kCMTimeZero, double(w));
        g->getHeightChannel().setValue(kCMTimeZero, double(h));
        return g;
    }
    /// An attribute link on `target` over frames [0, 100), replacing.
    QVLinkBehavior* link(QVChannelBase* target, std::uint32_t attribute)
    {
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        // The attribute and the apply mode are set before the behaviour is attached and given its
        // source, so it is bound as an attribute link from the start.
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, double(attribute));
        b->getApplyModeChannel()->setValue(kCMTimeZero, 2);
        b->addToChannel(target);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        b->setSourceObject(_source);
        return b;
    }
    // The index picks the axis: 0 is X, 1 is Y and 2 is Z.
    QVChannel* scaleChild(QVSceneNode* node, unsigned i)
    {
        return dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(node)->getScaleChannel().getChild(i));
    }

    QVImageGenerator* _source = nullptr;
};

// Edges are positions and sizes are lengths, so they pass into the target's parent space in
// different ways: an edge x becomes (x - 100) / 2, while a width is only halved. Each also has an
// offset channel of its own.
TEST_F(LinkAttributeTest, SizesAndEdgesLandInTheTargetsParentSpace)
{
    // The target sits in a layer moved by 100 and scaled by 2: the source's
    // edges come back in that layer's space.
    QVLayer* parent = makeLayer("Parent");
    scene().addRootNodeBefore(parent, nullptr);
    positionX(parent)->setValue(kCMTimeZero, 100.0);
    scaleChild(parent, 0)->setValue(kCMTimeZero, 2.0);
    scaleChild(parent, 1)->setValue(kCMTimeZero, 2.0);
    QVLayer* target = makeLayer("Target");
    parent->addDescendantBefore(target, nullptr);
    positionX(target)->setValue(kCMTimeZero, 7.0);
    QVLinkBehavior* b = link(positionX(target), 5);
    ASSERT_EQ(b->getSourceAttributeChannel()->getValueAsDouble(kCMTimeZero), 5.0) << "a plain number takes an edge";
    struct Case {
        const char* what;
        std::uint32_t attribute;
        int apply;
        double scale, want;
    };
    // Source spans x 200..400, y -50..50 in the scene; in the parent's
    // space x 50..150, y -25..25, sizes halved.
    const Case cases[] = {
        {"right edge", 5, 2, 1, (400 - 100) / 2.0 + 10},
        {"left edge", 4, 2, 1, (200 - 100) / 2.0 + 10},
        {"bottom edge", 6, 2, 1, -25 + 10},
        {"top edge", 7, 2, 1, 25 + 10},
        {"width: the translation stays out", 2, 2, 1, 100 + 20},
        {"height", 3, 2, 1, 50 + 30},
        {"text height counts as height until text metrics answer", 13, 2, 1, 50 + 30},
        {"right edge times Scale, then added", 5, 0, 2, 10 + 2 * 150 + 7},
        {"right edge multiplied", 5, 1, 1, (150 + 10) * 7},
    };
    // Three different offsets are set at once, so a row also shows which one applies: 10 for
    // edges, 20 for the width and 30 for the heights.
    b->getEdgeOffsetChannel()->setValue(kCMTimeZero, 10.0);
    b->getSizeOffsetXChannel()->setValue(kCMTimeZero, 20.0);
    b->getSizeOffsetYChannel()->setValue(kCMTimeZero, 30.0);
    for (const Case& c : cases) {
        b->getSourceAttributeChannel()->setValue(kCMTimeZero, double(c.attribute));
        b->getApplyModeChannel()->setValue(kCMTimeZero, c.apply);
        b->getScaleChannel()->setValue(kCMTimeZero, c.scale);
        EXPECT_NEAR(positionX(target)->getValueAsDouble(frame(10)), c.want, 1e-9) << c.what;
    }
    // Outside the span, and with mix 0, the target keeps its own value.
    EXPECT_DOUBLE_EQ(positionX(target)->getValueAsDouble(frame(150)), 7.0);
    b->getMixModeChannel()->setValue(kCMTimeZero, 6);
    b->getCustomMixChannel()->setValue(kCMTimeZero, 0.0);
    EXPECT_DOUBLE_EQ(positionX(target)->getValueAsDouble(frame(10)), 7.0);
    b->getCustomMixChannel()->setValue(kCMTimeZero, 0.5);
    // The settings are still those of the last row, so the full link gives 160 × 7 = 1120. Half of
    // the mix lies midway between that and the target's own 7, at 563.5.
    EXPECT_NEAR(positionX(target)->getValueAsDouble(frame(10)), 7 + (160 * 7 - 7) * 0.5, 1e-9);
}

// Two cases that look alike give different results. Without a source object the link has no effect
// and the 7 comes through, while a source that is there but has nothing to measure counts as 0 and
// replaces it.
TEST_F(LinkAttributeTest, WithoutAMeasurableSourceTheTargetKeepsItsValueOrGetsZero)
{
    QVLayer* target = makeLayer("Target");
    scene().addRootNodeBefore(target, nullptr);
    positionX(target)->setValue(kCMTimeZero, 7.0);
    QVLinkBehavior* b = link(positionX(target), 5);
    b->setSourceObject(nullptr);
    EXPECT_DOUBLE_EQ(positionX(target)->getValueAsDouble(frame(10)), 7.0) << "no source";
    QVLayer* empty = makeLayer("Empty");
    scene().addRootNodeBefore(empty, nullptr);
    b->setSourceObject(empty);
    EXPECT_DOUBLE_EQ(positionX(target)->getValueAsDouble(frame(10)), 0.0) << "a source with no bounds";
}

TEST_F(LinkAttributeTest, AWidthOntoAScaleIsTheRatioToTheTargetsSizeAtTheStart)
{
    QVImageGenerator* target = generator("Target", 100, 80);
    // The target's width grows after the start; the ratio keeps the size
    // the target had at the behaviour's start, whichever frame comes first.
    linearKeys(&target->getWidthChannel(), {{0, 100}, {50, 200}});
    QVLinkBehavior* b = link(scaleChild(target, 0), 2);
    // A width of -1 says that the target hasn't been measured yet. The measurement is made by the
    // first evaluation and then kept.
    EXPECT_EQ(b->getReferenceBounds().width, -1.0);
    // At frame 60 the target itself is 200 wide, so a ratio taken there would be 1. The result of
    // 2 shows that the size at the start, 100, is used although frame 60 is the first one read.
    EXPECT_NEAR(scaleChild(target, 0)->getValueAsDouble(frame(60)), 2.0, 1e-9) << "200 / 100";
    EXPECT_EQ(b->getReferenceBounds().width, 100.0);
    b->getScaleChannel()->setValue(kCMTimeZero, 0.5);
    // Scale still counts for a ratio: 200 / 100 × 0.5 = 1. The size offset set next leaves this 1
    // as it is, since an offset in pixels has no meaning for a factor.
    EXPECT_NEAR(scaleChild(target, 0)->getValueAsDouble(frame(10)), 1.0, 1e-9) << "Scale multiplies, no offset";
    b->getSizeOffsetXChannel()->setValue(kCMTimeZero, 5.0);
    EXPECT_NEAR(scaleChild(target, 0)->getValueAsDouble(frame(10)), 1.0, 1e-9) << "offsets leave a scale alone";

    // A copy measures afresh; so does an assignment.
    QVLinkBehavior copy(*b, kQVCopyNewID);
    // The measured size isn't carried over. A copy may be attached to another target, for which
    // the old size would be wrong.
    EXPECT_EQ(copy.getReferenceBounds().width, -1.0);

    // Size (attribute 1) onto the scale: width ratio for X, height for Y.
    QVImageGenerator* other = generator("Other", 100, 80);
    QVChannelBase* scale = &dynamic_cast<QVTransformNode*>(other)->getScaleChannel();
    QVLinkBehavior* size = link(scale, 1);
    ASSERT_EQ(size->getSourceAttributeChannel()->getValueAsDouble(kCMTimeZero), 1.0) << "a scale takes a size";
    // Each axis has its own ratio: 200 / 100 = 2 for X and 100 / 80 = 1.25 for Y. Depth isn't
    // measured, so Z stays at 1.
    EXPECT_NEAR(scaleChild(other, 0)->getValueAsDouble(frame(10)), 2.0, 1e-9);
    EXPECT_NEAR(scaleChild(other, 1)->getValueAsDouble(frame(10)), 100.0 / 80.0, 1e-9);
    EXPECT_NEAR(scaleChild(other, 2)->getValueAsDouble(frame(10)), 1.0, 1e-9) << "Z";
}

TEST_F(LinkAttributeTest, AnUnmeasurableTargetGivesARatioOfOne)
{
    QVLayer* target = makeLayer("Target");
    scene().addRootNodeBefore(target, nullptr);
    // The empty layer has no size to divide by, so the ratio falls back to 1. That leaves the
    // layer at its normal scale, where a division by 0 would give no usable number.
    link(scaleChild(target, 0), 2);
    EXPECT_DOUBLE_EQ(scaleChild(target, 0)->getValueAsDouble(frame(10)), 1.0);
}

TEST_F(LinkAttributeTest, AFixedSourceFrameMeasuresTheSourceAtAFractionOfItsSpan)
{
    _source->setTimeExtent(KWTimeRange(frame(0), frame(100)));
    // The width is 100 plus the frame number, so the value read from the target tells directly at
    // which frame the source was measured.
    linearKeys(&_source->getWidthChannel(), {{0, 100}, {99, 199}});
    QVLayer* target = makeLayer("Target");
    scene().addRootNodeBefore(target, nullptr);
    QVLinkBehavior* b = link(positionX(target), 2);
    EXPECT_NEAR(positionX(target)->getValueAsDouble(frame(10)), 110.0, 1e-6) << "continuous";
    b->getSourceFrameModeChannel()->setValue(kCMTimeZero, 1);
    // A fixed source frame is a fraction of the way from the first to the last frame. The span has
    // 100 frames, the last one starts at 99, and 0.5 × 99 = 49.5, where the width is 149.5. Taking
    // one frame off keeps a fraction of 1 on a frame that is still inside the span.
    b->getSourceFrameChannel()->setValue(kCMTimeZero, 0.5);
    const CMTime at = b->getSourceFrame(frame(10));
    EXPECT_NEAR(CMTimeGetSeconds(at), 49.5 / 30.0, 1e-5) << "start + half of (duration - one frame)";
    EXPECT_NEAR(positionX(target)->getValueAsDouble(frame(10)), 149.5, 1e-3);
    // Frame 80 gives the same as frame 10, since in this mode the time asked for no longer enters
    // into the measurement.
    EXPECT_NEAR(positionX(target)->getValueAsDouble(frame(80)), 149.5, 1e-3) << "at any time";
}

// The source is switched while two threads read the target in batches. A width of 400 over the
// target's 100 gives 4 and the other source gives 2, so any third number would mean that a read
// saw half of a switch.
TEST_F(LinkAttributeTest, RenderThreadsSeeTheOldOrTheNewSourceWhileTheMainThreadSwitchesIt)
{
    QVImageGenerator* wide = generator("Wide", 400, 100);
    QVImageGenerator* target = generator("Target", 100, 80);
    QVLinkBehavior* b = link(scaleChild(target, 0), 2);
    QVChannel* x = scaleChild(target, 0);
    ASSERT_NEAR(x->getValueAsDouble(frame(0)), 2.0, 1e-9);
    std::atomic<int> wrong{0};
    auto render = [&] {
        std::vector<double> out(20);
        // Each thread has a stop node of its own that is in no chain, so getSamples runs the whole
        // chain, link included.
        QVCurveNode outside;
        for (int round = 0; round < 100; ++round) {
            x->getSamples(&outside, frame(0), frame(1), 20, nullptr, out.data());
            for (double v : out)
                if (std::abs(v - 2.0) > 1e-9 && std::abs(v - 4.0) > 1e-9)
                    wrong.fetch_add(1);
        }
    };
    std::thread first(render), second(render);
    // An odd i sets the 200 wide source. The last i is 199, so the loop ends on it and the ratio
    // after joining has to be 2.
    for (int i = 0; i < 200; ++i)
        b->setSourceObject(i % 2 ? static_cast<QVObjectManipulator*>(_source) : wide);
    first.join();
    second.join();
    // The threads only count what they find. The check is made once both have finished, on the
    // main thread.
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NEAR(x->getValueAsDouble(frame(0)), 2.0, 1e-9) << "the last source set";
}

TEST_F(LinkAttributeTest, BoundsKindsFollowTheAttribute)
{
    struct Case {
        std::uint32_t attribute, kind;
        bool dimension, edge;
    };
    // The bounds kind has no regular relation to the attribute number: 8 gives 6, 9 gives 1 and 11
    // gives 4. Attribute 13 is a size but uses the ordinary kind 0. Number 0, the channel link,
    // and 14 are neither a size nor an edge.
    const Case cases[] = {{0, 0, false, false}, {1, 0, true, false},  {2, 0, true, false},  {3, 0, true, false},
                          {4, 0, false, true},  {7, 0, false, true},  {8, 6, true, false},  {9, 1, true, false},
                          {10, 2, true, false}, {11, 4, true, false}, {12, 5, true, false}, {13, 0, true, false},
                          {14, 0, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(QVLinkBehavior::getBoundsType(c.attribute), c.kind) << c.attribute;
        EXPECT_EQ(QVLinkBehavior::isSourceAttributeDimension(c.attribute), c.dimension) << c.attribute;
        EXPECT_EQ(QVLinkBehavior::isSourceAttributeEdge(c.attribute), c.edge) << c.attribute;
    }
}

} // namespace
} // namespace simtest

// --- Attachment and the inspector's hooks --------------------------------------------------

namespace simtest {
namespace {

/// The curve nodes `behavior` hangs on `channel`.
std::size_t nodesOf(const QVChannel* channel, const QVBehavior* behavior)
{
    // A chain may also hold nodes that belong to no behaviour or to a different one, so a node
    // counts only if it is a behaviour's node and leads back to this very behaviour.
    std::size_t n = 0;
    for (QVCurveNode* node : channel->enumerateCurveProcessingNodes())
        if (auto* own = dynamic_cast<QVBehaviorCurveNode*>(node); own && own->getBehavior() == behavior)
            ++n;
    return n;
}

TEST_F(LinkBehaviorTest, AFolderTakesNodesOnItsDirectKeyframableChildrenWhateverTheExcludeFlags)
{
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    QVChannel* y = dynamic_cast<QVChannel*>(position.getChild(1));
    QVChannel* z = dynamic_cast<QVChannel*>(position.getChild(2));
    y->setKeyframable(false);
    // Built by hand because the exclude flags have to be in place before the behaviour is
    // attached.
    auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    b->setExcludeFlags(0x1 | 0x4); // X and Z: the link takes no notice
    b->addToChannel(&position);
    EXPECT_EQ(b->getChanBase(), &position);
    EXPECT_EQ(nodesOf(positionX(), b), 1u);
    EXPECT_EQ(nodesOf(y, b), 0u) << "not keyframable";
    EXPECT_EQ(nodesOf(z, b), 1u);
    EXPECT_EQ(b->getOwner(), layer()) << "added to the node that owns the channel";
    EXPECT_EQ(b->getPendingReference(), nullptr);

    // A folder of folders: its sub-folders are skipped, so nothing is hung.
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    auto* deep = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    deep->addToChannel(&dynamic_cast<QVTransformNode*>(other)->getTransformFolder());
    // Position lies one level below the transform folder. Nodes are hung on direct children only,
    // so X gets none.
    EXPECT_EQ(nodesOf(positionX(other), deep), 0u);
}

TEST_F(LinkBehaviorTest, AttachingDropsAPendingTargetReference)
{
    QVLinkBehavior* b = link(positionX());
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    b->setChannelRef(positionX(other), 0);
    ASSERT_NE(b->getPendingReference(), nullptr);
    // Attaching to a channel settles the target, so a reference still waiting to be resolved must
    // go. If it stayed, resolving it later could pull the link over to the other layer.
    b->addToChannel(positionX());
    EXPECT_EQ(b->getPendingReference(), nullptr);
}

TEST_F(LinkBehaviorTest, SourceFrameModeRebuildsTheInspectorAndHidesTheSourceFrameWhileContinuous)
{
    QVLinkBehavior* b = link(positionX());
    QVLinkBehavior* c = link(positionX(_source));
    // A rebuild is needed for the mode because it decides whether Source Frame is shown. A change
    // to Source Frame itself alters a value and not the set of visible rows.
    EXPECT_TRUE(b->isRebuildUIChannel(b->getSourceFrameModeChannel()));
    EXPECT_FALSE(b->isRebuildUIChannel(b->getSourceFrameChannel()));
    EXPECT_FALSE(b->isRebuildUIChannel(c->getSourceFrameModeChannel())) << "another link's";
    EXPECT_FALSE(b->isRebuildUIChannel(nullptr));
    c->getSourceFrameModeChannel()->setValue(kCMTimeZero, 1);
    // The list ends with a null entry, which updateHiddenFlags has to step over.
    QVBehaviorPtrList shown{b, c, nullptr};
    b->updateHiddenFlags(shown);
    // One call sets the flag for each behaviour in the list according to that behaviour's own
    // mode. The flag is a separate one from kQVChannelFlagHidden, which the mode handlers use.
    EXPECT_TRUE(b->getSourceFrameChannel()->testFlag(kQVChannelFlagHiddenForNow)) << "continuous";
    EXPECT_FALSE(c->getSourceFrameChannel()->testFlag(kQVChannelFlagHiddenForNow)) << "fixed";
    b->getSourceFrameModeChannel()->setValue(kCMTimeZero, 1);
    b->updateHiddenFlags(shown);
    EXPECT_FALSE(b->getSourceFrameChannel()->testFlag(kQVChannelFlagHiddenForNow));
}

TEST_F(LinkBehaviorTest, TheSourceObjectReferenceBringsTheSourceChannelAsADependency)
{
    QVLinkBehavior* b = link(positionX());
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    QVConstChannelList channels;
    // The question is asked for an object that isn't the link's present source. The stored path is
    // looked up on the object passed in, so dependencies can be found for a source before it is
    // set.
    b->getEvalDepChansForRef(b->getSourceObjectChannel(), other, channels);
    EXPECT_EQ(channels, QVConstChannelList{positionX(other)}) << "the stored path on the object given";
    // The list is emptied before the next question, so that an empty result is the answer to it
    // and not hidden by what was found before.
    channels.clear();
    b->getEvalDepChansForRef(b->getSourceObjectChannel(), nullptr, channels);
    EXPECT_TRUE(channels.empty()) << "no object";
    b->getEvalDepChansForRef(nullptr, other, channels);
    EXPECT_TRUE(channels.empty()) << "another reference";
    // Another source reference: its channel on the object given.
    b->setSourceChannelRef(QVChannelRef(&opacity(_source), _source->getRootChannel()), false);
    b->getEvalDepChansForRef(b->getSourceObjectChannel(), other, channels);
    EXPECT_EQ(channels, QVConstChannelList{&opacity(other)});
}

} // namespace
} // namespace simtest

namespace simtest {
namespace {

TEST_F(LinkBehaviorTest, TheSourcePickerTakesAnySceneNodeButAMediaContainer)
{
    QVLinkBehavior* b = link(positionX());
    const KWUUID footageLayerKind{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu};
    QVSceneNode* media = theApp->createSceneNode(footageLayerKind, KWString("Media"), 0);
    ASSERT_NE(media, nullptr);
    scene().addRootNodeBefore(media, nullptr);
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    QVChanObjectRefWithPicker* picker = b->getSourceObjectChannel();
    EXPECT_TRUE(picker->canReferenceObject(other));
    EXPECT_FALSE(picker->canReferenceObject(media));
    // 99 is a value that allowDrag wouldn't leave for a refused drag: the check for 0 below shows
    // that the operation was written and not just left alone.
    std::uint32_t position = 1, op = 99;
    EXPECT_FALSE(b->allowDrag(media, b->getRootChannel(), 0xF, &op, &position, 1));
    EXPECT_EQ(op, 0u);
    // The drop refuses the media node by its own check and doesn't rely on an earlier call of
    // allowDrag. The source stays as it was.
    EXPECT_FALSE(b->performDragOperation(media, b->getRootChannel(), 8, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(b->getSourceObject(), _source);
    // A duplicate's picker keeps the refusal.
    std::unique_ptr<QVBehavior> made(QVLinkBehavior_Factory::_instance->createBehaviorCopy(b, kQVCopyNewID));
    auto* duplicate = dynamic_cast<QVLinkBehavior*>(made.get());
    ASSERT_NE(duplicate, nullptr);
    // The copy's picker needs the list of refused kinds as well; without it a duplicated link
    // would accept what the original turns down.
    const std::vector<KWUUID>& refused = duplicate->getSourceObjectChannel()->getRejectedFactorys();
    EXPECT_NE(std::find(refused.begin(), refused.end(), footageLayerKind), refused.end());
}

TEST_F(LinkBehaviorTest, AnObjectDroppedOnTheRootChannelBecomesTheSource)
{
    QVLinkBehavior* b = link(positionX());
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    QVChannelBase* root = b->getRootChannel();
    struct Case {
        const char* what;
        QVChannelBase* target;
        std::uint32_t position, count;
        bool allowed;
        std::uint32_t op;
    };
    const Case cases[] = {
        {"one object on the root channel", root, 1, 1, true, 8},
        {"on another channel", b->getScaleChannel(), 1, 1, false, 0},
        {"the carrying layer itself: refused by the picker", nullptr, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t position = c.position, op = 99;
        // A null target in the table marks the row that drags the carrying layer itself onto the
        // root channel. The other rows drag the second layer.
        QVSceneNode* dragged = c.target ? static_cast<QVSceneNode*>(other) : layer();
        QVChannelBase* target = c.target ? c.target : root;
        EXPECT_EQ(b->allowDrag(dragged, target, 0xF, &op, &position, c.count), c.allowed) << c.what;
        EXPECT_EQ(op, c.op) << c.what;
        EXPECT_EQ(position, 1u) << c.what;
    }
    // From another scene: refused.
    QVDocument elsewhere(false);
    QVLayer* stranger = makeLayer("Stranger");
    elsewhere.getScene()->addRootNodeBefore(stranger, nullptr);
    std::uint32_t position = 1, op = 99;
    EXPECT_FALSE(b->allowDrag(stranger, root, 0xF, &op, &position, 1));
    EXPECT_FALSE(b->performDragOperation(stranger, root, 0, 1, 1, 0, kCMTimeZero));
    EXPECT_FALSE(b->performDragOperation(other, b->getScaleChannel(), 0, 1, 1, 0, kCMTimeZero));
    // None of the refused calls may have changed the source, so this is asked before the one drop
    // that is accepted.
    EXPECT_EQ(b->getSourceObject(), _source);

    // The accepted drop sets the source; the link then follows the other
    // layer's X through the stored path.
    ASSERT_TRUE(b->performDragOperation(other, root, 0, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(b->getSourceObject(), other);
    // The drop gave the link an object and no channel. X is found by the path stored with the
    // former source, so the new layer's 42 arrives at the target.
    positionX(other)->setValue(kCMTimeZero, 42.0);
    settle();
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(50)), 42.0, 1e-9);
}

TEST_F(LinkBehaviorTest, TheInspectorsQueriesNameTheLinksChannelsAndKinds)
{
    QVLinkBehavior* b = link(positionX());
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    auto& sourcePosition = dynamic_cast<QVTransformNode*>(_source)->getPositionChannel();
    auto& scale = dynamic_cast<QVTransformNode*>(layer())->getScaleChannel();

    // A folder holds a channel that may drive the target somewhere below it.
    EXPECT_TRUE(b->containsCompatibleChannel(&sourcePosition, positionX()));
    // The search goes down through all levels: from the root channel it has to pass the folders in
    // between before it finds a number that suits the target.
    EXPECT_TRUE(b->containsCompatibleChannel(_source->getRootChannel(), positionX()));
    EXPECT_FALSE(b->containsCompatibleChannel(sourceX(), positionX())) << "not a folder";
    EXPECT_FALSE(b->containsCompatibleChannel(&sourcePosition, nullptr));

    // Object size wants a two-dimensional or scale target, every other
    // attribute a plain number.
    struct Case {
        std::uint32_t attribute;
        QVChannelBase* channel;
        bool fits;
    };
    // The pairs show that the rule is exclusive both ways: a scale folder takes the whole size but
    // not a single width, and a plain number takes the width but not the size. A null channel fits
    // nothing.
    for (const Case& c : {Case{1, &scale, true}, Case{1, positionX(), false}, Case{2, positionX(), true},
                          Case{2, &scale, false}, Case{3, nullptr, false}})
        EXPECT_EQ(b->isAttributeCompatibleToDestChannel(c.attribute, c.channel), c.fits) << c.attribute;

    // The class of the source and target channels, or of their parents.
    EXPECT_EQ(b->getSourceChannelUUID(false), QVFactoryIDs::kChannelDouble);
    EXPECT_EQ(b->getSourceChannelUUID(true), QVFactoryIDs::kChannelPosition3D);
    EXPECT_EQ(b->getTargetChannelUUID(true), QVFactoryIDs::kChannelPosition3D);
    QVLinkBehavior* unbound = link(&position);
    unbound->getSourceObjectChannel()->setObject(nullptr);
    unbound->sourceObjectChanged();
    // An unbound link has no source channel to ask, and the empty UUID stands for that.
    EXPECT_EQ(unbound->getSourceChannelUUID(true), KWUUID{});

    // The hash changes when the link points elsewhere, and only then.
    const KWHash128 first = b->getChannelHash();
    EXPECT_EQ(b->getChannelHash(), first);
    b->setSourceChannelRef(QVChannelRef(&opacity(_source), _source->getRootChannel()), true);
    const KWHash128 second = b->getChannelHash();
    EXPECT_NE(second, first);
    auto* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    // The object is exchanged here without calling sourceObjectChanged. The hash still has to
    // change, so it takes in the object and not just the channel path.
    b->getSourceObjectChannel()->setObject(other);
    EXPECT_NE(b->getChannelHash(), second);

    // Resolving keeps the expressions' settings.
    QVLinkBehavior* c = link(positionX());
    ASSERT_EQ(c->getExpressionCount(), 1u);
    QVLinkChannelExpression* e = c->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
    e->getOffsetChannel()->setValue(kCMTimeZero, 7.0);
    // The parameter channels have to be kept when the channels are looked up again. Making them
    // anew would put the offset back to its default in place of 7.
    c->resolveExpressionChannels();
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 7.0);
    c->updateObjectState();
}

TEST_F(LinkBehaviorTest, TheChannelDumpNamesEachChannelOfTheRootInOrder)
{
    QVLinkBehavior* b = link(positionX());
    std::ostringstream out;
    b->dumpChannels(out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "CHANNEL DUMP");
    std::vector<std::string> names;
    for (const QVChannelBase* c : b->getRootChannel()->getChildren())
        names.push_back(c->getName().toUTF8());
    // Apart from the heading the dump has one line for each direct child of the root channel, in
    // the same order as the children.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), names);
    // The behaviour's own parameter channels follow its base's, in the
    // order they are made.
    const char* const keys[] = {"Link Behavior Source Object", "Link Behavior Source Attribute",
                                "Link Behavior Apply Mode", "Link Behavior Scale", "Link Behavior Mix Mode",
                                "Link Behavior Ease Range", "Link Behavior Custom Mix",
                                "Link Behavior Apply Link When", "Link Behavior Clamp Source Value Within Range"};
    const auto first = std::find(names.begin(), names.end(), QVLocalizedString(keys[0]).toUTF8());
    ASSERT_NE(first, names.end());
    // The position of the first own channel is looked up and not written as a number, so the test
    // holds however many channels the base class puts in front.
    const auto at = static_cast<std::size_t>(first - names.begin());
    // The list has 9 names and the checks below read up to index at + 10. This makes sure that the
    // entries are there before they are used.
    ASSERT_GE(names.size(), at + std::size(keys) + 5);
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(names[at + i], QVLocalizedString(keys[i]).toUTF8()) << i;
    EXPECT_EQ(names[at + 9], "Source Frame Mode");
    EXPECT_EQ(names[at + 10], "Source Frame");
    // Without a stream the dump goes to standard output.
    testing::internal::CaptureStdout();
    b->dumpChannels();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out.str());
}

// An expression holds no settings of its own beyond offset and range; the modes, the clamp, the
// scale and the mix are read through the behaviour on each call. The rows change the behaviour and
// ask the expression.
TEST_F(LinkBehaviorTest, TheExpressionsAccessorsReadTheBehavioursSettingsAndTheSource)
{
    QVLinkBehavior* b = link(positionX());
    QVLinkChannelExpression* e = b->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
    struct Setting {
        int apply, mix, when;
        double clamp, scale;
        bool clamped;
    };
    for (const Setting& c : {Setting{0, 0, 0, 0.0, 1.0, false}, Setting{1, 1, 3, 1.0, 2.5, true},
                             Setting{2, 2, 4, 0.0, -1.0, false}}) {
        b->getApplyModeChannel()->setValue(kCMTimeZero, c.apply);
        b->getMixModeChannel()->setValue(kCMTimeZero, c.mix);
        b->getApplyLinkWhenChannel()->setValue(kCMTimeZero, c.when);
        b->getClampChannel()->setValue(kCMTimeZero, c.clamp);
        b->getScaleChannel()->setValue(kCMTimeZero, c.scale);
        EXPECT_EQ(e->getApplyMode(), c.apply);
        EXPECT_EQ(e->getMixMode(), c.mix);
        EXPECT_EQ(e->getApplyLinkWhenMode(), c.when);
        EXPECT_EQ(e->getClampSource(), c.clamped) << c.clamp;
        // The expression's scale already includes the conversion between channel kinds. It is 1
        // here, as both sides are positions, so the user's value comes back unchanged.
        EXPECT_DOUBLE_EQ(e->getScale(frame(5)), c.scale * b->getInternalScale());
        EXPECT_DOUBLE_EQ(e->getMixFactor(frame(5)), b->getMixFactor(frame(5)));
    }

    // The three setters copy another channel's value, and only into a
    // parameter channel that is there.
    QVChannelDouble given(12.5, KWString("given"), nullptr, 0, 0);
    e->setOffset(&given);
    // The same channel is given new values between the calls. The offset has to stay at 12.5,
    // which shows that setOffset copies the number and keeps no tie to the channel.
    given.setValue(kCMTimeZero, -3.0);
    e->setRangeMin(&given);
    given.setValue(kCMTimeZero, 40.0);
    e->setRangeMax(&given);
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 12.5);
    EXPECT_EQ(e->getRangeMinChannel()->getValueAsDouble(kCMTimeZero), -3.0);
    EXPECT_EQ(e->getRangeMaxChannel()->getValueAsDouble(kCMTimeZero), 40.0);
    QVLinkChannelExpression bare(b, QVChannelRef(sourceX(), _source->getRootChannel()), false);
    // This expression was made without parameter channels, so the setters have nowhere to write.
    // They must return without making one, and the null argument must do no harm either.
    bare.setOffset(&given);
    bare.setRangeMin(nullptr);
    EXPECT_EQ(bare.getOffsetChannel(), nullptr);

    // The kind of source: numbers (double, percent) against switches and
    // enumerations, and an unresolved source counts as neither.
    auto* element = dynamic_cast<QVElement*>(static_cast<QVSceneNode*>(_source));
    ASSERT_NE(element, nullptr);
    struct Source {
        const char* what;
        QVChannelBase* channel;
        bool nonNumeric;
        double sliderScale;
    };
    // The slider scale of 100 for opacity turns the stored fraction into the percentage on
    // display: 0.5 is shown as 50. The other kinds show the value as it is stored.
    const Source sources[] = {
        {"position x", sourceX(), false, 1.0},
        {"opacity", &opacity(_source), false, 100.0},
        {"a switch", &element->getPreserveTransparencyChannel(), true, 1.0},
        {"an enumeration", &element->getReflectionBlendModeChannel(), true, 1.0},
    };
    for (const Source& c : sources) {
        QVLinkChannelExpression x(b, QVChannelRef(c.channel, _source->getRootChannel()), false);
        ASSERT_EQ(x.getSourceChannel(), c.channel) << c.what;
        EXPECT_EQ(x.isNonNumeric(), c.nonNumeric) << c.what;
        EXPECT_DOUBLE_EQ(x.getSourceSliderScale(), c.sliderScale) << c.what;
    }
    // Without a source object nothing resolves (the link lets its own
    // expressions go).
    b->getSourceObjectChannel()->setObject(nullptr);
    b->sourceObjectChanged();
    // The same reference resolved in the loop above while the link had a source object. An
    // expression looks its channel up through the behaviour's source object, so without one even a
    // correct path leads to null.
    QVLinkChannelExpression unresolved(b, QVChannelRef(&element->getPreserveTransparencyChannel(),
                                                       _source->getRootChannel()), false);
    EXPECT_EQ(unresolved.getSourceChannel(), nullptr);
    EXPECT_FALSE(unresolved.isNonNumeric());
    EXPECT_EQ(unresolved.getSourceSliderScale(), 1.0);
}

} // namespace
} // namespace simtest
