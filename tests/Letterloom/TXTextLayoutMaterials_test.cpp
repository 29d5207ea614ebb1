// The materials of a text layer's styles: the front substance, the flat
// look carried to 3D and back, facets and unused materials.

#include "TextLayerFixture.h"
#include "TextMaterialSupport.h"
#include "support/FactoryTableDocument.h"

#include <Letterloom/TXGlyphGroupRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextRender.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxRendererBase.h>
#include <Vantrix/VxSourceWrapper.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelUint16.h>

#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace txtextlayoutmaterials_test {

using txtest::layered;
using txtest::newSubstanceLayer;

// Checks how the materials of a text layer's styles are built, edited, dropped, renamed, reset and
// deleted. The tests drive a laid-out layer through its own methods, or through a style or
// material that passes the work on to it, then read the result back from the styles. Many start
// from a two-style "abcdef" layer with a sequence behaviour, because a material sits at one index
// in both styles and has a folder in the layer's own sequence set and in the behaviour's. Those
// parallel lists are the rule most checks defend. Materials and material layers handed to the
// layer for adding or dropping are copied, so the tests keep ownership of what they pass in.
class TXTextLayoutMaterialsTest : public txtest::TextLayerFixture {
protected:
    /// A substance layer of the type as the only layer of the style's first
    /// material (the style's default layer, copied with the style, goes).
    static QVMaterialSubstanceLayer* addSubstance(TXTextStyle& style, std::int32_t type)
    {
        // The style must hold at least one material, since front() on an empty list is undefined.
        // The checks use EXPECT followed by a plain return because ASSERT works only in functions
        // that return void; callers must therefore test the returned pointer themselves.
        auto* material = dynamic_cast<QVLayeredMaterial*>(style.getMaterials().front());
        EXPECT_NE(material, nullptr);
        auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(
            QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"), QVChannelBase::nextID()));
        EXPECT_NE(layer, nullptr);
        if (!material || !layer)
            return nullptr;
        // The layer gets its shading channels and its type before it joins the material, so the
        // material never holds it half set up.
        layer->makeShadingChannels();
        layer->setSubstanceType(type);
        // Deleting index 0 until the count is zero works for any number of layers, as the rest
        // move down after each deletion. The layer appended next is then at once the top and the
        // bottom one, and a search for the topmost substance can find no other.
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        material->appendLayer(layer);
        return layer;
    }
    static void setFace(TXTextStyle& style, float r, float g, float b)
    {
        // The colour is opaque sRGB and is written at time zero, the same time at which the tests
        // read the face and the substance back.
        style.getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero, KWColor(r, g, b, 1.0f, KWColorSpaceCache::sRGB()));
    }
    /// Two text layers, "mapped.txt" and "picture.txt", imported into the
    /// current document; the first's only material layer is a diffuse layer
    /// mapped (selection 2) with the second's picture. Null layers on failure.
    struct MappedPair {
        // The pointers are borrowed: the layers belong to the document and the diffuse layer to
        // the material. A failure after the import leaves the two text layers set while the
        // material and the diffuse layer are null.
        TXTextInput* mapped = nullptr;
        TXTextInput* picture = nullptr;
        QVLayeredMaterial* material = nullptr;
        // Filled last, so a value here means that the other three are set as well. Callers rely on
        // this and test this pointer alone.
        QVMaterialDiffuseLayer* diffuse = nullptr;
    };
    // Imports both text files, finds out which layer is which, empties the first material of the
    // mapped one and gives it a single diffuse layer that points at the other. Each early return
    // hands back the pair as far as it was filled.
    MappedPair mapWithAnotherLayer()
    {
        MappedPair pair;
        QVDocument& document = currentDocument();
        importInto(document, {writeFile("mapped.txt", "M"), writeFile("picture.txt", "P")});
        std::vector<TXTextInput*> layers = textLayers(document);
        EXPECT_EQ(layers.size(), 2u);
        // EXPECT_EQ records a failure but goes on, so this return is what keeps the indexing below
        // within the list.
        if (layers.size() != 2)
            return pair;
        // The import order is not relied on. If layers[0] is "picture.txt", the name test fails,
        // mapped becomes layers[1] and the next line makes picture layers[0].
        pair.mapped = layers[0]->getName().toUTF8() == "mapped.txt" ? layers[0] : layers[1];
        pair.picture = pair.mapped == layers[0] ? layers[1] : layers[0];
        auto* material =
            dynamic_cast<QVLayeredMaterial*>(pair.mapped->getStyleList().front()->getMaterials().front());
        EXPECT_NE(material, nullptr);
        if (!material)
            return pair;
        pair.material = material;
        while (material->getNumberOfLayers() > 0)
            material->deleteLayer(0);
        // Created with new and handed to the material by pushLayer; the pair keeps a plain pointer
        // that stays usable as long as the material holds the layer.
        pair.diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Mapped"),
                                                  QVChannelBase::nextID());
        material->pushLayer(pair.diffuse);
        // The cast is to a reference, so a selection channel of another type would throw
        // std::bad_cast here instead of passing on a null pointer.
        dynamic_cast<QVChannel&>(*pair.diffuse->selectionChannel()).setValue(kCMTimeZero, 2.0);
        // The map refers to the picture by object ID and not by pointer, which is why both layers
        // are imported into the same document first.
        pair.diffuse->imageChannel()->getImage().setObjectID(pair.picture->getObjectID());
        return pair;
    }
};

/// A layered material that keeps what it is asked to build from.
class ConstructionRecorder : public QVLayeredMaterial {
public:
    ConstructionRecorder()
        : QVLayeredMaterial(QVLayeredMaterial_Factory::getInstance(), KWString("Recorder"), QVChannelBase::nextID())
    {
    }
    // Stands in for a real build: it stores the construction info and returns a null material. The
    // caller under test therefore has to cope with a null result, and the statistics stay as they
    // were given.
    KWPtr<VxMaterial> makeVxMaterial(const QVRenderParams&, const QVRenderGraphState&,
                                     const QVMaterialConstructionInfo& info, QVMaterialStatistics&) const override
    {
        // A copy is kept, because the reference may not outlive the call while the test reads the
        // values after it has returned.
        seen.push_back(info);
        return KWPtr<VxMaterial>();
    }
    // Mutable because the override that fills it is const. The test clears it before each glyph,
    // so its size tells how often one call asked for a material.
    mutable std::vector<QVMaterialConstructionInfo> seen;
};

// A recorder takes the place of the material, so the checks see exactly the construction info the
// layer puts together for a glyph. The input values differ from one another, so a swapped or
// forgotten field shows up as a wrong number.
TEST_F(TXTextLayoutMaterialsTest, AGlyphsMaterialIsBuiltFromTheGlyphTheLayerAndItsStyle)
{
    // Per glyph: the alpha given, whether the layer receives shadows, its
    // style's size, the two matrices, the layer's position, the glyph's image
    // bounds, character index and extrusion depth; never a preview.
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "receives shadows" : "receives none");
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abc", "NimbusSans-Bold", 48.0);
        // The second argument is false, so the face colour is not carried into the materials. The
        // layout is done again after the switch, before the glyphs are asked for their extrusion
        // depth.
        layer->didToggleIs3D(true, false);
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->setTranslation(12.0, -7.0, 3.0, kCMTimeZero);
        auto* shadows = dynamic_cast<QVFolderElementShadows*>(&layer->getElementShadowsFolder());
        ASSERT_NE(shadows, nullptr);
        shadows->receive().setValue(kCMTimeZero, receive ? 1.0 : 0.0);
        ASSERT_EQ(layer->getTextObjects().size(), 3u);
        ConstructionRecorder material;
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        QVRenderGraphState state;
        // One element is marked in each matrix, at different places. If the two were passed on in
        // the wrong order, matrixA[0][3] would not be 5 and matrixB[1][1] would not be 2.
        KWMatrix44Tmpl<double> a, b;
        a[0][3] = 5.0;
        b[1][1] = 2.0;
        VxMaterialAlpha alpha;
        alpha.second = 0.25;
        for (const auto& glyph : layer->getTextObjects()) {
            SCOPED_TRACE(glyph->charIndex);
            QVMaterialStatistics statistics;
            // Without this the entries of earlier glyphs would pile up and the size check below
            // would fail from the second glyph on.
            material.seen.clear();
            layer->makeLayeredMaterial(params, state, &material, kCMTimeZero, a, b, *glyph, alpha, statistics);
            ASSERT_EQ(material.seen.size(), 1u);
            const QVMaterialConstructionInfo& info = material.seen.front();
            EXPECT_EQ(info.alpha.second, 0.25);
            EXPECT_EQ(info.receivesShadows, receive);
            EXPECT_DOUBLE_EQ(info.fontSize, 48.0);
            EXPECT_EQ(info.matrixA[0][3], 5.0);
            EXPECT_EQ(info.matrixB[1][1], 2.0);
            EXPECT_DOUBLE_EQ(info.position.x, 12.0);
            EXPECT_DOUBLE_EQ(info.position.y, -7.0);
            EXPECT_DOUBLE_EQ(info.position.z, 3.0);
            // The expected bounds come from the same glyph and render state that the layer was
            // given, so the four numbers are compared exactly and not within a tolerance.
            const KWRect<double> bounds = glyph->getImageBounds(params.getRenderState());
            EXPECT_EQ(info.bounds.x, bounds.x);
            EXPECT_EQ(info.bounds.y, bounds.y);
            EXPECT_EQ(info.bounds.width, bounds.width);
            EXPECT_EQ(info.bounds.height, bounds.height);
            // Guards the comparison above: two empty rectangles would also be equal, and this
            // shows that the glyph has a real width.
            EXPECT_GT(info.bounds.width, 0.0);
            // The index travels as a floating point number, so the integer character index is
            // converted before the two are compared.
            EXPECT_DOUBLE_EQ(info.sequenceIndex, static_cast<double>(glyph->charIndex));
            EXPECT_DOUBLE_EQ(info.extrusionDepth, glyph->getExtrusionDepth(kCMTimeZero));
            EXPECT_FALSE(info.preview);
        }
    }
}

// Follows one substance layer through both directions. The pointer taken at the start is used to
// the end, which also shows that the copies write into the existing layer and do not put another
// in its place.
TEST_F(TXTextLayoutMaterialsTest, TheFlatFaceColourBecomesTheFrontSubstancesColourAndBack)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVMaterialSubstanceLayer* substance = addSubstance(*style, QVMaterialSubstanceLayer::kGeneric);
    ASSERT_NE(substance, nullptr);
    ASSERT_EQ(GetTopmostSubstanceLayer(style, 1), substance);
    // The material is the same as in the line before; only the second argument differs. With 1 the
    // layer is found, with 0 the result is null, so callers must be ready for a null layer even
    // when the style has a substance.
    EXPECT_EQ(GetTopmostSubstanceLayer(style, 0), nullptr);
    setFace(*style, 1.0f, 0.0f, 0.0f);
    Copy2DAppearanceTo3D(style);
    KWColor c = substance->getColor(kCMTimeZero);
    EXPECT_FLOAT_EQ(c.getRed(), 1.0f);
    EXPECT_FLOAT_EQ(c.getGreen(), 0.0f);
    auto* color = dynamic_cast<QVChannelColorNoAlpha*>(substance->colorChannel());
    ASSERT_NE(color, nullptr);
    // The flag is looked up on the red component and not on the colour channel that holds it.
    // Masking with the single bit leaves the channel's other flags out of the check.
    EXPECT_NE(color->getRed().getFlags() & 0x100000000ull, 0u);

    // Back: a solid generic substance gives the face its colour.
    color->setColor(kCMTimeZero, KWColor(0.0f, 0.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
    // The face was red and the substance is now blue, so a blue of 1 on the face can only come
    // from this call. The colour source is checked too, as a face showing its gradient would not
    // show the copied colour.
    Copy3DAppearanceTo2D(style);
    EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getBlue(), 1.0f);
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 0);

    // A generic substance shown as a gradient leaves the face as it is.
    substance->setGenericColorType(1);
    // Green is a new value for both sides: the face is blue (0, 0, 1) and the substance becomes
    // (0, 1, 0). Had the colour been copied, the face's green would read 1 and not 0.
    color->setColor(kCMTimeZero, KWColor(0.0f, 1.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
    Copy3DAppearanceTo2D(style);
    EXPECT_FLOAT_EQ(style->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getGreen(), 0.0f);
}

// Calls the same switch twice with a different second argument, to separate turning the text 3D
// from carrying its appearance over.
TEST_F(TXTextLayoutMaterialsTest, TurningATextTo3DCarriesItsFaceColourIntoTheDefaultLayerAndMarksTheMaterialEdited)
{
    // A new style's material holds the default plastic layer and is not
    // edited. Turning the text 3D with its appearance carries the face colour
    // into that layer; setting the layer's colour types marks the material
    // edited, as any change below the material's root but its sequence ID,
    // facets and edited switch.
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    auto* material = dynamic_cast<QVLayeredMaterial*>(style->getMaterials().front());
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->getNumberOfLayers(), 1u);
    // The count was asserted to be 1 just before, so index 0 is valid, and this layer is the sole
    // candidate for receiving the face colour.
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(material->getLayer(0));
    ASSERT_NE(substance, nullptr);
    EXPECT_EQ(substance->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic);
    // Checked before anything happens, so that the edited state found at the end is known to come
    // from the appearance being carried over.
    EXPECT_FALSE(material->isEdited());
    setFace(*style, 1.0f, 0.0f, 0.0f);
    layer->didToggleIs3D(true, false);
    EXPECT_FALSE(material->isEdited()) << "without the appearance nothing reaches the material";
    // The layer is already 3D at this point. The face colour still reaches the substance, so it is
    // the second argument and not a change from flat to 3D that triggers the copy.
    layer->didToggleIs3D(true, true);
    const KWColor c = substance->getColor(kCMTimeZero);
    EXPECT_FLOAT_EQ(c.getRed(), 1.0f);
    EXPECT_FLOAT_EQ(c.getGreen(), 0.0f);
    EXPECT_TRUE(material->isEdited());
}

// Builds the same material twice with one change in between, an entry in the render cache, and
// compares what the texture map is bound to each time.
TEST_F(TXTextLayoutMaterialsTest, AnImageMapBindsTheTextureTheRenderCacheHoldsForItsKey)
{
    // A diffuse layer mapped with another text layer: without a cached
    // texture the map binds that layer's image source under its key; once
    // the render cache holds a texture under the key for the screen, the map
    // binds it with its matrix and used rectangle and the build counts it.
    const MappedPair pair = mapWithAnotherLayer();
    ASSERT_NE(pair.diffuse, nullptr);
    TXTextInput* picture = pair.picture;
    QVLayeredMaterial* material = pair.material;
    QVMaterialDiffuseLayer* diffuse = pair.diffuse;
    ASSERT_EQ(diffuse->imageChannel()->getImage().getObjectID(), picture->getObjectID());

    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    QVRenderGraphState state;
    struct Built {
        // Keeps the built material alive. The sampler and the uniforms below are plain pointers
        // obtained from it and would dangle if it were released while a test still reads them.
        KWPtr<VxLayeredMaterial> material;
        const VxMaterialSamplerInfo* sampler = nullptr;
        const VxMaterialLayerUniform* uniforms = nullptr;
        int textures = 0;
    };
    // Each call starts with fresh construction info and statistics, so the texture count belongs
    // to that one build and does not add up over the two.
    auto build = [&] {
        Built out;
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = material->makeVxMaterial(params, state, info, statistics);
        // The cast gives null for a material of another kind. Wrapping the result in a counted
        // pointer keeps the object alive after the local one that made it goes out of scope.
        out.material = KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
        // The check for empty comes before back(), which is undefined on an empty list. If either
        // test fails, the sampler and uniforms stay null and the assertions after the build report
        // it.
        if (out.material && !out.material->getLayers().empty()) {
            out.uniforms = VxMaterialLayerUniform::get(out.material.get(), out.material->getLayers().back());
            out.sampler = out.material->getSamplerInfo(out.uniforms->textureMap.get());
        }
        out.textures = statistics.getNumTextures();
        return out;
    };

    // Nothing is cached for the map yet, so it has to fall back to the image source: the source is
    // set, the texture is null and no texture is counted.
    const Built first = build();
    ASSERT_TRUE(first.material && first.sampler);
    EXPECT_TRUE(first.sampler->attributes.used);
    ASSERT_TRUE(first.sampler->source) << "the picture's image source";
    EXPECT_TRUE(first.sampler->texture.isNull());
    EXPECT_EQ(first.textures, 0);
    // The key is taken from the first build and not computed here, so the texture is filed under
    // exactly the key for which the second build will ask.
    const KWHash128 key = first.sampler->sourceHash;

    // The name serves as a marker: the second build has to bind a texture carrying this very name,
    // which tells it apart from any other the cache could hold.
    constexpr unsigned kName = 4242;
    const Rasterine::TextureHandle handle = Rasterine::TextureHandle::wrap(
        kName, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, 64, 32, Rasterine::GLenums::kRGBA));
    RSTexturePtr texture = RSTexture::make(handle);
    // The rectangle starts at 0, so its last two values read the same whether taken as far edges
    // or as sizes. They differ from each other, so swapped axes would be noticed: on a 64 by 32
    // texture they cover 32 by 8 texels.
    const float coords[4] = {0.0f, 0.0f, 0.5f, 0.25f};
    texture->setTexCoords(coords);
    KWMatrix44Tmpl<double> matrix;
    // A single marked element is enough to follow the matrix. The 7 must turn up in the sampler's
    // pixel transform and again in the texture matrix uniform.
    matrix(0, 3) = 7.0;
    QVCacheManager& cache = *QVCacheManager::Instance();
    // The virtual screen and the key together name the entry. Both come from what the build itself
    // uses, and the removal below has to repeat the same pair.
    cache.addTexture(texture, matrix, params.getVirtualScreen(), key, 1.0, false);

    const Built second = build();
    // The cache is shared by the whole process, so the entry has to go again. It is removed before
    // the assertions, because a failed ASSERT leaves the function at once and would leave the
    // texture behind for other tests.
    cache.removeTexture(key, params.getVirtualScreen());
    ASSERT_TRUE(second.material && second.sampler && second.uniforms);
    EXPECT_TRUE(second.sampler->attributes.used);
    EXPECT_FALSE(second.sampler->source) << "the cached texture, not the source";
    EXPECT_EQ(second.sampler->texture.getName(), kName);
    EXPECT_EQ(second.sampler->getPixelTransform()(0, 3), 7.0);
    double rect[4] = {};
    // The call reports whether the material has a value for the uniform. The array starts out as
    // zeros, so this result has to be checked before the numbers in it mean anything.
    ASSERT_TRUE(second.material->get(second.uniforms->textureMap.textureRect, rect));
    EXPECT_EQ(rect[2], 0.5);
    EXPECT_EQ(rect[3], 0.25);
    double textureMatrix[16] = {};
    ASSERT_TRUE(second.material->get(second.uniforms->textureMap.textureMatrix, textureMatrix));
    // The offset lands at index 3 when the sixteen values are stored by rows and at index 12 when
    // stored by columns. The other of the two is 0, so the sum is 7 + 0 in either layout and the
    // check does not depend on the storage order.
    EXPECT_EQ(textureMatrix[3] + textureMatrix[12], 7.0) << "the cache's matrix";
    EXPECT_EQ(second.textures, 1) << "counted once";
}

// Compares the source and key of three builds that differ in one render setting each. Equal keys
// mean that a cached texture may serve both renders, so the media resolution behind the source
// must be equal too.
TEST_F(TXTextLayoutMaterialsTest, AMapsTextureIsMadeFromFullResolutionMediaAndPreviewsKeepTheirOwn)
{
    // A diffuse layer mapped with another text layer, built for a viewer
    // render, for playback (media read at reduced resolution) and for a
    // thumbnail. Playback binds a source made from full-resolution media
    // under the viewer's key, so whatever the cache keeps answers both; the
    // thumbnail's texture has a key of its own.
    const MappedPair pair = mapWithAnotherLayer();
    ASSERT_NE(pair.diffuse, nullptr);
    QVLayeredMaterial* material = pair.material;

    // The defaults describe a failure: no source found and reduced media in use. A build that
    // returns early therefore fails the checks below instead of passing them by accident.
    struct Bound {
        KWHash128 key;
        bool source = false;
        bool reducedMedia = true;
    };
    // Builds the material for the given parameters, takes the sampler of its last layer and walks
    // the bound source down to the text renders, collecting the parameters each of them was made
    // with.
    auto bind = [&](const QVRenderParams& params) {
        Bound out;
        QVRenderGraphState state;
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = material->makeVxMaterial(params, state, info, statistics);
        auto* built = dynamic_cast<VxLayeredMaterial*>(made.get());
        if (!built || built->getLayers().empty())
            return out;
        const VxMaterialLayerUniform* uniforms = VxMaterialLayerUniform::get(built, built->getLayers().back());
        const VxMaterialSamplerInfo* sampler = built->getSamplerInfo(uniforms->textureMap.get());
        if (!sampler)
            return out;
        out.key = sampler->sourceHash;
        // The picture's own renders under whatever the element wraps them
        // in: its filters, the temporal wrapper and, for a layer drawn
        // through its own scene, the glyphs' renders in that scene.
        std::vector<const QVRenderParams*> renders;
        // Declared before walkScene because the two call each other: a scene can hold textures and
        // a source can hold a scene. It is captured by reference and gets its body further down,
        // which has to happen before the first walk starts.
        std::function<void(const VxImageSource*)> walkSource;
        std::function<void(const VxSceneObject*)> walkScene = [&](const VxSceneObject* object) {
            if (auto* group = dynamic_cast<const VxGroup*>(object))
                for (int i = 0; i < group->numChildren(); ++i)
                    walkScene(group->child(i).get());
            // Not an else branch, since an object is tested as a group and as a geode
            // independently. A null object fails both casts, so the walk simply ends there.
            if (auto* geode = dynamic_cast<const VxGeode*>(object))
                walkSource(geode->texture().get());
        };
        // The first cast that fits decides. The three text renders are recorded and end the walk,
        // while a filter, a wrapper and a scene are opened and followed further. A null or unknown
        // source adds nothing; a new kind of wrapper needs a branch here or the renders under it
        // will not be found.
        walkSource = [&](const VxImageSource* source) {
            if (auto* text = dynamic_cast<const TXTextRender*>(source))
                renders.push_back(&text->params);
            else if (auto* glyphs = dynamic_cast<const TXGlyphGroupRender*>(source))
                renders.push_back(&glyphs->params);
            else if (auto* glyph = dynamic_cast<const TXTextObjectRender*>(source))
                renders.push_back(&glyph->params);
            else if (auto* filter = dynamic_cast<const VxImageFilter*>(source))
                walkSource(filter->getInput());
            else if (auto* wrapper = dynamic_cast<const VxSourceWrapper*>(source))
                walkSource(wrapper->wrappedSource());
            else if (auto* scene = dynamic_cast<const VxRendererBase*>(source))
                walkScene(scene->getScene().get());
        };
        walkSource(sampler->source.get());
        // Needed alongside the next value: any_of gives false for an empty list, so a walk that
        // found no render would look like one that found full-resolution media. The collected
        // pointers are used while the built material is still alive.
        out.source = !renders.empty();
        out.reducedMedia = std::any_of(renders.begin(), renders.end(), [](const QVRenderParams* p) {
            return p->getReducedResolutionMedia();
        });
        return out;
    };

    QVRenderParams viewer;
    viewer.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    // Playback and thumbnail are copies of the viewer's parameters with one setting changed, so a
    // difference in the key can be put down to that setting.
    QVRenderParams playback(viewer);
    playback.setReducedResolutionMedia(true);
    ASSERT_TRUE(playback.getReducedResolutionMedia());
    QVRenderParams thumbnail(viewer);
    thumbnail.getRenderState()._isPreview = true;

    const Bound still = bind(viewer);
    const Bound played = bind(playback);
    const Bound preview = bind(thumbnail);
    // Comes first because the checks on reduced media prove something only when at least one
    // render was found for every one of the three builds.
    ASSERT_TRUE(still.source && played.source && preview.source);
    EXPECT_FALSE(still.reducedMedia);
    EXPECT_FALSE(played.reducedMedia) << "the texture is made from full-resolution media";
    EXPECT_EQ(played.key, still.key) << "so playback's texture answers the still render";
    EXPECT_NE(preview.key, still.key) << "a thumbnail's texture is not the viewer's";
}

TEST_F(TXTextLayoutMaterialsTest, AMetalSubstanceTakesNoFlatColour)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVMaterialSubstanceLayer* substance = addSubstance(*style, QVMaterialSubstanceLayer::kMetal);
    ASSERT_NE(substance, nullptr);
    setFace(*style, 1.0f, 0.0f, 0.0f);
    Copy2DAppearanceTo3D(style);
    // The face is pure red, so a copied colour would have left green at 0. The 0.8 is the colour
    // the metal layer had from the start.
    EXPECT_FLOAT_EQ(substance->getColor(kCMTimeZero).getGreen(), 0.8f);
}

// Covers the lists at their edges: an index just past the end, two removable materials side by
// side, and a second clean-up with nothing left to remove.
TEST_F(TXTextLayoutMaterialsTest, FacetsAreAddedAndUnusedMaterialsGo)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    for (int i = 0; i < 2; ++i) {
        QVMaterialBase* m =
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Unused"), QVChannelBase::nextID());
        ASSERT_NE(m, nullptr);
        // An assignment of 0 means that the material serves no facet, which is what makes it a
        // candidate for removal. The style takes over the object in the next line, so it is not
        // deleted here.
        m->facetAssignmentChannel().setValue(kCMTimeZero, 0.0);
        style->addMaterial(m);
    }
    // One material came with the style and two were added, so the valid indices are 0 to 2 and
    // index 3 in the next call is the first one out of range.
    ASSERT_EQ(style->getNumberOfMaterials(), 3u);
    // An index equal to the count changes nothing.
    layer->setFacetAssignmentForMaterialAtIndex(4, 3);
    // The second argument picks the material and the first names the facet. Facet 0 still has to
    // leave a non-zero assignment, or the first material would count as unused and be removed with
    // the others.
    layer->setFacetAssignmentForMaterialAtIndex(0, 0);
    const int first = style->getMaterials()[0]->facetAssignmentChannel().getValueAsInt(kCMTimeZero);
    EXPECT_NE(first, 0);
    // Two adjacent materials serving nothing both go.
    EXPECT_TRUE(layer->deleteUnusedMaterials());
    // From [kept, unused, unused], removing index 1 moves the last one into its place. A loop that
    // then stepped on to index 2 would miss it and end with two materials.
    EXPECT_EQ(style->getNumberOfMaterials(), 1u);
    // The return value tells whether anything was removed, so a second call on the cleaned layer
    // gives false.
    EXPECT_FALSE(layer->deleteUnusedMaterials());
    EXPECT_EQ(layer->getMaterial(style->getMaterials()[0]->getObjectID()), style->getMaterials()[0]);

    layer->setMaterialAssignmentModeValue(1);
    EXPECT_EQ(layer->getMaterialAssignmentModeValue(), 1u);
}

// Goes through the two halves of a drop: allowDrag answers whether and how something would be
// taken, and performDragOperation carries it out. The layer is the target; a second layer supplies
// a style and a gradient from outside.
TEST_F(TXTextLayoutMaterialsTest, DropsOfStylesMaterialsAndGradients)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    std::unique_ptr<TXTextLayout> other = laidOutLayer(u"C", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> otherStyle = other->getStyleList().front();
    // The operation starts at 7, a value neither answer uses, so finding 0 or 1 afterwards proves
    // that the call wrote it, also when it refuses.
    std::uint32_t operation = 7, position = 1;

    // A style of drop kind 0 is refused.
    EXPECT_FALSE(layer->allowDrag(otherStyle.get(), layer->getRootChannel(), 3, &operation, &position, 0));
    EXPECT_EQ(operation, 0u);
    // A material of kind 1 is taken with operation 1 wherever it lands.
    QVMaterialBase* dropped =
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Dropped"), QVChannelBase::nextID());
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(layer->allowDrag(dropped, layer->getRootChannel(), 3, &operation, &position, 1));
    EXPECT_EQ(operation, 1u);
    // The fourth argument before the outputs is a mask of offered operations. With 3 the needed
    // operation 1 is in it (3 & 1 = 1), with 2 it is not (2 & 1 = 0), so the same material at the
    // same place is now refused.
    EXPECT_FALSE(layer->allowDrag(dropped, layer->getRootChannel(), 2, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);

    // Dropped on the text it becomes the first material, serving every facet.
    QVMaterialBase* first = style->getMaterials().front();
    // The ID is remembered because the drop replaces the content but keeps the identity:
    // afterwards the first material has this ID together with the preset value of the dropped one.
    const std::uint32_t firstID = first->getObjectID();
    // Set to a single facet on purpose. The 31 found after the drop, which is 1 + 2 + 4 + 8 + 16,
    // can then only come from the drop.
    first->facetAssignmentChannel().setValue(kCMTimeZero, 1.0);
    dropped->presetChannel().setValue(kCMTimeZero, 5.0);
    EXPECT_TRUE(layer->performDragOperation(dropped, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    ASSERT_EQ(style->getNumberOfMaterials(), 1u);
    EXPECT_EQ(style->getMaterials().front()->getObjectID(), firstID);
    EXPECT_EQ(style->getMaterials().front()->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 31);
    EXPECT_DOUBLE_EQ(style->getMaterials().front()->presetChannel().getValueAsDouble(kCMTimeZero), 5.0);
    // The layer has taken a copy, so the dropped material still belongs to the test and is freed
    // here.
    delete dropped;

    // A gradient dropped on the face gradient itself is copied, the colour
    // source stays.
    QVChannelBase* gradient = otherStyle->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(gradient, nullptr);
    // The target is the style's own gradient channel and not the text as a whole. This narrower
    // target replaces the gradient alone and leaves the choice between colour and gradient as it
    // was.
    EXPECT_TRUE(layer->performDragOperation(gradient, style->getGradientChannel(TXTextStyle::kFace), 1, 1, 1, 0,
                                            kCMTimeZero));
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 0);
    // On the text it gives the face its gradient.
    EXPECT_TRUE(layer->performDragOperation(gradient, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(style->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero), 1);
}

// A gradient is offered to the text when a style takes it; dropped on
// selected characters it gives a gradient face to them alone. A material
// layer dropped where no material is refused.
TEST_F(TXTextLayoutMaterialsTest, AGradientDroppedOnSelectedCharactersGivesOnlyThemAGradientFace)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0);
    std::unique_ptr<TXTextLayout> other = laidOutLayer(u"C", "NimbusSans-Bold", 72.0);
    QVChannelBase* gradient = other->getStyleList().front()->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(gradient, nullptr);
    // As with other drags, the starting 7 is no valid answer, so a result of 1 or 0 shows that the
    // call filled it in.
    std::uint32_t operation = 7, position = 1;
    EXPECT_TRUE(layer->allowDrag(gradient, layer->getRootChannel(), 3, &operation, &position, 1));
    EXPECT_EQ(operation, 1u);
    EXPECT_FALSE(layer->allowDrag(gradient, layer->getRootChannel(), 2, &operation, &position, 1));
    EXPECT_EQ(operation, 0u) << "the mask does not offer operation 1";

    std::unique_ptr<QVChannelFolder> substance(newSubstanceLayer("Loose"));
    // Set back to 7 because the refusal before left a 0, which would hide a call that returns
    // without writing its answer.
    operation = 7;
    EXPECT_FALSE(layer->allowDrag(substance.get(), layer->getRootChannel(), 3, &operation, &position, 1));
    EXPECT_EQ(operation, 0u) << "a material layer needs a material to land in";
    // The call takes a null object for the dragged channel and still agrees, so it must not look
    // into that argument unconditionally.
    EXPECT_TRUE(layer->prepareForDragOperation(nullptr, layer->getRootChannel(), 1, 1));

    // The range runs from 2 up to but not including 4, which selects "cd". Neither end touches an
    // end of the text, so the run has to be split on both sides.
    layer->setSelection(2, 4);
    EXPECT_TRUE(layer->performDragOperation(gradient, layer->getRootChannel(), 1, 1, 1, 0, kCMTimeZero));
    struct Run {
        std::uint32_t offset, length;
        int colorSource;
    };
    // Entries are offset, length and colour source. Splitting the six characters at 2 and 4 gives
    // "ab", "cd" and "ef", each two long, and the gradient source 1 belongs to the middle one
    // alone.
    const Run expected[] = {{0, 2, 0}, {2, 2, 1}, {4, 2, 0}};
    const auto& runs = layer->getStyleRuns();
    // Stops the test on a different number of runs, as the loop below would otherwise read past
    // the end of the expected list.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i]->getOffset(), expected[i].offset);
        EXPECT_EQ(runs[i]->getLength(), expected[i].length);
        EXPECT_EQ(runs[i]->getStyle()->getColorSourceChannel(TXTextStyle::kFace).getValueAsInt(kCMTimeZero),
                  expected[i].colorSource);
    }
}

namespace {

/// "abcdef" with a second style over "def" and a sequence behaviour.
struct TwoStyleLayer {
    // Owns the layout that the other members refer to, so the struct has to be kept for as long as
    // they are used.
    std::unique_ptr<TXTextLayout> layer;
    // Borrowed: the behaviour was handed to the layer and is not freed by the tests.
    TXSequenceBehavior* sequence = nullptr;
    std::shared_ptr<TXTextStyle> front, back; // the styles of [0, 3) and [3, 6)
};

// Prepares the layer in a fixed order: split the text, attach the behaviour, then look up the
// styles. Reading the styles before the split would find a single one for the whole text.
TwoStyleLayer twoStyleLayer(std::unique_ptr<TXTextLayout> layer)
{
    TwoStyleLayer made;
    // The range is an offset and a length, so it covers [3, 6) and leaves "abc" with its old
    // style.
    layer->splitStyleRunsInRange(KWRange{3, 3});
    made.sequence =
        dynamic_cast<TXSequenceBehavior*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    layer->addBehavior(made.sequence, nullptr);
    // The run at offset 0 gives the front style and any other run the back style. Callers assert
    // that both are set and differ, which confirms that the split gave "def" a style of its own.
    for (const auto& run : layer->getStyleRuns())
        (run->getOffset() == 0 ? made.front : made.back) = run->getStyle();
    // Done last, because the layer is used up to here. The move hands over the pointer and not the
    // layout object, so the styles and the behaviour stay valid.
    made.layer = std::move(layer);
    return made;
}

} // namespace

// Runs adding, moving and deleting in a row on one layer, and after each step compares both styles
// and both sequence sets. An operation that reached only one of the four lists would put their
// indices out of step.
TEST_F(TXTextLayoutMaterialsTest, NewMaterialsAndLayersStayParallelAcrossStylesAndSequenceSets)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    ASSERT_NE(t.sequence, nullptr);
    ASSERT_TRUE(t.front && t.back && t.front != t.back);
    TXSequenceChannels& own = t.layer->getSequenceChannels();
    TXSequenceChannels& behaviour = t.sequence->getSequenceChannels();
    // The counts are taken before anything is added, so the checks speak of one more than before
    // and do not depend on how many materials a new style has.
    const std::size_t materials = t.front->getNumberOfMaterials();
    ASSERT_EQ(t.back->getNumberOfMaterials(), materials);
    const std::size_t ownFolders = own.getNumberOfMaterialFolders();
    const std::size_t behaviourFolders = behaviour.getNumberOfMaterialFolders();

    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    // Emptied so that layer indices start from zero: the first layer added later is the only one
    // in this material.
    dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
    t.layer->addNewMaterial(added.get());
    // The sequence ID is read from the object that was passed in, so the call writes it there as
    // well as into the copies. That shared ID ties the copies to one folder in every set.
    const std::uint32_t sequenceID = static_cast<std::uint32_t>(added->sequenceIDChannel().getValueAsInt(kCMTimeZero));
    EXPECT_TRUE(IsMaterialSequenceFolderID(sequenceID));
    for (const auto& style : {t.front, t.back}) {
        ASSERT_EQ(style->getNumberOfMaterials(), materials + 1);
        QVMaterialBase* copy = style->getMaterials().back();
        EXPECT_NE(copy, added.get()) << "every style holds its own copy";
        EXPECT_EQ(copy->sequenceIDChannel().getValueAsInt(kCMTimeZero), static_cast<int>(sequenceID));
    }
    ASSERT_EQ(own.getNumberOfMaterialFolders(), ownFolders + 1);
    ASSERT_EQ(behaviour.getNumberOfMaterialFolders(), behaviourFolders + 1);
    // Two different indices are in play. This one counts material folders in a sequence set, while
    // the earlier count of materials is the new material's index within a style.
    const std::uint32_t index = static_cast<std::uint32_t>(ownFolders);
    ASSERT_NE(own.materialSequenceFolder(index), nullptr);
    EXPECT_EQ(own.materialSequenceFolder(index)->getID(), sequenceID);

    // A layer added while "e" is selected is on only in the style of "def".
    std::unique_ptr<QVChannelFolder> shine(newSubstanceLayer("Shine"));
    ASSERT_NE(shine, nullptr);
    // The selection [4, 5) lies within the back run [3, 6) and leaves the front run untouched.
    t.layer->setSelection(4, 5);
    t.layer->addNewMaterialLayer(shine.get(), static_cast<std::uint32_t>(materials));
    ASSERT_EQ(layered(t.front, materials).getNumberOfLayers(), 1u);
    ASSERT_EQ(layered(t.back, materials).getNumberOfLayers(), 1u);
    // The front style gets a copy too, merely switched off. Leaving it out would shift the layer
    // indices of the two styles against each other.
    EXPECT_FALSE(layered(t.front, materials).getLayer(0)->isEnabled());
    EXPECT_TRUE(layered(t.back, materials).getLayer(0)->isEnabled());
    EXPECT_NE(layered(t.back, materials).getLayer(0), shine.get());
    QVChannelBase* folder = t.layer->getSequenceChannelsForMaterialLayer(index, 0);
    ASSERT_NE(folder, nullptr);
    // The folder takes the ID of the layer that was passed in, so layer and folder can be matched
    // without relying on their names.
    EXPECT_EQ(folder->getID(), shine->getID());
    // The argument order differs from the call above: here the layer's index comes first and the
    // material's second, there the material's comes first.
    ASSERT_NE(behaviour.materialLayerSequenceFolder(0, index), nullptr);

    // With nothing selected, a layer on top is on only in the style at the
    // insertion point ("abc").
    std::unique_ptr<QVChannelFolder> base(newSubstanceLayer("Base"));
    // An empty selection at 1 stands inside "abc", so the front style counts as the current one.
    t.layer->setSelection(1, 1);
    t.layer->addNewMaterialLayer(base.get(), static_cast<std::uint32_t>(materials));
    // New layers go on top, at index 0. "Base" is therefore at 0 and "Shine" has moved to 1, as
    // the two folder checks below confirm for the sequence set.
    EXPECT_TRUE(layered(t.front, materials).getLayer(0)->isEnabled());
    EXPECT_FALSE(layered(t.back, materials).getLayer(0)->isEnabled());
    EXPECT_EQ(t.layer->getSequenceChannelsForMaterialLayer(index, 0)->getID(), base->getID());
    EXPECT_EQ(t.layer->getSequenceChannelsForMaterialLayer(index, 1)->getID(), shine->getID());

    // Moving "Shine" before "Base" moves it in every style and every set.
    t.layer->moveMaterialLayer(1, 0, static_cast<std::uint32_t>(materials), 2);
    for (const auto& style : {t.front, t.back})
        EXPECT_EQ(layered(style, materials).getLayer(0)->getName(), KWString("Shine"));
    // Compared by ID and not by name, which shows that the folder itself was moved and not just
    // renamed.
    EXPECT_EQ(own.materialLayerSequenceFolder(0, index)->getID(), shine->getID());
    EXPECT_EQ(behaviour.materialLayerSequenceFolder(0, index)->getID(), shine->getID());

    // Deleting the top layer leaves "Base" everywhere.
    t.layer->deleteMaterialLayer(static_cast<std::uint32_t>(materials), 0);
    for (const auto& style : {t.front, t.back}) {
        ASSERT_EQ(layered(style, materials).getNumberOfLayers(), 1u);
        EXPECT_EQ(layered(style, materials).getLayer(0)->getName(), KWString("Base"));
    }
    EXPECT_EQ(own.materialLayerSequenceFolder(0, index)->getID(), base->getID());
    EXPECT_EQ(behaviour.materialLayerSequenceFolder(0, index)->getID(), base->getID());
    // Asking a set for a layer past the end gives null, while deleting with such an index throws,
    // as the next two lines show. Callers of the lookup have to test the result.
    EXPECT_EQ(own.materialLayerSequenceFolder(1, index), nullptr);
    // One layer is left, so index 1 equals the count and is the smallest invalid one. The line
    // after does the same for the material index.
    EXPECT_THROW(t.layer->deleteMaterialLayer(static_cast<std::uint32_t>(materials), 1), std::out_of_range);
    EXPECT_THROW(t.layer->deleteMaterialLayer(static_cast<std::uint32_t>(materials + 1), 0), std::out_of_range);
}

TEST_F(TXTextLayoutMaterialsTest, AnEmptyRunStrictlyInsideTheSelectionTakesTheNewLayerSwitchedOn)
{
    // "abcdef" with "def" selected as [3, 5) and an empty run of the back
    // style after the others: an empty run ends just before its offset, so
    // it overlaps the selection only strictly inside it.
    struct Case {
        // The offset of the empty run. Against the selection [3, 5), 3 fails 3 < offset, 5 fails
        // offset < 5, and 4 passes both, so one of the three cases is switched on.
        std::uint32_t offset;
        bool enabled;
    };
    for (const Case& c : {Case{3, false}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.offset);
        TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
        ASSERT_TRUE(t.front && t.back && t.front != t.back);
        // A run of length 0 that shares the back style. The style is now used by two runs, which
        // is what makes it receive two copies below.
        t.layer->appendStyleRun(std::make_unique<TXTextStyleRun>(t.back, c.offset, 0));
        std::unique_ptr<QVMaterialBase> added(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
        dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
        t.layer->addNewMaterial(added.get());
        // The new material was appended, so it is the last one in both styles and one index serves
        // them both.
        const std::uint32_t index = static_cast<std::uint32_t>(t.front->getNumberOfMaterials() - 1);
        std::unique_ptr<QVChannelFolder> shine(newSubstanceLayer("Shine"));
        t.layer->setSelection(3, 5);
        t.layer->addNewMaterialLayer(shine.get(), index);
        // The back style holds the copy of "def" and, on top, the empty run's.
        QVLayeredMaterial& back = layered(t.back, index);
        // Layers are added once per run and not once per style: the back style has two runs and
        // gets two copies, the front style has one run and gets one.
        ASSERT_EQ(back.getNumberOfLayers(), 2u);
        // Runs are handled in order and each copy goes on top, so the empty run, appended last,
        // ends up at index 0 above the copy made for "def".
        EXPECT_EQ(back.getLayer(0)->isEnabled(), c.enabled) << "the empty run's copy";
        EXPECT_TRUE(back.getLayer(1)->isEnabled()) << "the copy of \"def\"";
        ASSERT_EQ(layered(t.front, index).getNumberOfLayers(), 1u);
        EXPECT_FALSE(layered(t.front, index).getLayer(0)->isEnabled());
    }
}

TEST_F(TXTextLayoutMaterialsTest, AStyleThatReplacesTheMaterialsRebuildsTheSequenceFoldersFromItsOwn)
{
    // A style turned 3D replaces the materials of a flat layer; a font-only
    // one does not. Each case from a fresh two-style layer with a sequence
    // behaviour, its selection empty or over "e".
    struct Case {
        const char* what;
        bool solid;
        std::uint32_t flags;
        std::uint32_t selFrom, selTo;
        // The value expected in the output flag of setStyle, which also decides whether the rest
        // of the case checks for new or for unchanged folders.
        bool replaced;
    };
    const Case cases[] = {
        {"3D, nothing selected", true, TXTextStyle::kCopyAll, 1, 1, true},
        {"3D, a selection", true, TXTextStyle::kCopyAll, 4, 5, true},
        {"font only", false, TXTextStyle::kCopyFont, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
        ASSERT_TRUE(t.sequence && t.front && t.back);
        TXSequenceChannels& own = t.layer->getSequenceChannels();
        TXSequenceChannels& behaviour = t.sequence->getSequenceChannels();
        const std::size_t ownBefore = own.getNumberOfMaterialFolders();
        ASSERT_GE(ownBefore, 1u);
        // Has to be asked before the style is applied, because applying it uses up the ID and
        // changes the set from which the next free one is worked out.
        const std::uint32_t nextID = NextAvailableMaterialSequenceID(own);
        // The IDs are copied out, not the folders, so they can still be compared after the call in
        // which the folders may have been rebuilt.
        std::vector<std::uint32_t> idsBefore;
        for (std::size_t i = 0; i < ownBefore; ++i)
            idsBefore.push_back(own.materialSequenceFolder(i)->getID());

        auto style = TXTextStyle::create(KWString("applied"), 0);
        style->setCopyFlags(c.flags);
        style->set3D(c.solid);
        // The style is stripped of its materials on purpose, so that applying it has to supply one
        // before there is anything to hand to the layer.
        while (style->getNumberOfMaterials() > 0)
            style->removeMaterialAtIndex(0);
        t.layer->setSelection(c.selFrom, c.selTo);
        // Starts as the opposite of what is expected, so the check after the call fails if the
        // flag is never written.
        bool replaced = !c.replaced;
        t.layer->setStyle(style, &replaced);
        EXPECT_EQ(replaced, c.replaced);
        ASSERT_EQ(style->getNumberOfMaterials(), 1u) << "a style without material gets the default one";
        const int id = style->getMaterials().front()->sequenceIDChannel().getValueAsInt(kCMTimeZero);
        // This holds for the font-only case as well: the applied style itself receives a material
        // and an ID even when the layer keeps its own materials.
        EXPECT_EQ(id, static_cast<int>(nextID)) << "the next free sequence ID of the layer's set";
        if (!c.replaced) {
            ASSERT_EQ(own.getNumberOfMaterialFolders(), ownBefore);
            for (std::size_t i = 0; i < ownBefore; ++i)
                EXPECT_EQ(own.materialSequenceFolder(i)->getID(), idsBefore[i]);
            continue;
        }
        // The whole style list is walked, also in the case with a selection. Materials are
        // replaced for the layer as a whole, since styles with differing materials could not share
        // one set of folders.
        for (const auto& s : t.layer->getStyleList()) {
            ASSERT_EQ(s->getNumberOfMaterials(), 1u);
            EXPECT_NE(s->getMaterials().front(), style->getMaterials().front()) << "each style holds its own copy";
            EXPECT_EQ(s->getMaterials().front()->sequenceIDChannel().getValueAsInt(kCMTimeZero), id);
        }
        // However many folders there were, one remains, since the applied style has a single
        // material. Folders of the replaced materials must not be left behind in either set.
        ASSERT_EQ(own.getNumberOfMaterialFolders(), 1u);
        EXPECT_EQ(static_cast<int>(own.materialSequenceFolder(0)->getID()), id);
        ASSERT_EQ(behaviour.getNumberOfMaterialFolders(), 1u);
        EXPECT_EQ(static_cast<int>(behaviour.materialSequenceFolder(0)->getID()), id);
    }
}

// Calls the free helper functions directly, without the layer methods around them, to fix what
// each one touches and what it leaves alone.
TEST_F(TXTextLayoutMaterialsTest, MaterialHelpersStripFoldersAndReplaceEveryStylesMaterials)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back);
    TXSequenceChannels& behaviour = t.sequence->getSequenceChannels();
    ASSERT_GE(behaviour.getNumberOfMaterialFolders(), 1u);
    const std::size_t ownFolders = t.layer->getSequenceChannels().getNumberOfMaterialFolders();
    RemoveAllMaterialsFromSequenceBehaviors(*t.layer);
    EXPECT_EQ(behaviour.getNumberOfMaterialFolders(), 0u);
    EXPECT_EQ(t.layer->getSequenceChannels().getNumberOfMaterialFolders(), ownFolders) << "the layer's own set stays";
    // The materials of one style are enough as a model, because the styles hold parallel lists;
    // the behaviour ends with one folder per material of the front style.
    AddAllMaterialsToSequenceBehaviors(*t.layer, t.front);
    EXPECT_EQ(behaviour.getNumberOfMaterialFolders(), t.front->getNumberOfMaterials());

    // Only material sequence folders leave a root channel.
    QVChannelFolder root(nullptr, KWString("root"), 1);
    // The constructor attaches the child to the given parent, as the count of 3 below shows
    // without any explicit add. The pointer is kept to recognise the survivor.
    auto* plain = new QVChannelFolder(nullptr, KWString("plain"), &root, 2, 0);
    new QVLayeredMaterialSequenceFolder(KWString("material"), &root, 2000, 0);
    // Has an ID far from that of the folder before it and is removed all the same, so the choice
    // is made by the kind of folder and not by its ID.
    new QVLayeredMaterialSequenceFolder(KWString("stray"), &root, 17, 0);
    ASSERT_EQ(root.getNumberOfChildren(), 3u);
    RemoveAllMaterialSequenceFoldersFromRootChannel(&root);
    ASSERT_EQ(root.getNumberOfChildren(), 1u);
    EXPECT_EQ(root.getChildren().front(), plain);
    // A null root is accepted and does nothing, so callers need no check of their own.
    RemoveAllMaterialSequenceFoldersFromRootChannel(nullptr);

    // Replacing with the first style's own materials: every style ends with
    // fresh copies of them, the first one's included.
    const std::size_t count = t.front->getNumberOfMaterials();
    std::vector<int> ids;
    for (QVMaterialBase* m : t.front->getMaterials())
        ids.push_back(m->sequenceIDChannel().getValueAsInt(kCMTimeZero));
    // A copy of the list, used purely to compare addresses. The materials behind these pointers
    // may be gone after the replacement, so they must not be read through it.
    const std::vector<QVMaterialBase*> old = t.front->getMaterials();
    // The source list belongs to a style whose materials are about to be replaced. The copies have
    // to be made before the originals are given up, or the later ones would be made from freed
    // objects.
    ReplaceAllMaterialsInStyles(*t.layer, t.front->getMaterials());
    for (const auto& style : {t.front, t.back}) {
        ASSERT_EQ(style->getNumberOfMaterials(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // The sequence IDs come over in the same order, so the folders that exist for them in
            // the sequence sets keep matching.
            EXPECT_EQ(style->getMaterials()[i]->sequenceIDChannel().getValueAsInt(kCMTimeZero), ids[i]);
            EXPECT_EQ(std::find(old.begin(), old.end(), style->getMaterials()[i]), old.end());
        }
    }
    EXPECT_NE(t.front->getMaterials().front(), t.back->getMaterials().front());
    // An empty list is a valid source and leaves the styles without materials; nothing is put in
    // as a default.
    ReplaceAllMaterialsInStyles(*t.layer, {});
    EXPECT_EQ(t.front->getNumberOfMaterials(), 0u);
    EXPECT_EQ(t.back->getNumberOfMaterials(), 0u);
}

TEST_F(TXTextLayoutMaterialsTest, SelectionAndResetOfAMaterialReachEveryStyle)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    ASSERT_NE(t.sequence, nullptr);
    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
    t.layer->addNewMaterial(added.get());
    const std::uint32_t index = static_cast<std::uint32_t>(t.front->getNumberOfMaterials() - 1);

    // The call goes to the layer with an index, and both copies have to follow: selecting just one
    // would show different states depending on the style looked at.
    t.layer->selectMaterialAtIndex(index);
    EXPECT_TRUE(t.front->getMaterials()[index]->isSelected());
    EXPECT_TRUE(t.back->getMaterials()[index]->isSelected());
    t.layer->deselectMaterialAtIndex(index);
    EXPECT_FALSE(t.front->getMaterials()[index]->isSelected());
    EXPECT_FALSE(t.back->getMaterials()[index]->isSelected());

    // The three reset steps: the preset returns to its default in every
    // style and the sequence sets end as many as they began.
    const double preset = t.front->getMaterials()[index]->presetChannel().getValueAsDouble(kCMTimeZero);
    for (const auto& style : {t.front, t.back})
        style->getMaterials()[index]->presetChannel().setValue(kCMTimeZero, preset + 5.0);
    const std::size_t own = t.layer->getSequenceChannels().getNumberOfMaterialFolders();
    const std::size_t behaviour = t.sequence->getSequenceChannels().getNumberOfMaterialFolders();
    // The first step takes the material's folder out of both sets, and the counts stay one lower
    // until the last step puts it back. The three calls belong together in this order; stopping
    // halfway would leave the sets out of step with the styles.
    t.layer->willResetMaterial(index);
    EXPECT_EQ(t.layer->getSequenceChannels().getNumberOfMaterialFolders(), own - 1);
    EXPECT_EQ(t.sequence->getSequenceChannels().getNumberOfMaterialFolders(), behaviour - 1);
    t.layer->doResetMaterial(index);
    t.layer->didResetMaterial(index);
    for (const auto& style : {t.front, t.back})
        EXPECT_DOUBLE_EQ(style->getMaterials()[index]->presetChannel().getValueAsDouble(kCMTimeZero), preset);
    EXPECT_EQ(t.layer->getSequenceChannels().getNumberOfMaterialFolders(), own);
    EXPECT_EQ(t.sequence->getSequenceChannels().getNumberOfMaterialFolders(), behaviour);
    // The folder has to return to its old index and not merely somewhere in the set, since later
    // calls find it by position.
    EXPECT_NE(t.layer->getSequenceChannels().materialSequenceFolder(index), nullptr);
}

TEST_F(TXTextLayoutMaterialsTest, ResettingTheExtrusionKeepsTheMaterialAssignment)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    t.layer->setMaterialAssignmentModeValue(1);
    // Pairs each channel with its value before the change. Every channel may have a different
    // default, so there is no single number to compare with at the end.
    std::vector<std::pair<QVChannel*, double>> changed;
    for (const auto& style : {t.front, t.back})
        for (QVChannelBase* child : style->getExtrusionProperties().getChildren())
            if (auto* channel = dynamic_cast<QVChannel*>(child);
                channel && child->getID() != QV3DExtrusionProperties::kUsedID) {
                // The value is saved first and then raised by 1, so a channel at 10 goes to 11 and
                // has to come back to 10. The channel with kUsedID is left out of both steps.
                changed.emplace_back(channel, channel->getValueAsDouble(kCMTimeZero));
                channel->setValue(kCMTimeZero, changed.back().second + 1.0);
            }
    // Without this, an empty list would skip the comparison loop and the test would pass without
    // having checked anything.
    ASSERT_FALSE(changed.empty());
    t.layer->doReset3DExtrusionProperties();
    for (const auto& [channel, before] : changed)
        EXPECT_DOUBLE_EQ(channel->getValueAsDouble(kCMTimeZero), before) << channel->getName().toUTF8();
    // The mode was set to 1 before the reset and must still be 1, which separates it from the
    // extrusion values that go back.
    EXPECT_EQ(t.layer->getMaterialAssignmentModeValue(), 1u);
}

TEST_F(TXTextLayoutMaterialsTest, RenamingSparesWhatTheUserNamedWhenAsked)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
    t.layer->addNewMaterial(added.get());
    const std::uint32_t index = static_cast<std::uint32_t>(t.front->getNumberOfMaterials() - 1);
    TXSequenceChannels& own = t.layer->getSequenceChannels();

    // Unnamed materials take a name offered to unnamed ones only, and stay
    // unnamed by the user.
    t.layer->setNameOfMaterialAtIndex(KWString("Chrome"), index, false, true);
    for (const auto& style : {t.front, t.back}) {
        EXPECT_EQ(style->getMaterials()[index]->getName(), KWString("Chrome"));
        EXPECT_FALSE(style->getMaterials()[index]->isUserNamed());
    }
    // The folders in both sequence sets carry the material's name, so a rename has to reach them
    // together with the styles.
    EXPECT_EQ(own.materialSequenceFolder(index)->getName(), KWString("Chrome"));
    EXPECT_EQ(t.sequence->getSequenceChannels().materialSequenceFolder(index)->getName(), KWString("Chrome"));

    // The user's name sticks; a later offer to unnamed ones changes nothing,
    // the sequence folders included.
    t.layer->setNameOfMaterialAtIndex(KWString("Mine"), index, false, false);
    // The last argument was false in this call, and that is what marks the material as named by
    // the user. The offer that follows passes true and is turned down because of this mark.
    EXPECT_TRUE(t.back->getMaterials()[index]->isUserNamed());
    t.layer->setNameOfMaterialAtIndex(KWString("Gold"), index, false, true);
    for (const auto& style : {t.front, t.back})
        EXPECT_EQ(style->getMaterials()[index]->getName(), KWString("Mine"));
    EXPECT_EQ(own.materialSequenceFolder(index)->getName(), KWString("Mine"));
    // The new material is the last one, so the next index equals the count and throws, unlike the
    // facet assignment, which ignores such an index.
    EXPECT_THROW(t.layer->setNameOfMaterialAtIndex(KWString("X"), index + 1, false, false), std::out_of_range);
}

TEST_F(TXTextLayoutMaterialsTest, AMaterialDroppedOnAMaterialKeepsItsFacetsAndSequence)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
    t.layer->addNewMaterial(added.get());
    const std::uint32_t index = static_cast<std::uint32_t>(t.front->getNumberOfMaterials() - 1);
    // The styles get different facets, 4 and 16, and the dropped material gets 31. Afterwards it
    // is clear for each style whether its own value was kept, taken from the other one, or
    // overwritten.
    t.front->getMaterials()[index]->facetAssignmentChannel().setValue(kCMTimeZero, 4.0);
    t.back->getMaterials()[index]->facetAssignmentChannel().setValue(kCMTimeZero, 16.0);
    t.back->getMaterials()[index]->setName(KWString("Named"), false);
    // The back copy alone is marked as named by the user, so one drop shows both outcomes for the
    // name.
    t.back->getMaterials()[index]->setUserNamed(true);
    const int sequenceID = t.front->getMaterials()[index]->sequenceIDChannel().getValueAsInt(kCMTimeZero);
    const std::size_t folders = t.layer->getSequenceChannels().getNumberOfMaterialFolders();

    std::unique_ptr<QVMaterialBase> dropped(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Dropped"), QVChannelBase::nextID()));
    dropped->presetChannel().setValue(kCMTimeZero, 7.0);
    dropped->facetAssignmentChannel().setValue(kCMTimeZero, 31.0);
    // The drop lands on one of the material's channels and not on the material object. The layer
    // has to work out from that channel which material is meant, and then apply the drop at the
    // same index in the other style.
    QVMaterialBase* target = t.back->getMaterials()[index];
    EXPECT_TRUE(t.layer->performDragOperation(dropped.get(), &target->facetAssignmentChannel(), 1, 1, 1, 0,
                                              kCMTimeZero));
    // The ID of the target is written into the dropped object too, so the copies made from it
    // match the folder that already exists.
    EXPECT_EQ(dropped->sequenceIDChannel().getValueAsInt(kCMTimeZero), sequenceID);
    const std::pair<std::shared_ptr<TXTextStyle>, int> facets[] = {{t.front, 4}, {t.back, 16}};
    for (const auto& [style, bits] : facets) {
        QVMaterialBase* m = style->getMaterials()[index];
        EXPECT_DOUBLE_EQ(m->presetChannel().getValueAsDouble(kCMTimeZero), 7.0);
        EXPECT_EQ(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero), bits);
        EXPECT_EQ(m->sequenceIDChannel().getValueAsInt(kCMTimeZero), sequenceID);
    }
    // Only the material without a user-given name takes the dropped name.
    EXPECT_EQ(t.front->getMaterials()[index]->getName(), KWString("Dropped"));
    EXPECT_EQ(t.back->getMaterials()[index]->getName(), KWString("Named"));
    // The drop takes the place of an existing material, so the set has as many folders as before
    // and the one at this index keeps its ID.
    EXPECT_EQ(t.layer->getSequenceChannels().getNumberOfMaterialFolders(), folders);
    ASSERT_NE(t.layer->getSequenceChannels().materialSequenceFolder(index), nullptr);
    EXPECT_EQ(t.layer->getSequenceChannels().materialSequenceFolder(index)->getID(),
              static_cast<std::uint32_t>(sequenceID));
}

namespace {

// Goes through the layers from the top and returns the first map transform it meets. Layers of
// other kinds and compound layers without a transform are passed over; the result is null when no
// layer has one, so callers have to check it.
QVChannelMaterialMapTransform* firstMapTransform(const QVLayeredMaterial& material)
{
    for (std::size_t i = 0; i < material.getNumberOfLayers(); ++i)
        if (auto* compound = dynamic_cast<QVMaterialCompoundLayer*>(material.getLayer(i)))
            if (QVChannelMaterialMapTransform* transform = compound->getMapTransform())
                return transform;
    return nullptr;
}

} // namespace

// A material dropped on a material of the layer is taken as a preset by
// that material in every style: it is left not edited, the seed the dropped
// material read from its file becomes each style's seed, and the placements
// it holds become the defaults (always written). The material keeps its
// place in the layer's time.
TEST_F(TXTextLayoutMaterialsTest, AMaterialDroppedOnAMaterialIsTakenAsAPreset)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);

    // The preset: another text's first material, saved with its style's
    // seed and read back, its placement then moved and the material edited.
    std::unique_ptr<TXTextLayout> source = laidOutLayer(u"x", "NimbusSans-Bold", 72.0);
    const std::shared_ptr<TXTextStyle> sourceStyle = source->getStyleList().front();
    // The seed differs from the 7 given to the target styles later, so its origin can be told from
    // the value.
    sourceStyle->getSeedChannel().setValue(kCMTimeZero, 4321.0);
    const std::string saved = plexa::test::writeWithFactoryTable(layered(sourceStyle, 0), true);
    // Confirms that the seed is in the written text at all. If it were missing, the drop checks
    // further down would fail for a reason that has nothing to do with the drop.
    ASSERT_NE(saved.find("styleJitterRandomSeed"), std::string::npos) << saved;
    std::unique_ptr<QVLayeredMaterial> dropped(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Dropped"), QVChannelBase::nextID())));
    ASSERT_NE(dropped, nullptr);
    {
        KWXMLReadStream stream(saved.data(), saved.size());
        // The version and the handler have to be in place before parse() runs, as the reading
        // happens entirely within that call.
        stream.setVersion(5, 10);
        plexa::test::FactoryTableReader<QVLayeredMaterial> reader(*dropped, QVMaterialBaseScope);
        stream.pushHandler(&reader);
        ASSERT_TRUE(stream.parse());
    }
    // The material remembers that a seed came with its data. That is the link between the file and
    // the style's seed: the value passes through the material and reaches the style in the drop.
    ASSERT_TRUE(dropped->hasLoadedSeed());
    QVChannelMaterialMapTransform* placement = firstMapTransform(*dropped);
    ASSERT_NE(placement, nullptr);
    // Moved after reading, so the placement differs from what was saved. The values 5 and 6 found
    // later must therefore come from the material as it stands.
    placement->getOffset().setValue(kCMTimeZero, 5.0, 6.0);
    // The flag is cleared on all three levels, the transform, its offset and the offset's x.
    // Finding it set on the copies later shows that the drop sets it and did not just copy it.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(placement), static_cast<QVChannelBase*>(&placement->getOffset()),
                             static_cast<QVChannelBase*>(&placement->getOffset().getX())})
        c->resetFlag(kQVChannelFlagAlwaysSave);
    dropped->setIsEdited(true, false);

    const CMTime layerOffset = CMTimeMake(2, 1);
    const KWTimeRange layerExtent(CMTimeMake(2, 1), CMTimeMake(10, 1));
    // Puts the targets into a state the drop has to change in part: the seed and the edited mark
    // must go, while the time extent and offset must stay.
    for (const auto& style : {t.front, t.back}) {
        style->getSeedChannel().setValue(kCMTimeZero, 7.0);
        QVMaterialBase* own = style->getMaterials().front();
        own->setIsEdited(true, false);
        own->getRootChannel()->setTimeExtent(layerExtent, true);
        own->getRootChannel()->setTimeOffset(layerOffset, true);
    }
    QVMaterialBase* target = t.back->getMaterials().front();
    // One drop on the back style's material has to serve the front style as well, which is why
    // both are checked in the loop below.
    EXPECT_TRUE(
        t.layer->performDragOperation(dropped.get(), &target->facetAssignmentChannel(), 1, 1, 1, 0, kCMTimeZero));
    for (const auto& style : {t.front, t.back}) {
        SCOPED_TRACE(style == t.front ? "front" : "back");
        auto& own = layered(style, 0);
        EXPECT_FALSE(own.isEdited()) << "a preset is no edit";
        EXPECT_DOUBLE_EQ(style->getSeedChannel().getValueAsDouble(kCMTimeZero), 4321.0);
        QVChannelMaterialMapTransform* taken = firstMapTransform(own);
        ASSERT_NE(taken, nullptr);
        // Each style has a transform of its own, so a later change to the dropped material does
        // not show through in the text.
        EXPECT_NE(taken, placement);
        // The placement as it stands is kept and always written.
        double x = 0.0, y = 0.0;
        taken->getOffset().getValue(kCMTimeZero, x, y);
        EXPECT_DOUBLE_EQ(x, 5.0);
        EXPECT_DOUBLE_EQ(y, 6.0);
        for (const QVChannelBase* c : {static_cast<const QVChannelBase*>(taken),
                                       static_cast<const QVChannelBase*>(&taken->getOffset()),
                                       static_cast<const QVChannelBase*>(&taken->getOffset().getX())}) {
            EXPECT_TRUE(c->testFlag(kQVChannelFlagAlwaysSave)) << c->getName().toUTF8();
        }
        // The offset of 2 seconds and the extent were set on the old material. They have to
        // survive the replacement, or the material would be timed differently within the layer
        // after the drop.
        EXPECT_EQ(own.getRootChannel()->getTimeOffset(), layerOffset);
        EXPECT_EQ(own.getRootChannel()->getTimeExtent().start, layerExtent.start);
        EXPECT_EQ(own.getRootChannel()->getTimeExtent().duration, layerExtent.duration);
    }
}

// Separates two drops that look alike: a layer from another text is accepted without effect, a
// layer of this text is moved.
TEST_F(TXTextLayoutMaterialsTest, MaterialLayersDroppedOnLayersMoveOnlyWithinThisText)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    dynamic_cast<QVLayeredMaterial&>(*added).deleteDefaultLayers();
    t.layer->addNewMaterial(added.get());
    const std::uint32_t index = static_cast<std::uint32_t>(t.front->getNumberOfMaterials() - 1);
    // "High" is added second and so lies on top: index 0 is "High" and index 1 is "Low". The
    // loop's own layers can be freed after each pass because the styles hold copies.
    for (const char* name : {"Low", "High"}) {
        std::unique_ptr<QVChannelFolder> layer(newSubstanceLayer(name));
        t.layer->addNewMaterialLayer(layer.get(), index);
    }
    QVLayeredMaterial& material = layered(t.back, index);
    ASSERT_EQ(material.getNumberOfLayers(), 2u);
    ASSERT_EQ(material.getLayer(0)->getName(), KWString("High"));

    // A layer of another text layer changes nothing and counts as handled.
    TwoStyleLayer other = twoStyleLayer(laidOutLayer(u"xyz", "NimbusSans-Bold", 72.0));
    // The same material object can be added to a second text, because the first one kept copies
    // and did not take it over.
    other.layer->addNewMaterial(added.get());
    std::unique_ptr<QVChannelFolder> foreign(newSubstanceLayer("Foreign"));
    const std::uint32_t otherIndex = static_cast<std::uint32_t>(other.front->getNumberOfMaterials() - 1);
    other.layer->addNewMaterialLayer(foreign.get(), otherIndex);
    // The result is true although nothing changes, so a caller cannot read from it that something
    // was moved.
    EXPECT_TRUE(t.layer->performDragOperation(layered(other.front, otherIndex).getLayer(0), material.getLayer(1), 1,
                                              2, 1, 0, kCMTimeZero));
    EXPECT_EQ(material.getLayer(0)->getName(), KWString("High"));

    // "Low" dropped before "High" moves in every style and sequence set.
    EXPECT_TRUE(t.layer->performDragOperation(material.getLayer(1), material.getLayer(0), 1, 2, 1, 0, kCMTimeZero));
    for (const auto& style : {t.front, t.back}) {
        EXPECT_EQ(layered(style, index).getLayer(0)->getName(), KWString("Low"));
        EXPECT_EQ(layered(style, index).getLayer(1)->getName(), KWString("High"));
    }
    // The folders must change places with the layers. Otherwise the folder at index 0 would belong
    // to "High" while the layer at index 0 is "Low".
    EXPECT_EQ(t.layer->getSequenceChannels().materialLayerSequenceFolder(0, index)->getName(), KWString("Low"));
    EXPECT_EQ(t.sequence->getSequenceChannels().materialLayerSequenceFolder(0, index)->getName(), KWString("Low"));
}

// Deletes by channel instead of by index: the layer is given a root channel and has to find the
// material it belongs to. The rule tested at the end is that a style is never left without a
// material.
TEST_F(TXTextLayoutMaterialsTest, AMaterialsRootChannelDeletesItEverywhereButNeverTheLast)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    TXSequenceChannels& own = t.layer->getSequenceChannels();
    TXSequenceChannels& behaviour = t.sequence->getSequenceChannels();
    std::unique_ptr<QVMaterialBase> added(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Added"), QVChannelBase::nextID()));
    t.layer->addNewMaterial(added.get());
    const std::size_t materials = t.front->getNumberOfMaterials();
    ASSERT_GE(materials, 2u);
    const std::size_t ownFolders = own.getNumberOfMaterialFolders();
    const std::size_t behaviourFolders = behaviour.getNumberOfMaterialFolders();
    // The ID of the last folder is kept to follow it. After one deletion it has to be found one
    // place lower, at ownFolders - 2; with two folders that is a move from index 1 to index 0.
    const std::uint32_t lastID = own.materialSequenceFolder(ownFolders - 1)->getID();

    int posted = 0;
    auto& center = rt::NotificationCenter::defaultCenter();
    // The callback captures the counter by reference, so the observer has to be removed before the
    // test ends and the counter with it.
    const auto token =
        center.addObserver(QVMaterialAddRemoveNotification, nullptr, [&](const rt::Notification&) { ++posted; });
    // A channel that is no material's goes to the node, which has nothing
    // to delete for it.
    QVChannelFolder stray(nullptr, KWString("Stray"), QVChannelBase::nextID());
    EXPECT_FALSE(t.layer->deleteThis(&stray));
    EXPECT_EQ(t.front->getNumberOfMaterials(), materials);
    EXPECT_EQ(posted, 0);

    // The first material's root channel: gone from both styles and both
    // sequence sets; the entries after it move up.
    EXPECT_TRUE(t.layer->deleteThis(t.front->getMaterials()[0]->getRootChannel()));
    // One notification for the whole operation, although the material leaves two styles and two
    // sequence sets.
    EXPECT_EQ(posted, 1) << "the inspector is told";
    for (const auto& style : {t.front, t.back})
        EXPECT_EQ(style->getNumberOfMaterials(), materials - 1);
    EXPECT_EQ(own.getNumberOfMaterialFolders(), ownFolders - 1);
    EXPECT_EQ(behaviour.getNumberOfMaterialFolders(), behaviourFolders - 1);
    EXPECT_EQ(own.materialSequenceFolder(ownFolders - 2)->getID(), lastID);

    // Down to one material per style: that one stays.
    while (t.front->getNumberOfMaterials() > 1)
        EXPECT_TRUE(t.layer->deleteThis(t.front->getMaterials()[0]->getRootChannel()));
    // The loop above has posted too, so the count is noted here to show that the refused deletion
    // adds nothing.
    const int before = posted;
    t.layer->deleteThis(t.front->getMaterials()[0]->getRootChannel());
    EXPECT_EQ(t.front->getNumberOfMaterials(), 1u);
    EXPECT_EQ(posted, before);
    center.removeObserver(token);

    // The set-wide helpers: all material entries out, then every material
    // of a style back in order.
    RemoveAllMaterialsFromSequenceChannels(own);
    EXPECT_EQ(own.getNumberOfMaterialFolders(), 0u);
    EXPECT_EQ(own.getNumberOfFolders(), 6u) << "the six fixed folders stay";
    // The folders are made from the style's materials in their order, and each takes the sequence
    // ID of its material, which the last check reads back.
    AddAllMaterialsToSequenceChannels(t.front, own);
    ASSERT_EQ(own.getNumberOfMaterialFolders(), t.front->getNumberOfMaterials());
    EXPECT_EQ(own.materialSequenceFolder(0)->getID(),
              static_cast<std::uint32_t>(t.front->getMaterials()[0]->sequenceIDChannel().getValueAsInt(kCMTimeZero)));
}


TEST_F(TXTextLayoutMaterialsTest, ResettingAStylesMaterialResetsItInEveryStyleThroughTheLayer)
{
    // The reset a user asks for runs on the material's root; the style that
    // owns the material hands the three steps to its layer.
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    QVMaterialBase* material = t.front->getMaterials().at(0);
    // The owner is the link the reset depends on: from the material to its style, and from the
    // style to the layer that knows the other styles.
    ASSERT_EQ(material->getOwner(), t.front.get());
    const double preset = material->presetChannel().getValueAsDouble(kCMTimeZero);
    for (const auto& style : {t.front, t.back})
        style->getMaterials()[0]->presetChannel().setValue(kCMTimeZero, preset + 5.0);
    const std::size_t own = t.layer->getSequenceChannels().getNumberOfMaterialFolders();
    // Called on the front style's material alone. The back style's value can go back only if the
    // request travels up to the layer, which also takes the folder out and puts it back.
    material->getRootChannel()->reset();
    for (const auto& style : {t.front, t.back})
        EXPECT_DOUBLE_EQ(style->getMaterials()[0]->presetChannel().getValueAsDouble(kCMTimeZero), preset);
    EXPECT_EQ(t.layer->getSequenceChannels().getNumberOfMaterialFolders(), own);
    EXPECT_NE(t.layer->getSequenceChannels().materialSequenceFolder(0), nullptr);

    // A style no layer adopted has nobody to reset through.
    TXTextStyle loose(KWString("loose"), 0);
    ASSERT_FALSE(loose.getMaterials().empty());
    loose.getMaterials()[0]->presetChannel().setValue(kCMTimeZero, preset + 5.0);
    loose.getMaterials()[0]->getRootChannel()->reset();
    // The changed value stays. Without a layer the reset has no effect, and it does not fail
    // either.
    EXPECT_DOUBLE_EQ(loose.getMaterials()[0]->presetChannel().getValueAsDouble(kCMTimeZero), preset + 5.0);
}

TEST_F(TXTextLayoutMaterialsTest, AStyleDeletesAMaterialLayerFromEveryStyleThroughTheLayer)
{
    TwoStyleLayer t = twoStyleLayer(laidOutLayer(u"abcdef", "NimbusSans-Bold", 72.0));
    ASSERT_TRUE(t.sequence && t.front && t.back && t.front != t.back);
    std::unique_ptr<QVChannelFolder> shine(newSubstanceLayer("Shine"));
    // The target is material 0, which already has its default layer, so there are at least two
    // layers and one is left to look at after the deletion.
    t.layer->addNewMaterialLayer(shine.get(), 0);
    const std::size_t layers = layered(t.front, 0).getNumberOfLayers();
    ASSERT_GE(layers, 2u);
    ASSERT_EQ(layered(t.back, 0).getNumberOfLayers(), layers);
    QVChannelBase* top = layered(t.back, 0).getLayer(0);
    ASSERT_NE(dynamic_cast<QVMaterialLayerBase*>(top), nullptr);
    // The name is copied before the deletion. It identifies the layer that should move up to index
    // 0, in the front style as well.
    const KWString second = layered(t.back, 0).getLayer(1)->getName();
    // The request goes to the back style and not to the layer, yet the front style loses its top
    // layer too. Removing it from one style alone would break the parallel order.
    EXPECT_TRUE(t.back->deleteThis(top));
    for (const auto& style : {t.front, t.back}) {
        ASSERT_EQ(layered(style, 0).getNumberOfLayers(), layers - 1);
        EXPECT_EQ(layered(style, 0).getLayer(0)->getName(), second);
    }
}

TEST_F(TXTextLayoutMaterialsTest, TheFontFollowingSwitchOfAMapLearnsTheStylesSize)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "NimbusSans-Bold", 72.0);
    std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    struct Case {
        double size;
        bool was, on; // the switch before, and as it is set
        bool switchChannel;
        double basis; // the basis font size after the call
    };
    // The basis starts at 12 in every case, so 12 at the end means that it was not touched. Sizes
    // 72 and 30.5 show that the style's current size is taken, fractions included.
    const Case cases[] = {
        {72.0, false, true, true, 72.0},
        {30.5, false, true, true, 30.5},
        {30.5, true, true, true, 12.0},   // set as it was: no switch, nothing to keep
        {72.0, false, true, false, 12.0}, // another channel of the map
    };
    for (const Case& c : cases) {
        style->setSize(c.size);
        QVChannelMaterialMapTransform transform(nullptr, KWString("t"), 7, 0);
        // Set before the call to a number that is none of the style sizes used, so an unchanged
        // basis cannot be mistaken for a written one.
        transform.getScale().getBasisFontSize().setValue(kCMTimeZero, 12.0);
        transform.getScale().getScaleWithFontSize().setValue(kCMTimeZero, c.was ? 1.0 : 0.0);
        QVChannel* channel = c.switchChannel ? static_cast<QVChannel*>(&transform.getScale().getScaleWithFontSize())
                                             : static_cast<QVChannel*>(&transform.getOffset().getX());
        // The call comes before the new value is stored: the old state is still in the channel and
        // the new one is passed along. Going from off to on writes the style's size, for example
        // 30.5 in place of 12; from on to on it leaves the 12.
        style->materialChannelValueWillBeSet(channel, kCMTimeZero, c.on);
        EXPECT_DOUBLE_EQ(transform.getScale().getBasisFontSize().getValueAsDouble(kCMTimeZero), c.basis)
            << "size " << c.size << (c.switchChannel ? " switch" : " offset") << (c.was ? ", was on" : "");
    }
    // A channel outside any map transform changes nothing (and does not fail).
    style->materialChannelValueWillBeSet(&style->getMaterials()[0]->presetChannel(), kCMTimeZero, true);
}

} // namespace txtextlayoutmaterials_test
