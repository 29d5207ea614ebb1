#pragma once

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/TalvexExport.h>

#include <reelbase/RBNotificationCenter.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVDocument;

namespace rt {
class NotificationCenter;
}

/// An object that answers the core document it acts on (the window
/// document, a function-bar controller). Owners are handed around as
/// shared pointers; each has an identifier by which a notification names
/// it.
class QV_EXPORT QVDocumentOwner : public std::enable_shared_from_this<QVDocumentOwner> {
public:
    QVDocumentOwner();
    virtual ~QVDocumentOwner();
    QVDocumentOwner(const QVDocumentOwner&) = delete;
    QVDocumentOwner& operator=(const QVDocumentOwner&) = delete;

    virtual QVDocument* getDocument() const = 0;
    /// Unique in the process for the owner's lifetime.
    const std::string& documentOwnerIdentifier() const { return _identifier; }
    /// The living owner with that identifier (held by a shared pointer), or null.
    static std::shared_ptr<QVDocumentOwner> documentOwnerWithIdentifier(const std::string& identifier);

private:
    std::string _identifier;
};

/// Told of every change that may concern the function-bar items of a
/// document. A delegate that does not answer the message says so.
class QV_EXPORT QVKBSDocumentOwnerControllerDelegate {
public:
    virtual ~QVKBSDocumentOwnerControllerDelegate();
    virtual bool respondsToUpdateWithNotificationFlags() const { return true; }
    virtual void updateWithNotificationFlags(std::uint32_t flags) = 0;
};


/// The host notifications the controller follows for a hosted owner, and
/// the host objects it observes them on (null: any object; the host sets
/// them when it runs the engine).
struct QV_EXPORT QVKBSHostObservations {
    static constexpr const char* kActiveToolChanged = "RBToolManagerActiveToolChangedNotification";
    static constexpr const char* kTextInspectorSelectionChanged = "QVTextInspectorContrller::TextSelectionChanged";
    static constexpr const char* kSelectedObjectsChanged = "WGSelectedObjectsChangedNotification";
    static constexpr const char* kUndoManagerDidUndo = "NSUndoManagerDidUndoChangeNotification";
    static constexpr const char* kUndoManagerDidRedo = "NSUndoManagerDidRedoChangeNotification";
    static constexpr const char* kTextOSCBecameActive = "RBTextOSCBecameActive";
    static constexpr const char* kTextToolInactive = "RBSequenceOperationsTextToolInactive";
    static constexpr const char* kTextSelectionChanged = RBTextSelectionChangedNotification;
    static constexpr const char* kTextMaterialsChanged = "RBTextMaterialsChanged";
    /// Posted with the effect stack's timeline object when what a hosted
    /// effect shows changed.
    static constexpr const char* kEffectsDisplayedChannelsChanged = "RBEffectsDisplayedChannelsChangedNotification";
    static constexpr const char* kUsedRangesDidRefresh = "RBUsedRangesDidRefreshNotification";
    static constexpr const char* kRefInvalidation = "RBRefInvalidationNotification";
    /// The host's current document owner changed; the user info names the
    /// new owner's identifier under "documentOwner".
    static constexpr const char* kCurrentDocumentOwnerChanged = "QVKBS_RLT_CurrentDocumentOwnerChangedNotificationName";
    static constexpr const char* kDocumentOwnerKey = "documentOwner";

    /// The host's default tool manager and selection manager, and the
    /// selection manager's selected-sequence-changed notification (empty:
    /// not observed).
    static const void* toolManager;
    static const void* selectionManager;
    static std::string selectedSequenceChangedName;
};

/// Follows one document owner for a function-bar controller (its delegate,
/// not retained): observes the owner's document and, for an owner of the
/// host editing application, the host's tool, text, selection and undo
/// notifications; inside the host it also follows the host's current owner.
/// Every change reaches the delegate as a flag word.
class QV_EXPORT QVKBSDocumentOwnerController : public QVDocumentOwner,
                                               public QVNotificationManager::QVInterfaceObserver {
public:
    static std::shared_ptr<QVKBSDocumentOwnerController>
    controllerWithDocumentOwner(std::shared_ptr<QVDocumentOwner> owner, QVKBSDocumentOwnerControllerDelegate* delegate);
    QVKBSDocumentOwnerController(std::shared_ptr<QVDocumentOwner> owner, QVKBSDocumentOwnerControllerDelegate* delegate);
    /// No owner, no delegate.
    QVKBSDocumentOwnerController();
    /// Follows a document of its own (no other owner): the form the
    /// function strip's controllers hold; `function` hears every flag word.
    using Function = std::function<void(std::uint32_t flags)>;
    explicit QVKBSDocumentOwnerController(QVDocument* document, Function function = {});
    ~QVKBSDocumentOwnerController() override;

    /// Follows another document (null: none); a new one is announced to the
    /// delegate with every bit set.
    void setDocument(QVDocument* document);
    void setDelegate(Function function) { _function = std::move(function); }

    QVDocument* getDocument() const override;
    void notify(std::uint32_t flags) override;
    void updateWithNotificationFlags(std::uint32_t flags);
    void addDocumentObserver();
    void removeDocumentObserver();
    void registerForNotifications();
    void unregisterForNotifications();
    /// The user info of a current-owner notification.
    void onCurrentDocumentOwnerChanged(const std::string& ownerIdentifier);

    QVKBSDocumentOwnerControllerDelegate* delegate() const { return _delegate; }
    const std::shared_ptr<QVDocumentOwner>& documentOwner() const { return _documentOwner; }
    bool isRegisteredForNotifications() const { return _isRegisteredForNotifications; }
    /// The host observations made now (0 or 12).
    std::size_t hostObservationCount() const { return _observations.size(); }

private:
    struct Observation {
        rt::NotificationCenter* center;
        std::uint64_t token;
    };

    std::shared_ptr<QVDocumentOwner> _documentOwner;
    QVKBSDocumentOwnerControllerDelegate* _delegate = nullptr;
    Function _function;
    bool _isRegisteredForNotifications = false;
    /// The document observed (the owner's when observation began).
    QVDocument* _observedDocument = nullptr;
    std::vector<Observation> _observations;
    std::uint64_t _ownerChangedToken = 0;
    /// "QVDocumentWillDie": the document observed goes before the controller.
    std::uint64_t _documentWillDieToken = 0;
};
