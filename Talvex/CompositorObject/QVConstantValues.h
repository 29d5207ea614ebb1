#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/// N values read from channels that hold no keys and no curve nodes, kept
/// with the channel value generation they were read at
/// (QVChannel::valueGeneration): they answer only while that generation
/// lasts, so any edit of any curve or chain drops them.
///
/// Any thread may read and write at once: a write that meets another one
/// leaves the values to it, and a read that meets a write finds nothing
/// (the sequence number is odd while a write runs, and changes with it).
/// A copy starts empty.
template <std::size_t N>
class QVConstantValues {
public:
    QVConstantValues() = default;
    QVConstantValues(const QVConstantValues&) {}
    QVConstantValues& operator=(const QVConstantValues&)
    {
        clear();
        return *this;
    }

    /// Copies the values into `out` when they were kept at `generation`.
    bool read(std::uint64_t generation, double* out) const
    {
        const std::uint32_t before = _sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0 || _generation.load(std::memory_order_relaxed) != generation)
            return false;
        for (std::size_t i = 0; i < N; ++i)
            out[i] = _values[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return _sequence.load(std::memory_order_relaxed) == before;
    }

    /// Whether values kept at `generation` are there (a hint: a write may
    /// run meanwhile).
    bool holds(std::uint64_t generation) const { return _generation.load(std::memory_order_relaxed) == generation; }
    /// The address of the values, for prefetching.
    const void* address() const { return this; }

    /// Keeps `values`, read at `generation` (read it before the values).
    void write(std::uint64_t generation, const double* values) const
    {
        std::uint32_t before = _sequence.load(std::memory_order_relaxed);
        if ((before & 1) != 0 || !_sequence.compare_exchange_strong(before, before + 1, std::memory_order_acquire))
            return;
        for (std::size_t i = 0; i < N; ++i)
            _values[i].store(values[i], std::memory_order_relaxed);
        _generation.store(generation, std::memory_order_relaxed);
        _sequence.store(before + 2, std::memory_order_release);
    }

    /// Forgets the values.
    void clear() const
    {
        std::uint32_t before = _sequence.load(std::memory_order_relaxed);
        while (!_sequence.compare_exchange_weak(before, before | 1, std::memory_order_acquire))
            before = _sequence.load(std::memory_order_relaxed);
        if ((before & 1) != 0)
            return; // a write runs; it keeps the values of its own generation
        _generation.store(0, std::memory_order_relaxed);
        _sequence.store(before + 2, std::memory_order_release);
    }

private:
    mutable std::atomic<std::uint32_t> _sequence{0};
    // 0: nothing kept (generations start at 1).
    mutable std::atomic<std::uint64_t> _generation{0};
    mutable std::atomic<double> _values[N] = {};
};
