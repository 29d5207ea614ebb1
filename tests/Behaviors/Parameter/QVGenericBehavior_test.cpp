// The Custom behaviour on a layer of a 30 fps scene: offsets and
// replacements through the added channels, compound targets, names, IDs and
// ranges of the added channels, targets on a filter that is deleted and
// restored, copies and assignment, and the file form (element order, files
// of version 4, the older classes, references of parameters whose target
// is gone).

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVGenericBehaviorV1.h>
#include <Behaviors/Parameter/QVGenericOffsetCurveNode.h>
#include <Behaviors/Parameter/QVGenericReplaceCurveNode.h>

#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <string>
#include <typeinfo>

namespace bhparamtest {
namespace {

// Builds a Custom behaviour on the fixture's layer, adds target channels to it, and checks what
// the targets then read. addChannel puts a copy of the target under the behaviour's root channel
// and a curve node on the target; inside the extent that node adds the copy's value to the
// target's own, or replaces it for kinds such as enumerations. A parameter whose target cannot be
// reached keeps a pending reference until the target is available. The file tests save the
// fixture's document, sometimes edit the text, read it back and look up the behaviour and layer in
// the new document.
class GenericBehaviorTest : public ParameterFixture {
protected:
    /// A Custom behaviour of `factory` on the layer over frames [start, start + frames).
    QVGenericBehavior* custom(double start, double frames, QVBehaviorFactory* factory = nullptr)
    {
        QVBehaviorFactory* f = factory ? factory : QVGenericBehavior_Factory::_instance;
        // The name is part of the contract with customElement, which finds the behaviour in the
        // saved text by it; change both together.
        auto* b = dynamic_cast<QVGenericBehavior*>(f->createBehavior(KWString("Custom"), 0));
        EXPECT_NE(b, nullptr);
        layer()->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)), true);
        return b;
    }
    QVChannelPercent& opacity() { return dynamic_cast<QVElement*>(layer())->getOpacityChannel(); }
    double opacityAt(double f) { return opacity().getValueAsDouble(frame(f)); }
    QVChannelPosition3D& position() { return dynamic_cast<QVTransformNode*>(layer())->getPositionChannel(); }
    static QVGenericBehavior* customOf(QVDocument& document)
    {
        // The cast also accepts the older classes, and the first match in node and behaviour order
        // is returned. A test with several Custom behaviours must therefore keep the others out of
        // the file to be sure which one it gets.
        for (QVSceneNode* node : document.getScene()->getRootNodes())
            for (QVBehavior* behavior : node->getBehaviors())
                if (auto* g = dynamic_cast<QVGenericBehavior*>(behavior))
                    return g;
        return nullptr;
    }
    static QVLayer* firstLayer(QVDocument& document)
    {
        for (QVSceneNode* node : document.getScene()->getRootNodes())
            if (auto* l = dynamic_cast<QVLayer*>(node))
                return l;
        return nullptr;
    }
    /// The text of the "behavior" element of the Custom behaviour.
    static std::string customElement(const std::string& text)
    {
        // The closing quote is left out of the search, so a name that merely begins with Custom
        // matches too. The returned piece stops before the closing tag, and it is empty when
        // either end is missing, which callers assert against before they use it.
        const std::size_t at = text.find("<behavior name=\"Custom");
        const std::size_t end = text.find("</behavior>", at);
        return at == std::string::npos || end == std::string::npos ? std::string() : text.substr(at, end - at);
    }
    static std::string withVersion(std::string text, const char* version)
    {
        // The 15 skipped below is the length of this search text, up to and including the opening
        // quote, so the two must change together. The text has to contain the attribute.
        const std::size_t at = text.find("<qvml version=\"");
        const std::size_t end = text.find('"', at + 15);
        text.replace(at + 15, end - at - 15, version);
        return text;
    }
};

TEST_F(GenericBehaviorTest, AnOpacityOffsetLowersTheOwnOpacityWhileActive)
{
    QVGenericBehavior* b = custom(10, 100);
    auto* added = dynamic_cast<QVChannel*>(b->addChannel(&opacity()));
    ASSERT_NE(added, nullptr);
    // The offset falls by 0.005 a frame: -0.25 at frame 60 gives 0.75, and -0.495 at frame 109
    // gives 0.505. The extent is [10, 110), so the key at frame 110 shapes the slope but its -0.5
    // is not reached.
    linearKeys(added, {{10, 0}, {110, -0.5}});
    EXPECT_DOUBLE_EQ(opacityAt(5), 1.0) << "before the behaviour";
    EXPECT_DOUBLE_EQ(opacityAt(10), 1.0);
    EXPECT_NEAR(opacityAt(60), 0.75, 1e-9);
    EXPECT_NEAR(opacityAt(109), 1 - 0.5 * 99 / 100, 1e-9);
    EXPECT_DOUBLE_EQ(opacityAt(110), 1.0) << "after the behaviour";
    ASSERT_EQ(b->getCurveNodes().size(), 1u);
    EXPECT_NE(dynamic_cast<QVGenericOffsetCurveNode*>(b->getCurveNodes()[0]), nullptr);
    // A batch across both ends of the extent equals single reads.
    std::vector<double> batch(120);
    QVCurveNode outside;
    opacity().getSamples(&outside, frame(0), frame(1), 120, nullptr, batch.data());
    // Compared exactly, not within a tolerance: the batch form has to follow the same arithmetic
    // as the point form, and to switch at the same frames, 10 and 110.
    for (int f = 0; f < 120; ++f)
        EXPECT_EQ(batch[f], opacityAt(f)) << f;
}

TEST_F(GenericBehaviorTest, AnEnumerationIsReplacedOnlyWhileActive)
{
    auto* choice = new QVChannelEnum(KWString("A;B;C"), KWString("Choice"), layer()->getRootChannel(), 9101, 0);
    choice->setValue(kCMTimeZero, 0.0);
    QVGenericBehavior* b = custom(10, 20);
    auto* added = dynamic_cast<QVChannel*>(b->addChannel(choice));
    ASSERT_NE(added, nullptr);
    added->setValue(kCMTimeZero, 2.0);
    ASSERT_EQ(b->getCurveNodes().size(), 1u);
    // The values alone could not tell replacing from adding here, because the target's own value
    // is 0 and 0 + 2 is also 2. The type of the node settles it.
    EXPECT_NE(dynamic_cast<QVGenericReplaceCurveNode*>(b->getCurveNodes()[0]), nullptr);
    EXPECT_EQ(choice->getValueAsDouble(frame(5)), 0.0);
    EXPECT_EQ(choice->getValueAsDouble(frame(15)), 2.0);
    // Frame 30 is the first one past the extent [10, 30), so the choice is back to its own value
    // there.
    EXPECT_EQ(choice->getValueAsDouble(frame(30)), 0.0);
}

TEST_F(GenericBehaviorTest, APositionBecomesOneFolderWithANodePerMember)
{
    QVGenericBehavior* b = custom(0, 100);
    QVChannelBase* added = b->addChannel(&position());
    auto* folder = dynamic_cast<QVChannelFolder*>(added);
    ASSERT_NE(folder, nullptr);
    // The copy draws no handle of its own on the canvas; the object's does.
    ASSERT_NE(dynamic_cast<QVChannelPosition3D*>(added), nullptr);
    EXPECT_FALSE(dynamic_cast<QVChannelPosition3D*>(added)->showsMotionPath());
    EXPECT_TRUE(position().showsMotionPath());
    // The compound counts as one parameter under the root, although three nodes drive its members.
    // Code that walks the root's children must not expect one child per node.
    EXPECT_EQ(b->getRootChannel()->getNumberOfChildren(), 1u);
    ASSERT_EQ(b->getCurveNodes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto* node = dynamic_cast<QVGenericOffsetCurveNode*>(b->getCurveNodes()[i]);
        ASSERT_NE(node, nullptr);
        // Node order follows member order, and node i links member i of the target with member i
        // of the copy. A mismatch would move the wrong axis.
        EXPECT_EQ(node->getChannel(), position().getChild(i));
        EXPECT_EQ(node->getAddedChannel(), folder->getChild(i));
    }
    dynamic_cast<QVChannel*>(folder->getChild(0))->setValue(kCMTimeZero, 5.0);
    dynamic_cast<QVChannel*>(folder->getChild(2))->setValue(kCMTimeZero, -3.0);
    // The object's own values are set after the offsets, and the sums are 10 + 5, 20 + 0 and 30 -
    // 3. The middle member was left untouched, so a fresh copy has to start at 0 to change
    // nothing.
    position().setValue(kCMTimeZero, 10.0, 20.0, 30.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position().getChild(0))->getValueAsDouble(frame(4)), 15.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position().getChild(1))->getValueAsDouble(frame(4)), 20.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position().getChild(2))->getValueAsDouble(frame(4)), 27.0);
}

TEST_F(GenericBehaviorTest, AddedChannelsAreNamedNumberedAndWidened)
{
    QVGenericBehavior* b = custom(0, 100);
    QVChannelBase* x = b->addChannel(position().getChild(0));
    ASSERT_NE(x, nullptr);
    // A member's own name says little once it stands alone under the behaviour, so the compound's
    // name is put in front, as in Position.X. A channel that is no compound member, like Ranged
    // below, keeps its plain name.
    EXPECT_EQ(x->getName().toUTF8(), position().getName().toUTF8() + "." + position().getChild(0)->getName().toUTF8());
    EXPECT_FALSE(x->testFlag(kQVChannelFlagInHUD));
    auto* ranged = new QVChannelDouble(0.0, KWString("Ranged"), layer()->getRootChannel(), 9102, 0);
    ranged->setMin(0);
    ranged->setMax(100);
    ranged->setSliderMin(0);
    ranged->setSliderMax(100);
    auto* copy = dynamic_cast<QVChannel*>(b->addChannel(ranged));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName().toUTF8(), "Ranged") << "not a compound member";
    // An offset must be able to carry the target from one end of its range to the other. For 0 to
    // 100 that takes -100 to 100, where a plain copy of the range would allow no lowering at all.
    // The slider range is widened in the same way.
    EXPECT_EQ(copy->getMin(), -100.0);
    EXPECT_EQ(copy->getMax(), 100.0);
    EXPECT_EQ(copy->getSliderMin(), -100.0);
    EXPECT_EQ(copy->getSliderMax(), 100.0);
    // IDs: 1, 2, 3; removing the second and adding again gives 4.
    QVChannelBase* third = b->addChannel(&opacity());
    EXPECT_EQ(x->getID(), 1u);
    EXPECT_EQ(copy->getID(), 2u);
    EXPECT_EQ(third->getID(), 3u);
    b->removeChannel(copy);
    EXPECT_EQ(b->getCurveNodes().size(), 2u);
    // The freed 2 is not handed out again, and numbering by the count of channels would give 3,
    // which the opacity parameter still holds.
    EXPECT_EQ(b->addChannel(ranged)->getID(), 4u);
}

TEST_F(GenericBehaviorTest, DeletingTheFilterOfATargetHidesItsParameterUntilUndone)
{
    auto* effect = new QVEffect(nullptr, KWString("Fx"), 0);
    layer()->addEffect(effect, nullptr);
    auto* amount = new QVChannelDouble(0.25, KWString("Amount"), effect->getRootChannel(), 300, 0);
    QVGenericBehavior* b = custom(0, 100);
    auto* added = dynamic_cast<QVChannel*>(b->addChannel(amount));
    added->setValue(kCMTimeZero, 0.5);
    // The target's own 0.25 plus the offset of 0.5. The same sum returns after the undo, which
    // shows that the parameter kept its value while it was hidden.
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(frame(3)), 0.75);
    // The deletion as the node performs it, the filter kept for undo.
    for (QVBehavior* behavior : std::vector<QVBehavior*>(layer()->getBehaviors().begin(), layer()->getBehaviors().end()))
        behavior->willDeleteObject(effect);
    // The behaviours are told before the filter leaves the layer, while its channels can still be
    // found from there. The loop above walks a copy of the list, so it stays valid even if a
    // behaviour changes the layer's own list.
    layer()->removeEffect(effect);
    EXPECT_TRUE(added->testFlag(kQVChannelFlagHidden));
    // The parameter itself survives, hidden and without a target; its node is gone, so the amount
    // reads its own 0.25 again. What links the two from here on is the pending reference, which
    // names the filter by its instance ID.
    EXPECT_EQ(b->getTargetOf(added), nullptr);
    EXPECT_TRUE(b->getCurveNodes().empty());
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(frame(3)), 0.25);
    ASSERT_EQ(b->getPendingRefs().size(), 1u);
    EXPECT_EQ(b->getPendingRefs()[0].objectID, effect->getInstanceID());
    // Undo.
    layer()->addEffect(effect, nullptr);
    // The filter is back on the layer before the undo is announced, so the pending reference has
    // something to resolve to.
    layer()->didUndoDeleteOfObject(effect);
    EXPECT_FALSE(added->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(b->getTargetOf(added), amount);
    EXPECT_DOUBLE_EQ(amount->getValueAsDouble(frame(3)), 0.75);
}

TEST_F(GenericBehaviorTest, ACopyOnTheSameObjectDrivesTheSameTargets)
{
    QVGenericBehavior* b = custom(0, 100);
    auto* added = dynamic_cast<QVChannel*>(b->addChannel(position().getChild(1)));
    added->setValue(kCMTimeZero, 4.0);
    // The copy belongs to no node yet, so its parameter is cloned at once but the target stays a
    // pending reference. Adding the copy to a layer resolves it, here to the same Y channel the
    // source drives.
    std::unique_ptr<QVBehavior> made(QVGenericBehavior_Factory::_instance->createBehaviorCopy(b, kQVCopyNewID));
    auto* copy = dynamic_cast<QVGenericBehavior*>(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getRootChannel()->getNumberOfChildren(), 1u);
    EXPECT_EQ(copy->getPendingRefs().size(), 1u) << "attached once on a node";
    // Releasing the pointer keeps the unique_ptr from deleting a behaviour that is now on the
    // layer. The plain pointer taken earlier stays usable.
    layer()->addBehavior(made.release(), nullptr);
    QVChannelBase* cloned = copy->getRootChannel()->getChild(0);
    EXPECT_EQ(copy->getTargetOf(cloned), position().getChild(1));
    // Both behaviours add to the same member: 0 + 4 + 4 = 8. After the assignment below the copy
    // no longer drives Y, and the sum falls back to 4.
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position().getChild(1))->getValueAsDouble(frame(2)), 8.0);
    // Assignment replaces the parameters by copies of the source's.
    QVGenericBehavior* other = custom(0, 100);
    other->addChannel(&opacity());
    other->addChannel(position().getChild(0));
    *copy = static_cast<const QVBehavior&>(*other);
    ASSERT_EQ(copy->getRootChannel()->getNumberOfChildren(), 2u);
    // The order of the source's parameters is kept, and the targets resolve at once because the
    // copy is already on the layer.
    EXPECT_EQ(copy->getTargetOf(copy->getRootChannel()->getChild(0)), &opacity());
    EXPECT_EQ(copy->getTargetOf(copy->getRootChannel()->getChild(1)), position().getChild(0));
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(position().getChild(1))->getValueAsDouble(frame(2)), 4.0)
        << "the copy's former parameter is gone";
}

TEST_F(GenericBehaviorTest, TheFileHoldsEachReferenceBeforeItsChannelAndReadsBack)
{
    QVGenericBehavior* b = custom(0, 100);
    dynamic_cast<QVChannel*>(b->addChannel(&opacity()))->setValue(kCMTimeZero, -0.25);
    dynamic_cast<QVChannel*>(b->addChannel(position().getChild(0)))->setValue(kCMTimeZero, 7.0);
    const std::string text = save(*_document);
    const std::string element = customElement(text);
    ASSERT_FALSE(element.empty()) << text;
    const std::size_t timing = element.find("<timing");
    const std::size_t a1 = element.find("<affecting");
    // Each search starts at the previous hit, so a valid last position proves the order reference,
    // parameter, reference, parameter. A failed search passes its npos on to the later ones, which
    // is why checking the last is enough. The reader pairs a reference with the parameter that
    // follows it, so this order must hold.
    const std::size_t c1 = element.find("<parameter", a1);
    const std::size_t a2 = element.find("<affecting", c1);
    const std::size_t c2 = element.find("<parameter", a2);
    ASSERT_NE(timing, std::string::npos) << element;
    ASSERT_NE(c2, std::string::npos) << element;
    EXPECT_LT(timing, a1);
    EXPECT_EQ(element.find("<affecting", a2 + 1), std::string::npos) << element;
    // The reference is written relative to the layer's root channel, not the filter's or the
    // document's.
    EXPECT_NE(element.find("channel=\"" + QVChannelRef(&opacity(), layer()->getRootChannel()).toString() + "\"", a1),
              std::string::npos)
        << element;

    QVDocument& reopened = read(text);
    QVGenericBehavior* loaded = customOf(reopened);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->isLoading());
    // No pending reference is left once loading has ended, so both targets were found in the new
    // document. The opacity then reads 1 - 0.25 = 0.75.
    EXPECT_TRUE(loaded->getPendingRefs().empty());
    QVLayer* l = firstLayer(reopened);
    ASSERT_NE(l, nullptr);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVElement*>(l)->getOpacityChannel().getValueAsDouble(frame(3)), 0.75);
    auto* x = dynamic_cast<QVChannel*>(dynamic_cast<QVTransformNode*>(l)->getPositionChannel().getChild(0));
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frame(3)), dynamic_cast<QVChannel*>(position().getChild(0))->getValueAsDouble(frame(3)));
    for (QVChannelBase* added : b->getRootChannel()->getChildren())
        EXPECT_FALSE(added->testFlag(kQVChannelFlagInHUD)) << "added channels stay out of the HUD";
    ASSERT_EQ(loaded->getRootChannel()->getChildren().size(), 2u);
    for (QVChannelBase* added : loaded->getRootChannel()->getChildren()) {
        EXPECT_FALSE(added->testFlag(kQVChannelFlagHidden));
        EXPECT_FALSE(added->testFlag(kQVChannelFlagInHUD)) << "and do so when read back";
    }
}

TEST_F(GenericBehaviorTest, FilesOfVersionFourRepairRepeatedIDs)
{
    QVGenericBehavior* b = custom(0, 100);
    b->addChannel(&opacity());
    b->addChannel(position().getChild(0));
    const std::string text = save(*_document);
    const std::string element = customElement(text);
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        std::uint32_t want1, want2;
    };
    // One repeated ID renumbers the whole set from 1, so 7 and 7 become 1 and 2, not 7 and 8.
    // Distinct IDs are kept even with gaps, as 3 and 9 show.
    for (const Case& c : {Case{"repeated", "7", "7", 1, 2}, Case{"distinct", "3", "9", 3, 9}}) {
        std::string changed = element;
        // These strings depend on the exact attribute order and on the IDs 1 and 2 given by
        // addChannel. The assertions below stop the test if the written form changes, before
        // replace is called with a position that does not exist.
        const std::string first = "name=\"Opacity\" id=\"1\"";
        const std::string second = "name=\"Position.X\" id=\"2\"";
        ASSERT_NE(changed.find(first), std::string::npos) << element;
        ASSERT_NE(changed.find(second), std::string::npos) << element;
        changed.replace(changed.find(first), first.size(), std::string("name=\"Opacity\" id=\"") + c.first + "\"");
        changed.replace(changed.find(second), second.size(), std::string("name=\"Position.X\" id=\"") + c.second + "\"");
        std::string file = text;
        file.replace(file.find(element), element.size(), changed);
        QVDocument& reopened = read(withVersion(file, "4.0"));
        QVGenericBehavior* loaded = customOf(reopened);
        ASSERT_NE(loaded, nullptr) << c.what;
        ASSERT_EQ(loaded->getRootChannel()->getNumberOfChildren(), 2u) << c.what << "\n" << changed;
        EXPECT_EQ(loaded->getRootChannel()->getChild(0)->getID(), c.want1) << c.what;
        EXPECT_EQ(loaded->getRootChannel()->getChild(1)->getID(), c.want2) << c.what;
        QVLayer* l = firstLayer(reopened);
        // Renumbering must not disturb the pairing: the first parameter still drives the opacity,
        // whatever ID it ended up with.
        EXPECT_EQ(loaded->getTargetOf(loaded->getRootChannel()->getChild(0)),
                  &dynamic_cast<QVElement*>(l)->getOpacityChannel())
            << c.what;
    }
}

TEST_F(GenericBehaviorTest, TheOlderClassesKeepTheirRules)
{
    auto* colour = new QVChannelColorNoAlpha(KWString("Tint"), layer()->getRootChannel(), 9103, 0);
    QVChannelBase* red = colour->getChildWithID(QVChannelColorNoAlpha::kRedID);
    QVGenericBehavior* current = custom(0, 100);
    QVGenericBehavior* v1 = custom(0, 100, QVGenericBehaviorV1_Factory::_instance);
    QVGenericBehavior* v2 = custom(0, 100, QVGenericBehaviorV2_Factory::_instance);
    ASSERT_NE(dynamic_cast<QVGenericBehaviorV1*>(v1), nullptr);
    // Colour members are replaced by the current class and by V2, while V1 adds to them. Opacity
    // is not a colour member, and the current class adds to it.
    EXPECT_TRUE(current->shouldReplaceValueForChan(red));
    EXPECT_TRUE(v2->shouldReplaceValueForChan(red));
    EXPECT_FALSE(v1->shouldReplaceValueForChan(red)) << "a V1 colour member adds";
    EXPECT_FALSE(current->shouldReplaceValueForChan(&opacity()));
    // Any compound for any compound, only while loading and only before V3.
    auto* other = new QVChannelColorNoAlpha(KWString("Other"), nullptr, 1, 0);
    // This colour has no parent channel to belong to, so the test itself has to delete it.
    std::unique_ptr<QVChannelBase> keep(other);
    // The behaviour is not loading here, so the loose rule is off: a colour does not fit a
    // position, while two colours fit each other.
    EXPECT_FALSE(v2->areChannelsCompatible(other, &position()));
    EXPECT_TRUE(v2->areChannelsCompatible(other, colour));
    // Factories: versions and what is offered.
    EXPECT_EQ(QVGenericBehavior_Factory::_instance->version(), 3);
    EXPECT_EQ(QVGenericBehaviorV2_Factory::_instance->version(), 1);
    EXPECT_EQ(QVGenericBehaviorV2_Factory::_instance->revision(), 5);
    EXPECT_EQ(QVGenericBehaviorV1_Factory::_instance->getParentID(), QVGenericBehavior_Factory::_instance->getClassID());
    // A V1 behaviour reads back as V1 and keeps its colour member adding.
    auto* added = dynamic_cast<QVChannel*>(v1->addChannel(&opacity()));
    added->setValue(kCMTimeZero, -0.5);
    // Keeps the other two behaviours out of the file. customOf returns the first Custom behaviour
    // it meets, and the current one was added before the V1.
    current->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
    v2->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
    QVDocument& reopened = read(save(*_document));
    QVGenericBehavior* loaded = customOf(reopened);
    ASSERT_NE(dynamic_cast<QVGenericBehaviorV1*>(loaded), nullptr);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVElement*>(firstLayer(reopened))->getOpacityChannel().getValueAsDouble(frame(1)), 0.5);
}

TEST_F(GenericBehaviorTest, TheOlderClassesCopyAnyCustomBehaviourIntoTheirOwnClass)
{
    // Each older class's factory copies a Custom behaviour of the family,
    // whichever class the source has, into its own class with the source's
    // parameters; anything else is refused as a bad cast.
    QVGenericBehavior* current = custom(0, 100);
    dynamic_cast<QVChannel*>(current->addChannel(&opacity()))->setValue(kCMTimeZero, -0.25);
    QVGenericBehavior* v1 = custom(0, 100, QVGenericBehaviorV1_Factory::_instance);
    QVGenericBehavior* v2 = custom(0, 100, QVGenericBehaviorV2_Factory::_instance);
    // Three sources and two factories give six pairs, including copies from the newer class to the
    // older ones and copies within the same class. The current behaviour has one parameter and the
    // other two have none, so the empty case is covered as well.
    for (QVGenericBehavior* source : {current, v1, v2}) {
        std::unique_ptr<QVBehavior> asV2(QVGenericBehaviorV2_Factory::_instance->createBehaviorCopy(source, 0));
        std::unique_ptr<QVBehavior> asV1(QVGenericBehaviorV1_Factory::_instance->createBehaviorCopy(source, 0));
        auto* two = dynamic_cast<QVGenericBehaviorV2*>(asV2.get());
        ASSERT_NE(two, nullptr) << source->getName().toUTF8();
        EXPECT_EQ(dynamic_cast<QVGenericBehaviorV1*>(two), nullptr) << "a V2, not a V1";
        ASSERT_NE(dynamic_cast<QVGenericBehaviorV1*>(asV1.get()), nullptr);
        EXPECT_EQ(two->getRootChannel()->getNumberOfChildren(), source->getRootChannel()->getNumberOfChildren());
        EXPECT_EQ(asV1->getRootChannel()->getNumberOfChildren(), source->getRootChannel()->getNumberOfChildren());
        // The copy belongs to the factory that made it, whatever the source's:
        // it is written and recognised as a behaviour of its own class.
        EXPECT_EQ(two->getFactory(), QVGenericBehaviorV2_Factory::_instance) << source->getName().toUTF8();
        EXPECT_EQ(asV1->getFactory(), QVGenericBehaviorV1_Factory::_instance) << source->getName().toUTF8();
    }
    std::unique_ptr<QVBehavior> fromCurrent(QVGenericBehaviorV1_Factory::_instance->createBehaviorCopy(current, 0));
    ASSERT_EQ(fromCurrent->getRootChannel()->getNumberOfChildren(), 1u);
    // The copy is on no node, so the value is read from its own parameter and not through a
    // target. This shows that the value was copied, beyond the number of channels checked above.
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel*>(fromCurrent->getRootChannel()->getChild(0))->getValueAsDouble(kCMTimeZero),
                     -0.25);
    // A null source gives a null result, whereas a behaviour of another family throws. Callers
    // have to handle the two cases differently.
    EXPECT_EQ(QVGenericBehaviorV1_Factory::_instance->createBehaviorCopy(nullptr, 0), nullptr);
    std::unique_ptr<QVBehavior> ramp(QVRampBehavior_Factory::_instance->createBehavior(KWString("Ramp"), 0));
    EXPECT_THROW(QVGenericBehaviorV2_Factory::_instance->createBehaviorCopy(ramp.get(), 0), std::bad_cast);
    EXPECT_THROW(QVGenericBehaviorV1_Factory::_instance->createBehaviorCopy(ramp.get(), 0), std::bad_cast);
}

TEST_F(GenericBehaviorTest, AParameterWhoseTargetIsGoneKeepsItsReferenceInTheFile)
{
    auto* effect = new QVEffect(nullptr, KWString("Fx"), 0);
    layer()->addEffect(effect, nullptr);
    auto* amount = new QVChannelDouble(0.25, KWString("Amount"), effect->getRootChannel(), 300, 0);
    QVGenericBehavior* b = custom(0, 100);
    b->addChannel(amount);
    dynamic_cast<QVChannel*>(b->addChannel(&opacity()))->setValue(kCMTimeZero, -0.5);
    // Here the layer performs the whole deletion itself, with no separate calls to the behaviours.
    // The pending reference shows that they were told all the same.
    ASSERT_TRUE(layer()->deleteThis(effect->getRootChannel()));
    EXPECT_EQ(b->getPendingRefs().size(), 1u);
    const std::string text = save(*_document);
    const std::string element = customElement(text);
    std::size_t count = 0;
    for (std::size_t at = element.find("<affecting"); at != std::string::npos; at = element.find("<affecting", at + 1))
        ++count;
    // Both references must be in the file, even the one whose filter is gone. Without it the
    // reader would meet one reference and two parameters, and could give the opacity's target to
    // the parameter of the deleted filter.
    EXPECT_EQ(count, 2u) << element;
    QVDocument& reopened = read(text);
    QVGenericBehavior* loaded = customOf(reopened);
    ASSERT_NE(loaded, nullptr);
    // The parameter of the deleted filter is dropped; the other stays paired.
    ASSERT_EQ(loaded->getRootChannel()->getNumberOfChildren(), 1u);
    auto& readOpacity = dynamic_cast<QVElement*>(firstLayer(reopened))->getOpacityChannel();
    EXPECT_EQ(loaded->getTargetOf(loaded->getRootChannel()->getChild(0)), &readOpacity);
    // 1 - 0.5: the surviving parameter kept its own value as well as its own target, although the
    // one in front of it was dropped.
    EXPECT_DOUBLE_EQ(readOpacity.getValueAsDouble(frame(1)), 0.5);
}

} // namespace
} // namespace bhparamtest
