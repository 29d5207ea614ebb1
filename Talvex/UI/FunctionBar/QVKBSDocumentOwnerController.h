#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>

class QVDocument;

/// Binds a function-strip object to a document: observes the document's
/// notifications and hands each flag word to its delegate. Following a new
/// owner calls the delegate with every bit set.
class QV_EXPORT QVKBSDocumentOwnerController : public QVCPPObserver {
public:
    using Delegate = std::function<void(std::uint32_t flags)>;
    explicit QVKBSDocumentOwnerController(QVDocument* document, Delegate delegate = {});
    ~QVKBSDocumentOwnerController() override;
    QVKBSDocumentOwnerController(const QVKBSDocumentOwnerController&) = delete;
    QVKBSDocumentOwnerController& operator=(const QVKBSDocumentOwnerController&) = delete;

    QVDocument* getDocument() const { return _document; }
    void setDocument(QVDocument* document);
    void setDelegate(Delegate delegate) { _delegate = std::move(delegate); }
    void notify(unsigned int flags) override;

private:
    QVDocument* _document = nullptr;
    Delegate _delegate;
};
