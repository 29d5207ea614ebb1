#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The sequence folder of a distress layer. Channels, all hidden, in order:
/// 1 "Material Distress Gain" (QVChannelDouble).
/// 2 "Material Distress Opacity" (QVChannelPercent).
/// 3 "Channel Map Position Label" (QVChannelPosition).
/// 4 "Channel Map Scale Label" (QVChannelScale).
/// 5 "Channel Map Rotation Label" (QVChannelRotation3D).
class QV_EXPORT QVMaterialDistressLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kGainID = 1,
        kOpacityID = 2,
        kTexturePositionID = 3,
        kTextureScaleID = 4,
        kTextureRotationID = 5,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialDistressLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialDistressLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialDistressLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialDistressLayerSequenceFolder(const QVMaterialDistressLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialDistressLayerSequenceFolder() override;

    void getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const override;
    QVChannelBase* translationChannel() const override;
    QVChannelBase* scaleChannel() const override;
    QVChannelBase* rotationChannel() const override;

    QVChannelDouble& gainChannel() { return _gain; }
    const QVChannelDouble& gainChannel() const { return _gain; }
    QVChannelPercent& opacityChannel() { return _opacity; }
    const QVChannelPercent& opacityChannel() const { return _opacity; }
    QVChannelPosition& texturePositionChannel() { return _texturePosition; }
    const QVChannelPosition& texturePositionChannel() const { return _texturePosition; }
    QVChannelScale& textureScaleChannel() { return _textureScale; }
    const QVChannelScale& textureScaleChannel() const { return _textureScale; }
    QVChannelRotation3D& textureRotationChannel() { return _textureRotation; }
    const QVChannelRotation3D& textureRotationChannel() const { return _textureRotation; }

private:
    void init();

    QVChannelDouble _gain;
    QVChannelPercent _opacity;
    QVChannelPosition _texturePosition;
    QVChannelScale _textureScale;
    QVChannelRotation3D _textureRotation;
};
