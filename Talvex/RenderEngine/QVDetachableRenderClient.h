#pragma once

#include <Talvex/RenderEngine/QVRenderClient.h>

#include <mutex>

/// A render client that answers for an owner which may go before its jobs
/// end: the jobs hold the client by reference count, the owner detaches it
/// when it goes, and an answer arriving later finds no owner.
///
/// The owner pointer is guarded by a lock: `withOwner` holds it for the
/// whole call, so an owner that detaches on another thread waits until the
/// answer it is handed has been handled.
template <class Owner>
class QVDetachableRenderClient : public QVRenderClient {
public:
    explicit QVDetachableRenderClient(Owner* owner) : _owner(owner) {}

    /// The owner goes: later answers find none.
    void detach()
    {
        std::lock_guard<std::recursive_mutex> lock(_ownerMutex);
        _owner = nullptr;
    }

    /// The owner while it lives, null once detached (it may detach right
    /// after: on a render thread use `withOwner`).
    Owner* owner() const
    {
        std::lock_guard<std::recursive_mutex> lock(_ownerMutex);
        return _owner;
    }

protected:
    /// Calls `work` with the owner (null once detached), holding the lock.
    template <class Work>
    decltype(auto) withOwner(Work&& work) const
    {
        std::lock_guard<std::recursive_mutex> lock(_ownerMutex);
        return work(_owner);
    }

private:
    // Recursive: an answer handled under the lock may let go of the last
    // reference to the owner (at exit no main loop takes it over), and the
    // owner's going detaches it on the same thread.
    mutable std::recursive_mutex _ownerMutex;
    Owner* _owner;
};
