#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelObjectRoot;

/// Keeps which tool and which onscreen-control class were current for an
/// object before a change that replaces them (turning a shape into a
/// Bézier shape). Undo and redo alike make the kept tool current on the
/// object in the canvas of the current document's window, make the kept
/// control class current, keep the ones that were current instead, and post
/// 0x20. Without a window only 0x20 is posted; without the object nothing
/// happens.
class QV_EXPORT QVOSCUndo : public QVUndoAction {
public:
    QVOSCUndo(const QVChannelObjectRoot& root, const KWUUID& toolClassID, const KWUUID& oscClassID,
              const KWString& name = KWString());
    ~QVOSCUndo() override;

    void Swap() override;
    const KWUUID& getToolClassID() const { return _toolClassID; }
    const KWUUID& getOSCClassID() const { return _oscClassID; }

private:
    std::uint32_t _rootID;
    KWUUID _toolClassID;
    KWUUID _oscClassID;
};
