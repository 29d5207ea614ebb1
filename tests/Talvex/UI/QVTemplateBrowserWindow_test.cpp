// The template browser's window on the offscreen back-end, over the template
// fixture: showing and closing, the model's notifications, Open Other and
// its deferred opening, opening a blank project with custom settings from
// the controls, the search field, the facts pane, the custom pane's
// cross-fade, collections made and deleted with the add and remove control,
// the naming panels, and the function bar's buttons.

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/QVMovieViewToo.h>
#include <Talvex/UI/QVNewCollectionController.h>
#include <Talvex/UI/QVTemplateBrowserController.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/TMCell.h>
#include <Talvex/UI/TBOutlineView.h>
#include <Talvex/UI/TMMatrix.h>
#include <Talvex/UI/TMScrollView.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTextField.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>
#include <runtime/Trash.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtemplatebrowserwindow_test {

namespace fs = std::filesystem;

// The tests drive the real window without a display: a fake back-end stands in for the screen, a
// manual loop for time, and scripted answers for panels and alerts. SetUp installs these services,
// builds the manager, application and controller over a scratch copy of the fixture, and shows the
// window on Blank. The opener records what would be opened. The tests then work the controls or
// send events and drags, and read back controls, files and recorded calls.
class TemplateBrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop and the scripted answers are installed for the whole process, so they come
        // before anything that may use them is built.
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&answers);
        // The duration pop-up sets the application's time display mode: the
        // test gives back the mode it found, for the tests that run after it.
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
            timeDisplayMode = preferences->getTimeDisplayMode();
        std::string pattern = (fs::temp_directory_path() / "tmbrowserwindow-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        // Deleted collections go to a Trash of the test's own.
        trash = std::make_unique<rt::FreedesktopTrash>(scratch + "/Trash");
        // The install takes a plain pointer and the fixture keeps ownership, so TearDown
        // uninstalls it before the object goes. The Trash lies in the scratch directory: a test
        // can look into it, and it is removed with the rest.
        rt::Trash::install(trash.get());
        fs::copy(PLEXA_TEST_DATA_DIR "/templates", scratch, fs::copy_options::recursive);
        manager = std::make_unique<TMManager>(TMManager::Roots{
            scratch + "/system/Templates.localized", scratch + "/bundle/Resources/Templates.localized",
            scratch + "/user/Plexa Templates.localized/"});
        application = std::make_unique<ui::Application>(backend, loop);
        browser = std::make_unique<QVTemplateBrowserController>(*manager, defaults);
        QVTemplateBrowserController::Opener opener;
        // Both functions only record and report success. They capture the fixture, which outlives
        // the controller because TearDown destroys the controller first.
        opener.openFile = [this](const std::string& path) {
            openedFiles.push_back(path);
            return true;
        };
        opener.openUntitled = [this](const rt::PropertyList::Dictionary& settings) {
            untitled.push_back(settings);
            return true;
        };
        browser->setOpener(opener);
        // Blank is chosen before the window shows, so each test starts on row 1 with the first
        // blank template selected and Open enabled.
        browser->selectBlankCollection();
        browser->showWindow();
        ASSERT_NE(browser->window(), nullptr);
    }
    void TearDown() override
    {
        // A test's hook may capture its local variables, so it must not be left for the next test
        // that runs a naming panel.
        QVTBNamePanel::setRunHook(nullptr);
        // What uses the services goes before the services: controller, application and manager
        // first, then the Trash, the answers and the loop, and the files last.
        browser.reset();
        application.reset();
        manager.reset();
        rt::Trash::install(nullptr);
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
        std::error_code error;
        fs::remove_all(scratch, error);
        // The mode is put back only if SetUp could read one; without a preference manager the
        // optional stays empty.
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance(); preferences && timeDisplayMode)
            preferences->setTimeDisplayMode(*timeDisplayMode);
    }
    long rowTitled(const std::string& title) const
    {
        for (long row = 0; row < browser->numberOfRows(); ++row)
            if (browser->itemAtRow(row)->title() == title)
                return row;
        return -1;
    }
    // Selects through the outline view, so the controller learns of it from the view rather than
    // by a direct call. A failed ASSERT in a helper leaves only the helper: the test itself goes
    // on with the old selection.
    void selectRow(const std::string& title)
    {
        const long row = rowTitled(title);
        ASSERT_GE(row, 0) << title;
        browser->collectionTableView->selectRowIndexes({row}, false);
    }
    // The position in the filtered list is also the index the matrix uses, so the result can go
    // straight to selectIndex. There -1, for a title not shown, clears the selection.
    int cellTitled(const std::string& title) const
    {
        const auto& shown = browser->searchFilteredTemplates();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->title() == title)
                return int(i);
        return -1;
    }
    // A key press without modifiers, so both character fields hold the same text.
    static ui::Event key(const std::string& characters)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        return e;
    }

    // Members are destroyed in reverse order, so the loop, the answers and the back-end, declared
    // first, outlive the application and the controller built on them.
    rt::ManualLoop loop;
    rt::ScriptedInteraction answers;
    uitest::FakeBackend backend;
    std::unique_ptr<ui::Application> application;
    std::string scratch;
    std::unique_ptr<rt::FreedesktopTrash> trash;
    // Belongs to the fixture and not to the controller, so what closing the window stores can
    // still be read afterwards.
    rt::UserDefaults defaults{std::string()};
    std::optional<unsigned int> timeDisplayMode;
    std::unique_ptr<TMManager> manager;
    std::unique_ptr<QVTemplateBrowserController> browser;
    std::vector<std::string> openedFiles;
    std::vector<rt::PropertyList::Dictionary> untitled;
};

TEST_F(TemplateBrowserWindowTest, ShowingSelectsBlankObservesTheModelAndClosingStoresTheSelection)
{
    // Kept so that visibility can be checked after close(), which hides the window and leaves the
    // object in place.
    ui::Window* window = browser->window();
    EXPECT_TRUE(window->isVisible());
    // The controller listens to the model only while its window is shown; after close() the same
    // question is answered with false.
    EXPECT_TRUE(browser->observersRegistered());
    EXPECT_EQ(browser->collectionTableView->numberOfRows(), 12);
    EXPECT_EQ(browser->collectionTableView->selectedRow(), 1);
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->selectedDocument()->title(), "Plexa Project");
    EXPECT_EQ(browser->openTemplateButton->title(), "Open");
    EXPECT_TRUE(browser->openTemplateButton->isEnabled());
    // The application's commands that start documents are off while the
    // browser is key; its own are on.
    for (const char* command : {"newDocument:", "importFiles:", "importAsDocument:", "openTemplateBrowser:",
                                "openDocumentWithClips:"})
        EXPECT_FALSE(window->validate(command, nullptr)) << command;
    EXPECT_TRUE(window->validate("chooseOtherTemplate:", nullptr));

    // A collection made behind the browser's back shows at the next change.
    fs::create_directories(scratch + "/user/Plexa Templates.localized/Titles.localized/Fresh");
    browser->refreshTemplateList(true);
    // rowTitled asks the controller and numberOfRows asks the outline view, so the two checks
    // together show that the notification made the view reload: 12 rows and the new one make 13.
    rt::NotificationCenter::defaultCenter().post(TMManagerCollectionListDidChangeNotification, manager.get());
    EXPECT_GE(rowTitled("Fresh"), 0);
    EXPECT_EQ(browser->collectionTableView->numberOfRows(), 13);

    // The geometry: the outline fills its scroll view; the divider's grab square.
    WGTableColumn* column = browser->collectionTableView->tableColumnWithIdentifier("Collection");
    ASSERT_NE(column, nullptr);
    // The column is 10 narrower than its scroll view, and the grab square is 24 wide and ends
    // exactly at the scroll view's right edge: its left side is the width less 24.
    EXPECT_EQ(column->width(), browser->categoryScrollView->frame().width() - 10);
    const ui::Rect grab = browser->additionalEffectiveRectOfDivider();
    EXPECT_EQ(grab.width(), 24);
    EXPECT_EQ(grab.minX(), browser->categoryScrollView->frame().width() - 24);

    selectRow("My Stuff");
    browser->templateMatrix().selectIndex(0);
    EXPECT_EQ(browser->openTemplateButton->title(), "Open a Copy");
    browser->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(browser->observersRegistered());
    ASSERT_TRUE(defaults.arrayForKey(QVTemplateBrowserController::kSelectedCollectionKey));
    // Two entries, as for any collection inside a category: its own index and the category's.
    EXPECT_EQ(defaults.arrayForKey(QVTemplateBrowserController::kSelectedCollectionKey)->size(), 2u);
    EXPECT_EQ(defaults.integerForKey(QVTemplateBrowserController::kSelectedCollectionTypeKey), 3);
}

TEST_F(TemplateBrowserWindowTest, OpenOtherClosesTheBrowserAndOpensTheChosenFilesLater)
{
    const std::string a = scratch + "/a.plxn", b = scratch + "/b.plxi";
    for (const std::string& path : {a, b})
        std::ofstream(path) << "<x/>";
    int finished = 0;
    browser->setFinishedHandler([&] { ++finished; });
    // Scripted answers have to be queued before the action, because chooseOtherTemplate runs the
    // panel and reads its result within the call.
    answers.queueOpenPanelPaths({a, b});
    browser->chooseOtherTemplate();
    ASSERT_EQ(answers.openPanels().size(), 1u);
    // A reference into the list of recorded panels, used only before the second panel below is
    // added to that list.
    const rt::OpenPanel& panel = answers.openPanels()[0];
    EXPECT_TRUE(panel.allowsMultipleSelection);
    EXPECT_TRUE(panel.canChooseFiles);
    EXPECT_FALSE(panel.canChooseDirectories);
    EXPECT_EQ(panel.allowedFileTypes, (std::vector<std::string>{"plxn", "plxe", "plxt", "plxi"}));
    EXPECT_FALSE(browser->window()->isVisible());
    // Nothing opens before 0.4 seconds have passed; then both, in order.
    EXPECT_TRUE(browser->isOpenOtherPending());
    EXPECT_EQ(finished, 0);
    loop.runUntilIdle();
    // advance moves the clock and runUntilIdle lets the due work run, so both are needed. 0.3 is
    // short of the delay; 0.3 + 0.11 = 0.41 is just past it.
    loop.advance(0.3);
    loop.runUntilIdle();
    EXPECT_TRUE(openedFiles.empty());
    loop.advance(0.11);
    loop.runUntilIdle();
    EXPECT_EQ(openedFiles, (std::vector<std::string>{a, b}));
    EXPECT_FALSE(browser->isOpenOtherPending());
    // The handler runs once for the whole choice, after the files were opened, not once for each
    // file.
    EXPECT_EQ(finished, 1);

    // Cancelled: the browser stays closed and nothing opens.
    browser->showWindow();
    answers.queueOpenPanelCancel();
    browser->chooseOtherTemplate();
    // Well past the 0.4 second delay, so an opening left pending by the cancelled panel would show
    // up here.
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(openedFiles.size(), 2u);
    EXPECT_FALSE(browser->window()->isVisible());
    // Cancelling the panel finishes the browser too, so the count goes from 1 to 2.
    EXPECT_EQ(finished, 2);
}

TEST_F(TemplateBrowserWindowTest, TheCustomItemWithASizeAndRateOpensAnUntitledProjectWithThem)
{
    // The custom item is the last one in the pop-up. Selecting it in code changes only the
    // control; calling the action method is what makes the controller take the choice, and the
    // same holds for the rate and the duration type.
    browser->_presetPopUp->selectItemAtIndex(browser->_presetPopUp->numberOfItems() - 1);
    browser->selectPreset();
    ASSERT_TRUE(browser->isCustomPresetSelected());
    EXPECT_TRUE(browser->customOptionsAreVisible());
    browser->templateWidthTextField->setStringValue("1280");
    browser->templateHeightTextField->setStringValue("720");
    browser->_frameRatePopUp->selectItemAtIndex(QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(25));
    browser->selectFrameRate();
    browser->_durationTypePopUp->selectItemAtIndex(0);
    browser->toggleDurationDisplay();
    // The duration comes last, after the rate and the unit: changing the rate can convert a
    // duration already entered, and 125 should count as frames.
    browser->setDurationFieldFrames(125);
    browser->openTemplateButton->performClick();
    EXPECT_FALSE(browser->window()->isVisible());
    ASSERT_EQ(untitled.size(), 1u);
    const rt::PropertyList::Dictionary& settings = untitled[0];
    EXPECT_EQ(settings.at(kNewDocumentWidth).integerValue(), 1280);
    EXPECT_EQ(settings.at(kNewDocumentHeight).integerValue(), 720);
    EXPECT_EQ(settings.at(kNewDocumentFrameRate).realValue(), 25);
    EXPECT_FALSE(settings.at(kNewDocumentIsNTSC).boolValue());
    EXPECT_EQ(settings.at(kNewDocumentDuration).integerValue(), 125);
    EXPECT_EQ(settings.at(kNewDocumentPresetTag).string(), kNewDocumentCustomPresetIdentifier);
    // The name is built from the selected blank template and the size typed into the fields, not
    // from a preset.
    EXPECT_EQ(settings.at(kNewDocumentName).string(), "Plexa Project @ 1280 x 720");
    EXPECT_TRUE(settings.at(kNewDocumentCreateBlankDocument).boolValue());
    // Closing stored the custom values for the next showing.
    const auto stored = defaults.arrayForKey("TemplateBrowserCustomOptions");
    ASSERT_TRUE(stored);
    // The five custom values are stored as one array, width and height first.
    ASSERT_EQ(stored->size(), 5u);
    EXPECT_EQ((*stored)[0].integerValue(), 1280);
    EXPECT_EQ((*stored)[1].integerValue(), 720);

    // Nothing selected: Open sounds the beep and opens nothing.
    browser->showWindow();
    browser->templateMatrix().selectIndex(-1);
    // Counted relative to what was there before, so only the beep of this attempt matters.
    const int beeps = answers.beepCount();
    EXPECT_FALSE(browser->openTemplateAction());
    EXPECT_EQ(answers.beepCount(), beeps + 1);
    EXPECT_EQ(untitled.size(), 1u);
}

TEST_F(TemplateBrowserWindowTest, TypingInTheSearchFieldNarrowsTheGrid)
{
    // The row is cleared in the view and then in the controller, which makes the grid list every
    // category.
    browser->collectionTableView->deselectAll();
    browser->selectRow(-1);
    const std::size_t all = browser->searchFilteredTemplates().size();
    EXPECT_EQ(all, 10u);
    // The keys go through the field's own key handling, and the list is already narrowed after the
    // second letter without Return being pressed.
    browser->searchField->keyDown(key("i"));
    browser->searchField->keyDown(key("n"));
    EXPECT_EQ(browser->searchField->stringValue(), "in");
    std::vector<std::string> titles;
    for (const auto& d : browser->searchFilteredTemplates())
        titles.push_back(d->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Intro", "Mine", "Thing"}));
    EXPECT_EQ(browser->numberOfObjectsInMatrix(browser->templateMatrix()), 3u);
    // Escape empties the field, and the list returns to the full count noted at the start.
    browser->searchField->keyDown(key("\x1b"));
    EXPECT_EQ(browser->searchFilteredTemplates().size(), all);
}

TEST_F(TemplateBrowserWindowTest, TheFactsPaneShowsATemplatesSizeRateAndDuration)
{
    selectRow("Basics");
    const int intro = cellTitled("Intro");
    // Checked first because -1 would clear the selection and every fact below would read as not
    // applicable.
    ASSERT_GE(intro, 0);
    browser->templateMatrix().selectIndex(intro);
    EXPECT_EQ(browser->templateResolutionTextField->stringValue(), "1920 x 1080");
    EXPECT_EQ(browser->templateProjectTypeTextField->stringValue(), "Project");
    // 250 frames at the template's rate of 25 is ten seconds. The formatter takes the template's
    // rate too, so the duration is shown in the right unit.
    EXPECT_EQ(browser->durationFieldFrames(), 250);
    EXPECT_EQ(browser->durationFormatter()->getFrameRate(), 25);
    // Its field rendering mode 2, aspect 1 with two decimals, no projection
    // mode (the first of the list).
    EXPECT_EQ(browser->templateFieldOrderTextField->stringValue(), "Lower First");
    EXPECT_EQ(browser->templatePARTextField->stringValue(), "1.00");
    EXPECT_EQ(browser->template360ProjectModeTextField->stringValue(), "None");
    EXPECT_FALSE(browser->customOptionsAreVisible());
    // A template's settings cannot be changed here.
    EXPECT_FALSE(browser->templateWidthTextField->isEnabled());
    EXPECT_FALSE(browser->_presetPopUp->cell().isEnabled());
    // Its preview movie goes to the player's slot.
    EXPECT_FALSE(browser->previewMoviePath().empty());

    // Nothing selected: every fact reads as not applicable, Open is off.
    browser->templateMatrix().selectIndex(-1);
    for (auto* field : {browser->templateProjectTypeTextField.get(), browser->templateResolutionTextField.get(),
                        browser->templateFieldOrderTextField.get(), browser->templatePARTextField.get(),
                        browser->template360ProjectModeTextField.get()})
        EXPECT_EQ(field->stringValue(), "N/A");
    EXPECT_FALSE(browser->openTemplateButton->isEnabled());
    // The first function bar button is Open, and it has to follow the window's own button.
    EXPECT_FALSE(browser->functionBarButtons()[0].enabled);
}

TEST_F(TemplateBrowserWindowTest, APreviewMovieLoopsInThePlayerAndAnotherFileLeavesItEmpty)
{
    // The controller holds the view by a more general type; the cast fails with null if some other
    // view sits in the slot.
    auto* player = dynamic_cast<QVMovieViewToo*>(browser->movieView.get());
    ASSERT_NE(player, nullptr) << "the facts pane holds the preview player";
    const std::string movie = scratch + "/Intro.mov";
    fs::copy_file(PLEXA_TEST_DATA_DIR "/../../samples/media/count24.mov", movie);

    browser->setPreviewMovieForPath(movie);
    // When the movie cannot be loaded the clip stays null, and the player's own error text says
    // why.
    ASSERT_NE(player->clip(), nullptr) << player->lastError();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->loops());
    // A document about to open pauses it and keeps the movie.
    rt::NotificationCenter::defaultCenter().post(QVTemplateBrowserController::kDocumentWillOpenNotification);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NE(player->clip(), nullptr);

    // A template's own project file (what a template without a movie
    // answers), a missing file and no path: an empty view, no message.
    for (const std::string& other : {scratch + "/system/Templates.localized/Compositions.localized/"
                                               "Basics.localized/Intro/Intro.plxn",
                                     scratch + "/missing.mov", std::string()}) {
        SCOPED_TRACE(other);
        // The movie is loaded again before each path, so an empty view afterwards is the work of
        // that path and not a leftover of the round before.
        browser->setPreviewMovieForPath(movie);
        browser->setPreviewMovieForPath(other);
        EXPECT_EQ(player->clip(), nullptr);
        EXPECT_FALSE(player->isPlaying());
        // The path is remembered as given even when there is nothing to play, so previewMoviePath
        // alone does not tell that a movie is loaded.
        EXPECT_EQ(browser->previewMoviePath(), other);
    }
}

TEST_F(TemplateBrowserWindowTest, TheCustomPaneCrossFadesWithTheFactsPaneOverOneSecond)
{
    // A template with a file: the facts pane, the custom pane hidden.
    selectRow("Basics");
    browser->templateMatrix().selectIndex(cellTitled("Intro"));
    // Choosing a template may start a fade of its own. Two seconds let it end, so the exchange
    // seen below is the one the custom item starts.
    loop.advance(2);
    loop.runUntilIdle();
    ASSERT_FALSE(browser->isExchangingPanes());
    EXPECT_TRUE(browser->documentCustomOptionsStackView->isHidden());
    // Blank with the custom item: the custom pane fades in.
    selectRow("Blank");
    browser->templateMatrix().selectIndex(0);
    browser->_presetPopUp->selectItemAtIndex(browser->_presetPopUp->numberOfItems() - 1);
    browser->selectPreset();
    EXPECT_TRUE(browser->customOptionsAreVisible());
    // The controller's answer changes at once, but during the fade both panes are unhidden; code
    // that asks whether a pane is hidden gets the final state only after the exchange.
    EXPECT_TRUE(browser->isExchangingPanes());
    EXPECT_FALSE(browser->documentCustomOptionsStackView->isHidden());
    EXPECT_FALSE(browser->documentAttributesStackView->isHidden());
    loop.advance(0.5);
    loop.runUntilIdle();
    EXPECT_TRUE(browser->isExchangingPanes());
    // 0.5 + 0.6 = 1.1 seconds, past the one second of the fade. Only then is the facts pane
    // hidden.
    loop.advance(0.6);
    loop.runUntilIdle();
    EXPECT_FALSE(browser->isExchangingPanes());
    EXPECT_TRUE(browser->documentAttributesStackView->isHidden());
    EXPECT_FALSE(browser->documentCustomOptionsStackView->isHidden());
}

TEST_F(TemplateBrowserWindowTest, TheAddControlMakesACollectionAndDeletingAsksFirst)
{
    // Titles is a category header: a collection can be added under it, but the header itself
    // cannot be removed. Segment 0 adds and segment 1 removes.
    selectRow("Titles");
    browser->updateUIAndAnimate(false);
    EXPECT_TRUE(browser->collectionSegmentedControl->isEnabledForSegment(0));
    EXPECT_FALSE(browser->collectionSegmentedControl->isEnabledForSegment(1));
    std::vector<std::string> offered;
    // The hook runs in place of the panel's own run and plays the user: it notes the offered name,
    // types another, has it validated, then presses Create.
    QVTBNamePanel::setRunHook([&](QVTBNamePanel& panel) {
        offered.push_back(panel.nameTextField().stringValue());
        panel.nameTextField().setStringValue("Credits");
        panel.validateName();
        panel.create();
    });
    browser->collectionSegmentedControlAction(0);
    EXPECT_EQ(offered, std::vector<std::string>{"New Collection"});
    const std::string folder = scratch + "/user/Plexa Templates.localized/Titles.localized/Credits";
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_GE(rowTitled("Credits"), 0);
    // The new collection is selected in the outline and in the controller, so the remove segment
    // turns on and the deletion below acts on it.
    EXPECT_EQ(browser->collectionTableView->selectedRow(), rowTitled("Credits"));
    ASSERT_NE(browser->selectedCollection(), nullptr);
    EXPECT_EQ(browser->selectedCollection()->title(), "Credits");
    EXPECT_TRUE(browser->collectionSegmentedControl->isEnabledForSegment(1));

    // Delete asks first: Cancel keeps it, Delete moves it to the Trash.
    answers.queueAnswer(rt::kAlertSecondButton);
    browser->collectionSegmentedControlAction(1);
    ASSERT_EQ(answers.alerts().size(), 1u);
    EXPECT_EQ(answers.alerts()[0].message, "Are you sure you want to delete the collection \"Credits\"?");
    EXPECT_EQ(answers.alerts()[0].informativeText, "This action is not undoable.");
    EXPECT_TRUE(fs::is_directory(folder));
    answers.queueAnswer(rt::kAlertFirstButton);
    browser->collectionSegmentedControlAction(1);
    EXPECT_FALSE(fs::exists(folder));
    // The Trash keeps a deleted item under files with its own name, so the folder was moved there
    // and not just erased.
    EXPECT_TRUE(fs::is_directory(scratch + "/Trash/files/Credits"));
    EXPECT_LT(rowTitled("Credits"), 0);
}

// Files from the file manager and templates dragged in the window land on
// the outline's collections and on the grid: the outline answers for the row
// under the pointer, refuses title files alone at the drop, and the grid
// takes the files of the selected user collection's kind.
TEST_F(TemplateBrowserWindowTest, FilesAndTemplatesDraggedOntoTheOutlineOrTheGridAreTakenIn)
{
    ui::Window& window = *browser->window();
    const std::string drops = scratch + "/drops";
    fs::create_directories(drops);
    for (const char* name : {"Dragged.plxn", "Credit.plxi", "Grid.plxn"})
        std::ofstream(drops + "/" + name) << "<qvml/>";
    rt::Pasteboard board("tmbrowserwindow-drops");
    const auto files = [&](const char* name) {
        board.declareTypes({rt::Pasteboard::kTypeFileNames});
        board.setString(drops + "/" + name + "\n", rt::Pasteboard::kTypeFileNames);
    };
    TBOutlineView& outline = *browser->collectionTableView;
    // A drag session takes window coordinates, so the point 30 from the row's left edge and
    // halfway down it is converted. It is worked out anew on each call because rows may move when
    // collections change.
    const auto overRow = [&](const std::string& title) {
        const ui::Rect r = outline.rectOfRow(rowTitled(title));
        return outline.convertToWindow(ui::Point{r.minX() + 30, r.minY() + r.height() / 2});
    };
    const std::string stuff = scratch + "/user/Plexa Templates.localized/Compositions.localized/My Stuff";

    // A project file on a compositions collection: copied in.
    files("Dragged.plxn");
    // Hovering and dropping on a row must not change the selection, so the row is noted now and
    // compared after the drop.
    const long selectedBefore = outline.selectedRow();
    ASSERT_GE(selectedBefore, 0);
    {
        ui::DragSession session(board, nullptr, ui::kDragOperationCopy, ui::kDragOperationCopy);
        session.begin(0);
        // One session goes over several rows in turn, so each move must replace the answer and the
        // ring left by the row before.
        EXPECT_EQ(session.moveTo(window, overRow("Compositions"), 0), ui::kDragOperationNone) << "a header";
        EXPECT_EQ(session.moveTo(window, overRow("Lower Thirds"), 0), ui::kDragOperationNone) << "titles";
        EXPECT_EQ(outline.dropRow(), -1) << "no ring where the drop is refused";
        ASSERT_EQ(session.moveTo(window, overRow("My Stuff"), 0), ui::kDragOperationCopy);
        EXPECT_EQ(session.destinationView(), &outline);
        EXPECT_EQ(outline.dropRow(), rowTitled("My Stuff")) << "the row a drop goes to is ringed";
        EXPECT_EQ(session.drop(), ui::kDragOperationCopy);
    }
    EXPECT_EQ(outline.dropRow(), -1) << "the ring goes with the drop";
    EXPECT_TRUE(fs::exists(stuff + "/Dragged/Dragged.plxn"));
    EXPECT_EQ(outline.selectedRow(), selectedBefore) << "the row selected before stays selected";

    // A title file alone: the titles collection would take it, the drop does not.
    files("Credit.plxi");
    {
        ui::DragSession session(board, nullptr, ui::kDragOperationCopy, ui::kDragOperationCopy);
        session.begin(0);
        EXPECT_EQ(session.moveTo(window, overRow("Lower Thirds"), 0), ui::kDragOperationCopy);
        EXPECT_EQ(session.drop(), ui::kDragOperationNone);
    }
    // A copy would have landed in the user folder that mirrors the system collection, so that is
    // the place to look.
    EXPECT_FALSE(fs::exists(scratch + "/user/Plexa Templates.localized/Titles.localized/Lower Thirds/Credit"));

    // The user template dragged onto the system collection: copied into its
    // mirror in the user's folder, with move offered only for user templates.
    selectRow("My Stuff");
    // The template was copied in by the earlier drop; the forced refresh makes sure it is listed
    // before it is searched for.
    browser->refreshTemplateList(true);
    std::shared_ptr<TMDocument> dragged;
    for (const auto& d : browser->searchFilteredTemplates())
        if (d->title() == "Dragged")
            dragged = d;
    ASSERT_TRUE(dragged);
    board.declareTypes({TMDocument::kPasteType});
    board.setData(dragged->archive() + "\n", TMDocument::kPasteType);
    {
        // This drag allows both copying and moving, and the outline picks the move because the
        // template belongs to the user.
        ui::DragSession session(board, nullptr, ui::kDragOperationCopy | ui::kDragOperationMove);
        session.begin(0);
        // The first of the two Basics rows, the system one, which is why the file turns up under
        // the user's folder and leaves My Stuff.
        ASSERT_EQ(session.moveTo(window, overRow("Basics"), 0), ui::kDragOperationMove);
        EXPECT_EQ(session.drop(), ui::kDragOperationMove);
    }
    EXPECT_TRUE(fs::exists(scratch + "/user/Plexa Templates.localized/Compositions.localized/Basics/Dragged/Dragged.plxn"));
    EXPECT_FALSE(fs::exists(stuff + "/Dragged"));

    // The grid takes a project file into the selected user collection.
    selectRow("My Stuff");
    browser->updateUIAndAnimate(false);
    files("Grid.plxn");
    TMScrollView& grid = *browser->templateScrollView;
    // The grid's bounds are in its own coordinates and the session wants the window's. The point
    // below lies inside them, 40 from the left side and 10 from the far end in y.
    const ui::Rect inside = grid.convertRectToWindow(grid.bounds());
    {
        ui::DragSession session(board, nullptr, ui::kDragOperationCopy, ui::kDragOperationCopy);
        session.begin(0);
        const ui::Point at{inside.minX() + 40, inside.maxY() - 10};
        ASSERT_EQ(session.moveTo(window, at, 0), ui::kDragOperationCopy);
        // The scroll view takes the drop, not the matrix inside it, so the drop also works beside
        // and below the cells.
        EXPECT_EQ(session.destinationView(), &grid);
        EXPECT_EQ(session.drop(), ui::kDragOperationCopy);
    }
    EXPECT_TRUE(fs::exists(stuff + "/Grid/Grid.plxn"));
}

// A file drop on the outline whose copy fails is refused, its reason shown
// in a sheet on the browser.
TEST_F(TemplateBrowserWindowTest, AFailedDropOnTheOutlineShowsItsReasonInASheet)
{
    ui::Window& window = *browser->window();
    // This file is never created. Hovering looks only at the name, so the copy is offered; the
    // missing file comes to light at the drop.
    const std::string gone = scratch + "/drops/Gone.plxn";
    rt::Pasteboard board("tmbrowserwindow-failed-drop");
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    board.setString(gone + "\n", rt::Pasteboard::kTypeFileNames);
    TBOutlineView& outline = *browser->collectionTableView;
    const ui::Rect r = outline.rectOfRow(rowTitled("My Stuff"));
    const ui::Point over = outline.convertToWindow(ui::Point{r.minX() + 30, r.minY() + r.height() / 2});
    const std::size_t before = answers.alerts().size();
    {
        ui::DragSession session(board, nullptr, ui::kDragOperationCopy, ui::kDragOperationCopy);
        session.begin(0);
        ASSERT_EQ(session.moveTo(window, over, 0), ui::kDragOperationCopy) << "a project file: offered";
        EXPECT_EQ(session.drop(), ui::kDragOperationNone);
    }
    ASSERT_EQ(answers.alerts().size(), before + 1);
    // The message starts with the full path, so the user can tell which file was refused.
    EXPECT_EQ(answers.alerts().back().message, gone + ": not a template file");
    ASSERT_FALSE(answers.sheetWindows().empty());
    EXPECT_EQ(answers.sheetWindows().back(), &window);
    EXPECT_EQ(outline.dropRow(), -1) << "no ring after the drop";
}

TEST_F(TemplateBrowserWindowTest, TheNamingPanelsRefuseTakenAndInvalidNames)
{
    TMCollectionHeader* titles = manager->collectionHeaderOfType(7);
    ASSERT_NE(titles, nullptr);
    // The panel is built but not run, so its methods can be called one by one in the order a user
    // would cause them: type a name, validate it, create.
    QVNewCollectionController panel(*manager, titles);
    EXPECT_EQ(panel.nameTextField().stringValue(), "New Collection");
    // The name is taken within the same category the panel would create in.
    ASSERT_NE(manager->newCollectionWithName("Taken", titles), nullptr);
    panel.nameTextField().setStringValue("Taken");
    panel.validateName();
    EXPECT_EQ(panel.messageTextField().stringValue(), "This name is already taken.");
    EXPECT_FALSE(panel.createButton().isEnabled());
    // "." and ".." name directories that exist already, and a slash would make a nested path; a
    // colon is refused as well. create() has to stop each of them with one critical alert and
    // leave no new collection.
    for (const char* name : {"..", ".", "a/b", "a:b"}) {
        panel.nameTextField().setStringValue(name);
        panel.validateName();
        const std::size_t before = answers.alerts().size();
        panel.create();
        EXPECT_EQ(answers.alerts().size(), before + 1) << name;
        EXPECT_EQ(answers.alerts().back().style, rt::Alert::Style::critical) << name;
        EXPECT_EQ(panel.newCollection(), nullptr) << name;
    }
    // Had "a/b" been used as a path, a folder named a would have been left behind.
    EXPECT_FALSE(fs::exists(scratch + "/user/Plexa Templates.localized/Titles.localized/a"));

    QVNewThemeController theme(*manager);
    const std::string offered = theme.nameTextField().stringValue();
    EXPECT_FALSE(offered.empty());
    // Validation, not create(), turns the button off for an empty name and on again for a good
    // one.
    theme.nameTextField().setStringValue("");
    theme.validateName();
    EXPECT_FALSE(theme.createButton().isEnabled());
    theme.nameTextField().setStringValue("Sunny");
    theme.validateName();
    EXPECT_TRUE(theme.createButton().isEnabled());
    theme.create();
    ASSERT_NE(theme.newTheme(), nullptr);
    // The panel adds the theme to the manager; the browser is told separately, and its pop-up then
    // lists it.
    browser->didAddTheme(theme.newTheme());
    EXPECT_TRUE(manager->isUniqueThemeName("Sunny") == false);
    bool listed = false;
    // itemAtIndex is checked for null at each position before the title is read.
    for (int i = 0; i < browser->_themePopUpButton->numberOfItems(); ++i)
        listed = listed || (browser->_themePopUpButton->itemAtIndex(i) &&
                            browser->_themePopUpButton->itemAtIndex(i)->title() == "Sunny");
    EXPECT_TRUE(listed);
}

TEST_F(TemplateBrowserWindowTest, TheThemeMenuChecksOnlyTheSelectedThemeAndEnablesOnlyItsOwnItems)
{
    WGPopUpButton& themes = *browser->_themePopUpButton;
    // Any Theme, a separator, the fixture's themes, a separator, New Theme...,
    // Delete Theme: the first theme chosen, then Any Theme again.
    int firstTheme = -1;
    // Any Theme at index 0 carries the same command as the themes, so the command alone is not
    // enough and the index has to be above 0.
    for (int i = 0; i < themes.numberOfItems() && firstTheme < 0; ++i)
        if (themes.itemAtIndex(i) && themes.itemAtIndex(i)->command() == "selectTheme:" && i > 0)
            firstTheme = i;
    ASSERT_GT(firstTheme, 0) << "the fixture has a theme";
    // Reads the marks between opened() and closed(), when a user would see them. Gathering every
    // marked index, rather than asking about one item, also catches a second mark left on the
    // previous theme.
    auto checked = [&] {
        std::vector<int> on;
        themes.menu()->opened();
        for (int i = 0; i < themes.numberOfItems(); ++i)
            if (themes.itemAtIndex(i) && themes.itemAtIndex(i)->state() == ui::ControlState::on)
                on.push_back(i);
        themes.menu()->closed();
        return on;
    };
    EXPECT_EQ(checked(), std::vector<int>{0});
    browser->selectThemeItem(firstTheme);
    EXPECT_EQ(themes.indexOfSelectedItem(), firstTheme);
    EXPECT_EQ(checked(), std::vector<int>{firstTheme});
    browser->selectThemeItem(0);
    EXPECT_EQ(checked(), std::vector<int>{0});

    // These loose items carry the right commands but are not in the pop-up, so they are enabled
    // and yet get no check mark.
    for (const char* command : {"selectTheme:", "createNewTheme:", "removeTheme:"}) {
        ui::MenuItem item("x", command);
        EXPECT_TRUE(browser->validateMenuItem(item)) << command;
        EXPECT_EQ(item.state(), ui::ControlState::off) << command << ": not the selected item";
    }
    // "copy:" is refused here although isApplicationCommandEnabled allows it: the browser's menu
    // validation accepts only its own commands.
    for (const char* command : {"newDocument:", "importFiles:", "openTemplateBrowser:", "copy:"}) {
        ui::MenuItem item("x", command);
        EXPECT_FALSE(browser->validateMenuItem(item)) << command;
    }
}

TEST_F(TemplateBrowserWindowTest, TheThemeLabelNamesTheChosenThemeOrAnyTheme)
{
    WGPopUpButton& themes = *browser->_themePopUpButton;
    EXPECT_EQ(themes.cell().shownTitle(), "Any Theme");
    int firstTheme = -1;
    // Starts at 1 to skip Any Theme, which has the same command.
    for (int i = 1; i < themes.numberOfItems() && firstTheme < 0; ++i)
        if (themes.itemAtIndex(i) && themes.itemAtIndex(i)->command() == "selectTheme:")
            firstTheme = i;
    ASSERT_GT(firstTheme, 0) << "the fixture has a theme";
    const std::string name = themes.itemAtIndex(firstTheme)->title();
    browser->selectThemeItem(firstTheme);
    EXPECT_EQ(browser->selectedThemeName(), name);
    // The label is read from the cell, as it is drawn, and has to agree with the name the
    // controller reports.
    EXPECT_EQ(themes.cell().shownTitle(), name);
    browser->selectThemeItem(0);
    EXPECT_EQ(themes.cell().shownTitle(), "Any Theme");
}

TEST_F(TemplateBrowserWindowTest, TheFormatFilterNamesItsFormatAndShowsExtensionsOnlyWhenShowingAll)
{
    WGPopUpButton& formats = *browser->formatPopUp;
    ASSERT_EQ(formats.numberOfItems(), 5);
    EXPECT_EQ(formats.indexOfSelectedItem(), 0);
    EXPECT_TRUE(browser->showAll());
    // Items 0 and 4 both answer "Other", so the format name does not tell them apart; showAll
    // does, being true for item 0 alone.
    const struct {
        int item;
        const char* format;
    } cases[] = {{0, "Other"}, {1, "NTSC"}, {2, "PAL"}, {3, "HD"}, {4, "Other"}};
    for (const auto& c : cases) {
        // No action is sent here: the format and showAll are read from the pop-up's current item.
        formats.selectItemAtIndex(c.item);
        EXPECT_EQ(browser->selectedFormat(), c.format) << c.item;
        EXPECT_EQ(browser->showAll(), c.item == 0) << c.item;
    }
    // Choosing an item from the pop-up reloads the grid with its answer.
    TMMatrix& grid = browser->templateMatrix();
    formats.selectItemAtIndex(2);
    // Unlike the two questions above, the grid changes only when the pop-up sends its action.
    formats.sendAction();
    ASSERT_NE(grid.cellAt(0, 0), nullptr);
    EXPECT_FALSE(grid.cellAt(0, 0)->showsExtensions());
    // Resets the pop-up and reloads the grid by itself. The cell is fetched again afterwards,
    // since a reload may replace the cells.
    browser->setShowAll();
    EXPECT_EQ(formats.indexOfSelectedItem(), 0);
    EXPECT_TRUE(grid.cellAt(0, 0)->showsExtensions());
}

TEST_F(TemplateBrowserWindowTest, TheFunctionBarButtonsFollowTheWindowAndReachItsActions)
{
    const auto& buttons = browser->functionBarButtons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].shortIdentifier, "projectbrowser.Open");
    EXPECT_EQ(buttons[0].keyEquivalent, "\r");
    EXPECT_TRUE(buttons[0].alertStyle);
    EXPECT_EQ(buttons[1].shortIdentifier, "projectbrowser.Cancel");
    EXPECT_FALSE(buttons[2].alertStyle);
    EXPECT_EQ(buttons[3].shortIdentifier, "projectbrowser.ImportAsProject");
    EXPECT_TRUE(buttons[0].enabled);
    browser->templateMatrix().selectIndex(-1);
    // The buttons are asked for again after each change of selection instead of relying on the
    // list fetched at the start.
    EXPECT_FALSE(browser->functionBarButtons()[0].enabled);
    browser->templateMatrix().selectIndex(0);
    EXPECT_TRUE(browser->functionBarButtons()[0].enabled);

    int imports = 0;
    browser->setImportAsDocumentHandler([&] { ++imports; });
    browser->callSelectorWithShortIdentifier("projectbrowser.ImportAsProject");
    EXPECT_EQ(imports, 1);
    browser->callSelectorWithShortIdentifier("projectbrowser.OpenOther");
    EXPECT_EQ(answers.openPanels().size(), 1u);
    // Open Other closed the window, so it is shown again; otherwise the next check could not tell
    // that an unknown identifier leaves it open.
    browser->showWindow();
    browser->callSelectorWithShortIdentifier("no.such.item");
    EXPECT_TRUE(browser->window()->isVisible());
    browser->callSelectorWithShortIdentifier("projectbrowser.Cancel");
    EXPECT_FALSE(browser->window()->isVisible());
    // Blank is selected again before the window is shown, so that Open finds a template to open.
    browser->selectBlankCollection();
    browser->showWindow();
    browser->callSelectorWithShortIdentifier("projectbrowser.Open");
    EXPECT_EQ(untitled.size(), 1u);
}

TEST_F(TemplateBrowserWindowTest, ChangingTheRateKeepsTheTimeInTimecodeAndTheFramesInFrames)
{
    struct Case {
        int display; // the duration pop-up's item: 0 frames, 1 timecode, 2 seconds
        std::int64_t after;
    };
    // 300 frames at 30 is ten seconds, which at 25 is 250 frames: timecode and seconds keep the
    // time. Frames keep the count at 300.
    const Case cases[] = {{1, 250}, {2, 250}, {0, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // The previous round ended at 25, so each round goes back to 30 first and enters the 300
        // frames only after the rate and the unit are set.
        browser->_frameRatePopUp->selectItemAtIndex(QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(30));
        browser->selectFrameRate();
        browser->_durationTypePopUp->selectItemAtIndex(c.display);
        browser->toggleDurationDisplay();
        browser->setDurationFieldFrames(300);
        browser->_frameRatePopUp->selectItemAtIndex(QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(25));
        browser->selectFrameRate();
        EXPECT_EQ(browser->durationFieldFrames(), c.after);
        EXPECT_EQ(browser->durationFormatter()->getFrameRate(), 25);
    }
    // 29.97 goes to the formatter as 30 with the NTSC flag.
    browser->_frameRatePopUp->selectItemAtIndex(5);
    browser->selectFrameRate();
    EXPECT_EQ(browser->durationFormatter()->getFrameRate(), 30);
    EXPECT_TRUE(browser->durationFormatter()->getIsNTSC());
    // A typed duration is read through the formatter, at least one frame.
    browser->_durationTypePopUp->selectItemAtIndex(0);
    // In frames the typed text is the count itself, so "120" reads as 120, while "0" is raised to
    // 1.
    browser->toggleDurationDisplay();
    browser->templateDurationTextField->setStringValue("120");
    EXPECT_EQ(browser->durationFieldFrames(), 120);
    browser->templateDurationTextField->setStringValue("0");
    EXPECT_EQ(browser->durationFieldFrames(), 1);
    // With the custom item a width of 0 turns Open off.
    browser->_presetPopUp->selectItemAtIndex(browser->_presetPopUp->numberOfItems() - 1);
    // The size is checked only while the custom item is chosen, so without this step a width of 0
    // would leave Open enabled.
    browser->selectPreset();
    browser->templateWidthTextField->setStringValue("0");
    // The fields are filled in code, so the check is called directly. The height is left alone, so
    // the width decides both results.
    browser->enableDisableTemplateButton();
    EXPECT_FALSE(browser->openTemplateButton->isEnabled());
    EXPECT_FALSE(browser->functionBarButtons()[0].enabled);
    browser->templateWidthTextField->setStringValue("640");
    browser->enableDisableTemplateButton();
    EXPECT_TRUE(browser->openTemplateButton->isEnabled());
}

TEST_F(TemplateBrowserWindowTest, AProjectionResetsAndDisablesFieldOrderAndAspect)
{
    // Both pop-ups are moved off their first item, so that the return to index 0 can be seen.
    browser->_fieldOrderPopUp->selectItemAtIndex(2);
    browser->_aspectRatioPopUp->selectItemAtIndex(1);
    browser->_360ProjectModePopUpButton->selectItemAtIndex(1);
    browser->select360ProjectMode();
    EXPECT_EQ(browser->_fieldOrderPopUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(browser->_aspectRatioPopUp->indexOfSelectedItem(), 0);
    EXPECT_FALSE(browser->_fieldOrderPopUp->cell().isEnabled());
    EXPECT_FALSE(browser->_aspectRatioPopUp->cell().isEnabled());
    // Item 0 is no projection: leaving the projection gives the field order back to the user.
    browser->_360ProjectModePopUpButton->selectItemAtIndex(0);
    browser->select360ProjectMode();
    EXPECT_TRUE(browser->_fieldOrderPopUp->cell().isEnabled());
}

TEST_F(TemplateBrowserWindowTest, InSheetModeCancelEndsWithZeroAndOpenWithOneWithoutOpening)
{
    std::vector<int> codes;
    browser->setSheetEndHandler([&](int code) { codes.push_back(code); });
    // Adding collections, creating from a file and Open Other are hidden in sheet mode, and the
    // outline loses All and Recent: 12 - 2 = 10 rows.
    browser->willStartSheet();
    EXPECT_TRUE(browser->collectionSegmentedControl->isHidden());
    EXPECT_TRUE(browser->createFromFileButton->isHidden());
    EXPECT_TRUE(browser->chooseOtherTemplateButton->isHidden());
    EXPECT_EQ(browser->collectionTableView->numberOfRows(), 10);
    browser->callSelectorWithShortIdentifier("projectbrowser.Cancel");
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_FALSE(browser->window()->isVisible());

    // Cancelling closed the window but did not end sheet mode, so Blank is still row 0 and not row
    // 1.
    browser->showWindow();
    browser->collectionTableView->selectRowIndexes({0}, false); // Blank, first in sheet mode
    browser->templateMatrix().selectIndex(0);
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_TRUE(browser->openTemplateAction());
    // The codes add up in one list, so this also shows that Cancel and Open each reported once.
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    EXPECT_TRUE(untitled.empty()); // the settings become the default new document instead
    browser->willEndSheet();
    EXPECT_FALSE(browser->collectionSegmentedControl->isHidden());
    EXPECT_EQ(browser->collectionTableView->numberOfRows(), 12);
}

TEST(TemplateBrowserTextField, AClickTellsItsTargetOnlyWhileEnabledAndNotEditable)
{
    struct Case {
        bool enabled;
        bool editable;
        bool told;
    };
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        TBTextField field(ui::Rect(0, 0, 100, 20));
        int clicks = 0;
        // The target serves here only as an address to hand over, so any object will do as long as
        // it outlives the field's use of it.
        const int target = 0;
        field.setClickTarget(&target);
        field.setClickAction([&](TBTextField&) { ++clicks; });
        field.setEnabled(c.enabled);
        field.setEditable(c.editable);
        ui::Event down;
        down.type = ui::EventType::leftMouseDown;
        // The event is given to the field directly, so no window is needed.
        field.mouseDown(down);
        EXPECT_EQ(clicks, c.told ? 1 : 0) << c.enabled << c.editable;
    }
}

TEST(TemplateBrowserSegmentedCell, ImageNamesFollowTheActionAndState)
{
    struct Case {
        const char* action;
        bool enabled;
        bool highlighted;
        const char* image;
    };
    // Disabled wins over highlighted, as the third case shows. Any action other than
    // createNewCollection: gets the Remove images, as "anything:" does.
    const Case cases[] = {
        {"createNewCollection:", true, false, "M_TemplateBrowser_Add_Normal"},
        {"createNewCollection:", true, true, "M_TemplateBrowser_Add_Pressed"},
        {"createNewCollection:", false, true, "M_TemplateBrowser_Add_Disabled"},
        {"removeSelectedOutlineItem:", true, false, "M_TemplateBrowser_Remove_Normal"},
        {"removeSelectedOutlineItem:", true, true, "M_TemplateBrowser_Remove_Pressed"},
        {"anything:", false, false, "M_TemplateBrowser_Remove_Disabled"},
    };
    for (const Case& c : cases) {
        QVTBSegmentedCell cell(c.action);
        cell.setEnabled(c.enabled);
        cell.setHighlighted(c.highlighted);
        EXPECT_EQ(cell.imageName(), c.image);
    }
}

} // namespace qvtemplatebrowserwindow_test
