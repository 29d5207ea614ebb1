// The audio editor in the real Qt back-end under Xvfb: samples/media/tone.plxn
// in its project window, the tone's track selected, Window ▸ Audio Editor
// opens the editor's own window with the track's bar; a QTest drag of the
// bar's body slips the sound (the bar stays) in one undo step, and Ctrl+Z
// typed in the editor's window takes it back; the track's waveform lies
// under the bar, and a click on the zoom-in button zooms the editor (the
// waveform built again for the closer range).

#include "HelloWindowFixture.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVAudioEditorWindow.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewForAudioEditor.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <widgetry/WGButton.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace audioeditorwindow_qt_test {

// Drives the audio editor from the menu bar to drawn pixels, using Qt events and reading the
// results back from the model. The fixture opens the tone project and installs the main menu,
// which the test needs in order to reach the editor. One test then runs in stages that share the
// same track, editor window and undo manager: slip the sound, undo it, wait for the waveform,
// zoom. Each stage starts from what the one before left, so their order matters. Model changes and
// events are followed by a settle before anything that depends on them is read.
class AudioEditorQtWindowTest : public uitest::HelloWindowFixture {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the size is in place
    // before any set-up code can read it.
    AudioEditorQtWindowTest() { windowSize = ui::Size{1100, 700}; }
    std::string projectFile() const override { return "samples/media/tone.plxn"; }
    void afterShown() override { application->setMainMenu(QVMakeMainMenu()); }

    /// The item of the menu bar's `menu` whose text starts with `item`.
    QAction* menuAction(const QString& menu, const QString& item)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        if (!bar)
            return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == menu && a->menu()) {
                // Emitting the signal by hand runs whatever is connected to it, as opening the
                // menu would, so the items are read in their updated state without a popup on the
                // screen.
                emit a->menu()->aboutToShow();
                for (QAction* each : a->menu()->actions())
                    if (each->text().startsWith(item))
                        return each;
            }
        return nullptr;
    }
    std::string shot(ui::Window& w, const char* name)
    {
        // The name is fixed, so a later run replaces the earlier picture.
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(w), written);
        return written;
    }
};

TEST_F(AudioEditorQtWindowTest, TheWindowMenuOpensTheEditorWhoseBarSlipsTheSoundAndCtrlZTakesItBack)
{
    settle();
    QVDocument* doc = document->getDocument();
    // The track is found by its number in the sample, so the test depends on tone.plxn keeping
    // that number.
    auto* track = dynamic_cast<QVSceneNode*>(scene->getObject(10005));
    ASSERT_NE(track, nullptr);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(track->getRootChannel());
    ASSERT_NE(root, nullptr);
    // One second of the track from 2 s inside its two seconds of sound
    // (from 1.5 s): room to slip.
    root->setTimeExtent(KWTimeRange(CMTimeMake(60, 30), CMTimeMake(30, 30)));
    // The sound starts at frame 45 and the bar at frame 60, which leaves 15 frames of slack; the
    // 12-frame slip below moves the start to about 57, still ahead of the bar.
    root->setTimeOffset(CMTimeMake(45, 30));
    scene->clearSelection();
    scene->selectObject(track, true, false);
    doc->postNotification(0x20 | 0x1000);
    settle();

    QAction* open = menuAction("Window", "Audio Editor");
    ASSERT_NE(open, nullptr) << "Window > Audio Editor";
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    settle();
    QVAudioEditorWindow* editor = controller->documentResponder()->audioEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->window(), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*editor->window()));
    settle();
    QWidget* editorWidget = ui::qt::widgetOf(*editor->window());
    ASSERT_NE(editorWidget, nullptr);
    EXPECT_TRUE(editorWidget->isVisible());
    EXPECT_EQ(editorWidget->windowTitle().toStdString(), "Audio Editor");

    QVTimelineViewForAudioEditor* view = editor->timeline();
    ASSERT_EQ(view->rootAtRow(0), root) << "the selected track";
    view->reloadData();
    QVTimelineRow* row = view->getRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->bars().empty());
    const ui::Rect bar = view->convertRectToWindow(
        row->barRectFrom(row->bars().front(), view->rectOfRow(0), view->getPixelsPerSecond()));
    // The press lands in the middle of the bar, so this width keeps it more than 30 points from
    // either end, on the body.
    ASSERT_GT(bar.width(), 60);
    QMenuBar* menuBar = ui::qt::menuBarOf(*editor->window());
    // View rectangles converted to the window start below the menu bar, while widget positions and
    // grabbed pictures include it; a hidden or absent bar adds nothing.
    const int top = menuBar && menuBar->isVisible() ? menuBar->height() : 0;
    const std::string before = shot(*editor->window(), "audio-editor-window.png");

    // The body pulled 12 frames' worth of points to the left.
    const double spp = CMTimeGetSeconds(editor->timingCoordinator()->getSecondsPerPixel());
    ASSERT_GT(spp, 0);
    // Twelve frames at 30 per second are 0.4 s, so at 0.01 s per point the pull is 40 points. The
    // check above keeps a zero scale out of the division.
    const int distance = static_cast<int>(std::lround(12.0 / 30 / spp));
    const QPoint from(static_cast<int>(std::lround((bar.minX() + bar.width() / 2))), static_cast<int>(std::lround((bar.minY() + bar.height() / 2))) + top);
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime offset = root->getTimeOffset();
    rt::UndoManager& undo = *doc->getUndoManager();
    // Emptied so that the count read after the drag covers the drag alone, not the set-up edits.
    undo.removeAllActions();
    QTest::mousePress(editorWidget, Qt::LeftButton, Qt::NoModifier, from);
    settle();
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing keeps the last move exactly on the release point: a distance
        // of 40 gives 10, 20, 30 and 40.
        const QPoint at(from.x() - distance * step / 4, from.y());
        // A move changes no button, hence NoButton, but it must report the left one as held to
        // count as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(editorWidget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editorWidget, &move);
        settle();
    }
    QTest::mouseRelease(editorWidget, Qt::LeftButton, Qt::NoModifier, QPoint(from.x() - distance, from.y()));
    settle();
    const std::string after = shot(*editor->window(), "audio-editor-window-slipped.png");
    std::printf("audio editor screenshots: %s, %s\n", before.c_str(), after.c_str());
    EXPECT_EQ(root->getTimeExtent(), extent) << "the bar stays";
    // Pulling left raises the offset, from 45 frames to about 57. The tolerance of one frame
    // absorbs the rounding of the pull to whole points.
    EXPECT_NEAR(CMTimeGetSeconds(root->getTimeOffset()) * 30 - CMTimeGetSeconds(offset) * 30, 12, 1.0)
        << "the reversed slip: in the track's time the bar follows the pointer; screenshot " << after;
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "one step";

    // Ctrl+Z in the editor's window goes on to the project window's undo.
    QTest::keyClick(editorWidget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    // CMTimeCompare goes by the time itself, so 45/30 and 3/2 would count as equal.
    EXPECT_EQ(CMTimeCompare(root->getTimeOffset(), offset), 0) << "undone";
    EXPECT_EQ(root->getTimeExtent(), extent);

    // Under the bar, the track's waveform, once its jobs have reported.
    QVYtCurveEditorView* waveform = editor->waveform();
    ASSERT_NE(waveform, nullptr);
    // Gives the waveform up to 100 rounds of drawing, draining the render queue and settling, and
    // answers false if it is still not ready.
    auto waitForWaveform = [&] {
        for (int i = 0; i < 100; ++i) {
            ui::qt::waitUntilDrawn(*editor->window());
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            settle();
            // Both conditions count: after a zoom, a buffer may still be there from the old range
            // while a rebuild is due.
            if (!waveform->audioWaveform()->isRebuildDue() && waveform->audioWaveform()->getWaveBuffer())
                return true;
            // Asks for another draw, so that the next round has something to wait for.
            waveform->setNeedsDisplay();
        }
        return false;
    };
    ASSERT_TRUE(waitForWaveform()) << "the waveform was built";
    auto greenUnder = [&] {
        const ui::Image grabbed = ui::qt::grabWindow(*editor->window());
        const ui::Rect area = waveform->convertRectToWindow(waveform->bounds());
        int green = 0;
        for (int y = static_cast<int>(area.minY()) + top; y < static_cast<int>(area.maxY()) + top; ++y)
            for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x) {
                // Parts of the view beyond the grabbed picture are skipped, since reading them
                // would run past its pixels.
                if (x >= grabbed.pixelWidth() || y >= grabbed.pixelHeight())
                    continue;
                const std::uint8_t* p = grabbed.row(y) + 4 * x;
                // Green has to lead both other channels, so greys don't count: (40, 60, 50)
                // passes, while (40, 55, 40) fails because 55 is not above 40 + 15.
                if (p[1] > p[0] + 15 && p[1] > p[2] + 8)
                    ++green;
            }
        return green;
    };
    const int greenBefore = greenUnder();
    EXPECT_GT(greenBefore, 200) << "the tone's waveform under the bar";
    const std::string waved = shot(*editor->window(), "audio-editor-window-waveform.png");

    // A click on the zoom-in button: closer, and the waveform built again.
    const double ppsBefore = editor->timingCoordinator()->getPixelsPerSecond();
    WGButton* zoomIn = editor->zoomInButton();
    const ui::Rect button = zoomIn->convertRectToWindow(zoomIn->bounds());
    QTest::mouseClick(editorWidget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(button.minX() + button.width() / 2),
                             static_cast<int>(button.minY() + button.height() / 2) + top));
    settle();
    // The scale must grow by more than one per cent, from 100 to above 101 for instance, so a mere
    // rounding difference doesn't pass as a zoom.
    EXPECT_GT(editor->timingCoordinator()->getPixelsPerSecond(), ppsBefore * 1.01) << "zoomed in";
    ASSERT_TRUE(waitForWaveform()) << "built again for the closer range";
    const std::string zoomed = shot(*editor->window(), "audio-editor-window-zoomed.png");
    std::printf("audio editor waveform screenshots: %s, %s\n", waved.c_str(), zoomed.c_str());
    EXPECT_GT(greenUnder(), 200) << "the waveform at the closer zoom; screenshot " << zoomed;
}

} // namespace audioeditorwindow_qt_test
