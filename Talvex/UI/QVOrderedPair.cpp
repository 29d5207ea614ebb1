/*
 * Orders two pairs of optional texts, with the second members deciding only when the first compare
 * the same.
 */
#include <Talvex/UI/QVOrderedPair.h>

namespace {

QVOrdering compareMembers(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return QVOrdering::same;
    // UTF-8 byte order is code-point order.
    const int c = a->compare(*b);
    // Only the sign is used: std::string::compare may return other magnitudes, which are no
    // QVOrdering value.
    return c < 0 ? QVOrdering::ascending : (c > 0 ? QVOrdering::descending : QVOrdering::same);
}

} // namespace

QVOrdering QVOrderedPair::compare(const QVOrderedPair& other) const
{
    const QVOrdering byFirst = compareMembers(_pFirst, other._pFirst);
    return byFirst != QVOrdering::same ? byFirst : compareMembers(_pSecond, other._pSecond);
}

std::string QVOrderedPair::description() const
{
    return _pFirst.value_or("(null)") + ", " + _pSecond.value_or("(null)");
}
