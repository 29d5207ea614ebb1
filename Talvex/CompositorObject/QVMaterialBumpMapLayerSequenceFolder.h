#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The sequence folder of a bump-map layer. Channels, all hidden, in order:
/// 1 "Material Bump Map Diffuse Gain" (QVChannelPercent).
/// 2 "Material Layer Sequence Texture Position" (QVChannelPosition).
/// 3 "Material Layer Sequence Texture Scale" (QVChannelScale).
/// 4 "Material Layer Sequence Texture Rotation" (QVChannelRotation3D).
class QV_EXPORT QVMaterialBumpMapLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kDiffuseGainID = 1,
        kTexturePositionID = 2,
        kTextureScaleID = 3,
        kTextureRotationID = 4,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialBumpMapLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialBumpMapLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialBumpMapLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialBumpMapLayerSequenceFolder(const QVMaterialBumpMapLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialBumpMapLayerSequenceFolder() override;

    void getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const override;
    QVChannelBase* translationChannel() const override;
    QVChannelBase* scaleChannel() const override;
    QVChannelBase* rotationChannel() const override;

    QVChannelPercent& diffuseGainChannel() { return _diffuseGain; }
    const QVChannelPercent& diffuseGainChannel() const { return _diffuseGain; }
    QVChannelPosition& texturePositionChannel() { return _texturePosition; }
    const QVChannelPosition& texturePositionChannel() const { return _texturePosition; }
    QVChannelScale& textureScaleChannel() { return _textureScale; }
    const QVChannelScale& textureScaleChannel() const { return _textureScale; }
    QVChannelRotation3D& textureRotationChannel() { return _textureRotation; }
    const QVChannelRotation3D& textureRotationChannel() const { return _textureRotation; }

private:
    void init();

    QVChannelPercent _diffuseGain;
    QVChannelPosition _texturePosition;
    QVChannelScale _textureScale;
    QVChannelRotation3D _textureRotation;
};
