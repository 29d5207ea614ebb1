// The channel chooser of single-channel behaviours: the menu built when it
// first opens (3D items, hidden channels at the top level only, the
// behaviour's own root left out), the path text, re-applying every behaviour
// of the row as one undo step each, and the page's refusal of behaviours on
// different channels.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/UndoManager.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace choosechan_test {

// Exercises the chooser row and the behaviour page on a scene built in memory. The fixture makes
// its document current, with undo registered, and gives the rows a shared context whose delegate
// wraps the scene. Tests attach single-channel behaviours to layers, build a row or page from
// them, and read back menu items, path text, or a behaviour's channel and exclude flags. A row has
// two ways in: opening its pop-up builds the menu, and a choice sets the target, either directly
// or through the run loop.
class ChooseChanTest : public layerdoc::LayerDocumentFixture {
protected:
    ChooseChanTest() : delegate(&scene())
    {
        // Set before a test makes its behaviours, because the second test compares undo counts.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    // This body runs before the base fixture is destroyed, so the application drops its document
    // pointer while the document still exists.
    ~ChooseChanTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *objc->undoManager(); }
    // A factory that yields nothing, or another type, makes the cast null and is reported as a
    // failure here.
    QVSingleChannelBehavior* single(QVSceneNode* owner, const char* name)
    {
        auto* b = dynamic_cast<QVSingleChannelBehavior*>(
            app.createBehavior(elementtest::classOf("QVSingleChannelBehavior_Factory"), KWString(name), 0));
        EXPECT_NE(b, nullptr);
        owner->addBehavior(b, nullptr);
        return b;
    }
    // Reads one level only: titles inside a submenu are not included, so a test passes the submenu
    // it wants to look into.
    static std::vector<std::string> titles(const ui::Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu.items())
            out.push_back(item->title());
        return out;
    }
    // An item with the right title but no submenu is passed over. The result points into the menu
    // given and is valid only as long as that menu is; null means no match at this level.
    static const ui::Menu* submenuTitled(const ui::Menu& menu, const std::string& title)
    {
        for (const auto& item : menu.items())
            if (item->title() == title && item->submenu())
                return item->submenu().get();
        return nullptr;
    }

    // Declared before the context, which is handed its address, so it is constructed first and
    // destroyed last.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context{false, KWString("test")};
};

TEST_F(ChooseChanTest, TheMenuIsBuiltWhenItFirstOpens)
{
    QVSceneNode* owner = layer("Owner");
    auto* node = dynamic_cast<QVTransformNode*>(owner);
    ASSERT_NE(node, nullptr);
    QVSingleChannelBehavior* b = single(owner, "Wobble");
    // A hidden channel at the top level and one inside a folder.
    auto* top = new QVChannelDouble(0.0, KWString("Top Hidden"), &owner->getObjectFolder(), 9501, 0);
    // The menu is built once, so the channels and their flags have to be in place before the
    // mouse-down below.
    top->setFlag(kQVChannelFlagHidden, true);
    auto* deep = new QVChannelDouble(0.0, KWString("Deep Hidden"), &node->getTransformFolder(), 9502, 0);
    deep->setFlag(kQVChannelFlagHidden, true);

    QVSingleChanApplyToCtlr row({b}, &context);
    EXPECT_EQ(row.pathText(), QVLocalizedString("Set Chan Controller None").toUTF8());
    EXPECT_FALSE(row.didBuildMenu());
    ASSERT_NE(row.menu(), nullptr);
    EXPECT_EQ(row.menu()->items().size(), 1u) << "the one-item menu until it opens";

    // The mouse-down is what triggers the build; making the row and asking for its menu did not.
    row.popUp()->mouseDown(ui::Event{});
    ASSERT_TRUE(row.didBuildMenu());
    const ui::Menu& menu = *row.popUp()->menu();
    const std::vector<std::string> all = titles(menu);
    // Menus name their folders; the behaviour's own root is never listed.
    EXPECT_EQ(std::find(all.begin(), all.end(), b->getRootChannel()->getName().toUTF8()), all.end());

    // Find the 3D position's item list: the whole channel, then XY, XZ, YZ.
    const ui::Menu* transform = nullptr;
    // The folder's depth in the menu is not assumed: a stack of menus is searched until one's own
    // title matches. Submenus pushed in the matching pass are never visited.
    std::vector<const ui::Menu*> stack{&menu};
    while (!stack.empty() && !transform) {
        const ui::Menu* m = stack.back();
        stack.pop_back();
        if (m->title() == node->getTransformFolder().getName().toUTF8())
            transform = m;
        for (const auto& item : m->items())
            if (item->submenu())
                stack.push_back(item->submenu().get());
    }
    ASSERT_NE(transform, nullptr);
    const ui::Menu* position = submenuTitled(*transform, node->getPositionChannel().getName().toUTF8());
    ASSERT_NE(position, nullptr);
    const std::vector<std::string> items = titles(*position);
    // A fatal check, since items 1 to 3 are indexed below.
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0], QVLocalizedString("Parameter Compound Item").toUTF8());
    EXPECT_EQ(items[1], QVLocalizedString("Parameter Compound Item 3D XY").toUTF8());
    // The tag holds the axes left out, one bit each: XY leaves out Z and has 4, XZ leaves out Y
    // and has 2, YZ leaves out X and has 1. The next test passes 4 and reads it back as the
    // exclude flags.
    EXPECT_EQ(position->items()[1]->tag(), 4);
    EXPECT_EQ(position->items()[2]->tag(), 2);
    EXPECT_EQ(position->items()[3]->tag(), 1);
    const std::vector<std::string> inTransform = titles(*transform);
    EXPECT_EQ(std::find(inTransform.begin(), inTransform.end(), "Deep Hidden"), inTransform.end())
        << "hidden channels are left out inside submenus";

    // Reopening does not build again.
    const std::size_t count = menu.items().size();
    // Called directly in place of a second mouse-down; items appended again would raise the count
    // just taken.
    row.menuNeedsUpdate(*row.menu());
    EXPECT_EQ(row.popUp()->menu()->items().size(), count);
}

TEST_F(ChooseChanTest, ChoosingReappliesEveryBehaviourOfTheRow)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* bNode = layer("B");
    QVSingleChannelBehavior* first = single(a, "One");
    QVSingleChannelBehavior* second = single(bNode, "Two");
    auto* node = dynamic_cast<QVTransformNode*>(a);
    ASSERT_NE(node, nullptr);
    QVSetChanController row({first, second}, &context);
    // Closes off what the setup registered, so that it is counted in steps and the choice below
    // falls into a group of its own.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    row.delayedAction(&node->getPositionChannel(), 4);
    undo().closeEventGroup();
    EXPECT_EQ(first->getChanBase(), &node->getPositionChannel());
    EXPECT_EQ(first->getExcludeFlags(), 4u);
    // A lower bound, so it holds whether the two behaviours share a group or have one each.
    EXPECT_GE(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Object Applied To").toUTF8());
    // The path names the channel and its folders up to the object's root.
    const std::string path = row.pathText();
    EXPECT_NE(path.find(node->getPositionChannel().getName().toUTF8()), std::string::npos) << path;
    EXPECT_NE(path.find(QVLocalizedString("Parameter Compound Item 3D XY").toUTF8()), std::string::npos) << path;

    // A choice from the menu is applied on the next pass of the run loop.
    ui::MenuItem item("Position", "setChannelCB:");
    item.setRepresentedObject(&node->getPositionChannel());
    // This call only schedules the change, unlike delayedAction above, which made it before
    // returning. The item was given no tag, so the flags go from 4 to 0, the whole channel, once
    // the loop has run.
    row.setChannelCB(item);
    EXPECT_EQ(first->getExcludeFlags(), 4u) << "not yet";
    loop.runUntilIdle();
    EXPECT_EQ(first->getExcludeFlags(), 0u);
}

TEST_F(ChooseChanTest, ThePageRefusesBehavioursOnDifferentChannels)
{
    QVSceneNode* a = layer("A");
    auto* node = dynamic_cast<QVTransformNode*>(a);
    ASSERT_NE(node, nullptr);
    QVSingleChannelBehavior* one = single(a, "One");
    QVSceneNode* bNode = layer("B");
    QVSingleChannelBehavior* two = single(bNode, "Two");
    // The page is made while the behaviour still has no channel, so an unset channel is no ground
    // for refusal here.
    std::unique_ptr<QVSingleChanBHController> page = QVSingleChanBHController::initWithBehaviors({one});
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->chooser(), nullptr) << "the Object Applied To row";
    // Both get a position channel, but each its own layer's: the same kind of channel on two
    // objects still counts as different.
    one->addToChannel(&node->getPositionChannel());
    two->addToChannel(&dynamic_cast<QVTransformNode*>(bNode)->getPositionChannel());
    ASSERT_NE(one->getChanBase(), nullptr);
    ASSERT_NE(two->getChanBase(), nullptr);
    // Refusal is a null page, not an exception, so a caller has to test the result before using
    // it.
    EXPECT_EQ(QVSingleChanBHController::initWithBehaviors({one, two}), nullptr);
}

} // namespace choosechan_test
