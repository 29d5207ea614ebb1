/*
 * Turns a description, a property list of parts, into renderer layers added to the layered
 * material being built. The sub-type channel selects the description, appendLayers sends each part
 * by its type to an append method, and that method gathers values from the part and from the
 * class's hooks before calling a create method. The map transform places the textures, and
 * acquireTexture shares their tokens under a lock. A separate path serves file reading: it makes
 * channels as their IDs turn up and finally moves retired placement values into the map transform.
 */
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxSolidUtils.h>
#include <Vantrix/VxTextureImageSource.h>
#include <Vantrix/VxTextureFactory.h>
#include <Vantrix/VxTextureStore.h>
#include <Vantrix/VxTextureStoreToken.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWSpinLock.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <rasterine/GLConstants.h>

namespace {

// Does two jobs: it hides the retired channels when they are made, and its absence on the retired
// scale tells convertRetiredPlacement that there are values to move.
constexpr std::uint64_t kHiddenFlag = 0x2;
// Set on the map transform's offset once retired placement values have been moved into it.
constexpr std::uint64_t kPositionMovedFlag = 0x1000;

CMTime compoundTime(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    // Without render parameters the channels are read at time zero, so building a material still
    // works outside a render.
    return info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
}

KWColorSpaceHandle compoundWorkingSpace(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (info.renderParams && info.renderParams->getWorkingColorSpace())
        return info.renderParams->getWorkingColorSpace();
    return KWColorSpaceCache::sRGB();
}

// Turns a null material into an exception at the start of a build step, so the code after it can
// use a plain reference.
VxLayeredMaterial& compoundMaterial(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    return *info.layeredMaterial;
}

double compoundValue(const QVChannelBase* channel, const CMTime& time, double fallback, double arg = 0.0)
{
    // A null channel and one that is not a QVChannel both fail the cast and give the fallback, so
    // callers can pass a hook's result without checking it.
    auto* c = dynamic_cast<const QVChannel*>(channel);
    return c ? c->getValueAsDouble(time, arg) : fallback;
}

/// White in the working colour space.
void compoundWhite(const QVMaterialLayerBase::LayeredMaterialInfo& info, double out[4])
{
    const KWColor white(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    white.getRGBA(compoundWorkingSpace(info), r, g, b, a);
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

/// The sampler's attributes, marked as set.
SamplerAttributes& compoundAttributes(VxLayeredMaterial& material, const Tintwork::Sampler& sampler)
{
    // The result refers to the material's own record, so callers change it in place. Each call
    // marks the attributes as set, so call this only for a sampler that is really in use.
    VxMaterialSamplerInfo* info = material.obtainSamplerInfo(sampler.get());
    if (!info)
        throw KWNullPointerException();
    info->hasAttributes = true;
    return info->attributes;
}

// Names must match exactly, including case and spaces. Any other string, an empty one included,
// falls through to OverDiffuseColor.
std::int32_t compoundBlendMode(const std::string& name)
{
    using Op = DiffuseMaterialLayer::ColorOperator;
    if (name == "multiply")
        return static_cast<std::int32_t>(Op::MultiplyDiffuseColor);
    if (name == "simple multiply")
        return static_cast<std::int32_t>(Op::SimpleMultiplyDiffuseColor);
    if (name == "over white multiply")
        return static_cast<std::int32_t>(Op::OverWhiteMultiplyDiffuseColor);
    if (name == "over black screen")
        return static_cast<std::int32_t>(Op::OverBlackScreenDiffuseColor);
    return static_cast<std::int32_t>(Op::OverDiffuseColor);
}

} // namespace

void showHideParam(QVChannelBase* channel, bool show)
{
    if (!channel)
        return;
    if (show)
        channel->resetFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
    else
        channel->setFlag(QVMaterialCompoundLayer::kInspectorHiddenFlag);
}

// The constructors make no compound channels themselves. Until makeCompoundChannels or file
// reading has run, a new layer has no map transform, which is why the methods below check
// getMapTransform for null.
QVMaterialCompoundLayer::QVMaterialCompoundLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
}

QVMaterialCompoundLayer::QVMaterialCompoundLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                 std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerBase(factory, name, parent, id, flags)
{
}

QVMaterialCompoundLayer::QVMaterialCompoundLayer(const QVMaterialCompoundLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
}

QVMaterialCompoundLayer::~QVMaterialCompoundLayer() = default;

void QVMaterialCompoundLayer::makeCompoundChannels()
{
    // IDs that already have a child are skipped by makeChannelForID, so this can run again, or
    // after a file was read, without making duplicates.
    for (std::uint32_t id : {kRetiredScaleID, kRetiredTranslateID, kRetiredRotateID, kRetiredPlacementID,
                             kMapTransformID})
        makeChannelForID(id);
}

// Returns true if a channel with this ID exists afterwards, whether it was made now or was there
// before, and false for an ID this class does not make. The layer type and sub-type IDs have no
// case here, so they give false unless the child already exists.
bool QVMaterialCompoundLayer::makeChannelForID(std::uint32_t id)
{
    if (getChildWithID(id))
        return true;
    switch (id) {
    case kRetiredScaleID:
        // The new channel is not stored in a variable: it is given this folder as its parent and
        // is found later through getChildWithID. The retired channels start hidden, and
        // convertRetiredPlacement depends on that.
        new QVChannelScale(QVLocalizedString("Material Compound Scale"), this, kRetiredScaleID, kHiddenFlag, 2);
        return true;
    case kRetiredTranslateID:
        new QVChannelPosition(QVLocalizedString("Material Compound Translate"), this, kRetiredTranslateID,
                              kHiddenFlag, 2);
        return true;
    case kRetiredRotateID:
        new QVChannelAngle(QVLocalizedString("Material Compound Rotate"), this, kRetiredRotateID, kHiddenFlag);
        return true;
    case kRetiredPlacementID:
        new QVChannelEnum(0, QVLocalizedString("Channel Image Placement Mode Enum"),
                          QVLocalizedString("Channel Image Placement Mode Label"), this, kRetiredPlacementID,
                          kHiddenFlag);
        return true;
    case kMapTransformID:
        new QVChannelMaterialMapTransform(QVLocalizedString("Channel Map Transform Label"), this, kMapTransformID, 0,
                                          0);
        return true;
    default:
        return false;
    }
}

bool QVMaterialCompoundLayer::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t id = 0;
    // The channel has to exist before the base class handles its element, so that a child with
    // this ID is there to be found. Only parameter elements with a readable ID count, and an ID
    // unknown to makeChannelForID is left to the base class.
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter &&
        stream.getAttributeAsUInt32(element, kQVParameterID, id) && !getChildWithID(id))
        makeChannelForID(id);
    return QVMaterialLayerBase::parseElement(stream, element);
}

QVChannelMaterialMapTransform* QVMaterialCompoundLayer::getMapTransform() const
{
    // Looked up by ID on each call instead of being cached, so no pointer can go stale when
    // children are copied or made during reading. Null means that the child is absent or has
    // another type.
    return dynamic_cast<QVChannelMaterialMapTransform*>(getChildWithID(kMapTransformID));
}

QVChannelEnum* QVMaterialCompoundLayer::getLayerTypeChannel() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kLayerTypeID));
}

QVChannelEnum* QVMaterialCompoundLayer::getSubTypeChannel() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kSubTypeID));
}

bool QVMaterialCompoundLayer::isAnySharedTransformEnabled() const
{
    QVChannelMaterialMapTransform* own = getMapTransform();
    // A transform hidden for now counts as not shared, whatever its source says. The source is
    // read at time zero, so keys later in the timeline do not change the answer; any value other
    // than 0 means shared.
    return own && !own->testFlag(kQVChannelFlagHiddenForNow) &&
           own->getTransformSource().getValueAsInt(kCMTimeZero) != 0;
}

void QVMaterialCompoundLayer::updateLocalTransformVisibility()
{
    if (QVChannelMaterialMapTransform* own = getMapTransform())
        own->updateLocalTransformChannelsVisibility();
}

void QVMaterialCompoundLayer::setTransformValuesAsDefaults()
{
    if (QVChannelMaterialMapTransform* own = getMapTransform())
        own->setCurrentTransformValuesAsDefault();
}

QVLayeredMaterial* QVMaterialCompoundLayer::getOwningMaterial() const
{
    // Null when the layer has no owner or its owner is not a layered material. Callers here pass
    // that null on to MaterialTextureTransformer.
    return dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
}

// --- Build entry -----------------------------------------------------------------

void QVMaterialCompoundLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    // The time is worked out once and passed down, so the sub-type choice and the parts' values
    // all belong to the same moment.
    const CMTime time = compoundTime(info);
    appendLayers(info, time, getCurrentLayers(time));
}

void QVMaterialCompoundLayer::appendLayers(LayeredMaterialInfo& info, const CMTime& time,
                                           const rt::PropertyList& parts) const
{
    // A list that is not an array adds no layers and is not treated as an error.
    if (!parts.isArray())
        return;
    // Parts are handled in array order, which sets the order of the appended layers; a bump part
    // can still ask to be inserted lower. A part with an unknown type is skipped and the rest go
    // on.
    for (const rt::PropertyList& part : parts.array()) {
        const std::string type = QVDescriptionString(part, "type");
        if (type == "diffuse")
            appendDiffuseLayer(info, time, part);
        else if (type == "specular")
            appendSpecularLayer(info, time, part);
        else if (type == "bump")
            appendBumpLayer(info, time, part);
        else if (type == "absorb")
            appendAbsorbLayer(info, time, part);
    }
}

// Picks one description by tag or by position. With tags 10, 20 and 30, the value 20 by tag gives
// the second entry, and the value 1 by position gives the same one. By position the value 20 is
// out of range and gives an empty list. If two entries share a tag, the first wins.
rt::PropertyList QVMaterialCompoundLayer::selectDescription(const rt::PropertyList& descriptions,
                                                            std::int64_t value, bool byTag)
{
    if (!descriptions.isArray())
        return {};
    const rt::PropertyList::Array& list = descriptions.array();
    if (byTag) {
        for (const rt::PropertyList& d : list)
            if (QVDescriptionHas(d, "tag") && QVDescriptionInt(d, "tag", 0) == value)
                return d;
        return {};
    }
    // The negative test must precede the cast to size_t, where -1 would become a huge index.
    if (value < 0 || value >= static_cast<std::int64_t>(list.size()))
        return {};
    return list[static_cast<std::size_t>(value)];
}

rt::PropertyList QVMaterialCompoundLayer::getCurrentLayers(const CMTime& time) const
{
    const QVChannelEnum* subtype = getSubTypeChannel();
    // The enum is read as a double and rounded to the nearest whole number, so 1.6 selects 2.
    // Without a sub-type channel the value is 0 and the search goes by position, which gives the
    // first description.
    const std::int64_t value =
        subtype ? static_cast<std::int64_t>(std::llround(subtype->getValueAsDouble(time))) : 0;
    const rt::PropertyList description =
        selectDescription(getLayerDescriptions(time), value, subtype && subtype->hasTags());
    return description.valueForKey("layers");
}

rt::PropertyList QVMaterialCompoundLayer::getLayerDescriptions(const CMTime&) const
{
    // With no descriptions here, selectDescription returns an empty one. A layer kind therefore
    // has to supply its own list before getCurrentLayers has anything to choose from.
    return {};
}

double QVMaterialCompoundLayer::getDoubleForNumberKey(const std::string& key, const rt::PropertyList& description,
                                                      double fallback)
{
    return QVDescriptionDouble(description, key, fallback);
}

bool QVMaterialCompoundLayer::getBoolForKey(const std::string& key, const rt::PropertyList& description, bool fallback)
{
    return QVDescriptionBool(description, key, fallback);
}

void QVMaterialCompoundLayer::setSubtypeTags()
{
    QVChannelEnum* subtype = getSubTypeChannel();
    if (!subtype)
        return;
    // The tags of the type's sub-types when every one has a tag; otherwise
    // none, so the tags of the type shown before do not stay behind.
    const rt::PropertyList descriptions = getLayerDescriptions(kCMTimeZero);
    std::vector<std::int32_t> tags;
    if (descriptions.isArray())
        for (const rt::PropertyList& d : descriptions.array()) {
            if (!QVDescriptionHas(d, "tag")) {
                // One untagged entry discards all tags gathered so far: 4, 7 and then an untagged
                // entry end with none. getCurrentLayers then finds hasTags false and selects by
                // position, so the two methods agree on how the channel's value is read.
                tags.clear();
                break;
            }
            tags.push_back(QVDescriptionInt(d, "tag", 0));
        }
    if (tags.empty())
        subtype->clearTags();
    else
        subtype->setTags(tags);
}

// --- Placement ---------------------------------------------------------------------

namespace {

int compoundPlacementMode(const QVMaterialCompoundLayer& layer)
{
    // A layer without a map transform counts as mode 0, which gives triplanar mapping with rotated
    // sides.
    QVChannelMaterialMapTransform* own = layer.getMapTransform();
    if (!own)
        return 0;
    return MaterialTextureTransformer::placementOf(
        MaterialTextureTransformer::placingTransform(*own, layer.getOwningMaterial()));
}

} // namespace

bool QVMaterialCompoundLayer::getUseTriplanarMapping(const CMTime&) const
{
    // Together with getShouldRotateSide this splits the modes: 0 is triplanar with rotated sides,
    // 1 is triplanar without rotation, and 2 is neither.
    return compoundPlacementMode(*this) != 2;
}

bool QVMaterialCompoundLayer::getShouldRotateSide(const CMTime&) const
{
    return compoundPlacementMode(*this) == 0;
}

// Fills the matrix and basis from the layer's map transform, the owning material and, for a glyph,
// the sequence folder's channels. Without a map transform both stay as the caller passed them in,
// so they must be initialised beforehand; the scale is applied in either case.
void QVMaterialCompoundLayer::getTextureTransform(const LayeredMaterialInfo& info, const CMTime& time, float scale,
                                                  KWMatrix44Tmpl<double>& matrix,
                                                  Tintwork::TextureTransformBasis& basis) const
{
    if (QVChannelMaterialMapTransform* own = getMapTransform()) {
        // A sequence index of -1 means that no single glyph is being built. The folder is then not
        // looked up, and all three sequence channels are passed as null.
        const bool perGlyph = info.sequenceIndex != -1.0;
        QVMaterialLayerSequenceFolder* folder = perGlyph ? getSequenceChannels() : nullptr;
        auto* position = folder ? dynamic_cast<QVChannelPosition*>(folder->translationChannel()) : nullptr;
        auto* scaleChannel = folder ? dynamic_cast<QVChannelScale*>(folder->scaleChannel()) : nullptr;
        auto* rotation = folder ? dynamic_cast<QVChannelRotation3D*>(folder->rotationChannel()) : nullptr;
        const double fontSize = info.construction ? info.construction->fontSize : info.textSize;
        MaterialTextureTransformer::composeTextureTransform(time, *own, getOwningMaterial(), perGlyph, position,
                                                            scaleChannel, rotation,
                                                            static_cast<int>(info.sequenceIndex), fontSize,
                                                            info.forPreview, info.textureScale, matrix, basis);
    }
    // Scales the first two rows, including their last column, so the offset grows with the image.
    // With scale 2, a first row of 1, 0, 0, 5 becomes 2, 0, 0, 10, while rows 2 and 3 stay as they
    // are.
    if (scale != 1.0f)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                matrix(r, c) *= static_cast<double>(scale);
}

QVTexturePlacement QVMaterialCompoundLayer::getPartPlacement(const LayeredMaterialInfo& info, const CMTime& time,
                                                             const rt::PropertyList& part) const
{
    QVTexturePlacement placement;
    getTextureTransform(info, time, static_cast<float>(getDoubleForNumberKey("scale", part, 1.0)), placement.matrix,
                        placement.basis);
    // Comparing with != makes the part's flag flip the layer's own choice. If the layer rotates
    // sides, a part with "rotate side" set does not; if the layer does not rotate, that part does.
    // The diffuse, specular and bump methods work out their flag the same way.
    placement.rotateSide = QVDescriptionBool(part, "rotate side", false) != getShouldRotateSide(time);
    placement.triplanar = getUseTriplanarMapping(time);
    return placement;
}

// --- Textures ------------------------------------------------------------------------

void QVMaterialCompoundLayer::addVector3(VxLayeredMaterial& material, const Tintwork::Uniform& uniform, double x,
                                         double y, double z)
{
    const double values[3] = {x, y, z};
    Tintwork::Value value;
    value.set(Tintwork::TypeFloat, Tintwork::ShapeVec3, values);
    material.addUniformValue(uniform, value);
}

// Maps coordinates centred on the image to ones measured from its corner. For 200 by 100 and scale
// 2, the diagonal gets 2 and the last column 100 and 50, so the point (10, 5) lands on (120, 60).
// Dividing by 2.0 keeps the half of an odd size: a width of 5 gives 2.5.
KWMatrix44Tmpl<double> QVMaterialCompoundLayer::samplerMatrix(std::uint32_t width, std::uint32_t height,
                                                              double scale)
{
    KWMatrix44Tmpl<double> m;
    if (scale != 1.0) {
        m(0, 0) = scale;
        m(1, 1) = scale;
        m(2, 2) = scale;
    }
    m(0, 3) = width / 2.0;
    m(1, 3) = height / 2.0;
    return m;
}

void QVMaterialCompoundLayer::setUpSampler(LayeredMaterialInfo& info, const VxTextureStoreToken& token,
                                           Tintwork::Sampler2D& sampler, std::uint32_t width,
                                           std::uint32_t height, bool transparent, double scale)
{
    VxLayeredMaterial& material = compoundMaterial(info);
    const KWMatrix44Tmpl<double> m = samplerMatrix(width, height, scale);
    material.setTexture(sampler, token, transparent, m);
    // The rectangle is centred on the origin to match samplerMatrix: 200 by 100 gives -100, -50,
    // 200, 100. The matrix uniform below must be the same one that setTexture received, or the two
    // would disagree on where the image lies.
    material.addUniformValue(sampler.textureRect, static_cast<float>(-(width / 2.0)),
                             static_cast<float>(-(height / 2.0)), static_cast<float>(width),
                             static_cast<float>(height));
    material.addUniformValue(sampler.textureMatrix, m);
}

void QVMaterialCompoundLayer::setUpSampler(LayeredMaterialInfo& info, const Rasterine::TextureHandle& texture,
                                           Tintwork::Sampler2D& sampler, double scale)
{
    // An empty handle leaves the sampler and the material untouched.
    if (texture.isNull())
        return;
    VxLayeredMaterial& material = compoundMaterial(info);
    // A negative size is raised to 0 before the conversion to unsigned; -1 would otherwise become
    // 4294967295.
    const auto width = static_cast<std::uint32_t>(std::max(texture.getWidth(), 0));
    const auto height = static_cast<std::uint32_t>(std::max(texture.getHeight(), 0));
    const KWMatrix44Tmpl<double> m = samplerMatrix(width, height, scale);
    constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
    // A plain 2D texture is bound directly. Any other target goes in as an image source along with
    // the working colour space.
    if (texture.getTarget() == kTexture2D)
        material.setTexture(sampler, texture, m);
    else
        material.setTexture(sampler, KWPtr<VxImageSource>(new VxTextureImageSource(texture)),
                            compoundWorkingSpace(info), scale, nullptr);
    material.addUniformValue(sampler.textureRect, static_cast<float>(-(width / 2.0)),
                             static_cast<float>(-(height / 2.0)), static_cast<float>(width),
                             static_cast<float>(height));
    material.addUniformValue(sampler.textureMatrix, m);
    const VxMaterialSamplerInfo* samplerInfo = material.getSamplerInfo(sampler.get());
    // Looking for transparency may mean examining the texture, so it is done only for samplers
    // that ask for it through checkTransparency. That attribute has to be set before this call to
    // have an effect here.
    if (!samplerInfo || !samplerInfo->attributes.checkTransparency)
        return;
    namespace RP = Rasterine::Private;
    auto& metadata = Rasterine::TextureHandle::getMetaDataMap();
    bool checked = false;
    // The answer is kept in the shared metadata map under the texture's implementation, so a
    // texture used by several layers is examined once.
    if (metadata.get<bool>(RP::TextureMetaDataKey(RP::kTextureTagTransparencyChecked, texture.getImpl()), checked) &&
        checked)
        return;
    Rasterine::GL gl;
    const bool transparent = VxSolidUtils::hasTransparency(gl, texture);
    // The answer is stored before the mark that says it was checked, so the mark does not appear
    // without an answer behind it.
    metadata.set<bool>(RP::TextureMetaDataKey(RP::kTextureTagHasTransparency, texture.getImpl()), transparent);
    metadata.set<bool>(RP::TextureMetaDataKey(RP::kTextureTagTransparencyChecked, texture.getImpl()), true);
}

// Fetches or reuses the token for a texture, then sets up its matrix, attributes and sampler. Size
// and transparency come from the asset description, so nothing here waits for the image itself.
// The result is true whenever the call returns; a missing material or sampler record is reported
// by KWNullPointerException.
bool QVMaterialCompoundLayer::acquireTexture(LayeredMaterialInfo& info, const VxTextureFactory& factory,
                                             Tintwork::Sampler2D& sampler, const Tintwork::Uniform& matrixUniform,
                                             const QVTexturePlacement& placement,
                                             const rt::PropertyList& asset) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    const KWHash128 key = factory.getKey();
    VxTextureStoreToken token;
    {
        // The lock covers both the search and the insertion. If it were released between them, two
        // threads could both miss the same key and each add a token. The block ends before the
        // material is changed, which keeps the spin lock's hold short.
        const std::unique_lock<KWSpinLock> hold = getTextureTokensLock();
        token = findToken(key);
        if (token.empty()) {
            token = VxTextureStore::getToken(factory);
            addToken(key, token);
        }
    }
    material.addUniformValue(matrixUniform,
                             MaterialTextureTransformer::composeTextureMatrix(placement.matrix, kFlipImageNone));
    SamplerAttributes& a = compoundAttributes(material, sampler);
    // Resets the common attributes for a repeating colour image, with bumpKind back at 0 and
    // invert off. Callers that need something else, such as a bump kind or a transparency check,
    // must set it after this call.
    a.used = true;
    a.triplanar = placement.triplanar;
    a.rotateSideTexture = placement.rotateSide;
    a.invert = false;
    a.wrapMode = Tintwork::WrapRepeat;
    a.bumpKind = 0;
    a.placementBasis = placement.basis;
    setUpSampler(info, token, sampler, QVGetAssetWidth(asset), QVGetAssetHeight(asset),
                 QVGetAssetIsTransparent(asset), info.textureScale);
    return true;
}

// --- Diffuse ---------------------------------------------------------------------------

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                   const rt::PropertyList& part) const
{
    const bool rotate = QVDescriptionBool(part, "rotate side", false) != getShouldRotateSide(time);
    // Colour, sequence colour and opacity come from the hooks, while image, blend mode, scale and
    // brightness come from the part. A part without a scale or brightness uses 1 for each.
    return createDiffuseLayer(info, time, getColorChannel(time), getSequenceColorChannel(),
                              getOpacity(part, time, info), QVGetImageAsset(part),
                              compoundBlendMode(QVDescriptionString(part, "blend mode")), rotate,
                              static_cast<float>(QVDescriptionDouble(part, "scale", 1.0)),
                              QVDescriptionDouble(part, "brightness", 1.0));
}

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::createDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                   const QVChannelBase* color,
                                                                   const QVChannelBase* sequenceColor,
                                                                   double opacity, const rt::PropertyList& asset,
                                                                   std::int32_t blendMode, bool rotateSide,
                                                                   float scale, double brightness) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(rendererSource()));
    diffuse->setBlendMode(blendMode);
    // The layer is appended before its uniform record is fetched, since that record is looked up
    // in the material by layer. The other create methods keep the same order.
    material.appendLayer(diffuse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, diffuse);

    QVTexturePlacement placement;
    getTextureTransform(info, time, scale, placement.matrix, placement.basis);
    placement.triplanar = getUseTriplanarMapping(time);
    placement.rotateSide = rotateSide;

    // This grey stands when the colour channel is null or is not a colour channel. The glyph's
    // sequence colour is then not applied either.
    KWColor c(0.8f, 0.8f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(color)) {
        c = channel->getColor(time);
        // The glyph's sequence colour changes the colour it is given; no
        // channel is written from the render thread.
        c = QVMaterialSequenceGlyphColor(c, sequenceColor, info);
    }
    float r = c.getRed(), g = c.getGreen(), b = c.getBlue(), alpha = 1.0f;
    // A colour without a colour space keeps its components unconverted.
    if (c.getColorSpace())
        c.getRGBA(compoundWorkingSpace(info), r, g, b, alpha);
    // Alpha is always 1 here, because opacity travels separately in diffuseAlpha. Brightness goes
    // to both the direct and the environment intensity, so 1.5 raises the two equally.
    material.addUniformValue(u.color, r, g, b, 1.0);
    material.addUniformValue(u.diffuseIntensity, brightness);
    material.addUniformValue(u.envIntensity, brightness);
    material.addUniformValue(u.diffuseAlpha, opacity);
    material.addUniformValue(u.textureColorAdjustMatrix, KWMatrix44Tmpl<double>());

    if (!asset.isNull()) {
        const KWURL url = QVGetAssetURL(asset);
        if (!url.isEmpty()) {
            double white[4];
            compoundWhite(info, white);
            // White replaces the colour set above, so the colour channel does not carry over to a
            // part that has an image. An asset with an empty URL does not get this far and keeps
            // the plain colour.
            material.addUniformValue(u.color, white[0], white[1], white[2], white[3]);
            auto& record = const_cast<VxMaterialLayerUniform&>(u);
            acquireTexture(info, VxMakeDiffuseTextureFactory(url, compoundWorkingSpace(info)), record.textureMap,
                           u.textureMapMatrix, placement, asset);
            compoundAttributes(material, u.textureMap).checkTransparency = true;
        }
    }
    return diffuse;
}

// Adds a diffuse layer coloured by a gradient channel instead of an image asset. A null gradient
// still adds the layer, with intensity and alpha at 1 and no texture. Gamma falls back to 1
// without render parameters.
KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::createDiffuseGradientLayer(
    LayeredMaterialInfo& info, const CMTime& time, QVChannelGradientWithTransform* gradient) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(rendererSource()));
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    material.appendLayer(diffuse);
    auto& u = *VxMaterialLayerUniform::get(&material, diffuse);
    material.addUniformValue(u.diffuseIntensity, 1.0);
    material.addUniformValue(u.diffuseAlpha, 1.0);
    if (gradient) {
        const float gamma = info.renderParams ? info.renderParams->getBlendingGamma() : 1.0f;
        AddGradientToMaterial(time, &material, u.textureMap, u.textureMapMatrix, *gradient, info.bounds, info.depth,
                              kCheckTrans, compoundWorkingSpace(info), gamma);
        // Written after AddGradientToMaterial so that the default matrix is the value that stands.
        material.addUniformValue(u.textureMap.textureMatrix, KWMatrix44Tmpl<double>());
    }
    return diffuse;
}

// --- Specular ----------------------------------------------------------------------------

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                    const rt::PropertyList& part) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    const bool viewDependent = QVDescriptionIsViewDependent(part);
    // The part's own numbers win, and the hooks supply a value only when the key is missing.
    const double intensity = QVDescriptionDouble(part, "specular intensity", getSpecularIntensity(part, time));
    double shininess = QVDescriptionDouble(part, "specular shininess", getSpecularShininess(part, time));
    // For a view-dependent part the metal shiny channel outranks both of those. With 0.6 in the
    // description and 0.9 in the channel the result is 0.9; without the channel it stays 0.6.
    if (viewDependent)
        shininess = compoundValue(getMetalShinyPercentChannel(), time, shininess);
    const bool rotate = QVDescriptionBool(part, "rotate side", false) != getShouldRotateSide(time);
    KWPtr<SpecularMaterialLayer> specular =
        createSpecularLayer(info, time, intensity, shininess, getGradientChannel(time), viewDependent, rotate);
    auto& u = *VxMaterialLayerUniform::get(&material, KWPtr<VxMaterialLayer>(specular));
    material.addUniformValue(u.specularMetallicScalar, QVDescriptionDouble(part, "metallic", 0.2));
    // A view-dependent highlight without a gradient channel reflects the
    // description's own gradient image.
    if (viewDependent && !getGradientChannel(time))
        bindGradientAsset(info, *specular, QVGetGradientAsset(part));

    // The anisotropic form works along the x axis from the origin, with a grooviness of 0 unless
    // the part gives one. The else branch sets the isotropic model explicitly, so the choice does
    // not depend on the layer's initial state.
    if (QVDescriptionBool(part, "anisotropic", false)) {
        specular->anisotropicModel = SpecularMaterialLayer::Linear;
        addVector3(material, u.anisotropicAxis, 1.0, 0.0, 0.0);
        addVector3(material, u.anisotropicPoint, 0.0, 0.0, 0.0);
        material.addUniformValue(u.anisotropicGrooviness, QVDescriptionDouble(part, "grooviness", 0.0));
    } else {
        specular->anisotropicModel = SpecularMaterialLayer::Isotropic;
    }

    // One placement serves the intensity, shininess and angle maps, which keeps them aligned on
    // the surface.
    const QVTexturePlacement placement = getPartPlacement(info, time, part);
    const rt::PropertyList intensityAsset = QVGetSpecularIntensityAsset(part);
    // The intensity levels matter only with a map, so they are written only here, with a default
    // range of 0 to 1. The shininess levels further down are written for every specular part.
    if (!intensityAsset.isNull()) {
        setSpecularIntensityMap(info, *specular, intensityAsset, placement);
        material.addUniformValue(u.specularIntensityBlackLevel,
                                 QVDescriptionDouble(part, "specular intensity black point", 0.0));
        material.addUniformValue(u.specularIntensityWhiteLevel,
                                 QVDescriptionDouble(part, "specular intensity white point", 1.0));
        material.addUniformValue(u.specularIntensity, intensity);
    }
    // When shininess follows the intensity map, a shininess image named by the same part is not
    // loaded.
    if (QVDescriptionBool(part, "shininess uses intensity", false)) {
        specular->shininessUsesIntensity = true;
    } else {
        const rt::PropertyList shininessAsset = QVGetSpecularShininessAsset(part);
        if (!shininessAsset.isNull())
            setSpecularShininessMap(info, *specular, shininessAsset, placement);
    }
    const rt::PropertyList angleAsset = QVGetSpecularAngleAsset(part);
    if (!angleAsset.isNull())
        setSpecularAngleMap(info, *specular, angleAsset, placement);
    material.addUniformValue(u.specularShininessBlackLevel,
                             QVDescriptionDouble(part, "specular shininess black point", 0.0));
    material.addUniformValue(u.specularShininessWhiteLevel,
                             QVDescriptionDouble(part, "specular shininess white point", 1.0));
    material.addUniformValue(u.shininess, shininess);

    // Runs after any gradient was bound, so a part with this key replaces the ViewDependent model
    // set there. "solid" also sets the colour to white, "image" selects Map, and any other string
    // selects LerpWhiteToDiffuse. Without the key the model stays as it was.
    if (QVDescriptionHas(part, "color model")) {
        const std::string model = QVDescriptionString(part, "color model");
        std::int32_t colorModel = VxMaterialLayer::LerpWhiteToDiffuse;
        if (model == "solid") {
            colorModel = VxMaterialLayer::Solid;
            double white[4];
            compoundWhite(info, white);
            material.addUniformValue(u.color, white[0], white[1], white[2], white[3]);
        } else if (model == "image") {
            colorModel = VxMaterialLayer::Map;
        }
        specular->colorOperator =
            KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(specular.get()));
        specular->colorModel = colorModel;
    }
    return specular;
}

// Creates the Ward highlight that appendSpecularLayer goes on to refine, and appends it at once so
// that its uniforms can be reached. The gradient is looked at only for a view-dependent highlight;
// otherwise a gradient passed in has no effect.
KWPtr<SpecularMaterialLayer> QVMaterialCompoundLayer::createSpecularLayer(LayeredMaterialInfo& info,
                                                                          const CMTime& time, double intensity,
                                                                          double shininess,
                                                                          QVChannelGradientWithTransform* gradient,
                                                                          bool viewDependent, bool) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    KWPtr<SpecularMaterialLayer> specular(new SpecularMaterialLayer(rendererSource()));
    specular->specularModel = SpecularMaterialLayer::Ward;
    specular->colorOperator =
        KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(specular.get()));
    material.appendLayer(specular);
    auto& u = *VxMaterialLayerUniform::get(&material, KWPtr<VxMaterialLayer>(specular));
    if (viewDependent) {
        material.addUniformValue(u.shininess, shininess);
        // Without a gradient there is nothing to reflect: the highlight keeps
        // its colour model.
        if (gradient) {
            specular->colorModel = VxMaterialLayer::ViewDependent;
            const float gamma = info.renderParams ? info.renderParams->getBlendingGamma() : 1.0f;
            AddGradientToMaterial(time, &material, u.textureMap, u.textureMapMatrix, *gradient, info.bounds,
                                  info.depth, kCheckTransNone, compoundWorkingSpace(info), gamma);
        }
    }
    material.addUniformValue(u.specularIntensity, intensity);
    material.addUniformValue(u.shininess, shininess);
    material.addUniformValue(u.diffuseAlpha, 0.0);
    return specular;
}

void QVMaterialCompoundLayer::bindGradientAsset(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                                const rt::PropertyList& asset) const
{
    const KWURL url = asset.isNull() ? KWURL() : QVGetAssetURL(asset);
    // Returning here leaves the colour model unchanged, so ViewDependent is never set without a
    // texture to go with it.
    if (url.isEmpty())
        return;
    VxLayeredMaterial& material = compoundMaterial(info);
    auto& u = *VxMaterialLayerUniform::get(&material, layer.getID());
    const VxTextureFactory factory = VxMakeDiffuseTextureFactory(url, compoundWorkingSpace(info));
    VxTextureStoreToken token;
    {
        // Search and insertion share one lock for the same reason as in acquireTexture. That
        // method is not used here because it would place the image on the surface and let it
        // repeat.
        const std::unique_lock<KWSpinLock> hold = getTextureTokensLock();
        token = findToken(factory.getKey());
        if (token.empty()) {
            token = VxTextureStore::getToken(factory);
            addToken(factory.getKey(), token);
        }
    }
    // Sampled across its width by how far the surface turns from the eye.
    material.setTexture(u.textureMap, token, false, KWMatrix44Tmpl<double>());
    // A unit rectangle replaces the centred pixel rectangle of setUpSampler, so the gradient is
    // addressed from 0 to 1 whatever its size in pixels.
    material.addUniformValue(u.textureMap.textureRect, 0.0, 0.0, 1.0, 1.0);
    material.addUniformValue(u.textureMap.textureMatrix, KWMatrix44Tmpl<double>());
    material.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
    SamplerAttributes& a = compoundAttributes(material, u.textureMap);
    a.used = true;
    a.triplanar = false;
    a.rotateSideTexture = false;
    // Clamping stops the two ends of the gradient from running into each other at 0 and 1, as they
    // would with a repeating image.
    a.wrapMode = Tintwork::WrapClamp;
    a.gradient = true;
    a.checkTransparency = false;
    layer.colorModel = VxMaterialLayer::ViewDependent;
}

void QVMaterialCompoundLayer::setSpecularIntensityMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                                      const rt::PropertyList& asset,
                                                      const QVTexturePlacement& placement) const
{
    const KWURL url = QVGetAssetURL(asset);
    // An asset without a URL leaves the map unset, and the highlight uses its plain intensity. The
    // shininess and angle setters treat an empty URL the same way.
    if (url.isEmpty())
        return;
    auto& u = *VxMaterialLayerUniform::get(&compoundMaterial(info), layer.getID());
    acquireTexture(info, VxMakeSpecularIntensityTextureFactory(url, compoundWorkingSpace(info)),
                   u.specularIntensityMap, u.specularIntensityMapMatrix, placement, asset);
}

void QVMaterialCompoundLayer::setSpecularShininessMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                                      const rt::PropertyList& asset,
                                                      const QVTexturePlacement& placement) const
{
    const KWURL url = QVGetAssetURL(asset);
    if (url.isEmpty())
        return;
    auto& u = *VxMaterialLayerUniform::get(&compoundMaterial(info), layer.getID());
    acquireTexture(info, VxMakeSpecularShininessTextureFactory(url, compoundWorkingSpace(info)),
                   u.specularShininessMap, u.specularShininessMapMatrix, placement, asset);
}

void QVMaterialCompoundLayer::setSpecularAngleMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                                  const rt::PropertyList& asset,
                                                  const QVTexturePlacement& placement) const
{
    const KWURL url = QVGetAssetURL(asset);
    if (url.isEmpty())
        return;
    VxLayeredMaterial& material = compoundMaterial(info);
    auto& u = *VxMaterialLayerUniform::get(&material, layer.getID());
    // The angle factory takes no working colour space, unlike those for intensity and shininess,
    // because the image holds directions and not colours.
    acquireTexture(info, VxMakeSpecularAngleTextureFactory(url), u.specularAnisotropicAngleMap,
                   u.specularAnisotropicAngleMapMatrix, placement, asset);
    // Has to follow acquireTexture, which creates and fills the sampler's attributes. The other
    // specular maps do not set this flag.
    compoundAttributes(material, u.specularAnisotropicAngleMap).lastFlag = true;
}

// --- Bump ----------------------------------------------------------------------------------

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::appendBumpLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                const rt::PropertyList& part) const
{
    const bool rotate = QVDescriptionBool(part, "rotate side", false) != getShouldRotateSide(time);
    // Only the exact string "normal map" switches the height-map reading off; a missing or unknown
    // map type is read as a height map.
    return createBumpLayer(info, time, getBumpGain(part, time, info), getBumpInvert(part), QVGetImageAsset(part),
                           QVDescriptionInserts(part), rotate,
                           static_cast<float>(QVDescriptionDouble(part, "scale", 1.0)),
                           QVDescriptionString(part, "map type") != "normal map");
}

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::createBumpLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                double gain, bool invert,
                                                                const rt::PropertyList& asset, std::int8_t inserts,
                                                                bool rotateSide, float scale,
                                                                bool isHeightMap) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    // Without render parameters the gamut is taken from the material itself.
    const KWWorkingGamutValue gamut = info.renderParams ? info.renderParams->getWorkingGamut()
                                                        : static_cast<KWWorkingGamutValue>(material.workingColorSpace);
    KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(rendererSource(), gamut));
    bump->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Add(bump.get()));
    // A nonzero value places the bump below the group of layers it affects; zero appends it after
    // the layers added so far.
    if (inserts != 0)
        QVInsertLayerBelowGroupAffectedByBump(material, bump);
    else
        material.appendLayer(bump);
    auto& u = *VxMaterialLayerUniform::get(&material, KWPtr<VxMaterialLayer>(bump));
    material.addUniformValue(u.bumpMapGain, gain);

    QVTexturePlacement placement;
    getTextureTransform(info, time, scale, placement.matrix, placement.basis);
    placement.triplanar = getUseTriplanarMapping(time);
    placement.rotateSide = rotateSide;
    // The gain and matrix are set before the URL is checked, so a bump layer without an image
    // stays in the material with valid uniforms and is still returned.
    material.addUniformValue(u.bumpMapMatrix,
                             MaterialTextureTransformer::composeTextureMatrix(placement.matrix, kFlipImageNone));

    const KWURL url = asset.isNull() ? KWURL() : QVGetAssetURL(asset);
    if (url.isEmpty())
        return bump;
    VxBumpTextureInfo texture;
    texture.invert = invert;
    texture.heightMap = isHeightMap;
    texture.strength = info.textureScale;
    const QVQuality quality = info.renderParams ? info.renderParams->getRenderQuality() : 0;
    // Qualities 6 and 7 use a pair of lean maps, kinds 2 and 3; every other quality uses the
    // single map, kind 1. Without render parameters the quality is 0, which selects the single
    // map.
    if (quality == 6 || quality == 7) {
        texture.kind = 2;
        acquireTexture(info, VxMakeBumpTextureFactory(url, texture), u.bumpMapLean1, u.bumpMapMatrix, placement,
                       asset);
        SamplerAttributes& a1 = compoundAttributes(material, u.bumpMapLean1);
        // bumpKind is set only after acquireTexture, which resets it to 0. The same order holds
        // for the other two maps.
        a1.bumpKind = 2;
        a1.bumpIsHeight = isHeightMap;
        // Only the kind changes between the two requests, so both maps are made from the same
        // image with the same inversion, height setting and strength.
        texture.kind = 3;
        acquireTexture(info, VxMakeBumpTextureFactory(url, texture), u.bumpMapLean2, u.bumpMapMatrix, placement,
                       asset);
        SamplerAttributes& a2 = compoundAttributes(material, u.bumpMapLean2);
        a2.bumpKind = 3;
        a2.bumpIsHeight = isHeightMap;
    } else {
        texture.kind = 1;
        acquireTexture(info, VxMakeBumpTextureFactory(url, texture), u.bumpMap, u.bumpMapMatrix, placement, asset);
        compoundAttributes(material, u.bumpMap).bumpKind = 1;
    }
    return bump;
}

// --- Absorb ----------------------------------------------------------------------------------

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::appendAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                  const rt::PropertyList& part) const
{
    // The intensity is fixed at 1 here. The black and white points default to 0 and 1, the pair
    // for which createAbsorbLayer leaves the levels alone.
    return createAbsorbLayer(info, time, QVGetImageAsset(part),
                             static_cast<float>(QVDescriptionDouble(part, "scale", 1.0)), 1.0f,
                             static_cast<float>(QVDescriptionDouble(part, "black point", 0.0)),
                             static_cast<float>(QVDescriptionDouble(part, "white point", 1.0)));
}

KWPtr<VxMaterialLayer> QVMaterialCompoundLayer::createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                  const rt::PropertyList& asset, float scale,
                                                                  float intensity, float blackPoint,
                                                                  float whitePoint) const
{
    VxLayeredMaterial& material = compoundMaterial(info);
    KWPtr<AbsorbLayer> absorb(new AbsorbLayer(rendererSource()));
    material.appendLayer(absorb);
    auto& u = *VxMaterialLayerUniform::get(&material, KWPtr<VxMaterialLayer>(absorb));
    QVTexturePlacement placement;
    getTextureTransform(info, time, scale, placement.matrix, placement.basis);
    placement.triplanar = getUseTriplanarMapping(time);
    // The layer's own choice is used directly; a "rotate side" key in an absorb part does not flip
    // it as it does for the other part types.
    placement.rotateSide = getShouldRotateSide(time);
    const KWURL url = asset.isNull() ? KWURL() : QVGetAssetURL(asset);
    if (!url.isEmpty()) {
        acquireTexture(info, VxMakeAbsorbTextureFactory(url, compoundWorkingSpace(info)), u.textureMap,
                       u.textureMapMatrix, placement, asset);
        compoundAttributes(material, u.textureMap).checkTransparency = true;
        material.addUniformValue(u.color, 1.0, 1.0, 1.0, 1.0);
    }
    material.addUniformValue(u.diffuseAlpha, 0.0);
    // The intensity is split evenly between diffuse and specular, so the usual 1 becomes 0.5 and
    // 0.5.
    material.addUniformValue(u.diffuseIntensity, intensity * 0.5);
    material.addUniformValue(u.specularIntensity, intensity * 0.5);
    // Levels within 0.00001 of 0 and 1 count as the default, and remapping stays off. Black 0 with
    // white 0.9 fails the second test, so remapping is switched on and both levels are written.
    if (!(std::fabs(blackPoint) < 0.00001f && std::fabs(whitePoint - 1.0f) < 0.00001f)) {
        absorb->remapLevels = true;
        material.addUniformValue(u.specularIntensityBlackLevel, blackPoint);
        material.addUniformValue(u.specularIntensityWhiteLevel, whitePoint);
    }
    return absorb;
}

// --- Value hooks ----------------------------------------------------------------------------

double QVMaterialCompoundLayer::getBumpGain(const rt::PropertyList&, const CMTime&, const LayeredMaterialInfo&) const
{
    // The hooks from here on give the values of a plain layer: bump gain and opacity 1, no
    // inversion, shininess 0.75 and specular intensity 1.
    return 1.0;
}
bool QVMaterialCompoundLayer::getBumpInvert(const rt::PropertyList&) const { return false; }
double QVMaterialCompoundLayer::getSpecularShininess(const rt::PropertyList&, const CMTime&) const { return 0.75; }
double QVMaterialCompoundLayer::getSpecularIntensity(const rt::PropertyList&, const CMTime&) const { return 1.0; }
// Null makes appendSpecularLayer use the gradient image named in the description for
// view-dependent parts.
QVChannelGradientWithTransform* QVMaterialCompoundLayer::getGradientChannel(const CMTime&) const { return nullptr; }
// Null leaves createDiffuseLayer with its default grey.
const QVChannelBase* QVMaterialCompoundLayer::getColorChannel(const CMTime&) const { return nullptr; }
double QVMaterialCompoundLayer::getOpacity(const rt::PropertyList&, const CMTime&, const LayeredMaterialInfo&) const
{
    return 1.0;
}
// Null makes compoundValue return its fallback, so the shininess found in the description stands.
const QVChannelBase* QVMaterialCompoundLayer::getMetalShinyPercentChannel() const { return nullptr; }
const QVChannelBase* QVMaterialCompoundLayer::getSequenceColorChannel() const { return nullptr; }
const QVChannelBase* QVMaterialCompoundLayer::getSequenceOpacityChannel() const { return nullptr; }

// --- Older files -------------------------------------------------------------------------------

namespace {

/// A retired channel's value into its map-transform counterpart: an animated
/// one with its keys as they are (times, values, interpolation, tangents and
/// flags) and its curve's interpolation and extrapolation; one without keys
/// with its value.
void takeRetiredChannel(QVChannel& to, const QVChannel& from)
{
    const QVCurve* source = from.getCurve();
    // A curve object without keys is treated like no curve at all, which also ensures that the key
    // list read at the end is not empty.
    if (!source || !source->hasKeypoints()) {
        to.setValue(kCMTimeZero, from.getValueAsDouble(kCMTimeZero));
        return;
    }
    // Keys already in the target are removed first, so they cannot mix with the copied ones.
    to.removeAllValues(kCMTimeZero, false);
    if (QVCurve* curve = to.getCurve()) {
        curve->setInterpolation(source->getInterpolation());
        curve->setIsSpline(source->isSpline());
        curve->setExtrapolation(source->getExtrapolation(0), 0);
        curve->setExtrapolation(source->getExtrapolation(1), 1);
    }
    // Starting at the first key's own time leaves the keys where they were: keys at 2 and 5
    // seconds stay at 2 and 5.
    to.copyKeyframesFromChannel(source->getKeyframes().front().time, &from);
}

} // namespace

void QVMaterialCompoundLayer::convertRetiredPlacement()
{
    // The retired scale decides for the whole group. If it is missing or still hidden there is
    // nothing to convert. Because the loop at the end hides it, a second call stops here and does
    // not overwrite edits made to the map transform since.
    auto* scale = dynamic_cast<QVChannelScale*>(getChildWithID(kRetiredScaleID));
    QVChannelMaterialMapTransform* transform = getMapTransform();
    if (!scale || !transform || scale->testFlag(kHiddenFlag))
        return;
    auto* translate = dynamic_cast<QVChannelPosition*>(getChildWithID(kRetiredTranslateID));
    auto* rotate = dynamic_cast<QVChannelAngle*>(getChildWithID(kRetiredRotateID));
    auto* placement = dynamic_cast<QVChannelEnum*>(getChildWithID(kRetiredPlacementID));
    takeRetiredChannel(transform->getScale().getX(), scale->getX());
    takeRetiredChannel(transform->getScale().getY(), scale->getY());
    if (translate) {
        takeRetiredChannel(transform->getOffset().getX(), translate->getX());
        takeRetiredChannel(transform->getOffset().getY(), translate->getY());
    }
    // The retired rotation is a single angle in the plane of the image, so it becomes the z
    // component; x and y are not touched.
    if (rotate)
        takeRetiredChannel(transform->getRotation().getZ(), *rotate);
    if (placement)
        takeRetiredChannel(transform->getPlacement(), *placement);
    transform->getOffset().setFlag(kPositionMovedFlag);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(scale), static_cast<QVChannelBase*>(translate),
                             static_cast<QVChannelBase*>(rotate), static_cast<QVChannelBase*>(placement)}) {
        // Only the scale is sure to exist here; any of the other three may be missing.
        if (!c)
            continue;
        // Hiding the channel marks its values as taken over. The separate inspector flag is
        // cleared because this one now does the hiding.
        c->setFlag(kHiddenFlag);
        c->resetFlag(kInspectorHiddenFlag);
    }
}

bool QVMaterialCompoundLayer::parseEnd(KWSerializerReadStream& stream)
{
    // The base class finishes first, so the retired channels have their final values and flags
    // when the conversion looks at them. The conversion runs whatever the result, which is passed
    // on unchanged.
    const bool result = QVMaterialLayerBase::parseEnd(stream);
    convertRetiredPlacement();
    return result;
}
