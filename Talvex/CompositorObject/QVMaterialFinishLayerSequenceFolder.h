#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The sequence folder of a finish layer: the two scale channels are pairs of factors (X the lights', Y the environment's); its three texture sets are read by kind. Channels, all hidden, in order:
/// 1 "Material Specular Brightness" (QVChannelScale).
/// 2 "Material Specular Shininess" (QVChannelScale).
/// 3 "Material Specular Metallic" (QVChannelPercent).
/// 4 "Material Layer Sequence Specular Metallic Color" (QVChannelColorNoAlpha).
/// 5 "Material Layer Sequence Specular Brightness Texture Position" (QVChannelPosition).
/// 6 "Material Layer Sequence Specular Brightness Texture Scale" (QVChannelScale).
/// 7 "Material Layer Sequence Specular Brightness Texture Rotation" (QVChannelRotation3D).
/// 8 "Material Layer Sequence Specular Shininess Texture Position" (QVChannelPosition).
/// 9 "Material Layer Sequence Specular Shininess Texture Scale" (QVChannelScale).
/// 10 "Material Layer Sequence Specular Shininess Texture Rotation" (QVChannelRotation3D).
/// 11 "Material Layer Sequence Specular Metallic Texture Position" (QVChannelPosition).
/// 12 "Material Layer Sequence Specular Metallic Texture Scale" (QVChannelScale).
/// 13 "Material Layer Sequence Specular Metallic Texture Rotation" (QVChannelRotation3D).
class QV_EXPORT QVMaterialFinishLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kBrightnessID = 1,
        kShininessID = 2,
        kMetallicID = 3,
        kMetallicColorID = 4,
        kBrightnessTexturePositionID = 5,
        kBrightnessTextureScaleID = 6,
        kBrightnessTextureRotationID = 7,
        kShininessTexturePositionID = 8,
        kShininessTextureScaleID = 9,
        kShininessTextureRotationID = 10,
        kMetallicTexturePositionID = 11,
        kMetallicTextureScaleID = 12,
        kMetallicTextureRotationID = 13,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialFinishLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialFinishLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialFinishLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialFinishLayerSequenceFolder(const QVMaterialFinishLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialFinishLayerSequenceFolder() override;


    QVChannelScale& brightnessChannel() { return _brightness; }
    const QVChannelScale& brightnessChannel() const { return _brightness; }
    QVChannelScale& shininessChannel() { return _shininess; }
    const QVChannelScale& shininessChannel() const { return _shininess; }
    QVChannelPercent& metallicChannel() { return _metallic; }
    const QVChannelPercent& metallicChannel() const { return _metallic; }
    QVChannelColorNoAlpha& metallicColorChannel() { return _metallicColor; }
    const QVChannelColorNoAlpha& metallicColorChannel() const { return _metallicColor; }
    QVChannelPosition& brightnessTexturePositionChannel() { return _brightnessTexturePosition; }
    const QVChannelPosition& brightnessTexturePositionChannel() const { return _brightnessTexturePosition; }
    QVChannelScale& brightnessTextureScaleChannel() { return _brightnessTextureScale; }
    const QVChannelScale& brightnessTextureScaleChannel() const { return _brightnessTextureScale; }
    QVChannelRotation3D& brightnessTextureRotationChannel() { return _brightnessTextureRotation; }
    const QVChannelRotation3D& brightnessTextureRotationChannel() const { return _brightnessTextureRotation; }
    QVChannelPosition& shininessTexturePositionChannel() { return _shininessTexturePosition; }
    const QVChannelPosition& shininessTexturePositionChannel() const { return _shininessTexturePosition; }
    QVChannelScale& shininessTextureScaleChannel() { return _shininessTextureScale; }
    const QVChannelScale& shininessTextureScaleChannel() const { return _shininessTextureScale; }
    QVChannelRotation3D& shininessTextureRotationChannel() { return _shininessTextureRotation; }
    const QVChannelRotation3D& shininessTextureRotationChannel() const { return _shininessTextureRotation; }
    QVChannelPosition& metallicTexturePositionChannel() { return _metallicTexturePosition; }
    const QVChannelPosition& metallicTexturePositionChannel() const { return _metallicTexturePosition; }
    QVChannelScale& metallicTextureScaleChannel() { return _metallicTextureScale; }
    const QVChannelScale& metallicTextureScaleChannel() const { return _metallicTextureScale; }
    QVChannelRotation3D& metallicTextureRotationChannel() { return _metallicTextureRotation; }
    const QVChannelRotation3D& metallicTextureRotationChannel() const { return _metallicTextureRotation; }

private:
    void init();

    QVChannelScale _brightness;
    QVChannelScale _shininess;
    QVChannelPercent _metallic;
    QVChannelColorNoAlpha _metallicColor;
    QVChannelPosition _brightnessTexturePosition;
    QVChannelScale _brightnessTextureScale;
    QVChannelRotation3D _brightnessTextureRotation;
    QVChannelPosition _shininessTexturePosition;
    QVChannelScale _shininessTextureScale;
    QVChannelRotation3D _shininessTextureRotation;
    QVChannelPosition _metallicTexturePosition;
    QVChannelScale _metallicTextureScale;
    QVChannelRotation3D _metallicTextureRotation;
};
