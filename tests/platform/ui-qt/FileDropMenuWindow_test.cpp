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
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerAudioIterator.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>

#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGSegmentedControl.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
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

// The drop tip shows the drop time left of and above the pointer, sized to
// its text, and follows the pointer as the drag moves over the timeline.
TEST_F(FileDropMenuWindowTest, TheDropTipStandsLeftOfAndAboveThePointerAndFollowsIt)
{
    // Somewhere else first: the tip must not stand where an earlier gesture
    // left the pointer.
    QVRovingTip::setPointerLocation(ui::Point{3, 3});
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/frame.png")))});
    for (const std::int64_t frame : {45, 75}) {
        SCOPED_TRACE("over frame " + std::to_string(frame));
        const QPoint p = titleRowPointFor(frames(frame));
        if (frame == 45) {
            ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the timeline takes the file once it is read";
        } else {
            drag.move(widget, p);
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        ASSERT_TRUE(view->dropRangeValid());
        ASSERT_TRUE(QVRovingTip::isTipUp()) << "the drop shows its tip";
        EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "the plain tip, not the canvas's";
        EXPECT_EQ(QVRovingTip::tipOwner(), static_cast<const void*>(view));
        QVRovingTip* shown = QVRovingTip::sharedTip();
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->window(), nullptr);
        EXPECT_FALSE(shown->text().empty());
        EXPECT_EQ(shown->textBackground(), (ui::Color{1, 0.96, 0.77, 1})) << "the pale yellow label";
        // The tip's window on the screen (y down).
        const ui::Rect tip = shown->window()->frame();
        const ui::Size size = QVRovingTip::tipSize(shown->text());
        EXPECT_EQ(tip.width(), size.width) << "sized to its text";
        EXPECT_EQ(tip.height(), size.height);
        const QPoint pointer = widget->mapToGlobal(p);
        EXPECT_NEAR(tip.maxX(), pointer.x() - QVRovingTip::kDefaultDistance, 1.5) << "left of the pointer";
        EXPECT_NEAR(tip.maxY(), pointer.y() - QVRovingTip::kDefaultDistance, 1.5) << "above the pointer";
        if (frame == 75) {
            // The whole screen: the tip is a window of its own.
            settle();
            if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QString::fromStdString(std::string(dir) + "/timeline-file-drop-tip.png"), "PNG");
        }
    }
    drag.leave(widget);
    loop.runUntilIdle();
    ui::qt::processEvents();
}

// A timeline taken down while a file from another program is dragged over
// it (its view freed: the timeline switched off): the drag goes on over what is left and a drop there
// is taken, and nothing reaches the freed view.
TEST_F(FileDropMenuWindowTest, ATimelineTakenDownUnderADragIsLeftAloneAndTheDragGoesOn)
{
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/frame.png")))});
    const QPoint p = titleRowPointFor(frames(45));
    ASSERT_TRUE(hoverUntilOffered(drag, p));
    ASSERT_TRUE(view->isDropping());
    timeline->setTimeline(0, false);
    settle();
    ASSERT_EQ(timeline->timelineView(0), nullptr) << "the video timeline is taken down";
    view = nullptr;
    // The pointer moves on over the canvas and the file is let go there.
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    const ui::Rect r = canvas->activeView()->convertRectToWindow(canvas->activeView()->bounds());
    const QPoint q(static_cast<int>(r.minX() + r.width() * 0.4), static_cast<int>(r.minY() + r.height() * 0.5) + menuBar());
    const std::set<std::uint32_t> before = objectIDs();
    ASSERT_TRUE(uitest::untilConverted(loop, [&] { return drag.move(widget, q); })) << "the canvas takes the file";
    ASSERT_TRUE(drag.drop(widget, q));
    for (int i = 0; i < 100 && named(before, "frame.png").empty(); ++i)
        settle();
    EXPECT_EQ(named(before, "frame.png").size(), 1u) << "dropped on the canvas";
    timeline->setTimeline(0, true);
    settle();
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

// Hello is saved with the audio flag off and has no sound: no audio
// timeline. The toolbar's audio button turns the flag on and the audio
// timeline stands, empty, below the video one, its list beside it. A sound
// file dropped on the canvas goes into that timeline; Ctrl+Z takes the sound
// away and leaves the timeline; the button again takes it away and the video
// timeline and its list take the room back.
TEST_F(FileDropMenuWindowTest, TheAudioTimelineStandsWithTheFlagOnWithOrWithoutSound)
{
    ASSERT_FALSE(timeline->timelineState().getDisplayAudio()) << "hello is saved with the audio timeline off";
    ASSERT_EQ(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "hello has no sound";
    EXPECT_EQ(timeline->timelineView(1), nullptr) << "the flag off: no audio timeline";
    const auto shot = [&](const char* name) {
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    };
    QVToolbarModule* toolbar = controller->mainToolbarModule();
    ASSERT_NE(toolbar, nullptr);
    WGSegmentedControl& buttons = *toolbar->timelineControls();
    const auto clickAudioButton = [&] {
        const ui::Rect b = buttons.rectForSegment(1);
        const ui::Point w = buttons.convertToWindow({b.minX() + b.width() / 2, b.minY() + b.height() / 2});
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menuBar()));
        settle();
    };
    const auto expectBelowVideo = [&](QVTimelineViewMulti* audio) {
        ASSERT_NE(audio, nullptr);
        ASSERT_NE(timeline->layerCoordinator(1), nullptr);
        EXPECT_TRUE(view->showTimeAxis());
        EXPECT_FALSE(audio->showTimeAxis());
        const ui::Rect videoArea = view->superview()->convertRectToWindow(view->superview()->bounds());
        const ui::Rect audioArea = audio->superview()->convertRectToWindow(audio->superview()->bounds());
        EXPECT_GT(audioArea.height(), 0);
        EXPECT_LE(videoArea.maxY(), audioArea.minY() + 1) << "below the video timeline";
        const ui::Rect audioList =
            timeline->layerCoordinator(1)->view()->convertRectToWindow(timeline->layerCoordinator(1)->view()->bounds());
        EXPECT_NEAR(audioList.minY(), audioArea.minY(), 1) << "the audio list beside its timeline";
    };
    settle();
    ASSERT_FALSE(buttons.isSelectedForSegment(1));
    clickAudioButton();
    EXPECT_TRUE(buttons.isSelectedForSegment(1));
    EXPECT_TRUE(timeline->timelineState().getDisplayAudio()) << "the audio button turns the flag on";
    QVTimelineViewMulti* audio = timeline->timelineView(1);
    ASSERT_NE(audio, nullptr) << "the flag on: the audio timeline, empty";
    expectBelowVideo(audio);
    shot("sound-drop-before.png");

    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    const QPoint p(static_cast<int>(r.minX() + r.width() * 0.4), static_cast<int>(r.minY() + r.height() * 0.5) + menuBar());
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    const std::size_t steps = undo.undoCount();
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(samplePath("media/tone.wav")))});
    ASSERT_TRUE(hoverUntilOffered(drag, p)) << "the canvas takes the sound once it is read";
    ASSERT_TRUE(drag.drop(widget, p));
    for (int i = 0; i < 400 && !QVLayerAudioIterator::firstAudioLayer(scene); ++i)
        settle();
    ASSERT_NE(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "the sound went into the audio layer";
    settle();
    EXPECT_EQ(timeline->timelineView(1), audio) << "into the same audio timeline";
    expectBelowVideo(timeline->timelineView(1));
    shot("sound-drop-after.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";

    undoWithKeys();
    for (int i = 0; i < 20 && QVLayerAudioIterator::firstAudioLayer(scene); ++i)
        settle();
    EXPECT_EQ(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "Ctrl+Z takes the sound away";
    EXPECT_EQ(timeline->timelineView(1), audio) << "the audio timeline stays";
    EXPECT_TRUE(timeline->timelineState().getDisplayAudio()) << "the flag stays on";
    settle();
    shot("sound-drop-undone.png");

    clickAudioButton();
    EXPECT_FALSE(buttons.isSelectedForSegment(1));
    EXPECT_FALSE(timeline->timelineState().getDisplayAudio());
    EXPECT_EQ(timeline->timelineView(1), nullptr) << "the flag off takes the audio timeline away";
    EXPECT_EQ(timeline->layerCoordinator(1), nullptr);
    // The video timeline and its list take the room back.
    EXPECT_EQ(view->superview()->frame().height(), timeline->rightSplit()->bounds().height());
    EXPECT_EQ(timeline->layerCoordinator(0)->view()->frame().height(), timeline->leftSplit()->bounds().height());
    shot("sound-drop-audio-off.png");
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
