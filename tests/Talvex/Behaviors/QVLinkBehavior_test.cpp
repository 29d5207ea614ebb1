// Channel links between two layers of a 30 fps scene: binding by the
// target's own path, the mapping of each Apply Link When mode with and
// without clamping and each apply mode, the mix factors and their ramps
// (long and empty ease ranges), the internal scale between channel kinds,
// compound links that wait for every dimension, refused pairs, copies and
// renumbered targets.

#include "SimulationTestKit.h"

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVLinkChannelExpression.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace simtest {
namespace {

class LinkBehaviorTest : public SimulationFixture {
protected:
    LinkBehaviorTest()
    {
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        _source = makeLayer("Source");
        scene().addRootNodeBefore(_source, nullptr);
    }
    /// A link on `target` following `source` (found by the target's path on
    /// the source layer) over frames [0, 100).
    QVLinkBehavior* link(QVChannelBase* target)
    {
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(target);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        b->getSourceObjectChannel()->setObject(_source);
        b->sourceObjectChanged();
        return b;
    }
    QVChannel* sourceX() { return positionX(_source); }
    QVChannelPercent& opacity(QVSceneNode* node) { return dynamic_cast<QVElement*>(node)->getOpacityChannel(); }

    QVLayer* _source = nullptr;
};

TEST_F(LinkBehaviorTest, TheModesMapTheSourceOntoTheTarget)
{
    QVLinkBehavior* b = link(positionX());
    ASSERT_EQ(b->getExpressionCount(), 1u);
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
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(5)), 10 + 2 * 35);
    // Mix 0 leaves the target's own value; outside the span too.
    b->getCustomMixChannel()->setValue(kCMTimeZero, 0.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(5)), 10.0);
    b->getCustomMixChannel()->setValue(kCMTimeZero, 1.0);
    EXPECT_DOUBLE_EQ(positionX()->getValueAsDouble(frame(120)), 10.0);
    // A batch equals single reads.
    std::vector<double> batch(110);
    QVCurveNode outside;
    positionX()->getSamples(&outside, frame(0), frame(1), 110, nullptr, batch.data());
    for (int f = 0; f < 110; ++f)
        EXPECT_EQ(batch[f], positionX()->getValueAsDouble(frame(f))) << f;
}

TEST_F(LinkBehaviorTest, MixFactorsRampOverTheSpan)
{
    QVLinkBehavior* b = link(positionX());
    const double fd = 1.0 / 30;
    auto at = [&](double f) { return b->getMixFactor(CMTimeMakeWithSeconds(f * fd, 153600)); };
    auto smooth = [](double u) { return u * u * (3 - 2 * u); };
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 10.0);
    struct Case {
        const char* what;
        int mode;
        double frame, want;
    };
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
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 80.0);
    EXPECT_NEAR(at(30), std::min(smooth(30.0 / 80), smooth(50.0 / 80)), 1e-12);
    EXPECT_NEAR(at(70), std::min(smooth(70.0 / 80), smooth(30.0 / 80)), 1e-12);
    // An ease range of 0 is a step, never 0/0.
    b->getEaseRangeChannel()->setValue(kCMTimeZero, 0.0);
    for (int mode = 0; mode <= 5; ++mode) {
        b->getMixModeChannel()->setValue(kCMTimeZero, mode);
        for (double f : {-1.0, 0.0, 50.0, 99.0, 100.0})
            EXPECT_FALSE(std::isnan(at(f))) << mode << " " << f;
    }
    b->getMixModeChannel()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(at(0), 1.0);
    EXPECT_EQ(at(-1), 0.0);
    b->getMixModeChannel()->setValue(kCMTimeZero, 1);
    EXPECT_EQ(at(99), 1.0);
    EXPECT_EQ(at(100), 0.0);
    // Custom Mix follows its keys.
    b->getMixModeChannel()->setValue(kCMTimeZero, 6);
    linearKeys(b->getCustomMixChannel(), {{0, 0}, {100, 1}});
    EXPECT_NEAR(at(25), 0.25, 1e-9);
}

TEST_F(LinkBehaviorTest, TheInternalScaleConvertsBetweenKinds)
{
    // Scene pixels (X of a 1920-wide scene) onto a fraction from 0 to 1.
    QVLinkBehavior* toOpacity = link(&opacity(layer()));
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
    EXPECT_NEAR(toAngle->getInternalScale(), 2 * std::numbers::pi, 1e-12);
}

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
    b->expressionForChannel(2)->getRangeMaxChannel()->setValue(kCMTimeZero, 35.0);
    b->expressionForChannel(3)->getRangeMaxChannel()->setValue(kCMTimeZero, 100.0);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frame(1)), 0.0);
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 0.0);
}

TEST_F(LinkBehaviorTest, RefusedPairsMakeNoExpressions)
{
    QVLinkBehavior* b = link(positionX());
    bool folderPair = false;
    auto& position = dynamic_cast<QVTransformNode*>(layer())->getPositionChannel();
    auto& sourcePosition = dynamic_cast<QVTransformNode*>(_source)->getPositionChannel();
    EXPECT_TRUE(b->areChannelsCompatible(&sourcePosition, &position, &folderPair));
    EXPECT_TRUE(folderPair);
    EXPECT_FALSE(b->areChannelsCompatible(&sourcePosition, positionX(), &folderPair)) << "a folder onto a channel";
    EXPECT_FALSE(b->areChannelsCompatible(sourceX(), &position, nullptr)) << "a channel onto a folder";
    EXPECT_FALSE(b->areChannelsCompatible(b->getClampChannel(), positionX(), nullptr)) << "a boolean";
    EXPECT_FALSE(b->areChannelsCompatible(b->getApplyModeChannel(), positionX(), nullptr)) << "an enumeration";
    EXPECT_TRUE(b->areChannelsCompatible(sourceX(), positionX(), nullptr));
    // A source object without a channel at the target's path: nothing bound.
    auto* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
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

TEST_F(LinkBehaviorTest, CopiesKeepTheirExpressionsAndARenumberedTargetKeepsItsLink)
{
    QVLinkBehavior* b = link(positionX());
    QVLinkChannelExpression* e = b->expressionForChannel(positionX()->getID());
    e->getOffsetChannel()->setValue(kCMTimeZero, 3.0);
    std::unique_ptr<QVBehavior> made(QVLinkBehavior_Factory::_instance->createBehaviorCopy(b, kQVCopyNewID));
    auto* copy = dynamic_cast<QVLinkBehavior*>(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getExpressionCount(), 1u);
    QVLinkChannelExpression* copied = copy->expressionForChannel(positionX()->getID());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->getOffsetChannel(), e->getOffsetChannel());
    EXPECT_EQ(copied->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_EQ(copied->getOffsetChannel()->getParent(), copy->getRootChannel());
    // One set of parameter channels each: three plus the settings.
    EXPECT_EQ(copy->getRootChannel()->getNumberOfChildren(), b->getRootChannel()->getNumberOfChildren());
    // A target renumbered (by a paste) takes the single expression along.
    const std::uint32_t oldID = positionX()->getID();
    positionX()->setID(oldID + 40);
    b->validateLinkedChannels();
    EXPECT_EQ(b->expressionForChannel(oldID), nullptr);
    EXPECT_EQ(b->expressionForChannel(oldID + 40), e);
    positionX()->setID(oldID);
}

QVLinkBehavior* linkOf(QVDocument& document)
{
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* l = dynamic_cast<QVLinkBehavior*>(behavior))
                return l;
    return nullptr;
}

QVLayer* layerNamed(QVDocument& document, const char* name)
{
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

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
    const std::string body = text.substr(at, text.find("</behavior>", at) - at);
    // Three ID sets, the channels, one source reference, three expressions.
    std::size_t sets = 0, expressions = 0, last = 0;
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
    EXPECT_EQ(e->getOffsetChannel()->getID(), offsetID);
    EXPECT_EQ(e->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 7.0);
    QVLayer* target = layerNamed(reopened, "Layer");
    ASSERT_NE(target, nullptr);
    QVChannel* y = dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(target)->getPositionChannel().getChild(1));
    EXPECT_DOUBLE_EQ(y->getValueAsDouble(frame(1)), 47.0);
    EXPECT_TRUE(loaded->getSkippedChannelIDs().empty());
}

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
    text.replace(text.find("<offsetChannelRef" + oldRef), oldRef.size() + 17, "<offsetChannelRef>" + scaleRef.toString() + "<");
    QVDocument& reopened = read(text);
    QVLinkBehavior* loaded = linkOf(reopened);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getSkippedChannelIDs().size(), 1u);
    EXPECT_EQ(loaded->getSkippedChannelIDs()[0], 204u);
    QVLinkChannelExpression* e = loaded->expressionForChannel(positionX()->getID());
    ASSERT_NE(e, nullptr);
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

TEST_F(LinkBehaviorTest, AssignmentKeepsTheOffsetsAndRenumberingFollowsTheReferences)
{
    QVLinkBehavior* a = link(positionX());
    QVLinkBehavior* b = link(dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(layer())->getPositionChannel().getChild(1)));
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
    EXPECT_EQ(b->getRootChannel()->getNumberOfChildren(), before) << "the former parameter channels are gone";
    // A paste renumbers the parameter channels: the references follow.
    QVLinkChannelExpression* e = a->expressionForChannel(positionX()->getID());
    const std::uint32_t oldID = e->getOffsetChannel()->getID();
    a->updateReferenceIDs({{oldID, oldID + 1000}});
    std::vector<QVChannelRef*> refs;
    e->getParamChannelRefs(refs);
    EXPECT_EQ(refs[0]->getPath().back(), oldID + 1000);
}

} // namespace
} // namespace simtest
