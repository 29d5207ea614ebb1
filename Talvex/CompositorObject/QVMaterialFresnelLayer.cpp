/*
 * Builds a Fresnel material layer from seven channels and exposes them through the Fresnel
 * interface. A new layer binds its channels, sets their limits and then runs the base's
 * initialisation, while a copy only binds to the children its base has copied. The accessors hand
 * out the bound pointers directly. The layer also makes the matching sequence folder, whose
 * channels mirror its own under other IDs.
 */
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>

#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>

#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

namespace {

// Returns the child with this ID if it has the type T, otherwise the result of `make`. An absent
// child and one of another type are treated alike.
template <class T, class Make>
T* qvFresnelAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVMaterialFresnelLayer::QVMaterialFresnelLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
    // Must precede initFresnel(), which uses the pointers set here.
    bindChannels();
    initFresnel();
    initBase();
}

QVMaterialFresnelLayer::QVMaterialFresnelLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerBase(factory, name, parent, id, flags)
{
    bindChannels();
    initFresnel();
    initBase();
}

QVMaterialFresnelLayer::QVMaterialFresnelLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// Binds to the copied children and leaves out initFresnel() and initBase(), so the state that came
// with the copy is not saved as a new default.
QVMaterialFresnelLayer::QVMaterialFresnelLayer(const QVMaterialFresnelLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
    bindChannels();
}

QVMaterialFresnelLayer::~QVMaterialFresnelLayer() = default;

// Channels already in the folder keep their values; the numbers below apply only to those created
// here.
void QVMaterialFresnelLayer::bindChannels()
{
    makeLayerPopUps();
    QVChannelFolder& self = *this;
    _color = qvFresnelAdopt<QVChannelColorNoAlpha>(self, kColorID, [&] {
        auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Fresnel Color"), this, kColorID, 0);
        color->setColor(kCMTimeZero, KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
        color->saveStateAsDefault();
        return color;
    });
    // The inner lambda captures `value`, `key` and `id` by reference. That holds because the
    // helper calls it at once and does not store it.
    auto percent = [&](std::uint32_t id, const char* key, double value) {
        return qvFresnelAdopt<QVChannelPercent>(self, id, [&] {
            return new QVChannelPercent(value, QVLocalizedString(key), this, id, 0);
        });
    };
    _diffuse = percent(kDiffuseIntensityID, "Material Fresnel Diffuse Brightness", 1.0);
    _specular = percent(kSpecularIntensityID, "Material Fresnel Specular Brightness", 1.0);
    _shininess = percent(kShininessID, "Material Fresnel Shininess", 0.5);
    // Face and edge start far apart, 0.2 against 0.9, so a new layer is weighted towards the
    // silhouette. The sequence folder repeats these starting values, so change both together.
    _face = percent(kFaceOpacityID, "Material Fresnel Face Opacity", 0.2);
    _edge = percent(kEdgeOpacityID, "Material Fresnel Edge Opacity", 0.9);
    _exponent = qvFresnelAdopt<QVChannelDouble>(self, kExponentID, [&] {
        return new QVChannelDouble(5.0, QVLocalizedString("Material Fresnel Fresnel Exponent"), this, kExponentID, 0);
    });
}

// Sets limits for new layers only. The limits of the brightnesses, the shininess and the exponent
// are repeated in the sequence folder's init() and should stay in step with it.
void QVMaterialFresnelLayer::initFresnel()
{
    _diffuse->setMax(1000000.0);
    _specular->setMax(1000000.0);
    _shininess->setMax(1.0);
    _shininess->setSliderMax(1.0);
    // Bounds the slider only; unlike the channels above, the exponent gets no setMax() here.
    _exponent->setSliderMax(10.0);
    // Stays last, so the default state is saved with the limits already in place.
    saveStateAsDefault();
}

QVChannelBase* QVMaterialFresnelLayer::clone() const { return new QVMaterialFresnelLayer(*this, nullptr); }

void QVMaterialFresnelLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    AppendFresnelLayerToLayeredMaterial(*this, info);
}

QVChannelBase* QVMaterialFresnelLayer::colorChannel() const { return _color; }
QVChannelBase* QVMaterialFresnelLayer::fresnelDiffuseIntensityChannel() const { return _diffuse; }
QVChannelBase* QVMaterialFresnelLayer::fresnelSpecularIntensityChannel() const { return _specular; }
QVChannelBase* QVMaterialFresnelLayer::fresnelSpecularShininessChannel() const { return _shininess; }
QVChannelBase* QVMaterialFresnelLayer::fresnelFaceForegroundChannel() const { return _face; }
QVChannelBase* QVMaterialFresnelLayer::fresnelEdgeForegroundChannel() const { return _edge; }
QVChannelBase* QVMaterialFresnelLayer::fresnelExponentChannel() const { return _exponent; }
// The folder is held by the base class; this only passes on what the base returns.
QVChannelFolder* QVMaterialFresnelLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialFresnelLayer::objectManipulator() const
{
    return getObjectManipulator();
}

// The folder is created with a null parent and is not stored here, so the caller has to place it
// or delete it. It takes the layer's own name and ID, while the channels inside use their own
// numbering: the layer's edge opacity 106 becomes 7 there.
QVMaterialLayerSequenceFolder* QVMaterialFresnelLayer::makeMaterialLayerSequenceChannelFolder() const
{
    return new QVMaterialFresnelLayerSequenceFolder(getName(), nullptr, getID(), 0);
}
