// Edit ▸ Find and Replace… in the real window of samples/text/hello under
// the suite's X server, with a second text layer a second later: the words
// are typed into the find window, QTest clicks on Next and twice on Replace
// change the two layers in time order (the search moving on to the later
// layer), and each Ctrl+Z in the project window restores one replacement.
// The find window as typed into is compared with its golden
// (tests/data/ui/find-and-replace-window.png) and checked without it: the
// typed words show in their fields, Replace is dimmed until a match is
// selected.

#include "HelloWindowFixture.h"
#include "support/WindowPictures.h"
#include "support/GoldenImage.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using plexa::test::bitmapOf;

class FindReplaceWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/text/hello.plxn"; }
    void beforeReading() override
    {
        TXRegisterTextFramework(*app.factories);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
    }
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    /// The brightest green in the view's frame of the picture.
    static int brightest(const ui::Image& image, const ui::View& view)
    {
        const ui::Rect r = view.convertRectToWindow(view.bounds());
        const double scale = image.pixelWidth() / 420.0;
        int most = 0;
        for (int y = int(r.minY() * scale); y < int(r.maxY() * scale) && y < image.pixelHeight(); ++y)
            for (int x = int(r.minX() * scale); x < int(r.maxX() * scale) && x < image.pixelWidth(); ++x)
                most = std::max(most, int(image.row(y)[4 * x + 1]));
        return most;
    }
    std::string text(std::uint32_t id) const
    {
        auto* layer = dynamic_cast<TXTextInput*>(scene->getNode(id));
        return layer ? layer->getString().toUTF8() : std::string("(none)");
    }
};

} // namespace

TEST_F(FindReplaceWindowTest, ReplacesTheLayersInTimeOrderAndEachUndoRestoresOne)
{
    app.setCurrentDoc(document->getDocument());
    TXTextInput* first = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* layer = dynamic_cast<TXTextInput*>(static_cast<QVObjectManipulator*>(*it)); layer && !first)
            first = layer;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->getString().toUTF8(), "Hello,\ntext");
    TXTextInput* later = TXTextInput::create(KWString("later"), 0);
    scene->addRootNode(later);
    later->setText(kCMTimeZero, KWString("hello again"));
    const KWTimeRange extent = first->getTimeExtent();
    later->setTimeExtent(KWTimeRange(CMTimeAdd(extent.start, CMTimeMakeWithSeconds(1, 600)), extent.duration));
    const std::uint32_t firstID = first->getObjectID(), laterID = later->getObjectID();

    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* edit = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Edit")
            edit = a->menu();
    ASSERT_NE(edit, nullptr);
    emit edit->aboutToShow();
    QAction* findItem = nullptr;
    for (QAction* a : edit->actions())
        if (a->text().section('\t', 0, 0) == "Find and Replace…")
            findItem = a;
    ASSERT_NE(findItem, nullptr);
    ASSERT_TRUE(findItem->isEnabled());
    findItem->trigger();
    loop.runUntilIdle();

    QVTextSearchDelegate* search = QVTextSearchDelegate::getInstance();
    RBTextSearchController* find = RBTextSearchController::getInstanceWithDelegate(search);
    ASSERT_TRUE(search->active());
    ui::Window* findWindow = find->window();
    ASSERT_NE(findWindow, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*findWindow));
    QWidget* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->width() == 420)
            shown = top;
    ASSERT_NE(shown, nullptr) << "the find window is not on the screen";
    const int barHeight = shown->height() - static_cast<int>(findWindow->contentView()->bounds().height());
    const auto click = [&](const ui::View& v) {
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(v, v.bounds()) + QPoint(0, barHeight));
        loop.runUntilIdle();
    };
    ASSERT_TRUE(findWindow->makeFirstResponder(find->_findField.get()));
    QTest::keyClicks(shown, "hello");
    ASSERT_TRUE(findWindow->makeFirstResponder(find->_replaceField.get()));
    QTest::keyClicks(shown, "Bye");
    findWindow->displayIfNeeded();
    ui::qt::waitUntilDrawn(*findWindow);
    const ui::Image shot = ui::qt::grabWindow(*findWindow);

    click(*find->_next);
    ASSERT_NE(scene->getCurrentObject(), nullptr);
    EXPECT_EQ(scene->getCurrentObject()->getObjectID(), firstID) << "the earlier layer first";
    EXPECT_EQ(first->getSelectionStart(), 0u);
    EXPECT_EQ(first->getSelectionEnd(), 5u);
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_TRUE(canvas && canvas->getCurrentTool());
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), TXTextTool::kClassID);
    EXPECT_TRUE(find->_replace->isEnabled());
    click(*find->_replace);
    EXPECT_EQ(text(firstID), "Bye,\ntext");
    EXPECT_EQ(scene->getCurrentObject()->getObjectID(), laterID) << "on to the later layer's match";
    click(*find->_replace);
    EXPECT_EQ(text(laterID), "Bye again");

    // Ctrl+Z in the project window: the later replacement, then the first.
    window->makeKeyAndOrderFront();
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(text(laterID), "hello again");
    EXPECT_EQ(text(firstID), "Bye,\ntext");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(text(firstID), "Hello,\ntext");

    ASSERT_GE(shot.pixelWidth(), 420);
    const std::string written = (std::filesystem::temp_directory_path() / "find-and-replace.png").string();
    ui::offscreen::writePNG(shot, written);
    plexa::test::expectGoldenImage(bitmapOf(shot), std::string(PLEXA_UI_TEST_DATA_DIR "/find-and-replace-window.png"),
                                   "the find window with \"hello\" and \"Bye\" typed");
    // Without the golden: the typed words are drawn (light text on the dark
    // field), the disabled Replace is dimmer than Next.
    EXPECT_GT(brightest(shot, *find->_findField), 150) << written;
    EXPECT_GT(brightest(shot, *find->_replaceField), 150) << written;
    EXPECT_LT(brightest(shot, *find->_replace) + 40, brightest(shot, *find->_next)) << written;
    find->close();
    EXPECT_FALSE(search->active());
    search->setDocument(nullptr);
}
