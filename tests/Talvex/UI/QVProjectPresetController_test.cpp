// The project preset dialog on a user preset in a scratch data home: the
// controls filled from the preset (pixel aspect matching, rates, modes out
// of range), the projection rule, Done's order (rename, values, save), a
// refused name, a failed rename and a failed save keeping the dialog open,
// and Cancel writing nothing.

#include "../../platform/runtime/fixtures/ScopedEnvironment.h"
#include "../../platform/runtime/fixtures/TempFolder.h"

#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/QVProjectPresetController.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a data home, main loop, interaction and preset manager of its own, and one saved
// user preset: 1280 x 720, 25 frames a second, square pixels. Members are destroyed in reverse
// order, so the preset and the manager go before the store the manager was handed as a raw
// pointer, and the folder goes last.
class ProjectPresetDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables are set before the manager is made, so that it starts from the test's own
        // folders and not from the user's presets.
        env.set("XDG_DATA_HOME", root / "data");
        env.set("XDG_DATA_DIRS", root / "shared");
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&interaction);
        store = std::make_unique<rt::UserDefaults>(root / "store");
        manager = std::make_shared<QVProjectPresetManager>(store.get());
        // The shared manager is the process's, so the one found here is kept and put back in
        // TearDown. Otherwise later tests would go on with a manager whose store is gone.
        previous = QVProjectPresetManager::replaceSharedInstance(manager);
        preset = std::dynamic_pointer_cast<QVProjectPreset>(manager->createPreset());
        ASSERT_TRUE(preset);
        preset->setWidth(1280);
        preset->setHeight(720);
        preset->setFrameRate(25);
        preset->setPixelAspectRatio(1.0);
        // Saved here so that a file stands at the preset's path: later tests read it back, or put
        // a folder in its place.
        ASSERT_TRUE(preset->save());
    }
    void TearDown() override
    {
        // Runs even when an ASSERT stopped SetUp half way. The loop and the interaction are
        // members of the fixture, so their installed pointers are cleared before the members are
        // destroyed.
        QVProjectPresetManager::replaceSharedInstance(previous);
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
    }
    int run(QVProjectPresetController& dialog, const std::function<void()>& press)
    {
        // Posted before the dialog is run, because editPreset does not return until the dialog has
        // ended; the loop then carries out the press inside that run. The result is 1 after Done
        // and 0 after Cancel.
        loop.post([press] { press(); });
        return dialog.editPreset(preset);
    }

    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    rt::ManualLoop loop;
    rt::ScriptedInteraction interaction;
    std::unique_ptr<rt::UserDefaults> store;
    std::shared_ptr<QVProjectPresetManager> manager;
    std::shared_ptr<QVProjectPresetManager> previous;
    std::shared_ptr<QVProjectPreset> preset;
};

} // namespace

TEST_F(ProjectPresetDialogTest, TheControlsShowThePreset)
{
    QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    // The table below needs a ratio at index 1.
    ASSERT_GE(ratios.numRatios(), 2);
    struct Case {
        double rate;
        double aspect;
        int field, projection;
        int rateItem;            // -1: an item of its own, last
        int aspectItem;          // -2: the custom item
        int fieldItem, projectionItem;
    };
    // Raised by 0.005 in the second case, this ratio is still within the 0.01 that counts as a
    // match, so item 1 is expected and not the custom item.
    const double named = ratios.ratioForIndex(1);
    // A rate of 29.9704 still matches 29.97 (item 5), while 48 matches no listed rate and gets an
    // extra item after the 13 listed ones, at index 13 of 14. Field 9 and projection 9 are out of
    // range and show as item 0. The aspect 1.7 is near no listed ratio.
    const Case cases[] = {
        {25, 1.0, 1, 0, 4, ratios.indexForRatio(1.0), 1, 0},
        {29.97, named + 0.005, 2, 0, 5, 1, 2, 0},
        {59.94, 1.7, 0, 1, 8, -2, 0, 1},
        {48, 1.0, 9, 9, -1, ratios.indexForRatio(1.0), 0, 0},
        {29.9704, 1.0, 0, 0, 5, ratios.indexForRatio(1.0), 0, 0},
    };
    for (const Case& c : cases) {
        preset->setFrameRate(c.rate);
        preset->setPixelAspectRatio(c.aspect);
        preset->setFieldRenderingMode(static_cast<std::uint32_t>(c.field));
        preset->set360ProjectMode(static_cast<std::uint32_t>(c.projection));
        // A new dialog for each case, so that the extra rate item of one case cannot be counted in
        // the next. The preset is changed in memory and not saved.
        QVProjectPresetController dialog;
        dialog.setPreset(preset);
        ASSERT_NE(dialog.contentView(), nullptr);
        EXPECT_EQ(dialog._pNameTF->stringValue(), preset->name());
        EXPECT_EQ(dialog._pWidthTF->doubleValue(), 1280);
        // The two items beyond the ratios are the separator, at index numRatios, and the custom
        // item after it.
        EXPECT_EQ(dialog._pPixelARPopUp->numberOfItems(), ratios.numRatios() + 2);
        EXPECT_EQ(dialog.customPixelAspectIndex(), ratios.numRatios() + 1);
        EXPECT_EQ(dialog._pPixelARPopUp->indexOfSelectedItem(),
                  c.aspectItem == -2 ? dialog.customPixelAspectIndex() : c.aspectItem)
            << c.rate;
        const int rates = static_cast<int>(QVProjectPresetController::standardFrameRates().size());
        EXPECT_EQ(rates, 13);
        EXPECT_EQ(dialog._pFrameRatePopUp->indexOfSelectedItem(), c.rateItem < 0 ? rates : c.rateItem) << c.rate;
        EXPECT_EQ(dialog._pFrameRatePopUp->numberOfItems(), c.rateItem < 0 ? rates + 1 : rates) << c.rate;
        EXPECT_EQ(dialog._pFieldDominancePopUp->indexOfSelectedItem(), c.fieldItem) << c.rate;
        EXPECT_EQ(dialog._pProjectionModePopUp->indexOfSelectedItem(), c.projectionItem) << c.rate;
        EXPECT_EQ(dialog._pProjectionModePopUp->numberOfItems(), 3) << "None|Equirectangular|Cube";
        // The flat controls follow the item shown and not the stored number: projection 9 shows as
        // item 0, so they are enabled.
        EXPECT_EQ(dialog.flatControlsEnabled(), c.projectionItem == 0) << c.rate;
    }
}

TEST_F(ProjectPresetDialogTest, PixelAspectAndProjectionRules)
{
    QVPixelAspectRatios& ratios = QVPixelAspectRatios::sharedInstance();
    QVProjectPresetController dialog;
    dialog.setPreset(preset);
    ASSERT_NE(dialog.contentView(), nullptr);
    // The separator and the custom item leave the number alone.
    for (int item : {ratios.numRatios(), dialog.customPixelAspectIndex()}) {
        dialog._pPixelARTF->setDoubleValue(1.5);
        // Selecting an item from code is followed by sendAction, which runs the dialog's handler
        // as a user's choice would.
        dialog._pPixelARPopUp->selectItemAtIndex(item);
        dialog._pPixelARPopUp->sendAction();
        EXPECT_EQ(dialog._pPixelARTF->doubleValue(), 1.5) << item;
    }
    dialog._pPixelARPopUp->selectItemAtIndex(1);
    dialog._pPixelARPopUp->sendAction();
    EXPECT_EQ(dialog._pPixelARTF->doubleValue(), ratios.ratioForIndex(1));
    // Typed ratios: clamped to 0.1 ... 5, matched within 0.01; letters refused.
    struct Typed {
        const char* text;
        bool taken;
        double value;
    };
    // The order of the rows counts: the refused "1x" must leave the 0.1 that the row before it
    // produced. Neither 5 nor 0.1 is a listed ratio, so the pop-up stays on the custom item
    // throughout.
    const Typed typed[] = {{"9", true, 5.0}, {"0.01", true, 0.1}, {"1x", false, 0.1}};
    for (const Typed& t : typed) {
        EXPECT_EQ(dialog._pPixelARTF->typeText(t.text), t.taken) << t.text;
        EXPECT_DOUBLE_EQ(dialog._pPixelARTF->doubleValue(), t.value) << t.text;
        EXPECT_EQ(dialog._pPixelARPopUp->indexOfSelectedItem(), dialog.customPixelAspectIndex()) << t.text;
    }
    EXPECT_TRUE(dialog._pPixelARTF->typeText("1"));
    EXPECT_EQ(dialog._pPixelARPopUp->indexOfSelectedItem(), ratios.indexForRatio(1.0));
    // Sizes clamp to 2 ... 65536.
    EXPECT_TRUE(dialog._pWidthTF->typeText("1"));
    EXPECT_EQ(dialog._pWidthTF->doubleValue(), 2);
    EXPECT_TRUE(dialog._pHeightTF->typeText("100000"));
    EXPECT_EQ(dialog._pHeightTF->doubleValue(), 65536);
    EXPECT_FALSE(dialog._pHeightTF->typeText("12a"));

    // A projection resets field order and aspect to their first items.
    dialog._pFieldDominancePopUp->selectItemAtIndex(2);
    dialog._pProjectionModePopUp->selectItemAtIndex(1);
    dialog._pProjectionModePopUp->sendAction();
    EXPECT_EQ(dialog._pFieldDominancePopUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(dialog._pPixelARPopUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(dialog._pPixelARTF->doubleValue(), ratios.ratioForIndex(0));
    EXPECT_FALSE(dialog.flatControlsEnabled());
    EXPECT_FALSE(dialog._pPixelARTF->isEnabled());
    // Leaving the projection enables the controls again; whether the old field order comes back is
    // not part of the rule tested here.
    dialog._pProjectionModePopUp->selectItemAtIndex(0);
    dialog._pProjectionModePopUp->sendAction();
    EXPECT_TRUE(dialog.flatControlsEnabled());
    EXPECT_TRUE(dialog._pPixelARTF->isEnabled());
}

TEST_F(ProjectPresetDialogTest, DoneRenamesWritesTheValuesAndSaves)
{
    // A rate of 48 is not in the list, so the dialog opens on the extra item. Done with that item
    // untouched must write 48 back and not the nearest listed rate.
    preset->setFrameRate(48);
    ASSERT_TRUE(preset->save());
    QVProjectPresetController dialog;
    EXPECT_EQ(run(dialog,
                  [&] {
                      dialog._pNameTF->setStringValue("Square");
                      dialog._pDescTV->setStringValue("A square picture");
                      dialog._pWidthTF->typeText("1080");
                      dialog._pHeightTF->typeText("1080");
                      dialog._pFieldDominancePopUp->selectItemAtIndex(1);
                      dialog._pDoneButton->performClick();
                  }),
              1);
    EXPECT_EQ(preset->name(), "Square");
    // The file is named after the preset, so the path is asked for again after the rename.
    EXPECT_EQ(fs::path(preset->path()).filename(), "Square.preset");
    // Read from the file into a new object, since the values in memory would look right even if
    // nothing had been saved.
    QVProjectPreset reread(preset->path());
    EXPECT_EQ(reread.width(), 1080);
    EXPECT_EQ(reread.height(), 1080);
    EXPECT_EQ(reread.description(), "A square picture");
    EXPECT_EQ(reread.fieldRenderingMode(), 1);
    EXPECT_EQ(reread.frameRate(), 48) << "an unlisted rate is kept";

    // Done without a new name renames nothing and writes the rest.
    QVProjectPresetController again;
    EXPECT_EQ(run(again,
                  [&] {
                      // The first listed rate is 10, which the file must hold afterwards.
                      again._pFrameRatePopUp->selectItemAtIndex(0);
                      again._pDoneButton->performClick();
                  }),
              1);
    EXPECT_EQ(preset->name(), "Square");
    EXPECT_EQ(QVProjectPreset(preset->path()).frameRate(), 10);

    // Cancel writes nothing.
    QVProjectPresetController cancelled;
    // The typed 640 is dropped: the run returns 0 and the file keeps the 1080 of the first Done.
    EXPECT_EQ(run(cancelled,
                  [&] {
                      cancelled._pWidthTF->typeText("640");
                      cancelled._pCancelButton->performClick();
                  }),
              0);
    EXPECT_EQ(QVProjectPreset(preset->path()).width(), 1080);
}

TEST_F(ProjectPresetDialogTest, RefusedNamesAndFailedSavesKeepTheDialogOpen)
{
    QVProjectPresetController dialog;
    dialog.setPreset(preset);
    ASSERT_NE(dialog.contentView(), nullptr);
    const std::string name = preset->name();

    // A slash cannot stand in a file name, and the preset's name becomes one. doneEdit is called
    // directly here, and its false means that the dialog stays open.
    dialog._pNameTF->setStringValue("a/b");
    EXPECT_FALSE(dialog.doneEdit());
    EXPECT_EQ(interaction.beepCount(), 1);
    ASSERT_FALSE(interaction.alerts().empty());
    EXPECT_NE(interaction.alerts().back().message.find("a/b"), std::string::npos);
    EXPECT_EQ(preset->name(), name);

    // A name the manager refuses (taken by another preset).
    auto other = manager->createPreset();
    ASSERT_TRUE(other);
    dialog._pNameTF->setStringValue(other->name());
    // A new width goes with the refused name. The rename comes before the values, so its failure
    // must leave the preset at 1280.
    dialog._pWidthTF->typeText("640");
    EXPECT_FALSE(dialog.doneEdit());
    EXPECT_EQ(interaction.alerts().back().message, "The preset could not be saved.");
    EXPECT_FALSE(interaction.alerts().back().informativeText.empty());
    EXPECT_EQ(preset->width(), 1280) << "nothing written after a failed rename";

    // A file that cannot be written (a folder stands at its path): the
    // dialog stays open.
    dialog._pNameTF->setStringValue(name);
    const std::string path = preset->path();
    fs::remove(path);
    // The file is removed first, as no folder can be made where a file stands. The folder inside
    // makes the one at the path non-empty, so a plain remove of that path would not clear it.
    fs::create_directories(fs::path(path) / "in the way");
    EXPECT_FALSE(dialog.doneEdit());
    EXPECT_EQ(interaction.alerts().back().informativeText, "The preset file could not be written.");
}

TEST_F(ProjectPresetDialogTest, ThePresetsListEditsTheSelectedUserPresetAndRefusesNone)
{
    QVProjectPresetListController list;
    ASSERT_NE(list.contentView(), nullptr);
    const int rows = list._pTable->numberOfRows();
    ASSERT_EQ(rows, static_cast<int>(manager->numPresets()));
    const int row = manager->indexOfPreset(preset.get());
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.objectValueForTableColumn(*list._pTable, "name", row), preset->name());

    std::vector<std::string> edited;
    // Takes the place of the dialog: it records the name it is given and returns 1, the result of
    // Done.
    list.editor = [&](const std::shared_ptr<QVProjectPreset>& p) {
        edited.push_back(p->name());
        return 1;
    };
    // Nothing selected: a beep and no dialog.
    list._pTable->deselectAll();
    EXPECT_EQ(list.editSelected(), 0);
    EXPECT_EQ(interaction.beepCount(), 1);
    EXPECT_TRUE(edited.empty());

    list._pTable->selectRowIndexes({row}, false);
    list._pEditButton->performClick();
    EXPECT_EQ(edited, std::vector<std::string>{preset->name()});
    // The row is looked up again and not taken from before, since an edit may move a preset in the
    // list.
    EXPECT_EQ(list._pTable->selectedRow(), manager->indexOfPreset(preset.get())) << "the edited preset stays selected";

    bool ran = false;
    // Posted first, because showList returns once the list has ended; without this call to done
    // the run would have no end.
    loop.post([&] {
        ran = true;
        list.done();
    });
    list.showList();
    EXPECT_TRUE(ran) << "Done ends the list";
    list.done();
    EXPECT_EQ(edited.size(), 1u) << "Done outside the run does nothing";
}
