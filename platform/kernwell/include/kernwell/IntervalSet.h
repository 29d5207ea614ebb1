#pragma once

#include <kernwell/KernwellExport.h>

#include <concepts>
#include <cstdint>
#include <vector>

namespace Chronalg {

/// A set of numbers held as a sorted list of disjoint half-open intervals.
///
/// Invariant kept by every operation: no interval is empty, the intervals are
/// sorted by begin, and each begins strictly after the previous one ends
/// (touching or overlapping intervals are merged). So the unsigned set
/// {1, 2, 3, 7} is held as [1, 4), [7, 8).
///
/// Instances: uint32_t (frame numbers) and double (times in frames). The
/// single-value operations and the difference exist for the integer set only.
/// A plain value type; copying copies the vector.
template <class T>
class KW_EXPORT IntervalSet {
public:
    /// All x with begin <= x < end; empty unless begin < end.
    struct Interval {
        T begin;
        T end;

        bool isEmpty() const { return !(begin < end); }
        bool contains(T x) const { return begin <= x && x < end; }
        friend bool operator==(const Interval& a, const Interval& b)
        {
            return a.begin == b.begin && a.end == b.end;
        }
    };
    using Intervals = std::vector<Interval>;

    IntervalSet() = default;

    /// Adds v. Increasing inserts only append or extend the last interval.
    /// The largest value (4294967295) is ignored, since v + 1 does not fit.
    void insert(T v)
        requires std::unsigned_integral<T>;

    /// Adds every member of the interval; an empty interval changes nothing.
    void insert(const Interval& interval);

    /// Removes v, shortening or splitting its interval.
    void erase(T v)
        requires std::unsigned_integral<T>;

    /// Membership by binary search.
    bool contains(T x) const;

    bool isEmpty() const { return _intervals.empty(); }
    void clear() { _intervals.clear(); }

    const Intervals& getIntervals() const { return _intervals; }
    /// Mutable access, for the static operations below (which keep the
    /// invariant); callers that write intervals themselves must keep it too.
    Intervals& getIntervals() { return _intervals; }

    /// out ← a ∪ b, for inputs sorted by begin (empty, touching and
    /// overlapping input intervals are allowed). The result is built apart
    /// and swapped into out, so out may be a or b.
    static void doUnion(const Intervals& a, const Intervals& b, Intervals& out);
    /// out ← a ∩ b, for inputs that keep the invariant; out may be a or b.
    static void doIntersection(const Intervals& a, const Intervals& b, Intervals& out);
    /// out ← a \ b, for inputs that keep the invariant; out may be a or b.
    static void doDifference(const Intervals& a, const Intervals& b, Intervals& out)
        requires std::unsigned_integral<T>;

    friend bool operator==(const IntervalSet& a, const IntervalSet& b)
    {
        return a._intervals == b._intervals;
    }

private:
    /// Index of the interval that may hold x; the set must not be empty.
    std::size_t locate(T x) const;

    Intervals _intervals;
};

extern template class IntervalSet<std::uint32_t>;
extern template class IntervalSet<double>;

} // namespace Chronalg
