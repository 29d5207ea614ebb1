// The blocked-plug-ins dialog in real Qt windows under an X server of the
// test's own: run modally it lists the refused plug-ins by name, version and
// bundle, and a QTest click on OK, or Return, ends the run; as a sheet on
// samples/hello's project window it returns at once and OK ends the sheet.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVPluginBlockerController.h>

#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Image.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTableView.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <functional>
#include <string>

namespace blockedpluginswindow_test {
namespace {

// Drives one dialog class down two paths and checks its state, its table's contents and the pixels
// drawn. On the modal path the checks need a step posted to the loop beforehand, because the call
// that shows the dialog does not return until the run ends; that step stores its findings in
// locals, which are judged afterwards. On the sheet path the test keeps control and checks
// directly. Both paths share the same two plug-ins and the optional picture writer, while the
// pixel count serves the modal path alone.
class BlockedPlugInsWindowTest : public uitest::HelloWindowFixture {
protected:
    // Does nothing unless the variable is set. The name is fixed by the caller, so the second
    // modal pass overwrites the first one's picture.
    void shot(ui::Window& w, const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    /// Pixels of rectangle r of view, in the window's picture, that are far
    /// from the colour of r's first pixel: text drawn there.
    static int inkIn(const ui::Image& picture, const ui::View& view, const ui::Rect& r, double scale)
    {
        const ui::Rect w = view.convertRectToWindow(r);
        const int x0 = int(w.minX() * scale), y0 = int(w.minY() * scale);
        const int x1 = std::min(int(w.maxX() * scale), picture.pixelWidth());
        const int y1 = std::min(int(w.maxY() * scale), picture.pixelHeight());
        // A rectangle starting outside the picture, or empty after clamping, gives -1 rather than
        // 0, so it fails both the "more than 20" checks and the "no third row" check instead of
        // passing as blank.
        if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1)
            return -1;
        const std::uint8_t* ground = picture.row(y0) + 4 * x0;
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Pixels are four bytes wide and the first three are compared. On a ground of 255,
                // 255, 255 a pixel of 225, 225, 225 differs by exactly 90 and is not counted; 224,
                // 224, 224 differs by 93 and is.
                const std::uint8_t* p = picture.row(y) + 4 * x;
                if (std::abs(int(p[0]) - int(ground[0])) + std::abs(int(p[1]) - int(ground[1])) +
                        std::abs(int(p[2]) - int(ground[2])) > 90)
                    ++ink;
            }
        return ink;
    }

    // Listed here with B first, but the map iterates by key, so A comes first, matching the Aura
    // row the test expects on top.
    const std::map<std::string, QVBlockedPlugIn> plugs{{"B", {"Blur Plus", "2.1", "Blurs.qvb"}},
                                                       {"A", {"Aura", "1.0", "Glows.qvb"}}};
};

TEST_F(BlockedPlugInsWindowTest, RunModallyItListsThePlugInsAndOKOrReturnEndsTheRun)
{
    struct Press {
        const char* name;
        std::function<void(QVPluginBlockerController&, QWidget*)> press;
    };
    const Press presses[] = {
        {"a click on OK",
         [](QVPluginBlockerController& d, QWidget* w) {
             // The click goes to the panel's own widget, so the point alone decides that the
             // button is hit.
             QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(*d._pOkButton, d._pOkButton->bounds()));
         }},
        {"Return", [](QVPluginBlockerController&, QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        // A fresh dialog for each way of pressing, so the second pass does not inherit state from
        // the first.
        QVPluginBlockerController dialog;
        ASSERT_NE(dialog.window(), nullptr);
        dialog.setBlockedPlugs(plugs);
        WGTableView* table = dialog._pBlockedPluginsTableView.get();
        ASSERT_NE(table, nullptr);
        bool shown = false, drawn = false;
        int rowsShown = -1;
        std::vector<std::string> cells;
        std::vector<int> inkOfRows;
        bool ran = false;
        // Must be posted before showDialog, which blocks. No ASSERT is used inside: it would leave
        // only this lambda, skipping the press that ends the run.
        loop.post([&] {
            ran = true;
            ui::Panel* panel = dialog.window();
            QWidget* w = ui::qt::widgetOf(*panel);
            shown = w && w->isVisible() && dialog.isShown() && !dialog.isPresentedAsSheet();
            drawn = ui::qt::waitUntilDrawn(*panel);
            rowsShown = table->numberOfRows();
            // Row by row, then column by column: two rows of three columns give the six strings
            // compared below.
            for (int row = 0; row < 2; ++row)
                for (const WGTableView::Column& c : table->tableColumns())
                    cells.push_back(dialog.objectValueForTableColumn(*table, c.identifier, row));
            const ui::Image picture = ui::qt::grabWindow(*panel);
            // Picture pixels per window unit: 800 pixels for a panel 400 wide gives 2.
            const double scale = picture.pixelWidth() / panel->frame().width();
            // Each strip is trimmed by one unit at top and bottom to keep row edges out of the
            // count: with a row height of 20, row 1 covers 21 to 39. Row 2 lies past the data and
            // acts as the blank control.
            for (int row = 0; row < 3; ++row)
                inkOfRows.push_back(inkIn(picture, *table,
                                          ui::Rect(table->bounds().minX(), table->bounds().minY() + row * table->rowHeight() + 1,
                                                   table->bounds().width(), table->rowHeight() - 2),
                                          scale));
            shot(*panel, "blocked-plug-ins-dialog.png");
            if (w)
                p.press(dialog, w);
            if (dialog.isShown())
                dialog.okNotify(); // never leave the run going
        });
        dialog.showDialog();
        ASSERT_TRUE(ran) << "the modal run handled the posted step";
        EXPECT_TRUE(shown) << "the dialog's own window was up during the run";
        EXPECT_TRUE(drawn);
        EXPECT_EQ(rowsShown, 2);
        EXPECT_EQ(cells, (std::vector<std::string>{"Aura", "1.0", "Glows.qvb", "Blur Plus", "2.1", "Blurs.qvb"}));
        // Guards the three index reads that follow.
        ASSERT_EQ(inkOfRows.size(), 3u);
        EXPECT_GT(inkOfRows[0], 20) << "the first row's texts are drawn";
        EXPECT_GT(inkOfRows[1], 20) << "the second row's texts are drawn";
        EXPECT_EQ(inkOfRows[2], 0) << "no third row";
        EXPECT_FALSE(dialog.isShown()) << p.name << " ended the run";
        EXPECT_FALSE(dialog.window()->isVisible());
        QWidget* w = ui::qt::widgetOf(*dialog.window());
        EXPECT_TRUE(!w || !w->isVisible());
    }
    settle();
}

TEST_F(BlockedPlugInsWindowTest, AsASheetOnTheProjectWindowItReturnsAtOnceAndOKEndsTheSheet)
{
    // Taken as a baseline, so the later checks compare against it and not against zero.
    const std::size_t before = QVPluginBlockerController::sheetCount();
    QVPluginBlockerController* dialog = QVPluginBlockerController::showBlockPluginDialog(plugs, *window);
    ASSERT_NE(dialog, nullptr) << "returned at once, the sheet up";
    EXPECT_EQ(QVPluginBlockerController::sheetCount(), before + 1);
    EXPECT_TRUE(dialog->isPresentedAsSheet());
    ui::Panel* sheet = dialog->window();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->attachedSheet(), sheet);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*sheet));
    settle();
    // A QPointer becomes null when its widget is destroyed, so it can still be tested after the
    // sheet closes, whether the widget was deleted or just hidden.
    QPointer<QWidget> w = ui::qt::widgetOf(*sheet);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialog->_pBlockedPluginsTableView->numberOfRows(), 2);
    shot(*sheet, "blocked-plug-ins-sheet.png");

    // From here on neither dialog nor sheet may be dereferenced, as OK may destroy them; the
    // checks below use the project window, the QPointer and the static count.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(*dialog->_pOkButton, dialog->_pOkButton->bounds()));
    settle();
    EXPECT_EQ(window->attachedSheet(), nullptr) << "OK ended the sheet";
    EXPECT_TRUE(!w || !w->isVisible()) << "the sheet's window went";
    EXPECT_EQ(QVPluginBlockerController::sheetCount(), before) << "the dialog let itself go";
}

} // namespace
} // namespace blockedpluginswindow_test
