// Where the solid scene of 3D text puts things: each glyph's solid at the
// glyph's own transform, shifted for vertical text by what its texture box
// and image box tell; and the lights and glyphs of a layer built for a
// precomposition camera (an image of the layer on its own, as clones and
// image wells ask for it) in the layer's own space; and what of a layer's
// object identifier reaches its solids.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSolid.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace txsolidscenespaces_test {

using Matrix = KWMatrix44Tmpl<double>;

class TXTextLayoutSolidSceneSpacesTest : public txtest::TextLayerFixture {
protected:
    static std::unique_ptr<TXTextLayout> solidLayer(const char16_t* text, int direction)
    {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(text, "NimbusSans-Bold", 72.0);
        layer->getDirectionChannel().setInitialValue(direction);
        layer->didToggleIs3D(true, false);
        QV3DExtrusionProperties& extrusion = layer->getStyleList().front()->getExtrusionProperties();
        extrusion.getDepthChannel().setInitialValue(10.0);
        extrusion.getDirectionChannel().setInitialValue(0); // back from the face: no shift along z
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    static QVRenderParams renderParams()
    {
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.setShowLighting(true);
        params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
        return params;
    }
};

/// The solids the builder's 3D pass holds: the scene of the solid renderer
/// below the geode that shows it.
const VxSceneObject* solids(const VxGraphBuilder& builder)
{
    const KWPtr<VxGeode>& geode = builder.get3dGeode();
    if (!geode)
        return nullptr;
    const KWPtr<VxImageSource> image = geode->texture();
    const auto* renderer = dynamic_cast<const VxRendererBase*>(image.get());
    return renderer ? renderer->getScene().get() : nullptr;
}

/// Each glyph's group (the groups that carry a placement) by glyph
/// identifier, with its own transform.
std::map<std::uint32_t, Matrix> glyphGroups(const VxSceneObject* scene)
{
    std::map<std::uint32_t, Matrix> out;
    for (VxSceneIterator<VxGroup, VxSceneIteratorAlways> it(const_cast<VxSceneObject*>(scene)); it; ++it)
        if (it->placementTransformSet && it->index().isSet)
            out[it->index().value] = it->transform;
    return out;
}

TEST_F(TXTextLayoutSolidSceneSpacesTest, VerticalTextMovesEachGlyphByItsTextureAndImageBoxes)
{
    struct Case {
        const char* what;
        int direction;
        bool throughTheLayersGraph;
    } cases[] = {
        {"horizontal, the solid scene alone", 0, false},
        {"vertical, the solid scene alone", 1, false},
        {"vertical, through the layer's graph", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TXTextLayout> layer = solidLayer(u"AgB", c.direction);
        const QVRenderParams params = renderParams();

        // By hand: the glyph's own transform, then in its own space
        //   x: −T.x + (B.x + B.width) − (T.x + T.width)
        //   y: −(T.y + T.height) + (B.y + B.height) + 2
        // for its texture box T and its image box A carried by the
        // texture's matrix into B (the matrix is the identity here: B = A).
        std::map<std::uint32_t, Matrix> expected;
        double largestShift = 0.0;
        for (const std::shared_ptr<TXTextObject>& glyph : layer->getTextObjects()) {
            Matrix m;
            glyph->getTransformMatrix(m, params, true, false, 0.0, 0.0, nullptr);
            if (c.direction != 0) {
                Matrix textureMatrix;
                const KWRect<double> T = glyph->getTextureBounds(params, false, 0.0, textureMatrix, false, false);
                const KWRect<double> A = glyph->getImageBounds(params.getRenderState());
                ASSERT_TRUE(textureMatrix.isIdentity());
                const double dx = -T.x + (A.x + A.width) - (T.x + T.width);
                const double dy = -(T.y + T.height) + (A.y + A.height) + 2.0;
                for (int r = 0; r < 4; ++r)
                    m(r, 3) += m(r, 0) * dx + m(r, 1) * dy;
                largestShift = std::max({largestShift, std::abs(dx), std::abs(dy)});
            }
            expected[glyph->getID()] = m;
        }
        if (c.direction != 0) {
            // The boxes differ enough for a glyph left where it was to show.
            ASSERT_GT(largestShift, 0.5);
        }

        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> root(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(root, antialiasing);
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        if (c.throughTheLayersGraph)
            layer->makeRenderGraphOfElements(params, builder, state, false);
        else
            layer->buildSolidScene(params, &builder, state);
        const std::map<std::uint32_t, Matrix> built = glyphGroups(solids(builder));
        ASSERT_EQ(built.size(), expected.size());
        for (const auto& [id, want] : expected) {
            SCOPED_TRACE("glyph " + std::to_string(id));
            ASSERT_EQ(built.count(id), 1u);
            const Matrix& got = built.at(id);
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    EXPECT_NEAR(got(r, col), want(r, col), 1e-9) << r << ", " << col;
            // The coplanar fix-up nudges each solid by a few hundredths at
            // this depth.
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(got(r, 3), want(r, 3), 0.1) << "row " << r;
        }
    }
}

/// The scene's lights that the tests hand the layer: a shadow-casting spot
/// light in front, above and to the left, shining along z.
VxLight sceneSpot()
{
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.castsShadows = true;
    spot.position = KWVector3<double>(-200.0, 200.0, 700.0);
    spot.direction = KWVector3<double>(0.0, 0.0, 1.0);
    return spot;
}

/// The layer at (−110, 60, 0) turned 30° about y, with a glow (which
/// precomposes it) or without.
void placeAndDress(TXTextLayout& layer, bool glow)
{
    layer.setTranslation(-110.0, 60.0, 0.0, kCMTimeZero);
    layer.setRotation(0.0, M_PI / 6.0, 0.0, kCMTimeZero);
    if (glow)
        layer.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true);
}

/// The spot lights in the solids' scene.
std::vector<VxLight> spotsIn(const VxSceneObject* scene)
{
    std::vector<VxLight> out;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(const_cast<VxSceneObject*>(scene)); it; ++it)
        if (it->type == VxLight::kSpot)
            out.push_back(*it);
    return out;
}

void expectLight(const VxLight& got, const KWVector3<double>& position, const KWVector3<double>& direction)
{
    EXPECT_NEAR(got.position.x, position.x, 1e-6);
    EXPECT_NEAR(got.position.y, position.y, 1e-6);
    EXPECT_NEAR(got.position.z, position.z, 1e-6);
    EXPECT_NEAR(got.direction.x, direction.x, 1e-9);
    EXPECT_NEAR(got.direction.y, direction.y, 1e-9);
    EXPECT_NEAR(got.direction.z, direction.z, 1e-9);
}

TEST_F(TXTextLayoutSolidSceneSpacesTest, LightsTheBuilderHoldsFromAboveArePassedOnUnchanged)
{
    // A precomposed layer built in its own space: the scene's lights would
    // be moved into that space, but lights that whatever holds the layer
    // chose for the builder are that holder's, in the space it built them
    // for.
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB", 0);
    placeAndDress(*layer, true);
    ASSERT_TRUE(layer->isPrecomposed(kCMTimeZero));
    QVRenderParams params = renderParams();
    params.setShowShadows(true);
    VxGraphBuilder::reserveAutomaticCompositeOrders();
    KWPtr<VxGroup> root(new VxGroup());
    VxAASettings antialiasing;
    VxGraphBuilder builder(root, antialiasing);
    VxLight chosen = sceneSpot();
    chosen.position = KWVector3<double>(30.0, -40.0, 500.0);
    chosen.direction = KWVector3<double>(0.6, 0.0, 0.8);
    VxLightSet above;
    above.add(chosen);
    builder.setLights(above);
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    state.shadowLights.add(sceneSpot());
    layer->buildSolidScene(params, &builder, state);

    const std::vector<VxLight> spots = spotsIn(solids(builder));
    ASSERT_EQ(spots.size(), 1u);
    expectLight(spots[0], chosen.position, chosen.direction);
    EXPECT_TRUE(spots[0].castsShadows);
    // The builder keeps them for what follows the layer.
    ASSERT_EQ(builder.getLights().lights.size(), 1u);
    expectLight(builder.getLights().lights[0], chosen.position, chosen.direction);
}

TEST_F(TXTextLayoutSolidSceneSpacesTest, ForAPrecompositionCameraTheGlyphsAndTheLightsAreInTheLayersOwnSpace)
{
    // The image of the layer on its own that a precomposition camera sees:
    // the layer group keeps the identity, each glyph's solid stands at the
    // glyph's own transform without the layer's, and the scene's spot light
    // stands where it is relative to the layer: (−200, 200, 700) less the
    // layer's position, turned back by 30° about y.
    const KWVector3<double> position(-90.0 * std::sqrt(0.75) - 350.0, 140.0, -45.0 + 700.0 * std::sqrt(0.75));
    const KWVector3<double> direction(-0.5, 0.0, std::sqrt(0.75));
    for (bool glow : {true, false}) {
        SCOPED_TRACE(glow ? "precomposed for its glow" : "not precomposed");
        std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB", 0);
        placeAndDress(*layer, glow);
        ASSERT_EQ(layer->isPrecomposed(kCMTimeZero), glow);
        QVRenderParams params = renderParams();
        params.setShowShadows(true);

        QVRenderParams local = params;
        QVRenderState localState = params.getRenderState();
        localState.setLocalOnly(true);
        local.setState(localState);
        std::map<std::uint32_t, Matrix> expected;
        for (const std::shared_ptr<TXTextObject>& glyph : layer->getTextObjects()) {
            Matrix m;
            glyph->getTransformMatrix(m, local, true, false, 0.0, 0.0, nullptr);
            expected[glyph->getID()] = m;
        }

        VxGraphBuilder::reserveAutomaticCompositeOrders();
        QVRenderGraphState state;
        state.shadowLights.add(sceneSpot());
        const KWPtr<VxImageSource> image = layer->makeRenderImageSource(params, state, true);
        const auto* renderer = dynamic_cast<const VxRendererBase*>(image.get());
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->getCamera()) << "the precomposition camera";

        const VxSceneObject* solidScene = nullptr;
        int layerGroups = 0;
        for (VxSceneIterator<VxSceneObject, VxSceneIteratorAlways> it(renderer->getScene()); it; ++it) {
            if (auto* group = dynamic_cast<VxGroup*>(it.get()); group && group->name == "Text Layer") {
                ++layerGroups;
                EXPECT_TRUE(it.transform().isIdentity()) << "the layer group and all above it";
            }
            if (auto* geode = dynamic_cast<VxGeode*>(it.get()))
                if (const auto* inner = dynamic_cast<const VxRendererBase*>(geode->texture().get()))
                    solidScene = inner->getScene().get();
        }
        EXPECT_EQ(layerGroups, 1);
        ASSERT_NE(solidScene, nullptr);

        const std::map<std::uint32_t, Matrix> built = glyphGroups(solidScene);
        ASSERT_EQ(built.size(), expected.size());
        for (const auto& [id, want] : expected) {
            SCOPED_TRACE("glyph " + std::to_string(id));
            ASSERT_EQ(built.count(id), 1u);
            for (int r = 0; r < 3; ++r) {
                for (int col = 0; col < 3; ++col)
                    EXPECT_NEAR(built.at(id)(r, col), want(r, col), 1e-9) << r << ", " << col;
                EXPECT_NEAR(built.at(id)(r, 3), want(r, 3), 0.1) << "row " << r;
            }
        }

        const std::vector<VxLight> spots = spotsIn(solidScene);
        ASSERT_EQ(spots.size(), 1u);
        expectLight(spots[0], position, direction);
        EXPECT_TRUE(spots[0].castsShadows);
    }
}

/// Each glyph's group in a scene by glyph identifier, with the transform
/// it stands at in that scene (its own and all above it).
std::map<std::uint32_t, Matrix> placedGlyphGroups(const VxSceneObject* scene)
{
    std::map<std::uint32_t, Matrix> out;
    for (VxSceneIterator<VxGroup, VxSceneIteratorAlways> it(const_cast<VxSceneObject*>(scene)); it; ++it)
        if (it->placementTransformSet && it->index().isSet)
            out[it->index().value] = it.transform();
    return out;
}

/// The scene of the solid renderer below the first geode of a scene that
/// shows glyphs, else below the first that shows one. (Text whose glyphs
/// share one glow opens its 3D pass for the solid group first, then puts
/// the glyphs into a partition of their own that carries the glow: the
/// first partition holds only the group's lights.)
const VxSceneObject* solidsBelow(const VxSceneObject* scene)
{
    const VxSceneObject* first = nullptr;
    for (VxSceneIterator<VxGeode, VxSceneIteratorAlways> it(const_cast<VxSceneObject*>(scene)); it; ++it)
        if (const auto* inner = dynamic_cast<const VxRendererBase*>(it->texture().get())) {
            const VxSceneObject* solids = inner->getScene().get();
            if (!placedGlyphGroups(solids).empty())
                return solids;
            if (!first)
                first = solids;
        }
    return first;
}

TEST_F(TXTextLayoutSolidSceneSpacesTest, ALayerPrecomposedThroughTheScenesCameraStandsWhereTheLayerPutsIt)
{
    // The layer at (−110, 60, 0) turned 30° about y, drawn into the scene
    // or, precomposed for its glow, into an image of its own through the
    // scene's camera (or its layer group built straight into a builder that
    // holds no lights of its own): each way each glyph's solid stands once
    // at the layer's transform and the glyph's own, and the scene's spot
    // light lights it from where it stands in the world. The image comes
    // out in film space, so that nothing places it again.
    struct Built {
        std::map<std::uint32_t, Matrix> glyphs;
        std::vector<VxLight> spots;
    };
    std::map<std::uint32_t, Matrix> expected;
    struct Road {
        const char* what;
        bool glow;
        bool image; // through the layer's image, else its group straight into the builder
    };
    const Road roads[] = {
        {"drawn into the scene", false, false},
        {"precomposed for its glow, its image", true, true},
        {"precomposed for its glow, its group in a builder without lights", true, false},
    };
    std::vector<Built> built;
    // One layer for all, so that the coplanar fix-up (seeded by the layer's
    // identifier) nudges its solids alike.
    std::unique_ptr<TXTextLayout> layer = solidLayer(u"AB", 0);
    placeAndDress(*layer, false);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        layer->getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(road.glow);
        ASSERT_EQ(layer->isPrecomposed(kCMTimeZero), road.glow);
        QVRenderParams params = renderParams();
        params.setShowShadows(true);
        if (road.glow) {
            EXPECT_EQ(layer->getPrecompCameraType(params.getRenderState()), 0);
            EXPECT_TRUE(layer->doesTransformFromLocalToScreenSpace(params));
        } else {
            // The layer's transform, then the glyph's own in the layer.
            Matrix placed;
            layer->getTransformMatrix(&placed, params.getRenderState());
            ASSERT_GT(std::abs(placed(0, 3)), 100.0);
            QVRenderParams local = params;
            QVRenderState localState = params.getRenderState();
            localState.setLocalOnly(true);
            local.setState(localState);
            for (const std::shared_ptr<TXTextObject>& glyph : layer->getTextObjects()) {
                Matrix m;
                glyph->getTransformMatrix(m, local, true, false, 0.0, 0.0, nullptr);
                expected[glyph->getID()] = placed * m;
            }
        }

        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> root(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(root, antialiasing);
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        state.shadowLights.add(sceneSpot());
        const VxSceneObject* solidScene = nullptr;
        KWPtr<VxImageSource> image;
        if (road.image) {
            image = layer->makeRenderImageSource(params, state, false);
            const auto* renderer = dynamic_cast<const VxRendererBase*>(image.get());
            ASSERT_NE(renderer, nullptr);
            EXPECT_FALSE(renderer->getCamera()) << "the scene's camera";
            solidScene = solidsBelow(renderer->getScene().get());
        } else {
            layer->makeRenderGraphOfElements(params, builder, state, false);
            solidScene = solids(builder);
        }
        ASSERT_NE(solidScene, nullptr);
        built.push_back(Built{placedGlyphGroups(solidScene), spotsIn(solidScene)});
    }

    ASSERT_EQ(expected.size(), 2u);
    for (const Built& b : built) {
        ASSERT_EQ(b.glyphs.size(), expected.size());
        for (const auto& [id, want] : expected) {
            SCOPED_TRACE("glyph " + std::to_string(id));
            ASSERT_EQ(b.glyphs.count(id), 1u);
            const Matrix& got = b.glyphs.at(id);
            for (int r = 0; r < 3; ++r) {
                for (int col = 0; col < 3; ++col)
                    EXPECT_NEAR(got(r, col), want(r, col), 1e-9) << r << ", " << col;
                // The coplanar fix-up nudges each solid by a few hundredths.
                EXPECT_NEAR(got(r, 3), want(r, 3), 0.1) << "row " << r;
            }
        }
        ASSERT_EQ(b.spots.size(), 1u);
        expectLight(b.spots[0], sceneSpot().position, sceneSpot().direction);
        EXPECT_TRUE(b.spots[0].castsShadows);
    }
    // The same solids in the same places, glyph by glyph.
    for (std::size_t b = 1; b < built.size(); ++b)
        for (const auto& [id, m] : built[0].glyphs)
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col)
                    EXPECT_NEAR(built[b].glyphs.at(id)(r, col), m(r, col), 1e-9)
                        << roads[b].what << ", glyph " << id << ": " << r << ", " << col;
}

/// Every solid of the scene, in scene order, with the index it draws with:
/// its own or, unset, the nearest one set above it.
void solidIndices(const VxSceneObject* object, std::int64_t inherited, std::vector<std::int64_t>& out)
{
    if (!object)
        return;
    const std::int64_t index = object->index().isSet ? std::int64_t(object->index().value) : inherited;
    if (dynamic_cast<const VxSolid*>(object))
        out.push_back(index);
    if (const auto* group = dynamic_cast<const VxGroup*>(object))
        for (int i = 0; i < group->numChildren(); ++i)
            solidIndices(group->child(i).get(), index, out);
}

TEST_F(TXTextLayoutSolidSceneSpacesTest, TheLayersIdentifierOnlyNudgesItsGlyphsAndNeverReachesTheirMaterials)
{
    // The same text under two object identifiers: the coplanar fix-up is
    // seeded by the layer's identifier, so that two layers in one place do
    // not put their faces in one plane; nothing else may follow it.
    std::unique_ptr<TXTextLayout> first = solidLayer(u"Aa", 0);
    std::unique_ptr<TXTextLayout> second = solidLayer(u"Aa", 0);
    ASSERT_NE(first->getInstanceID(), second->getInstanceID());
    const QVRenderParams params = renderParams();
    struct Built {
        std::map<std::uint32_t, Matrix> glyphs;
        std::vector<std::int64_t> indices;
    };
    auto build = [&params](TXTextLayout& layer) {
        VxGraphBuilder::reserveAutomaticCompositeOrders();
        KWPtr<VxGroup> root(new VxGroup());
        VxAASettings antialiasing;
        VxGraphBuilder builder(root, antialiasing);
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        layer.buildSolidScene(params, &builder, state);
        Built out;
        out.glyphs = glyphGroups(solids(builder));
        solidIndices(solids(builder), -1, out.indices);
        return out;
    };
    const Built a = build(*first);
    const Built b = build(*second);

    // The solids draw with their glyph's index, not the layer's.
    ASSERT_FALSE(a.indices.empty());
    EXPECT_EQ(a.indices, b.indices);
    for (std::int64_t index : a.indices) {
        EXPECT_NE(index, std::int64_t(first->getInstanceID()));
        EXPECT_NE(index, std::int64_t(second->getInstanceID()));
    }
    // Each glyph stands in both as it is, moved apart by less than a
    // fiftieth across and a twentieth in depth (the text is 10 deep).
    ASSERT_EQ(a.glyphs.size(), 2u);
    ASSERT_EQ(b.glyphs.size(), a.glyphs.size());
    bool moved = false;
    for (const auto& [id, m] : a.glyphs) {
        SCOPED_TRACE("glyph " + std::to_string(id));
        ASSERT_EQ(b.glyphs.count(id), 1u);
        const Matrix& n = b.glyphs.at(id);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(n(r, c), m(r, c)) << r << ", " << c;
        EXPECT_NEAR(n(0, 3), m(0, 3), 0.02);
        EXPECT_NEAR(n(1, 3), m(1, 3), 0.02);
        EXPECT_NEAR(n(2, 3), m(2, 3), 0.05);
        moved = moved || n(0, 3) != m(0, 3) || n(2, 3) != m(2, 3);
    }
    EXPECT_TRUE(moved);
}

} // namespace txsolidscenespaces_test
