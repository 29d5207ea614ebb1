// The add/remove pull-downs of a behaviour that chooses its parameters.

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVAddRemoveChanCtlr.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <widgetry/WGMenu.h>

#include <memory>

namespace {

class FakeBehaviour : public QVAddRemoveChanIF {
public:
    QVChannelFolder root{nullptr, KWString("Root"), nullptr, 1, 0};
    QVChannelDouble* shown = new QVChannelDouble(1.0, KWString("Shown"), &root, 2, 0);
    QVChannelDouble* hidden = new QVChannelDouble(1.0, KWString("Hidden"), &root, 3, kQVChannelFlagHidden);
    QVChannelDouble* forNow = new QVChannelDouble(1.0, KWString("For Now"), &root, 4, kQVChannelFlagHiddenForNow);
    QVChannelFolder* folder = new QVChannelFolder(nullptr, KWString("Folder"), &root, 5, 0);
    QVChannelDouble* inside = new QVChannelDouble(1.0, KWString("Inside"), folder, 1, kQVChannelFlagHidden);
    QVChannelDouble* last = new QVChannelDouble(1.0, KWString("Last"), &root, 6, 0);
    std::vector<std::string> calls;
    QVObjectManipulator* object = nullptr;

    void arAddToUndo(const KWString&, int kind) override { calls.push_back("undo " + std::to_string(kind)); }
    void arAddChannel(QVChannelBase* c) override { calls.push_back("add " + c->getName().toUTF8()); }
    void arRemoveChannel(QVChannelBase* c) override { calls.push_back("remove " + c->getName().toUTF8()); }
    void arGetChannelList(std::vector<QVChannelBase*>& channels) override { channels = root.getChildren(); }
    QVObjectManipulator* arGetObjectManipulator() override { return object; }
    bool arAddSeparatorAfterChannel(QVChannelBase* c) override { return c == last; }
};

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
    EXPECT_EQ(titles(*controller.addMenu()), (std::vector<std::string>{"Add", "Shown", "Hidden", "Folder", "Last"}))
        << "hidden channels can be added; the separator after the last is dropped";
    EXPECT_EQ(titles(*controller.removeMenu()), (std::vector<std::string>{"Remove", "Shown", "Folder", "Last"}));
    EXPECT_TRUE(behaviour.forNow->testFlag(kQVChannelFlagHidden)) << "never listed, and hidden";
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
    std::weak_ptr<void> alive;
    {
        QVAddRemoveChanCtlr controller(&behaviour, false);
        alive = controller.aliveToken();
        controller.addChannelCB(*controller.addMenu()->items()[1]);
        EXPECT_EQ(behaviour.calls, (std::vector<std::string>{"undo 0", "add Shown"}));
        controller.removeChannelCB(*controller.removeMenu()->items()[0]); // the title item: nothing
        EXPECT_EQ(behaviour.calls.size(), 2u);
    } // the inspector rebuilds
    EXPECT_FALSE(alive.expired());
    loop.advance(9.5);
    EXPECT_FALSE(alive.expired());
    loop.advance(1.0);
    EXPECT_TRUE(alive.expired());
}
