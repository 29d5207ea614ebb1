/*
 * Builds the finish layer of a layered material and keeps its channels. Construction makes the
 * channels, and makeChannelForID is the one place that knows how each is set up. At render time
 * appendLayersToLayeredMaterial reads the finish type, looks up its description and hands the
 * channel values to the matching builder, while the specular kind goes straight to its own
 * appender. The inspector methods work from one table of channels per kind, so visibility and the
 * used-channel test agree. After a project is read, parseEnd moves values from deprecated channels
 * into their current ones.
 */
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFinishOperators.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayerBase.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxCamera.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWWorkingColor.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <kernwell/KWSerializerReadStream.h>

#include <algorithm>
#include <cmath>

namespace {

// The build compares these four with a description's raw "ui name", before any localization. A
// spelling that differs from the description text makes that finish match no branch and append
// nothing.
constexpr const char* kPolishName = "Material Finish Selection Polish";
constexpr const char* kEnamelName = "Material Finish Selection Enamel";
constexpr const char* kBrushedName = "Material Finish Selection Brushed";
constexpr const char* kTexturedName = "Material Finish Selection Textured";
// Brushed subtypes with rules of their own in getAnisoModel, getFinishSpecularIntensity and
// getAnisoGrooviness. They are matched by raw name, like the finish names above.
constexpr const char* kCircular = "Material Finish Brushed Circular";
constexpr const char* kCircularOverlapping = "Material Finish Brushed Circular Overlapping";
constexpr const char* kSwirls = "Material Finish Brushed Swirls";
// The largest finite float. As the reflectivity maximum it lifts the percent channel's limit while
// the value still fits a shader's float.
constexpr double kFinishLayerLargestFloat = 3.4028234663852886e38;

// The cast gives null both for a missing channel and for one that holds no single value, such as a
// plain folder, so callers can pass a lookup result unchecked and get the fallback.
double finishValue(const QVChannelBase* channel, const CMTime& time, double fallback)
{
    auto* c = dynamic_cast<const QVChannel*>(channel);
    return c ? c->getValueAsDouble(time) : fallback;
}

// Without render parameters the build samples its channels at time zero.
CMTime finishTime(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
}

// Rebuilds only the rotation of a decomposed matrix. The order here has to match the rotationOrder
// that callers set before getTransformation, since the same three angles in another order describe
// another rotation.
KWMatrix44Tmpl<double> rotationOf(const KWMatrix44Parameters<double>& p)
{
    KWMatrix44Tmpl<double> r;
    r.leftRotate(p.rotationX, p.rotationY, p.rotationZ, kRotationOrderZXY);
    return r;
}

// A matrix that can't be inverted, such as one with a zero scale, gives a default-constructed
// matrix, so the products built from the result go on without a failure check.
KWMatrix44Tmpl<double> inverseOf(const KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(m, 0.0))
        return KWMatrix44Tmpl<double>();
    return inverse;
}

} // namespace

// The name argument is ignored: the layer takes its localized title whatever the caller passes.
QVMaterialFinishLayer::QVMaterialFinishLayer(QVFactory* factory, const KWString&, std::uint32_t id)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Finish Layer"), id)
{
    buildFinishLayer();
}

// Also drops the name it is given, and so does the constructor below, which delegates here.
QVMaterialFinishLayer::QVMaterialFinishLayer(QVFactory* factory, const KWString&, QVChannelFolder* parent,
                                             std::uint32_t id, std::uint32_t flags)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Finish Layer"), parent, id, flags)
{
    buildFinishLayer();
}

QVMaterialFinishLayer::QVMaterialFinishLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                             std::uint32_t flags)
    : QVMaterialFinishLayer(QVMaterialFinishLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// Shared by the constructors that start a new layer. The copy constructor doesn't run it.
void QVMaterialFinishLayer::buildFinishLayer()
{
    // The pop-ups and the compound channels, then the layer's own in their
    // file order; a file read into the layer finds every one of them.
    for (std::uint32_t own : {kLayerTypeID, kSubTypeID})
        makeChannelForID(own);
    makeCompoundChannels();
    for (std::uint32_t own :
         {kReflectivityID, kGlossinessID, kHighlightColorID, kOpacityID, kBumpDepthID, kInvertBumpID,
          kSpecularBrightnessID, kIntensitySelectionDeprecatedID, kIntensityImageDeprecatedID, kIntensityImageID,
          kSpecularShininessID, kShininessSelectionDeprecatedID, kShininessImageDeprecatedID, kShininessImageID,
          kMetallicTypeID, kMetallicID, kMetallicColorID, kMetallicImageID, kAnisotropicFolderID,
          kGroovinessDeprecatedID})
        makeChannelForID(own);
    // Runs last because the state it sets up belongs to channels that must already exist.
    initFinishLayer();
}

void QVMaterialFinishLayer::initFinishLayer()
{
    // -1 means that no type has been shown yet. An ordinary type such as 0 then differs from it,
    // so the first layerUIParameterChanged sets the visibility instead of returning early.
    _lastShownType = -1;
    initBase();
}

// Makes no channels itself: what the copy holds comes from the base class's copy, so values are
// not reset to the defaults of makeChannelForID.
QVMaterialFinishLayer::QVMaterialFinishLayer(const QVMaterialFinishLayer& other, QVChannelFolder* parent)
    : QVMaterialCompoundLayer(other, parent)
{
}

QVMaterialFinishLayer::~QVMaterialFinishLayer() = default;

// The copy has no parent folder, and the caller receives it as a bare pointer.
QVChannelBase* QVMaterialFinishLayer::clone() const
{
    return new QVMaterialFinishLayer(*this, nullptr);
}

// Fills in the channels shared by the described finishes. IDs that are already present are left as
// they are, so it can run on a partly built layer without making duplicates or resetting values.
void QVMaterialFinishLayer::makeFinishChannels()
{
    const std::initializer_list<std::uint32_t> ids = {kLayerTypeID,  kSubTypeID,        kReflectivityID,
                                                      kGlossinessID, kHighlightColorID, kOpacityID,
                                                      kBumpDepthID,  kInvertBumpID,     kAnisotropicFolderID};
    for (std::uint32_t id : ids)
        makeChannelForID(id);
    makeCompoundChannels();
}

// Makes the channel for one ID and returns true if it exists afterwards. An ID that is already
// present returns at once, which makes repeated calls harmless to edited values. The new objects
// are not stored here: each constructor gets this layer as its parent, and later code finds the
// channel through getChildWithID. IDs this class doesn't know go to the compound layer.
bool QVMaterialFinishLayer::makeChannelForID(std::uint32_t id)
{
    if (getChildWithID(id))
        return true;
    switch (id) {
    case kLayerTypeID:
        new QVChannelEnum(0, QVLocalizedString("Material Finish Selection Enum"),
                          QVLocalizedString("Material Layer Type"), this, kLayerTypeID, 0);
        return true;
    case kSubTypeID:
        new QVChannelEnum(0, QVLocalizedString("Material Layer Subselection Enum"),
                          QVLocalizedString("Material Layer Subselection"), this, kSubTypeID, 0);
        return true;
    case kReflectivityID: {
        auto* c = new QVChannelPercent(1.0, QVLocalizedString("Material Finish Reflectivity"), this, kReflectivityID,
                                       0);
        // Reflectivity may go above 100 percent, so the maximum is raised from the channel's own.
        c->setMax(kFinishLayerLargestFloat);
        return true;
    }
    case kGlossinessID:
        new QVChannelPercent(0.75, QVLocalizedString("Material Finish Glossiness"), this, kGlossinessID, 0);
        return true;
    case kHighlightColorID: {
        auto* c = new QVChannelColorNoAlpha(QVLocalizedString("Material Finish Highlight Color"), this,
                                            kHighlightColorID, 0);
        c->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        return true;
    }
    // Flag 0x2 is the bit convertDeprecatedChannels names hidden, so opacity starts out of sight
    // but still takes part in the build with its value of 1.0.
    case kOpacityID:
        new QVChannelPercent(1.0, QVLocalizedString("Material Finish Opacity"), this, kOpacityID, 0x2);
        return true;
    case kBumpDepthID: {
        auto* c = new QVChannelPercent(1.0, QVLocalizedString("Material Bump Depth"), this, kBumpDepthID, 0);
        // Depth can't be negative, since the reversed direction has its own channel,
        // kInvertBumpID. The high maximum allows depths far over 1, and the code that uses depth
        // as a strength caps it at 1 itself.
        c->setMin(0.0);
        c->setMax(1000000.0);
        return true;
    }
    case kInvertBumpID:
        new QVChannelBool(false, QVLocalizedString("Material Invert Bump"), this, kInvertBumpID, 0);
        return true;
    case kAnisotropicFolderID: {
        // The folder holds its channels from the start: reading finds them all.
        auto* folder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                           QVLocalizedString("Material Anisotropic Properties"), this,
                                           kAnisotropicFolderID, 0);
        folder->setFoldFlag(0x20004);
        // The folder's enabled state is the switch that isAnisotropyEnabled reads, so a new layer
        // starts with anisotropy on.
        folder->enable(true, false);
        makeAnisotropicChannels(*folder);
        return true;
    }
    // Brightness and shininess are two-component scales: child 0 is for the lights and child 1 for
    // the environment. enableDisableEnvironmentDependentChannels relies on that order.
    case kSpecularBrightnessID:
    case kSpecularShininessID: {
        const bool brightness = id == kSpecularBrightnessID;
        auto* scale = new QVChannelScale(
            QVLocalizedString(brightness ? "Material Specular Brightness" : "Material Specular Shininess"), this, id,
            0, 2);
        const char* names[2][2] = {{"Material Specular Shininess Lights", "Material Specular Shininess Environment"},
                                   {"Material Specular Brightness Lights", "Material Specular Brightness Environment"}};
        for (int i = 0; i < 2; ++i)
            if (auto* part = dynamic_cast<QVChannel*>(scale->getChild(static_cast<std::size_t>(i)))) {
                // Row 0 of the table holds the shininess names and row 1 the brightness names. For
                // kSpecularShininessID, brightness is false, so child 1 becomes "Material Specular
                // Shininess Environment".
                part->setName(QVLocalizedString(names[brightness ? 1 : 0][i]));
                part->setMin(0.0);
                part->setSliderMax(1.0);
                // Shininess is capped at 1 and starts at 0.5, which is also its reset value. For
                // brightness, 1 is just the end of the slider, and larger values can still be
                // entered up to the channel's own maximum.
                if (!brightness) {
                    part->setMax(1.0);
                    part->setValue(kCMTimeZero, 0.5);
                    part->setDefaultValue(0.5);
                }
            }
        return true;
    }
    case kIntensitySelectionDeprecatedID:
    case kShininessSelectionDeprecatedID:
        // The flags 0xA contain the hidden bit 0x2. convertDeprecatedChannels takes hidden to mean
        // not in use, so a freshly made channel of this kind is passed over, and it is converted
        // only once that bit has been cleared.
        new QVChannelBool(false,
                          QVLocalizedString(id == kIntensitySelectionDeprecatedID ? "Material Specular Intensity Selection"
                                                                                  : "Material Specular Shininess Selection"),
                          this, id, 0xA);
        return true;
    case kIntensityImageDeprecatedID:
    case kShininessImageDeprecatedID: {
        auto* map = new QVChannelMaterialLayerMap(
            QVChannelMaterialLayerMap_Factory::getInstance(),
            QVLocalizedString(id == kIntensityImageDeprecatedID ? "Material Specular Intensity Image"
                                                                : "Material Specular Shininess Image"),
            this, id, 0xA);
        // The older maps are made so that files holding them can still be read. They start with
        // the same wrap mode as the current maps, and with the deprecated flags as above.
        map->getWrapMode().setValue(kCMTimeZero, 1.0);
        return true;
    }
    case kIntensityImageID:
    case kShininessImageID:
    case kMetallicImageID: {
        // The intensity and shininess titles are the same as those of the deprecated maps. The ID,
        // not the name, tells the two generations apart.
        const char* key = id == kIntensityImageID   ? "Material Specular Intensity Image"
                          : id == kShininessImageID ? "Material Specular Shininess Image"
                                                    : "Material Specular Metallic Image";
        auto* map = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                  QVLocalizedString(key), this, id, 0);
        // The levels are shown: the map marks them so.
        map->setEnableWhiteBlackLevels(true);
        map->getWrapMode().setValue(kCMTimeZero, 1.0);
        // The value and the default are both set, so resetting the wrap mode returns to 1 and not
        // to the channel's built-in default.
        map->getWrapMode().setDefaultValue(1.0);
        map->getInvert().setFlag(0x2);
        map->setParameterCtlrClassName("QVMaterialTextureTransformsController");
        map->resetFoldFlag(0xF);
        // The intensity and shininess maps have no selection channel of their own: being enabled
        // is what selects them, so they start disabled. The metallic map is chosen by the metallic
        // type pop-up instead and skips this block.
        if (id != kMetallicImageID) {
            map->setFoldFlag(0x20000);
            map->setFoldFlag(0x4);
            map->disable(false);
            map->setFlag(0x100000000ull);
        }
        // Comes after the settings above so that the saved default includes them. A setting added
        // below this line would be lost on reset.
        map->saveStateAsDefault();
        return true;
    }
    case kMetallicTypeID:
        new QVChannelEnum(0, QVLocalizedString("Material Specular Metallic Type Enum"),
                          QVLocalizedString("Material Specular Metallic Type"), this, kMetallicTypeID, 0);
        return true;
    case kMetallicID:
        new QVChannelPercent(0.0, QVLocalizedString("Material Specular Metallic"), this, kMetallicID, 0);
        return true;
    case kMetallicColorID: {
        auto* c = new QVChannelColorNoAlpha(QVLocalizedString("Material Specular Metallic Color"), this,
                                            kMetallicColorID, 0);
        c->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        return true;
    }
    // The layer's own grooviness from older projects. The current one has the ID kGroovinessID and
    // lives in the anisotropic folder; convertDeprecatedChannels carries the value over.
    case kGroovinessDeprecatedID:
        new QVChannelPercent(0.75, QVLocalizedString("Material Anisotropic Grooviness"), this,
                             kGroovinessDeprecatedID, 0xA);
        return true;
    default:
        return QVMaterialCompoundLayer::makeChannelForID(id);
    }
}

// A pop-up stores its choice as a double, so it is rounded to the nearest integer rather than cut
// off: 1.9999 gives 2. The type is read at time zero, so it is one choice for the whole project
// and not animated. A missing channel gives 0.
std::int32_t QVMaterialFinishLayer::getFinishType() const
{
    return static_cast<std::int32_t>(std::llround(finishValue(getChildWithID(kLayerTypeID), kCMTimeZero, 0.0)));
}

// Writes at time zero, the time getFinishType reads. Without the channel the call does nothing.
// Visibility is not refreshed here; that happens in layerUIParameterChanged.
void QVMaterialFinishLayer::setFinishType(std::int32_t type)
{
    if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(kLayerTypeID)))
        c->setValue(kCMTimeZero, static_cast<double>(type));
}

// Unlike the type, the subtype is read at the time asked for, so the build can see a different
// subtype at different times.
std::int32_t QVMaterialFinishLayer::getFinishSubtype(const CMTime& time) const
{
    return static_cast<std::int32_t>(std::llround(finishValue(getChildWithID(kSubTypeID), time, 0.0)));
}

void QVMaterialFinishLayer::setFinishSubtype(std::int32_t subtype)
{
    if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(kSubTypeID)))
        c->setValue(kCMTimeZero, static_cast<double>(subtype));
}

// The fallback of 0.75 equals the value makeChannelForID starts the channel with, so a layer
// lacking the channel builds like one whose glossiness was not touched. Reflectivity, opacity,
// bump depth and bump inversion follow the same rule below.
double QVMaterialFinishLayer::getGlossiness(const CMTime& time) const
{
    return finishValue(getChildWithID(kGlossinessID), time, 0.75);
}

double QVMaterialFinishLayer::getReflectivity(const CMTime& time) const
{
    return finishValue(getChildWithID(kReflectivityID), time, 1.0);
}

double QVMaterialFinishLayer::getFinishOpacity(const CMTime& time) const
{
    return finishValue(getChildWithID(kOpacityID), time, 1.0);
}

double QVMaterialFinishLayer::getBumpDepth(const CMTime& time) const
{
    return finishValue(getChildWithID(kBumpDepthID), time, 1.0);
}

// Any value other than exactly 0 counts as inverted.
bool QVMaterialFinishLayer::getInvertBump(const CMTime& time) const
{
    return finishValue(getChildWithID(kInvertBumpID), time, 0.0) != 0.0;
}

// Grooviness sits one level down, inside the anisotropic folder, so a lookup on the layer itself
// would not find it. A missing folder or channel gives 0, the middle of the range from -1 to 1.
double QVMaterialFinishLayer::getGrooviness(const CMTime& time) const
{
    auto* folder = dynamic_cast<QVChannelFolder*>(getChildWithID(kAnisotropicFolderID));
    return finishValue(folder ? folder->getChildWithID(kGroovinessID) : nullptr, time, 0.0);
}

rt::PropertyList QVMaterialFinishLayer::getFinishDescription() const
{
    const rt::PropertyList finishes = QVGetFinishLayerDescriptions();
    // The type is used directly as an index, so the order of the description array is part of the
    // file format: inserting an entry in the middle would change the finish of saved projects.
    const std::int32_t type = getFinishType();
    // The type comes from the file: one without an entry has no description.
    if (!finishes.isArray() || type < 0 || static_cast<std::size_t>(type) >= finishes.array().size())
        return {};
    return finishes.array()[static_cast<std::size_t>(type)];
}

// The time is ignored because the list of subtypes depends on the type alone.
rt::PropertyList QVMaterialFinishLayer::getLayerDescriptions(const CMTime&) const
{
    return getFinishDescription().valueForKey("subtypes");
}

double QVMaterialFinishLayer::getBumpGain(const rt::PropertyList& part, const CMTime& time,
                                          const LayeredMaterialInfo&) const
{
    // The part's own gain; the brushed and textured kinds scale it by their depth.
    const double gain = QVDescriptionDouble(part, "bump gain", 1.0);
    // A part gain of 2 with a depth of 0.5 gives 1 for brushed and textured. Other finishes keep
    // the part's 2, as their channel lists offer no bump depth.
    const std::int32_t type = getFinishType();
    return type == kBrushed || type == kTextured ? gain * getBumpDepth(time) : gain;
}

// Brushed and textured take the direction from the user's channel, sampled at time zero, and
// ignore what the part says. The other finishes leave the answer to the compound layer.
bool QVMaterialFinishLayer::getBumpInvert(const rt::PropertyList& part) const
{
    const std::int32_t type = getFinishType();
    if (type == kBrushed || type == kTextured)
        return getInvertBump(kCMTimeZero);
    return QVMaterialCompoundLayer::getBumpInvert(part);
}

// --- Build entry ---------------------------------------------------------------------

void QVMaterialFinishLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    // A layer that has not made its channels (a placeholder) builds nothing.
    if (!getChildWithID(kLayerTypeID))
        return;
    // Specular has to be handled before the description lookup: its look comes from the layer's
    // channels and not from a described list of parts.
    const std::int32_t type = getFinishType();
    if (type == kSpecular) {
        // The hand-made finish: the layer's own specular channels.
        AppendSpecularLayerToLayeredMaterial(*this, info);
        return;
    }
    const rt::PropertyList description = getFinishDescription();
    // From here the branch is chosen by the description's name and not by the type number. A type
    // without a description, or one with a name not tested below, appends nothing.
    const std::string name = QVDescriptionString(description, "ui name");
    // One time is taken for the whole build, so the values sampled below belong to the same frame.
    const CMTime time = finishTime(info);
    const double glossiness = getGlossiness(time);
    const double reflectivity = getReflectivity(time);
    const double opacity = getFinishOpacity(time);
    if (name == kPolishName) {
        appendPolishToMaterial(*this, info, description.valueForKey("layers"), glossiness, reflectivity, opacity);
    } else if (name == kEnamelName) {
        // White is the fallback when the highlight channel is missing, the same as the channel's
        // starting color.
        KWColor color(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
        if (auto* c = dynamic_cast<const QVChannelColorNoAlpha*>(getChildWithID(kHighlightColorID)))
            color = c->getColor(time);
        // The highlight has to be expressed in the color space the renderer works in. sRGB stands
        // in when there are no render parameters or they name no space.
        const KWColorSpaceHandle space = info.renderParams && info.renderParams->getWorkingColorSpace()
                                             ? info.renderParams->getWorkingColorSpace()
                                             : KWColorSpaceCache::sRGB();
        appendEnamelToMaterial(*this, info, description.valueForKey("layers"), glossiness,
                               KWWorkingColor(color, space), reflectivity, opacity);
    } else if (name == kBrushedName || name == kTexturedName) {
        // A subtype that matches no tag builds nothing.
        const rt::PropertyList subtype =
            selectDescription(description.valueForKey("subtypes"), getFinishSubtype(time), true);
        if (subtype.isNull())
            return;
        const rt::PropertyList parts = subtype.valueForKey("layers");
        const std::string subtypeName = QVDescriptionString(subtype, "ui name");
        // The first part carries the numbers the grooviness rules ask for. With no parts, an empty
        // description takes its place and the rules fall back to their own defaults.
        const rt::PropertyList first =
            parts.isArray() && !parts.array().empty() ? parts.array().front() : rt::PropertyList();
        // Textured finishes take the square root of glossiness, which raises values between 0 and
        // 1: 0.25 becomes 0.5. Brushed finishes keep the 0.25.
        const double power = name == kTexturedName ? 0.5 : 1.0;
        const std::int32_t model = getAnisoModel(name, subtypeName, time);
        // The strength of the effect and the grooviness are folded into one number. A brushed
        // subtype without a special rule, at depth 0.5 and grooviness 0.8, gives 0.5 * 0.8 = 0.4,
        // so a shallow brush also weakens the anisotropy.
        const double grooviness = getFinishSpecularIntensity(name, subtypeName, first, time) *
                                  getAnisoGrooviness(model, subtypeName, first, time);
        double mode = 0.0;
        if (QVChannelMaterialMapTransform* t = getMapTransform())
            mode = t->getTransformMode().getValueAsDouble(kCMTimeZero);
        // The last argument is true when the transform mode is 0, which is also the case when the
        // layer has no map transform. It selects one cylinder for the whole object instead of one
        // per glyph.
        appendBrushedToMaterial(info, parts, std::pow(glossiness, power), reflectivity, opacity, grooviness, model,
                                1.0 - mode == 1.0);
    }
}

// --- The three rules ------------------------------------------------------------------

std::int32_t QVMaterialFinishLayer::getAnisoModel(const std::string& kind, const std::string& subtype,
                                                  const CMTime& time) const
{
    // Textured finishes get no direction, whatever their subtype. This test has to come first,
    // because the subtype number below would otherwise be taken for a model.
    if (kind == kTexturedName)
        return kIsotropic;
    if (kind == kBrushedName && subtype == kCircular)
        return kCylindrical;
    // The remaining brushed subtypes use their number as the model number, and from 3 upwards they
    // share the angle map. A subtype of 5 therefore gives kAngleMap. Reordering either the
    // subtypes or the model values breaks this link.
    const std::int32_t value = getFinishSubtype(time);
    return value >= 3 ? kAngleMap : value;
}

double QVMaterialFinishLayer::getFinishSpecularIntensity(const std::string& kind, const std::string& subtype,
                                                         const rt::PropertyList& part, const CMTime& time) const
{
    // Depth affects the strength of brushed finishes alone; others get the neutral factor 1.
    if (kind != kBrushedName)
        return 1.0;
    if (subtype == kCircular)
        return QVDescriptionDouble(part, "specular intensity", 0.0);
    // Depth weakens the effect below 1 but doesn't strengthen it above: 0.4 stays 0.4, and 3
    // becomes 1.
    return std::min(1.0, getBumpDepth(time));
}

double QVMaterialFinishLayer::getAnisoGrooviness(std::int32_t model, const std::string& subtype,
                                                 const rt::PropertyList& part, const CMTime& time) const
{
    // The named subtypes are tested before the model, because their grooviness comes from the
    // description or a constant and not from the user's channel. Overlapping circles thus ignore
    // the grooviness, depth and invert channels here.
    if (subtype == kCircularOverlapping)
        return QVDescriptionDouble(part, "grooviness", 0.0);
    if (subtype == kSwirls)
        return 0.8;
    // Inverting the bump flips the sign, so ridges become grooves. With 0.5 in the description, a
    // depth of 2 and inversion on, the result is 0.5 * 2 * -1 = -1. Depth is not capped in this
    // product.
    if (subtype == kCircular)
        return QVDescriptionDouble(part, "grooviness", 0.0) * getBumpDepth(time) * (getInvertBump(time) ? -1.0 : 1.0);
    // An isotropic model has no direction for grooves to follow, so the channel is not consulted.
    return model == kIsotropic ? 0.0 : getGrooviness(time);
}

// --- Brushed and textured ----------------------------------------------------------------

void QVMaterialFinishLayer::appendBrushedFinishLayers(LayeredMaterialInfo& info, const CMTime& time,
                                                      const rt::PropertyList& parts) const
{
    // A description without a list of parts adds nothing, and parts of a type not tested below are
    // skipped.
    if (!parts.isArray())
        return;
    std::vector<SpecularMaterialLayerBase*> found;
    for (const rt::PropertyList& part : parts.array()) {
        const std::string type = QVDescriptionString(part, "type");
        if (type == "diffuse") {
            appendDiffuseLayer(info, time, part);
        } else if (type == "specular") {
            // A specular layer already in the material is reused instead of adding a second one.
            // appendBrushedToMaterial then sets it up along with any other specular layer it
            // finds.
            findSpecularLayers(*info.layeredMaterial, found);
            if (found.empty())
                appendSpecularLayer(info, time, part);
        } else if (type == "bump") {
            appendBumpLayer(info, time, part);
        } else if (type == "absorb") {
            appendAbsorbLayer(info, time, part);
        }
    }
}

// The brush runs along the texture's x axis. The first column of the inverse is that axis carried
// back through the transform. It is not normalized: a transform that scales x by 2 gives (0.5, 0,
// 0). A transform without an inverse falls back to the plain x axis.
KWVector3<double> QVMaterialFinishLayer::linearBrushAxis(const KWMatrix44Tmpl<double>& t)
{
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(t, 0.0))
        return KWVector3<double>(1.0, 0.0, 0.0);
    return KWVector3<double>(inverse(0, 0), inverse(1, 0), inverse(2, 0));
}

// Finds the cylinder's center in the rotated and scaled frame of the transform. Taking scale and
// rotation off the left of the matrix leaves the translation as seen from inside that frame: a
// move of 4 along x with a scale of 2 and no rotation gives 2.
KWVector3<double> QVMaterialFinishLayer::cylinderPoint(const KWMatrix44Tmpl<double>& t)
{
    KWMatrix44Parameters<double> p;
    p.rotationOrder = kRotationOrderZXY;
    // If the matrix can't be decomposed, its raw translation column is used. The same fallback
    // follows for the second decomposition.
    if (!t.getTransformation(p))
        return KWVector3<double>(t(0, 3), t(1, 3), t(2, 3));
    KWMatrix44Tmpl<double> s;
    s.rightScale(p.scaleX, p.scaleY, p.scaleZ);
    const KWMatrix44Tmpl<double> c = inverseOf(s) * inverseOf(rotationOf(p)) * t;
    KWMatrix44Parameters<double> q;
    q.rotationOrder = kRotationOrderZXY;
    if (!c.getTransformation(q))
        return KWVector3<double>(c(0, 3), c(1, 3), c(2, 3));
    return KWVector3<double>(q.translationX, q.translationY, q.translationZ);
}

// Gives an angle-map layer the texture that holds its brush directions. A part without such an
// asset returns before anything is changed, so the layer keeps its model but gets no map.
void QVMaterialFinishLayer::setupSpecularAngleInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                                   SpecularMaterialLayer& layer) const
{
    const rt::PropertyList asset = QVGetSpecularAngleAsset(part);
    if (asset.isNull())
        return;
    const CMTime time = finishTime(info);
    QVTexturePlacement placement;
    // Fills both the matrix and the basis of the placement. The part's own scale goes in here, so
    // one image can be tiled differently by different parts.
    getTextureTransform(info, time, static_cast<float>(QVDescriptionDouble(part, "scale", 1.0)), placement.matrix,
                        placement.basis);
    placement.rotateSide = getShouldRotateSide(time);
    placement.triplanar = getUseTriplanarMapping(time);
    setSpecularAngleMap(info, layer, asset, placement);
    VxLayeredMaterial& material = *info.layeredMaterial;
    // Uniforms are kept per layer, so the record is looked up by this layer's ID. Values added
    // through another layer's record would not reach this one.
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layer.getID());
    material.addUniformValue(u.specularIntensityBlackLevel,
                             QVDescriptionDouble(part, "specular intensity black point", 0.0));
    material.addUniformValue(u.specularIntensityWhiteLevel,
                             QVDescriptionDouble(part, "specular intensity white point", 1.0));
    material.addUniformValue(u.specularIntensity, 1.0);
}

// Adds the intensity map of a linear brush. The amount says how far to fade it: 0 keeps the part's
// full contrast and 1 removes it.
void QVMaterialFinishLayer::setupSpecularIntensityInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                                       SpecularMaterialLayer& layer, double amount) const
{
    const rt::PropertyList asset = QVGetSpecularIntensityAsset(part);
    if (asset.isNull())
        return;
    const CMTime time = finishTime(info);
    QVTexturePlacement placement;
    getTextureTransform(info, time, static_cast<float>(QVDescriptionDouble(part, "scale", 1.0)), placement.matrix,
                        placement.basis);
    placement.rotateSide = getShouldRotateSide(time);
    placement.triplanar = getUseTriplanarMapping(time);
    setSpecularIntensityMap(info, layer, asset, placement);
    const double black = QVDescriptionDouble(part, "specular intensity black point", 0.0);
    const double white = QVDescriptionDouble(part, "specular intensity white point", 1.0);
    // The caller passes 1 minus the depth, which is negative for depths over 1. The clamp makes
    // such depths behave like 1, so a depth of 3 gives -2 and then 0.
    const double t = amount < 0.0 ? 0.0 : std::min(amount, 1.0);
    VxLayeredMaterial& material = *info.layeredMaterial;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layer.getID());
    // Fading moves the black level towards the white one. With black 0.2, white 1 and an amount of
    // 0.5 the black level becomes 0.2 + 0.8 * 0.5 = 0.6. At an amount of 1 the two levels meet.
    material.addUniformValue(u.specularIntensityBlackLevel, black + (white - black) * t);
    material.addUniformValue(u.specularIntensityWhiteLevel, white);
    material.addUniformValue(u.specularIntensity, 1.0);
}

// Works in two passes: the parts add their layers, then the specular layers present in the
// material are given the polish values, the anisotropic model and the model's own textures and
// uniforms. An isotropic model gets just the steps common to all models.
void QVMaterialFinishLayer::appendBrushedToMaterial(LayeredMaterialInfo& info, const rt::PropertyList& parts,
                                                    double glossiness, double reflectivity, double opacity,
                                                    double grooviness, std::int32_t model, bool objectWide) const
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    VxLayeredMaterial& material = *info.layeredMaterial;
    const CMTime time = finishTime(info);
    // Has to run before findSpecularLayers, or the layer these parts add would miss the setup
    // below.
    appendBrushedFinishLayers(info, time, parts);
    std::vector<SpecularMaterialLayerBase*> layers;
    findSpecularLayers(material, layers);
    const rt::PropertyList first =
        parts.isArray() && !parts.array().empty() ? parts.array().front() : rt::PropertyList();
    for (SpecularMaterialLayerBase* layer : layers) {
        attachPolish(*this, *layer, material, glossiness, reflectivity, opacity);
        layer->anisotropicModel = model;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layer->getID());
        // Grooviness runs from -1 to 1 but the uniform is stored from 0 to 1: -1 becomes 0, no
        // grooviness becomes 0.5 and 0.4 becomes 0.7.
        material.addUniformValue(u.anisotropicGrooviness, (grooviness + 1.0) * 0.5);
        // The angle map, the cylinder and the intensity map need members of the concrete specular
        // class. A layer of another class still gets the polish, model and grooviness, and for the
        // linear model its axis.
        auto* specular = dynamic_cast<SpecularMaterialLayer*>(layer);
        if (model == kAngleMap && specular) {
            setupSpecularAngleInfo(first, info, *specular);
        } else if (model == kCylindrical && specular) {
            specular->attenuationOperator = KWPtr<VxMaterialLayerOperator>(
                new SpecularMaterialLayer::RadialNoiseSpecularAttenuation(specular));
            KWMatrix44Tmpl<double> t;
            Tintwork::TextureTransformBasis basis = 0;
            getTextureTransform(info, time, 1.0f, t, basis);
            KWMatrix44Parameters<double> p;
            p.rotationOrder = kRotationOrderZXY;
            // Splits the transform so that its rotation and scale can be put together again around
            // the center found by cylinderPoint, in place of the original translation.
            t.getTransformation(p);
            const KWMatrix44Tmpl<double> r = rotationOf(p);
            KWMatrix44Tmpl<double> s;
            s.rightScale(p.scaleX, p.scaleY, p.scaleZ);
            const KWVector3<double> c = cylinderPoint(t);
            const KWMatrix44Tmpl<double> tc = KWMath::translation(c.x, c.y, c.z);
            // Leads from placed positions back to the cylinder's frame and then applies the scale.
            // The noise texture is laid out with it, so the rings stay centered when the transform
            // moves or turns.
            const KWMatrix44Tmpl<double> j = s * inverseOf(tc * r);
            KWMatrix44Tmpl<double> placement = tc * r * s;
            // For one cylinder across the whole object, the center must also go through the
            // matrices that place the object in the render. Missing matrices are replaced by
            // default ones and a missing translation by zero.
            if (objectWide) {
                specular->cylindricalPerGlyph = false;
                const KWPtr<VxCamera> camera =
                    info.renderParams ? info.renderParams->getCamera() : KWPtr<VxCamera>();
                // The camera's crop fraction scales the horizontal offset alone: at 0.5, an x
                // translation of 10 becomes 5. Without a camera the offset is used whole.
                const double f = camera ? camera->getCropFraction() : 1.0;
                const KWMatrix44Tmpl<double> m1 = info.firstMatrix ? *info.firstMatrix : KWMatrix44Tmpl<double>();
                const KWMatrix44Tmpl<double> m2 = info.secondMatrix ? *info.secondMatrix : KWMatrix44Tmpl<double>();
                const KWVector3<double> v = info.translation ? *info.translation : KWVector3<double>(0, 0, 0);
                KWMatrix44Parameters<double> p1;
                p1.rotationOrder = kRotationOrderZXY;
                // Only the rotation and the vertical translation of the first matrix are used
                // below. Its other translations and its scale are left out on purpose of the
                // formula, which takes the x and z offsets from the separate translation.
                m1.getTransformation(p1);
                // The vertical offset is split around the rotation. With no rotation the two parts
                // add up to the matrix's own y: for v.y = 3 and a translationY of 5, 3 + (5 - 3) =
                // 5.
                placement = KWMath::translation(f * v.x, v.y, v.z) * rotationOf(p1) *
                            KWMath::translation(0.0, p1.translationY - v.y, 0.0) * m2 * tc * r * s;
            } else {
                specular->cylindricalPerGlyph = true;
            }
            // The cylinder's axis stays fixed along z. The transform moves the center but doesn't
            // tilt the axis.
            addVector3(material, u.anisotropicAxis, 0.0, 0.0, 1.0);
            // The point is the translation column of the placement. In the per-glyph case rotation
            // and scale add nothing to that column, so the point is the center c itself.
            addVector3(material, u.anisotropicPoint, placement(0, 3), placement(1, 3), placement(2, 3));
            // These responses are constants that don't follow the glossiness channel. The
            // environment gets a shininess and an intensity of its own, which is why the separate
            // response is switched on between them.
            material.addUniformValue(u.shininess, 0.85);
            material.addUniformValue(u.specularIntensity, 0.98);
            specular->separateEnvResponse = true;
            material.addUniformValue(u.envShininess, 0.2);
            material.addUniformValue(u.envIntensity, 1.0);
            KWMatrix44Tmpl<double> noise;
            // Scales the noise coordinates by 48 in x and y, after j has brought a position into
            // the cylinder's frame. The order of the product matters: reversed, the factor would
            // also stretch the offset of the center.
            noise(0, 0) = 48.0;
            noise(1, 1) = 48.0;
            noise = noise * j;
            auto& record = const_cast<VxMaterialLayerUniform&>(u);
            // The shared transform belongs to the owning material and not to this layer. A layer
            // without an owner, or an owner without that channel, passes null.
            QVLayeredMaterial* owner = getOwningMaterial();
            auto* shared = owner ? dynamic_cast<QVChannelMaterialMapTransform*>(owner->getRootChannel()->getChildWithID(
                                       MaterialTextureTransformer::kSharedTransformID))
                                 : nullptr;
            // Depth sets the strength of the noise: 0.5 gives 0.8. The layer's own transform and
            // the shared one are both handed over along with the matrix.
            Add1DNoiseToMaterial(&material, getMapTransform(), shared,
                                 static_cast<float>(getBumpDepth(time)) * 1.6f, record.extraTextureMap,
                                 record.extraTextureMapMatrix, noise, basis);
        } else if (model == kLinear) {
            // A linear brush needs a direction and not a center, so only the axis is taken from
            // the transform.
            KWMatrix44Tmpl<double> t;
            Tintwork::TextureTransformBasis basis = 0;
            getTextureTransform(info, time, 1.0f, t, basis);
            const KWVector3<double> axis = linearBrushAxis(t);
            addVector3(material, u.anisotropicAxis, axis.x, axis.y, axis.z);
            // Passes the inverse of depth as the fade amount, so a deep brush shows the intensity
            // map fully and a depth of 0 flattens it.
            if (specular)
                setupSpecularIntensityInfo(first, info, *specular, 1.0 - getBumpDepth(time));
        }
    }
}

// --- The hand-made specular kind, the inspector and older files ------------------------------

namespace {

QVChannelFolder* finishAnisotropicFolder(const QVMaterialFinishLayer& layer)
{
    return dynamic_cast<QVChannelFolder*>(layer.getChildWithID(QVMaterialFinishLayer::kAnisotropicFolderID));
}

// The channels in the anisotropic folder are children of the folder, so the code below reaches
// them through this helper. A missing folder gives null, the same as a missing channel.
QVChannelBase* finishInFolder(const QVMaterialFinishLayer& layer, std::uint32_t id)
{
    QVChannelFolder* folder = finishAnisotropicFolder(layer);
    return folder ? folder->getChildWithID(id) : nullptr;
}

} // namespace

// Makes the channels of the specular kind that the layer lacks, the deprecated ones included, so
// that values from older files have a place to go.
void QVMaterialFinishLayer::makeSpecularChannels()
{
    const std::initializer_list<std::uint32_t> ids = {
        kSpecularBrightnessID,   kIntensitySelectionDeprecatedID, kIntensityImageDeprecatedID, kIntensityImageID,
        kSpecularShininessID,    kShininessSelectionDeprecatedID, kShininessImageDeprecatedID, kShininessImageID,
        kMetallicTypeID,         kMetallicID,                     kMetallicColorID,            kMetallicImageID,
        kAnisotropicFolderID,    kGroovinessDeprecatedID};
    for (std::uint32_t id : ids)
        makeChannelForID(id);
    // makeChannelForID returns early when the folder exists, without looking inside it. This call
    // adds whatever channels such a folder still lacks.
    if (QVChannelFolder* folder = finishAnisotropicFolder(*this))
        makeAnisotropicChannels(*folder);
}

// Fills the folder rather than the layer: the channels get the folder as their parent. Each is
// built just when its ID is missing, so channels that are already there keep their values.
void QVMaterialFinishLayer::makeAnisotropicChannels(QVChannelFolder& folder)
{
    auto make = [&](std::uint32_t id, auto build) {
        if (!folder.getChildWithID(id))
            build();
    };
    make(kAnisotropicSelectionID, [&] {
        new QVChannelEnum(0, QVLocalizedString("Material Anisotropic Selection Enum"),
                          QVLocalizedString("Material Anisotropic Selection"), &folder, kAnisotropicSelectionID, 0);
    });
    make(kAnisotropicSourceID, [&] {
        new QVChannelEnum(0, QVLocalizedString("Material Anisotropic Transform Source Enum"),
                          QVLocalizedString("Material Anisotropic Transform Source Label"), &folder,
                          kAnisotropicSourceID, 0);
    });
    make(kAnisotropicModeID, [&] {
        new QVChannelEnum(0, QVLocalizedString("Material Anisotropic Transform Mode Enum"),
                          QVLocalizedString("Material Anisotropic Mode Label"), &folder, kAnisotropicModeID, 0);
    });
    make(kAnisotropicAngleImageID, [&] {
        auto* map = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                  QVLocalizedString("Material Specular Anisotropic Angle Image"),
                                                  &folder, kAnisotropicAngleImageID, 0);
        // The angle map has no levels (clearing the mark the levels are
        // shown by).
        map->setEnableWhiteBlackLevels(false);
        map->getWrapMode().setValue(kCMTimeZero, 1.0);
        map->getWrapMode().setDefaultValue(1.0);
        map->getInvert().setFlag(0x2);
        map->setParameterCtlrClassName("QVMaterialTextureTransformsController");
        map->resetFoldFlag(0xF);
        // Saved last, so that the wrap mode and the other settings above are part of the default.
        map->saveStateAsDefault();
    });
    make(kAnisotropicPositionID, [&] {
        new QVChannelPosition3D(QVLocalizedString("Material Anisotropic Position"), &folder, kAnisotropicPositionID,
                                0);
    });
    make(kAnisotropicOrientationID, [&] {
        new QVChannelRotation3D(QVLocalizedString("Material Anisotropic Orientation"), &folder,
                                kAnisotropicOrientationID, 0);
    });
    make(kGroovinessID, [&] {
        auto* c = new QVChannelPercent(0.75, QVLocalizedString("Material Anisotropic Grooviness"), &folder,
                                       kGroovinessID, 0);
        c->setDefaultValue(0.0);
        // A percent channel widened to negative values, since the sign of grooviness carries
        // meaning. appendBrushedToMaterial counts on this range when it maps the value to 0 to 1.
        c->setMin(-1.0);
        c->setMax(1.0);
        c->setSliderMin(-1.0);
        c->setSliderMax(1.0);
        c->setCoarseStep(0.1);
        c->setFineStep(0.01);
    });
}

// The table behind the inspector: which channels belong to which kind. hideAllParameters,
// showParametersForType and usesChannel all read it, so a new channel has to be entered here to be
// shown and counted as used. Channels that don't exist are left out, so the result holds no nulls,
// and an unknown kind gives an empty list.
std::vector<QVChannelBase*> QVMaterialFinishLayer::getFinishChannels(std::int32_t kind) const
{
    std::vector<QVChannelBase*> out;
    auto own = [&](std::uint32_t id) {
        if (QVChannelBase* c = getChildWithID(id))
            out.push_back(c);
    };
    auto inFolder = [&](std::uint32_t id) {
        if (QVChannelBase* c = finishInFolder(*this, id))
            out.push_back(c);
    };
    switch (kind) {
    case kPolish:
        own(kGlossinessID);
        own(kReflectivityID);
        break;
    case kEnamel:
        own(kGlossinessID);
        own(kHighlightColorID);
        own(kReflectivityID);
        break;
    case kBrushed:
        own(kGlossinessID);
        own(kReflectivityID);
        inFolder(kGroovinessID);
        own(kMapTransformID);
        own(kBumpDepthID);
        own(kInvertBumpID);
        break;
    case kTextured:
        own(kBumpDepthID);
        own(kInvertBumpID);
        own(kGlossinessID);
        own(kReflectivityID);
        own(kMapTransformID);
        break;
    case kSpecular:
        for (std::uint32_t id : {kSpecularBrightnessID, kIntensityImageID, kSpecularShininessID, kShininessImageID,
                                 kMetallicTypeID, kMetallicID, kMetallicColorID, kMetallicImageID,
                                 kAnisotropicFolderID})
            own(id);
        // The folder's children are listed along with the folder itself, because usesChannel
        // compares pointers and would not find a child through its parent.
        for (std::uint32_t id : {kAnisotropicSelectionID, kAnisotropicSourceID, kAnisotropicModeID,
                                 kAnisotropicAngleImageID, kAnisotropicPositionID, kAnisotropicOrientationID,
                                 kGroovinessID})
            inFolder(id);
        break;
    default:
        break;
    }
    return out;
}

// Runs on each parameter change but acts just when the type is a new one. Everything is hidden
// before the new kind is shown, because the kinds share channels: glossiness belongs to four of
// them, and hiding last would take it away again.
void QVMaterialFinishLayer::layerUIParameterChanged()
{
    const std::int32_t type = getFinishType();
    if (type == _lastShownType)
        return;
    _lastShownType = type;
    hideAllParameters();
    showParametersForType(type);
}

// Counts through the kinds by number, so they have to stay consecutive from kPolish to kSpecular.
// A kind added outside that range would leave its channels visible.
void QVMaterialFinishLayer::hideAllParameters()
{
    for (std::int32_t kind = kPolish; kind <= kSpecular; ++kind)
        for (QVChannelBase* c : getFinishChannels(kind))
            showHideParam(c, false);
    showHideParam(getChildWithID(kMapTransformID), false);
}

void QVMaterialFinishLayer::showParametersForType(std::int32_t type)
{
    for (QVChannelBase* c : getFinishChannels(type))
        showHideParam(c, true);
}

// Answers for the current type alone: the highlight color is used by an enamel finish and not by a
// polished one, even though the channel exists in both. Null gives false.
bool QVMaterialFinishLayer::usesChannel(const QVChannelBase* channel) const
{
    const std::vector<QVChannelBase*> used = getFinishChannels(getFinishType());
    return channel && std::find(used.begin(), used.end(), channel) != used.end();
}

// The part is ignored, so one glossiness channel governs every part of the finish.
double QVMaterialFinishLayer::getSpecularShininess(const rt::PropertyList&, const CMTime& time) const
{
    return getGlossiness(time);
}

double QVMaterialFinishLayer::getSpecularIntensity(const rt::PropertyList&, const CMTime& time) const
{
    // The kinds whose channel lists hold the bump depth (usesChannel's
    // answer, without building the list for every part of every glyph).
    const std::int32_t type = getFinishType();
    const bool shown = (type == kBrushed || type == kTextured) && getChildWithID(kBumpDepthID);
    // Depth lowers the intensity below 1 but doesn't raise it above: 0.3 stays 0.3, and 2.5 gives
    // 1. A layer without the depth channel uses 1.
    return shown ? std::min(getBumpDepth(time), 1.0) : 1.0;
}

// --- Type names, the HUD and the placements -------------------------------------------------

KWString QVMaterialFinishLayer::getLayerTypes() const
{
    // The lock covers the test, the filling and the copy that is returned, so two threads can't
    // build the list at once or read it half written.
    std::lock_guard<KWSpinLock> hold(_typeNamesLock);
    // The list is built on first use and then kept. If no descriptions are found it stays empty,
    // and the next call tries again.
    if (_typeNames.empty()) {
        const rt::PropertyList finishes = QVGetFinishLayerDescriptions();
        std::string joined;
        if (finishes.isArray())
            for (const rt::PropertyList& d : finishes.array()) {
                if (!joined.empty())
                    joined += ";";
                // The names follow the order of the description array, which is also the order
                // getFinishDescription indexes with the type, so an entry's position equals its
                // type number.
                joined += QVLocalizedString(KWString(QVDescriptionString(d, "ui name"))).toUTF8();
            }
        _typeNames = KWString(joined);
    }
    return _typeNames;
}

KWString QVMaterialFinishLayer::getLayerSubTypes() const
{
    // The subtypes depend on the current type, so this list is joined anew on each call and not
    // cached like the type names.
    const std::int32_t type = getFinishType();
    if (type != kBrushed && type != kTextured)
        return {};
    const rt::PropertyList subtypes = getFinishDescription().valueForKey("subtypes");
    std::string joined;
    if (subtypes.isArray())
        for (const rt::PropertyList& d : subtypes.array()) {
            if (!joined.empty())
                joined += ";";
            joined += QVLocalizedString(KWString(QVDescriptionString(d, "ui name"))).toUTF8();
        }
    return KWString(joined);
}

// The images are fixed lists, while the subtype titles come from the descriptions. Adding or
// reordering subtypes there calls for the same change here to keep pictures and titles paired.
KWString QVMaterialFinishLayer::getLayerSubTypeImageNames() const
{
    switch (getFinishType()) {
    case kBrushed:
        return KWString("Brushed_Linear;Brushed_Circular;Brushed_Overlapping_Circular;Brushed_Swirls");
    case kTextured:
        return KWString("Combed;Cracked;Eggshell;Knockdown;Latex;Orange_Peel;Sand_Plaster;Scraped;Stucco;"
                        "Thick_plaster;Venetian_Plaster");
    default:
        return {};
    }
}

// Offers the color that matters for the current finish. A specular finish has one when its
// metallic type is 1, the plain color; for other metallic types, and for polish, brushed and
// textured, there is none.
QVChannelBase* QVMaterialFinishLayer::getColorChannelForHUD() const
{
    switch (getFinishType()) {
    case kSpecular:
        return finishValue(getChildWithID(kMetallicTypeID), kCMTimeZero, 0.0) == 1.0 ? getChildWithID(kMetallicColorID)
                                                                                        : nullptr;
    case kEnamel:
        return getChildWithID(kHighlightColorID);
    default:
        return nullptr;
    }
}

void QVMaterialFinishLayer::enableDisableEnvironmentDependentChannels(bool on)
{
    // The second component of each two-component scale is the environment's.
    for (std::uint32_t id : {kSpecularBrightnessID, kSpecularShininessID})
        if (auto* scale = dynamic_cast<QVChannelFolder*>(getChildWithID(id)))
            if (scale->getNumberOfChildren() > 1)
                scale->getChild(1)->enable(on, false);
}

bool QVMaterialFinishLayer::isAnySharedTransformEnabled() const
{
    // A transform source other than 0 means that the map doesn't use its own local transform. A
    // missing map counts as not shared.
    auto sourceOf = [](const QVChannelMaterialLayerMap* map) {
        return map && map->getTransform().getTransformSource().getValueAsDouble(kCMTimeZero) != 0.0;
    };
    switch (getFinishType()) {
    // These two kinds place their textures with the layer's own map transform, which the compound
    // layer already knows how to check.
    case kBrushed:
    case kTextured:
        return QVMaterialCompoundLayer::isAnySharedTransformEnabled();
    case kSpecular:
        if (specularIntensitySelection())
            return sourceOf(specularIntensityImageChannel());
        if (specularShininessSelection())
            return sourceOf(specularShininessImageChannel());
        if (specularMetallicSelection() == 2)
            return sourceOf(specularMetallicImageChannel());
        if (isAnisotropyEnabled() && anisotropicGeometrySelection() == 2)
            return sourceOf(anisotropicAngleImageChannel());
        return false;
    default:
        return false;
    }
}

// Visits the layer's own transform and those of the four current maps, whatever the type, so a
// kind that is switched to later is already up to date. Channels that are missing are skipped.
void QVMaterialFinishLayer::updateLocalTransformVisibility()
{
    if (QVChannelMaterialMapTransform* own = getMapTransform())
        own->updateLocalTransformChannelsVisibility();
    for (QVChannelMaterialLayerMap* map : {specularIntensityImageChannel(), specularShininessImageChannel(),
                                           specularMetallicImageChannel(), anisotropicAngleImageChannel()})
        if (map)
            map->getTransform().updateLocalTransformChannelsVisibility();
}

// Makes the present placement the one a reset returns to, for the same transforms as above and
// again regardless of the type.
void QVMaterialFinishLayer::setTransformValuesAsDefaults()
{
    if (QVChannelMaterialMapTransform* own = getMapTransform())
        own->setCurrentTransformValuesAsDefault();
    for (QVChannelMaterialLayerMap* map : {specularIntensityImageChannel(), specularShininessImageChannel(),
                                           specularMetallicImageChannel(), anisotropicAngleImageChannel()})
        if (map)
            map->getTransform().setCurrentTransformValuesAsDefault();
}

// The deprecated maps are asked too, so an image that only an older channel refers to is still
// reported. IDs are appended to the caller's list without clearing it or removing duplicates.
void QVMaterialFinishLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    auto* olderIntensity = dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kIntensityImageDeprecatedID));
    auto* olderShininess = dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kShininessImageDeprecatedID));
    for (QVChannelMaterialLayerMap* map : {olderIntensity, olderShininess, specularIntensityImageChannel(),
                                           specularShininessImageChannel(), anisotropicAngleImageChannel(),
                                           specularMetallicImageChannel()})
        if (map)
            ids.push_back(map->getImage().getObjectID());
}

// Pairs a map with the pop-up that decides whether the map is used. The intensity and shininess
// maps are left out because their enabled state plays that part and they have no such pop-up.
void QVMaterialFinishLayer::getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const
{
    if (QVChannelMaterialLayerMap* angle = anisotropicAngleImageChannel())
        list.push_back(MakeQVFillSelectionPair(angle, finishInFolder(*this, kAnisotropicSelectionID)));
    if (QVChannelMaterialLayerMap* metallic = specularMetallicImageChannel())
        list.push_back(MakeQVFillSelectionPair(metallic, getChildWithID(kMetallicTypeID)));
}

// The folder takes the layer's name and ID, which ties it to this layer. It has no parent yet, and
// the caller receives it as a bare pointer.
QVMaterialLayerSequenceFolder* QVMaterialFinishLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialFinishLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

// Brings values from older channels into their current ones. A deprecated channel counts as in use
// while its hidden bit is clear. After conversion it is marked with 0xA, which includes that bit,
// so a second run passes over it and doesn't overwrite later edits.
void QVMaterialFinishLayer::convertDeprecatedChannels()
{
    constexpr std::uint64_t kHidden = 0x2;
    constexpr std::uint64_t kDeprecated = 0xA;
    // Reflectivity is shown and opacity hidden on each run, whatever flags the file gave them.
    if (QVChannelBase* reflectivity = getChildWithID(kReflectivityID))
        reflectivity->resetFlag(kHidden);
    if (QVChannelBase* opacity = getChildWithID(kOpacityID))
        opacity->setFlag(kHidden);
    auto inUse = [&](QVChannelBase* c) { return c && !c->testFlag(kHidden); };

    QVChannelBase* oldGrooviness = getChildWithID(kGroovinessDeprecatedID);
    if (inUse(oldGrooviness)) {
        // The target may be missing in an older layer. Making the folder also makes the grooviness
        // channel inside it.
        makeChannelForID(kAnisotropicFolderID);
        if (QVChannelBase* grooviness = finishInFolder(*this, kGroovinessID))
            grooviness->assign(oldGrooviness);
        oldGrooviness->setFlag(kDeprecated);
        oldGrooviness->resetFlag(kInspectorHiddenFlag);
    }
    // The maps first, then the selections, so that an older project's
    // switch decides whether the converted map is on.
    const std::pair<std::uint32_t, std::uint32_t> maps[] = {{kIntensityImageDeprecatedID, kIntensityImageID},
                                                            {kShininessImageDeprecatedID, kShininessImageID}};
    for (const auto& [from, to] : maps) {
        QVChannelBase* old = getChildWithID(from);
        if (!inUse(old))
            continue;
        makeChannelForID(to);
        if (auto* map = dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(to))) {
            map->assign(old);
            // Turned off until the selection loop below decides. A converted map whose selection
            // isn't in use therefore stays off.
            map->disable(false);
            // Comes after assign, so that deprecated flags taken over from the old map can't leave
            // the new one hidden. The mask contains the 0xA bits.
            map->resetFlag(0x40000A);
        }
        old->setFlag(kDeprecated);
    }
    const std::pair<std::uint32_t, std::uint32_t> selections[] = {{kIntensitySelectionDeprecatedID, kIntensityImageID},
                                                                  {kShininessSelectionDeprecatedID, kShininessImageID}};
    for (const auto& [from, to] : selections) {
        auto* old = dynamic_cast<QVChannel*>(getChildWithID(from));
        if (!inUse(old))
            continue;
        makeChannelForID(to);
        if (QVChannelBase* map = getChildWithID(to)) {
            // The old on/off value becomes the map's enabled state, which
            // specularIntensitySelection and specularShininessSelection read: 1 turns the map on
            // and 0 turns it off.
            map->enable(old->getValueAsDouble(kCMTimeZero) != 0.0, false);
            map->resetFlag(kInspectorHiddenFlag);
        }
        old->setFlag(kDeprecated);
    }
}

bool QVMaterialFinishLayer::parseEnd(KWSerializerReadStream& stream)
{
    // The base class finishes its own reading first, so the conversion sees the channels in their
    // final state. Its result is returned unchanged; the conversion can't make the read fail.
    const bool result = QVMaterialCompoundLayer::parseEnd(stream);
    convertDeprecatedChannels();
    return result;
}

void QVMaterialFinishLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    for (QVChannelMaterialLayerMap* map : {specularIntensityImageChannel(), specularShininessImageChannel(),
                                           specularMetallicImageChannel(), anisotropicAngleImageChannel()})
        if (map)
            map->setImageChannelOffsetChannel(material);
}

// The folder must be enabled and must hold the selection channel. The value of that selection
// isn't looked at here; anisotropicGeometrySelection gives it.
bool QVMaterialFinishLayer::isAnisotropyEnabled() const
{
    QVChannelFolder* folder = finishAnisotropicFolder(*this);
    return folder && folder->isEnabled(true, true) && finishInFolder(*this, kAnisotropicSelectionID);
}
// The accessors from here on look their channel up on each call and keep no pointer, so they stay
// right after a channel is made or replaced. Where the channel, its folder or the expected type is
// missing they return null.
QVChannelBase* QVMaterialFinishLayer::specularMetallicChannel() const { return getChildWithID(kMetallicID); }
QVChannelBase* QVMaterialFinishLayer::anisotropicTransformModeChannel() const
{
    return finishInFolder(*this, kAnisotropicModeID);
}
QVChannelBase* QVMaterialFinishLayer::anisotropicTransformSourceChannel() const
{
    return finishInFolder(*this, kAnisotropicSourceID);
}
QVChannelMaterialLayerMap* QVMaterialFinishLayer::anisotropicAngleImageChannel() const
{
    return dynamic_cast<QVChannelMaterialLayerMap*>(finishInFolder(*this, kAnisotropicAngleImageID));
}
QVChannelBase* QVMaterialFinishLayer::anisotropicPositionChannel() const
{
    return finishInFolder(*this, kAnisotropicPositionID);
}
QVChannelBase* QVMaterialFinishLayer::anisotropicOrientationChannel() const
{
    return finishInFolder(*this, kAnisotropicOrientationID);
}
QVChannelBase* QVMaterialFinishLayer::anisotropicGroovinessChannel() const
{
    return finishInFolder(*this, kGroovinessID);
}
QVChannelBase* QVMaterialFinishLayer::anisotropicChannel() const { return finishAnisotropicFolder(*this); }
QVChannelBase* QVMaterialFinishLayer::brightnessChannel() const { return getChildWithID(kSpecularBrightnessID); }
QVChannelBase* QVMaterialFinishLayer::shininessChannel() const { return getChildWithID(kSpecularShininessID); }
QVChannelMaterialLayerMap* QVMaterialFinishLayer::specularIntensityImageChannel() const
{
    return dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kIntensityImageID));
}
QVChannelMaterialLayerMap* QVMaterialFinishLayer::specularShininessImageChannel() const
{
    return dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kShininessImageID));
}
QVChannelMaterialLayerMap* QVMaterialFinishLayer::specularMetallicImageChannel() const
{
    return dynamic_cast<QVChannelMaterialLayerMap*>(getChildWithID(kMetallicImageID));
}
QVChannelBase* QVMaterialFinishLayer::specularMetallicColorChannel() const { return getChildWithID(kMetallicColorID); }
// Looks on the material that owns the layer, since several layers may share this transform. A
// layer that isn't in a material yet gets null.
QVChannelBase* QVMaterialFinishLayer::sharedTransformChannel() const
{
    QVLayeredMaterial* material = getOwningMaterial();
    return material && material->getRootChannel()
               ? material->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID)
               : nullptr;
}
QVChannelFolder* QVMaterialFinishLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialFinishLayer::objectManipulator() const { return getObjectManipulator(); }
QVChannelBase* QVMaterialFinishLayer::specularIntensityImageDeprecatedChannel() const
{
    return getChildWithID(kIntensityImageDeprecatedID);
}
QVChannelBase* QVMaterialFinishLayer::specularShininessImageDeprecatedChannel() const
{
    return getChildWithID(kShininessImageDeprecatedID);
}
double QVMaterialFinishLayer::anisotropicGrooviness(const CMTime& time) const { return getGrooviness(time); }
void QVMaterialFinishLayer::anisotropicPosition(const CMTime& time, KWVector3<double>* position) const
{
    // A missing channel gives the origin, and a null output pointer is accepted and left alone.
    auto* p = dynamic_cast<QVChannelPosition3D*>(anisotropicPositionChannel());
    if (!position)
        return;
    *position = {0.0, 0.0, 0.0};
    if (p) {
        position->x = p->getX().getValueAsDouble(time);
        position->y = p->getY().getValueAsDouble(time);
        position->z = p->getZ().getValueAsDouble(time);
    }
}
void QVMaterialFinishLayer::anisotropicOrientation(const CMTime& time, double* angle) const
{
    auto* r = dynamic_cast<QVChannelRotation3D*>(anisotropicOrientationChannel());
    // Of the three Euler angles just z is reported, the turn within the surface's plane. Without
    // the channel the angle is 0.
    if (angle)
        *angle = r ? r->getValueAsEulerAngles(time).z : 0.0;
}
// Rounded like the finish type, with 0 for a missing channel. A value of 2 selects the angle
// image, as isAnySharedTransformEnabled shows.
int QVMaterialFinishLayer::anisotropicGeometrySelection() const
{
    return static_cast<int>(std::llround(finishValue(finishInFolder(*this, kAnisotropicSelectionID), kCMTimeZero, 0.0)));
}
// Gives 1 or 0 from the map's enabled state, which took over from the deprecated selection
// channel. Code that wants to switch the map has to enable or disable it.
int QVMaterialFinishLayer::specularIntensitySelection() const
{
    QVChannelBase* map = getChildWithID(kIntensityImageID);
    return map && map->isEnabled() ? 1 : 0;
}
int QVMaterialFinishLayer::specularShininessSelection() const
{
    QVChannelBase* map = getChildWithID(kShininessImageID);
    return map && map->isEnabled() ? 1 : 0;
}
// A value of 1 stands for the metallic color and 2 for the metallic image, as
// getColorChannelForHUD and isAnySharedTransformEnabled use them. A missing channel gives 0, which
// is neither.
int QVMaterialFinishLayer::specularMetallicSelection() const
{
    return static_cast<int>(std::llround(finishValue(getChildWithID(kMetallicTypeID), kCMTimeZero, 0.0)));
}
// The finish gives no single intensity or shininess: the specular appender
// reads its brightness and shininess scales (both components) itself.
double QVMaterialFinishLayer::specularIntensity(const CMTime&) const { return 0.0; }
double QVMaterialFinishLayer::specularShininess(const CMTime&) const { return 0.0; }
// The fallback of 0 equals the channel's starting value, so a layer without the channel is not
// metallic.
double QVMaterialFinishLayer::specularMetallic(const CMTime& time) const
{
    return finishValue(getChildWithID(kMetallicID), time, 0.0);
}
