#pragma once

// MIDI input: clients, input ports, sources and the packet lists an input
// port hands to its read procedure. The calls keep the platform's names and
// contracts; the sources are those of the installed driver (the ALSA
// sequencer, the null driver without one, or a test double).
//
// Threads: read procedures run on the driver's receive thread (the test
// double's: the thread that injects). A client's read procedures are never
// running once MIDIClientDispose returns, so what they reach may go then.
// Every call may be made from any thread, but not from inside a read or
// notification procedure (they are called with the layer's lock held).

#include <sonavel/SonavelExport.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using OSStatus = std::int32_t;
using MIDIObjectRef = std::uint32_t;
using MIDIClientRef = MIDIObjectRef;
using MIDIPortRef = MIDIObjectRef;
using MIDIEndpointRef = MIDIObjectRef;
using MIDITimeStamp = std::uint64_t;

inline constexpr OSStatus kMIDINoError = 0;
inline constexpr OSStatus kMIDIInvalidClient = -10830;
inline constexpr OSStatus kMIDIInvalidPort = -10831;
inline constexpr OSStatus kMIDIWrongEndpointType = -10832;
inline constexpr OSStatus kMIDIUnknownEndpoint = -10834;
inline constexpr OSStatus kMIDIParamError = -50;

/// A list of packets as one byte run: a 32-bit packet count, then the
/// packets back to back, each an 8-byte timestamp, a 16-bit length and that
/// many data bytes (host byte order, no padding). Readers walk it with the
/// byte size in hand: a packet whose length runs past the end ends the walk.
class SV_EXPORT MIDIPacketList {
public:
    MIDIPacketList();
    /// Appends a packet; data longer than 65535 bytes is refused (false).
    bool add(MIDITimeStamp timeStamp, std::span<const std::uint8_t> data);
    /// A list made from raw bytes as they stand (tests build malformed ones).
    static MIDIPacketList fromBytes(std::vector<std::uint8_t> bytes);

    std::uint32_t numPackets() const;
    const std::uint8_t* bytes() const { return _bytes.data(); }
    std::size_t size() const { return _bytes.size(); }

    /// One packet's place in the list.
    struct Packet {
        MIDITimeStamp timeStamp = 0;
        std::span<const std::uint8_t> data;
    };
    /// The packets that lie wholly inside the list, in order, at most
    /// numPackets(); the walk stops at the first that does not.
    std::vector<Packet> packets() const;

private:
    std::vector<std::uint8_t> _bytes;
};

/// Called with a packet list that arrived from one source.
using MIDIReadProc = void (*)(const MIDIPacketList* list, void* readProcRefCon, void* srcConnRefCon);
/// Called when the set of sources changed (a source appeared or went).
using MIDINotifyProc = void (*)(void* refCon);

SV_EXPORT OSStatus MIDIClientCreate(const std::string& name, MIDINotifyProc notifyProc, void* notifyRefCon,
                                    MIDIClientRef* outClient);
SV_EXPORT OSStatus MIDIInputPortCreate(MIDIClientRef client, const std::string& portName, MIDIReadProc readProc,
                                       void* refCon, MIDIPortRef* outPort);
SV_EXPORT std::size_t MIDIGetNumberOfSources();
/// The source at `index` (0 when there is none).
SV_EXPORT MIDIEndpointRef MIDIGetSource(std::size_t index);
/// Connects the port to a source; connecting twice keeps one connection.
SV_EXPORT OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
/// Disposes of the client, its ports and their connections; waits for a
/// read or notification procedure of the client that is running.
SV_EXPORT OSStatus MIDIClientDispose(MIDIClientRef client);
