// The object tabs of image masks, groups, lights and element properties:
// which panes are built for a selection, which bricks they show and what
// every row edits.

#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/UI/QVObjectInspectorTabs.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

#include <typeinfo>

namespace {

// Builds inspector panes over nodes made by hand and checks how the panes are wired to the nodes'
// channels. The first node of a selection supplies the channel a controller is bound to, and the
// same channel of the other node stands in the controller's associated list. A selection that gets
// no tab gives a null pane, so a pane is checked for null before it is used. Node state such as
// the dimension type or light type is set before the pane that depends on it is built.
class ObjectTabsTest : public layerdoc::LayerDocumentFixture {
protected:
    // The mask is attached to its owner straight away because its stencil and stretch rows depend
    // on the element it masks.
    QVImageMask* imageMask(QVSceneNode* owner, const char* name)
    {
        auto* m = make<QVImageMask>("QVImageMask_Factory", name);
        owner->addMaskAfter(m, nullptr);
        return m;
    }
    QVLight* light(const char* name)
    {
        auto* l = make<QVLight>("QVLight_Factory", name);
        scene().addRootNodeAfter(l, nullptr);
        return l;
    }
    // The pane type must be named at the call since no argument reveals it. The caller owns the
    // pane, and a null result means that the selection gets no tab.
    template <class Pane>
    std::unique_ptr<Pane> pane(const std::vector<QVSceneNode*>& nodes)
    {
        return QVAutoInspectorController::makeWithSceneNodes<Pane>(nodes);
    }
};

} // namespace

TEST_F(ObjectTabsTest, TwoImageMasksAreEditedTogether)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVImageMask* first = imageMask(a, "Mask A");
    QVImageMask* second = imageMask(b, "Mask B");
    auto tab = pane<QVImageMaskInspectorController>({first, second});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->imageMasks().size(), 2u);
    // Controllers are looked up through the first mask's channel; the second mask's channel is
    // reachable only as an associated one.
    QVViewController* blend = tab->getControllerForChan(&first->getBlendModeChannel());
    ASSERT_NE(blend, nullptr);
    // The list leaves out the controller's own channel, so two selected masks give exactly one
    // entry.
    ASSERT_EQ(blend->associatedChannelList().size(), 1u);
    EXPECT_EQ(blend->associatedChannelList().front(), &second->getBlendModeChannel());
    QVViewController* source = tab->getControllerForChan(&first->getSourceChannel());
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->associatedChannelList().size(), 1u);
    EXPECT_EQ(source->associatedChannelList().front(), &second->getSourceChannel());

    // A selection without image masks gets no tab.
    EXPECT_EQ(pane<QVImageMaskInspectorController>({a}), nullptr);
}

TEST_F(ObjectTabsTest, StencilAndStretchFollowWhatTheMaskedElementAllows)
{
    QVGroup* solid = group("3D");
    // An unflattened 3D group is the special case here, and both settings are in place before the
    // mask is attached and the pane is built.
    solid->setDimensionType(QVGroup::kDimension3D, false);
    solid->setIsFlattened(false);
    QVImageMask* forced = imageMask(solid, "On 3D");
    QVSceneNode* plain = layer("Plain");
    QVImageMask* free = imageMask(plain, "On Layer");
    auto tab = pane<QVImageMaskInspectorController>({forced, free});
    ASSERT_NE(tab, nullptr);
    // This test never sets the stencil of this mask, yet it must read as on, with both rows
    // locked.
    EXPECT_TRUE(forced->getStencil());
    EXPECT_FALSE(forced->getStencilChannel().isEnabled());
    EXPECT_FALSE(forced->getStretchChannel().isEnabled());

    // On an ordinary layer stencil is free; stretch only without it.
    EXPECT_TRUE(free->getStencilChannel().isEnabled());
    // The sequence off, on, off shows stretch being locked and then released again; a single
    // change would miss a row that stays locked.
    for (const bool stencil : {false, true, false}) {
        free->getStencilChannel().setValue(kCMTimeZero, stencil ? 1.0 : 0.0, false);
        // The value is written straight to the channel, so the pane is asked to work out the
        // enabled states again before they are read.
        tab->enableDisableUI();
        EXPECT_EQ(free->getStretchChannel().isEnabled(), !stencil) << stencil;
    }
}

TEST_F(ObjectTabsTest, GroupPanes)
{
    QVGroup* flat = group("Flat");
    QVGroup* other = group("Other");
    QVGroup* round = group("Round");
    // The dimension type is what sets this group apart, and it is the reason the mixed selection
    // below gets no pane.
    round->setDimensionType(QVGroup::kDimension360, false);
    // Each case that builds a pane must list the flat group first, because the brick's channel is
    // compared with that group's object folder.
    const struct {
        const char* what;
        std::vector<QVSceneNode*> nodes;
        bool built;
    } cases[] = {
        {"one group", {flat}, true},
        {"two groups", {flat, other}, true},
        {"a 2D and a 360 group", {flat, round}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        auto tab = c.nodes.empty() ? nullptr : pane<QVGroupInspectorController>(c.nodes);
        EXPECT_EQ(tab != nullptr, c.built) << c.what;
        // This skips the refused cases and also stops a pane that is unexpectedly null from being
        // dereferenced, since the check above does not end the test.
        if (!tab)
            continue;
        ASSERT_FALSE(tab->controllers().empty()) << c.what;
        auto* brick = dynamic_cast<QVChanFolderController*>(tab->controllers().front().get());
        ASSERT_NE(brick, nullptr) << c.what;
        EXPECT_EQ(brick->channel(), &flat->getObjectFolder()) << c.what;
        // Unlike an associated list, this one counts the first node too: two selected groups give
        // 2, not 1.
        EXPECT_EQ(tab->groups().size(), c.nodes.size()) << c.what;
    }
}

TEST_F(ObjectTabsTest, TheShadowBrickFollowsTheLightBrickUnlessHidden)
{
    QVLight* a = light("Key");
    QVLight* b = light("Fill");
    {
        // The inner block destroys this pane before the light's type changes and the next pane is
        // built on the same light.
        auto tab = pane<QVLightInspectorController>({a, b});
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(tab->lightBrick(), nullptr);
        ASSERT_NE(tab->shadowBrick(), nullptr);
        EXPECT_EQ(tab->shadowBrick()->channel(), &a->getShadowFolder());
        // A hidden shadow folder means no shadow brick, as the ambient case below shows, so a flag
        // left set by this build would make a later build drop the brick.
        EXPECT_FALSE(a->getShadowFolder().testFlag(kQVChannelFlagHidden)) << "shown again after the build";
        ASSERT_EQ(tab->shadowBrick()->associatedChannelList().size(), 1u);
        EXPECT_EQ(tab->shadowBrick()->associatedChannelList().front(), &b->getShadowFolder());
        EXPECT_EQ(tab->lightBrick()->associatedChannelList().size(), 1u);
        // The shadow folder is not also a row of the light brick.
        QVViewController* inBrick = tab->lightBrick()->getControllerForChan(&a->getShadowFolder());
        // The parent and the type names serve only the failure message. Null is the expected
        // result, so every access is guarded.
        QVViewController* inBrickParent = inBrick ? inBrick->parentController() : nullptr;
        EXPECT_EQ(inBrick, nullptr) << (inBrick ? typeid(*inBrick).name() : "") << " "
                                    << (inBrickParent ? typeid(*inBrickParent).name() : "");
    }
    // An ambient light has no shadows: its shadow folder is hidden.
    a->getTypeChannel().setValue(kCMTimeZero, static_cast<double>(QVLight::kAmbient), false);
    auto tab = pane<QVLightInspectorController>({a});
    ASSERT_NE(tab, nullptr);
    // The brick must be missing altogether, not present and empty, which is why the count below
    // drops to the light brick alone.
    EXPECT_EQ(tab->shadowBrick(), nullptr);
    EXPECT_EQ(tab->controllers().size(), 1u);
}

TEST_F(ObjectTabsTest, ChannelCompatibility)
{
    // The three folders have no parent. A and B share identifier 7 while C has 8, so A and C
    // differ in identifier whatever they contain.
    QVChannelFolder a(nullptr, KWString("A"), nullptr, 7, 0);
    QVChannelFolder b(nullptr, KWString("B"), nullptr, 7, 0);
    QVChannelFolder c(nullptr, KWString("C"), nullptr, 8, 0);
    // Passing the folder as parent makes the channel its child. After these lines A has one child
    // and B has two.
    auto* a1 = new QVChannelBool(false, KWString("On"), &a, 1, 0);
    new QVChannelBool(false, KWString("On"), &b, 1, 0);
    new QVChannelEnum(0, KWString("One|Two"), KWString("Kind"), &b, 2, 0);
    QVChannelBool plain(false, KWString("Other"), nullptr, 1, 0);
    EXPECT_FALSE(QVElementPropertiesInspectorCtlr::isChannelCompatible(&a, &b)) << "child counts differ";
    EXPECT_FALSE(QVElementPropertiesInspectorCtlr::isChannelCompatible(&a, &c)) << "identifiers differ";
    // The names "On" and "Other" differ and only the identifier 1 is shared, so the name plays no
    // part.
    EXPECT_TRUE(QVElementPropertiesInspectorCtlr::isChannelCompatible(a1, &plain)) << "plain channels by identifier";
    EXPECT_FALSE(QVElementPropertiesInspectorCtlr::isChannelCompatible(&a, a1)) << "a folder and a channel";
    // A now holds identifiers 1 and 2, as B does. Child 2 is a bool in A and an enum in B, and the
    // folders still match, because plain children are not compared by type.
    new QVChannelBool(false, KWString("Two"), &a, 2, 0);
    EXPECT_TRUE(QVElementPropertiesInspectorCtlr::isChannelCompatible(&a, &b)) << "plain children by identifier";
    // The folder itself is not counted: its two children give 2, and hiding one of them leaves 1.
    EXPECT_EQ(QVElementPropertiesInspectorCtlr::numberVisibleDescendants(&a), 2);
    a1->setFlag(kQVChannelFlagHidden, true);
    EXPECT_EQ(QVElementPropertiesInspectorCtlr::numberVisibleDescendants(&a), 1);
}

TEST_F(ObjectTabsTest, MatchingElementsGetTheOrdinaryPropertiesPane)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    auto tab = pane<QVElementPropertiesInspectorCtlr>({a, b});
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->isCommonView());

    // A parameter of the first missing in the second: only those before it.
    QVChannelFolder& folder = a->getPropertiesFolder();
    // Counts only the channels that are not hidden, so that the mismatch lands on the third
    // visible parameter. With fewer than three, the pointer stays null and the assertion after the
    // loop stops the test.
    std::size_t shown = 0;
    QVChannelBase* missing = nullptr;
    for (QVChannelBase* channel : folder.getChildren())
        if (!channel->testFlag(kQVChannelFlagHidden)) {
            if (++shown == 3) {
                missing = b->getPropertiesFolder().getDescendant(channel->getID());
                break;
            }
        }
    ASSERT_NE(missing, nullptr);
    // Changing the identifier makes a lookup by the first layer's identifier fail while the second
    // layer keeps the same number of children.
    missing->setID(9999);
    auto common = pane<QVElementPropertiesInspectorCtlr>({a, b});
    ASSERT_NE(common, nullptr);
    EXPECT_TRUE(common->isCommonView());
    // The third visible parameter has no partner, so 3 - 1 = 2 rows remain. Later parameters are
    // left out even where both layers have them.
    EXPECT_EQ(common->controllers().size(), 2u);
    for (const auto& row : common->controllers()) {
        ASSERT_EQ(row->associatedChannelList().size(), 1u);
        EXPECT_EQ(row->associatedChannelList().front(),
                  b->getPropertiesFolder().getDescendant(row->channel()->getID()));
    }
}

TEST_F(ObjectTabsTest, AGeneratorTypeWithoutAComponentOfItsOwnGetsItsParentTypes)
{
    // The registry is shared by the whole process, so it is filled only when empty; otherwise a
    // run in which it was already filled would register the components twice.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    // Solids have no generator component of their own: the image
    // generators' one makes the solid's parameter pane.
    auto* solid = make<QVSolid>("QVSolid_Factory", "Solid");
    scene().addRootNodeAfter(solid, nullptr);
    auto tab = pane<QVImageGeneratorInspectorCtrl>({solid});
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->controllers().size(), 1u);
    // The pane asked for is the general one for image generators, and the cast shows that the
    // controller inside it is the one specific to solids.
    auto* parameters = dynamic_cast<QVSolidInspectorController*>(tab->controllers().front().get());
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->channel(), &solid->getGeneratorFolder());
}
