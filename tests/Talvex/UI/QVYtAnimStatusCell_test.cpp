// The application's keyframe status cell: the menu with the project node
// selected, the publish item and its toggle, the enable-button count, and
// the indicator that makes the cells.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ytanimcell_test {

std::string text(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

class YtAnimStatusCellTest : public layerdoc::LayerDocumentFixture {
protected:
    YtAnimStatusCellTest() : delegate(&scene()), context(false, KWString("org.plexa.Talvex"))
    {
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    ~YtAnimStatusCellTest() override { app.setCurrentDoc(nullptr); }

    /// The titles of the menu's items after the kit's own ("" for separators).
    static std::vector<std::string> customTitles(QVYtAnimStatusCell& cell)
    {
        ui::Menu menu;
        cell.addCustomMenuItems(menu);
        std::vector<std::string> titles;
        for (const auto& item : menu.items())
            titles.push_back(item->isSeparator() ? std::string() : item->title());
        return titles;
    }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext context;
};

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
    EXPECT_EQ(customTitles(cell), (std::vector<std::string>{text("Anim Menu Enable Animation"), "",
                                                             text("Inspector Publish Channel"), ""}));
    EXPECT_TRUE(cell.performCommand("publish:"));
    EXPECT_TRUE(scene().isChannelPublished(opacity));
    EXPECT_EQ(customTitles(cell)[2], text("Inspector Unpublish Channel"));
    EXPECT_TRUE(cell.performCommand("publish:"));
    EXPECT_FALSE(scene().isChannelPublished(opacity));
}

TEST_F(YtAnimStatusCellTest, WithTheProjectNodeSelectedOnlyThePublishedParameterItemsFollow)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    auto* project = dynamic_cast<QVProjectNode*>(scene().getRootNodes().front());
    ASSERT_NE(project, nullptr);
    scene().selectObject(project, false, false);
    QVChannelBase* opacity = &a->getOpacityChannel();
    QVChanDoubleController row(opacity, &context);
    QVYtAnimStatusCell cell;
    cell.setChannels(opacity, {}, &row);
    EXPECT_EQ(customTitles(cell),
              (std::vector<std::string>{text("Anim Menu Enable Animation"), "", text("Publish Reveal Original Parameter"),
                                        text("Publish Add Channel"), ""}));
}

TEST_F(YtAnimStatusCellTest, EnableButtonsAreCountedOverTheCellsChannels)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    auto* withButton = new QVChannelFolder(nullptr, KWString("Switched"), &a->getObjectFolder(), 9300, 0);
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

TEST_F(YtAnimStatusCellTest, TheIndicatorMakesTheApplicationsCells)
{
    QVYtAnimIndicator indicator;
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(indicator.newCellWithChannel(nullptr, nullptr).get()), nullptr);
}

} // namespace ytanimcell_test
