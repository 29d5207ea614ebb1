#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <memory>

class QVUndoAction;

/// Holds one undo action and its description while it sits on the platform
/// undo manager; the manager hands it back to handleUndo of its target.
/// Owns the action until it is taken.
class QV_EXPORT QVUndoWrapper {
public:
    QVUndoWrapper();
    ~QVUndoWrapper();
    QVUndoWrapper(const QVUndoWrapper&) = delete;
    QVUndoWrapper& operator=(const QVUndoWrapper&) = delete;

    void setUndoAction(QVUndoAction* action);
    QVUndoAction* getAction() const { return _action.get(); }
    /// Gives the action up (the wrapper is empty afterwards).
    QVUndoAction* takeAction() { return _action.release(); }
    void setDescription(const KWString& description) { _description = description; }
    const KWString& getDescription() const { return _description; }

private:
    std::unique_ptr<QVUndoAction> _action;
    KWString _description;
};
