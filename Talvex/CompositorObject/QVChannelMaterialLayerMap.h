#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <cstdint>

/// The texture-map channel of a material layer: the image well that picks the layer's map.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVChannelMaterialLayerMap : public QVChannelImageWithOptions {
public:
    /// No parent folder, flags 0.
    QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelMaterialLayerMap(const QVChannelMaterialLayerMap& other, QVChannelFolder* parent);
    ~QVChannelMaterialLayerMap() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
