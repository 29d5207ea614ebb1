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

/// The channels the diffuse and emit kinds share. All hidden, in order:
/// 1 intensity (QVChannelPercent), 2 alpha (QVChannelPercent), 3 colour
/// (QVChannelColorNoAlpha, white), 4 environment intensity (QVChannelDouble),
/// 5 "Material Layer Sequence Texture Position" (QVChannelPosition),
/// 6 "Material Layer Sequence Texture Scale" (QVChannelScale),
/// 7 "Material Layer Sequence Texture Rotation" (QVChannelRotation3D).
/// The first four are named by the kind.
class QV_EXPORT QVMaterialLitColorSequenceFolder : public QVMaterialLayerSequenceFolder {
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

    /// The localisation keys of the kind's own four channels.
    struct Names {
        const char* intensity;
        const char* alpha;
        const char* color;
        const char* environmentIntensity;
    };

    ~QVMaterialLitColorSequenceFolder() override;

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

protected:
    /// With the factory, name, parent folder (may be null), ID and flags; the
    /// channels, then their initial state.
    QVMaterialLitColorSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags, const Names& names);
    /// A copy of `other`'s folder and channels, which keep their values,
    /// flags and enabled states; appended to `parent` unless it is null.
    QVMaterialLitColorSequenceFolder(const QVMaterialLitColorSequenceFolder& other, QVChannelFolder* parent);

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
