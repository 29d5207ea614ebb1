#include <Talvex/UI/QVProViewModule.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVProjectWindowController.h>

QVProViewModule::QVProViewModule(std::string identifier, std::string label)
    : WGViewModule(std::move(identifier), std::move(label))
{
}

QVProViewModule::~QVProViewModule() { stopObserving(); }

QVObjCDocument* QVProViewModule::qv_currentDocument() const
{
    if (auto* controller = dynamic_cast<QVProjectWindowController*>(windowController()))
        return controller->document();
    return _nsDocument;
}

QVDocument* QVProViewModule::qv_currentQVDocument() const
{
    QVObjCDocument* document = qv_currentDocument();
    return document ? document->getDocument() : nullptr;
}

void QVProViewModule::moduleViewWasInstalled(WGViewModule& module)
{
    WGViewModule::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    _nsDocument = qv_currentDocument();
    if (!_nsDocument && theApp) {
        if (QVDocument* current = theApp->getCurrentDoc())
            _nsDocument = current->getObjCDocument();
    }
    if (_nsDocument && _nsDocument->getDocument() && !_observed) {
        _observed = _nsDocument->getDocument();
        // The manager calls observers of this kind through this interface.
        _observed->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
    }
    // The kit sends update next.
}

void QVProViewModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    if (&module == this || &module == supermodule() || (controller && &module == controller->rootModule())) {
        stopObserving();
        _nsDocument = nullptr;
    }
    WGViewModule::moduleViewWillBeRemoved(module);
}

void QVProViewModule::notify(std::uint32_t) {}

void QVProViewModule::replayQueuedNotifications()
{
    _queueNotifications = false;
    const std::uint32_t held = _queuedNotificationFlags;
    _queuedNotificationFlags = 0;
    if (held)
        notify(held);
}

void QVProViewModule::stopObserving()
{
    if (_observed) {
        _observed->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
        _observed = nullptr;
    }
}
