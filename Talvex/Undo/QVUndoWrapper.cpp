/*
 * Keeps one owned undo action; setting another deletes the one still held.
 */
#include <Talvex/Undo/QVUndoWrapper.h>

#include <Talvex/Undo/QVUndoAction.h>

QVUndoWrapper::QVUndoWrapper() = default;
QVUndoWrapper::~QVUndoWrapper() = default;

void QVUndoWrapper::setUndoAction(QVUndoAction* action)
{
    _action.reset(action);
}
