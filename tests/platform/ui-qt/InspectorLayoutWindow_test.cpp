// The inspector and the HUD in project windows 1280 and 1600 points wide,
// with samples/hello's still selected: the library and inspector column
// takes its share of the window (never less than its smallest width) and
// the pane's rows take the column's width, so that no number field cuts
// its value (the text shown is the value's whole text and fits the field);
// a label that does not fit holds its whole name in its tool tip; the HUD's
// rows carry their labels; a value typed into the opacity field after a
// double click on the field or on its slider, ended with Return, is applied
// as one undo step; and the inspector column against its golden image at
// each width. The keyframe editor shown under the timeline gets room of its
// own, its top edge a divider the user drags.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"
#include "support/StoredHUDPlace.h"
#include "support/WindowPictures.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannel.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <ui-offscreen/Offscreen.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace inspectorlayoutwindow_test {

/// Every controller at or below `c`, depth first.
void collect(QVViewController* c, std::vector<QVViewController*>& out)
{
    if (!c)
        return;
    out.push_back(c);
    for (const auto& child : c->controllers())
        collect(child.get(), out);
}

/// Whether the view is drawn in its window (in one, and neither it nor a
/// view above it hidden).
bool isShown(const ui::View* view) { return view && view->window() && !view->isHiddenOrHasHiddenAncestor(); }

class InspectorLayoutWindowTest : public uitest::HelloWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    InspectorLayoutWindowTest() { windowSize = ui::Size{static_cast<double>(GetParam()), 800}; }
    static void SetUpTestSuite() { startXvfb("1920x1200"); }
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void afterShown() override
    {
        // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar.
        application->setMainMenu(QVMakeMainMenu());
    }
    void beforeClosing() override { hud.reset(); }

    /// The still selected and the inspector in front on its properties.
    QVInspectorModule* openOn(std::uint32_t id)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(scene->getNode(id), false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
        settle();
        (void)ui::qt::waitUntilDrawn(*window);
        settle();
        return inspector;
    }
    /// The process's HUD, shown, over the timing area clear of the column.
    void showHUD()
    {
        hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
        hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 500);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 640));
        hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
        QVHUDManager::Environment env;
        env.clock = [this] { return loop.now(); };
        hud->setEnvironment(env);
        hud->documentChanged(document->getDocument());
        document->getDocument()->postNotification(0x20);
        loop.runUntilIdle();
        loop.advance(1.0);
        settle();
    }
    /// The centre of `r` of `view` as the window's widget counts it (below
    /// the menu bar).
    QPoint pointOn(const ui::View& view, const ui::Rect& r) const
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int top = bar && bar->isVisible() ? bar->height() : 0;
        const QPoint p = centreOf(view, r);
        return QPoint(p.x(), p.y() + top);
    }
    std::string widthName() const { return std::to_string(GetParam()); }
    ui::Image grab(const std::string& name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(dir) + "/" + name);
        return grabbed;
    }
    /// The column's rectangle in the window.
    ui::Rect columnRect() const
    {
        ui::View* column = controller->mainLibraryInspectorContainerModule()->view().get();
        return column->convertRectToWindow(column->bounds());
    }

    rt::UserDefaults hudDefaults{""};
    std::unique_ptr<QVHUDManager> hud;
};

TEST_P(InspectorLayoutWindowTest, TheColumnTakesItsShareAndNoFieldCutsItsValue)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    QVViewControllerGroup* tab = inspector->currentTabController();
    ASSERT_NE(tab, nullptr);
    grab("inspector-layout-" + widthName() + ".png");

    // 30 % of the window, never below the column's 399 points.
    const ui::Rect column = columnRect();
    const double share = std::floor(GetParam() * 0.3 + 0.5);
    EXPECT_EQ(column.width(), std::max(399.0, share));
    EXPECT_EQ(column.maxX(), windowSize.width) << "the column stands at the window's right edge";
    // The pane follows: its rows reach across the column, less its margins.
    ASSERT_NE(tab->view(), nullptr);
    const ui::Rect pane = tab->view()->convertRectToWindow(tab->view()->bounds());
    EXPECT_GE(pane.width(), column.width() - 2);

    std::vector<QVViewController*> all;
    collect(tab, all);
    int fields = 0, labels = 0, tipped = 0;
    for (QVViewController* c : all) {
        if (auto* number = dynamic_cast<QVChanDoubleController*>(c); number && isShown(number->field())) {
            WGTextField* field = number->field();
            auto* channel = dynamic_cast<QVChannel*>(number->channel());
            ASSERT_NE(channel, nullptr);
            ++fields;
            // The text shown is the value's whole text, and it fits.
            const std::string whole =
                number->formatter()->stringForValue(channel->getValueAsDouble(scene->getCurrentTime()) + number->valueBias());
            EXPECT_EQ(field->stringValue(), whole) << channel->getName().toUTF8();
            EXPECT_LE(field->fittingSize(1e9).width, field->frame().width() + 0.5)
                << channel->getName().toUTF8() << " shows \"" << whole << "\" in " << field->frame().width() << " points";
            const ui::Rect inWindow = field->convertRectToWindow(field->bounds());
            EXPECT_LE(inWindow.maxX(), column.maxX()) << channel->getName().toUTF8() << " stands inside the column";
        }
        if (auto* label = dynamic_cast<QVChanLabelController*>(c)) {
            QVLabelText* text = label->labelText();
            if (!isShown(text) || text->stringValue().empty())
                continue;
            ++labels;
            if (text->fittingSize(1e9).width > text->frame().width() + 0.5) {
                ++tipped;
                EXPECT_EQ(text->toolTip(), text->stringValue()) << "a cut label holds its whole name";
            } else {
                EXPECT_EQ(text->toolTip(), "") << text->stringValue();
            }
        }
    }
    EXPECT_GE(fields, 12) << "position, rotation, scale, shear, anchor point and opacity";
    EXPECT_GE(labels, 14) << "the rows' and the folders' labels";
    if (GetParam() >= 1600) {
        EXPECT_EQ(tipped, 0) << "at 1600 points every label fits";
    }
}

/// Every shown row of a HUD with a channel carries its label, showing the
/// channel's name; answers how many rows there were.
int expectLabelledRows(QVAutoHUDController& shown)
{
    std::vector<QVViewController*> all;
    collect(shown.viewController(), all);
    int rows = 0;
    for (QVViewController* c : all) {
        auto* row = dynamic_cast<QVLabeledParamController*>(c);
        if (!row || !row->channel() || !isShown(row->view()) || row->isLabelHidden())
            continue;
        QVLabelText* text = row->labelController() ? row->labelController()->labelText() : nullptr;
        EXPECT_NE(text, nullptr) << row->channel()->getName().toUTF8() << " has a label";
        if (!text)
            continue;
        EXPECT_TRUE(isShown(text)) << row->channel()->getName().toUTF8();
        EXPECT_EQ(text->stringValue(), row->labelController()->labelTextForChannel(row->channel()).toUTF8());
        EXPECT_FALSE(text->stringValue().empty());
        ++rows;
    }
    return rows;
}

TEST_P(InspectorLayoutWindowTest, TheHUDsRowsCarryTheirLabels)
{
    ASSERT_NE(openOn(10009), nullptr);
    showHUD();
    auto* layerHUD = dynamic_cast<QVLayerHUDController*>(hud->currentController());
    ASSERT_NE(layerHUD, nullptr) << "the still's HUD";
    EXPECT_GE(expectLabelledRows(*layerHUD), 2) << "opacity and blend mode at least";
}

/// The same window on samples/render/shapes.plxn.
class ShapeLayoutWindowTest : public InspectorLayoutWindowTest {
protected:
    std::string projectFile() const override { return "samples/render/shapes.plxn"; }
};

TEST_P(ShapeLayoutWindowTest, TheShapesHUDRowsCarryTheirLabels)
{
    ASSERT_NE(openOn(10008), nullptr) << "the triangle outline";
    showHUD();
    grab("shape-hud-" + widthName() + ".png");
    auto* shapeHUD = dynamic_cast<QVAutoHUDController*>(hud->currentController());
    ASSERT_NE(shapeHUD, nullptr) << "the shape's HUD";
    EXPECT_GE(expectLabelledRows(*shapeHUD), 2);
}

TEST_P(InspectorLayoutWindowTest, AValueTypedIntoTheOpacityFieldIsOneUndoStep)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    auto* still = dynamic_cast<QVElement*>(scene->getNode(10009));
    ASSERT_NE(still, nullptr);
    auto* row = dynamic_cast<QVChanDoubleController*>(
        inspector->currentTabController()->getControllerForChan(&still->getOpacityChannel()));
    ASSERT_NE(row, nullptr) << "the opacity row";
    ASSERT_NE(row->slider(), nullptr) << "a slider with its field";
    WGTextField* field = row->field();
    ASSERT_TRUE(isShown(field));
    const CMTime t = scene->getCurrentTime();
    const double before = still->getOpacityChannel().getValueAsDouble(t);
    ASSERT_NE(before, 0.4);

    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pointOn(*field, field->bounds()));
    settle();
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(field)) << "the double click puts the field in edit";
    QTest::keyClicks(widget, "40");
    EXPECT_TRUE(field->isEditing());
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_NEAR(still->getOpacityChannel().getValueAsDouble(t), 0.4, 1e-9);
    EXPECT_EQ(row->displayedValue(), row->formatter()->stringForValue(0.4));
    EXPECT_NEAR(row->slider()->doubleValue(), 0.4, 1e-9) << "the slider follows";

    // One step: Ctrl+Z brings the first value back.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(t), before);

    // A double click on the slider itself puts the field in edit (its first
    // press moves the knob, a step of its own).
    WGSlider* slider = row->slider();
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier,
                       pointOn(*slider, ui::Rect(slider->xForValue(0.5), slider->bounds().height() / 2, 0, 0)));
    settle();
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(field)) << "the slider's double click";
    const double pressed = still->getOpacityChannel().getValueAsDouble(t);
    QTest::keyClicks(widget, "25");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_NEAR(still->getOpacityChannel().getValueAsDouble(t), 0.25, 1e-9);
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(t), pressed) << "the typed value was one step";
}

TEST_P(InspectorLayoutWindowTest, TheInspectorColumnMatchesItsGolden)
{
    ASSERT_NE(openOn(10009), nullptr);
    // The pointer away from the canvas and the column.
    QTest::mouseMove(widget, QPoint(150, 450));
    for (int i = 0; i < 5; ++i)
        ui::qt::processEvents();
    (void)ui::qt::waitUntilDrawn(*window);
    const ui::Image shot = grab("inspector-column-" + widthName() + ".png");
    ASSERT_EQ(shot.pixelWidth(), GetParam());
    const ui::Rect column = columnRect();
    plexa::test::expectGoldenImage(
        plexa::test::crop(shot, int(column.minX()), int(column.minY()), int(column.maxX()), int(column.maxY())),
        std::string(PLEXA_UI_TEST_DATA_DIR "/inspector-column-") + widthName() + ".png",
        "the inspector column at " + widthName() + " points");
}

/// The keyframe editor shown under the timeline (View ▸ Show Curve Editor)
/// in the 1280 × 800 window.
class CurveEditorRoomWindowTest : public uitest::HelloWindowFixture {
protected:
    static ui::Rect rectOf(WGViewModule& module) { return module.view()->convertRectToWindow(module.view()->bounds()); }
    void grab(const std::string& name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
};

/// Drags the edge `divider` of `container` by `dy` points in four moves.
void dragDivider(QWidget* widget, WGContainerModule& container, const WGContainerModule::Divider& divider, int dy)
{
    const ui::Point on =
        container.view()->convertToWindow(ui::Point{divider.grabRect.minX() + divider.grabRect.width() / 2, divider.position});
    const QPoint from(static_cast<int>(on.x), static_cast<int>(on.y));
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + QPoint(0, dy * i / 4);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
}

/// The divider over the edge of the item of `module` in `container`.
const WGContainerModule::Divider* dividerOf(WGContainerModule& container, const WGViewModule& module)
{
    for (const WGContainerModule::Divider& d : container.dividers())
        if (d.node == container.nodeOfItemWithIdentifier(module.identifier()))
            return &d;
    return nullptr;
}

TEST_F(CurveEditorRoomWindowTest, TheKeyframeEditorOpensWithRoomOfItsOwnAndItsTopEdgeDrags)
{
    QVCurveEditorModule* curves = controller->mainCurveEditorModule();
    QVTimelineModule* timeline = controller->mainTimelineModule();
    QVMainTimingModule* timing = controller->mainTimingModule();
    QVTimelineCurveEditorModule* stack = controller->mainTimelineCurveEditorModule();
    WGContainerModule* root = controller->mainContainerModule();
    ASSERT_TRUE(curves && timeline && timing && stack && root);
    ASSERT_FALSE(curves->isVisible());
    const double areaFirst = rectOf(*timing).height();
    EXPECT_EQ(areaFirst, 250);

    // The timing area's top edge is a divider: 40 points up, the area is
    // 40 points taller.
    const WGContainerModule::Divider* top = dividerOf(*root, *timing);
    ASSERT_NE(top, nullptr) << "a divider over the timing area's top edge";
    ASSERT_FALSE(top->vertical);
    dragDivider(widget, *root, *top, -40);
    settle();
    EXPECT_EQ(rectOf(*timing).height(), areaFirst + 40);

    // Shown, the editor has 220 points of its own; the timing area grew as
    // far as the canvas row keeps the layer pane's 360 points.
    controller->documentResponder()->toggleCurveEditor();
    settle();
    ASSERT_TRUE(curves->isVisible());
    EXPECT_EQ(rectOf(*curves).height(), 220);
    const double area = rectOf(*timing).height();
    EXPECT_EQ(area, 800 - 30 - 360);
    EXPECT_GE(rectOf(*timeline).height(), 150) << "the timeline keeps rows to work with";
    grab("curve-editor-room.png");

    // The editor's top edge is a divider: 40 points up, the editor is 260
    // points high and the timeline 40 lower.
    const double timelineShown = rectOf(*timeline).height();
    const WGContainerModule::Divider* edge = dividerOf(*stack, *curves);
    ASSERT_NE(edge, nullptr) << "a divider over the editor's top edge";
    dragDivider(widget, *stack, *edge, -40);
    settle();
    EXPECT_EQ(rectOf(*curves).height(), 260);
    EXPECT_EQ(rectOf(*timeline).height(), timelineShown - 40);

    // Hidden again, the timing area gives the editor's height back.
    controller->documentResponder()->toggleCurveEditor();
    settle();
    EXPECT_FALSE(curves->isVisible());
    EXPECT_EQ(rectOf(*timing).height(), std::max(250.0, area - 260));
}

INSTANTIATE_TEST_SUITE_P(Widths, InspectorLayoutWindowTest, ::testing::Values(1280, 1600),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Widths, ShapeLayoutWindowTest, ::testing::Values(1280),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace inspectorlayoutwindow_test
