// The canvas viewer in an offscreen window, rendering on the real render
// queue: the first result reaches the main loop by the viewer's own post,
// is drawn at once, and lands where the film-to-view transform puts the
// frame; outside the frame the canvas background shows.

#include "../RenderEngine/RenderJobTestKit.h"

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <runtime/DocumentController.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <rasterine/Context.h>
#include <pictora/RSNBRenderQueue.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qvglviewerwindow_test {

using namespace renderjobtest;

class ViewerWindowTest : public RenderJobFixture {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        rt::MainLoop::install(&loop);
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// Runs the render queue and the main loop until the viewer has shown
    /// `frames` results (at most `passes` rounds).
    bool waitForFrames(QVGLViewer& viewer, std::uint64_t frames, int passes = 50)
    {
        for (int i = 0; i < passes && viewer.displayedFrameCount() < frames; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return viewer.displayedFrameCount() >= frames;
    }

    static const std::uint8_t* pixel(const ui::Image& image, int x, int y) { return image.row(y) + 4 * x; }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
};

TEST_F(ViewerWindowTest, TheFirstResultIsShownWhereTheFrameLiesOnTheCanvasBackground)
{
    ui::Window window(application, ui::Rect(0, 0, 100, 60));
    auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 100, 60));
    viewer->setDocument(document.get());
    QVViewerState* state = document->getViewerState(0);
    viewer->setViewerState(state);
    viewer->selectCamera(0, false);
    std::vector<CMTime> shown;
    viewer->setFrameDisplayedHook([&](const CMTime& t) { shown.push_back(t); });
    window.contentView()->addSubview(viewer);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(*viewer, 1)) << "the first result never reached the canvas";
    EXPECT_EQ(shown.size(), 1u);

    const ui::Image image = ui::offscreen::renderToImage(window);
    ASSERT_EQ(image.pixelWidth(), 100);
    ASSERT_EQ(image.pixelHeight(), 60);
    // Centred at zoom 1: the 32 x 16 frame's lower left corner at view
    // (34, 22), so rows 22 to 37 from the top and columns 34 to 65.
    const QVViewPanZoomSettings& pz = state->getPanZoomSettings(state->getCameraType());
    EXPECT_EQ(pz.panX, 34.0);
    EXPECT_EQ(pz.panY, 22.0);
    const std::uint8_t* inside = pixel(image, 50, 30);
    EXPECT_GE(inside[0], 253) << "red inside the frame";
    EXPECT_LE(inside[1], 2);
    EXPECT_LE(inside[2], 2);
    for (const auto& [x, y] : {std::pair{34, 22}, std::pair{65, 37}}) {
        const std::uint8_t* p = pixel(image, x, y);
        EXPECT_GE(p[0], 253) << "frame corner " << x << ", " << y;
    }
    // The canvas background, sRGB 31/255 grey, right outside the frame.
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{33, 30}, std::pair{66, 30}, std::pair{50, 21}}) {
        const std::uint8_t* p = pixel(image, x, y);
        EXPECT_NEAR(p[0], 31, 2) << x << ", " << y;
        EXPECT_NEAR(p[1], 31, 2) << x << ", " << y;
        EXPECT_NEAR(p[2], 31, 2) << x << ", " << y;
    }
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(image, std::string(dir) + "/viewer-window.png");
    viewer->removeFromSuperview();
}

// Looking through an object, a request renders that element in its own
// space; looking through a camera, no element is singled out.
TEST_F(ViewerWindowTest, ARequestThroughAnObjectRendersItInItsOwnSpace)
{
    auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 100, 60));
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(document.get());
    QVViewerState* state = document->getViewerState(0);
    viewer->setViewerState(state);
    viewer->updateRenderManager();
    viewer->selectCamera(0, false);
    viewer->publishRenderInputs();
    QVRenderParams params;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(params, kCMTimeZero));
    EXPECT_EQ(params.getRenderState().ownSpaceNode, nullptr);

    state->setCurrentCamera(KWPtr<VxCamera>(new QVNodeCamera(&scene(), element->getInstanceID(), state)));
    viewer->publishRenderInputs();
    QVRenderParams through;
    ASSERT_TRUE(viewer->getRenderRequestRenderParams(through, kCMTimeZero));
    EXPECT_EQ(through.getRenderState().ownSpaceNode, element);
}

// Requests say whether their document is the main window's: the document
// controller's current document.
TEST_F(ViewerWindowTest, RequestsMarkTheMainWindowsDocumentAsCurrent)
{
    rt::DocumentController controller;
    rt::DocumentController::install(&controller);
    QVObjCDocument* window = static_cast<QVObjCDocument*>(controller.addDocument(std::make_unique<QVObjCDocument>()));
    QVDocument* core = window->getDocument();
    setUpScene(*core->getScene());
    auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 100, 60));
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(core);
    viewer->setViewerState(core->getViewerState(0));
    viewer->updateRenderManager();
    viewer->selectCamera(0, false);
    for (const bool current : {false, true, false}) {
        controller.setCurrentDocument(current ? window : nullptr);
        viewer->publishRenderInputs();
        QVRenderParams params;
        ASSERT_TRUE(viewer->getRenderRequestRenderParams(params, kCMTimeZero));
        EXPECT_EQ(params.getIsCurrentDocument(), current);
    }
    viewer.reset();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    controller.closeAllDocuments();
    controller.purgeClosedDocuments();
    rt::DocumentController::install(nullptr);
}

} // namespace qvglviewerwindow_test
