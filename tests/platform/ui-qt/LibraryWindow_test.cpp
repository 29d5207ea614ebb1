// The library in the real project window under the tests' own X server: the
// category browser is clicked through to a behaviour's folder, the
// behaviour's row is selected in the list, Apply adds it to the selected
// layer of samples/hello and Ctrl+Z takes it back; the view-mode control
// switches to the icon grid. The tracking behaviours are added the same way:
// Match Move onto hello's title, Track Points onto a shape of
// samples/render/shapes.plxn. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Letterloom/TXTextFramework.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/UI/QVFootageViewerPanels.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <runtime/FileSystem.h>
#include <QtCore/QMimeData>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <filesystem>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/UI/QVListContentsViews.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVMovieViewToo.h>
#include <Talvex/UI/QVLibraryPresetsCell.h>
#include <Talvex/UI/QVLibraryPresetsSavePanel.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGWindow.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGSplitView.h>
#include <runtime/UserDefaults.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace librarywindow_test {

class LibraryWindowTest : public uitest::HelloWindowFixture {
protected:
    // The text framework too, as in the program: its behaviours are folders
    // of the Behaviors category, whichever suite of the process ran first.
    void beforeReading() override
    {
        TXRegisterTextFramework(*app.factories);
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    void afterShown() override
    {
        document->getDocument()->setUndoRegistered(true);
        // The menu bar (Edit ▸ Undo for Ctrl+Z) sits above the content.
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar ? bar->sizeHint().height() : 0;
    }
    QPoint at(const ui::View& view, const ui::Rect& r) const { return centreOf(view, r) + QPoint(0, top); }
    void click(const ui::View& view, const ui::Rect& r)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(view, r));
        settle();
    }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    /// The library's part of the window compared with its golden.
    void expectLibraryGolden(QVLibraryModule& library, const char* file, const char* what)
    {
        settle();
        const ui::Image whole = ui::qt::grabWindow(*window);
        ui::View* view = library.view().get();
        ASSERT_NE(view, nullptr);
        // (The grab holds the content alone, below the menu bar.)
        const ui::Rect r = view->convertRectToWindow(view->bounds());
        const int x0 = std::max(0, static_cast<int>(r.minX())), y0 = std::max(0, static_cast<int>(r.minY()));
        const int x1 = std::min(whole.pixelWidth(), static_cast<int>(r.maxX()));
        const int y1 = std::min(whole.pixelHeight(), static_cast<int>(r.maxY()));
        ASSERT_GT(x1 - x0, 100);
        ASSERT_GT(y1 - y0, 100);
        auto part = std::make_shared<KWBitmap>(x1 - x0, y1 - y0, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        for (int y = y0; y < y1; ++y)
            std::copy_n(whole.row(y) + 4 * x0, 4 * (x1 - x0), part->getRowAddress(y - y0));
        plexa::test::expectGoldenImage(part, std::string(PLEXA_UI_TEST_DATA_DIR "/") + file, what);
    }
    static long rowNamed(QVLibraryBrowserMatrix& m, const std::string& name)
    {
        for (long row = 0; row < m.numberOfRows(); ++row)
            if (m.representedObject(row)->getDisplayName() == name)
                return row;
        return -1;
    }
    QVLibraryEntry* findEntry(QVLibraryEntry& folder, const std::string& name)
    {
        for (const auto& child : folder.getDescendants()) {
            if (!child)
                continue;
            if (child->getDisplayName() == name)
                return child.get();
            if (child->hasDescendantArray())
                if (QVLibraryEntry* found = findEntry(*child, name))
                    return found;
        }
        return nullptr;
    }

    static int behavioursNamed(QVSceneNode& node, const std::string& name)
    {
        int count = 0;
        for (QVBehavior* b : node.getBehaviors())
            count += b && b->getName().toUTF8() == name ? 1 : 0;
        return count;
    }
    /// Shows the library, clicks through the browser to the folder of the
    /// entry called `name` (Behaviors first) and selects its row in the list.
    void selectInLibrary(const std::string& name, QVLibraryModule*& library, QVLibraryEntry*& entry)
    {
        controller->showLibraryInspector();
        QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
        tabs->showLibraryModule();
        settle();
        library = tabs->libraryModule();
        ASSERT_NE(library, nullptr);
        QVLibraryBrowser* browser = library->getTopPaneBrowser();
        ASSERT_NE(browser, nullptr) << "the library's view is shown";
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

        // Behaviors in the first column, then the entry's folder in the second.
        QVLibraryBrowserMatrix& categories = *browser->matrixInColumn(0);
        const long behaviors = rowNamed(categories, "Behaviors");
        ASSERT_GE(behaviors, 0);
        click(categories, categories.cellFrameAtRow(behaviors));
        EXPECT_EQ(categories.selectedRow(), behaviors);
        entry = findEntry(*library->getRootEntry(), name);
        ASSERT_NE(entry, nullptr) << name;
        QVLibraryBrowserMatrix& folders = *browser->matrixInColumn(1);
        const long folder = rowNamed(folders, entry->getParent()->getDisplayName());
        ASSERT_GE(folder, 0) << entry->getParent()->getDisplayName();
        // A folder low in the column is scrolled to first, as a user would.
        for (ui::View* v = folders.superview(); v; v = v->superview())
            if (auto* clip = dynamic_cast<WGClipView*>(v)) {
                const double y = std::max(0.0, folders.cellFrameAtRow(folder).minY() - 4);
                clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, y}));
                settle();
                break;
            }
        click(folders, folders.cellFrameAtRow(folder));
        ASSERT_EQ(library->getTopEntry(), entry->getParent())
            << library->getTopEntry()->getDisplayName() << " / " << entry->getParent()->getDisplayName();

        // The entry's row in the list, scrolled to when it is low in it.
        QVLibraryOutlineView* list = library->outlineView();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(library->getViewMode(), 2) << "the library opens on the list";
        const long row = list->rowForItem(library->listItemForEntry(entry));
        ASSERT_GE(row, 0);
        for (ui::View* v = list->superview(); v; v = v->superview())
            if (auto* clip = dynamic_cast<WGClipView*>(v)) {
                const ui::Rect shown = clip->documentVisibleRect();
                const ui::Rect r = list->rectOfRow(row);
                if (r.maxY() > shown.maxY()) {
                    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, r.maxY() - shown.height()}));
                    settle();
                }
                break;
            }
        click(*list, list->rectOfRow(row));
        EXPECT_TRUE(entry->isSelected());
        EXPECT_EQ(library->getPreviewedEntry(), entry);
    }

    std::unique_ptr<BHBehaviorsBundle> bundle;
    int top = 0;
};

TEST_F(LibraryWindowTest, ABehaviourBrowsedToIsAppliedToTheSelectedLayerAndUndone)
{
    QVSceneNode* title = nullptr;
    for (QVSceneNode* node : *scene)
        if (node->getName().toUTF8() == "Title")
            title = node;
    ASSERT_NE(title, nullptr);
    const int before = title->getNumVisibleBehaviors();
    scene->selectObject(title, false, false);

    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    EXPECT_EQ(library->previewLine(1), spin->getDescriptionLine1()) << "the preview pane describes it";
    // Its preview is the behaviours' default movie, which the play button
    // plays on the loop's clock.
    ASSERT_EQ(library->previewMode(), 2);
    QVMovieViewToo* movie = library->previewMovieView();
    ASSERT_TRUE(movie && movie->clip()) << (movie ? movie->lastError() : std::string("no player"));
    const std::uint64_t decoded = movie->framesDecoded();
    QVPreviewPlayButtonView& play = *library->previewPlayButtonView();
    click(play, play.bounds());
    EXPECT_TRUE(movie->isPlaying());
    EXPECT_TRUE(play.showsPauseButton());
    loop.advance(5 * movie->tickInterval());
    settle();
    EXPECT_GE(movie->framesDecoded(), decoded + 4) << "the movie's frames are shown";
    click(play, play.bounds());
    EXPECT_FALSE(movie->isPlaying());
    ASSERT_TRUE(library->applyButton()->isEnabled());
    shot("library-list.png");
    ASSERT_NO_FATAL_FAILURE(expectLibraryGolden(*library, "library-list-window.png",
                                                "the library's list of Behaviors > Basic Motion, Spin selected"));
    click(*library->applyButton(), library->applyButton()->bounds());
    EXPECT_EQ(title->getNumVisibleBehaviors(), before + 1) << "the window's document holds the behaviour";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(title->getNumVisibleBehaviors(), before) << "Ctrl+Z takes it back";

    // The view-mode control shows the icon grid with the same entries.
    WGSegmentedControl& mode = *library->viewModeSegmentedControl();
    click(mode, mode.rectForSegment(0));
    EXPECT_EQ(library->getViewMode(), 1);
    QVLibraryThumbnailMatrix* grid = library->thumbnailView();
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->numberOfColumns(), 1);
    bool shown = false;
    for (int r = 0; r < grid->numberOfRows(); ++r)
        for (int c = 0; c < grid->numberOfColumns(); ++c)
            shown = shown || (grid->cellAt(r, c) && grid->cellAt(r, c)->getEntry() == spin);
    EXPECT_TRUE(shown);
    shot("library-icons.png");
    ASSERT_NO_FATAL_FAILURE(expectLibraryGolden(*library, "library-icon-window.png",
                                                "the library's icon grid of Behaviors > Basic Motion, Spin selected"));
    // The setting goes back to the list for the tests that follow.
    library->changeViewMode(1);
    EXPECT_EQ(library->getViewMode(), 2);
}

// The footer's path pop-up names the folder shown and the folders above it
// (not the library's root); the folder chosen from its menu is shown.
TEST_F(LibraryWindowTest, ThePathPopUpNamesTheFolderShownAndGoesUpToTheOneChosen)
{
    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    QVLibraryEntry* shown = spin->getParent();
    ASSERT_NE(shown, nullptr);
    QVLibraryEntry* above = shown->getParent();
    ASSERT_NE(above, nullptr);
    ASSERT_EQ(above->getParent(), library->getRootEntry()) << "Behaviors ▸ Basic Motion";

    WGPopUpButton* path = library->pathPopup();
    ASSERT_NE(path, nullptr) << "the library's view has a path pop-up";
    ASSERT_EQ(path->window(), library->view()->window()) << "shown in the window";
    const ui::Rect inWindow = path->convertRectToWindow(path->bounds());
    const ui::Rect libraryRect = library->view()->convertRectToWindow(library->view()->bounds());
    EXPECT_GE(inWindow.width(), 100);
    EXPECT_GE(inWindow.minX(), libraryRect.minX());
    EXPECT_LE(inWindow.maxY(), libraryRect.maxY());
    ASSERT_EQ(path->numberOfItems(), 2);
    EXPECT_EQ(path->itemAtIndex(0)->title(), shown->getDisplayName());
    EXPECT_EQ(path->itemAtIndex(1)->title(), above->getDisplayName());
    EXPECT_EQ(path->titleOfSelectedItem(), shown->getDisplayName());
    shot("library-path-popup.png");

    // A press shows the menu; a click on the folder above shows that folder.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*path, path->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 2000 && !menu; ++i) {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
        else
            QTest::qWait(5);
    }
    ASSERT_NE(menu, nullptr) << "the pop-up's menu shows";
    std::vector<std::string> titles;
    QAction* up = nullptr;
    for (QAction* a : menu->actions()) {
        const std::string title = a->text().remove('&').toStdString();
        titles.push_back(title);
        if (title == above->getDisplayName())
            up = a;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{shown->getDisplayName(), above->getDisplayName()}));
    ASSERT_NE(up, nullptr);
    const QPoint middle = menu->actionGeometry(up).center();
    QTest::mouseMove(menu, middle);
    for (int k = 0; k < 2000 && menu->activeAction() != up; ++k)
        QTest::qWait(5);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, middle);
    settle();
    EXPECT_EQ(library->getTopEntry(), above) << "the folder chosen is shown";
    ASSERT_EQ(path->numberOfItems(), 1) << "made again for it";
    EXPECT_EQ(path->titleOfSelectedItem(), above->getDisplayName());
    EXPECT_TRUE(library->canGoBack()) << "a step of the history";
    shot("library-path-popup-up.png");

    // Back: the folder shown before, and the pop-up names it again.
    WGSegmentedControl& history = *library->backForwardSegmentedControl();
    click(history, history.rectForSegment(0));
    EXPECT_EQ(library->getTopEntry(), shown);
    ASSERT_EQ(path->numberOfItems(), 2);
    EXPECT_EQ(path->titleOfSelectedItem(), shown->getDisplayName());
}

// The footer's icon-size slider in the icon view: pressed near its left
// end the icons are near the smallest, near its right end near the largest.
TEST_F(LibraryWindowTest, TheIconSizeSliderRunsFromTheSmallestIconsToTheLargest)
{
    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    WGSegmentedControl& mode = *library->viewModeSegmentedControl();
    click(mode, mode.rectForSegment(0));
    ASSERT_EQ(library->getViewMode(), 1);
    WGSlider& slider = *library->contentsViews()->zoomSlider;
    ASSERT_EQ(slider.window(), library->view()->window()) << "the slider is shown";
    const ui::Rect b = slider.bounds();
    struct Case {
        double at; // of the slider's width
        int smallest, largest;
    };
    for (const Case& c : {Case{0.9, 100, 128}, Case{0.1, 32, 60}, Case{0.5, 60, 100}}) {
        SCOPED_TRACE(c.at);
        click(slider, ui::Rect(b.minX() + b.width() * c.at, b.minY(), 1, b.height()));
        EXPECT_GE(library->getThumbnailSize(), c.smallest);
        EXPECT_LE(library->getThumbnailSize(), c.largest);
        EXPECT_NEAR(slider.doubleValue(), (library->getThumbnailSize() - 32) / 96.0, 1.0 / 96);
    }
    shot("library-icon-size.png");
    library->changeViewMode(1);
    library->setThumbnailSize(64);
}

// A layer dragged from the layers list onto the library's Favorites
// category is written there as a library object, which the category then
// lists. The row's drag runs as the toolkit's drag; inside its loop the
// enter, move and drop events are delivered at the category's row.
TEST_F(LibraryWindowTest, ALayerDroppedOnTheFavoritesCategoryIsWrittenThereAndListed)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    QVLibraryBrowser* browser = library->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QVLibraryBrowserMatrix& categories = *browser->matrixInColumn(0);
    const long favorites = rowNamed(categories, "Favorites");
    ASSERT_GE(favorites, 0);
    // The row low in the column is scrolled to first, as a user would.
    for (ui::View* v = categories.superview(); v; v = v->superview())
        if (auto* clip = dynamic_cast<WGClipView*>(v)) {
            const double y = std::max(0.0, categories.cellFrameAtRow(favorites).minY() - 4);
            clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, y}));
            settle();
            break;
        }
    const QPoint dropAt = at(categories, categories.cellFrameAtRow(favorites));

    auto* list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
    ASSERT_NE(list, nullptr);
    QVLayerListOutlineView* outline = list->outlineView();
    long titleRow = -1;
    for (long r = 0; r < outline->numberOfRows(); ++r)
        if (static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r))->nodeName().toUTF8() == "Title")
            titleRow = r;
    ASSERT_GE(titleRow, 0);
    const ui::Rect cell = outline->convertRectToWindow(
        outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), titleRow));
    const QPoint from(static_cast<int>(cell.minX() + 40), static_cast<int>(cell.minY() + cell.height() / 2) + top);

    // The file the drop writes; one left by an earlier run would make it
    // take the next number.
    const std::string file =
        rt::FileSystem::join(rt::FileSystem::join(QVLibraryEntry::kUserRootPath, "Favorites.localized"), "Title.plxl");
    std::filesystem::remove(file);

    bool started = false, entered = false;
    const ToolkitDrag made = dragWithToolkit(widget, from, dropAt);
    started = made.started;
    entered = made.entered;
    settle();
    shot("library-favorites-drop.png");
    EXPECT_TRUE(started) << "the row's drag ran as the toolkit's drag";
    EXPECT_TRUE(entered) << "the Favorites category takes the layer";
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_NE(library->getTopEntry(), nullptr);
    EXPECT_EQ(library->getTopEntry(), library->getAllDirectory()) << "the category dropped on is shown";
    ASSERT_NE(library->topPane().selectedCategory(), nullptr);
    EXPECT_EQ(library->topPane().selectedCategory()->getName(), "Library Top Pane Favorites");
    QVLibraryEntry* written = nullptr;
    for (QVLibraryEntry* entry : library->visibleEntries())
        if (entry->getDisplayName() == "Title")
            written = entry;
    EXPECT_NE(written, nullptr) << "the new library object is listed there";
    if (written) {
        // The new row is the selection, and the preview pane shows it.
        EXPECT_TRUE(written->isSelected());
        QVLibraryOutlineView* rows = library->outlineView();
        ASSERT_NE(rows, nullptr);
        const long row = rows->rowForItem(library->listItemForEntry(written));
        EXPECT_GE(row, 0);
        EXPECT_TRUE(row >= 0 && rows->isRowSelected(row)) << "the new row is highlighted";
        // The list shows a copy of the file's entry, which is previewed.
        ASSERT_NE(written->getCloneOf(), nullptr);
        EXPECT_EQ(library->getPreviewedEntry(), written->getCloneOf());
        EXPECT_EQ(library->previewLine(1), written->getDescriptionLine1()) << "the preview pane describes it";
        EXPECT_NE(library->previewLine(1), QVLocalizedString(KWString("Inspector Nothing Selected")).toUTF8());
    }
    std::filesystem::remove(file);
    std::filesystem::remove(QVFileManagerAdditions::replacingPathExtension(file, "png"));
}

// The presets save panel in the real window: it opens as a window of its
// own that takes the keyboard, so a name typed on the keyboard lands in its
// name field; Return saves the gradient under that name, and the library's
// Gradients category lists it once the library re-reads its folders. The
// panel's screenshot is written to the temporary folder
// (library-preset-save-panel.png) to be looked at: the typed name, Cancel
// and Save.
// The category browser opens nine of its rows high, the divider under it
// drags with the pointer (the height is kept in the preferences), and a
// behaviour's description takes the room of the empty lines below it.
TEST_F(LibraryWindowTest, TheCategoryBoxOpensNineRowsHighItsDividerDragsAndTheDescriptionHasRoom)
{
    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    QVLibraryBrowserMatrix& categories = *library->getTopPaneBrowser()->matrixInColumn(0);
    WGSplitView* split = library->splitView();
    ASSERT_NE(split, nullptr);
    const double rowHeight = categories.cellFrameAtRow(0).height();
    ASSERT_GT(rowHeight, 10);
    const double first = split->positionOfDivider(0);
    EXPECT_GE(first, 9 * rowHeight) << "nine category rows at first";

    // Dragged 40 points down with the pointer.
    const ui::Rect line = split->convertRectToWindow(
        ui::Rect(0, first, split->bounds().width(), std::max(1.0, split->dividerThickness())));
    const QPoint from(static_cast<int>(line.minX() + line.width() / 2),
                      static_cast<int>(line.minY() + line.height() / 2) + top);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int dy : {10, 25, 40}) {
        const QPoint at = from + QPoint(0, dy);
        QMouseEvent moved(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &moved);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 40));
    settle();
    EXPECT_NEAR(split->positionOfDivider(0), first + 40, 1) << "the divider followed the pointer";
    EXPECT_DOUBLE_EQ(library->topPaneHeight(), split->positionOfDivider(0));
    EXPECT_DOUBLE_EQ(rt::UserDefaults::standard().doubleForKey("QVLibrary::TopPaneHeight"), library->topPaneHeight());

    // Spin's description: its own line and the empty ones under it, with
    // the whole text in its tooltip.
    ASSERT_FALSE(spin->getDescriptionLine2().empty());
    int empty = 0;
    for (const std::string& below : {spin->getDescriptionLine3(), spin->getDescriptionLine4(), spin->getDescriptionLine5()}) {
        if (!below.empty())
            break;
        ++empty;
    }
    EXPECT_GE(empty, 1) << "the behaviour has room under its description";
    EXPECT_EQ(library->previewLineSpan(2), 1 + empty);
    EXPECT_EQ(library->previewLineSpan(1), 1) << "the name keeps one line";
    shot("library-divider-description.png");
}

TEST_F(LibraryWindowTest, TheSavePanelTakesTheTypedNameAndReturnSavesAPresetTheLibraryLists)
{
    // The user's Gradients folder is there when the library reads its tree.
    const std::string folder = rt::FileSystem::join(QVLibraryEntry::kUserRootPath, "Gradients.localized");
    std::filesystem::create_directories(folder);
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

    // A gradient on hello's title is what is saved.
    QVElement* title = nullptr;
    for (QVSceneNode* node : *scene)
        if (node->getName().toUTF8() == "Title")
            title = dynamic_cast<QVElement*>(node);
    ASSERT_NE(title, nullptr);
    auto* gradient = new QVChannelGradient(KWString("Ramp"), &title->getObjectFolder(), 9400, 0);
    new QVChannelFolder(nullptr, KWString("Colors"), gradient, 1, 0);
    new QVChannelFolder(nullptr, KWString("Opacities"), gradient, 2, 0);
    gradient->setColorStops({{0.0, 0, 0, 0.25f}, {1.0, 0, 0, 1}});
    const std::string file = rt::FileSystem::join(folder, "Sunrise.plxl");
    // A preset of that name left by an earlier run (of this process too)
    // would make the panel propose the next free name.
    std::filesystem::remove(file);
    QVLibraryModule::sharedLibraryModule().didModifyEntries();

    QVLibraryPresetsCell cell;
    cell.setSaveObject(gradient);
    cell.setPresetType(QVLibraryModule::kGradientType);
    bool typed = false;
    QWidget* keyboard = nullptr;
    QWidget* shown = nullptr;
    ui::Image shot;
    std::string field;
    loop.post([&] {
        WGPanel* panel = QVLibraryPresetsSavePanel::shared().panel();
        if (!panel || !ui::qt::waitUntilDrawn(*panel)) {
            ADD_FAILURE() << "the save panel is not on the screen";
            QVLibraryPresetsSavePanel::shared().cancelNotify();
            return;
        }
        EXPECT_TRUE(ui::qt::waitUntilActive(*panel)) << "the panel takes the keyboard";
        EXPECT_TRUE(panel->isKeyWindow());
        shown = ui::qt::widgetOf(*panel);
        keyboard = QApplication::activeWindow();
        // Typed where the keyboard goes, as a user types.
        QWidget* into = keyboard ? keyboard : shown;
        QTest::keyClicks(into, "Sunrise");
        field = QVLibraryPresetsSavePanel::shared().nameField()->editText();
        panel->displayIfNeeded();
        ui::qt::processEvents();
        shot = ui::qt::grabWindow(*panel);
        QTest::keyClick(into, Qt::Key_Return);
        typed = true;
        // Refused (the panel stays): Cancel ends the run, and the checks
        // below say so.
        if (QVLibraryPresetsSavePanel::shared().isRunning())
            QVLibraryPresetsSavePanel::shared().cancelNotify();
    });
    cell.saveNotify();
    ASSERT_TRUE(typed);
    EXPECT_EQ(keyboard, shown) << "the typed keys go to the panel, not to the project window";
    EXPECT_EQ(field, "Sunrise");

    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_GT(shot.pixelWidth(), 0);
    ui::offscreen::writePNG(shot, (std::filesystem::temp_directory_path() / "library-preset-save-panel.png").string());
    // The project window has the keyboard again.
    settle();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(ui::qt::waitUntilActive(*window)) << "the keyboard goes back to the project window";

    // The library re-reads its folders (as when the application becomes
    // active) and its Gradients category lists the new preset.
    library->appDidBecomeActive();
    settle();

    QVLibraryBrowserMatrix& categories = *library->getTopPaneBrowser()->matrixInColumn(0);
    const long gradients = rowNamed(categories, "Gradients");
    ASSERT_GE(gradients, 0);
    // The row low in the column is scrolled to first, as a user would.
    for (ui::View* v = categories.superview(); v; v = v->superview())
        if (auto* clip = dynamic_cast<WGClipView*>(v)) {
            const double y = std::max(0.0, categories.cellFrameAtRow(gradients).minY() - 4);
            clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, y}));
            settle();
            break;
        }
    click(categories, categories.cellFrameAtRow(gradients));
    EXPECT_EQ(categories.selectedRow(), gradients);
    bool listed = false;
    for (QVLibraryEntry* entry : library->visibleEntries())
        listed = listed || entry->getDisplayName() == "Sunrise";
    EXPECT_TRUE(listed) << "the saved preset is listed under Gradients";
    QVLibraryPresetsSavePanel::shared().releasePanel();
    std::filesystem::remove(file);
    std::filesystem::remove(QVFileManagerAdditions::replacingPathExtension(file, "png"));
}

// Behaviours show in the icon grid with the icon of their kind: the square
// above a name holds the icon's grey strokes, not the grid's background.
TEST_F(LibraryWindowTest, ABehaviourShowsItsKindsIconInTheIconGrid)
{
    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    WGSegmentedControl& mode = *library->viewModeSegmentedControl();
    click(mode, mode.rectForSegment(0));
    ASSERT_EQ(library->getViewMode(), 1);
    QVLibraryThumbnailMatrix* grid = library->thumbnailView();
    ASSERT_NE(grid, nullptr);
    settle();
    // A behaviour's cell in sight (the grid's clip view shows it whole).
    ui::View* clip = grid->superview();
    ASSERT_NE(clip, nullptr);
    const ui::Rect shown = clip->convertRectToWindow(clip->bounds());
    ui::Rect square;
    bool found = false;
    for (int r = 0; r < grid->numberOfRows() && !found; ++r)
        for (int c = 0; c < grid->numberOfColumns() && !found; ++c) {
            QVLibraryThumbnailCell* cell = grid->cellAt(r, c);
            if (!cell || !dynamic_cast<QVBehaviorLibEntry*>(cell->getEntry()))
                continue;
            square = grid->convertRectToWindow(cell->getIconSquare(grid->cellFrame(r, c)));
            found = square.minX() >= shown.minX() && square.maxX() <= shown.maxX() && square.minY() >= shown.minY() &&
                    square.maxY() <= shown.maxY();
        }
    ASSERT_TRUE(found) << "a behaviour's icon in sight";
    const ui::Image whole = ui::qt::grabWindow(*window);
    ASSERT_GT(square.width(), 8);
    // The background is what the square's corner shows; the icon's strokes
    // are lighter.
    const int x0 = static_cast<int>(square.minX()) + 1, y0 = static_cast<int>(square.minY()) + 1;
    ASSERT_LT(static_cast<int>(square.maxX()), whole.pixelWidth());
    ASSERT_LT(static_cast<int>(square.maxY()), whole.pixelHeight());
    const unsigned char* corner = whole.row(y0) + 4 * x0;
    int strokes = 0;
    for (int y = y0; y < static_cast<int>(square.maxY()) - 1; ++y)
        for (int x = x0; x < static_cast<int>(square.maxX()) - 1; ++x) {
            const unsigned char* p = whole.row(y) + 4 * x;
            strokes += std::abs(int(p[1]) - int(corner[1])) > 40 ? 1 : 0;
        }
    shot("library-behaviour-icon.png");
    EXPECT_GT(strokes, 20) << "the behaviour's icon square shows an icon";
    library->changeViewMode(1);
    EXPECT_EQ(library->getViewMode(), 2);
}

// The library reads its folders again when the application becomes active:
// a file put into the Favorites folder while the program is in the
// background shows once its window has the keyboard again. It runs after
// the cases above on purpose: their windows' libraries leave the tree
// archive this window's library starts from, in which Favorites is an
// empty folder that had been read.
TEST_F(LibraryWindowTest, AFileAddedWhileInTheBackgroundShowsWhenTheApplicationBecomesActive)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    // The window takes the keyboard, as when the user clicks into it.
    const auto activate = [this] {
        widget->raise();
        widget->activateWindow();
        return ui::qt::waitUntilActive(*window);
    };
    ASSERT_TRUE(activate());
    settle();
    EXPECT_TRUE(application->isActive()) << "the toolkit says the program is active";
    EXPECT_TRUE(library->observesActivation());
    library->setTopEntryByPath("Favorites", true);
    QVLibraryEntry* favorites = library->getTopEntry();
    ASSERT_NE(favorites, nullptr);
    const std::string folder = favorites->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(folder.empty());
    const auto listed = [&] {
        for (QVLibraryEntry* entry : library->visibleEntries())
            if (entry->getName() == "Background.txt")
                return true;
        return false;
    };
    ASSERT_FALSE(listed());

    // Into the background: no window of the program has the keyboard.
    window->orderOut();
    // (A generous bound: the toolkit says so once the display server moved
    // the focus away.)
    const auto waitUntilActiveIs = [this](bool active) {
        QDeadlineTimer deadline(120000);
        while (application->isActive() != active && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return application->isActive() == active;
    };
    waitUntilActiveIs(false);
    ASSERT_FALSE(application->isActive()) << "the toolkit never said the program went to the background";
    {
        std::ofstream(folder + "/Background.txt") << "written meanwhile";
    }
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    settle();
    EXPECT_FALSE(listed()) << "nothing is read while in the background";

    // Back: the window takes the keyboard, the program is active again.
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(activate());
    waitUntilActiveIs(true);
    settle();
    ASSERT_TRUE(application->isActive());
    EXPECT_TRUE(listed()) << "read again on becoming active";
    std::filesystem::remove(folder + "/Background.txt");
}

// A picture of the library opened with a double click shows in a footage
// viewer window of its own, titled with its name.
TEST_F(LibraryWindowTest, APictureDoubleClickedInTheListOpensInTheFootageViewer)
{
    QVFootageViewerWindowPanels::install();
    QVFootageViewerWindow::setPresetAspectLookup([](double, double) { return 1.0; });
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    library->setTopEntryByPath("Favorites", true);
    QVLibraryEntry* favorites = library->getTopEntry();
    ASSERT_NE(favorites, nullptr);
    const std::string folder = favorites->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(folder.empty());
    const std::string picture = folder + "/Viewer Still.png";
    std::filesystem::copy_file(PLEXA_UI_TEST_DATA_DIR "/../nimbrel/blur.png", picture,
                               std::filesystem::copy_options::overwrite_existing);
    // Read again, as when the program becomes active.
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    library->appDidBecomeActive();
    settle();
    QVLibraryOutlineView* list = library->outlineView();
    ASSERT_NE(list, nullptr);
    long row = -1;
    for (long r = 0; r < list->numberOfRows(); ++r)
        if (QVLibraryEntry* entry = QVLibraryModuleBase::entryOfItem(list->itemAtRow(r)))
            if (entry->getName() == "Viewer Still.png")
                row = r;
    ASSERT_GE(row, 0) << "the picture is listed";
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at(*list, list->rectOfRow(row)));
    settle();
    const std::vector<QVFootageViewerWindow*> viewers = QVFootageViewerWindow::activeViewers();
    ASSERT_EQ(viewers.size(), 1u) << "one viewer for the file";
    EXPECT_EQ(viewers.front()->getURL().getPath().toUTF8(), picture);
    ui::Window* shown = QVFootageViewerWindowPanels::windowOf(*viewers.front());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->title(), "Viewer Still.png");
    EXPECT_NE(QVFootageViewerWindowPanels::pictureOf(*viewers.front()), nullptr);
    QVFootageViewerWindowPanels::install(false);
    QVFootageViewerWindow::setPresetAspectLookup({});
    EXPECT_TRUE(QVFootageViewerWindow::activeViewers().empty()) << "its window closed with the panels";
    std::filesystem::remove(picture);
}

// A file of the library is renamed where its name is shown, as a user does
// it: a second, slow click on the name of the selected row in the list puts
// a field over the name, the typed name and Return rename the file; the same
// in the icon grid.
TEST_F(LibraryWindowTest, ASlowSecondClickOnANameLetsTheUserTypeANewOneInTheListAndTheGrid)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    widget->raise();
    widget->activateWindow();
    ASSERT_TRUE(ui::qt::waitUntilActive(*window));
    library->setTopEntryByPath("Favorites", true);
    QVLibraryEntry* favorites = library->getTopEntry();
    ASSERT_NE(favorites, nullptr);
    const std::string folder = favorites->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(folder.empty());
    std::filesystem::copy_file(PLEXA_UI_TEST_DATA_DIR "/../nimbrel/blur.png", folder + "/Rename Me.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    library->appDidBecomeActive();
    settle();

    // The list.
    library->setViewMode(2);
    settle();
    QVLibraryOutlineView* list = library->outlineView();
    ASSERT_NE(list, nullptr);
    long nameColumn = -1;
    for (std::size_t c = 0; c < list->tableColumns().size(); ++c)
        if (list->tableColumns()[c]->identifier() == "Name")
            nameColumn = static_cast<long>(c);
    ASSERT_GE(nameColumn, 0);
    const auto rowOf = [&](const std::string& file) {
        for (long r = 0; r < list->numberOfRows(); ++r)
            if (QVLibraryEntry* entry = QVLibraryModuleBase::entryOfItem(list->itemAtRow(r)))
                if (entry->getName() == file)
                    return r;
        return -1L;
    };
    long row = rowOf("Rename Me.png");
    ASSERT_GE(row, 0) << "the file is listed";
    const ui::Rect cell = list->frameOfCellAtColumn(nameColumn, row);
    const ui::Rect onName(cell.minX() + 2, cell.minY(), 24, cell.height());
    click(*list, onName);
    ASSERT_TRUE(list->isRowSelected(row));
    QTest::qWait(700); // not a double click
    click(*list, onName);
    EXPECT_EQ(list->fieldEditor(), nullptr) << "not at once";
    EXPECT_TRUE(list->hasPendingEdit());
    loop.advance(0.6); // the program's half second
    settle();
    ASSERT_NE(list->fieldEditor(), nullptr) << "half a second later the name can be typed";
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(list->fieldEditor()));
    QTest::keyClicks(widget, "Renamed.png");
    settle();
    shot("library-list-rename.png");
    EXPECT_EQ(list->fieldEditor()->editText(), "Renamed.png");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_EQ(list->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Renamed.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Rename Me.png"));
    row = rowOf("Renamed.png");
    ASSERT_GE(row, 0) << "listed under its new name";
    EXPECT_TRUE(list->isRowSelected(row)) << "the renamed row stays selected";
    EXPECT_EQ(list->numberOfSelectedRows(), 1);

    // The icon grid.
    library->setViewMode(1);
    settle();
    QVLibraryThumbnailMatrix* grid = library->thumbnailView();
    ASSERT_NE(grid, nullptr);
    int r = -1, c = -1;
    for (int i = 0; i < grid->numberOfRows(); ++i)
        for (int k = 0; k < grid->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* shown = grid->cellAt(i, k))
                if (shown->getEntry() && shown->getEntry()->getName() == "Renamed.png")
                    r = i, c = k;
    ASSERT_GE(r, 0) << "the file is in the grid";
    const ui::Rect text = grid->cellAt(r, c)->getTextFrame(grid->cellFrame(r, c));
    grid->selectNone();
    click(*grid, grid->cellAt(r, c)->getIconSquare(grid->cellFrame(r, c)));
    QTest::qWait(700);
    click(*grid, text);
    EXPECT_TRUE(grid->hasPendingEdit());
    loop.advance(0.6);
    settle();
    ASSERT_NE(grid->fieldEditor(), nullptr) << "the grid's name field";
    QTest::keyClicks(widget, "Grid Name.png");
    settle();
    shot("library-grid-rename.png");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_EQ(grid->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Grid Name.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Renamed.png"));
    std::filesystem::remove(folder + "/Grid Name.png");
    library->setViewMode(2); // the list again, as the next cases expect it
    settle();
}

// A right click on a picture in the icon grid selects it alone and opens the
// selection's menu at the pointer.
TEST_F(LibraryWindowTest, ARightClickInTheIconGridOpensTheSelectionsMenu)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    library->setTopEntryByPath("Favorites", true);
    QVLibraryEntry* favorites = library->getTopEntry();
    ASSERT_NE(favorites, nullptr);
    const std::string folder = favorites->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(folder.empty());
    std::filesystem::copy_file(PLEXA_UI_TEST_DATA_DIR "/../nimbrel/blur.png", folder + "/Menu Still.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    library->appDidBecomeActive();
    library->setViewMode(1);
    settle();
    QVLibraryThumbnailMatrix* grid = library->thumbnailView();
    ASSERT_NE(grid, nullptr);
    int r = -1, c = -1;
    for (int i = 0; i < grid->numberOfRows(); ++i)
        for (int k = 0; k < grid->numberOfColumns(); ++k)
            if (QVLibraryThumbnailCell* shown = grid->cellAt(i, k))
                if (shown->getEntry() && shown->getEntry()->getName() == "Menu Still.png")
                    r = i, c = k;
    ASSERT_GE(r, 0);
    grid->selectNone();
    std::vector<std::string> items;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/library-grid-menu.png"));
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                items.push_back(a->text().remove('&').toStdString());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier,
                      at(*grid, grid->cellAt(r, c)->getIconSquare(grid->cellFrame(r, c))));
    settle();
    EXPECT_EQ(grid->selectedEntries(), std::vector<QVLibraryEntry*>{grid->cellAt(r, c)->getEntry()});
    EXPECT_EQ(library->getPreviewedEntry(), grid->cellAt(r, c)->getEntry());
    const std::string reveal = QVLocalizedString(KWString("Library Menu Reveal in Finder")).toUTF8();
    EXPECT_NE(std::find(items.begin(), items.end(), reveal), items.end()) << "the menu opened with its items";
    std::filesystem::remove(folder + "/Menu Still.png");
    library->setViewMode(2); // the list again, as the next cases expect it
    settle();
}

// Rename from the menu of a right click in the list: the row's name becomes
// a field at once, the typed name renames the file.
TEST_F(LibraryWindowTest, RenameFromTheListsMenuLetsTheUserTypeANewName)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    widget->raise();
    widget->activateWindow();
    ASSERT_TRUE(ui::qt::waitUntilActive(*window));
    library->setTopEntryByPath("Favorites", true);
    QVLibraryEntry* favorites = library->getTopEntry();
    ASSERT_NE(favorites, nullptr);
    const std::string folder = favorites->getAbsolutePath(false).value_or("");
    ASSERT_FALSE(folder.empty());
    std::filesystem::copy_file(PLEXA_UI_TEST_DATA_DIR "/../nimbrel/blur.png", folder + "/Menu Rename.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    library->appDidBecomeActive();
    library->setViewMode(2);
    settle();
    QVLibraryOutlineView* list = library->outlineView();
    ASSERT_NE(list, nullptr);
    const auto rowOf = [&](const std::string& file) {
        for (long r = 0; r < list->numberOfRows(); ++r)
            if (QVLibraryEntry* entry = QVLibraryModuleBase::entryOfItem(list->itemAtRow(r)))
                if (entry->getName() == file)
                    return r;
        return -1L;
    };
    ASSERT_FALSE(list->tableColumns().empty());
    ASSERT_EQ(list->tableColumns()[0]->identifier(), "Name") << "the names are the list's first column";
    const long row = rowOf("Menu Rename.png");
    ASSERT_GE(row, 0) << "the file is listed";
    click(*list, list->frameOfCellAtColumn(0, row));
    ASSERT_TRUE(list->isRowSelected(row));
    const QString rename = QString::fromStdString(QVLocalizedString(KWString("Library Menu Rename")).toUTF8());
    bool chosen = false;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* a : popup->actions())
            if (a->text().remove('&') == rename) {
                popup->setActiveAction(a);
                chosen = true;
            }
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/library-list-menu-rename.png"));
        QTest::keyClick(popup, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at(*list, list->frameOfCellAtColumn(0, row)));
    settle();
    ASSERT_TRUE(chosen) << "the menu offers Rename";
    ASSERT_NE(list->fieldEditor(), nullptr) << "the row's name can be typed at once";
    QTest::keyClicks(widget, "From Menu.png");
    settle();
    shot("library-list-menu-renaming.png");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_EQ(list->fieldEditor(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/From Menu.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Menu Rename.png"));
    std::filesystem::remove(folder + "/From Menu.png");
}

// The footer's search segment shows the search bar with its field taking
// the keys, and the typed text narrows the list as it is typed (the
// category's all-items row, searched). The segment again hides the bar: the
// field is emptied, but the list stays narrowed by the old text until the
// next search (a key typed into the field shown again and taken back shows
// every row of the all-items row).
TEST_F(LibraryWindowTest, HidingTheSearchBarEmptiesItsFieldAndTheListStaysNarrowedUntilTheNextSearch)
{
    QVLibraryModule* library = nullptr;
    QVLibraryEntry* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Spin", library, spin));
    QVListContentsViews& footer = *library->contentsViews();
    WGSegmentedControl& control = *footer.contentsControl;
    WGSearchField& field = *footer.searchField;
    const auto toggleBar = [&] { click(control, control.rectForSegment(footer.searchSegment())); };
    const auto names = [&] {
        std::vector<std::string> shown;
        for (QVLibraryEntry* entry : library->visibleEntries())
            shown.push_back(entry->getDisplayName());
        return shown;
    };

    toggleBar();
    ASSERT_FALSE(library->isSearchBarHidden());
    ASSERT_EQ(field.window(), library->view()->window()) << "the bar shows its field";
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(&field));
    QTest::keyClicks(widget, "Spin");
    settle();
    EXPECT_EQ(field.stringValue(), "Spin");
    const std::vector<std::string> narrowed = names();
    EXPECT_EQ(narrowed, std::vector<std::string>{"Spin"}) << "the typed text narrows the list";
    QVLibraryEntry* searched = library->getTopEntry();
    shot("library-search-typed.png");

    toggleBar();
    EXPECT_TRUE(library->isSearchBarHidden());
    EXPECT_EQ(field.stringValue(), "") << "hiding empties the field";
    EXPECT_EQ(library->getViewFilter().getName(), "Spin");
    EXPECT_EQ(names(), narrowed) << "the list stays narrowed";
    shot("library-search-hidden.png");

    toggleBar();
    ASSERT_FALSE(library->isSearchBarHidden());
    EXPECT_EQ(field.stringValue(), "");
    QTest::keyClick(widget, Qt::Key_X);
    QTest::keyClick(widget, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(library->getViewFilter().getName(), "");
    EXPECT_EQ(library->getTopEntry(), searched);
    EXPECT_GT(names().size(), 10u) << "the next search shows every row";
    toggleBar();
}

// The tracking behaviours are added from the window too: Match Move from
// Motion Tracking onto hello's title, in one undo step.
TEST_F(LibraryWindowTest, MatchMoveIsAddedFromMotionTrackingInOneUndoStep)
{
    QVSceneNode* title = nullptr;
    for (QVSceneNode* node : *scene)
        if (node->getName().toUTF8() == "Title")
            title = node;
    ASSERT_NE(title, nullptr);
    const std::size_t before = title->getBehaviors().size();
    scene->selectObject(title, false, false);

    QVLibraryModule* library = nullptr;
    QVLibraryEntry* entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Match Move", library, entry));
    EXPECT_EQ(entry->getParent()->getDisplayName(), "Motion Tracking");
    ASSERT_TRUE(library->applyButton()->isEnabled());
    click(*library->applyButton(), library->applyButton()->bounds());
    ASSERT_EQ(title->getBehaviors().size(), before + 1);
    EXPECT_EQ(behavioursNamed(*title, "Match Move"), 1);

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(title->getBehaviors().size(), before) << "Ctrl+Z takes it back";
    EXPECT_EQ(behavioursNamed(*title, "Match Move"), 0);
}

// Track Points (a shape behaviour) onto a shape of samples/render/shapes.plxn.
class LibraryShapesWindowTest : public LibraryWindowTest {
protected:
    std::string projectFile() const override { return "samples/render/shapes.plxn"; }
};

TEST_F(LibraryShapesWindowTest, TrackPointsIsAddedToTheSelectedShapeInOneUndoStep)
{
    QVSceneNode* shape = nullptr;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>() && !shape; ++it)
        shape = *it;
    ASSERT_NE(shape, nullptr);
    const std::size_t before = shape->getBehaviors().size();
    scene->selectObject(shape, false, false);

    QVLibraryModule* library = nullptr;
    QVLibraryEntry* entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectInLibrary("Track Points", library, entry));
    ASSERT_TRUE(library->applyButton()->isEnabled());
    click(*library->applyButton(), library->applyButton()->bounds());
    ASSERT_EQ(shape->getBehaviors().size(), before + 1);
    EXPECT_EQ(behavioursNamed(*shape, "Track Points"), 1);

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(shape->getBehaviors().size(), before) << "Ctrl+Z takes it back";
    EXPECT_EQ(behavioursNamed(*shape, "Track Points"), 0);
}

// The library with the content the program ships as its application
// folder (apps/plexa/Resources/LibraryContent, as the build and the
// installation put it in the bundle) and an empty user folder of its own.
class BuiltInLibraryWindowTest : public LibraryWindowTest {
protected:
    void beforeReading() override
    {
        LibraryWindowTest::beforeReading();
        saved = {QVLibraryEntry::kUserRootPath, QVLibraryEntry::kPreTollanUserRootPath,
                 QVLibraryEntry::kGlobalRootPath, QVLibraryEntry::kAppBundleRootPath};
        std::string pattern = (std::filesystem::temp_directory_path() / "builtinlibrary-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        QVLibraryEntry::kUserRootPath = scratch + "/user/";
        QVLibraryEntry::kPreTollanUserRootPath = scratch + "/legacy/";
        QVLibraryEntry::kGlobalRootPath = scratch + "/global/";
        QVLibraryEntry::kAppBundleRootPath = PLEXA_UI_TEST_DATA_DIR "/../../../apps/plexa/Resources/LibraryContent/";
    }
    void TearDown() override
    {
        LibraryWindowTest::TearDown();
        if (saved.size() == 4) {
            QVLibraryEntry::kUserRootPath = saved[0];
            QVLibraryEntry::kPreTollanUserRootPath = saved[1];
            QVLibraryEntry::kGlobalRootPath = saved[2];
            QVLibraryEntry::kAppBundleRootPath = saved[3];
        }
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    /// The menu the toolkit shows for a click on `popUp`.
    QMenu* openPopUp(const ui::View& popUp)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(popUp, popUp.bounds()));
        for (int i = 0; i < 2000; ++i) {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible())
                return menu;
            QTest::qWait(5);
        }
        return nullptr;
    }
    static std::vector<std::string> titles(QMenu& menu)
    {
        std::vector<std::string> out;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                out.push_back(action->text().remove('&').toStdString());
        return out;
    }
    /// Picks the item with the mouse.
    void choose(QMenu& menu, const std::string& title)
    {
        for (QAction* action : menu.actions())
            if (action->text().remove('&').toStdString() == title) {
                const QPoint middle = menu.actionGeometry(action).center();
                QTest::mouseMove(&menu, middle);
                for (int k = 0; k < 2000 && menu.activeAction() != action; ++k)
                    QTest::qWait(5);
                QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, middle);
                settle();
                return;
            }
        ADD_FAILURE() << "no item " << title;
    }
    std::vector<std::string> shownNames(QVLibraryModule& library) const
    {
        std::vector<std::string> names;
        for (QVLibraryEntry* entry : library.visibleEntries())
            if (entry->isLeaf())
                names.push_back(entry->getDisplayName());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> saved;
    std::string scratch;
};

TEST_F(BuiltInLibraryWindowTest, TheProgramsShapesAreListedByThemeAndTheStarIsAppliedToTheScene)
{
    controller->showLibraryInspector();
    QVLibraryInspectorContainerModule* tabs = controller->mainLibraryInspectorContainerModule();
    tabs->showLibraryModule();
    settle();
    QVLibraryModule* library = tabs->libraryModule();
    ASSERT_NE(library, nullptr);
    QVLibraryBrowser* browser = library->getTopPaneBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

    // Shapes, then its folder Basic: the four shapes.
    QVLibraryBrowserMatrix& categories = *browser->matrixInColumn(0);
    const long shapes = rowNamed(categories, "Shapes");
    ASSERT_GE(shapes, 0);
    click(categories, categories.cellFrameAtRow(shapes));
    QVLibraryBrowserMatrix& folders = *browser->matrixInColumn(1);
    const long basic = rowNamed(folders, "Basic");
    ASSERT_GE(basic, 0) << "the program's folder of shapes";
    click(folders, folders.cellFrameAtRow(basic));
    EXPECT_EQ(shownNames(*library),
              (std::vector<std::string>{"Feathered Disc", "Outlined Square", "Star", "Triangle Outline"}));
    shot("library-built-in-shapes.png");

    // The theme menu offers the program's themes; Bold shows its two shapes
    // (on the category's all-items row).
    ASSERT_NE(library->themePopup(), nullptr);
    QMenu* menu = openPopUp(*library->themePopup());
    ASSERT_NE(menu, nullptr) << "the theme pop-up shows no menu";
    const std::vector<std::string> offered = titles(*menu);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Clean"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Bold"), offered.end());
    choose(*menu, "Bold");
    EXPECT_EQ(library->currentTheme(), std::optional<std::string>("Bold"));
    EXPECT_EQ(shownNames(*library), (std::vector<std::string>{"Star", "Triangle Outline"}));
    shot("library-built-in-bold.png");

    // The star selected in the list and applied: the scene holds it.
    QVLibraryEntry* star = nullptr;
    for (QVLibraryEntry* entry : library->visibleEntries())
        if (entry->getDisplayName() == "Star")
            star = entry;
    ASSERT_NE(star, nullptr);
    QVLibraryOutlineView* list = library->outlineView();
    ASSERT_NE(list, nullptr);
    const long row = list->rowForItem(library->listItemForEntry(star));
    ASSERT_GE(row, 0);
    click(*list, list->rectOfRow(row));
    ASSERT_TRUE(library->applyButton()->isEnabled());
    auto stars = [&] {
        int n = 0;
        for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
            n += (*it)->getName().toUTF8() == "Star" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(stars(), 0);
    click(*library->applyButton(), library->applyButton()->bounds());
    EXPECT_EQ(stars(), 1) << "the window's document holds the star";
    shot("library-built-in-applied.png");
}

} // namespace librarywindow_test
