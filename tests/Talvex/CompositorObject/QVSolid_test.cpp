// What a solid hands the renderer: a layered material (diffuse layer in the
// solid's colour under a Fresnel coat, the uniform list in its fixed order
// with both shininess entries) and then a group with the element transform
// scaled by the size holding the shared mesh; a "Sides" index no list item
// has adds nothing; a bare solid has no geometry.

#include <Talvex/CompositorObject/QVSolid.h>

#include "GeneratorTestKit.h"

#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxPolyMesh.h>

#include <Vantrix/VxContext.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

using namespace gentest;
using Matrix = KWMatrix44Tmpl<double>;

/// A builder on a fresh root, and what a node added to it.
struct Build {
    // Members are initialised in declaration order, and the builder's constructor takes this
    // pointer, so the root has to stay declared ahead of the builder.
    KWPtr<VxGroup> root{new VxGroup()};
    VxGraphBuilder builder{root, VxAASettings()};
    QVRenderParams params;
    QVRenderGraphState state;

    /// The objects the last build added to the current insertion group.
    std::vector<KWPtr<VxSceneObject>> added(std::size_t before) const
    {
        // `before` is the child count taken ahead of a build, so everything from that index on is
        // new. On a fresh builder 0 gives the whole group, and a build that added nothing gives an
        // empty vector.
        const auto& children = builder.getCurrentInsertionGroup()->children();
        std::vector<KWPtr<VxSceneObject>> out;
        for (int i = static_cast<int>(before); i < children.count(); ++i)
            out.push_back(children[i]);
        return out;
    }
};

// One uniform of a material as plain data. The defaults let an expected table name a uniform and
// its values alone; type and shape are filled in by uniformList and compared separately.
struct Entry {
    std::string uniform;
    std::vector<double> values;
    Tintwork::Type type = Tintwork::TypeNone;
    Tintwork::Shape shape = Tintwork::ShapeVoid;
};

// Flattens a material's uniform values in list order and keeps repeats, so a uniform set twice
// yields two entries. The tests on shininess and on opacity depend on both properties.
std::vector<Entry> uniformList(const VxMaterial& m)
{
    std::vector<Entry> out;
    for (const VxMaterial::UniformValue& u : m.getUniformValues()) {
        Entry e{u.uniform->repr().c_str(), {}, u.value.type, u.value.shape};
        // The shape decides how many components are read: one for a scalar, four for a
        // four-component vector. The size of `values` therefore tells the two apart.
        const int n = Tintwork::shapeGetSize(u.value.shape);
        for (int i = 0; i < n; ++i)
            e.values.push_back(u.value.elementAsDouble(i));
        out.push_back(e);
    }
    return out;
}

TEST(QVSolid, MaterialCarriesTheUniformsInOrder)
{
    std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "Cube"));
    // 33.3 has no exact float form, so its double value and its round trip through float differ. A
    // value such as 50 would pass through float unchanged and could not tell the two shininess
    // entries' precision apart.
    node->getShininessChannel().setValue(kCMTimeZero, 33.3);
    Build b;
    node->buildRenderGraph(b.params, b.builder, b.state);
    const auto added = b.added(0);
    ASSERT_EQ(added.size(), 2u) << "the material, then the geometry group";
    auto* material = dynamic_cast<VxLayeredMaterial*>(added[0].get());
    ASSERT_NE(material, nullptr);
    ASSERT_NE(dynamic_cast<VxGroup*>(added[1].get()), nullptr);
    // The material has to come before the geometry in composite order, not merely in the child
    // list.
    EXPECT_LT(added[0]->compositeOrder, added[1]->compositeOrder);

    const double s = 33.3;
    // The narrowing to float comes first and the division is done in double, giving about 0.333.
    // The entry is later compared with exact equality, so doing these steps in another order could
    // miss it by the last bits.
    const double single = static_cast<double>(static_cast<float>(s)) / 100.0;
    // The position in this table is part of what is checked. shininess_1 stands at index 8 with
    // the channel value and again at index 12 with the scaled one. The suffixes _0 and _1 agree
    // with the IDs of the diffuse and Fresnel layers checked further down.
    const std::vector<Entry> want = {
        {"globalAlpha", {1}},
        {"color_0", {0.25, 0.6, 1, 1}},
        {"diffuseAlpha_0", {1}},
        {"diffuseIntensity_0", {1}},
        {"diffuseIntensity_1", {1}},
        {"diffuseAlpha_1", {1}},
        {"specularIntensity_1", {10}},
        {"color_1", {1, 1, 1, 1}},
        {"shininess_1", {s}},
        {"faceForeground_1", {0.1}},
        {"edgeForeground_1", {0.2}},
        {"fresnelExponent_1", {3}},
        {"shininess_1", {single}},
    };
    const std::vector<Entry> got = uniformList(*material);
    // A length mismatch has to stop the test here, because the loop and the fixed indices 8 and 12
    // below read `got` without a range check.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].uniform, want[i].uniform) << "entry " << i;
        ASSERT_EQ(got[i].values.size(), want[i].values.size()) << want[i].uniform;
        // Double-precision scalars, and the two colours as four-component
        // vectors.
        EXPECT_EQ(got[i].type, Tintwork::TypeFloat) << want[i].uniform;
        // The expected shape is worked out from the number of values in the table: four means a
        // vector, anything else a scalar.
        EXPECT_EQ(got[i].shape, want[i].values.size() == 4 ? Tintwork::ShapeVec4 : Tintwork::ShapeScalar)
            << want[i].uniform;
        for (std::size_t k = 0; k < want[i].values.size(); ++k)
            EXPECT_NEAR(got[i].values[k], want[i].values[k], 1e-6) << want[i].uniform;
    }
    // Exact equality, unlike the 1e-6 tolerance in the loop, shows that the channel's double got
    // here without passing through float.
    EXPECT_EQ(got[8].values[0], s) << "the first shininess entry is the channel value itself";
    EXPECT_EQ(got[12].values[0], single);

    // A single-value query answers the first entry; drawing uses the last.
    const auto& layers = material->getLayers();
    ASSERT_EQ(layers.size(), 2u);
    // The uniform handles are looked up for the material and its second layer together, so the
    // queries below concern shininess_1. With 33.3 in the channel, get answers 33.3 and getInForce
    // about 0.333.
    const VxMaterialLayerUniform& fresnelUniforms = *VxMaterialLayerUniform::get(material, layers[1]);
    EXPECT_EQ(material->get(fresnelUniforms.shininess)->elementAsDouble(0), s);
    EXPECT_EQ(material->getInForce(fresnelUniforms.shininess)->elementAsDouble(0), single);

    auto* diffuse = dynamic_cast<DiffuseMaterialLayer*>(layers[0].get());
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->getID(), 0);
    EXPECT_EQ(diffuse->getBlendMode(), 2);
    EXPECT_EQ(diffuse->getColorOperator(), DiffuseMaterialLayer::ColorOperator::OverDiffuseColor);
    auto* fresnel = dynamic_cast<FresnelLayer*>(layers[1].get());
    ASSERT_NE(fresnel, nullptr);
    EXPECT_EQ(fresnel->getID(), 1);
    EXPECT_EQ(fresnel->getSourceID(), 1);
    EXPECT_TRUE(material->isOpaque(nullptr))
        << "the diffuse colour (alpha 1) is opaque; a coat of face 0.1 and edge 0.2 over it does not change that";
}

TEST(QVSolid, BareSolidThrowsAfterItsMaterial)
{
    std::unique_ptr<QVSolid> node(make<QVSolid>(kSolidClass, "Solid"));
    Build b;
    // Written as try and catch rather than with a throw macro because the message is inspected as
    // well. An exception of another type is not caught here and fails the test through the
    // framework.
    try {
        node->buildRenderGraph(b.params, b.builder, b.state);
        FAIL() << "a bare solid has no geometry";
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("subclass must implement"), std::string::npos);
    }
    const auto added = b.added(0);
    // The exception does not roll the graph back: the material added before it stays in the
    // insertion group, alone.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(dynamic_cast<VxLayeredMaterial*>(added[0].get()), nullptr);
}

TEST(QVSolid, BoundsAreTheLocalVolumeAndIgnoreEffects)
{
    std::unique_ptr<QVSphere> node(make<QVSphere>(kSphereClass, "Ball"));
    // Three different sizes, so that a swapped axis would show. Size acts as half an extent here:
    // x 30 spans -30 to 30, a width of 60, and y 20 spans -20 to 20, a height of 40. The z size of
    // 10 does not appear in the rectangle.
    node->getSizeChannel().setValue(kCMTimeZero, 30, 20, 10);
    QVRenderState state;
    KWRect<double> bounds;
    node->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(-30, -20, 60, 40));
    KWRect<double> withEffects;
    node->getImageBoundsWithEffectsAndCrop(&withEffects, state);
    EXPECT_EQ(withEffects, bounds);
}

TEST(QVSolid, ABareSolidHasNoVolumeAndItsBoundsAreEmpty)
{
    // A bare solid is made by its own factory (a project may name it) but has
    // no geometry: its volume comes back empty instead of asking its bounds,
    // which ask its volume again.
    std::unique_ptr<QVSolid> node(make<QVSolid>(kSolidClass, "Solid"));
    QVRenderState state;
    // Starts from a rectangle that is not the expected answer, so a call that returned without
    // writing its result would fail the next check.
    KWRect<double> bounds(5, 5, 5, 5);
    node->getOriginalBounds(bounds, state);
    // The empty result is a particular rectangle with negative width and height, not zeros. The
    // queries below have to give this same rectangle.
    EXPECT_EQ(bounds, KWRect<double>(1, 1, -2, -2));
    KWRect<double> withEffects;
    node->getImageBoundsWithEffectsAndCrop(&withEffects, state);
    EXPECT_EQ(withEffects, bounds);
    KWRect<double> plain;
    node->getBounds(&plain, state);
    EXPECT_EQ(plain, bounds);
}

// --- Geometry ----------------------------------------------------------------------------------

/// The geometry group a node added (the second object) and its mesh.
struct Geometry {
    // Both pointers stay null when the node did not add the expected pair of objects, so callers
    // assert on them before use.
    KWPtr<VxGroup> group;
    KWPtr<VxPolyMesh> mesh;
};

// Builds the node and picks out what that one build added. The child count is taken first, which
// lets the same Build be used for several nodes or repeated builds, as the sphere test does.
Geometry geometryOf(QVElement& node, Build& b)
{
    const std::size_t before = static_cast<std::size_t>(b.builder.getCurrentInsertionGroup()->children().count());
    node.buildRenderGraph(b.params, b.builder, b.state);
    const auto added = b.added(before);
    Geometry g;
    // Any count but two, such as a build that added nothing, returns the empty result instead of
    // indexing past the end.
    if (added.size() != 2)
        return g;
    if (auto* group = dynamic_cast<VxGroup*>(added[1].get()))
        g.group = KWPtr<VxGroup>(group);
    // The mesh is reported when it is the group's sole child. A group with more children gives a
    // group but no mesh.
    if (g.group && g.group->children().count() == 1)
        if (auto* mesh = dynamic_cast<VxPolyMesh*>(g.group->children()[0].get()))
            g.mesh = KWPtr<VxPolyMesh>(mesh);
    return g;
}

TEST(QVPolyhedron, SidesPickTheSharedMesh)
{
    struct Case {
        int index;
        int faces;
        std::uint32_t triangles;
    };
    // A face with n corners is cut into n - 2 triangles, which gives the last column: 6 squares
    // make 6 · 2 = 12 and 12 pentagons make 12 · 3 = 36, while the solids with triangular faces
    // keep their face count.
    const Case cases[] = {{0, 4, 4}, {1, 6, 12}, {2, 8, 8}, {3, 12, 36}, {4, 20, 20}};
    for (const Case& c : cases) {
        std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "P"));
        node->getSidesChannel().setValue(kCMTimeZero, c.index);
        Build b;
        const Geometry g = geometryOf(*node, b);
        ASSERT_TRUE(g.mesh) << c.index;
        // Compares addresses, not contents: the node must place the very mesh the cache returns,
        // and an equal copy would fail.
        EXPECT_EQ(g.mesh.get(), VxPolyMesh::polyhedron(c.faces).get()) << c.index;
        EXPECT_EQ(g.mesh->numTriangles(), c.triangles) << c.index;
    }
}

TEST(QVPolyhedron, SizeScalesOnlyTheMeshInItsOwnAxes)
{
    struct Case {
        double x, y, z;
        const char* what;
    };
    // The middle row uses three different sizes, so axes that were mixed up would show. The zero
    // row checks that a flattened axis still produces a group with the plain product as its
    // transform.
    const Case cases[] = {{1, 1, 1, "unit size leaves the element transform"},
                          {200, 100, 50, "scaled"},
                          {0, 100, 100, "a zero size flattens the axis"}};
    for (const Case& c : cases) {
        std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "P"));
        node->getPositionChannel().setPosition(kCMTimeZero, 10, 20, 30);
        // The quarter turn makes the order of multiplication visible. Without a rotation the upper
        // 3x3 part would be the same whichever side the scale stood on.
        node->getRotationChannel().getZ().setValue(kCMTimeZero, M_PI / 2);
        node->getSizeChannel().setValue(kCMTimeZero, c.x, c.y, c.z);
        Build b;
        const Geometry g = geometryOf(*node, b);
        ASSERT_TRUE(g.group) << c.what;
        Matrix element;
        QVRenderState local(b.params.getRenderState());
        // The expected matrix is built from the element's own transform, without anything a parent
        // would contribute.
        local.localTransformOnly = 1;
        node->getTransformMatrix(&element, local);
        // Three diagonal entries are set below; the remaining ones rely on a default-constructed
        // matrix being the identity.
        Matrix scale;
        scale(0, 0) = c.x;
        scale(1, 1) = c.y;
        scale(2, 2) = c.z;
        // With the scale on the right, mesh points are scaled before the element turns and moves
        // them. The translation column of the product is that of the element, so the position (10,
        // 20, 30) is not multiplied by the size.
        const Matrix want = element * scale;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(g.group->transform(r, k), want(r, k), 1e-9) << c.what << " (" << r << ", " << k << ")";
    }
}

TEST(QVSolid, ShadowsReachASolidFromALightThatCastsThemWhenItsSwitchesSaySo)
{
    // The material receives shadows, and the geometry group casts them
    // (its per-instance casts-shadows flag), only when shadows are shown
    // and the builder's lights hold a directional, point or spot light
    // casting them; then the solid's own Receives and Casts switches say.
    enum Lights { kNone, kAmbientOnly, kSpotWithoutShadows, kSpot, kPoint };
    struct Case {
        Lights lights;
        bool shown, cast, receive;
        // wantReceive is compared with the material's useShadows and wantCast with the group's
        // flag1, so each row checks both objects.
        bool wantReceive, wantCast;
        const char* what;
    };
    // The last two rows turn off one switch each and expect opposite results, which would expose
    // the Casts and Receives switches being swapped.
    const Case cases[] = {
        {kNone, true, true, true, false, false, "no lights"},
        {kAmbientOnly, true, true, true, false, false, "an ambient light casts nothing"},
        {kSpotWithoutShadows, true, true, true, false, false, "a spot with its shadows off"},
        {kSpot, true, true, true, true, true, "a shadow-casting spot"},
        {kPoint, true, true, true, true, true, "a shadow-casting point light"},
        {kSpot, false, true, true, false, false, "shadows not shown"},
        {kSpot, true, false, true, true, false, "the solid casts none"},
        {kSpot, true, true, false, false, true, "the solid receives none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "Cube"));
        auto* shadows = dynamic_cast<QVFolderElementShadows*>(&node->getElementShadowsFolder());
        ASSERT_NE(shadows, nullptr);
        shadows->cast().setValue(kCMTimeZero, c.cast);
        shadows->receive().setValue(kCMTimeZero, c.receive);
        Build b;
        b.params.setShowShadows(c.shown);
        VxLightSet lights;
        // Without a light the set stays empty, but it is still handed to the builder below, so the
        // first row tests an empty set.
        if (c.lights != kNone) {
            VxLight light;
            // kSpotWithoutShadows falls through to the spot type; it differs from kSpot in the
            // flag set next.
            light.type = c.lights == kAmbientOnly ? VxLight::kAmbient
                         : c.lights == kPoint     ? VxLight::kPoint
                                                  : VxLight::kSpot;
            // The ambient light also gets castsShadows set to true. Its row therefore proves that
            // the light's type rules it out, not the flag.
            light.castsShadows = c.lights != kSpotWithoutShadows;
            lights.add(light);
        }
        // The lights must be in the builder before the build, since the shadow flags are read from
        // the finished objects right after it.
        b.builder.setLights(lights);
        node->buildRenderGraph(b.params, b.builder, b.state);
        const auto added = b.added(0);
        ASSERT_EQ(added.size(), 2u);
        auto* material = dynamic_cast<VxLayeredMaterial*>(added[0].get());
        auto* group = dynamic_cast<VxGroup*>(added[1].get());
        ASSERT_TRUE(material && group);
        EXPECT_EQ(material->useShadows, c.wantReceive);
        EXPECT_EQ(group->getAttributesPerRenderInstance().flag1, c.wantCast);
        EXPECT_FALSE(group->getAttributesPerRenderInstance().flag0) << "the inherited attributes stay in force";
    }
}

TEST(QVSolid, OpacityBecomesTheMaterialsAlpha)
{
    for (double opacity : {1.0, 0.4, 0.0}) {
        SCOPED_TRACE(opacity);
        std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "Cube"));
        node->getOpacityChannel().setValue(kCMTimeZero, opacity);
        Build b;
        node->buildRenderGraph(b.params, b.builder, b.state);
        const auto added = b.added(0);
        // A fully transparent solid may add its usual two objects or nothing at all. Both are
        // accepted, and when there is nothing the remaining checks have no material to look at.
        if (opacity == 0.0) {
            EXPECT_TRUE(added.size() == 2u || added.empty());
            if (added.empty())
                continue;
        }
        ASSERT_EQ(added.size(), 2u);
        auto* material = dynamic_cast<VxLayeredMaterial*>(added[0].get());
        ASSERT_NE(material, nullptr);
        // Comparing the product of the three factors leaves open which of them carries the
        // opacity.
        const VxMaterialAlpha alpha = material->getAlpha();
        EXPECT_DOUBLE_EQ(alpha.first * alpha.second * alpha.third, opacity);
        // The drawn value is the last global-alpha entry; an opaque solid
        // keeps the one entry of 1.
        int entries = 0;
        // Starts outside the range of an opacity, so a list without a globalAlpha entry cannot
        // pass the comparison by chance.
        double last = -1;
        for (const Entry& e : uniformList(*material))
            if (e.uniform == "globalAlpha") {
                ++entries;
                last = e.values.at(0);
            }
        // An opacity below 1 appends a second entry instead of replacing the first: 0.4 gives two
        // entries, the last being 0.4.
        EXPECT_EQ(entries, opacity < 1.0 ? 2 : 1);
        EXPECT_DOUBLE_EQ(last, opacity);
    }
}

TEST(QVPolyhedron, SidesOutsideTheListAddNothing)
{
    // The list has items 0 to 4, so 5 is the first index past its end. 4294967295 is the largest
    // unsigned 32-bit value and would turn into -1 if it were forced into a signed 32-bit integer.
    for (double index : {5.0, 7.0, 4294967295.0}) {
        std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "Broken"));
        node->getSidesChannel().setValue(kCMTimeZero, index);
        Build b;
        // Uses up one order as a marker. If the build takes none, the next call returns exactly
        // one more than this.
        const int order = b.builder.getAndIncrementCompositeOrder();
        // Capturing has to start before the build and end right after it, so that the log holds
        // what this build wrote and nothing else.
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(node->buildRenderGraph(b.params, b.builder, b.state)) << index;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(b.added(0).empty()) << "neither material nor geometry for " << index;
        EXPECT_EQ(b.builder.getAndIncrementCompositeOrder(), order + 1) << "no composite order taken";
        // One newline means one message for each failed build, and the check below wants the
        // node's name in it so that a user can find the element.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("Broken"), std::string::npos) << log;
    }
}

TEST(QVSphere, DefaultIsTheUnitSphereScaledToOneHundred)
{
    std::unique_ptr<QVSphere> node(make<QVSphere>(kSphereClass, "Ball"));
    // Both builds of this test go into the same Build; geometryOf skips the objects left by the
    // first one.
    Build b;
    const Geometry g = geometryOf(*node, b);
    ASSERT_TRUE(g.mesh);
    EXPECT_EQ(g.mesh.get(),
              VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1), KWVector3<double>(1, 1, 1), 100).get());
    // Works out to 9900 points and pins the tessellation that goes with the argument 100 above.
    EXPECT_EQ(g.mesh->numPoints(), 98u * 101u + 2u);
    // Exact comparison works because the node is not rotated: the diagonal holds the default size
    // unchanged, which turns the mesh of radius 1 into a sphere of 100 units.
    EXPECT_EQ(g.group->transform(0, 0), 100);
    EXPECT_EQ(g.group->transform(1, 1), 100);
    EXPECT_EQ(g.group->transform(2, 2), 100);
    // Another shape is another cached mesh.
    node->getShapeChannel().setValue(kCMTimeZero, 0.5, 2, 1);
    // `g` still holds the first mesh, so the last check compares two meshes that exist at the same
    // time and not an address that was used again.
    const Geometry h = geometryOf(*node, b);
    ASSERT_TRUE(h.mesh);
    EXPECT_EQ(h.mesh.get(),
              VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1), KWVector3<double>(0.5, 2, 1), 100).get());
    EXPECT_NE(h.mesh.get(), g.mesh.get());
}

// --- Builds at once ------------------------------------------------------------------------------
//
// Frames built at once (`plexa render --jobs`) place the same cached meshes.
// No build writes them: each build's own geometry group carries the mesh's
// place in its composite order.
//
// The second build starts once the first has placed its mesh, told only by
// a relaxed flag, which orders nothing: neither build's accesses happen
// before the other's, so the thread sanitizer reports any write by one to
// what the other touches, however the threads are scheduled. The first
// thread does nothing more until the second is done, and both builds are
// looked at and dropped on the main thread after both threads have ended.

/// What one build placed: the dump of its world and, for each object in the
/// insertion group the solid went into, its composite order and, for a
/// group, the object it holds.
struct Placed {
    std::string dump;
    std::vector<std::int32_t> orders;
    // Raw pointers used for identity. They own nothing, so they are meaningful while the build or
    // the cached mesh they came from is alive.
    std::vector<const VxSceneObject*> held;
};

// Reads a finished build without changing it. In the threaded test it is called after both joins,
// so these reads are ordered after the writes of either thread.
Placed placedBy(const Build& b)
{
    Placed placed{b.builder.dump(), {}, {}};
    const auto& children = b.builder.getCurrentInsertionGroup()->children();
    for (int i = 0; i < children.count(); ++i) {
        placed.orders.push_back(children[i]->compositeOrder);
        const auto* group = dynamic_cast<const VxGroup*>(children[i].get());
        // The material is not a group and gives null, so a normal build yields null followed by
        // the mesh. A group holding anything but one object also gives null.
        placed.held.push_back(group && group->numChildren() == 1 ? group->child(0).get() : nullptr);
    }
    return placed;
}

TEST(QVSolidBuilds, TwoBuildsAtOncePlaceTheSharedMeshWithoutWritingIt)
{
    // Not just the mesh but the node itself is shared: both threads build from the same object, so
    // a write to the node during a build would be reported as well.
    std::unique_ptr<QVPolyhedron> cube(make<QVPolyhedron>(kPolyhedronClass, "Cube"));
    std::unique_ptr<QVSphere> ball(make<QVSphere>(kSphereClass, "Ball"));
    struct Case {
        const char* what;
        QVElement* node;
        KWPtr<VxPolyMesh> mesh;
    };
    const Case cases[] = {
        {"a cube", cube.get(), VxPolyMesh::polyhedron(6)},
        {"a sphere", ball.get(),
         VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1), KWVector3<double>(1, 1, 1), 100)},
    };
    // Groups the builder makes for itself dump as "auto".
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.mesh->sharedBetweenBuilds);
        // One build alone first: what both must match.
        Build alone;
        c.node->buildRenderGraph(alone.params, alone.builder, alone.state);
        const Placed want = placedBy(alone);
        ASSERT_EQ(want.held.size(), 2u) << "the material, then the geometry group";
        EXPECT_EQ(want.held[1], c.mesh.get());
        EXPECT_LT(want.orders[0], want.orders[1]);
        // The dump prints a marker in place of a composite order for the shared mesh, so the text
        // does not depend on the order stored in the mesh.
        EXPECT_NE(want.dump.find("co=shared"), std::string::npos) << want.dump;
        // Taken after the build that ran alone, and compared again once both threads have ended.
        const std::int32_t order = c.mesh->compositeOrder;

        // Created on the main thread and declared ahead of the threads, which capture them by
        // reference; both joins happen before they go out of scope.
        std::unique_ptr<Build> builds[2] = {std::make_unique<Build>(), std::make_unique<Build>()};
        std::atomic<bool> placedFirst{false};
        std::atomic<bool> placedSecond{false};
        // Yields while spinning so the other thread can run on a single core. Acquire loads paired
        // with release stores would order the first build before the second and hide the very
        // writes the test looks for.
        const auto waitFor = [](const std::atomic<bool>& flag) {
            while (!flag.load(std::memory_order_relaxed))
                std::this_thread::yield();
        };
        std::thread first([&] {
            c.node->buildRenderGraph(builds[0]->params, builds[0]->builder, builds[0]->state);
            placedFirst.store(true, std::memory_order_relaxed);
            waitFor(placedSecond);
        });
        std::thread second([&] {
            waitFor(placedFirst);
            c.node->buildRenderGraph(builds[1]->params, builds[1]->builder, builds[1]->state);
            placedSecond.store(true, std::memory_order_relaxed);
        });
        // The joins order everything both threads did before the reads below, which the relaxed
        // flags do not.
        first.join();
        second.join();

        for (const std::unique_ptr<Build>& b : builds) {
            const Placed got = placedBy(*b);
            EXPECT_EQ(got.dump, want.dump);
            // The orders must equal those of the lone build, so neither builder's numbering was
            // moved on by the other.
            EXPECT_EQ(got.orders, want.orders);
            EXPECT_EQ(got.held, want.held) << "the very same mesh";
        }
        EXPECT_EQ(c.mesh->compositeOrder, order) << "no build wrote the shared mesh";
    }
}

TEST(QVSolidBuilds, ACopyOfASharedMeshIsItsOwnAndTakesItsOrder)
{
    const KWPtr<VxPolyMesh> shared = VxPolyMesh::polyhedron(4);
    ASSERT_TRUE(shared->sharedBetweenBuilds);
    // Copying the contents must not copy the sharing mark: an unshared mesh belongs to one graph
    // and has its own composite order written into it.
    KWPtr<VxPolyMesh> copy(new VxPolyMesh(*shared));
    EXPECT_FALSE(copy->sharedBetweenBuilds);
    Build b;
    const std::int32_t before = shared->compositeOrder;
    // On a fresh builder the shared mesh is given order 1 without having it written into the
    // object. The counter still moves on, so the copy added next receives 2.
    b.builder.add2d(KWPtr<VxSceneObject>(shared));
    b.builder.add2d(KWPtr<VxSceneObject>(copy));
    EXPECT_EQ(shared->compositeOrder, before);
    EXPECT_EQ(copy->compositeOrder, 2) << "the shared mesh used up order 1";
    // The cast selects the base class's assignment operator, which is another way the mark could
    // be carried over besides the copy constructor.
    static_cast<VxSceneObject&>(*copy) = *shared;
    EXPECT_FALSE(copy->sharedBetweenBuilds) << "assignment does not hand the mark on";
}

// --- Drawn ---------------------------------------------------------------------------------------
//
// Until the solid renderer draws 3D partitions, the mesh a solid hands over
// is drawn here as the builder left it: under the geometry group's transform
// (element transform times size) through an orthographic view of ±160 units,
// in the in-force colour of the material's diffuse layer, lit by one light
// from the upper left front. The pictures are compared with golden images
// (support/GoldenImage.h); PLEXA_UPDATE_GOLDEN=1 writes them again.

constexpr int kView = 128;

// SetUp links one small lighting program, draw renders a node with it into an offscreen target and
// returns the pixels, at reads a pixel for the spot checks, and compareGolden compares the whole
// picture.
class QVSolidDrawn : public plexa::test::GLContextTest {
protected:
    unsigned program = 0;

    // A failed compile is recorded with the shader's source but still returns the shader. The link
    // check in SetUp is what stops the test.
    unsigned compile(Rasterine::GL& gl, unsigned type, const char* text)
    {
        const unsigned shader = gl.createShader(type);
        gl.shaderSource(shader, 1, &text, nullptr);
        gl.compileShader(shader);
        int ok = 0;
        gl.getShaderiv(shader, GLe::kCompileStatus, &ok);
        EXPECT_EQ(ok, 1) << text;
        return shader;
    }

    void SetUp() override
    {
        // Has to come first, since the GL calls below need the context that the base class sets
        // up.
        GLContextTest::SetUp();
        Rasterine::GL gl;
        program = gl.createProgram();
        // ftransform and gl_NormalMatrix read the fixed-function matrices, which is why draw loads
        // projection and modelview through the matrix stack and not through uniforms.
        gl.attachShader(program, compile(gl, GLe::kVertexShader,
                                         "#version 120\nvarying vec3 n;\n"
                                         "void main() { n = gl_NormalMatrix * gl_Normal; gl_Position = ftransform(); }\n"));
        // The light direction is fixed in eye space: left, up and towards the viewer. Brightness
        // runs from 0.25 for a surface turned away to 1.0 for one facing the light. Alpha is
        // written as 1 for each covered pixel, so alpha alone tells covered from empty.
        gl.attachShader(program, compile(gl, GLe::kFragmentShader,
                                         "#version 120\nvarying vec3 n;\nuniform vec4 color;\n"
                                         "void main() { vec3 l = normalize(vec3(-0.4, 0.5, 1.0));\n"
                                         "  float k = 0.25 + 0.75 * max(dot(normalize(n), l), 0.0);\n"
                                         "  gl_FragColor = vec4(color.rgb * k, 1.0); }\n"));
        gl.linkProgram(program);
        int linked = 0;
        gl.getProgramiv(program, GLe::kLinkStatus, &linked);
        ASSERT_EQ(linked, 1);
    }

    /// The node's graph, drawn; RGBA bytes, bottom row first.
    std::vector<unsigned char> draw(QVElement& node)
    {
        Build b;
        const Geometry g = geometryOf(node, b);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and an empty vector returned, which the callers assert on.
        EXPECT_TRUE(g.mesh);
        if (!g.mesh)
            return {};
        // Indexing is fine at this point: geometryOf finds a mesh when the build added exactly two
        // objects, and the material is the first.
        const auto* material = dynamic_cast<const VxLayeredMaterial*>(b.added(0)[0].get());
        const Tintwork::Value* color = material->getInForce(VxMaterialLayerUniform::forID(0).color);

        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, kView, kView);
        target.bind(gl);
        // Clearing alpha to 0 leaves untouched pixels distinguishable from drawn ones, whose alpha
        // is 1.
        gl.clearColor(0, 0, 0, 0);
        gl.clearDepth(1.0);
        gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
        // The far side of a closed solid is drawn as well; the depth test keeps the nearer surface
        // whatever the triangle order.
        gl.enable(GLe::kDepthTest);
        gl.matrixMode(GLe::kProjection);
        gl.loadIdentity();
        // 320 units across 128 pixels is 0.4 pixels for each unit, so 100 units cover 40 pixels.
        // The pixel positions in the tests below follow from this and from kView.
        gl.ortho(-160, 160, -160, 160, -1000, 1000);
        gl.matrixMode(GLe::kModelview);
        gl.loadIdentity();
        double columns[16];
        // GL expects column-major order, so entry (r, c) goes to 4c + r: the x translation at (0,
        // 3) lands in element 12.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                columns[4 * c + r] = g.group->transform(r, c);
        gl.multMatrixd(columns);
        gl.useProgram(program);
        gl.uniform4f(gl.getUniformLocation(program, "color"), static_cast<float>(color->elementAsDouble(0)),
                     static_cast<float>(color->elementAsDouble(1)), static_cast<float>(color->elementAsDouble(2)),
                     static_cast<float>(color->elementAsDouble(3)));
        VxContext context;
        context.transform = g.group->transform;
        g.mesh->draw(context);
        gl.useProgram(0);
        gl.disable(GLe::kDepthTest);
        const std::vector<float> pixels = target.readRGBA(gl);
        Rasterine::Framebuffer::unbind(gl);
        // GL holds an error until it is asked for, so a single query at the end covers the calls
        // above.
        EXPECT_EQ(gl.getError(), 0u);
        std::vector<unsigned char> bytes(pixels.size());
        // Clamping comes before the conversion because a value outside 0 to 255 would not survive
        // the cast to a byte. Rounding takes 0.5 to 127.5 and then to 128.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(pixels[i], 0.0f, 1.0f) * 255.0f));
        return bytes;
    }

    static const unsigned char* at(const std::vector<unsigned char>& p, int x, int y)
    {
        // y counts from the bottom row, as GL returns it. Pixel (64, 64) starts at byte (64 · 128
        // + 64) · 4 = 33024. Coordinates are not checked, so they must lie in 0 to 127.
        return &p[(static_cast<std::size_t>(y) * kView + static_cast<std::size_t>(x)) * 4];
    }

    static void compareGolden(const std::vector<unsigned char>& got, const std::string& name)
    {
        // 128 · 128 · 4 = 65536 bytes. The row copies below read that many, so an empty or short
        // picture has to stop here.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kView * kView * 4));
        const std::string path =
            std::string(PLEXA_TEST_DATA_DIR "/Talvex/CompositorObject/golden/").append(name).append(".png");
        KWBitmap image(kView, kView, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        // Turns the picture over: row 0 of the bitmap is taken from GL row 127. Copying row by row
        // through getRowAddress also works if the bitmap pads its rows.
        for (int y = 0; y < kView; ++y)
            std::copy_n(&got[static_cast<std::size_t>(kView - 1 - y) * kView * 4], kView * 4,
                        image.getRowAddress(y));
        plexa::test::expectGoldenImage(image, path, name);
    }
};

TEST_F(QVSolidDrawn, PolyhedronTurnedToShowThreeFaces)
{
    std::unique_ptr<QVPolyhedron> node(make<QVPolyhedron>(kPolyhedronClass, "Cube"));
    // The rotation channels take radians, hence the conversion from degrees.
    node->getRotationChannel().getX().setValue(kCMTimeZero, 30 * M_PI / 180);
    node->getRotationChannel().getY().setValue(kCMTimeZero, 45 * M_PI / 180);
    const std::vector<unsigned char> p = draw(*node);
    ASSERT_FALSE(p.empty());
    // The middle is covered in the solid's blue, the corners are empty.
    EXPECT_EQ(at(p, 64, 64)[3], 255);
    // Shading multiplies red, green and blue by the same factor, so blue stays above red at any
    // brightness.
    EXPECT_GT(at(p, 64, 64)[2], at(p, 64, 64)[0]);
    EXPECT_EQ(at(p, 2, 2)[3], 0);
    EXPECT_EQ(at(p, 125, 125)[3], 0);
    compareGolden(p, "polyhedron");

    // Size (200, 100, 50) stretches the mesh along the node's own axes.
    std::unique_ptr<QVPolyhedron> flat(make<QVPolyhedron>(kPolyhedronClass, "Slab"));
    // The slab is not rotated, so its edges run along the picture's axes and its half extents can
    // be read off directly in pixels.
    flat->getSizeChannel().setValue(kCMTimeZero, 200, 100, 50);
    const std::vector<unsigned char> q = draw(*flat);
    ASSERT_FALSE(q.empty());
    // Half extents 200·0.577 = 115 and 100·0.577 = 58 units: 46 and 23 pixels.
    EXPECT_EQ(at(q, 64 + 44, 64)[3], 255);
    // The samples sit two pixels either side of the edge, 44 and 48 around 46, which leaves room
    // for rasterisation at the border.
    EXPECT_EQ(at(q, 64 + 48, 64)[3], 0);
    EXPECT_EQ(at(q, 64, 64 + 21)[3], 255);
    // The same two-pixel margin vertically: 21 is inside and 25 outside an edge at 23.
    EXPECT_EQ(at(q, 64, 64 + 25)[3], 0);
}

TEST_F(QVSolidDrawn, SphereOfRadiusOneHundred)
{
    std::unique_ptr<QVSphere> node(make<QVSphere>(kSphereClass, "Ball"));
    const std::vector<unsigned char> p = draw(*node);
    ASSERT_FALSE(p.empty());
    // Radius 100 units is 40 pixels around the middle.
    for (const auto& [dx, dy] : {std::pair{37, 0}, std::pair{-37, 0}, std::pair{0, 37}, std::pair{0, -37}})
        EXPECT_EQ(at(p, 64 + dx, 64 + dy)[3], 255) << dx << ", " << dy;
    // 43 lies just past the radius of 40. The point (30, 30) is about 42.4 pixels from the middle,
    // outside the circle but inside its bounding square, so a box-shaped outline would fail here.
    for (const auto& [dx, dy] : {std::pair{43, 0}, std::pair{-43, 0}, std::pair{0, 43}, std::pair{30, 30}})
        EXPECT_EQ(at(p, 64 + dx, 64 + dy)[3], 0) << dx << ", " << dy;
    // Lit from the upper left: brighter there than at the lower right.
    EXPECT_GT(at(p, 64 - 15, 64 + 15)[2], at(p, 64 + 25, 64 - 25)[2]);
    compareGolden(p, "sphere");
}

} // namespace
