/*
 * Exercises scene groups: holding children, uniting their bounds, casting rays through them,
 * projecting through a camera, copying, printing and widening planes. Children are shared
 * pointers, so one object can sit in a group twice and a copied group can hold the same lights. A
 * group's transform counts in casts and plane widening, but not in its local bounding box.
 * Composite order numbers are handed out as objects are built and must stay unique across threads,
 * which the last test checks.
 */
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxSolidGroup.h>
#include <Vantrix/VxShadowGenMaterial.h>
#include <Vantrix/VxSimpleCamera.h>

#include "VxSceneTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace vxscene_test;

namespace vxgroup_test {

KWPtr<VxSceneObject> box(const KWBox<double>& b, const KWMatrix44Tmpl<double>& m = KWMatrix44Tmpl<double>())
{
    KWPtr<VxSceneObject> o(new BoxObject(b));
    o->setTransform(m);
    return o;
}

// Starts at z = 10 and points down with unit length, so a hit at height z has distance 10 - z.
const KWRay3<double> kDown(KWVector3<double>(0, 0, 10), KWVector3<double>(0, 0, -1));

} // namespace vxgroup_test

using namespace vxgroup_test;

TEST(VxGroup, defaults)
{
    VxGroup g;
    EXPECT_EQ(g.blendMode(), 34);
    EXPECT_EQ(g.numChildren(), 0);
    EXPECT_FALSE(g.layerOrder());
    EXPECT_FALSE(g.project());
    EXPECT_FALSE(g.is360());
    EXPECT_FALSE(g.camera());
    EXPECT_STREQ(g.className(), "VxGroup");
    EXPECT_EQ(g.plane(), KWVector4<double>(0, 0, 0, 0));
    // The plane is all zeros while projection is off; turning it on yields the plane z = 0 with
    // normal (0, 0, 1).
    g.setProject(true);
    EXPECT_EQ(g.plane(), KWVector4<double>(0, 0, 1, 0));
    const VxAttributesPerRenderInstance& a = g.getAttributesPerRenderInstance();
    EXPECT_FALSE(a.flag0);
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_TRUE(a.flag1);
    EXPECT_TRUE(a.flag2);
    EXPECT_FALSE(a.flag3);
    EXPECT_STREQ(VxSolidGroup::make()->className(), "VxSolidGroup");
    EXPECT_EQ(VxSolidGroup::make()->renderMode, 0);
}

TEST(VxGroup, childrenAreSharedInsertedAndRemoved)
{
    VxGroup g;
    KWPtr<VxSceneObject> a = box(KWBox<double>()), b = box(KWBox<double>()), c = box(KWBox<double>());
    g.addChild(a);
    g.addChild(b);
    g.insertChild(0, c);
    // An index equal to the count appends. The list goes from [a, b] to [c, a, b] and then to [c,
    // a, b, a].
    g.insertChild(3, a);
    ASSERT_EQ(g.numChildren(), 4);
    EXPECT_EQ(g.child(0).get(), c.get());
    EXPECT_EQ(g.child(1).get(), a.get());
    EXPECT_EQ(g.child(3).get(), a.get());
    EXPECT_THROW(g.child(4), KWBadIndexException);
    EXPECT_THROW(g.child(-1), KWBadIndexException);
    // With four entries, 4 is the last index an insertion accepts, while reading and removing stop
    // at 3.
    EXPECT_THROW(g.insertChild(5, a), KWBadIndexException);
    EXPECT_THROW(g.removeChild(4), KWBadIndexException);

    g.removeChild(a); // every entry
    ASSERT_EQ(g.numChildren(), 2);
    EXPECT_EQ(g.child(0).get(), c.get());
    // Removal by index hands the child back to the caller, unlike the removal by pointer above,
    // which has just reduced the list to [c, b].
    KWPtr<VxSceneObject> removed = g.removeChild(0);
    EXPECT_EQ(removed.get(), c.get());
    EXPECT_EQ(g.numChildren(), 1);
    EXPECT_EQ(g.child(0).get(), b.get());
}

TEST(VxGroup, boundingBoxesUniteTheChildren)
{
    VxGroup empty;
    KWBox<double> b;
    empty.localBoundingBox(b);
    EXPECT_TRUE(b.isEmpty());

    VxGroup g;
    g.setTransform(translation(100, 0, 0)); // the group's own transform is not applied
    g.addChild(box(KWBox<double>(0, 1, 0, 1, 0, 1), translation(1, 0, 0)));
    g.addChild(box(KWBox<double>())); // empty, skipped
    g.addChild(box(KWBox<double>(-1, 0, 2, 3, -1, 0)));
    // The first box moves to x 1..2 and unites with x -1..0 to give -1..2. In the same way y 0..1
    // and 2..3 give 0..3, and z 0..1 and -1..0 give -1..1.
    g.localBoundingBox(b);
    EXPECT_EQ(b, KWBox<double>(-1, 2, 0, 3, -1, 1));
    // The matrix passed in is applied to the united box, so y 0..3 becomes 10..13. The group's own
    // shift of 100 still does not show.
    g.boundingBox(b, translation(0, 10, 0));
    EXPECT_EQ(b, KWBox<double>(-1, 2, 10, 13, -1, 1));

    VxGroup withEmpty;
    withEmpty.addChild(KWPtr<VxSceneObject>());
    // An empty pointer among the children is an error, whereas a child with an empty box is passed
    // over.
    EXPECT_THROW(withEmpty.localBoundingBox(b), KWNullPointerException);
}

TEST(VxGroup, castReturnsTheNearestHitAndTheEarlierOnATie)
{
    VxGroup g;
    // These boxes are empty, yet the ray hits them at their local z = 0. The translations alone
    // set the distances: 15 for the one at z = -5 and 8 for the two at z = 2.
    KWPtr<VxSceneObject> far = box(KWBox<double>(), translation(0, 0, -5));
    KWPtr<VxSceneObject> first = box(KWBox<double>(), translation(0, 0, 2));
    KWPtr<VxSceneObject> tie = box(KWBox<double>(), translation(0, 0, 2));
    g.addChild(far);
    g.addChild(first);
    g.addChild(tie);
    // The path needs a shared pointer to its root and g lives on the stack, so a copy stands in
    // for it.
    KWPtr<VxSceneObject> root(new VxGroup(g));
    VxSceneInstance path;
    path.push(root);
    VxRayHit hit = g.cast(kDown, &path);
    ASSERT_TRUE(hit.hit);
    EXPECT_DOUBLE_EQ(hit.distance, 8);
    ASSERT_TRUE(hit.instance);
    EXPECT_EQ(hit.instance->getObject().get(), first.get());
    // The hit's path holds the root and the child that was struck. It must be a separate record,
    // because the caller's path is back to one entry afterwards.
    EXPECT_EQ(hit.instance->path().count(), 2);
    EXPECT_EQ(path.path().count(), 1); // children come off the path again

    // The group's transform carries the hit into the parent's space.
    g.setTransform(translation(0, 0, -1));
    // The child at z = 2 inside a group moved by -1 is struck at z = 1, so the distance is 10 - 1
    // = 9. The ray's x of 3 passes through unchanged. A null path is accepted.
    hit = g.cast(KWRay3<double>(KWVector3<double>(3, 4, 10), KWVector3<double>(0, 0, -1)), nullptr);
    ASSERT_TRUE(hit.hit);
    EXPECT_DOUBLE_EQ(hit.point.z, 1);
    EXPECT_DOUBLE_EQ(hit.point.x, 3);
    EXPECT_DOUBLE_EQ(hit.distance, 9);
}

TEST(VxGroup, castMissesForEmptyGroupsSingularTransformsLightsAndMaterials)
{
    VxGroup empty;
    EXPECT_FALSE(empty.cast(kDown, nullptr).hit);

    VxGroup flat;
    flat.addChild(box(KWBox<double>()));
    // The third row is zero, so the matrix has no inverse and the ray can't be carried into the
    // group's space. The result is a miss and not an exception.
    flat.setTransform(KWMatrix44Tmpl<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(flat.cast(kDown, nullptr).hit);

    VxGroup others;
    others.addChild(KWPtr<VxSceneObject>(new VxLight()));
    others.addChild(KWPtr<VxSceneObject>(new VxShadowGenMaterial()));
    EXPECT_FALSE(others.cast(kDown, nullptr).hit);
}

TEST(VxGroup, setCameraWithAnEmptyPointerProjectsWithTheIdentity)
{
    VxGroup g;
    // An empty camera still switches projection on, so callers can't take project() as proof that
    // a camera is set.
    g.setCamera(KWPtr<VxCamera>());
    EXPECT_TRUE(g.project());
    EXPECT_EQ(g.viewProjectionTransform(), KWMatrix44Tmpl<double>());
}

TEST(VxGroup, viewProjectionTransformWidensXByThePixelAspectRatio)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setTranslation(KWVector3<double>(1, -2, 30));
    VxGroup g;
    g.setCamera(camera);
    EXPECT_TRUE(g.project());
    const KWVector4<double> p(0.5, 3, -4, 1);
    struct Case {
        double aspect;
        double xFactor;
    } cases[] = {{1.0, 1.0}, {2.0, 2.0}, {0.9, 0.9}};
    for (const Case& c : cases) {
        // The camera is changed after it was given to the group, so the group must share it and
        // follow its present settings.
        camera->setPixelAspectRatio(c.aspect);
        const KWMatrix44Tmpl<double> eyeToFilm = camera->eyeToFilmMatrix();
        const KWMatrix44Tmpl<double> worldToEye = camera->worldToEyeMatrix();
        const KWVector4<double> got = g.viewProjectionTransform().transform(p);
        // The factor applies to world x, before the camera's transform. The order matters because
        // the camera stands at x = 1: with a factor of 2, x = 0.5 becomes 1 and lands on the
        // camera's axis, while scaling after the move would give -1.
        const KWVector4<double> want =
            (eyeToFilm * worldToEye).transform(KWVector4<double>(p.x * c.xFactor, p.y, p.z, p.w));
        EXPECT_NEAR(got.x, want.x, 1e-12) << c.aspect;
        EXPECT_NEAR(got.y, want.y, 1e-12) << c.aspect;
        EXPECT_NEAR(got.z, want.z, 1e-12) << c.aspect;
        EXPECT_NEAR(got.w, want.w, 1e-12) << c.aspect;
    }
}

TEST(VxGroup, copyWithJustLightsKeepsTheLightsInOrder)
{
    VxGroup g;
    g.name = "g";
    g.setLayerOrder(true);
    g.setIs360(true);
    g.compositeOrder2 = 3;
    g.setTransform(translation(1, 2, 3));
    g.getAttributesPerRenderInstance().value = 0.25f;
    KWPtr<VxSceneObject> l1(new VxLight()), l2(new VxLight());
    g.addChild(l1);
    g.addChild(box(KWBox<double>()));
    g.addChild(l2);
    KWPtr<VxGroup> copy = g.createCopyWithJustLights(false);
    ASSERT_EQ(copy->numChildren(), 2);
    // The copy holds the very same light objects, so a change to a light shows in both groups.
    EXPECT_EQ(copy->child(0).get(), l1.get());
    EXPECT_EQ(copy->child(1).get(), l2.get());
    EXPECT_TRUE(copy->layerOrder());
    EXPECT_TRUE(copy->is360());
    // The copy takes over the order number of its source and doesn't keep a fresh one.
    EXPECT_EQ(copy->compositeOrder, g.compositeOrder);
    EXPECT_EQ(copy->compositeOrder2, 3);
    EXPECT_EQ(copy->transform, translation(1, 2, 3));
    // EXPECT_EQ on C strings compares addresses, so this asks for the name's storage to be shared
    // and not just for equal text.
    EXPECT_EQ(copy->name.c_str(), g.name.c_str());
    EXPECT_EQ(copy->getAttributesPerRenderInstance().value, 0.25f);
}

TEST(VxGroup, printCountsChildren)
{
    struct Case {
        int children;
        const char* ending;
    } cases[] = {{0, ", 0 children)\n"}, {1, ", 1 child)\n"}, {2, ", 2 children)\n"}};
    for (const Case& c : cases) {
        VxGroup g;
        for (int i = 0; i < c.children; ++i)
            g.addChild(box(KWBox<double>()));
        std::ostringstream out;
        g.print(out, 0);
        // Children may print on the lines that follow, so only the first line is compared.
        const std::string first = out.str().substr(0, out.str().find('\n') + 1);
        // Order numbers depend on how many objects were built earlier in the process, so they are
        // masked before the comparison.
        EXPECT_EQ(masked(first), std::string("VxGroup(\"\", compositeOrder=#, layerOrder=false, is360=false") +
                                     c.ending);
    }
}

TEST(VxGroup, printGolden)
{
    KWPtr<VxGroup> root(new VxGroup());
    root->name = "root";
    root->setProject(true);
    root->setLayerOrder(true);
    root->doesReflect = false;
    root->compositeOrder2 = 2;
    KWPtr<VxSolidGroup> solids = VxSolidGroup::make();
    solids->name = "solids";
    solids->setTransform(translation(0, 0, -2));
    KWPtr<VxLight> light(new VxLight());
    light->name = "key";
    solids->addChild(light);
    root->addChild(solids);
    std::ostringstream out;
    root->print(out, 0);
    // Optional parts appear only where they were set: the second order number, doesReflect and
    // project for the root, and a matrix for the moved group. The light adds no line but still
    // counts as a child.
    EXPECT_EQ(masked(out.str()),
              "VxGroup(\"root\", compositeOrder=#/2, doesReflect=false, layerOrder=true, is360=false, project=true, "
              "1 child)\n"
              "  VxSolidGroup(\"solids\", compositeOrder=#, layerOrder=false, is360=false, 1 child)\n"
              "      [1, 0, 0, 0]\n"
              "      [0, 1, 0, 0]\n"
              "      [0, 0, 1, -2]\n"
              "      [0, 0, 0, 1]\n");
    // A light prints nothing, at any indent.
    std::ostringstream lightOut;
    light->print(lightOut, 3);
    EXPECT_EQ(lightOut.str(), "");
}

TEST(VxGroup, widenBoundsRecursesWithTheGroupTransform)
{
    VxGroup g;
    g.setTransform(translation(10, 0, 0));
    g.addChild(box(KWBox<double>(0, 1, 0, 1, 0, 1), translation(1, 0, 0)));
    KWArray<KWPlane<double>> planes(1, 1);
    planes[0] = KWPlane<double>(KWVector3<double>(0, 0, 0), KWVector3<double>(1, 0, 0));
    // The box spans x 0..1, the child's shift makes that 1..2 and the group's shift 11..12. The
    // plane ends at the lower side, 11.
    EXPECT_TRUE(g.findBounds(planes, false));
    EXPECT_DOUBLE_EQ(planes[0].point.x, 11);

    VxGroup empty;
    planes[0] = KWPlane<double>(KWVector3<double>(0, 0, 0), KWVector3<double>(1, 0, 0));
    // With no children the call reports false and must leave the caller's planes as they were.
    EXPECT_FALSE(empty.findBounds(planes, true));
    EXPECT_DOUBLE_EQ(planes[0].point.x, 0);
}

TEST(VxGroup, fourThreadsBuildScenesAtOnce)
{
    static constexpr int kThreads = 4, kObjects = 500;
    // Sized before the threads start, so each thread appends to its own inner vector without
    // moving the others.
    std::vector<std::vector<int>> orders(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &orders] {
            KWPtr<VxGroup> root(new VxGroup());
            root->name = "root";
            KWPtr<VxGroup> current = root;
            for (int i = 0; i < kObjects; ++i) {
                // A new group starts at every 50th object and goes inside the previous one. That
                // makes a chain ten groups deep, with 50 boxes in each.
                if (i % 50 == 0) {
                    KWPtr<VxGroup> g(new VxGroup());
                    current->addChild(g);
                    current = g;
                    orders[t].push_back(g->compositeOrder);
                }
                KWPtr<VxSceneObject> o(new BoxObject(KWBox<double>(0, 1, 0, 1, 0, 1)));
                o->setTransform(translation(i, 0, 0));
                current->addChild(o);
                orders[t].push_back(o->compositeOrder);
            }
            KWPtr<VxGroup> copy = root->createCopyWithJustLights(false);
            std::ostringstream out;
            root->print(out, 0);
            KWBox<double> b;
            root->localBoundingBox(b);
            // The last box has i = 499 and covers x 499..500, so the maximum equals the object
            // count, provided that the bounds reach through the whole chain.
            EXPECT_EQ(b.maxX, kObjects);
            EXPECT_TRUE(root->cast(kDown, nullptr).hit);
        });
    // The order lists may be read only after every thread has finished.
    for (std::thread& th : threads)
        th.join();
    std::set<int> all;
    for (const std::vector<int>& o : orders)
        all.insert(o.begin(), o.end());
    // A set drops duplicates, so two threads drawing the same number would make it smaller. The
    // full size is 4 * (500 + 10) = 2040; the roots are not recorded.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * (kObjects + kObjects / 50)));
}
