#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <cstdint>

/// The sequence folder of a Fresnel layer.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVMaterialFresnelLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    /// No parent folder; built as the base folder is (flags not used).
    QVMaterialFresnelLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id,
                                         std::uint32_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFresnelLayerSequenceFolder(const QVMaterialFresnelLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialFresnelLayerSequenceFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
