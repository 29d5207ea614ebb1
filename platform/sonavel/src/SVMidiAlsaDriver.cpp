// MIDI input from the ALSA sequencer: one input port of our own, subscribed
// to every readable port of the other clients and to the system's
// announcements, so that ports appearing later are subscribed too. Each
// event is turned back into MIDI bytes and delivered as one packet.

#include <sonavel/SVMidiDriver.h>

#include "SVLazyLibraries.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Packs an ALSA address into one number: client 20, port 1 gives 0x41001401. Listing and delivery
// both use this, so a delivered packet's source matches the key stored when the port was
// connected.
MIDIEndpointRef endpointFor(int client, int port)
{
    return 0x41000000u | (MIDIEndpointRef(client & 0xFF) << 8) | MIDIEndpointRef(port & 0xFF);
}

// Owns the sequencer handle and the thread that reads it. After start, that thread alone reads
// events and rescans ports; other threads only ask for the source list, which is why _mutex guards
// nothing but _sources.
class AlsaDriver final : public SVMidiDriver {
public:
    AlsaDriver(snd_seq_t* seq, int port) : _seq(seq), _port(port) {}

    ~AlsaDriver() override
    {
        // The flag is set before the byte is written, so the thread finds it set when the pipe
        // wakes it from poll.
        _stop.store(true);
        if (_wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(_wake[1], &byte, 1);
        }
        // The thread uses the decoder and the sequencer, so it has to end before either is
        // released.
        if (_thread.joinable())
            _thread.join();
        if (_decoder)
            snd_midi_event_free(_decoder);
        snd_seq_close(_seq);
        for (int fd : _wake)
            if (fd >= 0)
                ::close(fd);
    }

    std::string name() const override { return "alsa"; }

    void start(SVMidiSink* sink) override
    {
        _sink = sink;
        // Without a decoder the driver still follows ports coming and going, but handle drops the
        // other events.
        if (snd_midi_event_new(256, &_decoder) < 0)
            _decoder = nullptr;
        else
            snd_midi_event_no_status(_decoder, 1); // every message with its status byte
        // The system's announcements tell of ports that appear later.
        snd_seq_connect_from(_seq, _port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        // Scanning comes after the announcement subscription, so a port that appears during the
        // scan still leaves an event to be read later. It runs before the thread exists, so the
        // list is filled when start returns.
        subscribeAll();
        if (::pipe(_wake) != 0)
            _wake[0] = _wake[1] = -1;
        _thread = std::thread([this] { run(); });
    }

    std::vector<MIDIEndpointRef> sources() const override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _sources;
    }

private:
    // Subscribes to every readable port of the other clients (not the
    // system's) that is not subscribed yet; answers whether any was new.
    bool subscribeAll()
    {
        const int self = snd_seq_client_id(_seq);
        std::vector<MIDIEndpointRef> found;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The queries look for the next higher number, so -1 makes the walk begin at client 0; the
        // ports below are walked the same way.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(_seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == self || id == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(_seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                // Both bits are required: the port must be readable and must also allow others to
                // subscribe to it.
                if ((caps & wanted) != wanted)
                    continue;
                const int p = snd_seq_port_info_get_port(port);
                found.push_back(endpointFor(id, p));
                snd_seq_connect_from(_seq, _port, id, p); // an existing subscription stays one
            }
        }
        // Locked only for the exchange, so sources() does not wait for the sequencer queries.
        std::lock_guard<std::mutex> lock(_mutex);
        // The whole lists are compared, so a port that has gone counts as a change just as a new
        // one does.
        const bool changed = found != _sources;
        _sources = std::move(found);
        return changed;
    }

    void run()
    {
        const int count = snd_seq_poll_descriptors_count(_seq, POLLIN);
        // One slot more than the sequencer needs, for the wake pipe: with one sequencer
        // descriptor, slot 0 is ALSA's and slot 1 the pipe's.
        std::vector<pollfd> fds(std::size_t(count > 0 ? count : 0) + 1);
        if (count > 0)
            snd_seq_poll_descriptors(_seq, fds.data(), unsigned(count), POLLIN);
        fds.back() = pollfd{_wake[0], POLLIN, 0};
        std::vector<std::uint8_t> bytes(256);
        while (!_stop.load()) {
            // A failed poll, such as one interrupted by a signal, is tried again after another
            // look at the stop flag.
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (_stop.load())
                break;
            snd_seq_event_t* event = nullptr;
            while (snd_seq_event_input(_seq, &event) >= 0 && event) {
                handle(*event, bytes);
                // The sequencer is open in blocking mode, so another read with nothing buffered
                // could hang. The 0 looks only at input already fetched; events still in the
                // kernel make the next poll return at once.
                if (snd_seq_event_input_pending(_seq, 0) <= 0)
                    break;
            }
        }
    }

    void handle(snd_seq_event_t& event, std::vector<std::uint8_t>& bytes)
    {
        switch (event.type) {
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
            // _mutex is free again by the time of the notification. That matters because
            // sourcesChanged takes the System lock, and holders of that lock call sources(), which
            // takes _mutex; holding both here in the opposite order could deadlock.
            if (subscribeAll())
                _sink->sourcesChanged();
            return;
        default:
            break;
        }
        if (!_decoder)
            return;
        snd_midi_event_reset_decode(_decoder);
        const long n = snd_midi_event_decode(_decoder, bytes.data(), long(bytes.size()), &event);
        // Sequencer events that have no MIDI byte form end here.
        if (n <= 0)
            return;
        // The stamp is the moment of reading on the steady clock, in nanoseconds, not the event's
        // own sequencer time.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        MIDIPacketList list;
        // The list copies the bytes, so the buffer can be reused for the next event.
        list.add(MIDITimeStamp(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                 std::span<const std::uint8_t>(bytes.data(), std::size_t(n)));
        _sink->deliver(endpointFor(event.source.client, event.source.port), list);
    }

    snd_seq_t* _seq;
    int _port;
    snd_midi_event_t* _decoder = nullptr;
    SVMidiSink* _sink = nullptr;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    int _wake[2] = {-1, -1};
    mutable std::mutex _mutex;
    std::vector<MIDIEndpointRef> _sources;
};

// ALSA prints its own complaints to stderr; the caller reports instead.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

std::unique_ptr<SVMidiDriver> SVMidiOpenAlsaDriver(std::string* why)
{
    // Nothing below may run before this succeeds, since every snd_ call goes through the loaded
    // library.
    if (!sv::lazy::asound().load()) {
        if (why)
            *why = sv::lazy::asound().error();
        return nullptr;
    }
    snd_lib_error_set_handler(quietErrors);
    snd_seq_t* seq = nullptr;
    const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0);
    if (opened < 0) {
        if (why)
            *why = snd_strerror(opened);
        return nullptr;
    }
    snd_seq_set_client_name(seq, "Midi Behavior");
    // The capabilities are seen from the other side: other clients write into this port, so an
    // input needs the write bits.
    const int port = snd_seq_create_simple_port(seq, "Input port", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        if (why)
            *why = snd_strerror(port);
        // No driver owns the handle yet, so it is closed here; from the constructor on, AlsaDriver
        // closes it.
        snd_seq_close(seq);
        return nullptr;
    }
    return std::make_unique<AlsaDriver>(seq, port);
}
