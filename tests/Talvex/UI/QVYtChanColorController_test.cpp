// The colour row's eyedropper: a press makes the eyedropper the canvas's
// tool and a second press brings the previous tool back; a pick is one undo
// step over every selected colour; a rebuilt row takes a running pick over
// while a heads-up display's row for the same channel does not; a freed row
// is no longer called.

#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVYtChanColorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace eyedropper_test {

KWUUID factoryOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

class EyeDropperTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    EyeDropperTest() : delegate(scene), inspector(false, KWString("org.plexa.Talvex")), hud(true, KWString("org.plexa.Talvex"))
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
        for (YNBuildContext* c : {&inspector, &hud}) {
            c->setDelegate(&delegate);
            c->setShouldDisplayAnimIndicator(false);
        }
        doc->setUndoRegistered(true);
        app.setCurrentDoc(doc);
        for (int i = 0; i < 2; ++i) {
            QVSceneNode* node = app.createSceneNode(factoryOf("QVImageElement_Factory"), KWString("Layer"), 0);
            scene->addRootNodeAfter(node, nullptr);
            colours[i] = new QVChannelColor(KWString("Tint"), &node->getObjectFolder(), 9200, 0);
        }
    }
    ~EyeDropperTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *document->undoManager(); }
    QVEyeDropperTool* running() const { return dynamic_cast<QVEyeDropperTool*>(canvas->getCurrentTool()); }
    static KWColor red() { return KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)); }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext inspector;
    YNBuildContext hud;
    QVChannelColor* colours[2] = {nullptr, nullptr};
};

TEST_F(EyeDropperTest, PressingTwiceBringsThePreviousToolBackAndChangesNothing)
{
    QVYtChanColorController row(colours[0], &inspector);
    ASSERT_NE(row.eyeDropperButton(), nullptr);
    EXPECT_EQ(row.canvasModule(), canvas);
    const ui::Rect frame = row.eyeDropperButton()->frame();
    EXPECT_DOUBLE_EQ(frame.width(), 24);
    EXPECT_DOUBLE_EQ(frame.minX(), row.view()->frame().width() - inspector.controlMaxXRightOffset() - 24 + 2);
    const KWColor before = colours[0]->getColor(kCMTimeZero);
    QVTool* edit = canvas->getCurrentTool();
    row.eyeDropperPickColor(nullptr);
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(running()->getClassID(), QVEyeDropperTool::kClassID);
    EXPECT_EQ(running()->target(), &row);
    EXPECT_EQ(running()->associatedChannel(), colours[0]);
    EXPECT_EQ(row.tool(), running());
    EXPECT_EQ(row.eyeDropperButton()->state(), 1);
    row.eyeDropperPickColor(nullptr);
    EXPECT_EQ(canvas->getCurrentTool(), edit);
    EXPECT_EQ(row.tool(), nullptr) << "the tool went away and said so";
    EXPECT_EQ(row.eyeDropperButton()->state(), 0);
    EXPECT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), before.getRed());
}

TEST_F(EyeDropperTest, APickIsOneUndoStepOverEverySelectedColour)
{
    QVYtChanColorController row(colours[0], &inspector);
    ASSERT_TRUE(row.addAssociatedChannel(colours[1]));
    row.eyeDropperPickColor(nullptr);
    ASSERT_NE(running(), nullptr);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    const float was = colours[1]->getColor(kCMTimeZero).getGreen();
    running()->pickColor(red());
    undo().closeEventGroup();
    for (QVChannelColor* c : colours) {
        EXPECT_FLOAT_EQ(c->getColor(kCMTimeZero).getRed(), 1.0f);
        EXPECT_FLOAT_EQ(c->getColor(kCMTimeZero).getGreen(), 0.0f);
    }
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(row.eyeDropperButton()->state(), 0) << "the pick ended";
    undo().undo();
    EXPECT_FLOAT_EQ(colours[1]->getColor(kCMTimeZero).getGreen(), was);
}

TEST_F(EyeDropperTest, ARebuiltRowTakesTheRunningPickOverButAHUDRowDoesNot)
{
    auto first = std::make_unique<QVYtChanColorController>(colours[0], &inspector);
    first->eyeDropperPickColor(nullptr);
    QVEyeDropperTool* tool = running();
    ASSERT_NE(tool, nullptr);
    QVYtChanColorController hudRow(colours[0], &hud);
    EXPECT_EQ(tool->target(), first.get()) << "a heads-up display's row does not take an inspector pick";
    EXPECT_EQ(hudRow.eyeDropperButton()->state(), 0);
    QVYtChanColorController other(colours[1], &inspector);
    EXPECT_EQ(tool->target(), first.get()) << "another channel's row does not either";
    // The inspector is rebuilt: the new row comes first, then the old goes.
    auto second = std::make_unique<QVYtChanColorController>(colours[0], &inspector);
    first.reset();
    EXPECT_EQ(tool->target(), second.get());
    EXPECT_EQ(second->eyeDropperButton()->state(), 1);
    tool->pickColor(red());
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 1.0f);
    // A freed row is no longer called.
    second.reset();
    EXPECT_EQ(tool->target(), nullptr);
    tool->pickColor(KWColor(0.0f, 0.0f, 1.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)));
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 1.0f);
}

TEST_F(EyeDropperTest, TheColourChannelsRowIsTheEyedropperRow)
{
    auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVChannelParameterComponent>(colours[0]);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create(colours[0], &inspector);
    EXPECT_NE(dynamic_cast<QVYtChanColorController*>(made.get()), nullptr);
    auto* tool = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*tool));
}

} // namespace eyedropper_test
