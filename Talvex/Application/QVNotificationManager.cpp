/*
 * Gathers change flags and modified channels, then delivers them to the observers in one pass,
 * highest priority first. Posts combine their bits in a pending word, and the first nonzero one
 * arms the delivery. processNotifications takes the word, notifies a snapshot of the records and
 * decides which channels to keep. The ordered list, the last record of each priority and the
 * records of each observer describe the same registrations, so they must change together.
 */
#include <Talvex/Application/QVNotificationManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVCurrentThread.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationStub.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kOtherThreadMessage =
    "Tried to post a notification from a thread other than the main thread. "
    "Is an Extenda trying to change parameters during a render?";

/// The change kind of the channel library that marks a value edit.
constexpr std::uint32_t kValueChangeKind = 1;

} // namespace

QVNotificationManager::QVInterfaceObserver::~QVInterfaceObserver() = default;

std::string QVNotificationManager::QVInterfaceObserver::description() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(this));
    return text;
}

QVNotificationManager::QVNotificationManager(QVDocument* document, bool processAutomatically)
    : _pStub(std::make_unique<QVNotificationStub>(document, this, false)), _pDocument(document)
{
    setIsProcessingAutomatically(processAutomatically);
}

// The run-loop observer and the stub's timer are shut off first, and the stub forgets the manager
// before it is released, so neither calls into a manager being destroyed.
QVNotificationManager::~QVNotificationManager()
{
    deleteRunLoopObserver();
    _pStub->releaseTimer();
    _pStub->setManager(nullptr);
    _pStub.reset();
}

void QVNotificationManager::setIsProcessingAutomatically(bool on)
{
    // Repeating the current state must not restart the timer or replace the run-loop observer.
    if (on == _processingAutomatically)
        return;
    if (on) {
        _pStub->createTimer();
        createRunLoopObserver();
    } else {
        _pStub->releaseTimer();
        deleteRunLoopObserver();
    }
    _processingAutomatically = on;
}

// --- Registration ----------------------------------------------------------

void QVNotificationManager::addObjCObserver(void* observer, long priority)
{
    // Delivery casts the stored pointer straight back to QVInterfaceObserver, so callers must
    // convert from exactly that type to void*. A pointer to a derived class with several bases may
    // have another address.
    addObserver(observer, priority, QVObserver::interfaceObserver);
}

void QVNotificationManager::addCPPObserver(QVCPPObserver* observer, long priority)
{
    addObserver(observer, priority, QVObserver::cppObserver);
}

// Does not look for an existing registration: an observer added twice has two records, is notified
// twice per delivery and needs two removals.
void QVNotificationManager::addObserver(void* observer, long priority, QVObserver::QVObserverType type)
{
    auto record = std::make_shared<QVObserver>();
    record->observer = observer;
    record->priority = priority;
    record->type = type;
    record->sequence = _nextSequence++;
    // After the last record of the lowest priority at or above this one.
    const auto above = _lastOfPriority.lower_bound(record->priority);
    // With priorities 10, 10, 5 in the list, a new 7 finds key 10 and goes behind the second 10,
    // as does a new 10. A new 20 finds no key and goes to the front.
    const auto position = above == _lastOfPriority.end() ? _observers.begin() : std::next(above->second);
    // Copied out now because the insert moves `record` away.
    const std::int64_t key = record->priority;
    const auto inserted = _observers.insert(position, std::move(record));
    _lastOfPriority[key] = inserted;
    // These iterators are kept for later removal, so Records must be a container whose other
    // inserts and erases leave them valid, as std::list does.
    _recordsOf[observer].push_back(inserted);
}

void QVNotificationManager::removeObjCObserver(void* observer)
{
    removeObserver(observer);
}

void QVNotificationManager::removeCPPObserver(QVCPPObserver* observer)
{
    removeObserver(observer);
}

void QVNotificationManager::removeObserver(void* observer)
{
    auto record = findRecord(observer);
    if (record == _observers.end())
        return;
    // A delivery under way holds the record in its snapshot and skips it.
    (*record)->removed = true;
    const std::int64_t key = (*record)->priority;
    const auto last = _lastOfPriority.find(key);
    // With 10a, 10b, 5c in the list, removing 10b makes 10a the last of its priority. Removing 5c
    // finds 10b before it, a different priority, so the entry for 5 goes.
    if (last != _lastOfPriority.end() && last->second == record) {
        if (record != _observers.begin() && (*std::prev(record))->priority == key)
            last->second = std::prev(record);
        else
            _lastOfPriority.erase(last);
    }
    const auto records = _recordsOf.find(observer);
    if (records != _recordsOf.end()) {
        std::vector<Records::iterator>& list = records->second;
        list.erase(std::find(list.begin(), list.end(), record));
        if (list.empty())
            _recordsOf.erase(records);
    }
    // Erased last, as the steps above still use the iterator and its neighbour.
    _observers.erase(record);
}

bool QVNotificationManager::hasObjCObserver(void* observer) const
{
    return hasObserver(observer);
}

bool QVNotificationManager::hasCPPObserver(QVCPPObserver* observer) const
{
    return hasObserver(observer);
}

bool QVNotificationManager::hasObserver(void* observer) const
{
    return findRecord(observer) != _observers.end();
}

std::optional<std::int64_t> QVNotificationManager::getObserverPriority(void* observer) const
{
    const auto record = findRecord(observer);
    if (record == _observers.end())
        return std::nullopt;
    return (*record)->priority;
}

// Changes one record, the one findRecord picks, and holds until undone. Masks add up: ignoring 0x4
// and then 0x8 gives 0xC, and undoing 0x4 leaves 0x8.
void QVNotificationManager::ignoreObserver(void* observer, bool ignore, unsigned int flags)
{
    auto record = findRecord(observer);
    if (record == _observers.end())
        return;
    if (ignore)
        (*record)->ignoreMask |= flags;
    else
        (*record)->ignoreMask &= ~flags;
}

void QVNotificationManager::ignoreObserverOnce(void* observer, unsigned int flags)
{
    auto record = findRecord(observer);
    if (record != _observers.end())
        (*record)->ignoreOnceMask |= flags;
}

void QVNotificationManager::unignoreObserverOnce(void* observer, unsigned int flags)
{
    auto record = findRecord(observer);
    if (record != _observers.end())
        (*record)->ignoreOnceMask &= ~flags;
}

QVNotificationManager::Records::iterator QVNotificationManager::findRecord(void* observer)
{
    const auto records = _recordsOf.find(observer);
    if (records == _recordsOf.end())
        return _observers.end();
    // The first in list order: the highest priority, then the earliest.
    auto first = records->second.front();
    // The records are stored in order of registration, so the front one need not win: after
    // priorities 5 and then 10, the second is chosen.
    for (const Records::iterator& it : records->second) {
        if ((*it)->priority > (*first)->priority ||
            ((*it)->priority == (*first)->priority && (*it)->sequence < (*first)->sequence))
            first = it;
    }
    return first;
}

QVNotificationManager::Records::const_iterator QVNotificationManager::findRecord(void* observer) const
{
    // The search modifies nothing; the cast just lets both overloads share it.
    return const_cast<QVNotificationManager*>(this)->findRecord(observer);
}

// --- Posting ----------------------------------------------------------------

bool QVNotificationManager::acceptsCallFromThisThread() const
{
    if (!theApp)
        return false;
    // The thread is checked just for automatic processing with a UI. A manager driven by hand, or
    // one whose main thread is not known, accepts the call.
    if (!theApp->noUI && _processingAutomatically) {
        const QVCurrentThread* mainThread = QVCurrentThread::getInstance();
        if (mainThread && !mainThread->isCurrentThread()) {
            rt::Log::error(kOtherThreadMessage);
            return false;
        }
    }
    return true;
}

bool QVNotificationManager::documentIsInTemporaryUndo() const
{
    return _temporaryUndoQuery && _temporaryUndoQuery();
}

void QVNotificationManager::postNotification(unsigned int flags)
{
    if (!acceptsCallFromThisThread())
        return;
    const std::uint32_t old = _pendingFlags;
    _pendingFlags = old | flags;
    // Posts made before a delivery merge: 0x4 and then 0x20 leave 0x24 pending, and just the first
    // finds the word at zero and arms it.
    if (flags == 0 || old != 0)
        return; // the delivery is already armed
    // processNotifications takes the observer off the loop, so the first post afterwards has to
    // put it back.
    if (_pRunLoopObserver) {
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->addObserver(_pRunLoopObserver, rt::kCommonModes);
    }
    _pStub->fire();
}

void QVNotificationManager::willModifyChannel(const QVChannelBase* channel, unsigned int kind)
{
    if (!acceptsCallFromThisThread())
        return;
    if (documentIsInTemporaryUndo())
        return;
    // Arms no delivery; observers hear of the channel once flags are posted.
    _modifiedChannelSet.emplace(QVChannelRef(channel, nullptr), kind);
}

bool QVNotificationManager::wasChannelModified(const QVChannelRef& channel) const
{
    // Entries also carry the change kind, which the caller does not give, so this scans and
    // compares the channels alone.
    for (const ModifiedChannel& entry : _modifiedChannelSet) {
        if (entry.first == channel)
            return true;
    }
    return false;
}

bool QVNotificationManager::wasChannelModified(const QVChannelBase* channel) const
{
    return wasChannelModified(QVChannelRef(channel, nullptr));
}

void QVNotificationManager::clearLastModifiedChannels()
{
    _lastModifiedChannels.clear();
}

// --- Delivery ---------------------------------------------------------------

void QVNotificationManager::processNotifications()
{
    if (_processingAutomatically) {
        // The backstop fires two seconds after the latest delivery attempt.
        _pStub->releaseTimer();
        _pStub->createTimer();
    }
    // Stays off the loop until a post arms it again, so idle loop passes do not call in here.
    if (_pRunLoopObserver) {
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->removeObserver(_pRunLoopObserver, rt::kCommonModes);
    }

    const std::uint32_t taken = _pendingFlags;
    if (taken == 0)
        return;
    // Posts from here on, also by observers, arm the next delivery.
    _pendingFlags = 0;

    // Channels recorded before the selection changed are dropped before observers run. With
    // `taken` 0x28 the change-done step below therefore finds none, unless an observer records new
    // ones.
    if (taken & kQVNotifyObjectChange) {
        _modifiedChannelSet.clear();
        _modifiedChannels.clear();
    }
    if (_modifiedChannels.empty()) {
        for (const ModifiedChannel& entry : _modifiedChannelSet)
            _modifiedChannels.push_back(entry.first);
    }

    // Observers may register or unregister others from inside notify: walk a
    // snapshot, skip the records removed meanwhile; records added meanwhile
    // wait for the next delivery.
    const std::vector<std::shared_ptr<QVObserver>> snapshot(_observers.begin(), _observers.end());
    for (const std::shared_ptr<QVObserver>& record : snapshot) {
        // Tested on each turn, not when the snapshot is taken: an observer removed by an earlier
        // one may already be freed, while its shared record is still valid.
        if (record->removed)
            continue;
        std::uint32_t flags = taken;
        // The once mask is used up by the next delivery that reaches the record, even if no bit
        // matches: a mask of 0x20 with `taken` 0x8 still sends 0x8 and is cleared.
        if (record->ignoreOnceMask != 0) {
            flags &= ~record->ignoreOnceMask;
            record->ignoreOnceMask = 0;
        }
        // With `taken` 0x28 and an ignore mask of 0x20 the observer gets 0x8; with `taken` 0x20
        // nothing is left and it is not called.
        flags &= ~record->ignoreMask;
        if (flags == 0)
            continue;
        if (record->type == QVObserver::interfaceObserver)
            static_cast<QVInterfaceObserver*>(record->observer)->notify(flags);
        else
            static_cast<QVCPPObserver*>(record->observer)->notify(flags);
    }

    // True for a completed change without a channel reset: 0x8 passes, 0x800008 does not.
    if ((taken & (kQVNotifyChannelReset | kQVNotifyChangeDone)) == kQVNotifyChangeDone) {
        // The keep flag protects the list for one such delivery and then clears itself.
        if (_keepLastModifiedChannels) {
            _keepLastModifiedChannels = false;
        } else {
            bool hasValueChange = false;
            for (const ModifiedChannel& entry : _modifiedChannelSet) {
                if (entry.second == kValueChangeKind) {
                    hasValueChange = true;
                    break;
                }
            }
            // A completed change with no value edit leaves the former list in place. During a
            // temporary undo the list is emptied but not refilled.
            if (hasValueChange) {
                _lastModifiedChannels.clear();
                if (!documentIsInTemporaryUndo()) {
                    for (const ModifiedChannel& entry : _modifiedChannelSet) {
                        if (entry.second == kValueChangeKind)
                            _lastModifiedChannels.push_back(entry.first);
                    }
                }
            }
        }
    }
    // Empties the list even when the keep flag is set, as a reset skips the block above and leaves
    // that flag for a later delivery.
    if (taken & kQVNotifyChannelReset)
        _lastModifiedChannels.clear();

    // A drag keeps its channels until the change completes.
    if ((taken & (kQVNotifyChangeDelta | kQVNotifyChangeDone)) == kQVNotifyChangeDelta)
        return;
    // Reached with 0x8, 0xC or neither drag bit, while 0x4 alone has returned above. Channels that
    // observers recorded during this delivery go too.
    _modifiedChannelSet.clear();
    _modifiedChannels.clear();
}

void QVNotificationManager::printObservers() const
{
    for (const std::shared_ptr<QVObserver>& record : _observers) {
        // Other records do not point to a QVInterfaceObserver, so the cast below would be wrong
        // for them.
        if (record->type != QVObserver::interfaceObserver)
            continue;
        const auto* observer = static_cast<const QVInterfaceObserver*>(record->observer);
        rt::Log::writef(rt::LogLevel::Info, "%s retain: %ld", observer->description().c_str(),
                        observer->retainCount());
    }
}

// --- Run-loop observer ------------------------------------------------------

void QVNotificationManager::createRunLoopObserver()
{
    // Drops any former observer, so the manager has one at most. The new one repeats and runs
    // before the loop sleeps or exits, which lets the posts of one pass arrive together.
    deleteRunLoopObserver();
    // Invalidated before the manager goes, so the raw pointer stays valid.
    _pRunLoopObserver = rt::RunLoopObserver::create(
        rt::kActivityBeforeWaiting | rt::kActivityExit, true, 0,
        [this](rt::RunLoopObserver&, rt::RunLoopActivities) { updateRunLoopObserver(this); });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addObserver(_pRunLoopObserver, rt::kCommonModes);
}

void QVNotificationManager::deleteRunLoopObserver()
{
    if (!_pRunLoopObserver)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->removeObserver(_pRunLoopObserver, rt::kCommonModes);
    // Runs even without a main loop, so the callback with its raw manager pointer is disabled in
    // either case.
    _pRunLoopObserver->invalidate();
    _pRunLoopObserver.reset();
}

void QVNotificationManager::updateRunLoopObserver(QVNotificationManager* manager)
{
    if (manager)
        manager->processNotifications();
}
