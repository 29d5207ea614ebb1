#pragma once

// Host side: the helper process of an out-of-process plug-in.

#include <extenda/ExtendaExport.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ADNAPIAccessing;
class ADNPlugIn;
class ADNRemoteChannel;
class FxPlugIn;
struct FxPlugInClassEntry;

/// The service of one out-of-process plug-in ("Service": true), shared by
/// all its instances: started by the first instance that needs it, while
/// the others wait for that start. Every wait is bounded: a service that is
/// not running after the wait limit (10 s) counts as failed, whether its
/// own start is still under way or another instance's is.
///
/// The default start launches the helper process (plexa-extenda-service)
/// with the plug-in's bundle and class name, its standard input and output
/// on one socket, and waits for its "ready" line; the helper runs until the
/// host closes the socket (stopAll, or the host's exit). Instances then
/// have their plug-in objects made in the helper (createPlugIn), one
/// session each; the object the instance holds passes its calls on.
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

    /// Makes the plug-in's object in the helper for a new session, starting
    /// the service when it does not run: the object in the host passes each
    /// call on and answers the plug-in's calls of the host's protocols from
    /// `apiManager`. Null, with the reason, when the service does not run,
    /// its start gave no helper process (another starter), or the helper
    /// cannot make the object. Destroy it with remoteClassEntry().destroy,
    /// which releases the session.
    FxPlugIn* createPlugIn(const ADNAPIAccessing* apiManager, std::uint64_t* sessionID = nullptr,
                           std::string* reason = nullptr);
    /// The class entry of the objects createPlugIn makes (no create).
    static const FxPlugInClassEntry& remoteClassEntry();
    /// The sessions the helper holds; −1 when it does not answer.
    int remoteSessionCount();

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
    std::shared_ptr<ADNRemoteChannel> channel() const;

    struct Record;
    std::unique_ptr<Record> _record;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    State _state = kIdle;
    std::string _failure;
    std::uint64_t _nextSession = 1;
};
