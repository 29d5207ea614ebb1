/*
 * Takes transform nodes through their whole range of duties inside real scenes and groups:
 * matrices in both directions, hits, clipping, camera placement, channels, copies, keyframes and
 * behaviours. The components set on a node's channels are combined with those of its groups, the
 * scene's pixel aspect ratio and the options in the render state, which may cut the chain short or
 * mask parts of it. Scenes and groups take over the nodes added to them, while loose nodes live on
 * the stack or in a small holder. The tests of the built-in behaviour also need a running
 * application, which their fixture sets up before a node is built and takes away again.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVIDGenerator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace qvtransformnode_test {

using NV = KWVector3<double>;
using NM = KWMatrix44Tmpl<double>;
constexpr double kNodeTestPi = 3.14159265358979323846;
const CMTime kT0 = kCMTimeZero;

/// A transform node with a volume, as elements have: a flat square of
/// 100 × 100 around its origin.
class BoxNode : public QVTransformNode {
public:
    explicit BoxNode(const char* name = "Box") : QVTransformNode(nullptr, name, 0) {}
    // The hit tests measure against this box. It has no depth in z, so in the node's own space it
    // is the square from -50 to 50 in x and y.
    void getLocalVolume(KWBox<double>& box, const QVRenderState&) override { box = KWBox<double>(-50, 50, -50, 50, 0, 0); }
};

// The group comes back as a bare pointer and the caller has to give it an owner, either a scene or
// the holder of the matrix cases.
QVGroup* makeGroup(int dimension)
{
    auto* group = new QVGroup(nullptr, "Group", 0);
    group->setDimensionType(dimension, false);
    return group;
}

NV mapped(const NM& m, const NV& p) { return m.transform(p); }

void expectNear(const NV& a, const NV& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Like the point version, but over all sixteen elements, with row and column in the message of a
// failure.
void expectNear(const NM& a, const NM& b, double tol = 1e-9)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << "element (" << r << "," << c << ")";
}

/// What one case of the matrix table builds: a scene (when the case needs
/// its pixel aspect ratio), nodes, and the state to evaluate with.
struct MatrixWorld {
    // A scene owns the nodes added to it. When there is one the list below stays empty, so a node
    // is not freed twice.
    std::unique_ptr<QVScene> scene;
    std::vector<std::unique_ptr<QVSceneNode>> roots; // when there is no scene
    // Points at the node to be measured and does not own it; in the grouped cases it is a child of
    // the root, not the root itself.
    QVTransformNode* node = nullptr;
    QVRenderState state;

    // Gives the root node an owner and hands it back, so a case can build and keep it in one
    // expression. An aspect of 0 means that the case needs no scene; otherwise a scene of that
    // pixel aspect is made and takes the node.
    QVTransformNode* root(QVTransformNode* n, double scenePixelAspect = 0)
    {
        if (scenePixelAspect != 0) {
            scene = std::make_unique<QVScene>(nullptr);
            scene->setPixelAspectRatio(scenePixelAspect);
            scene->addRootNode(n);
        } else {
            roots.emplace_back(n);
        }
        return n;
    }
};

} // namespace qvtransformnode_test
using namespace qvtransformnode_test;

// Each case builds a small world, asks for one matrix and compares mapped points. The cases vary
// three things: the node's own components, the pixel aspect ratios around it, and the state that
// decides how far up the matrix is gathered.
TEST(QVTransformNode, transformMatrixCases)
{
    enum Kind { kForward, kInverse };
    struct Case {
        const char* name;
        std::function<void(MatrixWorld&)> build;
        Kind kind;
        std::vector<std::pair<NV, NV>> points;
        bool exact;
    };
    const std::vector<Case> cases = {
        {"root node at the origin is the identity",
         [](MatrixWorld& w) { w.node = w.root(new BoxNode, 1); },
         kForward, {{NV(7, 8, 9), NV(7, 8, 9)}}, true},
        {"the anchor point lands on the position",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             // Position and anchor work against each other: (5, 5, 0) first loses the anchor and
             // then gains the position, giving (10, 20, 0).
             w.node->setTranslation(10, 20, 0, kT0);
             w.node->setPivot(5, 5, 0, kT0);
         },
         kForward, {{NV(5, 5, 0), NV(10, 20, 0)}}, true},
        {"a quarter turn about z leaves no residue",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             w.node->setRotationZ(kNodeTestPi / 2, kT0);
         },
         kForward, {{NV(1, 0, 0), NV(0, 1, 0)}}, true},
        {"shear x of 45 degrees",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             w.node->setShear(kNodeTestPi / 4, 0, kT0);
         },
         kForward, {{NV(0, 1, 0), NV(1, 1, 0)}}, false},
        {"position only: a rotated, scaled node translates",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             w.node->setTranslation(1, 2, 3, kT0);
             w.node->setRotation(0.3, 0.2, 0.1, kT0);
             w.node->setScale(2, 3, 4, kT0);
             // The mask lets the position alone through. Without rotation and scale, (1, 1, 1)
             // simply moves by (1, 2, 3) to (2, 3, 4).
             w.state.setComponentMask(0x3800);
         },
         kForward, {{NV(0, 0, 0), NV(1, 2, 3)}, {NV(1, 1, 1), NV(2, 3, 4)}}, true},
        {"scene pixel aspect 2 rendered at 1 doubles the first row",
         [](MatrixWorld& w) { w.node = w.root(new BoxNode, 2); },
         kForward, {{NV(1, 1, 1), NV(2, 1, 1)}}, true},
        {"ignoring the pixel aspect leaves the first row",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode, 2);
             // With the aspect ignored, the factor of 2 that the case before puts on the first row
             // falls away.
             w.state.setIgnorePixelAspect(true);
         },
         kForward, {{NV(1, 1, 1), NV(1, 1, 1)}}, true},
        {"an unset pixel aspect takes the parent's and keeps scale x",
         [](MatrixWorld& w) {
             QVGroup* group = makeGroup(QVGroup::kDimension3D);
             // The child has no aspect of its own and takes this one, so own over parent is 2 / 2
             // = 1 and the scale of 3 stays 3.
             group->setPixelAspectRatio(2);
             w.root(group);
             w.node = new BoxNode;
             group->addDescendantAfter(w.node, nullptr);
             w.node->setScale(3, 1, 1, kT0);
             w.state.setLocalOnly(true);
         },
         kForward, {{NV(1, 0, 0), NV(3, 0, 0)}}, true},
        {"an own pixel aspect half the parent's halves scale x",
         [](MatrixWorld& w) {
             QVGroup* group = makeGroup(QVGroup::kDimension3D);
             group->setPixelAspectRatio(2);
             w.root(group);
             w.node = new BoxNode;
             group->addDescendantAfter(w.node, nullptr);
             // With an own aspect of 1 under a parent of 2, scale x is halved: 3 · 1 / 2 = 1.5.
             w.node->setPixelAspectRatio(1);
             w.node->setScale(3, 1, 1, kT0);
             w.state.setLocalOnly(true);
         },
         kForward, {{NV(1, 0, 0), NV(1.5, 0, 0)}}, true},
        {"local only: a node in a group gets its own matrix",
         [](MatrixWorld& w) {
             QVGroup* group = makeGroup(QVGroup::kDimension3D);
             w.root(group);
             group->setTranslation(100, 0, 0, kT0);
             w.node = new BoxNode;
             group->addDescendantAfter(w.node, nullptr);
             w.node->setTranslation(1, 2, 3, kT0);
             // Local only stops at the node itself: the group's shift of 100 in x does not appear
             // in the result.
             w.state.setLocalOnly(true);
         },
         kForward, {{NV(0, 0, 0), NV(1, 2, 3)}}, true},
        {"without local only the group's matrix applies",
         [](MatrixWorld& w) {
             QVGroup* group = makeGroup(QVGroup::kDimension3D);
             w.root(group);
             // The state keeps its defaults here, so the group's shift is added to the node's own:
             // 100 + 1 = 101 in x.
             group->setTranslation(100, 0, 0, kT0);
             w.node = new BoxNode;
             group->addDescendantAfter(w.node, nullptr);
             w.node->setTranslation(1, 2, 3, kT0);
         },
         kForward, {{NV(0, 0, 0), NV(101, 2, 3)}}, true},
        {"local only: a root node keeps the pixel-aspect row",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode, 2);
             // A root node has no parent matrix to leave out, but the scene's pixel aspect belongs
             // to its own level and still doubles x.
             w.state.setLocalOnly(true);
         },
         kForward, {{NV(1, 0, 0), NV(2, 0, 0)}}, true},
        {"the local-origin node is the identity without its parents",
         [](MatrixWorld& w) {
             QVGroup* group = makeGroup(QVGroup::kDimension3D);
             w.root(group);
             group->setTranslation(100, 0, 0, kT0);
             w.node = new BoxNode;
             group->addDescendantAfter(w.node, nullptr);
             w.node->setTranslation(1, 2, 3, kT0);
             // Gathering ends at this node and leaves out its own matrix too, so neither the 1, 2,
             // 3 nor the group's 100 shows in the result.
             w.state.setLocalOriginNode(w.node);
         },
         kForward, {{NV(4, 5, 6), NV(4, 5, 6)}}, true},
        {"inverse: the position goes back to the anchor",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             w.node->setTranslation(10, 20, 0, kT0);
             w.node->setPivot(5, 5, 0, kT0);
             // The node turns about its anchor, so the angle does not matter for this point: the
             // position goes back to the anchor under any rotation.
             w.node->setRotationZ(0.7, kT0);
         },
         kInverse, {{NV(10, 20, 0), NV(5, 5, 0)}}, false},
        {"inverse of a zero scale is the pseudo-inverse",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             w.node->setTranslation(10, 20, 0, kT0);
             // A zero scale in x loses that coordinate for good, and the pseudo-inverse answers 0
             // for it. The others come back: y = (24 - 20) / 2 = 2 and z = 5.
             w.node->setScale(0, 2, 1, kT0);
         },
         kInverse, {{NV(10, 24, 5), NV(0, 2, 5)}}, false},
        {"inverse of a scale below the tolerance stays exact",
         [](MatrixWorld& w) {
             w.node = w.root(new BoxNode);
             // A scale this small must not be taken for a flat axis, or 1e-5 would map to 0
             // instead of 1.
             w.node->setScale(1e-5, 1, 1, kT0);
         },
         kInverse, {{NV(1e-5, 0, 0), NV(1, 0, 0)}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps nodes and state options, such as a mask, from leaking
        // into the next one.
        MatrixWorld w;
        c.build(w);
        NM m;
        if (c.kind == kForward)
            w.node->getTransformMatrix(&m, w.state);
        else
            w.node->getInvTransformMatrix(&m, w.state);
        for (const auto& [in, out] : c.points) {
            if (c.exact)
                EXPECT_EQ(mapped(m, in), out);
            else
                expectNear(mapped(m, in), out);
        }
    }
}

// The node goes through the same limit as the plain function: both angles are held at the same
// value, so the matrices are equal to the last bit.
TEST(QVTransformNode, shearNearAQuarterTurnIsHeld)
{
    BoxNode a, b;
    a.setShear(1.57, 0, kT0);
    b.setShear(1.5655603390389135, 0, kT0);
    NM ma, mb;
    const QVRenderState state;
    a.getTransformMatrix(&ma, state);
    b.getTransformMatrix(&mb, state);
    EXPECT_EQ(ma, mb);
}

TEST(QVTransformNode, singularLevelIsNotLeftUninverted)
{
    BoxNode node;
    node.setTranslation(10, 20, 0, kT0);
    node.setScale(0, 2, 1, kT0);
    const QVRenderState state;
    NM forward, inverse;
    node.getTransformMatrix(&forward, state);
    node.getInvTransformMatrix(&inverse, state);
    EXPECT_NE(inverse, forward);
    // Going forward, back and forward again must equal going forward once. That holds for a
    // pseudo-inverse even where the x scale is 0, but not for a matrix that was left as it was.
    expectNear(forward * inverse * forward, forward);
}

// The overloads for separate coordinates and for a vector must agree, in both directions. The
// quarter turn takes (1, 0) to (0, 1), and the position then moves it to (10, 21).
TEST(QVTransformNode, pointTransformsGoThroughTheMatrices)
{
    BoxNode node;
    node.setTranslation(10, 20, 5, kT0);
    node.setRotationZ(kNodeTestPi / 2, kT0);
    const QVRenderState state;

    // The plane form takes z as 0 and writes back x and y only.
    double x = 1, y = 0;
    node.transform(&x, &y, state);
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 21, 1e-9);
    // The plane form drops the node's z of 5 on the way out and puts in 0 on the way back. Here
    // that costs nothing, as a turn about z keeps z out of x and y.
    node.invTransform(&x, &y, state);
    EXPECT_NEAR(x, 1, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    double px = 1, py = 0, pz = 2;
    // The full form carries z along: 2 + 5 = 7.
    node.transform(&px, &py, &pz, state);
    expectNear(NV(px, py, pz), NV(10, 21, 7));
    NV p(10, 21, 7);
    node.invTransform(p, state);
    expectNear(p, NV(1, 0, 2));
    node.transform(p, state);
    expectNear(p, NV(10, 21, 7));
    node.invTransform(&px, &py, &pz, state);
    expectNear(NV(px, py, pz), NV(1, 0, 2));
}

// The aspect that counts as the parent's depends on where the node hangs: the group's for a child,
// the scene's for a root node, the node's own when it has neither. An unset 0 is turned into 1, as
// the value serves as a divisor.
TEST(QVTransformNode, parentPixelAspectRatio)
{
    const QVRenderState state;
    QVRenderState ignoring;
    // This state overrules all three sources and makes the answer 1.
    ignoring.ignorePixelAspectRatio = true;

    BoxNode loose;
    loose.setPixelAspectRatio(1.5);
    EXPECT_EQ(loose.getParentPixelAspectRatio(state), 1.5) << "no parent and no scene: its own";
    EXPECT_EQ(loose.getParentPixelAspectRatio(ignoring), 1.0);
    BoxNode unset;
    EXPECT_EQ(unset.getParentPixelAspectRatio(state), 1.0) << "0 becomes 1";

    QVScene scene(nullptr);
    scene.setPixelAspectRatio(0.9);
    auto* root = new BoxNode;
    scene.addRootNode(root);
    // The root node's own 2 differs from the scene's 0.9, so the check tells which of the two was
    // used.
    root->setPixelAspectRatio(2);
    EXPECT_EQ(root->getParentPixelAspectRatio(state), 0.9) << "a root node: the scene's";

    QVGroup* group = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setPixelAspectRatio(2);
    auto* child = new BoxNode;
    group->addDescendantAfter(child, nullptr);
    child->setPixelAspectRatio(1.5);
    EXPECT_EQ(child->getParentPixelAspectRatio(state), 2.0) << "the parent's";
    EXPECT_EQ(child->getParentPixelAspectRatio(ignoring), 1.0);
    group->setPixelAspectRatio(0);
    EXPECT_EQ(child->getParentPixelAspectRatio(state), 1.0) << "a parent's 0 becomes 1";
}

TEST(QVTransformNode, cumulativeScale)
{
    QVScene scene(nullptr);
    QVGroup* group = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setScale(2, 2, 2, kT0);
    auto* node = new BoxNode;
    group->addDescendantAfter(node, nullptr);
    node->setScale(3, 3, 3, kT0);
    QVRenderState state;
    NV s;
    // The last argument asks for the scale through all parents: 2 · 3 = 6. Without it the node's
    // own 3 comes back.
    node->getScale(s, state, true);
    EXPECT_EQ(s, NV(6, 6, 6));
    node->getScale(s, state, false);
    EXPECT_EQ(s, NV(3, 3, 3));
    // As with the matrices, gathering stops at the local-origin node before its own scale is taken
    // in, so the result is neutral.
    state.setLocalOriginNode(node);
    node->getScale(s, state, true);
    EXPECT_EQ(s, NV(1, 1, 1));
}

TEST(QVTransformNode, spin)
{
    QVScene scene(nullptr);
    QVGroup* group = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(group);
    auto* child = new BoxNode;
    group->addDescendantAfter(child, nullptr);

    struct Case {
        const char* name;
        NV parent, child, expected;
    } cases[] = {
        {"no rotation", NV(0, 0, 0), NV(0, 0, 0), NV(0, 0, 0)},
        {"about the same axis", NV(0, 0, 1), NV(0, 0, 0.5), NV(0, 0, 1.5)},
        {"x spin under a quarter turn about z", NV(0, 0, kNodeTestPi / 2), NV(0.2, 0, 0),
         NV(0, -0.2, kNodeTestPi / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rotations are set anew in each case, because the nodes are shared by the whole
        // table and would otherwise keep the last case's values.
        group->setRotation(c.parent, kT0);
        child->setRotation(c.child, kT0);
        EXPECT_EQ(child->computeSpin(kT0), c.expected);
    }
    // The group has no parent to compose with, so it returns its own rotation, the one left by the
    // last case.
    EXPECT_EQ(group->computeSpin(kT0), NV(0, 0, kNodeTestPi / 2));
}

TEST(QVTransformNode, rectangleHits)
{
    QVScene scene(nullptr);
    // The scene's size and the camera's filmback are the same, so one unit in the frame plane is
    // one pixel and the rectangles can be read in node units.
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    auto* node = new BoxNode;
    scene.addRootNode(node);
    VxSimpleCamera camera; // the frame plane z = 0 shows the frame unscaled
    camera.setFilmback(KWVector2<double>(1920, 1080));
    const QVRenderState state;
    struct Case {
        const char* name;
        KWRect<double> rect;
        bool hit;
    } cases[] = {
        {"wholly inside the projected box", KWRect<double>(-10, -10, 20, 20), false},
        {"crossing an edge", KWRect<double>(40, -10, 20, 20), true},
        {"around the box", KWRect<double>(-60, -60, 120, 120), true},
        {"beside the box", KWRect<double>(60, -10, 20, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As in the plain function, the edges decide: a rectangle within the square is a miss, one
        // that surrounds it is a hit.
        EXPECT_EQ(node->hitCheck(c.rect, state, &camera), c.hit);
    }
    // The node's own matrix moves the box first.
    node->setTranslation(200, 0, 0, kT0);
    EXPECT_TRUE(node->hitCheck(KWRect<double>(240, -10, 20, 20), state, &camera));
    EXPECT_FALSE(node->hitCheck(KWRect<double>(40, -10, 20, 20), state, &camera));

    // A plain transform node has no volume and is never hit.
    auto* plain = new QVTransformNode(nullptr, "Plain", 0);
    scene.addRootNode(plain);
    EXPECT_FALSE(plain->hitCheck(KWRect<double>(-2, -2, 4, 4), state, &camera));
}

// Unlike a rectangle, a point hits when it falls on the square itself. The call returns the node
// that was hit, or null, and writes the place of the hit to the output argument.
TEST(QVTransformNode, pointHits)
{
    QVScene scene(nullptr);
    auto* node = new BoxNode;
    scene.addRootNode(node);
    VxSimpleCamera camera;
    camera.setFilmback(KWVector2<double>(1920, 1080));
    const QVRenderState state;
    // The start value is none of the expected results, so the check below fails if the call does
    // not write the point.
    NV hit(9, 9, 9);
    EXPECT_EQ(node->hitCheck(KWVector2<float>(10, 20), state, &camera, hit, 0), node);
    expectNear(hit, NV(10, 20, 0), 1e-6);
    EXPECT_EQ(node->hitCheck(KWVector2<float>(80, 0), state, &camera, hit, 0), nullptr);

    // Selected nodes are left out with flag 0x4.
    node->select();
    EXPECT_EQ(node->hitCheck(KWVector2<float>(10, 20), state, &camera, hit, 0x4), nullptr);
    EXPECT_EQ(node->hitCheck(KWVector2<float>(10, 20), state, &camera, hit, 0), node);
}

TEST(QVTransformNode, raysIntoANodeWithoutDepth)
{
    BoxNode node;
    node.setScale(1, 1, 0, kT0);
    const QVRenderState state;
    KWRay3<double> ray(NV(0, 0, 10), NV(0, 0, -1));
    node.invTransformRay(ray, state);
    // The flat z scale is taken as 0.1.
    expectNear(ray.origin, NV(0, 0, 100));
    expectNear(ray.direction, NV(0, 0, -1));
}

// The first output leads from the first node up to the common ancestor, the second from there down
// into the other node. The return value tells whether the way is plain; for the 2D group it is
// false, yet both matrices are still filled in.
TEST(QVTransformNode, commonAncestorTransforms)
{
    struct Case {
        const char* name;
        int dimension;
        double scenePixelAspect;
        bool plain;
    } cases[] = {
        {"3D group", QVGroup::kDimension3D, 1, true},
        {"2D group", QVGroup::kDimension2D, 1, false},
        {"3D group in a scene of pixel aspect 0.9", QVGroup::kDimension3D, 0.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVScene scene(nullptr);
        scene.setPixelAspectRatio(c.scenePixelAspect);
        QVGroup* group = makeGroup(c.dimension);
        scene.addRootNode(group);
        auto* first = new BoxNode("First");
        auto* second = new BoxNode("Second");
        group->addDescendantAfter(first, nullptr);
        group->addDescendantAfter(second, first);
        first->setTranslation(10, 0, 0, kT0);
        first->setRotationZ(0.5, kT0);
        second->setTranslation(0, -4, 2, kT0);
        second->setScale(2, 2, 2, kT0);

        QVRenderState local;
        local.setLocalOnly(true);
        NM firstLocal, secondInverse;
        first->getTransformMatrix(&firstLocal, local);
        second->getInvTransformMatrix(&secondInverse, local);
        // The pixel aspect comes after the node's matrix on the way up, so it scales the first
        // row. In the inverse it comes first, so the first column is divided by it.
        for (int i = 0; i < 4; ++i) {
            firstLocal(0, i) *= c.scenePixelAspect;
            secondInverse(i, 0) /= c.scenePixelAspect;
        }

        NM to, from;
        EXPECT_EQ(first->getCommonAncestorTransforms(second, QVRenderState(), &to, &from), c.plain);
        expectNear(to, firstLocal);
        expectNear(from, secondInverse);
    }
}

// Points are judged against the camera's near plane, which has to be brought into the node's space
// first. The visibility list is shared by all three calls and must be filled anew by each.
TEST(QVTransformNode, clipping)
{
    BoxNode node;
    const QVRenderState state;
    const KWVector2<double> triangle[] = {{0, 0}, {4, 0}, {0, 3}};
    KWVector2<double> segments[6];
    std::vector<bool> visible;

    VxSimpleCamera ortho;
    ortho.setAngleOfView(0); // no near plane
    node.clipOutline(&ortho, state, triangle, 3, segments, visible);
    // With nothing to clip against, the outline is just closed: three visible edges in six
    // entries, the last leading back to the first point.
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(segments[4], triangle[2]);
    EXPECT_EQ(segments[5], triangle[0]);

    // A viewpoint camera at z = 10 looking down: its near plane lies at z = 9.
    VxSimpleCamera view;
    view.setCameraModel(kCameraModelViewpoint);
    view.setTranslation(NV(0, 0, 10));
    // Against the plane at z = 9 the heights 0 and 8 are in front of it and 9.5 lies behind, too
    // near to the camera.
    const std::vector<NV> points = {NV(0, 0, 0), NV(0, 0, 9.5), NV(3, 3, 8)};
    node.clipPoints(&view, state, points, visible);
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true}));
    // The node's matrix brings the plane into its space.
    node.setTranslation(0, 0, 5, kT0);
    node.clipPoints(&view, state, points, visible);
    EXPECT_EQ(visible, (std::vector<bool>{true, false, false}));
}

// Baking notes the ID that will be given out next but does not draw it. Objects made later have
// IDs from that threshold up, so they can be told apart from those that were there before.
TEST(QVTransformNode, bakeRemembersTheNextObjectID)
{
    BoxNode node;
    node.bake();
    const std::uint32_t threshold = node.getIgnoreBehaviorsBeforeID();
    EXPECT_EQ(threshold, QVPeekIDGenerator());
    // The next object gets exactly the threshold, which proves that the bake did not use up an ID.
    BoxNode next;
    EXPECT_EQ(next.getInstanceID(), threshold);
}

TEST(QVTransformNode, channelsAndCopies)
{
    BoxNode node;
    QVChannelFolder& folder = node.getTransformFolder();
    EXPECT_EQ(folder.getID(), 100u);
    EXPECT_EQ(folder.getParent(), &node.getPropertiesFolder());
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* child : folder.getChildren())
        ids.push_back(child->getID());
    // The order of the children is checked as well as their identifiers, and it does not follow
    // the numbers. The tests of copies and of old references look channels up by these
    // identifiers.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{101, 109, 103, 110, 105, 106, 107, 102}));
    EXPECT_TRUE(node.getVelocityChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(node.getVelocityChannel().testFlag(kQVChannelFlagNotSaved));
    EXPECT_FALSE(node.getPositionChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(node.getPositionChannel().getX().getInterpolation(), 4u);
    EXPECT_TRUE(node.getPositionChannel().getX().isSpline());
    NV scale;
    node.getScale(scale, QVRenderState(), false);
    // A new node has scale 1; a default of 0, natural for the other channels, would flatten it.
    EXPECT_EQ(scale, NV(1, 1, 1));

    node.setTranslation(1, 2, 3, kT0);
    node.setPixelAspectRatio(0.9);
    // With flag 0 the duplicate is a full copy of the channels, not a second view of them, as the
    // change to its translation at the end of the test shows.
    QVTransformNode duplicate(node, 0);
    NV t;
    duplicate.getTranslation(&t, kT0);
    EXPECT_EQ(t, NV(1, 2, 3));
    EXPECT_EQ(duplicate.getPixelAspectRatio(), 0.9);
    // The copy holds its own folder, once, in the place of the source's.
    std::size_t folders = 0;
    for (const QVChannelBase* child : duplicate.getPropertiesFolder().getChildren())
        folders += child->getID() == 100 ? 1 : 0;
    // The base copy already brings a properties folder along. The transform folder in it must be
    // the copy's own one, not a second beside it.
    EXPECT_EQ(folders, 1u);
    EXPECT_EQ(duplicate.getPropertiesFolder().getChildWithID(100), &duplicate.getTransformFolder());
    EXPECT_EQ(duplicate.getTransformFolder().getNumberOfChildren(), 8u);
    // Moving the duplicate must not move the source, which would happen if the position channel
    // were shared.
    duplicate.setTranslation(5, 5, 5, kT0);
    node.getTranslation(&t, kT0);
    EXPECT_EQ(t, NV(1, 2, 3));
}

TEST(QVTransformNode, transformFolderHidesInside360Groups)
{
    QVScene scene(nullptr);
    QVGroup* round = makeGroup(QVGroup::kDimension360);
    QVGroup* flat = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(round);
    scene.addRootNode(flat);
    auto* node = new BoxNode;
    round->addDescendantAfter(node, nullptr);
    // Both bits are tested together, and the masked flags must equal the whole mask, so a folder
    // with just one of them set fails.
    constexpr std::uint64_t kHiddenAndOff = kQVChannelFlagHidden | kQVChannelFlagDisabled;
    EXPECT_EQ(node->getTransformFolder().getFlags() & kHiddenAndOff, kHiddenAndOff);
    // The node survives its removal and is handed to the other group, which then owns it. Being
    // added there clears both flags again.
    round->removeDescendant(node);
    flat->addDescendantAfter(node, nullptr);
    EXPECT_EQ(node->getTransformFolder().getFlags() & kHiddenAndOff, 0u);
}

TEST(QVTransformNode, relativeTranslation)
{
    BoxNode node;
    // The result is the second point minus the first when there is no camera: (4 - 1, 6 - 2, 8 -
    // 3) = (3, 4, 5).
    EXPECT_EQ(node.calcTranslationRelativeToCamera(NV(1, 2, 3), NV(4, 6, 8), nullptr, QVRenderState()),
              NV(3, 4, 5));
}

namespace qvtransformnode_test {

/// A behaviour that is not a simulation behaviour.
class PlainBehavior : public QVBehavior {
public:
    // The answer to canBake is chosen at construction, so one class serves for both kinds in the
    // behaviour test.
    explicit PlainBehavior(bool bakes) : QVBehavior(nullptr, "Plain", 0), _bakes(bakes) {}
    bool canBake() override { return _bakes; }

private:
    bool _bakes;
};

/// A group that keeps its own world, as 3D groups with their own camera do.
class WorldGroup : public QVGroup {
public:
    WorldGroup() : QVGroup(nullptr, "World", 0) { setDimensionType(kDimension3D, false); }
    // Overriding this is enough to make the group a world, without giving it a camera.
    bool partitionsWorld() const override { return true; }
};

// Builds a time in 600ths of a second: 0.5 becomes 300 / 600. The cast cuts off what is finer than
// that.
CMTime secs(double s) { return CMTimeMake(static_cast<CMTimeValue>(s * 600), 600); }

} // namespace qvtransformnode_test

TEST(QVTransformNode, eyeMatrices)
{
    BoxNode node;
    node.setTranslation(1, 2, 3, kT0);
    node.setRotation(0.2, -0.1, 0.4, kT0);
    QVRenderParams params;
    // The parameters share ownership of the camera through the KWPtr. The bare pointer is kept for
    // the comparisons and is good as long as the parameters live.
    auto* camera = new VxSimpleCamera;
    camera->setTranslation(NV(0, 0, 10));
    params.setCamera(KWPtr<VxCamera>(camera));

    NM eye, inverseEye, world;
    node.getEyeMatrix(&eye, params);
    node.getInvEyeMatrix(&inverseEye, params);
    node.getTransformMatrix(&world, params.state);
    // The node's origin lies at (1, 2, 3) and the camera at z = 10, so in the camera's space z is
    // 3 - 10 = -7.
    expectNear(mapped(eye, NV(0, 0, 0)), NV(1, 2, -7));
    expectNear(eye * inverseEye, NM());
    // The order of the product is fixed: the node's matrix takes a point to the world first, then
    // the camera's takes it on into eye space.
    expectNear(eye, camera->worldToLocalMatrix() * world);

    // Facing the camera undoes the node's rotation.
    NM face;
    node.getFaceProjectionMatrix(&face, params);
    NM rotationInverse = world;
    // The translation has to go before the transpose, which would otherwise put it into the bottom
    // row. For a pure rotation the transpose is the inverse, and the node has no scale.
    rotationInverse(0, 3) = rotationInverse(1, 3) = rotationInverse(2, 3) = 0;
    rotationInverse.transpose();
    expectNear(face, rotationInverse, 1e-12);

    // Without a camera the eye is the world.
    QVRenderParams noCamera;
    node.getEyeMatrix(&eye, noCamera);
    expectNear(eye, world);
}

TEST(QVTransformNode, initialPlacementInFrontOfTheCamera)
{
    VxSimpleCamera camera; // a frame camera: its focal point is its position
    camera.setTranslation(NV(0, 0, 10));
    camera.setEulerRotation(NV(0, 0, 0.3));
    const QVRenderState state;

    BoxNode centred;
    // With no offset the node takes the camera's rotation and sits at its focal point, which for
    // this camera is z = 10.
    centred.setInitialTransform(&camera, KWVector2<double>(0, 0), nullptr, state);
    NV r, t;
    centred.getRotation(&r, kT0);
    centred.getTranslation(&t, kT0);
    expectNear(r, NV(0, 0, 0.3), 1e-12);
    expectNear(t, NV(0, 0, 10));

    BoxNode offset;
    offset.setInitialTransform(&camera, KWVector2<double>(1, 0), nullptr, state);
    offset.getTranslation(&t, kT0);
    // The offset runs along the camera's own axes, not the world's: one unit in x, turned by 0.3
    // about z, is (cos 0.3, sin 0.3).
    expectNear(t, NV(std::cos(0.3), std::sin(0.3), 10));

    BoxNode untouched;
    // Without a camera the call does nothing, and the node stays at the origin although an offset
    // was given.
    untouched.setInitialTransform(nullptr, KWVector2<double>(1, 0), nullptr, state);
    untouched.getTranslation(&t, kT0);
    EXPECT_EQ(t, NV(0, 0, 0));

    // Under a 3D group the placement is expressed in the group's space.
    QVScene scene(nullptr);
    QVGroup* group = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setTranslation(0, 0, 4, kT0);
    auto* child = new BoxNode;
    group->addDescendantAfter(child, nullptr);
    child->setInitialTransform(&camera, KWVector2<double>(0, 0), group, state);
    child->getTranslation(&t, kT0);
    // The world position z = 10 is expressed below a group that lies at z = 4: 10 - 4 = 6. The
    // group is not rotated, so the rotation of 0.3 carries over as it is.
    expectNear(t, NV(0, 0, 6));
    child->getRotation(&r, kT0);
    expectNear(r, NV(0, 0, 0.3), 1e-9);
}

TEST(QVTransformNode, pointsIntoLocalSpace)
{
    QVScene scene(nullptr);
    QVGroup* group = makeGroup(QVGroup::kDimension3D);
    scene.addRootNode(group);
    group->setTranslation(100, 0, 0, kT0);
    auto* node = new BoxNode("Node");
    auto* other = new BoxNode("Other");
    group->addDescendantAfter(node, nullptr);
    scene.addRootNode(other);
    node->setTranslation(10, 0, 0, kT0);
    other->setTranslation(0, 50, 0, kT0);
    const QVRenderState state;

    // A null source object means that the point is in world space. Both levels come off: 110 - 100
    // - 10 = 0 in x.
    expectNear(node->projectPointToLocalFromObject(nullptr, NV(110, 5, 1), state), NV(0, 5, 1));

    // Through a flattened (2D) group the point is found on the frame the
    // group shows.
    QVGroup* flat = makeGroup(QVGroup::kDimension2D);
    scene.addRootNode(flat);
    auto* inside = new BoxNode("Inside");
    flat->addDescendantAfter(inside, nullptr);
    inside->setTranslation(10, 0, 0, kT0);
    // The group itself is not moved, so just the node's own shift comes off: 30 - 10 = 20. The
    // wider tolerance allows for the way through the projection.
    expectNear(inside->projectPointToLocalFromObject(nullptr, NV(30, 40, 0), state), NV(20, 40, 0), 1e-6);
}

TEST(QVTransformNode, translationKeysFromScaleKeys)
{
    BoxNode node;
    // The time extent sets the range from which scale keys are taken, 0 to 10 seconds here.
    node.setTimeExtent(KWTimeRange{kT0, secs(10)}, true);
    node.getScaleChannel().getX().getCurve()->setKeyframe(secs(1), 1);
    node.getScaleChannel().getY().getCurve()->setKeyframe(secs(2), 2);
    node.getScaleChannel().getZ().getCurve()->setKeyframe(secs(12), 2); // outside the node's time
    // One position key in x is enough to keep this time out: the method looks at the position as a
    // whole and then adds no key at 2 seconds to y either.
    node.getPositionChannel().getX().getCurve()->setKeyframe(secs(2), 7);
    node.setTranslationKeyframesFromScale();
    QVChannelPosition3D& p = node.getPositionChannel();
    EXPECT_TRUE(p.hasKeypointAt(secs(1)));
    // A scale key on a single axis produces position keys on all axes, so y has one at 1 second
    // although just scale x was keyed there.
    EXPECT_TRUE(p.getY().hasKeypointAt(secs(1)));
    EXPECT_FALSE(p.getY().hasKeypointAt(secs(2))); // position had a key there already
    EXPECT_FALSE(p.hasKeypointAt(secs(12)));
    EXPECT_TRUE(node.hasTranslationKeyframes());
    EXPECT_TRUE(node.hasScaleKeyframes());
}

// Copying at a time freezes the source: the target gets the values that hold at that moment, as
// constants, and not the animation behind them.
TEST(QVTransformNode, copyAtTime)
{
    BoxNode source;
    source.getPositionChannel().getX().getCurve()->setKeyframe(kT0, 0);
    source.getPositionChannel().getX().getCurve()->setKeyframe(secs(2), 20);
    source.setScale(2, 3, 4, kT0);
    source.setPixelAspectRatio(0.9);
    BoxNode target;
    // This key must be gone after the copy. If it stayed, the scale read below would follow it
    // instead of the copied 2.
    target.getScaleChannel().getX().getCurve()->setKeyframe(secs(5), 9);
    target.copyAtTime(&source, secs(1));
    NV t, s;
    // Reading at 7 seconds, far from the copied moment, shows that the value no longer changes
    // with time.
    target.getTranslation(&t, secs(7));
    // The expected value is asked from the source rather than written as 10, so the check does not
    // depend on how the curve runs between its keys.
    EXPECT_NEAR(t.x, source.getPositionChannel().getX().getValueAsDouble(secs(1)), 1e-9);
    EXPECT_FALSE(target.hasTranslationKeyframes());
    target.getScale(s, QVRenderState(), false);
    EXPECT_EQ(s, NV(2, 3, 4));
    EXPECT_EQ(target.getPixelAspectRatio(), 0.9);
}

TEST(QVTransformNode, assignmentTakesEveryTransformChannelWithItsAnimation)
{
    BoxNode source;
    source.getPositionChannel().getX().getCurve()->setKeyframe(kT0, 0);
    source.getPositionChannel().getX().getCurve()->setKeyframe(secs(2), 20);
    // The x given here equals the key already at time 0, so this sets y and z without disturbing
    // the animation of x.
    source.setTranslation(0, 7, 8, kT0);
    source.setScale(2, 3, 4, kT0);
    source.getRotationChannel().getZ().setValue(kT0, 0.5);
    source.getShearChannel().getX().setValue(kT0, 0.25);
    source.getAnchorPointChannel().getY().setValue(kT0, -6);

    BoxNode target("Target");
    // The target starts with values that differ from the source's, so a channel the assignment
    // leaves out shows up.
    target.setTranslation(9, 9, 9, kT0);
    // The qualified name is needed because the derived class has an assignment of its own that
    // hides this one, and the cast picks the version that takes any scene node.
    QVSceneNode& assigned = target.QVTransformNode::operator=(static_cast<const QVSceneNode&>(source));
    EXPECT_EQ(&assigned, &target);
    NV t, s;
    target.getTranslation(&t, secs(1));
    EXPECT_NEAR(t.x, source.getPositionChannel().getX().getValueAsDouble(secs(1)), 1e-9);
    EXPECT_TRUE(target.hasTranslationKeyframes()) << "the keyframes come along";
    EXPECT_EQ(t.y, 7);
    EXPECT_EQ(t.z, 8);
    target.getScale(s, QVRenderState(), false);
    EXPECT_EQ(s, NV(2, 3, 4));
    EXPECT_EQ(target.getRotationChannel().getZ().getValueAsDouble(kT0), 0.5);
    EXPECT_EQ(target.getShearChannel().getX().getValueAsDouble(kT0), 0.25);
    EXPECT_EQ(target.getAnchorPointChannel().getY().getValueAsDouble(kT0), -6);

    // The channels stay the target's own.
    source.setTranslation(0, 1, 1, kT0);
    target.getTranslation(&t, kT0);
    EXPECT_EQ(t.y, 7);
}

// Two questions are kept apart: whether something acts on the node, and whether some of it can be
// baked. One bakeable behaviour among others is enough for the second.
TEST(QVTransformNode, behaviorsThatMoveTheNode)
{
    BoxNode node;
    EXPECT_FALSE(node.isAffectedByBehaviors());
    auto* notBaking = new PlainBehavior(false);
    node.addBehavior(notBaking, nullptr);
    EXPECT_TRUE(node.isAffectedByBehaviors());
    EXPECT_FALSE(node.isAffectedByBakeableBehaviors());
    node.addBehavior(new PlainBehavior(true), notBaking);
    EXPECT_TRUE(node.isAffectedByBakeableBehaviors());
    // The new bit is added to the flags there are, so nothing else about the node changes. It
    // silences both answers although the behaviours are still attached.
    node.setFlags(node.getFlags() | kQVSceneNodeBehaviorsOff);
    EXPECT_FALSE(node.isAffectedByBehaviors());
    EXPECT_FALSE(node.isAffectedByBakeableBehaviors());
}

// A world is bounded by the nearest group that partitions it. Two nodes under the same such group
// share it, while nodes under different ones do not, even within one scene.
TEST(QVTransformNode, worlds)
{
    QVScene scene(nullptr);
    auto* world = new WorldGroup;
    QVGroup* flat = makeGroup(QVGroup::kDimension2D);
    scene.addRootNode(world);
    scene.addRootNode(flat);
    auto* a = new BoxNode("A");
    auto* b = new BoxNode("B");
    auto* c = new BoxNode("C");
    world->addDescendantAfter(a, nullptr);
    world->addDescendantAfter(b, a);
    flat->addDescendantAfter(c, nullptr);
    EXPECT_FALSE(a->isInRootWorld());
    // A 2D group is a world of its own.
    EXPECT_FALSE(c->isInRootWorld());
    EXPECT_TRUE(a->isInSameWorld(b));
    EXPECT_FALSE(a->isInSameWorld(c));
    // Being in a world of one's own and being flattened are separate matters: the 3D world group
    // gives the first without the second.
    EXPECT_TRUE(c->isInsideFlattenedGroup());
    EXPECT_FALSE(a->isInsideFlattenedGroup());
}

// The hidden channel 102 stands in for the place where rotation used to be stored. A reference to
// it from an older file version is led to the z rotation, and other references resolve to their
// own channel.
TEST(QVTransformNode, oldRotationReferencesReadTheZRotation)
{
    BoxNode node;
    QVChannelBase* legacy = node.getTransformFolder().getChildWithID(102);
    // The channel is used through the pointer from here on, so the test has to stop if it is not
    // there.
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(legacy->testFlag(kQVChannelFlagHidden));
    QVChannelRef toLegacy = legacy->getRef(false);
    EXPECT_EQ(node.getChannelFromRefAndVersion(&toLegacy, 5.0), &node.getRotationChannel().getZ());
    QVChannelRef toScale = node.getScaleChannel().getRef(false);
    EXPECT_EQ(node.getChannelFromRefAndVersion(&toScale, 5.0), &node.getScaleChannel());
}

// --- The built-in motion-to-forces behaviour --------------------------------------------------------

namespace qvtransformnode_test {

/// A running application with the built-in factories, as transform nodes
/// find it when they are built.
class QVTransformNodeBuiltInTest : public ::testing::Test {
protected:
    // The factories are set and filled before the application is made global, because a node looks
    // for them through it as soon as it is built.
    QVTransformNodeBuiltInTest()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
    }
    // The global is cleared before the application it points to is destroyed with the fixture.
    // Nodes built by later tests then find no application and carry no built-in behaviour.
    ~QVTransformNodeBuiltInTest() override { theApp = nullptr; }

    // Searches by type and returns null when the node has no such behaviour. With several the last
    // would win, but the test below asserts that there is one.
    static QVMotionToForcesBehavior* builtIn(QVTransformNode& node)
    {
        QVMotionToForcesBehavior* found = nullptr;
        for (QVBehavior* behavior : node.getBehaviors())
            if (auto* forces = dynamic_cast<QVMotionToForcesBehavior*>(behavior))
                found = forces;
        return found;
    }

private:
    QVApplication _app;
};

} // namespace qvtransformnode_test

TEST_F(QVTransformNodeBuiltInTest, EveryTransformNodeCarriesOneMotionToForcesBehavior)
{
    BoxNode node;
    ASSERT_EQ(node.getBehaviors().size(), 1u);
    QVMotionToForcesBehavior* forces = builtIn(node);
    ASSERT_NE(forces, nullptr);
    EXPECT_TRUE(QVSimulationBehavior::isBuiltInID(forces->getObjectID()));

    // The node's simulator is the one its behaviour made when attached.
    ASSERT_NE(forces->getObjectSimulator(), nullptr);
    EXPECT_EQ(node.getObjectSimulator(), forces->getObjectSimulator());
    EXPECT_EQ(forces->getObjectSimulator()->getNode(), &node);

    // Without an application there is nothing to build it from.
    theApp = nullptr;
    BoxNode bare;
    EXPECT_TRUE(bare.getBehaviors().empty());
}

// Built-in behaviours are numbered from the upper half of the 32-bit range downwards, ordinary
// objects from below upwards. Giving each node a behaviour therefore does not shift the IDs of
// ordinary objects.
TEST_F(QVTransformNodeBuiltInTest, BuiltInIDsCountDownAndLeaveTheOrdinaryCounterAlone)
{
    QVScene scene(nullptr);
    std::vector<std::uint32_t> ids;
    // Peeking leaves the counter where it is, so the differences below count just the nodes.
    const std::uint32_t before = QVPeekIDGenerator();
    for (int i = 0; i < 3; ++i) {
        auto* node = new BoxNode("Box");
        ids.push_back(builtIn(*node)->getObjectID());
        scene.addRootNode(node);
        // Adding the node to the scene also makes its behaviour findable by ID. The cast gives
        // both pointers the same base type for the comparison.
        EXPECT_EQ(scene.getObject(ids.back()), static_cast<QVObjectManipulator*>(builtIn(*node))) << i;
    }
    EXPECT_EQ(ids[1], ids[0] - 1);
    EXPECT_EQ(ids[2], ids[1] - 1);
    EXPECT_GT(ids[2], 0x80000000u);

    // Three nodes drew three ordinary IDs; their behaviours drew none.
    EXPECT_EQ(QVPeekIDGenerator(), before + 3);
    QVTransformNode* after = new BoxNode("After");
    // The fourth node gets the number directly after the first three, as if the behaviours did not
    // exist.
    EXPECT_EQ(after->getObjectID(), before + 3);
    scene.addRootNode(after);
    EXPECT_EQ(QVPeekIDGenerator(), before + 4);
}

// An offset over all keyframes moves the whole path while the record switch
// is off; while it is on it keys the position at the time (a drag while
// recording keys each frame it goes through).
TEST(QVTransformNode, anOffsetOverAllKeyframesKeysTheTimeWhileRecording)
{
    // These are whole seconds, 1 and 2. The second time lies after the last key, so without a new
    // key the value there is that of the last one.
    const CMTime t1 = CMTimeMake(1, 1);
    const CMTime t2 = CMTimeMake(2, 1);
    struct Case {
        const char* name;
        bool record;
        std::size_t keys;
        double atT0, atT2;
    } cases[] = {
        {"record off: the path moves", false, 2, 15, 25},
        {"record on: a key at the time", true, 3, 10, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxNode node;
        QVChannelDouble& x = node.getPositionChannel().getX();
        x.getCurve()->setKeyframe(kT0, 10);
        x.getCurve()->setKeyframe(t1, 20);
        // The keys are set before the record switch is touched, so both cases start from the same
        // path. The switch is held by this object for one pass of the loop.
        const QVCoreGlobals::Scoped animate(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag, c.record);
        // With the switch off, both keys gain 5: 10 and 20 become 15 and 25. With it on, the value
        // at 2 seconds, 20 + 5 = 25, is stored as a third key and the start stays at 10.
        node.offsetTranslation(5, 0, 0, c.record ? t2 : t1, true);
        EXPECT_EQ(x.getKeyframes().size(), c.keys);
        EXPECT_DOUBLE_EQ(x.getValueAsDouble(kT0), c.atT0);
        EXPECT_DOUBLE_EQ(x.getValueAsDouble(t2), c.atT2);
    }
}
