#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>

#include <cstdint>

/// The image sub-channel of an image well (QVChannelImageWithOptions): the
/// reference to the object whose pixels the well shows.
class QV_EXPORT QVChannelImageForImageWithOptions : public QVChannelMoveableImage {
public:
    /// No parent folder, flags 0.
    QVChannelImageForImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelImageForImageWithOptions(const QVChannelImageForImageWithOptions& other, QVChannelFolder* parent);
    ~QVChannelImageForImageWithOptions() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
