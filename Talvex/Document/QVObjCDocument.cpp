#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVTemporaryUndoHandler.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Undo/QVUndoWrapper.h>

#include <runtime/UndoManager.h>

QVObjCDocument::QVObjCDocument() : QVObjCDocument(std::make_unique<QVDocument>(true)) {}

QVObjCDocument::QVObjCDocument(std::unique_ptr<QVDocument> document)
    : _document(std::move(document)), _temporaryUndoHandler(std::make_unique<QVTemporaryUndoHandler>(this))
{
    if (_document)
        _document->setObjCDocument(this);
}

QVObjCDocument::~QVObjCDocument()
{
    if (theApp && _document && theApp->currentDocument == _document.get())
        theApp->currentDocument = nullptr;
    // Records still on the undo manager point at this document.
    if (rt::UndoManager* undo = undoManager()) {
        undo->removeAllActionsWithTarget(this);
        undo->removeAllActionsWithTarget(_temporaryUndoHandler.get());
    }
    _document.reset();
}

void QVObjCDocument::handleUndo(QVUndoWrapper* wrapper)
{
    if (!wrapper || !wrapper->getAction() || !_document)
        return;
    QVUndoAction* action = wrapper->takeAction();
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (_document->getScene() && hooks.abortPendingRenders)
        hooks.abortPendingRenders(_document->getScene());
    action->Swap();
    _document->addToUndo(action, wrapper->getDescription());
}

void QVObjCDocument::updateChangeCount(Change change)
{
    _isUntouched = false;
    rt::Document::updateChangeCount(change);
}

QVDocumentType QVObjCDocument::getType() const
{
    return _document ? _document->getDocumentType() : kQVDocumentTypeComposition;
}

void QVObjCDocument::setType(QVDocumentType type)
{
    if (_document)
        _document->setDocumentType(type);
}
