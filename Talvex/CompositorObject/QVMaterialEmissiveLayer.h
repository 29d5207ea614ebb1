#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cstdint>

class QVChannelColorNoAlpha;
class QVChannelEnum;
class QVChannelGradientWithTransform;
class QVChannelImageWithTransform;
class QVChannelMaterialLayerMap;
class QVChannelPercent;

/// An emissive layer of a layered material: a glow of a colour, gradient or
/// image added to the surface's emission, with its intensity and opacity.
/// Its name is always the localised "Material Emit Layer".
///
/// Channels: 100 the selection (0 colour, 1 gradient, 2 image), 101 the
/// colour (white), 102 the gradient, 103 the image of older versions
/// (hidden), 106 the image map, 104 the intensity (1, at most 1,000,000),
/// 105 the alpha (1).
class QV_EXPORT QVMaterialEmissiveLayer : public QVMaterialLayerBase {
public:
    enum : std::uint32_t {
        kSelectionID = 100,
        kColorID = 101,
        kGradientID = 102,
        kImageDeprecatedID = 103,
        kImageID = 106,
        kIntensityID = 104,
        kAlphaID = 105,
    };

    /// No parent folder, flags 0; the channels of a new layer. The name given
    /// is not used.
    QVMaterialEmissiveLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the flags given; named
    /// "Material Emit Layer" whatever name is given.
    QVMaterialEmissiveLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                            std::uint64_t flags);
    /// With the class's factory (made on first use).
    QVMaterialEmissiveLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialEmissiveLayer(const QVMaterialEmissiveLayer& other, QVChannelFolder* parent);
    ~QVMaterialEmissiveLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The folder's end of reading; the map wraps by default again.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// An emissive renderer layer: "emissionColor" (black unless the colour
    /// is selected), "emissionAlpha" and "emissionIntensity"; the image map
    /// (selection 2) or the gradient (selection 1) bound to "emissionMap".
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// A new emissive sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;
    /// Whether the gradient is selected (at time zero).
    bool anyGradientChannels() const override;
    /// The glow gradient: always exactly one entry.
    void getGradientChannels(std::vector<QVChannelBase*>& list) const override;
    /// The image map's offset bound against material.
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;
    /// The image nodes of the older image, then of the image map.
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    /// The image map with the glow selection that uses it.
    void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const override;
    /// Whether the image map follows the layered material's shared
    /// placement (its transform source is not 0 at time zero).
    bool isAnySharedTransformEnabled() const override;
    /// The image map's current placement becomes its default.
    void setTransformValuesAsDefaults() override;
    /// The glow colour while the colour is selected (at time zero), else null.
    QVChannelBase* getColorChannelForHUD() const override;

    QVChannelEnum& selectionChannel() const { return *_selection; }
    QVChannelColorNoAlpha& colorChannel() const { return *_color; }
    QVChannelGradientWithTransform& gradientChannel() const { return *_gradient; }
    QVChannelMaterialLayerMap& imageChannel() const { return *_image; }
    /// The image of older versions (hidden in current files).
    QVChannelImageWithTransform& imageDeprecatedChannel() const { return *_imageDeprecated; }
    QVChannelPercent& intensityChannel() const { return *_intensity; }
    QVChannelPercent& alphaChannel() const { return *_alpha; }

private:
    void bindChannels();
    void initEmissive();

    QVChannelEnum* _selection = nullptr;
    QVChannelColorNoAlpha* _color = nullptr;
    QVChannelGradientWithTransform* _gradient = nullptr;
    QVChannelImageWithTransform* _imageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _image = nullptr;
    QVChannelPercent* _intensity = nullptr;
    QVChannelPercent* _alpha = nullptr;
};
