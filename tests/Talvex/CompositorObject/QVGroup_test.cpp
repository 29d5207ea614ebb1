// Groups: their channels, members, modes, bounds, baking and ungrouping.

#include <kernwell/KWPlane.h>
#include "ChannelTableSupport.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvgroup_test {

/// A plain element with a 100 × 100 picture centred on its origin.
class Square : public QVElement {
public:
    // The node has a null first argument and belongs to nothing until a test adds it, so one built
    // on the stack can serve as a stranger or as a node to bake.
    explicit Square(const char* name = "Square") : QVElement(nullptr, name, 0) {}
    // Writes the same rectangle whatever the state, given as corner and size, so the bounds
    // expected in the tests can be traced from translations alone.
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(-50, -50, 100, 100); }
    void getLocalVolume(KWBox<double>& box, const QVRenderState&) override
    {
        // The box takes a low and a high value per axis, unlike the rectangle's corner and size: x
        // and y run from -50 to 50 and z is flat at 0.
        box = KWBox<double>(-50, 50, -50, 50, 0, 0);
    }
};

// Hands back a bare pointer. The caller has to place the group in a scene or another group, or
// hold and delete it itself. The type is set before the group has a parent, so results that depend
// on the owner must be asked for after it is placed.
QVGroup* groupOf(int type, const char* name = "Group")
{
    auto* group = new QVGroup(nullptr, name, 0);
    group->setDimensionType(type, false);
    return group;
}

// Copies the names in list order, so that a failed comparison prints readable names instead of
// pointers and order is checked along with membership.
std::vector<std::string> memberNames(const QVSceneNodeList& list)
{
    std::vector<std::string> names;
    for (const QVSceneNode* node : list)
        names.push_back(node->getName().toUTF8());
    return names;
}

} // namespace qvgroup_test

using namespace qvgroup_test;

TEST(QVGroup, ChannelsFollowTheGoldenTable)
{
    QVGroup group(nullptr, "Group", 0);
    std::vector<std::string> keys;
    // The fixture call receives the address of the empty key list, and that same list is then
    // passed to the call that builds the live rows, so both tables are laid out by the same keys.
    const std::vector<std::string> expected =
        channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVGroup-channels.txt"), &keys);
    std::vector<std::string> own;
    for (const std::string& row : channeltable::rows(group.getObjectFolder(), keys, false)) {
        const std::string id = channeltable::cells(row)[2];
        // Keeps a row when its third cell is three characters long and starts with 3: 300 passes,
        // 30 and 3001 do not. A group channel numbered outside that range would drop out of the
        // comparison, so the fixture has to hold the same selection.
        if (id.size() == 3 && id[0] == '3')
            own.push_back(row);
    }
    channeltable::expectTable(own, expected);
    const QVChannelFolder& members = group.getMembersFolder();
    // The members folder is checked by hand for what the test names directly: its number, its
    // place right under the root channel, and the flag that marks it as not saved.
    EXPECT_EQ(members.getID(), 300u);
    EXPECT_EQ(members.getParent(), group.getRootChannel());
    EXPECT_TRUE(members.testFlag(kQVChannelFlagNotSaved));
}

TEST(QVGroup, ACopyKeepsTheChannelsAndCopiesNoMembersWithFlag1)
{
    QVGroup source(nullptr, "Group", 0);
    // 640 is written to the source before the copy is made, so finding it in the copy shows that
    // the value travelled with the channel.
    source.getApertureWidthChannel().setValue(kCMTimeZero, 640, false);
    QVGroup copy(source, 0x1);
    std::vector<std::string> keys;
    channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVGroup-channels.txt"), &keys);
    EXPECT_EQ(copy.getApertureWidthChannel().getValueAsInt(kCMTimeZero), 640);
    // Compares addresses, not values: the lookup by ID in the copy's folder must lead to the
    // copy's own channel object. A folder still listing the source's channel would fail here even
    // with equal values.
    EXPECT_EQ(copy.getObjectFolder().getChildWithID(QVGroup::kFixedWidthID), &copy.getFixedWidthChannel());
    // The action's context must be the copy. One that still pointed at the source would act on the
    // wrong group, and would dangle once the source is gone.
    EXPECT_EQ(copy.getFreezeActionChannel().getContext(), &copy);
    EXPECT_FALSE(copy.hasDescendants());
}

TEST(QVGroup, AnchorsPlaceMembersInListAndTreeAlike)
{
    QVGroup group(nullptr, "Group", 0);
    // The members are heap objects because the group takes them over, while the stranger stays on
    // the stack since it serves as an anchor and is not added.
    auto* a = new Square("A");
    auto* b = new Square("B");
    auto* c = new Square("C");
    Square stranger("Stranger");
    group.addDescendantAfter(a, nullptr);          // A
    group.addDescendantBefore(b, nullptr);         // A B
    group.addDescendantAfter(c, &stranger);        // not a member: first
    EXPECT_EQ(memberNames(group.descendantList()), (std::vector<std::string>{"C", "A", "B"}));
    // The root channel holds the members' roots in the same order.
    std::vector<QVChannelBase*> roots;
    // The root channel has other children besides the members' roots, so the loop picks out the
    // three of interest and keeps the order in which it meets them.
    for (QVChannelBase* child : group.getRootChannel()->getChildren())
        if (child == a->getRootChannel() || child == b->getRootChannel() || child == c->getRootChannel())
            roots.push_back(child);
    EXPECT_EQ(roots, (std::vector<QVChannelBase*>{c->getRootChannel(), a->getRootChannel(), b->getRootChannel()}));
    EXPECT_EQ(group.numberOfMembers(), 3u);
    EXPECT_EQ(group.getMemberAtIndex(1), a);
    // With three members the last valid index is 2; asking for index 3 gives null instead of
    // failing.
    EXPECT_EQ(group.getMemberAtIndex(3), nullptr);
    // Removal clears the member's parent and gives the object back to the caller, which is why the
    // test deletes it afterwards.
    group.removeDescendant(a);
    EXPECT_EQ(a->getParent(), nullptr);
    delete a;
}

// A member added to a group inside a group: the group, the group above it
// and the scene's root each span what they hold afterwards.
TEST(QVGroup, AMemberAddedDeepInsideWidensEveryObjectRootAboveIt)
{
    // The outer group joins the scene and the inner one joins the outer before the squares arrive,
    // so each later addition has the full chain above it to widen.
    QVScene scene(nullptr);
    QVGroup* outer = groupOf(QVGroup::kDimension2D, "Outer");
    scene.addRootNode(outer);
    QVGroup* inner = groupOf(QVGroup::kDimension2D, "Inner");
    outer->addDescendantAfter(inner, nullptr);
    auto* first = new Square("First");
    // A time range is a start and a duration, so this one covers 2 to 5 seconds.
    first->setTimeExtent(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(3, 1)));
    inner->addDescendantAfter(first, nullptr);

    auto* later = new Square("Later");
    // Set before the square is added, so the widening checked further on comes from the act of
    // adding and not from a later change of extent.
    later->setTimeExtent(KWTimeRange(CMTimeMake(4, 1), CMTimeMake(8, 1)));
    inner->addDescendantAfter(later, first);
    // First covers 2 to 5 and Later covers 4 to 12. Together they start at 2 and end at 12, which
    // is a duration of 10.
    const KWTimeRange spanned(CMTimeMake(2, 1), CMTimeMake(10, 1));
    struct Row {
        const char* what;
        KWTimeRange extent;
    };
    // Each extent is copied into its row after both additions, so the loop compares one snapshot
    // of the three levels.
    const Row rows[] = {
        {"the group it joined", inner->getTimeExtent()},
        {"the group above", outer->getTimeExtent()},
        {"the scene's root", scene.getRootChannel()->getTimeExtent()},
    };
    for (const Row& row : rows) {
        // CMTimeCompare compares the moments themselves, so a result held in another timescale
        // still matches, which a field by field comparison would reject.
        EXPECT_EQ(CMTimeCompare(row.extent.start, spanned.start), 0) << row.what;
        EXPECT_EQ(CMTimeCompare(row.extent.duration, spanned.duration), 0) << row.what;
    }
}

TEST(QVGroup, LockedPartsAfterASubgroupAreFound)
{
    QVGroup group(nullptr, "Group", 0);
    auto* sub = new QVGroup(nullptr, "Sub", 0);
    // The subgroup and its square are both unlocked. The locked square stands after them, so a
    // walk that stopped at the subgroup's answer would miss it.
    sub->addDescendantAfter(new Square("Free"), nullptr);
    auto* locked = new Square("Locked");
    group.addDescendantAfter(sub, nullptr);
    group.addDescendantAfter(locked, sub);
    locked->lock();
    EXPECT_TRUE(group.hasLockedDescendant(false));
    // The subgroup answers false and the walk goes on to the locked layer.
    EXPECT_TRUE(group.hasLockedDescendant(true));
    std::vector<std::uint32_t> ids;
    // The common ID goes in holding the subgroup's own ID, not 0, so the 0 expected afterwards
    // must have been written by the call.
    std::uint32_t common = sub->getInstanceID();
    // The walk collects the subgroup and the square inside it and leaves out the locked square,
    // which gives two IDs.
    group.getUnlockedDescendants(true, ids, &common);
    EXPECT_EQ(ids.size(), 2u); // the subgroup and its free member
    EXPECT_EQ(common, 0u);
    // One unlocked member is enough here: the subgroup is free, so the group may be deleted
    // although its other member is locked.
    EXPECT_TRUE(group.canDelete());
    // Taking the subgroup out leaves the locked square as the sole member, which turns the answer
    // of canDelete round. The removed subgroup is now the test's to delete.
    group.removeDescendant(sub);
    delete sub;
    EXPECT_FALSE(group.canDelete()); // every member locked
}

TEST(QVGroup, PrecompositionFollowsTheBlendModeAndForcingRules)
{
    // A new group starts as a 2D pass-through group, so whatever precomposes it in the following
    // steps was forced by the change just made.
    QVGroup group(nullptr, "Group", 0);
    EXPECT_FALSE(group.isPrecomposed(kCMTimeZero));
    EXPECT_EQ(group.getIconID(), 1u);
    // Fixed resolution carries the force flag: switching it on forces.
    group.getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
    EXPECT_TRUE(group.isPrecomposed(kCMTimeZero));
    EXPECT_TRUE(group.isForcedPrecompose(kCMTimeZero, true));
    EXPECT_EQ(group.getIconID(), 27u);
    // Fixed resolution still holds 1 at this point. The group stops being forced because the type
    // changed, not because the value did.
    group.setDimensionType(QVGroup::kDimension3D, false);
    EXPECT_FALSE(group.isPrecomposed(kCMTimeZero)); // the switch is hidden for 3D
    // A mask forces a 3D group to precompose as well, so the icon moves to 26, where the
    // precomposed 2D group had 27.
    group.addMaskAfter(new Square("Mask"), nullptr);
    EXPECT_TRUE(group.isPrecomposed(kCMTimeZero));
    EXPECT_EQ(group.getIconID(), 26u);
    // The mask is still attached, yet the 360 group answers icon number 0 and is told apart by its
    // icon name instead.
    group.setDimensionType(QVGroup::kDimension360, false);
    EXPECT_EQ(group.getIconID(), 0u);
    EXPECT_EQ(group.getIconName().toUTF8(), "M_LayersList_ObjectIconColor-360Group");
}

// What forces a pass-through group to precompose: a flagged channel only
// while it is not at its default (a switched-off option folder is default
// whatever its values), and effects by the group's dimension type.
TEST(QVGroup, ForcedPrecompositionReadsFlaggedChannelsAndEffectsByTheirRules)
{
    // An effect whose answer to the question about the members is fixed by the row, so that the
    // group's dimension type is the other thing that varies. In the initialiser the name outside
    // the brackets is the field and the one inside is the parameter.
    struct EffectForMembers : public qvnodetest::TestEffect {
        EffectForMembers(const char* name, bool forMembers) : qvnodetest::TestEffect(name), forMembers(forMembers) {}
        bool canBeAppliedToChildren(const CMTime&) override { return forMembers; }
        bool forMembers;
    };
    struct Case {
        const char* what;
        int dimension;
        // The change is stored as a function and run on a fresh group for each row, so no row sees
        // what an earlier one left behind.
        std::function<void(QVGroup&)> change;
        bool precomposed;
    };
    const Case cases[] = {
        {"nothing changed", QVGroup::kDimension2D, [](QVGroup&) {}, false},
        {"four-corner offsets while the pin is off", QVGroup::kDimension2D,
         [](QVGroup& g) { g.getFourCornerChannel().setCorner(0, kCMTimeZero, 10, 5); }, false},
        {"four-corner pin switched on", QVGroup::kDimension2D,
         [](QVGroup& g) { g.getFourCornerChannel().enable(true, false); }, true},
        {"opacity other than its default", QVGroup::kDimension2D,
         [](QVGroup& g) { g.getOpacityChannel().setValue(kCMTimeZero, 0.5); }, true},
        {"opacity set back to its default", QVGroup::kDimension2D,
         [](QVGroup& g) {
             // Moves away from the default and back again. The row expects no precomposition, so
             // the rule must compare the present value with the default and not ask whether the
             // channel was ever written.
             g.getOpacityChannel().setValue(kCMTimeZero, 0.5);
             g.getOpacityChannel().setValue(kCMTimeZero, g.getOpacityChannel().getDefaultValue());
         },
         false},
        {"a 2D group with an effect for the members", QVGroup::kDimension2D,
         [](QVGroup& g) { g.addEffect(new EffectForMembers("E", true), nullptr); }, true},
        {"a 3D group with an effect for the members", QVGroup::kDimension3D,
         [](QVGroup& g) { g.addEffect(new EffectForMembers("E", true), nullptr); }, false},
        {"a 3D group with an effect that needs its image", QVGroup::kDimension3D,
         [](QVGroup& g) { g.addEffect(new EffectForMembers("E", false), nullptr); }, true},
        {"a 3D group with that effect switched off", QVGroup::kDimension3D,
         [](QVGroup& g) {
             // The effect is of the kind that forces a 3D group, and it is added first and then
             // switched off, so this row differs from the one before it in the disabling alone.
             auto* effect = new EffectForMembers("E", false);
             g.addEffect(effect, nullptr);
             effect->disable(false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The group joins no scene or parent here, so the test owns it and the pointer frees it at
        // the end of the row.
        std::unique_ptr<QVGroup> group(groupOf(c.dimension));
        // Flattening is switched off because a flattened 3D group composites like a 2D one, which
        // would blur the difference the effect rows rely on.
        group->setIsFlattened(false);
        c.change(*group);
        EXPECT_EQ(group->isPrecomposed(kCMTimeZero), c.precomposed);
        // The group keeps its pass-through blend mode throughout, so being precomposed and being
        // forced to precompose must give the same answer in each row.
        EXPECT_EQ(group->isForcedPrecompose(kCMTimeZero, false), c.precomposed);
    }
}

// A precomposed group with an enabled effect takes its image rectangle from
// the first effect of its list; otherwise from its members. The crop then
// applies to either.
TEST(QVGroup, APrecomposedGroupsImageEndsAtItsFirstEffect)
{
    // The effect reports 160 by 120 where the square gives 100 by 100, so both position and size
    // tell which of the two the group took its rectangle from.
    struct WideEffect : public qvnodetest::TestEffect {
        explicit WideEffect(const char* name) : qvnodetest::TestEffect(name) {}
        void getBounds(KWRect<double>* rect, const QVRenderState&) override
        {
            *rect = KWRect<double>(-80, -60, 160, 120);
        }
    };
    // Blend mode and effect vary separately: the second and third rows differ in whether the
    // effect is on, and the last shows that a normal group without effects falls back to its
    // members.
    struct Case {
        const char* what;
        int blendMode;
        bool effect;
        bool effectOn;
        KWRect<double> expected;
    };
    const Case cases[] = {
        {"pass-through without effects", QVGroup::kPassThroughBlendMode, false, false, {-50, -50, 100, 100}},
        {"normal with an effect", 0, true, true, {-80, -60, 160, 120}},
        {"normal with the effect switched off", 0, true, false, {-50, -50, 100, 100}},
        {"normal without effects", 0, false, false, {-50, -50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene(nullptr);
        QVGroup* group = groupOf(QVGroup::kDimension2D);
        scene.addRootNode(group);
        auto* square = new Square();
        group->addDescendantBefore(square, nullptr);
        const KWTimeRange extent(kCMTimeZero, CMTimeMake(10, 1));
        // Group and square both cover 0 to 10 seconds, so they are active at the state's time of 1
        // second. An inactive member would contribute nothing to the bounds.
        group->setTimeExtent(extent);
        square->setTimeExtent(extent);
        group->setBlendMode(c.blendMode, kCMTimeZero);
        if (c.effect) {
            auto* effect = new WideEffect("wide");
            // Asserted, not just expected, since a group that refused the effect would make the
            // rest of the row meaningless.
            ASSERT_TRUE(group->addEffect(effect, nullptr));
            if (!c.effectOn)
                effect->disable(false);
        }
        QVRenderState state;
        state.time = CMTimeMake(1, 1);
        // A size of -1 is how these bounds calls mark an empty rectangle, so the result starts out
        // as nothing and has to be filled in.
        KWRect<double> r(0, 0, -1, -1);
        // The crop is left as the group was built, so the expected rectangles are those of the
        // effect or the members unchanged.
        group->getImageBoundsWithEffectsAndCrop(&r, state);
        EXPECT_NEAR(r.x, c.expected.x, 1e-6);
        EXPECT_NEAR(r.y, c.expected.y, 1e-6);
        EXPECT_NEAR(r.width, c.expected.width, 1e-6);
        EXPECT_NEAR(r.height, c.expected.height, 1e-6);
    }
}

TEST(QVGroup, OnlyAPassThroughGroupHasNoBlendModeOfItsOwn)
{
    QVGroup group(nullptr, "Group", 0);
    // Asserted first because the rest of the test depends on a new group being pass-through; with
    // another default the next checks would prove nothing.
    ASSERT_EQ(group.getBlendMode(kCMTimeZero), QVGroup::kPassThroughBlendMode);
    EXPECT_FALSE(group.hasBlendMode(kCMTimeZero));
    // Asked through the element, as the render graph asks every element.
    QVElement& element = group;
    // The call goes through a base reference. A group method that merely hid the element's method
    // would pass the direct check above and fail this one.
    EXPECT_FALSE(element.hasBlendMode(kCMTimeZero));
    group.changeBlendModeToNormal();
    EXPECT_EQ(group.getBlendMode(kCMTimeZero), 0);
    EXPECT_TRUE(element.hasBlendMode(kCMTimeZero));
    // A forced precomposition reads pass-through as normal: a blend of its own.
    QVGroup forced(nullptr, "Forced", 0);
    // The blend mode channel itself is not touched. Switching fixed resolution on forces the
    // precomposition, and that alone makes the group answer that it has a blend mode.
    forced.getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
    EXPECT_TRUE(forced.hasBlendMode(kCMTimeZero));
}

TEST(QVGroup, ModesTable)
{
    // The rows for 2D and flattened 3D are equal in each expected column, as both composite as a
    // picture. Unflattened 3D and 360 differ from one another in a single column, the stencil.
    struct Case {
        int type;
        bool flattened;
        bool partitions, depthClip, fourCorner, shapeMasks, stencil, screenSpaceEffects;
        int precompCamera;
    } cases[] = {
        {QVGroup::kDimension2D, false, true, true, true, true, false, false, 2},
        {QVGroup::kDimension3D, false, false, false, false, false, true, true, 0},
        {QVGroup::kDimension3D, true, true, true, true, true, false, false, 2},
        {QVGroup::kDimension360, false, false, false, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        QVGroup group(nullptr, "Group", 0);
        group.setDimensionType(c.type, false);
        group.setIsFlattened(c.flattened);
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " flattened " << c.flattened);
        EXPECT_EQ(group.partitionsWorld(), c.partitions);
        EXPECT_EQ(group.shouldDepthClip(), c.depthClip);
        EXPECT_EQ(group.canFourCorner(), c.fourCorner);
        EXPECT_EQ(group.acceptsShapeMasks(), c.shapeMasks);
        EXPECT_EQ(group.restrictImageMaskToStencil(), c.stencil);
        EXPECT_EQ(group.areEffectsAppliedInScreenSpace(), c.screenSpaceEffects);
        // The default state is enough here, as the expected camera type in these rows follows from
        // dimension type and flattening: 2 where the group partitions the world, 0 where it does
        // not.
        EXPECT_EQ(group.getPrecompCameraType(QVRenderState()), c.precompCamera);
        // Depth is asserted just for the partitioning rows. The other two carry no expectation
        // about it, so a change there would not show up in this test.
        if (c.partitions) {
            EXPECT_FALSE(group.producesDepth()); // 2D and flattened 3D never do
        }
    }
}

TEST(QVGroup, HiddenChannelsFollowTheModes)
{
    QVGroup group(nullptr, "Group", 0);
    EXPECT_TRUE(group.getFixedWidthChannel().testFlag(0x4));
    EXPECT_TRUE(group.getIsFlattenedChannel().testFlag(kQVChannelFlagHidden));
    group.getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
    // Writing the fixed resolution channel is followed by an explicit update, and the flags are
    // checked after it. The update answers true here, where the width and height flags had to
    // change.
    EXPECT_TRUE(group.updateHiddenChannels(false));
    EXPECT_FALSE(group.getFixedWidthChannel().testFlag(0x4));
    EXPECT_FALSE(group.getFixedHeightChannel().testFlag(0x4));
    // No update call follows: setting the dimension type has to bring the hidden flags in line by
    // itself, and the next two checks depend on that.
    group.setDimensionType(QVGroup::kDimension3D, false);
    EXPECT_FALSE(group.getIsFlattenedChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(group.getFixedWidthChannel().testFlag(kQVChannelFlagHidden));
    group.setDimensionType(QVGroup::kDimension360, false);
    EXPECT_TRUE(group.getTransformFolder().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(group.getDimensionTypeChannel().testFlag(0x410020));
    // The type channel offers three names while the group is a 360 group and two once it is 2D
    // again, so the list has to be rebuilt on each change of type.
    EXPECT_EQ(group.getDimensionTypeChannel().getNumberOfStrings(), 3u);
    group.setDimensionType(QVGroup::kDimension2D, false);
    EXPECT_EQ(group.getDimensionTypeChannel().getNumberOfStrings(), 2u);
    EXPECT_FALSE(group.getDimensionTypeChannel().testFlag(0x410000));
}

// Four corner and crop go with a group that composites as a picture, the
// reflection folder with a root 3D group, casts reflection with every type
// but 360; each is put right from the opposite state.
TEST(QVGroup, FourCornerCropAndReflectionChannelsFollowTheModes)
{
    // Flattening changes the outcome for the 3D type alone: the two 2D rows agree with each other,
    // and so do the two 360 rows.
    struct Case {
        int type;
        bool flattened;
        bool fourCornerHidden, cropHidden, reflectionHidden, castsReflectionHidden;
    } cases[] = {
        {QVGroup::kDimension2D, false, false, false, true, false},
        {QVGroup::kDimension2D, true, false, false, true, false},
        {QVGroup::kDimension3D, false, true, true, false, false},
        {QVGroup::kDimension3D, true, false, false, false, false},
        {QVGroup::kDimension360, false, true, true, true, true},
        {QVGroup::kDimension360, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " flattened " << c.flattened);
        QVGroup group(nullptr, "Group", 0);
        group.setDimensionType(c.type, false);
        group.setIsFlattened(c.flattened);
        struct Row {
            QVChannelBase& channel;
            bool hidden;
        };
        // The rows hold references into the group, so the flags turned round in the loop are the
        // group's own, and the group must outlive the rows.
        const Row rows[] = {{group.getFourCornerChannel(), c.fourCornerHidden},
                            {group.getCropChannel(), c.cropHidden},
                            {group.getReflectionFolder(), c.reflectionHidden},
                            {group.getCastsReflectionChannel(), c.castsReflectionHidden}};
        for (const Row& row : rows) {
            // Putting each flag in the wrong state first means that an update which left a channel
            // alone would fail, even where the group's starting state happened to be right.
            if (row.hidden)
                row.channel.resetFlag(kQVChannelFlagHidden);
            else
                row.channel.setFlag(kQVChannelFlagHidden);
        }
        EXPECT_TRUE(group.updateHiddenChannels(false));
        EXPECT_EQ(group.getFourCornerChannel().testFlag(kQVChannelFlagHidden), c.fourCornerHidden);
        EXPECT_EQ(group.getCropChannel().testFlag(kQVChannelFlagHidden), c.cropHidden);
        EXPECT_EQ(group.getReflectionFolder().testFlag(kQVChannelFlagHidden), c.reflectionHidden);
        EXPECT_EQ(group.getCastsReflectionChannel().testFlag(kQVChannelFlagHidden), c.castsReflectionHidden);
    }
}

// A group inside another reflects as its owner composites: in a 3D group it
// keeps its reflection folder, in a 2D group it has none, and a group that
// serves as a mask never has one.
TEST(QVGroup, AnOwnedGroupReflectsAsItsOwnerComposites)
{
    // The inner group is 2D in each row. A 2D group at the root has its reflection folder hidden,
    // so the first row passes only if the owner's type decides.
    struct Case {
        const char* what;
        int ownerType;
        bool mask;
        bool reflectionHidden;
    } cases[] = {
        {"in a 3D group", QVGroup::kDimension3D, false, false},
        {"in a 2D group", QVGroup::kDimension2D, false, true},
        {"a mask in a 3D group", QVGroup::kDimension3D, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVGroup owner(nullptr, "Owner", 0);
        owner.setDimensionType(c.ownerType, false);
        auto* inner = new QVGroup(nullptr, "Inner", 0);
        inner->setDimensionType(QVGroup::kDimension2D, false);
        owner.addDescendantAfter(inner, nullptr);
        // The group is turned into a mask after it has joined the owner. The last row shares the
        // 3D owner of the first, so being a mask is what takes the reflection away.
        if (c.mask)
            inner->setIsMask();
        // canReflect and the hidden flag must be opposites; checking both keeps the answer given
        // to other code and the visible folder in step.
        EXPECT_EQ(inner->canReflect(), !c.reflectionHidden);
        // From the opposite state.
        if (c.reflectionHidden)
            inner->getReflectionFolder().resetFlag(kQVChannelFlagHidden);
        else
            inner->getReflectionFolder().setFlag(kQVChannelFlagHidden);
        inner->updateHiddenChannels(false);
        EXPECT_EQ(inner->getReflectionFolder().testFlag(kQVChannelFlagHidden), c.reflectionHidden);
    }
}

TEST(QVGroup, DefaultDimensionTypeFromTheRootGroups)
{
    // A group of type 2 placed before the new one gives 2D, and the same group placed after it
    // gives 3D, so the position of the new group counts and not just which types are present.
    struct Case {
        std::vector<int> before; // root groups listed before the new one
        std::vector<int> after;  // and after it
        int expected;
    } cases[] = {
        {{0, 1}, {}, QVGroup::kDimension3D},
        {{0, 0}, {}, QVGroup::kDimension2D},
        {{2}, {}, QVGroup::kDimension2D},
        {{}, {2}, QVGroup::kDimension3D},
        {{}, {}, QVGroup::kDimension2D},
    };
    for (const Case& c : cases) {
        QVScene scene(nullptr);
        // Appended in order.
        for (int type : c.before)
            scene.addRootNodeBefore(groupOf(type), nullptr);
        // The new group goes in between the two loops, which gives it neighbours on both sides as
        // the row lists them.
        auto* group = new QVGroup(nullptr, "New", 0);
        scene.addRootNodeBefore(group, nullptr);
        for (int type : c.after)
            scene.addRootNodeBefore(groupOf(type), nullptr);
        // Called once the root list is complete, since the default is worked out from the other
        // root groups and would differ if some were still to come.
        group->setToDefaultDimensionType(true);
        // The row is a reference into the array, so subtracting the array's start from its address
        // gives the row's index for the failure message.
        EXPECT_EQ(group->getDimensionType(), c.expected) << "case " << (&c - cases);
    }
}

TEST(QVGroup, AGroupInA360ProjectBecomes3D)
{
    QVScene scene(nullptr);
    // The project mode is set before the default is asked for. The same lone group in an ordinary
    // scene becomes 2D, as the last row of the table test above shows.
    scene.getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    auto* group = new QVGroup(nullptr, "New", 0);
    scene.addRootNode(group);
    group->setToDefaultDimensionType(true);
    EXPECT_EQ(group->getDimensionType(), QVGroup::kDimension3D);
}

TEST(QVGroup, FixedSizeGroupOf101By51)
{
    QVGroup group(nullptr, "Group", 0);
    // Width and height stay locked while fixed resolution is off.
    group.getFixedWidthChannel().setValue(kCMTimeZero, 101, false);
    EXPECT_EQ(group.getFixedWidthChannel().getValueAsInt(kCMTimeZero), 0);
    group.getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
    // The update has to come between switching fixed resolution on and writing the size, because
    // it is what lifts the lock from width and height.
    group.updateHiddenChannels(false);
    group.getFixedWidthChannel().setValue(kCMTimeZero, 101, false);
    group.getFixedHeightChannel().setValue(kCMTimeZero, 51, false);
    group.addDescendantAfter(new Square, nullptr);
    QVRenderState state;
    KWRect<double> r(0, 0, -1, -1);
    group.getOriginalBounds(&r, state);
    // Half of an odd size is rounded down: 101 gives 50 and 51 gives 25. The rectangle therefore
    // starts at -50 and -25 and reaches 51 and 26, with the odd unit on the far side.
    EXPECT_EQ(r, KWRect<double>(-50, -25, 101, 51));
    KWBox<double> box;
    group.getLocalVolume(box, state);
    // The volume uses the rounded half on both sides, so it spans 100 by 50, one less each way
    // than the rectangle of the same group.
    EXPECT_EQ(box, KWBox<double>(-50, 50, -25, 25, 0, 0));
    KWRect<double> projected(0, 0, -1, -1);
    KWMatrix44Tmpl<double> shift;
    // A shift this large would be plain to see in the result. The fixed rectangle comes back
    // unmoved, so the matrix is not applied in this mode.
    shift.leftTranslate(1000, 0, 0);
    group.getProjectedBounds(&projected, shift, state);
    EXPECT_EQ(projected, KWRect<double>(-50, -25, 101, 51));
    // With the newer behaviour off, the projected rectangle no longer comes from the fixed size,
    // although width and height still hold 101 and 51.
    group.getNewFixedResBehaviorChannel().setValue(kCMTimeZero, 0, false);
    group.getProjectedBounds(&projected, KWMatrix44Tmpl<double>(), state);
    EXPECT_NE(projected, KWRect<double>(-50, -25, 101, 51)); // from the member
}

TEST(QVGroup, InactiveMembersLeaveTheBoundsEmpty)
{
    QVGroup group(nullptr, "Group", 0);
    auto* square = new Square;
    group.addDescendantAfter(square, nullptr);
    square->disable(false);
    // Starts as a valid rectangle away from the origin, so the size of -1 must be written by the
    // call and cannot be a leftover.
    KWRect<double> r(7, 7, 1, 1);
    group.getOriginalBounds(&r, QVRenderState());
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.height, -1);
}

// A member whose projected rectangle is its own (as a shape's or a text's
// is) gives the group that rectangle, carried through the group's matrix.
TEST(QVGroup, MembersGiveTheirOwnProjectedRectangles)
{
    // Keeps the square's volume of 100 by 100 but projects to a rectangle 300 high, so the group's
    // height shows whether it asked the member or projected the volume.
    struct OwnForm : public Square {
        bool getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
                                const QVRenderState&) override
        {
            seen = matrix;
            *rect = KWRect<double>(-5, -5, 10, 300);
            return true;
        }
        // Records the matrix the group passed in. A default matrix is already the identity, so it
        // is the height of 345 that shows the method was called at all.
        KWMatrix44Tmpl<double> seen;
    };
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, "Group", 0);
    scene.addRootNode(group);
    group->setDimensionType(QVGroup::kDimension3D, false);
    group->setIsFlattened(false);
    auto* plain = new Square("Plain");
    auto* own = new OwnForm();
    group->addDescendantAfter(plain, nullptr);
    group->addDescendantAfter(own, plain);
    const KWTimeRange extent(kCMTimeZero, CMTimeMake(10, 1));
    // The casts give the braced list a single element type; pointers to three different classes
    // would not let the compiler deduce one. The shared extent makes all three active at 1 second.
    for (QVElement* element : {static_cast<QVElement*>(group), static_cast<QVElement*>(plain),
                               static_cast<QVElement*>(own)})
        element->setTimeExtent(extent);
    QVRenderState state;
    state.time = CMTimeMake(1, 1);
    KWRect<double> r(0, 0, -1, -1);
    group->getOriginalBounds(&r, state);
    EXPECT_NEAR(r.x, -50, 1e-9);
    EXPECT_NEAR(r.y, -50, 1e-9);
    // The member's own rectangle runs from -5 to 5 in x, inside the plain square's -50 to 50, so
    // it adds nothing to the width.
    EXPECT_NEAR(r.width, 100, 1e-9);
    EXPECT_NEAR(r.height, 345, 1e-9) << "from -50 up to the top of the member's own rectangle, 295";
    // An unflattened 3D group hands its members the identity.
    EXPECT_TRUE(own->seen == KWMatrix44Tmpl<double>());
}

TEST(QVGroup, TransparentMembersLeaveTheBounds)
{
    // One square at the origin always counts; a second one 1000 to the
    // right (alone, or inside a subgroup) counts unless it is transparent.
    struct Row {
        double opacity;
        bool nested;
        bool counts;
    };
    // The limit lies between 5e-8, which is left out, and 1e-7, which still counts. The last two
    // rows apply the same rule to a subgroup.
    const Row rows[] = {{1.0, false, true},   {0.5, false, true},  {1e-7, false, true},
                        {5e-8, false, false}, {0.0, false, false}, {0.0, true, false},
                        {0.25, true, true}};
    const KWTimeRange extent(kCMTimeZero, CMTimeMake(10, 1));
    for (const Row& row : rows) {
        QVScene scene(nullptr);
        auto* group = new QVGroup(nullptr, "Group", 0);
        scene.addRootNode(group);
        auto* stays = new Square("Stays");
        group->addDescendantAfter(stays, nullptr);
        auto* square = new Square("Second");
        // The second square then covers 950 to 1050, so the union with the first runs from -50 to
        // 1050, a width of 1100. Without it the width is 100.
        square->setTranslation(1000, 0, 0, kCMTimeZero);
        QVElement* tested = square;
        if (row.nested) {
            auto* inner = new QVGroup(nullptr, "Inner", 0);
            inner->addDescendantAfter(square, nullptr);
            // In a nested row the opacity is set on the subgroup while the square inside stays
            // opaque, so the group must look at its direct member's opacity and not just at the
            // leaf.
            tested = inner;
        }
        group->addDescendantAfter(tested, stays);
        // In a row without nesting the list names the same square twice, which merely sets the
        // same extent again.
        for (QVElement* element : {static_cast<QVElement*>(stays), tested, static_cast<QVElement*>(square)})
            element->setTimeExtent(extent);
        tested->getOpacityChannel().setValue(kCMTimeZero, row.opacity, false);
        QVRenderState state;
        state.time = CMTimeMake(1, 1);
        KWRect<double> r(0, 0, -1, -1);
        group->getOriginalBounds(&r, state);
        EXPECT_NEAR(r.width, row.counts ? 1100 : 100, 1e-6) << row.opacity << (row.nested ? " nested" : "");
        // The second square lies to the right, so the left edge stays at -50 whether it counts or
        // not.
        EXPECT_NEAR(r.x, -50, 1e-6) << row.opacity << (row.nested ? " nested" : "");
    }
}

TEST(QVGroup, APlaneThroughTheIdentityMovesToTheFoot)
{
    // The plane is z = 5, given by a point away from the axis and a normal of length 2.
    KWPlane<double> plane(KWVector3<double>(3, 4, 5), KWVector3<double>(0, 0, 2));
    KWPlane<double> out;
    ASSERT_TRUE(transformPlane(KWMatrix44Tmpl<double>(), plane, out));
    // The point is replaced by the foot of the perpendicular from the origin: the dot product 10
    // divided by the squared length 4, times (0, 0, 2), gives (0, 0, 5). It is still on the same
    // plane, and the normal keeps its length of 2.
    EXPECT_DOUBLE_EQ(out.point.x, 0);
    EXPECT_DOUBLE_EQ(out.point.y, 0);
    EXPECT_DOUBLE_EQ(out.point.z, 5);
    EXPECT_DOUBLE_EQ(out.normal.z, 2);
    KWMatrix44Tmpl<double> singular;
    // Zeroing one diagonal entry of the identity flattens the x axis, so the matrix has no inverse
    // and the function has to report failure.
    singular(0, 0) = 0;
    EXPECT_FALSE(transformPlane(singular, plane, out));
}

// --- Baking --------------------------------------------------------------------------------------

TEST(QVGroup, BakingATranslationIntoAndOutOfAGroup)
{
    QVScene scene(nullptr);
    auto* group = groupOf(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setTranslation(100, 0, 0, kCMTimeZero);
    Square node;
    node.setTranslation(100, 50, 0, kCMTimeZero);
    // The node is not a member of the group. The call rewrites its own channels so that it would
    // look the same from inside: 100 less the group's 100 gives 0, and y is untouched.
    group->transformToLocal(&node);
    KWVector3<double> p;
    node.getTranslation(&p, kCMTimeZero);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 50, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    // Runs the opposite step on the result of the first, so the node must come back to 100 and 50;
    // an error in one direction alone would show.
    group->transformToGlobal(&node);
    node.getTranslation(&p, kCMTimeZero);
    EXPECT_NEAR(p.x, 100, 1e-9);
    EXPECT_NEAR(p.y, 50, 1e-9);
}

TEST(QVGroup, BakingKeepsKeyframeTimes)
{
    QVScene scene(nullptr);
    auto* group = groupOf(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setTranslation(10, 0, 0, kCMTimeZero);
    Square node;
    QVChannel& x = node.getPositionChannel().getX();
    // Both keys are set on the x curve, so baking has to rewrite each key's value instead of
    // storing one value for the whole channel.
    x.getCurve()->setKeyframe(kCMTimeZero, 5);
    x.getCurve()->setKeyframe(CMTimeMake(2, 1), 25);
    group->transformToLocal(&node);
    // The keys are read again after baking. The count of 2 shows that no key was added or lost,
    // and the group's 10 comes off each: 5 becomes -5 and 25 becomes 15.
    const auto keys = x.getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].time, CMTimeMake(2, 1));
    EXPECT_NEAR(keys[0].value, -5, 1e-9);
    EXPECT_NEAR(keys[1].value, 15, 1e-9);
}

TEST(QVGroup, ARotationStaysNearestToItsOldAngles)
{
    QVScene scene(nullptr);
    auto* group = groupOf(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setRotation(0, 0, 20 * M_PI / 180, kCMTimeZero);
    Square node;
    node.setRotation(0, 0, 350 * M_PI / 180, kCMTimeZero);
    group->transformToLocal(&node);
    // 350 less the group's 20 is 330. The angle -30 describes the same rotation, but lies 380 from
    // the old value where 330 lies 20 from it, so the nearer one must be chosen.
    EXPECT_NEAR(node.getRotationZ(kCMTimeZero) * 180 / M_PI, 330, 1e-6);
}

TEST(QVGroup, UngroupKeepsOrderAndPlace)
{
    QVScene scene(nullptr);
    auto* outer = groupOf(QVGroup::kDimension3D, "Outer");
    scene.addRootNode(outer);
    auto* before = new Square("Before");
    outer->addDescendantAfter(before, nullptr);
    auto* inner = groupOf(QVGroup::kDimension3D, "Inner");
    outer->addDescendantAfter(inner, before);
    // The shift sits on the group being dissolved, so its members have to take it over to stay
    // where they are.
    inner->setTranslation(30, 0, 0, kCMTimeZero);
    auto* a = new Square("A");
    auto* b = new Square("B");
    inner->addDescendantAfter(a, nullptr);
    inner->addDescendantAfter(b, a);
    a->setTranslation(1, 2, 0, kCMTimeZero);
    inner->ungroupDescendants(true);
    // The members move up into the outer group directly before the emptied group and keep their
    // order. The inner group itself stays in the list, so removing it is a separate step.
    EXPECT_EQ(memberNames(outer->descendantList()), (std::vector<std::string>{"Before", "A", "B", "Inner"}));
    KWVector3<double> p;
    a->getTranslation(&p, kCMTimeZero);
    // A stood at 1 inside a group shifted by 30, which makes 31 in the outer group; y had no shift
    // and stays 2.
    EXPECT_NEAR(p.x, 31, 1e-9);
    EXPECT_NEAR(p.y, 2, 1e-9);
    EXPECT_FALSE(inner->hasDescendants());
}

TEST(QVGroup, LightChannelsFollowTheModeAndLeaveTheTimingFolderHidden)
{
    // The rows come in pairs that differ in the lighting switch alone and expect the same, so the
    // mode decides what is hidden. In 2D the folder is hidden but its two rows are not; in
    // unflattened 3D it is the other way round.
    struct Case {
        int type;
        bool flattened;
        int lighting; // the lighting switch: 1 lit, 2 not lit
        bool lightingHidden, rowsHidden;
    } cases[] = {
        {QVGroup::kDimension2D, false, 1, true, false},  {QVGroup::kDimension2D, false, 2, true, false},
        {QVGroup::kDimension3D, false, 1, false, true},  {QVGroup::kDimension3D, false, 2, false, true},
        {QVGroup::kDimension3D, true, 1, false, false}, {QVGroup::kDimension3D, true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " flattened " << c.flattened << " lighting "
                                          << c.lighting);
        QVGroup group(nullptr, "Group", 0);
        group.setDimensionType(c.type, false);
        group.setIsFlattened(c.flattened);
        QVChannelFolder& lighting = group.getLightingFolder();
        QVChannelBase* shininess = lighting.getChildWithID(QVLightingFolder::kShininessID);
        QVChannelBase* specular = lighting.getChildWithID(QVLightingFolder::kSpecularityID);
        ASSERT_NE(shininess, nullptr);
        ASSERT_NE(specular, nullptr);
        // The cast is to a reference, so a child that is not a value channel throws and fails the
        // test instead of yielding a null pointer.
        dynamic_cast<QVChannel&>(*lighting.getChildWithID(QVLightingFolder::kLightingID))
            .setValue(kCMTimeZero, c.lighting, false);
        // Start from the other state, so that the set-up has to move both rows.
        for (QVChannelBase* row : {shininess, specular}) {
            if (c.rowsHidden)
                row->resetFlag(kQVChannelFlagHidden);
            else
                row->setFlag(kQVChannelFlagHidden);
        }
        group.setLightChannels();
        EXPECT_EQ(lighting.testFlag(kQVChannelFlagHidden), c.lightingHidden);
        EXPECT_EQ(shininess->testFlag(kQVChannelFlagHidden), c.rowsHidden);
        EXPECT_EQ(specular->testFlag(kQVChannelFlagHidden), c.rowsHidden);
        EXPECT_TRUE(group.getTimingFolder().testFlag(kQVChannelFlagHidden));
        // The general update runs after the light set-up and must not undo it: the two rows keep
        // their state and the timing folder stays hidden.
        group.updateHiddenChannels(false);
        EXPECT_EQ(shininess->testFlag(kQVChannelFlagHidden), c.rowsHidden);
        EXPECT_TRUE(group.getTimingFolder().testFlag(kQVChannelFlagHidden));
    }
}

// Locking to the camera: a 2D group locks when no group holds it; every other
// group locks only for a 360 render, and then only a 360 group.
TEST(QVGroup, ShouldLockToCameraTable)
{
    // For a 2D group the 360 render makes no difference, just whether a group holds it. For a 360
    // group it is the reverse, and a 3D group does not lock in any of its rows.
    struct Case {
        int type;
        bool insideAGroup;
        bool render360;
        bool locks;
    } cases[] = {
        {QVGroup::kDimension2D, false, false, true},   {QVGroup::kDimension2D, false, true, true},
        {QVGroup::kDimension2D, true, false, false},   {QVGroup::kDimension2D, true, true, false},
        {QVGroup::kDimension3D, false, false, false},  {QVGroup::kDimension3D, false, true, false},
        {QVGroup::kDimension3D, true, true, false},    {QVGroup::kDimension360, false, false, false},
        {QVGroup::kDimension360, false, true, true},   {QVGroup::kDimension360, true, true, true},
        {QVGroup::kDimension360, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " inside " << c.insideAGroup << " 360 "
                                          << c.render360);
        // Declared before the group it may hold, and on the stack, so it lasts until the end of
        // the row.
        QVGroup outer(nullptr, "Outer", 0);
        QVGroup* group = groupOf(c.type);
        if (c.insideAGroup)
            outer.addDescendantBefore(group, nullptr);
        EXPECT_EQ(group->shouldLockToCamera(c.render360), c.locks);
        // A group that was placed in the outer one belongs to it, so the test deletes just the
        // group that was left on its own.
        if (!c.insideAGroup)
            delete group;
    }
}

// Lights of a group: its own active lights count, and so do those of member
// groups that do not partition the world, except the asking group's; the
// shadow variant counts only lights whose shadow folder casts at time zero.
TEST(QVGroup, ContainsActiveLightsTable)
{
    enum Where { kOwn, kNested3D, kNested2D, kNestedAsking };
    struct Case {
        Where where;
        bool enabled;
        bool shadows;
        bool lights, shadowLights;
    } cases[] = {
        {kOwn, true, false, true, false},          {kOwn, true, true, true, true},
        {kOwn, false, true, false, false},         {kNested3D, true, true, true, true},
        {kNested3D, true, false, true, false},     {kNested2D, true, true, false, false},
        {kNestedAsking, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "where " << c.where << " enabled " << c.enabled << " shadows "
                                          << c.shadows);
        QVGroup group(nullptr, "Group", 0);
        group.setDimensionType(QVGroup::kDimension3D, false);
        group.setIsFlattened(false);
        auto* light = new QVLight(nullptr, KWString("Light"), 0);
        // Despite its name, this call with a second argument sets the shadow switch, here at time
        // zero, which is the time the shadow query reads.
        light->getShadowFolder().hasShadows(kCMTimeZero, c.shadows);
        // A disabled light counts for neither query, even with its shadows on, as the third row
        // expects.
        if (!c.enabled)
            light->disable(false);
        QVGroup* nested = nullptr;
        if (c.where == kOwn) {
            group.addDescendantBefore(light, nullptr);
        } else {
            nested = groupOf(c.where == kNested2D ? QVGroup::kDimension2D : QVGroup::kDimension3D, "Nested");
            // Flattening must be off for a 3D group to share its lights with the group above; a
            // flattened one partitions the world just as the 2D one does.
            if (c.where != kNested2D)
                nested->setIsFlattened(false);
            nested->addDescendantBefore(light, nullptr);
            group.addDescendantBefore(nested, nullptr);
        }
        // Null means that no group is asking, so nothing is left out. In the last row the nested
        // group itself is the one that asks.
        const QVGroup* asking = c.where == kNestedAsking ? nested : nullptr;
        // Checks the set-up before the result. For the group's own light there is no nested group
        // and the first half makes the left side true; otherwise it is true for the 2D nested
        // group alone.
        EXPECT_EQ(nested == nullptr || nested->partitionsWorld(), c.where == kOwn || c.where == kNested2D);
        // The last row builds the same scene as the first nested 3D row, where both answers are
        // true. The asking group is the sole difference, so leaving it out is what makes both
        // false.
        EXPECT_EQ(group.containsActiveLights(asking), c.lights);
        EXPECT_EQ(group.containsActiveShadowLights(asking), c.shadowLights);
    }
}
