#include <kernwell/KWShared.h>

#include <new>

// The mutex of a count block is taken and immediately released right before
// the object's weak reference is dropped and before the block is deleted: a
// thread that is still inside a release of the same block (between its atomic
// step and its return) has then left the locked region before the memory goes.

KW_Sp_counted_base::KW_Sp_counted_base() = default;

KW_Sp_counted_base::~KW_Sp_counted_base() = default;

void KW_Sp_counted_base::destroy() { delete this; }

void KW_Sp_counted_base::releaseLast() noexcept
{
    dispose();
    _mutex.lock();
    _mutex.unlock();
    weakRelease();
}

void KW_Sp_counted_base::weakRelease() noexcept
{
    if (_weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        _mutex.lock();
        _mutex.unlock();
        destroy();
    }
}

KW_Sp_counted_base_impl::~KW_Sp_counted_base_impl() = default;

void KW_Sp_counted_base_impl::dispose()
{
    if (_owner)
        _owner->dispose();
}

KWShared_base::~KWShared_base()
{
    if (KW_Sp_counted_base* block = _count.load(std::memory_order_acquire))
        block->weakRelease();
}

void KWShared_base::dispose() { delete this; }

KW_Sp_counted_base* KWShared_base::attachCount()
{
    KW_Sp_counted_base* block = _count.load(std::memory_order_acquire);
    if (block)
        return block;

    KW_Sp_counted_base* fresh = nullptr;
    try {
        // A failing mutex constructor frees the block's memory on its way out
        // (the new-expression does that).
        fresh = new KW_Sp_counted_base_impl(this);
    } catch (...) {
        // Ownership was handed over with the raw pointer: nobody else can
        // delete an object that still has no block.
        if (_count.load(std::memory_order_acquire) == nullptr)
            dispose();
        throw;
    }

    if (_count.compare_exchange_strong(block, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    // Another thread attached its block first; ours never counted anything.
    fresh->destroy();
    return block;
}

KWShared::~KWShared() = default;
