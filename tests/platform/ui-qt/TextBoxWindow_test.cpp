// The text inspector's text entry box in a real window under the suite's X
// server: keys typed into the window reach the text layer at once (typing
// joins one undo step), Backspace deletes and Return types a line break,
// and the box's drawing follows.

#include "support/QtWindowFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXTextViewController.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVFactories.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGControls.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds a small document with one text layer, binds a text view controller to that layer's string
// channel and shows the controller's view in a window. The test sends Qt key events to the
// window's widget, runs the manual loop until things settle, then compares the layer's string with
// the text view's, so both ends of the binding are checked. Window captures before and after
// typing show whether the drawing changed. Setup and teardown also swap the global application
// pointer and main loop in and out, so their order matters.
class TextBoxWindowTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // A fatal assertion inside a helper only returns from that helper; this wrapper makes it
        // end SetUp too.
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        previousApp = theApp;
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        app.setCurrentDoc(document->getDocument());
        scene = document->getDocument()->getScene();
        layer = TXTextInput::create(KWString("typed"), 0);
        // The expected strings in the test build on this text: "abc" plus the typed "de" gives
        // "abcde".
        layer->setText(kCMTimeZero, KWString("abc"));
        scene->addRootNode(layer);
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        delegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        context.setDelegate(delegate.get());
        box = std::make_unique<TXTextViewController>(&layer->getStringChannel(), &context, true);
        box->setDelegate(delegate.get());
        window = std::make_unique<ui::Window>(*application, ui::Rect(40, 40, 300, 100));
        window->setContentView(box->sharedView());
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        ASSERT_TRUE(window->makeFirstResponder(box->txTextView()));
        // Finds the native widget by its width, which must match the 300 in the window's rectangle
        // above. If several visible widgets match, the last one wins.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->width() == 300)
                widget = w;
        // A fatal failure here skips the test body, so no keys go to a null widget; TearDown still
        // runs.
        ASSERT_NE(widget, nullptr);
    }
    void TearDown() override
    {
        settle();
        window.reset();
        box.reset();
        delegate.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        application.reset();
        backend.reset();
        // Runs work queued by the destruction above while the loop is still installed.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    void settle() { settleToolkit(loop); }
    ui::Image grab(const char* name)
    {
        settle();
        ui::Image image = ui::qt::grabWindow(*window);
        // The PNG is written only when the variable names a directory; the image is returned
        // either way.
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(image, std::string(shot) + "/" + name);
        return image;
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    std::unique_ptr<TXTextViewController> box;
    std::unique_ptr<ui::Window> window;
    QWidget* widget = nullptr;
};

TEST_F(TextBoxWindowTest, KeysTypedIntoTheWindowEditTheLayerAndTheBoxRedraws)
{
    const ui::Image before = grab("text-box-before.png");
    rt::UndoManager& undo = *document->undoManager();
    // Starts the undo count from zero, so setup edits cannot add to it.
    undo.removeAllActions();
    QTest::keyClicks(widget, "de");
    settle();
    EXPECT_EQ(layer->getString().toUTF8(), "abcde");
    EXPECT_EQ(box->txTextView()->string(), "abcde");
    const ui::Image typed = grab("text-box-typed.png");
    // Equal sizes are required before the comparison, since memcmp reads the same byte count from
    // both images.
    ASSERT_EQ(typed.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(typed.pixelHeight(), before.pixelHeight());
    // Four bytes per pixel: a 300 by 100 capture gives 120000. Casting first keeps the
    // multiplication in size_t.
    const std::size_t bytes = static_cast<std::size_t>(typed.pixelWidth()) * typed.pixelHeight() * 4;
    EXPECT_NE(std::memcmp(typed.data(), before.data(), bytes), 0) << "the typed characters are drawn";
    // Ends the open group before counting, so the two keystrokes are counted as a finished step.
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u) << "typing joins one step";

    // Backspace removes the "e" from "abcde" and Return then adds the break at the caret, giving
    // "abcd\n".
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_EQ(layer->getString().toUTF8(), "abcd\n");
    EXPECT_EQ(box->txTextView()->string(), "abcd\n");
    QTest::keyClicks(widget, "xy");
    settle();
    EXPECT_EQ(layer->getString().toUTF8(), "abcd\nxy");
    grab("text-box-lines.png");
}

} // namespace
