#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <cstdint>

/// An image well that also places its image on a surface (scale, rotation,
/// placement, wrap and levels): the texture parameter of material layers.
class QV_EXPORT QVChannelImageWithTransform : public QVChannelImageWithOptions {
public:
    /// No parent folder, flags 0.
    QVChannelImageWithTransform(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelImageWithTransform(const QVChannelImageWithTransform& other, QVChannelFolder* parent);
    ~QVChannelImageWithTransform() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
