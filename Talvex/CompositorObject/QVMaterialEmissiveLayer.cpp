/*
 * Builds the channels of a glow layer and turns their values into an emissive layer of the
 * renderer's material. Each constructor ends up in bindChannels, which fills the cached channel
 * pointers that the other methods dereference without a check; new layers then get their limits
 * and defaults, copies do not. When rendering, the selection decides whether the glow comes from
 * the colour uniform, the gradient or the image map, while alpha and intensity apply in all three
 * cases. Per-glyph colour, alpha and placement come from the matching sequence folder when there
 * is one.
 */
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>

#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/EmissiveMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

namespace {

// Returns the child that already has this ID, or runs `make` to create it. This lets one binding
// routine serve new layers, where the children are missing, and copies, where the base has already
// copied them. A child with the ID but of another type counts as missing.
template <class T, class Make>
T* qvEmissiveAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

// Looked up among the image map's children, not the layer's own. Both users test the result, so a
// map without such a channel is left as it is.
constexpr std::uint32_t kQvEmissiveWrapModeID = 5;

} // namespace

// bindChannels has to come first, because initEmissive uses the intensity and image pointers it
// sets.
QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(QVFactory* factory, const KWString&, std::uint32_t id)
    : QVMaterialLayerBase(factory, QVLocalizedString("Material Emit Layer"), id)
{
    bindChannels();
    initEmissive();
    initBase();
}

QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(QVFactory* factory, const KWString&, QVChannelFolder* parent,
                                                 std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerBase(factory, QVLocalizedString("Material Emit Layer"), parent, id, flags)
{
    bindChannels();
    initEmissive();
    initBase();
}

QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                 std::uint64_t flags)
    : QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// The base copies the children, and bindChannels then finds those copies by ID; without it the
// cached pointers would stay null. initEmissive is left out so that the copied values and defaults
// are not overwritten.
QVMaterialEmissiveLayer::QVMaterialEmissiveLayer(const QVMaterialEmissiveLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    bindChannels();
}

QVMaterialEmissiveLayer::~QVMaterialEmissiveLayer() = default;

// The pointers set here are shortcuts to children held by the folder. A new channel must use an ID
// of its own, or the lookup would return the wrong child or miss the type.
void QVMaterialEmissiveLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    _selection = qvEmissiveAdopt<QVChannelEnum>(self, kSelectionID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Glow Selection Enum"),
                                 QVLocalizedString("Material Glow Selection"), this, kSelectionID, 0);
    });
    _color = qvEmissiveAdopt<QVChannelColorNoAlpha>(self, kColorID, [&] {
        auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Glow Color"), this, kColorID, 0, 5);
        color->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        color->saveStateAsDefault();
        return color;
    });
    // The serialization flag is set after the lookup, outside the lambda, so that it reaches a
    // copied gradient as well as a new one.
    _gradient = qvEmissiveAdopt<QVChannelGradientWithTransform>(self, kGradientID, [&] {
        return new QVChannelGradientWithTransform(QVLocalizedString("Material Glow Gradient"), this, kGradientID, 0);
    });
    // A part of the layer: never written as a gradient of its own.
    _gradient->setDoNotSerializeAsRoot(true);
    // Kept as a hidden child and still reported by getImageNodeIDs, but rendering reads the image
    // map instead.
    _imageDeprecated = qvEmissiveAdopt<QVChannelImageWithTransform>(self, kImageDeprecatedID, [&] {
        return new QVChannelImageWithTransform(QVLocalizedString("Material Glow Image"), this, kImageDeprecatedID,
                                               kQVChannelFlagHidden);
    });
    _image = qvEmissiveAdopt<QVChannelMaterialLayerMap>(self, kImageID, [&] {
        auto* map = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                  QVLocalizedString("Material Glow Image"), kImageID);
        // The map's constructor is given no parent, unlike the other channels here, so it must be
        // added by hand. Otherwise a lookup by ID in a later copy would not find it.
        push_back(map);
        return map;
    });
    _intensity = qvEmissiveAdopt<QVChannelPercent>(self, kIntensityID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Glow Intensity"), this, kIntensityID, 0);
    });
    _alpha = qvEmissiveAdopt<QVChannelPercent>(self, kAlphaID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Glow Alpha"), this, kAlphaID, 0);
    });
}

// The wrap value is set before the states are saved, so that 1 becomes part of the default as well
// as the current value.
void QVMaterialEmissiveLayer::initEmissive()
{
    _intensity->setMax(1000000.0);
    if (auto* wrap = dynamic_cast<QVChannel*>(_image->getChildWithID(kQvEmissiveWrapModeID)))
        wrap->setValue(kCMTimeZero, 1.0);
    _image->saveStateAsDefault();
    saveStateAsDefault();
}

QVChannelBase* QVMaterialEmissiveLayer::clone() const { return new QVMaterialEmissiveLayer(*this, nullptr); }

// The base finishes first and its result is passed on unchanged; the two adjustments are made even
// when it is false. Just the wrap default is reset, so a wrap value read from the stream is kept.
bool QVMaterialEmissiveLayer::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVMaterialLayerBase::parseEnd(stream);
    if (auto* wrap = dynamic_cast<QVChannel*>(_image->getChildWithID(kQvEmissiveWrapModeID)))
        wrap->setDefaultValue(1.0);
    _image->getInvert().setFlag(kQVChannelFlagHidden);
    return result;
}

// Needs a material to append to and throws without one. Missing render parameters are allowed: the
// time then falls back to zero, and colours and gradient use the fallbacks below.
void QVMaterialEmissiveLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    VxLayeredMaterial& material = *info.layeredMaterial;
    const CMTime time = info.renderParams ? info.renderParams->getTime() : kCMTimeZero;

    KWPtr<EmissiveMaterialLayer> emissive(new EmissiveMaterialLayer(reinterpret_cast<std::intptr_t>(this)));
    // The layer joins the material before its uniforms are fetched from that same material; keep
    // this order.
    material.appendLayer(emissive);
    VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, emissive);

    // The glyph's colour and opacity factor, when drawn glyph by glyph.
    auto* sequence = info.sequenceIndex != -1.0
        ? dynamic_cast<QVMaterialEmissiveLayerSequenceFolder*>(getSequenceChannels())
        : nullptr;
    // Stays black for a gradient or image, whose light comes through the emission map instead.
    double color[3] = {0.0, 0.0, 0.0};
    // The selection is read at time zero, here and in the other methods, so it does not change
    // over an animation. Colour, alpha and intensity are read at the render time.
    if (_selection->getValueAsInt(kCMTimeZero) == 0) {
        const KWColor glow =
            QVMaterialSequenceGlyphColor(_color->getColor(time), sequence ? &sequence->colorChannel() : nullptr, info);
        float r = glow.getRed(), g = glow.getGreen(), b = glow.getBlue(), a = 1.0f;
        // Converts to the working colour space when both spaces are known; otherwise the
        // components are used as they are. The alpha received here is not used, since opacity has
        // its own channel.
        if (info.renderParams && info.renderParams->getWorkingColorSpace() && glow.getColorSpace())
            glow.getRGBA(info.renderParams->getWorkingColorSpace(), r, g, b, a);
        color[0] = r;
        color[1] = g;
        color[2] = b;
    }
    Tintwork::Value emission;
    emission.set(Tintwork::TypeFloat, Tintwork::ShapeVec3, color);
    material.addUniformValue(u.emissionColor, emission);
    // The layer's alpha is multiplied by the glyph's factor: 0.8 with a factor of 0.5 gives 0.4.
    // The intensity below takes no glyph factor.
    material.addUniformValue(u.emissionAlpha, _alpha->getValueAsDouble(time) *
                                                  QVMaterialSequenceFactor(sequence ? &sequence->alphaChannel() : nullptr, info));
    material.addUniformValue(u.emissionIntensity, _intensity->getValueAsDouble(time));

    const int selection = _selection->getValueAsInt(kCMTimeZero);
    if (selection == 2) {
        // Either cast may give null, when the manipulator is not a layered material or there is no
        // matching sequence folder; the glyph channels are then passed as null.
        auto* layered = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
        const auto* glyph = dynamic_cast<const QVMaterialEmissiveLayerSequenceFolder*>(getSequenceChannels());
        KWMatrix44Tmpl<double> placement;
        Tintwork::TextureTransformBasis basis = 0;
        const double fontSize = info.construction ? info.construction->fontSize : info.textSize;
        // Fills `placement` and `basis`, which the texture call below needs, so it must run first.
        // A sequence index of -1 means not glyph by glyph; other indices are cut to whole numbers,
        // so 2.7 becomes 2.
        MaterialTextureTransformer::composeTextureTransform(
            time, _image->getTransform(), layered, info.sequenceIndex != -1.0,
            glyph ? dynamic_cast<QVChannelPosition*>(glyph->translationChannel()) : nullptr,
            glyph ? dynamic_cast<QVChannelScale*>(glyph->scaleChannel()) : nullptr,
            glyph ? dynamic_cast<QVChannelRotation3D*>(glyph->rotationChannel()) : nullptr,
            static_cast<int>(info.sequenceIndex), fontSize, info.forPreview, info.textureScale, placement, basis);
        AddTextureToMaterial(info, *_image, getSharedMapTransform(), u, u.emissionMap, u.emissionMapMatrix, placement,
                             basis, kCheckTransNone);
    } else if (selection == 1) {
        // Construction info, when present, takes precedence for bounds and depth. Without render
        // parameters the gradient falls back to sRGB and a blending gamma of 1.
        const QVMaterialConstructionInfo* c = info.construction;
        AddGradientToMaterial(time, &material, u.emissionMap, u.emissionMapMatrix, *_gradient,
                              c ? c->bounds : info.bounds, c ? c->extrusionDepth : info.depth, kCheckTransNone,
                              info.renderParams && info.renderParams->getWorkingColorSpace()
                                  ? info.renderParams->getWorkingColorSpace()
                                  : KWColorSpaceCache::sRGB(),
                              info.renderParams ? info.renderParams->getBlendingGamma() : 1.0f);
    }
}

bool QVMaterialEmissiveLayer::anyGradientChannels() const { return _selection->getValueAsInt(kCMTimeZero) == 1; }

// Adds the gradient whatever the selection is; anyGradientChannels tells whether it is in use.
void QVMaterialEmissiveLayer::getGradientChannels(std::vector<QVChannelBase*>& list) const
{
    list.push_back(_gradient);
}

void QVMaterialEmissiveLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    _image->setImageChannelOffsetChannel(material);
}

// The class matters: appendLayersToLayeredMaterial casts the sequence channels to it, and another
// type would lose the glyph's colour, alpha and placement.
QVMaterialLayerSequenceFolder* QVMaterialEmissiveLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialEmissiveLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

// Both IDs are added whatever the selection is, with no check for duplicates or unset images.
void QVMaterialEmissiveLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    ids.push_back(_imageDeprecated->getImage().getObjectID());
    ids.push_back(_image->getImage().getObjectID());
}

void QVMaterialEmissiveLayer::getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const
{
    list.push_back(MakeQVFillSelectionPair(_image, _selection));
}

// Looks at the image map's transform alone, even while a colour or gradient is selected.
bool QVMaterialEmissiveLayer::isAnySharedTransformEnabled() const
{
    return _image->getTransform().getTransformSource().getValueAsDouble(kCMTimeZero) != 0.0;
}

void QVMaterialEmissiveLayer::setTransformValuesAsDefaults()
{
    _image->getTransform().setCurrentTransformValuesAsDefault();
}

QVChannelBase* QVMaterialEmissiveLayer::getColorChannelForHUD() const
{
    return _selection->getValueAsInt(kCMTimeZero) == 0 ? _color : nullptr;
}
