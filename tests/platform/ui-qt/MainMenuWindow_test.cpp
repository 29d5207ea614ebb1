// The main menu in the real Qt window of samples/hello, under an X server
// of the test's own: the main window shows the menu bar above its content,
// the View menu's items show the viewer's overlay switches when the menu
// opens, and choosing "Show Rulers" hides the canvas's rulers and choosing
// it again shows them, as the screen shows the window.

#include "HelloWindowFixture.h"

#include <Talvex/UI/QVAudioListCollectionView.h>
#include <Talvex/UI/QVAudioListModule.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paneline/QVUIComponents.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <ui/Image.h>
#include <ui-offscreen/Offscreen.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>

#include <filesystem>
#include <string>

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

TEST_F(MainMenuWindowTest, TheTabKeysOfTheWindowMenuShowTheMediaAudioAndLayersTabs)
{
    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* windowMenu = openMenu(*bar, "Window");
    ASSERT_NE(windowMenu, nullptr);
    QVLayerAudioContainerModule* container = controller->mainLayerAudioContainerModule();
    ASSERT_NE(container, nullptr);
    settle();
    struct Case {
        Qt::Key key;
        const char* title;
        const char* shortcut;
        std::size_t tab;
        const char* shot;
    };
    const Case cases[] = {
        {Qt::Key_5, "Media", "Ctrl+5", 1, "window-menu-media-tab.png"},
        {Qt::Key_6, "Audio", "Ctrl+6", 2, "window-menu-audio-tab.png"},
        {Qt::Key_4, "Layers", "Ctrl+4", 0, "window-menu-layers-tab.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QAction* action = actionTitled(*windowMenu, c.title);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().section('\t', 1), c.shortcut);
        // The key pressed in the window (the canvas has the keyboard).
        QTest::keyClick(widget, c.key, Qt::ControlModifier);
        settle();
        for (std::size_t tab = 0; tab < 3; ++tab)
            EXPECT_EQ(container->isSubmoduleVisibleAtIndex(tab), tab == c.tab) << tab;
        // Its list is in the window and shows.
        ui::View* shown = nullptr;
        WGViewModule* module = container->tabbedModuleAtIndex(c.tab);
        if (auto* layers = dynamic_cast<QVLayerListModule*>(module))
            shown = layers->outlineView();
        else if (auto* media = dynamic_cast<QVFootageListModule*>(module))
            shown = media->outlineView();
        else if (auto* audio = dynamic_cast<QVAudioListModule*>(module))
            shown = audio->collectionView();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->window(), window.get());
        EXPECT_GT(shown->convertRectToWindow(shown->bounds()).width(), 100);
        for (int i = 0; i < 20 && !ui::qt::waitUntilDrawn(*window); ++i)
            settle();
        const std::string written = (std::filesystem::temp_directory_path() / c.shot).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
        std::printf("tab screenshot: %s\n", written.c_str());
        // The menu, opened again, checks the tab that shows.
        windowMenu = openMenu(*bar, "Window");
        ASSERT_NE(windowMenu, nullptr);
        for (const Case& other : cases) {
            QAction* a = actionTitled(*windowMenu, other.title);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->isChecked(), other.tab == c.tab) << other.title;
        }
    }
}

} // namespace mainmenuwindow_test
