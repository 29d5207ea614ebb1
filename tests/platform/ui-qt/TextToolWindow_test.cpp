// The text tool in a real project window under the suite's X server: with
// the text tool chosen, a click on the canvas makes a text layer there,
// typing "Hello" (Qt key events) fills it, Escape ends the editing, the
// saved project shows the layer's text in `plexa info`, and Edit ▸ Undo
// (Ctrl+Z) takes the typing back in one step. Shift+Left selects, Delete
// removes the selection and Ctrl+V pastes plain text from the clipboard.

#include "HelloWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVUIComponents.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
        const KWVector2<float> pixel = viewer.filmToViewCoords(film);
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

} // namespace texttoolwindow_test
