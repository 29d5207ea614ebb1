/*
 * Passes undo records on to the document; with a null document they are dropped.
 */
#include <Talvex/Document/QVTemporaryUndoHandler.h>

#include <Talvex/Document/QVObjCDocument.h>

void QVTemporaryUndoHandler::handleUndo(QVUndoWrapper* wrapper)
{
    if (_document)
        _document->handleUndo(wrapper);
}
