/*
 * Keeps named timings, reports them to a debug window and prints them through a replaceable sink.
 * Construction enables metrics from the command line or, if none are named there, from the
 * preferences; starts and stops then find each statistic by name, creating it on first use. A stop
 * records its statistic and also signals the ones waiting on it. Each profiler's recursive lock
 * guards its statistics, while a separate mutex guards the process-wide hooks, which are copied
 * out so that it is free when they run.
 */
#include <Talvex/Application/QVProfiler.h>

#include <Talvex/Application/DoneDrawingObserver.h>

#include <runtime/Bundle.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Process.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace {

// Shared by all profilers in the process. A null defaults pointer or an empty sink selects the
// standard store or standard output; an empty watcher or window function is skipped.
struct Hooks {
    std::mutex mutex;
    QVProfiler::OutputSink sink;
    rt::UserDefaults* defaults = nullptr;
    QVProfilerDrawingWatcherHook drawingWatcher;
    QVProfilerDebugWindowHook debugWindow;
};

Hooks& hooks()
{
    // Never deleted, so the hooks still exist if a profiler is used or destroyed during static
    // destruction at exit.
    static Hooks* h = new Hooks;
    return *h;
}

// The mutex covers reading the pointer, not using the store, so a store that was set must outlive
// every use of the returned reference.
rt::UserDefaults& userDefaults()
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    return h.defaults ? *h.defaults : rt::UserDefaults::standard();
}

// Returns a copy so that the caller runs the functions with the mutex free; a hook that called one
// of the setters would otherwise block on this non-recursive mutex.
QVProfilerDrawingWatcherHook drawingWatcher()
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    return h.drawingWatcher;
}

QVProfilerDebugWindowHook debugWindow()
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    return h.debugWindow;
}

// A null bundle or an absent key gives the fallback. Longer values are cut by bytes: 300 become
// 255.
std::string infoText(const rt::Bundle* bundle, const char* key, const char* fallback)
{
    if (!bundle || !bundle->infoValue(key))
        return fallback;
    std::string text = bundle->infoString(key);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

/// The ASCII form of a UTF-8 text; nothing when a character is not ASCII.
bool toASCII(const std::string& text, std::string& out)
{
    // The unsigned type matters: where plain char is signed, a byte such as 0xC3 would be negative
    // and pass as ASCII.
    for (unsigned char c : text)
        if (c > 0x7f)
            return false;
    out = text;
    return true;
}

} // namespace

std::atomic<QVProfiler*> QVProfiler::_shared{nullptr};
std::atomic<bool> QVProfiler::_isRegisteredForNoMoreDrawingNotification{false};

// Puts starred names first, then ignores case: "*paint", "Draw", "export". "Draw" and "draw"
// compare equal and so share one statistic.
bool QVProfiler::ltstr::operator()(const char* a, const char* b) const
{
    const bool starA = a[0] == '*';
    const bool starB = b[0] == '*';
    if (starA != starB)
        return starA;
    if (starA)
        return strcasecmp(a + 1, b + 1) < 0;
    return strcasecmp(a, b) < 0;
}

QVProfiler::QVProfiler() : KWSingleton(0)
{
    // Parsing enables the named statistics as it goes. With none named, the profiler starts
    // inactive and loads the saved selection, which takes effect once setActive(true) is called.
    _active = _fromCommandLine = parseCommandLine();
    if (!_fromCommandLine)
        readFromPreferences();
    // atoi gives 0 for text that does not begin with a number, so such a value, like "0", prints
    // no header.
    const auto smoke = rt::Process::environmentValue("PlexaSmokeTest");
    if (smoke && std::atoi(smoke->c_str()) != 0 && _active)
        printHeader();
}

QVProfiler::~QVProfiler()
{
    if (_active)
        print();
    // A selection made on the command line holds for this run and must not overwrite the saved
    // one.
    if (!_fromCommandLine)
        writeToPreferences();
    // Clears the shared pointer only if it is this object; destroying a separate profiler leaves
    // it alone. A failed exchange writes to its first argument, hence the local copy.
    QVProfiler* self = this;
    _shared.compare_exchange_strong(self, nullptr);
    // The map owns both the statistics and the key copies made in getTimeStat. Neither this walk
    // nor clear() compares keys, so no freed key is read.
    for (auto& [key, stat] : _stats) {
        delete stat;
        delete[] key;
    }
    _stats.clear();
}

QVProfiler* QVProfiler::makeInstance()
{
    static std::once_flag once;
    // The release store pairs with the acquire load in getInstance: a thread that sees the pointer
    // also sees the finished object.
    std::call_once(once, [] { _shared.store(new QVProfiler, std::memory_order_release); });
    return _shared.load(std::memory_order_acquire);
}

void QVProfiler::startStat(const char* name)
{
    if (!_active)
        return;
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    QVProfilerTimeStat* stat = getTimeStat(name);
    // A second start while the timer runs is ignored, so the first start time stands.
    if (stat->isEnabled() && !stat->getTimer().isRunning())
        stat->getTimer().start();
}

void QVProfiler::restartStat(const char* name)
{
    if (!_active)
        return;
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    QVProfilerTimeStat* stat = getTimeStat(name);
    // The run in progress is ended without recordStat, so the debug window is not told of it.
    if (stat->getTimer().isRunning())
        stat->getTimer().stop();
    stat->getTimer().start();
}

void QVProfiler::stopStat(const char* name)
{
    if (!_active)
        return;
    // Gathers whether anything was recorded, so updateStats runs once, after the lock is released,
    // however many waiters ended.
    bool recorded = false;
    {
        // The stop, its waiters and its counters are one step for every
        // other thread; the debug window hears of each record as it is made.
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        QVProfilerTimeStat* stat = getTimeStat(name);
        if (stat->getTimer().isRunning()) {
            stat->finishTiming();
            recordStat(stat);
            recorded = true;
        }
        // Waiters are signalled even if this statistic was not running. One whose signal returns
        // false leaves the queue without being recorded here.
        while (QVProfilerTimeStat* waiter = stat->popWaiter()) {
            if (waiter->signal(stat)) {
                recordStat(waiter);
                recorded = true;
            }
        }
        stat->notifyCounters();
    }
    if (recorded)
        updateStats();
}

void QVProfiler::waitForStat(const char* name, const char* other)
{
    if (!_active)
        return;
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    QVProfilerTimeStat* stat = getTimeStat(name);
    // With "open" running, waiting for "redraw" queues "open" on "redraw", and the next
    // stopStat("redraw") signals it. If "open" is not running, nothing is queued.
    if (stat->getTimer().isRunning())
        getTimeStat(other)->addWaiter(stat);
}

void QVProfiler::waitForAllDrawingStat(const char* name)
{
    if (!_active)
        return;
    // getTimeStat locks for itself, and statistics are deleted only in the destructor, so the
    // pointer stays valid between the locked sections below.
    QVProfilerTimeStat* stat = getTimeStat(name);
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        if (!stat->getTimer().isRunning())
            return;
    }
    // The watcher and the notification centre take locks of their own, and
    // the watcher's end comes back through a stop on the main thread: they
    // are called without the profiler's lock.
    const QVProfilerDrawingWatcherHook watcher = drawingWatcher();
    if (watcher.startWatching)
        watcher.startWatching();
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        // startStat takes the lock again, which works because it is recursive. "allDrawingDone" is
        // the statistic whose stop signals everything waiting for drawing to end.
        startStat("allDrawingDone");
        stat->setWaitTime(watcher.waitTime);
    }
    // exchange lets exactly one caller see false, so concurrent first calls add one observer. The
    // flag is static and covers all profilers.
    if (!_isRegisteredForNoMoreDrawingNotification.exchange(true)) {
        DoneDrawingObserver* observer = &DoneDrawingObserver::sharedDoneDrawingObserver();
        // Registered once: the watcher heard is the one installed when the
        // notification comes, so a watcher installed later is heard too.
        rt::NotificationCenter::defaultCenter().addObserver(
            QVDrawingWatcherNoMoreDrawing, nullptr, [observer](const rt::Notification& n) {
                if (n.object == drawingWatcher().watcher)
                    observer->doneDrawing(n);
            });
    }
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    getTimeStat("allDrawingDone")->addWaiter(stat);
}

QVProfilerStat* QVProfiler::getStat(const char* name) { return getTimeStat(name); }

QVProfilerTimeStat* QVProfiler::getTimeStat(const char* name)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    // The cast only satisfies the map's char* key type; the lookup does not write to the name.
    auto it = _stats.find(const_cast<char*>(name));
    if (it != _stats.end())
        return static_cast<QVProfilerTimeStat*>(it->second);
    const std::size_t length = std::strlen(name);
    // The caller's text may be short-lived, as with the ascii strings of the two parsers, so the
    // map needs its own copy, terminator included.
    char* key = new char[length + 1];
    std::memcpy(key, name, length + 1);
    // The size before insertion becomes the index: the first statistic gets 0, the next 1. This is
    // creation order, not the sorted position used by getTimeStat(int).
    auto* stat = new QVProfilerTimeStat(KWString(name), static_cast<std::int32_t>(_stats.size()));
    _stats.emplace(key, stat);
    return stat;
}

QVProfilerStat* QVProfiler::getStat(int position) const { return getTimeStat(position); }

QVProfilerTimeStat* QVProfiler::getTimeStat(int position) const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    // With three statistics, positions 0 to 2 are valid. Positions follow ltstr order, so a new
    // name can shift the ones after it.
    if (position < 0 || static_cast<std::size_t>(position) >= _stats.size())
        return nullptr;
    auto it = _stats.begin();
    std::advance(it, position);
    return static_cast<QVProfilerTimeStat*>(it->second);
}

int QVProfiler::getIndex(const char* name) const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    int position = 0;
    for (const auto& entry : _stats) {
        // Matches case exactly, though the map ignores case. A name not found gives 0, the same
        // number as the first position.
        if (std::strcmp(entry.first, name) == 0)
            return position;
        ++position;
    }
    return 0;
}

int QVProfiler::count() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return static_cast<int>(_stats.size());
}

void QVProfiler::reset()
{
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        for (auto& entry : _stats)
            entry.second->reset();
    }
    updateStats();
}

void QVProfiler::print() const
{
    // The lock is held throughout, so the output sink runs under it and must not wait for a thread
    // that needs the profiler.
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    writeOutput("\n=====================================================================\n");
    writeOutput("Profile Statistics:\n");
    for (const auto& entry : _stats)
        entry.second->print();
}

void QVProfiler::osVersion(int& major, int& minor, int& patch)
{
    static int version[3] = {0, 0, 0};
    static std::once_flag once;
    std::call_once(once, [] {
        struct utsname info {};
        // A failed uname leaves zeros, and a short release such as "6.8" fills two numbers and
        // leaves the patch at 0.
        if (uname(&info) == 0)
            std::sscanf(info.release, "%d.%d.%d", &version[0], &version[1], &version[2]);
    });
    major = version[0];
    minor = version[1];
    patch = version[2];
}

void QVProfiler::printHeader()
{
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle();
    std::string build = infoText(bundle.get(), "Build", "0000");
    const std::size_t dot = build.find('.');
    // Drops everything through the first dot: "7.412" becomes "412". A build without a dot stays
    // whole.
    if (dot != std::string::npos)
        build = build.substr(dot + 1);
    const std::string train = infoText(bundle.get(), "Train", "NoTrain");
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    char os[64];
    std::snprintf(os, sizeof os, "%d.%d.%d", major, minor, patch);
    writeOutput("PerfHeader<Plexa\t" + build + "\t" + train + "\t" + os + ">PerfHeader\n");
}

void QVProfiler::writeToPreferences()
{
    rt::PropertyList::Array names;
    names.reserve(64);
    {
        // Names are gathered under the lock, but the store is called after its release, so other
        // threads can keep timing during the write.
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        for (const auto& entry : _stats)
            if (entry.second->isEnabled())
                names.emplace_back(std::string(entry.first));
    }
    rt::UserDefaults& defaults = userDefaults();
    defaults.setObject(kEnabledMetricsKey, rt::PropertyList(std::move(names)));
    defaults.synchronize();
}

void QVProfiler::readFromPreferences()
{
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        // Everything is switched off first, so the stored list replaces the current selection.
        // With no stored list, all statistics stay off.
        for (auto& entry : _stats)
            entry.second->setEnabled(false);
    }
    const auto names = userDefaults().arrayForKey(kEnabledMetricsKey);
    if (!names)
        return;
    for (const rt::PropertyList& entry : *names) {
        std::string ascii;
        if (!entry.isString() || !toASCII(entry.string(), ascii))
            continue;
        getStat(ascii.c_str())->setEnabled(true);
    }
}

bool QVProfiler::parseCommandLine()
{
    const std::vector<std::string> arguments = rt::Process::arguments();
    bool named = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != "-profileMetrics")
            continue;
        // rfind from position 0 tests whether the argument starts with a dash. "-profileMetrics
        // draw load -x" enables draw and load, then stops at -x; the outer loop goes on, so a
        // repeated option adds its names too.
        for (std::size_t j = i + 1; j < arguments.size() && arguments[j].rfind('-', 0) != 0; ++j) {
            std::string ascii;
            if (!toASCII(arguments[j], ascii))
                continue;
            getStat(ascii.c_str())->setEnabled(true);
            named = true;
        }
    }
    // True only if at least one ASCII name followed the option; the option alone leaves the choice
    // to the preferences.
    return named;
}

void QVProfiler::toggleProfilerPanel()
{
    const QVProfilerDebugWindowHook hook = debugWindow();
    if (hook.showWindow)
        hook.showWindow();
}

void QVProfiler::recordStat(QVProfilerStat* stat)
{
    if (!_active)
        return;
    // stopStat calls this under the profiler's lock, so the profiler's lock is taken before the
    // hook mutex; taking them in the opposite order elsewhere could deadlock.
    const QVProfilerDebugWindowHook hook = debugWindow();
    if (hook.updateTimeStat)
        hook.updateTimeStat(stat, stat->getIndex());
}

void QVProfiler::updateStats()
{
    const QVProfilerDebugWindowHook hook = debugWindow();
    if (hook.updateStats)
        hook.updateStats();
}

void QVProfiler::setOutputSink(OutputSink sink)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    h.sink = std::move(sink);
}

void QVProfiler::writeOutput(const std::string& text)
{
    OutputSink sink;
    {
        Hooks& h = hooks();
        std::lock_guard<std::mutex> guard(h.mutex);
        // Working on a copy lets the sink itself call writeOutput or setOutputSink without
        // blocking on the hook mutex.
        sink = h.sink;
    }
    if (sink) {
        sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void QVProfiler::setUserDefaults(rt::UserDefaults* defaults)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    // Only the pointer is kept; the store still belongs to the caller.
    h.defaults = defaults;
}

void QVProfiler::setDrawingWatcherHook(QVProfilerDrawingWatcherHook hook)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    h.drawingWatcher = std::move(hook);
}

void QVProfiler::setDebugWindowHook(QVProfilerDebugWindowHook hook)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> guard(h.mutex);
    // Later lookups see the new hook, but a thread that already copied the old one may still call
    // it, so what it captures must live on past the replacement.
    h.debugWindow = std::move(hook);
}
