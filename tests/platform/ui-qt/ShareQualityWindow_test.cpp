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
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVProTCSegmentedControl.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <widgetry/WGMatrix.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannelEnum.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/QVSaveAsTemplateController.h>
#include <widgetry/WGTextField.h>

#include <filesystem>
#include <memory>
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

// File ▸ Save as Template… in the real window: the sheet opens modally, the
// name is typed, a QTest click on Save writes the template into a user
// collection with its posters, and the collection lists it. The sheet's
// screenshot is written to the temporary folder (save-as-template.png) to be
// looked at: the name, the collection "Mine", no theme.
TEST_F(ShareQualityWindowTest, SaveAsTemplateWritesIntoAUserCollection)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("plexa-window-template-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "user/Compositions.localized/Mine");
    TMManager manager(TMManager::Roots{(root / "system").string(), "", (root / "user").string() + "/"});
    QVSaveAsTemplateController::setTemplateManager(&manager);

    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* file = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "File")
            file = a->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* save = actionTitled(*file, "Save as Template…");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());

    ui::Image shot;
    bool clicked = false;
    loop.post([&] {
        QVSaveAsTemplateController* sheet = QVSaveAsTemplateController::runningSheet();
        ASSERT_NE(sheet, nullptr);
        ui::Window* w = sheet->window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*w));
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == 460)
                shown = top;
        ASSERT_NE(shown, nullptr) << "the Save as Template sheet is not on the screen";
        EXPECT_EQ(sheet->_categoryPopUp->titleOfSelectedItem(), "Mine");
        sheet->_nameTextField->setStringValue("Window Made");
        w->displayIfNeeded();
        ui::qt::waitUntilDrawn(*w);
        shot = ui::qt::grabWindow(*w);
        const int barHeight = shown->height() - static_cast<int>(w->contentView()->bounds().height());
        const ui::View& button = *sheet->_saveButton;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(button, button.bounds()) + QPoint(0, barHeight));
        clicked = true;
    });
    save->trigger();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(QVSaveAsTemplateController::runningSheet(), nullptr);
    const fs::path made = root / "user/Compositions.localized/Mine/Window Made";
    EXPECT_TRUE(fs::is_regular_file(made / "Window Made.plxn"));
    EXPECT_TRUE(fs::is_regular_file(made / "small.png"));
    EXPECT_TRUE(fs::is_regular_file(made / "large.png"));
    const std::shared_ptr<TMCollection> mine = manager.collections(3, false, true).front();
    mine->scan();
    EXPECT_EQ(mine->numDocuments(), 1u);
    ASSERT_GT(shot.pixelWidth(), 0);
    ui::offscreen::writePNG(shot, (fs::temp_directory_path() / "save-as-template.png").string());
    QVSaveAsTemplateController::setTemplateManager(nullptr);
    fs::remove_all(root);
}

// Object ▸ Convert to Bézier… in the real window with a rectangle selected:
// a QTest click on Convert leaves a Bézier shape with the edit tool current.
// The sheet's screenshot is written to the temporary folder
// (convert-to-bezier.png) to be looked at: the question, Cancel and Convert.
TEST_F(ShareQualityWindowTest, ConvertToBezierOnARectangle)
{
    KWUUID classID;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVRotoshape_Factory")
            classID = row.classID;
    auto* box = dynamic_cast<QVRotoshape*>(app.createSceneNode(classID, KWString("Box"), 0));
    ASSERT_NE(box, nullptr);
    scene->addRootNode(box);
    box->getShape().getInterpolationChannel()->setValue(kCMTimeZero, QVShape::kRectangle);
    box->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 80, 40);
    scene->selectObject(box, false, false);

    application->setMainMenu(QVMakeMainMenu());
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* object = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Object")
            object = a->menu();
    ASSERT_NE(object, nullptr);
    emit object->aboutToShow();
    QAction* convert = actionTitled(*object, "Convert to Bézier…");
    ASSERT_NE(convert, nullptr);
    EXPECT_TRUE(convert->isEnabled());
    QImage shot;
    bool clicked = false;
    loop.post([&] {
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == 420)
                shown = top;
        ASSERT_NE(shown, nullptr) << "the Convert to Bézier sheet is not on the screen";
        // A sheet of the project window: its window-modal child.
        ASSERT_NE(window->attachedSheet(), nullptr);
        EXPECT_EQ(window->attachedSheet()->sheetParent(), window.get());
        EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
        EXPECT_NE(shown->parentWidget(), nullptr);
        shot = shown->grab().toImage();
        // Convert sits at (320, 70) in the 420 × 110 content, below any menu bar.
        const int barHeight = shown->height() - 110;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, QPoint(362, 82 + barHeight));
        clicked = true;
    });
    convert->trigger();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(window->attachedSheet(), nullptr) << "the sheet ended with its run";
    EXPECT_FALSE(box->getShape().isGeometricShape());
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVShapeTool::kEditToolID);
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((std::filesystem::temp_directory_path() / "convert-to-bezier.png").string()));
}

// Converting samples/hello into an effect in the real window: the sheet
// opens modally over the project window, the source is chosen in its pop-up
// and a QTest click on Convert makes the project an effect whose source is
// that image element. The sheet's screenshot is written to the temporary
// folder (convert-effect.png) to be looked at: the summary, the chosen
// source, Cancel and Convert.
TEST_F(ShareQualityWindowTest, ConvertToEffectWithAChosenSource)
{
    ASSERT_NE(document->showConversionSheet, nullptr);
    ui::Image shot;
    bool clicked = false;
    std::string chosen;
    std::uint32_t chosenID = 0;
    loop.post([&] {
        ui::Window* sheet = nullptr;
        for (ui::Window* w : application->windows())
            if (w != window.get() && w->isVisible())
                sheet = w;
        ASSERT_NE(sheet, nullptr) << "the conversion sheet is not on the screen";
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*sheet));
        WGPopUpButton* source = nullptr;
        WGButton* convert = nullptr;
        for (const std::shared_ptr<ui::View>& v : sheet->contentView()->subviews()) {
            if (auto* p = dynamic_cast<WGPopUpButton*>(v.get()))
                source = p;
            if (auto* b = dynamic_cast<WGButton*>(v.get()); b && b->title() == "Convert")
                convert = b;
        }
        ASSERT_TRUE(source && convert);
        // The last item: an image element of the project (the first is "New").
        source->selectItemAtIndex(source->numberOfItems() - 1);
        chosen = source->titleOfSelectedItem();
        chosenID = static_cast<std::uint32_t>(source->itemAtIndex(source->indexOfSelectedItem())->tag());
        sheet->displayIfNeeded();
        ui::qt::waitUntilDrawn(*sheet);
        shot = ui::qt::grabWindow(*sheet);
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == static_cast<int>(sheet->contentView()->bounds().width()) &&
                top != widget)
                shown = top;
        ASSERT_NE(shown, nullptr);
        const int barHeight = shown->height() - static_cast<int>(sheet->contentView()->bounds().height());
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(*convert, convert->bounds()) + QPoint(0, barHeight));
        clicked = true;
    });
    document->convertProjectToEffect();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(document->getDocument()->getDocumentType(), kQVDocumentTypeEffect);
    // The item's tag is the element's ID (two elements share the name; the
    // second's title carries a space).
    auto* image = dynamic_cast<QVImageElement*>(scene->getNode(chosenID));
    ASSERT_NE(image, nullptr) << chosen;
    EXPECT_TRUE(image->isEffectSource()) << chosen;
    ASSERT_GT(shot.pixelWidth(), 0);
    ui::offscreen::writePNG(shot, (std::filesystem::temp_directory_path() / "convert-effect.png").string());
}

} // namespace sharequalitywindow_test

namespace sharequalitywindow_test {

// A double click on the transport's record button in the real window opens
// the keyframe recording options modally; QTest clicks choose Peaks and OK,
// which stores the choice and sets the scene's peaks bit (0x4, reduced 0x2
// cleared). A second run chosen with Reduced and closed with Cancel stores
// nothing.
TEST_F(ShareQualityWindowTest, RecordingOptionsFromADoubleClickOnTheRecordButton)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    preferences->setRecordingOptions(0);
    app.setCurrentDoc(document->getDocument());
    scene->resetFlag(QVScene::kFlagRecordingOption1 | QVScene::kFlagRecordingOption2);
    WGSegmentedControl* record = controller->mainToolbarModule()->recordControl();
    ASSERT_NE(dynamic_cast<QVProTCSegmentedControl*>(record), nullptr);
    const QPoint at = centreOf(*record, record->bounds());
    struct Run {
        int row;
        bool ok;
        int stored;
    };
    for (const Run run : {Run{2, true, 2}, Run{1, false, 2}}) {
        SCOPED_TRACE(run.ok ? "Peaks, OK" : "Reduced, Cancel");
        bool clicked = false;
        loop.post([&] {
            QWidget* shown = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->width() == 320)
                    shown = top;
            ASSERT_NE(shown, nullptr) << "the recording options are not on the screen";
            const int barHeight = shown->height() - 176;
            QVRecordingOptionsPanel* panel = QVRecordingOptionsPanel::shownPanel();
            ASSERT_NE(panel, nullptr);
            const WGMatrix& matrix = *panel->_recordingOptions;
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                              centreOf(matrix, ui::Rect(0, 20.0 * run.row, 280, 20)) + QPoint(0, barHeight));
            EXPECT_EQ(matrix.selectedRow(), run.row);
            const ui::View& end = run.ok ? *panel->_recordOk : *panel->_recordCancel;
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(end, end.bounds()) + QPoint(0, barHeight));
            clicked = true;
        });
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        loop.runUntilIdle();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(preferences->getRecordingOptions(), run.stored);
        EXPECT_NE(scene->getFlags() & QVScene::kFlagRecordingOption2, 0u);
        EXPECT_EQ(scene->getFlags() & QVScene::kFlagRecordingOption1, 0u);
    }
    preferences->setRecordingOptions(0);
    app.setCurrentDoc(nullptr);
}

} // namespace sharequalitywindow_test

#include "../runtime/fixtures/ScopedEnvironment.h"
#include "../runtime/fixtures/TempFolder.h"

#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/QVProjectPresetController.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>
#include <runtime/UserDefaults.h>

namespace sharequalitywindow_test {

// The project preset dialog over the real window on a user preset of a
// scratch data folder: a new width typed with QTest keys into its field and
// a QTest click on Done write the preset file.
TEST_F(ShareQualityWindowTest, ThePresetDialogEditsAUserPreset)
{
    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", root / "data");
    env.set("XDG_DATA_DIRS", root / "shared");
    rt::UserDefaults store(root / "store");
    auto manager = std::make_shared<QVProjectPresetManager>(&store);
    const std::shared_ptr<QVProjectPresetManager> previous = QVProjectPresetManager::replaceSharedInstance(manager);
    auto preset = std::dynamic_pointer_cast<QVProjectPreset>(manager->createPreset());
    ASSERT_TRUE(preset);
    preset->setWidth(1280);
    preset->setHeight(720);
    preset->setFrameRate(25);
    preset->setPixelAspectRatio(1.0);
    ASSERT_TRUE(preset->save());

    QVProjectPresetController dialog;
    bool clicked = false;
    loop.post([&] {
        ui::Window* w = dialog.window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*w));
        const int width = static_cast<int>(w->contentView()->bounds().width());
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == width && top != widget)
                shown = top;
        ASSERT_NE(shown, nullptr) << "the preset dialog is not on the screen";
        const int barHeight = shown->height() - static_cast<int>(w->contentView()->bounds().height());
        ASSERT_TRUE(w->makeFirstResponder(dialog._pWidthTF.get()));
        QTest::keyClicks(shown, "1080");
        QTest::keyClick(shown, Qt::Key_Return);
        EXPECT_EQ(dialog._pWidthTF->doubleValue(), 1080);
        const ui::View& done = *dialog._pDoneButton;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(done, done.bounds()) + QPoint(0, barHeight));
        clicked = true;
    });
    EXPECT_EQ(dialog.editPreset(preset), 1);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(QVProjectPreset(preset->path()).width(), 1080);
    EXPECT_EQ(QVProjectPreset(preset->path()).height(), 720);
    QVProjectPresetManager::replaceSharedInstance(previous);
}

} // namespace sharequalitywindow_test
