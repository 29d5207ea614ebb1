// The blocked-plug-ins table: rows from the dictionary's values, three
// columns, the layout choice kept for the process, modal and sheet.

#include <Talvex/Effects/FxFilter/QVPluginBlockerController.h>

#include <gtest/gtest.h>

// The dictionary is written with key B first and the table must list A's entry in row 0, so row
// order does not follow the order in which entries are given.
TEST(QVPluginBlockerController, RowsAndColumns)
{
    QVPluginBlockerController controller;
    controller.setBlockedPlugs({});
    // An empty dictionary gives no rows, and asking for a cell of it yields nullopt instead of
    // reading past the end.
    EXPECT_EQ(controller.numberOfRows(), 0u);
    EXPECT_FALSE(controller.objectValue(0, 0).has_value());

    controller.setBlockedPlugs({{"B", {"Blur Plus", "2.1", "Blurs.qvb"}}, {"A", {"Aura", "1.0", "Glows.qvb"}}});
    ASSERT_EQ(controller.numberOfRows(), 2u);
    struct Case {
        int column;
        std::size_t row;
        std::optional<std::string> value;
    };
    // Both limits are probed: columns -1 and 3 lie just outside 0 to 2, and row 2 is one past the
    // last of two rows.
    const Case cases[] = {
        {0, 0, "Aura"}, {1, 0, "1.0"}, {2, 0, "Glows.qvb"}, {0, 1, "Blur Plus"}, {1, 1, "2.1"},
        {2, 1, "Blurs.qvb"}, {3, 0, std::nullopt}, {-1, 1, std::nullopt}, {0, 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller.objectValue(c.column, c.row), c.value) << c.column << ", " << c.row;

    // A second call replaces the table and does not append: one row is left, not three. The empty
    // version string is accepted.
    controller.setBlockedPlugs({{"C", {"Crush", "", "Crush.qvb"}}});
    ASSERT_EQ(controller.numberOfRows(), 1u);
    EXPECT_EQ(controller.objectValue(0, 0), std::optional<std::string>("Crush"));
}

TEST(QVPluginBlockerController, LayoutChosenOncePerProcess)
{
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor"), "RQBlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor.trial"),
                 "RQBlockedPlugins");
    // Identifiers are matched whole. This one begins like the accepted ones, yet gets the default
    // layout, as does the empty string.
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier("com.quellix.editor.other"), "BlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibNameForBundleIdentifier(""), "BlockedPlugins");
    // The order of these two calls matters. The first fixes the layout for the process, and the
    // second, with another identifier, must return the same one. A call to nibName earlier in the
    // process could settle the choice first.
    EXPECT_STREQ(QVPluginBlockerController::nibName("com.quellix.editor"), "RQBlockedPlugins");
    EXPECT_STREQ(QVPluginBlockerController::nibName("org.plexa.plexa"), "RQBlockedPlugins");
}

TEST(QVPluginBlockerController, ModalAndSheetEndWithOK)
{
    QVPluginBlockerController controller;
    controller.showDialogInWindow();
    EXPECT_TRUE(controller.isPresentedAsSheet());
    EXPECT_TRUE(controller.isShown());
    controller.okNotify();
    EXPECT_FALSE(controller.isShown());
    // The same controller is shown again after the sheet, so showDialog has to clear the sheet
    // state left by showDialogInWindow.
    controller.showDialog();
    EXPECT_FALSE(controller.isPresentedAsSheet());
    EXPECT_TRUE(controller.isShown());
    controller.okNotify();
    EXPECT_FALSE(controller.isShown());
}
