// The audio list: its rows' readers, the balance dial's conversion, the
// sections built from the scene, the name filter, the selection both ways,
// the refreshes the notifications send, and the master meters on the
// manual loop's clock.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Audio/QVAudioPeakMeter.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/QVAudioBalanceTransformer.h>
#include <Talvex/UI/QVAudioListCollectionView.h>
#include <Talvex/UI/QVAudioListModule.h>
#include <Talvex/UI/QVAudioListPrototypeView.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelEnum.h>
#include <ui-offscreen/Offscreen.h>
#include "support/GoldenImage.h"
#include "support/RecordingPainter.h"
#include <widgetry/WGFont.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGTextField.h>
#include <Talvex/UI/KWImageForResource.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <widgetry/WGImageView.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Undo/QVPasteList.h>
#include <runtime/Pasteboard.h>
#include <ui/DragSession.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGBox.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGSegmentedControl.h>

#include <runtime/UndoManager.h>

#include <Talvex/Application/ui/QVCommandsController.h>
#include <widgetry/WGCommandsController.h>
#include <gtest/gtest.h>

#include <functional>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvaudiolistmodule_test {

using qvmediaaudiotest::MediaAudioTestDocument;

/// The module with the mixer a test hands it.
class MeteredAudioList : public QVAudioListModule {
public:
    // Borrowed, not owned. It starts null, so a meter tick finds no mixer until a test sets one,
    // and a test can swap it or clear it between two ticks.
    QVAudioMixer* mixer = nullptr;

protected:
    // Hands back the pointer as it stands at the time of the call, which is what lets the meter
    // test take the mixer away in the middle of metering and put it back.
    QVAudioMixer* audioMixer() const override { return mixer; }
};

// Sets up what the tests share: a scene with three audio tracks and the master, and a module that
// each test installs for itself. The usual course is install(), a change made either in the scene
// or through the module, notify() with the flags of that change, and a check of the rows. What the
// module posts itself arrives through the loop, so tests that read the recorder run the loop
// first.
class QVAudioListModuleTest : public MediaAudioTestDocument {
protected:
    QVAudioListModuleTest()
    {
        // Looked up before the tracks are added and again after them if the first search found
        // nothing, so the pointer is set whether the master is there from the start or comes with
        // the first track.
        master = QVAudioMasterTrack::findInScene(scene);
        voice = addTrack("Voice Over");
        music = addTrack("Müsic Bed");
        drums = addTrack("Drums");
        if (!master)
            master = QVAudioMasterTrack::findInScene(scene);
        // Work queued by adding the tracks is finished before any module exists, so a test's own
        // run of the loop doesn't bring up events from the set-up.
        loop.runUntilIdle();
    }
    ~QVAudioListModuleTest() override
    {
        // This body runs before the members and the base class are destroyed, so the view comes
        // out while the pane and the document are still alive. A test that has reset the module
        // itself skips this.
        if (module)
            module->removeView();
    }
    /// The voice track's level and pan at t.
    double voiceLevel(CMTime t) const
    {
        // The track writes the value through the pointer; zero is the starting value. The time has
        // to be given because levels and pans are read at a time, and the tests pass the scene's
        // current one, the same time at which they set the values.
        double v = 0;
        voice->getVolume(&v, t);
        return v;
    }
    double voicePan(CMTime t) const
    {
        double v = 0;
        voice->getPan(&v, t);
        return v;
    }
    /// The module of the document installed in `view`, filling it.
    void installIn(ui::View& view)
    {
        // The document is given before the view goes in, so the rows can be built from its scene
        // during installation. The frame is set last: the item and control places that the tests
        // read depend on the size the module's view ends up with.
        module = std::make_shared<MeteredAudioList>();
        module->setNSDocument(document.get());
        module->installView(view);
        module->view()->setFrame(view.bounds());
    }
    /// The module installed in a 420 × 400 pane of the document.
    void install()
    {
        pane = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 400));
        installIn(*pane);
        // The loop is drained before the recorder is cleared. The other way round, notifications
        // still queued by the installation would be counted as the test's own.
        loop.runUntilIdle();
        recorder.words = 0;
        recorder.count = 0;
    }
    // Reads the arranged rows, meaning those the name filter lets through in the order shown, and
    // not the full list of tracks.
    std::vector<std::string> shownNames(QVAudioListModule::ArrayController& c) const
    {
        std::vector<std::string> names;
        for (const auto& row : c.arrangedObjects())
            names.push_back(row->name());
        return names;
    }
    std::set<std::uint64_t> sceneSelection() const
    {
        // Walks every node of the scene and not just the audio tracks, so a comparison with a
        // one-element set also proves that the master and any other node are unselected. The ids
        // go into a set, which makes the order of selection irrelevant.
        std::set<std::uint64_t> ids;
        for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
            if ((*it)->isSelected())
                ids.insert((*it)->getInstanceID());
        return ids;
    }
    // Builds a press 40 points in and 20 points down from the item's corner, a place clear of the
    // item's controls, so the click is a selection and not a button press. The frame is read at
    // each call because a filter or a rebuild moves the items.
    ui::Event click(QVAudioListCollectionView& view, std::size_t item, ui::ModifierFlags modifiers = 0) const
    {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        const ui::Rect frame = view.frameForItemAtIndex(item);
        // Views take the pointer in window coordinates, so the point is converted out of the
        // list's own.
        e.locationInWindow = view.convertToWindow({frame.minX() + 40, frame.minY() + 20});
        e.modifierFlags = modifiers;
        e.clickCount = 1;
        return e;
    }

    // Nodes that belong to the scene. They are valid as long as the node is in it: the test that
    // deletes a track saves the id first and uses no pointer to that track afterwards.
    QVAudioMasterTrack* master = nullptr;
    QVAudioTrack* voice = nullptr;
    QVAudioTrack* music = nullptr;
    QVAudioTrack* drums = nullptr;
    // Members are destroyed in reverse order, so the pane goes before the module. By then the
    // destructor has already taken the module's view out of the pane.
    std::shared_ptr<MeteredAudioList> module;
    std::shared_ptr<ui::View> pane;
};

// A balance runs to either side of zero while the dial counts round to 360. Going to the dial, a
// negative balance gains 360, so -30 shows at 330 and -100 at 260; coming back, anything past 180
// loses 360. No value at all reads as zero both ways.
TEST(QVAudioBalanceTransformerTest, TheDialShowsNegativeBalancesPast180AndReadsThemBack)
{
    struct Case {
        std::optional<double> value;
        double dial;
    };
    const Case toDial[] = {{-30.0, 330.0}, {0.0, 0.0}, {30.0, 30.0}, {180.0, 180.0}, {-100.0, 260.0}, {{}, 0.0}};
    for (const Case& c : toDial)
        EXPECT_EQ(QVAudioBalanceTransformer::transformedValue(c.value), c.dial);
    // In this table the field named dial holds the expected balance. The edge is at 180, which
    // stays positive, while 181 becomes 181 - 360 = -179; without that split the two halves of the
    // dial could not both be read back.
    const Case toBalance[] = {{330.0, -30.0}, {180.0, 180.0}, {181.0, -179.0}, {30.0, 30.0}, {0.0, 0.0}, {{}, 0.0}};
    for (const Case& c : toBalance)
        EXPECT_EQ(QVAudioBalanceTransformer::reverseTransformedValue(c.value), c.dial);
    EXPECT_TRUE(QVAudioBalanceTransformer::allowsReverseTransformation());
    EXPECT_TRUE(QVAudioBalanceTransformer::transformedValueClass() == typeid(double)) << "a number";
}

// A row holds the scene and a node id and looks its values up when asked. The values here are set
// on the nodes directly and read through the row with no notification in between, so a reader that
// kept an old value would fail.
TEST_F(QVAudioListModuleTest, RowsReadTheirTrackAndTheMasterNow)
{
    ASSERT_NE(master, nullptr);
    voice->setMute(true);
    voice->setSolo(true);
    // Level and pan are set at the scene's current time because that is when the row reads them.
    voice->setVolume(0.5, scene->getCurrentTime());
    voice->setPan(-30, scene->getCurrentTime());
    QVAudioNodeWrapper track(scene, voice->getInstanceID());
    QVAudioNodeWrapper mixer(scene, master->getInstanceID());
    EXPECT_EQ(track.classID(), QVAudioNodeWrapper::kAudioTrack);
    EXPECT_EQ(mixer.classID(), QVAudioNodeWrapper::kMasterTrack);
    EXPECT_EQ(track.name(), "Voice Over");
    EXPECT_TRUE(track.mute());
    EXPECT_TRUE(track.solo());
    EXPECT_DOUBLE_EQ(track.gain(), 0.5);
    EXPECT_DOUBLE_EQ(track.balance(), -30);
    EXPECT_TRUE(track.enabled());
    // "linked" reads YES for a track that is not linked.
    EXPECT_EQ(track.linked(), !voice->isLinked());
    // Asserted and not just expected, since the optional is dereferenced on the next line.
    ASSERT_TRUE(track.outputBus());
    EXPECT_EQ(*track.outputBus(), voice->getOutputBus());
    EXPECT_FALSE(track.outputBuses().empty());
    EXPECT_EQ(track.outputBuses()[0].value, 0u);
    // The master never solos; its pop-up lists the output layouts.
    master->setMute(true);
    EXPECT_TRUE(mixer.mute());
    EXPECT_FALSE(mixer.solo());
    ASSERT_TRUE(mixer.outputBus());
    EXPECT_EQ(*mixer.outputBus(), master->getOutputLayout());
    // The master's pop-up has one entry for each string of its layout channel, so the expected
    // count is taken from the channel and not written here as a number.
    EXPECT_EQ(mixer.outputBuses().size(), master->getOutputLayoutChannel().getNumberOfStrings());
    // Values are read on every call.
    voice->setMute(false);
    EXPECT_FALSE(track.mute());
    EXPECT_FALSE(track.locked());
    voice->lock();
    EXPECT_TRUE(track.locked());
}

// Two rows with no node behind them: the placeholder, made with no scene and id 0, and the row of
// a track that has since been deleted. Both have to answer with empty values, because a list can
// still hold such a row and draw it until its next rebuild.
TEST_F(QVAudioListModuleTest, APlaceholderAndARowOfADeletedTrackAnswerNeutrally)
{
    QVAudioNodeWrapper placeholder(nullptr, 0);
    EXPECT_EQ(placeholder.classID(), QVAudioNodeWrapper::kPlaceholder);
    QVAudioNodeWrapper row(scene, drums->getInstanceID());
    // Taken before the deletion, since the track pointer must not be used after it. The assertion
    // below then proves that the id really finds nothing.
    const std::uint32_t id = drums->getInstanceID();
    scene->deleteNodes({id}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(scene->getNode(id), nullptr);
    // The kind is still answered once the node is gone, so the row remembers it from when it was
    // made and doesn't ask the node for it.
    EXPECT_EQ(row.classID(), QVAudioNodeWrapper::kAudioTrack);
    for (const QVAudioNodeWrapper* r : {&placeholder, &row}) {
        EXPECT_EQ(r->node(), nullptr);
        EXPECT_FALSE(r->enabled());
        EXPECT_EQ(r->name(), "");
        EXPECT_EQ(r->gain(), 0.0);
        EXPECT_EQ(r->balance(), 0.0);
        EXPECT_FALSE(r->mute());
        EXPECT_FALSE(r->solo());
        EXPECT_FALSE(r->linked());
        EXPECT_FALSE(r->locked());
        EXPECT_FALSE(r->outputBus());
        EXPECT_TRUE(r->outputBuses().empty());
    }
    // Checked for the placeholder alone, as it has no scene to take a time from; the deleted
    // track's row still has one.
    EXPECT_FALSE(CMTIME_IS_VALID(placeholder.time()));
}

// Checks which values each notification makes an item read again, by counting the refreshes per
// key. Level and balance can change as time moves, so they depend on the time as well as on the
// seed; a mute depends on the seed only and is left alone when just the time changes.
TEST_F(QVAudioListModuleTest, SeedRefreshesEveryValueAndTimeTheLevelAndBalance)
{
    EXPECT_EQ(QVAudioNodeWrapper::keyPathsForValuesAffectingValueForKey("gain"),
              (std::set<std::string>{"seed", "time"}));
    EXPECT_EQ(QVAudioNodeWrapper::keyPathsForValuesAffectingValueForKey("mute"), (std::set<std::string>{"seed"}));
    install();
    // The same item is used throughout, since its counters add up from one notification to the
    // next. None of the flags sent here rebuilds the items; 0x10 would, and the counts would be
    // lost with the old item.
    QVAudioListPrototypeView* item = module->collectionView()->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->representedObject()->name(), "Voice Over");
    // 0xC: every value; 0x3 (here 0x1, which also starts the meters): level
    // and balance only.
    module->notify(0xC);
    for (const char* key : {"enabled", "name", "gain", "balance", "mute", "solo", "linked", "locked", "outputBus"})
        EXPECT_EQ(item->refreshCount(key), 1) << key;
    // A change of time alone. Level and balance go from 1 refresh to 2, while mute and name stay
    // at the 1 they got from 0xC.
    module->notify(0x2);
    EXPECT_EQ(item->refreshCount("gain"), 2);
    EXPECT_EQ(item->refreshCount("balance"), 2);
    EXPECT_EQ(item->refreshCount("mute"), 1);
    EXPECT_EQ(item->refreshCount("name"), 1);
    // The lock, link and enable flags (0x80, 0x40000, 0x8000) refresh every value.
    module->notify(0x80);
    EXPECT_EQ(item->refreshCount("locked"), 2);
    // The master's item hears them too.
    QVAudioListPrototypeView* masterItem = module->masterCollectionView()->itemAtIndex(0);
    ASSERT_NE(masterItem, nullptr);
    // Two refreshes: one from 0xC and one from 0x80. The 0x2 in between doesn't touch the mute.
    EXPECT_EQ(masterItem->refreshCount("mute"), 2);
}

// Tracks and master are kept in two separate sections with a view each, so the track section
// counts 3 items and the master's counts 1, and the master is not among the track names.
TEST_F(QVAudioListModuleTest, TheSectionsListTheTracksInSceneOrderAndTheMaster)
{
    install();
    EXPECT_EQ(shownNames(module->contentArrayController()),
              (std::vector<std::string>{"Voice Over", "Müsic Bed", "Drums"}));
    ASSERT_EQ(module->masterTracksArray().size(), 1u);
    EXPECT_EQ(module->masterTracksArray()[0]->classID(), QVAudioNodeWrapper::kMasterTrack);
    EXPECT_EQ(module->collectionView()->numberOfItems(), 3u);
    EXPECT_EQ(module->masterCollectionView()->numberOfItems(), 1u);
    // A new track shows after 0x10.
    addTrack("Ambience");
    // notify hands the flags straight to the module, so the list can be checked at once without
    // running the loop: three tracks and the new one make 4.
    module->notify(0x10);
    EXPECT_EQ(module->collectionView()->numberOfItems(), 4u);
}

// Matching looks anywhere in the name and folds both sides, so the unaccented MUSIC finds the
// accented name and the accented müs does too. Each text replaces the one before it and doesn't
// narrow its result: after "bass" has emptied the list, the empty text brings all three tracks
// back.
TEST_F(QVAudioListModuleTest, TheFilterMatchesNamesIgnoringCaseAndAccentsAndLeavesTheMaster)
{
    install();
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"over", {"Voice Over"}},
        {"MUSIC", {"Müsic Bed"}},
        {"müs", {"Müsic Bed"}},
        {"r", {"Voice Over", "Drums"}},
        {"bass", {}},
        {"", {"Voice Over", "Müsic Bed", "Drums"}},
    };
    for (const Case& c : cases) {
        // The filter takes effect at once, both in the arranged rows and in the view's items, so
        // the two are compared without running the loop. The master's section is checked each time
        // because the filter must not reach it.
        module->setFilterPredicate(c.text);
        EXPECT_EQ(shownNames(module->contentArrayController()), c.shown) << c.text;
        EXPECT_EQ(module->collectionView()->numberOfItems(), c.shown.size()) << c.text;
        EXPECT_EQ(module->masterCollectionView()->numberOfItems(), 1u) << c.text;
    }
}

// The selection lives in two places, the scene and the list's array controller, and each follows
// the other. The danger is an echo: a list that posted a change while taking over the scene's
// selection would answer every notification with another.
TEST_F(QVAudioListModuleTest, SelectionGoesBothWaysWithoutEcho)
{
    install();
    // Scene to list: no notification is posted back.
    scene->clearSelection();
    // With false as its second argument selectObject replaces the selection; the tests that want
    // to add to it pass true.
    scene->selectObject(music, false, false);
    module->notify(0x20);
    // Run before the recorder is read, so that an echo, had one been posted, would have arrived by
    // then.
    loop.runUntilIdle();
    EXPECT_EQ(module->contentArrayController().selectionIndexes(), (std::set<std::size_t>{1}));
    EXPECT_TRUE(module->collectionView()->itemAtIndex(1)->isSelected());
    EXPECT_FALSE(module->collectionView()->itemAtIndex(0)->isSelected());
    EXPECT_EQ(recorder.words & 0x20, 0u);

    // List to scene: a click selects that track alone, Command-click adds.
    QVAudioListCollectionView& view = *module->collectionView();
    view.mouseDown(click(view, 0));
    loop.runUntilIdle();
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{voice->getInstanceID()}));
    EXPECT_NE(recorder.words & 0x20, 0u);
    // Cleared so that the next check shows that the Command-click posted its own 0x20 and doesn't
    // find the bit left by the first click.
    recorder.words = 0;
    view.mouseDown(click(view, 2, ui::kCommandKeyMask));
    loop.runUntilIdle();
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{voice->getInstanceID(), drums->getInstanceID()}));
    EXPECT_EQ(module->contentArrayController().selectionIndexes(), (std::set<std::size_t>{0, 2}));
    EXPECT_NE(recorder.words & 0x20, 0u);
    // Shift-click from the anchor extends over the range.
    view.mouseDown(click(view, 1, ui::kShiftKeyMask));
    // The range is added to what is already selected. With items 0 and 2 selected, a Shift-click
    // on item 1 fills the gap and gives 0, 1 and 2, whichever of the two was the anchor.
    EXPECT_EQ(module->contentArrayController().selectionIndexes(), (std::set<std::size_t>{0, 1, 2}));
    // The master's section selects the master.
    QVAudioListCollectionView& masterView = *module->masterCollectionView();
    masterView.mouseDown(click(masterView, 0));
    // The set holds the master alone, so a click in one section also drops the three tracks
    // selected in the other.
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{master->getInstanceID()}));
}

// The right click lands on the one track that is not selected, while the other two are. The menu's
// commands act on the selection, so the clicked track has to become the whole selection before the
// menu appears.
TEST_F(QVAudioListModuleTest, ARightClickSelectsItsTrackAloneAndOneOnNoItemLeavesTheSelection)
{
    install();
    scene->clearSelection();
    scene->selectObject(voice, false, false);
    scene->selectObject(drums, true, false);
    QVAudioListCollectionView& view = *module->collectionView();
    ui::Event e = click(view, 1);
    // The helper builds a left press, so the type is changed here; place and click count are the
    // same for both buttons.
    e.type = ui::EventType::rightMouseDown;
    view.rightMouseDown(e);
    loop.runUntilIdle();
    EXPECT_EQ(view.lastContextMenu(), view.objectMenu());
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{music->getInstanceID()}));
    EXPECT_NE(recorder.words & 0x20, 0u);
    EXPECT_EQ(module->contentArrayController().selectionIndexes(), (std::set<std::size_t>{1}));
    // Below the items: the view's own menu, the selection stays.
    e.locationInWindow = view.convertToWindow({20, view.contentHeight() + 10});
    view.rightMouseDown(e);
    EXPECT_EQ(view.lastContextMenu(), view.menu());
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{music->getInstanceID()}));
}

// Follows a key from the list to the command it stands for, along two routes: first a menu item
// with that key, then the command table when there is no main menu. Keys outside the list's own
// set are passed on, and while a name is edited all of them belong to the text.
TEST_F(QVAudioListModuleTest, SpaceFAndTheFunctionKeysGoToTheCommandTableUnlessANameIsEdited)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    install();
    // The application's table: the main menu's keys reach their items' targets.
    QVCommandsController::install();
    // Hides the recorder of notifications for the rest of this test: from here on the name means
    // this list of performed commands. It accepts any command name that ends in a colon.
    struct Recorder : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name.back() == ':'; }
        bool validate(const std::string& name, ui::MenuItem*) override { return respondsToCommand(name); }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
    } recorder;
    auto menu = std::make_shared<ui::Menu>();
    const std::pair<const char*, const char*> keys[] = {
        {" ", "togglePlay:"}, {"F", "frameObject:"}, {"\x7F", "delete:"}, {"\xEF\x9C\x82", "previousFrame:"},
        {"\xEF\x9C\xAD", "pageDown:"}, {"x", "cut:"}};
    // Each item is given its target outright, so a performed command ends up in the recorder
    // without a search for a responder.
    for (const auto& [key, command] : keys)
        menu->addItem(command, command, key, 0).setTarget(&recorder);
    application.setMainMenu(menu);
    QVAudioListCollectionView& view = *module->collectionView();
    for (const auto& [key, command] : keys)
        view.keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, key, 0, key));
    // "x" is not one of the list's keys: it goes on unperformed.
    EXPECT_EQ(recorder.performed,
              (std::vector<std::string>{"togglePlay:", "frameObject:", "delete:", "previousFrame:", "pageDown:"}));
    // While a name is edited, space types.
    view.setEditingText(true);
    view.keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, " ", 0, " "));
    // Still the five commands performed before the edit began, so the space has not played
    // anything.
    EXPECT_EQ(recorder.performed.size(), 5u);
    view.setEditingText(false);
    // The menu goes first, because its item for F would otherwise stand beside the table's own
    // binding of that key. With no menu left, whatever is performed below has come from the table.
    application.setMainMenu(nullptr);

    // A key bound only in the command table (no menu item) goes down to its
    // action too.
    struct OneTarget : WGCommandsController {
        ui::Responder* targetForCommand(const WGCommand&) const override { return target; }
        ui::Responder* target = nullptr;
    } table;
    table.target = &recorder;
    table.addCommand({"\xEF\x9C\xA9", 0, "goToStart:", "", 0});
    // F stood for frameObject: in the menu and stands for frameAll: here. The different name is
    // what proves further down that the table was read.
    table.addCommand({"F", 0, "frameAll:", "", 0});
    WGCommandsController::setSharedController(&table);
    view.keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "\xEF\x9C\xA9", 0, "\xEF\x9C\xA9"));
    view.keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "F", 0, "F"));
    view.keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "g", 0, "g"));
    // Five from the menu part and two from the table. The third key, g, is not bound and adds
    // nothing.
    EXPECT_EQ(recorder.performed.size(), 7u);
    EXPECT_EQ(recorder.performed.back(), "frameAll:");
    // The table is local to this test, so the shared pointer has to be cleared before it goes out
    // of scope.
    WGCommandsController::setSharedController(nullptr);
}

// The loop's clock moves only by what advance is given, so each reading can be placed exactly
// before or after a tick. The test goes through a start, a repeated start, a tick without a mixer
// and a stop.
TEST_F(QVAudioListModuleTest, TheMetersFollowTheMixersMasterLevelsEveryFifthOfASecond)
{
    QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
    QVAudioMixer mixer(scene, 48000.0);
    ASSERT_TRUE(mixer.initMixer());
    ASSERT_TRUE(mixer.addMasterLevelObserver());
    // The mixer gives its levels out as const. The test writes into them so that the value each
    // tick should show is known beforehand.
    auto* levels = const_cast<QVLevelData*>(mixer.getMasterLevelData());
    ASSERT_NE(levels, nullptr);
    // Both stores below and both meters need this: channel 0 feeds the left meter and channel 1
    // the right.
    ASSERT_GE(levels->channels, 2u);
    install();
    module->mixer = &mixer;
    levels->levels[0].store(0.5f);
    levels->levels[1].store(0.25f);

    // Not metering until playback starts (0x1).
    loop.advance(1.0);
    EXPECT_EQ(module->peakMeterLeft().value(), 0.0);
    module->notify(0x1);
    EXPECT_TRUE(module->isMetering());
    // 0.19 seconds after the start is just short of the first tick. The next 0.02 bring the clock
    // to 0.21, past the tick at 0.2, and the meters jump to the stored levels.
    loop.advance(0.19);
    EXPECT_EQ(module->peakMeterLeft().value(), 0.0);
    loop.advance(0.02);
    EXPECT_DOUBLE_EQ(module->peakMeterLeft().value(), 0.5);
    EXPECT_DOUBLE_EQ(module->peakMeterRight().value(), 0.25);
    // Each tick reads the levels again.
    levels->levels[0].store(0.75f);
    // The clock goes from 0.21 to 0.41 and passes the tick at 0.4. The new level is taken there,
    // so the meter doesn't keep what it read first.
    loop.advance(0.2);
    EXPECT_DOUBLE_EQ(module->peakMeterLeft().value(), 0.75);
    // A second start keeps the one timer.
    module->notify(0x1);
    // Without a mixer a tick changes nothing.
    module->mixer = nullptr;
    levels->levels[0].store(0.1f);
    // The clock reaches 0.61 and passes another tick, with the level now at 0.1 but no mixer to
    // read it from. The meter keeps 0.75 and doesn't fall to zero.
    loop.advance(0.2);
    EXPECT_DOUBLE_EQ(module->peakMeterLeft().value(), 0.75);
    // Put back before the stop, so that a timer left running by mistake would have something to
    // read.
    module->mixer = &mixer;
    // Stopping (0x2) ends the timer and resets both meters.
    module->notify(0x2);
    EXPECT_FALSE(module->isMetering());
    EXPECT_EQ(module->peakMeterLeft().value(), 0.0);
    EXPECT_EQ(module->peakMeterRight().value(), 0.0);
    // Long enough for five more ticks. The stored level is 0.1 and the mixer is there again, so a
    // timer that had survived the stop would lift the meter off zero.
    loop.advance(1.0);
    EXPECT_EQ(module->peakMeterLeft().value(), 0.0);
}

// Checks the drawn colours in the rendered window and not the items' states, then the place of the
// master's section. A window is needed here because the picture is taken of a whole window.
TEST_F(QVAudioListModuleTest, ItemsDrawTheSelectionInTheActiveColourAndTheMasterAlongTheBottom)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window(application, ui::Rect(0, 0, 420, 300));
    installIn(*window.contentView());
    loop.runUntilIdle();
    scene->clearSelection();
    scene->selectObject(music, false, false);
    module->notify(0x20);
    // Reads the first three bytes of a four-byte pixel and leaves the alpha out. Window points are
    // used directly as pixel positions, with x and y cut to whole numbers.
    auto pixel = [](const ui::Image& image, const ui::Point& p) {
        const std::uint8_t* px = image.row(static_cast<int>(p.y)) + 4 * static_cast<int>(p.x);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    QVAudioListCollectionView& tracks = *module->collectionView();
    // A point of each item's background, left of its controls.
    auto background = [&](QVAudioListCollectionView& view, std::size_t i) {
        const ui::Rect f = view.frameForItemAtIndex(i);
        return view.convertToWindow({f.minX() + 3, f.maxY() - 4});
    };
    ui::Image image = ui::offscreen::renderToImage(window);
    // Writes the picture out for looking at when the environment variable is set; the checks don't
    // depend on it.
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(image, std::string(dir) + "/audio-list.png");
    EXPECT_EQ(pixel(image, background(tracks, 1)), (std::array<int, 3>{56, 64, 129}));
    const ui::Color bg = ui::SystemColor::windowBackgroundColor();
    // An unselected item shows the plain window background. Its red part stands for all three
    // channels, scaled from 0 to 1 up to 0 to 255 and rounded.
    const int grey = static_cast<int>(std::lround(bg.red * 255));
    EXPECT_EQ(pixel(image, background(tracks, 0)), (std::array<int, 3>{grey, grey, grey}));
    // Inactive, the selection is grey 80.
    QVAudioListPrototypeView::setApplicationActive(false);
    // Marks the item for drawing again, so that the second picture shows it with the state just
    // set.
    tracks.itemAtIndex(1)->setNeedsDisplay();
    image = ui::offscreen::renderToImage(window);
    QVAudioListPrototypeView::setApplicationActive(true);
    EXPECT_EQ(pixel(image, background(tracks, 1)), (std::array<int, 3>{80, 80, 80}));
    // The master's item sits in the bottom section, below every track.
    QVAudioListCollectionView& masters = *module->masterCollectionView();
    const ui::Rect masterFrame = masters.convertRectToWindow(masters.frameForItemAtIndex(0));
    // The last track's lower edge is the lowest of the three, so comparing with it covers them
    // all. Both rectangles are converted to window coordinates because the two sections are
    // different views with origins of their own.
    EXPECT_GT(masterFrame.minY(), tracks.convertRectToWindow(tracks.frameForItemAtIndex(2)).maxY());
    EXPECT_LE(masterFrame.maxY(), 300.0);
    // The window is local and is gone before the shared clean-up runs, so the view is taken out
    // while its superview still exists. Resetting the module keeps the clean-up from removing it a
    // second time.
    module->removeView();
    module.reset();
}

// Metering is started first, since stopping is worth checking only when a timer runs. After the
// removal the rows are gone from both sections, so neither keeps a row that refers to the scene.
TEST_F(QVAudioListModuleTest, RemovingTheViewStopsTheMetersAndEmptiesTheSections)
{
    install();
    module->notify(0x1);
    ASSERT_TRUE(module->isMetering());
    module->removeView();
    EXPECT_FALSE(module->isMetering());
    EXPECT_TRUE(module->contentArrayController().arrangedObjects().empty());
    EXPECT_TRUE(module->masterContentArrayController().arrangedObjects().empty());
    module.reset();
}

// The search segment is a toggle that brings the bar in and takes it away, and the master section
// gives up the room for it. Typing into the field reaches the filter with no further step.
TEST_F(QVAudioListModuleTest, TheSearchButtonBringsTheSearchBarAboveTheMasterAndTypingFiltersTheTracks)
{
    install();
    WGSegmentedControl& contents = *module->contentsControl();
    // Presses a segment 4 points in from its left edge at half its height. The rectangle is read
    // for each press.
    auto clickSegment = [&](int segment) {
        const ui::Rect r = contents.rectForSegment(segment);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = contents.convertToWindow(ui::Point{r.minX() + 4, r.minY() + r.height() / 2});
        contents.mouseDown(e);
    };
    // Hides the master track of the same name: here master is the view around the master's
    // section, which is what moves when the bar appears.
    const ui::View* master = module->masterCollectionView()->superview();
    // Remembered before the bar appears. It is the reference both for the move up by 28 points and
    // for the return to the old place at the end.
    const double masterBottom = master->frame().maxY();
    EXPECT_FALSE(module->isSearchBarShown());
    clickSegment(0);
    ASSERT_TRUE(module->isSearchBarShown());
    EXPECT_TRUE(contents.isSelectedForSegment(0));
    EXPECT_EQ(master->frame().maxY(), masterBottom - 28) << "the master section moves up for the bar";
    EXPECT_EQ(module->slideUpSearchView()->frame().minY(), master->frame().maxY());
    // One event per letter, as from a keyboard. The filter has to follow the field while it is
    // being typed in, and the three letters in capitals still find the accented name.
    for (const char* c : {"M", "U", "S"}) {
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = c;
        key.charactersIgnoringModifiers = c;
        module->searchField()->keyDown(key);
    }
    EXPECT_EQ(module->filterPredicate(), "MUS");
    EXPECT_EQ(shownNames(module->contentArrayController()), (std::vector<std::string>{"Müsic Bed"}));
    EXPECT_EQ(module->masterCollectionView()->numberOfItems(), 1u) << "the master is never filtered";
    clickSegment(1);
    // The second segment acts as a plain button: it doesn't stay pressed in after the click, and
    // it leaves the search bar where it is.
    EXPECT_FALSE(contents.isSelectedForSegment(1));
    EXPECT_TRUE(module->isSearchBarShown());
    clickSegment(0);
    EXPECT_FALSE(module->isSearchBarShown());
    // Closing the bar clears the field as well, so the next opening doesn't begin with an old
    // search text.
    EXPECT_EQ(module->searchField()->stringValue(), "");
    EXPECT_EQ(master->frame().maxY(), masterBottom);
}

// Runs every setter of a row through the same course: set, one undo step, the notification, undo,
// redo, undo. The last undo puts the track back, so each case starts from the state the set-up
// left and the cases don't depend on their order.
TEST_F(QVAudioListModuleTest, EveryRowSetterIsOneUndoStepWithItsNotification)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    // Closes the group that the set-up may have left open. Otherwise the first edit would join it
    // and the count of steps would not go up by one.
    undo.closeEventGroup();
    QVAudioNodeWrapper row(scene, voice->getInstanceID());
    const CMTime now = scene->getCurrentTime();
    auto level = [&] { return voiceLevel(now); };
    auto pan = [&] { return voicePan(now); };
    // changed has to be true after the edit and after redo, and false after undo. The notification
    // holds the flags that must be among those posted.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<bool()> changed;
        unsigned notification;
    };
    // The captures named was are taken when the table is built, before any case has run. They stay
    // right because every case ends undone. For the link, a mark that is on gives setLinked(true),
    // which unlinks, and one that is off gives setLinked(false), which links, so the mark changes
    // either way.
    const Case cases[] = {
        {"gain", [&] { row.setGain(0.5); }, [&] { return std::abs(level() - 0.5) < 1e-9; }, 0xC},
        {"balance", [&] { row.setBalance(-30); }, [&] { return std::abs(pan() + 30) < 1e-9; }, 0xC},
        {"mute", [&] { row.setMute(true); }, [&] { return voice->getMute(); }, 0xC},
        {"solo", [&] { row.setSolo(true); }, [&] { return voice->getSolo(); }, 0xC},
        {"enabled", [&] { row.setEnabled(false); }, [&] { return !voice->isEnabled(true, true); }, 0x8000},
        {"locked", [&] { row.setLocked(true); }, [&] { return voice->isLocked(true); }, 0x80},
        {"name", [&] { EXPECT_TRUE(row.setName("Narration")); }, [&] { return row.name() == "Narration"; }, 0x8},
        // "linked" YES unlinks, NO links: the track's link mark turns over.
        {"linked", [&, was = voice->isLinkOn()] { row.setLinked(was); }, [&, was = voice->isLinkOn()] {
             return voice->isLinkOn() != was;
         }, 0x40000},
        {"outputBus", [&, was = voice->getOutputBus()] { row.setOutputBus(was == 0 ? 1 : 0); },
         [&, was = voice->getOutputBus()] { return voice->getOutputBus() != was; }, 0xC},
    };
    // The undo steps named by their own texts.
    const std::pair<const char*, const char*> names[] = {
        {"enabled", "Undo Enable State Change"}, {"locked", "Undo Lock State Change"}, {"name", "Undo Name Change"},
        {"linked", "Undo Link State Change"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t steps = undo.undoCount();
        // Cleared for each case, since several of them post the same flags and a bit left from the
        // case before would hide a missing one.
        recorder.words = 0;
        c.set();
        loop.runUntilIdle();
        undo.closeEventGroup();
        ASSERT_TRUE(c.changed());
        EXPECT_EQ(undo.undoCount(), steps + 1);
        // All the expected bits have to be there; others posted along with them are allowed.
        EXPECT_EQ(recorder.words & c.notification, c.notification);
        for (const auto& [what, key] : names) {
            if (std::string(what) == c.what) {
                EXPECT_EQ(undo.undoActionName(), QVLocalizedString(key).toUTF8());
            }
        }
        undo.undo();
        EXPECT_FALSE(c.changed());
        undo.redo();
        EXPECT_TRUE(c.changed());
        undo.undo();
    }
    // An empty name is refused; the placeholder sets nothing.
    EXPECT_FALSE(row.setName("  "));
    EXPECT_EQ(row.name(), "Voice Over");
    QVAudioNodeWrapper placeholder(nullptr, 0);
    // Counted after the last undo. The placeholder has no node to change, so its setters must not
    // even open an undo step.
    const std::size_t steps = undo.undoCount();
    placeholder.setGain(0.1);
    placeholder.setMute(true);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps);
    app.setCurrentDoc(nullptr);
}

// The rows' channel edits start by recording the channel as it stands: a
// value channel is kept (and its undo brings the value back), a folder or
// nothing is not recorded.
TEST_F(QVAudioListModuleTest, BeginChannelChangeRecordsAValueChannelAndNothingElse)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    QVAudioNodeWrapper row(scene, voice->getInstanceID());
    const CMTime now = scene->getCurrentTime();
    auto level = [&] { return voiceLevel(now); };
    // Gives the level a known starting value, which the last part of the test expects back.
    voice->setVolume(1.0, now);
    struct Case {
        const char* what;
        const QVChannelBase* channel;
        bool records;
    };
    const Case cases[] = {
        {"the level channel", &voice->getLevelChannel(), true},
        {"the mute channel", &voice->getMuteChannel(), true},
        {"the track's root, a folder", voice->getRootChannel(), false},
        {"no channel", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closed before the count is taken, so that the step made by setting the level, or by the
        // case before, isn't mistaken for this one.
        undo.closeEventGroup();
        const std::size_t steps = undo.undoCount();
        row.beginChannelChange(c.channel);
        undo.closeEventGroup();
        EXPECT_EQ(undo.undoCount(), steps + (c.records ? 1u : 0u));
    }
    // The recorded level comes back on undo.
    undo.closeEventGroup();
    // An explicit group joins the recording and the edit after it into one step, so a single undo
    // covers both: the level 1.0 is recorded, 0.25 is set, and undo brings 1.0 back.
    undo.beginUndoGrouping();
    row.beginChannelChange(&voice->getLevelChannel());
    voice->setVolume(0.25, now);
    undo.endUndoGrouping();
    ASSERT_NEAR(level(), 0.25, 1e-9);
    undo.undo();
    EXPECT_NEAR(level(), 1.0, 1e-9);
    app.setCurrentDoc(nullptr);
}

// Covers the menu in three ways: the keys it shows, the state it gives each command for the
// present selection, and what happens when a command is performed through the view.
TEST_F(QVAudioListModuleTest, TheTracksMenuAnswersItsCommandsAndShowsTheKeysOfTheCommandSet)
{
    app.setCurrentDoc(doc);
    WGCommandsController& commands = WGCommandsController::sharedController();
    // The command table is shared by the whole process, so its contents are copied here and put
    // back as soon as the menu has been made.
    const std::vector<WGCommand> saved = commands.commands();
    // Added before the module is installed, because the menu takes its keys from the table when it
    // is built. The checks run after the table has been put back and still find the m, so the menu
    // keeps its own copy of the key.
    commands.addCommand({"m", ui::kControlKeyMask, "muteObjects:", "", 0});
    install();
    commands.removeAllCommands();
    for (const WGCommand& c : saved)
        commands.addCommand(c);
    QVAudioListCollectionView& view = *module->collectionView();
    ASSERT_NE(view.objectMenu(), nullptr);
    EXPECT_EQ(view.objectMenu()->items().at(0)->command(), "muteObjects:");
    EXPECT_EQ(view.objectMenu()->items().at(0)->keyEquivalent(), "m");
    // The view answers the list's commands; their states are the selection's.
    for (const char* command : {"muteObjects:", "soloObjects:", "delete:", "importFiles:"})
        EXPECT_TRUE(view.respondsToCommand(command)) << command;
    ui::MenuItem item("Solo", "soloObjects:");
    EXPECT_FALSE(view.validate("soloObjects:", &item)) << "nothing selected";
    // Importing needs no selection, so it stays available where solo is refused.
    EXPECT_TRUE(view.validate("importFiles:", &item));
    voice->setSolo(true);
    scene->selectObject(voice, false, false);
    scene->selectObject(music, true, false);
    ASSERT_TRUE(view.validate("soloObjects:", &item));
    // One of the two selected tracks is soloed and the other is not, which validation writes into
    // the item as mixed. Neither is muted, so the mute command shows off.
    EXPECT_EQ(item.state(), ui::ControlState::mixed);
    ASSERT_TRUE(view.validate("muteObjects:", &item));
    EXPECT_EQ(item.state(), ui::ControlState::off);
    // Performed through the view, the solo is the list's: the tracks alone.
    EXPECT_TRUE(view.perform("soloObjects:", nullptr));
    EXPECT_TRUE(voice->getSolo());
    EXPECT_TRUE(music->getSolo());
    EXPECT_FALSE(drums->getSolo());
    app.setCurrentDoc(nullptr);
}

// One command serves for turning on and for turning off, depending on the selection's present
// state. A mixed selection is turned on as a whole, and only one that is on throughout is turned
// off.
TEST_F(QVAudioListModuleTest, MuteAndSoloCommandsActOnTheSelectionAsOneStep)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    // Begins outside the three answers, which are -1 for mixed, 0 for off and 1 for on. The
    // function's return value says whether there is a selection to speak of at all.
    int state = 9;
    EXPECT_FALSE(module->muteState(state)) << "nothing selected";
    voice->setMute(true);
    scene->selectObject(voice, false, false);
    scene->selectObject(music, true, false);
    ASSERT_TRUE(module->muteState(state));
    EXPECT_EQ(state, -1) << "mixed";
    // The groups are closed around each command, so the single undo further down takes back
    // exactly the second mute change. Both tracks come back muted from it, which shows that they
    // were changed in one step.
    undo.closeEventGroup();
    module->muteObjects();
    undo.closeEventGroup();
    EXPECT_TRUE(voice->getMute());
    EXPECT_TRUE(music->getMute());
    EXPECT_FALSE(drums->getMute());
    module->muteState(state);
    EXPECT_EQ(state, 1);
    module->muteObjects();
    undo.closeEventGroup();
    EXPECT_FALSE(voice->getMute());
    EXPECT_FALSE(music->getMute());
    undo.undo();
    EXPECT_TRUE(voice->getMute());
    EXPECT_TRUE(music->getMute());

    // Solo: exactly the selection, then all off.
    drums->setSolo(true);
    module->soloObjects();
    EXPECT_TRUE(voice->getSolo());
    EXPECT_TRUE(music->getSolo());
    EXPECT_FALSE(drums->getSolo());
    module->soloObjects();
    EXPECT_FALSE(voice->getSolo());
    EXPECT_FALSE(music->getSolo());
    EXPECT_FALSE(drums->getSolo());
    app.setCurrentDoc(nullptr);
}

// The list gets the press first and has to tell a control from the rest of the item. On a button
// it changes the value and leaves the selection alone, which is why a track other than the pressed
// one is selected here.
TEST_F(QVAudioListModuleTest, AClickOnAnItemsButtonFlipsThatValueAsOneStepAndLeavesTheSelection)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    scene->clearSelection();
    scene->selectObject(music, false, false);
    module->notify(0x20);
    loop.runUntilIdle();
    using Control = QVAudioListPrototypeView::Control;
    // Presses the middle of a control through the list and not on the button itself, so the list's
    // way of finding the control is tested too. The item is fetched again for every press, and the
    // undo group is closed at the end so that each press counts as a step of its own.
    auto press = [&](QVAudioListCollectionView& view, std::size_t index, Control control) {
        QVAudioListPrototypeView* item = view.itemAtIndex(index);
        EXPECT_NE(item, nullptr);
        const ui::Rect r = item->rectOfControl(control);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = item->convertToWindow({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
        view.mouseDown(e);
        loop.runUntilIdle();
        undo.closeEventGroup();
    };
    QVAudioListCollectionView& view = *module->collectionView();
    struct Case {
        const char* what;
        Control control;
        std::function<bool()> on;
    };
    const Case cases[] = {
        {"enable", Control::enable, [&] { return voice->isEnabled(true, true); }},
        {"mute", Control::mute, [&] { return voice->getMute(); }},
        {"solo", Control::solo, [&] { return voice->getSolo(); }},
        {"lock", Control::lock, [&] { return voice->isLocked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases compare with the value before the press and don't expect on or off, because
        // enable starts on while the others start off.
        const bool before = c.on();
        const std::size_t steps = undo.undoCount();
        press(view, 0, c.control);
        EXPECT_NE(c.on(), before);
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one step";
        EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{music->getInstanceID()})) << "the selection stays";
        undo.undo();
        EXPECT_EQ(c.on(), before);
    }
    // The master has no solo button; its mute is the master's.
    QVAudioListCollectionView& masterView = *module->masterCollectionView();
    ASSERT_NE(masterView.itemAtIndex(0), nullptr);
    // An empty rectangle is how an item says it lacks a control. No press can land in it, so the
    // master's solo can't be reached by accident.
    EXPECT_TRUE(masterView.itemAtIndex(0)->rectOfControl(Control::solo).isEmpty());
    const bool muted = master->getMute();
    press(masterView, 0, Control::mute);
    EXPECT_NE(master->getMute(), muted);
    // Elsewhere in an item a click selects it, as before.
    view.mouseDown(click(view, 2));
    loop.runUntilIdle();
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{drums->getInstanceID()}));
    app.setCurrentDoc(nullptr);
}

// However narrow the panel, an item's dial and pan field end before the
// output-bus pop-up's separator and the level field before the first one; a
// wide item keeps its level track at 35 % of its width.
TEST_F(QVAudioListModuleTest, ThePanFieldEndsBeforeTheOutputBusAtEveryWidth)
{
    using Control = QVAudioListPrototypeView::Control;
    const struct {
        const char* what;
        double width;
        bool master;
        bool wide;
    } cases[] = {
        {"a track in the 300-point panel", 300, false, false},
        {"the master beside its meters there", 265, true, false},
        {"a wide track", 420, false, true},
        {"a wide master", 385, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVAudioListPrototypeView item(ui::Rect(0, 0, c.width, QVAudioListPrototypeView::kItemHeight), c.master);
        const ui::Rect pan = item.rectOfControl(Control::balanceScrubber);
        const ui::Rect dial = item.rectOfControl(Control::balanceDial);
        EXPECT_LE(pan.maxX(), item.rectOfSeparator(2).minX()) << "the pan field ends before the bus";
        EXPECT_LE(dial.maxX(), pan.minX());
        EXPECT_LT(item.rectOfControl(Control::gainScrubber).maxX(), item.rectOfSeparator(1).minX());
        EXPECT_LT(item.rectOfSeparator(1).maxX(), dial.minX());
        if (c.wide) {
            // The control is wider than its track by 3 points at either end, so 6 are taken off
            // before comparing. A track item 420 wide has a slider track of 420 * 0.35 = 147
            // points in a control of 153. The narrow items give up this share to make room.
            EXPECT_DOUBLE_EQ(item.rectOfControl(Control::gainSlider).width() - 6, c.width * 0.35);
        }
    }
}

// Reads what the fields paint and not what they store. The level is kept as a plain factor and
// shown in decibels, so the drawn text is where the two could come apart.
TEST_F(QVAudioListModuleTest, TheFieldsDrawInTheSmallLightFontAndTheLevelInDecibelsWithoutAUnit)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    app.setCurrentDoc(doc);
    install();
    const CMTime now = scene->getCurrentTime();
    // Five decibels as a factor, about 1.778. The field has to turn it back into 5.00.
    voice->setVolume(std::pow(10.0, 5 / 20.0), now);
    voice->setPan(-40, now);
    module->notify(0xC);
    QVAudioListPrototypeView* item = module->collectionView()->itemAtIndex(0);
    QVAudioListPrototypeView* master = module->masterCollectionView()->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(master, nullptr);
    // Draws the field into a painter that only notes what it is asked for, and keeps the texts.
    // Exactly one is expected, so a unit drawn as a second text would be noticed.
    auto drawnText = [](WGScrubber& field) {
        plexa::test::RecordingPainter painter;
        field.draw(painter, field.bounds());
        std::vector<Mark> texts;
        for (const Mark& m : painter.marks)
            if (m.kind == Mark::text)
                texts.push_back(m);
        return texts;
    };
    struct Case {
        const char* what;
        WGScrubber* field;
        std::string text;
    };
    const Case cases[] = {
        {"a track's level, five decibels up", item->gainSegmentedScrubber(), "5.00"},
        {"a track's balance", item->balanceSegmentedScrubber(), "-40"},
        {"the master's level, unity", master->gainSegmentedScrubber(), "0.00"},
        {"the master's balance", master->balanceSegmentedScrubber(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Mark> texts = drawnText(*c.field);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].characters, c.text);
        EXPECT_EQ(texts[0].attributes.font.family, WGFont::systemFontFamily());
        EXPECT_EQ(texts[0].attributes.font.size, 11);
        EXPECT_EQ(texts[0].attributes.font.weight, 300) << "light";
    }
    // The level fields read decibels back into a level between 0 and 2,
    // with or without a unit typed after them; silence shows "-inf".
    WGFormatter& decibels = *item->gainSegmentedScrubber()->formatter();
    double level = 0;
    ASSERT_TRUE(decibels.valueForString("-6.02", level));
    EXPECT_NEAR(level, 0.5, 1e-3);
    ASSERT_TRUE(decibels.valueForString("+20", level));
    EXPECT_EQ(level, 2) << "held to the loudest level";
    EXPECT_EQ(decibels.stringForValue(0), "-inf");
    EXPECT_EQ(decibels.stringForValue(2), "6.02");
    EXPECT_FALSE(item->balanceSegmentedScrubber()->formatter()) << "the balance is a plain number";
}

// Each button has one picture for off and one for on, and nothing else is drawn. A frame or a
// background would appear as a second mark in the painter and fail the count.
TEST_F(QVAudioListModuleTest, TheButtonsShowTheirPicturesOffAndTheAlternatePicturesOnWithNoGround)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    app.setCurrentDoc(doc);
    install();
    QVAudioListPrototypeView* item = module->collectionView()->itemAtIndex(0);
    QVAudioListPrototypeView* master = module->masterCollectionView()->itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(master, nullptr);
    struct Case {
        const char* what;
        WGButton* button;
        const char* off;
        const char* on;
    };
    // The link pair looks reversed because the row's linked value is on for a track that is not
    // linked. The off state therefore carries the picture of a closed link.
    const Case cases[] = {
        {"mute", item->muteButton(), "M_LayersList_Mute-Off", "M_LayersList_Mute-On"},
        {"solo", item->soloButton(), "M_AudioList_Solo-Off", "M_AudioList_Solo-On"},
        {"link: linked off, unlinked on", item->linkButton(), "M_LayersList_Linked-On", "M_LayersList_Linked-Off"},
        {"lock", item->lockButton(), "M_LayersList_Lock-Unlocked", "M_LayersList_Lock-On"},
        {"the master's mute", master->muteButton(), "M_LayersList_Mute-Off", "M_LayersList_Mute-On"},
        {"the master's link", master->linkButton(), "M_LayersList_Linked-On", "M_LayersList_Linked-Off"},
        {"the master's lock", master->lockButton(), "M_LayersList_Lock-Unlocked", "M_LayersList_Lock-On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.button, nullptr);
        const ui::Image off = KWImageForResource(c.off);
        const ui::Image on = KWImageForResource(c.on);
        ASSERT_FALSE(off.isNull());
        ASSERT_FALSE(on.isNull());
        EXPECT_EQ(off.size(), (ui::Size{16, 16}));
        // If both names gave the same picture, the comparisons below would pass with the two
        // exchanged.
        EXPECT_FALSE(off == on);
        EXPECT_EQ(c.button->buttonType(), WGButton::Type::toggle);
        EXPECT_EQ(c.button->highlightsBy(), WGButton::kContentsCellMask);
        EXPECT_TRUE(c.button->image() == off);
        EXPECT_TRUE(c.button->alternateImage() == on);
        // Whatever the state, the picture alone is drawn, whole in the button.
        for (int state : {WGButton::kOffState, WGButton::kOnState}) {
            c.button->setState(state);
            plexa::test::RecordingPainter painter;
            c.button->draw(painter, c.button->bounds());
            ASSERT_EQ(painter.marks.size(), 1u) << "state " << state;
            EXPECT_EQ(painter.marks[0].kind, Mark::image);
            EXPECT_EQ(painter.marks[0].bounds, c.button->bounds());
        }
    }
    EXPECT_EQ(master->soloButton(), nullptr);
}

// Goes through the item's controls as real views: where they stand, that they show the track's
// values, that each one's own action edits the track in one step, and that the master's item
// offers the same through the module's accessors.
TEST_F(QVAudioListModuleTest, EachItemsControlsAreItsSubviewsShowingTheRowAndEditingItThroughTheirActions)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    const CMTime now = scene->getCurrentTime();
    auto level = [&] { return voiceLevel(now); };
    auto pan = [&] { return voicePan(now); };
    QVAudioListCollectionView& view = *module->collectionView();
    QVAudioListPrototypeView* item = view.itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->representedObject()->nodeID(), voice->getInstanceID());
    using Control = QVAudioListPrototypeView::Control;
    // Every control is a subview standing where the item places it.
    for (Control c : {Control::enable, Control::mute, Control::solo, Control::link, Control::lock, Control::gainSlider,
                      Control::gainScrubber, Control::balanceDial, Control::balanceScrubber, Control::outputBus}) {
        SCOPED_TRACE(static_cast<int>(c));
        ui::View* control = item->viewOfControl(c);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->superview(), item);
        EXPECT_EQ(control->frame(), item->rectOfControl(c));
        EXPECT_FALSE(control->isHidden());
    }
    EXPECT_EQ(item->viewOfControl(Control::none), nullptr);
    for (WGBox* sep : {item->verticalSep1(), item->verticalSep2()}) {
        ASSERT_NE(sep, nullptr);
        EXPECT_EQ(sep->superview(), item);
        EXPECT_EQ(sep->frame().width(), 1.0) << "a line";
        EXPECT_EQ(sep->boxType(), WGBox::kBoxCustom);
        EXPECT_EQ(sep->borderType(), WGBox::kLineBorder);
    }
    EXPECT_LT(item->verticalSep1()->frame().minX(), item->rectOfControl(Control::balanceDial).minX());
    EXPECT_GT(item->verticalSep1()->frame().minX(), item->rectOfControl(Control::gainScrubber).maxX());
    EXPECT_LT(item->verticalSep2()->frame().minX(), item->rectOfControl(Control::outputBus).minX());
    // The 3 points allow for the margin between the slider's control and its track: a label may
    // reach into that margin, but not as far as the track.
    EXPECT_LT(item->minimumGainImage()->frame().maxX(), item->rectOfControl(Control::gainSlider).minX() + 3);
    EXPECT_GT(item->maximumGainImage()->frame().minX(), item->rectOfControl(Control::gainSlider).maxX() - 3);
    EXPECT_LT(item->maximumGainImage()->frame().maxX(), item->rectOfControl(Control::gainScrubber).minX() + 1);

    // The controls follow the track: changed behind the list's back, they
    // show the new values once the list hears of the change.
    voice->setVolume(0.5, now);
    voice->setPan(-40, now);
    voice->setMute(true);
    module->notify(0xC);
    EXPECT_EQ(item->gainSlider()->doubleValue(), 0.5);
    EXPECT_EQ(item->gainSegmentedScrubber()->objectValue(), std::optional<double>(0.5)) << "the level itself";
    EXPECT_EQ(item->gainSegmentedScrubber()->stringValue(), "-6.02") << "shown in decibels";
    EXPECT_EQ(item->balanceSegmentedScrubber()->doubleValue(), -40);
    EXPECT_EQ(item->balanceDial()->doubleValue(), QVAudioBalanceTransformer::transformedValue(-40.0));
    EXPECT_EQ(item->muteButton()->state(), WGButton::kOnState);
    EXPECT_EQ(item->linkButton()->state(), item->representedObject()->linked() ? 1 : 0);
    EXPECT_EQ(item->outputBusPopUpButton()->numberOfItems(), 7);
    EXPECT_EQ(item->outputBusPopUpButton()->titleOfSelectedItem(), "Stereo");
    voice->setVolume(0, now);
    // These flags refresh level and balance only, which is enough to bring the silence into the
    // field.
    module->notify(0x3);
    EXPECT_EQ(item->gainSegmentedScrubber()->stringValue(), "-inf") << "silence has no decibels";
    // Back to unity, centre and unmuted, with the group closed. Each case below asserts first that
    // its change has not yet happened, and this is the state it relies on.
    voice->setVolume(1, now);
    voice->setPan(0, now);
    voice->setMute(false);
    module->notify(0xC);
    loop.runUntilIdle();
    undo.closeEventGroup();

    // Each control's own action edits the track as one step.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> changed;
        std::uint32_t notification;
    };
    const Case cases[] = {
        {"the enable box", [&] { item->enabledCheckbox()->performClick(); },
         [&] { return !voice->isEnabled(true, true); }, 0x8000},
        {"the mute button", [&] { item->muteButton()->performClick(); }, [&] { return voice->getMute(); }, 0xC},
        {"the solo button", [&] { item->soloButton()->performClick(); }, [&] { return voice->getSolo(); }, 0xC},
        {"the lock button", [&] { item->lockButton()->performClick(); }, [&] { return voice->isLocked(true); }, 0x80},
        {"the level slider",
         [&] {
             // Setting the value only moves the knob. It is the action sent after it that edits
             // the track, as it would be after a move by the user.
             item->gainSlider()->setDoubleValue(1.5);
             item->gainSlider()->sendAction();
         },
         [&] { return std::abs(level() - 1.5) < 1e-9; }, 0xC},
        {"the level field, a level typed in decibels",
         [&] {
             double typed = 0;
             // The text is read by the field's own formatter and entered as a level, so -6 becomes
             // about 0.501. The assertion leaves only this small function when it fails; the case
             // then fails at the check for the change.
             ASSERT_TRUE(item->gainSegmentedScrubber()->formatter()->valueForString("-6", typed));
             item->gainSegmentedScrubber()->enterValue(typed);
         },
         [&] { return std::abs(level() - std::pow(10.0, -6 / 20.0)) < 1e-9; }, 0xC},
        {"the dial",
         [&] {
             item->balanceDial()->setDoubleValue(45);
             item->balanceDial()->sendAction();
         },
         [&] { return std::abs(pan() - QVAudioBalanceTransformer::reverseTransformedValue(45.0)) < 1e-9; }, 0xC},
        {"the balance field", [&] { item->balanceSegmentedScrubber()->enterValue(-30); },
         [&] { return std::abs(pan() + 30) < 1e-9; }, 0xC},
        {"the output-bus pop-up",
         [&] {
             // The entries stand in the order of the bus numbers, so the entry at index 2 is bus
             // 2.
             item->outputBusPopUpButton()->selectItemAtIndex(2);
             item->outputBusPopUpButton()->sendAction();
         },
         [&] { return voice->getOutputBus() == 2; }, 0xC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.changed());
        const std::size_t steps = undo.undoCount();
        recorder.words = 0;
        c.act();
        loop.runUntilIdle();
        undo.closeEventGroup();
        EXPECT_TRUE(c.changed());
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one step";
        // No group may stay open after a control's action, or the next edit would join this one.
        EXPECT_EQ(undo.groupingLevel(), 0);
        EXPECT_EQ(recorder.words & c.notification, c.notification);
        undo.undo();
        loop.runUntilIdle();
        EXPECT_FALSE(c.changed()) << "undone";
    }
    // A control set to the value it shows leaves nothing to undo.
    const std::size_t steps = undo.undoCount();
    item->balanceSegmentedScrubber()->enterValue(0);
    item->gainSlider()->setDoubleValue(1);
    item->gainSlider()->sendAction();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps);

    // The master's item: its controls, no solo button, and a mute of its own.
    QVAudioListPrototypeView* masterItem = module->masterPrototypeView();
    ASSERT_NE(masterItem, nullptr);
    EXPECT_EQ(masterItem, module->masterCollectionView()->itemAtIndex(0));
    EXPECT_EQ(masterItem->soloButton(), nullptr);
    EXPECT_EQ(masterItem->viewOfControl(Control::solo), nullptr);
    EXPECT_EQ(module->masterEnabledCheckbox(), masterItem->enabledCheckbox());
    EXPECT_EQ(module->masterGainSlider(), masterItem->gainSlider());
    EXPECT_EQ(module->masterGainSegmentedScrubber(), masterItem->gainSegmentedScrubber());
    EXPECT_EQ(module->masterMinimumGainImage(), masterItem->minimumGainImage());
    EXPECT_EQ(module->masterMaximumGainImage(), masterItem->maximumGainImage());
    EXPECT_EQ(module->masterBalanceDial(), masterItem->balanceDial());
    EXPECT_EQ(module->masterBalanceSegmentedScrubber(), masterItem->balanceSegmentedScrubber());
    EXPECT_EQ(module->masterLinkButton(), masterItem->linkButton());
    EXPECT_EQ(module->masterLockButton(), masterItem->lockButton());
    EXPECT_EQ(module->masterOutputBusPopUpButton(), masterItem->outputBusPopUpButton());
    EXPECT_EQ(module->masterVerticalSep1(), masterItem->verticalSep1());
    EXPECT_EQ(module->masterVerticalSep2(), masterItem->verticalSep2());
    // The name field exists only during an edit, so outside one there is none to hand out.
    EXPECT_EQ(module->masterNameTextField(), nullptr) << "no name edited";
    ASSERT_NE(module->masterMuteButton(), nullptr);
    const bool muted = master->getMute();
    module->masterMuteButton()->performClick();
    EXPECT_NE(master->getMute(), muted);
    undo.closeEventGroup();
    undo.undo();
    EXPECT_EQ(master->getMute(), muted);
    app.setCurrentDoc(nullptr);
}

// A drag sends many changes and has to leave one undo step. The undo group is closed after every
// single event, as at the end of a turn of the loop, so a drag that relied on one event group
// would break into several steps here.
TEST_F(QVAudioListModuleTest, DraggingTheLevelTheDialOrAFieldIsOneUndoStepThatPostsItsChange)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    const CMTime now = scene->getCurrentTime();
    auto level = [&] { return voiceLevel(now); };
    auto pan = [&] { return voicePan(now); };
    QVAudioListCollectionView& view = *module->collectionView();
    QVAudioListPrototypeView* item = view.itemAtIndex(0);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->representedObject()->nodeID(), voice->getInstanceID());
    using Control = QVAudioListPrototypeView::Control;
    auto mouse = [&](ui::EventType type, ui::Point inItem, ui::ModifierFlags modifiers) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.modifierFlags = modifiers;
        // Through the list: the item may be replaced during the drag.
        const ui::Rect frame = view.frameForItemAtIndex(0);
        e.locationInWindow = view.convertToWindow({frame.minX() + inItem.x, frame.minY() + inItem.y});
        return e;
    };
    // A point of the control: a fraction of its width across, halfway down.
    auto at = [&](Control control, double across) {
        const ui::Rect r = item->rectOfControl(control);
        return ui::Point{r.minX() + across * r.width(), r.minY() + r.height() / 2};
    };
    const ui::Rect slider = item->rectOfControl(Control::gainSlider);
    // The slider's track lies 3 points inside the control at both ends.
    auto onTrack = [&](double fraction) {
        return ui::Point{slider.minX() + 3 + fraction * (slider.width() - 6), slider.minY() + slider.height() / 2};
    };
    const ui::Rect dial = item->rectOfControl(Control::balanceDial);
    const ui::Point centre{dial.minX() + dial.width() / 2, dial.minY() + dial.height() / 2};
    struct Case {
        const char* what;
        double level, balance; // before the drag
        ui::Point press;
        std::vector<ui::Point> moves; // the last one is where the button comes up
        ui::ModifierFlags modifiers;
        double expectedLevel, expectedBalance;
    };
    const ui::Point field = at(Control::gainScrubber, 0.5);
    const ui::Point balanceField = at(Control::balanceScrubber, 0.5);
    auto right = [](ui::Point p, double dx) { return ui::Point{p.x + dx, p.y}; };
    // The fields move one step for every 4 points, counted in whole steps: 13 points make 3
    // decibels. Shift makes a step ten, so -8 points are -20 decibels, a level of 0.1; Alt makes
    // it a tenth, so 20 points are 0.5. From silence counting begins at -60, and 8 points lead to
    // -58. On the balance field 41 points make 10, while 80 plus three Shift steps would be 110
    // and stops at 100.
    const Case cases[] = {
        {"the slider jumps to the press and follows", 1, 0, onTrack(0), {onTrack(0.5), onTrack(0.75)}, 0, 1.5, 0},
        {"the slider stops at its ends", 1, 0, onTrack(0.5), {right(onTrack(1), 40)}, 0, 2, 0},
        {"the level field: one decibel a step", 1, 0, field, {right(field, 5), right(field, 13)}, 0,
         std::pow(10.0, 3 / 20.0), 0},
        {"the level field with Shift: ten a step", 1, 0, field, {right(field, -8)}, ui::kShiftKeyMask, 0.1, 0},
        {"the level field with Alt: a tenth a step", 1, 0, field, {right(field, 20)}, ui::kOptionKeyMask,
         std::pow(10.0, 0.5 / 20.0), 0},
        {"the level field from silence starts low", 0, 0, field, {right(field, 8)}, 0, std::pow(10.0, -58 / 20.0), 0},
        {"the dial: right is 90, left is -90", 1, 0, right(centre, 6), {right(centre, -6)}, 0, 1, -90},
        {"the balance field", 1, 0, balanceField, {right(balanceField, 41)}, 0, 1, 10},
        {"the balance field with Shift stops at its end", 1, 80, balanceField, {right(balanceField, 12)},
         ui::kShiftKeyMask, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting values are set directly and the group is closed before the steps are
        // counted, so this preparation is not part of the drag's step.
        voice->setVolume(c.level, now);
        voice->setPan(c.balance, now);
        loop.runUntilIdle();
        undo.closeEventGroup();
        const std::size_t steps = undo.undoCount();
        recorder.words = 0;
        view.mouseDown(mouse(ui::EventType::leftMouseDown, c.press, c.modifiers));
        loop.runUntilIdle();
        undo.closeEventGroup();
        ASSERT_NE(view.trackedItem(), nullptr) << "a drag is under way";
        // The last place is left to the release below. A release somewhere new has to count as a
        // move too, or the value would stop at the place before.
        for (std::size_t i = 0; i + 1 < c.moves.size(); ++i) {
            view.mouseDragged(mouse(ui::EventType::leftMouseDragged, c.moves[i], c.modifiers));
            loop.runUntilIdle();
            undo.closeEventGroup();
        }
        view.mouseUp(mouse(ui::EventType::leftMouseUp, c.moves.back(), c.modifiers));
        loop.runUntilIdle();
        undo.closeEventGroup();
        EXPECT_EQ(view.trackedItem(), nullptr);
        EXPECT_NEAR(level(), c.expectedLevel, 1e-9);
        EXPECT_NEAR(pan(), c.expectedBalance, 1e-9);
        EXPECT_EQ(undo.undoCount(), steps + 1) << "the whole drag is one step";
        EXPECT_EQ(recorder.words & 0xC, 0xCu);
        EXPECT_TRUE(sceneSelection().empty()) << "a drag on a control selects nothing";
        undo.undo();
        EXPECT_NEAR(level(), c.level, 1e-9);
        EXPECT_NEAR(pan(), c.balance, 1e-9);
        // Redo brings the whole drag back at once, and the undo after it leaves the track as it
        // was for the next case.
        undo.redo();
        EXPECT_NEAR(level(), c.expectedLevel, 1e-9);
        undo.undo();
    }
    // A field pressed and let go where it was changes nothing and leaves no step.
    const std::size_t steps = undo.undoCount();
    view.mouseDown(mouse(ui::EventType::leftMouseDown, field, 0));
    // Two points are less than the 4 that make a step, so the value never changed and the press
    // must not leave an empty step.
    view.mouseUp(mouse(ui::EventType::leftMouseUp, right(field, 2), 0));
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps);
    // A rebuild of the list in the middle of a drag: the drag goes on to
    // the same track and is still one step.
    voice->setVolume(1, now);
    undo.closeEventGroup();
    view.mouseDown(mouse(ui::EventType::leftMouseDown, onTrack(0.25), 0));
    // Sent between the press and the first move, so the view that was pressed is replaced while
    // the button is down. The drag has to hold on to the track and find the new item; ending at
    // 0.75 of the slider still gives 1.5.
    module->notify(0x10);
    EXPECT_NE(view.itemAtIndex(0), item) << "the items were made again";
    view.mouseDragged(mouse(ui::EventType::leftMouseDragged, onTrack(0.5), 0));
    view.mouseUp(mouse(ui::EventType::leftMouseUp, onTrack(0.75), 0));
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_NEAR(level(), 1.5, 1e-9);
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.groupingLevel(), 0) << "no group left open";
    app.setCurrentDoc(nullptr);
}

// The pop-up's menu is driven by hand: chosen gives the entry and closed ends it, in the order a
// real menu would. What counts is the undo stack, where a new bus is one step and a choice that
// changes nothing is none.
TEST_F(QVAudioListModuleTest, TheOutputBusPopUpOffersTheTracksBusesAndAChoiceIsOneStep)
{
    app.setCurrentDoc(doc);
    install();
    rt::UndoManager& undo = *document->undoManager();
    QVAudioListCollectionView& view = *module->collectionView();
    using Control = QVAudioListPrototypeView::Control;
    // Presses the middle of the pop-up and returns the menu the item has opened. The item lets go
    // of it when it closes, so the pointer is good only until then and each round asks for a new
    // one.
    auto pressBus = [&](QVAudioListCollectionView& v) {
        QVAudioListPrototypeView* item = v.itemAtIndex(0);
        EXPECT_NE(item, nullptr);
        const ui::Rect r = item->rectOfControl(Control::outputBus);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = item->convertToWindow({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
        v.mouseDown(e);
        return item->outputBusMenu();
    };
    undo.closeEventGroup();
    ui::Menu* menu = pressBus(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isOpen());
    // Stereo, the five single speakers and the two surrounds' names.
    ASSERT_EQ(menu->items().size(), 7u);
    EXPECT_EQ(menu->items()[0]->title(), "Stereo");
    EXPECT_EQ(menu->items()[0]->state(), ui::ControlState::on) << "the track's own bus";
    EXPECT_TRUE(sceneSelection().empty());
    const std::size_t steps = undo.undoCount();
    recorder.words = 0;
    // Entry 3 is bus 3, as the entries follow the bus numbers.
    menu->chosen(menu->items()[3].get());
    menu->closed();
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(voice->getOutputBus(), 3);
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(recorder.words & 0xC, 0xCu);
    EXPECT_EQ(view.itemAtIndex(0)->outputBusMenu(), nullptr) << "let go once closed";
    undo.undo();
    EXPECT_EQ(voice->getOutputBus(), 0);
    // Closed without a choice, or the same bus chosen: nothing to undo.
    menu = pressBus(view);
    ASSERT_NE(menu, nullptr);
    // The bus that is already set. The count is compared with the one taken before the first
    // choice, since that one has been undone.
    menu->chosen(menu->items()[0].get());
    menu->closed();
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps);
    // The master offers its output layouts.
    menu = pressBus(*module->masterCollectionView());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 2u);
    menu->chosen(menu->items()[1].get());
    menu->closed();
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(master->getOutputLayout(), 1);
    undo.undo();
    EXPECT_EQ(master->getOutputLayout(), 0);
    app.setCurrentDoc(nullptr);
}

// Follows a drag through the track view: where a point would drop, the placeholder that comes and
// goes with the drag, the highlight, and the drop itself. The placeholder is added only when the
// view shows a single item, so the list is filtered down to one halfway through.
TEST_F(QVAudioListModuleTest, ADragOverTheTrackViewIsPlacedByItemAndAOneTrackViewGetsAnInvisiblePlaceholder)
{
    app.setCurrentDoc(doc);
    install();
    QVAudioListCollectionView& view = *module->collectionView();
    ASSERT_EQ(view.numberOfItems(), 3u);
    // Where a drop lands: the upper quarter of an item before it, the middle
    // on it, the lower quarter before the next; below the items, the end.
    using Drop = QVAudioListCollectionView::ProposedDrop;
    const ui::Rect second = view.frameForItemAtIndex(1);
    struct Case {
        double y;
        Drop drop;
    };
    // The number is the place and the flag says onto instead of before. Two points below the
    // second item's top mean before it, place 1; two above its bottom mean before the next, place
    // 2; below all three items it is place 3.
    const Case cases[] = {
        {second.minY() + 2, {1, false}},
        {second.minY() + second.height() / 2, {1, true}},
        {second.maxY() - 2, {2, false}},
        {view.contentHeight() + 10, {3, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(view.proposedDropAt({40, c.y}), c.drop);
    }
    EXPECT_TRUE(module->masterCollectionView()->registeredDraggedTypes().empty()) << "the master takes no drops";

    // A paste list of the voice track, as dragged from the list.
    rt::Pasteboard board("audio-list-drag");
    {
        // The list exists only inside this block. What the drag carries afterwards is the
        // pasteboard's contents, as it would be with a drag from elsewhere.
        QVPasteList list;
        list.append(voice->getPasteEntry(voice->getRootChannel()));
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.sourceOperationMask = ui::kDragOperationCopy;
    const ui::Rect first = view.frameForItemAtIndex(0);
    info.locationInWindow = view.convertToWindow({40, first.minY() + first.height() / 2});
    // Three items: no placeholder.
    view.draggingEntered(info);
    EXPECT_EQ(module->placeholderAudioNode(), nullptr);
    view.draggingExited(info);

    // Filtered down to one item: a hidden placeholder after it while the
    // drag is over the view. Below the one track the drop goes after it,
    // the track the view shows (not the scene's second track), with the
    // line under it.
    module->setFilterPredicate("drums");
    loop.runUntilIdle();
    ASSERT_EQ(view.numberOfItems(), 1u);
    // Worked out while the view holds one item. Entering adds the placeholder and makes the
    // contents taller, but the pointer stays where it was.
    info.locationInWindow = view.convertToWindow({40, view.contentHeight() + 10});
    const ui::DragOperation operation = view.draggingEntered(info);
    ASSERT_NE(module->placeholderAudioNode(), nullptr);
    EXPECT_EQ(module->placeholderAudioNode()->classID(), QVAudioNodeWrapper::kPlaceholder);
    ASSERT_EQ(view.numberOfItems(), 2u);
    EXPECT_TRUE(view.itemAtIndex(1)->isHidden());
    EXPECT_TRUE(module->contentArrayController().selectionIndexes().empty()) << "the placeholder is not selected";
    EXPECT_EQ(view.proposedDropAt(view.convertFromWindow(info.locationInWindow)), (Drop{1, false}));
    ASSERT_NE(operation, ui::kDragOperationNone) << "the voice is taken after the drums";
    EXPECT_EQ(view.dropHighlight(), (Drop{1, false}));
    EXPECT_EQ(view.itemAtIndex(0)->dropHighlight(), QVAudioListPrototypeView::DropHighlight::lineBelow);
    QVDropTargetInfo record;
    // Place 1 in the filtered view is after item 0, the drums. Counted in the scene's list it
    // would be after the voice track.
    module->createDropInfo(record, ui::kDragOperationCopy, 1, false);
    EXPECT_EQ(record.reference, drums);
    EXPECT_EQ(record.dropLocation, 3u);
    // Onto the drums: refused, so nothing is highlighted.
    const ui::Rect only = view.frameForItemAtIndex(0);
    info.locationInWindow = view.convertToWindow({40, only.minY() + only.height() / 2});
    // The drag is answered anew at every move: here the place is onto the item, which is refused,
    // and the highlight of the place before has to go as well.
    EXPECT_EQ(view.draggingUpdated(info), ui::kDragOperationNone);
    EXPECT_EQ(view.dropHighlight().index, -1);
    EXPECT_EQ(view.itemAtIndex(0)->dropHighlight(), QVAudioListPrototypeView::DropHighlight::none);
    view.draggingExited(info);
    EXPECT_EQ(module->placeholderAudioNode(), nullptr);
    EXPECT_EQ(view.numberOfItems(), 1u);
    EXPECT_EQ(view.dropHighlight().index, -1);
    EXPECT_EQ(view.itemAtIndex(0)->dropHighlight(), QVAudioListPrototypeView::DropHighlight::none);
    // Entered again and dropped below the drums: the drop is made, the
    // placeholder gone before it.
    info.locationInWindow = view.convertToWindow({40, view.contentHeight() + 10});
    view.draggingEntered(info);
    ASSERT_NE(module->placeholderAudioNode(), nullptr);
    // The drop ends the drag without an exit, so the placeholder has to be taken out here too.
    EXPECT_TRUE(view.performDragOperation(info));
    loop.runUntilIdle();
    EXPECT_EQ(module->placeholderAudioNode(), nullptr);
    EXPECT_EQ(view.dropHighlight().index, -1);
    app.setCurrentDoc(nullptr);
}

// The drop record of each place in the track view: before an item (after
// the one above it, or first under the first item's parent), before
// nothing, onto an item, onto nothing; always the source-list flags 84 and
// no destination channel.
TEST_F(QVAudioListModuleTest, TheDropRecordOfEachPlaceInTheTrackView)
{
    app.setCurrentDoc(doc);
    install();
    const auto& items = module->contentArrayController().arrangedObjects();
    ASSERT_EQ(items.size(), 3u);
    QVSceneNode* first = items[0]->node();
    QVSceneNode* second = items[1]->node();
    // The table below asks both nodes for their parents, so they have to exist.
    ASSERT_TRUE(first && second);
    struct Case {
        const char* what;
        long index;
        bool on;
        QVObjectManipulator* target;
        QVSceneNode* after;
        QVSceneNode* parent;
        std::uint32_t location;
    };
    // Before item 2 is recorded as after item 1, with location 3. Item 0 has none above it, so the
    // record names just the parent, with location 2. Onto an item gives the item as target with
    // location 1, and an index of -1 leaves node and parent empty.
    const Case cases[] = {
        {"before item 2", 2, false, nullptr, second, second->getParent(), 3},
        {"before item 0", 0, false, nullptr, nullptr, first->getParent(), 2},
        {"before nothing", -1, false, nullptr, nullptr, nullptr, 0},
        {"onto item 1", 1, true, second, nullptr, second->getParent(), 1},
        {"onto nothing", -1, true, nullptr, nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDropTargetInfo record;
        module->createDropInfo(record, ui::kDragOperationCopy, c.index, c.on);
        EXPECT_EQ(record.scene, scene);
        EXPECT_EQ(record.target, c.target);
        // The expected node is converted to the record's pointer type first, so that the two are
        // compared as the same kind of pointer; a null stays null.
        EXPECT_EQ(record.reference, static_cast<QVObjectManipulator*>(c.after));
        EXPECT_EQ(record.parent, c.parent);
        EXPECT_EQ(record.dropLocation, c.location);
        EXPECT_EQ(record.targetKinds, 84u);
        EXPECT_EQ(record.channel, nullptr);
        EXPECT_FALSE(record.replace);
    }
    app.setCurrentDoc(nullptr);
}

// A press may be a click or the start of a drag, and only the distance decides. Until the pointer
// has gone 4 points no session exists, so a slightly shaky click still just selects.
TEST_F(QVAudioListModuleTest, DraggingATrackItemOutWritesItsTrackAsAPasteListAndTheMasterStays)
{
    app.setCurrentDoc(doc);
    install();
    QVAudioListCollectionView& view = *module->collectionView();
    auto mouse = [&](QVAudioListCollectionView& v, ui::EventType type, std::size_t item, double dx) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        const ui::Rect frame = v.frameForItemAtIndex(item);
        // On the item's name: no control there.
        e.locationInWindow = v.convertToWindow({frame.minX() + 40 + dx, frame.minY() + 10});
        return e;
    };
    view.mouseDown(mouse(view, ui::EventType::leftMouseDown, 1, 0));
    view.mouseDragged(mouse(view, ui::EventType::leftMouseDragged, 1, 2));
    EXPECT_EQ(view.dragSession(), nullptr) << "not yet: under 4 points";
    view.mouseDragged(mouse(view, ui::EventType::leftMouseDragged, 1, 6));
    ASSERT_NE(view.dragSession(), nullptr);
    // Read back from the shared drag pasteboard, as a receiver would do it. The press has selected
    // the item, so the list holds that one track.
    std::unique_ptr<QVPasteList> dragged = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->size(), 1u) << "the selected track";
    EXPECT_EQ(sceneSelection(), (std::set<std::uint64_t>{music->getInstanceID()}));
    view.dragSession()->cancel();
    // The view lets go of its session once the end of the drag has come through the loop, so the
    // loop is run before that is checked.
    loop.runUntilIdle();
    EXPECT_EQ(view.dragSession(), nullptr) << "let go once ended";
    // The master's item does not drag.
    QVAudioListCollectionView& masterView = *module->masterCollectionView();
    EXPECT_FALSE(module->canDragItems(masterView));
    masterView.mouseDown(mouse(masterView, ui::EventType::leftMouseDown, 0, 0));
    // Twenty points are well past the distance that starts a drag, so it is the master's section
    // that refuses and not the threshold.
    masterView.mouseDragged(mouse(masterView, ui::EventType::leftMouseDragged, 0, 20));
    EXPECT_EQ(masterView.dragSession(), nullptr);
    app.setCurrentDoc(nullptr);
}

// A command can have a second action for when its key comes up. It goes first to the target of the
// command's menu item, and only when there is no menu item is the chain of responders searched,
// starting at the view.
TEST_F(QVAudioListModuleTest, SpaceComingUpSendsItsCommandsUpActionWithTheTagToTheMenuTargetOrAlongTheChain)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    install();
    struct Recorder : ui::Responder {
        bool refuse = false;
        bool respondsToCommand(const std::string& name) const override { return name == "togglePlayUp:"; }
        // Notes the item that validation is shown. The test reads from it that the item carries
        // the up action and the tag, and not the menu item's own command.
        bool validate(const std::string& name, ui::MenuItem* item) override
        {
            validatedTag = item ? item->tag() : -1;
            validatedCommand = item ? item->command() : std::string();
            return !refuse && respondsToCommand(name);
        }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
        long validatedTag = -1;
        std::string validatedCommand;
    } menuTarget;
    // The command table binds space with an up action, tag 7.
    WGCommandsController table;
    // The fields are key, modifiers, action, up action and tag. The second entry is there to show
    // that being bound is not enough: x has an up action too, but it isn't one of the list's keys.
    table.addCommand({" ", 0, "togglePlay:", "togglePlayUp:", 7});
    table.addCommand({"x", 0, "cut:", "cutUp:", 0});
    WGCommandsController::setSharedController(&table);
    std::vector<std::string> alongTheChain;
    // The pane is the list's surrounding view, so it is found by going up the chain from the list.
    // The sender is noted to show which command arrived.
    pane->addCommand("togglePlayUp:", [&](void* sender) {
        alongTheChain.push_back(sender ? static_cast<ui::MenuItem*>(sender)->command() : std::string());
    });
    QVAudioListCollectionView& view = *module->collectionView();
    auto up = [&](const char* key) { view.keyUp(ui::offscreen::keyEvent(ui::EventType::keyUp, key, 0, key)); };

    // The command's menu item has a target: it takes the up action, the
    // stand-in item carrying that action and the command's tag.
    auto menu = std::make_shared<ui::Menu>();
    ui::MenuItem& play = menu->addItem("Play", "togglePlay:", " ", 0);
    play.setTag(7);
    play.setTarget(&menuTarget);
    application.setMainMenu(menu);
    up(" ");
    EXPECT_EQ(menuTarget.performed, (std::vector<std::string>{"togglePlayUp:"}));
    EXPECT_EQ(menuTarget.validatedTag, 7);
    EXPECT_EQ(menuTarget.validatedCommand, "togglePlayUp:");
    EXPECT_TRUE(alongTheChain.empty());
    // Refused by its validation: nothing performs (and the key goes on).
    menuTarget.refuse = true;
    up(" ");
    EXPECT_EQ(menuTarget.performed.size(), 1u);
    EXPECT_TRUE(alongTheChain.empty());
    menuTarget.refuse = false;
    // While a name is edited space is typed: no up action.
    view.setEditingText(true);
    up(" ");
    EXPECT_EQ(menuTarget.performed.size(), 1u);
    view.setEditingText(false);
    // Other keys coming up are not the list's, bound or not.
    up("x");
    up("F");
    EXPECT_EQ(menuTarget.performed.size(), 1u);

    // No menu item: the first responder from the view that answers the up
    // action (here the pane the module is installed in).
    application.setMainMenu(nullptr);
    up(" ");
    EXPECT_EQ(alongTheChain, (std::vector<std::string>{"togglePlayUp:"}));
    EXPECT_EQ(menuTarget.performed.size(), 1u);
    // A command with no up action sends nothing.
    table.addCommand({" ", 0, "togglePlay:", "", 7});
    up(" ");
    EXPECT_EQ(alongTheChain.size(), 1u);
    // The table is local, so the shared pointer is cleared before it is destroyed.
    WGCommandsController::setSharedController(nullptr);
}

// Starts with the picture alone, then a real drag with its session, and ends with the module's own
// answer without a drag. The selection has a gap in the middle on purpose, so that an item lying
// between the dragged ones can be told apart.
TEST_F(QVAudioListModuleTest, ADraggedItemsPictureIsTheItemsAsTheyShowHeldBesideThePointerAndTheyHideUntilTheDragEnds)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    app.setCurrentDoc(doc);
    install();
    QVAudioListCollectionView& view = *module->collectionView();
    ASSERT_EQ(view.numberOfItems(), 3u);
    // The first and third tracks selected, the second not.
    module->contentArrayController().setSelectionIndexes({0, 2});
    loop.runUntilIdle();
    ASSERT_TRUE(view.itemAtIndex(0)->isSelected());
    ASSERT_FALSE(view.itemAtIndex(1)->isSelected());

    // The picture spans the items from the first to the third; the second's
    // place in it is clear; the items are three quarters opaque.
    ui::Rect frame;
    const ui::Image picture = view.draggingImageForItemsAtIndexes({0, 2}, &frame);
    ASSERT_FALSE(picture.isNull());
    const ui::Rect first = view.frameForItemAtIndex(0), third = view.frameForItemAtIndex(2);
    EXPECT_EQ(frame, first.united(third));
    EXPECT_EQ(picture.pixelWidth(), static_cast<int>(std::ceil(frame.width())));
    EXPECT_EQ(picture.pixelHeight(), static_cast<int>(std::ceil(frame.height())));
    // Takes a point in the list's coordinates and moves it into the picture by taking off the
    // frame's corner; the fourth byte of a pixel is its alpha.
    auto alphaAt = [&](double x, double y) {
        return picture.row(static_cast<int>(y - frame.minY()))[4 * static_cast<int>(x - frame.minX()) + 3];
    };
    const double middle = view.frameForItemAtIndex(1).minY() + QVAudioListPrototypeView::kItemHeight / 2;
    EXPECT_EQ(alphaAt(3, middle), 0) << "the unselected item between is not in the picture";
    // Three quarters of 255 is 191.25, stored as 191.
    EXPECT_EQ(alphaAt(3, first.minY() + 2), 191) << "the selected item's background, at 75 %";
    EXPECT_EQ(alphaAt(3, third.maxY() - 2), 191);
    {
        // The item's background in the picture is its selection colour.
        const std::uint8_t* px = picture.row(2) + 4 * 3;
        // Either colour is accepted because this test doesn't set whether the application is
        // active. The colours are stored without the alpha worked in: at 75 % the 56 would
        // otherwise read 42.
        const bool active = px[0] == 56 && px[1] == 64 && px[2] == 129;
        const bool inactive = px[0] == 80 && px[1] == 80 && px[2] == 80;
        EXPECT_TRUE(active || inactive) << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    }
    if (const char* out = std::getenv("PLEXA_AUDIO_DRAG_PICTURE"))
        ui::offscreen::writePNG(picture, out);
    // Nothing to drag gives no picture, not an empty one of some size.
    EXPECT_TRUE(view.draggingImageForItemsAtIndexes({}).isNull());

    // The drag: a press on the third item's name moved 6 points.
    auto mouse = [&](ui::EventType type, double dx) {
        ui::Event e;
        e.type = type;
        e.clickCount = 1;
        e.locationInWindow = view.convertToWindow({third.minX() + 40 + dx, third.minY() + 10});
        return e;
    };
    view.mouseDown(mouse(ui::EventType::leftMouseDown, 0));
    // The press can change the selection to the pressed item, so both are selected again before
    // the move that starts the drag.
    module->contentArrayController().setSelectionIndexes({0, 2});
    view.mouseDragged(mouse(ui::EventType::leftMouseDragged, 6));
    ASSERT_NE(view.dragSession(), nullptr);
    // The session belongs to the view and goes when the drag has ended, so this reference is used
    // only up to the cancel.
    const ui::DragSession& session = *view.dragSession();
    ASSERT_FALSE(session.image().isNull());
    EXPECT_EQ(session.image().pixelHeight(), picture.pixelHeight());
    // The picture's centre on the first dragged item's centre, moved by
    // (8, −8) from the pointer (y up), as the offset (centre − x + 8,
    // y − centre − 8) gives it; the session holds the pointer's place in the
    // picture (y down).
    const ui::Point at{third.minX() + 46, third.minY() + 10};
    const double cx = first.minX() + first.width() / 2, cy = first.minY() + first.height() / 2;
    const ui::Size size = session.image().size();
    // The session wants the pointer's place within the picture. The picture's centre lies cx -
    // at.x + 8 to the right of the pointer, so from the picture's left edge the pointer is at half
    // the width less that amount.
    EXPECT_DOUBLE_EQ(session.imageOffset().x, size.width / 2 - (cx - at.x + 8));
    EXPECT_DOUBLE_EQ(session.imageOffset().y, size.height / 2 + (at.y - cy - 8));
    // So the picture's centre lies 8 points right of and below the first
    // item's centre.
    EXPECT_DOUBLE_EQ(at.x - session.imageOffset().x + size.width / 2, cx + 8);
    EXPECT_DOUBLE_EQ(at.y - session.imageOffset().y + size.height / 2, cy + 8);

    // The dragged items' views hide while the drag lasts, the other stays.
    EXPECT_TRUE(view.itemAtIndex(0)->isHidden());
    EXPECT_FALSE(view.itemAtIndex(1)->isHidden());
    // The third item is hidden along with the first because it too is dragged. While hidden it is
    // passed over when the view looks for the item under a point.
    EXPECT_TRUE(view.itemAtIndex(2)->isHidden());
    EXPECT_EQ(view.indexOfItemAtPoint({40, third.minY() + 20}), -1) << "a hidden item takes no clicks";
    // Ended away from the list (it never came back over the view): they
    // show again all the same.
    view.dragSession()->cancel();
    loop.runUntilIdle();
    EXPECT_EQ(view.dragSession(), nullptr);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(view.itemAtIndex(i)->isHidden()) << i;

    // The module's answer on its own: the offset for a pointer, the items
    // hidden; the end of a drag over the view shows the selected ones again.
    module->contentArrayController().setSelectionIndexes({1, 2});
    ui::Point offset;
    const ui::Point pointer{100, view.frameForItemAtIndex(2).minY() + 30};
    EXPECT_FALSE(module->draggingImageForItems(view, {1, 2}, pointer, offset).isNull());
    const ui::Rect second = view.frameForItemAtIndex(1);
    EXPECT_DOUBLE_EQ(offset.x, second.minX() + second.width() / 2 - pointer.x + 8);
    EXPECT_DOUBLE_EQ(offset.y, pointer.y - (second.minY() + second.height() / 2) - 8);
    EXPECT_TRUE(view.itemAtIndex(1)->isHidden());
    EXPECT_TRUE(view.itemAtIndex(2)->isHidden());
    // This is the way out when the drag ends over the view; the cancelled drag above had to show
    // the items again without it.
    module->draggingEndedForCollectionView(view);
    EXPECT_FALSE(view.itemAtIndex(1)->isHidden());
    EXPECT_FALSE(view.itemAtIndex(2)->isHidden());
    app.setCurrentDoc(nullptr);
}

// Events go through the window, so they reach whatever has the keyboard. That is the point of the
// test: during an edit the field gets the keys and space is a letter, and afterwards the list gets
// them and space is a command.
TEST_F(QVAudioListModuleTest, ADoubleClickedNameIsEditedInPlaceWhereSpaceTypesReturnRenamesAndEscapeLeavesIt)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    app.setCurrentDoc(doc);
    ui::Window window(application, ui::Rect(0, 0, 420, 400));
    installIn(*window.contentView());
    window.makeKeyAndOrderFront();
    loop.runUntilIdle();
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    QVAudioListCollectionView& view = *module->collectionView();
    ASSERT_EQ(view.numberOfItems(), 3u);
    QVAudioListPrototypeView& item = *view.itemAtIndex(0);
    ASSERT_EQ(item.representedObject()->name(), "Voice Over");
    // The command table binds space (play); while a name is edited it types.
    QVCommandsController::install();
    struct Player : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name == "togglePlay:"; }
        bool validate(const std::string& name, ui::MenuItem*) override { return respondsToCommand(name); }
        bool perform(const std::string& name, void*) override
        {
            played.push_back(name);
            return true;
        }
        std::vector<std::string> played;
    } player;
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem("Play", "togglePlay:", " ", 0).setTarget(&player);
    application.setMainMenu(menu);

    // A double click inside the name's own rectangle; anywhere else in the item it would not be a
    // click on the name.
    auto doubleClickName = [&](QVAudioListPrototypeView& on) {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 2;
        const ui::Rect name = on.nameRect();
        e.locationInWindow = on.convertToWindow({name.minX() + 10, name.minY() + name.height() / 2});
        view.mouseDown(e);
    };
    // Sends one key event per byte, which is enough for the plain ASCII names used here. The first
    // letter replaces the old name, so the result is the typed text alone and not an addition to
    // it.
    auto type = [&](const std::string& text) {
        for (const char ch : text) {
            const std::string key(1, ch);
            window.sendEvent(ui::offscreen::keyEvent(ui::EventType::keyDown, key, 0, key));
        }
    };
    auto press = [&](const char* key) { window.sendEvent(ui::offscreen::keyEvent(ui::EventType::keyDown, key, 0, key)); };

    struct Case {
        const char* typed;
        const char* end; // "\r" Return, "\x1b" Escape
        const char* name;
        std::size_t steps;
    };
    // The last column is the number of undo steps: one for a real rename, none for an edit left
    // with Escape or a name that is refused. The third case ends with Return, so it is the
    // setter's refusal that keeps the old name there.
    const Case cases[] = {
        {"Lead Vocal", "\r", "Lead Vocal", 1}, // spaces typed into the name
        {"Other", "\x1b", "Voice Over", 0},    // Escape leaves it
        {"   ", "\r", "Voice Over", 0},        // an all-space name is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        doubleClickName(item);
        ASSERT_TRUE(item.isEditingName());
        ASSERT_NE(item.nameField(), nullptr);
        EXPECT_EQ(window.firstResponder(), item.nameField()) << "the field has the keyboard";
        EXPECT_TRUE(view.editingText()) << "the module heard the edit begin";
        // Counted after the edit has begun, so a step left by merely opening the field would not
        // be included.
        const std::size_t steps = undo.undoCount();
        type(c.typed);
        EXPECT_TRUE(player.played.empty()) << "space typed, not played";
        press(c.end);
        loop.runUntilIdle();
        undo.closeEventGroup();
        EXPECT_FALSE(item.isEditingName());
        EXPECT_FALSE(view.editingText()) << "and end";
        EXPECT_EQ(voice->getName().toUTF8(), c.name);
        EXPECT_EQ(undo.undoCount(), steps + c.steps);
        if (c.steps) {
            // Undone so that the next case finds the first name again.
            undo.undo();
            EXPECT_EQ(voice->getName().toUTF8(), "Voice Over");
        }
    }
    // The keyboard is back with the list: space plays again.
    window.makeFirstResponder(&view);
    press(" ");
    EXPECT_EQ(player.played, (std::vector<std::string>{"togglePlay:"}));

    // Giving up the keyboard ends the edit with the typed name; a single
    // click on the name only selects.
    doubleClickName(item);
    ASSERT_TRUE(item.isEditingName());
    type("Choir");
    // Moving the keyboard to the list ends the edit in the same way as Return does: the text is
    // taken, and not thrown away as with Escape.
    window.makeFirstResponder(&view);
    loop.runUntilIdle();
    EXPECT_FALSE(item.isEditingName());
    EXPECT_EQ(voice->getName().toUTF8(), "Choir");
    undo.closeEventGroup();
    undo.undo();
    {
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.clickCount = 1;
        const ui::Rect name = view.itemAtIndex(1)->nameRect();
        e.locationInWindow = view.itemAtIndex(1)->convertToWindow({name.minX() + 10, name.minY() + 8});
        view.mouseDown(e);
        EXPECT_FALSE(view.itemAtIndex(1)->isEditingName());
        EXPECT_EQ(module->contentArrayController().selectionIndexes(), (std::set<std::size_t>{1}));
    }
    // A rebuild of the items while a name is edited takes the typed name.
    doubleClickName(*view.itemAtIndex(2));
    type("Kit");
    // The rebuild replaces the item that holds the field. The edit has to be finished before that,
    // or the typed name would be lost with the old view and the list would go on treating keys as
    // text.
    module->updateTracksArray();
    loop.runUntilIdle();
    EXPECT_EQ(drums->getName().toUTF8(), "Kit");
    EXPECT_FALSE(view.editingText());
    application.setMainMenu(nullptr);
    // The shared table and the main menu both outlive this test's local objects, and so would the
    // module outlive the window. All of them are let go here, before those go out of scope.
    WGCommandsController::setSharedController(nullptr);
    module->removeView();
    module.reset();
    app.setCurrentDoc(nullptr);
}

// The module's list can be read and changed by index, apart from the scene. An index past the end
// is passed over: reading gives null or leaves it out, removing and inserting do nothing. Every
// change has to show in the section at once.
TEST_F(QVAudioListModuleTest, TheTracksListIsCountedReadAndChangedByIndexAndTheSectionFollows)
{
    install();
    EXPECT_EQ(module->countOfTracks(), 3u);
    ASSERT_NE(module->objectInTracksAtIndex(1), nullptr);
    EXPECT_EQ(module->objectInTracksAtIndex(1)->name(), "Müsic Bed");
    EXPECT_EQ(module->objectInTracksAtIndex(3), nullptr);
    const std::vector<QVAudioListModule::Row> picked = module->tracksAtIndexes({0, 2, 9});
    ASSERT_EQ(picked.size(), 2u) << "the index past the end is left out";
    EXPECT_EQ(picked[1]->name(), "Drums");
    QVAudioListModule::ArrayController& c = module->contentArrayController();
    // Kept so that the row removed by the first case can be put back by a later one.
    const QVAudioListModule::Row musicRow = module->objectInTracksAtIndex(1);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> shown;
    };
    // Each case goes on from the result of the one before. With three rows, removing 0, 2 and 8
    // leaves the middle one. Inserting at 0 and 2 then counts in the finished list: the first row
    // goes in front, which makes two, and the second lands behind them as the third.
    const Case cases[] = {
        {"remove one", [&] { module->removeObjectFromTracksAtIndex(1); }, {"Voice Over", "Drums"}},
        {"remove past the end", [&] { module->removeObjectFromTracksAtIndex(7); }, {"Voice Over", "Drums"}},
        {"insert first", [&] { module->insertObject(musicRow, 0); }, {"Müsic Bed", "Voice Over", "Drums"}},
        {"insert past the end", [&] { module->insertObject(musicRow, 9); },
         {"Müsic Bed", "Voice Over", "Drums"}},
        {"remove several", [&] { module->removeTracksAtIndexes({0, 2, 8}); }, {"Voice Over"}},
        {"insert several", [&] { module->insertTracks({musicRow, picked[1]}, {0, 2}); },
         {"Müsic Bed", "Voice Over", "Drums"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        EXPECT_EQ(shownNames(c), k.shown) << "the section shows the list";
        EXPECT_EQ(module->countOfTracks(), k.shown.size());
        EXPECT_EQ(module->collectionView()->numberOfItems(), k.shown.size());
    }
    // A rebuild goes back to the scene's tracks.
    module->updateTracksArray();
    // The changes above were made to the module's list only, so the scene still has its three
    // tracks in the old order and the rebuild finds them.
    EXPECT_EQ(shownNames(c), (std::vector<std::string>{"Voice Over", "Müsic Bed", "Drums"}));

    // The output buses by index, and replaced.
    QVAudioNodeWrapper row(scene, voice->getInstanceID());
    ASSERT_GE(row.countOfOutputBuses(), 1u);
    const std::vector<QVAudioNodeWrapper::OutputBus> buses = row.outputBusesAtIndexes({0, 100});
    ASSERT_EQ(buses.size(), 1u);
    EXPECT_EQ(buses[0].title, row.objectInOutputBusesAtIndex(0)->title);
    // Replaces the list held by this row. The count and the titles are then those given here and
    // not the ones read from the track.
    row.setOutputBuses({{"Bus A", 0}, {"Bus B", 1}});
    ASSERT_EQ(row.countOfOutputBuses(), 2u);
    EXPECT_EQ(row.objectInOutputBusesAtIndex(1)->title, "Bus B");
}

// Compares the whole picture with a stored one and then looks at the slider labels by themselves.
// The second part says which label is missing in which item, which a difference in the full
// picture would not.
TEST_F(QVAudioListModuleTest, EachLevelSliderHasTheQuietAndLoudLabelsAtItsEndsAsTheGoldenShows)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window(application, ui::Rect(0, 0, 420, 300));
    installIn(*window.contentView());
    loop.runUntilIdle();
    // A selected item would have a coloured background, so nothing is selected when the picture is
    // taken.
    scene->clearSelection();
    module->notify(0x20);
    const ui::Image image = ui::offscreen::renderToImage(window);
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row, since the two pictures may differ in the length of a row in memory. Both
    // hold four bytes to a pixel.
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/audio-list-tracks.png"),
                                   "the audio list of three tracks and the master");

    // Independently of the golden: in every item, track or master, each
    // label shows its picture's light pixels where the label lies, the
    // loud one (with its arcs of sound) more of them than the quiet one.
    const ui::Image quiet = KWImageForResource("M_AudioList_AudioLevelSliderLabel-MinVolume");
    const ui::Image loud = KWImageForResource("M_AudioList_AudioLevelSliderLabel-MaxVolume");
    ASSERT_EQ(quiet.size(), (ui::Size{12, 12}));
    ASSERT_EQ(loud.size(), (ui::Size{12, 12}));
    // Counts the pixels above 90 in all three colours inside the label's place in the window. The
    // background has to stay below that for the count to mean the picture alone.
    auto lightPixels = [&](const WGImageView& label) {
        const ui::Rect r = label.convertRectToWindow(label.bounds());
        int n = 0;
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
                const std::uint8_t* p = image.row(y) + 4 * x;
                n += p[0] > 90 && p[1] > 90 && p[2] > 90 ? 1 : 0;
            }
        return n;
    };
    std::vector<QVAudioListPrototypeView*> items;
    for (std::size_t i = 0; i < 3; ++i)
        items.push_back(module->collectionView()->itemAtIndex(i));
    // The master's item comes last, as index 3 in a failure's trace.
    items.push_back(module->masterCollectionView()->itemAtIndex(0));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(items[i], nullptr);
        const WGImageView& min = *items[i]->minimumGainImage();
        const WGImageView& max = *items[i]->maximumGainImage();
        EXPECT_EQ(min.image().size(), quiet.size());
        EXPECT_EQ(max.image().size(), loud.size());
        const int quietShown = lightPixels(min), loudShown = lightPixels(max);
        // A label has 12 by 12, so 144, pixels. A missing picture would give a count near zero,
        // and the same picture used at both ends would give equal counts and fail the next check.
        EXPECT_GE(quietShown, 12) << "the loudspeaker";
        EXPECT_GT(loudShown, quietShown + 6) << "the loudspeaker and its arcs";
    }
}

} // namespace qvaudiolistmodule_test
