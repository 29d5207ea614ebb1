/*
 * Keeps the process's MIDI clients, input ports and connections, and passes packets from a driver
 * to the read procedures connected to their source. The public functions lock the single System
 * object, check the handles they are given and change its maps. The driver, picked on first need
 * or installed from outside, calls back through the SVMidiSink side of that object: deliver for
 * packets, sourcesChanged for a new source list. A caller creates a client, then a port on it,
 * then connects the port to a source.
 */
#include <sonavel/SVMidi.h>
#include <sonavel/SVMidiDriver.h>

#include <runtime/Log.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

SVMidiSink::~SVMidiSink() = default;
SVMidiDriver::~SVMidiDriver() = default;

namespace {

// The connections map a source to the pointer given when it was connected, so a port has at most
// one connection per source.
struct Port {
    MIDIClientRef client = 0;
    MIDIReadProc proc = nullptr;
    void* refCon = nullptr;
    std::map<MIDIEndpointRef, void*> connections;
};

struct Client {
    MIDINotifyProc notify = nullptr;
    void* refCon = nullptr;
};

// The clients, ports and connections of the process, and the driver that
// feeds them. One recursive lock guards everything and is held while
// procedures run, so a disposal waits for them, and a procedure may call
// back in (a notification procedure connects new sources).
class System final : public SVMidiSink {
public:
    static System& get()
    {
        static System* system = new System; // outlives static destructors
        return *system;
    }

    std::recursive_mutex mutex;
    std::map<MIDIClientRef, Client> clients;
    std::map<MIDIPortRef, Port> ports;
    std::unique_ptr<SVMidiDriver> driver;
    // Clients and ports draw from the same counter, so a first client gets 1 and its first port 2,
    // and the two kinds do not share numbers.
    MIDIObjectRef nextRef = 1;

    /// The driver, chosen at first need (lock held).
    SVMidiDriver& ensureDriver()
    {
        // The choice is made once: after a failed ALSA open the null driver stays, and the
        // sequencer is not tried again until SVMidiInstallDriver replaces it.
        if (!driver) {
            std::string why;
            driver = SVMidiOpenAlsaDriver(&why);
            if (!driver) {
                rt::Log::debug("MIDI input: no ALSA sequencer (" + why + "), no MIDI sources");
                driver = SVMidiMakeNullDriver();
            }
            driver->start(this);
        }
        return *driver;
    }

    void deliver(MIDIEndpointRef source, const MIDIPacketList& list) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The calls are copied out first because a procedure may create or dispose ports, which
        // would upset a loop running over the map itself.
        std::vector<std::pair<MIDIReadProc, std::pair<void*, void*>>> calls;
        for (const auto& [ref, port] : ports) {
            auto found = port.connections.find(source);
            if (found != port.connections.end() && port.proc)
                calls.push_back({port.proc, {port.refCon, found->second}});
        }
        for (const auto& [proc, refs] : calls)
            proc(&list, refs.first, refs.second);
    }

    void sourcesChanged() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Copied for the same reason: a notification procedure may add or remove clients.
        std::vector<std::pair<MIDINotifyProc, void*>> calls;
        for (const auto& [ref, client] : clients)
            if (client.notify)
                calls.push_back({client.notify, client.refCon});
        for (const auto& [proc, refCon] : calls)
            proc(refCon);
    }

    void disposeAll()
    {
        clients.clear();
        ports.clear();
    }
};

} // namespace

OSStatus MIDIClientCreate(const std::string&, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient)
{
    if (!outClient)
        return kMIDIParamError;
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Starting the driver here lets a client hear of source changes even if it never asks for the
    // list.
    s.ensureDriver();
    const MIDIClientRef ref = s.nextRef++;
    s.clients[ref] = Client{notifyProc, notifyRefCon};
    *outClient = ref;
    return kMIDINoError;
}

OSStatus MIDIInputPortCreate(MIDIClientRef client, const std::string&, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort)
{
    if (!outPort || !readProc)
        return kMIDIParamError;
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.clients.count(client))
        return kMIDIInvalidClient;
    const MIDIPortRef ref = s.nextRef++;
    Port port;
    port.client = client;
    port.proc = readProc;
    port.refCon = refCon;
    s.ports[ref] = std::move(port);
    *outPort = ref;
    return kMIDINoError;
}

std::size_t MIDIGetNumberOfSources()
{
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.ensureDriver().sources().size();
}

MIDIEndpointRef MIDIGetSource(std::size_t index)
{
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const std::vector<MIDIEndpointRef> sources = s.ensureDriver().sources();
    // The list may have shrunk since the caller counted it, so an index past the end answers 0
    // rather than failing.
    return index < sources.size() ? sources[index] : 0;
}

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon)
{
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto found = s.ports.find(port);
    if (found == s.ports.end())
        return kMIDIInvalidPort;
    const std::vector<MIDIEndpointRef> sources = s.ensureDriver().sources();
    if (std::find(sources.begin(), sources.end(), source) == sources.end())
        return kMIDIUnknownEndpoint;
    // Connecting the same source again replaces the pointer and does not cause a second delivery.
    found->second.connections[source] = connRefCon;
    return kMIDINoError;
}

OSStatus MIDIClientDispose(MIDIClientRef client)
{
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.clients.erase(client))
        return kMIDIInvalidClient;
    // A client's ports go with it, and their connections with them; erase hands back the next
    // iterator, as the erased one is no longer valid.
    for (auto it = s.ports.begin(); it != s.ports.end();)
        it = it->second.client == client ? s.ports.erase(it) : std::next(it);
    return kMIDINoError;
}

void SVMidiInstallDriver(std::unique_ptr<SVMidiDriver> driver)
{
    System& s = System::get();
    std::unique_ptr<SVMidiDriver> old;
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // Handles from before the change stop working. The counter is not reset, so new clients
        // and ports do not take over the old numbers.
        s.disposeAll();
        old = std::move(s.driver);
        s.driver = std::move(driver);
        // With a null driver given, the next call that needs one goes through the ALSA choice
        // again.
        if (s.driver)
            s.driver->start(&s);
    }
    // Outside the lock: a driver's thread may be delivering while it stops.
    old.reset();
}

std::string SVMidiDriverName()
{
    System& s = System::get();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Asking for the name does not choose a driver; the answer is empty until one is in place.
    return s.driver ? s.driver->name() : std::string();
}
