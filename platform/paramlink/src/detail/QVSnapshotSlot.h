#pragma once

#include "QVReadSection.h"

#include <kernwell/KWSpinLock.h>

#include <atomic>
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

    /// A snapshot that many slots publish at once and that lives as long as
    /// the process (a class's empty state, say): publishing it allocates
    /// nothing, and replacing it retires nothing. Keep it in a static that
    /// is never destroyed.
    class Shared {
    public:
        explicit Shared(Pointer value) : _holder{std::move(value), 0, true} {}
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        friend class QVSnapshotSlot;
        Holder _holder;
    };

    /// Publishes `next`; `bytes` estimates what dropping the previous one
    /// frees (it decides when reclamation runs, nothing else).
    void store(Pointer next, std::size_t bytes = sizeof(T))
    {
        exchange(next ? new Holder{std::move(next), bytes, false} : nullptr);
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

    static void destroyHolder(void* holder) { delete static_cast<Holder*>(holder); }

    std::atomic<const T*> _raw{nullptr};
    std::atomic<Holder*> _holder{nullptr};
    KWSpinLock _writer;
    const bool _urgent;
};
