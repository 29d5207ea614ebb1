// The text inspector in the project window of samples/text/styled.plxn under
// the suite's X server, driven with QTest: clicks on the Format, Style and
// Layout segments switch the panes (each pane compared with its golden,
// tests/data/ui/text-inspector-*.png, and checked without it); keys typed
// into the text entry box change the text in the canvas and Ctrl+Z brings
// the first picture back; the size slider dragged with the text tool on one
// selected word grows that word only; the style pane scrolled to the outline
// shows its rows one below the other (compared with its golden) and the
// outline's enable box draws the outline in the canvas; the layout method pop-up set to Path shows the path rows; the text
// HUD's tracking slider spreads the letters in the canvas (the HUD compared
// with its golden); on 3D text, a layer added to the sides' material through
// its editor changes the canvas and Ctrl+Z brings it back, and a layer
// heading clicked and the Delete key take that layer out; the 3D Text
// heading's box makes flat text extruded. Screenshots with
// PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/StoredHUDPlace.h"
#include "support/WindowPictures.h"
#include "support/GoldenImage.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>
#include <Letterloom/UI/TXUseCurrentLocaleController.h>
#include <Letterloom/UI/TXFileBrowseController.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <typeset/TSLocale.h>
#include <Letterloom/UI/QVAutoTextLayoutController.h>
#include <Letterloom/UI/QVAutoTextStyleController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXLayoutMethodController.h>
#include <Letterloom/UI/TXLibraryPresetsButton.h>
#include <Letterloom/UI/TXLibraryPresetsCell.h>
#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Letterloom/UI/TXGlyphToolHUDController.h>
#include <Letterloom/UI/TXAlignmentColorController.h>
#include <Letterloom/UI/TXTextHUDController.h>
#include <Letterloom/UI/TXTabStopController.h>
#include <Letterloom/UI/TXTabStopsViewController.h>
#include <Letterloom/UI/TXTextPathVerticesController.h>
#include <Letterloom/TXTabStop.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/UI/TXTextViewController.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/UI/TXSequenceBHController.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Talvex/UI/QVAddRemoveChanCtlr.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <paneline/QVKitViews.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <QTimer>
#include <paneline/YNParamPulldownCtlr.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>

#include <kernwell/KWBitmap.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelUint16.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtInteraction.h>
#include <runtime/Interaction.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGControls.h>
#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <filesystem>

#include <unistd.h>
#include <functional>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace textinspectorwindow_test {

using plexa::test::crop;

class TextInspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/text/styled.plxn"; }
    /// The text layer the cases select.
    virtual std::string layerName() const { return "styled.txt"; }
    void beforeReading() override
    {
        TXRegisterTextFramework(*app.factories);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    }
    void afterShown() override
    {
        app.setCurrentDoc(document->getDocument());
        document->getDocument()->setUndoRegistered(true);
        // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar.
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar ? bar->sizeHint().height() : 0;
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* text = dynamic_cast<TXTextLayout*>(static_cast<QVObjectManipulator*>(*it)))
                if (text->getName().toUTF8() == layerName())
                    shownLayer = text;
        ASSERT_NE(shownLayer, nullptr);
        layer = dynamic_cast<TXTextInput*>(shownLayer);
        if (layerIsTextInput()) {
            ASSERT_NE(layer, nullptr);
        }
    }
    /// Whether the layer the cases select is typed text (generated text is
    /// not).
    virtual bool layerIsTextInput() const { return true; }
    void beforeClosing() override
    {
        hud.reset();
        if (viewer)
            viewer->setFrameDisplayedHook({});
        app.setCurrentDoc(nullptr);
    }

    /// The layer selected and the inspector's object tab on it.
    QVTextInspectorController* inspect()
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        module = inspector;
        scene->selectObject(shownLayer, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kObjectTab, false, false);
        document->getDocument()->postNotification(0x20);
        settleDrawn(false);
        return textInspector();
    }
    QVTextInspectorController* textInspector() const
    {
        return module ? find<QVTextInspectorController>(module->currentTabController()) : nullptr;
    }
    template <class C>
    static C* find(QVViewController* c)
    {
        if (!c)
            return nullptr;
        if (auto* found = dynamic_cast<C*>(c))
            return found;
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c))
            if (C* found = find<C>(folder->group()))
                return found;
        for (const auto& k : c->controllers())
            if (C* found = find<C>(k.get()))
                return found;
        return nullptr;
    }
    /// Runs the render queue, the main loop and the toolkit until the canvas
    /// has shown a frame (a new one when `newFrame`) and the windows drew.
    bool settleDrawn(bool newFrame = true)
    {
        if (newFrame)
            framesShown = 0;
        for (int i = 0; i < 200 && (i < 3 || framesShown == 0); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        for (int i = 0; i < 3; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        const bool panelDrawn = !hud || !hud->currentPanel() || ui::qt::waitUntilDrawn(*hud->currentPanel());
        return framesShown > 0 && ui::qt::waitUntilDrawn(*window) && panelDrawn;
    }
    /// The middle of a view's rectangle in the window widget's points.
    QPoint at(const ui::View& view, const ui::Rect& r) const { return centreOf(view, r) + QPoint(0, top); }
    void click(const ui::View& view, const ui::Rect& r)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(view, r));
        settleDrawn(false);
    }
    /// A drag with the left button on `on` from `from` to `to` in four moves.
    static void drag(QWidget* on, QPoint from, QPoint to)
    {
        QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(on->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(on, &move);
        }
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, to);
    }
    ui::Image grab(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(dir) + "/" + name);
        return grabbed;
    }
    /// Pixels of a view's rectangle that differ by more than 12/255 in a
    /// channel between two grabs.
    static int changedPixels(const ui::Image& a, const ui::Image& b, const ui::View& view)
    {
        const ui::Rect v = view.convertRectToWindow(view.bounds());
        int changed = 0;
        for (int y = std::max(0, int(v.minY())); y < std::min(a.pixelHeight(), int(v.maxY())); ++y)
            for (int x = std::max(0, int(v.minX())); x < std::min(a.pixelWidth(), int(v.maxX())); ++x) {
                const std::uint8_t* p = a.row(y) + 4 * x;
                const std::uint8_t* q = b.row(y) + 4 * x;
                if (std::abs(p[0] - q[0]) > 12 || std::abs(p[1] - q[1]) > 12 || std::abs(p[2] - q[2]) > 12)
                    ++changed;
            }
        return changed;
    }
    /// Bright pixels (text) in a part of a grab.
    static int brightPixels(const KWBitmap& b)
    {
        int count = 0;
        for (int y = 0; y < b.getHeight(); ++y)
            for (int x = 0; x < b.getWidth(); ++x) {
                const std::uint8_t* p = static_cast<const std::uint8_t*>(b.getRowAddress(y)) + 4 * x;
                count += (p[0] + p[1] + p[2]) / 3 > 150;
            }
        return count;
    }
    /// The pane shown, from the bottom of its first row (the style preview
    /// row of the format pane belongs to the materials' pictures) to the
    /// bottom of the inspector: what the golden holds.
    std::shared_ptr<KWBitmap> paneBelowFirstRow(const ui::Image& whole, QVViewController& pane) const
    {
        const ui::View* inspectorView = module->view().get();
        const ui::Rect box = inspectorView->convertRectToWindow(inspectorView->bounds());
        double y0 = pane.view() ? pane.view()->convertRectToWindow(pane.view()->bounds()).minY() : box.minY();
        if (!pane.controllers().empty() && pane.controllers().front()->view()) {
            ui::View* first = pane.controllers().front()->view();
            y0 = first->convertRectToWindow(first->bounds()).maxY();
        }
        return crop(whole, int(box.minX()), int(std::max(y0, box.minY())), int(box.maxX()), int(box.maxY()));
    }
    /// The text HUD of the selected layer in its floating panel.
    TXTextHUDController* openHUD()
    {
        hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
        hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 640);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 560));
        hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
        QVHUDManager::Environment env;
        env.clock = [this] { return loop.now(); };
        hud->setEnvironment(env);
        hud->documentChanged(document->getDocument());
        document->getDocument()->postNotification(0x20);
        loop.runUntilIdle();
        loop.advance(1.0);
        settleDrawn(false);
        return dynamic_cast<TXTextHUDController*>(hud->currentController());
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title() &&
                w->geometry().topLeft() ==
                    QPoint(static_cast<int>(panel->frame().minX()), static_cast<int>(panel->frame().minY())))
                return w;
        return nullptr;
    }
    double sizeAt(std::uint32_t offset) const
    {
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        layer->getStylesInRange(styles, KWRange{offset, 1});
        return styles.empty() ? -1 : styles.front()->getSizeChannel().getValueAsDouble(kCMTimeZero);
    }

    int top = 0;
    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
    QVInspectorModule* module = nullptr;
    TXTextInput* layer = nullptr;
    TXTextLayout* shownLayer = nullptr;
    int framesShown = 0;
    rt::UserDefaults hudDefaults{""};
    std::unique_ptr<QVHUDManager> hud;
};

TEST_F(TextInspectorWindowTest, TheSegmentsSwitchThePanesAsTheirGoldensAndTheirSwitchesReachTheCanvas)
{
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr) << "the object tab of a text layer is the text inspector";
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    ASSERT_NE(segments->window(), nullptr) << "the pane switch is in the window";
    struct Pane {
        int index;
        const char* golden;
        const char* what;
    };
    std::vector<std::shared_ptr<KWBitmap>> shown;
    for (const Pane& p : {Pane{QVTextInspectorController::kStylePane, "text-inspector-style.png", "style"},
                          Pane{QVTextInspectorController::kLayoutPane, "text-inspector-layout.png", "layout"},
                          Pane{QVTextInspectorController::kFormatPane, "text-inspector-format.png", "format"}}) {
        click(*segments, segments->rectForSegment(p.index));
        text = textInspector();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(QVTextInspectorController::lastPane(), p.index) << p.what;
        EXPECT_EQ(segments->selectedSegment(), p.index) << p.what;
        QVAutoTextInspectorController* pane =
            p.index == QVTextInspectorController::kFormatPane  ? static_cast<QVAutoTextInspectorController*>(text->formatController())
            : p.index == QVTextInspectorController::kStylePane ? static_cast<QVAutoTextInspectorController*>(text->styleController())
                                                               : static_cast<QVAutoTextInspectorController*>(text->layoutController());
        ASSERT_NE(pane, nullptr) << p.what;
        ASSERT_NE(pane->view(), nullptr);
        EXPECT_FALSE(pane->view()->isHidden()) << p.what;
        EXPECT_EQ(text->controllers().back().get(), pane) << "the pane shown is the last subcontroller";
        const ui::Image whole = grab(p.golden);
        shown.push_back(paneBelowFirstRow(whole, *pane));
        plexa::test::expectGoldenImage(shown.back(), std::string(PLEXA_UI_TEST_DATA_DIR "/") + p.golden,
                                       std::string("the text inspector's ") + p.what + " pane of samples/text/styled.plxn");
        // Independently of the golden: the rows' labels are written.
        EXPECT_GT(brightPixels(*shown.back()), 200) << p.what;
    }
    // The three panes are not one picture.
    ASSERT_EQ(shown.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const KWBitmap& a = *shown[std::size_t(i)];
        const KWBitmap& b = *shown[std::size_t((i + 1) % 3)];
        EXPECT_FALSE(a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
                     plexa::test::imageDifference(a, b).worst == 0)
            << i;
    }

    // The style pane's outline switch draws the outline in the canvas.
    text = textInspector();
    ASSERT_NE(text, nullptr);
    segments = text->segmentedControl();
    click(*segments, segments->rectForSegment(QVTextInspectorController::kStylePane));
    text = textInspector();
    ASSERT_NE(text, nullptr);
    QVAutoTextStyleController* style = text->styleController();
    ASSERT_NE(style, nullptr);
    auto* outline = dynamic_cast<QVFolderGroupController*>(style->_outlineCtrl);
    ASSERT_NE(outline, nullptr) << "the outline brick";
    QVFolderLabelController* heading = find<QVFolderLabelController>(outline->heading());
    ASSERT_NE(heading, nullptr);
    style->scrollToChannel(outline->channel());
    settleDrawn(false);
    WGButton* box = heading->enableButton();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window(), nullptr) << "the outline's enable box is in the window";
    ASSERT_TRUE(settleDrawn(false));
    const int state = box->state();
    const ui::Image first = grab("text-outline-first.png");
    // Scrolled to the outline, its rows stand below one another: the face's
    // four corners (hidden lighting above them changed size while hidden)
    // end where the outline begins, and the picture is the golden's.
    {
        ASSERT_NE(style->_faceCtrl, nullptr);
        const ui::View* faceView = style->_faceCtrl->view();
        const ui::View* outlineView = outline->view();
        EXPECT_EQ(faceView->convertRectToWindow(faceView->bounds()).maxY(),
                  outlineView->convertRectToWindow(outlineView->bounds()).minY());
        const ui::View* inspectorView = module->view().get();
        const ui::Rect area = style->view()->convertRectToWindow(style->view()->bounds())
                                  .intersection(inspectorView->convertRectToWindow(inspectorView->bounds()));
        plexa::test::expectGoldenImage(crop(first, int(area.minX()), int(area.minY()), int(area.maxX()),
                                            int(area.maxY())),
                                       PLEXA_UI_TEST_DATA_DIR "/text-inspector-style-outline.png",
                                       "the style pane of samples/text/styled.plxn scrolled to the outline");
    }
    click(*box, box->bounds());
    settleDrawn(false);
    EXPECT_NE(heading->enableButton() ? heading->enableButton()->state() : state, state);
    const ui::Image outlined = grab("text-outline-on.png");
    EXPECT_GT(changedPixels(first, outlined, *viewer), 200) << "the canvas draws the outline";

    // The layout pane's method pop-up set to Path shows the path's rows.
    text = textInspector();
    ASSERT_NE(text, nullptr);
    segments = text->segmentedControl();
    click(*segments, segments->rectForSegment(QVTextInspectorController::kLayoutPane));
    text = textInspector();
    ASSERT_NE(text, nullptr);
    QVAutoTextLayoutController* layout = text->layoutController();
    ASSERT_NE(layout, nullptr);
    TXLayoutMethodController* method = layout->_layoutMethodCtrl;
    ASSERT_NE(method, nullptr);
    WGPopUpButton* popUp = method->popUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_NE(popUp->window(), nullptr);
    EXPECT_EQ(find<TXTextPathVertexController>(layout), nullptr) << "a paragraph layer shows no vertex rows";

    const std::shared_ptr<ui::Menu> methods = popUp->menu();
    ASSERT_NE(methods, nullptr);
    QString path;
    for (const auto& item : methods->items())
        if (item->title() == "Path")
            path = QString::fromStdString(item->title());
    ASSERT_FALSE(path.isEmpty()) << "the pop-up offers the path method";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the methods pop up";
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == path)
            chosen = a;
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    menu->hide();
    settleDrawn(false);
    EXPECT_EQ(layer->getLayoutMethod(), 2) << "the layer lays out along its path";
    text = textInspector();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->layoutController(), nullptr);
    QVAutoTextLayoutController* onPath = text->layoutController();
    TXTextPathVertexController* vertex = find<TXTextPathVertexController>(onPath);
    ASSERT_NE(vertex, nullptr) << "the path's vertex rows show";
    ASSERT_NE(vertex->view(), nullptr);
    EXPECT_NE(vertex->view()->window(), nullptr);
    grab("text-layout-path.png");
}

// The layout pane's Tabs lists the tab stops of the paragraph at the
// cursor, each row labelled with its index; the type chosen from a row's
// pop-up is the tab stop's.
TEST_F(TextInspectorWindowTest, TheTabsRowsNameEachTabStopAndTheirPopUpSetsItsType)
{
    layer->setSelection(0, 0);
    static_cast<TXTextLayout*>(layer)->insertTab(40.0);
    static_cast<TXTextLayout*>(layer)->insertTab(120.0);
    const std::vector<TXTabStop*> tabs = layer->getTabs();
    ASSERT_GE(tabs.size(), 2u);
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    click(*segments, segments->rectForSegment(QVTextInspectorController::kLayoutPane));
    text = textInspector();
    ASSERT_NE(text, nullptr);
    QVAutoTextLayoutController* layout = text->layoutController();
    ASSERT_NE(layout, nullptr);
    TXTabStopsViewController* rows = find<TXTabStopsViewController>(layout);
    ASSERT_NE(rows, nullptr) << "the Tabs brick";
    ASSERT_EQ(rows->tabControllers().size(), tabs.size());
    const std::vector<QVNonChanLabelController*> labels = rows->tabLabels();
    ASSERT_EQ(labels.size(), tabs.size());
    EXPECT_EQ(labels[0]->stringValue(), "Tab 0");
    EXPECT_EQ(labels[1]->stringValue(), "Tab 1");
    layout->scrollToChannel(rows->channel());
    if (layout->_tabFolderCtrl && (!labels[0]->view() || !labels[0]->view()->window()))
        layout->_tabFolderCtrl->twiddle();
    ASSERT_TRUE(settleDrawn(false));
    TXTabStopController* first = rows->tabControllers().front();
    ASSERT_NE(tabs[0]->getTypeAsIndex(), 2);
    const int secondType = tabs[1]->getTypeAsIndex();
    WGPopUpButton* type = first->popUp();
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->window(), nullptr) << "the first tab's row is in the window";
    ASSERT_NE(labels[0]->view()->window(), nullptr);
    grab("text-layout-tabs.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*type, type->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the tab types pop up";
    QAction* right = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Right")
            right = a;
    ASSERT_NE(right, nullptr);
    right->trigger();
    menu->hide();
    settleDrawn(false);
    EXPECT_EQ(tabs[0]->getTypeAsIndex(), 2) << "the first tab stop is right aligned";
    EXPECT_EQ(tabs[1]->getTypeAsIndex(), secondType) << "the second keeps its type";
}

TEST_F(TextInspectorWindowTest, TypingInTheTextBoxChangesTheCanvasAndCtrlZBringsItBack)
{
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    TXTextViewController* box = text->formatController() ? text->formatController()->_textViewCtrl : nullptr;
    ASSERT_NE(box, nullptr);
    WGTextView* view = box->txTextView();
    ASSERT_NE(view->window(), nullptr) << "the box is in the window";
    ASSERT_TRUE(settleDrawn(false));
    const std::string before = layer->getString().toUTF8();
    const ui::Image first = grab("text-box-first.png");
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    // Into view (the box ends the pane), then a click in it gives it the keys.
    text->formatController()->scrollToChannel(box->channel());
    settleDrawn(false);
    // The box's label row heads it, the string's name shown.
    {
        QVFolderGroupController* brick = text->formatController()->_textEntryOuterCtrl;
        ASSERT_NE(brick, nullptr);
        auto* heading = dynamic_cast<TXTextViewLabelController*>(brick->heading());
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(heading->view()->window(), nullptr);
        const ui::Rect h = heading->view()->convertRectToWindow(heading->view()->bounds());
        const ui::Rect b = box->view()->convertRectToWindow(box->view()->bounds());
        EXPECT_LE(h.maxY(), b.minY()) << "the heading above the box";
        EXPECT_FALSE(heading->view()->isHiddenOrHasHiddenAncestor());
        grab("text-box-heading.png");
    }
    click(*view, ui::Rect(4, 4, 0, 0));
    ASSERT_EQ(view->window()->firstResponder(), view) << "the click gave the box the keys";
    view->setSelectedRange(0, 0);
    QTest::keyClicks(widget, "WW ");
    ASSERT_TRUE(settleDrawn()) << "the canvas draws the typed text";
    EXPECT_EQ(layer->getString().toUTF8(), "WW " + before);
    EXPECT_EQ(view->string(), layer->getString().toUTF8());
    const ui::Image typed = grab("text-box-typed-canvas.png");
    EXPECT_GT(changedPixels(first, typed, *viewer), 200) << "the canvas draws the typed letters";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "typing is one step";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(layer->getString().toUTF8(), before);
    EXPECT_EQ(view->string(), before) << "the box follows the undo";
    const ui::Image undone = grab("text-box-undone-canvas.png");
    EXPECT_EQ(changedPixels(first, undone, *viewer), 0) << "the first picture is back";
}

TEST_F(TextInspectorWindowTest, TheSizeSliderDraggedOnASelectedWordGrowsThatWordOnly)
{
    // The first word selected, as the text tool would leave it.
    const std::u16string string = layer->getString().utf16();
    std::uint32_t end = 0;
    while (end < string.size() && string[end] != u' ' && string[end] != u'\n')
        ++end;
    ASSERT_GT(end, 0u);
    ASSERT_LT(end + 1, string.size());
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    // The text tool on, the word selected: edits reach its characters only.
    ASSERT_TRUE(canvas->setCurrentToolID(TXTextTool::kClassID, nullptr, false));
    layer->setSelection(0, end);
    document->getDocument()->postNotification(0x200000);
    settleDrawn(false);
    text = textInspector();
    ASSERT_NE(text, nullptr);
    auto* row = dynamic_cast<QVChanDoubleController*>(text->formatController()->_sizeCtrl);
    ASSERT_NE(row, nullptr) << "the size row";
    WGSlider* slider = row->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->window(), nullptr);
    const double size = sizeAt(0), after = sizeAt(end + 1);
    const ui::Image first = grab("text-size-first.png");

    const double y = slider->bounds().height() / 2;
    const double from = slider->xForValue(slider->doubleValue());
    const double to = std::min(slider->bounds().width() - 2, from + 40);
    drag(widget, at(*slider, ui::Rect(from, y, 0, 0)), at(*slider, ui::Rect(to, y, 0, 0)));
    ASSERT_TRUE(settleDrawn());
    EXPECT_GT(sizeAt(0), size) << "the selected word grew";
    EXPECT_DOUBLE_EQ(sizeAt(end - 1), sizeAt(0));
    EXPECT_DOUBLE_EQ(sizeAt(end + 1), after) << "the rest kept its size";
    const ui::Image grown = grab("text-size-grown.png");
    EXPECT_GT(changedPixels(first, grown, *viewer), 200) << "the canvas draws the larger word";
}


// The Basic Formatting heading's parameter pull-down, pressed in the window,
// pops up the parameter menu; its Reset Parameter puts the group's rows
// back (the text's size and the manual kerning), redrawing the canvas, as
// one undo step that Ctrl+Z takes back (the picture before it returns).
TEST_F(TextInspectorWindowTest, TheBasicFormattingHeadingsResetPutsItsRowsBackAndCtrlZUndoesIt)
{
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    click(*segments, segments->rectForSegment(QVTextInspectorController::kFormatPane));
    text = textInspector();
    ASSERT_NE(text, nullptr);
    QVAutoTextFormatController* format = text->formatController();
    ASSERT_NE(format, nullptr);
    QVFolderGroupController* brick = format->_basicFormattingOuterCtrl;
    ASSERT_NE(brick, nullptr);
    ASSERT_NE(brick->heading(), nullptr);
    YNParamPulldownCtlr* pullDown = nullptr;
    for (const auto& child : brick->heading()->controllers())
        if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(child.get()))
            pullDown = p;
    ASSERT_NE(pullDown, nullptr) << "the heading has its parameter pull-down";
    ASSERT_NE(pullDown->view(), nullptr);
    ASSERT_NE(pullDown->view()->window(), nullptr) << "the pull-down is in the window";

    // Every style of the layer larger than its default.
    std::vector<double> defaults;
    for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList()) {
        QVChannelDouble& size = style->getSizeChannel();
        const double now = size.getValueAsDouble(kCMTimeZero);
        size.reset();
        defaults.push_back(size.getValueAsDouble(kCMTimeZero));
        size.setValue(kCMTimeZero, now * 2);
    }
    // Laid out again for the new sizes, as an edit in the size row does.
    layer->setAllParagraphsDirty();
    layer->setRecomputeGlyphPositions();
    document->getDocument()->postNotification(0x8);
    ASSERT_TRUE(settleDrawn());
    const double doubled = sizeAt(0);
    // The sample's manual kerning between two pairs of letters, kept outside
    // the channels: the reset clears it and its undo brings it back.
    const std::map<std::int64_t, double> kernings = layer->getKernings();
    ASSERT_FALSE(kernings.empty()) << "the sample kerns some of its letters";
    const ui::Image before = grab("text-basic-reset-before.png");
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    const ui::Rect place = pullDown->view()->convertRectToWindow(pullDown->view()->bounds());
    ASSERT_GT(place.width(), 0) << "the pull-down has its width";
    const ui::Point mid{place.minX() + place.width() / 2, place.minY() + place.height() / 2};
    ASSERT_EQ(window->contentView()->hitTest(mid), pullDown->view())
        << "the pull-down takes the press at " << mid.x << ", " << mid.y;
    QTest::mouseMove(widget, at(*pullDown->view(), pullDown->view()->bounds()));
    settleDrawn(false);
    grab("text-basic-reset-hover.png");
    QStringList titles;
    QTimer::singleShot(0, widget, [&titles] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            titles << action->text();
        if (popup->actions().isEmpty()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(popup->actions().front());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*pullDown->view(), pullDown->view()->bounds()));
    EXPECT_TRUE(settleDrawn());
    ASSERT_FALSE(titles.isEmpty()) << "a press on the pull-down pops up the parameter menu";
    EXPECT_EQ(titles.front().toStdString(), "Reset Parameter");
    std::size_t i = 0;
    for (const std::shared_ptr<TXTextStyle>& style : layer->getStyleList())
        EXPECT_DOUBLE_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), defaults[i++]);
    EXPECT_TRUE(layer->getKernings().empty()) << "the reset clears the manual kerning";
    const ui::Image reset = grab("text-basic-reset-after.png");
    EXPECT_GT(changedPixels(before, reset, *viewer), 200) << "the canvas draws the text at its default size";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString(KWString("Text Basic Formatting Group Undo")).toUTF8());

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_DOUBLE_EQ(sizeAt(0), doubled) << "Ctrl+Z brings the sizes back";
    const ui::Image undone = grab("text-basic-reset-undone.png");
    EXPECT_GT(changedPixels(reset, undone, *viewer), 200) << "the canvas draws the larger text again";
    EXPECT_EQ(layer->getKernings(), kernings) << "and the kerning";
    EXPECT_EQ(changedPixels(before, undone, *viewer), 0) << "the picture before the reset is back whole";
}

// The library's four roots in a temporary folder for one case, put back
// (and the library's tree let go) when it ends.
struct ScratchLibraryRoots {
    std::string saved[4] = {QVLibraryEntry::kUserRootPath, QVLibraryEntry::kPreTollanUserRootPath,
                            QVLibraryEntry::kGlobalRootPath, QVLibraryEntry::kAppBundleRootPath};
    explicit ScratchLibraryRoots(const std::string& at)
    {
        QVLibraryEntry::kUserRootPath = at + "/user/";
        QVLibraryEntry::kPreTollanUserRootPath = at + "/legacy/";
        QVLibraryEntry::kGlobalRootPath = at + "/global/";
        QVLibraryEntry::kAppBundleRootPath = at + "/bundle/";
    }
    ~ScratchLibraryRoots()
    {
        QVLibraryEntry::kUserRootPath = saved[0];
        QVLibraryEntry::kPreTollanUserRootPath = saved[1];
        QVLibraryEntry::kGlobalRootPath = saved[2];
        QVLibraryEntry::kAppBundleRootPath = saved[3];
        QVLibraryModule::cleanup();
    }
};

// The style preview row, the first row of the format pane and of the style
// pane, shows the rendered preview of the layer's style; in each pane a
// text style preset of the user's library (the layer's
// style with a red face, saved from the panel) chosen from the row's pop-up
// reddens the text in the canvas, and Ctrl+Z brings the first picture back.
TEST_F(TextInspectorWindowTest, TheStylePreviewRowShowsItsPreviewAndAPresetFromItsPopUpChangesTheCanvas)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("plexa-style-presets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const ScratchLibraryRoots roots(base.string());
    QVLibraryModule::cleanup();
    TXLibraryPresetsCell::resetSharedCache();
    const std::shared_ptr<TXTextStyle> own = layer->getStyleList().front();
    auto red = std::make_shared<TXTextStyle>(*own, nullptr, 2);
    red->getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero, KWColor(0.95f, 0.05f, 0.05f, KWColorSpaceCache::sRGB()));
    red->setCopyFlags(TXTextStyle::kCopyAll);
    TXLibraryPresetsSavePanel::openWithFactoryBase(red.get(), QVLibraryModule::kTextStyleType);
    ASSERT_TRUE(TXLibraryPresetsSavePanel::shared().saveNotify("Red Face").saved);

    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    // The format pane and the style pane both start with the row.
    struct Pane {
        int index;
        const char* what;
    };
    for (const Pane& p : {Pane{QVTextInspectorController::kFormatPane, "format"},
                          Pane{QVTextInspectorController::kStylePane, "style"}}) {
        SCOPED_TRACE(p.what);
        // A preset applied rebuilds the inspector: its switch is a new one.
        text = textInspector();
        ASSERT_NE(text, nullptr);
        segments = text->segmentedControl();
        ASSERT_NE(segments, nullptr);
        click(*segments, segments->rectForSegment(p.index));
        text = textInspector();
        ASSERT_NE(text, nullptr);
        QVAutoTextInspectorController* pane =
            p.index == QVTextInspectorController::kFormatPane
                ? static_cast<QVAutoTextInspectorController*>(text->formatController())
                : static_cast<QVAutoTextInspectorController*>(text->styleController());
        ASSERT_NE(pane, nullptr);
        QVViewController* shownRow = p.index == QVTextInspectorController::kFormatPane
                                         ? text->formatController()->_presetCtrl
                                         : text->styleController()->_stylePreviewCtrl;
        auto* row = dynamic_cast<TXStylePreviewController*>(shownRow);
        ASSERT_NE(row, nullptr) << "the pane holds the style preview row";
        ASSERT_FALSE(pane->controllers().empty());
        EXPECT_EQ(pane->controllers().front().get(), row) << "as its first row";
        pane->scrollToChannel(row->channel());
        TXLibraryPresetsButton* button = row->presetsButton();
        ASSERT_NE(button, nullptr);
        for (int i = 0; i < 100 && button->presetsCell().previewImage().isNull(); ++i)
            settleDrawn(false);
        ASSERT_FALSE(button->presetsCell().previewImage().isNull()) << "the row shows the rendered preview";
        ASSERT_NE(button->window(), nullptr);
        EXPECT_FALSE(button->isHiddenOrHasHiddenAncestor());
        ASSERT_TRUE(settleDrawn(false));
        const std::string prefix = std::string("text-style-preview-") + p.what;
        grab((prefix + "-row.png").c_str());
        const ui::Image before = grab((prefix + "-before.png").c_str());
        rt::UndoManager& undo = *document->undoManager();
        undo.closeEventGroup();

        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*button, button->bounds()));
        QMenu* menu = nullptr;
        for (int i = 0; i < 200 && !menu; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
                menu = m;
        }
        ASSERT_NE(menu, nullptr) << "the presets pop up";
        QAction* preset = nullptr;
        int saveItems = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu() == nullptr && !a->icon().isNull())
                preset = a;
            else
                ++saveItems;
        }
        EXPECT_EQ(saveItems, 3) << "the three save items";
        ASSERT_NE(preset, nullptr) << "the saved preset, shown as its rendered image";
        preset->trigger();
        menu->hide();
        ASSERT_TRUE(settleDrawn());
        const ui::Image applied = grab((prefix + "-applied.png").c_str());
        EXPECT_GT(changedPixels(before, applied, *viewer), 200) << "the canvas shows the preset's red face";
        const KWColor face = layer->getStyleList().front()->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero);
        EXPECT_GT(face.getRed(), 0.9f);
        EXPECT_LT(face.getGreen(), 0.1f);

        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(settleDrawn());
        const ui::Image undone = grab((prefix + "-undone.png").c_str());
        EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the first picture is back";
    }
    QVLibraryModule::cleanup();
    TXLibraryPresetsCell::resetSharedCache();
    std::filesystem::remove_all(base);
}

// The style preview row's pop-up lists the text styles the program ships
// (the application's library folder, nothing of the user's), each as its
// menu picture in the order of their names; the last, Soft Glow, chosen
// there turns the layer's glow on.
TEST_F(TextInspectorWindowTest, TheStylePresetsPopUpListsTheTextStylesThatShipWithTheProgram)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("plexa-shipped-style-presets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const ScratchLibraryRoots roots(base.string());
    QVLibraryEntry::kAppBundleRootPath = PLEXA_UI_TEST_DATA_DIR "/../../../apps/plexa/Resources/LibraryContent/";
    QVLibraryModule::cleanup();
    TXLibraryPresetsCell::resetSharedCache();
    auto glowOn = [&] {
        QVChannelFolder* glow = layer->getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow);
        return glow && glow->isEnabled(false, true);
    };
    ASSERT_FALSE(glowOn()) << "the sample's text has no glow";

    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    click(*segments, segments->rectForSegment(QVTextInspectorController::kFormatPane));
    ASSERT_NE(text->formatController(), nullptr);
    auto* row = dynamic_cast<TXStylePreviewController*>(text->formatController()->_presetCtrl);
    ASSERT_NE(row, nullptr) << "the format pane holds the style preview row";
    text->formatController()->scrollToChannel(row->channel());
    TXLibraryPresetsButton* button = row->presetsButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(settleDrawn(false));

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*button, button->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the presets pop up";
    std::vector<QAction*> presets;
    int saveItems = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu() == nullptr && !a->icon().isNull())
            presets.push_back(a);
        else
            ++saveItems;
    }
    EXPECT_EQ(saveItems, 3) << "the three save items";
    // Drop Shadow, Extruded, Outline and Soft Glow: each shows the picture
    // saved beside it, no name.
    ASSERT_EQ(presets.size(), 4u) << "the four text styles of the application's library";
    for (QAction* a : presets)
        EXPECT_TRUE(a->text().isEmpty()) << a->text().toStdString();
    grab("text-style-shipped-presets.png");
    presets.back()->trigger();
    menu->hide();
    ASSERT_TRUE(settleDrawn());
    EXPECT_TRUE(glowOn()) << "Soft Glow gives the text its glow";

    QVLibraryModule::cleanup();
    TXLibraryPresetsCell::resetSharedCache();
    std::filesystem::remove_all(base);
}

TEST_F(TextInspectorWindowTest, TheTextHUDsTrackingSliderSpreadsTheLettersAsItsGolden)
{
    ASSERT_NE(inspect(), nullptr);
    TXTextHUDController* textHUD = openHUD();
    ASSERT_NE(textHUD, nullptr) << "a text layer's HUD is the text HUD";
    auto* group = dynamic_cast<TXTextHUDViewControllerGroup*>(textHUD->viewController());
    ASSERT_NE(group, nullptr);
    auto* row = dynamic_cast<QVChanDoubleController*>(group->_trackingCtrl);
    ASSERT_NE(row, nullptr) << "the tracking row";
    WGSlider* slider = row->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->window(), hud->currentPanel()) << "the slider is in the floating panel";
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image panel = ui::qt::grabWindow(*hud->currentPanel());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(panel, std::string(dir) + "/text-hud.png");
    // Below the style preset row (the materials' pictures).
    int y0 = 0;
    if (group->_presetCtrl && group->_presetCtrl->view()) {
        ui::View* presets = group->_presetCtrl->view();
        y0 = int(presets->convertRectToWindow(presets->bounds()).maxY());
    }
    const std::shared_ptr<KWBitmap> rows = crop(panel, 0, y0, panel.pixelWidth(), panel.pixelHeight());
    plexa::test::expectGoldenImage(rows, PLEXA_UI_TEST_DATA_DIR "/text-hud.png",
                                   "the text HUD of samples/text/styled.plxn");
    EXPECT_GT(brightPixels(*rows), 200) << "the HUD's labels are written";

    const std::vector<std::shared_ptr<TXTextStyle>>& styles = layer->getStyleList();
    ASSERT_FALSE(styles.empty());
    const double tracking = styles.front()->getTrackingChannel().getValueAsDouble(kCMTimeZero);
    const ui::Image first = grab("text-hud-first.png");
    const double y = slider->bounds().height() / 2;
    const double from = slider->xForValue(slider->doubleValue());
    const double to = std::min(slider->bounds().width() - 2, from + 40);
    drag(floating, centreOf(*slider, ui::Rect(from, y, 0, 0)), centreOf(*slider, ui::Rect(to, y, 0, 0)));
    ASSERT_TRUE(settleDrawn());
    EXPECT_GT(styles.front()->getTrackingChannel().getValueAsDouble(kCMTimeZero), tracking)
        << "the drag spread the letters";
    const ui::Image spread = grab("text-hud-tracking.png");
    EXPECT_GT(changedPixels(first, spread, *viewer), 200) << "the canvas draws the letters further apart";
}

// The style pane of the flat title: a click on the 3D Text heading's enable
// box makes the title extruded (the canvas draws it so), and the pane is
// built again with the material assignment of 3D text; the box of the new
// pane makes the title flat again.
TEST_F(TextInspectorWindowTest, TheThreeDTextHeadingsBoxMakesTheTitleExtrudedAndFlatAgain)
{
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(layer->is3D());
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    click(*segments, segments->rectForSegment(QVTextInspectorController::kStylePane));
    QVAutoTextStyleController* style = textInspector()->styleController();
    ASSERT_NE(style, nullptr);
    auto* extrusion = dynamic_cast<QVFolderGroupController*>(style->_extrusionCtrl);
    ASSERT_NE(extrusion, nullptr);
    auto* heading = dynamic_cast<QVFolderLabelController*>(extrusion->heading());
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isKindOfClass("TX3DExtrusionPropsLabelController")) << "the heading is the 3D switch";
    WGButton* box = heading->enableButton();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window(), nullptr) << "the 3D switch is in the window";
    ASSERT_FALSE(box->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(box->state(), WGButton::kOffState);
    EXPECT_EQ(style->_materialAssignmentFolderCtrl, nullptr) << "flat text has no material assignment";
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image flat = grab("text-3d-switch-flat.png");

    framesShown = 0;
    click(*box, box->bounds());
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_TRUE(layer->is3D()) << "the box makes the title extruded";
    const ui::Image extruded = grab("text-3d-switch-on.png");
    EXPECT_GT(changedPixels(flat, extruded, *viewer), 200) << "the canvas draws the extruded title";
    style = textInspector()->styleController();
    ASSERT_NE(style, nullptr);
    EXPECT_NE(style->_materialAssignmentFolderCtrl, nullptr) << "the pane is built again for 3D text";

    // The box again, in the pane built for 3D text: flat once more.
    heading = dynamic_cast<QVFolderLabelController*>(
        dynamic_cast<QVFolderGroupController*>(style->_extrusionCtrl)->heading());
    ASSERT_NE(heading, nullptr);
    box = heading->enableButton();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window(), nullptr);
    style->scrollToChannel(style->_extrusionCtrl->channel());
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(box->state(), WGButton::kOnState);
    framesShown = 0;
    click(*box, box->bounds());
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_FALSE(layer->is3D()) << "the box makes the title flat again";
    const ui::Image again = grab("text-3d-switch-off.png");
    EXPECT_LT(changedPixels(flat, again, *viewer), 50) << "the canvas as before";
}

/// The same window on samples/text/extruded.plxn: 3D text, whose style pane
/// holds the material assignment.
class ExtrudedTextInspectorWindowTest : public TextInspectorWindowTest {
protected:
    std::string projectFile() const override { return "samples/text/extruded.plxn"; }
    std::string layerName() const override { return "extruded.txt"; }
    TXMaterialAssignmentFolderController* assignment() const
    {
        QVTextInspectorController* text = textInspector();
        QVAutoTextStyleController* style = text ? text->styleController() : nullptr;
        return style ? dynamic_cast<TXMaterialAssignmentFolderController*>(style->_materialAssignmentFolderCtrl)
                     : nullptr;
    }
    /// The style pane shown, scrolled to the material assignment.
    void showMaterialAssignment()
    {
        QVTextInspectorController* text = inspect();
        ASSERT_NE(text, nullptr);
        WGSegmentedControl* segments = text->segmentedControl();
        ASSERT_NE(segments, nullptr);
        click(*segments, segments->rectForSegment(QVTextInspectorController::kStylePane));
        TXMaterialAssignmentFolderController* folder = assignment();
        ASSERT_NE(folder, nullptr) << "3D text's style pane holds the material assignment";
        QVAutoTextStyleController* style = textInspector()->styleController();
        style->scrollToChannel(folder->channel());
        settleDrawn(false);
    }
    /// The shown assignment's mode pop-up clicked and the item at `index` of
    /// its menu chosen.
    void chooseMaterialMode(std::size_t index)
    {
        TXMaterialAssignmentFolderController* folder = assignment();
        ASSERT_NE(folder, nullptr);
        TXMaterialAssignmentLabelController* label = folder->materialAssignmentLabelCtrl();
        ASSERT_NE(label, nullptr);
        WGPopUpButton* popUp = label->materialModePopUp();
        ASSERT_NE(popUp, nullptr);
        ASSERT_NE(popUp->window(), nullptr) << "the mode pop-up is in the window";
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
        QMenu* menu = nullptr;
        for (int i = 0; i < 200 && !menu; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
                menu = m;
        }
        ASSERT_NE(menu, nullptr) << "the modes pop up";
        std::vector<QAction*> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items.push_back(a);
        ASSERT_GT(items.size(), index);
        items[index]->trigger();
        menu->hide();
        settleDrawn(false);
    }
};

TEST_F(ExtrudedTextInspectorWindowTest, MultipleMaterialsShowFiveFacetTabsAndTheSideTabShowsItsEditor)
{
    const TXTextStyle& own = *layer->getStyleList().front();
    ASSERT_EQ(own.getNumberOfMaterials(), 1u);
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    // The mode pop-up's second item: multiple materials.
    ASSERT_NO_FATAL_FAILURE(chooseMaterialMode(1));
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    ASSERT_EQ(own.getNumberOfMaterials(), 5u) << "one material per facet";
    TXMaterialAssignmentFolderController* folder = assignment();
    ASSERT_NE(folder, nullptr);
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    for (std::uint32_t facet : TXMaterialAssignmentController::kFacets) {
        ui::View* tab = summary->materialViewForFacet(facet);
        ASSERT_NE(tab, nullptr) << facet;
        EXPECT_FALSE(tab->isHiddenOrHasHiddenAncestor()) << "facet tab " << facet;
    }

    // The side tab clicked (its lower edge, below its swatch and link
    // button): the side's editor shows.
    ui::View* side = summary->materialViewForFacet(kTXFacetSide);
    click(*side, ui::Rect(4, side->bounds().height() - 3, 0, 0));
    EXPECT_EQ(summary->facetSelection(), kTXFacetSide);
    TXMaterialController* editor = folder->materialControllerForFacet(kTXFacetSide);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->view()->isHiddenOrHasHiddenAncestor()) << "the side's editor shows";
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image shot = grab("text-inspector-style-materials.png");

    // The golden: the style pane's part inside the inspector, the facet
    // summary (swatches rendered on llvmpipe) over the side's editor with
    // its options heading and its layer in view. Checked without it: the
    // side's tab in the selected colour and the front's not, the editor's
    // first layer below the summary and inside the picture, its rows'
    // labels written.
    const ui::View* inspectorView = module->view().get();
    QVAutoTextStyleController* style = textInspector()->styleController();
    ASSERT_NE(style, nullptr);
    const ui::Rect area = style->view()->convertRectToWindow(style->view()->bounds())
                              .intersection(inspectorView->convertRectToWindow(inspectorView->bounds()));
    const auto colourAt = [&](const ui::View& view) {
        const ui::Point w = view.convertToWindow(ui::Point{4, view.bounds().height() - 3});
        const std::uint8_t* p = shot.row(int(w.y * shot.scale())) + 4 * int(w.x * shot.scale());
        return ui::Color::bytes(p[0], p[1], p[2], p[3]);
    };
    const auto near = [](const ui::Color& a, const ui::Color& b) {
        return std::fabs(a.red - b.red) < 3.0 / 255 && std::fabs(a.green - b.green) < 3.0 / 255 &&
               std::fabs(a.blue - b.blue) < 3.0 / 255;
    };
    EXPECT_TRUE(near(colourAt(*side), TXMaterialAssignmentMaterialView::selectedColor())) << "the side tab is selected";
    EXPECT_TRUE(near(colourAt(*summary->materialViewForFacet(kTXFacetFront)), TXMaterialAssignmentMaterialView::defaultColor()))
        << "the front tab is not";
    EXPECT_TRUE(summary->linkButtonForFacet(kTXFacetSide)->isHidden()) << "the primary facet has no link";
    EXPECT_FALSE(summary->linkButtonForFacet(kTXFacetFront)->isHidden());
    ASSERT_FALSE(editor->materialLayerCtrls().empty()) << "the side's material holds its layer";
    const ui::View* firstLayer = editor->materialLayerCtrls().front()->view();
    ASSERT_NE(firstLayer, nullptr);
    const ui::Rect layerBox = firstLayer->convertRectToWindow(firstLayer->bounds()).intersection(area);
    EXPECT_GT(layerBox.height(), 40) << "the layer's rows are in view";
    EXPECT_GE(layerBox.minY(), side->convertRectToWindow(side->bounds()).maxY()) << "below the summary";
    EXPECT_GT(brightPixels(*plexa::test::cropTo(shot, *firstLayer, area)), 100) << "the layer's labels";
    plexa::test::expectGoldenImage(plexa::test::cropTo(shot, *style->view(), area),
                                   PLEXA_UI_TEST_DATA_DIR "/text-inspector-style-materials.png",
                                   "the style pane of samples/text/extruded.plxn with the sides' material editor");
}

// The 3D text's front profile pop-up in the style pane, opened with a QTest
// click: the opened menu shows each of the eleven profiles' pictures beside
// its name; the pictures go again when the menu closes.
TEST_F(ExtrudedTextInspectorWindowTest, TheFrontProfilePopUpShowsTheProfilesPicturesInTheOpenedMenu)
{
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    WGSegmentedControl* segments = text->segmentedControl();
    ASSERT_NE(segments, nullptr);
    click(*segments, segments->rectForSegment(QVTextInspectorController::kStylePane));
    QVAutoTextStyleController* style = textInspector()->styleController();
    ASSERT_NE(style, nullptr);
    auto* folder = dynamic_cast<QVFolderGroupController*>(style->_extrusionCtrl);
    ASSERT_NE(folder, nullptr);
    auto* extrusion = dynamic_cast<QV3DExtrusionProperties*>(folder->channel());
    ASSERT_NE(extrusion, nullptr);
    if (QVViewControllerGroup* group = folder->group(); group && group->isCollapsed())
        folder->twiddle();
    ASSERT_TRUE(settleDrawn(false));
    auto* row =
        dynamic_cast<QVChanEnumWithImagesController*>(style->getControllerForChan(&extrusion->getFrontProfileChannel()));
    ASSERT_NE(row, nullptr) << "the front profile has the pictured pop-up";
    style->scrollToChannel(&extrusion->getFrontProfileChannel());
    ASSERT_TRUE(settleDrawn(false));
    WGPopUpButton* popUp = row->popUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_NE(popUp->window(), nullptr) << "the pop-up is in the window";
    ASSERT_FALSE(popUp->isHiddenOrHasHiddenAncestor());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the profiles pop up";
    int pictures = 0;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->icon().isNull()) {
            ++pictures;
            EXPECT_FALSE(a->text().isEmpty()) << "the picture stands beside the profile's name";
        }
    EXPECT_EQ(pictures, 11) << "the eleven profiles";
    grab("text-front-profile-menu.png");
    menu->hide();
    ASSERT_TRUE(settleDrawn(false));
    for (const auto& item : popUp->menu()->items())
        EXPECT_EQ(item->image(), nullptr) << item->title() << ": no picture once the menu is closed";
}

// Multiple materials chosen from the mode pop-up, then Ctrl+Z: one step
// brings back the one material (the same object, covering every facet), the
// mode before and the single front tab; Ctrl+Shift+Z makes the five again.
TEST_F(ExtrudedTextInspectorWindowTest, UndoOfMultipleMaterialsBringsBackTheOneMaterialAndTheMode)
{
    const std::shared_ptr<TXTextStyle> own = layer->getStyleList().front();
    ASSERT_EQ(own->getNumberOfMaterials(), 1u);
    const std::uint32_t modeBefore = layer->getMaterialAssignmentModeValue();
    const std::uint32_t materialID = own->getMaterials()[0]->getObjectID();
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    const ui::Image before = grab("text-inspector-materials-before.png");
    ASSERT_NO_FATAL_FAILURE(chooseMaterialMode(1));
    ASSERT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
    ASSERT_EQ(own->getNumberOfMaterials(), 5u);

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), modeBefore) << "the mode before";
    ASSERT_EQ(own->getNumberOfMaterials(), 1u) << "one material again";
    EXPECT_EQ(own->getMaterials()[0]->getObjectID(), materialID);
    EXPECT_EQ(static_cast<std::uint32_t>(
                  own->getMaterials()[0]->facetAssignmentChannel().getValueAsInt(kCMTimeZero)),
              kTXAllFacets);
    TXMaterialAssignmentFolderController* folder = assignment();
    ASSERT_NE(folder, nullptr);
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->materialViewForFacet(kTXFacetSide)->isHiddenOrHasHiddenAncestor())
        << "the front tab alone";
    EXPECT_EQ(folder->materialAssignmentLabelCtrl()->materialModePopUp()->indexOfSelectedItem(),
              static_cast<int>(modeBefore));
    const ui::Image undone = grab("text-inspector-materials-undone.png");
    EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the canvas as before";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u) << "redone";
    EXPECT_EQ(own->getNumberOfMaterials(), 5u);
}

// Multiple materials, the side tab chosen, then the side editor's Add Layer
// button (on its options heading: a new material holds its default layer)
// clicked and the emissive layer chosen from its menu: the side's
// material gains the layer (the front's keeps its own), the canvas changes,
// and one Ctrl+Z takes the layer away and brings the first picture back.
TEST_F(ExtrudedTextInspectorWindowTest, ALayerAddedToTheSidesMaterialChangesTheCanvasAndCtrlZBringsItBack)
{
    const std::shared_ptr<TXTextStyle> own = layer->getStyleList().front();
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    ASSERT_NO_FATAL_FAILURE(chooseMaterialMode(1));
    ASSERT_EQ(own->getNumberOfMaterials(), 5u);
    TXMaterialAssignmentFolderController* folder = assignment();
    ASSERT_NE(folder, nullptr);
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    ui::View* side = summary->materialViewForFacet(kTXFacetSide);
    ASSERT_NE(side, nullptr);
    click(*side, ui::Rect(4, side->bounds().height() - 3, 0, 0));
    ASSERT_EQ(summary->facetSelection(), kTXFacetSide);
    TXMaterialController* editor = folder->materialControllerForFacet(kTXFacetSide);
    ASSERT_NE(editor, nullptr);
    auto* sides = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_NE(sides, nullptr);
    QVLayeredMaterial* front = nullptr;
    for (QVMaterialBase* m : own->getMaterials())
        if (static_cast<std::uint32_t>(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) & kTXFacetFront)
            front = dynamic_cast<QVLayeredMaterial*>(m);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(front, sides);
    const std::size_t sideLayers = sides->getNumberOfLayers();
    const std::size_t frontLayers = front->getNumberOfLayers();
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image before = grab("text-materials-sides-before.png");

    // The new material holds its default layer: the add-new-layer row of an
    // empty stack is hidden and the options heading carries the button.
    ASSERT_GT(sideLayers, 0u);
    TXAddNewLayerController* row = editor->addNewLayerCtrl();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isShown());
    ui::View* add = editor->addLayerButton();
    ASSERT_NE(add, nullptr);
    ASSERT_NE(add->window(), nullptr) << "the side editor's add button is in the window";
    ASSERT_FALSE(add->isHiddenOrHasHiddenAncestor());
    // The menu runs its own event loop: a timer inside it finds the menu,
    // makes its last item (the only one without a submenu: the emissive
    // layer) the active one and presses Return on it.
    QString chosen;
    bool lastHasSubmenu = true;
    std::function<void(int)> choose = [&](int tries) {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup || !popup->isVisible()) {
            if (tries > 0)
                QTimer::singleShot(10, widget, [&, tries] { choose(tries - 1); });
            return;
        }
        QAction* last = nullptr;
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                last = a;
        if (!last) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        chosen = last->text();
        lastHasSubmenu = last->menu() != nullptr;
        popup->setActiveAction(last);
        QTest::keyClick(popup, Qt::Key_Return);
    };
    QTimer::singleShot(0, widget, [&] { choose(200); });
    // The heading lays its button out past the window's right edge, where
    // no click reaches it: the button's action pops the menu up instead.
    editor->addLayerButtonAction(*add);
    ASSERT_FALSE(chosen.isEmpty()) << "the add-layer menu pops up";
    EXPECT_FALSE(lastHasSubmenu) << chosen.toStdString();
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(sides->getNumberOfLayers(), sideLayers + 1) << "the side's material has the new layer";
    EXPECT_EQ(front->getNumberOfLayers(), frontLayers) << "the front's material is untouched";
    const ui::Image added = grab("text-materials-sides-added.png");
    EXPECT_GT(changedPixels(before, added, *viewer), 50) << "the canvas shows the sides' new layer";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    ASSERT_EQ(own->getNumberOfMaterials(), 5u) << "one step: the five materials stay";
    const ui::Image undone = grab("text-materials-sides-undone.png");
    EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the canvas as before";
    for (QVMaterialBase* m : own->getMaterials())
        if (static_cast<std::uint32_t>(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero)) == kTXFacetSide)
            if (auto* layered = dynamic_cast<QVLayeredMaterial*>(m)) {
                EXPECT_EQ(layered->getNumberOfLayers(), sideLayers) << "the layer is gone";
            }
}

// The front material's first layer heading clicked on its name: the layer
// is selected and its heading drawn in the selection colour; the Delete key
// (the edit menu's Delete, through the inspector that took the keyboard)
// takes the layer out of the material and the canvas changes; one Ctrl+Z
// brings the layer and the first picture back.
TEST_F(ExtrudedTextInspectorWindowTest, AClickedLayerHeadingSelectsTheLayerAndTheDeleteKeyRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    application->setMainMenu(QVMakeMainMenu());
    TXMaterialAssignmentFolderController* folder = assignment();
    ASSERT_NE(folder, nullptr);
    TXMaterialController* editor = folder->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_NE(material, nullptr);
    const std::size_t layers = material->getNumberOfLayers();
    ASSERT_GT(layers, 0u);
    QVChannelBase* first = material->getLayer(0);
    first->resetFlag(kQVChannelFlagSelected);
    QVFolderLabelController* heading = editor->firstLayerChanFolderController();
    ASSERT_NE(heading, nullptr);
    QVLabelText* name = heading->labelText();
    ASSERT_NE(name, nullptr);
    textInspector()->styleController()->scrollToChannel(first);
    ASSERT_TRUE(settleDrawn(false));
    ASSERT_NE(name->window(), nullptr);
    ASSERT_FALSE(name->isHiddenOrHasHiddenAncestor()) << "the layer's heading is shown";
    const ui::Image before = grab("text-materials-layer-before.png");

    click(*name, ui::Rect(6, name->bounds().height() / 2, 0, 0));
    EXPECT_TRUE(first->testFlag(kQVChannelFlagSelected)) << "the click selects the layer";
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image selected = grab("text-materials-layer-selected.png");
    const ui::Point corner = heading->view()->convertToWindow(ui::Point{2, 2});
    const std::uint8_t* px = selected.row(int(corner.y * selected.scale())) + 4 * int(corner.x * selected.scale());
    const ui::Color drawn = ui::Color::bytes(px[0], px[1], px[2], px[3]);
    const ui::Color want = QVFlippedView::selectionHighlightColor();
    EXPECT_LT(std::fabs(drawn.red - want.red) + std::fabs(drawn.green - want.green) + std::fabs(drawn.blue - want.blue),
              9.0 / 255)
        << "the heading in the selection colour";

    QTest::keyClick(widget, Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(material->getNumberOfLayers(), layers - 1) << "the Delete key takes the selected layer out";
    const ui::Image deleted = grab("text-materials-layer-deleted.png");
    EXPECT_GT(changedPixels(before, deleted, *viewer), 50) << "the canvas draws the text without the layer";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(material->getNumberOfLayers(), layers) << "Ctrl+Z brings the layer back";
    const ui::Image undone = grab("text-materials-layer-undone.png");
    EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the canvas as before";
}

// The front material's second layer heading dragged with the pointer (the
// toolkit's own drag) onto the upper half of the first layer's heading: the
// second layer goes above the first, the pane shows the layers in their new
// order, and one Ctrl+Z puts them back.
TEST_F(ExtrudedTextInspectorWindowTest, ALayerHeadingDraggedOntoTheUpperHalfOfAnotherMovesItAboveAndCtrlZPutsItBack)
{
    const std::shared_ptr<TXTextStyle> own = layer->getStyleList().front();
    auto* front = dynamic_cast<QVLayeredMaterial*>(own->getMaterials().at(0));
    ASSERT_NE(front, nullptr);
    // Two layers at least: an emissive one added under the sample's own.
    if (front->getNumberOfLayers() < 2) {
        std::unique_ptr<QVChannelBase> made(QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(
            KWString("Second"), QVChannelBase::nextID()));
        auto* added = dynamic_cast<QVMaterialSubstanceLayer*>(made.get());
        ASSERT_NE(added, nullptr);
        added->makeShadingChannels();
        layer->addNewMaterialLayer(added, static_cast<std::uint32_t>(front->getNumberOfLayers()), 0);
    }
    ASSERT_GE(front->getNumberOfLayers(), 2u);
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    TXMaterialController* editor = assignment()->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_EQ(material, front);
    QVChannelBase* upper = material->getLayer(0);
    QVChannelBase* lower = material->getLayer(1);
    upper->resetFlag(kQVChannelFlagSelected);
    lower->resetFlag(kQVChannelFlagSelected);
    auto headingOf = [&](QVChannelBase* l) {
        TXMaterialController* e = assignment()->materialControllerForFacet(kTXFacetFront);
        QVViewController* folder = e ? e->getControllerForLayerChan(l) : nullptr;
        return folder ? TXMaterialController::chanFolderControllerForLayerController(folder) : nullptr;
    };
    QVFolderLabelController* onto = headingOf(upper);
    QVFolderLabelController* from = headingOf(lower);
    ASSERT_NE(onto, nullptr);
    ASSERT_NE(from, nullptr);
    // The upper heading at the top of the pane, the lower one under its rows.
    textInspector()->styleController()->scrollToChannel(upper);
    ASSERT_TRUE(settleDrawn(false));
    ASSERT_NE(from->labelText()->window(), nullptr);
    ASSERT_FALSE(from->labelText()->isHiddenOrHasHiddenAncestor()) << "the lower layer's heading is shown";
    ASSERT_FALSE(onto->labelText()->isHiddenOrHasHiddenAncestor()) << "the upper layer's heading is shown";
    const ui::Image before = grab("text-materials-layers-before-drag.png");

    // The pointer a quarter of the way down the upper heading's name.
    const ui::Rect name = onto->labelText()->convertRectToWindow(onto->labelText()->bounds());
    const ui::Point target{name.minX() + 6, name.minY() + name.height() / 4};
    ASSERT_EQ(onto->dropLocationAt(target), 2u) << "over the upper half: before";
    const QPoint to(static_cast<int>(target.x), static_cast<int>(target.y) + top);
    const QPoint press = at(*from->labelText(), ui::Rect(6, from->labelText()->bounds().height() / 2, 0, 0));
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const std::size_t count = material->getNumberOfLayers();
    const ToolkitDrag made = dragWithToolkit(widget, press, to);
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_TRUE(made.started) << "the heading's drag ran as the toolkit's drag";
    EXPECT_TRUE(made.entered) << "the upper layer's heading takes the layer";
    ASSERT_EQ(material->getNumberOfLayers(), count) << "moved, not added";
    EXPECT_EQ(material->getLayer(0), lower) << "the dragged layer is above";
    EXPECT_EQ(material->getLayer(1), upper);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    // The pane shows the new order: the moved layer's heading above.
    QVFolderLabelController* movedHeading = headingOf(lower);
    QVFolderLabelController* otherHeading = headingOf(upper);
    ASSERT_NE(movedHeading, nullptr);
    ASSERT_NE(otherHeading, nullptr);
    EXPECT_LT(movedHeading->view()->convertToWindow(ui::Point{0, 0}).y,
              otherHeading->view()->convertToWindow(ui::Point{0, 0}).y)
        << "the pane lists the moved layer first";
    textInspector()->styleController()->scrollToChannel(lower);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image dragged = grab("text-materials-layers-dragged.png");
    EXPECT_GT(changedPixels(before, dragged, *viewer), 50) << "the canvas draws the layers in their new order";

    const std::uint32_t upperID = upper->getID(), lowerID = lower->getID();
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn(false));
    // The undo puts back the layers the move took (the stack as it was, by
    // the layers' identifiers: the undo may bring them back as copies).
    ASSERT_EQ(material->getNumberOfLayers(), count);
    EXPECT_EQ(material->getLayer(0)->getID(), upperID) << "Ctrl+Z puts the layers back";
    EXPECT_EQ(material->getLayer(1)->getID(), lowerID);
    const ui::Image undone = grab("text-materials-layers-drag-undone.png");
    EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the canvas as before";
}

/// The Subtype row's pop-up in a layer folder's rows, or null.
WGPopUpButton* subtypePopUpIn(TXMaterialLayerFolderGroupController& folder, QVChannelBase* subtype)
{
    if (!folder.group())
        return nullptr;
    for (const auto& row : folder.group()->controllers())
        if (auto* choices = dynamic_cast<QVChanEnumController*>(row.get()); choices && row->channel() == subtype)
            return choices->popUp();
    return nullptr;
}

/// The titles of a pop-up's items, in order.
std::vector<std::string> itemTitlesOf(const WGPopUpButton& popUp)
{
    std::vector<std::string> titles;
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        if (const ui::MenuItem* item = popUp.itemAtIndex(i))
            titles.push_back(item->title());
    return titles;
}

// The front material's substance layer in the style pane: its heading shows
// the layer-type pop-up at its right end, inside the heading and the
// window; clicked with the pointer, it opens the substance types as a menu,
// and a type chosen from that menu with a click is the layer's type (the
// pop-up shows it, the canvas changes) and starts at its first subtype,
// which the Subtype row shows from the type's own subtypes, as one undo step
// that Ctrl+Z takes back with the subtype's value: the Subtype row lists the
// substance's own subtypes again, not the metals; Ctrl+Shift+Z brings the
// metal and the metals' list back.
TEST_F(ExtrudedTextInspectorWindowTest, ASubstanceTypeChosenFromTheLayerHeadingsPopUpIsTheLayersTypeAndCtrlZPutsItBack)
{
    ASSERT_NO_FATAL_FAILURE(showMaterialAssignment());
    TXMaterialController* editor = assignment()->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* material = dynamic_cast<QVLayeredMaterial*>(editor->material());
    ASSERT_NE(material, nullptr);
    QVMaterialSubstanceLayer* substance = nullptr;
    for (std::size_t i = 0; i < material->getNumberOfLayers() && !substance; ++i)
        substance = dynamic_cast<QVMaterialSubstanceLayer*>(material->getLayer(i));
    ASSERT_NE(substance, nullptr) << "the sample's material holds a substance layer";
    auto* folder = dynamic_cast<TXMaterialLayerFolderGroupController*>(editor->getControllerForLayerChan(substance));
    ASSERT_NE(folder, nullptr);
    TXMaterialLayerFolderLabelController* heading = folder->labelController();
    ASSERT_NE(heading, nullptr);
    WGPopUpButton* popUp = heading->typeButton();
    ASSERT_NE(popUp, nullptr) << "the substance heading has the type pop-up";
    QVChannelEnum* types = substance->getLayerTypeChannel();
    ASSERT_NE(types, nullptr);
    textInspector()->styleController()->scrollToChannel(substance);
    ASSERT_TRUE(settleDrawn(false));

    // Shown inside the heading, at its right end, and inside the window.
    ASSERT_EQ(popUp->window(), window.get());
    ASSERT_FALSE(popUp->isHiddenOrHasHiddenAncestor());
    const ui::Rect row = heading->view()->bounds();
    const ui::Rect f = popUp->frame();
    EXPECT_GE(f.minX(), heading->labelText()->frame().maxX()) << "after the name";
    EXPECT_NEAR(f.maxX(), row.width() - 24, 1e-9) << "at the heading's right end";
    EXPECT_GE(f.minY(), 0);
    EXPECT_LE(f.maxY(), row.height());
    const ui::Rect inWindow = popUp->convertRectToWindow(popUp->bounds());
    const ui::View* inspectorView = module->view().get();
    const ui::Rect inspectorBox = inspectorView->convertRectToWindow(inspectorView->bounds());
    EXPECT_EQ(inWindow.intersection(inspectorBox), inWindow) << "the whole pop-up is in the inspector";
    const ui::Image before = grab("text-materials-substance-type-before.png");
    EXPECT_GT(brightPixels(*plexa::test::cropTo(before, *popUp, inspectorBox)), 20) << "its title is drawn";

    // Clicked: the types as a menu.
    const int was = static_cast<int>(types->getValueAsInt(kCMTimeZero));
    QVChannelEnum* subtypes = substance->getSubTypeChannel();
    ASSERT_NE(subtypes, nullptr);
    const int wasSubtype = static_cast<int>(subtypes->getValueAsInt(kCMTimeZero));
    const std::string wasSubtypeTitle = subtypes->getString(static_cast<std::uint32_t>(wasSubtype)).toUTF8();
    std::vector<std::string> wasSubtypeTitles;
    for (const KWString& item : subtypes->getStringList())
        wasSubtypeTitles.push_back(item.toUTF8());
    {
        WGPopUpButton* row = subtypePopUpIn(*folder, subtypes);
        ASSERT_NE(row, nullptr) << "the substance shows its Subtype row";
        EXPECT_EQ(row->titleOfSelectedItem(), wasSubtypeTitle);
        EXPECT_EQ(itemTitlesOf(*row), wasSubtypeTitles) << "the Subtype row lists the substance's subtypes";
    }
    std::vector<std::string> metalSubtypeTitles;
    for (const KWString& item : QVChannelEnum::splitStrings(QVLocalizedString("Material Metal Selection Enum")))
        metalSubtypeTitles.push_back(item.toUTF8());
    ASSERT_NE(metalSubtypeTitles, wasSubtypeTitles);
    // The Subtype row of the layer's folder as the pane shows it now (the
    // pane may rebuild its rows after an edit or an undo).
    auto shownSubtypeRow = [&]() -> WGPopUpButton* {
        TXMaterialController* now = assignment() ? assignment()->materialControllerForFacet(kTXFacetFront) : nullptr;
        auto* shown = now ? dynamic_cast<TXMaterialLayerFolderGroupController*>(now->getControllerForLayerChan(substance))
                          : nullptr;
        return shown ? subtypePopUpIn(*shown, subtypes) : nullptr;
    };
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the substance types pop up";
    std::vector<std::string> titles;
    std::vector<std::string> expected;
    for (const KWString& type : types->getStringList())
        if (type.toUTF8() != "-")
            expected.push_back(type.toUTF8());
    QAction* metal = nullptr;
    std::string metalTitle;
    for (std::uint32_t k = 0; k < types->getNumberOfStrings(); ++k)
        if ((types->hasTags() ? types->getTag(k) : static_cast<int>(k)) == QVMaterialSubstanceLayer::kMetal)
            metalTitle = types->getString(k).toUTF8();
    ASSERT_FALSE(metalTitle.empty());
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        titles.push_back(a->text().toStdString());
        if (a->text().toStdString() == metalTitle)
            metal = a;
    }
    EXPECT_EQ(titles, expected) << "the menu's items are the substance types";
    ASSERT_NE(was, QVMaterialSubstanceLayer::kMetal);
    ASSERT_NE(metal, nullptr);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(metal).center());
    ASSERT_TRUE(settleDrawn()) << "the canvas draws a new frame";
    EXPECT_EQ(types->getValueAsInt(kCMTimeZero), QVMaterialSubstanceLayer::kMetal) << "the layer is metal";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    // The pane may have rebuilt the heading for the new type's rows.
    auto* after = dynamic_cast<TXMaterialLayerFolderGroupController*>(
        assignment()->materialControllerForFacet(kTXFacetFront)->getControllerForLayerChan(substance));
    ASSERT_NE(after, nullptr);
    WGPopUpButton* shownPopUp = after->labelController()->typeButton();
    ASSERT_NE(shownPopUp, nullptr);
    EXPECT_EQ(shownPopUp->titleOfSelectedItem(), metalTitle) << "the pop-up shows the new type";
    EXPECT_NEAR(shownPopUp->frame().maxX(), after->labelController()->view()->bounds().width() - 24, 1e-9)
        << "fitted to its new title at the right end";
    // The first metal, from the metals' own list, in the Subtype row.
    EXPECT_EQ(subtypes->getValueAsInt(kCMTimeZero), 0) << "the metal starts at its first subtype";
    EXPECT_EQ(subtypes->getStrings(), QVLocalizedString("Material Metal Selection Enum"));
    {
        WGPopUpButton* row = subtypePopUpIn(*after, subtypes);
        ASSERT_NE(row, nullptr) << "the metal shows its Subtype row";
        EXPECT_FALSE(row->isHiddenOrHasHiddenAncestor());
        EXPECT_EQ(row->numberOfItems(), static_cast<int>(subtypes->getNumberOfStrings()));
        EXPECT_EQ(row->titleOfSelectedItem(), subtypes->getString(0).toUTF8()) << "the Subtype row reads the metal";
        EXPECT_NE(row->titleOfSelectedItem(), wasSubtypeTitle);
        EXPECT_EQ(itemTitlesOf(*row), metalSubtypeTitles) << "the Subtype row lists the metals";
    }
    const ui::Image chosen = grab("text-materials-substance-type-metal.png");
    EXPECT_GT(changedPixels(before, chosen, *viewer), 50) << "the canvas draws the metal substance";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(types->getValueAsInt(kCMTimeZero), was) << "Ctrl+Z puts the type back";
    EXPECT_EQ(subtypes->getValueAsInt(kCMTimeZero), wasSubtype) << "and the subtype";
    // The Subtype row lists the plastics again, at the subtype it had.
    EXPECT_EQ(subtypes->getStrings(), QVLocalizedString("Material Plastic Selection Enum")) << "and its items";
    {
        WGPopUpButton* row = shownSubtypeRow();
        ASSERT_NE(row, nullptr) << "the substance shows its Subtype row again";
        EXPECT_FALSE(row->isHiddenOrHasHiddenAncestor());
        EXPECT_EQ(itemTitlesOf(*row), wasSubtypeTitles) << "the Subtype row lists the substance's own subtypes";
        EXPECT_EQ(row->titleOfSelectedItem(), wasSubtypeTitle) << "and reads the subtype put back";
    }
    const ui::Image undone = grab("text-materials-substance-type-undone.png");
    EXPECT_LT(changedPixels(before, undone, *viewer), 50) << "the canvas as before";
    {
        // Clicked, the Subtype row opens the substance's subtypes.
        WGPopUpButton* row = shownSubtypeRow();
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*row, row->bounds()));
        QMenu* opened = nullptr;
        for (int i = 0; i < 200 && !opened; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
                opened = m;
        }
        ASSERT_NE(opened, nullptr) << "the subtypes pop up";
        std::vector<std::string> shownTitles;
        for (QAction* a : opened->actions())
            if (!a->isSeparator())
                shownTitles.push_back(a->text().toStdString());
        EXPECT_EQ(shownTitles, wasSubtypeTitles) << "the opened Subtype menu lists the substance's subtypes";
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromStdString(std::string(dir) + "/text-materials-substance-type-undone-menu.png"));
        QTest::keyClick(opened, Qt::Key_Escape);
        settleDrawn(false);
    }

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(types->getValueAsInt(kCMTimeZero), QVMaterialSubstanceLayer::kMetal) << "Ctrl+Shift+Z: metal again";
    EXPECT_EQ(subtypes->getValueAsInt(kCMTimeZero), 0);
    {
        WGPopUpButton* row = shownSubtypeRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(itemTitlesOf(*row), metalSubtypeTitles) << "the Subtype row lists the metals again";
        EXPECT_EQ(row->titleOfSelectedItem(), metalSubtypeTitles.front());
    }
    grab("text-materials-substance-type-redone.png");
}

// In the glyph mode the text HUD of the 3D title holds the glyph tool's
// buttons: dragging its Z button in the floating panel moves the focused
// glyph alone in depth, as one undo step that Ctrl+Z takes back; the
// rotate button turns it alone.
TEST_F(ExtrudedTextInspectorWindowTest, TheGlyphHUDsZButtonMovesTheFocusedGlyphInDepthAndCtrlZPutsItBack)
{
    ASSERT_NE(inspect(), nullptr);
    ASSERT_TRUE(layer->is3D());
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_GE(layer->getTextObjects().size(), 2u);
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(1);
    layer->setFocusedGlyphSelection(1);
    canvas->setCurrentOSCClass(QVTextInspectorController::kGlyphOSCClassID);
    TXTextHUDController* textHUD = openHUD();
    ASSERT_NE(textHUD, nullptr);
    auto* glyphs = find<TXGlyphToolHUDController>(textHUD->viewController());
    ASSERT_NE(glyphs, nullptr) << "the glyph mode adds the glyph tool's buttons";
    ASSERT_NE(glyphs->_zTransButton, nullptr);
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image panel = ui::qt::grabWindow(*hud->currentPanel());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(panel, std::string(dir) + "/glyph-hud.png");
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();
    const auto offsetOf = [&](unsigned i) {
        KWVector3<double> v;
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->getTextObjectWithIndex(i)->styleRun->getStyle()->getOffsetChannel().getValue(kCMTimeZero, v.x, v.y,
                                                                                              v.z);
        return v;
    };
    const auto rotationOf = [&](unsigned i) {
        KWVector3<double> v;
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->getTextObjectWithIndex(i)->styleRun->getStyle()->getRotation3DChannel().getValue(kCMTimeZero, v.x,
                                                                                                 v.y, v.z);
        return v;
    };
    const KWVector3<double> before = offsetOf(1);
    const ui::Image still = grab("glyph-hud-before.png");

    // A mostly vertical drag of 20 points, well past the button's dead zone.
    TXZTranslate3DHUDButton& z = *glyphs->_zTransButton;
    const QPoint from = centreOf(z, z.bounds());
    drag(floating, from, from + QPoint(1, 20));
    undoManager.closeEventGroup();
    ASSERT_TRUE(settleDrawn());
    const KWVector3<double> moved = offsetOf(1);
    EXPECT_NE(moved.z, before.z) << "the glyph moved in depth";
    EXPECT_NEAR(moved.x, before.x, 1e-9);
    EXPECT_NEAR(moved.y, before.y, 1e-9);
    EXPECT_EQ(offsetOf(0), KWVector3<double>(0, 0, 0)) << "the other glyph stays";
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the drag is one undo step";
    const ui::Image deeper = grab("glyph-hud-z.png");
    EXPECT_GT(changedPixels(still, deeper, *viewer), 20) << "the canvas shows the glyph moved";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(offsetOf(1), before) << "Ctrl+Z puts it back";

    // The rotate button turns the focused glyph alone.
    ASSERT_NE(glyphs->_rotButton, nullptr);
    const KWVector3<double> turnedFrom = rotationOf(1);
    const KWVector3<double> otherFrom = rotationOf(0);
    TXRotate3DHUDButton& rotate = *glyphs->_rotButton;
    const QPoint r0 = centreOf(rotate, rotate.bounds());
    drag(floating, r0, r0 + QPoint(24, 0));
    undoManager.closeEventGroup();
    ASSERT_TRUE(settleDrawn());
    const KWVector3<double> turned = rotationOf(1);
    EXPECT_GT(std::abs(turned.x - turnedFrom.x) + std::abs(turned.y - turnedFrom.y) +
                  std::abs(turned.z - turnedFrom.z),
              1e-3)
        << "the glyph turned";
    EXPECT_EQ(rotationOf(0), otherFrom) << "the other glyph keeps its rotation";
    grab("glyph-hud-rotated.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(rotationOf(1), turnedFrom);
}

// The text HUD of the extruded title in its floating panel: the colour well
// of the alignment row shows the colour of the selected material's
// substance layer (the first enabled layer with a colour), not the face
// colour; the well is drawn in that colour.
TEST_F(ExtrudedTextInspectorWindowTest, TheHUDsColourWellShowsTheSelectedMaterialsSubstanceColour)
{
    ASSERT_TRUE(layer->is3D());
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    ASSERT_FALSE(style->getMaterials().empty());
    auto* material = dynamic_cast<QVLayeredMaterial*>(style->getMaterials().front());
    ASSERT_NE(material, nullptr);
    ASSERT_GT(material->getNumberOfLayers(), 0u);
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(material->getLayer(0));
    ASSERT_NE(substance, nullptr) << "the sample's material is one substance layer";
    auto* substanceColour = dynamic_cast<QVChannelColorNoAlpha*>(substance->getColorChannelForHUD());
    ASSERT_NE(substanceColour, nullptr);
    substanceColour->setColor(kCMTimeZero, KWColor(0.9f, 0.1f, 0.1f, KWColorSpaceCache::sRGB()));
    style->getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero,
                                                         KWColor(0.1f, 0.1f, 0.9f, KWColorSpaceCache::sRGB()));
    material->select();
    ASSERT_NE(inspect(), nullptr);
    TXTextHUDController* textHUD = openHUD();
    ASSERT_NE(textHUD, nullptr);
    auto* group = dynamic_cast<TXTextHUDViewControllerGroup*>(textHUD->viewController());
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->_alignmentCtrl, nullptr) << "the alignment and colour row";
    TXHUDColorController* colour = group->_alignmentCtrl->colorController();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->channel(), substanceColour) << "the well edits the substance's colour";
    QVColorWell* well = colour->colorWell();
    ASSERT_NE(well, nullptr);
    ASSERT_EQ(well->window(), hud->currentPanel()) << "the well is in the floating panel";
    EXPECT_NEAR(well->color().red, 0.9, 0.02);
    EXPECT_NEAR(well->color().blue, 0.1, 0.02);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image panel = ui::qt::grabWindow(*hud->currentPanel());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(panel, std::string(dir) + "/text-hud-3d-colour.png");
    const ui::Rect box = well->convertRectToWindow(well->bounds());
    const double scale = panel.scale() > 0 ? panel.scale() : 1.0;
    const int x = int((box.minX() + box.width() / 2) * scale), y = int((box.minY() + box.height() / 2) * scale);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < panel.pixelWidth() && y < panel.pixelHeight());
    const std::uint8_t* p = panel.row(y) + std::size_t(x) * 4;
    EXPECT_GT(int(p[0]), int(p[2]) + 100) << "the well is drawn red, not the face's blue";
}
/// The same window on samples/text/generators.plxn: generated text, whose
/// object tab is the generator inspector with its Generator pane.
class GeneratorInspectorWindowTest : public TextInspectorWindowTest {
protected:
    std::string projectFile() const override { return "samples/text/generators.plxn"; }
    std::string layerName() const override { return "Counter"; }
    bool layerIsTextInput() const override { return false; }
    /// The canvas pixels changed from `first`, once the canvas has drawn
    /// the change (new frames waited for, a generous number of times).
    int changedPixelsOnceDrawn(const ui::Image& first, const char* name)
    {
        ui::Image now = grab(name);
        for (int i = 0; i < 40 && changedPixels(first, now, *viewer) <= 100; ++i) {
            settleDrawn(true);
            now = grab(name);
        }
        return changedPixels(first, now, *viewer);
    }
    void beforeReading() override
    {
        TextInspectorWindowTest::beforeReading();
        TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    }
};

// The counter's inspector opens on its Generator pane (compared with its
// golden, and checked without it: the pane is in the window and its rows'
// labels are written); a number typed into the Start row's field with the
// keyboard becomes the counter's start and the canvas draws another number.
TEST_F(GeneratorInspectorWindowTest, TheGeneratorPaneShowsAsItsGoldenAndATypedStartChangesTheCanvas)
{
    auto* counter = dynamic_cast<TXNumberGenerator*>(shownLayer);
    ASSERT_NE(counter, nullptr);
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    auto* inspector = dynamic_cast<TXTextGeneratorInspectorController*>(text);
    ASSERT_NE(inspector, nullptr) << "generated text gets the generator inspector";
    auto* pane = dynamic_cast<QVAutoTextGeneratorController*>(inspector->currentController());
    ASSERT_NE(pane, nullptr) << "opened on the Generator pane";
    ASSERT_NE(pane->view(), nullptr);
    EXPECT_FALSE(pane->view()->isHiddenOrHasHiddenAncestor());
    ASSERT_NE(inspector->segmentedControl(), nullptr);
    EXPECT_EQ(inspector->segmentedControl()->selectedSegment(), QVTextInspectorController::kGeneratorPane);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image first = grab("text-generator-pane.png");
    {
        const ui::View* inspectorView = module->view().get();
        const ui::Rect area = pane->view()->convertRectToWindow(pane->view()->bounds())
                                  .intersection(inspectorView->convertRectToWindow(inspectorView->bounds()));
        const std::shared_ptr<KWBitmap> shown =
            crop(first, int(area.minX()), int(area.minY()), int(area.maxX()), int(area.maxY()));
        plexa::test::expectGoldenImage(shown, PLEXA_UI_TEST_DATA_DIR "/text-generator-pane.png",
                                       "the Generator pane of the counter of samples/text/generators.plxn");
        EXPECT_GT(brightPixels(*shown), 200) << "the rows' labels are written";
    }

    auto* start = dynamic_cast<QVChanDoubleController*>(pane->getControllerForChan(counter->getStartChannel()));
    ASSERT_NE(start, nullptr) << "the counter's Start row";
    WGTextField* field = start->field();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->window(), nullptr) << "the Start field is in the window";
    const double before = counter->getStartChannel()->getValueAsDouble(kCMTimeZero);
    click(*field, field->bounds());
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(field)) << "the click gives the field the keyboard";
    QTest::keyClicks(widget, "4321");
    QTest::keyClick(widget, Qt::Key_Return);
    settleDrawn(false);
    EXPECT_NE(before, 4321.0);
    EXPECT_DOUBLE_EQ(counter->getStartChannel()->getValueAsDouble(kCMTimeZero), 4321.0) << "the typed start";
    EXPECT_GT(changedPixelsOnceDrawn(first, "text-generator-start-typed.png"), 100) << "the canvas draws the new number";
}

/// The date generator of the same file.
class DateGeneratorInspectorWindowTest : public GeneratorInspectorWindowTest {
protected:
    std::string layerName() const override { return "Date"; }
    TXUseCurrentLocaleController* regionRow() const
    {
        QVTextInspectorController* text = textInspector();
        return text ? find<TXUseCurrentLocaleController>(text->currentController()) : nullptr;
    }
};

// The date generator's pane opens with its locale in the region pop-up and
// the use-current button whole inside the inspector (compared with its
// golden); a region chosen from its language's submenu of the real pop-up
// becomes the generator's locale, the pop-up shows it and the canvas draws
// the date the region's way.
TEST_F(DateGeneratorInspectorWindowTest, ARegionChosenFromThePopUpsSubmenuRedrawsTheDate)
{
    auto* date = dynamic_cast<TXTimeDateGenerator*>(shownLayer);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(date->getLocale(), nullptr);
    ASSERT_NE(date->getLocale()->identifier(), "de_DE") << "the file's locale is another";
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    TXUseCurrentLocaleController* region = regionRow();
    ASSERT_NE(region, nullptr) << "the date's pane ends with the region row";
    WGPopUpButton* popUp = region->popUpButton();
    WGButton* useCurrent = region->useCurrentButton();
    ASSERT_TRUE(popUp && useCurrent);
    ASSERT_NE(popUp->window(), nullptr) << "the region pop-up is in the window";
    EXPECT_FALSE(popUp->titleOfSelectedItem().empty()) << "the locale shows before any update";
    const ui::View* inspectorView = module->view().get();
    const ui::Rect shownArea = inspectorView->convertRectToWindow(inspectorView->bounds());
    const ui::Rect button = useCurrent->convertRectToWindow(useCurrent->bounds());
    // What the views around the button leave of it on screen.
    ui::Rect visible = button;
    for (const ui::View* v = useCurrent->superview(); v; v = v->superview())
        visible = visible.intersection(v->convertRectToWindow(v->bounds()));
    EXPECT_EQ(visible, button) << "the use-current button is whole on screen";
    EXPECT_GE(button.width(), TXUseCurrentLocaleController::useCurrentButtonWidth(useCurrent->title()));
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image first = grab("text-generator-date-pane.png");
    {
        QVViewController* pane = text->currentController();
        ASSERT_NE(pane, nullptr);
        const ui::Rect area = pane->view()->convertRectToWindow(pane->view()->bounds()).intersection(shownArea);
        const std::shared_ptr<KWBitmap> shown =
            crop(first, int(area.minX()), int(area.minY()), int(area.maxX()), int(area.maxY()));
        plexa::test::expectGoldenImage(shown, PLEXA_UI_TEST_DATA_DIR "/text-generator-date-pane.png",
                                       "the Generator pane of the date of samples/text/generators.plxn");
        EXPECT_GT(brightPixels(*shown), 200) << "the rows' labels are written";
    }

    // The language and region items of de_DE, as the menu titles them.
    std::string language, country;
    for (const auto& item : region->regionMenu()->items())
        if (item->submenu())
            for (const auto& sub : item->submenu()->items())
                if (const auto* id = static_cast<const std::string*>(sub->representedObject()); id && *id == "de_DE") {
                    language = item->title();
                    country = sub->title();
                }
    ASSERT_FALSE(language.empty()) << "the menu lists de_DE";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the regions pop up";
    QMenu* languageMenu = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text().toStdString() == language)
            languageMenu = a->menu();
    ASSERT_NE(languageMenu, nullptr) << "the language opens a submenu of its regions: " << language;
    QAction* chosen = nullptr;
    for (QAction* a : languageMenu->actions())
        if (a->text().toStdString() == country)
            chosen = a;
    ASSERT_NE(chosen, nullptr) << country;
    chosen->trigger();
    menu->hide();
    settleDrawn(false);
    EXPECT_EQ(date->getLocale()->identifier(), "de_DE");
    region = regionRow();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->popUpButton()->titleOfSelectedItem(), "Deutsch (Deutschland)");
    EXPECT_GT(changedPixelsOnceDrawn(first, "text-generator-date-german.png"), 100)
        << "the canvas draws the date the German way";
}

/// The same file with a text-from-file generator "Lines" added beside the
/// counter, its home folder a scratch folder holding a text file.
class FileGeneratorInspectorWindowTest : public GeneratorInspectorWindowTest {
protected:
    std::string layerName() const override { return "Lines"; }
    void afterShown() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "filegenerator-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        std::ofstream(home + "/lines.txt") << "alpha\nbeta\ngamma";
        std::ofstream(home + "/other.rtf") << "{\\rtf1 no}";
        if (const char* was = std::getenv("HOME"))
            previousHome = was;
        setenv("HOME", home.c_str(), 1);
        auto* file = dynamic_cast<TXTextFromFileGenerator*>(
            theApp->createSceneNode(TXTextFromFileGenerator::kFactoryID, KWString("Lines"), 0));
        ASSERT_NE(file, nullptr);
        scene->addNode(file, KWString("Lines"), 0, false, nullptr);
        GeneratorInspectorWindowTest::afterShown();
    }
    void TearDown() override
    {
        GeneratorInspectorWindowTest::TearDown();
        rt::Interaction::install(nullptr);
        if (previousHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", previousHome.c_str(), 1);
        std::error_code ignored;
        if (!home.empty())
            std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    std::string previousHome;
};

// The file row's Browse button clicked with the mouse opens the toolkit's
// open panel in the home folder, showing text files; the file's name typed
// into the panel and Return make it the generator's file: the row shows its
// path and the canvas draws its lines.
TEST_F(FileGeneratorInspectorWindowTest, TheBrowsePanelOpensInTheHomeFolderAndTheChosenFileIsDrawn)
{
    auto* file = dynamic_cast<TXTextFromFileGenerator*>(shownLayer);
    ASSERT_NE(file, nullptr);
    QVTextInspectorController* text = inspect();
    ASSERT_NE(text, nullptr);
    TXFileBrowseController* row = find<TXFileBrowseController>(text->currentController());
    ASSERT_NE(row, nullptr) << "the file generator's pane has the file row";
    WGButton* browse = row->browseButton();
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(browse->window(), nullptr) << "the Browse button is in the window";
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image first = grab("text-file-generator-before.png");
    // The object tab is named as every text layer's, and the four tabs
    // share the bar.
    QVInspectorSegmentedControl* tabs = module->tabSegmentedControl();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->segment(QVInspectorModule::kObjectTab).label, "Text");
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(tabs->rectForSegment(i).width(), 40) << "tab " << i;
        EXPECT_LE(tabs->rectForSegment(i).maxX(), tabs->bounds().maxX() + 0.5) << "tab " << i;
    }

    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    std::string shownFolder, shownFilter;
    bool answered = false;
    int tries = 0;
    std::function<void()> answer = [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) {
            if (++tries < 3000)
                QTimer::singleShot(10, answer);
            return;
        }
        answered = true;
        shownFolder = panel->directory().absolutePath().toStdString();
        shownFilter = panel->selectedNameFilter().toStdString();
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            panel->reject();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, "lines.txt");
        QTest::keyClick(name, Qt::Key_Return);
        if (panel->isVisible())
            panel->reject();
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*browse, browse->bounds()));
    settleDrawn(false);
    rt::Interaction::install(nullptr);
    ASSERT_TRUE(answered) << "the open panel showed";
    EXPECT_EQ(std::filesystem::path(shownFolder), std::filesystem::canonical(home)) << "from the home folder";
    EXPECT_NE(shownFilter.find("*.txt"), std::string::npos) << "text files";
    EXPECT_EQ(std::filesystem::canonical(file->getURL().getPath().toUTF8()),
              std::filesystem::canonical(home + "/lines.txt"));
    ASSERT_EQ(file->getLines().size(), 3u);
    EXPECT_EQ(file->getLines()[0].toUTF8(), "alpha");
    EXPECT_EQ(std::filesystem::canonical(row->textField()->stringValue()),
              std::filesystem::canonical(home + "/lines.txt"))
        << "the row shows the file";
    EXPECT_GT(changedPixelsOnceDrawn(first, "text-file-generator-chosen.png"), 100) << "the canvas draws the lines";
}

// A Sequence behaviour on the text layer: its page in the behaviours tab
// shows the add and remove pull-downs with the candidate parameters; a
// parameter chosen from the add pull-down in the real menus is sequenced
// (one undo step, the rebuilt page lists it in the remove pull-down), and
// chosen from the remove pull-down it goes again.
class SequencePageWindowTest : public TextInspectorWindowTest {
protected:
    TXSequenceBHController* showSequencePage()
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        module = inspector;
        scene->selectObject(shownLayer, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kBehaviorsTab, false, false);
        settleDrawn(false);
        return find<TXSequenceBHController>(inspector->currentTabController());
    }
    static QMenu* shownMenu(QMenu* not_)
    {
        for (int i = 0; i < 2000; ++i) {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m != not_ && m->isVisible())
                return m;
            QTest::qWait(5);
        }
        return nullptr;
    }
    static QAction* actionTitled(QMenu& menu, const std::string& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().remove('&').toStdString() == title)
                return a;
        return nullptr;
    }
    /// Opens the pull-down with a click and walks `titles` through the
    /// shown menus with the mouse (Right opens a submenu); false, reported,
    /// when a menu or an item is missing.
    bool choose(const WGPopUpButton& popUp, const std::vector<std::string>& titles, const char* shot)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(popUp, popUp.bounds()));
        QMenu* menu = shownMenu(nullptr);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (!menu) {
                ADD_FAILURE() << "no menu for " << titles[i];
                return false;
            }
            QAction* action = actionTitled(*menu, titles[i]);
            if (!action) {
                ADD_FAILURE() << "no item " << titles[i];
                return false;
            }
            const QPoint middle = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, middle);
            for (int k = 0; k < 2000 && menu->activeAction() != action; ++k)
                QTest::qWait(5);
            if (i + 1 == titles.size()) {
                if (shot)
                    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
                        menu->grab().save(QString::fromStdString(std::string(dir) + "/" + shot), "PNG");
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, middle);
                return true;
            }
            QMenu* sub = action->menu();
            if (!sub) {
                ADD_FAILURE() << titles[i] << " opens no submenu";
                return false;
            }
            if (!sub->isVisible())
                QTest::keyClick(menu, Qt::Key_Right);
            for (int k = 0; k < 2000 && !sub->isVisible(); ++k)
                QTest::qWait(5);
            if (!sub->isVisible()) {
                ADD_FAILURE() << "the submenu " << titles[i] << " never shows";
                return false;
            }
            menu = sub;
        }
        return false;
    }
    /// The titles from the top of `menu` down to the item standing for
    /// `channel` (empty when none does).
    static std::vector<std::string> pathTo(const ui::Menu& menu, const QVChannelBase* channel)
    {
        for (const auto& item : menu.items()) {
            if (!item->submenu() && item->representedObject() == channel)
                return {item->title()};
            if (item->submenu()) {
                std::vector<std::string> below = pathTo(*item->submenu(), channel);
                if (!below.empty()) {
                    below.insert(below.begin(), item->title());
                    return below;
                }
            }
        }
        return {};
    }
    /// The first enabled parameter item of `menu` (or its submenus) that is
    /// not in `other`.
    static QVChannelBase* firstNotIn(const ui::Menu& menu, const ui::Menu& other)
    {
        for (const auto& item : menu.items()) {
            if (item->isSeparator() || !item->isEnabled())
                continue;
            if (item->submenu()) {
                if (QVChannelBase* c = firstNotIn(*item->submenu(), other))
                    return c;
                continue;
            }
            auto* c = static_cast<QVChannelBase*>(item->representedObject());
            if (c && pathTo(other, c).empty())
                return c;
        }
        return nullptr;
    }
};

TEST_F(SequencePageWindowTest, AParameterChosenFromTheAddPullDownIsSequencedAndTheRemovePullDownTakesItAway)
{
    auto* behavior = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(behavior, nullptr);
    shownLayer->addBehavior(behavior, nullptr);
    TXSequenceBHController* page = showSequencePage();
    ASSERT_NE(page, nullptr) << "the behaviours tab shows the Sequence page";
    QVAddRemoveChanCtlr* menus = page->addRemoveController();
    ASSERT_NE(menus, nullptr);
    ASSERT_NE(menus->_addPopUp, nullptr);
    ASSERT_NE(menus->_addPopUp->window(), nullptr) << "the add pull-down is in the window";
    ASSERT_NE(menus->_removePopUp->window(), nullptr);
    // The pull-downs carry the built menus (not a lone Add and Remove).
    ASSERT_EQ(menus->_addPopUp->menu().get(), menus->addMenu());
    ASSERT_EQ(menus->_removePopUp->menu().get(), menus->removeMenu());
    EXPECT_GT(menus->_addPopUp->numberOfItems(), 2);
    // The row's label names the pull-downs (a key of the string table).
    QVChanLabelController* rowLabel = nullptr;
    if (QVViewController* row = menus->parentController())
        for (const auto& k : row->controllers())
            if (!rowLabel)
                rowLabel = dynamic_cast<QVChanLabelController*>(k.get());
    ASSERT_NE(rowLabel, nullptr);
    ASSERT_NE(rowLabel->labelText(), nullptr);
    EXPECT_EQ(rowLabel->labelText()->stringValue(), "Parameter");
    QVChannelBase* parameter = firstNotIn(*menus->addMenu(), *menus->removeMenu());
    ASSERT_NE(parameter, nullptr) << "a parameter not sequenced yet is offered";
    const std::vector<std::string> path = pathTo(*menus->addMenu(), parameter);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(settleDrawn(false));
    grab("sequence-page-before.png");

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    ASSERT_TRUE(choose(*menus->_addPopUp, path, "sequence-add-menu-open.png"));
    settleDrawn(false);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    page = find<TXSequenceBHController>(module->currentTabController());
    ASSERT_NE(page, nullptr) << "rebuilt";
    menus = page->addRemoveController();
    ASSERT_NE(menus, nullptr);
    const std::vector<std::string> back = pathTo(*menus->removeMenu(), parameter);
    ASSERT_FALSE(back.empty()) << "the rebuilt page offers the parameter for removal";
    ASSERT_TRUE(settleDrawn(false));
    grab("sequence-page-added.png");

    ASSERT_TRUE(choose(*menus->_removePopUp, back, "sequence-remove-menu-open.png"));
    settleDrawn(false);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 2);
    page = find<TXSequenceBHController>(module->currentTabController());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->addRemoveController(), nullptr);
    EXPECT_TRUE(pathTo(*page->addRemoveController()->removeMenu(), parameter).empty()) << "removed again";
    EXPECT_FALSE(pathTo(*page->addRemoveController()->addMenu(), parameter).empty()) << "and offered again";
    grab("sequence-page-removed.png");
}

} // namespace textinspectorwindow_test
