/*
 * Follows the document of one owner and turns its notices, and those of the host, into flag words
 * for a delegate and a function. Owners enter themselves in a process-wide table, so a
 * notification can name one by a string. A switch to another owner runs in a fixed order: stop the
 * host observations, leave the old document, replace the owner, then observe the new document and
 * register again. Leaving comes first because it may need the old owner to find the document.
 */
#include <Talvex/UI/QVKBSDocumentOwnerController.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>

#include <reelbase/HostBridge.h>
#include <runtime/NotificationCenter.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// A function-local static is built on first use, so owners created during static initialization
// find it ready.
std::mutex& ownersMutex()
{
    static std::mutex m;
    return m;
}

// Holds plain pointers that keep no owner alive: the constructor adds an entry, the destructor
// erases it. Use it with ownersMutex() held.
std::map<std::string, QVDocumentOwner*>& owners()
{
    static std::map<std::string, QVDocumentOwner*> table;
    return table;
}

/// A document as its own owner, for a controller that follows one document.
class QVKBSPlainDocumentOwner : public QVDocumentOwner {
public:
    explicit QVKBSPlainDocumentOwner(QVDocument* document) : _document(document) {}
    QVDocument* getDocument() const override { return _document; }

private:
    QVDocument* _document;
};

} // namespace

// The counter is shared by all kinds of owner, controllers included, and gives "owner-1",
// "owner-2" and so on. Until a shared pointer holds the new object, a lookup of its identifier
// answers null.
QVDocumentOwner::QVDocumentOwner()
{
    static std::atomic<std::uint64_t> next{1};
    _identifier = "owner-" + std::to_string(next.fetch_add(1));
    std::lock_guard<std::mutex> lock(ownersMutex());
    owners()[_identifier] = this;
}

QVDocumentOwner::~QVDocumentOwner()
{
    std::lock_guard<std::mutex> lock(ownersMutex());
    owners().erase(_identifier);
}

std::shared_ptr<QVDocumentOwner> QVDocumentOwner::documentOwnerWithIdentifier(const std::string& identifier)
{
    // The destructor needs this same mutex to erase its entry, so an owner found here cannot
    // finish being destroyed before its weak pointer is tried. One already on its way out yields
    // null.
    std::lock_guard<std::mutex> lock(ownersMutex());
    auto it = owners().find(identifier);
    return it == owners().end() ? nullptr : it->second->weak_from_this().lock();
}

QVKBSDocumentOwnerControllerDelegate::~QVKBSDocumentOwnerControllerDelegate() = default;

bool QVKBSItemFactory::isRLT() { return HostBridge::current()->isEditingApp(); }

bool QVKBSDocumentFunctionBarManager::isRLTBasedOnDocumentOwner(const QVDocumentOwner* owner)
{
    // Beyond being non-null, the owner plays no part; the answer depends on the host.
    return owner && QVKBSItemFactory::isRLT();
}

const void* QVKBSHostObservations::toolManager = nullptr;
const void* QVKBSHostObservations::selectionManager = nullptr;
std::string QVKBSHostObservations::selectedSequenceChangedName;

std::shared_ptr<QVKBSDocumentOwnerController>
QVKBSDocumentOwnerController::controllerWithDocumentOwner(std::shared_ptr<QVDocumentOwner> owner,
                                                          QVKBSDocumentOwnerControllerDelegate* delegate)
{
    return std::make_shared<QVKBSDocumentOwnerController>(std::move(owner), delegate);
}

// Without an owner no document is observed, but in the host editing application the controller
// still hears of owner changes and can pick one up later.
QVKBSDocumentOwnerController::QVKBSDocumentOwnerController()
    : QVKBSDocumentOwnerController(std::shared_ptr<QVDocumentOwner>(), nullptr)
{
}

QVKBSDocumentOwnerController::QVKBSDocumentOwnerController(std::shared_ptr<QVDocumentOwner> owner,
                                                           QVKBSDocumentOwnerControllerDelegate* delegate)
    : _documentOwner(std::move(owner)), _delegate(delegate)
{
    addDocumentObserver();
    registerForNotifications();
    // A document closed before the window's controllers go (the program's
    // end closes its documents first): the controller lets go of it while it
    // is still alive, and keeps no pointer to it afterwards.
    _documentWillDieToken = rt::NotificationCenter::defaultCenter().addObserver(
        "QVDocumentWillDie", nullptr, [this](const rt::Notification& note) {
            // The owner may by now answer another document than the one observed, so both are
            // checked. The owner is dropped only if it answers the dying document itself.
            if (!note.object || (note.object != _observedDocument && note.object != getDocument()))
                return;
            unregisterForNotifications();
            removeDocumentObserver();
            if (note.object == getDocument())
                _documentOwner.reset();
        });
    // A post that lacks the owner key is still handed on, not ignored.
    if (QVKBSItemFactory::isRLT())
        _ownerChangedToken = rt::NotificationCenter::defaultCenter().addObserver(
            QVKBSHostObservations::kCurrentDocumentOwnerChanged, nullptr, [this](const rt::Notification& n) {
                auto it = n.userInfo.find(QVKBSHostObservations::kDocumentOwnerKey);
                onCurrentDocumentOwnerChanged(it == n.userInfo.end() ? std::string() : it->second);
            });
}

QVKBSDocumentOwnerController::QVKBSDocumentOwnerController(QVDocument* document, Function function)
    : QVKBSDocumentOwnerController(document ? std::shared_ptr<QVDocumentOwner>(std::make_shared<QVKBSPlainDocumentOwner>(document))
                                            : std::shared_ptr<QVDocumentOwner>(),
                                   nullptr)
{
    // Set once the main constructor is done. Construction announces nothing, so the function first
    // hears of a later change, unlike after setDocument.
    _function = std::move(function);
}

void QVKBSDocumentOwnerController::setDocument(QVDocument* document)
{
    if (document == getDocument())
        return;
    unregisterForNotifications();
    removeDocumentObserver();
    _documentOwner = document ? std::make_shared<QVKBSPlainDocumentOwner>(document) : nullptr;
    addDocumentObserver();
    registerForNotifications();
    // Going to no document is silent here, whereas onCurrentDocumentOwnerChanged announces that
    // too.
    if (document)
        updateWithNotificationFlags(0xffffffff);
}

QVKBSDocumentOwnerController::~QVKBSDocumentOwnerController()
{
    // The callbacks capture this, so they must be gone before the object is. A token of 0 means
    // that no observation was made.
    if (_ownerChangedToken)
        rt::NotificationCenter::defaultCenter().removeObserver(_ownerChangedToken);
    rt::NotificationCenter::defaultCenter().removeObserver(_documentWillDieToken);
    unregisterForNotifications();
    removeDocumentObserver();
    _documentOwner.reset();
}

QVDocument* QVKBSDocumentOwnerController::getDocument() const
{
    return _documentOwner ? _documentOwner->getDocument() : nullptr;
}

void QVKBSDocumentOwnerController::notify(std::uint32_t flags) { updateWithNotificationFlags(flags); }

void QVKBSDocumentOwnerController::updateWithNotificationFlags(std::uint32_t flags)
{
    // The delegate is told before the function; either may be absent, and both get the flags
    // unchanged.
    if (_delegate && _delegate->respondsToUpdateWithNotificationFlags())
        _delegate->updateWithNotificationFlags(flags);
    if (_function)
        _function(flags);
}

void QVKBSDocumentOwnerController::addDocumentObserver()
{
    QVDocument* document = getDocument();
    if (!document)
        return;
    // This class has two bases, so the interface part can lie at another address than the object.
    // Turning it into a void pointer drops the type, so adding and removing must use the same cast
    // or the observer would not be found.
    void* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
    if (!document->hasObjCObserver(self))
        document->addObjCObserver(self, 0);
    _observedDocument = document;
}

void QVKBSDocumentOwnerController::removeDocumentObserver()
{
    // The remembered document is preferred because the owner may answer a different one by now.
    // The check below makes a repeated call harmless.
    QVDocument* document = _observedDocument ? _observedDocument : getDocument();
    _observedDocument = nullptr;
    if (!document)
        return;
    void* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
    if (document->hasObjCObserver(self))
        document->removeObjCObserver(self);
}

void QVKBSDocumentOwnerController::registerForNotifications()
{
    if (_isRegisteredForNotifications || !_documentOwner)
        return;
    // Set before the host test, so outside the host editing application the controller counts as
    // registered with no observations.
    _isRegisteredForNotifications = true;
    if (!QVKBSDocumentFunctionBarManager::isRLTBasedOnDocumentOwner(_documentOwner.get()))
        return;
    rt::NotificationCenter& local = rt::NotificationCenter::defaultCenter();
    rt::NotificationCenter& global = RBNotificationCenter();
    auto observe = [this](rt::NotificationCenter& center, const std::string& name, const void* object,
                          std::uint32_t flags) {
        // The center is kept with the token, since two centers are in use and each token must go
        // back to the one that issued it.
        _observations.push_back(
            {&center, center.addObserver(name, object, [this, flags](const rt::Notification&) {
                 updateWithNotificationFlags(flags);
             })});
    };
    using H = QVKBSHostObservations;
    // The host's objects and name are read at this moment; setting them later has no effect until
    // the next registration. Flag words combine bits: 0x200020 is 0x200000 with 0x20.
    observe(local, H::kActiveToolChanged, H::toolManager, 0x60);
    observe(local, H::kTextInspectorSelectionChanged, nullptr, 0x200000);
    // The selection manager's name is the host's; until it gives one, the
    // observation listens for a name nobody posts.
    observe(local,
            H::selectedSequenceChangedName.empty() ? std::string("QVKBSHostSelectedSequenceChanged")
                                                   : H::selectedSequenceChangedName,
            H::selectionManager, 0x200020);
    observe(local, H::kSelectedObjectsChanged, nullptr, 0x200020);
    observe(local, H::kUndoManagerDidUndo, nullptr, 0x200020);
    observe(local, H::kUndoManagerDidRedo, nullptr, 0x200020);
    observe(global, H::kTextOSCBecameActive, nullptr, 0x20);
    observe(global, H::kTextToolInactive, nullptr, 0x20);
    observe(global, H::kTextSelectionChanged, nullptr, 0x200000);
    observe(global, H::kTextMaterialsChanged, nullptr, 0x200000);
    observe(global, H::kUsedRangesDidRefresh, nullptr, 0x200000);
    observe(global, H::kRefInvalidation, nullptr, 0x200000);
}

void QVKBSDocumentOwnerController::unregisterForNotifications()
{
    if (!_isRegisteredForNotifications)
        return;
    _isRegisteredForNotifications = false;
    for (const Observation& o : _observations)
        o.center->removeObserver(o.token);
    _observations.clear();
}

void QVKBSDocumentOwnerController::onCurrentDocumentOwnerChanged(const std::string& ownerIdentifier)
{
    std::shared_ptr<QVDocumentOwner> owner = QVDocumentOwner::documentOwnerWithIdentifier(ownerIdentifier);
    // Being told of the owner already followed changes nothing and announces nothing. An unknown
    // identifier gives null, and the controller then follows no document.
    if (owner == _documentOwner)
        return;
    unregisterForNotifications();
    removeDocumentObserver();
    _documentOwner = std::move(owner);
    addDocumentObserver();
    registerForNotifications();
    updateWithNotificationFlags(0xffffffff);
}
