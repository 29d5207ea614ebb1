// Applying library entries to the document's scene from the library module:
// onto every selected element when each accepts them, else once into the
// active layer; one undo step for the apply.

#include "LayerDocumentFixture.h"

#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <kernwell/KWURL.h>
#include <fstream>
#include <sstream>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <runtime/Pasteboard.h>
#include <runtime/Trash.h>
#include <ui/Menu.h>
#include <runtime/UndoManager.h>
#include <ui/DragSession.h>
#include <widgetry/WGTableColumn.h>
#include <runtime/UserDefaults.h>

#include <filesystem>
#include <runtime/Interaction.h>

#include <sys/stat.h>
#include <functional>

namespace {

using Entry = QVLibraryEntry;

// Sets up a library of its own for a test: the library files are copied into a temporary folder
// and a module is built over them and tied to the base fixture's document. GoogleTest makes a new
// fixture object for each test, so files that one test writes, moves or deletes never reach the
// next.
class QVLibraryApplyTest : public layerdoc::LayerDocumentFixture {
protected:
    QVLibraryApplyTest()
    {
        // The files must be in place before buildTree() makes the entries, because the tests look
        // their entries up in that tree by path.
        plexatest::LibraryRoots::copyFixtureTo(temp.path());
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
        module->setNSDocument(objc.get());
        module->buildTree();
        // Undo registration is turned on here because several tests count undo steps or undo a
        // drop.
        objc->getDocument()->setUndoRegistered(true);
        // Undo finds the changed objects through the current document.
        app.currentDocument = objc->getDocument();
    }
    ~QVLibraryApplyTest() override
    {
        // The module was handed plain pointers to the defaults and to the document. It goes first,
        // while both still exist: the defaults are a member and the document belongs to the base
        // class, which is destroyed after this body.
        module.reset();
    }
    /// The first motion behaviour the registry lists in the library.
    Entry* firstBehaviour()
    {
        // A std::function rather than a plain lambda, because the walk calls itself for the
        // folders below. It goes depth first in tree order and stops at the first leaf whose
        // direct parent is shown as "Basic Motion". When there is none the answer is null, which
        // callers check before they use the entry.
        std::function<Entry*(Entry&)> walk = [&](Entry& folder) -> Entry* {
            for (const auto& child : folder.getDescendants()) {
                if (!child)
                    continue;
                // A motion behaviour, which any layer takes (once the
                // behaviours bundle is registered the first folder is Audio,
                // whose behaviours go onto sound only).
                if (dynamic_cast<QVBehaviorLibEntry*>(child.get()) && child->isLeaf() &&
                    folder.getDisplayName() == "Basic Motion")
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
        // The folder is shown first and the old selection cleared before the entry is selected. A
        // test that calls this twice, as with the behaviour and then its folder, is left with one
        // selected entry and not two.
        module->setTopEntry(entry->getParent());
        module->deselectAll();
        entry->select();
    }

    Entry* at(const std::string& path)
    {
        // The path starts below the root entry and uses the names on disk, so it is
        // "Content.localized/Stills" and not the displayed "Content". The answer is null when no
        // entry has the path, and tests use that to prove a file has left the tree.
        return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false);
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, outlasts
    // the defaults and the module that work with files inside it.
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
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
    // Only the library selection has changed since the refusal above, so that is what makes the
    // apply possible. No layer has to be selected for it.
    EXPECT_TRUE(module->canApply());
    // Without a selected element the drop goes once into the active layer
    // (none here): no layer gets the behaviour.
    scene().clearSelection();
    module->apply();
    for (QVSceneNode* n : {a, b, c})
        EXPECT_EQ(n->getNumVisibleBehaviors(), 0);

    scene().selectObject(a, false, false);
    // The second argument is false for A and true for C, so C joins A in the selection instead of
    // replacing it. B stays out and serves as the control.
    scene().selectObject(c, true, false);
    rt::UndoManager* undo = objc->undoManager();
    // The open undo group is closed before the count is taken, so that the layers made above do
    // not share a step with the apply. It is closed again after the apply for the same reason.
    // With n steps before there must be n + 1 after, although two layers were changed.
    undo->closeEventGroup();
    const std::size_t before = undo->undoCount();
    ASSERT_TRUE(module->apply());
    EXPECT_EQ(a->getNumVisibleBehaviors(), 1);
    EXPECT_EQ(b->getNumVisibleBehaviors(), 0) << "B was not selected";
    EXPECT_EQ(c->getNumVisibleBehaviors(), 1);
    undo->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), before + 1) << "the drops of one apply are one step";
    // A single undo has to take the behaviour off both layers, which shows that the one step holds
    // both drops.
    undo->undo();
    EXPECT_EQ(a->getNumVisibleBehaviors(), 0);
    EXPECT_EQ(c->getNumVisibleBehaviors(), 0);

    // A folder is no applicable selection; without a document neither.
    selectEntry(spin->getParent());
    EXPECT_FALSE(module->canApply());
    selectEntry(spin);
    // The behaviour is selected again just before, so the lack of a document is the only reason
    // left for the two refusals.
    module->setNSDocument(nullptr);
    EXPECT_FALSE(module->canApply());
    EXPECT_FALSE(module->apply());
}

// Applying with two selected layers of which one refuses the drop (it is
// locked) drops the entry once into the active layer instead: a still
// becomes one new layer there.
TEST_F(QVLibraryApplyTest, WhenOneSelectedLayerRefusesTheEntryGoesOnceIntoTheActiveLayer)
{
    QVSceneNode* a = layer("A");
    QVGroup* active = group("Active");
    QVSceneNode* c = layer("C");
    Entry* logo = at("Content.localized/Logo.png");
    ASSERT_NE(logo, nullptr);
    selectEntry(logo);
    scene().selectObject(a, false, false);
    scene().selectObject(c, true, false);
    // C is locked only after it has been selected, so the test does not depend on whether a locked
    // layer can still be selected.
    c->lock();
    scene().setActiveLayer(active);
    // Finds the layers made from the picture by name. Footage items are left out because the
    // picture's media item may carry "Logo" in its name too and would be counted beside its layer.
    // A and C are left out so that only new nodes can match.
    const auto layersOfTheStill = [&] {
        std::vector<QVSceneNode*> found;
        for (QVObjectManipulator* object : scene().getNodeMap().getAllNodes()) {
            auto* node = dynamic_cast<QVSceneNode*>(object);
            if (node && !dynamic_cast<QVFootage*>(node) && node != a && node != c &&
                node->getName().toUTF8().find("Logo") != std::string::npos)
                found.push_back(node);
        }
        return found;
    };
    // Nothing may match before the apply. Otherwise the single layer found afterwards would not
    // prove that the apply made it.
    ASSERT_TRUE(layersOfTheStill().empty());
    ASSERT_TRUE(module->apply());
    const std::vector<QVSceneNode*> made = layersOfTheStill();
    ASSERT_EQ(made.size(), 1u) << "once";
    EXPECT_EQ(made.front()->getParent(), active) << "into the active layer";
}

TEST_F(QVLibraryApplyTest, ASelectedRowDraggedMoreThanThreePointsCarriesItsObjects)
{
    Entry* spin = firstBehaviour();
    ASSERT_NE(spin, nullptr);
    module->setTopEntry(spin->getParent());
    // Mode 2 is the list and mode 1, used further down, the icon grid. Both views are made
    // directly on the module, and the mode is set to fit each.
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
    // Every move is a fresh copy of the press with dx added, so the distances are 2, 3 and 4
    // points from the press and not 2, 5 and 9. Exactly 3 points must not start the drag; the
    // distance has to be greater.
    for (const Move& m : {Move{2, false}, Move{3, false}, Move{4, true}}) {
        ui::Event drag = e;
        drag.type = ui::EventType::leftMouseDragged;
        drag.locationInWindow.x += m.dx;
        outline->mouseDragged(drag);
        EXPECT_EQ(outline->isDragging(), m.drags) << m.dx;
    }
    ASSERT_NE(ui::DragSession::current(), nullptr);
    // The drag board is read while the session is still running, which shows that the objects are
    // written when the drag starts and not when it is dropped.
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 1u) << "the behaviour's paste entry";
    ui::DragSession::current()->cancel();
    // The view is asked whether it is still dragging only after the event loop has run dry, so an
    // end of drag that is delivered through the loop has arrived by then.
    loop.runUntilIdle();
    EXPECT_FALSE(outline->isDragging());

    // The icon grid: the pressed cell, not yet selected, is dragged alone and
    // the selection stays as it was.
    module->deselectAll();
    module->setViewMode(1);
    auto grid = std::make_shared<QVLibraryThumbnailMatrix>(module.get());
    grid->configureThumbnailView(4000);
    // Only row 0 is searched, so the behaviour must fall into the grid's first row. If it does
    // not, the column stays at -1 and the assertion below stops the test before a cell frame is
    // asked for.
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
    // Unlike in the list above, the same event is moved twice, so the offsets add up: first 3
    // points from the press, then 3 + 1 = 4. The movement is vertical here, and the limit is the
    // same as for a sideways one.
    drag.locationInWindow.y += 3;
    grid->mouseDragged(drag);
    EXPECT_FALSE(grid->isDragging()) << "3 points";
    drag.locationInWindow.y += 1;
    grid->mouseDragged(drag);
    EXPECT_TRUE(grid->isDragging());
    EXPECT_FALSE(spin->isSelected());
    {
        std::unique_ptr<QVPasteList> carried = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->size(), 1u) << "the pressed behaviour's paste entry";
    }
    ui::DragSession::current()->cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(grid->isDragging());
}

namespace {

/// The drag of `board` at `point` of `view`, from `source` (null: another
/// part of the program) offering `mask`.
ui::DraggingInfo libraryDrag(rt::Pasteboard& board, ui::View* source, ui::DragOperation mask, ui::View* view = nullptr,
                             ui::Point point = {})
{
    // The info only points at the board and the source, so both must outlive it. With a view the
    // point is in that view's coordinates and is converted to the window's; without one it is
    // taken as a window point already.
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.source = source;
    info.sourceOperationMask = mask;
    info.locationInWindow = view ? view->convertToWindow(point) : point;
    return info;
}

/// A paste list whose entries say they come from library files.
void writeFilesToBoard(rt::Pasteboard& board, QVSceneNode* object, const std::vector<std::string>& files,
                       const std::vector<std::string>& places)
{
    // The two vectors run in parallel: files[i] and places[i] describe the same entry, so `places`
    // needs at least as many items as `files`. All entries are made from the same object and
    // differ only in the paths they carry.
    QVPasteList list;
    for (std::size_t i = 0; i < files.size(); ++i) {
        QVPasteEntry* entry = object->getPasteEntry(object->getRootChannel());
        entry->setXMLPath(KWString(files[i]));
        entry->setLibraryPath(KWString(places[i]));
        list.append(entry);
    }
    // A failed assertion leaves only this helper. The test is marked as failed but goes on with
    // whatever the board holds.
    ASSERT_TRUE(list.writeToPasteboard(board));
}

} // namespace

TEST_F(QVLibraryApplyTest, ALayerDroppedOnTheFavoritesCategoryIsWrittenThereAsALibraryObject)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowserMatrix* categories = module->getTopPaneBrowser()->matrixInColumn(0);
    // Stays at -1 when no category has the name, and the assertion after the loop keeps such a row
    // from being used for a cell frame.
    long favorites = -1;
    for (long row = 0; row < categories->numberOfRows(); ++row)
        if (categories->representedObject(row)->getDisplayName() == "Favorites")
            favorites = row;
    ASSERT_GE(favorites, 0);
    // A layer's paste list, as the layers list drags it.
    QVSceneNode* title = layer("Title/Card");
    QVPasteList list;
    list.append(title->getPasteEntry(title->getRootChannel()));
    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(list.writeToPasteboard(board));
    const ui::Rect row = categories->cellFrameAtRow(favorites);
    // The source is null, so the drag counts as coming from another part of the program, and the
    // point lies in the middle of the row's height.
    const ui::DraggingInfo info =
        libraryDrag(board, nullptr, 19, categories, ui::Point{row.minX() + 20, row.minY() + row.height() / 2});
    EXPECT_EQ(categories->draggingEntered(info), ui::kDragOperationCopy);
    EXPECT_EQ(categories->targetRow(), favorites);
    // Off the rows: no target.
    const ui::DraggingInfo below = libraryDrag(board, nullptr, 19, categories,
                                               ui::Point{20, categories->cellFrameAtRow(categories->numberOfRows() - 1).maxY() + 40});
    EXPECT_EQ(categories->draggingUpdated(below), ui::kDragOperationNone);
    EXPECT_EQ(categories->targetRow(), -1);
    // The step before took the pointer off the rows and cleared the target. The drag has to come
    // back over the row, which sets the target again, before the drop is made.
    EXPECT_EQ(categories->draggingUpdated(info), ui::kDragOperationCopy);
    ASSERT_TRUE(categories->performDragOperation(info));
    EXPECT_EQ(categories->targetRow(), -1);
    // The file is named after the layer ("/" made a blank) and shown in the
    // all-items view of the category it was dropped on; the entry of the
    // file is selected and previewed.
    const std::string file = temp / "user/Favorites.localized/Title Card.plxl";
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_NE(module->getTopEntry(), nullptr);
    EXPECT_EQ(module->getTopEntry(), module->getAllDirectory());
    ASSERT_NE(module->topPane().selectedCategory(), nullptr);
    EXPECT_EQ(module->topPane().selectedCategory()->getName(), "Library Top Pane Favorites");
    // The rows of the all-items view are clones. getCloneOf() leads to the real entry in the tree,
    // and that one has the file's path. After the drop both are selected, while the preview shows
    // the real entry and not the clone.
    Entry* written = nullptr;
    for (QVLibraryEntry* entry : module->visibleEntries())
        if (entry->getDisplayName() == "Title Card")
            written = entry;
    ASSERT_NE(written, nullptr);
    ASSERT_NE(written->getCloneOf(), nullptr);
    EXPECT_EQ(written->getCloneOf()->getAbsolutePath(false), std::optional<std::string>(file));
    EXPECT_TRUE(written->getCloneOf()->isSelected());
    EXPECT_TRUE(written->isSelected()) << "its row in the view";
    EXPECT_EQ(module->getPreviewedEntry(), written->getCloneOf());
    // It reads back as the layer.
    rt::Pasteboard& general = rt::Pasteboard::general();
    // The objects are now copied to the general board, while the layer was written to the drag
    // board. What is read back can therefore only come from the library file, by way of the
    // selected clone.
    module->deselectAll();
    written->select();
    ASSERT_TRUE(module->copySelected());
    std::unique_ptr<QVPasteList> back = QVPasteList::CreateFromPasteboard(general);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 1u);
    auto* node = dynamic_cast<QVSceneNode*>(back->getEntries()[0]->getInstance());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName().toUTF8(), "Title/Card");
    EXPECT_EQ(back->getEntries()[0]->getName1().toUTF8(), file) << "it carries its file";
}

// Objects dragged over the category browser are taken only where their
// category takes them: a layer is refused by the Behaviors category and by
// each of its folders, which get no drop ring, and taken by Favorites.
TEST_F(QVLibraryApplyTest, TheBrowsersFoldersTakeOnlyWhatTheirCategoryTakes)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    QVLibraryBrowser* browser = module->getTopPaneBrowser();
    // Column 0 holds the categories and column 1 the folders of the category selected in column 0.
    // The two matrices are fetched once, and column 1 is read only after a category has been
    // chosen.
    QVLibraryBrowserMatrix* categories = browser->matrixInColumn(0);
    QVLibraryBrowserMatrix* folders = browser->matrixInColumn(1);
    // Gives the first row shown under the name, or -1. The L in -1L is needed: both return
    // statements of the lambda must have the type of `row`, or its return type cannot be deduced.
    auto rowNamed = [](QVLibraryBrowserMatrix& m, const std::string& name) {
        for (long row = 0; row < m.numberOfRows(); ++row)
            if (m.representedObject(row)->getDisplayName() == name)
                return row;
        return -1L;
    };
    const long behaviors = rowNamed(*categories, "Behaviors");
    const long favorites = rowNamed(*categories, "Favorites");
    ASSERT_GE(behaviors, 0);
    ASSERT_GE(favorites, 0);
    QVSceneNode* title = layer("Title/Card");
    QVPasteList list;
    list.append(title->getPasteEntry(title->getRootChannel()));
    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(list.writeToPasteboard(board));
    // Makes a drag over the middle of a row's height in either matrix, always with the same board
    // and no source. The answers below can then differ only by the row under the pointer.
    auto over = [&](QVLibraryBrowserMatrix& m, long row) {
        const ui::Rect r = m.cellFrameAtRow(row);
        return libraryDrag(board, nullptr, 19, &m, ui::Point{r.minX() + 20, r.minY() + r.height() / 2});
    };
    EXPECT_EQ(categories->draggingUpdated(over(*categories, behaviors)), ui::kDragOperationNone);
    EXPECT_EQ(categories->targetRow(), -1) << "no ring on a category that refuses";
    EXPECT_EQ(categories->draggingUpdated(over(*categories, favorites)), ui::kDragOperationCopy);
    EXPECT_EQ(categories->targetRow(), favorites);
    // Leaving the matrix must take the ring away as well, though no drop was made.
    categories->draggingExited(over(*categories, favorites));
    EXPECT_EQ(categories->targetRow(), -1);

    // The folders of the Behaviors category.
    browser->selectRowInColumn(behaviors, 0);
    // More than one row is required because the loop skips an all-items row. If that were the only
    // row, the loop would check nothing and the test would still pass.
    ASSERT_GT(folders->numberOfRows(), 1);
    for (long row = 0; row < folders->numberOfRows(); ++row) {
        if (folders->representedObject(row)->getIsAllItem())
            continue;
        EXPECT_EQ(folders->draggingUpdated(over(*folders, row)), ui::kDragOperationNone)
            << folders->representedObject(row)->getDisplayName();
        EXPECT_EQ(folders->targetRow(), -1);
        // The drop itself must refuse too, and not rely on the earlier answer of draggingUpdated()
        // having kept it from being tried.
        EXPECT_FALSE(folders->performDragOperation(over(*folders, row)));
    }
}

TEST_F(QVLibraryApplyTest, TheDropOperationFollowsTheSourceTheMaskAndTheFolder)
{
    module->view()->setFrame(ui::Rect(0, 0, 400, 700));
    module->show(nullptr);
    // The module's own icon view serves as the drag source in the cases that start inside the
    // library. The other case passes null.
    ui::View* own = module->thumbnailView();
    ASSERT_NE(own, nullptr);
    Entry* content = at("Content.localized");
    Entry* stills = at("Content.localized/Stills");
    Entry* behaviours = at("Behaviors.localized");
    ASSERT_NE(content, nullptr);
    ASSERT_NE(stills, nullptr);
    ASSERT_NE(behaviours, nullptr);
    // Shown: another folder, so that no drop is sent elsewhere.
    module->setTopEntry(stills);
    QVSceneNode* object = layer("Logo");
    rt::Pasteboard board("library-drop-test");
    const std::string logo = temp / "user/Content.localized/Logo.plxl";
    // `fromFiles` counts only together with `withList`: it chooses between entries that name a
    // library file and entries of a plain layer.
    struct Case {
        const char* what;
        bool fromOwnView;
        bool withList;
        bool fromFiles;
        Entry* into;
        ui::DragOperation mask;
        ui::DragOperation answer;
    };
    // The mask 19 is 16 + 2 + 1. Mask 1 alone lets a file be copied and mask 2 alone lets it be
    // linked. Under 19 a file from another folder is moved, while one dropped back into its own
    // folder gives nothing. Objects that come from no file can only be copied, so mask 2 leaves
    // them no operation.
    for (const Case& c : {
             Case{"from elsewhere", false, true, false, behaviours, 19, ui::kDragOperationCopy},
             Case{"back into its own folder", true, true, true, content, 19, ui::kDragOperationNone},
             Case{"back into its own folder, copy only", true, true, true, content, 1, ui::kDragOperationCopy},
             Case{"into another folder", true, true, true, behaviours, 19, ui::kDragOperationMove},
             Case{"into another folder, link only", true, true, true, behaviours, 2, ui::kDragOperationLink},
             Case{"objects of no file", true, true, false, behaviours, 19, ui::kDragOperationCopy},
             Case{"objects of no file, link only", true, true, false, behaviours, 2, ui::kDragOperationNone},
             Case{"no objects", true, false, false, behaviours, 19, ui::kDragOperationCopy},
         }) {
        // The same board serves all the cases. Without clearing it, the "no objects" case would
        // still find the list of the case before.
        board.clearContents();
        if (c.withList && c.fromFiles) {
            writeFilesToBoard(board, object, {logo}, {"Content.localized/Logo.plxl"});
        } else if (c.withList) {
            QVPasteList list;
            list.append(object->getPasteEntry(object->getRootChannel()));
            ASSERT_TRUE(list.writeToPasteboard(board));
        }
        // The target folder is set by hand because no pointer position is involved. The module
        // keeps it as state, and validateDrag() is not given it as an argument.
        module->setDropParent(c.into);
        // Naming the base class calls its version directly, past any override in QVLibraryModule.
        // The answers are thus the base rules for source, mask and folder alone.
        EXPECT_EQ(module->QVLibraryModuleBase::validateDrag(libraryDrag(board, c.fromOwnView ? own : nullptr, c.mask)),
                  c.answer)
            << c.what;
    }
}

TEST_F(QVLibraryApplyTest, DroppedLibraryFilesAreCopiedLinkedOrMovedNeverOverAnotherFile)
{
    Entry* content = at("Content.localized");
    Entry* stills = at("Content.localized/Stills");
    ASSERT_NE(stills, nullptr);
    module->setTopEntry(content);
    QVSceneNode* object = layer("Logo");
    const std::string from = temp / "user/Content.localized/Logo.plxl";
    const std::string into = temp / "user/Content.localized/Stills";
    rt::Pasteboard board("library-file-drop-test");
    struct Case {
        ui::DragOperation operation;
        const char* made;
    };
    // Copies never replace: the second is "Logo 1.plxl". A link points back.
    for (const Case& c : {Case{ui::kDragOperationCopy, "Logo.plxl"}, Case{ui::kDragOperationCopy, "Logo 1.plxl"},
                          Case{ui::kDragOperationLink, "Logo 2.plxl"}}) {
        // The board names the same file twice each time, and a drop must still make one file. The
        // three rounds end with "Logo", "Logo 1" and "Logo 2". If the repeated path counted twice,
        // "Logo 3" would be there as well, and that is checked after the loop.
        writeFilesToBoard(board, object, {from, from}, {"Content.localized/Logo.plxl", "Content.localized/Logo.plxl"});
        // handleFileDragOperation() gets only the operation, so the folder and the board must be
        // set first. The folder is looked up again for each drop, so the test does not depend on
        // an entry surviving a re-read of its folder.
        module->setDropParent(at("Content.localized/Stills"));
        module->setDropSource(&board);
        ASSERT_TRUE(module->handleFileDragOperation(c.operation));
        EXPECT_TRUE(std::filesystem::exists(into + "/" + c.made)) << c.made;
    }
    // The link is checked before the move below takes its target away. exists() follows links, so
    // afterwards it would no longer find "Logo 2.plxl".
    EXPECT_TRUE(std::filesystem::is_symlink(into + "/Logo 2.plxl"));
    EXPECT_EQ(std::filesystem::read_symlink(into + "/Logo 2.plxl").string(), from);
    EXPECT_FALSE(std::filesystem::exists(into + "/Logo 3.plxl")) << "one path, one file";
    // A move takes the file out of its folder, both folders re-read.
    writeFilesToBoard(board, object, {from}, {"Content.localized/Logo.plxl"});
    module->setDropParent(at("Content.localized/Stills"));
    module->setDropSource(&board);
    // The names up to "Logo 2" are taken by now, so the moved file becomes "Logo 3.plxl". A move
    // avoids names in use just as a copy does.
    ASSERT_TRUE(module->handleFileDragOperation(ui::kDragOperationMove));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_TRUE(std::filesystem::exists(into + "/Logo 3.plxl"));
    EXPECT_EQ(at("Content.localized/Logo.plxl"), nullptr);
    EXPECT_NE(at("Content.localized/Stills/Logo 3.plxl"), nullptr);
}

TEST_F(QVLibraryApplyTest, TheIconViewDropsIntoAFolderUnderItsIconAndItsDragToTheTrashDeletesTheFile)
{
    module->setTopEntry(at("Content.localized"));
    auto grid = std::make_shared<QVLibraryThumbnailMatrix>(module.get());
    grid->configureThumbnailView(4000);
    // Looks through the whole grid for the folder's cell. A cell may be null or have no entry, so
    // both are tested before the name is read. The row stays at -1 when the folder is not shown.
    int row = -1, column = -1;
    for (int r = 0; r < grid->numberOfRows(); ++r)
        for (int c = 0; c < grid->numberOfColumns(); ++c)
            if (grid->cellAt(r, c) && grid->cellAt(r, c)->getEntry() &&
                grid->cellAt(r, c)->getEntry()->getDisplayName() == "Stills") {
                row = r;
                column = c;
            }
    ASSERT_GE(row, 0);
    QVSceneNode* object = layer("Logo");
    rt::Pasteboard board("library-grid-drop-test");
    QVPasteList list;
    list.append(object->getPasteEntry(object->getRootChannel()));
    ASSERT_TRUE(list.writeToPasteboard(board));
    const ui::Rect frame = grid->cellFrame(row, column);
    QVLibraryThumbnailCell* cell = grid->cellAt(row, column);
    const ui::Rect icon = cell->getIconSquare(frame);
    const ui::Rect name = cell->getTextFrame(frame);
    struct Case {
        ui::Point at;
        const char* into;
        bool highlighted;
    };
    // Both points lie in the same cell. Over the icon the drop goes into "Stills"; over the name
    // it goes into the shown folder, "Content". The order matters: the second case also shows that
    // the highlight set by the first is taken off again when the pointer leaves the icon.
    for (const Case& c : {Case{{icon.minX() + icon.width() / 2, icon.minY() + icon.height() / 2}, "Stills", true},
                          Case{{name.minX() + name.width() / 2, name.minY() + name.height() / 2}, "Content", false}}) {
        const ui::DraggingInfo info = libraryDrag(board, nullptr, 19, grid.get(), c.at);
        EXPECT_EQ(grid->draggingUpdated(info), ui::kDragOperationCopy);
        ASSERT_NE(module->getDropParent(), nullptr);
        EXPECT_EQ(module->getDropParent()->getDisplayName(), c.into);
        EXPECT_EQ(grid->dragHighlightedCell() == cell, c.highlighted) << c.into;
    }
    grid->draggingExited(libraryDrag(board, nullptr, 19));
    EXPECT_EQ(grid->dragHighlightedCell(), nullptr);
    EXPECT_FALSE(cell->isHighlighted());

    // Dragged onto the Trash: the file goes, and the preview with it.
    module->setDropParent(at("Content.localized"));
    ASSERT_TRUE(module->dropIntoMultipleFiles(board));
    Entry* logo = module->getPreviewedEntry();
    ASSERT_NE(logo, nullptr);
    // The path is copied out now because the deletion below takes the entry out of the tree. After
    // that only this string may be used, not `logo`.
    const std::string file = logo->getAbsolutePath(false).value_or("");
    EXPECT_EQ(file, temp / "user/Content.localized/Logo 1.plxl") << "the fixture's Logo.plxl stays";
    rt::Pasteboard& drag = rt::Pasteboard::drag();
    ASSERT_TRUE(module->writeEntriesToPasteboard({logo}, drag));
    // The trash is a folder inside the temporary one and is put in place before the drag ends on
    // it. The deleted file goes there and not into the trash of the user who runs the tests.
    rt::FreedesktopTrash trash(temp / "Trash");
    rt::TrashScope trashScope(trash);
    module->dragEndedOnTrash(drag);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(temp / "user/Content.localized/Logo.plxl"));
    EXPECT_EQ(module->getPreviewedEntry(), nullptr);
    EXPECT_EQ(at("Content.localized/Logo 1.plxl"), nullptr);
}

TEST_F(QVLibraryApplyTest, CopyAndPasteWriteTheSelectedObjectsIntoTheShownFolder)
{
    // The general board is emptied so that "paste:" starts out disabled. Objects left on it by an
    // earlier test could otherwise enable it.
    rt::Pasteboard::general().clearContents();
    module->setTopEntry(at("Content.localized"));
    // A library object of a layer in the shown folder.
    QVSceneNode* object = layer("Badge");
    QVPasteList list;
    list.append(object->getPasteEntry(object->getRootChannel()));
    rt::Pasteboard board("library-copy-test");
    ASSERT_TRUE(list.writeToPasteboard(board));
    module->setDropParent(at("Content.localized"));
    ASSERT_TRUE(module->dropIntoMultipleFiles(board));
    module->deselectAll();
    EXPECT_FALSE(module->validateUserInterfaceItem("copy:"));
    EXPECT_FALSE(module->validateUserInterfaceItem("paste:"));
    ASSERT_NE(at("Content.localized/Badge.plxl"), nullptr);
    at("Content.localized/Badge.plxl")->select();
    EXPECT_TRUE(module->validateUserInterfaceItem("copy:"));
    EXPECT_FALSE(module->validateUserInterfaceItem("cut:")) << "cut is never offered";
    ASSERT_TRUE(module->performLibraryCommand("copy:", nullptr));
    const std::string stills = temp / "user/Content.localized/Stills";
    // Counts the object files directly in Stills. The comparison adds 1 or 0 for each file, so
    // other files do not count and folders below are not entered.
    const auto objects = [&] {
        int n = 0;
        for (const auto& file : std::filesystem::directory_iterator(stills))
            n += file.path().extension() == ".plxl";
        return n;
    };
    const int before = objects();
    // Pasting writes into the folder that is shown, not the one copied from, so Stills must be
    // shown first.
    module->setTopEntry(at("Content.localized/Stills"));
    EXPECT_TRUE(module->validateUserInterfaceItem("paste:"));
    ASSERT_TRUE(module->performLibraryCommand("paste:", nullptr));
    EXPECT_EQ(objects(), before + 1);
    EXPECT_TRUE(std::filesystem::exists(stills + "/Badge.plxl"));
    // Select all, in the list: every readable entry of the shown folder.
    module->setViewMode(2);
    ASSERT_TRUE(module->performLibraryCommand("selectAll:", nullptr));
    // The expected number is counted from the visible entries instead of being fixed, and
    // unreadable ones are left out because select all must pass over them.
    std::size_t readable = 0;
    for (QVLibraryEntry* entry : module->visibleEntries())
        readable += entry->isReadable();
    EXPECT_EQ(module->getSelectedEntries().size(), readable);
    ASSERT_TRUE(module->performLibraryCommand("selectNone:", nullptr));
    EXPECT_TRUE(module->getSelectedEntries().empty());
}

TEST_F(QVLibraryApplyTest, TheFavoritesMenuListsItsFolderAndPastesAFavouriteIntoTheDocument)
{
    // Two favourites: a library object at the top of the folder, one in a
    // folder of its own.
    Entry* folder = at("Favorites Menu.localized");
    ASSERT_NE(folder, nullptr);
    QVSceneNode* badge = layer("Badge");
    QVPasteList list;
    list.append(badge->getPasteEntry(badge->getRootChannel()));
    rt::Pasteboard board("library-favourites-test");
    ASSERT_TRUE(list.writeToPasteboard(board));
    module->setDropParent(folder);
    ASSERT_TRUE(module->dropIntoMultipleFiles(board));
    const std::string path = temp / "user/Favorites Menu.localized";
    // These files are made behind the module's back, and its tree does not know them yet. The
    // folder has to be read again before the menu is built, or "Logos" would not be in it.
    std::filesystem::create_directories(path + "/Logos");
    std::filesystem::copy_file(path + "/Badge.plxl", path + "/Logos/Mark.plxl");
    module->reReadDirectoryContents(*folder);

    std::shared_ptr<ui::Menu> main = QVMakeMainMenu();
    // The second pass rebuilds the same menu. The list must come out identical, which shows that
    // the old favourites are removed and not added to.
    for (int pass = 0; pass < 2; ++pass) {
        module->buildFavoritesMenu(main.get());
        ui::MenuItem* holder = main->itemWithTag(QVLibraryModule::kFavoritesMenuTag);
        ASSERT_NE(holder, nullptr);
        // The menu is flattened into strings for one comparison: "-" stands for a separator and a
        // trailing "/" for an item with a submenu. The object file shows as "Badge", without its
        // extension.
        std::vector<std::string> titles;
        for (const auto& item : holder->submenu()->items())
            titles.push_back(item->isSeparator() ? "-" : item->title() + (item->submenu() ? "/" : ""));
        EXPECT_EQ(titles, (std::vector<std::string>{"Show Favorites in Library", "-", "Badge", "Logos/"}))
            << "the menu bar's own item stays; a rebuild replaces the rest";
    }
    ui::Menu& favourites = *main->itemWithTag(QVLibraryModule::kFavoritesMenuTag)->submenu();
    ASSERT_EQ(favourites.itemWithTitle("Logos")->submenu()->items().size(), 1u);
    EXPECT_EQ(favourites.itemWithTitle("Logos")->submenu()->items()[0]->title(), "Mark");

    // Chosen: the favourite's layer goes into the current document.
    const auto badges = [&] {
        int n = 0;
        for (QVObjectManipulator* node : scene().getNodeMap().getAllNodes())
            n += node && dynamic_cast<QVSceneNode*>(node) && node->getName().toUTF8() == "Badge";
        return n;
    };
    const int before = badges();
    EXPECT_TRUE(module->validateUserInterfaceItem("performFavoriteMenuItem:"));
    ASSERT_TRUE(module->performFavoriteMenuItem(*favourites.itemWithTitle("Badge")));
    EXPECT_EQ(badges(), before + 1);
    // Without a document: disabled, and nothing happens.
    app.currentDocument = nullptr;
    EXPECT_FALSE(module->validateUserInterfaceItem("performFavoriteMenuItem:"));
    EXPECT_FALSE(module->performFavoriteMenuItem(*favourites.itemWithTitle("Badge")));
}

// A favourite whose file is gone, or that names a folder or a pipe, pastes
// nothing, says so with a beep and answers false (the pipe is never read:
// that would wait for ever).
TEST_F(QVLibraryApplyTest, AFavouriteThatIsNoFileAnymoreBeepsAndPastesNothing)
{
    const std::string pipe = temp / "pipe.plxl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Stands in for the real user interaction and counts the beeps. It is declared before
    // `restore`, so at the end of the test `restore` is destroyed first and uninstalls it while it
    // still exists, also when an assertion leaves the test early.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    struct Restore {
        ~Restore() { rt::Interaction::install(nullptr); }
    } restore;
    const std::size_t before = scene().getNodeMap().getAllNodes().size();
    int beeps = 0;
    const std::string gone = temp / "user/Favorites Menu.localized/Gone.plxl";
    const std::string folder = temp / "user";
    for (const std::string& path : {gone, folder, pipe}) {
        ui::MenuItem favourite("Gone", "performFavoriteMenuItem:");
        // The menu item is given the address of this string, so the string has to live until the
        // command has run.
        std::string held = path;
        favourite.setRepresentedObject(&held);
        EXPECT_FALSE(module->performFavoriteMenuItem(favourite)) << path;
        // Exactly one beep for each path: the expected count goes 1, 2, 3. A path that beeps twice
        // or not at all fails at its own turn.
        EXPECT_EQ(interaction.beepCount(), ++beeps) << path;
        EXPECT_EQ(scene().getNodeMap().getAllNodes().size(), before) << path;
    }
}

namespace {

/// The scene's nodes, counted.
std::size_t libraryApplyNodeCount(QVScene& scene) { return scene.getNodeMap().getAllNodes().size(); }

} // namespace

// What each kind of file entry puts on a paste list: a library object file
// its objects (the file itself when it holds none), a still a footage item,
// a folder nothing.
TEST_F(QVLibraryApplyTest, EachKindOfFileEntryGivesItsPasteEntries)
{
    QVSceneNode* badge = layer("Badge");
    QVPasteList written;
    written.append(badge->getPasteEntry(badge->getRootChannel()));
    rt::Pasteboard board("library-paste-kinds-test");
    ASSERT_TRUE(written.writeToPasteboard(board));
    module->setDropParent(at("Content.localized"));
    ASSERT_TRUE(module->dropIntoMultipleFiles(board));
    ASSERT_NE(at("Content.localized/Badge.plxl"), nullptr);

    // `answer` is what getPasteEntries() returns, `entries` how many entries it adds, and
    // `footage` whether the object is a footage item instead of a layer.
    struct Case {
        const char* path;
        bool answer;
        std::size_t entries;
        bool footage;
    };
    for (const Case& c : {Case{"Content.localized/Badge.plxl", true, 1, false},
                          Case{"Content.localized/Logo.plxl", true, 1, true}, // parses, holds nothing
                          Case{"Content.localized/Logo.png", true, 1, true},
                          Case{"Content.localized/Stills", false, 0, false},
                          Case{"Content.localized", false, 0, false}}) {
        Entry* entry = at(c.path);
        ASSERT_NE(entry, nullptr) << c.path;
        QVPasteList list;
        EXPECT_EQ(entry->getPasteEntries(list), c.answer) << c.path;
        // This is an assertion and not an expectation because the lines below read the first
        // entry, which must exist.
        ASSERT_EQ(list.size(), c.entries) << c.path;
        if (!c.entries)
            continue;
        QVPasteEntry* first = list.at(0);
        EXPECT_EQ(dynamic_cast<QVFootage*>(first->getInstance()) != nullptr, c.footage) << c.path;
        EXPECT_TRUE(first->getFlags() & 1) << "the entry owns its object: " << c.path;
        ASSERT_NE(first->getLibraryPath(), nullptr) << c.path;
        // getAbsolutePath() may give no path. The "?" then makes the comparison fail visibly,
        // where an empty string could match an empty path by accident.
        EXPECT_EQ(first->getLibraryPath()->toUTF8(), entry->getAbsolutePath(false, 0).value_or("?")) << c.path;
        ASSERT_NE(first->getXMLPath(), nullptr) << c.path;
        // The two kinds ask for their path differently: a footage item with true, the objects of a
        // library file with false. The footage item is also named after that same path, as checked
        // below.
        EXPECT_EQ(first->getXMLPath()->toUTF8(),
                  (c.footage ? entry->getAbsolutePath(true) : entry->getAbsolutePath(false)).value_or("?"))
            << c.path;
        if (c.footage) {
            EXPECT_EQ(dynamic_cast<QVFootage*>(first->getInstance())->getName().toUTF8(),
                      entry->getAbsolutePath(true).value_or("?"))
                << c.path;
        }
    }
    // Without the text framework a text file makes no layer (and no empty one).
    QVPasteList none;
    EXPECT_FALSE(at("Content.localized/notes.txt")->getPasteEntries(none));
    EXPECT_TRUE(none.empty());
}

// A still dragged out of the library onto the scene, or applied, becomes one
// layer of its picture; undoing the step gives back the file the document
// saved before, byte for byte.
TEST_F(QVLibraryApplyTest, AStillDraggedOrAppliedBecomesALayerAndUndoesToTheSameFile)
{
    // Saves the document and returns the bytes of the file. Each call writes a new file,
    // "p1.plxn", then "p2.plxn" and so on, so no save can be mixed up with an earlier one. Reading
    // in binary mode keeps the later comparison exact to the byte.
    const std::string folder = temp / "saves";
    std::filesystem::create_directories(folder);
    int saves = 0;
    auto xml = [&] {
        const std::string path = folder + "/p" + std::to_string(++saves) + ".plxn";
        const KWURL url{KWString(path)};
        EXPECT_TRUE(objc->getDocument()->save(url, url));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    layer("A");
    Entry* logo = at("Content.localized/Logo.png");
    ASSERT_NE(logo, nullptr);
    rt::UndoManager* undo = objc->undoManager();
    // The reference is taken after the layer is made and before anything is dropped. Both undo
    // checks compare with this one text, so the second also shows that the first round left
    // nothing behind.
    const std::string before = xml();
    const std::size_t nodes = libraryApplyNodeCount(scene());

    // Dragged: the board holds one footage item of the file.
    rt::Pasteboard& drag = rt::Pasteboard::drag();
    ASSERT_TRUE(module->writeEntriesToPasteboard({logo}, drag));
    {
        // The list lives only in this scope, so the objects read for the check are gone before the
        // paste reads the board again and before the next save.
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(drag);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_NE(dynamic_cast<QVFootage*>(list->at(0)->getInstance()), nullptr);
    }
    // As in the behaviour test, the group is closed on both sides of the paste. The single undo
    // below then takes back the whole drop and nothing made before it.
    undo->closeEventGroup();
    QVDropTargetInfo info;
    info.scene = &scene();
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    info.dragOperation = 1;
    QVDragManager::dragManager().paste(&info, &drag);
    undo->closeEventGroup();
    // The number only has to grow, not by exactly one, because the count covers nodes of every
    // kind, footage items as well as layers.
    EXPECT_GT(libraryApplyNodeCount(scene()), nodes) << "the dropped still's layer";
    const std::string dropped = xml();
    EXPECT_NE(dropped.find("Logo.png"), std::string::npos);
    undo->undo();
    EXPECT_EQ(xml(), before) << "the drop undone";

    // Applied with nothing selected in the scene: once into the scene.
    scene().clearSelection();
    selectEntry(logo);
    ASSERT_TRUE(module->canApply());
    undo->closeEventGroup();
    ASSERT_TRUE(module->apply());
    undo->closeEventGroup();
    EXPECT_GT(libraryApplyNodeCount(scene()), nodes) << "the applied still's layer";
    EXPECT_NE(xml().find("Logo.png"), std::string::npos);
    undo->undo();
    EXPECT_EQ(xml(), before) << "the apply undone";
}
