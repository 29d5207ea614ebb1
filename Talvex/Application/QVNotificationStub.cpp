/*
 * Runs a repeating timer on the main loop that hands each firing to the manager's delivery, and
 * passes over a missing loop, timer or manager without complaint.
 */
#include <Talvex/Application/QVNotificationStub.h>

#include <Talvex/Application/QVNotificationManager.h>

#include <runtime/MainLoop.h>

QVNotificationStub::QVNotificationStub(QVDocument* document, QVNotificationManager* manager, bool useTimer)
    : _pDocument(document), _pManager(manager)
{
    if (useTimer)
        createTimer();
}

QVNotificationStub::~QVNotificationStub()
{
    releaseTimer();
}

void QVNotificationStub::createTimer()
{
    // An earlier timer goes first; otherwise a second call would leave two timers in the loop.
    releaseTimer();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // The timer dies with the stub (releaseTimer), so the raw pointer is safe.
    _pTimer = rt::RunLoopTimer::create(kTimerInterval, true,
                                       [this](rt::RunLoopTimer&) { processNotifications(); });
    loop->addTimer(_pTimer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
}

void QVNotificationStub::releaseTimer()
{
    if (!_pTimer)
        return;
    // Invalidate before letting go: the loop may hold its own reference, and the callback captures
    // this stub.
    _pTimer->invalidate();
    _pTimer.reset();
}

void QVNotificationStub::processNotifications()
{
    if (_pManager)
        _pManager->processNotifications();
}

void QVNotificationStub::fire()
{
    if (_pTimer)
        _pTimer->fireNow();
}
