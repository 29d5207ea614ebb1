// Align and distribute: targets, locked elements, spacing, elements inside
// rotated and collapsed groups, the layer-list order of ties, bad axes.

#include "QVSceneCommandTestKit.h"

#include <Talvex/CompositorObject/QVSceneArrangement.h>

#include <kernwell/KWException.h>
#include <paramlink/QVCoreGlobals.h>

#include <cmath>
#include <string>

using namespace qvcmdtest;

namespace {

// Gives each test an empty layer and helpers that place elements by their edge but read them back
// by their translation. An element 20 wide with its left edge at 20 therefore has position 30, and
// most expected numbers below are such centres.
class QVSceneArrangementTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        QVSetLocalizationAssertions(true);
        layer = rootGroup("Layer");
        undoSteps();
    }
    /// An element 20 wide whose left edge is at left (y at y).
    CmdTestElement* at(QVSceneNode* parent, const char* name, double left, double y = 0)
    {
        // The translation is the element's centre, half the width of 20 from its left edge. This
        // call takes only x, so the next one sets both coordinates.
        CmdTestElement* e = element(parent, name, left + 10);
        e->setTranslation(left + 10, y, 0, kCMTimeZero);
        return e;
    }
    // Reads the translation in the parent's space, with axis 0 for x and 1 for y. Inside a rotated
    // or scaled group it differs from the document position, for which the box helpers below are
    // meant.
    static double position(QVTransformNode* node, int axis, double seconds = 0)
    {
        KWVector3<double> p;
        node->getTranslation(&p, qvnodetest::seconds(seconds));
        return p[axis];
    }
    /// The smallest document-space x of the element's volume.
    static double documentLeft(QVTransformNode* node) { return documentBox(node).minX; }
    /// The document-space box of the element's volume.
    static KWBox<double> documentBox(QVTransformNode* node)
    {
        // Takes the volume in the element's own space and carries it through the element's matrix
        // at time zero, so the minima and maxima include the effect of its groups.
        KWBox<double> volume;
        node->getLocalVolume(volume, QVRenderState(kCMTimeZero));
        KWMatrix44Tmpl<double> matrix;
        node->getTransformMatrix(&matrix, QVRenderState(kCMTimeZero));
        return volume.transformedBox(matrix);
    }

    QVGroup* layer = nullptr;
};

TEST_F(QVSceneArrangementTest, JustifyLeftMovesEveryEdgeToTheLeftmostOne)
{
    // Left edges at -100, 20 and 50 mean centres at -90, 30 and 60.
    CmdTestElement* a = at(layer, "A", -100);
    CmdTestElement* b = at(layer, "B", 20);
    CmdTestElement* c = at(layer, "C", 50);
    {
        // C is keyframed: every key moves alike.
        QVCoreGlobals::Scoped animate(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag, true);
        // With the animate flag on, the two calls set keys at 0 s and 2 s. The scoped object
        // limits the flag to this block, so the command itself runs without it.
        c->setTranslation(60, 0, 0, qvnodetest::seconds(0));
        c->setTranslation(80, 0, 0, qvnodetest::seconds(2));
    }
    selectOnly({a, b, c});
    undoSteps();
    scene->posted.clear();
    scene->horizontalJustifyLeft();
    EXPECT_DOUBLE_EQ(position(a, 0), -90) << "the leftmost stays";
    EXPECT_DOUBLE_EQ(position(b, 0), -90);
    EXPECT_DOUBLE_EQ(position(c, 0), -90);
    // C has to move by -90 - 60 = -150 at time zero, and the same offset goes to its second key:
    // 80 - 150 = -70. The animation keeps its shape.
    EXPECT_DOUBLE_EQ(position(c, 0, 2), -70);
    EXPECT_DOUBLE_EQ(position(b, 1), 0) << "only along the axis";
    EXPECT_EQ(undoSteps(), std::make_pair(std::size_t(1), text("Undo Horizontal Justify Left")));
    EXPECT_EQ(scene->countPosted(0x8), 1);

    // Right edges: to the rightmost (now all equal), centres likewise.
    scene->horizontalJustifyRight();
    // The elements are equally wide, so with equal left edges their right edges agree too, at -80,
    // and nothing moves.
    EXPECT_DOUBLE_EQ(position(b, 0), -90);
}

TEST_F(QVSceneArrangementTest, ALockedElementSetsTheTargetAndStays)
{
    CmdTestElement* a = at(layer, "A", -100);
    CmdTestElement* b = at(layer, "B", 20);
    CmdTestElement* c = at(layer, "C", 50);
    // Locked at left edge 20, in the middle of the three, so neither the leftmost nor the
    // rightmost element could supply the same target by chance.
    b->lock();
    selectOnly({a, b, c});
    QVSceneArrangement arrangement(scene.get(), 0, 0.0);
    ASSERT_EQ(arrangement.getLockedElements().size(), 1u);
    // The locked element's edge is picked, not the overall minimum of -100. Aligning then brings
    // the left edges of A and C to 20 as well, hence centres at 30 for all.
    EXPECT_DOUBLE_EQ(arrangement.pickCoordinate(arrangement.getLockedElements()), 20);
    arrangement.align();
    EXPECT_DOUBLE_EQ(position(a, 0), 30);
    EXPECT_DOUBLE_EQ(position(b, 0), 30);
    EXPECT_DOUBLE_EQ(position(c, 0), 30);
}

TEST_F(QVSceneArrangementTest, DistributeSpacesTheMiddleOnesEvenly)
{
    CmdTestElement* a = at(layer, "A", 0);
    CmdTestElement* b = at(layer, "B", 10);
    selectOnly({a, b});
    scene->horizontalDistributeLefts();
    EXPECT_DOUBLE_EQ(position(b, 0), 20) << "two elements: nothing to spread";

    CmdTestElement* c = at(layer, "C", 100);
    // Selected out of spatial order: spacing goes by coordinate, so A and C are still the ends and
    // B the middle one.
    selectOnly({c, a, b});
    // The outer left edges 0 and 100 stay, and the middle one goes from 10 to (0 + 100) / 2 = 50,
    // which puts its centre at 60.
    scene->horizontalDistributeLefts();
    EXPECT_DOUBLE_EQ(position(a, 0), 10);
    EXPECT_DOUBLE_EQ(position(b, 0), 60) << "left edge at 50";
    EXPECT_DOUBLE_EQ(position(c, 0), 110);

    // Vertical centres: y 0, 10, 100 → 50 as well.
    a->setTranslation(10, 0, 0, kCMTimeZero);
    b->setTranslation(60, 10, 0, kCMTimeZero);
    c->setTranslation(110, 100, 0, kCMTimeZero);
    scene->verticalDistributeCenters();
    EXPECT_DOUBLE_EQ(position(b, 1), 50);
}

TEST_F(QVSceneArrangementTest, AnElementInARotatedGroupMovesAlongTheGroupsY)
{
    CmdTestElement* anchor = at(layer, "Anchor", -100);
    auto* rotated = make<QVGroup>(kCmdGroupClass, "Rotated");
    layer->addDescendantBefore(rotated, nullptr);
    rotated->setTranslation(200, 0, 0, kCMTimeZero);
    rotated->setRotationZ(M_PI / 2, kCMTimeZero);
    CmdTestElement* inside = element(rotated, "Inside", 0);
    inside->setTranslation(5, 7, 0, kCMTimeZero);
    // Pins down the starting point before the command runs: the centre lies at document x 200 - 7
    // = 193, and the left edge at 183.
    ASSERT_NEAR(documentLeft(inside), 200 - 7 - 10, 1e-9) << "a quarter turn: local y is document -x";

    selectOnly({anchor, inside});
    scene->horizontalJustifyLeft();
    EXPECT_NEAR(documentLeft(inside), -100, 1e-9);
    EXPECT_NEAR(position(inside, 0), 5, 1e-9) << "the group's local x is untouched";
    // A flattened group projects its members through its camera, so part of
    // the move along the group's y goes into depth: the member moves in the
    // group's y-z plane, never along its x.
    EXPECT_GT(position(inside, 1), 7 + 200);
}

TEST_F(QVSceneArrangementTest, AnElementInAGroupScaledToZeroStays)
{
    CmdTestElement* anchor = at(layer, "Anchor", -100);
    auto* flat = make<QVGroup>(kCmdGroupClass, "Flat");
    layer->addDescendantBefore(flat, nullptr);
    flat->setTranslation(50, 0, 0, kCMTimeZero);
    // Scale 0 in x flattens the group along that axis, so shifting a member along the group's x no
    // longer changes where it appears.
    flat->setScale(0, 1, 1, kCMTimeZero);
    CmdTestElement* inside = element(flat, "Inside", 30);

    KWVector3<double> offset;
    QVRenderState state(kCMTimeZero);
    // The plane's normal is document x, the flattened direction, so no offset can be solved for
    // and the function returns false. The justify command below then leaves the element at 30
    // instead of failing.
    EXPECT_FALSE(QVSceneArrangement::computeElementToPlaneOffset(inside, KWVector4<double>(1, 0, 0, 100), 0.0,
                                                                   state, offset));
    selectOnly({anchor, inside});
    scene->horizontalJustifyLeft();
    EXPECT_DOUBLE_EQ(position(inside, 0), 30);

    // Along y the group does not collapse anything: it moves.
    anchor->setTranslation(-90, 40, 0, kCMTimeZero);
    // Raising the anchor to y 40 gives the element a top edge to move to. The tops are compared in
    // document space, while x must remain exactly as it was.
    scene->verticalJustifyTop();
    EXPECT_NEAR(documentBox(inside).maxY, documentBox(anchor).maxY, 1e-9);
    EXPECT_DOUBLE_EQ(position(inside, 0), 30);
}

TEST_F(QVSceneArrangementTest, TiesKeepTheLayerListOrder)
{
    CmdTestElement* first = at(layer, "First", 0);
    CmdTestElement* second = at(layer, "Second", 0);
    QVGroup* later = rootGroup("Later");
    CmdTestElement* third = at(later, "Third", 0);
    // Selected in reverse, so a list that merely kept the selection order would fail. All three
    // left edges are at 0, which leaves the layer list to decide.
    selectOnly({third, second, first});
    QVSceneArrangement arrangement(scene.get(), 0, 0.0);
    // The elements are already sorted once the constructor is done. The size is asserted first
    // because the lines below index up to 2.
    ASSERT_EQ(arrangement.getElements().size(), 3u);
    EXPECT_EQ(arrangement.getElements()[0].element, first);
    EXPECT_EQ(arrangement.getElements()[1].element, second);
    EXPECT_EQ(arrangement.getElements()[2].element, third);
    // -1 means the first argument comes earlier in the layer list, 1 that it comes later. A null
    // argument gives 0.
    EXPECT_EQ(layerListCompare(first, second), -1);
    EXPECT_EQ(layerListCompare(third, first), 1);
    EXPECT_EQ(layerListCompare(first, nullptr), 0);
}

TEST_F(QVSceneArrangementTest, UnorderedCoordinatesFallThroughToTheLayerListOrder)
{
    CmdTestElement* first = at(layer, "First", 0);
    CmdTestElement* second = at(layer, "Second", 0);
    // Comparisons of NaN with < or > are false both ways, so coordinates alone would leave such
    // pairs unordered.
    const double nan = std::nan("");
    using Element = QVSceneArrangement::Element;
    struct Case {
        const char* name;
        Element a;
        Element b;
        bool less;
        bool greater;
    } cases[] = {
        {"smaller coordinate", {second, 1.0}, {first, 2.0}, true, false},
        {"larger coordinate", {first, 2.0}, {second, 1.0}, false, true},
        {"equal, earlier node", {first, 1.0}, {second, 1.0}, true, false},
        {"equal, later node", {second, 1.0}, {first, 1.0}, false, true},
        {"NaN against a number, earlier node", {first, nan}, {second, 1.0}, true, false},
        {"NaN against a number, later node", {second, nan}, {first, 1.0}, false, true},
        {"a number against NaN, later node", {second, 1.0}, {first, nan}, false, true},
        {"both NaN, earlier node", {first, nan}, {second, nan}, true, false},
    };
    for (const Case& c : cases) {
        // Both operators are checked, and exactly one holds in each row. In the first row the
        // later node is still the smaller one, because 1.0 < 2.0 is settled before the layer list
        // is consulted.
        EXPECT_EQ(c.a < c.b, c.less) << c.name;
        EXPECT_EQ(c.a > c.b, c.greater) << c.name;
    }
}

TEST_F(QVSceneArrangementTest, AnAxisOutOfRangeRaises)
{
    CmdTestElement* a = at(layer, "A", 0);
    selectOnly({a});
    try {
        QVSceneArrangement arrangement(scene.get(), 3, 0.0);
        // Reached only if the constructor returns normally. FAIL records the failure and returns
        // from the test without throwing, so the handler below is not involved.
        FAIL() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message().toUTF8(), "axis out of range");
    }
}

TEST_F(QVSceneArrangementTest, TheExtremePointLiesBetweenTheNearestAndFarthestCorners)
{
    const KWBox<double> box(-1, 1, -2, 2, 0, 0);
    // The normal is x and the plane passes through the origin, so a point's signed distance is its
    // x. Near and far are meant with sign: the corners at -1 and 1 are equally far in absolute
    // terms.
    const KWVector4<double> plane(1, 0, 0, 0);
    KWMatrix44Tmpl<double> identity;
    EXPECT_DOUBLE_EQ(QVSceneArrangement::findExtremePoint(box, plane, identity, 0.0).x, -1);
    EXPECT_DOUBLE_EQ(QVSceneArrangement::findExtremePoint(box, plane, identity, 1.0).x, 1);
    // The last argument blends between the two extremes: 0.5 lands halfway from -1 to 1, at 0.
    EXPECT_DOUBLE_EQ(QVSceneArrangement::findExtremePoint(box, plane, identity, 0.5).x, 0);
    // Negates x, so the box's corner at x = 1 lands at -1 and becomes the nearest. The result is
    // that corner before the matrix is applied, hence 1.
    const KWMatrix44Tmpl<double> mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_DOUBLE_EQ(QVSceneArrangement::findExtremePoint(box, plane, mirror, 0.0).x, 1) << "in the box's own space";
}

} // namespace
