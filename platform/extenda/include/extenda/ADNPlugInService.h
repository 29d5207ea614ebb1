#pragma once

// Host side: the process an out-of-process plug-in runs in.

#include <extenda/ExtendaExport.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ADNAPIAccessing;
class ADNPlugIn;
class ADNRemoteChannel;
class ADNRemoteMessage;
class FxPlugIn;
struct FxPlugInClassEntry;

/// What the host tells every plug-in process at its start.
struct EXTENDA_EXPORT FxHostCapabilities {
    std::string hostID;
    std::uint32_t hostVersion = 0;
    std::map<std::string, double> hostProperties;
    /// The registry the capabilities were made over (initWithAPIManager);
    /// not sent.
    const ADNAPIAccessing* apiManager = nullptr;

    /// The application's own identifier, the host ID of its tests when the
    /// program has no bundle identifier.
    static constexpr const char* kApplicationHostID = "org.plexa.Plexa";
    /// The host ID when nothing names the host.
    static constexpr const char* kUnknownHostID = "Unknown Extenda Host";

    /// Capabilities over an instance's registry (nothing else filled).
    static FxHostCapabilities initWithAPIManager(const ADNAPIAccessing* apiManager);
    /// The host's version: the "HostVersion" host property of the registry's
    /// FxHostPropertiesAPI, else the version held.
    std::uint32_t hostVersionNumber() const;
    /// Who the host is: `bundleIdentifier` when it is not empty; else the
    /// application's identifier while unit tests run (KWInfo_IsUnitTesting),
    /// and kUnknownHostID otherwise.
    static std::string hostIDForBundleIdentifier(const std::string& bundleIdentifier);

    /// The capabilities set for the processes to come; none until set
    /// (a process then hears the main bundle's identifier, or "Unknown
    /// Extenda Host", and its version).
    static std::optional<FxHostCapabilities> getRemoteHostCapabilities();
    static void setRemoteHostCapabilities(FxHostCapabilities capabilities);
};

/// The connection of one out-of-process plug-in ("Service": true), shared
/// by all its instances: one plexa-fxhost process per plug-in UUID, one
/// session per instance in it. Started by the first instance that needs it
/// while the others wait for that start; every wait is bounded: a process
/// not running after the wait limit (10 s) counts as failed.
///
/// The default start spawns plexa-fxhost (found beside the running program)
/// with descriptor 3 one end of a socket pair, standard input /dev/null,
/// standard output and error copied into the log under the plug-in's name,
/// no other descriptor and an environment of PATH, HOME and the XDG
/// variables; then hand-shakes (protocol version, host capabilities). The
/// spawn and the hand-shake hold no lock of the map or the connection.
///
/// A process that ends, crashes, breaks the socket, sends a malformed record
/// or leaves a call unanswered past its limit (render 30 s, others 5 s) is
/// lost: every call in flight fails, the process is killed, and a new one
/// is started, in which each session is restarted on its next call. A third
/// restart within 10 s of the previous accepted one makes the plug-in
/// misbehaving for good: no process again, every instance told (the first
/// one to tell the user).
class EXTENDA_EXPORT ADNPlugInService {
public:
    enum State : int { kIdle = 0, kStarting = 1, kRunning = 2, kFailed = 3 };
    /// Starts the service of a plug-in: true when it runs, else false with
    /// the reason. Runs on a thread of its own.
    using Starter = std::function<bool(const ADNPlugIn& plugIn, std::string* reason)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// Told when the plug-in is declared misbehaving; `tellUser` for the
    /// first instance only. Called on the thread that found the loss.
    using InvalidHandler = std::function<void(bool tellUser)>;


    /// The service of `plugIn` (by UUID; made on first use, kept for the
    /// process).
    static ADNPlugInService& forPlugIn(const ADNPlugIn& plugIn);

    /// Makes sure the service runs: at once when it does; else starts it
    /// (unless another instance's start is under way, idle or failed) and
    /// waits at most the wait limit for the start to end. False for a
    /// misbehaving plug-in.
    bool ensureRunning(std::string* reason = nullptr);
    State state() const;
    std::string failure() const;
    /// Back to idle (a failed service may be started again).
    void reset();

    /// Makes the plug-in's object in the plug-in process for a new session,
    /// starting the process when it does not run: the object in the host
    /// passes each call on and answers the plug-in's calls of the host's
    /// protocols from `apiManager`. Null, with the reason, when the process
    /// does not run, its start gave no process (another starter), or it
    /// cannot make the object. Destroy it with remoteClassEntry().destroy,
    /// which releases the session. `onInvalid` hears when the plug-in is
    /// declared misbehaving. The object is an FxFilter, or an FxGenerator
    /// for a generator (isGeneratorOnly).
    FxPlugIn* createPlugIn(const ADNAPIAccessing* apiManager, std::uint64_t* sessionID = nullptr,
                           std::string* reason = nullptr, InvalidHandler onInvalid = nullptr);
    /// The class entry of the objects createPlugIn makes (no create): a
    /// filter's, or a generator's for a plug-in that is a generator only.
    static const FxPlugInClassEntry& remoteClassEntry(bool generator = false);
    /// Whether the objects of `plugIn` are generators (FxGenerator, not
    /// FxFilter).
    static bool isGeneratorOnly(const ADNPlugIn& plugIn);
    /// The sessions the plug-in process holds; −1 when it does not answer.
    int remoteSessionCount();
    /// The sessions of the host's instances.
    std::size_t sessionCount() const;

    /// False once the plug-in is misbehaving (for good).
    bool isValid() const;
    /// The restarts so far.
    std::uint64_t restartCount() const;
    /// The plug-in's process is lost (`lost` is the channel it served):
    /// counts a restart by the policy above and, unless the plug-in becomes
    /// misbehaving, starts a new process. Nothing when `lost` is not the
    /// current channel (another thread saw the loss first).
    void reestablishConnection(const std::shared_ptr<ADNRemoteChannel>& lost);

    // The connections by plug-in UUID (any case): none of these makes one.

    /// The service of the plug-in `uuid`, or null when none was made.
    static ADNPlugInService* connectionForPluginUUID(const std::string& uuid);
    /// False once the plug-in `uuid` is misbehaving, and for a plug-in with
    /// no connection.
    static bool connectionIsStillValid(const std::string& uuid);
    /// The instance (its API registry) of a session of the plug-in `uuid`,
    /// or null.
    static const ADNAPIAccessing* pluginInstanceForPluginUUIDSession(const std::string& uuid,
                                                                      std::uint64_t session);
    /// Forgets a session of the plug-in `uuid` (nothing when it has none).
    static void removeSessionForPluginUUID(const std::string& uuid, std::uint64_t session);
    /// The current process's channel (null when none runs).
    std::shared_ptr<ADNRemoteChannel> channel() const;
    /// Answers a request of the plug-in process for `session`: the host's
    /// protocols of that session's instance; error 16 naming the session
    /// when no instance has it.
    bool answer(std::uint64_t session, ADNRemoteMessage& request, ADNRemoteMessage& reply);
    /// The instance (its API registry) of one of this plug-in's sessions;
    /// null when none holds it, with error 16's text ("Unable to find plugin
    /// for sessionID N") in `error` when given.
    const ADNAPIAccessing* pluginIntsanceForSessionID(std::uint64_t session, std::string* error = nullptr) const;
    const std::string& displayName() const;
    const std::string& className() const;
    const std::string& uuid() const;

    static void setStarter(Starter starter);
    /// The start of plexa-fxhost (the default starter).
    static bool startHelperProcess(const ADNPlugIn& plugIn, std::string* reason);
    static void setWaitLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds waitLimit();
    /// How long a render call and any other call may stay unanswered before
    /// the process is killed (30 s and 5 s unless set).
    static void setCallLimits(std::chrono::milliseconds render, std::chrono::milliseconds other);
    static std::chrono::milliseconds renderLimit();
    static std::chrono::milliseconds callLimit();
    /// The clock of the restart policy (the steady clock unless set; null
    /// goes back to it).
    static void setClock(Clock clock);
    /// What every new process is told at its start.
    /// What a process starting now is told: the capabilities set, else the
    /// defaults.
    static FxHostCapabilities hostCapabilities();
    /// The program (beside the running one, else where the build puts it,
    /// unless set).
    static void setHelperPath(const std::string& path);
    static std::string helperPath();
    /// Ends every plug-in process this process started; every service
    /// becomes idle and valid again with no restarts (for tests).
    static void stopAll();

    /// Losses of plug-in processes so far, in every service.
    static std::uint64_t lossCount();
    /// The display names of the plug-ins whose processes were lost since
    /// lossCount() answered `count` (in order, repeated as lost).
    static std::vector<std::string> lossesSince(std::uint64_t count);
    /// The display names of the misbehaving plug-ins.
    static std::vector<std::string> misbehavingPlugIns();

    ADNPlugInService(const ADNPlugIn& plugIn);
    ADNPlugInService(const ADNPlugInService&) = delete;
    ADNPlugInService& operator=(const ADNPlugInService&) = delete;

private:
    struct Session {
        const ADNAPIAccessing* registry = nullptr;
        InvalidHandler onInvalid;
    };
    friend class KOLTileableXPCPlugIn;
    /// Records the instance of a new session (replacing an earlier one).
    void addSessionForPluginUUID(std::uint64_t session, const ADNAPIAccessing* instance, InvalidHandler onInvalid);
    /// The instance of one of this plug-in's sessions, or null.
    const ADNAPIAccessing* pluginForSessionID(std::uint64_t session) const;

    struct Record;
    std::unique_ptr<Record> _record;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    State _state = kIdle;
    std::string _failure;
    std::uint64_t _nextSession = 1;
    std::map<std::uint64_t, Session> _sessions;
    std::uint64_t _restartCount = 0;
    bool _hasRestarted = false;
    std::chrono::steady_clock::time_point _lastRestart{};
    bool _valid = true;
};
