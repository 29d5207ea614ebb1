#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelScale.h>

#include <cstdint>

/// The scale of a texture map: a two-component scale.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVChannelMaterialMapScale : public QVChannelScale {
public:
    /// No parent folder, flags 0.
    QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelMaterialMapScale(const QVChannelMaterialMapScale& other, QVChannelFolder* parent);
    ~QVChannelMaterialMapScale() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
