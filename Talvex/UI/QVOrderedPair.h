#pragma once

#include <Talvex/TalvexExport.h>

#include <optional>
#include <string>

/// The result of comparing two values.
enum class QVOrdering : int { ascending = -1, same = 0, descending = 1 };

/// Two texts that sort by the first, then by the second: the autosave
/// folder sorts its entries (a modification-date text and a path) with it.
/// Either member may be absent; an absent member compares the same as
/// anything.
class QV_EXPORT QVOrderedPair {
public:
    QVOrderedPair(std::optional<std::string> first, std::optional<std::string> second)
        : _pFirst(std::move(first)), _pSecond(std::move(second))
    {
    }

    const std::optional<std::string>& first() const { return _pFirst; }
    const std::optional<std::string>& second() const { return _pSecond; }

    /// The comparison of the first members, or of the second ones when the
    /// first compare the same. Texts compare by code point.
    QVOrdering compare(const QVOrderedPair& other) const;
    /// "first, second", an absent member written "(null)".
    std::string description() const;

    bool operator<(const QVOrderedPair& other) const { return compare(other) == QVOrdering::ascending; }

private:
    std::optional<std::string> _pFirst;
    std::optional<std::string> _pSecond;
};
