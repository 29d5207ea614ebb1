/*
 * Turns a chosen kind of surface wear, such as scratches, stains or dents, into renderer layers,
 * and keeps the inspector's parameters in step with that kind. The kind and subtype live in enum
 * channels; the kind picks the part descriptions and decides whether the gain or the opacity
 * controls the strength. Custom bumps leave this path and are built from the layer's own image
 * map. The other kinds go through the compound base, whose opacity, bump, absorb, specular and
 * diffuse steps are adjusted here. Channels are found again by ID at each use, so they must exist
 * before initDistress runs.
 */
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureFactory.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>
#include <cmath>

namespace {

// The largest finite float, used with both signs so that the gain is bounded only by what a float
// can hold.
constexpr double kLargestFloat = 3.4028234663852886e38;
constexpr std::uint64_t kDistressScaleMovedFlag = 0x1000;

// Falls back to sRGB both when there are no render parameters and when they carry no working
// space, so the mask texture is made with a definite colour space in either case.
KWColorSpaceHandle distressWorkingSpace(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (info.renderParams && info.renderParams->getWorkingColorSpace())
        return info.renderParams->getWorkingColorSpace();
    return KWColorSpaceCache::sRGB();
}

} // namespace

// Looks at the layers already in the material, so the answer depends on when it is asked:
// appendDiffuseLayer calls it before adding its own diffuse layer, which would otherwise count as
// its own base. Specular layers don't count, and a null material gives false.
bool hasAnOpaqueBaseLayer(const KWPtr<VxLayeredMaterial>& material)
{
    if (!material)
        return false;
    for (const KWPtr<VxMaterialLayer>& layer : material->getLayers()) {
        VxMaterialLayer* l = layer.get();
        if (dynamic_cast<DiffuseMaterialLayer*>(l) || dynamic_cast<FlatMaterialLayer*>(l) ||
            dynamic_cast<AbsorbLayer*>(l) || dynamic_cast<FresnelLayer*>(l))
            return true;
    }
    return false;
}

// The name passed in is ignored in favour of the localized one. The channels have to be made
// first, since initDistress finds them by ID and silently skips those it doesn't find.
QVMaterialDistressLayer::QVMaterialDistressLayer(QVFactory* factory, const KWString&, std::uint32_t id)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Distress Layer"), id)
{
    makeDistressChannels();
    initDistress();
}

// Neither makeDistressChannels nor initDistress runs for a copy; the channels and their settings
// are left to the base's copying.
QVMaterialDistressLayer::QVMaterialDistressLayer(const QVMaterialDistressLayer& other, QVChannelFolder* parent)
    : QVMaterialCompoundLayer(other, parent)
{
}

QVMaterialDistressLayer::~QVMaterialDistressLayer() = default;

QVChannelBase* QVMaterialDistressLayer::clone() const
{
    return new QVMaterialDistressLayer(*this, nullptr);
}

// The new channels take this layer as their parent and no pointer is stored. The IDs given here
// are therefore the only link to the accessors below, and changing one in a single place makes the
// matching accessor return null.
void QVMaterialDistressLayer::makeDistressChannels()
{
    new QVChannelEnum(0, QVLocalizedString("Material Distress Selection Enum"),
                      QVLocalizedString("Material Layer Type"), this, kLayerTypeID, 0);
    new QVChannelEnum(0, QVLocalizedString("Material Layer Subselection Enum"),
                      QVLocalizedString("Material Layer Subselection"), this, kSubTypeID, 0);
    makeCompoundChannels();
    new QVChannelPercent(1.0, QVLocalizedString("Material Distress Gain"), this, kGainID, 0);
    new QVChannelPercent(1.0, QVLocalizedString("Material Distress Opacity"), this, kOpacityID, 0);
    new QVChannelPercent(1.0, QVLocalizedString("Material Bump Map Diffuse Gain"), this, kDiffuseGainID, 0);
    new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                  QVLocalizedString("Material Bump Map Image"), this, kImageID, 0);
    new QVChannelEnum(0, QVLocalizedString("Material Bump Map Operator Enum"),
                      QVLocalizedString("Material Bump Map Operator Selection"), this, kOperatorID, 0);
}

void QVMaterialDistressLayer::initDistress()
{
    // The layer's pop-ups, folder controllers and default state first (the
    // subtype tags with them).
    initBase();
    if (QVChannelPercent* gain = gainChannel()) {
        // The value may go far beyond the slider, negative gains included; only the slider stops
        // at 1.
        gain->setMin(-kLargestFloat);
        gain->setMax(kLargestFloat);
        gain->setSliderMax(1.0);
    }
    // A new layer has kind 0, scratches, whose strength comes from the gain.
    // layerUIParameterChanged shows the opacity again for stains and dirt.
    showHideParam(opacityChannel(), false);
    if (QVChannelMaterialMapTransform* transform = getMapTransform()) {
        transform->getScale().reset();
        if (!transform->getScale().testFlag(kDistressScaleMovedFlag))
            transform->getScale().setFlag(kDistressScaleMovedFlag);
    }
    if (auto* diffuse = dynamic_cast<QVChannel*>(getChildWithID(kDiffuseGainID)))
        diffuse->setMax(1000000.0);
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel()) {
        // The wrap mode, fold flags and controller are set before saveStateAsDefault so that the
        // saved default state includes them.
        image->getWrapMode().setValue(kCMTimeZero, 1.0);
        image->resetFoldFlag(0xF);
        image->setParameterCtlrClassName("QVMaterialTextureTransformsController");
        image->saveStateAsDefault();
        image->getWrapMode().setDefaultValue(1.0);
        image->getInvert().resetFlag(kQVChannelFlagHidden);
        // The bump type choice stays off until layerUIParameterChanged finds the custom bumps
        // kind.
        image->setEnableBumpType(false);
    }
}

// Repeats two settings of initDistress once the base has finished reading: the default of the wrap
// mode and the visible invert channel. The wrap mode's current value is not set here, and the
// base's result is returned unchanged even if it is false.
bool QVMaterialDistressLayer::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVMaterialCompoundLayer::parseEnd(stream);
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel()) {
        image->getWrapMode().setDefaultValue(1.0);
        image->getInvert().resetFlag(kQVChannelFlagHidden);
    }
    return result;
}

// --- Kinds and descriptions ---------------------------------------------------------------------------

const char* QVMaterialDistressLayer::getDescriptionKey(std::int32_t kind)
{
    // Indexed by kind, so the order must match the kind numbers: 1 gives "Stains", 8 gives "Custom
    // Bumps". A kind outside 0 to 8 gives an empty string, which getLayerDescriptions takes as
    // having no descriptions.
    static const char* const keys[] = {"Scratches", "Stains",     "Dirt",     "Dents",       "Wavy",
                                       "Bumps",     "Perforated", "Wrinkles", "Custom Bumps"};
    return kind >= 0 && kind <= 8 ? keys[kind] : "";
}

const char* QVMaterialDistressLayer::getSubTypeImageNames(std::int32_t kind)
{
    // Same order as the keys above, with the names of one kind joined by semicolons. Kinds 4
    // (wavy) and 8 (custom bumps) have an empty entry to keep the later ones in place.
    static const char* const names[] = {
        "Scratches_1;Scratches_2;Scratches_3;Scratches_4;Scratches_5",
        "Stains_1;Stains_2;Stains_3;Stains_4;Stains_5;Stains_6;Stains_7",
        "Dirt_1;Dirt_2;Dirt_3;",
        "Dents_1;Dents_2;Dents_3;Dents_4;Dents_5",
        "",
        "Bumps_Grid;Bumps_Staggered",
        "Perforated_Grid;Perforated_Staggered",
        "Paper_Heavy;Fabric_Edges;Foil;Fabric_Heavy;Large_Wrinkles;Small_Wrinkles;Medium_Wrinkles;",
        "",
    };
    return kind >= 0 && kind <= 8 ? names[kind] : "";
}

// The enum is stored as a double, so it is rounded: 2.9999 gives 3, where a plain cast would give
// 2. It is read at time zero, so animation of the kind has no effect here, and a missing channel
// counts as kind 0.
std::int32_t QVMaterialDistressLayer::getDistressType() const
{
    const QVChannelEnum* type = getLayerTypeChannel();
    return type ? static_cast<std::int32_t>(std::llround(type->getValueAsDouble(kCMTimeZero))) : 0;
}

void QVMaterialDistressLayer::setDistressType(std::int32_t kind)
{
    if (QVChannelEnum* type = getLayerTypeChannel())
        type->setValue(kCMTimeZero, static_cast<double>(kind));
}

std::int32_t QVMaterialDistressLayer::getDistressSubtype() const
{
    const QVChannelEnum* subtype = getSubTypeChannel();
    return subtype ? static_cast<std::int32_t>(std::llround(subtype->getValueAsDouble(kCMTimeZero))) : 0;
}

void QVMaterialDistressLayer::setDistressSubtype(std::int32_t value)
{
    if (QVChannelEnum* subtype = getSubTypeChannel())
        subtype->setValue(kCMTimeZero, static_cast<double>(value));
}

QVChannelPercent* QVMaterialDistressLayer::gainChannel() const
{
    return dynamic_cast<QVChannelPercent*>(getChildWithID(kGainID));
}

QVChannelPercent* QVMaterialDistressLayer::opacityChannel() const
{
    return dynamic_cast<QVChannelPercent*>(getChildWithID(kOpacityID));
}

// A missing channel gives 1, which leaves a product unchanged.
double QVMaterialDistressLayer::getGain(const CMTime& time) const
{
    const QVChannelPercent* c = gainChannel();
    return c ? c->getValueAsDouble(time) : 1.0;
}

double QVMaterialDistressLayer::getDistressOpacity(const CMTime& time) const
{
    const QVChannelPercent* c = opacityChannel();
    return c ? c->getValueAsDouble(time) : 1.0;
}

KWString QVMaterialDistressLayer::getLayerTypes() const
{
    return QVLocalizedString("Material Distress Selection Enum");
}

// Builds the subtype menu as one string: descriptions with the UI names A, B and C give "A;B;C",
// each localized first. The result is empty when the kind is out of range or has fewer than two
// descriptions, as there is then nothing to choose between.
KWString QVMaterialDistressLayer::getLayerSubTypes() const
{
    const std::vector<KWString> kinds = QVChannelEnum::splitStrings(getLayerTypes());
    const std::int32_t t = getDistressType();
    if (t < 0 || static_cast<std::size_t>(t) >= kinds.size())
        return {};
    const rt::PropertyList list = QVGetDistressLayerDescriptions(kinds[static_cast<std::size_t>(t)].toUTF8());
    if (!list.isArray() || list.array().size() < 2)
        return {};
    std::string joined;
    for (const rt::PropertyList& d : list.array()) {
        if (!joined.empty())
            joined += ";";
        joined += QVLocalizedString(KWString(QVDescriptionString(d, "ui name"))).toUTF8();
    }
    return KWString(joined);
}

KWString QVMaterialDistressLayer::getLayerSubTypeImageNames() const
{
    return KWString(std::string(getSubTypeImageNames(getDistressType())));
}

// Reads the kind at the time given, unlike getDistressType, and looks the descriptions up by the
// fixed key instead of the localized name.
rt::PropertyList QVMaterialDistressLayer::getLayerDescriptions(const CMTime& time) const
{
    const QVChannelEnum* type = getLayerTypeChannel();
    const std::int32_t t = type ? static_cast<std::int32_t>(std::llround(type->getValueAsDouble(time))) : 0;
    const char* key = getDescriptionKey(t);
    if (!*key)
        return {};
    return QVGetDistressLayerDescriptions(key);
}

// --- Build ------------------------------------------------------------------------------------------------

void QVMaterialDistressLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    // Custom bumps have no described parts to assemble; their single bump map comes from the
    // image, operator and diffuse gain channels of this layer.
    if (getDistressType() == kCustomBumps) {
        AppendBumpMapLayerToLayeredMaterial(*this, info, true);
        return;
    }
    QVMaterialCompoundLayer::appendLayersToLayeredMaterial(info);
}

// The folder takes over the layer's name and ID but has no parent yet, so attaching it is up to
// the caller.
QVMaterialLayerSequenceFolder* QVMaterialDistressLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialDistressLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

double QVMaterialDistressLayer::getOpacity(const rt::PropertyList& part, const CMTime& time,
                                           const LayeredMaterialInfo&) const
{
    // Scratches and dents have no opacity control of their own, so the gain stands in, cut to the
    // range of an opacity: 2.5 gives 1 and -0.3 gives 0.
    const std::int32_t t = getDistressType();
    if (t == kScratches || t == kDents)
        return std::clamp(getGain(time), 0.0, 1.0);
    // With a mask the opacity already acts through the mask amounts in appendDiffuseLayer;
    // returning it here as well would apply it twice.
    if (QVDescriptionHas(part, "mask asset"))
        return 1.0;
    return getDistressOpacity(time);
}

// For most kinds the description's bump gain is multiplied by the layer's gain: 0.5 with a gain of
// 2 gives 1. For stains and dirt the opacity replaces the described value altogether, so an
// opacity of 0.3 gives 0.3 whatever the part says. A sequence folder, if there is one, adds the
// factor of the same channel that was used.
double QVMaterialDistressLayer::getBumpGain(const rt::PropertyList& part, const CMTime& time,
                                            const LayeredMaterialInfo& info) const
{
    double g = QVDescriptionDouble(part, "bump gain", 1.0);
    auto* folder = dynamic_cast<QVMaterialDistressLayerSequenceFolder*>(getSequenceChannels());
    const std::int32_t t = getDistressType();
    if (t == kStains || t == kDirt) {
        g = getDistressOpacity(time);
        if (folder)
            g *= QVMaterialSequenceFactor(&folder->opacityChannel(), info);
    } else {
        g *= getGain(time);
        if (folder)
            g *= QVMaterialSequenceFactor(&folder->gainChannel(), info);
    }
    return g;
}

// The opacity scales the intensity before the base builds the layer: 0.8 at an opacity of 0.5 is
// passed on as 0.4.
KWPtr<VxMaterialLayer> QVMaterialDistressLayer::createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                  const rt::PropertyList& asset, float scale,
                                                                  float intensity, float blackPoint,
                                                                  float whitePoint) const
{
    return QVMaterialCompoundLayer::createAbsorbLayer(
        info, time, asset, scale, static_cast<float>(intensity * getDistressOpacity(time)), blackPoint, whitePoint);
}

KWPtr<SpecularMaterialLayer> QVMaterialDistressLayer::createSpecularLayer(LayeredMaterialInfo& info,
                                                                          const CMTime& time, double intensity,
                                                                          double shininess,
                                                                          QVChannelGradientWithTransform* gradient,
                                                                          bool viewDependent, bool rotateSide) const
{
    KWPtr<SpecularMaterialLayer> layer = QVMaterialCompoundLayer::createSpecularLayer(
        info, time, intensity, shininess, gradient, viewDependent, rotateSide);
    // The base may return null, which is passed on; otherwise bumps are kept from acting on this
    // highlight.
    if (layer)
        layer->affectedByBump = false;
    return layer;
}

// Spreads the opacity over four weights, each peaking where opacity times 3.5 equals its number, 1
// to 4, and falling to zero one step away; the first is then halved. An opacity of 0 gives all
// zeros, 0.5 gives 1.75 and so 0.125, 0.75, 0, 0, and 1 gives 3.5 and so 0, 0, 0.5, 0.5.
void QVMaterialDistressLayer::maskAmounts(double opacity, double out[4])
{
    const double v = opacity * 3.5;
    for (int k = 1; k <= 4; ++k) {
        const double t = 1.0 - std::fabs(v - k);
        out[k - 1] = t >= 0.0 ? std::min(1.0, t) : 0.0;
    }
    out[0] *= 0.5;
}

KWPtr<VxMaterialLayer> QVMaterialDistressLayer::appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                   const rt::PropertyList& part) const
{
    // Has to be asked before the base call below, which may append a diffuse layer that would
    // itself count as opaque.
    const bool opaqueBelow = hasAnOpaqueBaseLayer(info.layeredMaterial);
    KWPtr<VxMaterialLayer> layer = QVMaterialCompoundLayer::appendDiffuseLayer(info, time, part);
    auto* diffuse = dynamic_cast<DiffuseMaterialLayer*>(layer.get());
    if (!diffuse)
        return layer;
    diffuse->affectedByBump = false;
    if (opaqueBelow) {
        // Three cases for each of the two keys: "true" sets the flag, a missing key clears it, and
        // any other value keeps what the base has set.
        if (QVDescriptionString(part, "occlude specular") == "true")
            diffuse->coversSpecular = true;
        else if (!QVDescriptionHas(part, "occlude specular"))
            diffuse->coversSpecular = false;
        if (QVDescriptionString(part, "only where opaque") == "true")
            diffuse->onlyWhereOpaque = true;
        else if (!QVDescriptionHas(part, "only where opaque"))
            diffuse->onlyWhereOpaque = false;
    }
    // Comes after the block above and overrides it: with the blend mode "over", or none given, the
    // layer covers the specular in the end, so "occlude specular" decides only for other blend
    // modes.
    if (!QVDescriptionHas(part, "blend mode") || QVDescriptionString(part, "blend mode") == "over")
        diffuse->coversSpecular = true;

    const rt::PropertyList mask = QVGetMaskAsset(part);
    if (!mask.isNull()) {
        VxLayeredMaterial& material = *info.layeredMaterial;
        auto& u = const_cast<VxMaterialLayerUniform&>(*VxMaterialLayerUniform::get(&material, layer));
        double amounts[4];
        maskAmounts(getDistressOpacity(time), amounts);
        material.addUniformValue(u.maskAmount, amounts[0], amounts[1], amounts[2], amounts[3]);
        const KWURL url = QVGetAssetURL(mask);
        if (!url.isEmpty()) {
            // Uses the image's own texture matrix and the same part placement, which keeps mask
            // and image aligned.
            acquireTexture(info, VxMakeMaskTextureFactory(url, distressWorkingSpace(info)), u.maskMap,
                           u.textureMapMatrix, getPartPlacement(info, time, part), mask);
            // The mask lies exactly over the image: it takes its sampler's attributes.
            const VxMaterialSamplerInfo* image = material.getSamplerInfo(u.textureMap.get());
            if (VxMaterialSamplerInfo* m = material.obtainSamplerInfo(u.maskMap.get())) {
                if (image)
                    m->attributes = image->attributes;
                m->hasAttributes = true;
            }
        }
        diffuse->masked = true;
    }
    return layer;
}

// --- Inspector ------------------------------------------------------------------------------------------------

void QVMaterialDistressLayer::layerUIParameterChanged()
{
    std::int32_t t = getDistressType();
    // Subtype 2 of the bumps kind is an entry that switches the layer to custom bumps. The local
    // kind is updated along with the channel so that the visibility below is worked out for the
    // new kind in the same pass.
    if (t == kBumps && getDistressSubtype() == 2) {
        setDistressType(kCustomBumps);
        showHideParam(getSubTypeChannel(), false);
        t = kCustomBumps;
    }
    QVChannelMaterialLayerMap* image = bumpMapImageChannel();
    QVChannelBase* transform = getMapTransform();
    QVChannelBase* diffuse = getChildWithID(kDiffuseGainID);
    QVChannelBase* op = getChildWithID(kOperatorID);
    const bool stains = t == kStains || t == kDirt;
    const bool custom = t == kCustomBumps;
    // Stains and dirt show the opacity, custom bumps the diffuse gain and operator, and the
    // remaining kinds the gain. The map transform is hidden for custom bumps alone, because their
    // image map brings its own transform.
    showHideParam(transform, !custom);
    showHideParam(opacityChannel(), stains);
    showHideParam(gainChannel(), !stains && !custom);
    showHideParam(diffuse, custom);
    showHideParam(op, custom);
    if (image)
        image->setEnableBumpType(custom);
}

bool QVMaterialDistressLayer::isAnySharedTransformEnabled() const
{
    if (QVMaterialCompoundLayer::isAnySharedTransformEnabled())
        return true;
    // The image's transform counts only while the kind uses the image; any nonzero transform
    // source means it is shared.
    if (getDistressType() == kCustomBumps)
        if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
            return image->getTransform().getTransformSource().getValueAsDouble(kCMTimeZero) != 0.0;
    return false;
}

// The image map is updated whatever the kind is, so its transform is already right when the layer
// is switched to custom bumps.
void QVMaterialDistressLayer::updateLocalTransformVisibility()
{
    QVMaterialCompoundLayer::updateLocalTransformVisibility();
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
        image->getTransform().updateLocalTransformChannelsVisibility();
}

void QVMaterialDistressLayer::setTransformValuesAsDefaults()
{
    QVMaterialCompoundLayer::setTransformValuesAsDefaults();
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
        image->getTransform().setCurrentTransformValuesAsDefault();
}

// Appends to the list without clearing it, and without regard to the kind: the image is listed
// even when it isn't used for rendering.
void QVMaterialDistressLayer::getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const
{
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
        list.push_back(MakeQVFillSelectionPair(image, nullptr));
}

void QVMaterialDistressLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
        ids.push_back(image->getImage().getObjectID());
}

void QVMaterialDistressLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    if (QVChannelMaterialLayerMap* image = bumpMapImageChannel())
        image->setImageChannelOffsetChannel(material);
}

// --- The bump role ------------------------------------------------------------------------------------------------

QVChannelMaterialLayerMap* QVMaterialDistressLayer::bumpMapImageChannel() const
{
    // Null when the child is missing or of another class, which is why callers test the result
    // before use.
    return dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kImageID));
}
QVChannelBase* QVMaterialDistressLayer::bumpMapDiffuseGainChannel() const { return getChildWithID(kDiffuseGainID); }
QVChannelBase* QVMaterialDistressLayer::bumpMapOperatorChannel() const { return getChildWithID(kOperatorID); }
QVChannelBase* QVMaterialDistressLayer::bumpMapTypePopupChannel() const
{
    QVChannelMaterialLayerMap* image = bumpMapImageChannel();
    // The bump type is a part of the image map, so without a map there is no address to return.
    return image ? &image->getBumpType() : nullptr;
}
QVChannelFolder* QVMaterialDistressLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialDistressLayer::objectManipulator() const { return getObjectManipulator(); }
// The shared transform belongs to the owning material, not to this layer, and is looked up by ID
// under the material's root. The result is null while the layer has no owning material or that
// material has no root channel.
QVChannelBase* QVMaterialDistressLayer::sharedTransformChannel() const
{
    auto* material = getOwningMaterial();
    return material && material->getRootChannel()
               ? material->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID)
               : nullptr;
}
