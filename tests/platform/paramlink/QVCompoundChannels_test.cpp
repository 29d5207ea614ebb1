/*
 * Checks channels built from several sub-channels, from their structure down to values, keys and
 * geometry. Two tests walk one shared table: each row holds a maker for a compound and the
 * children expected of it, so one loop body checks every listed kind, first placed in a folder,
 * then standalone for cloning and factory creation. The remaining tests build particular compounds
 * directly and compare what goes in through the compound's setters with what comes out through its
 * getters or its single components. A row's child list must follow the order in which the compound
 * holds its children, because the loops match them by index.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelShear.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using channeltest::sec;

// Expected state of one child. The type is held by reference, which is fine because type_info
// objects live until the program ends; it also means a Sub can be copied but not assigned.
struct Sub {
    std::string name;
    std::uint32_t id;
    std::uint64_t flags;
    const std::type_info& type;
};

// One row of the table. The maker takes the parent as an argument, so the same row can yield a
// compound inside a folder or one with a null parent that the caller must delete.
struct Compound {
    const char* name;
    std::function<QVCompoundChannel*(QVChannelFolder*)> make;
    KWUUID classID;
    std::vector<Sub> subs;
};

// These three values are only the part of a child's flags that varies; the test ORs
// kQVChannelFlagInHUD onto them before comparing. kHiddenSub adds bit 0x2 to kSub, and kSubFolder
// adds 0x1000.
constexpr std::uint64_t kSub = 0x10000;
constexpr std::uint64_t kHiddenSub = 0x10002;
constexpr std::uint64_t kSubFolder = 0x11000; // corners are compounds: folders

// The table is built on the first call and then shared by the tests, so the returned reference
// stays valid and callers must treat the rows as read-only.
const std::vector<Compound>& compounds()
{
    // In each row the child IDs start at 1 and rise by one in list order, so the child at index i
    // has ID i + 1. A new row needs its children in that same order, with the exact class of each.
    static const std::vector<Compound> table = {
        {"2D",
         [](QVChannelFolder* p) { return new QVChannel2D("C", p, 9, 0, 2); },
         QVFactoryIDs::kChannel2D,
         {{"X", 1, kSub, typeid(QVChannelDouble)}, {"Y", 2, kSub, typeid(QVChannelDouble)}}},
        {"Scale",
         [](QVChannelFolder* p) { return new QVChannelScale("C", p, 9, 0, 2); },
         QVFactoryIDs::kChannelScale,
         {{"X", 1, kSub, typeid(QVChannelDouble)}, {"Y", 2, kSub, typeid(QVChannelDouble)}}},
        {"Position",
         [](QVChannelFolder* p) { return new QVChannelPosition("C", p, 9, 0, 2); },
         QVFactoryIDs::kChannelPosition,
         {{"X", 1, kSub, typeid(QVChannelDouble)}, {"Y", 2, kSub, typeid(QVChannelDouble)}}},
        {"3D",
         [](QVChannelFolder* p) { return new QVChannel3D("C", p, 9, 0, 3); },
         QVFactoryIDs::kChannel3D,
         {{"X", 1, kSub, typeid(QVChannelDouble)},
          {"Y", 2, kSub, typeid(QVChannelDouble)},
          {"Z", 3, kSub, typeid(QVChannelDouble)}}},
        {"Position3D",
         [](QVChannelFolder* p) { return new QVChannelPosition3D("C", p, 9, 0, 3); },
         QVFactoryIDs::kChannelPosition3D,
         {{"X", 1, kSub, typeid(QVChannelDouble)},
          {"Y", 2, kSub, typeid(QVChannelDouble)},
          {"Z", 3, kSub, typeid(QVChannelDouble)}}},
        {"Rotation3D",
         [](QVChannelFolder* p) { return new QVChannelRotation3D("C", p, 9, 0, 4); },
         QVFactoryIDs::kChannelRotation3D,
         {{"X", 1, kSub, typeid(QVChannelDouble)},
          {"Y", 2, kSub, typeid(QVChannelDouble)},
          {"Z", 3, kSub, typeid(QVChannelDouble)}}},
        {"Scale3D",
         [](QVChannelFolder* p) { return new QVChannelScale3D(1, 1, 1, "C", p, 9, 0); },
         QVFactoryIDs::kChannelScale3D,
         {{"X", 1, kSub, typeid(QVChannelDouble)},
          {"Y", 2, kSub, typeid(QVChannelDouble)},
          {"Z", 3, kSub, typeid(QVChannelDouble)}}},
        {"Bool3D",
         [](QVChannelFolder* p) { return new QVChannelBool3D("C", p, 9, 0); },
         QVFactoryIDs::kChannelBool3D,
         {{"X", 1, kSub, typeid(QVChannelBool)},
          {"Y", 2, kSub, typeid(QVChannelBool)},
          {"Z", 3, kSub, typeid(QVChannelBool)}}},
        {"Shear",
         [](QVChannelFolder* p) { return new QVChannelShear("C", p, 9, 0, 2); },
         QVFactoryIDs::kChannelShear,
         {{"X", 1, kSub, typeid(QVChannelDouble)}, {"Y", 2, kSub, typeid(QVChannelDouble)}}},
        {"Crop",
         [](QVChannelFolder* p) { return new QVChannelCrop("C", p, 9, 0, 4); },
         QVFactoryIDs::kChannelCrop,
         {{"Left", 1, kSub, typeid(QVChannelDouble)},
          {"Right", 2, kSub, typeid(QVChannelDouble)},
          {"Bottom", 3, kSub, typeid(QVChannelDouble)},
          {"Top", 4, kSub, typeid(QVChannelDouble)}}},
        {"Quad",
         [](QVChannelFolder* p) { return new QVChannelQuad("C", p, 9, 0, 4); },
         QVFactoryIDs::kChannelQuad,
         {{"Bottom Left", 1, kSubFolder, typeid(QVChannelPosition)},
          {"Bottom Right", 2, kSubFolder, typeid(QVChannelPosition)},
          {"Top Right", 3, kSubFolder, typeid(QVChannelPosition)},
          {"Top Left", 4, kSubFolder, typeid(QVChannelPosition)}}},
        {"ColorNoAlpha",
         [](QVChannelFolder* p) { return new QVChannelColorNoAlpha("C", p, 9, 0, 5); },
         QVFactoryIDs::kChannelColorNoAlpha,
         {{"Red", 1, kSub, typeid(QVChannelDouble)},
          {"Green", 2, kSub, typeid(QVChannelDouble)},
          {"Blue", 3, kSub, typeid(QVChannelDouble)},
          {"Intensity", 4, kHiddenSub, typeid(QVChannelDouble)},
          {"Color Space", 5, kHiddenSub, typeid(QVChannelEnum)}}},
        {"Color",
         [](QVChannelFolder* p) { return new QVChannelColor("C", p, 9, 0, 6); },
         QVFactoryIDs::kChannelColor,
         {{"Red", 1, kSub, typeid(QVChannelDouble)},
          {"Green", 2, kSub, typeid(QVChannelDouble)},
          {"Blue", 3, kSub, typeid(QVChannelDouble)},
          {"Intensity", 4, kHiddenSub, typeid(QVChannelDouble)},
          {"Color Space", 5, kHiddenSub, typeid(QVChannelEnum)},
          {"Alpha", 6, kSub, typeid(QVChannelDouble)}}},
    };
    return table;
}

// Builds each compound under a real parent and compares its children one by one with the row.
TEST(QVCompoundChannels, SubChannelsInDeclarationOrder)
{
    for (const Compound& c : compounds()) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, so no compound ever has siblings left from an earlier row.
        QVChannelFolder folder(nullptr, "Folder", 1);
        // This compound has a parent, so it isn't put in a unique_ptr as the parentless ones in
        // the copy test are.
        QVCompoundChannel* compound = c.make(&folder);
        EXPECT_EQ(compound->getParent(), &folder);
        EXPECT_TRUE(compound->isCompoundChannel());
        EXPECT_EQ(compound->getFactory()->getClassID(), c.classID);
        // Must be fatal: the loop below calls getChild with indexes up to the expected count. A
        // failure here leaves the whole test, so later rows aren't checked either.
        ASSERT_EQ(compound->getNumberOfChildren(), c.subs.size());
        for (std::size_t i = 0; i < c.subs.size(); ++i) {
            SCOPED_TRACE(c.subs[i].name);
            const QVChannelBase* sub = compound->getChild(i);
            EXPECT_EQ(sub->getName().toUTF8(), c.subs[i].name);
            EXPECT_EQ(sub->getID(), c.subs[i].id);
            // Compares the complete flag word, so an extra bit fails as surely as a missing one. A
            // hidden child, for example, must have exactly kQVChannelFlagInHUD | 0x10002.
            EXPECT_EQ(sub->getFlags(), kQVChannelFlagInHUD | c.subs[i].flags);
            // typeid gives the exact dynamic class, so a child of a derived class would fail here,
            // where a dynamic_cast would let it through.
            EXPECT_EQ(typeid(*sub), c.subs[i].type);
            EXPECT_EQ(sub->getParent(), compound);
        }
    }
}

// Gets a second compound in three ways, by clone, by the factory's createChannel and by its
// createChannelCopy, and checks that each has the right class and, where it is a copy, that it
// compares equal to the original.
TEST(QVCompoundChannels, CopiesRebuildTheirOwnSubChannels)
{
    for (const Compound& c : compounds()) {
        SCOPED_TRACE(c.name);
        // Made without a parent, so the unique_ptr is the sole owner here.
        std::unique_ptr<QVCompoundChannel> original(c.make(nullptr));
        // Looks for a channel with a curve to put keys on. For most rows that is child 0; for the
        // quad the cast gives null, because child 0 is a QVChannelPosition, and the search goes
        // one level down to that corner's X.
        auto* first = dynamic_cast<QVChannel*>(original->getChild(0));
        if (first == nullptr) // the quad's corners are compounds themselves
            first = dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(original->getChild(0))->getChild(0));
        ASSERT_NE(first, nullptr);
        // Two keys with different values make the original differ from a freshly built compound,
        // so the comparisons below can't succeed on default state alone.
        first->getCurve()->setKeyframe(sec(0), 0.25);
        first->getCurve()->setKeyframe(sec(1), 0.75);

        std::unique_ptr<QVChannelBase> copy(original->clone());
        // typeid on a reference to a polymorphic class reports the object's dynamic type, so this
        // compares the real classes behind the base pointers.
        const QVChannelBase& copyRef = *copy;
        const QVChannelBase& originalRef = *original;
        EXPECT_EQ(typeid(copyRef), typeid(originalRef));
        auto* folder = dynamic_cast<QVChannelFolder*>(copy.get());
        ASSERT_NE(folder, nullptr);
        // A compound's constructor already creates its children. If cloning then added copies of
        // the source's children as well, a 2D clone would hold 4 instead of 2.
        ASSERT_EQ(folder->getNumberOfChildren(), c.subs.size()) << "no sub-channel is doubled";
        // Each child must point to the clone. A child still naming the original as its parent
        // would be left with a dangling pointer once the original is destroyed.
        for (QVChannelBase* child : folder->getChildren())
            EXPECT_EQ(child->getParent(), folder);
        EXPECT_TRUE(copy->compare(original.get()));

        // Made by the class's factory, too.
        QVChannelFactory* factory = dynamic_cast<QVChannelFactory*>(original->getFactory());
        // getFactory returns a more general type; createChannel and createChannelCopy are reached
        // through QVChannelFactory, so the cast has to succeed before going on.
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<QVChannelBase> made(factory->createChannel("Made", 17));
        ASSERT_NE(made, nullptr);
        const QVChannelBase& madeRef = *made;
        EXPECT_EQ(typeid(madeRef), typeid(originalRef));
        // The compound itself carries the folder flag, and again the whole flag word is compared.
        EXPECT_EQ(made->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagFolder);
        EXPECT_EQ(dynamic_cast<QVChannelFolder*>(made.get())->getNumberOfChildren(), c.subs.size());
        std::unique_ptr<QVChannelBase> copied(factory->createChannelCopy(original.get(), 0));
        ASSERT_NE(copied, nullptr);
        // The copy must include the two keys set above, not just the right class and children.
        EXPECT_TRUE(copied->compare(original.get()));
    }
}

// Sets and reads whole tuples of components. The numbers are exactly representable in binary, so
// plain equality is enough.
TEST(QVCompoundChannels, ComponentValues)
{
    QVChannel2D pair("Pair", nullptr, 1, 0);
    pair.setValue(kCMTimeZero, 3, -4);
    double x = 0, y = 0, z = 0;
    // Written at 0 and read at 2 s: with no later change, the value holds for other times too.
    pair.getValue(sec(2), x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);

    QVChannel3D triple("Triple", nullptr, 1, 0);
    triple.setValue(kCMTimeZero, 1, 2, 3);
    triple.getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(z, 3);
    // The default and the current value are stored separately. After this call Z has a default of
    // 7 while its current value is still 3.
    triple.setDefaultValue(9, 8, 7);
    EXPECT_EQ(triple.getZ().getDefaultValue(), 7);
    EXPECT_EQ(triple.getZ().getInitialValue(), 3) << "the current value stays";

    QVChannelCrop crop("Crop", nullptr, 1, 0);
    crop.setValue(kCMTimeZero, 1.25, 2.5, 3.75, 4.5);
    double l = 0, r = 0, b = 0, t = 0;
    crop.getValue(kCMTimeZero, l, r, b, t, 0.0);
    EXPECT_EQ(l, 1.25) << "unrounded";
    EXPECT_EQ(r, 2.5);
    EXPECT_EQ(b, 3.75);
    EXPECT_EQ(t, 4.5);
    // Reading the single component must agree with what the compound's getter returned for it.
    EXPECT_EQ(crop.getLeft().getValueAsDouble(kCMTimeZero), 1.25);
    EXPECT_EQ(crop.getTop().getID(), QVChannelCrop::kTopID);
}

TEST(QVCompoundChannels, AxisSwitchesReadAsBooleansAndAsAMask)
{
    QVChannelBool3D axes(true, true, false, "Axes", nullptr, 406, 0);
    // Each variable starts as the opposite of the expected result, so a getter that failed to
    // write one of them would be noticed.
    bool x = false, y = false, z = true;
    axes.getValue(kCMTimeZero, x, y, z);
    EXPECT_TRUE(x);
    EXPECT_TRUE(y);
    EXPECT_FALSE(z);
    EXPECT_EQ(axes.getZ().getDefaultValue(), 0);
    EXPECT_EQ(axes.getX().getDefaultValue(), 1) << "the values given are the defaults, too";

    // Keys hold their value; the mask is 1 for on and 0 for off.
    axes.getZ().getCurve()->setKeyframe(sec(1), 1.0);
    // At 1.5 s both new keys are in the past: X has gone from on to off and Z from off to on. Y
    // has no key and keeps its initial 1, which gives the mask (0, 1, 1).
    axes.getX().getCurve()->setKeyframe(sec(1), 0.0);
    KWVector3<double> mask;
    axes.getValue(sec(1.5), mask);
    EXPECT_EQ(mask.x, 0.0);
    EXPECT_EQ(mask.y, 1.0);
    EXPECT_EQ(mask.z, 1.0);

    QVChannelBool3D plain("Plain", nullptr, 1, 0);
    plain.setValue(kCMTimeZero, false, true, false);
    plain.getValue(kCMTimeZero, mask);
    EXPECT_EQ(mask.x, 0.0);
    EXPECT_EQ(mask.y, 1.0);
    // Y's default becomes false here while its current value stays true, so the two can be told
    // apart below.
    plain.setDefaultValue(true, false, true);
    EXPECT_EQ(plain.getZ().getDefaultValue(), 1);
    EXPECT_EQ(plain.getY().getInitialValue(), 1) << "the current value stays";
}

// The stored number is a factor and only its display is scaled: 1 times a display scale of 100
// reads as 100 %.
TEST(QVCompoundChannels, ScaleComponentsAreFactorsShownInPercent)
{
    QVChannelScale scale("Scale", nullptr, 1, 0);
    for (const QVChannelDouble* component : {&scale.getX(), &scale.getY()}) {
        EXPECT_EQ(component->getValueAsDouble(kCMTimeZero), 1);
        EXPECT_EQ(component->getDefaultValue(), 1);
        EXPECT_EQ(component->getDisplayScale(), 100);
        EXPECT_EQ(component->getUnitSuffix().toUTF8(), "%");
    }
    // The channel hands back this very address from getInfo, so the record must outlive it.
    // Declaring it first ensures that, as locals are destroyed in reverse order.
    const QVChannelInfo info(0, 10, 1, 0.1, 1, "x");
    QVChannelScale custom("Scale", nullptr, 1, 0, 2, nullptr, &info);
    EXPECT_EQ(custom.getX().getInfo(), &info);
    EXPECT_EQ(custom.getX().getDefaultValue(), 1) << "the scale's implementation record still applies";
}

// Runs over compounds whose components bring their own default, display scale and unit suffix, and
// checks those on the first component of each.
TEST(QVCompoundChannels, TransformComponentsTakeTheirKindsRecords)
{
    struct Case {
        const char* name;
        std::function<QVCompoundChannel*()> make;
        // Expected both as the current value and as the default of the first child.
        double value;
        double displayScale;
        const char* suffix;
    };
    // The two angle kinds take their expected display scale from QVChannelAngle's shared record,
    // so they follow that record if it changes. The last row uses unequal factors and expects 2,
    // the X factor, because only child 0 is examined.
    const Case cases[] = {
        {"rotation", [] { return new QVChannelRotation3D("R", nullptr, 109, 0, 4); }, 0,
         QVChannelAngle::getSharedInfo()->getDisplayScale(), "°"},
        {"shear", [] { return new QVChannelShear("S", nullptr, 106, 0, 2); }, 0,
         QVChannelAngle::getSharedInfo()->getDisplayScale(), "°"},
        {"scale", [] { return new QVChannelScale3D(1, 1, 1, "S", nullptr, 105, 0); }, 1, 100, "%"},
        {"scale (2, 3, 4)", [] { return new QVChannelScale3D(2, 3, 4, "S", nullptr, 105, 0); }, 2, 100, "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QVCompoundChannel> compound(c.make());
        const auto* first = dynamic_cast<const QVChannel*>(compound->getChild(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getValueAsDouble(kCMTimeZero), c.value);
        EXPECT_EQ(first->getDefaultValue(), c.value);
        EXPECT_EQ(first->getDisplayScale(), c.displayScale);
        EXPECT_EQ(first->getUnitSuffix().toUTF8(), c.suffix);
        // Holds for the (2, 3, 4) row too: the constructor arguments become defaults as well as
        // current values, so such a scale starts out unmodified.
        EXPECT_FALSE(compound->isModified(true)) << "the initial values are the defaults";
    }
    // The loop saw only the first component, so Y and Z of an unequal scale are checked here.
    QVChannelScale3D scale(2, 3, 4, "S", nullptr, 105, 0);
    double x = 0, y = 0, z = 0;
    scale.getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(z, 4);
}

// Angles are in radians. Covers the rotation order, the conversion to a quaternion and back, and
// the choice among angles that describe the same orientation.
TEST(QVCompoundChannels, RotationAnglesAndQuaternions)
{
    QVChannelRotation3D rotation("Rotation", nullptr, 109, 0, 4);
    EXPECT_EQ(rotation.getRotationOrder(), 4u);
    EXPECT_EQ(QVChannelRotation3D("R", nullptr, 1, 0, 99).getRotationOrder(), 4u) << "unknown orders become 4";
    // 0 is a valid order and must be kept; only an unknown one such as 99 falls back to 4.
    EXPECT_EQ(QVChannelRotation3D("R", nullptr, 1, 0, 0).getRotationOrder(), 0u);

    rotation.setValue(kCMTimeZero, 0.25, -0.5, 1.25);
    const KWVector3<double> a = rotation.getValueAsEulerAngles(sec(3));
    EXPECT_EQ(a.x, 0.25);
    EXPECT_EQ(a.y, -0.5);
    EXPECT_EQ(a.z, 1.25);

    // Through a quaternion and back: the same angles.
    const KWQuat<double> q = rotation.getValueAsQuatd(kCMTimeZero);
    // Clears the angles first, so the values read back can only have come from the quaternion.
    rotation.setValue(kCMTimeZero, 0, 0, 0);
    rotation.setValueAsQuatd(kCMTimeZero, q);
    const KWVector3<double> back = rotation.getValueAsEulerAngles(kCMTimeZero);
    // The way through the quaternion uses trigonometric functions, so the angles come back with
    // rounding error and need a tolerance.
    EXPECT_NEAR(back.x, 0.25, 1e-12);
    EXPECT_NEAR(back.y, -0.5, 1e-12);
    EXPECT_NEAR(back.z, 1.25, 1e-12);

    // An animated rotation stays continuous: a full turn more is kept.
    rotation.setValue(kCMTimeZero, 0, 0, 6.5);
    KWQuat<double> turn;
    // Only Z is non-zero, so the order named here has no effect on the resulting orientation.
    turn.setEulerAngles(0, 0, 6.6, kRotationOrderZXY);
    rotation.setValueAsQuatd(kCMTimeZero, turn);
    EXPECT_NEAR(rotation.getValueAsEulerAngles(kCMTimeZero).z, 6.6, 1e-9);
}

// Calls on the compound act on its components' curves; X is then examined closely because it gets
// a peak-shaped curve.
TEST(QVCompoundChannels, KeysAtATime)
{
    QVChannelPosition3D position("Position", nullptr, 101, 0);
    EXPECT_FALSE(position.hasKeypoints());
    // Both calls report false when no key exists at the given time.
    EXPECT_FALSE(position.flattenAtTime(sec(1))) << "no key there";
    EXPECT_FALSE(position.setLinearAtTime(sec(1)));

    position.setPosition(kCMTimeZero, 5, 6, 7);
    position.addKeypointAt(sec(1));
    EXPECT_TRUE(position.hasKeypoints());
    EXPECT_TRUE(position.hasKeypointAt(sec(1)));
    EXPECT_FALSE(position.hasKeypointAt(sec(2)));
    EXPECT_EQ(position.getZ().getValueAsDouble(sec(1)), 7) << "the key holds the value there";

    position.getX().setInterpolation(kQVInterpolationBezier);
    // X becomes a peak with unequal sides, 0 at 0 s, 10 at 1 s and 0 at 3 s, so the incoming and
    // outgoing tangents should get different lengths.
    position.getX().getCurve()->setKeyframe(sec(0), 0);
    position.getX().getCurve()->setKeyframe(sec(1), 10);
    position.getX().getCurve()->setKeyframe(sec(3), 0);
    ASSERT_TRUE(position.flattenAtTime(sec(1)));
    QVKeyframe key;
    ASSERT_TRUE(position.getX().getCurve()->getKeyframeAt(sec(1), key));
    EXPECT_EQ(key.inTangentValue, 0);
    EXPECT_EQ(key.outTangentValue, 0);
    // Each tangent reaches a third of the way to the neighbouring key: the span before is 1 s,
    // giving -1/3, and the span after is 2 s, giving 2/3.
    EXPECT_NEAR(key.inTangentTime, -1.0 / 3, 1e-12);
    EXPECT_NEAR(key.outTangentTime, 2.0 / 3, 1e-12);
    // A flat key is a peak: nothing overshoots it.
    for (double t = 0.05; t < 3; t += 0.05)
        EXPECT_LE(position.getX().getValueAsDouble(sec(t)), 10 + 1e-9) << t;

    ASSERT_TRUE(position.setLinearAtTime(sec(1)));
    ASSERT_TRUE(position.getX().getCurve()->getKeyframeAt(sec(1), key));
    EXPECT_EQ(key.interpolation, kQVInterpolationLinear);
    // From 10 at 1 s to 0 at 3 s, a straight line passes through 5 at 2 s.
    EXPECT_NEAR(position.getX().getValueAsDouble(sec(2)), 5, 1e-9) << "linear from the key on";

    // The key at 1 s is still there, so the false result below comes from the lock and not from a
    // missing key.
    position.getX().lock(true);
    EXPECT_FALSE(position.getX().flattenAtTime(sec(1))) << "a locked channel is left alone";
}

TEST(QVCompoundChannels, PositionsSetOffsetAndCarryTheMotionPathSwitch)
{
    QVChannelPosition position("Position", nullptr, 1, 0);
    EXPECT_TRUE(position.showsMotionPath());
    position.setPosition(kCMTimeZero, 10, 20);
    // The offset is added to the value at that time: 10 + 1 = 11 and 20 - 2 = 18.
    position.offsetPosition(1, -2, kCMTimeZero);
    double x = 0, y = 0, z = 0;
    position.getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 18);

    position.setShowsMotionPath(false);
    std::unique_ptr<QVChannelBase> copy(position.clone());
    // The cast to a reference throws std::bad_cast if the clone has another class, so no null
    // check is needed.
    EXPECT_FALSE(dynamic_cast<QVChannelPosition&>(*copy).showsMotionPath());

    QVChannelPosition offset("Offset", nullptr, 1, 0);
    offset.setShowsMotionPath(false);
    EXPECT_FALSE(offset.isModified(true)) << "clearing the switch keeps the default state";

    QVChannelPosition3D point("Point", nullptr, 1, 0);
    point.setPosition(kCMTimeZero, 1, 2, 3);
    point.offsetPosition(1, 1, -1, kCMTimeZero);
    point.getValue(kCMTimeZero, x, y, z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(z, 2);
}

// The geometry is the box around all four corner points, given as origin and size, so it doesn't
// depend on which corner holds which extreme.
TEST(QVCompoundChannels, QuadCornersAndGeometry)
{
    QVChannelQuad quad("Quad", nullptr, 1, 0);
    for (std::uint32_t i = 0; i < QVChannelQuad::kNumberOfCorners; ++i) {
        // Corners start with the switch off, unlike a standalone QVChannelPosition, which starts
        // with it on.
        EXPECT_FALSE(quad.getCorner(i).showsMotionPath());
        // X and Y have the same IDs in each corner, so an ID is unique only among the children of
        // one parent.
        EXPECT_EQ(quad.getCorner(i).getX().getID(), 1u);
        EXPECT_EQ(quad.getCorner(i).getY().getID(), 2u);
    }
    EXPECT_EQ(quad.getGeometry(kCMTimeZero), KWRect<double>(0, 0, 0, 0)) << "four zero offsets";

    quad.setCorner(QVChannelQuad::kBottomLeft, kCMTimeZero, -16, -16);
    quad.setCorner(QVChannelQuad::kBottomRight, kCMTimeZero, -16, 16);
    quad.setCorner(QVChannelQuad::kTopRight, kCMTimeZero, 16, 16);
    quad.setCorner(QVChannelQuad::kTopLeft, kCMTimeZero, 16, -16);
    // Both axes run from -16 to 16, hence an origin of -16 and a size of 32.
    EXPECT_EQ(quad.getGeometry(kCMTimeZero), KWRect<double>(-16, -16, 32, 32));

    quad.getCorner(QVChannelQuad::kTopRight).getX().getCurve()->setKeyframe(sec(0), 16);
    quad.getCorner(QVChannelQuad::kTopRight).getX().getCurve()->setKeyframe(sec(1), 40);
    // Starts with a negative size that no expected result has, so the call must overwrite it.
    KWRect<double> rect(0, 0, -1, -1);
    quad.getGeometry(sec(1), rect);
    // At 1 s the animated corner has x = 40, so the width is 40 + 16 = 56 while the height stays
    // 32.
    EXPECT_EQ(rect, KWRect<double>(-16, -16, 56, 32));
    double x = 0, y = 0;
    quad.getCorner(QVChannelQuad::kTopRight, sec(0.5), x, y);
    // Halfway between the keys: 16 + (40 - 16) / 2 = 28.
    EXPECT_EQ(x, 28);
    // An index out of range yields the top-left corner itself; comparing addresses shows that it
    // is the same object and not an equal copy.
    EXPECT_EQ(&quad.getCorner(99), &quad.getCorner(QVChannelQuad::kTopLeft));
}

// The two crops differ in name and in their own ID, and neither keeps the assignment from
// succeeding.
TEST(QVCompoundChannels, AssignmentMatchesSubChannelsByID)
{
    QVChannelCrop a("A", nullptr, 1, 0);
    QVChannelCrop b("B", nullptr, 2, 0);
    a.setValue(kCMTimeZero, 1, 2, 3, 4);
    ASSERT_TRUE(b.assign(&a));
    double l = 0, r = 0, bo = 0, t = 0;
    b.getValue(kCMTimeZero, l, r, bo, t);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t, 4);
    EXPECT_EQ(b.getName().toUTF8(), "B") << "assign takes values, not the name";
}

} // namespace
