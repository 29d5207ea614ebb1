// Dropping an object onto an image mask makes it the mask's source, with one
// undo step, switched off once and the document told; an object whose render
// would lead back to the mask is refused, and other drops are the scene
// node's.

#include "Talvex/CompositorObject/ElementTestSupport.h"
#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <gtest/gtest.h>

#include <string>

namespace qvcommandtest {
namespace {

// Runs a drop onto an image mask through its two calls, allowDrag for the verdict and
// performDragOperation for the change, in the scene that the base fixture supplies. The helpers
// create shapes and masks through the application's factories and attach them, and named() reads
// back the object ID stored in the mask, so the tests compare state as well as return values. The
// undo checks close the event group first, so that what a drop recorded counts as a finished step.
class QVImageMaskDropTest : public SceneCommandTest {
protected:
    QVRotoshape* addShape(QVGroup* layer, const char* name)
    {
        // The factory call returns a more general type, so the cast gives the concrete one and
        // yields null, caught below, if the class is wrong.
        auto* shape = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(elementtest::classOf("QVRotoshape_Factory"), KWString(name), 0));
        EXPECT_NE(shape, nullptr) << name;
        layer->addDescendantBefore(shape, nullptr);
        return shape;
    }
    QVImageMask* addImageMask(QVSceneNode* owner, const char* name)
    {
        auto* mask = dynamic_cast<QVImageMask*>(
            _app.createSceneNode(elementtest::classOf("QVImageMask_Factory"), KWString(name), 0));
        EXPECT_NE(mask, nullptr) << name;
        owner->addMaskBefore(mask, nullptr);
        return mask;
    }
    // Reads the stored object ID at time zero; 0 means that no source is named. The channel is
    // read directly because getMaskSource resolves the source, which can switch it off and disturb
    // the tests' enabled checks.
    static std::uint32_t named(QVImageMask* mask)
    {
        return static_cast<std::uint32_t>(mask->getSourceChannel().getImage().getValueAsInt(kCMTimeZero));
    }
};

TEST_F(QVImageMaskDropTest, AnObjectDroppedOnTheMaskBecomesItsSourceUnlessItLeadsBack)
{
    // A layer holding the owner A with image mask M, a plain shape B, and C
    // whose own image mask shows A; a second layer holds only D.
    QVGroup* layer = make<QVGroup>(kLayerClass, "Layer");
    scene->addRootNode(layer);
    QVGroup* other = make<QVGroup>(kLayerClass, "Other Layer");
    scene->addRootNode(other);
    QVRotoshape* a = addShape(layer, "A");
    QVRotoshape* b = addShape(layer, "B");
    QVRotoshape* c = addShape(layer, "C");
    QVRotoshape* d = addShape(other, "D");
    QVImageMask* m = addImageMask(a, "M");
    QVImageMask* n = addImageMask(c, "N");
    // This closes the indirect loop: if M showed C, drawing C would need N, N shows A, and A
    // carries M again.
    n->getSourceChannel().getImage().setObjectID(a->getInstanceID());
    QVChannelBase* root = m->getRootChannel();

    struct Case {
        QVSceneNode* dragged;
        bool allowed;
        const char* what;
    };
    // Each refused node has a path to M. The layer draws A, which carries M, so it is refused,
    // while the other layer holds just D and is accepted. A itself is accepted although it carries
    // M, because as a source it is drawn without its masks.
    const Case cases[] = {
        {b, true, "another shape"},
        {a, true, "the owner, drawn bare"},
        {other, true, "a layer that does not hold the owner"},
        {m, false, "the mask itself"},
        {layer, false, "the layer holding the owner, and so the mask"},
        {c, false, "a shape whose image mask shows the owner"},
        {n, false, "an image mask showing the owner"},
    };
    for (const Case& k : cases) {
        // Starting at 7 means that both outcomes must write the value: 8 when the drag is
        // accepted, 0 when it is refused.
        std::uint32_t operation = 7, kind = 0;
        EXPECT_EQ(m->allowDrag(k.dragged, root, 0xFF, &operation, &kind, 1), k.allowed) << k.what;
        EXPECT_EQ(operation, k.allowed ? 8u : 0u) << k.what;
        if (k.allowed) {
            EXPECT_EQ(kind, 1u) << k.what;
        }
        EXPECT_EQ(m->wouldLeadBack(k.dragged), !k.allowed) << k.what;
    }

    // A refused drop changes nothing and records nothing.
    const std::size_t steps = undo().undoCount();
    EXPECT_FALSE(m->performDragOperation(c, root, 8, 1, 0, 0, kCMTimeZero));
    EXPECT_EQ(named(m), 0u);
    EXPECT_TRUE(c->isEnabled());
    // Closing the group would turn anything recorded by the refused drop into a step, so an
    // unchanged count shows that nothing was recorded.
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps);

    // Dropped, D becomes the source and is switched off; undo and redo
    // bring the reference back and forth.
    EXPECT_TRUE(m->performDragOperation(d, root, 8, 1, 0, 0, kCMTimeZero));
    EXPECT_EQ(named(m), d->getInstanceID());
    // Checked before getMaskSource is called, since resolving can itself disable a source; in this
    // order the switching off is the drop's own work.
    EXPECT_FALSE(d->isEnabled());
    EXPECT_EQ(m->getMaskSource(), static_cast<QVImageNode*>(d));
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
    undo().undo();
    EXPECT_EQ(named(m), 0u) << "undone";
    undo().redo();
    EXPECT_EQ(named(m), d->getInstanceID()) << "redone";

    // A second drop over a named source is checked the same way.
    EXPECT_TRUE(m->performDragOperation(b, root, 8, 1, 0, 0, kCMTimeZero));
    EXPECT_EQ(named(m), b->getInstanceID());
    // With its own group closed, the second drop is undone by itself, so the mask returns to D and
    // not to 0.
    undo().closeEventGroup();
    undo().undo();
    EXPECT_EQ(named(m), d->getInstanceID()) << "back to the first drop";
}

TEST_F(QVImageMaskDropTest, ADroppedSourceIsSwitchedOffOnceAndTheDocumentIsTold)
{
    QVGroup* layer = make<QVGroup>(kLayerClass, "Layer");
    scene->addRootNode(layer);
    QVRotoshape* a = addShape(layer, "A");
    QVRotoshape* b = addShape(layer, "B");
    QVImageMask* m = addImageMask(a, "M");
    QVChannelBase* root = m->getRootChannel();
    QVDocument* document = scene->getDocument();
    ASSERT_NE(document, nullptr);
    QVNotificationManager* manager = document->getNotificationManager();
    ASSERT_NE(manager, nullptr) << "the document has no notification manager";
    // Gathers the flags with OR, so the bit is found whichever notify call brings it.
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned flags) override { all |= flags; }
    } seen;
    document->addCPPObserver(&seen, 0);
    // Delivers what building the scene left queued and then clears the collector, so that a bit
    // seen later comes from the drop.
    manager->processNotifications();
    seen.all = 0;

    EXPECT_TRUE(m->performDragOperation(b, root, 8, 1, 0, 0, kCMTimeZero));
    manager->processNotifications();
    EXPECT_EQ(seen.all & 0x8u, 0x8u) << "notification 8 reaches the document";
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(m->isSourceDisabled()) << "the drop counts as the source's disabling";

    // Switched on again by the user, the source stays on when the mask next
    // resolves it.
    b->enable();
    EXPECT_EQ(m->getMaskSource(), static_cast<QVImageNode*>(b));
    EXPECT_TRUE(b->isEnabled()) << "not switched off a second time";
    // The observer lives on this test's stack while the document belongs to the fixture's scene,
    // so it must be unregistered before it goes out of scope.
    document->removeCPPObserver(&seen);
}

TEST_F(QVImageMaskDropTest, OtherScenesAndTheMasksOwnChannelsFallBackToTheSceneNodesDrop)
{
    QVGroup* layer = make<QVGroup>(kLayerClass, "Layer");
    scene->addRootNode(layer);
    QVRotoshape* a = addShape(layer, "A");
    QVRotoshape* b = addShape(layer, "B");
    QVImageMask* m = addImageMask(a, "M");
    QVScene elsewhere(nullptr);
    QVGroup* stranger = make<QVGroup>(kLayerClass, "Stranger");
    elsewhere.addRootNode(stranger);
    QVChannelBase* root = m->getRootChannel();
    QVChannelBase* own = &m->getColorChannelChannel();

    struct Case {
        QVSceneNode* dragged;
        QVChannelBase* target;
        const char* what;
    };
    const Case cases[] = {
        {stranger, root, "a layer of another scene"},
        {b, own, "onto one of the mask's channels"},
    };
    for (const Case& k : cases) {
        // The kind is passed by pointer and could be read as well as written, so both starting
        // values are tried, each with separate copies for the two calls.
        for (std::uint32_t kindIn : {0u, 1u}) {
            std::uint32_t operation = 7, kind = kindIn;
            std::uint32_t baseOperation = 7, baseKind = kindIn;
            const bool allowed = m->allowDrag(k.dragged, k.target, 0xFF, &operation, &kind, 1);
            // The qualified call bypasses the mask's override, so the expected answer comes from
            // the base class itself and not from fixed numbers.
            const bool baseAllowed =
                m->QVSceneNode::allowDrag(k.dragged, k.target, 0xFF, &baseOperation, &baseKind, 1);
            EXPECT_EQ(allowed, baseAllowed) << k.what << " kind " << kindIn;
            EXPECT_EQ(operation, baseOperation) << k.what << " kind " << kindIn;
            EXPECT_EQ(kind, baseKind) << k.what << " kind " << kindIn;
            EXPECT_NE(operation, 8u) << k.what << ": never the source's replace";
        }
        // Both calls really attempt the drop, in no guaranteed order, so the checks that follow
        // cover their combined effect on the mask and the dragged node.
        EXPECT_EQ(m->performDragOperation(k.dragged, k.target, 8, 1, 0, 0, kCMTimeZero),
                  m->QVSceneNode::performDragOperation(k.dragged, k.target, 8, 1, 0, 0, kCMTimeZero))
            << k.what;
        EXPECT_EQ(named(m), 0u) << k.what << ": the source is not set";
        EXPECT_TRUE(k.dragged->isEnabled()) << k.what;
        EXPECT_FALSE(m->isSourceDisabled()) << k.what;
    }
    // A same-scene drop onto the mask offers the replace operation alone.
    std::uint32_t operation = 0, kind = 0;
    // The same shape B that was turned away on a channel gets 8 on the root channel, so the target
    // made the difference.
    EXPECT_TRUE(m->allowDrag(b, root, 0xFF, &operation, &kind, 1));
    EXPECT_EQ(operation, 8u);
}

} // namespace
} // namespace qvcommandtest
