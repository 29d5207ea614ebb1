/*
 * Passes a document's notifications on to a delegate and moves the observer registration along
 * when the document is replaced; the destructor detaches by setting null.
 */
#include <Talvex/UI/FunctionBar/QVKBSDocumentOwnerController.h>

#include <Talvex/Document/QVDocument.h>

QVKBSDocumentOwnerController::QVKBSDocumentOwnerController(QVDocument* document, Delegate delegate)
    : _document(document), _delegate(std::move(delegate))
{
    if (_document)
        _document->addCPPObserver(this, 0);
}

QVKBSDocumentOwnerController::~QVKBSDocumentOwnerController() { setDocument(nullptr); }

void QVKBSDocumentOwnerController::setDocument(QVDocument* document)
{
    if (document == _document)
        return;
    if (_document && _document->hasCPPObserver(this))
        _document->removeCPPObserver(this);
    _document = document;
    if (_document)
        _document->addCPPObserver(this, 0);
    // Detaching (a null document) stays silent. The constructor, too, registers without calling
    // the delegate.
    if (_delegate && _document)
        _delegate(0xFFFFFFFFu);
}

void QVKBSDocumentOwnerController::notify(unsigned int flags)
{
    if (_delegate)
        _delegate(flags);
}
