/*
 * Keeps a set of image elements and, for each of their documents, a count that decides when to
 * register with it and when to leave it. A document's notification reaches notify, which filters
 * the flags and passes the change on to the subclass. One recursive lock guards both containers.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowObserver.h>

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

namespace {
constexpr unsigned int kReanalysisFlags = 0x8 | 0x10 | 0x1000;
}

QVOpticalFlow::Private::Observer::~Observer()
{
    std::lock_guard<std::recursive_mutex> lock(_spinLock);
    for (const auto& [document, count] : _documentCounts)
        if (document && count > 0)
            document->removeCPPObserver(this);
}

QVDocument* QVOpticalFlow::Private::Observer::documentOf(QVImageElement* element)
{
    QVScene* scene = element ? element->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

void QVOpticalFlow::Private::Observer::observe(QVImageElement* element)
{
    if (!element)
        return;
    std::lock_guard<std::recursive_mutex> lock(_spinLock);
    if (_elements.count(element))
        return;
    // Only the first element registers: two elements of one document bring the count to 2 with one
    // registration. An element without a document is still stored, but counted nowhere.
    if (QVDocument* document = documentOf(element))
        if (++_documentCounts[document] == 1)
            document->addCPPObserver(this, 0);
    _elements.insert(element);
}

void QVOpticalFlow::Private::Observer::unobserve(QVImageElement* element)
{
    std::lock_guard<std::recursive_mutex> lock(_spinLock);
    if (!_elements.erase(element))
        return;
    if (QVDocument* document = documentOf(element)) {
        auto it = _documentCounts.find(document);
        // The registration ends with the document's last counted element.
        if (it != _documentCounts.end() && --it->second <= 0) {
            document->removeCPPObserver(this);
            _documentCounts.erase(it);
        }
    }
}

bool QVOpticalFlow::Private::Observer::isObserving(QVImageElement* element) const
{
    std::lock_guard<std::recursive_mutex> lock(_spinLock);
    return _elements.count(element) != 0;
}

void QVOpticalFlow::Private::Observer::notify(unsigned int flags)
{
    // One matching bit is enough: 0x18 passes, 0x4 does not.
    if ((flags & kReanalysisFlags) == 0)
        return;
    // Held during the callbacks too; being recursive, it lets them call observe or unobserve on
    // this thread.
    std::lock_guard<std::recursive_mutex> lock(_spinLock);
    // A copy: analysing may change what is observed.
    const std::set<QVImageElement*> elements = _elements;
    // The call carries no sender, so elements of every observed document are told.
    for (QVImageElement* element : elements)
        imageElementChanged(element);
}
