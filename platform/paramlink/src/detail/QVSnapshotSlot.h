#pragma once

#include <kernwell/KWSpinLock.h>

#include <memory>
#include <mutex>
#include <utility>

/// Where an immutable snapshot is published: the writer replaces the
/// pointer, readers copy it and keep what they copied alive for as long as
/// they use it.
///
/// The pointer is guarded by a spin lock held only to copy or swap one
/// shared_ptr (a reference-count step), never across other work, so readers
/// do not wait on writers' edits. libstdc++ 12's std::atomic<shared_ptr>
/// would do the same with a lock bit, but in a way the thread sanitizer
/// cannot follow; this form it can.
template <class T>
class QVSnapshotSlot {
public:
    using Pointer = std::shared_ptr<const T>;

    QVSnapshotSlot() = default;
    explicit QVSnapshotSlot(Pointer value) : _value(std::move(value)) {}
    QVSnapshotSlot(const QVSnapshotSlot&) = delete;
    QVSnapshotSlot& operator=(const QVSnapshotSlot&) = delete;

    Pointer load() const
    {
        std::lock_guard<KWSpinLock> guard(_lock);
        return _value;
    }

    void store(Pointer next)
    {
        {
            std::lock_guard<KWSpinLock> guard(_lock);
            _value.swap(next);
        }
        // The previous snapshot is let go outside the lock: dropping it may
        // free a large state, or destroy the nodes of a chain.
    }

private:
    mutable KWSpinLock _lock;
    Pointer _value;
};
