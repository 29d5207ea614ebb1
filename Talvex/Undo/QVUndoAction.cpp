/*
 * Implements the undo record base, whose own swap restores nothing, only counts.
 */
#include <Talvex/Undo/QVUndoAction.h>

QVUndoAction::QVUndoAction(const KWString& name, int kind, std::uint32_t objectID)
    : _name(name), _kind(kind), _objectID(objectID)
{
}

QVUndoAction::~QVUndoAction() = default;

void QVUndoAction::Swap()
{
    ++_swapCount;
}
