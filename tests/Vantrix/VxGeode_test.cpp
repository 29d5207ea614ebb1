/*
 * Checks the scene object that shows an image source: its defaults, what a copy shares, its
 * lighting queries and its printed form. The source and the light filter are held by pointer, so
 * changes made through one geode can be seen in another, while filters and display settings belong
 * to each geode. Lighting goes through the light filter, where setLighting stores lights, material
 * and matrices and from which the shadow queries take their answers. The stub source and filter
 * below return null nodes, as nothing here is rendered.
 */
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include "VxSceneTestSupport.h"

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

using namespace vxscene_test;

namespace vxgeode_test {

// repr is overridden to give the printed form a fixed name to show for the source.
class ColorSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    VxString repr() const override { return VxString("ColorSource"); }
};

// Has no repr of its own, which is why the golden text below shows it under the name
// VxImageFilter.
class BlurFilter : public VxImageFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
};

KWPtr<VxImageSource> source(VxImageSource::ImageSpace space = VxImageSource::kImageSpaceDefault)
{
    KWPtr<VxImageSource> s(new ColorSource());
    // Set before a geode sees the source, because attaching it may change the space.
    s->setImageSpace(space);
    return s;
}

// Catches E and compares its message, file and line. An exception of another type leaves the
// function and GoogleTest reports it as a failure. The line numbers passed by the callers are part
// of what is compared, so they must agree with those the geode puts into its exceptions.
template <class E>
void expectThrow(const std::function<void()>& f, const char* message, const char* file, int line)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const E& e) {
        EXPECT_EQ(e.message().toUTF8(), message);
        EXPECT_EQ(e.file().toUTF8(), file);
        EXPECT_EQ(e.line(), line);
    }
}

} // namespace vxgeode_test

using namespace vxgeode_test;

TEST(VxGeode, defaultsAndImageSpaces)
{
    VxGeode g;
    EXPECT_FALSE(g.texture());
    EXPECT_FALSE(g.isLit());
    EXPECT_EQ(g.reflectivity(), 0);
    EXPECT_EQ(g.getReflectionFalloffExponent(), 1.8);
    EXPECT_TRUE(g.nearFade);
    EXPECT_TRUE(g.getSmoothEdges());
    EXPECT_TRUE(g.allowCrop);
    EXPECT_TRUE(g.edgeOnSliver);
    EXPECT_EQ(g.filterIntersections, 2);
    EXPECT_EQ(g.shadowBounds, KWRect<double>(0, 0, -1, -1));
    EXPECT_EQ(g.numFilters(), 0);
    EXPECT_EQ(g.normal(), KWVector3<double>(0, 0, 1));
    EXPECT_EQ(g.plane(), KWVector4<double>(0, 0, 1, 0));
    // Turns the plane from z = 0, written (0, 0, 1, 0), into the plane at infinity, (0, 0, 0, 1).
    g.farAway = true;
    EXPECT_EQ(g.plane(), KWVector4<double>(0, 0, 0, 1));

    struct Case {
        VxImageSource::ImageSpace given;
        VxImageSource::ImageSpace kept;
    } cases[] = {
        {VxImageSource::kImageSpaceDefault, VxImageSource::kImageSpaceObject},
        {VxImageSource::kImageSpaceFilm, VxImageSource::kImageSpaceFilm},
        {VxImageSource::kImageSpaceDocument, VxImageSource::kImageSpaceDocument},
    };
    // Both ways of attaching a source, the constructor and setTexture, turn the default space into
    // object space and keep an explicit one. The change is made on the source itself, so other
    // holders of that source see it too.
    for (const Case& c : cases) {
        KWPtr<VxImageSource> s = source(c.given);
        VxGeode made(s);
        EXPECT_EQ(s->imageSpace(), c.kept);
        EXPECT_EQ(made.texture().get(), s.get());
        KWPtr<VxImageSource> t = source(c.given);
        VxGeode set;
        set.setTexture("color", t);
        EXPECT_EQ(t->imageSpace(), c.kept);
        EXPECT_EQ(set.texture("color").get(), t.get());
    }
}

TEST(VxGeode, texturesOtherThanColorAreRefused)
{
    VxGeode g(source());
    KWPtr<VxImageSource> other = source();
    try {
        // The image space is switched before the name is refused. After the exception the geode
        // still has its old texture, but the source passed in has changed.
        g.setTexture("bump", other);
        ADD_FAILURE() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message().toUTF8(), "no such texture: bump");
    }
    EXPECT_NE(g.texture().get(), other.get());
    EXPECT_EQ(other->imageSpace(), VxImageSource::kImageSpaceObject); // already switched
    EXPECT_THROW(g.texture("normal"), KWIllegalArgumentException);
}

TEST(VxGeode, positionBoundsAndCastAreForSubclasses)
{
    VxGeode g(source());
    KWArray<KWVector3<double>> points;
    KWBox<double> box;
    expectThrow<KWUnsupportedOperationException>([&] { g.position(points); }, "subclass must implement", "VxGeode",
                                                 52);
    expectThrow<KWUnsupportedOperationException>([&] { g.localBoundingBox(box); }, "subclass must implement",
                                                 "VxGeode", 52);
    expectThrow<KWUnsupportedOperationException>([&] { g.boundingBox(box, KWMatrix44Tmpl<double>()); },
                                                 "subclass must implement", "VxGeode", 52);
    expectThrow<KWUnsupportedOperationException>([&] { g.cast(KWRay3<double>(), nullptr); }, "not implemented yet",
                                                 "VxGeode", 70);
    // In a group the geode's refusal leaves the group's cast.
    VxGroup group;
    // The group keeps the geode alive through the pointer it is given. Its cast does not catch the
    // child's exception, so one plain geode in a group makes the whole cast throw.
    group.addChild(KWPtr<VxSceneObject>(new VxGeode(source())));
    EXPECT_THROW(group.cast(KWRay3<double>(KWVector3<double>(0, 0, 1), KWVector3<double>(0, 0, -1)), nullptr),
                 KWUnsupportedOperationException);
}

TEST(VxGeode, copiesShareSourceAndLightFilterButNotFiltersOrSettings)
{
    VxGeode g(source());
    g.name = "layer";
    g.setLit(true);
    g.getLightFilter()->material.castsShadows = true;
    for (int i = 0; i < 3; ++i)
        g.filters().append(new BlurFilter());
    // From here on the values differ from the defaults, so a setting carried over into the copy
    // would fail its check below.
    g.setReflectivity(0.5);
    g.setReflectionBeginLimit(1);
    g.setReflectionEndLimit(2);
    g.setReflectionFalloffExponent(3);
    g.reflectionBlendMode = 7;
    g.setReflectionBlur(4);
    g.nearFade = false;
    g.setSmoothEdges(false);
    g.allowCrop = false;
    g.edgeOnSliver = false;
    g.filterIntersections = 0;
    g.shadowBounds = KWRect<double>(1, 2, 3, 4);
    ASSERT_EQ(g.numFilters(), 3);

    // Texture and light filter are the same objects in both geodes, and the lit flag, name and
    // composite order are carried over. The rest starts at its default, and the filter list starts
    // empty, so a caller who wants those in the copy has to set them again.
    VxGeode copy(g);
    EXPECT_EQ(copy.texture().get(), g.texture().get());
    EXPECT_EQ(copy.getLightFilter().get(), g.getLightFilter().get());
    EXPECT_TRUE(copy.isLit());
    EXPECT_EQ(copy.name.c_str(), g.name.c_str());
    EXPECT_EQ(copy.compositeOrder, g.compositeOrder);
    EXPECT_EQ(copy.numFilters(), 0);
    EXPECT_EQ(copy.reflectivity(), 0);
    EXPECT_EQ(copy.getReflectionBeginLimit(), 0);
    EXPECT_EQ(copy.getReflectionEndLimit(), 0);
    EXPECT_EQ(copy.getReflectionFalloffExponent(), 1.8);
    EXPECT_EQ(copy.reflectionBlendMode, 0);
    EXPECT_EQ(copy.reflectionBlur(), 0);
    EXPECT_TRUE(copy.nearFade);
    EXPECT_TRUE(copy.getSmoothEdges());
    EXPECT_TRUE(copy.allowCrop);
    EXPECT_TRUE(copy.edgeOnSliver);
    EXPECT_EQ(copy.filterIntersections, 2);
    EXPECT_EQ(copy.shadowBounds, KWRect<double>(0, 0, -1, -1));

    // init resets all but the reflection blend mode and the shadow bounds.
    g.init();
    EXPECT_EQ(g.reflectivity(), 0);
    EXPECT_EQ(g.getReflectionFalloffExponent(), 1.8);
    EXPECT_TRUE(g.nearFade);
    EXPECT_TRUE(g.getSmoothEdges());
    EXPECT_EQ(g.filterIntersections, 2);
    EXPECT_EQ(g.reflectionBlendMode, 7);
    EXPECT_EQ(g.shadowBounds, KWRect<double>(1, 2, 3, 4));
    // The filter list is left alone by init as well: the three filters appended above are still
    // there.
    EXPECT_EQ(g.numFilters(), 3);
}

TEST(VxGeode, lightingQueries)
{
    // The rows agree with three rules. Lights are needed when the geode is lit or receives
    // shadows. It is drawn in the main scene unless shadowsOnly is set without receivesShadows. A
    // shadow map is needed when there is a light filter that casts shadows.
    struct Case {
        const char* name;
        bool hasFilter;
        bool lit;
        bool casts;
        bool receives;
        bool shadowsOnly;
        bool needsLights;
        bool mainScene;
        bool shadowMap;
    } cases[] = {
        {"no filter, not lit", false, false, false, false, false, false, true, false},
        {"no filter, lit", false, true, false, false, false, true, true, false},
        {"receives shadows, not lit", true, false, false, true, false, true, true, false},
        {"casts shadows", true, false, true, false, false, false, true, true},
        {"kept out of the main scene", true, false, false, false, true, false, false, false},
        {"kept out but receives", true, false, false, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        VxGeode g(source());
        g.setLit(c.lit);
        // Rows without a filter leave the geode as constructed, so the queries are also tried
        // where no light filter was set.
        if (c.hasFilter) {
            VxLightFilter f;
            f.material.castsShadows = c.casts;
            f.material.receivesShadows = c.receives;
            f.material.shadowsOnly = c.shadowsOnly;
            g.setLightFilter(f);
        }
        EXPECT_EQ(g.needsLights(), c.needsLights) << c.name;
        EXPECT_EQ(g.renderInMainScene(), c.mainScene) << c.name;
        EXPECT_EQ(g.needsShadowMap(), c.shadowMap) << c.name;
    }
}

TEST(VxGeode, setLightFilterAssignsInPlaceWhenThereIsOne)
{
    VxGeode g(source());
    VxLightFilter f;
    f.material.receivesShadows = true;
    g.setLightFilter(f);
    // The first call makes a filter owned by the geode, not a pointer to the local one. The second
    // call assigns into that object, so pointers taken earlier stay valid and a copy made in
    // between follows the change.
    const VxLightFilter* first = g.getLightFilter().get();
    EXPECT_NE(first, &f);
    VxGeode copy(g);
    VxLightFilter h;
    h.material.castsShadows = true;
    g.setLightFilter(h);
    EXPECT_EQ(g.getLightFilter().get(), first);
    EXPECT_TRUE(copy.needsShadowMap()); // the shared filter changed in place
}

TEST(VxGeode, writeToShadowMapNeedsAFilterThatCastsAndHoldsTheLight)
{
    VxGeode none(source());
    EXPECT_FALSE(none.writeToShadowMap(0));
    EXPECT_FALSE(none.writeToShadowMap(5));
    VxGeode g(source());
    VxLightFilter f;
    f.material.castsShadows = true;
    g.setLightFilter(f);
    // The filter casts shadows, but no light was added to it, so light 5 is not found and the
    // answer is false. Casting alone is not enough.
    EXPECT_FALSE(g.writeToShadowMap(5));
}

TEST(VxGeode, setLightingFillsTheLightFilter)
{
    VxGeode g(source());
    // The two halves are packed into one 64-bit number with the second on top: 0x22 shifted up by
    // 32 bits plus 0x11 gives 0x2200000011.
    g.elementID[0] = 0x11;
    g.elementID[1] = 0x22;
    VxLightSet lights;
    lights.add(VxLight());
    lights.hasDisabledLights = true;
    VxMaterialProperties material;
    material.shininess = 3;
    // Set against the true passed to setLighting, to show that the argument decides: the stored
    // material ends up lit.
    material.lit = false;
    const KWMatrix44Tmpl<double> m = translation(1, 2, 3);
    const KWMatrix44Tmpl<double> m2 = translation(4, 5, 6);
    g.setLighting(true, lights, material, m, true, m2);
    EXPECT_TRUE(g.isLit());
    const VxLightFilter& f = *g.getLightFilter();
    EXPECT_TRUE(f.hasDisabledLights);
    EXPECT_EQ(f.lights.size(), 1u);
    EXPECT_TRUE(f.material.lit);
    EXPECT_EQ(f.material.shininess, 3);
    EXPECT_EQ(f.material.elementID, 0x2200000011ull);
    EXPECT_EQ(f.litObjectMap, m);
    EXPECT_EQ(g.getLitObjectMap(), m);
    EXPECT_TRUE(f.partitioned);
    EXPECT_EQ(f.partitionTransform, m2);
}

TEST(VxGeode, setLightingPutsTheFlatMatrixPlaneIntoTheThirdColumn)
{
    VxGeode g(source());
    // Flattens z onto the plane z = 2 (determinant 0).
    const KWMatrix44Tmpl<double> flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1);
    g.setLighting(false, VxLightSet(), VxMaterialProperties(), flat, false, KWMatrix44Tmpl<double>());
    const KWMatrix44Tmpl<double>& m = g.getLitObjectMap();
    KWVector4<double> plane(0, 0, 1, 0);
    // The expected plane comes from the same helper, so the column is compared exactly, whichever
    // way the plane faces.
    ASSERT_TRUE(vxFindMatrixPlane(flat, plane));
    EXPECT_EQ(m(0, 2), plane.x);
    EXPECT_EQ(m(1, 2), plane.y);
    EXPECT_EQ(m(2, 2), plane.z);
    EXPECT_EQ(m(3, 2), plane.w);
    EXPECT_NEAR(std::fabs(plane.z), 1, 1e-12);
    // A plane may be scaled by -1. Both (0, 0, 1, -2) and (0, 0, -1, 2) describe z = 2, and in
    // both w is -2 times z, so the check holds for either sign.
    EXPECT_NEAR(plane.w, -2 * plane.z, 1e-12);
    EXPECT_EQ(m(2, 3), 2); // the other columns stay
}

TEST(VxGeode, printGolden)
{
    KWPtr<VxGeode> g(new VxGeode(source()));
    g->name = "layer";
    g->compositeOrder2 = 1;
    g->setReflectivity(0.5);
    g->farAway = true;
    g->opacity = 0.25;
    g->filterIntersections = 0;
    // No light filter was set on this geode, yet the result is written through at once:
    // getLightFilter has to supply one when there is none.
    g->getLightFilter()->material.castsShadows = true;
    g->getLightFilter()->material.filterCastShadows = true;
    g->filters().append(new BlurFilter());
    // Appending links the filters: the golden text shows the second with the first as its image
    // source, while the first has none.
    g->filters().append(new BlurFilter());
    g->setTransform(translation(0, 0, 1));
    std::ostringstream out;
    // The indent of 1 shows as two leading spaces, and the matrix and the source are set in
    // further from there. The translation by 1 along z appears at the end of the third row.
    g->print(out, 1);
    EXPECT_EQ(masked(out.str()),
              "  VxGeode(\"layer\", ColorSource, compositeOrder=#/1, farAway=true, reflectivity=0.5, opacity=0.25, "
              "filterIntersections=0, castsShadows, filterCastShadows, 2 filters)\n"
              "      [1, 0, 0, 0]\n"
              "      [0, 1, 0, 0]\n"
              "      [0, 0, 1, 1]\n"
              "      [0, 0, 0, 1]\n"
              "    vxgeode_test::ColorSource\n"
              "(Filters:     VxImageFilter Image source: NULL\n"
              "    VxImageFilter Image source:\n"
              "      VxImageFilter Image source: NULL\n"
              ")\n");

    // With everything at its default the line shrinks to name, source and composite order, and
    // neither the matrix nor the filter list is printed.
    VxGeode plain(source());
    plain.name = "plain";
    std::ostringstream line;
    plain.print(line, 0);
    EXPECT_EQ(masked(line.str()), "VxGeode(\"plain\", ColorSource, compositeOrder=#)\n  vxgeode_test::ColorSource\n");

    VxGeode empty;
    // Printing needs a texture; a geode without one throws.
    EXPECT_THROW(empty.print(line, 0), KWNullPointerException);
}
