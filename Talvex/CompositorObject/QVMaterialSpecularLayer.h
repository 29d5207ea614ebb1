#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// A specular layer of a layered material.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVMaterialSpecularLayer : public QVChannelFolder {
public:
    /// No parent folder, flags 0.
    QVMaterialSpecularLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialSpecularLayer(const QVMaterialSpecularLayer& other, QVChannelFolder* parent);
    ~QVMaterialSpecularLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
