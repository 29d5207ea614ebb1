// The add/remove pull-downs of a behaviour that chooses its parameters.

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVAddRemoveChanCtlr.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <memory>

namespace {

// Stands in for the behaviour behind the controller. It logs the requests instead of carrying them
// out: adding or removing a channel changes no flag here, so the menus' candidates are the same
// after a choice as before it.
class FakeBehaviour : public QVAddRemoveChanIF {
public:
    // Declared before the channels, whose initialisers take its address as their parent. The order
    // of the declarations is the order the tests expect in the menus.
    QVChannelFolder root{nullptr, KWString("Root"), nullptr, 1, 0};
    QVChannelDouble* shown = new QVChannelDouble(1.0, KWString("Shown"), &root, 2, 0);
    QVChannelDouble* hidden = new QVChannelDouble(1.0, KWString("Hidden"), &root, 3, kQVChannelFlagHidden);
    QVChannelDouble* forNow = new QVChannelDouble(1.0, KWString("For Now"), &root, 4, kQVChannelFlagHiddenForNow);
    QVChannelFolder* folder = new QVChannelFolder(nullptr, KWString("Folder"), &root, 5, 0);
    // Lies under folder, so it is not among root's direct children, which are what
    // arGetChannelList returns.
    QVChannelDouble* inside = new QVChannelDouble(1.0, KWString("Inside"), folder, 1, kQVChannelFlagHidden);
    QVChannelDouble* last = new QVChannelDouble(1.0, KWString("Last"), &root, 6, 0);
    std::vector<std::string> calls;
    // The tests that choose an item set this to a layer first; the one that only reads the menus
    // leaves it null.
    QVObjectManipulator* object = nullptr;

    // Only the kind is logged, not the undo step's text.
    void arAddToUndo(const KWString&, int kind) override { calls.push_back("undo " + std::to_string(kind)); }
    void arAddChannel(QVChannelBase* c) override { calls.push_back("add " + c->getName().toUTF8()); }
    void arRemoveChannel(QVChannelBase* c) override { calls.push_back("remove " + c->getName().toUTF8()); }
    void arGetChannelList(std::vector<QVChannelBase*>& channels) override { channels = root.getChildren(); }
    QVObjectManipulator* arGetObjectManipulator() override { return object; }
    bool arAddSeparatorAfterChannel(QVChannelBase* c) override { return c == last; }
};

// Shows a separator as "-", so that one left in a menu would make a comparison fail. Submenus are
// not entered.
std::vector<std::string> titles(const ui::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->isSeparator() ? "-" : item->title());
    return out;
}

class AddRemoveTest : public layerdoc::LayerDocumentFixture {};

} // namespace

TEST_F(AddRemoveTest, TheMenusListTheCandidatesAsTheBehaviourAsks)
{
    FakeBehaviour behaviour;
    QVAddRemoveChanCtlr controller(&behaviour, false);
    ASSERT_NE(controller.addMenu(), nullptr);
    // The first entry is the pull-down's title, so channels start at index 1. For Now appears in
    // neither list.
    EXPECT_EQ(titles(*controller.addMenu()), (std::vector<std::string>{"Add", "Shown", "Hidden", "Folder", "Last"}))
        << "hidden channels can be added; the separator after the last is dropped";
    EXPECT_EQ(titles(*controller.removeMenu()), (std::vector<std::string>{"Remove", "Shown", "Folder", "Last"}));
    EXPECT_TRUE(behaviour.forNow->testFlag(kQVChannelFlagHidden)) << "never listed, and hidden";
    // Index 2 here, not 3 as in the add menu, because Hidden is not offered for removal.
    const ui::MenuItem* folder = controller.removeMenu()->items()[2].get();
    ASSERT_NE(folder->submenu(), nullptr);
    EXPECT_TRUE(folder->submenu()->items().empty()) << "all its channels are hidden";
    // Folder titles follow renames.
    behaviour.folder->setName(KWString("Group"));
    controller.update();
    EXPECT_EQ(controller.addMenu()->items()[3]->title(), "Group");
}

TEST_F(AddRemoveTest, AChangeIsOneUndoStepAndKeepsTheControllerAliveTenSeconds)
{
    FakeBehaviour behaviour;
    behaviour.object = layer("A");
    // Watches the controller's state without owning it, so it tells when the last owner lets go.
    std::weak_ptr<void> alive;
    {
        QVAddRemoveChanCtlr controller(&behaviour, false);
        alive = controller.aliveToken();
        controller.addChannelCB(*controller.addMenu()->items()[1]);
        // The undo step has to be opened before the channel is added, and once only.
        EXPECT_EQ(behaviour.calls, (std::vector<std::string>{"undo 0", "add Shown"}));
        controller.removeChannelCB(*controller.removeMenu()->items()[0]); // the title item: nothing
        EXPECT_EQ(behaviour.calls.size(), 2u);
    } // the inspector rebuilds
    EXPECT_FALSE(alive.expired());
    // The manual loop moves its clock without waiting. The state has to be held still at 9.5 s
    // after the change and released by 10.5 s.
    loop.advance(9.5);
    EXPECT_FALSE(alive.expired());
    loop.advance(1.0);
    EXPECT_TRUE(alive.expired());
}

TEST_F(AddRemoveTest, ThePullDownsCarryTheMenusWhoseItemsReachTheController)
{
    FakeBehaviour behaviour;
    behaviour.object = layer("A");
    QVAddRemoveChanCtlr controller(&behaviour, false);
    ASSERT_NE(controller._addPopUp, nullptr);
    ASSERT_NE(controller._removePopUp, nullptr);
    struct Case {
        WGPopUpButton* popUp;
        WGMenu* menu;
        const char* command;
        std::vector<std::string> titles;
        std::string expected;
    };
    // Both pull-downs go through the same checks; the lists differ because the remove menu leaves
    // out Hidden.
    for (const Case& c : {Case{controller._addPopUp.get(), controller.addMenu(), "addChannelCB:",
                               {"Add", "Shown", "Hidden", "Folder", "Last"}, "add Shown"},
                          Case{controller._removePopUp.get(), controller.removeMenu(), "removeChannelCB:",
                               {"Remove", "Shown", "Folder", "Last"}, "remove Shown"}}) {
        EXPECT_TRUE(c.popUp->pullsDown()) << c.command;
        ASSERT_EQ(c.popUp->menu().get(), c.menu) << "the menu is the pull-down's";
        EXPECT_EQ(c.popUp->numberOfItems(), static_cast<int>(c.titles.size())) << "the pull-down lists the channels";
        EXPECT_EQ(titles(*c.popUp->menu()), c.titles);
        ui::MenuItem* shown = c.popUp->itemAtIndex(1);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->command(), c.command);
        EXPECT_EQ(shown->target(), controller.menuTarget()) << "the item targets the controller";
        EXPECT_EQ(shown->representedObject(), behaviour.shown);
        // The comparison counts as 0 or 1: Folder is at 3 - 0 = 3 in the add menu and at 3 - 1 = 2
        // in the remove menu.
        const ui::MenuItem* folder = c.popUp->itemAtIndex(3 - (c.menu == controller.removeMenu()));
        ASSERT_NE(folder, nullptr);
        ASSERT_NE(folder->submenu(), nullptr);
        EXPECT_TRUE(folder->command().empty()) << "a folder item only opens its submenu";
        // Choosing the item as the pull-down does: its command to its target.
        behaviour.calls.clear();
        EXPECT_TRUE(WGPopUpButton::sendItemCommand(*shown));
        EXPECT_EQ(behaviour.calls, (std::vector<std::string>{"undo 0", c.expected}));
        // The face stands for no channel: nothing changes.
        behaviour.calls.clear();
        ui::MenuItem* face = c.popUp->itemAtIndex(0);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->target(), controller.menuTarget());
        // The result is not checked: the face does have a target, and what counts is that nothing
        // is logged.
        WGPopUpButton::sendItemCommand(*face);
        EXPECT_TRUE(behaviour.calls.empty());
    }
    // Disabling reaches both buttons; enabling brings them back.
    controller.disable();
    EXPECT_FALSE(controller._addPopUp->cell().isEnabled());
    EXPECT_FALSE(controller._removePopUp->cell().isEnabled());
    behaviour.calls.clear();
    // The command is sent straight from the item, past the disabled button, so the controller
    // itself has to refuse it.
    WGPopUpButton::sendItemCommand(*controller._addPopUp->itemAtIndex(1));
    EXPECT_TRUE(behaviour.calls.empty()) << "a disabled controller changes nothing";
    controller.enable();
    EXPECT_TRUE(controller._addPopUp->cell().isEnabled());
    EXPECT_TRUE(controller._removePopUp->cell().isEnabled());
    // The rebuilt menus keep the pull-downs' titles.
    controller.buildAddChanMenu(&behaviour);
    EXPECT_EQ(controller._addPopUp->itemAtIndex(0)->title(), "Add");
    // Five entries: the title, Shown, Hidden, Folder and Last.
    EXPECT_EQ(controller._addPopUp->numberOfItems(), 5);
}

TEST_F(AddRemoveTest, AnItemChosenAfterTheControllerIsGoneChangesNothing)
{
    FakeBehaviour behaviour;
    behaviour.object = layer("A");
    // Held outside the inner scope, so the button and its items outlive the controller.
    std::shared_ptr<WGPopUpButton> popUp;
    {
        QVAddRemoveChanCtlr controller(&behaviour, false);
        popUp = controller._addPopUp;
        controller.addChannelCB(*controller.addMenu()->items()[1]); // keeps the state 10 s
    }
    // Drops the entries of the choice above, so an empty log afterwards means the late choice did
    // nothing.
    behaviour.calls.clear();
    ASSERT_NE(popUp->itemAtIndex(1), nullptr);
    EXPECT_EQ(popUp->itemAtIndex(1)->target(), nullptr) << "the items no longer point at the controller";
    // Tried while the earlier change still holds the state, and again below once 11 s have passed
    // and it is released.
    EXPECT_FALSE(WGPopUpButton::sendItemCommand(*popUp->itemAtIndex(1)));
    EXPECT_TRUE(behaviour.calls.empty());
    loop.advance(11.0);
    EXPECT_FALSE(WGPopUpButton::sendItemCommand(*popUp->itemAtIndex(1))) << "nor after the state is released";
}
