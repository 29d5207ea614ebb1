#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Three buttons are given so that the first, second and third answers all have a button to stand
// for. Only the title varies, and the tests use it to tell recorded alerts apart.
rt::Alert alertWith(const char* title)
{
    rt::Alert alert;
    alert.title = title;
    alert.message = "message";
    alert.buttons = {"OK", "Cancel", "Other"};
    return alert;
}

TEST(Interaction, AnswersAreTheButtonNumbers)
{
    EXPECT_EQ(rt::kAlertFirstButton, 1000);
    EXPECT_EQ(rt::kAlertSecondButton, 1001);
    EXPECT_EQ(rt::kAlertThirdButton, 1002);
    // Without an interface the log answers the default button.
    rt::LogCapture capture;
    rt::LogInteraction log;
    EXPECT_EQ(log.runAlert(alertWith("Logged")), rt::kAlertFirstButton);
    // The logged line joins title and message as "title: message", so the capture has to be in
    // place before the alert runs.
    EXPECT_TRUE(capture.contains("Logged: message"));
}

// Installing the loop here makes this thread the main thread. The same call therefore answers
// directly from here but has to be carried over by the loop when a worker makes it.
TEST(Interaction, AlertsFromOtherThreadsRunOnTheMainLoop)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    scripted.queueAnswer(rt::kAlertThirdButton);

    // On the main thread: at once.
    EXPECT_EQ(rt::Interaction::runAlertOnMainThread(alertWith("Here")), rt::kAlertThirdButton);

    // From a worker: posted, and the worker waits for the answer.
    scripted.queueAnswer(rt::kAlertSecondButton);
    // Zero can mean "not answered yet" because button answers start at 1000.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = rt::Interaction::runAlertOnMainThread(alertWith("Worker")); });
    // The worker is blocked until its alert has run, and that happens only in a pass of this loop.
    // Joining before the passes would leave both threads waiting for each other. The short wait
    // only bounds each turn; the stored answer ends the loop.
    while (answer.load() == 0) {
        loop.waitUntilDue(0.05);
        loop.runOnePass();
    }
    worker.join();
    EXPECT_EQ(answer.load(), rt::kAlertSecondButton);

    // Posted without waiting: shown in a coming pass.
    std::thread([] { rt::Interaction::postAlert(alertWith("Sheet")); }).join();
    // The posting thread has already been joined, yet the count is still two ("Here" and
    // "Worker"). Posting alone shows nothing until a pass runs.
    ASSERT_EQ(scripted.alerts().size(), 2u);
    loop.runUntilIdle();
    ASSERT_EQ(scripted.alerts().size(), 3u);
    EXPECT_EQ(scripted.alerts()[1].title, "Worker");
    EXPECT_EQ(scripted.alerts()[2].title, "Sheet");

    // Both installed objects are locals of this test. Their pointers are withdrawn here so that
    // later tests do not find objects that are gone.
    rt::Interaction::install(nullptr);
    rt::MainLoop::install(nullptr);
}

TEST(Interaction, WithoutAMainLoopAPostedAlertShowsAtOnce)
{
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    // Clearing the loop explicitly keeps the test independent of what ran before it. With no pass
    // to wait for, the alert must be on record as soon as postAlert returns.
    rt::MainLoop::install(nullptr);
    rt::Interaction::postAlert(alertWith("Now"));
    ASSERT_EQ(scripted.alerts().size(), 1u);
    EXPECT_EQ(scripted.alerts()[0].title, "Now");
    rt::Interaction::install(nullptr);
}

} // namespace

namespace {

TEST(Interaction, ModalQuestionsAnswerFromTheScriptOrCancel)
{
    rt::Question question;
    question.question = "Convert?";
    rt::LogInteraction log;
    EXPECT_EQ(log.runModalQuestion(question), rt::kQuestionCancel);
    rt::ScriptedInteraction scripted;
    scripted.queueQuestionAnswer(rt::kQuestionThirdChoice);
    EXPECT_EQ(scripted.runModalQuestion(question), rt::kQuestionThirdChoice);
    // The single queued answer was used up by the call before, so this one falls back to cancel.
    // The question is still recorded, which makes the count below two.
    EXPECT_EQ(scripted.runModalQuestion(question), rt::kQuestionCancel) << "an empty script cancels";
    ASSERT_EQ(scripted.questions().size(), 2u);
    EXPECT_EQ(scripted.questions()[0].question, "Convert?");
    // Questions and alerts are kept in separate records.
    EXPECT_TRUE(scripted.alerts().empty());
}

} // namespace

TEST(Interaction, ScriptedSheetsCheckBoxesPanelsAndChoices)
{
    rt::ScriptedInteraction scripted;
    rt::Alert alert;
    alert.checkBoxTitle = "Include unused media";
    alert.checkBoxChecked = true;

    // Check boxes: the scripted state, then the box's own.
    scripted.queueCheckBoxState(false);
    // The variable starts opposite to the expected outcome, so the false below can only come from
    // the queued state. The second run reverses this: it starts at false, nothing is queued, and
    // the true comes from the alert's own checkBoxChecked.
    bool checked = true;
    EXPECT_EQ(scripted.runAlertWithCheckBox(alert, checked), rt::kAlertFirstButton);
    EXPECT_FALSE(checked);
    checked = false;
    scripted.runAlertWithCheckBox(alert, checked);
    EXPECT_TRUE(checked);

    // Sheets answer through their completion and record their window.
    int window = 0;
    int answer = 0;
    scripted.queueAnswer(rt::kAlertThirdButton);
    // The answer is read on the very next line, so the scripted completion has to run before
    // beginSheet returns. That also keeps the captured reference to a local valid.
    scripted.beginSheet(alert, &window, [&](int a) { answer = a; });
    EXPECT_EQ(answer, rt::kAlertThirdButton);
    ASSERT_EQ(scripted.sheetWindows().size(), 1u);
    EXPECT_EQ(scripted.sheetWindows()[0], &window);
    // Two alerts with a check box and one sheet make three, since sheets are recorded among the
    // alerts too.
    EXPECT_EQ(scripted.alerts().size(), 3u);

    // Save panels: the scripted path with the panel's options, a cancel, then cancel.
    rt::SavePanel panel;
    panel.collectMethod = 1;
    panel.tagNames = {"Blue"};
    std::string folderSeen;
    // The callback receives the folder part of the scripted path: "/work/shows/Show.plxn" reports
    // "/work/shows".
    panel.didChangeToDirectory = [&](const std::string& folder) { folderSeen = folder; };
    scripted.queueSavePanelPath("/work/shows/Show.plxn");
    scripted.queueSavePanelCancel();
    // The three runs take the queued path, then the queued cancel, then find the queue empty. All
    // three are recorded, whatever their outcome.
    rt::SavePanelResult chosen = scripted.runSavePanel(panel);
    EXPECT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.path, "/work/shows/Show.plxn");
    EXPECT_EQ(chosen.collectMethod, 1u);
    EXPECT_EQ(chosen.tagNames, std::vector<std::string>{"Blue"});
    EXPECT_EQ(folderSeen, "/work/shows");
    EXPECT_FALSE(scripted.runSavePanel(panel).ok);
    EXPECT_FALSE(scripted.runSavePanel(panel).ok);
    EXPECT_EQ(scripted.savePanels().size(), 3u);

    // Choices: an index, none, an index out of range (none), then none.
    rt::Choice choice;
    choice.items = {"newest", "older"};
    scripted.queueChoice(1);
    scripted.queueChoice(std::nullopt);
    // With two items the valid indices are 0 and 1, so 2 counts as no choice. It still uses up its
    // place in the queue.
    scripted.queueChoice(2);
    EXPECT_EQ(scripted.runChoice(choice), std::optional<std::size_t>(1));
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.choicesShown().size(), 4u);

    scripted.beep();
    EXPECT_EQ(scripted.beepCount(), 1);
}

TEST(Interaction, WithoutAnInterfaceNothingIsChosen)
{
    rt::LogInteraction log;
    EXPECT_FALSE(log.runSavePanel(rt::SavePanel{}).ok);
    EXPECT_FALSE(log.runOpenPanel(rt::OpenPanel{}).ok);
    rt::Choice choice;
    choice.items = {"a"};
    EXPECT_EQ(log.runChoice(choice), std::nullopt);
    rt::Alert alert;
    alert.checkBoxChecked = true;
    // Starts at false so that the true checked below must have been copied from the alert's box.
    bool checked = false;
    EXPECT_EQ(log.runAlertWithCheckBox(alert, checked), rt::kAlertFirstButton);
    EXPECT_TRUE(checked);
}

TEST(Interaction, ScriptedOpenPanelsChooseOnlyWhatThePanelAllows)
{
    const std::string folder = ::testing::TempDir() + "interaction-open-panel";
    // create_directories accepts a folder that already exists, so one left by an earlier run does
    // no harm.
    std::filesystem::create_directories(folder);
    const std::string a = folder + "/a.plxn", b = folder + "/b.plxi", other = folder + "/c.mov",
                      capital = folder + "/d.PLXN";
    // All four files are really written, so a refusal below cannot be put down to a missing file.
    // Each stream is a temporary and is closed, with its content flushed, at the end of its
    // statement.
    for (const std::string& path : {a, b, other, capital})
        std::ofstream(path) << "x";
    rt::OpenPanel panel;
    panel.allowedFileTypes = {"plxn", "plxe", "plxt", "plxi"};
    panel.allowsMultipleSelection = true;
    // Here "multiple" is what the panel permits, "paths" is what the script tries to choose, and
    // "ok" is whether the panel should accept it.
    struct Case {
        std::vector<std::string> paths;
        bool multiple;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{a, b}, true, true},      // several, in order
        {{a, b}, false, false},    // several where one may be chosen
        {{other}, true, false},    // a kind the panel does not list
        {{capital}, true, false},  // extensions compare as they stand
        {{folder}, true, false},   // a folder where files are chosen
        {{}, true, false},         // cancelled
    };
    for (const Case& c : cases) {
        // A new object for each case starts with an empty queue and an empty record, which is what
        // lets the count below be exactly one.
        rt::ScriptedInteraction scripted;
        if (c.paths.empty())
            scripted.queueOpenPanelCancel();
        else
            scripted.queueOpenPanelPaths(c.paths);
        panel.allowsMultipleSelection = c.multiple;
        const rt::OpenPanelResult result = scripted.runOpenPanel(panel);
        EXPECT_EQ(result.ok, c.ok) << c.paths.size();
        if (c.ok) {
            EXPECT_EQ(result.paths, c.paths);
        }
        ASSERT_EQ(scripted.openPanels().size(), 1u);
        EXPECT_EQ(scripted.openPanels()[0].allowedFileTypes.size(), 4u);
        // Nothing queued: cancelled.
        EXPECT_FALSE(scripted.runOpenPanel(panel).ok);
    }
    std::filesystem::remove_all(folder);
}

// The expected numbers follow one rule: scale by the smaller of the two ratios but never above 1,
// then centre in the area. For 1920x1080 on 540x720 the ratios are 0.28125 and 0.667, so the
// picture becomes 540x303.75 and y is (720 - 303.75) / 2 = 208.125. The area's origin is added as
// well: 200x100 in an area at 18 with width 576 gives x = 18 + 188 = 206.
TEST(Interaction, APrintedPictureFitsTheAreaProportionallyAndIsCentred)
{
    struct Case {
        const char* what;
        double width, height;
        double areaX, areaY, areaWidth, areaHeight;
        double x, y, placedWidth, placedHeight;
    };
    const Case cases[] = {
        {"HD on a smaller page: shrunk to the width", 1920, 1080, 0, 0, 540, 720, 0, 208.125, 540, 303.75},
        {"a small picture at its own size, centred", 200, 100, 18, 18, 576, 756, 206, 346, 200, 100},
        {"exactly the area", 576, 756, 18, 18, 576, 756, 18, 18, 576, 756},
        {"too tall: shrunk to the height", 100, 1000, 0, 0, 500, 500, 225, 0, 50, 500},
        {"a wide picture that fits: its own size", 400, 100, 0, 0, 600, 800, 100, 350, 400, 100},
        {"no area: nothing", 100, 100, 0, 0, 0, 500, 0, 0, 0, 0},
        {"no picture: nothing", 0, 100, 0, 0, 500, 500, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const rt::PrintPlacement placed =
            rt::placePrintPicture(c.width, c.height, c.areaX, c.areaY, c.areaWidth, c.areaHeight);
        EXPECT_DOUBLE_EQ(placed.x, c.x);
        EXPECT_DOUBLE_EQ(placed.y, c.y);
        EXPECT_DOUBLE_EQ(placed.width, c.placedWidth);
        EXPECT_DOUBLE_EQ(placed.height, c.placedHeight);
    }
    rt::ScriptedInteraction scripted;
    rt::PrintPicture picture;
    picture.width = 10;
    // Printing defaults to success when nothing is queued, unlike the scripted panels, which
    // default to cancel.
    EXPECT_TRUE(scripted.runPrintOperation(picture)) << "printed unless a cancel is queued";
    scripted.queuePrintAnswer(false);
    EXPECT_FALSE(scripted.runPrintOperation(picture));
    EXPECT_EQ(scripted.prints().size(), 2u);
}

TEST(Interaction, TheColourPanelWithoutAWindowTellsOnlyItsTarget)
{
    rt::LogInteraction log;
    std::vector<std::string> told;
    // Only the addresses matter: they tell one owner from the other.
    int ownerA = 0, ownerB = 0;
    // Each callback copies the name, because the callbacks live on in the panel after this lambda
    // has returned. They all append to the one shared list, so its order shows who was told and
    // when.
    auto panelFor = [&](const void* owner, const std::string& name) {
        rt::ColorPanel panel;
        panel.color = {0.2, 0.4, 0.6, 0.5};
        panel.showsAlpha = false;
        panel.owner = owner;
        panel.willBeginChanges = [&told, name] { told.push_back(name + " begin"); };
        panel.didChangeColor = [&told, name](const std::array<double, 4>& c) {
            told.push_back(name + " " + std::to_string(c[0]) + " " + std::to_string(c[3]));
        };
        panel.didEndChanges = [&told, name] { told.push_back(name + " end"); };
        panel.didClose = [&told, name] { told.push_back(name + " closed"); };
        return panel;
    };
    EXPECT_FALSE(log.isColorPanelShown());
    log.colorPanelDidChangeColor({1, 1, 1, 1}); // nothing shown: nobody told
    log.showColorPanel(panelFor(&ownerA, "a"));
    EXPECT_TRUE(log.isColorPanelShown());
    EXPECT_EQ(log.colorPanel().color[3], 1) << "no alpha shown: opaque";
    log.colorPanelWillBeginChanges();
    // The alpha of 0.3 reaches the target as 1, because this panel shows no alpha. std::to_string
    // prints six decimals, hence "a 0.500000 1.000000".
    log.colorPanelDidChangeColor({0.5, 0, 0, 0.3});
    log.colorPanelDidEndChanges();
    // Another target takes the panel; the first is dropped untold, and a
    // detach by a target it no longer edits changes nothing.
    log.showColorPanel(panelFor(&ownerB, "b"));
    log.detachColorPanel(&ownerA);
    EXPECT_EQ(log.colorPanelOwner(), &ownerB);
    log.colorPanelDidChangeColor({0.25, 0, 0, 1});
    // Detaching by the current owner leaves the panel open with nobody to tell. The change to 0.75
    // and the close that follow therefore add nothing to the list.
    log.detachColorPanel(&ownerB);
    EXPECT_TRUE(log.isColorPanelShown());
    EXPECT_EQ(log.colorPanelOwner(), nullptr);
    log.colorPanelDidChangeColor({0.75, 0, 0, 1});
    log.closeColorPanel();
    EXPECT_FALSE(log.isColorPanelShown());
    log.showColorPanel(panelFor(&ownerA, "a"));
    log.closeColorPanel();
    // The whole list is compared, so it also proves the silences: no "a closed" when the second
    // target took over, and no "b closed" after the detach.
    EXPECT_EQ(told, (std::vector<std::string>{"a begin", "a 0.500000 1.000000", "a end", "b 0.250000 1.000000",
                                             "a closed"}));
}
