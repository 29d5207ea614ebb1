#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

/// What an object's undo step records about it (the `kind` of addToUndo).
enum QVUndoKind : int {
    kQVUndoState = 0,          ///< the object's state
    kQVUndoAddition = 1,       ///< the object was added
    kQVUndoDeletion = 2,       ///< the object was deleted
    kQVUndoMove = 3,           ///< a scene node moved (reorder, or into a group)
    kQVUndoMoveOutOfGroup = 4, ///< a scene node moved out of a group
    kQVUndoPlaceAndRole = 5,   ///< a node's place and role (shape or mask)
};

/// The base of every undo record. Undoing and redoing a record are the same
/// operation, `Swap`: the record exchanges what it keeps with the live state,
/// so that the next Swap goes back again.
///
/// Every record carries the action name it was made under, its kind and the
/// ID of the object it is about (0 when it is about no single object).
class QV_EXPORT QVUndoAction {
public:
    QVUndoAction() = default;
    QVUndoAction(const KWString& name, int kind, std::uint32_t objectID);
    virtual ~QVUndoAction();
    QVUndoAction(const QVUndoAction&) = delete;
    QVUndoAction& operator=(const QVUndoAction&) = delete;

    /// Undoes or redoes the record. Counts the swaps here; records that
    /// restore state override it (and may call this one).
    virtual void Swap();

    const KWString& getName() const { return _name; }
    void setName(const KWString& name) { _name = name; }
    int getKind() const { return _kind; }
    std::uint32_t getObjectID() const { return _objectID; }
    /// How often the record was swapped (odd: undone).
    std::uint32_t getSwapCount() const { return _swapCount; }

private:
    KWString _name;
    int _kind = kQVUndoState;
    std::uint32_t _objectID = 0;
    std::uint32_t _swapCount = 0;
};
