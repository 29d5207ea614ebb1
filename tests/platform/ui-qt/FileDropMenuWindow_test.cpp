// Files dragged in from another program and dropped through the drop menu in
// the real window under Xvfb: the pointer rests over the timeline, the canvas
// or the layers list, the menu opens as a window of its own, the drag is
// carried onto one of its items and let go there. The item's choice drops the
// files where the view put them, in one undo step that Ctrl+Z takes back.

#include "HelloWindowFixture.h"
#include "support/DropConversionWait.h"
#include "support/TimelinePreferences.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDropMenuManager.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace filedropmenuwindow_test {
namespace {

class FileDropMenuWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexa::test::resetTimelinePreferences();
    }
    void afterShown() override
    {
        timeline = controller->mainTimelineModule();
        ASSERT_NE(timeline, nullptr);
        view = timeline->timelineView(0);
        QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        for (long r = 0; r < list.numberOfRows(); ++r)
            if (QVChannelObjectRoot* root = list.rootAtRow(r))
                if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator()))
                    if (node->getName() == KWString("Title")) {
                        titleRow = static_cast<int>(r);
                        title = root;
                    }
        ASSERT_NE(title, nullptr);
        // Ctrl+Z is the main menu's Undo; the menu opens as the program opens it.
        application->setMainMenu(QVMakeMainMenu());
        QVDropMenuManager::manager().installAsDragManagerPresenter();
    }
    void beforeClosing() override
    {
        QVDropMenuManager::manager().destroyTargetWindow();
        QVDragManager::dragManager().setDropMenuPresenter({});
        QVDragManager::dragManager().clearDropMenu();
    }

    static std::string samplePath(const std::string& name)
    {
        return std::string(PLEXA_UI_TEST_DATA_DIR "/../../../samples/") + name;
    }
    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }
    std::int64_t frameOf(const CMTime& t) const
    {
        return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(scene->getFrameDuration()));
    }
    int menuBar() const
    {
        const QMenuBar* bar = ui::qt::menuBarOf(*window);
        return bar ? bar->height() : 0;
    }
    /// The window widget's point over the title's row where the dropped
    /// items start at time t (they start 20 points left of the pointer).
    QPoint titleRowPointFor(const CMTime& t) const
    {
        const ui::Rect r = view->rectOfRow(titleRow);
        const ui::Point w = view->convertToWindow({view->xForTime(t) + 20, r.minY() + r.height() / 2});
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menuBar());
    }

    /// The drag enters the window at p and moves there until the files are
    /// read (the conversion runs on its own thread; until it ends nothing is
    /// offered); answers whether the drop is offered.
    bool hoverUntilOffered(uitest::QtWindowFixture::IncomingDrag& drag, QPoint p)
    {
        drag.enter(widget, p);
        return uitest::untilConverted(loop, [&] { return drag.move(widget, p); });
    }
    /// The pointer rests at p until the drop menu opens.
    bool restUntilTheMenuOpens(uitest::QtWindowFixture::IncomingDrag& drag, QPoint p)
    {
        QVDropMenuManager& menu = QVDropMenuManager::manager();
        for (int i = 0; i < 10 && !menu.windowIsShowing(); ++i) {
            loop.advance(menu.dropMenuPaletteDelay() / 1e6 + 0.05);
            drag.move(widget, p);
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        return menu.windowIsShowing();
    }
    /// The drag goes over to the menu's window, onto the item with this
    /// text, and is let go there; the item's choice runs once the drag is
    /// over. Answers whether the item took the drop.
    bool dropOntoMenuItem(uitest::QtWindowFixture::IncomingDrag& drag, const std::string& text,
                          const char* picture = nullptr)
    {
        QVDropMenuWindow* menuWindow = QVDropMenuManager::manager().dropMenuWindow();
        if (!menuWindow || !menuWindow->contentView())
            return false;
        QWidget* menuWidget = ui::qt::widgetOf(*menuWindow);
        const QVDropMenuView* item = nullptr;
        for (const auto& sub : menuWindow->contentView()->subviews())
            if (auto* candidate = dynamic_cast<const QVDropMenuView*>(sub.get()); candidate && candidate->mainText() == text)
                item = candidate;
        if (!menuWidget || !item)
            return false;
        const QPoint at = centreOf(*item, item->bounds());
        // The toolkit tells the window the pointer left, then the menu's
        // window that it came in.
        drag.leave(widget);
        drag.enter(menuWidget, at);
        drag.move(menuWidget, at);
        loop.runUntilIdle();
        ui::qt::processEvents();
        if (picture)
            if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR")) {
                ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + picture + "-window.png");
                ui::offscreen::writePNG(ui::qt::grabWindow(*menuWindow), std::string(dir) + "/" + picture + "-menu.png");
            }
        const bool taken = drag.drop(menuWidget, at);
        // The choice runs a moment after the drag.
        loop.advance(0.05);
        settle();
        return taken;
    }

    static void collectIDs(QVSceneNode* node, std::set<std::uint32_t>& ids)
    {
        ids.insert(node->getInstanceID());
        for (auto d = node->begin_descendants(); d != node->end_descendants(); ++d)
            collectIDs(*d, ids);
    }
    /// The scene's objects (every descendant, top level included) by identifier.
    std::set<std::uint32_t> objectIDs() const
    {
        std::set<std::uint32_t> ids;
        for (QVSceneNode* root : scene->getRootNodes())
            collectIDs(root, ids);
        return ids;
    }
    /// The objects added since `before` (not the media items that come along).
    std::vector<QVSceneNode*> added(const std::set<std::uint32_t>& before) const
    {
        std::vector<QVSceneNode*> out;
        for (std::uint32_t id : objectIDs())
            if (!before.count(id))
                if (QVSceneNode* node = scene->getNode(id); node && !dynamic_cast<QVFootage*>(node))
                    out.push_back(node);
        return out;
    }
    /// The scene's objects named name.
    std::vector<QVSceneNode*> named(const std::set<std::uint32_t>& before, const std::string& name) const
    {
        std::vector<QVSceneNode*> out;
        for (QVSceneNode* node : added(before))
            if (node->getName() == KWString(name))
                out.push_back(node);
        return out;
    }
    /// The image layers added since `before`.
    std::size_t imagesAdded(const std::set<std::uint32_t>& before) const
    {
        std::size_t n = 0;
        for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
            if (*it && !before.count((*it)->getInstanceID()))
                ++n;
        return n;
    }
    /// The layered picture's three layers, dropped at p through the menu's
    /// "all layers" item: one step, which Ctrl+Z takes back.
    void dropAllLayersThroughTheMenu(QPoint p, const char* picture)
    {
        rt::UndoManager& undo = *document->getDocument()->getUndoManager();
        const std::set<std::uint32_t> before = objectIDs();
        const std::size_t steps = undo.undoCount();
        IncomingDrag drag;
        drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/layers.psd")))});
        ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the view takes the file once it is read";
        ASSERT_TRUE(restUntilTheMenuOpens(drag, p));
        const ui::Rect menu = QVDropMenuManager::manager().dropMenuWindowFrame();
        // The pointer on the screen, as the window's content sees it (below the menu bar).
        const ui::Point screen{window->frame().minX() + p.x(), window->frame().minY() + p.y() - menuBar()};
        EXPECT_TRUE(menu.contains(screen)) << "the menu opens under the pointer";
        ASSERT_TRUE(dropOntoMenuItem(drag, QVLocalizedString("Footage Drop Menu Import All Layers").toUTF8(), picture));
        // The layers of the file are read and placed on the main loop.
        for (int i = 0; i < 400 && imagesAdded(before) < 3; ++i)
            settle();
        undo.closeEventGroup();
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
        std::string names;
        for (QVSceneNode* node : added(before))
            names += node->getName().toUTF8() + " ";
        EXPECT_EQ(imagesAdded(before), 3u) << "the picture's three layers; added: " << names;
        undoWithKeys();
        EXPECT_TRUE(added(before).empty()) << "Ctrl+Z takes the drop away";
    }
    void undoWithKeys()
    {
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        settle();
    }
    /// The title group's child root (the picture under the title).
    QVChannelObjectRoot* titlePicture() const
    {
        for (QVChannelBase* child : title->getChildren())
            if (auto* root = dynamic_cast<QVChannelObjectRoot*>(child))
                if (dynamic_cast<QVSceneNode*>(root->getManipulator()))
                    return root;
        return nullptr;
    }

    QVTimelineModule* timeline = nullptr;
    QVTimelineViewMulti* view = nullptr;
    QVChannelObjectRoot* title = nullptr;
    int titleRow = -1;
};

TEST_F(FileDropMenuWindowTest, AStillDroppedOnATimelineRowThroughTheMenuIsAddedWhereTheMenuPutsIt)
{
    struct Choice {
        const char* name;
        const char* text;
        const char* undo;
        bool makesRoom;
    };
    const Choice choices[] = {
        {"composite", "Timeline Drop Menu Composite Text", "Timeline Undo Composite Drop", false},
        {"insert", "Timeline Drop Menu Insert Text", "Timeline Undo Insert Drop", true},
    };
    QVChannelObjectRoot* picture = titlePicture();
    ASSERT_NE(picture, nullptr);
    const KWTimeRange pictureBefore = picture->getTimeExtent();
    ASSERT_GT(frameOf(pictureBefore.getEnd()), 45) << "the title's picture lasts past frame 45";
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        const std::set<std::uint32_t> before = objectIDs();
        const std::size_t steps = undo.undoCount();
        IncomingDrag drag;
        drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/frame.png")))});
        const QPoint p = titleRowPointFor(frames(45));
        ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the timeline takes the file once it is read";
        EXPECT_TRUE(view->dropsOnLayer()) << "over the group's row: into the group";
        ASSERT_TRUE(restUntilTheMenuOpens(drag, p));
        const CMTime start = view->getDropRange().start;
        EXPECT_NEAR(static_cast<double>(frameOf(start)), 45.0, 1.0) << "the items start 20 points left of the pointer";
        ASSERT_TRUE(dropOntoMenuItem(drag, QVLocalizedString(choice.text).toUTF8(),
                                     choice.makesRoom ? "timeline-file-drop-insert" : "timeline-file-drop-composite"));
        EXPECT_FALSE(QVDropMenuManager::manager().windowIsShowing());

        undo.closeEventGroup();
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
        EXPECT_EQ(undo.undoActionName(), QVLocalizedString(choice.undo).toUTF8());
        const std::vector<QVSceneNode*> dropped = named(before, "frame.png");
        ASSERT_EQ(dropped.size(), 1u) << "the file's object in the scene";
        EXPECT_EQ(dropped[0]->getParent(), title->getManipulator()) << "in the title's group";
        EXPECT_EQ(dropped[0]->getTimeExtent().start, start) << "where the drop bar stood";
        if (choice.makesRoom) {
            // The picture keeps what lies before the drop point; the rest
            // moved on by the dropped item's length.
            EXPECT_EQ(picture->getTimeExtent().getEnd(), start);
            const std::vector<QVSceneNode*> made = added(before);
            EXPECT_EQ(made.size(), 2u) << "the dropped object and the picture's second part";
            for (QVSceneNode* node : made) {
                if (node != dropped[0]) {
                    EXPECT_EQ(node->getTimeExtent().start, dropped[0]->getTimeExtent().getEnd());
                }
            }
        } else {
            EXPECT_EQ(picture->getTimeExtent(), pictureBefore) << "a composite drop leaves the rest alone";
        }

        undoWithKeys();
        EXPECT_TRUE(added(before).empty()) << "Ctrl+Z takes the drop away";
        EXPECT_EQ(picture->getTimeExtent(), pictureBefore);
    }
}

TEST_F(FileDropMenuWindowTest, TwoFilesOnATimelineRowOfferTheTimingMenuAndSequentialPutsThemOneAfterTheOther)
{
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    const std::set<std::uint32_t> before = objectIDs();
    const std::size_t steps = undo.undoCount();
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/frame.png"))),
                       QUrl::fromLocalFile(QString::fromStdString(samplePath("hello/hello.png")))});
    const QPoint p = titleRowPointFor(frames(45));
    ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the timeline takes the files once they are read";
    EXPECT_TRUE(view->dropWithMultiItemMenu()) << "two different files: the timing menu";
    std::vector<std::string> texts;
    for (const KWString& text : QVDragManager::dragManager().mainTexts())
        texts.push_back(text.toUTF8());
    const std::string sequentialText = QVLocalizedString("Timeline Drop Timing Menu Sequential Text").toUTF8();
    EXPECT_EQ(texts, (std::vector<std::string>{QVLocalizedString("Timeline Drop Timing Menu Composite Text").toUTF8(),
                                               sequentialText}));
    ASSERT_TRUE(restUntilTheMenuOpens(drag, p));
    const KWTimeRange composite = view->getDropRange();
    ASSERT_GT(CMTimeCompare(composite.duration, kCMTimeZero), 0);

    // The pointer goes over the sequential item; the drop bar keeps its start.
    QVDropMenuWindow* menuWindow = QVDropMenuManager::manager().dropMenuWindow();
    ASSERT_NE(menuWindow, nullptr);
    QWidget* menuWidget = ui::qt::widgetOf(*menuWindow);
    const QVDropMenuView* item = nullptr;
    for (const auto& sub : menuWindow->contentView()->subviews())
        if (auto* candidate = dynamic_cast<const QVDropMenuView*>(sub.get()); candidate && candidate->mainText() == sequentialText)
            item = candidate;
    ASSERT_TRUE(menuWidget && item);
    const QPoint at = centreOf(*item, item->bounds());
    drag.leave(widget);
    drag.enter(menuWidget, at);
    drag.move(menuWidget, at);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(view->getDropRange().start, composite.start);
    // Both are stills of the still duration: the bar stretches over the two.
    const KWTimeRange stretched = view->getDropRange();
    EXPECT_EQ(stretched.duration, KW_CMTimeSaferAdd(composite.duration, composite.duration))
        << "highlighting Sequential shows the files one after the other";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR")) {
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-file-drop-sequential-window.png");
        ui::offscreen::writePNG(ui::qt::grabWindow(*menuWindow), std::string(dir) + "/timeline-file-drop-sequential-menu.png");
    }
    ASSERT_TRUE(drag.drop(menuWidget, at));
    loop.advance(0.05);
    settle();

    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    const std::vector<QVSceneNode*> first = named(before, "frame.png");
    const std::vector<QVSceneNode*> second = named(before, "hello.png");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->getTimeExtent().start, composite.start) << "the first where the drop bar starts";
    EXPECT_EQ(second[0]->getTimeExtent().start, first[0]->getTimeExtent().getEnd()) << "the second after it";
    EXPECT_EQ(second[0]->getTimeExtent().getEnd(), stretched.getEnd()) << "where the stretched bar ended";
    undoWithKeys();
    EXPECT_TRUE(added(before).empty()) << "Ctrl+Z takes the drop away";
}

TEST_F(FileDropMenuWindowTest, AStillDroppedOnThePicturesRowThroughReplaceShowsOverTheDropRangeInOneStep)
{
    QVChannelObjectRoot* picture = titlePicture();
    ASSERT_NE(picture, nullptr);
    auto* element = dynamic_cast<QVImageElement*>(picture->getManipulator());
    ASSERT_NE(element, nullptr) << "the title's picture is an image layer";
    QVFootage* media = element->getFootage();
    ASSERT_NE(media, nullptr);
    const KWTimeRange pictureBefore = picture->getTimeExtent();
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    int row = -1;
    for (long r = 0; r < list.numberOfRows(); ++r)
        if (list.rootAtRow(r) == picture)
            row = static_cast<int>(r);
    ASSERT_GE(row, 0) << "the picture has its own row";
    const ui::Rect rect = view->rectOfRow(row);
    const ui::Point w = view->convertToWindow({view->xForTime(frames(45)) + 20, rect.minY() + rect.height() / 2});
    const QPoint p(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menuBar());

    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    const std::set<std::uint32_t> before = objectIDs();
    const std::size_t steps = undo.undoCount();
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/frame.png")))});
    ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the timeline takes the file once it is read";
    const std::string replaceText = QVLocalizedString("Timeline Drop Menu Replace Text").toUTF8();
    // The file's picture is bound to its footage on the main loop after the
    // conversion: until then the footage shows nothing to replace with.
    std::vector<std::string> texts;
    uitest::untilConverted(loop, [&] {
        texts.clear();
        for (const KWString& text : QVDragManager::dragManager().mainTexts())
            texts.push_back(text.toUTF8());
        if (std::find(texts.begin(), texts.end(), replaceText) != texts.end())
            return true;
        drag.move(widget, p);
        return false;
    });
    std::string offered;
    for (const std::string& text : texts)
        offered += text + "; ";
    ASSERT_NE(std::find(texts.begin(), texts.end(), replaceText), texts.end())
        << "a picture's media can be replaced; offered: " << offered;
    ASSERT_TRUE(restUntilTheMenuOpens(drag, p));
    const KWTimeRange range = view->getDropRange();
    ASSERT_TRUE(dropOntoMenuItem(drag, replaceText, "timeline-file-drop-replace"));
    for (int i = 0; i < 100 && added(before).empty(); ++i)
        settle();

    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    // The piece of the picture over the drop range shows the file; what
    // lies before it keeps the picture's own media.
    EXPECT_EQ(picture->getTimeExtent().start, pictureBefore.start);
    EXPECT_EQ(picture->getTimeExtent().getEnd(), range.start) << "the picture ends where the drop range starts";
    EXPECT_EQ(element->getFootage(), media);
    QVImageElement* shown = nullptr;
    for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
        if (*it && (*it)->getFootage() && (*it)->getFootage()->getName() == KWString("frame.png"))
            shown = *it;
    ASSERT_NE(shown, nullptr) << "an image layer shows the dropped file";
    EXPECT_EQ(shown->getTimeExtent().start, range.start) << "over the drop range";
    EXPECT_EQ(shown->getParent(), title->getManipulator()) << "in the title's group";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-file-drop-replaced.png");

    undoWithKeys();
    EXPECT_EQ(picture->getTimeExtent(), pictureBefore) << "Ctrl+Z puts the picture back whole";
    EXPECT_TRUE(added(before).empty()) << "and takes the piece away";
}

TEST_F(FileDropMenuWindowTest, ALayeredPictureDroppedOnTheCanvasThroughTheMenuBringsAllItsLayers)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    settle();
    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    const QPoint p(static_cast<int>(r.minX() + r.width() * 0.3), static_cast<int>(r.minY() + r.height() * 0.6) + menuBar());
    dropAllLayersThroughTheMenu(p, "canvas-file-drop-menu");
}

TEST_F(FileDropMenuWindowTest, ALayeredPictureDroppedOnTheLayersListThroughTheMenuBringsAllItsLayers)
{
    auto* list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
    ASSERT_NE(list, nullptr);
    QVLayerListOutlineView* outline = list->outlineView();
    ASSERT_NE(outline, nullptr);
    settle();
    long titleListRow = -1;
    for (long r = 0; r < outline->numberOfRows() && titleListRow < 0; ++r)
        if (auto* row = dynamic_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r)); row && row->nodeName() == KWString("Title"))
            titleListRow = r;
    ASSERT_GE(titleListRow, 0);
    // Over the middle of the title's row: into its group.
    const ui::Rect cell =
        outline->convertRectToWindow(outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), titleListRow));
    const QPoint p(static_cast<int>(cell.minX() + 40), static_cast<int>(cell.minY() + cell.height() / 2) + menuBar());
    dropAllLayersThroughTheMenu(p, "layers-list-file-drop-menu");
}

} // namespace
} // namespace filedropmenuwindow_test
