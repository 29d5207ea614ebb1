// Gestures on the canvas viewer in an offscreen window placed away from the
// screen's corner: zoom rectangles in screen coordinates (origin at the top
// left) and the magnify gesture, whose steps compound.

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qvglviewergestures_test {

// The window's content at screen (100, 50); the 800 x 600 viewer fills it,
// showing a 1920 x 1080 frame.
class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
        window.contentView()->addSubview(viewer);
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0); // film (0, 0) at the view's centre
    }
    void TearDown() override
    {
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    QVViewerState* state() { return document.getViewerState(0); }
    /// A screen rectangle (top-left origin) centred on view point (x, y)
    /// (lower-left origin) of the given size.
    static ui::Rect screenRectAround(double x, double y, double w, double h)
    {
        return ui::Rect(100 + x - w / 2, 50 + (600 - y) - h / 2, w, h);
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVDocument document{false};
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
};

TEST_F(GestureTest, AZoomRectangleStepsTheZoomAboutItsCentreUnlessTheCentreLiesOutside)
{
    struct Case {
        const char* what;
        double x, y;
        bool in;
        double zoom;
        float filmX, filmY; // the film point brought to the view's centre
    };
    // Film point of view (x, y) at zoom 1: (x - 400, y - 300).
    const Case cases[] = {
        {"in about the view's centre", 400, 300, true, 2.0, 0, 0},
        {"in about a point right of and above the centre", 600, 400, true, 2.0, 200, 100},
        {"out about the centre", 400, 300, false, 2.0 / 3.0, 0, 0},
        {"a centre left of the view: nothing", -20, 300, true, 1.0, 0, 0},
        {"a centre below the view: nothing", 400, -5, false, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        viewer->zoomCenteredWithRect(screenRectAround(c.x, c.y, 40, 30), c.in);
        EXPECT_NEAR(viewer->getZoom(), c.zoom, 1e-12) << c.what;
        const KWVector2<float> centre = viewer->viewToFilmCoords(400, 300);
        EXPECT_NEAR(centre.x, c.filmX, 1.0f) << c.what;
        EXPECT_NEAR(centre.y, c.filmY, 1.0f) << c.what;
    }
}

TEST_F(GestureTest, AFitToFillRectangleZoomsItsFilmAreaToTheFrame)
{
    // A quarter of the frame's width and height around film (100, 50): the
    // frame's size over the area's, 4, about the area's centre.
    viewer->zoomFitToFill(screenRectAround(500, 350, 480, 270));
    EXPECT_NEAR(viewer->getZoom(), 4.0, 1e-6);
    const KWVector2<float> centre = viewer->viewToFilmCoords(400, 300);
    EXPECT_NEAR(centre.x, 100.0f, 0.5f);
    EXPECT_NEAR(centre.y, 50.0f, 0.5f);

    // A rectangle whose centre lies outside the view changes nothing.
    viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
    viewer->zoomFitToFill(screenRectAround(820, 300, 100, 100));
    EXPECT_EQ(viewer->getZoom(), 1.0);
    EXPECT_EQ(viewer->getPanX(), -560.0);
}

TEST_F(GestureTest, MagnifyStepsCompoundAndKeepThePointUnderTheGesture)
{
    ui::Event e;
    e.locationInWindow = {600, 200}; // view (600, 400): y up from the bottom
    const double panX0 = viewer->getPanX(), panY0 = viewer->getPanY();
    double z = 1.0;
    const ui::ScrollPhase phases[] = {ui::ScrollPhase::began, ui::ScrollPhase::changed, ui::ScrollPhase::changed};
    const double magnifications[] = {0.3, 0.3, -0.6};
    for (int i = 0; i < 3; ++i) {
        e.phase = phases[i];
        e.magnification = magnifications[i];
        viewer->magnifyWithEvent(e);
        z = z * magnifications[i] / 3 + z;
        EXPECT_NEAR(viewer->getZoom(), z, 1e-12) << "step " << i;
        // Every step scales from the pan and zoom saved when it began.
        EXPECT_EQ(viewer->getPanX(), std::floor(600 - (600 - panX0) * z));
        EXPECT_EQ(viewer->getPanY(), std::floor(400 - (400 - panY0) * z));
    }
    EXPECT_NEAR(z, 1.1 * 1.1 * 0.8, 1e-12) << "1.1, then 1.21, then 0.968";
}

} // namespace qvglviewergestures_test
