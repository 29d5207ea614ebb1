#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLitColorSequenceFolder.h>

#include <cstdint>

/// The sequence folder of the emit kind (no layer makes it; its factory reads it from older projects). Channels, all hidden, in order:
/// 1 "Material Emit Intensity" (QVChannelPercent).
/// 2 "Material Emit Alpha" (QVChannelPercent).
/// 3 "Material Emit Color" (QVChannelColorNoAlpha).
/// 4 "Material Emit Environment Intensity" (QVChannelDouble).
/// 5 "Material Layer Sequence Texture Position" (QVChannelPosition).
/// 6 "Material Layer Sequence Texture Scale" (QVChannelScale).
/// 7 "Material Layer Sequence Texture Rotation" (QVChannelRotation3D).
class QV_EXPORT QVMaterialEmitLayerSequenceFolder : public QVMaterialLitColorSequenceFolder {
public:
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
};
