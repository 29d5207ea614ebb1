#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdint>

/// The sequence folder of a Fresnel layer (IDs 6 and 8 unused: the layer's channel IDs less 99). Channels, all hidden, in order:
/// 1 "Material Fresnel Color" (QVChannelColorNoAlpha).
/// 2 "Material Fresnel Diffuse Brightness" (QVChannelPercent).
/// 3 "Material Fresnel Specular Brightness" (QVChannelPercent).
/// 4 "Material Fresnel Shininess" (QVChannelPercent).
/// 5 "Material Fresnel Face Opacity" (QVChannelPercent).
/// 7 "Material Fresnel Edge Opacity" (QVChannelPercent).
/// 9 "Material Fresnel Fresnel Exponent" (QVChannelDouble).
class QV_EXPORT QVMaterialFresnelLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kColorID = 1,
        kDiffuseBrightnessID = 2,
        kSpecularBrightnessID = 3,
        kShininessID = 4,
        kFaceOpacityID = 5,
        kEdgeOpacityID = 7,
        kFresnelExponentID = 9,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialFresnelLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialFresnelLayerSequenceFolder(const QVMaterialFresnelLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialFresnelLayerSequenceFolder() override;


    QVChannelColorNoAlpha& colorChannel() { return _color; }
    const QVChannelColorNoAlpha& colorChannel() const { return _color; }
    QVChannelPercent& diffuseBrightnessChannel() { return _diffuseBrightness; }
    const QVChannelPercent& diffuseBrightnessChannel() const { return _diffuseBrightness; }
    QVChannelPercent& specularBrightnessChannel() { return _specularBrightness; }
    const QVChannelPercent& specularBrightnessChannel() const { return _specularBrightness; }
    QVChannelPercent& shininessChannel() { return _shininess; }
    const QVChannelPercent& shininessChannel() const { return _shininess; }
    QVChannelPercent& faceOpacityChannel() { return _faceOpacity; }
    const QVChannelPercent& faceOpacityChannel() const { return _faceOpacity; }
    QVChannelPercent& edgeOpacityChannel() { return _edgeOpacity; }
    const QVChannelPercent& edgeOpacityChannel() const { return _edgeOpacity; }
    QVChannelDouble& fresnelExponentChannel() { return _fresnelExponent; }
    const QVChannelDouble& fresnelExponentChannel() const { return _fresnelExponent; }

private:
    void init();

    QVChannelColorNoAlpha _color;
    QVChannelPercent _diffuseBrightness;
    QVChannelPercent _specularBrightness;
    QVChannelPercent _shininess;
    QVChannelPercent _faceOpacity;
    QVChannelPercent _edgeOpacity;
    QVChannelDouble _fresnelExponent;
};
