// The function strip of samples/hello's project window in a real Qt window
// under an X server of the test's own: View ▸ Show Function Strip shows it
// (a window golden), its tool panel switches the canvas tool, the navigator
// scrubs the canvas and moves the play range (Ctrl+Z restores it), and on a
// selected text layer the font size slider changes the size in one undo
// step and Bold the font in one that Ctrl+Z and Ctrl+Shift+Z undo and
// redo, driven by QTest.

#include "HelloWindowFixture.h"
#include "support/WindowPictures.h"
#include "support/GoldenImage.h"
#include "support/XvfbServer.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSFunctionStripView.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrame.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrameViewController.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorPlayRangeView.h>
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorViewController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <kernwell/KWColor.h>
#include <widgetry/WGColorWell.h>
#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace functionstripwindow_test {

using plexa::test::bitmapOf;

class FunctionStripWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        QVPreferenceManager::Instance()->setBool(KWString(QVProjectWindowController::kShowFunctionStripDefault), false);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextToolComponents();
    }
    void afterShown() override
    {
        app.setCurrentDoc(document->getDocument());
        menu = QVMakeMainMenu();
        controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    }
    void beforeClosing() override
    {
        app.setCurrentDoc(nullptr);
        // The choice is a user default: later windows of other suites open
        // without the strip.
        QVPreferenceManager::Instance()->setBool(KWString(QVProjectWindowController::kShowFunctionStripDefault), false);
    }
    void settle(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
            HelloWindowFixture::settle();
    }
    /// The height of the window's menu bar, above its views, once a test
    /// has given the application its main menu; 0 without one.
    int menuBarHeight() const
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        return bar && bar->isVisible() ? bar->sizeHint().height() : 0;
    }
    QPoint at(const ui::View& view, double x, double y) const
    {
        const ui::Rect r = view.convertRectToWindow(ui::Rect(x, y, 0, 0));
        return QPoint(static_cast<int>(r.minX()), static_cast<int>(r.minY()) + menuBarHeight());
    }
    void click(const ui::View& view)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          centreOf(view, view.bounds()) + QPoint(0, menuBarHeight()));
        settle();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    /// View ▸ Show Function Strip, chosen as the menu bar does.
    QVKBSFunctionStripView* showStrip()
    {
        ui::MenuItem* item = nullptr;
        for (const auto& top : menu->items())
            if (top->submenu())
                for (const auto& i : top->submenu()->items())
                    if (i->command() == "toggleFunctionStrip:")
                        item = i.get();
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        EXPECT_TRUE(application->sendAction(item->command(), item->target(), item));
        settle();
        return controller->functionStrip();
    }
    /// Edit ▸ Undo (Ctrl+Z), as the menu bar sends it.
    void undo()
    {
        for (const auto& top : menu->items())
            if (top->submenu())
                for (const auto& i : top->submenu()->items())
                    if (i->command() == "undo:") {
                        EXPECT_EQ(i->keyEquivalent(), "z");
                        EXPECT_TRUE(application->sendAction(i->command(), i->target(), i.get()));
                    }
        settle();
    }
    std::shared_ptr<ui::Menu> menu;
    ui::Image shot(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(folder) + "/" + name);
        return grabbed;
    }
};

TEST_F(FunctionStripWindowTest, ShowFunctionStripShowsItAndItsToolPanelSwitchesTheCanvasTool)
{
    ASSERT_FALSE(controller->isFunctionStripShown());
    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(controller->isFunctionStripShown());
    EXPECT_EQ(strip->frame().size.height, QVKBSFunctionStripView::kHeight);
    EXPECT_EQ(strip->frame().origin.y + strip->frame().size.height, windowSize.height);
    // Nothing is selected in the opened project.
    EXPECT_EQ(strip->shownShortIdentifiers(),
              (std::vector<std::string>{"CurrentTool", "group.ImportNewProject", "label.Add", "group.AddCameraAddLight",
                                        "Navigator"}));
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grab = shot("function-strip.png");
    plexa::test::expectGoldenImage(bitmapOf(grab), std::string(PLEXA_UI_TEST_DATA_DIR "/function-strip-window.png"),
                                   "samples/hello's window with the function strip shown");
    // The strip's background between its items.
    const double scale = grab.pixelWidth() / double(windowSize.width);
    const std::uint32_t p = grab.pixel(int(windowSize.width / 2 * scale), int((windowSize.height - 3) * scale));
    EXPECT_LT((p >> 16) & 0xFF, 40u) << std::hex << p;

    ui::View* current = strip->viewForShortIdentifier("CurrentTool");
    ASSERT_NE(current, nullptr);
    click(*current);
    ASSERT_EQ(strip->openPopoverIdentifier(), "CurrentTool");
    ui::View* row = strip->viewForShortIdentifier("popover.Tools");
    ASSERT_NE(row, nullptr);
    const std::vector<std::string> tools =
        QVKBSIdentifier::validToolShortIdentifiersWithDocument(document->getDocument());
    const auto hand = std::find(tools.begin(), tools.end(), "tool.Hand");
    ASSERT_NE(hand, tools.end());
    ASSERT_EQ(row->subviews().size(), tools.size());
    shot("function-strip-tools.png");
    click(*row->subviews()[std::size_t(hand - tools.begin())]);
    QVTool* tool = controller->mainCanvasModule()->getCurrentTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getClassID(), QVToolClassID("QVPanTool"));
    EXPECT_TRUE(strip->openPopoverIdentifier().empty()); // the panel closed

    // Hiding the strip gives the modules their room back.
    EXPECT_TRUE(application->sendAction("toggleFunctionStrip:", nullptr, nullptr));
    settle();
    EXPECT_FALSE(controller->isFunctionStripShown());
    EXPECT_EQ(strip->superview(), nullptr);
}

TEST_F(FunctionStripWindowTest, TheNavigatorShowsThumbnailsScrubsAndMovesThePlayRangeInOneUndoStep)
{
    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ui::View* item = strip->viewForShortIdentifier("Navigator");
    ASSERT_NE(item, nullptr);
    click(*item);
    QVKBSProjectNavigatorViewController* nav = strip->navigator();
    ASSERT_NE(nav, nullptr);
    ASSERT_FALSE(nav->frameViewControllers().empty());
    // The thumbnails render and swap in as one set.
    for (int i = 0; i < 40 && nav->needsUpdateImages(); ++i) {
        QVKBSProjectNavigatorViewController::lastRenderPassTime() = -1e9;
        nav->updateViewsIfNeeded();
        settle(1);
        nav->updateAllFrameImagesAtOnce();
    }
    for (const auto& vc : nav->frameViewControllers())
        EXPECT_FALSE(vc->displayedImage().isNull());
    settle();
    shot("function-strip-navigator.png");
    if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(nav->frameViewControllers()[0]->displayedImage(),
                                std::string(folder) + "/function-strip-thumbnail-0.png");

    // Scrubbing: a press at a tenth of the strip dragged to its middle.
    const ui::View& container = nav->framesContainerView();
    const double w = container.bounds().size.width;
    drag(at(container, w * 0.1, 15), at(container, w * 0.5, 15));
    const CMTime expected = timeForDocumentPercent(document->getDocument(), std::round(w * 0.5) / w, true);
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), expected), 0) << CMTimeGetSeconds(scene->getCurrentTime());
    EXPECT_EQ(CMTimeCompare(controller->mainCanvasModule()->activeView()->getCurrentTime(), expected), 0);

    // The out handle dragged to a quarter of the strip, then undone.
    const KWTimeRange before = scene->getPlayRange();
    const ui::Rect out = nav->playRangeView().outHandleHitRect();
    const QPoint from = at(nav->playRangeView(), out.origin.x + out.size.width / 2 - 4, 15);
    drag(from, at(container, w * 0.25, 15));
    const KWTimeRange moved = scene->getPlayRange();
    EXPECT_LT(CMTimeGetSeconds(moved.duration), CMTimeGetSeconds(before.duration) * 0.5);
    EXPECT_EQ(CMTimeCompare(moved.start, before.start), 0);
    undo();
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().duration, before.duration), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().start, before.start), 0);
}

TEST_F(FunctionStripWindowTest, TheNavigatorsFirstThumbnailIsTheFirstFrameAsPlexaRendersIt)
{
    // The thumbnail is the frame's picture: the first one, at the project's
    // start, against `plexa render` of frame 0 at the thumbnail's size.
    // At 4:3 the thumbnail's width floor(4 / 3 × 30) is whole, so the strip
    // fits the frame at the one scale `plexa render --scale` also takes.
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "plexa-navigator-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fs::copy_file(fs::path(PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.png"), fs::path(folder) / "hello.png");
    scene->getSettings().height = 480;
    document->getDocument()->postNotification(0x1010);
    const std::string saved = folder + "/hello-4x3.plxn";
    std::string why;
    ASSERT_TRUE(document->writeToURL(saved, kQVProjectTypeIdentifier, &why)) << why;
    settle();

    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ui::View* item = strip->viewForShortIdentifier("Navigator");
    ASSERT_NE(item, nullptr);
    click(*item);
    QVKBSProjectNavigatorViewController* nav = strip->navigator();
    ASSERT_NE(nav, nullptr);
    for (int i = 0; i < 40 && nav->needsUpdateImages(); ++i) {
        QVKBSProjectNavigatorViewController::lastRenderPassTime() = -1e9;
        nav->updateViewsIfNeeded();
        settle(1);
        nav->updateAllFrameImagesAtOnce();
    }
    ASSERT_FALSE(nav->frameViewControllers().empty());
    const auto& first = nav->frameViewControllers()[0];
    ASSERT_TRUE(first->frame());
    EXPECT_EQ(CMTimeCompare(first->frame()->timeRange.start, kCMTimeZero), 0);
    const ui::Image thumbnail = first->displayedImage();
    ASSERT_FALSE(thumbnail.isNull());
    const int w = thumbnail.pixelWidth(), h = thumbnail.pixelHeight();
    ASSERT_EQ(h * 4, w * 3) << w << " x " << h;

    const std::string png = folder + "/frame.png";
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' render '" + saved + "' --frames 0 --scale " +
                                std::to_string(double(h) / 480.0) + " -q -o '" + png + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<KWBitmap> rendered = KWImageIO::decodePNG(bytes.data(), bytes.size());
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->getWidth(), w);
    ASSERT_EQ(rendered->getHeight(), h);
    if (const char* shots = std::getenv("PLEXA_UI_SCREENSHOTS")) {
        ui::offscreen::writePNG(thumbnail, std::string(shots) + "/navigator-4x3-thumbnail.png");
        fs::copy_file(png, fs::path(shots) / "navigator-4x3-render.png", fs::copy_options::overwrite_existing);
    }
    // The strip shows the thumbnail over the project's background colour
    // (its view's background); the render has the background in it. Pixels
    // the thumbnail covers wholly must be the render's; those it leaves
    // clear must be the background. The few partly covered edge pixels are
    // left out: the view blends them in sRGB, the renderer in its working
    // space.
    float r = 0, g = 0, b = 0, a = 1;
    scene->getSettings().backgroundColor.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
    const int background[3] = {int(std::lround(255 * std::clamp(r, 0.0f, 1.0f))),
                               int(std::lround(255 * std::clamp(g, 0.0f, 1.0f))),
                               int(std::lround(255 * std::clamp(b, 0.0f, 1.0f)))};
    int worst = 0, covered = 0, clear = 0, edge = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* t = thumbnail.row(y);
        const unsigned char* p = rendered->getRowAddress(y);
        for (int x = 0; x < w; ++x, t += 4, p += 4) {
            if (t[3] != 0 && t[3] != 255) {
                ++edge;
                continue;
            }
            (t[3] == 255 ? covered : clear) += 1;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(p[c]) - (t[3] == 255 ? int(t[c]) : background[c])));
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(covered, 100) << "both squares of the first frame";
    EXPECT_GT(clear, 600);
    EXPECT_LT(edge * 10, w * h) << "the edges are a few pixels";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST_F(FunctionStripWindowTest, TheFontSizeSliderOnASelectedTextLayerChangesItsSizeInOneUndoStep)
{
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    scene->selectObject(layer, false, false);
    controller->mainCanvasModule()->setCurrentToolID(TXTextTool::kClassID, nullptr, false);
    // The slider's throttle reads this clock: each reading is a tick later,
    // so that every drag step is applied whatever the machine's speed.
    double now = 50;
    QVKBSSetAbsoluteClock([&now] { return now += 0.05; });
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();
    settle();

    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    const std::vector<std::string> shown = strip->shownShortIdentifiers();
    ASSERT_NE(std::find(shown.begin(), shown.end(), "text.FontSize"), shown.end());
    ui::View* item = strip->viewForShortIdentifier("text.FontSize");
    ASSERT_NE(item, nullptr);
    click(*item);
    ASSERT_EQ(strip->openPopoverIdentifier(), "text.FontSize");
    auto* slider = dynamic_cast<WGSlider*>(strip->viewForShortIdentifier("popover.text.FontSizeSlider"));
    ASSERT_NE(slider, nullptr);
    shot("function-strip-font-size.png");

    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    const double before = delegate->fontSizeForCurrent(kCMTimeZero);
    ASSERT_GT(before, 0);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), std::round(before));
    const std::size_t steps = undoManager.undoCount();
    // The knob dragged 40 points to the right.
    const double y = slider->bounds().size.height / 2;
    const double x = slider->xForValue(slider->doubleValue());
    const double wanted = std::round(slider->valueAtX(x + 40));
    drag(at(*slider, x, y), at(*slider, x + 40, y));
    undoManager.closeEventGroup();
    settle();
    delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    EXPECT_GT(wanted, std::round(before));
    // The size is the knob's value where the release landed (the window's
    // whole pixels put it within one step of the 40 points asked for).
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), std::round(slider->doubleValue()));
    EXPECT_NEAR(delegate->fontSizeForCurrent(kCMTimeZero), wanted, 1.0);
    EXPECT_EQ(undoManager.undoCount(), steps + 1) << "the drag is one undo step";
    undo();
    delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), before);
    QVKBSSetAbsoluteClock({});
}

// The strip's colour well on a text layer selected with the text tool,
// clicked, opens the shared colour panel on the face colour: three colours
// of a drag there and the panel closed are one undo step, and Ctrl+Z puts
// the face colour before the drag back.
TEST_F(FunctionStripWindowTest, TheStripsColourWellTakesAPanelDragAsOneUndoStep)
{
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    scene->selectObject(layer, false, false);
    controller->mainCanvasModule()->setCurrentToolID(TXTextTool::kClassID, nullptr, false);
    double now = 50;
    QVKBSSetAbsoluteClock([&now] { return now += 1; });
    rt::ScriptedInteraction panel;
    rt::Interaction::install(&panel);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();
    settle();
    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    auto* well = dynamic_cast<WGColorWell*>(strip->viewForShortIdentifier("text.Color"));
    ASSERT_NE(well, nullptr) << "the strip shows the text's colour";
    QVTextInfoDelegate* delegate =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    KWColor before;
    delegate->textGetColorForCurrent(kCMTimeZero, before);
    click(*well);
    ASSERT_EQ(panel.colorPanelOwner(), well) << "the click opened the panel on the well";
    undoManager.closeEventGroup();
    const std::size_t steps = undoManager.undoCount();
    panel.colorPanelWillBeginChanges();
    for (double red : {0.9, 0.8, 0.7}) {
        panel.colorPanelDidChangeColor({red, 0.1, 0.2, 1});
        settle();
    }
    panel.colorPanelDidClose();
    settle();
    undoManager.closeEventGroup();
    shot("function-strip-colour.png");
    delegate = QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    KWColor after;
    delegate->textGetColorForCurrent(kCMTimeZero, after);
    EXPECT_NEAR(after.getRed(), 0.7, 0.01);
    EXPECT_EQ(undoManager.undoCount(), steps + 1) << "the drag is one undo step";
    undo();
    delegate = QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(document->getDocument());
    ASSERT_NE(delegate, nullptr);
    KWColor undone;
    delegate->textGetColorForCurrent(kCMTimeZero, undone);
    EXPECT_NEAR(undone.getRed(), before.getRed(), 1e-5);
    EXPECT_NEAR(undone.getBlue(), before.getBlue(), 1e-5);
    QVKBSSetAbsoluteClock({});
}

/// The button of a strip row titled by a key of the strip's string table.
WGButton* rowButton(ui::View* row, const char* key)
{
    if (!row)
        return nullptr;
    const std::string title = QVLocalizedString(key, QVKBS_StringTable).toUTF8();
    for (const auto& v : row->subviews())
        if (auto* b = dynamic_cast<WGButton*>(v.get()); b && b->title() == title)
            return b;
    return nullptr;
}

// A text layer selected with the text tool: the appearance panel's Bold
// button makes the text bold in one undo step titled by its control, which
// Ctrl+Z undoes (the exact font comes back) and Ctrl+Shift+Z redoes; the 3D
// button makes it 3D text in one step, after which the panel hides the
// face, outline, glow and drop-shadow switches; Ctrl+Z with the panel open
// makes the text flat again and brings them back, and the strip's 3D switch
// follows.
TEST_F(FunctionStripWindowTest, TheTextPanelsBoldAndThe3DSwitchChangeTheSelectedTextInOneStepEach)
{
    // The menu bar takes Ctrl+Z and Ctrl+Shift+Z.
    application->setMainMenu(menu);
    settle();
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    // Large and as long as the project, so that the canvas shows the font.
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    document->getDocument()->postNotification(0x30); // a layer added: the lists and the canvas follow
    settle();
    scene->selectObject(layer, false, false);
    controller->mainCanvasModule()->setCurrentToolID(TXTextTool::kClassID, nullptr, false);
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();
    settle();
    // Each style run's font name and the face it draws with.
    auto fonts = [&] {
        std::vector<std::string> out;
        for (const auto& run : layer->getStyleRuns()) {
            const std::shared_ptr<QVFontFace> face = run->style->getFontFace();
            out.push_back(run->style->getFontName().toUTF8() + "/" + (face ? face->getSaveName().toUTF8() : ""));
        }
        return out;
    };
    const std::vector<std::string> regular = fonts();
    auto delegate = [&] {
        return QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(
            document->getDocument());
    };
    ASSERT_NE(delegate(), nullptr);
    ASSERT_FALSE(delegate()->isBoldText());
    ASSERT_FALSE(delegate()->is3DText());

    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    ui::View* appearance = strip->viewForShortIdentifier("text.Appearance");
    ASSERT_NE(appearance, nullptr) << testing::PrintToString(strip->shownShortIdentifiers());
    click(*appearance);
    ASSERT_EQ(strip->openPopoverIdentifier(), "text.Appearance");
    ui::View* row = strip->viewForShortIdentifier("popover.text.AppearanceAlignBoldItalic");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(strip->viewForShortIdentifier("popover.text.AppearanceFaceOutlineGlowDropShadow"), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("function-strip-text-appearance.png");
    // The strip may make its items again after a change: each look finds
    // the button anew.
    auto boldState = [&] {
        WGButton* b = rowButton(strip->viewForShortIdentifier("popover.text.AppearanceAlignBoldItalic"),
                                "KBS - (Text) Boldface");
        EXPECT_NE(b, nullptr);
        return b ? b->state() : -1;
    };
    WGButton* bold = rowButton(row, "KBS - (Text) Boldface");
    ASSERT_NE(bold, nullptr);
    std::size_t steps = undoManager.undoCount();
    click(*bold);
    undoManager.closeEventGroup();
    settle();
    ASSERT_NE(delegate(), nullptr);
    EXPECT_TRUE(delegate()->isBoldText());
    EXPECT_EQ(undoManager.undoCount(), steps + 1) << "Bold is one undo step";
    EXPECT_NE(undoManager.undoActionName().find(QVLocalizedString("Text Bold").toUTF8()), std::string::npos)
        << undoManager.undoActionName();
    const std::vector<std::string> bolded = fonts();
    ASSERT_NE(bolded, regular);
    for (const std::string& font : bolded) {
        EXPECT_NE(font.find("Bold"), std::string::npos) << font;
    }

    // Ctrl+Z puts the exact font back; Ctrl+Shift+Z makes it bold again.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(fonts(), regular) << "undo";
    ASSERT_NE(delegate(), nullptr);
    EXPECT_FALSE(delegate()->isBoldText());
    EXPECT_EQ(undoManager.undoCount(), steps);
    EXPECT_EQ(boldState(), WGButton::kOffState) << "the open panel shows the text regular again";
    shot("function-strip-text-bold-undone.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(fonts(), bolded) << "redo";
    ASSERT_NE(delegate(), nullptr);
    EXPECT_TRUE(delegate()->isBoldText());
    EXPECT_EQ(undoManager.undoCount(), steps + 1);
    EXPECT_EQ(boldState(), WGButton::kOnState);
    shot("function-strip-text-bold-redone.png");

    // The panel closes; the 3D switch of the strip.
    strip->closePopover();
    settle();
    ui::View* threeD = strip->viewForShortIdentifier("text.3D");
    ASSERT_NE(threeD, nullptr);
    steps = undoManager.undoCount();
    click(*threeD);
    undoManager.closeEventGroup();
    settle();
    ASSERT_NE(delegate(), nullptr);
    EXPECT_TRUE(delegate()->is3DText());
    EXPECT_EQ(undoManager.undoCount(), steps + 1) << "3D is one undo step";
    appearance = strip->viewForShortIdentifier("text.Appearance");
    ASSERT_NE(appearance, nullptr);
    click(*appearance);
    ASSERT_EQ(strip->openPopoverIdentifier(), "text.Appearance");
    const char* switchKeys[] = {"KBS - (Text) Face", "KBS - (Text) Outline", "KBS - (Text) Glow",
                                "KBS - (Text) Drop Shadow"};
    // The strip may make its items again after a change: each look finds
    // the open panel's row anew.
    auto expectSwitchesShown = [&](bool shown, const char* when) {
        ASSERT_EQ(strip->openPopoverIdentifier(), "text.Appearance") << when;
        ui::View* switches = strip->viewForShortIdentifier("popover.text.AppearanceFaceOutlineGlowDropShadow");
        ASSERT_NE(switches, nullptr) << when;
        for (const char* key : switchKeys) {
            WGButton* b = rowButton(switches, key);
            ASSERT_NE(b, nullptr) << key << ", " << when;
            EXPECT_EQ(b->isHidden(), !shown) << key << ", " << when;
        }
    };
    expectSwitchesShown(false, "3D text");
    EXPECT_NE(rowButton(strip->viewForShortIdentifier("popover.text.AppearanceAlignBoldItalic"),
                        "KBS - (Text) Boldface"),
              nullptr);
    shot("function-strip-text-appearance-3d.png");

    // Ctrl+Z with the panel open makes the text flat again: the four switches
    // come back in the open panel; Ctrl+Shift+Z hides them again.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    ASSERT_NE(delegate(), nullptr);
    EXPECT_FALSE(delegate()->is3DText()) << "undo";
    EXPECT_EQ(scene->num3DTextObjects(), 0);
    EXPECT_EQ(undoManager.undoCount(), steps);
    expectSwitchesShown(true, "after the undo");
    shot("function-strip-text-3d-undone.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_NE(delegate(), nullptr);
    EXPECT_TRUE(delegate()->is3DText()) << "redo";
    EXPECT_EQ(scene->num3DTextObjects(), 1);
    expectSwitchesShown(false, "after the redo");
    // The strip's 3D switch shows the state the undo and redo left.
    strip->closePopover();
    settle();
    auto toggleState = [&] {
        auto* toggle = dynamic_cast<WGButton*>(strip->viewForShortIdentifier("text.3D"));
        EXPECT_NE(toggle, nullptr);
        return toggle ? toggle->state() : -1;
    };
    EXPECT_EQ(toggleState(), WGButton::kOnState);
    // The undo leaves the strip's items as they are: the switch shown follows
    // the text's state itself.
    ui::View* shownSwitch = strip->viewForShortIdentifier("text.3D");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(toggleState(), WGButton::kOffState) << "the switch follows the undo";
    EXPECT_EQ(strip->viewForShortIdentifier("text.3D"), shownSwitch) << "the same switch, not made again";
    shot("function-strip-text-3d-switch-undone.png");
}

// One layer selected: the strip's timing panel marks the layer's in point at
// the current time and goes to its out point, each from a button of the
// panel, which stays open.
TEST_F(FunctionStripWindowTest, TheTimingPanelMarksTheSelectedLayersInPointAndGoesToItsOutPoint)
{
    QVSceneNode* layer = nullptr;
    for (auto it = scene->begin(); it != scene->end(); ++it)
        if (dynamic_cast<QVElement*>(*it) && !dynamic_cast<QVGroup*>(*it)) {
            layer = *it;
            break;
        }
    ASSERT_NE(layer, nullptr);
    scene->selectObject(layer, false, false);
    const CMTime fd = scene->getFrameDuration();
    scene->setCurrentTime(CMTimeMultiply(fd, 12));
    settle();
    QVKBSFunctionStripView* strip = showStrip();
    ASSERT_NE(strip, nullptr);
    const std::vector<std::string> shown = strip->shownShortIdentifiers();
    ASSERT_NE(std::find(shown.begin(), shown.end(), "Timing"), shown.end());
    click(*strip->viewForShortIdentifier("Timing"));
    ASSERT_EQ(strip->openPopoverIdentifier(), "Timing");
    ui::View* row = strip->viewForShortIdentifier("popover.Timing");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("function-strip-timing.png");
    WGButton* markIn = rowButton(row, "KBS - (Timing) Mark In");
    ASSERT_NE(markIn, nullptr);
    click(*markIn);
    EXPECT_EQ(CMTimeCompare(layer->getRootChannel()->getTimeExtent().start, CMTimeMultiply(fd, 12)), 0)
        << CMTimeGetSeconds(layer->getRootChannel()->getTimeExtent().start);
    EXPECT_EQ(strip->openPopoverIdentifier(), "Timing") << "the panel stays open";
    row = strip->viewForShortIdentifier("popover.Timing");
    WGButton* goToOut = rowButton(row, "KBS - (Timing) Out");
    ASSERT_NE(goToOut, nullptr);
    click(*goToOut);
    const KWTimeRange extent = layer->getRootChannel()->getTimeExtent();
    const CMTime tail = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), fd);
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), tail), 0) << CMTimeGetSeconds(scene->getCurrentTime());
}

} // namespace functionstripwindow_test
