/*
 * Builds a flat material layer as a folder of channels and answers the substance interface from
 * them. The constructors for a new layer run bindChannels(), then initFlat(), then initBase(); the
 * copy constructor runs bindChannels() alone. The channel pointers are shared by the accessors and
 * the append step, and are dereferenced without null checks, so no constructor may finish without
 * binding them. Rendering goes through appendLayersToLayeredMaterial(), which hands the whole
 * layer to a free function.
 */
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>

#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPercent.h>

namespace {

// Finds the child with this ID or makes it, which lets one binding routine serve both new and
// copied layers. The cast gives null for a missing child and for a child of another type alike, so
// `make` runs in both cases. `make` must itself put the new channel into the folder, as nothing is
// inserted here.
template <class T, class Make>
T* qvFlatAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

// ID of a child inside the image map, not of a child of the layer; initFlat() looks it up there.
constexpr std::uint32_t kQvFlatWrapModeID = 5;
constexpr std::uint64_t kQvFlatEdgeFoldFlags = 0x20004;

} // namespace

QVMaterialFlatLayer::QVMaterialFlatLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
    // Binding has to come first, because initFlat() dereferences _intensity, _image and _edge.
    bindChannels();
    initFlat();
    initBase();
}

QVMaterialFlatLayer::QVMaterialFlatLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerBase(factory, name, parent, id, flags)
{
    bindChannels();
    initFlat();
    initBase();
}

QVMaterialFlatLayer::QVMaterialFlatLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags)
    : QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// The member pointers start as null here rather than being taken from `other`, whose pointers lead
// to its own children. The base copies the children, and bindChannels() then finds those copies by
// ID. Neither init step runs, since it would put starting values such as the switched-off edge
// over the copied state.
QVMaterialFlatLayer::QVMaterialFlatLayer(const QVMaterialFlatLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    bindChannels();
}

QVMaterialFlatLayer::~QVMaterialFlatLayer() = default;

// Sets each channel pointer, creating only what the folder lacks. The IDs are the link between a
// copied child and its pointer, so changing one makes the lookup miss and a fresh channel with
// default values appear instead. A new channel needs an entry here as well as a field.
void QVMaterialFlatLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    _selection = qvFlatAdopt<QVChannelEnum>(self, kSelectionID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Flat Selection Enum"),
                                 QVLocalizedString("Material Flat Selection"), this, kSelectionID, 0);
    });
    _color = qvFlatAdopt<QVChannelColorNoAlpha>(self, kColorID, [&] {
        auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Flat Color"), this, kColorID, 0, 5);
        color->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        // Comes after setColor() so that white is what gets saved as the default.
        color->saveStateAsDefault();
        return color;
    });
    _alpha = qvFlatAdopt<QVChannelPercent>(self, kAlphaID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Flat Alpha"), this, kAlphaID, 0);
    });
    _gradient = qvFlatAdopt<QVChannelGradientWithTransform>(self, kGradientID, [&] {
        return new QVChannelGradientWithTransform(QVLocalizedString("Material Flat Gradient"), this, kGradientID, 0);
    });
    // A part of the layer: never written as a gradient of its own.
    _gradient->setDoNotSerializeAsRoot(true);
    // Made for new layers too, though hidden, because getImageNodeIDs() reads it without a null
    // check.
    _imageDeprecated = qvFlatAdopt<QVChannelImageWithTransform>(self, kImageDeprecatedID, [&] {
        return new QVChannelImageWithTransform(QVLocalizedString("Material Flat Image"), this, kImageDeprecatedID,
                                               kQVChannelFlagHidden);
    });
    _image = qvFlatAdopt<QVChannelMaterialLayerMap>(self, kImageID, [&] {
        auto* map = new QVChannelMaterialLayerMap(QVChannelMaterialLayerMap_Factory::getInstance(),
                                                  QVLocalizedString("Material Flat Image"), kImageID);
        // This constructor takes no parent, unlike those of the other channels, so the map is
        // added by hand. Without this it would not be a child of the layer, and a lookup by
        // kImageID would not find it.
        push_back(map);
        return map;
    });
    _intensity = qvFlatAdopt<QVChannelPercent>(self, kIntensityID, [&] {
        return new QVChannelPercent(1.0, QVLocalizedString("Material Flat Intensity"), this, kIntensityID, 0);
    });
    _edge = qvFlatAdopt<QVChannelFolder>(self, kEdgeFolderID, [&] {
        return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), QVLocalizedString("Material Flat Enable Edge"),
                                   this, kEdgeFolderID, 0);
    });
    // The amount and the invert switch live in the edge folder, so they are looked up in *_edge
    // and not in the layer. _edge must therefore be bound before them.
    _edgeAmount = qvFlatAdopt<QVChannelPercent>(*_edge, kEdgeAmountID, [&] {
        return new QVChannelPercent(0.5, QVLocalizedString("Material Flat Edge Amount"), _edge, kEdgeAmountID, 0);
    });
    _edgeInvert = qvFlatAdopt<QVChannelBool>(*_edge, kEdgeInvertID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Material Flat Edge Invert"), _edge, kEdgeInvertID, 0);
    });
    _operator = qvFlatAdopt<QVChannelEnum>(self, kOperatorID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Flat Operator Enum"),
                                 QVLocalizedString("Material Flat Operator Selection"), this, kOperatorID, 0);
    });
}

// Gives a new layer the limits and states that the channel constructors do not set. The saves come
// after the changes they are to cover: the wrap mode before the map is saved, the edge switch
// before the whole layer is.
void QVMaterialFlatLayer::initFlat()
{
    _intensity->setMax(1000000.0);
    // Repeat is the map's wrap mode and its default, as for every layer's
    // map: with the value alone the file kept the library's default 0.
    if (auto* wrap = dynamic_cast<QVChannel*>(_image->getChildWithID(kQvFlatWrapModeID))) {
        // Skipped when the map has no such child or the child is not a QVChannel; the map then
        // keeps its own wrap mode.
        wrap->setValue(kCMTimeZero, 1.0);
        wrap->setDefaultValue(1.0);
    }
    _image->saveStateAsDefault();
    _edge->setFoldFlag(kQvFlatEdgeFoldFlags);
    // The edge effect starts switched off, while its amount already holds 0.5 for when it is
    // enabled.
    _edge->enable(false, false);
    saveStateAsDefault();
}

QVChannelBase* QVMaterialFlatLayer::clone() const { return new QVMaterialFlatLayer(*this, nullptr); }

void QVMaterialFlatLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    AppendFlatLayerToLayeredMaterial(*this, info);
}

// Reads the selection at time zero, so a selection that changes later is not seen. With selection
// 2 this is false, yet getGradientChannels() still adds the gradient.
bool QVMaterialFlatLayer::anyGradientChannels() const { return _selection->getValueAsInt(kCMTimeZero) == 1; }

void QVMaterialFlatLayer::getGradientChannels(std::vector<QVChannelBase*>& list) const { list.push_back(_gradient); }

QVChannelBase* QVMaterialFlatLayer::intensityDeprecatedChannel() const { return nullptr; }
QVChannelBase* QVMaterialFlatLayer::imageDeprecatedChannel() const { return nullptr; }
QVChannelBase* QVMaterialFlatLayer::environmentIntensityChannel() const { return nullptr; }
QVChannelBase* QVMaterialFlatLayer::alphaChannel() const { return _alpha; }
QVChannelBase* QVMaterialFlatLayer::colorChannel() const { return _color; }
QVChannelBase* QVMaterialFlatLayer::gradientChannel() const { return _gradient; }
QVChannelMaterialLayerMap* QVMaterialFlatLayer::imageChannel() const { return _image; }
QVChannelBase* QVMaterialFlatLayer::sharedTransformChannel() const { return getSharedMapTransform(); }
// Null because this kind of layer offers its strength through flatIntensityChannel() instead.
QVChannelBase* QVMaterialFlatLayer::brightnessChannel() const { return nullptr; }
QVChannelBase* QVMaterialFlatLayer::selectionChannel() const { return _selection; }
QVChannelBase* QVMaterialFlatLayer::edgeChannel() const { return _edge; }
QVChannelBase* QVMaterialFlatLayer::edgeAmountChannel() const { return _edgeAmount; }
QVChannelBase* QVMaterialFlatLayer::edgeInvertChannel() const { return _edgeInvert; }
QVChannelBase* QVMaterialFlatLayer::flatOperatorChannel() const { return _operator; }
QVChannelBase* QVMaterialFlatLayer::flatIntensityChannel() const { return _intensity; }
QVChannelFolder* QVMaterialFlatLayer::sequenceChannels() const { return nullptr; }
QVObjectManipulator* QVMaterialFlatLayer::objectManipulator() const { return getObjectManipulator(); }

// Appends exactly two entries without clearing `ids` and without looking at the selection, so a
// layer set to plain colour reports both images as well. The IDs are passed on as they come, with
// no filtering of equal ones.
void QVMaterialFlatLayer::getImageNodeIDs(std::vector<std::uint32_t>& ids) const
{
    ids.push_back(_imageDeprecated->getImage().getObjectID());
    ids.push_back(_image->getImage().getObjectID());
}
