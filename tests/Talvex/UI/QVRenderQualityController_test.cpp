// The render quality window: the overall choice it derives from the text
// quality and the three switches, and what OK and Cancel write into the
// document's four viewer states; the same window on an export's settings.

#include "LayerDocumentFixture.h"

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/UI/QVRenderQualityController.h>
#include <Talvex/UI/QVShareQualityController.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <ui/Menu.h>

#include <vector>

namespace {

// Shortcuts shared by both groups of tests below, those on the document's viewer states and those
// on export settings. Checks read the window's controls back through `on` and `tag`, so they cover
// what is shown as well as what the window reports.
class RenderQualityTest : public layerdoc::LayerDocumentFixture {
protected:
    QVDocument* document() { return objc->getDocument(); }
    // The pointer is dereferenced at once, so `i` must name an existing viewer state; the tests
    // stay within 0 to 3.
    QVViewerState& state(std::uint32_t i) { return *document()->getViewerState(i); }

    static bool on(const std::shared_ptr<WGButton>& button) { return button->state() == WGButton::kOnState; }
    // Goes by tag, not by position: in a pop-up listing 0, 2, 6 and 8, level 6 sits at index 2.
    static long tag(const std::shared_ptr<WGPopUpButton>& popUp)
    {
        return QVRenderQualityController::selectedTag(*popUp);
    }
    /// Opens the window on the document and presses `button` once it runs.
    bool runAndPress(QVRenderQualityController& window, const std::function<void()>& press)
    {
        // The press has to be queued before openDialog, since that call returns only once the
        // dialog has been answered. The loop reaches the queued press while the window is up.
        loop.post([press] { press(); });
        // True when the dialog was confirmed, false when it was cancelled or closed.
        return window.openDialog(document());
    }
};

} // namespace

TEST_F(RenderQualityTest, AFreshDocumentOpensWithTheNormalPreset)
{
    QVRenderQualityController window;
    window.setDocument(document());
    ASSERT_NE(window.contentView(), nullptr);
    // Normal is level 2: text quality 2 with shape antialiasing on and the other two switches off.
    // The level and the controls are checked separately because the level is worked out from the
    // controls.
    EXPECT_EQ(window.quality(), 2);
    EXPECT_EQ(tag(window._qualityPopUp), 2);
    EXPECT_EQ(tag(window._textQualityPopUp), 2);
    EXPECT_FALSE(on(window._highQualityResamplingButton));
    EXPECT_TRUE(on(window._shapeAntialiasingButton));
    EXPECT_FALSE(on(window._intersectionAntialiasingButton));
}

TEST_F(RenderQualityTest, TheOverallChoiceFollowsTheControls)
{
    // Text quality 6 without high quality resampling matches no preset.
    for (std::uint32_t i = 0; i < 4; ++i)
        state(i).setTextRenderQuality(6);
    QVRenderQualityController window;
    window.setDocument(document());
    ASSERT_NE(window.contentView(), nullptr);
    // Shape antialiasing is still the one switch that is on. Level 6 needs all three, so text
    // quality 6 alone ends up as custom.
    EXPECT_EQ(window.quality(), QVRenderQualityController::kCustomQuality);
    EXPECT_EQ(tag(window._qualityPopUp), QVRenderQualityController::kCustomQuality);

    struct Step {
        const char* what;
        std::function<void()> act;
        int quality;
    };
    // The steps build on each other and cannot be reordered. Preset 0 leaves everything off, the
    // second step switches shapes on, and the third relies on that: it clicks just the two other
    // buttons, and with shapes already on the result is level 6.
    const Step steps[] = {
        {"preset 0 turns every switch off",
         [&] {
             QVRenderQualityController::selectItemWithTag(*window._qualityPopUp, 0);
             // Selecting the item is followed by sendAction, which carries the choice to the
             // window as a user's pick would.
             window._qualityPopUp->sendAction();
         },
         0},
        {"shape antialiasing back on is custom",
         [&] { window._shapeAntialiasingButton->performClick(); }, QVRenderQualityController::kCustomQuality},
        {"text quality 6 with the three switches on is the best preset",
         [&] {
             QVRenderQualityController::selectItemWithTag(*window._textQualityPopUp, 6);
             window._textQualityPopUp->sendAction();
             // performClick toggles, so this switches resampling on only because preset 0 had
             // switched it off.
             window._highQualityResamplingButton->performClick();
             window._intersectionAntialiasingButton->performClick();
         },
         6},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(window.quality(), step.quality) << step.what;
        // The level held and the item shown are compared separately, so a pop-up left behind by a
        // change to another control is noticed.
        EXPECT_EQ(tag(window._qualityPopUp), step.quality) << step.what;
    }
    // Sets the level by method instead of through the pop-up. The window stands at level 6 with
    // everything on, so each of the four controls has to move.
    window.setQuality(0);
    EXPECT_EQ(tag(window._textQualityPopUp), 0);
    EXPECT_FALSE(on(window._highQualityResamplingButton));
    EXPECT_FALSE(on(window._shapeAntialiasingButton));
    EXPECT_FALSE(on(window._intersectionAntialiasingButton));
}

TEST_F(RenderQualityTest, OkWithCustomKeepsEachStatesQualityAndCancelWritesNothing)
{
    // State 1 gets a level unlike the 2 of the others. If OK with custom wrote one common level to
    // all states, this one would give it away.
    state(1).setRenderQuality(4);
    QVRenderQualityController window;
    const bool confirmed = runAndPress(window, [&] {
        QVRenderQualityController::selectItemWithTag(*window._textQualityPopUp, 6);
        window._textQualityPopUp->sendAction();
        // The precondition of the test: text quality 6 with only shapes on matches no preset, so
        // OK is pressed on a custom choice.
        ASSERT_EQ(window.quality(), QVRenderQualityController::kCustomQuality);
        window._okButton->performClick();
    });
    EXPECT_TRUE(confirmed);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Custom does not replace a state's level: state 1 keeps 4 and the others keep 2. The text
        // quality and the switches are still written to all four.
        EXPECT_EQ(state(i).getRenderQuality(), i == 1 ? 4u : 2u) << i;
        EXPECT_EQ(state(i).getTextRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getShapeAntialiasing()) << i;
        EXPECT_FALSE(state(i).getHighQualityResampling()) << i;
    }

    QVRenderQualityController other;
    const bool cancelled = !runAndPress(other, [&] {
        // Level 0 would mean text quality 0 and shapes off. The states still holding 6 and on
        // afterwards, as the first window left them, shows that nothing was written.
        other.setQuality(0);
        other._cancelButton->performClick();
    });
    EXPECT_TRUE(cancelled);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state(i).getTextRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getShapeAntialiasing()) << i;
    }

    QVRenderQualityController best;
    EXPECT_TRUE(runAndPress(best, [&] {
        best.setQuality(6);
        // Confirms through the method instead of the OK button; openDialog still returns true.
        best.okEdit();
    }));
    for (std::uint32_t i = 0; i < 4; ++i) {
        // A preset, unlike custom, is written to each state, so state 1 now loses the 4 it kept
        // before.
        EXPECT_EQ(state(i).getRenderQuality(), 6u) << i;
        EXPECT_TRUE(state(i).getHighQualityResampling()) << i;
        EXPECT_TRUE(state(i).get3DIntersectionAntialiasing()) << i;
    }
}

// --- the render quality of an export ---------------------------------------------------------

namespace {

std::vector<long> tagsOf(const WGPopUpButton& popUp)
{
    // Keeps the menu's order, so a comparison checks both which items exist and where they stand.
    std::vector<long> tags;
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        tags.push_back(popUp.itemAtIndex(i)->tag());
    return tags;
}

/// Export settings with the given text quality and switches; the stored
/// level as getRenderQuality derives it.
QVExportSettings settingsWith(int text, bool resampling, bool shapes, bool intersections,
                              int stored = kQVExportQualityCustom)
{
    QVExportSettings settings;
    // The level is set ahead of the four details, so that theirs are the values that remain,
    // whatever the level brings with it.
    settings.setRenderQuality(stored);
    settings.setTextRenderQuality(text);
    settings.setUseHighQualityResampling(resampling);
    settings.setUseShapeAntialiasing(shapes);
    settings.setUse3DIntersectionAntialiasing(intersections);
    return settings;
}

} // namespace

TEST_F(RenderQualityTest, TheExportWindowShowsTheLevelTheSettingsAmountTo)
{
    struct Case {
        const char* what;
        QVExportSettings settings;
        int level;
        long text;
    };
    // The rows leave `stored` at its default, custom, so the level expected can only come from the
    // text quality and the switches. Text 2 with shapes alone gives 2; adding resampling and
    // intersections to it gives 8.
    const Case cases[] = {
        {"text 2, shapes only: normal", settingsWith(2, false, true, false), 2, 2},
        {"text 6, all on: best", settingsWith(6, true, true, true), 6, 6},
        {"text 0, all off: draft", settingsWith(0, false, false, false), 0, 0},
        {"text 0 with shapes: custom", settingsWith(0, false, true, false), 8, 0},
        {"text 6 without intersections: custom", settingsWith(6, true, true, false), 8, 6},
        {"text 2 with resampling: custom", settingsWith(2, true, true, true), 8, 2},
    };
    for (const Case& c : cases) {
        // The window takes a pointer to settings it may change, so it works on a copy of the const
        // case.
        QVExportSettings settings = c.settings;
        QVShareQualityController window(&settings);
        ASSERT_NE(window.contentView(), nullptr) << c.what;
        // Custom, tag 8, is an item of the overall pop-up only; there is no custom text quality.
        EXPECT_EQ(tagsOf(*window._qualityPopUp), (std::vector<long>{0, 2, 6, 8})) << c.what;
        EXPECT_EQ(tagsOf(*window._textQualityPopUp), (std::vector<long>{0, 2, 6})) << c.what;
        EXPECT_EQ(window.quality(), c.level) << c.what;
        EXPECT_EQ(tag(window._qualityPopUp), c.level) << c.what;
        EXPECT_EQ(tag(window._textQualityPopUp), c.text) << c.what;
    }

    // Normal, then resampling switched on: custom.
    QVExportSettings settings = settingsWith(2, false, true, false);
    QVShareQualityController window(&settings);
    ASSERT_NE(window.contentView(), nullptr);
    // Shapes and resampling are now both on at text quality 2. Normal wants resampling off and
    // best wants text quality 6, so no level fits.
    window._highQualityResamplingButton->performClick();
    EXPECT_EQ(window.quality(), QVRenderQualityController::kCustomQuality);
    EXPECT_EQ(tag(window._qualityPopUp), QVRenderQualityController::kCustomQuality);

    // Each level sets the text quality and the three boxes; custom changes
    // nothing but the level shown.
    struct Level {
        int tag;
        long text;
        bool resampling, shapes, intersections;
    };
    // The order matters for the last row: custom is chosen right after level 2 and so must leave
    // text quality 2 with shapes alone on.
    const Level levels[] = {{6, 6, true, true, true}, {0, 0, false, false, false}, {2, 2, false, true, false},
                            {8, 2, false, true, false}};
    for (const Level& l : levels) {
        QVRenderQualityController::selectItemWithTag(*window._qualityPopUp, l.tag);
        window._qualityPopUp->sendAction();
        EXPECT_EQ(window.quality(), l.tag) << l.tag;
        EXPECT_EQ(tag(window._textQualityPopUp), l.text) << l.tag;
        EXPECT_EQ(on(window._highQualityResamplingButton), l.resampling) << l.tag;
        EXPECT_EQ(on(window._shapeAntialiasingButton), l.shapes) << l.tag;
        EXPECT_EQ(on(window._intersectionAntialiasingButton), l.intersections) << l.tag;
    }
    // One click and four level changes have gone through the window by now, yet the settings it
    // points to still equal the starting ones.
    EXPECT_EQ(settings, settingsWith(2, false, true, false)) << "nothing is stored before OK";
}

TEST_F(RenderQualityTest, TheExportWindowStoresOnOkOnly)
{
    // A reference to the scene's own settings: the four windows below edit the same object in
    // turn, and each begins with what the one before left.
    QVExportSettings& settings = scene().getExportSettingsRef();
    settings = settingsWith(2, false, true, false);
    const QVExportSettings before = settings;

    QVShareQualityController cancelled(&settings);
    EXPECT_FALSE(runAndPress(cancelled, [&] {
        cancelled.setQuality(6);
        cancelled._cancelButton->performClick();
    }));
    EXPECT_EQ(settings, before);

    QVShareQualityController closed(&settings);
    EXPECT_FALSE(runAndPress(closed, [&] {
        closed.setQuality(0);
        // Ends the dialog without either button; openDialog must report false, as for Cancel.
        closed.windowWillClose();
    }));
    EXPECT_EQ(settings, before) << "closing the window is a cancel";

    QVShareQualityController custom(&settings);
    EXPECT_TRUE(runAndPress(custom, [&] {
        QVRenderQualityController::selectItemWithTag(*custom._textQualityPopUp, 6);
        custom._textQualityPopUp->sendAction();
        // Gives text quality 6 with shapes and intersections on but resampling off. Best needs all
        // three switches, so what OK stores is custom plus the separate values.
        custom._intersectionAntialiasingButton->performClick();
        custom._okButton->performClick();
    }));
    EXPECT_EQ(settings.getStoredRenderQuality(), kQVExportQualityCustom);
    EXPECT_EQ(settings.getTextRenderQuality(), 6);
    EXPECT_FALSE(settings.getUseHighQualityResampling());
    EXPECT_TRUE(settings.getUseShapeAntialiasing());
    EXPECT_TRUE(settings.getUse3DIntersectionAntialiasing());

    QVShareQualityController best(&settings);
    EXPECT_TRUE(runAndPress(best, [&] {
        best.setQuality(6);
        best.okEdit();
    }));
    // Both the stored level and the derived one have to read 6. Resampling is the switch the
    // previous window had left off, so it shows that the preset reached the settings.
    EXPECT_EQ(settings.getStoredRenderQuality(), 6);
    EXPECT_EQ(settings.getRenderQuality(), 6);
    EXPECT_TRUE(settings.getUseHighQualityResampling());
}

TEST_F(RenderQualityTest, ALevelThePopUpsDoNotListGetsItsOwnItemAndIsStoredUnchanged)
{
    // Text qualities 1, 3, 4 and 5 come from files and setRenderQuality; the
    // pop-ups list 0, 2 and 6.
    struct Case {
        int text;
        bool shapes;
        int level;
        std::vector<long> tags;
    };
    // With shapes alone on, text qualities 1, 3 and 4 are levels of their own; 5 without shapes is
    // custom. The extra item is sorted in by value: 3 lands between 2 and 6.
    const Case cases[] = {
        {1, true, 1, {0, 1, 2, 6, 8}},
        {3, true, 3, {0, 2, 3, 6, 8}},
        {4, true, 4, {0, 2, 4, 6, 8}},
        {5, false, 8, {0, 2, 5, 6, 8}},
    };
    for (const Case& c : cases) {
        QVExportSettings settings = settingsWith(c.text, false, c.shapes, false, c.level);
        const QVExportSettings before = settings;
        QVShareQualityController window(&settings);
        ASSERT_NE(window.contentView(), nullptr) << c.text;
        EXPECT_EQ(tagsOf(*window._qualityPopUp), c.tags) << c.text;
        std::vector<long> textTags = c.tags;
        // The text list is the overall list without its last tag, custom: {0, 1, 2, 6, 8} becomes
        // {0, 1, 2, 6}. For text quality 5 the item appears in both lists even though the level is
        // 8.
        textTags.pop_back();
        EXPECT_EQ(tagsOf(*window._textQualityPopUp), textTags) << c.text;
        EXPECT_EQ(window.quality(), c.level) << c.text;
        EXPECT_EQ(tag(window._textQualityPopUp), c.text) << c.text;
        EXPECT_EQ(tag(window._qualityPopUp), c.level) << c.text;
        // Stores directly, without running the dialog. The whole settings object is compared
        // afterwards, so a 3 rounded to a listed 2 would fail.
        window.storeExportSettings();
        EXPECT_EQ(settings, before) << c.text << ": OK without a change stores what was read";
        EXPECT_EQ(settings.getTextRenderQuality(), c.text);
    }
}
