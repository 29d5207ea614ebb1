#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The channels the paint, substance and emissive kinds share. All hidden,
/// in order: 1 colour (QVChannelColorNoAlpha), 2 alpha (QVChannelPercent),
/// both named by the kind, 3 "Channel Map Position Label"
/// (QVChannelPosition), 4 "Channel Map Scale Label" (QVChannelScale, 1 by
/// 1), 5 "Channel Map Rotation Label" (QVChannelRotation3D). The colour and
/// alpha start off; the texture channels stay on.
class QV_EXPORT QVMaterialTintSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kColorID = 1,
        kAlphaID = 2,
        kTexturePositionID = 3,
        kTextureScaleID = 4,
        kTextureRotationID = 5,
    };

    /// The kind's localisation keys and the grey of its colour.
    struct Kind {
        const char* color;
        const char* alpha;
        float grey;
    };

    ~QVMaterialTintSequenceFolder() override;

    QVChannelBase* translationChannel() const override;
    QVChannelBase* scaleChannel() const override;
    QVChannelBase* rotationChannel() const override;

    QVChannelColorNoAlpha& colorChannel() { return _color; }
    const QVChannelColorNoAlpha& colorChannel() const { return _color; }
    QVChannelPercent& alphaChannel() { return _alpha; }
    const QVChannelPercent& alphaChannel() const { return _alpha; }
    QVChannelPosition& texturePositionChannel() { return _texturePosition; }
    const QVChannelPosition& texturePositionChannel() const { return _texturePosition; }
    QVChannelScale& textureScaleChannel() { return _textureScale; }
    const QVChannelScale& textureScaleChannel() const { return _textureScale; }
    QVChannelRotation3D& textureRotationChannel() { return _textureRotation; }
    const QVChannelRotation3D& textureRotationChannel() const { return _textureRotation; }

protected:
    /// With the factory, name, parent folder (may be null), ID and flags; the
    /// channels, then their initial state.
    QVMaterialTintSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const Kind& kind);
    /// A copy of `other`'s folder and channels, which keep their values,
    /// flags and enabled states; appended to `parent` unless it is null.
    QVMaterialTintSequenceFolder(const QVMaterialTintSequenceFolder& other, QVChannelFolder* parent);

    /// The texture's place for the glyph, for the kinds that map one.
    void readImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const;
    void readImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const;
    void readImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const;

private:
    void init();

    QVChannelColorNoAlpha _color;
    QVChannelPercent _alpha;
    QVChannelPosition _texturePosition;
    QVChannelScale _textureScale;
    QVChannelRotation3D _textureRotation;
};
