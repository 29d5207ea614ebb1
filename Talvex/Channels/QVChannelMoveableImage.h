#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>

#include <cstdint>

/// An element-or-footage reference whose image can be offset by a 2D channel.
class QV_EXPORT QVChannelMoveableImage : public QVChanElementOrFootageRef {
public:
    /// No parent folder, flags 0.
    QVChannelMoveableImage(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelMoveableImage(const QVChannelMoveableImage& other, QVChannelFolder* parent);
    ~QVChannelMoveableImage() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
