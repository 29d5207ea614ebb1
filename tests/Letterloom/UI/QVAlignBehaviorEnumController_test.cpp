// The align-to behaviour's alignment pop-ups over real objects: the pictures
// for a light or camera, an image layer and a text layer; the text layer's
// five submenus and their values; value 27 shown as the x-height centre;
// differing values across two behaviours; and a change of the source object
// rebuilding the pictures and the menu.

#include "../TextLayerFixture.h"
#include "Talvex/CompositorObject/ElementTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelEnum.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace alignpopup_test {

// Tests the alignment pop-ups of align-to behaviours over a real document. Each behaviour sits on
// one image element, `target`, while the image, the camera and the text layer serve as its
// sources. `sourceRow` points a behaviour at a source, refreshes its alignment list and builds the
// pop-up controller, and the tests then read the menu, the picture names and the cell, or write
// through them to the channel. The fixture keeps the controllers in `rows` and the behaviours in
// `behaviors`, and `TearDown` lets go of them in that order.
class AlignToPopUpTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        QVRegisterEnumPopUpControllers();
        rt::MainLoop::install(&loop);
        // A document with its notification manager (the pop-up observes it).
        _owned.push_back(std::make_unique<QVDocument>(true));
        // `_owned` holds the document; `_current` and `document` only point into it.
        _current = _owned.back().get();
        _app.setCurrentDoc(_current);
        document = _current;
        scene = document->getScene();
        target = node("QVImageElement_Factory", "Target");
        image = node("QVImageElement_Factory", "Image");
        camera = node("QVCamera_Factory", "Camera");
        text = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(text);
        align = newBehavior();
    }
    void TearDown() override
    {
        // The controllers go first, because each was built on a channel inside a behaviour that
        // the loop below deletes.
        rows.clear();
        for (QVAlignToBehavior* b : behaviors) {
            // Taken off the target before it is deleted, so that the target is not left with a
            // pointer to freed memory.
            target->removeBehavior(b);
            delete b;
        }
        // Work still queued runs while the loop is installed. The loop is then uninstalled because
        // it is a member and dies with the fixture.
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    QVSceneNode* node(const char* factory, const char* name)
    {
        QVSceneNode* n = _app.createSceneNode(elementtest::classOf(factory), KWString(name), 0);
        EXPECT_NE(n, nullptr) << factory;
        scene->addRootNode(n);
        return n;
    }
    // Puts one more behaviour on `target` and records it for `TearDown`, which is what deletes it.
    // A behaviour made in any other way would have to be removed and deleted by its test.
    QVAlignToBehavior* newBehavior()
    {
        auto* b = new QVAlignToBehavior(nullptr, KWString("Align"), 0);
        target->addBehavior(b, nullptr);
        b->finishInitializing();
        behaviors.push_back(b);
        return b;
    }
    /// The source alignment row for the behaviour's source `object`.
    QVAlignBehaviorEnumController* sourceRow(QVSceneNode* object, QVAlignToBehavior* b = nullptr)
    {
        // A default argument cannot name a non-static member, so null stands for `align`.
        b = b ? b : align;
        b->getSourceChannel().setObjectID(object->getObjectID());
        // The list is fitted to the object before the controller is built from the channel below.
        b->updateAlignmentChannel(&b->getSourceAlignmentChannel(), object);
        // `rows` owns the controller, so the pointer returned stays good until `TearDown`, even
        // when the vector grows: only the owning pointers move.
        rows.push_back(QVControllerClasses::controllerForChan(&b->getSourceAlignmentChannel(), &context));
        // Null when the channel yields another class of controller, so the tests check the result
        // before they use it.
        return dynamic_cast<QVAlignBehaviorEnumController*>(rows.back().get());
    }
    // The titles in menu order, with "-" for a separator so that positions still match the menu's
    // indices.
    static std::vector<std::string> titles(const ui::Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu.items())
            out.push_back(item->isSeparator() ? "-" : item->title());
        return out;
    }

    rt::ManualLoop loop;
    QVDocument* document = nullptr;
    QVScene* scene = nullptr;
    QVSceneNode* target = nullptr;
    QVSceneNode* image = nullptr;
    QVSceneNode* camera = nullptr;
    TXTextInput* text = nullptr;
    QVAlignToBehavior* align = nullptr;
    std::vector<QVAlignToBehavior*> behaviors;
    // Passed by address to the controllers and declared ahead of `rows`, so it is destroyed after
    // them.
    YNBuildContext context{false, KWString("org.plexa.Talvex")};
    std::vector<std::unique_ptr<QVViewController>> rows;
};

TEST_F(AlignToPopUpTest, EachKindOfObjectGetsItsOwnPictures)
{
    const std::string p = "M_Inspector_AlignBehaviorMenuLabel-";
    struct Case {
        const char* what;
        QVSceneNode* object;
        std::size_t items;
        // The gaps are the rows without a picture: 2, 7, 12 and 13 of the image layer's 14 items,
        // and 2, 7, 12, 18 and 19 of the text layer's 20, where 13 to 17 are the five text
        // entries.
        std::vector<int> pictured; // the items with a picture
    };
    const Case cases[] = {
        {"camera", camera, 1, {0}},
        {"image layer", image, 14, {0, 1, 3, 4, 5, 6, 8, 9, 10, 11}},
        {"text layer", text, 20, {0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVAlignBehaviorEnumController* row = sourceRow(c.object);
        ASSERT_NE(row, nullptr) << "the alignment lists name their own pop-up";
        EXPECT_EQ(row->associatedObject(), c.object);
        ASSERT_NE(row->popUp()->menu(), nullptr);
        EXPECT_EQ(row->popUp()->menu()->items().size(), c.items);
        std::vector<int> pictured;
        // Runs over the picture names, not the menu items, since there can be more names than
        // items: a camera has three names for its single item, and the other two must come back
        // empty.
        for (int i = 0; i < static_cast<int>(row->imageNames().size()); ++i)
            if (!row->imageForMenuItemIndex(i).empty())
                pictured.push_back(i);
        EXPECT_EQ(pictured, c.pictured);
        EXPECT_EQ(row->imageForMenuItemIndex(0), p + "Center");
    }
    QVAlignBehaviorEnumController* layerRow = sourceRow(image);
    EXPECT_EQ(layerRow->imageForMenuItemIndex(1), p + "AnchorPoint");
    EXPECT_EQ(layerRow->imageForMenuItemIndex(11), p + "LowerRight");
    EXPECT_EQ(titles(*layerRow->popUp()->menu())[2], "-") << "a separator where the list has no picture";
    QVAlignBehaviorEnumController* textRow = sourceRow(text);
    EXPECT_EQ(textRow->imageForMenuItemIndex(17), p + "TextXHeight");
    EXPECT_TRUE(textRow->hasText());
    EXPECT_FALSE(textRow->hasLightOrCamera());

    // The target alignment lists the target's own points.
    rows.push_back(QVControllerClasses::controllerForChan(&align->getTargetAlignmentChannel(), &context));
    auto* targetRow = dynamic_cast<QVAlignBehaviorEnumController*>(rows.back().get());
    ASSERT_NE(targetRow, nullptr);
    EXPECT_EQ(targetRow->associatedObject(), target);
    // The source is still the text layer here, with its 20 items, so 14 shows that this list
    // follows the target, an image element.
    EXPECT_EQ(targetRow->imageNames().size(), 14u);
}

TEST_F(AlignToPopUpTest, ATextObjectsSubmenusSetTheTextAlignmentsAndShowTheirTitle)
{
    QVAlignBehaviorEnumController* row = sourceRow(text);
    ASSERT_NE(row, nullptr);
    const ui::Menu& menu = *row->popUp()->menu();
    const std::vector<std::string> metrics = {"Text Baseline", "Text Ascender", "Text Descender", "Text Cap Height",
                                              "Text X-Height"};
    // One row for each title above, in menu order, which is not the order of the values: cap
    // height (17 to 19) comes before the ascender (20 to 22) in value but after the descender in
    // the menu.
    const int values[5][3] = {{14, 15, 16}, {20, 21, 22}, {23, 24, 25}, {17, 18, 19}, {26, 27, 28}};
    for (std::size_t r = 0; r < metrics.size(); ++r) {
        ui::MenuItem* holder = menu.itemWithTitle(metrics[r]);
        ASSERT_NE(holder, nullptr) << metrics[r];
        ASSERT_NE(holder->submenu(), nullptr) << metrics[r];
        ASSERT_EQ(holder->submenu()->items().size(), 3u);
        EXPECT_EQ(titles(*holder->submenu()), (std::vector<std::string>{"Left", "Center", "Right"}));
        // The item's tag is the value for the channel: the last row's centre is 26 + 1 = 27, the
        // value chosen below.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(holder->submenu()->items()[c]->tag(), values[r][c]) << metrics[r] << " " << c;
    }
    EXPECT_EQ(menu.itemWithTitle("Text X-Height")->submenu()->items()[2]->imageName(),
              "M_Inspector_AlignBehaviorMenuLabel-TextXHeightRight");

    // Choosing the x-height's centre sets 27; the pop-up shows its title and
    // the item carries the check mark, alone.
    ui::Menu& xHeight = *menu.itemWithTitle("Text X-Height")->submenu();
    xHeight.chosen(xHeight.items()[1].get());
    EXPECT_EQ(align->getSourceAlignmentChannel().getValueAsInt(kCMTimeZero), 27);
    row->update();
    WGPopUpButtonCell& cell = row->popUp()->cell();
    // 27 belongs to an item inside a submenu, so the cell shows a title of its own, not a
    // top-level item.
    EXPECT_FALSE(cell.usesItemFromMenu());
    EXPECT_EQ(cell.shownTitle(), QVLocalizedString(KWString("Align To Behavior Text X-Height Center")).toUTF8());
    // The literal text as well, because a lookup that merely handed back its key would satisfy the
    // comparison above on both sides.
    EXPECT_EQ(cell.shownTitle(), "Text X-Height Center");
    // Counts the marks in all the submenus; together with the check on the centre item, a count of
    // 1 means no other submenu item is marked.
    int checked = 0;
    for (const auto& item : menu.items())
        if (item->submenu())
            for (const auto& inner : item->submenu()->items())
                checked += inner->state() == ui::ControlState::on;
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(xHeight.items()[1]->state(), ui::ControlState::on);

    // A top-level value shows its item again and clears the mark.
    align->getSourceAlignmentChannel().setValue(kCMTimeZero, 3.0);
    row->update();
    EXPECT_TRUE(cell.usesItemFromMenu());
    EXPECT_EQ(cell.shownTitle(), "Right");
    EXPECT_EQ(xHeight.items()[1]->state(), ui::ControlState::off);
}

TEST_F(AlignToPopUpTest, DifferingValuesShowTheFirstItem)
{
    QVAlignToBehavior* other = newBehavior();
    other->getSourceChannel().setObjectID(image->getObjectID());
    other->updateAlignmentChannel(&other->getSourceAlignmentChannel(), image);
    QVAlignBehaviorEnumController* row = sourceRow(image);
    ASSERT_NE(row, nullptr);
    align->getSourceAlignmentChannel().setValue(kCMTimeZero, 2.0);
    other->getSourceAlignmentChannel().setValue(kCMTimeZero, 5.0);
    // One row now stands for both channels; both lists were fitted to the same image beforehand.
    ASSERT_TRUE(row->addAssociatedChannel(&other->getSourceAlignmentChannel()));
    row->update();
    EXPECT_TRUE(row->showsMixedItems());
    // Index 0 stands in for the differing values; neither 2 nor 5 is shown.
    EXPECT_EQ(row->popUp()->indexOfSelectedItem(), 0);
    other->getSourceAlignmentChannel().setValue(kCMTimeZero, 2.0);
    row->update();
    EXPECT_FALSE(row->showsMixedItems());
    EXPECT_EQ(row->popUp()->titleOfSelectedItem(), "Left");
}

TEST_F(AlignToPopUpTest, ChangingTheSourceToACameraRebuildsThePicturesAndTheMenu)
{
    QVAlignBehaviorEnumController* row = sourceRow(image);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->imageNames().size(), 14u);
    QVNotificationManager* manager = document->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    align->getSourceChannel().setObjectID(camera->getObjectID());
    // The manager is told of the changed source before the row is notified, and the row then looks
    // at the source again.
    manager->willModifyChannel(&align->getSourceChannel(), 1);
    row->notify(0x8);
    EXPECT_TRUE(row->hasLightOrCamera());
    // The two "-" entries at the end put no separators in the menu, which holds just "Center".
    EXPECT_EQ(row->imageNames(), (std::vector<std::string>{"M_Inspector_AlignBehaviorMenuLabel-Center", "-", "-"}));
    ASSERT_NE(row->popUp()->menu(), nullptr);
    EXPECT_EQ(titles(*row->popUp()->menu()), (std::vector<std::string>{"Center"}));
    // Only value and structure changes look at the source.
    align->getSourceChannel().setObjectID(image->getObjectID());
    manager->willModifyChannel(&align->getSourceChannel(), 1);
    row->notify(0x1);
    // The source is already the image again, yet the camera's three names stay, as 0x1 does not
    // lead to a rebuild.
    EXPECT_EQ(row->imageNames().size(), 3u);
    // Nothing is reported to the manager a second time, so the notification passed over above must
    // not have used up the change.
    row->notify(0x4);
    EXPECT_EQ(row->imageNames().size(), 14u);
}

TEST_F(AlignToPopUpTest, ChoosingAnAlignmentMarksItAsTouched)
{
    QVAlignBehaviorEnumController* row = sourceRow(image);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(align->isSourceAlignmentUntouched());
    EXPECT_TRUE(align->isTargetAlignmentUntouched());
    // A value set elsewhere leaves the mark alone; choosing in the pop-up
    // takes it away, from the source alignment only.
    align->getSourceAlignmentChannel().setValue(kCMTimeZero, 3.0);
    EXPECT_TRUE(align->isSourceAlignmentUntouched());
    const auto& items = row->popUp()->menu()->items();
    // Looked up by title because `selectItem` takes a menu index, which is not the value: "Left"
    // has the value 2, but index 2 is a separator. It stays -1 if there is no such item.
    int left = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator() && items[i]->title() == "Left")
            left = static_cast<int>(i);
    ASSERT_GE(left, 0);
    row->selectItem(left);
    ASSERT_EQ(align->getSourceAlignmentChannel().getValueAsInt(kCMTimeZero), 2);
    EXPECT_FALSE(align->isSourceAlignmentUntouched());
    EXPECT_TRUE(align->isTargetAlignmentUntouched());
    // A behaviour made afresh (as when the project is read again) starts
    // untouched.
    EXPECT_TRUE(newBehavior()->isSourceAlignmentUntouched());
}

} // namespace alignpopup_test
