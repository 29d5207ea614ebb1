// The text behaviour base: text layers only, the behaviour library's preview
// layer, and the conventions every text behaviour's curve node keeps.

#include "TextBehaviorFixture.h"

#include <Letterloom/TXCrawlCurveNode.h>
#include <Letterloom/TXCrawlRightBehavior.h>
#include <Letterloom/TXFadeOnCurveNode.h>
#include <Letterloom/TXGrowShrinkCurveNode1D.h>
#include <Letterloom/TXScrollCurveNode.h>
#include <Letterloom/TXScrollUpBehavior.h>
#include <Letterloom/TXTextBehavior.h>
#include <Letterloom/TXTextTrackingBehavior.h>
#include <Letterloom/TXTypeOnBehavior.h>
#include <Letterloom/TXTypeOnCurveNode.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>

#include <memory>
#include <typeinfo>

namespace txtextbehavior_test {

class TXTextBehaviorTest : public txtest::TextBehaviorFixture {};

TEST_F(TXTextBehaviorTest, TextBehavioursGoOnTextLayersOnly)
{
    // The behaviour is made without a factory and never attached: canAddToSceneNode is asked
    // directly, so the answers depend on the node passed in and not on a scene.
    TXTextBehavior behavior(nullptr, KWString("Base"), 0);
    std::unique_ptr<QVGroup> group(new QVGroup(nullptr, KWString("Group"), 0));
    std::unique_ptr<QVImageElement> image(new QVImageElement(nullptr, KWString("Image"), 0));
    std::unique_ptr<TXTextInput> input(TXTextInput::create(KWString("Input"), 0));
    struct Case {
        const char* what;
        QVSceneNode* node;
        bool allowed;
    };
    // The last case separates a kind-of test from an exact class match: a TXTextInput has to be
    // accepted as well as the fixture's own layer, while null must give false rather than be
    // dereferenced.
    const Case cases[] = {
        {"null", nullptr, false},
        {"group", group.get(), false},
        {"image", image.get(), false},
        {"text layer", layer, true},
        {"class derived from the text layer", input.get(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(behavior.canAddToSceneNode(c.node), c.allowed) << c.what;
}

TEST_F(TXTextBehaviorTest, EachPreviewIsANewTextLayerAtSixteenPoints)
{
    TXTextBehavior behavior(nullptr, KWString("Base"), 0);
    const std::uint32_t before = QVChannelBase::nextID();
    // The caller owns the previews, so each goes straight into a unique_ptr; a and b below are
    // views into them.
    std::unique_ptr<QVSceneNode> first(behavior.getPreviewSceneNode());
    std::unique_ptr<QVSceneNode> second(behavior.getPreviewSceneNode());
    auto* a = dynamic_cast<TXTextLayout*>(first.get());
    auto* b = dynamic_cast<TXTextLayout*>(second.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each takes the counter's next ID: never one another's.
    EXPECT_GT(a->getObjectID(), before);
    EXPECT_GT(b->getObjectID(), a->getObjectID());
    EXPECT_EQ(a->getString(), QVLocalizedString("Text Behavior Preview Text"));
    ASSERT_TRUE(a->getCurrentStyleForInsertion());
    EXPECT_EQ(a->getCurrentStyleForInsertion()->getSizeChannel().getValueAsDouble(kCMTimeZero), 16.0);
}

TEST_F(TXTextBehaviorTest, NodesNeverCompareEqualAndCloneToTheirOwnClass)
{
    auto* typeOn = attach<TXTypeOnBehavior>();
    auto* crawl = attach<TXCrawlRightBehavior>();
    auto* scroll = attach<TXScrollUpBehavior>();
    auto* tracking = attach<TXTextTrackingBehavior>();
    // Type on contributes two nodes, its type-on and its fade-on, and the other three behaviours
    // their first node. The pointers are borrowed from the attached behaviours, so none is deleted
    // here.
    const std::vector<QVBehaviorCurveNode*> nodes = {
        typeOn->getTypeOnNode(), typeOn->getFadeOnNode(), crawl->getCurveNodes().front(),
        scroll->getCurveNodes().front(), tracking->getCurveNodes().front()};
    for (QVBehaviorCurveNode* node : nodes) {
        ASSERT_NE(node, nullptr);
        const char* what = typeid(*node).name();
        // Zero is the answer for "not equal" here, not the tie of an ordering comparison: a node
        // gives it even when compared with itself.
        EXPECT_EQ(node->compare(node), 0) << what;
        std::unique_ptr<QVCurveNode> clone(node->cloneNode());
        ASSERT_NE(clone, nullptr) << what;
        // The reference names the object as a polymorphic lvalue, so typeid gives the clone's
        // dynamic class and not QVCurveNode.
        const QVCurveNode& cloned = *clone;
        EXPECT_EQ(typeid(cloned), typeid(*node)) << what;
        auto* copy = dynamic_cast<QVBehaviorCurveNode*>(clone.get());
        // These compare pointers: the clone refers to the same behaviour and channel as its
        // source, not to copies of them.
        EXPECT_EQ(copy->getBehavior(), node->getBehavior()) << what;
        EXPECT_EQ(copy->getChannel(), node->getChannel()) << what;
        // The range keeps the request: in place at the requested times.
        double buffer[2] = {0, 0};
        // Input and output start as one shared buffer covering frames 3 and 4. A node that needed
        // other samples would move the input start, change the count or supply a buffer of its
        // own, and the four checks below would each show one of those.
        QVCurveNodeParam p;
        p.outputStart = p.inputStart = frame(3);
        p.outputStep = p.inputStep = frame(1);
        p.outputCount = p.inputCount = 2;
        p.output = p.input = buffer;
        node->getNeededRange(&p);
        EXPECT_EQ(p.input, p.output) << what;
        EXPECT_EQ(p.inputCount, 2u) << what;
        EXPECT_EQ(CMTimeCompare(p.inputStart, frame(3)), 0) << what;
        EXPECT_FALSE(p.ownsInput) << what;
    }
}

TEST_F(TXTextBehaviorTest, ARangeOfThreeFromOneSecondInHalfSecondsSolvesAtOneOneAndAHalfAndTwo)
{
    auto* crawl = attach<TXCrawlRightBehavior>(0, 100);
    QVCurveNode& node = *crawl->getCurveNodes().front();
    // Start and step have different timescales, 1/1 and 1/2, so sample i lies at 1 + i * 0.5
    // seconds. The crawl moves 10 units a second here, which gives 10, 15 and 20; a wrong step
    // would show in the second and third values even with the start right.
    const std::vector<double> out =
        solveRange(node, CMTimeMake(1, 1), CMTimeMake(1, 2), std::vector<double>{0.0, 0.0, 0.0});
    EXPECT_NEAR(out[0], 10.0, 1e-9);
    EXPECT_NEAR(out[1], 15.0, 1e-9);
    EXPECT_NEAR(out[2], 20.0, 1e-9);
    // A range of none writes nothing.
    double untouched = 7.0;
    // The counts stay at their defaults while both pointers are set, so a stray write would land
    // in untouched and be seen.
    QVCurveNodeParam p;
    p.output = p.input = &untouched;
    node.solveNode(p);
    EXPECT_EQ(untouched, 7.0);
}

} // namespace txtextbehavior_test
