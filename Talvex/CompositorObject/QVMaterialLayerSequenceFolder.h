#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// The sequence folder of one material layer: the layer's channels that a text sequence animates
/// glyph by glyph. Base of the per-kind sequence folders; used by itself for layers without such
/// channels.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVMaterialLayerSequenceFolder : public QVChannelFolder {
public:
    /// No parent folder. `flags` is accepted for the callers' sake and not used: the folder is
    /// always built with flags 0.
    QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialLayerSequenceFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
