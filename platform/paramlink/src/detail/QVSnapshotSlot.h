#pragma once

#include "QVReadSection.h"

#include <kernwell/KWSpinLock.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

/// Where an immutable snapshot is published.
///
/// Readers inside a QVReadSection use get(): one load, no reference count,
/// no lock; the object stays valid until the section ends. load() hands out
/// a counted reference for callers that keep a snapshot beyond a section.
///
/// The writer replaces the snapshot and retires the previous one to the
/// reclaimer (QVReadSection.h), which drops the slot's reference once no
/// section can still use it. Writers serialise on a spin lock that readers
/// never touch. An urgent slot asks for reclamation at every replacement
/// (chains: a deleted node goes as soon as no reader holds it); others let
/// small retirements batch up.
///
/// Slots that publish the same snapshot (a copy of a curve, say, until one
/// of them is edited) may share its holder: share() counts the new owner
/// instead of making a holder of its own, and a shared holder goes when
/// the last of its slots has retired it.
template <class T>
class QVSnapshotSlot {
public:
    using Pointer = std::shared_ptr<const T>;

private:
    struct Holder {
        Pointer value;
        std::size_t bytes;
        // Owned by a Shared, never by a slot: neither retired nor deleted.
        bool permanent;
        // Slots that published this holder and have not retired it yet (or
        // whose retirement has not run yet).
        std::atomic<std::uint32_t> owners{1};
    };

public:
    explicit QVSnapshotSlot(bool urgent = false) : _urgent(urgent) {}
    QVSnapshotSlot(const QVSnapshotSlot&) = delete;
    QVSnapshotSlot& operator=(const QVSnapshotSlot&) = delete;
    ~QVSnapshotSlot() { store(nullptr); }

    /// The published object; only inside a QVReadSection.
    const T* get() const noexcept { return _raw.load(std::memory_order_seq_cst); }

    /// A counted reference to the published object.
    Pointer load() const
    {
        QVReadSection section;
        const Holder* holder = _holder.load(std::memory_order_seq_cst);
        return holder != nullptr ? holder->value : Pointer();
    }

    /// Publishes what `other` publishes, sharing its holder: no allocation,
    /// no reference count of the snapshot itself. For the writer of this
    /// slot; `other` may be written meanwhile only by the same thread.
    void share(const QVSnapshotSlot& other)
    {
        if (&other == this)
            return;
        Holder* holder = nullptr;
        {
            std::lock_guard<KWSpinLock> guard(other._writer);
            holder = other._holder.load(std::memory_order_seq_cst);
            if (holder != nullptr && !holder->permanent)
                holder->owners.fetch_add(1, std::memory_order_relaxed);
        }
        exchange(holder);
    }

    /// A snapshot that many slots publish at once and that lives as long as
    /// the process (a class's empty state, say): publishing it allocates
    /// nothing, and replacing it retires nothing. Keep it in a static that
    /// is never destroyed.
    class Shared {
    public:
        explicit Shared(Pointer value) : _holder{std::move(value), 0, true, 1u} {}
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

        /// The snapshot itself.
        const Pointer& value() const noexcept { return _holder.value; }

    private:
        friend class QVSnapshotSlot;
        Holder _holder;
    };

    /// Publishes `next`; `bytes` estimates what dropping the previous one
    /// frees (it decides when reclamation runs, nothing else).
    void store(Pointer next, std::size_t bytes = sizeof(T))
    {
        exchange(next ? new Holder{std::move(next), bytes, false, 1u} : nullptr);
    }

    /// Publishes a process-wide snapshot (see Shared).
    void store(const Shared& shared) { exchange(const_cast<Holder*>(&shared._holder)); }

private:
    void exchange(Holder* holder)
    {
        Holder* previous = nullptr;
        {
            std::lock_guard<KWSpinLock> guard(_writer);
            _raw.store(holder != nullptr ? holder->value.get() : nullptr, std::memory_order_seq_cst);
            previous = _holder.exchange(holder, std::memory_order_seq_cst);
        }
        if (previous != nullptr && !previous->permanent)
            qv_detail::retire(previous, &destroyHolder, previous->bytes, _urgent);
    }

    // Runs once no reader can still use the holder through the slot that
    // retired it; the holder goes with its last owner.
    static void destroyHolder(void* object)
    {
        auto* holder = static_cast<Holder*>(object);
        if (holder->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete holder;
    }

    std::atomic<const T*> _raw{nullptr};
    std::atomic<Holder*> _holder{nullptr};
    mutable KWSpinLock _writer;
    const bool _urgent;
};
