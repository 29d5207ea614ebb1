#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <paramlink/QVChannelFolder.h>

class QVFactory;

/// What a behaviour that gives two of its tracks a role (the anchor point
/// and the rotation-scale track of a match move) answers, so that a reset
/// of such a track lets it place the track again.
class BH_EXPORT QVTrackFolderRoles {
public:
    virtual ~QVTrackFolderRoles();
    virtual QVChannelFolder* getAnchorPointTrack() = 0;
    virtual QVChannelFolder* getRotationScaleTrack() = 0;
    virtual void didResetAnchorPointTrack() = 0;
    virtual void didResetRotationScaleTrack() = 0;
};

/// The folder that holds a track's channels. A channel folder with a class
/// and factory of its own (QVChannelTrackFolder_Factory); resetting it tells
/// a role-giving owner (QVTrackFolderRoles) when it is one of its role
/// tracks.
class BH_EXPORT QVChannelTrackFolder : public QVChannelFolder {
public:
    QVChannelTrackFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    /// With the singleton factory (made first when there is none).
    QVChannelTrackFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelTrackFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// The folder's copy (its children cloned) into `parent`.
    QVChannelTrackFolder(const QVChannelTrackFolder& other, QVChannelFolder* parent);
    ~QVChannelTrackFolder() override;

    /// A new track folder copied from this one, without a parent folder.
    QVChannelBase* clone() const override;
    /// The channel library's reset, then the owner's placement of its
    /// anchor-point or rotation-scale track.
    void reset() override;
};
