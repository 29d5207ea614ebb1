/*
 * Keeps one service per plug-in UUID and runs the plug-in's code in a helper process reached over
 * a socket. A caller gets the service with forPlugIn, and createPlugIn then starts the process if
 * needed, registers a session and returns a proxy object for it. When a call finds the process
 * lost, reestablishConnection starts another, or marks the service invalid after repeated losses.
 * Settings and running processes sit in two process-wide tables with a mutex each, and every
 * service has its own mutex for its state and sessions. Slow work such as starting, stopping and
 * calling handlers is done with none of these locks held.
 */
#include <extenda/ADNPlugInService.h>

#include <extenda/ADNPlugIn.h>
#include <extenda/ADNRemoteChannel.h>
#include <extenda/FxBundle.h>

#include "ADNFxHostProtocol.h"
#include "ADNRemoteCodec.h"
#include "KOLTileableXPCPlugIn.h"

#include <extenda/FxAPI.h>
#include <kernwell/KWInfo.h>
#include <runtime/Bundle.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/PrivateFolder.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef PLEXA_FXHOST_PATH
// The last choice of helperPath, taken when no path is set and no helper lies beside the running
// program. The build may define another value.
#define PLEXA_FXHOST_PATH "plexa-fxhost"
#endif

extern char** environ;

namespace {

// Process-wide settings, read and written under the one mutex. Entries of services are not erased,
// so a service pointer taken under the lock stays good after it is released. The losses list only
// grows, which lets callers use its length as a mark.
struct Settings {
    std::mutex mutex;
    ADNPlugInService::Starter starter = &ADNPlugInService::startHelperProcess;
    // Bounds both the wait in ensureRunning and the hand-shake call in startHelperProcess.
    std::chrono::milliseconds limit{10000};
    std::chrono::milliseconds renderLimit{30000};
    std::chrono::milliseconds callLimit{5000};
    ADNPlugInService::Clock clock;
    // Empty means that hostCapabilities works out the defaults from the main bundle at each call.
    std::optional<FxHostCapabilities> capabilities;
    std::string helper;
    std::map<std::string, std::unique_ptr<ADNPlugInService>> services;
    std::vector<std::string> losses;
};

// The object is allocated once and not deleted, so detached threads can still use its mutex while
// static objects are being destroyed at exit.
Settings& settings()
{
    static Settings* shared = new Settings;
    return *shared;
}

// Changes ASCII letters only and ignores the locale. Used for the map keys, it makes "ab12" and
// "AB12" name the same plug-in.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/// A plug-in process started, with the socket it serves.
struct Helper {
    pid_t pid = 0;
    std::shared_ptr<ADNRemoteChannel> channel;
};

/// The plug-in processes started, by plug-in UUID.
struct Helpers {
    // Held just long enough to read or change the map. Entries are copied or swapped out first and
    // their processes stopped afterwards, because stopping one can take about a second.
    std::mutex mutex;
    std::map<std::string, Helper> running;
};

Helpers& helpers()
{
    static Helpers* shared = new Helpers;
    return *shared;
}

// Ends and reaps a child of this process. It polls up to 200 times at 5 ms, so a process gets
// about one second to leave by itself before SIGKILL. The last waitpid then blocks until the
// killed child is reaped, which leaves no zombie.
void stopHelper(pid_t pid, ADNRemoteChannel* channel)
{
    if (channel)
        channel->shutdown();
    int status = 0;
    // Closing its socket ends the process; one that does not end is killed.
    for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // If the loop has already reaped the child, waitpid now returns -1 rather than 0, so no signal
    // goes to a process number that may have been given to another process.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

/// plexa-fxhost beside the running program, if there is one.
std::string besideRunningProgram()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating null, so the length it returned sets the end of the text.
    std::string self(path, static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The slash is kept in the prefix: "/opt/app/bin/plexa" gives "/opt/app/bin/plexa-fxhost".
    std::string beside = self.substr(0, slash + 1) + "plexa-fxhost";
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

/// PATH, HOME and the XDG variables of this process.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        // rfind with position 0 can match only at the start, so this is a prefix test. "MYPATH=x"
        // is not kept.
        const std::string text = *entry;
        if (text.rfind("PATH=", 0) == 0 || text.rfind("HOME=", 0) == 0 || text.rfind("XDG_", 0) == 0)
            kept.push_back(text);
    }
    return kept;
}

/// Copies what the plug-in process prints into the log, line by line,
/// under the plug-in's name, until the process closes its end (it ended);
/// then its private temporary folder goes.
void copyIntoLog(int fd, std::string name, std::shared_ptr<rt::PrivateFolder> temporary)
{
    // The detached thread owns the descriptor and a share of the temporary folder, so both last as
    // long as the process can still print. The lambda is mutable because it releases the folder
    // itself.
    std::thread([fd, name = std::move(name), temporary = std::move(temporary)]() mutable {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means that every write end of the pipe is closed. This is why the host must
            // close its own copy after the spawn, or the thread would never finish.
            if (n <= 0)
                break;
            // A read may stop in the middle of a line. After "ab\ncd" the loop below logs "ab" and
            // keeps "cd" until the rest arrives.
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                rt::Log::info(name + ": " + pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            // A line without end is cut rather than kept without bound.
            if (pending.size() > 64 * 1024) {
                rt::Log::info(name + ": " + pending);
                pending.clear();
            }
        }
        // Last words printed without a newline, as by a process that was killed, still reach the
        // log.
        if (!pending.empty())
            rt::Log::info(name + ": " + pending);
        ::close(fd);
        temporary.reset();
    }).detach();
}

FxHostCapabilities defaultCapabilities()
{
    FxHostCapabilities capabilities;
    std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    capabilities.hostID = FxHostCapabilities::hostIDForBundleIdentifier(main ? main->identifier() : std::string());
    // strtoul stops at the first character that is not a digit, so version "12.3" gives 12 and a
    // text without leading digits gives 0.
    if (main)
        capabilities.hostVersion = static_cast<std::uint32_t>(std::strtoul(main->version().c_str(), nullptr, 10));
    return capabilities;
}

// The clock is copied under the lock and called after it is released, so a clock that uses the
// settings itself cannot deadlock.
std::chrono::steady_clock::time_point now()
{
    ADNPlugInService::Clock clock;
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        clock = settings().clock;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

} // namespace

// Holds the service's own copy of the plug-in's description, so the caller's object need not
// outlive the call.
struct ADNPlugInService::Record {
    ADNPlugIn plugIn;
};

ADNPlugInService::ADNPlugInService(const ADNPlugIn& plugIn) : _record(std::make_unique<Record>(Record{plugIn})) {}

// The first description seen for a UUID makes the service. A later call with the same UUID, in
// whatever case, returns that service with its first description unchanged.
ADNPlugInService& ADNPlugInService::forPlugIn(const ADNPlugIn& plugIn)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::unique_ptr<ADNPlugInService>& slot = s.services[upper(plugIn.uuid)];
    if (!slot)
        slot = std::make_unique<ADNPlugInService>(plugIn);
    return *slot;
}

const std::string& ADNPlugInService::displayName() const
{
    return _record->plugIn.displayName.empty() ? _record->plugIn.className : _record->plugIn.displayName;
}

const std::string& ADNPlugInService::className() const { return _record->plugIn.className; }
const std::string& ADNPlugInService::uuid() const { return _record->plugIn.uuid; }

// Brings the service to kRunning, or returns false with the reason. The first caller to find it
// idle or failed starts it. Callers that arrive during kStarting wait for the same start, and one
// that finds it running returns at once. It may block for the whole wait limit.
bool ADNPlugInService::ensureRunning(std::string* reason)
{
    // The settings are read before the service's lock is taken: stopAll
    // takes them the other way round.
    Starter starter;
    {
        std::lock_guard<std::mutex> guard(settings().mutex);
        starter = settings().starter;
    }
    const auto limit = waitLimit();
    std::unique_lock<std::mutex> lock(_mutex);
    // An invalid service refuses before any start is tried. Only stopAll makes it valid again.
    if (!_valid) {
        if (reason)
            *reason = "the plug-in is misbehaving";
        return false;
    }
    if (_state == kIdle || _state == kFailed) {
        _state = kStarting;
        // The start (spawn and hand-shake) runs on its own thread, holding
        // no lock, so this wait stays bounded whatever the start does.
        // Services live as long as the process.
        std::thread([this, starter] {
            // The starter runs without the service's lock, which is taken only to store the
            // result. An empty starter counts as a failed start.
            std::string why;
            const bool ok = starter && starter(_record->plugIn, &why);
            std::lock_guard<std::mutex> guard(_mutex);
            // The result is stored only while the state is kStarting. When the wait below has
            // given up and set kFailed, a late result does not turn that into kRunning.
            if (_state == kStarting) {
                _state = ok ? kRunning : kFailed;
                _failure = ok ? std::string() : why;
            }
            _changed.notify_all();
        }).detach();
    }
    // wait_for releases the lock while it sleeps, which lets the starting thread store its result.
    // The predicate also covers spurious wake-ups and a state that is already settled.
    if (!_changed.wait_for(lock, limit, [this] { return _state != kStarting; })) {
        _state = kFailed;
        _failure = "the service did not start within " + std::to_string(limit.count()) + " ms";
        // Other callers waiting on the same start wake now and report this failure instead of
        // sitting out their own limit.
        _changed.notify_all();
    }
    if (_state != kRunning && reason)
        *reason = _failure;
    return _state == kRunning;
}

ADNPlugInService::State ADNPlugInService::state() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

std::string ADNPlugInService::failure() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
}

// Clears the state and failure text, so the next ensureRunning starts again. Validity and the
// restart count are left alone, so an invalid service still refuses.
void ADNPlugInService::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _state = kIdle;
    _failure.clear();
}

bool ADNPlugInService::isValid() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _valid;
}

std::uint64_t ADNPlugInService::restartCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _restartCount;
}

std::size_t ADNPlugInService::sessionCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sessions.size();
}

void ADNPlugInService::setStarter(Starter starter)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    // An empty starter brings back the default helper process.
    settings().starter = starter ? std::move(starter) : Starter(&ADNPlugInService::startHelperProcess);
}

void ADNPlugInService::setWaitLimit(std::chrono::milliseconds limit)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().limit = limit;
}

std::chrono::milliseconds ADNPlugInService::waitLimit()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().limit;
}

void ADNPlugInService::setCallLimits(std::chrono::milliseconds render, std::chrono::milliseconds other)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().renderLimit = render;
    settings().callLimit = other;
}

std::chrono::milliseconds ADNPlugInService::renderLimit()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().renderLimit;
}

std::chrono::milliseconds ADNPlugInService::callLimit()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().callLimit;
}

void ADNPlugInService::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().clock = std::move(clock);
}

FxHostCapabilities FxHostCapabilities::initWithAPIManager(const ADNAPIAccessing* apiManager)
{
    FxHostCapabilities capabilities;
    capabilities.apiManager = apiManager;
    return capabilities;
}

// Prefers the version the host answers through its properties API and falls back to the stored
// field.
std::uint32_t FxHostCapabilities::hostVersionNumber() const
{
    const auto* properties = apiManager ? fxAPI<FxHostPropertiesAPI>(apiManager) : nullptr;
    double version = 0.0;
    // The range is checked before the cast, because converting a double that does not fit the
    // integer is undefined. A NaN fails the comparisons too and gives the stored version. A value
    // of 10.6 becomes 10.
    if (properties && properties->numberProperty("HostVersion", &version) && version >= 0.0 &&
        version <= double(UINT32_MAX))
        return static_cast<std::uint32_t>(version);
    return hostVersion;
}

std::string FxHostCapabilities::hostIDForBundleIdentifier(const std::string& bundleIdentifier)
{
    if (!bundleIdentifier.empty())
        return bundleIdentifier;
    return KWInfo_IsUnitTesting() ? kApplicationHostID : kUnknownHostID;
}

std::optional<FxHostCapabilities> FxHostCapabilities::getRemoteHostCapabilities()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().capabilities;
}

void FxHostCapabilities::setRemoteHostCapabilities(FxHostCapabilities capabilities)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().capabilities = std::move(capabilities);
}

FxHostCapabilities ADNPlugInService::hostCapabilities()
{
    // The optional is a copy made under the settings' lock, so it can be read here without holding
    // it.
    if (std::optional<FxHostCapabilities> set = FxHostCapabilities::getRemoteHostCapabilities())
        return *set;
    return defaultCapabilities();
}

void ADNPlugInService::setHelperPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().helper = path;
}

// Looks in a fixed order: the path set by setHelperPath, the helper beside the running program,
// then the built-in path.
std::string ADNPlugInService::helperPath()
{
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        if (!settings().helper.empty())
            return settings().helper;
    }
    std::string beside = besideRunningProgram();
    return beside.empty() ? std::string(PLEXA_FXHOST_PATH) : beside;
}

// Spawns the helper, greets it and enters it in the running table only when it has answered
// correctly. On every failure exit nothing is entered and an earlier process for the plug-in keeps
// its place.
bool ADNPlugInService::startHelperProcess(const ADNPlugIn& plugIn, std::string* reason)
{
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // SOCK_SEQPACKET keeps the bounds of each record sent. The host keeps ends[0], and ends[1] is
    // moved to a number of 10 or above for the child.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(std::string("no socket: ") + std::strerror(errno));
    // The child's end must not be descriptor 3 already (a dup2 onto itself
    // would leave it closed on exec).
    const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    int output[2];
    if (childEnd < 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        ::close(ends[0]);
        if (childEnd >= 0)
            ::close(childEnd);
        return fail(std::string("no pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The order counts. The pipe's write end may itself be descriptor 3, so it is copied to
    // standard output and error before 3 is replaced by the socket. Copies made by dup2 lose
    // close-on-exec and so survive into the helper.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    // Also closes descriptors that other code in this process opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    const std::string program = helperPath();
    // The only folder the confined process may write to, its own; made
    // after removing those of processes that were killed.
    std::shared_ptr<rt::PrivateFolder> temporary;
    // Without a base folder, or when none could be made, the helper is started with one argument
    // fewer.
    if (const std::string base = rt::Locations::temporaryFolder(); !base.empty())
        temporary = rt::PrivateFolder::make(base, "fxhost");
    // The arguments go to the program as they are: no shell reads them.
    std::vector<std::string> arguments{program, plugIn.bundlePath, plugIn.className};
    if (temporary)
        arguments.push_back(temporary->path());
    // The pointers refer to the strings in arguments, so that vector must not change between here
    // and the spawn. The same holds for environment and envp.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno. The host's copies of
    // the child's ends are closed below on success and failure alike, since an open copy would
    // hide the helper's end from the readers.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        ::close(output[0]);
        return fail("cannot start " + program + ": " + std::strerror(spawned));
    }
    // Reading starts before the hand-shake, so messages printed during a failing start are logged
    // and a full pipe cannot block the helper.
    copyIntoLog(output[0], plugIn.displayName.empty() ? plugIn.className : plugIn.displayName, std::move(temporary));
    auto channel = std::make_shared<ADNRemoteChannel>(ends[0]);
    // A process that stops answering or answers nonsense is killed; it is
    // reaped when it is replaced or stopped.
    channel->setLossHandler([pid](ADNRemoteChannel::Loss) { ::kill(pid, SIGKILL); });

    // The hand-shake: our protocol version and capabilities; the answer is
    // the process's version, or why its bundle cannot serve.
    ADNRemoteMessage hello;
    hello.putString("hello");
    hello.put(adnfxhost::kProtocolVersion);
    const FxHostCapabilities capabilities = hostCapabilities();
    adnfxhost::HostCapabilities sent{capabilities.hostID, capabilities.hostVersion, capabilities.hostProperties};
    sent.write(hello);
    std::optional<ADNRemoteMessage> reply =
        channel->call(0, hello, nullptr, static_cast<int>(waitLimit().count()));
    std::uint32_t version = 0;
    // The reply must hold the version and nothing after it. An error record, extra data or another
    // version ends the start.
    if (!reply || reply->hasError() || !reply->get(version) || !reply->atEnd() ||
        version != adnfxhost::kProtocolVersion) {
        // The helper's own text is used when it sent an error, another text when it answered
        // something unexpected, and the last when there was no reply.
        const std::string why = reply && reply->hasError() ? reply->errorText()
                                : reply ? std::string("the plug-in process speaks another protocol")
                                        : std::string("the plug-in process ended without answering");
        stopHelper(pid, channel.get());
        return fail(why);
    }
    Helper previous;
    {
        std::lock_guard<std::mutex> lock(helpers().mutex);
        // The slot is replaced only now, so channel() does not hand out a process that has not
        // passed the hand-shake. The earlier one is copied out and stopped after the lock is
        // released.
        Helper& slot = helpers().running[upper(plugIn.uuid)];
        previous = slot;
        slot = Helper{pid, std::move(channel)};
    }
    // The process of an earlier start (lost) ends.
    if (previous.pid)
        stopHelper(previous.pid, previous.channel.get());
    return true;
}

std::shared_ptr<ADNRemoteChannel> ADNPlugInService::channel() const
{
    std::lock_guard<std::mutex> lock(helpers().mutex);
    auto found = helpers().running.find(upper(_record->plugIn.uuid));
    return found == helpers().running.end() ? nullptr : found->second.channel;
}

// Handles the loss of one channel: counts it, logs it, then either starts a new process or gives
// the plug-in up. Call it with no lock held, as it takes all three kinds in turn.
void ADNPlugInService::reestablishConnection(const std::shared_ptr<ADNRemoteChannel>& lost)
{
    // A caller that reports a channel already replaced does nothing, so an old loss cannot bring
    // down the new process.
    if (!lost || channel() != lost)
        return;
    const auto at = now();
    std::vector<InvalidHandler> told;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Only the first thread to see this loss counts it.
        if (_state != kRunning || !_valid)
            return;
        ++_restartCount;
        // The time is measured from the previous loss only. Losses at 0, 4 and 9 seconds make the
        // third one final, with a gap of 5. With losses at 0, 4 and 20 the third still restarts,
        // but a fourth at 25 is final, because the count does not go down in between.
        if (_restartCount >= 3 && _hasRestarted && at - _lastRestart <= std::chrono::seconds(10)) {
            _valid = false;
            _state = kFailed;
            _failure = "the plug-in is misbehaving";
            // Handlers are copied here and called after the lock is released, so one may remove
            // its session or ask the service for its state.
            for (auto& [id, session] : _sessions)
                told.push_back(session.onInvalid);
        } else {
            _hasRestarted = true;
            _lastRestart = at;
            _state = kFailed;
            _failure = "the plug-in process was lost";
        }
    }
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        settings().losses.push_back(displayName());
    }
    const char* why = "its socket closed";
    switch (lost->loss()) {
    case ADNRemoteChannel::Loss::silent: why = "no answer within the call's limit"; break;
    case ADNRemoteChannel::Loss::malformed: why = "a malformed record"; break;
    case ADNRemoteChannel::Loss::ended: why = "the process ended or broke its socket"; break;
    default: break;
    }
    rt::Log::warning("Lost connection to remote synchronous object proxy for " + displayName() + " (UUID: " + uuid() +
                     "): " + why);
    // The second test covers a service that became invalid with no sessions open, whose process
    // must still be reaped.
    if (!told.empty() || !isValid()) {
        // No process again: the lost one is reaped now.
        Helper gone;
        {
            std::lock_guard<std::mutex> lock(helpers().mutex);
            auto found = helpers().running.find(upper(uuid()));
            // The entry is removed only while it still holds the lost channel, so a process
            // entered since then is left running.
            if (found != helpers().running.end() && found->second.channel == lost) {
                gone = found->second;
                helpers().running.erase(found);
            }
        }
        if (gone.pid)
            stopHelper(gone.pid, gone.channel.get());
        // In ascending session order; the first tells the user.
        bool first = true;
        for (const InvalidHandler& handler : told) {
            if (handler)
                handler(first);
            first = false;
        }
        return;
    }
    // A new process now (outside every lock); sessions restart in it on
    // their next call.
    ensureRunning();
}

// Serves a question from the plug-in process with the API registry of the session it names. An
// unknown session is itself answered, with an error record, and so returns true.
bool ADNPlugInService::answer(std::uint64_t session, ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    std::string error;
    const ADNAPIAccessing* registry = pluginIntsanceForSessionID(session, &error);
    if (!registry) {
        reply.setError(kExtendaError_UnknownSession, error);
        return true;
    }
    return adnremote::answerHostRequest(registry, request, reply);
}

const ADNAPIAccessing* ADNPlugInService::pluginIntsanceForSessionID(std::uint64_t session, std::string* error) const
{
    const ADNAPIAccessing* registry = pluginForSessionID(session);
    if (!registry && error)
        *error = adnfxhost::unknownSessionText(session);
    return registry;
}

const ADNAPIAccessing* ADNPlugInService::pluginForSessionID(std::uint64_t session) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _sessions.find(session);
    // The pointer is borrowed, not owned. The session has to be removed before the instance behind
    // it is destroyed.
    return found == _sessions.end() ? nullptr : found->second.registry;
}

void ADNPlugInService::addSessionForPluginUUID(std::uint64_t session, const ADNAPIAccessing* instance,
                                               InvalidHandler onInvalid)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Adding a number that is already present replaces its instance and handler.
    _sessions[session] = Session{instance, std::move(onInvalid)};
}

// Only looks up: it gives null for a UUID that forPlugIn has not been asked for, and creates
// nothing.
ADNPlugInService* ADNPlugInService::connectionForPluginUUID(const std::string& uuid)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.services.find(upper(uuid));
    return found == s.services.end() ? nullptr : found->second.get();
}

bool ADNPlugInService::connectionIsStillValid(const std::string& uuid)
{
    ADNPlugInService* service = connectionForPluginUUID(uuid);
    return service && service->isValid();
}

const ADNAPIAccessing* ADNPlugInService::pluginInstanceForPluginUUIDSession(const std::string& uuid,
                                                                             std::uint64_t session)
{
    ADNPlugInService* service = connectionForPluginUUID(uuid);
    return service ? service->pluginForSessionID(session) : nullptr;
}

void ADNPlugInService::removeSessionForPluginUUID(const std::string& uuid, std::uint64_t session)
{
    // The lookup has released the settings' lock before the service's lock is taken. An unknown
    // UUID or session is ignored.
    if (ADNPlugInService* service = connectionForPluginUUID(uuid)) {
        std::lock_guard<std::mutex> lock(service->_mutex);
        service->_sessions.erase(session);
    }
}

// Returns a new proxy object, or null with the reason. The caller deletes it, as the functions in
// remoteClassEntry do.
FxPlugIn* ADNPlugInService::createPlugIn(const ADNAPIAccessing* apiManager, std::uint64_t* sessionID,
                                         std::string* reason, InvalidHandler onInvalid)
{
    std::string why;
    if (!ensureRunning(&why)) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    std::shared_ptr<ADNRemoteChannel> remote = channel();
    // The state can still be kRunning after the process has ended, since a loss is counted only
    // when reestablishConnection is called. The broken channel shows it here.
    if (remote && remote->isBroken()) {
        // The process ended since it started: this instance starts it again.
        reestablishConnection(remote);
        if (!ensureRunning(&why)) {
            if (reason)
                *reason = why;
            return nullptr;
        }
        // A restarted process has a new channel, so the one fetched before is of no more use.
        remote = channel();
    }
    // A starter given to setStarter can report success without entering a process in the table, so
    // the channel may be null even though the service is running.
    if (!remote || remote->isBroken()) {
        if (reason)
            *reason = "the plug-in's service has no plug-in process";
        return nullptr;
    }
    std::uint64_t session = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Numbers are taken under the lock and not given back when creation fails, so two sessions
        // of a service do not share one.
        session = _nextSession++;
    }
    // Registered before the object is made, so that a question arriving for this session during
    // creation finds its registry. The failure branch below takes the entry out again.
    addSessionForPluginUUID(session, apiManager, std::move(onInvalid));
    KOLTileableXPCPlugIn* object = KOLTileableXPCPlugIn::create(*this, apiManager, std::move(remote), session, reason);
    if (!object) {
        removeSessionForPluginUUID(uuid(), session);
        return nullptr;
    }
    if (sessionID)
        *sessionID = session;
    if (isGeneratorOnly(_record->plugIn))
        return new KOLTileableXPCGenerator(object);
    return object;
}

bool ADNPlugInService::isGeneratorOnly(const ADNPlugIn& plugIn)
{
    // A plug-in that names both protocols counts as a filter.
    return plugIn.conformsTo("FxGenerator") && !plugIn.conformsTo("FxFilter");
}

const FxPlugInClassEntry& ADNPlugInService::remoteClassEntry(bool generator)
{
    // Both objects are deleted through the plug-in base's virtual destructor.
    static const FxPlugInClassEntry filter{"KOLTileableXPCPlugIn", kFxProtocol_Filter, nullptr,
                                           [](FxPlugIn* plugIn) { delete plugIn; }};
    static const FxPlugInClassEntry generatorEntry{"KOLTileableXPCGenerator", kFxProtocol_Generator, nullptr,
                                                   [](FxPlugIn* plugIn) { delete plugIn; }};
    return generator ? generatorEntry : filter;
}

// Asks the process itself how many sessions it holds. A result of -1 means no process, no reply in
// time or an unreadable one, while 0 is a real count.
int ADNPlugInService::remoteSessionCount()
{
    std::shared_ptr<ADNRemoteChannel> remote = channel();
    if (!remote)
        return -1;
    ADNRemoteMessage request;
    request.putString("sessions");
    std::optional<ADNRemoteMessage> reply = remote->call(0, request, nullptr, static_cast<int>(callLimit().count()));
    std::uint32_t count = 0;
    return reply && reply->get(count) ? static_cast<int>(count) : -1;
}

std::uint64_t ADNPlugInService::lossCount()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().losses.size();
}

// Use with lossCount: note the count, do the work, then ask for what was added. With losses A, B
// and C, a count of 1 gives B and C, and 3 gives an empty list.
std::vector<std::string> ADNPlugInService::lossesSince(std::uint64_t count)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    const auto& losses = settings().losses;
    if (count >= losses.size())
        return {};
    return std::vector<std::string>(losses.begin() + static_cast<std::ptrdiff_t>(count), losses.end());
}

// Pointers are gathered under the settings' lock and asked after it is released, because isValid
// takes each service's own lock.
std::vector<std::string> ADNPlugInService::misbehavingPlugIns()
{
    std::vector<ADNPlugInService*> services;
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        for (auto& [uuid, service] : settings().services)
            services.push_back(service.get());
    }
    std::vector<std::string> names;
    for (ADNPlugInService* service : services)
        if (!service->isValid())
            names.push_back(service->displayName());
    return names;
}

// Ends every helper process and puts every service back to a fresh, valid state. Sessions, their
// numbering and the list of losses are kept.
void ADNPlugInService::stopAll()
{
    std::map<std::string, Helper> running;
    {
        std::lock_guard<std::mutex> lock(helpers().mutex);
        // Swapping the table out makes channel() return null from here on, and lets the processes
        // be stopped one after another without the lock.
        running.swap(helpers().running);
    }
    for (const auto& [uuid, helper] : running)
        stopHelper(helper.pid, helper.channel.get());
    // Each service's lock is taken without the settings' (ensureRunning
    // takes them one after the other, never both).
    std::vector<ADNPlugInService*> services;
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        for (auto& [uuid, service] : settings().services)
            services.push_back(service.get());
    }
    for (ADNPlugInService* service : services) {
        std::lock_guard<std::mutex> lock(service->_mutex);
        service->_state = kIdle;
        service->_failure.clear();
        // Forgets earlier losses as well, so a plug-in that was given up may start again and has
        // its full number of restarts.
        service->_valid = true;
        service->_restartCount = 0;
        service->_hasRestarted = false;
    }
}
