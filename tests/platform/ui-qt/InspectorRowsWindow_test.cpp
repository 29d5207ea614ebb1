// The inspector's rows in the real window, driven with the mouse and keys
// as `plexa open samples/hello/hello.plxn --select 10009 --inspector
// properties` shows them: dragging the still's Opacity slider fades it in
// the canvas and Ctrl+Z brings the first picture back; typing 25 in
// Position X moves it; a blend mode chosen from the pop-up and the drop
// shadow ticked change the canvas; an opened folder stays open after
// Ctrl+S and reading the project again. The properties pane matches its
// window golden. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"


#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <widgetry/WGImageView.h>
#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShape.h>
#include <paneline/QVFolderGroupController.h>
#include <runtime/UndoManager.h>
#include <runtime/Pasteboard.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <ui/DragSession.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/state/QVInspectorState.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelFlags.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Interaction.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace inspectorrowswindow_test {

namespace fs = std::filesystem;

// Drives the real inspector with synthesised mouse and key events and judges each edit twice, by
// the channel's value and by the pixels of a window grab. A test calls openProperties() to select
// the still and open its rows, finds a row with rowFor(), aims at it through at() or centre(), and
// compares two grab() images with canvasChange(). The interaction object and the temporary project
// folder live as long as one test, and TearDown() lets go of both.
class InspectorRowsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The registry is shared by the whole process, so it is already filled when a second test
        // of the same run gets here; the size check keeps the components from being registered
        // twice.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // What is installed is the address of a member of this fixture, so TearDown() has to put
        // null back before the fixture is destroyed.
        rt::Interaction::install(&interaction);
    }
    void afterShown() override
    {
        // Saves go to a copy of the sample, never to the sample itself.
        std::string pattern = (fs::temp_directory_path() / "inspectorrows-XXXXXX").string();
        // mkdtemp() replaces the six X characters in place, so it needs the string's own writable
        // buffer. If it fails, the assertion returns while folder is still empty, and TearDown()
        // then has nothing to remove.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const fs::path sample = fs::path(PLEXA_UI_TEST_DATA_DIR) / "../../../samples/hello";
        fs::copy_file(sample / "hello.plxn", fs::path(folder) / "hello.plxn");
        fs::copy_file(sample / "hello.png", fs::path(folder) / "hello.png");
        // From here on Ctrl+S writes to the copy. The test that saves and reads again builds the
        // same path from folder, so the two have to stay in step.
        document->setFileURL(folder + "/hello.plxn");
        document->setFileType(kQVProjectTypeIdentifier);
        // The tests press Ctrl+Z and count undo steps, so the edits made from now on have to be
        // registered.
        document->getDocument()->setUndoRegistered(true);
        // The window can show a menu bar once the menu is set, which pushes its content down in
        // the top-level widget; at() adds that height to every point.
        application->setMainMenu(QVMakeMainMenu());
    }
    void TearDown() override
    {
        // The base fixture is torn down first, while the scripted interaction is still installed,
        // so anything that asks for it during that time finds a live object. Only then is the
        // pointer cleared and the folder removed.
        HelloWindowFixture::TearDown();
        rt::Interaction::install(nullptr);
        // With an error_code, remove_all() reports a failure through it instead of throwing, so
        // leftovers on disk cannot fail a test that has passed.
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
    /// The inspector on the still's properties, as --select 10009
    /// --inspector properties opens it.
    QVViewControllerGroup* openProperties()
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        // The cast leaves still null when node 10009 is missing or of another type. A returned
        // pane therefore does not prove that the still was found, and a test that uses still needs
        // its own check.
        still = dynamic_cast<QVElement*>(scene->getNode(10009));
        scene->selectObject(still, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
        // The tab's controller is read only after the pending work has run, so the caller gets the
        // pane for the selection and tab just set.
        settle();
        return inspector->currentTabController();
    }
    template <class C>
    C* rowFor(const QVChannelBase& channel)
    {
        // The pane is looked up afresh on each call, so a row found after a tab or layout change
        // belongs to the current pane. Null has three causes: no pane is open, the pane has no row
        // for the channel, or the row is not a C.
        QVViewControllerGroup* pane = controller->mainInspectorModule()->currentTabController();
        return pane ? dynamic_cast<C*>(pane->getControllerForChan(&channel)) : nullptr;
    }
    /// A point of a view in the top-level widget's coordinates (under the
    /// menu bar).
    QPoint at(const ui::View& view, ui::Point p) const
    {
        // convertToWindow() counts from the window's content, while Qt events are addressed to the
        // top-level widget that also holds the menu bar. With a visible bar 22 high, the window
        // point (100.4, 50.6) becomes QPoint(100, 73): 50.6 rounds to 51, plus 22. A hidden or
        // absent bar adds 0.
        const ui::Point w = view.convertToWindow(p);
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int below = bar && bar->isVisible() ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + below);
    }
    QPoint centre(const ui::View& view) const
    {
        // The origin is counted in, so bounds that do not start at zero work too: minX 10 and
        // width 40 give x = 30.
        const ui::Rect b = view.bounds();
        return at(view, ui::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2});
    }
    void moveTo(QPoint p)
    {
        // A move is caused by no button, hence NoButton, but the held buttons must include the
        // left one, or the receiver would see a hover and not a drag. sendEvent() delivers at
        // once, so each move has been handled before the next one is made.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Settling after each key lets a test check the channel on the very next line.
        QTest::keyClick(widget, k, modifiers);
        settle();
    }
    /// The canvas as drawn now.
    ui::Image grab()
    {
        // Waits for the drawing and then for pending work before it takes the picture, so an edit
        // made just before is in the image. Two grabs can be compared pixel by pixel only because
        // both are taken this way.
        ui::qt::waitUntilDrawn(*window);
        settle();
        return ui::qt::grabWindow(*window);
    }
    /// Pixels of the canvas whose colour moved by more than a little.
    int canvasChange(const ui::Image& a, const ui::Image& b)
    {
        // The result -1 means that the pictures cannot be compared, which differs from 0 for no
        // changed pixel. The checks that expect a change compare with a positive number, so they
        // fail on it.
        ui::View* canvas = controller->mainCanvasModule()->activeView();
        if (!canvas || a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
            return -1;
        // A grab can hold more pixels than the window has points. A window 800 points wide grabbed
        // at 1600 pixels gives a scale of 2, so a canvas that starts at point 100 is read from
        // pixel 200.
        const double scale = a.pixelWidth() / double(windowSize.width);
        const ui::Rect area = canvas->convertRectToWindow(canvas->bounds());
        int changed = 0;
        for (int y = int(area.minY() * scale); y < int(area.maxY() * scale) && y < a.pixelHeight(); ++y)
            for (int x = int(area.minX() * scale); x < int(area.maxX() * scale) && x < a.pixelWidth(); ++x) {
                const std::uint8_t* p = a.row(y) + 4 * x;
                const std::uint8_t* q = b.row(y) + 4 * x;
                // The differences of red, green and blue are added up and alpha is left out. Going
                // from (200, 100, 50) to (204, 104, 54) sums to 12 and is not counted; one step
                // more in any of the three makes 13 and is. This keeps small rendering differences
                // out of the count.
                if (std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) + std::abs(int(p[2]) - int(q[2])) > 12)
                    ++changed;
            }
        return changed;
    }
    void shot(const char* name)
    {
        // Unlike grab(), this takes the picture at once without waiting, so it can be used while a
        // menu is open or a drag is running. Without the variable it does nothing.
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    static QVChannelFolder* folderWithID(QVChannelFolder& from, std::uint32_t id)
    {
        // Searches depth first and tests a child before going into it, so the first match in
        // channel order wins. The folder passed in is not tested itself, and null comes back when
        // nothing below it has the ID.
        for (QVChannelBase* child : from.getChildren())
            if (auto* f = dynamic_cast<QVChannelFolder*>(child)) {
                if (f->getID() == id)
                    return f;
                if (QVChannelFolder* below = folderWithID(*f, id))
                    return below;
            }
        return nullptr;
    }

    // Takes the place of the platform's interaction during a test, which lets a test ask who owns
    // the colour panel and send it a colour without a real panel.
    rt::ScriptedInteraction interaction;
    // Path of the temporary project folder; empty until it has been created, which TearDown()
    // reads as nothing to delete.
    std::string folder;
    // Set by openProperties() and null before that. It points into the scene and is not owned
    // here.
    QVElement* still = nullptr;
};

// The steps build on each other. Only the opacity drag is undone, so the first picture can serve
// again for the move; the move, the blend mode and the shadow pile up, and each is compared with
// the picture taken just before it.
TEST_F(InspectorRowsWindowTest, OpacityPositionBlendAndShadowChangeTheCanvasAndUndoBringsItBack)
{
    ASSERT_NE(openProperties(), nullptr);
    ASSERT_NE(still, nullptr);
    const ui::Image first = grab();
    shot("inspector-rows-first.png");

    // Opacity: the slider dragged from its knob to the left end.
    auto* opacity = rowFor<QVChanDoubleController>(still->getOpacityChannel());
    ASSERT_NE(opacity, nullptr);
    WGSlider* slider = opacity->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->window(), nullptr) << "the slider is in the window";
    const double was = still->getOpacityChannel().getValueAsDouble(kCMTimeZero);
    const double y = slider->bounds().height() / 2;
    // xForValue() turns the present value into a position along the slider, so the press lands on
    // the knob whatever opacity the still starts with.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at(*slider, ui::Point{slider->xForValue(slider->doubleValue()), y}));
    for (double x : {0.75, 0.5, 0.25, 0.0})
        moveTo(at(*slider, ui::Point{slider->bounds().width() * x, y}));
    // The release repeats the last position of the moves above. On a slider 120 wide those were x
    // = 90, 60, 30 and 0, so the drag passes through several values before it ends.
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at(*slider, ui::Point{0, y}));
    settle();
    // The limit is a little above zero because the drag is aimed in whole pixels after the
    // rounding in at().
    EXPECT_LT(still->getOpacityChannel().getValueAsDouble(kCMTimeZero), 0.05) << "dragged to the left end";
    const ui::Image faded = grab();
    shot("inspector-rows-faded.png");
    EXPECT_GT(canvasChange(first, faded), 1000) << "the still fades in the canvas";
    key(Qt::Key_Z, Qt::ControlModifier);
    // A single Ctrl+Z has to bring back the exact starting value. If each of the moves had made
    // its own undo step, the opacity would only go back to the value before the last one.
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(kCMTimeZero), was) << "the drag was one step";
    EXPECT_LT(canvasChange(first, grab()), 50) << "Ctrl+Z brings the first picture back";

    // Position X: 25 typed into its field.
    QVChannelBase& positionX = *still->getPositionChannel().getChildren().front();
    // The first child of the position channel serves as X. The row is found through the base type,
    // but reading the value further down needs a QVChannel; that cast is to a reference, so a
    // wrong type would throw and not give null.
    auto* x = rowFor<QVChanDoubleController>(positionX);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->field(), nullptr);
    ASSERT_NE(x->field()->window(), nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*x->field()));
    settle();
    // Selects the old number so that the typed digits replace it; otherwise 25 could end up inside
    // the text that is already there. Return then commits the field.
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(widget, "25");
    key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(positionX).getValueAsDouble(kCMTimeZero), 25);
    const ui::Image moved = grab();
    shot("inspector-rows-moved.png");
    EXPECT_GT(canvasChange(first, moved), 500) << "the still moves";

    // A blend mode chosen from its pop-up.
    auto* blend = rowFor<QVChanBlendModeController>(still->getBlendModeChannel());
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(blend->popUp(), nullptr);
    const double mode = still->getBlendModeChannel().getValueAsDouble(kCMTimeZero);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*blend->popUp()));
    QMenu* menu = nullptr;
    // The click may return before the menu is up, so events are processed until a visible QMenu is
    // the active pop-up. There are at most 200 rounds, each limited to 10 ms of event handling, so
    // a menu that never comes ends in the assertion below and not in a hang.
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the blend modes pop up";
    // Silhouette Alpha: alone in its group, the still cuts itself away.
    QAction* silhouette = nullptr;
    // The entry is found by its text, so the order of the modes in the menu does not matter; if
    // the title is missing, the pointer stays null and the next assertion stops the test.
    for (QAction* a : menu->actions())
        if (a->text() == "Silhouette Alpha")
            silhouette = a;
    ASSERT_NE(silhouette, nullptr);
    shot("inspector-rows-blend-menu.png");
    // trigger() runs the action without a mouse event and does not close the menu. It has to be
    // hidden by hand, because an open pop-up would take the clicks that follow.
    silhouette->trigger();
    menu->hide();
    settle();
    EXPECT_NE(still->getBlendModeChannel().getValueAsDouble(kCMTimeZero), mode);
    const ui::Image blended = grab();
    EXPECT_GT(canvasChange(moved, blended), 500) << "the blend mode shows";

    // The drop shadow's box ticked.
    QVChannelFolder* shadow = folderWithID(still->getPropertiesFolder(), QVElement::kDropShadowFolderID);
    ASSERT_NE(shadow, nullptr);
    // Asked for as a plain view controller, since only the controllers below it matter here and
    // not the exact type of the row.
    auto* shadowRow = rowFor<QVViewController>(*shadow);
    ASSERT_NE(shadowRow, nullptr);
    QVFolderLabelController* label = nullptr;
    // Goes down from the row until it meets the folder's label. On each level one child is
    // followed and there is no way back up; when no child qualifies, c becomes null, the loop ends
    // and the assertion after it reports the missing label.
    for (QVViewController* c = shadowRow; c && !label;) {
        label = dynamic_cast<QVFolderLabelController*>(c);
        if (!label) {
            QVViewController* next = nullptr;
            // The first child that is a label or has children of its own is taken. From a leaf, a
            // group holding a label, and a second label, the group is chosen and its label is
            // found on the next round.
            for (const auto& k : c->controllers())
                if (!next && (dynamic_cast<QVFolderLabelController*>(k.get()) || !k->controllers().empty()))
                    next = k.get();
            c = next;
        }
    }
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->enableButton(), nullptr);
    ASSERT_NE(label->enableButton()->window(), nullptr);
    // The state is compared with what it was before the click, so the check does not depend on
    // whether the box starts ticked.
    const int before = label->enableButton()->state();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*label->enableButton()));
    settle();
    EXPECT_NE(label->enableButton()->state(), before) << "the box changed";
    const ui::Image shadowed = grab();
    shot("inspector-rows-shadow.png");
    // Compared with the blended picture, because the move and the blend mode are still in force;
    // against the first picture they would count as changes too.
    EXPECT_GT(canvasChange(blended, shadowed), 200) << "the drop shadow shows";
}

// In a project that works in a wide gamut the still's drop-shadow colour
// (an sRGB colour) shows in its inspector row's well as the Rec. 2020 colour
// the still's root reports for parameters; clicked, the well opens the
// colour panel, and a colour chosen there reaches the channel as sRGB.
TEST_F(InspectorRowsWindowTest, AWideProjectsColourRowShowsTheColourInTheRootsColourSpace)
{
    // Set before the pane is opened, so the colour row is looked up in a project that already
    // works in the wide gamut.
    scene->setWorkingGamut(kKWWorkingGamutLinearRec2020);
    ASSERT_NE(openProperties(), nullptr);
    ASSERT_NE(still, nullptr);
    QVChannelColorNoAlpha& colour = still->getDropShadowColorChannel();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    const KWColorSpaceHandle wide = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020);
    ASSERT_EQ(colour.getColorSpaceID(), KWColorSpaceCache::kSRGB);
    colour.setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb), false);
    auto* row = rowFor<QVChanColorController>(colour);
    ASSERT_NE(row, nullptr);
    // The colour was set on the channel directly, after the pane had been opened, so the row is
    // told to read it again before its well is checked.
    row->update();
    ASSERT_NE(row->colorWell(), nullptr);
    // The channel stays in sRGB, as asserted above, while the well reports Rec. 2020: the
    // conversion belongs to the row and does not change what is stored.
    EXPECT_EQ(row->colorWell()->colorSpaceID(), KWColorSpaceCache::kRec2020);
    float r = 0, g = 0, b = 0, a = 0;
    // The expected components come from KWColor's own conversion and not from written-out numbers.
    // A well that showed the plain 0.8, 0.4, 0.2 would miss them by more than the tolerance,
    // because the two spaces have different primaries.
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb).getRGBA(wide, r, g, b, a);
    EXPECT_NEAR(row->colorWell()->color().red, r, 1e-4);
    EXPECT_NEAR(row->colorWell()->color().green, g, 1e-4);
    EXPECT_NEAR(row->colorWell()->color().blue, b, 1e-4);

    // Transform closed and Drop Shadow opened by their disclosure triangles:
    // the colour row comes into view.
    for (QVChannelFolder* folder : {&still->getTransformFolder(), &still->getDropShadowFolder()}) {
        // Inside this loop folder is the channel folder and hides the fixture's path of the same
        // name.
        auto* heading = rowFor<QVChanFolderController>(*folder);
        ASSERT_NE(heading, nullptr);
        // The label can sit in three places: the heading itself, a direct child of the row, or a
        // child of the heading. They are tried in that order and the first one found is kept.
        QVFolderLabelController* label = dynamic_cast<QVFolderLabelController*>(heading->heading());
        for (const auto& k : heading->controllers())
            if (!label)
                label = dynamic_cast<QVFolderLabelController*>(k.get());
        if (!label && heading->heading())
            for (const auto& k : heading->heading()->controllers())
                if (!label)
                    label = dynamic_cast<QVFolderLabelController*>(k.get());
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->disclosureButton(), nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*label->disclosureButton()));
        // Closing Transform moves the rows below it, so the layout has to be finished before the
        // centre of Drop Shadow's triangle is worked out in the next round.
        settle();
    }
    // Looked up once more after the two folders have changed, and now the well also has to be in
    // the window, or there would be nothing to click.
    row = rowFor<QVChanColorController>(colour);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->colorWell()->window(), nullptr);
    EXPECT_EQ(row->colorWell()->colorSpaceID(), KWColorSpaceCache::kRec2020);
    grab();
    shot("inspector-rows-wide-colour-open.png");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*row->colorWell()));
    settle();
    // Shows that the click opened the panel for this very well; the colour sent next goes to the
    // panel's owner.
    ASSERT_EQ(interaction.colorPanelOwner(), row->colorWell());
    interaction.colorPanelDidChangeColor({0.8, 0.4, 0.2, 1});
    interaction.colorPanelDidClose();
    settle();
    // The opposite direction of the first check: the panel's numbers count as Rec. 2020, the
    // well's space, and have to arrive in the channel converted to sRGB. Storing them unconverted
    // would leave 0.8, 0.4, 0.2 and fail.
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, wide).getRGBA(srgb, r, g, b, a);
    const KWColor stored = colour.getColor(kCMTimeZero);
    EXPECT_NEAR(stored.getRed(), r, 1e-4);
    EXPECT_NEAR(stored.getGreen(), g, 1e-4);
    EXPECT_NEAR(stored.getBlue(), b, 1e-4);
    grab();
    shot("inspector-rows-wide-colour.png");
}

// The other still's Opacity dragged onto the first still's Opacity row: the label is the drop target under the pointer, the drag
// manager offers the drop, the still takes the other's opacity and fades in
// the canvas, one undo step that Ctrl+Z takes back.
class RowDropWindowTest : public InspectorRowsWindowTest {
protected:
    void TearDown() override
    {
        // The drag board is shared by the process, and the list on it was made from channels of
        // this test's scene. It is emptied before the base fixture is torn down, so no entry is
        // left for the next test.
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        InspectorRowsWindowTest::TearDown();
    }
};

TEST_F(RowDropWindowTest, AnOpacityDroppedOnTheOpacityRowSetsTheStillsOpacity)
{
    ASSERT_NE(openProperties(), nullptr);
    ASSERT_NE(still, nullptr);
    app.setCurrentDoc(document->getDocument());
    QVElement* other = nullptr;
    // Takes the first element of the scene that is not the still; the test on other in the loop's
    // condition stops the search there.
    for (auto it = scene->begin_t<QVElement>(); it != scene->end_t<QVElement>() && !other; ++it)
        if (*it != still)
            other = *it;
    ASSERT_NE(other, nullptr) << "the sample has a second element";
    other->getOpacityChannel().setValue(kCMTimeZero, 0.25);
    const double was = still->getOpacityChannel().getValueAsDouble(kCMTimeZero);
    // If the still already had 0.25, the check after the drop would hold even if nothing had been
    // dropped.
    ASSERT_NE(was, 0.25);
    auto* opacity = rowFor<QVChanDoubleController>(still->getOpacityChannel());
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(opacity->labelController(), nullptr);
    QVLabelText* label = opacity->labelController()->labelText();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->window(), nullptr) << "the label is in the window";
    // The other still's Opacity channel itself on the drag board: a value
    // the row's channel takes over.
    QVChannelBase* source = &other->getOpacityChannel();
    QVPasteList list;
    list.append(new QVPasteEntry(source, source, nullptr, KWString(), KWString(), 0));
    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(list.writeToPasteboard(board));
    const ui::Image first = grab();

    // The destination under the middle of the label is the label itself.
    const ui::Rect b = label->bounds();
    // Window coordinates are wanted here and not the result of at(): the drag session is called
    // directly and no Qt event is involved, so the menu bar's height must not be added.
    const ui::Point inWindow = label->convertToWindow(ui::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2});
    ui::View* hit = nullptr;
    ui::DragDestination* destination = ui::DragSession::destinationAt(*window, inWindow, board, &hit);
    ASSERT_EQ(destination, static_cast<ui::DragDestination*>(label)) << "the row's label takes the paste list";
    // Filled in by hand in place of what a running drag would supply. The source offers only a
    // copy, so a copy is the one operation that the row can answer with.
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.window = window.get();
    info.locationInWindow = inWindow;
    info.sourceOperationMask = ui::kDragOperationCopy;
    EXPECT_EQ(destination->draggingEntered(info), ui::kDragOperationCopy) << "the drop is offered as a copy";
    // Ends the undo group that may hold the edits made so far, so the drop gets a step of its own
    // and Ctrl+Z takes back nothing but the drop.
    document->undoManager()->closeEventGroup();
    // The calls follow the order of a real drop: entered, prepare, perform. Each one is asserted
    // before the next, since a refused prepare means that perform must not be called.
    ASSERT_TRUE(destination->prepareForDragOperation(info));
    ASSERT_TRUE(destination->performDragOperation(info));
    settle();
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(kCMTimeZero), 0.25);
    const ui::Image dropped = grab();
    shot("inspector-row-dropped.png");
    EXPECT_GT(canvasChange(first, dropped), 1000) << "the still fades in the canvas";

    // Closes the drop's own group, so that the undo below finds a finished step.
    document->undoManager()->closeEventGroup();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(kCMTimeZero), was) << "Ctrl+Z takes the drop back";
}

// The drop shadow's Opacity row pressed by its label and moved until the
// toolkit's drag begins: the drag is the row's, it selects the shadow's
// Opacity and carries the still's entry for it; let go over the still's
// own Opacity row, the drag manager refuses a layer's own parameter there,
// so the still keeps its opacity and no undo step is made.
TEST_F(RowDropWindowTest, ARowsLabelPressedAndMovedStartsTheRowsDragWithItsChannel)
{
    ASSERT_NE(openProperties(), nullptr);
    ASSERT_NE(still, nullptr);
    app.setCurrentDoc(document->getDocument());
    QVChannelFolder* shadow = folderWithID(still->getPropertiesFolder(), QVElement::kDropShadowFolderID);
    ASSERT_NE(shadow, nullptr);
    // A row inside a closed folder has no label in the window to press, so the folder is opened
    // first; a folder that is already open is left alone.
    if (auto* folder = rowFor<QVChanFolderController>(*shadow); folder && folder->isCollapsed())
        folder->collapse(false);
    settle();
    const double was = still->getOpacityChannel().getValueAsDouble(kCMTimeZero);
    auto* from = rowFor<QVChanDoubleController>(still->getDropShadowOpacityChannel());
    auto* to = rowFor<QVChanDoubleController>(still->getOpacityChannel());
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from->labelController(), nullptr);
    ASSERT_NE(to->labelController(), nullptr);
    QVLabelText* fromLabel = from->labelController()->labelText();
    QVLabelText* toLabel = to->labelController()->labelText();
    ASSERT_NE(fromLabel, nullptr);
    ASSERT_NE(toLabel, nullptr);
    ASSERT_NE(fromLabel->window(), nullptr) << "the shadow's opacity row shows";
    ASSERT_FALSE(fromLabel->isHiddenOrHasHiddenAncestor());
    // An open group is closed before the steps are counted, and again before the second count at
    // the end. Otherwise a group closed in between could show up as a step that the drag did not
    // make.
    document->undoManager()->closeEventGroup();
    const std::size_t steps = document->undoManager()->undoCount();
    EXPECT_TRUE(scene->isAnyObjectSelected());
    shot("inspector-row-before-drag.png");
    bool carried = false;
    // The drag board is examined from the callback, while the drag is under way, and not after the
    // drop. carried starts as false and stays so if the callback never runs, so a drag that does
    // not begin fails that check as well.
    const ToolkitDrag made = dragWithToolkit(widget, centre(*fromLabel), centre(*toLabel), [&] {
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
        // The conditions are tested from left to right, so a missing list or one with any other
        // number of entries gives false before front() is reached. The still is cast to
        // QVFactoryBase so that both pointers have the same type and name the same subobject.
        carried = list && list->size() == 1 && list->getEntries().front()->getInstance() == dynamic_cast<QVFactoryBase*>(still);
        shot("inspector-row-dragging.png");
    });
    settleToolkit(loop);
    settle();
    EXPECT_TRUE(made.started) << "the row's drag ran as the toolkit's drag";
    EXPECT_TRUE(carried) << "the drag board holds the still's entry";
    EXPECT_TRUE(still->getDropShadowOpacityChannel().testFlag(kQVChannelFlagSelected)) << "the drag took the row";
    EXPECT_FALSE(made.entered) << "a layer's own parameter is no drop on its Opacity";
    EXPECT_TRUE(scene->isAnyObjectSelected()) << "the still stays selected";
    // No drag session may stay behind on the label's controller once the drag is over, even though
    // the drop was refused.
    EXPECT_EQ(fromLabel->controller()->dragSession(), nullptr);
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(kCMTimeZero), was);
    document->undoManager()->closeEventGroup();
    EXPECT_EQ(document->undoManager()->undoCount(), steps);
    shot("inspector-row-dragged.png");
}

// Gives the still a clip with named layers, then follows the layer number both ways: the pop-up
// has to show the number as a title, and a title chosen there has to come back as a number that
// one undo reverts.
TEST_F(InspectorRowsWindowTest, ALayeredStillsLayerIsChosenFromItsPopUp)
{
    // The still shows a file of three layers: Background (1), Logo (2),
    // Title (3); the element starts on the logo.
    auto* image = dynamic_cast<QVImageElement*>(scene->getNode(10009));
    ASSERT_NE(image, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString(folder + "/layered.psd")));
    clip->setVideo(64, 48, 1, CMTimeMake(1, 30));
    FLLayerDescription background, logo, title;
    background.name = "Background";
    logo.name = "Logo";
    title.name = "Title";
    clip->setLayers({background, logo, title});
    auto* footage = new QVFootage(nullptr, "layered", 0);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(clip);
    // The layer number counts from 1 in the order given to setLayers(), so 2 is the logo. The
    // footage is set before the pane opens, so the pane is opened on a still that already has
    // layers to choose from.
    image->setFootage(footage, false, 2);
    ASSERT_NE(openProperties(), nullptr);
    QVChannelBase* layer = image->getPropertiesFolder().getChildWithID(308);
    ASSERT_NE(layer, nullptr);
    auto* row = rowFor<QVChanEnumLayerController>(*layer);
    ASSERT_NE(row, nullptr) << "the properties pane shows the layer pop-up";
    ASSERT_NE(row->popUp(), nullptr);
    EXPECT_EQ(row->popUp()->titleOfSelectedItem(), "Logo");
    shot("inspector-rows-layer.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*row->popUp()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the layers pop up";
    std::vector<std::string> titles;
    QAction* choice = nullptr;
    for (QAction* a : menu->actions()) {
        // A separator is recorded as a dash, so the comparison below also checks where it stands
        // and not only the titles around it.
        titles.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
        if (a->text() == "Background")
            choice = a;
    }
    // The layers are listed from the last to the first, the reverse of the order passed to
    // setLayers(). The entry for the merged layers goes through the same localisation lookup as
    // the application's strings, so the test does not fix its wording.
    EXPECT_EQ(titles, (std::vector<std::string>{QVLocalizedUTF8("Channel Image Element Merged Layer"), "-", "Title",
                                                "Logo", "Background"}));
    shot("inspector-rows-layer-menu.png");
    ASSERT_NE(choice, nullptr);
    choice->trigger();
    menu->hide();
    settle();
    EXPECT_EQ(image->getLayerNumber(), 1) << "the chosen layer is shown";
    EXPECT_EQ(row->popUp()->titleOfSelectedItem(), "Background");
    key(Qt::Key_Z, Qt::ControlModifier);
    // Undo has to return to the layer that was set at the start, number 2, and not to a default.
    EXPECT_EQ(image->getLayerNumber(), 2) << "Ctrl+Z brings the logo back";
}

// Collapsing Transform and opening Drop Shadow, then Ctrl+S: the file keeps
// the open Drop Shadow folder, and Transform (one of the two folders that start open)
// opens again after reading.
TEST_F(InspectorRowsWindowTest, AnOpenedFolderStaysOpenAfterSavingAndACollapsedTransformOpensAgain)
{
    ASSERT_NE(openProperties(), nullptr);
    ASSERT_NE(still, nullptr);
    // A click on the disclosure triangle of folder's row.
    auto twiddle = [&](QVChannelFolder& folder) {
        auto* row = rowFor<QVChanFolderController>(folder);
        // A failed assertion returns from this lambda only, which must therefore return void; the
        // test itself goes on after the call. The checks of the collapsed state after both clicks
        // show whether the folders really changed.
        ASSERT_NE(row, nullptr);
        QVFolderLabelController* label = nullptr;
        for (const auto& k : row->controllers())
            if (!label)
                label = dynamic_cast<QVFolderLabelController*>(k.get());
        if (!label && row->heading())
            for (const auto& k : row->heading()->controllers())
                if (!label)
                    label = dynamic_cast<QVFolderLabelController*>(k.get());
        if (!label)
            label = dynamic_cast<QVFolderLabelController*>(row->heading());
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->disclosureButton(), nullptr);
        ASSERT_NE(label->disclosureButton()->window(), nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre(*label->disclosureButton()));
        // The rows below have moved after a click, so the layout is finished before the next
        // triangle's position is computed.
        settle();
    };
    QVChannelFolder& transform = still->getTransformFolder();
    QVChannelFolder* shadow = folderWithID(still->getPropertiesFolder(), QVElement::kDropShadowFolderID);
    ASSERT_NE(shadow, nullptr);
    auto collapsed = [&](QVChannelFolder& folder) {
        auto* row = rowFor<QVChanFolderController>(folder);
        // An EXPECT is used because the fatal form cannot stand in a lambda that returns a value.
        // A missing row is recorded as a failure, and false is returned only to let the test
        // continue.
        EXPECT_NE(row, nullptr) << "a folder row for " << folder.getName().toUTF8();
        return row ? row->isCollapsed() : false;
    };
    // The clicks toggle, so the starting states are fixed first: one click closes Transform and
    // one opens Drop Shadow only if they begin this way.
    ASSERT_FALSE(collapsed(transform)) << "Transform starts open";
    ASSERT_TRUE(collapsed(*shadow)) << "Drop Shadow starts closed";
    twiddle(transform);
    twiddle(*shadow);
    EXPECT_TRUE(collapsed(transform));
    EXPECT_FALSE(collapsed(*shadow));
    shot("inspector-rows-collapsed.png");
    key(Qt::Key_S, Qt::ControlModifier);
    // A second document reads the saved file, so what is checked below comes from the disk and not
    // from the state of the open window.
    QVObjCDocument reread;
    std::string why;
    ASSERT_TRUE(reread.readFromURL(folder + "/hello.plxn", kQVProjectTypeIdentifier, &why)) << why;
    // The channels handed to the inspector state have to be those of the document just read; still
    // belongs to the other document and would not do here.
    auto* element = dynamic_cast<QVElement*>(reread.getDocument()->getScene()->getNode(10009));
    ASSERT_NE(element, nullptr);
    QVInspectorState* state = reread.getDocument()->getInspectorState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isExpandedForChannel(&element->getTransformFolder())) << "a collapsed default is not kept";
    EXPECT_TRUE(state->isExpandedForChannel(folderWithID(element->getPropertiesFolder(), QVElement::kDropShadowFolderID)));
    // Blending was never clicked, so it shows that a folder left alone is reported as open after
    // reading too.
    EXPECT_TRUE(state->isExpandedForChannel(folderWithID(element->getPropertiesFolder(), QVElement::kBlendingFolderID)));
}

// A group whose opacity is below full has to be rasterised: the Opacity
// row's label, the application's, shows the rasterisation badge at its
// right edge once the slider is dragged down, and Ctrl+Z takes the badge
// away with the change.
TEST_F(InspectorRowsWindowTest, AGroupsOpacityBelowFullShowsTheRasterisationBadgeOnItsLabel)
{
    // openProperties() always selects the still, so its steps are repeated here for the group; a
    // change in how the tab is opened has to be made in both places.
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    auto* shapes = dynamic_cast<QVGroup*>(scene->getNode(10002));
    ASSERT_NE(shapes, nullptr);
    // Drops whatever was selected before, so the pane is opened for the group alone.
    scene->clearSelection();
    scene->selectObject(shapes, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
    settle();

    auto* opacity = rowFor<QVChanDoubleController>(shapes->getOpacityChannel());
    ASSERT_NE(opacity, nullptr);
    // The cast is a check in itself: the badge exists on this label type, so a row built with
    // another label controller stops the test here.
    auto* label = dynamic_cast<QVYtChanLabelCltr*>(opacity->labelController());
    ASSERT_NE(label, nullptr) << "the row's label is the application's";
    ASSERT_NE(label->badge(), nullptr);
    EXPECT_TRUE(label->badge()->isHidden()) << "full opacity rasterises nothing";
    shot("inspector-group-opacity-full.png");

    WGSlider* slider = opacity->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->window(), nullptr);
    const double y = slider->bounds().height() / 2;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at(*slider, ui::Point{slider->xForValue(slider->doubleValue()), y}));
    for (double x : {0.8, 0.6, 0.5})
        moveTo(at(*slider, ui::Point{slider->bounds().width() * x, y}));
    // Let go halfway along the track, well clear of both ends, so that the group keeps an opacity
    // between nothing and full.
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at(*slider, ui::Point{slider->bounds().width() * 0.5, y}));
    settle();
    // Asserted and not merely expected: if the drag had not lowered the opacity, the badge checks
    // that follow would say nothing.
    ASSERT_LT(shapes->getOpacityChannel().getValueAsDouble(kCMTimeZero), 0.9) << "dragged down";
    EXPECT_FALSE(label->badge()->isHidden()) << "the group is rasterised now";
    EXPECT_NE(label->badge()->window(), nullptr);
    EXPECT_LE(label->labelText()->frame().maxX(), label->badge()->frame().minX()) << "the name ends before the badge";
    shot("inspector-group-opacity-badge.png");

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(shapes->getOpacityChannel().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_TRUE(label->badge()->isHidden()) << "Ctrl+Z takes the badge away";
}

TEST_F(InspectorRowsWindowTest, ThePropertiesPaneMatchesItsWindowGolden)
{
    QVViewControllerGroup* pane = openProperties();
    ASSERT_NE(pane, nullptr);
    const ui::Image grabbed = grab();
    auto bitmap = std::make_shared<KWBitmap>(grabbed.pixelWidth(), grabbed.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row through each image's own row address, so the two need not have the same
    // row stride; a row is four bytes per pixel. The golden is compared with the whole window and
    // not just the pane.
    for (int y = 0; y < grabbed.pixelHeight(); ++y)
        std::copy_n(grabbed.row(y), 4 * grabbed.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/inspector-properties-window.png"),
                                   "the inspector on the still's properties");
    // Independent of the golden: every shown row of the pane has ink in its
    // label and in its value, and the rows keep inside the pane.
    const double scale = grabbed.pixelWidth() / double(windowSize.width);
    const ui::Rect paneArea = pane->view()->convertRectToWindow(pane->view()->bounds());
    int rows = 0;
    for (const QVChannelBase* channel : {static_cast<const QVChannelBase*>(&still->getOpacityChannel()),
                                         static_cast<const QVChannelBase*>(&still->getBlendModeChannel())}) {
        auto* row = dynamic_cast<QVLabeledParamController*>(pane->getControllerForChan(channel));
        ASSERT_NE(row, nullptr);
        const ui::Rect r = row->view()->convertRectToWindow(row->view()->bounds());
        // One point of slack on either side allows for rounding of the views' positions.
        EXPECT_GE(r.minX(), paneArea.minX() - 1);
        EXPECT_LE(r.maxX(), paneArea.maxX() + 1);
        // Each row is scanned in two halves, the label on the left and the value on the right. A
        // row from x = 600 with width 200 is read from 600 to 700 and then from 700 to 800.
        for (const bool value : {false, true}) {
            const double x0 = value ? r.minX() + r.width() / 2 : r.minX();
            const double x1 = value ? r.maxX() : r.minX() + r.width() / 2;
            // Starting with the extremes swapped makes an empty scan fail: if no pixel is visited,
            // hi - lo is -255.
            int lo = 255, hi = 0;
            for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y)
                for (int x = int(x0 * scale); x < int(x1 * scale) && x < grabbed.pixelWidth(); ++x) {
                    const std::uint8_t* p = grabbed.row(y) + 4 * x;
                    const int grey = (int(p[0]) + int(p[1]) + int(p[2])) / 3;
                    lo = std::min(lo, grey);
                    hi = std::max(hi, grey);
                }
            // A half with only a flat background has a spread of about 0. Text or a control has to
            // differ from its background by more than 60 grey levels to count as drawn.
            EXPECT_GT(hi - lo, 60) << (value ? "value" : "label") << " of " << channel->getName().toUTF8();
        }
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}


/// samples/render/shapes.plxn in the window, its open curve on the object
/// tab.
class ShapeVertexRowsWindowTest : public uitest::HelloWindowFixture {
protected:
    // Replaces the project that the base fixture reads, so the node numbers used in these tests
    // belong to this file and not to the hello sample.
    std::string projectFile() const override { return "samples/render/shapes.plxn"; }
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void afterShown() override
    {
        document->getDocument()->setUndoRegistered(true);
        application->setMainMenu(QVMakeMainMenu());
        // Lets the new menu bar be laid out before its height is taken. The height is stored once
        // in top, so the tests rely on the bar staying as it is.
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar && bar->isVisible() ? bar->height() : 0;
    }
    void settle()
    {
        // The qualified name calls the base fixture's version; without it the method would call
        // itself. The added wait makes sure that the window has been drawn as well.
        HelloWindowFixture::settle();
        ui::qt::waitUntilDrawn(*window);
    }
    ui::Image grab(const char* name)
    {
        settle();
        ui::Image image = ui::qt::grabWindow(*window);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(image, std::string(dir) + "/" + name);
        return image;
    }
    int canvasChange(const ui::Image& a, const ui::Image& b)
    {
        ui::View* canvas = controller->mainCanvasModule()->activeView();
        if (!canvas || a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
            return -1;
        const ui::Rect area = canvas->convertRectToWindow(canvas->bounds());
        int changed = 0;
        // Clipped to the image on all four sides: a canvas that starts at x = -12 is read from 0,
        // so no pixel outside the rows is touched.
        for (int y = std::max(0, int(area.minY())); y < int(area.maxY()) && y < a.pixelHeight(); ++y)
            for (int x = std::max(0, int(area.minX())); x < int(area.maxX()) && x < a.pixelWidth(); ++x) {
                const std::uint8_t* p = a.row(y) + 4 * x;
                const std::uint8_t* q = b.row(y) + 4 * x;
                if (std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) + std::abs(int(p[2]) - int(q[2])) > 12)
                    ++changed;
            }
        return changed;
    }
    static QVShapeVertexController* vertexRow(QVViewController* c, std::size_t index)
    {
        // Null is accepted, so the current tab's controller and a folder's group can be passed on
        // without a check.
        if (!c)
            return nullptr;
        // The index counts from 0 while the row's title counts from 1, so index 1 finds the row
        // that reads Vertex 2.
        if (auto* row = dynamic_cast<QVShapeVertexController*>(c); row && row->index() == index)
            return row;
        // A folder's rows are looked for through its group first and then among its direct
        // children, like those of any other controller; the first match ends the search.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c))
            if (QVShapeVertexController* found = vertexRow(folder->group(), index))
                return found;
        for (const auto& k : c->controllers())
            if (QVShapeVertexController* found = vertexRow(k.get(), index))
                return found;
        return nullptr;
    }
    // Height of the visible menu bar, or 0; added to the points from centreOf() before they are
    // used for a click.
    int top = 0;
};

// Vertex 2 of the open curve typed into its X field on the object tab: the
// curve's point takes the number as one undo step and the canvas draws the
// curve through it.
TEST_F(ShapeVertexRowsWindowTest, AShapesVertexTypedIntoItsXFieldMovesTheCurveInTheCanvas)
{
    auto* shape = dynamic_cast<QVRotoshape*>(scene->getNode(10010));
    ASSERT_NE(shape, nullptr) << "the open curve";
    QVChannelShape* curve = shape->getShape().getCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_GE(curve->getNumberOfVertices(), 2u);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(shape, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    QVShapeVertexController* row = vertexRow(inspector->currentTabController(), 1);
    ASSERT_NE(row, nullptr) << "the object tab lists the curve's vertices";
    // The click goes to a real position in the window, so the curve's rows have to be scrolled
    // into view first; the settle after it finishes the scroll before any position is read.
    if (auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController()))
        pane->scrollToChannel(curve);
    settle();
    ASSERT_NE(row->fields(), nullptr);
    WGTextField* x = row->fields()->field(0);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->window(), nullptr) << "the X field is in the window";
    EXPECT_EQ(x->accessibilityHelp(), "Vertex 2 X");
    ASSERT_NE(row->labelController(), nullptr);
    ASSERT_NE(row->labelController()->labelText(), nullptr);
    EXPECT_EQ(row->labelController()->labelText()->stringValue(), "Vertex 2") << "the row's number in the window";
    double x0 = 0, y0 = 0;
    curve->getVertexValue(1, kCMTimeZero, x0, y0);
    EXPECT_DOUBLE_EQ(x->doubleValue(), x0) << "the field shows the point";
    const ui::Image before = grab("shape-vertex-before.png");
    rt::UndoManager& undo = *document->undoManager();
    // Closes what selecting and opening may have left open, so the count taken next covers only
    // finished steps.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint at = centreOf(*x, x->bounds()) + QPoint(0, top);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(x)) << "the click gives the field the keyboard";
    const double moved = x0 + 80;
    // QString::number() writes at most six significant digits, so the exact comparison below needs
    // a start value whose sum with 80 fits into them. An x0 of -40.5 is typed as 39.5 and comes
    // back unchanged.
    QTest::keyClicks(widget, QString::number(moved));
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    double x1 = 0, y1 = 0;
    curve->getVertexValue(1, kCMTimeZero, x1, y1);
    EXPECT_DOUBLE_EQ(x1, moved) << "the typed X";
    EXPECT_DOUBLE_EQ(y1, y0) << "Y kept";
    // The group of the edit is closed before counting, since an open one might not be in the count
    // yet.
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    const ui::Image after = grab("shape-vertex-moved.png");
    EXPECT_GT(canvasChange(before, after), 100) << "the canvas draws the moved point";
}


// The open curve with a Shape Wriggle behaviour: its vertex rows on the
// object tab show the behaviours toggle; a QTest click on vertex 2's
// toggle switches the shape's behaviours off for that vertex only (the
// toggle turns on), a second click switches them back.
class ShapeVertexToggleWindowTest : public ShapeVertexRowsWindowTest {
protected:
    void beforeReading() override
    {
        ShapeVertexRowsWindowTest::beforeReading();
        // Created before the project is read, so the behaviour factories are registered by the
        // time the document or the test asks for them.
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    // Kept for the whole test, because the wriggle's factory comes from it. As a member of the
    // derived class it is destroyed before the members of the base fixtures.
    std::unique_ptr<BHBehaviorsBundle> bundle;
};

TEST_F(ShapeVertexToggleWindowTest, AVertexsBehavioursToggleSwitchesTheShapeBehavioursForThatVertex)
{
    auto* shape = dynamic_cast<QVRotoshape*>(scene->getNode(10010));
    ASSERT_NE(shape, nullptr) << "the open curve";
    QVChannelShape* curve = shape->getShape().getCurve();
    ASSERT_NE(curve, nullptr);
    // Three vertices are needed because the ones on both sides of the clicked vertex, 0 and 2, are
    // checked as well.
    ASSERT_GE(curve->getNumberOfVertices(), 3u);
    ASSERT_NE(QVShapeWriggleBehavior_Factory::_instance, nullptr) << "the bundle registers the wriggle";
    QVBehavior* wriggle = QVShapeWriggleBehavior_Factory::_instance->createBehavior(KWString("Wriggle"), 0);
    ASSERT_NE(wriggle, nullptr);
    // Added before the object tab is opened, so the vertex rows are shown for a shape that already
    // has a shape behaviour; the toggle is expected to be visible for that reason.
    shape->addBehavior(wriggle, nullptr);
    ASSERT_TRUE(shape->getShape().hasShapeBehaviors());
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(shape, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    // vertexRow() returns the general row type; the behaviours toggle is reached through the
    // application's own type, hence the second cast.
    auto* row = dynamic_cast<QVYtShapeVertexController*>(vertexRow(inspector->currentTabController(), 1));
    ASSERT_NE(row, nullptr) << "the object tab lists the curve's vertices";
    if (auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController()))
        pane->scrollToChannel(curve);
    settle();
    WGButton* toggle = row->behaviorToggle();
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->window(), window.get()) << "the toggle is in the window";
    ASSERT_FALSE(toggle->isHiddenOrHasHiddenAncestor()) << "shown: the shape has a shape behaviour";
    // The button works the opposite way to what its name suggests: off means that the behaviours
    // act on the vertex, on means that they are switched off for it.
    EXPECT_EQ(toggle->state(), WGButton::kOffState) << "the behaviours act on the vertex";
    ASSERT_TRUE(curve->isVertexhasBehaviorsEnabled(curve->getVertex(1)));
    grab("shape-vertex-toggle-off.png");

    const QPoint at = centreOf(*toggle, toggle->bounds()) + QPoint(0, top);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_FALSE(curve->isVertexhasBehaviorsEnabled(curve->getVertex(1))) << "vertex 2 is left alone";
    EXPECT_TRUE(curve->isVertexhasBehaviorsEnabled(curve->getVertex(0))) << "the others keep theirs";
    EXPECT_TRUE(curve->isVertexhasBehaviorsEnabled(curve->getVertex(2)));
    EXPECT_EQ(toggle->state(), WGButton::kOnState);
    grab("shape-vertex-toggle-on.png");

    // The same point is used again, as the toggle has not moved; the second click has to restore
    // both the vertex's flag and the button.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_TRUE(curve->isVertexhasBehaviorsEnabled(curve->getVertex(1))) << "switched back";
    EXPECT_EQ(toggle->state(), WGButton::kOffState);
}

} // namespace inspectorrowswindow_test
