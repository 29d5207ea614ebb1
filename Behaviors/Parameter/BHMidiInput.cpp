/*
 * Owns a single MIDI client that opens on demand and fans each incoming packet list out to the
 * registered behaviours. add() opens the input first and then registers; readProc walks the list,
 * and notifyProc reconnects the sources. One mutex covers opening and closing, the other the
 * listener list, and no function here holds both at once.
 */
#include "BHMidiInput.h"

#include "QVMidiBehavior.h"

#include <algorithm>

BHMidiInput& BHMidiInput::shared()
{
    static BHMidiInput* input = new BHMidiInput; // outlives static destructors
    return *input;
}

void BHMidiInput::open()
{
    std::lock_guard<std::mutex> lock(_openMutex);
    if (_client)
        return;
    MIDIClientRef client = 0;
    if (MIDIClientCreate("Midi Behavior", notifyProc, this, &client) != kMIDINoError)
        return;
    MIDIPortRef port = 0;
    if (MIDIInputPortCreate(client, "Input port", readProc, this, &port) != kMIDINoError) {
        // A failed port gives the client back and leaves the members at zero, so the next add()
        // tries to open again.
        MIDIClientDispose(client);
        return;
    }
    _client = client;
    // The port is stored before connectAll(), which reads it and does nothing while it is zero. It
    // is atomic because notifyProc gets there without taking _openMutex.
    _port.store(port);
    connectAll();
}

void BHMidiInput::connectAll()
{
    const MIDIPortRef port = _port.load();
    if (!port)
        return;
    const std::size_t count = MIDIGetNumberOfSources();
    for (std::size_t i = 0; i < count; ++i)
        MIDIPortConnectSource(port, MIDIGetSource(i), nullptr); // connecting twice keeps one
}

void BHMidiInput::close()
{
    std::lock_guard<std::mutex> lock(_openMutex);
    if (!_client)
        return;
    MIDIClientDispose(_client);
    _client = 0;
    _port.store(0);
}

void BHMidiInput::add(QVMidiBehavior* behavior)
{
    if (!behavior)
        return;
    // The behaviour is registered even if opening fails, and starts hearing packets once a later
    // add() succeeds.
    open();
    std::lock_guard<std::mutex> lock(_mutex);
    if (std::find(_listeners.begin(), _listeners.end(), behavior) == _listeners.end())
        _listeners.push_back(behavior);
}

void BHMidiInput::remove(QVMidiBehavior* behavior)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), behavior), _listeners.end());
}

bool BHMidiInput::isListening(const QVMidiBehavior* behavior) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::find(_listeners.begin(), _listeners.end(), behavior) != _listeners.end();
}

void BHMidiInput::readProc(const MIDIPacketList* list, void* refCon, void* connRefCon)
{
    auto* self = static_cast<BHMidiInput*>(refCon);
    std::lock_guard<std::mutex> lock(self->_mutex);
    for (QVMidiBehavior* behavior : self->_listeners)
        QVMidiBehavior::midiReadProcStub(list, behavior, connRefCon);
}

// Called on the MIDI thread with the layer's lock held: connects the sources
// that appeared (the layer lets its own calls in again on that thread).
void BHMidiInput::notifyProc(void* refCon) { static_cast<BHMidiInput*>(refCon)->connectAll(); }
