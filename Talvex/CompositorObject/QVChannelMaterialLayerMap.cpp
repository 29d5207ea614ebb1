/*
 * Extends an image channel with six sub-channels and keeps the image's offset pointed at the right
 * position channel. Construction first binds the sub-channel pointers, then either sets ranges and
 * flags or copies another map. Which offset the image uses depends on the placement's transform
 * source and on the layered material behind the channel. That choice is therefore made again after
 * construction, copying and reading, and it can be switched ahead of a change of source.
 */
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>

namespace {

// Returns the child with this id when it has type T. A child with the id but of another type
// counts as absent, so make runs for it too.
template <class T, class Make>
T* qvLayerMapAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

/// Inside the host editing application the image well takes the second
/// visibility flag, as the placement's local channels do.
void qvLayerMapMarkForHost(QVChannelBase& image)
{
    if (theApp && theApp->hosted)
        image.setFlag(kQVChannelFlagHiddenForNow);
}

} // namespace

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelImageWithOptions(factory, name, id)
{
    // Must come before init, which follows the pointers set here.
    bindChannels();
    init();
}

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelImageWithOptions(factory, name, parent, id, flags)
{
    bindChannels();
    init();
}

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                     std::uint64_t flags)
    : QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(const QVChannelMaterialLayerMap& other, QVChannelFolder* parent)
    : QVChannelImageWithOptions(other, parent)
{
    // The pointers must be set before copy, which skips the six sub-channels while _bumpType is
    // null.
    bindChannels();
    copy(&other, true);
}

QVChannelMaterialLayerMap::~QVChannelMaterialLayerMap() = default;

// Points the six members at children of this folder and creates those it does not find, with their
// default values. A folder that already holds them keeps them as they are. The members are plain
// pointers, and the destructor here does not delete them; each new channel gets this folder as its
// parent.
void QVChannelMaterialLayerMap::bindChannels()
{
    QVChannelFolder& self = *this;
    _bumpType = qvLayerMapAdopt<QVChannelEnum>(self, kBumpTypeID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Bump Map Type Enum"),
                                 QVLocalizedString("Material Bump Map Type Selection"), this, kBumpTypeID, 0);
    });
    _transform = qvLayerMapAdopt<QVChannelMaterialMapTransform>(self, kTransformID, [&] {
        return new QVChannelMaterialMapTransform(QVLocalizedString("Channel Map Transform Label"), this, kTransformID,
                                                 0, 0);
    });
    _invert = qvLayerMapAdopt<QVChannelBool>(self, kInvertID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Map Invert Label"), this, kInvertID,
                                 kQVChannelFlagHidden);
    });
    _wrapAround = qvLayerMapAdopt<QVChannelEnum>(self, kWrapAroundID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Wrap Around Enum"),
                                 QVLocalizedString("Material Wrap Around"), this, kWrapAroundID, 0);
    });
    _whiteLevel = qvLayerMapAdopt<QVChannelDouble>(self, kWhiteLevelID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Map White Level"), this, kWhiteLevelID, 0);
    });
    _blackLevel = qvLayerMapAdopt<QVChannelDouble>(self, kBlackLevelID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Map Black Level"), this, kBlackLevelID, 0);
    });
}

void QVChannelMaterialLayerMap::init()
{
    getImage().setOffsetChannel(QVChannelImageWithOptions::getOffset());
    getFrameChannel().setKeyframable(false);
    getFrameChannel().setSliderMax(100.0);
    for (QVChannelDouble* level : {_whiteLevel, _blackLevel}) {
        level->setSliderMin(0.0);
        level->setSliderMax(1.0);
    }
    // The qualified call reaches the inherited offset. A plain getOffset() is overridden in this
    // class and would hide the placement's offset instead.
    QVChannelImageWithOptions::getOffset()->setFlag(kQVChannelFlagHidden);
    // Without a layered material the image ends up on the map's own offset, whatever the transform
    // source says.
    bindOffset(GetLayeredMaterial(this));
    _bumpType->setFlag(kQVChannelFlagHidden);
    qvLayerMapMarkForHost(getImage());
}

QVChannelBase* QVChannelMaterialLayerMap::clone() const { return new QVChannelMaterialLayerMap(*this, nullptr); }

bool QVChannelMaterialLayerMap::copy(const QVChannelBase* other, bool copyID)
{
    const bool result = QVChannelImageWithOptions::copy(other, copyID);
    auto* map = dynamic_cast<const QVChannelMaterialLayerMap*>(other);
    // bindChannels sets the six pointers together, so _bumpType is tested on behalf of the rest.
    if (map && map != this && _bumpType && map->_bumpType) {
        _bumpType->copy(map->_bumpType, copyID);
        _transform->copy(map->_transform, copyID);
        _invert->copy(map->_invert, copyID);
        _wrapAround->copy(map->_wrapAround, copyID);
        _whiteLevel->copy(map->_whiteLevel, copyID);
        _blackLevel->copy(map->_blackLevel, copyID);
    }
    // The transform source may just have changed with the copy, so the offset is chosen again,
    // against this channel's own material and not that of the other map.
    if (_transform)
        bindOffset(GetLayeredMaterial(this));
    return result;
}

bool QVChannelMaterialLayerMap::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVChannelImageWithOptions::parseEnd(stream);
    // init bound the offset for the source value known at construction; reading may have brought
    // another one, so the choice is repeated.
    bindOffset(GetLayeredMaterial(this));
    qvLayerMapMarkForHost(getImage());
    return result;
}

QVChannelPosition* QVChannelMaterialLayerMap::getOffset() { return &_transform->getOffset(); }

namespace {

// Gives null at any missing link: no material, no root channel, or no child with the shared id and
// the right type. The caller takes null as a sign to use the map's own offset.
QVChannelPosition* qvSharedOffset(QVLayeredMaterial* material)
{
    if (!material || !material->getRootChannel())
        return nullptr;
    auto* shared = dynamic_cast<QVChannelMaterialMapTransform*>(
        material->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID));
    return shared ? &shared->getOffset() : nullptr;
}

} // namespace

// Reads the source at time zero: 0 selects the map's own offset, any other integer asks for the
// shared one.
void QVChannelMaterialLayerMap::bindOffset(QVLayeredMaterial* material)
{
    setImageChannelOffsetChannel(_transform->getTransformSource().getValueAsInt(kCMTimeZero) != 0, material);
}

void QVChannelMaterialLayerMap::setImageChannelOffsetChannel(QVLayeredMaterial* material) { bindOffset(material); }

void QVChannelMaterialLayerMap::setImageChannelOffsetChannel(bool shared, QVLayeredMaterial* material)
{
    QVChannelPosition* offset = shared ? qvSharedOffset(material) : nullptr;
    // The image gets a non-null offset in either case. With shared true but no shared placement to
    // be found, it falls back to the map's own.
    getImage().setOffsetChannel(offset ? offset : getOffset());
}

// Decides by the value passed in, because the transform source still holds the previous one at
// this point and bindOffset would choose by that.
void QVChannelMaterialLayerMap::willSetSharedTransform(double value, QVLayeredMaterial* material)
{
    setImageChannelOffsetChannel(value == 1.0, material);
}

// The argument runs opposite to the one of setEnableBumpType: true hides here and shows there.
void QVChannelMaterialLayerMap::setEnableWhiteBlackLevels(bool hide)
{
    for (QVChannelDouble* level : {_whiteLevel, _blackLevel}) {
        if (hide)
            level->setFlag(kQVChannelFlagHidden);
        else
            level->resetFlag(kQVChannelFlagHidden);
    }
}

void QVChannelMaterialLayerMap::setEnableBumpType(bool show)
{
    if (show)
        _bumpType->resetFlag(kQVChannelFlagHidden);
    else
        _bumpType->setFlag(kQVChannelFlagHidden);
}

// A null channel, a channel without a manipulator and a manipulator of another class all give
// null, so callers have one case to test.
QVLayeredMaterial* GetLayeredMaterial(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) : nullptr;
}
