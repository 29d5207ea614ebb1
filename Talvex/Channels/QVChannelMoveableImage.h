#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>

#include <cstdint>

class QVChannel2D;

/// An element-or-footage reference whose image is offset by a 2D channel.
///
/// The offset channel is not owned, except after a copy construction, which
/// clones the source's offset channel (setOffsetChannel and the destructor
/// delete such a clone).
class QV_EXPORT QVChannelMoveableImage : public QVChanElementOrFootageRef {
public:
    QVChannelMoveableImage(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    /// With the class's factory.
    QVChannelMoveableImage(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's prototype).
    QVChannelMoveableImage(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` with a clone of its offset channel, appended to
    /// `parent` unless it is null.
    QVChannelMoveableImage(const QVChannelMoveableImage& other, QVChannelFolder* parent);
    ~QVChannelMoveableImage() override;

    /// The reference's copy; then, when other is a moveable image and both
    /// have an offset channel, other's offset into this one's.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Points at `offset` (not owned); an owned offset channel is deleted first.
    void setOffsetChannel(QVChannel2D* offset);
    QVChannel2D* getOffsetChannel() const { return _offsetChannel; }
    bool ownsOffsetChannel() const { return _ownsOffsetChannel; }

protected:
    /// Adds the construction flags and attaches the channel to its folder.
    void placeIn(QVChannelFolder* parent, std::uint64_t flags);

private:
    QVChannel2D* _offsetChannel = nullptr;
    bool _ownsOffsetChannel = false;
};
