#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRig;

/// The target of the rig items of the drag manager's drop menu: one shared
/// instance for every rig. It keeps the rig of the drop under way by its
/// object ID (the rig may go while the menu shows, or a cancelled drag may
/// never choose an item) and finds it again in the drop's scene when an
/// item is chosen; nothing happens when it is gone.
class QV_EXPORT QVRigDropMenuTarget {
public:
    /// The shared target, now holding rig.
    static QVRigDropMenuTarget& rigDropMenuTargetForRig(QVRig* rig);
    void setRig(QVRig* rig);
    std::uint32_t rigID() const { return _rigID; }

    void pasteToNewSlider();
    void pasteToNewSwitch();
    void pasteToNewList();
    /// Makes the drop (the drag manager's drop-menu pasteboard and drop
    /// description) on the rig with a new widget of kind; then forgets the
    /// rig.
    void pasteHelper(std::uint32_t kind);

private:
    std::uint32_t _rigID = 0;
};
