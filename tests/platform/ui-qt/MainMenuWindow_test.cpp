// The main menu in the real Qt window of samples/hello, under an X server
// of the test's own: the main window shows the menu bar above its content,
// the View menu's items show the viewer's overlay switches when the menu
// opens, and choosing "Show Rulers" hides the canvas's rulers and choosing
// it again shows them, as the screen shows the window.

#include "HelloWindowFixture.h"

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paneline/QVUIComponents.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <ui/Image.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <cstdlib>
#include <cstring>

namespace mainmenuwindow_test {

class MainMenuWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    /// The bar's menu with the title; it validates its items as it opens.
    QMenu* openMenu(QMenuBar& bar, const QString& title)
    {
        for (QAction* a : bar.actions())
            if (a->text() == title && a->menu()) {
                emit a->menu()->aboutToShow();
                return a->menu();
            }
        return nullptr;
    }
    static QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
    /// The pixels of the viewer's top 16 rows as the screen shows them.
    std::vector<std::uint8_t> topStrip(QVGLViewer& viewer)
    {
        const ui::Image shown = ui::qt::grabWindow(*window);
        const ui::Rect r = viewer.convertRectToWindow(viewer.bounds());
        std::vector<std::uint8_t> strip;
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.minY()) + 16; ++y)
            strip.insert(strip.end(), shown.row(y) + 4 * static_cast<int>(r.minX()),
                         shown.row(y) + 4 * static_cast<int>(r.maxX()));
        return strip;
    }
    /// Redraws until the strip differs from `from`: a bounded number of
    /// rounds.
    std::vector<std::uint8_t> stripOnceChanged(QVGLViewer& viewer, const std::vector<std::uint8_t>& from)
    {
        std::vector<std::uint8_t> now;
        for (int i = 0; i < 100; ++i) {
            settle();
            now = topStrip(viewer);
            if (now != from)
                break;
        }
        return now;
    }
};

TEST_F(MainMenuWindowTest, ShowRulersInTheMenuBarHidesTheRulersAndShowsThemAgain)
{
    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr) << "the main window shows no menu bar";
    EXPECT_TRUE(bar->isVisible());
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    // The bar sits above the content: the content keeps its size.
    EXPECT_EQ(window->contentView()->bounds().height(), 800);
    EXPECT_EQ(bar->geometry().bottom() + 1, widget->height() - 800);
    ASSERT_TRUE(viewer->hasRulers()) << "samples/hello keeps its rulers on";
    const std::vector<std::uint8_t> withRulers = topStrip(*viewer);

    QMenu* view = openMenu(*bar, "View");
    ASSERT_NE(view, nullptr);
    QAction* rulers = actionTitled(*view, "Show Rulers");
    ASSERT_NE(rulers, nullptr);
    EXPECT_TRUE(rulers->isEnabled());
    EXPECT_TRUE(rulers->isChecked());
    EXPECT_EQ(rulers->text().section('\t', 1), "Ctrl+Shift+R");
    rulers->trigger();
    settle();
    EXPECT_FALSE(viewer->hasRulers());
    EXPECT_FALSE((viewer->getViewerState()->getOverlayOptions() >> 4) & 1u);
    const std::vector<std::uint8_t> without = stripOnceChanged(*viewer, withRulers);
    EXPECT_NE(without, withRulers) << "the top ruler is still on the screen";

    // Opened again, the item is no longer marked; chosen, the rulers return.
    view = openMenu(*bar, "View");
    ASSERT_NE(view, nullptr);
    rulers = actionTitled(*view, "Show Rulers");
    ASSERT_NE(rulers, nullptr);
    EXPECT_FALSE(rulers->isChecked());
    rulers->trigger();
    settle();
    EXPECT_TRUE(viewer->hasRulers());
    const std::vector<std::uint8_t> again = stripOnceChanged(*viewer, without);
    ASSERT_EQ(again.size(), withRulers.size());
    int differing = 0;
    for (std::size_t i = 0; i < again.size(); ++i)
        differing += std::abs(int(again[i]) - int(withRulers[i])) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the rulers came back otherwise";
}

} // namespace mainmenuwindow_test
