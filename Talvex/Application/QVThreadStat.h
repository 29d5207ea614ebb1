#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>

class KWMutex;

/// A thread's busy counter, one record of the process's circular list.
/// Threads that want to appear in the debug window's thread table make a
/// record (`registerThread`) and add their busy microseconds to it.
class QV_EXPORT QVThreadStat {
public:
    /// Makes a record named `name` and links it into the list.
    static QVThreadStat* registerThread(const KWString& name);
    /// Unlinks and frees a record made by registerThread.
    static void unregisterThread(QVThreadStat* stat);

    /// Address of the list's entry pointer (null when empty).
    static QVThreadStat** all_pointer();
    /// The mutex guarding the list, made on first call.
    static KWMutex& mutex();

    void addBusyMicroseconds(std::int64_t microseconds) { busy.fetch_add(microseconds); }

    std::atomic<std::int64_t> busy{0}; ///< busy time in microseconds
    KWString name;
    QVThreadStat* next = nullptr;

private:
    explicit QVThreadStat(const KWString& threadName) : name(threadName) {}
};
