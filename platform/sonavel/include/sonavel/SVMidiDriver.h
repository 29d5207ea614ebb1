#pragma once

// The back-ends of MIDI input. The layer takes the first driver it needs
// from SVMidiInstallDriver, or else opens the ALSA sequencer, and stands in
// the null driver (no sources) when the sequencer cannot be opened.

#include <sonavel/SVMidi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// What a driver reports to the layer: packets from one of its sources, and
/// that its set of sources changed.
class SV_EXPORT SVMidiSink {
public:
    virtual ~SVMidiSink();
    virtual void deliver(MIDIEndpointRef source, const MIDIPacketList& list) = 0;
    virtual void sourcesChanged() = 0;
};

class SV_EXPORT SVMidiDriver {
public:
    virtual ~SVMidiDriver();
    /// "alsa", "null" or "test".
    virtual std::string name() const = 0;
    /// Starts delivering to `sink` (not owned; it outlives the driver).
    virtual void start(SVMidiSink* sink) = 0;
    /// The sources present, in a stable order.
    virtual std::vector<MIDIEndpointRef> sources() const = 0;
};

/// Replaces the layer's driver (disposing of every client first). Null
/// reinstates the default choice at the next client.
SV_EXPORT void SVMidiInstallDriver(std::unique_ptr<SVMidiDriver> driver);
/// The name of the driver in use ("" before any client was made).
SV_EXPORT std::string SVMidiDriverName();
/// The ALSA sequencer opened for input, or null (with the reason in `why`)
/// when it cannot be opened.
SV_EXPORT std::unique_ptr<SVMidiDriver> SVMidiOpenAlsaDriver(std::string* why);
SV_EXPORT std::unique_ptr<SVMidiDriver> SVMidiMakeNullDriver();
