// The text tool in a real project window under the suite's X server: with
// the text tool chosen, a click on the canvas makes a text layer there,
// typing "Hello" (Qt key events) fills it, Escape ends the editing, the
// saved project shows the layer's text in `plexa info`, and Edit ▸ Undo
// (Ctrl+Z) takes the typing back in one step. Shift+Left selects, Delete
// removes the selection and Ctrl+V pastes plain text from the clipboard.

#include "HelloWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXParagraphOSC.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVTextSearchLayers.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVUIComponents.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace texttoolwindow_test {

class TextToolWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextToolComponents();
    }
    void afterShown() override
    {
        app.setCurrentDoc(document->getDocument());
        menu = QVMakeMainMenu();
    }
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    void settleRounds(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
            settle();
    }
    /// The window point of a film point, through the viewer's film-to-view
    /// transform.
    QPoint windowPointOf(QVGLViewer& viewer, const KWVector2<float>& film) const
    {
        return windowPointOfPixel(viewer, viewer.filmToViewCoords(film));
    }
    /// The window point of a view pixel (from the view's lower left corner).
    QPoint windowPointOfPixel(QVGLViewer& viewer, const KWVector2<float>& pixel) const
    {
        const double b = viewer.backingScale() > 0 ? viewer.backingScale() : 1.0;
        const ui::Rect r = viewer.convertRectToWindow(
            ui::Rect(pixel.x / b, viewer.bounds().size.height - pixel.y / b, 0, 0));
        return QPoint(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())));
    }
    /// A menu item's command, as the menu bar sends it.
    void sendMenuCommand(const std::string& command, const char* key)
    {
        bool sent = false;
        for (const auto& top : menu->items())
            if (top->submenu())
                for (const auto& i : top->submenu()->items())
                    if (i->command() == command) {
                        EXPECT_EQ(i->keyEquivalent(), key);
                        EXPECT_TRUE(application->sendAction(i->command(), i->target(), i.get()));
                        sent = true;
                    }
        EXPECT_TRUE(sent) << command;
        settleRounds();
    }
    ui::Image shot(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(folder) + "/" + name);
        return grabbed;
    }
    std::vector<TXTextInput*> textLayers()
    {
        std::vector<TXTextInput*> layers;
        for (auto it = scene->begin_t<TXTextInput>(); it != scene->end_t<TXTextInput>(); ++it)
            layers.push_back(*it);
        return layers;
    }
    static std::string run(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer{};
            std::size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                out.append(buffer.data(), n);
            EXPECT_EQ(::pclose(pipe), 0) << command;
        }
        return out;
    }
    std::shared_ptr<ui::Menu> menu;
};

TEST_F(TextToolWindowTest, AClickMakesALayerTypingFillsItAndUndoTakesTheTypingBack)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("TXTextTool"), nullptr, false);
    settleRounds();
    auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr) << "the text tool is the canvas's tool";
    ASSERT_TRUE(textLayers().empty());
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    // Right of the title and above it, on the picture and off the project's
    // two guides (x = 0 and y = -100: a press on a guide is the guides
    // overlay's, which moves the guide).
    const KWVector2<float> film(120.0f, 60.0f);
    const QPoint at = windowPointOf(*viewer, film);
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u) << "a click on the canvas makes a text layer";
    TXTextInput* layer = textLayers().front();
    ASSERT_EQ(tool->text(), layer);
    double x = 0, y = 0, z = 0;
    layer->getTranslation(&x, &y, &z, kCMTimeZero);
    EXPECT_NEAR(x, film.x, 2.0);
    EXPECT_NEAR(y, film.y, 2.0);

    QTest::keyClicks(widget, "Hello");
    settleRounds();
    EXPECT_EQ(layer->getString().toUTF8(), "Hello");
    shot("text-tool-typed.png");
    QTest::keyClick(widget, Qt::Key_Escape);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u) << "a layer with text stays when the editing ends";

    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "plexa-text-tool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fs::copy_file(fs::path(PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.png"), fs::path(folder) / "hello.png");
    const std::string saved = folder + "/typed.plxn";
    std::string why;
    ASSERT_TRUE(document->writeToURL(saved, kQVProjectTypeIdentifier, &why)) << why;
    const std::string info = run(std::string("'") + PLEXA_PROGRAM + "' info '" + saved + "' 2>&1");
    EXPECT_NE(info.find("Hello"), std::string::npos) << info;

    undoManager.closeEventGroup();
    sendMenuCommand("undo:", "z");
    const std::vector<TXTextInput*> after = textLayers();
    ASSERT_EQ(after.size(), 1u) << "the layer made by the click stays";
    EXPECT_EQ(after.front()->getString().toUTF8(), "") << "one undo takes the typing back";
    shot("text-tool-undone.png");
    fs::remove_all(folder);
}

// The layer typed in the window, rendered by `plexa render` from the saved
// project: against the sample's own render, the new ink is five glyphs
// (five runs of inked columns) standing on the click's canvas point, and
// the saved project's text is "Hello".
TEST_F(TextToolWindowTest, TypedHelloRendersAsFiveGlyphsWhereTheClickWas)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("TXTextTool"), nullptr, false);
    settleRounds();
    ASSERT_NE(dynamic_cast<TXTextTool*>(viewer->currentTool()), nullptr);
    const KWVector2<float> film(120.0f, 60.0f);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, film));
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    QTest::keyClicks(widget, "Hello");
    settleRounds();
    QTest::keyClick(widget, Qt::Key_Escape);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    shot("text-tool-hello-typed.png");

    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "plexa-text-render-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string sample = PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.plxn";
    fs::copy_file(fs::path(sample).parent_path() / "hello.png", fs::path(folder) / "hello.png");
    const std::string saved = folder + "/typed.plxn";
    std::string why;
    ASSERT_TRUE(document->writeToURL(saved, kQVProjectTypeIdentifier, &why)) << why;
    const std::string text = run(std::string("'") + PLEXA_PROGRAM + "' text '" + saved + "' 2>&1");
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;

    auto render = [&](const std::string& project, const std::string& png) {
        run(std::string("'") + PLEXA_PROGRAM + "' render '" + project + "' --frames 0 --overwrite -o '" + png +
            "' 2>&1");
        if (const char* shots = std::getenv("PLEXA_UI_SCREENSHOTS"))
            std::filesystem::copy_file(png, std::string(shots) + "/render-" + fs::path(png).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        return ui::offscreen::readPNG(png);
    };
    const ui::Image before = render(sample, folder + "/sample.png");
    const ui::Image after = render(saved, folder + "/typed.png");
    ASSERT_FALSE(after.isNull());
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    const int w = after.pixelWidth(), h = after.pixelHeight();
    auto inked = [&](int x, int y) {
        const std::uint8_t* a = after.row(y) + 4 * x;
        const std::uint8_t* b = before.row(y) + 4 * x;
        int far = 0;
        for (int c = 0; c < 3; ++c)
            far = std::max(far, std::abs(a[c] - b[c]));
        return far > 64;
    };
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    std::vector<bool> column(static_cast<std::size_t>(w), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (inked(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                column[static_cast<std::size_t>(x)] = true;
            }
    ASSERT_GE(x1, 0) << "the typed layer draws nothing in " << folder << "/typed.png";
    int runs = 0;
    for (int x = 0; x < w; ++x)
        runs += column[static_cast<std::size_t>(x)] && (x == 0 || !column[static_cast<std::size_t>(x - 1)]);
    EXPECT_EQ(runs, 5) << "glyphs across columns " << x0 << "–" << x1;

    // The click's canvas point in the rendered picture: the film origin at
    // the centre, y up.
    const double cx = w / 2.0 + film.x, cy = h / 2.0 - film.y;
    EXPECT_NEAR(x0, cx, 8.0) << "the first glyph starts at the click";
    EXPECT_NEAR(y1, cy, 4.0) << "the glyphs stand on the click's baseline";
    EXPECT_LT(y0, cy - 20) << "the glyphs rise above the click";
    EXPECT_GT(x1, cx + 60) << "five glyphs run right of the click";
    if (!HasFailure())
        fs::remove_all(folder);
}

// Typed text edited by keys: Shift+Left twice selects the last two
// letters, Delete takes them away, and Ctrl+V pastes the plain text put on
// the Qt clipboard at the caret; each step shows in the window.
TEST_F(TextToolWindowTest, ShiftArrowsSelectDeleteRemovesAndAClipboardPasteInserts)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("TXTextTool"), nullptr, false);
    settleRounds();
    auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    const QPoint at = windowPointOf(*viewer, KWVector2<float>(120.0f, 60.0f));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    TXTextInput* layer = textLayers().front();
    QTest::keyClicks(widget, "Hello");
    settleRounds();
    ASSERT_EQ(layer->getString().toUTF8(), "Hello");

    QTest::keyClick(widget, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_Left, Qt::ShiftModifier);
    settleRounds();
    EXPECT_EQ(layer->getSelectionStart(), 3u);
    EXPECT_EQ(layer->getSelectionEnd(), 5u);
    shot("text-tool-shift-selected.png");
    QTest::keyClick(widget, Qt::Key_Delete);
    settleRounds();
    EXPECT_EQ(layer->getString().toUTF8(), "Hel");
    EXPECT_EQ(layer->getSelectionStart(), 3u);

    QGuiApplication::clipboard()->setText(QStringLiteral("p!"));
    settleRounds();
    sendMenuCommand("paste:", "v");
    EXPECT_EQ(layer->getString().toUTF8(), "Help!");
    EXPECT_EQ(layer->getSelectionStart(), 5u);
    EXPECT_EQ(layer->getSelectionEnd(), 5u);
    shot("text-tool-pasted.png");
}

// A paragraph layer dragged out in the real window shows its box, and with
// the find window's search on, every match's glyphs are covered in the
// half-transparent search yellow mixed with what lies under them: nowhere
// in the canvas is the yellow painted solid.
TEST_F(TextToolWindowTest, TheParagraphBoxShowsAndTheFoundWordsAreTintedThroughTheSearchYellow)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("TXTextTool"), nullptr, false);
    settleRounds();
    auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    // Above the two pictures, on the project's plain background, clear of
    // the guide at x = 0.
    const QPoint from = windowPointOf(*viewer, KWVector2<float>(-300.0f, 175.0f));
    const QPoint to = windowPointOf(*viewer, KWVector2<float>(-10.0f, 100.0f));
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    settleRounds();
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settleRounds(1);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    TXTextInput* layer = textLayers().front();
    EXPECT_EQ(layer->getLayoutMethod(), 1) << "the drag made a paragraph layer";
    QTest::keyClicks(widget, "Hello Hello");
    settleRounds();
    ASSERT_EQ(layer->getString().toUTF8(), "Hello Hello");
    bool box = false;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        box = box || dynamic_cast<TXParagraphOSC*>(c) != nullptr;
    EXPECT_TRUE(box) << "the paragraph box is among the canvas's controls";
    const ui::Image before = shot("text-tool-paragraph-box.png");

    QVTextSearchDelegate* search = QVTextSearchDelegate::getInstance();
    search->setDocument(document->getDocument());
    search->setString(KWString("Hello"));
    search->setActive(true);
    search->performSearch();
    viewer->postRedisplay(false);
    settleRounds();
    const std::size_t found = search->results().size();
    const ui::Image after = shot("text-tool-paragraph-found.png");
    search->setActive(false);
    search->setDocument(nullptr);
    ASSERT_EQ(found, 2u) << "both words";

    // The canvas's pixels that the search changed.
    ASSERT_EQ(before.pixelWidth(), after.pixelWidth());
    const double scale = after.pixelWidth() / double(windowSize.width);
    const ui::Rect area = viewer->convertRectToWindow(viewer->bounds());
    // The search colour is (1, 1, 0.4) at alpha 0.5: a covered pixel is half
    // that yellow and half what lay there.
    const int searchColour[3] = {255, 255, 102};
    int changed = 0, yellowish = 0, solid = 0, half = 0;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale) && y < after.pixelHeight(); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale) && x < after.pixelWidth(); ++x) {
            const std::uint8_t* a = before.row(y) + 4 * x;
            const std::uint8_t* b = after.row(y) + 4 * x;
            if (std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) <= 30)
                continue;
            ++changed;
            if (int(b[0]) > int(b[2]) + 20 && int(b[1]) > int(b[2]) + 20)
                ++yellowish;
            if (std::abs(int(b[0]) - 255) <= 3 && std::abs(int(b[1]) - 255) <= 3 && std::abs(int(b[2]) - 102) <= 3)
                ++solid;
            bool halfMix = true;
            for (int c = 0; c < 3; ++c)
                halfMix = halfMix && std::abs(int(b[c]) - (searchColour[c] + int(a[c])) / 2) <= 3;
            half += halfMix;
        }
    EXPECT_GT(changed, 1000) << "the two words' boxes";
    // (The rest: the frame's cyan guide under the boxes, mixed too, and the
    // caret's blink.)
    EXPECT_GT(yellowish, changed * 4 / 5) << "tinted yellow";
    EXPECT_LT(solid, changed / 20) << "the yellow mixes with the canvas under it";
    // No match is current (the search only finds; the caret stays after the
    // text): every box is in the plain search colour.
    EXPECT_GT(half, changed * 4 / 5) << "the search yellow at 0.5 over the canvas";
}

// Typing in a new layer in the real window, the layer selected: with only
// the caret in the text the Edit menu's Cut, Copy and Delete are off and
// Ctrl+X cuts nothing (the text tool decides them, not the document behind
// the canvas, which would cut the whole layer); with two letters selected
// Cut is on and Ctrl+X cuts those two.
TEST_F(TextToolWindowTest, WithOnlyTheCaretInTheTextCutIsOffAndCtrlXCutsNothing)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("TXTextTool"), nullptr, false);
    settleRounds();
    const QPoint at = windowPointOf(*viewer, KWVector2<float>(120.0f, 60.0f));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    TXTextInput* layer = textLayers().front();
    QTest::keyClicks(widget, "Hello");
    settleRounds();
    ASSERT_EQ(layer->getString().toUTF8(), "Hello");
    ASSERT_TRUE(layer->isSelected()) << "the document would take Cut for the layer";
    application->setMainMenu(menu);
    settleRounds();
    const auto enabled = [&](const char* command) {
        application->updateMenus();
        for (const auto& top : menu->items())
            if (top->submenu())
                for (const auto& i : top->submenu()->items())
                    if (i->command() == command)
                        return i->isEnabled();
        ADD_FAILURE() << command << " is in no menu";
        return false;
    };
    for (const char* command : {"cut:", "copy:", "delete:"}) {
        EXPECT_FALSE(enabled(command)) << command << " with the caret alone";
    }
    rt::Pasteboard& board = rt::Pasteboard::general();
    const std::int64_t before = board.clearContents();
    QTest::keyClick(widget, Qt::Key_X, Qt::ControlModifier);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u) << "the layer stays";
    EXPECT_EQ(layer->getString().toUTF8(), "Hello");
    EXPECT_EQ(board.changeCount(), before) << "nothing cut to the pasteboard";

    QTest::keyClick(widget, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_Left, Qt::ShiftModifier);
    settleRounds();
    EXPECT_TRUE(enabled("cut:"));
    QTest::keyClick(widget, Qt::Key_X, Qt::ControlModifier);
    settleRounds();
    ASSERT_EQ(textLayers().size(), 1u);
    EXPECT_EQ(layer->getString().toUTF8(), "Hel");
    EXPECT_GT(board.changeCount(), before);
    EXPECT_TRUE(board.hasType(rt::Pasteboard::kTypeRTF)) << "the two letters on the pasteboard";
    shot("text-tool-cut-letters.png");
    application->setMainMenu(nullptr);
    settleRounds();
}

// samples/text/hello's title "Hello,\ntext" in the real window: the edit
// tool's double click on it hands the canvas to the text tool editing that
// layer with all of its text selected; a click then puts the caret where it
// lands; typing is one undo step; Shift+Right selects and Delete removes.
class TitleEditWindowTest : public TextToolWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string projectFile() const override { return "samples/text/hello.plxn"; }
    /// The window point at the given fraction across glyph `index`'s box,
    /// halfway up it.
    QPoint glyphPoint(QVGLViewer& viewer, TXTextInput& layer, std::uint32_t index, double across)
    {
        QVRenderState local(*viewer.renderState());
        local.setLocalOnly(true);
        QVRenderParams params(local);
        std::vector<QVQuad3D> quads;
        layer.getRangeRegions(TXSelectionRange{index, index + 1}, params, quads, true);
        EXPECT_EQ(quads.size(), 1u);
        if (quads.empty())
            return {};
        KWMatrix44Tmpl<double> worldToView, localToWorld;
        viewer.getWorldToView(worldToView);
        QVOSCObjectDelegate probe(layer.getRootChannel(), &viewer, &viewer);
        probe.getLocalToWorldWithFourCornerTransform(localToWorld, true);
        const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
        auto map = [&](const KWVector3<double>& p) {
            const double X = M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z + M[0][3];
            const double Y = M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z + M[1][3];
            const double W = M[3][0] * p.x + M[3][1] * p.y + M[3][2] * p.z + M[3][3];
            return KWVector2<double>(X / W, Y / W);
        };
        const KWVector2<double> a = map(quads.front().points[0]), c = map(quads.front().points[2]);
        return windowPointOfPixel(viewer, KWVector2<float>(static_cast<float>(a.x + across * (c.x - a.x)),
                                                           static_cast<float>((a.y + c.y) / 2)));
    }
    TXTextInput* title()
    {
        for (TXTextInput* layer : textLayers())
            if (layer->getString().toUTF8() == "Hello,\ntext")
                return layer;
        return nullptr;
    }
};

TEST_P(TitleEditWindowTest, ADoubleClickWithTheEditToolEditsTheTitleAndTypingIsOneUndoStep)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    settleRounds();
    ASSERT_EQ(dynamic_cast<TXTextTool*>(viewer->currentTool()), nullptr);
    TXTextInput* layer = title();
    ASSERT_NE(layer, nullptr);
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();

    // The right part of the "e": the caret goes after it, at 2.
    const QPoint at = glyphPoint(*viewer, *layer, 1, 0.8);
    // The toolkit's double click: the second press comes as a double-click
    // event, after a press of its own or in its place; the main loop runs
    // between the events as it does between a user's presses.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    if (GetParam()) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        settleRounds();
    }
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    settleRounds();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr) << "the double click hands the canvas to the text tool";
    EXPECT_EQ(tool->text(), layer);
    EXPECT_EQ(layer->getSelectionStart(), 0u);
    EXPECT_EQ(layer->getSelectionEnd(), layer->getLength()) << "the title's text is selected";
    shot("title-double-clicked.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_EQ(tool->text(), layer);
    EXPECT_EQ(layer->getSelectionStart(), 2u) << "the caret at the click";
    EXPECT_EQ(layer->getSelectionEnd(), 2u);
    shot("title-caret-at-click.png");

    undoManager.closeEventGroup();
    undoManager.removeAllActions();
    QTest::keyClicks(widget, "abc");
    settleRounds();
    EXPECT_EQ(layer->getString().toUTF8(), "Heabcllo,\ntext");
    EXPECT_EQ(layer->getSelectionStart(), 5u);
    shot("title-typed.png");
    undoManager.closeEventGroup();
    sendMenuCommand("undo:", "z");
    EXPECT_EQ(layer->getString().toUTF8(), "Hello,\ntext") << "one undo takes all the typing back";
    EXPECT_FALSE(undoManager.canUndo());
    shot("title-typing-undone.png");

    // The caret back after the "e" as a user puts it there: with a click.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_EQ(layer->getSelectionStart(), 2u);
    ASSERT_EQ(layer->getSelectionEnd(), 2u);
    QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
    settleRounds();
    EXPECT_EQ(layer->getSelectionStart(), 2u);
    EXPECT_EQ(layer->getSelectionEnd(), 4u);
    shot("title-shift-selected.png");
    QTest::keyClick(widget, Qt::Key_Delete);
    settleRounds();
    EXPECT_EQ(layer->getString().toUTF8(), "Heo,\ntext");
    EXPECT_EQ(layer->getSelectionStart(), 2u);
    EXPECT_EQ(layer->getSelectionEnd(), 2u);
    shot("title-deleted.png");
}

/// The text framework's layer operations, passed on, with the character
/// lookups and scrolls the canvas asks for written down.
class RecordingTextLayers final : public QVTextSearchLayers {
public:
    explicit RecordingTextLayers(QVTextSearchLayers& real) : real(real) {}
    QVTextSearchLayers& real;
    struct Lookup {
        KWVector2<float> point;
        unsigned attribute;
        std::uint32_t offset;
    };
    std::vector<Lookup> lookups;
    struct Scroll {
        std::uint32_t offset;
        bool alignEnd;
        double margin;
    };
    std::vector<Scroll> scrolls;

    std::uint32_t getLength(QVSceneNode& l) override { return real.getLength(l); }
    void getSelection(QVSceneNode& l, std::uint32_t& a, std::uint32_t& e) override { real.getSelection(l, a, e); }
    void setSelection(QVSceneNode& l, std::uint32_t a, std::uint32_t e) override { real.setSelection(l, a, e); }
    void scrollToFitCharOffset(QVSceneNode& l, std::uint32_t offset, bool alignEnd, double margin) override
    {
        scrolls.push_back({offset, alignEnd, margin});
        real.scrollToFitCharOffset(l, offset, alignEnd, margin);
    }
    std::uint32_t getDirectOffset(QVSceneNode& l, const KWVector2<float>& point, const QVRenderState& state,
                                  const VxCamera* camera, unsigned attribute) override
    {
        const std::uint32_t offset = real.getDirectOffset(l, point, state, camera, attribute);
        lookups.push_back({point, attribute, offset});
        return offset;
    }
    void resetScrollPosition(QVSceneNode& l) override { real.resetScrollPosition(l); }
    void dirtyTextAndObjects(QVSceneNode& l, bool all) override { real.dirtyTextAndObjects(l, all); }
    void getSearchResults(QVSceneNode& l, std::vector<RBTextSearchResult>& r, const KWString& s,
                          std::uint32_t f) override
    {
        real.getSearchResults(l, r, s, f);
    }
    bool hasAtLeastOneInstanceOf(QVSceneNode& l, const KWString& s, std::uint32_t f) override
    {
        return real.hasAtLeastOneInstanceOf(l, s, f);
    }
    void clearSearchResults(QVSceneNode& l) override { real.clearSearchResults(l); }
    bool hasLinkedTextString(QVSceneNode& l) override { return real.hasLinkedTextString(l); }
    void deleteText(QVSceneNode& l, const CMTime& t, std::uint32_t o, std::uint32_t n) override
    {
        real.deleteText(l, t, o, n);
    }
    void insertText(QVSceneNode& l, const CMTime& t, std::uint32_t o, const KWString& text) override
    {
        real.insertText(l, t, o, text);
    }
    void clearNewUndoGroup(QVSceneNode& l) override { real.clearNewUndoGroup(l); }
};

// The edit tool's double click on the title finds the character under the
// press (every glyph attribute, mode 5) and has the layout scroll to it,
// unaligned and without a margin, before the text tool takes over.
TEST_P(TitleEditWindowTest, ADoubleClickScrollsTheTitleToTheCharacterUnderThePress)
{
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    settleRounds();
    TXTextInput* layer = title();
    ASSERT_NE(layer, nullptr);
    QVTextSearchLayers* real = QVTextSearchLayers::registered();
    ASSERT_NE(real, nullptr) << "the text framework registers its layer operations";
    RecordingTextLayers recording(*real);
    QVTextSearchLayers::registerLayers(&recording);
    struct Restore {
        QVTextSearchLayers* real;
        ~Restore() { QVTextSearchLayers::registerLayers(real); }
    } restore{real};

    // The middle of the "l" after "He": character 2.
    const QPoint at = glyphPoint(*viewer, *layer, 2, 0.4);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    if (GetParam()) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        settleRounds();
    }
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    settleRounds();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settleRounds();
    ASSERT_NE(dynamic_cast<TXTextTool*>(viewer->currentTool()), nullptr);
    ASSERT_EQ(recording.lookups.size(), 1u) << "one lookup, for the double click";
    EXPECT_EQ(recording.lookups[0].attribute, 5u);
    EXPECT_EQ(recording.lookups[0].offset, 2u) << "the character under the press";
    ASSERT_EQ(recording.scrolls.size(), 1u);
    EXPECT_EQ(recording.scrolls[0].offset, 2u);
    EXPECT_FALSE(recording.scrolls[0].alignEnd);
    EXPECT_EQ(recording.scrolls[0].margin, 0.0);
    shot("title-double-clicked-at-character.png");
}

INSTANTIATE_TEST_SUITE_P(SecondPress, TitleEditWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "PressThenDoubleClick" : "DoubleClickAlone");
                         });

} // namespace texttoolwindow_test
