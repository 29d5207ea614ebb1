#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <memory>

class QVNotificationManager;

namespace rt {
class RunLoopTimer;
}

/// The window-side companion of a notification manager: owns the backstop
/// timer that makes the main loop run through a pass after a first post, and
/// that delivers whatever is still pending every 2 seconds.
class QV_EXPORT QVNotificationStub {
public:
    /// Seconds between backstop firings.
    static constexpr double kTimerInterval = 2.0;

    /// Creates the timer when useTimer is set. manager is the one whose
    /// notifications the timer delivers (not owned; may be null).
    QVNotificationStub(QVDocument* document, QVNotificationManager* manager, bool useTimer);
    /// Releases the timer first.
    ~QVNotificationStub();
    QVNotificationStub(const QVNotificationStub&) = delete;
    QVNotificationStub& operator=(const QVNotificationStub&) = delete;

    /// A repeating timer in the default, event-tracking and modal-panel modes
    /// of the main loop (nothing when no main loop is installed). An earlier
    /// timer is released first.
    void createTimer();
    /// Invalidates and forgets the timer, if any.
    void releaseTimer();
    /// The timer callback: delivers through the manager, if there is one.
    void processNotifications();
    /// Makes the timer fire on the next pass; nothing without a timer.
    void fire();

    /// The manager is forgotten when it goes before the stub.
    void setManager(QVNotificationManager* manager) { _pManager = manager; }
    QVNotificationManager* getManager() const { return _pManager; }
    QVDocument* getDocument() const { return _pDocument; }
    bool hasTimer() const { return _pTimer != nullptr; }
    const std::shared_ptr<rt::RunLoopTimer>& getTimer() const { return _pTimer; }

private:
    QVDocument* _pDocument;
    QVNotificationManager* _pManager;
    std::shared_ptr<rt::RunLoopTimer> _pTimer;
};
