/*
 * Connects a view module to the document it works on and to the main loop. Installing the module's
 * own view settles which document that is and registers the module as an observer; removal or
 * destruction unregisters it. Update requests take another path: setNeedsUpdate books one deferred
 * call of update and remembers its handle until the call runs or is withdrawn.
 */
#include <Talvex/UI/QVProViewModule.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <runtime/MainLoop.h>

QVProViewModule::QVProViewModule(std::string identifier, std::string label)
    : WGViewModule(std::move(identifier), std::move(label))
{
}

QVProViewModule::~QVProViewModule()
{
    setNeedsUpdate(false);
    stopObserving();
}

void QVProViewModule::setNeedsUpdate(bool needsUpdate)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!needsUpdate) {
        if (_updatePass && loop)
            loop->cancelPerform(_updatePass);
        _updatePass = 0;
        return;
    }
    if (_updatePass || !loop)
        return;
    _updatePass = loop->performAfter(0, [this, alive = std::weak_ptr<int>(_updateAlive)] {
        // The token expires together with the module's members, so a pass that outlives the module
        // returns here before touching `this`.
        if (!alive.lock())
            return;
        // Cleared before update runs, so that update can itself request another pass; with the old
        // handle still set, that request would be dropped as a duplicate.
        _updatePass = 0;
        update();
    });
}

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
    if (_observesDocument && _nsDocument && _nsDocument->getDocument() && !_observed) {
        _observed = _nsDocument->getDocument();
        // The manager calls observers of this kind through this interface.
        _observed->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
    }
    // The kit sends update next.
}

void QVProViewModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    // The registration also ends when an enclosing module goes, since this module's own view then
    // leaves the window with it.
    if (&module == this || &module == supermodule() || (controller && &module == controller->rootModule())) {
        stopObserving();
        _nsDocument = nullptr;
    }
    WGViewModule::moduleViewWillBeRemoved(module);
}

void QVProViewModule::notify(std::uint32_t) {}

void QVProViewModule::setObservesDocument(bool observes)
{
    _observesDocument = observes;
    if (!observes)
        stopObserving();
}

void QVProViewModule::replayQueuedNotifications()
{
    // Holding ends and the word is emptied before notify, so an override does not queue the same
    // word again. Held words 0x20 and 0x1000 arrive as a single 0x1020.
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
