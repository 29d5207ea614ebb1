#pragma once

#include <paramlink/ParamlinkExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

/// Epoch-based reclamation of published snapshots.
///
/// Readers bracket every use of a published pointer with a QVReadSection: on
/// entry the thread announces the current epoch in its own record, on exit it
/// clears it. Entering and leaving take no lock and write only the thread's
/// own record; no reference count is touched, so readers on many threads do
/// not share a written cache line.
///
/// Writers unpublish a pointer first, then retire it: the object is tagged
/// with the epoch of its retirement and destroyed once every record is either
/// outside a section or announced a later epoch (a reader that entered after
/// the retirement can only have seen what replaced it). A reader never waits;
/// a retired object lives a little longer instead.
///
/// The order between a reader's announcement and its load of the pointer,
/// against the writer's unpublishing and its scan of the records, is the
/// store-then-load pattern that needs a full barrier on one side. Readers
/// would pay it on every evaluation; instead the writer makes every running
/// thread of the process pass a barrier (the membarrier system call, a few
/// microseconds) before it scans, and readers keep only a compiler barrier.
/// Where that call is unavailable, and under the thread sanitizer (which does
/// not model it), readers announce with a sequentially consistent store.
///
/// Sections nest; only the outermost announces. A thread must not wait for
/// the reclamation of an object (QVCurveChain::remove) from inside a section.
namespace qv_detail {

struct alignas(64) ReaderRecord {
    /// The epoch announced by the outermost open section; 0 outside.
    std::atomic<std::uint64_t> active{0};
    /// Open sections (the owning thread only).
    std::uint32_t depth = 0;
    /// Owned by a live thread.
    std::atomic<bool> inUse{false};
    /// Next record; records are never unlinked or freed.
    ReaderRecord* next = nullptr;
};

/// This thread's record, null until the thread first enters a section.
extern PL_EXPORT constinit thread_local ReaderRecord* tlsReader __attribute__((tls_model("initial-exec")));
/// Advances once per retirement; starts at 1 (0 means "outside").
extern PL_EXPORT std::atomic<std::uint64_t> gEpoch;
/// Readers may announce with a compiler barrier only (see above).
extern PL_EXPORT std::atomic<bool> gLightReaders;

/// Gives this thread a record (first section on a thread).
PL_EXPORT ReaderRecord* enrolThisThread();

/// Hands `object` to the reclaimer, to be destroyed by destroy(object) once no
/// reader can hold it. The caller must already have replaced every published
/// pointer to it. `bytes` (an estimate of what destroying it frees) and
/// `urgent` decide whether reclamation is tried at once or after a batch.
PL_EXPORT void retire(void* object, void (*destroy)(void*), std::size_t bytes, bool urgent);

/// Destroys what no reader can hold any more; true when nothing is left
/// waiting. Any thread, outside a section.
PL_EXPORT bool reclaim();

/// Retired objects not yet destroyed (tests).
PL_EXPORT std::size_t pendingRetired();

}  // namespace qv_detail

/// A read-side critical section: published pointers loaded inside it stay
/// valid until it ends. Cheap enough to open around every evaluation.
class QVReadSection {
public:
    QVReadSection() noexcept
    {
        qv_detail::ReaderRecord* record = qv_detail::tlsReader;
        if (record == nullptr) [[unlikely]]
            record = qv_detail::enrolThisThread();
        _record = record;
        if (record->depth++ != 0)
            return;
        // Reading the epoch with acquire: a reader that sees the epoch a
        // retirement advanced to also sees the pointer that replaced the
        // retired one.
        const std::uint64_t epoch = qv_detail::gEpoch.load(std::memory_order_acquire);
        if (qv_detail::gLightReaders.load(std::memory_order_relaxed)) {
            record->active.store(epoch, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            record->active.store(epoch, std::memory_order_seq_cst);
        }
    }

    ~QVReadSection()
    {
        if (--_record->depth == 0)
            _record->active.store(0, std::memory_order_release);
    }

    QVReadSection(const QVReadSection&) = delete;
    QVReadSection& operator=(const QVReadSection&) = delete;

private:
    qv_detail::ReaderRecord* _record;
};
