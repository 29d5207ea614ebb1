// The blocked-plug-ins table: rows from the dictionary's values, three
// columns, the layout choice kept for the process, modal and sheet.

#include <Talvex/UI/QVPluginBlockerController.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTableView.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The entries go in as B, then A, and the row for key A comes out first. The file names run the
// other way, Glows.qvb before Blurs.qvb, so row order does not follow them.
TEST(QVPluginBlockerController, RowsAndColumns)
{
    QVPluginBlockerController controller;
    controller.setBlockedPlugs({});
    EXPECT_EQ(controller.numberOfRows(), 0u);
    // With no rows even cell 0, 0 is out of range, and the answer is an empty optional rather than
    // an empty string.
    EXPECT_FALSE(controller.objectValue(0, 0).has_value());

    controller.setBlockedPlugs({{"B", {"Blur Plus", "2.1", "Blurs.qvb"}}, {"A", {"Aura", "1.0", "Glows.qvb"}}});
    ASSERT_EQ(controller.numberOfRows(), 2u);
    struct Case {
        int column;
        std::size_t row;
        std::optional<std::string> value;
    };
    // The last three cases sit just outside the table: column 3 is one past the last, column -1
    // one before the first, and row 2 one past the last of two rows.
    const Case cases[] = {
        {0, 0, "Aura"}, {1, 0, "1.0"}, {2, 0, "Glows.qvb"}, {0, 1, "Blur Plus"}, {1, 1, "2.1"},
        {2, 1, "Blurs.qvb"}, {3, 0, std::nullopt}, {-1, 1, std::nullopt}, {0, 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller.objectValue(c.column, c.row), c.value) << c.column << ", " << c.row;

    // Setting a dictionary replaces the rows instead of adding to them, so the count drops from 2
    // to 1. An empty version string does not keep an entry from getting its row.
    controller.setBlockedPlugs({{"C", {"Crush", "", "Crush.qvb"}}});
    ASSERT_EQ(controller.numberOfRows(), 1u);
    EXPECT_EQ(controller.objectValue(0, 0), std::optional<std::string>("Crush"));
}

TEST(QVPluginBlockerController, LayoutChosenOncePerProcess)
{
    // The identifier is matched as a whole: the name with .trial gets the RQ layout, while the one
    // with .other, which has the same beginning, falls back to the plain one.
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor"), "RQBlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor.trial"),
                 "RQBlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor.other"), "BlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier(""), "BlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibName("com.quellix.editor"), "RQBlockedPlugins");
    // The call above fixed the answer for the process, so this identifier is not what decides
    // here. The two calls must stay in this order, and an earlier nibName call with another
    // identifier in the same process could change both results.
    EXPECT_STREQ(QVPluginBlockerController::nibName("org.plexa.plexa"), "RQBlockedPlugins");
}

// No application or loop is set up here, so showDialog comes back at once with isShown still true.
// With a window, as in the next test, the same call lasts until the dialog is ended.
TEST(QVPluginBlockerController, ModalAndSheetEndWithOK)
{
    QVPluginBlockerController controller;
    controller.showDialogInWindow();
    EXPECT_TRUE(controller.isPresentedAsSheet());
    EXPECT_TRUE(controller.isShown());
    controller.okNotify();
    EXPECT_FALSE(controller.isShown());
    // The same controller goes from sheet to modal, so showDialog has to clear the sheet flag that
    // showDialogInWindow set.
    controller.showDialog();
    EXPECT_FALSE(controller.isPresentedAsSheet());
    EXPECT_TRUE(controller.isShown());
    controller.okNotify();
    EXPECT_FALSE(controller.isShown());
}

// The dialog in a window: the table shows the rows by column position, OK
// (or Return) ends the modal run, and a sheet keeps its dialog until it ends.

TEST(QVPluginBlockerController, TheWindowListsThePlugInsAndOKOrReturnEndsTheModalRun)
{
    rt::ManualLoop loop;
    // The loop is installed before the application is built and taken out after the inner block,
    // so the backend, application and dialog live and die while it is there.
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        QVPluginBlockerController dialog;
        ASSERT_NE(dialog.window(), nullptr);
        WGTableView* table = dialog._pBlockedPluginsTableView.get();
        ASSERT_NE(table, nullptr);
        ASSERT_NE(dialog._pOkButton, nullptr);
        EXPECT_EQ(table->dataSource(), &dialog);
        dialog.setBlockedPlugs({});
        EXPECT_EQ(table->numberOfRows(), 0) << "an empty dictionary, an empty table";
        dialog.setBlockedPlugs({{"B", {"Blur Plus", "2.1", "Blurs.qvb"}}, {"A", {"Aura", "1.0", "Glows.qvb"}}});
        // The test asks for no reload: setBlockedPlugs by itself has to bring the table's row
        // count up to date.
        EXPECT_EQ(table->numberOfRows(), 2);
        const auto& columns = table->tableColumns();
        ASSERT_EQ(columns.size(), 3u);
        struct Cell {
            std::size_t column;
            int row;
            const char* text;
        };
        // Cells are asked for by column identifier, and the dialog turns that into a position. The
        // third column in row 1, for example, gives Blurs.qvb, the third value of entry B.
        for (const Cell c : {Cell{0, 0, "Aura"}, Cell{1, 0, "1.0"}, Cell{2, 1, "Blurs.qvb"}, Cell{0, 1, "Blur Plus"}})
            EXPECT_EQ(dialog.objectValueForTableColumn(*table, columns[c.column].identifier, c.row), c.text);
        // A fourth column, and a column the table does not have, show nothing.
        table->addTableColumn({"extra", 40});
        // The added column is at position 3, past the three values of an entry. Where objectValue
        // would give no value, the table's form of the call gives an empty string, as it does for
        // an unknown identifier and for row 5 of two.
        EXPECT_EQ(dialog.objectValueForTableColumn(*table, "extra", 0), "");
        EXPECT_EQ(dialog.objectValueForTableColumn(*table, "nonsense", 0), "");
        EXPECT_EQ(dialog.objectValueForTableColumn(*table, columns[0].identifier, 5), "");

        struct Press {
            const char* name;
            std::function<void(QVPluginBlockerController&)> press;
        };
        const Press presses[] = {
            {"OK", [](QVPluginBlockerController& d) { d._pOkButton->performClick(); }},
            {"Return", [](QVPluginBlockerController& d) {
                 ui::Event key;
                 key.type = ui::EventType::keyDown;
                 // The key goes to the window and not to the button, so Return has to find its own
                 // way to ending the run.
                 key.characters = key.charactersIgnoringModifiers = std::string(1, char(ui::kReturnCharacter));
                 d.window()->sendEvent(key);
             }},
        };
        for (const Press& p : presses) {
            SCOPED_TRACE(p.name);
            bool wasShown = false;
            // showDialog does not return until the run ends, so the press is queued beforehand and
            // carried out inside the run. Posted after the call, it would never be reached. The
            // captured references stay good because the run finishes within this pass of the loop
            // body.
            loop.post([&dialog, &p, &wasShown] {
                wasShown = dialog.window()->isVisible() && dialog.isShown();
                p.press(dialog);
            });
            dialog.showDialog();
            EXPECT_TRUE(wasShown) << "the window was up while the run lasted";
            EXPECT_FALSE(dialog.isPresentedAsSheet());
            EXPECT_FALSE(dialog.isShown());
            EXPECT_FALSE(dialog.window()->isVisible());
        }
        // Work still queued is run while the dialog and the application exist, before the block
        // destroys them.
        loop.runUntilIdle();
    }
    rt::MainLoop::install(nullptr);
}

TEST(QVPluginBlockerController, AsASheetTheDialogKeepsItselfUntilOKEndsTheSheet)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        ui::Window document(application, ui::Rect(0, 0, 800, 600));
        document.show();
        // The count is shared by the whole process, so the checks compare with this starting value
        // and not with zero.
        const std::size_t before = QVPluginBlockerController::sheetCount();
        // The caller gets a plain pointer and does not own the dialog. It is good until the sheet
        // ends, so nothing may use it after the click on OK below.
        QVPluginBlockerController* dialog =
            QVPluginBlockerController::showBlockPluginDialog({{"K", {"Crush", "3", "Crush.qvb"}}}, document);
        ASSERT_NE(dialog, nullptr) << "returned at once, the sheet up";
        EXPECT_EQ(QVPluginBlockerController::sheetCount(), before + 1);
        EXPECT_TRUE(dialog->isPresentedAsSheet());
        EXPECT_EQ(document.attachedSheet(), dialog->window());
        EXPECT_EQ(dialog->numberOfRows(), 1u);
        // A second one cannot go on the same window.
        EXPECT_EQ(QVPluginBlockerController::showBlockPluginDialog({}, document), nullptr);
        // The refused dialog leaves no entry behind in the count.
        EXPECT_EQ(QVPluginBlockerController::sheetCount(), before + 1);

        dialog->_pOkButton->performClick();
        // The loop has not run since the click, so the sheet is detached and the dialog released
        // within the click itself.
        EXPECT_EQ(document.attachedSheet(), nullptr) << "OK ended the sheet";
        EXPECT_EQ(QVPluginBlockerController::sheetCount(), before) << "the dialog let itself go";
        loop.runUntilIdle();
    }
    rt::MainLoop::install(nullptr);
}
