#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/TalvexExport.h>

#include <map>
#include <mutex>
#include <set>

class QVDocument;
class QVImageElement;

namespace QVOpticalFlow::Private {

/// Watches the documents of the image elements it is given: a change of
/// timing or media (notification flags 0x8, 0x10 or 0x1000) tells
/// `imageElementChanged` of each observed element. Each document is
/// observed once, however many of its elements are.
class QV_EXPORT Observer : public QVCPPObserver {
public:
    ~Observer() override;

    void notify(unsigned int flags) override;
    virtual void imageElementChanged(QVImageElement* element) = 0;

    void observe(QVImageElement* element);
    void unobserve(QVImageElement* element);
    bool isObserving(QVImageElement* element) const;

private:
    static QVDocument* documentOf(QVImageElement* element);

    mutable std::recursive_mutex _spinLock;
    std::set<QVImageElement*> _elements;
    std::map<QVDocument*, int> _documentCounts;
};

} // namespace QVOpticalFlow::Private
