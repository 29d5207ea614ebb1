/*
 * Holds the channels of a diffuse material layer and offers them to the code that builds the
 * renderer layers. Each constructor first runs bindChannels, which points the members at existing
 * children or makes the absent ones; a new layer then gets its limits and defaults from
 * initDiffuse, while a copy does not. After a file is read, parseEnd moves retired intensity
 * values into the brightness pair. Building passes the layer itself to an outside function. The
 * channel members are plain pointers that the other methods use without null checks, so binding
 * has to come first.
 */
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale.h>

namespace {

// Looks the child up by identifier and type and calls make only when there is no match, so a
// second binding does not duplicate a channel. A child with the identifier but another type does
// not count as a match.
template <class T, class Make>
T* qvDiffuseAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

// An identifier within the image map's own children, not among the layer's, so it does not clash
// with the layer's channel identifiers.
constexpr std::uint32_t kQvDiffuseWrapModeID = 5;

} // namespace

// The order matters: initDiffuse dereferences the pointers that bindChannels sets.
QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
    bindChannels();
    initDiffuse();
    initBase();
}

QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerBase(factory, name, parent, id, flags)
{
    bindChannels();
    initDiffuse();
    initBase();
}

// Delegates with the shared factory instance, so binding and initialisation run once, in the
// constructor above.
QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// Only binds. Running initDiffuse here would set the wrap mode back to 1 and turn the copy's
// current values into its defaults.
QVMaterialDiffuseLayer::QVMaterialDiffuseLayer(const QVMaterialDiffuseLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    bindChannels();
}

QVMaterialDiffuseLayer::~QVMaterialDiffuseLayer() = default;

void QVMaterialDiffuseLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    // One two-part channel carries both brightness values: X is the one named for lights and Y the
    // one for the environment, as initDiffuse labels them. Both start at 1.
    _brightness = qvDiffuseAdopt<QVChannelScale>(self, kBrightnessID, [&] {
        auto* scale = new QVChannelScale(QVLocalizedString("Material Diffuse Brightness"), this, kBrightnessID, 0, 2);
        scale->getX().setValue(kCMTimeZero, 1.0);
        scale->getY().setValue(kCMTimeZero, 1.0);
        return scale;
    });
    // Made hidden, and checkDeprecatedChannels relies on that: a hidden intensity means there is
    // nothing to carry over.
    _intensityDeprecated = qvDiffuseAdopt<QVChannelPercent>(self, kIntensityDeprecatedID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Diffuse Intensity"), this, kIntensityDeprecatedID,
                                    kQVChannelFlagHidden);
    });
    _alpha = qvDiffuseAdopt<QVChannelPercent>(self, kAlphaID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Diffuse Alpha"), this, kAlphaID, 0);
    });
    _selection = qvDiffuseAdopt<QVChannelEnum>(self, kSelectionID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Diffuse Selection Enum"),
                                 QVLocalizedString("Material Diffuse Selection"), this, kSelectionID, 0);
    });
    _color = qvDiffuseAdopt<QVChannelColorNoAlpha>(self, kColorID, [&] {
        auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Diffuse Color"), this, kColorID, 0, 5);
        color->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        // Saved after the colour is set, so that the default is white as well as the current
        // value.
        color->saveStateAsDefault();
        return color;
    });
    _gradient = qvDiffuseAdopt<QVChannelGradientWithTransform>(self, kGradientID, [&] {
        return new QVChannelGradientWithTransform(QVLocalizedString("Material Diffuse Gradient"), this, kGradientID, 0);
    });
    // A part of the layer: never written as a gradient of its own.
    _gradient->setDoNotSerializeAsRoot(true);
    _imageDeprecated = qvDiffuseAdopt<QVChannelImageWithTransform>(self, kImageDeprecatedID, [&] {
        return new QVChannelImageWithTransform(QVLocalizedString("Material Diffuse Image"), this, kImageDeprecatedID,
                                               kQVChannelFlagHidden);
    });
    _image = qvDiffuseAdopt<QVChannelMaterialLayerMap>(self, kImageID, [&] {
        auto* map = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                  QVLocalizedString("Material Diffuse Image"), kImageID);
        // This constructor takes no parent, unlike those of the other channels made here, so the
        // map is attached by hand. Otherwise getChildWithID would not find it at the next binding.
        push_back(map);
        return map;
    });
    _environmentIntensity = qvDiffuseAdopt<QVChannelDouble>(self, kEnvironmentIntensityID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Material Diffuse Environment Intensity"), this,
                                   kEnvironmentIntensityID, kQVChannelFlagHidden);
    });
}

void QVMaterialDiffuseLayer::initDiffuse()
{
    _intensityDeprecated->setMax(1000000.0);
    _environmentIntensity->setMax(1000000.0);
    // Value and default are set together so that a new layer shows the wrap mode as unchanged. A
    // map without that child is left as it is.
    if (auto* wrap = dynamic_cast<QVChannel*>(_image->getChildWithID(kQvDiffuseWrapModeID))) {
        wrap->setValue(kCMTimeZero, 1.0);
        wrap->setDefaultValue(1.0);
    }
    _brightness->getX().setName(QVLocalizedString("Material Diffuse Brightness Lights"));
    _brightness->getY().setName(QVLocalizedString("Material Diffuse Brightness Environment"));
    // Zero is a firm lower limit, while 1 bounds only the slider; no upper limit is set on the
    // value here.
    for (QVChannelDouble* component : {&_brightness->getX(), &_brightness->getY()}) {
        component->setMin(0.0);
        component->setSliderMax(1.0);
    }
    // Comes last so that the values set above are part of the saved defaults.
    saveStateAsDefault();
}

QVChannelBase* QVMaterialDiffuseLayer::clone() const { return new QVMaterialDiffuseLayer(*this, nullptr); }

// The base finishes reading first, since the steps after it work on the channels as read. Only the
// wrap mode's default is set again; its value stays as the file gave it. The result is the base's
// alone.
bool QVMaterialDiffuseLayer::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVMaterialLayerBase::parseEnd(stream);
    if (auto* wrap = dynamic_cast<QVChannel*>(_image->getChildWithID(kQvDiffuseWrapModeID)))
        wrap->setDefaultValue(1.0);
    checkDeprecatedChannels();
    return result;
}

// The hidden flag doubles as the mark that the carry-over is done. A layer with the intensity
// still shown has its values copied and both old channels hidden, so a later call returns at once
// and does not overwrite brightness edited since.
void QVMaterialDiffuseLayer::checkDeprecatedChannels()
{
    if (_intensityDeprecated->testFlag(kQVChannelFlagHidden))
        return;
    copyDeprecatedIntensityChannels(*_intensityDeprecated, *_environmentIntensity);
    _intensityDeprecated->setFlag(kQVChannelFlagHidden);
    _environmentIntensity->setFlag(kQVChannelFlagHidden);
}

// The old intensity also dimmed the environment part, so it is multiplied into Y. With intensity
// 0.5 and environment intensity 0.8, X becomes 0.5 and Y becomes 0.4. The scaling must follow the
// assignment, which would otherwise replace the scaled value. The factor is the intensity at time
// zero, one number for the whole channel.
void QVMaterialDiffuseLayer::copyDeprecatedIntensityChannels(QVChannelPercent& intensity,
                                                             QVChannelDouble& environmentIntensity)
{
    _brightness->getX().assign(&intensity);
    _brightness->getY().assign(&environmentIntensity);
    _brightness->getY().scaleChannel(intensity.getValueAsDouble(kCMTimeZero));
}

void QVMaterialDiffuseLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    AppendDiffuseLayerToLayeredMaterial(*this, info);
}

// Adds to the list without clearing it, so the caller can collect from several layers.
void QVMaterialDiffuseLayer::getGradientChannels(std::vector<QVChannelBase*>& list) const
{
    if (anyGradientChannels())
        list.push_back(_gradient);
}

void QVMaterialDiffuseLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    _image->setImageChannelOffsetChannel(material);
}

// The gradient counts only while it is enabled and the selection is 1. The selection is read at
// time zero, so later keyframes do not affect the answer.
bool QVMaterialDiffuseLayer::anyGradientChannels() const
{
    return _gradient->isEnabled() && _selection->getValueAsInt(kCMTimeZero) == 1;
}

QVChannelBase* QVMaterialDiffuseLayer::intensityDeprecatedChannel() const { return _intensityDeprecated; }
QVChannelBase* QVMaterialDiffuseLayer::imageDeprecatedChannel() const { return _imageDeprecated; }
QVChannelBase* QVMaterialDiffuseLayer::environmentIntensityChannel() const { return _environmentIntensity; }
QVChannelBase* QVMaterialDiffuseLayer::alphaChannel() const { return _alpha; }
QVChannelBase* QVMaterialDiffuseLayer::colorChannel() const { return _color; }
QVChannelBase* QVMaterialDiffuseLayer::gradientChannel() const { return _gradient; }
QVChannelMaterialLayerMap* QVMaterialDiffuseLayer::imageChannel() const { return _image; }
QVChannelBase* QVMaterialDiffuseLayer::sharedTransformChannel() const { return getSharedMapTransform(); }
QVChannelBase* QVMaterialDiffuseLayer::brightnessChannel() const { return _brightness; }
QVChannelBase* QVMaterialDiffuseLayer::selectionChannel() const { return _selection; }
// This kind of layer has no edge or flat channels: these accessors answer null, and callers have
// to check before using them.
QVChannelBase* QVMaterialDiffuseLayer::edgeChannel() const { return nullptr; }
QVChannelBase* QVMaterialDiffuseLayer::edgeAmountChannel() const { return nullptr; }
QVChannelBase* QVMaterialDiffuseLayer::edgeInvertChannel() const { return nullptr; }
QVChannelBase* QVMaterialDiffuseLayer::flatOperatorChannel() const { return nullptr; }
QVChannelBase* QVMaterialDiffuseLayer::flatIntensityChannel() const { return nullptr; }
QVChannelFolder* QVMaterialDiffuseLayer::sequenceChannels() const { return getSequenceChannels(); }
int QVMaterialDiffuseLayer::flatSelection() const { return 0; }
// Leaves the output colour untouched, so a caller must not expect a value in it.
void QVMaterialDiffuseLayer::flatColor(const CMTime&, KWColor*) const {}
QVObjectManipulator* QVMaterialDiffuseLayer::objectManipulator() const { return getObjectManipulator(); }

// The folder takes the layer's name and identifier, since sequence folders are matched to layers
// by identifier. It is made without a parent, so attaching it is up to the caller.
QVMaterialLayerSequenceFolder* QVMaterialDiffuseLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialDiffuseLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

// Null when the layer has no sequence folder or one of another type; the cast expects the type
// that makeMaterialLayerSequenceChannelFolder creates.
QVChannelBase* QVMaterialDiffuseLayer::getSequenceColorChannelIF() const
{
    auto* folder = dynamic_cast<QVMaterialDiffuseLayerSequenceFolder*>(getSequenceChannels());
    return folder ? &folder->colorChannel() : nullptr;
}

QVChannelBase* QVMaterialDiffuseLayer::getSequenceOpacityChannelIF() const
{
    auto* folder = dynamic_cast<QVMaterialDiffuseLayerSequenceFolder*>(getSequenceChannels());
    return folder ? &folder->alphaChannel() : nullptr;
}

// Reports the retired image as well as the current one, in that order. Both identifiers are added
// unfiltered, so the list may hold duplicates or the identifier of an image that was not set.
void QVMaterialDiffuseLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    ids.push_back(_imageDeprecated->getImage().getObjectID());
    ids.push_back(_image->getImage().getObjectID());
}
