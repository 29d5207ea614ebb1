#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <sonavel/SVMidi.h>

#include <atomic>
#include <mutex>
#include <vector>

class QVMidiBehavior;

/// The one MIDI input of the process: a client "Midi Behavior" with an input
/// port "Input port", connected to every source present and to each source
/// that appears later, handing every packet list to the MIDI behaviours that
/// listen (those in a scene, registered on entering one and unregistered on
/// leaving it or going). Opened when the first behaviour listens.
///
/// Locks: dispatch runs on the MIDI thread with the listener lock held, so
/// remove() returns only once no packet list is being handed to the
/// behaviour removed.
class BH_EXPORT BHMidiInput {
public:
    static BHMidiInput& shared();

    /// `behavior` hears every packet list from now on (opens the input).
    void add(QVMidiBehavior* behavior);
    /// `behavior` hears nothing more; waits for a dispatch in progress.
    void remove(QVMidiBehavior* behavior);
    bool isListening(const QVMidiBehavior* behavior) const;
    /// Disposes of the client (the listeners stay; the next add opens it
    /// again). For a change of MIDI driver.
    void close();
    bool isOpen() const { return _port.load() != 0; }

private:
    BHMidiInput() = default;
    static void readProc(const MIDIPacketList* list, void* refCon, void* connRefCon);
    static void notifyProc(void* refCon);
    void open();
    void connectAll();

    std::mutex _openMutex; // the client's lifecycle; never taken on the MIDI thread
    MIDIClientRef _client = 0;
    std::atomic<MIDIPortRef> _port{0};
    mutable std::mutex _mutex; // the listeners; held while dispatching
    std::vector<QVMidiBehavior*> _listeners;
};
