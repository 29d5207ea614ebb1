#pragma once

#include <atomic>
#include <cstdint>

/// The number and bytes of the live items of one cache, kept by the items
/// themselves as they are made and destroyed, on whatever thread.
struct QVCacheTotals {
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint64_t> bytes{0};

    void add(std::uint64_t itemBytes)
    {
        count.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(itemBytes, std::memory_order_relaxed);
    }
    void subtract(std::uint64_t itemBytes)
    {
        count.fetch_sub(1, std::memory_order_relaxed);
        bytes.fetch_sub(itemBytes, std::memory_order_relaxed);
    }
    std::uint32_t getCount() const { return count.load(std::memory_order_relaxed); }
    std::uint64_t getBytes() const { return bytes.load(std::memory_order_relaxed); }
};
