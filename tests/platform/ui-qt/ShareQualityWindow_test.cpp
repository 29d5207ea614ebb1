// File ▸ Share ▸ Render Quality… in the real Qt window of samples/hello,
// under an X server of the test's own: the window opens modally over the
// project window, QTest clicks turn resampling off after choosing Best
// (custom), OK stores the switches into the scene's export settings and the
// document has an unsaved change. The dialog's screenshot is written to the
// temporary folder (share-render-quality.png) to be looked at: Custom, Best,
// resampling unticked, the other two ticked.

#include "HelloWindowFixture.h"

#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVShareQualityController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <filesystem>
#include <string>

namespace sharequalitywindow_test {

class ShareQualityWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    static QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
};

TEST_F(ShareQualityWindowTest, CustomSwitchesChosenWithTheMouseAreStoredOnOk)
{
    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* file = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "File")
            file = a->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* share = actionTitled(*file, "Share");
    ASSERT_TRUE(share && share->menu());
    emit share->menu()->aboutToShow();
    QAction* quality = actionTitled(*share->menu(), "Render Quality…");
    ASSERT_NE(quality, nullptr);
    EXPECT_TRUE(quality->isEnabled());

    QVExportSettings& settings = scene->getExportSettingsRef();
    settings.setRenderQuality(2);
    QVDocumentWindowResponder* responder = controller->documentResponder();
    ui::Image shot;
    bool clicked = false;
    loop.post([&] {
        QVShareQualityController* dialog = responder->shareQualityDialog();
        ASSERT_NE(dialog, nullptr);
        ui::Window* w = dialog->window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*w));
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == 340)
                shown = top;
        ASSERT_NE(shown, nullptr) << "the Render Quality window is not on the screen";
        dialog->setQuality(6);
        // A menu bar the key window shows sits above the content.
        const int barHeight = shown->height() - static_cast<int>(w->contentView()->bounds().height());
        const auto at = [&](const ui::View& v) { return centreOf(v, v.bounds()) + QPoint(0, barHeight); };
        const ui::View& resampling = *dialog->_highQualityResamplingButton;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, at(resampling));
        EXPECT_EQ(dialog->quality(), 8) << "best without resampling is custom";
        w->displayIfNeeded();
        ui::qt::waitUntilDrawn(*w);
        shot = ui::qt::grabWindow(*w);
        const ui::View& ok = *dialog->_okButton;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, at(ok));
        clicked = true;
    });
    quality->trigger();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(responder->shareQualityDialog(), nullptr) << "the dialog ended";
    EXPECT_EQ(settings.getStoredRenderQuality(), 8);
    EXPECT_EQ(settings.getTextRenderQuality(), 6);
    EXPECT_FALSE(settings.getUseHighQualityResampling());
    EXPECT_TRUE(settings.getUseShapeAntialiasing());
    EXPECT_TRUE(settings.getUse3DIntersectionAntialiasing());
    EXPECT_TRUE(document->isDocumentEdited());

    ASSERT_GT(shot.pixelWidth(), 0);
    const std::string written = (std::filesystem::temp_directory_path() / "share-render-quality.png").string();
    ui::offscreen::writePNG(shot, written);
    EXPECT_GE(shot.pixelWidth(), 340) << "screenshot in " << written;
}

} // namespace sharequalitywindow_test
