// Edits made in the layers list: each column's click or value reaches the
// row's setter as one undo step, undone and redone with the saved project
// equal byte for byte to before and after; Option-click solo; renames and
// the names refused.

#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace layerlistediting_test {

class LayerListEditingTest : public layerdoc::LayerDocumentFixture {
protected:
    LayerListEditingTest()
    {
        std::string pattern = ::testing::TempDir() + "listedit-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        // Undo finds the objects through the current document.
        app.setCurrentDoc(objc->getDocument());
        a = layer("A");
        b = layer("B");
        g = group("G");
        c = layer("C", g);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 480, 480));
        module = std::make_shared<QVLayerListModule>();
        module->setNSDocument(objc.get());
        module->view()->setFrame(ui::Rect(0, 0, 480, 480));
        module->installView(*window->contentView());
        module->setOpacityVisibility(true);
        module->setBlendVisibility(true);
        module->updateLayerList();
        undo().closeEventGroup();
    }
    ~LayerListEditingTest() override
    {
        app.setCurrentDoc(nullptr);
        module->removeView();
        module.reset();
        window.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    rt::UndoManager& undo() { return *objc->undoManager(); }
    QVLayerListOutlineView& outline() { return *module->outlineView(); }
    QVLayerNodeWrapper* rowOf(QVSceneNode* node)
    {
        for (long r = 0; r < outline().numberOfRows(); ++r)
            if (auto* w = static_cast<QVLayerNodeWrapper*>(outline().itemAtRow(r)); w && w->nodeID() == node->getObjectID())
                return w;
        return nullptr;
    }
    WGTableColumn* column(const char* id) { return outline().tableColumns()[outline().columnWithIdentifier(id)].get(); }
    /// A click on the column's cell of node's row (at dx from its left, or
    /// on the lock cell's button).
    void click(const char* id, QVSceneNode* node, unsigned modifiers = 0, int lockButton = -1)
    {
        QVLayerListOutlineView& o = outline();
        const long r = o.rowForItem(rowOf(node));
        ASSERT_GE(r, 0);
        const ui::Rect f = o.frameOfCellAtColumn(o.columnWithIdentifier(id), r);
        ui::Point p{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
        if (lockButton >= 0) {
            auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column(id)->dataCell());
            ASSERT_NE(cell, nullptr);
            // The cell shows the row's buttons before it is hit.
            module->willDisplayCell(o, *cell, column(id), rowOf(node));
            const ui::Rect button = cell->buttonCellRect(f, lockButton);
            p = {button.minX() + button.width() / 2, button.minY() + button.height() / 2};
        }
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.modifierFlags = modifiers;
        e.locationInWindow = o.convertToWindow(p);
        o.mouseDown(e);
    }
    /// A value reported for node's row without an event (a slider, a menu).
    void report(const char* id, QVSceneNode* node, double value)
    {
        module->setObjectValue(outline(), value, column(id), rowOf(node));
    }
    std::string xml()
    {
        const std::string path = folder + "/p" + std::to_string(++saves) + ".plxn";
        const KWURL url{KWString(path)};
        EXPECT_TRUE(objc->getDocument()->save(url, url));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool solo(QVSceneNode* n) { return n->getRootChannel()->isSolo(); }

    std::string folder;
    int saves = 0;
    QVSceneNode* a = nullptr;
    QVSceneNode* b = nullptr;
    QVGroup* g = nullptr;
    QVSceneNode* c = nullptr;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVLayerListModule> module;
};

TEST_F(LayerListEditingTest, EveryColumnEditIsOneUndoStepThatRestoresTheProjectExactly)
{
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> changed;
    };
    const Case cases[] = {
        {"Show off", [&] { click("Show", a); }, [&] { return !a->isEnabled(false, false); }},
        {"Lock on", [&] { click("Lock", b, 0, QVLayerLockStatusCell::kLockButton); },
         [&] { return b->isLocked(true); }},
        {"Option-solo", [&] { click("Show", b, ui::kOptionKeyMask); }, [&] { return solo(b) && !solo(a); }},
        {"3D on from the lock cell", [&] { click("Lock", g, 0, QVLayerLockStatusCell::k3DButton); },
         [&] { return g->getDimensionType() == 1; }},
        {"opacity", [&] { report("Opacity", a, 0.25); },
         [&] { return std::abs(dynamic_cast<QVElement*>(a)->getOpacity(scene().getCurrentTime()) - 0.25) < 1e-9; }},
        {"blend", [&] { report("Blend", c, 3); }, [&] { return rowOf(c)->blendMode() == 3; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string before = xml();
        const std::size_t steps = undo().undoCount();
        k.edit();
        undo().closeEventGroup();
        ASSERT_TRUE(k.changed());
        EXPECT_EQ(undo().undoCount(), steps + 1) << "one step";
        const std::string after = xml();
        EXPECT_NE(after, before);
        undo().undo();
        EXPECT_FALSE(k.changed());
        EXPECT_EQ(xml(), before);
        undo().redo();
        EXPECT_TRUE(k.changed());
        EXPECT_EQ(xml(), after);
        undo().undo();
    }
}

TEST_F(LayerListEditingTest, UncheckingShowOnASelectedRowDisablesTheWholeSelection)
{
    outline().selectRowIndexes({outline().rowForItem(rowOf(a)), outline().rowForItem(rowOf(b))}, false);
    click("Show", a);
    EXPECT_FALSE(a->isEnabled(false, false));
    EXPECT_FALSE(b->isEnabled(false, false));
    EXPECT_TRUE(g->isEnabled(false, false));
    undo().closeEventGroup();
    undo().undo();
    EXPECT_TRUE(a->isEnabled(false, false));
    EXPECT_TRUE(b->isEnabled(false, false));
    // An unselected row changes alone.
    click("Show", g);
    EXPECT_FALSE(g->isEnabled(false, false));
    EXPECT_TRUE(a->isEnabled(false, false));
}

TEST_F(LayerListEditingTest, OptionClickSolosOneLayerAloneAndOptionShiftClearsEverySolo)
{
    click("Show", a, ui::kOptionKeyMask);
    EXPECT_TRUE(solo(a));
    click("Show", b, ui::kOptionKeyMask);
    EXPECT_TRUE(solo(b));
    EXPECT_FALSE(solo(a)) << "the others are unsoloed";
    EXPECT_TRUE(a->isEnabled(false, false)) << "an Option-click does not change the enable state";
    // Option-click on the solo one takes its solo away.
    click("Show", b, ui::kOptionKeyMask);
    EXPECT_FALSE(solo(b));
    click("Show", a, ui::kOptionKeyMask);
    click("Show", c, ui::kOptionKeyMask | ui::kShiftKeyMask);
    EXPECT_FALSE(solo(a));
    EXPECT_FALSE(solo(c));
}

TEST_F(LayerListEditingTest, RenamesAreUndoableAndEmptyNamesAreRefused)
{
    QVLayerNodeWrapper* w = rowOf(a);
    const std::string before = xml();
    EXPECT_TRUE(w->setNodeName(KWString("Logo")));
    undo().closeEventGroup();
    EXPECT_EQ(a->getName().toUTF8(), "Logo");
    undo().undo();
    EXPECT_EQ(a->getName().toUTF8(), "A");
    EXPECT_EQ(xml(), before);
    for (const char* refused : {"", " ", "  \t "}) {
        EXPECT_FALSE(w->setNodeName(KWString(refused))) << "'" << refused << "'";
        EXPECT_EQ(a->getName().toUTF8(), "A");
    }
    // A row whose object is gone renames nothing.
    const std::uint32_t id = b->getObjectID();
    QVLayerNodeWrapper* gone = rowOf(b);
    scene().deleteNodes({id}, 0, KWString("Delete"), 0, false);
    EXPECT_FALSE(gone->setNodeName(KWString("X")));
    gone->enable(false);
    gone->lock(true);
    gone->setOpacity(0.5);
}

TEST_F(LayerListEditingTest, AFrozenLayerIsNotLockedOrUnlockedFromTheList)
{
    QVLayerNodeWrapper* w = rowOf(a);
    w->lock(true);
    undo().closeEventGroup();
    EXPECT_TRUE(a->isLocked(true));
    const std::size_t steps = undo().undoCount();
    if (a->isFreezable()) {
        a->freeze();
        w->lock(false);
        undo().closeEventGroup();
        EXPECT_TRUE(a->isLocked(true));
        EXPECT_EQ(undo().undoCount(), steps) << "nothing recorded";
    }
}

} // namespace layerlistediting_test
