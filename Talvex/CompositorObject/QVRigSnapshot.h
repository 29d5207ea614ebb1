#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;

/// A named position along a rig widget's value: its root folder (whose
/// channel ID is the snapshot's ID) holds the position (ID 1, read at time
/// zero) and the interpolation kind towards the next snapshot (ID 2: 0 hold,
/// 1 linear, 2 ease in and out; default 1). The snapshot owns its root
/// folder.
class QV_EXPORT QVRigSnapshot {
public:
    /// A snapshot `id` at position 0 under `parent` (may be null).
    QVRigSnapshot(std::uint32_t id, QVChannelFolder* parent);
    /// The snapshot of an existing root folder (a copied one): its channels
    /// are taken over, missing ones made.
    explicit QVRigSnapshot(QVChannelFolder* root);
    /// A copy of `source`'s root folder with its position and interpolation,
    /// under `parent` (may be null).
    QVRigSnapshot(const QVRigSnapshot& source, QVChannelFolder* parent);
    /// Takes the root folder out of its parent, then deletes it.
    virtual ~QVRigSnapshot();
    QVRigSnapshot(const QVRigSnapshot&) = delete;
    QVRigSnapshot& operator=(const QVRigSnapshot&) = delete;

    std::uint32_t getID() const;
    double getPosition() const;
    void setPosition(double position);
    QVChannelFolder& getRootFolder() const { return *_root; }
    QVChannelDouble& getPositionChannel() const { return *_position; }
    QVChannelEnum& getInterpolationChannel() const { return *_interpolation; }
    /// Shapes a fraction t of the way to the next snapshot by the
    /// interpolation kind: hold gives 0, linear t, ease in and out the eased
    /// t.
    double applyInterpolation(double t) const;

private:
    void adoptChannels();

    QVChannelFolder* _root;
    QVChannelDouble* _position = nullptr;
    QVChannelEnum* _interpolation = nullptr;
};
