#include <Talvex/CompositorObject/QVMediaRenderReport.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

using Problem = QVMediaRenderReport::Problem;

struct TimeOrder {
    bool operator()(const CMTime& a, const CMTime& b) const { return CMTimeCompare(a, b) < 0; }
};

/// What was noted: under each frame's time, and outside frames.
struct Notes {
    std::map<CMTime, std::vector<Problem>, TimeOrder> frames;
    std::vector<Problem> outside;
};

std::atomic<bool> gCollecting{false};

/// The frame this thread renders, when one is named.
thread_local bool tInFrame = false;
thread_local CMTime tFrameTime = kCMTimeZero;
/// The layer whose picture this thread builds, when one is named.
thread_local std::string tLayer;

std::mutex& notesLock()
{
    static std::mutex lock;
    return lock;
}

Notes& notes()
{
    static Notes kept;
    return kept;
}

/// Adds the problem unless the list holds it.
void addOnce(std::vector<Problem>& list, const Problem& problem)
{
    if (std::find(list.begin(), list.end(), problem) == list.end())
        list.push_back(problem);
}

} // namespace

void QVMediaRenderReport::setCollecting(bool on)
{
    gCollecting.store(on);
    if (!on) {
        std::lock_guard<std::mutex> hold(notesLock());
        notes() = Notes();
    }
}

bool QVMediaRenderReport::isCollecting() { return gCollecting.load(); }

QVMediaRenderReport::FrameScope::FrameScope(const CMTime& frameTime)
{
    if (tInFrame)
        return;
    tInFrame = true;
    // A loop's passes over the frame are one frame.
    tFrameTime = frameTime;
    tFrameTime.epoch = 0;
    _named = true;
}

QVMediaRenderReport::FrameScope::~FrameScope()
{
    if (_named)
        tInFrame = false;
}

QVMediaRenderReport::LayerScope::LayerScope(std::string layer) : _outer(std::move(tLayer))
{
    tLayer = std::move(layer);
}

QVMediaRenderReport::LayerScope::~LayerScope() { tLayer = std::move(_outer); }

void QVMediaRenderReport::note(const Problem& problem)
{
    if (!gCollecting.load())
        return;
    Problem named = problem;
    if (named.layer.empty())
        named.layer = tLayer;
    std::lock_guard<std::mutex> hold(notesLock());
    // A frame reads its media more than once (fields, motion blur, a read
    // that failed and is tried again): one note a frame and problem.
    addOnce(tInFrame ? notes().frames[tFrameTime] : notes().outside, named);
}

std::vector<QVMediaRenderReport::Problem> QVMediaRenderReport::take(const CMTime& from, const CMTime& to)
{
    std::vector<Problem> problems;
    CMTime start = from, end = to;
    start.epoch = end.epoch = 0;
    std::lock_guard<std::mutex> hold(notesLock());
    auto& frames = notes().frames;
    const auto first = frames.lower_bound(start);
    auto last = first;
    while (last != frames.end() && CMTimeCompare(last->first, end) < 0) {
        for (const Problem& problem : last->second)
            addOnce(problems, problem);
        ++last;
    }
    frames.erase(first, last);
    return problems;
}

std::vector<QVMediaRenderReport::Problem> QVMediaRenderReport::takeOutsideFrames()
{
    std::lock_guard<std::mutex> hold(notesLock());
    std::vector<Problem> problems;
    problems.swap(notes().outside);
    return problems;
}

std::string QVMediaRenderReport::reasonFor(const std::string& path, const std::string& readerReason)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return "missing";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_size == 0)
        return "empty";
    std::string reason = readerReason;
    // The media layer's messages start with the file they are about.
    if (reason.compare(0, path.size() + 2, path + ": ") == 0)
        reason.erase(0, path.size() + 2);
    return reason.empty() ? "cannot be read as media" : reason;
}
