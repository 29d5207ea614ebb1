// Format ▸ Show Fonts in a real project window under the suite's X server,
// with two text layers selected: the font chooser opens on the font and
// size of the first selected layer in the scene; a size of 12.3 typed into
// its field and Apply clicked with QTest give both layers the
// single-precision 12.3 at their selections, in one undo step; switching the
// shadow on and applying again gives both a drop shadow whose distance and
// angle carry the chooser's offset (3, −3) and whose blur is 2 on both axes.

#include "HelloWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXFontChooser.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace fontchooserwindow_test {

// Fixture for the two font chooser tests: it registers the text framework before the project is
// read, adds text layers of known font, size and selection, and reads back the style a layer ends
// up with. The chooser comes from TXFontChooser::shared(), not from the fixture, so a test must
// set the chooser's state itself before relying on it.
class FontChooserWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The component registry is reached through getInstance() and can already be filled by an
        // earlier test in the same process; the core components are added just when it is empty.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The factories belong to this test's app, so the text framework is registered with them
        // for every test, without a check like the one above.
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextToolComponents();
    }
    void beforeClosing() override
    {
        // The pointer is checked because a test can stop at a failed assertion before the chooser
        // has been shown.
        if (ui::Panel* p = TXFontChooser::shared().panel())
            p->orderOut();
        app.setCurrentDoc(nullptr);
    }
    // Adds a root text layer lasting from 0 to 300/30 = 10 seconds, so that time zero, where the
    // tests read their values, lies inside it. The whole text is left selected, since Apply works
    // on the layers' selections.
    TXTextInput* addLayer(const char* name, const char* text, double size)
    {
        TXTextInput* layer = TXTextInput::create(KWString(name), 0);
        scene->addRootNode(layer);
        layer->setText(kCMTimeZero, KWString(text));
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        // front() needs a style in the list, so the text is set before the font and size.
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(size);
        // size() counts bytes, which matches the number of characters for plain ASCII text:
        // "Fonts" is selected from 0 to 5. A text with accents would need another count.
        layer->setSelection(0, static_cast<std::uint32_t>(std::string(text).size()));
        return layer;
    }
    // Lays the layer out at time zero and then asks for the style at its first character, so the
    // answer comes from a layout made after the latest Apply. The result can be null, which the
    // callers assert against.
    static std::shared_ptr<TXTextStyle> styleOf(TXTextInput& layer)
    {
        layer.doLayout(QVRenderState(kCMTimeZero));
        return layer.getStyleAtInsertionPoint(0);
    }
};

TEST_F(FontChooserWindowTest, ShowFontsSetsTheTypedSizeAndTheShadowOnEverySelectedLayer)
{
    app.setCurrentDoc(document->getDocument());
    TXTextInput* first = addLayer("First", "Fonts", 40);
    TXTextInput* second = addLayer("Second", "Panel", 60);
    scene->selectObject(first, false, false);
    // Here the second argument is true where the call above passes false: this layer joins the
    // selection instead of replacing it. The count of 2 further down depends on it.
    scene->selectObject(second, true, false);
    document->getDocument()->postNotification(0x30);
    loop.runUntilIdle();
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    // Empties the undo stack after the layers are added and selected, so the undoCount() of 1
    // checked later stands for Apply alone.
    undoManager.removeAllActions();

    // Format ▸ Show Fonts, as the menu bar offers it.
    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* format = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Format")
            format = a->menu();
    ASSERT_NE(format, nullptr);
    // The menu is not opened on the screen, so the signal Qt sends before showing a menu is
    // emitted by hand, giving its listeners the chance to bring the items up to date before they
    // are searched.
    emit format->aboutToShow();
    QAction* showFonts = nullptr;
    // An action's text can carry its shortcut after a tab; section() keeps the part before it, so
    // the comparison is with the bare title.
    for (QAction* a : format->actions())
        if (a->text().section('\t', 0, 0) == "Show Fonts")
            showFonts = a;
    ASSERT_NE(showFonts, nullptr);
    ASSERT_TRUE(showFonts->isEnabled()) << "text layers are selected";
    showFonts->trigger();
    loop.runUntilIdle();

    TXFontChooser& chooser = TXFontChooser::shared();
    ui::Panel* panel = chooser.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    QWidget* shown = nullptr;
    // The panel's widget is recognised by its width of 360; a change of the panel's width has to
    // be made here too.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->width() == 360)
            shown = top;
    ASSERT_NE(shown, nullptr) << "the font chooser is not on the screen";
    // The first selected text layer in the scene's walk: the later one,
    // added on top.
    TXTextLayout* walkedFirst = nullptr;
    for (auto it = scene->begin_t<TXTextLayout>(); it != scene->end_t<TXTextLayout>() && !walkedFirst; ++it)
        if ((*it)->isSelected())
            walkedFirst = *it;
    ASSERT_EQ(walkedFirst, second);
    EXPECT_EQ(chooser.sizeField()->stringValue(), "60") << "the first selected layer's size";
    EXPECT_EQ(chooser.face().fontName, "DejaVuSans");
    // The widget can be taller than the panel's content by a bar at its top. With a widget 300
    // high and content 280 high, clicks are moved down by 20 to land on the view they aim at.
    const int barHeight = shown->height() - static_cast<int>(panel->contentView()->bounds().height());
    const auto click = [&](const ui::View& v) {
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(v, v.bounds()) + QPoint(0, barHeight));
        loop.runUntilIdle();
    };

    ASSERT_TRUE(panel->makeFirstResponder(chooser.sizeField()));
    // The shown size rubbed out, then the new one typed.
    QTest::keyClick(shown, Qt::Key_End);
    // Four presses cover the two characters of "60" with some to spare; Backspace in an empty
    // field changes nothing.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(shown, Qt::Key_Backspace);
    QTest::keyClicks(shown, "12.3");
    QTest::keyClick(shown, Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_EQ(chooser.size(), 12.3);
    panel->displayIfNeeded();
    ui::qt::waitUntilDrawn(*panel);
    const ui::Image typed = ui::qt::grabWindow(*panel);
    if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(typed, std::string(folder) + "/font-chooser-typed.png");
    click(*chooser.applyButton());
    for (TXTextInput* layer : {first, second}) {
        const std::shared_ptr<TXTextStyle> style = styleOf(*layer);
        ASSERT_NE(style, nullptr);
        // The expected value is 12.3f widened to double, about 12.30000019. Comparing with the
        // double 12.3, which the chooser itself still holds above, would fail.
        EXPECT_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), static_cast<double>(12.3f))
            << layer->getName().toUTF8();
        EXPECT_EQ(style->getFontName().toUTF8(), "DejaVuSans");
    }
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the change is one undo step";
    EXPECT_TRUE(first->isSelected() && second->isSelected());
    int selected = 0;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
        ++selected;
    EXPECT_EQ(selected, 2) << "typing in the chooser selects nothing else";

    // The shadow switch, then Apply: the chooser's shadow, offset (3, −3), blur 2.
    click(*chooser.shadowSwitch());
    ASSERT_TRUE(chooser.shadow().has_value());
    click(*chooser.applyButton());
    for (TXTextInput* layer : {first, second}) {
        SCOPED_TRACE(layer->getName().toUTF8());
        const std::shared_ptr<TXTextStyle> style = styleOf(*layer);
        ASSERT_NE(style, nullptr);
        QVChannelFolder* folder = style->getAttributeFolder(TXTextStyle::kDropShadow);
        ASSERT_NE(folder, nullptr);
        EXPECT_TRUE(folder->isEnabled(false, true));
        // The offset (3, −3) becomes a length of √(9 + 9) = √18, about 4.243, and on the next line
        // an angle of atan2(−3, 3) = −π/4, about −0.785 radians.
        EXPECT_NEAR(style->getDropShadowDistanceChannel().getValueAsDouble(kCMTimeZero), std::sqrt(18.0), 1e-9);
        EXPECT_NEAR(style->getDropShadowAngleChannel().getValueAsDouble(kCMTimeZero), std::atan2(-3.0, 3.0), 1e-9);
        EXPECT_NEAR(style->getBlurChannel(TXTextStyle::kDropShadow).getX().getValueAsDouble(kCMTimeZero), 2, 1e-9);
        EXPECT_NEAR(style->getBlurChannel(TXTextStyle::kDropShadow).getY().getValueAsDouble(kCMTimeZero), 2, 1e-9);
        EXPECT_NEAR(style->getOpacityChannel(TXTextStyle::kDropShadow).getValueAsDouble(kCMTimeZero), 0.75, 1e-6);
    }
    panel->displayIfNeeded();
    ui::qt::waitUntilDrawn(*panel);
    const ui::Image switched = ui::qt::grabWindow(*panel);
    panel->orderOut();
    window->makeKeyAndOrderFront();
    // Finished renders can queue work on the loop, and that can queue Qt events or further
    // renders, so the three are drained in this order, three times over, before the window is
    // grabbed.
    for (int i = 0; i < 3; ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ui::qt::waitUntilDrawn(*window);
    const ui::Image shadowed = ui::qt::grabWindow(*window);
    if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS")) {
        ui::offscreen::writePNG(switched, std::string(folder) + "/font-chooser-shadow.png");
        ui::offscreen::writePNG(shadowed, std::string(folder) + "/font-chooser-applied.png");
    }
}

// A selection whose style names no font: Show Fonts reads the font the
// active canvas lends (its temporary font: the system font of size 12 of
// its own, or one set on it), at that font's size; with none lent the
// chooser keeps the font and size it had.
TEST_F(FontChooserWindowTest, ASelectionWithoutAFontOpensOnTheCanvassTemporaryFont)
{
    app.setCurrentDoc(document->getDocument());
    TXTextLayout* bare = TXTextLayout::create(KWString("Bare"), 0);
    scene->addRootNode(bare);
    bare->setString(KWString(u"abc"), false);
    bare->setSelection(0, 3);
    // The precondition of the whole test: with a style here, the font could come from the layer
    // and not from the canvas.
    ASSERT_FALSE(bare->getCurrentSelectionStyle()) << "no style run covers the selection";
    scene->selectObject(bare, false, false);
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    TXFontChooser& chooser = TXFontChooser::shared();
    // A canvas lends the system font of size 12 of its own.
    const ui::Font* own = viewer->tmpFont();
    ASSERT_NE(own, nullptr);
    // The chooser is first set to another family and size, so DejaVu Sans at 12 below can come
    // from readSelection() alone. The same is done before the two later readings.
    ASSERT_TRUE(chooser.setFamily("DejaVu Serif", "Book"));
    ASSERT_TRUE(chooser.setSize(30));
    ASSERT_TRUE(chooser.readSelection(*document->getDocument()));
    EXPECT_EQ(chooser.size(), 12.0);
    EXPECT_EQ(chooser.family(), "DejaVu Sans");
    ASSERT_TRUE(chooser.setFamily("DejaVu Sans", "Book"));
    ASSERT_TRUE(chooser.setSize(30));

    const ui::Font lent{"DejaVu Serif", 17.0};
    // The font is passed by address; the local stays in scope until the viewer is given another
    // one below.
    viewer->setTmpFont(&lent);
    // No readSelection() here: showing the panel has to read the selection by itself.
    ASSERT_TRUE(chooser.showPanel());
    ui::Panel* panel = chooser.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    EXPECT_EQ(chooser.size(), 17.0);
    EXPECT_EQ(chooser.family(), "DejaVu Serif");
    EXPECT_EQ(chooser.sizeField()->stringValue(), "17") << "the panel shows the lent font's size";
    panel->displayIfNeeded();
    ui::qt::waitUntilDrawn(*panel);
    if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*panel), std::string(folder) + "/font-chooser-lent.png");
    panel->orderOut();

    viewer->setTmpFont(nullptr);
    ASSERT_TRUE(chooser.setFamily("DejaVu Sans", "Book"));
    ASSERT_TRUE(chooser.setSize(30));
    // Reading still returns true when no font is lent, and the 30 and DejaVu Sans set just above
    // stay.
    ASSERT_TRUE(chooser.readSelection(*document->getDocument()));
    EXPECT_EQ(chooser.size(), 30.0);
    EXPECT_EQ(chooser.family(), "DejaVu Sans");
    // Gives the viewer back the font it lent at the start.
    viewer->setTmpFont(own);
}

} // namespace fontchooserwindow_test
