// Applying library entries to the document's scene from the library module:
// onto every selected element when each accepts them, else once into the
// active layer; one undo step for the apply.

#include "LayerDocumentFixture.h"

#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/Undo/QVPasteList.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/DragSession.h>
#include <widgetry/WGTableColumn.h>
#include <runtime/UserDefaults.h>

#include <filesystem>
#include <functional>

namespace {

using Entry = QVLibraryEntry;

class QVLibraryApplyTest : public layerdoc::LayerDocumentFixture {
protected:
    QVLibraryApplyTest()
    {
        std::filesystem::copy(std::string(PLEXA_TEST_DATA_DIR) + "/library", temp.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        saved = {Entry::kUserRootPath, Entry::kPreTollanUserRootPath, Entry::kGlobalRootPath,
                 Entry::kAppBundleRootPath};
        Entry::kUserRootPath = temp / "user/";
        Entry::kPreTollanUserRootPath = temp / "legacy/";
        Entry::kGlobalRootPath = temp / "global/";
        Entry::kAppBundleRootPath = temp / "bundle/";
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
        module->setNSDocument(objc.get());
        module->buildTree();
        objc->getDocument()->setUndoRegistered(true);
        // Undo finds the changed objects through the current document.
        app.currentDocument = objc->getDocument();
    }
    ~QVLibraryApplyTest() override
    {
        module.reset();
        Entry::kUserRootPath = saved[0];
        Entry::kPreTollanUserRootPath = saved[1];
        Entry::kGlobalRootPath = saved[2];
        Entry::kAppBundleRootPath = saved[3];
    }
    /// The first behaviour the registry lists in the library.
    Entry* firstBehaviour()
    {
        std::function<Entry*(Entry&)> walk = [&](Entry& folder) -> Entry* {
            for (const auto& child : folder.getDescendants()) {
                if (!child)
                    continue;
                if (dynamic_cast<QVBehaviorLibEntry*>(child.get()) && child->isLeaf())
                    return child.get();
                if (child->hasDescendantArray())
                    if (Entry* found = walk(*child))
                        return found;
            }
            return nullptr;
        };
        return walk(*module->getRootEntry());
    }
    /// Shows the entry's folder with the entry alone selected.
    void selectEntry(Entry* entry)
    {
        module->setTopEntry(entry->getParent());
        module->deselectAll();
        entry->select();
    }

    rt::test::TempFolder temp;
    std::vector<std::string> saved;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
};

} // namespace

TEST_F(QVLibraryApplyTest, ABehaviourGoesOntoEverySelectedLayerInOneUndoStep)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVSceneNode* c = layer("C");
    Entry* spin = firstBehaviour();
    ASSERT_NE(spin, nullptr);
    ASSERT_TRUE(spin->isLeaf());

    EXPECT_FALSE(module->canApply()) << "nothing selected in the library";
    selectEntry(spin);
    EXPECT_TRUE(module->canApply());
    // Without a selected element the drop goes once into the active layer
    // (none here): no layer gets the behaviour.
    scene().clearSelection();
    module->apply();
    for (QVSceneNode* n : {a, b, c})
        EXPECT_EQ(n->getNumVisibleBehaviors(), 0);

    scene().selectObject(a, false, false);
    scene().selectObject(c, true, false);
    rt::UndoManager* undo = objc->undoManager();
    undo->closeEventGroup();
    const std::size_t before = undo->undoCount();
    ASSERT_TRUE(module->apply());
    EXPECT_EQ(a->getNumVisibleBehaviors(), 1);
    EXPECT_EQ(b->getNumVisibleBehaviors(), 0) << "B was not selected";
    EXPECT_EQ(c->getNumVisibleBehaviors(), 1);
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), before + 1) << "the drops of one apply are one step";
    undo->undo();
    EXPECT_EQ(a->getNumVisibleBehaviors(), 0);
    EXPECT_EQ(c->getNumVisibleBehaviors(), 0);

    // A folder is no applicable selection; without a document neither.
    selectEntry(spin->getParent());
    EXPECT_FALSE(module->canApply());
    selectEntry(spin);
    module->setNSDocument(nullptr);
    EXPECT_FALSE(module->canApply());
    EXPECT_FALSE(module->apply());
}

TEST_F(QVLibraryApplyTest, ASelectedRowDraggedMoreThanThreePointsCarriesItsObjects)
{
    Entry* spin = firstBehaviour();
    ASSERT_NE(spin, nullptr);
    module->setTopEntry(spin->getParent());
    module->setViewMode(2);
    auto outline = std::make_shared<QVLibraryOutlineView>(module.get());
    outline->addTableColumn(std::make_shared<WGTableColumn>("Name"));
    outline->setFrame(ui::Rect(0, 0, 300, 2000));
    outline->reloadData();
    const long row = outline->rowForItem(module->listItemForEntry(spin));
    ASSERT_GE(row, 0);
    const ui::Rect r = outline->rectOfRow(row);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    e.locationInWindow = ui::Point{r.minX() + 20, r.minY() + r.height() / 2};
    outline->mouseDown(e); // selects the row
    ASSERT_TRUE(spin->isSelected());
    outline->mouseDown(e); // a press on the selected row may drag it
    struct Move {
        double dx;
        bool drags;
    };
    for (const Move& m : {Move{2, false}, Move{3, false}, Move{4, true}}) {
        ui::Event drag = e;
        drag.type = ui::EventType::leftMouseDragged;
        drag.locationInWindow.x += m.dx;
        outline->mouseDragged(drag);
        EXPECT_EQ(outline->isDragging(), m.drags) << m.dx;
    }
    ASSERT_NE(ui::DragSession::current(), nullptr);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 1u) << "the behaviour's paste entry";
    ui::DragSession::current()->cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(outline->isDragging());

    // The icon grid: the pressed cell, not yet selected, is selected and dragged.
    module->deselectAll();
    module->setViewMode(1);
    auto grid = std::make_shared<QVLibraryThumbnailMatrix>(module.get());
    grid->configureThumbnailView(4000);
    int spinColumn = -1;
    for (int c = 0; c < grid->numberOfColumns(); ++c)
        if (grid->cellAt(0, c) && grid->cellAt(0, c)->getEntry() == spin)
            spinColumn = c;
    ASSERT_GE(spinColumn, 0);
    const ui::Rect f = grid->cellFrame(0, spinColumn);
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.clickCount = 1;
    press.locationInWindow = ui::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 3};
    grid->mouseDown(press);
    ui::Event drag = press;
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow.y += 3;
    grid->mouseDragged(drag);
    EXPECT_FALSE(grid->isDragging()) << "3 points";
    drag.locationInWindow.y += 1;
    grid->mouseDragged(drag);
    EXPECT_TRUE(grid->isDragging());
    EXPECT_TRUE(spin->isSelected());
    ui::DragSession::current()->cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(grid->isDragging());
}
