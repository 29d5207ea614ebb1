#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <map>
#include <optional>
#include <thread>

/// Drives one channel from a widget of a rig.
///
/// A frame build fixes the rig snapshot its rigged channels read: the scene
/// caches it on every rig behaviour before the build and clears it after.
/// Builds of one scene run on several threads at once (frames in flight,
/// playback), each at its own time, so the cache is kept per thread; a
/// thread without an entry reads the live selection.
class QV_EXPORT QVRigBehavior : public QVSingleChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags);
    ~QVRigBehavior() override;

    /// Caches, for the calling thread, the snapshot that applies at time.
    virtual void cacheCurrentSnapshotID(const CMTime& time);
    /// Drops the calling thread's cached snapshot.
    virtual void clearCurrentSnapshotIDCache();
    /// The time whose snapshot the calling thread cached, or none (the live
    /// selection applies).
    std::optional<CMTime> getCachedSnapshotTime() const;

private:
    mutable KWMutex _snapshotMutex;
    std::map<std::thread::id, CMTime> _snapshotTimes;
};
