// Undo of a viewer's own camera in a project window: the camera comes back
// only while the viewer still shows a camera of the recorded type, and the
// viewer showing it evaluates and draws again.

#include "Talvex/UI/ProjectWindowFixture.h"

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/ui/QVSimpleCameraUndo.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxSimpleCamera.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

namespace {

class QVSimpleCameraUndoTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    static KWVector3<double> where(const VxSimpleCamera& camera)
    {
        KWVector3<double> t;
        camera.getTranslation(&t);
        return t;
    }
};

TEST_F(QVSimpleCameraUndoTest, TheCameraComesBackOnlyWhileItsViewShowsItAndTheViewerDrawsIt)
{
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(canvas->viewers().empty());
    QVGLViewer* viewer = canvas->viewers().front();
    viewer->setRenderQueueEnabled(false); // counted, not rendered
    viewer->setDocument(doc);             // as a window binds it
    viewer->updateRenderManager();        // as showing it in a window does
    QVViewerState* state = viewer->getViewerState();
    ASSERT_NE(state, nullptr);
    state->setCameraType(1);
    KWPtr<VxSimpleCamera> camera = state->getPerspectiveCamera();
    ASSERT_NE(camera, nullptr);
    rt::UndoManager* undo = doc->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const KWVector3<double> before(10, 20, 800);
    const KWVector3<double> after(-40, 5, 300);
    camera->setTranslation(before);
    undo->removeAllActions();
    doc->addToUndo(new QVSimpleCameraUndo(doc, state->getSubview(), 1, *camera), KWString("Undo Camera"));
    camera->setTranslation(after);
    undo->closeEventGroup();

    struct Case {
        const char* name;
        bool undoing;
        std::uint32_t shownType;
        KWVector3<double> expected;
        int draws;
    };
    // A replay that does nothing still moves the entry to the other stack:
    // its camera waits for the next replay.
    const Case cases[] = {
        {"undo while the perspective view shows", true, 1, before, 1},
        {"redo after switching to a front view: nothing", false, 2, before, 0},
        {"undo once the perspective view is back: the put-off redo happens", true, 1, after, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setCameraType(c.shownType);
        const QVGLViewer::PostCounts counts = viewer->postCounts();
        if (c.undoing)
            undo->undo();
        else
            undo->redo();
        const KWVector3<double> now = where(*camera);
        EXPECT_DOUBLE_EQ(now.x, c.expected.x);
        EXPECT_DOUBLE_EQ(now.y, c.expected.y);
        EXPECT_DOUBLE_EQ(now.z, c.expected.z);
        EXPECT_EQ(viewer->postCounts().evaluations - counts.evaluations, c.draws);
        EXPECT_EQ(viewer->postCounts().renders - counts.renders, c.draws);
    }
}

TEST_F(QVSimpleCameraUndoTest, WithoutAWindowTheRecordChangesNothing)
{
    QVDocument bare(false);
    QVViewerState* state = bare.getViewerState(0);
    ASSERT_NE(state, nullptr) << "a document keeps its viewer states without a window";
    state->setCameraType(1);
    KWPtr<VxSimpleCamera> camera = state->getPerspectiveCamera();
    ASSERT_NE(camera, nullptr);
    camera->setTranslation(KWVector3<double>(1, 2, 3));
    QVSimpleCameraUndo record(&bare, 0, 1, *camera);
    camera->setTranslation(KWVector3<double>(7, 8, 9));
    record.Swap();
    EXPECT_DOUBLE_EQ(where(*camera).x, 7.0);
    EXPECT_DOUBLE_EQ(where(record.getCopy()).x, 1.0) << "the record keeps its camera";
}

} // namespace
