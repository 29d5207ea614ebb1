#include <kernwell/IntervalSet.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace Chronalg {

namespace {

// Appends an interval to a result under construction so that the result
// keeps the invariant: empty intervals are dropped, an interval beginning
// after the last one's end is appended, anything else extends the last one.
// Correct as long as the intervals arrive sorted by begin.
template <class Interval>
void appendMerged(std::vector<Interval>& result, const Interval& interval)
{
    if (interval.isEmpty())
        return;
    if (result.empty() || result.back().end < interval.begin) {
        result.push_back(interval);
        return;
    }
    if (result.back().end < interval.end)
        result.back().end = interval.end;
}

// out <- a \ b for inputs that keep the invariant; out may be a or b.
// erase uses this rather than doDifference: some compilers (clang 14)
// instantiate every member of the explicit IntervalSet<double> instantiation,
// constrained ones included, and would then reach a call whose constraints
// fail.
template <class Interval>
void subtract(const std::vector<Interval>& a, const std::vector<Interval>& b, std::vector<Interval>& out)
{
    std::vector<Interval> result;
    result.reserve(a.size() + b.size());
    auto ib = b.begin();
    for (const Interval& interval : a) {
        auto cursor = interval.begin;
        // Intervals of b that end before this one begins cannot cut it, nor
        // anything after it.
        while (ib != b.end() && !(cursor < ib->end))
            ++ib;
        auto cut = ib;
        while (cut != b.end() && cut->begin < interval.end) {
            if (cursor < cut->begin)
                appendMerged(result, Interval{cursor, cut->begin});
            cursor = std::max(cursor, cut->end);
            if (!(cut->end < interval.end))
                break;
            ++cut;
        }
        if (cursor < interval.end)
            appendMerged(result, Interval{cursor, interval.end});
    }
    out.swap(result);
}

} // namespace

template <class T>
std::size_t IntervalSet<T>::locate(T x) const
{
    const auto first = std::lower_bound(_intervals.begin(), _intervals.end(), x,
                                        [](const Interval& i, T value) { return i.begin < value; });
    if (first == _intervals.end())
        return _intervals.size() - 1;
    std::size_t index = static_cast<std::size_t>(first - _intervals.begin());
    if (x < first->begin && index > 0)
        --index;
    return index;
}

template <class T>
bool IntervalSet<T>::contains(T x) const
{
    if (_intervals.empty())
        return false;
    return _intervals[locate(x)].contains(x);
}

template <class T>
void IntervalSet<T>::insert(T v)
    requires std::unsigned_integral<T>
{
    if (_intervals.empty() || !(v < _intervals.back().begin)) {
        // Values usually arrive in increasing order: append or extend.
        if (v == std::numeric_limits<T>::max())
            return;
        if (_intervals.empty() || v > _intervals.back().end)
            _intervals.push_back(Interval{v, T(v + 1)});
        else if (v == _intervals.back().end)
            _intervals.back().end = T(v + 1);
        return;
    }
    if (_intervals[locate(v)].contains(v))
        return;
    const Intervals single{Interval{v, T(v + 1)}};
    doUnion(_intervals, single, _intervals);
}

template <class T>
void IntervalSet<T>::insert(const Interval& interval)
{
    if (interval.isEmpty())
        return;
    if (!_intervals.empty()) {
        const Interval& holder = _intervals[locate(interval.begin)];
        if (holder.begin <= interval.begin && interval.end <= holder.end)
            return;
    }
    const Intervals single{interval};
    doUnion(_intervals, single, _intervals);
}

template <class T>
void IntervalSet<T>::erase(T v)
    requires std::unsigned_integral<T>
{
    if (_intervals.empty())
        return;
    if (!_intervals[locate(v)].contains(v))
        return;
    // v is a member, so v < end <= the largest value and v + 1 fits.
    const Intervals single{Interval{v, T(v + 1)}};
    subtract(_intervals, single, _intervals);
}

template <class T>
void IntervalSet<T>::doUnion(const Intervals& a, const Intervals& b, Intervals& out)
{
    Intervals result;
    result.reserve(a.size() + b.size());
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() || ib != b.end()) {
        if (ib == b.end() || (ia != a.end() && !(ib->begin < ia->begin)))
            appendMerged(result, *ia++);
        else
            appendMerged(result, *ib++);
    }
    out.swap(result);
}

template <class T>
void IntervalSet<T>::doIntersection(const Intervals& a, const Intervals& b, Intervals& out)
{
    Intervals result;
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() && ib != b.end()) {
        const Interval overlap{std::max(ia->begin, ib->begin), std::min(ia->end, ib->end)};
        appendMerged(result, overlap);
        // The interval that ends first can overlap nothing further on the
        // other side.
        if (ia->end < ib->end)
            ++ia;
        else
            ++ib;
    }
    out.swap(result);
}

template <class T>
void IntervalSet<T>::doDifference(const Intervals& a, const Intervals& b, Intervals& out)
    requires std::unsigned_integral<T>
{
    subtract(a, b, out);
}

template class IntervalSet<std::uint32_t>;
template class IntervalSet<double>;

} // namespace Chronalg
