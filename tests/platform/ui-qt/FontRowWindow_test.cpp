// The font row in a real window under the suite's X server: a click pops
// the family menu up as a Qt menu; the arrow keys move the highlight and
// each highlighted family is set at once; Escape keeps the last previewed
// family and the whole visit is one undo step; Return chooses.

#include "support/QtWindowFixture.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/UI/QVFontController.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/UI/QVTypefacePopUpController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>

#include <runtime/UndoManager.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtGui/QImage>
#include <QtGui/QPalette>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

/// samples/hello read into a document; the font row of a font channel on
/// its first layer alone in a small real window.
class FontRowWindowTest : public uitest::QtWindowFixture {
protected:
    // Builds from the bottom up: loop, toolkit, app and document, then the font channel, its
    // controller row and the window showing it. TearDown takes them apart in nearly the reverse
    // order.
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // A failed ASSERT inside a helper returns from the helper alone; this macro makes it end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        plexatest::installApp(app, previousApp);
        document = std::make_unique<QVObjCDocument>();
        std::string why;
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        app.setCurrentDoc(document->getDocument());
        scene = document->getDocument()->getScene();
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        // The test on font keeps the channel to the first element found; without it, later
        // elements would get channels that nobody deletes.
        for (QVSceneNode* node : *scene)
            if (dynamic_cast<QVElement*>(node) && !font)
                font = new QVChannelFont("Font", &node->getPropertiesFolder(), 90002, 0);
        ASSERT_NE(font, nullptr);
        // Starts from family 0, so the arrow keys have families below to move to.
        font->getFamilyChannel().setValue(kCMTimeZero, 0);
        // Has to come before controllerForChan(), which is expected to make a QVFontController for
        // the font channel; the search through the row's children below relies on it.
        QVFontController::registerControllerClass();
        delegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        context.setDelegate(delegate.get());
        row = QVControllerClasses::controllerForChan(font, &context);
        row->setDelegate(delegate.get());
        // The two columns, 110 and 290, add up to the 400 of the window made below.
        row->resizeColumnsLabelWidth(110, 290);
        row->update();
        // fontRow points at a controller held by row, so it must not be used once row is reset.
        for (const auto& child : row->controllers())
            if (auto* f = dynamic_cast<QVFontController*>(child.get()))
                fontRow = f;
        ASSERT_NE(fontRow, nullptr);
        rowWindow = std::make_unique<ui::Window>(*application, ui::Rect(40, 40, 400, 22));
        rowWindow->setContentView(row->sharedView());
        rowWindow->makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*rowWindow));
        // The window's widget is found by its width of 400, so this number and the one in the
        // window's rectangle must change together.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->width() == 400)
                rowWidget = w;
        ASSERT_NE(rowWidget, nullptr);
    }
    // Also runs when SetUp stopped at a failed assertion, so some members may still be null here.
    // Pending events are handled first, while the objects they concern still exist.
    void TearDown() override
    {
        settle();
        // The window goes before the row, whose view is its content.
        rowWindow.reset();
        row.reset();
        if (font) {
            // The channel is taken out of its folder before it is deleted, so the folder keeps no
            // pointer to it, and both happen while the document that holds the folder is alive.
            font->getParent()->removeDescendant(font);
            delete font;
        }
        delegate.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        application.reset();
        backend.reset();
        // Runs what the closing has left on the loop, which stays installed as the main loop until
        // the last line.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    /// Waits (handling events) for the pop-up menu to show.
    QMenu* waitForMenu()
    {
        // At most 200 rounds of up to about 10 ms of events, so a menu that does not appear ends
        // in a null result, not in a hang. The callers assert on it.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                if (m->isVisible())
                    return m;
        }
        return nullptr;
    }
    void settle() { settleToolkit(loop); }
    QPoint familyButtonCentre()
    {
        WGPopUpButton* b = fontRow->familyController()->popUpButton();
        return centreOf(*b, b->bounds());
    }
    // The family channel holds an index into the system font collection, as a double; the tests
    // cast it to int to look the family up.
    double family() { return font->getFamilyChannel().getValueAsDouble(kCMTimeZero); }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    // Made with new in SetUp and deleted by TearDown, not by a smart pointer.
    QVChannelFont* font = nullptr;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    std::unique_ptr<QVViewController> row;
    QVFontController* fontRow = nullptr;
    std::unique_ptr<ui::Window> rowWindow;
    QWidget* rowWidget = nullptr;
};

TEST_F(FontRowWindowTest, ArrowKeysPreviewFamiliesEscapeKeepsTheLastAndUndoIsOneStep)
{
    QVFontCollection* all = QVFontManager::getInstance()->getSystemFonts();
    // Three families are needed: the one shown and two more for the previews to move to.
    ASSERT_GE(all->getNumberOfFamilies(), 3u);
    rt::UndoManager& undo = *document->undoManager();
    // Closes the undo group that may hold changes from the setup, so that the visit to the menu
    // starts a group of its own.
    undo.closeEventGroup();
    const KWString before = font->getFontName();
    QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::NoModifier, familyButtonCentre());
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the family menu pops up";
    ASSERT_TRUE(fontRow->familyController()->isMenuOpen());
    const double start = family();
    // The first Down may only highlight the item that is shown.
    double first = start;
    // Stops as soon as the family changes. From family 0, a first Down that merely highlights item
    // 0 leaves the value alone and a second one sets 1; if the first already sets 1, no second is
    // sent.
    for (int i = 0; i < 2 && first == start; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        QCoreApplication::processEvents();
        first = family();
    }
    EXPECT_NE(first, start) << "the highlighted family is set";
    QTest::keyClick(menu, Qt::Key_Down);
    QCoreApplication::processEvents();
    const double second = family();
    EXPECT_NE(second, first);
    // A previewed family brings its first typeface with it, so the font's name is that typeface's
    // save name.
    EXPECT_EQ(font->getFontName(), all->getFontFamily(static_cast<int>(second))->getTypefaces().front()->getSaveName());
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*rowWindow), std::string(shot) + "/font-row-menu-open.png");
    {
        // The families' pictures are masks: the menu draws them in its own
        // text colour, so the names show on the menu's ground.
        const QImage shown = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            shown.save(QString::fromStdString(std::string(shot) + "/font-menu.png"));
        const QColor text = menu->palette().color(QPalette::Active, QPalette::WindowText);
        const QColor ground = menu->palette().color(QPalette::Active, QPalette::Window);
        // Ink: grey pixels (not the highlight's colour) at least half way
        // from the ground's lightness to the text's (small names are drawn
        // at half their pixel size, so strokes blend with the ground).
        const int halfWay = (text.lightness() + ground.lightness()) / 2;
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                const bool grey = std::abs(c.red() - c.blue()) < 24 && std::abs(c.green() - c.blue()) < 24;
                // Which side of half way counts depends on the menu's colours. With text at 0 on a
                // ground of 240, half way is 120 and a grey pixel of 100 is ink; with text at 255
                // on a ground of 40, it is 147 and ink must be lighter.
                const bool towardsText = ground.lightness() > text.lightness() ? c.lightness() < halfWay
                                                                               : c.lightness() > halfWay;
                ink += grey && towardsText ? 1 : 0;
            }
        EXPECT_GT(ink, 200) << "names in the menu's text colour";
        // Half way tells ink from ground just when the two lightnesses lie well apart, so their
        // distance is checked too.
        EXPECT_GT(std::abs(text.lightness() - ground.lightness()), 100);
    }
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(fontRow->familyController()->isMenuOpen());
    EXPECT_EQ(family(), second) << "Escape keeps the last previewed family";
    // Ends the group before undoing. Both previews must then go back together: the name expected
    // is the one from before the click, not that of the first preview.
    undo.closeEventGroup();
    undo.undo();
    EXPECT_EQ(font->getFontName(), before) << "one undo step";

    // Return chooses the highlighted family.
    QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::NoModifier, familyButtonCentre());
    menu = waitForMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QCoreApplication::processEvents();
    // This Down may set a new family or just highlight the one shown; in both cases Return has to
    // keep the value read here.
    const double chosen = family();
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    EXPECT_EQ(family(), chosen);
    // The menu lists the families in the collection's order, so the item's index equals the
    // family's index.
    EXPECT_EQ(fontRow->familyController()->popUpButton()->indexOfSelectedItem(), static_cast<int>(chosen));
    EXPECT_FALSE(fontRow->familyController()->isMenuOpen());
}


TEST_F(FontRowWindowTest, ATypefaceChosenInItsMenuIsSetAndOneUndoStepTakesItBack)
{
    QVFontCollection* all = QVFontManager::getInstance()->getSystemFonts();
    int family = -1;
    // Takes the first family with at least two typefaces; the condition on family ends the search.
    // The local variable hides the fixture's family() in this test.
    for (std::size_t i = 0; i < all->getNumberOfFamilies() && family < 0; ++i)
        if (all->getFontFamily(static_cast<int>(i))->getTypefaces().size() >= 2)
            family = static_cast<int>(i);
    ASSERT_GE(family, 0) << "no installed family has two typefaces";
    font->getFamilyChannel().setValue(kCMTimeZero, family);
    font->getTypefaceChannel().setValue(kCMTimeZero, 0);
    // The channels were set directly and not through the menus, so the font and then the row are
    // told of the change; the typeface menu must list the new family before its items are counted.
    font->didSetFont();
    fontRow->fontFamilyControllerDidChange();
    row->update();
    settle();
    QVTypefacePopUpController* typefaces = fontRow->typefaceController();
    ASSERT_GE(typefaces->popUpButton()->numberOfItems(), 2);
    rt::UndoManager& undo = *document->undoManager();
    // Closed after the family and typeface 0 are set, so the undo below takes back the menu's
    // change and leaves this preparation in place.
    undo.closeEventGroup();
    const KWString before = font->getFontName();
    WGPopUpButton* b = typefaces->popUpButton();
    QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::NoModifier, centreOf(*b, b->bounds()));
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the typeface menu pops up";
    ASSERT_TRUE(typefaces->isMenuOpen());
    // Down until the second typeface is highlighted (the first Down may
    // only highlight the one shown).
    for (int i = 0; i < 3 && font->getTypefaceChannel().getValueAsDouble(kCMTimeZero) != 1; ++i) {
        // Sent while the channel is not yet at typeface 1, three times at most, so a menu that
        // does not respond fails the check below instead of looping forever.
        QTest::keyClick(menu, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(font->getTypefaceChannel().getValueAsDouble(kCMTimeZero), 1) << "previewed as highlighted";
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    EXPECT_FALSE(typefaces->isMenuOpen());
    EXPECT_EQ(b->indexOfSelectedItem(), 1);
    // The popup's item 1 and entry 1 of the family's typefaces must be the same face, so the
    // font's name is compared with that entry's save name.
    const KWString chosen = all->getFontFamily(family)->getTypefaces()[1]->getSaveName();
    EXPECT_EQ(font->getFontName(), chosen) << "the second typeface's face";
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*rowWindow), std::string(shot) + "/font-row-typeface.png");
    undo.closeEventGroup();
    // The preview by arrow key and the choice by Return go back in a single undo, to the name
    // typeface 0 gave.
    undo.undo();
    EXPECT_EQ(font->getFontName(), before) << "one undo step";
}

} // namespace
