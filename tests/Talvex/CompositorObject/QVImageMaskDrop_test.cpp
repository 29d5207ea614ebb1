// Dropping an object onto an image mask makes it the mask's source, with one
// undo step; an object whose render would lead back to the mask is refused.

#include "Talvex/CompositorObject/ElementTestSupport.h"
#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <gtest/gtest.h>

#include <string>

namespace qvcommandtest {
namespace {

class QVImageMaskDropTest : public SceneCommandTest {
protected:
    QVRotoshape* addShape(QVGroup* layer, const char* name)
    {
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
    n->getSourceChannel().getImage().setObjectID(a->getInstanceID());
    QVChannelBase* root = m->getRootChannel();

    struct Case {
        QVSceneNode* dragged;
        bool allowed;
        const char* what;
    };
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
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps);

    // Dropped, D becomes the source and is switched off; undo and redo
    // bring the reference back and forth.
    EXPECT_TRUE(m->performDragOperation(d, root, 8, 1, 0, 0, kCMTimeZero));
    EXPECT_EQ(named(m), d->getInstanceID());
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
    undo().closeEventGroup();
    undo().undo();
    EXPECT_EQ(named(m), d->getInstanceID()) << "back to the first drop";
}

} // namespace
} // namespace qvcommandtest
