// The media tab of the project window over samples/hello in a real Qt
// window under an X server of the test's own: a click on the tab shows the
// media list with hello.png in it, and a click on its row selects the
// footage in the scene; the search button brings the search bar, typing
// filters the rows, and the zoom slider's end controls resize them. In a
// 1600-point window with more media, dragging the panel's edge widens the
// panel and its list, and the list scrolls sideways and up and down. A
// double click on a row opens the media viewer on its file; a row dragged
// with the toolkit carries its footage as a paste list; a file dropped from
// another program becomes footage of the project in one undo step.

#include "HelloWindowFixture.h"
#include "support/DropConversionWait.h"
#include "../../Talvex/Document/DocumentTestSupport.h"
#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageViewerPanels.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGScroller.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace medialistwindow_test {

class MediaListWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override { QVPreferenceManager::Instance()->setDisplayTimecode(true); }
    /// The list writes its zoom into the preferences: a scratch store keeps
    /// it to the test.
    doctest::ScratchPreferences preferences;
    /// Clicks the media tab and answers its list.
    QVFootageListModule* showMedia()
    {
        QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
        QVInspectorSegmentedControl* control = tabs ? tabs->tabSegmentControl() : nullptr;
        if (!control)
            return nullptr;
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(1)));
        loop.runUntilIdle();
        return tabs->isSubmoduleVisibleAtIndex(1) ? dynamic_cast<QVFootageListModule*>(tabs->tabbedModuleAtIndex(1))
                                                  : nullptr;
    }
};

TEST_F(MediaListWindowTest, TheMediaTabListsHelloPngAndAClickOnItsRowSelectsTheFootage)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    ASSERT_NE(tabs, nullptr);
    QVInspectorSegmentedControl* control = tabs->tabSegmentControl();
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(1)));
    loop.runUntilIdle();
    ASSERT_TRUE(tabs->isSubmoduleVisibleAtIndex(1));
    auto* media = dynamic_cast<QVFootageListModule*>(tabs->tabbedModuleAtIndex(1));
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 1);
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nodeName(), "hello.png");
    // The row is on screen, as high as the document's zoom makes it.
    const ui::Rect onWindow = table->convertRectToWindow(table->rectOfRow(0));
    EXPECT_EQ(onWindow.height(), media->heightForItem(row) + table->intercellSpacing().height);
    EXPECT_GE(onWindow.minY(), 0.0);
    EXPECT_FALSE(table->isHiddenOrHasHiddenAncestor());

    // A click on the row's name selects the footage in the scene.
    scene->clearSelection();
    const long name = table->columnWithIdentifier("Name");
    ASSERT_GE(name, 0);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*table, table->frameOfCellAtColumn(name, 0)));
    loop.runUntilIdle();
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<long>{0}));
    ASSERT_NE(row->footage(), nullptr);
    EXPECT_TRUE(row->footage()->isSelected());
}

TEST_F(MediaListWindowTest, ADoubleClickOnARowOpensTheMediaViewerOnItsFile)
{
    QVFootageViewerWindow::setPresetAspectLookup([](double, double) { return 1.0; });
    QVFootageViewerWindowPanels::install();
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->footage(), nullptr);
    const std::size_t before = QVFootageViewerWindow::activeViewers().size();
    const long name = table->columnWithIdentifier("Name");
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*table, table->frameOfCellAtColumn(name, 0)));
    loop.runUntilIdle();
    const std::vector<QVFootageViewerWindow*> viewers = QVFootageViewerWindow::activeViewers();
    ASSERT_EQ(viewers.size(), before + 1) << "a viewer opens";
    QVFootageViewerWindow& viewer = *viewers.back();
    EXPECT_EQ(viewer.getURL().getPath().toUTF8(), row->footage()->getURL().getPath().toUTF8());
    ui::Window* shown = QVFootageViewerWindowPanels::windowOf(viewer);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*shown));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->title(), "hello.png");
    const std::string written = (std::filesystem::temp_directory_path() / "media-list-viewer.png").string();
    ui::offscreen::writePNG(ui::qt::grabWindow(*shown), written);
    std::printf("media viewer screenshot: %s\n", written.c_str());
    EXPECT_TRUE(shown->performClose());
    loop.runUntilIdle();
    QVFootageViewerWindowPanels::install(false);
    QVFootageViewerWindow::setPresetAspectLookup({});
}

TEST_F(MediaListWindowTest, ARowDraggedWithTheToolkitCarriesItsFootageAsAPasteList)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(0));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->footage(), nullptr);
    const long name = table->columnWithIdentifier("Name");
    const QPoint press = centreOf(*table, table->frameOfCellAtColumn(name, 0));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, press);
    loop.runUntilIdle();
    ASSERT_TRUE(table->isRowSelected(0));
    std::vector<std::uint32_t> carried;
    const ToolkitDrag made = dragWithToolkit(widget, press, press + QPoint(0, 200), [&] {
        if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag()))
            for (const auto& entry : list->getEntries())
                if (entry && entry->getObject())
                    carried.push_back(entry->getObject()->getInstanceID());
    });
    settleToolkit(loop);
    EXPECT_TRUE(made.started) << "the row's drag ran as the toolkit's drag";
    EXPECT_EQ(carried, (std::vector<std::uint32_t>{row->nodeID()})) << "the footage goes with it";
}

TEST_F(MediaListWindowTest, AFileDroppedFromAnotherProgramBecomesFootageInOneUndoStep)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    auto footageCount = [&] {
        int n = 0;
        for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it)
            n += *it ? 1 : 0;
        return n;
    };
    const int before = footageCount();
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.removeAllActions();
    // Below the row: after it.
    const ui::Rect below = table->convertRectToWindow(table->rectOfRow(0));
    const QPoint at(static_cast<int>(below.minX() + 60), static_cast<int>(below.maxY() + 20));
    IncomingDrag drag;
    drag.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(std::string(PLEXA_UI_TEST_DATA_DIR
                                                                               "/../../../samples/media/frame.png")))});
    drag.enter(widget, at);
    // The file is read on a thread of its own; until then nothing is offered.
    const bool offered = uitest::untilConverted(loop, [&] { return drag.move(widget, at); });
    ASSERT_TRUE(offered) << "the media list takes the file";
    ASSERT_TRUE(drag.drop(widget, at));
    // The drop's notification rebuilds the rows once the main loop runs it.
    for (int i = 0; i < 100 && (footageCount() == before || table->numberOfRows() < 2); ++i)
        settleToolkit(loop);
    EXPECT_EQ(footageCount(), before + 1);
    EXPECT_EQ(table->numberOfRows(), 2) << "the list shows it";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const std::string written = (std::filesystem::temp_directory_path() / "media-list-file-drop.png").string();
    ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
    std::printf("media list screenshot: %s\n", written.c_str());
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one step";
    undo.undo();
    settleToolkit(loop);
    EXPECT_EQ(footageCount(), before);
}

TEST_F(MediaListWindowTest, TheSearchButtonBringsTheFieldAndTypingInItFiltersTheRows)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    WGSegmentedControl* contents = media->contentsControl();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*contents, contents->rectForSegment(0)));
    loop.runUntilIdle();
    ASSERT_TRUE(media->isSearchBarShown());
    ASSERT_EQ(window->firstResponder(), media->searchField());
    EXPECT_FALSE(media->searchField()->isHiddenOrHasHiddenAncestor());
    QTest::keyClicks(widget, "xy");
    loop.runUntilIdle();
    EXPECT_EQ(media->searchField()->stringValue(), "xy");
    EXPECT_EQ(table->numberOfRows(), 0);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, "HEL");
    loop.runUntilIdle();
    EXPECT_EQ(table->numberOfRows(), 1) << "the object's name, in any case";
}

TEST_F(MediaListWindowTest, TheZoomSlidersEndControlsResizeTheRow)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 1);
    const double spacing = table->intercellSpacing().height;
    WGSegmentedControl* largest = media->zoomMaxButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*largest, largest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(media->zoomFactor(), 3.0);
    EXPECT_EQ(table->rectOfRow(0).height(), 60 + spacing);
    EXPECT_EQ(media->zoomSlider()->doubleValue(), 3.0);
    WGSegmentedControl* smallest = media->zoomMinButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*smallest, smallest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(table->rectOfRow(0).height(), 20 + spacing);
}

/// The media list in a window 1600 points wide, on a screen that holds it,
/// with the eight numbered stills of samples/media and a movie with sound
/// imported beside hello.png.
class WideMediaListWindowTest : public MediaListWindowTest {
protected:
    WideMediaListWindowTest() { windowSize = ui::Size{1600, 900}; }
    static void SetUpTestSuite() { startXvfb("1920x1200"); }
    void afterShown() override
    {
        const std::string source = std::string(PLEXA_UI_TEST_DATA_DIR) + "/../../../";
        std::vector<std::string> media = {source + "tests/data/Talvex/UI/media-kinds/movie-with-sound.mov"};
        for (int i = 1; i <= 8; ++i)
            media.push_back(source + "samples/media/count_000" + std::to_string(i) + ".png");
        for (const std::string& path : media)
            document->getDocument()->import({path}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                            QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch,
                                            kCMTimeZero, nullptr);
    }
    /// Presses at `from`, moves by way of the middle to `to` with the button
    /// held, and lets go there.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& at : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        loop.runUntilIdle();
    }
    static ui::Rect inWindow(const ui::View& view) { return view.convertRectToWindow(view.bounds()); }
};

TEST_F(WideMediaListWindowTest, DraggingThePanelsEdgeWidensItsListAndTheListScrollsBothWays)
{
    QVFootageListModule* media = showMedia();
    ASSERT_NE(media, nullptr);
    QVFootageListOutlineView* table = media->outlineView();
    ASSERT_EQ(table->numberOfRows(), 10);
    WGScrollView* scroll = media->scrollView();
    ASSERT_NE(scroll, nullptr);
    WGClipView* clip = scroll->contentView();
    ui::View* panel = controller->mainLayerAudioContainerModule()->view().get();
    ui::View* canvas = controller->mainCanvasModule()->view().get();
    ASSERT_EQ(inWindow(*panel).width(), 300);
    const double columns = table->columnsWidth();
    ASSERT_GT(columns, 1060.0) << "wider than the panel can grow";

    // The edge between the panel and the canvas, dragged 600 points right:
    // the panel, its list and the list's clip view grow by as much, the
    // canvas gives the room.
    const int middle = static_cast<int>(inWindow(*panel).minY() + inWindow(*panel).height() / 2);
    const double clipWidth = clip->bounds().width();
    drag(QPoint(300, middle), QPoint(900, middle));
    EXPECT_EQ(inWindow(*panel).width(), 900);
    EXPECT_EQ(inWindow(*canvas).minX(), 900);
    EXPECT_EQ(inWindow(*canvas).width(), 700);
    EXPECT_EQ(clip->bounds().width(), clipWidth + 600);
    EXPECT_EQ(table->frame().width(), columns);
    // Further than the canvas's smallest width allows: held there.
    drag(QPoint(900, middle), QPoint(1500, middle));
    EXPECT_EQ(inWindow(*canvas).width(), controller->mainCanvasModule()->viewMinSize().width);
    EXPECT_EQ(inWindow(*panel).width(), 1600 - controller->mainCanvasModule()->viewMinSize().width);

    // Sideways: the horizontal scroller's knob dragged to the right end
    // brings the last column into view, the header with it.
    WGScroller* sideways = scroll->horizontalScroller();
    ASSERT_TRUE(sideways->isEnabled());
    const ui::Rect knob = sideways->convertRectToWindow(sideways->knobRect());
    const QPoint grab(static_cast<int>(knob.minX() + knob.width() / 2), static_cast<int>(knob.minY() + knob.height() / 2));
    drag(grab, QPoint(grab.x() + 1000, grab.y()));
    EXPECT_EQ(clip->bounds().minX(), columns - clip->bounds().width());
    EXPECT_EQ(sideways->doubleValue(), 1.0);
    const long last = table->columnWithIdentifier("FileModified");
    EXPECT_EQ(inWindow(*clip).maxX(), table->convertRectToWindow(table->rectOfColumn(last)).maxX());
    EXPECT_EQ(scroll->headerClipView()->bounds().minX(), clip->bounds().minX());

    // Up and down: the tallest rows overflow the list, and three notches of
    // the wheel over it scroll three lines (a short row's height each) down.
    WGSegmentedControl* largest = media->zoomMaxButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*largest, largest->bounds()));
    loop.runUntilIdle();
    ASSERT_GT(table->frame().height(), clip->bounds().height());
    EXPECT_EQ(clip->bounds().minY(), 0.0);
    const ui::Rect list = inWindow(*clip);
    const QPointF over(list.minX() + list.width() / 2, list.minY() + list.height() / 2);
    QWheelEvent wheel(over, widget->mapToGlobal(over), QPoint(0, 0), QPoint(0, -3 * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    loop.runUntilIdle();
    EXPECT_EQ(clip->bounds().minY(), 3 * scroll->verticalLineScroll());
    EXPECT_GT(scroll->verticalScroller()->doubleValue(), 0.0);
    // Sideways stays where it was.
    EXPECT_EQ(clip->bounds().minX(), columns - clip->bounds().width());

    // The picture: the wide panel shows the list's last columns under their
    // header and both scrollers, the canvas beside it. The window draws
    // what changed when the toolkit's events run: the grab waits for that
    // paint (a bounded number of rounds, each until an event comes).
    const int painted = ui::qt::paintCount(*window);
    for (int round = 0; round < 200 && ui::qt::paintCount(*window) == painted; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        loop.runUntilIdle();
    }
    ASSERT_GT(ui::qt::paintCount(*window), painted) << "the window never drew the wider panel";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    ASSERT_EQ(shot.pixelWidth(), 1600);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, (std::filesystem::path(dir) / "media-list-wide-window.png").string());
    // Where the scrollers' knobs stand the picture is not the list's
    // background: each knob is drawn at its end.
    auto differsFromBackground = [&](const ui::Rect& r) {
        const int x = static_cast<int>(r.minX() + r.width() / 2), y = static_cast<int>(r.minY() + r.height() / 2);
        const std::uint8_t* p = shot.row(y) + 4 * x;
        const ui::Color b = table->backgroundColor();
        return std::abs(p[0] - std::lround(b.red * 255)) > 8 || std::abs(p[1] - std::lround(b.green * 255)) > 8 ||
               std::abs(p[2] - std::lround(b.blue * 255)) > 8;
    };
    EXPECT_TRUE(differsFromBackground(sideways->convertRectToWindow(sideways->knobRect())));
    WGScroller* upDown = scroll->verticalScroller();
    EXPECT_TRUE(differsFromBackground(upDown->convertRectToWindow(upDown->knobRect())));
}

} // namespace medialistwindow_test
