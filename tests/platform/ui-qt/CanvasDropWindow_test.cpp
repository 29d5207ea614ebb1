// A picture file dragged from another program (a file manager) onto the
// canvas of the real window under Xvfb: the toolkit's drag events carry the
// file's address, the canvas takes the drop, and the file becomes an image
// layer standing where it was dropped, one step that Edit ▸ Undo takes back.
// With PLEXA_WINDOW_SHOTS set, the window after the drop is written there
// (canvas-file-drop.png) to be looked at.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/Viewer/QVDropZonesOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace canvasdropwindow_test {
namespace {

class CanvasDropWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        document->getDocument()->setUndoRegistered(true);
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar ? bar->sizeHint().height() : 0;
    }

    std::vector<QVImageElement*> imagesNamed(const std::string& name) const
    {
        std::vector<QVImageElement*> found;
        for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
            if (*it && (*it)->getName().toUTF8() == name)
                found.push_back(*it);
        return found;
    }

    /// The layer's position in the scene (its own and its groups').
    static KWVector3<double> sceneTranslation(QVSceneNode* node)
    {
        KWVector3<double> total(0, 0, 0);
        for (QVSceneNode* n = node; n; n = n->getParent()) {
            auto* placed = dynamic_cast<QVGroup*>(n);
            auto* element = dynamic_cast<QVElement*>(n);
            KWVector3<double> at(0, 0, 0);
            if (element)
                element->getTranslation(&at, kCMTimeZero);
            else if (placed)
                placed->getTranslation(&at, kCMTimeZero);
            else
                continue;
            total.x += at.x;
            total.y += at.y;
        }
        return total;
    }

    int top = 0;
};

TEST_F(CanvasDropWindowTest, APictureFileDroppedFromAnotherProgramBecomesALayerWhereItWasDropped)
{
    const std::string file = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../") + "samples/media/frame.png";
    ASSERT_TRUE(imagesNamed("frame.png").empty());
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    // Where it is dropped exactly: the guides and safe zones near that
    // point would pull the layer onto them (snapping is on by default).
    viewer->getViewerState()->setSnapping(false);
    settle();

    // Right of and above the canvas's centre, in window pixels below the
    // menu bar, and the film point the canvas shows there.
    const ui::Rect inWindow = viewer->convertRectToWindow(viewer->bounds());
    const double vx = inWindow.width() * 0.2, vy = inWindow.height() * 0.75;
    const QPointF dropAt(inWindow.minX() + vx, inWindow.minY() + vy + top);
    // The canvas's own pixels count up from its bottom edge.
    const double scale = viewer->backingScale();
    const KWVector2<float> film = viewer->viewToFilmCoords(static_cast<float>(vx * scale),
                                                           static_cast<float>((inWindow.height() - vy) * scale));

    // What a file manager's drag hands the window: the file's address only.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(dropAt.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the window takes the drag in, so its moves come";
    // The file is read on the drag manager's own thread while the pointer
    // is held there; the toolkit keeps reporting the position meanwhile.
    bool taken = false;
    for (int i = 0; i < 400 && !taken; ++i) {
        settle();
        QDragMoveEvent move(dropAt.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        taken = move.isAccepted();
    }
    ASSERT_TRUE(taken) << "the canvas takes the file where it is held";
    QDropEvent drop(dropAt, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted()) << "the canvas took the drop";

    // The layer comes on the main loop.
    std::vector<QVImageElement*> dropped;
    for (int i = 0; i < 400 && dropped.empty(); ++i) {
        settle();
        dropped = imagesNamed("frame.png");
    }
    ASSERT_EQ(dropped.size(), 1u) << "one image layer of the dropped file";
    ASSERT_NE(dropped.front()->getFootage(), nullptr);
    const KWVector3<double> at = sceneTranslation(dropped.front());
    EXPECT_NEAR(at.x, film.x, 1.0) << "the layer stands where it was dropped";
    EXPECT_NEAR(at.y, film.y, 1.0);
    settle();
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/canvas-file-drop.png");

    // One step: undoing it takes the layer away again.
    rt::UndoManager* undo = document->getDocument()->getUndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    settle();
    EXPECT_TRUE(imagesNamed("frame.png").empty()) << "undo takes the dropped layer away";
}


/// samples/media/dropzones.plxn: a filled and an empty drop zone.
class DropZoneWindowTest : public CanvasDropWindowTest {
protected:
    std::string projectFile() const override { return "samples/media/dropzones.plxn"; }
};

// A picture file dragged from another program over empty canvas, then over
// the empty drop zone in the real window: once the file can fill the zone
// the drop-zones overlay follows the drag, outlines the zone in the highlight colour (0.898, 0.898, 0.404) and the
// roving tip names it beside it, letting the pointer through; the drop
// fills the zone, and with the drag ended the tip is gone and the overlay
// no longer follows a drag. Written to the temporary folder to be looked
// at: drop-zone-window-drag.png.
TEST_F(DropZoneWindowTest, AFileHeldOverAnEmptyDropZoneOutlinesAndNamesItAndTheDropFillsIt)
{
    const std::string file = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../") + "samples/media/frame.png";
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    QVViewerState* state = viewer->getViewerState();
    state->setSnapping(false);
    state->setUseDropZones(true);
    state->setOSCOptions(state->getOSCOptions() | 0x10);
    const std::vector<QVImageElement*> zones = imagesNamed("Drop Zone");
    ASSERT_EQ(zones.size(), 1u);
    QVImageElement* zone = zones.front();
    ASSERT_TRUE(zone->isDropZone());
    ASSERT_FALSE(zone->isDropZoneReplaced()) << "the zone is empty";
    settle();
    auto* overlay = dynamic_cast<QVDropZonesOverlay*>(viewer->getDropZonesOverlay());
    ASSERT_NE(overlay, nullptr) << "the canvas shows its drop zones";

    // The zone's centre, film (56, -30), in window pixels below the menu bar.
    const KWVector3<double> centre = sceneTranslation(zone);
    const KWVector2<float> view =
        viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(centre.x), static_cast<float>(centre.y)));
    const ui::Rect inWindow = viewer->convertRectToWindow(viewer->bounds());
    const double scale = viewer->backingScale();
    const QPointF holdAt(inWindow.minX() + view.x / scale, inWindow.minY() + inWindow.height() - view.y / scale + top);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image before = ui::qt::grabWindow(*window);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // The drag comes in over empty canvas, away from both zones, and is
    // held until the file has been read and the canvas takes it.
    const QPointF awayAt(inWindow.minX() + inWindow.width() * 0.15, inWindow.minY() + inWindow.height() * 0.2 + top);
    QDragEnterEvent enter(awayAt.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    ASSERT_TRUE(enter.isAccepted());
    const auto holdUntilTaken = [&](const QPointF& at) {
        bool taken = false;
        for (int i = 0; i < 400 && !taken; ++i) {
            settle();
            QDragMoveEvent move(at.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
            taken = move.isAccepted();
        }
        // The pointer rests there: the toolkit reports it once more.
        settle();
        QDragMoveEvent again(at.toPoint(), actions, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &again);
        settle();
        return taken && again.isAccepted();
    };
    ASSERT_TRUE(holdUntilTaken(awayAt)) << "the canvas takes the file";
    EXPECT_FALSE(overlay->isDragging()) << "no zone to fill there";
    EXPECT_EQ(overlay->hitNodeID(), 0u) << "no zone under the pointer";
    EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    // Then onto the empty zone, which the file can fill.
    ASSERT_TRUE(holdUntilTaken(holdAt)) << "the canvas takes the file on the zone";
    EXPECT_TRUE(overlay->isDragging()) << "the drop zones follow the drag";
    EXPECT_EQ(overlay->hitNodeID(), zone->getObjectID()) << "the zone under the pointer";
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::text(), "Drop Zone");
    ASSERT_NE(QVHUDRovingTip::tip(), nullptr);
    EXPECT_TRUE(QVHUDRovingTip::tip()->ignoresMouseEvents());
    // The tip is centred across the zone.
    const ui::Rect tipFrame = QVHUDRovingTip::tip()->frame();
    EXPECT_NEAR(tipFrame.minX() + tipFrame.width() / 2, widget->mapToGlobal(holdAt.toPoint()).x(), 1.5);
    // ... and down the zone's middle on the screen, below the window's menu
    // bar (the window's frame is where its content stands).
    EXPECT_NEAR(tipFrame.minY() + tipFrame.height() / 2, widget->mapToGlobal(holdAt.toPoint()).y(), 1.5);
    // Held off the zone's centre, still on the zone: the tip stays on the
    // zone's centre, not on the pointer. Then back to the centre.
    KWRect<double> bounds(0, 0, -1, -1);
    zone->getBounds(&bounds, *viewer->renderState());
    const double quarter = std::min(bounds.width, bounds.height) * 0.25 * viewer->getZoom() / scale;
    ASSERT_GT(quarter, 4.0) << "the zone is large enough to point off its centre";
    const QPointF offAt = holdAt + QPointF(quarter, -quarter);
    ASSERT_TRUE(holdUntilTaken(offAt));
    EXPECT_EQ(overlay->hitNodeID(), zone->getObjectID()) << "still on the zone";
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    const ui::Rect offFrame = QVHUDRovingTip::tip()->frame();
    EXPECT_NEAR(offFrame.minX() + offFrame.width() / 2, widget->mapToGlobal(holdAt.toPoint()).x(), 1.5);
    EXPECT_NEAR(offFrame.minY() + offFrame.height() / 2, widget->mapToGlobal(holdAt.toPoint()).y(), 1.5);
    ASSERT_TRUE(holdUntilTaken(holdAt));
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image held = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(held, (std::filesystem::temp_directory_path() / "drop-zone-window-drag.png").string());
    EXPECT_EQ(overlay->outlinesDrawn(), 1) << "the zone under the drag is outlined";
    // The outline's colour round the 64 × 40 zone, in the window's pixels.
    int yellow = 0;
    const double halfW = 32 * viewer->getZoom() / scale + 8, halfH = 20 * viewer->getZoom() / scale + 8;
    for (int y = static_cast<int>(holdAt.y() - halfH); y <= static_cast<int>(holdAt.y() + halfH); ++y)
        for (int x = static_cast<int>(holdAt.x() - halfW); x <= static_cast<int>(holdAt.x() + halfW); ++x) {
            const std::uint8_t* p = held.row(y) + 4 * x;
            const std::uint8_t* q = before.row(y) + 4 * x;
            const bool changed = std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[2]) - int(q[2])) > 40;
            yellow += changed && p[0] > 150 && std::abs(int(p[0]) - int(p[1])) < 30 && p[2] + 60 < p[0] ? 1 : 0;
        }
    EXPECT_GT(yellow, 40) << "the highlight colour round the zone";

    QDropEvent drop(holdAt, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted()) << "the canvas took the drop";
    for (int i = 0; i < 400 && !zone->isDropZoneReplaced(); ++i)
        settle();
    EXPECT_TRUE(zone->isDropZoneReplaced()) << "the drop fills the zone";
    auto* after = dynamic_cast<QVDropZonesOverlay*>(viewer->getDropZonesOverlay());
    EXPECT_TRUE(after == nullptr || !after->isDragging()) << "the drag has ended";
    EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "and the tip with it";
}

} // namespace
} // namespace canvasdropwindow_test
