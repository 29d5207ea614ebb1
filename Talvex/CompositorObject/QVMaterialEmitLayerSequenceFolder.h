#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The sequence folder of the emit kind (no layer makes it; its factory reads it from older projects). Channels, all hidden, in order:
/// 1 "Material Emit Intensity" (QVChannelPercent).
/// 2 "Material Emit Alpha" (QVChannelPercent).
/// 3 "Material Emit Color" (QVChannelColorNoAlpha).
/// 4 "Material Emit Environment Intensity" (QVChannelDouble).
/// 5 "Material Layer Sequence Texture Position" (QVChannelPosition).
/// 6 "Material Layer Sequence Texture Scale" (QVChannelScale).
/// 7 "Material Layer Sequence Texture Rotation" (QVChannelRotation3D).
class QV_EXPORT QVMaterialEmitLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kIntensityID = 1,
        kAlphaID = 2,
        kColorID = 3,
        kEnvironmentIntensityID = 4,
        kTexturePositionID = 5,
        kTextureScaleID = 6,
        kTextureRotationID = 7,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialEmitLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialEmitLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialEmitLayerSequenceFolder(const QVMaterialEmitLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialEmitLayerSequenceFolder() override;

    void getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const override;
    QVChannelBase* translationChannel() const override;
    QVChannelBase* scaleChannel() const override;
    QVChannelBase* rotationChannel() const override;

    QVChannelPercent& intensityChannel() { return _intensity; }
    const QVChannelPercent& intensityChannel() const { return _intensity; }
    QVChannelPercent& alphaChannel() { return _alpha; }
    const QVChannelPercent& alphaChannel() const { return _alpha; }
    QVChannelColorNoAlpha& colorChannel() { return _color; }
    const QVChannelColorNoAlpha& colorChannel() const { return _color; }
    QVChannelDouble& environmentIntensityChannel() { return _environmentIntensity; }
    const QVChannelDouble& environmentIntensityChannel() const { return _environmentIntensity; }
    QVChannelPosition& texturePositionChannel() { return _texturePosition; }
    const QVChannelPosition& texturePositionChannel() const { return _texturePosition; }
    QVChannelScale& textureScaleChannel() { return _textureScale; }
    const QVChannelScale& textureScaleChannel() const { return _textureScale; }
    QVChannelRotation3D& textureRotationChannel() { return _textureRotation; }
    const QVChannelRotation3D& textureRotationChannel() const { return _textureRotation; }

private:
    void init();

    QVChannelPercent _intensity;
    QVChannelPercent _alpha;
    QVChannelColorNoAlpha _color;
    QVChannelDouble _environmentIntensity;
    QVChannelPosition _texturePosition;
    QVChannelScale _textureScale;
    QVChannelRotation3D _textureRotation;
};
