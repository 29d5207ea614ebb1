// The effect base: activity in time, ownership and the input chain, where an
// effect may go, copies and the default version.

#include "EffectTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVVxFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWRect.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <memory>
#include <paramlink/QVChannelObjectRootBase.h>

namespace {

// Gives each test a document whose scene runs at 25 frames per second and holds one layer. Effects
// added to that layer are not deleted by the tests, while effects that stay loose are held in a
// unique_ptr.
class QVEffectTest : public fxtest::EffectTest {
protected:
    QVEffectTest()
    {
        _scene = _document.getScene();
        // The frame rate must match the default time scale of fxFrames, or the frame numbers in
        // the tests would no longer fall on the scene's frames.
        _scene->getSettings().setFrameRate(25, false);
        _layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
    }

    // Returns a bare pointer that the caller must hand to a node or wrap in a unique_ptr. The
    // check inside is an EXPECT because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    QVEffect* makeEffect(const char* name)
    {
        QVEffect* effect = _app.createEffect(fxtest::classOf("QVPrimatteRT_Factory"), KWString(name), 0);
        EXPECT_NE(effect, nullptr);
        return effect;
    }

    QVDocument _document{false};
    // Plain pointers into the document above; the fixture does not free them.
    QVScene* _scene = nullptr;
    QVSceneNode* _layer = nullptr;
};

// Frame n at the default scale is n/25 s. Another scale reaches between frames: fxFrames(29, 50)
// is 0.58 s, which is frame 14.5 at 25 frames per second.
CMTime fxFrames(std::int64_t n, std::int32_t perSecond = 25) { return CMTimeMake(n, perSecond); }

// The extent starts at frame 10 and lasts 5 frames, from 0.4 s up to but not including 0.6 s.
// Frame 14 is therefore the last active one, a time halfway to frame 15 still counts, and frame 15
// itself does not.
TEST_F(QVEffectTest, ActiveOnTheFramesOfItsExtentOnly)
{
    QVEffect* effect = makeEffect("Key");
    _layer->addEffect(effect, nullptr);
    effect->getRootChannel()->setTimeExtent(KWTimeRange{fxFrames(10), fxFrames(5)}, true);
    const struct {
        const char* what;
        CMTime t;
        bool active;
    } cases[] = {
        {"frame 9", fxFrames(9), false},
        {"frame 10", fxFrames(10), true},
        {"frame 12", fxFrames(12), true},
        {"frame 14", fxFrames(14), true},
        {"half a frame after 14", fxFrames(29, 50), true},
        {"frame 15", fxFrames(15), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effect->isActiveAtTime(c.t, false, true, true), c.active) << c.what;
}

TEST_F(QVEffectTest, SwitchingOffTheOwnersEffectsLeavesTheirOwnStateAlone)
{
    QVEffect* effect = makeEffect("Key");
    _layer->addEffect(effect, nullptr);
    ASSERT_TRUE(_layer->hasEnabledEffects());
    // The flag is added to those already set, so the layer's other flags stay as they were.
    _layer->setFlags(_layer->getFlags() | kQVSceneNodeEffectsOff);
    EXPECT_FALSE(effect->isActiveAtTime(kCMTimeZero));
    // The effect's own enabled state is asked apart from its owner's: it stays true, while
    // isActiveAtTime and the layer's hasEnabledEffects both turn false. Switching the layer's
    // effects on again therefore need not restore anything in the effects.
    EXPECT_TRUE(effect->isEnabled(false, true));
    EXPECT_FALSE(_layer->hasEnabledEffects());
}

// With no scene, a time as late as frame 1000 does not make the effect inactive; what decides is
// whether it is enabled, and the last call shows that even this can be left out. No node takes the
// effect, so the test owns it.
TEST_F(QVEffectTest, AnEffectInNoSceneIsActiveWhenEnabled)
{
    std::unique_ptr<QVEffect> effect(makeEffect("Loose"));
    EXPECT_TRUE(effect->isActiveAtTime(fxFrames(1000)));
    effect->disable(false);
    EXPECT_FALSE(effect->isActiveAtTime(fxFrames(1000)));
    EXPECT_TRUE(effect->isActiveAtTime(fxFrames(1000), false, false, false)) << "the enable test may be skipped";
}

// Inserting before null appends, so the list reads First, Second. The image runs the other way:
// the layer feeds Second, which feeds First. The front of the list is thus the last step in the
// chain.
TEST_F(QVEffectTest, TheLastEffectFiltersTheNodeAndDetachingClearsOwnerAndInput)
{
    QVEffect* first = makeEffect("First");
    QVEffect* second = makeEffect("Second");
    _layer->insertEffectBefore(first, nullptr);
    _layer->insertEffectBefore(second, nullptr);
    ASSERT_EQ(_layer->getEffects().front(), first);
    EXPECT_EQ(second->getInput(), dynamic_cast<QVImageNode*>(_layer));
    EXPECT_EQ(first->getInput(), static_cast<QVImageNode*>(second));
    EXPECT_EQ(first->getOwner(), _layer);

    // Taking out the effect in the middle of the chain must relink its neighbour: First now reads
    // straight from the layer. The removed effect is not destroyed, and the lines below go on
    // using it.
    _layer->removeEffect(second);
    EXPECT_EQ(first->getInput(), dynamic_cast<QVImageNode*>(_layer));
    // Undo keeps removed effects while the node may die: they name nothing.
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(second->getInput(), nullptr);
    EXPECT_EQ(second->getScene(), nullptr);

    // It can go onto another node later, and dies without the old one.
    QVSceneNode* other = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Other"), 0);
    _scene->addRootNodeBefore(other, nullptr);
    // Being added again must set owner and input anew, to the other layer, with nothing left over
    // from the first one.
    other->addEffect(second, nullptr);
    EXPECT_EQ(second->getOwner(), other);
    EXPECT_EQ(second->getInput(), dynamic_cast<QVImageNode*>(other));
}

// An effect that does not change the bounds passes on those of its input's
// image: the last effect's input is the element itself, whose bounds with
// effects begin at the first effect again, so it takes the element's own
// image bounds (without effects), not its bounds with them.
TEST_F(QVEffectTest, EffectsThatKeepTheBoundsGiveTheElementsOwnImageBounds)
{
    auto* solid =
        dynamic_cast<QVElement*>(_app.createSceneNode(fxtest::classOf("QVImageElement_Factory"), KWString("Image"), 0));
    ASSERT_NE(solid, nullptr);
    _scene->addRootNodeBefore(solid, nullptr);
    QVRenderState state;
    KWRect<double> plain;
    // Taken before any effect is added, so it serves as the reference for both later measurements.
    solid->getBounds(&plain, state);
    // Effects of the base class, which keep their input's bounds.
    QVFactory* plainEffects = _app.factories->findFactory(fxtest::classOf("QVEffect_Factory"));
    ASSERT_NE(plainEffects, nullptr);
    auto* first = new QVEffect(plainEffects, KWString("First"), 0);
    auto* second = new QVEffect(plainEffects, KWString("Second"), 0);
    solid->insertEffectBefore(first, nullptr);
    solid->insertEffectBefore(second, nullptr);
    // Second stands last in the list, so its input is the element. If it asked the element for
    // bounds with effects, the question would go to First, on to Second and back to the element
    // without end.
    ASSERT_EQ(second->getInput(), dynamic_cast<QVImageNode*>(solid));
    KWRect<double> withEffects;
    solid->getBounds(&withEffects, state);
    EXPECT_EQ(withEffects, plain);
    KWRect<double> last;
    // Asks the end of the chain directly, not by way of the element, so the step from effect to
    // element is checked on its own.
    second->getBounds(&last, state);
    EXPECT_EQ(last, plain);
}

// One effect is tried against every kind of node. canAddToSceneNode only answers and adds nothing,
// so each node is still owned by the test and can be dropped after its turn.
TEST_F(QVEffectTest, WhereAnEffectMayGo)
{
    const struct {
        const char* factory;
        bool allowed;
    } cases[] = {
        {"QVLayer_Factory", true},          {"QVGroup_Factory", true},
        {"QVImageElement_Factory", true},   {"QVSolid_Factory", true},
        {"QVFootage_Factory", false},       {"QVFootageLayer_Factory", false},
        {"QVAudioLayer_Factory", false},    {"QVAudioTrack_Factory", false},
        {"QVCamera_Factory", false},        {"QVLight_Factory", false},
        {"QVRig_Factory", false},
    };
    std::unique_ptr<QVEffect> effect(makeEffect("Key"));
    for (const auto& c : cases) {
        std::unique_ptr<QVSceneNode> node(_app.createSceneNode(fxtest::classOf(c.factory), KWString("Node"), 0));
        ASSERT_NE(node, nullptr) << c.factory;
        EXPECT_EQ(effect->canAddToSceneNode(node.get()), c.allowed) << c.factory;
    }
    // A node without a factory cannot show what kind it is and must be refused, as must a null
    // node.
    QVSceneNode bare(nullptr, KWString("No factory"), 0);
    EXPECT_FALSE(effect->canAddToSceneNode(&bare));
    EXPECT_FALSE(effect->canAddToSceneNode(nullptr));
}

TEST_F(QVEffectTest, CopiesKeepTheIDUnlessAskedForANewOne)
{
    std::unique_ptr<QVEffect> effect(makeEffect("Key"));
    EXPECT_DOUBLE_EQ(effect->getVersion(), 5.0);
    // createEffectCopy belongs to the effect factory, so the factory the effect returns has to be
    // cast to that type first.
    auto* factory = dynamic_cast<QVEffectFactory*>(effect->getFactory());
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<QVEffect> same(factory->createEffectCopy(effect.get(), 0));
    std::unique_ptr<QVEffect> fresh(factory->createEffectCopy(effect.get(), kQVCopyNewID));
    ASSERT_NE(same, nullptr);
    ASSERT_NE(fresh, nullptr);
    // Without the flag the copy carries the same instance ID as its source, so the two cannot be
    // told apart by ID. Code that wants both in use side by side has to pass kQVCopyNewID.
    EXPECT_EQ(same->getInstanceID(), effect->getInstanceID());
    EXPECT_NE(fresh->getInstanceID(), effect->getInstanceID());
    EXPECT_EQ(same->getOwner(), nullptr);
    EXPECT_EQ(same->getInput(), nullptr);
}

TEST_F(QVEffectTest, DeselectingClearsBothSelectionFlags)
{
    QVEffect* effect = makeEffect("Key");
    _layer->addEffect(effect, nullptr);
    effect->select();
    // The second flag is set by hand so that deselect has both to clear; a version that cleared
    // only the plain selection would fail at the check of this flag.
    effect->getRootChannel()->setFlag(kQVChannelFlagLastSelected);
    ASSERT_TRUE(effect->isSelected());
    effect->deselect();
    EXPECT_FALSE(effect->isSelected());
    EXPECT_FALSE(effect->getRootChannel()->testFlag(kQVChannelFlagLastSelected));
    EXPECT_FALSE(effect->isAnyParentSelected());
    // Sets the flag on the layer's root channel and leaves the effect unselected:
    // isAnyParentSelected answers for the owner, not for the effect itself.
    _layer->getRootChannel()->setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(effect->isAnyParentSelected());
}

} // namespace

namespace {

TEST_F(QVEffectTest, OneFrameLongDirtiesItsOwnerAndIsDeletedThroughIt)
{
    QVEffect* effect = makeEffect("Key");
    std::unique_ptr<QVEffect> loose(makeEffect("Loose"));
    // The natural duration is one frame of the scene, so an effect in no scene has no frame to
    // measure by and gives zero. Once on the layer it gives 1/25 s.
    EXPECT_EQ(CMTimeCompare(loose->getNaturalDuration(), kCMTimeZero), 0) << "no scene";
    _layer->addEffect(effect, nullptr);
    EXPECT_EQ(CMTimeCompare(effect->getNaturalDuration(), CMTimeMake(1, 25)), 0);

    KWHashWriteStream hashStream;
    QVObjectList visited;
    // The layer's hash is worked out first so that it counts as valid. Otherwise it could already
    // be stale before dirty() is called, and the check after it would prove nothing.
    _layer->getStaticHash(hashStream, visited);
    ASSERT_FALSE(_layer->areStaticHashesInvalid());
    effect->dirty();
    EXPECT_TRUE(_layer->areStaticHashesInvalid()) << "the owner's state hash goes stale too";

    // A null channel is refused and leaves the effect in place. Given its own root channel, the
    // effect is taken off its owner, and the pointer is not used after that.
    EXPECT_FALSE(effect->deleteThis(nullptr));
    EXPECT_TRUE(effect->deleteThis(effect->getRootChannel()));
    EXPECT_TRUE(_layer->getEffects().empty());
}

/// The effect's state hash at a frame, visited afresh.
KWHash128 fxStateHashAt(QVEffect& effect, std::int64_t frame)
{
    QVRenderParams params;
    params.setTime(fxFrames(frame));
    KWHashWriteStream stream;
    QVObjectList visited;
    return effect.getHashForState(stream, params, visited);
}

// Looks at the direct children only, not inside nested folders. The result is null when no child
// has the ID, and also when the child that has it is not a QVChannel, so callers must check it
// before use.
QVChannel* fxChannelWithID(QVChannelFolder& folder, std::uint32_t id)
{
    for (std::size_t i = 0; i < folder.getNumberOfChildren(); ++i)
        if (QVChannelBase* child = folder.getChild(i); child && child->getID() == id)
            return dynamic_cast<QVChannel*>(child);
    return nullptr;
}

TEST_F(QVEffectTest, StateHashHoldsActivityAnimatedValuesAndTimeOffset)
{
    QVEffect* effect = makeEffect("Key");
    _layer->addEffect(effect, nullptr);
    // Forty frames from frame 10 make frames 10 to 49 active. Of the frames compared below only
    // frame 5 lies outside.
    effect->getRootChannel()->setTimeExtent(KWTimeRange{fxFrames(10), fxFrames(40)}, true);
    QVChannel* mix = fxChannelWithID(*effect->getRootChannel(), 10001);
    ASSERT_NE(mix, nullptr) << "the mix slider";
    mix->addKeypointAt(fxFrames(0));
    // The second key, at frame 20, makes the mix move between frames 0 and 20 and hold 0.25 from
    // there on. Frame 12 therefore falls within the movement, while frames 25, 30, 32 and 35 all
    // see the held value.
    mix->setValueAndIgnoreRecordOption(fxFrames(20), 0.25);
    ASSERT_TRUE(mix->isAnimated());

    // The last case matters as much as the differing ones: frames 32 and 35 give equal hashes, so
    // the time itself is not part of the state. If it were, every frame would look changed even
    // when nothing about the effect had.
    const struct {
        const char* what;
        std::int64_t a, b;
        bool equal;
    } cases[] = {
        {"inactive (frame 5) against active (frame 12)", 5, 12, false},
        {"the mix animates between frames 12 and 25", 12, 25, false},
        {"the same frame twice", 12, 12, true},
        {"both past the last key, where the mix holds", 32, 35, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fxStateHashAt(*effect, c.a) == fxStateHashAt(*effect, c.b), c.equal) << c.what;

    // The time offset enters on its own: with local time one frame later
    // (frame 30 stays active and past the last key, where the mix holds),
    // the state at that frame changes.
    const KWHash128 before = fxStateHashAt(*effect, 30);
    // Frame 30 now maps to a neighbouring local frame, still beyond the last key at frame 20, so
    // activity and mix are the same as before. Only the offset is left to account for a different
    // hash.
    effect->getRootChannel()->setTimeOffset(fxFrames(1), true);
    effect->dirty();
    EXPECT_NE(fxStateHashAt(*effect, 30), before);
}

// The static hash is a sum along the input chain. For First it comes to First's body, plus
// Second's body, plus the layer's hash without effects. Each walk gets a visited list of its own,
// so nothing recorded by one carries over into the next.
TEST_F(QVEffectTest, StaticHashHoldsTheBodyAndTheInputChain)
{
    QVEffect* first = makeEffect("First");
    QVEffect* second = makeEffect("Second");
    _layer->addEffect(first, nullptr);
    _layer->insertEffectBefore(second, nullptr);
    ASSERT_EQ(second->getInput(), dynamic_cast<QVImageNode*>(_layer));
    ASSERT_EQ(first->getInput(), static_cast<QVImageNode*>(second));

    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 secondHash = second->getStaticHash(stream, visited);
    QVObjectList none;
    // The part without effects is needed because the layer's full hash takes in the effects
    // themselves; using that here would count them again.
    const KWHash128 ownerWithout = _layer->getStaticHashWithoutEffects(stream, none);
    // The second effect filters the layer: its hash is its body plus the
    // layer's without effects; the first adds the second's on top.
    KWHashWriteStream body;
    second->writeBody(body, false, false, true);
    EXPECT_EQ(secondHash, body.getHash() + ownerWithout);
    KWHashWriteStream firstBody;
    // The three flags must be the same as in the call for Second, since they select the body that
    // the static hash takes in. With other flags the sums need not match.
    first->writeBody(firstBody, false, false, true);
    QVObjectList again;
    EXPECT_EQ(first->getStaticHash(stream, again), firstBody.getHash() + secondHash);

    // A change of the input's parameters reaches the effect that filters it.
    QVChannel* mix = fxChannelWithID(*second->getRootChannel(), 10001);
    ASSERT_NE(mix, nullptr);
    mix->setInitialValue(0.5, true);
    second->dirty();
    first->dirty();
    QVObjectList fresh;
    // Both parts of the sum date from before the change, and only Second's mix was altered. A
    // different result for First therefore means that the change came to it through its input.
    EXPECT_NE(first->getStaticHash(stream, fresh), firstBody.getHash() + secondHash);
}

/// An effect with one layer reference among its parameters.
class ReferencingEffect : public QVEffect {
public:
    // The channels are hung under the effect's root channel, with IDs 1 and 2, which must differ
    // within that folder. The effect has no factory, so it can be built without the plug-in host.
    ReferencingEffect() : QVEffect(nullptr, KWString("Displace"), 0)
    {
        _amount = new QVChannelDouble(1.0, KWString("Amount"), getRootChannel(), 1, 0);
        _map = new QVChanSceneNodeRef(KWString("Map"), getRootChannel(), 2, 0);
    }
    QVChannelBase* amount() const { return _amount; }
    QVChanSceneNodeRef* map() const { return _map; }

private:
    // Kept only so that the tests can reach the channels; the class does not delete them.
    QVChannelDouble* _amount;
    QVChanSceneNodeRef* _map;
};

// First asks what a drop would do, then performs one and undoes it. The test uses a document of
// its own instead of the fixture's, because it needs its undo manager and its notifications.
TEST_F(QVEffectTest, ALayerDroppedOnTheEffectFillsItsReferenceAsOneUndoStep)
{
    rt::ManualLoop loop;
    // The installed loop is a local object, so it must be uninstalled before the test returns.
    // Work posted to it runs only when runUntilIdle is called, which lets the test choose when
    // that happens.
    rt::MainLoop::install(&loop);
    auto windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& document = *windowDocument->getDocument();
    QVScene& scene = *document.getScene();
    scene.getSettings().setFrameRate(25, false);
    QVApplication* app = &_app;
    QVSceneNode* holder = app->createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Holder"), 0);
    QVSceneNode* dropped = app->createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Dropped"), 0);
    scene.addRootNodeBefore(holder, nullptr);
    scene.addRootNodeBefore(dropped, nullptr);
    auto* effect = new ReferencingEffect;
    holder->addEffect(effect, nullptr);
    QVChannelBase* root = effect->getRootChannel();
    QVEffect* other = app->createEffect(fxtest::classOf("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(other, nullptr);
    // This effect is only offered as something to drag and joins no node, so the test has to free
    // it.
    std::unique_ptr<QVEffect> otherOwned(other);

    // With owners set, the expected answer is not written down but fetched by putting the same
    // question to the layer. The case then holds whatever the layer's own rule is, and the value
    // in own is overwritten.
    struct Case {
        const char* what;
        QVFactoryBase* source;
        QVChannelBase* target;
        std::uint32_t position;
        std::uint32_t count;
        bool owners; // the owner's answer, else the effect's own
        std::uint32_t own;
    };
    const Case cases[] = {
        {"a layer onto the row: a link into the reference", dropped, root, 1, 1, false, 8},
        {"a layer onto a parameter: nothing", dropped, effect->amount(), 1, 1, false, 0},
        {"a layer at another position: the owner answers", dropped, root, 3, 1, true, 0},
        {"two layers: the owner answers", dropped, root, 1, 2, true, 0},
        {"another effect: refused", other, root, 3, 1, false, 0},
    };
    for (const Case& c : cases) {
        // 77 is none of the written-down answers, so a call that leaves the operation untouched
        // shows up as a failure instead of passing by chance as 0.
        std::uint32_t op = 77;
        std::uint32_t position = c.position;
        effect->allowDrag(c.source, c.target, 0xFF, &op, &position, c.count);
        std::uint32_t expected = c.own;
        if (c.owners) {
            // The position is passed by address and may be changed by the call, so the owner gets
            // a fresh copy of the original value.
            std::uint32_t ownerPosition = c.position;
            holder->allowDrag(c.source, c.target, 0xFF, &expected, &ownerPosition, c.count);
        }
        EXPECT_EQ(op, expected) << c.what;
    }
    // Dropped on a parameter, the layer goes to the owner: the reference
    // stays empty.
    effect->performDragOperation(dropped, effect->amount(), 8, 1, 1, 0, kCMTimeZero);
    EXPECT_EQ(effect->map()->getObjectID(), 0u);

    QVNotificationManager* notices = document.getNotificationManager();
    ASSERT_NE(notices, nullptr);
    // Deals with the notices left over from the set-up, so that the pending flags read after the
    // drop speak of the drop alone.
    notices->processNotifications();
    // Operation 8 is the link that allowDrag offered for this same target, position and count. The
    // reference then holds the instance ID of the dropped layer; 0 stands for an empty reference.
    ASSERT_TRUE(effect->performDragOperation(dropped, root, 8, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(effect->map()->getObjectID(), dropped->getInstanceID());
    EXPECT_TRUE(notices->getPendingFlags() & 8u);
    rt::UndoManager* undo = document.getUndoManager();
    ASSERT_NE(undo, nullptr);
    // Lets the work that the drop put off to the loop run before the undo manager is asked. The
    // single undo after it must empty the reference completely.
    loop.runUntilIdle();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    loop.runUntilIdle();
    EXPECT_EQ(effect->map()->getObjectID(), 0u) << "undone in one step";
    // The document goes first, while the loop is still installed, so anything it does with the
    // main loop on the way out still finds one.
    windowDocument.reset();
    rt::MainLoop::install(nullptr);
}

TEST_F(QVEffectTest, PasteEntriesNameTheEffectAndTheChannel)
{
    auto* effect = new ReferencingEffect;
    _layer->addEffect(effect, nullptr);
    // Without a channel there is nothing to name, so no entry is made and callers must be ready
    // for null.
    EXPECT_EQ(effect->getPasteEntry(nullptr), nullptr);
    struct Case {
        const char* what;
        QVChannelBase* channel;
        KWSerializer* serializer;
    };
    // Both entries name the effect as their object; they differ in the serializer. The root
    // channel stands for the whole effect and brings the effect's serializer, while a single
    // parameter brings that of its channel.
    const Case cases[] = {
        {"the effect's row", effect->getRootChannel(), effect->getSerializer()},
        {"one parameter", effect->amount(), effect->amount()->getSerializer()},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVPasteEntry> entry(effect->getPasteEntry(c.channel));
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->getObject(), static_cast<QVFactoryBase*>(effect)) << c.what;
        EXPECT_EQ(entry->getSerializer(), c.serializer) << c.what;
        ASSERT_TRUE(entry->hasChannelRef()) << c.what;
        // The reference is built relative to the effect's root channel, so even the row's entry
        // has one: the root seen from itself.
        EXPECT_EQ(entry->getChannelRef(), QVChannelRef(c.channel, effect->getRootChannel())) << c.what;
        EXPECT_EQ(entry->getFlags(), 0u) << c.what;
    }
}

// --- Render hooks -----------------------------------------------------------------------------

/// An image node an effect filters, with answers of its own.
class EffectInputNode : public QVImageNode {
public:
    // These answers are all unlike what an effect says without input, such as a resolution of 1 by
    // 1, so a value that is passed through cannot be mistaken for a default.
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(1, 2, 3, 4); }
    void getResolution(double& x, double& y) override
    {
        x = 0.5;
        y = 0.25;
    }
    bool areEffectsAppliedInScreenSpace() override { return true; }
    KWColorSpaceHandle getWorkingColorSpace() const override { return KWColorSpaceHandle(); }
    double getBlendingGamma() const override { return 1.0; }
};

// Position independence is fixed to true and time independence can be switched by the test, so one
// condition can be changed while the other is held.
class PositionIndependentEffect : public QVEffect {
public:
    PositionIndependentEffect() : QVEffect(nullptr, KWString("Moves"), 0) {}
    bool isPositionIndependent(const CMTime&) override { return true; }
    bool isTimeIndependent() override { return timeIndependent; }
    bool timeIndependent = true;
};

TEST(QVEffectRenderHooks, BaseAnswersWithAndWithoutInput)
{
    QVEffect effect(nullptr, KWString("Base"), 0);
    const QVRenderState state;
    // The starting values show what is written and what is left alone. Without input, getBounds
    // sets width and height to -1 and keeps x and y, so 7, 8, 9, 10 becomes 7, 8, -1, -1.
    KWRect<double> rect(7, 8, 9, 10);
    effect.getBounds(&rect, state);
    EXPECT_EQ(std::vector<double>({rect.x, rect.y, rect.width, rect.height}), std::vector<double>({7, 8, -1, -1}));
    // Starts away from zero, so the zeros expected below must have been written by the call. The
    // negative bounds of an effect without input do not show through as dimensions.
    float width = 5, height = 5;
    effect.getDimensions(&width, &height, state);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
    double rx = 0, ry = 0;
    effect.getResolution(rx, ry);
    EXPECT_EQ(rx, 1.0);
    EXPECT_EQ(ry, 1.0);
    EXPECT_FALSE(effect.areEffectsAppliedInScreenSpace());

    EffectInputNode input;
    effect.setInput(&input);
    effect.getBounds(&rect, state);
    EXPECT_EQ(std::vector<double>({rect.x, rect.y, rect.width, rect.height}), std::vector<double>({1, 2, 3, 4}));
    // With an input, the dimensions are the width and height of its bounds: 1, 2, 3, 4 gives 3 by
    // 4.
    effect.getDimensions(&width, &height, state);
    EXPECT_EQ(width, 3.0f);
    EXPECT_EQ(height, 4.0f);
    effect.getResolution(rx, ry);
    EXPECT_EQ(rx, 0.5);
    EXPECT_EQ(ry, 0.25);
    EXPECT_TRUE(effect.areEffectsAppliedInScreenSpace());
}

TEST(QVEffectRenderHooks, AnEffectDrawsNothingOfItsOwn)
{
    QVEffect effect(nullptr, KWString("Base"), 0);
    const QVRenderParams params;
    const CMTime t = CMTimeMake(3, 25);
    EXPECT_EQ(effect.process(params), 2);
    EXPECT_TRUE(effect.shouldDrawOSCBounds());
    EXPECT_TRUE(effect.isConnectionValid());
    EXPECT_FALSE(effect.doesTransformFromLocalToScreenSpace());
    EXPECT_FALSE(effect.createNewVantrixNode(params));
    EXPECT_FALSE(effect.isPixelIndependent(t));
    EXPECT_FALSE(effect.isPositionIndependent(t));
    // The base class is independent of time but not of position, which is why
    // canBeAppliedToChildren is false for it below.
    EXPECT_TRUE(effect.isTimeIndependent());
    EXPECT_FALSE(effect.doesSupportLargeRenderScale(t));
    EXPECT_FALSE(effect.getBlendOptions(params));
    EXPECT_FALSE(effect.canBeAppliedToChildren(t));
    const VxRenderParameters renderer;
    VxAgent agent(renderer, true);
    QVRenderParams mutableParams;
    // An empty image source goes in and an empty result comes back: the base class has no image of
    // its own to offer and does not need a valid source to say so.
    EXPECT_FALSE(effect.getNimbrel(agent, KWPtr<VxImageSource>(), t, mutableParams));
}

TEST(QVEffectRenderHooks, PushedDownToChildrenWhenPositionAndTimeIndependent)
{
    PositionIndependentEffect effect;
    EXPECT_TRUE(effect.canBeAppliedToChildren(kCMTimeZero));
    // Flips just the one condition. Here position alone is not enough, and the base class, which
    // has only time independence, is refused too, so both are needed.
    effect.timeIndependent = false;
    EXPECT_FALSE(effect.canBeAppliedToChildren(kCMTimeZero));
}

} // namespace
