// The box-drawing shape tools and the line tool in an 800 x 600 viewer of an
// offscreen window over a 1920 x 1080 scene, film (0, 0) at the view's
// centre and zoom 1: the box from the anchor and the pointer (Shift, Option,
// the 1 x 1 minimum, a pixel aspect of 2), the rectangle and ellipse
// geometry made from it, the rounded rubber band's moving average, the line
// tool's Shift constraint, masks on the selected element, and the commit:
// one undo step, the animate flag back on every path.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/QVLineToolOptions.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVMaskToolOptions.h>
#include <ui/Menu.h>
#include <Talvex/UI/QVRectToolOptions.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <handlewick/HKMultiResTexture.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeOSC.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <handlewick/HKOnScreenControl.h>
#include <Talvex/Viewer/Tools/QVBSplineMaskTool.h>
#include <Talvex/Viewer/Tools/QVBezierMaskTool.h>
#include <Talvex/Viewer/Tools/QVBezierTool.h>
#include <Talvex/Viewer/Tools/QVCircleTool.h>
#include <Talvex/Viewer/Tools/QVFreeHandMaskTool.h>
#include <Talvex/Viewer/Tools/QVFreeHandSplineTool.h>
#include <Talvex/Viewer/Tools/QVLineTool.h>
#include <Talvex/Viewer/Tools/QVMaskCircleTool.h>
#include <Talvex/Viewer/Tools/QVMaskTool.h>
#include <Talvex/Viewer/Tools/QVRectTool.h>
#include <Talvex/Viewer/Tools/detail/QVShapeToolDrawing.h>
#include <widgetry/WGCursor.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColorWell.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include "ViewerToolFixture.h"
#include "../../../platform/runtime/fixtures/TempFolder.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"
#include "support/LibraryRoots.h"

#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVPasteboardOwner.h>

#include <filesystem>
#include <fstream>

#include <Talvex/Document/QVObjCDocument.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qvshapetools_test {

using V = KWVector2<double>;

/// The tool fixture's viewer over a window document (which keeps the undo
/// steps), with the application's factories.
class ShapeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Work queued while the members were built is finished here, before the scene and the
        // viewer are set up.
        loop.runUntilIdle();
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        // The filmback has the scene's size, 1920 x 1080.
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        viewer = std::make_shared<viewertooltest::CountingViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
        state()->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        // The offsets are half the view less half the film: 400 - 960 = -560 across and 300 - 540
        // = -240 up. At zoom 1 this makes a view point the film point plus (400, 300), the sum
        // that many tests below write out by hand.
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0); // film (0, 0) at the view's centre
    }
    void TearDown() override
    {
        // The tool is dropped first, while its viewer is still in the window and the document
        // still exists. The loop then runs once more, so that work queued by the teardown doesn't
        // wait for a later moment.
        viewer->setCurrentTool(nullptr, false);
        viewer->removeFromSuperview();
        viewer.reset();
        loop.runUntilIdle();
    }
    // The document is freed here and not with the other members, because members go only after
    // this body has run. By then `theApp` is restored and the main loop is uninstalled, and the
    // document would be destroyed without either.
    ~ShapeToolTest() override
    {
        windowDocument.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
    }
    // Runs as the initializer of `installed`, so the factories, `theApp` and the main loop are in
    // place before the members declared after it, among them the window and the document, are
    // built. It returns a value only so that it can initialize a member.
    bool install()
    {
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        return true;
    }
    QVViewerState* state() { return document.getViewerState(0); }
    static ui::Event at(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        // Callers give y upwards from the bottom of the 600-high view, while the window point is
        // measured downwards. View point (450, 320) becomes window point (450, 280).
        e.locationInWindow = ui::Point{x, 600 - y};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    void drag(double x0, double y0, double x1, double y1, ui::ModifierFlags flags = 0)
    {
        viewer->mouseDown(at(ui::EventType::leftMouseDown, x0, y0, flags));
        // The pointer passes through the halfway point, so a tool sees two drag events before the
        // release and not a single jump.
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, (x0 + x1) / 2, (y0 + y1) / 2, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, x1, y1, flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, x1, y1, flags));
    }

    // Declared first, so it is destroyed last: preferences changed by a test stay in the scratch
    // store until the application and the document are gone.
    doctest::ScratchPreferences preferences;
    QVApplication app{nullptr};
    // Must be initialized before `installed`, whose initializer overwrites `theApp`. The
    // destructor puts this value back.
    QVApplication* previousApp = theApp;
    rt::ManualLoop loop;
    bool installed = install();
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    std::unique_ptr<QVObjCDocument> windowDocument = std::make_unique<QVObjCDocument>();
    // Refers into `windowDocument` and is invalid once the destructor has reset that pointer.
    QVDocument& document = *windowDocument->getDocument();
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<viewertooltest::CountingViewer> viewer;
    QVScene* scene() { return document.getScene(); }
    /// The undo steps recorded (the open group closes with the loop's turn).
    std::size_t undoSteps()
    {
        // Asking for the count has a side effect: it turns the loop, which closes the open undo
        // group. Tests take a first count before they draw and compare it with a second one after,
        // so steps recorded by the setup don't matter.
        loop.runUntilIdle();
        return document.getUndoManager()->undoCount();
    }
    void undo()
    {
        // The open group has to close before the undo, or the last change would not yet be a
        // finished step. The second turn lets work queued by the undo finish.
        loop.runUntilIdle();
        document.getUndoManager()->undo();
        loop.runUntilIdle();
    }
    template <class T>
    T* use(const char* toolClass)
    {
        // A tool class that can't be made current fails the test here. A tool of another type than
        // T gives null, so callers that use the result check it first.
        EXPECT_TRUE(viewer->setCurrentToolID(QVToolClassID(toolClass)));
        return dynamic_cast<T*>(viewer->currentTool());
    }
    /// A drag between two film points (film (0, 0) is view (400, 300)).
    void filmDrag(double x0, double y0, double x1, double y1, ui::ModifierFlags flags = 0)
    {
        drag(x0 + 400, y0 + 300, x1 + 400, y1 + 300, flags);
    }
    /// The shapes of the scene, in scene order.
    std::vector<QVRotoshape*> shapes()
    {
        std::vector<QVRotoshape*> out;
        // The walk covers everything in the scene: a shape still being drawn is counted, and so is
        // a mask on an element. Tests therefore compare counts before and after instead of fixed
        // totals.
        for (auto it = scene()->begin_all(); it != scene()->end_all(); ++it)
            if (auto* s = dynamic_cast<QVRotoshape*>(*it))
                out.push_back(s);
        return out;
    }
    static V size(QVRotoshape* s)
    {
        double x = 0, y = 0;
        // The same channel holds the size of both kinds of box shape, but in different units: the
        // full sides of a rectangle and the radii of an ellipse.
        s->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, x, y);
        return {x, y};
    }
    // The film point of the shape's middle. Vertices are stored relative to it, so tests add this
    // value to a vertex to find it on the film.
    static V centre(QVRotoshape* s) { return s->getShape().getRecentringTranslation(); }
};

TEST(ShapeToolGeometry, TheBoxFollowsShiftOptionAndTheMinimum)
{
    struct Case {
        const char* name;
        V reference, corner;
        double aspect;
        bool shift, centre;
        V topLeft, bottomRight;
    };
    // With Shift the longer side wins and each axis keeps the sign of its drag: (-100, -30) gives
    // (-100, -100). A pixel aspect of 2 doubles the height, so 100 across gives 200. Option treats
    // the anchor as the centre. A box without extent grows by 1 on both axes, from (10, 20) to
    // (11, 21).
    const Case cases[] = {
        {"plain", {0, 0}, {100, 50}, 1, false, false, {0, 0}, {100, 50}},
        {"up-left", {100, 50}, {0, 0}, 1, false, false, {100, 50}, {0, 0}},
        {"shift square", {0, 0}, {100, 30}, 1, true, false, {0, 0}, {100, 100}},
        {"shift up-left", {0, 0}, {-100, -30}, 1, true, false, {0, 0}, {-100, -100}},
        {"shift aspect 2", {0, 0}, {100, 30}, 2, true, false, {0, 0}, {100, 200}},
        {"option", {0, 0}, {100, 50}, 1, false, true, {-100, -50}, {100, 50}},
        {"on the anchor", {10, 20}, {10, 20}, 1, false, false, {10, 20}, {11, 21}},
        {"shift on the anchor", {10, 20}, {10, 20}, 1, true, false, {10, 20}, {11, 21}},
    };
    for (const Case& c : cases) {
        V tl, br;
        QVShapeTool::constrainBox(c.reference, c.corner, c.aspect, c.shift, c.centre, tl, br);
        // The first corner stays the anchor even when the drag goes up or left. The two results
        // are not sorted into a smallest and a largest corner.
        EXPECT_EQ(tl.x, c.topLeft.x) << c.name;
        EXPECT_EQ(tl.y, c.topLeft.y) << c.name;
        EXPECT_EQ(br.x, c.bottomRight.x) << c.name;
        EXPECT_EQ(br.y, c.bottomRight.y) << c.name;
    }
}

TEST(ShapeToolGeometry, TheMovingAverageOfASmallClosedPolygon)
{
    // The 4 x 4 square averaged over pairs: each output is the midpoint of
    // a side, and the first repeats at the end.
    std::vector<double> x{0, 4, 4, 0}, y{0, 0, 4, 4};
    // The vectors are changed in place and grow by the closing point. Amount 1 averages two
    // neighbours: x starts with (0 + 4) / 2 = 2, and the fourth output wraps round to average the
    // last point with the first.
    QVRectTool::smoothContour(x, y, 1);
    EXPECT_EQ(x, (std::vector<double>{2, 4, 2, 0, 2}));
    EXPECT_EQ(y, (std::vector<double>{0, 2, 4, 2, 0}));

    // Over four points (amount 2) every output is the centre.
    std::vector<double> x4{0, 4, 4, 0}, y4{0, 0, 4, 4};
    // Amount 2 takes windows of four points, here the whole square, so each average is (0 + 4 + 4
    // + 0) / 4 = 2.
    QVRectTool::smoothContour(x4, y4, 2);
    EXPECT_EQ(x4, (std::vector<double>(5, 2.0)));
    EXPECT_EQ(y4, (std::vector<double>(5, 2.0)));

    // No amount leaves the points; nothing stays nothing.
    std::vector<double> x0{0, 4}, y0{0, 4};
    // With amount 0 the closing point is left out as well, so the vector keeps its two entries.
    QVRectTool::smoothContour(x0, y0, 0);
    EXPECT_EQ(x0, (std::vector<double>{0, 4}));
    std::vector<double> none, noneY;
    // An empty contour must come back empty although an amount is given: there is no first point
    // to repeat and nothing to average.
    QVRectTool::smoothContour(none, noneY, 3);
    EXPECT_TRUE(none.empty() && noneY.empty());
}

TEST(ShapeToolGeometry, TheRoundedBandAndItsSmallBoxes)
{
    // Roundness 8 on a 100 x 50 box smooths with amount 4: the walk has 25 +
    // 13 + 25 + 13 points, one more closes it, and a corner is cut.
    std::vector<double> x, y;
    // The walk puts a point about every 4 units: 100 / 4 = 25 on the long sides and 50 / 4 = 12.5,
    // rounded up to 13, on the short ones. That makes 76 points, and the closing one is the 77th.
    QVRectTool::roundedBand(0, 50, 100, 0, 8, x, y);
    ASSERT_EQ(x.size(), 77u);
    EXPECT_EQ(x.front(), x.back());
    EXPECT_EQ(y.front(), y.back());
    // The first output averages (0, 50) .. (28, 50): x 14, on the top edge.
    EXPECT_DOUBLE_EQ(x[0], 14.0);
    EXPECT_DOUBLE_EQ(y[0], 50.0);
    // Boxes under 4 units, or no roundness, give no polygon (the plain box).
    QVRectTool::roundedBand(0, 3, 100, 0, 8, x, y);
    EXPECT_TRUE(x.empty());
    QVRectTool::roundedBand(0, 50, 100, 0, 1, x, y);
    EXPECT_TRUE(x.empty());
}

TEST(ShapeToolGeometry, TheEllipseBandWalksDegreesFromTwoPiDown)
{
    // The walk has one point per degree, both ends included, hence 361. Index i lies i degrees
    // clockwise from the right-hand end, so index 90 is at (50, 25 - 25).
    const auto points = QVShapeToolDrawing::ellipseBandPoints(V(50, 25), 50, 25, 1.0);
    ASSERT_EQ(points.size(), 361u);
    EXPECT_FLOAT_EQ(points.front().x, 100.0f);
    EXPECT_NEAR(points.front().y, 25.0f, 1e-4);
    EXPECT_NEAR(points[90].x, 50.0f, 1e-4) << "a quarter turn clockwise: the bottom";
    EXPECT_NEAR(points[90].y, 0.0f, 1e-4);
    // Curvature 0.5 bulges towards the box's corners.
    const auto squarer = QVShapeToolDrawing::ellipseBandPoints(V(0, 0), 10, 10, 0.5);
    // On a circle the point at 45 degrees has x = 10 * 0.707 = 7.07. The squarer curve must pass
    // it by more than 1 unit.
    EXPECT_GT(squarer[45].x, 10 * std::cos(M_PI / 4) + 1);
}

TEST(ShapeToolGeometry, ShiftSnapsToTheAxesOrTheDiagonal)
{
    struct Case {
        double degrees, aspect;
        V expected;
    };
    const double r = 100;
    // Half a right angle splits the length 100 evenly, about 70.71 on each axis.
    const double d45 = r * 0.7071067811865476;
    // Near an axis the offset keeps the drag's own part along it and not the drag's length: at 20
    // degrees x stays 93.97 and y becomes 0. At 30 and 60 degrees the axis still wins. With aspect
    // 2 the diagonal halves its x, so it looks like 45 degrees on wide pixels.
    const Case cases[] = {
        {20, 1, {r * std::cos(20 * M_PI / 180), 0}},
        {70, 1, {0, r * std::sin(70 * M_PI / 180)}},
        {45, 1, {d45, r * 0.7071067811865475}},
        {30, 1, {r * std::cos(30 * M_PI / 180), 0}},
        {60, 1, {0, r * std::sin(60 * M_PI / 180)}},
        {20, 2, {r * std::cos(20 * M_PI / 180), 0}},
        {45, 2, {d45 / 2, r * 0.7071067811865475}},
        {70, 2, {0, r * std::sin(70 * M_PI / 180)}},
        {30, 2, {r * std::cos(30 * M_PI / 180), 0}},
        {60, 2, {0, r * std::sin(60 * M_PI / 180)}},
    };
    for (const Case& c : cases) {
        const double a = c.degrees * M_PI / 180;
        // Each case is mirrored into the four quadrants, since the constraint must keep the signs
        // of the drag.
        for (const V sign : {V(1, 1), V(-1, 1), V(1, -1), V(-1, -1)}) {
            const V d(sign.x * r * std::cos(a), sign.y * r * std::sin(a));
            const V offset = QVLineTool::constrainOffset(d, c.aspect);
            EXPECT_NEAR(offset.x, sign.x * c.expected.x, 1e-9) << c.degrees << " aspect " << c.aspect;
            EXPECT_NEAR(offset.y, sign.y * c.expected.y, 1e-9) << c.degrees << " aspect " << c.aspect;
        }
    }
    // The diagonal is as long as the drag with square pixels.
    const V diagonal = QVLineTool::constrainOffset(V(100, 90), 1);
    EXPECT_NEAR(std::hypot(diagonal.x, diagonal.y), std::hypot(100, 90), 1e-9);
}

TEST_F(ShapeToolTest, RectanglesAndEllipsesComeFromTheBox)
{
    struct Case {
        const char* tool;
        V from, to;
        ui::ModifierFlags flags;
        std::int32_t kind;
        V size, centre;
    };
    // A rectangle stores its box less 1 on each side, so 100 x 50 becomes 99 x 49. An ellipse
    // stores half the box less 1, so the same box gives radii 49 and 24. The press and release on
    // (20, 20) uses the 1 x 1 minimum: size 0 and centre 20.5. With Shift, (-60, 20) makes a 60 x
    // 60 box that reaches left and up.
    const Case cases[] = {
        {"QVRectTool", {0, 0}, {100, 50}, 0, QVShape::kRectangle, {99, 49}, {50, 25}},
        {"QVRectTool", {100, 50}, {0, 0}, 0, QVShape::kRectangle, {99, 49}, {50, 25}},
        {"QVRectTool", {0, 0}, {100, 30}, ui::kShiftKeyMask, QVShape::kRectangle, {99, 99}, {50, 50}},
        {"QVRectTool", {0, 0}, {100, 50}, ui::kOptionKeyMask, QVShape::kRectangle, {199, 99}, {0, 0}},
        {"QVRectTool", {20, 20}, {20, 20}, 0, QVShape::kRectangle, {0, 0}, {20.5, 20.5}},
        {"QVCircleTool", {0, 0}, {100, 50}, 0, QVShape::kEllipse, {49, 24}, {50, 25}},
        {"QVCircleTool", {100, 50}, {0, 0}, 0, QVShape::kEllipse, {49, 24}, {50, 25}},
        {"QVCircleTool", {0, 0}, {-60, 20}, ui::kShiftKeyMask, QVShape::kEllipse, {29, 29}, {-30, 30}},
    };
    for (const Case& c : cases) {
        use<QVShapeTool>(c.tool);
        // The shapes of earlier cases stay in the scene, so each case looks for one more than
        // before.
        const std::size_t before = shapes().size();
        filmDrag(c.from.x, c.from.y, c.to.x, c.to.y, c.flags);
        const std::vector<QVRotoshape*> all = shapes();
        ASSERT_EQ(all.size(), before + 1) << c.tool;
        // The new shape is found through the scene's current object, which avoids any assumption
        // about where it lies in the scene order.
        auto* s = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
        ASSERT_NE(s, nullptr) << "the new shape is the current object";
        EXPECT_EQ(s->getShape().getInterpolation(), c.kind) << c.tool;
        const V got = size(s);
        EXPECT_NEAR(got.x, c.size.x, 1e-9) << c.tool << " from " << c.from.x << "," << c.from.y;
        EXPECT_NEAR(got.y, c.size.y, 1e-9) << c.tool << " from " << c.from.x << "," << c.from.y;
        EXPECT_NEAR(centre(s).x, c.centre.x, 1e-9) << c.tool;
        EXPECT_NEAR(centre(s).y, c.centre.y, 1e-9) << c.tool;
        if (c.kind == QVShape::kEllipse) {
            EXPECT_DOUBLE_EQ(s->getShape().getEllipseCurvatureChannel()->getValueAsDouble(kCMTimeZero), 1.0);
        }
        // The tool is made current again for the next shape.
        ASSERT_NE(viewer->currentTool(), nullptr);
        EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID(c.tool));
    }
}

TEST_F(ShapeToolTest, ANewShapeTakesTheStyleAndGoesIntoANewLayerAsOneUndoStep)
{
    // This local name hides the fixture's scratch store of the same name. The manager is the one
    // the tools read their style from.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The roundness is set to something other than its default of 0, so finding 6 on the shape
    // shows that the preference was taken over.
    preferences->setRotoshapeRoundness(6);
    scene()->getSettings().setAnimateFlag(true);
    use<QVRectTool>("QVRectTool");
    // Counted after the tool change, so only the drawing can add a step.
    const std::size_t steps = undoSteps();
    filmDrag(-50, -40, 50, 40);
    ASSERT_EQ(shapes().size(), 1u);
    QVRotoshape* s = shapes().front();
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr) << "a layer is made when there is none";
    EXPECT_EQ(s->getParent(), layer);
    EXPECT_EQ(layer->getName(), QVLocalizedString("Layer Name"));
    // Preferences at their defaults: filled opaque white, no outline.
    EXPECT_TRUE(s->getShape().getFillFolder()->isEnabled());
    EXPECT_FALSE(s->getShape().getStrokeFolder()->isEnabled());
    EXPECT_EQ(s->getShape().getRoundnessChannel()->getValueAsInt(kCMTimeZero), 6);
    // Flag 2 marks a shape that is still being drawn and keeps it hidden. A finished shape must
    // have lost it.
    EXPECT_FALSE(s->getRootChannel()->testFlag(2));
    EXPECT_TRUE(scene()->getSettings().getAnimateFlag()) << "the animate flag is back";
    // The single step covers the new layer as well as the shape, because both are made by the one
    // drag.
    EXPECT_EQ(undoSteps(), steps + 1) << "one step for the drawing";
    undo();
    EXPECT_TRUE(shapes().empty()) << "one undo removes the shape";
}

TEST_F(ShapeToolTest, AClickOrALockedLayerDrawsNothing)
{
    use<QVRectTool>("QVRectTool");
    const std::size_t steps = undoSteps();
    // A press and release at one place, with no drag between them, must add neither a shape nor an
    // undo step.
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 400, 300));
    EXPECT_TRUE(shapes().empty());
    EXPECT_EQ(undoSteps(), steps);

    filmDrag(0, 0, 10, 10); // makes a layer
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    // The layer made by the drag above is now the active one. With it locked the tool has no place
    // to put a shape, and it must refuse instead of making another layer.
    layer->getRootChannel()->setFlag(kQVChannelFlagLocked);
    const std::size_t count = shapes().size();
    use<QVRectTool>("QVRectTool");
    filmDrag(0, 0, 30, 30);
    EXPECT_EQ(shapes().size(), count);
}

/// A rectangle tool whose factory or layer fails, as a plug-in's might.
class FailingRectTool : public QVRectTool {
public:
    using QVRectTool::QVRectTool;
    // The switch chooses where the commit fails. With `failShape` set there is no shape at all;
    // without it the shape is made and the missing layer stops the commit later.
    QVRotoshape* createSceneNode() override { return failShape ? nullptr : QVRectTool::createSceneNode(); }
    // Fails in both cases. This takes effect because the scene of this test starts without a
    // layer, so the tool has to ask for a new one.
    QVGroup* createLayer() override { return nullptr; }
    bool failShape = true;
};

TEST_F(ShapeToolTest, AFailedDrawingGivesTheAnimateFlagBack)
{
    for (const bool failShape : {true, false}) {
        scene()->getSettings().setAnimateFlag(true);
        // The tool is built directly and handed to the viewer, since a test class has no tool ID
        // to look it up by.
        auto tool = std::make_shared<FailingRectTool>(viewer.get(), viewer.get(), nullptr, nullptr);
        tool->failShape = failShape;
        viewer->setCurrentTool(tool, false);
        const std::size_t steps = undoSteps();
        filmDrag(0, 0, 80, 60);
        // Whichever step fails, the same state must be left: the animate flag is back, the scene
        // is empty, no undo step is recorded and the tool holds no shape.
        EXPECT_TRUE(scene()->getSettings().getAnimateFlag()) << (failShape ? "factory" : "layer");
        EXPECT_TRUE(shapes().empty());
        EXPECT_EQ(undoSteps(), steps);
        EXPECT_EQ(tool->getRotoshape(), nullptr) << "a failed commit drops the shape";
    }
}

TEST_F(ShapeToolTest, EscapeLeavesForTheEditToolAndReturnIsSwallowedWhileDrawing)
{
    QVRectTool* tool = use<QVRectTool>("QVRectTool");
    ASSERT_NE(tool, nullptr);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 450, 330));
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.characters = "\r";
    // In the middle of a drag, Return is taken and has no effect, so the press and the release
    // still belong to the same drawing.
    EXPECT_TRUE(tool->keyDownOSC(key));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 450, 330));
    // The release finishes a shape and the tool is made current again. The current tool is
    // therefore fetched anew instead of going on with the old pointer.
    QVShapeTool* again = dynamic_cast<QVShapeTool*>(viewer->currentTool());
    ASSERT_NE(again, nullptr);
    key.characters = "\x1b";
    EXPECT_TRUE(again->keyDownOSC(key));
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVShapeTool::kEditToolID);
}

TEST_F(ShapeToolTest, AMaskLandsFirstOnTheSelectedElementAndTheEditToolTakesOver)
{
    // An element to mask: a rectangle drawn first.
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    QVRotoshape* element = shapes().front();
    // A mask tool works on the selected element, so the rectangle is selected explicitly before
    // the tool becomes current.
    scene()->selectObject(element, false, false);
    const std::size_t steps = undoSteps();
    scene()->getSettings().setAnimateFlag(true);
    use<QVMaskCircleTool>("QVMaskCircleTool");
    filmDrag(-50, -50, 50, 50);
    ASSERT_FALSE(element->maskList().empty());
    auto* mask = dynamic_cast<QVRotoshape*>(element->maskList().front());
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isMask());
    EXPECT_EQ(mask->getShape().getInterpolation(), QVShape::kEllipse);
    // The mask has to last exactly as long as the element it cuts.
    EXPECT_EQ(mask->getTimeExtent(), element->getTimeExtent());
    EXPECT_TRUE(mask->isSelected());
    // Unlike the plain shape tools, which stay current for the next shape, a finished mask hands
    // over to the edit tool.
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVShapeTool::kEditToolID);
    EXPECT_TRUE(scene()->getSettings().getAnimateFlag());
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_TRUE(element->maskList().empty());
}

TEST_F(ShapeToolTest, AMaskToolWithoutASelectedElementStartsNothing)
{
    scene()->getSettings().setAnimateFlag(true);
    auto* tool = use<QVMaskCircleTool>("QVMaskCircleTool");
    ASSERT_NE(tool, nullptr);
    // This is a full drag, so it is the missing selection that keeps the drawing from starting.
    // The animate flag must be as it was, even though no commit ever ran.
    filmDrag(-50, -50, 50, 50);
    EXPECT_TRUE(shapes().empty());
    EXPECT_EQ(tool->getRotoshape(), nullptr);
    EXPECT_TRUE(scene()->getSettings().getAnimateFlag());
}

TEST_F(ShapeToolTest, TheLineToolWritesTwoPointsOnRelease)
{
    const std::size_t steps = undoSteps();
    use<QVLineTool>("QVLineTool");
    filmDrag(0, 0, 100, 10, ui::kShiftKeyMask);
    ASSERT_EQ(shapes().size(), 1u);
    QVRotoshape* line = shapes().front();
    ASSERT_EQ(line->getNumberOfVertices(), 2u);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The vertices are stored relative to the shape's middle, so the test compares their
    // difference and not their film positions.
    line->getVertex(0, kCMTimeZero, x0, y0);
    line->getVertex(1, kCMTimeZero, x1, y1);
    // The drag (100, 10) is close to the x axis, so Shift drops the y part and keeps x at 100
    // instead of stretching it to the drag's length.
    EXPECT_NEAR(x1 - x0, 100, 1e-9);
    EXPECT_NEAR(y1 - y0, 0, 1e-9) << "Shift at a shallow angle: horizontal";
    EXPECT_TRUE(line->getShape().getStrokeFolder()->isEnabled()) << "an open shape gets an outline";
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVLineTool"));
    EXPECT_EQ(undoSteps(), steps + 1);
}

// ---- Free-hand recording ---------------------------------------------------------------------

namespace {

// Builds one pen sample. The defaults are full pressure, time 0 and no tilt, so a test names only
// what it is about.
QVFreeHandEvent sample(double x, double y, double pressure = 1, double time = 0, double tiltX = 0)
{
    QVFreeHandEvent e;
    e._vertex = V(x, y);
    e._pressure = pressure;
    e._tilt = V(tiltX, 0);
    e._time = time;
    return e;
}

/// The recorder alone, fed a fixture of samples; a shape can be given.
class Recorder : public QVFreeHandSplineTool {
public:
    // The recorder works without a viewer: samples are fed in by calls instead of pointer events.
    Recorder() : QVFreeHandSplineTool(nullptr, nullptr, nullptr, nullptr) {}
    // Stores a plain pointer to the shape. The tests below keep the shape in a `unique_ptr`
    // declared before the recorder, so the recorder goes first.
    void adopt(QVRotoshape* shape) { _roto = shape; }
};

std::vector<double> xs(const std::vector<V>& points)
{
    std::vector<double> out;
    for (const V& p : points)
        out.push_back(p.x);
    return out;
}

} // namespace

TEST(ShapeToolGeometry, CloseSamplesAreRecordedAsTheyCome)
{
    Recorder r;
    r.startRecording(sample(0, 0));
    for (double x : {2.0, 4.0, 4.0, 7.0, 9.5})
        r.recordSample(sample(x, 0));
    // The second sample at 4 adds no length and is dropped, while the other gaps of at most 3
    // units need no filling. On a straight line from 0 the running lengths equal the x values.
    EXPECT_EQ(xs(r.vertices()), (std::vector<double>{0, 2, 4, 7, 9.5})) << "the repeat is dropped";
    EXPECT_EQ(r.lengths(), (std::vector<double>{0, 2, 4, 7, 9.5}));
}

TEST(ShapeToolGeometry, AFarSampleWaitsAndItsGapIsFilledFromTheRing)
{
    // Four close samples, a jump of 50 units, then a close one: the jump is
    // filled with 10 Catmull-Rom samples at k / 11 before it is recorded.
    Recorder r;
    r.startRecording(sample(0, 0, 0.5, 0.0));
    r.recordSample(sample(2, 0, 0.5, 0.1));
    r.recordSample(sample(4, 0, 0.5, 0.2));
    r.recordSample(sample(6, 0, 0.5, 0.3));
    r.recordSample(sample(56, 0, 0.9, 0.4));
    // The jump can't be filled yet: the curve between 6 and 56 also depends on the sample after
    // 56, which comes only with the next call.
    EXPECT_EQ(r.vertices().size(), 4u) << "the far sample waits";
    r.recordSample(sample(58, 0, 0.9, 0.5));
    // Four close samples, ten filled ones, the far sample and the one that released it make 16.
    ASSERT_EQ(r.vertices().size(), 4u + 10u + 1u + 1u);
    // The segment 6 → 56 with 4 before and 58 after: the Hermite form.
    const double p0 = 4, p1 = 6, p2 = 56, p3 = 58;
    for (int k = 1; k <= 10; ++k) {
        const double t = k / 11.0;
        // Each tangent is half the distance between the neighbours: (56 - 4) / 2 = 26 and (58 - 6)
        // / 2 = 26.
        const double m1 = (p2 - p0) / 2, m2 = (p3 - p1) / 2;
        const double want = (2 * t * t * t - 3 * t * t + 1) * p1 + (t * t * t - 2 * t * t + t) * m1 +
                            (-2 * t * t * t + 3 * t * t) * p2 + (t * t * t - t * t) * m2;
        // Index 3 holds the sample at 6, so the filled ones occupy 4 to 13 and the far sample
        // lands on 14.
        EXPECT_NEAR(r.vertices()[3 + k].x, want, 1e-9) << k;
        // The pressure is filled in along with the position and must not dip below the 0.5 where
        // the gap begins.
        EXPECT_GT(r.pressures()[3 + k], 0.5 - 1e-9);
    }
    EXPECT_EQ(r.vertices()[14].x, 56);
    EXPECT_EQ(r.vertices().back().x, 58);
}

TEST(ShapeToolGeometry, TheEndOfAFastStrokeAndEarlyFarSamplesAreKept)
{
    // A far sample while the ring holds fewer than four: filled along the
    // straight segment when the next one comes.
    Recorder early;
    early.startRecording(sample(0, 0));
    early.recordSample(sample(20, 0));
    early.recordSample(sample(22, 0));
    // The gap of 20 units gets four samples at fifths of the way: 4, 8, 12 and 16. With so few
    // samples in the ring the fill is straight and evenly spaced.
    EXPECT_EQ(xs(early.vertices()), (std::vector<double>{0, 4, 8, 12, 16, 20, 22}));

    // The last sample of a fast stroke comes in on release.
    Recorder fast;
    fast.startRecording(sample(0, 0));
    for (double x : {1.0, 2.0, 3.0, 33.0})
        fast.recordSample(sample(x, 0));
    // The jump from 3 to 33 is still waiting here. Without the flush on release, the stroke would
    // end at 3.
    EXPECT_EQ(fast.vertices().back().x, 3);
    fast.flushWaitingSample();
    EXPECT_EQ(fast.vertices().back().x, 33) << "the stroke's end is not lost";
    // Four close samples, six that fill the 30 units and the far one itself make 11.
    EXPECT_EQ(fast.vertices().size(), 4u + 6u + 1u);
}

TEST(ShapeToolGeometry, SmoothingPullsOnlyTheEndsAndShortStrokesStayControlPoints)
{
    // A zigzag of 61 points, 5 units apart from x = 0 to 300, with y switching between 0 and 4.
    std::vector<V> line;
    for (int i = 0; i <= 60; ++i)
        line.emplace_back(i * 5.0, (i % 2) * 4.0);
    const std::vector<V> fitted = QVFreeHandSplineTool::smoothedControls(line);
    ASSERT_GE(fitted.size(), 4u);
    // Each cubic segment after the first vertex adds three points, two handles and a vertex, so
    // the count is always a multiple of three plus one.
    EXPECT_EQ((fitted.size() - 1) % 3, 0u) << "vertex, two handles, vertex, ...";
    // The ends are pulled in towards their Gaussian average; the middle
    // keeps its zigzag's mean line.
    EXPECT_GT(fitted.front().x, 0);
    EXPECT_LT(fitted.front().x, 10);
    EXPECT_GT(fitted.back().x, 290);
    EXPECT_LT(fitted.back().x, 300);
    // Three samples: the stroke with its last point twice, used directly.
    const std::vector<V> three = QVFreeHandSplineTool::smoothedControls({V(0, 0), V(10, 0), V(20, 5)});
    EXPECT_EQ(three.size(), 4u);
    // The array starts uninitialized, so the zero found at index 12 must have been written by the
    // function itself, past the weights in use.
    double kernel[23];
    QVFreeHandSplineTool::setupGaussianKernel(kernel, 4, 12);
    // Only one half of the symmetric kernel is stored: index 0 is the middle and weights 1 to 11
    // count twice, once for each side.
    double sum = kernel[0];
    for (int j = 1; j < 12; ++j)
        sum += 2 * kernel[j];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(kernel[12], 0.0);
}

TEST_F(ShapeToolTest, TheReleaseWritesPressureTimingAndSpeedOverTheStroke)
{
    auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(QVShapeTool::kShapeFactoryID, KWString("S"), 0));
    ASSERT_NE(shape, nullptr);
    // The node was never added to a scene, so the test owns it and frees it. Being declared before
    // the recorder, it outlives the recorder's pointer to it.
    std::unique_ptr<QVRotoshape> owner(shape);
    // With smoothing off the recorded points go to the curve one for one, which makes the vertex
    // count at the end of the test predictable.
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    Recorder r;
    r.adopt(shape);
    // Three samples: the first keys take the last sample's pressure.
    r.startRecording(sample(0, 0, 0.2, 0.0));
    r.recordSample(sample(3, 0, 0.4, 0.5));
    r.recordSample(sample(6, 0, 0.8, 1.0));
    r.applyRecording(kCMTimeZero, false);
    auto* pressure = dynamic_cast<QVChannel*>(shape->getShape().getChannel(QVShape::kPressureID));
    ASSERT_NE(pressure, nullptr);
    // Three keys of 0.8, thinned to the two ends.
    ASSERT_EQ(pressure->getCurve()->getNumberOfKeyframes(), 2u);
    EXPECT_NEAR(pressure->getValueAsDouble(kCMTimeZero), 0.8, 1e-6);
    // The time scale 0x40000 is a power of two, 262144 ticks a second, so 0.5 s is exactly 131072
    // ticks and no rounding gets in the way.
    EXPECT_NEAR(pressure->getValueAsDouble(CMTimeMakeWithSeconds(0.5, 0x40000)), 0.8, 1e-6);
    EXPECT_NEAR(pressure->getValueAsDouble(CMTimeMakeWithSeconds(1.0, 0x40000)), 0.8, 1e-6);
    // Timing: the drawn share of the stroke at each moment of the drawing.
    QVCurve* timing = shape->getShape().getStrokeCompletionChannel()->getCurve();
    // The three samples lie at 0, 3 and 6 units at 0, 0.5 and 1 s. At 0.5 s the stroke is 3 / 6 =
    // 0.5 complete.
    EXPECT_EQ(timing->getNumberOfKeyframes(), 3u);
    EXPECT_NEAR(shape->getShape().getStrokeCompletionChannel()->getValueAsDouble(CMTimeMakeWithSeconds(0.5, 0x40000)), 0.5,
                1e-6);
    // Steady speed: 1 all along.
    auto* speed = dynamic_cast<QVChannel*>(shape->getShape().getChannel(QVShape::kPenSpeedID));
    // Both halves of the stroke cover 3 units in 0.5 s, so the speed never departs from its
    // average.
    EXPECT_NEAR(speed->getValueAsDouble(CMTimeMakeWithSeconds(1.0, 0x40000)), 1.0, 1e-6);
    // Smoothing off: the curve gets the recorded points.
    EXPECT_EQ(shape->getNumberOfVertices(), 3u);
}

TEST_F(ShapeToolTest, TheStrokesChannelsAreThinnedAndAWriteOnLastsTheDrawingTime)
{
    auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(QVShapeTool::kShapeFactoryID, KWString("S"), 0));
    ASSERT_NE(shape, nullptr);
    std::unique_ptr<QVRotoshape> owner(shape);
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    QVPreferenceManager::Instance()->setIsStrokeRecordingWriteOn(true);
    // The shape lasts 10 s, so a behaviour of 2 s can't have copied its length from the shape.
    shape->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(10, 600)), true);
    Recorder r;
    r.adopt(shape);
    // 21 samples 3 units apart over 2 s: the pressure climbs steadily to the
    // middle and stays there; the tilt is steady but for one sample.
    for (int i = 0; i <= 20; ++i) {
        // The climb ends where the plateau begins: 0.1 + 0.05 * 10 is already 0.6. The two parts
        // therefore meet without a jump, and the straight climb needs no keys in between.
        const double pressure = i < 10 ? 0.1 + 0.05 * i : 0.6;
        // Steps of 3 units are close enough to be recorded without filling, so sample i stays
        // sample i of the 21. Only sample 15 is tilted.
        QVFreeHandEvent s = sample(3.0 * i, 0, pressure, 0.1 * i, i == 15 ? 0.5 : 0.0);
        if (i == 0)
            r.startRecording(s);
        else
            r.recordSample(s);
    }
    r.applyRecording(kCMTimeZero, false);
    // Switched off straight after the recording, before an ASSERT can end the test.
    QVPreferenceManager::Instance()->setIsStrokeRecordingWriteOn(false);
    auto* pressure = dynamic_cast<QVChannel*>(shape->getShape().getChannel(QVShape::kPressureID));
    ASSERT_NE(pressure, nullptr);
    // The landing fix-up, the climb and the plateau: a handful of keys, not 21.
    EXPECT_LE(pressure->getCurve()->getNumberOfKeyframes(), 5u);
    EXPECT_GE(pressure->getCurve()->getNumberOfKeyframes(), 3u);
    // This channel is read by share of the stroke and not by drawing time. At 0.3 lies sample 6 of
    // 20, which is 18 of the 60 units and was drawn at 0.6 s, and its pressure is 0.1 + 0.05 * 6 =
    // 0.4.
    EXPECT_NEAR(pressure->getValueAsDouble(CMTimeMakeWithSeconds(0.3, 0x40000)), 0.1 + 0.05 * 6, 1e-3);
    EXPECT_NEAR(pressure->getValueAsDouble(CMTimeMakeWithSeconds(1.0, 0x40000)), 0.6, 1e-9);
    auto* tilt = dynamic_cast<QVChannel2D*>(shape->getShape().getChannel(QVShape::kTiltID));
    ASSERT_NE(tilt, nullptr);
    EXPECT_EQ(tilt->getY().getCurve()->getNumberOfKeyframes(), 2u) << "the steady component keeps its ends";
    EXPECT_GE(tilt->getX().getCurve()->getNumberOfKeyframes(), 3u) << "the one tilted sample stays";
    // The tilt is read by share of the stroke too: sample 15 of 20 lies at 0.75, though it was
    // drawn at 1.5 s.
    EXPECT_NEAR(tilt->getX().getValueAsDouble(CMTimeMakeWithSeconds(0.75, 0x40000)), 0.5, 1e-9);
    // The write-on behaviour, lasting the 2 s of drawing.
    QVWriteOnBehavior* writeOn = nullptr;
    for (QVBehavior* b : shape->getBehaviors())
        if (auto* w = dynamic_cast<QVWriteOnBehavior*>(b))
            writeOn = w;
    ASSERT_NE(writeOn, nullptr);
    // The last sample came at 0.1 * 20 = 2 s, and the behaviour runs for just that time.
    EXPECT_NEAR(CMTimeGetSeconds(writeOn->getRootChannel()->getTimeExtent().duration), 2.0, 1e-6);
}

// ---- Paint presets -------------------------------------------------------------------------------

namespace {

/// A shape style with a soft edge of 7.5 and arrows 9 long, as a preset
/// file holds it, written under `folder` as `name`.
void writePaintPreset(QVApplication& app, const std::string& folder, const std::string& name)
{
    // The ASSERT below ends only this helper and not the calling test, so a caller would notice a
    // failure when the preset doesn't load.
    auto* style = dynamic_cast<QVRotoshape*>(app.createSceneNode(QVShapeTool::kShapeFactoryID, KWString("Chalk"), 0));
    ASSERT_NE(style, nullptr);
    dynamic_cast<QVChannel*>(style->getShape().getChannel(QVShape::kSoftEdgeRadiusID))->setInitialValue(7.5);
    dynamic_cast<QVChannel*>(style->getShape().getChannel(QVShape::kArrowLengthID))->setInitialValue(9);
    // Takes ownership of the node. It must stay alive until the XML has been written at the end,
    // since the paste entry is made from its channels.
    std::unique_ptr<QVRotoshape> owner(style);
    QVPasteList list;
    list.append(style->getPasteEntry(style->getRootChannel()));
    // The name may contain a subfolder, as in "Soft/Pastel.plxl", so the parent folder of the
    // complete path is created and not just the base folder.
    std::filesystem::create_directories((std::filesystem::path(folder) / name).parent_path());
    // An entry of the same name is removed first. Opening a link for writing would change the file
    // it points to instead of replacing the link.
    std::filesystem::remove(std::filesystem::path(folder) / name);
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << QVPasteboardOwner::MakeXML(list);
}

} // namespace

// A stroke drawn with a preset loaded takes the preset's look, in the
// drawing's one undo step; without one the stroke is drawn as before.
TEST_F(ShapeToolTest, AStrokeDrawnWithAPresetTakesItsLookInOneUndoStep)
{
    rt::test::TempFolder temp;
    // Points the library at the temporary folder, so `presetFolders` has to be asked after this
    // line. Being declared after the folder, it is also undone before the folder is removed.
    plexatest::LibraryRoots roots(temp.path());
    const std::string folder = QVFreeHandSplineTool::presetFolders().front();
    writePaintPreset(app, folder, "Chalk.plxl");
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    scene()->getSettings().setAnimateFlag(true);
    struct Case {
        const char* name;
        bool preset;
    };
    // The case without a preset comes second, which also shows that the look of the first stroke
    // doesn't stick to the tool once the preset is unloaded.
    for (const Case c : {Case{"with the preset", true}, Case{"without a preset", false}}) {
        SCOPED_TRACE(c.name);
        auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
        ASSERT_NE(tool, nullptr);
        if (c.preset) {
            ASSERT_TRUE(tool->loadPreset(std::string("Chalk.plxl")));
            ASSERT_NE(tool->getPaintPreset(), nullptr);
        }
        tool->setCreationName("Stroke");
        // Counted after the preset is loaded, so the step expected below belongs to the stroke
        // alone.
        const std::size_t steps = undoSteps();
        const std::size_t before = shapes().size();
        viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
        for (int i = 1; i <= 8; ++i)
            viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 100 + 4 * i, 300 + i));
        // The release comes at the place of the last drag, 100 + 4 * 8 = 132 and 300 + 8 = 308, so
        // it adds no further distance.
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 132, 308));
        ASSERT_EQ(shapes().size(), before + 1);
        QVRotoshape* stroke = shapes().back();
        EXPECT_EQ(stroke->getName().toUTF8(), "Stroke");
        const QVShape& look = stroke->getShape();
        // Reads a channel at time zero through its ID, because soft edge and arrow length are
        // checked by ID and not through an accessor of their own.
        const auto value = [&look](std::uint32_t id) {
            return dynamic_cast<QVChannel*>(look.getChannel(id))->getValueAsDouble(kCMTimeZero);
        };
        // The values 7.5 and 9 were written into the preset file. Without it the stroke has no
        // soft edge and arrows of length 3.
        EXPECT_DOUBLE_EQ(value(QVShape::kSoftEdgeRadiusID), c.preset ? 7.5 : 0.0);
        EXPECT_DOUBLE_EQ(value(QVShape::kArrowLengthID), c.preset ? 9.0 : 3.0);
        if (!c.preset) {
            QVPreferenceManager* preferences = QVPreferenceManager::Instance();
            EXPECT_EQ(look.getStrokeWidthChannel()->getValueAsInt(kCMTimeZero),
                      static_cast<int>(preferences->getStrokeWidth()));
        }
        EXPECT_TRUE(look.getStrokeFolder()->isEnabled());
        EXPECT_GE(stroke->getNumberOfVertices(), 8u) << "the stroke keeps its points";
        EXPECT_TRUE(scene()->getSettings().getAnimateFlag());
        EXPECT_EQ(undoSteps(), steps + 1) << "one step for the stroke and its look";
        undo();
        EXPECT_EQ(shapes().size(), before) << "one undo removes the stroke";
        // The cast picks the overload that takes a paste list, where null means no preset; a bare
        // null could also match the overload that takes a name.
        tool->loadPreset(static_cast<const QVPasteList*>(nullptr));
        tool->setCreationName("");
    }
}

// Escape in the middle of a stroke drawn with a preset throws the stroke
// away and closes the preset's undo group; a preview client hears of each
// finished stroke.
TEST_F(ShapeToolTest, AnEscapedPresetStrokeLeavesNothingAndAPreviewHearsOfFinishedOnes)
{
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots(temp.path());
    writePaintPreset(app, QVFreeHandSplineTool::presetFolders().front(), "Chalk.plxl");
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->loadPreset(std::string("Chalk.plxl")));
    // Keeps each shape the tool reports, so both the number and the identity of the calls can be
    // checked.
    struct Preview : QVFreeHandPreviewDelegate {
        std::vector<QVRotoshape*> shapes;
        void setRotoshapeNode(QVRotoshape* shape) override { shapes.push_back(shape); }
    } preview;
    tool->setPreviewDelegate(&preview);
    const std::size_t steps = undoSteps();
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 104, 300));
    // The stroke is in the scene from the first drag on, which is why Escape has something to
    // remove.
    ASSERT_EQ(shapes().size(), 1u);
    ui::Event escape;
    escape.type = ui::EventType::keyDown;
    escape.characters = "\x1b";
    EXPECT_TRUE(tool->keyDownOSC(escape));
    // The button is still down when Escape is pressed, so the release arrives afterwards. It must
    // neither bring the stroke back nor report it.
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 104, 300));
    EXPECT_TRUE(shapes().empty()) << "the stroke is thrown away";
    loop.runUntilIdle(); // the loop's own group closes with its turn
    // A group left open here would swallow later changes into the abandoned stroke's step.
    EXPECT_EQ(document.getUndoManager()->groupingLevel(), 0) << "the preset's group is closed";
    EXPECT_TRUE(preview.shapes.empty());

    // The tool is chosen again after the Escape, and the delegate and the rest of its state are
    // set on whatever tool is current now.
    auto* again = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(again, nullptr);
    again->setPreviewDelegate(&preview);
    const std::size_t before = undoSteps();
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 104, 300));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 104, 300));
    ASSERT_EQ(shapes().size(), 1u);
    // One call, with the very shape that is in the scene after the release. The client is not told
    // of the shape that was only used for drawing.
    EXPECT_EQ(preview.shapes, shapes());
    loop.runUntilIdle();
    EXPECT_EQ(document.getUndoManager()->groupingLevel(), 0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(before, steps) << "the escaped stroke left no step";
    // The preview is a local object and dies before the fixture drops the tool, so the tool must
    // let go of it first.
    again->setPreviewDelegate(nullptr);
}

// A steady pressure replaces whatever the channel held over the stroke.
TEST_F(ShapeToolTest, ASteadyPressureHoldsOverTheWholeStroke)
{
    auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(QVShapeTool::kShapeFactoryID, KWString("S"), 0));
    ASSERT_NE(shape, nullptr);
    std::unique_ptr<QVRotoshape> owner(shape);
    auto* pressure = dynamic_cast<QVChannel*>(shape->getShape().getChannel(QVShape::kPressureID));
    ASSERT_NE(pressure, nullptr);
    // Two old keys at different pressures. If either survived, the checks at 0.5 and 1.0 would not
    // read 0.7.
    pressure->getCurve()->setKeyframe(CMTimeMakeWithSeconds(0.5, 0x40000), 0.1);
    pressure->getCurve()->setKeyframe(CMTimeMakeWithSeconds(1.0, 0x40000), 0.2);
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    Recorder r;
    r.adopt(shape);
    r.startRecording(sample(0, 0, 0.7, 0.0));
    r.recordSample(sample(3, 0, 0.7, 0.5));
    r.recordSample(sample(6, 0, 0.7, 1.0));
    r.applyRecording(kCMTimeZero, false);
    // A pressure that never changes is stored as the channel's plain value, with no keys at all,
    // and this holds for any time.
    EXPECT_EQ(pressure->getCurve()->getNumberOfKeyframes(), 0u);
    for (double t : {0.0, 0.5, 1.0})
        EXPECT_NEAR(pressure->getValueAsDouble(CMTimeMakeWithSeconds(t, 0x40000)), 0.7, 1e-6) << t;
}

// Preset names are read only from the library's shape style folders.
TEST_F(ShapeToolTest, APresetNameThatLeavesTheStyleFoldersIsRefused)
{
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots(temp.path());
    const std::string folder = QVFreeHandSplineTool::presetFolders().front();
    writePaintPreset(app, folder, "Chalk.plxl");
    writePaintPreset(app, folder, "Soft/Pastel.plxl");
    // A preset outside the folders, reachable by climbing or by a link.
    writePaintPreset(app, temp.path(), "Outside.plxl");
    // The link itself lies in the allowed folder but its target does not. A check of the name
    // alone would let it through.
    std::filesystem::create_symlink(std::filesystem::path(temp.path()) / "Outside.plxl",
                                    std::filesystem::path(folder) / "Link.plxl");
    // A file in the right place whose contents can't be parsed must be refused like a missing one,
    // without a half-loaded preset.
    std::ofstream(std::filesystem::path(folder) / "Broken.plxl") << "<not a project";
    struct Case {
        const char* name;
        bool loads;
    };
    // Subfolders are allowed as long as the path stays inside the style folder. Climbing out is
    // refused even when the name starts with a subfolder that exists, and a folder is not a
    // preset.
    const Case cases[] = {
        {"Chalk.plxl", true},
        {"Soft/Pastel.plxl", true},
        {"../../../Outside.plxl", false},
        {"Soft/../../../../Outside.plxl", false},
        {"Link.plxl", false},
        {"Missing.plxl", false},
        {"Broken.plxl", false},
        {"Soft", false},
        {"", false},
    };
    const std::string absolute = (std::filesystem::path(folder) / "Chalk.plxl").string();
    // Loading a preset needs neither a viewer nor a scene, so the bare recorder is enough.
    Recorder tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the preset of the previous case. Otherwise a refused name would appear to have
        // loaded one, since a refusal keeps the old preset.
        tool.loadPreset(static_cast<const QVPasteList*>(nullptr));
        EXPECT_EQ(tool.loadPreset(std::string(c.name)), c.loads);
        EXPECT_EQ(tool.getPaintPreset() != nullptr, c.loads);
    }
    SCOPED_TRACE("an absolute path, even into the folder");
    // The file exists and lies in the allowed folder, but names are only accepted relative to it.
    EXPECT_FALSE(tool.loadPreset(absolute));
    EXPECT_EQ(tool.getPaintPreset(), nullptr);
    SCOPED_TRACE("a refused name keeps the preset loaded before");
    ASSERT_TRUE(tool.loadPreset(std::string("Chalk.plxl")));
    EXPECT_FALSE(tool.loadPreset(std::string("../Outside.plxl")));
    EXPECT_NE(tool.getPaintPreset(), nullptr);
}

TEST_F(ShapeToolTest, TheLengthsAreTheStrokesArcLengths)
{
    Recorder r;
    r.startRecording(sample(0, 0));
    r.recordSample(sample(3, 0));
    // The stroke goes 3 units right and then 4 up, so the running lengths are 0, 3 and 3 + 4 = 7.
    r.recordSample(sample(3, 4));
    // Filled with -1, so an entry that the call leaves untouched would show.
    std::vector<double> lengths(3, -1.0);
    r.calculateLengths(lengths);
    EXPECT_EQ(lengths, (std::vector<double>{0.0, 3.0, 7.0}));
    EXPECT_EQ(lengths, r.lengths()) << "as recorded";
    // The size of the vector passed in sets how many lengths are written; a shorter one gets the
    // first lengths and is not enlarged.
    std::vector<double> shorter(2, -1.0);
    r.calculateLengths(shorter);
    EXPECT_EQ(shorter, (std::vector<double>{0.0, 3.0}));
}

// ---- Point-by-point paths ------------------------------------------------------------------------

// A fast pen: drags queued behind the one being handled are recorded in the
// same callback, ten at most; while the release is queued they come as usual.
TEST_F(ShapeToolTest, AFreeHandStrokeRecordsUpToTenQueuedPenEventsPerDrag)
{
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(tool, nullptr);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    ASSERT_EQ(tool->vertices().size(), 1u);
    // Twelve more drags wait in the window's queue, at x = 106 to 139 in steps of 3.
    for (int i = 2; i <= 13; ++i)
        backend.queueEvent(window, at(ui::EventType::leftMouseDragged, 100 + 3 * i, 300));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 103, 300));
    // One point from the press, one from the handled drag and ten from the queue. The last of them
    // is drag 11 at x = 133, which is 33 units from the start.
    ASSERT_EQ(tool->vertices().size(), 1u + 1u + 10u) << "the drag and ten queued ones";
    EXPECT_NEAR(tool->vertices().back().x - tool->vertices().front().x, 33, 1e-3) << "in the order they came";
    // Of the twelve queued drags two are left over, because a single callback takes at most ten.
    EXPECT_EQ(backend.queuedEventCount(window), 2u);

    // The release is queued too: nothing more is taken ahead of it.
    backend.queueEvent(window, at(ui::EventType::leftMouseUp, 142, 300));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 136, 300));
    // Only the handled drag at 136 was added to the 12 points. Two drags and the release are still
    // in the queue, 3 events.
    EXPECT_EQ(tool->vertices().size(), 13u);
    EXPECT_EQ(backend.queuedEventCount(window), 3u);
    // The backend itself holds drags back while a release is queued, so the tool can't run ahead
    // of the end of the stroke.
    EXPECT_TRUE(backend.takeQueuedPenEvents(window, 10).empty());
    // The queued events are not delivered by the window here; the test passes the remaining
    // positions to the viewer itself and then releases.
    for (int i = 13; i <= 14; ++i)
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 100 + 3 * i, 300));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 142, 300));
    EXPECT_EQ(shapes().size(), 1u) << "the stroke is drawn";
}

class SplineToolTest : public ShapeToolTest {
protected:
    // Takes film points and adds the (400, 300) of the view. The click count is put on both
    // events, so a double click is one call with count 2 after a single one.
    void click(double x, double y, int count = 1)
    {
        ui::Event down = at(ui::EventType::leftMouseDown, x + 400, y + 300);
        down.clickCount = count;
        viewer->mouseDown(down);
        ui::Event up = at(ui::EventType::leftMouseUp, x + 400, y + 300);
        up.clickCount = count;
        viewer->mouseUp(up);
    }
    bool key(const char* characters)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        QVTool* tool = viewer->currentTool();
        // Sends the key straight to the tool, past the viewer. False means that the tool left the
        // key alone, or that there is no current tool.
        return tool && tool->keyDownOSC(e);
    }
};

TEST_F(SplineToolTest, PathsFinishOnceWithOneUndoStepOrNone)
{
    struct Case {
        const char* name;
        int points;
        const char* finish; // key, or "double", or "first"
        bool added;
        bool closed;
    };
    // A click on the first point closes a path only when it has four points; with three it doesn't
    // finish the path. Return needs two points to keep a path and otherwise throws it away, while
    // "c" closes the path and Escape discards it whatever its length.
    const Case cases[] = {
        {"double click", 3, "double", true, false},
        {"first point of four", 4, "first", true, true},
        {"first point of three", 3, "first", false, false},
        {"c", 3, "c", true, true},
        {"return with two", 2, "\r", true, false},
        {"return with one", 1, "\r", false, false},
        {"escape", 3, "\x1b", false, false},
    };
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const Case& c : cases) {
        use<QVBezierTool>("QVBezierTool");
        const std::size_t before = shapes().size();
        // Taken before the first point, because the path puts its own temporary items on the undo
        // stack while it is drawn.
        const std::size_t steps = undoSteps();
        for (int i = 0; i < c.points; ++i)
            click(points[i].x, points[i].y);
        ASSERT_EQ(shapes().size(), before + 1) << c.name << ": the shape is in the scene while drawn";
        QVRotoshape* drawn = shapes().back();
        // The drawn path sits in the scene but is marked as unfinished by flag 2, the flag that
        // the end of this test expects to be cleared.
        EXPECT_TRUE(drawn->getRootChannel()->testFlag(2)) << c.name;
        EXPECT_TRUE(viewer->isInTemporaryUndo()) << c.name;
        const std::string finish = c.finish;
        // The double click falls on the last point, so it ends the path where it already was.
        if (finish == "double")
            click(points[c.points - 1].x, points[c.points - 1].y, 2);
        else if (finish == "first")
            click(points[0].x, points[0].y);
        else
            EXPECT_TRUE(key(c.finish)) << c.name;
        // This case doesn't finish by itself, so after checking that the drawing is still running
        // the test ends it with Escape. The checks below then hold for all cases.
        if (finish == "first" && !c.added) {
            // Three points: the click went to the control, the path goes on.
            EXPECT_TRUE(viewer->isInTemporaryUndo()) << c.name;
            EXPECT_TRUE(key("\x1b"));
        }
        EXPECT_FALSE(viewer->isInTemporaryUndo()) << c.name << ": the temporary items are gone";
        EXPECT_EQ(shapes().size(), before + (c.added ? 1 : 0)) << c.name;
        // The points placed one at a time must not be left as steps of their own. A kept path
        // counts as one step and a discarded one as none.
        EXPECT_EQ(undoSteps(), steps + (c.added ? 1 : 0)) << c.name;
        if (c.added) {
            QVRotoshape* s = shapes().back();
            EXPECT_FALSE(s->getRootChannel()->testFlag(2)) << c.name;
            EXPECT_EQ(s->getOutlineChannel().isClosed(), c.closed) << c.name;
            EXPECT_EQ(viewer->currentTool()->getClassID(), QVShapeTool::kEditToolID) << c.name;
            undo();
            EXPECT_EQ(shapes().size(), before) << c.name << ": one undo removes it";
        }
    }
}

// A path records whether it was drawn in the active layer's plane: yes in a
// 2D layer, no in a 3D one (which does not partition the world); a
// free-hand stroke always is, and keeps it through the copy the scene gets.
TEST_F(SplineToolTest, EachPathRecordsWhetherItWasDrawnInTheLayersPlane)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100); // makes the layer
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    // Makes sure that the first pass of the loop really starts from a 2D layer.
    ASSERT_TRUE(layer->partitionsWorld()) << "a new layer is 2D";
    ASSERT_EQ(shapes().size(), 1u);
    QVRotoshape* const box = shapes().front();
    EXPECT_FALSE(box->getShape().isDrawnInLocalPlane()) << "a box is fixed through the camera";
    // The shape of the scene that is not the box.
    const auto drawn = [&]() -> QVRotoshape* {
        for (QVRotoshape* s : shapes())
            if (s != box)
                return s;
        return nullptr;
    };
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}};
    // The same layer is switched between 2D and 3D, so the dimension is the only difference
    // between the two paths.
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "2D layer" : "3D layer");
        layer->setDimensionType(flat ? 0 : 1, false);
        ASSERT_EQ(layer->partitionsWorld(), flat);
        use<QVBezierTool>("QVBezierTool");
        for (const V& p : points)
            click(p.x, p.y);
        ASSERT_EQ(shapes().size(), 2u);
        EXPECT_EQ(drawn()->getShape().isDrawnInLocalPlane(), flat);
        // Throwing the path away brings the scene back to the box alone, which the count of 2 in
        // the next pass relies on.
        EXPECT_TRUE(key("\x1b"));
    }
    // The layer is made 3D on purpose: a path drawn here would not be marked as lying in the
    // plane, so the stroke's mark can't come from the layer.
    layer->setDimensionType(1, false);
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    ASSERT_NE(use<QVFreeHandSplineTool>("QVFreeHandSplineTool"), nullptr);
    ASSERT_EQ(shapes().size(), 1u) << "the paths were thrown away";
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    ASSERT_EQ(shapes().size(), 2u);
    EXPECT_TRUE(drawn()->getShape().isDrawnInLocalPlane()) << "while drawn";
    for (int i = 1; i <= 6; ++i)
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 100 + 4 * i, 300 + i));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 124, 306));
    ASSERT_EQ(shapes().size(), 2u);
    // The shape found now is a different object from the one checked during the drawing, so the
    // mark must have been copied with it.
    EXPECT_TRUE(drawn()->getShape().isDrawnInLocalPlane()) << "once added";
}

TEST_F(SplineToolTest, APathMaskLandsOnTheSelectedElementOrStaysAShape)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    auto* element = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(element, nullptr);
    const V points[] = {{-50, -50}, {50, -50}, {50, 50}};

    // Without a selected element no mask starts.
    scene()->clearSelection();
    use<QVBezierMaskTool>("QVBezierMaskTool");
    const std::size_t count = shapes().size();
    // A click with nothing selected must have no effect at all, not even a temporary item on the
    // undo stack.
    click(0, 0);
    EXPECT_EQ(shapes().size(), count);
    EXPECT_FALSE(viewer->isInTemporaryUndo());

    // A double click closes and places it first among the element's masks.
    scene()->selectObject(element, false, false);
    const std::size_t steps = undoSteps();
    for (const V& p : points)
        click(p.x, p.y);
    click(points[2].x, points[2].y, 2);
    // The mask is looked up in the element's own list; it also appears in the scene walk, which is
    // why the count of shapes grows by one.
    ASSERT_EQ(element->maskList().size(), 1u);
    auto* mask = dynamic_cast<QVRotoshape*>(element->maskList().front());
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->getOutlineChannel().isClosed());
    EXPECT_EQ(mask->getTimeExtent(), element->getTimeExtent());
    EXPECT_EQ(shapes().size(), count + 1) << "the drawn shape went, its copy is the mask";
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(viewer->isInTemporaryUndo());

    // The element leaves the selection while a mask is drawn: the drawing
    // stays as an ordinary shape, with its undo step.
    scene()->selectObject(element, false, false);
    use<QVBezierMaskTool>("QVBezierMaskTool");
    for (const V& p : points)
        click(p.x + 10, p.y + 10);
    scene()->clearSelection();
    // Counted while the path is being drawn and is already in the scene. Keeping it as a shape
    // therefore leaves the number unchanged.
    const std::size_t before = shapes().size();
    const std::size_t steps2 = undoSteps();
    EXPECT_TRUE(key("\r"));
    // Still the one mask from the first part: the second drawing was not added to the element.
    EXPECT_EQ(element->maskList().size(), 2u - 1u);
    EXPECT_EQ(shapes().size(), before);
    EXPECT_EQ(undoSteps(), steps2 + 1);
    bool visible = false;
    // Looks for a shape that is neither a mask, nor hidden, nor the element itself. Only the kept
    // drawing can match.
    for (QVRotoshape* s : shapes())
        visible = visible || (!s->isMask() && !s->getRootChannel()->testFlag(2) && s != element);
    EXPECT_TRUE(visible) << "the kept drawing is no longer hidden";
}

// The mask tool's keys: without a mask being drawn it takes none (Escape
// stays with the canvas and the tool stays current); Escape, or Return
// before two points, throws the drawing away with no undo step and the tool
// stays current.
TEST_F(SplineToolTest, AMaskToolTakesNoKeyWithoutAMaskAndThrowsAnUnfinishedOneAway)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    auto* element = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(element, nullptr);
    scene()->getSettings().setAnimateFlag(true);
    use<QVBezierMaskTool>("QVBezierMaskTool");
    // The ID is remembered so that later checks can tell whether the tool was left.
    const KWUUID maskTool = viewer->currentTool()->getClassID();
    // False leaves Escape to whoever handles it next. Compare the rectangle tool, which takes the
    // key and changes to the edit tool.
    EXPECT_FALSE(key("\x1b"));
    EXPECT_EQ(viewer->currentTool()->getClassID(), maskTool);
    // Escape discards three placed points, and Return discards a single one because one point is
    // not a path.
    const struct {
        int points;
        const char* key;
    } cases[] = {{3, "\x1b"}, {1, "\r"}};
    for (const auto& c : cases) {
        scene()->selectObject(element, false, false);
        // Counted anew for each pass, before the first click starts a drawing.
        const std::size_t count = shapes().size(), steps = undoSteps();
        for (int i = 0; i < c.points; ++i)
            click(-50 + 40 * i, -50 + 20 * i);
        ASSERT_EQ(shapes().size(), count + 1) << c.points;
        EXPECT_TRUE(key(c.key)) << c.points;
        EXPECT_EQ(shapes().size(), count) << c.points;
        EXPECT_TRUE(element->maskList().empty()) << c.points;
        EXPECT_EQ(undoSteps(), steps) << c.points;
        EXPECT_FALSE(viewer->isInTemporaryUndo()) << c.points;
        EXPECT_EQ(viewer->currentTool()->getClassID(), maskTool) << c.points;
        // The drawing must give the flag back although it never reached a commit.
        EXPECT_TRUE(scene()->getSettings().getAnimateFlag()) << c.points;
    }
}

// The curve type a plain spline tool starts with is the one of the spline,
// line or mask tool freed last; the mask tools keep their own as well,
// which freeing a spline or line tool leaves alone.
TEST(ShapeToolCurveTypes, FreedToolsLeaveTheCurveTypeTheNextSplineToolStartsWith)
{
    // Both values are statics that outlive this test, so they are saved here and restored on the
    // last two lines. Only EXPECT checks are used between them, so no failure can skip the
    // restoring.
    const std::uint32_t spline = QVSplineTool::lastInterpolation, mask = QVMaskTool::lastMaskInterpolation;
    // Takes the pointer by value and resets it, so the tool's destructor has run when the call
    // returns. It is the destructor that stores the curve type.
    auto freed = [](auto tool) { tool.reset(); };
    QVSplineTool::lastInterpolation = 1;
    QVMaskTool::lastMaskInterpolation = 1;
    freed(std::make_unique<QVLineTool>(nullptr, nullptr, nullptr, nullptr));
    // The tool asked here is a temporary that is freed at the end of the statement, so it writes
    // its own curve type back as well.
    EXPECT_EQ(QVSplineTool(nullptr, nullptr, nullptr, nullptr).getInterpolation(), 0u) << "after a line: linear";
    EXPECT_EQ(QVMaskTool(nullptr, nullptr, nullptr, nullptr).getInterpolation(), 1u) << "the mask tool's own";
    freed(std::make_unique<QVBSplineMaskTool>(nullptr, nullptr, nullptr, nullptr));
    // Freeing a mask tool updates both values: the one for the spline tools and the one the mask
    // tools keep for themselves.
    EXPECT_EQ(QVSplineTool::lastInterpolation, 2u);
    EXPECT_EQ(QVMaskTool::lastMaskInterpolation, 2u);
    freed(std::make_unique<QVBezierTool>(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(QVSplineTool::lastInterpolation, 1u);
    EXPECT_EQ(QVMaskTool::lastMaskInterpolation, 2u) << "a spline tool leaves the mask tool's alone";
    QVSplineTool::lastInterpolation = spline;
    QVMaskTool::lastMaskInterpolation = mask;
}

// ---- Option panels -------------------------------------------------------------------------------

TEST(ShapeToolOptions, WidthsAndFeathersAreRoundedWithTheBias)
{
    struct Case {
        double in, out;
    };
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. The last decimals pin the bias
    // down: 2.4999999 is still lifted to 3, while 2.4999998, which is 2e-7 short of the half, is
    // not.
    for (const Case c : {Case{2.5, 3}, Case{2.4999998, 2}, Case{2.4999999, 3}, Case{-2.5, -2}, Case{10, 10}})
        EXPECT_EQ(QVShapeToolOptions::roundWidth(c.in), c.out) << c.in;
}

TEST_F(ShapeToolTest, ThePanelsAreMadeForTheirToolsAndWriteThePreferences)
{
    // Finds the class ID through the table's row name and then asks the registry for the
    // component. An unknown name gives null.
    auto component = [](const char* name) -> QVToolOptionsHUDComponent* {
        for (const QVUIComponentRow& row : QVCoreUIComponentRows())
            if (std::string(row.component) == name)
                return QVUIComponents::getInstance().findByClassID<QVToolOptionsHUDComponent>(row.classID);
        return nullptr;
    };
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    QVRectTool* tool = use<QVRectTool>("QVRectTool");
    ASSERT_NE(component("QVRectToolOptions_UIComponent"), nullptr);
    std::unique_ptr<QVUIObject> made = component("QVRectToolOptions_UIComponent")->create(tool);
    auto* rect = dynamic_cast<QVRectToolOptions*>(made.get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->title(), QVLocalizedString("Rectangle Tool Options Title").toUTF8());
    ASSERT_NE(rect->contentView(), nullptr);
    // The registered defaults: fill on, outline off, width 10, roundness 0.
    EXPECT_EQ(rect->_pFillButton->state(), 1);
    EXPECT_EQ(rect->_pOutlineButton->state(), 0);
    EXPECT_TRUE(rect->_pFillColorWell->isEnabled());
    // The colour well follows its switch: the outline is off, so its colour can't be edited.
    EXPECT_FALSE(rect->_pOutlineColorWell->isEnabled());
    EXPECT_EQ(rect->_pOutlineWidthTF->doubleValue(), 10);
    EXPECT_EQ(rect->_pRoundnessSlider->doubleValue(), 0);
    // The fields show whole numbers, short enough for their width.
    EXPECT_EQ(rect->_pOutlineWidthTF->stringValue(), "10");
    ASSERT_NE(rect->_pRoundnessTF, nullptr);
    EXPECT_EQ(rect->_pRoundnessTF->stringValue(), "0");

    // The test first sets the control and then calls the action with it, the way a user's click
    // would reach the panel.
    rect->_pFillButton->setState(0);
    rect->toggleFill(*rect->_pFillButton);
    EXPECT_FALSE(preferences->getIsRotoshapeFillEnabled());
    EXPECT_FALSE(rect->_pFillColorWell->isEnabled()) << "turning the fill off disables its colour at once";
    rect->_pOutlineWidthSlider->setDoubleValue(2.5);
    rect->setOutlineWidth(*rect->_pOutlineWidthSlider);
    // The slider's 2.5 is rounded to 3 before it is stored, and the text field shows the rounded
    // value and not the slider's.
    EXPECT_EQ(preferences->getRotoshapeOutlineWidth(), 3);
    EXPECT_EQ(rect->_pOutlineWidthTF->doubleValue(), 3);
    EXPECT_EQ(rect->_pOutlineWidthTF->stringValue(), "3");
    rect->_pRoundnessSlider->setDoubleValue(12);
    rect->setRoundness(*rect->_pRoundnessSlider);
    EXPECT_EQ(preferences->getRotoshapeRoundness(), 12);

    // A preference changed elsewhere shows when the panel is opened again.
    preferences->setIsRotoshapeOutlineEnabled(true);
    rect->contentView();
    EXPECT_EQ(rect->_pOutlineButton->state(), 1);
    EXPECT_TRUE(rect->_pOutlineColorWell->isEnabled());

    // The line panel has no outline switch: its colour stays editable.
    preferences->setIsRotoshapeOutlineEnabled(false);
    std::unique_ptr<QVUIObject> lineMade = component("QVLineToolOptions_UIComponent")->create(tool);
    auto* line = dynamic_cast<QVLineToolOptions*>(lineMade.get());
    ASSERT_NE(line, nullptr);
    line->contentView();
    // The missing switch is a null pointer, so code shared between the panels must check it before
    // use.
    EXPECT_EQ(line->_pOutlineButton, nullptr);
    EXPECT_TRUE(line->_pOutlineColorWell->isEnabled());

    // The mask panels: blend mode, feather, colour by index.
    std::unique_ptr<QVUIObject> maskMade = component("QVBezierMaskToolOptions_UIComponent")->create(tool);
    auto* mask = dynamic_cast<QVMaskToolOptions*>(maskMade.get());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->title(), QVLocalizedString("Mask Bezier Tool Options Title").toUTF8());
    ASSERT_NE(mask->contentView(), nullptr);
    // The colour pop-up shows each colour's swatch beside its name.
    auto* colours = dynamic_cast<QVColorPopUpButton*>(mask->_pMaskColorPopUp.get());
    ASSERT_NE(colours, nullptr);
    ASSERT_NE(colours->menu(), nullptr);
    ASSERT_EQ(colours->menu()->items().size(), 8u);
    const char* const swatches[] = {"Red", "Green", "Blue", "Purple", "Orange", "Magenta", "Yellow", "Cyan"};
    for (std::size_t i = 0; i < 8; ++i) {
        const ui::MenuItem& item = *colours->menu()->items()[i];
        EXPECT_EQ(item.title(), swatches[i]);
        // The picture's name is built from the colour's plain English name, so the eight names
        // must match the files exactly.
        EXPECT_EQ(item.imageName(), std::string("M_Inspector_MaskColorMenuLabel-") + swatches[i]);
        EXPECT_NE(item.image(), nullptr) << "the swatch picture is drawn: " << swatches[i];
    }
    // Index 6 is Yellow. The preference stores the index and not the name or the colour.
    mask->_pMaskColorPopUp->selectItemAtIndex(6);
    mask->setMaskColor(*mask->_pMaskColorPopUp);
    EXPECT_EQ(preferences->getRotoshapeMaskColorIndex(), 6);
    mask->_pFeatherSlider->setDoubleValue(4.4);
    mask->setFeather(*mask->_pFeatherSlider);
    // The slider's 4.4 is rounded to the whole number 4 before it is stored.
    EXPECT_EQ(preferences->getRotomaskFeather(), 4);
    EXPECT_EQ(mask->_pFeatherTF->stringValue(), "4");
    mask->_pBlendModePopUp->selectItemAtIndex(1);
    mask->setBlendMode(*mask->_pBlendModePopUp);
    EXPECT_EQ(static_cast<int>(preferences->getRotomaskBlendMode()), 1);
}

// ---- The shape behaviour's control ---------------------------------------------------------------

TEST(ShapeToolGeometry, TheRovingTipPointsFromTheCentre)
{
    struct Case {
        double degrees;
        std::uint32_t code;
    };
    // Half a turn is tested from both sides: 180 and -180 degrees must give the same code although
    // the sines differ in sign.
    for (const Case c : {Case{0, 0x123}, Case{45, 0x121}, Case{90, 0x131}, Case{135, 0x111}, Case{180, 0x113},
                         Case{-180, 0x113}, Case{-135, 0x112}, Case{-90, 0x132}, Case{-45, 0x122}}) {
        const double a = c.degrees * M_PI / 180;
        EXPECT_EQ(QVShapeBehaviorOSC::tipDirection(std::cos(a), std::sin(a)), c.code) << c.degrees;
    }
}

TEST_F(SplineToolTest, ClickingAVertexTogglesItInTheBehavioursSet)
{
    use<QVBezierTool>("QVBezierTool");
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const V& p : points)
        click(p.x, p.y);
    // Clicking the first of four points closes the path and finishes it, which makes it the
    // current object.
    click(points[0].x, points[0].y);
    auto* shape = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(shape, nullptr);
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    // Empties the set, so that the first click below can only add a vertex.
    behavior->resetAffectedVertices();
    // The delegate must outlive the control that keeps a pointer to it, so it is declared first.
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), viewer.get(), viewer.get());
    QVShapeBehaviorOSC control(viewer.get(), viewer.get(), &delegate, behavior->getRootChannel());
    ASSERT_EQ(control.getBehavior(), behavior);
    // The vertices as the shape holds them now (recentred, maybe reversed).
    const V centre = shape->getShape().getRecentringTranslation();
    double x = 0, y = 0;
    shape->getVertex(2, kCMTimeZero, x, y);
    // A stored vertex is relative to the shape's middle. Adding the middle gives the film point to
    // click.
    const V film(x + centre.x, y + centre.y);
    auto press = [&](V p) {
        control.mouseDown(at(ui::EventType::leftMouseDown, p.x + 400, p.y + 300));
        control.mouseUp(at(ui::EventType::leftMouseUp, p.x + 400, p.y + 300));
    };
    // The same place is clicked twice: the first click puts vertex 2 into the set and the second
    // removes it.
    press(film);
    EXPECT_TRUE(behavior->isVertexAffectedByBehavior(2));
    EXPECT_NE(control.lastTipDirection(), 0u);
    press(film);
    EXPECT_FALSE(behavior->isVertexAffectedByBehavior(2)) << "a second click takes it out again";
    // The tip stands off the middle of the shape as the canvas shows it: a
    // moved shape's vertex keeps its direction from that middle.
    const std::uint32_t direction = QVShapeBehaviorOSC::tipDirection(film.x - centre.x, film.y - centre.y);
    EXPECT_EQ(control.lastTipDirection(), direction);
    shape->setTranslation(250, 0, 0, kCMTimeZero);
    // The shape has moved 250 units to the right, so its vertex has to be clicked there. The tip's
    // direction stays the same because the middle has moved along.
    press(V(film.x + 250, film.y));
    EXPECT_TRUE(behavior->isVertexAffectedByBehavior(2)) << "found where the moved shape shows it";
    EXPECT_EQ(control.lastTipDirection(), direction);
    // Takes the vertex out again, so that the set is empty for the checks that follow.
    press(V(film.x + 250, film.y));
    shape->setTranslation(0, 0, 0, kCMTimeZero);
    // Between the vertices: nothing changes.
    press(V(centre.x, centre.y));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(behavior->isVertexAffectedByBehavior(i)) << i;
    EXPECT_TRUE(control.selectAllInOSC());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(behavior->isVertexAffectedByBehavior(i)) << i;
    EXPECT_TRUE(control.selectNoneInOSC());
    EXPECT_FALSE(behavior->isVertexAffectedByBehavior(0));
    EXPECT_EQ(control.getCursorWithEvent(ui::Event{}), "JXCursorMove");
}

namespace {

// Reaches the control's colours and handle state from outside.
struct BehaviorControlProbe : QVShapeBehaviorOSC {
    using QVShapeBehaviorOSC::QVShapeBehaviorOSC;
    using QVShapeBehaviorOSC::_rotoshapeOSCColor;
    using QVShapeBehaviorOSC::_rotoshapeVertexColor;
    // Opens the handle's state to the test; the control itself uses it to pick the picture for a
    // vertex.
    int state(std::size_t i) const { return vertexHandleState(i); }
};

struct RotoControlProbe : QVRotoshapeOnscreenControl {
    using QVRotoshapeOnscreenControl::QVRotoshapeOnscreenControl;
    using QVRotoshapeOnscreenControl::_rotoshapeOSCColor;
    using QVRotoshapeOnscreenControl::_rotoshapeVertexColor;
    int state(std::size_t i) const { return vertexHandleState(i); }
};

} // namespace

// The behaviour's vertices draw inactive while the current time lies outside
// its time range and disabled while it is switched off (or its layer's
// behaviours are); the control polygon and the plain squares take the
// control's blue, where the general shape control keeps white and black.
TEST_F(SplineToolTest, TheBehaviourControlsHandlesFollowTheBehavioursStateAndTakeItsColour)
{
    use<QVBezierTool>("QVBezierTool");
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const V& p : points)
        click(p.x, p.y);
    click(points[0].x, points[0].y);
    auto* shape = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(shape, nullptr);
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), viewer.get(), viewer.get());
    BehaviorControlProbe control(viewer.get(), viewer.get(), &delegate, behavior->getRootChannel());
    const ui::Color blue = ContextSpecificAdditions::qvShapeBehaviorOSCColor();
    // The colour is put into an array in the order red, green, blue, alpha, the form in which the
    // control keeps it.
    const std::array<double, 4> expected{blue.red, blue.green, blue.blue, blue.alpha};
    EXPECT_EQ(control._rotoshapeOSCColor, expected);
    EXPECT_EQ(control._rotoshapeVertexColor, expected);
    EXPECT_NEAR(expected[2], 0.9607, 1e-4);

    // The ranges below are built around the viewer's time, which is the time the control compares
    // with the behaviour's range.
    const CMTime now = viewer->getTime();
    const CMTime second = CMTimeMakeWithSeconds(1.0, 600);
    struct Case {
        const char* what;
        bool enabled, behavioursOff;
        CMTime start;
        int state;
    };
    // Each range lasts 1 s. One that starts now contains the current time, one that starts in a
    // second lies ahead, and one that starts two seconds ago has ended a second ago. Switched off
    // and out of range at once gives 4 and not 3, so being off takes precedence.
    for (const Case& c : {Case{"in its range", true, false, now, 0},
                          Case{"before its range", true, false, CMTimeAdd(now, second), 3},
                          Case{"after its range", true, false, CMTimeSubtract(now, CMTimeAdd(second, second)), 3},
                          Case{"switched off", false, false, now, 4},
                          Case{"switched off out of range", false, false, CMTimeAdd(now, second), 4},
                          Case{"layer's behaviours off", true, true, now, 4}}) {
        SCOPED_TRACE(c.what);
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(c.start, second), true);
        if (c.enabled)
            behavior->enable(false);
        else
            behavior->disable(false);
        // Sets or clears just this one bit and leaves the node's other flags as they are.
        shape->setFlags(c.behavioursOff ? shape->getFlags() | kQVSceneNodeBehaviorsOff
                                        : shape->getFlags() & ~std::uint32_t(kQVSceneNodeBehaviorsOff));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(control.state(i), c.state) << i;
    }
    // The general control for the same shape ignores the behaviour's state: after the last case,
    // with the behaviours switched off, its handle is still normal.
    RotoControlProbe general(viewer.get(), viewer.get(), &delegate, shape->getRootChannel());
    EXPECT_EQ(general.state(0), 0);
    EXPECT_EQ(general._rotoshapeOSCColor, (std::array<double, 4>{1, 1, 1, 1}));
    EXPECT_EQ(general._rotoshapeVertexColor, (std::array<double, 4>{0, 0, 0, 1}));
}

// Drawing outlines only, the control hits nothing and a click toggles no
// vertex.
TEST_F(SplineToolTest, TheBehaviourControlHitsNothingWhileItShowsOutlinesOnly)
{
    use<QVBezierTool>("QVBezierTool");
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const V& p : points)
        click(p.x, p.y);
    click(points[0].x, points[0].y);
    auto* shape = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(shape, nullptr);
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    behavior->resetAffectedVertices();
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), viewer.get(), viewer.get());
    QVShapeBehaviorOSC control(viewer.get(), viewer.get(), &delegate, behavior->getRootChannel());
    const V centre = shape->getShape().getRecentringTranslation();
    double x = 0, y = 0;
    shape->getVertex(2, kCMTimeZero, x, y);
    const ui::Event down = at(ui::EventType::leftMouseDown, x + centre.x + 400, y + centre.y + 300);
    // First shows that the place is right, so that the miss below can only come from the
    // outline-only mode.
    EXPECT_EQ(control.hitCheck(down), 1) << "the vertex is hit while handles show";
    control.setOutlineOnly(true);
    EXPECT_EQ(control.hitCheck(down), 0);
    // The press is sent although the hit check found nothing, since a control must not rely on its
    // caller to hold the event back.
    control.mouseDown(down);
    control.mouseUp(at(ui::EventType::leftMouseUp, x + centre.x + 400, y + centre.y + 300));
    EXPECT_FALSE(behavior->isVertexAffectedByBehavior(2));
}

// The handle images: normal, inactive and disabled for both sets, at 1x and
// 2x; states 1 and 2 have none.
TEST(ShapeToolGeometry, TheBehaviourControlsHandleImagesAreLoadedByState)
{
    for (const bool selected : {false, true})
        for (int state = 0; state < 5; ++state) {
            SCOPED_TRACE(std::to_string(selected) + " " + std::to_string(state));
            const std::shared_ptr<HKMultiResTexture> image = QVShapeBehaviorOSC::behaviorVertexImage(selected, state);
            // These two states have no picture, and null is the correct answer. The loop goes on
            // before the size checks would read through the pointer.
            if (state == 1 || state == 2) {
                EXPECT_EQ(image, nullptr);
                continue;
            }
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), 9);
            EXPECT_EQ(image->height(), 9);
            EXPECT_TRUE(image->hasLevel2x());
            // The centre pixel: the control's blue (greyed when disabled)
            // for a selected vertex, dark for another; opaque at state 0.
            const HKMultiResTexture::Level& level = image->level(0);
            // Row 4, column 4 is the middle of the 9 x 9 picture. With four bytes per pixel it
            // starts at byte 4 * (4 * 9 + 4) = 160.
            const unsigned char* centre = level.rgba.data() + 4 * (4 * level.width + 4);
            // A selected handle must be clearly more blue than red, by over 50 of 255. An
            // unselected one only has to be dark in its blue part.
            if (selected)
                EXPECT_GT(centre[2], centre[0] + 50);
            else
                EXPECT_LT(centre[2], 140);
            // Only the normal state is opaque in the middle; inactive and disabled handles let the
            // canvas show through.
            if (state == 0)
                EXPECT_EQ(centre[3], 255);
            else
                EXPECT_LT(centre[3], 255);
        }
    // The states run from 0 to 4, so 5 lies outside the range and gives no picture.
    EXPECT_EQ(QVShapeBehaviorOSC::behaviorVertexImage(false, 5), nullptr);
    // The text counts from one, so index 2 becomes vertex 3, and it always shows two decimals.
    EXPECT_EQ(QVShapeBehaviorOSC::vertexTipText(2, 12.5, -3), "Vertex 3: 12.50, -3.00");
}

TEST_F(SplineToolTest, AVertexClickShowsTheRovingTipUntilTheRelease)
{
    use<QVBezierTool>("QVBezierTool");
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const V& p : points)
        click(p.x, p.y);
    click(points[0].x, points[0].y);
    auto* shape = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(shape, nullptr);
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    behavior->resetAffectedVertices();
    QVOSCObjectDelegate delegate(behavior->getRootChannel(), viewer.get(), viewer.get());
    QVShapeBehaviorOSC control(viewer.get(), viewer.get(), &delegate, behavior->getRootChannel());
    const V centre = shape->getShape().getRecentringTranslation();
    double x = 0, y = 0;
    shape->getVertex(1, kCMTimeZero, x, y);
    const V film(x + centre.x, y + centre.y);
    // Whether the tip appears depends on a setting of the viewer. The test reads it and expects
    // the tip to follow it, so it holds with either value.
    const bool shows = viewer->showToolInfo();
    control.mouseDown(at(ui::EventType::leftMouseDown, film.x + 400, film.y + 300));
    EXPECT_TRUE(behavior->isVertexAffectedByBehavior(1)) << "the toggle happens with or without the tip";
    // Both parts are needed, because the tip is shared: one that is up may belong to another
    // control.
    EXPECT_EQ(QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == &control, shows);
    control.mouseUp(at(ui::EventType::leftMouseUp, film.x + 400, film.y + 300));
    EXPECT_FALSE(QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == &control);
}

namespace {

/// The centres of the quads drawn (the vertex handles), in the order drawn.
std::vector<V> handleCentres(const plexa::test::GLRecorder& gl)
{
    std::vector<V> out;
    // The mean of two opposite corners is the centre of the handle, even when the square is drawn
    // rotated.
    for (const plexa::test::GLRecorder::Primitive& p : gl.primitives())
        if (p.mode == Rasterine::GLenums::kQuads && p.vertices.size() == 4)
            out.push_back(V((p.vertices[0].x + p.vertices[2].x) / 2, (p.vertices[0].y + p.vertices[2].y) / 2));
    return out;
}

/// Where a group moved by t, turned by a (radians) and scaled by s about its
/// origin shows a film point p of its untransformed self.
V throughGroup(V p, V t, double a, V s)
{
    // The order is scale, then turn, then move. With scale (1.5, 0.5) alone the point (100, 100)
    // shows at (150, 50); with a move of (0, -170) alone the point (100, -100) shows at (100,
    // -270).
    const double x = p.x * s.x, y = p.y * s.y;
    return V(t.x + x * std::cos(a) - y * std::sin(a), t.y + x * std::sin(a) + y * std::cos(a));
}

struct GroupCase {
    const char* what;
    V move;
    double turn;
    V scale;
};

// Each kind of transform comes alone first and then all of them together, so a failure points to
// the part that is missing. The uneven scale would reveal exchanged axes, and the combined case a
// wrong order.
const GroupCase kGroupCases[] = {
    {"untransformed", {0, 0}, 0, {1, 1}},
    {"moved down", {0, -170}, 0, {1, 1}},
    {"turned", {0, 0}, M_PI / 6, {1, 1}},
    {"scaled", {0, 0}, 0, {1.5, 0.5}},
    {"moved, turned and scaled", {-60, 80}, -M_PI / 4, {0.75, 0.75}},
};

} // namespace

// A shape in a moved, turned and scaled group: the shape behaviour's control
// and the general shape control draw the vertex handles where the canvas
// shows the vertices, and a click there hits them (the behaviour control
// takes the vertex into its set); a click where the group's transform is
// left out hits nothing.
TEST_F(SplineToolTest, TheShapeControlsFollowTheGroupsTransform)
{
    use<QVBezierTool>("QVBezierTool");
    const V points[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    for (const V& p : points)
        click(p.x, p.y);
    click(points[0].x, points[0].y);
    // Read after the path was closed, since finishing the path is what makes it the current
    // object.
    auto* shape = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(shape, nullptr);
    auto* group = dynamic_cast<QVGroup*>(shape->getParent());
    ASSERT_NE(group, nullptr) << "the shape lies in a layer";
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    QVOSCObjectDelegate behaviorDelegate(behavior->getRootChannel(), viewer.get(), viewer.get());
    QVShapeBehaviorOSC control(viewer.get(), viewer.get(), &behaviorDelegate, behavior->getRootChannel());
    QVOSCObjectDelegate shapeDelegate(shape->getRootChannel(), viewer.get(), viewer.get());
    QVPlexaRotoOSC general(viewer.get(), viewer.get(), &shapeDelegate, shape->getRootChannel());
    // The vertices' film points with the group untransformed, by index.
    const V centre = shape->getShape().getRecentringTranslation();
    // Worked out once, before the group is transformed. Each case then derives its expected points
    // from the same list.
    std::vector<V> film;
    for (int i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        shape->getVertex(i, kCMTimeZero, x, y);
        film.push_back(V(x + centre.x, y + centre.y));
    }
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    // The controls draw their lines and handles only with a context current, even though the
    // recorder takes the calls.
    const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.what);
        group->setTranslation(c.move.x, c.move.y, 0, kCMTimeZero);
        group->setRotation(0, 0, c.turn, kCMTimeZero);
        group->setScale(c.scale.x, c.scale.y, 1, kCMTimeZero);
        std::vector<V> shown;
        for (const V& p : film)
            shown.push_back(throughGroup(p, c.move, c.turn, c.scale));
        // The casts give both controls the same type, which the braced list needs. Both must draw
        // their handles at the same places.
        for (HKOnScreenControl* drawn : {static_cast<HKOnScreenControl*>(&control),
                                         static_cast<HKOnScreenControl*>(&general)}) {
            // A new recorder for each control, so the four quads counted belong to this drawing
            // alone.
            plexa::test::GLRecorder gl;
            drawn->draw();
            const std::vector<V> handles = handleCentres(gl);
            ASSERT_EQ(handles.size(), 4u) << (drawn == &control ? "behaviour control" : "general control");
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(handles[i].x, shown[i].x, 1e-6) << i;
                EXPECT_NEAR(handles[i].y, shown[i].y, 1e-6) << i;
            }
        }
        const ui::Event on = at(ui::EventType::leftMouseDown, shown[2].x + 400, shown[2].y + 300);
        EXPECT_EQ(general.hitCheck(on), QVRotoshapeOnscreenControl::kPartVertex);
        // The hit check does more than answer: it also makes the vertex the control's selection,
        // which is read here.
        ASSERT_EQ(general.getCurrentSelection().size(), 1u);
        EXPECT_EQ(general.getCurrentSelection().front().index, 2u);
        // A click toggles, so the set has to be emptied before each click for the result to mean
        // that the vertex was added.
        behavior->resetAffectedVertices();
        control.mouseDown(on);
        control.mouseUp(at(ui::EventType::leftMouseUp, shown[2].x + 400, shown[2].y + 300));
        EXPECT_TRUE(behavior->isVertexAffectedByBehavior(2)) << "the click takes the vertex into the set";
        for (int i = 0; i < 4; ++i)
            if (i != 2) {
                EXPECT_FALSE(behavior->isVertexAffectedByBehavior(i)) << i;
            }
        // Without a transform the two places are the same and there is nothing to tell apart, so
        // the first case skips this part.
        if (c.move.x != 0 || c.move.y != 0 || c.turn != 0 || c.scale.x != 1) {
            // The place where the vertex would be if the control forgot the group. It must neither
            // hit nor toggle.
            const ui::Event off = at(ui::EventType::leftMouseDown, film[2].x + 400, film[2].y + 300);
            EXPECT_EQ(general.hitCheck(off), 0) << "nothing where the group's transform is left out";
            behavior->resetAffectedVertices();
            control.mouseDown(off);
            control.mouseUp(at(ui::EventType::leftMouseUp, film[2].x + 400, film[2].y + 300));
            EXPECT_FALSE(behavior->isVertexAffectedByBehavior(2));
        }
    }
    Rasterine::Context::clearCurrent();
    group->setTranslation(0, 0, 0, kCMTimeZero);
    group->setRotation(0, 0, 0, kCMTimeZero);
    group->setScale(1, 1, 1, kCMTimeZero);
}

// A mask's general shape control draws its points and hits them where the
// canvas shows them while the mask's element (its parent) and the element's
// layer are moved, turned and scaled; the points of a mask path being drawn
// in such a layer show where they were clicked; and the rectangle element's
// own control maps its handles through the layer too.
TEST_F(SplineToolTest, AMasksPointsFollowItsElementAndLayer)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    auto* element = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(element, nullptr);
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    // The element is moved before the mask is drawn, so its translation has to be taken out when
    // the clicked points are stored on it.
    element->setTranslation(25, -15, 0, kCMTimeZero);
    scene()->selectObject(element, false, false);
    const V points[] = {{-50, -40}, {60, -50}, {40, 70}};
    use<QVBezierMaskTool>("QVBezierMaskTool");
    for (const V& p : points)
        click(p.x, p.y);
    click(points[2].x, points[2].y, 2);
    ASSERT_EQ(element->maskList().size(), 1u);
    auto* mask = dynamic_cast<QVRotoshape*>(element->maskList().front());
    ASSERT_NE(mask, nullptr);
    QVOSCObjectDelegate maskDelegate(mask->getRootChannel(), viewer.get(), viewer.get());
    QVPlexaRotoOSC control(viewer.get(), viewer.get(), &maskDelegate, mask->getRootChannel());
    QVOSCObjectDelegate elementDelegate(element->getRootChannel(), viewer.get(), viewer.get());
    QVPlexaRectangleOSC rectangle(viewer.get(), viewer.get(), &elementDelegate, element->getRootChannel());
    const V half = rectangle.getHalfSize(kCMTimeZero);
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.what);
        layer->setTranslation(c.move.x, c.move.y, 0, kCMTimeZero);
        layer->setRotation(0, 0, c.turn, kCMTimeZero);
        layer->setScale(c.scale.x, c.scale.y, 1, kCMTimeZero);
        // The first position is the one at which the mask was drawn; the second moves the element
        // afterwards, and the mask has to move along.
        for (const V& e : {V(25, -15), V(-40, 30)}) {
            element->setTranslation(e.x, e.y, 0, kCMTimeZero);
            plexa::test::GLRecorder gl;
            control.draw();
            const std::vector<V> handles = handleCentres(gl);
            ASSERT_EQ(handles.size(), 3u);
            for (const V& p : points) {
                // The mask was drawn with the element at (25, -15).
                const V shown = throughGroup(V(p.x + e.x - 25, p.y + e.y + 15), c.move, c.turn, c.scale);
                // Any handle may match, because the finished mask needn't keep its points in the
                // order they were clicked.
                const bool drawn = std::any_of(handles.begin(), handles.end(), [&](const V& h) {
                    return std::hypot(h.x - shown.x, h.y - shown.y) < 1e-3;
                });
                EXPECT_TRUE(drawn) << "a handle on (" << shown.x << ", " << shown.y << ")";
                EXPECT_EQ(control.hitCheck(at(ui::EventType::leftMouseDown, shown.x + 400, shown.y + 300)),
                          QVRotoshapeOnscreenControl::kPartVertex);
            }
            // The corner is the element's position plus half its size, taken through the layer.
            // The control answers in view units, hence the (400, 300) added below.
            const V corner = throughGroup(V(e.x + half.x, e.y + half.y), c.move, c.turn, c.scale);
            V p;
            ASSERT_TRUE(rectangle.viewPointOfPart(QVShapeOSC::kTopRight, p));
            EXPECT_NEAR(p.x, corner.x + 400, 1e-6);
            EXPECT_NEAR(p.y, corner.y + 300, 1e-6);
        }
        // A second mask path, drawn in the transformed layer and thrown away.
        element->setTranslation(25, -15, 0, kCMTimeZero);
        scene()->selectObject(element, false, false);
        auto* tool = use<QVBezierMaskTool>("QVBezierMaskTool");
        ASSERT_NE(tool, nullptr);
        for (const V& p : points)
            click(p.x + 5, p.y + 5);
        {
            plexa::test::GLRecorder gl;
            tool->draw();
            const std::vector<V> handles = handleCentres(gl);
            ASSERT_EQ(handles.size(), 3u) << "the path's points while it is drawn";
            // While the path is drawn its points keep the order of the clicks and must appear
            // right under them, whatever the layer's transform.
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(handles[i].x, points[i].x + 5, 1e-3) << i;
                EXPECT_NEAR(handles[i].y, points[i].y + 5, 1e-3) << i;
            }
        }
        // Only the unfinished path is thrown away; the check after it makes sure that the first
        // mask is still there.
        EXPECT_TRUE(key("\x1b"));
        ASSERT_EQ(element->maskList().size(), 1u);
    }
    Rasterine::Context::clearCurrent();
}

// What is drawn in a moved, turned or scaled layer lands where it was drawn:
// a Bezier or B-spline mask path (drawn as a shape of the layer, then fixed
// onto the selected element), a rectangle or ellipse mask, a plain Bezier
// path and a plain rectangle, in a 2D layer (fixed through the layer's
// projection camera) and in a 3D one (through the view's camera). The
// finished points, taken through the element, the layer and the view, are
// the points clicked.
TEST_F(SplineToolTest, WhatIsDrawnInATransformedLayerLandsWhereItWasDrawn)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    auto* element = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(element, nullptr);
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    const V e(25, -15);
    element->setTranslation(e.x, e.y, 0, kCMTimeZero);
    const V points[] = {{-50, -40}, {60, -50}, {40, 70}};
    // The film points where the shape control shows the path's vertices.
    const auto shown = [&](QVRotoshape* shape) {
        QVOSCObjectDelegate delegate(shape->getRootChannel(), viewer.get(), viewer.get());
        QVPlexaRotoOSC control(viewer.get(), viewer.get(), &delegate, shape->getRootChannel());
        std::vector<V> out;
        for (std::size_t i = 0; i < shape->getOutlineChannel().getNumberOfVertices(); ++i) {
            double x = 0, y = 0;
            shape->getVertex(i, kCMTimeZero, x, y);
            const V v = control.pointInView(V(x, y));
            out.push_back(V(v.x - 400, v.y - 300));
        }
        return out;
    };
    const auto within = [](const V& a, const V& b, double d) { return std::hypot(a.x - b.x, a.y - b.y) <= d; };
    const auto near = [&](const V& a, const V& b) { return within(a, b, 1e-3); };
    // The film point where a box shape's control shows its part.
    const auto boxPart = [&](QVShapeOSC& control, std::int32_t part) {
        // Starts far outside the view, so a part without a position can't pass the distance checks
        // that use the result.
        V p(1e9, 1e9);
        EXPECT_TRUE(control.viewPointOfPart(part, p)) << part;
        return V(p.x - 400, p.y - 300);
    };
    // The middle of this box is (10, 5), off the origin, so a lost translation would show.
    const V from(-60, -40), to(80, 50), middle((from.x + to.x) / 2, (from.y + to.y) / 2);
    for (const bool flat : {true, false}) {
        layer->setDimensionType(flat ? 0 : 1, false);
        ASSERT_EQ(layer->partitionsWorld(), flat);
        for (const GroupCase& c : kGroupCases) {
            SCOPED_TRACE(std::string(flat ? "2D layer " : "3D layer ") + c.what);
            layer->setTranslation(c.move.x, c.move.y, 0, kCMTimeZero);
            layer->setRotation(0, 0, c.turn, kCMTimeZero);
            layer->setScale(c.scale.x, c.scale.y, 1, kCMTimeZero);
            for (const char* name : {"QVBezierMaskTool", "QVBSplineMaskTool"}) {
                SCOPED_TRACE(name);
                scene()->selectObject(element, false, false);
                // Counted for each tool, since the undo at the end of the block takes the mask
                // away again.
                const std::size_t steps = undoSteps();
                ASSERT_NE(use<QVMaskTool>(name), nullptr);
                for (const V& p : points)
                    click(p.x, p.y);
                // Return finishes a mask path as well, and three points are enough for it.
                EXPECT_TRUE(key("\r"));
                ASSERT_EQ(element->maskList().size(), 1u);
                auto* mask = dynamic_cast<QVRotoshape*>(element->maskList().front());
                ASSERT_NE(mask, nullptr);
                const std::vector<V> landed = shown(mask);
                ASSERT_EQ(landed.size(), 3u);
                // Through the mask's and the element's translations and the
                // layer's transform, worked out here.
                V m;
                // The mask's own translation is part of the chain, because its vertices are stored
                // relative to the mask's middle.
                mask->getTranslation(&m.x, &m.y, kCMTimeZero);
                for (const V& p : points) {
                    EXPECT_TRUE(std::any_of(landed.begin(), landed.end(), [&](const V& l) { return near(l, p); }))
                        << "a vertex on (" << p.x << ", " << p.y << ")";
                    // In a 2D layer the place can also be calculated by hand, independently of the
                    // control: vertex plus the two translations, then the layer's scale, turn and
                    // move.
                    if (flat) {
                        bool found = false;
                        for (std::size_t i = 0; i < 3; ++i) {
                            double x = 0, y = 0;
                            mask->getVertex(i, kCMTimeZero, x, y);
                            found = found ||
                                    near(throughGroup(V(x + m.x + e.x, y + m.y + e.y), c.move, c.turn, c.scale), p);
                        }
                        EXPECT_TRUE(found) << "through the layer: (" << p.x << ", " << p.y << ")";
                    }
                }
                EXPECT_EQ(undoSteps(), steps + 1) << "one undo step";
                // Brings the element back to no masks, which both the next tool and the next case
                // start from.
                undo();
                ASSERT_TRUE(element->maskList().empty());
            }
            for (const char* name : {"QVMaskRectTool", "QVMaskCircleTool"}) {
                SCOPED_TRACE(name);
                scene()->selectObject(element, false, false);
                const std::size_t steps = undoSteps();
                ASSERT_NE(use<QVTool>(name), nullptr);
                filmDrag(from.x, from.y, to.x, to.y);
                ASSERT_EQ(element->maskList().size(), 1u);
                auto* mask = dynamic_cast<QVRotoshape*>(element->maskList().front());
                ASSERT_NE(mask, nullptr);
                QVOSCObjectDelegate delegate(mask->getRootChannel(), viewer.get(), viewer.get());
                // A rectangle and an ellipse have different controls, but both answer through the
                // base class for their parts.
                std::unique_ptr<QVShapeOSC> control;
                if (std::string(name) == "QVMaskRectTool")
                    control = std::make_unique<QVPlexaRectangleOSC>(viewer.get(), viewer.get(), &delegate,
                                                                    mask->getRootChannel());
                else
                    control = std::make_unique<QVPlexaSuperEllipseOSC>(viewer.get(), viewer.get(), &delegate,
                                                                       mask->getRootChannel());
                // The middle of the box has to stay put under any transform, so it is checked in
                // each case.
                EXPECT_TRUE(near(boxPart(*control, QVShapeOSC::kCentre), middle));
                if (c.turn == 0) {
                    // The stored size is slightly smaller than the dragged box. Without a
                    // transform the corner of the ellipse's box falls at (79, 49) instead of (80,
                    // 50), 1.41 units away, and the tolerance of 2 allows for that.
                    EXPECT_TRUE(within(boxPart(*control, QVShapeOSC::kTopRight), to, 2.0));
                }
                // The control goes before the undo removes the mask that it is attached to.
                control.reset();
                EXPECT_EQ(undoSteps(), steps + 1) << "one undo step";
                undo();
                ASSERT_TRUE(element->maskList().empty());
            }
            {
                SCOPED_TRACE("QVBezierTool");
                const std::size_t before = shapes().size();
                const std::size_t steps = undoSteps();
                ASSERT_NE(use<QVTool>("QVBezierTool"), nullptr);
                for (const V& p : points)
                    click(p.x, p.y);
                click(points[2].x, points[2].y, 2);
                ASSERT_EQ(shapes().size(), before + 1);
                auto* path = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
                ASSERT_NE(path, nullptr);
                // The current object must be the new path and not the rectangle, which would also
                // pass the cast.
                ASSERT_NE(path, element);
                const std::vector<V> landed = shown(path);
                ASSERT_EQ(landed.size(), 3u);
                // A plain path keeps the order of the clicks, so point i is compared with click i.
                // The masks above are compared in any order.
                for (std::size_t i = 0; i < 3; ++i) {
                    EXPECT_TRUE(near(landed[i], points[i])) << i << ": (" << landed[i].x << ", " << landed[i].y << ")";
                }
                EXPECT_EQ(undoSteps(), steps + 1) << "one undo step";
                undo();
                ASSERT_EQ(shapes().size(), before);
            }
            {
                SCOPED_TRACE("QVRectTool");
                const std::size_t before = shapes().size();
                const std::size_t steps = undoSteps();
                ASSERT_NE(use<QVTool>("QVRectTool"), nullptr);
                filmDrag(from.x, from.y, to.x, to.y);
                ASSERT_EQ(shapes().size(), before + 1);
                auto* box = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
                ASSERT_NE(box, nullptr);
                QVOSCObjectDelegate delegate(box->getRootChannel(), viewer.get(), viewer.get());
                QVPlexaRectangleOSC control(viewer.get(), viewer.get(), &delegate, box->getRootChannel());
                // In a turned 2D layer the box is built from its four
                // corners projected onto the layer's plane, which no longer
                // span an upright box there: only its placement elsewhere is
                // checked.
                const V centreShown = boxPart(control, QVShapeOSC::kCentre);
                // The middle is checked in 3D layers and in 2D layers without a turn; the turned
                // 2D cases are left out for the reason given above.
                if (!flat || c.turn == 0) {
                    EXPECT_TRUE(near(centreShown, middle)) << "(" << centreShown.x << ", " << centreShown.y << ")";
                }
                if (c.turn == 0) {
                    EXPECT_TRUE(within(boxPart(control, QVShapeOSC::kTopRight), to, 2.0));
                }
                EXPECT_EQ(undoSteps(), steps + 1) << "one undo step";
                undo();
                ASSERT_EQ(shapes().size(), before);
            }
        }
    }
    // Puts the layer back to 2D without a transform once all cases are done.
    layer->setDimensionType(0, false);
    layer->setTranslation(0, 0, 0, kCMTimeZero);
    layer->setRotation(0, 0, 0, kCMTimeZero);
    layer->setScale(1, 1, 1, kCMTimeZero);
}

// The shape tools have no image and no options view of their own: their
// option panels are made by their interface components.
TEST_F(SplineToolTest, TheShapeToolsHaveNoImageAndNoOptionsView)
{
    for (const char* name : {"QVRectTool", "QVCircleTool", "QVLineTool", "QVBezierTool",
                             "QVBSplineTool", "QVBezierMaskTool", "QVBSplineMaskTool", "QVFreeHandSplineTool",
                             "QVFreeHandMaskTool", "QVMaskRectTool", "QVMaskCircleTool"}) {
        SCOPED_TRACE(name);
        // Each tool is made current in turn through its class ID, so the test also shows that all
        // of these names are registered.
        QVTool* tool = use<QVTool>(name);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->getImageName(), "");
        EXPECT_EQ(tool->getOptionsView(), nullptr);
    }
}

// ---- The shape controls ----------------------------------------------------------------------

/// A control of the canvas class name for shape, as its component makes it.
template <class T>
std::unique_ptr<T> makeControl(const char* className, QVGLViewer* viewer, QVRotoshape* shape)
{
    // The maker is looked up by the name of the canvas class, the same way for each control. An
    // unknown name gives null and ends the helper.
    QVCanvasClassMaker maker = QVCanvasClassMakerFor(className);
    EXPECT_NE(maker, nullptr) << className;
    if (!maker)
        return nullptr;
    auto delegate = std::make_unique<QVOSCObjectDelegate>(shape->getRootChannel(), viewer, viewer);
    std::unique_ptr<QVUIObject> made = maker(viewer, shape->getRootChannel(), viewer, viewer, delegate.get());
    auto* control = dynamic_cast<T*>(made.get());
    EXPECT_NE(control, nullptr) << className;
    if (!control)
        return nullptr;
    // Ownership passes to the typed pointer only after the cast has succeeded. If the cast fails,
    // `made` still owns the object and frees it.
    made.release();
    // The plain pointer is handed over before the delegate is moved away. From the next line on
    // the control owns it, so the two live equally long.
    control->setObjectDelegate(delegate.get());
    control->retainObject(std::move(delegate));
    return std::unique_ptr<T>(control);
}

class ShapeControlTest : public SplineToolTest {
protected:
    void SetUp() override
    {
        SplineToolTest::SetUp();
        // The pick mode is set through a free function and would stay in force after this test, so
        // `TearDown` returns it to automatic.
        HKSetPickMode(HKPickMode::cpu);
    }
    void TearDown() override
    {
        // Restored before the base class tears the viewer down.
        HKSetPickMode(HKPickMode::automatic);
        SplineToolTest::TearDown();
    }
    /// A drag of control from view point a to view point b (y up), with a hit check first.
    template <class T>
    void dragControl(T& control, V a, V b, ui::ModifierFlags flags = 0)
    {
        ui::Event down = at(ui::EventType::leftMouseDown, a.x, a.y, flags);
        // The hit check decides which part the following press takes hold of, so leaving it out
        // would drag nothing or the wrong part.
        control.hitCheck(down);
        control.mouseDown(down);
        // Two drag events, one halfway: a control has to measure from the start of the drag, or
        // the first half would be counted twice.
        control.mouseDragged(at(ui::EventType::leftMouseDragged, (a.x + b.x) / 2, (a.y + b.y) / 2, flags));
        control.mouseDragged(at(ui::EventType::leftMouseDragged, b.x, b.y, flags));
        control.mouseUp(at(ui::EventType::leftMouseUp, b.x, b.y, flags));
    }
    /// The shape of the scene not among before.
    QVRotoshape* added(const std::vector<QVRotoshape*>& before)
    {
        // Compares pointers, so the result doesn't depend on the scene order. Null means that
        // nothing was added.
        for (QVRotoshape* s : shapes())
            if (std::find(before.begin(), before.end(), s) == before.end())
                return s;
        return nullptr;
    }
    static V position(QVRotoshape* s)
    {
        double x = 0, y = 0;
        // The shape's own translation, which a drag of a control changes.
        s->getTranslation(&x, &y, kCMTimeZero);
        return {x, y};
    }
};

TEST_F(ShapeControlTest, EachShapeShowsOnlyItsOwnControl)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-100, -50, 100, 50);
    QVRotoshape* rect = added({});
    use<QVCircleTool>("QVCircleTool");
    filmDrag(200, 0, 300, 100);
    QVRotoshape* ellipse = added({rect});
    use<QVBezierTool>("QVBezierTool");
    for (const V& p : {V{-300, -200}, V{-200, -200}, V{-200, -100}})
        click(p.x, p.y);
    EXPECT_TRUE(key("\r"));
    QVRotoshape* path = added({rect, ellipse});
    ASSERT_TRUE(rect && ellipse && path);
    // One row per shape with the control that is expected to show. Exactly one of the three is
    // true in each row.
    struct Row {
        QVRotoshape* shape;
        bool roto, ellipse, rectangle;
    };
    for (const Row& r : {Row{rect, false, false, true}, Row{ellipse, false, true, false}, Row{path, true, false, false}}) {
        auto a = makeControl<QVPlexaRotoOSC>("QVPlexaRotoOSC", viewer.get(), r.shape);
        auto b = makeControl<QVPlexaSuperEllipseOSC>("QVPlexaSuperEllipseOSC", viewer.get(), r.shape);
        auto c = makeControl<QVPlexaRectangleOSC>("QVPlexaRectangleOSC", viewer.get(), r.shape);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(b->getRotoshape(), r.shape) << "the component hands the control its shape";
        EXPECT_EQ(a->shouldDisplayOSC(), r.roto);
        EXPECT_EQ(b->shouldDisplayOSC(), r.ellipse);
        EXPECT_EQ(c->shouldDisplayOSC(), r.rectangle);
        // All three controls observe the document, also the two that are not displayed for this
        // shape.
        EXPECT_TRUE(a->isObserving() && b->isObserving() && c->isObserving());
        EXPECT_TRUE(document.hasObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(c.get())));
        // A click on any shape of the scene, or on none.
        EXPECT_TRUE(c->hitAnotherShape(at(ui::EventType::leftMouseDown, 400, 300)));
        EXPECT_TRUE(a->hitAnotherShape(at(ui::EventType::leftMouseDown, 650, 350)));
        EXPECT_FALSE(b->hitAnotherShape(at(ui::EventType::leftMouseDown, 400, 550)));
        // Taken while the control is alive and afterwards used only as a key for the question
        // below. The object is gone by then.
        auto* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(c.get());
        c.reset();
        EXPECT_FALSE(document.hasObjCObserver(observer)) << "a control stops observing when it goes";
    }
}

TEST_F(ShapeControlTest, TheRectangleHandlesSizeMoveAndRoundItEachInOneUndoStep)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-100, -50, 100, 50); // size 199 x 99 about (0, 0)
    QVRotoshape* s = shapes().back();
    auto control = makeControl<QVPlexaRectangleOSC>("QVPlexaRectangleOSC", viewer.get(), s);
    ASSERT_TRUE(control);
    // The handles where the film-to-view transform puts the corners (film
    // (0, 0) at view (400, 300)).
    V p;
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kTopRight, p));
    // The stored size of 199 x 99 puts the corners 99.5 and 49.5 from the middle, not at the 100
    // and 50 of the drag.
    EXPECT_NEAR(p.x, 400 + 99.5, 1e-6);
    EXPECT_NEAR(p.y, 300 + 49.5, 1e-6);
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kBottomLeft, p));
    EXPECT_NEAR(p.x, 400 - 99.5, 1e-6);
    EXPECT_NEAR(p.y, 300 - 49.5, 1e-6);
    EXPECT_EQ(control->hitCheck(at(ui::EventType::mouseMoved, 400 + 99.5, 300 + 49.5)), QVShapeOSC::kTopRight);
    EXPECT_EQ(control->hitCheck(at(ui::EventType::mouseMoved, 400, 300)), QVShapeOSC::kCentre);
    // Inside the rectangle but 20 units from the centre handle: the area between the handles
    // belongs to no part.
    EXPECT_EQ(control->hitCheck(at(ui::EventType::mouseMoved, 400, 320)), 0);

    struct Case {
        const char* name;
        std::int32_t part;
        V to;
        ui::ModifierFlags flags;
        V size, position;
        double roundness;
    };
    // For the corner with Shift the factors are (298.5 + 99.5) / 199 = 2 and (60 + 49.5) / 99 =
    // 1.1, so both sides double. The left edge dragged to 199.5 passes the right one at 99.5, and
    // the box becomes 100 wide with its middle at 149.5. Roundness is the distance from the left
    // edge in whole units, at most half of 99, so 49.
    const Case cases[] = {
        // The opposite corner (-99.5, -49.5) stays.
        {"top-right corner", QVShapeOSC::kTopRight, {149.5, 99.5}, 0, {249, 149}, {25, 25}, 0},
        {"right edge", QVShapeOSC::kRight, {149.5, 80}, 0, {249, 99}, {25, 0}, 0},
        {"right edge about the centre", QVShapeOSC::kRight, {149.5, 0}, ui::kOptionKeyMask, {299, 99}, {0, 0}, 0},
        // Shift: the larger factor (2 across) for both sides.
        {"corner keeping proportions", QVShapeOSC::kTopRight, {298.5, 60}, ui::kShiftKeyMask, {398, 198}, {99.5, 49.5}, 0},
        {"past the opposite side", QVShapeOSC::kLeft, {199.5, 0}, 0, {100, 99}, {149.5, 0}, 0},
        {"centre", QVShapeOSC::kCentre, {30, -20}, 0, {199, 99}, {30, -20}, 0},
        {"roundness", QVShapeOSC::kShapeHandle, {-99.5 + 20.2, 49.5}, 0, {199, 99}, {0, 0}, 20},
        {"roundness at most half the shorter side", QVShapeOSC::kShapeHandle, {90, 49.5}, 0, {199, 99}, {0, 0}, 49},
    };
    for (const Case& c : cases) {
        const std::size_t steps = undoSteps();
        // The place of the handle is read anew for each case, after the previous drag was undone.
        ASSERT_TRUE(control->viewPointOfPart(c.part, p)) << c.name;
        dragControl(*control, p, V(c.to.x + 400, c.to.y + 300), c.flags);
        const V got = size(s);
        EXPECT_NEAR(got.x, c.size.x, 1e-6) << c.name;
        EXPECT_NEAR(got.y, c.size.y, 1e-6) << c.name;
        EXPECT_NEAR(position(s).x, c.position.x, 1e-6) << c.name;
        EXPECT_NEAR(position(s).y, c.position.y, 1e-6) << c.name;
        EXPECT_DOUBLE_EQ(s->getShape().getRoundnessChannel()->getValueAsDouble(kCMTimeZero), c.roundness) << c.name;
        // A drag sends several changes, but they must end up in one step, which the undo below
        // takes back completely.
        EXPECT_EQ(undoSteps(), steps + 1) << c.name << ": one undo step a drag";
        undo();
        EXPECT_NEAR(size(s).x, 199, 1e-6) << c.name << ": undone";
        EXPECT_NEAR(size(s).y, 99, 1e-6) << c.name;
        EXPECT_NEAR(position(s).x, 0, 1e-6) << c.name;
        EXPECT_NEAR(position(s).y, 0, 1e-6) << c.name;
        EXPECT_DOUBLE_EQ(s->getShape().getRoundnessChannel()->getValueAsDouble(kCMTimeZero), 0) << c.name;
    }
}

TEST_F(ShapeControlTest, TheEllipseHandlesSetRadiiAndCurvature)
{
    use<QVCircleTool>("QVCircleTool");
    // The box is 102 x 102, and half of it less 1 gives the radius 50.
    filmDrag(-51, -51, 51, 51); // radii 50 about (0, 0), curvature 1
    QVRotoshape* s = shapes().back();
    auto control = makeControl<QVPlexaSuperEllipseOSC>("QVPlexaSuperEllipseOSC", viewer.get(), s);
    ASSERT_TRUE(control);
    V p;
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kShapeHandle, p));
    EXPECT_NEAR(p.x, 400 + 50 * std::sqrt(0.5), 1e-6) << "the curvature handle sits on the curve's diagonal";
    EXPECT_NEAR(p.y, 300 + 50 * std::sqrt(0.5), 1e-6);
    const std::size_t steps = undoSteps();
    // The handle goes from the diagonal of the circle to the corner of its box, where the
    // curvature reaches its lowest value, 0.
    dragControl(*control, p, V(400 + 50, 300 + 50));
    EXPECT_NEAR(s->getShape().getEllipseCurvatureChannel()->getValueAsDouble(kCMTimeZero), 0.0, 1e-9)
        << "at the box's corner the shape is a box";
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_NEAR(s->getShape().getEllipseCurvatureChannel()->getValueAsDouble(kCMTimeZero), 1.0, 1e-9);
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kTop, p));
    // An edge handle follows only its own axis, so the 7 units sideways are ignored. The top goes
    // from 50 to 80 while the bottom stays at -50: a height of 130, radius 65 and middle 15.
    dragControl(*control, p, V(p.x + 7, p.y + 30));
    EXPECT_NEAR(size(s).x, 50, 1e-6);
    EXPECT_NEAR(size(s).y, 65, 1e-6) << "the top edge moves, the bottom stays";
    EXPECT_NEAR(position(s).y, 15, 1e-6);
    // Curvature from a point's share of the diagonal: (1/sqrt 2)^c.
    const struct {
        double px, py, c;
    } rows[] = {{50, 50, 0}, {60, 60, 0}, {50 * 0.5, 50 * 0.5, 1}, {0, 0, 1},
                {50 * std::pow(std::sqrt(0.5), 0.5), 50 * std::pow(std::sqrt(0.5), 0.5), 0.5}};
    for (const auto& r : rows)
        EXPECT_NEAR(QVSuperEllipseOSC::curvatureForPoint(50, 50, r.px, r.py), r.c, 1e-9) << r.px;
}

// The handles' dark rims are half transparent: each shape control blends
// them over the canvas (which draws its controls with blending off), in a
// saved group that leaves blending off after.
TEST_F(ShapeControlTest, TheHandlesRimsBlendAndTheControlsLeaveBlendingOff)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-100, -50, 100, 50);
    QVRotoshape* rect = shapes().back();
    use<QVCircleTool>("QVCircleTool");
    filmDrag(150, -50, 250, 50);
    QVRotoshape* ellipse = added({rect});
    ASSERT_NE(ellipse, nullptr);
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
    // The controls are made while the context is current and are drawn one after the other below.
    auto rectangle = makeControl<QVPlexaRectangleOSC>("QVPlexaRectangleOSC", viewer.get(), rect);
    auto superEllipse = makeControl<QVPlexaSuperEllipseOSC>("QVPlexaSuperEllipseOSC", viewer.get(), ellipse);
    ASSERT_TRUE(rectangle && superEllipse);
    for (HKOnScreenControl* control : {static_cast<HKOnScreenControl*>(rectangle.get()),
                                       static_cast<HKOnScreenControl*>(superEllipse.get())}) {
        SCOPED_TRACE(control == rectangle.get() ? "rectangle" : "ellipse");
        plexa::test::GLRecorder gl;
        control->draw();
        // Eight size handles and the centre at least, each on a rim.
        EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(gl), 9u);
    }
    Rasterine::Context::clearCurrent();
}

TEST_F(ShapeControlTest, ADeletedShapeLeavesItsControl)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-100, -50, 100, 50);
    QVRotoshape* s = shapes().back();
    auto control = makeControl<QVPlexaRectangleOSC>("QVPlexaRectangleOSC", viewer.get(), s);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->getRotoshape(), s);
    undo(); // the shape leaves the scene
    loop.runUntilIdle();
    // The control must forget the shape by itself, or the calls that follow would go through a
    // pointer to a shape that is no longer in the scene.
    EXPECT_EQ(control->getRotoshape(), nullptr);
    V p;
    // Without a shape the parts have no position and nothing can be hit, and both calls must say
    // so instead of failing.
    EXPECT_FALSE(control->viewPointOfPart(QVShapeOSC::kTopLeft, p));
    EXPECT_EQ(control->hitCheck(at(ui::EventType::mouseMoved, 400, 300)), 0);
}

TEST_F(ShapeControlTest, ADraggedVertexSnapsToTheOtherShapesVerticesButNotToItself)
{
    auto drawPath = [&](std::initializer_list<V> points) {
        const std::vector<QVRotoshape*> before = shapes();
        use<QVBezierTool>("QVBezierTool");
        for (const V& p : points)
            click(p.x, p.y);
        // The click on the first point closes the path, which works because both paths have four
        // points.
        click(points.begin()->x, points.begin()->y);
        return added(before);
    };
    QVRotoshape* first = drawPath({{-100, -100}, {100, -90}, {110, 100}, {-95, 80}});
    QVRotoshape* second = drawPath({{200, -50}, {300, -50}, {300, 50}, {200, 50}});
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    scene()->selectObject(first, false, false);
    auto control = makeControl<QVPlexaRotoOSC>("QVPlexaRotoOSC", viewer.get(), first);
    ASSERT_TRUE(control);
    // The vertex at film (110, 100), wherever the shape keeps it.
    const V centre = position(first);
    // Starts at the number of vertices, which is no valid index, so the ASSERT below notices when
    // no vertex matches.
    std::size_t index = first->getNumberOfVertices();
    for (std::size_t i = 0; i < first->getNumberOfVertices(); ++i) {
        double x = 0, y = 0;
        first->getVertex(i, kCMTimeZero, x, y);
        if (std::abs(x + centre.x - 110) < 1e-6 && std::abs(y + centre.y - 100) < 1e-6)
            index = i;
    }
    ASSERT_LT(index, first->getNumberOfVertices());
    // Reads the vertex again at each call and uses the middle from before the drag, so the result
    // shows how far the vertex itself has moved.
    auto vertexFilm = [&] {
        double x = 0, y = 0;
        first->getVertex(index, kCMTimeZero, x, y);
        return V(x + centre.x, y + centre.y);
    };
    // Dragged to within 2 px of (200, 50), a vertex of the other shape: it snaps there.
    const std::size_t steps = undoSteps();
    // View (510, 400) is the vertex at film (110, 100). It is let go at film (202, 52), 2 units
    // from the corner (200, 50) on both axes, and has to land on the corner exactly.
    dragControl(*control, V(510, 400), V(400 + 202, 300 + 52));
    EXPECT_NEAR(vertexFilm().x, 200, 1e-4);
    EXPECT_NEAR(vertexFilm().y, 50, 1e-4);
    EXPECT_DOUBLE_EQ(control->startX(), position(first).x);
    EXPECT_EQ(undoSteps(), steps + 1);
    // Undone, every point is back where it was (not only the first of the
    // curve's points, which all have the same channel IDs).
    std::vector<V> before;
    // The undo is followed by a check of all four points, in any order, and not just of the
    // dragged one.
    undo();
    for (std::size_t i = 0; i < first->getNumberOfVertices(); ++i) {
        double x = 0, y = 0;
        first->getVertex(i, kCMTimeZero, x, y);
        before.emplace_back(x + centre.x, y + centre.y);
    }
    ASSERT_NEAR(vertexFilm().x, 110, 1e-6);
    ASSERT_NEAR(vertexFilm().y, 100, 1e-6);
    for (const V& p : {V{-100, -100}, V{100, -90}, V{110, 100}, V{-95, 80}})
        EXPECT_TRUE(std::any_of(before.begin(), before.end(),
                                [&](const V& q) { return std::abs(q.x - p.x) < 1e-6 && std::abs(q.y - p.y) < 1e-6; }))
            << p.x << ", " << p.y;
    // A small move is not pulled back onto the vertex's own lines.
    dragControl(*control, V(510, 400), V(510 + 2, 400 + 3));
    EXPECT_NEAR(vertexFilm().x, 112, 1e-4);
    EXPECT_NEAR(vertexFilm().y, 103, 1e-4);
    undo();
    // Snapping ends with the drag: the other shape offers its bounds again.
    QVSnapSet snaps;
    QVRenderState state(kCMTimeZero);
    // Asks the other shape for its snap lines after the drag is over. Finding the left edge among
    // them shows that the restriction made for the drag has been lifted.
    second->createSnapSetForCamera(viewer->getCamera(), snaps, state, true, true);
    EXPECT_TRUE(std::any_of(snaps.begin(), snaps.end(), [](const QVSnap& q) { return q.kind == kQVSnapLeft; }));
}

TEST_F(ShapeControlTest, AShapeWithoutSnapLinesStartsWithEmptyBounds)
{
    use<QVBezierTool>("QVBezierTool");
    for (const V& p : {V{-100, -100}, V{100, -100}, V{100, 100}})
        click(p.x, p.y);
    // Return leaves the three-point path open.
    EXPECT_TRUE(key("\r"));
    QVRotoshape* s = shapes().back();
    auto control = makeControl<QVPlexaRotoOSC>("QVPlexaRotoOSC", viewer.get(), s);
    ASSERT_TRUE(control);
    // A press on a vertex of a three-point path (no snap lines).
    const V centre = position(s);
    double x = 0, y = 0;
    s->getVertex(0, kCMTimeZero, x, y);
    ui::Event down = at(ui::EventType::leftMouseDown, x + centre.x + 400, y + centre.y + 300);
    control->hitCheck(down);
    control->mouseDown(down);
    EXPECT_EQ(control->startBoundsX1(), 0);
    // An end before its start, 0 to -1, stands for empty bounds. A range from 0 to 0 would still
    // be a point that something could snap to.
    EXPECT_EQ(control->startBoundsX2(), -1);
    EXPECT_EQ(control->startBoundsY1(), 0);
    EXPECT_EQ(control->startBoundsY2(), -1);
    // Finishes the press, so the control isn't left in the middle of a drag when it is destroyed.
    control->mouseUp(at(ui::EventType::leftMouseUp, x + centre.x + 400, y + centre.y + 300));
}

TEST(ShapeControlGeometry, RoundnessFromTheHandleIsAWholeNumberUpToHalfTheShorterSide)
{
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(100, 50, -100), 0);
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(100, 50, -120), 0);
    // The arguments are half the width, half the height and the handle's x. At -89.6 the handle is
    // 10.4 from the left edge at -100, which is cut to 10. Left of the edge the result is 0.
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(100, 50, -89.6), 10);
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(100, 50, 0), 50);
    // The limit is a whole number as well: half a side of 49.5 allows 49 and not 50.
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(100, 49.5, 0), 49);
    EXPECT_EQ(QVRectangleOSC::roundnessForPoint(0, 0, 5), 0);
}

// ---- Free-hand strokes: their look, the recording the shape holds, adding ----------------------

namespace {

// The same event as the fixture's `at`, with a time in seconds, for the tests that depend on the
// pace of the drawing.
ui::Event penAt(ui::EventType type, double x, double y, double time)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = ui::Point{x, 600 - y};
    e.clickCount = 1;
    e.timestamp = time;
    return e;
}

} // namespace

// A free-hand stroke keeps the look it was made with: the stroke width
// preference, not the outline width the other shapes take when added, and
// no fill whatever the fill preference.
TEST_F(ShapeToolTest, AFreeHandStrokeKeepsTheStrokeWidthAndNoFill)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    preferences->setIsStrokeSmoothing(false);
    // The two widths differ, 4 against 12, so the shape shows which of them it was given.
    preferences->setStrokeWidth(4);
    preferences->setRotoshapeOutlineWidth(12);
    preferences->setIsRotoshapeFillEnabled(true);
    preferences->setIsRotoshapeOutlineEnabled(true);
    ASSERT_NE(use<QVFreeHandSplineTool>("QVFreeHandSplineTool"), nullptr);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    for (int i = 1; i <= 6; ++i)
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 100 + 4 * i, 300 + i));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 124, 306));
    ASSERT_EQ(shapes().size(), 1u);
    const QVShape& look = shapes().back()->getShape();
    EXPECT_EQ(look.getStrokeWidthChannel()->getValueAsInt(kCMTimeZero), 4);
    EXPECT_TRUE(look.getStrokeFolder()->isEnabled());
    EXPECT_FALSE(look.getFillFolder()->isEnabled());
}

// A stroke drawn inside a layer goes into the scene as a copy made by its
// factory, its behaviours with it; the drawn one leaves, and the copy's
// addition is the drawing's one undo step.
TEST_F(ShapeToolTest, AStrokeDrawnInALayerIsAddedAsACopyWithItsBehaviours)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    preferences->setIsStrokeSmoothing(false);
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100); // makes the layer
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    // Counted after the rectangle and its layer were made, so only the stroke can add a step.
    const std::size_t steps = undoSteps();
    scene()->getSettings().setAnimateFlag(true);
    // Switched on only for this drawing and off again after the release. It gives the stroke a
    // behaviour that the copy has to carry over.
    preferences->setIsStrokeRecordingWriteOn(true);
    auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(tool, nullptr);
    viewer->mouseDown(penAt(ui::EventType::leftMouseDown, 100, 300, 0.0));
    for (int i = 1; i <= 6; ++i)
        viewer->mouseDragged(penAt(ui::EventType::leftMouseDragged, 100 + 4 * i, 300, 0.1 * i));
    // After the release this pointer is used only for comparison, because the shape it points to
    // has left the scene.
    QVRotoshape* drawn = tool->getRotoshape();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->getParent(), layer);
    viewer->mouseUp(penAt(ui::EventType::leftMouseUp, 124, 300, 0.6));
    preferences->setIsStrokeRecordingWriteOn(false);
    ASSERT_EQ(shapes().size(), 2u) << "the rectangle and the stroke, the drawn one gone";
    auto* stroke = dynamic_cast<QVRotoshape*>(scene()->getCurrentObject());
    ASSERT_NE(stroke, nullptr);
    const std::vector<QVRotoshape*> all = shapes();
    EXPECT_NE(std::find(all.begin(), all.end(), stroke), all.end());
    EXPECT_NE(stroke, drawn) << "a copy";
    EXPECT_EQ(stroke->getParent(), layer);
    EXPECT_FALSE(stroke->getRootChannel()->testFlag(2));
    EXPECT_TRUE(stroke->isSelected());
    // One point from the press and six from the drags. The release repeats the last position and
    // adds none.
    EXPECT_EQ(stroke->getNumberOfVertices(), 7u);
    const auto& behaviours = stroke->getBehaviors();
    // Exactly one: the behaviour must be neither lost nor doubled when the stroke is copied.
    EXPECT_EQ(std::count_if(behaviours.begin(), behaviours.end(),
                            [](QVBehavior* b) { return dynamic_cast<QVWriteOnBehavior*>(b) != nullptr; }),
              1)
        << "the write-on behaviour came with the copy";
    EXPECT_TRUE(scene()->getSettings().getAnimateFlag());
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_EQ(shapes().size(), 1u) << "one undo removes the stroke";
}

// While a stroke is recorded the shape holds a copy of the recording, handed
// over again as it grows; a copy of the shape starts without one, and a
// free-hand mask gets none.
TEST_F(ShapeToolTest, TheDrawnShapeHoldsItsOwnCopyOfTheRecording)
{
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(tool, nullptr);
    viewer->mouseDown(penAt(ui::EventType::leftMouseDown, 100, 300, 0.0));
    for (int i = 1; i <= 3; ++i)
        viewer->mouseDragged(penAt(ui::EventType::leftMouseDragged, 100 + 3 * i, 300, 0.1 * i));
    QVRotoshape* drawn = tool->getRotoshape();
    ASSERT_NE(drawn, nullptr);
    // Taken by value, so this snapshot stays as it is while the drawing goes on. The press and
    // three drags give it four samples.
    const QVYtShape::FreehandPaintParams early = drawn->getShape().getFreehandPaintParams();
    EXPECT_EQ(early.vertices, tool->vertices());
    EXPECT_EQ(early.lengthAccums, tool->lengths());
    EXPECT_EQ(early.pressures, tool->pressures());
    EXPECT_EQ(early.tilts, tool->tilts());
    EXPECT_EQ(early.times, tool->times());
    ASSERT_EQ(early.vertices.size(), 4u);
    // A fifth sample. The shape must show it at once although the snapshot above doesn't change.
    viewer->mouseDragged(penAt(ui::EventType::leftMouseDragged, 112, 300, 0.4));
    EXPECT_EQ(early.vertices.size(), 4u) << "what was handed over is the shape's own";
    EXPECT_EQ(drawn->getShape().getFreehandPaintParams().vertices.size(), 5u) << "handed over again";
    // Made while the drawing is still running, when the original certainly holds a recording, so
    // an empty one in the copy is the copy's own doing.
    QVRotoshape copy(*drawn, 0);
    EXPECT_TRUE(copy.getShape().getFreehandPaintParams().vertices.empty());
    viewer->mouseUp(penAt(ui::EventType::leftMouseUp, 112, 300, 0.5));
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_TRUE(shapes().back()->getShape().getFreehandPaintParams().vertices.empty())
        << "the added copy holds no recording";
}

// The missing footage of a preset is looked for in the folders of its first
// entry's two paths.
TEST(ShapeToolGeometry, APresetsMissingFootageIsLookedForInItsFirstEntrysFolders)
{
    struct Case {
        const char* xml;
        const char* library;
        std::vector<std::string> folders;
    };
    // The file name is cut off each path and the folders are listed in order. A folder named by
    // both paths appears once, and a file at the root or without a folder contributes none.
    const Case cases[] = {
        {"/presets/chalk/Chalk.plxl", "/library/Styles/Chalk", {"/presets/chalk", "/library/Styles"}},
        {"/presets/Chalk.plxl", "/presets/Soft.plxl", {"/presets"}},
        {"/Chalk.plxl", "", {}},
        {"Chalk.plxl", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        QVPasteList preset;
        preset.append(new QVPasteEntry(nullptr, nullptr, nullptr, KWString(c.xml), KWString(c.library), 0));
        // A second entry with a folder of its own. It must not appear in the result, because only
        // the first entry is looked at.
        preset.append(new QVPasteEntry(nullptr, nullptr, nullptr, KWString("/second/entry/File.plxl"), KWString(), 0));
        EXPECT_EQ(QVFreeHandSplineTool::missingFootageSearchFolders(preset), c.folders);
    }
    EXPECT_TRUE(QVFreeHandSplineTool::missingFootageSearchFolders(QVPasteList()).empty());
}

// The press and the release let the toolkit merge pointer events again.
TEST_F(ShapeToolTest, AFreeHandStrokeLetsTheToolkitMergePointerEventsAgain)
{
    QVPreferenceManager::Instance()->setIsStrokeSmoothing(false);
    ASSERT_NE(use<QVFreeHandSplineTool>("QVFreeHandSplineTool"), nullptr);
    // Merging is switched off by hand before the press, so finding it on afterwards must be the
    // work of the tool.
    backend.setMouseCoalescingEnabled(false);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    EXPECT_TRUE(backend.isMouseCoalescingEnabled()) << "the press";
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 104, 300));
    // Switched off again in the middle of the stroke, to test the release separately from the
    // press.
    backend.setMouseCoalescingEnabled(false);
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 104, 300));
    EXPECT_TRUE(backend.isMouseCoalescingEnabled()) << "the release";
    ASSERT_EQ(shapes().size(), 1u);

    SCOPED_TRACE("a free-hand mask");
    scene()->selectObject(shapes().front(), false, false);
    ASSERT_NE(use<QVFreeHandMaskTool>("QVFreeHandMaskTool"), nullptr);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 100, 300));
    for (int i = 1; i <= 6; ++i)
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 100 + 6 * i, 300 + 3 * i));
    backend.setMouseCoalescingEnabled(false);
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 136, 318));
    EXPECT_TRUE(backend.isMouseCoalescingEnabled()) << "the mask's release";
    // The mask was finished as well, so the release did its usual work besides switching the
    // merging on.
    EXPECT_EQ(shapes().front()->maskList().size(), 1u);
}

// While a free-hand mask is drawn each drag sets the cursor: the close
// cursor only within 5 view units of where the stroke began and after more
// than 20 recorded points; none elsewhere. The release puts the mask on the
// element.
TEST_F(ShapeToolTest, AFreeHandMasksDragShowsTheCloseCursorNearItsStartAfterTwentyPoints)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    QVRotoshape* element = shapes().front();
    scene()->selectObject(element, false, false);
    ASSERT_NE(use<QVFreeHandMaskTool>("QVFreeHandMaskTool"), nullptr);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300));
    // The first drag is 3 units from the start but has too few points. The last one is (2, 1)
    // away, about 2.24 units, and by then the long moves of about 40 units have been filled with
    // extra samples, so 12 events have made more than 20 points.
    const struct {
        double x, y;
        const char* cursor;
    } steps[] = {
        {403, 300, ""},  // near the start, too few points
        {440, 300, ""},  {440, 340, ""}, {400, 340, ""}, {360, 340, ""}, {360, 300, ""},
        {360, 260, ""},  {400, 260, ""}, {440, 260, ""}, {440, 296, ""}, // far from the start
        {402, 301, "JXCursorPenCloseShape"}, // back within 5 units
    };
    for (const auto& step : steps) {
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, step.x, step.y));
        // The cursor name is compared as a string, by value. The rows without a name expect that
        // no cursor is set, and the others the name that the toolkit gives to it.
        EXPECT_EQ(viewer->oscCursor(), step.cursor == std::string() ? std::string()
                                                                     : WGCursor::JXCursorWithName(step.cursor))
            << step.x << ", " << step.y;
    }
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 402, 301));
    EXPECT_EQ(element->maskList().size(), 1u);
}

// Hovering: the free-hand tool follows the pointer in its plane, drawing in
// film space on the canvas; over the selected element the mask tool clears
// the cursor that says no mask can start.
TEST_F(ShapeToolTest, HoveringFollowsThePointerAndClearsTheMaskCursorOverTheElement)
{
    auto* freeHand = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
    ASSERT_NE(freeHand, nullptr);
    ui::Event moved = at(ui::EventType::mouseMoved, 450, 320);
    viewer->mouseMoved(moved);
    // View (450, 320) less (400, 300) is (50, 20), which is also the place in the tool's plane
    // while no layer is transformed.
    EXPECT_NEAR(freeHand->mouseMovedInPlane().x, 50, 1e-3);
    EXPECT_NEAR(freeHand->mouseMovedInPlane().y, 20, 1e-3);
    EXPECT_TRUE(freeHand->drawsInFilmSpace());

    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100);
    QVRotoshape* element = shapes().front();
    scene()->selectObject(element, false, false);
    auto* mask = use<QVMaskTool>("QVBezierMaskTool");
    ASSERT_NE(mask, nullptr);
    // The cursor for an impossible mask is set by hand, so the empty cursor after the move shows
    // that the tool has cleared it.
    viewer->setCursor("JXCursorPenMaskX");
    viewer->mouseMoved(at(ui::EventType::mouseMoved, 400, 300));
    EXPECT_EQ(viewer->oscCursor(), "") << "over the element the mask can start";
    EXPECT_TRUE(mask->drawsInFilmSpace());
}

// In an object's plane the band is drawn through the world-to-view matrix
// and the object's transform; on the canvas nothing is loaded.
TEST_F(ShapeToolTest, InALayersPlaneTheViewMatrixTakesTheLayersTransform)
{
    use<QVRectTool>("QVRectTool");
    filmDrag(-200, -100, 200, 100); // makes the layer
    QVGroup* layer = scene()->getActiveLayer();
    ASSERT_NE(layer, nullptr);
    layer->setTranslation(30, -20, kCMTimeZero);
    auto* tool = use<QVRectTool>("QVRectTool");
    ASSERT_NE(tool, nullptr);
    // The test's own world-to-view matrix, with scale 2 and offset (400, 300). These numbers
    // differ from the viewer's zoom of 1, so the result shows that the matrix passed in was used.
    KWMatrix44Tmpl<double> w;
    w(0, 0) = 2;
    w(1, 1) = 2;
    w(0, 3) = 400;
    w(1, 3) = 300;
    QVRenderState* state = viewer->renderState();
    ASSERT_NE(state, nullptr);
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "in the layer's plane" : "on the canvas");
        // The Command key at the press chooses the layer's plane; without it the tool draws on the
        // canvas.
        viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300, local ? ui::kCommandKeyMask : 0));
        ASSERT_EQ(tool->isLocalSpace(), local);
        plexa::test::GLRecorder gl;
        Rasterine::GL calls;
        calls.matrixMode(Rasterine::GLenums::kModelview);
        calls.loadIdentity();
        tool->setViewMatrix(w, state);
        // A single point is sent through whatever matrix the tool has loaded. The recorder returns
        // it transformed, which makes the matrix visible.
        calls.begin(Rasterine::GLenums::kPoints);
        calls.vertex2d(5, 7);
        calls.end();
        const std::vector<plexa::test::GLRecorder::Primitive> drawn = gl.primitives();
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(drawn[0].vertices.size(), 1u);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, *state);
        // In the layer's plane the point goes through the layer first and the view after it: x = 2
        // * (5 + 30) + 400 = 470 and y = 2 * (7 - 20) + 300 = 274. On the canvas it stays (5, 7).
        const double x = local ? w(0, 0) * (m(0, 0) * 5 + m(0, 1) * 7 + m(0, 3)) + w(0, 3) : 5;
        const double y = local ? w(1, 1) * (m(1, 0) * 5 + m(1, 1) * 7 + m(1, 3)) + w(1, 3) : 7;
        EXPECT_NEAR(drawn[0].vertices[0].x, x, 1e-9);
        EXPECT_NEAR(drawn[0].vertices[0].y, y, 1e-9);
        if (local) {
            EXPECT_NEAR(m(0, 3), 30, 1e-9) << "the layer's move is in it";
        }
        // There was no drag, so the release ends the press without drawing a shape and the next
        // pass starts clean.
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 400, 300));
    }
}

// The circle tool's rubber band is outlined in a green three quarters
// opaque: every part of it blends over the canvas (which draws its tools
// with blending off), and blending is off again after; so does the
// rectangle tool's.
TEST_F(ShapeToolTest, TheEllipseRubberBandBlendsItsOutlineAndLeavesBlendingOff)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    for (const char* name : {"QVCircleTool", "QVRectTool"}) {
        SCOPED_TRACE(name);
        QVShapeTool* tool = use<QVShapeTool>(name);
        ASSERT_NE(tool, nullptr);
        // The button stays down until the end of the pass, because the rubber band exists only
        // during a drag.
        viewer->mouseDown(at(ui::EventType::leftMouseDown, 300, 250));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 350, 280));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 420, 330));
        // Made current for the drawing alone and cleared again before the release, so the commit
        // runs without it.
        const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
        ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
        {
            plexa::test::GLRecorder gl;
            tool->draw();
            // The four box edges at least, each a shadow and a line, or the curve.
            EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(gl), 4u);
            if (std::string(name) != "QVRectTool") {
                // The ellipse must have at least one line strip among its blended parts. A count
                // alone could be reached by the box's edges.
                bool curve = false;
                for (const plexa::test::BlendReplay::Primitive& p : plexa::test::replayBlend(gl).seeThrough())
                    curve = curve || p.mode == Rasterine::GLenums::kLineStrip;
                EXPECT_TRUE(curve) << "the ellipse's outline is among the blended primitives";
            }
        }
        Rasterine::Context::clearCurrent();
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 420, 330));
    }
}

// The circle tool's rubber band in its order: the box's four edges (top,
// right, bottom, left) in the outline green at 0.75, the opaque fill as a
// fan from the centre when fills are on, then the outline as one strip
// through the degree points and the closing point at 2π, blended.
TEST_F(ShapeToolTest, TheEllipseRubberBandIsItsBoxThenItsFillThenItsOutline)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Saved here and put back on the last line, since the loop changes the preference in both
    // directions.
    const bool fills = preferences->getIsRotoshapeFillEnabled();
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "filled" : "unfilled");
        preferences->setIsRotoshapeFillEnabled(fill);
        QVShapeTool* tool = use<QVShapeTool>("QVCircleTool");
        ASSERT_NE(tool, nullptr);
        viewer->mouseDown(at(ui::EventType::leftMouseDown, 300, 250));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 350, 280));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 420, 330));
        const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
        ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
        {
            plexa::test::GLRecorder gl;
            tool->draw();
            const std::vector<plexa::test::GLRecorder::Primitive> drawn = gl.primitives();
            // Four edges and the outline make five primitives, and the fill adds a sixth between
            // them.
            ASSERT_EQ(drawn.size(), fill ? 6u : 5u);
            for (std::size_t i = 0; i < 4; ++i) {
                ASSERT_EQ(drawn[i].mode, Rasterine::GLenums::kLines) << i;
                ASSERT_EQ(drawn[i].vertices.size(), 2u) << i;
            }
            const auto xy = [](const plexa::test::GLRecorder::Call& c) { return V(c.args[0], c.args[1]); };
            // The corners are taken from the drawing itself: the first edge starts at the top left
            // and the second ends at the bottom right. The rest of the test is measured from them.
            const V tl = xy(drawn[0].vertices[0]), br = xy(drawn[1].vertices[1]);
            // Rules out a box without extent, for which the comparisons of the edges below would
            // hold trivially.
            EXPECT_GT(std::abs(br.x - tl.x), 1.0);
            EXPECT_GT(std::abs(br.y - tl.y), 1.0);
            const V edges[4][2] = {{tl, V(br.x, tl.y)}, {V(br.x, tl.y), br}, {br, V(tl.x, br.y)}, {V(tl.x, br.y), tl}};
            for (std::size_t i = 0; i < 4; ++i) {
                for (std::size_t k = 0; k < 2; ++k) {
                    EXPECT_DOUBLE_EQ(xy(drawn[i].vertices[k]).x, edges[i][k].x) << i << " " << k;
                    EXPECT_DOUBLE_EQ(xy(drawn[i].vertices[k]).y, edges[i][k].y) << i << " " << k;
                }
            }
            const V centre(tl.x + (br.x - tl.x) * 0.5, tl.y + (br.y - tl.y) * 0.5);
            // The expected curve comes from the same function that the other tests check on its
            // own, with half the box as its radii and curvature 1.
            const auto points = QVShapeToolDrawing::ellipseBandPoints(centre, (br.x - tl.x) * 0.5, (br.y - tl.y) * 0.5, 1.0);
            ASSERT_EQ(points.size(), 361u);
            const plexa::test::GLRecorder::Primitive& strip = drawn.back();
            EXPECT_EQ(strip.mode, Rasterine::GLenums::kLineStrip);
            // The 361 points from the walk and one more at the place of the first.
            ASSERT_EQ(strip.vertices.size(), 362u) << "the degree points and the closing point";
            for (std::size_t i = 0; i < points.size(); ++i) {
                EXPECT_FLOAT_EQ(float(strip.vertices[i].args[0]), points[i].x) << i;
                EXPECT_FLOAT_EQ(float(strip.vertices[i].args[1]), points[i].y) << i;
            }
            EXPECT_FLOAT_EQ(float(strip.vertices.back().args[0]), points.front().x) << "closing at 2π";
            EXPECT_NEAR(strip.vertices.back().args[1], points.front().y, 1e-4);
            if (fill) {
                const plexa::test::GLRecorder::Primitive& fan = drawn[4];
                EXPECT_EQ(fan.mode, Rasterine::GLenums::kTriangleFan);
                // One more than the outline, because the fan starts with the centre.
                ASSERT_EQ(fan.vertices.size(), 363u) << "the centre, the degree points, the closing point";
                EXPECT_FLOAT_EQ(float(fan.vertices[0].args[0]), float(centre.x));
                EXPECT_FLOAT_EQ(float(fan.vertices[0].args[1]), float(centre.y));
            }
            // Every outline part in the outline green at 0.75, blended; the
            // fill opaque.
            const plexa::test::BlendReplay replay = plexa::test::replayBlend(gl);
            // The replay goes through the recorded calls again and notes the alpha and the
            // blending for each primitive, in the order drawn. Index 4 is the fill when there is
            // one.
            ASSERT_EQ(replay.primitives.size(), drawn.size());
            for (std::size_t i = 0; i < replay.primitives.size(); ++i) {
                EXPECT_EQ(replay.primitives[i].alpha, fill && i == 4 ? 1.0 : 0.75) << i;
            }
            // The four edges and the outline are see-through. The opaque fill is not counted, so
            // the number is the same in both passes.
            EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(gl), 5u);
            std::size_t greens = 0;
            // A comparison adds 1 when it holds, so this counts the calls that set exactly the
            // outline green.
            for (const plexa::test::GLRecorder::Call& c : gl.named("color4f"))
                greens += c.args == std::vector<double>{0.0, 1.0, 0.0, 0.75};
            EXPECT_EQ(greens, 5u);
        }
        Rasterine::Context::clearCurrent();
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 420, 330));
    }
    // Not reached when an ASSERT above fails; the change then still stays in the fixture's scratch
    // preferences.
    preferences->setIsRotoshapeFillEnabled(fills);
}

// The width indicator is drawn in view pixels around the pointer, w / 2
// from it: on the canvas and in a layer's plane alike.
TEST_F(ShapeToolTest, TheWidthIndicatorIsDrawnAroundThePointer)
{
    QVPreferenceManager::Instance()->setStrokeWidth(20);
    for (const bool inLayer : {false, true}) {
        SCOPED_TRACE(inLayer ? "in a layer" : "on the canvas");
        // The first pass has no layer at all. The second draws a rectangle just to get one.
        if (inLayer) {
            use<QVRectTool>("QVRectTool");
            filmDrag(-200, -100, 200, 100); // makes the layer
        }
        auto* tool = use<QVFreeHandSplineTool>("QVFreeHandSplineTool");
        ASSERT_NE(tool, nullptr);
        viewer->mouseMoved(at(ui::EventType::mouseMoved, 450, 320)); // film (50, 20)
        // The lines are drawn only with a context current; the recorder
        // takes the calls.
        std::string why;
        ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
        const Rasterine::ContextPtr context = Rasterine::makeSharedContext();
        ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
        // Declared outside the recorder's block, so the primitives can be examined after the
        // recorder and the context are gone.
        std::vector<plexa::test::GLRecorder::Primitive> drawn;
        {
            plexa::test::GLRecorder gl;
            tool->draw();
            drawn = gl.primitives();
        }
        Rasterine::Context::clearCurrent();
        std::vector<plexa::test::GLRecorder::Primitive> lines;
        for (const auto& p : drawn)
            if (p.mode == Rasterine::GLenums::kLines)
                lines.push_back(p);
        // Without a layer there is nothing the stroke could be drawn in, so the tool must not
        // suggest a width.
        if (!inLayer) {
            EXPECT_TRUE(lines.empty()) << "no layer, no indicator";
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << "the shadow and the line";
        // The 128 points form a closed ring of 128 separate segments with two ends each. The
        // shadow comes first, so the line itself is at index 1.
        ASSERT_EQ(lines[1].vertices.size(), 256u);
        const KWVector2<float> centre = viewer->filmToViewCoords(KWVector2<float>(50, 20));
        double far = 0;
        // The line is drawn half a pixel to the right and below the true place, so the offset is
        // removed before measuring the distance.
        for (const auto& v : lines[1].vertices)
            far = std::max(far, std::hypot(v.x - 0.5 - centre.x, v.y + 0.5 - centre.y));
        // Half of the width 20 at zoom 1. If the indicator were scaled with the layer or the film,
        // this distance would be off at other sizes.
        EXPECT_NEAR(far, 10, 1e-3);
        EXPECT_NEAR(lines[1].vertices[0].x - 0.5, centre.x + 10, 1e-3);
        EXPECT_NEAR(lines[1].vertices[0].y + 0.5, centre.y, 1e-3);
    }
}

// The spline tool's primary colour moves between its panel's well and the
// user defaults (white at first).
TEST_F(ShapeToolTest, ThePrimaryColourMovesBetweenThePanelsWellAndTheDefaults)
{
    auto* tool = use<QVBezierTool>("QVBezierTool");
    ASSERT_NE(tool, nullptr);
    WGColorWell shown;
    // The tool keeps a plain pointer to the well, which is a local of this test. It is taken back
    // below, before the well is destroyed.
    tool->setPrimaryColorWell(&shown);
    tool->updateOptionsView();
    EXPECT_NEAR(shown.color().red, 1.0, 1e-6);
    EXPECT_NEAR(shown.color().blue, 1.0, 1e-6);
    WGColorWell chosen;
    chosen.setColor(ui::Color{0.25, 0.5, 0.75, 1.0});
    // A static function: it writes the colour to the user defaults, and the tool's own well
    // changes only with the next update.
    QVSplineTool::setPrimaryColor(chosen);
    tool->updateOptionsView();
    EXPECT_NEAR(shown.color().red, 0.25, 1e-6);
    EXPECT_NEAR(shown.color().green, 0.5, 1e-6);
    EXPECT_NEAR(shown.color().blue, 0.75, 1e-6);
    tool->setPrimaryColorWell(nullptr);
    tool->updateOptionsView(); // no well: nothing to show
    WGColorWell white;
    white.setColor(ui::Color{1.0, 1.0, 1.0, 1.0});
    // Writes white back, the value the defaults had at the start, because they are shared with
    // whatever uses the tool next.
    QVSplineTool::setPrimaryColor(white);
}

// The width indicator: 128 points around the pointer, narrower across by
// the layer's pixel aspect.
TEST(ShapeToolGeometry, TheWidthIndicatorIsAnEllipseOf128Points)
{
    // Width 8 gives a radius of 4 upwards, and the pixel aspect of 2 halves it across to 2. The
    // walk starts on the right at x = 12 and passes the top at index 32 with y = 24, the left at
    // 64 with x = 8 and the bottom at 96 with y = 16.
    const std::vector<V> points = QVFreeHandSplineTool::widthIndicatorPoints(V(10, 20), 8, 2);
    ASSERT_EQ(points.size(), 128u);
    EXPECT_NEAR(points[0].x, 12, 1e-12);
    EXPECT_NEAR(points[0].y, 20, 1e-12);
    EXPECT_NEAR(points[32].x, 10, 1e-12);
    EXPECT_NEAR(points[32].y, 24, 1e-12);
    EXPECT_NEAR(points[64].x, 8, 1e-12);
    EXPECT_NEAR(points[96].y, 16, 1e-12);
}

} // namespace qvshapetools_test
