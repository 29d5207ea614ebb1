// Shadow-map records: which maps a face takes, how maps move between world
// spaces, and the planes they carry.

#include <Vantrix/ShadowCubeMap.h>
#include <Vantrix/VxMaterialProperties.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <memory>

namespace shadowcubemap_test {

using Matrix = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;

// Makes a map that a face accepts as long as caster is not 0 and both sides are at least 1, so a
// test can spoil one property at a time.
ShadowMap mapOf(int caster, double width, double height, unsigned face = 0)
{
    ShadowMap m;
    m.casterID = VxLightElementID(caster, 0);
    m.node = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
    m.rect = KWRect<double>(0, 0, width, height);
    m.face = face;
    return m;
}

TEST(ShadowCubeMap, AFaceTakesOnlyMapsWithACasterANodeAndAPixel)
{
    struct Case {
        int caster;
        double width, height;
        bool node;
        bool taken;
        const char* what;
    };
    // Each side must reach 1 by itself: 0.5 by 10 is refused although its area is 5.
    const Case cases[] = {
        {7, 1, 1, true, true, "one pixel"},
        {7, 0.5, 10, true, false, "half a pixel wide"},
        {7, 10, 0.999, true, false, "not a pixel high"},
        {0, 10, 10, true, false, "no caster"},
        {7, 10, 10, false, false, "no node"},
    };
    for (const Case& c : cases) {
        ShadowMapsLazy face;
        ShadowMap m = mapOf(c.caster, c.width, c.height);
        if (!c.node)
            m.node = NBRef<NBNode>();
        EXPECT_EQ(face.add(m), c.taken) << c.what;
        EXPECT_EQ(face.size(), c.taken ? 1u : 0u) << c.what;
        // add() works on the caller's own map and clears its node when it refuses, so the map
        // cannot simply be offered again elsewhere.
        EXPECT_EQ(static_cast<bool>(m.node), c.taken) << c.what << ": a refused map loses its node";
    }
}

TEST(ShadowCubeMap, FacesOutOfRangeAreRefusedAndKeepTheNode)
{
    ShadowCubeMap six(6);
    ShadowCubeMap one;
    EXPECT_EQ(one.size(), 1u) << "one empty face by default";
    // Six faces are numbered 0 to 5, so 6 is the first number out of range.
    ShadowMap m = mapOf(3, 4, 4, 6);
    EXPECT_FALSE(six.add(m)) << "face 6";
    EXPECT_TRUE(m.node) << "the face refuses before the list does";
    // Face 1 is in range for a cube, but a default map holds only face 0. The refusal leaves the
    // node in place, which is why the same map can go into six next.
    m.face = 1;
    EXPECT_FALSE(one.add(m)) << "beyond the faces held";
    EXPECT_TRUE(six.add(m));
    EXPECT_EQ(six[1].size(), 1u);
    EXPECT_NE(six[1].getByID(VxLightElementID(3, 0)), nullptr);
    EXPECT_EQ(six[1].getByID(VxLightElementID(3, 1)), nullptr) << "both words count";
    // clearFaces() empties the lists and keeps the six faces, whereas clearAll() removes the faces
    // as well.
    six.clearFaces();
    EXPECT_EQ(six.size(), 6u);
    EXPECT_TRUE(six[1].empty());
    six.clearAll();
    EXPECT_TRUE(six.empty());
}

TEST(ShadowCubeMap, MapsMoveIntoANewWorldSpace)
{
    ShadowMap m = mapOf(1, 10, 10);
    m.casterToWorld[2][3] = 10;
    KWPlane<double> plane(V3(0, 0, 10), V3(0, 0, 1));
    m.casterPolygon.setPlane(plane);
    // Multiplication changes m in place, so the comparisons need a copy taken beforehand.
    const ShadowMap before = m;
    m *= Matrix();
    EXPECT_EQ(m.casterToWorld, before.casterToWorld) << "the identity moves nothing";

    Matrix move;
    move[0][3] = 5; // the new world is the old one moved 5 along x
    m *= move;
    EXPECT_DOUBLE_EQ(m.casterToWorld[0][3], 5);
    // A world point seen by the map stays the same point of the map.
    const V3 w(3, 4, 0);
    // The point (3, 4, 0) becomes (8, 4, 0) in the new world. worldToLightEye has to undo the move
    // first, so that the light still sees it where it was.
    const V3 w2 = move.transform(w);
    EXPECT_NEAR(m.worldToLightEye.transform(w2).x, before.worldToLightEye.transform(w).x, 1e-12);
    EXPECT_NEAR(m.casterPolygon.getPlane().evaluate(V3(5, 0, 10)), 0, 1e-12) << "the plane moves along";
}

TEST(ShadowCubeMap, APlaneIsLeftAloneBySingularMatrices)
{
    Matrix flat;
    // Zeroing one diagonal entry of the identity makes the determinant 0, so the matrix has no
    // inverse. The call then returns false and must not write to out, which keeps its 9s.
    flat[2][2] = 0;
    const KWPlane<double> plane(V3(0, 0, 1), V3(0, 0, 1));
    KWPlane<double> out(V3(9, 9, 9), V3(1, 0, 0));
    EXPECT_FALSE(transformPlane(flat, plane, out));
    EXPECT_EQ(out.point.x, 9);
    Matrix scale;
    // Doubling z carries the plane from z = 1 to z = 2, where the point tested below lies.
    scale[2][2] = 2;
    ASSERT_TRUE(transformPlane(scale, plane, out));
    EXPECT_NEAR(out.evaluate(V3(0, 0, 2)), 0, 1e-12);
}

TEST(VxMaterialProperties, DepthExtents)
{
    const double tiny = 2.2250738585072014e-308;
    Matrix back; // the rectangle 10 in front of a camera looking down −z
    back[2][3] = -10;
    Matrix behind;
    behind[2][3] = 10;
    Matrix tilted;
    tilted[2][0] = 1; // z grows with x
    tilted[2][3] = -10;
    struct Case {
        Matrix m;
        KWRect<double> rect;
        double nearD, farD;
        const char* what;
    };
    // Depth is the negated z of a transformed corner. Under tilted, z = x - 10, so x = 0 and x = 4
    // give depths 10 and 6, and x = -1 gives 11. Behind the camera near may be negative, here -10,
    // but far is held at the smallest value the table allows.
    const Case cases[] = {
        {back, KWRect<double>(0, 0, 4, 4), 10, 10, "flat in front"},
        {tilted, KWRect<double>(0, 0, 4, 4), 6, 10, "tilted"},
        {behind, KWRect<double>(0, 0, 4, 4), -10, tiny, "behind the camera: far stays positive"},
        {tilted, KWRect<double>(0, 0, -1, -1), 10, 11, "default bounds: corners at x 0 and −1"},
    };
    for (const Case& c : cases) {
        const auto e = VxMaterialProperties::getZExtent(c.m, c.rect);
        EXPECT_DOUBLE_EQ(e.first, c.nearD) << c.what;
        EXPECT_DOUBLE_EQ(e.second, c.farD) << c.what;
    }
    // The call with a matrix alone uses the record's own bounds, which for a fresh record act like
    // the last row of the table.
    VxMaterialProperties m;
    EXPECT_DOUBLE_EQ(m.getZExtent(tilted).second, 11) << "the record's own default bounds";
}

TEST(VxMaterialProperties, DefaultsAndACopyWithAPolygonOfItsOwn)
{
    const VxMaterialProperties fresh;
    EXPECT_EQ(fresh.shininess, 0.0);
    EXPECT_TRUE(fresh.flagA);
    for (bool flag : {fresh.specular, fresh.lit, fresh.flagB, fresh.ignoreAlpha, fresh.castsShadows,
                      fresh.receivesShadows, fresh.shadowsOnly, fresh.filterCastShadows})
        EXPECT_FALSE(flag);
    EXPECT_EQ(fresh.shadowScale.x, 1.0);
    EXPECT_EQ(fresh.shadowScale.y, 1.0);
    EXPECT_TRUE(fresh.bounds.isEmpty());
    EXPECT_EQ(fresh.elementID, 0u);
    EXPECT_EQ(fresh.polygon.size(), 0);

    // Held by pointer so that the source can be destroyed in mid-test, before the assigned record
    // is examined.
    auto source = std::make_unique<VxMaterialProperties>();
    source->polygon.append(KWVector3<double>(0, 0, 0));
    source->polygon.append(KWVector3<double>(4, 0, 0));
    source->polygon.append(KWVector3<double>(4, 3, 0));
    source->castsShadows = true;
    source->shininess = 50;
    VxMaterialProperties assigned;
    {
        // The inner scope destroys the copy early. Had the records shared one polygon, its end
        // would damage the source or the assigned record, and the checks below would show it.
        const VxMaterialProperties copy(*source);
        assigned = copy;
        EXPECT_EQ(copy.polygon.size(), 3);
        EXPECT_TRUE(copy.castsShadows);
    } // the copy goes; the source keeps its polygon
    EXPECT_EQ(source->polygon.size(), 3);
    EXPECT_EQ(source->polygon.vertices()[2].pos.x, 4);
    // The source grows to four vertices and is then destroyed; the assigned record must still have
    // the three it had when it was assigned.
    source->polygon.append(KWVector3<double>(0, 3, 0));
    source.reset();
    EXPECT_EQ(assigned.polygon.size(), 3) << "the assigned record has a polygon of its own";
    EXPECT_EQ(assigned.polygon.pos().size(), 3);
    EXPECT_EQ(assigned.shininess, 50);
}

} // namespace shadowcubemap_test
