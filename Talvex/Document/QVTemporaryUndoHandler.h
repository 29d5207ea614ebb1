#pragma once

#include <Talvex/TalvexExport.h>

class QVObjCDocument;
class QVUndoWrapper;

/// The undo target of temporary undo records: a separate target so that
/// they can be removed together (clearTemporaryUndoItems) without touching
/// the document's other records. Forwards to the window document.
class QV_EXPORT QVTemporaryUndoHandler {
public:
    explicit QVTemporaryUndoHandler(QVObjCDocument* document) : _document(document) {}
    void handleUndo(QVUndoWrapper* wrapper);
    QVObjCDocument* getDocument() const { return _document; }

private:
    QVObjCDocument* _document; ///< not owned
};
