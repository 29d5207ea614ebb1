#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// The placement folder of a texture map.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVChannelMaterialMapTransform : public QVChannelFolder {
public:
    /// No parent folder, with the channel flags given.
    QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVChannelMaterialMapTransform(const QVChannelMaterialMapTransform& other, QVChannelFolder* parent);
    ~QVChannelMaterialMapTransform() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
