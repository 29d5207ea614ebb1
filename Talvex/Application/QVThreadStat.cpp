/*
 * Keeps the thread records in a ring entered through gEntry, linked and unlinked under one mutex.
 */
#include <Talvex/Application/QVThreadStat.h>

#include <kernwell/KWMutex.h>

namespace {
QVThreadStat* gEntry = nullptr;
}

QVThreadStat** QVThreadStat::all_pointer() { return &gEntry; }

KWMutex& QVThreadStat::mutex()
{
    // Not deleted, so threads ending during process exit can still lock it.
    static KWMutex* m = new KWMutex(false);
    return *m;
}

QVThreadStat* QVThreadStat::registerThread(const KWString& name)
{
    auto* stat = new QVThreadStat(name);
    KWLockGuard<KWMutex> guard(mutex());
    if (!gEntry) {
        // A lone record points to itself, which keeps the ring closed.
        stat->next = stat;
        gEntry = stat;
    } else {
        stat->next = gEntry->next;
        gEntry->next = stat;
    }
    return stat;
}

void QVThreadStat::unregisterThread(QVThreadStat* stat)
{
    if (!stat)
        return;
    {
        KWLockGuard<KWMutex> guard(mutex());
        if (gEntry) {
            QVThreadStat* prev = gEntry;
            // Stops after one full round, so a record that is not linked leaves the ring
            // unchanged.
            while (prev->next != stat && prev->next != gEntry)
                prev = prev->next;
            if (prev->next == stat) {
                if (stat->next == stat)
                    gEntry = nullptr;
                else {
                    prev->next = stat->next;
                    // The entry must move on before its record is freed.
                    if (gEntry == stat)
                        gEntry = stat->next;
                }
            }
        }
    }
    delete stat;
}
