#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialGenericSubstanceIF.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cstdint>

class QVChannelBool;
class QVChannelColorNoAlpha;
class QVChannelEnum;
class QVChannelGradientWithTransform;
class QVChannelImageWithTransform;
class QVChannelPercent;

/// A flat layer of a layered material: an unlit colour, gradient or image
/// with its own opacity and intensity, an optional edge effect, combined
/// with the layers below by an operator (over, multiply, add).
///
/// Channels: 100 the selection (0 colour, 1 gradient, 2 image), 101 the
/// colour (white), 107 the alpha, 102 the gradient, 103 the image of older
/// versions (hidden), 109 the image map, 104 the intensity (1, at most
/// 1,000,000), folder 105 the edge effect (off) with 106 its amount (0.5) and
/// 110 its invert switch, 108 the operator.
class QV_EXPORT QVMaterialFlatLayer : public QVMaterialLayerBase, public QVMaterialGenericSubstanceIF {
public:
    enum : std::uint32_t {
        kSelectionID = 100,
        kColorID = 101,
        kAlphaID = 107,
        kGradientID = 102,
        kImageDeprecatedID = 103,
        kImageID = 109,
        kIntensityID = 104,
        kEdgeFolderID = 105,
        kEdgeAmountID = 106,
        kEdgeInvertID = 110,
        kOperatorID = 108,
    };

    /// No parent folder, flags 0; the channels of a new layer.
    QVMaterialFlatLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the flags given.
    QVMaterialFlatLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags);
    /// With the class's factory (made on first use).
    QVMaterialFlatLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFlatLayer(const QVMaterialFlatLayer& other, QVChannelFolder* parent);
    ~QVMaterialFlatLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The flat renderer layer of the channels at the render time.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// Whether the gradient is selected (its channel is reported whatever the
    /// selection).
    bool anyGradientChannels() const override;
    /// The gradient, whatever the selection.
    void getGradientChannels(std::vector<QVChannelBase*>& list) const override;
    /// The image nodes of the older image, then of the image map.
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;

    QVChannelBase* intensityDeprecatedChannel() const override;
    QVChannelBase* imageDeprecatedChannel() const override;
    QVChannelBase* environmentIntensityChannel() const override;
    QVChannelBase* alphaChannel() const override;
    QVChannelBase* colorChannel() const override;
    QVChannelBase* gradientChannel() const override;
    QVChannelMaterialLayerMap* imageChannel() const override;
    QVChannelBase* sharedTransformChannel() const override;
    QVChannelBase* brightnessChannel() const override;
    QVChannelBase* selectionChannel() const override;
    QVChannelBase* edgeChannel() const override;
    QVChannelBase* edgeAmountChannel() const override;
    QVChannelBase* edgeInvertChannel() const override;
    QVChannelBase* flatOperatorChannel() const override;
    QVChannelBase* flatIntensityChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    /// The image of older versions (hidden in current files). The role
    /// interface answers none: a flat layer's old image is not one of its
    /// substance channels.
    QVChannelImageWithTransform* deprecatedImageChannel() const { return _imageDeprecated; }

private:
    void bindChannels();
    void initFlat();

    QVChannelEnum* _selection = nullptr;
    QVChannelColorNoAlpha* _color = nullptr;
    QVChannelPercent* _alpha = nullptr;
    QVChannelGradientWithTransform* _gradient = nullptr;
    QVChannelImageWithTransform* _imageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _image = nullptr;
    QVChannelPercent* _intensity = nullptr;
    QVChannelFolder* _edge = nullptr;
    QVChannelPercent* _edgeAmount = nullptr;
    QVChannelBool* _edgeInvert = nullptr;
    QVChannelEnum* _operator = nullptr;
};
