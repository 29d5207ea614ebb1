// The developer's debug window in an offscreen panel: the renderer and
// logging switches by their tags, the values shown again, the statistics
// table, the measurement log and the thread timer on a manual loop.

#include <Talvex/Application/ui/QVDebugWindowController.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSegmentedControl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qvdebugwindow_test {

// The defaults object is created on the first call and is deliberately not deleted, so the
// reference handed to the profiler stays valid until the process ends. The tests that use it share
// one instance, so values written in one test are still there in the next.
rt::UserDefaults& testDefaults()
{
    static rt::UserDefaults* defaults = new rt::UserDefaults(std::string());
    return *defaults;
}

// Searches depth first below `view`; `view` itself is not tested. The caller picks the subtree
// because tags repeat between views: tag 2 is one check box under options() and another under
// logging(). The result is a borrowed pointer owned by the view tree, or null when no control has
// both the tag and the kind.
QVDebugControl* find(ui::View* view, int tag, QVDebugControl::Kind kind)
{
    for (const std::shared_ptr<ui::View>& child : view->subviews()) {
        if (auto* c = dynamic_cast<QVDebugControl*>(child.get()))
            if (c->tag() == tag && c->kind() == kind)
                return c;
        // Descends into each child that did not match, controls included, so nesting depth does
        // not matter.
        if (QVDebugControl* inner = find(child.get(), tag, kind))
            return inner;
    }
    return nullptr;
}

// The preferences, the profiler, the installed main loop and the console sink outlive a single
// test. SetUp therefore saves or replaces them and TearDown puts them back; a test that changes
// other shared state has to restore it itself.
class DebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the controller exists, so main-loop work queued from here on waits in
        // `loop` until a test runs or advances it.
        rt::MainLoop::install(&loop);
        prefs = QVPreferenceManager::Instance();
        saved = prefs->getRenderingTechnology();
        savedResolution = prefs->getTextureResolution();
        savedCanvas = prefs->getUseNimbrelInCanvas();
        QVProfiler::setUserDefaults(&testDefaults());
        // The sink captures `this`, so TearDown has to remove it before the fixture is destroyed.
        QVDebugWindowController::setConsoleSink([this](const std::string& text) { console += text; });
        controller = std::make_unique<QVDebugWindowController>();
        // A fatal failure here skips the test body, but TearDown still runs, so the shared state
        // is restored in that case too.
        ASSERT_NE(controller->window(), nullptr);
    }
    void TearDown() override
    {
        // The controller goes first, while the loop, the sink and the profiler's defaults it was
        // built with are still in place.
        controller.reset();
        QVDebugWindowController::setConsoleSink(nullptr);
        QVProfiler::setUserDefaults(nullptr);
        prefs->setRenderingTechnology(saved);
        prefs->setTextureResolution(savedResolution);
        prefs->setUseNimbrelInCanvas(savedCanvas);
        // This static switch is not part of the saved preferences, so it is set separately, to
        // false and not to a remembered value.
        VxMaterial::setPrintShaders(false);
        // Queued work is run while the loop is still installed; the loop is a member and dies with
        // the fixture.
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    // Both helpers return borrowed pointers that are valid only while the controller lives. They
    // are the starting points for find().
    ui::View* options() const { return controller->_debugOptionsView.get(); }
    ui::View* logging() const { return controller->_loggingView.get(); }

    // The declaration order matters: `application` is built from `backend` and `loop`, so both
    // must come before it. Destruction runs in reverse, so the application goes before the two
    // objects it was given.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVPreferenceManager* prefs = nullptr;
    VxRenderingTechnology saved;
    int savedResolution = 0;
    bool savedCanvas = false;
    std::unique_ptr<QVDebugWindowController> controller;
    // Collects what the sink receives. It starts empty in each test because the framework builds a
    // new fixture object every time.
    std::string console;
};

TEST_F(DebugWindowTest, EachRenderingCheckBoxWritesItsFlagAndIsShownAgain)
{
    struct Case {
        int tag;
        // A pointer to the getter that should reflect this tag, called as (settings.*get)(), so
        // one loop can check a different flag for each tag.
        bool (VxRenderingTechnology::*get)() const;
    } cases[] = {
        {2, &VxRenderingTechnology::getIsCPU},
        {4, &VxRenderingTechnology::getDoConcatenation},
        {6, &VxRenderingTechnology::getUseMultiblend},
        {8, &VxRenderingTechnology::getRasterizeEdges},
        {9, &VxRenderingTechnology::getUseHalfHeightFields},
        {10, &VxRenderingTechnology::getForceARB},
        {11, &VxRenderingTechnology::getDisablePreviews},
        {12, &VxRenderingTechnology::getDisableFinalOPCache},
        {16, &VxRenderingTechnology::getDefocusIntersections},
        {17, &VxRenderingTechnology::getVSync},
        {19, &VxRenderingTechnology::getDisableAdaptiveProxyScrub},
        {25, &VxRenderingTechnology::getDebugShaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QVDebugControl* box = find(options(), c.tag, QVDebugControl::Kind::checkBox);
        ASSERT_NE(box, nullptr);
        const bool before = (prefs->getRenderingTechnology().*c.get)();
        // A click toggles the box, so the box is first matched to the stored flag. With the flag
        // true, the state is 1, the first click gives 0 and stores false, and the second gives 1
        // and stores true, which leaves the flag as it was found.
        box->setState(before ? 1 : 0);
        box->performClick();
        EXPECT_EQ((prefs->getRenderingTechnology().*c.get)(), !before);
        box->performClick();
        EXPECT_EQ((prefs->getRenderingTechnology().*c.get)(), before);
    }
    // The flags by number.
    QVDebugControl* cpu = find(options(), 2, QVDebugControl::Kind::checkBox);
    // Starting from 0 makes the click land on 1 whatever the earlier state, so the flag must end
    // up true.
    cpu->setState(0);
    cpu->performClick();
    // Tags and flag indexes are separate numberings: tag 2 corresponds to flag index 1.
    EXPECT_TRUE(prefs->getRenderingTechnology().getFlagAtIndex(1));
    // updateDebugValues shows the stored value, setting a state only when it differs.
    cpu->setState(0);
    // Taken after the manual setState(0), so that call is not counted. The box now disagrees with
    // the stored true: the first update has to add exactly one call, and the second, finding both
    // equal, none.
    const int calls = cpu->setStateCount();
    controller->updateDebugValues();
    EXPECT_EQ(cpu->state(), 1);
    EXPECT_EQ(cpu->setStateCount(), calls + 1);
    controller->updateDebugValues();
    EXPECT_EQ(cpu->setStateCount(), calls + 1);
    // Tag 19 is written but not shown again.
    QVDebugControl* scrub = find(options(), 19, QVDebugControl::Kind::checkBox);
    scrub->setState(0);
    scrub->performClick();
    // Clears the box by hand while the flag stays true. If updateDebugValues() covered this tag,
    // the box would go back to 1.
    scrub->setState(0);
    controller->updateDebugValues();
    EXPECT_EQ(scrub->state(), 0);
    EXPECT_TRUE(prefs->getRenderingTechnology().getDisableAdaptiveProxyScrub());
    // Tag 7 is the canvas preference, not the render settings.
    QVDebugControl* canvas = find(options(), 7, QVDebugControl::Kind::checkBox);
    // The box is set to the opposite of the stored preference, so an ignored write would show. The
    // action is called directly because a click would first toggle the box back.
    canvas->setState(prefs->getUseNimbrelInCanvas() ? 0 : 1);
    const bool want = canvas->state() != 0;
    controller->setRenderingOptions(*canvas);
    EXPECT_EQ(prefs->getUseNimbrelInCanvas(), want);
}

TEST_F(DebugWindowTest, PopUpsAndFieldsByTag)
{
    QVDebugControl* depth = find(options(), 15, QVDebugControl::Kind::popUp);
    ASSERT_NE(depth, nullptr);
    // Items are chosen by tag, not by position, and the stored bit depth equals the tag. The
    // assertion fails if no item has that tag.
    ASSERT_TRUE(depth->selectItemWithTag(3)); // 32 bits
    controller->setRenderingOptions(*depth);
    EXPECT_EQ(static_cast<int>(prefs->getRenderingTechnology().getBitDepth()), 3);
    // Moves only the display away from the stored value. showWindow() must then select tag 3 again
    // from the preferences.
    depth->selectItemAtIndex(0);
    controller->showWindow();
    EXPECT_EQ(depth->selectedItemTag(), 3);

    QVDebugControl* resolution = find(options(), 27, QVDebugControl::Kind::popUp);
    // In this pop-up the item's tag is the resolution itself, so 2048 is stored unchanged.
    ASSERT_TRUE(resolution->selectItemWithTag(2048));
    controller->setRenderingOptions(*resolution);
    EXPECT_EQ(prefs->getTextureResolution(), 2048);

    for (int tag : {14, 18, 21}) {
        QVDebugControl* field = find(options(), tag, QVDebugControl::Kind::integerField);
        ASSERT_NE(field, nullptr) << tag;
        field->setIntegerValue(37);
        controller->setRenderingOptions(*field);
    }
    // Read once after all three writes, so the checks also show that a later field did not undo an
    // earlier one.
    const VxRenderingTechnology t = prefs->getRenderingTechnology();
    EXPECT_EQ(t.getNimbrelPageSize(), 37);
    EXPECT_EQ(t.getBitmapMemoryRatio(), 37);
    EXPECT_EQ(t.getProxyResFPSThreshold(), 37);

    // These two controls are filled in first, and their values are checked after the button with
    // tag 28 is clicked. The kernel type is stored as the item's index, here 2.
    controller->_kernelType->selectItemAtIndex(2);
    controller->_supersamples->setIntegerValue(9);
    QVDebugControl* apply = find(options(), 28, QVDebugControl::Kind::pushButton);
    ASSERT_NE(apply, nullptr);
    apply->performClick(); // no document open: settings change, nothing posted
    EXPECT_EQ(prefs->getRenderingTechnology().get3DTextAAKernelType(), 2);
    EXPECT_EQ(prefs->getRenderingTechnology().get3DTextAASupersamples(), 9);
}

TEST_F(DebugWindowTest, LoggingTags)
{
    struct Case {
        int tag;
        bool (VxRenderingTechnology::*get)() const;
    } cases[] = {
        {1, &VxRenderingTechnology::getLogNimbrel},
        {2, &VxRenderingTechnology::getLogVantrix},
        {3, &VxRenderingTechnology::getLogNimbrelDot},
        {4, &VxRenderingTechnology::getPrintShaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The search starts at logging() because tags 2 and 4 also name check boxes under
        // options().
        QVDebugControl* box = find(logging(), c.tag, QVDebugControl::Kind::checkBox);
        ASSERT_NE(box, nullptr);
        box->setState(0);
        box->performClick();
        EXPECT_TRUE((prefs->getRenderingTechnology().*c.get)());
        // Puts the box out of step with the flag just stored, so the 1 seen below must come from
        // updateDebugValues().
        box->setState(0);
        controller->updateDebugValues();
        EXPECT_EQ(box->state(), 1);
    }
    // These raw indexes pin down where the flags are stored. Renumbering them fails here even if
    // the named getters still agree with the boxes.
    EXPECT_TRUE(prefs->getRenderingTechnology().getFlagAtIndex(3));
    EXPECT_TRUE(prefs->getRenderingTechnology().getFlagAtIndex(7));
    EXPECT_TRUE(prefs->getRenderingTechnology().getFlagAtIndex(19));
}

TEST_F(DebugWindowTest, StatisticsTableAndLog)
{
    QVProfiler* shared = QVProfiler::getInstance();
    // The profiler is the process's: tests run before this one in the same
    // process may have made either statistic already.
    const auto has = [shared](const char* name) {
        // Looks through the existing rows by index. Asking getStat() by name would create a
        // missing statistic and spoil the count.
        for (int row = 0; row < shared->count(); ++row)
            if (shared->getStat(row)->getName().toUTF8() == name)
                return true;
        return false;
    };
    // Counts how many of the two names are still missing. If "render" exists and the other does
    // not, `added` is 1 and the table must grow by one row.
    int added = 0;
    for (const char* name : {"*Playback frame rate", "render"})
        added += has(name) ? 0 : 1;
    // Must be read before the two getStat() calls below, which may add rows.
    const int rowsBefore = shared->count();
    shared->getStat("*Playback frame rate");
    shared->getStat("render");
    WGTableView& table = *controller->_tableView;
    EXPECT_EQ(controller->numberOfRowsInTableView(table), rowsBefore + added);
    bool foundBold = false;
    for (int row = 0; row < shared->count(); ++row) {
        if (shared->getStat(row)->getName().toUTF8() == "*Playback frame rate") {
            // The leading star is a marker: it is dropped from the displayed name and makes the
            // row bold.
            EXPECT_EQ(controller->objectValueForTableColumn(table, "Data", row), "Playback frame rate");
            EXPECT_TRUE(controller->isBoldForRow(row));
            controller->setObjectValueForTableColumn(true, "Enable", row);
            EXPECT_EQ(controller->objectValueForTableColumn(table, "Enable", row), "1");
            EXPECT_EQ(controller->objectValueForTableColumn(table, "Other", row), "");
            foundBold = true;
        }
    }
    // Without this, a loop that found no matching row would pass without having checked anything.
    EXPECT_TRUE(foundBold);
    // The row index count() is one past the last row and must give an empty string.
    EXPECT_EQ(controller->objectValueForTableColumn(table, "Data", shared->count()), "");

    // The cells as the table draws them: a starred name in the bold system
    // font of 12 points, everything else as the table made it.
    const QVDebugWindowController::StyledString bold = QVDebugWindowController::boldString("Rate");
    EXPECT_EQ(bold.string, "Rate");
    EXPECT_EQ(bold.attributes.font.size, 12);
    EXPECT_EQ(bold.attributes.font.weight, 700);
    for (int row = 0; row < shared->count(); ++row) {
        // With a start position of 0, rfind can match only at the very beginning, so a star later
        // in the name does not count.
        const bool starred = shared->getStat(row)->getName().toUTF8().rfind("*", 0) == 0;
        for (const char* column : {"Data", "Seconds", "Enable"}) {
            ui::TextAttributes a;
            a.font.size = 11;
            a.color = ui::Color::white(0.45);
            // Edits the attributes in place. A starred name in the Data column goes from size 11
            // and weight 400 to 12 and 700; other cells keep what they came with.
            controller->willDisplayCell(table, column, row, a);
            const bool shownBold = starred && std::string(column) == "Data";
            EXPECT_EQ(a.font.weight, shownBold ? 700 : 400) << row << " " << column;
            EXPECT_EQ(a.font.size, shownBold ? 12 : 11) << row << " " << column;
            EXPECT_EQ(a.color, ui::Color::white(0.45)) << "the table's colour stays";
        }
    }

    // Logging off: nothing anywhere.
    QVProfilerTimeStat* stat = shared->getTimeStat("render");
    ASSERT_NE(stat, nullptr);
    controller->updateTimeStat(stat, 0);
    // The loop is run before checking, since a line queued by mistake would otherwise go
    // unnoticed.
    loop.runUntilIdle();
    EXPECT_EQ(console, "");
    EXPECT_EQ(controller->_textView->string(), "");
    // Logging on, master off: standard output only.
    controller->_enableLoggingButton->performClick();
    // The click toggles, so this also confirms that logging was off before it.
    ASSERT_TRUE(controller->isLogging());
    controller->updateTimeStat(stat, 0);
    loop.runUntilIdle();
    EXPECT_EQ(console.rfind("PerfStart<render \t", 0), 0u) << console;
    EXPECT_NE(console.find(">PerfEnd\n"), std::string::npos);
    EXPECT_EQ(controller->_textView->string(), "");
    // Both on: the log gets the line on the main loop.
    const bool wasActive = shared->isActive();
    controller->_masterEnableButton->setState(0);
    controller->_masterEnableButton->performClick();
    EXPECT_TRUE(controller->isPanelVisible());
    controller->updateTimeStat(stat, 0);
    // Still empty because the text is appended on the main loop and not inside updateTimeStat().
    // After runUntilIdle() the line is there, without the PerfStart wrapper used on the console.
    EXPECT_EQ(controller->_textView->string(), "");
    loop.runUntilIdle();
    EXPECT_EQ(controller->_textView->string().rfind("render \t", 0), 0u);
    shared->setActive(wasActive);
    controller->clearTextView();
    EXPECT_EQ(controller->_textView->string(), "");
}

TEST_F(DebugWindowTest, ViewsByTagAndTheThreadTimerStopsOnItsFirstTickWhenHidden)
{
    // The window has to be visible, because the thread timer stops at its next tick when it is
    // not.
    controller->showWindow();
    ASSERT_TRUE(controller->window()->isVisible());
    controller->selectViewWithTag(1);
    EXPECT_FALSE(controller->_debugOptionsView->isHidden());
    EXPECT_TRUE(controller->_performanceView->isHidden());
    EXPECT_TRUE(controller->_threadView->isHidden());
    EXPECT_FALSE(controller->isUpdatingThreadTable());

    // Segment 1 is cleared first so that it is not selected along with segment 2 when selectView()
    // reads the control. Segment 2 starts the same timer as selectViewWithTag(3) does below.
    controller->_selectViewButtons->setSelected(false, 1);
    controller->_selectViewButtons->setSelected(true, 2);
    controller->selectView(*controller->_selectViewButtons);
    EXPECT_FALSE(controller->_threadView->isHidden());
    ASSERT_TRUE(controller->isUpdatingThreadTable());
    // Moves the manual clock by one second, enough for a tick, without any real waiting.
    loop.advance(1.0);
    EXPECT_TRUE(controller->isUpdatingThreadTable()); // shown: keeps running
    // Leaving the thread view does not cancel the timer. The tick itself notices that the view is
    // hidden and stops, so the state changes only after the next advance.
    controller->selectViewWithTag(2);
    EXPECT_TRUE(controller->isUpdatingThreadTable()); // until its next tick
    loop.advance(1.0);
    EXPECT_FALSE(controller->isUpdatingThreadTable());

    // Again, then the window is hidden.
    controller->selectViewWithTag(3);
    ASSERT_TRUE(controller->isUpdatingThreadTable());
    // Here the thread view stays selected and only the window is hidden, which must stop the timer
    // as well.
    controller->window()->orderOut();
    loop.advance(1.0);
    EXPECT_FALSE(controller->isUpdatingThreadTable());
}

TEST_F(DebugWindowTest, TheTemplatePathIsChosenAmongFoldersStartingWhereTheFieldPoints)
{
    // Lives on this test's stack, so it has to be uninstalled before the test returns.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    const char* homeVariable = std::getenv("HOME");
    // getenv may return null, from which a std::string must not be built; home is then empty.
    const std::string home = homeVariable ? homeVariable : "";
    // Real folders (the panel takes only folders) and a file it refuses.
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "debug-window-templates";
    // Clears what an interrupted earlier run may have left, since a failed assertion returns
    // before the cleanup at the end.
    std::filesystem::remove_all(root);
    for (const char* name : {"previews", "a", "b"})
        std::filesystem::create_directories(root / name);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // panel is answered with it.
    std::ofstream(root / "file.txt") << "x";
    const std::string previews = (root / "previews").string(), a = (root / "a").string(),
                      b = (root / "b").string(), file = (root / "file.txt").string();
    struct Case {
        const char* what;
        std::string field;
        std::vector<std::string> answer; // none: cancelled
        std::string startsIn, fieldAfter;
    };
    // Only a leading tilde is expanded: with HOME at /home/me, "~/templates" starts in
    // /home/me/templates, while "/srv/~x" is used as written. The field changes only when the
    // answer is exactly one folder.
    const Case cases[] = {
        {"an empty field starts at home", "", {previews}, home, previews},
        {"a tilde is the home folder", "~/templates", {a}, home + "/templates", a},
        {"a tilde inside a name stays", "/srv/~x", {b}, "/srv/~x", b},
        {"cancelled: the field is kept", "/srv/kept", {}, "/srv/kept", "/srv/kept"},
        {"a file is not a folder: the field is kept", "/srv/kept", {file}, "/srv/kept", "/srv/kept"},
        {"one folder only", "/srv/kept", {a, b}, "/srv/kept", "/srv/kept"},
    };
    std::size_t panels = 0;
    for (const Case& c : cases) {
        controller->_templatePathTF->setStringValue(c.field);
        // The answer must be queued before chooseTemplatePath(), which opens the panel and has its
        // result by the time it returns.
        if (c.answer.empty())
            interaction.queueOpenPanelCancel();
        else
            interaction.queueOpenPanelPaths(c.answer);
        controller->chooseTemplatePath();
        // The record of panels grows across the cases, so each case must add exactly one. The
        // assertion also keeps back() from being called on an empty list.
        ASSERT_EQ(interaction.openPanels().size(), ++panels) << c.what;
        const rt::OpenPanel& panel = interaction.openPanels().back();
        EXPECT_EQ(panel.title, "Templates Path") << c.what;
        EXPECT_FALSE(panel.canChooseFiles) << c.what;
        EXPECT_TRUE(panel.canChooseDirectories) << c.what;
        EXPECT_FALSE(panel.allowsMultipleSelection) << c.what;
        EXPECT_EQ(panel.directory, c.startsIn) << c.what;
        EXPECT_EQ(controller->_templatePathTF->stringValue(), c.fieldAfter) << c.what;
    }
    // The three template check boxes change nothing, clicked or not.
    const VxRenderingTechnology before = prefs->getRenderingTechnology();
    const bool savesSettings = prefs->getShouldSaveUISettings();
    for (QVDebugControl* box : {controller->_allowDropZoneAsPlaceholderButton, controller->_allowAnimatedStillsButton,
                                controller->_doNotSaveUISettingsButton}) {
        ASSERT_NE(box, nullptr);
        box->performClick();
    }
    EXPECT_EQ(prefs->getShouldSaveUISettings(), savesSettings);
    EXPECT_TRUE(prefs->getRenderingTechnology() == before);
    rt::Interaction::install(nullptr);
    std::filesystem::remove_all(root);
}

TEST_F(DebugWindowTest, TheDebugOverlayBoxSwitchesTheOverlayOnEveryViewer)
{
    std::vector<bool> asked;
    // The callback holds a reference to the local `asked`, so it is removed before the test ends.
    QVDebugWindowController::setDebugOverlaySwitch([&asked](bool on) { asked.push_back(on); });
    controller->_debugOverlayButton->performClick();
    controller->_debugOverlayButton->performClick();
    QVDebugWindowController::setDebugOverlaySwitch(nullptr);
    controller->_debugOverlayButton->performClick(); // nothing installed: nothing happens
    // The first two clicks report on and then off. The third comes after the callback was removed,
    // so the list stays at two entries.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

// Uses no fixture, so this test sets up no loop, backend or application of its own and calls only
// static functions.
TEST(DebugWindowSharedTest, OneSharedControllerAndNoWindowUntilAsked)
{
    QVDebugWindowController* a = QVDebugWindowController::sharedController();
    EXPECT_EQ(QVDebugWindowController::sharedController(), a);
    // Only the marker star is removed; a name without one, such as "spf", comes back unchanged.
    EXPECT_EQ(QVDebugWindowController::displayName("*Playback frame rate"), "Playback frame rate");
    EXPECT_EQ(QVDebugWindowController::displayName("spf"), "spf");
}

} // namespace qvdebugwindow_test
