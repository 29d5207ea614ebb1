// The keyframe recording options panel: what it shows of the two
// preferences, what OK stores (the preferences and the current scene's
// recording bits), Cancel and the close button storing nothing, an option
// outside the three, and the radio matrix that never goes empty.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>

#include <runtime/UserDefaults.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGMatrix.h>

#include <functional>
#include <optional>
#include <vector>
#include <string>

namespace {

// Masks out the scene's other flags, so that comparisons see just these three bits.
constexpr std::uint32_t kBits =
    QVScene::kFlagRecordWhilePlaying | QVScene::kFlagRecordingOption1 | QVScene::kFlagRecordingOption2;

// Tests set the preferences, make a panel, press its controls and then read back the preferences
// and the scene's bits. run() does the pressing inside the open dialog.
class RecordingOptionsTest : public layerdoc::LayerDocumentFixture {
protected:
    RecordingOptionsTest()
    {
        // The preferences belong to a shared instance that outlives the fixture, so they are put
        // back both before and after each test.
        clearPreferences();
        // Saving reaches the scene through the current document; the destructor clears it again
        // before the base fixture is torn down.
        app.setCurrentDoc(objc->getDocument());
    }
    ~RecordingOptionsTest() override
    {
        clearPreferences();
        app.setCurrentDoc(nullptr);
    }
    // Writes the values the tests start from, recording while playing and option 0, rather than
    // removing the entries.
    static void clearPreferences()
    {
        QVPreferenceManager::Instance()->setRecordWhilePlayback(true);
        QVPreferenceManager::Instance()->setRecordingOptions(0);
    }
    QVPreferenceManager& preferences() { return *QVPreferenceManager::Instance(); }
    std::uint32_t bits() { return scene().getFlags() & kBits; }
    // A missing button counts as off.
    static bool on(const WGButton* b) { return b && b->state() == WGButton::kOnState; }
    // The press is posted before the dialog opens, because openDialog() returns only when the
    // dialog has ended; the loop runs the press in between. The result is true for OK and false
    // for Cancel or closing.
    bool run(QVRecordingOptionsPanel& panel, const std::function<void()>& press)
    {
        loop.post([press] { press(); });
        return panel.openDialog();
    }
};

} // namespace

TEST_F(RecordingOptionsTest, TheControlsShowThePreferences)
{
    // The box is the inverse of the preference: record = false turns it on. An empty record stands
    // for the default, true. Option 7 matches no row, so all three cells stay off.
    struct Case {
        int option;
        std::optional<bool> record;
        std::vector<bool> cells;
        bool box;
    };
    const Case cases[] = {
        {0, std::nullopt, {true, false, false}, false},
        {1, true, {false, true, false}, false},
        {2, false, {false, false, true}, true},
        {7, false, {false, false, false}, true},
    };
    for (const Case& c : cases) {
        preferences().setRecordingOptions(c.option);
        preferences().setRecordWhilePlayback(c.record.value_or(true));
        QVRecordingOptionsPanel panel;
        ASSERT_NE(panel.contentView(), nullptr);
        EXPECT_FALSE(panel._recordingOptions->allowsEmptySelection());
        for (int row = 0; row < 3; ++row) {
            // The row number, its tag and the stored option are the same number.
            EXPECT_EQ(panel._recordingOptions->tagOfRow(row), row);
            EXPECT_EQ(on(panel._recordingOptions->cellAtRow(row)), c.cells[row]) << c.option << " row " << row;
            EXPECT_FALSE(panel._recordingOptions->cellAtRow(row)->toolTip().empty());
        }
        EXPECT_EQ(on(panel._record.get()), c.box) << c.option;
    }
}

TEST_F(RecordingOptionsTest, OkStoresTheChoicesAndTheSceneBits)
{
    // Starting with no bits set shows that OK writes them even when nothing was clicked.
    scene().resetFlag(kBits);
    struct Step {
        const char* what;
        int row;         // the cell clicked (-1: none)
        bool clickBox;   // toggles "don't record"
        int option;
        bool record;
        std::uint32_t bits;
    };
    // The steps build on each other, since the preferences and the scene carry over. The third
    // starts with option 2 stored, so OK must clear that option's bit as well as set the one for
    // option 1.
    const Step steps[] = {
        {"untouched", -1, false, 0, true, QVScene::kFlagRecordWhilePlaying},
        {"peaks", 2, false, 2, true, QVScene::kFlagRecordWhilePlaying | QVScene::kFlagRecordingOption2},
        {"reduced after peaks", 1, false, 1, true, QVScene::kFlagRecordWhilePlaying | QVScene::kFlagRecordingOption1},
        {"off, not while playing", 0, true, 0, false, 0},
    };
    for (const Step& s : steps) {
        QVRecordingOptionsPanel panel;
        EXPECT_TRUE(run(panel, [&] {
            if (s.row >= 0)
                panel._recordingOptions->clickRow(s.row);
            if (s.clickBox)
                panel._record->performClick();
            // Pressed last, because it ends the dialog.
            panel._recordOk->performClick();
        })) << s.what;
        EXPECT_EQ(preferences().getRecordingOptions(), s.option) << s.what;
        EXPECT_EQ(preferences().getRecordWhilePlayback(), s.record) << s.what;
        EXPECT_EQ(bits(), s.bits) << s.what;
    }
}

TEST_F(RecordingOptionsTest, CancelAndCloseStoreNothing)
{
    preferences().setRecordingOptions(2);
    preferences().setRecordWhilePlayback(true);
    scene().resetFlag(kBits);
    // This leaves the scene out of step with the preference, which says to record while playing,
    // so a store by mistake would show up as an extra bit.
    scene().setFlag(QVScene::kFlagRecordingOption2);
    QVRecordingOptionsPanel cancelled;
    EXPECT_FALSE(run(cancelled, [&] {
        cancelled._recordingOptions->clickRow(0);
        cancelled._record->performClick();
        cancelled._recordCancel->performClick();
    }));
    QVRecordingOptionsPanel closed;
    EXPECT_FALSE(run(closed, [&] {
        closed._recordingOptions->clickRow(1);
        // Closing the window must end the dialog as well, with the same result as Cancel.
        closed.windowWillClose();
    }));
    EXPECT_EQ(preferences().getRecordingOptions(), 2);
    EXPECT_TRUE(preferences().getRecordWhilePlayback());
    EXPECT_EQ(bits(), QVScene::kFlagRecordingOption2);
}

TEST_F(RecordingOptionsTest, AnOptionOutsideTheThreeStaysUnlessACellIsChosen)
{
    preferences().setRecordingOptions(5);
    QVRecordingOptionsPanel panel;
    ASSERT_NE(panel.contentView(), nullptr);
    // No row has tag 5, so nothing is selected, even though a user cannot empty the matrix by
    // clicking.
    EXPECT_EQ(panel._recordingOptions->selectedRow(), -1);
    // save() is called directly here, without running the dialog.
    panel.save();
    EXPECT_EQ(preferences().getRecordingOptions(), 5) << "no cell on: the option is left";
    // Without a current document only the preferences change.
    app.setCurrentDoc(nullptr);
    // With the bits cleared, the 0 at the end proves that the scene was not written; with a
    // current document, option 1 would have set its bit.
    scene().resetFlag(kBits);
    panel._recordingOptions->clickRow(1);
    // The second click lands on the cell that is already on, and must not turn it off.
    panel._recordingOptions->clickRow(1);
    EXPECT_EQ(panel._recordingOptions->selectedRow(), 1) << "the matrix never goes empty";
    panel.save();
    EXPECT_EQ(preferences().getRecordingOptions(), 1);
    EXPECT_EQ(bits(), 0u);
}
