// The camera behaviours' parameter channels as project files store them:
// identifiers in creation order, defaults, ranges, slider ranges, steps,
// enumeration tags and flags; every parameter kept through a save and a
// read; and the base's notification mask, activity switches and focal
// distance.

#include "CameraTestKit.h"

#include <Behaviors/Camera/QVDollyInOutBehavior.h>
#include <Behaviors/Camera/QVFocusBehavior.h>
#include <Behaviors/Camera/QVFramingBehavior.h>
#include <Behaviors/Camera/QVMoveToBehavior.h>
#include <Behaviors/Camera/QVPanBehavior.h>
#include <Behaviors/Camera/QVPointAtBehavior.h>
#include <Behaviors/Camera/QVZoomInOutBehavior.h>
#include <Behaviors/Camera/QVZoomObjectBehavior.h>

#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <cmath>
#include <limits>
#include <vector>

namespace bhcameratest {
namespace {

// Compares the parameters of eight camera behaviours with a hand-written table, then checks that
// they survive a save and a read and how the shared base class reacts to notifications, switches
// and the angle of view. The table tests use behaviours fresh from their factories, on no node,
// and delete them. The others apply behaviours to the fixture's camera, call settle() after
// changing it where evaluation depends on it, and drop what they applied. Parameters are reached
// by number under the root channel, so a changed identifier fails here just as a changed default
// does. NaN in the table means that a property is not checked.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// One row of the table, filled by position: identifier, default, minimum, maximum, slider minimum,
// slider maximum, coarse step, tags. A NaN value skips every check but presence and order. The
// upper limits are checked only when the lower one is given, so a range has to be filled in as a
// pair. Tags are compared for every enumeration that has a default, so leaving them out claims
// that the list is empty.
struct Param {
    std::uint32_t id;
    double value; // at time zero; NaN for folders and references
    double min = kNone, max = kNone, sliderMin = kNone, sliderMax = kNone, coarse = kNone;
    std::vector<std::int32_t> tags = {};
};

struct Kind {
    const char* what;
    QVBehaviorFactory* factory;
    std::vector<Param> params;
};

// The rows stand in creation order, which the first test compares as a whole. A parameter added to
// a behaviour needs its row at the same place, and a gap is meaningful too: Framing goes from 204
// to 206, so a 205 would fail.
std::vector<Kind> kinds()
{
    // The tags shared by the speed parameter of all eight behaviours.
    const std::vector<std::int32_t> speeds{0, 1, 2, 3, 4, 5};
    // Angles are stored in radians. The slider range is half a turn each way, and Pan's default
    // end angle, 0.5235987755982988, is pi / 6 or 30°.
    const double pi = 3.141592653589793;
    return {
        {"Move To", QVMoveToBehavior_Factory::_instance,
         {{200, kNone}, {201, 1.0, 0, 1, kNone, kNone, 0.01}, {202, 0, kNone, kNone, kNone, kNone, kNone, {0, 1}},
          {203, 0, kNone, kNone, kNone, kNone, kNone, speeds}}},
        {"Dolly", QVDollyInOutBehavior_Factory::_instance,
         {{200, 0, -100000, 100000, -10000, 10000}, {201, 0, kNone, kNone, kNone, kNone, kNone, speeds}}},
        {"Zoom In/Out", QVZoomInOutBehavior_Factory::_instance,
         {{200, 0, -1, 1, -1, 1}, {201, 0, kNone, kNone, kNone, kNone, kNone, speeds}}},
        {"Pan", QVPanBehavior_Factory::_instance,
         {{200, 0, kNone, kNone, -pi, pi}, {201, 0.5235987755982988, kNone, kNone, -pi, pi},
          {202, 0, kNone, kNone, kNone, kNone, kNone, speeds}, {203, 1, kNone, kNone, kNone, kNone, kNone, {}}}},
        {"Zoom Object", QVZoomObjectBehavior_Factory::_instance,
         {{200, kNone}, {201, 0.5}, {202, 0, kNone, kNone, kNone, kNone, kNone, speeds}, {203, 0, -1, 1, -1, 1}}},
        {"Focus", QVFocusBehavior_Factory::_instance,
         {{200, kNone}, {201, 0.5}, {202, 0, kNone, kNone, kNone, kNone, kNone, speeds}}},
        {"Point At", QVPointAtBehavior_Factory::_instance,
         {{200, kNone}, {201, 0.5}, {202, 0, kNone, kNone, kNone, kNone, kNone, speeds}, {203, 2}, {204, 1}}},
        {"Framing", QVFramingBehavior_Factory::_instance,
         {{200, kNone},
          {201, 4, kNone, kNone, kNone, kNone, kNone, {0, 1, 2, 3, 4, 5}},
          {202, 0, kNone, kNone, kNone, kNone, kNone, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
          {203, 2, kNone, kNone, kNone, kNone, kNone, {0, 1, 2, 3, 4}},
          {204, kNone},
          {206, 0.5, 0, 1, 0, 1},
          {207, kNone},
          {208, 0, kNone, kNone, kNone, kNone, kNone, {0, 1}},
          {209, 0.5},
          {210, 0.5},
          {211, 0, kNone, kNone, kNone, kNone, kNone, speeds},
          {212, 1.0},
          {213, 10}}},
    };
}

class CameraParametersTest : public CameraFixture {
protected:
    // Looks only for what the root channel finds by number. Callers assert on the result or cast
    // it, and a cast of null stays null.
    static QVChannelBase* param(QVBehavior* b, std::uint32_t id) { return b->getRootChannel()->getChildWithID(id); }
    // Lists the direct children of the root from 200 up. Channels with lower numbers are left out,
    // and folders are not entered, so a position counts once rather than as three axes.
    static std::vector<std::uint32_t> parameterIDs(QVBehavior* b)
    {
        std::vector<std::uint32_t> ids;
        QVChannelFolder* root = b->getRootChannel();
        for (std::size_t i = 0; i < root->getNumberOfChildren(); ++i)
            if (root->getChild(i)->getID() >= 200)
                ids.push_back(root->getChild(i)->getID());
        return ids;
    }
};

TEST_F(CameraParametersTest, EachBehaviourMakesItsParametersInOrderWithTheirDefaultsAndRanges)
{
    for (const Kind& k : kinds()) {
        // The behaviour belongs to no node, so the test owns it and deletes it at the end of the
        // round.
        QVBehavior* b = k.factory->createBehavior(k.factory->description(), 0);
        ASSERT_NE(b, nullptr) << k.what;
        std::vector<std::uint32_t> want;
        for (const Param& p : k.params)
            want.push_back(p.id);
        // Comparing whole lists catches a missing, extra or reordered parameter before any single
        // one is looked at.
        EXPECT_EQ(parameterIDs(b), want) << k.what;
        for (const Param& p : k.params) {
            QVChannelBase* base = param(b, p.id);
            ASSERT_NE(base, nullptr) << k.what << " " << p.id;
            // Folders need not be value channels, so this cast may give null. That is why null is
            // asserted against only after the NaN rows have been passed over.
            auto* c = dynamic_cast<QVChannel*>(base);
            if (std::isnan(p.value))
                continue;
            ASSERT_NE(c, nullptr) << k.what << " " << p.id;
            // Exact equality is intended: a default is a stored constant, not the result of a
            // calculation.
            EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), p.value) << k.what << " " << p.id << ": default";
            if (!std::isnan(p.min)) {
                EXPECT_EQ(c->getMin(), p.min) << k.what << " " << p.id;
                EXPECT_EQ(c->getMax(), p.max) << k.what << " " << p.id;
            }
            if (!std::isnan(p.sliderMin)) {
                EXPECT_EQ(c->getSliderMin(), p.sliderMin) << k.what << " " << p.id;
                EXPECT_EQ(c->getSliderMax(), p.sliderMax) << k.what << " " << p.id;
            }
            if (!std::isnan(p.coarse)) {
                EXPECT_EQ(c->getCoarseStep(), p.coarse) << k.what << " " << p.id;
            }
            if (auto* e = dynamic_cast<QVChannelEnum*>(c)) {
                EXPECT_EQ(e->getTags(), p.tags) << k.what << " " << p.id << ": tags";
            }
        }
        delete b;
    }
}

TEST_F(CameraParametersTest, TheKindsOfTheParametersAndTheirFlags)
{
    auto* moveTo = dynamic_cast<QVMoveToBehavior*>(
        QVMoveToBehavior_Factory::_instance->createBehavior(QVMoveToBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(moveTo, nullptr);
    QVChannelPosition3D* position = moveTo->getPositionParam();
    EXPECT_FALSE(position->testFlag(0x10)) << "the position folder's flag 0x10 is cleared";
    // The flag is expected on the three axes, while the 0x10 check above concerns the folder that
    // holds them.
    for (QVChannel* c : {static_cast<QVChannel*>(&position->getX()), static_cast<QVChannel*>(&position->getY()),
                         static_cast<QVChannel*>(&position->getZ())}) {
        EXPECT_TRUE(c->testFlag(0x20000));
    }
    delete moveTo;

    auto* framing = dynamic_cast<QVFramingBehavior*>(
        QVFramingBehavior_Factory::_instance->createBehavior(QVFramingBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(framing, nullptr);
    EXPECT_FALSE(framing->getFramingOffsetChannel()->testFlag(0x10));
    EXPECT_FALSE(framing->getPathOffsetChannel()->testFlag(0x10));
    EXPECT_FALSE(framing->getPathApexChannel()->testFlag(0x10));
    delete framing;

    // Object references: cyclic dependencies refused for Zoom Object, allowed
    // for Focus and Point At.
    auto ref = [](QVBehaviorFactory* f) {
        QVBehavior* b = f->createBehavior(f->description(), 0);
        auto* r = dynamic_cast<QVChanTransformNodeRef*>(b->getRootChannel()->getChildWithID(200));
        // Read before the behaviour is deleted, as the channel goes with it. A missing reference
        // also gives false, which would look like a refusal, so the check on the next line tells
        // the two apart.
        const bool allows = r && r->getAllowsCyclicDependencies();
        EXPECT_NE(r, nullptr);
        delete b;
        return allows;
    };
    EXPECT_FALSE(ref(QVZoomObjectBehavior_Factory::_instance));
    EXPECT_TRUE(ref(QVFocusBehavior_Factory::_instance));
    EXPECT_TRUE(ref(QVPointAtBehavior_Factory::_instance));

    // The probe is a null pointer that is never followed; its type alone tells the cast what to
    // look for. A missing identifier answers false, the same as a channel of another kind.
    auto kindOf = [](QVBehaviorFactory* f, std::uint32_t id, auto* probe) {
        QVBehavior* b = f->createBehavior(f->description(), 0);
        const bool is = dynamic_cast<decltype(probe)>(b->getRootChannel()->getChildWithID(id)) != nullptr;
        delete b;
        return is;
    };
    EXPECT_TRUE(kindOf(QVPanBehavior_Factory::_instance, 200, static_cast<QVChannelAngle*>(nullptr)));
    EXPECT_TRUE(kindOf(QVPanBehavior_Factory::_instance, 201, static_cast<QVChannelAngle*>(nullptr)));
    EXPECT_TRUE(kindOf(QVZoomObjectBehavior_Factory::_instance, 201, static_cast<QVChannelPercent*>(nullptr)));
    EXPECT_TRUE(kindOf(QVFocusBehavior_Factory::_instance, 201, static_cast<QVChannelPercent*>(nullptr)));
    EXPECT_TRUE(kindOf(QVPointAtBehavior_Factory::_instance, 204, static_cast<QVChannelBool*>(nullptr)));
    EXPECT_TRUE(kindOf(QVFramingBehavior_Factory::_instance, 212, static_cast<QVChannelPercent*>(nullptr)));
    EXPECT_TRUE(kindOf(QVFramingBehavior_Factory::_instance, 204, static_cast<QVChannelPosition3D*>(nullptr)));
}

TEST_F(CameraParametersTest, EveryParameterIsKeptThroughASaveAndARead)
{
    auto* target = makeLayer("Target");
    scene().addRootNodeBefore(target, nullptr);
    // Values away from every default, set by identifier.
    struct Set {
        QVBehaviorFactory* factory;
        std::vector<std::pair<std::uint32_t, double>> values;
    };
    // Move To and Framing also have position folders, which cannot take a single number; an axis
    // of one folder in each is set separately below. The order matters, because later code takes
    // the first entry as Move To and the last as Framing.
    const Set sets[] = {
        {QVMoveToBehavior_Factory::_instance, {{201, 0.25}, {202, 1}, {203, 3}}},
        {QVDollyInOutBehavior_Factory::_instance, {{200, -750}, {201, 4}}},
        {QVZoomInOutBehavior_Factory::_instance, {{200, 0.4}, {201, 5}}},
        {QVPanBehavior_Factory::_instance, {{200, 0.1}, {201, -1.2}, {202, 2}, {203, 0}}},
        {QVZoomObjectBehavior_Factory::_instance, {{201, 0.3}, {202, 1}, {203, -0.6}}},
        {QVFocusBehavior_Factory::_instance, {{201, 0.7}, {202, 5}}},
        {QVPointAtBehavior_Factory::_instance, {{201, 0.2}, {202, 3}, {203, 1}, {204, 0}}},
        {QVFramingBehavior_Factory::_instance,
         {{201, 1}, {202, 9}, {203, 4}, {206, 0.8}, {208, 1}, {209, 0.6}, {210, 0.4}, {211, 2}, {212, 0.3}, {213, 4}}},
    };
    std::vector<QVBehavior*> made;
    for (const Set& s : sets) {
        QVBehavior* b = apply<QVBehavior>(s.factory, 0, 30, camera());
        for (const auto& [id, v] : s.values)
            dynamic_cast<QVChannel*>(param(b, id))->setValue(kCMTimeZero, v);
        // Parameter 200 is an object reference in some behaviours and a plain value in others,
        // such as Dolly's distance. The cast picks out the references and leaves the rest alone.
        if (auto* r = dynamic_cast<QVChanTransformNodeRef*>(param(b, 200)))
            r->setTransformNode(target);
        made.push_back(b);
    }
    auto* moveTo = dynamic_cast<QVMoveToBehavior*>(made[0]);
    moveTo->getPositionParam()->getY().setValue(kCMTimeZero, -321.5);
    auto* framing = dynamic_cast<QVFramingBehavior*>(made.back());
    framing->getPathOffsetChannel()->getZ().setValue(kCMTimeZero, 42.0);
    settle();

    // The new variable hides the fixture's method of the same name from its own initialiser
    // onwards, hence the this->.
    QVDocument& read = this->read(save(*_document));
    QVCamera* camera = nullptr;
    for (QVSceneNode* n : read.getScene()->getRootNodes())
        if (n->getName().toUTF8() == "Camera")
            camera = dynamic_cast<QVCamera*>(n);
    ASSERT_NE(camera, nullptr);
    // Each camera behaviour read back, found by its factory (the camera
    // also carries a behaviour of its own).
    auto readBack = [&](QVBehaviorFactory* factory) -> QVBehavior* {
        QVBehavior* found = nullptr;
        for (QVBehavior* b : camera->getBehaviors())
            if (b->getFactory() == static_cast<QVFactory*>(factory)) {
                // A second behaviour from the same factory would mean the read had duplicated it.
                // The check cannot be fatal, because this lambda returns a value.
                EXPECT_EQ(found, nullptr) << "one of each";
                found = b;
            }
        return found;
    };
    std::vector<QVBehavior*> back;
    // Fills back in the order of sets, so that the loops below can pair the two by index.
    for (const Set& s : sets) {
        back.push_back(readBack(s.factory));
        ASSERT_NE(back.back(), nullptr) << s.factory->description().toUTF8();
    }
    for (std::size_t i = 0; i < back.size(); ++i) {
        for (const auto& [id, v] : sets[i].values) {
            auto* c = dynamic_cast<QVChannel*>(param(back[i], id));
            ASSERT_NE(c, nullptr) << i << " " << id;
            // The values must come back exactly equal, so the file has to keep enough digits for a
            // double to survive.
            EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), v) << i << " " << id;
        }
        if (auto* r = dynamic_cast<QVChanTransformNodeRef*>(param(back[i], 200))) {
            // The reference must be resolved again inside the document that was read, so it is
            // checked by the target's name and not by comparing pointers with the original.
            ASSERT_NE(r->getTransformNode(), nullptr) << i;
            EXPECT_EQ(r->getTransformNode()->getName().toUTF8(), "Target") << i;
        }
    }
    EXPECT_EQ(dynamic_cast<QVMoveToBehavior*>(back[0])->getPositionParam()->getY().getValueAsDouble(kCMTimeZero),
              -321.5);
    EXPECT_EQ(dynamic_cast<QVFramingBehavior*>(back.back())->getPathOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero),
              42.0);
    for (QVBehavior* b : made)
        drop(b);
}

TEST_F(CameraParametersTest, OnlyTheFlushBitsEmptyTheIncomingValueCache)
{
    auto* b = apply<QVMoveToBehavior>(QVMoveToBehavior_Factory::_instance, 0, 31, camera());
    QVChannel* x = &camera()->getPositionChannel().getX();
    struct Case {
        unsigned flag;
        bool flushes;
    };
    // Covers all 16 low bits one at a time. Those that flush add up to 0x981f; a notification with
    // none of them must leave the cached values in place.
    const Case cases[] = {{0x1, true},     {0x2, true},     {0x4, true},     {0x8, true},
                          {0x10, true},    {0x800, true},   {0x1000, true},  {0x8000, true},
                          {0x20, false},   {0x40, false},   {0x80, false},   {0x100, false},
                          {0x200, false},  {0x400, false},  {0x2000, false}, {0x4000, false}};
    double v = 0;
    for (const Case& c : cases) {
        // Empties the cache left by the previous round. Without it, the round after a flag that
        // does not flush would start from an old value and stop at the assertion.
        b->notify(0x1);
        x->setValue(kCMTimeZero, v);
        std::vector<double> got(3);
        // This read fills the cache for frame 15. The second read must ask for the same frame, or
        // it would miss the cache and prove nothing.
        b->getCurrentValuesOfAffectedChannels(frame(15), got);
        ASSERT_EQ(got[0], v);
        x->setValue(kCMTimeZero, v + 1);
        b->notify(c.flag);
        b->getCurrentValuesOfAffectedChannels(frame(15), got);
        // For 0x20, the ninth case, v is 80: the channel already holds 81, yet the answer must
        // still be 80. For 0x1 the new value 1 must come through.
        EXPECT_EQ(got[0], c.flushes ? v + 1 : v) << std::hex << c.flag;
        // Steps of 10 keep the values of different rounds apart, so a leftover from an earlier one
        // cannot pass for the right answer.
        v += 10;
    }
    drop(b);
}

TEST_F(CameraParametersTest, ASwitchedOffBehaviourOrNodeLeavesTheChannelsAlone)
{
    // With no rotation of its own, whatever the camera shows about Y comes from Pan, and 0 means
    // that Pan added nothing.
    setRotation(camera(), 0, 0, 0);
    auto* b = apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 31, camera());
    // Frame 30 is the last of the 31-frame span, so Pan has gone all the way from 0 to its default
    // end angle of pi / 6.
    EXPECT_NEAR(cameraRotation(1, 30), 0.5235987755982988, 1e-12);
    b->getRootChannel()->enable(false, false);
    settle();
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(cameraRotation(1, 30), 0.0) << "a disabled behaviour";
    // Switched on again before the node's flag is set, so that the next check depends on the flag
    // alone.
    b->getRootChannel()->enable(true, false);
    camera()->setFlags(camera()->getFlags() | kQVSceneNodeBehaviorsOff);
    settle();
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(cameraRotation(1, 30), 0.0) << "behaviours switched off on the node";
    // Clears only this bit and keeps the camera's other flags. Pan must then give the same angle
    // as at the start, which shows that neither switch left anything behind.
    camera()->setFlags(camera()->getFlags() & ~std::uint32_t(kQVSceneNodeBehaviorsOff));
    settle();
    EXPECT_TRUE(b->isActive());
    EXPECT_NEAR(cameraRotation(1, 30), 0.5235987755982988, 1e-12);
    // Asked for an index it does not drive, a behaviour answers its input.
    EXPECT_EQ(b->solveNode(7, frame(30), 0, 2.5), 2.5);
    drop(b);

    // Never applied to a node, so the test deletes it itself instead of dropping it.
    QVBehavior* loose = QVPanBehavior_Factory::_instance->createBehavior(QVPanBehavior_Factory::_instance->description(), 0);
    EXPECT_EQ(dynamic_cast<QVCameraBehavior*>(loose)->addTransRotCurveNodesToChannels(nullptr, true, true), 0u)
        << "no transform node, no curve nodes";
    delete loose;
}

TEST_F(CameraParametersTest, TheFocalDistanceFollowsTheAngleOfViewAndTheScale)
{
    auto* b = apply<QVDollyInOutBehavior>(QVDollyInOutBehavior_Factory::_instance, 0, 31, camera());
    // A scale of 2 makes a missing scale factor visible; at 1 the formula below would pass without
    // it.
    camera()->getScaleChannel().getZ().setValue(kCMTimeZero, 2.0);
    settle();
    KWPtr<QVSceneCamera> rc = camera()->cameraAtTime(frame(5));
    ASSERT_TRUE(rc);
    // Film back and pixel aspect are read once, before the angle of view changes, and serve for
    // both cases.
    const KWVector2<double> fb = rc->getFilmback();
    const double r = rc->getPixelAspectRatio();
    struct Case {
        double aov, tanHalf;
    };
    // tan of half the angle, written out: 90° → 1, 60° → 1/√3.
    for (const Case& c : {Case{90, 1.0}, Case{60, 1 / std::sqrt(3.0)}}) {
        camera()->getAngleOfViewChannel().setValue(kCMTimeZero, c.aov);
        // The expected distance is half the film back's width, times pixel aspect and scale, over
        // the tangent of half the angle. At 90° with scale 2 this is r * fb.x, and at 60° it is √3
        // times as much.
        EXPECT_NEAR(QVCameraBehavior::getFocalDistance(b, camera(), frame(5)), r * 2.0 * fb.x * 0.5 / c.tanHalf, 1e-9)
            << c.aov;
    }
    // The tangent goes to zero with the angle, so the distance would grow without limit. For zero
    // and for tiny angles of either sign the answer must be exactly 0 instead.
    for (double aov : {0.0, 5e-8, -5e-8}) {
        camera()->getAngleOfViewChannel().setValue(kCMTimeZero, aov);
        EXPECT_EQ(QVCameraBehavior::getFocalDistance(b, camera(), frame(5)), 0.0) << aov;
    }
    drop(b);
}

} // namespace
} // namespace bhcameratest
