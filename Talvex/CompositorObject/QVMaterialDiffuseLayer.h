#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialGenericSubstanceIF.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cstdint>

class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelGradientWithTransform;
class QVChannelImageWithTransform;
class QVChannelPercent;
class QVChannelScale;

/// A diffuse layer of a layered material: the lit colour, gradient or image
/// of the surface, its opacity and a brightness of two parts (the lights'
/// and the environment's).
///
/// Channels: 107 the brightness (1, 1), 105 the alpha, 101 the selection (0
/// colour, 1 gradient, 2 image), 102 the colour (white), 103 the gradient,
/// 108 the image map; of older versions, hidden: 100 the intensity, 104 the
/// image and 106 the environment intensity, carried into the brightness once
/// when a project that shows them is read.
class QV_EXPORT QVMaterialDiffuseLayer : public QVMaterialLayerBase, public QVMaterialGenericSubstanceIF {
public:
    enum : std::uint32_t {
        kBrightnessID = 107,
        kIntensityDeprecatedID = 100,
        kAlphaID = 105,
        kSelectionID = 101,
        kColorID = 102,
        kGradientID = 103,
        kImageDeprecatedID = 104,
        kImageID = 108,
        kEnvironmentIntensityID = 106,
    };

    /// No parent folder, flags 0; the channels of a new layer.
    QVMaterialDiffuseLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the flags given.
    QVMaterialDiffuseLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    /// With the class's factory (made on first use).
    QVMaterialDiffuseLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialDiffuseLayer(const QVMaterialDiffuseLayer& other, QVChannelFolder* parent);
    ~QVMaterialDiffuseLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The folder's end of reading, then the older intensities carried over.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Once per layer (until the old intensity is hidden): the lights'
    /// brightness takes the old intensity, the environment's takes the old
    /// environment intensity scaled by the intensity at time zero.
    void checkDeprecatedChannels();
    /// The lights' brightness takes over intensity (value and animation),
    /// the environment's takes over environmentIntensity, scaled by
    /// intensity at time zero. No flags change.
    void copyDeprecatedIntensityChannels(QVChannelPercent& intensity, QVChannelDouble& environmentIntensity);
    /// The diffuse renderer layer of the channels at the render time.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// A new diffuse sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;
    /// The sequence folder's colour and alpha, or null without a folder.
    QVChannelBase* getSequenceColorChannelIF() const override;
    QVChannelBase* getSequenceOpacityChannelIF() const override;
    /// Whether the gradient is enabled and selected.
    bool anyGradientChannels() const override;
    /// The gradient when it is enabled and selected; nothing otherwise.
    void getGradientChannels(std::vector<QVChannelBase*>& list) const override;
    /// The image map's offset bound against material.
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;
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
    /// A diffuse layer has no flat part: 0, and the colour left as given.
    int flatSelection() const override;
    void flatColor(const CMTime& time, KWColor* color) const override;
    QVObjectManipulator* objectManipulator() const override;

private:
    void bindChannels();
    void initDiffuse();

    QVChannelScale* _brightness = nullptr;
    QVChannelPercent* _intensityDeprecated = nullptr;
    QVChannelPercent* _alpha = nullptr;
    QVChannelEnum* _selection = nullptr;
    QVChannelColorNoAlpha* _color = nullptr;
    QVChannelGradientWithTransform* _gradient = nullptr;
    QVChannelImageWithTransform* _imageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _image = nullptr;
    QVChannelDouble* _environmentIntensity = nullptr;
};
