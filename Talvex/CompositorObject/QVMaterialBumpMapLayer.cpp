/*
 * Keeps a bump-map layer's settings as child channels and hands them to the renderer. The folder
 * holds the channels, and the four member pointers are shortcuts to them. bindChannels sets those
 * pointers for new and copied layers alike and has to run first, because initBump, getImageNodeIDs
 * and other methods dereference them without a check. At render time the layer passes itself to
 * AppendBumpMapLayerToLayeredMaterial, which reads it through the QVMaterialBumpIF getters.
 */
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>

#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

namespace {

// Looks a child up by ID and runs `make` only if no child of type T is found. This lets
// bindChannels serve both a new, empty folder and one whose children were just copied.
template <class T, class Make>
T* qvBumpAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVMaterialBumpMapLayer::QVMaterialBumpMapLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
    bindChannels();
    // Needs the pointers from bindChannels, since it writes through _gain and _image at once.
    initBump();
    initBase();
}

QVMaterialBumpMapLayer::QVMaterialBumpMapLayer(const QVMaterialBumpMapLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    // The base class has already copied the children, so this finds the copies by ID. Taking the
    // pointers from `other` would tie the new layer to the old layer's channels. initBump is left
    // out so that copied values are not reset.
    bindChannels();
}

QVMaterialBumpMapLayer::~QVMaterialBumpMapLayer() = default;

void QVMaterialBumpMapLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    _gain = qvBumpAdopt<QVChannelPercent>(self, kGainID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Bump Map Diffuse Gain"), this, kGainID, 0);
    });
    _imageDeprecated = qvBumpAdopt<QVChannelImageWithTransform>(self, kImageDeprecatedID, [&] {
        return new QVChannelImageWithTransform(QVLocalizedString("Material Bump Map Image"), this, kImageDeprecatedID,
                                               kQVChannelFlagHidden);
    });
    _image = qvBumpAdopt<QVChannelMaterialLayerMap>(self, kImageID, [&] {
        return new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                             QVLocalizedString("Material Bump Map Image"), this, kImageID, 0);
    });
    _operator = qvBumpAdopt<QVChannelEnum>(self, kOperatorID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Bump Map Operator Enum"),
                                 QVLocalizedString("Material Bump Map Operator Selection"), this, kOperatorID, 0);
    });
}

void QVMaterialBumpMapLayer::initBump()
{
    _gain->setMax(1000000.0);
    _image->getWrapMode().setValue(kCMTimeZero, 1.0);
    _image->resetFoldFlag(0xF);
    _image->setParameterCtlrClassName("QVMaterialTextureTransformsController");
    // Comes after the wrap mode is set to 1, so the state saved here already includes that value.
    _image->saveStateAsDefault();
    _image->getWrapMode().setDefaultValue(1.0);
    _image->getInvert().resetFlag(kQVChannelFlagHidden);
    _image->setEnableBumpType(true);
}

QVChannelBase* QVMaterialBumpMapLayer::clone() const { return new QVMaterialBumpMapLayer(*this, nullptr); }

void QVMaterialBumpMapLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    AppendBumpMapLayerToLayeredMaterial(*this, info, false);
}

void QVMaterialBumpMapLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    // Adds two IDs on each call, whether or not an image is set, and keeps what the vector held: 3
    // entries become 5.
    ids.push_back(_imageDeprecated->getImage().getObjectID());
    ids.push_back(_image->getImage().getObjectID());
}

void QVMaterialBumpMapLayer::fixupImageChannelsOffsetChannel(QVLayeredMaterial* material)
{
    _image->setImageChannelOffsetChannel(material);
}

QVChannelMaterialLayerMap* QVMaterialBumpMapLayer::bumpMapImageChannel() const { return _image; }
QVChannelBase* QVMaterialBumpMapLayer::bumpMapDiffuseGainChannel() const { return _gain; }
QVChannelBase* QVMaterialBumpMapLayer::bumpMapOperatorChannel() const { return _operator; }
QVChannelBase* QVMaterialBumpMapLayer::bumpMapTypePopupChannel() const { return &_image->getBumpType(); }
QVChannelFolder* QVMaterialBumpMapLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialBumpMapLayer::objectManipulator() const { return getObjectManipulator(); }

QVChannelBase* QVMaterialBumpMapLayer::sharedTransformChannel() const
{
    // Gives null in three cases: the owner is missing or is not a layered material, it has no root
    // channel, or the root has no child with the shared transform's ID.
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    return material && material->getRootChannel()
               ? material->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID)
               : nullptr;
}

QVMaterialLayerSequenceFolder* QVMaterialBumpMapLayer::makeMaterialLayerSequenceChannelFolder() const
{
    // The null parent means that the folder is not yet attached to this layer; that is left to the
    // caller.
    return new QVMaterialBumpMapLayerSequenceFolder(getName(), nullptr, getID(), 0);
}
