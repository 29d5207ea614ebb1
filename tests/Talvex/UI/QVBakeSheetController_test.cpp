// The bake sheet and the restore chooser: OK bakes the selected objects in
// one undo step and delivers 0x28 at once, Cancel bakes nothing, a document
// without a window document shows nothing; the chooser lists the versions
// newest first, answers the chosen path, nothing on cancel or for an empty
// history, and the vault asks it first.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVBakeSheetController.h>

#include <runtime/UndoManager.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

struct FlagsSeen : QVCPPObserver {
    std::vector<unsigned> flags;
    void notify(unsigned f) override { flags.push_back(f); }
};

class BakeAndRestoreTest : public layerdoc::LayerDocumentFixture {
protected:
    QVDocument* document() { return objc->getDocument(); }
};

} // namespace

TEST_F(BakeAndRestoreTest, OkBakesTheSelectionInOneUndoStepCancelBakesNothing)
{
    QVGroup* g = group("Group");
    QVSceneNode* child = layer("Child", g);
    QVSceneNode* other = layer("Other");
    ASSERT_TRUE(g && child && other);
    g->select();
    child->select();
    rt::UndoManager* undo = objc->undoManager();
    ASSERT_NE(undo, nullptr);
    FlagsSeen seen;
    document()->addCPPObserver(&seen, 0);

    QVBakeSheetController cancelled;
    loop.post([&] { cancelled._cancelButton->performClick(); });
    EXPECT_FALSE(cancelled.doBake(document()));
    EXPECT_FALSE(undo->canUndo());

    const std::size_t before = undo->undoCount();
    QVBakeSheetController sheet;
    // Over a document window, the bake runs as that window's sheet.
    ui::Window documentWindow(*ui::Application::shared(), ui::Rect(0, 0, 300, 200));
    documentWindow.makeKeyAndOrderFront();
    loop.post([&] {
        EXPECT_EQ(documentWindow.attachedSheet(), sheet.window());
        EXPECT_EQ(sheet.window()->sheetParent(), &documentWindow);
        sheet._okButton->performClick();
        // Delivered before the sheet ends.
        EXPECT_FALSE(seen.flags.empty());
    });
    EXPECT_TRUE(sheet.doBake(document()));
    EXPECT_EQ(documentWindow.attachedSheet(), nullptr) << "the sheet ended with the run";
    EXPECT_FALSE(sheet.window()->isVisible());
    EXPECT_TRUE(documentWindow.isKeyWindow());
    documentWindow.orderOut();
    EXPECT_EQ(undo->undoCount(), before + 1) << "the two bakes are one step";
    EXPECT_EQ(undo->undoActionName(), "Bake");
    ASSERT_FALSE(seen.flags.empty());
    EXPECT_EQ(seen.flags.back() & 0x28u, 0x28u);

    // Nothing selected still delivers 0x28.
    g->deselect();
    child->deselect();
    seen.flags.clear();
    QVBakeSheetController empty;
    loop.post([&] { empty.okBake(); });
    EXPECT_TRUE(empty.doBake(document()));
    ASSERT_FALSE(seen.flags.empty());
    EXPECT_EQ(seen.flags.back() & 0x28u, 0x28u);
    document()->removeCPPObserver(&seen);

    // A document without a window document: nothing shown.
    QVDocument bare(false);
    QVBakeSheetController none;
    EXPECT_FALSE(none.doBake(&bare));
}

TEST_F(BakeAndRestoreTest, TheChooserListsNewestFirstAndAnswersTheChosenPath)
{
    // Copies made at the start of today, at noon yesterday and three days
    // before: "Today" and "Yesterday" whatever the time the test runs at.
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const double today = static_cast<double>(std::mktime(&day));
    const QVAutosaveEntries history = {
        {today - 3 * 86400 + 43200, "/v/a.plxn"}, {today - 43200, "/v/b.plxn"}, {today, "/v/c.plxn"}};
    {
        QVRestoreProjectController chooser;
        ASSERT_TRUE(chooser.fill(history, "Hello"));
        EXPECT_EQ(chooser.itemPaths(), (std::vector<std::string>{"/v/c.plxn", "/v/b.plxn", "/v/a.plxn"}));
        EXPECT_EQ(chooser._pDatePopUp->numberOfItems(), 3);
        EXPECT_NE(chooser._pProjectNameLabel->stringValue().find("Hello"), std::string::npos);
        EXPECT_EQ(chooser._pDatePopUp->itemAtIndex(0)->title().rfind("Today, ", 0), 0u);
        EXPECT_EQ(chooser._pDatePopUp->itemAtIndex(1)->title().rfind("Yesterday, ", 0), 0u);
    }
    struct Case {
        int item;
        bool restore;
        std::optional<std::string> answer;
    };
    const Case cases[] = {{1, true, "/v/b.plxn"}, {0, true, "/v/c.plxn"}, {2, false, std::nullopt}};
    for (const Case& c : cases) {
        QVRestoreProjectController chooser;
        loop.post([&] {
            chooser._pDatePopUp->selectItemAtIndex(c.item);
            (c.restore ? chooser._restoreButton : chooser._cancelButton)->performClick();
        });
        EXPECT_EQ(chooser.openWithPairs(history, "Hello", nullptr), c.answer) << c.item;
    }
    QVRestoreProjectController emptyChooser;
    loop.post([&] { emptyChooser.restore(); });
    EXPECT_EQ(emptyChooser.openWithPairs({}, "Hello", nullptr), std::nullopt) << "an empty history answers nothing";

    // The vault asks the installed chooser first, its own choice otherwise.
    int asked = 0;
    QVAutosaveVault::setRestorePicker(
        [&](const QVAutosaveEntries&, const std::string&) -> std::optional<std::optional<std::string>> {
            ++asked;
            return std::optional<std::string>("/v/b.plxn");
        });
    EXPECT_EQ(QVAutosaveVault::pickRestoreCopy(history, "Hello"), std::optional<std::string>("/v/b.plxn"));
    QVAutosaveVault::setRestorePicker(
        [&](const QVAutosaveEntries&, const std::string&) -> std::optional<std::optional<std::string>> {
            ++asked;
            return std::nullopt;
        });
    QVAutosaveVault::pickRestoreCopy(history, "Hello"); // falls back on the interaction's choice
    EXPECT_EQ(asked, 2);
    QVAutosaveVault::setRestorePicker(nullptr);
}
