#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialTintSequenceFolder.h>

#include <cstdint>

/// The sequence folder of a paint layer. Channels, all hidden, in order:
/// 1 "Material Paint Color" (QVChannelColorNoAlpha).
/// 2 "Material Paint Alpha" (QVChannelPercent).
/// 3 "Channel Map Position Label" (QVChannelPosition).
/// 4 "Channel Map Scale Label" (QVChannelScale).
/// 5 "Channel Map Rotation Label" (QVChannelRotation3D).
class QV_EXPORT QVMaterialPaintLayerSequenceFolder : public QVMaterialTintSequenceFolder {
public:
    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialPaintLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialPaintLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialPaintLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialPaintLayerSequenceFolder(const QVMaterialPaintLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialPaintLayerSequenceFolder() override;

    void getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const override;
    void getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const override;
};
