#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialBumpIF.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cstdint>
#include <vector>

class QVChannelEnum;
class QVChannelImageWithTransform;
class QVChannelPercent;
class QVLayeredMaterial;

/// A bump-map layer of a layered material: the brightness of an image of
/// the user's becomes relief added to, replacing or multiplying that of the
/// layers below.
///
/// Channels: 101 the gain (1, up to 1000000), 100 the image of older
/// projects (hidden), 103 the image map (wrap mode 1, invert and bump type
/// shown), 102 the operator (0 add, 1 replace, 2 multiply).
class QV_EXPORT QVMaterialBumpMapLayer : public QVMaterialLayerBase, public QVMaterialBumpIF {
public:
    enum : std::uint32_t {
        kImageDeprecatedID = 100,
        kGainID = 101,
        kOperatorID = 102,
        kImageID = 103,
    };

    /// No parent folder, flags 0; the channels of a new layer.
    QVMaterialBumpMapLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialBumpMapLayer(const QVMaterialBumpMapLayer& other, QVChannelFolder* parent);
    ~QVMaterialBumpMapLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The renderer's bump layer of the channels at the render time.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// A new bump-map sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;
    /// Appends the image node IDs of the older image, then of the map.
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    /// Binds the map's offset against the material's shared placement.
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;

    QVChannelMaterialLayerMap* bumpMapImageChannel() const override;
    QVChannelBase* bumpMapDiffuseGainChannel() const override;
    QVChannelBase* bumpMapOperatorChannel() const override;
    QVChannelBase* bumpMapTypePopupChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    QVChannelBase* sharedTransformChannel() const override;
    QVChannelImageWithTransform* imageDeprecatedChannel() const { return _imageDeprecated; }

private:
    void bindChannels();
    void initBump();

    QVChannelPercent* _gain = nullptr;
    QVChannelImageWithTransform* _imageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _image = nullptr;
    QVChannelEnum* _operator = nullptr;
};
