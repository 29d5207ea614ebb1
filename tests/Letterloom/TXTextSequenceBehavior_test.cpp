// The first-generation text sequence behaviour on a text layer: attaching
// and loading, the channels that take part, its two curve nodes (one sample
// and batches), copies, assignment, the state hash and the layer's test
// for the channels it switches on.

#include "SequenceBehaviorFixture.h"

#include <Letterloom/TXOldSequenceCurveNode.h>
#include <Letterloom/TXSequenceInfluenceCurveNode.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmath>
#include <latch>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

namespace txtextsequencebehavior_test {

using Seq = TXSequenceChannels;

// Gives the tests three views of one sequence: the layer's influence channel, the layer's sequence
// channels and the behaviour's own channels. The last two share their IDs. The behaviour's channel
// is the source of the value, and the layer's channel of the same ID carries the node that blends
// it in, so most tests set a value through own() and read the result through layerChannel().
class TXTextSequenceBehaviorTest : public txtest::SequenceBehaviorFixture {
protected:
    QVChannel& influenceChannel() const
    {
        // The influence channel sits in the layer's object folder and not among the sequence
        // channels, so findChannel() is not the way to it.
        return dynamic_cast<QVChannel&>(*layer->getObjectFolder().getChildWithID(TXTextLayout::kSequenceID));
    }
    QVChannelBase* layerChannel(std::uint32_t id) const { return layer->getSequenceChannels().findChannel(id, 0, 0); }
    static QVChannelBase* own(TXTextSequenceBehavior* b, std::uint32_t id)
    {
        return b->getSequenceChannels().findChannel(id, 0, 0);
    }
    template <class Node>
    static std::vector<Node*> nodesOf(const QVChannel& channel)
    {
        // Filtering by node type lets a test count one kind of node on a channel that may carry
        // others. The result keeps the channel's own order.
        std::vector<Node*> out;
        for (QVCurveNode* n : channel.enumerateCurveProcessingNodes())
            if (auto* node = dynamic_cast<Node*>(n))
                out.push_back(node);
        return out;
    }
    static QVChannel& leaf(QVChannelBase* compound, std::size_t i)
    {
        // Both casts are to references, so a channel that is no folder, or a child that holds no
        // value, throws std::bad_cast.
        return dynamic_cast<QVChannel&>(*dynamic_cast<QVChannelFolder&>(*compound).getChild(i));
    }
};

TEST_F(TXTextSequenceBehaviorTest, AttachingPutsOneInfluenceNodeHoweverOftenItLoads)
{
    TXTextSequenceBehavior* b = attach();
    ASSERT_EQ(b->getTextLayout(), layer);
    ASSERT_NE(b->getInfluenceNode(), nullptr);
    // Attaching has already made the node. The two further loads must find it again, because a
    // second node would add the same influence twice.
    b->sceneNodeDidLoad();
    b->sceneNodeDidLoad();
    EXPECT_EQ(nodesOf<TXSequenceInfluenceCurveNode>(influenceChannel()).size(), 1u);
    EXPECT_EQ(b->getSequenceChannels().getFormatFolder().getChildWithID(Seq::kTrackingPercentID), nullptr)
        << "the percent tracking leaves the Format folder";
    EXPECT_NE(b->getSequenceChannels().getFormatFolder().getChildWithID(Seq::kTrackingID), nullptr);
    EXPECT_FALSE(b->canBake());
    EXPECT_FALSE(b->canAddToSceneNode(nullptr));
    EXPECT_TRUE(b->canAddToSceneNode(layer));
}

TEST_F(TXTextSequenceBehaviorTest, AddingAndRemovingTheFaceOpacity)
{
    TXTextSequenceBehavior* b = attach();
    QVChannelBase* opacity = own(b, Seq::kFaceOpacityID);
    QVChannelBase* face = own(b, Seq::kFaceFolderID);
    auto& layerOpacity = dynamic_cast<QVChannel&>(*layerChannel(Seq::kFaceOpacityID));
    QVChannelBase* layerFace = layerChannel(Seq::kFaceFolderID);
    // Flag 2 means hidden. The folder is checked along with the channel, since addChannel() has to
    // reveal both.
    ASSERT_TRUE(opacity->testFlag(2) && face->testFlag(2)) << "a new behaviour shows nothing";
    EXPECT_FALSE(b->isChannelEnabled(Seq::kFaceOpacityID));

    b->addChannel(opacity);
    EXPECT_FALSE(opacity->testFlag(2));
    EXPECT_FALSE(face->testFlag(2));
    EXPECT_TRUE(layerOpacity.isEnabled());
    EXPECT_TRUE(layerFace->isEnabled());
    EXPECT_EQ(nodesOf<TXOldSequenceCurveNode>(layerOpacity).size(), 1u);
    // The node sits on the layer's opacity but reads from the behaviour's, which is how the two
    // channels of one ID are tied together.
    EXPECT_EQ(nodesOf<TXOldSequenceCurveNode>(layerOpacity).front()->getSourceChannel(), opacity);
    EXPECT_TRUE(b->isChannelEnabled(Seq::kFaceOpacityID));
    EXPECT_FALSE(b->isChannelEnabled(4242)) << "an ID the behaviour does not have";
    EXPECT_TRUE(layer->isStyleEnabledByOldSequenceBehavior(Seq::kFaceOpacityID, frame(3)));
    // The behaviour attached without arguments covers 30 frames, so frame 3 lies inside it and
    // frame 40 after its end.
    EXPECT_FALSE(layer->isStyleEnabledByOldSequenceBehavior(Seq::kFaceOpacityID, frame(40))) << "not active then";
    EXPECT_FALSE(layer->isStyleEnabledBySequenceBehavior(Seq::kFaceOpacityID, frame(3)))
        << "the newer behaviours' test does not count it";

    // Loading again adds no second node for the same channel.
    b->sceneNodeDidLoad();
    EXPECT_EQ(nodesOf<TXOldSequenceCurveNode>(layerOpacity).size(), 1u);

    // The colour is added before the opacity goes, so that the face folder still has one shown
    // channel and must stay visible.
    b->addChannel(own(b, Seq::kFaceColorID));
    b->removeChannel(opacity);
    EXPECT_TRUE(opacity->testFlag(2));
    EXPECT_FALSE(face->testFlag(2)) << "the face colour is still shown";
    // A layer channel is switched off when its last node goes, while its folder stays on as long
    // as a channel inside still has nodes.
    EXPECT_FALSE(layerOpacity.isEnabled()) << "no node left on it";
    EXPECT_TRUE(layerFace->isEnabled()) << "the colour's nodes remain in the folder";
    EXPECT_TRUE(nodesOf<TXOldSequenceCurveNode>(layerOpacity).empty());

    b->removeChannel(own(b, Seq::kFaceColorID));
    EXPECT_TRUE(face->testFlag(2)) << "nothing of the face shown any more";
    EXPECT_FALSE(layerFace->isEnabled());
}

TEST_F(TXTextSequenceBehaviorTest, ASequencedColourOrOpacityAnimatesTheGlyphImages)
{
    TXTextSequenceBehavior* b = attach();
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelColorNoAlpha& color = *style.getColorChannel(0);
    QVChannelPercent& opacity = style.getOpacityChannel(0);
    // The plain style is asked first, so the true results below can only come from the channels
    // that the behaviour adds.
    EXPECT_FALSE(layer->isColorAnimated(color, opacity, 0, Seq::kFaceColorID, Seq::kFaceOpacityID));
    ASSERT_FALSE(layer->getTextObjects().empty());
    const TXTextObject& glyph = *layer->getTextObjects().front();
    EXPECT_FALSE(glyph.isColorAnimated(0));
    b->addChannel(own(b, Seq::kFaceColorID));
    EXPECT_TRUE(layer->isColorAnimated(color, opacity, 0, Seq::kFaceColorID, Seq::kFaceOpacityID));
    // Each glyph's face colour is the behaviour's: its face images are not
    // shared between glyphs by colour.
    EXPECT_TRUE(glyph.isColorAnimated(0));
    EXPECT_FALSE(glyph.isColorAnimated(1)) << "the outline colour is not sequenced";
    // With 1 as the third argument the colour is not what fills the glyph, so a sequenced colour
    // does not count. An opacity counts for either kind of fill, as the last check shows.
    EXPECT_FALSE(layer->isColorAnimated(color, opacity, 1, Seq::kFaceColorID, Seq::kFaceOpacityID))
        << "the colour is not the fill";
    b->addChannel(own(b, Seq::kFormatOpacityID));
    EXPECT_TRUE(layer->isColorAnimated(color, opacity, 1, Seq::kFaceColorID, Seq::kFaceOpacityID))
        << "the glyph opacity";
}

TEST_F(TXTextSequenceBehaviorTest, EnumerationsGetNoNode)
{
    TXTextSequenceBehavior* b = attach();
    b->addChannel(own(b, Seq::kOutlineLayerOrderID));
    auto& order = dynamic_cast<QVChannel&>(*layerChannel(Seq::kOutlineLayerOrderID));
    // The layer's channel is on without carrying a node, so its enabled state cannot be worked out
    // from the number of nodes alone.
    EXPECT_EQ(order.getNumberOfCurveProcessingNodes(), 0u);
    EXPECT_TRUE(order.isEnabled()) << "but it is switched on";
    EXPECT_FALSE(own(b, Seq::kOutlineLayerOrderID)->testFlag(2));
}

TEST_F(TXTextSequenceBehaviorTest, TheNodeBlendsByTheGlyphsInfluence)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    // Each of the ten characters is 0.1 wide. The centre of character 2 is 0.25, which gives 1 +
    // (0.25 - 0.3) / 0.1 = 0.5.
    manual(p, 0.3, 1.0);  // character 2 at 0.5, 3 at 1
    QVChannelBase* position = own(b, Seq::kPositionID);
    leaf(position, 0).setValue(kCMTimeZero, 10.0);
    b->addChannel(position);
    QVChannel& x = leaf(layerChannel(Seq::kPositionID), 0);
    // The second argument is the glyph's index. It travels through the channel to the node, so one
    // channel gives each glyph its own value at the same time.
    EXPECT_NEAR(x.getValueAsDouble(frame(5), 2), 5.0, 1e-9) << "influence 0.5 of 10 over 0";
    EXPECT_NEAR(x.getValueAsDouble(frame(5), 3), 10.0, 1e-9);
    // Influence 0 leaves the layer's own value, here 0, untouched.
    EXPECT_NEAR(x.getValueAsDouble(frame(5), 7), 0.0, 1e-9);
    EXPECT_NEAR(influenceChannel().getValueAsDouble(frame(5), 2), 0.5, 1e-9);

    // Replaying instead: the source's animation object by object.
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    // Without a spread each object's turn is exactly a tenth of the 30 frames, which keeps the
    // spans below free of overlap.
    p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
    QVChannel& sx = leaf(position, 0);
    // The key at 0 holds the 10 set earlier, so the value at frame 3 becomes a second key and the
    // channel runs from 10 to 30.
    sx.addKeypointAt(kCMTimeZero);
    sx.setValue(frame(3), 30.0);
    // 30 frames, ten objects, span 3 frames: object k plays frames 3k to
    // 3k + 3 (10 → 30 over them).
    EXPECT_NEAR(x.getValueAsDouble(frame(7.5), 2), 20.0, 1e-9);
    // At frame 7.5 object 2 is halfway through frames 6 to 9 and gives 20. Object 0 finished at
    // frame 3 and holds 30. Object 5 starts at frame 15 and shows the first value 10, not the
    // layer's 0.
    EXPECT_NEAR(x.getValueAsDouble(frame(7.5), 0), 30.0, 1e-9);
    EXPECT_NEAR(x.getValueAsDouble(frame(7.5), 5), 10.0, 1e-9);
}

TEST_F(TXTextSequenceBehaviorTest, InfluencesOfSeveralBehavioursAddUpToOne)
{
    // Ramps of one character: a start at 0.08 gives character 0 (centre
    // 0.05) 0.7, one at 0.09 gives it 0.6.
    TXTextSequenceBehavior* first = attach();
    manual(first->getParams(), 0.08, 1.0);
    // This has to be read before the second behaviour is attached, because the channel shows the
    // sum of all the nodes on it.
    EXPECT_NEAR(influenceChannel().getValueAsDouble(frame(2), 0), 0.7, 1e-9);
    TXTextSequenceBehavior* second = attach();
    manual(second->getParams(), 0.09, 1.0);
    // The second influence is taken from its own parameters, since the layer's channel already
    // mixes both.
    EXPECT_NEAR(second->getParams().getInfluence(frame(2), 0), 0.6, 1e-9);
    // The sum 0.7 + 0.6 = 1.3 is cut off at 1.
    EXPECT_DOUBLE_EQ(influenceChannel().getValueAsDouble(frame(2), 0), 1.0);
    EXPECT_EQ(nodesOf<TXSequenceInfluenceCurveNode>(influenceChannel()).size(), 2u);
}

TEST_F(TXTextSequenceBehaviorTest, ABatchEqualsItsSamplesForBothNodes)
{
    TXTextSequenceBehavior* b = attach(0, 40);
    TXSequenceParams& p = b->getParams();
    p.getSpreadChan()->setValue(kCMTimeZero, 2.0);
    QVChannelBase* position = own(b, Seq::kPositionID);
    leaf(position, 1).setValue(kCMTimeZero, -40.0);
    b->addChannel(position);
    QVChannel& y = leaf(layerChannel(Seq::kPositionID), 1);
    ASSERT_EQ(nodesOf<TXOldSequenceCurveNode>(y).size(), 1u);
    // Both kinds of node are tested through the common base class, once mapping the influence and
    // once replaying the animation.
    std::vector<QVCurveNode*> nodes = {nodesOf<TXOldSequenceCurveNode>(y).front(), b->getInfluenceNode()};
    constexpr std::uint32_t n = 17;
    for (int map : {1, 0}) {
        p.getMapAnimationChan()->setValue(kCMTimeZero, map);
        for (QVCurveNode* node : nodes)
            for (double glyph : {0.0, 4.0, 9.0}) {
                std::vector<double> input(n), output(n);
                // The incoming values run from -0.5 to 1.1, so the two paths must also agree on
                // inputs below 0 and above 1.
                for (std::uint32_t i = 0; i < n; ++i)
                    input[i] = 0.1 * i - 0.5;
                QVCurveNodeParam param;
                param.outputStart = frame(1);
                // The 17 samples run from frame 1 to 1 + 16 * 2.5 = 41. The last one falls after
                // the behaviour's 40 frames, so the batch also crosses its end.
                param.outputStep = frame(2.5);
                param.outputCount = n;
                // The parameter block holds bare pointers, so both vectors must keep their size
                // and stay alive until solveNode() returns.
                param.output = output.data();
                param.input = input.data();
                param.inputCount = n;
                param.evalArg = glyph;
                node->solveNode(param);
                CMTime t = frame(1);
                for (std::uint32_t i = 0; i < n; ++i) {
                    EXPECT_DOUBLE_EQ(output[i], node->solveNode(t, glyph, input[i]))
                        << "map " << map << " glyph " << glyph << " sample " << i;
                    // The time is built by adding the same step as the batch uses, so both sides
                    // evaluate the same moments.
                    t = CMTimeAdd(t, frame(2.5));
                }
            }
    }
}

TEST_F(TXTextSequenceBehaviorTest, DegenerateSequencesStayFiniteThroughTheLayer)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    QVChannelBase* position = own(b, Seq::kPositionID);
    leaf(position, 0).setValue(kCMTimeZero, 10.0);
    b->addChannel(position);
    QVChannel& x = leaf(layerChannel(Seq::kPositionID), 0);
    struct Case {
        const char16_t* text;
        int select;
        double repeat;
        int map;
    };
    // The cases take away what the sequence divides by: zero repeats, texts of nothing but spaces,
    // and a text without characters. Most come in both map modes.
    for (const Case c : {Case{u"abcdefghij", 0, 0.0, 1}, Case{u"abcdefghij", 0, 0.0, 0}, Case{u"     ", 1, 1.0, 1},
                         Case{u"     ", 1, 1.0, 0}, Case{u"   ", 1, 0.0, 1}, Case{u"", 0, 1.0, 1}}) {
        setText(c.text);
        p.getSelectChan()->setValue(kCMTimeZero, c.select);
        p.getRepeatChan()->setValue(kCMTimeZero, c.repeat);
        p.getMapAnimationChan()->setValue(kCMTimeZero, c.map);
        // Full randomness sends each case through the shuffle as well, including the ones with
        // nothing to shuffle.
        p.getRandomChan()->setValue(kCMTimeZero, 1.0);
        for (int shape = 0; shape <= 5; ++shape) {
            p.getOffsetBehaviorChan()->setValue(kCMTimeZero, shape);
            for (double f : {0.0, 7.0, 29.0})
                for (double glyph : {0.0, 2.0, 4.0}) {
                    const double v = x.getValueAsDouble(frame(f), glyph);
                    const double w = influenceChannel().getValueAsDouble(frame(f), glyph);
                    // The result is a blend between the layer's 0 and the source's 10, so anything
                    // outside that range means an influence outside 0 to 1. A NaN or an infinity
                    // fails the first test.
                    EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 10.0) << v;
                    EXPECT_TRUE(std::isfinite(w) && w >= 0.0 && w <= 1.0) << w;
                }
        }
    }
}

TEST_F(TXTextSequenceBehaviorTest, ACopyMakesItsOwnInfluenceNode)
{
    TXTextSequenceBehavior* source = attach();
    TXSequenceInfluenceCurveNode* sourceNode = source->getInfluenceNode();
    manual(source->getParams(), 0.5, 0.0);
    auto* copy = dynamic_cast<TXTextSequenceBehavior*>(
        TXTextSequenceBehavior_Factory::_instance->createBehaviorCopy(source, 0));
    ASSERT_NE(copy, nullptr);
    // The copy already knows the layer but has no node yet. It gets one when it is added, so a
    // copy that is never added leaves no trace on the layer's channel.
    EXPECT_EQ(copy->getInfluenceNode(), nullptr);
    EXPECT_EQ(copy->getTextLayout(), layer);
    EXPECT_EQ(copy->getParams().getOwner(), copy);
    // With a shared folder an edit of the copy would change the source as well.
    EXPECT_NE(copy->getParams().getFolder(), source->getParams().getFolder());
    EXPECT_DOUBLE_EQ(copy->getParams().getOffsetChan()->getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_EQ(copy->getParams().getOffsetBehaviorChan()->getValueAsInt(kCMTimeZero), TXSequenceParams::kManual);
    // The lookup by ID must find the copy's own folder. A second folder with the same ID left in
    // the root could be found in its place.
    EXPECT_EQ(copy->getRootChannel()->getChildWithID(201), copy->getParams().getFolder())
        << "one params folder in the copy";
    layer->addBehavior(copy, nullptr);
    ASSERT_NE(copy->getInfluenceNode(), nullptr);
    EXPECT_NE(copy->getInfluenceNode(), sourceNode);
    EXPECT_EQ(nodesOf<TXSequenceInfluenceCurveNode>(influenceChannel()).size(), 2u);
    layer->removeBehavior(copy);
    const std::unique_ptr<QVBehavior> removed(copy);  // the caller owns what it removes
    // The copy is still alive here, so its node is gone because of the removal and not because of
    // the destructor.
    const auto left = nodesOf<TXSequenceInfluenceCurveNode>(influenceChannel());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), sourceNode) << "the source keeps its node";
}

TEST_F(TXTextSequenceBehaviorTest, RemovingTakesEveryNodeOff)
{
    TXTextSequenceBehavior* b = attach();
    b->addChannel(own(b, Seq::kPositionID));
    b->addChannel(own(b, Seq::kFaceOpacityID));
    QVChannelBase* layerPosition = layerChannel(Seq::kPositionID);
    auto& layerOpacity = dynamic_cast<QVChannel&>(*layerChannel(Seq::kFaceOpacityID));
    // Adding the compound position puts a node on each of its leaves. This confirms one is there
    // first, so the zero counts below mean something.
    ASSERT_EQ(leaf(layerPosition, 2).getNumberOfCurveProcessingNodes(), 1u);
    layer->removeBehavior(b);
    const std::unique_ptr<QVBehavior> removed(b);  // the caller owns what it removes
    // All kinds of node are counted here and below, so whatever the behaviour put on these
    // channels has to be gone.
    EXPECT_EQ(influenceChannel().getNumberOfCurveProcessingNodes(), 0u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(leaf(layerPosition, i).getNumberOfCurveProcessingNodes(), 0u) << i;
    EXPECT_EQ(layerOpacity.getNumberOfCurveProcessingNodes(), 0u);
    EXPECT_TRUE(layerOpacity.testFlag(2)) << "the layer's matching channel is hidden";
    EXPECT_FALSE(layerOpacity.isEnabled());
    EXPECT_FALSE(layerPosition->isEnabled());
}

TEST_F(TXTextSequenceBehaviorTest, AssignmentTakesTheChannelsAndEmptiesTheCache)
{
    setText(u"abcde");
    TXTextSequenceBehavior* target = attach();
    TXSequenceParams& p = target->getParams();
    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    (void)p.shuffle(0, 0);
    // The shuffle filled the cache for five characters, which gives the assignment something to
    // throw away.
    ASSERT_EQ(p.getCachedCount(), 5u);
    std::unique_ptr<QVBehavior> source(
        TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Other"), 0));
    auto& other = dynamic_cast<TXTextSequenceBehavior&>(*source);
    other.getParams().getSelectChan()->setValue(kCMTimeZero, TXSequenceParams::kWords);
    other.getParams().getSpreadChan()->setValue(kCMTimeZero, 3.0);
    dynamic_cast<QVChannel&>(*other.getSequenceChannels().findChannel(Seq::kBaselineID, 0, 0))
        .setValue(kCMTimeZero, 7.0);
    // The assignment goes through QVBehavior, as it does in code that does not know the concrete
    // type, and must still copy the derived class's channels.
    static_cast<QVBehavior&>(*target) = other;
    EXPECT_EQ(p.getSelectChan()->getValueAsInt(kCMTimeZero), TXSequenceParams::kWords);
    EXPECT_DOUBLE_EQ(p.getSpreadChan()->getValueAsDouble(kCMTimeZero), 3.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*own(target, Seq::kBaselineID)).getValueAsDouble(kCMTimeZero), 7.0);
    // Values are copied but ownership is not: the parameters still belong to the target.
    EXPECT_EQ(p.getOwner(), target);
    // The selection has changed to words, so an order made for five characters no longer fits and
    // must not be used again.
    EXPECT_EQ(p.getCachedCount(), 0u);
    EXPECT_TRUE(p.getCachedPermutation().empty());

    std::unique_ptr<QVBehavior> scroll(TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("S"), 0));
    // The base class accepts any behaviour, so only the cast at run time can refuse one of another
    // kind.
    EXPECT_THROW(static_cast<QVBehavior&>(*target) = *scroll, std::bad_cast);
}

TEST_F(TXTextSequenceBehaviorTest, TheStateHashDiffersAtEveryRenderTime)
{
    TXTextSequenceBehavior* b = attach();
    auto hashAt = [&](const CMTime& t) {
        KWHashWriteStream stream;
        QVRenderParams params{QVRenderState(t)};
        // The stream and the list of visited objects are new for each call, so that two calls
        // start from the same state and can be compared.
        QVObjectList visited;
        b->calcHashForState(stream, params, visited);
        return stream.getHash();
    };
    EXPECT_EQ(hashAt(frame(3)), hashAt(frame(3)));
    // Nothing is keyed here, yet neighbouring frames must differ, because the sequence itself
    // moves with time. An equal hash would let a frame pass for the one before it.
    EXPECT_NE(hashAt(frame(3)), hashAt(frame(4)));
    EXPECT_NE(hashAt(frame(10)), hashAt(frame(11)));
}

TEST_F(TXTextSequenceBehaviorTest, TheKeyframeExtentSpansEveryChannelOfTheSet)
{
    TXTextSequenceBehavior* b = attach();
    double first = -1, last = -1;
    b->getKeyframeExtent(&first, &last);
    // Both start at -1, so the zeros show that the call writes its results even when no channel
    // has a key.
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 0.0);
    auto& baseline = dynamic_cast<QVChannel&>(*own(b, Seq::kBaselineID));
    baseline.addKeypointAt(frame(15));
    baseline.setValue(frame(60), 2.0);
    auto& glow = dynamic_cast<QVChannel&>(*own(b, Seq::kGlowRadiusID));  // hidden: counts too
    glow.addKeypointAt(frame(90));
    b->getKeyframeExtent(&first, &last);
    // The earliest key is at frame 15, but the many channels without keys pull the start down to
    // 0.
    EXPECT_DOUBLE_EQ(first, 0.0) << "channels without keys count at 0";
    // The extent is in seconds: the glow's key at frame 90 gives 90 / 30 = 3, beyond the
    // baseline's last key at 60 / 30 = 2.
    EXPECT_DOUBLE_EQ(last, 3.0);
    EXPECT_DOUBLE_EQ(b->getSpread(3), 1.0);
}

TEST_F(TXTextSequenceBehaviorTest, SequencedTrackingLaysTheTextOutAgainAtEveryTime)
{
    // The whole text selected (influence 1 everywhere); the tracking keyed
    // from 0 at frame 0 to 20 at frame 10.
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    p.getSelectChan()->setValue(kCMTimeZero, TXSequenceParams::kWholeText);
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kManual);
    p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
    auto& tracking = dynamic_cast<QVChannel&>(*own(b, Seq::kTrackingID));
    tracking.addKeypointAt(kCMTimeZero);
    tracking.setValue(frame(10), 20.0);
    // Keys alone do not make the tracking count; the channel has to be added first.
    EXPECT_FALSE(b->affectsTracking());
    b->addChannel(&tracking);
    EXPECT_TRUE(b->affectsTracking());
    auto gap = [&](double f) {
        // The layout runs at the same time as the positions are asked for, because tracking moves
        // the glyphs through the layout.
        layer->doLayout(QVRenderState(frame(f)));
        return layer->getPosition(frame(f), 4).x - layer->getPosition(frame(f), 3).x;
    };
    const double before = gap(0);
    // With influence 1 the whole tracking goes between glyphs 3 and 4: 20 at frame 10 and, halfway
    // between the keys, 10 at frame 5.
    EXPECT_NEAR(gap(10) - before, 20.0, 1e-6);
    EXPECT_NEAR(gap(5) - before, 10.0, 1e-6);
    // Going back to frame 0 must give the first gap again, so no tracking from a later time may
    // remain in the layout.
    EXPECT_NEAR(gap(0), before, 1e-9);
}

TEST_F(TXTextSequenceBehaviorTest, FourThreadsEvaluateTheSameValuesAsOne)
{
    // Shuffled characters with a soft sweep: every thread builds or reads
    // the permutation cache while the others evaluate.
    TXTextSequenceBehavior* b = attach(0, 40);
    TXSequenceParams& p = b->getParams();
    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    p.getRandomSeedChan()->setValue(kCMTimeZero, 3);
    p.getSpreadChan()->setValue(kCMTimeZero, 2.0);
    QVChannelBase* position = own(b, Seq::kPositionID);
    leaf(position, 0).setValue(kCMTimeZero, 25.0);
    b->addChannel(position);
    QVChannel& x = leaf(layerChannel(Seq::kPositionID), 0);
    auto values = [&](int thread) {
        std::vector<double> out;
        // Each thread takes every fourth frame from its own start, so the four share out the 40
        // frames without overlap and each collects 10 * 10 * 2 = 200 values.
        for (int f = thread; f < 40; f += 4)
            for (int glyph = 0; glyph < 10; ++glyph) {
                out.push_back(x.getValueAsDouble(frame(f), glyph));
                out.push_back(influenceChannel().getValueAsDouble(frame(f), glyph));
            }
        return out;
    };
    // The expected values come from one thread with seed 3, before any other thread exists.
    std::vector<std::vector<double>> expected;
    for (int thread = 0; thread < 4; ++thread)
        expected.push_back(values(thread));
    // A fresh cache, built by whichever thread comes first.
    p.getRandomSeedChan()->setValue(kCMTimeZero, 4);
    (void)p.shuffle(0, 0);
    // The cache was just built for seed 4, and setting the seed back does not rebuild it. It is
    // therefore out of date when the threads start, and one of them has to make it anew.
    p.getRandomSeedChan()->setValue(kCMTimeZero, 3);
    ASSERT_EQ(p.getCachedSeed(), 4u);
    // The outer vector has its full size before the threads start. Each thread writes only its own
    // element, so no lock is needed.
    std::vector<std::vector<double>> got(4);
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&, thread] {
            // Every thread waits until all four have arrived, which makes them meet at the
            // outdated cache together instead of one after another.
            start.arrive_and_wait();
            got[thread] = values(thread);
        });
    for (std::thread& t : threads)
        t.join();
    // The comparison is exact, without a tolerance, and the joins above ensure that every result
    // is written before it is read.
    EXPECT_EQ(got, expected);
}

} // namespace txtextsequencebehavior_test
