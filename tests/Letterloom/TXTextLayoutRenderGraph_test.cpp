// The text layer's render graph: the attribute drawn in each attribute
// layer, the precomposition types, and the orders and running index of the
// glyph scene objects a build of the styled render sample gives.

#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <map>
#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlyphGroupRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTimecodeGenerator.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace txtextlayoutrendergraph_test {

// The values are the attribute numbers that the layer lookups return and that a cached glyph
// render carries, so they cannot be renumbered here alone.
enum : unsigned { F = 0, O = 1, G = 2, S = 3 }; // face, outline, glow, drop shadow

// Checks the lookup from the top and the one from the bottom against the same table, so the two
// cannot drift apart.
TEST(TXTextLayoutRenderGraph, EachAttributeLayerShowsTheAttributeOfTheGlyphsOrders)
{
    struct Case {
        unsigned outline, glow;
        unsigned layers[4]; // layer 0 (top) to 3
    };
    // The drop shadow is at the bottom in each row. Outline order 0 leaves the outline under the
    // face and 1 lifts it above; glow order 1 puts the glow on top. Orders 2, 0 give the same
    // stack as 1, 1.
    const Case cases[] = {
        {0, 0, {F, G, O, S}},
        {0, 1, {G, F, O, S}},
        {1, 0, {O, F, G, S}},
        {1, 1, {G, O, F, S}},
        {2, 0, {G, O, F, S}},
    };
    for (const Case& c : cases)
        for (unsigned layer = 0; layer < 4; ++layer) {
            EXPECT_EQ(TXTextLayout::attributeAtLayer(layer, c.outline, c.glow), c.layers[layer])
                << "orders " << c.outline << ", " << c.glow << " layer " << layer;
            // The exported form counts from the bottom.
            EXPECT_EQ(TXTextLayout::getAttributeForLayer(3 - layer, c.outline, c.glow), c.layers[layer]);
        }
    // A layer number past the last answers 0, which is also the number of the face, so a caller
    // cannot tell the two apart and has to keep the number within 0 to 3.
    EXPECT_EQ(TXTextLayout::getAttributeForLayer(4, 0, 0), 0u);
}

class TXTextLayoutRenderGraphTest : public txtest::TextLayerFixture {
protected:
    // Reads the sample again on each call and returns the first text layer of the new document.
    // Tests that loop over cases call it once per case, so a change made for one case does not
    // reach the next.
    TXTextInput& styledSample()
    {
        // The normal form folds the "/../.." into the path as text, without looking at the disk.
        const std::string path = std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR) +
                                                       "/../../samples/text/hello-styled.plxn")
                                     .lexically_normal()
                                     .string();
        // Opened as binary so that the bytes reach the reader unchanged on every platform.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        QVDocument& document = read(text.str());
        return *textLayers(document).front();
    }

    /// The layer's image for its precomposition camera at time 0: the
    /// renderer (with a camera, without depth of field), its boundary and
    /// the scene's world-to-film matrix for that camera.
    struct PrecompCameraImage {
        // Holds the renderer, and with it the camera, while the test works with the bounds and the
        // matrix taken from them.
        KWPtr<VxImageSource> image;
        // The negative size marks bounds that have not been filled in, so a positive width later
        // on shows that getBoundary wrote them.
        KWRect<double> bounds{0, 0, -1, -1};
        KWMatrix44Tmpl<double> toFilm;
    };
    // Returns through a parameter because the ASSERT macros need a function that returns void. A
    // failed ASSERT leaves only this function, so callers check HasFatalFailure before they use
    // the result.
    static void precompCameraImage(TXTextLayout& layer, const QVRenderParams& params, PrecompCameraImage& out)
    {
        QVRenderGraphState state;
        out.image = layer.makeRenderImageSource(params, state, true);
        // The image source has to be a renderer, since the camera and the boundary are read from
        // that type.
        auto* renderer = dynamic_cast<VxRenderer*>(out.image.get());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->getCamera());
        EXPECT_FALSE(renderer->getCamera()->getApplyDOF());
        VxRenderParameters parameters;
        // The agent is given the address of this matrix and not a temporary, so the matrix has to
        // live as long as the agent does.
        const KWMatrix44Tmpl<double> identity;
        VxAgent agent(parameters, &identity, true);
        ASSERT_TRUE(renderer->getBoundary(agent, &out.bounds));
        ASSERT_NE(layer.getScene(), nullptr);
        // The matrix is made for the renderer's own camera, so points sent through it can be
        // compared directly with the bounds.
        out.toFilm = layer.getScene()->calcWorldToFilmSpaceMatrixForCamera(renderer->getCamera().get());
    }

    /// The scene objects one build of the layer adds at time 0.
    static KWPtr<VxGroup> build(TXTextLayout& layer)
    {
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        QVRenderGraphState state;
        // The state points at a local builder, so neither may be kept after this function returns.
        state.graphBuilder = &builder;
        layer.buildRenderGraph(params, builder, state);
        // The returned pointer keeps the graph alive after the builder is gone. Callers have to
        // hold it for as long as they use raw pointers to objects inside it.
        return builder.worldRoot();
    }
};

TEST_F(TXTextLayoutRenderGraphTest, GlyphObjectsCarryTheirLayerTheirPlaceInItAndARunningIndexOverAllLayers)
{
    // "Hello,\ntext 🙂": the face of every glyph but the spaces and the line
    // feed (11) in layer 0, the outlines of "text" (4) in layer 2, one object
    // a glyph while the glyphs face the camera.
    TXTextInput& layer = styledSample();
    // getDescendant searches below the direct children as well, so the test does not depend on the
    // folder the channel sits in.
    auto* faceCamera = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_NE(faceCamera, nullptr);
    faceCamera->setValue(kCMTimeZero, 1.0);
    const KWPtr<VxGroup> root = build(layer);
    // One build adds a single group for the layer, and that group holds one child group for each
    // of the four attribute layers, in layer order.
    ASSERT_EQ(root->numChildren(), 1);
    auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->numChildren(), 4);
    // The 11 faces are the 6 of "Hello,", the 4 of "text" and the emoji. The empty layers keep
    // their groups, so a child's number stays its layer number.
    const int expectedCounts[4] = {11, 0, 4, 0};
    // The index starts at 1 and is not reset between layers: the faces take 1 to 11 and the
    // outlines 12 to 15.
    std::uint32_t index = 1;
    for (int l = 0; l < 4; ++l) {
        auto* attributeLayer = dynamic_cast<VxGroup*>(group->child(l).get());
        ASSERT_NE(attributeLayer, nullptr);
        ASSERT_EQ(attributeLayer->numChildren(), expectedCounts[l]) << "layer " << l;
        EXPECT_FALSE(attributeLayer->layerOrder());
        for (int i = 0; i < attributeLayer->numChildren(); ++i) {
            auto* geode = dynamic_cast<VxGeode*>(attributeLayer->child(i).get());
            ASSERT_NE(geode, nullptr);
            // A glyph object repeats its layer group's order, then adds the layer number and its
            // place in the layer.
            EXPECT_EQ(geode->compositeOrder, attributeLayer->compositeOrder);
            EXPECT_EQ(geode->compositeOrder2, l);
            // The place starts again at 1 in every layer, unlike the index: the first outline has
            // place 1 and index 12.
            EXPECT_EQ(geode->compositeOrder3, i + 1);
            ASSERT_TRUE(geode->index().isSet);
            EXPECT_EQ(geode->index().value, index++);
            EXPECT_FALSE(geode->reverseCompositeOrder2);
        }
    }
    // After 11 + 4 = 15 objects the next free index is 16, which shows that none was skipped or
    // left out of the loop.
    EXPECT_EQ(index, 16u);
}

// While the glyphs face the camera each attribute layer leaves out a glyph
// whose image box is empty in one direction or which the film squashes flat
// (its pixel scale included), and every glyph object keeps the reflection
// and depth-clip flags only as far as the graph state lets it.
TEST_F(TXTextLayoutRenderGraphTest, FaceCameraLayersLeaveOutFlatGlyphsAndTakeTheGraphStatesReflectionFlags)
{
    TXTextInput& layer = styledSample();
    auto* faceCamera = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_NE(faceCamera, nullptr);
    faceCamera->setValue(kCMTimeZero, 1.0);
    // The glyph objects of each attribute layer of one build; the builds'
    // graphs are kept for the whole case, since the answers point into them.
    std::vector<KWPtr<VxGroup>> builds;
    // Takes the state by value, because it writes the pointer to its own builder into it; the
    // caller's state stays as it was and can be used for another build.
    const auto geodes = [&](const QVRenderParams& params, QVRenderGraphState state) {
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        state.graphBuilder = &builder;
        layer.buildRenderGraph(params, builder, state);
        std::vector<std::vector<VxGeode*>> layers;
        const KWPtr<VxGroup> world = builder.worldRoot();
        builds.push_back(root);
        builds.push_back(world);
        EXPECT_EQ(world->numChildren(), 1);
        // The lambda returns a value, so ASSERT cannot be used in it. A wrong child count is
        // reported above and an empty list goes back, which then fails the comparison of counts
        // too.
        if (world->numChildren() != 1)
            return layers;
        auto* group = dynamic_cast<VxGroup*>(world->child(0).get());
        EXPECT_NE(group, nullptr);
        for (int l = 0; group && l < group->numChildren(); ++l) {
            auto* attributeLayer = dynamic_cast<VxGroup*>(group->child(l).get());
            layers.emplace_back();
            // An object that is no geode goes in as null, so it still counts; the test for null
            // follows where the flags are read.
            for (int i = 0; attributeLayer && i < attributeLayer->numChildren(); ++i)
                layers.back().push_back(dynamic_cast<VxGeode*>(attributeLayer->child(i).get()));
        }
        return layers;
    };
    const auto counts = [](const std::vector<std::vector<VxGeode*>>& layers) {
        std::vector<std::size_t> n;
        for (const auto& l : layers)
            n.push_back(l.size());
        return n;
    };
    // The same counts as in a build with default parameters: 11 faces and 4 outlines.
    const std::vector<std::size_t> all{11, 0, 4, 0};

    struct Scale {
        double x, y;
        std::vector<std::size_t> expected;
    };
    // Unequal scales such as 2 by 0.5 distort the glyphs but keep them. A scale of 0 or nearly 0
    // in one direction is enough to drop each glyph from each layer, while the four layer groups
    // remain.
    for (const Scale& c : {Scale{1.0, 1.0, all}, Scale{2.0, 0.5, all}, Scale{0.0, 1.0, {0, 0, 0, 0}},
                           Scale{1.0, 1e-8, {0, 0, 0, 0}}}) {
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        KWMatrix44Tmpl<double> pixel;
        pixel(0, 0) = c.x;
        pixel(1, 1) = c.y;
        params.setPixelTransform(pixel);
        EXPECT_EQ(counts(geodes(params, QVRenderGraphState())), c.expected) << "pixel scale " << c.x << " x " << c.y;
    }

    // First the defaults: with an untouched graph state the three flags are on, so a flag found
    // off below was switched off by the state.
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    for (const auto& l : geodes(params, QVRenderGraphState()))
        for (VxGeode* geode : l) {
            ASSERT_NE(geode, nullptr);
            EXPECT_TRUE(geode->doesReflect);
            EXPECT_TRUE(geode->visibleOutsideReflection);
            EXPECT_TRUE(geode->depthClip);
        }
    struct Flags {
        bool casts, shows, clip;
    };
    // Each row switches off one flag and leaves the other two on, so a flag taken from the wrong
    // field of the state shows up.
    for (const Flags& f : {Flags{false, true, true}, Flags{true, false, true}, Flags{true, true, false}}) {
        QVRenderGraphState state;
        state.castsReflection = f.casts;
        state.showsDirectly = f.shows;
        state.depthClip = f.clip;
        const auto layers = geodes(params, state);
        // The flags must not change which glyphs are drawn, and the loops below would check
        // nothing if no glyph objects were made.
        ASSERT_EQ(counts(layers), all);
        for (const auto& l : layers)
            for (VxGeode* geode : l) {
                EXPECT_EQ(geode->doesReflect, f.casts);
                EXPECT_EQ(geode->visibleOutsideReflection, f.shows) << "a layer that only casts its reflection";
                EXPECT_EQ(geode->depthClip, f.clip);
            }
    }

    // A glyph whose image box has no width draws in no layer.
    layer.doLayout(QVRenderState(kCMTimeZero));
    const std::shared_ptr<TXTextObject> first = layer.getTextObjects().front();
    // The box must have a width to begin with, or emptying it would prove nothing.
    ASSERT_GT(first->glyphBounds.width, 0.0);
    // The first glyph is the H, which has a face but no outline, so the faces go from 11 to 10 and
    // the outlines stay at 4.
    first->glyphBounds.width = 0.0;
    EXPECT_EQ(counts(geodes(params, QVRenderGraphState())), (std::vector<std::size_t>{10, 0, 4, 0}));
}

TEST_F(TXTextLayoutRenderGraphTest, DropShadowsOfAFixedSourceAreObjectsOfTheirOwnMovedByTheirFilter)
{
    // Two glyphs are enough to tell the order within a layer from the running index.
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 40.0);
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelFolder* shadow = style.getAttributeFolder(TXTextStyle::kDropShadow);
    ASSERT_NE(shadow, nullptr);
    shadow->enable(true);
    // A distance of 10 and an angle of 0.5 give a shift that differs in x and y, so swapped axes
    // would be noticed.
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    style.getDropShadowAngleChannel().setValue(kCMTimeZero, 0.5);
    auto* fixedSource = dynamic_cast<QVChannel*>(shadow->getChildWithID(TXTextStyle::kDropShadowFixedSourceID));
    ASSERT_NE(fixedSource, nullptr);
    auto* faceCamera = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_NE(faceCamera, nullptr);
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    // The expected shift is worked out from the glyph's own answers. The angle goes straight into
    // cos and sin, so it is in radians: 10 at 0.5 moves the shadow by about 8.78 in x and 4.79 in
    // y.
    const double d = glyph->getDropShadowDistance(kCMTimeZero, true);
    const double a = glyph->getDropShadowAngle(kCMTimeZero, true);
    ASSERT_NEAR(d, 10.0, 1e-9);

    // A shadow object: its own shadow source, opacity 1, smooth edges off,
    // the face's transform, and the fixed source's move in its filters.
    auto checkShadow = [&](const VxGeode& geode, const VxGeode& face, bool fixed, const char* what) {
        EXPECT_EQ(geode.opacity, 1.0) << what;
        EXPECT_FALSE(geode.getSmoothEdges()) << what;
        EXPECT_FALSE(geode.reverseCompositeOrder2) << what;
        // The shadow is drawn by a render of its own, told by attribute number 3, and not by the
        // face's render with a filter on it.
        auto* render = dynamic_cast<TXCachedGlyphRender*>(geode.texture().get());
        ASSERT_NE(render, nullptr) << what;
        EXPECT_EQ(render->attribute, 3u) << what;
        // The transform has to equal the face's in both modes. The shift of a fixed source sits in
        // the filter alone, so it is not applied twice.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(geode.transform(r, c), face.transform(r, c)) << what;
        // Without a fixed source no filter may be present. The ASSERT also guards the access to
        // filter 0 below; when it fails it leaves this lambda, and the test goes on.
        ASSERT_EQ(geode.numFilters(), fixed ? 1 : 0) << what;
        if (fixed) {
            auto* shift = dynamic_cast<VxImageTransform*>(geode.filters()[0]);
            ASSERT_NE(shift, nullptr) << what;
            // Column 3 holds the translation; the check of entry (0, 0) below makes sure that the
            // filter does not scale.
            EXPECT_NEAR(shift->matrix(0, 3), std::cos(a) * d, 1e-12) << what;
            EXPECT_NEAR(shift->matrix(1, 3), std::sin(a) * d, 1e-12) << what;
            EXPECT_EQ(shift->matrix(0, 0), 1.0) << what;
        }
    };
    for (const bool fixed : {false, true}) {
        fixedSource->setValue(kCMTimeZero, fixed ? 1.0 : 0.0);
        // Confirms through the glyph that the channel took effect before the graphs of this round
        // are judged.
        ASSERT_EQ(glyph->isDropShadowFixedSource(kCMTimeZero), fixed);

        // Facing the camera: one shadow object a glyph in layer 3, with the
        // layer's orders like every glyph object.
        faceCamera->setValue(kCMTimeZero, 1.0);
        {
            SCOPED_TRACE(fixed ? "face camera, fixed source" : "face camera");
            const KWPtr<VxGroup> root = build(*layer);
            auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
            ASSERT_NE(group, nullptr);
            // The child numbers are the layer numbers: with default orders the face is in layer 0,
            // and the drop shadow is in layer 3 whatever the orders are.
            auto* faces = dynamic_cast<VxGroup*>(group->child(0).get());
            auto* shadows = dynamic_cast<VxGroup*>(group->child(3).get());
            ASSERT_TRUE(faces && shadows);
            ASSERT_EQ(faces->numChildren(), 2);
            ASSERT_EQ(shadows->numChildren(), 2);
            for (int i = 0; i < 2; ++i) {
                auto* face = dynamic_cast<VxGeode*>(faces->child(i).get());
                auto* geode = dynamic_cast<VxGeode*>(shadows->child(i).get());
                ASSERT_TRUE(face && geode);
                checkShadow(*geode, *face, fixed, "a face-camera shadow");
                EXPECT_EQ(geode->compositeOrder2, 3);
                EXPECT_EQ(geode->compositeOrder3, i + 1);
                // The two faces take indexes 1 and 2, and the layers between are empty here, so
                // the shadows get 3 and 4.
                EXPECT_EQ(geode->index().value, 3u + static_cast<unsigned>(i));
            }
        }

        // Glyph planes: a shadow of a fixed source leaves its plane's group
        // render and stands beside it without orders; the group object stays
        // even with no glyph left to draw.
        faceCamera->setValue(kCMTimeZero, 0.0);
        {
            SCOPED_TRACE(fixed ? "planes, fixed source" : "planes");
            const KWPtr<VxGroup> root = build(*layer);
            auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
            ASSERT_NE(group, nullptr);
            auto* faces = dynamic_cast<VxGroup*>(group->child(0).get());
            auto* shadows = dynamic_cast<VxGroup*>(group->child(3).get());
            ASSERT_TRUE(faces && shadows);
            ASSERT_EQ(faces->numChildren(), 1);
            // The plane's object is one child. With a fixed source the two glyphs' own shadows are
            // added to it, which makes three.
            ASSERT_EQ(shadows->numChildren(), fixed ? 3 : 1);
            // The plane's object is looked up as the last child, because the separate shadows are
            // added before it.
            auto* last = dynamic_cast<VxGeode*>(shadows->child(shadows->numChildren() - 1).get());
            ASSERT_NE(last, nullptr);
            auto* plane = dynamic_cast<TXGlyphGroupRender*>(last->texture().get());
            ASSERT_NE(plane, nullptr) << "the plane's object comes last";
            // Glyphs whose shadow stands on its own are taken out of the plane's list, so they are
            // not drawn a second time; with both taken out the list is empty.
            EXPECT_EQ(plane->getGlyphs().size(), fixed ? 0u : 2u);
            EXPECT_EQ(last->compositeOrder2, 3);
            // The place is 1 even when two shadows come before it in the group, since those carry
            // no orders and use up no number.
            EXPECT_EQ(last->compositeOrder3, 1);
            if (fixed) {
                auto* faceRender = dynamic_cast<TXGlyphGroupRender*>(
                    dynamic_cast<VxGeode*>(faces->child(0).get())->texture().get());
                ASSERT_NE(faceRender, nullptr);
                ASSERT_EQ(faceRender->getGlyphs().size(), 2u);
                for (int i = 0; i < 2; ++i) {
                    auto* geode = dynamic_cast<VxGeode*>(shadows->child(i).get());
                    ASSERT_NE(geode, nullptr);
                    // A plane has no face geode for each glyph, so one is made here to carry the
                    // transform of that glyph in the face plane. checkShadow reads nothing else
                    // from it, so its texture does not matter.
                    VxGeode face(geode->texture());
                    face.setTransform(faceRender->getGlyphs()[static_cast<std::size_t>(i)].transform);
                    checkShadow(*geode, face, true, "a fixed-source shadow beside its plane");
                    EXPECT_FALSE(geode->index().isSet) << "no orders";
                    EXPECT_EQ(geode->compositeOrder3, 0);
                }
            }
        }
    }
}

// Under a light the glyphs' faces are lit in both kinds of layer group;
// a glyph's own drop-shadow object never is: the shadow layer is built
// without lighting, and a fixed-source shadow beside its plane is not lit
// either (the plane's object itself takes the element's lighting).
TEST_F(TXTextLayoutRenderGraphTest, UnderALightFacesAreLitAndDropShadowsAreNot)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 40.0);
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelFolder* shadow = style.getAttributeFolder(TXTextStyle::kDropShadow);
    ASSERT_NE(shadow, nullptr);
    shadow->enable(true);
    auto* fixedSource = dynamic_cast<QVChannel*>(shadow->getChildWithID(TXTextStyle::kDropShadowFixedSourceID));
    auto* faceCamera = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_TRUE(fixedSource && faceCamera);
    // A layer that is not precomposed puts its glyph objects straight into the scene's graph,
    // which is where the lambda below looks for them.
    ASSERT_EQ(layer->getPrecompType(kCMTimeZero), 2) << "drawn in the scene";
    // Builds the layer under one light and returns, for each attribute layer, whether its objects
    // are lit. The flags are copied out, so the graph may go when the lambda returns.
    auto lit = [&](bool faces, bool fixed) {
        faceCamera->setValue(kCMTimeZero, faces ? 1.0 : 0.0);
        fixedSource->setValue(kCMTimeZero, fixed ? 1.0 : 0.0);
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        state.shadowLights.lights.push_back(VxLight());
        layer->buildRenderGraph(params, builder, state);
        // Four lists are there from the start, so the tests of sizes can index layers 0 and 3 even
        // when the build gave no group.
        std::vector<std::vector<bool>> out(4);
        auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
        EXPECT_NE(group, nullptr);
        if (!group)
            return out;
        for (int l = 0; l < 4; ++l) {
            auto* attributeLayer = dynamic_cast<VxGroup*>(group->child(l).get());
            // Plane objects are counted in layer 0 and passed over in the others, because a shadow
            // plane takes the element's lighting and would upset the check that shadows are unlit.
            // Two glyphs in planes thus give 1 face object and 0 shadows, or 2 shadows with a
            // fixed source.
            for (int i = 0; attributeLayer && i < attributeLayer->numChildren(); ++i)
                if (auto* geode = dynamic_cast<VxGeode*>(attributeLayer->child(i).get()))
                    if (l == 0 || !dynamic_cast<TXGlyphGroupRender*>(geode->texture().get()))
                        out[static_cast<std::size_t>(l)].push_back(geode->isLit());
        }
        return out;
    };
    struct Case {
        const char* what;
        bool faces, fixed;
        std::size_t faceObjects, shadowObjects;
    };
    for (const Case& c : {Case{"glyphs facing the camera", true, false, 2, 2},
                          Case{"glyphs facing the camera, fixed source", true, true, 2, 2},
                          Case{"glyph planes", false, false, 1, 0},
                          Case{"glyph planes, fixed source", false, true, 1, 2}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<bool>> layers = lit(c.faces, c.fixed);
        // The sizes are checked first, since the loops below pass without looking at anything when
        // a list is empty.
        ASSERT_EQ(layers[0].size(), c.faceObjects);
        ASSERT_EQ(layers[3].size(), c.shadowObjects);
        for (bool on : layers[0])
            EXPECT_TRUE(on) << "a face";
        for (bool on : layers[3])
            EXPECT_FALSE(on) << "a drop shadow";
    }
}

// A timecode generator's background rectangle takes its layer's lighting:
// lit under a light, unlit without one.
TEST_F(TXTextLayoutRenderGraphTest, ABackgroundRectangleIsLitAsItsLayerIs)
{
    QVScene* scene = currentDocument().getScene();
    scene->getSettings().setFrameRate(30.0, false);
    // Thirty frames at 30 a second make the scene one second long, so time 0 lies inside it.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(scene->getSettings().getFrameDuration(), 30)));
    auto* generator = dynamic_cast<TXTimecodeGenerator*>(
        theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Timecode"), 0));
    ASSERT_NE(generator, nullptr);
    scene->addNode(generator, KWString("Timecode"), 0, false, nullptr);
    // The generator has to show its background without being told to, or there would be no
    // rectangle to find.
    ASSERT_TRUE(generator->showBackgroundRect());
    for (const bool withLight : {false, true}) {
        SCOPED_TRACE(withLight ? "a light" : "no light");
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        // The colour space is set by hand because these parameters are made here and do not come
        // from a scene's render.
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        if (withLight)
            state.shadowLights.lights.push_back(VxLight());
        generator->buildRenderGraph(params, builder, state);
        // Points into the graph held by root, so it is read before this round of the loop ends.
        const VxGeode* rect = nullptr;
        // The rectangle is a direct child of the root, beside the layer's group, and is told from
        // other objects by its name.
        for (int i = 0; i < root->numChildren(); ++i)
            if (auto* geode = dynamic_cast<VxGeode*>(root->child(i).get()); geode && geode->name == "Background Rect")
                rect = geode;
        ASSERT_NE(rect, nullptr) << "the generator shows its background";
        EXPECT_EQ(rect->isLit(), withLight);
    }
}

// Calls the builder of each attribute directly, outside a full build, once with the style's folder
// switched on and once with it off.
TEST_F(TXTextLayoutRenderGraphTest, EachAttributesSceneObjectShowsItsOwnRenderWhileTheStyleShowsIt)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 40.0);
    TXTextStyle& style = *layer->getStyleList().front();
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    using Build = KWPtr<VxGeode> (TXTextLayout::*)(const QVRenderParams&, const QVRenderGraphState&,
                                                   const std::shared_ptr<TXTextObject>&);
    struct Case {
        const char* what;
        int folder;
        Build build;
        unsigned attribute;
        VxBlendMode blend;
    };
    // The functions share one signature, so a member pointer in the table picks the builder. The
    // expected attribute is 0, 1 or 2, the same numbering as in the layer table at the top.
    const Case cases[] = {
        {"face", TXTextStyle::kFace, &TXTextLayout::buildSceneObjectForFace, 0, 0},
        {"outline", TXTextStyle::kOutline, &TXTextLayout::buildSceneObjectForOutline, 1, 0},
        {"glow", TXTextStyle::kGlow, &TXTextLayout::buildSceneObjectForGlow, 2, 8},
    };
    for (const Case& c : cases) {
        for (const bool shown : {true, false}) {
            // The glyph reads its style when the object is built, so switching the folder is
            // enough and the text is not laid out again.
            style.getAttributeFolder(c.folder)->enable(shown);
            KWPtr<VxGeode> geode = ((*layer).*c.build)(params, state, glyph);
            // A switched-off attribute gives a null pointer and not an empty object, so callers
            // have to test the result before they add it.
            ASSERT_EQ(static_cast<bool>(geode), shown) << c.what;
            if (!shown)
                continue;
            auto* render = dynamic_cast<TXCachedGlyphRender*>(geode->texture().get());
            ASSERT_NE(render, nullptr) << c.what;
            EXPECT_EQ(render->attribute, c.attribute) << c.what;
            EXPECT_EQ(geode->blendMode(), c.blend) << c.what;
            EXPECT_EQ(geode->opacity, 1.0) << c.what;
        }
        // Puts the folder back before the next case: the face on again, the outline or glow off.
        style.getAttributeFolder(c.folder)->enable(c.folder == TXTextStyle::kFace);
    }
}

TEST_F(TXTextLayoutRenderGraphTest, PrecompositionTypes)
{
    struct Case {
        const char* what;
        std::function<void(TXTextLayout&)> change;
        int type;
    };
    // Looks among the direct children of the object folder and gives null when the ID is not there
    // or is no value channel. The cases use the result without a test, so the ID must exist.
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };
    // Type 2 means drawn straight into the scene; 0 and 1 are precomposed. Opacity or a glow gives
    // 1, the element's shadow on flattened text gives 0, and flattening on its own leaves the type
    // at 2.
    const Case cases[] = {
        {"a default layer", [](TXTextLayout&) {}, 2},
        {"a changed opacity", [](TXTextLayout& l) { l.getOpacityChannel().setInitialValue(0.5); }, 1},
        {"a glow", [](TXTextLayout& l) { l.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true); },
         1},
        // Another attribute soloed: the glow is not drawn and precomposes
        // nothing.
        {"a glow while the face is soloed",
         [](TXTextLayout& l) {
             TXTextStyle& style = *l.getStyleList().front();
             // The glow stays switched on here, so the answer of 2 can come only from the solo on
             // the face.
             style.getAttributeFolder(TXTextStyle::kGlow)->enable(true);
             style.getAttributeFolder(TXTextStyle::kFace)->solo(true);
             style.getAttributeFolder(TXTextStyle::kFace)->setChildSolo(true);
         },
         2},
        {"flattened", [&](TXTextLayout& l) { channel(l, TXTextLayout::kFlattenID)->setInitialValue(1.0); }, 2},
        {"flattened with a drop shadow",
         [&](TXTextLayout& l) {
             channel(l, TXTextLayout::kFlattenID)->setInitialValue(1.0);
             l.getDropShadowFolder().enable(true);
         },
         0},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly read sample, so a glow or an opacity set by one does not
        // add to the next.
        TXTextInput& layer = styledSample();
        c.change(layer);
        EXPECT_EQ(layer.getPrecompType(kCMTimeZero), c.type) << c.what;
        EXPECT_EQ(layer.isPrecomposed(kCMTimeZero), c.type != 2) << c.what;
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        EXPECT_FALSE(layer.dofOrLightingCausesLocalTextToPrecomp(params)) << c.what;
    }
}

// A half-opaque layer is drawn into an image first, so the graph has to show one object with that
// opacity in place of the 15 glyph objects.
TEST_F(TXTextLayoutRenderGraphTest, APrecomposedLayerBuildsOneGeodeOnItsOwnRenderer)
{
    TXTextInput& layer = styledSample();
    layer.getOpacityChannel().setInitialValue(0.5);
    std::vector<VxGeode*> geodes;
    // Stored in a std::function because the lambda calls itself, which it does through the
    // captured reference.
    std::function<void(VxSceneObject*)> collect = [&](VxSceneObject* object) {
        if (auto* geode = dynamic_cast<VxGeode*>(object))
            geodes.push_back(geode);
        // This is not an else branch, so an object that is both a geode and a group would be
        // counted and searched as well.
        if (auto* group = dynamic_cast<VxGroup*>(object))
            for (int i = 0; i < group->numChildren(); ++i)
                collect(group->child(i).get());
    };
    const KWPtr<VxGroup> world = build(layer); // holds the geodes while they are read
    collect(world.get());
    ASSERT_EQ(geodes.size(), 1u) << "one geode showing the layer's own image";
    // The opacity is applied once, to the finished image, so overlapping glyphs do not show
    // through each other.
    EXPECT_DOUBLE_EQ(geodes[0]->opacity, 0.5);
}

TEST_F(TXTextLayoutRenderGraphTest, ALayerPrecomposedThroughTheScenesCameraStandsWhereTheLayerPutsIt)
{
    // The layer group of one build carries the layer's own transform when
    // the scene's camera draws it (not precomposed, or precomposed with
    // camera type 0), and the identity for a camera of the precomposition;
    // the image of a layer precomposed through the scene's camera is in film
    // space, so the geode showing it places nothing again.
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };
    // filmSpace is a matter of the layer alone, so both glow rows have it set. ownTransform also
    // depends on the camera that asks, so it differs between them.
    struct Case {
        const char* what;
        std::function<void(TXTextLayout&)> change;
        bool forPrecompCamera;
        bool ownTransform;
        bool filmSpace;
    };
    const Case cases[] = {
        {"a layer drawn into the scene", [](TXTextLayout&) {}, false, true, false},
        {"precomposed for its glow",
         [](TXTextLayout& l) { l.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true); },
         false, true, true},
        {"precomposed, for a precomposition camera",
         [](TXTextLayout& l) { l.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true); },
         true, false, true},
        {"flattened with a drop shadow",
         [&](TXTextLayout& l) {
             channel(l, TXTextLayout::kFlattenID)->setInitialValue(1.0);
             l.getDropShadowFolder().enable(true);
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXTextInput& layer = styledSample();
        c.change(layer);
        // Two different values, one of them negative, show up swapped axes and a lost sign.
        layer.getPositionChannel().getX().setInitialValue(37.0);
        layer.getPositionChannel().getY().setInitialValue(-12.5);
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        // Asked before the graph is built, since the answer follows from the layer's channels at
        // this time and not from a build.
        EXPECT_EQ(layer.doesTransformFromLocalToScreenSpace(params), c.filmSpace);

        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        // Builds the layer's elements alone, without the step that wraps them in one image, so the
        // transform read below is that of the element group itself.
        layer.makeRenderGraphOfElements(params, builder, state, c.forPrecompCamera);
        const KWPtr<VxGroup> world = builder.worldRoot();
        ASSERT_EQ(world->numChildren(), 1);
        // Column 3 of the matrix is the translation: 37 and -12.5 when the group carries the
        // layer's transform, 0 and 0 when it is the identity. The reference stays good because
        // world holds the group.
        const KWMatrix44Tmpl<double>& m = world->child(0)->transform;
        EXPECT_DOUBLE_EQ(m(0, 3), c.ownTransform ? 37.0 : 0.0);
        EXPECT_DOUBLE_EQ(m(1, 3), c.ownTransform ? -12.5 : 0.0);
    }
}

TEST_F(TXTextLayoutRenderGraphTest, APrecompositionCamerasImageIsBoundedByTheGlyphsAsItSeesThem)
{
    TXTextInput& layer = styledSample();
    // The glow is what makes the layer precomposed, and it also widens the image beyond the
    // glyphs, which is why the upper limits below leave room.
    layer.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true);
    ASSERT_TRUE(layer.isPrecomposed(kCMTimeZero));
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    QVRenderGraphState state;

    // For a precomposition camera: a renderer with that camera, without
    // depth of field, bounded by every glyph's pinned quads as it sees them.
    PrecompCameraImage precomp;
    precompCameraImage(layer, params, precomp);
    // A fatal failure inside the helper does not end this test by itself. Without this check the
    // test would go on with bounds that were not filled in.
    if (HasFatalFailure())
        return;
    const KWRect<double>& bounds = precomp.bounds;
    const KWMatrix44Tmpl<double>& toFilm = precomp.toFilm;
    ASSERT_GT(bounds.width, 0.0);
    ASSERT_GT(bounds.height, 0.0);
    // The extremes start the wrong way round, so the first corner replaces all four.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    int shown = 0;
    for (const auto& glyph : layer.getTextObjects()) {
        // Spaces and line feeds draw nothing, so the image does not have to reach around them.
        if (!glyph || glyph->isWhiteSpace || glyph->uniChar == u'\n')
            continue;
        ++shown;
        KWVector3<double> quad[4];
        glyph->getTransformedImageCornersWithFourCornerPinning(params, quad, 0, true, 0.0, 0.0, nullptr);
        for (const KWVector3<double>& p : quad) {
            // The glyph's corners and the bounds can be compared only in film space, so each
            // corner goes through the camera's matrix first.
            const KWVector3<double> f = toFilm.transform(p);
            // The small margin allows for rounding in the matrix; the bounds may be larger than
            // the glyphs but not smaller.
            EXPECT_GE(f.x, bounds.x - 1e-6);
            EXPECT_LE(f.x, bounds.x + bounds.width + 1e-6);
            EXPECT_GE(f.y, bounds.y - 1e-6);
            EXPECT_LE(f.y, bounds.y + bounds.height + 1e-6);
            x0 = std::min(x0, f.x), x1 = std::max(x1, f.x), y0 = std::min(y0, f.y), y1 = std::max(y1, f.y);
        }
    }
    // If each glyph had been passed over, no corner would have been checked and the limits below
    // would be meaningless.
    ASSERT_GT(shown, 0);
    // No wider than the glyphs with their glow.
    EXPECT_LT(bounds.width, 2.0 * (x1 - x0) + 200.0);
    // The limit is loose on purpose of the glow: glyphs 100 high may have an image of up to 2 x
    // 100 + 200 = 400.
    EXPECT_LT(bounds.height, 2.0 * (y1 - y0) + 200.0);

    // Without it, a copy of the scene's builder draws it through the
    // scene's camera: no camera of its own.
    KWPtr<VxImageSource> shared = layer.makeRenderImageSource(params, state, false);
    auto* sharedRenderer = dynamic_cast<VxRenderer*>(shared.get());
    ASSERT_NE(sharedRenderer, nullptr);
    // The missing camera tells this renderer from the one above, so a caller has to test for a
    // camera before using it.
    EXPECT_FALSE(sharedRenderer->getCamera());
}

TEST_F(TXTextLayoutRenderGraphTest, APrecompositionCamerasImageOfExtrudedTextHoldsTheWallsItSees)
{
    // Extruded 200 deep back from the face and standing right of the
    // camera's axis, every glyph's back face is seen nearer the axis than
    // its front face, to the left of the leftmost front face: the boundary
    // holds each glyph's solid, front to back, as the precomposition camera
    // sees it, not only the quads on its front face.
    TXTextInput& layer = styledSample();
    layer.didToggleIs3D(true, false);
    // The sample has more than one style, and a style left flat would give glyphs without walls,
    // so all of them get the depth.
    for (const auto& style : layer.getStyleList()) {
        QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();
        // The depth channel and the direction of 0 together put the back face behind the front
        // one, at a lower z; the test of minZ below relies on it.
        extrusion.getDepthChannel().setInitialValue(200.0);
        extrusion.getDirectionChannel().setInitialValue(0);
        style->getAttributeFolder(TXTextStyle::kGlow)->enable(true);
    }
    // Standing off the axis is what makes a side wall visible. Seen from 1000 away, a point at x
    // 250 on the front face has its back twin, 200 deeper, at 250 x 1000 / 1200, about 208.
    layer.getPositionChannel().getX().setInitialValue(250.0);
    ASSERT_TRUE(layer.is3D());
    ASSERT_TRUE(layer.isPrecomposed(kCMTimeZero));
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    PrecompCameraImage precomp;
    precompCameraImage(layer, params, precomp);
    if (HasFatalFailure())
        return;
    const KWRect<double>& bounds = precomp.bounds;
    const KWMatrix44Tmpl<double>& toFilm = precomp.toFilm;

    // Each glyph's solid: its image box between its back and front faces,
    // through the glyph's transform.
    double frontLeft = 1e300, backLeft = 1e300, x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    int shown = 0;
    for (const auto& glyph : layer.getTextObjects()) {
        if (!glyph || glyph->isWhiteSpace || glyph->uniChar == u'\n')
            continue;
        ++shown;
        KWBox<double> box;
        glyph->getBoundingImageVolume(box, kCMTimeZero);
        // Proves that the glyph reaches about 200 back before its corners are used; with flat
        // glyphs the bounds would be met without any walls.
        ASSERT_LT(box.minZ, -199.0);
        KWMatrix44Tmpl<double> m;
        glyph->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        // Runs through the eight corners of the box: two depths, two sides and two heights.
        for (double z : {box.maxZ, box.minZ})
            for (double x : {box.minX, box.maxX})
                for (double y : {box.minY, box.maxY}) {
                    const KWVector3<double> f = toFilm.transform(m.transform(KWVector3<double>(x, y, z)));
                    EXPECT_GE(f.x, bounds.x - 1e-6);
                    EXPECT_LE(f.x, bounds.x + bounds.width + 1e-6);
                    EXPECT_GE(f.y, bounds.y - 1e-6);
                    EXPECT_LE(f.y, bounds.y + bounds.height + 1e-6);
                    // The exact comparison is sound because z is copied from the box and not
                    // worked out.
                    double& left = z == box.maxZ ? frontLeft : backLeft;
                    left = std::min(left, f.x);
                    x0 = std::min(x0, f.x), x1 = std::max(x1, f.x), y0 = std::min(y0, f.y), y1 = std::max(y1, f.y);
                }
    }
    // At least one glyph must have been measured, or the left edges would still have their
    // starting values.
    ASSERT_GT(shown, 0);
    // The walls the camera sees reach well left of the front faces.
    EXPECT_LT(backLeft, frontLeft - 20.0);
    // No wider than the solids with their glow.
    EXPECT_LT(bounds.width, 2.0 * (x1 - x0) + 200.0);
    EXPECT_LT(bounds.height, 2.0 * (y1 - y0) + 200.0);
}

TEST_F(TXTextLayoutRenderGraphTest, AttributesThatCannotBeDrawnYetAreLeftOut)
{
    // Every attribute draws, blurred, texture-filled or not; there is no
    // fifth attribute: no glyph object is made for it.
    TXTextInput& layer = styledSample();
    // The glyph list is read directly here and not through a build, so the layout has to be run
    // first.
    layer.doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(layer.getTextObjects().empty());
    const std::shared_ptr<TXTextObject> glyph = layer.getTextObjects().front();
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    // Numbers 0 to 3 are the face, outline, glow and drop shadow. The answer is whether the
    // attribute can be drawn, not whether the style has it switched on.
    for (unsigned attribute = 0; attribute < 4; ++attribute)
        EXPECT_TRUE(TXCachedGlyphRender::canDraw(*glyph, params, attribute)) << attribute;
    EXPECT_FALSE(TXCachedGlyphRender::canDraw(*glyph, params, 4));
    // The style is reached through the glyph's own run, so the change is sure to concern the glyph
    // that is asked.
    std::shared_ptr<TXTextStyle> style = glyph->styleRun->getStyle();
    style->getColorSourceChannel(TXTextStyle::kGlow).setValue(kCMTimeZero, TXTextStyle::kFillTexture);
    EXPECT_TRUE(TXCachedGlyphRender::canDraw(*glyph, params, 2)) << "a texture-filled glow";
}

TEST_F(TXTextLayoutRenderGraphTest, ASourceObjectRequestTakesOnlyAnAnswerAHostGave)
{
    struct Case {
        const char* response; // null: no host answered
        const char16_t* expected;
    };
    // No answer and an empty answer both leave the request text in place; only the third row,
    // which has text, replaces it.
    const Case cases[] = {
        {nullptr, u"@#$sourceObject_title"},
        {"", u"@#$sourceObject_title"},
        {"From the host", u"From the host"},
    };
    for (const Case& c : cases) {
        TXTextInput& layer = styledSample();
        layer.setString(KWString(u"@#$sourceObject_title"), false);
        // The response is not set at all for the null case, which keeps "no host answered" apart
        // from an answer that is empty.
        if (c.response)
            layer.setSrcObjectStringResponseString(KWString(c.response));
        // The returned graph is dropped, as the build is run here for its effect on the layer's
        // string.
        build(layer);
        EXPECT_EQ(layer.getString().utf16(), std::u16string(c.expected)) << (c.response ? c.response : "no answer");
    }
}

TEST_F(TXTextLayoutRenderGraphTest, TheElementsShadowAndShapeMasksGoWithFlattening)
{
    // The element's drop shadow (told from the styles' by its blur of 13),
    // render space and facing the camera are shown only for flattened text;
    // text laid out glyph by glyph loses its shape masks, with one alert.
    // The layer is half opaque, so that it builds as one image either way
    // and the element's shadow could be drawn.
    constexpr double kElementBlur = 13.0;
    // Builds the layer, walks the whole graph and counts the shadow filters with the element's
    // blur. Filters with another blur belong to the text styles and are left out.
    auto shadowsDrawn = [&](TXTextLayout& layer) {
        int count = 0;
        std::function<void(VxSceneObject*)> walk = [&](VxSceneObject* object) {
            if (auto* geode = dynamic_cast<VxGeode*>(object))
                for (int i = 0; i < geode->filters().size(); ++i)
                    if (auto* shadow = dynamic_cast<const VxDropShadow*>(geode->filters()[i]))
                        count += shadow->blurRadius.x == kElementBlur ? 1 : 0;
            if (auto* group = dynamic_cast<VxGroup*>(object))
                for (int i = 0; i < group->numChildren(); ++i)
                    walk(group->child(i).get());
        };
        const KWPtr<VxGroup> world = build(layer);
        walk(world.get());
        return count;
    };
    KWUUID maskClass;
    // Finds the mask's class ID by the name of its factory. Should the name not be there, the ID
    // keeps its default and the test stops at the check of the created mask.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVRotoMask_Factory")
            maskClass = row.classID;
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };

    struct Case {
        int method;
        bool flatten, threeD;
        bool flattened;
    };
    // Typed, paragraph and path text follow the flatten switch, scrolls and crawls are flattened
    // even with it off, and a 3D style undoes flattening in every layout listed with it.
    const Case cases[] = {
        {TXTextLayout::kLayoutType, false, false, false},     {TXTextLayout::kLayoutType, true, false, true},
        {TXTextLayout::kLayoutType, true, true, false},       {TXTextLayout::kLayoutParagraph, false, false, false},
        {TXTextLayout::kLayoutParagraph, true, false, true},  {TXTextLayout::kLayoutParagraph, true, true, false},
        {TXTextLayout::kLayoutPath, false, false, false},     {TXTextLayout::kLayoutPath, true, false, true},
        {TXTextLayout::kLayoutScroll, false, false, true},    {TXTextLayout::kLayoutScroll, false, true, false},
        {TXTextLayout::kLayoutCrawl, false, false, true},     {TXTextLayout::kLayoutCrawl, true, true, false},
    };
    // The alert about masks switched off goes to the canvas of the
    // document's window; this stands for the window (one without a project
    // of its own).
    static QVObjCDocument window(nullptr);
    std::size_t alertsShown = 0;
    // The hooks belong to the class and not to one document, so they would stay in force for later
    // tests if they were not put back.
    const QVDocumentInterfaceHooks savedHooks = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = savedHooks;
    hooks.showAlert = [&](QVObjCDocument&, const std::map<std::string, std::string>&) { ++alertsShown; };
    QVObjCDocument::setInterfaceHooks(hooks);
    // The destructor also runs when an ASSERT leaves the test early. It is declared after
    // alertsShown and the saved hooks, so the hook that refers to the counter is gone before the
    // counter is.
    struct Restore {
        const QVDocumentInterfaceHooks& saved;
        ~Restore() { QVObjCDocument::setInterfaceHooks(saved); }
    } restore{savedHooks};
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + (c.flatten ? ", flatten on" : ", flatten off") +
                     (c.threeD ? ", 3D" : ""));
        TXTextInput& layer = styledSample();
        QVDocument* document = layer.getScene()->getDocument();
        ASSERT_NE(document, nullptr);
        // The window is attached before the channels are refreshed, because the alert is sent to
        // the document's window.
        document->setObjCDocument(&window);
        layer.getOpacityChannel().setInitialValue(0.5);
        layer.getDropShadowFolder().enable(true);
        // The blur marks the element's shadow, so the walk over the graph can tell it from shadows
        // of the styles.
        layer.getDropShadowBlurChannel().setInitialValue(kElementBlur);
        auto* mask = dynamic_cast<QVRotoMask*>(theApp->createSceneNode(maskClass, KWString("Mask"), 0));
        ASSERT_NE(mask, nullptr);
        layer.addMaskBefore(mask, nullptr);
        layer.setLayoutMethod(c.method);
        channel(layer, TXTextLayout::kFlattenID)->setValue(kCMTimeZero, c.flatten ? 1.0 : 0.0);
        layer.getStyleList().front()->set3D(c.threeD);
        ASSERT_EQ(layer.isFlattened(), c.flattened);
        // The count is taken after the setup, so the difference below covers just the refresh and
        // what follows it.
        const std::size_t alerts = alertsShown;

        // This call is what updates the hidden flags, switches the mask off for text that is not
        // flattened and raises the alert.
        layer.updateHiddenChannels(false);
        const std::pair<const char*, QVChannelBase*> shown[] = {
            {"drop shadow", &layer.getDropShadowFolder()},
            {"render space", layer.getObjectFolder().getChildWithID(TXTextLayout::kRenderSpaceID)},
            {"face camera", layer.getObjectFolder().getChildWithID(TXTextLayout::kFaceCameraID)}};
        for (const auto& [name, shownChannel] : shown) {
            ASSERT_NE(shownChannel, nullptr) << name;
            EXPECT_EQ(shownChannel->testFlag(kQVChannelFlagHidden), !c.flattened) << name;
        }
        // The mask stays on the layer in both cases; what changes is whether it is enabled.
        EXPECT_EQ(mask->isEnabled(false, false), c.flattened);
        EXPECT_EQ(alertsShown - alerts, c.flattened ? 0u : 1u);
        EXPECT_TRUE(_interaction.alerts().empty()) << "no alert run in place";
        EXPECT_EQ(layer.isDropShadowEnabled(), c.flattened);
        EXPECT_EQ(shadowsDrawn(layer), c.flattened ? 1 : 0);
        // The window is shared by all rounds while each round has a new document, so it is
        // detached before the next sample is read.
        document->setObjCDocument(nullptr);
    }
}

namespace {

// Counts matches that do not overlap, since the search goes on behind each match: "aa" is found
// twice in "aaaa". The word must not be empty, because the search would then stay where it is and
// not end.
std::size_t occurrences(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

/// The element's pin (its top right corner pulled 40 right) and crop
/// (10 off the left), both switched on.
void pinAndCrop(TXTextLayout& layer)
{
    layer.getFourCornerChannel().enable(true);
    layer.getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, kCMTimeZero, 40.0, 0.0);
    layer.getCropChannel().enable(true);
    layer.getCropChannel().setValue(kCMTimeZero, 10.0, 0.0, 0.0, 0.0);
}

} // namespace

TEST_F(TXTextLayoutRenderGraphTest, TheElementsPinAndCropGoWithFlattening)
{
    // Only flattened text is one image to pin by its corners or crop: the
    // folders are shown, the layer answers pinned and cropped, and the
    // render crops and pins the image. The layer is half opaque, so that it
    // builds as one image either way and the element could pin it.
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };
    struct Case {
        int method;
        bool flatten, threeD;
        bool flattened;
    };
    // The flattened column follows the same rule as for the shadow and masks: the switch decides,
    // except that scrolls and crawls need none and 3D rules it out.
    const Case cases[] = {
        {TXTextLayout::kLayoutType, false, false, false},     {TXTextLayout::kLayoutType, true, false, true},
        {TXTextLayout::kLayoutType, true, true, false},       {TXTextLayout::kLayoutParagraph, false, false, false},
        {TXTextLayout::kLayoutParagraph, true, false, true},  {TXTextLayout::kLayoutParagraph, true, true, false},
        {TXTextLayout::kLayoutPath, false, false, false},     {TXTextLayout::kLayoutPath, true, false, true},
        {TXTextLayout::kLayoutScroll, false, false, true},    {TXTextLayout::kLayoutScroll, false, true, false},
        {TXTextLayout::kLayoutCrawl, false, false, true},     {TXTextLayout::kLayoutCrawl, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + (c.flatten ? ", flatten on" : ", flatten off") +
                     (c.threeD ? ", 3D" : ""));
        TXTextInput& layer = styledSample();
        layer.getOpacityChannel().setInitialValue(0.5);
        layer.setLayoutMethod(c.method);
        channel(layer, TXTextLayout::kFlattenID)->setValue(kCMTimeZero, c.flatten ? 1.0 : 0.0);
        layer.getStyleList().front()->set3D(c.threeD);
        ASSERT_EQ(layer.isFlattened(), c.flattened);
        layer.updateHiddenChannels(false);
        // The graph before pinning and cropping is the baseline, since the sample may hold image
        // transforms of its own.
        const std::string plain = VxGraphBuilder::dump(*build(layer));
        ASSERT_EQ(occurrences(plain, "QVCrop"), 0u);

        pinAndCrop(layer);
        // The refresh is repeated after the folders are switched on, so the hidden flags read
        // below belong to the present state.
        layer.updateHiddenChannels(false);
        EXPECT_EQ(layer.canFourCorner(), c.flattened);
        EXPECT_EQ(layer.canCrop(), c.flattened);
        EXPECT_EQ(layer.getFourCornerChannel().testFlag(kQVChannelFlagHidden), !c.flattened);
        EXPECT_EQ(layer.getCropChannel().testFlag(kQVChannelFlagHidden), !c.flattened);
        EXPECT_TRUE(layer.getFourCornerChannel().isEnabled()) << "the switches stay as the user left them";
        EXPECT_TRUE(layer.getCropChannel().isEnabled());
        // The enabled switch is not enough to tell whether a pin is in force, as it stays on for
        // text that cannot be pinned. Code that needs to know asks isFourCornerPinned or
        // isCropped.
        EXPECT_EQ(layer.isFourCornerPinned(), c.flattened);
        EXPECT_EQ(layer.isCropped(), c.flattened);
        const std::string graph = VxGraphBuilder::dump(*build(layer));
        EXPECT_EQ(occurrences(graph, "QVCrop"), c.flattened ? 1u : 0u) << graph;
        // Compared with the baseline and not with a fixed number: if the plain graph has 2 image
        // transforms, flattened text has 3 with its pin and other text still has 2.
        EXPECT_EQ(occurrences(graph, "VxImageTransform"),
                  occurrences(plain, "VxImageTransform") + (c.flattened ? 1 : 0))
            << graph;
    }
}

TEST_F(TXTextLayoutRenderGraphTest, TheElementsShadowPinAndCropFollowFlatteningChangedWithoutARefresh)
{
    // A script, an undo or a style made 3D changes flattening without
    // refreshing the hidden channels: the shadow, the pin and the crop
    // follow the text, not the folders' last hidden flags.
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };
    struct Case {
        const char* what;
        bool flattenBefore;
        std::function<void(TXTextLayout&)> change;
        bool applied;
    };
    // Three rows turn flattening on and two turn it off, so a stale flag would give a wrong answer
    // in both directions.
    const Case cases[] = {
        {"flatten switched on", false,
         [&](TXTextLayout& l) { channel(l, TXTextLayout::kFlattenID)->setValue(kCMTimeZero, 1.0); }, true},
        {"laid out as a scroll", false,
         [&](TXTextLayout& l) {
             // The method is written straight to the channel and not through setLayoutMethod, as
             // this test is about changes that reach the layer without a refresh.
             channel(l, TXTextLayout::kLayoutMethodID)->setValue(kCMTimeZero, TXTextLayout::kLayoutScroll);
         },
         true},
        {"laid out as a crawl", false,
         [&](TXTextLayout& l) {
             channel(l, TXTextLayout::kLayoutMethodID)->setValue(kCMTimeZero, TXTextLayout::kLayoutCrawl);
         },
         true},
        {"flatten switched off", true,
         [&](TXTextLayout& l) { channel(l, TXTextLayout::kFlattenID)->setValue(kCMTimeZero, 0.0); }, false},
        {"a style made 3D", true, [](TXTextLayout& l) { l.getStyleList().front()->set3D(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXTextInput& layer = styledSample();
        pinAndCrop(layer);
        layer.getDropShadowFolder().enable(true);
        channel(layer, TXTextLayout::kFlattenID)->setValue(kCMTimeZero, c.flattenBefore ? 1.0 : 0.0);
        // The one refresh in this test comes before the change, so the hidden flags hold the old
        // state from here on.
        layer.updateHiddenChannels(false);
        // Pins down the state before the change, so the later checks show a real switch and not a
        // value that was there all along.
        ASSERT_EQ(layer.getDropShadowFolder().testFlag(kQVChannelFlagHidden), !c.flattenBefore);
        ASSERT_EQ(layer.isDropShadowEnabled(), c.flattenBefore);
        ASSERT_EQ(layer.getFourCornerChannel().testFlag(kQVChannelFlagHidden), !c.flattenBefore);
        ASSERT_EQ(layer.getCropChannel().testFlag(kQVChannelFlagHidden), !c.flattenBefore);
        ASSERT_EQ(layer.isFourCornerPinned(), c.flattenBefore);

        c.change(layer);
        // The flag still has its old value, which proves that the answers below are not read from
        // it.
        EXPECT_EQ(layer.getFourCornerChannel().testFlag(kQVChannelFlagHidden), !c.flattenBefore) << "left as it was";
        EXPECT_EQ(layer.getDropShadowFolder().testFlag(kQVChannelFlagHidden), !c.flattenBefore) << "left as it was";
        EXPECT_EQ(layer.isDropShadowEnabled(), c.applied);
        EXPECT_EQ(layer.canFourCorner(), c.applied);
        EXPECT_EQ(layer.canCrop(), c.applied);
        EXPECT_EQ(layer.isFourCornerPinned(), c.applied);
        EXPECT_EQ(layer.isCropped(), c.applied);
        // The opacity is left alone here, so the type follows from the element's folders: 0 when
        // flattened text applies them, and 2 when the layer is drawn into the scene without them.
        EXPECT_EQ(layer.getPrecompType(kCMTimeZero), c.applied ? 0 : 2);
        const std::string graph = VxGraphBuilder::dump(*build(layer));
        EXPECT_EQ(occurrences(graph, "QVCrop"), c.applied ? 1u : 0u) << graph;
    }
}

TEST_F(TXTextLayoutRenderGraphTest, FlattenedTextInA360GroupOffersNeitherPinNorCrop)
{
    // The element's own answer counts too: inside a 360 group the group
    // places the layer on the sphere, and flattened text is not pinned or
    // cropped there either.
    for (int dimension : {QVGroup::kDimension2D, QVGroup::kDimension360}) {
        // The 2D round is the control: the same steps offer the pin and the crop there, so the
        // other round fails them because of the group alone.
        SCOPED_TRACE("group dimension " + std::to_string(dimension));
        TXTextInput& layer = styledSample();
        // The sample's layer sits in a group, and the dimension is set on that parent and not on
        // the layer.
        auto* group = dynamic_cast<QVGroup*>(layer.getParent());
        ASSERT_NE(group, nullptr);
        group->setDimensionType(dimension, false);
        dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kFlattenID))
            ->setValue(kCMTimeZero, 1.0);
        pinAndCrop(layer);
        layer.updateHiddenChannels(false);
        // The text counts as flattened in both groups, so flattening cannot be the reason for a
        // missing pin or crop.
        ASSERT_TRUE(layer.isFlattened());
        const bool offered = dimension != QVGroup::kDimension360;
        EXPECT_EQ(layer.canFourCorner(), offered);
        EXPECT_EQ(layer.canCrop(), offered);
        // The hidden flags have to agree with canFourCorner and canCrop, so that a folder is not
        // shown where it would have no effect.
        EXPECT_EQ(layer.getFourCornerChannel().testFlag(kQVChannelFlagHidden), !offered);
        EXPECT_EQ(layer.getCropChannel().testFlag(kQVChannelFlagHidden), !offered);
        EXPECT_EQ(layer.isFourCornerPinned(), offered);
        EXPECT_EQ(layer.isCropped(), offered);
    }
}

} // namespace txtextlayoutrendergraph_test
