#include <Talvex/Behaviors/QVRigBehavior.h>

#include <mutex>

QVRigBehavior::QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVRigBehavior::QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVRigBehavior::~QVRigBehavior() = default;

void QVRigBehavior::cacheCurrentSnapshotID(const CMTime& time)
{
    // No rig widget drives a behaviour yet: what identifies the snapshot is
    // the time it applies at.
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    _snapshotTimes[std::this_thread::get_id()] = time;
}

void QVRigBehavior::clearCurrentSnapshotIDCache()
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    _snapshotTimes.erase(std::this_thread::get_id());
}

std::optional<CMTime> QVRigBehavior::getCachedSnapshotTime() const
{
    std::lock_guard<KWMutex> lock(_snapshotMutex);
    auto it = _snapshotTimes.find(std::this_thread::get_id());
    if (it == _snapshotTimes.end())
        return std::nullopt;
    return it->second;
}
