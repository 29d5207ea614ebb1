// Edits of a day's work in the real Qt window of samples/hello (a copy of
// its own), under an X server of the test's own, with the mouse and keys:
// a drag of the still on the canvas and two drags of its Opacity slider in
// the inspector are three undo steps, each marking the window's title at
// once and naming the Undo and Redo items after it; Close and the window's
// close button ask about the unsaved changes and follow the answer (Cancel
// keeps everything, Don't Save closes as it is, Save writes and closes);
// Object > Add Opacity Keyframe keys the opacity at the current time, the
// inspector's keyframe button shows it and the saved file holds it. A day
// in small plays it all through the bar's menus and the toolbar, saves,
// quits and reads the file back with the command line.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVProjectHUDCtlr.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Contourkit/QVChannelShape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paneline/QVAnimStatusCell.h>
#include <paneline/QVChanParamControllers.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNAnimController.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtInteraction.h>
#include <ui/Menu.h>
#include <widgetry/WGSlider.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QMenuBar>

#include <array>
#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace undostepswindow_test {

namespace fs = std::filesystem;

class UndoStepsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextToolComponents();
        rt::Interaction::install(&interaction);
    }
    void afterShown() override
    {
        // Saves go to a copy of the sample, never to the sample itself.
        std::string pattern = (fs::temp_directory_path() / "undosteps-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const fs::path sample = fs::path(PLEXA_UI_TEST_DATA_DIR) / "../../../samples/hello";
        fs::copy_file(sample / "hello.plxn", fs::path(folder) / "hello.plxn");
        fs::copy_file(sample / "hello.png", fs::path(folder) / "hello.png");
        path = folder + "/hello.plxn";
        document->setFileURL(path);
        document->setFileType(kQVProjectTypeIdentifier);
        controller->documentResponder()->updateWindowTitle();
        window->willClose = [this] { ++closes; };
        application->setMainMenu(QVMakeMainMenu());
        // The canvas and the undo records work on the application's current
        // document, as the window's activation makes it.
        app.setCurrentDoc(document->getDocument());
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        // The still (hello.png) selected, the inspector on its properties,
        // as --select 10009 --inspector properties opens it.
        still = dynamic_cast<QVElement*>(scene->getNode(10009));
        ASSERT_NE(still, nullptr);
        scene->selectObject(still, false, false);
        QVInspectorModule* inspector = controller->mainInspectorModule();
        ASSERT_NE(inspector, nullptr);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        settle();
        saved = read(path);
    }
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    void TearDown() override
    {
        HelloWindowFixture::TearDown();
        rt::Interaction::install(nullptr);
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int menuBarHeight() const
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        return bar && bar->isVisible() ? bar->height() : 0;
    }
    /// A point of a view in the top-level widget's coordinates.
    QPoint at(const ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menuBarHeight());
    }
    /// The still's centre on the canvas, in the top-level widget's
    /// coordinates, moved by (dx, dy) window points.
    QPoint stillOnCanvas(int dx, int dy) const
    {
        KWRect<double> b(0, 0, -1, -1);
        still->getBounds(&b, *viewer->renderState());
        return onCanvas(*still, b.x + b.width / 2, b.y + b.height / 2) + QPoint(dx, dy);
    }
    /// A point of an element's own plane on the canvas, in the top-level
    /// widget's coordinates.
    QPoint onCanvas(QVTransformNode& element, double x, double y) const
    {
        QVRenderState* state = viewer->renderState();
        KWMatrix44Tmpl<double> w, t;
        viewer->getWorldToView(w);
        element.getTransformMatrix(&t, *state);
        const KWMatrix44Tmpl<double> m = w * t;
        const double ww = m(3, 0) * x + m(3, 1) * y + m(3, 3);
        const double vx = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / ww;
        const double vy = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / ww;
        const double scale = viewer->backingScale();
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        return QPoint(static_cast<int>(std::lround(r.minX() + vx / scale)),
                      static_cast<int>(std::lround(r.maxY() - vy / scale)) + menuBarHeight());
    }
    /// A film point (project pixels from the frame's centre, y up) in the
    /// top-level widget's coordinates.
    QPoint filmOnCanvas(float x, float y) const
    {
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(x, y));
        const double scale = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        return QPoint(static_cast<int>(std::lround(r.minX() + v.x / scale)),
                      static_cast<int>(std::lround(r.maxY() - v.y / scale)) + menuBarHeight());
    }
    void mouseMove(QPoint p, Qt::MouseButtons held)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, held,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    /// A press, three moves and a release, with the loop's passes between
    /// them as a person's drag has.
    void drag(QPoint from, QPoint to)
    {
        mouseMove(from, Qt::NoButton);
        settle();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        settle();
        for (const QPoint& p : {from + (to - from) / 3, from + (to - from) * 2 / 3, to}) {
            mouseMove(p, Qt::LeftButton);
            settle();
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    /// The still dragged on the canvas by (dx, dy) window points from a
    /// point of its body clear of the anchor point's handle.
    void dragStill(int dx, int dy)
    {
        const QPoint from = stillOnCanvas(40, 0);
        drag(from, from + QPoint(dx, dy));
    }
    QVChanDoubleController* opacityRow()
    {
        QVViewControllerGroup* pane = controller->mainInspectorModule()->currentTabController();
        return pane ? dynamic_cast<QVChanDoubleController*>(pane->getControllerForChan(&still->getOpacityChannel()))
                    : nullptr;
    }
    /// The Opacity slider dragged from its knob to `fraction` of its width.
    void dragOpacityTo(double fraction)
    {
        QVChanDoubleController* row = opacityRow();
        ASSERT_NE(row, nullptr);
        WGSlider* slider = row->slider();
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->window(), nullptr) << "the slider is in the window";
        const double y = slider->bounds().height() / 2;
        drag(at(*slider, ui::Point{slider->xForValue(slider->doubleValue()), y}),
             at(*slider, ui::Point{slider->bounds().width() * fraction, y}));
    }
    double opacity() const { return still->getOpacityChannel().getValueAsDouble(scene->getCurrentTime()); }
    double positionX() const
    {
        double x = 0, y = 0, z = 0;
        still->getTranslation(&x, &y, &z, scene->getCurrentTime());
        return x;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, k, modifiers);
        settle();
    }
    /// The title of the main menu's item for command, as the menu shows it
    /// when it opens.
    std::string itemTitle(const std::string& command)
    {
        application->updateMenus();
        ui::MenuItem* item = application->mainMenu()->itemWithCommand(command);
        return item ? item->title() : std::string("(no item for ") + command + ")";
    }
    std::string title() const { return widget->windowTitle().toStdString(); }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    std::size_t nodeCount() const
    {
        std::size_t n = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            ++n;
        return n;
    }
    CMTime frames(std::int32_t n) const { return CMTimeMultiply(scene->getFrameDuration(), n); }
    /// A click on the timeline's ruler where frame n is (the ruler puts a
    /// point on the frame at or before its time plus half a frame).
    void clickRulerAtFrame(std::int32_t n)
    {
        QVTimelineModule* timeline = controller->mainTimelineModule();
        ASSERT_NE(timeline, nullptr);
        QVTimeAxis* axis = timeline->timeAxis();
        ASSERT_NE(axis, nullptr);
        QVTimingCoordinator* coordinator = timeline->timingCoordinator();
        ASSERT_NE(coordinator, nullptr);
        const double seconds = CMTimeGetSeconds(frames(n));
        const double x = seconds / CMTimeGetSeconds(coordinator->getSecondsPerPixel());
        ASSERT_LT(x, axis->bounds().width()) << "frame " << n << " is on the ruler";
        const QPoint p = at(*axis, ui::Point{x, axis->bounds().minY() + axis->bounds().height() / 2});
        mouseMove(p, Qt::NoButton);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, p);
        settle();
        ASSERT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(n)), 0)
            << "the click reached frame " << n << ", not " << CMTimeGetSeconds(scene->getCurrentTime()) << " s";
    }
    /// A click on a segment of the toolbar's shape and text tools (beside
    /// its pop-up's zone when it has one).
    void clickShapeToolSegment(int index)
    {
        QVToolbarSegmentedControl* tools = canvas->shapeToolControl();
        ASSERT_NE(tools, nullptr);
        ASSERT_LT(index, tools->segmentCount());
        ui::Rect segment = tools->rectForSegment(index);
        if (tools->menuForSegment(index))
            segment = ui::Rect(segment.minX(), segment.minY(),
                               segment.width() - QVToolbarSegmentedControl::kMenuZoneWidth, segment.height());
        const QPoint onSegment =
            at(*tools, ui::Point{segment.minX() + segment.width() / 2, segment.minY() + segment.height() / 2});
        mouseMove(onSegment, Qt::NoButton);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, onSegment);
        settle();
    }

    rt::ScriptedInteraction interaction;
    std::string folder;
    std::string path;
    std::string saved;
    int closes = 0;
    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
    QVElement* still = nullptr;
};

TEST_F(UndoStepsWindowTest, ACanvasDragAndTwoOpacityDragsAreThreeStepsEachMarkingTheTitleAtOnce)
{
    EXPECT_EQ(title(), "hello.plxn");
    EXPECT_EQ(itemTitle("undo:"), "Undo");
    const double x0 = positionX();
    const double o0 = opacity();

    dragStill(50, 0);
    EXPECT_NEAR(positionX() - x0, 50.0, 1e-3) << "the drag moves the still";
    EXPECT_EQ(title(), "*hello.plxn") << "the move marks the title with nothing else happening";
    EXPECT_EQ(itemTitle("undo:"), "Undo Move");

    dragOpacityTo(0.5);
    const double o1 = opacity();
    EXPECT_LT(o1, o0 - 0.1);
    EXPECT_EQ(itemTitle("undo:"), "Undo Opacity");
    dragOpacityTo(0.0);
    EXPECT_LT(opacity(), 0.05) << "dragged to the left end";
    shot("undo-steps-edited.png");

    // One Ctrl+Z takes back the last drag only; Redo is named after it.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(opacity(), o1) << "the second opacity drag was one step";
    EXPECT_NEAR(positionX() - x0, 50.0, 1e-3) << "the move stays";
    EXPECT_EQ(itemTitle("undo:"), "Undo Opacity");
    EXPECT_EQ(itemTitle("redo:"), "Redo Opacity");
    EXPECT_EQ(title(), "*hello.plxn");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(opacity(), o0) << "the first opacity drag was one step";
    EXPECT_NEAR(positionX() - x0, 50.0, 1e-3) << "the move stays";
    EXPECT_EQ(itemTitle("undo:"), "Undo Move");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(positionX(), x0, 1e-6);
    EXPECT_EQ(itemTitle("redo:"), "Redo Move");
    EXPECT_EQ(title(), "hello.plxn") << "back where the file stands";
    key(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_NEAR(positionX() - x0, 50.0, 1e-3) << "Redo gives the move again";
    EXPECT_DOUBLE_EQ(opacity(), o0);
    EXPECT_EQ(title(), "*hello.plxn");
}

// Drawing a rectangle and typing a text layer mark the title as soon as the
// input is handled and are undone back to the file as it was.
TEST_F(UndoStepsWindowTest, ADrawnRectangleAndATypedTextMarkTheTitleAtOnce)
{
    struct Case {
        const char* tool;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"QVRectTool", [this] { drag(filmOnCanvas(100, 50), filmOnCanvas(250, 130)); }},
        {"TXTextTool",
         [this] {
             const QPoint at = filmOnCanvas(120, 60);
             mouseMove(at, Qt::NoButton);
             QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
             settle();
             QTest::keyClicks(widget, "Hi");
             settle();
             key(Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_EQ(title(), "hello.plxn");
        const std::size_t nodes = nodeCount();
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID(c.tool), nullptr, true));
        settle();
        c.input();
        EXPECT_GT(nodeCount(), nodes) << "the input made a layer";
        EXPECT_EQ(title(), "*hello.plxn") << "marked with nothing else happening";
        EXPECT_NE(itemTitle("undo:"), "Undo");
        for (int i = 0; i < 10 && document->isDocumentEdited(); ++i)
            key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(nodeCount(), nodes) << "undone back to the file";
        EXPECT_EQ(title(), "hello.plxn");
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        settle();
    }
}

// The save question for each answer, asked by File > Close or by the
// window's close button (the toolkit's close event, as the window manager
// sends it).
struct CloseCase {
    const char* name;
    bool closeButton;
    int answer;
    bool closes;
    bool writes;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class UndoStepsCloseTest : public UndoStepsWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(UndoStepsCloseTest, AMovedStillAsksBeforeTheWindowClosesAndTheAnswerIsFollowed)
{
    const CloseCase& c = GetParam();
    const double x0 = positionX();
    dragStill(40, 0);
    ASSERT_NEAR(positionX() - x0, 40.0, 1e-3);
    ASSERT_EQ(title(), "*hello.plxn");
    const std::size_t asked = interaction.alerts().size();
    interaction.queueAnswer(c.answer);
    if (c.closeButton) {
        widget->close();
        settle();
    } else {
        ui::MenuItem* close = application->mainMenu()->itemWithCommand("performClose:");
        ASSERT_NE(close, nullptr);
        application->updateMenus();
        ASSERT_TRUE(close->isEnabled());
        ASSERT_TRUE(application->sendAction(close->command(), close->target(), close));
        settle();
    }
    ASSERT_EQ(interaction.alerts().size(), asked + 1) << "the question is asked once";
    const rt::Alert& question = interaction.alerts().back();
    EXPECT_EQ(question.title, "Do you want to save the changes made to the document “hello”?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    EXPECT_EQ(closes, c.closes ? 1 : 0);
    EXPECT_EQ(widget->isVisible(), !c.closes);
    const std::string now = read(path);
    if (!c.writes) {
        EXPECT_EQ(now, saved) << "the file keeps what it held";
        EXPECT_NEAR(positionX() - x0, 40.0, 1e-3) << "the move stays in the open document";
        EXPECT_TRUE(document->isDocumentEdited());
        return;
    }
    EXPECT_NE(now, saved);
    EXPECT_FALSE(document->isDocumentEdited());
    // The written file holds the move.
    QVObjCDocument again;
    std::string why;
    ASSERT_TRUE(again.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    auto* reread = dynamic_cast<QVElement*>(again.getDocument()->getScene()->getNode(10009));
    ASSERT_NE(reread, nullptr);
    double x = 0, y = 0, z = 0;
    reread->getTranslation(&x, &y, &z, kCMTimeZero);
    EXPECT_NEAR(x - x0, 40.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Answers, UndoStepsCloseTest,
                         ::testing::Values(CloseCase{"CancelFromTheMenu", false, rt::kAlertSecondButton, false, false},
                                           CloseCase{"CancelFromTheButton", true, rt::kAlertSecondButton, false, false},
                                           CloseCase{"DontSaveFromTheButton", true, rt::kAlertThirdButton, true, false},
                                           CloseCase{"SaveFromTheMenu", false, rt::kAlertFirstButton, true, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(UndoStepsWindowTest, AddOpacityKeyframeKeysTheCurrentTimeShowsTheKeyAndSavesIt)
{
    dragOpacityTo(0.5);
    const double value = opacity();
    QVChannel& channel = still->getOpacityChannel();
    ASSERT_EQ(channel.getNumberOfKeyframes(), 0u);
    canvas->setCurrentTime(frames(30));
    settle();
    EXPECT_EQ(itemTitle("addKeyframeToLastModified:"), "Add Opacity Keyframe");
    ui::MenuItem* add = application->mainMenu()->itemWithCommand("addKeyframeToLastModified:");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    ASSERT_TRUE(application->sendAction(add->command(), add->target(), add));
    settle();
    shot("undo-steps-keyframe.png");

    ASSERT_EQ(channel.getNumberOfKeyframes(), 1u) << "a key on the opacity";
    EXPECT_TRUE(channel.hasKeypointAt(channel.globalToLocalTime(frames(30)))) << "at the current time";
    EXPECT_DOUBLE_EQ(opacity(), value) << "holding the value the still shows";
    EXPECT_EQ(itemTitle("undo:"), "Undo Add Keyframe");
    // The inspector's keyframe button: animated with a key at the current time.
    QVChanDoubleController* row = opacityRow();
    ASSERT_NE(row, nullptr);
    YNAnimController* anim = nullptr;
    for (const auto& child : row->controllers())
        if (auto* found = dynamic_cast<YNAnimController*>(child.get()))
            anim = found;
    ASSERT_NE(anim, nullptr) << "the row has its keyframe button";
    ASSERT_NE(anim->cell(), nullptr);
    EXPECT_EQ(anim->cell()->animState(), 2) << "a key at the current time";

    // Ctrl+S writes it; the file read again holds the key.
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(title(), "hello.plxn");
    QVObjCDocument again;
    std::string why;
    ASSERT_TRUE(again.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    auto* reread = dynamic_cast<QVElement*>(again.getDocument()->getScene()->getNode(10009));
    ASSERT_NE(reread, nullptr);
    QVChannel& kept = reread->getOpacityChannel();
    ASSERT_EQ(kept.getNumberOfKeyframes(), 1u);
    EXPECT_TRUE(kept.hasKeypointAt(kept.globalToLocalTime(frames(30))));
    EXPECT_NEAR(kept.getValueAsDouble(frames(30)), value, 1e-6);

    // Undo takes the key back, the value stays.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(channel.getNumberOfKeyframes(), 0u);
    EXPECT_DOUBLE_EQ(opacity(), value);
}

// A point of a drawn path moved on the canvas with the edit-points control:
// Object > Add Keyframe is titled after the point, as the inspector's row of
// the point reads ("Add Vertex 3 Keyframe"), never after the coordinate's
// own channel ("Vertex"), and keys that point at the current time. Dragging
// one of a point's tangent handles is the user's edit of that point as much
// as dragging the point itself: the step is named, the title marked, and
// Add Keyframe is titled after the point whose handle moved.
TEST_F(UndoStepsWindowTest, AddKeyframeAfterAPointsDragIsTitledAfterThePoint)
{
    struct Case {
        const char* what;
        std::size_t vertex;
        bool tangent; // the point's output handle, else the point itself
        const char* addTitle;
        const char* shotName;
        float left; // the path's left edge on the film, clear of the paths before
    };
    const Case cases[] = {
        {"the third point", 2, false, "Add Vertex 3 Keyframe", "undo-steps-point-keyframe.png", -120},
        {"the second point's output handle", 1, true, "Add Vertex 2 Keyframe", "undo-steps-tangent-keyframe.png", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->clearSelection();
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVBezierTool"), nullptr, true));
        canvas->setCurrentTime(frames(0));
        settle();
        const QPoint corners[] = {filmOnCanvas(c.left, 60), filmOnCanvas(c.left + 120, 60),
                                  filmOnCanvas(c.left + 120, -60), filmOnCanvas(c.left, -60)};
        auto clickAt = [&](QPoint p) {
            mouseMove(p, Qt::NoButton);
            settle();
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, p);
            settle();
        };
        for (const QPoint& p : corners)
            clickAt(p);
        clickAt(corners[0]);
        auto* path = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
        ASSERT_NE(path, nullptr) << "the clicks drew a path";
        ASSERT_EQ(path->getNumberOfVertices(), 4u);
        ASSERT_TRUE(path->useTangents()) << "a Bézier path has tangent handles";
        // The edit tool with the points control.
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        canvas->setCurrentOSCClass(QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent"));
        viewer->updateOnScreenControls();
        settle();
        bool points = false;
        for (const auto& control : viewer->onScreenControls())
            points = points || dynamic_cast<QVRotoshapeOnscreenControl*>(control) != nullptr;
        ASSERT_TRUE(points) << "the points control is on the canvas";
        canvas->setCurrentTime(frames(20));
        settle();
        const CMTime now = scene->getCurrentTime();
        QVChannelShape& outline = path->getOutlineChannel();
        // The clicks made corners: the handle to drag is pulled out first
        // (40 to the left of its point, inside the path, clear of the points).
        if (c.tangent) {
            outline.setOutputTangent(c.vertex, now, -40, 0);
            settle();
        }
        // The saved state, so that the drag alone marks the title.
        document->updateChangeCount(rt::Document::Change::cleared);
        controller->documentResponder()->updateWindowTitle();
        settle();
        ASSERT_EQ(title(), "hello.plxn");
        double x0 = 0, y0 = 0, tx0 = 0, ty0 = 0;
        outline.getVertexValue(c.vertex, now, x0, y0);
        outline.getOutputTangent(c.vertex, now, tx0, ty0);
        // Dragged 30 points right (the point) or up (the handle).
        const QPoint from = c.tangent ? onCanvas(*path, x0 + tx0, y0 + ty0) : onCanvas(*path, x0, y0);
        drag(from, from + (c.tangent ? QPoint(0, -30) : QPoint(30, 0)));
        shot(c.shotName);
        double x1 = 0, y1 = 0, tx1 = 0, ty1 = 0;
        outline.getVertexValue(c.vertex, now, x1, y1);
        outline.getOutputTangent(c.vertex, now, tx1, ty1);
        if (c.tangent) {
            // The handle's end follows the pointer: 30 up, as far across as before.
            EXPECT_NEAR(ty1 - ty0, 30.0, 1.0) << "the drag turned the handle";
            EXPECT_NEAR(tx1, tx0, 1.0);
            EXPECT_NEAR(x1, x0, 1e-9) << "and left the point where it was";
            EXPECT_NEAR(y1, y0, 1e-9);
        } else {
            ASSERT_GT(x1 - x0, 5.0) << "the drag moved the point";
        }
        EXPECT_EQ(title(), "*hello.plxn") << "the drag marks the title";
        EXPECT_EQ(itemTitle("undo:"), "Undo Change Shape");

        EXPECT_EQ(itemTitle("addKeyframeToLastModified:"), c.addTitle);
        ui::MenuItem* add = application->mainMenu()->itemWithCommand("addKeyframeToLastModified:");
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(add->isEnabled());
        ASSERT_TRUE(application->sendAction(add->command(), add->target(), add));
        settle();
        for (bool y : {false, true}) {
            QVChannel* value = path->getVertexFolder(c.vertex, y)->getValueChannel();
            EXPECT_TRUE(value->hasKeypointAt(value->globalToLocalTime(frames(20)))) << "the point keyed at frame 20";
        }
    }
}

/// What `plexa ARGS` prints (standard error too), with its exit status.
std::string plexaSays(const std::string& args, int& status)
{
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// A user's day in small, with the pointer and the keys: the Title chosen on
// the canvas (its picture) and dragged, its opacity changed in the inspector and undone
// and redone, two opacity keyframes through Object > Add Opacity Keyframe at
// frames 30 and 60 reached on the timeline's ruler, a rectangle drawn with
// the toolbar's tool, a text layer typed with the toolbar's text tool, File > Save
// and File > Quit through the bar; the saved file, read by the command line,
// holds all of it.
TEST_F(UndoStepsWindowTest, AUsersDayInSmallIsSavedThroughTheMenusAndReadBackWhole)
{
    // File > Quit asks the window to close, as the application does.
    application->addCommand("terminate:", [this](void*) { window->performClose(); });
    // The Title's picture (hello.png, the still inside the Title layer) is
    // what the canvas shows of it: a click there selects it and the
    // inspector shows it.
    scene->clearSelection();
    document->getDocument()->postNotification(0x20);
    settle();
    ASSERT_FALSE(still->isSelected());
    mouseMove(stillOnCanvas(40, 0), Qt::NoButton);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, stillOnCanvas(40, 0));
    settle();
    ASSERT_TRUE(still->isSelected()) << "the click on the canvas selects the Title's picture";
    shot("day-1-selected.png");

    // Dragged on the canvas.
    const double x0 = positionX();
    dragStill(60, 0);
    const double moved = positionX() - x0;
    EXPECT_NEAR(moved, 60.0, 1e-3) << "the drag moves the Title";
    EXPECT_EQ(itemTitle("undo:"), "Undo Move");
    shot("day-2-moved.png");

    // Its opacity in the inspector; one Undo gives back the opacity only.
    const double o0 = opacity();
    dragOpacityTo(0.5);
    const double o1 = opacity();
    ASSERT_LT(o1, o0 - 0.1) << "the slider changes the Title's opacity";
    shot("day-3-opacity.png");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(opacity(), o0) << "Undo takes back the opacity";
    EXPECT_NEAR(positionX() - x0, moved, 1e-6) << "and only the opacity";
    key(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(opacity(), o1) << "Redo gives it again";

    // Keyframes at 30 and 60 through the bar's Object menu, the second with
    // another opacity.
    // The frames are reached with a click on the timeline's ruler.
    QVChannel& channel = still->getOpacityChannel();
    std::string why;
    ASSERT_NO_FATAL_FAILURE(clickRulerAtFrame(30));
    ASSERT_TRUE(ui::qt::chooseFromMenuBar(*window, "Object/Add Opacity Keyframe", why)) << why;
    settle();
    ASSERT_NO_FATAL_FAILURE(clickRulerAtFrame(60));
    ASSERT_TRUE(ui::qt::chooseFromMenuBar(*window, "Object/Add Opacity Keyframe", why)) << why;
    settle();
    dragOpacityTo(0.2);
    shot("day-4-keyframes.png");
    ASSERT_EQ(channel.getNumberOfKeyframes(), 2u);
    const double at30 = channel.getValueAsDouble(frames(30)), at60 = channel.getValueAsDouble(frames(60));
    EXPECT_NEAR(at30, o1, 1e-6);
    EXPECT_LT(at60, at30 - 0.1) << "the key at 60 holds the new value";

    // A rectangle with the toolbar's rectangle tool.
    const std::size_t shapes = [&] {
        std::size_t n = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            n += dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it)) != nullptr;
        return n;
    }();
    ASSERT_NO_FATAL_FAILURE(clickShapeToolSegment(0));
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    ASSERT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVRectTool"));
    drag(filmOnCanvas(100, -200), filmOnCanvas(250, -120));
    std::size_t shapesNow = 0;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        shapesNow += dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it)) != nullptr;
    EXPECT_EQ(shapesNow, shapes + 1) << "the drag drew a rectangle; undo: " << itemTitle("undo:") << " nodes " << nodeCount();
    shot("day-5-rectangle.png");

    // A text layer typed with the toolbar's text tool.
    const std::size_t nodes = nodeCount();
    ASSERT_NO_FATAL_FAILURE(clickShapeToolSegment(3));
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    ASSERT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("TXTextTool"));
    const QPoint textAt = filmOnCanvas(150, -180);
    mouseMove(textAt, Qt::NoButton);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, textAt);
    settle();
    QTest::keyClicks(widget, "Day");
    settle();
    key(Qt::Key_Escape);
    EXPECT_GT(nodeCount(), nodes) << "the click and the keys made a text layer";
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    settle();
    shot("day-6-text.png");

    // File > Save, then File > Quit: no question (nothing unsaved), the
    // window closes.
    ASSERT_EQ(title(), "*hello.plxn");
    ASSERT_TRUE(ui::qt::chooseFromMenuBar(*window, "File/Save", why)) << why;
    settle();
    EXPECT_EQ(title(), "hello.plxn") << "saved";
    const std::size_t asked = interaction.alerts().size();
    ASSERT_TRUE(ui::qt::chooseFromMenuBar(*window, "File/Quit", why)) << why;
    settle();
    EXPECT_EQ(interaction.alerts().size(), asked) << "a saved project quits without a question";
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(widget->isVisible());

    // Reopened by the command line: the moved Title, its animated opacity,
    // the rectangle and the text.
    int status = 0;
    const std::string info = plexaSays("info '" + path + "'", status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Day"), std::string::npos) << "the typed text: " << info;
    EXPECT_NE(info.find("Rectangle"), std::string::npos) << "the drawn rectangle: " << info;
    const std::string x = plexaSays("values '" + path + "' 10009 Properties/Transform/Position/X --from 0 --to 0 --json", status);
    ASSERT_EQ(status, 0) << x;
    const std::string opacities =
        plexaSays("values '" + path + "' 10009 Properties/Blending/Opacity --from 30 --to 60 --json", status);
    ASSERT_EQ(status, 0) << opacities;
    QVObjCDocument again;
    ASSERT_TRUE(again.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    auto* reread = dynamic_cast<QVElement*>(again.getDocument()->getScene()->getNode(10009));
    ASSERT_NE(reread, nullptr);
    double rx = 0, ry = 0, rz = 0;
    reread->getTranslation(&rx, &ry, &rz, kCMTimeZero);
    EXPECT_NEAR(rx - x0, moved, 1e-3) << x;
    QVChannel& kept = reread->getOpacityChannel();
    EXPECT_EQ(kept.getNumberOfKeyframes(), 2u) << opacities;
    EXPECT_NEAR(kept.getValueAsDouble(frames(30)), at30, 1e-6) << opacities;
    EXPECT_NEAR(kept.getValueAsDouble(frames(60)), at60, 1e-6) << opacities;
}

// The project HUD's background well, clicked in its window, opens the
// toolkit's colour dialog on the background. A drag across the dialog's
// colour field recolours the canvas at every move and is one undo step:
// one Ctrl+Z puts hello's background back. A colour set in the dialog is
// another step; the HUD closed while the dialog is up leaves it editing
// nothing.
TEST_F(UndoStepsWindowTest, TheProjectHUDsWellDraggedInTheColourDialogRecoloursTheCanvasAsOneStep)
{
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    // The fixture's answers come back whatever happens below (after the
    // HUD, before the dialogs go).
    struct Restore {
        rt::Interaction* scripted;
        ~Restore() { rt::Interaction::install(scripted); }
    } restore{&interaction};
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : *scene)
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    auto hud = QVHUDController::make<QVProjectHUDCtlr>({project});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVColorWell* well = hud->colorWell();
    ASSERT_NE(well, nullptr);
    const ui::Rect row = hud->view()->frame();
    ui::Window hudWindow(*application, ui::Rect(900, 40, row.width(), row.height()));
    hudWindow.setBackgroundColor(ui::Color::white(0.18));
    hudWindow.setContentView(hud->view());
    hudWindow.makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(hudWindow));
    QWidget* hudWidget = ui::qt::widgetOf(hudWindow);
    ASSERT_NE(hudWidget, nullptr);

    // A point of the frame's background between the two stills, in the
    // window's picture.
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const int left = static_cast<int>(v.minX() + v.width() / 2 + 40);
    const int top = static_cast<int>(v.minY() + v.height() / 4);
    auto corner = [&] {
        for (int i = 0; i < 4; ++i)
            settle();
        widget->repaint();
        ui::qt::processEvents();
        EXPECT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image shot = ui::qt::grabWindow(*window);
        const std::uint8_t* px = shot.row(top) + 4 * left;
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    const KWColor hello = scene->getSettings().backgroundColor;
    const std::array<int, 3> before = corner();
    shot("colour-dialog-before.png");
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(hudWindow), std::string(dir) + "/colour-dialog-hud.png");
    EXPECT_NEAR(before[0], 26, 3);
    EXPECT_NEAR(before[2], 77, 3);
    document->undoManager()->closeEventGroup();

    const ui::Rect w = well->convertRectToWindow(well->bounds());
    QMenuBar* hudBar = ui::qt::menuBarOf(hudWindow);
    const int hudBarHeight = hudBar && hudBar->isVisible() ? hudBar->height() : 0;
    QTest::mouseClick(hudWidget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(w.minX() + w.width() / 2),
                             static_cast<int>(w.minY() + w.height() / 2) + hudBarHeight));
    settle();
    EXPECT_TRUE(well->isActive());
    QColorDialog* dialog = dialogs.colorDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible()) << "the click opened the colour dialog";
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel)) << "the HUD's well shows no alpha";
    EXPECT_NEAR(dialog->currentColor().blueF(), hello.getBlue(), 0.01) << "on the project's background";
    QWidget* field = nullptr;
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()).endsWith("QColorPicker"))
            field = child;
    ASSERT_NE(field, nullptr) << "the dialog's hue and saturation field";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // A drag from the field's left (red) edge along its top (full
    // saturation) towards the purples: four colours, one step.
    const int y = 2;
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    settle();
    for (int x : {field->width() / 40, field->width() / 30, field->width() / 20}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), field->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &move);
        settle();
    }
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() / 20, y));
    settle();
    const QColor dragged = dialog->currentColor();
    EXPECT_GT(dragged.redF(), dragged.blueF() + 0.1) << "a warm colour from the field's left";
    float r = 0, g = 0, b = 0;
    scene->getSettings().backgroundColor.getRGB(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), r, g,
                                                b);
    EXPECT_NEAR(r, dragged.redF(), 0.01);
    EXPECT_NEAR(g, dragged.greenF(), 0.01);
    EXPECT_NEAR(b, dragged.blueF(), 0.01);
    const std::array<int, 3> afterDrag = corner();
    EXPECT_NEAR(afterDrag[0], dragged.red(), 3);
    EXPECT_NEAR(afterDrag[1], dragged.green(), 3);
    EXPECT_NEAR(afterDrag[2], dragged.blue(), 3);
    shot("colour-dialog-drag.png");
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        dialog->grab().save(QString::fromStdString(std::string(dir) + "/colour-dialog.png"));

    window->makeKeyAndOrderFront();
    settle();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(scene->getSettings().backgroundColor.getRed(), hello.getRed(), 1e-5) << "the drag was one step";
    EXPECT_NEAR(scene->getSettings().backgroundColor.getBlue(), hello.getBlue(), 1e-5);
    const std::array<int, 3> undone = corner();
    EXPECT_NEAR(undone[0], 26, 3);
    EXPECT_NEAR(undone[2], 77, 3);
    shot("colour-dialog-undone.png");

    // A colour set in the dialog as it stands (its own API) is a step too.
    dialog->setCurrentColor(QColor(255, 0, 0));
    settle();
    const std::array<int, 3> red = corner();
    EXPECT_GE(red[0], 250);
    EXPECT_LE(red[2], 5);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(scene->getSettings().backgroundColor.getRed(), hello.getRed(), 1e-5);

    // Closed, the HUD leaves the dialog up with nothing to edit.
    hud.reset();
    EXPECT_EQ(dialogs.colorPanelOwner(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->setCurrentColor(QColor(0, 255, 0));
    settle();
    EXPECT_NEAR(scene->getSettings().backgroundColor.getRed(), hello.getRed(), 1e-5);
    dialogs.closeColorPanel();
    EXPECT_FALSE(dialog->isVisible());
    hudWindow.orderOut();
}

// The still's drop-shadow colour row in the inspector, clicked, opens the
// colour dialog on the shadow's colour. A colour chosen there is the row's;
// Ctrl+Z in the project window puts the colour before it back, and the
// dialog, still open on the row, shows that colour at once: no undo step
// of its own, the redo kept, nothing sent back to the shadow.
TEST_F(UndoStepsWindowTest, TheColourDialogOnAnInspectorRowShowsTheColourUndoPutsBack)
{
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    struct Restore {
        rt::Interaction* scripted;
        ~Restore() { rt::Interaction::install(scripted); }
    } restore{&interaction};
    QVChannelColorNoAlpha& shadow = still->getDropShadowColorChannel();
    QVViewControllerGroup* pane = controller->mainInspectorModule()->currentTabController();
    ASSERT_NE(pane, nullptr);
    // The drop-shadow folder opened, so that its colour row shows.
    if (auto* folder = dynamic_cast<QVChanFolderController*>(pane->getControllerForChan(&still->getDropShadowFolder()))) {
        if (folder->isCollapsed())
            folder->collapse(false);
    }
    settle();
    auto* row = dynamic_cast<QVChanColorController*>(pane->getControllerForChan(&shadow));
    ASSERT_NE(row, nullptr) << "the inspector shows the shadow's colour";
    QVColorWell* well = row->colorWell();
    ASSERT_NE(well, nullptr);
    ASSERT_NE(well->window(), nullptr);
    // A blue shadow first (a step of its own), the colour Ctrl+Z comes back to.
    well->takeColor(ui::Color::rgb(0.2, 0.45, 0.8, 1));
    settle();
    const KWColor before = shadow.getColor(scene->getCurrentTime());
    ASSERT_NEAR(before.getBlue(), 0.8, 1e-3);
    document->undoManager()->closeEventGroup();
    const ui::Rect w = well->convertRectToWindow(well->bounds());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(w.minX() + w.width() / 2),
                             static_cast<int>(w.minY() + w.height() / 2) + menuBarHeight()));
    settle();
    ASSERT_TRUE(well->isActive()) << "the click reached the row's well";
    QColorDialog* dialog = dialogs.colorDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_NEAR(dialog->currentColor().redF(), before.getRed(), 0.01);

    // A colour chosen in the dialog (as typed into its fields).
    dialog->setCurrentColor(QColor(230, 120, 20));
    settle();
    EXPECT_NEAR(shadow.getColor(scene->getCurrentTime()).getRed(), 230 / 255.0, 0.01);
    document->undoManager()->closeEventGroup();
    const std::size_t steps = document->undoManager()->undoCount();

    window->makeKeyAndOrderFront();
    settle();
    key(Qt::Key_Z, Qt::ControlModifier);
    settle();
    document->undoManager()->closeEventGroup();
    EXPECT_NEAR(shadow.getColor(scene->getCurrentTime()).getRed(), before.getRed(), 1e-5);
    EXPECT_TRUE(well->isActive()) << "the dialog stays on the row";
    EXPECT_EQ(dialogs.colorPanelOwner(), well);
    const QColor shown = dialog->currentColor();
    EXPECT_NEAR(shown.redF(), before.getRed(), 0.01) << "the dialog shows the undone colour";
    EXPECT_NEAR(shown.greenF(), before.getGreen(), 0.01);
    EXPECT_NEAR(shown.blueF(), before.getBlue(), 0.01);
    EXPECT_EQ(document->undoManager()->undoCount(), steps - 1) << "showing it is no step";
    EXPECT_TRUE(document->undoManager()->canRedo()) << "nothing changed the shadow again";
    EXPECT_NEAR(shadow.getColor(scene->getCurrentTime()).getRed(), before.getRed(), 1e-5);
    shot("colour-dialog-row-undone.png");
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        dialog->grab().save(QString::fromStdString(std::string(dir) + "/colour-dialog-row-undone.png.dialog.png"));
    dialogs.closeColorPanel();
    EXPECT_FALSE(well->isActive());
}

} // namespace undostepswindow_test
