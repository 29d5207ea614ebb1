// The application's keyframe status cell: the menu with the project node
// selected, behaviours of other objects, the publish item and its toggle
// (inside a published gradient), the enable-button count, the
// parameter behaviours applied from the menu (a Stop's extent), the rig
// items and actions, revealing a published parameter, and the indicator
// that makes the cells.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/BHMain/BHFactoryTable.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVCurve.h>
#include <runtime/UndoManager.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ytanimcell_test {

// Points status cells at channels of a real scene, then checks the state they report, the menus
// they build and what their commands do to the scene. A test usually calls setChannels first,
// builds a menu, and hands one of its items back to performCommand under the command's name. The
// fixture makes its document the application's current one and gives the row controllers a shared
// build context. Factories that a test adds to the process-wide registry are taken out again on
// destruction, so the order of tests does not matter.
class YtAnimStatusCellTest : public layerdoc::LayerDocumentFixture {
protected:
    YtAnimStatusCellTest() : delegate(&scene()), context(false, KWString("org.plexa.Talvex"))
    {
        // Some cases compare undoCount before and after a command, so the document's edits have to
        // reach the undo manager.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    ~YtAnimStatusCellTest() override
    {
        // This runs before the base fixture's destructor, so the application no longer has the
        // document as its current one when the base tears down.
        app.setCurrentDoc(nullptr);
        // The registry is the process's: the cases after these find it as
        // it was.
        for (QVFactory* factory : added)
            app.factories->removeFactory(factory);
    }

    /// The titles of the menu's items after the kit's own ("" for separators).
    static std::vector<std::string> customTitles(QVYtAnimStatusCell& cell)
    {
        // The menu starts empty, so index 0 is the first item addCustomMenuItems adds. The slices
        // in the tests build on that: begin() + 2 skips the animation item and the separator after
        // it.
        ui::Menu menu;
        cell.addCustomMenuItems(menu);
        std::vector<std::string> titles;
        for (const auto& item : menu.items())
            titles.push_back(item->isSeparator() ? std::string() : item->title());
        return titles;
    }

    /// The titles of a menu's items ("" for separators).
    static std::vector<std::string> titlesOf(const ui::Menu& menu)
    {
        std::vector<std::string> titles;
        // Separators keep a place as empty strings, so a title's index is also its item's index in
        // menu.items(). The behaviour case uses this to go from a title to the item's represented
        // object.
        for (const auto& item : menu.items())
            titles.push_back(item->isSeparator() ? std::string() : item->title());
        return titles;
    }
    // With 600 ticks a second, the whole seconds used here are exact: seconds(3) is 1800/600.
    static CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 600); }
    /// The behaviours bundle's factories (its interface components are not
    /// needed here).
    void addBundleFactories()
    {
        // A row may yield no factory, and such rows are passed over.
        for (const BHFactoryRow& row : BHFactoryRows())
            if (QVFactory* factory = BHFactoryForRow(row)) {
                // The lookup has to come before addFactory, or each factory would be found and
                // none recorded. Only those that were absent go into added, so the destructor
                // leaves alone what the registry held before the test.
                if (!app.factories->findFactory(factory->getClassID()))
                    added.push_back(factory);
                app.factories->addFactory(factory);
            }
    }
    std::vector<QVFactory*> added;
    rt::UndoManager& undo() { return *objc->undoManager(); }

    // Declared ahead of the context that is given its address, so it is destroyed after the
    // context.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context;
};

// Sends the same command twice. The first publish: publishes opacity and the second takes it back,
// because by then the channel is published; the title of the last item before the closing
// separator changes with it.
TEST_F(YtAnimStatusCellTest, TheMenuOffersAnimationAndPublishingAndTogglesThePublication)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    QVChannelBase* opacity = &a->getOpacityChannel();
    QVChanDoubleController row(opacity, &context);
    QVYtAnimStatusCell cell;
    cell.setChannels(opacity, {}, &row);
    cell.updateState(&row);
    EXPECT_EQ(cell.animState(), 0) << "no keys, no behaviour, no rig";
    EXPECT_TRUE(cell.allowsShowInCurveEditor());
    EXPECT_EQ(cell.enableAnimMenuImage(), "animMenu");
    // The animation item first, the publish item last; between them the
    // parameter behaviours the library lists (their own case below) and the
    // rig items.
    std::vector<std::string> titles = customTitles(cell);
    // The slices below take two entries from the front and four from the back. With fewer than six
    // they would overlap, or run outside the vector.
    ASSERT_GE(titles.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 2),
              (std::vector<std::string>{QVLocalizedUTF8("Anim Menu Enable Animation"), ""}));
    EXPECT_EQ(std::vector<std::string>(titles.end() - 4, titles.end()),
              (std::vector<std::string>{QVLocalizedUTF8("Inspector Add To Rig"), "", QVLocalizedUTF8("Inspector Publish Channel"), ""}));
    EXPECT_TRUE(cell.performCommand("publish:"));
    EXPECT_TRUE(scene().isChannelPublished(opacity));
    // The last entry is the closing separator, so the publish item is the one before it.
    EXPECT_EQ(customTitles(cell).end()[-2], QVLocalizedUTF8("Inspector Unpublish Channel"));
    EXPECT_TRUE(cell.performCommand("publish:"));
    EXPECT_FALSE(scene().isChannelPublished(opacity));
}

// The channel and the row are set up as in the case before; what differs is the selection. The
// whole list is compared, not slices of it, so a behaviour, rig or publish item that slipped in
// would fail the test.
TEST_F(YtAnimStatusCellTest, WithTheProjectNodeSelectedOnlyThePublishedParameterItemsFollow)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    // The project node is expected at the front of the scene's root nodes. The cast and the
    // assertion stop the test if another kind of node sits there.
    auto* project = dynamic_cast<QVProjectNode*>(scene().getRootNodes().front());
    ASSERT_NE(project, nullptr);
    scene().selectObject(project, false, false);
    QVChannelBase* opacity = &a->getOpacityChannel();
    QVChanDoubleController row(opacity, &context);
    QVYtAnimStatusCell cell;
    cell.setChannels(opacity, {}, &row);
    EXPECT_EQ(customTitles(cell),
              (std::vector<std::string>{QVLocalizedUTF8("Anim Menu Enable Animation"), "", QVLocalizedUTF8("Publish Reveal Original Parameter"),
                                        QVLocalizedUTF8("Publish Add Channel"), ""}));
}

// Attaches one Stop to B and then one to C, both driving A's opacity, and expects C's before B's
// in A's menu. Each item carries its behaviour as represented object, and showBehavior: is handed
// the item.
TEST_F(YtAnimStatusCellTest, BehavioursOnOtherObjectsAreListedLastFirstWithTheirObjectsNames)
{
    // createBehavior below is given just the class ID of the Stop factory, so the factory has to
    // be registered first.
    addBundleFactories();
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    QVSceneNode* b = layer("B");
    QVSceneNode* c = layer("C");
    ASSERT_NE(a, nullptr);
    QVChannelBase* opacity = &a->getOpacityChannel();
    // Two parameter behaviours that sit on B and C and drive A's opacity.
    std::vector<QVBehavior*> drivers;
    for (QVSceneNode* owner : {b, c}) {
        auto* stop = dynamic_cast<QVSingleChannelBehavior*>(
            app.createBehavior(QVStopBehavior_Factory::_instance->getClassID(), KWString("Stop"), 0));
        ASSERT_NE(stop, nullptr);
        owner->addBehavior(stop, nullptr);
        // Owning and driving are separate links. The behaviour sits on B or C through addBehavior
        // and acts on A's channel through addToChannel; the assertion after it checks that the
        // second call did not move it to A.
        stop->addToChannel(opacity);
        ASSERT_EQ(stop->getOwner(), owner);
        drivers.push_back(stop);
    }
    QVChanDoubleController row(opacity, &context);
    QVYtAnimStatusCell cell;
    cell.setChannels(opacity, {}, &row);
    cell.updateState(&row);
    EXPECT_EQ(cell.animState(), QVYtAnimStatusCell::kBehaviorState);
    const std::string format = QVLocalizedUTF8("HUD Title Format");
    // Fills the two placeholders from left to right. After the first replacement the first "%@" is
    // gone, so the second find lands on the other one: a format shaped like "%@: %@" gives "C:
    // Stop" for C. A format with fewer than two placeholders would make replace throw, as find
    // then returns npos.
    const auto titled = [&format](const char* node) {
        std::string title = format;
        title.replace(title.find("%@"), 2, node);
        title.replace(title.find("%@"), 2, "Stop");
        return title;
    };
    ui::Menu menu;
    cell.addCustomMenuItems(menu);
    const std::vector<std::string> titles = titlesOf(menu);
    ASSERT_GE(titles.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 5),
              (std::vector<std::string>{titled("C"), titled("B"), ""}))
        << "the last behaviour first, then one separator";
    // Index 2 holds C's behaviour, which was attached second and is drivers[1]; index 3 holds B's,
    // drivers[0].
    EXPECT_EQ(menu.items()[2]->representedObject(), drivers[1]);
    EXPECT_EQ(menu.items()[3]->representedObject(), drivers[0]);
    // Past the separator B's behaviour must not turn up a second time.
    EXPECT_EQ(std::count(titles.begin() + 5, titles.end(), titled("B")), 0);
    // Showing one selects it on its own object (it is not A's).
    loop.runUntilIdle();
    // The item at index 3 stands for B's Stop, so only drivers[0] may end up selected.
    EXPECT_TRUE(cell.performCommand("showBehavior:", menu.items()[3].get()));
    EXPECT_TRUE(drivers[0]->isSelected());
    EXPECT_FALSE(drivers[1]->isSelected());
}

// The level and the font are both published themselves and both sit inside the published gradient,
// so the type of the channel is what separates the expected counts of 0 and 1.
TEST_F(YtAnimStatusCellTest, InsideAPublishedGradientOnlyAFontKeepsItsPublishItem)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    // The gradient is the parent of the level and the font, which makes them descendants for
    // isChanDescendantOfPublishedGradient.
    auto* gradient = new QVChannelGradient(KWString("Fill"), &a->getObjectFolder(), 9320, 0);
    auto* level = new QVChannelDouble(0.5, KWString("Level"), gradient, 9321, 0);
    auto* font = new QVChannelFont(KWString("Font"), gradient, 9322, 0);
    // Builds a new cell for the channel and counts its unpublish items. The check on
    // areAllSubchannelsPublished comes first, so that a count of 0 means the item is held back and
    // not that the channel is unpublished.
    const auto unpublishItems = [](QVChannelBase* channel) {
        QVYtAnimStatusCell cell;
        cell.setChannels(channel, {}, nullptr);
        EXPECT_TRUE(cell.areAllSubchannelsPublished());
        const std::vector<std::string> titles = customTitles(cell);
        return std::count(titles.begin(), titles.end(), QVLocalizedUTF8("Inspector Unpublish Channel"));
    };
    // Published on its own, the parameter has its item.
    scene().publishChannel(level, true);
    // Measured before the gradient is published, so the 0 expected for the same channel further
    // down can be put down to the gradient.
    EXPECT_EQ(unpublishItems(level), 1);
    // With the whole gradient published only a font keeps it.
    scene().publishChannel(gradient, true);
    scene().publishChannel(font, true);
    struct Case {
        QVChannelBase* channel;
        int items;
    };
    for (const Case& c : {Case{level, 0}, Case{font, 1}}) {
        ASSERT_TRUE(QVYtAnimStatusCell::isChanDescendantOfPublishedGradient(c.channel));
        EXPECT_EQ(unpublishItems(c.channel), c.items) << c.channel->getName().toUTF8();
    }
}

// The answer has three values: 1 when the listed channels agree on having an enable button, 0 when
// the only one has none, and 2 for a mixture. A layer's root channel next to a folder with a
// button still gives 1, so it does not make the answer mixed.
TEST_F(YtAnimStatusCellTest, EnableButtonsAreCountedOverTheCellsChannels)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    auto* withButton = new QVChannelFolder(nullptr, KWString("Switched"), &a->getObjectFolder(), 9300, 0);
    // Apart from parent, name and ID this flag is the one difference between the two folders, so
    // the answers 1 and 0 below come from it.
    withButton->setFoldFlag(0x20000);
    auto* plain = new QVChannelFolder(nullptr, KWString("Plain"), &b->getObjectFolder(), 9301, 0);
    struct Case {
        std::vector<QVChannelBase*> list;
        int answer;
    };
    const Case cases[] = {
        {{withButton}, 1},
        {{plain}, 0},
        {{withButton, plain}, 2},
        {{a->getRootChannel(), withButton}, 1},
    };
    for (const Case& c : cases) {
        QVYtAnimStatusCell cell;
        cell.setChannels(c.list.front(), c.list, nullptr);
        EXPECT_EQ(cell.doAllChannelsHaveEnableButton(), c.answer) << c.list.size();
    }
    QVYtAnimStatusCell cell;
    cell.setChannels(plain, {plain}, nullptr);
    EXPECT_FALSE(cell.validatePublish()) << "a plain folder without enable buttons is not published";
}

// Applies a Stop through the menu at three current times and checks the extent it gets, that it is
// selected, and that the whole command is one undo step.
TEST_F(YtAnimStatusCellTest, AStopAppliedFromTheMenuStartsNowAndKeepsItsEndButNeverRunsBackwards)
{
    addBundleFactories();
    ASSERT_NE(QVStopBehavior_Factory::_instance, nullptr);
    ASSERT_NE(scene().getDocument(), nullptr);
    ASSERT_TRUE(undo().isUndoRegistrationEnabled());
    // The presets are given this entry's address, so it is declared outside the loop and outlives
    // the maps and menus made from it.
    QVBehaviorLibEntry stop(nullptr, "Stop", QVStopBehavior_Factory::_instance);
    // The behaviour starts at the current time and lasts to the layer's end at 10 s. At 3 s that
    // is 10 - 3 = 7 s, and at 0 s the full 10 s. At 12 s it would be 10 - 12 = -2 s, so one frame
    // of 1/30 s is expected in its place.
    struct Case {
        double now;
        double start, duration;
    };
    // The layer and so the behaviour span 0 s to 10 s; past the end the
    // duration would be negative and is one frame.
    for (const Case& c : {Case{3, 3, 7}, Case{0, 0, 10}, Case{12, 12, 1.0 / 30}}) {
        // The layer is asked for again in each round. The later assertion of exactly one behaviour
        // on the channel holds only if this round's opacity carries none from the round before.
        auto* a = dynamic_cast<QVElement*>(layer("A"));
        ASSERT_NE(a, nullptr);
        a->setTimeExtent(KWTimeRange(seconds(0), seconds(10)), true);
        // Set before the command runs, because the expected start of the behaviour is the scene's
        // time at that moment.
        scene().setCurrentTime(seconds(c.now));
        QVChannelBase* opacity = &a->getOpacityChannel();
        QVChanDoubleController row(opacity, &context);
        QVYtAnimStatusCell cell;
        cell.setChannels(opacity, {}, &row);
        QVLibraryPresetsMap presets;
        presets.insert(KWString("Stop"), QVLibraryPresetsMapDatum(&stop));
        std::shared_ptr<ui::Menu> menu = cell.newMenuForPresets(presets);
        ASSERT_EQ(titlesOf(*menu), std::vector<std::string>{"Stop"});
        // Closing the group here keeps the setup edits, such as the layer's new time extent, out
        // of the command's step. The group is closed again after the command so that its edits
        // count as a finished step.
        undo().closeEventGroup();
        const std::size_t steps = undo().undoCount();
        EXPECT_TRUE(cell.performCommand("applyBehavior:", menu->items()[0].get()));
        undo().closeEventGroup();
        EXPECT_EQ(undo().undoCount(), steps + 1) << c.now;
        QVBehaviorPtrList on;
        QVBehavior::GetBehaviorsAffectingChannel(opacity, on, true);
        ASSERT_EQ(on.size(), 1u) << c.now;
        EXPECT_TRUE(on[0]->isSelected());
        const KWTimeRange extent = on[0]->getTimeExtent();
        EXPECT_NEAR(CMTimeGetSeconds(extent.start), c.start, 1e-9) << c.now;
        EXPECT_NEAR(CMTimeGetSeconds(extent.duration), c.duration, 1e-9) << c.now;
        cell.updateState(&row);
        EXPECT_EQ(cell.animState(), QVYtAnimStatusCell::kBehaviorState);
    }
}

// The parent item appears for all three channels; what varies is whether it is enabled and what
// its submenu lists. Opacity gets both presets, the switch an enabled item over an empty submenu,
// and the channel without keys a disabled item that is empty too.
TEST_F(YtAnimStatusCellTest, TheApplyBehaviorMenuIsEmptyForASwitchAndOffForAChannelWithoutKeys)
{
    addBundleFactories();
    QVBehaviorLibEntry stop(nullptr, "Stop", QVStopBehavior_Factory::_instance);
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    // Makes a new map on each call, because addApplyBehaviorMenu takes over the unique_ptr it is
    // given.
    const auto presets = [&] {
        auto map = std::make_unique<QVLibraryPresetsMap>();
        map->insert(KWString("Stop"), QVLibraryPresetsMapDatum(&stop));
        // A map nested under "Held" becomes an entry with a submenu of its own. Stop goes into the
        // outer map before Held, yet the expected titles are Held, Stop, so the menu does not
        // follow the order of insertion.
        auto* group = new QVLibraryPresetsMap();
        group->insert(KWString("Stop"), QVLibraryPresetsMapDatum(&stop));
        map->insert(KWString("Held"), QVLibraryPresetsMapDatum(group));
        return map;
    };
    auto* toggle = new QVChannelBool(false, KWString("Toggle"), &a->getObjectFolder(), 9310, 0);
    auto* fixed = new QVChannelDouble(1.0, KWString("Fixed"), &a->getObjectFolder(), 9311, 0);
    // This is what sets the channel apart from an ordinary number such as opacity: its curve takes
    // no keys, and the item is expected to be disabled.
    fixed->getCurve()->setCurveKeyframable(false);
    struct Case {
        QVChannelBase* channel;
        bool enabled;
        std::vector<std::string> items;
    };
    for (const Case& c : {Case{&a->getOpacityChannel(), true, {"Held", "Stop"}}, Case{toggle, true, {}},
                          Case{fixed, false, {}}}) {
        QVYtAnimStatusCell cell;
        cell.setChannels(c.channel, {}, nullptr);
        ui::Menu menu;
        cell.addApplyBehaviorMenu(menu, presets());
        ASSERT_EQ(titlesOf(menu), (std::vector<std::string>{QVLocalizedUTF8("Inspector Add Parameter Behavior"), ""}))
            << c.channel->getName().toUTF8();
        EXPECT_EQ(menu.items()[0]->isEnabled(), c.enabled);
        EXPECT_EQ(titlesOf(*menu.items()[0]->submenu()), c.items);
        // Entry 0 is Held, and its submenu lists the single preset of the nested map.
        if (!c.items.empty()) {
            EXPECT_EQ(titlesOf(*menu.items()[0]->submenu()->items()[0]->submenu()), std::vector<std::string>{"Stop"});
        }
    }
    // No presets, or a folder that is not compound: no item.
    QVYtAnimStatusCell cell;
    // Both calls add to the same menu, so one check for emptiness covers them. The second uses
    // opacity, which got an item above, so there the empty map is the only reason for none.
    cell.setChannels(&a->getObjectFolder(), {}, nullptr);
    ui::Menu menu;
    cell.addApplyBehaviorMenu(menu, presets());
    cell.setChannels(&a->getOpacityChannel(), {}, nullptr);
    cell.addApplyBehaviorMenu(menu, std::make_unique<QVLibraryPresetsMap>());
    EXPECT_TRUE(menu.items().empty());
}

// Follows one channel from unrigged to rigged and back. The menu is built anew at each stage,
// since its items depend on the rigging and on what is selected.
TEST_F(YtAnimStatusCellTest, AChannelPutOnANewSliderIsRiggedAndItsMenuRevealsAndRemovesTheWidget)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    QVChannelBase* opacity = &a->getOpacityChannel();
    QVChanDoubleController row(opacity, &context);
    QVYtAnimStatusCell cell;
    cell.setChannels(opacity, {}, &row);
    // The rig items of a channel that can be rigged.
    ui::Menu menu;
    cell.addAddToRigMenu(menu);
    ASSERT_EQ(titlesOf(menu), (std::vector<std::string>{QVLocalizedUTF8("Inspector Add To Rig"), ""}));
    // A reference into the menu's own submenu, so menu has to stay alive while rigs is used. The
    // path is Add To Rig, then Create New Rig, then the three widget kinds.
    const ui::Menu& rigs = *menu.items()[0]->submenu();
    ASSERT_EQ(titlesOf(rigs), std::vector<std::string>{QVLocalizedUTF8("Inspector Create New Rig")});
    EXPECT_EQ(titlesOf(*rigs.items()[0]->submenu()),
              (std::vector<std::string>{QVLocalizedUTF8("Inspector Add To New Checkbox Widget"),
                                        QVLocalizedUTF8("Inspector Add To New Pop-up Widget"),
                                        QVLocalizedUTF8("Inspector Add To New Slider Widget")}));
    // A new slider in a new rig: one undo step.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // Index 2 is the slider, by the order of titles checked just above.
    EXPECT_TRUE(cell.performCommand("addSliderToRig:", rigs.items()[0]->submenu()->items()[2].get()));
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    ASSERT_TRUE(QVRigWidget::IsChannelRigged(opacity));
    QVRig* rig = nullptr;
    // The command does not hand back what it made, so the scene is searched and the loop stops at
    // the first rig. That rig must have one descendant, the new widget.
    for (auto it = scene().begin_all(); it != scene().end_all() && !rig; ++it)
        rig = dynamic_cast<QVRig*>(*it);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->numberOfDescendants(), 1u);
    auto* widget = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(0));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getWidgetType(), 3u);
    cell.updateState(&row);
    EXPECT_EQ(cell.animState(), QVYtAnimStatusCell::kRiggedState);
    // Rigged: reveal and remove the widget, no rig items; with the widget
    // selected the menu ends after them.
    const std::string name = widget->getName().toUTF8();
    // The format is taken by value because replace changes the string in place. It must contain
    // "%@": without it find returns npos and replace throws.
    const auto filled = [](std::string format, const std::string& part) {
        return format.replace(format.find("%@"), 2, part);
    };
    // With the layer selected other items may follow the reveal and remove items, so only entries
    // 2 to 4 are compared. With the widget selected the menu is exactly five entries long, and its
    // reveal item leads to the target parameter instead of the widget.
    scene().selectObject(a, false, false);
    std::vector<std::string> titles = customTitles(cell);
    ASSERT_GE(titles.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 5),
              (std::vector<std::string>{filled(QVLocalizedUTF8("Inspector Reveal Rig Widget Format"), name),
                                        filled(QVLocalizedUTF8("Inspector Remove From Widget"), name), ""}));
    for (const std::string& title : titles)
        EXPECT_NE(title, QVLocalizedUTF8("Inspector Add To Rig"));
    scene().selectObject(widget, false, false);
    EXPECT_EQ(customTitles(cell), (std::vector<std::string>{QVLocalizedUTF8("Anim Menu Enable Animation"), "",
                                                            QVLocalizedUTF8("Inspector Reveal Rig Target Parameter"),
                                                            filled(QVLocalizedUTF8("Inspector Remove From Widget"), name), ""}));
    // Reveal the target: the layer is selected.
    EXPECT_TRUE(cell.performCommand("revealTargetRiggedParameter:"));
    // Both checks are needed: the command has to move the selection to the layer, not add the
    // layer to it.
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(widget->isSelected());
    // Removed from the widget: no longer rigged.
    ui::Menu rigged;
    // The remove item is looked up in a menu built while the channel is rigged. The pointer leads
    // into that menu, which therefore has to live until the command has run.
    cell.addCustomMenuItems(rigged);
    ui::MenuItem* remove = rigged.itemWithCommand("removeFromWidget:");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(cell.performCommand("removeFromWidget:", remove));
    EXPECT_FALSE(QVRigWidget::IsChannelRigged(opacity));
}

// The project node is selected first because the menu offers the reveal item in that situation.
// The command must then replace the selection, leaving the layer selected and the project node
// not.
TEST_F(YtAnimStatusCellTest, RevealingAPublishedParameterSelectsItsObject)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    auto* project = dynamic_cast<QVProjectNode*>(scene().getRootNodes().front());
    ASSERT_NE(project, nullptr);
    scene().selectObject(project, false, false);
    QVYtAnimStatusCell cell;
    cell.setChannels(&a->getOpacityChannel(), {}, nullptr);
    ui::Menu menu;
    cell.addCustomMenuItems(menu);
    ui::MenuItem* reveal = menu.itemWithCommand("revealOriginalPublishedParameter:");
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(cell.performCommand("revealOriginalPublishedParameter:", reveal));
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(project->isSelected());
}

TEST_F(YtAnimStatusCellTest, TheIndicatorMakesTheApplicationsCells)
{
    QVYtAnimIndicator indicator;
    // With neither a channel nor a second argument to go by, the indicator still has to return a
    // cell.
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(indicator.newCellWithChannel(nullptr, nullptr).get()), nullptr);
}

/// A plug-in's own cell for the channels of one type.
class OwnCell final : public QVYtAnimStatusCell {};

// Serves the channel type whose factory class ID is passed as the second argument of the inherited
// constructor; the first is the component's own ID.
class OwnCellComponent final : public QVAnimStatusCellComponent {
public:
    using QVAnimStatusCellComponent::QVAnimStatusCellComponent;
    std::unique_ptr<QVUIObject> create() override { return std::make_unique<OwnCell>(); }
};

/// A member that makes no cell.
class NoCellComponent final : public QVAnimStatusCellComponent {
public:
    using QVAnimStatusCellComponent::QVAnimStatusCellComponent;
    // Returning null is the case under test: cellFor has to fall back on the application's cell
    // instead of passing the null on.
    std::unique_ptr<QVUIObject> create() override { return nullptr; }
};

// A row's cell comes from the status-cell component of the channel's most
// specific type: the core's one cell for every channel, a plug-in's own
// for the channels of its type, the application's cell where the registry
// has no member or the member makes nothing.
TEST_F(YtAnimStatusCellTest, EachRowsCellComesFromTheStatusCellComponentOfItsChannel)
{
    // Channels without a parent folder are enough here. The components are registered under the
    // class IDs of the channels' factories, so both factories are asserted before they are used.
    QVChannelBool flag(false, KWString("Flag"), nullptr, 1, 0);
    QVChannelDouble amount(0.0, KWString("Amount"), nullptr, 2, 0);
    ASSERT_NE(flag.getFactory(), nullptr);
    ASSERT_NE(amount.getFactory(), nullptr);

    QVUIComponents empty;
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(QVYtAnimIndicator::cellFor(&flag, empty).get()), nullptr)
        << "no member: the application's cell";

    // A local registry keeps these components out of the process-wide one, where later tests would
    // find them.
    QVUIComponents registry;
    registry.addUIComponent(std::make_unique<OwnCellComponent>(KWUUID{1u, 2u, 3u, 4u}, flag.getFactory()->getClassID()));
    registry.addUIComponent(std::make_unique<NoCellComponent>(KWUUID{1u, 2u, 3u, 5u}, amount.getFactory()->getClassID()));
    EXPECT_NE(dynamic_cast<OwnCell*>(QVYtAnimIndicator::cellFor(&flag, registry).get()), nullptr)
        << "the member of the channel's own type makes its cell";
    std::unique_ptr<QVAnimStatusCell> plain = QVYtAnimIndicator::cellFor(&amount, registry);
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(plain.get()), nullptr) << "a member that makes nothing";
    // OwnCell derives from QVYtAnimStatusCell, so the cast above would accept one as well. This
    // check rules out that the number channel was given the cell meant for the switch.
    EXPECT_EQ(dynamic_cast<OwnCell*>(plain.get()), nullptr);
    // A null channel has no type to look up, so the filled registry must not matter.
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(QVYtAnimIndicator::cellFor(nullptr, registry).get()), nullptr);
}

} // namespace ytanimcell_test
