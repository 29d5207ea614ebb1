// What the scene asks of the real Qt window of samples/hello, under an X
// server of the test's own: freezing the selected layer from the key
// responder stops the playback that Space started, and an alert about
// cameras, lights or masks a group switched off comes up as a sheet on the
// project window in a later pass of the main loop, with its own title,
// button and text.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paneline/QVUIComponents.h>

#include <runtime/Interaction.h>
#include <ui-qt/QtBackend.h>

#include <QtTest/QTest>

#include <string>
#include <vector>

namespace scenealertswindow_test {

// Runs the hello window with a scripted interaction installed in place of real dialogs, so alerts
// land in lists the tests can read instead of blocking on a user. The hooks fix the playback
// settings before the document is read, hold the test back until the viewer has displayed a frame,
// and pause the canvas before closing. Both tests then drive the scene through its first root
// group and call settle() wherever a result needs the main loop to run.
class SceneAlertsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The component registry is shared by the whole process, so it is filled only while empty;
        // a second test in the same run finds it filled and does not register again.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        rt::Interaction::install(&interaction);
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setLimitFrameRate(false);
        prefs->setPlayMode(0);
        prefs->setRecordWhilePlayback(false);
    }
    void afterShown() override
    {
        application->setMainMenu(QVMakeMainMenu());
        QVCanvasModule* canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        QVGLViewer* viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        canvas->setPlayMode(0);
        settle();
        // The wait is bounded: at most 50 more passes, ending early at the first displayed frame.
        // A viewer that stays at zero fails the assertion below instead of hanging the run.
        for (int i = 0; i < 50 && viewer->displayedFrameCount() == 0; ++i)
            settle();
        ASSERT_GT(viewer->displayedFrameCount(), 0u) << "the canvas never showed its first frame";
    }
    void beforeClosing() override
    {
        if (QVCanvasModule* canvas = controller->mainCanvasModule())
            canvas->pause(nullptr);
    }
    void TearDown() override
    {
        // The order matters: the base teardown runs while the scripted interaction is still
        // installed, and the global pointer is cleared before the member it points to is
        // destroyed.
        HelloWindowFixture::TearDown();
        rt::Interaction::install(nullptr);
    }
    QVGroup* firstRootGroup() const
    {
        // Root nodes that are not groups are skipped. The result is null when there is no group,
        // so callers assert on it before use.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* group = dynamic_cast<QVGroup*>(node))
                return group;
        return nullptr;
    }
    static std::string text(const char* key) { return QVLocalizedString(key).toUTF8(); }

    rt::ScriptedInteraction interaction;
};

TEST_F(SceneAlertsWindowTest, FreezingTheSelectedLayerStopsPlayback)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGroup* layer = firstRootGroup();
    ASSERT_NE(layer, nullptr) << "samples/hello has no root group";
    QTest::keyClick(widget, Qt::Key_Space);
    settle();
    // Without this check the last expectation would also pass if playback had never started.
    ASSERT_TRUE(canvas->isPlaying()) << "Space plays";
    scene->setCurrentObject(layer);
    ASSERT_TRUE(controller->keyResponder()->canFreeze()) << "the layer of samples/hello cannot be frozen";
    controller->keyResponder()->freezeSelected(nullptr);
    // There is no settle() after the freeze, so playback has to be stopped by the time
    // freezeSelected returns.
    EXPECT_FALSE(canvas->isPlaying()) << "freezing stops playback";
}

TEST_F(SceneAlertsWindowTest, DisabledFeatureAlertsAreSheetsOnTheProjectWindow)
{
    QVGroup* group = firstRootGroup();
    ASSERT_NE(group, nullptr) << "samples/hello has no root group";
    struct Row {
        const char* title;
        const char* ok;
        const char* info;
        void (*raise)(QVGroup&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Row.
    // The mask alert is called through QVElement, so the name is looked up there and not in
    // QVGroup.
    const std::vector<Row> rows = {
        {"Disabled cameras title", "Disabled cameras OK", "Disabled cameras information",
         [](QVGroup& g) { g.displayCameraAlert(); }},
        {"Disabled lights title", "Disabled lights OK", "Disabled lights information",
         [](QVGroup& g) { g.displayLightAlert(); }},
        {"Disabled masks title", "Disabled masks OK", "Disabled group masks information",
         [](QVGroup& g) { static_cast<QVElement&>(g).displayMaskAlert(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        // The recorded alerts accumulate over the rows, so each row compares with its own starting
        // count: if one alert is already listed, the count must still be 1 right after the raise
        // and 2 after settle().
        const std::size_t before = interaction.alerts().size();
        row.raise(*group);
        EXPECT_EQ(interaction.alerts().size(), before) << "the caller does not wait for the sheet";
        settle();
        ASSERT_EQ(interaction.alerts().size(), before + 1);
        ASSERT_EQ(interaction.sheetWindows().size(), before + 1) << "a sheet, not a modal alert";
        EXPECT_EQ(interaction.sheetWindows().back(), window.get()) << "on the project window";
        const rt::Alert& shown = interaction.alerts().back();
        EXPECT_EQ(shown.message, text(row.title));
        EXPECT_EQ(shown.informativeText, text(row.info));
        EXPECT_EQ(shown.buttons, std::vector<std::string>{text(row.ok)});
    }
}

} // namespace scenealertswindow_test
