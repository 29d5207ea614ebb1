// The order in which the scene asks its nodes for a hit, the flags it hands
// them, and the nearest of several hits; with stub nodes whose own test is a
// rectangle at a depth.

#include "QVSceneCanvasTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

using namespace qvcanvastest;

namespace {

struct HitCheckScene {
    QVScene scene{nullptr};
    CallLog log;
    QVRenderState state;
    VxSimpleCamera camera; // at the origin looking along −z, frame model

    template <class T = StubElement>
    T* add(const std::string& name, double z, bool selected = false)
    {
        auto* node = new T(name, &log);
        node->s.rect = KWRect<double>(-10, -10, 20, 20);
        node->s.z = z;
        scene.addRootNodeBefore(node, nullptr);
        if (selected)
            node->select();
        return node;
    }
    QVSceneNode* hit(bool selectedFirst, bool dropZonesFirst, const VxCamera* cam)
    {
        log.clear();
        return scene.hitCheck(KWVector2<float>(0, 0), state, cam, selectedFirst, dropZonesFirst);
    }
};

} // namespace

TEST(QVSceneHitCheck, TheNearerRootLayerWinsAndATieGoesToTheLowerOne)
{
    HitCheckScene h;
    auto* low = h.add("low", -20);
    auto* high = h.add("high", -10);
    EXPECT_EQ(h.hit(false, false, &h.camera), high);
    // Each root layer is asked once, bottom first, for itself and its
    // descendants at the render time.
    ASSERT_EQ(asked(h.log, "hitCheck"), (std::vector<std::string>{"low", "high"}));
    EXPECT_EQ(h.log[0].flags, 3u);

    high->s.z = -20;
    EXPECT_EQ(h.hit(false, false, &h.camera), low);
    // Without a camera the distances are measured from the world origin.
    EXPECT_EQ(h.hit(false, false, nullptr), low);
}

TEST(QVSceneHitCheck, DepthOrderedHandsOutTheHitPointOfTheNearest)
{
    CallLog log;
    StubElement far("far", &log), near("near", &log), miss("miss", &log);
    far.s.rect = near.s.rect = KWRect<double>(-1, -1, 2, 2);
    far.s.z = -30;
    near.s.z = -5;
    miss.s.rect = KWRect<double>(5, 5, 1, 1);
    VxSimpleCamera camera;
    KWVector3<double> point(7, 7, 7);
    QVRenderState state;
    EXPECT_EQ(QVScene::hitCheckDepthOrdered(KWVector2<float>(0.5f, 0.25f), state, &camera, point, 1,
                                            {&far, &miss, &near}),
              &near);
    EXPECT_EQ(point.x, 0.5);
    EXPECT_EQ(point.y, 0.25);
    EXPECT_EQ(point.z, -5);

    point = KWVector3<double>(7, 7, 7);
    EXPECT_EQ(QVScene::hitCheckDepthOrdered(KWVector2<float>(0.5f, 0.25f), state, &camera, point, 1, {&miss}),
              nullptr);
    EXPECT_EQ(point.x, 7); // left as it was

    // A frame camera measures from its eye, the focal distance behind its
    // position: a hit behind the position but in front of the eye is nearer
    // than one far in front.
    const double f = camera.getFocalDistance();
    near.s.z = f * 0.5;
    far.s.z = -2 * f;
    EXPECT_EQ(QVScene::hitCheckDepthOrdered(KWVector2<float>(0, 0), state, &camera, point, 1, {&far, &near}), &near);
}

// Through a group: a 3D group answers with the member nearest to the
// camera, a 2D group with its first member hit in list order, a 360 group
// never through its members. Looking through the group itself, a selected
// group still hands the pick to its members.
TEST(QVSceneHitCheck, AGroupPicksItsMembersByItsDimensionType)
{
    struct Case {
        const char* what;
        int dimension;
        bool selected;
        bool throughGroup;
        const char* expected; // member name, "group" or null
    };
    const Case cases[] = {
        {"3D: the nearer member", QVGroup::kDimension3D, false, false, "near"},
        {"2D: the first member hit", QVGroup::kDimension2D, false, false, "far"},
        {"360: none", QVGroup::kDimension360, false, false, nullptr},
        {"selected: the group's own volume", QVGroup::kDimension3D, true, false, "group"},
        {"selected, seen through itself: its members", QVGroup::kDimension3D, true, true, "near"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene(nullptr);
        CallLog log;
        auto* group = new QVGroup(nullptr, KWString("group"), 0);
        scene.addRootNodeBefore(group, nullptr);
        group->setDimensionType(c.dimension, false);
        group->setIsFlattened(false);
        auto* far = new StubElement("far", &log);
        auto* near = new StubElement("near", &log);
        for (StubElement* member : {far, near}) {
            member->s.rect = KWRect<double>(-10, -10, 20, 20);
            member->s.volume = KWBox<double>(-10, 10, -10, 10, 0, 0);
            group->addDescendantBefore(member, nullptr);
        }
        far->s.z = -30;
        near->s.z = -5;
        if (c.selected)
            group->select();
        VxSimpleCamera plain;
        QVNodeCamera own(&scene, group->getInstanceID(), nullptr);
        const VxCamera* camera = c.throughGroup ? static_cast<const VxCamera*>(&own) : &plain;
        KWVector3<double> point(0, 0, 0);
        QVSceneNode* hit = group->hitCheck(KWVector2<float>(0, 0), QVRenderState(), camera, point, 1);
        const std::string name = !hit ? "none" : hit == group ? "group" : hit->getName().toUTF8();
        EXPECT_EQ(name, c.expected ? c.expected : "none");
    }
}

TEST(QVSceneHitCheck, SelectedObjectsFirstOnlyWhenAsked)
{
    HitCheckScene h;
    auto* behind = h.add("behind", -20, true);
    auto* front = h.add("front", -10);
    EXPECT_EQ(h.hit(true, false, &h.camera), behind);
    ASSERT_FALSE(h.log.empty());
    EXPECT_EQ(h.log[0].node, "behind");
    EXPECT_EQ(h.log[0].flags, 0u);
    EXPECT_EQ(h.hit(false, false, &h.camera), front);

    // An inactive layer: never hit by the unselected searches, but the
    // selected search tests it whatever the time.
    behind->s.active = false;
    front->s.rect = KWRect<double>(50, 50, 1, 1);
    EXPECT_EQ(h.hit(false, false, &h.camera), nullptr);
    EXPECT_EQ(h.hit(true, false, &h.camera), behind);
}

TEST(QVSceneHitCheck, TheOrderOfTheFourSearchesAndTheirFlags)
{
    struct Row {
        bool selectedFirst;
        bool dropZonesFirst;
        // The (node, flags) pairs in call order when nothing is hit.
        std::vector<std::pair<std::string, std::uint32_t>> calls;
    };
    const Row rows[] = {
        {true, true, {{"zone", 0}, {"layer", 0}, {"zone", 0}, {"zone", 6}, {"layer", 7}, {"zone", 7}}},
        {true, false, {{"layer", 0}, {"zone", 0}, {"zone", 0}, {"layer", 7}, {"zone", 7}, {"zone", 6}}},
        {false, true, {{"zone", 2}, {"layer", 3}, {"zone", 3}}},
        {false, false, {{"layer", 3}, {"zone", 3}, {"zone", 2}}},
    };
    for (const Row& row : rows) {
        HitCheckScene h;
        auto* layer = h.add("layer", -10, true);
        auto* zone = h.add<StubImageElement>("zone", -10, true);
        zone->setIsDropZone(1);
        layer->s.rect = zone->s.rect = KWRect<double>(50, 50, 1, 1); // nothing is hit
        EXPECT_EQ(h.hit(row.selectedFirst, row.dropZonesFirst, &h.camera), nullptr);
        std::vector<std::pair<std::string, std::uint32_t>> calls;
        for (const Call& call : h.log)
            calls.emplace_back(call.node, call.flags);
        EXPECT_EQ(calls, row.calls) << row.selectedFirst << row.dropZonesFirst;
    }
}

TEST(QVSceneHitCheck, ADropZoneFirstEvenBehindALayer)
{
    HitCheckScene h;
    auto* layer = h.add("layer", -10);
    auto* zone = h.add<StubImageElement>("zone", -30);
    zone->setIsDropZone(1);
    ASSERT_TRUE(zone->isDropZone());
    EXPECT_EQ(h.hit(false, true, &h.camera), zone);
    EXPECT_EQ(h.hit(false, false, &h.camera), layer);
    // A selected drop zone is tried before a selected layer only when drop
    // zones come first; otherwise the first selected node in scene order.
    zone->select();
    layer->select();
    EXPECT_EQ(h.hit(true, true, &h.camera), zone);
    EXPECT_EQ(h.hit(true, false, &h.camera), layer);
}

TEST(QVSceneHitCheck, ANodeCameraTestsOnlyItsNodeAndTheSelection)
{
    HitCheckScene h;
    auto* viewed = h.add("viewed", -20);
    auto* other = h.add("other", -10);
    auto* picked = h.add("picked", -5, true);
    picked->s.rect = KWRect<double>(50, 50, 1, 1);
    QVNodeCamera camera(&h.scene, viewed->getInstanceID(), nullptr);

    EXPECT_EQ(h.hit(false, false, &camera), viewed); // "other" lies in front but is not asked
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log[0].flags, 3u);

    picked->s.rect = KWRect<double>(-10, -10, 20, 20);
    EXPECT_EQ(h.hit(true, false, &camera), picked);
    EXPECT_EQ(h.hit(false, false, &camera), viewed);
    EXPECT_EQ(asked(h.log, "hitCheck"), std::vector<std::string>{"viewed"});
    (void)other;

    QVNodeCamera nowhere(&h.scene, 987654, nullptr);
    EXPECT_EQ(h.hit(false, false, &nowhere), nullptr);
}
