// The enumeration pop-ups: pictures beside the items while the menu is open
// (image lists with one and two channels, the environment icons), the
// blend mode written through the element with a mixed selection, the
// pass-through mode of a precomposed group, and the dimension of a group in
// a 360 project; the gradient strip (render modes, mixed selections, tags
// dragged, added and torn off), the percent position's reference size (of
// an align-to behaviour's objects too) and
// the environment rotation's one angle.

#include "LayerDocumentFixture.h"

#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVGradientView.h>
#include <Talvex/UI/QVYtChanGradientStripController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBlend.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>
#include <ui/Menu.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace enumpopups_test {

// Gives every test a layer document, a build context whose delegate knows the scene, and an undo
// manager that can count steps. The rows under test are built straight from a channel and the
// context, without an inspector window.
class EnumPopUpsTest : public layerdoc::LayerDocumentFixture {
protected:
    EnumPopUpsTest() : delegate(&scene()), context(false, KWString("org.plexa.Talvex"))
    {
        QVRegisterEnumPopUpControllers();
        // Several tests compare undo counts before and after an edit, so the document has to
        // record undo.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    // Runs before the base fixture is torn down, so the application lets go of the document while
    // it still exists.
    ~EnumPopUpsTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *objc->undoManager(); }

    /// An enumeration of `count` items on a layer's object folder.
    QVChannelEnum* enumOn(QVSceneNode* node, int count, const char* images, std::uint32_t id = 9100)
    {
        std::string items;
        // The separator goes before every item except the first: a count of 3 gives "Item 0;Item
        // 1;Item 2".
        for (int i = 0; i < count; ++i)
            items += (i ? ";" : "") + std::string("Item ") + std::to_string(i);
        auto* e = new QVChannelEnum(KWString(items.c_str()), KWString("Profile"), &node->getObjectFolder(), id, 0);
        // With null the channel gets no image list at all, which is what the tests of the class
        // names and of the environment icons rely on.
        if (images)
            e->setImages(KWString(images));
        return e;
    }

    // Returns one name per item in menu order, with an empty string for an item without a picture.
    // The pop-up must already have a menu, as it is dereferenced unchecked.
    static std::vector<std::string> imageNames(WGPopUpButton& popUp)
    {
        std::vector<std::string> names;
        for (const auto& item : popUp.menu()->items())
            names.push_back(item->imageName());
        return names;
    }

    // Declared before the context, which is given a pointer to it; members are destroyed in
    // reverse order, so the delegate outlives the context.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext context;
};

// Opens and closes the menu by calling its notifications directly. The names must appear at
// opened() and be gone again after closed(), for one channel and for a mixed pair.
TEST_F(EnumPopUpsTest, AnImageListShowsItsPicturesOnlyWhileTheMenuIsOpen)
{
    struct Case {
        const char* what;
        bool twoDifferent;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"one channel", false, {"", "", "Square", ""}},
        // Mixed: two leading items, so choice i is item i + 2.
        {"two channels of different values", true, {"", "", "", "", "Square", ""}},
    };
    for (const Case& c : cases) {
        QVSceneNode* a = layer("A");
        QVSceneNode* b = layer("B");
        // A dash stands for no picture. The list has three entries for four items, so the last
        // item has no entry and must stay without a picture too.
        QVChannelEnum* ea = enumOn(a, 4, "-;-;Square");
        QVChannelEnum* eb = enumOn(b, 4, "-;-;Square");
        // The first channel keeps value 0, so setting the second to 3 makes the pair differ and
        // brings the two leading items: 4 choices become 6 items, and Square moves from item 2 to
        // item 4.
        if (c.twoDifferent)
            eb->setValue(kCMTimeZero, 3, true);
        QVChanEnumWithImagesController row(ea, &context);
        ASSERT_TRUE(row.addAssociatedChannel(eb));
        // The items depend on all associated channels, so the row is updated after the second one
        // has been added.
        row.update();
        WGPopUpButton& popUp = *row.popUp();
        ASSERT_NE(popUp.menu(), nullptr) << c.what;
        ASSERT_EQ(popUp.menu()->items().size(), c.shown.size()) << c.what;
        // A vector of that many empty strings: the items exist while the menu is closed, but none
        // has a picture name.
        EXPECT_EQ(imageNames(popUp), std::vector<std::string>(c.shown.size())) << c.what << ": closed";
        popUp.menu()->opened();
        EXPECT_EQ(imageNames(popUp), c.shown) << c.what;
        // The named pictures are there to draw, the others none.
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(popUp.menu()->items()[i]->image() != nullptr, !c.shown[i].empty()) << c.what << " " << i;
        }
        popUp.menu()->closed();
        EXPECT_EQ(imageNames(popUp), std::vector<std::string>(c.shown.size())) << c.what << ": closed again";
        // Different values show the mixed-selection title; equal ones show the title of choice 0,
        // the value both channels start with.
        EXPECT_EQ(popUp.titleOfSelectedItem(),
                  c.twoDifferent ? YNBuildContext::localizedString("Enum Unequal Multiselection").toUTF8()
                                 : std::string("Item 0"));
    }
}

// The pictures the 3D text's profile pop-ups name are the bundle's: each of
// the front and back profile items draws its picture while the menu is open.
TEST_F(EnumPopUpsTest, TheProfilePopUpsOf3DTextDrawTheirPictures)
{
    QVSceneNode* owner = layer("Text");
    auto* extrusion = new QV3DExtrusionProperties(KWString("3D Text"), owner->getRootChannel(), 9300, 0, 0);
    // Front and back are separate channels, each with its own row, so a picture list set on only
    // one of them would fail.
    for (QVChannelEnum* profile : {&extrusion->getFrontProfileChannel(), &extrusion->getBackProfileChannel()}) {
        QVChanEnumWithImagesController row(profile, &context);
        row.update();
        WGPopUpButton& popUp = *row.popUp();
        ASSERT_NE(popUp.menu(), nullptr);
        popUp.menu()->opened();
        const std::vector<std::string> names = imageNames(popUp);
        int drawn = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Items without a name are passed over and only the others counted. The count after
            // the loop keeps the test from passing when no item names a picture.
            if (names[i].empty())
                continue;
            EXPECT_NE(popUp.menu()->items()[i]->image(), nullptr) << names[i] << " has its picture";
            ++drawn;
        }
        EXPECT_EQ(drawn, 11) << "the eleven profiles";
        popUp.menu()->closed();
    }
}

TEST_F(EnumPopUpsTest, AnEnumerationWithAnImageListIsNamedForThePictureRow)
{
    QVSceneNode* a = layer("A");
    // The same kind of channel gets a different row class depending only on whether it has an
    // image list, so the class must be picked from the channel's content and not just its type.
    EXPECT_EQ(QVControllerClasses::classNameForChannel(enumOn(a, 3, "-;Bevel;Round", 9101)),
              "QVChanEnumWithImagesController");
    EXPECT_NE(QVControllerClasses::classNameForChannel(enumOn(a, 3, nullptr, 9102)),
              "QVChanEnumWithImagesController");
    // Created by its name on a channel without images: this row has its own icon table and does
    // not need the channel to name any.
    auto made = QVControllerClasses::create("QVEnvironmentMapController", enumOn(a, 11, nullptr, 9103), &context);
    ASSERT_NE(made, nullptr);
    // The name check must also accept the parent's name, while the cast below confirms that the
    // C++ inheritance agrees with what the names say.
    EXPECT_TRUE(made->isKindOfClass("QVEnvironmentMapController"));
    EXPECT_TRUE(made->isKindOfClass("QVChanEnumWithImagesController"));
    EXPECT_NE(dynamic_cast<QVChanEnumController*>(made.get()), nullptr);
}

TEST_F(EnumPopUpsTest, TheEnvironmentPopUpShowsTheIconTable)
{
    // Indexed by choice, 0 to 10. The first two entries are empty because those choices have no
    // icon.
    const char* icons[] = {"",       "",         "Colorful",      "Field",       "Light_Box", "Parking",
                           "Rooftop", "Softbox_Above", "Spot_Lights", "Squares", "Woods"};
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    // Twelve items against eleven table entries, so that the last choice lies just past the end of
    // the table and must be handled without reading beyond it.
    QVChannelEnum* ea = enumOn(a, 12, nullptr);
    QVChannelEnum* eb = enumOn(b, 12, nullptr);
    {
        QVEnvironmentMapController row(ea, &context);
        WGPopUpButton& popUp = *row.popUp();
        popUp.menu()->opened();
        const std::vector<std::string> names = imageNames(popUp);
        ASSERT_EQ(names.size(), 12u);
        for (int i = 0; i < 11; ++i) {
            // An empty table entry must give an empty name and not the bare suffix; for the others
            // the suffix is appended, so choice 2 becomes "Colorful_EnvMapIcon".
            EXPECT_EQ(names[static_cast<std::size_t>(i)], *icons[i] ? std::string(icons[i]) + "_EnvMapIcon" : "")
                << i;
            // Each named icon is a picture of the bundle's, drawn beside its item.
            EXPECT_EQ(popUp.menu()->items()[static_cast<std::size_t>(i)]->image() != nullptr, *icons[i] != 0) << i;
        }
        EXPECT_EQ(names[11], "") << "no entry past the table";
        popUp.menu()->closed();
        EXPECT_EQ(imageNames(popUp), std::vector<std::string>(12));
    }
    // The first channel stays at 0, so the pair is mixed and the menu grows from 12 to 14 items.
    eb->setValue(kCMTimeZero, 5, true);
    QVEnvironmentMapController mixed(ea, &context);
    ASSERT_TRUE(mixed.addAssociatedChannel(eb));
    mixed.update();
    WGPopUpButton& popUp = *mixed.popUp();
    popUp.menu()->opened();
    const std::vector<std::string> names = imageNames(popUp);
    ASSERT_EQ(names.size(), 14u);
    // Items 0 and 1 are the leading ones of a mixed menu, items 2 and 3 are choices 0 and 1, which
    // have no icon.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(names[i], "") << i;
    // Choice 2 is now item 4 and choice 10 is item 12. An icon lookup by item number without
    // taking off 2 would be wrong here.
    EXPECT_EQ(names[4], "Colorful_EnvMapIcon");
    EXPECT_EQ(names[12], "Woods_EnvMapIcon");
}

TEST_F(EnumPopUpsTest, AMixedBlendModePopUpWritesTheChosenModeThroughEveryElement)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    auto* b = dynamic_cast<QVElement*>(layer("B"));
    ASSERT_TRUE(a && b);
    // Positions in the blend mode menu and blend mode values are different numbers; the conversion
    // gives the value stored for position 0 and for position 3.
    const int normal = static_cast<int>(KWBlend::indexToBlendMode(0, false));
    const int multiply = static_cast<int>(KWBlend::indexToBlendMode(3, false));
    // Only the second element is changed, so the two differ and the row has to show its mixed
    // items.
    b->setBlendMode(multiply, kCMTimeZero);
    QVChanBlendModeController row(&a->getBlendModeChannel(), &context);
    ASSERT_TRUE(row.addAssociatedChannel(&b->getBlendModeChannel()));
    row.update();
    ASSERT_TRUE(row.showsMixedItems());
    // Closes whatever group the setup left open, so that the count taken next does not absorb the
    // row's own edits.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // The mixed item and the blank one beneath it name no choice.
    for (int index : {0, 1}) {
        row.selectItem(index);
        EXPECT_EQ(a->getBlendMode(kCMTimeZero), normal) << index;
        EXPECT_EQ(b->getBlendMode(kCMTimeZero), multiply) << index;
    }
    // An open group would not be in the count yet, so it is closed before checking that neither
    // item recorded a step.
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps);
    // Item 5 of a mixed pop-up is choice 3.
    row.selectItem(5);
    undo().closeEventGroup();
    EXPECT_EQ(a->getBlendMode(kCMTimeZero), multiply);
    EXPECT_EQ(b->getBlendMode(kCMTimeZero), multiply);
    // One choice changes two elements, yet it must be a single step, so that one undo takes back
    // both.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    row.update();
    // Both elements now agree, so the two leading items disappear and the chosen mode moves from
    // item 5 to item 3.
    EXPECT_FALSE(row.showsMixedItems());
    EXPECT_EQ(row.popUp()->indexOfSelectedItem(), 3);
    undo().undo();
    // Each element gets back its own earlier mode, not one shared value.
    EXPECT_EQ(a->getBlendMode(kCMTimeZero), normal);
    EXPECT_EQ(b->getBlendMode(kCMTimeZero), multiply);
}

TEST_F(EnumPopUpsTest, PassThroughIsDisabledWhileTheGroupHasToBePrecomposed)
{
    QVGroup* g = group("G");
    // Dimension value 0 is 2D. The case tested here needs a 2D group, where the effect added later
    // forces precomposition.
    g->getDimensionTypeChannel().setValue(kCMTimeZero, 0, true);
    QVChanBlendModeController row(&g->getBlendModeChannel(), &context);
    // Finds the item by the value it stands for, through the map from item index to value, and
    // returns null if no item has it. It is called again after each update and the pointer not
    // kept, because an update may rebuild the menu.
    auto passThroughItem = [&]() -> ui::MenuItem* {
        for (const auto& [index, value] : row.displayValueMap())
            if (static_cast<int>(value) == QVChanBlendModeController::kPassThroughMode)
                return row.popUp()->itemAtIndex(index);
        return nullptr;
    };
    ASSERT_NE(passThroughItem(), nullptr) << "a group's blend modes offer pass through";
    EXPECT_TRUE(passThroughItem()->isEnabled());
    // An effect on a 2D group forces it into precomposition.
    QVEffect* fx = effect(g, "Blur");
    // Adding the effect does not refresh the row in this test; the item's state is read after an
    // explicit update, as it is after the removal.
    row.update();
    EXPECT_TRUE(g->isForcedPrecompose(kCMTimeZero, true));
    EXPECT_FALSE(passThroughItem()->isEnabled());
    g->removeEffect(fx);
    delete fx; // a removed effect is the caller's
    row.update();
    EXPECT_TRUE(passThroughItem()->isEnabled());
}

TEST_F(EnumPopUpsTest, TwoDCannotBeChosenForATopLevelGroupOfA360Project)
{
    // Two groups at the top level and one nested inside the first, so that level and dimension can
    // be varied independently.
    QVGroup* top = group("Top");
    QVGroup* inner = group("Inner", top);
    QVGroup* top3D = group("Top3D");
    top->getDimensionTypeChannel().setValue(kCMTimeZero, 0, true);
    inner->getDimensionTypeChannel().setValue(kCMTimeZero, 0, true);
    top3D->getDimensionTypeChannel().setValue(kCMTimeZero, 1, true);
    struct Case {
        const char* what;
        bool is360;
        QVGroup* shown;
        QVGroup* alsoSelected;
        bool twoDEnabled;
    };
    // The first row is the one that must refuse 2D; the next three each change one condition, the
    // project mode, the level or the dimension, and must allow it again. In the last row the shown
    // group alone would allow it, so the other selected channels have to be looked at as well.
    const Case cases[] = {
        {"top-level 2D group, 360", true, top, nullptr, false},
        {"top-level 2D group, not 360", false, top, nullptr, true},
        {"nested 2D group, 360", true, inner, nullptr, true},
        {"top-level 3D group, 360", true, top3D, nullptr, true},
        {"a selection holding a top-level 2D group, 360", true, top3D, top, false},
    };
    for (const Case& c : cases) {
        // The project mode is set before the row is made and updated, since the update reads it to
        // enable the item.
        scene().getSettings().set360ProjectMode(c.is360 ? 1 : 0);
        QVChanEnumDimensionController row(&c.shown->getDimensionTypeChannel(), &context);
        if (c.alsoSelected)
            row.addAssociatedChannel(&c.alsoSelected->getDimensionTypeChannel());
        row.update();
        ui::MenuItem* twoD = row.popUp()->itemAtIndex(0);
        ASSERT_NE(twoD, nullptr) << c.what;
        EXPECT_EQ(twoD->isEnabled(), c.twoDEnabled) << c.what;
    }
    scene().getSettings().set360ProjectMode(0);
}

TEST_F(EnumPopUpsTest, TheRegistryRowsMakeTheirControllers)
{
    // A registry of the test's own, filled from scratch, so the result does not depend on what
    // other tests put into the shared one.
    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    QVGroup* g = group("G");
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    ASSERT_NE(element, nullptr);
    struct Case {
        const char* type;
        QVChannelBase* channel;
        const char* made;
    };
    auto* ramp = new QVChannelGradient(KWString("Ramp"), &element->getObjectFolder(), 9400, 0);
    auto* centre = new QVChannelPositionPercent(KWString("Centre"), &element->getObjectFolder(), 9401, 0);
    for (const Case& c : {Case{"QVChannelBlendMode", &element->getBlendModeChannel(), "QVChanBlendModeController"},
                          Case{"QVChannelEnumDimension", &g->getDimensionTypeChannel(),
                               "QVChanEnumDimensionController"},
                          Case{"QVChannelGradient", ramp, "QVYtChanGradientStripController"},
                          Case{"QVChannelPositionPercent", centre, "QVYtChanPositionPercentCtlr"}}) {
        // Looks the component up by the channel object, so a channel type without a row of its own
        // could be answered by one further along its chain. The class name checked at the end
        // shows that the intended one was found.
        auto* component = registry.findAlongFactoryChain<QVChannelParameterComponent>(c.channel);
        ASSERT_NE(component, nullptr) << c.type;
        // A component can be listed in the registry without having a controller behind it, so this
        // is checked before create is called.
        ASSERT_TRUE(QVUIComponentIsBuilt(*component)) << c.type;
        std::unique_ptr<QVUIObject> made = component->create(c.channel, &context);
        // create returns a general UI object; the cast checks that it is a view controller, and
        // the unique pointer keeps ownership.
        auto* row = dynamic_cast<QVViewController*>(made.get());
        ASSERT_NE(row, nullptr) << c.type;
        EXPECT_TRUE(row->isKindOfClass(c.made)) << c.type;
    }
}

TEST_F(EnumPopUpsTest, TheColourPopUpGivesItsEightItemsTheirSwatches)
{
    QVColorPopUpButton button;
    // Nine titles for eight swatches: the ninth, "Other", shows that an item beyond the swatches
    // is left without a picture.
    for (const char* title : {"Red", "Green", "Blue", "Purple", "Orange", "Magenta", "Yellow", "Cyan", "Other"})
        button.addItemWithTitle(title);
    // Called by hand because the button does not come from a nib here. The titles are added first,
    // as the swatches go onto items that already exist.
    button.awakeFromNib();
    ASSERT_NE(button.menu(), nullptr);
    const std::vector<std::string> names = imageNames(button);
    const std::vector<std::string> expected = {
        "M_Inspector_MaskColorMenuLabel-Red",    "M_Inspector_MaskColorMenuLabel-Green",
        "M_Inspector_MaskColorMenuLabel-Blue",   "M_Inspector_MaskColorMenuLabel-Purple",
        "M_Inspector_MaskColorMenuLabel-Orange", "M_Inspector_MaskColorMenuLabel-Magenta",
        "M_Inspector_MaskColorMenuLabel-Yellow", "M_Inspector_MaskColorMenuLabel-Cyan", ""};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(button.numberOfItems(), 9) << "the titles stay";
    EXPECT_EQ(button.titleOfSelectedItem(), "Red");
}

// The badge of a lighting or shadow label follows the group's own answer on whether that feature
// forces precomposition.
TEST_F(EnumPopUpsTest, TheLightingAndShadowLabelsShowTheBadgeOnlyForAPrecomposedGroup)
{
    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    QVGroup* g = group("G");
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    ASSERT_NE(element, nullptr);
    struct Case {
        QVChannelFolder* folder;
        const char* made;
        bool badge;
    };
    // For the group, the expected value is read from the group itself, so these rows check that
    // label and group agree, whichever way the answer falls. The layer's rows expect no badge in
    // any case.
    const Case cases[] = {
        {&g->getLightingFolder(), "QVLightingFolderLabelController", g->lightingForcesPrecomp()},
        {&g->getElementShadowsFolder(), "QVShadowFolderLabelController", g->shadowForcesPrecomp()},
        // Not a group: never.
        {&element->getLightingFolder(), "QVLightingFolderLabelController", false},
        {&element->getElementShadowsFolder(), "QVShadowFolderLabelController", false},
    };
    for (const Case& c : cases) {
        auto* component = registry.findAlongFactoryChain<QVChannelLabelComponent>(c.folder);
        ASSERT_NE(component, nullptr) << c.made;
        std::unique_ptr<QVUIObject> made = component->create(c.folder, &context);
        auto* label = dynamic_cast<QVYtFolderLabelCtlr*>(made.get());
        ASSERT_NE(label, nullptr) << c.made;
        EXPECT_TRUE(label->isKindOfClass(c.made)) << c.made;
        EXPECT_EQ(label->enableBadge(), c.badge) << c.made;
        // 0x8 is the notification on which the label refreshes its badge; before it the badge's
        // visibility need not be up to date.
        label->notify(0x8);
        // A label is allowed to have no badge view; then only enableBadge is checked. The
        // placeholder test below matters because a missing picture still gives an image that is
        // not null.
        if (label->badge()) {
            EXPECT_EQ(!label->badge()->isHidden(), c.badge) << c.made;
            // The badge is the bundle's picture, not the missing-image one.
            EXPECT_FALSE(label->badge()->image().isNull()) << c.made;
            EXPECT_FALSE(KWImageIsPlaceholder(label->badge()->image())) << c.made;
        }
    }
}


// The kit's rows and folder headings take the labels of their channels'
// types from the registry: a plain channel the application's label (with
// its rasterisation badge), the 3D on/off switch its own, the lighting and
// drop-shadow folders their badge labels, any other folder the
// application's folder label. A folder's label never heads a value row:
// such a row keeps the kit's label.
TEST_F(EnumPopUpsTest, TheKitsRowsAndHeadingsTakeTheLabelsOfTheirChannelsTypes)
{
    // makeLabel takes no registry as an argument, so here the shared instance has to be filled,
    // and only if no earlier test has done so.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    QVGroup* g = group("G");
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    ASSERT_NE(element, nullptr);
    enumOn(element, 2, nullptr);

    std::unique_ptr<QVChanLabelController> plain = QVControllerClasses::makeLabel(&element->getOpacityChannel(), &context);
    auto* own = dynamic_cast<QVYtChanLabelCltr*>(plain.get());
    ASSERT_NE(own, nullptr) << "a plain channel";
    EXPECT_NE(own->badge(), nullptr) << "the badge outside a HUD";
    QVChannelBool3D axes(KWString("Axes"), &element->getObjectFolder(), 9300, 0);
    // The temporary label lives until the end of this whole expression, so the raw pointer inside
    // the cast is still valid.
    EXPECT_NE(dynamic_cast<QVYtChanBool3DLabelCtlr*>(QVControllerClasses::makeLabel(&axes, &context).get()), nullptr)
        << "the 3D on/off switch";
    // makeLabel is the request for a value row's label. A folder passed to it still gets a label,
    // but not one of the folder kind; those come only from makeFolderHeading below.
    std::unique_ptr<QVChanLabelController> folderRow = QVControllerClasses::makeLabel(&g->getLightingFolder(), &context);
    ASSERT_NE(folderRow, nullptr);
    EXPECT_EQ(dynamic_cast<QVFolderLabelController*>(folderRow.get()), nullptr) << "no folder label in a value row";

    // A row the kit builds asks for its label too.
    std::unique_ptr<QVViewController> row = QVControllerClasses::controllerForChan(&element->getOpacityChannel(), &context);
    auto* labelled = dynamic_cast<QVLabeledParamController*>(row.get());
    ASSERT_NE(labelled, nullptr);
    EXPECT_NE(dynamic_cast<QVYtChanLabelCltr*>(labelled->labelController()), nullptr) << "the opacity row's label";

    // The exact type is compared, not just kinship: the lighting and shadow labels also pass a
    // cast to QVYtFolderLabelCtlr, so a cast could not tell them from the plain folder label.
    const struct {
        QVChannelFolder* folder;
        const std::type_info& made;
    } headings[] = {
        {&g->getLightingFolder(), typeid(QVLightingFolderLabelController)},
        {&g->getElementShadowsFolder(), typeid(QVShadowFolderLabelController)},
        {&element->getObjectFolder(), typeid(QVYtFolderLabelCtlr)},
    };
    for (const auto& c : headings) {
        std::unique_ptr<QVViewController> heading = QVControllerClasses::makeFolderHeading(c.folder, &context);
        ASSERT_NE(heading, nullptr) << c.made.name();
        // Through this reference typeid reports the type of the object itself and not the declared
        // type of the pointer.
        const QVViewController& made = *heading;
        EXPECT_EQ(typeid(made), c.made) << typeid(made).name();
    }
}

// A flattened 3D group lit by a light outside it has to precompose: its
// lighting label shows the badge; once the light is gone the badge hides at
// the next value-change notification.
TEST_F(EnumPopUpsTest, TheLightingLabelOfALitFlattenedGroupShowsTheBadgeUntilTheLightGoes)
{
    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    QVViewerState* viewer = objc->getDocument()->getViewerState(0);
    ASSERT_NE(viewer, nullptr);
    // The light, the group settings and this viewer flag together make the lighting count; the
    // assertion on lightingForcesPrecomp confirms the whole arrangement before the label is looked
    // at.
    viewer->setShowLighting(true);
    auto* light = new QVLight(nullptr, "Light", 0);
    scene().addRootNode(light);
    // The light lasts from 0 to 10 seconds, so it exists at time zero, where the group is set to
    // be lit.
    light->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    auto* outer = new QVGroup(nullptr, "Outer", 0);
    scene().addRootNode(outer);
    // The outer group is 3D and not flattened, so the light beside it can reach the inner group,
    // which is 3D as well but flattened.
    outer->setDimensionType(QVGroup::kDimension3D, false);
    outer->setIsFlattened(false);
    auto* lit = new QVGroup(nullptr, "Lit", 0);
    outer->addDescendantBefore(lit, nullptr);
    lit->setDimensionType(QVGroup::kDimension3D, false);
    lit->setIsFlattened(true);
    lit->setIsLit(kCMTimeZero, QVElement::kLightingLit);
    ASSERT_TRUE(lit->lightingForcesPrecomp());

    auto* component = registry.findAlongFactoryChain<QVChannelLabelComponent>(&lit->getLightingFolder());
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create(&lit->getLightingFolder(), &context);
    auto* label = dynamic_cast<QVYtFolderLabelCtlr*>(made.get());
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isKindOfClass("QVLightingFolderLabelController"));
    // Brings the badge up to date once, so that the change seen later comes from the light's
    // removal.
    label->notify(0x8);
    ASSERT_NE(label->badge(), nullptr);
    EXPECT_FALSE(label->badge()->isHidden()) << "the lighting forces the precomposition";

    // Removes the light by the identifier of its root channel. The pointer is not used again after
    // this line.
    scene().deleteNodes({light->getRootChannel()->getID()}, 0, KWString("Delete"), 0, false);
    // The group's answer changes at once, while the label still shows its old state; the next two
    // notifications depend on that gap.
    ASSERT_FALSE(lit->lightingForcesPrecomp());
    // A notification without the 0x8 bit must leave the badge as it was, even though it is out of
    // date by now.
    label->notify(0x4);
    EXPECT_FALSE(label->badge()->isHidden()) << "only 0x8 refreshes the label";
    label->notify(0x8);
    EXPECT_TRUE(label->badge()->isHidden()) << "no light, no badge";
}
} // namespace enumpopups_test

namespace enumpopups_test {

TEST_F(EnumPopUpsTest, TheGradientStripDrawsByItsHiddenSubfoldersAndShowsNoneForDifferingSelections)
{
    // The strip's controller is among the classes registered here, which the fixture's constructor
    // does not do.
    QVRegisterSmallChannelControllers();
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    auto* other = dynamic_cast<QVElement*>(layer("M"));
    ASSERT_NE(element, nullptr);
    ASSERT_NE(other, nullptr);
    auto* ramp = new QVChannelGradient(KWString("Ramp"), &element->getObjectFolder(), 9400, 0);
    // The two subfolders are made by hand with identifiers 1 and 2. Hiding them is what selects
    // the render mode.
    auto* colours = new QVChannelFolder(nullptr, KWString("Colors"), ramp, 1, 0);
    auto* opacities = new QVChannelFolder(nullptr, KWString("Opacities"), ramp, 2, 0);
    struct Case {
        bool hideFirst, hideSecond;
        int mode;
        bool reported;
    };
    // Nothing hidden gives mode 1 with both rows, hidden opacities give mode 2 with colours only,
    // hidden colours give mode 3 with opacities only. With both hidden there is no mode to match,
    // so the strip falls back to 1 and logs a message.
    for (const Case& c : {Case{false, false, 1, false}, Case{false, true, 2, false}, Case{true, false, 3, false},
                          Case{true, true, 1, true}}) {
        // Flag 0x2 hides a folder. It is set before the strip is made, because the mode is
        // expected as soon as the constructor has run.
        colours->setFlag(0x2, c.hideFirst);
        opacities->setFlag(0x2, c.hideSecond);
        // Capturing has to begin before the strip is constructed, or the message would be missed.
        rt::LogCapture log;
        QVYtChanGradientStripController strip(ramp, &context);
        ASSERT_NE(strip.gradientView(), nullptr);
        EXPECT_EQ(strip.gradientView()->renderMode(), c.mode) << c.hideFirst << c.hideSecond;
        EXPECT_EQ(strip.gradientView()->gradientChannel(), ramp);
        EXPECT_EQ(strip.gradientView()->showsColor(), c.mode != 3);
        EXPECT_EQ(strip.gradientView()->showsOpacity(), c.mode != 2);
        bool reported = false;
        for (const std::string& m : log.messages())
            reported = reported || m.find("missing case") != std::string::npos;
        EXPECT_EQ(reported, c.reported);
        EXPECT_NE(strip.presetsButton(), nullptr);
        EXPECT_EQ(strip.presetsButton()->viewController(), &strip);
        EXPECT_EQ(strip.presetsButton()->presetType(), QVYtChanGradientStripController::kGradientPresetType);
        // Folding the row hides the gradient and unfolding shows it again, without the strip being
        // rebuilt.
        strip.didTwiddle(false);
        EXPECT_TRUE(strip.gradientView()->isHidden());
        strip.didTwiddle(true);
        EXPECT_FALSE(strip.gradientView()->isHidden());
    }
    // Both subfolders are shown again, so the second part does not inherit the last case's hidden
    // state.
    colours->setFlag(0x2, false);
    opacities->setFlag(0x2, false);
    // Two selected gradients: one strip while they are equal, none once they differ.
    auto* twin = new QVChannelGradient(KWString("Ramp"), &other->getObjectFolder(), 9400, 0);
    new QVChannelFolder(nullptr, KWString("Colors"), twin, 1, 0);
    new QVChannelFolder(nullptr, KWString("Opacities"), twin, 2, 0);
    for (const bool differ : {false, true}) {
        // The gradients differ in one component of the last stop only, 0.5 against 0, which must
        // be enough to count as different.
        twin->setColorStops({{0.0, 0, 0, 0}, {1.0, differ ? 0.5f : 0.0f, 0, 0}});
        ramp->setColorStops({{0.0, 0, 0, 0}, {1.0, 0, 0, 0}});
        QVYtChanGradientStripController strip(ramp, &context);
        strip.addOrResetAssociatedChannel(ramp, false, false);
        EXPECT_TRUE(strip.addOrResetAssociatedChannel(twin, true, false));
        // While the two are equal the view holds the channel added last, twin and not ramp. Once
        // they differ it holds none.
        EXPECT_EQ(strip.gradientView()->gradientChannel(), differ ? nullptr : twin) << differ;
    }
}

TEST_F(EnumPopUpsTest, GradientTagsAreDraggedAddedByAClickAndTornOffEachGestureOneUndoStep)
{
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    auto* other = dynamic_cast<QVElement*>(layer("M"));
    ASSERT_NE(element, nullptr);
    ASSERT_NE(other, nullptr);
    auto* ramp = new QVChannelGradient(KWString("Ramp"), &element->getObjectFolder(), 9400, 0);
    auto* twin = new QVChannelGradient(KWString("Ramp"), &other->getObjectFolder(), 9400, 0);
    // Both gradients start with identical stops; otherwise the strip would be mixed and would not
    // react to the mouse.
    for (QVChannelGradient* g : {ramp, twin}) {
        g->setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
        g->setOpacityStops({{0.0, 1}, {1.0, 0.5f}});
    }
    QVYtChanGradientStripController strip(ramp, &context);
    strip.addOrResetAssociatedChannel(ramp, false, false);
    strip.addOrResetAssociatedChannel(twin, true, false);
    QVGradientView& view = *strip.gradientView();
    // The middle of each tag row, so a press falls clearly into the colour row or the opacity row.
    const double colourY = (view.colorTagRow().minY() + view.colorTagRow().maxY()) / 2;
    const double opacityY = (view.opacityTagRow().minY() + view.opacityTagRow().maxY()) / 2;
    const auto positions = [](const QVChannelGradient* g) {
        std::vector<double> p;
        for (const auto& stop : g->getColorStops())
            p.push_back(stop.position);
        return p;
    };
    struct Gesture {
        const char* what;
        double pressAt, pressY, dragX, dragY;
        std::vector<double> colours;
        std::size_t opacities;
    };
    // The gestures build on each other: the colour positions go from 0 and 1 to 0 and 0.5, then
    // 0.25 is added and torn off again. The order of the rows therefore matters, and each expected
    // list is the state after all gestures so far.
    const Gesture gestures[] = {
        {"the right colour tag dragged to the middle", 1.0, colourY, 0.5, colourY, {0.0, 0.5}, 2},
        {"a click between the tags adds one", 0.25, colourY, 0.25, colourY, {0.0, 0.25, 0.5}, 2},
        {"dragged far below the strip: torn off", 0.25, colourY, 0.25, colourY + 60, {0.0, 0.5}, 2},
        {"an opacity tag added above", 0.75, opacityY, 0.75, opacityY, {0.0, 0.5}, 3},
    };
    for (const Gesture& g : gestures) {
        undo().closeEventGroup();
        const std::size_t steps = undo().undoCount();
        // Positions are turned into view coordinates by the view itself, so the test does not
        // depend on the strip's margins.
        view.pressAt(ui::Point{view.xForPosition(g.pressAt), g.pressY});
        view.dragTo(ui::Point{view.xForPosition(g.dragX), g.dragY});
        // The same point is sent twice: a repeated drag must neither move anything further nor add
        // an undo step.
        view.dragTo(ui::Point{view.xForPosition(g.dragX), g.dragY});
        view.release();
        undo().closeEventGroup();
        // Press, drags and release together count as one step, although two gradients change.
        EXPECT_EQ(undo().undoCount(), steps + 1) << g.what;
        for (const QVChannelGradient* c : {ramp, twin}) {
            ASSERT_EQ(positions(c).size(), g.colours.size()) << g.what;
            // The tolerance allows for the way from a position to view coordinates and back.
            for (std::size_t i = 0; i < g.colours.size(); ++i)
                EXPECT_NEAR(positions(c)[i], g.colours[i], 0.01) << g.what << " " << i;
            EXPECT_EQ(c->getOpacityStops().size(), g.opacities) << g.what;
        }
    }
    // Undo brings the gesture before back on both.
    undo().undo();
    // Only the last gesture is taken back, so the opacity stops go from 3 to 2 on both gradients.
    EXPECT_EQ(ramp->getOpacityStops().size(), 2u);
    EXPECT_EQ(twin->getOpacityStops().size(), 2u);
    // The last tag of a row is never torn off.
    ramp->setColorStops({{0.5, 1, 1, 1}});
    // A view used on its own, without a strip or a second gradient, so only the channel given next
    // is edited.
    QVGradientView lone(ui::Rect(0, 0, 116, 40));
    lone.setGradientChannel(ramp);
    lone.pressAt(ui::Point{lone.xForPosition(0.5), lone.colorTagRow().maxY() - 2});
    // 200 is far below the view's height of 40, well into the distance that tore a tag off above;
    // here it is the only one and has to stay.
    lone.dragTo(ui::Point{lone.xForPosition(0.5), 200});
    lone.release();
    EXPECT_EQ(ramp->getColorStops().size(), 1u);
    // A mixed strip ignores the mouse.
    QVGradientView mixed(ui::Rect(0, 0, 116, 40));
    // This view has no gradient channel, just like a strip whose selected gradients differ. The
    // press must then take hold of no tag, which -1 reports.
    mixed.pressAt(ui::Point{58, mixed.colorTagRow().maxY() - 2});
    EXPECT_EQ(mixed.draggedTag(), -1);
}

/// A percent row whose object is measured as the test says.
class MeasuredPercentRow : public QVChanPositionPercentController {
public:
    MeasuredPercentRow(QVChannelBase* channel, YNBuildContext* context, float w, float h)
        : QVChanPositionPercentController(channel, context), _w(w), _h(h)
    {
    }
    // Replaces the measuring step only; the fallback to 100 and the conversions stay those of the
    // base class, which is what the test is after. The time is ignored.
    void imageWidthAndHeight(float* width, float* height, const CMTime*) override
    {
        *width = _w;
        *height = _h;
    }

private:
    float _w, _h;
};

// First feeds fixed sizes into the kit's conversion, then asks the application's own row to
// measure an object it cannot size.
TEST_F(EnumPopUpsTest, APercentPositionRefersToTheObjectsSizeAndToOneHundredWhenItDrawsNothing)
{
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    ASSERT_NE(element, nullptr);
    auto* centre = new QVChannelPositionPercent(KWString("Centre"), &element->getObjectFolder(), 9401, 0);
    struct Case {
        float w, h;
        double width, height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each axis is judged on its own: negative, zero, NaN and infinite sizes become 100, while the
    // other axis keeps its value. So NaN by 20 gives 100 by 20, and a height of 0.5 stays although
    // it is below one.
    for (const Case& c : {Case{640, 360, 640, 360}, Case{-1, -1, 100, 100}, Case{0, 0, 100, 100},
                          Case{nan, 20, 100, 20}, Case{inf, 0.5f, 100, 0.5}}) {
        MeasuredPercentRow row(centre, &context, c.w, c.h);
        double width = 0, height = 0;
        row.referenceSize(width, height);
        EXPECT_DOUBLE_EQ(width, c.width) << c.w;
        EXPECT_DOUBLE_EQ(height, c.height) << c.h;
        // Index 0 is the x axis and 1 the y axis. A width of 640 turns the value 0.5 into 320
        // points; the line below goes the other way, where the full height gives 1.
        EXPECT_NEAR(row.pointsForValue(0, 0.5), 0.5 * c.width, 1e-4);
        EXPECT_NEAR(row.valueForPoints(1, c.height), 1.0, 1e-9);
    }
    // The application's row: an object that is neither an image node nor
    // an align-to behaviour refers to 100 × 100.
    auto* project = scene().getRootNodes().front();
    auto* loose = new QVChannelPositionPercent(KWString("Centre"), &project->getObjectFolder(), 9402, 0);
    QVYtChanPositionPercentCtlr row(loose, &context);
    // Starting values that no result uses, so that an output left untouched would be noticed. Here
    // both have to be overwritten with 100.
    float w = 7, h = 9;
    const CMTime t = kCMTimeZero;
    row.imageWidthAndHeight(&w, &h, &t);
    EXPECT_FLOAT_EQ(w, 100);
    EXPECT_FLOAT_EQ(h, 100);
    EXPECT_TRUE(row.isKindOfClass("QVChanPositionPercentController"));
}

/// An element that reports the size it measures as and how it was asked.
class MeasuredElement : public elementtest::BoxElement {
public:
    MeasuredElement(const char* name, double w, double h)
        : BoxElement(KWString(name), KWRect<double>(0, 0, w, h))
    {
    }
    // Records the time and the flag of each request before answering, so the test can tell both
    // that an element was measured and with what state.
    void getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state) override
    {
        askedAt = state.getTime();
        askedWithoutBehaviors = state.getIgnoreBehaviors();
        // Twice as wide each second.
        *rect = KWRect<double>(-5, -5, box.width * (1 + CMTimeGetSeconds(state.getTime())), box.height);
    }
    // Invalid means not asked yet; the test sets it back before each case.
    CMTime askedAt = kCMTimeInvalid;
    bool askedWithoutBehaviors = false;
};

// Two identifiers on the behaviour lead to measured objects, one to the element it sits on and one
// to its source. In the other cases nothing is measured and the outputs stay as they were.
TEST_F(EnumPopUpsTest, AnAlignToPercentPositionRefersToTheBoundsOfTheObjectItNames)
{
    auto* target = new MeasuredElement("Target", 64, 48);
    auto* source = new MeasuredElement("Source", 80, 20);
    place(target, nullptr);
    place(source, nullptr);
    QVSceneNode* camera = make("QVCamera_Factory", "Camera");
    place(camera, nullptr);
    auto* align = new QVAlignToBehavior(nullptr, KWString("Align"), 0);
    // The behaviour is attached before finishInitializing is called, and its channels are used
    // only after that.
    target->addBehavior(align, nullptr);
    align->finishInitializing();
    auto* other = new QVChannelPositionPercent(KWString("Other"), align->getRootChannel(), 9403, 0);
    const CMTime one = CMTimeMake(1, 1);
    struct Case {
        const char* what;
        QVChannelBase* channel;
        QVSceneNode* sourceObject;
        float w, h;
        MeasuredElement* measured;
    };
    // At 1 s the widths double: the target's 64 becomes 128 and the source's 80 becomes 160, while
    // the heights stay. The 7 and 9 in the remaining rows are the starting values of the outputs,
    // so those rows expect no write at all.
    const Case cases[] = {
        {"204 measures the target", &align->getCustomTargetAlignmentChannel(), source, 128, 48, target},
        {"205 measures the source", &align->getCustomSourceAlignmentChannel(), source, 160, 20, source},
        {"another identifier", other, source, 7, 9, nullptr},
        {"no source", &align->getCustomSourceAlignmentChannel(), nullptr, 7, 9, nullptr},
        {"a source that is no element", &align->getCustomSourceAlignmentChannel(), camera, 7, 9, nullptr},
    };
    for (const Case& c : cases) {
        // An object ID of 0 stands for no source.
        align->getSourceChannel().setObjectID(c.sourceObject ? c.sourceObject->getObjectID() : 0);
        // Clears both records, so that a measurement from an earlier case cannot pass for one of
        // this case.
        target->askedAt = source->askedAt = kCMTimeInvalid;
        QVYtChanPositionPercentCtlr row(c.channel, &context);
        float w = 7, h = 9;
        row.imageWidthAndHeight(&w, &h, &one);
        EXPECT_FLOAT_EQ(w, c.w) << c.what;
        EXPECT_FLOAT_EQ(h, c.h) << c.what;
        if (c.measured) {
            // The times are compared with CMTimeCompare, which goes by their value, so equal times
            // with different timescales also match.
            EXPECT_EQ(CMTimeCompare(c.measured->askedAt, one), 0) << c.what << ": at the time given";
            EXPECT_TRUE(c.measured->askedWithoutBehaviors) << c.what;
            // The row converts at the scene's time (0 s).
            double width = 0, height = 0;
            row.referenceSize(width, height);
            // At 0 s the width is the plain box width, not the doubled one measured at 1 s above.
            // This shows that referenceSize measures afresh and does not reuse the earlier size.
            EXPECT_DOUBLE_EQ(width, c.measured->box.width) << c.what;
            EXPECT_NEAR(row.pointsForValue(1, 0.5), 0.5 * c.h, 1e-4) << c.what;
        } else {
            // Neither element may have been asked, which is stricter than finding the outputs
            // unchanged.
            EXPECT_FALSE(CMTIME_IS_VALID(target->askedAt) || CMTIME_IS_VALID(source->askedAt)) << c.what;
        }
    }
}

// The row shows one number field for a channel that has three angles, and an edit must reach the y
// angle alone.
TEST_F(EnumPopUpsTest, TheEnvironmentRotationEditsOnlyItsYAngle)
{
    QVRegisterSmallChannelControllers();
    auto* element = dynamic_cast<QVElement*>(layer("L"));
    ASSERT_NE(element, nullptr);
    // The folder and the rotation get the identifiers they have in the 3D extrusion properties, so
    // the row meets the arrangement it is made for.
    auto* env = new QVChannelFolder(nullptr, KWString("Environment"), &element->getObjectFolder(),
                                    QV3DExtrusionProperties::kEnvironmentFolderID, 0);
    auto* rotation = new QVChannelRotation3D(KWString("Rotation"), env, QV3DExtrusionProperties::kEnvironmentRotationID, 0);
    QVEnvironmentRotationController row(rotation, &context);
    EXPECT_EQ(row.angleChannelFromChannel(rotation), &rotation->getY());
    ASSERT_EQ(row.fields().size(), 1u);
    EXPECT_EQ(row.fields()[0]->associatedChannel(), &rotation->getY());
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // The text is read in degrees and stored in radians: "45" becomes about 0.785. It must come
    // out as one undo step.
    EXPECT_TRUE(row.fields()[0]->setValueFromString("45"));
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_NEAR(rotation->getY().getValueAsDouble(kCMTimeZero), 45 * 3.14159265358979 / 180, 1e-6);
    // X and z keep exactly 0, so nothing is written to them even by rounding.
    EXPECT_DOUBLE_EQ(rotation->getX().getValueAsDouble(kCMTimeZero), 0);
    EXPECT_DOUBLE_EQ(rotation->getZ().getValueAsDouble(kCMTimeZero), 0);
    // The kit's own 3D rotation keeps its three angles.
    QVChanAngle3DController plain(rotation, &context);
    EXPECT_EQ(plain.fields().size(), 3u);
}

TEST_F(EnumPopUpsTest, TheFrameBlendingPopUpStoresOpticalFlowAndLetsItGo)
{
    // An image element without media: choosing optical flow asks for an
    // analysis (there is nothing to analyse) and stores the mode; another
    // choice closes the file and stores it.
    auto* element = new QVImageElement(nullptr, KWString("Still"), 9501);
    scene().addRootNodeBefore(element, nullptr);
    QVChannelEnumRetime* sampling = element->getRetimeSampling();
    ASSERT_NE(sampling, nullptr);
    // Made from the element's own retime channel, so a choice in the pop-up acts on this element.
    auto row = std::make_unique<QVChanEnumRetimeController>(sampling, &context);
    EXPECT_TRUE(row->isKindOfClass("QVChanEnumRetimeController"));
    row->update();
    const int items = static_cast<int>(row->displayValueMap().size());
    // The first and the last entry have to be different items for the switch there and back to
    // mean something.
    ASSERT_GE(items, 2);
    // The map is ordered by item index, so rbegin gives the last item, which is optical flow, and
    // begin further down gives the first.
    row->selectItem(row->displayValueMap().rbegin()->first);
    EXPECT_TRUE(element->isUsingOpticalFlow());
    EXPECT_FALSE(element->getOpticalFlowCacheFile()) << "no media, no file";
    row->selectItem(row->displayValueMap().begin()->first);
    EXPECT_FALSE(element->isUsingOpticalFlow());
    // Choosing another mode must also leave no cache file behind, whether or not one was ever
    // opened.
    EXPECT_FALSE(element->getOpticalFlowCacheFile());
    scene().removeRootNode(element);
    delete element;
}

} // namespace enumpopups_test
