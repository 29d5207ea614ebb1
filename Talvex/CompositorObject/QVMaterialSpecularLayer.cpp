/*
 * Keeps the channels of a specular layer and answers the specular finish role from them. Both
 * constructors run bindChannels, which fills the member pointers by looking up child IDs and makes
 * what it does not find; a new layer then gets its ranges, names and defaults, while a copy keeps
 * the state it was copied with. After a layer has been read, parseEnd moves values from the older
 * single intensity and shininess channels into the two-component brightness and shininess, where X
 * is for the lights and Y for the environment. For rendering, the layer hands itself to a free
 * append function.
 */
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

namespace {

// Returns the folder's child with this ID if it is a T, and otherwise the result of make. The make
// callbacks hold the starting values, so an adopted channel keeps its own. A child that has the ID
// but another type gives a null cast and counts as not found.
template <class T, class Make>
T* qvSpecularAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

constexpr std::uint32_t kQvSpecularWrapModeID = 5;
constexpr std::uint32_t kQvSpecularAnisotropicFoldFlags = 0x20004;
constexpr std::uint64_t kQvSpecularPassedFlag = 0x10000;

} // namespace

QVMaterialSpecularLayer::QVMaterialSpecularLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
    // Must come first, because initSpecular dereferences the channel pointers without testing
    // them.
    bindChannels();
    initSpecular();
    initBase();
}

QVMaterialSpecularLayer::QVMaterialSpecularLayer(const QVMaterialSpecularLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    // The pointers in `other` lead to the other layer's channels, so they are not taken over; the
    // lookup by ID finds this layer's own children instead. initSpecular is left out because it
    // would write starting values and defaults over the copied ones.
    bindChannels();
}

QVMaterialSpecularLayer::~QVMaterialSpecularLayer() = default;

// Sets each channel member, adopting the child with its ID or making it. A second run finds the
// children of the first and adds nothing. Missing channels are made in the order of the
// assignments, so moving a line changes the order of the children in a new layer.
void QVMaterialSpecularLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    // The value goes into both components, and only when the channel is made here.
    auto scale = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, double value) {
        return qvSpecularAdopt<QVChannelScale>(parent, id, [&] {
            auto* s = new QVChannelScale(QVLocalizedString(key), &parent, id, 0, 2);
            s->getX().setValue(kCMTimeZero, value);
            s->getY().setValue(kCMTimeZero, value);
            return s;
        });
    };
    auto boolean = [&](std::uint32_t id, const char* key) {
        return qvSpecularAdopt<QVChannelBool>(self, id, [&] {
            return new QVChannelBool(false, QVLocalizedString(key), this, id, 0);
        });
    };
    auto percent = [&](QVChannelFolder& parent, std::uint32_t id, const char* key, double value, std::uint64_t flags) {
        return qvSpecularAdopt<QVChannelPercent>(parent, id, [&] {
            return new QVChannelPercent(value, QVLocalizedString(key), &parent, id, flags);
        });
    };
    // The older image channels are made hidden; the map channels made by the next helper stand
    // beside them under their own IDs.
    auto oldImage = [&](QVChannelFolder& parent, std::uint32_t id, const char* key) {
        return qvSpecularAdopt<QVChannelImageWithTransform>(parent, id, [&] {
            return new QVChannelImageWithTransform(QVLocalizedString(key), &parent, id, kQVChannelFlagHidden);
        });
    };
    // This constructor takes no parent, unlike those in the other helpers, so the map has to be
    // added to the folder by hand. Without the push_back a later lookup by ID would not find it.
    auto map = [&](QVChannelFolder& parent, std::uint32_t id, const char* key) {
        return qvSpecularAdopt<QVChannelMaterialLayerMap>(parent, id, [&] {
            auto* m = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                    QVLocalizedString(key), id);
            parent.push_back(m);
            return m;
        });
    };
    auto enumeration = [&](QVChannelFolder& parent, std::uint32_t id, const char* items, const char* key, int value,
                           std::uint64_t flags) {
        return qvSpecularAdopt<QVChannelEnum>(parent, id, [&] {
            return new QVChannelEnum(value, QVLocalizedString(items), QVLocalizedString(key), &parent, id, flags);
        });
    };
    auto folder = [&](std::uint32_t id, const char* key, std::uint64_t flags) {
        return qvSpecularAdopt<QVChannelFolder>(self, id, [&] {
            return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), QVLocalizedString(key), this, id, flags);
        });
    };
    auto real = [&](std::uint32_t id, const char* key, double value) {
        return qvSpecularAdopt<QVChannelDouble>(self, id, [&] {
            return new QVChannelDouble(value, QVLocalizedString(key), this, id, kQVChannelFlagHidden);
        });
    };

    // X is the brightness for the lights and Y the one for the environment; initSpecular names
    // them accordingly.
    _brightness = scale(self, kBrightnessID, "Material Specular Brightness", 1.0);
    _intensitySelection = boolean(kIntensitySelectionID, "Material Specular Intensity Selection");
    // Made hidden on purpose: checkDeprecatedChannels takes a visible channel here as one whose
    // value still has to be moved, so a new layer has nothing to convert.
    _intensityDeprecated =
        percent(self, kIntensityDeprecatedID, "Material Specular Intensity", 1.0, kQVChannelFlagHidden);
    _intensityImageDeprecated = oldImage(self, kIntensityImageDeprecatedID, "Material Specular Intensity Image");
    // Shares its display name with the older image channel above, so the two can be told apart by
    // ID and type but not by name.
    _intensityImage = map(self, kIntensityImageID, "Material Specular Intensity Image");
    _shininess = scale(self, kShininessID, "Material Specular Shininess", 0.5);
    _shininessSelection = boolean(kShininessSelectionID, "Material Specular Shininess Selection");
    _shininessDeprecated =
        percent(self, kShininessDeprecatedID, "Material Specular Shininess", 0.5, kQVChannelFlagHidden);
    _shininessImageDeprecated = oldImage(self, kShininessImageDeprecatedID, "Material Specular Shininess Image");
    _shininessImage = map(self, kShininessImageID, "Material Specular Shininess Image");
    _metallicType = enumeration(self, kMetallicTypeID, "Material Specular Metallic Type Enum",
                                "Material Specular Metallic Type", 0, 0);
    _metallic = percent(self, kMetallicID, "Material Specular Metallic", 0.0, 0);
    // White is set before the state is saved, which makes white the default as well as the first
    // value. An adopted colour skips this block.
    _metallicColor = qvSpecularAdopt<QVChannelColorNoAlpha>(self, kMetallicColorID, [&] {
        auto* color =
            new QVChannelColorNoAlpha(QVLocalizedString("Material Specular Metallic Color"), this, kMetallicColorID, 0, 5);
        color->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        color->saveStateAsDefault();
        return color;
    });
    _metallicImageDeprecated = oldImage(self, kMetallicImageDeprecatedID, "Material Specular Metallic Image");
    _metallicImage = map(self, kMetallicImageID, "Material Specular Metallic Image");
    _shading = enumeration(self, kShadingID, "Material Specular Shading Enum", "Material Specular Shading", 0,
                           kQVChannelFlagHidden);
    // The folder has to be bound before the lines that follow, since they look up and create their
    // channels inside it.
    _anisotropic = folder(kAnisotropicFolderID, "Material Anisotropic Properties", 0);
    QVChannelFolder& aniso = *_anisotropic;
    _anisotropicSelection = enumeration(aniso, kAnisotropicSelectionID, "Material Anisotropic Selection Enum",
                                        "Material Anisotropic Selection", 0, 0);
    _anisotropicSource = enumeration(aniso, kAnisotropicSourceID, "Material Anisotropic Transform Source Enum",
                                     "Material Anisotropic Transform Source Label", 0, 0);
    _anisotropicMode = enumeration(aniso, kAnisotropicModeID, "Material Anisotropic Transform Mode Enum",
                                   "Material Anisotropic Mode Label", 0, 0);
    _angleImageDeprecated = oldImage(aniso, kAngleImageDeprecatedID, "Material Specular Anisotropic Angle Image");
    _angleImage = map(aniso, kAngleImageID, "Material Specular Anisotropic Angle Image");
    _anisotropicPosition = qvSpecularAdopt<QVChannelPosition3D>(aniso, kAnisotropicPositionID, [&] {
        return new QVChannelPosition3D(QVLocalizedString("Material Anisotropic Position"), &aniso,
                                       kAnisotropicPositionID, 0);
    });
    _anisotropicOrientation = qvSpecularAdopt<QVChannelRotation3D>(aniso, kAnisotropicOrientationID, [&] {
        return new QVChannelRotation3D(QVLocalizedString("Material Anisotropic Orientation"), &aniso,
                                       kAnisotropicOrientationID, 0);
    });
    // Starts at 0, the middle of the range of -1 to 1 that initSpecular sets.
    _grooviness = percent(aniso, kAnisotropicGroovinessID, "Material Anisotropic Grooviness", 0.0, 0);
    // Hidden when made, and hidden again by parseEnd after a read. The layer's shared transform
    // does not come from this folder; see sharedTransformChannel.
    _imageTransform = folder(kImageTransformFolderID, "Material Specular Image Transform Properties", kQVChannelFlagHidden);
    QVChannelFolder& transform = *_imageTransform;
    _imageInherit = enumeration(transform, kImageInheritID, "Material Specular Image Transform Inherit Enum",
                                "Material Specular Image Transform Inherit Transform", 1, kQvSpecularPassedFlag);
    _imagePosition = qvSpecularAdopt<QVChannelPosition>(transform, kImagePositionID, [&] {
        return new QVChannelPosition(QVLocalizedString("Material Specular Image Transform Position"), &transform,
                                     kImagePositionID, 0);
    });
    _imageScale = scale(transform, kImageScaleID, "Material Specular Image Transform Scale", 1.0);
    _imageRotation = qvSpecularAdopt<QVChannelRotation3D>(transform, kImageRotationID, [&] {
        return new QVChannelRotation3D(QVLocalizedString("Material Specular Image Transform Rotation"), &transform,
                                       kImageRotationID, 0);
    });
    // These two start at 50 and are the environment's counterparts of the older intensity and
    // shininess. The conversion copies them into the Y components.
    _environmentIntensity = real(kEnvironmentIntensityID, "Material Specular Environment Intensity", 50.0);
    _environmentShininess = real(kEnvironmentShininessID, "Material Specular Environment Shininess", 50.0);
}

// Gives a new layer its ranges, names and defaults. It needs the pointers set by bindChannels, and
// it is not run for a copy.
void QVMaterialSpecularLayer::initSpecular()
{
    _intensityDeprecated->setMax(1000000.0);
    _intensityDeprecated->saveStateAsDefault();
    _shininessDeprecated->setDefaultValue(0.5);
    _shininessDeprecated->setMax(1.0);
    _shininessDeprecated->setSliderMax(1.0);
    _shininessDeprecated->saveStateAsDefault();
    for (QVChannelMaterialLayerMap* m : {_intensityImage, _shininessImage, _metallicImage, _angleImage}) {
        // The three value maps show their levels (the map marks shown levels
        // with the hidden flag); the angle map has none.
        m->setEnableWhiteBlackLevels(m != _angleImage);
        // The child is looked up by its number and cast, so a map without such a channel is passed
        // over and keeps its other settings.
        if (auto* wrap = dynamic_cast<QVChannel*>(m->getChildWithID(kQvSpecularWrapModeID)))
            wrap->setValue(kCMTimeZero, 1.0);
        m->setParameterCtlrClassName("QVMaterialTextureTransformsController");
        // Clears the four lowest fold flags, as 0xF is binary 1111, and leaves the higher ones
        // alone.
        m->resetFoldFlag(0xF);
        // Saved after the levels and the wrap value are set, so that both belong to the map's
        // default state.
        m->saveStateAsDefault();
    }
    _anisotropic->setFoldFlag(kQvSpecularAnisotropicFoldFlags);
    // The folder's enabled state is the switch for anisotropy: isAnisotropyEnabled asks the folder
    // and no separate channel.
    _anisotropic->enable(true, false);
    _grooviness->setDefaultValue(0.0);
    // Grooviness is signed, and the slider covers the full range of -1 to 1.
    _grooviness->setMin(-1.0);
    _grooviness->setMax(1.0);
    _grooviness->setSliderMin(-1.0);
    _grooviness->setSliderMax(1.0);
    // The range is 2 wide, which makes 20 coarse steps of 0.1 or 200 fine steps of 0.01.
    _grooviness->setCoarseStep(0.1);
    _grooviness->setFineStep(0.01);
    // The starting value is 50, so these channels need a limit far above 1.
    _environmentIntensity->setMax(1000000.0);
    _environmentShininess->setMax(1000000.0);
    _brightness->getX().setName(QVLocalizedString("Material Specular Brightness Lights"));
    _brightness->getY().setName(QVLocalizedString("Material Specular Brightness Environment"));
    _shininess->getX().setName(QVLocalizedString("Material Specular Shininess Lights"));
    _shininess->getY().setName(QVLocalizedString("Material Specular Shininess Environment"));
    // The four components get a lower bound of 0 and a slider that ends at 1. No upper limit is
    // set here, because converted values can be larger: an old environment shininess of 50 is
    // copied into Y as it is.
    for (QVChannelDouble* c : {&_brightness->getX(), &_brightness->getY(), &_shininess->getX(), &_shininess->getY()}) {
        c->setMin(0.0);
        c->setSliderMax(1.0);
    }
    // Comes last so that the names and ranges set above are in place when the layer's state
    // becomes its default.
    saveStateAsDefault();
}

// The copy has no parent folder; whoever asked for it has to put it into one.
QVChannelBase* QVMaterialSpecularLayer::clone() const { return new QVMaterialSpecularLayer(*this, nullptr); }

// Finishes a read: the two hidden flags, then the conversion of the older channels, then the base
// class. The result is the base's alone, as the conversion reports nothing.
bool QVMaterialSpecularLayer::parseEnd(KWSerializerReadStream& stream)
{
    // Set again here because reading may have left other flags than those the channels were made
    // with.
    _shading->setFlag(kQVChannelFlagHidden);
    _imageTransform->setFlag(kQVChannelFlagHidden);
    checkDeprecatedChannels();
    return QVMaterialLayerBase::parseEnd(stream);
}

// Moves the older intensity and shininess into the two-component channels. The hidden flag on each
// older channel records that its value has been moved, so a second call does nothing. The two are
// tested apart, and a layer with just one of them visible has just that one converted.
void QVMaterialSpecularLayer::checkDeprecatedChannels()
{
    if (!_intensityDeprecated->testFlag(kQVChannelFlagHidden)) {
        copyDeprecatedIntensityChannels(*_intensityDeprecated, *_environmentIntensity);
        // Has to follow the copy, because this flag marks the intensity as done and a later call
        // will skip it.
        _intensityDeprecated->setFlag(kQVChannelFlagHidden);
        _environmentIntensity->setFlag(kQVChannelFlagHidden);
    }
    if (!_shininessDeprecated->testFlag(kQVChannelFlagHidden)) {
        copyDeprecatedShininessChannels(*_shininessDeprecated, *_environmentShininess);
        _shininessDeprecated->setFlag(kQVChannelFlagHidden);
        _environmentShininess->setFlag(kQVChannelFlagHidden);
    }
}

// Splits the older intensity into lights and environment. The environment's value used to be
// multiplied by the intensity, so Y takes the product: an intensity of 0.8 and an environment
// intensity of 50 give X 0.8 and Y 50 × 0.8 = 40.
void QVMaterialSpecularLayer::copyDeprecatedIntensityChannels(QVChannelPercent& intensity,
                                                              QVChannelDouble& environmentIntensity)
{
    // With the selection on, X keeps the value it has, and the old percentage acts only as the
    // factor for Y.
    if (specularIntensitySelection() == 0)
        _brightness->getX().assign(&intensity);
    // Shown in both cases, whether or not X took the old value.
    _brightness->getX().resetFlag(kQVChannelFlagHidden);
    _brightness->getY().assign(&environmentIntensity);
    // One factor, read at time zero, scales the whole channel. If the old intensity is animated,
    // its later values do not reach Y.
    _brightness->getY().scaleChannel(intensity.getValueAsDouble(kCMTimeZero));
}

// Works like the intensity copy but without a factor: an environment shininess of 50 arrives in Y
// as 50, whatever the older shininess is.
void QVMaterialSpecularLayer::copyDeprecatedShininessChannels(QVChannelPercent& shininess,
                                                              QVChannelDouble& environmentShininess)
{
    if (specularShininessSelection() == 0)
        _shininess->getX().assign(&shininess);
    _shininess->getX().resetFlag(kQVChannelFlagHidden);
    _shininess->getY().assign(&environmentShininess);
}

// Puts a reflectivity into the older environment shininess, not into the two-component channel.
// The value reaches Y of the shininess when copyDeprecatedShininessChannels runs afterwards, so
// this call has to come before that conversion.
void QVMaterialSpecularLayer::copyDeprecatedEnvironmentChannels(QVChannelDouble& reflectivity)
{
    // The flags are kept across the assignment so that the channel's own visibility stays,
    // whatever flags the source has.
    const std::uint64_t flags = _environmentShininess->getFlags();
    _environmentShininess->assign(&reflectivity);
    _environmentShininess->setFlags(flags);
}

// The layer does no building of its own; it passes itself on, and its channels can be reached
// through the getters below.
void QVMaterialSpecularLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    AppendSpecularLayerToLayeredMaterial(*this, info);
}

// Anisotropy is on when the folder is enabled. The selection inside the folder picks the geometry
// and has no say in this.
bool QVMaterialSpecularLayer::isAnisotropyEnabled() const { return _anisotropic->isEnabled(true, true); }
QVChannelBase* QVMaterialSpecularLayer::specularMetallicChannel() const { return _metallic; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicTransformModeChannel() const { return _anisotropicMode; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicTransformSourceChannel() const { return _anisotropicSource; }
QVChannelMaterialLayerMap* QVMaterialSpecularLayer::anisotropicAngleImageChannel() const { return _angleImage; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicPositionChannel() const { return _anisotropicPosition; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicOrientationChannel() const { return _anisotropicOrientation; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicGroovinessChannel() const { return _grooviness; }
QVChannelBase* QVMaterialSpecularLayer::anisotropicChannel() const { return _anisotropic; }
QVChannelBase* QVMaterialSpecularLayer::brightnessChannel() const { return _brightness; }
QVChannelBase* QVMaterialSpecularLayer::shininessChannel() const { return _shininess; }
QVChannelMaterialLayerMap* QVMaterialSpecularLayer::specularIntensityImageChannel() const { return _intensityImage; }
QVChannelMaterialLayerMap* QVMaterialSpecularLayer::specularShininessImageChannel() const { return _shininessImage; }
QVChannelMaterialLayerMap* QVMaterialSpecularLayer::specularMetallicImageChannel() const { return _metallicImage; }
QVChannelBase* QVMaterialSpecularLayer::specularMetallicColorChannel() const { return _metallicColor; }
// Comes from the base class, not from the image transform folder that bindChannels sets up in this
// layer.
QVChannelBase* QVMaterialSpecularLayer::sharedTransformChannel() const { return getSharedMapTransform(); }
QVChannelFolder* QVMaterialSpecularLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialSpecularLayer::objectManipulator() const { return getObjectManipulator(); }
QVChannelBase* QVMaterialSpecularLayer::specularIntensityImageDeprecatedChannel() const
{
    return _intensityImageDeprecated;
}
QVChannelBase* QVMaterialSpecularLayer::specularShininessImageDeprecatedChannel() const
{
    return _shininessImageDeprecated;
}
double QVMaterialSpecularLayer::anisotropicGrooviness(const CMTime& time) const
{
    return _grooviness->getValueAsDouble(time);
}
// Reads the three components at the same time value. A null pointer is accepted and nothing is
// read.
void QVMaterialSpecularLayer::anisotropicPosition(const CMTime& time, KWVector3<double>* position) const
{
    if (!position)
        return;
    position->x = _anisotropicPosition->getX().getValueAsDouble(time);
    position->y = _anisotropicPosition->getY().getValueAsDouble(time);
    position->z = _anisotropicPosition->getZ().getValueAsDouble(time);
}
void QVMaterialSpecularLayer::anisotropicOrientation(const CMTime& time, double* angle) const
{
    // Of the three Euler angles only z is passed on; turns about x and y are dropped. With a null
    // pointer the call does nothing.
    if (angle)
        *angle = _anisotropicOrientation->getValueAsEulerAngles(time).z;
}
// This and the other selections are read at time zero, so one choice holds for the whole duration
// even where the intensities and the metallic amount follow the given time.
int QVMaterialSpecularLayer::anisotropicGeometrySelection() const
{
    return _anisotropicSelection->getValueAsInt(kCMTimeZero);
}
// The channel is a boolean, so the result is 0 or 1; at 0 the conversion copies the old intensity
// into X.
int QVMaterialSpecularLayer::specularIntensitySelection() const
{
    return _intensitySelection->getValueAsInt(kCMTimeZero);
}
int QVMaterialSpecularLayer::specularShininessSelection() const
{
    return _shininessSelection->getValueAsInt(kCMTimeZero);
}
int QVMaterialSpecularLayer::specularMetallicSelection() const { return _metallicType->getValueAsInt(kCMTimeZero); }
// Reads the older single channel. The separate values for lights and environment are found through
// brightnessChannel, and the conversion does not write back to this one.
double QVMaterialSpecularLayer::specularIntensity(const CMTime& time) const
{
    return _intensityDeprecated->getValueAsDouble(time);
}
// Also the older single channel; shininessChannel has the values for lights and environment.
double QVMaterialSpecularLayer::specularShininess(const CMTime& time) const
{
    return _shininessDeprecated->getValueAsDouble(time);
}
double QVMaterialSpecularLayer::specularMetallic(const CMTime& time) const { return _metallic->getValueAsDouble(time); }

// The new folder takes the layer's name and ID but has no parent, so the caller has to attach it.
QVMaterialLayerSequenceFolder* QVMaterialSpecularLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialSpecularLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

// Adds eight IDs to the list without clearing it: the four older images first, then the four maps,
// both in the order intensity, shininess, metallic, angle. Nothing is filtered, so channels
// without an image have an entry too and the same ID can occur twice.
void QVMaterialSpecularLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    for (QVChannelImageWithTransform* old :
         {_intensityImageDeprecated, _shininessImageDeprecated, _metallicImageDeprecated, _angleImageDeprecated})
        ids.push_back(old->getImage().getObjectID());
    for (QVChannelMaterialLayerMap* map : {_intensityImage, _shininessImage, _metallicImage, _angleImage})
        ids.push_back(map->getImage().getObjectID());
}
