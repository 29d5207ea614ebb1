#pragma once

#include <kernwell/KWMutex.h>
#include <kernwell/KernwellExport.h>

#include <atomic>
#include <cstdint>

class KWShared_base;

/// The count block of a shared object: the number of `KWPtr`s holding the
/// object (use count) and the number of references to the block itself (weak
/// count: one for the object's own reference, plus one while the use count is
/// above zero). The block outlives the object until both are gone.
///
/// Both counts change only by atomic read-modify-write operations, so pointers
/// to one object may be copied and released on different threads at once.
class KW_EXPORT KW_Sp_counted_base {
public:
    KW_Sp_counted_base();
    virtual ~KW_Sp_counted_base();
    KW_Sp_counted_base(const KW_Sp_counted_base&) = delete;
    KW_Sp_counted_base& operator=(const KW_Sp_counted_base&) = delete;

    /// Ends the object (deletes it through its virtual destructor).
    virtual void dispose() = 0;
    /// Deletes this block.
    virtual void destroy();

    /// Takes one reference: the first one also takes the weak reference that
    /// stands for "some pointer holds the object".
    void addRef() noexcept
    {
        if (_useCount.fetch_add(1, std::memory_order_relaxed) == 0)
            _weakCount.fetch_add(1, std::memory_order_relaxed);
    }

    /// Gives one reference back; the last one deletes the object and then
    /// drops the weak reference taken by the first.
    void release() noexcept
    {
        if (_useCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            releaseLast();
    }

    /// Drops one weak reference; the last one deletes the block.
    void weakRelease() noexcept;

    std::int32_t useCount() const noexcept { return _useCount.load(std::memory_order_acquire); }
    std::int32_t weakCount() const noexcept { return _weakCount.load(std::memory_order_acquire); }

private:
    void releaseLast() noexcept;

    std::atomic<std::int32_t> _useCount{0};
    std::atomic<std::int32_t> _weakCount{1};
    KWMutex _mutex;
};

/// The count block attached to one object.
class KW_EXPORT KW_Sp_counted_base_impl : public KW_Sp_counted_base {
public:
    explicit KW_Sp_counted_base_impl(KWShared_base* owner) : _owner(owner) {}
    ~KW_Sp_counted_base_impl() override;

    void dispose() override;

private:
    KWShared_base* _owner;
};

/// The virtual base of every object that `KWPtr` can hold. It carries the
/// pointer to the object's count block, so that the object reached through
/// any of its base classes finds the same single count.
///
/// A copy of a shared object is a new object: it starts without a block, and
/// assigning one shared object to another leaves both blocks where they are.
class KW_EXPORT KWShared_base {
public:
    KWShared_base() noexcept = default;
    KWShared_base(const KWShared_base&) noexcept {}
    KWShared_base& operator=(const KWShared_base&) noexcept { return *this; }
    /// Drops the object's own reference to its block, if it has one.
    virtual ~KWShared_base();

    /// Deletes the object through its virtual destructor.
    virtual void dispose();

    /// The object's count block, or null when no `KWPtr` has held it yet.
    KW_Sp_counted_base* countBlock() const noexcept { return _count.load(std::memory_order_acquire); }

    /// Returns the object's count block, creating it on first use.
    ///
    /// Safe when several threads wrap the same fresh object at once: the block
    /// is installed with a compare-and-swap, and a thread that loses the race
    /// frees its own block and uses the winner's.
    ///
    /// Whoever hands a raw object to this call hands over its ownership: when
    /// the block cannot be created (allocation failure), an object that still
    /// has no block is deleted before the exception passes on.
    KW_Sp_counted_base* attachCount();

    /// False once the last `KWPtr` has let go of the object (it is being or has
    /// been destroyed). An object that no `KWPtr` ever held is alive.
    bool _alive() const noexcept
    {
        const KW_Sp_counted_base* block = countBlock();
        return block == nullptr || block->useCount() > 0;
    }

private:
    std::atomic<KW_Sp_counted_base*> _count{nullptr};
};

/// The base class that sharable classes name. It adds nothing; it brings in
/// `KWShared_base` as a virtual base so that every path to it meets one count.
class KW_EXPORT KWShared : public virtual KWShared_base {
public:
    KWShared() noexcept = default;
    KWShared(const KWShared&) noexcept = default;
    KWShared& operator=(const KWShared&) noexcept = default;
    ~KWShared() override;
};
