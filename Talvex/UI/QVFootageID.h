#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string>
#include <vector>

class QVFootageListModule;

/// A value a media-list column sorts by: none (which sorts before every
/// value), a number or a text.
struct QV_EXPORT QVFootageSortValue {
    enum class Kind { none, number, text };
    Kind kind = Kind::none;
    double number = 0;
    std::string text;

    static QVFootageSortValue ofNumber(double v) { return {Kind::number, v, {}}; }
    static QVFootageSortValue ofText(std::string t) { return {Kind::text, 0, std::move(t)}; }
};

/// A sort descriptor of the media list: a column identifier, the direction
/// and the comparison (case-insensitive for texts, or code-point order).
struct QV_EXPORT QVFootageSortDescriptor {
    std::string key;
    bool ascending = true;
    bool caseInsensitive = false;

    /// Negative, 0 or positive, as the descriptor orders a before b. None
    /// sorts first; numbers compare by value, texts as said; a number and
    /// a text compare as texts.
    int compare(const QVFootageSortValue& a, const QVFootageSortValue& b) const;
};

/// An element of the media list's row arrays: a footage identifier that
/// answers the sort value of each column by the column's identifier, so the
/// rows sort by the table's sort descriptors.
class QV_EXPORT QVFootageID {
public:
    QVFootageID(QVFootageListModule* controller, std::uint32_t nodeID) : _controller(controller), _nodeID(nodeID) {}

    std::uint32_t nodeID() const { return _nodeID; }
    /// "Preview": the identifier; any other column of the list: the row's
    /// sort value for it (through the list's row object); none for other
    /// keys and for a row whose footage is gone.
    QVFootageSortValue valueForKey(const std::string& key) const;

    /// Sorts the rows by the descriptors in order (stable: equal rows keep
    /// their order).
    static void sort(std::vector<QVFootageID>& rows, const std::vector<QVFootageSortDescriptor>& descriptors);

private:
    QVFootageListModule* _controller;
    std::uint32_t _nodeID;
};
