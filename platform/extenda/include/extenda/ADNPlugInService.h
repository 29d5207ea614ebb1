#pragma once

// Host side: the helper process of an out-of-process plug-in.

#include <extenda/ExtendaExport.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class ADNPlugIn;

/// The service of one out-of-process plug-in ("Service": true), shared by
/// all its instances: started by the first instance that needs it, while
/// the others wait for that start. Every wait is bounded: a service that is
/// not running after the wait limit (10 s) counts as failed, whether its
/// own start is still under way or another instance's is.
///
/// The default start launches the helper process (plexa-extenda-service)
/// with the plug-in's bundle and class name, its standard input and output
/// on pipes, and waits for its "ready" line; the helper runs until the host
/// closes its input (stopAll, or the host's exit).
class EXTENDA_EXPORT ADNPlugInService {
public:
    enum State : int { kIdle = 0, kStarting = 1, kRunning = 2, kFailed = 3 };
    /// Starts the service of a plug-in: true when it runs, else false with
    /// the reason. Runs on a thread of its own.
    using Starter = std::function<bool(const ADNPlugIn& plugIn, std::string* reason)>;

    /// The service of `plugIn` (by UUID; made on first use, kept for the
    /// process).
    static ADNPlugInService& forPlugIn(const ADNPlugIn& plugIn);

    /// Makes sure the service runs: at once when it does; else starts it
    /// (unless another instance's start is under way, idle or failed) and
    /// waits at most the wait limit for the start to end.
    bool ensureRunning(std::string* reason = nullptr);
    State state() const;
    std::string failure() const;
    /// Back to idle (a failed service may be started again); stops a helper.
    void reset();

    static void setStarter(Starter starter);
    /// The launch of the helper process (the default starter).
    static bool startHelperProcess(const ADNPlugIn& plugIn, std::string* reason);
    static void setWaitLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds waitLimit();
    /// The helper program (where the build puts it unless set).
    static void setHelperPath(const std::string& path);
    static std::string helperPath();
    /// Ends every helper process this process started.
    static void stopAll();

    ADNPlugInService(const ADNPlugIn& plugIn);
    ADNPlugInService(const ADNPlugInService&) = delete;
    ADNPlugInService& operator=(const ADNPlugInService&) = delete;

private:
    struct Record;
    std::unique_ptr<Record> _record;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    State _state = kIdle;
    std::string _failure;
};
