#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialFresnelIF.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cstdint>

class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVChannelPercent;

/// A Fresnel layer of a layered material: a colour that brightens the
/// surface by the angle between it and the view, one weight where it faces
/// the viewer and one at its silhouette, with a falloff exponent between.
///
/// Channels: 100 the colour (white), 101 the diffuse and 102 the specular
/// brightness (1, at most 1,000,000), 103 the shininess (0.5, at most 1),
/// 104 the face and 106 the edge opacity (0.2, 0.9), 108 the exponent (5,
/// slider to 10).
class QV_EXPORT QVMaterialFresnelLayer : public QVMaterialLayerBase, public QVMaterialFresnelIF {
public:
    enum : std::uint32_t {
        kColorID = 100,
        kDiffuseIntensityID = 101,
        kSpecularIntensityID = 102,
        kShininessID = 103,
        kFaceOpacityID = 104,
        kEdgeOpacityID = 106,
        kExponentID = 108,
    };

    /// No parent folder, flags 0; the channels of a new layer.
    QVMaterialFresnelLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the flags given.
    QVMaterialFresnelLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    /// With the class's factory (made on first use).
    QVMaterialFresnelLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFresnelLayer(const QVMaterialFresnelLayer& other, QVChannelFolder* parent);
    ~QVMaterialFresnelLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The Fresnel renderer layer of the channels at the render time.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// A new fresnel sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;

    QVChannelBase* colorChannel() const override;
    QVChannelBase* fresnelDiffuseIntensityChannel() const override;
    QVChannelBase* fresnelSpecularIntensityChannel() const override;
    QVChannelBase* fresnelSpecularShininessChannel() const override;
    QVChannelBase* fresnelFaceForegroundChannel() const override;
    QVChannelBase* fresnelEdgeForegroundChannel() const override;
    QVChannelBase* fresnelExponentChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;

private:
    void bindChannels();
    void initFresnel();

    QVChannelColorNoAlpha* _color = nullptr;
    QVChannelPercent* _diffuse = nullptr;
    QVChannelPercent* _specular = nullptr;
    QVChannelPercent* _shininess = nullptr;
    QVChannelPercent* _face = nullptr;
    QVChannelPercent* _edge = nullptr;
    QVChannelDouble* _exponent = nullptr;
};
