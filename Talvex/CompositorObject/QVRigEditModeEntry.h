#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelRef.h>

#include <cstdint>

class QVChannelBase;

/// A channel a rig widget noted while in edit mode: a reference to it (by
/// its object and its path below the object's root) and the copy of it taken
/// before its first change. The copy belongs to the widget, which deletes it
/// once the channel is rigged or edit mode ends; it may be null. Entries are
/// equal when their references are.
class QV_EXPORT QVRigEditModeEntry {
public:
    QVRigEditModeEntry() = default;
    /// A reference to `channel` and no copy.
    explicit QVRigEditModeEntry(const QVChannelBase* channel);

    /// The channel the reference names in `scene`-wide terms: the object
    /// with the entry's object ID, then the path below its root; null when
    /// either is gone.
    QVChannelBase* resolve(class QVScene* scene) const;

    const QVChannelRef& getRef() const { return _ref; }
    std::uint32_t getObjectID() const { return _objectID; }
    QVChannelBase* getCopy() const { return _copy; }
    void setCopy(QVChannelBase* copy) { _copy = copy; }

    friend bool operator==(const QVRigEditModeEntry& a, const QVRigEditModeEntry& b)
    {
        return a._objectID == b._objectID && a._ref == b._ref;
    }

private:
    QVChannelRef _ref;
    std::uint32_t _objectID = 0;
    QVChannelBase* _copy = nullptr;
};
