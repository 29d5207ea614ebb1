#include <extenda/ADNPlugInService.h>

#include <extenda/ADNPlugIn.h>
#include <extenda/ADNRemoteChannel.h>
#include <extenda/FxBundle.h>

#include "KOLTileableXPCPlugIn.h"

#include <runtime/Log.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef PLEXA_EXTENDA_SERVICE_PATH
#define PLEXA_EXTENDA_SERVICE_PATH "plexa-extenda-service"
#endif

extern char** environ;

namespace {

struct Settings {
    std::mutex mutex;
    ADNPlugInService::Starter starter = &ADNPlugInService::startHelperProcess;
    std::chrono::milliseconds limit{10000};
    std::string helper = PLEXA_EXTENDA_SERVICE_PATH;
    std::map<std::string, std::unique_ptr<ADNPlugInService>> services;
};

Settings& settings()
{
    static Settings* shared = new Settings;
    return *shared;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/// A helper process started, with the socket it serves.
struct Helper {
    pid_t pid = 0;
    std::shared_ptr<ADNRemoteChannel> channel;
};

/// The helper processes started, by plug-in UUID.
struct Helpers {
    std::mutex mutex;
    std::map<std::string, Helper> running;
};

Helpers& helpers()
{
    static Helpers* shared = new Helpers;
    return *shared;
}

void stopHelper(pid_t pid, ADNRemoteChannel* channel)
{
    if (channel)
        channel->shutdown();
    int status = 0;
    // Closing its socket ends the helper; one that does not end is killed.
    for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

} // namespace

struct ADNPlugInService::Record {
    ADNPlugIn plugIn;
};

ADNPlugInService::ADNPlugInService(const ADNPlugIn& plugIn) : _record(std::make_unique<Record>(Record{plugIn})) {}

ADNPlugInService& ADNPlugInService::forPlugIn(const ADNPlugIn& plugIn)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::unique_ptr<ADNPlugInService>& slot = s.services[upper(plugIn.uuid)];
    if (!slot)
        slot = std::make_unique<ADNPlugInService>(plugIn);
    return *slot;
}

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
    if (_state == kIdle || _state == kFailed) {
        _state = kStarting;
        // The start runs on its own thread, so this wait stays bounded
        // whatever the start does. Services live as long as the process.
        std::thread([this, starter] {
            std::string why;
            const bool ok = starter && starter(_record->plugIn, &why);
            std::lock_guard<std::mutex> guard(_mutex);
            if (_state == kStarting) {
                _state = ok ? kRunning : kFailed;
                _failure = ok ? std::string() : why;
            }
            _changed.notify_all();
        }).detach();
    }
    if (!_changed.wait_for(lock, limit, [this] { return _state != kStarting; })) {
        _state = kFailed;
        _failure = "the service did not start within " + std::to_string(limit.count()) + " ms";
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

void ADNPlugInService::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _state = kIdle;
    _failure.clear();
}

void ADNPlugInService::setStarter(Starter starter)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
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

void ADNPlugInService::setHelperPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().helper = path.empty() ? std::string(PLEXA_EXTENDA_SERVICE_PATH) : path;
}

std::string ADNPlugInService::helperPath()
{
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().helper;
}

bool ADNPlugInService::startHelperProcess(const ADNPlugIn& plugIn, std::string* reason)
{
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(std::string("no socket: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const std::string program = helperPath();
    // The arguments go to the program as they are: no shell reads them.
    std::vector<std::string> arguments{program, plugIn.bundlePath, plugIn.className};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return fail("cannot start " + program + ": " + std::strerror(spawned));
    }
    // One line: "ready" or "failed: <why>". The caller's wait is bounded;
    // this read ends when the helper answers or ends. The messages of the
    // exchange follow the line.
    std::string line;
    char c = 0;
    while (line.size() < 4096) {
        const ssize_t got = ::read(ends[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        line += c;
    }
    auto channel = std::make_shared<ADNRemoteChannel>(ends[0]);
    if (line != "ready") {
        stopHelper(pid, channel.get());
        return fail(line.rfind("failed: ", 0) == 0 ? line.substr(8) : "the service ended without answering");
    }
    Helper previous;
    {
        std::lock_guard<std::mutex> lock(helpers().mutex);
        Helper& slot = helpers().running[upper(plugIn.uuid)];
        previous = slot;
        slot = Helper{pid, std::move(channel)};
    }
    // A helper of an earlier start (which had failed) ends.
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

FxPlugIn* ADNPlugInService::createPlugIn(const ADNAPIAccessing* apiManager, std::uint64_t* sessionID,
                                         std::string* reason)
{
    std::string why;
    if (!ensureRunning(&why)) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    std::shared_ptr<ADNRemoteChannel> remote = channel();
    if (remote && remote->isBroken()) {
        // The helper ended (or stopped answering) since it started: this
        // instance starts it again.
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_state == kRunning) {
                _state = kFailed;
                _failure = "the helper process ended";
            }
        }
        if (!ensureRunning(&why)) {
            if (reason)
                *reason = why;
            return nullptr;
        }
        remote = channel();
    }
    if (!remote || remote->isBroken()) {
        if (reason)
            *reason = "the plug-in's service has no helper process";
        return nullptr;
    }
    std::uint64_t session = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        session = _nextSession++;
    }
    KOLTileableXPCPlugIn* object = KOLTileableXPCPlugIn::create(apiManager, std::move(remote), session,
                                                                _record->plugIn.className,
                                                                _record->plugIn.displayName, reason);
    if (object && sessionID)
        *sessionID = session;
    return object;
}

const FxPlugInClassEntry& ADNPlugInService::remoteClassEntry()
{
    static const FxPlugInClassEntry entry{"KOLTileableXPCPlugIn", kFxProtocol_Filter, nullptr,
                                          [](FxPlugIn* plugIn) { delete static_cast<KOLTileableXPCPlugIn*>(plugIn); }};
    return entry;
}

int ADNPlugInService::remoteSessionCount()
{
    std::shared_ptr<ADNRemoteChannel> remote = channel();
    if (!remote)
        return -1;
    ADNRemoteMessage request;
    request.putString("sessions");
    request.put(std::uint64_t(0));
    std::optional<ADNRemoteMessage> reply =
        remote->call(request, nullptr, static_cast<int>(waitLimit().count()));
    std::uint32_t count = 0;
    return reply && reply->get(count) ? static_cast<int>(count) : -1;
}

void ADNPlugInService::stopAll()
{
    std::map<std::string, Helper> running;
    {
        std::lock_guard<std::mutex> lock(helpers().mutex);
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
    for (ADNPlugInService* service : services)
        service->reset();
}
