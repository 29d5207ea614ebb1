#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <atomic>
#include <memory>

class QVMidiBehavior;

/// The hand-over of a MIDI behaviour from the MIDI thread to the main
/// thread: owned by the behaviour (shared), held by each queued callback, so
/// it may outlive the behaviour while a callback waits. The behaviour clears
/// the owner before it goes; a callback that finds none does nothing.
class BH_EXPORT QVMidiMainThreadObject : public std::enable_shared_from_this<QVMidiMainThreadObject> {
public:
    QVMidiMainThreadObject();
    ~QVMidiMainThreadObject();

    void setOwner(QVMidiBehavior* owner) { _owner.store(owner, std::memory_order_release); }
    QVMidiBehavior* getOwner() const { return _owner.load(std::memory_order_acquire); }
    /// Queues mainThreadCallback on the main loop without waiting (any
    /// thread); nothing without a main loop.
    void post();
    /// Main thread: with an owner in a scene, the owner writes the latest
    /// message into its Value and its own document refreshes.
    void mainThreadCallback();

private:
    std::atomic<QVMidiBehavior*> _owner{nullptr};
};
