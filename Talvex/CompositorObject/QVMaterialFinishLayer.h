#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// A finish layer of a layered material: the specular finish of the surface (polish, brush, grooves).
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVMaterialFinishLayer : public QVChannelFolder {
public:
    /// No parent folder, flags 0.
    QVMaterialFinishLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFinishLayer(const QVMaterialFinishLayer& other, QVChannelFolder* parent);
    ~QVMaterialFinishLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
