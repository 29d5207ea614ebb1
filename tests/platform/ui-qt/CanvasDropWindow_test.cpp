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
#include <Talvex/UI/QVMainMenu.h>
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

#include <cstdlib>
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

} // namespace
} // namespace canvasdropwindow_test
