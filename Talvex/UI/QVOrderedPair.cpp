#include <Talvex/UI/QVOrderedPair.h>

namespace {

QVOrdering compareMembers(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return QVOrdering::same;
    // UTF-8 byte order is code-point order.
    const int c = a->compare(*b);
    return c < 0 ? QVOrdering::ascending : (c > 0 ? QVOrdering::descending : QVOrdering::same);
}

} // namespace

QVOrdering QVOrderedPair::compare(const QVOrderedPair& other) const
{
    const QVOrdering byFirst = compareMembers(_first, other._first);
    return byFirst != QVOrdering::same ? byFirst : compareMembers(_second, other._second);
}

std::string QVOrderedPair::description() const
{
    return _first.value_or("(null)") + ", " + _second.value_or("(null)");
}
