#pragma once

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/TalvexExport.h>

#include <widgetry/WGViewModule.h>

#include <cstdint>
#include <memory>
#include <string>

class QVDocument;
class QVObjCDocument;

/// The base of every view module of the project window. Once its own view
/// is installed it observes the notifications of its window's document
/// (notify), and it stops when it, its supermodule or its window's root
/// module is taken out.
///
/// Subclasses that hide hold their notifications back: while
/// _queueNotifications is set, notify ORs the word into
/// _queuedNotificationFlags; shown again, they send themselves one notify
/// with the held word (when not zero) and clear it (replayQueuedNotifications).
class QV_EXPORT QVProViewModule : public WGViewModule, public QVNotificationManager::QVInterfaceObserver {
public:
    explicit QVProViewModule(std::string identifier, std::string label = {});
    ~QVProViewModule() override;

    /// The interface file (ui::NibRegistry) the module's views come from;
    /// empty for a module that makes its views itself.
    virtual std::string defaultModuleNibName() const { return {}; }

    /// The window controller's document when there is one, else nsDocument.
    QVObjCDocument* qv_currentDocument() const;
    /// The core document of qv_currentDocument, or null.
    QVDocument* qv_currentQVDocument() const;
    QVObjCDocument* nsDocument() const { return _nsDocument; }
    void setNSDocument(QVObjCDocument* document) { _nsDocument = document; }

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    /// The document's notification word; the base does nothing.
    void notify(std::uint32_t flags) override;

    ui::Size viewMaxSize() const override { return {16000, 16000}; }
    virtual int revealAnimationStyle() const { return 0; }

    /// YES schedules one update pass (update) on the next pass of the main
    /// loop: requests made before it runs share it. NO withdraws a pass not
    /// yet run. Without a main loop nothing is scheduled.
    void setNeedsUpdate(bool needsUpdate);
    bool updatePassPending() const { return _updatePass != 0; }

    /// Whether the module observes its window's document once its view is
    /// installed (the default). An owner that passes the document's words on
    /// to the module itself turns it off, so that the module hears each word
    /// once, in the owner's order, and not while the owner holds them back.
    bool observesDocument() const { return _observesDocument; }
    void setObservesDocument(bool observes);

    /// Whether notifications are being held back, and the word held so far.
    bool isQueueingNotifications() const { return _queueNotifications; }
    std::uint32_t queuedNotificationFlags() const { return _queuedNotificationFlags; }

protected:
    /// Ends holding notifications back and delivers what was held, once.
    void replayQueuedNotifications();

    QVObjCDocument* _nsDocument = nullptr;
    bool _queueNotifications = false;
    std::uint32_t _queuedNotificationFlags = 0;

private:
    void stopObserving();
    QVDocument* _observed = nullptr;
    bool _observesDocument = true;
    std::uint64_t _updatePass = 0;
    std::shared_ptr<int> _updateAlive = std::make_shared<int>(0);
};
