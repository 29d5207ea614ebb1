#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace roofline {

/// The storage behind SmallBlockAllocator: requests of up to kLargestBlock
/// bytes are served from blocks of 16-byte size classes carved out of
/// kChunkBytes chunks, each class with its own free list, so the many small
/// arrays of a spatial hash cost no call into the general heap each. Larger
/// requests go to the heap. Chunks are given back only when the pool dies.
/// Not safe for use from several threads at once.
class SmallBlockPool {
public:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kLargestBlock = 256;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    SmallBlockPool() = default;
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;
    ~SmallBlockPool()
    {
        for (void* chunk : _chunks)
            ::operator delete(chunk);
    }

    void* allocate(std::size_t bytes, std::size_t alignment)
    {
        if (bytes > kLargestBlock || alignment > kGranule)
            return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(bytes, std::align_val_t(alignment))
                                                                 : ::operator new(bytes);
        const std::size_t c = sizeClass(bytes);
        ++_inUse;
        if (FreeBlock* block = _free[c]) {
            _free[c] = block->next;
            return block;
        }
        const std::size_t size = (c + 1) * kGranule;
        if (_chunks.empty() || _used + size > kChunkBytes) {
            _chunks.push_back(::operator new(kChunkBytes));
            _used = 0;
        }
        void* block = static_cast<std::byte*>(_chunks.back()) + _used;
        _used += size;
        return block;
    }

    void deallocate(void* p, std::size_t bytes, std::size_t alignment) noexcept
    {
        if (!p)
            return;
        if (bytes > kLargestBlock || alignment > kGranule) {
            if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
                ::operator delete(p, std::align_val_t(alignment));
            else
                ::operator delete(p);
            return;
        }
        const std::size_t c = sizeClass(bytes);
        _free[c] = new (p) FreeBlock{_free[c]};
        --_inUse;
    }

    /// Small blocks handed out and not given back.
    std::size_t blocksInUse() const { return _inUse; }
    /// Chunks taken from the heap so far.
    std::size_t chunkCount() const { return _chunks.size(); }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::size_t sizeClass(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }

    FreeBlock* _free[kLargestBlock / kGranule] = {};
    std::vector<void*> _chunks;
    std::size_t _used = 0;
    std::size_t _inUse = 0;
};

/// A standard allocator over a SmallBlockPool. A default-made allocator
/// makes a new pool; copies and rebound copies share it, and it lives while
/// any of them does. Two allocators are equal when they share a pool.
template <class T>
class SmallBlockAllocator {
public:
    using value_type = T;

    SmallBlockAllocator() : _pool(std::make_shared<SmallBlockPool>()) {}
    template <class U>
    SmallBlockAllocator(const SmallBlockAllocator<U>& other) noexcept : _pool(other.pool())
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(_pool->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { _pool->deallocate(p, n * sizeof(T), alignof(T)); }

    const std::shared_ptr<SmallBlockPool>& pool() const noexcept { return _pool; }

    template <class U>
    bool operator==(const SmallBlockAllocator<U>& other) const noexcept
    {
        return _pool == other.pool();
    }
    template <class U>
    bool operator!=(const SmallBlockAllocator<U>& other) const noexcept
    {
        return !(*this == other);
    }

private:
    std::shared_ptr<SmallBlockPool> _pool;
};

} // namespace roofline
