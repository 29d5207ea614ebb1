#pragma once

// The requests plexa-fxhost serves: the hand-shake, one plug-in object per
// session of the host and the calls passed on to it.

#include "ADNFxHostProtocol.h"
#include "ExtendaRemoteHostAPIs.h"

#include <extenda/FxBundle.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FxHostServer {
public:
    /// Serves the classes of `table` (null: the bundle could not be opened,
    /// for `failure`, which the hand-shake answers) on `channel`.
    FxHostServer(ADNRemoteChannel& channel, const FxBundleClassTable* table, std::string failure = {});
    ~FxHostServer();
    FxHostServer(const FxHostServer&) = delete;
    FxHostServer& operator=(const FxHostServer&) = delete;

    const ADNRemoteChannel::Handler& handler() const { return _handler; }
    /// Answers one request of the host (what the handler does).
    bool serve(std::uint64_t session, ADNRemoteMessage& request, ADNRemoteMessage& reply);
    std::size_t sessionCount() const { return _sessions.size(); }

private:
    struct Session {
        std::unique_ptr<ExtendaRemoteHostAPIs> apis;
        FxPlugIn* object = nullptr;
        const FxPlugInClassEntry* entry = nullptr;
        /// The render state of each host thread rendering the session: its
        /// render's time, from the thread's set-up to its removal.
        std::map<std::uint64_t, FxTime> threadStates;
    };
    const FxPlugInClassEntry* entryFor(const std::string& className) const;
    bool make(std::uint64_t id, const std::string& className, ADNRemoteMessage& reply);
    void destroy(Session& session);
    bool render(Session& session, ADNRemoteMessage& request, ADNRemoteMessage& reply);
    /// The hand-shake: the host's protocol and capabilities.
    bool greet(ADNRemoteMessage& request, ADNRemoteMessage& reply);
    /// The plug-in object's own calls (parameters, properties, scheduling,
    /// windows); false for a request it does not know or cannot read.
    bool servePlugInCall(Session& session, const std::string& op, ADNRemoteMessage& request, ADNRemoteMessage& reply);
    /// The calls around a frame's render: its set-up and clean-up, the colour
    /// gamut, a filter's output size and the render state of a host thread.
    bool serveFrameCall(Session& session, const std::string& op, ADNRemoteMessage& request, ADNRemoteMessage& reply);
    /// The mapping of a tile's memory file: kept for the host's next frames,
    /// which reuse their files (found by inode). The mapping at `keep` (the
    /// render's other tile) is never let go meanwhile.
    void* mapTile(int fd, std::size_t size, const void* keep = nullptr);

    struct KeptMapping {
        std::uint64_t device = 0, inode = 0;
        adnfxhost::Mapping mapping;
    };

    ADNRemoteChannel& _channel;
    const FxBundleClassTable* _table;
    std::string _failure;
    bool _greeted = false;
    adnfxhost::HostCapabilities _capabilities;
    ADNRemoteChannel::Handler _handler;
    std::map<std::uint64_t, Session> _sessions;
    std::vector<KeptMapping> _mappings; // the most recently used last
};
