#pragma once

// A MIDI driver for tests: virtual sources that come and go on demand, into
// which tests inject packet lists (delivered on the injecting thread).

#include <sonavel/SVMidiDriver.h>

#include <atomic>
#include <memory>
#include <mutex>

class SV_EXPORT SVMidiTestDriver : public SVMidiDriver {
public:
    /// The shared state the test keeps after the driver is installed.
    class SV_EXPORT Control {
    public:
        /// A new virtual source (reported to the layer as a change).
        MIDIEndpointRef addSource();
        void removeSource(MIDIEndpointRef source);
        /// Delivers `list` from `source` to the ports connected to it.
        void inject(MIDIEndpointRef source, const MIDIPacketList& list);
        /// A list of one packet with `bytes`.
        void inject(MIDIEndpointRef source, std::initializer_list<std::uint8_t> bytes);
        std::vector<MIDIEndpointRef> sources() const;

    private:
        friend class SVMidiTestDriver;
        mutable std::mutex _mutex;
        std::vector<MIDIEndpointRef> _sources;
        std::atomic<SVMidiSink*> _sink{nullptr};
        MIDIEndpointRef _next = 0x7E000001u;
    };

    SVMidiTestDriver();
    ~SVMidiTestDriver() override;
    std::string name() const override { return "test"; }
    void start(SVMidiSink* sink) override;
    std::vector<MIDIEndpointRef> sources() const override;

    const std::shared_ptr<Control>& control() const { return _control; }

private:
    std::shared_ptr<Control> _control;
};
