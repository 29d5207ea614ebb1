// The presets pop-up of an inspector row, its save panel and the loading of
// a chosen preset into the selected objects' channels, on a copy of the
// library fixture.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryPresetViewCtlr.h>
#include <Talvex/UI/QVLibraryPresetsButton.h>
#include <Talvex/UI/QVLibraryPresetsCell.h>
#include <Talvex/UI/QVLibraryPresetsSavePanel.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <kernwell/KWException.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Stops = std::vector<QVChannelGradient::ColorStop>;

const Stops kBlack{{0.0, 0, 0, 0}, {1.0, 0, 0, 0}};
const Stops kBlue{{0.0, 0, 0, 0.25f}, {1.0, 0, 0, 1}};

/// A row over one gradient and the same gradient of the other selected
/// objects, recording what the pop-up hands it.
class TestPresetRow : public QVLibraryPresetViewCtlr {
public:
    using QVLibraryPresetViewCtlr::QVLibraryPresetViewCtlr;
    using QVLibraryPresetViewCtlr::loadPreset;
    void loadPreset(QVPasteList& list, ui::MenuItem* sender) override
    {
        ++loads;
        senders.push_back(sender);
        QVLibraryPresetViewCtlr::loadPreset(list, sender);
    }
    void setPreset(const QVLibraryPresetsMapDatum* datum) override { chosen = datum; }
    std::optional<bool> shouldApplyPresetOnNextRunLoop() const override { return nextPass; }

    int loads = 0;
    std::vector<ui::MenuItem*> senders;
    const QVLibraryPresetsMapDatum* chosen = nullptr;
    std::optional<bool> nextPass;
};

class QVLibraryPresetsTest : public layerdoc::LayerDocumentFixture {
protected:
    QVLibraryPresetsTest()
    {
        plexatest::LibraryRoots::copyFixtureTo(temp.path());
        QVLibraryModule::cleanup();
        objc->getDocument()->setUndoRegistered(true);
        // The drag manager's undo goes through the current document.
        app.currentDocument = objc->getDocument();
    }
    ~QVLibraryPresetsTest() override
    {
        // The panel's window belongs to this test's interface.
        QVLibraryPresetsSavePanel::shared().releasePanel();
        buttons.clear();
        rows.clear();
        QVLibraryModule::cleanup();
    }
    /// A layer holding a gradient "Ramp" with the given stops.
    QVChannelGradient* ramp(const char* name, const Stops& stops)
    {
        auto* element = dynamic_cast<QVElement*>(layer(name));
        EXPECT_NE(element, nullptr);
        auto* gradient = new QVChannelGradient(KWString("Ramp"), &element->getObjectFolder(), 9400, 0);
        new QVChannelFolder(nullptr, KWString("Colors"), gradient, 1, 0);
        new QVChannelFolder(nullptr, KWString("Opacities"), gradient, 2, 0);
        gradient->setColorStops(stops);
        return gradient;
    }
    /// A row with its pop-up over `own` and the other channels.
    TestPresetRow& row(QVChannelGradient* own, const std::vector<QVChannelGradient*>& others = {})
    {
        rows.push_back(std::make_unique<TestPresetRow>(own, nullptr));
        TestPresetRow& made = *rows.back();
        for (QVChannelGradient* other : others)
            made.addOrResetAssociatedChannel(other, true, true);
        buttons.push_back(std::make_shared<QVLibraryPresetsButton>(ui::Rect(0, 0, 20, 20)));
        buttons.back()->setViewController(&made);
        buttons.back()->setSaveItemText("Save Gradient");
        buttons.back()->setPresetType(QVLibraryModule::kGradientType);
        return made;
    }
    /// Opens the last pop-up's menu and chooses the item of that title
    /// (searching the submenus too).
    bool choose(const std::string& title)
    {
        QVLibraryPresetsButton& button = *buttons.back();
        button.presetsCell().menuWillPopUp();
        button.setMenu(button.presetsCell().menu());
        const std::shared_ptr<ui::Menu>& menu = button.menu();
        if (!menu)
            return false;
        for (const auto& item : menu->items()) {
            if (item->title() == title) {
                menu->chosen(item.get());
                return true;
            }
            if (const std::shared_ptr<ui::Menu>& sub = item->submenu())
                for (const auto& inner : sub->items())
                    if (inner->title() == title) {
                        sub->chosen(inner.get());
                        return true;
                    }
        }
        return false;
    }
    /// Chooses the last pop-up's save item and types the names into the
    /// panel in turn, pressing Save after each (an empty name: Save pressed
    /// again as the field stands); Cancel when the panel is still open.
    void saveThroughPanel(const std::vector<std::string>& typed)
    {
        QVLibraryPresetsSavePanel& panel = QVLibraryPresetsSavePanel::shared();
        auto step = std::make_shared<std::function<void(std::size_t)>>();
        *step = [&panel, typed, step, this](std::size_t i) {
            if (i < typed.size() && !typed[i].empty())
                panel.nameField()->setStringValue(typed[i]);
            if (i < typed.size())
                panel.saveButton()->performClick();
            if (panel.isRunning() && i + 1 < typed.size())
                loop.post([step, i] { (*step)(i + 1); });
            else if (panel.isRunning())
                panel.cancelButton()->performClick();
        };
        loop.post([step] { (*step)(0); });
        EXPECT_TRUE(choose("Save Gradient"));
        *step = nullptr;
    }
    std::string gradientFolder() const { return temp / "user/Gradients.localized"; }
    rt::UndoManager& undo() { return *objc->getDocument()->getUndoManager(); }

    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
    std::vector<std::unique_ptr<TestPresetRow>> rows;
    std::vector<std::shared_ptr<QVLibraryPresetsButton>> buttons;
};

TEST_F(QVLibraryPresetsTest, TheSavePanelSavesAFreeNameAtOnceAndProposesTheFreeVariantOfATakenOne)
{
    QVChannelGradient* source = ramp("Source", kBlue);
    row(source);
    // Save, from the pop-up's save item: the row's channel is saved.
    saveThroughPanel({"Blue"});
    EXPECT_EQ(QVLibraryPresetsSavePanel::shared().factoryBase(), source);
    EXPECT_TRUE(std::filesystem::exists(gradientFolder() + "/Blue.plxl"));
    EXPECT_EQ(interaction.beepCount(), 0);

    struct Case {
        std::vector<std::string> typed;
        int beeps;
        const char* written;
    };
    // A taken name beeps and shows the free one, which the second press
    // saves; a name the writer changes is refused the same way.
    for (const Case& c : {Case{{"Blue", ""}, 1, "Blue 1"}, Case{{"a/b", ""}, 1, "a b"}, Case{{".Dawn", ""}, 1, "Dawn"}}) {
        const int before = interaction.beepCount();
        saveThroughPanel(c.typed);
        EXPECT_EQ(interaction.beepCount() - before, c.beeps) << c.typed[0];
        EXPECT_TRUE(std::filesystem::exists(gradientFolder() + "/" + c.written + ".plxl")) << c.written;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "user/b.plxl"));
    // A write that fails: the write-error alert, and the panel stays open
    // (the helper's Cancel closes it).
    QVLibraryObjectWriter::setWriteHook([] { throw KWException(KWString("disk full")); });
    const std::size_t alerts = interaction.alerts().size();
    saveThroughPanel({"Red"});
    QVLibraryObjectWriter::setWriteHook(nullptr);
    ASSERT_EQ(interaction.alerts().size(), alerts + 1);
    EXPECT_EQ(interaction.alerts().back().message, QVLocalizedString(KWString("Library Preset Write Error")).toUTF8());
    EXPECT_FALSE(std::filesystem::exists(gradientFolder() + "/Red.plxl"));
    // Cancel saves nothing.
    const auto count = [&] {
        return std::distance(std::filesystem::directory_iterator(gradientFolder()), std::filesystem::directory_iterator());
    };
    const auto files = count();
    saveThroughPanel({});
    EXPECT_EQ(count(), files);
    EXPECT_FALSE(QVLibraryPresetsSavePanel::shared().isRunning());
}

// From the keyboard: Return takes what is typed, and after a refusal it
// takes the proposed name that nobody typed.
TEST_F(QVLibraryPresetsTest, ReturnInTheSavePanelTakesTheTypedNameThenTheProposedOne)
{
    QVChannelGradient* source = ramp("Source", kBlue);
    row(source);
    saveThroughPanel({"Blue"});
    ASSERT_TRUE(std::filesystem::exists(gradientFolder() + "/Blue.plxl"));
    QVLibraryPresetsSavePanel& panel = QVLibraryPresetsSavePanel::shared();
    const auto key = [&panel](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        panel.nameField()->keyDown(e);
    };
    const std::string kReturn(1, char(ui::kReturnCharacter));
    const int beeps = interaction.beepCount();
    std::string proposed;
    bool stillOpen = false;
    loop.post([&] {
        // The panel opens with its field first responder.
        EXPECT_EQ(panel.panel()->firstResponder(), panel.nameField());
        for (const char c : std::string("Blue"))
            key(std::string(1, c));
        key(kReturn);
        proposed = panel.nameField()->stringValue();
        stillOpen = panel.isRunning();
        if (stillOpen)
            loop.post([&] {
                key(kReturn);
                if (panel.isRunning())
                    panel.cancelButton()->performClick();
            });
    });
    ASSERT_TRUE(choose("Save Gradient"));
    EXPECT_TRUE(stillOpen) << "a taken name is refused";
    EXPECT_EQ(interaction.beepCount() - beeps, 1);
    EXPECT_EQ(proposed, "Blue 1");
    EXPECT_TRUE(std::filesystem::exists(gradientFolder() + "/Blue 1.plxl")) << "Return took the proposed name";
    EXPECT_FALSE(panel.isRunning());
}

TEST_F(QVLibraryPresetsTest, APresetLoadsIntoEachSelectedGradientInOrderEachInItsOwnUndoStep)
{
    QVChannelGradient* source = ramp("Source", kBlue);
    row(source);
    saveThroughPanel({"Blue"});
    ASSERT_TRUE(std::filesystem::exists(gradientFolder() + "/Blue.plxl"));

    std::vector<QVChannelGradient*> selected = {ramp("One", kBlack), ramp("Two", kBlack), ramp("Three", kBlack)};
    TestPresetRow& three = row(selected[0], {selected[1], selected[2]});
    undo().removeAllActions();
    // The menu: the save item and a separator, then the presets.
    ASSERT_TRUE(choose("Blue"));
    const std::shared_ptr<ui::Menu>& menu = buttons.back()->menu();
    ASSERT_GE(menu->items().size(), 3u);
    EXPECT_EQ(menu->items()[0]->title(), "Save Gradient");
    EXPECT_TRUE(menu->items()[1]->isSeparator());
    // Loaded on the next pass, after the menu has closed.
    EXPECT_EQ(three.loads, 0);
    EXPECT_TRUE(buttons.back()->presetsCell().hasPendingLoad());
    for (QVChannelGradient* gradient : selected)
        EXPECT_EQ(gradient->getColorStops(), kBlack);
    loop.runUntilIdle();
    EXPECT_EQ(three.loads, 1);
    ASSERT_NE(three.chosen, nullptr);
    ASSERT_NE(three.chosen->entry(), nullptr);
    EXPECT_EQ(three.chosen->entry()->getDisplayName(), "Blue");
    for (QVChannelGradient* gradient : selected)
        EXPECT_EQ(gradient->getColorStops(), kBlue);
    ASSERT_EQ(undo().undoCount(), 3u) << "one step per channel";
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Undo Load Preset")).toUTF8());
    // The own channel first, then the list: undone last to first.
    for (std::size_t undone = 1; undone <= 3; ++undone) {
        undo().undo();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(selected[i]->getColorStops(), i >= 3 - undone ? kBlack : kBlue) << undone << " " << i;
    }
}

TEST_F(QVLibraryPresetsTest, APresetOfAnotherKindChangesNothingAndLeavesNoUndoStep)
{
    QVChannelGradient* own = ramp("One", kBlack);
    QVChannelGradient* other = ramp("Two", kBlack);
    TestPresetRow& two = row(own, {other});
    undo().removeAllActions();
    // A layer and a behaviour are no values of a gradient.
    QVSceneNode* stranger = layer("Stranger");
    QVBehavior* behaviour = behavior(stranger, "Shape");
    for (QVObjectManipulator* object : std::vector<QVObjectManipulator*>{stranger, behaviour}) {
        QVPasteList list;
        list.append(object->getPasteEntry(object->getRootChannel()));
        two.loadPreset(list);
        undo().closeEventGroup();
        EXPECT_EQ(own->getColorStops(), kBlack);
        EXPECT_EQ(other->getColorStops(), kBlack);
        EXPECT_EQ(undo().undoCount(), 0u) << "no empty step is left";
    }
    // The free function names the drop's group and refuses the same way.
    QVPasteList list;
    list.append(stranger->getPasteEntry(stranger->getRootChannel()));
    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(list.writeToPasteboard(board));
    EXPECT_FALSE(LoadPasteboardIntoChan(board, own));
    EXPECT_EQ(undo().undoCount(), 0u);
}

TEST_F(QVLibraryPresetsTest, TheMenuListsFoldersAsSubmenusAndLoadsAtOnceWhenAskedTo)
{
    QVChannelGradient* source = ramp("Source", kBlue);
    row(source);
    saveThroughPanel({"Blue"});
    // Presets in sub-folders, two of one name.
    std::filesystem::create_directories(gradientFolder() + "/Warm");
    std::filesystem::create_directories(gradientFolder() + "/Cool");
    std::filesystem::copy_file(gradientFolder() + "/Blue.plxl", gradientFolder() + "/Warm/Ember.plxl");
    std::filesystem::copy_file(gradientFolder() + "/Blue.plxl", gradientFolder() + "/Cool/Ember.plxl");
    QVLibraryModule::cleanup();

    QVChannelGradient* target = ramp("Target", kBlack);
    TestPresetRow& at = row(target);
    at.nextPass = false;
    QVLibraryPresetsCell& cell = buttons.back()->presetsCell();
    cell.menuWillPopUp();
    ASSERT_TRUE(cell.menu());
    std::vector<std::string> titles;
    for (const auto& item : cell.menu()->items())
        titles.push_back(item->isSeparator() ? "-" : item->title() + (item->submenu() ? "/" : ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Gradient", "-", "Blue", "Cool/", "Warm/"}));
    const auto folder = [&](const char* name) { return cell.menu()->itemWithTitle(name)->submenu(); };
    ASSERT_TRUE(folder("Warm"));
    ASSERT_EQ(folder("Warm")->items().size(), 1u);
    EXPECT_EQ(folder("Warm")->items()[0]->title(), "Ember");
    // Answering NO: loaded while the menu still tracks.
    ASSERT_TRUE(choose("Ember"));
    EXPECT_EQ(at.loads, 1);
    EXPECT_FALSE(cell.hasPendingLoad());
    EXPECT_EQ(target->getColorStops(), kBlue);

    // A kind without a preset folder and no save text: no menu at all; with
    // a save text only the save item.
    cell.setPresetType(KWUUID(1u, 2u, 3u, 4u));
    cell.menuWillPopUp();
    ASSERT_TRUE(cell.menu());
    ASSERT_EQ(cell.menu()->items().size(), 2u);
    cell.setSaveItemText(std::nullopt);
    cell.menuWillPopUp();
    EXPECT_FALSE(cell.menu());
}

TEST_F(QVLibraryPresetsTest, ADelayedLoadIsDroppedWhenItsPopUpGoesAndKeepsItsMapWhenReopened)
{
    QVChannelGradient* source = ramp("Source", kBlue);
    row(source);
    saveThroughPanel({"Blue"});
    QVChannelGradient* target = ramp("Target", kBlack);
    TestPresetRow& at = row(target);
    // Chosen, then the menu opened again before the next pass: the first
    // map is kept by the waiting load.
    ASSERT_TRUE(choose("Blue"));
    std::weak_ptr<QVLibraryPresetsMap> first = buttons.back()->presetsCell().presets();
    buttons.back()->presetsCell().menuWillPopUp();
    EXPECT_FALSE(first.expired());
    loop.runUntilIdle();
    EXPECT_EQ(at.loads, 1);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(target->getColorStops(), kBlue);
    // Chosen, then the pop-up goes: nothing is loaded.
    target->setColorStops(kBlack);
    ASSERT_TRUE(choose("Blue"));
    buttons.back().reset();
    buttons.pop_back();
    loop.runUntilIdle();
    EXPECT_EQ(at.loads, 1);
    EXPECT_EQ(target->getColorStops(), kBlack);
}

} // namespace
