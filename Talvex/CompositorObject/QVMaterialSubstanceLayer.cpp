/*
 * Implements a material layer whose type pop-up picks a substance (concrete, fabric, metal,
 * plastic, stone, wood, flat or generic) and whose channels, inspector and rendering follow that
 * choice. Channels are made by ID in makeChannelForID and looked up by ID again at each use, so
 * most methods allow for a missing one. Rendering enters at appendLayersToLayeredMaterial, which
 * branches on the type and leaves the textured substances to the compound base. A new metal
 * subtype loads a preset into the metal gradient, and parseEnd brings older selections up to date
 * after reading.
 */
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale.h>

#include <cmath>

namespace {

// Reads a channel as a number. A null channel, or one that is no QVChannel, gives the fallback,
// because dynamic_cast of a null pointer is null; callers can therefore pass the result of
// getChildWithID untested.
double substanceValue(const QVChannelBase* channel, const CMTime& time, double fallback, double arg = 0.0)
{
    auto* c = dynamic_cast<const QVChannel*>(channel);
    return c ? c->getValueAsDouble(time, arg) : fallback;
}

/// The metal reflection's own placement is not the user's: its placement
/// and transform modes and its start and end points stay out of the
/// inspector, and its type (linear or radial) is hidden altogether.
void hideMetalGradientPlacement(QVChannelGradientWithTransform& gradient)
{
    // The casts give the braced list one element type, which the loop needs to run over channels
    // of different classes.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&gradient.getPlacementMode()),
                             static_cast<QVChannelBase*>(&gradient.getMapTransformMode()),
                             static_cast<QVChannelBase*>(&gradient.getStartChannel()),
                             static_cast<QVChannelBase*>(&gradient.getEndChannel())})
        showHideParam(c, false);
    gradient.getTypeChannel().setFlag(kQVChannelFlagHidden);
}

} // namespace

// The name passed in is not used: a new layer takes the localized layer name, and so it does
// through the two constructors below.
QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(QVFactory* factory, const KWString&, std::uint32_t id)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Substance Layer"), id)
{
    buildSubstanceLayer();
}

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(QVFactory* factory, const KWString&, QVChannelFolder* parent,
                                                   std::uint32_t id, std::uint32_t flags)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Substance Layer"), parent, id, flags)
{
    buildSubstanceLayer();
}

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                   std::uint32_t flags)
    : QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// Shared by the constructors that make a new layer. The channels have to exist before the last
// three steps, which look them up by ID and pass over those they don't find.
void QVMaterialSubstanceLayer::buildSubstanceLayer()
{
    // The pop-ups and the compound channels, then the layer's own in their
    // file order; a file read into the layer finds every one of them.
    for (std::uint32_t own : {kLayerTypeID, kSubTypeID})
        makeChannelForID(own);
    makeCompoundChannels();
    for (std::uint32_t own : {kGenericSelectionID, kMetalGradientID, kMetalShinyPercentID, kPlasticColorTypeID, kColorID,
                              kPlasticGradientID, kGenericImageID, kGenericBrightnessID, kThicknessID, kBumpGainID,
                              kFlatIntensityID, kGenericAlphaID, kFlatEdgeFolderID, kFlatOperatorID})
        makeChannelForID(own);
    // No subtype has this number, so the first updateMetalUI for a metal sees a change and runs to
    // its end.
    _metalSubtype = -1;
    setDefaults();
    initSubstance();
    setDefaultImageChannelValues();
}

void QVMaterialSubstanceLayer::setDefaults()
{
    if (QVChannelMaterialMapTransform* transform = getMapTransform()) {
        transform->getScale().getX().setValue(kCMTimeZero, 1.0);
        transform->getScale().getY().setValue(kCMTimeZero, 1.0);
    }
    // Only the default is set here; the current value comes from makeChannelForID, which also
    // starts the pop-up at plastic.
    if (auto* type = dynamic_cast<QVChannel*>(getChildWithID(kLayerTypeID)))
        type->setDefaultValue(static_cast<double>(kPlastic));
}

void QVMaterialSubstanceLayer::setDefaultImageChannelValues()
{
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        image->getWrapMode().setValue(kCMTimeZero, 1.0);
}

void QVMaterialSubstanceLayer::initSubstance()
{
    initBase();
    if (auto* gain = dynamic_cast<QVChannel*>(getChildWithID(kBumpGainID))) {
        // The limits are the largest finite float and its negative, so a typed gain is practically
        // unbounded and may be negative, while the slider ends at 1.
        gain->setMax(3.4028234663852886e38);
        gain->setSliderMax(1.0);
        gain->setMin(-3.4028234663852886e38);
        gain->setDefaultValue(1.0);
    }
    if (auto* shiny = dynamic_cast<QVChannel*>(getChildWithID(kMetalShinyPercentID)))
        shiny->setDefaultValue(0.5);
    // The thickness and brightness components, the generic image's
    // inspector set-up, the two gradients kept out of the root and the edge
    // folder are set up as the channels are made (reading makes them the
    // same way).
    if (auto* metal = dynamic_cast<QVChannelGradientWithTransform*>(getChildWithID(kMetalGradientID))) {
        metal->setDoNotSerializeAsRoot(true);
        // A new layer starts as plastic, so the metal gradient begins hidden; updateMetalUI shows
        // it for the custom metal.
        showHideParam(metal, false);
        hideMetalGradientPlacement(*metal);
    }
    if (QVChannelBase* edge = getChildWithID(kFlatEdgeFolderID)) {
        if (auto* folder = dynamic_cast<QVChannelFolder*>(edge))
            folder->setFoldFlag(0x20004);
        edge->disable(false);
    }
}

// Makes no channels of its own: the children are the business of the base's copy. The remembered
// metal subtype goes along, so the copy does not take its unchanged subtype for a new one.
QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(const QVMaterialSubstanceLayer& other, QVChannelFolder* parent)
    : QVMaterialCompoundLayer(other, parent), _metalSubtype(other._metalSubtype)
{
}

QVMaterialSubstanceLayer::~QVMaterialSubstanceLayer() = default;

QVChannelBase* QVMaterialSubstanceLayer::clone() const
{
    // The copy has no parent folder, so whoever asked for it has to place or delete it.
    return new QVMaterialSubstanceLayer(*this, nullptr);
}

// The short list that convertLegacySelection falls back on when a layer has no type channel.
// Channels already there are left alone by makeChannelForID.
void QVMaterialSubstanceLayer::makeShadingChannels()
{
    const std::initializer_list<std::uint32_t> ids = {kLayerTypeID, kGenericSelectionID, kPlasticColorTypeID,
                                                      kColorID, kGenericAlphaID};
    for (std::uint32_t id : ids)
        makeChannelForID(id);
}

// Fills the gaps in a layer that has some of its channels. The compound channels come last here,
// whereas buildSubstanceLayer makes them right after the two pop-ups, so the order of creation
// differs on an empty layer.
void QVMaterialSubstanceLayer::makeAllSubstanceChannels()
{
    const std::initializer_list<std::uint32_t> ids = {
        kLayerTypeID,         kSubTypeID,      kGenericSelectionID, kMetalGradientID, kMetalShinyPercentID,
        kPlasticColorTypeID,  kColorID,        kPlasticGradientID,  kGenericImageID,  kGenericBrightnessID,
        kThicknessID,         kBumpGainID,     kFlatIntensityID,    kGenericAlphaID,  kFlatEdgeFolderID,
        kFlatOperatorID};
    for (std::uint32_t id : ids)
        makeChannelForID(id);
    makeCompoundChannels();
}

// Makes the child with this ID, or leaves an existing one as it is and reports true, so building
// and conversion can ask for the same ID repeatedly. The new channels join the layer through the
// parent argument, which is why most of the pointers are dropped at once. An ID not handled here
// goes to the compound base. A new channel of this class needs a case here and a place in the ID
// lists.
bool QVMaterialSubstanceLayer::makeChannelForID(std::uint32_t id)
{
    if (getChildWithID(id))
        return true;
    constexpr std::uint64_t kInspectorHidden = QVMaterialCompoundLayer::kInspectorHiddenFlag;
    switch (id) {
    case kMetalGradientID:
        (new QVChannelGradientWithTransform(QVLocalizedString("Material Metal Reflection Gradient"), this,
                                            kMetalGradientID, kInspectorHidden))
            ->setDoNotSerializeAsRoot(true);
        return true;
    case kPlasticGradientID:
        (new QVChannelGradientWithTransform(QVLocalizedString("Material Plastic Gradient"), this, kPlasticGradientID,
                                            0))
            ->setDoNotSerializeAsRoot(true);
        return true;
    case kGenericImageID: {
        auto* image = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                    QVLocalizedString("Material Generic Image"), this,
                                                    kGenericImageID, 0);
        image->getWrapMode().setValue(kCMTimeZero, 1.0);
        image->resetFoldFlag(0xF);
        image->setParameterCtlrClassName("QVMaterialTextureTransformsController");
        // Comes after the wrap mode and fold flags are set, so the state saved as default already
        // contains them.
        image->saveStateAsDefault();
        image->getWrapMode().setDefaultValue(1.0);
        return true;
    }
    case kGenericBrightnessID: {
        auto* brightness =
            new QVChannelScale(QVLocalizedString("Material Generic Brightness"), this, kGenericBrightnessID, 0, 2);
        const char* names[] = {"Material Generic Brightness Lights", "Material Generic Brightness Environment"};
        // The two-component scale serves as a pair of separate numbers: child 0 for the lights,
        // child 1 for the environment. Here 1 is just the end of the slider, whereas the thickness
        // components below also get it as their maximum.
        for (int i = 0; i < 2; ++i)
            if (auto* c = dynamic_cast<QVChannel*>(brightness->getChild(static_cast<std::size_t>(i)))) {
                c->setName(QVLocalizedString(names[i]));
                c->setMin(0.0);
                c->setSliderMax(1.0);
            }
        return true;
    }
    case kFlatIntensityID:
        new QVChannelPercent(1.0, QVLocalizedString("Material Flat Intensity"), this, kFlatIntensityID, 0);
        return true;
    case kFlatEdgeFolderID: {
        auto* edge = new QVChannelFolder(nullptr, QVLocalizedString("Material Flat Enable Edge"), this,
                                         kFlatEdgeFolderID, 0);
        edge->setFoldFlag(0x20004);
        edge->disable(false);
        // Amount and invert are children of the edge folder, not of the layer, so they are found
        // with getDescendant instead of getChildWithID. They are made together with the folder and
        // have no case of their own in this switch.
        new QVChannelPercent(0.5, QVLocalizedString("Material Flat Edge Amount"), edge, kFlatEdgeAmountID, 0);
        new QVChannelBool(false, QVLocalizedString("Material Flat Edge Invert"), edge, kFlatEdgeInvertID, 0);
        return true;
    }
    case kFlatOperatorID:
        new QVChannelEnum(0, QVLocalizedString("Material Flat Operator Enum"),
                          QVLocalizedString("Material Flat Operator Selection"), this, kFlatOperatorID, 0);
        return true;
    case kLayerTypeID:
        new QVChannelEnum(kPlastic, QVLocalizedString("Material Substance Selection Enum"),
                          QVLocalizedString("Material Layer Type"), this, kLayerTypeID, 0);
        return true;
    case kSubTypeID:
        new QVChannelEnum(0, QVLocalizedString("Material Layer Subselection Enum"),
                          QVLocalizedString("Material Layer Subselection"), this, kSubTypeID, 0);
        return true;
    // Neither of the two legacy pop-ups is in this class's lists of channels to make; they come
    // into being when asked for by ID.
    case kLegacySelectionID:
        new QVChannelEnum(0, QVLocalizedString("Material Substance Selection Enum"),
                          QVLocalizedString("Material Layer Type"), this, kLegacySelectionID, 0x2);
        return true;
    // Made with flag 0x2 set, which convertLegacySelection takes to mean that there is nothing to
    // carry over. A subselection is converted only if that flag has been cleared since.
    case kLegacySubselectionID:
        new QVChannelEnum(0, QVLocalizedString("Material Layer Subselection Enum"),
                          QVLocalizedString("Material Layer Subselection"), this, kLegacySubselectionID, 0x2);
        return true;
    case kGenericSelectionID:
        new QVChannelEnum(0, QVLocalizedString("Material Generic Selection Enum"),
                          QVLocalizedString("Material Generic Selection"), this, kGenericSelectionID, 0);
        return true;
    case kPlasticColorTypeID:
        new QVChannelEnum(0, QVLocalizedString("Material Plastic Color Type Enum"),
                          QVLocalizedString("Plastic Color Type Label"), this, kPlasticColorTypeID, 0);
        return true;
    case kColorID: {
        auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Plastic Color"), this, kColorID, 0);
        color->setColor(kCMTimeZero, KWColor(0.8f, 0.8f, 0.8f, 1.0f, KWColorSpaceCache::sRGB()));
        return true;
    }
    case kGenericAlphaID:
        new QVChannelPercent(1.0, QVLocalizedString("Material Generic Alpha"), this, kGenericAlphaID, 0);
        return true;
    case kMetalShinyPercentID:
        new QVChannelPercent(0.5, QVLocalizedString("Material Metal Shiny Percent"), this, kMetalShinyPercentID, 0);
        return true;
    case kBumpGainID: {
        auto* gain = new QVChannelPercent(1.0, QVLocalizedString("Wood Bump Gain"), this, kBumpGainID, 0);
        gain->setMin(-3.4028234663852886e38);
        gain->setMax(3.4028234663852886e38);
        return true;
    }
    case kThicknessID: {
        auto* thickness = new QVChannelScale(QVLocalizedString("Material Substance Thickness"), this, kThicknessID, 0, 2);
        const char* names[] = {"Material Substance Thickness Diffuse", "Material Substance Thickness Specular"};
        for (int i = 0; i < 2; ++i)
            if (auto* c = dynamic_cast<QVChannel*>(thickness->getChild(static_cast<std::size_t>(i)))) {
                c->setName(QVLocalizedString(names[i]));
                c->setMin(0.0);
                c->setMax(1.0);
                c->setSliderMax(1.0);
            }
        return true;
    }
    default:
        return QVMaterialCompoundLayer::makeChannelForID(id);
    }
}

// Adding a half before the cast rounds to the nearest whole number, so 2.9999 counts as 3. The
// type is read at time zero, so keyframes at later times do not change the substance during a
// render. A layer without the channel counts as plastic.
std::int32_t QVMaterialSubstanceLayer::getSubstanceType() const
{
    return static_cast<std::int32_t>(substanceValue(getChildWithID(kLayerTypeID), kCMTimeZero, kPlastic) + 0.5);
}

void QVMaterialSubstanceLayer::setSubstanceType(std::int32_t type)
{
    // As the base sets a type: a new type starts at its default subtype with
    // its subtype items.
    if (!getChildWithID(kLayerTypeID))
        return;
    setLayerType(type);
}

// Serves flat and generic alike. As the methods below use it, 0 paints with the colour, 1 with the
// gradient and 2 with the image.
std::uint32_t QVMaterialSubstanceLayer::getGenericColorType() const
{
    return static_cast<std::uint32_t>(substanceValue(getChildWithID(kGenericSelectionID), kCMTimeZero, 0.0) + 0.5);
}

// For plastic, 0 means the colour and 1 the gradient; there is no image choice as with
// getGenericColorType.
std::uint32_t QVMaterialSubstanceLayer::getPlasticColorType() const
{
    return static_cast<std::uint32_t>(substanceValue(getChildWithID(kPlasticColorTypeID), kCMTimeZero, 0.0) + 0.5);
}

void QVMaterialSubstanceLayer::setPlasticColorType(std::uint32_t type)
{
    if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(kPlasticColorTypeID)))
        c->setValue(kCMTimeZero, static_cast<double>(type));
}

void QVMaterialSubstanceLayer::setGenericColorType(std::uint32_t type)
{
    if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(kGenericSelectionID)))
        c->setValue(kCMTimeZero, static_cast<double>(type));
}

QVChannelBase* QVMaterialSubstanceLayer::colorChannel() const
{
    return getChildWithID(kColorID);
}

QVChannelBase* QVMaterialSubstanceLayer::alphaChannel() const
{
    return getChildWithID(kGenericAlphaID);
}

QVChannelBase* QVMaterialSubstanceLayer::brightnessChannel() const
{
    return getChildWithID(kGenericBrightnessID);
}

// This layer has none of these three channels, so callers coming through the interface must expect
// null. The environment's brightness is the second component of brightnessChannel instead.
QVChannelBase* QVMaterialSubstanceLayer::intensityDeprecatedChannel() const { return nullptr; }
QVChannelBase* QVMaterialSubstanceLayer::imageDeprecatedChannel() const { return nullptr; }
QVChannelBase* QVMaterialSubstanceLayer::environmentIntensityChannel() const { return nullptr; }
QVChannelBase* QVMaterialSubstanceLayer::gradientChannel() const { return getChildWithID(kPlasticGradientID); }
QVChannelMaterialLayerMap* QVMaterialSubstanceLayer::imageChannel() const { return genericImageChannel(); }
QVChannelBase* QVMaterialSubstanceLayer::sharedTransformChannel() const { return getSharedMapTransform(); }
QVChannelBase* QVMaterialSubstanceLayer::selectionChannel() const { return getChildWithID(kGenericSelectionID); }
QVChannelBase* QVMaterialSubstanceLayer::edgeChannel() const { return getChildWithID(kFlatEdgeFolderID); }
QVChannelBase* QVMaterialSubstanceLayer::edgeAmountChannel() const { return getDescendant(kFlatEdgeAmountID); }
QVChannelBase* QVMaterialSubstanceLayer::edgeInvertChannel() const { return getDescendant(kFlatEdgeInvertID); }
QVChannelBase* QVMaterialSubstanceLayer::flatOperatorChannel() const { return getChildWithID(kFlatOperatorID); }
QVChannelBase* QVMaterialSubstanceLayer::flatIntensityChannel() const { return getChildWithID(kFlatIntensityID); }
QVChannelFolder* QVMaterialSubstanceLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialSubstanceLayer::objectManipulator() const { return getObjectManipulator(); }

// The folder is reached through a non-const pointer, so the cast takes off just the const that the
// getter's return type adds.
QVChannelBase* QVMaterialSubstanceLayer::getSequenceColorChannelIF() const
{
    return const_cast<QVChannelBase*>(getSequenceColorChannel());
}

QVChannelBase* QVMaterialSubstanceLayer::getSequenceOpacityChannelIF() const
{
    return const_cast<QVChannelBase*>(getSequenceOpacityChannel());
}

// Null while the layer has no sequence folder, or one of another class. In the substance sequence
// folder, ID 1 is the colour and ID 2 the opacity.
const QVChannelBase* QVMaterialSubstanceLayer::getSequenceColorChannel() const
{
    auto* folder = dynamic_cast<QVMaterialSubstanceLayerSequenceFolder*>(getSequenceChannels());
    return folder ? folder->getChildWithID(1) : nullptr;
}

const QVChannelBase* QVMaterialSubstanceLayer::getSequenceOpacityChannel() const
{
    auto* folder = dynamic_cast<QVMaterialSubstanceLayerSequenceFolder*>(getSequenceChannels());
    return folder ? folder->getChildWithID(2) : nullptr;
}

KWColor QVMaterialSubstanceLayer::getColor(const CMTime& time) const
{
    if (auto* color = dynamic_cast<const QVChannelColorNoAlpha*>(colorChannel()))
        return color->getColor(time);
    // The same grey that makeChannelForID gives a new colour channel, so a layer without the
    // channel looks like a fresh one.
    return KWColor(0.8f, 0.8f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
}

// Generic and flat are finished by their helper functions and never reach the base. Metal breaks
// out of the switch instead of returning: its absorb layer has to be in the material before the
// base appends the layers of the subtype's description.
void QVMaterialSubstanceLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    switch (getSubstanceType()) {
    case kGeneric:
        AppendDiffuseLayerToLayeredMaterial(*this, info);
        return;
    case kFlat:
        AppendFlatLayerToLayeredMaterial(*this, info);
        return;
    case kMetal:
        appendMetalAbsorbLayer(info);
        break;
    default:
        break;
    }
    // The subtype's description (none for 7 and unknown types).
    QVMaterialCompoundLayer::appendLayersToLayeredMaterial(info);
}

// Only plastic with colour type 1 is handled here, with the plastic gradient in place of a plain
// colour; all other cases take the base's route.
KWPtr<VxMaterialLayer> QVMaterialSubstanceLayer::appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                    const rt::PropertyList& part) const
{
    if (getSubstanceType() == kPlastic && getPlasticColorType() == 1) {
        KWPtr<VxMaterialLayer> layer = createDiffuseGradientLayer(
            info, time, dynamic_cast<QVChannelGradientWithTransform*>(getChildWithID(kPlasticGradientID)));
        // The gradient plastic fades like the coloured one.
        if (layer && info.layeredMaterial) {
            VxLayeredMaterial* material = info.layeredMaterial.get();
            // The uniform is looked up by material and layer, so it can be set only once the layer
            // exists. The value comes from getOpacity, which for plastic combines alpha and
            // sequence opacity.
            material->addUniformValue(VxMaterialLayerUniform::get(material, layer)->diffuseAlpha,
                                      getOpacity(part, time, info));
        }
        return layer;
    }
    return QVMaterialCompoundLayer::appendDiffuseLayer(info, time, part);
}

double QVMaterialSubstanceLayer::getOpacity(const rt::PropertyList& part, const CMTime& time,
                                            const LayeredMaterialInfo& info) const
{
    if (getSubstanceType() != kPlastic)
        return QVMaterialCompoundLayer::getOpacity(part, time, info);
    return substanceValue(alphaChannel(), time, 1.0) * QVMaterialSequenceFactor(getSequenceOpacityChannel(), info);
}

KWPtr<VxMaterialLayer> QVMaterialSubstanceLayer::appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                     const rt::PropertyList& part) const
{
    return QVMaterialCompoundLayer::appendSpecularLayer(info, time, part);
}

// Concrete, fabric, plastic, stone and wood cover what lies beneath them. The answer rests on the
// type alone, so the alpha channel does not change it, and a number that is no known type counts
// as covering.
bool QVMaterialSubstanceLayer::blocksMaterialsBelow() const
{
    const std::int32_t type = getSubstanceType();
    return type != kMetal && type != kFlat && type != kGeneric;
}

// The folder takes over the layer's name and ID and has no parent yet; the caller has to put it in
// place.
QVMaterialLayerSequenceFolder* QVMaterialSubstanceLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialSubstanceLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

// Stone starts at entry 9, counted from 0, which is Travertine in the image list further down; the
// other types start at their first entry.
std::int32_t QVMaterialSubstanceLayer::getDefaultSublayerType(std::int32_t type) const
{
    return type == kStone ? 9 : 0;
}

const char* QVMaterialSubstanceLayer::getDescriptionKey(std::int32_t type)
{
    // The position in the table is the type number, so the order must not change and the table
    // must reach as far as kGeneric, the upper bound tested below. The words are lookup keys for
    // the descriptions and are therefore not localized.
    static const char* const keys[] = {"Concrete", "Fabric", "Metal", "Plastic", "Stone",
                                       "Wood",     "Flat",   "",      "Generic"};
    return type >= 0 && type <= kGeneric ? keys[type] : "";
}

std::int32_t QVMaterialSubstanceLayer::getSubstanceSubtype() const
{
    return static_cast<std::int32_t>(std::llround(substanceValue(getChildWithID(kSubTypeID), kCMTimeZero, 0.0)));
}

// Creates a missing subtype channel first, unlike setSubstanceType, which does nothing without its
// channel. It writes just the number and leaves the pop-up's items alone.
void QVMaterialSubstanceLayer::setSubstanceSubtype(std::int32_t subtype)
{
    makeChannelForID(kSubTypeID);
    if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(kSubTypeID)))
        c->setValue(kCMTimeZero, static_cast<double>(subtype));
}

rt::PropertyList QVMaterialSubstanceLayer::getLayerDescriptions(const CMTime&) const
{
    const std::string key = getDescriptionKey(getSubstanceType());
    return key.empty() ? rt::PropertyList() : QVGetSubstanceLayerDescriptions(key);
}

// Appends the grey layer that goes beneath a metal's reflection. Its strength is alpha times
// thickness, separately for diffuse and specular: alpha 0.5 with thickness 0.8 and 0.6 gives
// intensities of 0.4 and 0.3. The time is the render time, or zero without render parameters.
KWPtr<VxMaterialLayer> QVMaterialSubstanceLayer::appendMetalAbsorbLayer(LayeredMaterialInfo& info) const
{
    VxLayeredMaterial* material = info.layeredMaterial.get();
    if (!material)
        throw KWNullPointerException();
    const CMTime time = info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
    KWPtr<AbsorbLayer> absorb(new AbsorbLayer(rendererSource()));
    // The layer joins the material first, because its uniforms are then asked of the material by
    // layer.
    material->appendLayer(absorb);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material, KWPtr<VxMaterialLayer>(absorb));
    const double alpha = substanceValue(alphaChannel(), time, 1.0);
    // getValue fills both variables; without a thickness channel they stay at 1 and alpha alone
    // sets the strength.
    double diffuse = 1.0, specular = 1.0;
    if (auto* thickness = dynamic_cast<const QVChannelScale*>(getChildWithID(kThicknessID)))
        thickness->getValue(time, diffuse, specular);
    material->addUniformValue(u.color, 0.5, 0.5, 0.5, 1.0);
    material->addUniformValue(u.diffuseIntensity, diffuse * alpha);
    material->addUniformValue(u.specularIntensity, alpha * specular);
    // Alpha already scales both intensities, so this stays at 1 and alpha is not applied a second
    // time.
    material->addUniformValue(u.diffuseAlpha, 1.0);
    return absorb;
}

// The user's gain scales the gain of the description: 0.5 there and 2 in the channel give 1. A
// part without its own gain takes the user's value as it is.
double QVMaterialSubstanceLayer::getBumpGain(const rt::PropertyList& part, const CMTime& time,
                                             const LayeredMaterialInfo&) const
{
    const double gain = substanceValue(getChildWithID(kBumpGainID), time, 1.0);
    return QVDescriptionHas(part, "bump gain") ? QVDescriptionDouble(part, "bump gain", 1.0) * gain : gain;
}

// Concrete has a fixed shininess, whatever its description says; the other types go by the base.
double QVMaterialSubstanceLayer::getSpecularShininess(const rt::PropertyList& part, const CMTime& time) const
{
    return getSubstanceType() == kConcrete ? 0.5 : QVMaterialCompoundLayer::getSpecularShininess(part, time);
}

// Concrete and metal reflect at full intensity here, so an intensity in their descriptions has no
// effect.
double QVMaterialSubstanceLayer::getSpecularIntensity(const rt::PropertyList& part, const CMTime& time) const
{
    const std::int32_t type = getSubstanceType();
    return type == kConcrete || type == kMetal ? 1.0 : QVMaterialCompoundLayer::getSpecularIntensity(part, time);
}

QVChannelGradientWithTransform* QVMaterialSubstanceLayer::getGradientChannel(const CMTime&) const
{
    // The custom metal reflects the user's gradient; a preset reflects its
    // own image (which its loaded gradient samples).
    auto* gradient = dynamic_cast<QVChannelGradientWithTransform*>(getChildWithID(kMetalGradientID));
    const QVChannelEnum* subtype = getSubTypeChannel();
    // The custom metal is the last item of the pop-up: ten items make it number 9. The same 9
    // stands in while the pop-up has fewer than two items. parseEnd and updateMetalUI work out the
    // number in the same way, so the three must agree.
    const std::int32_t custom = subtype && subtype->getNumberOfStrings() > 1
                                    ? static_cast<std::int32_t>(subtype->getNumberOfStrings()) - 1
                                    : 9;
    return gradient && getSubstanceSubtype() == custom ? gradient : nullptr;
}

const QVChannelBase* QVMaterialSubstanceLayer::getColorChannel(const CMTime&) const
{
    return colorChannel();
}

const QVChannelBase* QVMaterialSubstanceLayer::getMetalShinyPercentChannel() const
{
    return getChildWithID(kMetalShinyPercentID);
}

// Carries type and subtype from the older pair of pop-ups into the current one. It works once per
// layer: both old channels get flag 0x2 at the end, and a subselection that has it ends the next
// call at the top.
void QVMaterialSubstanceLayer::convertLegacySelection()
{
    auto* sub = dynamic_cast<QVChannel*>(getChildWithID(kLegacySubselectionID));
    auto* selection = dynamic_cast<QVChannel*>(getChildWithID(kLegacySelectionID));
    if (!sub || !selection || sub->testFlag(0x2))
        return;
    // The older numbering: 6 was generic and 7 flat.
    long value = std::lround(selection->getValueAsDouble(kCMTimeZero));
    // The two cases must exclude each other. Flat is now 6, which was generic before, so with two
    // independent tests an old 7 would first become flat and then be turned into generic.
    if (value == 7)
        value = kFlat;
    else if (value == 6)
        value = kGeneric;
    selection->setValue(kCMTimeZero, static_cast<double>(value));
    // A layer without a type channel gets one here; otherwise the converted type would find
    // nowhere to go.
    if (!getChildWithID(kLayerTypeID))
        makeShadingChannels();
    // The values as they stand (the end of reading sets the items up).
    if (auto* type = dynamic_cast<QVChannel*>(getChildWithID(kLayerTypeID)))
        type->setValue(kCMTimeZero, static_cast<double>(value));
    setSubstanceSubtype(static_cast<std::int32_t>(std::lround(sub->getValueAsDouble(kCMTimeZero))));
    selection->setFlag(0x2);
    sub->setFlag(0x2);
}

// Runs after the layer's channels have been read. The older selection must be converted before the
// subtype items are set up, because the items depend on the type. The base's result is passed on
// unchanged, whatever is done in between.
bool QVMaterialSubstanceLayer::parseEnd(KWSerializerReadStream& stream)
{
    // The compound layer's step moves an older file's placement into the map
    // transform.
    const bool result = QVMaterialCompoundLayer::parseEnd(stream);
    convertLegacySelection();
    // The subtype items of the type the older numbering gave.
    setLayerSubtypeStrings();
    showHideLayerSubtypeChannel();
    if (QVChannelBase* colorType = getChildWithID(kPlasticColorTypeID))
        colorType->resetFlag(kQVChannelFlagHidden);
    if (auto* edge = dynamic_cast<QVChannelFolder*>(getChildWithID(kFlatEdgeFolderID)))
        edge->setFoldFlag(0x20004);
    if (QVChannelMaterialLayerMap* image = genericImageChannel()) {
        // Set again after reading, so that the default equals the wrap mode a new image starts
        // with.
        image->getWrapMode().setDefaultValue(1.0);
        image->getInvert().setFlag(kQVChannelFlagHidden);
    }
    if (getSubstanceType() == kMetal) {
        // Remembering the subtype that was read keeps updateMetalUI from taking it for a change.
        // The gradient's visibility is therefore settled right here.
        _metalSubtype = getSubstanceSubtype();
        const QVChannelEnum* sub = getSubTypeChannel();
        const std::int32_t last =
            sub && sub->getNumberOfStrings() > 1 ? static_cast<std::int32_t>(sub->getNumberOfStrings()) - 1 : 9;
        showHideParam(metalGradient(), _metalSubtype == last);
    }
    return result;
}

// --- Names, colours, gradients, images and placements ---------------------------------------

namespace {

// Indexed by type, from concrete at 0 to wood at 5. Flat and generic have no subtypes, so
// getLayerSubTypes must test the range before it looks in here.
const char* const kSubstanceSubtypeKeys[] = {"Material Concrete Selection Enum", "Material Fabric Selection Enum",
                                             "Material Metal Selection Enum",    "Material Plastic Selection Enum",
                                             "Material Stone Selection Enum",    "Material Wood Selection Enum"};

// One string per type in the same order, with an image name per subtype separated by semicolons.
// The two dashes for metal hold places 8 and 9, so the position in the list stays equal to the
// subtype number.
const char* const kSubstanceSubtypeImages[] = {
    "Aged_concrete;Brown_concrete;Brushed_concrete;Colored_concrete;Concrete_panels;Grunge_concrete;Sidewalk;"
    "Smooth_concrete",
    "Blue_Knit;Denim;Jacquard;Leather_orange;Leather_red;Leather_yellow;Plaid;Polka_Dot;Shetland_Wool;Sisal;"
    "Striped_Linen;Suede;Tweed;Wool",
    "Aluminum;Brass;Chrome;Copper;Gold;Nickel;Silver;Steel;-;-",
    "Shiny Plastic;Matte Plastic;Textured Plastic",
    "Dark_Granite;Gray_Granite;Limestone;Pink_Granite;Quartz;Red_Granite;Red_Rock;Sandstone;Slate;Travertine;"
    "White_Marble;Yellow_Rock",
    "Ash;Bamboo;Birdseye_Maple;Burned_Wood;Cedar_Shingles;Old_Planks;Old_Wood;Pine;Redwood;Rosewood;Walnut;Zebrano"};

} // namespace

KWString QVMaterialSubstanceLayer::getLayerTypes() const
{
    return QVLocalizedString("Material Substance Selection Enum");
}

KWString QVMaterialSubstanceLayer::getLayerSubTypes() const
{
    const std::int32_t type = getSubstanceType();
    if (type < kConcrete || type > kWood)
        return {};
    return QVLocalizedString(kSubstanceSubtypeKeys[type]);
}

KWString QVMaterialSubstanceLayer::getLayerSubTypeImageNames() const
{
    const std::int32_t type = getSubstanceType();
    if (type < kConcrete || type > kWood)
        return {};
    return KWString(kSubstanceSubtypeImages[type]);
}

// The colour is offered only while the layer is painted with it: plastic with colour type 0, or
// flat and generic with selection 0. With a gradient or an image chosen, and for the other
// substances, the result is null.
QVChannelBase* QVMaterialSubstanceLayer::getColorChannelForHUD() const
{
    const std::int32_t type = getSubstanceType();
    if (type == kPlastic)
        return getPlasticColorType() == 0 ? colorChannel() : nullptr;
    if (type == kFlat || type == kGeneric)
        return getGenericColorType() == 0 ? colorChannel() : nullptr;
    return nullptr;
}

// Concerns the gradient that the user can paint with; the reflection gradient of a metal does not
// count.
bool QVMaterialSubstanceLayer::anyGradientChannels() const
{
    const std::int32_t type = getSubstanceType();
    if (type == kPlastic)
        return getPlasticColorType() == 1;
    if (type == kFlat || type == kGeneric)
        return getGenericColorType() == 1;
    return false;
}

// One gradient channel serves plastic, flat and generic, although its ID speaks of plastic. It is
// added to the end of `list`, which keeps what it already holds.
void QVMaterialSubstanceLayer::getGradientChannels(std::vector<QVChannelBase*>& list) const
{
    if (anyGradientChannels())
        if (QVChannelBase* gradient = getChildWithID(kPlasticGradientID))
            list.push_back(gradient);
}

QVChannelMaterialLayerMap* QVMaterialSubstanceLayer::genericImageChannel() const
{
    return dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kGenericImageID));
}

bool QVMaterialSubstanceLayer::isAnySharedTransformEnabled() const
{
    if (QVMaterialCompoundLayer::isAnySharedTransformEnabled())
        return true;
    const std::int32_t type = getSubstanceType();
    // The image's transform matters only while the image is painted, that is for flat or generic
    // with selection 2. A transform source other than 0 then counts as shared.
    if ((type != kFlat && type != kGeneric) || getGenericColorType() != 2)
        return false;
    const QVChannelMaterialLayerMap* image = genericImageChannel();
    return image && image->getTransform().getTransformSource().getValueAsDouble(kCMTimeZero) != 0.0;
}

void QVMaterialSubstanceLayer::updateLocalTransformVisibility()
{
    // The generic image has a transform of its own beside the layer's, so the base's step does not
    // reach it and a second one follows. setTransformValuesAsDefaults works in the same two steps.
    QVMaterialCompoundLayer::updateLocalTransformVisibility();
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        image->getTransform().updateLocalTransformChannelsVisibility();
}

void QVMaterialSubstanceLayer::setTransformValuesAsDefaults()
{
    QVMaterialCompoundLayer::setTransformValuesAsDefaults();
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        image->getTransform().setCurrentTransformValuesAsDefault();
}

void QVMaterialSubstanceLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        image->setImageChannelOffsetChannel(material);
}

// The image is listed whatever the type and the colour selection are, so one that is chosen but
// not shown at the moment is reported too.
void QVMaterialSubstanceLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        ids.push_back(image->getImage().getObjectID());
}

void QVMaterialSubstanceLayer::getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const
{
    if (QVChannelMaterialLayerMap* image = genericImageChannel())
        list.push_back(MakeQVFillSelectionPair(image, getChildWithID(kGenericSelectionID)));
}

// Child 1 is the environment's brightness; the lights' component, child 0, is left as it is. The
// count is tested first, so a folder with fewer children is passed over.
void QVMaterialSubstanceLayer::enableDisableEnvironmentDependentChannels(bool on)
{
    if (auto* brightness = dynamic_cast<QVChannelFolder*>(brightnessChannel()))
        if (brightness->getNumberOfChildren() > 1)
            brightness->getChild(1)->enable(on, false);
}

// --- The inspector ------------------------------------------------------------------------

std::vector<QVChannelBase*> QVMaterialSubstanceLayer::getSubstanceChannels(std::int32_t type) const
{
    std::vector<std::uint32_t> ids;
    switch (type) {
    case kConcrete:
    case kFabric:
    case kStone:
    case kWood:
        ids = {kMapTransformID, kBumpGainID};
        break;
    case kMetal:
        ids = {kMetalGradientID, kMetalShinyPercentID, kThicknessID};
        break;
    case kPlastic:
        // The map transform is not in plastic's list, because it is shown for one plastic subtype
        // only; updatePlasticUI decides on it.
        ids = {kPlasticColorTypeID, kColorID, kPlasticGradientID, kBumpGainID};
        break;
    case kFlat:
        ids = {kColorID,        kPlasticGradientID, kGenericImageID,   kGenericSelectionID, kGenericAlphaID,
               kFlatEdgeFolderID, kFlatIntensityID, kFlatEdgeAmountID, kFlatEdgeInvertID,   kFlatOperatorID};
        break;
    case kGeneric:
        ids = {kColorID, kPlasticGradientID, kGenericSelectionID, kGenericImageID, kGenericBrightnessID,
               kGenericAlphaID};
        break;
    default:
        break;
    }
    std::vector<QVChannelBase*> channels;
    // Searches below the layer's direct children as well, since edge amount and invert sit inside
    // the edge folder. Missing channels are dropped, so callers get no null entries.
    for (std::uint32_t id : ids)
        if (QVChannelBase* c = getDescendant(id))
            channels.push_back(c);
    return channels;
}

// Runs over the numbers from 0 to kGeneric; the unused 7 simply gives an empty list. A channel in
// none of the lists of getSubstanceChannels stays untouched, so a new one has to be entered there
// to be hidden with the rest.
void QVMaterialSubstanceLayer::hideAllParameters()
{
    for (std::int32_t type = 0; type <= kGeneric; ++type)
        for (QVChannelBase* c : getSubstanceChannels(type))
            showHideParam(c, false);
}

void QVMaterialSubstanceLayer::showParametersForSubstance(std::int32_t type)
{
    for (QVChannelBase* c : getSubstanceChannels(type))
        showHideParam(c, true);
}

void QVMaterialSubstanceLayer::layerUIParameterChanged()
{
    updateUI();
}

// Hides everything first, then shows the set of the type, then lets metal and plastic refine it.
// The order matters because the lists overlap: colour belongs to plastic, flat and generic, and
// hiding the other types' channels afterwards would take it away again.
void QVMaterialSubstanceLayer::updateUI()
{
    const std::int32_t type = getSubstanceType();
    const std::int32_t subtype = getSubstanceSubtype();
    hideAllParameters();
    if (type >= 0 && type <= kGeneric)
        showParametersForSubstance(type);
    if (type == kMetal)
        updateMetalUI(subtype);
    // One gain channel serves all substances that have a gain, so its label follows the type.
    // Wood's label is also what metal, flat and generic end up with, whose lists do not contain
    // the gain.
    const char* bumpName = type == kConcrete  ? "Material Concrete Bump Gain"
                           : type == kFabric  ? "Material Fabric Bump Gain"
                           : type == kPlastic ? "Material Plastic Bump Gain"
                           : type == kStone   ? "Material Stone Bump Gain"
                                              : "Wood Bump Gain";
    if (QVChannelBase* gain = getChildWithID(kBumpGainID))
        gain->setName(QVLocalizedString(bumpName));
    if (type == kPlastic)
        updatePlasticUI(getPlasticColorType());
}

// Colour and gradient exclude each other: type 0 shows the colour, any other number the gradient.
// Placement and bump gain appear for subtype 2 only, the textured plastic.
void QVMaterialSubstanceLayer::updatePlasticUI(std::uint32_t colorType)
{
    showHideParam(getChildWithID(kColorID), colorType == 0);
    showHideParam(getChildWithID(kPlasticGradientID), colorType != 0);
    const bool textured = getSubstanceSubtype() == 2;
    showHideParam(getChildWithID(kMapTransformID), textured);
    showHideParam(getChildWithID(kBumpGainID), textured);
}

void QVMaterialSubstanceLayer::updateMetalUI(std::int32_t subtype)
{
    QVChannelBase* gradient = getChildWithID(kMetalGradientID);
    const QVChannelEnum* sub = getSubTypeChannel();
    // The last entry is the custom metal (9 while the pop-up has no items).
    const std::int32_t last =
        sub && sub->getNumberOfStrings() > 1 ? static_cast<std::int32_t>(sub->getNumberOfStrings()) - 1 : 9;
    // Done on each call, because updateUI has just shown the whole metal set, gradient included.
    showHideParam(gradient, subtype == last);
    // From here on the work is needed only when the subtype differs from the one handled last.
    if (subtype == _metalSubtype)
        return;
    if (subtype == 9) {
        showHideParam(gradient, true);
        showHideParam(getChildWithID(kMetalShinyPercentID), true);
    } else {
        showHideParam(gradient, false);
    }
    // Follows the show and hide calls, so the placement channels end up hidden in both cases.
    if (auto* metal = dynamic_cast<QVChannelGradientWithTransform*>(gradient))
        hideMetalGradientPlacement(*metal);
    _metalSubtype = subtype;
}

void QVMaterialSubstanceLayer::resetToDefault()
{
    QVMaterialCompoundLayer::resetToDefault();
    // The reset may have changed the subtype, so the remembered one is dropped and the next metal
    // update runs in full.
    _metalSubtype = -1;
}

// --- Metal presets ------------------------------------------------------------------------

namespace {

/// The colour stops of a gradient image: eight samples along its middle row.
bool substanceGradientFromImage(const KWURL& url, QVChannelGradient& gradient)
{
    std::shared_ptr<KWBitmap> image;
    try {
        // A file that can't be read ends in false, with the gradient's stops as they were.
        image = KWImageIO::readPNG(url);
    } catch (const std::exception&) {
        return false;
    }
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0)
        return false;
    // Converted to 8-bit RGBA in sRGB first, whatever the file's own format, so the loop can rely
    // on four bytes per pixel with red, green and blue in front.
    std::shared_ptr<KWBitmap> rgba = KWCreateBitmap(image->getWidth(), image->getHeight(), KWPixelFormat::kRGBA8,
                                                    KWColorSpaceCache::sRGB());
    copyWithColorSpaceConversion(*image, *rgba);
    const unsigned char* row = rgba->getRowAddress(rgba->getHeight() / 2);
    std::vector<QVChannelGradient::ColorStop> stops;
    constexpr int kSamples = 8;
    for (int i = 0; i < kSamples; ++i) {
        // Spreads the samples from the first pixel to the last: a width of 256 gives x = 0, 36, 72
        // and so on up to 255, at positions 0, 1/7, 2/7 up to 1. An image one pixel wide gives x =
        // 0 eight times, so the index stays inside the row.
        const int x = i * (rgba->getWidth() - 1) / (kSamples - 1);
        QVChannelGradient::ColorStop stop;
        stop.position = static_cast<double>(i) / (kSamples - 1);
        stop.red = row[4 * x] / 255.0f;
        stop.green = row[4 * x + 1] / 255.0f;
        stop.blue = row[4 * x + 2] / 255.0f;
        stops.push_back(stop);
    }
    gradient.setColorStops(std::move(stops));
    return true;
}

} // namespace

QVChannelBase* QVMaterialSubstanceLayer::metalGradient() const { return getChildWithID(kMetalGradientID); }
QVChannelBase* QVMaterialSubstanceLayer::thicknessChannel() const { return getChildWithID(kThicknessID); }

bool QVMaterialSubstanceLayer::channelChangeWillModifyMetalGradient(const QVChannelBase* channel) const
{
    // The null test is needed because the subtype channel may be missing too, and two null
    // pointers would compare as equal.
    return getSubstanceType() == kMetal && channel && channel == getSubTypeChannel();
}

// Loads the metal preset that goes with a new selection. For the subtype pop-up the number is
// taken from `value`, not from the channel; for the type pop-up it is the subtype the layer
// already has. Other channels cause no work, and `value` is returned unchanged on every path.
double QVMaterialSubstanceLayer::channelValueWillBeSet(QVChannel* channel, const CMTime& time, double value)
{
    if (!channel)
        return value;
    std::int32_t subtype = 0;
    if (channel == getSubTypeChannel() && getSubstanceType() == kMetal)
        subtype = static_cast<std::int32_t>(value);
    else if (channel == getLayerTypeChannel())
        subtype = static_cast<std::int32_t>(std::llround(substanceValue(getSubTypeChannel(), time, 0.0)));
    else
        return value;
    // Announced before the preset overwrites the stops, while the gradient still holds its old
    // state.
    if (QVChannelBase* gradient = metalGradient())
        gradient->willBeModified();
    overwriteMetalGradientChannel(subtype);
    return value;
}

// Copies the gradient and shininess of metal preset `index` into the layer's channels. An index
// outside the list of metals, or a preset without layers, changes nothing.
void QVMaterialSubstanceLayer::overwriteMetalGradientChannel(std::int32_t index)
{
    const rt::PropertyList metals = QVGetSubstanceLayerDescriptions("Metal");
    if (!metals.isArray() || index < 0 || static_cast<std::size_t>(index) >= metals.array().size())
        return;
    const rt::PropertyList layers = metals.array()[static_cast<std::size_t>(index)].valueForKey("layers");
    if (!layers.isArray())
        return;
    auto* gradient = dynamic_cast<QVChannelGradient*>(metalGradient());
    auto* shiny = dynamic_cast<QVChannel*>(getChildWithID(kMetalShinyPercentID));
    QVLayeredMaterial* material = getOwningMaterial();
    for (const rt::PropertyList& d : layers.array()) {
        // Only the view-dependent specular part of a preset describes the reflection; its other
        // layers are passed over. Should several parts qualify, the last one's values remain.
        if (QVDescriptionString(d, "type") != "specular" || !QVDescriptionIsViewDependent(d))
            continue;
        const rt::PropertyList asset = QVGetGradientAsset(d);
        // The custom metal has no preset of its own, so choosing it keeps the gradient and
        // shininess that are there as a starting point.
        if (QVGetAssetName(asset) == "CustomMetalGradient")
            continue;
        const KWURL url = QVGetAssetURL(asset);
        const double shininess = QVDescriptionDouble(d, "specular shininess", 0.0);
        // Loading a preset is not to count as an edit by the user, so the material's edited state
        // is noted before the channels are written and put back afterwards.
        const bool edited = material ? material->isEdited() : false;
        if (material)
            material->setLoadingMetalGradient(true);
        // Without an image, or with one that can't be read, the old stops stay, but the shininess
        // below is still set.
        if (gradient && !url.isEmpty())
            substanceGradientFromImage(url, *gradient);
        if (material)
            material->setLoadingMetalGradient(false);
        if (shiny)
            shiny->setValue(kCMTimeZero, shininess);
        if (material)
            material->setIsEdited(edited, false);
    }
}
