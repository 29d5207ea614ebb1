/*
 * Keeps an in-memory list of render outcomes, filled by note while an atomic flag is on and
 * emptied by take or by switching the flag off. With the flag off, note returns before it reaches
 * the mutex, so renders do not wait on each other. The list itself is touched only under that
 * mutex.
 */
#include <Talvex/Effects/FxFilter/QVExtendaRenderReport.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace {

struct Note {
    CMTime time;
    QVExtendaRenderReport::Outcome outcome;
    std::string name;
};

std::atomic<bool> gCollecting{false};

std::mutex& notesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Note>& notes()
{
    static std::vector<Note> list;
    return list;
}

} // namespace

void QVExtendaRenderReport::setCollecting(bool on)
{
    gCollecting.store(on);
    if (!on) {
        std::lock_guard<std::mutex> hold(notesLock());
        notes().clear();
    }
}

bool QVExtendaRenderReport::isCollecting() { return gCollecting.load(); }

void QVExtendaRenderReport::note(const CMTime& t, Outcome outcome, const std::string& name)
{
    if (!gCollecting.load())
        return;
    std::lock_guard<std::mutex> hold(notesLock());
    notes().push_back(Note{t, outcome, name});
}

std::vector<std::string> QVExtendaRenderReport::take(const CMTime& from, const CMTime& to, Outcome outcome)
{
    std::set<std::string> names;
    std::lock_guard<std::mutex> hold(notesLock());
    std::vector<Note>& list = notes();
    // The predicate also gathers the name of each note it drops. The range is half open, so taking
    // 0 to 1 and then 1 to 2 reports a note at 1 once.
    auto kept = std::remove_if(list.begin(), list.end(), [&](const Note& n) {
        if (n.outcome != outcome || CMTimeCompare(n.time, from) < 0 || CMTimeCompare(n.time, to) >= 0)
            return false;
        names.insert(n.name);
        return true;
    });
    list.erase(kept, list.end());
    return std::vector<std::string>(names.begin(), names.end());
}
